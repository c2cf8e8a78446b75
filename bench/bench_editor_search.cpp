// Find Next of the editor's search module over a large file open in the file control: a literal text and a
// regular expression that occur nowhere, so that one command reads the whole file from the caret at its start to
// its end and reports "not found". Only the command is timed (the file is opened and shown before).
//
// The file is the one named by TARVEX_FIND_FILE (bench/find_compare.sh passes the file it also gives tvregex), or
// else 1 GB of lines of words made once. TARVEX_FIND_LITERAL and TARVEX_FIND_REGEX replace the two patterns.
// Counters: MB_per_s over the file's size, first_s the first command's seconds (the blocks of the file not yet in
// the buffer's cache are read from the disk then).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "BenchEditorViews.h"
#include "editorservices/DMSearchModules.h"
#include "editorservices/SearchControlLink.h"
#include "editorservices/VQEditControl.h"
#include "platform/strings.h"

namespace bench_editor_search {

constexpr int64_t kOneGB = int64_t{1} << 30;

std::string Env(const char* Name, const char* Default) {
  const char* v = std::getenv(Name);
  return v != nullptr && *v != 0 ? std::string(v) : std::string(Default);
}

std::u16string FileName() {
  const std::string named = Env("TARVEX_FIND_FILE", "");
  if (!named.empty()) return plat::FileNameToUnicode(named);
  static TBenchWordsFile words("editor-search", kOneGB, 40, false, 7);
  return words.Name();
}

// A shown file control over the file, linked to the editor's search module.
struct TSearchScreen {
  TSearchScreen() {
    edsvc::CreateSearchModules(&owner);
    control.resize(1000, 700);
    control.show();
    QApplication::processEvents();
    control.LoadFromFile(FileName());
    QApplication::processEvents();
    link = std::make_unique<edsvc::TSearchControlLink>(u"DMSearchEditor", control);
    module = link->Module();
  }
  TOffscreenApp app;  // made before the widgets
  QObject owner;
  TVQFileEditorControl control;
  std::unique_ptr<edsvc::TSearchControlLink> link;
  edsvc::TDMSearch* module = nullptr;
};

TSearchScreen& Screen() {
  static auto* screen = new TSearchScreen;
  return *screen;
}

// Range 0: the literal text, 1: the regular expression.
void BM_FindNextAbsent(benchmark::State& State) {
  TSearchScreen& s = Screen();
  edsvc::TDMSearch& m = *s.module;
  const bool regex = State.range(0) == 1;
  if (m.Opt.OptRegex != regex) m.ActionOptionRegex->trigger();
  const std::string pattern =
      regex ? Env("TARVEX_FIND_REGEX", "[0-9]{3}-[0-9]{4}") : Env("TARVEX_FIND_LITERAL", "qqqqqqqqqq");
  m.SetSearchText(QString::fromStdString(pattern).toStdU16String());
  bool found = false;
  double first = -1;
  for (auto _ : State) {
    State.PauseTiming();
    s.control.LinearEditor()->SetCaretOffset(0);
    m.StopFlash();
    const auto start = std::chrono::steady_clock::now();
    State.ResumeTiming();
    m.ActionFindNext->trigger();
    found = m.FlashAction == nullptr;
    // The first run reads the blocks the file buffer has not cached yet.
    if (first < 0) first = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  State.counters["first_s"] = first;
  const double bytes = static_cast<double>(s.control.GetData()->Size);
  State.counters["MB_per_s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  State.counters["found"] = found ? 1 : 0;
  State.SetLabel(pattern);
}
BENCHMARK(BM_FindNextAbsent)->DenseRange(0, 1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bench_editor_search
