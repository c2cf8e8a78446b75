// The code editor: TVQEditorIDE is the syntax-coloured editor with code folding, and TVQEditorFoldingView the
// window that draws its fold marks in the margin.
//
// Blocks. A folding block is a run of whole paragraphs (TFoldingPoint). Folded, it shows only the first display
// line of its first paragraph. Every block sits on two singly linked lists at once: the start list, ascending by
// first paragraph (no two blocks share one), and the end list, descending by last paragraph. No block ends on the
// paragraph on which a later block begins, and nesting stops at level 63. Blocks come from commands (Fold and its
// relatives), from copied text that carries its folding (RestoreFolding), from byte ranges (ApplyFoldingRanges)
// and from the indentation of the text, which a background thread turns into blocks.
//
// Hiding. Folding changes no data and no line table: StepLines and LineDistance step over and count the visible
// display lines only, from a list of hidden line ranges derived from the folded blocks when they change. Without
// folded blocks both are the text editor's own, so unfolded text costs nothing more.
//
// Threads and locks. Everything runs on the window thread except the indentation thread, which reads the buffer
// and the paragraph table (under the layout lock, a stretch at a time) and hands its blocks over under the folding
// lock; the repaint that follows is posted to the window thread. The folding lock guards both lists and every
// block's fields; the window thread takes it in every command and once per paint pass. Whoever holds both locks
// takes the layout lock first, and no thread waits for another while it holds the folding lock.
//
// Navigation. With a navigation scheme the editor has the scheme parse its text in the background once edits pause;
// the result (a node tree with the ranges of every node) arrives on the window thread, its foldable ranges become
// blocks in folding modes 1 and 2, and the ranges of one node serve jumps from one to the next. Edits made since
// the result's text are recorded, so that old ranges stay usable until the next result arrives.
//
// Replacing the text. A text that takes stretches over from the one it replaces can keep their blocks: they are
// lifted out before the old text goes (CarryFoldingBlocks) and placed again, shifted to where the stretches now
// begin, with their fold state (ApplyFoldingRanges with the carried blocks).
//
// Files: VQEditIDE.cpp (the lists, the commands and tests, levels, byte ranges, the re-parse timer),
// VQEditIDECarry.cpp (blocks carried into a new text, blocks placed in bulk), VQEditIDEEdits.cpp (blocks that
// follow the edits, copied folding, resets and split views), VQEditIDEPaint.cpp (visible lines, the paint hooks and the
// fold state of the margin, margin clicks), VQEditIDEIndent.cpp (the indentation thread), VQEditIDEView.cpp (the
// folding view and the geometry of its marks), VQEditIDENavigation.cpp (the navigation scheme, its results and the
// jumps).
#pragma once

#include <QColor>
#include <QRect>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "editor/VQEditorWindow.h"
#include "editorfeatures/FileNavigator.h"
#include "editorviews/VQEditColumnHeaderLine.h"
#include "editorviews/VQEditorSyntax.h"
#include "platform/lockrules.h"
#include "primitives/VQOffsetCorrector.h"
#include "textbuffer/VQEditDataThread.h"

// One folding block; both paragraph numbers are absolute.
struct TFoldingPoint {
  TFoldingPoint(int32_t First, int32_t Last, int32_t Level, bool Folded)
      : First(First), Last(Last), Level(Level), Folded(Folded) {}
  int32_t First = 0;   // stays visible when folded
  int32_t Last = 0;    // at or after First
  int32_t Level = -1;  // 0 outermost; -1 until levels are recomputed
  bool Folded = false;
  bool Pooled = false;  // lives in an array of blocks placed in bulk (freed with the array, not by itself)
  TFoldingPoint* NextByStart = nullptr;
  TFoldingPoint* NextByEnd = nullptr;
};

// A folding range by byte offsets, as navigation and the results produce them.
struct TTextFoldingChar {
  int64_t Start = 0;
  int64_t End = 0;
  bool Folded = false;
};
using TTextFoldingChars = std::vector<TTextFoldingChar>;

// A stretch of text that a new text takes over unchanged from the text it replaces: bytes [OldStart, OldEnd) of
// the old text are the bytes from NewStart on of the new one.
struct TTextMove {
  int64_t OldStart = 0;
  int64_t OldEnd = 0;
  int64_t NewStart = 0;
};
using TTextMoves = std::vector<TTextMove>;

