// The abstract editor model behind every editor window: TVQViewableEditor, with the position, selection and option
// types of every editor and the notification side of the editor window (TVQEditorBaseView).
//
// The model owns the editing state that does not depend on how the data is laid out: options and the read-only
// flag, the undo manager link, the update lock with the view notifications it defers, the change bracket around
// layout updates, the undo suspension, and per view (main and alternate) a selection anchor and a history of edit
// positions. Everything else (carets, selections, layout, painting, scrolling and the editing commands) is a
// virtual operation that a concrete editor provides; an operation without a default raises EAbstractError when a
// concrete editor has not provided it yet. One editor may be shown in two windows at once (a split window); the
// active view has the caret and receives the commands, the "other" accessors reach the inactive one.
//
// Every operation runs on the window thread. The editor owns no thread; LockLayout and UnlockLayout guard the
// layout data that a concrete editor's background thread reads, taken once for a whole nested change bracket.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/VQMacro.h"

class TUndoBase;
class TVQViewableEditor;

// The index of a view: the main view and the alternate view of a split window.
enum TAlternateView : uint8_t { avMain = 0, avAlternate = 1 };
constexpr int kViewCount = 2;

enum TVQEditorOption : uint8_t {
  editAutoIndent,
  editBackspaceUnindent,
  editEdgeSelection,
  editSmartHomeKey,
  editSmartEndKey,
  editUseTabChars,
  editSmartTabs,
  editPersistentSelection,
  editPasteWholeLines,
  editKeepColDesired,
  editCtrlScroll,
  editBeyondEOL,
  editScrollLock,
};

// A set of TVQEditorOption, held in 16 bits (bit n for option n).
class TVQEditorOptions {
 public:
  constexpr TVQEditorOptions() = default;
  constexpr TVQEditorOptions(std::initializer_list<TVQEditorOption> Options) {
    for (auto o : Options) bits_ = static_cast<uint16_t>(bits_ | (1u << o));
  }
  static constexpr TVQEditorOptions FromBits(uint16_t Bits) {
    TVQEditorOptions o;
    o.bits_ = Bits;
    return o;
  }
  constexpr bool Contains(TVQEditorOption O) const { return (bits_ >> O) & 1u; }
  constexpr void Include(TVQEditorOption O) { bits_ = static_cast<uint16_t>(bits_ | (1u << O)); }
  constexpr void Exclude(TVQEditorOption O) { bits_ = static_cast<uint16_t>(bits_ & ~(1u << O)); }
  constexpr uint16_t Bits() const { return bits_; }
  constexpr bool operator==(const TVQEditorOptions&) const = default;

 private:
  uint16_t bits_ = 0;
};

enum TVQEditorActiveLineHighlight : uint8_t { alhNever, alhFocus, alhAlways };

// A position in the edited data. Concrete editors derive their own kinds.
class TCaretPos {
 public:
  virtual ~TCaretPos() = default;
  // A new equal object.
  virtual std::unique_ptr<TCaretPos> Clone() const = 0;
  // A new linear position holding only the byte offset.
  virtual std::unique_ptr<TCaretPos> CloneOffset() const = 0;
  virtual bool Equals(const TCaretPos& Other) const = 0;
};
using TCaretPosPtr = std::unique_ptr<TCaretPos>;

// A selection between two positions. StartPos is where it was anchored, EndPos where the caret is; either may
// come first in the data. An empty selection contains no position.
class TSelectionRange {
 public:
  virtual ~TSelectionRange() = default;
  bool Rectangular = false;  // a column block rather than a stream

  virtual const TCaretPos& StartPos() const = 0;
  virtual const TCaretPos& EndPos() const = 0;
  virtual std::unique_ptr<TSelectionRange> Clone() const = 0;
  // A new selection of linear positions holding only the two offsets.
  virtual std::unique_ptr<TSelectionRange> CloneOffsets() const = 0;
  virtual bool ContainsPos(const TCaretPos& Pos) const = 0;          // both ends included
  virtual bool ContainsPosHalfOpen(const TCaretPos& Pos) const = 0;  // the later end excluded
  virtual bool ContainsPosInside(const TCaretPos& Pos) const = 0;    // both ends excluded
  virtual bool Equals(const TSelectionRange& Other) const = 0;
  virtual bool IsForward() const = 0;  // StartPos before EndPos
  virtual bool ContainsRange(const TSelectionRange& Other) const = 0;
};
using TSelectionRangePtr = std::unique_ptr<TSelectionRange>;

