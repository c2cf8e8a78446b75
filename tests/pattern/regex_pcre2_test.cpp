// A differential test of the regex compiler and matcher against PCRE2 on the syntax both share.
//
// Random regexes are generated as text from a grammar of the common constructs (literals, escaped
// metacharacters, hexadecimal and control escapes, quotations, ".", classes with ranges, negation, POSIX
// brackets and properties, the shorthand classes and properties, capturing, named, non-capturing and atomic
// groups, lookahead, fixed-length lookbehind, back-references by number and by name and conditionals on
// groups already closed, conditionals on a lookahead, anchors and word boundaries, inline modifiers and
// comments, every quantifier with its lazy and possessive forms, alternation) under random mode flags (case-
// insensitive, dot-all, multi-line, free-spacing) and run over random short texts. Every match of the whole
// text (with our rule for continuing after an empty match, replayed on PCRE2 with PCRE2_NOTEMPTY_ATSTART) and
// the captures of the first match must agree.
//
// Where the two engines differ by design the inputs stay clear: PCRE2 runs on 16-bit code units as we do,
// with CR, LF and CR LF as its newlines; texts are ASCII without VT, FF or CR (our "." also refuses VT and
// FF; PCRE2 never starts a match between CR and LF); in multi-line mode a text does not end with a line
// break (there our "^" holds at the very end); named groups are written "(?P<name>", which both engines
// number in order. Repeated groups whose body can match the empty string are left out: on them PCRE2 departs
// from Perl, whom we follow (checked by hand with Perl 5.36, e.g. "(?:(?!.$)|.){2,3}" at "ca").
#define PCRE2_CODE_UNIT_WIDTH 16
#include <gtest/gtest.h>
#include <pcre2.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PatternTestBuffers.h"
#include "pattern/VQRegexParser.h"
#include "textbuffer/VQEditDataBigBuffer.h"

namespace {

// A compiled PCRE2 regex with its match data.
class Pcre2 {
 public:
  // utf: PCRE2 reads the regex and the text as UTF-16 (a surrogate pair is one character); ucp: its \w, \s, \d and
  // \b read Unicode properties, as ours do, instead of ASCII alone.
  Pcre2(const std::u16string& regex, const TRegexOptions& o, bool utf = false, bool ucp = false) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2's optimisations are off: the oracle should be its plain interpreter (10.42 misses "( ?)-?+\A"
    // at the start of " x" with its start-of-match optimisation on).
    const uint32_t flags = PCRE2_NO_START_OPTIMIZE | PCRE2_NO_AUTO_POSSESS | PCRE2_NO_DOTSTAR_ANCHOR |
                           (o.CaseInsensitive ? PCRE2_CASELESS : 0) | (o.DotAll ? PCRE2_DOTALL : 0) |
                           (o.MultiLine ? PCRE2_MULTILINE : 0) | (o.FreeSpacing ? PCRE2_EXTENDED : 0) |
                           (utf ? PCRE2_UTF : 0) | (ucp ? PCRE2_UCP : 0);
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(regex.data()), regex.size(), flags, &error, &offset, context);
    pcre2_compile_context_free(context);
    if (code_) data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
  }
  ~Pcre2() {
    if (data_) pcre2_match_data_free(data_);
    if (code_) pcre2_code_free(code_);
  }
  bool Ok() const { return code_ != nullptr; }
  // 1 found, 0 not found, -1 an error (a PCRE2 limit).
  int Match(const std::u16string& text, size_t start, bool notEmptyAtStart) {
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start,
                               notEmptyAtStart ? PCRE2_NOTEMPTY_ATSTART : 0, data_, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return 0;
    return rc > 0 ? 1 : -1;
  }
  std::pair<int, int> Group(int n) const {
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data_);
    if (static_cast<uint32_t>(n) >= pcre2_get_ovector_count(data_) || v[2 * n] == PCRE2_UNSET) return {-1, -1};
    return {static_cast<int>(v[2 * n]), static_cast<int>(v[2 * n + 1])};
  }

 private:
  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
};

