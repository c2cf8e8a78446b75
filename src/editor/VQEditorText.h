// The text editor engine: TVQEditorText shows one text buffer in one or two views (a split window) and keeps what
// laying the text out and editing it needs: the paragraph table, a display-line table per view, the view's font
// metrics and the tab rule, a caret and a selection per view, the search range, and the positions that follow
// every edit.
//
// The class is large, so its members live in one header and one source file per concern:
//   VQEditorTextModel.cpp      construction, cloning for a second view, the caret and selection types, the font
//                              metrics, the tab rule and the row-end fill;
//   VQEditorTextLines.cpp      the paragraph and display-line tables: scanning, sharing, lookups, the incremental
//                              updates after each buffer edit, the layout-change bracket and repaint bookkeeping;
//   VQEditorTextPositions.cpp  columns, offsets and pixels: walking a line, placing carets, points and rectangles;
//   VQEditorTextChanges.cpp    replacements, the change bracket that applies a batch of edits once, and the rule
//                              by which every kept position follows an edit.
//   VQEditorTextWrap.cpp, VQEditorTextThread.cpp   word wrap, and the background scan and layout worker;
//   VQEditorTextScroll.cpp, VQEditorTextDisplay.cpp scrolling, resizing and the display settings;
//   VQEditorTextPaint.cpp      line painting, the line-number margin and printing;
//   VQEditorTextSelect*.cpp, VQEditorTextCaret.cpp  caret and selection setters and commands;
//   VQEditorTextEdit.cpp, VQEditorTextTab.cpp       editing, tab, prefix and truncate commands;
//   VQEditorTextFind.cpp, VQEditorTextMargin.cpp    find and replace ranges, margin clicks and instant search;
//   VQEditorTextCopy.cpp, VQEditorTextPaste.cpp      copy, cut, drops, moving the selection, paste and transfer.
//
// Tables. A table is an array of TVQEditorLineBreak entries, one per paragraph (or display line) start plus an
// end entry {data size, 0}; it is held through a shared pointer because the views' display-line tables are the
// paragraph table itself while no word wrap is active, and the alternate view may share the main one's. The
// vector's size is the table's capacity; the Count fields say how many entries are in use.
//
// Threads. Everything runs on the window thread. The lookups call LockScannedTo, LockParasTo or LockLinesTo before
// they read entries and Unlock after, so that a background layout thread can fill the tables later without
// reshaping them; with no thread these do nothing. LockLayout and UnlockLayout hold LayoutLock.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "editor/VQEditUndo.h"
#include "editor/VQEditorLineEstimate.h"
#include "editor/VQEditorLineGap.h"
#include "editor/VQEditorTextThread.h"
#include "editor/VQFontMetrics.h"
#include "editor/VQTextLayoutKind.h"
// Shaped layouts.
#include "editor/VQUniscribe.h"

class TVQEditorView;

enum TNumberLines : uint8_t { numNone, numLines, numParas };
enum TVQEditorLineBreakShow : uint8_t { lbsSelect, lbsAlways, lbsNever };
enum TVQEditorLineBreakDisplay : uint8_t { lbdStyle, lbdMixed, lbdCRLF, lbdLF, lbdCR, lbdPilcrow };

using TLineTablePtr = std::shared_ptr<TVQEditorLineBreakArray>;

// A text caret: the byte offset with the display line and column it was placed on. Stale: only Offset is valid,
// the rest is computed again when the caret is next placed.
class TTextCaretPos : public TLinearCaretPos {
 public:
  TTextCaretPos() = default;
  explicit TTextCaretPos(int64_t Offset) : TLinearCaretPos(Offset) {}

  int Column = 0;         // tabs expanded, combining marks 0, the wrap indent and virtual columns included
  int DesiredColumn = 0;  // where vertical moves aim
  int VirtualSpace = 0;   // columns beyond the end of the line's text
  int DesiredX = -1;      // proportional layouts: x vertical moves aim for; negative while to be derived again
  int Line = 0;           // display line in the view's table
  bool AtLineEnd = false;
  bool Stale = false;

  std::unique_ptr<TCaretPos> Clone() const override { return std::make_unique<TTextCaretPos>(*this); }
  // Offset, VirtualSpace and AtLineEnd, marked Stale.
  std::unique_ptr<TCaretPos> CloneOffset() const override;
  // Same Offset, VirtualSpace and AtLineEnd, and the same Line unless either caret is Stale. A plain linear
  // position compares by offset.
  bool Equals(const TCaretPos& Other) const override;
  void Assign(const TTextCaretPos& Other) { *this = Other; }
  void MarkDesiredXStale() { DesiredX = DesiredX >= 0 ? std::min(-DesiredX, -1) : DesiredX; }
};

// A selection of text: a stream between two offsets, or (Rectangular) a block of columns between the two ends'
// Column values on the display lines between their Line values. EndPos moves with the caret.
class TTextSelectionRange : public TSelectionRange {
 public:
  TTextSelectionRange() = default;
  TTextSelectionRange(const TTextCaretPos& Start, const TTextCaretPos& End, bool Rect = false)
      : Start(Start), End(End) {
    Rectangular = Rect;
  }
  TTextCaretPos Start, End;

  const TCaretPos& StartPos() const override { return Start; }
  const TCaretPos& EndPos() const override { return End; }
  std::unique_ptr<TSelectionRange> Clone() const override { return std::make_unique<TTextSelectionRange>(*this); }
  std::unique_ptr<TSelectionRange> CloneOffsets() const override;
  bool ContainsPos(const TCaretPos& Pos) const override;
  bool ContainsPosHalfOpen(const TCaretPos& Pos) const override;
  bool ContainsPosInside(const TCaretPos& Pos) const override;
  bool Equals(const TSelectionRange& Other) const override;
  bool IsForward() const override { return Start.Offset <= End.Offset; }
  bool ContainsRange(const TSelectionRange& Other) const override;

  // Same offsets, or rectangular with the same Column at both ends.
  bool IsEmpty() const;
  // Rectangular with neither end Stale: the column difference; else 0.
  int ColumnWidth() const;
  void GetBlockBounds(int& LowColumn, int& HighColumn, int& LowLine, int& HighLine) const;
  int64_t StartOffset() const { return Start.Offset; }
  int64_t EndOffset() const { return End.Offset; }
  int64_t LowOffset() const { return std::min(Start.Offset, End.Offset); }
  int64_t HighOffset() const { return std::max(Start.Offset, End.Offset); }
  bool SamePositions(bool Rect, const TTextCaretPos& A, const TTextCaretPos& B) const;
  // Not empty, and either end lies in [From, To] (either order).
  bool EndsWithin(int64_t From, int64_t To) const;
  bool CoversWholeLines() const;
  // Both ends at P.
  void CollapseTo(const TTextCaretPos& P) { Start = End = P; }

 private:
  bool Contains(const TCaretPos& Pos, bool LowIn, bool HighIn, bool RectHighIn) const;
};

// The shaped line of the complex-script layouts (2 and 3). Until complex-script shaping fills ShapeLine those
// layouts measure as layout 0.
struct TShapedLine {
  bool Valid = false;
};

class TVQEditorText : public TVQLinearUndoEditor {
 public:
  // Budgets and sizes of the tables; named so that tests can reason about them.
  static constexpr int64_t kBackgroundScanAbove = 65536;  // bytes: scanned by the layout thread above this
  static constexpr int kTableGrowth = 1024;               // entries a full table grows by while scanning
  static constexpr int kFirstCapacityMax = 262144;        // most entries the first scan reserves
  static constexpr int kWorkTableEntries = 511;           // a missing work table of a background pass

  // The editor for a main view (its window may not exist yet).
  explicit TVQEditorText(TVQEditorBaseView* MainView);
  ~TVQEditorText() override;

