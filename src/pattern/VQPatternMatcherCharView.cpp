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
//
// Through the forward reader each read is a call that builds a cursor over the reader's window; the view reads
// that window in place instead, as long as the reader leaves it where it was (a read of another character through
// the reader may move it, which the view sees by the window's bounds). A read outside it moves the window: to the
// byte read and a little before it, so that the few characters an attempt reads back (a word boundary, a
// back-reference) do not move it again, and half a window back for a read before the window.
#include <algorithm>

#include "pattern/VQPatternMatcher.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataStreamReader.h"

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
  } else if (dataKind_ != TDataKind::Blocks && dataKind_ != TDataKind::Reader) {
    return;
  }
  charLayout_ = byteLayout_;
  charTable_ = byteLayout_ == TRepeatBytes::SingleByte ? byteTable_ : nullptr;
}

void TPatternMatcher::DropCharView() {
  charMoves_ = false;
  if (charReader_) {
    charReader_ = nullptr;
    charBytes_ = nullptr;
    charLo_ = charHi_ = 0;
  }
  if (!charBlock_) return;
  charPin_.Release();
  charBlock_ = charNext_ = nullptr;
  charBytes_ = nullptr;
  charLo_ = charHi_ = 0;
}

bool TPatternMatcher::ViewCharsAt(int64_t at) const {
  if (!charMoves_ || at < 0 || at >= Data->Size) return false;
  return dataKind_ == TDataKind::Reader ? ViewReaderCharsAt(at) : ViewBlockCharsAt(at);
}

bool TPatternMatcher::ViewReaderCharsAt(int64_t at) const {
  const auto* reader = static_cast<const TVQEditorDataStreamReader*>(Data);
  const auto holds = [reader, at] {
    return reader->WindowStart() >= 0 && at >= reader->WindowStart() &&
           at < reader->WindowStart() + reader->WindowLength();
  };
  if (!holds()) {
    const int64_t back =
        at < charLo_ && charReader_ ? reader->WindowSize() / 2 : std::min<int64_t>(4096, reader->WindowSize() / 4);
    reader->FillWindow(std::max<int64_t>(0, at - back));
    // A stream that ended early: the reader's own read raises the error.
    if (!holds()) return false;
  }
  charReader_ = reader;
  charBytes_ = reader->WindowData();
  charLo_ = reader->WindowStart();
  charHi_ = charLo_ + reader->WindowLength();
  return true;
}

bool TPatternMatcher::ViewBlockCharsAt(int64_t at) const {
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