// Regexes of the shared syntax. Groups are numbered in the order opened (named ones are written "(?P<n3>",
// which both engines number at once); back-references and conditions only name groups already closed, so
// both engines number and resolve them alike.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  std::string Regex(bool freeSpacing) {
    Begin(freeSpacing);
    return Alternation(3);
  }
  // In multi-line mode a text never ends in a line break: there "^" holds at the very end for us (after a
  // line break) but not for PCRE2 and Perl.
  std::u16string Text(bool multiLine) {
    static const char* const kPieces[] = {"a", "a", "b", "b", "c", "A", "B", "1", " ", "-", "\n", "\n", ".", "_"};
    std::u16string text;
    for (int n = Pick(13); n > 0; --n) {
      const std::string piece = kPieces[Pick(sizeof kPieces / sizeof *kPieces)];
      text.append(piece.begin(), piece.end());
    }
    if (multiLine && !text.empty() && text.back() == u'\n') text += u'a';
    return text;
  }
  // A regex that starts with a greedy, unbounded single-character token, often as the only token of a
  // capturing group ("(\w+)=..."), followed by random items that may read the group back: the search skips
  // the attempts inside a run after a failed one there, which must not lose a match. Some start with
  // word-boundary tests, which the scan for a start tests in place of the attempt.
  std::string RegexAfterRun(bool freeSpacing) {
    static const char* const kRuns[] = {"\\w", "[ab]", "a", ".", "[^ ]", "\\d", "\\S", "[\\w ]", "(?i)b"};
    static const char* const kCounts[] = {"+", "*", "{2,}", "+", "++"};
    freeSpacing_ = freeSpacing;
    const std::string run = std::string(OneOf(kRuns)) + OneOf(kCounts);
    const bool group = Pick(4) != 0;
    groups_ = group ? 1 : 0;
    closed_.clear();
    if (group) closed_.push_back(1);
    static const char* const kLeads[] = {"", "", "", "\\b", "\\B", "\\b\\b"};  // tested once by the scan
    return OneOf(kLeads) + (group ? "(?P<n1>" + run + ")" : run) + Alternation(2);
  }
  // A single-character item of a fixed count followed by an item that may or may not begin with the item's
  // own characters: where it cannot, only the last characters of each run are tried.
  std::string RegexAfterFixedRun(bool freeSpacing) {
    static const char* const kRuns[] = {"\\w", "[ab]", "a", "[^ ]", "\\d", "\\S", "(?i)b", "[^-]"};
    static const char* const kCounts[] = {"{1}", "{2}", "{3}", "{2}+"};
    static const char* const kNext[] = {"\\s+",   "-",       "[^\\w]", "(?:-|\\.)", "\\b\\W", "\\d",
                                        "\\x20?", "(?:c|-)", "\\W{2}", "$",         "(?=-)",  "[-\\x20]"};
    Begin(freeSpacing);
    return std::string(OneOf(kRuns)) + OneOf(kCounts) + OneOf(kNext) + (Pick(2) ? Sequence(1) : "");
  }
  // Alternatives in the form of file masks: a greedy single-character repetition, a tail of fixed width and
  // the end-of-text test ("^.*\.cpp\z|..."), where the repetition gives back only to where the tail can reach
  // the end. Some branches start with random items instead of "^".
  std::string RegexWithEndTails(bool freeSpacing) {
    static const char* const kRuns[] = {".", "\\w", "[ab]", "[^.]", "a", "\\S", "[\\w ]", "(?i)b"};
    static const char* const kCounts[] = {"*", "+", "{2,}", "*", "{0,}"};
    Begin(freeSpacing);
    std::string s;
    for (int n = 1 + Pick(3); n > 0; --n) {
      if (!s.empty()) s += "|";
      if (Pick(2)) s += Pick(2) ? "^" : Sequence(0);
      s += std::string(OneOf(kRuns)) + OneOf(kCounts);
      for (int k = Pick(4); k > 0; --k) s += Pick(3) ? Literal() : Pick(2) ? Class() : ".";
      s += "\\z";
    }
    return s;
  }
  // Single-character items (one of them of a variable count, behind a word-boundary test sometimes) and then
  // a literal worth scanning for, then random items: the search looks for the literal first and tries only
  // the starts from which those items can reach it. Some items capture.
  std::string RegexWithInnerLiteral(bool freeSpacing) {
    static const char* const kItems[] = {"\\w", "\\d", ".", "[ab]", "[^-]", "\\S", "[\\w ]", "a", "[^a]"};
    static const char* const kVariable[] = {"+", "*", "?", "{1,3}", "+?", "*?", "++", "{0,2}+"};
    static const char* const kFixed[] = {"", "", "{2}", "{1}"};
    static const char* const kLiterals[] = {"-", "\\.", "_", "abc", "a-", "\\Q.a\\E", "\\n", "-1", "\\x{2d}"};
    Begin(freeSpacing);
    std::string s = Pick(4) == 0 ? "\\b" : "";
    const int count = 1 + Pick(3);
    const int variable = Pick(count + 1);  // == count: none
    for (int n = 0; n < count; ++n) {
      std::string item = Pick(3) ? OneOf(kItems) : Class();
      item += n == variable ? OneOf(kVariable) : OneOf(kFixed);
      if (Pick(5) == 0) {
        item = "(?P<n" + std::to_string(++groups_) + ">" + item + ")";
        closed_.push_back(groups_);
      }
      s += item;
    }
    return s + OneOf(kLiterals) + (Pick(3) ? Sequence(1) : "");
  }
  // Alternatives that each begin with a literal of one to three characters, some followed by random items:
  // the search finds the literals by the character of each that is likely the rarest, which may lie at
  // different places in them.
  std::string RegexOfLiteralAlternatives(bool freeSpacing) {
    Begin(freeSpacing);
    std::string s;
    for (int n = 2 + Pick(4); n > 0; --n) {
      if (!s.empty()) s += "|";
      for (int k = 1 + Pick(3); k > 0; --k) s += Literal();
      if (Pick(3) == 0) s += Sequence(0);
    }
    return s;
  }
  // A lookbehind of one literal character, then random items: the search tries only the places right after
  // that character.
  std::string RegexAfterLookbehind(bool freeSpacing) {
    Begin(freeSpacing);
    return "(?<=" + Literal() + ")" + Alternation(2);
  }
  // ---- Checked fronts ----
  // One-character items repeated (the item after each may or may not begin inside its run), literals,
  // word-boundary tests, groups matched once and back-references to them, often after a character captured
  // and read back at once ("(\w)\1"): the search checks such a front before it begins an attempt, and scans
  // for doubled units for the captured character.
  std::string RegexWithCheckedFront(bool freeSpacing) {
    static const char* const kItems[] = {"\\w", "[ab]", "a", "[^ ]", "\\d", "[A-B]", "\\s", "[a-c]", "(?i)b", "."};
    static const char* const kCounts[] = {"", "", "+", "*", "{2}", "?", "{1,3}", "+?", "++"};
    static const char* const kLiterals[] = {"\\x20", "-", "a", "B", "\\.", "ab", "\\n"};
    Begin(freeSpacing);
    auto capture = [&](const std::string& body) {
      const int n = ++groups_;
      closed_.push_back(n);
      return (n % 2 ? "(?P<n" + std::to_string(n) + ">" : std::string("(")) + body + ")";
    };
    std::string s = Pick(3) == 0 ? "\\b" : "";
    if (Pick(2)) {
      s += capture(OneOf(kItems));
      s += Reference();
    }
    for (int n = 1 + Pick(4); n > 0; --n) {
      switch (Pick(6)) {
        case 0: s += Pick(2) ? "\\b" : "\\B"; break;
        case 1: s += OneOf(kLiterals); break;
        case 2:
          if (!closed_.empty()) {
            s += Reference();
            break;
          }
          [[fallthrough]];
        case 3: s += capture(std::string(OneOf(kItems)) + OneOf(kCounts) + (Pick(2) ? OneOf(kLiterals) : "")); break;
        default: s += std::string(OneOf(kItems)) + OneOf(kCounts);
      }
    }
    return s + (Pick(3) == 0 ? Sequence(1) : "");
  }
  int Groups() const { return groups_; }

 private:
  // A new regex without groups.
  void Begin(bool freeSpacing) {
    freeSpacing_ = freeSpacing;
    groups_ = 0;
    closed_.clear();
  }
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  template <size_t N>
  const char* OneOf(const char* const (&choices)[N]) {
    return choices[Pick(static_cast<int>(N))];
  }

  // Each of these leaves in nullable_ whether what it returned can match the empty string.
  std::string Alternation(int depth) {
    std::string s = Sequence(depth);
    bool nullable = nullable_;
    for (int n = depth > 0 ? Pick(3) : 0; n > 0; --n) {
      s += "|" + Sequence(depth);
      nullable = nullable || nullable_;
    }
    nullable_ = nullable;
    return s;
  }
  std::string Sequence(int depth) {
    std::string s;
    bool nullable = true;
    for (int n = 1 + Pick(3); n > 0; --n) {
      s += Item(depth);
      nullable = nullable && nullable_;
    }
    nullable_ = nullable;
    return s;
  }
  std::string Literal() {
    static const char* const kLiterals[] = {"a",   "b",        "c",   "A",   "B",    "1",     " ",
                                            "-",   "\\.",      "\\-", "\\n", "\\r",  "\\x41", "\\x{62}",
                                            "\\t", "\\Q.a\\E", "_",   "\\ ", "\\cJ", "\\e",   "\\_"};
    std::string literal = OneOf(kLiterals);
    if (freeSpacing_ && literal == " ") literal = "\\ ";
    return literal;
  }
  std::string Class() {
    static const char* const kClasses[] = {
        "[abc]",    "[^ab]", "[a-c]",        "[^a-c\\n]",  "[A-Za-z]",    "[\\d-]", "[b-]",
        "[]a]",     "[^]]",  "[\\w ]",       "[1-9b]",     "[[:alpha:]]", "[^\\s]", "[a\\-c]",
        "[\\x41b]", "[z-a]", "[^[:punct:]]", "[\\p{Lu}1]", "[\\Qa]\\E]",  "[.\\r]", "[\\t-\\r ]"};
    std::string c = OneOf(kClasses);
    // PCRE2 refuses a range written backwards.
    return c == "[z-a]" ? "[a-z]" : c;
  }
  // One to three fixed-width atoms, or two alternatives of such: the body of a lookbehind.
  std::string FixedWidth() {
    std::string s;
    for (int n = 1 + Pick(3); n > 0; --n) s += Pick(3) ? Literal() : Pick(2) ? Class() : ".";
    if (Pick(4) == 0) s += "|" + Literal();
    return s;
  }
  std::string Quantifier() {
    static const char* const kQuantifiers[] = {"?", "*", "+", "{2}", "{0,2}", "{1,}", "{2,3}"};
    std::string q = OneOf(kQuantifiers);
    const int mode = Pick(4);
    if (mode == 1) q += "?";
    if (mode == 2) q += "+";
    return q;
  }
  std::string Reference() {
    const int g = closed_[Pick(static_cast<int>(closed_.size()))];
    // Wrapped, so that no digit can follow the number (PCRE2 reads "\21" as octal when 21 groups lack).
    if (g % 2 == 0) return "(?:\\" + std::to_string(g) + ")";
    return Pick(2) ? "\\k<n" + std::to_string(g) + ">" : "(?P=n" + std::to_string(g) + ")";
  }
  std::string Group(int depth) {
    const int n = ++groups_;
    // Odd groups are named, even ones plain.
    std::string open = n % 2 ? "(?P<n" + std::to_string(n) + ">" : "(";
    std::string atom = open + Alternation(depth - 1) + ")";  // leaves nullable_ as the body's
    closed_.push_back(n);
    return atom;
  }
  // A repeated group whose body can match the empty string is not generated: there PCRE2 departs from
  // Perl (and from us, who follow Perl) on whether an empty iteration ends the loop.
  std::string Item(int depth) {
    const int choice = Pick(depth > 0 ? 26 : 12);
    bool repeatable = true, nullable = false;
    std::string atom;
    switch (choice) {
      case 0:
      case 1:
      case 2: atom = Literal(); break;
      case 3: atom = "."; break;
      case 4:
      case 5: atom = Class(); break;
      case 6: {
        static const char* const kShort[] = {"\\d",  "\\w",     "\\s",    "\\D",    "\\W",     "\\S",
                                             "\\pL", "\\p{Lu}", "\\P{L}", "\\p{N}", "\\p{L&}", "\\P{Ll}"};
        atom = OneOf(kShort);
        break;
      }
      case 7: {
        static const char* const kAnchors[] = {"^", "$", "\\b", "\\B", "\\A", "\\z", "\\Z", "\\G"};
        atom = OneOf(kAnchors);
        repeatable = false;
        nullable = true;
        break;
      }
      case 8:
        if (closed_.empty()) {
          atom = Literal();
        } else {
          atom = Reference();
          nullable = true;
        }
        break;
      case 9:
        atom = Pick(2) ? "(?<=" + FixedWidth() + ")" : "(?<!" + FixedWidth() + ")";
        repeatable = false;
        nullable = true;
        break;
      case 10: {
        static const char* const kModes[] = {"(?i)", "(?-i)", "(?s)", "(?-s)", "(?-m)", "(?#note)", "(?s-i)"};
        atom = OneOf(kModes);
        repeatable = false;
        nullable = true;
        break;
      }
      case 11:
        atom = freeSpacing_ ? (Pick(2) ? " " : "#note\n") : Literal();
        repeatable = false;
        nullable = freeSpacing_;
        break;
      case 12:
      case 13:
      case 14:
        atom = Group(depth);
        nullable = nullable_;
        break;
      case 15:
        atom = "(?:" + Alternation(depth - 1) + ")";
        nullable = nullable_;
        break;
      case 16:
        atom = "(?>" + Alternation(depth - 1) + ")";
        nullable = nullable_;
        break;
      case 17:
      case 18:
        atom = (choice == 17 ? "(?=" : "(?!") + Alternation(depth - 1) + ")";
        repeatable = false;
        nullable = true;
        break;
      case 19: {
        std::string name;
        if (closed_.empty()) {
          name = "?=" + Sequence(depth - 1);
        } else {
          const int g = closed_[Pick(static_cast<int>(closed_.size()))];
          name = g % 2 ? "n" + std::to_string(g) : std::to_string(g);
        }
        atom = "(?(" + name + ")" + Sequence(depth - 1);
        nullable = nullable_;
        atom += "|" + Sequence(depth - 1) + ")";
        nullable = nullable || nullable_;
        repeatable = false;
        break;
      }
      case 20:
      case 21:
        atom = (choice == 20 ? "(?i:" : "(?-i:") + Sequence(depth - 1) + ")";
        nullable = nullable_;
        break;
      default: atom = Literal() + Literal(); break;
    }
    if (repeatable && !nullable && Pick(3) == 0) {
      const std::string q = Quantifier();
      atom += q;
      nullable = q[0] == '?' || q[0] == '*' || q.starts_with("{0");
    }
    nullable_ = nullable;
    return atom;
  }

  std::mt19937 rng_;
  int groups_ = 0;
  std::vector<int> closed_;
  bool freeSpacing_ = false;
  bool nullable_ = false;
};

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct Outcome {
  std::vector<TSpan> matches;
  std::vector<std::pair<int, int>> groups;  // of the first match, groups 1..n
  bool usable = true;                       // no limit or error got in the way
};