  // ---- Settings.
  bool AllowPageBreak = true;
  bool CaretBiDi = false, CaretComplex = false, SelectTillNextWord = false;
  TNumberLines NumberLines = numNone;
  int NumberLinesOffset = 1;
  int IndentSize = 8;
  int TabSize = 8;
  int LastTabStop = 0;
  std::vector<int> TabStops;   // explicit stops, ascending
  uint8_t TabMode = 0;         // 0 stops from the line start; 1 from the wrap indent; 2 from the indent, every TabSize
  uint8_t LineBreakStyle = 1;  // 1 CR LF, 2 LF, 3 CR
  bool LineBreaksUniform = true;
  TVQEditorLineBreakDisplay LineBreakDisplay = lbdStyle;
  TVQEditorLineBreakShow ShowLineBreaks = lbsSelect;
  bool ShowSpaces = false;
  uint8_t TextLayout = kLayoutLTR;  // a TTextLayoutKind
  bool FullWidth = false;
  std::unique_ptr<QStringList> FallbackFonts;
  int ExtraFontHeight = 0, ExtraLineSpacing = 0, ExtraFontWidth = 0;
  int WordWrap = 0;  // 0 none, -1 at the view's width, n > 0 at column n
  int WordWrapIndent = 0;
  uint32_t WordChars = 0xFFF;

  // ---- Positions, per view.
  std::array<std::unique_ptr<TTextCaretPos>, kViewCount> Carets;
  std::array<QRect, kViewCount> CaretRects;
  std::array<bool, kViewCount> CaretAtRightEdge{};
  std::array<std::unique_ptr<TTextSelectionRange>, kViewCount> Selections;
  std::unique_ptr<TTextSelectionRange> SearchRange;
  std::array<int, kViewCount> TopLines{};
  int CouplingOffset = 0;
  std::array<int, kViewCount> PendingFirst{}, PendingLast{};  // display lines waiting for a repaint
  std::array<int, kViewCount> ScrollX{};
  // Per view: the widest extent seen (pixels from the text area's left edge), and the largest horizontal scroll
  // position last reported to the scroll bar (mirrors positions in right-to-left layouts).
  std::array<int, kViewCount> MaxLineWidth{}, HorzScrollMax{};
  std::array<int, kViewCount> VisibleLines{1, 1};
  std::array<int, kViewCount> TextWidth{}, TextHeight{};
  bool SharedWrapLayout = false, SharedWrapLayoutWanted = false;
  TTextCaretPos* DropCaret = nullptr;  // not owned
  int LineHint = -1;
  int LeftMargin = 0, RightMargin = 0, MarginDigits = 0, TopMargin = 0, DigitWidth = 0;

  // ---- Tables.
  std::array<int, kViewCount> LineCounts{}, LineCapacities{};
  std::array<TLineTablePtr, kViewCount> DisplayLines;
  std::array<std::shared_ptr<std::vector<int>>, kViewCount> LineIndents;
  TLineTablePtr WorkLines;
  std::shared_ptr<std::vector<int>> WorkIndents;
  int WorkLineCount = 0, WorkLineCapacity = 0;
  int ParaTableCount = 0, ParaCapacity = 0;
  TLineTablePtr ParaTable;
  // A shift not yet applied to the stored paragraph entries: entries from ParaStepFrom on are ParaStepDelta bytes
  // further than stored. An edit moves the shift's start to the edited paragraph, touching only the entries in
  // between, so that a run of edits that moves through a long text costs the distance, not the table's length.
  int ParaStepFrom = 0;
  int64_t ParaStepDelta = 0;
  bool LayoutPending = false;
  bool InLayoutChange = false, LayoutChangePending = false, WasRightToLeft = false;
  // The paragraph table of KnownParasFor, recorded by whoever wrote that text: a full scan of it takes the
  // recorded table while their sizes agree, instead of reading the text (a text of hundreds of megabytes is then
  // ready at once, without the layout worker). An edit lets it go.
  const TVQEditorData* KnownParasFor = nullptr;
  std::shared_ptr<const TVQEditorLineStarts> KnownParas;

  // ---- Font metrics (pixels); LineHeight 0 = not measured yet.
  uint16_t CharWidth = 0, LineHeight = 0, DigitCellWidth = 0, PilcrowWidth = 0, SpaceWidth = 0, TabGlyphWidth = 0,
           VisibleSpaceWidth = 0, CurSpaceWidth = 0;
  uint8_t SpaceOverhang = 0, TabOverhang = 0, VisibleSpaceOverhang = 0, CurSpaceOverhang = 0;
  bool FixedPitch = true;
  bool RectangularAllowed = true;
  TFontStyleIndex ViewFontStyle = 0;  // the style of the main view's font, for measuring outside painting

  // ---- Change bracket and insertion rules.
  int64_t ChangeFirst = -1, ChangeLast = -1, ChangeDelta = 0;
  TFontStyleIndex RunFontStyle = 0;
  int64_t RunEnd = 0;
  TAlternateView RunView = avMain;
  bool KeepDeletedData = false;
  TVQEditorDataPtr DeletedData;
  bool InsertAtStartMoves = true, InsertAtEndMoves = false, InsertMovesAll = true;
  bool ReplacingRange = false;  // a range replacement keeps the inserted data
  bool KeepColumns = false;     // set by the end of a replace-all: rectangular ranges keep their columns
  bool PendingRefresh = false;  // positions wait until this editor is the main view's editor
  TLayoutLock LayoutLock;

  // ---- Background scan and layout (buffers above kBackgroundScanAbove bytes).
  static constexpr int kBatchParas = 256;              // paragraphs a pass scans at most
  static constexpr int64_t kBatchLayoutBytes = 65536;  // text a pass lays out at most (at least one line)
  static constexpr int64_t kBatchScanBytes = 1 << 18;  // text a pass scans at most (at least one chunk)
  static constexpr int kBackgroundGrowth = 4096;       // entries the tables grow by while the worker fills them
  static constexpr int kFirstProgressLines = 256;      // laid-out lines at which the scroll bars are first refreshed
  std::unique_ptr<TThreadVQEditorText> LayoutThread;
  // False while the paragraph table ends in a frontier: the start of a paragraph whose end is not known yet.
  bool ParaScanComplete = true;
  // Per view: false while its display-line table ends in a frontier (a paragraph not laid out yet).
  std::array<bool, kViewCount> LinesComplete{true, true};
  int LockDepth = 0;          // nesting of the lock calls
  bool TablesBehind = false;  // an edit is being reported and the tables do not show it yet
  std::array<int, kViewCount> ProgressThreshold{kFirstProgressLines, kFirstProgressLines};
  std::array<int64_t, 4> BackgroundBreakCounts{};  // CR LF, LF and CR breaks found by the background scan
  std::atomic<bool> ProgressPosted{false};
  std::shared_ptr<std::atomic<bool>> Alive = std::make_shared<std::atomic<bool>>(true);
  // ---- A tail laid out ahead of the worker (VQEditorTextTail.cpp). A jump to the end of a long text that the
  // worker has not reached lays out the last paragraphs at once and places them at estimated indexes after a hole
  // in the paragraph table and in the main view's table (TLineGap); the worker goes on filling the head, and when
  // it reaches the tail the holes close and the indexes become exact. Edits, resets and new layouts let the tail go
  // first (they then wait for the worker as before).
  static constexpr int64_t kTailJumpBytes = int64_t{8} << 20;      // bytes past the frontier for which a jump lays out
  static constexpr int64_t kTailBytes = int64_t{256} << 10;        // text the tail starts with, and each step upward
  static constexpr int64_t kTailSearchBytes = int64_t{16} << 20;   // text searched for the tail's first line break
  int64_t TailJumpBytes = kTailJumpBytes, TailBytes = kTailBytes;  // tests lower them
  TLineGap ParaGap;
  std::array<TLineGap, kViewCount> LineGaps;
  int TailsPlaced = 0;  // for tests
  bool HasTail() const { return ParaGap.HasTail() || LineGaps[0].HasTail() || LineGaps[1].HasTail(); }
  // The gap of View's table: the paragraph table's while the view shows paragraphs.
  const TLineGap& GapOf(TAlternateView View) const {
    return DisplayLines[View] == ParaTable ? ParaGap : LineGaps[View];
  }
  // Line of View is laid out: not the frontier's line nor in the hole before a tail.
  bool LineLaidOut(TAlternateView View, int Line) const { return GapOf(View).LaidOut(Line); }
  // The entries laid out from the start (the frontier's last): the whole count without a tail.
  int HeadParaCount() const { return ParaGap.HasTail() ? ParaGap.Head : ParaTableCount; }
  int HeadLineCount(TAlternateView View) const { return GapOf(View).HasTail() ? GapOf(View).Head : LineCounts[View]; }
  // The tables hold Offset: laid out in the head or in the tail of every table that is not complete.
  bool Covers(int64_t Offset) const;
  // A jump to Offset lays out a tail instead of waiting: the worker is far from it, Offset lies near the end, no
  // edit is being reported and one view shows the text in a plain layout.
  bool WantsTail(int64_t Offset) const;
  // Lays out the paragraphs from a line break found before Offset (about kTailBytes before the end) to the end and
  // places them; false when no break was found.
  bool PlaceTail(int64_t Offset);
  // The line breaks of the text from a little before At (never before Floor) up to To, the search widening until
  // one ends before At; false when none does within kTailSearchBytes.
  bool BreaksBefore(int64_t Floor, int64_t At, int64_t To, TVQEditorLineBreakArray& Out);
  // The tables are the head alone again; positions and the top line in the tail are placed again later.
  void DropTail();
  // Lays out about kTailBytes more of the text before the tail's first line into the hole (never past the head's
  // frontier); false when nothing more fitted.
  bool ExtendTailUp();
  // The tail of View moved by Shift from index From on: the top line and kept positions follow.
  void TailMoved(TAlternateView View, int From, int Shift);
  // A top line inside the hole goes to the nearer laid-out side: the head's last page, or the tail (laid out
  // further up when it lies close above).
  int TopLineOutOfHole(TAlternateView View, int Line);
  // Waits until every table is complete (the tail's holes closed): for work over the whole text.
  void WaitForWholeText();
  int ScrollBarRefreshes = 0;  // progress refreshes of the scroll bars, for tests
  int MarginRestarts = 0;      // layouts started again for a wider line-number margin, for tests

