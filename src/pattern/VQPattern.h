// A compiled pattern: the token graph, its capture groups and what the optimiser learnt about it.
//
// A pattern is built by a compiler, finished by the optimiser and then only read by a matcher, except for
// the capture state kept in its groups. That state makes a pattern single-threaded: every worker thread
// runs its own Copy, in which the shared character sets stay shared and everything else is new.
//
// Graphs come from user input, so every walk here (free, copy, the wrappers, the line-break question)
// uses an explicit work list: a nesting of any depth costs heap, never native stack.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pattern/VQPatternChar.h"
#include "pattern/VQPatternGroup.h"
#include "pattern/VQPatternTextScan.h"
#include "pattern/VQPatternToken.h"

struct TByteScanPlan;  // VQPatternByteScan.h
struct TShapeTable;    // VQPatternShapeScan.h
struct TShapeBytes;    // VQPatternShapeScan.h

// Called for every token copied by TPattern::Copy, so the caller can carry over per-token data (hooks
// and Tag are not copied by the pattern itself).
using TPatternCopyCallback = void (*)(void* tag, const TPatternToken& source, TPatternToken& copy);

// Invariant: Groups is never null; its first group is number 0 without a name (the whole match). The
// pattern owns Groups, Root, StartChecks and FirstChars; NamedGroups lists groups it may not own.
class TPattern {
 public:
  bool WholeWords = false;
  TPatternGroup* Groups;                     // owned chain; group 0 first
  std::vector<TPatternGroup*> NamedGroups;   // groups reachable by name (not owned)
  TPatternToken* Root = nullptr;             // first token; nullptr matches the empty string at once
  TPatternToken* StartChecks = nullptr;      // zero-width tests run at the start of every match found
  std::unique_ptr<TPatternChar> FirstChars;  // characters that can start a match, when known
  bool FirstCharsNegated = false;            // FirstChars lists the characters that cannot start one
  bool Anchored = false;                     // a match can only start at the start of the search range

