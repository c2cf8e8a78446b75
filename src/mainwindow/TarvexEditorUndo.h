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

// What both kinds of step keep: the core and its link at the time, and the corrector's changes of the command,
// recorded again (or undone) when the step's text edit is redone (undone).
class TUndoReplaceEdit : public TVQEditorUndoEdit {
 public:
  using TVQEditorUndoEdit::TVQEditorUndoEdit;
  TTarvexEditorCore::TChangePasses Passes;
  TUndoItem* Merge(TUndoItem&) override { return nullptr; }

 protected:
  void Attach(TTarvexEditorCore& Core);
  // The core, while the results link the step was made for still stands.
  TTarvexEditorCore* LinkedCore() const;
  // The text edit replayed with the command's own corrector changes.
  void Replay(bool Undoing);

  TTarvexEditorCore* core_ = nullptr;
  uint64_t link_ = 0;
};

class TUndoReplaceBase : public TUndoReplaceEdit {
 public:
  explicit TUndoReplaceBase(TVQLinearUndoEditor& Editor) : TUndoReplaceEdit(Editor, ekReplaceMatch) {}

  TResultsMatch* Match = nullptr;
  bool OldReplaced = false;

  // Right after the edit was begun: the match and its flag at that moment.
  void Setup(TTarvexEditorCore& Core, TResultsMatch& Match);
  // Sets the match's flag to Value when it differs, telling the core's OnMatchChanged.
  void SetMatchReplaced(bool Value);

  void Undo() override;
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

class TUndoReplaceListBase : public TUndoReplaceEdit {
 public:
  explicit TUndoReplaceListBase(TVQLinearUndoEditor& Editor) : TUndoReplaceEdit(Editor, ekReplaceMatchAll) {}

  // The matches whose flag the command changed; made on the first one.
  std::unique_ptr<std::vector<TResultsMatch*>> Matches;
  // The matches the command processed, changed or not.
  int Count = 0;

  void Setup(TTarvexEditorCore& Core);
  void AddMatch(TResultsMatch* Match);
  // Inverts the flag of every match in Matches and tells the core's OnMatchesChanged once.
  void ToggleAll();

  void Undo() override;
  void Redo() override;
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
