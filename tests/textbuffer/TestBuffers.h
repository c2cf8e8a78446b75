// Test doubles for the text-buffer tests: an observer that records every call and keeps what it is handed, and
// a small read-only byte buffer that decodes raw bytes, UTF-8, UTF-16 and UTF-32 simply, so that the inherited
// searches and counts can be tried on variable-width and wide formats.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "textbuffer/VQEditDataBinary.h"
#include "textbuffer/VQEditDataUnicodeString.h"

// One observer call as recorded.
struct TObserverCall {
  // A value of -1 means the call carries no such number: "Appended" has no offset, and "Changed"
  // has none of the three.
  explicit TObserverCall(std::string name, int64_t offset = -1, int64_t length = -1, int64_t newLength = -1)
      : Name(std::move(name)), Offset(offset), Length(length), NewLength(newLength) {}
  std::string Name;  // "Deleted", "Inserted", "Replaced", "Appended", "Changed", "BeginReset", "EndReset"
  int64_t Offset, Length, NewLength;
  std::u16string OldText, NewText;  // texts of the data objects, "" when none
  bool HadOld = false, HadNew = false;
  // Meant for comparing addresses. An inserted or new object stays alive in Kept, while an
  // appended one is only borrowed during the call.
  const TVQEditorData* NewObject = nullptr;  // identity of the new/inserted/appended data object
};

class TRecordingObserver : public IVQLinearEditor {
 public:
  bool WantsDeleted = false, WantsInserted = false;
  std::vector<TObserverCall> Calls;
  std::vector<TVQEditorDataPtr> Kept;  // objects handed over, kept as an undo recorder would

  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    for (const auto& c : Calls) n.push_back(c.Name);
    return n;
  }

  bool RefreshQuery() override { return true; }
  void Changed() override { Calls.emplace_back("Changed"); }
  void EndReset() override { Calls.emplace_back("EndReset"); }
  bool WantsDeletedData() override { return WantsDeleted; }
  // OldData arrives by value, so the observer owns it and can keep it in Kept after the edit is
  // over.
  void Deleted(TVQEditorDataPtr OldData, int64_t Length, int64_t Offset) override {
    TObserverCall c("Deleted", Offset, Length);
    Take(OldData, c.OldText, c.HadOld);
    Calls.push_back(c);
  }
  bool WantsInsertedData() override { return WantsInserted; }
  void Inserted(TVQEditorDataPtr Data, int64_t Length, int64_t Offset) override {
    TObserverCall c("Inserted", Offset, Length);
    // The address has to be read before Take, which moves Data into Kept and leaves it null.
    c.NewObject = Data.get();
    Take(Data, c.NewText, c.HadNew);
    Calls.push_back(c);
  }
  void Replaced(TVQEditorDataPtr OldData, TVQEditorDataPtr NewData, int64_t NewLength, int64_t OldLength,
                int64_t Offset) override {
    // The callback passes the new length before the old one, but the record holds the old one
    // first: 3 units replaced by 5 give Length 3 and NewLength 5.
    TObserverCall c("Replaced", Offset, OldLength, NewLength);
    c.NewObject = NewData.get();
    Take(OldData, c.OldText, c.HadOld);
    Take(NewData, c.NewText, c.HadNew);
    Calls.push_back(c);
  }
  // Data is borrowed here, so its text is copied during the call and nothing goes into Kept.
  void Appended(const TVQEditorData* Data, int64_t Length) override {
    TObserverCall c("Appended", -1, Length);
    c.NewObject = Data;
    if (Data) {
      Data->GetText(c.NewText);
      c.HadNew = true;
    }
    Calls.push_back(c);
  }
  void BeginReset() override { Calls.emplace_back("BeginReset"); }

 private:
  // Had tells a null object from one whose text is empty, since both leave Text as "". The text is
  // read before the move because Data is null afterwards.
  void Take(TVQEditorDataPtr& Data, std::u16string& Text, bool& Had) {
    if (!Data) return;
    Data->GetText(Text);
    Had = true;
    Kept.push_back(std::move(Data));
  }
};

