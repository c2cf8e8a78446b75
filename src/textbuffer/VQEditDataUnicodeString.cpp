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

// True when S lies inside T (an edit of T must then work on a copy of S).
bool Overlaps(std::u16string_view S, const std::u16string& T) {
  // std::less gives an order even for pointers into unrelated arrays, where a plain < promises
  // none. Only the start of S is tested, and an S that starts right at T's end does not count as
  // inside.
  return !S.empty() && std::less_equal<const char16_t*>()(T.data(), S.data()) &&
         std::less<const char16_t*>()(S.data(), T.data() + T.size());
}

}  // namespace

// ---- What both UTF-16 buffers share.

std::u16string TVQEditorDataUtf16::CodeUnitsOf(std::string_view Bytes) {
  // An odd last byte is dropped: 5 bytes give 2 code units. The low byte comes first, so 41 20
  // (hex) becomes 0x2041. The casts to uint8_t below keep bytes from 0x80 up from being
  // sign-extended into the high half.
  std::u16string s(Bytes.size() / 2, u'\0');
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<char16_t>(static_cast<uint8_t>(Bytes[2 * i]) | (static_cast<uint8_t>(Bytes[2 * i + 1]) << 8));
  return s;
}

void TVQEditorDataUtf16::AppendBytesOf(std::u16string_view S, ByteString& Out) {
  const size_t at = Out.size();
  Out.resize(at + 2 * S.size());
  // The pointer is taken after the resize, which may move the storage; writing starts behind what
  // Out already held.
  char* p = Out.data() + at;
  for (char16_t c : S) {
    *p++ = static_cast<char>(c & 0xFF);
    *p++ = static_cast<char>(c >> 8);
  }
}

