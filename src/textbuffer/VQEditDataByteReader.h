// The reading operations that every byte buffer shares, plugged onto a buffer class through its fetch cursor.
//
// The memory buffer, the stream reader and the block buffer differ only in how they fetch a byte (an array,
// a stream window, linked blocks) and in one detail of UTF-8 alignment. TVQEditorDataByteReader implements
// for them the character reads (ReadNextChar to AlignPos, VQEditDataDecode.h) and the byte matching and
// searching (VQEditDataByteSearch.h) once, over the cursor the derived class hands out, and the encoded-range
// rule that all of them share:
//
//   F FetchAt(const PosVQEdit& Pos) const;           // a cursor standing at Pos
//   void StorePos(const F& f, PosVQEdit& Pos) const;  // Pos := where the cursor stands
//   static constexpr TUtf8BackAlign kUtf8BackAlign;   // how AlignPos goes back inside a UTF-8 sequence
//
// and optionally a fast cursor for the character, byte and skip reads, tried first (the block buffer's window
// over one block): a type TWindow with StoreTo(Pos) returning false when the read left it, and
//   bool OpenWindow(TWindow& W, const PosVQEdit& Pos) const;   // false: read with FetchAt instead
//
// Positions outside the contract (reading at Size or before 0, a position beyond 0 .. Size) assert at this
// boundary; where assertions are off they are clamped, so that no read leaves the content and no loop spins.
#pragma once

#include <algorithm>
#include <cassert>
#include <string_view>

#include "textbuffer/VQEditDataBinary.h"
#include "textbuffer/VQEditDataByteSearch.h"
#include "textbuffer/VQEditDataDecode.h"

template <class Derived, class Base>
class TVQEditorDataByteReader : public Base {
 public:
  char16_t ReadNextChar(PosVQEdit& Pos) const override {
    assert(Pos.Offset >= 0 && Pos.Offset < this->Size && "ReadNextChar outside the content");
    return Read(Pos, [this](auto& f) { return ReadNextCharOf(f, this->DataFormat); });
  }
  char16_t ReadPrevChar(PosVQEdit& Pos) const override {
    assert(Pos.Offset > 0 && Pos.Offset <= this->Size && "ReadPrevChar outside the content");
    return Read(Pos, [this](auto& f) { return ReadPrevCharOf(f, this->DataFormat); });
  }
  void SkipForward(PosVQEdit& Pos, int64_t Count) const override {
    ClampPos(Pos);
    Read(Pos, [this, Count](auto& f) { return SkipForwardOf(f, ReadFormat(), Count), 0; });
  }
  void SkipBackward(PosVQEdit& Pos, int64_t Count) const override {
    ClampPos(Pos);
    Read(Pos, [this, Count](auto& f) { return SkipBackwardOf(f, ReadFormat(), Count), 0; });
  }
  bool ReadNextByte(PosVQEdit& Pos, uint8_t& B) const override {
    assert(Pos.Offset >= 0 && Pos.Offset < this->Size && "ReadNextByte outside the content");
    return Read(Pos, [this, &B](auto& f) { return ReadNextByteOf(f, ReadFormat(), B); });
  }
  bool ReadPrevByte(PosVQEdit& Pos, uint8_t& B) const override {
    assert(Pos.Offset > 0 && Pos.Offset <= this->Size && "ReadPrevByte outside the content");
    return Read(Pos, [this, &B](auto& f) { return ReadPrevByteOf(f, ReadFormat(), B); });
  }
  size_t ReadNextChars(PosVQEdit& Pos, char16_t* Out, size_t Max, int64_t Limit, int64_t* Ends,
                       bool AsBytes) const override {
    ClampPos(Pos);
    return ReadRun<true>(Pos, Out, Max, std::min(Limit, this->Size), Ends, AsBytes);
  }
  size_t ReadPrevChars(PosVQEdit& Pos, char16_t* Out, size_t Max, int64_t Limit, int64_t* Ends,
                       bool AsBytes) const override {
    ClampPos(Pos);
    return ReadRun<false>(Pos, Out, Max, std::max<int64_t>(Limit, 0), Ends, AsBytes);
  }
  // Any offset is welcome here: AlignPos exists to bring a position back into the content.
  void AlignPos(PosVQEdit& Pos, bool Forward) const override {
    const int64_t p = Pos.Offset;
    Pos.Offset = std::clamp<int64_t>(Pos.Offset, 0, this->Size);
    auto f = Self().FetchAt(Pos);
    const int64_t aligned = AlignOffsetOf(f, ReadFormat(), p, Forward, Derived::kUtf8BackAlign);
    f.SetOffset(aligned);
    Self().StorePos(f, Pos);
  }

