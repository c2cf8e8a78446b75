// A small headless editor over a UTF-16 string buffer for the editor model tests and benchmarks: carets and
// selections as offsets for two views, the observer handlers that keep the carets in place and feed the undo
// recorder, a few typing, deleting, caret and replace commands that record themselves like the real editor's, and
// counters of the hooks the model calls. A view that counts its notifications goes with it.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "editor/UndoBase.h"
#include "editor/VQEditUndo.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace edtest {

// Counts the notifications the model delivers.
class TCountingView : public TVQEditorBaseView {
 public:
  using TVQEditorBaseView::TVQEditorBaseView;
  // Plain tallies that start at zero and are not reset here, so a test compares values before and
  // after a step. The overrides below only count and do not call the base class.
  int CaretMoved = 0, SelectionMoved = 0, Scrolled = 0, DataChanged = 0, ScrollBarUpdates = 0;
  void DoCaretMoved() override { ++CaretMoved; }
  void DoSelectionMoved() override { ++SelectionMoved; }
  void DoScrolled() override { ++Scrolled; }
  void DoDataChanged() override { ++DataChanged; }

 protected:
  void UpdateScrollBarsFromEditor() override { ++ScrollBarUpdates; }
};

// Both views share one buffer, but each has its own slot in caret_ and sel_. ActiveView picks the
// slot that commands use, and 1 - ActiveView is the other one, so the two view indexes must stay 0
// and 1.
class TTestEditor : public TVQLinearUndoEditor {
 public:
  // LastRebuildArg stays -1 until the first RebuildLayout call.
  int LockLayouts = 0, UnlockLayouts = 0, Rebuilds = 0, LayoutUpdates = 0, BeginResets = 0, EndResets = 0,
      DataClears = 0, LastRebuildArg = -1;
  // A flag, not a depth: a single UnlockLayout clears it however many locks came before. Compare
  // LockLayouts with UnlockLayouts to check that calls balance.
  bool LayoutLocked = false;
  bool FailLayoutUpdate = false;

  // ---- Carets and selections of both views.
  const TCaretPos& GetCaret() const override { return caret_[ActiveView]; }
  // Limits the offset to the buffer before announcing the move; the selection is left as it was.
  void SetCaret(const TCaretPos& Pos) override {
    caret_[ActiveView].Offset = Clamp(OffsetOf(Pos));
    CaretMoved();
  }
  const TCaretPos* GetOtherCaret() const override { return Views[avAlternate] ? &caret_[1 - ActiveView] : nullptr; }
  // Does nothing without an alternate view. A null Pos copies the active view's caret, and no
  // notification is sent for the other view.
  void SetOtherCaret(const TCaretPos* Pos) override {
    if (!Views[avAlternate]) return;
    caret_[1 - ActiveView].Offset = Pos ? Clamp(OffsetOf(*Pos)) : caret_[ActiveView].Offset;
  }
  const TSelectionRange& GetSelection() const override { return sel_[ActiveView]; }
  // Unlike the caret, the range is stored without limiting it to the buffer, and the caret does
  // not follow it.
  void SetSelection(const TSelectionRange& Range) override {
    sel_[ActiveView] = TLinearSelectionRange(OffsetOf(Range.StartPos()), OffsetOf(Range.EndPos()), Range.Rectangular);
    SelectionMoved();
  }
  const TSelectionRange* GetOtherSelection() const override {
    return Views[avAlternate] ? &sel_[1 - ActiveView] : nullptr;
  }
  void SetOtherSelection(const TSelectionRange* Range) override {
    if (!Views[avAlternate]) return;
    const TSelectionRange& r = Range ? *Range : sel_[ActiveView];
    sel_[1 - ActiveView] = TLinearSelectionRange(OffsetOf(r.StartPos()), OffsetOf(r.EndPos()), r.Rectangular);
  }
  bool HasSelection() const override { return !sel_[ActiveView].Empty(); }
  // To becomes the caret and From the fixed end. Both are stored as given, so callers must pass
  // offsets inside the buffer.
  void SelectRange(const TCaretPos& From, const TCaretPos& To, bool Rectangular) override {
    // Opened before anything changes and closed after both notifications, so the undo step
    // brackets the selection and caret change together.
    auto step = BeginUndoSelection();
    sel_[ActiveView] = TLinearSelectionRange(OffsetOf(From), OffsetOf(To), Rectangular);
    caret_[ActiveView].Offset = OffsetOf(To);
    SelectionMoved();
    CaretMoved();
    EndUndoNavigation(std::move(step));
  }
  // A new alternate view starts with the main view's caret and selection.
  void SetAlternateView(TVQEditorBaseView* View, bool) override {
    Views[avAlternate] = View;
    if (View) {
      caret_[avAlternate] = caret_[avMain];
      sel_[avAlternate] = sel_[avMain];
    } else {
      // Without this, the getters would go on reading the slot of a view that is gone.
      ActiveView = avMain;
    }
  }
  int64_t GetCaretOffset() const override { return caret_[ActiveView].Offset; }
  void SetCaretOffset(int64_t Offset) override {
    caret_[ActiveView].Offset = Clamp(Offset);
    CaretMoved();
  }
  int64_t GetViewCaretOffset(TAlternateView View) const override { return caret_[View].Offset; }

