// Shared pieces of the colouring benchmarks: a C-like source text of any size and a custom scheme of 30
// elements for it (with or without a toggle sub-scheme for block comments, which makes the colouring data shared
// between views and coloured by the background thread on large texts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace benchscheme {

// Builds the two inputs of a colouring benchmark in memory: sample source made by repeating a
// fixed set of C-like lines, and the text of a colouring scheme whose patterns match tokens of
// that source. The scheme is assembled as a flat list of values, one per output line, in which
// position alone gives a value its meaning. Both builders are deterministic and share no mutable
// state, so they can be called in any order.
constexpr int64_t kTextBytes = 10'000'000;

inline std::string SourceText(int64_t Bytes = kTextBytes) {
  // The second entry holds two lines, so the text has block comments that cross a line break as
  // well as the inline one further down.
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
  s.reserve(static_cast<size_t>(Bytes) + 200);
  // The size is tested only between passes over the whole table, so the text always ends with a
  // complete "}" line and may run past Bytes by less than one pass; zero gives an empty text.
  while (static_cast<int64_t>(s.size()) < Bytes)
    for (const char* l : lines) s += l;
  return s;
}

// One element: name, regex, style, switch.
struct TEl {
  const char* name;
  const char* regex;
  // Written by Scheme as the sixth and tenth of an element's values.
  int style, sw;
};

// "." also reads NEL, LS and PS; a per-view scheme keeps every element within one line.
constexpr char kNotBreak[] = "[^\\r\\n\\x0B\\x0C\\x85\\x{2028}\\x{2029}]";

inline std::string Scheme(bool WithToggle) {
  const std::string any = kNotBreak;
  // Patterns overlap, and narrower ones stand before broader ones: "while" fits both Control and
  // Variable, "++" both Increment and Arithmetic. Keep that order when adding an element.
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
    // The line comment's pattern is completed here: "//" becomes "//" plus any run of non-break
    // characters, so it stops at the end of its line.
    if (std::string(e.name) == "Line comment") regex += any + "*";
    // Each element takes exactly 20 lines. Empty values must be written too, since leaving one out
    // would shift everything after it.
    for (const std::string& v : {std::string(e.name),  std::string(),    regex,
                                 std::string("F"),     std::string("F"), std::to_string(e.style),
                                 std::string("0"),     std::string(),    std::string(),
                                 std::to_string(e.sw), std::string("F"), std::string("F"),
                                 std::string("F"),     std::string("F"), std::string(),
                                 std::string(),        std::string(),    std::string(),
                                 std::string("F"),     std::string()})
      l.push_back(v);
  };
  // Taken from the list, so it follows added elements; the counts written further down are
  // literals and must be changed by hand.
  l.push_back(std::to_string(els.size()));
  for (const TEl& e : els) element(e);
  l.push_back("0");  // no fixed bracket pairs
  l.push_back("2");  // the comment (toggle) and the string (nested) sub-schemes
  // Without the toggle this sub-scheme is still written, because the count above is fixed at two;
  // only its second value changes, from "1" to "2". The "9" repeats the style of the block comment
  // element.
  for (const std::string& v : {std::string("comment"), std::string(WithToggle ? "1" : "2"), std::string("9"),
                               std::string("F"), std::string("0"), std::string(), std::string()})
    l.push_back(v);
  l.push_back("1");
  element({"End of comment", "\\*/", 9, 1});
  // Same seven-value layout as the comment sub-scheme, with the String element's style 17,
  // followed by its own element count.
  for (const char* v : {"string", "0", "17", "F", "0", "", ""}) l.push_back(v);
  l.push_back("1");
  element({"Escape", "\\\\.", 18, 0});
  std::string out;
  // An empty value becomes a bare CRLF, which keeps its place in the sequence.
  for (const std::string& line : l) out += line + "\r\n";
  return out;
}

}  // namespace benchscheme
