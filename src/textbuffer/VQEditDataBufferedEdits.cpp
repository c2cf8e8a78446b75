// The twelve edits of the block buffer across its blocks, and the three steps they share: inserting raw bytes,
// removing a range (optionally into a new buffer for undo) and replacing a range in place.
//
// The rules aim at little block work: inserts fill free capacity first (also that of the block before the
// insertion point), grow a block to kDataBlockSize before making new ones and split a block only when the bytes
// cannot fit; another block buffer's blocks are merged while the result fits and linked in as copies otherwise,
// or as references into the backing stream that both buffers share, which are never read; deletions kept for
// undo move whole blocks into the undo object; a replace overwrites in place as far as old and new bytes overlap
// and only then removes or inserts the difference.
//
// No edit splits the stored bytes of one character: a position or a stop between the halves of a character beyond
// U+FFFF (UTF-8, UTF-32) is taken at the start of its sequence (PlacedForBytes, AlignToStoredChar), so deleting
// from there removes the whole character, deleting up to there keeps it, and an insertion lands before it.
//
// Each structural step ends by renumbering the block starts from an anchor, the block just before the edit point
// (whose start no edit changes), which also sets Size; a step that fails midway (a block that cannot be read)
// renumbers on the way out, so the chain stays consistent even when the edit is incomplete.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

// Bytes of two formats can be mixed without conversion: equal formats, or either is raw bytes (0).
bool Compatible(TVQEditDataFormat A, TVQEditDataFormat B) { return A == B || A == 0 || B == 0; }

// Bytes of a byte buffer that is not a block buffer are taken over in pieces of at most this size.
constexpr int64_t kForeignChunk = 1 << 20;

// Runs its function when it goes out of scope, also while an exception passes: the edits renumber the chain so.
template <class F>
struct TAtExit {
  F f;
  ~TAtExit() { f(); }
};
// Spelled out for compilers that do not deduce an aggregate's template arguments (clang before 17).
template <class F>
TAtExit(F) -> TAtExit<F>;

}  // namespace

// ---- Shared steps.

void TVQEditorDataBuffered::PrepareEmpty(PosVQEdit& Pos) {
  if (Size != 0 || !FirstBlock) return;
  while (LastBlock != FirstBlock) FreeBlock(LastBlock);
  MakeWritable(FirstBlock);  // length 0: nothing is read
  if (FirstBlock->Capacity == 0) FreeBlock(FirstBlock);
  PlacePos(Pos, FirstBlock, 0);
}

void TVQEditorDataBuffered::InsertRawBytes(PosVQEdit& Pos, const uint8_t* Bytes, int64_t Count, int64_t FirstIndex) {
  if (Count <= 0) return;
  PrepareEmpty(Pos);
  const uint8_t* src = Bytes + FirstIndex;
  TVQDataBuffer* b = Pos.Block;
  int32_t at = Pos.BlockOffset;
  // At the start of a block, free room at the end of the one before is used first.
  if (b && at == 0 && b->Prev && FreeRoom(b->Prev) > 0) {
    b = b->Prev;
    at = b->Length;
  }
  TVQDataBuffer* const anchor = b ? b->Prev : nullptr;
  {
    TAtExit renumber{[&] { RenumberFrom(anchor, b); }};
    int64_t left = Count;
    while (left > 0) {
      if (!b) {  // past the last block
        const auto n = static_cast<int32_t>(std::min<int64_t>(left, kDataBlockSize));
        b = AddBlockAfter(LastBlock, kDataBlockSize, -1);
        b->InsertBytes(0, src, n, 0);
        src += n, left -= n, at = n;
      } else if (b->Length + left <= kDataBlockSize) {  // fits, growing the block when needed
        MakeWritable(b);
        if (b->Capacity < b->Length + left) b->SetCapacity(kDataBlockSize);
        b->InsertBytes(at, src, static_cast<int32_t>(left), 0);
        at += static_cast<int32_t>(left);
        left = 0;
      } else if (at == b->Length) {  // at the end: fill the free room, then go on in the next block
        const int32_t n = std::min<int32_t>(FreeRoom(b), static_cast<int32_t>(std::min<int64_t>(left, kDataBlockSize)));
        if (n > 0) b->InsertBytes(at, src, n, 0);
        src += n, left -= n;
        b = b->Next;
        at = 0;
      } else if (at == 0) {  // at the start: a new full block before it
        const auto n = static_cast<int32_t>(std::min<int64_t>(left, kDataBlockSize));
        AddBlockBefore(b, kDataBlockSize, -1)->InsertBytes(0, src, n, 0);
        src += n, left -= n;
      } else {  // inside: split, then go on at the end of the head
        SplitBlock(b, at);
      }
    }
  }
  PlacePos(Pos, b, at);
}

