// The loaders of stored files: which document kinds each accepts, the refusals with their texts, and the
// reader of the older binary form (file list and action records, versions 1 and 2) with its conversion into
// a file selection and an action.
#include "model/TarvexLoaders.h"

#include <optional>

#include "pattern/VQRegexFunctions.h"
#include "platform/exceptions.h"
#include "platform/paths.h"
#include "text/VQEditDataFormats.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQMultiByteStrings.h"
#include "textbuffer/VQXMLread.h"

namespace {

using namespace std::literals;

// Seven bytes, six letters and one control character. Its size also sets how much IsOldBinaryFile
// reads, so the two cannot drift apart.
constexpr std::string_view kSignature = "Tarvex\x1A";

// --- Texts -------------------------------------------------------------------------------------------------

std::u16string Named(std::u16string_view Before, const std::u16string& FileName, std::u16string_view After) {
  return std::u16string(Before) + plat::ExtractFileName(FileName) + std::u16string(After);
}

// The is-a text of a file element, or nullopt for an element that is none of ours.
std::optional<std::u16string> IsAText(std::u16string_view Element, const std::u16string& FileName) {
  std::u16string_view After;
  if (Element == u"fileselectionfile")
    After = u" is a Tarvex File Selection file.";
  else if (Element == u"actionfile")
    After = u" is a Tarvex Action file.";
  else if (Element == u"sequencefile")
    After = u" is a Tarvex Sequence file.";
  else if (Element == u"libraryfile")
    After = u" is a Tarvex Library file.";
  else if (Element == u"undofile")
    After = u" contains the Tarvex Undo History.";
  else if (Element == u"resultsfile")
    After = u" is a Tarvex Results file.";
  else
    return std::nullopt;
  return Named(u"The file ", FileName, After);
}

// Throws in every case, so callers can use it as the last branch of a choice without handling a
// return.
[[noreturn]] void Refuse(std::u16string_view Element, const std::u16string& FileName, std::u16string_view Hint) {
  throw ETarvexFileException(StoredFileRefusalText(Element, FileName, Hint));
}

constexpr std::u16string_view kHintSelection =
    u"To open a file selection, please select a Tarvex File Selection (*.tvf), Tarvex Action (*.tva) or Tarvex "
    u"Results (*.tvr) file.";
constexpr std::u16string_view kHintAction =
    u"To open an action, please select a Tarvex Action (*.tva) or Tarvex Results (*.tvr) file.";
constexpr std::u16string_view kHintResults = u"Please select a Tarvex Results file (*.tvr).";
constexpr std::u16string_view kHintSequence =
    u"To open a sequence, please select a Tarvex Sequence Action (*.tvsa) or Tarvex Sequence Results (*.tvsr) file.";

// --- The older binary form ---------------------------------------------------------------------------------

struct TOldFileList {
  // Raw 8-bit text as stored; ConvertFileList decodes it and splits the folders.
  std::string Folders, Masks;
  bool Recurse = false, Archives = false, ExcludeMasks = false;
};

// Version 1 terms carry no label, whole words or case adaptive setting, so those fields keep their
// defaults.
struct TOldTerm {
  std::string Label, Search, Replace;
  bool Regex = false, DotAll = false, WholeWords = false, CaseSensitive = false, CaseAdaptive = false;
};

// Holds the fields of both versions. Whatever a version or kind does not store keeps its default
// here, and ConvertAction reads it as if it had been stored.
struct TOldAction {
  // 0 to 3 become find, search, replace and collect; 4 is a replace with a list of terms. The kind
  // also decides which fields follow in the file.
  uint8_t Kind = 0;
  std::string Search, Replace, Comments;
  bool Hex = false, Regex = false, DotAll = false, WholeWords = false, CaseSensitive = false, CaseAdaptive = false,
       Binary = false, InvertSections = false;
  std::vector<TOldTerm> Terms;
  uint8_t CollectSort = 0, GroupFlag = 0;
  int32_t CollectMinimum = 0;
  uint8_t BackupType = 0, BackupDest = 0, TargetType = 0, TargetDest = 0;
  std::string BackupLocation, TargetLocation;
};

// Reads the older form with every length and count checked against the bytes left before it is used.
class TOldReader {
 public:
  explicit TOldReader(TStream& Stream) : Stream_(Stream) {}

