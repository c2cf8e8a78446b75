// Colouring with a custom scheme of 30 elements over a 10 MB C-like source file. Reported: one screen at the
// start of the file, one screen at its end (a scheme whose data is per view colours it directly; a scheme with
// a toggle comment re-colours it after a keystroke in a fully coloured file), and the throughput of colouring
// the whole file as the background thread does. A frame is 16 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchSchemes.h"
#include "editorfeatures/CustomScheme.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace bench_customscheme {

using benchscheme::Scheme;
using benchscheme::SourceText;

constexpr int64_t kScreenBytes = 60 * 80;  // sixty lines of eighty columns

struct TBench {
  TVQEditorDataBufferedPtr Text = TVQEditorDataBuffered::CreateFromBytes(SourceText());
  TCSCSParser Parser;
  std::unique_ptr<TSyntaxData> Data;

  explicit TBench(bool WithToggle) {
    Parser.LoadFromText(plat::Utf8ToUtf16(Scheme(WithToggle)), u"bench.vqcscs");
    Parser.SyncBudget = std::chrono::hours(1);
    NewData();
  }
  ~TBench() { Parser.SetData(nullptr, nullptr); }
  void NewData() {
    Parser.SetData(nullptr, nullptr);
    Data = Parser.CreateData();
    Parser.SetData(Data.get(), Text.get());
  }
  void Parse(int64_t From, int64_t To) {
    Data->BeginParse(0, Text->Size, nullptr);
    Parser.Parse(From, To, 0, Text->Size, false, true);
    int64_t changedFrom = 0, changedTo = 0;
    Data->EndParse(changedFrom, changedTo, From, To);
  }
};

void BM_ScreenAtStart(benchmark::State& State) {
  TBench b(State.range(0) != 0);
  for (auto _ : State) {
    b.NewData();
    b.Parse(0, kScreenBytes);
  }
  State.SetLabel(b.Parser.DataPerView ? "per view" : "shared data");
}
BENCHMARK(BM_ScreenAtStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ScreenAtEndPerView(benchmark::State& State) {
  TBench b(false);
  const int64_t from = b.Text->Size - kScreenBytes;
  for (auto _ : State) {
    b.NewData();
    b.Parse(from, b.Text->Size);
  }
}
BENCHMARK(BM_ScreenAtEndPerView)->Unit(benchmark::kMillisecond);

// The whole file coloured once; each round types one character into the last screen and re-colours it.
void BM_ScreenAtEndAfterKeystroke(benchmark::State& State) {
  TBench b(true);
  b.Parse(0, b.Text->Size);
  const int64_t at = b.Text->Size - kScreenBytes / 2;
  bool inserted = false;
  for (auto _ : State) {
    if (inserted) {
      b.Text->DeleteBetween(at, at + 1);
      b.Data->Deleted(at, 1, b.Text->Size);
    } else {
      b.Text->InsertBytesAt("x", 1, at);
      b.Data->Inserted(at, 1, b.Text->Size);
    }
    inserted = !inserted;
    b.Parse(b.Text->Size - kScreenBytes, b.Text->Size);
  }
}
BENCHMARK(BM_ScreenAtEndAfterKeystroke)->Unit(benchmark::kMillisecond);

void BM_WholeFile(benchmark::State& State) {
  TBench b(State.range(0) != 0);
  for (auto _ : State) {
    b.NewData();
    b.Parse(0, b.Text->Size);
  }
  State.SetBytesProcessed(State.iterations() * b.Text->Size);
  State.SetLabel(b.Parser.DataPerView ? "per view" : "shared data");
}
BENCHMARK(BM_WholeFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace bench_customscheme
