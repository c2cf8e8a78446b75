// Writing text in the stateful formats: the escape, shift and run choices of each encoder, unmappable
// characters, surrogate pairs as one character, the UTF-7 signature; WriteStateful over the buffers (code
// points from UTF-8 and UTF-32, the output buffer cut into many writes, write errors, the formats it refuses);
// and every encoder read back by the stateful reader.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/UnmappableCharFound.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataStateful.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

std::string Printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

struct TWriteCase {
  const char* Name;
  TVQEditDataFormat Format;
  std::u16string Text;
  std::string Bytes;
  bool Unmappable = false;
  bool Signature = false;
};

const std::vector<TWriteCase>& WriteCases() {
  static const std::vector<TWriteCase> cases = {
      // UTF-7
      {"utf7 plus", 200, u"A+B", "A+-B"},
      {"utf7 letter then euro", 200, u"a\u20AC", "a+IKw-"},
      {"utf7 euro then letter", 200, u"\u20ACa", "+IKw-a"},
      {"utf7 euro then space", 200, u"\u20AC ", "+IKw "},
      {"utf7 e acute", 200, u"\u00E9", "+AOk-"},
      {"utf7 run then plus", 200, u"\u00E9+", "+AOk-+-"},
      {"utf7 run then minus", 200, u"\u00E9-", "+AOk--"},
      {"utf7 run then slash", 200, u"\u00E9/", "+AOk-/"},
      {"utf7 backslash tilde DEL in a run", 200, u"\\~\x7F", "+AFwAfgB/-"},
      {"utf7 separators", 200, u"a\u2028b\u00E9\u2029", "a\r\nb+AOk\r\n"},
      {"utf7 controls direct", 200, u"\t\x01", "\t\x01"},
      {"utf7 emoji is two units", 200, u"\U0001F600", "+2D3eAA-"},
      {"utf7 lone surrogate", 200, u"\xD800x", "+2AA-x"},
      {"utf7 U+FFFF kept", 200, u"\uFFFF", "+//8-"},
      {"utf7 signature then letter", 200, u"A", "+/v8-A", false, true},
      {"utf7 signature continues the run", 200, u"\u00E9", "+/v8A6Q-", false, true},
      {"utf7 signature then space", 200, u" ", "+/v8 ", false, true},
      // ISO-2022-JP
      {"jp ascii unchanged", 210, u"plain text\r\n~\\", "plain text\r\n~\\"},
      {"jp word at end of line", 210, u"\u65E5\u672C\r\n", "\x1B$BF|K\\\x1B(B\r\n"},
      {"jp yen then backslash", 210, u"\u00A5\\", "\x1B(J\x5C\x1B(B\x5C"},
      {"jp yen then letter keeps roman", 210, u"\u00A5a\u00AF",
       "\x1B(J\x5C"
       "a\x7E\x1B(B"},
      {"jp half-width katakana", 210, u"\uFF71", "?", true},
      {"jp latin in JIS X 0208", 210, u"\u00D7", "\x1B$B\x21\x5F\x1B(B"},
      {"jp unmappable inside kanji", 210, u"\u65E5\u00E9\u65E5", "\x1B$BF|\x1B(B?\x1B$BF|\x1B(B", true},
      {"jp emoji is one ?", 210, u"\U0001F600", "?", true},
      {"jp shift bytes unmappable", 210, u"\x0E", "?", true},
      // ISO-2022-JP-1
      {"jp1 JIS X 0212", 211, u"\u4E02", "\x1B$(D\x30\x21\x1B(B"},
      {"jp1 0208 then 0212", 211, u"\u65E5\u4E02a",
       "\x1B$BF|\x1B$(D\x30\x21\x1B(B"
       "a"},
      {"jp1 U+00FF unmappable", 211, u"\u00FF", "?", true},
      // ISO-2022-JP-2
      {"jp2 latin-1 by single shift", 212, u"\u00E9\u00E8", "\x1B.A\x1BNi\x1BNh"},
      {"jp2 greek by single shift", 212, u"\u03B1", "\x1B.F\x1BNa"},
      {"jp2 G2 forgotten per line", 212, u"\u00E9\n\u00E9", "\x1B.A\x1BNi\n\x1B.A\x1BNi"},
      {"jp2 kanji then ascii", 212, u"\u65E5a",
       "\x1B$BF|\x1B(B"
       "a"},
      {"jp2 C1 unmappable", 212, u"\u0085", "?", true},
      // ISO-2022-KR
      {"kr designation on each line", 215, u"\uAC00\r\n\uAC00", "\x1B$)C\x0E\x30\x21\x0F\r\n\x1B$)C\x0E\x30\x21\x0F"},
      {"kr designation once per line", 215, u"\uAC00 \uAC01", "\x1B$)C\x0E\x30\x21\x0F \x0E\x30\x22\x0F"},
      {"kr unmappable shifts in", 215, u"\uAC00\u00FF", "\x1B$)C\x0E\x30\x21\x0F?", true},
      // ISO-2022-CN
      {"cn two GB characters share the shift", 216, u"\u554A\u4E00", "\x1B$)A\x0E\x30\x21\x52\x3B\x0F"},
      {"cn CNS plane 1 only", 216, u"\u5011", "\x1B$)G\x0E\x54\x2F\x0F"},
      {"cn GB then CNS plane 1 in one shift", 216, u"\u554A\u5011", "\x1B$)A\x0E\x30\x21\x1B$)G\x54\x2F\x0F"},
      {"cn CNS plane 2", 216, u"\u4E42\u4E42", "\x1B$*H\x1BN\x21\x21\x1BN\x21\x21"},
      {"cn designations forgotten per line", 216, u"\u554A\n\u554A",
       "\x1B$)A\x0E\x30\x21\x0F\n\x1B$)A\x0E\x30\x21\x0F"},
      {"cn unmappable", 216, u"\u0E01", "?", true},
      // HZ
      {"hz tilde", 218, u"~", "~~"},
      {"hz chinese before CR LF", 218, u"\u554A\r\n", "~{\x30\x21~}\r\n"},
      {"hz tilde in a GB run", 218, u"\u554A~", "~{\x30\x21~}~~"},
      {"hz unmappable", 218, u"\u554A\u0E01", "~{\x30\x21~}?", true},
      {"hz C1 unmappable", 218, u"\u0080", "?", true},
      // TSCII
      {"tscii consonant with prefix vowel", 230, u"\u0B95\u0BC6", "\xA6\xB8"},
      {"tscii two-part vowel", 230, u"\u0B95\u0BCA", "\xA6\xB8\xA1"},
      {"tscii KSSA", 230, u"\u0B95\u0BCD\u0BB7", "\x87"},
      {"tscii SRI", 230, u"\u0BB8\u0BCD\u0BB0\u0BC0", "\x82"},
      {"tscii U+FFFF does not end the text", 230, u"a\uFFFFb", "a?b", true},
      {"tscii emoji is one ?", 230, u"\U0001F600a", "?a", true},
  };
  return cases;
}