// A read-only buffer over a byte string. Decoding: format 1 UTF-8 (malformed bytes as themselves, a four-byte
// sequence as U+FFFD), 4/5 UTF-32, 6/7 UTF-16, every other format one raw byte per character.
class TTestBytes : public TVQEditorDataBinaryReadOnly {
 public:
  TTestBytes(std::string Bytes, TVQEditDataFormat Format) : bytes_(std::move(Bytes)) {
    // Counted from bytes_, because the parameter has already been moved from. Size and bytes_ must
    // stay equal in length, so whatever shortens one shortens the other.
    Size = static_cast<int64_t>(bytes_.size());
    DataFormat = Format;
    ApplyFormat();
  }
  // Called here because bytes_ and this class's overrides still exist in this body; by the time
  // the base destructor runs, both are gone.
  ~TTestBytes() override { StopWorkers(); }

  const std::string& Bytes() const { return bytes_; }
  int TruncateCalls = 0;

  void ClearData() override {
    TVQEditorData::ClearData();
    bytes_.clear();
    Size = 0;
  }
  // Reads index bytes_ by Pos.Offset alone, so a position has no storage state to set up or
  // refresh.
  void InitPos(PosVQEdit&) const override {}
  void SyncPos(PosVQEdit&) const override {}
  char16_t ReadNextChar(PosVQEdit& Pos) const override;
  char16_t ReadPrevChar(PosVQEdit& Pos) const override;
  // A nonzero FixedCharWidth lets the skip be computed and capped at Size: 5 characters of width 2
  // from offset 6 in 10 bytes stop at 10, not 16. With width 0 the characters must be read one by
  // one.
  void SkipForward(PosVQEdit& Pos, int64_t Count) const override {
    if (FixedCharWidth) {
      Pos.Offset = std::min(Size, Pos.Offset + Count * FixedCharWidth);
      return;
    }
    for (; Count > 0 && Pos.Offset < Size; --Count) ReadNextChar(Pos);
  }
  void SkipBackward(PosVQEdit& Pos, int64_t Count) const override {
    if (FixedCharWidth) {
      Pos.Offset = std::max<int64_t>(0, Pos.Offset - Count * FixedCharWidth);
      return;
    }
    for (; Count > 0 && Pos.Offset > 0; --Count) ReadPrevChar(Pos);
  }
  // False means the character does not fit in a byte. Pos has moved past it even so, and B holds
  // its low byte: U+0141 gives 0x41 and false.
  bool ReadNextByte(PosVQEdit& Pos, uint8_t& B) const override {
    const char16_t c = ReadNextChar(Pos);
    B = static_cast<uint8_t>(c);
    return c < 256;
  }
  bool ReadPrevByte(PosVQEdit& Pos, uint8_t& B) const override {
    const char16_t c = ReadPrevChar(Pos);
    B = static_cast<uint8_t>(c);
    return c < 256;
  }
  // Only brings the offset into 0..Size; one that lies inside a character stays there, whichever
  // the direction.
  void AlignPos(PosVQEdit& Pos, bool /*Forward*/) const override {
    Pos.Offset = std::clamp<int64_t>(Pos.Offset, 0, Size);
  }
  // Stop may lie on either side of Pos: offset 7 with Stop 3 copies bytes 3 to 7, the end
  // excluded. The copy keeps the format.
  TVQEditorDataPtr CopyRange(const PosVQEdit& Pos, int64_t Stop) const override {
    const int64_t a = std::min(Pos.Offset, Stop), b = std::max(Pos.Offset, Stop);
    return std::make_unique<TTestBytes>(bytes_.substr(a, b - a), DataFormat);
  }
  // Expects Stop at or after Pos.Offset, as the two are not put in order here.
  void GetRangeBytes(const PosVQEdit& Pos, ByteString& Bytes, int64_t Stop) const override {
    Bytes = bytes_.substr(Pos.Offset, Stop - Pos.Offset);
  }
  bool RangesEqual(const PosVQEdit&, const PosVQEdit&, int64_t, int64_t) const override { return false; }
  bool SameContent(const TVQEditorData& Other) const override {
    auto* o = dynamic_cast<const TTestBytes*>(&Other);
    return o && o->bytes_ == bytes_;
  }
  void WriteToStream(TStream& Stream) const override { Stream.WriteBuffer(bytes_.data(), Size); }
  int64_t WriteRangeToStream(TStream&, const PosVQEdit&, int64_t) const override { return 0; }
  ByteString GetClipboardHandle(bool, uint8_t, uint8_t) const override { return bytes_; }
  // Needs a nonzero FixedCharWidth, which is the divisor. With width 4, 10 bytes become 8.
  void TruncateToWholeChars() override {
    ++TruncateCalls;
    Size -= Size % FixedCharWidth;
    bytes_.resize(Size);
  }
  bool MatchBytes(std::string_view, PosVQEdit&, int64_t) const override { return false; }
  bool MatchBytesIgnoreCase(std::string_view, PosVQEdit&, int64_t) const override { return false; }
  int64_t FindBytes(std::string_view, PosVQEdit&, int64_t) const override { return -1; }
  // Returns the start of the first hit and leaves Pos just past it; on -1 Pos is unchanged. In
  // "abcabc" from offset 1, "abc" returns 3 with Pos at 6, but a Limit of 5 gives -1, because the
  // match must end by Limit.
  int64_t FindBytesIgnoreCase(std::string_view Bytes, PosVQEdit& Pos, int64_t Limit) const override {
    const auto at = bytes_.find(Bytes, Pos.Offset);
    if (at == std::string::npos || static_cast<int64_t>(at + Bytes.size()) > Limit) return -1;
    Pos.Offset = static_cast<int64_t>(at + Bytes.size());
    return static_cast<int64_t>(at);
  }
  void WriteToXML(TVQXMLWriter&, bool) const override {}

