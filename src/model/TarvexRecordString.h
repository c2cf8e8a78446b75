// A string that costs one pointer while it is empty.
//
// A kept match carries its replacement and, in a binary file, its bytes; most matches of a run have neither (a
// search replaces nothing, a text file has no bytes), and three empty std::strings would be 96 bytes of every
// match. TRecordString holds its string behind a pointer that is made when a value that is not empty arrives,
// and reads like the string it holds (an absent string reads as an empty one), so the records' users keep their
// code. Writes go through assignment, append or Made().
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

template <class CharT>
class TRecordString {
 public:
  using String = std::basic_string<CharT>;
  using View = std::basic_string_view<CharT>;
  using value_type = CharT;
  using size_type = typename String::size_type;
  using const_iterator = typename String::const_iterator;
  static constexpr size_type npos = String::npos;

  TRecordString() = default;
  TRecordString(String Text) { Assign(std::move(Text)); }     // NOLINT: takes the string it stands for
  TRecordString(View Text) { Assign(String(Text)); }          // NOLINT
  TRecordString(const CharT* Text) { Assign(String(Text)); }  // NOLINT
  TRecordString(TRecordString&&) noexcept = default;
  TRecordString& operator=(TRecordString&&) noexcept = default;
  TRecordString(const TRecordString& Other) { Assign(Other.str()); }
  TRecordString& operator=(const TRecordString& Other) {
    if (this != &Other) Assign(Other.str());
    return *this;
  }
  TRecordString& operator=(String Text) {
    Assign(std::move(Text));
    return *this;
  }
  TRecordString& operator=(View Text) {
    Assign(String(Text));
    return *this;
  }
  TRecordString& operator=(const CharT* Text) {
    Assign(String(Text));
    return *this;
  }

  // The string itself, made when absent (for code that writes into it).
  String& Made() {
    if (!text_) text_ = std::make_unique<String>();
    return *text_;
  }
  const String& str() const { return text_ ? *text_ : Empty(); }
  operator const String&() const { return str(); }  // NOLINT: reads as the string it holds
  operator View() const { return str(); }           // NOLINT
  // Whether the string has its heap block (a value was stored and not cleared since).
  bool Held() const { return text_ != nullptr; }

  bool empty() const { return !text_ || text_->empty(); }
  size_type size() const { return text_ ? text_->size() : 0; }
  size_type length() const { return size(); }
  const CharT* data() const { return str().data(); }
  const CharT* c_str() const { return str().c_str(); }
  const_iterator begin() const { return str().begin(); }
  const_iterator end() const { return str().end(); }
  const CharT& operator[](size_type i) const { return str()[i]; }  // [size()] is the terminating null
  const CharT& front() const { return str().front(); }
  const CharT& back() const { return str().back(); }
  String substr(size_type Pos = 0, size_type Count = npos) const { return str().substr(Pos, Count); }
  size_type find(View What, size_type Pos = 0) const { return str().find(What, Pos); }
  size_type find(CharT What, size_type Pos = 0) const { return str().find(What, Pos); }
  int compare(View Other) const { return View(str()).compare(Other); }

  void clear() { text_.reset(); }
  TRecordString& operator+=(View Text) {
    if (!Text.empty()) Made().append(Text);
    return *this;
  }
  TRecordString& operator+=(CharT C) {
    Made().push_back(C);
    return *this;
  }
  TRecordString& append(View Text) { return *this += Text; }
  void swap(TRecordString& Other) noexcept { text_.swap(Other.text_); }

  friend bool operator==(const TRecordString& A, const TRecordString& B) { return A.str() == B.str(); }
  friend bool operator==(const TRecordString& A, View B) { return View(A.str()) == B; }
  friend bool operator==(const TRecordString& A, const String& B) { return A.str() == B; }
  friend bool operator==(const TRecordString& A, const CharT* B) { return A.str() == B; }

 private:
  void Assign(String&& Text) {
    if (Text.empty())
      text_.reset();
    else if (text_)
      *text_ = std::move(Text);
    else
      text_ = std::make_unique<String>(std::move(Text));
  }
  static const String& Empty() {
    static const String empty;
    return empty;
  }
  std::unique_ptr<String> text_;
};

// For a call that writes its result into a std::basic_string&: Into(Record) stands for that string, and the
// value is stored into Record when the full expression ends (an empty result leaves Record without a block).
template <class CharT>
class TRecordStringFill {
 public:
  explicit TRecordStringFill(TRecordString<CharT>& Target) : target_(Target) {}
  TRecordStringFill(const TRecordStringFill&) = delete;
  TRecordStringFill& operator=(const TRecordStringFill&) = delete;
  ~TRecordStringFill() { target_ = std::move(value_); }
  operator std::basic_string<CharT>&() { return value_; }  // NOLINT: passed where the string is written

 private:
  TRecordString<CharT>& target_;
  std::basic_string<CharT> value_;
};

template <class CharT>
TRecordStringFill<CharT> Into(TRecordString<CharT>& Target) {
  return TRecordStringFill<CharT>(Target);
}
