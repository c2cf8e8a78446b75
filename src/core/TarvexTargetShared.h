// Targets fed by several source files: the one target of a run that writes everything into a single file, the
// targets whose path each file (or, for split, each match) computes, and merged files. The run controller owns
// them; workers only hand finished parts in.
//
// Each file that contributes writes its own part first (TSharedTargetPart: its items' bytes in the target's
// encoding, kept in memory up to a limit and in a private temporary file beyond it, with the places where its
// matches land). Only when the file has succeeded does the worker commit the part: under the target lock the
// target is looked up, then under that target's own lock the part's bytes are appended to the target's spool
// file (a private temporary file) and the part's place in it recorded. A file that fails therefore leaves no
// trace and removes nobody else's output, and the target lock is held only for a lookup.
//
// At the end of the run (FinishSharedTargets, on the thread that ends the run, after every worker has ended)
// each target's parts are put in the action's target order, copied with the target header, the texts between
// files and the target footer into a temporary file beside the target, the old file is backed up, the new one
// renamed into place, the undo record and the results record made, and the matches' target positions set by
// shifting each part's landings. An aborted or stopped run discards everything: no target and no temporary file
// stays behind.
//
// Locks: the controller's TargetLock guards the list of targets; each target's Lock guards its spool and parts.
// Order: TargetLock, then a target's Lock; nothing else is taken under either.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/TarvexWords.h"
#include "platform/datetime.h"
#include "platform/lockrules.h"
#include "text/VQEditDataFormats.h"

class TFileStream;
class TStream;
class TResultsMatch;
class TResultsUniqueMatch;
class TResultsFileSource;
class TTarvexAction;
struct TSharedTargetTexts;

// A file's pending output above this many bytes goes to a private temporary file instead of memory.
inline constexpr int64_t kSharedPartMemoryLimit = 4 * 1048576;
// The prefix of the temporary files of shared targets and of parts that outgrew memory.
inline constexpr char16_t kTempPrefixSharedTarget[] = u"tvt";

// Where one item of a part lands, relative to the start of the part's bytes.
struct TSharedLanding {
  TResultsMatch* Match = nullptr;         // a stored match, or
  TResultsUniqueMatch* Unique = nullptr;  // a unique entry of a grouped collect
  int64_t Start = 0, Stop = 0;
};

// One file's output for one target.
class TSharedTargetPart {
 public:
  explicit TSharedTargetPart(int64_t MemoryLimit = kSharedPartMemoryLimit) : memoryLimit_(MemoryLimit) {}
  ~TSharedTargetPart();
  TSharedTargetPart(const TSharedTargetPart&) = delete;
  TSharedTargetPart& operator=(const TSharedTargetPart&) = delete;

  std::u16string Path;        // the target's path
  std::u16string SourcePath;  // the file the part comes from
  TDateTime SourceDate = 0;   // its date (the file item's, or its archive's)
  uint8_t Format = dfBytes;   // the target's data format
  bool SourceHadBOM = false;
  int64_t Items = 0;  // items written (the totals orders sort by it)
  std::vector<TSharedLanding> Landings;
  TResultsFileSource* Source = nullptr;  // set when the part is committed

  int64_t Size() const { return size_; }
  void Write(std::string_view Bytes);
  // One item: the between text of Texts first unless it is the part's first item, then Bytes. Returns where the
  // item's bytes start.
  int64_t WriteItem(const TSharedTargetTexts& Texts, std::string_view Bytes);
  // Appends the part's bytes to Out.
  void CopyTo(TStream& Out);

 private:
  int64_t memoryLimit_;
  int64_t size_ = 0;
  std::string memory_;
  std::unique_ptr<TFileStream> spill_;
};

// The texts around the items of a target, as the action gives them (line-break styles already applied by the
// action's preparation): UTF-16 texts for text targets, bytes for the hexadecimal search types. Shared targets
// and the targets of each file's own take them from here alike.
struct TSharedTargetTexts {
  bool Bytes = false;
  std::u16string Between, BetweenFiles, SourceHeader, SourceFooter, TargetHeader, TargetFooter;
  std::string BetweenBytes, BetweenFilesBytes, SourceHeaderBytes, SourceFooterBytes, TargetHeaderBytes,
      TargetFooterBytes;
  bool DualBetween = false;  // the collect-between type "dual": no item text between files

