// Editing in the hex editor: hexadecimal digits typed one key at a time in the middle of a 1 GB file (in insert
// and in type-over mode, every key recorded for undo; the file is sparse, made in a temporary folder and removed
// afterwards), and pasting 100 MB of hexadecimal text from the clipboard into an empty buffer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchEditorViews.h"
#include "BenchSparseFile.h"
#include "editor/EditorClipboard.h"
#include "editor/UndoBase.h"
#include "editorviews/VQHexView.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditFile.h"

namespace bench_hex_edit {

// A shown hex window of 1000 x 700 pixels with an undo manager, no buffer yet.
struct THexWindow {
  THexWindow() {
    QFont font("monospace", 10);
    font.setStyleHint(QFont::Monospace);
    view.setFont(font);
    view.resize(1000, 700);
    view.InitEditor();
    view.Hex().UndoManager = &undo;
    view.show();
    QApplication::processEvents();
  }
  ~THexWindow() {
    view.Hex().SetData(nullptr);
    view.Hex().UndoManager = nullptr;
  }
  TOffscreenApp app;  // made before the window
  TUndoBase undo;
  TVQHexView view;
};

// A clipboard holding one text, as another program would leave it.
class TTextClipboard : public THeldClipboard {
 public:
  std::u16string Text;

 protected:
  void Publish(const THeldPtr&) override {}
  void ClearSystem() override {}
  bool StillPublished() override { return false; }
  bool ForeignHasText() override { return !Text.empty(); }
  std::u16string ForeignText() override { return Text; }
};

// 10,000 keys typed at the middle of a 1 GB file; range 0 inserts, 1 types over. Time per key.
void BM_TypeDigitsIn1GB(benchmark::State& State) {
  static TBenchSparseFile file("bench_hex_edit", int64_t{1} << 30, {int64_t{1} << 29});
  THexWindow window;
  TVQEditorHex& hex = window.view.Hex();
  TVQEditorFile buffer;
  buffer.OpenFileAs(plat::FileNameToUnicode(file.Name.string()), true, false, false, dfBytes);
  hex.SetData(&buffer);
  hex.Overwrite = State.range(0) == 1;
  hex.MoveCaret(true, false, avMain, buffer.Size / 2);
  hex.CenterCaret(false);
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  int64_t keys = 0;
  for (auto _ : State) hex.InsertTypedCharWide(kDigits[keys++ & 15]);
  State.counters["keys_per_s"] = benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate);
  State.counters["undo_steps"] = static_cast<double>(window.undo.UndoCount());
  State.counters["size_grown"] = static_cast<double>(buffer.Size - (int64_t{1} << 30));
  hex.SetData(nullptr);
}
BENCHMARK(BM_TypeDigitsIn1GB)->DenseRange(0, 1)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// 100 MB of hexadecimal text (100 M characters, "00 11 ... FF" in rows of 16 bytes) pasted into an empty buffer; each
// paste is recorded for undo.
void BM_PasteHexText100MB(benchmark::State& State) {
  TTextClipboard clipboard;
  const TEditorClipboardScope scope(clipboard);
  const std::u16string row = u"00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\r\n";
  constexpr int64_t kChars = 100LL << 20;
  clipboard.Text.reserve(static_cast<size_t>(kChars));
  while (static_cast<int64_t>(clipboard.Text.size()) + static_cast<int64_t>(row.size()) <= kChars)
    clipboard.Text += row;
  THexWindow window;
  TVQEditorHex& hex = window.view.Hex();
  int64_t pasted = 0;
  for (auto _ : State) {
    State.PauseTiming();
    auto buffer = TVQEditorDataBuffered::CreateFromBytes("");
    hex.SetData(buffer.get());
    hex.MoveCaret(true, false, avMain, 0);
    State.ResumeTiming();
    hex.PasteFromClipboard(false);
    State.PauseTiming();
    pasted = buffer->Size;
    hex.SetData(nullptr);
    State.ResumeTiming();
  }
  State.counters["bytes_pasted"] = static_cast<double>(pasted);
  State.counters["Mchars_per_s"] = benchmark::Counter(static_cast<double>(clipboard.Text.size()) / 1e6,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PasteHexText100MB)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace bench_hex_edit
