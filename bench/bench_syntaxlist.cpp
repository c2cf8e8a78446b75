// Colouring a delimited list of regular expressions with replacements as the user types: an edit in item 5,000 of a
// 10,000-item list (one character typed or deleted in its term, then the whole list coloured again, as the box does
// on every change), against colouring the same list from nothing. Reported: time per edit, and the parts tokenized
// again per edit (the kept nodes make the difference).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "editorfeatures/SyntaxListParsers.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace bench_syntaxlist {

constexpr int kItems = 10000;
constexpr int kEditedItem = 5000;

// "(ab|cd)+\d{2}[x-z]=$1\n" with the item number in the term.
std::u16string ListText(int64_t& EditPos) {
  std::u16string s;
  for (int i = 0; i < kItems; ++i) {
    if (i == kEditedItem) EditPos = static_cast<int64_t>(s.size()) + 1;
    const std::string n = std::to_string(i);
    s += u"(a" + std::u16string(n.begin(), n.end()) + u"|cd)+\\d{2}[x-z]=$1";
    if (i + 1 < kItems) s += u'\n';
  }
  return s;
}

struct TListBox {
  TVQEditorDataUnicodeString Text;
  TSyntaxParserRegexList Parser;
  std::unique_ptr<TSyntaxData> Data;
  explicit TListBox(std::u16string S) : Text(std::move(S)) {
    Parser.DelimiterReplace = u"=";
    Parser.ReplacementsPerRegex = 1;
    Data = Parser.CreateData();
    Parser.SetData(Data.get(), &Text);
  }
  void Colour() {
    Data->BeginParse(0, Text.Size, nullptr);
    int64_t from = 0, to = Text.Size;
    Parser.Parse(from, to, 0, Text.Size, false, false);
    int64_t a = 0, b = 0;
    Data->EndParse(a, b, from, to);
  }
};

int64_t TokenizerCalls() { return SharedRegexParserSyntax().ParseCount + SharedRegexReplaceParserSyntax().ParseCount; }

void BM_EditInMiddleItem(benchmark::State& State) {
  int64_t editPos = 0;
  TListBox box(ListText(editPos));
  box.Colour();
  bool inserted = false;
  const int64_t callsBefore = TokenizerCalls();
  for (auto _ : State) {
    PosVQEdit p;
    p.Offset = editPos * 2;
    if (!inserted) {
      box.Text.InsertText(p, u"q");
      box.Data->Inserted(p.Offset, 2, box.Text.Size);
    } else {
      box.Text.DeleteRange(p, p.Offset + 2);
      box.Data->Deleted(editPos * 2, 2, box.Text.Size);
    }
    inserted = !inserted;
    box.Colour();
  }
  State.counters["parts_tokenized_per_edit"] =
      static_cast<double>(TokenizerCalls() - callsBefore) / static_cast<double>(State.iterations());
}
BENCHMARK(BM_EditInMiddleItem)->Unit(benchmark::kMillisecond);

void BM_ColourFromNothing(benchmark::State& State) {
  int64_t editPos = 0;
  TListBox box(ListText(editPos));
  for (auto _ : State) {
    box.Data->Clear(-1);
    box.Colour();
  }
  State.counters["runs"] = box.Data->RunCount();
}
BENCHMARK(BM_ColourFromNothing)->Unit(benchmark::kMillisecond);

}  // namespace bench_syntaxlist
