// The results of one run of an action: the records of the searched and the written files, the unique entries
// over all files, the run-wide counters and errors, the settings taken from the action, up to ten bookmarks,
// and the stored form (the "results" element of ".tvr" documents and of sequences saved with their results).
//
// Threads: the workers of a run hand finished file records to AddFile while the results view reads the
// model. Lock guards the file lists, counters, unique lists and every record in the model. AddFile never
// waits: it only tries the write lock, and while a reader (or writer) holds the lock the record goes into a
// queue that the next successful AddFile, or FlushQueue at the end of the run, drains. Lock order: Lock
// before PendingLock; PendingLock and MemoryLock are held alone otherwise and nothing is taken under them;
// drive read locks of the file selection may be taken while Lock is held (sorting by item), never the
// reverse. Counts are 64-bit; stored documents saturate them at 2,147,483,647.
//
// The model must be destroyed before the file selection whose items its records link to.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/TarvexResultsRecords.h"
#include "model/TarvexTypes.h"
#include "platform/lockrules.h"
#include "platform/rwsync.h"

class TTarvexAction;

// The results memory limit when no preferences are set (megabytes).
inline constexpr int64_t kResultsDefaultMemoryMegabytes = 1024;
// A match whose own estimate reaches this many bytes is accounted against the memory limit at once, so a
// single huge match cannot slip past the periodic checks of a worker.
inline constexpr int64_t kResultsLargeMatchBytes = 1048576;
// Bookmark slots.
inline constexpr int kResultsBookmarkCount = 10;
// Matches beyond which a version 3 document read without grouping counts as incomplete.
inline constexpr int64_t kResultsVersion3MatchLimit = 100000;

enum TResultsBookmarkKind : uint8_t {
  rbkNone,
  rbkSourceFile,
  rbkTargetFile,
  rbkMatch,
  rbkContext,
  rbkFileUnique,
  rbkGlobalUnique
};

// One bookmark slot: what it holds and the object (of this model).
struct TResultsBookmark {
  TResultsBookmarkKind Kind = rbkNone;
  void* Object = nullptr;
  bool operator==(const TResultsBookmark&) const = default;
};

// Finds (creating when missing, without touching the disk) the item of a file selection for a path: a file
// item or an archive item. A null lookup leaves the records unlinked.
using TResultsItemLookup = std::function<TFSItem*(std::u16string_view Path)>;
// The lookup through one item tree (a drive of a file selection).
TResultsItemLookup ResultsLookupInTree(TFSFolder& Root);

class TTarvexResults {
 public:
  TTarvexResults();
  ~TTarvexResults();
  TTarvexResults(const TTarvexResults&) = delete;
  TTarvexResults& operator=(const TTarvexResults&) = delete;

