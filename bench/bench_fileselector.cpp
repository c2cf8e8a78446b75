// The file selector on a folder of 100,000 files: expanding its node (listed off the window thread, nodes added
// in slices) and marking it with its subfolders. A probe timer on the window thread records the longest gap
// between its ticks, which is how long the window could not answer; the goal is 50 ms at most. Counters, each the
// largest of the iterations (one slow mark is what a user notices): the longest gap while expanding and the most
// processor time the window thread used between two ticks meanwhile, the time until the node is filled, and the
// longest gap and duration of the mark, with the mark's CPU time on the window thread (what the mark costs when
// the machine is not busy with other work).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "BenchEditorViews.h"
#include "panels/FrameFileSelector.h"
#include "platform/strings.h"

namespace bench_fileselector {

namespace fs = std::filesystem;

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

constexpr int kFiles = 100000;

// The folder of the benchmark, made once and kept in the temporary folder (TARVEX_TEST_TMP when set).
fs::path BigFolder() {
  const char* base = std::getenv("TARVEX_TEST_TMP");
  const fs::path root = fs::path(base ? base : fs::temp_directory_path().string()) / "bench_fileselector";
  const fs::path folder = root / "files";
  const fs::path done = root / "complete";
  if (!fs::exists(done)) {
    fs::remove_all(root);
    fs::create_directories(folder);
    for (int i = 0; i < kFiles; ++i) std::ofstream(folder / ("file" + std::to_string(i) + ".txt")) << i;
    std::ofstream(done) << kFiles;
  }
  return folder;
}

class THost : public TFileSelectorHost {
 public:
  void ShowAssistantError(const std::u16string&, const std::u16string&) override {}
  void ClearAssistantError() override {}
  void UpdateCaption() override {}
  void ShowFileSelector() override {}
  bool MayTakeFocus() override { return false; }
  void SetRunSelection(TTarvexFileSelection&, std::function<void()> Taken) override {
    if (Taken) Taken();
  }
  bool AskRetryMissingFile(const std::u16string&) override { return false; }
  int RememberSearchTerms() override { return 0; }
  std::u16string DocumentsFolder() override { return {}; }
};

// Ticks every millisecond and keeps the longest time between two ticks, and the most processor time the window
// thread used between two ticks (its own work, without the time a busy machine gave to other threads).
class TProbe {
 public:
  TProbe() {
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, clock_.restart());
      const double cpu = ThreadCpuMs();
      longestBusy_ = std::max(longestBusy_, cpu - lastCpu_);
      lastCpu_ = cpu;
    });
  }
  void Start() {
    longest_ = 0;
    longestBusy_ = 0;
    lastCpu_ = ThreadCpuMs();
    clock_.start();
    timer_.start();
  }
  // Stops and gives the longest gap in milliseconds (the time since the last tick counts as well).
  qint64 Stop() {
    longest_ = std::max(longest_, clock_.elapsed());
    longestBusy_ = std::max(longestBusy_, ThreadCpuMs() - lastCpu_);
    timer_.stop();
    return longest_;
  }
  double LongestBusy() const { return longestBusy_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
  double lastCpu_ = 0, longestBusy_ = 0;
};

void BM_ExpandAndMark100k(benchmark::State& State) {
  EnsureOffscreenApp();
  const fs::path folder = BigFolder();
  const std::u16string path = plat::FileNameToUnicode(folder.string());
  double expandGap = 0, expandBusy = 0, fillMs = 0, markGap = 0, markMs = 0, markCpuMs = 0;
  for (auto _ : State) {
    THost host;
    TFrameFileSelector panel(host);
    panel.resize(400, 700);
    panel.show();
    QTreeWidgetItem* node = panel.SelectItem(panel.Selection().FindPath(path, true, false, true, true));
    if (!node) {
      State.SkipWithError("the folder has no node");
      return;
    }
    QApplication::processEvents();
    TProbe probe;
    QElapsedTimer fill;
    probe.Start();
    fill.start();
    node->setExpanded(true);
    while (panel.ListingBusy()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    fillMs = std::max(fillMs, static_cast<double>(fill.nsecsElapsed()) / 1e6);
    QApplication::processEvents();
    expandGap = std::max(expandGap, static_cast<double>(probe.Stop()));
    expandBusy = std::max(expandBusy, probe.LongestBusy());
    if (node->childCount() != kFiles) {
      State.SkipWithError("the node is not filled");
      return;
    }
    QElapsedTimer mark;
    probe.Start();
    mark.start();
    QTimer::singleShot(0, [&] {
      const double cpu = ThreadCpuMs();
      panel.ActionMarkRecurse->trigger();
      markCpuMs = std::max(markCpuMs, ThreadCpuMs() - cpu);
    });
    QApplication::processEvents();
    QApplication::processEvents();
    markMs = std::max(markMs, static_cast<double>(mark.nsecsElapsed()) / 1e6);
    markGap = std::max(markGap, static_cast<double>(probe.Stop()));
  }
  State.counters["expand_longest_gap_ms"] = expandGap;
  State.counters["expand_longest_busy_ms"] = expandBusy;
  State.counters["filled_ms"] = fillMs;
  State.counters["mark_longest_gap_ms"] = markGap;
  State.counters["mark_ms"] = markMs;
  State.counters["mark_cpu_ms"] = markCpuMs;
}
BENCHMARK(BM_ExpandAndMark100k)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace bench_fileselector
