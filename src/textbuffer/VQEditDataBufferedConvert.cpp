// Conversion between data formats in the block buffer: new buffers built from text in another format
// (CreateConvertedRange, CreateConverted) and the re-encoding of a whole content (ConvertFormat).
//
// Both read the source one code unit at a time and hand each unit to a TVQFormatEncoder (VQEditDataConvert.h).
// A block buffer source is read through the block cursor and the stateful source reader (VQEditDataStateful.h),
// which also decodes the stateful formats and gives a supplementary character as its surrogate pair; any other
// source is read through its ReadNextChar, a character at a time as a code point.
//
// ConvertFormat chooses the cheapest safe way. A swap of byte order, and a conversion into a byte-per-character
// format from a source that never yields more characters than it has bytes and looks back at most a few bytes,
// rewrite the blocks in place: the write offset never passes the read offset, and bytes the reader may still
// look back at are not overwritten until it has moved on. Everything else (a target with wider
// characters; a TSCII source, one byte of which may stand for four characters; any stateful source; an Indic
// source, whose rules look back at the halants before a sign) writes a new chain and frees the old blocks the
// reader will not read again, so memory holds little more than the new text.
#include <algorithm>
#include <cassert>
#include <optional>
#include <utility>

#include "text/UnmappableCharFound.h"
#include "text/VQEditMappingsComplex.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataConvert.h"
#include "textbuffer/VQEditDataStateful.h"

namespace {

// New memory blocks appended one after another; they are freed with the sink unless a buffer takes them over.
class TBlockSink {
 public:
  // Step: the most bytes written between two calls of MakeRoom.
  explicit TBlockSink(int32_t Step) : step_(Step) {}
  ~TBlockSink() {
    while (last_) {
      TVQDataBuffer* prev = last_->Prev;
      delete last_;
      last_ = prev;
    }
  }
  TBlockSink(const TBlockSink&) = delete;
  TBlockSink& operator=(const TBlockSink&) = delete;

  // Makes room for one step, starting a new block of Capacity bytes (at least one step) when the current one
  // has less; true when a block was started.
  bool MakeRoom(int32_t Capacity) {
    if (last_ && last_->Capacity - last_->Length >= step_) return false;
    last_ = new TVQDataBuffer(last_, std::max(Capacity, step_), -1);
    if (!first_) first_ = last_;
    return true;
  }
  uint8_t* Out() { return last_->Bytes.get() + last_->Length; }
  void Wrote(int32_t Count) { last_->Length += Count; }
  // Writes what Encode(Out) writes, making room first.
  template <class Encode>
  void Write(int32_t Capacity, Encode&& encode) {
    MakeRoom(Capacity);
    Wrote(encode(Out()));
  }

  // Hands the chain over (a last block left empty is dropped); the sink is empty afterwards.
  std::pair<TVQDataBuffer*, TVQDataBuffer*> Release() {
    if (last_ && last_->Length == 0) {
      TVQDataBuffer* prev = last_->Prev;
      delete last_;
      last_ = prev;
      if (!last_) first_ = nullptr;
    }
    std::pair<TVQDataBuffer*, TVQDataBuffer*> chain{first_, last_};
    first_ = last_ = nullptr;
    return chain;
  }

