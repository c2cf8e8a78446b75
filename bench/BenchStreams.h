// A stream for the benchmarks of writers: it takes every byte and keeps only the count, so a figure is the
// writer's own cost (encoding, escapes, buffering), not a disk's.
#pragma once

#include <cstdint>

#include "platform/stream.h"

class TDiscardStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t count) override {
    size_ += count;
    return count;
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return size_; }
  int64_t Size() override { return size_; }
  void SetSize(int64_t newSize) override { size_ = newSize; }

 private:
  int64_t size_ = 0;
};
