// Runs a plain event loop (platform/eventloop.h) inside the Qt event loop of the window programs, so that the
// endpoints, timers, descriptor watches, socket servers and signals of this layer work on the GUI thread.
//
// The loop's poll descriptor is watched by Qt; its next timer is one single-shot Qt timer; and before Qt goes to
// sleep the host looks once more, for work whose wake-up was consumed while the loop was busy and for timers added
// from Qt code. Work runs through TEventLoop::ProcessPending, also inside nested Qt loops (modal dialogs), as the
// messages of a window procedure do.
//
// Qt stays out of this header, so code that keeps Qt out may still hold a host.
#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "platform/eventloop.h"

namespace plat {

class TQtEventLoopHost {
 public:
  // Called with an exception that a task, timer or handler raised; the loop goes on. Default: the message on
  // standard error.
  using TErrorHandler = std::function<void(std::exception_ptr)>;

  // On Loop's owner thread, which runs the Qt event loop, once the application object exists. The host must be
  // destroyed before Loop.
  explicit TQtEventLoopHost(TEventLoop& Loop, TErrorHandler OnError = {});
  ~TQtEventLoopHost();
  TQtEventLoopHost(const TQtEventLoopHost&) = delete;
  TQtEventLoopHost& operator=(const TQtEventLoopHost&) = delete;

  TEventLoop& Loop() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace plat