// Folding blocks lifted out of a text that is about to be replaced (TVQEditorIDE::CarryFoldingBlocks), for the
// stretches of it that the next text takes over; ApplyFoldingRanges places them in the next text.
class TFoldingCarry {
 public:
  // The blocks by value (paragraphs of the old text and fold state), so that the old text's blocks can all go at
  // once.
  using TBlocks = std::vector<TTextFoldingPara>;
  bool Empty() const { return stretches_.empty(); }

 private:
  friend class TVQEditorIDE;
  struct TStretch {
    TTextMove Move;
    int OldFirst = 0;      // the first paragraph of the stretch in the old text
    int Paras = 0;         // the paragraphs that begin inside it
    size_t BlocksEnd = 0;  // the end of its blocks in blocks_ (they begin where the previous stretch's end)
  };
  std::vector<TStretch> stretches_;  // by old position, none overlapping
  TBlocks blocks_;                   // stretch by stretch, in start order
};

class TVQEditorFoldingIndentThread;

class TVQEditorIDE : public TVQEditorColumnHeaders {
 public:
  // The editor this one extends; every override hands on to it.
  using TBase = TVQEditorColumnHeaders;
  static constexpr int kMaxLevel = 63;             // deepest level a block may have
  static constexpr int kIndentLevels = 64;         // indentation levels the thread tells apart
  static constexpr int kReparseInterval = 400;     // ms between ticks of the re-parse timer
  static constexpr int kReparseTicks = 5;          // ticks after the last edit before background work restarts
  static constexpr int kMinFoldCellWidth = 12;     // pixels of the fold column at least
  static constexpr int64_t kLargeText = 50000000;  // no navigation parsing at this size or more

  explicit TVQEditorIDE(TVQEditorBaseView* MainView);
  ~TVQEditorIDE() override;

  // 0 no automatic folding; 1 and 2 blocks from a navigation scheme; 3 blocks by indentation.
  uint8_t FoldingMode = 1;

  // ---- Folding commands and tests (caret and selection of the active view).
  void Fold();
  void FoldAtCaret();
  void FoldSelection();
  void FoldRange(int64_t StartPos, int64_t EndPos, bool Folded);
  void AddFoldingBlock(int First, int Last, bool Folded);
  void FoldAll();
  void Unfold();
  void UnfoldAll();
  void ClearFolding();
  bool CanFold();
  bool CanFoldAtCaret();
  bool CanFoldAll();
  bool CanUnfold();
  bool CanUnfoldAll();
  void SetFoldingMode(uint8_t Mode);
  // Removes every block whose folded flag equals Folded and recomputes the levels.
  void RemoveFoldingBlocks(bool Folded);
  // Places byte ranges as blocks; ranges past the scanned paragraphs wait until the scan reaches them.
  void ApplyFoldingRanges(const TTextFoldingChars& Ranges);
  // Before the text is replaced: lifts the blocks that lie wholly inside the old side of one of Moves out of the
  // editor, fold state included (the other blocks go). Nothing is carried while ranges wait for their paragraphs.
  TFoldingCarry CarryFoldingBlocks(const TTextMoves& Moves);
  // In the new text, once its paragraphs are all scanned: the carried blocks go to their stretches' places, then
  // the ranges are placed, except those inside a stretch placed so (its carried blocks stand for them). A stretch
  // that holds another number of paragraphs here loses its blocks, and its ranges are placed.
  void ApplyFoldingRanges(const TTextFoldingChars& Ranges, TFoldingCarry Carry);
  // Starts the navigation parse when a scheme is set, the text is not empty and under kLargeText bytes, the mode is
  // 1 or 2 and the editor is shown (else it waits as pending). While the scheme parses for another editor, the
  // timer tries again later.
  void StartNavigationParse();
  void StartIndentFolding();

