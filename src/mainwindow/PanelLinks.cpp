/*
 * Carries requests from the library and sequence panels to the window and to the panels that hold
 * files, actions, sequences and results. Calls that need a panel look up its frame in the set from
 * SetPanels each time, and with the panel or its frame missing they drop the request or return
 * null or false. Requests to the window go through Window, which can also find it from the asking
 * panel's frame. Question boxes are modal and return the user's answer to the caller.
 */
#include "mainwindow/PanelLinks.h"

#include <QMessageBox>

#include "mainwindow/ActionPanel.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/LibraryPanel.h"
#include "mainwindow/ResultsPanel.h"
#include "mainwindow/SequencePanel.h"
#include "model/TarvexSequence.h"
#include "panels/FrameFileSelector.h"

// Without a window in the set, the top-level widget above Frame is tried; the cast gives null when
// that is not the main window, as for a frame not yet docked.
TFormTarvex* TPanelLinks::Window(const QWidget* Frame) const {
  if (panels_.Window) return panels_.Window;
  return Frame ? dynamic_cast<TFormTarvex*>(Frame->window()) : nullptr;
}

void TPanelLinks::ShowAssistantError(const std::u16string& Title, const std::u16string& Text) {
  if (TFormTarvex* w = Window(OwnFrame())) w->ShowAssistantError(Title, Text);
}

void TPanelLinks::ClearAssistantError() {
  if (TFormTarvex* w = Window(OwnFrame())) w->ClearAssistantError();
}

void TPanelLinks::UpdateCaption() {
  if (TFormTarvex* w = Window(OwnFrame())) w->UpdateCaption();
}

void TPanelLinks::ShowPanel(wb::TPanelId Id) {
  if (TFormTarvex* w = Window(OwnFrame())) w->ShowPanel(Id);
}

// Blocks until answered. Only Retry gives true, so closing the box counts as Cancel.
bool TPanelLinks::AskRetryMissingFile(const std::u16string& Text) {
  return QMessageBox::warning(Window(OwnFrame()), QStringLiteral("Tarvex"), QString::fromStdU16String(Text),
                              QMessageBox::Retry | QMessageBox::Cancel) == QMessageBox::Retry;
}

// No is the preset button, so pressing Enter at once does not confirm; anything but Yes gives
// false.
bool TPanelLinks::AskYesNo(const std::u16string& Title, const std::u16string& Text) {
  return QMessageBox::question(Window(OwnFrame()), QString::fromStdU16String(Title), QString::fromStdU16String(Text),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

wb::TSaveAnswer TPanelLinks::AskSaveChanges(const std::u16string& Title, const std::u16string& Text) {
  switch (QMessageBox::question(Window(OwnFrame()), QString::fromStdU16String(Title), QString::fromStdU16String(Text),
                                QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save)) {
    case QMessageBox::Save: return wb::TSaveAnswer::Save;
    case QMessageBox::Discard: return wb::TSaveAnswer::Discard;
    // Closing the box ends here as well, so an unanswered question never counts as Save or
    // Discard.
    default: return wb::TSaveAnswer::Cancel;
  }
}

TTarvexPrefs* TPanelLinks::Prefs() {
  TFormTarvex* w = Window(OwnFrame());
  return w ? &w->Prefs() : nullptr;
}

// The action panel carries the window's run interface.
wb::IRunHost* TPanelLinks::Runs() { return panels_.Action ? panels_.Action->Runs() : nullptr; }

void TPanelLinks::UseFileSelection(TTarvexFileSelection& Selection) {
  TFrameFileSelector* selector = panels_.FileSelector ? panels_.FileSelector->Selector() : nullptr;
  if (!selector) return;
  selector->LoadSelection(Selection, true);
  ShowPanel(wb::TPanelId::FileSelector);
}

// The listing must be complete before the marks are looked at. The result points into the
// selector's own selection and is no copy, so it must not outlive the selector; null also stands
// for a selection without marks.
TTarvexFileSelection* TPanelLinks::MarkedFileSelection() {
  TFrameFileSelector* selector = panels_.FileSelector ? panels_.FileSelector->Selector() : nullptr;
  if (!selector) return nullptr;
  selector->WaitForListing();
  return selector->Selection().HasMarks() ? &selector->Selection() : nullptr;
}

void TPanelLinks::UseAction(const TTarvexAction& Action) {
  if (panels::TFrameAction* a = panels_.Action ? panels_.Action->Action() : nullptr) a->LoadAction(Action, true);
}

void TPanelLinks::UseActionPart(const TTarvexActionPart& Part) {
  if (panels::TFrameAction* a = panels_.Action ? panels_.Action->Action() : nullptr) a->LoadActionPart(Part, true);
}

// The caller owns the clone, so later edits on the action panel do not reach it.
std::unique_ptr<TTarvexAction> TPanelLinks::CurrentAction() {
  panels::TFrameAction* a = panels_.Action ? panels_.Action->Action() : nullptr;
  return a ? a->Action().Clone() : nullptr;
}

void TPanelLinks::SelectInvalidTerm(int PartIndex, int ItemIndex) {
  if (panels::TFrameAction* a = panels_.Action ? panels_.Action->Action() : nullptr)
    a->SelectInvalidTerm(PartIndex, ItemIndex);
}

void TPanelLinks::UseSequence(const TTarvexSequence& Sequence) {
  if (panels::TFrameSequence* s = panels_.Sequence ? panels_.Sequence->Sequence() : nullptr)
    s->LoadSequence(Sequence, true);
}

void TPanelLinks::AddActionToSequence(const TTarvexAction& Action) {
  if (panels::TFrameSequence* s = panels_.Sequence ? panels_.Sequence->Sequence() : nullptr) {
    s->AddAction(Action);
    ShowPanel(wb::TPanelId::Sequence);
  }
}

void TPanelLinks::AddStepsToSequence(const TTarvexSequence& Sequence) {
  if (panels::TFrameSequence* s = panels_.Sequence ? panels_.Sequence->Sequence() : nullptr) {
    s->AddSequence(Sequence);
    ShowPanel(wb::TPanelId::Sequence);
  }
}

// False means only that there is no library frame to take the sequence.
bool TPanelLinks::AddSequenceToLibrary(const TTarvexSequence& Sequence) {
  panels::TFrameLibrary* library = panels_.Library ? panels_.Library->Library() : nullptr;
  if (!library) return false;
  library->AddSequence(Sequence);
  return true;
}

// Results and Action are both required, as Action is dereferenced below; FileSelection may be
// null. The results panel gets plain pointers while the step still holds the objects, so
// ReleaseResults has to tell the panel when results go.
void TPanelLinks::ShowStepResults(TTarvexSequenceStep& Step) {
  TFrameResults* results = panels_.Results ? panels_.Results->Results() : nullptr;
  if (!results || !Step.Results || !Step.Action) return;
  results->TakeResults(Step.Results.get(), Step.FileSelection.get(), *Step.Action, false);
  ShowPanel(wb::TPanelId::Results);
}

void TPanelLinks::ExportStepResults(TTarvexSequenceStep& Step, const std::u16string& FileName, int DataFormat) {
  TFrameResults* results = panels_.Results ? panels_.Results->Results() : nullptr;
  if (!results) return;
  // ExportText is given no results of its own, so the step is put on the panel first.
  ShowStepResults(Step);
  results->ExportText(FileName, DataFormat);
}

void TPanelLinks::ReleaseResults(const TTarvexResults& Results) {
  if (TFrameResults* results = panels_.Results ? panels_.Results->Results() : nullptr)
    results->ResultsReleased(&Results);
}
