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
// search, the word and bytes at the caret), VQEditHexTyping.cpp (typed digits and characters and the undo steps
// of typed digits), VQEditHexEdit.cpp (deleting, letter case, duplicating, moving, swapping, dropping, inserting
// and the replace operations of the search panel), VQEditHexClipboard.cpp (copy, cut and paste, hexadecimal text
// as bytes). Window thread only.
#pragma once

#include <QColor>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "editor/VQEditUndo.h"
#include "editor/VQFontMetrics.h"

class TVQEditorView;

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

// Undo step of hexadecimal digits typed in insert mode: the first digit of a byte inserts it (low digit 0), the
// second completes it. Successive digits at the following offsets merge into one step.
class TVQEditorUndoHexTyping : public TVQEditorUndoItem {
 public:
  TVQEditorUndoHexTyping(TVQLinearUndoEditor& Editor, std::unique_ptr<TVQEditorUndoSelection> SelectionItem,
                         bool AwaitingSecondNibble, uint8_t Byte, int64_t Offset);

  int64_t Offset;                                         // the first inserted byte
  bool AwaitingSecondNibble;                              // the last byte has had only its first digit
  std::string Bytes;                                      // the inserted bytes with their current values
  std::unique_ptr<TVQEditorUndoSelection> SelectionItem;  // carets and selections before and after

  QString GetCaption() const override;
  QString GetDescription() const override;
  TUndoItem* Merge(TUndoItem& Newer) override;
  void Undo() override;
  void Redo() override;
};

// Undo step of hexadecimal digits typed over existing bytes. OldBytes is empty for a byte that did not exist.
class TVQEditorUndoHexTypeOver : public TVQEditorUndoItem {
 public:
  TVQEditorUndoHexTypeOver(TVQLinearUndoEditor& Editor, std::unique_ptr<TVQEditorUndoSelection> SelectionItem,
                           uint8_t NewByte, uint8_t OldByte, bool SecondNibble, int64_t Offset);

  int64_t Offset;
  bool SecondNibble;          // the keystroke that made the step was a byte's second digit
  bool AwaitingSecondNibble;  // the last byte has had only its first digit
  std::string NewBytes, OldBytes;
  std::unique_ptr<TVQEditorUndoSelection> SelectionItem;

  QString GetCaption() const override;
  QString GetDescription() const override;
  TUndoItem* Merge(TUndoItem& Newer) override;
  void Undo() override;
  void Redo() override;
};

// The two offsets of any linear range (a hex range, a linear range, or -1 for other kinds).
void RangeOffsets(const TSelectionRange& Range, int64_t& Start, int64_t& End);

// The hex editor model. Geometry is in character cells (every cell CellWidth pixels wide) and rows (row pitch:
// LineHeight + ExtraLineSpacing pixels). A row of a view holds the address (AddressDigits digits), two spaces,
// the hexadecimal pane (byte k at cells 3k + k div 8 and the next one) and the character pane (byte k at cell k).
class TVQEditorHex : public TVQLinearUndoEditor {
 public:
  // No rows pending: the first row is the largest row number, the last -1.
  static constexpr int64_t kNoPendingFirst = INT64_MAX;
  // The construction presets, used until the main view's window exists.
  static constexpr int kPresetBytesPerRow = 8, kPresetHexWidth = 25, kPresetCharWidth = 8, kPresetRowWidth = 43;
  // Cells a caret scrolls past the edge when it leaves the view sideways.
  static constexpr int kHorzScrollStep = 12;
  // The smallest address column; addresses of 4 GB and more widen it.
  static constexpr int kMinAddressDigits = 8;

  explicit TVQEditorHex(TVQEditorBaseView* View);
  ~TVQEditorHex() override;

