// The per-run histories shared by the workers: target names, roots and numbered paths.
#include "model/TarvexRunHistories.h"

#include "model/TarvexExceptions.h"
#include "platform/dirlist.h"

// Holds what the workers of a run must agree on, in three histories that each take their own lock.
// One refuses a target name recorded before, one maps a search root to its folder and archive, and
// one remembers paths numbered from templates. On a miss the root history hands its lock to the
// caller, who keeps it until AddAndUnlock or until the hold is dropped. Numbering finds the
// placeholder, then tries 1, 2, 3 and so on.
size_t FindNumberPlaceholder(std::u16string_view Text) {
  for (size_t P = Text.find(u'%'); P != std::u16string_view::npos && P + 2 < Text.size(); P = Text.find(u'%', P + 1))
    if ((Text[P + 1] == u'N' || Text[P + 1] == u'n') && Text[P + 2] == u'%') return P;
  return std::u16string_view::npos;
}

std::u16string InsertNumber(std::u16string_view Text, size_t Pos, int N) {
  const std::string Digits = std::to_string(N);
  std::u16string Out(Text.substr(0, Pos));
  Out.append(Digits.begin(), Digits.end());
  Out.append(Text.substr(Pos + 3));
  return Out;
}

bool PathIsTaken(const std::u16string& Path) {
  // With a slash at its end, a link's name would stand for what it points to. The size test keeps
  // "/" whole.
  std::u16string Name = Path;
  while (Name.size() > 1 && Name.back() == u'/') Name.pop_back();
  plat::TDirEntry Entry;
  return plat::GetEntryKind(Name, Entry);
}

void TTargetFileHistory::Add(const std::u16string& FileName) {
  plat::TLockHold Hold(lock_);
  if (!paths_.insert(FileName).second) throw ETarvexCoreException(tveTargetDuplicate, FileName);
}

void TTargetFileHistory::Clear() {
  plat::TLockHold Hold(lock_);
  paths_.clear();
}

bool TSearchRootHistory::FindOrLock(const std::u16string& Root, std::u16string& Folder, std::u16string& Archive,
                                    THold& Hold) {
  THold Lock(lock_);
  auto It = roots_.find(Root);
  if (It != roots_.end()) {
    Folder = It->second.first;
    Archive = It->second.second;
    return true;
  }
  Hold = std::move(Lock);
  return false;
}

void TSearchRootHistory::AddAndUnlock(THold& Hold, const std::u16string& Root, const std::u16string& Folder,
                                      const std::u16string& Archive) {
  roots_.emplace(Root, std::make_pair(Folder, Archive));
  Hold.unlock();
}

void TSearchRootHistory::Clear() {
  std::lock_guard Hold(lock_);
  roots_.clear();
}

std::u16string TNumberPlaceholderHistory::ExpandNumber(std::u16string_view Template) {
  const size_t Pos = FindNumberPlaceholder(Template);
  if (Pos == std::u16string_view::npos) return std::u16string(Template);
  plat::TLockHold Hold(lock_);
  for (int N = 1;; ++N) {
    std::u16string Path = InsertNumber(Template, Pos, N);
    // Asked before the disk, because the path may have been created since it was given out: while
    // a1.txt blocks number 1, "a%N%.txt" gives a2.txt again.
    if (paths_.count(Path)) return Path;
    if (!PathIsTaken(Path)) {
      paths_.insert(Path);
      return Path;
    }
  }
}

void TNumberPlaceholderHistory::Clear() {
  plat::TLockHold Hold(lock_);
  paths_.clear();
}