  // ---- Counters for diagnostics and tests.
  int64_t ParasRescanned = 0;  // paragraphs scanned by the incremental updates and the change bracket
  int64_t BytesRescanned = 0;  // bytes they read
  int FullScans = 0;           // whole-buffer scans

  // ---- Getters (for the active view unless one is given).
  TTextCaretPos& Caret(TAlternateView View) { return *Carets[View]; }
  TTextSelectionRange& Selection(TAlternateView View) { return *Selections[View]; }
  TTextCaretPos& ActiveCaret() { return *Carets[ActiveView]; }
  TVQEditorView* ViewWindow(TAlternateView View) const;
  // The view exists, its window is made and it shows this editor.
  bool ViewShown(TAlternateView View) const;
  bool HasWindow() const { return Views[avMain] && Views[avMain]->HandleAllocated(); }
  int64_t DataSize() const { return Data ? Data->Size : 0; }
  bool WordWrapActive() const;
  bool SelectionSpansLines() const;
  int GetScrollX(TAlternateView View) const { return ScrollX[View]; }
  // An entry of the paragraph table, with the pending shift applied.
  TVQEditorLineBreak ParaEntry(int I) const {
    TVQEditorLineBreak e = (*ParaTable)[static_cast<size_t>(I)];
    if (I >= ParaStepFrom) e.Start += ParaStepDelta;
    return e;
  }
  TVQEditorLineBreak LineEntry(TAlternateView View, int I) const {
    if (DisplayLines[View] == ParaTable) return ParaEntry(I);
    return (*DisplayLines[View])[static_cast<size_t>(I)];
  }
  // Applies the pending shift to the stored entries (before the table is copied or handed on whole).
  void FlushParaStep();
  int LineCount(TAlternateView View) const { return LineCounts[View]; }
  // The byte length of a line-break kind in the buffer's format.
  int BreakLength(int Kind) const;

  // ---- Overrides of the model.
  void SetActiveView(TAlternateView View) override;
  void GetCaretRect(QRect& Rect) override { Rect = CaretRects[ActiveView]; }
  bool CaretRightEdge() override { return CaretAtRightEdge[ActiveView]; }
  bool IsRightToLeft() override { return TextLayout == kLayoutComplexRTL; }
  const TCaretPos& GetCaret() const override { return *Carets[ActiveView]; }
  void SetCaret(const TCaretPos& Pos) override;
  const TCaretPos* GetOtherCaret() const override;
  void SetOtherCaret(const TCaretPos* Pos) override;
  const TSelectionRange& GetSearchRange() const override { return *SearchRange; }
  void SetSearchRange(const TSelectionRange& Range) override;
  const TSelectionRange& GetSelection() const override { return *Selections[ActiveView]; }
  void SetSelection(const TSelectionRange& Range) override;
  const TSelectionRange* GetOtherSelection() const override;
  void SetOtherSelection(const TSelectionRange* Range) override;
  void LockLayout() override { LayoutLock.lock(); }
  void UnlockLayout() override { LayoutLock.unlock(); }
  void UpdateLayoutAfterChange() override;
  void RebuildLayout(int Arg) override;
  void SetAlternateView(TVQEditorBaseView* View, bool SharedWish) override;
  void RecalcPositions() override;
  std::unique_ptr<TVQViewableEditor> CloneForView(TVQEditorBaseView* View) override;
  std::unique_ptr<TVQViewableEditor> CreateLikeForView(TVQEditorBaseView* View) override;
  void GetPageStarts(std::vector<int64_t>& List, const TSelectionRange* Range, bool BySteps) override;
  void DoEndUpdate(bool Scroll) override;
  void RecalcLayout() override;
  void BeginLayoutChange() override;
  void LayoutChanged() override;
  void EndLayoutChange() override;
  void UpdateVisibleLines(TAlternateView View) override;
  void CaretToPoint(int X, int Y) override;
  TCaretPosPtr PosFromPoint(int X, int Y, bool Free, bool Exact, TAlternateView View) override;
  void PointFromPos(const TCaretPos& Pos, TAlternateView View, QPoint& Point) override;
  bool GetSelectionRect(TAlternateView View, QRect& Rect) override;
  bool HasSearchRange() const override { return !SearchRange->IsEmpty(); }
  bool HasSelection() const override { return !Selections[ActiveView]->IsEmpty(); }
  bool HasOtherSelection() const override;
  bool CaretInView(TAlternateView View) override;
  void CaretIntoView() override;
  void RepaintCaretLine(TAlternateView View) override;
  void InvalidateView(TAlternateView View) override;
  void UpdateCaretPos(TAlternateView View) override;
  bool EnsureCaretVisible(TAlternateView View) override;
  // Line is counted in visible lines. While the background worker runs the bar's range is an estimate: a line
  // beyond those laid out goes to the last of them instead of waiting for the worker to get there.
  void ScrollToLineIndex(int64_t Line, TAlternateView View) override;
  // The scroll bars' values, divided by Scale so that they stay within 15 bits; the view multiplies the positions it
  // gets back by Scale.
  void GetScrollInfo(Qt::Orientation Bar, TVQScrollInfo& Info, TAlternateView View, int& Scale) override;
  // The display lines of View as laid out so far, where its layout's frontier lies and whether it is complete: what
  // the vertical bar's range is estimated from while the background worker runs.
  TLineEstimate LineEstimate(TAlternateView View) const;
  // The same for the paragraphs.
  TLineEstimate ParaEstimate() const;
  bool ScrollsHorizontally() override { return WordWrap != -1; }
  // Directions: a set of TScrollDirection. True when the view can still scroll further that way.
  bool ScrollBy(uint8_t Directions, TAlternateView View, int Count, bool ToEnd, bool ByPage) override;
  void ScrollToX(int X, TAlternateView View) override;
  // Stores the coupling mode (0 none, 1 page, 2 fixed offset) and aligns the views to it.
  void SetViewCoupling(uint8_t Mode) override;
  // Centres the active caret's line vertically (OnlyWhenHidden: only when it is outside the view).
  void CenterCaret(bool OnlyWhenHidden) override;

  void EndReset() override;
  void DataCleared() override;
  int64_t GetCaretOffset() const override { return Carets[ActiveView]->Offset; }
  void SetCaretOffset(int64_t Offset) override;
  int64_t GetViewCaretOffset(TAlternateView View) const override;
  void SetViewCaretOffset(TAlternateView View, int64_t Offset) override;
  int64_t GetSelectionStartOffset() const override { return Selections[ActiveView]->Start.Offset; }
  int64_t GetSelectionEndOffset() const override { return Selections[ActiveView]->End.Offset; }
  bool WantsDeletedData() override;
  bool WantsInsertedData() override;
  void Deleted(TVQEditorDataPtr OldData, int64_t Length, int64_t Offset) override;
  void Inserted(TVQEditorDataPtr NewData, int64_t Length, int64_t Offset) override;
  void Appended(const TVQEditorData* NewData, int64_t Length) override;
  void Replaced(TVQEditorDataPtr OldData, TVQEditorDataPtr NewData, int64_t NewLength, int64_t OldLength,
                int64_t Offset) override;
  void BeginReset() override;

