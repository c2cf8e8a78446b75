// The action panel's commands: starting and steering a run through the window, the editing commands on the boxes
// of the part editors, validation and the preparation of a run.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include "editor/UndoBase.h"
#include "editorservices/ClipboardExt.h"
#include "editorservices/VQEditControl.h"
#include "model/TarvexPlaceholders.h"
#include "panels/FrameAction.h"
#include "panels/FrameActionParts.h"
#include "panels/FrameSearchList.h"
#include "pattern/VQRegexFunctions.h"
#include "textbuffer/VQEditFile.h"
#include "windowbase/TarvexPrefs.h"

namespace panels {

namespace {

// Accepts the five regex search types; for any other type the escaped paste is refused.
// UpdateActions uses it to enable the command and ActionPasteEscapedExecute to check again, so
// both agree.
bool IsPasteEscapedType(TSearchType T) {
  return T == stRegex || T == stRegexFree || T == stRegexList || T == stRegexFreeList || T == stRegexDelimited;
}

}  // namespace

// Connects the run and editing commands to their handlers. Each handler looks up the host's run
// object or the focused editor when the command fires, not when it is connected, so a run host or
// an editor that is absent at that moment turns the command into a no-op.
void TFrameAction::BuildRunCommands() {
  auto start = [this](QAction* Command, wb::TRunMode Mode) {
    connect(Command, &QAction::triggered, this, [this, Mode] {
      if (wb::IRunHost* runs = host_.Runs()) runs->StartRun(false, Mode);
    });
  };
  start(ActionPreview, wb::TRunMode::Preview);
  start(ActionExecute, wb::TRunMode::Execute);
  start(ActionQuickExecute, wb::TRunMode::QuickExecute);
  // The three steering calls share one signature, so a member function pointer picks the call and
  // the null check is written once.
  auto steer = [this](QAction* Command, void (wb::IRunHost::*Call)()) {
    connect(Command, &QAction::triggered, this, [this, Call] {
      if (wb::IRunHost* runs = host_.Runs()) (runs->*Call)();
    });
  };
  steer(ActionAbort, &wb::IRunHost::AbortRun);
  steer(ActionPause, &wb::IRunHost::PauseRun);
  steer(ActionResume, &wb::IRunHost::ResumeRun);

  // The undo count is tested again here although UpdateActions disables the command at zero,
  // because the enabled state can lag behind the editor by up to one timer interval.
  connect(ActionUndo, &QAction::triggered, this, [this] {
    if (TVQCustomEditorControl* e = FocusedEditor(); e && e->GetUndo() && e->GetUndo()->UndoCount() > 0)
      e->GetUndo()->Undo();
  });
  connect(ActionRedo, &QAction::triggered, this, [this] {
    if (TVQCustomEditorControl* e = FocusedEditor(); e && e->GetUndo() && e->GetUndo()->RedoCount() > 0)
      e->GetUndo()->Redo();
  });
  connect(ActionCut, &QAction::triggered, this, [this] {
    if (TVQCustomEditorControl* e = FocusedEditor()) e->LinearEditor()->CutToClipboard(false);
  });
  connect(ActionCopy, &QAction::triggered, this, [this] {
    if (TVQCustomEditorControl* e = FocusedEditor()) e->LinearEditor()->CopyToClipboard(false);
  });
  connect(ActionPaste, &QAction::triggered, this, [this] {
    if (TVQCustomEditorControl* e = FocusedEditor()) e->LinearEditor()->PasteFromClipboard(false);
  });
  connect(ActionSelectAll, &QAction::triggered, this, [this] {
    if (TVQCustomEditorControl* e = FocusedEditor()) e->LinearEditor()->SelectAll();
  });
  connect(ActionPasteEscaped, &QAction::triggered, this, [this] { ActionPasteEscapedExecute(); });
  connect(ActionInsertFile, &QAction::triggered, this, [this] { ActionInsertFileExecute(); });
  // The commands follow the focus and the run controller's flags.
  connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });
  // Focus changes alone miss a run that starts, pauses or ends and a clipboard or undo stack that
  // changes, so the states are also polled four times a second. The timer is a child of the panel
  // and is deleted with it; a hidden panel skips the work.
  auto* idle = new QTimer(this);
  idle->setInterval(250);
  connect(idle, &QTimer::timeout, this, [this] {
    if (isVisible()) UpdateActions();
  });
  idle->start();
}