TEST(StatefulWrite, EncodesEachCase) {
  for (const TWriteCase& c : WriteCases()) {
    SCOPED_TRACE(c.Name);
    UnmappableCharFound = false;
    EXPECT_EQ(Printable(EncodeStatefulString(c.Format, c.Text, c.Signature)), Printable(c.Bytes));
    EXPECT_EQ(UnmappableCharFound, c.Unmappable);
  }
  UnmappableCharFound = false;
}

// What the encoder writes, the stateful reader reads back (cases without loss; the UTF-7 signature comes
// back as U+FEFF). TSCII 0x82 is written for SA but read as SHA by the code page, so SRI is one-way.
TEST(StatefulWrite, ReadBackGivesTheText) {
  for (const TWriteCase& c : WriteCases()) {
    if (c.Unmappable || std::string_view(c.Name) == "tscii SRI") continue;
    SCOPED_TRACE(c.Name);
    std::u16string expected = c.Text;
    if (c.Signature) expected = u"\uFEFF" + expected;
    for (char16_t& ch : expected)
      if (c.Format == 200 && (ch == 0x2028 || ch == 0x2029)) ch = u'\r';  // written as CR LF
    std::u16string got = DecodeStatefulString(c.Format, EncodeStatefulString(c.Format, c.Text, c.Signature));
    if (c.Format == 200) {
      std::u16string folded;
      for (size_t i = 0; i < got.size(); ++i)
        if (!(got[i] == u'\n' && i > 0 && got[i - 1] == u'\r')) folded += got[i];
      got = folded;
    }
    EXPECT_EQ(got, expected);
  }
}

