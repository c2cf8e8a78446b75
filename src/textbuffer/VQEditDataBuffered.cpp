// The editable block buffer: chain upkeep, constructors, loading from a stream, signature stripping and the
// operations that work on the whole chain (truncation, reset, compaction, position checks).
//
// Every structural change of the chain goes through the few upkeep helpers here (add, split, free, detach,
// renumber), which keep FirstBlock, LastBlock, the block starts and Size in agreement, so that the edits only
// decide which blocks to touch.
#include "textbuffer/VQEditDataBuffered.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <exception>

#include "textbuffer/VQEditDataSignatures.h"
#include "textbuffer/VQEditDataStreamIO.h"
#include "textbuffer/VQEditDataUnicodeString.h"

TVQEditorDataBuffered::TVQEditorDataBuffered() {
  DataFormat = dfUtf16LE;
  ApplyFormat();
}

TVQEditorDataBuffered::~TVQEditorDataBuffered() {
  StopWorkers();
  FreeAllBlocks();
  DropStreamHandle();
}

// ---- Chain upkeep.

TVQDataBuffer* TVQEditorDataBuffered::AddBlockAfter(TVQDataBuffer* After, int32_t Capacity, int64_t StreamPos) {
  assert((After || !FirstBlock) && "a block without a predecessor in a chain that has blocks");
  auto* b = new TVQDataBuffer(After, Capacity, StreamPos);
  if (!After) FirstBlock = b;
  if (After == LastBlock) LastBlock = b;
  return b;
}

TVQDataBuffer* TVQEditorDataBuffered::AddBlockBefore(TVQDataBuffer* Before, int32_t Capacity, int64_t StreamPos) {
  assert(Before && "AddBlockBefore needs a block");
  if (Before->Prev) return AddBlockAfter(Before->Prev, Capacity, StreamPos);
  auto* b = new TVQDataBuffer(nullptr, Capacity, StreamPos);
  b->Next = Before;
  Before->Prev = b;
  b->Start = Before->Start;
  FirstBlock = b;
  return b;
}

void TVQEditorDataBuffered::SplitBlock(TVQDataBuffer* B, int32_t At) {
  B->Split(At, kDataBlockSize);
  if (B == LastBlock) LastBlock = B->Next;
}

void TVQEditorDataBuffered::DetachBlock(TVQDataBuffer* B) {
  if (lookupHint_.load(std::memory_order_relaxed) == B) lookupHint_.store(nullptr, std::memory_order_relaxed);
  if (B == FirstBlock) FirstBlock = B->Next;
  if (B == LastBlock) LastBlock = B->Prev;
  B->MoveAfter(nullptr);
}

void TVQEditorDataBuffered::FreeBlock(TVQDataBuffer* B) {
  DetachBlock(B);
  delete B;
}

void TVQEditorDataBuffered::FreeAllBlocks() {
  while (LastBlock) FreeBlock(LastBlock);
}

void TVQEditorDataBuffered::RenumberFrom(TVQDataBuffer* Anchor, TVQDataBuffer* Through) {
  TVQDataBuffer* b = Anchor ? Anchor : FirstBlock;
  if (b && !Anchor) b->Start = 0;
  // An edit left by an exception may have touched blocks after Through: then every start is recomputed.
  bool untouched = false;
  const bool mayStop = Through && std::uncaught_exceptions() == 0;
  for (; b && b->Next; b = b->Next) {
    const int64_t next = b->Start + b->Length;
    untouched = untouched || b == Through;
    // Past Through every block is off by the same amount: one that is right means all the rest are.
    if (mayStop && untouched && b->Next->Start == next) {
      b = LastBlock;
      break;
    }
    b->Next->Start = next;
  }
  assert(b == LastBlock && "LastBlock is not the end of the chain");
  Size = LastBlock ? LastBlock->Start + LastBlock->Length : 0;
}

void TVQEditorDataBuffered::LocateBlock(PosVQEdit& Pos) const {
  TVQDataBuffer* near = lookupHint_.load(std::memory_order_relaxed);
  const int64_t fromEnds = std::min(Pos.Offset, Size - Pos.Offset);
  if (near && (near->Start > Pos.Offset ? near->Start - Pos.Offset : Pos.Offset - near->Start) < fromEnds) {
    Pos.Block = near;
    SyncBlockPos(Chain(), Pos);
  } else {
    InitBlockPos(Chain(), Pos);
  }
  if (Pos.Block) lookupHint_.store(Pos.Block, std::memory_order_relaxed);
}

void TVQEditorDataBuffered::MakeWritable(TVQDataBuffer* B) {
  if (B->StreamPos < 0) return;
  // Pinned while it leaves the cache, so that another thread's load cannot drop its bytes in between.
  TBlockPin pin(B, BackingStream(), RandomAccess);
  if (B->StreamPos >= 0) B->MakeDirty();
}