  // ---- State (per view arrays are indexed by avMain and avAlternate).
  std::array<int32_t, kViewCount> HorzScrollMax{}, HorzScroll{};
  int32_t FixedBytesPerRow = 0;  // 0 or less: as many as fit the view's width
  std::array<QRect, kViewCount> CaretRect{};
  std::array<std::unique_ptr<THexCaretPos>, kViewCount> Carets;
  std::array<std::unique_ptr<THexSelectionRange>, kViewCount> Selections;
  std::unique_ptr<THexSelectionRange> SearchRange;
  std::array<int64_t, kViewCount> TopRow{};
  int64_t CoupledDistance = 0;
  int32_t ExtraFontHeight = 0, ExtraLineSpacing = 0, ExtraFontWidth = 0;
  int32_t CellWidth = 0, LineHeight = 0;
  std::array<int32_t, kViewCount> VisibleRows{1, 1};
  int32_t AddressDigits = kMinAddressDigits;
  std::array<int32_t, kViewCount> BytesPerRow{kPresetBytesPerRow, kPresetBytesPerRow};
  int32_t CoupledBytesPerRow = kPresetBytesPerRow;
  std::array<int32_t, kViewCount> RowWidth{kPresetRowWidth, kPresetRowWidth};
  std::array<int32_t, kViewCount> HexWidth{kPresetHexWidth, kPresetHexWidth};
  std::array<int32_t, kViewCount> CharWidth{kPresetCharWidth, kPresetCharWidth};
  bool KeepDeletedData = false;
  TVQEditorDataPtr KeptData;
  std::array<int64_t, kViewCount> PendingFirstRow{kNoPendingFirst, kNoPendingFirst};
  std::array<int64_t, kViewCount> PendingLastRow{-1, -1};
  bool InLayoutChange = false, LayoutChangePending = false;

  // ---- Small queries.
  int64_t DataSize() const;
  // The last row of a view: the size divided by the bytes per row (an empty row when the size is a multiple).
  int64_t LastRow(TAlternateView View) const;
  int32_t RowPitch() const { return LineHeight + ExtraLineSpacing; }
  // The view's window when it exists (the editor window's painting and measuring side), else null.
  TVQEditorView* Window(TAlternateView View) const;
  // The digits an address of this buffer needs: 8, or more from 4 GB on.
  int32_t AddressDigitsFor(int64_t Size) const;
  THexCaretPos& ViewCaret(TAlternateView View) { return *Carets[View]; }
  const THexCaretPos& ViewCaret(TAlternateView View) const { return *Carets[View]; }
  THexSelectionRange& ViewSelection(TAlternateView View) { return *Selections[View]; }

  // ---- Construction and views.
  std::unique_ptr<TVQViewableEditor> CloneForView(TVQEditorBaseView* View) override;
  std::unique_ptr<TVQViewableEditor> CreateLikeForView(TVQEditorBaseView* View) override;
  void SetActiveView(TAlternateView View) override;
  void SetAlternateView(TVQEditorBaseView* View, bool Flag) override;

  // The one caret move: clamps Offset, records the move, sets the caret, tells the views and repaints the old
  // and new rows (or scrolls the caret into view in the active view).
  void MoveCaret(bool InHexPane, bool SecondNibble, TAlternateView View, int64_t Offset);

  // ---- Carets and selections.
  const TCaretPos& GetCaret() const override { return *Carets[ActiveView]; }
  const TCaretPos* GetOtherCaret() const override;
  void SetCaret(const TCaretPos& Pos) override;
  void SetOtherCaret(const TCaretPos* Pos) override;
  int64_t GetCaretOffset() const override { return Carets[ActiveView]->Offset; }
  int64_t GetViewCaretOffset(TAlternateView View) const override;
  void SetCaretOffset(int64_t Offset) override { SetViewCaretOffset(ActiveView, Offset); }
  void SetViewCaretOffset(TAlternateView View, int64_t Offset) override;
  const TSelectionRange& GetSelection() const override { return *Selections[ActiveView]; }
  const TSelectionRange* GetOtherSelection() const override;
  bool HasSelection() const override { return !Selections[ActiveView]->Empty(); }
  bool HasOtherSelection() const override;
  int64_t GetSelectionStartOffset() const override { return Selections[ActiveView]->StartOffset; }
  int64_t GetSelectionEndOffset() const override { return Selections[ActiveView]->EndOffset; }
  void SetSelection(const TSelectionRange& Range) override;
  const TSelectionRange& GetSearchRange() const override { return *SearchRange; }
  bool HasSearchRange() const override { return !SearchRange->Empty(); }
  void GetCaretRect(QRect& Rect) override { Rect = CaretRect[ActiveView]; }
  bool CaretRightEdge() override { return false; }
  bool IsRightToLeft() override { return false; }
  bool PointInMargin(int /*X*/, int /*Y*/, bool /*Flag*/, TAlternateView /*View*/) override { return false; }
  void RecalcPositions() override {}
  void DataCleared() override {}