  mutable plat::TtdReadWriteSync Lock;
  TResultsFileList<TResultsFileSource> SourceFiles{true};
  TResultsFileList<TResultsFileTarget> TargetFiles{true};
  int64_t FilteredFileCount = 0, MatchedFileCount = 0, MatchCount = 0, UniqueMatchCount = 0, DeletedMatchCount = 0,
          DeletedUniqueMatchCount = 0, StoredMatchCount = 0;
  std::atomic<bool> TooManyMatches = false;
  std::vector<TTarvexErrorType> ErrorTypes;
  std::vector<std::u16string> ErrorTexts;
  std::vector<std::unique_ptr<TResultsUniqueGlobalMatch>> UniqueMatches;  // by text under the case rule
  std::vector<TResultsUniqueGlobalMatch*> UniqueMatchesByCount;           // by count, ties in text order
  bool HasFileUniques = false;
  bool UniqueOrderStale = false;
  // From the action (SetupForAction).
  TActionType ActionType = atSimple;
  bool CaseSensitive = false, GroupMatches = false, GroupFiles = false;
  TResultsSortMatchesOption CollectSort = rsmNone;
  int32_t CollectMinimum = 0;
  TTargetType TargetType = ttSame;
  bool NumberContexts = false;
  bool Binary = false;
  TExecutionMode Mode = emPreview;
  std::array<TResultsBookmark, kResultsBookmarkCount> Bookmarks{};
  // The memory limit: the preference "ResultsMemoryUsage" when preferences are set at creation.
  int64_t MemoryLimitMegabytes = kResultsDefaultMemoryMegabytes;
  // False for results that are read only for what matched or failed (a windowless run that saves text): a
  // searched file's record that holds nothing (HoldsResults) is then dropped as it is handed over, its memory
  // estimate taken as if it stayed, instead of being kept for every file of a tree.
  bool KeepsEmptyFiles = true;
  // Called under the write lock with each source record as it is added, once the run-wide counts have taken it
  // (null: none). A windowless run that saves only text sets the record's lines aside here and frees its matches,
  // or the whole record (LetGoSourceFile).
  std::function<void(TResultsFileSource& File)> OnSourceAdded;
  // Such a run also takes the lines of a file with a great many matches while the file is still searched: a worker
  // hands its record's finished matches over once their estimate has grown by this many bytes since the last
  // hand-over (0: never), so that one file never holds them all.
  int64_t PartBytes = 0;
  // Called under the write lock with a record that is still being searched (not added) and the number of its first
  // matches that are finished: no later match comes before them and their contexts are complete. True when their
  // lines were taken; the worker then frees them. Null: none are taken. Neither hook throws.
  std::function<bool(const TResultsFileSource& File, size_t Count)> OnSourcePart;
  // Called under the write lock when a record whose matches were taken in parts will never be added (its file was
  // dropped, or its matches retracted): what was taken of it goes.
  std::function<void(const TResultsFileSource& File)> OnSourcePartsVoid;

  void SetupForAction(const TTarvexAction& Action);
  // New records for items of the file selection, linked both ways; not yet added.
  std::unique_ptr<TResultsFileSource> CreateFileSource(TFSFile* Item) const;
  std::unique_ptr<TResultsFileSource> CreateArchiveSource(TFSArchive* ArchiveItem) const;

  // Hands a finished record to the model without waiting (see the file comment). PreviousMemory is the part
  // of its estimate already accounted.
  void AddFile(std::unique_ptr<TResultsFile> File, int64_t PreviousMemory);
  void AddArchiveError(TFSArchive* ArchiveItem, TTarvexErrorType ErrorType, std::u16string ErrorText);
  void AddError(TTarvexErrorType ErrorType, std::u16string ErrorText, bool Locked);
  // Takes a source record out of the results and frees it, which unlinks it from its item. The run-wide counts and
  // the memory estimate stay as they are: the caller has kept what it needs of the record. Under the write lock;
  // nothing else may point at the record or its matches (targets, unique entries, bookmarks).
  void LetGoSourceFile(TResultsFileSource* File);
  // Hands the first Count matches of File, a record still being searched, to OnSourcePart under the write lock; true
  // when they were taken: the stored count then holds them, and the caller frees them and lowers the estimate.
  bool HandOverPart(const TResultsFileSource& File, size_t Count);
  // The Count matches File handed over will not be saved after all (OnSourcePartsVoid).
  void VoidParts(const TResultsFileSource& File, int64_t Count);
  // Adds Delta to the memory estimate; true (and TooManyMatches set) when twice the estimate exceeds the limit.
  bool AccountMemory(int64_t Delta);
  // A worker's per-match check: a match whose estimate reaches kResultsLargeMatchBytes is accounted at once
  // (its estimate is added to Reported, the caller's PreviousMemory); returns AccountMemory's answer, false
  // for smaller matches.
  bool AccountMatch(const TResultsMatch& Match, int64_t& Reported);
  int64_t MemoryUsed() const;
  // Adds to the estimate without a check against the limit (records read from a document).
  void NoteMemory(int64_t Delta);
  // Adds every queued record; TooManyMatches is cleared when every counted match is stored after all.
  void FlushQueue();
  size_t PendingCount() const;

  void UpdateUniqueMatches(bool CaseSensitive, bool UseReplacement);
  void PruneBelowMinimum(int64_t Minimum);
  void ShareGlobalUniqueTexts();
  void ClearGlobalUniques();
  int32_t MaxColumn(int32_t TabSize);

