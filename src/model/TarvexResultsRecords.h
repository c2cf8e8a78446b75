// The records of a run's results: one record per searched file and per written target file, and below them
// the matches, the context blocks shown around matches and the unique entries that count how often one text
// was found.
//
// A worker thread creates and fills the records of one file, then hands the file record to the results
// model (TarvexResults.h), which owns it from then on. Positions are 64-bit byte offsets into the searched
// file's text ("file" positions) or the target file's text ("target" and "collect" positions); a context's
// start and stop inside its own text are 1-based character indexes. A range is empty when its start equals
// its stop, and the position searches skip empty matches.
//
// Counts are 64-bit here; stored documents hold them as 32-bit numbers that saturate at 2,147,483,647
// (StoredCount), so a huge file gives a capped count, never a wrapped one.
//
// Lists: a source file owns its contexts, matches and unique entries; a target file's lists and a unique
// entry's match list only refer to them, so a target must be cleared or destroyed before the sources it
// refers to. The records have no lock of their own (the model's lock guards them once they are in it).
// A file record linked with an item of a file selection clears the item's back pointer when destroyed, so
// the results must be destroyed (or detached) before the file selection whose items they link to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/TarvexFSItems.h"
#include "model/TarvexRecordList.h"
#include "model/TarvexRecordString.h"
#include "model/TarvexResultsFileList.h"
#include "model/TarvexWords.h"
#include "platform/datetime.h"

class TFSArchive;
class TOffsetCorrector;
class TVQEditorData;
class TResultsFileSource;
class TResultsFileTarget;
class TResultsContext;
class TResultsUniqueMatch;
class TResultsUniqueFileMatch;
class TResultsUniqueGlobalMatch;

// The largest count a stored document holds.
inline constexpr int64_t kStoredCountMax = 2147483647;
inline int32_t StoredCount(int64_t Count) {
  return static_cast<int32_t>(Count > kStoredCountMax ? kStoredCountMax : (Count < 0 ? 0 : Count));
}

// The display options of a new results document.
TResultsOptions DefaultResultsOptions();

class TResultsMatch {
 public:
  // The members go pointers first, then 64-bit, then 32-bit ones: one match is made per hit, and padding
  // between mixed sizes would be paid by every one of them.
  TResultsFileSource* Source = nullptr;
  TResultsFileTarget* Target = nullptr;
  TResultsUniqueMatch* UniqueMatch = nullptr;  // the entry it was counted in
  TResultsContext* FirstContext = nullptr;
  TResultsContext* LastContext = nullptr;
  TResultsContext* FirstContextExtra = nullptr;
  TResultsContext* LastContextExtra = nullptr;
  int64_t FileStart = 0, FileStop = 0;
  int64_t TargetStart = 0, TargetStop = 0;  // 0 and 0 when unknown
  std::u16string Text;                      // text searches
  TRecordString<char> Bytes;                // hexadecimal searches and binary files
  TRecordString<char16_t> Replacement;
  TRecordString<char> ReplaceBytes;
  int32_t SearchTerm = 0;
  int32_t ContextNumber = 0;
  int32_t ContextStart = 0;  // 1-based index of the first character in FirstContext's text; 0 without context
  int32_t ContextStop = 0;   // 1-based index just past the last character in LastContext's text
  int32_t SectionStep = 0, MainStep = 0;
  int32_t DisplayColumn = 0;  // computed, not stored
  bool SourceReplaced = false, TargetReplaced = false;

  bool IsEmpty() const { return FileStart == FileStop; }
  // One context holds the whole match; ContextStop follows from the length of the text (or bytes).
  void SetContext(TResultsContext* Context, int32_t Start);
  void SetFirstContext(TResultsContext* Context, int32_t Start);
  void SetLastContext(TResultsContext* Context, int32_t Stop);
  void SetFirstContextExtra(TResultsContext* Context) { FirstContextExtra = Context; }
  void SetLastContextExtra(TResultsContext* Context) { LastContextExtra = Context; }
  // A stored match's strings change through these (or AddToTarget*), so its file's memory estimate follows.
  void SetReplacement(std::u16string Text);
  void SetReplaceBytes(std::string Bytes);
  // Store the target range (and replacement) and insert the match into the target's replacements.
  void AddToTargetText(TResultsFileTarget* Target, std::u16string Replacement, bool Replaced, int64_t TargetStart,
                       int64_t TargetStop);
  void AddToTargetBytes(TResultsFileTarget* Target, std::string ReplaceBytes, bool Replaced, int64_t TargetStart,
                        int64_t TargetStop);
  void AddToTarget(TResultsFileTarget* Target, bool Replaced, int64_t TargetStart, int64_t TargetStop);
  // The memory estimate of one match (the share a file's MemoryUsage counts for it).
  int64_t MemoryUsage() const;

