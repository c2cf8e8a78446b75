// The hex editor model: TVQEditorHex shows a buffer as rows of bytes (an address, the bytes as pairs of
// hexadecimal digits, the same bytes as characters) and edits the bytes directly; its caret stands in one of the
// two panes, on either digit of a byte in the hexadecimal one. It is a recording linear editor, so the editor
// windows, the search panel and the clipboard drive it like the text editor.
//
// Rows and top rows are 64-bit: a row number is an offset divided by the bytes per row, and files of any size
// page, scroll and repaint. Addresses of 4 GB and more take more than 8 digits; the address column then widens
// to the digits the buffer's last address needs, and every width that depends on it follows.
//
// Files: VQEditHex.cpp (carets, selections, views, the central caret move and how kept positions follow the
// buffer's edits), VQEditHexLayout.cpp (metrics, layout, painting, scrolling, coupling of the two views, points
// and positions), VQEditHexCommands.cpp (caret and selection commands, the search range, find ranges, instant
// search, the word and bytes at the caret). Window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "editor/VQEditLinear.h"

// The caret of one view of the hex editor: a byte offset, the pane it stands in, and in the hexadecimal pane the
// digit (SecondNibble: the low one).
class THexCaretPos : public TLinearCaretPos {
 public:
  THexCaretPos() = default;
  // SecondNibble is kept only in the hexadecimal pane.
  THexCaretPos(bool InHexPane, bool SecondNibble, int64_t Offset)
      : TLinearCaretPos(Offset), InHexPane(InHexPane), SecondNibble(InHexPane && SecondNibble) {}

  bool InHexPane = false;
  bool SecondNibble = false;

  // Both clones copy everything, so undo puts the caret back into its pane and digit.
  std::unique_ptr<TCaretPos> Clone() const override { return std::make_unique<THexCaretPos>(*this); }
  std::unique_ptr<TCaretPos> CloneOffset() const override { return std::make_unique<THexCaretPos>(*this); }
  // Offset and both flags equal; false for a position of another kind.
  bool Equals(const TCaretPos& Other) const override;
};

// A contiguous byte range of the hex editor: StartOffset is the anchor, EndOffset the caret's end (below
// StartOffset for a backward range). Never rectangular. Empty when both offsets are equal; an empty range
// contains no position.
class THexSelectionRange : public TSelectionRange {
 public:
  THexSelectionRange() = default;
  THexSelectionRange(int64_t Start, int64_t End) : StartOffset(Start), EndOffset(End) {}
  THexSelectionRange(const THexSelectionRange& Other)
      : StartOffset(Other.StartOffset),
        EndOffset(Other.EndOffset),
        startPos_(Other.startPos_),
        endPos_(Other.endPos_) {}
  THexSelectionRange& operator=(const THexSelectionRange& Other) {
    StartOffset = Other.StartOffset;
    EndOffset = Other.EndOffset;
    return *this;
  }

  int64_t StartOffset = 0;
  int64_t EndOffset = 0;

  int64_t Lower() const { return StartOffset < EndOffset ? StartOffset : EndOffset; }
  int64_t Upper() const { return StartOffset < EndOffset ? EndOffset : StartOffset; }
  bool Empty() const { return StartOffset == EndOffset; }
  void Set(int64_t Start, int64_t End) {
    StartOffset = Start;
    EndOffset = End;
  }

  // Scratch carets at the two offsets, in the panes last given to them (SetPanes).
  const TCaretPos& StartPos() const override;
  const TCaretPos& EndPos() const override;
  void SetPanes(bool InHexPane, bool SecondNibble);
  std::unique_ptr<TSelectionRange> Clone() const override;
  std::unique_ptr<TSelectionRange> CloneOffsets() const override;
  bool ContainsPos(const TCaretPos& Pos) const override;          // Lower <= p <= Upper
  bool ContainsPosHalfOpen(const TCaretPos& Pos) const override;  // Lower <= p < Upper
  bool ContainsPosInside(const TCaretPos& Pos) const override;    // Lower < p < Upper
  bool ContainsOffset(int64_t P) const { return !Empty() && P >= Lower() && P <= Upper(); }
  // Both offsets equal, in the same order or swapped.
  bool Equals(const TSelectionRange& Other) const override;
  bool IsForward() const override { return EndOffset >= StartOffset; }
  // Other, ordered, lies within this range, ordered, ends included.
  bool ContainsRange(const TSelectionRange& Other) const override;

 private:
  mutable THexCaretPos startPos_, endPos_;
};

// The two offsets of any linear range (a hex range, a linear range, or -1 for other kinds).
void RangeOffsets(const TSelectionRange& Range, int64_t& Start, int64_t& End);
