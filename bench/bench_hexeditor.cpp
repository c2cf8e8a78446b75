// The hex editor on large files: opening a 1 GB file and painting one screen at its start, middle and end (each
// against a 16 ms frame), and paging through a 20 GB file one screen at a time, each page painted. The files are
// sparse (made in a temporary folder and removed afterwards), with real bytes written where the screens fall, so
// the editor reads them through the file buffer's lazily loaded blocks as it would read any large file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchEditorViews.h"
#include "BenchSparseFile.h"
#include "editorviews/VQHexView.h"
#include "platform/strings.h"
#include "textbuffer/VQEditFile.h"

namespace bench_hexeditor {

// A shown hex window of 100 x 40 cells in the default monospaced font, with no buffer yet.
struct THexScreen {
  THexScreen() {
    QFont font("monospace", 10);
    font.setStyleHint(QFont::Monospace);
    view.setFont(font);
    view.resize(1000, 700);
    view.InitEditor();
    view.show();
    QApplication::processEvents();
    image = QImage(view.size(), QImage::Format_RGB32);
  }
  ~THexScreen() { view.Hex().SetData(nullptr); }
  // Opens Name into Buffer and shows it; Place 0, 1, 2 scrolls to the start, the middle or the end.
  void Show(TVQEditorFile& Buffer, const std::filesystem::path& Name, int64_t Place) {
    Buffer.OpenFileAs(plat::FileNameToUnicode(Name.string()), true, false, false, dfBytes);
    TVQEditorHex& hex = view.Hex();
    hex.SetData(&Buffer);
    const int64_t last = hex.LastRow(avMain);
    hex.ScrollToRow(avMain, Place == 0 ? 0 : Place == 1 ? last / 2 : last);
  }
  // Paints the whole window as a screen refresh does.
  void Paint() {
    QPainter p(&image);
    view.render(&p);
  }
  TOffscreenApp app;  // made before the window
  TVQHexView view;
  QImage image;
};

constexpr int64_t kOneGB = int64_t{1} << 30;

// The 1 GB file, made once for the benchmarks that use it.
const TBenchSparseFile& OneGBFile() {
  static TBenchSparseFile file("bench_hexeditor", kOneGB, {0, kOneGB / 2, kOneGB - TBenchSparseFile::kBlockSize});
  return file;
}

// Range 0, 1, 2: a screen at the start, the middle and the end. Each iteration opens the file, shows it in the
// editor, scrolls there and paints one screen.
void BM_Open1GBAndPaintOneScreen(benchmark::State& State) {
  const TBenchSparseFile& file = OneGBFile();
  THexScreen screen;
  for (auto _ : State) {
    TVQEditorFile buffer;
    screen.Show(buffer, file.Name, State.range(0));
    screen.Paint();
    screen.view.Hex().SetData(nullptr);
  }
}
BENCHMARK(BM_Open1GBAndPaintOneScreen)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Painting one screen of an open 1 GB file at its start, middle and end: the frame itself.
void BM_PaintOneScreenOf1GB(benchmark::State& State) {
  const TBenchSparseFile& file = OneGBFile();
  THexScreen screen;
  TVQEditorFile buffer;
  screen.Show(buffer, file.Name, State.range(0));
  for (auto _ : State) screen.Paint();
  screen.view.Hex().SetData(nullptr);  // before the buffer goes
}
BENCHMARK(BM_PaintOneScreenOf1GB)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One page down and its paint, through a 20 GB file: from the start, from the middle and up to the end.
void BM_PageThrough20GB(benchmark::State& State) {
  static TBenchSparseFile file("bench_hexeditor", 20 * kOneGB,
                               {0, 10 * kOneGB, 20 * kOneGB - TBenchSparseFile::kBlockSize});
  THexScreen screen;
  TVQEditorHex& hex = screen.view.Hex();
  TVQEditorFile buffer;
  screen.Show(buffer, file.Name, 0);
  const int64_t last = hex.LastRow(avMain);
  const int64_t starts[] = {0, last / 2, last - 1000 * hex.VisibleRows[avMain]};
  int64_t pages = 0;
  for (auto _ : State) {
    if (pages % 1000 == 0) hex.ScrollToRow(avMain, starts[(pages / 1000) % 3]);
    hex.ScrollBy(sdDown, avMain, 1, false, true);
    screen.Paint();
    ++pages;
  }
  State.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  State.counters["top_row"] = static_cast<double>(hex.TopRow[avMain]);
  hex.SetData(nullptr);
}
BENCHMARK(BM_PageThrough20GB)->Iterations(3000)->Unit(benchmark::kMillisecond);

}  // namespace bench_hexeditor