  // Made by the million in runs that keep every match: allocated from a slab pool (platform/slabpool.h).
  static void* operator new(size_t Size);
  static void operator delete(void* Record, size_t Size) noexcept;
};

class TResultsContext {
 public:
  TResultsFileSource* Source = nullptr;
  int64_t FileStart = 0, FileStop = 0;
  int64_t TargetStart = 0, TargetStop = 0;
  std::u16string Text;
  TRecordString<char> Bytes;  // binary files
  int32_t ContextNumber = 0;
  int32_t SectionStep = 0, MainStep = 0;

  void SetTargetRange(int64_t Start, int64_t Stop) {
    TargetStart = Start;
    TargetStop = Stop;
  }
  // The memory estimate of one context (the share a file's MemoryUsage counts for it).
  int64_t MemoryUsage() const;

  // One per matched line: allocated from a slab pool like the matches.
  static void* operator new(size_t Size);
  static void operator delete(void* Record, size_t Size) noexcept;
};

// While one lives in a thread, the matches and contexts that thread frees are kept for the next ones it makes
// (up to kKeptBytes of each), and given back to their pools when it ends. A worker that hands a file's matches
// over part by part frees tens of megabytes of records and makes as many again: without it the pools would give
// the slabs back to the system and map fresh ones, whose pages would be faulted in and cleared again. Records
// are kept only where they come from a pool: under the sanitizers every record goes at once, so that their
// checks see it go. Scopes nest; the outermost one counts.
class TRecordRecycling {
 public:
  static constexpr int64_t kKeptBytes = int64_t{32} << 20;
  // The records this thread keeps now (for tests).
  static int64_t KeptMatches();
  static int64_t KeptContexts();

  TRecordRecycling();
  ~TRecordRecycling();
  TRecordRecycling(const TRecordRecycling&) = delete;
  TRecordRecycling& operator=(const TRecordRecycling&) = delete;
};

class TResultsUniqueMatch {
 public:
  virtual ~TResultsUniqueMatch() = default;
  std::u16string Text;
  std::string Bytes;
  TResultsFileTarget* Target = nullptr;
  int64_t CollectStart = 0, CollectStop = 0;
  int64_t MatchCount = 0;
  bool HasMatchList = false;
  std::vector<TResultsMatch*> Matches;  // not owned

  void IncCount() { ++MatchCount; }
  void AddMatch(TResultsMatch* Match);
  // Appends the text (a buffer with a text format) or the bytes (data format 0) to the end of Buffer and
  // records where they went, plus BaseOffset; returns CollectStop.
  int64_t AppendToTarget(TVQEditorData& Buffer, int64_t BaseOffset);
  // Replaces the first "%MATCHCOUNT%" (any letter case), or "%MATCHCOUNT:options%", with the count; true
  // when the text (or bytes) changed.
  virtual bool ExpandMatchCount();
  bool IsEmpty() const { return CollectStart == CollectStop; }
};

class TResultsUniqueFileMatch : public TResultsUniqueMatch {
 public:
  TResultsFileSource* Source = nullptr;
  TResultsUniqueGlobalMatch* GlobalMatch = nullptr;
};

class TResultsUniqueGlobalMatch : public TResultsUniqueMatch {
 public:
  int64_t FileCount = 0;
  bool ListsCreated = false;
  std::vector<TResultsUniqueFileMatch*> FileMatches, FileMatchesByName, FileMatchesByCount, FileMatchesByDate;

  // Adds one file's entry; returns that entry's count.
  int64_t AddFileMatch(TResultsUniqueFileMatch* FileMatch);
  // Also copies the expanded text (or bytes) into every file entry.
  bool ExpandMatchCount() override;
};

class TResultsFile {
 public:
  virtual ~TResultsFile() = default;
  TResultsFile() = default;
  TResultsFile(const TResultsFile&) = delete;
  TResultsFile& operator=(const TResultsFile&) = delete;

  // The archive item (an archive as a whole) or the file item the record stands for; at most one is set.
  TFSArchive* ArchiveItem = nullptr;
  TFSFile* FileItem = nullptr;
  std::u16string FileName;
  bool Binary = false;

