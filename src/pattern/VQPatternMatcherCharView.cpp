// TPatternMatcher: the char view, the in-place reading of the characters of one byte.
//
// The interpreter reads a character at a time. Through a block buffer each read opens a window on the block that
// holds it and pins that block (two atomic operations on a clean block) for one byte; the char view instead keeps
// one block pinned while the reads stay in it and reads its bytes directly. A byte is read in place only where it
// is a character of its own (an ASCII byte in UTF-8, any byte of a byte-per-character format), which is also what
// the buffer reads there, so the results never depend on the view; every other character goes to the buffer.
//
// A read just outside the viewed block (across a seam, forward or backward) moves the view to the neighbouring
// block that holds the byte; a place further away is looked up in the chain. The view's pin is released when the
// search ends, so no pin outlives a search (the buffer may be edited or freed between searches).
#include "pattern/VQPatternMatcher.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

// The block after b with content, or nullptr.
TVQDataBuffer* NextWithContent(TVQDataBuffer* b) {
  for (b = b->Next; b && b->Length == 0; b = b->Next) {
  }
  return b;
}

TVQDataBuffer* PrevWithContent(TVQDataBuffer* b) {
  for (b = b->Prev; b && b->Length == 0; b = b->Prev) {
  }
  return b;
}

bool BlockHolds(const TVQDataBuffer* b, int64_t at) { return b && at >= b->Start && at < b->Start + b->Length; }

}  // namespace

void TPatternMatcher::BeginCharView() {
  DropCharView();
  charLayout_ = TRepeatBytes::None;
  charTable_ = nullptr;
  charBytes_ = nullptr;
  charLo_ = charHi_ = 0;
  if (!FastScans || text16_ || byteLayout_ == TRepeatBytes::None) return;
  if (dataKind_ == TDataKind::Memory && bytes_ && !windowed_) {
    charBytes_ = bytes_;
    charLo_ = winLo_;
    charHi_ = winHi_;
  } else if (dataKind_ != TDataKind::Blocks) {
    return;
  }
  charLayout_ = byteLayout_;
  charTable_ = byteLayout_ == TRepeatBytes::SingleByte ? byteTable_ : nullptr;
}

void TPatternMatcher::DropCharView() {
  charBlocks_ = false;
  if (!charBlock_) return;
  charPin_.Release();
  charBlock_ = charNext_ = nullptr;
  charBytes_ = nullptr;
  charLo_ = charHi_ = 0;
}

bool TPatternMatcher::ViewCharsAt(int64_t at) const {
  if (!charBlocks_ || at < 0 || at >= Data->Size) return false;
  TVQDataBuffer* b = nullptr;
  if (charBlock_) {
    if (BlockHolds(charNext_, at)) {
      b = charNext_;
    } else if (TVQDataBuffer* prev = PrevWithContent(charBlock_); at < charLo_ && BlockHolds(prev, at)) {
      b = prev;
    }
  }
  if (!b) {
    PosVQEdit q;
    q.Offset = at;
    Data->InitPos(q);
    b = q.Block;
    if (!BlockHolds(b, at)) return false;
  }
  const auto* blocks = static_cast<const TVQEditorDataBuffered*>(Data);
  charPin_.Reset(b, blocks->BackingStream(), blocks->RandomAccess, TBlockUse::Pass);
  if (!charPin_.Bytes()) {
    charPin_.Release();
    charBlock_ = charNext_ = nullptr;
    charBytes_ = nullptr;
    charLo_ = charHi_ = 0;
    return false;
  }
  charBlock_ = b;
  charNext_ = NextWithContent(b);
  charBytes_ = charPin_.Bytes();
  charLo_ = b->Start;
  charHi_ = b->Start + b->Length;
  return true;
}