TVQDataBuffer* TVQEditorDataBuffered::LinkPieceCopy(TVQDataBuffer* Where, bool Before, const TVQEditorDataBuffered& D,
                                                    TVQDataBuffer* S, int32_t From, int32_t Length, bool Shared) {
  const bool reference = Shared && S->StreamPos >= 0;
  const int32_t capacity = reference ? 0 : kDataBlockSize;
  const int64_t streamPos = reference ? S->StreamPos + From : -1;
  TVQDataBuffer* b = Before ? AddBlockBefore(Where, capacity, streamPos) : AddBlockAfter(Where, capacity, streamPos);
  if (reference) {
    b->Length = Length;
  } else {
    TBlockPin pin(S, D.BackingStream(), D.RandomAccess);
    b->InsertBytes(0, pin.Bytes(), Length, From);
  }
  return b;
}

void TVQEditorDataBuffered::InsertPieces(TVQDataBuffer*& T, int32_t& t, const TVQEditorDataBuffered& D,
                                         TVQDataBuffer* S, int32_t From, bool Shared) {
  for (; S; S = S->Next, From = 0) {
    const int32_t len = S->Length - From;
    if (len <= 0) continue;
    for (;;) {
      if (!T) {  // an empty chain
        T = LinkPieceCopy(LastBlock, false, D, S, From, len, Shared);
        t = T->Length;
        break;
      }
      if (T->Length + len <= kDataBlockSize) {  // merged: fits (in its free room, or grown)
        MakeWritable(T);
        if (T->Capacity < T->Length + len) T->SetCapacity(kDataBlockSize);
        TBlockPin pin(S, D.BackingStream(), D.RandomAccess);
        T->InsertBytes(t, pin.Bytes(), len, From);
        t += len;
        break;
      }
      if (t > 0 && t < T->Length) {  // inside T: split and retry at the end of its head
        SplitBlock(T, t);
        continue;
      }
      if (t > 0 && T->Next && T->Next->Length + len <= kDataBlockSize) {  // the next block has room
        T = T->Next;
        t = 0;
        continue;
      }
      // A copy of the piece (or a reference into the shared stream) after T, or before it at offset 0.
      T = LinkPieceCopy(T, t == 0, D, S, From, len, Shared);
      t = T->Length;
      break;
    }
  }
}

void TVQEditorDataBuffered::InsertBlocks(PosVQEdit& Pos, const TVQEditorDataBuffered& D, bool Shared) {
  if (D.Size == 0) return;
  PrepareEmpty(Pos);
  TVQDataBuffer* T;
  int32_t t;
  TVQDataBuffer* anchor = nullptr;
  {
    TVQDataBuffer* through = nullptr;  // T once it is set
    TAtExit renumber{[&] { RenumberFrom(anchor, through); }};
    if (Pos.Offset == 0) {
      TVQDataBuffer* old = FirstBlock;
      if (old && FreeRoom(old) >= D.Size) {  // everything goes to the front of the first block
        T = old;
        t = 0;
        for (TVQDataBuffer* S = D.FirstBlock; S; S = S->Next) {
          if (S->Length == 0) continue;
          TBlockPin pin(S, D.BackingStream(), D.RandomAccess);
          T->InsertBytes(t, pin.Bytes(), S->Length, 0);
          t += S->Length;
        }
      } else {  // copies of D's blocks become the front of the chain
        T = nullptr;
        for (TVQDataBuffer* S = D.FirstBlock; S; S = S->Next) {
          if (S->Length == 0) continue;
          T = old ? LinkPieceCopy(old, true, D, S, 0, S->Length, Shared)
                  : LinkPieceCopy(LastBlock, false, D, S, 0, S->Length, Shared);
        }
        if (old && old->Length == 0) FreeBlock(old);  // the kept block of an empty buffer, too small to reuse
        t = T->Length;
      }
    } else {
      T = Pos.Block;
      t = Pos.BlockOffset;
      if (t == 0) {  // at a seam: the end of the block before
        T = T->Prev;
        t = T->Length;
      }
      anchor = T;
      InsertPieces(T, t, D, D.FirstBlock, 0, Shared);
      through = T;
    }
  }
  PlacePos(Pos, T, t);
}

