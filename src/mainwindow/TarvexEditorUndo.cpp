/*
 * Undo steps for replacing and reverting search matches, singly or in lists. Attach ties a step to
 * the core and to the generation number of its results link, and later flag changes go through
 * LinkedCore, which compares that number first. Undo and Redo set the flags before they replay the
 * text, so listeners on the core's events run while the text still stands as it did before the
 * call. Without a standing link the text edit is replayed on its own.
 */
#include "mainwindow/TarvexEditorUndo.h"

#include "editorservices/QtText.h"
#include "mainwindow/TarvexEditorCore.h"
#include "model/TarvexResultsRecords.h"

namespace {

using edsvc::ToQ;

}  // namespace

// ---- Both kinds.

void TUndoReplaceEdit::Attach(TTarvexEditorCore& Core) {
  core_ = &Core;
  link_ = Core.LinkGeneration();
}

// The core must outlive the step, since its generation is read through the stored pointer. A step
// attached at generation 4 gets null once the link counts 5, and its match pointers are then left
// untouched.
TTarvexEditorCore* TUndoReplaceEdit::LinkedCore() const {
  return core_ && core_->LinkGeneration() == link_ ? core_ : nullptr;
}

void TUndoReplaceEdit::Replay(bool Undoing) {
  // The calls name the base class, because a plain Undo or Redo would go to the override that
  // called Replay and recurse without end.
  auto edit = [this, Undoing] { Undoing ? TVQEditorUndoEdit::Undo() : TVQEditorUndoEdit::Redo(); };
  if (TTarvexEditorCore* core = LinkedCore())
    core->ReplayWithOwnChanges(edit, Undoing, Passes);
  else
    edit();
}

// ---- Single matches.

void TUndoReplaceBase::Setup(TTarvexEditorCore& Core, TResultsMatch& AMatch) {
  Attach(Core);
  Match = &AMatch;
  OldReplaced = Core.ResultsFile() ? MatchReplacedFlag(AMatch, *Core.ResultsFile()) : false;
}

void TUndoReplaceBase::SetMatchReplaced(bool Value) {
  TTarvexEditorCore* core = LinkedCore();
  if (!core || !Match) return;
  if (core->SetMatchFlags({Match}, Value) > 0 && core->OnMatchChanged) core->OnMatchChanged(Match);
}

void TUndoReplaceBase::Undo() {
  SetMatchReplaced(OldReplaced);
  Replay(true);
}

QString TUndoReplace::GetCaption() const { return QStringLiteral("make replacement"); }

QString TUndoReplace::GetDescription() const {
  return FormatUndoText(QStringLiteral("replacing the search match \"%0:s\" with \"%1:s\""),
                        {ToQ(DeletedTextPreview(false)), ToQ(InsertedTextPreview(false))});
}

void TUndoReplace::Redo() {
  SetMatchReplaced(true);
  Replay(false);
}

QString TUndoRevert::GetCaption() const { return QStringLiteral("revert replacement"); }

QString TUndoRevert::GetDescription() const {
  return FormatUndoText(QStringLiteral("reverting the replacement \"%0:s\" to the original match \"%1:s\""),
                        {ToQ(DeletedTextPreview(false)), ToQ(InsertedTextPreview(false))});
}

void TUndoRevert::Redo() {
  SetMatchReplaced(false);
  Replay(false);
}

// ---- Lists of matches.

void TUndoReplaceListBase::Setup(TTarvexEditorCore& Core) { Attach(Core); }

void TUndoReplaceListBase::AddMatch(TResultsMatch* Match) {
  if (!Matches) Matches = std::make_unique<std::vector<TResultsMatch*>>();
  Matches->push_back(Match);
}

// Inverting works because Matches holds just the flags the command changed. With 5 matches
// processed and 3 changed, Count is 5 for the caption, while an undo or redo flips 3 flags.
void TUndoReplaceListBase::ToggleAll() {
  TTarvexEditorCore* core = LinkedCore();
  if (!Matches || !core) return;
  core->ToggleMatchFlags(*Matches);
  if (core->OnMatchesChanged) core->OnMatchesChanged(*Matches);
}

void TUndoReplaceListBase::Undo() {
  ToggleAll();
  Replay(true);
}

void TUndoReplaceListBase::Redo() {
  ToggleAll();
  Replay(false);
}

QString TUndoReplaceList::GetCaption() const {
  return FormatUndoText(QStringLiteral("make %s replacements"), {QString::number(Count)});
}

QString TUndoReplaceList::GetDescription() const {
  return FormatUndoText(QStringLiteral("making the replacements for %s matches"), {QString::number(Count)});
}

QString TUndoRevertList::GetCaption() const {
  return FormatUndoText(QStringLiteral("revert %s replacements"), {QString::number(Count)});
}

QString TUndoRevertList::GetDescription() const {
  return FormatUndoText(QStringLiteral("reverting %s replacements to their original matches"),
                        {QString::number(Count)});
}
