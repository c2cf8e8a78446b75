// Helpers of the regex compiler tests: matches of a regex in a text, the error a regex raises, and the graph
// a regex compiles to, written as text, before the optimiser runs (so that shape tests hold whether or not
// the optimiser rewrites the graph).
//
// The graph text: tokens of a chain separated by spaces, alternatives by " | ", group bodies in brackets
// with their kind ("(1 ...)" captures into group 1, "(?: ...)", "(?= ...)", "(?<= ...)", "(?> ...)");
// each token as its kind ('a' a character, x41 a byte, "ab" a text, [a-c] a class, ...), then its counts
// "{min,max}" when not {1,1}, "?" lazy, "+" possessive, "/i" when it ignores case, "<" when it reads
// backward, "^" in front when negated, "!" after a condition test or a conditional lookaround.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "PatternTestBuffers.h"
#include "pattern/VQRegexParser.h"
#include "platform/strings.h"

namespace regextest {

inline std::u16string W(const std::string& s) { return plat::Utf8ToUtf16(s); }
inline std::string N(const std::u16string& s) { return plat::Utf16ToUtf8(s); }

inline std::string Hex(int v) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, v < 256 ? "%02X" : "%04X", v);
  return buffer;
}

inline std::string CharText(char16_t c) {
  if (c >= 0x21 && c < 0x7F) return std::string(1, static_cast<char>(c));
  return "U+" + Hex(c);
}

// The members of a set as ranges ("a-cx"), or its size when it has many ranges.
inline std::string SetText(const TPatternChar* set) {
  if (!set) return "";
  std::string s;
  int ranges = 0;
  for (int c = set->Low; c <= set->High; ++c) {
    if (!set->Contains(static_cast<char16_t>(c))) continue;
    int last = c;
    while (last < set->High && set->Contains(static_cast<char16_t>(last + 1))) ++last;
    ++ranges;
    s += CharText(static_cast<char16_t>(c));
    if (last > c) s += (last > c + 1 ? "-" : "") + CharText(static_cast<char16_t>(last));
    c = last;
  }
  return ranges > 8 ? std::to_string(set->MemberCount()) + " chars" : s;
}

inline std::string BytesText(const TPatternBytes& bytes) {
  std::string s;
  for (int b = 0; b < 256; ++b) {
    if (!bytes.test(b)) continue;
    int last = b;
    while (last < 255 && bytes.test(last + 1)) ++last;
    s += "x" + Hex(b);
    if (last > b) s += (last > b + 1 ? "-x" : "x") + Hex(last);
    b = last;
  }
  return s;
}

std::string ChainText(const TPatternToken* t);

inline std::string GroupNumber(const TPatternGroup* g) { return g ? std::to_string(g->Number) : "?"; }

