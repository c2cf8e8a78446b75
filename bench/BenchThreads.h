// Helpers of the benchmarks that ask the preferences from several threads.
//
// One pass over Count items shared by Threads threads (the caller's thread among them): Pass(t, From, To) gets
// each thread's own slice, and the call returns when every slice is done.
#pragma once

#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "convert/SharedFileMasks.h"

template <class F>
void RunSharedPass(size_t Threads, size_t Count, F Pass) {
  const size_t share = Count / Threads;
  std::vector<std::thread> workers;
  for (size_t t = 1; t < Threads; ++t) workers.emplace_back([&, t] { Pass(t, share * t, share * (t + 1)); });
  Pass(0, 0, share);
  for (std::thread& w : workers) w.join();
}

// A preferences object of type P whose mask sets have Slots locks each ("slots:1": the threads take turns on
// one), made once per slot count with Init (the defaults) and kept for every later benchmark.
template <class P, class Init>
P& PrefsWithMaskSlots(int Slots, Init MakeDefaults) {
  static std::unique_ptr<P> single, pooled;
  std::unique_ptr<P>& p = Slots == 1 ? single : pooled;
  if (!p) {
    const int before = MaskSetSlotCount.exchange(Slots);
    p = std::make_unique<P>();
    MakeDefaults(*p);
    MaskSetSlotCount = before;
  }
  return *p;
}