  uint8_t Byte() {
    uint8_t B = 0;
    Stream_.ReadBuffer(&B, 1);
    return B;
  }
  int32_t Int32() {
    uint8_t B[4];
    Stream_.ReadBuffer(B, 4);
    // The lowest byte comes first: 2C 01 00 00 gives 300. The bytes are widened to unsigned before
    // shifting, because a top byte of 80 or more would otherwise shift into the sign of an int.
    return int32_t(uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 | uint32_t(B[3]) << 24);
  }
  std::string String() {
    // A text is its length in four bytes, then its bytes. Zero and negative lengths both give an
    // empty text. The length is checked before the allocation, so a damaged value cannot ask for
    // gigabytes.
    const int32_t N = Int32();
    if (N <= 0) return {};
    CheckLeft(N);
    std::string S(size_t(N), '\0');
    Stream_.ReadBuffer(S.data(), N);
    return S;
  }
  // A count of records of at least MinBytes each.
  int32_t Count(int64_t MinBytes) {
    // The count is capped and then weighed against the smallest size its records can have: 10
    // records of 13 bytes need 130 bytes left. The product is taken in 64 bits so that it cannot
    // overflow.
    const int32_t N = Int32();
    if (N <= 0) return 0;
    if (N > kOldBinaryMaxTerms) throw EReadError("Stream read error");
    CheckLeft(int64_t(N) * MinBytes);
    return N;
  }

