// Lists of 8-bit strings: byte sequences with no character set attached, each with an object reference, with
// sorting, duplicate control and the split into lines and the join back.
//
// They hold bytes that must be compared and kept as bytes: the duplicate-bytes lists of delete actions on
// binary files and the sorted lists of byte search terms. Nothing here converts encodings; the one operation
// that takes UTF-16 strings (AddStrings) converts them to the ANSI code page, as its callers expect.
//
// Comparison is bytewise when case-sensitive; otherwise only the ASCII letters a to z compare equal to A to Z,
// every other byte (also a byte above 127 that stands for a letter in some code page) compares as it is.
// A list is used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"
#include "platform/stream.h"

// The object kept beside a string. An owning list deletes it when the item goes.
class TListObject {
 public:
  virtual ~TListObject() = default;
};

// A failed list operation: an index out of bounds, a duplicate refused, an edit of a sorted list.
class EStringListError : public Exception {
 public:
  using Exception::Exception;
};

inline constexpr std::u16string_view kListIndexError = u"List index out of bounds (%d)";
inline constexpr std::u16string_view kSortedListError = u"Operation not allowed on sorted list";
inline constexpr std::u16string_view kDuplicateString = u"String list does not allow duplicates";

enum class TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

// The abstract list: the options of the split and join, the update count and the operations every list has.
class TAnsiStrings {
 public:
  using TNotifyEvent = std::function<void(TAnsiStrings&)>;

  TAnsiStrings() = default;
  virtual ~TAnsiStrings() = default;
  TAnsiStrings(const TAnsiStrings&) = delete;
  TAnsiStrings& operator=(const TAnsiStrings&) = delete;

  // ---- Options (defaults: line break CR LF, name-value separator "=", delimiter ",", quote '"').
  char Delimiter() const { return delimiter_; }
  void SetDelimiter(char C) { delimiter_ = C; }
  const std::string& LineBreak() const { return lineBreak_; }
  void SetLineBreak(std::string_view S) { lineBreak_ = S; }
  char QuoteChar() const { return quoteChar_; }
  void SetQuoteChar(char C) { quoteChar_ = C; }
  char NameValueSeparator() const { return nameValueSeparator_; }
  void SetNameValueSeparator(char C) { nameValueSeparator_ = C; }
  bool StrictDelimiter = false;

  // ---- The item operations.
  virtual int32_t Count() const = 0;
  virtual const std::string& Get(int32_t Index) const = 0;
  virtual TListObject* GetObject(int32_t Index) const = 0;
  virtual void Put(int32_t Index, std::string_view S) = 0;
  virtual void PutObject(int32_t Index, TListObject* Object) = 0;
  virtual int32_t Capacity() const { return Count(); }
  virtual void SetCapacity(int32_t) {}
  virtual int32_t Add(std::string_view S) { return AddObject(S, nullptr); }
  virtual int32_t AddObject(std::string_view S, TListObject* Object);
  // Every string converted to the ANSI code page, without objects.
  virtual void AddStrings(const std::vector<std::u16string>& Strings);
  virtual void Assign(const TAnsiStrings& Source);
  virtual void Clear() = 0;
  virtual void Delete(int32_t Index) = 0;
  virtual void Exchange(int32_t I, int32_t J);
  virtual void Insert(int32_t Index, std::string_view S) { InsertObject(Index, S, nullptr); }
  virtual void InsertObject(int32_t Index, std::string_view S, TListObject* Object) = 0;
  virtual void Move(int32_t From, int32_t To);
  virtual int32_t IndexOf(std::string_view S) const;
  int32_t IndexOfName(std::string_view Name) const;
  int32_t IndexOfObject(const TListObject* Object) const;
  // Negative, zero or positive as S1 sorts before, with or after S2.
  virtual int CompareStrings(std::string_view S1, std::string_view S2) const = 0;

  // ---- Text: every string followed by the line break; the split back into strings.
  virtual std::string GetText() const;
  virtual void SetText(std::string_view Text);
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;
  void LoadFromFile(const std::u16string& FileName);
  void SaveToFile(const std::u16string& FileName) const;

  // ---- Nested updates: the changing and changed events fire only outside them.
  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const { return updateCount_; }

 protected:
  // Entered with the first BeginUpdate (Updating true) and left with the last EndUpdate (false).
  virtual void SetUpdateState(bool /*Updating*/) {}
  [[noreturn]] static void IndexError(int32_t Index);

 private:
  char delimiter_ = ',';
  std::string lineBreak_ = "\r\n";
  char quoteChar_ = '"';
  char nameValueSeparator_ = '=';
  int32_t updateCount_ = 0;
};

class TAnsiStringList : public TAnsiStrings {
 public:
  using TCompare = std::function<int(TAnsiStringList& List, int32_t I, int32_t J)>;

  TAnsiStringList() = default;
  explicit TAnsiStringList(bool OwnsObjects) : ownsObjects_(OwnsObjects) {}
  ~TAnsiStringList() override;

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

  int32_t Count() const override { return static_cast<int32_t>(items_.size()); }
  const std::string& Get(int32_t Index) const override;
  TListObject* GetObject(int32_t Index) const override;
  void Put(int32_t Index, std::string_view S) override;
  void PutObject(int32_t Index, TListObject* Object) override;
  int32_t Capacity() const override { return capacity_; }
  void SetCapacity(int32_t NewCapacity) override;
  int32_t AddObject(std::string_view S, TListObject* Object) override;
  void Assign(const TAnsiStrings& Source) override;
  void Clear() override;
  void Delete(int32_t Index) override;
  void Exchange(int32_t I, int32_t J) override;
  void InsertObject(int32_t Index, std::string_view S, TListObject* Object) override;
  void Move(int32_t From, int32_t To) override;
  int32_t IndexOf(std::string_view S) const override;
  int CompareStrings(std::string_view S1, std::string_view S2) const override;
  void SetText(std::string_view Text) override;

  // Binary search (the list must be sorted): true when found, Index the first equal item (unless duplicates
  // are accepted) or the place where S would be inserted.
  bool Find(std::string_view S, int32_t& Index) const;
  void Sort();
  void CustomSort(const TCompare& Compare);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool Value);
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool Value);
  TDuplicates Duplicates = TDuplicates::dupIgnore;
  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool Value) { ownsObjects_ = Value; }

 protected:
  void SetUpdateState(bool Updating) override;
  virtual void Changed();
  virtual void Changing();
  void InsertItem(int32_t Index, std::string_view S, TListObject* Object);

 private:
  struct TAnsiStringItem {
    std::string String;
    TListObject* Object = nullptr;
  };
  void Grow();
  void CheckIndex(int32_t Index, int32_t Last) const {
    if (Index < 0 || Index > Last) IndexError(Index);
  }
  // Quicksort without recursion on the larger side: the depth stays logarithmic.
  void QuickSort(int32_t L, int32_t R, const TCompare& Compare);
  void ExchangeItems(int32_t I, int32_t J) { std::swap(items_[I], items_[J]); }

  std::vector<TAnsiStringItem> items_;
  int32_t capacity_ = 0;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  bool ownsObjects_ = false;
};