  // ---- Virtual operations added, in their slot order. The paint hooks, the syntax runs' users, word wrap and the
  // background thread belong to later files; the bases here keep the layout code whole.
  virtual void SetNumberLines(TNumberLines Value);
  virtual void UpdateViewSizes();
  virtual void SetLineTableCapacity(int N);
  // Sizes the paragraph table to N entries (Table null), or puts Table, of N entries, in its place.
  void PlaceLineTable(int N, TLineTablePtr Table);
  virtual void LineTableChanged() {}
  virtual void RescanLineBreaks(bool Background);
  // Sets the paragraph table to the recorded one (KnownParas for the data shown, of its size): takes the table
  // its writer made in this form, or copies the recorded entries.
  bool AdoptKnownParas();
  virtual void RebuildDisplayLines(bool Background, bool Main, bool Alternate);
  virtual int ParaWrapIndent(int /*Para*/) { return 0; }
  virtual int LineWrapIndent(int Line, TAlternateView View);
  virtual int LineWrapIndentEx(int Line, TAlternateView View, int& Pixels);
  virtual int LineDistance(int From, int To, TAlternateView /*View*/) { return To - From; }
  virtual int StepLines(int Line, int Delta, int Clamp, TAlternateView View);
  virtual void ApplyFontMetrics();
  // ApplyFontMetrics under the layout lock: the layout worker reads the margins in its passes.
  void ApplyMetricsLocked() {
    std::lock_guard layout(LayoutLock);
    ApplyFontMetrics();
  }
  // The paint hooks, called by the painter (VQEditorTextPaint.cpp) with the paint view set.
  virtual void PaintBegin() {}
  virtual void PaintLineBegin(int Last);
  virtual void PaintResetStyle(int First);
  // True skips the line without giving it a row.
  virtual bool PaintLineOverride(int /*Line*/) { return false; }
  // AtEnd false: the line's background (the active-line colour on the caret's line when that is shown).
  virtual void PaintLineBackground(int Line, bool AtEnd);
  // The colours of the run starting at RunStart (a derived editor may end it earlier by lowering RunEnd).
  virtual void PaintTextColors(int Line, int64_t& RunEnd, bool InSearch, bool InSelection, int64_t RunStart);
  virtual void PaintRunEnd(int /*Pass*/) {}
  virtual void PaintLineEnd(const QRect& /*Rect*/) {}
  // Called after a line's text and break glyph were painted, with X just past them (layouts 0 to 2), the row's top
  // and its height: a descendant may add a mark after the line.
  virtual void PaintAfterLine(int /*Line*/, int /*X*/, int /*Y*/, int /*Height*/) {}
  // False when the lines are not numbered.
  virtual bool PaintMarginBegin(int First);
  virtual bool PaintMarginOverride(int /*Line*/) { return false; }
  virtual void PaintMarginColors(int Line);
  virtual void PaintMarginText(int Line, const std::u16string& Text, bool InSearch, bool InSelection, const QRect& Rect,
                               const QSize& Size, const QPoint& Position);
  virtual void PaintEnd();
  virtual void EndSyntaxRuns() {}
  // One run over the whole text in the view font's style.
  virtual void BeginSyntaxRuns(TAlternateView View, int64_t Offset);
  virtual void NextSyntaxRun() {}
  virtual void LockSyntaxRuns() {}
  // The shaped line of a display line in layouts 2 and 3; invalid here (they measure as layout 0).
  virtual TShapedLine ShapeLine(int /*Line*/, TAlternateView /*View*/, bool /*Flag*/, int64_t /*LineEnd*/,
                                int64_t /*LineStart*/) {
    return {};
  }
  virtual void LayoutAfterDelete(int64_t Length, int64_t Offset);
  virtual void LayoutAfterInsert(const TVQEditorData* NewData, int64_t Length, int64_t Offset);
  virtual void LayoutAfterReplace(const TVQEditorData* NewData, int64_t NewLength, int64_t OldLength, int64_t Offset);
  virtual void ResetAllLayout();
  virtual void ParasShifted(int /*First*/, int /*Removed*/, int /*Added*/) {}
  virtual void NextWordForSpelling(int64_t& Start, int64_t& End, bool& Skipped);
  virtual TTextFoldingParas GetFoldedParas(int64_t /*Start*/, int64_t /*Stop*/) { return {}; }
  virtual void PaintColumnHeaders() {}
  // Cuts paragraphs First..Last of the paragraph table into display lines for View and appends them to the work
  // table (each paragraph one line while nothing wraps). Background: called by the layout thread. LineBase: the
  // display-line index where the new lines will start (-2: none), for the shaped-line cache. An error inside
  // switches word wrap off and leaves WorkLineCount at -1.
  virtual void LayoutParas(int First, int Last, TAlternateView View, bool Background, int LineBase);
  // ---- Folding hooks ----
  // The display line painted after Line (the code editor skips folded lines here).
  virtual int NextPaintLine(int Line, TAlternateView /*View*/) { return Line + 1; }
  // A new editor of this editor's class for a view; CloneForView and CreateLikeForView fill it.
  virtual std::unique_ptr<TVQEditorText> NewForView(TVQEditorBaseView* View) {
    return std::make_unique<TVQEditorText>(View);
  }

  // ---- Painting.
  static constexpr int kPieceChars = 129;  // counted characters painted in one text piece at most
  TAlternateView PaintView = avMain;       // the view being painted; the paint hooks read it
  QColor LineBackground, TextColor, TextBackground, GlyphColor, GlyphBackground;
  TFontStyleIndex CurrentStyle = 0;
  // Paints display lines First..Last of View (widened to the lines asked for while updates were locked).
  void PaintLines(int First, int Last, TAlternateView View);
  void PaintRect(const QRect& Rect, TAlternateView View) override;
  // ---- Column header line ----
  // Fills a rectangle of View that shows no text (below the last line, or any part of an empty text); here in the
  // view colour.
  virtual void PaintBlankRect(const QRect& Rect, TAlternateView View);
  // ---- Line painting.
  // One PaintLines call's state and steps (VQEditorTextPaint.cpp).
  struct TLinePainter;
  QColor DefaultTextColor;  // PaintResetStyle: the view font's colour
  TFontStyleIndex DefaultStyle = 0, MarginStyle = 0;
  bool RunReachesLineEnd = false;  // the current colour run ends where the line's text ends
  bool PaintLocked = false;        // PaintLineBegin took the layout lock; PaintEnd gives it back
  int CurrentPara = 0;             // the paragraph of the display line being numbered
  int MarginGap = 0;               // pixels between the line numbers and the text
  // Pixels at the margin's inner edge painted in the text's background, so that the text keeps clear of the
  // margin's colour; they lie inside the margin width (within the gap after the numbers).
  int MarginPadding = 0;
  // Paints display lines First..Last of the main view as if First were its top line (a printer view is the main
  // view meanwhile).
  void PaintLinesForPrint(int64_t FirstLine, int64_t LastLine, bool OnlyVisible) override;
  // The line-number margin's width for the numbering, the line counts and the digit width.
  void UpdateMarginWidth();
  // After the line or paragraph count grew: a margin that needs another digit is widened, and text wrapped at the
  // view's width is laid out again for the narrower text area. True when it laid out again.
  bool WidenMarginForCount();
  // The digits the margin needs for the counts known so far (four at least).
  int WantedMarginDigits() const;

