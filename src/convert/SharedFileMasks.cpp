// TSharedFileMasks: installing a set's lists, judging them on first use, and spreading matching threads over the
// slots.
#include "convert/SharedFileMasks.h"

#include <algorithm>

std::atomic<int> MaskSetSlotCount{kMaskSetSlots};

namespace {
// Each thread gets a number once; its home slot is that number modulo the slot count.
std::atomic<unsigned> gNextThreadNumber{0};
unsigned ThreadNumber() {
  thread_local const unsigned number = gNextThreadNumber.fetch_add(1, std::memory_order_relaxed);
  return number;
}
}  // namespace

TSharedFileMasks::TSharedFileMasks() : slotCount_(std::max(1, MaskSetSlotCount.load(std::memory_order_relaxed))) {
  slots_ = std::make_unique<Slot[]>(static_cast<size_t>(slotCount_));
}

std::unique_ptr<TFileMasks> TSharedFileMasks::Compile(const Definition& Def) {
  auto masks = std::make_unique<TFileMasks>();
  if (Def.Lists.size() == 1 && !Def.Lists[0].Tag) {
    masks->SetMasks(Def.Lists[0].Masks, Def.IsRegex);
  } else {
    masks->BeginMasks(Def.IsRegex);
    for (const TMaskList& list : Def.Lists) {
      masks->AddMasks(list.Masks, list.Tag);
      if (!masks->Valid) break;
    }
    const bool valid = masks->Valid;
    masks->FinishMasks();
    masks->Valid = valid;
  }
  return masks;
}

bool TSharedFileMasks::SameAsInstalled(const std::vector<TMaskList>& Lists, bool IsRegex) {
  Slot& first = slots_[0];
  std::lock_guard<std::mutex> lock(first.Lock);
  const auto same = [](const TMaskList& A, const TMaskList& B) { return A.Masks == B.Masks && A.Tag == B.Tag; };
  return first.Def && first.Def->IsRegex == IsRegex &&
         std::equal(first.Def->Lists.begin(), first.Def->Lists.end(), Lists.begin(), Lists.end(), same);
}

void TSharedFileMasks::Assign(std::vector<TMaskList> Lists, bool IsRegex) {
  plat::TLockHold rebuild(rebuild_);
  // The lists in place again (settings loaded over their defaults mostly repeat them): they stay, with the
  // copies compiled so far.
  if (Lists.empty()) {
    Install(nullptr);
    return;
  }
  if (SameAsInstalled(Lists, IsRegex)) return;
  auto def = std::make_shared<Definition>();
  def->Lists = std::move(Lists);
  def->IsRegex = IsRegex;
  if (IsRegex) {
    std::vector<std::u16string_view> texts;
    for (const TMaskList& list : def->Lists) texts.push_back(list.Masks);
    def->Literals = TMaskLiterals::FromRegexLists(texts);
  } else {
    for (const TMaskList& list : def->Lists) def->Suffixes.AddList(list.Masks, list.Tag);
  }
  Install(def);
}

void TSharedFileMasks::AssignList(const std::u16string& Masks, bool IsRegex) {
  if (Masks.empty())
    Clear();
  else
    Assign({TMaskList{Masks, nullptr}}, IsRegex);
}

void TSharedFileMasks::Clear() {
  plat::TLockHold rebuild(rebuild_);
  Install(nullptr);
}

void TSharedFileMasks::Install(const std::shared_ptr<const Definition>& Def) {
  // Absent first, so no thread starts a match against a set that is going away; present last.
  if (!Def) present_.store(false, std::memory_order_release);
  compiledSlot_.store(-1, std::memory_order_relaxed);
  for (int i = 0; i < slotCount_; ++i) {
    Slot& slot = slots_[static_cast<size_t>(i)];
    std::lock_guard<std::mutex> lock(slot.Lock);
    slot.Def = Def;
    slot.Masks = nullptr;
  }
  if (Def) present_.store(true, std::memory_order_release);
}