// A stream that takes at most Chunk bytes per write and records each write's size.
class TChoppyStream : public TMemoryStream {
 public:
  explicit TChoppyStream(int64_t chunk, int64_t failAfter = -1) : chunk_(chunk), failAfter_(failAfter) {}
  int64_t Write(const void* buffer, int64_t count) override {
    if (failAfter_ >= 0 && Size() >= failAfter_) return 0;
    const int64_t n = TMemoryStream::Write(buffer, std::min(count, chunk_));
    Writes.push_back(n);
    return n;
  }
  std::vector<int64_t> Writes;

 private:
  int64_t chunk_, failAfter_;
};

// WriteStateful reads code points from any buffer: a UTF-8 or UTF-32 buffer's supplementary characters (U+FFFD
// to ReadNextChar) and a UTF-16 buffer's surrogate pairs are one character each.
TEST(StatefulWrite, WriteStatefulReadsCodePointsFromEveryBuffer) {
  const std::u16string text = u"a\U0001F600\u00E9";
  const std::string utf7 = "a+2D3eAADp-";
  struct TRow {
    const char* Name;
    TVQEditorDataPtr Buffer;
  };
  std::vector<TRow> rows;
  rows.push_back({"utf-8 blocks", TVQEditorDataBuffered::CreateFromEncoded("a\xF0\x9F\x98\x80\xC3\xA9", 1)});
  rows.push_back({"utf-32 memory",
                  TVQEditorDataBigBuffer::CreateFromEncoded(std::string("a\0\0\0\0\xF6\x01\0\xE9\0\0\0", 12), 4)});
  rows.push_back({"utf-16 string", std::make_unique<TVQEditorDataUnicodeString>(text)});
  for (TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    TMemoryStream out;
    EXPECT_EQ(r.Buffer->WriteStateful(out, 200, false), static_cast<int64_t>(utf7.size()));
    EXPECT_EQ(out.Bytes(), utf7);
    TMemoryStream jp;
    UnmappableCharFound = false;
    r.Buffer->WriteStateful(jp, 212, false);
    EXPECT_EQ(Printable(jp.Bytes()), Printable("a?\x1B.A\x1BNi")) << "the emoji is one unmappable character";
    EXPECT_TRUE(UnmappableCharFound);
  }
  UnmappableCharFound = false;
}

// The output goes out in several writes whenever the 64 KB buffer is nearly full; the stream sees the bytes of the
// whole-string encoder however the writes are cut, and the result is the sum of the writes.
TEST(StatefulWrite, LargeTextThroughShortWrites) {
  std::u16string text;
  for (int i = 0; i < 30000; ++i) text += (i % 7 == 0) ? u"\u554A\u4E00\n" : u"ab\u4E42 ";
  auto buffer = std::make_unique<TVQEditorDataUnicodeString>(text);
  for (TVQEditDataFormat format : {200, 216, 218}) {
    SCOPED_TRACE(format);
    const std::string expected = EncodeStatefulString(format, text, true);
    ASSERT_GT(expected.size(), 2 * kStatefulWriteBufferSize);
    TChoppyStream out(10000);
    EXPECT_EQ(buffer->WriteStateful(out, format, true), static_cast<int64_t>(expected.size()));
    EXPECT_TRUE(out.Bytes() == expected);
    EXPECT_GE(out.Writes.size(), expected.size() / 10000);
  }
}