 private:
  void CheckLeft(int64_t Bytes) {
    // A length that ends exactly at the end of the stream passes.
    if (Bytes > Stream_.Size() - Stream_.Position()) throw EReadError("Stream read error");
  }
  TStream& Stream_;
};

[[noreturn]] void RaiseUnknownKind() {
  throw Exception(
      u"An unknown action type was found in the file you are trying to open.  Most likely, the file has been "
      u"damaged.");
}

// The flag byte of version 2. For example 41 is 32 + 8 + 1: binary, case sensitive and regex.
// Version 1 assigns its bits differently and must not be read with this function.
void ReadFlagsA(TOldAction& A, uint8_t F) {
  A.Regex = F & 1, A.DotAll = F & 2, A.WholeWords = F & 4, A.CaseSensitive = F & 8, A.CaseAdaptive = F & 16;
  A.Binary = F & 32, A.InvertSections = F & 64;
}

// The fields have no tags, so the order of the reads is the file format; swapping two of them
// would misread everything after.
void ReadTargetBlock(TOldReader& R, TOldAction& A) {
  A.BackupType = R.Byte();
  A.BackupDest = R.Byte();
  A.BackupLocation = R.String();
  A.TargetType = R.Byte();
  A.TargetDest = R.Byte();
  A.TargetLocation = R.String();
}

// Version 2: the action record that follows the file list.
TOldAction ReadActionV2(TOldReader& R) {
  TOldAction A;
  A.Kind = R.Byte();
  // Checked before anything else is read, since the layout of the rest depends on it.
  // ConvertAction also relies on this limit when it indexes its table of types.
  if (A.Kind > 4) RaiseUnknownKind();
  if (A.Kind == 4) {
    A.Comments = R.String();
    // 13 is the least a term can take: three empty texts of 4 length bytes each, and the flag
    // byte.
    const int32_t N = R.Count(13);
    for (int32_t I = 0; I < N; ++I) {
      TOldTerm T;
      T.Label = R.String();
      T.Search = R.String();
      T.Replace = R.String();
      const uint8_t F = R.Byte();
      T.Regex = F & 1, T.DotAll = F & 2, T.WholeWords = F & 4, T.CaseSensitive = F & 8, T.CaseAdaptive = F & 16;
      A.Terms.push_back(std::move(T));
    }
  } else {
    A.Search = R.String();
    // Find and search records have no replacement text; replace and collect records do.
    if (A.Kind >= 2) A.Replace = R.String();
  }
  A.Hex = R.Byte() != 0;
  ReadFlagsA(A, R.Byte());
  // Single replaces and term lists store where backups and targets go. A collect record has its
  // sorting fields in this place instead.
  if (A.Kind == 2 || A.Kind == 4) ReadTargetBlock(R, A);
  if (A.Kind == 3) {
    A.CollectSort = R.Byte();
    A.CollectMinimum = R.Int32();
    A.GroupFlag = R.Byte();
  }
  return A;
}

// Version 1: the action record with its file list at its end.
TOldAction ReadActionV1(TOldReader& R, TOldFileList& List) {
  TOldAction A;
  A.Kind = R.Byte();
  // Unlike version 2, this version has no kind 0.
  if (A.Kind < 1 || A.Kind > 4) RaiseUnknownKind();
  if (A.Kind == 4) {
    A.Comments = R.String();
    // Two texts and a flag byte make at least 9 bytes, as there is no label in this version.
    const int32_t N = R.Count(9);
    for (int32_t I = 0; I < N; ++I) {
      TOldTerm T;
      T.Search = R.String();
      T.Replace = R.String();
      const uint8_t F = R.Byte();
      // Bit 4 is case sensitivity here, whereas in version 2 it is whole words and case
      // sensitivity is bit 8.
      T.Regex = F & 1, T.DotAll = F & 2, T.CaseSensitive = F & 4;
      A.Terms.push_back(std::move(T));
    }
  } else {
    A.Search = R.String();
    if (A.Kind >= 2) A.Replace = R.String();
  }
  A.Hex = R.Byte() != 0;
  const uint8_t F = R.Byte();
  A.Regex = F & 1, A.DotAll = F & 2, A.CaseSensitive = F & 4, A.Binary = F & 8;
  // The archives option belongs to the file list but shares the action's flag byte. A value of 20,
  // which is 16 + 4, means case sensitive and archives searched.
  List.Archives = F & 16;
  // Only the type of backup is stored. The destination, the location and the target fields stay at
  // zero or empty.
  if (A.Kind == 2 || A.Kind == 4) A.BackupType = R.Byte();
  if (A.Kind == 3) {
    A.CollectSort = R.Byte();
    A.GroupFlag = R.Byte();
  }
  // The list sits behind the fields that depend on the kind, so it can only be reached after these
  // have been read correctly. The recurse byte stands between the two texts, not behind them as in
  // version 2.
  List.Folders = R.String();
  List.Recurse = R.Byte() != 0;
  List.Masks = R.String();
  return A;
}

TOldFileList ReadFileListV2(TOldReader& R) {
  TOldFileList L;
  L.Folders = R.String();
  L.Masks = R.String();
  const uint8_t F = R.Byte();
  L.Recurse = F & 1, L.Archives = F & 2, L.ExcludeMasks = F & 4;
  return L;
}

// 8-bit text of the older form in the system's ANSI code page.
std::u16string AnsiText(std::string_view Bytes) {
  // In a multi-byte code page one character can span several bytes, so the text has to be decoded
  // as a whole; the loop below works only where each byte is one character.
  if (IsMultiByteDataFormat(AnsiDataFormat)) return DecodeMultiByteString(AnsiDataFormat, Bytes);
  std::u16string Text;
  Text.reserve(Bytes.size());
  for (unsigned char B : Bytes) Text += DecodeSingleByte(B, AnsiDataFormat);
  return Text;
}

// Removes control characters such as tabs and line breaks as well as spaces, from both ends only.
// A text made up of these becomes empty.
std::u16string Trimmed(std::u16string_view S) {
  size_t B = 0, E = S.size();
  while (B < E && S[B] <= u' ') ++B;
  while (E > B && S[E - 1] <= u' ') --E;
  return std::u16string(S.substr(B, E - B));
}

// Builds the selection by marking the folders that can be found, then sets masks and options.
// Action is null when the file held a file list only.
std::unique_ptr<TTarvexFileSelection> ConvertFileList(const TOldFileList& List, const TOldAction* Action) {
  auto Selection = std::make_unique<TTarvexFileSelection>(false, false);
  const std::u16string Folders = AnsiText(List.Folders);
  std::vector<std::u16string> Paths;
  std::u16string Current;
  bool Quoted = false;
  // Commas and semicolons separate paths except inside quotes, and the quotes themselves are
  // dropped. The text "C:\a,b";D:\c gives C:\a,b and D:\c.
  for (char16_t C : Folders) {
    if (C == u'"') {
      Quoted = !Quoted;
    } else if (!Quoted && (C == u',' || C == u';')) {
      Paths.push_back(std::move(Current));
      Current.clear();
    } else {
      Current += C;
    }
  }
  // The last path has no separator behind it. For an empty text this adds one empty path, which
  // the loop below skips.
  Paths.push_back(std::move(Current));
  for (const std::u16string& Raw : Paths) {
    std::u16string Path = Trimmed(Raw);
    if (Path.empty()) continue;
    // The first character tells which style the path has: /home/x becomes /home/x/, while C:\docs
    // becomes C:\docs\. A delimiter that is already there is not doubled.
    const char16_t Delimiter = Path[0] == u'/' ? u'/' : u'\\';
    if (Path.back() != Delimiter) Path += Delimiter;
    TFSItem* Item = Selection->FindPath(Path, true, false, true, false);
    // A path that yields no item is passed over, so the other folders of the list still load.
    if (!Item) continue;
    Item->Marked = true;
    // The cast is valid only for folders, so the item must be asked first.
    if (Item->IsFolder()) static_cast<TFSFolder*>(Item)->Recurse = List.Recurse;
  }
  const std::u16string Masks = AnsiText(List.Masks);
  // The old form has one mask text and a flag for its meaning; it fills either the include or the
  // exclude masks, and the other stays empty.
  if (List.ExcludeMasks)
    Selection->SetGlobalMasks(u"", Masks, false, true, false);
  else
    Selection->SetGlobalMasks(Masks, u"", false, true, false);
  Selection->SearchArchives = List.Archives;
  // In the old form this option was part of the action; now the selection holds it.
  if (Action) Selection->Binary = Action->Binary;
  // Comes last, once the marks, masks and options it has to take into account are set.
  Selection->UpdateIncluded(false);
  return Selection;
}

// Old terms each had their own options, while the new list has one set for all terms. Where the
// terms agree, the option goes to the list; where they differ, it is written into the single terms
// as regex syntax.
void ConvertTermList(const TOldAction& Old, TTarvexAction& A) {
  bool AllLiteral = true, AllCase = true, NoCase = true, AllWords = true, NoWords = true, AllDot = true,
       AllAdapt = true;
  for (const TOldTerm& T : Old.Terms) {
    AllLiteral &= !T.Regex;
    AllCase &= T.CaseSensitive, NoCase &= !T.CaseSensitive;
    AllWords &= T.WholeWords, NoWords &= !T.WholeWords;
    AllDot &= T.DotAll, AllAdapt &= T.CaseAdaptive;
  }
  // Literal terms can stay literal only if they agree on case and on whole words, because a
  // literal has no place to hold an option of its own. One case sensitive term beside an
  // insensitive one is enough to turn the list into regexes.
  const bool StaysLiteral = AllLiteral && (AllCase || NoCase) && (AllWords || NoWords);
  // One case sensitive term makes the whole list case sensitive, and the insensitive terms are
  // then exempted one by one with (?i) below.
  const bool AnyCase = !NoCase;
  A.SearchType = StaysLiteral ? stLiteralList : stRegexList;
  A.CaseSensitive = AnyCase;
  // With no terms the "all" flags are still true from their start values, so an empty list needs
  // the extra test to keep the option off.
  A.CaseAdaptive = AllAdapt && !Old.Terms.empty();
  A.WholeWords = AllWords && !Old.Terms.empty();
  A.DotAll = AllDot && !Old.Terms.empty();
  A.Concurrent = false;
  for (const TOldTerm& T : Old.Terms) {
    std::u16string Term = AnsiText(T.Search);
    // In a mixed list, a literal a.b with whole words and no case sensitivity becomes a\.b, then
    // \ba\.b\b, then (?i)\ba\.b\b. Escaping must come first, or it would also escape the syntax
    // added after it.
    if (!StaysLiteral) {
      if (!T.Regex) Term = RegexEscape(Term);
      // With alternatives the group is needed: in \bcat|dog\b each boundary would apply to one
      // word only, while \b(?:cat|dog)\b applies both to either word.
      if (!A.WholeWords && T.WholeWords)
        Term = Term.find(u'|') == std::u16string::npos ? u"\\b" + Term + u"\\b" : u"\\b(?:" + Term + u")\\b";
      if (AnyCase && !T.CaseSensitive) Term = u"(?i)" + Term;
      if (!A.DotAll && T.DotAll) Term = u"(?s)" + Term;
    }
    // The four lists run in parallel, so each term must add one entry to every one of them.
    A.SearchTexts.push_back(std::move(Term));
    A.ReplaceTexts.push_back(AnsiText(T.Replace));
    A.TextEnabled.push_back(true);
    A.TextLabels.push_back(AnsiText(T.Label));
  }
  A.Comments = AnsiText(Old.Comments);
}

// Indexed by the byte in the old file, so the order of the entries is part of that format: 3 is
// bdArchive, for example.
constexpr TBackupDest kOldBackupDest[] = {bdSameFolder, bdSingleFolder, bdFolderTree, bdArchive, bdNumberedArchive};

// Expects a kind of at most 4, which both record readers ensure. Reset runs first, so settings not
// assigned below keep the values it gives.
std::unique_ptr<TTarvexAction> ConvertAction(const TOldAction& Old) {
  auto A = std::make_unique<TTarvexAction>();
  A->Reset();
  if (Old.Kind == 4) {
    A->ActionType = atReplace;
    ConvertTermList(Old, *A);
  } else {
    constexpr TActionType Types[] = {atFind, atSearch, atReplace, atCollect};
    // Kind 4 was handled above, so the index is 0 to 3.
    A->ActionType = Types[Old.Kind];
    if (Old.Hex) {
      A->SearchType = stHex;
      // Hex searches are bytes rather than text and must not go through the code page conversion.
      A->SearchBytes = Old.Search;
      A->ReplaceBytes = Old.Replace;
    } else {
      A->SearchType = Old.Regex ? stRegex : stLiteral;
      A->SearchText = AnsiText(Old.Search);
      A->ReplaceText = AnsiText(Old.Replace);
    }
    A->CaseSensitive = Old.CaseSensitive;
    A->CaseAdaptive = Old.CaseAdaptive;
    A->WholeWords = Old.WholeWords;
    A->DotAll = Old.DotAll;
  }
  A->Sectioning.InvertResults = Old.InvertSections;
  // The old record has no fields for the section type or the context, so these get fixed values.
  A->Sectioning.SectionType = sctWholeFile;
  A->Context.ContextType = ctLine;
  A->Context.Numbering = true;
  A->Context.Extra = ceContext;
  if (A->ActionType == atCollect) {
    // The old flag has the opposite sense: zero means grouped by file.
    A->GroupFiles = Old.GroupFlag == 0;
    A->GroupMatches = Old.CollectSort > 0;
    A->CollectMinimum = Old.CollectMinimum;
    // 1 and 2 both sort alphabetically, 3 and 4 by total, upwards and downwards. Any other value
    // gives no sorting, though the matches are still grouped if it is above 0.
    A->CollectSort = Old.CollectSort == 1 || Old.CollectSort == 2 ? rsmAlphaInc
                     : Old.CollectSort == 3                       ? rsmTotalInc
                     : Old.CollectSort == 4                       ? rsmTotalDec
                                                                  : rsmNone;
  }
  if (A->ActionType == atReplace) {
    // Values outside the tables are damage; they fall back to the defaults rather than producing enum values
    // that no switch knows.
    if (Old.TargetType <= ttPlaceholders) A->TargetType = TTargetType(Old.TargetType);
    if (Old.TargetDest <= tdPlaceholders) A->TargetDest = TTargetDest(Old.TargetDest);
    A->TargetLocation = AnsiText(Old.TargetLocation);
    if (Old.BackupType <= btHistory) A->BackupType = TBackupType(Old.BackupType);
    // The size of the table is the limit: 4 gives bdNumberedArchive, while 5 leaves the
    // destination that Reset set.
    if (Old.BackupDest < std::size(kOldBackupDest)) A->BackupDest = kOldBackupDest[Old.BackupDest];
    A->BackupLocation = AnsiText(Old.BackupLocation);
  }
  return A;
}

// Reads an older binary file whose signature has been read. WantAction refuses a file list only.
void ReadOldBinary(TStream& Stream, bool WantAction, std::unique_ptr<TTarvexFileSelection>& Selection,
                   std::unique_ptr<TTarvexAction>& Action) {
  TOldReader R(Stream);
  const uint8_t Version = R.Byte();
  const uint8_t Content = R.Byte();
  if (Version != 1 && Version != 2)
    throw Exception(
        u"This file was created with a more recent version of Tarvex.  Please upgrade your copy of Tarvex.");
  // Content 2 marks a file list without an action. It is refused before any of the list is read.
  if (WantAction && Content == 2)
    throw Exception(u"To open an action, please select a Tarvex Action or Tarvex Results file.");
  TOldFileList List;
  std::optional<TOldAction> Old;
  // Version 2 puts the file list first and the action, if there is one, behind it. In version 1
  // the list is inside the action record, so the action is always read, even when only the list is
  // wanted.
  if (Version == 2) {
    List = ReadFileListV2(R);
    if (Content != 2) Old = ReadActionV2(R);
  } else {
    Old = ReadActionV1(R, List);
  }
  // The action is passed even if the caller does not want it, because the selection takes its
  // binary option from there.
  Selection = ConvertFileList(List, Old ? &*Old : nullptr);
  if (WantAction && Old) Action = ConvertAction(*Old);
}

// Runs Body with the given stream or with the file opened for reading.
template <class TBody>
void WithStream(const std::u16string& FileName, TStream* Stream, TBody&& Body) {
  // A stream from the caller is used from where it stands and is not closed here. A file opened
  // below closes when the function ends, also by an exception.
  if (Stream) return Body(*Stream);
  TFileStream File(FileName, TFileStream::fmOpenRead);
  Body(File);
}

// Reads what follows the part of the document a loader took, through the root's end tag: elements left
// unread are skipped, and a document that ends before its root is closed (a file missing its last bytes)
// raises the reader's end-of-file error instead of passing as complete.
void ReadToDocumentEnd(TTarvexXMLReader& Reader) {
  for (;;) {
    // Attributes of a tag the loader left half read must be consumed before the next tag can be
    // read.
    if (Reader.InTag)
      while (Reader.ReadAttribute()) {
      }
    if (Reader.ReadTag()) {
      // Reading the attributes leaves the last attribute's name in Name.
      const std::u16string Element = Reader.Name;
      while (Reader.ReadAttribute()) {
      }
      // An element without content has no end tag to skip to.
      if (Reader.HasContent) Reader.SkipElement(Element);
      continue;
    }
    // Other end tags, such as that of the file element, just let the loop go on; only the root's
    // ends it.
    if (Reader.Name == u"tarvex") return;
  }
}

// Reads the first child of the file element just entered; false when there is none.
bool NextChild(TTarvexXMLReader& Reader) { return Reader.HasContent && Reader.ReadTag(); }
// Reads the next start tag after a child; false at the parent's end tag.
bool FollowingChild(TTarvexXMLReader& Reader) { return Reader.ReadTag(); }

// The "fileselection" and "action" children at the start of an action or results document. RequireSelection
// for results documents; the reader stands after the file element's start tag.
void ReadSelectionAndAction(TTarvexXMLReader& Reader, std::u16string_view Type, bool RequireSelection,
                            std::unique_ptr<TTarvexFileSelection>& Selection, std::unique_ptr<TTarvexAction>& Action) {
  while (Reader.ReadAttribute()) RaiseXMLInvalidAttribute(Reader.Name, Type);
  // The error names the child that this document type cannot do without: an action file may omit
  // the selection, a results file may not.
  if (!NextChild(Reader)) RaiseXMLMissingChild(RequireSelection ? u"fileselection" : u"action", Type);
  if (Reader.Name == u"fileselection") {
    Selection = TTarvexFileSelection::CreateFromXML(Reader);
    CheckChildEndTag(Reader, u"fileselection");
    // After a selection the action is still required, so the end of the parent here is an error in
    // both document types.
    if (!FollowingChild(Reader)) RaiseXMLMissingChild(u"action", Type);
  } else if (RequireSelection) {
    RaiseXMLMissingChild(u"fileselection", Type);
  }
  if (Reader.Name != u"action") RaiseXMLMissingChild(u"action", Type);
  Action = TTarvexAction::CreateFromXML(Reader);
  CheckChildEndTag(Reader, u"action");
}

}  // namespace

