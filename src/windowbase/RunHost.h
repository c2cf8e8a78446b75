// How a panel starts and steers a run: through the main window, which owns the run controller. The window makes
// the controller on the first run; until then nothing runs, the start commands are enabled and the steering
// commands (abort, pause, resume) are not.
#pragma once

namespace wb {

// What a run does with its matches: show them only, carry the action out, or carry it out without the preview
// steps that ask the user.
enum class TRunMode { Preview, Execute, QuickExecute };

class IRunHost {
 public:
  virtual ~IRunHost() = default;
  // Whether the run controller exists yet, and its two flags (both false without a controller).
  virtual bool HasRunController() const = 0;
  virtual bool IsRunning() const = 0;
  virtual bool IsPaused() const = 0;
  // Starts a run of the action panel's action (Sequence false) or of the sequence (true); the window asks the
  // panel to prepare it first.
  virtual void StartRun(bool Sequence, TRunMode Mode) = 0;
  virtual void AbortRun() = 0;
  virtual void PauseRun() = 0;
  virtual void ResumeRun() = 0;
};

}  // namespace wb
