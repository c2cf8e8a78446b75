// tvregex: makes the regular-expression compiler and the matcher observable from outside the code.
//
//   tvregex [-i] [-s] [-m] [-x] [-n] [--backward] [--count] [--replace TEXT] (REGEX | --list LISTFILE) FILE
//   tvregex [options] --format NAME [--buffer memory|stream|block] REGEX FILE
//
// FILE is read as UTF-8 (malformed bytes become U+FFFD) into a UTF-16 string buffer; REGEX is UTF-8 too.
// Each match is printed as one line "START LENGTH" in UTF-16 code units from the start of the file; with
// --count only the number of matches is printed.
//
// --format NAME searches FILE as stored instead, in the data format of that short name ("utf8", "win1252",
// "utf16le", ...): loaded whole into a memory buffer, as the search workers load files, or mapped when it is
// larger than their kept array (--buffer memory, the default), read through the stream reader (--buffer stream) or held
// in a block buffer that reads the file as it needs it (--buffer block). No signature is looked for: the bytes are read
// as NAME from the first one. START and LENGTH are then byte offsets. --buffer alone means --format utf8. Neither
// --list nor --replace combines with them. The options: -i case-insensitive, -s dot matches line breaks, -m caret and
// dollar at line breaks, -x free-spacing, -n explicit capture.
//
// --list LISTFILE compiles the lines of LISTFILE (UTF-8, one regex per line) as one regex list; REGEX is
// then left out, and each match line gets a third number, the 1-based line of the item that matched. An
// error names the item: "item N position P length L".
//
// --backward searches from the end of the file toward its start, as "find previous" does again and again: each
// search takes the nearest start before the current position (the position itself on the first search) whose
// match, as the search from that start finds it, ends at or before the position, and the next search looks before
// that match's start. Where the forward matches do not overlap and none reaches into the next, they are the same
// matches in reverse order; elsewhere they differ ("aa" in "aaa" is found at 1; "\d+" in "12 34" gives "4" and
// "2": "34" and "12" end after the position searched back from).
//
// --replace TEXT prints the whole text of FILE (as UTF-8) with every match replaced by the replacement TEXT
// ("$1", "${name}", "\U1", "$&", ...), and nothing else; a status as without it.
//
// Exit status: 0 with matches, 1 without; 2 for a syntax error in REGEX (its message and its position are
// written to standard error), a bad command line, an unreadable FILE, or a search that ran out of its step
// budget (the search's too-complex message on standard error; the matches found before it are still printed).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/TarvexStrings.h"
#include "pattern/VQPatternMatcher.h"
#include "pattern/VQPatternReplace.h"
#include "pattern/VQRegexParser.h"
#include "pattern/VQRegexParserMulti.h"
#include "pattern/VQRegexReplaceParser.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataLoadArray.h"
#include "textbuffer/VQEditDataStreamIO.h"
#include "textbuffer/VQEditDataStreamReader.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

constexpr int kExitMatch = 0, kExitNoMatch = 1, kExitError = 2;

int Usage() {
  std::fputs(
      "usage: tvregex [-i] [-s] [-m] [-x] [-n] [--backward] [--count] [--replace TEXT] (REGEX | --list LISTFILE) FILE\n"
      "       tvregex [options] --format NAME [--buffer memory|stream|block] REGEX FILE\n",
      stderr);
  return kExitError;
}

struct Match {
  int64_t start, length;  // in code units
};

// A search that gave up is no "no match": the search's own text for a regex too complex for a file.
int TooComplex(const std::string& file) {
  std::string text = plat::Utf16ToUtf8(std::u16string(ResultStrings.TooComplexSearch));
  text.replace(text.find("%s"), 2, file);
  std::fprintf(stderr, "tvregex: %s\n", text.c_str());
  return kExitError;
}

// Calls found(matcher) for every match of a find-previous walk from the end of data (see --backward); false when
// the walk gave up as too complex.
template <class Found>
bool Backward(TPatternMatcher& m, TVQEditorData& data, Found&& found) {
  m.TextStamp = 0;  // the walk does not edit the text: what one search learnt about it serves the next
  PosVQEdit s;
  s.Offset = data.Size;
  data.InitPos(s);
  int64_t limit = data.Size;
  bool first = true;
  for (;;) {
    const bool at = m.FindInRangeLimited(s.Offset, s.Offset, !first && s.Offset == limit, &data, data.Size, 0);
    if (m.TooComplex) return false;
    if (at && m.MatchEnd.Offset <= limit) {
      found(m);
      limit = m.MatchStart.Offset;
      first = false;
      s.Offset = limit;
      data.InitPos(s);
    }
    m.ReleaseData();
    if (s.Offset <= 0) return true;
    data.ReadPrevChar(s);
  }
}

