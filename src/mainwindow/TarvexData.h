// The texts of the results panel, built from a results model: the results text (totals, files, matches with or
// without their context, replacements, groups of identical matches) and the messages text (errors of the run,
// files that could not be processed, skipped files), plus the small texts listing the occurrences of one unique
// match.
//
// A build runs on a build thread under the results' readers-writer lock: under the write lock only for as long
// as it brings unique matches, the alignment column and the sorted indexes up to date, then, stepping down
// without letting a writer in between, under the read lock, so that the workers of a running search (which only
// try the write lock) keep adding files. A rebuild with the same options copies the block of every file whose
// block cannot have changed from the text shown before.
//
// Each piece carries a colour category (kCat... below) and the results record it shows.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "editorviews/VQEditIDE.h"
#include "mainwindow/TarvexDataBase.h"
#include "model/TarvexResults.h"

// Colour categories of the results and messages texts.
inline constexpr int32_t kCatPlain = 0;
inline constexpr int32_t kCatMatch = 1;
inline constexpr int32_t kCatReplaced = 2;  // a match whose replacement was made in its source or target
inline constexpr int32_t kCatReplacement = 3;
inline constexpr int32_t kCatFountain = 4;  // 4 + search term mod 10, up to 13
inline constexpr int32_t kCatError = 14;
inline constexpr int32_t kCatSourcePath = 15;
inline constexpr int32_t kCatTargetPath = 16;
inline constexpr int32_t kCatBackupPath = 17;
inline constexpr int32_t kCatNumber = 18;
inline constexpr int32_t kCatGroupCount = 20;
inline constexpr int32_t kCatTotals = 21;
inline constexpr int32_t kCatNote = 22;

// The preferences the texts depend on; the results panel fills it from the program's preferences.
struct TResultsTextSettings {
  bool FountainColors = false;                               // colour matches by their search term
  int32_t ResultsTabSize = 8;                                // tab width for the match columns of aligned displays
  bool ShowSkippedBinaryFiles = false;                       // list binary and proprietary files that were skipped
  bool ResultsFold = false;                                  // file blocks start folded
  int64_t MemoryMegabytes = kResultsDefaultMemoryMegabytes;  // the text's memory limit
  // File headers show a file's path below the nearest marked folder of its file selection, and target and
  // backup files by name only.
  bool ResultsRelativePaths = false;
  bool operator==(const TResultsTextSettings&) const = default;
};

class TTarvexData : public TTarvexDataBase {
 public:
  // Width of the hanging indent under a number column.
  static constexpr int32_t kWrapIndent = 10;
  static constexpr int32_t kWrapStep = 1024;
  static constexpr int32_t kHexLineBytes = 16;
  static constexpr int32_t kHexCharColumn = 51;

  struct TResultsFilePos {
    const TResultsFile* File = nullptr;
    int32_t FirstItem = 0;
    bool HasTarget = false;
    // A target's block also changes while sources keep adding to it: the count is part of the reuse key.
    int64_t Matches = 0;
  };
  struct TWrapIndent {
    int64_t Offset = 0;
    int32_t Indent = 0;
  };

  TTarvexData(TTarvexResults* Results, const TResultsOptions& Options, bool ShowBackupFiles,
              const TResultsTextSettings& Settings = {});
  ~TTarvexData() override;

  // Empties the text with its layout state (hanging indents, file positions, fold ranges, hex line); with
  // ReleaseRuns also lets go of the run store (see TTarvexDataBase::Clear).
  void Clear(bool ReleaseRuns = false) { ClearAll(ReleaseRuns); }

  // ---- Builds. Previous is the text shown so far (or null); blocks of unchanged files are copied from it.
  void BuildResults(const TTarvexData* Previous);
  void BuildMessages();
  // The occurrences of one file's unique match, or of one unique match over all files, in place of the text;
  // both take the read lock for their duration.
  void BuildUniqueFileMatch(const TResultsUniqueFileMatch* Entry);
  void BuildUniqueGlobalMatch(const TResultsUniqueGlobalMatch* Match);
  // The printed text: a heading with the action's description, then the whole of Source (a shown text) with
  // its runs, items and hanging indents. A selection of Source (SelStart .. SelEnd, byte offsets) that is not
  // empty moves by the heading's length, so that it still encloses the same results.
  void BuildPrintText(const TTarvexAction& Action, const TTarvexData& Source, int64_t& SelStart, int64_t& SelEnd);