// The steps after which our attempts look for the literal every match needs (lowered to check that it changes
// no match).
int64_t gRequiredCheckSteps = kRequiredCheckSteps;

Outcome OursOn(TPattern& pattern, const std::u16string& text, int groups) {
  Outcome out;
  TPatternMatcher m;
  m.RequiredCheckSteps = gRequiredCheckSteps;
  m.Pattern.reset(&pattern);
  TVQEditorDataUnicodeString data(text);
  bool first = true;
  for (bool found = m.FindFirst(&data); found && out.matches.size() < 50; found = m.FindNext()) {
    out.matches.emplace_back(m.MatchStart.Offset / 2, m.MatchEnd.Offset / 2);
    if (first) {
      for (int g = 1; g <= groups; ++g) {
        TPatternGroup* group = pattern.Groups->FindByNumber(g);
        if (!group || !group->TookPart()) {
          out.groups.emplace_back(-1, -1);
        } else {
          const int64_t a = group->LastStart(), b = group->LastEnd();  // a capture made backward ends first
          out.groups.emplace_back(static_cast<int>(std::min(a, b) / 2), static_cast<int>(std::max(a, b) / 2));
        }
      }
      first = false;
    }
  }
  if (m.TooComplex) out.usable = false;
  m.Pattern.release();
  return out;
}

