// The list of results file records (searched files or target files) with its sorted views.
//
// Files are kept in the order they were added. Three sorted views (by the file's place in the item tree, by
// match count ascending, by file date newest first) are made only when an order asks for them, and are
// extended with the files added since: the new files are sorted among themselves and merged behind the
// placed files they tie with, so every view keeps equal keys in the order the files were added and a view
// costs one merge per batch of new files instead of a search per file. Files are only ever appended while a
// view exists, so a placed file never moves; a match count or date that changes after a file was placed does
// not move it either.
//
// The list has no lock: the results model extends a view under its write lock and reads under its read lock.
// The item-tree comparison of the name view runs under the read lock of the first item's drive.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/TarvexFSItems.h"
#include "model/TarvexWords.h"
#include "platform/dirlist.h"

// The item-tree order of two paths, for records read back without their items: folder by folder from the
// root, a folder's own files before anything in its subfolders, names in file-name order. A plain comparison
// of the whole paths would put "notes/ideas/x" before "notes/todo.txt" and "a-b.txt" before "a/y.txt", unlike
// the tree.
inline int CompareResultsPaths(std::u16string_view A, std::u16string_view B) {
  size_t a = 0, b = 0;
  for (;;) {
    const size_t endA = std::min(A.find(u'/', a), A.size());
    const size_t endB = std::min(B.find(u'/', b), B.size());
    const bool fileA = endA == A.size(), fileB = endB == B.size();
    if (fileA != fileB) return fileA ? -1 : 1;
    const std::u16string_view nameA = A.substr(a, endA - a), nameB = B.substr(b, endB - b);
    if (fileA || nameA != nameB) return plat::CompareFileNames(nameA, nameB);
    a = endA + 1;
    b = endB + 1;
  }
}

// The item-tree order of two results files (their file item, else their archive item); files without an
// item sort by path in the same order, after every file with one.
template <class T>
int CompareResultsFilesByItem(const T* A, const T* B) {
  const TFSItem* ia = A->FSItem();
  const TFSItem* ib = B->FSItem();
  if (ia && ib) {
    TFSReadHold Hold(ia->DriveLock(), false);
    return CompareItems(ia, ib);
  }
  if (ia || ib) return ia ? -1 : 1;
  return CompareResultsPaths(A->FileName, B->FileName);
}

template <class T>
class TResultsFileList {
 public:
  explicit TResultsFileList(bool OwnsObjects) : owns_(OwnsObjects) {}
  ~TResultsFileList() { Clear(); }
  TResultsFileList(const TResultsFileList&) = delete;
  TResultsFileList& operator=(const TResultsFileList&) = delete;

  // Empties the list and its views; owned files are freed, last added first.
  void Clear() {
    byName_.clear();
    byCount_.clear();
    byDate_.clear();
    byNameCount_ = byCountCount_ = byDateCount_ = 0;
    if (owns_)
      for (size_t i = items_.size(); i-- > 0;) delete items_[i];
    items_.clear();
  }

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool OwnsObjects() const { return owns_; }
  // Appends File (taken over when the list owns its files) and returns its index.
  int32_t Add(T* File) {
    items_.push_back(File);
    return Count() - 1;
  }
  // Takes File out of the list and its views without freeing it; false when it is not in the list. Searched from
  // the end, where a file taken out just after it was added lies.
  bool Remove(const T* File) {
    const auto it = std::find(items_.rbegin(), items_.rend(), File);
    if (it == items_.rend()) return false;
    const int32_t at = static_cast<int32_t>(items_.rend() - it) - 1;
    items_.erase(items_.begin() + at);
    // A view holds the first files of the added order, as many as its count.
    for (auto [View, Placed] : {std::pair{&byName_, &byNameCount_}, std::pair{&byCount_, &byCountCount_},
                                std::pair{&byDate_, &byDateCount_}}) {
      if (at >= *Placed) continue;
      View->erase(std::find(View->begin(), View->end(), File));
      --*Placed;
    }
    return true;
  }
  int32_t IndexOf(const T* File) const {
    const auto it = std::find(items_.begin(), items_.end(), File);
    return it == items_.end() ? -1 : static_cast<int32_t>(it - items_.begin());
  }
  T* GetItem(int32_t i) const { return items_[i]; }
  T* GetItemByName(int32_t i) const { return byName_[i]; }
  T* GetItemByCount(int32_t i) const { return byCount_[i]; }
  T* GetItemByDate(int32_t i) const { return byDate_[i]; }
  const std::vector<T*>& Items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  // How many files each view holds (for tests: views are extended lazily).
  int32_t ByNameCount() const { return byNameCount_; }
  int32_t ByCountCount() const { return byCountCount_; }
  int32_t ByDateCount() const { return byDateCount_; }