  // ---- Formatting (public for the builders of other reports and for tests).
  void AppendLines(std::u16string_view Text, int32_t Category, bool Numbered, bool First, bool ByIndent,
                   TTarvexItem Item);
  void AppendIndent(bool ByIndent, bool Numbered);
  void AppendBytes(std::string_view Bytes, int32_t Category, bool Numbered, TTarvexItem Item);
  void FlushHexLine();
  void AddWrapIndent(int32_t Indent);
  int32_t GetWrapIndent(int64_t Offset) const;
  const std::vector<TWrapIndent>& WrapIndents() const { return wrap_; }

  // ---- Lookups used by the view.
  // The item of the piece at Offset; with PreferMatch a caret right behind a match still means the match.
  TTarvexItem ItemAtPosition(int64_t Offset, bool PreferMatch) const;
  const TResultsFile* ResultsFileOfItem(int32_t Index, bool Strict) const;
  int32_t IndexOfItem(const void* Object) const;
  int32_t FirstItemOf(const void* Object) const;
  int32_t IndexOfMatch(const TResultsMatch* Match) const;
  int32_t NearestMatch(int32_t Index) const;
  // After single matches were replaced or reverted: match pieces of category 1 or 2 follow the match's flags.
  // The index of the last piece changed, or -1.
  int32_t RefreshMatchState(const TResultsMatch* Match);
  int32_t RefreshMatchStates(const TResultsFileSource* File);
  int32_t RefreshMatchStates(const std::vector<TResultsMatch*>& List);

  // ---- State.
  int32_t AlignColumn = 0;
  int32_t Shift = -1;
  std::vector<TResultsFilePos> FilePositions;
  TTextFoldingChars FoldRanges;
  // The stretches copied from the previous text (FoldMovesFrom), whose fold ranges are among FoldRanges too: the
  // view can keep that text's blocks for them.
  TTextMoves FoldMoves;
  const TTarvexData* FoldMovesFrom = nullptr;
  TTarvexResults* Results;
  TResultsOptions Options;
  bool ShowBackupFiles;
  TResultsTextSettings Settings;
  int32_t SourceFileCount = 0;
  // Set from another thread to end a build early; its text is then discarded.
  std::atomic<bool> Aborted = false;
  bool BinaryNoticeShown = false, ProprietaryNoticeShown = false, MemoryNoticeShown = false;
  // Whether the last build took the write lock (for tests).
  bool TookWriteLock = false;
  // The code page of the character column of hexadecimal lines (the system's ANSI code page).
  TVQEditDataFormat HexCharFormat = AnsiDataFormat;

  // The category of a match's text and of its replacement.
  int32_t MatchCategory(const TResultsMatch& Match) const;
  int32_t ReplacementCategory(const TResultsMatch& Match) const;

 private:
  struct THexSegment {
    int32_t First = 0;
    int32_t Category = 0;
    TTarvexItem Item;
  };
  // Releases whatever LockAndPrepare took, also when the build ends with an exception.
  class TBuildLock {
   public:
    explicit TBuildLock(plat::TtdReadWriteSync& Lock) : lock_(Lock) {}
    ~TBuildLock() {
      if (Write)
        lock_.EndWrite();
      else if (Read)
        lock_.EndRead();
    }
    TBuildLock(const TBuildLock&) = delete;
    TBuildLock& operator=(const TBuildLock&) = delete;
    bool Read = false, Write = false;

   private:
    plat::TtdReadWriteSync& lock_;
  };

