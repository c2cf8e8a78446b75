// Runs from the main window (see FormTarvexRun.h).
#include "mainwindow/FormTarvexRun.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>

#include "core/TarvexCompileErrors.h"
#include "core/TarvexCore.h"
#include "core/TarvexSilentRun.h"
#include "editor/VQEditLinear.h"
#include "editorservices/VQEditControl.h"
#include "mainwindow/ActionPanel.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/ResultsPanel.h"
#include "mainwindow/SuspendInhibitor.h"
#include "mainwindow/UndoPanel.h"
#include "model/TarvexAction.h"
#include "model/TarvexSequence.h"
#include "panels/FrameAction.h"
#include "panels/FrameActionParts.h"
#include "platform/endpoint.h"
#include "platform/messages.h"
#include "platform/sysinfo.h"
#include "windowbase/TarvexPrefs.h"

using wb::TPanelId;

namespace {

TExecutionMode ModeOf(wb::TRunMode Mode) {
  switch (Mode) {
    case wb::TRunMode::Execute: return emExecute;
    case wb::TRunMode::QuickExecute: return emQuick;
    default: return emPreview;
  }
}

// What box 1 of an action's parts holds, and whether a term without its pair misses a collection item.
TPairBoxText PairTextOf(const TTarvexAction* Action) {
  if (Action && Action->ActionType == atCollect) return TPairBoxText::Collection;
  if (Action && Action->ActionType == atSplit) return TPairBoxText::TargetPaths;
  return TPairBoxText::Replacement;
}

template <class T>
T* PanelOf(TFormTarvex& Window, TPanelId Id) {
  return dynamic_cast<T*>(&Window.PanelCalls(Id));
}

}  // namespace

TFormTarvexRuns::TFormTarvexRuns(TFormTarvex& Window, plat::TEventLoop* Loop) : window_(Window), loop_(Loop) {
  Quit = [](int Code) { QCoreApplication::exit(Code); };
  ShowError = [this](const std::u16string& Text) {
    QMessageBox::critical(&window_, QStringLiteral("Tarvex"), QString::fromStdU16String(Text));
  };
}

TFormTarvexRuns::~TFormTarvexRuns() {
  if (!core_) return;
  // The results panel may show the controller's results without owning them.
  if (auto* results = PanelOf<TResultsPanel>(window_, TPanelId::Results); results && results->Results())
    results->Results()->RunControllerGone(*core_);
  if (inhibitor_) inhibitor_->Release();
  core_->EditSetup().OwnerWindow = {};
  core_.reset();
}

bool TFormTarvexRuns::IsRunning() const { return core_ && core_->IsRunning(); }

bool TFormTarvexRuns::IsPaused() const { return core_ && core_->IsRunning() && core_->Paused(); }

void TFormTarvexRuns::SetSuspendInhibitor(std::unique_ptr<ISuspendInhibitor> Inhibitor) {
  inhibitor_ = std::move(Inhibitor);
  if (inhibitor_) inhibitor_->OnSuspending = [this] { SystemSuspending(); };
}