void TVQEditorDataBuffered::RemoveBytes(TVQDataBuffer*& B, int32_t& Off, int64_t Count, TVQEditorDataBuffered* Into) {
  while (Count > 0) {
    assert(B && "a range beyond the end of the content");
    if (Off >= B->Length) {
      B = B->Next;
      Off = 0;
      continue;
    }
    const int32_t rest = B->Length - Off;
    if (rest > Count) {  // inside the block: nothing left after it
      const auto n = static_cast<int32_t>(Count);
      if (Into) Into->AppendPieceOf(*this, B, Off, n, Count);
      if (Off > 0) MakeWritable(B);  // a cut from the front needs no bytes; one inside does
      B->DeleteBytes(Off, Off + n);
      return;
    }
    if (Off > 0) {  // the block's tail (needs no bytes)
      if (Into) Into->AppendPieceOf(*this, B, Off, rest, Count);
      B->DeleteBytes(Off, B->Length);
      Count -= rest;
      B = B->Next;
      Off = 0;
      continue;
    }
    TVQDataBuffer* next = B->Next;  // the whole block
    if (Into)
      MoveBlockInto(*Into, B);
    else
      FreeBlock(B);
    Count -= rest;
    B = next;
  }
}

void TVQEditorDataBuffered::AppendPieceOf(const TVQEditorDataBuffered& Source, TVQDataBuffer* S, int32_t From,
                                          int32_t Length, int64_t CountLeft) {
  TBlockPin pin(S, Source.BackingStream(), Source.RandomAccess);
  if (LastBlock && FreeRoom(LastBlock) >= Length) {
    LastBlock->InsertBytes(LastBlock->Length, pin.Bytes(), Length, From);
    return;
  }
  const auto capacity = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(CountLeft, Length), kDataBlockSize));
  AddBlockAfter(LastBlock, capacity, -1)->InsertBytes(0, pin.Bytes(), Length, From);
}

void TVQEditorDataBuffered::MoveBlockInto(TVQEditorDataBuffered& R, TVQDataBuffer* B) {
  if (B->StreamPos >= 0) {
    if (RandomAccess && BackingStream()) {
      // The block keeps referring to the stream: R shares it.
      if (!R.stream_) AddSharer(R);
    } else {
      MakeWritable(B);  // a stream read in order cannot give the bytes again: read them now
    }
  }
  DetachBlock(B);
  if (R.LastBlock) {
    B->MoveAfter(R.LastBlock);
  } else {
    R.FirstBlock = B;
  }
  R.LastBlock = B;
}

void TVQEditorDataBuffered::RemoveRange(PosVQEdit& Pos, int64_t Count, TVQEditorDataBuffered* Into) {
  TVQDataBuffer* b = Pos.Block;
  int32_t off = Pos.BlockOffset;
  TVQDataBuffer* const anchor = b ? b->Prev : nullptr;
  {
    TAtExit renumber{[&] {
      RenumberFrom(anchor, b);
      if (Into) Into->RenumberFrom(nullptr);
    }};
    RemoveBytes(b, off, Count, Into);
  }
  PlacePos(Pos, b, off);
}

TVQEditorDataBufferedPtr TVQEditorDataBuffered::DeleteRangeToData(PosVQEdit& Pos, int64_t StopOffset) {
  auto r = std::make_unique<TVQEditorDataBuffered>();
  r->DataFormat = DataFormat;
  r->ApplyFormat();
  RemoveRange(Pos, StopOffset - Pos.Offset, r.get());
  return r;
}