// Every match in data, forward or by the find-previous walk; unit is the size of the unit START and LENGTH count
// (2 for UTF-16 code units). With count only their number is kept (count), so that timing --count over a large text
// times the matcher, not a list of tens of millions of matches.
std::vector<Match> Search(TPatternMatcher& m, TVQEditorData& data, int64_t unit, bool backward, size_t* count) {
  std::vector<Match> out;
  auto add = [&](const TPatternMatcher& f) {
    if (count)
      ++*count;
    else
      out.push_back({f.MatchStart.Offset / unit, (f.MatchEnd.Offset - f.MatchStart.Offset) / unit});
  };
  if (backward) {
    Backward(m, data, add);  // a walk that gave up leaves TooComplex set
    return out;
  }
  for (bool found = m.FindFirst(&data); found; found = m.FindNext()) add(m);
  return out;
}

// --format and --buffer: FILE as stored, in a byte buffer of the chosen class.
struct StoredFile {
  std::unique_ptr<TFileStream> stream;  // the stream reader's and the block buffer's source
  std::unique_ptr<TVQEditorData> data;
};

StoredFile OpenStored(const std::string& file, TVQEditDataFormat format, const std::string& kind) {
  StoredFile s;
  s.stream = std::make_unique<TFileStream>(plat::Utf8ToUtf16(file), TFileStream::fmOpenRead);
  const int64_t size = s.stream->Size();
  if (kind == "memory") {
    // Loaded as a search worker loads a file: into an array of its load-array keeper, or mapped when larger.
    static TVQLoadArray arrays;
    s.data = TVQEditorDataBigBuffer::CreateFromFile(*s.stream, size, format, false, &arrays);
    return s;
  }
  if (kind == "stream") {
    s.data = std::make_unique<TVQEditorDataStreamReader>(*s.stream, 0, size, format, false);
    return s;
  }
  // Loaded as raw bytes, then read as the format, so that a leading signature stays content as it does in
  // the other two.
  auto buffer = std::make_unique<TVQEditorDataBuffered>();
  std::unique_ptr<TStream> backing = std::move(s.stream);
  buffer->LoadFromStream(backing, true, true, 0);
  buffer->SetFormat(format);
  s.data = std::move(buffer);
  return s;
}

// ---- --list: a regex list, each match with its item number

struct ListMatch {
  int64_t start, length, item;
};

THookCode RecordItem(void* last, TBackTrackInfo& state) {
  *static_cast<intptr_t*>(last) = reinterpret_cast<intptr_t>(state.Token->Tag);
  return kHookContinue;
}

int RunList(const std::string& listFile, const TRegexOptions& options, bool backward, bool count,
            const std::string& text, const std::string& file) {
  std::ifstream in(listFile, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tvregex: cannot read %s\n", listFile.c_str());
    return kExitError;
  }
  intptr_t lastItem = 0;
  TRegexParserMulti parser(false, false, false);
  intptr_t item = 0;
  try {
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      parser.AddRegexString(plat::Utf8ToUtf16(line), &options, reinterpret_cast<void*>(++item),
                            {&RecordItem, &lastItem});
    }
  } catch (const ERegexParser& e) {
    std::fprintf(stderr, "tvregex: %s\nitem %lld position %lld length %lld\n", e.what(), static_cast<long long>(item),
                 static_cast<long long>(e.StartPos / 2), static_cast<long long>((e.EndPos - e.StartPos) / 2));
    return kExitError;
  }
  std::unique_ptr<TPattern> pattern;
  try {
    pattern = parser.FinishPattern();
  } catch (const ERegexParser& e) {
    std::fprintf(stderr, "tvregex: %s\n", e.what());
    return kExitError;
  }
  std::vector<ListMatch> matches;
  bool tooComplex = false;
  if (pattern) {
    TVQEditorDataUnicodeString data(plat::Utf8ToUtf16(text));
    TPatternMatcher m(std::move(pattern));
    auto add = [&](const TPatternMatcher& f) {
      matches.push_back({f.MatchStart.Offset / 2, (f.MatchEnd.Offset - f.MatchStart.Offset) / 2, lastItem});
    };
    if (backward) {
      tooComplex = !Backward(m, data, add);
    } else {
      for (bool found = m.FindFirst(&data); found; found = m.FindNext()) add(m);
      tooComplex = m.TooComplex;
    }
  }
  if (count) {
    std::printf("%zu\n", matches.size());
  } else {
    for (const ListMatch& m : matches)
      std::printf("%lld %lld %lld\n", static_cast<long long>(m.start), static_cast<long long>(m.length),
                  static_cast<long long>(m.item));
  }
  std::fflush(stdout);
  if (tooComplex) return TooComplex(file);
  return matches.empty() ? kExitNoMatch : kExitMatch;
}

// --replace: prints text with every match replaced; the status as for a search. A search that gave up replaces
// nothing: the text is not printed.
int ReplaceAll(TPatternMatcher& m, const std::u16string& text, const std::string& replacement,
               const std::string& file) {
  TRegexReplaceParser parser(false, false);
  std::unique_ptr<TPatternReplacement> tokens = parser.ParseReplacement(*m.Pattern, plat::Utf8ToUtf16(replacement));
  TVQEditorDataUnicodeString data(text);
  const int64_t count = m.ReplaceAll(tokens.get(), &data);
  m.ReleaseData();
  if (m.TooComplex) return TooComplex(file);
  const std::string out = plat::Utf16ToUtf8(data.Text());
  std::fwrite(out.data(), 1, out.size(), stdout);
  return count ? kExitMatch : kExitNoMatch;
}

}  // namespace

int main(int argc, char** argv) {
  TRegexOptions options;
  bool backward = false, count = false, replace = false;
  std::string listFile, replacement, formatName, bufferKind;
  std::vector<std::string> operands;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-i")
      options.CaseInsensitive = true;
    else if (a == "-s")
      options.DotAll = true;
    else if (a == "-m")
      options.MultiLine = true;
    else if (a == "-x")
      options.FreeSpacing = true;
    else if (a == "-n")
      options.ExplicitCapture = true;
    else if (a == "--backward")
      backward = true;
    else if (a == "--count")
      count = true;
    else if (a == "--format" && i + 1 < argc)
      formatName = argv[++i];
    else if (a == "--buffer" && i + 1 < argc)
      bufferKind = argv[++i];
    else if (a == "--list" && i + 1 < argc)
      listFile = argv[++i];
    else if (a == "--replace" && i + 1 < argc) {
      replace = true;
      replacement = argv[++i];
    } else if (a == "--") {
      for (++i; i < argc; ++i) operands.push_back(argv[i]);
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage();
    } else {
      operands.push_back(a);
    }
  }
  if (!listFile.empty()) operands.insert(operands.begin(), std::string());  // no REGEX operand
  if (operands.size() != 2) return Usage();
  const bool stored = !formatName.empty() || !bufferKind.empty();
  if (stored && (replace || !listFile.empty())) return Usage();
  if (bufferKind.empty()) bufferKind = "memory";
  if (bufferKind != "memory" && bufferKind != "stream" && bufferKind != "block") return Usage();
  TVQEditDataFormat format = 1;
  if (!formatName.empty()) {
    try {
      format = DataFormatFromName(plat::Utf8ToUtf16(formatName));
    } catch (const Exception& e) {
      std::fprintf(stderr, "tvregex: %s\n", plat::Utf16ToUtf8(e.Message()).c_str());
      return kExitError;
    }
  }

  std::ifstream in(operands[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tvregex: cannot read %s\n", operands[1].c_str());
    return kExitError;
  }
  // Read in one piece (stored: by the buffer itself): benchmarks run the tool over files of a gigabyte.
  std::string bytes;
  if (!stored) {
    in.seekg(0, std::ios::end);
    bytes.resize(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0, std::ios::beg);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
  }
  if (!listFile.empty()) return RunList(listFile, options, backward, count, bytes, operands[1]);

  std::unique_ptr<TPattern> pattern;
  try {
    TRegexParser parser(false, false, false);
    pattern = parser.ParseString(plat::Utf8ToUtf16(operands[0]), &options);
  } catch (const ERegexParser& e) {
    std::fprintf(stderr, "tvregex: %s\nposition %lld length %lld\n", e.what(), static_cast<long long>(e.StartPos / 2),
                 static_cast<long long>((e.EndPos - e.StartPos) / 2));
    return kExitError;
  }

  TPatternMatcher matcher(std::move(pattern));
  if (replace) return ReplaceAll(matcher, plat::Utf8ToUtf16(bytes), replacement, operands[1]);
  std::vector<Match> matches;
  size_t counted = 0;
  size_t* const tally = count ? &counted : nullptr;
  if (stored) {
    try {
      StoredFile file = OpenStored(operands[1], format, bufferKind);
      matches = Search(matcher, *file.data, 1, backward, tally);
      matcher.ReleaseData();
      // A mapped file that shrank during the search was read as zeros from there on: no result.
      if (auto* memory = dynamic_cast<const TVQEditorDataBigBuffer*>(file.data.get()); memory && memory->ContentLost())
        RaiseContentShortened();
    } catch (const Exception& e) {
      std::fprintf(stderr, "tvregex: %s\n", plat::Utf16ToUtf8(e.Message()).c_str());
      return kExitError;
    }
  } else {
    TVQEditorDataUnicodeString data(plat::Utf8ToUtf16(bytes));
    matches = Search(matcher, data, 2, backward, tally);
  }
  if (count) {
    std::printf("%zu\n", counted);
  } else {
    for (const Match& m : matches)
      std::printf("%lld %lld\n", static_cast<long long>(m.start), static_cast<long long>(m.length));
  }
  std::fflush(stdout);
  if (matcher.TooComplex) return TooComplex(operands[1]);
  return matches.empty() && counted == 0 ? kExitNoMatch : kExitMatch;
}
