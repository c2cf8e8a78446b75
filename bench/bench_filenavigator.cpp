// The navigation scan of a 10 MB C-like source file: functions become nodes (merged by name, sorted), their
// bodies toggle into a layout of nested braces, comments fold. Reported in bytes per second of text; also the
// range lookup at a position of the resulting tree, and the code editor's jump between the two ranges of a node in
// a tree of 100,000 nodes.
#include <benchmark/benchmark.h>

#include "../tests/editorfeatures/filenavigator_fixtures.h"
#include "BenchEditorViews.h"
#include "BenchSchemes.h"
#include "editor/UndoBase.h"
#include "editorfeatures/FileNavigator.h"
#include "editorfeatures/FileNavigatorParse.h"
#include "editorviews/VQEditIDE.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace bench_filenavigator {

std::unique_ptr<TFileNavigatorParser> CScheme() {
  using namespace fns;
  Scheme s;
  El fn;
  fn.regex = "^\\w[^\\n(]*?(?<name>\\w+)\\([^)\\n]*\\)\\s*\\{";
  fn.layoutMode = 2;
  fn.target = 1;
  fn.levels = 1;
  fn.templates = {
      Tpl{.caption = "${name}", .sort = true, .merge = true, .range = true, .endKind = 3, .foldable = true}};
  fn.nextParentKind = 4;
  fn.marked = 0;
  El comment;
  comment.regex = "/\\*.*?\\*/";
  comment.dotAll = true;
  comment.fold = true;
  El open;
  open.regex = "\\{";
  open.layoutMode = 2;
  open.target = 1;
  El close;
  close.regex = "\\}";
  close.layoutMode = 5;
  s.layouts = {Layout{"Code", {comment, fn}}, Layout{"Body", {comment, open, close}}};
  std::vector<std::u16string> lines;
  for (const std::string& l : s.Lines()) lines.push_back(plat::Utf8ToUtf16(l));
  auto p = std::make_unique<TFileNavigatorParser>(lines, u"bench.vqfns");
  p->Compile();
  return p;
}

void BM_NavigationScan(benchmark::State& State) {
  auto scheme = CScheme();
  TVQEditorDataBufferedPtr text = TVQEditorDataBuffered::CreateFromBytes(benchscheme::SourceText());
  int64_t ranges = 0;
  for (auto _ : State) {
    TFileNavigatorParseRun run(*scheme, *text, 1);
    ranges = run.Run()->RangeCount();
  }
  State.SetBytesProcessed(State.iterations() * text->Size);
  State.counters["ranges"] = static_cast<double>(ranges);
}
BENCHMARK(BM_NavigationScan)->Unit(benchmark::kMillisecond);

// Every function of its own name: each node is sorted in among all the others (Arg: the number of functions).
void BM_NavigationScanDistinctNames(benchmark::State& State) {
  auto scheme = CScheme();
  std::string source;
  for (int64_t i = 0; i < State.range(0); ++i)
    source += "static int item_" + std::to_string(i * 7919 % State.range(0)) + "(int x) {\n  return x + 1;\n}\n";
  TVQEditorDataBufferedPtr text = TVQEditorDataBuffered::CreateFromBytes(source);
  for (auto _ : State) {
    TFileNavigatorParseRun run(*scheme, *text, 1);
    benchmark::DoNotOptimize(run.Run());
  }
  State.SetBytesProcessed(State.iterations() * text->Size);
}
BENCHMARK(BM_NavigationScanDistinctNames)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_RangeAtPosition(benchmark::State& State) {
  auto scheme = CScheme();
  TVQEditorDataBufferedPtr text = TVQEditorDataBuffered::CreateFromBytes(benchscheme::SourceText());
  TFileNavigatorParseRun run(*scheme, *text, 1);
  std::unique_ptr<TFileNavigatorData> data = run.Run();
  int64_t pos = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(data->FindRangeAt(true, pos));
    pos = (pos + 7919) % text->Size;
  }
  State.counters["ranges"] = static_cast<double>(data->RangeCount());
}
BENCHMARK(BM_RangeAtPosition);

// A code editor over 200,000 lines whose navigation tree has 100,000 nodes, node k with the ranges of lines k and
// 100,000 + k (so every range is linked), handed over as a parse's result would be.
constexpr int kNodes = 100000;

class TBenchNavView : public TVQEditorFoldingView {
 public:
  TBenchNavView() {
    resize(1280, 800);
    UpdateTextRect();
    (void)winId();
    InitEditor();
  }
};

struct TNavEditor {
  TNavEditor() {
    std::string text;
    for (int i = 0; i < 2 * kNodes; ++i) text += "line " + std::to_string(i) + "\n";
    Buffer = TVQEditorDataBuffered::CreateFromEncoded(text, dfUtf8);
    TVQEditorIDE& e = View.IDE();
    e.UndoManager = &Undo;
    e.SetFoldingMode(0);  // no parse of its own: the tree below is handed over directly
    e.SetData(Buffer.get());
    e.LockParasTo(INT_MAX);
    e.Unlock();
    Scheme = CScheme();
    e.SetNavigationScheme(Scheme.get());
    auto data = std::make_unique<TFileNavigatorData>();
    std::vector<TFileNavigatorDataNode*> nodes;
    nodes.reserve(kNodes);
    for (int k = 0; k < kNodes; ++k)
      nodes.push_back(data->AddChild(u"n" + plat::Utf8ToUtf16(std::to_string(k)), false, false, false));
    for (int k = 0; k < 2 * kNodes; ++k) {
      const int64_t start = e.ParaEntry(k).Start, end = e.ParaEntry(k + 1).Start - 1;
      data->AddRange(nodes[static_cast<size_t>(k % kNodes)], false, false, end, start);
    }
    e.NavigationParsed(std::move(data), {});
  }
  ~TNavEditor() {
    View.IDE().SetNavigationScheme(nullptr);
    View.IDE().SetData(nullptr);
    View.IDE().UndoManager = nullptr;
  }

  TOffscreenApp App;  // before the view
  TUndoBase Undo;
  std::unique_ptr<TVQEditorData> Buffer;
  std::unique_ptr<TFileNavigatorParser> Scheme;
  TBenchNavView View;
};

// Made when first needed and kept: the window must not outlive the font-metric cache at exit.
TNavEditor& NavEditor() {
  static TNavEditor* editor = new TNavEditor();
  return *editor;
}

// Jumps forward from a node's range in the first tenth, the middle or the last tenth of the text (Arg 0, 1, 2); each
// jump lands on the node's other range, the next one comes back.
void BM_FollowLinkAtCaret(benchmark::State& State) {
  TVQEditorIDE& e = NavEditor().View.IDE();
  const int line = State.range(0) == 0 ? kNodes / 10 : State.range(0) == 1 ? kNodes / 2 : kNodes - kNodes / 10;
  e.SetCaretOffset(e.ParaEntry(line).Start + 2);
  for (auto _ : State) benchmark::DoNotOptimize(e.FollowLinkAtCaret(false));
  State.counters["ranges"] = static_cast<double>(e.NavigationData()->RangeCount());
}
BENCHMARK(BM_FollowLinkAtCaret)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace bench_filenavigator
