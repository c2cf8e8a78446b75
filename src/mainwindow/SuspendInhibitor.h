// Keeping the system awake while a run goes on. A run that sleeps half-way is no harm to the files, but a run
// of hours should not stop because the machine went to sleep: while a run goes on the window holds an inhibitor,
// and when the system suspends anyway the run is paused (it stays paused after the system wakes up, until the
// user resumes it).
#pragma once

#include <functional>
#include <memory>

class ISuspendInhibitor {
 public:
  virtual ~ISuspendInhibitor() = default;
  // A run starts: sleep is held off until Release. Holding twice holds once.
  virtual void Hold() = 0;
  virtual void Release() = 0;
  virtual bool Holding() const = 0;
  // Called on the window thread when the system is about to suspend.
  std::function<void()> OnSuspending;
};

// The login manager's inhibitor ("sleep", blocking) over the system D-Bus, and its signal that the system is
// about to sleep. Null when no system bus answers: then nothing is held and nothing reported.
std::unique_ptr<ISuspendInhibitor> MakeLoginManagerInhibitor();