// Flags of the caret and navigation commands; each set flag is recorded as its parameter line ("WholePage=1").
enum TCaretMoveFlag : uint8_t {
  cmWholePage = 1,
  cmWholeUnit = 2,
  cmWholeText = 4,
  cmExpandSel = 8,
  cmScrollAlong = 16,
  cmRectangular = 32,
};
using TCaretMoveFlags = uint8_t;
// The parameter lines of a navigation command's flags, in the order above.
QStringList NavigationParams(TCaretMoveFlags Flags);

// Mouse buttons and the shift state of the mouse commands.
enum TMouseButton : uint8_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };
enum TShiftFlag : uint16_t {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
  ssDouble = 64,
};
using TShiftState = uint16_t;

// Scroll directions of ScrollBy.
enum TScrollDirection : uint8_t { sdLeft = 1, sdRight = 2, sdUp = 4, sdDown = 8 };

// What GetScrollInfo fills for one scroll bar.
struct TVQScrollInfo {
  int Min = 0, Max = 0, Page = 0, Pos = 0, TrackPos = 0;
};

// The notification side of an editor window: what the model calls on the windows that show it. The window
// issue gives the painting primitives, the carets and the input; here are the links and the notifications.
class TVQEditorBaseView : public QWidget {
  Q_OBJECT

 public:
  using TRefreshQueryEvent = std::function<void(TVQEditorBaseView& Sender, bool& Refresh)>;

  explicit TVQEditorBaseView(QWidget* Parent = nullptr);
  ~TVQEditorBaseView() override;

  TVQViewableEditor* Editor = nullptr;    // the model shown (owned by the main view of a pair)
  TAlternateView ViewIndex = avMain;      // which of the editor's two views this window is
  TVQMacroClient* MacroClient = nullptr;  // never set in this program
  QRect TextRect;                         // the area in which text is drawn
  QRect CaretClip;                        // the caret clipping rectangle
  TRefreshQueryEvent OnRefreshQuery;      // asked before the buffer reloads

  // The window exists (its native resources are made).
  bool HandleAllocated() const;
  // Has the window recompute its scroll bars from the editor later (a queued call), when the window exists.
  void PostUpdateScrollBars();

  virtual void SetCaretClip(const QRect& Rect) { CaretClip = Rect; }
  virtual void DoCaretMoved() {}
  virtual void DoDataChanged() {}
  virtual void DoScrolled() {}
  virtual void DoSelectionMoved() {}

 protected:
  // The queued scroll-bar update arrives; the window issue sets the bars from the editor's GetScrollInfo.
  virtual void UpdateScrollBarsFromEditor() {}
};

class TVQViewableEditor {
 public:
  // The length of each view's edit-position history.
  static constexpr int kEditPositionHistory = 16;

  TVQViewableEditor();
  TVQViewableEditor(const TVQViewableEditor&) = delete;
  TVQViewableEditor& operator=(const TVQViewableEditor&) = delete;
  // Clears the undo manager (its steps refer to this editor).
  virtual ~TVQViewableEditor();

  // ---- State.
  TVQEditorOptions Options;
  TUndoBase* UndoManager = nullptr;  // not owned
  uint8_t ViewCoupling = 0;          // how the alternate view follows the main one (0 none, 1 continuous, 2 fixed)
  bool ReadOnly = false;
  bool Overwrite = false;  // type-over mode
  TAlternateView ActiveView = avMain;
  std::array<TVQEditorBaseView*, kViewCount> Views{};  // not owned; the alternate one is null when not split
  TCaretPosPtr MouseAnchor;                            // where a mouse selection started