void TVQEditorDataBuffered::ReplaceRawRange(PosVQEdit& Pos, const TVQEditorDataBuffered& N, bool Shared,
                                            int64_t StopOffset) {
  TEditBracket bracket(*this, Pos.Offset);
  if (Size == 0) {  // nothing to overwrite: an insertion into an empty buffer
    InsertBlocks(Pos, N, Shared);
    return;
  }
  TVQDataBuffer* const anchor = Pos.Block->Prev;
  TVQDataBuffer* W = Pos.Block;  // the write point
  int32_t w = Pos.BlockOffset;
  TVQDataBuffer* S = N.FirstBlock;  // the next new byte
  int32_t s = 0;
  int64_t oldLeft = StopOffset - Pos.Offset, newLeft = N.Size;
  {
    TAtExit renumber{[&] { RenumberFrom(anchor, W); }};
    // 1. Overwrite in place while old and new bytes are left.
    while (oldLeft > 0 && newLeft > 0) {
      if (s >= S->Length) {
        S = S->Next;
        s = 0;
        continue;
      }
      if (w >= W->Length) {  // at the end of W, old bytes go on in the next block: fill W's free room first
        const int32_t n = std::min<int32_t>(FreeRoom(W), S->Length - s);
        if (n > 0) {
          TBlockPin pin(S, N.BackingStream(), N.RandomAccess);
          W->InsertBytes(w, pin.Bytes(), n, s);
          w += n, s += n, newLeft -= n;
        } else {
          W = W->Next;
          w = 0;
        }
        continue;
      }
      const auto n = static_cast<int32_t>(std::min<int64_t>({W->Length - w, S->Length - s, oldLeft, newLeft}));
      MakeWritable(W);
      TBlockPin pin(S, N.BackingStream(), N.RandomAccess);
      W->CopyBytesInto(w, *S, s, s + n);
      w += n, s += n, oldLeft -= n, newLeft -= n;
    }
    // 2. Old bytes left: removed as DeleteRange removes them.
    if (oldLeft > 0) RemoveBytes(W, w, oldLeft, nullptr);
    // 3. New bytes left: inserted at the write point by the rules of InsertData.
    if (newLeft > 0) {
      if (w == 0 && W->Prev) {
        W = W->Prev;
        w = W->Length;
      }
      InsertPieces(W, w, N, S, s, Shared);
    }
  }
  PlacePos(Pos, W, w);
}

// ---- Reports.

void TVQEditorDataBuffered::ReportInsert(TVQEditorDataPtr* Kept, const TVQEditorData* Lent, int64_t Offset,
                                         int64_t Count) {
  const bool wants = ObserverWantsInsertedData();
  if (Loading) {
    ReportAppended(wants ? Lent : nullptr, Count);
  } else {
    TVQEditorDataPtr data;
    if (wants && Kept) data = std::move(*Kept);
    ReportInserted(std::move(data), Offset, Count);
  }
}

// ---- Deleting.

void TVQEditorDataBuffered::DeleteRange(PosVQEdit& Pos, int64_t Stop) {
  assert(Stop >= Pos.Offset && Stop <= Size && "DeleteRange needs Pos <= Stop <= Size");
  Pos = PlacedForBytes(Pos);
  Stop = AlignToStoredChar(Stop);
  const int64_t offset = Pos.Offset, count = Stop - offset;
  const bool keep = ObserverWantsDeletedData();
  TEditBracket bracket(*this, offset);
  if (keep) {
    TVQEditorDataBufferedPtr removed = DeleteRangeToData(Pos, Stop);
    ReportDeleted(std::move(removed), offset, count);
    return;
  }
  RemoveRange(Pos, count, nullptr);
  ReportDeleted(nullptr, offset, count);
}

// ---- Inserting.

void TVQEditorDataBuffered::InsertForeignBytes(PosVQEdit& Pos, const TVQEditorDataBinary& Data, int64_t From,
                                               int64_t Count) {
  if (Count <= 0) return;
  if (const auto* memory = dynamic_cast<const TVQEditorDataBigBuffer*>(&Data)) {
    InsertRawBytes(Pos, memory->Bytes(), Count, From);
    return;
  }
  ByteString piece;
  for (int64_t at = From; at < From + Count; at += kForeignChunk) {
    Data.GetBytesBetween(piece, at, std::min(at + kForeignChunk, From + Count));
    InsertRawBytes(Pos, reinterpret_cast<const uint8_t*>(piece.data()), static_cast<int64_t>(piece.size()), 0);
  }
}

