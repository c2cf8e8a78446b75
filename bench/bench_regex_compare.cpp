// Side by side: our regex compiler and matcher against PCRE2 (its interpreter and its JIT) and std::regex,
// on the same generated English-like text of 100 MB (a fixed seed, so every run searches the same text) and
// seven patterns: a literal, a case-insensitive literal, an alternation of five words, an e-mail address
// shape, a lazy ".*?" span, a back-reference and "key=123" pairs (a greedy class before a disjoint literal),
// and shapes where PCRE2's interpreter was ahead (non-ASCII runs, comments, dates, lookaround, accented words). Each
// engine counts every match of the whole text (the counts are printed and must agree). After the runs a table gives our
// time as a ratio to PCRE2's interpreter and JIT (below 1: we are faster).
//
// PCRE2 runs on 16-bit code units over the same UTF-16 text as we do. std::regex has no UTF-16 traits, so it
// runs over the text's bytes (the text is ASCII); being slow, it searches only the first tenth of the text
// and its time is scaled by ten.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "pattern/VQPatternMatcher.h"
#include "pattern/VQRegexParser.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

// 100 MB of UTF-16; TARVEX_REGEX_TEXT_MB chooses another size (for profiling runs).
const size_t kTextChars = [] {
  const char* mb = std::getenv("TARVEX_REGEX_TEXT_MB");
  return (mb ? std::strtoul(mb, nullptr, 10) : 100) * 1000 * 1000 / 2;
}();
constexpr size_t kStdRegexShare = 10;  // std::regex searches 1/10 of the text

struct Case {
  const char* name;
  const char* regex;
  bool ignoreCase;
  bool stdToo = true;  // std::regex reads it (no lookbehind, properties or inline options there)
};

const Case kCases[] = {
    {"literal", "labyrinth", false},
    {"literal_i", "holmes", true},
    {"alternation", "Sherlock|Holmes|Watson|Irene|Adler", false},
    {"email", "\\w+@\\w+\\.\\w+", false},
    {"lazy_span", "Watson.*?said", false},
    {"backref", "\\b(\\w+) \\1\\b", false},
    {"key_value", "(\\w+)=(\\d+)", false},
    // Shapes where PCRE2's interpreter was ahead of us.
    {"non_ascii", "[^\\x00-\\x7F]+", false, false},
    {"comment_s", "(?s)/\\*.*?\\*/", false, false},
    {"date", "\\d{4}-\\d{2}-\\d{2}", false, false},
    {"two_names", "[A-Z][a-z]+ [A-Z][a-z]+", false, false},
    {"lookaround", "(?<=\\()\\w+(?=\\))", false, false},
    {"comment", "/\\*.*?\\*/", false, false},
    {"double_char", "(\\w)\\1", false, false},
    {"accented", "straße|größe|café", false, false},
    {"upper_lower", "\\p{Lu}\\p{Ll}+", false, false},
};

