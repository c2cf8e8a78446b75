// Replace-all in the text editor at scale: 100,000 matches in a 10 MB text replaced through one replace-all
// bracket (BeginReplaceAll, ReplaceRange per match, EndReplaceAll), with one shared replacement object, in an
// editor that has a view (so that every kept position is placed by line and column), and the undo of it.
//
// Shapes (first argument): 0 lines of words about 64 bytes long; 1 the whole text on one line; 2 that one line
// wrapped at the view's width; 3 the lines of words wrapped at a width of 40 columns. The second argument is the
// number of matches (the text stays 10 MB), the third 1 when the whole text is the search range first (the
// replacements then keep it over the text they insert). Counters: the undo step's bytes (the replacement text is held
// once), the display lines after the replacements.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchEditorViews.h"
#include "editor/UndoBase.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace bench_editor_replace {

constexpr int64_t kTextBytes = 10'000'000;
const std::string kNeedle = "needle";
const std::string kReplacement = "pin";

// kTextBytes of words with Matches needles spread evenly; line breaks about every 64 bytes unless OneLine.
std::string MakeText(int64_t Matches, bool OneLine) {
  static const std::string kWords[] = {"the ", "editor ", "keeps ", "its ", "tables ", "in ", "step ", "with "};
  const int64_t every = kTextBytes / Matches;
  std::string s;
  s.reserve(static_cast<size_t>(kTextBytes) + 256);
  size_t word = 0, lineStart = 0;
  for (int64_t m = 0; m < Matches; ++m) {
    const size_t blockEnd = static_cast<size_t>((m + 1) * every) - kNeedle.size() - 1;
    while (s.size() < blockEnd) {
      if (!OneLine && s.size() - lineStart >= 60) {
        s += '\n';
        lineStart = s.size();
        continue;
      }
      s += kWords[word++ % std::size(kWords)];
    }
    s.resize(blockEnd, ' ');
    s += kNeedle;
    s += ' ';
  }
  return s;
}

struct TReplaceBench {
  struct TApp {
    TApp() { EnsureOffscreenApp(); }
  };
  TReplaceBench(int Shape, int64_t Matches, bool Range = false)
      : Data(TVQEditorDataBuffered::CreateFromEncoded(MakeText(Matches, Shape == 1 || Shape == 2), dfUtf8)) {
    TVQEditorText& e = View.Ed();
    e.UndoManager = &Undo;
    if (Shape >= 2) e.WordWrap = Shape == 2 ? -1 : 40;
    e.LayoutChanged();
    e.SetData(Data.get());
    e.LockScannedTo(e.DataSize());
    e.Unlock();
    e.LockLinesTo(INT_MAX, avMain);
    e.Unlock();
    ByteString b;
    Data->GetBytesBetween(b, 0, Data->Size);
    const std::string text(b.begin(), b.end());
    for (size_t p = text.find(kNeedle); p != std::string::npos; p = text.find(kNeedle, p + kNeedle.size()))
      Matches_.push_back(static_cast<int64_t>(p));
    Replacement = TVQEditorDataBuffered::CreateFromEncoded(kReplacement, dfUtf8);
    if (Range) {
      e.SelectOffsets(false, 0, e.DataSize());
      e.SelectionToSearchRange();
    }
    // The caret in the middle, so that replacements before it move it.
    e.SetCaretOffset(e.DataSize() / 2);
  }
  ~TReplaceBench() {
    View.Ed().SetData(nullptr);
    View.Ed().UndoManager = nullptr;
  }
  void ReplaceAll() {
    TVQEditorText& e = View.Ed();
    e.BeginReplaceAll(false, false);
    int64_t delta = 0;
    const auto grow = static_cast<int64_t>(kReplacement.size()) - static_cast<int64_t>(kNeedle.size());
    for (const int64_t at : Matches_) {
      int64_t a = at + delta, b = a + static_cast<int64_t>(kNeedle.size());
      e.ReplaceRange(a, b, -1, nullptr, true, Replacement.get());
      delta += grow;
    }
    e.EndReplaceAll();
  }

  TApp App;  // before the view
  TBenchTextView View{800, 600};
  TUndoBase Undo;
  TVQEditorDataBufferedPtr Data;
  std::unique_ptr<TVQEditorData> Replacement;
  std::vector<int64_t> Matches_;
};

void BM_ReplaceAll(benchmark::State& state) {
  TReplaceBench b(static_cast<int>(state.range(0)), state.range(1), state.range(2) != 0);
  int64_t stepBytes = 0;
  int lines = 0;
  for (auto _ : state) {
    b.ReplaceAll();
    state.PauseTiming();
    stepBytes = b.Undo.UndoCount() > 0 ? b.Undo.UndoItem(b.Undo.UndoCount() - 1)->MemorySize() : -1;
    lines = b.View.Ed().LineCounts[avMain] - 1;
    b.Undo.Undo();
    b.Undo.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(b.Matches_.size()));
  state.counters["matches"] = static_cast<double>(b.Matches_.size());
  state.counters["undo_step_bytes"] = static_cast<double>(stepBytes);
  state.counters["lines"] = lines;
}

void BM_UndoReplaceAll(benchmark::State& state) {
  TReplaceBench b(static_cast<int>(state.range(0)), state.range(1), state.range(2) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    b.ReplaceAll();
    state.ResumeTiming();
    b.Undo.Undo();
    state.PauseTiming();
    b.Undo.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(b.Matches_.size()));
}

void Shapes(benchmark::internal::Benchmark* B) {
  for (int range = 0; range < 2; ++range)
    for (int shape = 0; shape < 4; ++shape) B->Args({shape, 100'000, range});
  // Growth on the one line with a search range: a tenth of the matches should take about a tenth of the time.
  B->Args({1, 10'000, 1});
  B->Unit(benchmark::kMillisecond)->Iterations(2);
}
BENCHMARK(BM_ReplaceAll)->Apply(Shapes);
BENCHMARK(BM_UndoReplaceAll)->Apply(Shapes);

}  // namespace bench_editor_replace