void TVQEditorDataBuffered::InsertDataFrom(PosVQEdit& Pos, const TVQEditorData& Data, TVQEditorDataPtr* Owned) {
  const auto* binary = dynamic_cast<const TVQEditorDataBinary*>(&Data);
  if (!binary || !Compatible(Data.DataFormat, DataFormat)) {
    TVQEditorDataPtr converted = CreateConverted(Data, DataFormat);
    InsertDataFrom(Pos, *converted, &converted);
    return;
  }
  if (&Data == this) {  // the buffer's own content: a copy first, since the chain changes under the insert
    TVQEditorDataPtr copy = CopyRange(Placed(PosVQEdit{}), Size);
    InsertDataFrom(Pos, *copy, &copy);
    return;
  }
  Pos = PlacedForBytes(Pos);
  const int64_t offset = Pos.Offset;
  if (const auto* d = dynamic_cast<const TVQEditorDataBuffered*>(&Data)) {
    const bool shared = BackingStream() && d->BackingStream() == BackingStream();
    TEditBracket bracket(*this, offset);
    InsertBlocks(Pos, *d, shared);
    ReportInsert(Owned, d, offset, d->Size);
    return;
  }
  // Another byte buffer (a memory buffer): it takes this buffer's format when it is handed over; one that stays
  // with the caller gives the bytes that format would keep of it.
  int64_t count = Data.Size;
  if (Owned)
    static_cast<TVQEditorDataBinary&>(**Owned).SetFormat(DataFormat);
  else if (Data.DataFormat != DataFormat && FixedCharWidth > 1)
    count -= count % FixedCharWidth;
  count = std::min(count, Data.Size);
  TEditBracket bracket(*this, offset);
  InsertForeignBytes(Pos, *binary, 0, count);
  ReportInsert(Owned, &Data, offset, count);
}

void TVQEditorDataBuffered::InsertData(PosVQEdit& Pos, TVQEditorDataPtr& Data) {
  assert(Data && "InsertData without data");
  InsertDataFrom(Pos, *Data, &Data);
}

void TVQEditorDataBuffered::InsertDataCopy(PosVQEdit& Pos, const TVQEditorData& Data) {
  const bool byteData = dynamic_cast<const TVQEditorDataBinary*>(&Data) && Compatible(Data.DataFormat, DataFormat);
  if (byteData && ObserverWantsInsertedData()) {
    PosVQEdit start;
    Data.InitPos(start);
    TVQEditorDataPtr copy = Data.CopyRange(start, Data.Size);
    InsertData(Pos, copy);
    return;
  }
  InsertDataFrom(Pos, Data, nullptr);
}

void TVQEditorDataBuffered::InsertDataAndFree(PosVQEdit& Pos, TVQEditorDataPtr Data) {
  InsertData(Pos, Data);
}  // Data is released here unless the observer took it

void TVQEditorDataBuffered::InsertText(PosVQEdit& Pos, std::u16string_view S) {
  TVQEditorDataPtr text = CreateFromText(S, DataFormat);
  InsertData(Pos, text);
}

void TVQEditorDataBuffered::InsertBytes(PosVQEdit& Pos, std::string_view Bytes, int64_t Count) {
  if (Count <= 0 || Count > static_cast<int64_t>(Bytes.size())) Count = static_cast<int64_t>(Bytes.size());
  Pos = PlacedForBytes(Pos);
  const int64_t offset = Pos.Offset;
  TEditBracket bracket(*this, offset);
  InsertRawBytes(Pos, reinterpret_cast<const uint8_t*>(Bytes.data()), Count, 0);
  TVQEditorDataPtr data;
  if (ObserverWantsInsertedData())
    data = TVQEditorDataBigBuffer::CreateFromEncoded(Bytes.substr(0, static_cast<size_t>(Count)), DataFormat);
  ReportInserted(std::move(data), offset, Count);
}

void TVQEditorDataBuffered::InsertRange(PosVQEdit& Pos, const TVQEditorData& Source, const PosVQEdit& SourcePos,
                                        int64_t SourceStop) {
  assert(SourceStop >= SourcePos.Offset && "InsertRange needs SourcePos <= SourceStop");
  const int64_t count = SourceStop - SourcePos.Offset;
  const auto* binary = dynamic_cast<const TVQEditorDataBinary*>(&Source);
  if (!binary || !Compatible(Source.DataFormat, DataFormat)) {
    TVQEditorDataPtr converted = CreateConvertedRange(Source, SourcePos, SourceStop, DataFormat);
    InsertData(Pos, converted);
    return;
  }
  if (!Loading && ObserverWantsInsertedData()) {  // the observer keeps a copy of the range
    TVQEditorDataPtr copy = Source.CopyRange(SourcePos, SourceStop);
    InsertData(Pos, copy);
    return;
  }
  if (const auto* memory = dynamic_cast<const TVQEditorDataBigBuffer*>(&Source)) {
    Pos = PlacedForBytes(Pos);
    const int64_t offset = Pos.Offset;
    TEditBracket bracket(*this, offset);
    InsertForeignBytes(Pos, *memory, SourcePos.Offset, count);
    ReportInsert(nullptr, memory, offset, count);
    return;
  }
  TVQEditorDataPtr copy = Source.CopyRange(SourcePos, SourceStop);
  InsertData(Pos, copy);
}

