// One pass over Count items shared by Threads threads (the caller's thread among them): Pass(t, From, To) gets
// each thread's own slice, and the call returns when every slice is done.
#pragma once

#include <cstddef>
#include <thread>
#include <vector>

template <class F>
void RunSharedPass(size_t Threads, size_t Count, F Pass) {
  const size_t share = Count / Threads;
  std::vector<std::thread> workers;
  for (size_t t = 1; t < Threads; ++t) workers.emplace_back([&, t] { Pass(t, share * t, share * (t + 1)); });
  Pass(0, 0, share);
  for (std::thread& w : workers) w.join();
}