  // ---- Scrolling and display settings.
  // The text area's width: the text rectangle less both margins.
  int PageWidth(TAlternateView View) const;
  // The horizontal position, clamped to the widest extent (plus 8 character widths without word wrap).
  void SetScrollX(TAlternateView View, int X);
  // The top line, clamped so that the last full page is the furthest the view goes.
  void SetTopLine(TAlternateView View, int Line);
  // SetTopLine, then the coupled view follows.
  void ScrollToLine(TAlternateView View, int Line);
  // Line indexes of the two views are comparable unless each wraps at its own width.
  bool CoupledLinesComparable() const;
  // The line of view To holding the start of line Line of view From (the layout locked up to it).
  int TranslateLine(TAlternateView From, int Line, TAlternateView To);
  // The coupled view follows the other one's top line.
  void CoupleMainView();
  void CoupleAlternateView();
  void SetLineBreakShow(TVQEditorLineBreakShow Show, TVQEditorLineBreakDisplay Display);
  void SetShowSpaces(bool Value);
  // Columns; 0 or less is ignored.
  void SetTabSize(int Columns);
  void SetTabStops(const std::vector<int>& Stops);
  // Line breaks are painted (always, or while there is a selection).
  bool LineBreaksVisible() const;
  // ---- Resize handling and display settings.
  // The caret's clip: the view's text area (its rectangle less the margins).
  void SetCaretClipRect(TVQEditorBaseView& View) override;
  // Layout kind 0..3 and full-width folding; Fonts: the fallback fonts of the shaped layouts (owned from then on).
  void SetTextLayout(uint8_t Kind, bool Full, std::unique_ptr<QStringList> Fonts);
  // Extra pixels added to the font height, between lines and (monospaced grid only) to the cell width.
  void SetExtraSpacing(int FontHeight, int LineSpacing, int FontWidth);
  // Shaped layouts.
  // The shaped layouts (VQEditorTextShaped.cpp): each view keeps a cache of shaped lines, made when it first needs one
  // and reset when the layout's direction, the view's font or the fallback fonts change.
  std::array<std::unique_ptr<TUniscribeLineCache>, kViewCount> LineCaches;
  // The shaped line of a display line with its runs placed (tabs by the tab rule from the wrap indent, spaces
  // CurSpaceWidth wide); a cached line whose text changed is built again. One use held: give it back with
  // PutShapedLine. Null outside layouts 2 and 3.
  TUniscribeLine* GetShapedLine(TAlternateView View, int Line);
  // The view's cache, made or reset on the window thread (the layout worker gets it as it stands, or null).
  TUniscribeLineCache* ShapedCache(TAlternateView View);
  // Word wrap of a paragraph over its shaped runs: runs are taken while they fit, a run that does not is cut at its
  // last break opportunity that fits, at its start after blanks, or after the last cluster that fits. False when
  // the shaped layouts are off (the plain wrap answers); Done false when Stop ended it midway.
  bool ShapedWrapParagraph(int Para, TVQEditorLineBreak Entry, int64_t End, TAlternateView View, TWrapLines& Out,
                           const std::function<bool()>* Stop, bool& Done);
  void PutShapedLine(TAlternateView View, TUniscribeLine* L);
  // The shaped branches of the position arithmetic; false outside layouts 2 and 3 (the plain walk answers then).
  // Columns count in logical order; x is line-relative as in the plain walk (right to left: from the right edge).
  bool ShapedColumnOfOffset(int Line, int StartColumn, TAlternateView View, int64_t LineStart, int64_t Offset,
                            int& Column);
  bool ShapedOffsetOfColumn(int StartColumn, int Target, bool StopBeforeTab, TAlternateView View, int64_t LineStart,
                            int& X, int& Column, int64_t& Offset);
  bool ShapedCaretAtX(std::unique_ptr<TTextCaretPos>& Caret, TAlternateView View, bool AllowBeyondEnd, bool Exact,
                      int Line, int X, bool& Found);
  bool ShapedPointFromPos(TTextCaretPos& Pos, TAlternateView View, QRect& Rect, bool& RightToLeft);
  // Moves the caret one cluster (WholeUnit: one word) to the left or right on the screen (right to left: Right is the
  // reading direction, to the left, as the keys arrive there); false at that edge of its line.
  bool ShapedCaretStep(TTextCaretPos& Caret, TAlternateView View, bool Right, bool WholeUnit);
  // What the line painter hands the shaped painting: the text rectangle, the row, a fill clipped to the rectangle,
  // and the colour rule (from an offset: cuts the colour run's end and sets the text and glyph colours).
  struct TShapedPaint {
    QRect Rect;
    int Y = 0, RowHeight = 0, Left = 0;
    std::function<void(const QRect&, const QColor&)> Fill;
    std::function<void(int64_t From, int64_t& To)> Colors;
  };
  // Paints the shaped text of Line in two passes, backgrounds first, then glyphs; X is the pen after the wrap
  // indent and moves past the text (right to left: the text stands at the right edge, X ends at its left end, where the
  // row-end fill stops). False when the layout has no shaped line (the plain walk paints then).
  bool PaintShapedText(const TShapedPaint& P, int Line, int& X);
  // ---- Font styles of shaped lines ----
  // The font styles of a display line for the shaped layouts, by character index (CharEnds: the offset after each
  // character, counted from LineStart); a derived editor that colours text answers them from its colouring. False:
  // the line takes the view font's style.
  virtual bool ShapedLineStyles(TAlternateView /*View*/, int64_t /*LineStart*/,
                                const std::vector<int64_t>& /*CharEnds*/, TUniscribeLineStyles& /*Styles*/) {
    return false;
  }
  // Every cached shaped line goes back to the view font's style (the colouring went or its styles changed); each
  // line takes its own styles again when it is next used.
  void RestyleShapedLines();

  // ---- The model.
  TTextCaretPos* NewCaretAt(TAlternateView View, int64_t Offset);
  void MeasureFont();
  // Positions lying exactly at an insertion offset move behind the inserted text.
  bool InsertMovesAt(int64_t Offset) const;
  // The tab rule: columns and pixels of a tab at Column (Cursor indexes TabStops, forward only).
  void TabWidth(int Column, size_t& Cursor, int IndentColumns, int X, int& Columns, int& Pixels) const;
  void AdvanceTab(int& Column, int& X, size_t& Cursor, int IndentColumns) const;
  // Fills past a line's text from Pen.x to Rect's right edge and moves Pen.x on. SelVirtualBefore and
  // SelVirtualCount (and the search range's) are the virtual columns of ColumnRangeToOffsets, -1 for none.
  void RowEndFill(QPoint& Pen, const QRect& Rect, TAlternateView View, const QColor& LineBackground,
                  int SelVirtualBefore, int SelVirtualCount, int SearchVirtualBefore, int SearchVirtualCount);
  void CopyLineTablesTo(TVQEditorText& Other);