  // The raw bytes when Format is the buffer's format or either of the two is 0 (raw bytes), whole stored
  // characters only; otherwise the conversion of the abstract buffer.
  void GetRangeEncoded(const PosVQEdit& Pos, TVQEditDataFormat Format, int64_t Stop, ByteString& S) const override {
    if (Format != this->DataFormat && Format != dfBytes && this->DataFormat != dfBytes) {
      TVQEditorData::GetRangeEncoded(Pos, Format, Stop, S);
      return;
    }
    // Raw bytes never split a stored character: a start or a stop between the halves of one takes its start.
    PosVQEdit p = Pos;
    if (const int64_t start = this->AlignToStoredChar(p.Offset); start != p.Offset) {
      p.Offset = start;
      this->InitPos(p);
    }
    this->GetRangeBytes(p, S, std::max(this->AlignToStoredChar(Stop), p.Offset));
  }

  bool MatchBytes(std::string_view Bytes, PosVQEdit& Pos, int64_t Limit) const override {
    return Match<false>(Bytes, Pos, Limit);
  }
  bool MatchBytesIgnoreCase(std::string_view Bytes, PosVQEdit& Pos, int64_t Limit) const override {
    return Match<true>(Bytes, Pos, Limit);
  }
  int64_t FindBytes(std::string_view Bytes, PosVQEdit& Pos, int64_t Limit) const override {
    return Find<false>(Bytes, Pos, Limit);
  }
  int64_t FindBytesIgnoreCase(std::string_view Bytes, PosVQEdit& Pos, int64_t Limit) const override {
    return Find<true>(Bytes, Pos, Limit);
  }
  int64_t FindBytesEither(std::string_view One, std::string_view Other, PosVQEdit& Pos, int64_t Limit) const override {
    ClampPos(Pos);
    auto f = Self().FetchAt(Pos);
    const int64_t r = FindEitherBytesOf(f, One, Other, std::clamp<int64_t>(Limit, 0, this->Size), this->AbortRequested);
    Self().StorePos(f, Pos);
    return r;
  }

 protected:
  using Base::Base;

  TVQReadFormat ReadFormat() const { return {this->DataFormat, this->FixedCharWidth, this->MaxCharWidth}; }

 private:
  const Derived& Self() const { return static_cast<const Derived&>(*this); }

  // Runs one read (Op over a cursor, returning its result) from Pos and moves Pos to where it ended. A derived
  // class with a fast cursor (a TWindow type and OpenWindow) tries that first; a read that leaves its window
  // is repeated over the full cursor from the same position, so the result never depends on which one ran.
  template <class Op>
  auto Read(PosVQEdit& Pos, Op op) const {
    if constexpr (requires { typename Derived::TWindow; }) {
      typename Derived::TWindow w;
      if (Self().OpenWindow(w, Pos)) {
        const auto r = op(w);
        if (w.StoreTo(Pos)) return r;
      }
    }
    return ReadFull(Pos, op);
  }
  // Out of line, so that the window's path stays a small frame.
  template <class Op>
  [[gnu::noinline]] auto ReadFull(PosVQEdit& Pos, Op op) const {
    auto f = Self().FetchAt(Pos);
    const auto r = op(f);
    Self().StorePos(f, Pos);
    return r;
  }

  // A bulk read toward Stop: in the fast cursor while the characters lie in it, else over the full cursor.
  template <bool Forward>
  size_t ReadRun(PosVQEdit& Pos, char16_t* Out, size_t Max, int64_t Stop, int64_t* Ends, bool AsBytes) const {
    if constexpr (requires { typename Derived::TWindow; }) {
      typename Derived::TWindow w;
      if (Self().OpenWindow(w, Pos)) {
        const size_t n = DecodeRun<Forward>(w, Out, Max, Stop, Ends, AsBytes);
        if (n > 0 && w.StoreTo(Pos)) return n;
      }
    }
    auto f = Self().FetchAt(Pos);
    const size_t n = DecodeRun<Forward>(f, Out, Max, Stop, Ends, AsBytes);
    Self().StorePos(f, Pos);
    return n;
  }

