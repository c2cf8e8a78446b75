// A differential test of the matcher against a slow, obviously correct reference: random patterns over a
// small syntax tree (PatternRandomTrees.h) are built with the builder for the matcher and evaluated directly
// by a recursive continuation-passing backtracker, and the first match with every capture must agree.
//
// The reference states the matcher's semantics plainly: alternatives in order; a quantifier greedy, lazy
// or possessive; an iteration of a repeated group that matches nothing ends the loop once the minimum is
// reached; a group captures its last iteration; atomic groups and lookarounds keep the captures made inside
// them and are never re-entered; a lookbehind body must end exactly at the position (a body that may have
// any length holds no captures, since which of its starts is taken is not the reference's business);
// a condition takes its first branch when its group took part. The seeds were run by the hundred thousand
// once; the test keeps a few thousand.
// The recursion is fine in a test: patterns and texts are tiny.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PatternRandomTrees.h"
#include "PatternTestBuffers.h"

namespace {

using namespace random_trees;

using Caps = std::vector<std::pair<int, int>>;  // per group: [start, end) or (-1, -1)
using Cont = std::function<bool(int)>;

class Reference {
 public:
  Reference(const std::u16string& text, int groups) : t_(text), caps_(groups + 1, {-1, -1}) {}
  const Caps& Captures() const { return caps_; }

  bool Match(const Node& n, int p, const Cont& k) {
    const Caps saved = caps_;
    if (Try(n, p, k)) return true;
    caps_ = saved;
    return false;
  }

 private:
  bool Try(const Node& n, int p, const Cont& k) {
    const int len = static_cast<int>(t_.size());
    switch (n.kind) {
      case Node::kChar: return p < len && t_[p] == n.c && k(p + 1);
      case Node::kClass: return p < len && n.members.find(t_[p]) != std::u16string::npos && k(p + 1);
      case Node::kAny: return p < len && k(p + 1);
      case Node::kSeq: return Seq(n, 0, p, k);
      case Node::kAlt:
        for (const auto& kid : n.kids)
          if (Match(*kid, p, k)) return true;
        return false;
      case Node::kCapture:
        return Match(*n.kids[0], p, [&](int q) {
          const auto old = caps_[n.group];
          caps_[n.group] = {p, q};
          if (k(q)) return true;
          caps_[n.group] = old;
          return false;
        });
      case Node::kRepeat:
        if (n.possessive) {
          int end = -1;
          if (!Loop(n, 0, p, [&](int q) { return end = q, true; })) return false;
          return k(end);
        }
        return Loop(n, 0, p, k);
      case Node::kAtomic: {
        int end = -1;
        if (!Match(*n.kids[0], p, [&](int q) { return end = q, true; })) return false;
        return k(end);
      }
      case Node::kAhead: return Match(*n.kids[0], p, [](int) { return true; }) && k(p);
      case Node::kNotAhead: {
        const Caps saved = caps_;
        const bool body = Match(*n.kids[0], p, [](int) { return true; });
        caps_ = saved;
        return !body && k(p);
      }
      case Node::kBehind: {
        const int length = FixedLength(*n.kids[0]);
        return p - length >= 0 && Match(*n.kids[0], p - length, [&](int q) { return q == p; }) && k(p);
      }
      case Node::kBehindAny:
        for (int s = p; s >= 0; --s)
          if (Match(*n.kids[0], s, [&](int q) { return q == p; })) return k(p);
        return false;
      case Node::kEmpty: return k(p);
      case Node::kCond: return Match(*n.kids[caps_[n.group].first >= 0 ? 0 : 1], p, k);
      case Node::kAnchor: {
        const bool before = p > 0, after = p < len;  // the texts hold word characters only
        const bool holds[] = {p == 0, p == len, before != after, before == after};
        return holds[n.anchor] && k(p);
      }
      case Node::kText:
      case Node::kNotBehind:
      case Node::kCategories:
      case Node::kLineBreak:
      case Node::kLookCond: ADD_FAILURE() << "the reference knows only the plain generator's kinds"; return false;
      case Node::kBackRef: {
        const auto [s, e] = caps_[n.group];
        if (s < 0) return false;
        const int length = e - s;
        return p + length <= len && t_.compare(p, length, t_, s, length) == 0 && k(p + length);
      }
    }
    return false;
  }

