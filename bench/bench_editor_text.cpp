// The text editor's line tables: the cost of keeping the paragraph table up to date per single-character edit
// over a 100 MB text, and paragraph lookups by offset over 10 million lines. The editor runs without a view (the
// tables are kept the same way; carets only keep their offsets), so no QApplication is needed.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "editor/VQEditorText.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace bench_editor_text {

// Lines of 64 bytes (63 characters and LF).
std::string Lines(int64_t Bytes) {
  std::string line(63, 'x');
  line += '\n';
  std::string s;
  s.reserve(static_cast<size_t>(Bytes));
  while (static_cast<int64_t>(s.size()) + 64 <= Bytes) s += line;
  return s;
}

struct TBenchText {
  explicit TBenchText(int64_t Bytes) : Data(TVQEditorDataBuffered::CreateFromEncoded(Lines(Bytes), dfUtf8)) {
    Editor.SetData(Data.get());
  }
  ~TBenchText() { Editor.SetData(nullptr); }
  TVQEditorDataBufferedPtr Data;
  TVQEditorText Editor{nullptr};
};

// Single-character insertions spread over a 100 MB text: each edit visits its place once, moving forward through
// the text by a fixed stride (wrapping around); deletions of the same characters follow in the next round.
void BM_SingleCharEditsOver100MB(benchmark::State& state) {
  static TBenchText b(100'000'000);
  const int64_t edits = state.range(0);
  const int64_t stride = b.Data->Size / edits;
  bool insert = true;
  for (auto _ : state) {
    for (int64_t i = 0; i < edits; ++i) {
      const int64_t at = i * (stride + (insert ? 1 : 0));
      if (insert)
        b.Data->InsertBytesAt("y", 1, at);
      else
        b.Data->DeleteBetween(at, at + 1);
    }
    insert = !insert;
  }
  state.SetItemsProcessed(state.iterations() * edits);
  state.counters["paragraphs"] = b.Editor.ParaCount();
  state.counters["bytes_per_entry"] = sizeof(TVQEditorLineBreak);
}
BENCHMARK(BM_SingleCharEditsOver100MB)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same edits without the editor: what the buffer itself costs, to set the figures above against.
void BM_SingleCharEditsOver100MBBufferOnly(benchmark::State& state) {
  static TVQEditorDataBufferedPtr data = TVQEditorDataBuffered::CreateFromEncoded(Lines(100'000'000), dfUtf8);
  const int64_t edits = state.range(0);
  const int64_t stride = data->Size / edits;
  bool insert = true;
  for (auto _ : state) {
    for (int64_t i = 0; i < edits; ++i) {
      const int64_t at = i * (stride + (insert ? 1 : 0));
      if (insert)
        data->InsertBytesAt("y", 1, at);
      else
        data->DeleteBetween(at, at + 1);
    }
    insert = !insert;
  }
  state.SetItemsProcessed(state.iterations() * edits);
}
BENCHMARK(BM_SingleCharEditsOver100MBBufferOnly)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Insertions at random places: each moves the pending shift by the distance from the previous edit, a third of
// the table on average (the worst case of the shifted table).
void BM_SingleCharInsertsRandomOver100MB(benchmark::State& state) {
  static TBenchText b(100'000'000);
  std::mt19937_64 rng(1);
  const int64_t edits = state.range(0);
  for (auto _ : state) {
    for (int64_t i = 0; i < edits; ++i) {
      const int64_t at = static_cast<int64_t>(rng() % static_cast<uint64_t>(b.Data->Size));
      b.Data->InsertBytesAt("z", 1, at);
    }
  }
  state.SetItemsProcessed(state.iterations() * edits);
}
BENCHMARK(BM_SingleCharInsertsRandomOver100MB)->Arg(1000)->Unit(benchmark::kMillisecond);

// LineOfOffset over 10 million display lines (lines of 8 bytes).
void BM_LineOfOffset10MLines(benchmark::State& state) {
  static TBenchText* b = [] {
    auto* t = new TBenchText(0);
    std::string s;
    s.reserve(80'000'000);
    for (int i = 0; i < 10'000'000; ++i) s += "abcdefg\n";
    t->Editor.SetData(nullptr);
    t->Data = TVQEditorDataBuffered::CreateFromEncoded(s, dfUtf8);
    t->Editor.SetData(t->Data.get());
    return t;
  }();
  std::mt19937_64 rng(2);
  const int64_t size = b->Data->Size;
  int64_t sum = 0;
  for (auto _ : state) {
    sum += b->Editor.LineOfOffset(avMain, static_cast<int64_t>(rng() % static_cast<uint64_t>(size)));
  }
  benchmark::DoNotOptimize(sum);
  state.counters["paragraphs"] = b->Editor.ParaCount();
}
BENCHMARK(BM_LineOfOffset10MLines);

}  // namespace bench_editor_text