Outcome Pcre2On(Pcre2& re, const std::u16string& text, int groups) {
  Outcome out;
  size_t start = 0;
  bool refuse = false;
  while (out.matches.size() < 50) {
    const int rc = re.Match(text, start, refuse);
    if (rc < 0) out.usable = false;
    if (rc <= 0) break;
    const auto [s, e] = re.Group(0);
    out.matches.emplace_back(s, e);
    if (out.matches.size() == 1)
      for (int g = 1; g <= groups; ++g) out.groups.push_back(re.Group(g));
    if (e == s) {
      if (static_cast<size_t>(e) >= text.size()) break;
      start = static_cast<size_t>(s) + 1;
      refuse = false;
    } else {
      start = static_cast<size_t>(e);
      refuse = true;
    }
  }
  return out;
}

std::string Show(const std::vector<TSpan>& spans) {
  std::string s;
  for (const auto& [a, b] : spans) s += "[" + std::to_string(a) + "," + std::to_string(b) + ")";
  return s;
}

std::string Show(const std::vector<std::pair<int, int>>& groups) {
  std::string s;
  for (const auto& [a, b] : groups) s += "(" + std::to_string(a) + "," + std::to_string(b) + ")";
  return s;
}

}  // namespace

// The number of random regexes; TARVEX_REGEX_SEEDS raises it for a longer run by hand.
uint32_t SeedCount() {
  const char* env = std::getenv("TARVEX_REGEX_SEEDS");
  return env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 10)) : 6000;
}