void TFormTarvexRuns::StartRun(bool Sequence, wb::TRunMode Mode) {
  if (!loop_ || IsRunning()) return;
  if (Sequence && !SequencePart()) return;
  if (!window_.Prefs().CreateCacheFolder()) {
    window_.ShowAssistantError(kCacheFolderFailedTitle, kCacheFolderFailedMessage);
    return;
  }
  if (!core_) {
    core_ = std::make_unique<TTarvexCore>();
    owner_ = std::make_unique<plat::TEndpoint>(*loop_, [this](plat::TMessageId Msg, intptr_t, intptr_t) {
      // Queued onto Qt's loop: the end of a run waits for the undo manager and may show dialogs, which must not
      // happen inside the plain loop's dispatch of the message.
      if (Msg == plat::WM_RUNFINISHED)
        QMetaObject::invokeMethod(
            &window_, [this] { RunFinished(); }, Qt::QueuedConnection);
      return intptr_t(0);
    });
    core_->EditSetup().OwnerWindow = owner_->Ref();
  }
  try {
    if (!Prepare(Sequence)) return;
    // The panels let go of the last results only once the run is sure to start: an action that does not compile
    // leaves them shown.
    if (!CompileShowingErrors(Sequence)) return;
    // The window's thread shows the first matches and answers the user while a run that keeps every processor
    // busy runs below it; a run that leaves one free runs at the window's priority.
    core_->EditSetup().BackgroundThreads = RunFillsProcessors(core_->Setup(), plat::ProcessorCount());
    PanelsRunStarting(Sequence);
  } catch (const EUndoWaitAbandoned&) {
    return;  // the manager's error was shown already
  } catch (const Exception& E) {
    if (auto* results = PanelOf<TResultsPanel>(window_, TPanelId::Results); results && results->Results())
      results->Results()->HideProgress();
    ShowError(E.Message());
    return;
  }
  sequenceRun_ = Sequence;
  window_.ClearAssistantError();
  if (auto* selector = PanelOf<TFileSelectorPanel>(window_, TPanelId::FileSelector); selector && selector->Selector())
    selector->Selector()->BeginRun();
  window_.SetRunActive(true);
  if (inhibitor_) inhibitor_->Hold();
  core_->Start(ModeOf(Mode));
  if (auto* action = PanelOf<TActionPanel>(window_, TPanelId::Action); action && action->Action())
    action->Action()->UpdateActions();
}

bool TFormTarvexRuns::Prepare(bool Sequence) {
  TTarvexCore& core = *core_;
  // The file selection: needed unless no step of a sequence takes its files from the file selector.
  const bool needsSelector = Sequence ? SequencePart()->UsesFileSelector() : true;
  auto* selector = PanelOf<TFileSelectorPanel>(window_, TPanelId::FileSelector);
  if (selector && selector->Selector()) {
    if (!selector->Selector()->PrepareRun(needsSelector)) return false;
  } else if (needsSelector) {
    return false;
  } else {
    TTarvexFileSelection none(false, false);
    core.SetFileSelection(none);
  }
  // The action or the sequence; the undo manager must be there when the run will change files.
  bool changesFiles = false;
  if (Sequence) {
    if (!SequencePart()->PrepareRun(core)) return false;
    changesFiles = core.RunSequence() && core.RunSequence()->WritesTargets();
  } else {
    auto* action = PanelOf<TActionPanel>(window_, TPanelId::Action);
    if (!action || !action->Action() || !action->Action()->PrepareRun() || !core.RunAction()) return false;
    const TTarvexAction& a = *core.RunAction();
    changesFiles = a.ActionType == atSplit || (a.HasTargetOptions() && a.TargetType != ttNone);
  }
  if (changesFiles)
    if (auto* undo = PanelOf<TUndoPanel>(window_, TPanelId::Undo); undo && undo->Undo())
      undo->Undo()->EnsureClient(true);
  return true;
}

void TFormTarvexRuns::PanelsRunStarting(bool Sequence) {
  if (auto* results = PanelOf<TResultsPanel>(window_, TPanelId::Results); results && results->Results())
    results->Results()->RunStarting(*core_, *loop_);
  if (Sequence) SequencePart()->ClearStepResults();
  if (Editor) Editor->RunStarting(*core_);
}