void TVQEditorDataUtf16::WriteCodeUnits(TStream& Stream, std::u16string_view S) {
  if (S.empty()) return;
  // On a little-endian machine the string's memory already has the byte order wanted and is
  // written as it stands; elsewhere the bytes are first laid out in a temporary.
  if constexpr (std::endian::native == std::endian::little) {
    Stream.WriteBuffer(S.data(), static_cast<int64_t>(2 * S.size()));
  } else {
    ByteString bytes;
    AppendBytesOf(S, bytes);
    Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
}

// Count code units on or back, stopping at the ends.
void TVQEditorDataUtf16::SkipForward(PosVQEdit& Pos, int64_t Count) const {
  const int64_t offset = Pos.Offset;
  // Count is compared with the code units left instead of being doubled first, so a huge Count
  // cannot overflow. From offset 4 with Size 10, a Count of 2 gives 8, and 3 or more gives Size.
  Pos.Offset = Count <= 0 ? offset : Count >= (Size - offset) / 2 ? Size : offset + 2 * Count;
}

void TVQEditorDataUtf16::SkipBackward(PosVQEdit& Pos, int64_t Count) const {
  const int64_t offset = Pos.Offset;
  // The same guard towards the start: from offset 6, a Count of 2 gives 2, and 3 or more gives 0.
  Pos.Offset = Count <= 0 ? offset : Count >= offset / 2 ? 0 : offset - 2 * Count;
}

bool TVQEditorDataUtf16::ReadNextByte(PosVQEdit& Pos, uint8_t& B) const {
  const char16_t c = ReadNextChar(Pos);
  B = static_cast<uint8_t>(c & 0xFF);
  // False means the character does not fit a byte. B then holds just its low half (0x20AC gives
  // 0xAC), and Pos has moved past the character all the same.
  return c < 256;
}

bool TVQEditorDataUtf16::ReadPrevByte(PosVQEdit& Pos, uint8_t& B) const {
  const char16_t c = ReadPrevChar(Pos);
  B = static_cast<uint8_t>(c & 0xFF);
  return c < 256;
}

void TVQEditorDataUtf16::AlignPos(PosVQEdit& Pos, bool Forward) const {
  const int64_t offset = Pos.Offset;
  // The ends are clamped first, so the step below cannot leave the content. An odd offset lies
  // inside a code unit: 5 becomes 6 forward and 4 backward.
  if (offset <= 0)
    Pos.Offset = 0;
  else if (offset >= Size)
    Pos.Offset = Size;
  else if (offset & 1)
    Pos.Offset = offset + (Forward ? 1 : -1);
}

void TVQEditorDataUtf16::InsertDataAndFree(PosVQEdit& Pos, TVQEditorDataPtr Data) {
  // InsertData takes the pointer by reference and may move it out to the observer.
  InsertData(Pos, Data);
}  // Data is released here unless it went to the observer

void TVQEditorDataUtf16::ReplaceWithData(PosVQEdit& Pos, TVQEditorDataPtr& Data, int64_t Stop) {
  assert(Data && "ReplaceWithData without data");
  // Data is only read here, so the caller still owns it after the call.
  ReplaceWithDataCopy(Pos, *Data, Stop);
}

void TVQEditorDataUtf16::ReplaceWithDataAndFree(PosVQEdit& Pos, TVQEditorDataPtr Data, int64_t Stop) {
  ReplaceWithData(Pos, Data, Stop);
}

// The forms below pass their text on to InsertText or ReplaceWithText.
void TVQEditorDataUtf16::InsertRange(PosVQEdit& Pos, const TVQEditorData& Source, const PosVQEdit& SourcePos,
                                     int64_t SourceStop) {
  // The text is copied out before the edit begins, so Source may be this same buffer.
  std::u16string s;
  Source.GetRangeText(SourcePos, s, SourceStop);
  InsertText(Pos, s);
}

void TVQEditorDataUtf16::InsertBytes(PosVQEdit& Pos, std::string_view Bytes, int64_t Count) {
  // A Count of zero or less, or one beyond the end, means all of Bytes. An odd Count loses its
  // last byte in CodeUnitsOf: 5 inserts 2 code units.
  if (Count > 0 && static_cast<size_t>(Count) < Bytes.size()) Bytes = Bytes.substr(0, static_cast<size_t>(Count));
  InsertText(Pos, CodeUnitsOf(Bytes));
}

void TVQEditorDataUtf16::ReplaceWithDataCopy(PosVQEdit& Pos, const TVQEditorData& Data, int64_t Stop) {
  std::u16string s;
  Data.GetText(s);
  ReplaceWithText(Pos, s, Stop);
}

void TVQEditorDataUtf16::ReplaceWithBytes(PosVQEdit& Pos, std::string_view Bytes, int64_t Stop) {
  ReplaceWithText(Pos, CodeUnitsOf(Bytes), Stop);
}

// ---- The string buffer.

TVQEditorDataUnicodeString::TVQEditorDataUnicodeString(std::u16string S) : text_(std::move(S)) {
  // Size counts bytes, two for each code unit, and has to be set again after every change of
  // text_. It is taken from text_ because S has been moved from.
  Size = 2 * static_cast<int64_t>(text_.size());
  DataFormat = dfUtf16LE;
  ApplyFormat();
}

// Workers may still be reading text_, so they are stopped before it is destroyed.
TVQEditorDataUnicodeString::~TVQEditorDataUnicodeString() { StopWorkers(); }

size_t TVQEditorDataUnicodeString::Index(int64_t Offset) const {
  // Size itself is allowed and gives the index just past the last code unit, which range ends
  // need.
  assert(Offset >= 0 && Offset <= Size && (Offset & 1) == 0 && "offset outside the string or inside a code unit");
  return static_cast<size_t>(Offset / 2);
}

void TVQEditorDataUnicodeString::SetText(std::u16string S) {
  // Equal text leaves everything alone: the observer hears nothing, workers go on and Modified
  // keeps its value.
  if (S == text_) return;
  if (Observer) Observer->BeginReset();
  // The base version takes the workers off before the string changes. The override is not needed,
  // since the next lines replace text_ and Size anyway.
  TVQEditorData::ClearData();
  text_ = std::move(S);
  Size = 2 * static_cast<int64_t>(text_.size());
  Modified = false;
  if (Observer) Observer->EndReset();
}

void TVQEditorDataUnicodeString::ClearData() {
  // The base call comes first because it stops the workers that could be reading text_.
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
  // Reads go by code unit, so a surrogate pair takes two calls.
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
  // The count is rounded up, so a Limit inside a code unit still includes that unit: from 0 with
  // Limit 3, 2 units are read and Pos ends at 4. Testing at against stop first keeps a negative
  // difference from being cast to a huge size_t.
  const size_t n = at >= stop ? 0 : std::min<size_t>(Max, static_cast<size_t>((stop - at + 1) >> 1));
  std::copy_n(text_.data() + (at >> 1), n, Out);
  // Ends[i] is the offset just after character i: starting at 4, the entries are 6, 8 and so on.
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
  // Rounded up as in ReadNextChars: from 8 back to Limit 3, 3 units are read and Pos ends at 2.
  const size_t n = at <= stop ? 0 : std::min<size_t>(Max, static_cast<size_t>((at - stop + 1) >> 1));
  const char16_t* text = text_.data() + (at >> 1);
  for (size_t i = 0; i < n; ++i) {
    // Characters come out in reading order, nearest first, so Out holds the text reversed. Ends[i]
    // is where character i starts: from 8, the entries are 6, 4 and so on.
    Out[i] = text[-1 - static_cast<ptrdiff_t>(i)];
    if (Ends) Ends[i] = at - 2 * static_cast<int64_t>(i + 1);
  }
  Pos.Offset = at - 2 * static_cast<int64_t>(n);
  return n;
}

TVQEditorDataPtr TVQEditorDataUnicodeString::CopyRange(const PosVQEdit& Pos, int64_t Stop) const {
  // Stop may lie on either side of Pos; the range is put in order first, as in the other range
  // reads that use a and b.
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
  // AppendBytesOf adds to what is there, so old content has to go first.
  Bytes.clear();
  AppendBytesOf(std::u16string_view(text_).substr(Index(a), Index(b) - Index(a)), Bytes);
}

bool TVQEditorDataUnicodeString::RangesEqual(const PosVQEdit& PosA, const PosVQEdit& PosB, int64_t StopA,
                                             int64_t StopB) const {
  const int64_t lengthA = StopA - PosA.Offset, lengthB = StopB - PosB.Offset;
  // B's range may be longer than A's, and then only its first lengthA bytes count: 4 bytes against
  // 6 compare 2 code units. A shorter B is unequal at once, which also keeps the comparison inside
  // B's range.
  if (lengthB < lengthA) return false;
  if (lengthA <= 0) return true;
  const std::u16string_view t(text_);
  return t.substr(Index(PosA.Offset), Index(StopA) - Index(PosA.Offset)) ==
         t.substr(Index(PosB.Offset), static_cast<size_t>(lengthA / 2));
}

bool TVQEditorDataUnicodeString::SameContent(const TVQEditorData& Other) const {
  // A buffer of another class compares as different even when it holds the same characters.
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
  // Four spare bytes cover either form: the header takes 4, the terminator 2. A text of 3 code
  // units makes a block of 10 bytes with the header and 8 without.
  block.reserve(static_cast<size_t>(Size) + 4);
  if (WithHeader) {
    block.push_back(3);
    block.push_back(static_cast<char>(DataFormat));
    block.push_back(static_cast<char>(X));
    block.push_back(static_cast<char>(Y));
  }
  AppendBytesOf(text_, block);
  // Two zero bytes make one UTF-16 NUL, which ends the text for readers that get no header.
  if (!WithHeader) block.append(2, '\0');
  return block;
}

// ---- Edits. Each follows the edit sequence: the old characters copied first when the observer wants them,
// the bracket opened, the string changed, the observer told, the bracket closed (also when a step raises).

void TVQEditorDataUnicodeString::DeleteRange(PosVQEdit& Pos, int64_t Stop) {
  assert(Stop >= Pos.Offset && "DeleteRange needs Stop at or after Pos");
  const int64_t offset = Pos.Offset, length = Stop - offset;
  TVQEditorDataPtr old;
  // The copy must be made before the erase, while the characters still exist. Without an
  // interested observer old stays null, and the report carries just the offset and length.
  if (ObserverWantsDeletedData()) old = CopyRange(Pos, Stop);
  TEditBracket bracket(*this, offset);
  text_.erase(Index(offset), Index(Stop) - Index(offset));
  Size = 2 * static_cast<int64_t>(text_.size());
  // Pos is not moved: its offset is now where the text that followed the range begins.
  ReportDeleted(std::move(old), offset, length);
}

// Kept, when given, is the caller's buffer holding S; it can go to the observer in place of a new
// copy. ReportAlways asks for the ordinary insertion report even while Loading is set.
void TVQEditorDataUnicodeString::InsertAndReport(PosVQEdit& Pos, std::u16string_view S, TVQEditorDataPtr* Kept,
                                                 bool ReportAlways) {
  std::u16string copy;
  // S is read again after the insertion, to build the observer's copy. If it pointed into text_,
  // it would by then show shifted characters or freed memory, so it is copied first.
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
    // While loading, the insertion is reported as an append, which carries a length but no offset.
    if (Loading && !ReportAlways) {
      // made owns a copy built for the report and has to outlive the call below, because lent is a
      // plain pointer to it.
      TVQEditorDataPtr made;
      const TVQEditorData* lent = nullptr;
      if (wants) lent = Kept ? Kept->get() : (made = NewFromText(S)).get();
      ReportAppended(lent, length);  // lent only: a kept Data stays with the caller
    } else {
      TVQEditorDataPtr data;
      // Moving out of Kept empties the caller's pointer, and S may be a view of that object's
      // text. That is why the insertion and the length are done by now and S is not used
      // afterwards. If the observer wants no data, the caller keeps the object.
      if (wants) data = Kept ? std::move(*Kept) : NewFromText(S);
      ReportInserted(std::move(data), offset, length);
    }
  }
  // Pos ends behind the new text: 3 code units inserted at 4 leave it at 10. If a step above
  // raises, this line is not reached.
  Pos.Offset = offset + length;
}

