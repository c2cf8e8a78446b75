// A small programmatic builder of pattern graphs.
//
// Tests, benchmarks and tools build patterns with it the way a compiler would, without any syntax:
// tokens are appended one after another, the last one can be quantified, groups are opened and closed,
// and "|" starts a new alternative. It does the linking that is easy to get wrong by hand: alternatives
// chained from the first token of each branch, the Parent link on every branch end, and the bodies of
// lookbehinds (and of the groups inside them) chained from their last token to their first with their
// tokens marked Backward, so that the matcher reads them leftward.
//
//   TPatternBuilder b;
//   b.Open(kCapture).Char(u'a').Or().Text(u"bc").Close().Star().Char(u'x');  // (a|bc)*x
//   std::unique_ptr<TPattern> p = b.Finish();
//
// Nothing is optimised: the graph is exactly what was appended.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "pattern/VQPattern.h"

class TPatternBuilder {
 public:
  enum TGroupKind : uint8_t {
    kPlain,          // (?: )
    kCapture,        // ( ), numbered in the order opened
    kLookahead,      // (?= )
    kNegLookahead,   // (?! )
    kLookbehind,     // (?<= )
    kNegLookbehind,  // (?<! )
    kAtomic,         // (?> )
  };

  TPatternBuilder();
  ~TPatternBuilder();
  TPatternBuilder(const TPatternBuilder&) = delete;
  TPatternBuilder& operator=(const TPatternBuilder&) = delete;

  // Appends any token (the graph takes it over).
  TPatternBuilder& Add(TPatternToken* token);
  TPatternBuilder& Char(char16_t c, bool ignoreCase = false);
  TPatternBuilder& NotChar(char16_t c, bool ignoreCase = false);
  TPatternBuilder& Text(std::u16string_view s, bool ignoreCase = false);
  TPatternBuilder& Byte(uint8_t b, bool ignoreCase = false);
  TPatternBuilder& Any();  // any character, line breaks included
  TPatternBuilder& Dot();  // any character but LF, VT, FF, CR (the shared line-break set, negated)
  // A class of the listed characters (any order), or one of the shared sets.
  TPatternBuilder& Class(std::u16string_view members, bool negated = false);
  TPatternBuilder& Class(TSharedCharSet set, bool negated = false);
  TPatternBuilder& Empty();
  TPatternBuilder& BackRef(int number, bool ignoreCase = false);

  // Quantifiers of the token appended last (a closed group counts as one token).
  TPatternBuilder& Repeat(int32_t min, int32_t max, bool lazy = false, bool possessive = false);
  TPatternBuilder& Star() { return Repeat(0, kUnboundedCount); }
  TPatternBuilder& Plus() { return Repeat(1, kUnboundedCount); }
  TPatternBuilder& Optional() { return Repeat(0, 1); }
  TPatternBuilder& Lazy();
  TPatternBuilder& Possessive();
  // The last token records its match (all repetitions) in group number (created when new).
  TPatternBuilder& CaptureLast(int number);

  TPatternBuilder& Open(TGroupKind kind);
  TPatternBuilder& Close();
  TPatternBuilder& Or();

  TPatternToken* Last() const { return last_; }
  // The group of that number (created when new); 0 is the whole match.
  TPatternGroup* Group(int number);
  TPattern& Pattern() { return *pattern_; }

  // Closes the top level and hands the pattern over; the builder is spent afterwards.
  std::unique_ptr<TPattern> Finish();

 private:
  struct Frame {
    TPatternToken* group = nullptr;       // nullptr at the top level
    bool backward = false;                // the body is chained from its last token to its first
    TPatternToken* branchHead = nullptr;  // first token of the current branch in chain order
    TPatternToken* branchTail = nullptr;  // last token in chain order
    TPatternToken* prevBranch = nullptr;  // head of the previous branch (its Alternative links here)
    bool pendingAlternative = false;
  };

  void EndBranch(Frame& f);
  TPatternToken** HeadSlot(Frame& f);

  std::unique_ptr<TPattern> pattern_;
  std::vector<Frame> frames_;
  TPatternToken* last_ = nullptr;
  int captures_ = 0;
};