  // Brings the view of a sort-files value up to date (2, 3 name; 4, 5 count; 6, 7 date; others nothing).
  void PrepareSortOrder(int Order) {
    switch (Order) {
      case rsfAlphaInc:
      case rsfAlphaDec: ExtendByName(); break;
      case rsfTotalInc:
      case rsfTotalDec: Extend(byCount_, byCountCount_, CountBefore); break;
      case rsfNewOld:
      case rsfOldNew: Extend(byDate_, byDateCount_, DateBefore); break;
      default: break;
    }
  }
  // Target orders use the same numbers, except that 0 and 1 both mean the added order.
  void PrepareTargetOrder(int Order) { PrepareSortOrder(Order <= toNoneGroup ? rsfNone : Order); }

  // File i in a sort order whose view is prepared (backward orders count from the end).
  T* GetItemInSortOrder(int32_t i, int Order) const {
    const std::vector<T*>& list = ListOf(Order);
    return Backwards(Order) ? list[list.size() - 1 - i] : list[i];
  }
  T* GetItemInTargetOrder(int32_t i, int Order) const {
    return Order <= toNoneGroup ? items_[i] : GetItemInSortOrder(i, Order);
  }

  // Rewrites the added order in a target order (backwards for 3, 5 and 7); 0 and 1 leave it alone. The
  // views are rebuilt afterwards, because their counts refer to the added order.
  void ReorderItems(int Order) {
    if (Order <= toNoneGroup) return;
    PrepareTargetOrder(Order);
    std::vector<T*> ordered = ListOf(Order);
    if (Backwards(Order)) std::reverse(ordered.begin(), ordered.end());
    items_ = std::move(ordered);
    byName_.clear();
    byCount_.clear();
    byDate_.clear();
    byNameCount_ = byCountCount_ = byDateCount_ = 0;
  }

  // The file after File in a prepared order that qualifies (All, or it has matches); nullptr when File is
  // not in the order's list or no later file qualifies.
  T* NextFile(const T* File, int Order, bool All) const {
    const std::vector<T*>& list = ListOf(Order);
    const auto it = std::find(list.begin(), list.end(), File);
    if (it == list.end()) return nullptr;
    if (Backwards(Order)) {
      for (auto p = std::make_reverse_iterator(it); p != list.rend(); ++p)
        if (All || (*p)->HasMatches()) return *p;
    } else {
      for (auto p = it + 1; p != list.end(); ++p)
        if (All || (*p)->HasMatches()) return *p;
    }
    return nullptr;
  }

  // The first file of a prepared order that qualifies; nullptr when none.
  T* FirstFile(int Order, bool All) const {
    const std::vector<T*>& list = ListOf(Order);
    const int32_t n = static_cast<int32_t>(list.size());
    for (int32_t i = 0; i < n; ++i) {
      T* f = Backwards(Order) ? list[n - 1 - i] : list[i];
      if (All || f->HasMatches()) return f;
    }
    return nullptr;
  }