  // What the matcher learnt about this pattern on its first search (a pattern is finished before it is
  // searched and not changed afterwards); a copy starts without it.
  struct TMatcherHints {
    bool Analyzed = false;
    // The first token when attempts inside its run may be skipped after a failed attempt, else nullptr.
    const TPatternToken* FirstRunToken = nullptr;
    // The first token when it reads one character of a set a fixed number of times and the token after it
    // must begin with a character outside that set: a match can start only where the run of the set's
    // characters is exactly that long, so each run gets one attempt at most. Else nullptr.
    const TPatternToken* FixedRunToken = nullptr;
    // The pattern starts by capturing one character and reading it back at once ("(\w)\1", case kept): a
    // match starts only where a code unit equals the next one, or at a surrogate.
    bool DoubledStart = false;
    // ---- Attempt checks ----
    // The front of the pattern as a chain of steps whose outcome does not depend on backtracking: repetitions
    // of one-character tokens that the token after them cannot begin inside of (so they always take their
    // whole run), texts, word-boundary tests, groups matched once and back-references to captures made in the
    // chain. Where one of these steps fails no match starts, and the scan for a start goes on without an
    // attempt there. Empty when the front holds fewer than two such steps.
    struct TAttemptStep {
      enum class TKind : uint8_t { Read, Text, Boundary, Open, Close, BackRef };
      TKind Kind = TKind::Read;
      const TPatternToken* Token = nullptr;
      int32_t Slot = -1;  // Open, Close, BackRef: the capture, numbered in the order the chain opens them
      bool Last = false;  // Read: the token after it may begin inside its run; the check ends after it
    };
    std::vector<TAttemptStep> AttemptSteps;
    // For an unanchored pattern: the literal every match starts with (empty when there is none); else,
    // when the pattern has no FirstChars of its own, the characters a match can start with (nullptr when
    // unknown).
    TTextScanLiteral Prefix;
    std::unique_ptr<TPatternChar> FirstChars;
    // The set scanned for (the pattern's FirstChars, negated as they are, or the one above) as the code units
    // at which such a character can begin (TPatternChar::StartUnits): the scans look at one unit at a time.
    std::unique_ptr<TPatternChar> ScanUnits;
    // The members of ScanUnits when at most kMaxScanUnits and not negated.
    std::vector<char16_t> FirstUnits;
    // The word-boundary tests that the pattern (without alternatives at its root) starts with: a place
    // where one fails starts no match.
    std::vector<const TPatternToken*> LeadingBoundaries;
    // The token after those tests when they capture nothing and something follows them: where the scan
    // found every one of them holding, the attempt begins there instead of testing them again.
    const TPatternToken* AfterBoundaries = nullptr;
    // With alternatives at the root that all begin with a literal (at most kMaxBranchPrefixes of them): those
    // literals, lowercased where their branch ignores case; empty otherwise.
    std::vector<TTextScanLiteral> BranchPrefixes;
    // For the scan of UTF-16 text for those literals: each one's anchor, the place in it whose code unit is
    // likely the rarest, with the units that may stand there; and all those units together, when at most
    // kMaxScanUnits (else empty, and the scan is not made).
    struct TBranchAnchor {
      int64_t Offset = 0;
      std::vector<char16_t> Units;
    };
    std::vector<TBranchAnchor> BranchAnchors;
    std::vector<char16_t> BranchUnits;
    // For an unanchored pattern without alternatives at its root and without hooks, whose literal prefix is
    // empty and which starts with single-character tokens (at most one of them of a variable count, behind
    // word-boundary tests perhaps) followed by a literal worth scanning for (the "@" of "\w+@\w+", the "-"
    // of "\d{4}-\d{2}"): that literal, the code units the tokens before it may read, and the fewest and the
    // most code units they read (MaxBefore -1: no bound). A match then starts at most MaxBefore units before
    // an occurrence, only where every unit up to it may be read by those tokens. Literal.Text is empty
    // when there is none.
    struct TInnerLiteral {
      TTextScanLiteral Literal;
      std::unique_ptr<std::bitset<0x10000>> Before;
      int64_t MinBefore = 0;
      int64_t MaxBefore = -1;
    };
    TInnerLiteral Inner;
    // When the tests at the start of every match include a lookbehind of a literal (a folded "(?<=\()", or
    // "(?<=struct )"), that literal, if worth scanning for: a match starts only right after it. Empty otherwise.
    TTextScanLiteral Behind;
    // With alternatives at the root: each branch with the characters it can start with.
    std::vector<std::pair<const TPatternToken*, std::unique_ptr<TPatternChar>>> Branches;
    // Greedy single-character repetitions followed by a chain of fixed width that ends the pattern with the
    // end-of-text test (".*\.cpp\z", the form of a file mask), each with the chain's width in code units: in a
    // UTF-16 text such a repetition gives back only to where the chain ends at the end of the text.
    std::vector<std::pair<const TPatternToken*, int64_t>> EndTails;
    // Lazy unbounded repetitions of one character that read every character but a few Stops (at most
    // kMaxScanUnits code units, no surrogate, every pair read), followed by a Literal: after one more repetition
    // the repetition runs on to the next occurrence of the literal or the next stop, whichever comes first.
    struct TLazySpan {
      const TPatternToken* Token = nullptr;
      std::vector<char16_t> Stops;
      TTextScanLiteral Literal;
      std::vector<std::shared_ptr<const TByteScanPlan>> ByteScans;  // of Literal, one per data format
    };
    std::vector<TLazySpan> LazySpans;
    // What every match reads forward: sets of literals (each lowercased when IgnoreCase), every match reading
    // at least one literal of each set, inside groups that must match and across alternatives alike ("(a|aa)+c"
    // needs "c"; "(foo|bar)\d+baz" needs "baz" and one of "foo" and "bar"). Listed set by set, the sets in the
    // order the pattern reads them; empty when nothing is known. An attempt that runs long looks for them ahead
    // first: where the rest of the text lacks every literal of a set, no attempt there or later can match, and
    // the search ends at once.
    struct TRequiredLiteral {
      std::u16string Text;
      bool IgnoreCase = false;
      int32_t Set = 0;
    };
    std::vector<TRequiredLiteral> Required;
    // The byte scans prepared for the data formats searched so far, one per format: of the start (Prefix or
    // a set), of the Inner literal and of the Behind literal.
    std::vector<std::shared_ptr<const TByteScanPlan>> ByteScans;
    std::vector<std::shared_ptr<const TByteScanPlan>> InnerByteScans;
    std::vector<std::shared_ptr<const TByteScanPlan>> BehindByteScans;
    // The prefilter of BranchPrefixes over UTF-16 text read as its bytes (UTF-16 LE), made at the first scan
    // of such text; its Multi.Count is 0 when it has none.
    std::shared_ptr<const TByteScanPlan> TextBranchScan;
    // For an unanchored pattern without hooks and without a literal the scans above look for: the chain of
    // repeated one-character tokens it begins with ("\w{5}\s+\w{5}"), each beginning only with characters
    // that the token before it never reads, at least two and at most kMaxShapeSteps of them; empty when there
    // is none. The byte tables of the scan over that chain, one per data format searched (VQPatternShapeScan.h).
    std::vector<const TPatternToken*> Shape;
    std::vector<std::shared_ptr<const TShapeTable>> ShapeTables;
    // For an unanchored pattern that is one greedy repetition of a one-character test, at least once, without
    // captures, hooks, start checks or whole words ("\w+", "[a-z]{3,}"): that token, else nullptr. Its matches
    // are the runs of the test's characters, found by a table over the units of memory-held text.
    const TPatternToken* ClassRun = nullptr;
    // The table of that search for the layout last searched: per byte (or code unit below 256) 0 when the test
    // fails, 1 when it holds, 2 when the unit may begin a longer character that the general matcher reads.
    std::array<uint8_t, 256> ClassRunTable{};
    // The units the table holds in, as bit sets by the low four bits of a unit: for units below 0x80 (bit n of
    // entry k: the unit 16n + k) and then for the units 0x80 to 0xFF, so that a vector of units is tested by two
    // byte shuffles each.
    std::array<uint8_t, 32> ClassRunNibbles{};
    int ClassRunLayout = -1;  // the layout the table was made for (-1: none yet)
    const char16_t* ClassRunCodePage = nullptr;
  };
  mutable TMatcherHints MatcherHints;

