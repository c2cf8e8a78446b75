// The memory that search workers hold at once in files read whole beyond their kept arrays.
//
// A worker reads most files into the array it keeps from one file to the next; a larger file gets fresh memory
// of its own for the time it is searched. Several workers that reach large files at the same moment would hold
// all of them at once, and that sum, not the work, would make the process's resident peak. So such reads take
// their bytes from one budget for the whole process first: a worker whose file does not fit beside what the
// others hold waits until they let go. A file larger than the whole budget is read when nothing else is held,
// so no file waits for ever and the peak stays at the budget or the largest single file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class TTarvexReadBudget {
 public:
  explicit TTarvexReadBudget(int64_t Limit) : limit_(Limit) {}
  TTarvexReadBudget(const TTarvexReadBudget&) = delete;
  TTarvexReadBudget& operator=(const TTarvexReadBudget&) = delete;

  // The budget of the process's workers: 24 MiB. Over a source tree the files read whole are a few generated
  // headers of 10 to 24 MB that lie side by side, so the workers tend to reach them together; holding them one
  // or two at a time took a fifth off the peak of a regular expression's search there, and the time stayed
  // within the noise (the workers search the smaller files meanwhile).
  static TTarvexReadBudget& Workers();

  // Takes Bytes once they fit beside what is held, or at once when nothing is held. Stop is asked every
  // WaitStep while waiting; true from it ends the wait without taking anything. Returns whether Bytes were
  // taken.
  bool Acquire(int64_t Bytes, const std::function<bool()>& Stop);
  // Gives back Bytes taken by Acquire and wakes the waiters.
  void Release(int64_t Bytes);
  int64_t Held() const;
  int64_t Limit() const { return limit_; }

  static constexpr std::chrono::milliseconds WaitStep{50};

 private:
  mutable std::mutex lock_;
  std::condition_variable freed_;
  int64_t held_ = 0;
  const int64_t limit_;
};