// Compiles regex under options and compares every match and the first captures with PCRE2's on four random
// texts; compared counts the texts on which neither engine hit a limit.
void CompareWithPcre2(Generator& gen, const std::string& regex, const TRegexOptions& options, int& compared) {
  static TRegexParser parser(false, false, false);
  const int groups = gen.Groups();
  SCOPED_TRACE(::testing::Message() << "regex " << regex << " i" << options.CaseInsensitive << " s" << options.DotAll
                                    << " m" << options.MultiLine << " x" << options.FreeSpacing);
  Pcre2 re(Wide(regex), options);
  ASSERT_TRUE(re.Ok()) << "the generator made a regex PCRE2 refuses";
  std::unique_ptr<TPattern> pattern;
  try {
    pattern = parser.ParseString(Wide(regex), &options);
  } catch (const ERegexParser& e) {
    // A regex of nothing but modifiers and comments is refused by design; PCRE2 matches the empty string.
    ASSERT_EQ(std::string(e.what()), "Please enter a regular expression to search for");
    return;
  }
  for (int round = 0; round < 4; ++round) {
    const std::u16string text = gen.Text(options.MultiLine);
    SCOPED_TRACE(::testing::Message() << "text \"" << plat::Utf16ToUtf8(text) << "\"");
    const Outcome ours = OursOn(*pattern, text, groups);
    const Outcome theirs = Pcre2On(re, text, groups);
    if (!ours.usable || !theirs.usable) continue;
    ++compared;
    ASSERT_EQ(Show(ours.matches), Show(theirs.matches));
    ASSERT_EQ(Show(ours.groups), Show(theirs.groups));
  }
}

TRegexOptions OptionsOfSeed(uint32_t seed) {
  TRegexOptions options;
  options.CaseInsensitive = seed % 5 == 0;
  options.DotAll = seed % 7 == 0;
  options.MultiLine = seed % 11 == 0;
  options.FreeSpacing = seed % 13 == 0;
  return options;
}