  // ---- Reading the blocks (for tests and tools): start order, or end order.
  struct TBlock {
    int First = 0, Last = 0;
    bool Folded = false;
    int Level = -1;
    bool operator==(const TBlock&) const = default;
  };
  std::vector<TBlock> Blocks() const;
  std::vector<TBlock> BlocksByEnd() const;
  // The hidden display lines of View: each entry keeps line A visible and hides A + 1 .. B - 1; Before counts the
  // hidden lines of the entries before it. Rebuilt when the blocks or the tables change.
  struct THidden {
    int A = 0, B = 0, Before = 0;
  };
  int PendingRangeCount() const { return static_cast<int>(pending_.size()); }
  // A display line of View lies inside a folded block.
  bool LineHidden(int Line, TAlternateView View);
  // The timer and the thread, for tests.
  QTimer& ReparseTimer() { return timer_; }
  int ReparseTickCount() const { return ticks_; }
  void ReparseTimerTick();
  bool IndentThreadRunning() const { return indentThread_ != nullptr; }
  // Waits until the indentation thread has handed over (or stopped) and its repaint ran; for tests and tools.
  void WaitForIndentFolding();
  int IndentHandovers = 0;  // results of the indentation thread taken over, for tests

  // ---- Navigation (VQEditIDENavigation.cpp).
  // Sets the scheme (null: none): a parse of the previous scheme is cancelled, whichever editor started it, and
  // the previous result goes; then a parse of the new scheme starts.
  void SetNavigationScheme(TFileNavigatorParser* Scheme);
  TFileNavigatorParser* NavigationScheme() const { return navScheme_; }
  const TFileNavigatorData* NavigationData() const { return navData_.get(); }
  // The edits made since the text of the current result (or of the running parse).
  const TOffsetCorrector& NavigationEdits() const { return navEdits_; }
  // Takes a finished parse over (window thread): its positions are those of the text the parse began on, mapped
  // through the edits made since. In folding modes 1 and 2 the unfolded blocks go and Folds become blocks.
  void NavigationParsed(std::unique_ptr<TFileNavigatorData> Result, const std::vector<TFileNavigatorFold>& Folds);
  // With a scheme: moves the caret of the active view to the next range (Backward: the previous one) of the
  // navigation node at the caret, wrapping around; false when there is none. Without a scheme: the colouring
  // parser's action at the caret.
  bool FollowLinkAtCaret(bool Backward);
  using TBase::FollowLinkAtCaret;
  // Alt+Up and Alt+Down: the previous or next range of the node at the caret.
  void NavigateAtCaret(bool Up) override;
  // Waits until this editor's parse has ended and its result (if any) was taken over; for tests and tools.
  void WaitForNavigation();
  int NavigationHandovers = 0;  // results taken over, for tests

  // ---- Overrides.
  void Deleted(TVQEditorDataPtr OldData, int64_t Length, int64_t Offset) override;
  void Inserted(TVQEditorDataPtr NewData, int64_t Length, int64_t Offset) override;
  void Replaced(TVQEditorDataPtr OldData, TVQEditorDataPtr NewData, int64_t NewLength, int64_t OldLength,
                int64_t Offset) override;
  int StepLines(int Line, int Delta, int Clamp, TAlternateView View) override;
  int LineDistance(int From, int To, TAlternateView View) override;
  int NextPaintLine(int Line, TAlternateView View) override;
  void LineTableChanged() override;
  void LayoutAfterDelete(int64_t Length, int64_t Offset) override;
  void LayoutAfterInsert(const TVQEditorData* NewData, int64_t Length, int64_t Offset) override;
  void LayoutAfterReplace(const TVQEditorData* NewData, int64_t NewLength, int64_t OldLength, int64_t Offset) override;
  void ParasShifted(int First, int Removed, int Added) override;
  void ResetAllLayout() override;
  void Appended(const TVQEditorData* NewData, int64_t Length) override;
  void RebuildDisplayLines(bool Background, bool Main, bool Alternate) override;
  TTextFoldingParas GetFoldedParas(int64_t Start, int64_t Stop) override;
  void RestoreFolding(const TTextFoldingParas& Paras, int64_t Offset, int64_t Length) override;
  void RebuildLayout(int Arg) override;
  void EndReset() override;
  void BeginReset() override;
  void CaretMoved() override;
  void DoEndUpdate(bool Scroll) override;
  void ResumeBackgroundLayout() override;
  void PauseBackgroundLayout() override;
  void PaintLinesForPrint(int64_t FirstLine, int64_t LastLine, bool OnlyVisible) override;
  std::unique_ptr<TVQViewableEditor> CloneForView(TVQEditorBaseView* View) override;
  std::unique_ptr<TVQViewableEditor> CreateLikeForView(TVQEditorBaseView* View) override;
  std::unique_ptr<TVQEditorText> NewForView(TVQEditorBaseView* View) override;
  bool MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  int GetCursorAt(int X, int Y, TAlternateView View) override;
  void ApplyFontMetrics() override;
  // Paint hooks: the folding lock is held from PaintLineBegin to PaintEnd.
  void PaintLineBegin(int Last) override;
  void PaintEnd() override;
  bool PaintLineOverride(int Line) override;
  void PaintAfterLine(int Line, int X, int Y, int Height) override;
  bool PaintMarginBegin(int First) override;
  bool PaintMarginOverride(int Line) override;
  void PaintMarginColors(int Line) override;
  void PaintMarginText(int Line, const std::u16string& Text, bool InSearch, bool InSelection, const QRect& Rect,
                       const QSize& Size, const QPoint& Position) override;

