// A tree item's pointer to a results entry that the entry knows about.
//
// Several items may point at one entry: the item the entry stands for, and the items of copied trees that share
// the entry without owning it. An entry that goes clears every such pointer, and a pointer that is re-aimed or
// destroyed takes itself off its old entry's list, so neither side is left pointing at freed memory, whichever
// goes first. The pointer reads like a plain one.
//
// Aiming and destroying links of one entry is not thread-safe: callers do it under the lock that guards the
// tree or the results, as they did with the plain pointer.
#pragma once

#include <cstddef>

class TResultsFile;
class TResultsFileSource;
class TResultsFileTarget;

template <class T>
class TResultsLink {
 public:
  TResultsLink() = default;
  TResultsLink(const TResultsLink&) = delete;
  ~TResultsLink() {
    if (entry_) Aim(nullptr);
  }
  TResultsLink& operator=(const TResultsLink& Other) {
    Aim(Other.entry_);
    return *this;
  }
  TResultsLink& operator=(T* Entry) {
    Aim(Entry);
    return *this;
  }
  TResultsLink& operator=(std::nullptr_t) {
    Aim(nullptr);
    return *this;
  }
  operator T*() const { return entry_; }
  T* operator->() const { return entry_; }
  T* get() const { return entry_; }

 private:
  friend class TResultsFile;
  // Takes the link off its entry's list and puts it on Entry's.
  void Aim(T* Entry);
  T* entry_ = nullptr;
};

extern template class TResultsLink<TResultsFileSource>;
extern template class TResultsLink<TResultsFileTarget>;