  template <bool Forward, class F>
  [[gnu::always_inline]] static char16_t CharOf(F& f, TVQEditDataFormat format) {
    if constexpr (Forward)
      return ReadNextCharOf(f, format);
    else
      return ReadPrevCharOf(f, format);
  }
  template <bool Forward, class F>
  [[gnu::always_inline]] static uint8_t ByteOf(F& f) {
    if constexpr (Forward)
      return f.FetchNextByte();
    else
      return f.FetchPrevByte();
  }

  // Picks a loop per format, so that the common formats decode without the format's dispatch per character.
  template <bool Forward, class F>
  size_t DecodeRun(F& f, char16_t* Out, size_t Max, int64_t Stop, int64_t* Ends, bool AsBytes) const {
    const TVQEditDataFormat format = this->DataFormat;
    auto run = [&](auto one) { return DecodeEach<Forward>(f, Out, Max, Stop, Ends, one); };
    if (this->MaxCharWidth == 1 &&
        (AsBytes || (!MultiByteDataFormats.Contains(format) && !IsEscapeIndicReadingFormat(format)))) {
      const char16_t* table = AsBytes ? nullptr : SingleByteDecodeTableOf(format);
      if (table) return run([table](auto& c) { return table[ByteOf<Forward>(c)]; });
      return run([](auto& c) { return char16_t(ByteOf<Forward>(c)); });
    }
    // Wider formats read the same as characters and as bytes: a character above 255 is no byte.
    switch (format) {
      case dfUtf8: return run([](auto& c) { return CharOf<Forward>(c, dfUtf8); });
      case dfUtf16LE: return run([](auto& c) { return CharOf<Forward>(c, dfUtf16LE); });
      case dfUtf16BE: return run([](auto& c) { return CharOf<Forward>(c, dfUtf16BE); });
      default: return run([format](auto& c) { return CharOf<Forward>(c, format); });
    }
  }

  // Reads characters with One until Max or Stop; a read that leaves a fast cursor is undone and ends the run.
  template <bool Forward, class F, class One>
  [[gnu::always_inline]] static size_t DecodeEach(F& f, char16_t* Out, size_t Max, int64_t Stop, int64_t* Ends,
                                                  One one) {
    size_t n = 0;
    while (n < Max && (Forward ? f.Offset() < Stop : f.Offset() > Stop)) {
      const int64_t at = f.Offset();
      const char16_t c = one(f);
      if constexpr (requires { f.Missed(); }) {
        if (f.Missed()) {
          f.Rewind(at);
          break;
        }
      }
      Out[n] = c;
      if (Ends) Ends[n] = f.Offset();
      ++n;
    }
    return n;
  }

  void ClampPos(PosVQEdit& Pos) const {
    assert(Pos.Offset >= 0 && Pos.Offset <= this->Size && "position outside the content");
    Pos.Offset = std::clamp<int64_t>(Pos.Offset, 0, this->Size);
  }

  template <bool IgnoreCase>
  bool Match(std::string_view Bytes, PosVQEdit& Pos, int64_t Limit) const {
    ClampPos(Pos);
    auto f = Self().FetchAt(Pos);
    const bool r = MatchBytesOf<IgnoreCase>(f, Bytes, std::clamp<int64_t>(Limit, 0, this->Size), this->MinCharWidth);
    Self().StorePos(f, Pos);
    return r;
  }

  template <bool IgnoreCase>
  int64_t Find(std::string_view Bytes, PosVQEdit& Pos, int64_t Limit) const {
    ClampPos(Pos);
    auto f = Self().FetchAt(Pos);
    const int64_t r =
        FindBytesOf<IgnoreCase>(f, Bytes, std::clamp<int64_t>(Limit, 0, this->Size), this->AbortRequested);
    Self().StorePos(f, Pos);
    return r;
  }
};