  // ---- Buffer observer: every kept position follows the buffer's edits.
  bool WantsDeletedData() override;
  bool WantsInsertedData() override;
  void Deleted(TVQEditorDataPtr OldData, int64_t Length, int64_t Offset) override;
  void Inserted(TVQEditorDataPtr NewData, int64_t Length, int64_t Offset) override;
  void Appended(const TVQEditorData* NewData, int64_t Length) override;
  void Replaced(TVQEditorDataPtr OldData, TVQEditorDataPtr NewData, int64_t NewLength, int64_t OldLength,
                int64_t Offset) override;
  void EndReset() override;

  // ---- Layout (VQEditHexLayout.cpp).
  void LayoutChanged() override;
  void RecalcLayout() override;
  void BeginLayoutChange() override;
  void EndLayoutChange() override;
  void SetExtraSpacing(int32_t FontHeight, int32_t LineSpacing, int32_t FontWidth);
  void SetBytesPerRow(int32_t Count);
  void RelayoutViews();
  void UpdateVisibleLines(TAlternateView View) override;
  virtual void AlternateLayoutChanged();

  // ---- Painting.
  // Paints rows FirstRow to LastRow of a view (collected while updates are locked).
  virtual void PaintRows(TAlternateView View, int64_t LastRow, int64_t FirstRow);
  // Paints the two panes of one row from Origin (the row's left edge, scrolled): RowText holds HexWidth + CharWidth
  // cells; the ranges are ordered (Lower, Upper), -1 when there is none.
  virtual void PaintRowText(const std::u16string& RowText, const QPoint& Origin, TAlternateView View, bool CaretRow,
                            int64_t SearchUpper, int64_t SearchLower, int64_t SelectionUpper, int64_t SelectionLower,
                            int64_t RowStart);
  // Called after a row's address is painted, before its panes.
  virtual void RowAddressPainted(const QPoint& /*Origin*/, TAlternateView /*View*/, int64_t /*Row*/) {}
  // How a model that colours bytes shows them from Offset on, up to End: colours (invalid ones are the view's) and
  // the font style (kUnderlineStyle added for underlined text).
  struct THexRunStyle {
    QColor Background, Text;
    TFontStyleIndex Style = 0;
    int64_t End = INT64_MAX;
  };
  static constexpr TFontStyleIndex kUnderlineStyle = 4;
  // The colouring of the byte at Offset of a row of View; false for plain bytes (a plain hex editor colours none).
  virtual bool ByteRunStyle(TAlternateView /*View*/, int64_t /*Offset*/, bool /*CaretRow*/, THexRunStyle& /*Style*/) {
    return false;
  }
  void PaintRect(const QRect& Rect, TAlternateView View) override;
  void PaintLinesForPrint(int64_t FirstLine, int64_t LastLine, bool OnlyVisible) override;
  void InvalidateView(TAlternateView View) override;
  void DoEndUpdate(bool Scroll) override;
  void RepaintCaretLine(TAlternateView View) override;
  void UpdateCaretPos(TAlternateView View) override;
  void InvalidateOffsets(TAlternateView View, int64_t Offset1, int64_t Offset2);
  void InvalidateRangeChange(TAlternateView View, int64_t NewUpper, int64_t NewLower, int64_t OldUpper,
                             int64_t OldLower);
  // The address, two spaces, and HexWidth + CharWidth cells of one row, as painted (bytes of the row given).
  std::u16string RowAddressText(int64_t RowStart) const;
  std::u16string RowPaneText(TAlternateView View, const uint8_t* Bytes, int Count) const;
  // The character a byte shows in the character pane.
  static char16_t ByteChar(uint8_t Byte);

