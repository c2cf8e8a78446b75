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

#include "editorviews/VQHexView.h"
#include "platform/strings.h"
#include "textbuffer/VQEditFile.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_hexeditor";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
  }();
  return *app;
}

// A sparse file of Size bytes with 64 KB of varied bytes at its start, middle and end; removed at exit.
class TSparseFile {
 public:
  explicit TSparseFile(int64_t Size) {
    const char* base = std::getenv("TARVEX_TEST_TMP");
    folder_ = std::filesystem::path(base != nullptr ? base : std::filesystem::temp_directory_path().string()) /
              ("bench_hexeditor." + std::to_string(Size));
    std::filesystem::create_directories(folder_);
    Name = folder_ / "sparse.bin";
    std::ofstream out(Name, std::ios::binary | std::ios::trunc);
    std::string block(65536, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    for (int64_t at : {int64_t{0}, Size / 2, Size - static_cast<int64_t>(block.size())}) {
      out.seekp(at);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  ~TSparseFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::filesystem::path Name;

 private:
  std::filesystem::path folder_;
};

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
  // Paints the whole window as a screen refresh does.
  void Paint() {
    QPainter p(&image);
    view.render(&p);
  }
  QApplication& app = App();  // made before the window
  TVQHexView view;
  QImage image;
};

constexpr int64_t kOneGB = int64_t{1} << 30;

// Range 0, 1, 2: a screen at the start, the middle and the end. Each iteration opens the file, shows it in the
// editor, scrolls there and paints one screen.
void BM_Open1GBAndPaintOneScreen(benchmark::State& State) {
  static TSparseFile file(kOneGB);
  THexScreen screen;
  TVQEditorHex& hex = screen.view.Hex();
  for (auto _ : State) {
    TVQEditorFile buffer;
    buffer.OpenFileAs(plat::FileNameToUnicode(file.Name.string()), true, false, false, dfBytes);
    hex.SetData(&buffer);
    const int64_t last = hex.LastRow(avMain);
    hex.ScrollToRow(avMain, State.range(0) == 0 ? 0 : State.range(0) == 1 ? last / 2 : last);
    screen.Paint();
    hex.SetData(nullptr);
  }
}
BENCHMARK(BM_Open1GBAndPaintOneScreen)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Painting one screen of an open 1 GB file at its start, middle and end: the frame itself.
void BM_PaintOneScreenOf1GB(benchmark::State& State) {
  static TSparseFile file(kOneGB);
  THexScreen screen;
  TVQEditorHex& hex = screen.view.Hex();
  TVQEditorFile buffer;
  buffer.OpenFileAs(plat::FileNameToUnicode(file.Name.string()), true, false, false, dfBytes);
  hex.SetData(&buffer);
  const int64_t last = hex.LastRow(avMain);
  hex.ScrollToRow(avMain, State.range(0) == 0 ? 0 : State.range(0) == 1 ? last / 2 : last);
  for (auto _ : State) screen.Paint();
  hex.SetData(nullptr);
}
BENCHMARK(BM_PaintOneScreenOf1GB)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One page down and its paint, through a 20 GB file: from the start, from the middle and up to the end.
void BM_PageThrough20GB(benchmark::State& State) {
  static TSparseFile file(20 * kOneGB);
  THexScreen screen;
  TVQEditorHex& hex = screen.view.Hex();
  TVQEditorFile buffer;
  buffer.OpenFileAs(plat::FileNameToUnicode(file.Name.string()), true, false, false, dfBytes);
  hex.SetData(&buffer);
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

}  // namespace