PosVQEdit TVQEditorDataBuffered::Placed(const PosVQEdit& Pos) const {
  PosVQEdit p = Pos;
  const TVQDataBuffer* b = p.Block;
  const bool placed = b ? b->Start + p.BlockOffset == p.Offset && p.BlockOffset >= 0 &&
                              (p.BlockOffset < b->Length || (p.BlockOffset == b->Length && b == LastBlock))
                        : !FirstBlock;
  if (!placed) {
    p.Block = nullptr;
    InitBlockPos(Chain(), p);
  }
  return p;
}

PosVQEdit TVQEditorDataBuffered::PlacedForBytes(const PosVQEdit& Pos) const {
  PosVQEdit p = Placed(Pos);
  const int64_t aligned = AlignToStoredChar(p.Offset);
  if (aligned != p.Offset) {
    p.Offset = aligned;
    p.Block = nullptr;
    InitBlockPos(Chain(), p);
  }
  return p;
}

void TVQEditorDataBuffered::PlacePos(PosVQEdit& Pos, TVQDataBuffer* B, int32_t At) const {
  if (!B) {
    B = LastBlock;
    At = B ? B->Length : 0;
  }
  if (B && At == B->Length && B->Next) {
    B = B->Next;
    At = 0;
  }
  Pos.Block = B;
  Pos.BlockOffset = B ? At : 0;
  Pos.Offset = B ? B->Start + At : 0;
}

void TVQEditorDataBuffered::AppendCopied(const uint8_t* Bytes, int64_t Count) {
  for (int64_t at = 0; at < Count;) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(Count - at, kDataBlockSize));
    TVQDataBuffer* b = AddBlockAfter(LastBlock, n, -1);
    b->InsertBytes(0, Bytes + at, n, 0);
    at += n;
  }
  RenumberFrom(nullptr);
}

// ---- Constructors.

TVQEditorDataBufferedPtr TVQEditorDataBuffered::CreateFromBytes(std::string_view Bytes) {
  return CreateFromEncoded(Bytes, dfBytes);
}

TVQEditorDataBufferedPtr TVQEditorDataBuffered::CreateFromEncoded(std::string_view Bytes, TVQEditDataFormat Format) {
  auto b = std::make_unique<TVQEditorDataBuffered>();
  b->DataFormat = Format;
  b->ApplyFormat();
  b->AppendCopied(reinterpret_cast<const uint8_t*>(Bytes.data()), static_cast<int64_t>(Bytes.size()));
  // As the memory buffer: the reading rules of the fixed widths need whole units.
  if (b->FixedCharWidth > 1) b->TruncateToWholeChars();
  return b;
}

TVQEditorDataBufferedPtr TVQEditorDataBuffered::CreateFromText(std::u16string_view Text, TVQEditDataFormat Format) {
  if (!Text.empty() && Format != dfBytes && Format != dfUtf16LE) {
    TVQEditorDataUnicodeString source{std::u16string(Text)};
    PosVQEdit start;
    return CreateConvertedRange(source, start, source.Size, Format);
  }
  auto b = std::make_unique<TVQEditorDataBuffered>();
  b->DataFormat = Format;
  b->ApplyFormat();
  // Block by block, so that no second copy of a long text is made.
  constexpr size_t kUnitsPerBlock = kDataBlockSize / 2;
  uint8_t bytes[kDataBlockSize];
  for (size_t at = 0; at < Text.size(); at += kUnitsPerBlock) {
    const size_t n = std::min(kUnitsPerBlock, Text.size() - at);
    for (size_t i = 0; i < n; ++i) {
      bytes[2 * i] = static_cast<uint8_t>(Text[at + i] & 0xFF);
      bytes[2 * i + 1] = static_cast<uint8_t>(Text[at + i] >> 8);
    }
    TVQDataBuffer* block = b->AddBlockAfter(b->LastBlock, static_cast<int32_t>(2 * n), -1);
    block->InsertBytes(0, bytes, static_cast<int32_t>(2 * n), 0);
  }
  b->RenumberFrom(nullptr);
  return b;
}

TVQEditorDataBufferedPtr TVQEditorDataBuffered::DataFromClipboardHandle(std::string_view Handle, uint8_t& X,
                                                                        uint8_t& Y) {
  X = Y = 0;
  if (Handle.empty()) return nullptr;
  const auto n = static_cast<size_t>(static_cast<uint8_t>(Handle[0]));
  // The block must hold its header and at least one byte of content.
  if (n < 1 || Handle.size() < n + 2) return nullptr;
  const auto format = static_cast<uint8_t>(Handle[1]);
  if (format > kMaxClipboardFormat) return nullptr;
  if (n >= 2) X = static_cast<uint8_t>(Handle[2]);
  if (n >= 3) Y = static_cast<uint8_t>(Handle[3]);
  return CreateFromEncoded(Handle.substr(n + 1), format);
}

// ---- Loading.

void TVQEditorDataBuffered::LoadFromStream(TStream& Stream, TVQEditDataFormat Format) {
  LoadBlocks(Stream, nullptr, false, Format);
}