// Compares the regexes that make (a member of Generator) builds for seeds seeds, the generators seeded from
// seedBase on.
void CompareGenerated(uint32_t seeds, uint32_t seedBase, std::string (Generator::*make)(bool)) {
  int compared = 0;
  for (uint32_t seed = 1; seed <= seeds; ++seed) {
    Generator gen(seedBase + seed);
    const TRegexOptions options = OptionsOfSeed(seed);
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    CompareWithPcre2(gen, (gen.*make)(options.FreeSpacing), options, compared);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(compared, static_cast<int>(seeds) * 3);
}

TEST(RegexPcre2, RandomRegexesAgreeOnEveryMatchAndTheFirstCaptures) {
  CompareGenerated(SeedCount(), 0, &Generator::Regex);
}

// Every attempt that counts a step looks ahead for the literal the pattern requires: the matches stay PCRE2's.
TEST(RegexPcre2, LookingAheadForARequiredLiteralChangesNoMatch) {
  gRequiredCheckSteps = 1;
  CompareGenerated(SeedCount() / 2, 9000000, &Generator::Regex);
  gRequiredCheckSteps = kRequiredCheckSteps;
}

TEST(RegexPcre2, RegexesStartingWithARunAgreeOnEveryMatchAndTheFirstCaptures) {
  CompareGenerated(SeedCount() / 2, 1000000, &Generator::RegexAfterRun);
}

TEST(RegexPcre2, RegexesStartingWithAFixedRunAgreeOnEveryMatchAndTheFirstCaptures) {
  CompareGenerated(SeedCount() / 2, 6000000, &Generator::RegexAfterFixedRun);
}

TEST(RegexPcre2, RegexesEndingInAFixedTailAgreeOnEveryMatchAndTheFirstCaptures) {
  CompareGenerated(SeedCount() / 2, 2000000, &Generator::RegexWithEndTails);
}

TEST(RegexPcre2, RegexesWithALiteralAfterSingleCharactersAgreeOnEveryMatchAndTheFirstCaptures) {
  CompareGenerated(SeedCount() / 2, 3000000, &Generator::RegexWithInnerLiteral);
}

TEST(RegexPcre2, RegexesAfterALookbehindOfOneCharacterAgreeOnEveryMatchAndTheFirstCaptures) {
  CompareGenerated(SeedCount() / 2, 5000000, &Generator::RegexAfterLookbehind);
}

TEST(RegexPcre2, RegexesWithACheckedFrontAgreeOnEveryMatchAndTheFirstCaptures) {
  CompareGenerated(SeedCount() / 2, 7000000, &Generator::RegexWithCheckedFront);
}

TEST(RegexPcre2, AlternativesOfLiteralsAgreeOnEveryMatchAndTheFirstCaptures) {
  CompareGenerated(SeedCount() / 2, 4000000, &Generator::RegexOfLiteralAlternatives);
}

namespace {

// Characters whose case forms differ in number, each listed with every character of the list that has the same
// lowercase form: what a case-insensitive character or class of it matches here. Titlecase digraphs and the
// Kelvin sign join two or three forms; the long s, final sigma, micro sign and beta symbol are their own
// lowercase forms and match only themselves, although case folding (PCRE2's caseless rule) joins them with s,
// sigma, mu and beta. Written out by hand, not taken from the engine's tables.
struct CaseForms {
  char16_t c;
  const char16_t* sameLowercase;
};
const CaseForms kCaseForms[] = {
    {0x01C4, u"\u01C4\u01C5\u01C6"},
    {0x01C5, u"\u01C4\u01C5\u01C6"},
    {0x01C6, u"\u01C4\u01C5\u01C6"},
    {u'K', u"Kk\u212A"},
    {u'k', u"Kk\u212A"},
    {0x212A, u"Kk\u212A"},
    {0x017F, u"\u017F"},
    {u's', u"Ss"},
    {u'S', u"Ss"},
    {0x03C2, u"\u03C2"},
    {0x03C3, u"\u03A3\u03C3"},
    {0x03A3, u"\u03A3\u03C3"},
    {0x00B5, u"\u00B5"},
    {0x03BC, u"\u039C\u03BC"},
    {0x039C, u"\u039C\u03BC"},
    {0x03D0, u"\u03D0"},
    {0x03B2, u"\u0392\u03B2"},
    {0x0392, u"\u0392\u03B2"},
    {u'x', u"Xx"},
};

// Case-insensitive regexes of such characters, alone and in classes, under quantifiers, in groups and
// alternatives, with the same regex for PCRE2 written case-sensitively: each character and class as "(?-i:[...])"
// with the members the lowercase rule gives. PCRE2 then decides everything else (backtracking, captures).
class CaseFormGenerator {
 public:
  explicit CaseFormGenerator(uint32_t seed) : rng_(seed) {}

  // Ours and PCRE2's form of one regex.
  std::pair<std::u16string, std::u16string> Regex() {
    groups_ = 0;
    return Alternation(2);
  }
  std::u16string Text() {
    std::u16string text;
    for (int n = Pick(11); n > 0; --n) text += Pick(6) ? OneForm().c : u' ';
    return text;
  }
  int Groups() const { return groups_; }

 private:
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  const CaseForms& OneForm() { return kCaseForms[Pick(static_cast<int>(std::size(kCaseForms)))]; }

  std::pair<std::u16string, std::u16string> Item(int depth) {
    std::u16string ours, theirs;
    const int choice = Pick(depth > 0 ? 8 : 6);
    if (choice < 2) {  // a single character
      const CaseForms& f = OneForm();
      ours = std::u16string(1, f.c);
      theirs = u"(?-i:[" + std::u16string(f.sameLowercase) + u"])";
    } else if (choice < 5) {  // a class of one to three members, maybe negated, maybe with a range
      const bool negated = Pick(3) == 0;
      std::u16string members, expanded;
      for (int n = 1 + Pick(3); n > 0; --n) {
        const CaseForms& f = OneForm();
        members += f.c;
        expanded += f.sameLowercase;
      }
      if (Pick(4) == 0) {
        members += u"j-l";  // lowercase forms j, k and l: the Kelvin sign too
        expanded += u"j-lJ-L\u212A";
      }
      ours = (negated ? u"[^" : u"[") + members + u"]";
      theirs = (negated ? u"(?-i:[^" : u"(?-i:[") + expanded + u"])";
    } else if (choice == 5) {
      ours = theirs = Pick(2) ? u"." : u" ";
    } else {
      const bool capture = choice == 6;
      if (capture) ++groups_;
      auto [a, b] = Alternation(depth - 1);
      ours = (capture ? u"(" : u"(?:") + a + u")";
      theirs = (capture ? u"(" : u"(?:") + b + u")";
      return {ours, theirs};  // groups are not repeated: a body may match the empty string
    }
    if (Pick(3) == 0) {
      static const char16_t* const kQuantifiers[] = {u"?", u"*", u"+", u"{1,2}", u"??", u"*?", u"+?", u"*+"};
      const std::u16string q = kQuantifiers[Pick(static_cast<int>(std::size(kQuantifiers)))];
      ours += q;
      theirs += q;
    }
    return {ours, theirs};
  }
  std::pair<std::u16string, std::u16string> Sequence(int depth) {
    std::u16string ours, theirs;
    for (int n = 1 + Pick(3); n > 0; --n) {
      auto [a, b] = Item(depth);
      ours += a;
      theirs += b;
    }
    return {ours, theirs};
  }
  std::pair<std::u16string, std::u16string> Alternation(int depth) {
    auto [ours, theirs] = Sequence(depth);
    for (int n = Pick(3) == 0 ? 1 : 0; n > 0; --n) {
      auto [a, b] = Sequence(depth);
      ours += u"|" + a;
      theirs += u"|" + b;
    }
    return {ours, theirs};
  }

  std::mt19937 rng_;
  int groups_ = 0;
};

}  // namespace

TEST(RegexPcre2, CaseInsensitiveClassesOfCharactersWithUnevenCaseForms) {
  TRegexParser parser(false, false, false);
  TRegexOptions ours, theirs;
  ours.CaseInsensitive = true;
  theirs.CaseInsensitive = true;  // only the written-out items leave it
  int compared = 0;
  const uint32_t seeds = SeedCount() / 3;
  for (uint32_t seed = 1; seed <= seeds; ++seed) {
    CaseFormGenerator gen(3000000 + seed);
    const auto [regex, written] = gen.Regex();
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " regex " << plat::Utf16ToUtf8(regex) << " for PCRE2 "
                                      << plat::Utf16ToUtf8(written));
    Pcre2 re(written, theirs);
    ASSERT_TRUE(re.Ok());
    std::unique_ptr<TPattern> pattern = parser.ParseString(regex, &ours);
    for (int round = 0; round < 4; ++round) {
      const std::u16string text = gen.Text();
      SCOPED_TRACE(::testing::Message() << "text \"" << plat::Utf16ToUtf8(text) << "\"");
      const Outcome a = OursOn(*pattern, text, gen.Groups());
      const Outcome b = Pcre2On(re, text, gen.Groups());
      if (!a.usable || !b.usable) continue;
      ++compared;
      ASSERT_EQ(Show(a.matches), Show(b.matches));
      ASSERT_EQ(Show(a.groups), Show(b.groups));
    }
  }
  EXPECT_GT(compared, static_cast<int>(seeds) * 3);
}

namespace {

// Regexes and texts mixing ASCII, a BMP letter and characters beyond U+FFFF (emoji and a CJK ideograph, none of
// which has case forms): literals, ".", classes holding supplementary characters and ranges of them, negated
// ones, groups, alternatives, quantifiers, back-references and lookbehinds. PCRE2 reads them in UTF mode, where a
// surrogate pair is one character, as our matcher reads it. Properties and \w, \d, \s, \b stay out (PCRE2's are
// ASCII there, ours Unicode), and so does case folding beyond ASCII.
class SupplementaryGenerator {
 public:
  explicit SupplementaryGenerator(uint32_t seed) : rng_(seed) {}

  std::u16string Regex() {
    groups_ = 0;
    return Alternation(2);
  }
  std::u16string Text() {
    static const char16_t* const kPieces[] = {u"a",          u"b",          u"\u00E9",     u"\U0001F600", u"\U0001F603",
                                              u"\U0001F602", u"\U00020000", u"\U0001F600", u"\n",         u" "};
    std::u16string text;
    for (int n = Pick(11); n > 0; --n) text += kPieces[Pick(static_cast<int>(std::size(kPieces)))];
    return text;
  }
  int Groups() const { return groups_; }