  // ---- Hooks the model calls.
  void UpdateCaretPos(TAlternateView) override {}
  bool EnsureCaretVisible(TAlternateView) override { return false; }
  void InvalidateView(TAlternateView) override {}
  void LockLayout() override {
    ++LockLayouts;
    LayoutLocked = true;
  }
  void UnlockLayout() override {
    ++UnlockLayouts;
    LayoutLocked = false;
  }
  void UpdateLayoutAfterChange() override {
    ++LayoutUpdates;
    // Thrown after counting, so a failed update still shows in LayoutUpdates.
    if (FailLayoutUpdate) throw Exception("layout update failed");
  }
  void RebuildLayout(int Arg) override {
    ++Rebuilds;
    LastRebuildArg = Arg;
  }

  // ---- Buffer observer.
  void BeginReset() override { ++BeginResets; }
  // Old offsets mean nothing in the new content, so both views go back to the start with empty
  // selections, and the undo history, which refers to the old text, is dropped.
  void EndReset() override {
    ++EndResets;
    caret_[0].Offset = caret_[1].Offset = 0;
    sel_[0] = sel_[1] = TLinearSelectionRange();
    if (UndoManager) UndoManager->Clear();
  }
  void DataCleared() override { ++DataClears; }
  // Carets past the deletion move back, but no further than its start. Deleting 4 bytes at 6 takes
  // a caret at 14 to 10 and one at 8 to 6. Selections are not adjusted here, so commands must do
  // that themselves.
  void Deleted(TVQEditorDataPtr OldData, int64_t Length, int64_t Offset) override {
    for (auto& c : caret_)
      if (c.Offset > Offset) c.Offset = std::max(Offset, c.Offset - Length);
    RememberEditPos();
    // CurrentEdit is null when Edit ran without undo recording; the change then goes through
    // unrecorded.
    if (CurrentEdit) CurrentEdit->AddDeletion(std::move(OldData), {}, Offset);
  }
  // A caret exactly at Offset stays in front of the new text, which is why the typing commands
  // place their own caret afterwards.
  void Inserted(TVQEditorDataPtr NewData, int64_t Length, int64_t Offset) override {
    for (auto& c : caret_)
      if (c.Offset > Offset) c.Offset += Length;
    RememberEditPos();
    if (CurrentEdit) CurrentEdit->AddInsertion(std::move(NewData), Offset);
  }
  void Replaced(TVQEditorDataPtr OldData, TVQEditorDataPtr NewData, int64_t NewLength, int64_t OldLength,
                int64_t Offset) override {
    // Carets at or after the old end shift by the length difference; those inside fall back to the
    // start. Replacing 6 bytes at 4 with 2 takes a caret at 10 to 6 and one at 8 to 4.
    for (auto& c : caret_)
      if (c.Offset >= Offset + OldLength)
        c.Offset += NewLength - OldLength;
      else if (c.Offset > Offset)
        c.Offset = Offset;
    RememberEditPos();
    if (CurrentEdit) CurrentEdit->AddReplacement(std::move(OldData), std::move(NewData), {}, Offset);
  }
  void Appended(const TVQEditorData*, int64_t) override {}