  TVQEditorBaseView* ActiveViewControl() const { return Views[ActiveView]; }
  int UpdateLock() const { return updateLock_; }
  int NoUndoCount() const { return noUndoCount_; }
  int ChangeDepth() const { return changeDepth_; }
  const TCaretPos* SelectionAnchor(TAlternateView View) const { return anchors_[View].get(); }
  int EditPositionCount(TAlternateView View) const { return static_cast<int>(editPositions_[View].size()); }
  int EditPositionIndex(TAlternateView View) const { return editPositionIndex_[View]; }
  // Entry I (0 oldest) of a view's edit-position history.
  const TCaretPos& EditPosition(TAlternateView View, int I) const {
    return *editPositions_[View][static_cast<size_t>(I)];
  }

  // ---- Update lock: while it is held view notifications are only marked pending; the outermost end delivers
  // them once (EndUpdate lets the editor scroll the caret into view, EndUpdateNoScroll not).
  void BeginUpdate() { ++updateLock_; }
  void EndUpdate() { EndUpdateWith(true); }
  void EndUpdateNoScroll() { EndUpdateWith(false); }
  bool CanPaint() const { return updateLock_ == 0; }

  // ---- Change bracket around layout updates: the layout is locked once at the outermost BeginChange and
  // updated (or rebuilt, when any EndChange asked for it) at the outermost EndChange.
  void BeginChange();
  void EndChange(bool FullRebuild, int Arg);
  bool NotChanging() const { return changeDepth_ == 0; }

  void BeginNoUndo() { ++noUndoCount_; }
  void EndNoUndo() { --noUndoCount_; }
  // Undo is not suspended, an undo manager is attached and it is not undoing or redoing.
  bool CanRecordUndo() const;

  // ---- Notifications to the views (or marked pending while the update lock is held).
  void SelectionMoved();
  void ViewScrolled(TAlternateView View);
  void UpdateScrollBars(TAlternateView View);
  // The buffer's edit notice: both views update their scroll bars and hear of the change.
  void Changed();
  void InvalidateViews();
  void RefreshViews();
  // This editor is the one shown in the main view.
  bool ShownInMainView() const;

  // ---- Edit-position history of the active view.
  void RememberEditPos();
  void GoToPrevEditPos();

  // ---- Keyboard block marking.
  void BeginSelection(bool Rectangular);
  void EndSelection(bool Rectangular);

  // ---- Macro recording.
  // The active view has a macro client whose recorder can record now.
  bool IsMacroRecording() const;
  // Records a command (before it runs) when recording; with Nesting the commands it calls are not recorded
  // until the returned guard ends.
  class TMacroScope {
   public:
    TMacroScope() = default;
    explicit TMacroScope(TMacroCollection* Nested) : nested_(Nested) {}
    TMacroScope(TMacroScope&& Other) noexcept : nested_(Other.nested_) { Other.nested_ = nullptr; }
    TMacroScope& operator=(TMacroScope&&) = delete;
    ~TMacroScope() {
      if (nested_) --nested_->NestingDepth;
    }

   private:
    TMacroCollection* nested_ = nullptr;
  };
  [[nodiscard]] TMacroScope RecordCommand(const QString& Name, QStringList Params = {}, bool Nesting = false);

