// The undo steps of the editors and the linear editor that records them (TVQLinearUndoEditor).
//
// An edit step keeps what the buffer reported through its observer methods while the step was being recorded:
// per buffer change one update record with the deleted and the inserted data objects and the offset. Undo and
// redo replay those changes on the buffer byte for byte, inside the editor's update lock, and restore the carets
// and selections of both views from the step's selection step. Navigation steps (caret moves, selection changes,
// switching the active view) merge with each other so that a run of caret movements is one step; typing, typing
// over, Backspace and Delete merge runs of keys into one step. A step made while the buffer was unmodified never
// merges into an earlier one, so undo returns exactly to the saved state and gives the Modified flag back.
//
// Recording takes the data objects the buffer hands over and copies nothing else; a replacement that repeats the
// data of one of the two updates before it shares that object (ShareDuplicateData). Window thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/UndoBase.h"
#include "editor/VQEditLinear.h"

class TVQLinearUndoEditor;

// An undo step of an editor.
class TVQEditorUndoItem : public TUndoItem {
 public:
  static constexpr uint8_t kStateModified = 0;    // the buffer was modified when the step was made
  static constexpr uint8_t kStateUnmodified = 1;  // it was not (for example right after saving)
  static constexpr uint8_t kStateCaret = 3;       // a navigation step

  // Notes whether the editor's buffer is unmodified now.
  explicit TVQEditorUndoItem(TVQLinearUndoEditor& Editor);

  TVQLinearUndoEditor* Editor;  // not owned
  uint8_t State;
};

// A caret move: both views' carets before and after (position copies holding only the offset; the other
// view's are null without an alternate view).
class TVQEditorUndoCaretMove : public TVQEditorUndoItem {
 public:
  TVQEditorUndoCaretMove(TVQLinearUndoEditor& Editor, const TCaretPos* OtherCaret, const TCaretPos& Caret);

  TCaretPosPtr CaretBefore, CaretAfter, OtherCaretBefore, OtherCaretAfter;

  void SetAfterState(const TCaretPos& Caret, const TCaretPos* OtherCaret);
  // The editor's present state becomes the after-state.
  virtual void TakeAfterState();
  // Before and after are equal.
  virtual bool IsNoOp() const;

  QString GetCaption() const override;
  QString GetDescription() const override;
  int64_t MemorySize() const override { return 160; }
  bool IsNavigation() const override { return true; }
  TUndoItem* Merge(TUndoItem& Newer) override;
  void Undo() override { Restore(false); }
  void Redo() override { Restore(true); }

 protected:
  // Sets the selections (in a selection step), then the carets, of the before- or after-state, and scrolls each
  // view to its caret.
  virtual void Restore(bool After);
  void TakeBeforeCarets(TVQEditorUndoCaretMove& Older);
  void TakeAfterCarets(const TVQEditorUndoCaretMove& Newer);
};

// A selection change: adds both views' selections before and after (copies holding only the offsets).
class TVQEditorUndoSelection : public TVQEditorUndoCaretMove {
 public:
  TVQEditorUndoSelection(TVQLinearUndoEditor& Editor, const TSelectionRange* OtherSelection,
                         const TSelectionRange& Selection, const TCaretPos* OtherCaret, const TCaretPos& Caret);
  // The editor's present carets and selections as the before-state.
  static std::unique_ptr<TVQEditorUndoSelection> FromEditor(TVQLinearUndoEditor& Editor);

  TSelectionRangePtr SelectionBefore, SelectionAfter, OtherSelectionBefore, OtherSelectionAfter;

  void SetAfterState(const TCaretPos& Caret, const TCaretPos* OtherCaret, const TSelectionRange* OtherSelection,
                     const TSelectionRange& Selection);
  void TakeAfterState() override;
  // Other's after-state (carets and selections) becomes this one's.
  virtual void CopyAfterState(const TVQEditorUndoSelection& Other);
  bool IsNoOp() const override;
  bool SelectionsUnchanged() const;
  // Takes the four before values of Older.
  void TakeBeforeState(TVQEditorUndoSelection& Older);

  QString GetCaption() const override;
  QString GetDescription() const override;
  int64_t MemorySize() const override { return 400; }

 protected:
  void Restore(bool After) override;
};

