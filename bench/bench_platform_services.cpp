// Speed of the platform services the programs talk through: messages posted to an endpoint on another thread
// (throughput with one and with four senders, and the latency from post to handler), a blocking send across
// threads, the readers-writer lock with 8 readers and 1 writer, and a socket message's round trip (connect, send,
// answer) to a server on an event loop.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/endpoint.h"
#include "platform/events.h"
#include "platform/rwsync.h"
#include "platform/socketmsg.h"
#include "platform/strings.h"

namespace bench_platform_services {

constexpr plat::TMessageId kMsgBench = plat::WM_USER + 900;

// An event loop with one endpoint, run by a thread of its own.
class TLoopThread {
 public:
  explicit TLoopThread(plat::TMessageHandler Handler) {
    thread_ = std::thread([this, Handler] {
      plat::TEventLoop loop;
      plat::TEndpoint ep(loop, Handler);
      loop_ = &loop;
      ref_ = ep.Ref();
      ready_.Set();
      loop.Run();
    });
    ready_.Wait();
  }
  ~TLoopThread() {
    loop_->Quit();
    thread_.join();
  }
  const plat::TEndpointRef& Ref() const { return ref_; }
  plat::TEventLoop& Loop() { return *loop_; }

 private:
  std::thread thread_;
  plat::TManualResetEvent ready_;
  plat::TEventLoop* loop_ = nullptr;
  plat::TEndpointRef ref_;
};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Messages per second from state.range(0) sending threads to one endpoint; each iteration is a batch of 10,000
// messages, timed until the handler has seen the last of them.
void BM_PostThroughput(benchmark::State& state) {
  constexpr int kBatch = 10000;
  const int senders = static_cast<int>(state.range(0));
  std::atomic<int64_t> received{0};
  TLoopThread loop([&](plat::TMessageId, intptr_t, intptr_t) -> intptr_t {
    received.fetch_add(1, std::memory_order_relaxed);
    return 0;
  });
  int64_t want = 0;
  for (auto _ : state) {
    want += kBatch;
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
      threads.emplace_back([&, s] {
        for (int i = s; i < kBatch; i += senders) plat::PostMessage(loop.Ref(), kMsgBench, s, i);
      });
    for (auto& t : threads) t.join();
    while (received.load(std::memory_order_relaxed) < want) std::this_thread::yield();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PostThroughput)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// One message at a time to an idle loop: the time from PostMessage to the handler (the loop wakes from epoll).
void BM_PostLatency(benchmark::State& state) {
  std::atomic<int64_t> latency{0};
  std::atomic<int> seen{0};
  TLoopThread loop([&](plat::TMessageId, intptr_t sent, intptr_t) -> intptr_t {
    latency.fetch_add(NowNs() - sent, std::memory_order_relaxed);
    seen.fetch_add(1, std::memory_order_release);
    seen.notify_one();
    return 0;
  });
  int count = 0;
  for (auto _ : state) {
    plat::PostMessage(loop.Ref(), kMsgBench, static_cast<intptr_t>(NowNs()), 0);
    ++count;
    for (int s = seen.load(std::memory_order_acquire); s < count; s = seen.load(std::memory_order_acquire))
      seen.wait(s);
  }
  state.counters["post_to_handler_us"] =
      benchmark::Counter(static_cast<double>(latency.load()) / 1000.0 / std::max(count, 1));
}
BENCHMARK(BM_PostLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A blocking send across threads: queued, the loop wakes, runs the handler, the sender wakes with the result.
void BM_SendAcrossThreads(benchmark::State& state) {
  TLoopThread loop([](plat::TMessageId, intptr_t w, intptr_t) -> intptr_t { return w + 1; });
  intptr_t v = 0;
  for (auto _ : state) v = *plat::SendMessage(loop.Ref(), kMsgBench, v, 0);
  benchmark::DoNotOptimize(v);
}
BENCHMARK(BM_SendAcrossThreads)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 8 readers and 1 writer on one lock: thread 0 writes, the others read; each hold touches 64 shared values.
plat::TtdReadWriteSync gLock;
int64_t gShared[64];
void BM_RWSync_8Readers1Writer(benchmark::State& state) {
  const bool writer = state.thread_index() == 0;
  int64_t sum = 0;
  for (auto _ : state) {
    if (writer) {
      gLock.BeginWrite();
      for (int64_t& x : gShared) ++x;
      gLock.EndWrite();
    } else {
      gLock.BeginRead();
      for (int64_t x : gShared) sum += x;
      gLock.EndRead();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(writer ? "writer" : "reader");
}
BENCHMARK(BM_RWSync_8Readers1Writer)->Threads(9)->UseRealTime();

// Connect, send a 100-byte request, take a 100-byte answer, close: the whole round trip of one socket message.
void BM_SocketRoundTrip(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / ("tvbench." + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(folder);
  std::u16string path = plat::FileNameToUnicode(folder + "/bench.sock");
  std::unique_ptr<plat::TMessageServer> server;
  {
    plat::TManualResetEvent listening;
    TLoopThread loop([](plat::TMessageId, intptr_t, intptr_t) -> intptr_t { return 0; });
    plat::TEventLoop& l = loop.Loop();
    l.Post([&] {
      server = std::make_unique<plat::TMessageServer>(l, path, [](const plat::TSocketRequest& r) {
        return plat::TSocketAnswer{1, r.Bytes};
      });
      listening.Set();
    });
    listening.Wait();
    const std::string request(100, 'r');
    for (auto _ : state) {
      plat::TSocketReply r = plat::SendSocketMessage(path, 1, request, std::chrono::seconds(5));
      if (r.Status != plat::TSendStatus::Answered) state.SkipWithError("no answer");
    }
    plat::TManualResetEvent closed;
    l.Post([&] {
      server.reset();
      closed.Set();
    });
    closed.Wait();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SocketRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace bench_platform_services