// English-like text: words drawn with a skewed frequency, sentences with capitals and punctuation, lines of
// about 70 characters; now and then a name, an e-mail address, a doubled word, a rare word or a key=value pair.
const std::u16string& Text() {
  static const std::u16string text = [] {
    static const char* const kWords[] = {
        "the",   "of",    "and",   "to",     "a",       "in",      "that",      "it",     "was",       "he",
        "for",   "on",    "are",   "as",     "with",    "his",     "they",      "at",     "be",        "this",
        "from",  "I",     "have",  "or",     "by",      "one",     "had",       "not",    "but",       "what",
        "all",   "were",  "when",  "we",     "there",   "can",     "an",        "your",   "which",     "their",
        "said",  "if",    "do",    "will",   "each",    "about",   "how",       "up",     "out",       "them",
        "then",  "she",   "many",  "some",   "so",      "these",   "would",     "other",  "into",      "has",
        "more",  "her",   "two",   "like",   "him",     "see",     "time",      "could",  "no",        "make",
        "than",  "first", "been",  "its",    "who",     "now",     "people",    "my",     "made",      "over",
        "did",   "down",  "only",  "way",    "find",    "use",     "may",       "water",  "long",      "little",
        "very",  "after", "words", "called", "just",    "where",   "most",      "know",   "get",       "through",
        "back",  "much",  "go",    "good",   "new",     "write",   "our",       "me",     "man",       "too",
        "any",   "day",   "same",  "right",  "look",    "think",   "also",      "around", "another",   "came",
        "come",  "work",  "three", "word",   "must",    "because", "does",      "part",   "even",      "place",
        "well",  "such",  "here",  "take",   "why",     "things",  "help",      "put",    "years",     "different",
        "away",  "again", "off",   "went",   "old",     "number",  "great",     "tell",   "men",       "say",
        "small", "every", "found", "still",  "between", "name",    "should",    "home",   "big",       "give",
        "air",   "line",  "set",   "own",    "under",   "read",    "last",      "never",  "us",        "left",
        "end",   "along", "while", "might",  "next",    "sound",   "below",     "saw",    "something", "thought",
        "both",  "few",   "those", "always", "looked",  "show",    "large",     "often",  "together",  "asked",
        "house", "don't", "world", "going",  "want",    "school",  "important", "until",  "form"};
    static const char* const kNames[] = {"Sherlock", "Holmes", "Watson", "Irene", "Adler", "Lestrade", "Hudson"};
    constexpr int kWordCount = sizeof kWords / sizeof *kWords;
    std::mt19937 rng(20240613);
    std::geometric_distribution<int> rank(0.04);
    std::string s;
    s.reserve(kTextChars + 200);
    size_t lineStart = 0;
    bool sentenceStart = true;
    while (s.size() < kTextChars) {
      std::string word;
      const uint32_t roll = rng() % 1000;
      if (roll < 8) {
        word = kNames[rng() % 7];
      } else if (roll < 10) {
        word = std::string(kWords[rng() % 40]) + "@" + kWords[rng() % 40] + ".com";
      } else if (roll < 11) {
        word = std::string(kWords[rng() % 20]) + " " + kWords[rng() % 20];  // sometimes the same word twice
      } else if (roll < 12) {
        word = "labyrinth";
      } else if (roll < 20) {
        word = std::string(kWords[rng() % 40]) + "=" + std::to_string(rng() % 10000);  // a key=value pair
      } else if (roll < 22) {
        word = std::string("/* ") + kWords[rng() % 40] + (rng() % 4 ? " */" : "\n */");  // a comment
      } else if (roll < 23) {
        word = std::to_string(1900 + rng() % 200) + "-0" + std::to_string(1 + rng() % 9) + "-1" +
               std::to_string(rng() % 10);  // a date
      } else if (roll < 24) {
        word = std::string("(") + kWords[rng() % 40] + ")";
      } else if (roll < 25) {
        static const char* const kAccented[] = {"café", "größe", "straße", "naïve", "Ωmega", "Ærø"};
        word = kAccented[rng() % 6];
      } else {
        word = kWords[rank(rng) % kWordCount];
      }
      if (sentenceStart && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
      sentenceStart = false;
      s += word;
      const uint32_t mark = rng() % 100;
      if (mark < 6) {
        s += ".";
        sentenceStart = true;
      } else if (mark < 9) {
        s += ",";
      }
      if (s.size() - lineStart > 70) {
        s += "\n";
        lineStart = s.size();
      } else {
        s += " ";
      }
    }
    s.resize(kTextChars);
    return plat::Utf8ToUtf16(s);
  }();
  return text;
}

struct Result {
  double seconds = 0;
  int64_t matches = 0;
};
std::map<std::string, Result>& Results() {
  static std::map<std::string, Result> results;
  return results;
}

void Record(benchmark::State& state, const std::string& key, int64_t matches, double scale = 1) {
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextChars * 2 / scale));
  Results()[key].matches = matches;  // the time comes from the reporter below
}

// ---- Our engine

void Ours(benchmark::State& state, const Case& c) {
  TRegexParser parser(false, false, false);
  TRegexOptions options;
  options.CaseInsensitive = c.ignoreCase;
  TPatternMatcher m(parser.ParseString(plat::Utf8ToUtf16(c.regex), &options));
  TVQEditorDataUnicodeString data(Text());
  int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (bool found = m.FindFirst(&data); found; found = m.FindNext()) ++matches;
  }
  Record(state, std::string("ours/") + c.name, matches);
}