// A switch of the active view, with the selection state around it.
class TVQEditorUndoSetActiveView : public TVQEditorUndoSelection {
 public:
  TVQEditorUndoSetActiveView(TVQLinearUndoEditor& Editor, TAlternateView NewView, TAlternateView OldView,
                             const TSelectionRange* OtherSelection, const TSelectionRange& Selection,
                             const TCaretPos* OtherCaret, const TCaretPos& Caret);

  TAlternateView ViewBefore, ViewAfter;

  QString GetCaption() const override;
  QString GetDescription() const override;
  bool IsNoOp() const override { return ViewBefore == ViewAfter && TVQEditorUndoSelection::IsNoOp(); }

 protected:
  // Makes the view of that state active first: through the keyboard focus when the other view has it.
  void Restore(bool After) override;
};

// A step that carries the carets and selections around an edit.
class TVQEditorUndoTask : public TVQEditorUndoItem {
 public:
  using TVQEditorUndoItem::TVQEditorUndoItem;
  std::unique_ptr<TVQEditorUndoSelection> Selection;
  int64_t MemorySize() const override { return (Selection ? Selection->MemorySize() : 0) + 4; }
};

// One buffer change of an edit step: the data deleted and inserted at Offset, with their folding ranges. The data
// objects are owned unless the matching Shared flag is set (then an earlier update of the step holds them, or
// they were handed on).
struct TVQEditorUpdate {
  int64_t Offset = 0;
  TVQEditorData* DeletedData = nullptr;
  TVQEditorData* InsertedData = nullptr;
  TTextFoldingParas DeletedFolding, InsertedFolding;
  bool DeletedShared = false, InsertedShared = false;

  TVQEditorUpdate() = default;
  TVQEditorUpdate(TVQEditorUpdate&& Other) noexcept;
  TVQEditorUpdate& operator=(TVQEditorUpdate&& Other) noexcept;
  ~TVQEditorUpdate();
  int64_t DeletedSize() const { return DeletedData ? DeletedData->Size : 0; }
  int64_t InsertedSize() const { return InsertedData ? InsertedData->Size : 0; }

 private:
  void Free();
};

// The edit kinds, each with its caption and description.
enum TVQEditKind : uint8_t {
  ekDeleteSelection,
  ekTruncateLine,
  ekTruncateWord,
  ekBeheadLine,
  ekBeheadWord,
  ekDeleteLine,
  ekPaste,
  ekPasteSwap,
  ekDuplicateLine,
  ekTyping,
  ekTypeOver,
  ekBackspace,
  ekDelete,
  ekReplaceMatch,
  ekReplaceMatchAll,
  ekDragDrop,
  ekDuplicateSelection,
  ekMoveSelection,
  ekSwapSelections,
  ekNewLine,
  ekPageBreak,
  ekInsertData,
  ekInsertFile,
  ekConvertUppercase,
  ekConvertLowercase,
  ekConvertTitleCase,
  ekConvertInvertCase,
  ekInsertMatchingBracket,
};

// An edit: the buffer changes reported while it was recorded, replayed by undo and redo.
class TVQEditorUndoEdit : public TVQEditorUndoTask {
 public:
  // The first 40 characters of data shown in a description; a longer text gets "...".
  static constexpr int kPreviewChars = 40;

  TVQEditorUndoEdit(TVQLinearUndoEditor& Editor, TVQEditKind Kind);

  const TVQEditKind Kind;
  bool ChangeBracket = false;  // replayed inside the editor's change bracket
  uint8_t ChangeArg1 = 0;      // full rebuild asked at the bracket's end
  uint8_t ChangeArg2 = 0;      // the rebuild argument
  std::vector<TVQEditorUpdate> Updates;
  bool Discarded = false;       // over the memory limit: records nothing more
  int64_t MemoryEstimate = 32;  // the step's estimated size
  bool Cut = false;             // a replace-all that cut the matches
  std::u16string Description;   // what an insert-data or insert-file step inserted

  // Frees every update record.
  virtual void ClearUpdates();
  // The recorder's part of the observer methods: each appends one update with the data objects.
  void AddDeletion(TVQEditorDataPtr Data, TTextFoldingParas Folding, int64_t Offset);
  void AddInsertion(TVQEditorDataPtr Data, int64_t Offset);
  void AddReplacement(TVQEditorDataPtr DeletedData, TVQEditorDataPtr InsertedData, TTextFoldingParas Folding,
                      int64_t Offset);
  // The newest update's inserted folding ranges.
  void SetUpdateFolding(TTextFoldingParas Folding);
  // The newest update's inserted data is no longer the step's to free (it was handed on).
  void ReleaseInsertedData();
  // After a replacement: the newest update's data objects that equal one of the two updates before it are
  // replaced by that earlier object, so a text repeated across a replace-all is held (and counted) once.
  void ShareDuplicateData();
  // The first deleted (inserted) data as text for a description; empty when there is none.
  std::u16string DeletedTextPreview(bool Trim) const;
  std::u16string InsertedTextPreview(bool Trim) const;

  QString GetCaption() const override;
  QString GetDescription() const override;
  int64_t MemorySize() const override { return MemoryEstimate; }
  TUndoItem* Merge(TUndoItem& Newer) override;
  void Undo() override;
  void Redo() override;

 private:
  // Adds N to the estimate; false (and the step discarded) when the undo manager cannot make room.
  bool Reserve(int64_t N);
  const TVQEditorUpdate* FirstWith(bool Deleted) const;
  bool HasSharedData() const;
  bool MergeTyping(TVQEditorUndoEdit& Newer);
  bool MergeBackspace(TVQEditorUndoEdit& Newer);
  bool MergeDelete(TVQEditorUndoEdit& Newer);
  // Replays every update, backward when undoing, inside the update lock and the change bracket.
  void Replay(bool Undoing);
  void UndoUpdate(const TVQEditorUpdate& U, PosVQEdit& P);
  void RedoUpdate(const TVQEditorUpdate& U, PosVQEdit& P);
};

// One class per edit kind, named after it; they differ in their texts only (and MoveSelection and SwapSelections
// keep their updates when asked to clear them).
#define TVQ_UNDO_EDIT_KIND(Name, Base, KindValue)                                              \
  class TVQEditorUndo##Name : public Base {                                                    \
   public:                                                                                     \
    explicit TVQEditorUndo##Name(TVQLinearUndoEditor& Editor) : Base(Editor, KindValue) {}     \
                                                                                               \
   protected:                                                                                  \
    TVQEditorUndo##Name(TVQLinearUndoEditor& Editor, TVQEditKind Kind) : Base(Editor, Kind) {} \
  };
TVQ_UNDO_EDIT_KIND(DeleteSelection, TVQEditorUndoEdit, ekDeleteSelection)
TVQ_UNDO_EDIT_KIND(TruncateLine, TVQEditorUndoEdit, ekTruncateLine)
TVQ_UNDO_EDIT_KIND(TruncateWord, TVQEditorUndoEdit, ekTruncateWord)
TVQ_UNDO_EDIT_KIND(BeheadLine, TVQEditorUndoEdit, ekBeheadLine)
TVQ_UNDO_EDIT_KIND(BeheadWord, TVQEditorUndoEdit, ekBeheadWord)
TVQ_UNDO_EDIT_KIND(DeleteLine, TVQEditorUndoEdit, ekDeleteLine)
TVQ_UNDO_EDIT_KIND(Paste, TVQEditorUndoEdit, ekPaste)
TVQ_UNDO_EDIT_KIND(PasteSwap, TVQEditorUndoEdit, ekPasteSwap)
TVQ_UNDO_EDIT_KIND(DuplicateLine, TVQEditorUndoEdit, ekDuplicateLine)
TVQ_UNDO_EDIT_KIND(Typing, TVQEditorUndoEdit, ekTyping)
TVQ_UNDO_EDIT_KIND(TypeOver, TVQEditorUndoTyping, ekTypeOver)
TVQ_UNDO_EDIT_KIND(Backspace, TVQEditorUndoEdit, ekBackspace)
TVQ_UNDO_EDIT_KIND(Delete, TVQEditorUndoEdit, ekDelete)
TVQ_UNDO_EDIT_KIND(ReplaceMatch, TVQEditorUndoEdit, ekReplaceMatch)
TVQ_UNDO_EDIT_KIND(ReplaceMatchAll, TVQEditorUndoEdit, ekReplaceMatchAll)
TVQ_UNDO_EDIT_KIND(DragDrop, TVQEditorUndoEdit, ekDragDrop)
TVQ_UNDO_EDIT_KIND(DuplicateSelection, TVQEditorUndoEdit, ekDuplicateSelection)
TVQ_UNDO_EDIT_KIND(NewLine, TVQEditorUndoEdit, ekNewLine)
TVQ_UNDO_EDIT_KIND(PageBreak, TVQEditorUndoEdit, ekPageBreak)
TVQ_UNDO_EDIT_KIND(InsertData, TVQEditorUndoEdit, ekInsertData)
TVQ_UNDO_EDIT_KIND(InsertFile, TVQEditorUndoEdit, ekInsertFile)
TVQ_UNDO_EDIT_KIND(ConvertUppercase, TVQEditorUndoEdit, ekConvertUppercase)
TVQ_UNDO_EDIT_KIND(ConvertLowercase, TVQEditorUndoEdit, ekConvertLowercase)
TVQ_UNDO_EDIT_KIND(ConvertTitleCase, TVQEditorUndoEdit, ekConvertTitleCase)
TVQ_UNDO_EDIT_KIND(ConvertInvertCase, TVQEditorUndoEdit, ekConvertInvertCase)
TVQ_UNDO_EDIT_KIND(InsertMatchingBracket, TVQEditorUndoEdit, ekInsertMatchingBracket)
#undef TVQ_UNDO_EDIT_KIND

class TVQEditorUndoMoveSelection : public TVQEditorUndoEdit {
 public:
  explicit TVQEditorUndoMoveSelection(TVQLinearUndoEditor& Editor) : TVQEditorUndoEdit(Editor, ekMoveSelection) {}
  void ClearUpdates() override {}
};

class TVQEditorUndoSwapSelections : public TVQEditorUndoEdit {
 public:
  explicit TVQEditorUndoSwapSelections(TVQLinearUndoEditor& Editor) : TVQEditorUndoEdit(Editor, ekSwapSelections) {}
  void ClearUpdates() override {}
};

// The linear editor that records its edits. A command records with this pattern:
//   when CanRecordUndo: BeginUndoEdit<kind>(); BeginUpdate; edit the buffer; finally EndUpdate and, when an edit
//   is being recorded, EndUndoEdit.
// While an edit is being recorded (and not discarded) the editor asks the buffer for the changed data, and the
// concrete editor's Deleted, Inserted and Replaced handlers pass it to CurrentEdit (AddDeletion and so on).
class TVQLinearUndoEditor : public TVQLinearEditor {
 public:
  TVQLinearUndoEditor() = default;
  ~TVQLinearUndoEditor() override;

  std::unique_ptr<TVQEditorUndoEdit> CurrentEdit;  // the edit being recorded, or null
  std::unique_ptr<TVQEditorUndoSelection> CurrentSelection;

  // Starts recording an edit of kind TEdit, with the carets and selections of both views as they are.
  template <class TEdit>
  TEdit& BeginUndoEdit() {
    auto edit = std::make_unique<TEdit>(*this);
    TEdit& ref = *edit;
    StartEdit(std::move(edit));
    return ref;
  }
  // The same for an edit that replays its updates inside the change bracket (BeginChange, EndChange(FullRebuild,
  // Arg)).
  template <class TEdit>
  TEdit& BeginUndoEditChange(bool FullRebuild, uint8_t Arg) {
    TEdit& edit = BeginUndoEdit<TEdit>();
    edit.ChangeBracket = true;
    edit.ChangeArg1 = FullRebuild ? 1 : 0;
    edit.ChangeArg2 = Arg;
    return edit;
  }
  // Ends the recording: the carets and selections as they are now complete the step, which goes to the undo
  // manager. A discarded step, and one that changed nothing, is freed.
  void EndUndoEdit();

  // Navigation steps of the caret and selection commands: Begin notes the state before (null when nothing may be
  // recorded), End takes the state after and hands the step to the undo manager.
  std::unique_ptr<TVQEditorUndoCaretMove> BeginUndoCaretMove();
  std::unique_ptr<TVQEditorUndoCaretMove> BeginUndoSelection();
  void EndUndoNavigation(std::unique_ptr<TVQEditorUndoCaretMove> Step);

  // True while an edit is being recorded.
  bool WantsDeletedData() override;
  bool WantsInsertedData() override;
  // Also records the switch as an undo step.
  void SetActiveView(TAlternateView View) override;

 private:
  void StartEdit(std::unique_ptr<TVQEditorUndoEdit> Edit);
  void ForgetOlderSavePoints();
};
