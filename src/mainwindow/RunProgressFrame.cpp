// The results panel during a run: the progress bar, results shown while the run goes on, the countdown after an
// abort and the results of the finished run or step (see FrameResults.h and RunProgress.h).
#include <QAction>
#include <QLayout>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "core/TarvexCore.h"
#include "mainwindow/FrameResults.h"
#include "mainwindow/RunProgress.h"
#include "mainwindow/TarvexData.h"
#include "model/TarvexAction.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexResults.h"
#include "model/TarvexSequence.h"
#include "platform/endpoint.h"
#include "platform/locale.h"
#include "windowbase/TarvexProgress.h"

namespace {

constexpr char16_t kPreparing[] = u"Preparing...";
constexpr char16_t kAborting[] = u"Aborting...";
constexpr char16_t kUpdatingDisplay[] = u"Updating results display...";
constexpr char kTimerFirstMatch[] = "TimerFirstMatch";
// The shortest time counted for a text built ahead during a run.
constexpr int64_t kMinStageMs = 100;

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TRunProgressCounters ReadCounters(TTarvexCore& Core) {
  TRunProgressCounters C;
  // One consistent snapshot: the counters move together under the progress lock.
  const TRunProgressSnapshot P = Core.Progress();
  C.FilesListed = P.FilesExamined;
  C.FilesToSearch = P.FilesListed;
  C.FilesSearched = P.FilesSearched;
  C.BytesToSearch = P.BytesListed;
  C.BytesSearched = P.BytesSearched;
  C.ArchivesCreated = P.ArchivesUpdated;
  C.ArchivesTotal = P.ArchivesToUpdate;
  C.Listing = P.ListingActive;
  C.Searching = P.WorkersStarted;
  C.Phase = P.Phase;
  C.Step = Core.RunSequence() ? Core.RunStepIndex() : -1;
  return C;
}

// Whether a text lists a match: each file's entry counts the matches it had when the text was built.
bool ShowsAMatch(const TTarvexData& Text) {
  return std::any_of(Text.FilePositions.begin(), Text.FilePositions.end(),
                     [](const TTarvexData::TResultsFilePos& P) { return P.Matches > 0; });
}

}  // namespace

void TFrameResults::BuildRunControls() {
  ProgressResults = new wb::TTarvexProgress(this);
  ProgressResults->setObjectName("ProgressResults");
  ProgressResults->SetMaxValue(100);
  ProgressResults->hide();
  layout()->addWidget(ProgressResults);
  TimerAbort = new QTimer(this);
  TimerAbort->setObjectName("TimerAbort");
  TimerAbort->setInterval(1000);
  connect(TimerAbort, &QTimer::timeout, this, [this] { TimerAbortTimer(); });
  TimerProgress = new QTimer(this);
  TimerProgress->setObjectName("TimerProgress");
  TimerProgress->setSingleShot(true);
  connect(TimerProgress, &QTimer::timeout, this, [this] {
    if (RunGoingOn()) ShowRunProgress();
  });
  // A results message that came too early for a rebuild is held until the rebuild is due.
  auto* retry = new QTimer(this);
  retry->setObjectName(kTimerFirstMatch);
  retry->setSingleShot(true);
  connect(retry, &QTimer::timeout, this, [this] { HeldResultsChangeDue(); });
  ActionAbort = new QAction(tr("Abort"), this);
  ActionAbort->setObjectName("ActionAbort");
  ActionAbort->setEnabled(false);
  connect(ActionAbort, &QAction::triggered, this, [this] { host_.AbortRun(); });
}

bool TFrameResults::RunGoingOn() const { return runCore_ != nullptr && runCore_->IsRunning(); }

void TFrameResults::RunStarting(TTarvexCore& Core, plat::TEventLoop& Loop) {
  runCore_ = &Core;
  if (!runEndpoint_ || &runEndpoint_->Loop() != &Loop)
    runEndpoint_ = std::make_unique<plat::TEndpoint>(Loop, [this](plat::TMessageId Msg, intptr_t, intptr_t) {
      // The controller posts the next message of a kind once this one is taken: each handler takes its message
      // only when it shows what the message tells (see TakeRunMessage).
      if (Msg == plat::WM_RUNPROGRESS) WMRunProgress();
      if (Msg == plat::WM_RESULTSCHANGED) WMResultsChanged();
      return intptr_t(0);
    });
  Core.EditSetup().ResultsWindow = runEndpoint_->Ref();
  Core.EditSetup().OneMessageEach = true;
  // The texts rebuilt while the run goes on, and the last one, yield to the window's thread as the run's own
  // threads do.
  ResultsView->SetBackgroundBuilds(Core.Setup().BackgroundThreads);
  MessagesView->SetBackgroundBuilds(Core.Setup().BackgroundThreads);
  Core.SetAutoUpdate(autoUpdate_);
  Core.RequestUpdate(false);
  TimerAbort->stop();
  TimerProgress->stop();
  if (auto* retry = findChild<QTimer*>(kTimerFirstMatch, Qt::FindDirectChildrenOnly)) retry->stop();
  resultsMessageHeld_ = false;
  progressShownMs_ = -1;
  abortCount_ = 0;
  hideProgressWhenBuilt_ = false;
  ProgressResults->SetProgress(0);
  ProgressResults->SetSecondsDone(0);
  ProgressResults->SetCaption(QString::fromStdU16String(kPreparing));
  ProgressResults->SetPaused(false);
  ProgressResults->show();
  ResultsView->Cancel();
  MessagesView->Cancel();
  MessagesView->hide();
  // Nothing points into the previous results any more: the views let go of them just now, and the file selector
  // dropped its results marks when it prepared the run.
  DropResults(true);
  updatePending_ = false;
  host_.ShowResultsPanel();
  runStartMs_ = SteadyMs();
  UpdateActions();
}