 private:
  int32_t step_;
  TVQDataBuffer* first_ = nullptr;
  TVQDataBuffer* last_ = nullptr;
};

// How far behind the cursor a stateless reading rule may reach when it reads the next character: a UTF-8 read
// from the position between the halves of a supplementary character goes back to its lead byte (two bytes), and
// a UTF-32 read from inside a unit goes back to the unit's start (up to three). One unit's width covers them all.
constexpr int64_t kReadLookBack = 4;

// The first block of Chain that reading on from F may still touch: the block that holds the byte kReadLookBack
// before F, or, where the reading rules look back further (the Indic formats, over the run of halant and nukta
// bytes before a sign, and the byte before that run), the block that holds the start of that look-back.
TVQDataBuffer* FirstBlockStillRead(const TVQBlockChain& Chain, const TBlockFetch& F, bool IndicLookBack) {
  PosVQEdit at;
  F.StoreTo(at);
  if (at.Offset == 0) return at.Block;
  TBlockFetch back(Chain, at);
  if (IndicLookBack) {
    while (back.Offset() > 0) {
      const uint8_t b = back.FetchPrevByte();
      if (b != kISCIIHalant && b != kISCIINukta) break;
    }
  }
  back.SetOffset(std::max<int64_t>(0, back.Offset() - kReadLookBack));
  back.StoreTo(at);
  return at.Block;
}

// Holds the observer's reset for the span of a conversion, ending it also when the conversion raises.
class TResetGuard {
 public:
  explicit TResetGuard(IVQLinearEditor* Observer) : observer_(Observer) {
    if (observer_) observer_->BeginReset();
  }
  ~TResetGuard() {
    if (observer_) observer_->EndReset();
  }
  TResetGuard(const TResetGuard&) = delete;
  TResetGuard& operator=(const TResetGuard&) = delete;

 private:
  IVQLinearEditor* observer_;
};

}  // namespace

// ---- Buffers built from text in another format.

TVQEditorDataBufferedPtr TVQEditorDataBuffered::CreateConvertedRange(const TVQEditorData& Source,
                                                                     const PosVQEdit& StartPos, int64_t StopOffset,
                                                                     TVQEditDataFormat TargetFormat) {
  TVQFormatEncoder encoder(TargetFormat);
  auto result = std::make_unique<TVQEditorDataBuffered>();
  result->DataFormat = TargetFormat;
  result->ApplyFormat();
  const int64_t stop = std::min(StopOffset, Source.Size);
  const int32_t width = EncodedUnitWidth(TargetFormat);
  const int64_t minCharWidth = std::max(Source.MinUnitWidth(), 1);
  TBlockSink sink(encoder.MaxStepBytes());
  // Each new block is sized for what is left of the range from the character that opens it, at most a full block.
  auto put = [&](char16_t u, int64_t readOffset) {
    const int64_t left = std::max<int64_t>(stop - readOffset, 0) / minCharWidth;
    const auto capacity = static_cast<int32_t>(std::min<int64_t>(left * width, kDataBlockSize));
    sink.Write(capacity, [&](uint8_t* out) { return encoder.Put(u, out); });
  };
  if (const auto* blocks = dynamic_cast<const TVQEditorDataBuffered*>(&Source)) {
    // Format 0 as the source format: the bytes are read in the buffer's own format, never as a stateful one.
    TVQStatefulSourceReader reader(0, Source.DataFormat);
    TBlockFetch f(blocks->Chain(), StartPos);
    while (f.Offset() < stop || reader.HasPending()) {
      const int64_t at = f.Offset();
      if (std::optional<char16_t> u = reader.ReadSourceChar(f)) put(*u, at);
    }
  } else {
    PosVQEdit p = StartPos;
    while (p.Offset < stop) {
      const int64_t at = p.Offset;
      put(Source.ReadNextChar(p), at);
    }
  }
  sink.Write(encoder.MaxStepBytes(), [&](uint8_t* out) { return encoder.Finish(out); });
  auto [first, last] = sink.Release();
  result->AdoptChain(first, last);
  if (result->FixedCharWidth > 1) result->TruncateToWholeChars();
  return result;
}

TVQEditorDataBufferedPtr TVQEditorDataBuffered::CreateConverted(const TVQEditorData& Source,
                                                                TVQEditDataFormat TargetFormat) {
  PosVQEdit start;
  Source.InitPos(start);
  return CreateConvertedRange(Source, start, Source.Size, TargetFormat);
}

void TVQEditorDataBuffered::AdoptChain(TVQDataBuffer* First, TVQDataBuffer* Last) {
  FreeAllBlocks();
  FirstBlock = First;
  LastBlock = Last;
  RenumberFrom(nullptr);
}

// ---- Re-encoding the whole content.

