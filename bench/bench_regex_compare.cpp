// Side by side: our regex compiler and matcher against PCRE2 (its interpreter and its JIT), std::regex and
// ripgrep, on real text when there is some: the C sources of bench/linux_corpus.sh (the file named by
// TARVEX_REGEX_CORPUS, else that script's cached output, made here when the sources are installed), otherwise a
// generated English-like text of 100 MB (a fixed seed, so every run searches the same text). The patterns: the shapes
// that real sources expose (a literal, an alternation of literals, non-ASCII runs, comments, a back-reference
// across white space, a lookbehind before a word, accented words, a case-insensitive literal, names, e-mail
// addresses, dates) and those of the generated text (the case-insensitive name, a lazy span, key=value pairs,
// lookaround, a doubled character, \p{Lu}\p{Ll}+). Every pattern runs on every text and gets its row; none is
// left out because it finds nothing. Each engine counts every match of the whole text (the counts are printed
// and must agree). After the runs a table gives our time as a ratio to PCRE2's interpreter and JIT (below 1: we
// are faster). Every benchmark runs three times (TARVEX_REGEX_REPEAT) and the table gives the shortest.
//
// PCRE2 runs on 16-bit code units over the same UTF-16 text as our string buffer ("ours"). "ours8" searches the
// text's UTF-8 bytes in a memory buffer, as the search workers hold a file; with a corpus file and ripgrep
// installed, `rg -j1 --count-matches` over that file (the shortest of three runs, started from here, so in the
// same run) is the row it is compared with. Every time in the table is processor time (user and system; ripgrep's
// from the children's usage), which the other programs of a shared machine do not stretch. std::regex has no UTF-16
// traits, so it runs over the text's bytes narrowed to char; being slow, it searches only the first tenth of the text
// and its time is scaled by ten.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <benchmark/benchmark.h>
#include <pcre2.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "pattern/VQPatternMatcher.h"
#include "pattern/VQRegexParser.h"
#include "platform/strings.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace bench_regex_compare {

// The corpus file searched instead of the generated text, or empty. When the Linux sources are installed (the
// extracted tree or the Debian package's tarball) but the corpus was never made, bench/linux_corpus.sh makes it
// into its cache folder first; it installs nothing from here (LINUX_SRC and the package are its business).
const std::string& CorpusPath() {
  static const std::string path = [] {
    if (const char* named = std::getenv("TARVEX_REGEX_CORPUS")) return std::string(named);
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const std::string cached = cache  ? std::string(cache) + "/tarvex4-bench/linux-6.1-c-200.txt"
                               : home ? std::string(home) + "/.cache/tarvex4-bench/linux-6.1-c-200.txt"
                                      : std::string();
    if (cached.empty()) return std::string();
    if (std::ifstream(cached).good()) return cached;
    const bool installed = std::ifstream("/work/corpus/linux-source-6.1/Makefile").good() || std::getenv("LINUX_SRC") ||
                           std::system("ls /usr/src/linux-source-6.1.tar.* >/dev/null 2>&1") == 0;
    if (!installed) return std::string();
    std::fprintf(stderr, "making the corpus with bench/linux_corpus.sh\n");
    FILE* out = popen("SIZE_MB=200 bash '" TARVEX_BENCH_DIR "/linux_corpus.sh'", "r");
    char made[4096] = {};
    const bool read = out && std::fgets(made, sizeof made, out);
    if (out) pclose(out);
    std::string madePath = read ? std::string(made) : std::string();
    while (!madePath.empty() && (madePath.back() == '\n' || madePath.back() == '\r')) madePath.pop_back();
    return !madePath.empty() && std::ifstream(madePath).good() ? madePath : std::string();
  }();
  return path;
}

// Each benchmark runs this many times (TARVEX_REGEX_REPEAT changes it) and the table keeps the shortest: on a
// shared machine the others' load only ever adds time.
int Repeats() {
  const char* named = std::getenv("TARVEX_REGEX_REPEAT");
  const int n = named ? std::atoi(named) : 3;
  return n > 0 ? n : 1;
}

constexpr size_t kStdRegexShare = 10;  // std::regex searches 1/10 of the text

struct Case {
  const char* name;
  const char* regex;
  bool ignoreCase;
  bool stdToo = true;   // std::regex reads it (no lookbehind, properties or inline options there)
  const char* rg = "";  // ripgrep's options for it (PCRE2 for back-references, multi-line where needed)
};

