// Helpers that list a drive's folders ahead of its glob.
#include "core/TarvexFolderListers.h"

#include <algorithm>
#include <chrono>

#include "core/TarvexThreadBase.h"

TFolderListers::TFolderListers(int32_t Helpers, bool IncludeHidden, std::shared_ptr<TTarvexRunFlags> Flags,
                               plat::TListDetail Detail, TPrepare Prepare)
    : includeHidden_(IncludeHidden), detail_(Detail), prepare_(std::move(Prepare)), flags_(std::move(Flags)) {
  helpers_.reserve(size_t(std::max(Helpers, 0)));
  for (int32_t i = 0; i < Helpers; ++i) helpers_.emplace_back([this] { Help(); });
}

TFolderListers::~TFolderListers() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  work_.notify_all();
  for (auto& t : helpers_) t.join();
}

bool TFolderListers::ListPrepared(const std::u16string& Path, bool IncludeHidden, std::vector<plat::TDirEntry>& Entries,
                                  std::u16string& Error) {
  const bool listed = plat::ListFolder(Path, IncludeHidden, Entries, Error, detail_);
  if (listed && prepare_) prepare_(Path, Entries);
  return listed;
}

bool TFolderListers::Halted() const { return flags_->Aborted.load() || flags_->Stopped.load(); }

TFolderListers::TCounts TFolderListers::Counts() {
  std::lock_guard<std::mutex> hold(lock_);
  return counts_;
}

std::shared_ptr<TFolderListers::TSlot> TFolderListers::Queue(const std::u16string& Path) {
  auto slot = std::make_shared<TSlot>();
  slot->Path = Path;
  if (!slots_.try_emplace(Path, slot).second) return nullptr;
  queue_.push_back(slot);
  return slot;
}

void TFolderListers::Ahead(const std::u16string& Path) {
  if (helpers_.empty()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = slots_.find(Path);
    if (it != slots_.end()) {
      it->second->Named = true;  // guessed already
      return;
    }
    Queue(Path)->Named = true;
    // The glob names a folder's subfolders one after the other: one wake-up serves them all.
    Wake(1);
  }
}

void TFolderListers::Wake(size_t N) {
  for (; N > 0 && woken_ < sleepers_; --N) {
    ++woken_;
    work_.notify_one();
  }
}

void TFolderListers::Settle(TSlot& Slot) {
  const size_t unread = unread_;
  std::vector<std::shared_ptr<TSlot>> drop;
  for (auto& g : Slot.Guessed)
    if (!g->Named) drop.push_back(g);
  Slot.Guessed.clear();
  while (!drop.empty()) {
    std::shared_ptr<TSlot> s = std::move(drop.back());
    drop.pop_back();
    if (s->Dropped) continue;
    s->Dropped = true;
    ++counts_.Dropped;
    auto it = slots_.find(s->Path);
    if (it != slots_.end() && it->second == s) slots_.erase(it);
    if (s->State == TState::Listed) {
      --unread_;
      s->Entries = {};
    }
    if (s->State == TState::Queued) s->State = TState::Taken;  // a helper that pops it passes it by
    // A slot being listed just now is left to its helper, which sees the mark and queues nothing below it.
    for (auto& g : s->Guessed) drop.push_back(g);
    s->Guessed.clear();
  }
  if (unread_ < unread && unread >= Unread) Wake(helpers_.size());
}

bool TFolderListers::List(const std::u16string& Path, bool IncludeHidden, std::vector<plat::TDirEntry>& Entries,
                          std::u16string& Error) {
  std::shared_ptr<TSlot> slot;
  {
    std::unique_lock<std::mutex> hold(lock_);
    if (lastTaken_) {
      Settle(*lastTaken_);
      lastTaken_ = nullptr;
    }
    auto it = slots_.find(Path);
    if (it != slots_.end()) {
      slot = std::move(it->second);
      slots_.erase(it);
      if (slot->State == TState::Listing) {
        // The helper reading it notifies only when the glob waits for that very slot.
        awaited_ = slot.get();
        listed_.wait(hold, [&] { return slot->State == TState::Listed; });
        awaited_ = nullptr;
      }
      if (slot->State == TState::Listed) {
        // Helpers held back by the cap on unread folders may go on; the others have nothing new to take.
        if (unread_-- >= Unread) Wake(helpers_.size());
        ++counts_.Taken;
        lastTaken_ = slot;
      } else {
        slot->State = TState::Taken;  // still queued: a helper that pops it passes it by
        slot = nullptr;
      }
    }
  }
  if (!slot || IncludeHidden != includeHidden_) return ListPrepared(Path, IncludeHidden, Entries, Error);
  Entries = std::move(slot->Entries);
  Error = std::move(slot->Error);
  return slot->Listed;
}

void TFolderListers::Help() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    while (!stop_ && (queue_.empty() || unread_ >= Unread)) {
      ++sleepers_;
      work_.wait(hold);
      --sleepers_;
      if (woken_ > 0) --woken_;  // a spurious wake-up takes the place of a notified one: both look at the queue
    }
    if (stop_ || Halted()) return;
    if (flags_->Paused.load()) {
      // A paused run reads nothing more; the glob itself waits in its pause test.
      hold.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      hold.lock();
      continue;
    }
    std::shared_ptr<TSlot> slot = std::move(queue_.back());
    queue_.pop_back();
    if (slot->State != TState::Queued) continue;
    slot->State = TState::Listing;
    hold.unlock();
    std::vector<plat::TDirEntry> entries;
    std::u16string error;
    const bool listed = ListPrepared(slot->Path, includeHidden_, entries, error);
    // The real subfolders, last name first: the glob visits them in name order, and the queue is read from
    // its back. Links to folders are never descended.
    std::vector<const std::u16string*> folders;
    for (const auto& e : entries)
      if (e.Kind == plat::TDirEntryKind::Folder) folders.push_back(&e.Name);
    plat::SortByFileName(folders, [](const std::u16string* name) -> const std::u16string& { return *name; });
    std::reverse(folders.begin(), folders.end());  // names in a folder differ: the reverse is the descending order
    std::vector<std::u16string> paths;
    paths.reserve(folders.size());
    for (const std::u16string* name : folders) paths.push_back(slot->Path + *name + u'/');
    hold.lock();
    slot->Listed = listed;
    slot->State = TState::Listed;
    ++counts_.Listed;
    if (slot.get() == awaited_) listed_.notify_one();  // the glob alone waits on listed_
    if (slot->Dropped) continue;
    slot->Entries = std::move(entries);
    slot->Error = std::move(error);
    ++unread_;
    for (const auto& p : paths)
      if (auto g = Queue(p)) slot->Guessed.push_back(std::move(g));
    // One sleeping helper for each folder queued (this one takes the next itself).
    if (paths.size() > 1) Wake(paths.size() - 1);
  }
}
