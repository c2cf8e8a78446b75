// The matcher over byte buffers as the search workers load files, with the byte scans and without them
// (FastScans off: every character through the buffer's reading):
//   - a literal, a case-insensitive literal and a start set over 100 MB of prose stored as UTF-8,
//     Windows-1252 and UTF-16 LE in a memory buffer;
//   - a literal inside the pattern, a one-character lookbehind, an alternation of words and a pattern without
//     a literal (repetitions of classes tried at every word character) over the same;
//   - the literal, the start set and the inner literal over the same UTF-8 and Windows-1252 bytes read through
//     the forward reader and held in a block buffer;
//   - the byte buffers' own byte search (the literal paths' find, "Find Previous" when backward) walking every
//     occurrence of a word forward and backward over the same UTF-8 bytes in each buffer class, with the
//     in-memory search and byte by byte;
//   - the buffers' literal search (FindText) walking every occurrence both ways over UTF-16 LE, Windows-1252, UTF-8
//     held in a block buffer, by the byte search and character by character;
//   - one compiled pattern over 100,000 small buffers of 2 KB, where what a search sets up (scan hints and
//     plans, the backtracking stack) must be paid once per pattern and not once per search.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pattern/VQPatternMatcher.h"
#include "pattern/VQRegexParser.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataByteFind.h"
#include "textbuffer/VQEditDataStreamReader.h"

namespace bench_bytescan {

constexpr size_t kBigBytes = 100 * 1000 * 1000;

// Prose with "Moriarty", an e-mail address and a word in brackets about every 20 KB and an accented word now
// and then, as UTF-8.
const std::string& ProseUtf8(size_t size) {
  static std::map<size_t, std::string> texts;
  std::string& text = texts[size];
  if (!text.empty()) return text;
  static const char* const kWords[] = {"the", "of",   "and",  "to",     "in",   "is",   "was", "that", "for",
                                       "it",  "with", "his",  "on",     "be",   "at",   "by",  "had",  "not",
                                       "are", "but",  "from", "Holmes", "café", "said", "one", "you",  "were"};
  std::mt19937 rng(22);
  size_t next = 20000;
  while (text.size() < size) {
    text += kWords[rng() % std::size(kWords)];
    text += rng() % 12 ? " " : ".\n";
    if (text.size() >= next) {
      text += "Moriarty holmes@example.org (Watson) ";
      next += 20000;
    }
  }
  text.resize(size);
  return text;
}

std::unique_ptr<TPattern> Compile(const char* regex) {
  TRegexParser parser(false, false, false);
  return parser.ParseString(plat::Utf8ToUtf16(regex), nullptr);
}

// The bytes of utf8 as stored in format.
std::string StoredBytes(const std::string& utf8, TVQEditDataFormat f) {
  if (f == 1) return utf8;
  std::string bytes;
  for (const char16_t c : plat::Utf8ToUtf16(utf8)) {
    if (f == 6) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    } else {
      bytes += static_cast<char>(c < 0x100 ? c : '?');  // the text is Latin-1: Windows-1252 holds it as is
    }
  }
  return bytes;
}

std::unique_ptr<TVQEditorDataBigBuffer> Stored(const std::string& utf8, const char* format) {
  const TVQEditDataFormat f = DataFormatFromName(plat::Utf8ToUtf16(format));
  return TVQEditorDataBigBuffer::CreateFromEncoded(StoredBytes(utf8, f), f);
}

// The same bytes read through the forward reader ("stream") or held in a block buffer ("block").
void Other(benchmark::State& state, const char* regex, const char* format, const char* kind, bool fast) {
  struct THeld {
    std::unique_ptr<TMemoryStream> Stream;
    TVQEditorDataPtr Data;
  };
  static std::map<std::string, THeld> held;
  THeld& h = held[std::string(kind) + format];
  if (!h.Data) {
    const TVQEditDataFormat f = DataFormatFromName(plat::Utf8ToUtf16(format));
    std::string bytes = StoredBytes(ProseUtf8(kBigBytes), f);
    if (std::string(kind) == "stream") {
      const auto size = static_cast<int64_t>(bytes.size());
      h.Stream = std::make_unique<TMemoryStream>(std::move(bytes));
      h.Data = std::make_unique<TVQEditorDataStreamReader>(*h.Stream, 0, size, f, false);
    } else {
      h.Data = TVQEditorDataBuffered::CreateFromEncoded(bytes, f);
    }
  }
  TPatternMatcher m(Compile(regex));
  m.FastScans = fast;
  int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (bool found = m.FindFirst(h.Data.get()); found; found = m.FindNext()) ++matches;
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * h.Data->Size);
}

