// Back-references compared in place: over UTF-16 text and the bytes of a memory buffer the captured text is
// compared where it lies, and a pattern whose front reads a word, a separator and the word again is checked
// before an attempt begins. Neither may change a result: every regex runs with the fast paths and without them
// over texts of repeated words in several formats and buffers, with malformed UTF-8 that the buffers read
// leniently (a lone lead byte repeated where its continuation follows, malformed bytes in and between words).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../textbuffer/decode_buffers.h"
#include "regex_support.h"
#include "scan_matches.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"

namespace backref_scan_test {

using namespace regextest;

namespace {

using scantest::Matches;
using scantest::TFound;

// Repeated words with every kind of separator and near miss: a word whose suffix begins the next word ("foo oo"),
// a repeat that stops short or runs on ("abc ab", "ab abc"), case variants, non-ASCII letters, malformed bytes in
// and between the words (UTF-8 only), and a repeat cut by the end of the text.
std::string RepeatedWords(bool utf8) {
  std::string s =
      "foo oo the the  cat\tcat dog\n\ndogs abc ab ab abc Word word WORD WORD x x\n"
      "straße straße café cafe café  größe größe Ωmega Ωmega ab_1 ab_1 12 12 a a a ";
  if (utf8)
    s += "\xC3 \xC3\xA9 \xC3\xA9 \xC3 \xFF \xFE a\xFF a\xFF b\xC3 b\xC3\xA9 \xE2\x82 \xE2\x82\xAC "
         "\xC0\xAF \xC0\xAF x\xE2 x\xE2 "
         // Doubled characters of several bytes, doubled malformed bytes, a doubled ASCII letter right after them
         // and words that run from ASCII into non-ASCII letters.
         "\xC3\xA9\xC3\xA9 \xC3\x9F\xC3\x9F \xC3\xC3 \xA9\xA9zz \xE2\x82\xAC\xE2\x82\xAC ab\xC3\xA9 b\xC3\xA9 "
         "abc\xC3\xA9";
  else
    s += "\xE9t\xE9 \xE9t\xE9 \xC0 \xC0\xC1 \xFF \xFF";
  return s + " tail tail";
}

const char* const kRegexes[] = {
    "(\\w+)\\s+\\1",       // the front check reads the word, the separator run and the word again
    "\\b(\\w+) \\1\\b",    //
    "(\\w+)\\s+\\1s",      // more after the back-reference: the check only lets attempts through
    "([a-zé]+)\\s*\\1",    // a separator that may be empty
    "(\\w)\\1",            //
    "(\\S+) \\1",          //
    "(?i)(\\w+)\\s+\\1",   // case-insensitive: compared as text
    "(\\w+)\\s+(?:\\1)+",  //
    "(?<=\\1 )(a)",        // read backward in a lookbehind (before its group: matches nothing)
    "(\\w+) (?<=\\1 )",    //
};

}  // namespace

TEST(BackRefScan, CapturesComparedInPlaceFindWhatThePlainReadingFinds) {
  const char* const kFormats[] = {"utf8", "win1252", "8859-2", "utf16le", "utf16be"};
  TRegexParser parser(false, false, false);
  for (const char* name : kFormats) {
    const TVQEditDataFormat format = DataFormatFromName(W(name));
    const bool le = format == DataFormatFromName(W("utf16le")), be = format == DataFormatFromName(W("utf16be"));
    std::string bytes = RepeatedWords(format == DataFormatFromName(W("utf8")) || le || be);
    if (le || be) {
      // The UTF-8 text as it reads, in UTF-16 code units of the buffer's byte order.
      TVQEditorDataPtr read = TVQEditorDataBigBuffer::CreateFromEncoded(bytes, DataFormatFromName(W("utf8")));
      std::u16string text;
      read->GetText(text);
      bytes.clear();
      for (const char16_t c : text) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        bytes += le ? lo : hi;
        bytes += le ? hi : lo;
      }
    }
    for (const TByteStorage storage : {TByteStorage::Memory, TByteStorage::Window, TByteStorage::BackedBlocks}) {
      TByteBufferHolder data = MakeByteBuffer(storage, bytes, format);
      const int64_t size = data->Size;
      for (const char* regex : kRegexes) {
        SCOPED_TRACE(std::string(name) + " " + StorageName(storage) + " " + regex);
        std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
        const std::vector<TFound> plain = Matches(*pattern, *data, false, 0, size, size);
        EXPECT_EQ(Matches(*pattern, *data, true, 0, size, size), plain);
        // Limits that cut the last repeat short.
        const int64_t cut = size - 2 * data->MinCharWidth;
        EXPECT_EQ(Matches(*pattern, *data, true, 0, cut, cut), Matches(*pattern, *data, false, 0, cut, cut));
      }
    }
  }
}

}  // namespace backref_scan_test
