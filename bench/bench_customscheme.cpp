// Colouring with a custom scheme of 30 elements over a 10 MB C-like source file. Reported: one screen at the
// start of the file, one screen at its end (a scheme whose data is per view colours it directly; a scheme with
// a toggle comment re-colours it after a keystroke in a fully coloured file), and the throughput of colouring
// the whole file as the background thread does. A frame is 16 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "editorfeatures/CustomScheme.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

constexpr int64_t kTextBytes = 10'000'000;
constexpr int64_t kScreenBytes = 60 * 80;  // sixty lines of eighty columns

std::string SourceText() {
  static const char* const lines[] = {
      "#include <stdio.h>\n",
      "/* A block comment that spans\n   two lines, with (brackets) and \"quotes\" */\n",
      "static int count_items(const char *name, unsigned long size) {\n",
      "  int total = 0x1F + 42;  // a line comment with words in it\n",
      "  double ratio = 3.25e-2 * (total - 7);\n",
      "  if (name[0] == 'x' && size > 100) { return -1; }\n",
      "  for (int i = 0; i < 10; ++i) total += i % 3;\n",
      "  printf(\"%s: %d items\\n\", name, total);\n",
      "  while (ratio < 1.0) ratio *= 2.0;  /* inline */\n",
      "  switch (total) { case 1: break; default: total = 0; }\n",
      "  return total;\n",
      "}\n",
  };
  std::string s;
  s.reserve(kTextBytes + 200);
  while (static_cast<int64_t>(s.size()) < kTextBytes)
    for (const char* l : lines) s += l;
  return s;
}

// One element: name, regex, style, switch.
struct TEl {
  const char* name;
  const char* regex;
  int style, sw;
};

// "." also reads NEL, LS and PS; a per-view scheme keeps every element within one line.
constexpr char kNotBreak[] = "[^\\r\\n\\x0B\\x0C\\x85\\x{2028}\\x{2029}]";

std::string Scheme(bool WithToggle) {
  const std::string any = kNotBreak;
  const std::vector<TEl> els = {
      {"Block comment", "/\\*", 9, WithToggle ? 3 : 0},
      {"Line comment", "//", 9, 0},
      {"Preprocessor", "^#\\w+", 11, 0},
      {"Include", "<\\w+\\.h>", 17, 0},
      {"String",
       "\"(?:[^\"\\\\\\r\\n\\x0B\\x0C\\x85\\x{2028}\\x{2029}]|\\\\[^\\r\\n\\x0B\\x0C\\x85\\x{2028}\\x{2029}])*\"", 17,
       4},
      {"Character",
       "'(?:[^'\\\\\\r\\n\\x0B\\x0C\\x85\\x{2028}\\x{2029}]|\\\\[^\\r\\n\\x0B\\x0C\\x85\\x{2028}\\x{2029}])'", 16, 0},
      {"Hex", "\\b0[xX][0-9A-Fa-f]+\\b", 19, 0},
      {"Float", "\\b\\d+\\.\\d+(?:[eE][-+]?\\d+)?\\b", 20, 0},
      {"Integer", "\\b\\d+\\b", 19, 0},
      {"Control", "\\b(?:if|else|for|while|do|switch|case|default|break|continue|return|goto)\\b", 12, 0},
      {"Types", "\\b(?:int|char|double|float|long|short|unsigned|signed|void|bool)\\b", 12, 0},
      {"Qualifiers", "\\b(?:const|static|extern|volatile|register|inline|restrict)\\b", 12, 0},
      {"Structs", "\\b(?:struct|union|enum|typedef|sizeof)\\b", 12, 0},
      {"Library", "\\b(?:printf|scanf|malloc|free|memcpy|strlen|strcmp)\\b", 13, 0},
      {"Function", "\\b[A-Za-z_]\\w*(?=[ \\t]*\\()", 13, 0},
      {"Constant", "\\b[A-Z][A-Z0-9_]+\\b", 15, 0},
      {"Round open", "\\(", 24, 0},
      {"Round close", "\\)", 24, 0},
      {"Curly open", "\\{", 25, 0},
      {"Curly close", "\\}", 25, 0},
      {"Square", "[\\[\\]]", 24, 0},
      {"Increment", "\\+\\+|--", 23, 0},
      {"Compare", "[<>=!]=|&&|\\|\\|", 23, 0},
      {"Assign", "[-+*/%]?=", 23, 0},
      {"Arrow", "->", 23, 0},
      {"Arithmetic", "[-+*/%]", 23, 0},
      {"Logic", "[<>!~^&|]", 23, 0},
      {"Punctuation", "[;,.:?]", 23, 0},
      {"Variable", "\\b[a-z_]\\w*\\b", 14, 0},
      {"Trailing blanks", "[ \\t]+$", 30, 0},
  };
  std::vector<std::string> l = {"VQCSCS", "5", "Bench C", "*.c;", "", "", "", "", "T", "", "", "0", "0", "0", "T"};
  auto element = [&](const TEl& e) {
    std::string regex = e.regex;
    if (std::string(e.name) == "Line comment") regex += any + "*";
    for (const std::string& v : {std::string(e.name),  std::string(),    regex,
                                 std::string("F"),     std::string("F"), std::to_string(e.style),
                                 std::string("0"),     std::string(),    std::string(),
                                 std::to_string(e.sw), std::string("F"), std::string("F"),
                                 std::string("F"),     std::string("F"), std::string(),
                                 std::string(),        std::string(),    std::string(),
                                 std::string("F"),     std::string()})
      l.push_back(v);
  };
  l.push_back(std::to_string(els.size()));
  for (const TEl& e : els) element(e);
  l.push_back("0");  // no fixed bracket pairs
  l.push_back("2");  // the comment (toggle) and the string (nested) sub-schemes
  for (const std::string& v : {std::string("comment"), std::string(WithToggle ? "1" : "2"), std::string("9"),
                               std::string("F"), std::string("0"), std::string(), std::string()})
    l.push_back(v);
  l.push_back("1");
  element({"End of comment", "\\*/", 9, 1});
  for (const std::string& v : {"string", "0", "17", "F", "0", "", ""}) l.push_back(v);
  l.push_back("1");
  element({"Escape", "\\\\.", 18, 0});
  std::string out;
  for (const std::string& line : l) out += line + "\r\n";
  return out;
}