bool TFormTarvexRuns::CompileShowingErrors(bool Sequence) {
  auto hideProgress = [this] {
    if (auto* results = PanelOf<TResultsPanel>(window_, TPanelId::Results); results && results->Results())
      results->Results()->HideProgress();
  };
  auto selectTerm = [this, Sequence](int32_t Step, uint8_t Box, int32_t Term) {
    if (IRunSequencePanel* steps = SequencePart(); Sequence && Step >= 0 && steps) steps->SelectStep(Step);
    auto* action = PanelOf<TActionPanel>(window_, TPanelId::Action);
    if (action && action->Action() && Term >= 0) action->Action()->SelectFaultyTerm(Box, Term);
  };
  try {
    core_->Compile();
    return true;
  } catch (const ESearchTextException& E) {
    hideProgress();
    selectTerm(E.Step, E.Box, E.TermIndex);
    const TTarvexAction* compiled = core_->RunAction();
    const TPairBoxText pair = PairTextOf(compiled);
    const bool collectItems = !compiled || compiled->ActionType != atReplace;
    SelectFaultyRange(E.Box, E.ErrorStart, E.ErrorEnd);
    const TCompileErrorText text = SearchTextErrorText(E, pair, collectItems);
    window_.ShowAssistantError(text.Title, text.Text);
  } catch (const EQVXRegexParser& E) {
    hideProgress();
    selectTerm(E.Step, E.Box, E.TermIndex);
    SelectFaultyRange(E.Box, E.StartPos, E.EndPos);
    window_.ShowAssistantError(kRegexSyntaxErrorTitle, E.Message());
  }
  return false;
}

void TFormTarvexRuns::SelectFaultyRange(uint8_t Box, int64_t Start, int64_t End) {
  auto* panel = PanelOf<TActionPanel>(window_, TPanelId::Action);
  panels::TFrameAction* frame = panel ? panel->Action() : nullptr;
  if (!frame) return;
  panels::TFrameActionPart* part = frame->FrameMain;
  switch (Box) {
    case kBoxFilterSearch: part = frame->FrameFilterFile; break;
    case kBoxSectionSearch:
    case kBoxSectionCollect: part = frame->FrameSection; break;
    case kBoxExtraSearch:
    case kBoxExtraReplace: part = frame->FrameExtra; break;
    case kBoxContextSearch:
    case kBoxContextCollect: part = frame->FrameContext; break;
    default: break;
  }
  // A part's second box holds its replacement or collection text, the first its search text.
  const bool second =
      Box == kBoxMainReplace || Box == kBoxSectionCollect || Box == kBoxExtraReplace || Box == kBoxContextCollect;
  TVQFileEditorControl* box = second ? part->EditReplaceText : part->EditSearchText;
  window_.ShowPanel(TPanelId::Action);
  if (!box) return;
  if (Start >= 0 && End >= Start) box->LinearEditor()->SelectOffsets(false, Start, End);
  box->setFocus(Qt::OtherFocusReason);
  // Showing the panel moves the focus into it once it is laid out: the box takes it back after that.
  QTimer::singleShot(0, box, [box] { box->setFocus(Qt::OtherFocusReason); });
}

void TFormTarvexRuns::AbortRun() {
  if (!IsRunning()) return;
  // An aborted command-line run neither saves nor quits.
  SaveFileName.clear();
  QuitAfterRun = false;
  core_->Abort();
  if (auto* results = PanelOf<TResultsPanel>(window_, TPanelId::Results); results && results->Results())
    results->Results()->StartAbortCountdown();
}

void TFormTarvexRuns::PauseRun() {
  if (IsRunning()) core_->Pause();
}

void TFormTarvexRuns::ResumeRun() {
  if (IsRunning()) core_->Resume();
}

void TFormTarvexRuns::SystemSuspending() {
  if (IsRunning() && !core_->Paused()) core_->Pause();
}

