// Placing positions in a block chain, and the block cursor's moves across seams.
#include "textbuffer/VQEditDataBlockFetch.h"

namespace {

// The block holding Offset when walking forward from B: the last block that starts at or before it (blocks of
// length 0 on the way are passed, so that a seam belongs to the block that starts there).
TVQDataBuffer* WalkForward(TVQDataBuffer* b, int64_t offset) {
  while (b->Next && b->Next->Start <= offset) b = b->Next;
  return b;
}

TVQDataBuffer* WalkBackward(TVQDataBuffer* b, int64_t offset) {
  while (b->Prev && b->Start > offset) b = b->Prev;
  return b;
}

void Place(PosVQEdit& Pos, TVQDataBuffer* b) {
  Pos.Block = b;
  Pos.BlockOffset = b ? static_cast<int32_t>(Pos.Offset - b->Start) : 0;
}

}  // namespace

void InitBlockPos(const TVQBlockChain& Chain, PosVQEdit& Pos) {
  if (!Chain.First) return Place(Pos, nullptr);
  if (Pos.Offset > Chain.Size / 2) return Place(Pos, WalkBackward(Chain.Last, Pos.Offset));
  Place(Pos, WalkForward(Chain.First, Pos.Offset));
}

void SyncBlockPos(const TVQBlockChain& Chain, PosVQEdit& Pos) {
  if (!Pos.Block) return InitBlockPos(Chain, Pos);
  Place(Pos, WalkBackward(WalkForward(Pos.Block, Pos.Offset), Pos.Offset));
}

void TBlockFetch::PlaceAfresh(const PosVQEdit& Pos) {
  PosVQEdit p = Pos;
  SyncBlockPos(chain_, p);
  block_ = p.Block;
  blockOffset_ = p.BlockOffset;
}

void TBlockFetch::SetOffset(int64_t offset) {
  assert(offset >= 0 && offset <= chain_.Size && "fetch offset outside the content");
  offset_ = offset;
  if (!block_) return;
  TVQDataBuffer* b = WalkBackward(WalkForward(block_, offset), offset);
  if (b != block_) {
    block_ = b;
    pin_.Release();
    bytes_ = nullptr;
  }
  // A chain whose blocks before the offset were freed leaves the walk on a block that starts after it: reading
  // there would touch memory before the block.
  assert(offset >= block_->Start && offset - block_->Start <= block_->Length &&
         "the block that holds the offset is no longer in the chain");
  blockOffset_ = static_cast<int32_t>(offset - block_->Start);
}

void TBlockFetch::StepToNextBlock() {
  assert(block_->Next && "the chain ends before its size");
  do {
    block_ = block_->Next;
  } while (block_->Length == 0 && block_->Next);
  blockOffset_ = 0;
  pin_.Release();
  bytes_ = nullptr;
}

void TBlockFetch::StepToPrevBlock() {
  assert(block_->Prev && "the chain starts after offset 0");
  do {
    block_ = block_->Prev;
  } while (block_->Length == 0 && block_->Prev);
  blockOffset_ = block_->Length;
  pin_.Release();
  bytes_ = nullptr;
}

void TBlockFetch::MakeResident() {
  pin_.Reset(block_, chain_.Stream, chain_.RandomAccess, chain_.Use);
  bytes_ = pin_.Bytes();
}

void TBlockFetch::StoreTo(PosVQEdit& Pos) const {
  Pos.Offset = offset_;
  Pos.Block = block_;
  Pos.BlockOffset = blockOffset_;
}
