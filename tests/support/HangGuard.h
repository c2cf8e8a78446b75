// How long a test waits for work that should end before it calls it a hang. These guards catch hangs, never
// slowness: a build with a sanitizer runs the same work many times slower (ThreadSanitizer most of all, on a
// machine shared with other builds), so the limit grows with the build instead of failing a run that is merely
// slow. Speed itself is measured by the benchmarks.
#pragma once

#include <chrono>

namespace testsupport {

#if defined(__SANITIZE_THREAD__)
inline constexpr int kHangGuardScale = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kHangGuardScale = 4;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr int kHangGuardScale = 10;
#elif __has_feature(address_sanitizer)
inline constexpr int kHangGuardScale = 4;
#else
inline constexpr int kHangGuardScale = 1;
#endif
#else
inline constexpr int kHangGuardScale = 1;
#endif

// The guard for work that takes at most Plain in an optimised build.
inline std::chrono::milliseconds HangGuard(std::chrono::milliseconds Plain) { return Plain * kHangGuardScale; }

}  // namespace testsupport