void Big(benchmark::State& state, const char* regex, const char* format, bool fast) {
  static std::map<std::string, std::unique_ptr<TVQEditorDataBigBuffer>> buffers;
  auto& data = buffers[format];
  if (!data) data = Stored(ProseUtf8(kBigBytes), format);
  TPatternMatcher m(Compile(regex));
  m.FastScans = fast;
  int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (bool found = m.FindFirst(data.get()); found; found = m.FindNext()) ++matches;
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data->Size);
}

// Every occurrence of the bytes of word, one search after the other from the end of the last one found, forward
// or backward (as "Find Next" and "Find Previous" walk a file); kind "memory", "stream" or "block".
void Bytes(benchmark::State& state, const char* word, bool ignoreCase, const char* kind, bool backward, bool fast) {
  struct THeld {
    std::unique_ptr<TMemoryStream> Stream;
    TVQEditorDataPtr Data;
  };
  static std::map<std::string, THeld> held;
  THeld& h = held[kind];
  if (!h.Data) {
    const std::string& bytes = ProseUtf8(kBigBytes);
    if (std::string(kind) == "stream") {
      h.Stream = std::make_unique<TMemoryStream>(bytes);
      h.Data = std::make_unique<TVQEditorDataStreamReader>(*h.Stream, 0, static_cast<int64_t>(bytes.size()), 1, false);
    } else if (std::string(kind) == "block") {
      h.Data = TVQEditorDataBuffered::CreateFromEncoded(bytes, 1);
    } else {
      h.Data = TVQEditorDataBigBuffer::CreateFromEncoded(bytes, 1);
    }
  }
  auto& data = static_cast<TVQEditorDataBinary&>(*h.Data);
  vqbytefind::SetEnabled(fast);
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    PosVQEdit p;
    p.Offset = backward ? data.Size : 0;
    data.InitPos(p);
    const int64_t limit = backward ? 0 : data.Size;
    while (p.Offset != limit &&
           (ignoreCase ? data.FindBytesIgnoreCase(word, p, limit) : data.FindBytes(word, p, limit)) >= 0)
      ++found;
  }
  vqbytefind::SetEnabled(true);
  state.counters["matches"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.Size);
}

// Every occurrence of a literal through the buffers' literal search (FindText: what "Find Next" and "Find
// Previous" and the search core's literal path call), forward or backward, over the prose held in a block buffer
// as stored in format; with the byte search ("scans") or character by character ("plain").
void Text(benchmark::State& state, const char16_t* word, bool ignoreCase, const char* format, bool backward,
          bool fast) {
  static std::map<std::string, TVQEditorDataPtr> held;
  TVQEditorDataPtr& data = held[format];
  if (!data) {
    const TVQEditDataFormat f = DataFormatFromName(plat::Utf8ToUtf16(format));
    data = TVQEditorDataBuffered::CreateFromEncoded(StoredBytes(ProseUtf8(kBigBytes), f), f);
  }
  vqbytefind::SetEnabled(fast);
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    PosVQEdit p;
    p.Offset = backward ? data->Size : 0;
    data->InitPos(p);
    const int64_t limit = backward ? 0 : data->Size;
    while (p.Offset != limit &&
           (ignoreCase ? data->FindTextIgnoreCase(word, p, limit) : data->FindText(word, p, limit)) >= 0)
      ++found;
  }
  vqbytefind::SetEnabled(true);
  state.counters["matches"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data->Size);
}

