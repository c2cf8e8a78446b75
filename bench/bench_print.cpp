// Printing: paginating a large text for the printer (the copy of a panel's editor laid out on the printer's font
// metrics and page width, then divided into pages; counter pages_per_s) and rendering one page of the print
// preview at zoom 100 into an image (the time per iteration is the time per page).
//
// The text is TARVEX_BENCH_PRINT_MB megabytes (100 unless set) of lines of random words, written once to $TMPDIR
// (or /tmp) and removed at exit. The printer is a PDF printer of 600 dots per inch on A4 paper.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <cstdlib>
#include <memory>

#include "BenchEditorViews.h"
#include "editor/UndoBase.h"
#include "editorservices/VQEditPrinter.h"
#include "textbuffer/VQEditFile.h"

namespace bench_print {

int64_t TextBytes() {
  const char* v = std::getenv("TARVEX_BENCH_PRINT_MB");
  return (v ? std::max<int64_t>(1, std::atoll(v)) : 100) << 20;
}

TBenchWordsFile& BigText() {
  static TBenchWordsFile text("print", TextBytes(), 40, true, 11);
  return text;
}

// A panel window over the text (not wrapping) and a printer view; Attach lays a copy out for the printer.
struct TPrintSetup {
  TOffscreenApp App;
  TVQEditorFile File;
  TUndoBase Undo;
  TBenchTextView Panel{800, 600};
  QPrinter Printer{QPrinter::HighResolution};
  edsvc::TVQEditorPrinter View;
  std::unique_ptr<TVQViewableEditor> Copy;

  TPrintSetup() {
    File.OpenFile(BigText().Name(), true, false, false);
    TVQEditorText& e = Panel.Ed();
    e.UndoManager = &Undo;
    e.SetData(&File);
    e.LockScannedTo(e.DataSize());
    e.Unlock();
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setResolution(600);
    Printer.setPageSize(QPageSize(QPageSize::A4));
    View.setFont(QFont("DejaVu Sans Mono", 10));
    View.SetPrinter(&Printer);
    (void)View.winId();
  }
  ~TPrintSetup() {
    Detach();
    Panel.Ed().SetData(nullptr);
    Panel.Ed().UndoManager = nullptr;
  }
  void Attach() {
    Copy = Panel.Ed().CloneForView(&View);
    View.SetEditor(Copy.get());
  }
  void Detach() {
    View.SetEditor(nullptr);
    Copy.reset();
  }
};

TPrintSetup& Setup() {
  static TPrintSetup* s = new TPrintSetup;  // kept to the end: the views outlive every benchmark
  return *s;
}

void BM_PaginateLargeText(benchmark::State& State) {
  TPrintSetup& s = Setup();
  int64_t pages = 0;
  for (auto _ : State) {
    s.Attach();
    pages += s.View.PageCount();
    State.PauseTiming();
    s.Detach();
    State.ResumeTiming();
  }
  State.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  State.counters["pages"] = static_cast<double>(pages) / static_cast<double>(State.iterations());
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * TextBytes());
}
BENCHMARK(BM_PaginateLargeText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RenderPreviewPage(benchmark::State& State) {
  TPrintSetup& s = Setup();
  if (!s.Copy) s.Attach();
  s.View.SetZoom(100);
  s.View.SetPage(std::max(1, s.View.PageCount() / 2));
  QImage image(s.View.size(), QImage::Format_RGB32);
  for (auto _ : State) {
    QPainter p(&image);
    s.View.render(&p);
    benchmark::DoNotOptimize(image.bits());
  }
  State.counters["page"] = s.View.Page();
}
BENCHMARK(BM_RenderPreviewPage)->Unit(benchmark::kMillisecond);

}  // namespace bench_print