 private:
  // The cast keeps bytes from 0x80 up from turning negative where char is signed, which would
  // spoil the shifts and ORs in the decoders.
  uint8_t At(int64_t i) const { return static_cast<uint8_t>(bytes_[static_cast<size_t>(i)]); }
  std::string bytes_;
};

// The caller must make sure that Pos.Offset is below Size, as the first byte is read unchecked.
inline char16_t TTestBytes::ReadNextChar(PosVQEdit& Pos) const {
  const int64_t o = Pos.Offset;
  switch (DataFormat) {
    case 6: Pos.Offset += 2; return static_cast<char16_t>(At(o) | At(o + 1) << 8);
    case 7: Pos.Offset += 2; return static_cast<char16_t>(At(o) << 8 | At(o + 1));
    // The result has 16 bits, so only the low two bytes of the four are used: the first two in
    // format 4, the last two in format 5.
    case 4: Pos.Offset += 4; return static_cast<char16_t>(At(o) | At(o + 1) << 8);
    case 5: Pos.Offset += 4; return static_cast<char16_t>(At(o + 2) << 8 | At(o + 3));
    case 1: break;
    default: Pos.Offset += 1; return At(o);
  }
  const uint8_t b0 = At(o);
  Pos.Offset = o + 1;
  const int64_t left = Size - Pos.Offset;
  // Steps over a byte only if it is a continuation byte; any other stays unread and starts the
  // next character. The checks on left keep these reads inside the content.
  auto cont = [&]() -> unsigned {
    const uint8_t b = At(Pos.Offset);
    if ((b & 0xC0) != 0x80) return 0;
    ++Pos.Offset;
    return b & 0x3F;
  };
  if (b0 < 0x80) return b0;
  if (b0 >= 0xC0 && b0 <= 0xDF && left >= 1) return static_cast<char16_t>((b0 & 0x1F) << 6 | cont());
  if (b0 >= 0xE0 && b0 <= 0xEF && left >= 2) {
    // Read in a statement of its own because the operands of | have no fixed order, and two cont()
    // calls in one expression could swap their bytes. E2 82 AC gives 0x2000 | 0x80 | 0x2C, which
    // is U+20AC.
    const unsigned b1 = cont();
    return static_cast<char16_t>((b0 & 0x0F) << 12 | b1 << 6 | cont());
  }
  if (b0 >= 0xF0 && b0 <= 0xF7 && left >= 3) {
    cont(), cont(), cont();
    return 0xFFFD;
  }
  // Reached by a stray continuation byte, a byte from 0xF8 up, or a lead byte too near the end;
  // one byte is consumed.
  return b0;
}

