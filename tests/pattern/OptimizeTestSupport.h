// Helpers of the optimiser tests: every match with its captures (to compare patterns with each other), a
// check that a rewritten graph is still well formed, and the graph written as text to pin its shape.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "PatternTestBuffers.h"
#include "pattern/VQPatternCheck.h"
#include "pattern/VQPatternOptimize.h"

// One match: its span and every numbered group's last capture (-1, -1 when it did not take part).
struct TMatchRecord {
  int64_t start = 0, end = 0;
  std::vector<std::pair<int64_t, int64_t>> groups;
  bool operator==(const TMatchRecord&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TMatchRecord& r) {
  os << "[" << r.start << "," << r.end << ")";
  for (const auto& [s, e] : r.groups) os << " (" << s << "," << e << ")";
  return os;
}

// Every match from FindInRangeLimited(start) on, then FindNext, at most 20; nullopt when a budget ran out.
inline std::optional<std::vector<TMatchRecord>> MatchesFrom(TPatternMatcher& m, TVQEditorData& data, int64_t start) {
  std::vector<TMatchRecord> out;
  int limit = 20;
  for (bool found = m.FindInRangeLimited(start, data.Size, false, &data, data.Size, 0); found && limit-- > 0;
       found = m.FindNext()) {
    TMatchRecord r{m.MatchStart.Offset, m.MatchEnd.Offset, {}};
    for (const TPatternGroup* g = m.Pattern->Groups->Next; g; g = g->Next)
      r.groups.emplace_back(g->LastStart(), g->LastEnd());
    out.push_back(std::move(r));
  }
  if (m.TooComplex) return std::nullopt;
  return out;
}

// The graph is well formed (see PatternGraphFault): a tree along its owning links (Child, owned Next,
// Alternative); a shared Next points into the same graph; a token with a Parent ends a branch of that group's
// body and has no Next.
inline void ExpectWellFormed(const TPattern& p) { EXPECT_EQ(PatternGraphFault(p), ""); }

// Calls visit for every token of Root and StartChecks once.
inline void ForEachToken(const TPattern& p, const std::function<void(const TPatternToken&)>& visit) {
  std::vector<const TPatternToken*> work;
  std::unordered_set<const TPatternToken*> seen;
  for (const TPatternToken* head : {p.Root, p.StartChecks})
    if (head) work.push_back(head);
  while (!work.empty()) {
    const TPatternToken* t = work.back();
    work.pop_back();
    if (!seen.insert(t).second) continue;
    visit(*t);
    for (const TPatternToken* link : {t->Child, t->Next, t->Alternative})
      if (link) work.push_back(link);
  }
}

// The graph as text, to pin the shapes: tokens in chain order; alternatives at one position in braces;
// groups in parentheses with their kind; counts, laziness and possessiveness as suffixes.
inline std::string Dump(const TPatternToken* t);

inline std::string DumpOne(const TPatternToken& t) {
  std::string s;
  if (t.Child) {
    s = t.Negative       ? (t.Backward ? "(?<!" : "(?!")
        : t.ZeroWidth    ? (t.Backward ? "(?<=" : "(?=")
        : t.Atomic       ? "(?>"
        : t.CaptureGroup ? "(#" + std::to_string(t.CaptureGroup->Number) + ":"
                         : "(";
    s += Dump(t.Child) + ")";
  } else {
    switch (t.Kind()) {
      case TTokenKind::Char: s = std::string(t.Negated ? "^" : "") + static_cast<char>(t.Char); break;
      case TTokenKind::Text: s = "\"" + plat::Utf16ToUtf8(t.Text) + "\""; break;
      case TTokenKind::Class: s = t.Negated ? "[^]" : "[]"; break;
      case TTokenKind::Empty: s = "()"; break;
      case TTokenKind::AnyChar: s = "."; break;
      case TTokenKind::SubjectStart: s = "\\A"; break;
      case TTokenKind::SearchStart: s = "\\G"; break;
      case TTokenKind::LineStart: s = "^"; break;
      case TTokenKind::WordBoundary: s = "\\b" + std::to_string(t.WordBoundary); break;
      case TTokenKind::TermBoundary: s = "\\t" + std::to_string(t.TermBoundary); break;
      case TTokenKind::LineEnd: s = "$"; break;
      case TTokenKind::FinalBreakEnd: s = "\\Z"; break;
      case TTokenKind::SubjectEnd: s = "\\z"; break;
      case TTokenKind::LineBreak: s = "\\R"; break;
      case TTokenKind::Categories: s = "\\p"; break;
      case TTokenKind::BackRef: s = "\\" + std::to_string(t.BackRef->Number); break;
      case TTokenKind::Condition: s = "?(" + std::to_string(t.Condition->Number) + ")"; break;
      case TTokenKind::Fail: s = "(*F)"; break;
      default: s = "?"; break;
    }
    if (t.ZeroWidth && !t.Anchor && !t.WordBoundary && !t.TermBoundary && !t.Condition) s = "=" + s;
    if (t.Backward && !t.Anchor) s = "<" + s;
    if (t.IgnoreCase) s += "/i";
    if (t.CaptureGroup) s = "#" + std::to_string(t.CaptureGroup->Number) + ":" + s;
  }
  if (t.MinCount != 1 || t.MaxCount != 1)
    s += "{" + std::to_string(t.MinCount) + "," +
         (t.MaxCount == kUnboundedCount ? std::string() : std::to_string(t.MaxCount)) + "}";
  if (t.Lazy) s += "?";
  if (t.Possessive) s += "+";
  return s;
}

inline std::string Dump(const TPatternToken* t) {
  std::string s;
  for (; t; t = t->Next) {
    if (!s.empty()) s += " ";
    if (!t->Alternative || t->ElseBranch) {
      s += DumpOne(*t);
      if (t->Parent) break;
      continue;
    }
    s += "{";
    for (const TPatternToken* a = t; a; a = a->Alternative) {
      s += (a == t ? "" : "|");
      s += DumpOne(*a);
      if (!a->Parent && a->Next) s += " " + Dump(a->Next);
    }
    return s + "}";
  }
  return s;
}