 private:
  static bool Backwards(int Order) { return (Order & 1) != 0; }
  const std::vector<T*>& ListOf(int Order) const {
    switch (Order) {
      case rsfAlphaInc:
      case rsfAlphaDec: return byName_;
      case rsfTotalInc:
      case rsfTotalDec: return byCount_;
      case rsfNewOld:
      case rsfOldNew: return byDate_;
      default: return items_;
    }
  }
  static bool CountBefore(const T* A, const T* B) { return A->MatchCount() < B->MatchCount(); }
  static bool DateBefore(const T* A, const T* B) { return A->FileDate() > B->FileDate(); }

  // Places the files added since the last extension: sorted among themselves (stable) and merged behind
  // the placed files they tie with.
  template <class TBefore>
  void Extend(std::vector<T*>& View, int32_t& Placed, TBefore Before) {
    if (Placed >= Count()) return;
    std::vector<T*> fresh(items_.begin() + Placed, items_.end());
    std::stable_sort(fresh.begin(), fresh.end(), Before);
    if (View.empty()) {
      View = std::move(fresh);
    } else {
      std::vector<T*> merged;
      merged.reserve(View.size() + fresh.size());
      std::merge(View.begin(), View.end(), fresh.begin(), fresh.end(), std::back_inserter(merged), Before);
      View = std::move(merged);
    }
    Placed = Count();
  }

  // The name view's extension: each new file's chain of items is walked once, under its drive's read lock, instead
  // of twice in every comparison (each with the lock and two allocations), which took a second for 50,000 files.
  // The new files, sorted among themselves, are placed by binary search among the placed ones, whose chains are
  // walked only where the search looks: a merge walked and compared every placed file at each extension, a tenth
  // of a second over 78,000 files for a few new ones. The order is CompareResultsFilesByItem's, ties kept as
  // Extend keeps them.
  void ExtendByName() {
    if (byNameCount_ >= Count()) return;
    struct TKey {
      T* File;
      uint32_t From, Size;
    };
    std::vector<const TFSItem*> chains;
    const auto keyOf = [&chains](T* File) {
      TKey key{File, static_cast<uint32_t>(chains.size()), 0};
      if (const TFSItem* item = File->FSItem()) {
        TFSReadHold hold(item->DriveLock(), false);
        AppendItemChain(item, chains);
      }
      key.Size = static_cast<uint32_t>(chains.size()) - key.From;
      return key;
    };
    const auto before = [&chains](const TKey& A, const TKey& B) {
      if (A.Size != 0 && B.Size != 0)
        return CompareItemChains({chains.data() + A.From, A.Size}, {chains.data() + B.From, B.Size}) < 0;
      if (A.Size != 0 || B.Size != 0) return A.Size != 0;
      return CompareResultsPaths(A.File->FileName, B.File->FileName) < 0;
    };
    chains.reserve(static_cast<size_t>(Count() - byNameCount_) * 8);
    std::vector<TKey> fresh;
    fresh.reserve(static_cast<size_t>(Count() - byNameCount_));
    for (auto it = items_.begin() + byNameCount_; it != items_.end(); ++it) fresh.push_back(keyOf(*it));
    std::stable_sort(fresh.begin(), fresh.end(), before);
    const size_t freshChains = chains.size();
    std::vector<T*> merged;
    merged.reserve(byName_.size() + fresh.size());
    auto placed = byName_.begin();
    for (const TKey& f : fresh) {
      // The first placed file that the new one comes before: the placed files it ties with stay in front of it.
      placed = std::partition_point(placed, byName_.end(), [&](T* P) {
        chains.resize(freshChains);
        return !before(f, keyOf(P));
      });
      merged.insert(merged.end(), byName_.begin() + (merged.size() - static_cast<size_t>(&f - fresh.data())), placed);
      merged.push_back(f.File);
    }
    merged.insert(merged.end(), byName_.begin() + (merged.size() - fresh.size()), byName_.end());
    byName_ = std::move(merged);
    byNameCount_ = Count();
  }

  bool owns_;
  std::vector<T*> items_;
  std::vector<T*> byName_, byCount_, byDate_;
  int32_t byNameCount_ = 0, byCountCount_ = 0, byDateCount_ = 0;
};