  void ClearAll(bool ReleaseRuns = false);
  void LockAndPrepare(bool& HoldsRead, bool& HoldsWrite, bool ForMessages, int32_t FirstFile);
  bool HasOutOfMemoryError() const;
  void AppendOutOfMemory();
  void AppendUnexpected(const char* What);
  // Totals.
  bool TotalsBefore() const;
  bool TotalsAfter() const;
  std::u16string TotalsText(bool WithNote) const;
  void AppendGrandTotals(bool WithNote);
  std::u16string FileTotalsText(const TResultsFileSource& F, bool Grouped) const;
  std::u16string NotListedText(int64_t Deleted, int64_t DeletedGroups) const;
  // A totals line; in header form only the text before Path, which the header that follows completes.
  void AppendTotalsLine(std::u16string Text, const std::u16string& Path, bool HeaderForm, TTarvexItem Item);
  void AppendFileHeader(const TResultsFileSource& F);
  // The path a header shows for a file, a target or a backup (relative or by name when the settings say so).
  std::u16string HeaderPath(const TResultsFileSource& F) const;
  std::u16string HeaderName(const std::u16string& Path) const;
  void AppendTargetLines(const TResultsFileTarget& T);
  // Blocks.
  bool GroupedInFile() const;
  bool ByMatchListing() const;
  bool ShowsReplacement() const;
  void AppendSourceBlocks(const TTarvexData* Previous, bool ShowMatches, bool Void);
  void AppendTargetBlocks(const TTarvexData* Previous);
  // Takes over from Previous the blocks of the files from Index on (of Files, targets or sources in the shown order)
  // that it showed unchanged and in the same order, as one copy, with their file positions, hanging indents and
  // folds; returns how many files it took (0: the file at Index is built anew).
  int32_t CopyPreviousBlocks(const TTarvexData* Previous, int32_t Index, int32_t Files, bool Targets, bool KeepFolds);
  // Where Previous showed a file (its index in Previous->FilePositions, SIZE_MAX for none), from a table made on
  // the first lookup of a build: a scan back for each file new since Previous went over the whole text, half of
  // the time of a rebuild over 14,000 files with matches.
  size_t PreviousPlaceOf(const TTarvexData& Previous, const TResultsFile* File);
  const TResultsFile* FileInOrder(bool Targets, int32_t i) const;
  bool HasTargetInOrder(bool Targets, int32_t i) const;
  bool AppendFileNameBlock(const TResultsFileSource& F, bool Void);
  bool AppendMatchBlock(const TResultsFileSource& F, bool Void);
  void AppendTargetBlock(const TResultsFileTarget& T);
  void AppendGlobalUniques();
  void EndEntryLine(int64_t LineStart);
  void AppendMatchLine(const TResultsMatch& M);
  void AppendReplacementText(const TResultsMatch& M, bool Numbered, bool First, bool ByIndent);
  void AppendContextNumber(const TResultsContext& C, bool& Numbered);
  void AppendContextLine(const TResultsContext& C);
  // The context lines From .. To - 1 of M's file that belong to M's steps.
  void AppendStepContexts(const TResultsMatch& M, int32_t From, int32_t To);
  void AppendContextBlocks(const TResultsFileSource& F);
  void AppendContextPass(const TResultsContext& C, const std::vector<const TResultsMatch*>& Covering, bool Replaced,
                         bool IndentOnly);
  void AppendMatchInContext(const TResultsMatch& M);
  void AppendUniqueEntry(const TResultsUniqueFileMatch& U, bool WithHeader, bool Singly);
  void AppendUniqueText(const TResultsUniqueMatch& U, TTarvexItem Item);
  std::u16string HeadingText(const TResultsUniqueMatch& U) const;
  // Clears the text and, under the read lock, writes Heading's line before and after Body's list as the totals
  // option says.
  void BuildOccurrences(TTarvexItem Item, const std::function<std::u16string()>& Heading,
                        const std::function<void()>& Body);
  void AppendMemoryNotice();
  void AppendMemoryTips();
  // Messages.
  void AppendRunError(TTarvexErrorType Kind, const std::u16string& Text);
  void AppendFileError(const TResultsFileSource& F);
  // Orders (sorted views hold the files that were added when the build prepared them).
  int32_t SourceCountInOrder() const;
  int32_t TargetCountInOrder() const;
  const TResultsFileSource* SourceInOrder(int32_t i) const;
  const TResultsFileTarget* TargetInOrder(int32_t i) const;
  std::vector<const TResultsUniqueFileMatch*> FilesOfGlobal(const TResultsUniqueGlobalMatch& G) const;
  bool Stopped() const { return TooLarge || Aborted.load(std::memory_order_relaxed); }
  // The index range of the items of a file's block, or the whole text.
  void BlockOf(const void* File, int32_t& First, int32_t& Stop) const;

  std::vector<TWrapIndent> wrap_;
  const TTarvexData* placesOf_ = nullptr;
  std::unordered_map<const TResultsFile*, size_t> places_;
  uint8_t hexBytes_[kHexLineBytes] = {};
  int32_t hexCount_ = 0;
  std::vector<THexSegment> hexSegments_;
  bool hexPendingIndent_ = false;
};
