// What the processor running the program offers beyond the compiler's baseline: the vector scans pick their wider
// loops by it, once per process.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
inline const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif
