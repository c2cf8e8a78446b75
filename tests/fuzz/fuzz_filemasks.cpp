// Mask lists come from stored actions, the command line and typed input. Compiling any text as a wildcard
// or regex mask list must end in stored patterns or a stored error (never an exception out of SetMasks or
// AddMasks, never a crash), and matching names and paths must not crash; a list split over several tagged
// AddMasks calls must report one of the tags it was given.
//
// Input: byte 0 holds the flags (bit 0 regex masks, bit 1 split the text at its first "|" into two tagged
// lists); the rest is the mask text, then after the first NUL byte the names to test, one per line. Bytes
// are read as file names are (UTF-8, other bytes kept as lone surrogates), so every byte string is a list.
//
// Speed: compiling one small list already runs thousands of distinct branches of the pattern compiler, and
// libFuzzer's entropic schedule spends time on every rare feature an input reaches in proportion to the number
// of rare features it keeps. With the schedule on, nine tenths of this target's time went there and a twentieth
// to the masks; without it the target runs about twice as many inputs and reaches as much coverage. The
// compile and the matching grow with the text, and every limit of the mask code is reached in a few hundred
// bytes, so inputs stop at 1 KB.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzDefaults.h"
#include "pattern/VQFileMasks.h"
#include "pattern/VQPatternCheck.h"
#include "platform/strings.h"

namespace {

constexpr size_t kMaxInputBytes = 1024;

void TestNames(TFileMasks& masks, const std::u16string& names, void* tagA, void* tagB) {
  if (!masks.Valid || !masks.HasMasks()) return;
  // The compiled graphs are well formed (the optimiser also checks them after every pass in these builds).
  for (const TPatternMatcher* m : {&masks.NameMatcher, &masks.PathMatcher})
    if (m->Pattern && !PatternGraphFault(*m->Pattern).empty()) std::abort();
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(u'\n', start);
    if (end == std::u16string::npos) end = names.size();
    const std::u16string path = names.substr(start, end - start);
    const size_t slash = path.find_last_of(u"/\\");
    const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    masks.MatchedTag = &masks;
    if (masks.Matches(path, name) && tagA && masks.MatchedTag != tagA && masks.MatchedTag != tagB) std::abort();
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzdefaults::AddDefaultFlags(argc, argv, {"-entropic=0", "-max_len=1024"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInputBytes) return 0;
  const uint8_t flags = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t nul = rest.find('\0');
  const std::u16string text = plat::FileNameToUnicode(rest.substr(0, nul));
  const std::u16string names = nul == std::string::npos ? std::u16string(u"a.txt\nsrc/b.c\nREADME\n")
                                                        : plat::FileNameToUnicode(rest.substr(nul + 1));
  const bool isRegex = flags & 1;

  if (!(flags & 2)) {
    TFileMasks masks;
    masks.SetMasks(text, isRegex);
    if (!masks.Valid && masks.HasMasks()) std::abort();
    TestNames(masks, names, nullptr, nullptr);
    return 0;
  }
  int tagA = 0, tagB = 0;
  const size_t bar = text.find(u'|');
  TFileMasks masks;
  masks.BeginMasks(isRegex);
  masks.AddMasks(text.substr(0, bar), &tagA);
  const bool firstValid = masks.Valid;
  if (bar != std::u16string::npos) masks.AddMasks(text.substr(bar + 1), &tagB);
  masks.FinishMasks();
  if (firstValid || masks.Valid) TestNames(masks, names, &tagA, &tagB);
  return 0;
}