const Case kCases[] = {
    // The shapes of real sources.
    {"literal", "PM_RESUME", false},
    {"alternation", "ERR_SYS|PME_TURN_OFF|LINK_REQ_RST|CFG_BME_EVT", false},
    {"non_ascii", "[^\\x00-\\x7F]+", false, false},
    {"comment_s", "(?s)/\\*.*?\\*/", false, false, "-U"},
    {"backref_ws", "(\\w+)\\s+\\1", false, true, "-UP"},
    {"behind_word", "(?<=struct )\\w+", false, false, "-P"},
    {"accented", "straße|größe|café", false, false},
    {"accented_i", "straße|größe|café", true, false, "-i"},
    {"literal_i", "struct", true, true, "-i"},
    {"two_names", "[A-Z][a-z]+ [A-Z][a-z]+", false, false},
    {"email", "\\w+@\\w+\\.\\w+", false},
    {"date", "\\d{4}-\\d{2}-\\d{2}", false, false},
    // The shapes of the generated text.
    {"name", "labyrinth", false},
    {"name_i", "holmes", true, true, "-i"},
    {"names", "Sherlock|Holmes|Watson|Irene|Adler", false},
    {"lazy_span", "Watson.*?said", false},
    {"backref", "\\b(\\w+) \\1\\b", false, true, "-P"},
    {"key_value", "(\\w+)=(\\d+)", false},
    {"lookaround", "(?<=\\()\\w+(?=\\))", false, false, "-P"},
    {"comment", "/\\*.*?\\*/", false, false},
    {"double_char", "(\\w)\\1", false, false, "-P"},
    {"upper_lower", "\\p{Lu}\\p{Ll}+", false, false},
};

// The generated text (UTF-8): 100 MB, or TARVEX_REGEX_TEXT_MB megabytes (for profiling runs).
std::string GeneratedText();