// An element that is none of ours, or an empty name, gives the plain "not a Tarvex file" text, and
// the hint is then left out.
std::u16string StoredFileRefusalText(std::u16string_view Element, const std::u16string& FileName,
                                     std::u16string_view Hint) {
  const auto Text = IsAText(Element, FileName);
  if (!Text) return Named(u"The file ", FileName, u" is not a Tarvex file");
  return *Text + u"\r\n\r\n" + std::u16string(Hint);
}

// Moves the stream as part of its answer. On a match it stands just behind the signature, where
// ReadOldBinary starts; otherwise it goes back to 0 for the XML reader. A file shorter than the
// signature counts as no match.
bool IsOldBinaryFile(TStream& Stream) {
  char Head[kSignature.size()];
  const int64_t Got = Stream.Read(Head, int64_t(kSignature.size()));
  if (Got == int64_t(kSignature.size()) && std::string_view(Head, kSignature.size()) == kSignature) return true;
  Stream.SetPosition(0);
  return false;
}

// Accepts selection, action and results files, since all three can hold a selection. It is read
// into a local first, so a file that fails leaves the caller's selection as it was.
void LoadFileSelectionFile(const std::u16string& FileName, TStream* Stream,
                           std::unique_ptr<TTarvexFileSelection>& FileSelection) {
  WithStream(FileName, Stream, [&](TStream& S) {
    std::unique_ptr<TTarvexFileSelection> Selection;
    if (IsOldBinaryFile(S)) {
      std::unique_ptr<TTarvexAction> Unused;
      ReadOldBinary(S, false, Selection, Unused);
    } else {
      TTarvexXMLReader Reader(S);
      ReadXMLFileStart(Reader, FileName);
      if (Reader.Name == u"fileselectionfile") {
        Selection = TTarvexFileSelection::CreateFromXML(Reader);
      } else if (Reader.Name == u"actionfile" || Reader.Name == u"resultsfile") {
        // Noted now because reading the attributes changes Reader.Name.
        const bool Results = Reader.Name == u"resultsfile";
        while (Reader.ReadAttribute()) RaiseXMLInvalidAttribute(Reader.Name, Results ? u"ResultsFile" : u"actionfile");
        // An action file without a selection is valid, so the user gets advice on what to pick
        // instead; in a results file the same lack is an error in the document.
        if (!NextChild(Reader) || Reader.Name != u"fileselection") {
          if (Results) RaiseXMLMissingChild(u"fileselection", u"ResultsFile");
          throw ETarvexFileException(Named(u"The Tarvex Action file ", FileName,
                                           u" does not contain a file selection.  Please select another Tarvex "
                                           u"Action file, or a Tarvex File Selection file."));
        }
        Selection = TTarvexFileSelection::CreateFromXML(Reader);
      } else {
        Refuse(Reader.Name, FileName, kHintSelection);
      }
      // What follows the selection is not needed, but it is still read through, so that a file cut
      // off later on is refused.
      ReadToDocumentEnd(Reader);
    }
    FileSelection = std::move(Selection);
  });
}

