// The editor's undo recording: typed characters merged into steps, the undo and redo of a replace-all of 100,000
// matches, and the heap a recorded step holds. The editor is the tests' headless test editor over a UTF-16 block
// buffer (the editor's kind of buffer), without a window (no QApplication is needed).
#include <benchmark/benchmark.h>

#include <string>

#include "BenchHeapPeak.h"
#include "editor/TestEditor.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

// A buffer, an undo manager and the test editor, joined up without a view.
struct TBenchEditor {
  explicit TBenchEditor(std::u16string_view Text) : Data(TVQEditorDataBuffered::CreateFromText(Text, dfUtf16LE)) {
    Editor.UndoManager = &Undo;
    Editor.SetData(Data.get());
  }
  ~TBenchEditor() {
    Editor.SetData(nullptr);
    Editor.UndoManager = nullptr;
  }
  TVQEditorDataBufferedPtr Data;
  TUndoBase Undo;
  edtest::TTestEditor Editor;
};

// 100,000 typed characters: one step, every key merged into it.
void BM_TypingMerged(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TBenchEditor b(u"");
    for (int i = 0; i < keys; ++i) b.Editor.InsertTypedCharWide(static_cast<char16_t>(u'a' + i % 26));
    benchmark::DoNotOptimize(b.Undo.UndoCount());
    state.counters["steps"] = b.Undo.UndoCount();
  }
  state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_TypingMerged)->Arg(100000)->Unit(benchmark::kMillisecond);

// The heap one recorded step holds. Single typed characters at alternating ends of the text never merge, so each
// is a step of its own: the heap growth of the history divided by the steps, less the buffer's own 2 bytes per
// character. Then pairs of a caret move and a typed character (the edit ends the run of moves, so every move is a
// step of its own): the pair's growth less a typing step gives a caret step.
void BM_StepMemory(benchmark::State& state) {
  const int steps = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TBenchEditor b(u"xx");
    int64_t before = benchheap::gHeap.load();
    for (int i = 0; i < steps; ++i) {
      b.Editor.SetCaretOffset(i % 2 ? 0 : b.Data->Size);
      b.Editor.InsertTypedCharWide(u'a');
    }
    const double typing = static_cast<double>(benchheap::gHeap.load() - before - 2 * steps) / b.Undo.UndoCount();
    state.counters["typing_steps"] = b.Undo.UndoCount();
    state.counters["bytes_per_typing_step"] = typing;
    b.Undo.Clear();
    before = benchheap::gHeap.load();
    for (int i = 0; i < steps; ++i) {
      b.Editor.CaretLeft(0);
      b.Editor.InsertTypedCharWide(u'a');
    }
    const double pair = static_cast<double>(benchheap::gHeap.load() - before - 2 * steps) / steps;
    state.counters["steps_in_pairs"] = b.Undo.UndoCount();
    state.counters["bytes_per_caret_step"] = pair - typing;
  }
}
BENCHMARK(BM_StepMemory)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A replace-all of 100,000 matches is one step; its undo and redo replay every update.
void BM_ReplaceAllUndoRedo(benchmark::State& state) {
  const int matches = static_cast<int>(state.range(0));
  std::u16string text;
  text.reserve(static_cast<size_t>(matches) * 4);
  for (int i = 0; i < matches; ++i) text += u"foo ";
  TBenchEditor b(text);
  const int64_t before = benchheap::gHeap.load();
  b.Editor.ReplaceAllText(u"foo", u"barbaz");
  const int64_t grown = benchheap::gHeap.load() - before - 2 * 3 * static_cast<int64_t>(matches);
  state.counters["step_bytes"] = static_cast<double>(grown);
  state.counters["bytes_per_match"] = static_cast<double>(grown) / matches;
  for (auto _ : state) {
    b.Undo.Undo();
    b.Undo.Redo();
  }
  state.SetItemsProcessed(state.iterations() * matches * 2);
}
BENCHMARK(BM_ReplaceAllUndoRedo)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