  virtual void CorrectOffsets(const TOffsetCorrector& Corrector) = 0;
  virtual bool HasMatches() const = 0;
  virtual int64_t MatchCount() const = 0;
  virtual int64_t MemoryUsage() const = 0;
  virtual bool IsTarget() const = 0;
  // The file item, else the archive item; the date of that item (0 without one).
  TFSItem* FSItem() const;
  TDateTime FileDate() const;

 protected:
  // Clears every tree item's link to this entry; the entry is going.
  template <class T>
  void ForgetLinks();

 private:
  template <class T>
  friend class TResultsLink;
  void AddLink(void* Link);
  void RemoveLink(void* Link);
  // The links that point at this entry (each a TResultsLink of the entry's own type): most entries have one.
  void* firstLink_ = nullptr;
  TRecordList<void*> moreLinks_;
};

class TResultsFileSource : public TResultsFile {
 public:
  TResultsFileSource() = default;
  ~TResultsFileSource() override;

  TResultsFileTarget* TargetFile = nullptr;
  bool Filtered = false;
  bool Matched = false;
  int64_t MatchCountValue = 0;  // matches found, also when they are not kept (MatchCount())
  int64_t UniqueMatchCount = 0;
  bool HasDetails = false;
  int64_t DeletedMatchCount = 0, DeletedUniqueMatchCount = 0;
  int32_t MaxColumn = -1;
  // Made at their first entry: most searched files have none.
  TRecordList<std::unique_ptr<TResultsContext>> Contexts;               // by FileStart, then as inserted
  TRecordList<std::unique_ptr<TResultsMatch>> Matches;                  // by FileStart, FileStop, then as inserted
  TRecordList<std::unique_ptr<TResultsUniqueFileMatch>> UniqueMatches;  // by text under the case rule
  TRecordList<TResultsUniqueFileMatch*> UniqueMatchesByCount;           // by count ascending
  bool GroupingStale = false;
  bool CountOrderStale = false;
  TTarvexErrorType ErrorType = tveNone;
  std::u16string ErrorText;
  bool SkippedBinary = false, SkippedProprietary = false;

  void CorrectOffsets(const TOffsetCorrector& Corrector) override;
  bool HasMatches() const override { return HasDetails && MatchCountValue > 0; }
  int64_t MatchCount() const override { return MatchCountValue; }
  // What the record and everything it owns take from the heap and the slab pools: its own block, its lists'
  // blocks, each context, match and unique entry with the strings they hold (a string's characters only past the
  // room inside the string object). Kept as a running total, so it costs no walk.
  int64_t MemoryUsage() const override;
  // The same estimate summed record by record (what the running total must always equal).
  int64_t MemoryUsageWalked() const;
  bool IsTarget() const override { return false; }
  // Whether the record says more than that its file was searched: a mark (matched, filtered), an error, a
  // count, an entry in one of its lists, or a target. A record without any of them only stands for a file that
  // was read and had nothing.
  bool HoldsResults() const;

  TResultsMatch* AddMatch(int32_t SearchTerm, std::u16string Text, int32_t MainStep, int32_t SectionStep,
                          std::string Bytes, int64_t FileStart, int64_t FileStop);
  // Appends a match or a context whose strings are already set (a stored document's order is kept).
  void AdoptMatch(std::unique_ptr<TResultsMatch> Match);
  void AdoptContext(std::unique_ptr<TResultsContext> Context);
  void AddUniqueText(std::u16string_view Text, bool CaseSensitive);
  void AddUniqueBytes(std::string_view Bytes, bool CaseSensitive);
  // The index of the context with this range and steps (Context set), or the index to insert a new one at
  // (Context nullptr).
  int32_t FindContext(int32_t SectionStep, int32_t MainStep, int64_t FileStart, int64_t FileStop,
                      TResultsContext*& Context);
  TResultsContext* InsertContext(int32_t Index, int32_t ContextNumber, int32_t MainStep, int32_t SectionStep,
                                 int64_t FileStart, int64_t FileStop, std::string Bytes, std::u16string Text);
  int32_t IndexOfContext(const TResultsContext* Context) const;
  int32_t IndexOfMatch(const TResultsMatch* Match) const;
  int32_t IndexOfUnique(const TResultsUniqueMatch* Unique) const;

  TResultsMatch* FindMatchAt(int64_t Position) const;
  TResultsMatch* FindMatchAtOrAfter(int64_t Position) const;
  TResultsMatch* FindMatchBefore(int64_t Position) const;
  void FindMatchesInRange(int64_t Start, int64_t Stop, int32_t& First, int32_t& Last) const;