TEST(StatefulWrite, AStreamThatStopsRaisesAndKeepsWhatWasWritten) {
  std::u16string text(200000, u'x');
  TVQEditorDataUnicodeString buffer(text);
  TChoppyStream out(1 << 20, 70000);
  EXPECT_THROW(buffer.WriteStateful(out, 218, false), EWriteError);
  EXPECT_GE(out.Size(), 70000);
  EXPECT_EQ(out.Bytes(), std::string(static_cast<size_t>(out.Size()), 'x'));
}

// Formats outside the eight, and an empty buffer (also with a signature), write nothing.
TEST(StatefulWrite, WritesNothingForOtherFormatsAndEmptyBuffers) {
  TVQEditorDataUnicodeString text(u"abc");
  TVQEditorDataUnicodeString empty(u"");
  for (TVQEditDataFormat format : {0, 1, 10, 213, 214, 217, 231}) {
    TMemoryStream out;
    EXPECT_EQ(text.WriteStateful(out, format, true), 0) << format;
    EXPECT_EQ(out.Size(), 0);
  }
  for (TVQEditDataFormat format : {200, 210, 211, 212, 215, 216, 218, 230}) {
    TMemoryStream out;
    EXPECT_EQ(empty.WriteStateful(out, format, true), 0) << format;
    EXPECT_EQ(out.Size(), 0);
  }
}

}  // namespace

namespace {

// Random texts of characters each format can hold, with the characters that switch states (tilde, plus,
// minus, backslash, line breaks, base64 letters) mixed in: written and read back, they give the text.
TEST(StatefulWrite, RandomTextsRoundTrip) {
  struct TRow {
    TVQEditDataFormat Format;
    std::u16string Pool;
  };
  const std::u16string common = u"aZ09+-/.~\\ \r\n";
  const TRow rows[] = {
      {200, common + u"\u00E9\u20AC\uFFFF\u7E41\x7F\t"},
      {210, common + u"\u65E5\u672C\u3042\u00A5\u00D7"},
      {211, common + u"\u65E5\u4E02\u00A5\u00AF"},
      {212, common + u"\u65E5\u4E02\u00E9\u03B1\u00A0"},
      {215, common + u"\uAC00\uD55C\u00B7"},
      {216, common + u"\u554A\u5011\u4E42\u4E00"},
      {218, common + u"\u554A\u4E2D"},
      {230, common + u"\u0B95\u0BC6\u0BCA\u0BCD\u0BB7\u0BAE\u0BBF"},
  };
  std::mt19937 rng(777);
  for (const TRow& r : rows) {
    for (int round = 0; round < 200; ++round) {
      std::u16string text;
      for (size_t n = rng() % 16; n > 0; --n) text += r.Pool[rng() % r.Pool.size()];
      if (r.Format == 230) {
        // Tamil signs only after a consonant, as Tamil text has them.
        std::u16string fixed;
        for (char16_t c : text)
          if (!(c >= 0x0BBE && c <= 0x0BCD) || (!fixed.empty() && fixed.back() == 0x0B95)) fixed += c;
        text = fixed;
      }
      SCOPED_TRACE(std::to_string(r.Format) + " round " + std::to_string(round));
      UnmappableCharFound = false;
      const std::string bytes = EncodeStatefulString(r.Format, text, false);
      ASSERT_FALSE(UnmappableCharFound);
      std::u16string back = DecodeStatefulString(r.Format, bytes);
      ASSERT_EQ(back, text) << Printable(bytes);
    }
  }
}

}  // namespace