void TVQEditorDataBuffered::LoadFromStream(std::unique_ptr<TStream>& Stream, bool KeepStream, bool RandomAccess,
                                           TVQEditDataFormat Format) {
  LoadBlocks(*Stream, KeepStream ? &Stream : nullptr, RandomAccess, Format);
}

void TVQEditorDataBuffered::LoadBlocks(TStream& Stream, std::unique_ptr<TStream>* Keep, bool RandomAccess,
                                       TVQEditDataFormat Format) {
  if (Observer) Observer->BeginReset();
  try {
    ClearData();
    const int64_t start = Stream.Position();
    const int64_t size = std::max<int64_t>(Stream.Size() - start, 0);
    if (Keep) {
      SetBackingStream(std::move(*Keep));
      this->RandomAccess = RandomAccess;
    }
    for (int64_t at = 0; at < size;) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(size - at, kDataBlockSize));
      TVQDataBuffer* b;
      if (Keep) {
        // Nothing is read: the block remembers where its bytes are, counted from where the stream stood.
        b = AddBlockAfter(LastBlock, 0, start + at);
      } else {
        b = AddBlockAfter(LastBlock, kDataBlockSize, -1);
        if (ReadAvailable(Stream, b->Bytes.get(), n) != n) RaiseContentShortened();
      }
      b->Length = n;
      at += n;
    }
    RenumberFrom(nullptr);
    if (Size > 0 && Format != dfBytes) {
      StripSignature(Format);
    } else {
      DataFormat = Format;
      ApplyFormat();
    }
  } catch (...) {
    ClearData();
    DataFormat = Format;
    ApplyFormat();
    if (Observer) Observer->EndReset();
    throw;
  }
  if (Observer) Observer->EndReset();
}

void TVQEditorDataBuffered::StripSignature(TVQEditDataFormat DefaultFormat) {
  TVQEditDataFormat format = DefaultFormat;
  int32_t length = 0;
  if (FirstBlock) {
    TBlockPin pin(FirstBlock, BackingStream(), RandomAccess);
    const auto n = static_cast<size_t>(std::min(FirstBlock->Length, kMaxSignatureLength));
    length = DetectSignature(std::string_view(reinterpret_cast<const char*>(pin.Bytes()), n), format);
  }
  if (length > 0) {
    // A head cut needs no bytes: a clean block stays clean, its stream position moved on.
    FirstBlock->DeleteBytes(0, length);
    if (FirstBlock->Length == 0 && FirstBlock->Next) FreeBlock(FirstBlock);
    RenumberFrom(nullptr);
  }
  HasSignature = length > 0;
  DataFormat = format;
  ApplyFormat();
  if (FixedCharWidth > 1) TruncateToWholeChars();
}

// ---- Chain-wide operations.

void TVQEditorDataBuffered::ClearData() {
  TVQEditorDataBinary::ClearData();
  FreeAllBlocks();
  Size = 0;
  ReleaseStream(false);
  HasSignature = false;
}

bool TVQEditorDataBuffered::IsValidPos(const PosVQEdit& Pos) const {
  if (Pos.Offset < 0 || Pos.Offset > Size) return false;
  if (Size == 0) return Pos.Block == FirstBlock && Pos.BlockOffset == 0;
  const TVQDataBuffer* b = Pos.Block;
  if (!b || Pos.BlockOffset < 0 || Pos.BlockOffset > b->Length) return false;
  if (Pos.BlockOffset == b->Length && b != LastBlock) return false;
  return b->Start + Pos.BlockOffset == Pos.Offset && IsValidOffset(Pos.Offset);
}

void TVQEditorDataBuffered::TruncateToWholeChars() {
  if (FixedCharWidth <= 1) return;
  int64_t cut = Size % FixedCharWidth;
  if (cut == 0) return;
  TEditBracket bracket(*this, Size - cut);
  while (LastBlock && cut >= LastBlock->Length) {
    cut -= LastBlock->Length;
    FreeBlock(LastBlock);
  }
  // A tail cut: a clean block keeps its stream position.
  if (LastBlock && cut > 0) LastBlock->DeleteBytes(LastBlock->Length - static_cast<int32_t>(cut), LastBlock->Length);
  RenumberFrom(LastBlock ? LastBlock->Prev : nullptr);
}

void TVQEditorDataBuffered::ResetKeepBlock() {
  {
    TEditBracket bracket(*this, 0);
    if (FirstBlock) {
      while (LastBlock != FirstBlock) FreeBlock(LastBlock);
      FirstBlock->DeleteBytes(0, FirstBlock->Length);
    }
    RenumberFrom(nullptr);
  }
  ReleaseStream(false);
}

void TVQEditorDataBuffered::CompactBlocks() {
  // Workers hold pointers into the bytes that move.
  TEditBracket bracket(*this, Size);
  for (TVQDataBuffer* b = FirstBlock; b; b = b->Next)
    if (b->StreamPos < 0 && b->Capacity - b->Length > kCompactSlack) b->SetCapacity(b->Length);
}
