// A compiled mask set that many threads match at once.
//
// The preferences' mask sets (exclusions, conversion formats, text-filter masks, archive formats) are asked for
// every listed file by every worker thread. A compiled TFileMasks is used by one thread at a time, so a single
// lock around one compiled set would make the workers take turns. TSharedFileMasks keeps the same answers with
// several slots instead: each slot holds its own lock and its own compiled copy of the lists, made on first
// use from the definition that the last rebuild installed. A thread tries its own slot first (threads are
// spread over the slots), then the others without waiting, and waits for its own only when all are busy.
//
// A rebuild compiles the lists once to judge them (a list that does not parse, or no mask at all, leaves the
// set absent), then installs the new definition slot by slot under each slot's lock, so a match runs wholly
// against the old lists or wholly against the new ones, never against a half-built set. The compile runs with
// no lock of the set held; rebuilds that overlap end with the lists of the one started last.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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

  // Replaces the set by these lists, compiled as regular expressions or as wildcards. One untagged list is
  // compiled as such; otherwise each mask reports its list's tag. True when the set is present afterwards.
  bool Assign(std::vector<TMaskList> Lists, bool IsRegex);
  // One untagged list; an empty one drops the set. True when the set is present afterwards.
  bool AssignList(const std::u16string& Masks, bool IsRegex);
  // Drops the set.
  void Clear();
  // Whether a set is in place (it compiled and holds at least one mask).
  bool Present() const { return present_.load(std::memory_order_acquire); }

  // Whether a mask matches the name (or, for masks with a folder part, the path); false without a set. Tag,
  // when given, receives the matching mask's tag (nullptr when none matched).
  bool Matches(std::u16string_view Path, std::u16string_view Name, void** Tag = nullptr);

 private:
  struct Definition {
    std::vector<TMaskList> Lists;
    bool IsRegex = false;
  };
  struct alignas(64) Slot {
    std::mutex Lock;
    std::shared_ptr<const Definition> Def;  // null: no set
    std::unique_ptr<TFileMasks> Masks;      // Def compiled; made on first use
  };

  static std::unique_ptr<TFileMasks> Compile(const Definition& Def);
  bool SameAsInstalled(const std::vector<TMaskList>& Lists, bool IsRegex);
  void Install(const std::shared_ptr<const Definition>& Def, std::unique_ptr<TFileMasks> Compiled)
      TV_REQUIRES(rebuild_);
  bool MatchIn(Slot& S, std::u16string_view Path, std::u16string_view Name, void** Tag);

  plat::TMutex rebuild_;  // one install at a time
  // Rebuilds numbered as they start; the number of the one installed last. A rebuild that finishes compiling
  // after a later one was installed is dropped.
  uint64_t rebuildsStarted_ TV_GUARDED_BY(rebuild_) = 0;
  uint64_t rebuildsInstalled_ TV_GUARDED_BY(rebuild_) = 0;
  std::unique_ptr<Slot[]> slots_;
  int slotCount_;
  std::atomic<bool> present_{false};
};