  // The main view draws fold marks (a folding view on screen).
  bool ShowsFoldMarks() const;
  // The width of the fold column in pixels.
  int FoldCellWidth() const { return std::max<int>(kMinFoldCellWidth, DigitCellWidth); }
  // The pixels between the fold column and the text.
  static int FoldCellPadding(int CellWidth) { return std::max(2, CellWidth / 4); }

 protected:
  // The margin mark number of the display line being painted (0 none, 1 to 10 numbered, 11 unnumbered).
  int MarginMark = 0;

 private:
  friend class TVQEditorFoldingIndentThread;
  using TLock = std::unique_lock<std::recursive_mutex>;
  TLock LockFolding() const { return TLock(foldLock_); }

  // ---- The lists (call with the folding lock held).
  // A block allocated by itself, and the end of a block taken off the lists (a pooled one stays in its array).
  TFoldingPoint* AllocBlock(int32_t First, int32_t Last, int32_t Level, bool Folded) {
    ++looseBlocks_;
    return new TFoldingPoint(First, Last, Level, Folded);
  }
  void FreeBlock(TFoldingPoint* B) {
    if (B->Pooled) return;
    --looseBlocks_;
    delete B;
  }
  void FreeAllBlocks();
  // Places one block as AddFoldingBlock does; Hint: where the start-list walk may begin (null: the head), moved
  // to the block found. NewBlock: the block was created. Returns true when anything changed.
  bool PlaceBlock(int First, int Last, bool Folded, TFoldingPoint*& Hint, bool Merging, bool& NewBlock);
  void UnlinkFromEnd(TFoldingPoint* B);
  void LinkIntoEnd(TFoldingPoint* B);
  void RemoveBlock(TFoldingPoint* Prev, TFoldingPoint* B);
  // Levels from the nesting; with DropDeep a block deeper than 63 levels is removed, else it keeps level 63.
  void RecomputeLevels(bool DropDeep = true);
  // Merges blocks given by absolute paragraphs (the result of copying or of the indentation thread).
  bool MergeBlocks(const std::vector<TTextFoldingPara>& Paras, int Base, int ParaLimit);
  // Blocks in bulk (VQEditIDECarry.cpp). The paragraph that begins at Offset (at the text's end: the entry
  // there), or -1.
  int ParaStartingAt(int64_t Offset);
  // Moves the carried blocks to their stretches' places in this text; Covered gets the byte spans of the
  // stretches placed, in order.
  using TTextSpan = std::pair<int64_t, int64_t>;
  void LandCarried(TFoldingCarry& Carry, TFoldingCarry::TBlocks& Landed, std::vector<TTextSpan>& Covered);
  // Places records and landed blocks as MergeBlocks would; into an editor without blocks, with both in order, the
  // blocks come from one array and the lists are linked in one pass instead of a walk and a sort per block.
  bool PlaceBlocks(std::vector<TTextFoldingPara>& Paras, TFoldingCarry::TBlocks& Landed);
  // Links blocks given in start order into both lists (a block ending on a later block's start gives it up).
  void LinkInStartOrder(std::vector<TFoldingPoint*>& All);
  // Lets the arrays of blocks placed in bulk go, keeping the largest one's memory in sparePool_.
  void DropPools();
  // Keeps the array's memory in spareParas_ when it is the larger.
  void KeepSpareParas(std::vector<TTextFoldingPara>&& Paras);
  void FoldingChanged() { ++foldGen_; }
  // The start list as an array, rebuilt when the blocks change: lookups by paragraph search it instead of walking
  // the list from its head, which over a text of many blocks cost a walk of all blocks before the place.
  void IndexBlocks();
  // The index in the array of the first block that starts at or after Para (the array's size when none).
  size_t FirstBlockFrom(int Para);
  // The blocks among the first End of the array whose last paragraph is at or after Para, in start order.
  void BlocksReaching(size_t End, int Para, std::vector<TFoldingPoint*>& Out);

