// The text editor's editing commands at scale: indenting 100,000 lines (one undo step holding the prefix once) and
// undoing it, and the cost of one typed key in the middle of a large text (its undo recording, the buffer edit and
// the table update where the key lands). The editor runs without a view (the tables are kept the same way; carets
// keep their offsets), so no QApplication is needed.
//
// The typed-key text is 64 MB by default; TARVEX_BENCH_TYPING_MB=<megabytes> adds a run at that size (1024 for a
// gigabyte, which needs about three times that in memory while the text is built).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "editor/UndoBase.h"
#include "editor/VQEditorText.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace bench_editor_edit {

// Lines of words, 8 to 120 bytes long (about 64 on average) with their LF: Bytes of them, or Lines lines.
std::string Text(int64_t Bytes, int64_t Lines = INT64_MAX) {
  static const std::string kWords[] = {"the ", "editor ", "keeps ", "its ",  "tables ",
                                       "in ",  "step ",   "with ",  "edits "};
  std::string s;
  s.reserve(static_cast<size_t>(std::min(Bytes, Lines < INT64_MAX / 128 ? Lines * 128 : Bytes)) + 128);
  size_t word = 0, lineLength = 8;
  for (int64_t n = 0; static_cast<int64_t>(s.size()) < Bytes && n < Lines; ++n) {
    const size_t lineStart = s.size();
    while (s.size() - lineStart < lineLength) s += kWords[word++ % std::size(kWords)];
    s += '\n';
    lineLength = 8 + (lineLength * 7 + 13) % 113;
  }
  if (static_cast<int64_t>(s.size()) > Bytes) s.resize(static_cast<size_t>(Bytes));
  return s;
}

struct TBenchEditor {
  explicit TBenchEditor(const std::string& Content) : Data(TVQEditorDataBuffered::CreateFromEncoded(Content, dfUtf8)) {
    Editor.UndoManager = &Undo;
    Editor.SetData(Data.get());
    // The background scan finishes first, so that the timed edits measure themselves alone.
    Editor.LockScannedTo(Editor.DataSize());
    Editor.Unlock();
  }
  ~TBenchEditor() {
    Editor.SetData(nullptr);
    Editor.UndoManager = nullptr;
  }
  TVQEditorDataBufferedPtr Data;
  TUndoBase Undo;
  TVQEditorText Editor{nullptr};
};

// Indenting 100,000 lines by four spaces, then (untimed) undoing it.
void BM_Indent100kLines(benchmark::State& state) {
  TBenchEditor b(Text(INT64_MAX, 100'000));
  TVQEditorText& e = b.Editor;
  int64_t stepBytes = 0;
  for (auto _ : state) {
    e.SetSelection(TTextSelectionRange(TTextCaretPos(0), TTextCaretPos(e.DataSize())));
    e.IndentSelection(4, false);
    state.PauseTiming();
    stepBytes = b.Undo.UndoCount() > 0 ? b.Undo.UndoItem(b.Undo.UndoCount() - 1)->MemorySize() : -1;
    b.Undo.Undo();
    b.Undo.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
  state.counters["undo_step_bytes"] = static_cast<double>(stepBytes);
}
BENCHMARK(BM_Indent100kLines)->Unit(benchmark::kMillisecond);

// Undoing the indentation of 100,000 lines (the indentation itself untimed).
void BM_UndoIndent100kLines(benchmark::State& state) {
  TBenchEditor b(Text(INT64_MAX, 100'000));
  TVQEditorText& e = b.Editor;
  for (auto _ : state) {
    state.PauseTiming();
    e.SetSelection(TTextSelectionRange(TTextCaretPos(0), TTextCaretPos(e.DataSize())));
    e.IndentSelection(4, false);
    state.ResumeTiming();
    b.Undo.Undo();
    state.PauseTiming();
    b.Undo.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_UndoIndent100kLines)->Unit(benchmark::kMillisecond);

// One typed key in the middle of a text of state.range(0) megabytes: words of 8 keys, each typed about a line further
// on (each word one typing step), so that the lines stay short; the paragraph an edit lands in is scanned again,
// and one line growing by every key would measure that line's length instead.
void BM_TypedKeyInTheMiddle(benchmark::State& state) {
  TBenchEditor b(Text(state.range(0) * 1'000'000));
  TVQEditorText& e = b.Editor;
  e.SetCaretOffset(e.DataSize() / 2 + 10);
  int64_t keys = 0;
  for (auto _ : state) {
    e.InsertTypedCharWide(u'k');
    if (++keys % 8 == 0) e.SetCaretOffset(e.ActiveCaret().Offset + 64 - 8);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes"] = static_cast<double>(e.DataSize());
  state.counters["paragraphs"] = e.ParaCount();
  state.counters["undo_steps"] = b.Undo.UndoCount();
}
BENCHMARK(BM_TypedKeyInTheMiddle)->Arg(64)->Unit(benchmark::kMicrosecond);

// A typed key and a Backspace in turn, so the text keeps its size (a different undo step each time).
void BM_TypeAndBackspaceInTheMiddle(benchmark::State& state) {
  TBenchEditor b(Text(state.range(0) * 1'000'000));
  TVQEditorText& e = b.Editor;
  e.SetCaretOffset(e.DataSize() / 2 + 10);
  for (auto _ : state) {
    e.InsertTypedCharWide(u'k');
    e.Backspace();
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_TypeAndBackspaceInTheMiddle)->Arg(64)->Unit(benchmark::kMicrosecond);

// The extra size asked for through the environment.
const bool kExtraSize = [] {
  const char* mb = std::getenv("TARVEX_BENCH_TYPING_MB");
  if (mb == nullptr || std::atoll(mb) <= 0) return false;
  const long long n = std::atoll(mb);
  benchmark::RegisterBenchmark("BM_TypedKeyInTheMiddle", BM_TypedKeyInTheMiddle)->Arg(n)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_TypeAndBackspaceInTheMiddle", BM_TypeAndBackspaceInTheMiddle)
      ->Arg(n)
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace bench_editor_edit
