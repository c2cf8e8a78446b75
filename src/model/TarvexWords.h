// The enumerations that reach stored documents, the preferences file and the command line, each with its
// table of words.
//
// Every enumerated value is stored as a word: one word per value, in the order of the values, made only of
// lowercase ASCII letters, digits and single spaces, so writers copy the 8-bit word into an attribute as it
// stands and the UTF-16 form is the same text widened. Each table has a type word that names it in error
// messages. The StrTo parsers compare exactly and case-sensitively, from the highest value down, and raise
// EVQXMLReader with the not-a-valid-value message for a word of no value. The tables are constant data, safe
// to read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

// One word table: the words indexed by value and the type word of error messages.
struct TWordTable {
  std::u16string_view TypeWord;
  const std::string_view* Words;
  size_t Count;

  // The 8-bit word of a value (writers copy it unescaped); Value must be below Count.
  std::string_view Word(int Value) const { return Words[Value]; }
  // The same word in UTF-16 (the preferences file).
  std::u16string WordText(int Value) const;
  // The value whose word equals Text exactly, searching from the highest value down; raises EVQXMLReader
  // with the not-a-valid-value message naming Text and the type word when none does.
  int Parse(std::u16string_view Text) const;
  // The same without raising: -1 when no word equals Text.
  int Find(std::u16string_view Text) const;
};