  void Settle(const TTarvexAction& Action);
};

// Text (or, for data format 0, the bytes) encoded in a target's writing format; stateful formats are written as
// UTF-16 and converted at the end.
std::string EncodeTargetText(std::u16string_view Text, std::string_view Bytes, uint8_t Format);
// The format the parts of a target in Format are written in.
uint8_t TargetWriteFormat(uint8_t Format);
// Unique entries in a collect sort order: alpha inc by text, alpha dec, total inc by count, else count descending.
// The sort is stable: entries of equal count keep the order List had.
void SortUniqueEntries(std::vector<TResultsUniqueMatch*>& List, TResultsSortMatchesOption Sort, bool CaseSensitive);
// The unique entries as items of Part in Texts' between text; with Landings, each entry's place is recorded.
void WriteUniqueEntries(TSharedTargetPart& Part, const TSharedTargetTexts& Texts,
                        const std::vector<TResultsUniqueMatch*>& List, bool Landings);

class TSharedTargets;
// Aborts with the fault when the shared targets break a rule, in builds that keep assertions and in fuzz builds;
// does nothing in others. The run calls it before it finishes the targets.
void CheckInvariants(const TSharedTargets& Targets, const char* Step);

class TSharedTargets {
 public:
  // A part in a target's spool.
  struct TSpooled {
    int64_t Offset = 0, Length = 0;
    std::u16string SourcePath;
    TDateTime SourceDate = 0;
    int64_t Items = 0;
    TResultsFileSource* Source = nullptr;
    std::vector<TSharedLanding> Landings;
  };
  struct TTarget {
    std::mutex Lock;
    std::u16string Path;
    uint8_t Format = dfBytes;
    bool SourceHadBOM = false;
    std::unique_ptr<TFileStream> Spool;
    std::vector<TSpooled> Parts;  // in the order they were committed
  };

  explicit TSharedTargets(plat::TMutex& TargetLock) : lock_(TargetLock) {}
  ~TSharedTargets();
  TSharedTargets(const TSharedTargets&) = delete;
  TSharedTargets& operator=(const TSharedTargets&) = delete;

  // A part larger than this goes to a temporary file; tests lower it.
  int64_t PartMemoryLimit = kSharedPartMemoryLimit;
  // Settled before the run's workers start and never changed during it; workers keep a reference of their own.
  std::shared_ptr<const TSharedTargetTexts> Texts = std::make_shared<TSharedTargetTexts>();
  TTargetOrder Order = toNone;

  // Forgets every target (deleting their files) and takes the settings of the action of a new run or step.
  void Start(const TTarvexAction& Action);
  // The data format of the target at Path: fixed by the first file that asks (Wanted, and whether it had a
  // byte-order mark).
  uint8_t FormatFor(const std::u16string& Path, uint8_t Wanted, bool SourceHadBOM);
  // A file succeeded: its part joins its target. Raises the stream's errors (the part is then not recorded).
  void Commit(TSharedTargetPart& Part);
  // The match lists of every target are emptied (the results ran out of memory); later parts keep none.
  void DropMatches();
  bool MatchesDropped() const { return matchesDropped_.load(); }
  // Deletes every target's files and forgets them.
  void DiscardAll();
  // Hands the targets over for the end of the run (sorted by path) and forgets them.
  std::vector<std::unique_ptr<TTarget>> TakeAll();
  // The parts of a target in the target order (the arrival orders keep the commit order).
  static std::vector<const TSpooled*> Ordered(const TTarget& Target, TTargetOrder Order);
  // The first broken rule of the targets ("" when all hold): each target under its own path with a spool once it
  // has parts; the parts in commit order, apart, inside the spool; each landing inside its part, start before
  // stop. Takes the target lock and each target's lock.
  std::string Fault() const;

 private:
  plat::TMutex& lock_;
  std::map<std::u16string, std::unique_ptr<TTarget>> targets_ TV_GUARDED_BY(lock_);
  std::atomic<bool> matchesDropped_{false};
};