  // ---- Commands, recording like the text editor's (offsets are bytes: 2 per character).
  // Typed characters: typing, or typing over the character at the caret in overwrite mode.
  void InsertTypedCharWide(char16_t C) override {
    // The character is recorded as its decimal code, so 'A' gives C=65.
    auto scope = RecordCommand(QStringLiteral("InsertTypedCharWide"), {QStringLiteral("C=%1").arg(int(C))});
    const std::u16string s(1, C);
    const int64_t at = caret_[ActiveView].Offset;
    Edit(Overwrite ? ekTypeOver : ekTyping, [&] {
      // At the end of the buffer there is nothing to type over, so the character is inserted,
      // though the edit keeps the type-over kind.
      if (Overwrite && at < Data->Size)
        Data->ReplaceWithTextBetween(s, at, at + 2);
      else
        Data->InsertTextAt(s, at);
      caret_[ActiveView].Offset = at + 2;
    });
  }
  void InsertString(std::u16string_view Text) override {
    auto scope = RecordCommand(QStringLiteral("InsertString"),
                               {QStringLiteral("S=") + QString::fromStdU16String(std::u16string(Text))});
    const int64_t at = caret_[ActiveView].Offset;
    Edit(ekTyping, [&] {
      Data->InsertTextAt(Text, at);
      caret_[ActiveView].Offset = at + 2 * static_cast<int64_t>(Text.size());
    });
  }
  void Backspace() override {
    auto scope = RecordCommand(QStringLiteral("Backspace"));
    const int64_t at = caret_[ActiveView].Offset;
    // The command is already recorded by now, but no edit is begun, so no empty undo step arises.
    if (at == 0) return;
    // The caret is not set here: Deleted moves it from at to at - 2.
    Edit(ekBackspace, [&] { Data->DeleteBetween(at - 2, at); });
  }
  void DeleteChar() override {
    auto scope = RecordCommand(QStringLiteral("DeleteChar"));
    const int64_t at = caret_[ActiveView].Offset;
    if (at >= Data->Size) return;
    Edit(ekDelete, [&] { Data->DeleteBetween(at, at + 2); });
  }
  void DeleteSelection() override {
    auto scope = RecordCommand(QStringLiteral("DeleteSelection"));
    if (!HasSelection()) return;
    const TLinearSelectionRange s = sel_[ActiveView];
    Edit(ekDeleteSelection, [&] {
      Data->DeleteBetween(s.Low(), s.High());
      // Collapsed by hand, because Deleted adjusts carets only.
      sel_[ActiveView] = TLinearSelectionRange(s.Low(), s.Low());
      caret_[ActiveView].Offset = s.Low();
    });
  }
  void CaretLeft(TCaretMoveFlags Flags) override { MoveCaret(u"CaretLeft", Flags, -2); }
  void CaretRight(TCaretMoveFlags Flags) override { MoveCaret(u"CaretRight", Flags, 2); }

  // Replaces every Find by Replace in one step (replace all), sharing repeated data.
  void ReplaceAllText(std::u16string_view Find, std::u16string_view Replace) {
    auto scope = RecordCommand(QStringLiteral("ReplaceAll"), {}, true);
    // One Edit around the whole loop puts all replacements into a single undo step.
    Edit(ekReplaceMatchAll, [&] {
      std::u16string text;
      // Matches are searched in this copy of the text before the change, so replacement text is
      // never searched again.
      Data->GetText(text);
      // Bytes by which earlier replacements moved the rest of the buffer. Replacing "a" by "bcd"
      // in "xaya" hits 2 first; shift becomes 4, so the second match at 6 is replaced at 10.
      int64_t shift = 0;
      for (size_t at = text.find(Find); at != std::u16string::npos; at = text.find(Find, at + Find.size())) {
        const int64_t o = 2 * static_cast<int64_t>(at) + shift;
        Data->ReplaceWithTextBetween(Replace, o, o + 2 * static_cast<int64_t>(Find.size()));
        if (CurrentEdit) CurrentEdit->ShareDuplicateData();
        shift += 2 * (static_cast<int64_t>(Replace.size()) - static_cast<int64_t>(Find.size()));
      }
    });
  }

