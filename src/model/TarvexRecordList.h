// A list that costs one pointer until its first entry.
//
// A run keeps a record for every file it searched, and most of them never hold a match, a context or a unique
// entry: four empty vectors would be most of such a record. TRecordList holds its vector behind a pointer that
// is made when the first entry arrives, and reads like the vector it holds (an absent vector reads as an empty one), so
// the records' users keep their code.
//
// Iterators of an absent list point into one shared empty vector: they compare equal, nothing may be written
// through them, and an insert at them makes the list first.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

template <class T>
class TRecordList {
 public:
  using Vector = std::vector<T>;
  using value_type = T;
  using size_type = typename Vector::size_type;
  using iterator = typename Vector::iterator;
  using const_iterator = typename Vector::const_iterator;
  using reference = T&;
  using const_reference = const T&;

  TRecordList() = default;
  TRecordList(TRecordList&&) noexcept = default;
  TRecordList& operator=(TRecordList&&) noexcept = default;
  TRecordList(const TRecordList&) = delete;
  TRecordList& operator=(const TRecordList&) = delete;
  TRecordList& operator=(Vector&& Items) {
    if (Items.empty())
      list_.reset();
    else
      Made() = std::move(Items);
    return *this;
  }

  // The vector itself, made when absent (for code that needs the vector type).
  Vector& Made() {
    if (!list_) list_ = std::make_unique<Vector>();
    return *list_;
  }
  const Vector& Items() const { return list_ ? *list_ : Empty(); }
  operator const Vector&() const { return Items(); }  // NOLINT: reads as the vector it holds

  bool empty() const { return !list_ || list_->empty(); }
  size_type size() const { return list_ ? list_->size() : 0; }
  size_type capacity() const { return list_ ? list_->capacity() : 0; }

  iterator begin() { return list_ ? list_->begin() : Empty().begin(); }
  iterator end() { return list_ ? list_->end() : Empty().end(); }
  const_iterator begin() const { return Items().begin(); }
  const_iterator end() const { return Items().end(); }
  const_iterator cbegin() const { return Items().begin(); }
  const_iterator cend() const { return Items().end(); }

  T& operator[](size_type i) { return (*list_)[i]; }
  const T& operator[](size_type i) const { return (*list_)[i]; }
  T& front() { return list_->front(); }
  const T& front() const { return list_->front(); }
  T& back() { return list_->back(); }
  const T& back() const { return list_->back(); }

  void push_back(const T& Item) { Made().push_back(Item); }
  void push_back(T&& Item) { Made().push_back(std::move(Item)); }
  template <class... A>
  T& emplace_back(A&&... Args) {
    return Made().emplace_back(std::forward<A>(Args)...);
  }
  iterator insert(const_iterator At, T&& Item) {
    const auto i = At - cbegin();
    return Made().insert(list_->cbegin() + i, std::move(Item));
  }
  iterator insert(const_iterator At, const T& Item) {
    const auto i = At - cbegin();
    return Made().insert(list_->cbegin() + i, Item);
  }
  template <class I>
  iterator insert(const_iterator At, I First, I Last) {
    const auto i = At - cbegin();
    if (First == Last) return begin() + i;
    return Made().insert(list_->cbegin() + i, First, Last);
  }
  iterator erase(const_iterator At) { return list_->erase(At); }
  iterator erase(const_iterator First, const_iterator Last) {
    if (!list_) return end();
    return list_->erase(First, Last);
  }
  void pop_back() { list_->pop_back(); }
  void resize(size_type Count) {
    if (Count == 0)
      clear();
    else
      Made().resize(Count);
  }
  void shrink_to_fit() {
    if (list_ && list_->empty()) list_.reset();
    if (list_) list_->shrink_to_fit();
  }
  void reserve(size_type Count) {
    if (Count > 0) Made().reserve(Count);
  }
  // Empties the list; like a vector's, its capacity stays (what the records account for their memory).
  void clear() {
    if (list_) list_->clear();
  }

 private:
  static Vector& Empty() {
    static Vector empty;
    return empty;
  }
  std::unique_ptr<Vector> list_;
};