// Gives the focused widget only if it is an editor control somewhere below this panel. The
// ancestor test keeps the panel's commands from acting on an editor elsewhere in the program; with
// no focus widget the cast yields null, which every caller has to handle.
TVQCustomEditorControl* TFrameAction::FocusedEditor() const {
  auto* editor = dynamic_cast<TVQCustomEditorControl*>(QApplication::focusWidget());
  return editor != nullptr && isAncestorOf(editor) ? editor : nullptr;
}

// Recomputes the enabled and checked state of the commands from scratch, from the run host, the
// focused editor, the clipboard and the preferences. It keeps no state of its own, so it can be
// called at any time and as often as needed.
void TFrameAction::UpdateActions() {
  wb::IRunHost* runs = host_.Runs();
  const bool running = runs != nullptr && runs->HasRunController() && runs->IsRunning();
  // Paused counts only while running, so Pause and Resume are never enabled together: a running,
  // unpaused run gives Abort and Pause, a paused one Abort and Resume, and no run only the three
  // start commands.
  const bool paused = running && runs->IsPaused();
  for (QAction* a : {ActionPreview, ActionExecute, ActionQuickExecute}) a->setEnabled(!running);
  ActionAbort->setEnabled(running);
  ActionPause->setEnabled(running && !paused);
  ActionResume->setEnabled(running && paused);

  TVQCustomEditorControl* editor = FocusedEditor();
  TUndoBase* undo = editor != nullptr ? editor->GetUndo() : nullptr;
  ActionUndo->setEnabled(undo != nullptr && undo->UndoCount() > 0);
  ActionRedo->setEnabled(undo != nullptr && undo->RedoCount() > 0);
  ActionCut->setEnabled(editor != nullptr);
  ActionCopy->setEnabled(editor != nullptr);
  ActionSelectAll->setEnabled(editor != nullptr);
  const bool canPaste = editor != nullptr && edsvc::ClipboardExt().CanPasteText();
  ActionPaste->setEnabled(canPaste);
  // The part is only looked up when an editor has the focus; without one the pointer stays null
  // and the escaped paste below is disabled.
  const TTarvexActionPart* part = editor != nullptr ? const_cast<TFrameAction*>(this)->FocusedPart(false) : nullptr;
  ActionPasteEscaped->setEnabled(canPaste && part != nullptr && IsPasteEscapedType(part->SearchType));
  const bool inEditor = editor != nullptr && EditorOfFocus() != nullptr;
  ActionInsertFile->setEnabled(inEditor);

  // The right-to-left switch is disabled and shown unchecked while the main search box is a hex
  // editor, whatever the preference says. The preference itself is not changed here, so its state
  // shows again once the box leaves hex mode.
  const bool hex = FrameMain->EditSearchText->HexEditor();
  ActionToggleRTL->setEnabled(!hex);
  const TTarvexPrefs* prefs = host_.Prefs();
  ActionToggleRTL->setChecked(!hex && prefs != nullptr && prefs->LayoutRightToLeft(TLayoutPair::Regex));
  if (ActionMirelo != nullptr) UpdateSiblingCommands();
}

// Inserts the clipboard text so that the regex matches it literally. The conditions of
// UpdateActions are tested again, because focus, search type or clipboard may have changed since
// the last refresh.
void TFrameAction::ActionPasteEscapedExecute() {
  TVQCustomEditorControl* editor = FocusedEditor();
  TTarvexActionPart* part = FocusedPart(false);
  if (editor == nullptr || part == nullptr || !IsPasteEscapedType(part->SearchType)) return;
  edsvc::TClipboardExt& clipboard = edsvc::ClipboardExt();
  if (!clipboard.CanPasteText()) return;
  // The regex escape runs first and the free-spacing escape works on its result; in the other
  // order, the escapes added for free spacing would themselves be escaped.
  std::u16string text = RegexEscape(clipboard.GetText(1));
  // Free-spacing expressions ignore white space and treat "#" as a comment: those must be escaped as well.
  if (part->SearchType == stRegexFree || part->SearchType == stRegexFreeList) text = FreeSpacingEscape(text);
  editor->LinearEditor()->InsertString(text);
}

