// An undo history of 10,000 file records (one action of a large replace run) written to a document and read
// back, as the undo manager does when it keeps a history file.
#include <benchmark/benchmark.h>

#include <string>

#include "model/TarvexUndo.h"

namespace bench_undo {

constexpr int kUndoFiles = 10000;

// The history holds one action record carrying all kUndoFiles files, so the benchmarks measure the
// cost of many files in one action, not of many actions.
std::unique_ptr<TTarvexUndo> MakeHistory() {
  auto undo = std::make_unique<TTarvexUndo>();
  auto action = std::make_unique<TTarvexAction>();
  action->Reset();
  action->ActionType = atReplace;
  action->SearchText = u"before";
  action->ReplaceText = u"after";
  TTarvexFileSelection selection(false, false);
  auto record = TUndoAction::CreateForAction(selection, *action);
  for (int i = 0; i < kUndoFiles; ++i) {
    const std::string n = std::to_string(i);
    const std::u16string name = u"/home/user/project/src/folder" + std::u16string(n.begin(), n.end()) + u"/file.txt";
    // Sizes and ages vary with i so that the records differ: the last one (i = 9999) gets target
    // size 14095, age 46000.59999 and backup size 14089.
    record->AddFile(name, name, name + u".bak", false, true, 4096 + i, 46000.5 + i / 1e5, 4090 + i, 46000.25);
  }
  undo->AddAction(std::move(record));
  return undo;
}

void BM_UndoWrite(benchmark::State& state) {
  auto undo = MakeHistory();
  size_t bytes = 0;
  for (auto _ : state) {
    // A new stream each iteration keeps bytes at the size of one history instead of a growing sum.
    TMemoryStream out;
    undo->SaveToStream(out);
    bytes = out.Bytes().size();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_UndoWrite)->Unit(benchmark::kMillisecond);

void BM_UndoRead(benchmark::State& state) {
  TMemoryStream out;
  MakeHistory()->SaveToStream(out);
  const std::string text = out.Bytes();
  for (auto _ : state) {
    // Each iteration reads from a stream of its own, so parsing starts at the beginning of the
    // text; setting up that stream is timed too.
    TMemoryStream in(text);
    auto undo = TTarvexUndo::CreateFromStream(u"bench.tvu", in);
    benchmark::DoNotOptimize(undo->GetAction(0)->FileCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_UndoRead)->Unit(benchmark::kMillisecond);

}  // namespace bench_undo