void ManySmall(benchmark::State& state, const char* regex, bool fast) {
  constexpr size_t kTexts = 100000, kTextBytes = 2048;
  static std::vector<std::unique_ptr<TVQEditorDataBigBuffer>> buffers = [] {
    const std::string& all = ProseUtf8(kTexts * kTextBytes / 10);  // ten times over the same 20 MB
    std::vector<std::unique_ptr<TVQEditorDataBigBuffer>> v;
    for (size_t i = 0; i < kTexts; ++i)
      v.push_back(TVQEditorDataBigBuffer::CreateFromEncoded(
          std::string_view(all).substr((i % (kTexts / 10)) * kTextBytes, kTextBytes), 1));
    return v;
  }();
  TPatternMatcher m(Compile(regex));
  m.FastScans = fast;
  int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (const auto& data : buffers)
      if (m.FindFirst(data.get())) ++matches;
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTexts * kTextBytes));
}

void RegisterAll() {
  struct Row {
    const char* name;
    const char* regex;
  };
  const Row rows[] = {{"literal", "Moriarty"},
                      {"literal_i", "(?i)moriarty"},
                      {"set", "[QZ]\\w+"},
                      {"inner", "\\w+@\\w+\\.\\w+"},
                      {"behind", "(?<=\\()\\w+(?=\\))"},
                      {"words", "Holmes|Watson|Lestrade|Moriarty|Hudson"},
                      {"fives", "\\w{5}\\s+\\w{5}\\s+\\w{5}"}};
  for (const char* format : {"utf8", "win1252", "utf16le"})
    for (const Row& r : rows)
      for (const bool fast : {true, false})
        benchmark::RegisterBenchmark(
            (std::string("big/") + r.name + "/" + format + (fast ? "/scans" : "/plain")).c_str(), Big, r.regex, format,
            fast)
            ->Unit(benchmark::kMillisecond);
  for (const char* kind : {"stream", "block"})
    for (const char* format : {"utf8", "win1252"})
      for (const Row& r : {rows[0], rows[2], rows[3]})
        for (const bool fast : {true, false})
          benchmark::RegisterBenchmark(
              (std::string(kind) + "/" + r.name + "/" + format + (fast ? "/scans" : "/plain")).c_str(), Other, r.regex,
              format, kind, fast)
              ->Unit(benchmark::kMillisecond);
  // UTF-16 LE in a block buffer: the scans over each block's bytes.
  for (const Row& r : {rows[0], rows[1], rows[3], rows[5]})
    for (const bool fast : {true, false})
      benchmark::RegisterBenchmark((std::string("block/") + r.name + "/utf16le" + (fast ? "/scans" : "/plain")).c_str(),
                                   Other, r.regex, "utf16le", "block", fast)
          ->Unit(benchmark::kMillisecond);
  for (const char* kind : {"memory", "stream", "block"})
    for (const bool backward : {false, true})
      for (const bool ignoreCase : {false, true})
        for (const bool fast : {true, false})
          benchmark::RegisterBenchmark((std::string("bytes/") + kind + (backward ? "/backward" : "/forward") +
                                        (ignoreCase ? "/MORIARTY_i" : "/Moriarty") + (fast ? "/scans" : "/plain"))
                                           .c_str(),
                                       Bytes, ignoreCase ? "MORIARTY" : "Moriarty", ignoreCase, kind, backward, fast)
              ->Unit(benchmark::kMillisecond);
  for (const char* format : {"utf16le", "win1252", "utf8"})
    for (const bool backward : {false, true})
      for (const bool ignoreCase : {false, true})
        for (const bool fast : {true, false})
          benchmark::RegisterBenchmark((std::string("text/block/") + format + (backward ? "/backward" : "/forward") +
                                        (ignoreCase ? "/moriarty_i" : "/Moriarty") + (fast ? "/scans" : "/plain"))
                                           .c_str(),
                                       Text, ignoreCase ? u"moriarty" : u"Moriarty", ignoreCase, format, backward, fast)
              ->Unit(benchmark::kMillisecond);
  for (const Row& r : {Row{"literal", "Moriarty"}, Row{"email", "\\w+@\\w+\\.\\w+"}})
    for (const bool fast : {true, false})
      benchmark::RegisterBenchmark((std::string("small/") + r.name + (fast ? "/scans" : "/plain")).c_str(), ManySmall,
                                   r.regex, fast)
          ->Unit(benchmark::kMillisecond);
}

}  // namespace bench_bytescan

int main(int argc, char** argv) {
  using namespace bench_bytescan;
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