void TFormTarvexRuns::RunFinished() {
  if (!core_) return;
  TTarvexCore& core = *core_;
  auto* results = PanelOf<TResultsPanel>(window_, TPanelId::Results);
  TFrameResults* frame = results ? results->Results() : nullptr;
  // The step that just ended (the last one once the sequence is over).
  TTarvexSequenceStep* last = nullptr;
  if (sequenceRun_ && core.RunSequence()) {
    const int32_t step = core.RunStepIndex();
    last = core.RunSequence()->GetStep(step);
    if (IRunSequencePanel* steps = SequencePart()) steps->StepFinished(step);
    if (core.IsRunning()) {
      try {
        core.NextStep();
      } catch (const Exception& E) {
        ShowError(E.Message());
      }
      if (core.IsRunning()) return;
    }
  }
  auto* selector = PanelOf<TFileSelectorPanel>(window_, TPanelId::FileSelector);
  TFrameFileSelector* selectorFrame = selector ? selector->Selector() : nullptr;
  if (selectorFrame) {
    // A listing thread the run gave up on may still hold its drive's lock: that selection is not merged back.
    if (core.UsesSelectorFiles() && core.WorkingSelection() && !core.GaveUpOnThreads()) {
      core.WorkingSelection()->ResultsAvailable = true;
      selectorFrame->LoadRunSelection(core.WorkingSelection());
    }
    selectorFrame->EndRun();
  }
  // The undo action first: the manager keeps it whatever happens to the results afterwards.
  if (std::unique_ptr<TUndoAction> undo = core.TakeUndoAction()) {
    auto* undoPanel = PanelOf<TUndoPanel>(window_, TPanelId::Undo);
    if (undoPanel && undoPanel->Undo()) undoPanel->Undo()->SubmitAction(std::move(undo));
  }
  // The command line's save comes before the results panel takes the results: saving as a sequence moves them
  // through a step and back.
  if (!SaveFileName.empty()) {
    if (frame) {
      frame->ResultsView->Cancel();
      frame->MessagesView->Cancel();
    }
    TRunResultsSave what;
    what.FileName = SaveFileName;
    what.Encoding = SaveFormat;
    what.Options = HasSaveOptions ? SaveOptions : DefaultResultsOptions();
    what.Sequence = sequenceRun_ ? core.RunSequence() : nullptr;
    what.Action = core.RunAction();
    try {
      if (what.Sequence) {
        SaveRunResults(what);
      } else if (core.RunResults() && core.RunAction() && core.WorkingSelection()) {
        core.LendResults(
            [&](std::unique_ptr<TTarvexResults>& Results, std::shared_ptr<TTarvexFileSelection>& Selection) {
              what.Results = &Results;
              what.Selection = &Selection;
              SaveRunResults(what);
            });
      }
    } catch (const Exception& E) {
      ShowError(E.Message());
    }
  }
  if (sequenceRun_) {
    std::unique_ptr<TTarvexResults> none;
    std::shared_ptr<TTarvexFileSelection> noSelection;
    core.DetachResults(none, noSelection);
    if (frame && last) frame->ShowStepResults(*last);
    if (Editor && last) Editor->RunResults(last->FileSelection.get(), last->Results.get());
  } else if (frame) {
    frame->ShowRunResults(true);  // takes the results over from the controller
    if (Editor) Editor->RunResults(frame->Selection(), frame->Results());
  } else {
    std::unique_ptr<TTarvexResults> dropped;
    std::shared_ptr<TTarvexFileSelection> droppedSelection;
    core.DetachResults(dropped, droppedSelection);
  }
  RunEnded();
  if (QuitAfterRun) {
    QuitAfterRun = false;
    SaveFileName.clear();
    if (Quit) Quit(0);
    return;
  }
  SaveFileName.clear();
}

IRunSequencePanel* TFormTarvexRuns::SequencePart() const {
  return Sequence ? Sequence : PanelOf<IRunSequencePanel>(window_, TPanelId::Sequence);
}

void TFormTarvexRuns::RunEnded() {
  sequenceRun_ = false;
  window_.SetRunActive(false);
  if (inhibitor_) inhibitor_->Release();
  if (auto* action = PanelOf<TActionPanel>(window_, TPanelId::Action); action && action->Action())
    action->Action()->UpdateActions();
}

// ---- The window's run commands.

void TFormTarvex::StartRun(bool Sequence, wb::TRunMode Mode) { runs_->StartRun(Sequence, Mode); }

void TFormTarvex::AbortRun() { runs_->AbortRun(); }

wb::IRunHost* TFormTarvex::RunHost() const { return runs_.get(); }
