// The navigation scan of a 10 MB C-like source file: functions become nodes (merged by name, sorted), their
// bodies toggle into a layout of nested braces, comments fold. Reported in bytes per second of text; also the
// range lookup at a position of the resulting tree.
#include <benchmark/benchmark.h>

#include "../tests/editorfeatures/filenavigator_fixtures.h"
#include "BenchSchemes.h"
#include "editorfeatures/FileNavigator.h"
#include "editorfeatures/FileNavigatorParse.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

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

}  // namespace
