// The block buffer's copies, byte ranges, comparisons, clipboard blocks and XML form.
//
// All of them walk the chain a block at a time, each block pinned only while its bytes are used, so that they
// work on a file of any size in the bounded memory of the block cache. A large copy of a random-access
// stream-backed range reads nothing: its blocks become references into the same stream, and the copy a sharer.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "text/VQXMLwrite.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

// Reads a stretch of a chain piece by piece: each piece is the rest of one block, cut to the bytes left, with the
// block pinned while the piece is in use (until the next call).
class TPieceReader {
 public:
  TPieceReader(const TVQBlockChain& Chain, const PosVQEdit& Start, int64_t Count)
      : chain_(Chain), block_(Start.Block), off_(Start.BlockOffset), left_(Count) {}

  // The next piece; false at the end of the stretch.
  bool Next(const uint8_t*& Bytes, int32_t& Length) {
    while (left_ > 0 && block_) {
      if (off_ >= block_->Length) {
        block_ = block_->Next;
        off_ = 0;
        continue;
      }
      Length = static_cast<int32_t>(std::min<int64_t>(block_->Length - off_, left_));
      pin_.Reset(block_, chain_.Stream, chain_.RandomAccess, chain_.Use);
      Bytes = pin_.Bytes() + off_;
      off_ += Length;
      left_ -= Length;
      return true;
    }
    return false;
  }

 private:
  TVQBlockChain chain_;
  TVQDataBuffer* block_;
  int32_t off_;
  int64_t left_;
  TBlockPin pin_;
};

// Compares the first Count bytes of two stretches read piece by piece (the pieces may be cut differently).
bool EqualStretches(TPieceReader& A, TPieceReader& B, int64_t Count) {
  const uint8_t *a = nullptr, *b = nullptr;
  int32_t na = 0, nb = 0;
  while (Count > 0) {
    if (na == 0 && !A.Next(a, na)) return false;
    if (nb == 0 && !B.Next(b, nb)) return false;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>({na, nb, Count}));
    if (std::memcmp(a, b, static_cast<size_t>(n)) != 0) return false;
    a += n, b += n, na -= n, nb -= n, Count -= n;
  }
  return true;
}

}  // namespace

TVQEditorDataPtr TVQEditorDataBuffered::CopyRange(const PosVQEdit& Pos, int64_t Stop) const {
  return CopyRangeBuffered(Pos, Stop);
}

TVQEditorDataBufferedPtr TVQEditorDataBuffered::CopyRangeBuffered(const PosVQEdit& Pos, int64_t Stop) const {
  // A copy of raw bytes never splits a stored character, as an edit never does.
  PosVQEdit p = PlacedForBytes(Pos);
  Stop = AlignToStoredChar(Stop);
  if (Stop < p.Offset) {
    std::swap(p.Offset, Stop);
    InitPos(p);
  }
  auto c = std::make_unique<TVQEditorDataBuffered>();
  c->DataFormat = DataFormat;
  c->ApplyFormat();
  const bool share = RandomAccess && BackingStream() && Stop - p.Offset > kShareStreamAbove;
  bool shared = false;
  TVQDataBuffer* b = p.Block;
  int32_t off = p.BlockOffset;
  for (int64_t left = Stop - p.Offset; left > 0 && b; b = b->Next, off = 0) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(b->Length - off, left));
    if (n <= 0) continue;
    if (share && b->StreamPos >= 0) {
      TVQDataBuffer* ref = c->AddBlockAfter(c->LastBlock, 0, b->StreamPos + off);
      ref->Length = n;
      shared = true;
    } else {
      TBlockPin pin(b, BackingStream(), RandomAccess);
      const uint8_t* bytes = pin.Bytes() + off;
      int32_t done = 0;
      if (c->LastBlock) done = std::min(FreeRoom(c->LastBlock), n);
      if (done > 0) c->LastBlock->InsertBytes(c->LastBlock->Length, bytes, done, 0);
      if (done < n) {
        const auto capacity = static_cast<int32_t>(std::min<int64_t>(left - done, kDataBlockSize));
        c->AddBlockAfter(c->LastBlock, capacity, -1)->InsertBytes(0, bytes, n - done, done);
      }
    }
    left -= n;
  }
  c->RenumberFrom(nullptr);
  if (shared) AddSharer(*c);
  return c;
}