// ---- Replacing.

void TVQEditorDataBuffered::ReplaceAndReport(PosVQEdit& Pos, const TVQEditorDataBuffered& N, TVQEditorDataPtr* Kept,
                                             int64_t Stop) {
  assert(Stop >= Pos.Offset && Stop <= Size && "a replacement needs Pos <= Stop <= Size");
  Pos = PlacedForBytes(Pos);
  Stop = std::max(AlignToStoredChar(Stop), Pos.Offset);
  const int64_t offset = Pos.Offset, oldLength = Stop - offset, newLength = N.Size;
  TVQEditorDataPtr old;
  if (ObserverWantsDeletedData()) old = CopyRange(Pos, Stop);
  const bool shared = BackingStream() && N.BackingStream() == BackingStream();
  ReplaceRawRange(Pos, N, shared, Stop);
  // After the bracket has closed.
  TVQEditorDataPtr data;
  if (Kept && ObserverWantsInsertedData()) data = std::move(*Kept);
  ReportReplaced(std::move(old), std::move(data), offset, oldLength, newLength);
}

void TVQEditorDataBuffered::ReplaceFrom(PosVQEdit& Pos, const TVQEditorData& Data, TVQEditorDataPtr* Owned,
                                        int64_t Stop) {
  const auto* d = dynamic_cast<const TVQEditorDataBuffered*>(&Data);
  if (d && d != this && Compatible(d->DataFormat, DataFormat)) {
    ReplaceAndReport(Pos, *d, Owned, Stop);
    return;
  }
  TVQEditorDataPtr n;
  const auto* binary = dynamic_cast<const TVQEditorDataBinary*>(&Data);
  if (d == this) {
    n = CopyRange(Placed(PosVQEdit{}), Size);
  } else if (binary && Compatible(Data.DataFormat, DataFormat)) {
    // Bytes already in a compatible format are taken as they are.
    ByteString bytes;
    Data.GetBytesBetween(bytes, 0, Data.Size);
    n = CreateFromEncoded(bytes, DataFormat);
  } else {
    n = CreateConverted(Data, DataFormat);
  }
  ReplaceAndReport(Pos, static_cast<const TVQEditorDataBuffered&>(*n), &n, Stop);
}

void TVQEditorDataBuffered::ReplaceWithData(PosVQEdit& Pos, TVQEditorDataPtr& Data, int64_t Stop) {
  assert(Data && "ReplaceWithData without data");
  ReplaceFrom(Pos, *Data, &Data, Stop);
}

void TVQEditorDataBuffered::ReplaceWithDataCopy(PosVQEdit& Pos, const TVQEditorData& Data, int64_t Stop) {
  const bool byteData = dynamic_cast<const TVQEditorDataBinary*>(&Data) && Compatible(Data.DataFormat, DataFormat);
  if (byteData && ObserverWantsInsertedData()) {
    PosVQEdit start;
    Data.InitPos(start);
    TVQEditorDataPtr copy = Data.CopyRange(start, Data.Size);
    ReplaceWithData(Pos, copy, Stop);
    return;
  }
  ReplaceFrom(Pos, Data, nullptr, Stop);
}

void TVQEditorDataBuffered::ReplaceWithDataAndFree(PosVQEdit& Pos, TVQEditorDataPtr Data, int64_t Stop) {
  ReplaceWithData(Pos, Data, Stop);
}  // Data is released here unless the observer took it

void TVQEditorDataBuffered::ReplaceWithText(PosVQEdit& Pos, std::u16string_view S, int64_t Stop) {
  TVQEditorDataPtr n = CreateFromText(S, DataFormat);
  ReplaceAndReport(Pos, static_cast<const TVQEditorDataBuffered&>(*n), &n, Stop);
}

void TVQEditorDataBuffered::ReplaceWithBytes(PosVQEdit& Pos, std::string_view Bytes, int64_t Stop) {
  TVQEditorDataPtr n = CreateFromBytes(Bytes);
  ReplaceAndReport(Pos, static_cast<const TVQEditorDataBuffered&>(*n), &n, Stop);
}
