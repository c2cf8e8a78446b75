// TSharedFileMasks: judging and installing a set's lists, and spreading matching threads over the slots.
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

bool TSharedFileMasks::Assign(std::vector<TMaskList> Lists, bool IsRegex) {
  uint64_t ticket = 0;
  {
    plat::TLockHold rebuild(rebuild_);
    // The lists in place again (settings loaded over their defaults mostly repeat them): they stay, compiled once.
    // Not while another rebuild is under way, since that one would replace them.
    if (rebuildsStarted_ == rebuildsInstalled_ && SameAsInstalled(Lists, IsRegex)) return true;
    ticket = ++rebuildsStarted_;
  }
  // Compiled with no lock of the set held: compiling takes the process-wide compiler lock, which is thus never
  // taken under a lock of a set.
  auto def = std::make_shared<Definition>();
  def->Lists = std::move(Lists);
  def->IsRegex = IsRegex;
  std::unique_ptr<TFileMasks> compiled;
  if (!def->Lists.empty()) compiled = Compile(*def);
  const bool usable = compiled && compiled->Valid && compiled->HasMasks();
  plat::TLockHold rebuild(rebuild_);
  // A rebuild started later and already installed wins: the set ends with the lists given last.
  if (ticket < rebuildsInstalled_) return Present();
  rebuildsInstalled_ = ticket;
  if (!usable) {
    Install(nullptr, nullptr);
    return false;
  }
  Install(def, std::move(compiled));
  return true;
}

bool TSharedFileMasks::AssignList(const std::u16string& Masks, bool IsRegex) {
  if (!Masks.empty()) return Assign({TMaskList{Masks, nullptr}}, IsRegex);
  Clear();
  return false;
}

void TSharedFileMasks::Clear() {
  plat::TLockHold rebuild(rebuild_);
  rebuildsInstalled_ = ++rebuildsStarted_;
  Install(nullptr, nullptr);
}

void TSharedFileMasks::Install(const std::shared_ptr<const Definition>& Def, std::unique_ptr<TFileMasks> Compiled) {
  // Absent first, so no thread starts a match against a set that is going away; present last.
  if (!Def) present_.store(false, std::memory_order_release);
  for (int i = 0; i < slotCount_; ++i) {
    Slot& slot = slots_[static_cast<size_t>(i)];
    std::lock_guard<std::mutex> lock(slot.Lock);
    slot.Def = Def;
    slot.Masks = i == 0 ? std::move(Compiled) : nullptr;
  }
  if (Def) present_.store(true, std::memory_order_release);
}

bool TSharedFileMasks::MatchIn(Slot& S, std::u16string_view Path, std::u16string_view Name, void** Tag) {
  if (!S.Def) return false;
  if (!S.Masks) S.Masks = Compile(*S.Def);
  const bool found = S.Masks->Matches(Path, Name);
  if (Tag) *Tag = found ? S.Masks->MatchedTag : nullptr;
  return found;
}

bool TSharedFileMasks::Matches(std::u16string_view Path, std::u16string_view Name, void** Tag) {
  if (Tag) *Tag = nullptr;
  if (!Present()) return false;
  const int home = static_cast<int>(ThreadNumber() % static_cast<unsigned>(slotCount_));
  for (int step = 0; step < slotCount_; ++step) {
    Slot& slot = slots_[static_cast<size_t>((home + step) % slotCount_)];
    std::unique_lock<std::mutex> lock(slot.Lock, std::try_to_lock);
    if (lock.owns_lock()) return MatchIn(slot, Path, Name, Tag);
  }
  Slot& slot = slots_[static_cast<size_t>(home)];
  std::lock_guard<std::mutex> lock(slot.Lock);
  return MatchIn(slot, Path, Name, Tag);
}
