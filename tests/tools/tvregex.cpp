// tvregex: makes the regular-expression compiler and the matcher observable from outside the code.
//
//   tvregex [-i] [-s] [-m] [-x] [-n] [--backward] [--count] [--replace TEXT] [--format NAME]
//           (REGEX | --list LISTFILE) FILE
//
// FILE is read as UTF-8 (malformed bytes become U+FFFD) into a UTF-16 string buffer; REGEX is UTF-8 too.
// --format NAME searches FILE as stored instead: its bytes in a memory buffer of that data format ("utf8",
// "utf32le", "1252", ...), read by the buffer's own rules; the numbers are still UTF-16 code units.
// Each match is printed as one line "START LENGTH" in UTF-16 code units from the start of the file; with
// --count only the number of matches is printed. The options: -i case-insensitive, -s dot matches line
// breaks, -m caret and dollar at line breaks, -x free-spacing, -n explicit capture.
//
// --list LISTFILE compiles the lines of LISTFILE (UTF-8, one regex per line) as one regex list; REGEX is
// then left out, and each match line gets a third number, the 1-based line of the item that matched. An
// error names the item: "item N position P length L".
//
// --backward lists the matches from the end of the file toward its start, as a "find previous" walks them
// (the matches themselves are those of the forward search; the matcher always reads forward).
//
// --replace TEXT prints the whole text of FILE (as UTF-8) with every match replaced by the replacement TEXT
// ("$1", "${name}", "\U1", "$&", ...), and nothing else; a status as without it.
//
// Exit status: 0 with matches, 1 without; 2 for a syntax error in REGEX (its message and its position are
// written to standard error), a bad command line or an unreadable FILE.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pattern/VQPatternMatcher.h"
#include "pattern/VQPatternReplace.h"
#include "pattern/VQRegexParser.h"
#include "pattern/VQRegexParserMulti.h"
#include "pattern/VQRegexReplaceParser.h"
#include "platform/strings.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

constexpr int kExitMatch = 0, kExitNoMatch = 1, kExitError = 2;

int Usage() {
  std::fputs(
      "usage: tvregex [-i] [-s] [-m] [-x] [-n] [--backward] [--count] [--replace TEXT] [--format NAME] "
      "(REGEX | --list LISTFILE) FILE\n",
      stderr);
  return kExitError;
}

struct Match {
  int64_t start, length;  // in code units
};

std::vector<Match> Forward(TPatternMatcher& m, TVQEditorData& data) {
  // The code unit at each byte offset of a character boundary.
  std::vector<int64_t> unitAt(static_cast<size_t>(data.Size) + 1, 0);
  PosVQEdit p;
  data.InitPos(p);
  for (int64_t unit = 0; p.Offset < data.Size;) {
    data.ReadNextChar(p);
    unitAt[static_cast<size_t>(p.Offset)] = ++unit;
  }
  std::vector<Match> out;
  for (bool found = m.FindFirst(&data); found; found = m.FindNext()) {
    const int64_t start = unitAt[static_cast<size_t>(m.MatchStart.Offset)];
    out.push_back({start, unitAt[static_cast<size_t>(m.MatchEnd.Offset)] - start});
  }
  return out;
}

// ---- --list: a regex list, each match with its item number

struct ListMatch {
  int64_t start, length, item;
};

uint8_t RecordItem(void* last, TBackTrackInfo& state) {
  *static_cast<intptr_t*>(last) = reinterpret_cast<intptr_t>(state.Token->Tag);
  return kHookContinue;
}

int RunList(const std::string& listFile, const TRegexOptions& options, bool backward, bool count,
            const std::string& text) {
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
  if (pattern) {
    TVQEditorDataUnicodeString data(plat::Utf8ToUtf16(text));
    TPatternMatcher m(std::move(pattern));
    for (bool found = m.FindFirst(&data); found; found = m.FindNext())
      matches.push_back({m.MatchStart.Offset / 2, (m.MatchEnd.Offset - m.MatchStart.Offset) / 2, lastItem});
  }
  if (backward) std::reverse(matches.begin(), matches.end());
  if (count) {
    std::printf("%zu\n", matches.size());
  } else {
    for (const ListMatch& m : matches)
      std::printf("%lld %lld %lld\n", static_cast<long long>(m.start), static_cast<long long>(m.length),
                  static_cast<long long>(m.item));
  }
  return matches.empty() ? kExitNoMatch : kExitMatch;
}

// --replace: prints text with every match replaced; the status as for a search.
int ReplaceAll(TPatternMatcher& m, const std::u16string& text, const std::string& replacement) {
  TRegexReplaceParser parser(false, false);
  std::unique_ptr<TPatternReplacement> tokens = parser.ParseReplacement(*m.Pattern, plat::Utf8ToUtf16(replacement));
  TVQEditorDataUnicodeString data(text);
  const int64_t count = m.ReplaceAll(tokens.get(), &data);
  m.ReleaseData();
  const std::string out = plat::Utf16ToUtf8(data.Text());
  std::fwrite(out.data(), 1, out.size(), stdout);
  return count ? kExitMatch : kExitNoMatch;
}

}  // namespace

int main(int argc, char** argv) {
  TRegexOptions options;
  bool backward = false, count = false, replace = false;
  std::string listFile, replacement, formatName;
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
    else if (a == "--list" && i + 1 < argc)
      listFile = argv[++i];
    else if (a == "--format" && i + 1 < argc)
      formatName = argv[++i];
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

  std::ifstream in(operands[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tvregex: cannot read %s\n", operands[1].c_str());
    return kExitError;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!listFile.empty()) return RunList(listFile, options, backward, count, bytes);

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
  if (replace) return ReplaceAll(matcher, plat::Utf8ToUtf16(bytes), replacement);
  TVQEditorDataPtr data;
  if (formatName.empty()) {
    data = std::make_unique<TVQEditorDataUnicodeString>(plat::Utf8ToUtf16(bytes));
  } else {
    TVQEditDataFormat format = 0;
    try {
      format = DataFormatFromName(plat::Utf8ToUtf16(formatName));
    } catch (const Exception&) {
      std::fprintf(stderr, "tvregex: unknown format %s\n", formatName.c_str());
      return kExitError;
    }
    data = TVQEditorDataBigBuffer::CreateFromEncoded(bytes, format);
  }
  std::vector<Match> matches = Forward(matcher, *data);
  if (backward) std::reverse(matches.begin(), matches.end());
  if (count) {
    std::printf("%zu\n", matches.size());
  } else {
    for (const Match& m : matches)
      std::printf("%lld %lld\n", static_cast<long long>(m.start), static_cast<long long>(m.length));
  }
  return matches.empty() ? kExitNoMatch : kExitMatch;
}
