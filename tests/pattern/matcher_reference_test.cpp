// A differential test of the matcher against a slow, obviously correct reference: random patterns over a
// small syntax tree are built with the builder for the matcher and evaluated directly by a recursive
// continuation-passing backtracker, and the first match with every capture must agree.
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

#include "PatternTestBuffers.h"

namespace {

using B = TPatternBuilder;

struct Node {
  enum Kind {
    kChar,
    kClass,
    kAny,
    kSeq,
    kAlt,
    kRepeat,
    kCapture,
    kAtomic,
    kAhead,
    kNotAhead,
    kBehind,
    kBackRef,
    kEmpty,
    kCond,
    kAnchor,
    kBehindAny  // a lookbehind whose body may have any length (and holds no captures)
  };
  Kind kind;
  char16_t c = 0;
  std::u16string members;
  std::vector<std::unique_ptr<Node>> kids;
  int min = 0, max = 0;
  bool lazy = false, possessive = false;
  int group = 0;   // capture number, or the group a back-reference or a condition names
  int anchor = 0;  // 0 \A, 1 \z, 2 \b, 3 \B
};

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

// Random trees. Capture groups are numbered in the order they are opened (pre-order).
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}
  int groups = 0;

  std::unique_ptr<Node> Tree(int depth) {
    auto n = std::make_unique<Node>();
    const int choice = depth <= 0 ? static_cast<int>(rng_() % 3) : static_cast<int>(rng_() % 16);
    switch (choice) {
      case 0: n->kind = Node::kChar, n->c = Letter(); break;
      case 1: n->kind = Node::kClass, n->members = rng_() % 2 ? u"ab" : u"bc"; break;
      case 2: n->kind = rng_() % 4 ? Node::kChar : Node::kAny, n->c = Letter(); break;
      case 3:
      case 4:
        n->kind = Node::kSeq;
        for (int i = 0, m = 2 + rng_() % 2; i < m; ++i) n->kids.push_back(Tree(depth - 1));
        break;
      case 5:
        n->kind = Node::kAlt;
        for (int i = 0, m = 2 + rng_() % 2; i < m; ++i) n->kids.push_back(Tree(depth - 1));
        break;
      case 6:
      case 7: {
        n->kind = Node::kRepeat;
        static const int bounds[][2] = {{0, 1}, {0, kUnboundedCount}, {1, kUnboundedCount}, {2, 3}, {0, 2}};
        const auto& b = bounds[rng_() % std::size(bounds)];
        n->min = b[0], n->max = b[1];
        const int mode = rng_() % 4;
        n->lazy = mode == 1;
        n->possessive = mode == 2;
        n->kids.push_back(Tree(depth - 1));
        break;
      }
      case 8:
        n->kind = Node::kCapture;
        n->group = ++groups;
        n->kids.push_back(Tree(depth - 1));
        break;
      case 9:
        n->kind = rng_() % 2 ? Node::kAtomic : rng_() % 2 ? Node::kAhead : Node::kNotAhead;
        n->kids.push_back(Tree(depth - 1));
        break;
      case 10: {
        n->kind = Node::kBehind;
        auto body = std::make_unique<Node>();
        body->kind = Node::kSeq;
        for (int i = 0, m = 1 + rng_() % 2; i < m; ++i) body->kids.push_back(Tree(0));
        for (auto& kid : body->kids)
          if (kid->kind == Node::kAny) kid->kind = Node::kChar;
        n->kids.push_back(std::move(body));
        break;
      }
      case 11:
        n->kind = Node::kBehindAny;
        n->kids.push_back(Plain(depth - 1));
        break;
      case 12:
        n->kind = rng_() % 2 ? Node::kEmpty : Node::kAnchor;
        n->anchor = static_cast<int>(rng_() % 4);
        break;
      case 13:
        if (groups == 0) return Tree(depth);
        n->kind = Node::kCond;
        n->group = 1 + static_cast<int>(rng_() % groups);
        n->kids.push_back(Tree(depth - 1));
        n->kids.push_back(Tree(depth - 1));
        break;
      default:
        if (groups == 0) return Tree(depth);
        n->kind = Node::kBackRef;
        n->group = 1 + static_cast<int>(rng_() % groups);
        break;
    }
    return n;
  }

  // Characters, classes, sequences, alternatives and repetitions only.
  std::unique_ptr<Node> Plain(int depth) {
    auto n = std::make_unique<Node>();
    const int choice = depth <= 0 ? static_cast<int>(rng_() % 2) : static_cast<int>(rng_() % 5);
    switch (choice) {
      case 0: n->kind = Node::kChar, n->c = Letter(); break;
      case 1: n->kind = Node::kClass, n->members = u"ab"; break;
      case 2:
      case 3:
        n->kind = choice == 2 ? Node::kSeq : Node::kAlt;
        for (int i = 0; i < 2; ++i) n->kids.push_back(Plain(depth - 1));
        break;
      default:
        n->kind = Node::kRepeat;
        n->min = static_cast<int>(rng_() % 2);
        n->max = rng_() % 2 ? 2 : kUnboundedCount;
        n->lazy = rng_() % 3 == 0;
        n->kids.push_back(Plain(depth - 1));
        break;
    }
    return n;
  }

  std::u16string Text() {
    std::u16string s(rng_() % 12, u'a');
    for (char16_t& c : s) c = Letter();
    return s;
  }

 private:
  char16_t Letter() { return static_cast<char16_t>(u'a' + rng_() % 3); }
  std::mt19937 rng_;
};