  int32_t ErrorCount() const { return static_cast<int32_t>(ErrorTypes.size()); }
  TTarvexErrorType GetErrorType(int32_t i) const { return ErrorTypes[i]; }
  const std::u16string& GetErrorText(int32_t i) const { return ErrorTexts[i]; }
  TResultsUniqueGlobalMatch* GetUniqueMatch(int32_t i) const;
  TResultsUniqueGlobalMatch* GetUniqueMatchByCount(int32_t i) const;

  std::vector<TFSItem*> ListSourceItems(bool Matched, bool Unmatched) const;
  std::vector<TFSItem*> ListTargetItems() const;
  // Navigation among source files (File a source record) or target files in a sort-files order.
  TResultsFile* NextFile(const TResultsFile* File, int Order, bool All);
  TResultsFile* PreviousFile(const TResultsFile* File, int Order, bool All);

  // ---- Stored form (TarvexResultsXML.cpp).
  // The attributes and children of an open "results" element, under the read lock.
  void WriteXML(TTarvexXMLWriter& Writer, const TResultsOptions& Options) const;
  // Reads an opened "results" element through its end tag. Action may be null (its settings stay as they
  // are); a null Lookup leaves the records unlinked (as in preview, where targets do not exist).
  static std::unique_ptr<TTarvexResults> CreateFromXML(TTarvexXMLReader& Reader, TResultsOptions& Options,
                                                       const TTarvexAction* Action, const TResultsItemLookup& Lookup);
  void ReadXML(TTarvexXMLReader& Reader, TResultsOptions& Options, const TResultsItemLookup& Lookup);

 private:
  void AddNow(std::unique_ptr<TResultsFile> File);
  void AddSourceNow(TResultsFileSource* File);
  void AddTargetNow(TResultsFileTarget* File);
  void DrainQueue();
  void MergeFileUniques(TResultsFileSource& File);
  // The global entry for a key (found or inserted at its place).
  TResultsUniqueGlobalMatch* FindOrInsertGlobal(bool IsBytes, std::u16string_view Text, std::string_view Bytes,
                                                bool CaseSensitive, size_t From, size_t& Index, bool& Created);

  mutable plat::TMutex pendingLock_;  // taken after the results lock, or alone
  std::deque<std::unique_ptr<TResultsFile>> pending_ TV_GUARDED_BY(pendingLock_);
  mutable plat::TMutex memoryLock_;  // taken alone
  int64_t memoryUsed_ TV_GUARDED_BY(memoryLock_) = 0;
};

// ---- Results documents (".tvr"): "resultsfile" holding "fileselection", "action" and "results".

// What a document reads and writes of its file selection; absent hooks write an empty "fileselection" and
// skip the stored one.
struct TResultsSelectionHooks {
  std::function<void(TTarvexXMLWriter& Writer)> Write;  // writes the whole "fileselection" element
  std::function<void(TTarvexXMLReader& Reader)> Read;   // reads it after its opening tag, through its end tag
};

// Writes a whole results document to Stream (checked writes, flushed at the end).
void SaveResultsDocument(TStream& Stream, const TTarvexResults& Results, const TResultsOptions& Options,
                         const TTarvexAction& Action, const TResultsSelectionHooks* Selection = nullptr);
// Reads a whole results document; the action is read first and set up on the results. FileName serves the
// messages only.
std::unique_ptr<TTarvexResults> LoadResultsDocument(TStream& Stream, std::u16string_view FileName,
                                                    TResultsOptions& Options, std::unique_ptr<TTarvexAction>& Action,
                                                    const TResultsItemLookup& Lookup,
                                                    const TResultsSelectionHooks* Selection = nullptr);

// The same for a file: written through the safe file writer (the old file stays until the new one is
// complete), read through a file stream. These are what tools call.
void SaveResultsFile(const std::u16string& FileName, const TTarvexResults& Results, const TResultsOptions& Options,
                     const TTarvexAction& Action, const TResultsSelectionHooks* Selection = nullptr);
std::unique_ptr<TTarvexResults> LoadResultsFile(const std::u16string& FileName, TResultsOptions& Options,
                                                std::unique_ptr<TTarvexAction>& Action,
                                                const TResultsItemLookup& Lookup,
                                                const TResultsSelectionHooks* Selection = nullptr);
