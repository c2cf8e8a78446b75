// The UTF-16 gap buffer: the code units on both sides of a gap that moves to each edit, read and edited as
// the string buffer reads and edits its string, with no observer and no workers.
#include "textbuffer/VQEditDataGapString.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

// The sizes are read from buf_ because S has already been moved from; this relies on buf_ being
// declared before the two gap indexes. The gap starts empty at the end of the text.
TVQEditorDataGapString::TVQEditorDataGapString(std::u16string S)
    : buf_(std::move(S)), gapStart_(buf_.size()), gapEnd_(buf_.size()) {
  Size = 2 * static_cast<int64_t>(buf_.size());
  DataFormat = dfUtf16LE;
  ApplyFormat();
}

TVQEditorDataGapString::~TVQEditorDataGapString() { StopWorkers(); }

std::u16string TVQEditorDataGapString::Text() const { return Range(0, Length()); }

std::u16string TVQEditorDataGapString::Range(size_t From, size_t To) const {
  assert(From <= To && To <= Length() && "a range outside the text");
  std::u16string s;
  s.reserve(To - From);
  // Indexes below gapStart_ are the same in the text and in buf_, and later ones are shifted by
  // the gap. With a gap of 3..7 in 10 units, Range(1, 5) appends buf_[1..3) and then buf_[7..9).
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
    // For 1000 units and Room 10 this gives 1000 + max(10, 314) = 1314, a gap of 314 units. The
    // text after the gap goes to the very end of the new array, so all the new room falls into the
    // gap and gapStart_ stays valid.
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
    // Source and target overlap when more units move than the gap holds, hence memmove. With a gap
    // of 3..7 and At = 1, units 1 and 2 go to 5 and 6 and the gap becomes 1..5.
    std::memmove(b + gapEnd_ - n, b + At, n * sizeof(char16_t));
    gapStart_ -= n, gapEnd_ -= n;
  } else if (At > gapStart_) {
    const size_t n = At - gapStart_;
    std::memmove(b + gapStart_, b + gapEnd_, n * sizeof(char16_t));
    gapStart_ += n, gapEnd_ += n;
  }
}

// S must not view buf_ itself, since MoveGap may shift or replace that storage before S is copied.
// Replacing bytes 4..8 of "abcdef" by "X" gives at = 2 and stop = 4, leaves "abXef" with Size 10,
// and moves Pos.Offset from 4 to 6.
void TVQEditorDataGapString::Splice(PosVQEdit& Pos, int64_t Stop, std::u16string_view S) {
  assert(Pos.Offset >= 0 && Stop >= Pos.Offset && Stop <= Size && ((Pos.Offset | Stop) & 1) == 0 &&
         "an edit outside the text or inside a code unit");
  const auto at = static_cast<size_t>(Pos.Offset / 2), stop = static_cast<size_t>(Stop / 2);
  MoveGap(at, S.size());
  // With the gap at the edit point, the replaced units start at gapEnd_, so widening the gap over
  // them deletes them without a copy. Doing this before the move would drop other units.
  gapEnd_ += stop - at;
  std::copy(S.begin(), S.end(), buf_.begin() + static_cast<ptrdiff_t>(gapStart_));
  gapStart_ += S.size();
  Size = 2 * static_cast<int64_t>(Length());
  // Edits made while Loading is set leave Modified as it was.
  if (!Loading) Modified = true;
  Pos.Offset += 2 * static_cast<int64_t>(S.size());
}

void TVQEditorDataGapString::ClearData() {
  TVQEditorData::ClearData();
  buf_.clear();
  // Both indexes must go back to 0 with buf_: Length() subtracts the gap from the buffer size and
  // would wrap around if an old gap remained.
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

// An empty replacement asks for no room, so a deletion never reallocates. It works on a copy of
// the position, and the caller's Pos stays at the start of the deleted range.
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
  // Other data, a gap buffer included, is first turned into a separate string. Inserting this
  // buffer into itself therefore works, as s does not change when the gap moves.
  std::u16string s;
  Data.GetText(s);
  Splice(Pos, Pos.Offset, s);
}

void TVQEditorDataGapString::InsertText(PosVQEdit& Pos, std::u16string_view S) { Splice(Pos, Pos.Offset, S); }

void TVQEditorDataGapString::ReplaceWithText(PosVQEdit& Pos, std::u16string_view S, int64_t Stop) {
  Splice(Pos, Stop, S);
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

// The ends are taken as given, not reordered, and B may be longer than A. With "ab" as A (4 bytes)
// and "abc" as B (6 bytes), two units are compared and the result is true; with the two swapped it
// is false. An empty A matches any B that is not of negative length.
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
  // The texts are compared rather than buf_, because equal contents may have their gaps in
  // different places and leftover units inside them.
  if (const auto* g = dynamic_cast<const TVQEditorDataGapString*>(&Other)) return g->Text() == Text();
  const auto* u = dynamic_cast<const TVQEditorDataUnicodeString*>(&Other);
  return u && u->Text() == Text();
}

void TVQEditorDataGapString::WriteToStream(TStream& Stream) const { WriteCodeUnits(Stream, Text()); }

int64_t TVQEditorDataGapString::WriteRangeToStream(TStream& Stream, const PosVQEdit& Pos, int64_t Stop) const {
  std::u16string s;
  GetRangeText(Pos, s, Stop);
  WriteCodeUnits(Stream, s);
  // The result counts bytes, not code units: a range of three units returns 6.
  return 2 * static_cast<int64_t>(s.size());
}

ByteString TVQEditorDataGapString::GetClipboardHandle(bool WithHeader, uint8_t X, uint8_t Y) const {
  return TVQEditorDataUnicodeString(Text()).GetClipboardHandle(WithHeader, X, Y);
}