inline std::string TokenText(const TPatternToken* t) {
  std::string s;
  switch (t->Kind()) {
    case TTokenKind::Group: {
      std::string kind = t->CaptureGroup ? GroupNumber(t->CaptureGroup) + " " : "?: ";
      if (t->ZeroWidth) kind = std::string(t->Backward ? "?<" : "?") + (t->Negative ? "! " : "= ");
      if (t->Atomic) kind = "?> ";
      s = "(" + kind + ChainText(t->Child) + ")";
      break;
    }
    case TTokenKind::Fail: s = "FAIL"; break;
    case TTokenKind::Empty: s = t->BackRef || t->ElseBranch ? "UNBOUND" : "EMPTY"; break;
    case TTokenKind::Condition: s = "?(" + GroupNumber(t->Condition) + ")"; break;
    case TTokenKind::ClassWithBytes:
      s = std::string(t->Negated ? "^" : "") + "[" + BytesText(*t->ByteSet) + (t->CharSet ? " " : "") +
          SetText(t->CharSet) + "]";
      break;
    case TTokenKind::Class: s = std::string(t->Negated ? "^" : "") + "[" + SetText(t->CharSet) + "]"; break;
    case TTokenKind::AnyChar: s = "ANY"; break;
    case TTokenKind::Grapheme: s = "\\X"; break;
    case TTokenKind::LineBreak: s = "NL"; break;
    case TTokenKind::BackRef: s = "\\" + GroupNumber(t->BackRef); break;
    case TTokenKind::Placeholder: s = "%"; break;
    case TTokenKind::Text: s = "\"" + N(t->Text) + "\""; break;
    case TTokenKind::Categories: {
      char mask[16];
      std::snprintf(mask, sizeof mask, "%08X", t->Categories);
      s = std::string("cat:") + mask;
      break;
    }
    case TTokenKind::Script: s = std::string(t->Negated ? "^" : "") + "script:" + std::to_string(t->Script); break;
    case TTokenKind::Block: s = std::string(t->Negated ? "^" : "") + "block:" + std::to_string(t->Block); break;
    case TTokenKind::SearchStart: s = "\\G"; break;
    case TTokenKind::LineStart: s = "^"; break;
    case TTokenKind::LineEnd: s = "$"; break;
    case TTokenKind::FinalBreakEnd: s = "\\Z"; break;
    case TTokenKind::WordBoundary: s = "\\b" + std::to_string(t->WordBoundary); break;
    case TTokenKind::TermBoundary: s = "\\t" + std::to_string(t->TermBoundary); break;
    case TTokenKind::Byte: s = std::string(t->Negated ? "^" : "") + "x" + Hex(t->ByteValue); break;
    case TTokenKind::Char: s = std::string(t->Negated ? "^" : "") + "'" + CharText(t->Char) + "'"; break;
    case TTokenKind::SubjectStart: s = "\\A"; break;
    case TTokenKind::SubjectEnd: s = "\\z"; break;
  }
  if (t->MinCount != 1 || t->MaxCount != 1)
    s += "{" + std::to_string(t->MinCount) + "," + (t->MaxCount == kUnboundedCount ? "" : std::to_string(t->MaxCount)) +
         "}";
  if (t->Lazy) s += "?";
  if (t->Possessive) s += "+";
  if (t->IgnoreCase) s += "/i";
  if (t->Backward && t->Kind() != TTokenKind::SubjectStart && t->Kind() != TTokenKind::SearchStart &&
      t->Kind() != TTokenKind::LineStart && !t->ZeroWidth)
    s += "<";
  if (t->ElseBranch) s += "!";
  return s;
}

// A branch along Next, then its alternatives.
inline std::string ChainText(const TPatternToken* first) {
  std::string s;
  for (const TPatternToken* branch = first; branch; branch = branch->Alternative) {
    if (branch != first) s += " | ";
    for (const TPatternToken* t = branch; t; t = t->Next) s += (t == branch ? "" : " ") + TokenText(t);
  }
  return s;
}

// A parser that keeps the text of the graph as it stands before the optimiser's Finish.
class TShapeParser : public TRegexParser {
 public:
  TShapeParser() : TRegexParser(false, false, false) {}
  std::string Shape;

 protected:
  void ResolveForwardRefs(bool allowMissing) override {
    TRegexParser::ResolveForwardRefs(allowMissing);
    Shape = ChainText(Pattern->Root);
  }
};

inline std::string ShapeOf(const std::string& regex, const TRegexOptions* options = nullptr) {
  TShapeParser parser;
  parser.ParseString(W(regex), options);
  return parser.Shape;
}

// Every match as "[start,end)" in characters.
inline std::string MatchText(TPatternMatcher& m, const std::u16string& text) {
  TVQEditorDataUnicodeString data(text);
  std::string s;
  for (const TSpan& span : AllMatches(m, data, 2))
    s += "[" + std::to_string(span.first) + "," + std::to_string(span.second) + ")";
  return s;
}

inline std::string MatchesOf(TRegexParser& parser, const std::string& regex, const std::string& text,
                             const TRegexOptions* options = nullptr) {
  TPatternMatcher m(parser.ParseString(W(regex), options));
  return MatchText(m, W(text));
}

inline std::string MatchesOf(const std::string& regex, const std::string& text,
                             const TRegexOptions* options = nullptr) {
  TRegexParser parser(false, false, false);
  return MatchesOf(parser, regex, text, options);
}

// The error a regex raises: "message @start,end help" with the range in characters; "" when none.
inline std::string ErrorOf(TRegexParser& parser, const std::string& regex, const TRegexOptions* options = nullptr) {
  try {
    parser.ParseString(W(regex), options);
  } catch (const ERegexParser& e) {
    return N(e.Message()) + " @" + std::to_string(e.StartPos / 2) + "," + std::to_string(e.EndPos / 2) + " " +
           N(e.HelpTopic);
  }
  return "";
}

inline std::string ErrorOf(const std::string& regex, const TRegexOptions* options = nullptr) {
  TRegexParser parser(false, false, false);
  return ErrorOf(parser, regex, options);
}

}  // namespace regextest