  // The common frame of an edit command.
  template <class TBody>
  void Edit(TVQEditKind Kind, TBody&& Body) {
    // The edit must exist before Body runs, because the observer handlers add each buffer change
    // to CurrentEdit.
    if (CanRecordUndo()) BeginKind(Kind);
    BeginUpdate();
    try {
      Body();
    } catch (...) {
      // Balances BeginUpdate, then discards the half-built undo records and passes the exception
      // on. Buffer changes already made are not rolled back.
      EndUpdate();
      CurrentEdit.reset();
      CurrentSelection.reset();
      throw;
    }
    EndUpdate();
    if (CurrentEdit) EndUndoEdit();
  }

 private:
  // Without a buffer the only valid offset is 0.
  int64_t Clamp(int64_t Offset) const { return std::clamp<int64_t>(Offset, 0, Data ? Data->Size : 0); }

  // Flags are only recorded with the command; they neither extend nor clear the selection. At
  // either end of the buffer the caret stays put, but the undo step is still opened and closed.
  void MoveCaret(const char16_t* Name, TCaretMoveFlags Flags, int64_t Delta) {
    auto scope = RecordCommand(QString::fromUtf16(Name), NavigationParams(Flags));
    auto step = BeginUndoCaretMove();
    caret_[ActiveView].Offset = Clamp(caret_[ActiveView].Offset + Delta);
    CaretMoved();
    EndUndoNavigation(std::move(step));
  }

  void BeginKind(TVQEditKind Kind) {
    switch (Kind) {
      case ekTyping: BeginUndoEdit<TVQEditorUndoTyping>(); break;
      case ekTypeOver: BeginUndoEdit<TVQEditorUndoTypeOver>(); break;
      case ekBackspace: BeginUndoEdit<TVQEditorUndoBackspace>(); break;
      case ekDelete: BeginUndoEdit<TVQEditorUndoDelete>(); break;
      case ekDeleteSelection: BeginUndoEdit<TVQEditorUndoDeleteSelection>(); break;
      // Kinds without a case of their own are recorded as replace-all, so a new kind needs its own
      // line.
      default: BeginUndoEdit<TVQEditorUndoReplaceMatchAll>(); break;
    }
  }

  TLinearCaretPos caret_[2];
  TLinearSelectionRange sel_[2];
};

// A buffer, an undo manager and an editor joined up, with the editor shown in a main view. TEditor may be a
// test editor that records more.
template <class TEditor>
struct TFixtureOf {
  // The buffer is attached last, once the view and undo manager are in place. The members point at
  // one another, so a fixture must not be copied.
  explicit TFixtureOf(std::u16string Text = {}) : Buffer(std::move(Text)) {
    View.Editor = &Editor;
    Editor.Views[avMain] = &View;
    Editor.UndoManager = &Undo;
    Editor.SetData(&Buffer);
  }
  ~TFixtureOf() {
    Editor.SetData(nullptr);
    Editor.UndoManager = nullptr;
  }
  std::u16string Text() const { return Buffer.Text(); }
  // Each character runs as a separate command with its own edit, whereas InsertString puts the
  // whole text into one.
  void Type(std::u16string_view S) {
    for (char16_t c : S) Editor.InsertTypedCharWide(c);
  }

  // Members are destroyed in reverse order, so Editor goes first, while the buffer, undo manager
  // and view it points to still exist. Keep it last.
  TVQEditorDataUnicodeString Buffer;
  TUndoBase Undo;
  TCountingView View;
  TEditor Editor;
};
using TFixture = TFixtureOf<TTestEditor>;

}  // namespace edtest
