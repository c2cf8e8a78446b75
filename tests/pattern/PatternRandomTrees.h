// Random patterns for the differential tests: a small syntax tree (Node), a seeded generator of trees, the
// tree as a regular expression for failure messages (Show), and the tree built into a pattern graph with
// the builder (Build).
//
// The plain generator makes what the matcher's recursive reference understands: letters a to c, classes,
// sequences, alternatives, repetitions of every mode, captures, atomic groups, lookarounds, conditions,
// back-references and the anchors \A \z \b \B. The wide generator (for tests that compare the matcher with
// itself, such as optimised against unoptimised graphs) mixes in what the reference does not model: texts,
// case-insensitive literals, negated characters and classes, categories, line breaks and the other anchors
// and boundaries, negative lookbehinds, conditionals on lookarounds, alternatives that share a leading
// part, and texts over a wider alphabet. The plain generator never draws a number for the wide kinds, so a seed of the
// reference test always gives the same pattern.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pattern/VQPatternBuilder.h"
#include "platform/strings.h"

namespace random_trees {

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
    kBehindAny,  // a lookbehind whose body may have any length (and holds no captures)
    // Wide kinds only.
    kText,
    kNotBehind,
    kCategories,
    kLineBreak,
    kLookCond,  // a conditional on a lookaround: kids condition body, then branch, else branch
  };
  Kind kind;
  char16_t c = 0;
  std::u16string members;  // of a class; the text of a text
  std::vector<std::unique_ptr<Node>> kids;
  int min = 0, max = 0;
  bool lazy = false, possessive = false;
  bool ignoreCase = false;  // characters, texts, back-references
  bool negated = false;     // characters and classes
  uint32_t mask = 0;        // categories
  int group = 0;            // capture number, or the group a back-reference or a condition names
  // 0 \A, 1 \z, 2 \b, 3 \B; wide: 4 \G, 5 ^, 6 $, 7 word start, 8 word end, 9 \Z, 10 term start, 11 term end
  int anchor = 0;

  std::unique_ptr<Node> Clone() const {
    auto n = std::make_unique<Node>();
    n->kind = kind, n->c = c, n->members = members, n->min = min, n->max = max, n->lazy = lazy;
    n->possessive = possessive, n->ignoreCase = ignoreCase, n->negated = negated, n->mask = mask;
    n->group = group, n->anchor = anchor;
    for (const auto& kid : kids) n->kids.push_back(kid->Clone());
    return n;
  }
};

// Random trees. Capture groups are numbered in the order they are opened (pre-order).
class Generator {
 public:
  explicit Generator(uint32_t seed, bool wide = false) : rng_(seed), wide_(wide) {}
  int groups = 0;

  std::unique_ptr<Node> Tree(int depth) {
    if (wide_ && rng_() % 3 == 0) return WideTree(depth);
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
    for (char16_t& c : s) c = wide_ ? WideLetter() : Letter();
    return s;
  }

  // A token in front of a whole tree: nothing, or one of the starts the optimiser looks at (a lookbehind,
  // a boundary, \A, \G, a line start, an any-character run). Wide generators only.
  std::unique_ptr<Node> Lead(std::unique_ptr<Node> tree) {
    const int choice = static_cast<int>(rng_() % 12);
    if (choice >= 6) return tree;
    auto lead = std::make_unique<Node>();
    switch (choice) {
      case 0:
        lead->kind = rng_() % 3 ? Node::kBehind : Node::kNotBehind;
        lead->kids.push_back(FixedBody());
        break;
      case 1: lead->kind = Node::kAnchor, lead->anchor = rng_() % 2 ? 2 : 7; break;
      case 2: lead->kind = Node::kAnchor, lead->anchor = rng_() % 2 ? 0 : 4; break;
      case 3: lead->kind = Node::kAnchor, lead->anchor = 5; break;
      case 4: {
        lead->kind = Node::kRepeat, lead->min = 0, lead->max = kUnboundedCount, lead->lazy = rng_() % 2;
        auto any = std::make_unique<Node>();
        any->kind = Node::kAny;
        lead->kids.push_back(std::move(any));
        break;
      }
      default: lead->kind = Node::kAnchor, lead->anchor = 10; break;
    }
    auto seq = std::make_unique<Node>();
    seq->kind = Node::kSeq;
    seq->kids.push_back(std::move(lead));
    seq->kids.push_back(std::move(tree));
    return seq;
  }