void TVQEditorDataUnicodeString::InsertText(PosVQEdit& Pos, std::u16string_view S) {
  InsertAndReport(Pos, S, nullptr, false);
}

void TVQEditorDataUnicodeString::InsertData(PosVQEdit& Pos, TVQEditorDataPtr& Data) {
  assert(Data && "InsertData without data");
  // A buffer of this class is inserted straight from its own string and may itself be handed to
  // the observer. Any other class is turned into a temporary string, and Data then stays with the
  // caller.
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
    // Data is const and cannot be given away, so an observer that wants the text gets a new copy.
    // Data may be this buffer: Overlaps then forces a copy, and inserting "ab" into itself at
    // offset 2 gives "aabb".
    InsertAndReport(Pos, u->text_, nullptr, true);
    return;
  }
  std::u16string s;
  Data.GetText(s);
  InsertAndReport(Pos, s, nullptr, false);
}

void TVQEditorDataUnicodeString::ReplaceAndReport(PosVQEdit& Pos, std::u16string_view S, int64_t Stop) {
  assert(Stop >= Pos.Offset && "a replacement needs Stop at or after Pos");
  std::u16string copy;
  // As in InsertAndReport, S is needed again after text_ has changed, so a view into text_ is
  // copied first.
  if (Overlaps(S, text_)) {
    copy.assign(S);
    S = copy;
  }
  // Lengths are in bytes: replacing offsets 4 to 10 with 5 code units gives oldLength 6 and
  // newLength 10, and Pos ends at 14.
  const int64_t offset = Pos.Offset, oldLength = Stop - offset, newLength = 2 * static_cast<int64_t>(S.size());
  TVQEditorDataPtr old;
  // Taken before the replacement overwrites the old characters.
  if (ObserverWantsDeletedData()) old = CopyRange(Pos, Stop);
  {
    TEditBracket bracket(*this, offset);
    text_.replace(Index(offset), Index(Stop) - Index(offset), S);
    Size = 2 * static_cast<int64_t>(text_.size());
    TVQEditorDataPtr made;
    if (ObserverWantsInsertedData()) made = NewFromText(S);
    // The observer gets one report for the whole replacement, not a deletion and an insertion.
    // Either pointer is null when the observer did not ask for that side, but both lengths are
    // passed regardless.
    ReportReplaced(std::move(old), std::move(made), offset, oldLength, newLength);
  }
  Pos.Offset = offset + newLength;
}

void TVQEditorDataUnicodeString::ReplaceWithText(PosVQEdit& Pos, std::u16string_view S, int64_t Stop) {
  ReplaceAndReport(Pos, S, Stop);
}
