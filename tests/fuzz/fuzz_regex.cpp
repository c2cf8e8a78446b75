// Any text may be typed as a regular expression or arrive in a stored action. Compiling must end in a
// pattern or in ERegexParser (nothing else, no crash, no runaway), and a compiled pattern must run over a
// short text without crashing, giving matches and captures that lie inside the text; a copy of the pattern
// must find the same first match. Both graphs must be well formed (the optimiser checks the graph after every
// pass in these builds too). The budgets are lowered so that a nesting or a backtracking explosion is
// cut short quickly.
//
// Input: byte 0 holds the mode flags (bit 0 case-insensitive, 1 dot-all, 2 multi-line, 3 free-spacing,
// 4 explicit capture, 5 placeholders allowed, 6 a byte regex, 7 the text also as stored); the rest is the
// regex, then after the first NUL byte the text. Regex and text bytes are read as file names are (UTF-8, other
// bytes kept as lone surrogates), so every byte string is some regex.
//
// With bit 7 the text's bytes are also searched as stored, in UTF-8, Windows-1252 or UTF-16 BE (by the text's
// length), in a memory buffer and through the forward reader, once with the byte scans and once without: both
// must give the same matches. Those four searches reuse the matcher of the copy, as the program reuses one
// matcher for every file it searches.
//
// Speed: one input runs a compile, the optimiser and a matcher's analysis twice, some fifteen thousand distinct
// branches, and libFuzzer's entropic schedule spends time on every rare feature an input reaches in proportion to
// the number of rare features it keeps: with the schedule on, over half of the target's time went there (profiled
// with perf). Without it the target runs about three times as many inputs per second of processor time and reaches
// as much coverage.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "FuzzDefaults.h"
#include "pattern/VQPatternCheck.h"
#include "pattern/VQPatternMatcher.h"
#include "pattern/VQRegexParser.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataStreamReader.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

// What one input may cost, so that a run of a few minutes goes far past its seeds: a regex longer than a few
// hundred characters or a text longer than a screenful adds no new kind of case, only time. The stored-text
// comparison runs four more searches, so its text is shorter still; every search stops after a few matches and a
// small step budget.
constexpr size_t kMaxInputBytes = 1024;
constexpr size_t kMaxRegexBytes = 256;
constexpr size_t kMaxTextBytes = 512;
constexpr size_t kMaxStoredTextBytes = 128;
constexpr size_t kMaxMatches = 16;
constexpr int kStepLimit = 4000;

void CheckMatch(TPatternMatcher& m, int64_t size) {
  if (m.MatchStart.Offset < 0 || m.MatchStart.Offset > m.MatchEnd.Offset || m.MatchEnd.Offset > size) std::abort();
  for (TPatternGroup* g = m.Pattern->Groups; g; g = g->Next) {
    if (!g->TookPart()) continue;
    if (g->LastStart() > size || g->LastEnd() > size || g->LastEnd() < 0) std::abort();
  }
}

// The matches of m over data (at most kMaxMatches), with or without the fast scans.
std::vector<std::pair<int64_t, int64_t>> MatchesIn(TPatternMatcher& m, TVQEditorData& data, bool fast, bool& limited) {
  m.FastScans = fast;
  std::vector<std::pair<int64_t, int64_t>> found;
  for (bool ok = m.FindFirst(&data); ok && found.size() < kMaxMatches; ok = m.FindNext()) {
    CheckMatch(m, data.Size);
    found.emplace_back(m.MatchStart.Offset, m.MatchEnd.Offset);
  }
  limited = limited || m.TooComplex;
  return found;
}

// Most of a search's cost over a short text is the pattern's analysis (its scan plans, required literals and
// start checks), which a matcher does once for its pattern: the comparison reuses a matcher that has searched
// before, so it costs four searches and no analysis. One stored format per input (picked by the text's length,
// so the fuzzer reaches all three).
constexpr TVQEditDataFormat kStoredFormats[] = {dfUtf8, dfWin1252, dfUtf16BE};

void CompareStored(TPatternMatcher& m, const std::string& text) {
  const TVQEditDataFormat format = kStoredFormats[text.size() % std::size(kStoredFormats)];
  auto memory = TVQEditorDataBigBuffer::CreateFromEncoded(text, format);
  TMemoryStream stream(text);
  TVQEditorDataStreamReader reader(stream, 0, static_cast<int64_t>(text.size()), format, false, 16);
  m.ByteWindow = 7;  // many windows over the forward reader
  for (TVQEditorData* data : {static_cast<TVQEditorData*>(memory.get()), static_cast<TVQEditorData*>(&reader)}) {
    bool limited = false;
    const auto fast = MatchesIn(m, *data, true, limited);
    const auto plain = MatchesIn(m, *data, false, limited);
    if (!limited && fast != plain) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzdefaults::AddDefaultFlags(argc, argv, {"-entropic=0", "-max_len=1024"});  // kMaxInputBytes
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInputBytes) return 0;
  const uint8_t flags = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t nul = rest.find('\0');
  const std::string regex = rest.substr(0, nul);
  const std::string text = nul == std::string::npos ? std::string("a-b 1\nAB_c") : rest.substr(nul + 1);
  if (regex.size() > kMaxRegexBytes || text.size() > kMaxTextBytes) return 0;

  TRegexOptions options;
  options.CaseInsensitive = flags & 1;
  options.DotAll = flags & 2;
  options.MultiLine = flags & 4;
  options.FreeSpacing = flags & 8;
  options.ExplicitCapture = flags & 16;
  // The parsers are made once and reused, as the program reuses its own (this also tests the reuse).
  static TRegexParser plain(false, false, false), placeholders(true, false, false);
  TRegexParser& parser = flags & 32 ? placeholders : plain;
  parser.NestingLimit = 40;
  std::unique_ptr<TPattern> pattern;
  try {
    pattern =
        flags & 64 ? parser.ParseBytes(regex, &options) : parser.ParseString(plat::FileNameToUnicode(regex), &options);
  } catch (const ERegexParser& e) {
    if (e.StartPos < 0 || e.StartPos > e.EndPos) std::abort();
    return 0;
  }
  std::unique_ptr<TPattern> copy = pattern->Copy();
  // The optimiser checks the graph after each of its passes; the copy is checked here.
  if (!PatternGraphFault(*pattern).empty() || !PatternGraphFault(*copy).empty()) std::abort();

  TVQEditorDataUnicodeString buffer(plat::FileNameToUnicode(text));
  TPatternMatcher m(std::move(pattern));
  m.StepLimit = m.StackLimit = kStepLimit;
  int64_t firstStart = -1, firstEnd = -1;
  int count = 0;
  for (bool found = m.FindFirst(&buffer); found && count < static_cast<int>(kMaxMatches);
       found = m.FindNext(), ++count) {
    CheckMatch(m, buffer.Size);
    if (count == 0) firstStart = m.MatchStart.Offset, firstEnd = m.MatchEnd.Offset;
  }
  const bool limited = m.TooComplex;

  TPatternMatcher again(std::move(copy));
  again.StepLimit = again.StackLimit = kStepLimit;
  const bool found = again.FindFirst(&buffer);
  if (!limited && !again.TooComplex &&
      (found != (firstStart >= 0) ||
       (found && (again.MatchStart.Offset != firstStart || again.MatchEnd.Offset != firstEnd))))
    std::abort();
  if ((flags & 128) && text.size() <= kMaxStoredTextBytes) CompareStored(again, text);
  return 0;
}