// Declares the word array, the table and the parser StrTo<TypeWord> of one enumeration whose last value is
// Last; the array must hold exactly one word per value.
#define TARVEX_WORD_TABLE(Enum, TypeWord, Last, ...)                                                       \
  inline constexpr std::string_view TypeWord##Words[] = {__VA_ARGS__};                                     \
  static_assert(std::size(TypeWord##Words) == static_cast<size_t>(Last) + 1, "one word per value");        \
  inline constexpr TWordTable TypeWord##Table{u## #TypeWord, TypeWord##Words, std::size(TypeWord##Words)}; \
  inline Enum StrTo##TypeWord(std::u16string_view Text) { return static_cast<Enum>(TypeWord##Table.Parse(Text)); }

enum TLineBreakStyle : uint8_t { lbsSame, lbsCRLF, lbsLF, lbsCR };
TARVEX_WORD_TABLE(TLineBreakStyle, LineBreakStyle, lbsCR, "same", "crlf", "lf", "cr")

enum TArchiveFormat : uint8_t {
  afNone,
  afZipArchive,
  af7z,
  afTar,
  afTarGZ,
  afTarBZ2,
  afGZ,
  afBZ2,
  afZipDoc,
  afCHM,
  afARJ,
  afCAB,
  afDEB,
  afISO,
  afLHA,
  afRAR,
  afRPM,
  afWIM,
  afXAR
};
TARVEX_WORD_TABLE(TArchiveFormat, ArchiveFormat, afXAR, "none", "zip", "7z", "tar", "tgz", "tbz", "gz", "bz2", "doczip",
                  "chm", "arj", "cab", "deb", "iso", "lha", "rar", "rpm", "wim", "xar")

enum TImportFileListSplit : uint8_t { ifsLine, ifsComma, ifsSemicolon, ifsTab, ifsSearch, ifsRegex, ifsSplit };
TARVEX_WORD_TABLE(TImportFileListSplit, ImportFileListSplit, ifsSplit, "line", "comma", "semicolon", "tab", "search",
                  "regex", "split")

enum TImportFileListMark : uint8_t { ifmMark, ifmRecurse, ifmUnmark };
TARVEX_WORD_TABLE(TImportFileListMark, ImportFileListMark, ifmUnmark, "mark", "recurse", "unmark")

enum TTimeSpanType : uint8_t { tstNone, tstSince, tstBetween, tstHours, tstDays, tstWeeks, tstMonths, tstYears };
TARVEX_WORD_TABLE(TTimeSpanType, TimeSpanType, tstYears, "none", "since", "between", "hours", "days", "weeks", "months",
                  "years")

enum TActionType : uint8_t {
  atSimple,
  atSearch,
  atCollect,
  atFind,
  atFindName,
  atRename,
  atReplace,
  atDelete,
  atMerge,
  atSplit
};
TARVEX_WORD_TABLE(TActionType, ActionType, atSplit, "simple", "search", "collect", "find", "findname", "rename",
                  "replace", "delete", "merge", "split")

enum TPathPart : uint8_t { ppName, ppRelative, ppFull };
TARVEX_WORD_TABLE(TPathPart, PathPart, ppFull, "name", "relative", "full")

enum TDeleteType : uint8_t { dtAll, dtDuplicate, dtDuplicateTerm, dtSecond, dtSecondTerm };
TARVEX_WORD_TABLE(TDeleteType, DeleteType, dtSecondTerm, "all", "duplicate", "duplicateterm", "second", "secondterm")

enum TSearchType : uint8_t {
  stLiteral,
  stLiteralList,
  stLiteralDelimited,
  stRegex,
  stRegexFree,
  stRegexList,
  stRegexFreeList,
  stRegexDelimited,
  stHex,
  stHexList,
  stHexDelimited
};
TARVEX_WORD_TABLE(TSearchType, SearchType, stHexDelimited, "literal", "literal list", "literal delimited", "regex",
                  "regex free", "regex list", "regex free list", "regex delimited", "hex", "hex list", "hex delimited")

enum TFilterType : uint8_t { ftOff, ftNone, ftAny, ftAll };
TARVEX_WORD_TABLE(TFilterType, FilterType, ftAll, "off", "none", "any", "all")

enum TSectionType : uint8_t { sctWholeFile, sctLine, sctLineBreaks, sctSplit, sctSection, sctSectionCollect };
TARVEX_WORD_TABLE(TSectionType, SectionType, sctSectionCollect, "whole file", "line", "line breaks", "split", "section",
                  "section collect")

enum TContextType : uint8_t { ctNone, ctSection, ctLine, ctRecord, ctSplit, ctSearch, ctCollect };
TARVEX_WORD_TABLE(TContextType, ContextType, ctCollect, "none", "section", "line", "record", "split", "search",
                  "collect")

enum TContextExtra : uint8_t { ceContext, ceLines };
TARVEX_WORD_TABLE(TContextExtra, ContextExtra, ceLines, "context", "lines")

enum TCollectBetweenType : uint8_t { cbtNone, cbtLineBreak, cbtAll, cbtSame, cbtFile, cbtDual };
TARVEX_WORD_TABLE(TCollectBetweenType, CollectBetweenType, cbtDual, "none", "line break", "all", "same", "file", "dual")

enum TTargetType : uint8_t {
  ttSame,
  ttCopyModified,
  ttCopyAll,
  ttNone,
  ttSingle,
  ttMove,
  ttDelete,
  ttReplacement,
  ttPlaceholders
};
TARVEX_WORD_TABLE(TTargetType, TargetType, ttPlaceholders, "same", "copy modified", "copy all", "none", "single",
                  "move", "delete", "replacement", "placeholders")

enum TTargetDest : uint8_t { tdSingleFolder, tdFolderTree, tdArchive, tdNumberedArchive, tdPlaceholders };
TARVEX_WORD_TABLE(TTargetDest, TargetDest, tdPlaceholders, "single folder", "folder tree", "archive",
                  "numbered archive", "placeholders")

enum TTargetOrder : uint8_t { toNone, toNoneGroup, toAlphaInc, toAlphaDec, toTotalInc, toTotalDec, toNewOld, toOldNew };
TARVEX_WORD_TABLE(TTargetOrder, TargetOrder, toOldNew, "none", "none group", "alpha inc", "alpha dec", "total inc",
                  "total dec", "new old", "old new")

enum TBackupType : uint8_t {
  btNone,
  btSingleBak,
  btSingleTilde,
  btMultiBak,
  btMultiName,
  btSame,
  btPlaceholders,
  btHistory
};
TARVEX_WORD_TABLE(TBackupType, BackupType, btHistory, "none", "single bak", "single tilde", "multi bak", "multi name",
                  "same", "placeholders", "history")

enum TBackupDest : uint8_t { bdSameFolder, bdSubfolder, bdSingleFolder, bdFolderTree, bdArchive, bdNumberedArchive };
TARVEX_WORD_TABLE(TBackupDest, BackupDest, bdNumberedArchive, "same folder", "subfolder", "single folder",
                  "folder tree", "archive", "numbered archive")

enum TExecutionMode : uint8_t { emPreview, emExecute, emQuick };
TARVEX_WORD_TABLE(TExecutionMode, ExecutionMode, emQuick, "preview", "execute", "quick")

enum TResultsDisplayOption : uint8_t {
  rdoNone,
  rdoFile,
  rdoFileTarget,
  rdoMatch,
  rdoMatchNumber,
  rdoMatchContext,
  rdoMatchContextNumber,
  rdoAlignMatchContext,
  rdoAlignMatchContextNumber
};
TARVEX_WORD_TABLE(TResultsDisplayOption, ResultsDisplayOption, rdoAlignMatchContextNumber, "none", "file",
                  "file target", "match", "match number", "match context", "match context number",
                  "align match context", "align match context number")

enum TResultsGroupOption : uint8_t {
  rgoNone,
  rgoFile,
  rgoFileVoid,
  rgoFileMatch,
  rgoFileMatchVoid,
  rgoMatch,
  rgoMatchFile
};
TARVEX_WORD_TABLE(TResultsGroupOption, ResultsGroupOption, rgoMatchFile, "none", "file", "file void", "file match",
                  "file match void", "match", "match file")

enum TResultsTotalsOption : uint8_t {
  rtoNone,
  rtoHeader,
  rtoBefore,
  rtoAfter,
  rtoBeforeAfter,
  rtoGroup,
  rtoHeaderGroup,
  rtoBeforeGroup,
  rtoAfterGroup,
  rtoBeforeAfterGroup
};
TARVEX_WORD_TABLE(TResultsTotalsOption, ResultsTotalsOption, rtoBeforeAfterGroup, "none", "header", "before", "after",
                  "before after", "group", "header group", "before group", "after group", "before after group")

enum TResultsSortFilesOption : uint8_t {
  rsfNone,
  rsfReverse,
  rsfAlphaInc,
  rsfAlphaDec,
  rsfTotalInc,
  rsfTotalDec,
  rsfNewOld,
  rsfOldNew
};
TARVEX_WORD_TABLE(TResultsSortFilesOption, ResultsSortFilesOption, rsfOldNew, "none", "reverse", "alpha inc",
                  "alpha dec", "total inc", "total dec", "new old", "old new")

enum TResultsSortMatchesOption : uint8_t { rsmNone, rsmAlphaInc, rsmAlphaDec, rsmTotalInc, rsmTotalDec };
TARVEX_WORD_TABLE(TResultsSortMatchesOption, ResultsSortMatchesOption, rsmTotalDec, "none", "alpha inc", "alpha dec",
                  "total inc", "total dec")

enum TResultsReplaceOption : uint8_t { rroMatch, rroReplace, rroInline, rroSeparate };
TARVEX_WORD_TABLE(TResultsReplaceOption, ResultsReplaceOption, rroSeparate, "match", "replace", "inline", "separate")

enum TSequenceFileSelection : uint8_t {
  sfsFileSelector,
  sfsOwn,
  sfsStep,
  sfsStepMatched,
  sfsStepUnmatched,
  sfsStepTargets
};
TARVEX_WORD_TABLE(TSequenceFileSelection, SequenceFileSelection, sfsStepTargets, "file selector", "own", "step",
                  "step matched", "step unmatched", "step targets")

// What failed in a run: carried by the core exceptions, recorded with every error of the results and
// stored in the "type" attribute of an "error" element. The word of tveNone is empty.
enum TTarvexErrorType : uint8_t {
  tveNone,
  tveException,
  tveOutOfMemory,
  tveLockup,
  tveAbortedByUser,
  tveImportFileList,
  tveGlob,
  tveRegexTooComplexFilterFile,
  tveRegexTooComplexSection,
  tveRegexTooComplexSearch,
  tveRegexTooComplexExtra,
  tveRegexTooComplexContext,
  tveWarnNoResults,
  tveFileException,
  tveReadOnlyAttr,
  tveFileOpen,
  tveFileRead,
  tveInvalidTargetPlaceholders,
  tveInvalidTargetReplacement,
  tveTargetDuplicate,
  tveTargetFail,
  tveBackupFail,
  tveZipOpen,
  tveUnZip,
  tveZip,
  tveDecompress,
  tveCompress,
  tveBackupNotFound,
  tveUndoFailed,
  tveConvertReadOnlyProprietary,
  tveConvertReadOnlyIFilter,
  tveConvertError,
  tveConvertPassword,
  tveConvertBusy,
  tveUnZipList,
  tveUnZipPassword,
  tveUnZipOnly
};
TARVEX_WORD_TABLE(TTarvexErrorType, ErrorType, tveUnZipOnly, "", "exception", "outofmemory", "lockup", "aborted",
                  "importfilelist", "glob", "regextoocomplexfilterfile", "regextoocomplexsection",
                  "regextoocomplexsearch", "regextoocomplexextra", "regextoocomplexcontext", "warnnoresults",
                  "fileexception", "readonlyattr", "fileopen", "fileread", "invalidtargetplaceholders",
                  "invalidtargetreplacement", "targetduplicate", "targetfail", "backupfail", "zipopen", "unzip", "zip",
                  "decompress", "compress", "backupnotfound", "undofailed", "convertreadonly", "convertreadonlyifilter",
                  "converterror", "convertpassword", "convertbusy", "unziplist", "unzippassword", "unziponly")

enum TUndoActionKind : uint8_t { uakAction, uakSequence, uakResults, uakEditor, uakCopy, uakMove };
TARVEX_WORD_TABLE(TUndoActionKind, UndoActionKind, uakMove, "action", "sequence", "results", "editor", "copy", "move")

enum TUndoStatusFile : uint8_t {
  usfOk,
  usfBackupDrive,
  usfTargetDrive,
  usfNoBackupCreated,
  usfBackupDeleted,
  usfBackupModified,
  usfTargetModified,
  usfTargetDeleted,
  usfUndone,
  usfError
};
TARVEX_WORD_TABLE(TUndoStatusFile, UndoStatusFile, usfError, "ok", "backupdrive", "targetdrive", "nobackupcreated",
                  "backupdeleted", "backupmodified", "targetmodified", "targetdeleted", "undone", "error")

enum TUndoStatusAction : uint8_t { usaFully, usaPartially, usaNo, usaNoDrive, usaAllDeleted, usaAllUndone, usaError };
TARVEX_WORD_TABLE(TUndoStatusAction, UndoStatusAction, usaError, "fully", "partially", "no", "nodrive", "alldeleted",
                  "allundone", "error")

#undef TARVEX_WORD_TABLE

// Every table, in the order above (31 of them), for code that walks them all.
inline constexpr const TWordTable* AllWordTables[] = {
    &LineBreakStyleTable,
    &ArchiveFormatTable,
    &ImportFileListSplitTable,
    &ImportFileListMarkTable,
    &TimeSpanTypeTable,
    &ActionTypeTable,
    &PathPartTable,
    &DeleteTypeTable,
    &SearchTypeTable,
    &FilterTypeTable,
    &SectionTypeTable,
    &ContextTypeTable,
    &ContextExtraTable,
    &CollectBetweenTypeTable,
    &TargetTypeTable,
    &TargetDestTable,
    &TargetOrderTable,
    &BackupTypeTable,
    &BackupDestTable,
    &ExecutionModeTable,
    &ResultsDisplayOptionTable,
    &ResultsGroupOptionTable,
    &ResultsTotalsOptionTable,
    &ResultsSortFilesOptionTable,
    &ResultsSortMatchesOptionTable,
    &ResultsReplaceOptionTable,
    &SequenceFileSelectionTable,
    &ErrorTypeTable,
    &UndoActionKindTable,
    &UndoStatusFileTable,
    &UndoStatusActionTable,
};
static_assert(std::size(AllWordTables) == 31);

// The results display options record: six one-byte fields in this order.
struct TResultsOptions {
  TResultsDisplayOption Display = rdoNone;
  TResultsGroupOption Group = rgoNone;
  TResultsTotalsOption Totals = rtoNone;
  TResultsSortFilesOption SortFiles = rsfNone;
  TResultsSortMatchesOption SortMatches = rsmNone;
  TResultsReplaceOption Replace = rroMatch;
  bool operator==(const TResultsOptions&) const = default;
};
static_assert(sizeof(TResultsOptions) == 6);