  TPattern();
  ~TPattern();
  TPattern(const TPattern&) = delete;
  TPattern& operator=(const TPattern&) = delete;

  // Appends group at the end of the Groups chain (the pattern owns it from then on).
  void AddGroup(TPatternGroup* group);
  // Lists group among the named groups unless it is listed already.
  void AddNamedGroup(TPatternGroup* group);
  int NamedGroupCount() const { return static_cast<int>(NamedGroups.size()); }
  TPatternGroup* NamedGroup(int i) const { return NamedGroups[i]; }

  // A deep copy for another thread. Groups map to the group at the same place of newExternal when found
  // by walking oldExternal in step with it, else to the same place of the copy's own chain (a group in
  // neither chain stays referenced as it is). Named groups are looked up by name in newExternal, else
  // mapped like the other groups. Shared character sets stay shared; all other sets are cloned.
  std::unique_ptr<TPattern> Copy(TPatternGroup* oldExternal = nullptr, TPatternGroup* newExternal = nullptr,
                                 TPatternCopyCallback callback = nullptr, void* tag = nullptr) const;

  // Each token of the Root chain's Text, or its Char, repeated MinCount times.
  std::u16string GetLiteralText() const;
  // True when the pattern is a plain chain of characters and texts of fixed counts in one case mode. The
  // first token's IgnoreCase must equal ignoreCase; when it differs and mayAdopt is set, ignoreCase takes
  // the pattern's mode instead of failing.
  bool IsLiteral(bool& ignoreCase, bool mayAdopt) const;

  // The optimiser: rewrites the graph after a compiler built it so that the matcher does less work,
  // keeping the set of matches and their priority. Every compiler calls Finish once before the pattern
  // is searched; callers that do not need unused captures call OptimizeUnusedGroups afterwards.
  void Finish();
  void OptimizeUnusedGroups();

  // Matches must span the whole range: sets Anchored and appends an end-of-text test to every branch
  // that ends the pattern.
  void MakeWholeMatch();
  // Matches must be whole words: appends the whole-words end test to every branch that ends the pattern
  // (the matcher tests the character before the match). Once set it stays; off does nothing.
  void SetWholeWords(bool on);
  // Puts a start-of-word test in front (unless every alternative of Root starts with a word boundary) and
  // an end-of-word test after every branch end that is not a word boundary already.
  void AddWordBounds();

 private:
  // The tokens after which the pattern ends: reachable from Root along Next and Alternative (not into
  // bodies), with neither Next nor Parent. Each is listed once even when continuations are shared.
  std::vector<TPatternToken*> BranchEnds() const;
};

// True when some token reachable from token (its chain, alternatives and bodies) can match one of the
// line-break characters LF, VT, FF, CR, NEL, LS, PS. A line-break token answers true; a negated test
// answers from what it really accepts.
bool TokenCanMatchLineBreak(const TPatternToken* token);