 private:
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  template <size_t N>
  const char16_t* OneOf(const char16_t* const (&choices)[N]) {
    return choices[Pick(static_cast<int>(N))];
  }
  std::u16string Atom() {
    static const char16_t* const kAtoms[] = {u"a",
                                             u"b",
                                             u"\u00E9",
                                             u"\U0001F600",
                                             u"\U00020000",
                                             u".",
                                             u".",
                                             u"[\U0001F600]",
                                             u"[^\U0001F600]",
                                             u"[\U0001F600-\U0001F602]",
                                             u"[^\U0001F600-\U0001F602b]",
                                             u"[a\U0001F603]",
                                             u"[^a\U0001F603]",
                                             u"[\u00E9-\U0001F600]",
                                             u"[^\u00E9]",
                                             u"[^\n]",
                                             u"[\U00020000\U0001F602-\U0001F603 ]",
                                             u"\\Q\U0001F600\\E",
                                             u"[\\Q\U0001F603\\E]"};
    return OneOf(kAtoms);
  }
  std::u16string Item(int depth) {
    const int choice = Pick(depth > 0 ? 12 : 8);
    std::u16string atom;
    bool repeatable = true;
    if (choice < 6) {
      atom = Atom();
    } else if (choice == 6) {
      static const char16_t* const kAnchors[] = {u"^", u"$", u"\\A", u"\\z"};
      atom = OneOf(kAnchors);
      repeatable = false;
    } else if (choice == 7) {
      atom = groups_ > 0 ? u"(?:\\" + Wide(std::to_string(1 + Pick(groups_))) + u")" : Atom();
      repeatable = false;
    } else if (choice < 10) {
      ++groups_;
      atom = u"(" + Alternation(depth - 1) + u")";
      repeatable = false;  // a body may match the empty string
    } else if (choice == 10) {
      atom = (Pick(2) ? u"(?<=" : u"(?<!") + Atom() + (Pick(2) ? Atom() : u"") + u")";
      repeatable = false;
    } else {
      atom = u"(?:" + Atom() + Atom() + u"|" + Atom() + u")";
    }
    if (repeatable && Pick(3) == 0) {
      static const char16_t* const kQuantifiers[] = {u"?", u"*", u"+", u"{2}", u"{0,2}", u"+?", u"*+", u"??"};
      atom += OneOf(kQuantifiers);
    }
    return atom;
  }
  std::u16string Alternation(int depth) {
    std::u16string s;
    for (int n = 1 + Pick(3); n > 0; --n) s += Item(depth);
    if (Pick(4) == 0) {
      s += u"|";
      for (int n = 1 + Pick(2); n > 0; --n) s += Item(depth);
    }
    return s;
  }

  std::mt19937 rng_;
  int groups_ = 0;
};

// Every match in a UTF-8 memory buffer holding text, as code-unit indexes of text (the byte offsets mapped back).
std::vector<TSpan> OursInUtf8(TPattern& pattern, const std::u16string& text, bool& usable) {
  TVQEditorDataPtr data = TVQEditorDataBigBuffer::CreateFromEncoded(plat::Utf16ToUtf8(text), dfUtf8);
  const std::vector<int64_t> unitAt = UnitIndexes(*data);
  TPatternMatcher m;
  m.Pattern.reset(&pattern);
  std::vector<TSpan> spans;
  for (bool found = m.FindFirst(data.get()); found && spans.size() < 50; found = m.FindNext())
    spans.emplace_back(unitAt[static_cast<size_t>(m.MatchStart.Offset)],
                       unitAt[static_cast<size_t>(m.MatchEnd.Offset)]);
  usable = !m.TooComplex;
  m.Pattern.release();
  return spans;
}

}  // namespace

TEST(RegexPcre2, RegexesAndTextsWithSupplementaryCharactersAgree) {
  TRegexParser parser(false, false, false);
  int compared = 0;
  const uint32_t seeds = SeedCount() / 3;
  for (uint32_t seed = 1; seed <= seeds; ++seed) {
    SupplementaryGenerator gen(4000000 + seed);
    const std::u16string regex = gen.Regex();
    TRegexOptions options;
    options.DotAll = seed % 7 == 0;
    options.MultiLine = seed % 11 == 0;
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " regex " << plat::Utf16ToUtf8(regex) << " s"
                                      << options.DotAll << " m" << options.MultiLine);
    Pcre2 re(regex, options, true);
    ASSERT_TRUE(re.Ok()) << "the generator made a regex PCRE2 refuses";
    std::unique_ptr<TPattern> pattern = parser.ParseString(regex, &options);
    for (int round = 0; round < 4; ++round) {
      std::u16string text = gen.Text();
      if (options.MultiLine && !text.empty() && text.back() == u'\n') text += u'a';
      SCOPED_TRACE(::testing::Message() << "text \"" << plat::Utf16ToUtf8(text) << "\"");
      const Outcome ours = OursOn(*pattern, text, gen.Groups());
      const Outcome theirs = Pcre2On(re, text, gen.Groups());
      if (!ours.usable || !theirs.usable) continue;
      ++compared;
      ASSERT_EQ(Show(ours.matches), Show(theirs.matches));
      ASSERT_EQ(Show(ours.groups), Show(theirs.groups));
      bool usable = true;
      const std::vector<TSpan> utf8 = OursInUtf8(*pattern, text, usable);
      if (usable) {
        ASSERT_EQ(Show(utf8), Show(theirs.matches)) << "in a UTF-8 memory buffer";
      }
    }
  }
  EXPECT_GT(compared, static_cast<int>(seeds) * 3);
}