  // ---- Scrolling and coupling.
  void GetScrollInfo(Qt::Orientation Bar, TVQScrollInfo& Info, TAlternateView View, int& Scale) override;
  bool ScrollBy(uint8_t Directions, TAlternateView View, int Count, bool ToEnd, bool ByPage) override;
  void ScrollToX(int X, TAlternateView View) override { SetHorzScroll(View, X); }
  void ScrollToLineIndex(int64_t Line, TAlternateView View) override { ScrollToRow(View, Line); }
  void SetHorzScroll(TAlternateView View, int32_t X);
  void SetTopRow(TAlternateView View, int64_t Row);
  void ScrollToRow(TAlternateView View, int64_t Row);
  int64_t GetTopRow(TAlternateView View) const { return TopRow[View]; }
  void SetViewCoupling(uint8_t Kind) override;
  bool CaretInView(TAlternateView View) override;
  bool EnsureCaretVisible(TAlternateView View) override;
  void CenterCaret(bool OnlyWhenHidden) override;
  // The view's width in whole cells (0 before the font is measured).
  int32_t ViewCells(TAlternateView View) const;
  // Laid out on printed pages (the printer view sets it): the rows fill the page's width instead of following the
  // screen's rule, and begin a blank cell off the margin line.
  bool PaperLayout = false;
  void SetPaperLayout(bool On);
  // Blank cells before a row's address: one on paper, so that the offsets keep off the margin line; none on screen.
  static constexpr int32_t kPaperLeadCells = 1;
  int32_t LeadCells(TAlternateView View) const;
  // The left edge of a view's rows, scrolled.
  int RowLeft(TAlternateView View) const;

  // ---- Points and positions.
  // The cell of a caret in view coordinates (right and bottom one pixel inside).
  QRect CaretCell(const THexCaretPos& Caret, TAlternateView View) const;
  void PointFromPos(const TCaretPos& Pos, TAlternateView View, QPoint& Point) override;
  // Exact: null for a point outside the rows and panes. Free has no meaning for bytes.
  TCaretPosPtr PosFromPoint(int X, int Y, bool Free, bool Exact, TAlternateView View) override;
  void CaretToPoint(int X, int Y) override;
  bool GetSelectionRect(TAlternateView View, QRect& Rect) override;
  // Row numbers at which printed pages start; the selection limits them when given.
  void GetPageStarts(std::vector<int64_t>& List, const TSelectionRange* Selection, bool OnlyVisible) override;