  // ---- Following the edits (VQEditIDEEdits.cpp).
  void ParasRemoved(int H, int N);
  void ParasInserted(int H, int N);
  // Paragraphs of the old text [Offset, Offset + OldLength) became those of [Offset, Offset + NewLength).
  void FollowReplace(int H, int OldBreaks, int NewBreaks);
  // h of an edit at Offset: its paragraph, plus one when that paragraph starts before Offset.
  int EditParagraph(int64_t Offset);
  int BreaksBetween(int64_t From, int64_t To);
  void RestartTimer();
  void AfterEdit();

  // ---- Views (VQEditIDEPaint.cpp).
  // Hides a newly folded block in both views: top lines, selections and carets leave the hidden part.
  void HideBlock(int First, int Last);
  void HideBlockInView(TAlternateView View, int First, int Last);
  // Each view: places its caret, scrolls back when the last page is short, or repaints from Para's line.
  void RelayoutFrom(int Para, bool KeepCaret);
  // Unfolds the folded blocks that hide a caret; true when any was unfolded.
  bool RevealCaret();
  const std::vector<THidden>& HiddenLines(TAlternateView View);
  void TablesMoved() { ++linesGen_; }
  int FirstLineOfPara(TAlternateView View, int Para);
  // The visible line at or before Line, and the count of visible lines before it.
  int NormalizeLine(const std::vector<THidden>& H, int Line) const;
  int VisibleIndex(const std::vector<THidden>& H, int Line) const;
  int LineOfVisibleIndex(const std::vector<THidden>& H, int Index) const;
  bool MarginClick(int X, int Y, TShiftState Shift);
  // The block that starts on the paragraph of a display line shown first for that paragraph, or null.
  TFoldingPoint* BoxBlockAt(int X, int Y, TAlternateView View);

  // ---- Background work.
  void FreeIndentThread();
  // The indentation thread's posted hand-over repaint (window thread).
  void IndentHandedOver();
  // The tab stops the indentation scan uses (column headers' columns come first when there are any).
  std::vector<int> IndentTabStops() const { return TabStops; }
  // Cancels this editor's running navigation parse; with the result, also forgets the result and the edits.
  void CancelNavigationParse();
  void DropNavigation();
  void RecordNavigationEdit(int64_t Offset, int64_t OldLength, int64_t NewLength);

  mutable std::recursive_mutex foldLock_;
  // The arrays of blocks placed in bulk (each in start order, so that walks of the lists read memory in order);
  // they go when no block is left. looseBlocks_ counts the blocks allocated one by one.
  std::vector<std::vector<TFoldingPoint>> pools_;
  // Memory kept for the next placement in bulk: a rebuild places as many blocks again, and fresh memory costs a
  // page fault every 4 KB, which in one swap of a large text added up to milliseconds. All three are empty: the
  // largest array of blocks let go, the largest array of paragraphs (the ranges' or the carried blocks') and the
  // list of the blocks to link.
  std::vector<TFoldingPoint> sparePool_;
  std::vector<TTextFoldingPara> spareParas_;
  std::vector<TFoldingPoint*> linkScratch_;
  size_t looseBlocks_ = 0;
  TFoldingPoint* startHead_ = nullptr;
  TFoldingPoint* endHead_ = nullptr;
  uint64_t foldGen_ = 1, linesGen_ = 1;
  // The start list's array and, for each run of kIndexRun blocks of it, the largest last paragraph (runs ending
  // before a paragraph are skipped whole when looking for the blocks that reach it).
  static constexpr size_t kIndexRun = 64;
  std::vector<TFoldingPoint*> byStart_;
  std::vector<int32_t> runLast_;
  uint64_t indexGen_ = 0;
  std::array<std::vector<THidden>, kViewCount> hidden_;
  std::array<uint64_t, kViewCount> hiddenFoldGen_{}, hiddenLinesGen_{};
  std::array<int, kViewCount> hiddenCount_{}, hiddenTableCount_{};
  std::atomic<bool> anyFolded_{false};  // some block is folded (read without the lock on the window thread)
  bool revealPending_ = false;
  bool ignoreFolding_ = false;
  bool inLayoutEdit_ = false;
  TTextFoldingChars pending_;
  int64_t pendingMinEnd_ = INT64_MAX;
  QTimer timer_;
  int ticks_ = 0;
  std::unique_ptr<TVQEditorFoldingIndentThread> indentThread_;
  bool indentPending_ = false, navigationPending_ = false;
  std::shared_ptr<std::atomic<bool>> indentPosted_ = std::make_shared<std::atomic<bool>>(false);
  TFileNavigatorParser* navScheme_ = nullptr;  // not owned (the scheme list keeps it)
  std::unique_ptr<TFileNavigatorData> navData_;
  TOffsetCorrector navEdits_;
  int32_t navParseEdits_ = 0;  // edits recorded when the running parse began
  // Paint iterators of the margin.
  TFoldingPoint* paintNext_ = nullptr;
  TFoldingPoint* paintStartsHere_ = nullptr;
  int paintPara_ = -1;
  bool paintSeek_ = false;  // the first margin line looks its blocks up
  std::vector<TFoldingPoint*> paintStack_;
  TLock paintLock_;
};