// Asks for a file, opens it in a format that suits the box and hands it to the editor. A cancelled
// question gives an empty name and ends the command without a message.
void TFrameAction::ActionInsertFileExecute() {
  TVQCustomEditorControl* editor = FocusedEditor();
  if (editor == nullptr || EditorOfFocus() == nullptr) return;
  std::u16string name;
  if (OnAskInsertFile)
    name = OnAskInsertFile(fileName_);
  else
    name = QFileDialog::getOpenFileName(this, tr("Insert File")).toStdU16String();
  if (name.empty()) return;
  auto file = std::make_unique<TVQEditorFile>();
  const auto* box = dynamic_cast<TVQFileEditorControl*>(editor);
  // A hex box takes the file as plain bytes: the format preferences are not consulted and no
  // detection runs. An editor that is not a file editor control counts as a text box.
  const bool hex = box != nullptr && box->HexEditor();
  TDataFormatChoice choice;
  if (!hex) {
    if (const TTarvexPrefs* prefs = host_.Prefs()) {
      const size_t cut = name.find_last_of(u'/');
      // The preferences get both the full path and the bare file name: for "/a/b.txt" the last
      // slash is at index 2, so the name passed is "b.txt". A name without a slash is passed
      // whole.
      choice = prefs->DataFormatFor(name, cut == std::u16string::npos ? name : name.substr(cut + 1));
    } else {
      choice.DataFormat = dfUtf8;
    }
  }
  try {
    // The format detection needs the opened file and may replace the format it was opened with. An
    // Exception from either step is shown in the assistant, and the editor's text is left as it
    // was.
    file->OpenFileAs(name, false, false, false, hex ? TVQEditDataFormat(dfBytes) : choice.DataFormat);
    if (!hex && choice.DetectUnicode) file->DetectFormat(choice.DetectBinary, true, choice.DetectHTML);
  } catch (const Exception& e) {
    host_.ShowAssistantError(u"Unable to Insert File", e.Message());
    return;
  }
  // Ownership of the opened file moves to the editor, so it must not be used here afterwards.
  editor->LinearEditor()->InsertFile(std::move(file), name);
}

// ---- Validation and runs.

bool TFrameAction::ValidateAction() {
  // The list error is handled first because it alone carries the part and term that failed; its
  // term is selected before the message is shown. Other validation errors have only a title and a
  // text. Exceptions of other types pass through to the caller.
  try {
    action_->Validate();
  } catch (const ETarvexValidateList& e) {
    SelectInvalidTerm(e.ListIndex, e.TermIndex);
    host_.ShowAssistantError(e.Title, e.Message());
    return false;
  } catch (const ETarvexValidate& e) {
    host_.ShowAssistantError(e.Title, e.Message());
    return false;
  }
  return true;
}

// Validates, hands the action to the host and only then records the terms in the histories, so an
// action that fails validation leaves no trace in either. False means that the run must not start.
bool TFrameAction::PrepareRun() {
  if (!ValidateAction()) return false;
  host_.SetRunAction(*action_);
  const auto editors = Editors();
  // Only the first four editors are recorded; the fifth, whose list is stored as
  // ActionContextHistory, is left out.
  for (size_t i = 0; i < 4; ++i) editors[i]->AddToHistory();
  // A location box that is hidden or disabled plays no part in this action, so its old text is not
  // added to the history.
  for (wb::THistoryComboBox* box : {ComboTargetLocation, ComboBackupLocation})
    if (box->isVisible() && box->isEnabled()) box->AddToHistory();
  return true;
}

// Makes the given term current in the list of the part it belongs to. An unknown part index falls
// back to the main part, and a negative item index means that no single term is at fault, so no
// selection changes.
void TFrameAction::SelectInvalidTerm(int PartIndex, int ItemIndex) {
  TFrameActionPart* editor = FrameMain;
  switch (PartIndex) {
    case kPartFileFilter: editor = FrameFilterFile; break;
    case kPartFileSectioning: editor = FrameSection; break;
    case kPartExtra: editor = FrameExtra; break;
    case kPartContext: editor = FrameContext; break;
    default: break;
  }
  if (ItemIndex >= 0) editor->ListSearch->SetCurrent(ItemIndex);
}

// Translates a box code into a part index for SelectInvalidTerm. The search box and the replace or
// collect box of a part lead to the same term list, so kBoxExtraReplace with item 2 selects item 2
// in the extra part. Codes not listed here go to the main part.
void TFrameAction::SelectFaultyTerm(int PartCode, int ItemIndex) {
  int part = kPartMain;
  switch (PartCode) {
    case kBoxFilterSearch: part = kPartFileFilter; break;
    case kBoxSectionSearch:
    case kBoxSectionCollect: part = kPartFileSectioning; break;
    case kBoxExtraSearch:
    case kBoxExtraReplace: part = kPartExtra; break;
    case kBoxContextSearch:
    case kBoxContextCollect: part = kPartContext; break;
    default: break;
  }
  SelectInvalidTerm(part, ItemIndex);
}

}  // namespace panels