void TVQEditorDataBuffered::ConvertFormat(TVQEditDataFormat SourceFormat, TVQEditDataFormat TargetFormat) {
  TVQFormatEncoder encoder(TargetFormat);  // refuses a target without an encoding rule before anything changes
  const bool stateless = StatelessDataFormats.Contains(SourceFormat);
  if (Size == 0 || (IndicDataFormats.Contains(SourceFormat) && IndicDataFormats.Contains(TargetFormat)) ||
      (stateless && SourceFormat == TargetFormat)) {
    SetFormat(TargetFormat);
    return;
  }
  // The format the bytes are read in from here on.
  const TVQEditDataFormat readFormat = stateless ? SourceFormat : DataFormat;
  const bool stateful = StatefulDataFormats.Contains(SourceFormat);
  const auto pair = [&](int a, int b) {
    return (readFormat == a && TargetFormat == b) || (readFormat == b && TargetFormat == a);
  };
  const int32_t swapWidth = stateful ? 0 : pair(6, 7) ? 2 : pair(4, 5) ? 4 : 0;
  const TSingleByteEncoder byteEncoder = SingleByteEncoderOf(TargetFormat);
  // Every stateless reading takes at least one byte per character, and a surrogate pair (two characters) becomes
  // one byte; a stateful source may give more characters than bytes, so only a new chain is safe. The Indic
  // reading rules look back at the bytes before a halant or an anusvara, which must not have been overwritten.
  const bool inPlace = swapWidth > 0 || (byteEncoder && !stateful && !IndicDataFormats.Contains(readFormat));

  TEditBracket bracket(*this, 0);
  // In place, every block becomes a memory block anyway: reading them all first means no read can fail once the
  // bytes start to change. A new chain reads as it goes, unless a failed read would lose text for good.
  if (inPlace || (BackingStream() && (Modified || StreamOwner()))) LoadAllBlocks();
  if (stateless) SetFormat(SourceFormat);
  TResetGuard reset(Observer);
  if (swapWidth > 0) {
    SwapUnitsInPlace(swapWidth);
  } else if (inPlace) {
    if (const char16_t* decode = SingleByteDecodeTableOf(DataFormat))
      TranslateBytesInPlace(decode, byteEncoder);
    else
      ConvertToBytesInPlace(SourceFormat, encoder);
  } else {
    try {
      ConvertToNewChain(SourceFormat, encoder);
    } catch (...) {
      // The old text is partly gone: the buffer is left empty in the target format, as a failed load leaves it.
      FreeAllBlocks();
      Size = 0;
      DataFormat = TargetFormat;
      ApplyFormat();
      throw;
    }
  }
  DataFormat = TargetFormat;
  ApplyFormat();
  if (FixedCharWidth > 1) TruncateToWholeChars();
}

void TVQEditorDataBuffered::SwapUnitsInPlace(int32_t Width) {
  assert(Size % Width == 0 && "a byte-order swap over a partial unit");
  TVQDataBuffer* b = FirstBlock;
  int32_t at = 0;
  uint8_t* unit[4];
  for (int64_t done = 0; done < Size; done += Width) {
    if (b->Length - at >= Width) {  // the common case: the unit lies in one block
      std::reverse(b->Bytes.get() + at, b->Bytes.get() + at + Width);
      at += Width;
    } else {
      for (int32_t i = 0; i < Width; ++i) {
        while (at == b->Length) b = b->Next, at = 0;
        unit[i] = b->Bytes.get() + at++;
      }
      for (int32_t i = 0; i < Width / 2; ++i) std::swap(*unit[i], *unit[Width - 1 - i]);
    }
    if (at == b->Length && b->Next) b = b->Next, at = 0;
  }
}