// The indentation scan: one pass over the paragraphs that turns indentation into unfolded blocks.
class TVQEditorFoldingIndentThread : public TThreadVQEditData {
 public:
  TVQEditorFoldingIndentThread(TVQEditorIDE& Editor, int HalfVisibleLines);
  ~TVQEditorFoldingIndentThread() override;
  void DataChanged(int64_t /*Delta*/) override {}
  // Asks the thread to end and waits for it.
  void Stop();
  // The window thread has appended paragraphs (or finished the scan).
  void TablesGrew();
  // The blocks were handed over.
  bool HandedOver() const { return handedOver_.load(); }

 protected:
  void Execute() override;
  void Restart(int64_t Offset) override;

 private:
  bool StopWanted() const { return Terminated() || RestartPending.load(); }
  // Copies the paragraph starts from Para on (a stretch of them) under the layout lock; false when the thread
  // should stop. Count: the paragraphs known; Complete: the scan has finished.
  bool ReadParas(int Para, std::vector<int64_t>& Starts, int& Count, bool& Complete);
  bool WaitForParas(int Known);

  TVQEditorIDE& editor_;
  const int halfVisible_;
  const std::vector<int> stops_;
  const int tabSize_;
  plat::TMutex waitLock_;
  std::condition_variable_any grew_;
  uint64_t growth_ TV_GUARDED_BY(waitLock_) = 0;
  std::atomic<bool> handedOver_{false};
};

// The pixel geometry of one fold mark in its cell (the pen width, the box and the three level-line positions).
struct TFoldMarkGeometry {
  int W = 1;  // pen width
  int B = 0;  // half size of the box
  int Cx = 0, Cy = 0;
  int K = 0, E = 0;  // corrections for thin and even pens
  bool Clip = false;
  std::array<int, 3> LevelX{};  // outermost first
  QRect Box;                    // the box's rectangle (right and bottom exclusive)
};
TFoldMarkGeometry FoldMarkGeometry(const QRect& Cell, bool RightMargin);

// The editor window of the code editor: it draws the fold marks the editor computes for the margin.
class TVQEditorFoldingView : public TVQEditorMsgView {
 public:
  explicit TVQEditorFoldingView(QWidget* Parent = nullptr);
  ~TVQEditorFoldingView() override;

  QColor MarkBrushColor = QColor(0, 0x80, 0);
  QColor MarkPenColor = QColor(0xFF, 0xFF, 0xFF);
  QColor FoldPenColor = QColor(0, 0, 0);
  bool ShowLevelLines = true;
  bool ShowFoldMarks = true;

  TVQEditorIDE& IDE() { return *static_cast<TVQEditorIDE*>(Editor); }
  void PaintFoldMark(const QRect& Cell, int Mark, bool RightMargin, int Kind, int LevelAfter, int Level) override;

 protected:
  TVQViewableEditor* CreateEditor() override { return new TVQEditorIDE(this); }
  // Only the main view owns its editor.
  void DestroyEditor() override;
};