  // ---- Caret and selection commands (VQEditHexCommands.cpp).
  bool CaretInHexPane() const { return Carets[ActiveView]->InHexPane; }
  void SetCaretPane(bool InHexPane);
  void SetCaretNibble(bool SecondNibble);
  void GetViewRowRange(TAlternateView View, int64_t Row, int64_t& Start, int64_t& End) const;
  void GetRowRange(int64_t Row, int64_t& Start, int64_t& End) const { GetViewRowRange(ActiveView, Row, Start, End); }
  void GetViewRowRangeAt(TAlternateView View, int64_t Offset, int64_t& Start, int64_t& End) const;
  void GetRowRangeAt(int64_t Offset, int64_t& Start, int64_t& End) const {
    GetViewRowRangeAt(ActiveView, Offset, Start, End);
  }
  void CaretLeft(TCaretMoveFlags Flags) override;
  void CaretRight(TCaretMoveFlags Flags) override;
  void CaretUp(TCaretMoveFlags Flags) override;
  void CaretDown(TCaretMoveFlags Flags) override;
  void CaretHome(TCaretMoveFlags Flags) override;
  void CaretEnd(TCaretMoveFlags Flags) override;
  void CaretIntoView() override;
  void NewLine() override;
  void Tab(bool Backward) override;
  void SelectRange(const TCaretPos& From, const TCaretPos& To, bool Rectangular) override;
  void SelectAll() override;
  void SelectFullParas() override;
  void SelectFullUnits(bool Extend) override;
  void ExpandSelection(bool FixedStart, bool Rectangular) override;
  void ClearSelection() override;
  // Selects from Anchor to CaretEnd in the active view (the caret does not move).
  void SelectOffsets(bool Rectangular, int64_t CaretEnd, int64_t Anchor) override;
  void SelectOffsetsInView(bool Rectangular, TAlternateView View, int64_t CaretEnd, int64_t Anchor) override;
  void SetOtherSelection(const TSelectionRange* Range) override;
  void SelectionToSearchRange() override;
  void ClearSearchRange() override;
  void SetSearchRange(const TSelectionRange& Range) override;
  void GetFindFirstRange(bool Backward, bool SkipSelection, bool Lines, bool& InSelection, bool& CanWrap,
                         int64_t& WrapStop, int64_t& WrapStart, int64_t& Limit, int64_t& Position) override;
  void GetFindNextRange(int64_t& Position, int64_t& Limit, bool Lines, bool& InSelection, bool Continue,
                        int64_t& WrapStop, int64_t& WrapStart) override;
  void GetFindPreviousRange(int64_t& Position, int64_t& Limit, bool Lines, bool& InSelection, bool Continue,
                            int64_t& WrapStop, int64_t& WrapStart) override;
  bool ContinueFindNext(int64_t& /*Position*/, int64_t& /*Limit*/) override { return false; }
  bool ContinueFindPrevious(int64_t& /*Position*/, int64_t& /*Limit*/) override { return false; }
  void InstantSearch(bool Backward) override;
  bool WordAtCaret(bool UseSelection, std::u16string& Text) override;
  // The selection's bytes, or the word's around the caret, raw; false when there are none.
  bool GetSearchBytes(std::string& Bytes);
  TVQEditorDataPtr CopySelectionData() override;
  // The word around the caret (letters, digits and "_" read through the buffer's format); false when empty.
  bool WordRangeAtCaret(int64_t& Start, int64_t& End) const;

  // ---- Typing (VQEditHexTyping.cpp). In the hexadecimal pane a key is one digit; in the character pane one
  // byte: typed over as the character's byte in the single-byte format, or inserted as the character in the
  // buffer's format. A character without such a byte, and a key that is no digit in the hexadecimal pane, is
  // ignored and counted in RefusedKeys.
  void InsertTypedChar(uint8_t Char) override;
  void InsertTypedCharWide(char16_t Char) override;
  int64_t RefusedKeys = 0;

  // ---- Editing commands (VQEditHexEdit.cpp).
  void Backspace() override;
  void DeleteChar() override;
  void DeleteLine() override;
  void DeleteSelection() override;
  void BeheadLine() override;
  void BeheadWord() override;
  void TruncateLine() override;
  void TruncateWord() override;
  void ConvertUppercase() override;
  void ConvertLowercase() override;
  void ConvertTitleCase() override;
  void ConvertInvertCase() override;
  void DuplicateLine() override;
  void DuplicateSelection(const TCaretPos* Target) override;
  void MoveSelection(const TCaretPos* Target) override;
  void SwapSelections() override;
  bool CanDropFrom(TVQViewableEditor& Source) override;
  void DropData(const TCaretPos& DropCaret, TVQEditorDataPtr& Dropped, bool Select, bool Rectangular,
                bool Copy) override;
  void DropText(const TCaretPos& Pos, std::u16string_view Text, bool Select, bool Rectangular, bool Indent) override;
  void DropTextBeforeAfter(const TCaretPos& Pos, std::u16string_view Before, std::u16string_view After, bool Select,
                           bool Indent) override;
  void TransferSelection(TVQViewableEditor& From, const TCaretPos& Pos, bool Move) override;
  void InsertData(TVQEditorDataPtr NewData, const std::u16string& Description) override;
  void InsertFile(TVQEditorDataPtr NewData, const std::u16string& FileName) override;
  // Text goes in encoded in the buffer's format; a buffer of raw bytes takes it in the single-byte format.
  void InsertString(std::u16string_view Text) override;
  void InsertPageBreak() override;
  void BeginReplaceAll(bool Cut, bool LineMode) override;
  void EndReplaceAll() override;
  // With Shared the caller keeps Replacement and a copy goes in; otherwise the editor takes it. The removed bytes
  // go to CutTarget at CutOffset (-1: its end) when one is given.
  void ReplaceRange(int64_t Start, int64_t Stop, TVQEditorData* Replacement, bool Shared, TVQEditorData* CutTarget,
                    int64_t CutOffset) override;
  void ReplaceSelection(TVQEditorData* Replacement, bool Shared, TVQEditorData* CutTarget, int64_t CutOffset) override;
  // Adds Removed to Collector at Position (negative: at its end), followed by CR LF unless it ends in a line break.
  static void CollectDeletedData(TVQEditorData& Collector, const TVQEditorData& Removed, int64_t Position);