// Both outputs are assigned only after the whole file has been read. FileSelection becomes null
// when an action file holds none.
void LoadActionFile(const std::u16string& FileName, TStream* Stream,
                    std::unique_ptr<TTarvexFileSelection>& FileSelection, std::unique_ptr<TTarvexAction>& Action) {
  WithStream(FileName, Stream, [&](TStream& S) {
    std::unique_ptr<TTarvexFileSelection> Selection;
    std::unique_ptr<TTarvexAction> Read;
    if (IsOldBinaryFile(S)) {
      ReadOldBinary(S, true, Selection, Read);
    } else {
      TTarvexXMLReader Reader(S);
      ReadXMLFileStart(Reader, FileName);
      if (Reader.Name == u"actionfile")
        ReadSelectionAndAction(Reader, u"actionfile", false, Selection, Read);
      else if (Reader.Name == u"resultsfile")
        ReadSelectionAndAction(Reader, u"ResultsFile", true, Selection, Read);
      else
        Refuse(Reader.Name, FileName, kHintAction);
      ReadToDocumentEnd(Reader);
    }
    FileSelection = std::move(Selection);
    Action = std::move(Read);
  });
}

void LoadResultsFile(const std::u16string& FileName, TStream* Stream,
                     std::unique_ptr<TTarvexFileSelection>& FileSelection, TResultsOptions& Options,
                     std::unique_ptr<TTarvexResults>& Results, std::unique_ptr<TTarvexAction>& Action) {
  WithStream(FileName, Stream, [&](TStream& S) {
    // The results in an old file cannot be read, but LoadActionFile can still take its selection
    // and action.
    if (IsOldBinaryFile(S))
      throw ETarvexFileException(Named(
          u"The file ", FileName,
          u" is a Tarvex Results file saved with Tarvex 1.x or 2.x.  Tarvex 3.0 and later cannot read results in "
          u"this format.  You can open this file with the Action menu to extract its action and file selection."));
    TTarvexXMLReader Reader(S);
    ReadXMLFileStart(Reader, FileName);
    if (Reader.Name != u"resultsfile") Refuse(Reader.Name, FileName, kHintResults);
    std::unique_ptr<TTarvexFileSelection> Selection;
    std::unique_ptr<TTarvexAction> Read;
    ReadSelectionAndAction(Reader, u"ResultsFile", true, Selection, Read);
    if (!FollowingChild(Reader) || Reader.Name != u"results") RaiseXMLMissingChild(u"results", u"ResultsFile");
    TTarvexFileSelection* Sel = Selection.get();
    // Results refer to files by path; this finds each one in the selection just read, which is why
    // the selection must be complete before the results are parsed.
    TResultsItemLookup Lookup = [Sel](std::u16string_view Path) -> TFSItem* {
      return Sel->FindPath(Path, false, false, true, false);
    };
    TResultsOptions ReadOptions;
    auto ReadResults = TTarvexResults::CreateFromXML(Reader, ReadOptions, Read.get(), Lookup);
    CheckChildEndTag(Reader, u"results");
    ReadToDocumentEnd(Reader);
    // Moving the owners does not move the objects, so pointers into the selection and the action
    // stay valid.
    FileSelection = std::move(Selection);
    Action = std::move(Read);
    Results = std::move(ReadResults);
    Options = ReadOptions;
  });
}