namespace {

// Words that repeat and overlap: whole repeats, a word followed by its own suffix or prefix ("abc bc", "ab abc"),
// runs of three, letters of two and three UTF-8 bytes, digits and underscores, joined by every kind of separator
// (one or more spaces, tabs, line ends, punctuation, nothing). Our word characters are those of the Basic
// Multilingual Plane (PCRE2's take in supplementary letters too), so no word holds a surrogate pair.
std::u16string RepeatedWordsText(std::mt19937& rng) {
  static const char16_t* const kWords[] = {
      u"a",    u"ab", u"abc",    u"bc", u"b", u"ba", u"bab", u"x",  u"xx", u"foo", u"oo", u"fo", u"é",    u"éé",
      u"café", u"fé", u"straße", u"ße", u"Ω", u"Ωa", u"мир", u"ир", u"12", u"2",   u"_a", u"a_", u"日本", u"本"};
  static const char16_t* const kSeparators[] = {u" ",     u" ",  u" ", u"  ", u"\t", u"\n",
                                                u" \n\t", u", ", u".", u"-",  u""};
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  std::u16string text, last = u"ab";
  for (int n = 10 + static_cast<int>(pick(30)); n > 0; --n) {
    std::u16string word = kWords[pick(std::size(kWords))];
    switch (pick(6)) {
      case 0:
      case 1: word = last; break;                                    // the word again
      case 2: word = last.substr(pick(last.size())); break;          // a suffix of it (maybe all of it)
      case 3: word = last + kWords[pick(std::size(kWords))]; break;  // it and more
      default: break;
    }
    if (!text.empty()) text += kSeparators[pick(std::size(kSeparators))];
    text += word;
    last = word;
  }
  return text;
}

// Sources with repeated words, as C code has them: doubled names, declarations of a type and a name alike,
// comments with doubled words, non-ASCII words inside strings, tabs and line ends between repeats.
const char* const kSourceText =
    "static int copy_copy(struct buf *buf, const char *name, size_t size)\n"
    "{\n"
    "\tint err = err;\n"
    "\tu8 u8val; u16 u16 u16;\n"
    "\tif (size  size)\n"
    "\t\treturn return_code;\n"
    "\t/* the the value is is checked twice twice\n"
    "\t * twice */\n"
    "\tfor (i = 0; i < n; i++)\n"
    "\t\tbuf->data[i] = buf->data[i];\n"
    "#define MAX MAX_SIZE\n"
    "\tchar s[] = \"straße straße größe größe café café Ωmega Ωmega\";\n"
    "\tname = name ? name : \"none none\";\n"
    "\treturn err;\n"
    "}\n"
    "int int_max int\n"
    "\tint\n";

}  // namespace

// The front check of a pattern that reads a word, a separator and the word again skips the starts inside a word
// whose first unit differs from the one the back-reference compares it with: PCRE2, which tries every start,
// must find the same matches over UTF-16 text and (through the bytes) over a UTF-8 memory buffer, on words that
// repeat and overlap, on source text, and where a text's two ends cut a repeat.
TEST(RegexPcre2, BackReferencesAfterAWordAgreeOnRepeatedAndOverlappingWords) {
  static const char* const kRegexes[] = {
      "(\\w+)\\s+\\1",           "(\\w+) \\1",       "\\b(\\w+)\\s+\\1\\b", "(\\w+)\\s+\\1\\w",  "(\\w+)\\s+\\1\\s+\\1",
      "((\\w+)\\s+)\\2",         "(\\w+)(\\s+)\\1",  "(\\w+),\\s*\\1",      "(\\d+)\\W\\1",      "([a-z]+)\\W+\\1",
      "(\\w+)\\s+(\\w+)\\s+\\2", "(\\w+)\\s+\\1\\b", "(\\w)\\w*\\s+\\1",    "(?:(\\w+)\\s+)\\1",
  };
  TRegexParser parser(false, false, false);
  std::vector<std::u16string> texts;
  // The source text whole and cut into pieces whose ends fall inside words and repeats.
  const std::u16string source = plat::Utf8ToUtf16(kSourceText);
  texts.push_back(source);
  for (size_t from = 0; from < source.size(); from += 37) texts.push_back(source.substr(from, 90));
  std::mt19937 rng(109);
  for (int n = 0; n < 300; ++n) texts.push_back(RepeatedWordsText(rng));
  int compared = 0;
  for (const char* regex : kRegexes) {
    const std::u16string wide = plat::Utf8ToUtf16(regex);
    Pcre2 re(wide, TRegexOptions(), true, true);
    ASSERT_TRUE(re.Ok()) << regex;
    std::unique_ptr<TPattern> pattern = parser.ParseString(wide, nullptr);
    int groups = 0;
    for (size_t i = 0; i + 1 < wide.size(); ++i) groups += wide[i] == u'(' && wide[i + 1] != u'?';
    for (const std::u16string& text : texts) {
      SCOPED_TRACE(::testing::Message() << "regex " << regex << " text \"" << plat::Utf16ToUtf8(text) << "\"");
      const Outcome theirs = Pcre2On(re, text, groups);
      ASSERT_TRUE(theirs.usable);
      ASSERT_LT(theirs.matches.size(), 50u) << "a text too long for the comparison's cap";
      const Outcome ours = OursOn(*pattern, text, groups);
      ASSERT_EQ(Show(ours.matches), Show(theirs.matches));
      ASSERT_EQ(Show(ours.groups), Show(theirs.groups));
      bool usable = true;
      ASSERT_EQ(Show(OursInUtf8(*pattern, text, usable)), Show(theirs.matches)) << "in a UTF-8 memory buffer";
      ASSERT_TRUE(usable);
      compared += static_cast<int>(theirs.matches.size());
    }
  }
  EXPECT_GT(compared, 1000);  // the texts hold repeats to find
}