  bool Seq(const Node& n, size_t i, int p, const Cont& k) {
    if (i == n.kids.size()) return k(p);
    return Match(*n.kids[i], p, [&](int q) { return Seq(n, i + 1, q, k); });
  }

  // count iterations done, the last one ending at p.
  bool Loop(const Node& n, int count, int p, const Cont& k) {
    const Node& body = *n.kids[0];
    auto iterate = [&] {
      return count < n.max && Match(body, p, [&](int q) {
               const int c = count + 1;
               if (c < n.min) return Loop(n, c, q, k);
               if (c >= n.max || q == p) return k(q);
               return Loop(n, c, q, k);
             });
    };
    if (n.lazy) return (count >= n.min && k(p)) || iterate();
    return iterate() || (count >= n.min && k(p));
  }

  static int FixedLength(const Node& n) {
    if (n.kind == Node::kSeq) {
      int sum = 0;
      for (const auto& kid : n.kids) sum += FixedLength(*kid);
      return sum;
    }
    return 1;  // lookbehind bodies are made of characters and classes only
  }

  const std::u16string& t_;
  Caps caps_;
};

}  // namespace

TEST(MatcherReference, FirstMatchAndCapturesAgreeOnRandomPatterns) {
  int compared = 0, found = 0;
  for (uint32_t seed = 1; seed <= 5000; ++seed) {
    Generator gen(seed);
    auto tree = gen.Tree(4);
    const int groups = gen.groups;
    B b;
    Build(*tree, b);
    for (int g = 1; g <= groups; ++g) b.Group(g);
    TPatternMatcher m(b.Finish());
    for (int round = 0; round < 4; ++round) {
      const std::u16string text = gen.Text();
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " " << Show(*tree) << " in \"" << plat::Utf16ToUtf8(text)
                                        << "\"");
      // The reference: the leftmost start at which the tree matches, the first way by priority.
      bool refFound = false;
      int refStart = -1, refEnd = -1;
      Caps refCaps;
      for (int start = 0; start <= static_cast<int>(text.size()) && !refFound; ++start) {
        Reference r(text, groups);
        if (r.Match(*tree, start, [&](int q) { return refEnd = q, true; })) {
          refFound = true;
          refStart = start;
          refCaps = r.Captures();
        }
      }
      TVQEditorDataUnicodeString data(text);
      const bool matcherFound = m.FindFirst(&data);
      if (m.TooComplex) continue;  // a budget verdict, not an answer
      ASSERT_EQ(matcherFound, refFound);
      ++compared;
      if (!refFound) continue;
      ++found;
      EXPECT_EQ(m.MatchStart.Offset / 2, refStart);
      EXPECT_EQ(m.MatchEnd.Offset / 2, refEnd);
      for (int g = 1; g <= groups; ++g) {
        const TPatternGroup* group = m.Pattern->Groups->FindByNumber(g);
        const bool took = group->TookPart();
        EXPECT_EQ(took, refCaps[g].first >= 0) << "group " << g;
        if (took && refCaps[g].first >= 0) {
          const int64_t a = std::min(group->LastStart(), group->LastEnd()) / 2;
          const int64_t e = std::max(group->LastStart(), group->LastEnd()) / 2;
          EXPECT_EQ(a, refCaps[g].first) << "group " << g;
          EXPECT_EQ(e, refCaps[g].second) << "group " << g;
        }
      }
      // The generic reading path over a byte buffer gives the same match.
      TPatternTestBytes bytes(UnicodeToByteString(text), 0, true);
      const bool bytesFound = m.FindFirst(&bytes);
      if (!m.TooComplex) {
        ASSERT_TRUE(bytesFound);
        EXPECT_EQ(m.MatchStart.Offset, refStart);
        EXPECT_EQ(m.MatchEnd.Offset, refEnd);
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(found, compared / 4);  // the generator makes patterns that do match
}
