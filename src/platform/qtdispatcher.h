// The main-thread dispatcher of the window programs and the Qt tests: posted calls and waiting synchronize calls
// run on the Qt event loop of the thread that creates it (the GUI thread), in the order they were made.
//
// Qt stays out of this header, so that code which keeps Qt out may still name the dispatcher it is given.
#pragma once

#include <memory>

#include "platform/dispatcher.h"

namespace plat {

class TQtMainThreadDispatcher : public TMainThreadDispatcher {
 public:
  // On the thread that runs the Qt event loop, once the application object exists.
  TQtMainThreadDispatcher();
  // Posted calls that have not run yet are dropped; a post made afterwards is ignored.
  ~TQtMainThreadDispatcher() override;

  // Any thread; never waits for the loop.
  void Post(TTask Task) override;

 protected:
  void WakeMainThread() override;

 private:
  struct TShared;
  std::shared_ptr<TShared> shared_;
};

}  // namespace plat