void TFrameResults::TakeRunMessage(plat::TMessageId Msg) {
  if (Msg == plat::WM_RESULTSCHANGED) resultsMessageHeld_ = false;
  if (runCore_) runCore_->MessageTaken(Msg);
}

void TFrameResults::WMRunProgress() {
  if (!RunGoingOn()) {
    TakeRunMessage(plat::WM_RUNPROGRESS);
    return;
  }
  // A message too close to the last shown counters stays untaken until the timer shows the latest ones: the
  // workers post no other meanwhile. Taking each one at once woke the window's thread for about every file
  // searched, and the worker that posted lost its processor to it.
  const int64_t now = SteadyMs();
  if (!ProgressShowDue(now, progressShownMs_, progressShownPhase_, runCore_->CurrentPhase())) {
    if (!TimerProgress->isActive())
      TimerProgress->start(static_cast<int>(std::max<int64_t>(0, progressShownMs_ + kProgressIntervalMs - now)));
    return;
  }
  ShowRunProgress();
}

void TFrameResults::ShowRunProgress() {
  TimerProgress->stop();
  // Taken before the counters are read: whatever changes after the read posts the next message.
  TakeRunMessage(plat::WM_RUNPROGRESS);
  TTarvexCore& core = *runCore_;
  ProgressResults->SetPaused(core.Paused());
  ProgressResults->SetSecondsDone(static_cast<int32_t>((SteadyMs() - runStartMs_) / 1000));
  const TRunProgressCounters c = ReadCounters(core);
  progressShownMs_ = SteadyMs();
  progressShownPhase_ = c.Phase;
  ProgressResults->SetProgress(ProgressPercent(c.BytesSearched, c.BytesToSearch));
  ProgressResults->SetCaption(QString::fromStdU16String(RunProgressCaption(c, plat::DecimalSeparator())));
  // The phases after the search are few and long: their caption shows at once.
  if (!c.Searching && c.Phase != kPhaseListing) ProgressResults->repaint();
}

void TFrameResults::WMResultsChanged() {
  if (!RunGoingOn()) {
    TakeRunMessage(plat::WM_RESULTSCHANGED);
    return;
  }
  // The message is held until the text can be rebuilt: until then the workers post no other one.
  resultsMessageHeld_ = true;
  HeldResultsChangeDue();
}

void TFrameResults::HeldResultsChangeDue() {
  if (!resultsMessageHeld_) return;
  if (!RunGoingOn()) {
    TakeRunMessage(plat::WM_RESULTSCHANGED);
    return;
  }
  TTarvexCore& core = *runCore_;
  if (core.RunResults() != results_) {
    TakeRunMessage(plat::WM_RESULTSCHANGED);
    updatePending_ = true;
    ShowRunResults(false);
    return;
  }
  // A build going on calls again when its text is shown.
  if (ResultsView->Building() || MessagesView->Building()) return;
  const int64_t started =
      std::chrono::duration_cast<std::chrono::milliseconds>(ResultsView->BuildStart().time_since_epoch()).count();
  // The floor on the build duration keeps a shown text from being replaced too often under the reader's eyes.
  // A text without a match yet (the files searched so far held none) has nothing to keep: the next build waits
  // only three times what the last one really took, so the first match shows as soon as it exists and building
  // still takes at most about a third of the time.
  const bool noMatchShown = !ShowsAMatch(ResultsView->Data());
  const int64_t duration = noMatchShown ? ResultsView->LastBuildMs() : ResultsView->BuildDuration();
  const int64_t now = SteadyMs();
  if (RebuildDue(now, started, duration)) {
    TakeRunMessage(plat::WM_RESULTSCHANGED);
    Rebuild(true);
    return;
  }
  int64_t next = started + kRebuildSpacing * duration + 1;
  // Between the rebuilds it shows, the text is built ahead unseen, each time from the last such text: a shown
  // rebuild, and the one at the run's end, then only adds the files of the last moments instead of all those of
  // the last seconds.
  if (!noMatchShown && !ResultsView->Staging()) {
    const int64_t staged =
        std::chrono::duration_cast<std::chrono::milliseconds>(ResultsView->StageStart().time_since_epoch()).count();
    const int64_t stageAt = std::max(staged, started) +
                            StageSpacing(ReadCounters(core)) * std::max(ResultsView->LastStageMs(), kMinStageMs);
    if (now >= stageAt)
      ResultsView->StageBuild(results_, options_, showBackupFiles_);
    else
      next = std::min(next, stageAt);
  }
  if (auto* retry = findChild<QTimer*>(kTimerFirstMatch, Qt::FindDirectChildrenOnly))
    retry->start(static_cast<int>(std::max<int64_t>(1, next - now)));
}