bool TSharedFileMasks::Judge(Slot& S) {
  if (!S.Def) return false;
  int verdict = S.Def->Verdict.load(std::memory_order_acquire);
  if (verdict == kUnjudged) {
    // Plain extensions always compile; anything else is compiled to tell.
    if (S.Def->Suffixes.Usable()) {
      verdict = kUsable;
    } else {
      if (!S.Masks) S.Masks = Compile(*S.Def);
      verdict = S.Masks->Valid && S.Masks->HasMasks() ? kUsable : kUnusable;
    }
    S.Def->Verdict.store(verdict, std::memory_order_release);
  }
  return verdict == kUsable;
}

bool TSharedFileMasks::MatchIn(Slot& S, std::u16string_view Path, std::u16string_view Name, void** Tag) {
  if (!S.Def) return false;
  // A name without any run matches no mask, whether or not the lists compile.
  if (S.Def->Literals && !S.Def->Literals->MayMatch(Name)) return false;
  if (S.Def->Suffixes.Usable() && FileMaskShortcut.load(std::memory_order_relaxed)) {
    void* tag = nullptr;
    const TMaskSuffixTable::TAnswer answer = S.Def->Suffixes.Lookup(Name, tag);
    if (answer != TMaskSuffixTable::TAnswer::Unknown) {
      if (Tag) *Tag = tag;
      return answer == TMaskSuffixTable::TAnswer::Match;
    }
  }
  if (!Judge(S)) return false;
  if (!S.Masks) S.Masks = Compile(*S.Def);
  const bool found = S.Masks->Matches(Path, Name);
  if (Tag) *Tag = found ? S.Masks->MatchedTag : nullptr;
  return found;
}

template <class F>
bool TSharedFileMasks::InSlot(F&& Use) {
  const int home = static_cast<int>(ThreadNumber() % static_cast<unsigned>(slotCount_));
  const auto use = [&](int At) {
    Slot& slot = slots_[static_cast<size_t>(At)];
    const bool answer = Use(slot);
    if (slot.Masks) compiledSlot_.store(At, std::memory_order_relaxed);
    return answer;
  };
  {
    // A home slot without its copy would compile one: while a free slot has a copy, that one serves instead (a
    // short run then compiles each set once, not once per thread).
    std::unique_lock<std::mutex> lock(slots_[static_cast<size_t>(home)].Lock, std::try_to_lock);
    const Slot& own = slots_[static_cast<size_t>(home)];
    if (lock.owns_lock() && (own.Masks || !own.Def || own.Def->Literals || own.Def->Suffixes.Usable()))
      return use(home);
  }
  const int compiled = compiledSlot_.load(std::memory_order_relaxed);
  if (compiled >= 0 && compiled != home) {
    std::unique_lock<std::mutex> lock(slots_[static_cast<size_t>(compiled)].Lock, std::try_to_lock);
    if (lock.owns_lock() && slots_[static_cast<size_t>(compiled)].Masks) return use(compiled);
  }
  for (int step = 0; step < slotCount_; ++step) {
    const int at = (home + step) % slotCount_;
    std::unique_lock<std::mutex> lock(slots_[static_cast<size_t>(at)].Lock, std::try_to_lock);
    if (lock.owns_lock()) return use(at);
  }
  std::lock_guard<std::mutex> lock(slots_[static_cast<size_t>(home)].Lock);
  return use(home);
}

bool TSharedFileMasks::Present() {
  if (!present_.load(std::memory_order_acquire)) return false;
  return InSlot([](Slot& S) { return Judge(S); });
}

bool TSharedFileMasks::Matches(std::u16string_view Path, std::u16string_view Name, void** Tag) {
  if (Tag) *Tag = nullptr;
  if (!present_.load(std::memory_order_acquire)) return false;
  return InSlot([&](Slot& S) { return MatchIn(S, Path, Name, Tag); });
}