// ---- PCRE2

void Pcre2(benchmark::State& state, const Case& c, bool jit) {
  const std::u16string regex = plat::Utf8ToUtf16(c.regex);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(regex.data()), regex.size(),
                                   c.ignoreCase ? PCRE2_CASELESS : 0, &error, &offset, nullptr);
  if (!code) {
    state.SkipWithError("PCRE2 refused the pattern");
    return;
  }
  if (jit && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0) {
    state.SkipWithError("no PCRE2 JIT on this machine");
    pcre2_code_free(code);
    return;
  }
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
  const std::u16string& text = Text();
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    PCRE2_SIZE start = 0;
    for (;;) {
      const int rc = jit ? pcre2_jit_match(code, subject, text.size(), start, 0, md, nullptr)
                         : pcre2_match(code, subject, text.size(), start, 0, md, nullptr);
      if (rc < 0) break;
      ++matches;
      const PCRE2_SIZE* v = pcre2_get_ovector_pointer(md);
      start = v[1] > v[0] ? v[1] : v[1] + 1;
    }
  }
  Record(state, std::string(jit ? "pcre2jit/" : "pcre2/") + c.name, matches);
  pcre2_match_data_free(md);
  pcre2_code_free(code);
}

// ---- std::regex (ECMAScript grammar; "\b(\w+) \1\b" and the others read the same there)

void StdRegex(benchmark::State& state, const Case& c) {
  const std::u16string& wide = Text();
  static const std::string text(wide.begin(), wide.begin() + static_cast<ptrdiff_t>(kTextChars / kStdRegexShare));
  const std::regex re(c.regex, c.ignoreCase ? std::regex::ECMAScript | std::regex::icase : std::regex::ECMAScript);
  int64_t matches = 0;
  for (auto _ : state) {
    matches = std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
  }
  Record(state, std::string("std/") + c.name, matches, kStdRegexShare);
}

// Collects the mean time of each run and prints the ratio table when all runs are done.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  // With repetitions the median is kept, else the single run; every benchmark here reports milliseconds.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (single || median) Results()[run.run_name.function_name].seconds = run.GetAdjustedRealTime() / 1e3;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-12s %10s %10s %10s %10s %10s %10s %10s\n", "pattern", "ours ms", "pcre2 ms", "jit ms", "std ms*",
                "ours/pcre2", "ours/jit", "matches");
    for (const Case& c : kCases) {
      auto get = [&](const char* engine) { return Results()[std::string(engine) + "/" + c.name]; };
      const Result ours = get("ours"), pcre2 = get("pcre2"), jit = get("pcre2jit"), stdre = get("std");
      const bool agree = ours.matches == pcre2.matches && ours.matches == jit.matches;
      std::printf("%-12s %10.1f %10.1f %10.1f %10.1f %10.2f %10.2f %10lld%s\n", c.name, ours.seconds * 1e3,
                  pcre2.seconds * 1e3, jit.seconds * 1e3, stdre.seconds * 1e3 * kStdRegexShare,
                  pcre2.seconds > 0 ? ours.seconds / pcre2.seconds : 0.0,
                  jit.seconds > 0 ? ours.seconds / jit.seconds : 0.0, static_cast<long long>(ours.matches),
                  agree ? "" : "  (counts differ)");
    }
    std::printf("* std::regex searched a tenth of the text; its time is scaled to the whole.\n");
  }
};

// The key of a run is its benchmark name ("ours/literal"), which is also what Record stores under.
void RegisterAll() {
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((std::string("ours/") + c.name).c_str(), Ours, c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("pcre2/") + c.name).c_str(), Pcre2, c, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("pcre2jit/") + c.name).c_str(), Pcre2, c, true)
        ->Unit(benchmark::kMillisecond);
    if (c.stdToo)
      benchmark::RegisterBenchmark((std::string("std/") + c.name).c_str(), StdRegex, c)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