// The caller must make sure that Pos.Offset is above 0. UTF-8 is decoded from the last byte back,
// looking at up to three bytes before it for a lead byte that fits the number of continuation
// bytes passed.
inline char16_t TTestBytes::ReadPrevChar(PosVQEdit& Pos) const {
  switch (DataFormat) {
    case 6: Pos.Offset -= 2; return static_cast<char16_t>(At(Pos.Offset) | At(Pos.Offset + 1) << 8);
    case 7: Pos.Offset -= 2; return static_cast<char16_t>(At(Pos.Offset) << 8 | At(Pos.Offset + 1));
    case 4: Pos.Offset -= 4; return static_cast<char16_t>(At(Pos.Offset) | At(Pos.Offset + 1) << 8);
    case 5: Pos.Offset -= 4; return static_cast<char16_t>(At(Pos.Offset + 2) << 8 | At(Pos.Offset + 3));
    case 1: break;
    default: return At(--Pos.Offset);
  }
  const int64_t cAt = --Pos.Offset;
  const uint8_t c = At(cAt);
  auto isCont = [](uint8_t b) { return (b & 0xC0) == 0x80; };
  // The test for offset 0 also keeps the look at the byte before in range; the later tests on cAt
  // - 1 and cAt - 2 do the same for their bytes.
  if (!isCont(c) || cAt == 0) return c;
  const uint8_t d1 = At(cAt - 1);
  if (d1 >= 0xC0 && d1 <= 0xDF) {
    Pos.Offset = cAt - 1;
    return static_cast<char16_t>((d1 & 0x1F) << 6 | (c & 0x3F));
  }
  if (isCont(d1) && cAt - 1 > 0) {
    const uint8_t d2 = At(cAt - 2);
    if (d2 >= 0xE0 && d2 <= 0xEF) {
      // For E2 82 AC read from offset 3, cAt is 2, so the position lands on 0, where the forward
      // read began.
      Pos.Offset = cAt - 2;
      return static_cast<char16_t>((d2 & 0x0F) << 12 | (d1 & 0x3F) << 6 | (c & 0x3F));
    }
    if (isCont(d2) && cAt - 2 > 0 && At(cAt - 3) >= 0xF0 && At(cAt - 3) <= 0xF7) {
      Pos.Offset = cAt - 3;
      return 0xFFFD;
    }
  }
  // No fitting lead byte was found, so the continuation byte stands for itself and Pos stays one
  // byte back.
  return c;
}

// An observer whose Inserted raises, to see an edit fail inside its bracket.
struct TThrowingObserver : TRecordingObserver {
  // Throws before anything is recorded, so Calls shows the notifications around the failed insert
  // but no "Inserted".
  void Inserted(TVQEditorDataPtr, int64_t, int64_t) override { throw Exception("observer failed"); }
};

// A position at Offset (enough for the buffers here, which keep no storage fields in it).
inline PosVQEdit At(int64_t offset) {
  PosVQEdit p;
  p.Offset = offset;
  return p;
}

// UTF-8 bytes of a UTF-16 string (for building test content).
inline std::string Utf8(std::u16string_view s) { return plat::Utf16ToUtf8(s); }
