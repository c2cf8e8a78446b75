// A compiled mask set that many threads match at once.
//
// The preferences' mask sets (exclusions, conversion formats, text-filter masks, archive formats) are asked for
// every listed file by every worker thread. A compiled TFileMasks is used by one thread at a time, so a single
// lock around one compiled set would make the workers take turns. TSharedFileMasks keeps the same answers with
// several slots instead: each slot holds its own lock and its own compiled copy of the lists, made on first
// use from the definition installed last. A thread tries its own slot first (threads are spread over the slots),
// then the others without waiting, and waits for its own only when all are busy. Until its own slot has a copy
// it takes a free slot that has one, so a short run compiles each set once rather than once per thread.
//
// Assigning lists compiles nothing: every run loads the default sets and then the settings over them, and a run
// may never ask some sets at all. The first question asked of a slot compiles its copy, and that compile also
// judges the lists: a list that does not parse, or no mask at all, leaves the set absent (Present is false and
// nothing matches). A new definition is installed slot by slot under each slot's lock, so a match runs wholly
// against the old lists or wholly against the new ones, never against a half-built set.
//
// Regex lists whose masks each need a fixed run of characters (see MaskLiterals.h) answer a name that holds none
// of the runs without compiling or running the patterns: the default exclusions thus cost a few comparisons per
// name, and a run whose names never come near them never compiles them. Wildcard lists of plain extensions are
// answered from their suffix table (as TFileMasks would answer them) and are compiled only for a name the table
// leaves open.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/MaskLiterals.h"
#include "pattern/VQFileMasks.h"
#include "platform/lockrules.h"

// Slots of a mask set: enough that the worker threads of a run rarely share one.
inline constexpr int kMaskSetSlots = 16;
// The slot count new mask sets get; benchmarks and tests lower it (1 gives a single lock).
extern std::atomic<int> MaskSetSlotCount;

// One mask list and the tag that its masks report.
struct TMaskList {
  std::u16string Masks;
  void* Tag = nullptr;
};

class TSharedFileMasks {
 public:
  TSharedFileMasks();
  TSharedFileMasks(const TSharedFileMasks&) = delete;
  TSharedFileMasks& operator=(const TSharedFileMasks&) = delete;

  // Replaces the set by these lists, compiled (when first asked) as regular expressions or as wildcards. One
  // untagged list is compiled as such; otherwise each mask reports its list's tag. No list drops the set.
  void Assign(std::vector<TMaskList> Lists, bool IsRegex);
  // One untagged list; an empty one drops the set.
  void AssignList(const std::u16string& Masks, bool IsRegex);
  // Drops the set.
  void Clear();
  // Whether a set is in place: it compiles and holds at least one mask (judged by compiling it when not yet).
  bool Present();

  // Whether a mask matches the name (or, for masks with a folder part, the path); false without a set. Tag,
  // when given, receives the matching mask's tag (nullptr when none matched).
  bool Matches(std::u16string_view Path, std::u16string_view Name, void** Tag = nullptr);

 private:
  enum TVerdict { kUnjudged, kUsable, kUnusable };
  struct Definition {
    std::vector<TMaskList> Lists;
    bool IsRegex = false;
    // Regex lists whose masks each need a fixed run: a name without any is answered without the patterns.
    std::optional<TMaskLiterals> Literals;
    // Wildcard lists of plain extensions ("*.zip;*.tar.gz"): answered from the table, never compiled.
    TMaskSuffixTable Suffixes;
    // Whether the lists compile to at least one mask, once the first compile of them told.
    mutable std::atomic<int> Verdict{kUnjudged};
  };
  struct alignas(64) Slot {
    std::mutex Lock;
    std::shared_ptr<const Definition> Def;  // null: no set
    std::unique_ptr<TFileMasks> Masks;      // Def compiled; made on first use
  };

  static std::unique_ptr<TFileMasks> Compile(const Definition& Def);
  bool SameAsInstalled(const std::vector<TMaskList>& Lists, bool IsRegex);
  void Install(const std::shared_ptr<const Definition>& Def) TV_REQUIRES(rebuild_);
  // Runs Use on a slot held locked: the thread's own, another free one, or its own once free.
  template <class F>
  bool InSlot(F&& Use);
  // Whether the slot's lists are usable, compiling its copy when it has none (slot locked).
  static bool Judge(Slot& S);
  static bool MatchIn(Slot& S, std::u16string_view Path, std::u16string_view Name, void** Tag);

  plat::TMutex rebuild_;  // one install at a time
  std::unique_ptr<Slot[]> slots_;
  int slotCount_;
  std::atomic<bool> present_{false};
  std::atomic<int> compiledSlot_{-1};  // a slot that has compiled its copy (a hint: it may be stale)
};