  // ---- Tables and lookups.
  void SetDisplayLineCapacity(int N, TAlternateView View);
  // Appends one entry to the work table; with an automatic wrap indent also its indent (columns, or columns and
  // pixels packed when the pixels are not the columns' space widths).
  void AddWorkLine(int64_t Offset, int Kind, int Columns, int Pixels);
  void AppendWorkLine(TVQEditorLineBreak Entry, int Indent);
  // Lays paragraphs First..Last out again and splices their lines into View's table in place of the old lines
  // OldFirst..OldEnd-1; the lines after them move by Delta bytes.
  void RelayoutParas(int First, int Last, TAlternateView View, int64_t Delta, int OldFirst, int OldEnd);
  // Word wrap (0 none, -1 at the view's width, n > 0 after n columns) and the wrap indent of continuation lines
  // (columns, or < 0: the paragraph's own leading whitespace).
  void SetWordWrap(int Wrap, int Indent);
  // The wrap width of a view: pixels in width mode, columns in column mode.
  int WrapLimit(TAlternateView View) const;
  void LayoutViewNow(TAlternateView View);
  void RepaintOffsetRange(TAlternateView View, int64_t From, int64_t To);
  void RepaintSelectionChange(const TTextSelectionRange* Old, const TTextSelectionRange* New, TAlternateView View);
  void RepaintLines(TAlternateView View, int First, int Last);
  int LineOfOffset(TAlternateView View, int64_t Offset);
  int ParaOfOffset(int64_t Offset);
  int ParaEndingAt(int64_t Offset);
  int ParaBoundsOfOffset(int64_t Offset, int64_t& Start, int64_t& NextStart);
  int CaretParaIndex() { return ParaOfOffset(Carets[ActiveView]->Offset); }
  int ParaCount();
  void GetParaText(int Index, int64_t& Start, std::u16string& Text, bool WithBreak, int64_t& End);
  void GetParaTextAt(int64_t Offset, int64_t& Start, std::u16string& Text, bool WithBreak, int64_t& End);
  int LineAtY(int Y, TAlternateView View);
  // The offset where a display line's text ends (before its line break).
  int64_t LineTextEnd(TAlternateView View, int Line);
  // The lock calls: make sure the tables reach an offset (both its paragraph and, for every view that wraps, its
  // display line), a paragraph entry or a display-line entry, waiting for the background worker or, when it
  // cannot run now, doing the missing work here. They nest; Unlock ends one.
  void LockScannedTo(int64_t Offset);
  // LockScannedTo for showing Offset (a caret or a line placed there): a tail laid out at the end serves it, and a
  // jump far past the worker near the end lays one out.
  void LockShownAt(int64_t Offset);
  void LockParasTo(int Para);
  void LockLinesTo(int Line, TAlternateView View);
  void Unlock();
  // Ends the background worker; what it had finished is appended to the tables (Keep) or dropped. The tables stay
  // valid, only shorter; LayoutPending says whether work is left.
  void StopLayoutThread(bool Keep = true);
  // Starts a worker when the tables are incomplete and none runs (or leaves the work pending while this editor is
  // not its main view's editor).
  void StartLayoutThread();
  void ResumeBackgroundLayout() override;
  void PauseBackgroundLayout() override;
  // The window thread's share of the background work: appends the finished batches, frees a finished worker,
  // refreshes the scroll bars at the progress thresholds and repaints lines that arrived on screen.
  void BackgroundProgress();
  // Posts one BackgroundProgress call to the window thread unless one is pending (any thread may ask).
  void PostBackgroundProgress();
  // Appends the batches the worker has finished (also at the start of every edit report: they describe the text
  // before the edit, as the tables do).
  void TakeLayoutBatches();
  // Frees a worker that has finished (true), and has the views' scroll bars refreshed.
  bool FreeFinishedThread();
  // Cuts the tables back so that the paragraph Para is the frontier (its end unknown again): used when an edit
  // reaches the part that is not scanned yet.
  void TruncateToFrontier(int Para);
  // Cuts a view's display-line table back so that the paragraph starting at Offset is its frontier.
  void TruncateLinesAt(TAlternateView View, int64_t Offset);
  // Every table complete.
  bool TablesComplete() const;
  // The tables reach up to (not including) this offset; INT64_MAX when complete.
  int64_t CoveredTo() const;
  bool ViewNeedsLayout(TAlternateView View) const;
  // Derives where the background work stands from the tables.
  void DeriveLayoutCursor(TLayoutCursor& C);
  // One pass of the background work from C (which it moves on); false when there is nothing left to do.
  bool BuildLayoutBatch(TLayoutCursor& C, TLayoutBatch& B, const std::function<bool()>& Stop);
  // BuildLayoutBatch's steps: the views behind the scan catch up, then the scan reads on from the frontier and
  // each paragraph it finishes is laid out for every view.
  struct TBatchPass;
  bool CatchUpViews(TBatchPass& S);
  bool ScanFromFrontier(TBatchPass& S);
  bool FinishBatchPara(TBatchPass& S, TVQEditorLineBreak Next);
  bool LayOutBatchPara(TBatchPass& S, int V, int Para, TVQEditorLineBreak Entry, int64_t End, bool FirstOfBatch,
                       int64_t& Bytes);
  void AddBatchFrontier(TBatchPass& S, int V, TVQEditorLineBreak E);
  void ApplyLayoutBatch(TLayoutBatch& B);
  // Cuts one paragraph (its entry, the offset where its text ends) into display lines for View; false when Stop
  // said so midway. With Resume the layout starts at its wrap point (the line starting there is not added again)
  // and ends after its budget (in the plain layouts), leaving the next wrap point there.
  bool WrapParagraph(int Para, TVQEditorLineBreak Entry, int64_t End, TAlternateView View, TWrapLines& Out,
                     const std::function<bool()>* Stop, TWrapResume* Resume = nullptr);
  // A wrap indent in its stored form.
  int PackWrapIndent(int Columns, int Pixels) const;

  // ---- Columns, offsets and pixels.
  int64_t OffsetOfColumn(int StartColumn, int Target, bool StopBeforeTab, int& X, int& Column, TAlternateView View,
                         int64_t LineEnd, int64_t LineStart);
  int ColumnOfOffset(int Line, int StartColumn, TAlternateView View, bool AtLineEnd, int64_t LineEnd, int64_t LineStart,
                     int64_t Offset);
  int CaretColumn(const TTextCaretPos& Caret, TAlternateView View);
  int ColumnOfOffsetOnLine(int Line, bool AtLineEnd, TAlternateView View, int64_t Offset);
  void ColumnRangeToOffsets(int Line, int FromColumn, int ToColumn, int& VirtualBefore, int& VirtualCount,
                            int64_t& EndOffset, int64_t& StartOffset, TAlternateView View);
  void MoveCaretToOffset(TTextCaretPos& Caret, TAlternateView View, bool KeepDesired, bool KeepVirtual, int64_t Offset);
  void MoveCaretToColumn(TTextCaretPos& Caret, int Column, bool MovingRight, bool MovingLeft, TAlternateView View,
                         bool StopBeforeTab, bool UpdateDesired, bool AllowVirtual);
  void MoveCaretToX(TTextCaretPos& Caret, int X, TAlternateView View, bool AllowVirtual);
  void MoveCaretToLine(TTextCaretPos& Caret, int Line, TAlternateView View, bool AllowVirtual);
  void DropVirtualSpace(TTextCaretPos& Caret, TAlternateView View);
  void CaretToLineStart();
  // Places Caret (created when null) on Line at line-relative X; false when Exact finds no position there.
  bool CaretAtX(std::unique_ptr<TTextCaretPos>& Caret, TAlternateView View, bool AllowBeyondEnd, bool Exact, int Line,
                int X);
  // The caret's cell in client pixels.
  void PointFromPos(TTextCaretPos& Pos, TAlternateView View, QRect& Rect, bool& RightToLeft);
  void GetSelectedText(std::u16string& Text) { GetViewSelectedText(ActiveView, Text); }
  void GetViewSelectedText(TAlternateView View, std::u16string& Text);