  // ---- Clipboard (VQEditHexClipboard.cpp).
  void CopyToClipboard(bool Append) override;
  void CutToClipboard(bool Append) override;
  void PasteFromClipboard(bool Swap) override;
  // The bytes spelled by hexadecimal text: blanks and control characters separate (also between a byte's two
  // digits), any other character or an odd number of digits makes it false. Text without digits gives no bytes.
  static bool ParseHexText(std::u16string_view Text, std::string& Bytes);
  // Puts the bytes of hexadecimal text at Position (typed over them with Overwrite); false, and nothing changed,
  // when Text is no such text.
  bool PasteHexText(std::u16string_view Text, int64_t Position, bool Overwrite);

 protected:
  // Repaints rows First to Last of a view, limited to its visible rows and its last row.
  void RepaintRows(TAlternateView View, int64_t First, int64_t Last);
  // The last step of every find preparation: the find position is stored, or with Continue it stops the pass.
  void EndFindPreparation(bool Continue, int64_t Position, int64_t& Limit);
  // Typing a digit in the hexadecimal pane, a character in the character pane.
  void TypeDigit(char16_t Char);
  void TypeCharacter(char16_t Char, bool KnownByte, uint8_t Byte);
  // The byte at Offset (0 beyond the end).
  uint8_t ByteAt(int64_t Offset) const;
  // Text as a data object in the buffer's format (the single-byte format for raw bytes).
  TVQEditorDataPtr TextData(std::u16string_view Text) const;
  // Deletes a view's selection after collapsing it to the caret.
  void DeleteViewSelection(TAlternateView View);
  // The active selection, else the other view's; false when both are empty.
  bool SourceRange(int64_t& Lower, int64_t& Upper) const;
  // Data put at Start, first deleting as many bytes as it has (up to the end) with Overwrite.
  void PutData(TVQEditorDataPtr Data, int64_t Start, bool Overwrite);
  template <class TEdit>
  void ConvertCase(std::string (*Convert)(std::string_view));
  int ReplaceAllDepth = 0;
  bool ReplaceAllOwnsEdit = false;

  // The kept positions follow a change; Kind: 0 deletion, 1 insertion, 2 replacement.
  void FollowChange(int Kind, int64_t Offset, int64_t OldLength, int64_t NewLength);
  // After a change at Offset: scroll views that now lie beyond the end, else repaint from the changed row down;
  // then the edit position is remembered.
  void AfterChange(int64_t Offset);
  // Repaints every view from the row of Offset to its last visible row (the whole view when the buffer is empty);
  // with ScrollBeyondEnd a view whose top row lies beyond the last page is scrolled back instead.
  void RepaintFrom(int64_t Offset, bool ScrollBeyondEnd);
  // What follows a change of a view's scroll position: repaint, caret, scroll bars, notification.
  void Scrolled(TAlternateView View);
  // The address column follows the buffer's size (4 GB and more widen it).
  void CheckAddressDigits();
  // Whether the deleted data object goes to KeptData, the recorded edit, or is freed.
  void TakeDeletedData(TVQEditorDataPtr& Data);
  bool KeepsDataObjects() const;
  // The view's layout from its text rectangle (UpdateVisibleLines' widths part).
  void ComputeWidths(TAlternateView View);
  // Options, read-only flag and extra spacings (rescaled to View's resolution) go to a new editor for View.
  void CopySettingsTo(TVQEditorHex& Made, TVQEditorBaseView* View) const;
  // Converts a top row of one view into the other's under the coupling.
  void FollowCoupled(TAlternateView Leader);
};