struct TBench {
  TVQEditorDataBufferedPtr Text = TVQEditorDataBuffered::CreateFromBytes(SourceText());
  TCSCSParser Parser;
  std::unique_ptr<TSyntaxData> Data;

  explicit TBench(bool WithToggle) {
    Parser.LoadFromText(plat::Utf8ToUtf16(Scheme(WithToggle)), u"bench.vqcscs");
    Parser.SyncBudget = std::chrono::hours(1);
    NewData();
  }
  ~TBench() { Parser.SetData(nullptr, nullptr); }
  void NewData() {
    Parser.SetData(nullptr, nullptr);
    Data = Parser.CreateData();
    Parser.SetData(Data.get(), Text.get());
  }
  void Parse(int64_t From, int64_t To) {
    Data->BeginParse(0, Text->Size, nullptr);
    Parser.Parse(From, To, 0, Text->Size, false, true);
    int64_t changedFrom = 0, changedTo = 0;
    Data->EndParse(changedFrom, changedTo, From, To);
  }
};

void BM_ScreenAtStart(benchmark::State& State) {
  TBench b(State.range(0) != 0);
  for (auto _ : State) {
    b.NewData();
    b.Parse(0, kScreenBytes);
  }
  State.SetLabel(b.Parser.DataPerView ? "per view" : "shared data");
}
BENCHMARK(BM_ScreenAtStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ScreenAtEndPerView(benchmark::State& State) {
  TBench b(false);
  const int64_t from = b.Text->Size - kScreenBytes;
  for (auto _ : State) {
    b.NewData();
    b.Parse(from, b.Text->Size);
  }
}
BENCHMARK(BM_ScreenAtEndPerView)->Unit(benchmark::kMillisecond);

// The whole file coloured once; each round types one character into the last screen and re-colours it.
void BM_ScreenAtEndAfterKeystroke(benchmark::State& State) {
  TBench b(true);
  b.Parse(0, b.Text->Size);
  const int64_t at = b.Text->Size - kScreenBytes / 2;
  bool inserted = false;
  for (auto _ : State) {
    if (inserted) {
      b.Text->DeleteBetween(at, at + 1);
      b.Data->Deleted(at, 1, b.Text->Size);
    } else {
      b.Text->InsertBytesAt("x", 1, at);
      b.Data->Inserted(at, 1, b.Text->Size);
    }
    inserted = !inserted;
    b.Parse(b.Text->Size - kScreenBytes, b.Text->Size);
  }
}
BENCHMARK(BM_ScreenAtEndAfterKeystroke)->Unit(benchmark::kMillisecond);

void BM_WholeFile(benchmark::State& State) {
  TBench b(State.range(0) != 0);
  for (auto _ : State) {
    b.NewData();
    b.Parse(0, b.Text->Size);
  }
  State.SetBytesProcessed(State.iterations() * b.Text->Size);
  State.SetLabel(b.Parser.DataPerView ? "per view" : "shared data");
}
BENCHMARK(BM_WholeFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