void TVQEditorDataBuffered::TranslateBytesInPlace(const char16_t* Decode, TSingleByteEncoder Encode) {
  // The table is built once; the flag is raised only when a byte without a counterpart actually occurs.
  uint8_t table[256];
  bool lost[256];
  const bool flag = UnmappableCharFound;
  for (int i = 0; i < 256; ++i) {
    UnmappableCharFound = false;
    table[i] = Encode(Decode[i]);
    lost[i] = UnmappableCharFound;
  }
  UnmappableCharFound = flag;
  bool anyLost = false;
  for (TVQDataBuffer* b = FirstBlock; b; b = b->Next) {
    uint8_t* bytes = b->Bytes.get();
    for (int32_t i = 0; i < b->Length; ++i) {
      anyLost |= lost[bytes[i]];
      bytes[i] = table[bytes[i]];
    }
  }
  if (anyLost) UnmappableCharFound = true;
}

void TVQEditorDataBuffered::ConvertToBytesInPlace(TVQEditDataFormat SourceFormat, TVQFormatEncoder& Encoder) {
  TVQDataBuffer* w = FirstBlock;  // where the next byte goes
  int32_t wAt = 0;
  int64_t written = 0;
  {
    PosVQEdit start;
    InitPos(start);
    TBlockFetch f(Chain(), start);
    TVQStatefulSourceReader reader(SourceFormat, DataFormat);
    uint8_t out[8];
    assert(Encoder.MaxStepBytes() <= static_cast<int32_t>(sizeof out));
    // The reading rules look up to kReadLookBack bytes behind the cursor (a UTF-8 continuation byte checks
    // whether it stands between the halves of a supplementary character), so output bound for those bytes
    // waits here until the reader has moved past them: a byte written there could join the source bytes after
    // it into a character they do not hold. Output never passes the reader, so what waits is at most the
    // look-back and one step.
    uint8_t held[kReadLookBack + sizeof out];
    int32_t heldCount = 0;
    auto store = [&](int64_t upTo) {
      int32_t n = 0;
      for (; n < heldCount && written < upTo; ++n, ++written) {
        if (wAt == w->Length) w = w->Next, wAt = 0;
        w->Bytes[wAt++] = held[n];
      }
      std::copy(held + n, held + heldCount, held);
      heldCount -= n;
    };
    auto emit = [&](int32_t n) {
      for (int32_t i = 0; i < n; ++i) {
        assert(heldCount < static_cast<int32_t>(sizeof held));
        held[heldCount++] = out[i];
        assert(written + heldCount <= f.Offset() && "the in-place conversion overtook its reader");
      }
    };
    while (reader.HasMore(f)) {
      store(f.Offset() - kReadLookBack);
      if (std::optional<char16_t> u = reader.ReadSourceChar(f)) emit(Encoder.Put(*u, out));
    }
    emit(Encoder.Finish(out));
    store(f.Offset());
  }
  if (written == 0) {
    FreeAllBlocks();
  } else {
    w->Length = wAt;
    while (LastBlock != w) FreeBlock(LastBlock);
  }
  RenumberFrom(nullptr);
}

void TVQEditorDataBuffered::ConvertToNewChain(TVQEditDataFormat SourceFormat, TVQFormatEncoder& Encoder) {
  TBlockSink sink(Encoder.MaxStepBytes());
  const bool indicLookBack = !StatefulDataFormats.Contains(SourceFormat) && IndicDataFormats.Contains(DataFormat);
  {
    PosVQEdit start;
    InitPos(start);
    TBlockFetch f(Chain(), start);
    TVQStatefulSourceReader reader(SourceFormat, DataFormat);
    while (reader.HasMore(f)) {
      const std::optional<char16_t> u = reader.ReadSourceChar(f);
      if (!u) continue;
      if (sink.MakeRoom(kDataBlockSize)) {
        // A block is full: the old blocks that the reader will not read again go.
        TVQDataBuffer* keep = FirstBlockStillRead(Chain(), f, indicLookBack);
        while (FirstBlock && FirstBlock != keep) FreeBlock(FirstBlock);
      }
      sink.Wrote(Encoder.Put(*u, sink.Out()));
    }
    sink.Write(kDataBlockSize, [&](uint8_t* out) { return Encoder.Finish(out); });
  }
  auto [first, last] = sink.Release();
  AdoptChain(first, last);
}