  // ---- Virtual operations, in their slot order. "View" arguments index Views.
  // Makes View active.
  virtual void SetActiveView(TAlternateView View);
  virtual void SetViewCoupling(uint8_t Mode);
  virtual void GetCaretRect(QRect& Rect);
  virtual bool CaretRightEdge();
  virtual bool IsRightToLeft();
  virtual const TCaretPos& GetCaret() const;
  virtual void SetCaret(const TCaretPos& Pos);  // copies Pos
  // The inactive view's caret; null when there is none.
  virtual const TCaretPos* GetOtherCaret() const;
  // Null copies the active caret to the inactive view.
  virtual void SetOtherCaret(const TCaretPos* Pos);
  virtual const TSelectionRange& GetSearchRange() const;
  virtual void SetSearchRange(const TSelectionRange& Range);
  virtual const TSelectionRange& GetSelection() const;
  virtual void SetSelection(const TSelectionRange& Range);
  virtual const TSelectionRange* GetOtherSelection() const;
  virtual void SetOtherSelection(const TSelectionRange* Range);
  virtual void SetOptions(TVQEditorOptions NewOptions) { Options = NewOptions; }
  virtual bool GetReadOnly() const { return ReadOnly; }
  virtual void LockLayout() {}
  virtual void UnlockLayout() {}
  virtual void UpdateLayoutAfterChange() {}
  virtual void RebuildLayout(int /*Arg*/) {}
  // Attaches (creating the second caret and selection as copies) or detaches (null) the alternate view.
  virtual void SetAlternateView(TVQEditorBaseView* View, bool Flag);
  virtual void RecalcPositions();
  // Default: the active view hears of the move at once, or it is marked pending while updates are locked.
  virtual void CaretMoved();
  virtual std::unique_ptr<TVQViewableEditor> CloneForView(TVQEditorBaseView* View);
  virtual std::unique_ptr<TVQViewableEditor> CreateLikeForView(TVQEditorBaseView* View);
  virtual void GetPageStarts(std::vector<int64_t>& List, const TSelectionRange* Selection, bool OnlyVisible);
  // Default: delivers the pending notifications.
  virtual void DoEndUpdate(bool Scroll);
  virtual void RecalcLayout();
  virtual void BeginLayoutChange();
  virtual void LayoutChanged();
  virtual void EndLayoutChange();
  // The mouse cursor for a point; 0 leaves the window's own.
  virtual int GetCursorAt(int /*X*/, int /*Y*/, TAlternateView /*View*/) { return 0; }
  virtual bool PointInMargin(int X, int Y, bool Flag, TAlternateView View);
  // Pixels at the top of the text area that show no text (a header strip): a selection dragged over them scrolls.
  virtual int TextTopInset() const { return 0; }
  virtual void ResumeBackgroundLayout() {}
  virtual void PauseBackgroundLayout() {}
  virtual void GetScrollInfo(Qt::Orientation Bar, TVQScrollInfo& Info, TAlternateView View, int& Scale);
  // False while the editor cannot scroll sideways at all (text wrapped to the window): the horizontal bar then
  // goes away instead of standing disabled.
  virtual bool ScrollsHorizontally() { return true; }
  virtual void UpdateVisibleLines(TAlternateView View);

  // The editing and navigation commands, each named after the macro command under which it records itself.
  virtual void Backspace();
  virtual void BeheadLine();
  virtual void BeheadWord();
  virtual bool CanDropFrom(TVQViewableEditor& Source);
  virtual void CaretDown(TCaretMoveFlags Flags);
  virtual void CaretEnd(TCaretMoveFlags Flags);
  virtual void CaretHome(TCaretMoveFlags Flags);
  virtual void CaretLeft(TCaretMoveFlags Flags);
  virtual void CaretRight(TCaretMoveFlags Flags);
  virtual void CaretUp(TCaretMoveFlags Flags);
  virtual void CaretToPoint(int X, int Y);
  virtual void ClearSearchRange();
  virtual void ClearSelection();
  virtual void ConvertUppercase();
  virtual void ConvertLowercase();
  virtual void ConvertTitleCase();
  virtual void ConvertInvertCase();
  virtual void NavigateAtCaret(bool /*Up*/) {}
  virtual void CopyToClipboard(bool Append);
  virtual void CutToClipboard(bool Append);
  virtual void DeleteChar();
  virtual void DeleteLine();
  virtual void DeleteSelection();
  virtual void DropText(const TCaretPos& Pos, std::u16string_view Text, bool Select, bool Rectangular, bool Indent);
  virtual void DropTextBeforeAfter(const TCaretPos& Pos, std::u16string_view Before, std::u16string_view After,
                                   bool Select, bool Indent);
  virtual void DuplicateLine();
  // Copies the selection to Target (the selection's end when null).
  virtual void DuplicateSelection(const TCaretPos* Target);
  virtual void ExpandSelection(bool FixedStart, bool Rectangular);
  // A new position for a point (owned by the caller); null when Exact and the point lies outside the text.
  virtual TCaretPosPtr PosFromPoint(int X, int Y, bool Free, bool Exact, TAlternateView View);
  virtual void PointFromPos(const TCaretPos& Pos, TAlternateView View, QPoint& Point);
  virtual bool GetSelectionRect(TAlternateView View, QRect& Rect);
  virtual bool HasSearchRange() const;
  virtual bool HasSelection() const;
  virtual bool HasOtherSelection() const;
  virtual void InsertPageBreak();
  virtual void InsertString(std::u16string_view Text);
  virtual void InsertTypedChar(uint8_t Char);
  virtual void InsertTypedCharWide(char16_t Char);
  virtual void InstantSearch(bool Backward);
  // Default: false ("not handled by the editor").
  virtual bool MouseDown(TMouseButton /*Button*/, TShiftState /*Shift*/, int /*X*/, int /*Y*/) { return false; }
  virtual bool MouseMove(TShiftState /*Shift*/, int /*X*/, int /*Y*/) { return false; }
  virtual bool MouseUp(TMouseButton /*Button*/, TShiftState /*Shift*/, int /*X*/, int /*Y*/) { return false; }
  // Moves the selection to Target (the caret when null).
  virtual void MoveSelection(const TCaretPos* Target);
  virtual void NewLine();
  virtual void PasteFromClipboard(bool Swap);
  virtual void SelectRange(const TCaretPos& From, const TCaretPos& To, bool Rectangular);
  virtual void SelectAll();
  virtual void SelectFullParas();
  virtual void SelectFullUnits(bool Extend);
  virtual void SelectionToSearchRange();
  virtual void SwapSelections();
  virtual void Tab(bool Backward);
  // A drop of another editor's selection at Pos.
  virtual void TransferSelection(TVQViewableEditor& From, const TCaretPos& Pos, bool Move);
  virtual void TruncateLine();
  virtual void TruncateWord();
  virtual bool WordAtCaret(bool UseSelection, std::u16string& Text);