// Besides sequence files this takes action files, results files and old binary files, and makes a
// sequence from their selection and action.
void LoadSequenceFile(const std::u16string& FileName, TStream* Stream, std::unique_ptr<TTarvexSequence>& Sequence,
                      bool WithResults) {
  WithStream(FileName, Stream, [&](TStream& S) {
    std::unique_ptr<TTarvexFileSelection> Selection;
    std::unique_ptr<TTarvexAction> Action;
    if (IsOldBinaryFile(S)) {
      ReadOldBinary(S, true, Selection, Action);
    } else {
      TTarvexXMLReader Reader(S);
      ReadXMLFileStart(Reader, FileName);
      if (Reader.Name == u"sequencefile") {
        Sequence = TTarvexSequence::CreateFromXML(Reader, WithResults);
        ReadToDocumentEnd(Reader);
        // Leaves only the lambda; the construction at its end is for files that hold a single
        // action.
        return;
      }
      if (Reader.Name == u"actionfile")
        ReadSelectionAndAction(Reader, u"actionfile", false, Selection, Action);
      else if (Reader.Name == u"resultsfile")
        ReadSelectionAndAction(Reader, u"ResultsFile", true, Selection, Action);
      else if (Reader.Name == u"libraryfile" || Reader.Name == u"undofile" || !IsAText(Reader.Name, FileName))
        Refuse(Reader.Name, FileName, kHintSequence);
      else
        Refuse(u"", FileName, kHintSequence);
      ReadToDocumentEnd(Reader);
    }
    Sequence = std::make_unique<TTarvexSequence>(std::move(Selection), std::move(Action));
  });
}

