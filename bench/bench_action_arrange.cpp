// Arranging the action panel, which happens on every resize and every option change. The panel shows all five
// part editors (a collect action with a file filter, sections, extra processing and a context of its own, each
// with a list of terms) plus the collect texts, target, backup and comment rows. One iteration is 1,000 resizes
// between two sizes.
//
// Range 0: 1 the panel is shown, so every move and resize of a child reaches the window system's side of Qt as
// well; 0 it is hidden and only the arrangement itself runs. The counter "allocs/resize" counts calls of the C
// heap (malloc, calloc, realloc; operator new ends there too) per resize, made by the arrangement and, when
// shown, by Qt's own handling of the moved widgets. The arrangement takes its layout measures from the controls
// once; after that it neither measures text nor allocates.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollArea>
#include <atomic>
#include <cstdlib>

#include "BenchEditorViews.h"
#include "panels/FrameAction.h"
#include "panels/FrameActionParts.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

namespace {

std::atomic<int64_t> gAllocs{0};

}  // namespace

extern "C" void* malloc(size_t Size) {
  gAllocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(Size);
}
extern "C" void* calloc(size_t Count, size_t Size) {
  gAllocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(Count, Size);
}
extern "C" void* realloc(void* Old, size_t Size) {
  gAllocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(Old, Size);
}

namespace {

using namespace panels;

class TBenchWindow : public TActionPanelHost {
 public:
  void ShowAssistantError(const std::u16string&, const std::u16string&) override {}
  void ClearAssistantError() override {}
  void UpdateCaption() override {}
  void ShowActionPanel() override {}
  bool MayTakeFocus() override { return false; }
  bool AskRetryMissingFile(const std::u16string&) override { return false; }
  TTarvexPrefs* Prefs() override { return nullptr; }
  wb::IRunHost* Runs() override { return nullptr; }
};

void ListOf(TTarvexActionPart& Part, TSearchType Type) {
  Part.SearchType = Type;
  Part.SearchTexts = {u"alpha", u"beta", u"gamma"};
  Part.TextLabels = {u"", u"", u""};
  Part.TextEnabled = {true, true, true};
}

void BM_ArrangeOnResize(benchmark::State& State) {
  TOffscreenApp app;
  const bool shown = State.range(0) != 0;
  TBenchWindow window;
  TFrameAction panel(window);
  TTarvexAction action;
  action.Reset();
  action.ActionType = atCollect;
  action.TargetType = ttSingle;
  action.CollectBetweenType = cbtDual;
  action.CollectHeaderFooter = true;
  action.BackupType = btMultiBak;
  action.FileFilter.FilterType = ftAll;
  action.Sectioning.SectionType = sctSection;
  action.ExtraProcessing.Enabled = true;
  action.Context.ContextType = ctSearch;
  for (TTarvexActionPart* p : std::initializer_list<TTarvexActionPart*>{&action, &action.FileFilter, &action.Sectioning,
                                                                        &action.ExtraProcessing, &action.Context})
    ListOf(*p, stRegexList);
  panel.resize(900, 1200);
  panel.LoadAction(action, false);
  if (shown) panel.show();
  QApplication::processEvents();
  const auto editors = panel.Editors();
  for (TFrameActionPart* e : editors)
    if (!e->isVisibleTo(&panel)) State.SkipWithError("a part editor is not shown");
  int64_t resizes = 0;
  const int64_t before = gAllocs.load();
  for (auto _ : State) {
    for (int i = 0; i < 1000; ++i) {
      const int w = (i & 1) ? 700 : 960, h = (i & 2) ? 900 : 1300;
      if (shown) {
        panel.resize(w, h);
      } else {
        panel.Scroll->resize(w, h);
        panel.ArrangeControls();
      }
    }
    resizes += 1000;
  }
  const int64_t allocs = gAllocs.load() - before;
  State.counters["allocs/resize"] = static_cast<double>(allocs) / static_cast<double>(resizes);
  State.counters["resizes"] = static_cast<double>(resizes);
  QApplication::processEvents();
}
BENCHMARK(BM_ArrangeOnResize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