void TVQEditorDataBuffered::GetRangeBytes(const PosVQEdit& Pos, ByteString& Bytes, int64_t Stop) const {
  GetRangeBytes(Pos, Bytes, Stop, TBlockUse::Keep);
}

void TVQEditorDataBuffered::GetRangeBytes(const PosVQEdit& Pos, ByteString& Bytes, int64_t Stop, TBlockUse Use) const {
  PosVQEdit p = Placed(Pos);
  if (Stop < p.Offset) {
    std::swap(p.Offset, Stop);
    InitPos(p);
  }
  Bytes.clear();
  Bytes.reserve(static_cast<size_t>(Stop - p.Offset));
  TStream* source = BackingStream();
  if (!RandomAccess || !source || Stop - p.Offset < kDataBlockSize) {
    TVQBlockChain chain = Chain();
    chain.Use = Use;
    TPieceReader in(chain, p, Stop - p.Offset);
    const uint8_t* piece;
    int32_t n;
    while (in.Next(piece, n)) Bytes.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(n));
    return;
  }
  // A scan copies out window after window of a block's size or more from a file it reads once: the bytes of a
  // block that is not in memory go straight from the backing stream into Bytes, so the block is neither loaded
  // into fresh memory nor pushed into the cache (where it would evict the blocks that other readers keep using).
  // Shorter ranges are read through the cache, as a reader that comes back to the same place (an editor) wants.
  TVQDataBuffer* b = p.Block;
  int32_t off = p.BlockOffset;
  for (int64_t left = Stop - p.Offset; left > 0 && b; b = b->Next, off = 0) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(b->Length - off, left));
    if (n <= 0) continue;
    if (b->StreamPos < 0) {
      Bytes.append(reinterpret_cast<const char*>(b->Bytes.get()) + off, static_cast<size_t>(n));
    } else {
      const size_t at = Bytes.size();
      Bytes.resize(at + static_cast<size_t>(n));
      b->ReadCleanBytes(*source, off, n, reinterpret_cast<uint8_t*>(Bytes.data()) + at);
    }
    left -= n;
  }
}

bool TVQEditorDataBuffered::RangesEqual(const PosVQEdit& PosA, const PosVQEdit& PosB, int64_t StopA,
                                        int64_t StopB) const {
  const int64_t countA = StopA - PosA.Offset;
  if (countA <= 0) return true;
  if (StopB - PosB.Offset < countA) return false;
  TPieceReader a(Chain(), Placed(PosA), countA), b(Chain(), Placed(PosB), countA);
  return EqualStretches(a, b, countA);
}

bool TVQEditorDataBuffered::SameContent(const TVQEditorData& Other) const {
  const auto* o = dynamic_cast<const TVQEditorDataBuffered*>(&Other);
  if (!o || o->Size != Size) return false;
  PosVQEdit p, q;
  InitPos(p);
  o->InitPos(q);
  TPieceReader a(Chain(), p, Size), b(o->Chain(), q, Size);
  return EqualStretches(a, b, Size);
}

ByteString TVQEditorDataBuffered::GetClipboardHandle(bool WithHeader, uint8_t X, uint8_t Y) const {
  ByteString block;
  block.reserve(static_cast<size_t>(Size + (WithHeader ? 4 : MinCharWidth)));
  if (WithHeader) block += {char(3), static_cast<char>(DataFormat), static_cast<char>(X), static_cast<char>(Y)};
  PosVQEdit p;
  InitPos(p);
  TPieceReader in(Chain(), p, Size);
  const uint8_t* piece;
  int32_t n;
  while (in.Next(piece, n)) block.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(n));
  if (!WithHeader) block.append(static_cast<size_t>(MinCharWidth), '\0');
  return block;
}

void TVQEditorDataBuffered::WriteToXML(TVQXMLWriter& Writer, bool Base64) const {
  Writer.WriteRawAttribute("format", DataFormatNamesUTF8[DataFormat]);
  if (Size == 0) {
    Writer.WriteRawBytes(std::string_view());  // closes the start tag, as the memory buffer's form does
    return;
  }
  int32_t pending = 0;
  uint8_t first = 0, second = 0;
  for (TVQDataBuffer* b = FirstBlock; b; b = b->Next) {
    TBlockPin pin(b, BackingStream(), RandomAccess);
    if (Base64)
      b->WriteBase64(Writer, pending, b == LastBlock, second, first);
    else
      b->WriteHex(Writer);
  }
}
