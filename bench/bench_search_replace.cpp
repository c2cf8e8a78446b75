// Replace All of the search panel at scale: the module searches a text editor in a window and replaces every
// match as one command (literal text replaced in place as the search goes; a regular expression's replacements
// collected and applied from the end of the text), with Escape watched as in the program.
//
// Arguments: 0 literal ("needle" by "pin"), 1 regular expression ("need(le)" by "pin$1"); the text size in bytes,
// with one match every 100 bytes (1 MB: 10,000 matches; 10 MB: 100,000; 30 MB: 300,000), so the time per match
// shows whether the command grows linearly. Each run is undone (untimed) before the next.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchEditorViews.h"
#include "editor/UndoBase.h"
#include "editorservices/DMSearchModules.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace bench_search_replace {

constexpr int64_t kBytesPerMatch = 100;

// Lines of about 60 bytes of words with "needle" once every kBytesPerMatch bytes.
std::string MakeText(int64_t Bytes) {
  static const std::string kWords[] = {"the ", "panel ", "finds ", "its ", "matches ", "in ", "order ", "and "};
  std::string s;
  s.reserve(static_cast<size_t>(Bytes) + 128);
  size_t word = 0, lineStart = 0;
  for (int64_t block = 1; static_cast<int64_t>(s.size()) < Bytes; ++block) {
    const size_t end = static_cast<size_t>(block * kBytesPerMatch) - 7;
    while (s.size() < end) {
      if (s.size() - lineStart >= 60) {
        s += '\n';
        lineStart = s.size();
      } else {
        s += kWords[word++ % std::size(kWords)];
      }
    }
    s.resize(end, ' ');
    s += "needle ";
  }
  return s;
}

struct TSearchReplaceBench {
  TSearchReplaceBench(bool Regex, int64_t Bytes)
      : Data(TVQEditorDataBuffered::CreateFromEncoded(MakeText(Bytes), dfUtf8)) {
    TVQEditorText& e = View.Ed();
    e.UndoManager = &Undo;
    e.SetData(Data.get());
    e.LockScannedTo(e.DataSize());
    e.Unlock();
    M.SetView(std::make_shared<edsvc::TViewSearchTarget>(&View));
    M.Opt.OptRegex = Regex;
    M.Opt.OptCase = true;
    M.SetSearchText(Regex ? u"need(le)" : u"needle");
    M.SetReplacementText(Regex ? u"pin$1" : u"pin");
  }
  ~TSearchReplaceBench() {
    View.Ed().SetData(nullptr);
    View.Ed().UndoManager = nullptr;
  }

  TOffscreenApp App;  // before the view
  TBenchTextView View{800, 600};
  TUndoBase Undo;
  TVQEditorDataBufferedPtr Data;
  edsvc::TDMSearchEditor M;
};

void BM_SearchReplaceAll(benchmark::State& state) {
  TSearchReplaceBench b(state.range(0) != 0, state.range(1));
  const int64_t size = b.Data->Size;
  int matches = 0;
  for (auto _ : state) {
    b.M.ExecuteCommand(edsvc::TSearchCommand::ReplaceAll);
    state.PauseTiming();
    matches = b.M.MatchCount;
    if (b.Undo.UndoCount() != 1 || b.Data->Size == size) state.SkipWithError("the replace all changed nothing");
    b.Undo.Undo();
    b.Undo.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * matches);
  state.counters["matches"] = matches;
}

BENCHMARK(BM_SearchReplaceAll)
    ->ArgNames({"regex", "bytes"})
    ->Args({0, 1'000'000})
    ->Args({0, 10'000'000})
    ->Args({0, 30'000'000})
    ->Args({1, 1'000'000})
    ->Args({1, 10'000'000})
    ->Args({1, 30'000'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace bench_search_replace
