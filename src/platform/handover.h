// The hand-over of a call queued through Qt's event queue, stated so that the thread sanitizer sees it: Qt's own
// locking is invisible to the sanitizer (Qt is not built with it), so the copy of the call and its captures that
// the posting thread makes would otherwise look unordered with the call's reads on the receiving thread.
//
// The posting thread holds QueuedCallHandOverLock while it makes the queued call; the call takes the lock once
// before it reads anything the poster wrote, and must reach it without reading a capture. The lock is held only
// for a post, and nothing else is taken while it is held. Qt stays out of this header; the lock lives with the Qt
// dispatcher (platform_qt), whose own queued calls are handed over the same way.
#pragma once

#include <mutex>

namespace plat {

std::mutex& QueuedCallHandOverLock();

}  // namespace plat
