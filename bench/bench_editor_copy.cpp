// The text editor's copy of a large selection: the editor copies the selected bytes once, in the buffer's own
// format, and hands that data object to the clipboard, which renders text only when a paste asks for it. Measured
// for a 100 MB selection (and 1 MB, to show the cost grows with the bytes copied and with nothing else), through
// the default clipboard over the offscreen platform's QClipboard; the previous copy the clipboard lets go of is
// freed inside the timing, as it is in the program. Also the cut of the same selection followed by its undo.
//
// The editor runs without a window, so no layout is timed; the background scan of the text has finished before
// the timing starts.
#include <benchmark/benchmark.h>

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <climits>
#include <string>

#include "BenchEditorViews.h"
#include "editor/EditorClipboard.h"
#include "editor/UndoBase.h"
#include "editor/VQEditorText.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace bench_editor_copy {

// Lines of words, 8 to 120 bytes long (about 64 on average) with their LF, Bytes in all.
std::string Text(int64_t Bytes) {
  static const std::string kWords[] = {"the ", "clipboard ", "holds ", "what ", "was ", "copied ", "until ", "asked "};
  std::string s;
  s.reserve(static_cast<size_t>(Bytes) + 128);
  size_t word = 0, lineLength = 8;
  while (static_cast<int64_t>(s.size()) < Bytes) {
    const size_t lineStart = s.size();
    while (s.size() - lineStart < lineLength) s += kWords[word++ % std::size(kWords)];
    s += '\n';
    lineLength = 8 + (lineLength * 7 + 13) % 113;
  }
  s.resize(static_cast<size_t>(Bytes));
  return s;
}

struct TBenchEditor {
  explicit TBenchEditor(int64_t Bytes) : Data(TVQEditorDataBuffered::CreateFromEncoded(Text(Bytes), dfUtf8)) {
    EnsureOffscreenApp();
    Editor.UndoManager = &Undo;
    Editor.SetData(Data.get());
    Editor.LockParasTo(INT_MAX);
    Editor.Unlock();
    Editor.LockLinesTo(INT_MAX, avMain);
    Editor.Unlock();
  }
  ~TBenchEditor() {
    Editor.SetData(nullptr);
    Editor.UndoManager = nullptr;
    QGuiApplication::clipboard()->clear();
  }
  TVQEditorDataBufferedPtr Data;
  TUndoBase Undo;
  TVQEditorText Editor{nullptr};
};

// Copying a selection of state.range(0) megabytes (from the second byte to one before the end).
void BM_CopySelection(benchmark::State& state) {
  TBenchEditor b(state.range(0) << 20);
  TVQEditorText& e = b.Editor;
  e.SelectOffsets(false, 1, e.DataSize() - 1);
  for (auto _ : state) e.CopyToClipboard(false);
  state.SetBytesProcessed(state.iterations() * (e.DataSize() - 2));
  state.counters["held_bytes"] =
      EditorClipboard().HasEditorData() ? static_cast<double>(e.DataSize() - 2) : -1.0;  // still the clipboard's
}
BENCHMARK(BM_CopySelection)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

// Cutting the same selection and undoing the cut.
void BM_CutAndUndo(benchmark::State& state) {
  TBenchEditor b(state.range(0) << 20);
  TVQEditorText& e = b.Editor;
  const int64_t size = e.DataSize();
  for (auto _ : state) {
    e.SelectOffsets(false, 1, size - 1);
    e.CutToClipboard(false);
    b.Undo.Undo();
    state.PauseTiming();
    if (e.DataSize() != size) state.SkipWithError("the undo did not give the text back");
    b.Undo.Clear();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * (size - 2));
}
BENCHMARK(BM_CutAndUndo)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace bench_editor_copy