  // ---- Editing, tab, prefix and truncate commands.
  void Backspace() override;
  void BeheadLine() override;
  void BeheadWord() override;
  void DeleteChar() override;
  void DeleteLine() override;
  void DeleteSelection() override;
  // The selection of View is deleted (a block column by column) and becomes empty at its caret.
  void DeleteSelection(TAlternateView View);
  void DuplicateLine() override;
  void DuplicateSelection(const TCaretPos* Target) override;
  void ConvertUppercase() override;
  void ConvertLowercase() override;
  void ConvertTitleCase() override;
  void ConvertInvertCase() override;
  void InsertPageBreak() override;
  void InsertString(std::u16string_view Text) override;
  void InsertTypedChar(uint8_t Char) override;
  void InsertTypedCharWide(char16_t Char) override;
  void NewLine() override;
  void InsertData(TVQEditorDataPtr NewData, const std::u16string& Description) override;
  void InsertFile(TVQEditorDataPtr NewData, const std::u16string& FileName) override;
  // Inserts Text as a block of Width columns (0 or less: its widest line) at the caret of View, one line of the
  // text per display line, appending lines past the end of the text.
  void InsertRectangularString(std::u16string_view Text, int Width, TAlternateView View);
  // Inserts Text with its line breaks in LineBreakStyle; with Indent > 0 every line after the first starts at
  // that column (the caret line's own leading blanks are reused while they fit).
  void InsertIndentedText(std::u16string_view Text, int Indent);
  // Paste and transfer between editors.
  // Pastes a clip, the program's own editor data (a column block, whole lines, folded blocks) or plain text at the
  // caret (VQEditorTextPaste.cpp); with Swap the selection goes to the clipboard first and the clipboard's former
  // content takes its place.
  void PasteFromClipboard(bool Swap) override;
  // Inserts From's selection at Pos (a block as a block); with Move From then loses it.
  void TransferSelection(TVQViewableEditor& From, const TCaretPos& Pos, bool Move) override;
  void IndentSelection(int Columns, bool UseTabs);
  void OutdentSelection(int Columns);
  void Tab(bool Backward) override;
  // Puts Prefix in front of every selected line (every line of a block at its left column) as one undo step.
  void PrefixSelection(std::u16string_view Prefix);
  void TruncateLine() override;
  void TruncateWord() override;
  // The code page a typed byte is read in; 0: the one of the user's locale.
  int TypedCodePage = 0;
  // Counts what the main view was told about typed characters that the buffer's encoding cannot hold.
  int LostCharReports = 0;
  // The character before (at) Offset and the offset where it starts (ends).
  char16_t CharBefore(int64_t Offset, int64_t& Start) const;
  char16_t CharAt(int64_t Offset, int64_t& End) const;
  // The columns of a tab typed at the caret (at the lower end of a selection it would replace), counted as in a
  // fixed-pitch font.
  int TabColumnsAtCaret();
  // The columns a tab at Column takes on a line whose wrap indent is Indent, counted as in a fixed-pitch font.
  int FixedTabColumns(int Column, int Indent);
  // Walks the spaces and tabs from From (End at most) while Column is below Limit, adding their columns (counted
  // as in a fixed-pitch font from the line start) to Column; the offset where the walk stopped.
  int64_t SkipBlanks(int64_t From, int64_t End, int Limit, int& Column);
  // The indentation of the text Start..End (a paragraph), in columns; -1 when it holds only blanks.
  int IndentColumns(int64_t Start, int64_t End);
  // The active selection becomes empty at the caret (a block stays marked as one with KeepRectangular).
  void EmptySelectionAtCaret(bool KeepRectangular);
  // The work of InsertString and InsertRectangularString, without their macro steps and undo items.
  void InsertAtCaret(std::u16string_view Text);
  void InsertBlockAtCaret(std::u16string_view Text, int Width, TAlternateView View);
  // Typed text: the Thai composition rule, then typing over or inserting.
  void TypeChar(char16_t Char);
  // Tells the main view that a character had no byte in the buffer's encoding.
  void ReportLostChar();
  // Clipboard copy, drops and moving the selection.
  // Copies the selection (without one the caret's paragraph with its line break, as whole lines) with its kind,
  // block width, line-break style and folding; with Append the clipboard's old content stays in front. A
  // read-only editor copies too.
  void CopyToClipboard(bool Append) override;
  // Copies and deletes the selection, or the caret's paragraph when there is none; one undo step.
  void CutToClipboard(bool Append) override;
  // Not read-only, and Source is a text editor with a selection.
  bool CanDropFrom(TVQViewableEditor& Source) override;
  // Inserts Data at DropCaret (a copy with Copy; else the editor takes it and Data becomes null; as a block of its
  // lines with Rectangular). A drop strictly inside the selection replaces the selected text; otherwise the
  // selection is let go. With Select (or persistent selections) the dropped text is selected.
  void DropData(const TCaretPos& DropCaret, TVQEditorDataPtr& Data, bool Select, bool Rectangular, bool Copy) override;
  // DropData for a text; with Indent its lines after the first start at the drop caret's column.
  void DropText(const TCaretPos& Pos, std::u16string_view Text, bool Select, bool Rectangular, bool Indent) override;
  // Puts Before and After around the selection when Pos lies in it (ends included), else around Pos; with Select
  // (or persistent selections) what was inserted is selected, with the selection between.
  void DropTextBeforeAfter(const TCaretPos& Pos, std::u16string_view Before, std::u16string_view After, bool Select,
                           bool Indent) override;
  // Moves the selection (the other view's when the active one has none) to Target (the caret when null) and
  // selects it there; nothing when Target lies in it. Whole lines go to the start of the target's line with
  // editPasteWholeLines.
  void MoveSelection(const TCaretPos* Target) override;

  // ---- Positions follow the edits.
  void RefreshPositions();
  void RecomputePositions(TAlternateView View);
  void RecomputeStalePositions(TAlternateView View);
  void RecomputeSharedPositions(bool StaleOnly);
  // Calls F for every kept position with its view and its kind for the insertion rule.
  void ForEachKeptPosition(const std::function<void(TTextCaretPos&, TAlternateView, int)>& F);
  void PlacePosition(TTextCaretPos& Pos, TAlternateView View, bool KeepAtLineEnd);
  void AdjustPositionsAfterDelete(int64_t Count, int64_t Offset);
  void AdjustPositionsAfterInsert(int64_t Count, int64_t Offset);
  void AdjustPositionsAfterReplace(int64_t Inserted, int64_t Deleted, int64_t Offset);

  // ---- Caret and selection commands.
  // Every caret and selection change of a view goes through these two: a position given by its offset only (a
  // Stale one, or an undo step's copy) is placed first; a caret-move or selection undo step is recorded unless an
  // edit is being recorded. The selection setter leaves the caret where it is.
  void SetViewCaret(const TCaretPos& Pos, TAlternateView View);
  void SetViewSelection(const TCaretPos& Start, const TCaretPos& End, TAlternateView View, bool Rect);
  void SelectRange(const TCaretPos& From, const TCaretPos& To, bool Rectangular) override;
  void SelectOffsets(bool Rectangular, int64_t From, int64_t To) override;
  void SelectOffsetsInView(bool Rectangular, TAlternateView View, int64_t From, int64_t To) override;
  void SelectAll() override;
  // The selection grows to whole paragraphs, keeping its direction; the caret goes to its EndPos.
  void SelectFullParas() override;
  // SelectFullParas without the macro step; First is the paragraph of the lower end, End the one just past the
  // last selected paragraph (at least First + 1).
  void SelectionParaRange(int& First, int& End);
  // The selection grows to whole words; with OtherRuns an empty result grows over blanks, then over non-words.
  void SelectFullUnits(bool OtherRuns) override;
  void SelectionToSearchRange() override;
  // Exchanges the texts of the two views' selections (or the paragraphs of the two carets); selections sharing
  // bytes or display lines are left alone.
  void SwapSelections() override;
  // Puts Text in place of the selection and selects it in the old direction, the caret after it.
  void ReplaceSelectionText(std::u16string_view Text);
  bool WordAtCaret(bool UseSelection, std::u16string& Text) override;
  TVQEditorDataPtr CopySelectionData() override;
  void ClearSelection() override;
  void ClearSearchRange() override;
  // Selects from an anchor to the caret: with FixedStart the selection's StartPos, else the end the caret is not
  // beyond.
  void ExpandSelection(bool FixedStart, bool Rectangular) override;
  // The caret commands: ExpandSel extends the selection from its anchor (else it is cleared unless persistent),
  // Rectangular makes it a block, WholeUnit moves by words (Left, Right) or blocks of lines (Up, Down), WholePage
  // by pages, WholeText to the text's ends, ScrollAlong scrolls the view with the caret.
  void CaretLeft(TCaretMoveFlags Flags) override;
  void CaretRight(TCaretMoveFlags Flags) override;
  void CaretUp(TCaretMoveFlags Flags) override;
  void CaretDown(TCaretMoveFlags Flags) override;
  void CaretHome(TCaretMoveFlags Flags) override;
  void CaretEnd(TCaretMoveFlags Flags) override;
  // A character whose general category has its bit in WordChars.
  bool IsWordChar(char16_t C) const;
  // The end of the run of characters from From (Limit at most) that Pred accepts, and the start of the run that
  // ends at From; both read the buffer a chunk at a time.
  int64_t CharRunEnd(int64_t From, int64_t Limit, const std::function<bool(char16_t)>& Pred) const;
  int64_t CharRunStart(int64_t From, const std::function<bool(char16_t)>& Pred) const;
  // The view shown beside the active one: the main view when the alternate one is active, else the alternate
  // view when it exists; false when there is none.
  bool OtherViewIndex(TAlternateView& View) const;
  // ---- Find and replace ranges.
  // What a search covers and where its passes run (VQEditorTextFind.cpp). Offsets are given in search order: a
  // pass runs from its start to its pass end, the far end is where the covered range ends in the search direction,
  // the wrap start where it begins. The 2-argument ContinueFind forms use the paragraph mode of the last GetFind
  // call.
  bool FindLines = false;                 // the search in progress works paragraph by paragraph
  int ReplaceAllDepth = 0;                // nesting of BeginReplaceAll
  bool ReplaceInPlace = false;            // the replacements of this replace-all share one change bracket
  bool ReplaceAllOwnsEdit = false;        // BeginReplaceAll began the undo step
  std::array<bool, 3> ReplaceAllFlags{};  // the insertion flags before BeginReplaceAll
  // Moved to a character boundary, and never left between CR and LF: upward behind the LF, downward before the CR.
  int64_t AlignOffset(bool Upward, int64_t Offset) override;
  void GetFindFirstRange(bool Backward, bool SkipSelection, bool Lines, bool& InSelection, bool& CanWrap,
                         int64_t& FarEnd, int64_t& WrapStart, int64_t& PassEnd, int64_t& Start) override;
  void GetFindNextRange(int64_t& Start, int64_t& PassEnd, bool Lines, bool& InSelection, bool Continue, int64_t& FarEnd,
                        int64_t& WrapStart) override;
  void GetFindPreviousRange(int64_t& Start, int64_t& PassEnd, bool Lines, bool& InSelection, bool Continue,
                            int64_t& FarEnd, int64_t& WrapStart) override;
  // Position: where to go on from (the end of the last window); it becomes the next window's start, Limit its end.
  bool ContinueFindNext(int64_t& Position, int64_t& Limit) override;
  bool ContinueFindPrevious(int64_t& Position, int64_t& Limit) override;
  // The next search window after Position: the paragraph holding it (by paragraph) or the next segment of a
  // rectangular search range; false when there is none.
  bool ContinueFindNext(int64_t& WindowStart, int64_t& WindowEnd, bool Lines, int64_t& FarEnd, int64_t& WrapStart,
                        int64_t Position);
  bool ContinueFindPrevious(int64_t& WindowStart, int64_t& WindowEnd, bool Lines, int64_t& FarEnd, int64_t& WrapStart,
                            int64_t Position);
  // A and B: the covered stretch in search order. Narrows them to the paragraph holding Position (going backward
  // from a paragraph start, the one before); WindowStart is where the search begins in it. False when empty.
  bool RestrictToParagraph(int64_t Position, int64_t& WindowStart, int64_t& A, int64_t& B);
  // The first non-empty segment of the rectangular search range after Start (backward: before it) that begins
  // before Limit (backward: ends after it), cut to Start and Limit; -1 and false when there is none.
  bool NextBlockSegment(bool Backward, int64_t Start, int64_t Limit, int64_t& WindowStart, int64_t& WindowEnd);
  // Brackets a batch of replacements as one undo step. Without KeepLayout and a rectangular search range the
  // layout is updated once at the end; with a search range, text inserted at its upper end joins it.
  void BeginReplaceAll(bool Cut, bool KeepLayout) override;
  void EndReplaceAll() override;
  // Replaces From..To (either order; aligned and written back) by Replacement, or deletes it when there is none.
  // Shared: the caller keeps Replacement and the editor inserts a copy; else the editor takes it. With Receiver the
  // removed text is put there at ReceiverOffset (appended when negative), followed by CR LF unless it ends with a
  // line break.
  void ReplaceRange(int64_t& From, int64_t& To, int64_t ReceiverOffset, TVQEditorData* Receiver, bool Shared,
                    TVQEditorData* Replacement);
  void ReplaceRange(int64_t Start, int64_t Stop, TVQEditorData* Replacement, bool Shared, TVQEditorData* Receiver,
                    int64_t ReceiverOffset) override;
  // The active view's selection is replaced (its text going to Receiver as above) and the replacement selected.
  void ReplaceSelection(TVQEditorData* Replacement, bool Shared, TVQEditorData* Receiver,
                        int64_t ReceiverOffset) override;
  // The line-number margin and instant search (VQEditorTextMargin.cpp).
  // In the margin of View (at or below the text's top margin); without WholeMargin only the digit-wide strip next
  // to the text counts.
  bool PointInMargin(int X, int Y, bool WholeMargin, TAlternateView View) override;
  int TextTopInset() const override { return TopMargin; }
  // A double click in a margin of the main view selects the caret's line (its paragraph when paragraphs are
  // numbered); true when it did.
  bool MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  // Finds the next (previous) occurrence of the selected text, when the selection lies on one line and holds the
  // caret, else of the word at the caret, letter case ignored, and selects it; no wrapping around.
  void InstantSearch(bool Backward) override;