std::u16string StoredFileErrorText(const std::u16string& ShownName, const std::exception& Error) {
  const auto with = [&](std::u16string Text) {
    // Only the first placeholder is filled, and before the error's own message is appended, so a
    // %s within that message is left alone.
    const size_t at = Text.find(u"%s");
    if (at != std::u16string::npos) Text.replace(at, 2, ShownName);
    return Text;
  };
  // The tests go from the specific types to the general one, and Exception has to stay last. This
  // first type carries a complete text for the user, so nothing is put around it.
  if (const auto* e = dynamic_cast<const ETarvexFileException*>(&Error)) return e->Message();
  if (const auto* e = dynamic_cast<const EVQXMLReader*>(&Error))
    return with(
               u"An error occurred while reading the XML structure of the file %s.  If this file was saved by "
               u"Tarvex, it may have been truncated or damaged.  If you created this file outside of Tarvex, "
               u"make sure to validate it against Tarvex's XML schema, as explained in the help file.") +
           u"\r\n\r\n" + e->Message();
  if (const auto* e = dynamic_cast<const EStreamError*>(&Error))
    return with(u"Unable to read the file %s from disk.") + u"\r\n\r\n" + e->Message();
  if (const auto* e = dynamic_cast<const Exception*>(&Error))
    return with(u"An unexpected error occurred when processing file %s") + u"\r\n\r\n" + e->Message();
  // Other exceptions get no detail, since only the types above offer a Message.
  return with(u"An unexpected error occurred when processing file %s");
}

// Shows the name without its folder, as the refusal texts do.
std::u16string StoredFileOpenErrorText(const std::u16string& FileName, const std::exception& Error) {
  return StoredFileErrorText(plat::ExtractFileName(FileName), Error);
}