  virtual void GoToMatchingBracket() {}
  virtual void SelectToMatchingBracket() {}
  virtual void InsertMatchingBracket() {}
  virtual bool CaretInView(TAlternateView View);
  virtual void CaretIntoView();
  virtual void RepaintCaretLine(TAlternateView View);
  virtual void InvalidateView(TAlternateView View);
  virtual void PaintRect(const QRect& Rect, TAlternateView View);
  virtual void PaintLinesForPrint(int64_t FirstLine, int64_t LastLine, bool OnlyVisible);
  // Scrolls by Count lines or columns, by pages or to the end in Directions (TScrollDirection); true when it
  // scrolled.
  virtual bool ScrollBy(uint8_t Directions, TAlternateView View, int Count, bool ToEnd, bool ByPage);
  virtual void ScrollToX(int X, TAlternateView View);
  virtual void ScrollToLineIndex(int64_t Line, TAlternateView View);
  // Scrolls so that the caret is visible; true when it scrolled.
  virtual bool EnsureCaretVisible(TAlternateView View);
  virtual void CenterCaret(bool OnlyWhenHidden);
  virtual void DoEndChange(bool FullRebuild, int Arg) { EndChange(FullRebuild, Arg); }
  virtual void DoBeginChange() { BeginChange(); }
  virtual void UpdateCaretPos(TAlternateView View);
  // Default: the view's text rectangle, one pixel wider to the left, becomes its caret clipping rectangle.
  virtual void SetCaretClipRect(TVQEditorBaseView& View);

 protected:
  // Raises EAbstractError for an operation that this editor class does not provide.
  [[noreturn]] void Abstract(const char* Operation) const;
  // A view's selection anchor and edit-position history, for the editors that move kept positions with the edits.
  TCaretPosPtr& MutableSelectionAnchor(TAlternateView View) { return anchors_[View]; }
  std::vector<TCaretPosPtr>& MutableEditPositions(TAlternateView View) { return editPositions_[View]; }
  void ClearEditPositions(TAlternateView View) {
    editPositions_[View].clear();
    editPositionIndex_[View] = 0;
  }

 private:
  void EndUpdateWith(bool Scroll);

  int updateLock_ = 0;
  int noUndoCount_ = 0;
  int changeDepth_ = 0;
  bool rebuildPending_ = false;
  std::array<bool, kViewCount> pendingScrollBars_{}, pendingCaretMoved_{}, pendingSelectionMoved_{}, pendingScrolled_{};
  bool pendingDataChanged_ = false;
  std::array<TCaretPosPtr, kViewCount> anchors_;
  std::array<std::vector<TCaretPosPtr>, kViewCount> editPositions_;
  std::array<int, kViewCount> editPositionIndex_{};
};