// The tree as a regular expression, for the messages.
std::string Show(const Node& n) {
  switch (n.kind) {
    case Node::kChar: return std::string(1, static_cast<char>(n.c));
    case Node::kClass: return "[" + plat::Utf16ToUtf8(n.members) + "]";
    case Node::kAny: return "(?s:.)";
    case Node::kSeq: {
      std::string s = "(?:";
      for (const auto& kid : n.kids) s += Show(*kid);
      return s + ")";
    }
    case Node::kAlt: {
      std::string s = "(?:";
      for (size_t i = 0; i < n.kids.size(); ++i) s += (i ? "|" : "") + Show(*n.kids[i]);
      return s + ")";
    }
    case Node::kRepeat:
      return "(?:" + Show(*n.kids[0]) + "){" + std::to_string(n.min) + "," +
             (n.max == kUnboundedCount ? std::string() : std::to_string(n.max)) + "}" +
             (n.lazy         ? "?"
              : n.possessive ? "+"
                             : "");
    case Node::kCapture: return "(" + Show(*n.kids[0]) + ")";
    case Node::kAtomic: return "(?>" + Show(*n.kids[0]) + ")";
    case Node::kAhead: return "(?=" + Show(*n.kids[0]) + ")";
    case Node::kNotAhead: return "(?!" + Show(*n.kids[0]) + ")";
    case Node::kBehind: return "(?<=" + Show(*n.kids[0]) + ")";
    case Node::kBackRef: return "\\" + std::to_string(n.group);
    case Node::kBehindAny: return "(?<=" + Show(*n.kids[0]) + ")";
    case Node::kEmpty: return "(?:)";
    case Node::kCond: return "(?(" + std::to_string(n.group) + ")" + Show(*n.kids[0]) + "|" + Show(*n.kids[1]) + ")";
    case Node::kAnchor: return n.anchor == 0 ? "\\A" : n.anchor == 1 ? "\\z" : n.anchor == 2 ? "\\b" : "\\B";
  }
  return "?";
}

// The same tree through the builder.
void Build(const Node& n, B& b) {
  switch (n.kind) {
    case Node::kChar: b.Char(n.c); return;
    case Node::kClass: b.Class(n.members); return;
    case Node::kAny: b.Any(); return;
    case Node::kSeq:
      b.Open(B::kPlain);
      for (const auto& kid : n.kids) Build(*kid, b);
      b.Close();
      return;
    case Node::kAlt:
      b.Open(B::kPlain);
      for (size_t i = 0; i < n.kids.size(); ++i) {
        if (i) b.Or();
        Build(*n.kids[i], b);
      }
      b.Close();
      return;
    case Node::kRepeat: {
      const Node& body = *n.kids[0];
      const bool single = body.kind == Node::kChar || body.kind == Node::kClass || body.kind == Node::kAny;
      if (single) {
        Build(body, b);
      } else {
        b.Open(B::kPlain);
        Build(body, b);
        b.Close();
      }
      b.Repeat(n.min, n.max, n.lazy, n.possessive);
      return;
    }
    case Node::kCapture:
    case Node::kAtomic:
    case Node::kAhead:
    case Node::kNotAhead:
    case Node::kBehind: {
      static const B::TGroupKind kinds[] = {B::kCapture, B::kAtomic, B::kLookahead, B::kNegLookahead, B::kLookbehind};
      b.Open(kinds[n.kind - Node::kCapture]);
      Build(*n.kids[0], b);
      b.Close();
      return;
    }
    case Node::kBackRef: b.BackRef(n.group); return;
    case Node::kBehindAny:
      b.Open(B::kLookbehind);
      Build(*n.kids[0], b);
      b.Close();
      return;
    case Node::kEmpty: b.Empty(); return;
    case Node::kCond:
      b.Open(B::kPlain).Add(TPatternToken::CreateCondition(b.Group(n.group)));
      Build(*n.kids[0], b);
      b.Or();
      Build(*n.kids[1], b);
      b.Close();
      return;
    case Node::kAnchor: {
      static const auto make = [](int a) {
        return a == 0   ? TPatternToken::CreateSubjectEdge(true)
               : a == 1 ? TPatternToken::CreateSubjectEdge(false)
                        : TPatternToken::CreateWordBoundary(a == 2 ? kWordBoundary : kNotWordBoundary);
      };
      b.Add(make(n.anchor));
      return;
    }
  }
}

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
