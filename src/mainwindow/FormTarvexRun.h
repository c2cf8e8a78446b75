// Runs from the main window: the one run controller the window owns, the start of a run of the action panel's
// action or of the sequence, its compile errors shown at the faulty box, the abort, and the end of a run or of
// a sequence step. The controller reports by message on the window's event loop (the platform loop hosted by
// Qt's); nothing here waits for a thread of the run.
//
// The sequence and editor panels take part in a run through the two interfaces below; until they are docked a
// sequence run does not start and an action run goes on without an editor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/TarvexWords.h"
#include "textbuffer/VQEditData.h"
#include "windowbase/RunHost.h"

class TFormTarvex;
class TTarvexCore;
class TTarvexFileSelection;
class TTarvexResults;
class TTarvexSequenceStep;
class ISuspendInhibitor;
namespace plat {
class TEventLoop;
class TEndpoint;
}  // namespace plat

// The sequence panel's part of a run.
class IRunSequencePanel {
 public:
  virtual ~IRunSequencePanel() = default;
  // Whether any step takes its files from the file selector.
  virtual bool UsesFileSelector() = 0;
  // Hands the sequence to the controller (TTarvexCore::SetSequence); false when it refuses (it said why).
  virtual bool PrepareRun(TTarvexCore& Core) = 0;
  // Clears the results of every step before a run.
  virtual void ClearStepResults() = 0;
  // A compile error names step Index: it is selected and its action loaded into the action panel.
  virtual void SelectStep(int32_t Index) = 0;
  // Step Index has finished: the panel takes the step's results and searched files from the controller (the
  // controller keeps nothing of them for the step) and shows them in the step's row.
  virtual void StepFinished(int32_t Index) = 0;
};

// The editor panel's part of a run.
class IRunEditorPanel {
 public:
  virtual ~IRunEditorPanel() = default;
  // Before the run compiles (the panel may set the controller's OnBeforeWrite).
  virtual void RunStarting(TTarvexCore& Core) = 0;
  // The run's selection and results (a finished run's, or those of the step just finished).
  virtual void RunResults(TTarvexFileSelection* Selection, TTarvexResults* Results) = 0;
};

// Texts the window shows when a run cannot start.
inline constexpr char16_t kCacheFolderFailedTitle[] = u"Cannot Create Conversion Cache Folder";

class TFormTarvexRuns : public wb::IRunHost {
 public:
  TFormTarvexRuns(TFormTarvex& Window, plat::TEventLoop* Loop);
  ~TFormTarvexRuns() override;
  TFormTarvexRuns(const TFormTarvexRuns&) = delete;
  TFormTarvexRuns& operator=(const TFormTarvexRuns&) = delete;

  // ---- wb::IRunHost.
  bool HasRunController() const override { return core_ != nullptr; }
  bool IsRunning() const override;
  bool IsPaused() const override;
  void StartRun(bool Sequence, wb::TRunMode Mode) override;
  void AbortRun() override;
  void PauseRun() override;
  void ResumeRun() override;

  // The end of a run or step (WM_RUNFINISHED, handled on the loop).
  void RunFinished();
  // The system suspends although a run holds the inhibitor: the run is paused and stays paused.
  void SystemSuspending();

  // ---- What a command line sets for the run it starts (kept until the run ends or is aborted).
  std::u16string SaveFileName;
  TVQEditDataFormat SaveFormat = dfUtf8;  // text saves; the command line gives its own
  TResultsOptions SaveOptions;
  bool HasSaveOptions = false;
  bool QuitAfterRun = false;

  // ---- Other panels' parts; null: none (for the sequence: the docked sequence panel's own part, when it has one).
  IRunSequencePanel* Sequence = nullptr;
  IRunEditorPanel* Editor = nullptr;
  // Ends the program after a run that asked for it (default: the application's event loop quits with Code).
  std::function<void(int Code)> Quit;
  // Shows an error that stops a start or an end of a run (default: a message box).
  std::function<void(const std::u16string& Text)> ShowError;
  // Holds off the system's sleep while a run goes on; null: nothing is held.
  void SetSuspendInhibitor(std::unique_ptr<ISuspendInhibitor> Inhibitor);
  ISuspendInhibitor* SuspendInhibitor() const { return inhibitor_.get(); }

  TTarvexCore* Core() const { return core_.get(); }
  plat::TEventLoop* Loop() const { return loop_; }

 private:
  bool Prepare(bool Sequence);
  bool CompileShowingErrors(bool Sequence);
  // The results panel, the sequence's steps and the editor told that the run starts.
  void PanelsRunStarting(bool Sequence);
  void SelectFaultyRange(uint8_t Box, int64_t Start, int64_t End);
  void RunEnded();
  // The sequence panel's part of a run: Sequence, else the docked sequence panel's.
  IRunSequencePanel* SequencePart() const;

  TFormTarvex& window_;
  plat::TEventLoop* loop_;
  std::unique_ptr<TTarvexCore> core_;
  std::unique_ptr<plat::TEndpoint> owner_;
  std::unique_ptr<ISuspendInhibitor> inhibitor_;
  bool sequenceRun_ = false;
};