void TFrameResults::StartAbortCountdown() {
  TimerProgress->stop();  // counters from before the abort would cover its caption
  abortCount_ = kAbortCountdownSeconds;
  ProgressResults->SetSecondsDone(-1);
  ProgressResults->SetSecondsLeft(kAbortCountdownSeconds);
  ProgressResults->SetCaption(QString::fromStdU16String(kAborting));
  ProgressResults->repaint();
  TimerAbort->start();
}

void TFrameResults::TimerAbortTimer() {
  if (!RunGoingOn()) {
    TimerAbort->stop();
    return;
  }
  --abortCount_;
  if (abortCount_ > 0) {
    ProgressResults->SetSecondsLeft(abortCount_);
    ProgressResults->repaint();
    return;
  }
  // The threads that are still alive are given up on; while the thread lock is busy the next tick tries again.
  if (runCore_->TerminateThreads()) TimerAbort->stop();
}

void TFrameResults::ShowRunResults(bool Finished) {
  TimerAbort->stop();
  if (!runCore_) return;
  TTarvexCore& core = *runCore_;
  if (!Finished) {
    if (core.RunResults() && core.RunResults() != results_) {
      ResultsView->Cancel();
      MessagesView->Cancel();
      std::unique_ptr<TTarvexAction> copy = core.RunAction()->Clone();
      DropResults();
      results_ = core.RunResults();
      selection_ = core.WorkingSelection().get();
      owns_ = false;
      action_ = std::move(copy);
      AdjustOptionsForGrouping();
    }
    updatePending_ = true;
    Rebuild(true);
    return;
  }
  std::unique_ptr<TTarvexResults> taken;
  std::shared_ptr<TTarvexFileSelection> selection;
  std::unique_ptr<TTarvexAction> copy = core.RunAction() ? core.RunAction()->Clone() : nullptr;
  core.DetachResults(taken, selection);
  if (!taken || !copy) {
    HideProgress();
    UpdateActions();
    return;
  }
  if (taken.get() != results_ || selection.get() != selection_) {
    ResultsView->Cancel();
    MessagesView->Cancel();
    // Shown without being owned: dropping them frees nothing.
    if (!owns_) results_ = nullptr;
    DropResults();
    results_ = taken.get();
    selection_ = selection.get();
    action_ = std::move(copy);
    AdjustOptionsForGrouping();
  }
  owns_ = true;
  taken.release();
  runSelection_ = std::move(selection);
  updatePending_ = true;
  ProgressResults->SetCaption(QString::fromStdU16String(kUpdatingDisplay));
  ProgressResults->SetProgress(ProgressResults->MaxValue());
  ProgressResults->repaint();
  hideProgressWhenBuilt_ = true;
  Rebuild(true);
}

void TFrameResults::ShowStepResults(TTarvexSequenceStep& Step) {
  TimerAbort->stop();
  if (Step.Results.get() != results_) {
    ResultsView->Cancel();
    MessagesView->Cancel();
    DropResults();
    results_ = Step.Results.get();
    selection_ = Step.FileSelection.get();
    owns_ = false;
    if (Step.Action) action_ = Step.Action->Clone();
    AdjustOptionsForGrouping();
    const TResultsOptions& o = Step.ResultsOptions;
    if (o.Display || o.Group || o.Totals || o.SortFiles || o.SortMatches || o.Replace) {
      options_ = o;
      ShowOptions();
    }
  }
  if (ProgressResults->isHidden()) {
    Rebuild(false);
    return;
  }
  ProgressResults->SetCaption(QString::fromStdU16String(kUpdatingDisplay));
  ProgressResults->SetProgress(ProgressResults->MaxValue());
  ProgressResults->repaint();
  hideProgressWhenBuilt_ = true;
  Rebuild(true);
}

void TFrameResults::HideProgress() {
  hideProgressWhenBuilt_ = false;
  ProgressResults->hide();
  UpdateActions();
}

void TFrameResults::RunControllerGone(TTarvexCore& Core) {
  if (runCore_ != &Core) return;
  TimerAbort->stop();
  if (!owns_ && results_ && results_ == Core.RunResults()) {
    ResultsView->Cancel();
    MessagesView->Cancel();
    DropResults();
  }
  Core.EditSetup().ResultsWindow = {};
  runCore_ = nullptr;
}
