// Merging a message list of 10,000 messages into a conversation that holds 10,000, under the write hold of the
// forum data lock that the panel reads under: the hold's length is what the panel can wait. The request threads
// read the reply before they take the hold and merge under it; the second benchmark reads inside the hold, for
// comparison. Reported as the longest hold over the runs (longest_hold_ms; on a loaded machine it catches the
// scheduler too), the mean hold (mean_hold_ms) and the mean time per run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "forum/ForumClient.h"
#include "platform/rwsync.h"
#include "platform/strings.h"

namespace bench_forum_merge {

using namespace forum;

constexpr int kMessages = 10000;

// The reply: every id from kMessages down to 1, every tenth one new (an odd id the conversation lacks), every
// hundredth marked deleted, each with a three-line body.
TForumDataStrings Reply() {
  TForumDataStrings data;
  data.SetVersion(2);
  data.WriteDateTime(46000);
  data.WriteInteger(kMessages);
  for (int i = kMessages; i >= 1; --i) {
    TForumMessage m;
    m.Id = i * 2 + (i % 10 == 0 ? 1 : 0);
    m.ConversationId = 1;
    m.Author = u"author " + plat::AsciiToUtf16(std::to_string(i % 50));
    m.Summary = u"Re: a subject of some length, message " + plat::AsciiToUtf16(std::to_string(i));
    m.Posted = m.Edited = 46000 + i / 1000.0;
    m.State = i % 100 == 0 ? kStateDeleted : 0;
    m.WriteTo(data);
    m.Body = u"First line of the body.\r\nSecond line, with Grüße.\r\nThird line.\r\n";
    m.WriteBody(data);
  }
  return data;
}

std::unique_ptr<TForumClientConversation> Conversation() {
  auto c = std::make_unique<TForumClientConversation>();
  c->Id = 1;
  for (int i = kMessages; i >= 1; --i) {
    auto m = std::make_unique<TForumClientMessage>();
    m->Id = i * 2;
    m->Summary = u"old";
    c->Messages.Items.push_back(std::move(m));
  }
  return c;
}

// ReadInside: the reply is read under the hold too.
void MergeUnderTheHold(benchmark::State& state, bool ReadInside) {
  TForumDataStrings reply = Reply();
  plat::TtdReadWriteSync lock;
  double longest = 0, total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto conversation = Conversation();
    reply.SetReadPosition(0);
    state.ResumeTiming();
    TForumMessageListReply read;
    if (!ReadInside) read = ReadMessageList(reply);
    const auto start = std::chrono::steady_clock::now();
    lock.BeginWrite();
    if (ReadInside) {
      conversation->MergeMessageList(reply, nullptr);
    } else {
      conversation->MergeMessageList(std::move(read), nullptr);
    }
    lock.EndWrite();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    longest = std::max(longest, ms);
    total += ms;
    benchmark::DoNotOptimize(conversation->Messages.Count());
    state.PauseTiming();
    conversation.reset();
    state.ResumeTiming();
  }
  state.counters["longest_hold_ms"] = longest;
  state.counters["mean_hold_ms"] = total / static_cast<double>(state.iterations());
  state.counters["messages"] = kMessages;
}

void BM_MergeMessageListReadBeforeTheHold(benchmark::State& state) { MergeUnderTheHold(state, false); }
void BM_MergeMessageListReadUnderTheHold(benchmark::State& state) { MergeUnderTheHold(state, true); }
BENCHMARK(BM_MergeMessageListReadBeforeTheHold)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_MergeMessageListReadUnderTheHold)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace bench_forum_merge