 protected:
  // Reads the buffer's characters from From up to To in chunks: F gets the characters and the offset after each.
  void ReadChunks(int64_t From, int64_t To,
                  const std::function<void(const char16_t*, const int64_t*, size_t)>& F) const;
  // The buffer's characters from From up to To, with the offset after each.
  void ReadRange(int64_t From, int64_t To, std::u16string& Text, std::vector<int64_t>& Ends) const;
  // Scans From..To for line breaks into Out (entries {offset after the break, kind}); counts CR LF, LF and CR
  // breaks into Counts[1..3]. A CR at To counts as kind 3.
  void ScanBreaks(int64_t From, int64_t To, TVQEditorLineBreakArray& Out, std::array<int64_t, 4>& Counts) const;
  // Splices the paragraph table: entries First..Last-1 are replaced by New; entries after them move by Delta.
  void SpliceParas(int First, int Last, const TVQEditorLineBreakArray& New, int64_t Delta);
  // Rescans the paragraphs that a change touched (First..Last in new offsets, the size changed by Delta), splices
  // the result into the paragraph table and keeps the display lines in step.
  struct TSplice {
    int First = 0, Removed = 0, Added = 0;
    std::array<int64_t, 4> Counts{};  // CR LF, LF and CR breaks found (indexed by kind)
  };
  TSplice RescanChange(int64_t First, int64_t Last, int64_t Delta);
  // Keeps the display-line tables in step with the paragraph table after a splice.
  void LinesFollowParas(int FirstPara, int Removed, int Added, int64_t Delta);
  void NoteBreakStyles(const std::array<int64_t, 4>& Counts);
  // The line-break style and uniformity of a whole text from its CR LF, LF and CR counts.
  void SetBreakStyles(const std::array<int64_t, 4>& Counts);
  int CharPixelWidth(char16_t Ch, TFontStyleIndex Style);
  // One step of a walk along a line: the columns and pixels of the character C at (Column, X).
  void CharAdvance(char16_t C, int& Column, int& X, size_t& TabCursor, int Indent);
  // The caret of the main view is a bar (or there is none).
  bool IsBarCaret() const;
  // Walks along a line.
  // A walk's state before a character: its offset, the column and pixel x there and the tab-stop cursor.
  struct TWalkPoint {
    int64_t Offset = 0;
    int Column = 0, X = 0;
    size_t Cursor = 0;
  };
  // A walk along one line (VQEditorTextPositions.cpp). On a long line it starts from the nearest walk state
  // remembered before its target instead of the line start, and remembers states as it goes.
  struct TLineWalk;
  // The wrap of one paragraph in the plain layouts (VQEditorTextWrap.cpp): its settings, indents and the line
  // being filled, with a step for each part of a line.
  struct TParaWrap;
  // The remembered walk states of a few long lines; edits cut them back to the part before the edit.
  struct TLineAnchors;
  std::shared_ptr<TLineAnchors> Anchors;
  // The buffer's Removed bytes at Offset became Added bytes.
  void AnchorsEdited(int64_t Offset, int64_t Removed, int64_t Added);

 public:
  // Forgets every remembered walk state (new text, new metrics); tests compare with walks from the line starts.
  void DropAnchors();

 protected:
  void CaretMoveUndo(TTextCaretPos& Caret, TAlternateView View, const std::function<void()>& Move);
  void ResetPositionsToStart();
  void FinishLayoutChangeForView(TAlternateView View, int64_t TopOffset);
  int LastFullPageTop(TAlternateView View);
  // Each view's display line of an edit's offset and its line count, noted before the tables change.
  struct TEditNote {
    std::array<int, kViewCount> Line{}, Count{};
  };
  TEditNote NoteEdit(int64_t Offset);
  // After an edit outside a change bracket: inside an update with undo suspended, Adjust moves the kept positions,
  // the edit position is remembered and each view scrolls back from beyond its last page or repaints the lines
  // from the edit on.
  void FinishEdit(const TEditNote& Note, int64_t Offset, const std::function<void()>& Adjust);
  void RepaintAfterEdit(const TEditNote& Note, int64_t Offset);
  // A view's top line or horizontal position changed: repaint it, place its caret, tell the bars and the window.
  void ViewMoved(TAlternateView View);

 private:
  void Construct(TVQEditorBaseView* MainView);
  void CopySettingsTo(TVQEditorText& Other, TVQEditorBaseView* View);
};
