// The UTF-16 string buffer: reads by index, edits of the string with their observer reports, raw bytes as
// UTF-16 LE.
#include "textbuffer/VQEditDataUnicodeString.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <functional>
#include <utility>

namespace {

constexpr TVQEditDataFormat kUtf16LE = 6;

// The code units of Bytes taken as UTF-16 LE; a trailing odd byte is dropped.
std::u16string CodeUnitsOf(std::string_view Bytes) {
  std::u16string s(Bytes.size() / 2, u'\0');
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<char16_t>(static_cast<uint8_t>(Bytes[2 * i]) | (static_cast<uint8_t>(Bytes[2 * i + 1]) << 8));
  return s;
}

// Appends the code units of S as UTF-16 LE bytes.
void AppendBytesOf(std::u16string_view S, ByteString& Out) {
  const size_t at = Out.size();
  Out.resize(at + 2 * S.size());
  char* p = Out.data() + at;
  for (char16_t c : S) {
    *p++ = static_cast<char>(c & 0xFF);
    *p++ = static_cast<char>(c >> 8);
  }
}

void WriteCodeUnits(TStream& Stream, std::u16string_view S) {
  if (S.empty()) return;
  if constexpr (std::endian::native == std::endian::little) {
    Stream.WriteBuffer(S.data(), static_cast<int64_t>(2 * S.size()));
  } else {
    ByteString bytes;
    AppendBytesOf(S, bytes);
    Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
}

// True when S lies inside T (an edit of T must then work on a copy of S).
bool Overlaps(std::u16string_view S, const std::u16string& T) {
  return !S.empty() && std::less_equal<const char16_t*>()(T.data(), S.data()) &&
         std::less<const char16_t*>()(S.data(), T.data() + T.size());
}

// Offsets of a UTF-16 text of Size bytes, shared by the string and the gap buffer: Count code units on or back
// (stopping at the ends), and an offset aligned to a code unit as AlignPos aligns it.
int64_t SkippedForward(int64_t Offset, int64_t Size, int64_t Count) {
  return Count <= 0 ? Offset : Count >= (Size - Offset) / 2 ? Size : Offset + 2 * Count;
}

int64_t SkippedBackward(int64_t Offset, int64_t Count) {
  return Count <= 0 ? Offset : Count >= Offset / 2 ? 0 : Offset - 2 * Count;
}

int64_t AlignedOffset(int64_t Offset, int64_t Size, bool Forward) {
  if (Offset <= 0) return 0;
  if (Offset >= Size) return Size;
  return (Offset & 1) ? Offset + (Forward ? 1 : -1) : Offset;
}

// A code unit read as a byte: its low byte, true when it is one.
bool AsByte(char16_t C, uint8_t& B) {
  B = static_cast<uint8_t>(C & 0xFF);
  return C < 256;
}

}  // namespace

TVQEditorDataUnicodeString::TVQEditorDataUnicodeString(std::u16string S) : text_(std::move(S)) {
  Size = 2 * static_cast<int64_t>(text_.size());
  DataFormat = kUtf16LE;
  ApplyFormat();
}

TVQEditorDataUnicodeString::~TVQEditorDataUnicodeString() { StopWorkers(); }

size_t TVQEditorDataUnicodeString::Index(int64_t Offset) const {
  assert(Offset >= 0 && Offset <= Size && (Offset & 1) == 0 && "offset outside the string or inside a code unit");
  return static_cast<size_t>(Offset / 2);
}

void TVQEditorDataUnicodeString::SetText(std::u16string S) {
  if (S == text_) return;
  if (Observer) Observer->BeginReset();
  TVQEditorData::ClearData();
  text_ = std::move(S);
  Size = 2 * static_cast<int64_t>(text_.size());
  Modified = false;
  if (Observer) Observer->EndReset();
}

void TVQEditorDataUnicodeString::ClearData() {
  TVQEditorData::ClearData();
  text_.clear();
  Size = 0;
}

TVQEditorDataPtr TVQEditorDataUnicodeString::NewFromText(std::u16string_view S) const {
  return std::make_unique<TVQEditorDataUnicodeString>(std::u16string(S));
}

// ---- Reading.

char16_t TVQEditorDataUnicodeString::ReadNextChar(PosVQEdit& Pos) const {
  assert(Pos.Offset >= 0 && Pos.Offset < Size && "read beyond the end");
  const char16_t c = text_[static_cast<size_t>(Pos.Offset >> 1)];
  Pos.Offset += 2;
  return c;
}

char16_t TVQEditorDataUnicodeString::ReadPrevChar(PosVQEdit& Pos) const {
  assert(Pos.Offset > 0 && Pos.Offset <= Size && "read before the start");
  Pos.Offset -= 2;
  return text_[static_cast<size_t>(Pos.Offset >> 1)];
}

// A character is its code unit, and one that is no byte is above 255 already: AsBytes changes nothing.
size_t TVQEditorDataUnicodeString::ReadNextChars(PosVQEdit& Pos, char16_t* Out, size_t Max, int64_t Limit,
                                                 int64_t* Ends, bool) const {
  assert(Pos.Offset >= 0 && Pos.Offset <= Size && "read outside the content");
  const int64_t stop = std::min(Limit, Size);
  const int64_t at = Pos.Offset;
  const size_t n = at >= stop ? 0 : std::min<size_t>(Max, static_cast<size_t>((stop - at + 1) >> 1));
  std::copy_n(text_.data() + (at >> 1), n, Out);
  if (Ends)
    for (size_t i = 0; i < n; ++i) Ends[i] = at + 2 * static_cast<int64_t>(i + 1);
  Pos.Offset = at + 2 * static_cast<int64_t>(n);
  return n;
}

size_t TVQEditorDataUnicodeString::ReadPrevChars(PosVQEdit& Pos, char16_t* Out, size_t Max, int64_t Limit,
                                                 int64_t* Ends, bool) const {
  assert(Pos.Offset >= 0 && Pos.Offset <= Size && "read outside the content");
  const int64_t stop = std::max<int64_t>(Limit, 0);
  const int64_t at = Pos.Offset;
  const size_t n = at <= stop ? 0 : std::min<size_t>(Max, static_cast<size_t>((at - stop + 1) >> 1));
  const char16_t* text = text_.data() + (at >> 1);
  for (size_t i = 0; i < n; ++i) {
    Out[i] = text[-1 - static_cast<ptrdiff_t>(i)];
    if (Ends) Ends[i] = at - 2 * static_cast<int64_t>(i + 1);
  }
  Pos.Offset = at - 2 * static_cast<int64_t>(n);
  return n;
}

void TVQEditorDataUnicodeString::SkipForward(PosVQEdit& Pos, int64_t Count) const {
  Pos.Offset = SkippedForward(Pos.Offset, Size, Count);
}

void TVQEditorDataUnicodeString::SkipBackward(PosVQEdit& Pos, int64_t Count) const {
  Pos.Offset = SkippedBackward(Pos.Offset, Count);
}

bool TVQEditorDataUnicodeString::ReadNextByte(PosVQEdit& Pos, uint8_t& B) const {
  return AsByte(ReadNextChar(Pos), B);
}

bool TVQEditorDataUnicodeString::ReadPrevByte(PosVQEdit& Pos, uint8_t& B) const {
  return AsByte(ReadPrevChar(Pos), B);
}

void TVQEditorDataUnicodeString::AlignPos(PosVQEdit& Pos, bool Forward) const {
  Pos.Offset = AlignedOffset(Pos.Offset, Size, Forward);
}

TVQEditorDataPtr TVQEditorDataUnicodeString::CopyRange(const PosVQEdit& Pos, int64_t Stop) const {
  const int64_t a = std::min(Pos.Offset, Stop), b = std::max(Pos.Offset, Stop);
  return std::make_unique<TVQEditorDataUnicodeString>(text_.substr(Index(a), Index(b) - Index(a)));
}

void TVQEditorDataUnicodeString::GetRangeText(const PosVQEdit& Pos, std::u16string& S, int64_t Stop) const {
  const int64_t a = std::min(Pos.Offset, Stop), b = std::max(Pos.Offset, Stop);
  if (a == 0 && b == Size)
    S = text_;
  else
    S.assign(text_, Index(a), Index(b) - Index(a));
}

void TVQEditorDataUnicodeString::GetRangeBytes(const PosVQEdit& Pos, ByteString& Bytes, int64_t Stop) const {
  const int64_t a = std::min(Pos.Offset, Stop), b = std::max(Pos.Offset, Stop);
  Bytes.clear();
  AppendBytesOf(std::u16string_view(text_).substr(Index(a), Index(b) - Index(a)), Bytes);
}

bool TVQEditorDataUnicodeString::RangesEqual(const PosVQEdit& PosA, const PosVQEdit& PosB, int64_t StopA,
                                             int64_t StopB) const {
  const int64_t lengthA = StopA - PosA.Offset, lengthB = StopB - PosB.Offset;
  if (lengthB < lengthA) return false;
  if (lengthA <= 0) return true;
  const std::u16string_view t(text_);
  return t.substr(Index(PosA.Offset), Index(StopA) - Index(PosA.Offset)) ==
         t.substr(Index(PosB.Offset), static_cast<size_t>(lengthA / 2));
}

bool TVQEditorDataUnicodeString::SameContent(const TVQEditorData& Other) const {
  const auto* o = dynamic_cast<const TVQEditorDataUnicodeString*>(&Other);
  return o && o->text_ == text_;
}

void TVQEditorDataUnicodeString::WriteToStream(TStream& Stream) const { WriteCodeUnits(Stream, text_); }

int64_t TVQEditorDataUnicodeString::WriteRangeToStream(TStream& Stream, const PosVQEdit& Pos, int64_t Stop) const {
  const int64_t a = std::min(Pos.Offset, Stop), b = std::max(Pos.Offset, Stop);
  WriteCodeUnits(Stream, std::u16string_view(text_).substr(Index(a), Index(b) - Index(a)));
  return b - a;
}

ByteString TVQEditorDataUnicodeString::GetClipboardHandle(bool WithHeader, uint8_t X, uint8_t Y) const {
  ByteString block;
  block.reserve(static_cast<size_t>(Size) + 4);
  if (WithHeader) {
    block.push_back(3);
    block.push_back(static_cast<char>(DataFormat));
    block.push_back(static_cast<char>(X));
    block.push_back(static_cast<char>(Y));
  }
  AppendBytesOf(text_, block);
  if (!WithHeader) block.append(2, '\0');
  return block;
}

// ---- Edits. Each follows the edit sequence: the old characters copied first when the observer wants them,
// the bracket opened, the string changed, the observer told, the bracket closed (also when a step raises).

void TVQEditorDataUnicodeString::DeleteRange(PosVQEdit& Pos, int64_t Stop) {
  assert(Stop >= Pos.Offset && "DeleteRange needs Stop at or after Pos");
  const int64_t offset = Pos.Offset, length = Stop - offset;
  TVQEditorDataPtr old;
  if (ObserverWantsDeletedData()) old = CopyRange(Pos, Stop);
  TEditBracket bracket(*this, offset);
  text_.erase(Index(offset), Index(Stop) - Index(offset));
  Size = 2 * static_cast<int64_t>(text_.size());
  ReportDeleted(std::move(old), offset, length);
}

void TVQEditorDataUnicodeString::InsertAndReport(PosVQEdit& Pos, std::u16string_view S, TVQEditorDataPtr* Kept,
                                                 bool ReportAlways) {
  std::u16string copy;
  if (Overlaps(S, text_)) {
    copy.assign(S);
    S = copy;
  }
  const int64_t offset = Pos.Offset, length = 2 * static_cast<int64_t>(S.size());
  const size_t at = Index(offset);
  {
    TEditBracket bracket(*this, offset);
    text_.insert(at, S);
    Size = 2 * static_cast<int64_t>(text_.size());
    const bool wants = ObserverWantsInsertedData();
    if (Loading && !ReportAlways) {
      TVQEditorDataPtr made;
      const TVQEditorData* lent = nullptr;
      if (wants) lent = Kept ? Kept->get() : (made = NewFromText(S)).get();
      ReportAppended(lent, length);  // lent only: a kept Data stays with the caller
    } else {
      TVQEditorDataPtr data;
      if (wants) data = Kept ? std::move(*Kept) : NewFromText(S);
      ReportInserted(std::move(data), offset, length);
    }
  }
  Pos.Offset = offset + length;
}

void TVQEditorDataUnicodeString::InsertText(PosVQEdit& Pos, std::u16string_view S) {
  InsertAndReport(Pos, S, nullptr, false);
}

void TVQEditorDataUnicodeString::InsertData(PosVQEdit& Pos, TVQEditorDataPtr& Data) {
  assert(Data && "InsertData without data");
  if (auto* u = dynamic_cast<TVQEditorDataUnicodeString*>(Data.get())) {
    InsertAndReport(Pos, u->text_, &Data, false);
    return;
  }
  std::u16string s;
  Data->GetText(s);
  InsertAndReport(Pos, s, nullptr, false);
}

void TVQEditorDataUnicodeString::InsertDataCopy(PosVQEdit& Pos, const TVQEditorData& Data) {
  if (auto* u = dynamic_cast<const TVQEditorDataUnicodeString*>(&Data)) {
    InsertAndReport(Pos, u->text_, nullptr, true);
    return;
  }
  std::u16string s;
  Data.GetText(s);
  InsertAndReport(Pos, s, nullptr, false);
}

void TVQEditorDataUnicodeString::InsertRange(PosVQEdit& Pos, const TVQEditorData& Source, const PosVQEdit& SourcePos,
                                             int64_t SourceStop) {
  std::u16string s;
  Source.GetRangeText(SourcePos, s, SourceStop);
  InsertAndReport(Pos, s, nullptr, false);
}

void TVQEditorDataUnicodeString::InsertDataAndFree(PosVQEdit& Pos, TVQEditorDataPtr Data) {
  InsertData(Pos, Data);
}  // Data is released here unless it went to the observer

void TVQEditorDataUnicodeString::InsertBytes(PosVQEdit& Pos, std::string_view Bytes, int64_t Count) {
  if (Count > 0 && static_cast<size_t>(Count) < Bytes.size()) Bytes = Bytes.substr(0, static_cast<size_t>(Count));
  InsertAndReport(Pos, CodeUnitsOf(Bytes), nullptr, false);
}

void TVQEditorDataUnicodeString::ReplaceAndReport(PosVQEdit& Pos, std::u16string_view S, int64_t Stop) {
  assert(Stop >= Pos.Offset && "a replacement needs Stop at or after Pos");
  std::u16string copy;
  if (Overlaps(S, text_)) {
    copy.assign(S);
    S = copy;
  }
  const int64_t offset = Pos.Offset, oldLength = Stop - offset, newLength = 2 * static_cast<int64_t>(S.size());
  TVQEditorDataPtr old;
  if (ObserverWantsDeletedData()) old = CopyRange(Pos, Stop);
  {
    TEditBracket bracket(*this, offset);
    text_.replace(Index(offset), Index(Stop) - Index(offset), S);
    Size = 2 * static_cast<int64_t>(text_.size());
    TVQEditorDataPtr made;
    if (ObserverWantsInsertedData()) made = NewFromText(S);
    ReportReplaced(std::move(old), std::move(made), offset, oldLength, newLength);
  }
  Pos.Offset = offset + newLength;
}

void TVQEditorDataUnicodeString::ReplaceWithText(PosVQEdit& Pos, std::u16string_view S, int64_t Stop) {
  ReplaceAndReport(Pos, S, Stop);
}

void TVQEditorDataUnicodeString::ReplaceWithBytes(PosVQEdit& Pos, std::string_view Bytes, int64_t Stop) {
  ReplaceAndReport(Pos, CodeUnitsOf(Bytes), Stop);
}

void TVQEditorDataUnicodeString::ReplaceWithData(PosVQEdit& Pos, TVQEditorDataPtr& Data, int64_t Stop) {
  assert(Data && "ReplaceWithData without data");
  ReplaceWithDataCopy(Pos, *Data, Stop);
}

void TVQEditorDataUnicodeString::ReplaceWithDataCopy(PosVQEdit& Pos, const TVQEditorData& Data, int64_t Stop) {
  std::u16string s;
  Data.GetText(s);
  ReplaceAndReport(Pos, s, Stop);
}

void TVQEditorDataUnicodeString::ReplaceWithDataAndFree(PosVQEdit& Pos, TVQEditorDataPtr Data, int64_t Stop) {
  ReplaceWithData(Pos, Data, Stop);
}

// ---- The gap buffer.

TVQEditorDataGapString::TVQEditorDataGapString(std::u16string S)
    : buf_(std::move(S)), gapStart_(buf_.size()), gapEnd_(buf_.size()) {
  Size = 2 * static_cast<int64_t>(buf_.size());
  DataFormat = kUtf16LE;
  ApplyFormat();
}

TVQEditorDataGapString::~TVQEditorDataGapString() { StopWorkers(); }

std::u16string TVQEditorDataGapString::Text() const { return Range(0, Length()); }

std::u16string TVQEditorDataGapString::Range(size_t From, size_t To) const {
  assert(From <= To && To <= Length() && "a range outside the text");
  std::u16string s;
  s.reserve(To - From);
  const size_t gap = gapEnd_ - gapStart_;
  if (From < gapStart_) s.append(buf_, From, std::min(To, gapStart_) - From);
  if (To > gapStart_) {
    const size_t from = std::max(From, gapStart_);
    s.append(buf_, from + gap, To - from);
  }
  return s;
}

void TVQEditorDataGapString::MoveGap(size_t At, size_t Room) {
  assert(At <= Length() && "the gap moved outside the text");
  if (gapEnd_ - gapStart_ < Room) {
    // Grown by a quarter at least, so that a run of growing edits copies the text only a few times.
    const size_t tail = buf_.size() - gapEnd_;
    const size_t capacity = Length() + std::max(Room, Length() / 4 + 64);
    std::u16string grown(capacity, u'\0');
    std::copy(buf_.begin(), buf_.begin() + static_cast<ptrdiff_t>(gapStart_), grown.begin());
    std::copy(buf_.end() - static_cast<ptrdiff_t>(tail), buf_.end(), grown.end() - static_cast<ptrdiff_t>(tail));
    buf_.swap(grown);
    gapEnd_ = buf_.size() - tail;
  }
  char16_t* b = buf_.data();
  if (At < gapStart_) {
    const size_t n = gapStart_ - At;
    std::memmove(b + gapEnd_ - n, b + At, n * sizeof(char16_t));
    gapStart_ -= n, gapEnd_ -= n;
  } else if (At > gapStart_) {
    const size_t n = At - gapStart_;
    std::memmove(b + gapStart_, b + gapEnd_, n * sizeof(char16_t));
    gapStart_ += n, gapEnd_ += n;
  }
}

void TVQEditorDataGapString::Splice(PosVQEdit& Pos, int64_t Stop, std::u16string_view S) {
  assert(Pos.Offset >= 0 && Stop >= Pos.Offset && Stop <= Size && ((Pos.Offset | Stop) & 1) == 0 &&
         "an edit outside the text or inside a code unit");
  const auto at = static_cast<size_t>(Pos.Offset / 2), stop = static_cast<size_t>(Stop / 2);
  MoveGap(at, S.size());
  gapEnd_ += stop - at;
  std::copy(S.begin(), S.end(), buf_.begin() + static_cast<ptrdiff_t>(gapStart_));
  gapStart_ += S.size();
  Size = 2 * static_cast<int64_t>(Length());
  if (!Loading) Modified = true;
  Pos.Offset += 2 * static_cast<int64_t>(S.size());
}

void TVQEditorDataGapString::ClearData() {
  TVQEditorData::ClearData();
  buf_.clear();
  gapStart_ = gapEnd_ = 0;
  Size = 0;
}

TVQEditorDataPtr TVQEditorDataGapString::NewFromText(std::u16string_view S) const {
  return std::make_unique<TVQEditorDataUnicodeString>(std::u16string(S));
}

char16_t TVQEditorDataGapString::ReadNextChar(PosVQEdit& Pos) const {
  assert(Pos.Offset >= 0 && Pos.Offset < Size && "read beyond the end");
  const char16_t c = At(static_cast<size_t>(Pos.Offset >> 1));
  Pos.Offset += 2;
  return c;
}

char16_t TVQEditorDataGapString::ReadPrevChar(PosVQEdit& Pos) const {
  assert(Pos.Offset > 0 && Pos.Offset <= Size && "read before the start");
  Pos.Offset -= 2;
  return At(static_cast<size_t>(Pos.Offset >> 1));
}

void TVQEditorDataGapString::SkipForward(PosVQEdit& Pos, int64_t Count) const {
  Pos.Offset = SkippedForward(Pos.Offset, Size, Count);
}

void TVQEditorDataGapString::SkipBackward(PosVQEdit& Pos, int64_t Count) const {
  Pos.Offset = SkippedBackward(Pos.Offset, Count);
}

bool TVQEditorDataGapString::ReadNextByte(PosVQEdit& Pos, uint8_t& B) const {
  return AsByte(ReadNextChar(Pos), B);
}

bool TVQEditorDataGapString::ReadPrevByte(PosVQEdit& Pos, uint8_t& B) const {
  return AsByte(ReadPrevChar(Pos), B);
}

void TVQEditorDataGapString::AlignPos(PosVQEdit& Pos, bool Forward) const {
  Pos.Offset = AlignedOffset(Pos.Offset, Size, Forward);
}

void TVQEditorDataGapString::DeleteRange(PosVQEdit& Pos, int64_t Stop) {
  PosVQEdit p = Pos;
  Splice(p, Stop, {});
}

void TVQEditorDataGapString::InsertData(PosVQEdit& Pos, TVQEditorDataPtr& Data) {
  assert(Data && "InsertData without data");
  InsertDataCopy(Pos, *Data);
}

void TVQEditorDataGapString::InsertDataCopy(PosVQEdit& Pos, const TVQEditorData& Data) {
  if (auto* u = dynamic_cast<const TVQEditorDataUnicodeString*>(&Data)) return Splice(Pos, Pos.Offset, u->Text());
  std::u16string s;
  Data.GetText(s);
  Splice(Pos, Pos.Offset, s);
}

void TVQEditorDataGapString::InsertRange(PosVQEdit& Pos, const TVQEditorData& Source, const PosVQEdit& SourcePos,
                                         int64_t SourceStop) {
  std::u16string s;
  Source.GetRangeText(SourcePos, s, SourceStop);
  Splice(Pos, Pos.Offset, s);
}

void TVQEditorDataGapString::InsertDataAndFree(PosVQEdit& Pos, TVQEditorDataPtr Data) { InsertData(Pos, Data); }

void TVQEditorDataGapString::InsertText(PosVQEdit& Pos, std::u16string_view S) { Splice(Pos, Pos.Offset, S); }

void TVQEditorDataGapString::InsertBytes(PosVQEdit& Pos, std::string_view Bytes, int64_t Count) {
  if (Count > 0 && static_cast<size_t>(Count) < Bytes.size()) Bytes = Bytes.substr(0, static_cast<size_t>(Count));
  Splice(Pos, Pos.Offset, CodeUnitsOf(Bytes));
}

void TVQEditorDataGapString::ReplaceWithData(PosVQEdit& Pos, TVQEditorDataPtr& Data, int64_t Stop) {
  assert(Data && "ReplaceWithData without data");
  ReplaceWithDataCopy(Pos, *Data, Stop);
}

void TVQEditorDataGapString::ReplaceWithDataCopy(PosVQEdit& Pos, const TVQEditorData& Data, int64_t Stop) {
  std::u16string s;
  Data.GetText(s);
  Splice(Pos, Stop, s);
}

void TVQEditorDataGapString::ReplaceWithDataAndFree(PosVQEdit& Pos, TVQEditorDataPtr Data, int64_t Stop) {
  ReplaceWithData(Pos, Data, Stop);
}

void TVQEditorDataGapString::ReplaceWithText(PosVQEdit& Pos, std::u16string_view S, int64_t Stop) {
  Splice(Pos, Stop, S);
}

void TVQEditorDataGapString::ReplaceWithBytes(PosVQEdit& Pos, std::string_view Bytes, int64_t Stop) {
  Splice(Pos, Stop, CodeUnitsOf(Bytes));
}

TVQEditorDataPtr TVQEditorDataGapString::CopyRange(const PosVQEdit& Pos, int64_t Stop) const {
  std::u16string s;
  GetRangeText(Pos, s, Stop);
  return std::make_unique<TVQEditorDataUnicodeString>(std::move(s));
}

void TVQEditorDataGapString::GetRangeText(const PosVQEdit& Pos, std::u16string& S, int64_t Stop) const {
  const int64_t a = std::min(Pos.Offset, Stop), b = std::max(Pos.Offset, Stop);
  assert(a >= 0 && b <= Size && ((a | b) & 1) == 0 && "a range outside the text or inside a code unit");
  S = Range(static_cast<size_t>(a / 2), static_cast<size_t>(b / 2));
}

void TVQEditorDataGapString::GetRangeBytes(const PosVQEdit& Pos, ByteString& Bytes, int64_t Stop) const {
  std::u16string s;
  GetRangeText(Pos, s, Stop);
  Bytes.clear();
  AppendBytesOf(s, Bytes);
}

bool TVQEditorDataGapString::RangesEqual(const PosVQEdit& PosA, const PosVQEdit& PosB, int64_t StopA,
                                         int64_t StopB) const {
  const int64_t lengthA = StopA - PosA.Offset, lengthB = StopB - PosB.Offset;
  if (lengthB < lengthA) return false;
  if (lengthA <= 0) return true;
  const auto a = static_cast<size_t>(PosA.Offset / 2), b = static_cast<size_t>(PosB.Offset / 2);
  for (size_t i = 0; i < static_cast<size_t>(lengthA / 2); ++i)
    if (At(a + i) != At(b + i)) return false;
  return true;
}

bool TVQEditorDataGapString::SameContent(const TVQEditorData& Other) const {
  if (const auto* g = dynamic_cast<const TVQEditorDataGapString*>(&Other)) return g->Text() == Text();
  const auto* u = dynamic_cast<const TVQEditorDataUnicodeString*>(&Other);
  return u && u->Text() == Text();
}

void TVQEditorDataGapString::WriteToStream(TStream& Stream) const { WriteCodeUnits(Stream, Text()); }

int64_t TVQEditorDataGapString::WriteRangeToStream(TStream& Stream, const PosVQEdit& Pos, int64_t Stop) const {
  std::u16string s;
  GetRangeText(Pos, s, Stop);
  WriteCodeUnits(Stream, s);
  return 2 * static_cast<int64_t>(s.size());
}

ByteString TVQEditorDataGapString::GetClipboardHandle(bool WithHeader, uint8_t X, uint8_t Y) const {
  return TVQEditorDataUnicodeString(Text()).GetClipboardHandle(WithHeader, X, Y);
}