 private:
  std::unique_ptr<Node> WideTree(int depth) {
    auto n = std::make_unique<Node>();
    switch (rng_() % (depth <= 0 ? 5 : 10)) {
      case 0:
        n->kind = Node::kText, n->ignoreCase = rng_() % 3 == 0;
        for (int i = 0, m = 2 + rng_() % 2; i < m; ++i) n->members += WideLetter();
        break;
      case 1:
        n->kind = Node::kChar, n->c = WideLetter(), n->ignoreCase = rng_() % 2, n->negated = rng_() % 4 == 0;
        break;
      case 2: {
        static const char16_t* const classes[] = {u"ab", u"1", u"a1", u" \n", u"AB", u"c"};
        n->kind = Node::kClass, n->members = classes[rng_() % std::size(classes)], n->negated = rng_() % 3 == 0;
        break;
      }
      case 3:
        if (rng_() % 2) {
          static const uint32_t masks[] = {1u << 1, 1u << 0, 1u << 8, (1u << 22) | (1u << 25), 0xF1F};
          n->kind = Node::kCategories, n->mask = masks[rng_() % std::size(masks)];
        } else {
          n->kind = rng_() % 3 ? Node::kAnchor : Node::kLineBreak, n->anchor = 4 + static_cast<int>(rng_() % 8);
        }
        break;
      case 4:
        n->kind = Node::kNotBehind;
        n->kids.push_back(FixedBody());
        break;
      case 5:
      case 6: {
        // Alternatives that share their first part, and one that does not.
        n->kind = Node::kAlt;
        auto prefix = Tree(depth - 2);
        for (int i = 0, m = 2 + rng_() % 3; i < m; ++i) {
          auto branch = std::make_unique<Node>();
          branch->kind = Node::kSeq;
          branch->kids.push_back(rng_() % 4 ? prefix->Clone() : Tree(depth - 2));
          if (rng_() % 4) branch->kids.push_back(Tree(depth - 2));
          n->kids.push_back(std::move(branch));
        }
        break;
      }
      case 7:
        if (groups == 0) return Tree(depth);
        n->kind = Node::kBackRef, n->ignoreCase = true;
        n->group = 1 + static_cast<int>(rng_() % groups);
        break;
      case 8: {
        n->kind = Node::kLookCond;
        n->anchor = static_cast<int>(rng_() % 4);  // (?=, (?!, (?<=, (?<!
        n->kids.push_back(n->anchor < 2 ? Tree(0) : FixedBody());
        n->kids.push_back(Tree(depth - 1));
        auto empty = std::make_unique<Node>();
        empty->kind = Node::kEmpty;
        n->kids.push_back(rng_() % 3 ? Tree(depth - 1) : std::move(empty));
        break;
      }
      default: {
        // A repetition followed by something it may or may not overlap.
        n->kind = Node::kSeq;
        auto rep = std::make_unique<Node>();
        rep->kind = Node::kRepeat, rep->min = static_cast<int>(rng_() % 2), rep->max = kUnboundedCount;
        rep->kids.push_back(WideTree(0));
        n->kids.push_back(std::move(rep));
        n->kids.push_back(Tree(depth - 1));
        break;
      }
    }
    return n;
  }

  // One or two fixed-width tokens for a lookbehind.
  std::unique_ptr<Node> FixedBody() {
    auto body = std::make_unique<Node>();
    body->kind = Node::kSeq;
    for (int i = 0, m = 1 + rng_() % 2; i < m; ++i) {
      auto kid = std::make_unique<Node>();
      kid->kind = rng_() % 3 ? Node::kChar : Node::kClass;
      kid->c = WideLetter();
      kid->members = u"ab";
      body->kids.push_back(std::move(kid));
    }
    return body;
  }

  char16_t Letter() { return static_cast<char16_t>(u'a' + rng_() % 3); }
  char16_t WideLetter() {
    static const char16_t letters[] = u"abcaAB1 \n";
    return letters[rng_() % (std::size(letters) - 1)];
  }
  std::mt19937 rng_;
  bool wide_;
};