// The text searched, in UTF-8 and in UTF-16.
const std::string& Text8() {
  static const std::string text = [] {
    if (CorpusPath().empty()) return GeneratedText();
    std::ifstream in(CorpusPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return text;
}
const std::u16string& Text() {
  static const std::u16string text = plat::Utf8ToUtf16(Text8());
  return text;
}
size_t TextBytes() { return Text().size() * 2; }

// English-like text: words drawn with a skewed frequency, sentences with capitals and punctuation, lines of
// about 70 characters; now and then a name, an e-mail address, a doubled word, a rare word or a key=value pair.
std::string GeneratedText() {
  const char* mb = std::getenv("TARVEX_REGEX_TEXT_MB");
  const size_t kTextChars = (mb ? std::strtoul(mb, nullptr, 10) : 100) * 1000 * 1000 / 2;
  {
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
    return s;
  }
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
  state.SetBytesProcessed(static_cast<int64_t>(static_cast<double>(state.iterations() * TextBytes()) / scale));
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

// Over the UTF-8 bytes in a memory buffer, as the search workers hold a file.
void Ours8(benchmark::State& state, const Case& c) {
  TRegexParser parser(false, false, false);
  TRegexOptions options;
  options.CaseInsensitive = c.ignoreCase;
  TPatternMatcher m(parser.ParseString(plat::Utf8ToUtf16(c.regex), &options));
  static const TVQByteArray bytes = std::make_shared<const ByteString>(Text8().begin(), Text8().end());
  const TVQEditorDataBigBufferPtr data = TVQEditorDataBigBuffer::Create(bytes, dfUtf8);
  int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (bool found = m.FindFirst(data.get()); found; found = m.FindNext()) ++matches;
  }
  Record(state, std::string("ours8/") + c.name, matches);
}

// ---- ripgrep over the corpus file, one thread, the shortest of three runs: a row of the table, not a
// benchmark of its own.

bool HaveRipgrep() {
  static const bool have = !CorpusPath().empty() && std::system("rg --version >/dev/null 2>&1") == 0;
  return have;
}

// The processor time (user and system) of the children that have ended so far.
double ChildSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

Result Ripgrep(const Case& c) {
  std::string quoted = "'";
  for (const char* p = c.regex; *p; ++p) quoted += *p == '\'' ? std::string("'\\''") : std::string(1, *p);
  quoted += "'";
  // exec: the shell becomes ripgrep, so the children's time is ripgrep's alone.
  const std::string command = std::string("exec rg -j1 --count-matches --no-filename ") + c.rg + " -e " + quoted +
                              " '" + CorpusPath() + "' 2>/dev/null";
  Result best;
  for (int round = 0; round < 3; ++round) {
    const double t0 = ChildSeconds();
    FILE* out = popen(command.c_str(), "r");
    if (!out) return {};
    long long count = 0;
    if (std::fscanf(out, "%lld", &count) != 1) count = 0;
    pclose(out);
    const double seconds = ChildSeconds() - t0;
    if (round == 0 || seconds < best.seconds) best = {seconds, count};
  }
  return best;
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
  static const std::string text(wide.begin(), wide.begin() + static_cast<ptrdiff_t>(wide.size() / kStdRegexShare));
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
  // With repetitions the minimum is kept, else the single run; every benchmark here reports milliseconds. The
  // processor time, not the time on the clock: on a shared machine the clock runs on while others have the core.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool least = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      if (single || least) Results()[run.run_name.function_name].seconds = run.GetAdjustedCPUTime() / 1e3;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const bool rg = HaveRipgrep();
    std::printf("\nText: %s, %.1f MB in UTF-8\n", CorpusPath().empty() ? "generated" : CorpusPath().c_str(),
                static_cast<double>(Text8().size()) / 1e6);
    std::printf("%-12s %9s %9s %9s %9s %9s %9s %10s %9s %11s %9s %10s\n", "pattern", "ours ms", "ours8 ms", "pcre2 ms",
                "jit ms", "std ms*", "rg ms", "ours/pcre2", "ours/jit", "ours8/pcre2", "ours8/rg", "matches");
    for (const Case& c : kCases) {
      auto get = [&](const char* engine) { return Results()[std::string(engine) + "/" + c.name]; };
      const Result ours = get("ours"), ours8 = get("ours8"), pcre2 = get("pcre2"), jit = get("pcre2jit"),
                   stdre = get("std");
      // A pattern left out by --benchmark_filter gets no ripgrep run either.
      const Result rgRun = rg && ours8.seconds > 0 ? Ripgrep(c) : Result{};
      const bool agree = ours.matches == pcre2.matches && ours.matches == jit.matches && ours.matches == ours8.matches;
      auto ratio = [](const Result& a, const Result& b) { return b.seconds > 0 ? a.seconds / b.seconds : 0.0; };
      std::printf("%-12s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %10.2f %9.2f %11.2f %9.2f %10lld%s", c.name,
                  ours.seconds * 1e3, ours8.seconds * 1e3, pcre2.seconds * 1e3, jit.seconds * 1e3,
                  stdre.seconds * 1e3 * kStdRegexShare, rgRun.seconds * 1e3, ratio(ours, pcre2), ratio(ours, jit),
                  ratio(ours8, pcre2), ratio(ours8, rgRun), static_cast<long long>(ours.matches),
                  agree ? "" : "  (counts differ)");
      if (rg && rgRun.matches != ours8.matches) std::printf("  (rg %lld)", static_cast<long long>(rgRun.matches));
      std::printf("\n");
    }
    std::printf("* std::regex searched a tenth of the text; its time is scaled to the whole.\n");
    if (!rg) std::printf("No ripgrep row: it needs a corpus file and rg on the PATH.\n");
  }
};

// The key of a run is its benchmark name ("ours/literal"), which is also what Record stores under.
void RegisterAll() {
  auto add = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->Repetitions(Repeats())
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
  };
  for (const Case& c : kCases) {
    add(benchmark::RegisterBenchmark((std::string("ours/") + c.name).c_str(), Ours, c));
    add(benchmark::RegisterBenchmark((std::string("ours8/") + c.name).c_str(), Ours8, c));
    add(benchmark::RegisterBenchmark((std::string("pcre2/") + c.name).c_str(), Pcre2, c, false));
    add(benchmark::RegisterBenchmark((std::string("pcre2jit/") + c.name).c_str(), Pcre2, c, true));
    if (c.stdToo)
      benchmark::RegisterBenchmark((std::string("std/") + c.name).c_str(), StdRegex, c)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
  }
}

}  // namespace bench_regex_compare

int main(int argc, char** argv) {
  using namespace bench_regex_compare;
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
