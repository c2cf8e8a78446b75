// The undo steps of making and reverting replacements in the match editor: ordinary text edits of the editor's
// undo list that also set the replaced flags of the results matches back and forth, telling the results panel
// through the document core's events.
//
// A single step remembers its match and the flag the match had before; a list step remembers the matches whose
// flag its command changed (all in one direction, so undo and redo invert them) and how many it processed. A
// step made for a results link that has since been cleared or replaced leaves the flags alone: its matches may
// be gone with their results.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor/VQEditUndo.h"
#include "mainwindow/TarvexEditorCore.h"

class TResultsMatch;

class TUndoReplaceBase : public TVQEditorUndoEdit {
 public:
  explicit TUndoReplaceBase(TVQLinearUndoEditor& Editor) : TVQEditorUndoEdit(Editor, ekReplaceMatch) {}

  TResultsMatch* Match = nullptr;
  bool OldReplaced = false;
  // The corrector's changes of the command, recorded again (or undone) when the step is redone (undone).
  TTarvexEditorCore::TChangePasses Passes;

  // Right after the edit was begun: the match and its flag at that moment.
  void Setup(TTarvexEditorCore& Core, TResultsMatch& Match);
  // Sets the match's flag to Value when it differs, telling the core's OnMatchChanged.
  void SetMatchReplaced(bool Value);

  TUndoItem* Merge(TUndoItem&) override { return nullptr; }
  void Undo() override;

 protected:
  // The text edit replayed with the command's own corrector changes.
  void Replay(bool Undoing);

  TTarvexEditorCore* core_ = nullptr;
  uint64_t link_ = 0;
};

class TUndoReplace : public TUndoReplaceBase {
 public:
  using TUndoReplaceBase::TUndoReplaceBase;
  QString GetCaption() const override;
  QString GetDescription() const override;
  void Redo() override;
};

class TUndoRevert : public TUndoReplaceBase {
 public:
  using TUndoReplaceBase::TUndoReplaceBase;
  QString GetCaption() const override;
  QString GetDescription() const override;
  void Redo() override;
};

class TUndoReplaceListBase : public TVQEditorUndoEdit {
 public:
  explicit TUndoReplaceListBase(TVQLinearUndoEditor& Editor) : TVQEditorUndoEdit(Editor, ekReplaceMatchAll) {}

  // The matches whose flag the command changed; made on the first one.
  std::unique_ptr<std::vector<TResultsMatch*>> Matches;
  // The matches the command processed, changed or not.
  int Count = 0;
  TTarvexEditorCore::TChangePasses Passes;

  void Setup(TTarvexEditorCore& Core);
  void AddMatch(TResultsMatch* Match);
  // Inverts the flag of every match in Matches and tells the core's OnMatchesChanged once.
  void ToggleAll();

  TUndoItem* Merge(TUndoItem&) override { return nullptr; }
  void Undo() override;
  void Redo() override;

 protected:
  void Replay(bool Undoing);

  TTarvexEditorCore* core_ = nullptr;
  uint64_t link_ = 0;
};

class TUndoReplaceList : public TUndoReplaceListBase {
 public:
  using TUndoReplaceListBase::TUndoReplaceListBase;
  QString GetCaption() const override;
  QString GetDescription() const override;
};

class TUndoRevertList : public TUndoReplaceListBase {
 public:
  using TUndoReplaceListBase::TUndoReplaceListBase;
  QString GetCaption() const override;
  QString GetDescription() const override;
};