// The tree as a regular expression, for the messages.
inline std::string Show(const Node& n) {
  const auto text = [](std::u16string_view s) {
    std::string r;
    for (char16_t c : s) r += c == u'\n' ? std::string("\\n") : std::string(1, static_cast<char>(c));
    return r;
  };
  switch (n.kind) {
    case Node::kChar: {
      const std::string c = n.negated ? "[^" + text({&n.c, 1}) + "]" : text({&n.c, 1});
      return n.ignoreCase ? "(?i:" + c + ")" : c;
    }
    case Node::kClass: return std::string(n.negated ? "[^" : "[") + text(n.members) + "]";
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
    case Node::kBehind:
    case Node::kBehindAny: return "(?<=" + Show(*n.kids[0]) + ")";
    case Node::kNotBehind: return "(?<!" + Show(*n.kids[0]) + ")";
    case Node::kBackRef: return (n.ignoreCase ? "(?i:\\" : "(?:\\") + std::to_string(n.group) + ")";
    case Node::kEmpty: return "(?:)";
    case Node::kCond: return "(?(" + std::to_string(n.group) + ")" + Show(*n.kids[0]) + "|" + Show(*n.kids[1]) + ")";
    case Node::kAnchor: {
      static const char* const names[] = {"\\A",    "\\z", "\\b", "\\B", "\\G",         "(?m:^)",
                                          "(?m:$)", "\\<", "\\>", "\\Z", "[[:<term:]]", "[[:term>:]]"};
      return names[n.anchor];
    }
    case Node::kText: return (n.ignoreCase ? "(?i:" : "(?:") + text(n.members) + ")";
    case Node::kCategories: return "\\p{mask " + std::to_string(n.mask) + "}";
    case Node::kLineBreak: return "\\R";
    case Node::kLookCond: {
      static const char* const opens[] = {"(?(?=", "(?(?!", "(?(?<=", "(?(?<!"};
      return opens[n.anchor] + Show(*n.kids[0]) + ")" + Show(*n.kids[1]) + "|" + Show(*n.kids[2]) + ")";
    }
  }
  return "?";
}

// The same tree through the builder.
inline void Build(const Node& n, B& b) {
  switch (n.kind) {
    case Node::kChar: b.Add(TPatternToken::CreateChar(n.c, n.negated, n.ignoreCase)); return;
    case Node::kClass: b.Class(n.members, n.negated); return;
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
      const bool single = body.kind == Node::kChar || body.kind == Node::kClass || body.kind == Node::kAny ||
                          body.kind == Node::kText || body.kind == Node::kCategories;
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
    case Node::kBackRef: b.BackRef(n.group, n.ignoreCase); return;
    case Node::kBehindAny:
    case Node::kNotBehind:
      b.Open(n.kind == Node::kNotBehind ? B::kNegLookbehind : B::kLookbehind);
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
      static const auto make = [](int a) -> TPatternToken* {
        switch (a) {
          case 0: return TPatternToken::CreateSubjectEdge(true);
          case 1: return TPatternToken::CreateSubjectEdge(false);
          case 2: return TPatternToken::CreateWordBoundary(kWordBoundary);
          case 3: return TPatternToken::CreateWordBoundary(kNotWordBoundary);
          case 4: return TPatternToken::CreateSearchStart();
          case 5: return TPatternToken::CreateLineStart();
          case 6: return TPatternToken::CreateLineEnd();
          case 7: return TPatternToken::CreateWordBoundary(kWordStart);
          case 8: return TPatternToken::CreateWordBoundary(kWordEnd);
          case 9: return TPatternToken::CreateFinalBreakEnd();
          case 10: return TPatternToken::CreateTermBoundary(kWordStart);
          default: return TPatternToken::CreateTermBoundary(kWordEnd);
        }
      };
      b.Add(make(n.anchor));
      return;
    }
    case Node::kText: b.Text(n.members, n.ignoreCase); return;
    case Node::kCategories: b.Add(TPatternToken::CreateCategories(n.mask)); return;
    case Node::kLineBreak: b.Add(TPatternToken::CreateLineBreak()); return;
    case Node::kLookCond: {
      // The lookaround heads the first branch of a group; its Alternative, the second branch, is its else
      // branch.
      static const B::TGroupKind kinds[] = {B::kLookahead, B::kNegLookahead, B::kLookbehind, B::kNegLookbehind};
      b.Open(B::kPlain).Open(kinds[n.anchor]);
      Build(*n.kids[0], b);
      b.Close().Last()->ElseBranch = true;
      Build(*n.kids[1], b);
      b.Or();
      Build(*n.kids[2], b);
      b.Close();
      return;
    }
  }
}

}  // namespace random_trees