  void MarkMatched();
  void MarkUnmatched();
  void MarkFiltered() { Filtered = true; }
  void ClearResults();
  void ClearResultsAndCounts();
  // Deletes the listed matches (which must be this file's), lowers the count and empties the list.
  void RemoveMatches(std::vector<TResultsMatch*>& List);
  // Deletes the stored matches and contexts; the counts stay.
  void DropMatchesAndContexts();
  // Deletes the first MatchCount matches and the first ContextCount contexts (a part handed over while the file
  // is searched); the counts stay.
  void DropLeading(size_t MatchCount, size_t ContextCount);
  // A stored match's strings grew or shrank by Delta bytes of estimate.
  void NoteMatchMemory(int64_t Delta) { recordsMemory_ += Delta; }

  void UpdateUniqueMatches(bool CaseSensitive, bool UseReplacement);
  void PruneBelowMinimum(int64_t Minimum);
  void ExpandUniqueMatchCounts();
  void ComputeColumns(int32_t TabSize);
  void RemoveOrphanContexts();

  bool HasTarget() const;
  bool TargetIsSource() const;

 private:
  // The estimate of the stored matches and contexts, kept as they come and go: the search checks the estimate
  // every few thousand matches, and a walk each time would cost time quadratic in a file's matches. Matches and
  // contexts therefore enter and leave the lists only through the methods above.
  int64_t recordsMemory_ = 0;
};

class TResultsFileTarget : public TResultsFile {
 public:
  TResultsFileTarget() = default;
  ~TResultsFileTarget() override;

  TResultsFileSource* SourceFile = nullptr;
  std::u16string BackupFileName;
  std::unique_ptr<TResultsFileList<TResultsFileSource>> CombinedFiles;  // not owning; made on first use
  std::vector<TResultsMatch*> Replacements;                             // by TargetStart, TargetStop, then as inserted
  std::vector<TResultsUniqueMatch*> Collected;  // by CollectStart, CollectStop, then as inserted

  void CorrectOffsets(const TOffsetCorrector& Corrector) override;
  bool HasMatches() const override { return !Replacements.empty() || !Collected.empty(); }
  int64_t MatchCount() const override { return static_cast<int64_t>(Replacements.size() + Collected.size()); }
  int64_t MemoryUsage() const override;
  bool IsTarget() const override { return true; }

  void AddReplacement(TResultsMatch* Match);
  void AddUniqueMatch(TResultsUniqueMatch* Unique);
  // Links the target with its item both ways; unless it is the source's item, the item is no longer
  // included (a written target is not searched again); ancestors are marked as having results.
  void SetFileItem(TFSFile* Item);
  void SetFileItem(TFSArchive* Item);
  void AddSource(TResultsFileSource* Source);
  void AddCombinedSource(TResultsFileSource* Source);
  void AppendTarget(TResultsFileTarget& Other, bool AddOtherSource, int64_t Offset);
  void ClearTargetPositions();
  void ClearMatches();
  void CorrectMatchOffsets(TOffsetCorrector& Corrector, int32_t MainStep, int32_t SectionStep);
  void CorrectContextOffsets(TOffsetCorrector& Corrector, int32_t MainStep, int32_t MainStepCount, int32_t SectionStep);

  TResultsMatch* FindMatchAt(int64_t Position) const;
  TResultsMatch* FindMatchAtOrAfter(int64_t Position) const;
  TResultsMatch* FindMatchBefore(int64_t Position) const;
  void FindMatchesInRange(int64_t Start, int64_t Stop, int32_t& First, int32_t& Last) const;
  TResultsUniqueMatch* FindCollectedAtOrAfter(int64_t Position) const;
  TResultsUniqueMatch* FindCollectedBefore(int64_t Position) const;
};

// The order of unique entries: texts in the user's locale order (case-sensitive or not), bytes byte-wise or
// with ASCII letters folded.
int CompareUniqueTexts(std::u16string_view A, std::u16string_view B, bool CaseSensitive);
int CompareUniqueBytes(std::string_view A, std::string_view B, bool CaseSensitive);

// The display column of a match in its first context line (tabs to TabSize, combining marks take no room,
// a line break ends the walk); 0 for binary files and matches without context.
int32_t MatchDisplayColumn(const TResultsMatch& Match, bool Binary, int32_t TabSize);
