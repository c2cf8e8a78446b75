// Copies of large selections: a copy hands the buffer to the clipboard and announces its formats, so its cost must
// not grow with the selection; the conversion to text is paid only when another program reads the text. The copy
// is measured for 1 MB and 100 MB selections (the time per copy should be the same), and a read of the text of a
// 10 MB copy for comparison. The selection is a copy of the document's bytes, made outside the timing, as the
// editor's copy makes it before it hands it over.
#include <benchmark/benchmark.h>

#include <QClipboard>
#include <QGuiApplication>
#include <map>
#include <string>

#include "editorservices/ClipboardExt.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace bench_clipboard {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "bench_clipboard";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

const TVQEditorDataBuffered& Document(int64_t Bytes) {
  static std::map<int64_t, TVQEditorDataBufferedPtr> documents;
  auto& doc = documents[Bytes];
  if (!doc) {
    const std::string line = "The quick brown fox jumps over the lazy dog, 0123456789 times.\r\n";
    std::string bytes;
    bytes.reserve(static_cast<size_t>(Bytes));
    while (static_cast<int64_t>(bytes.size()) + static_cast<int64_t>(line.size()) <= Bytes) bytes += line;
    doc = TVQEditorDataBuffered::CreateFromEncoded(bytes, dfWin1252);
  }
  return *doc;
}

void BM_CopySelection(benchmark::State& State) {
  EnsureApp();
  edsvc::TClipboardExt clipboard;
  const TVQEditorDataBuffered& doc = Document(State.range(0));
  for (auto _ : State) {
    State.PauseTiming();
    TVQEditorDataPtr selection = doc.CopyBetween(0, doc.Size);
    State.ResumeTiming();
    clipboard.SetEditorData(std::move(selection), false, {}, 0, 1, skText);
  }
  State.counters["bytes"] = static_cast<double>(doc.Size);
  QGuiApplication::clipboard()->clear();
}
BENCHMARK(BM_CopySelection)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMicrosecond);

void BM_CopyThenReadText(benchmark::State& State) {
  EnsureApp();
  edsvc::TClipboardExt clipboard;
  const TVQEditorDataBuffered& doc = Document(State.range(0));
  for (auto _ : State) {
    clipboard.SetEditorData(doc.CopyBetween(0, doc.Size), false, {}, 0, 1, skText);
    benchmark::DoNotOptimize(QGuiApplication::clipboard()->text().size());
  }
  State.SetBytesProcessed(State.iterations() * State.range(0));
  QGuiApplication::clipboard()->clear();
}
BENCHMARK(BM_CopyThenReadText)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace bench_clipboard
