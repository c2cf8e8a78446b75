// Reading the stateful formats from the start (TVQStatefulSourceReader): UTF-7 runs and their phases,
// ISO-2022-JP/-JP-1/-JP-2/-KR/-CN escapes and shifts, HZ modes and TSCII with reordered vowels; malformed and
// truncated input; "no character" kept apart from a real U+FFFF; the same results over linked blocks whose
// seams fall inside escape sequences; supplementary characters of stateless sources as surrogate pairs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode_buffers.h"
#include "textbuffer/VQEditDataStateful.h"

namespace {

struct TReadCase {
  const char* Name;
  TVQEditDataFormat Format;
  std::string Bytes;
  std::u16string Text;
};

std::string Hex(std::u16string_view s) {
  std::string out;
  char buf[8];
  for (char16_t c : s) {
    snprintf(buf, sizeof buf, "%04X ", unsigned(c));
    out += buf;
  }
  return out;
}

const std::vector<TReadCase>& ReadCases() {
  static const std::vector<TReadCase> cases = {
      // UTF-7
      {"utf7 abc in one run", 200, "+AGEAYgBj-", u"abc"},
      {"utf7 plus minus", 200, "+-", u"+"},
      {"utf7 full stop ends a run", 200, "A+ImIDkQ.", u"A\u2262\u0391."},
      {"utf7 run closed by minus then letter", 200, "+IKw-a", u"\u20ACa"},
      {"utf7 run closed by space", 200, "+IKw b", u"\u20AC b"},
      {"utf7 letter then run", 200, "a+IKw-", u"a\u20AC"},
      {"utf7 real U+FFFF is kept", 200, "x+//8-y", u"x\uFFFFy"},
      {"utf7 signature", 200, "+/v8-A", u"\uFEFFA"},
      {"utf7 surrogate pair", 200, "+2D3eAA-", u"\U0001F600"},
      {"utf7 plus at the end", 200, "a+", u"a+"},
      {"utf7 run at the end without minus", 200, "+AOk", u"\u00E9"},
      {"utf7 digit missing: unit so far", 200, "+AG-x", u"\u0060x"},
      {"utf7 minus minus after run", 200, "+AOk--", u"\u00E9-"},
      {"utf7 stray byte kept", 200, "\xE9+AOk!", u"\u00E9\u00E9!"},
      // ISO-2022-JP
      {"jp kanji", 210, "\x1B$B\x30\x21\x1B(B", u"\u4E9C"},
      {"jp roman yen and overline", 210, "\x1B(J\x5C~a\x1B(B\\", u"\u00A5\u00AFa\\"},
      {"jp ESC at the end", 210, "a\x1B", u"a\x1B"},
      {"jp ESC one byte before the end", 210, "\x1B$", u"\x1B$"},
      {"jp lone lead byte", 210, "\x1B$B\x30", u"\u00B0"},
      {"jp lead before a control", 210, "\x1B$B\x30\n", u"\u00B0\n"},
      {"jp $( with its final byte", 210, "\x1B$(B\x30\x21", u"\u4E9C"},
      {"jp top bits ignored", 210, "\x1B$B\xB0\xA1", u"\u4E9C"},
      {"jp unknown escape swallowed", 210, "\x1B%Gx", u"Gx"},
      // ISO-2022-JP-1
      {"jp1 JIS X 0212", 211, "\x1B$(D\x30\x21\x1B(B", u"\u4E02"},
      {"jp1 JIS X 0212 row outside", 211, "\x1B$(D\x21\x21", u"\u00A1\u00A1"},
      {"jp1 $( other final", 211, "\x1B$(Q\x30\x21", u"\u4E9C"},
      // ISO-2022-JP-2
      {"jp2 latin-1 single shift", 212, "\x1B.A\x1BNi", u"\u00E9"},
      {"jp2 greek single shift", 212, "\x1B.F\x1BNa", u"\u03B1"},
      {"jp2 KS C 5601 through KS X 1001", 212, "\x1B$(C\x30\x21\x30\x22\x1B(B", u"\uAC00\uAC01"},
      {"jp2 GB 2312 via $A", 212, "\x1B$A\x30\x21", u"\u554A"},
      {"jp2 GB 2312 via $(A", 212, "\x1B$(A\x30\x21", u"\u554A"},
      {"jp2 JIS X 0212", 212, "\x1B$(D\x30\x21", u"\u4E02"},
      // ISO-2022-KR
      {"kr designation and shift", 215,
       "\x1B$)C\x0E\x30\x21\x0F"
       "a",
       u"\uAC00a"},
      {"kr ESC and two bytes at the end", 215, "\x1B$)", u"\x1B$)"},
      {"kr ESC not a designation", 215, "\x1B$xy", u"\x1B$xy"},
      {"kr shift without a pair", 215, "\x0E\x30", u"\u00B0"},
      {"kr row 7E stays single", 215, "\x0E\x7E\x21", u"\u00FE\u00A1"},
      // ISO-2022-CN
      {"cn GB 2312", 216, "\x1B$)A\x0E\x30\x21\x0F", u"\u554A"},
      {"cn CNS plane 1", 216, "\x1B$)G\x0E\x44\x21\x0F", u"\u4E00"},
      {"cn CNS plane 2 by single shift", 216, "\x1B$*H\x1BN\x21\x21", u"\u4E42"},
      {"cn redesignation while shifted", 216, "\x1B$)A\x0E\x30\x21\x1B$)G\x44\x21\x0F", u"\u554A\u4E00"},
      {"cn SO without designation", 216, "\x0E\x30\x21", u"0!"},
      {"cn bad single shift keeps bytes", 216, "\x1BN\x21\x0A", u"\x1B!\n"},
      {"cn ESC near the end", 216, "\x1B$)", u"\x1B$)"},
      {"cn unknown escape", 216, "\x1B(Bx", u"\x1B(Bx"},
      // HZ
      {"hz GB run", 218, "~{\x30\x21~}", u"\u554A"},
      {"hz tilde tilde", 218, "~~", u"~"},
      {"hz line continuation LF", 218, "a~\nb", u"ab"},
      {"hz line continuation CR LF", 218, "a~\r\nb", u"ab"},
      {"hz tilde other", 218, "~x", u"~x"},
      {"hz tilde at the end", 218, "a~", u"a~"},
      {"hz bad pair", 218, "~{\x30\x7F~}", u"?"},
      {"hz odd byte at the end of a run", 218, "~{\x30\x21\x30", u"\u554A"},
      {"hz 8-bit bytes in ASCII mode", 218, "\xB0\xA1", u"\u00B0\u00A1"},
      // TSCII
      {"tscii prefix vowel and consonant at the end", 230, "\xA6\xB8", u"\u0B95\u0BC6"},
      {"tscii two-part vowel", 230, "\xA6\xB8\xA1", u"\u0B95\u0BCA"},
      {"tscii prefix then a byte of several", 230, "\xA6\x87", u"\u0BC6\u0B95\u0BCD\u0BB7"},
      {"tscii 0x82 (SHA, as the code page reads it)", 230, "\x82", u"\u0BB6\u0BCD\u0BB0\u0BC0"},
      {"tscii 0x87", 230, "\x87", u"\u0B95\u0BCD\u0BB7"},
      {"tscii 0x8C", 230, "\x8C", u"\u0B95\u0BCD\u0BB7\u0BCD"},
      {"tscii prefix vowel alone", 230, "\xA7", u"\u0BC7"},
      // Stateless sources: code points above U+FFFF as surrogate pairs.
      {"utf8 emoji", 1, "a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
      {"utf8 overlong four bytes read as bytes", 1, "\xF0\x80\x80\x80", u"\u00F0\u0080\u0080\u0080"},
      {"utf8 truncated four bytes", 1, "\xF0\x9F\x98", u"\u00F0\u009F\u0098"},
      {"utf32le above U+10FFFF", 4, std::string("\x00\x00\x11\x00", 4), u"\uFFFD"},
      {"utf32be emoji", 5, std::string("\x00\x01\xF6\x00", 4), u"\U0001F600"},
      {"windows-1252", 10, "\x80", u"\u20AC"},
  };
  return cases;
}

TEST(StatefulRead, DecodesEachCase) {
  for (const TReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.Name);
    const std::u16string got = DecodeStatefulString(c.Format, c.Bytes);
    EXPECT_EQ(Hex(got), Hex(c.Text));
  }
}

// The linked blocks of the block buffer, with seams after every byte or every second byte, give the same
// characters: the reader's steps back cross seams, and the seams fall inside every escape sequence and pair.
TEST(StatefulRead, SameOverBlocksWithSeamsEverywhere) {
  for (const TReadCase& c : ReadCases()) {
    for (const std::vector<int>& lengths : {std::vector<int>{1}, std::vector<int>{2, 1}, std::vector<int>{3}}) {
      for (bool backed : {false, true}) {
        SCOPED_TRACE(std::string(c.Name) + " blocks of " + std::to_string(lengths[0]) + (backed ? " backed" : ""));
        auto b = MakeBlockBuffer(c.Bytes, c.Format, lengths, backed);
        PosVQEdit pos;
        b->InitPos(pos);
        TBlockFetch f(b->Chain(), pos);
        TVQStatefulSourceReader reader(c.Format, c.Format);
        std::u16string got;
        int64_t lastOffset = 0;
        while (reader.HasMore(f)) {
          const int64_t before = f.Offset();
          if (auto ch = reader.ReadSourceChar(f)) got.push_back(*ch);
          ASSERT_GE(f.Offset(), before) << "a call ended before where it began";
          lastOffset = f.Offset();
        }
        EXPECT_EQ(lastOffset, b->Size);
        EXPECT_EQ(Hex(got), Hex(c.Text));
      }
    }
  }
}

// "No character" is its own result: the escapes themselves give nullopt, never U+FFFF.
TEST(StatefulRead, NoCharacterIsOutOfBand) {
  struct TRow {
    TVQEditDataFormat Format;
    std::string Bytes;
    int Characters;  // results that are characters
    int Nothing;     // results that are "no character"
  };
  const TRow rows[] = {
      {210, "\x1B$B\x30\x21\x1B(B", 1, 2},
      {215, "\x1B$)C\x0E\x30\x21\x0F", 1, 3},
      {218, "~{\x30\x21~}~\n", 1, 3},
      {200, "+//8", 1, 0},
      {200, "+AOk-", 1, 1},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Bytes);
    TBytesFetch f(r.Bytes);
    TVQStatefulSourceReader reader(r.Format, r.Format);
    int chars = 0, nothing = 0;
    while (reader.HasMore(f)) (reader.ReadSourceChar(f) ? chars : nothing)++;
    EXPECT_EQ(chars, r.Characters);
    EXPECT_EQ(nothing, r.Nothing);
  }
}

// A stateless or unnamed source format reads in the buffer's format; Reset starts the state again.
TEST(StatefulRead, FallbackFormatAndReset) {
  TBytesFetch f(std::string_view("\x80\x80"));
  TVQStatefulSourceReader reader(213, 10);  // ISO-2022-JP-3 has no rules here: read as Windows-1252
  EXPECT_EQ(reader.SourceFormat(), 0);
  EXPECT_EQ(reader.ReadSourceChar(f), u'\u20AC');

  const std::string hz = "~{\x30\x21";
  TBytesFetch g(hz);
  TVQStatefulSourceReader hzReader(218, 0);
  EXPECT_EQ(hzReader.ReadSourceChar(g), std::nullopt);
  hzReader.Reset();
  g.SetOffset(2);
  EXPECT_EQ(hzReader.ReadSourceChar(g), u'0') << "after Reset the reader is in ASCII mode again";
}

// ReadNextCodePoint on buffers: the code point of a four-byte UTF-8 sequence or a UTF-32 value in one call, where
// ReadNextChar gives its surrogate pair.
TEST(StatefulRead, ReadNextCodePointOfBuffers) {
  struct TRow {
    TVQEditDataFormat Format;
    std::string Bytes;
    std::vector<char32_t> Points;
  };
  const TRow rows[] = {
      {1, "a\xF0\x9F\x98\x80\xEF\xBF\xBD", {U'a', 0x1F600, 0xFFFD}},
      {1, "\xF4\x90\x80\x80", {0xFFFD}},  // above U+10FFFF
      {4, std::string("\x00\xF6\x01\x00\x41\x00\x00\x00", 8), {0x1F600, U'A'}},
      {5, std::string("\x00\x10\xFF\xFF\x00\x11\x00\x00", 8), {0x10FFFF, 0xFFFD}},
      {6, std::string("\x3D\xD8\x00\xDE", 4), {0xD83D, 0xDE00}},  // UTF-16 keeps its units
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Bytes);
    auto b = TVQEditorDataBuffered::CreateFromEncoded(r.Bytes, r.Format);
    PosVQEdit pos;
    b->InitPos(pos);
    std::vector<char32_t> got;
    while (pos.Offset < b->Size) got.push_back(ReadNextCodePoint(*b, pos));
    EXPECT_EQ(got, r.Points);
  }
}

}  // namespace

namespace {

// Random bytes from an alphabet rich in escape, shift and run bytes: the reader ends after at most a few calls
// per byte, every call moves forward, nothing is fetched outside the content (the cursors assert), and linked
// blocks of one byte read the same as one string of bytes.
TEST(StatefulRead, RandomBytesEndAndAgreeOverBlocks) {
  const std::string alphabet =
      std::string("\x1B\x0E\x0F$()*+-./~{}\r\nABCDGHJN0!\"0aZ9") + "\x80\xA1\xA6\xA7\xAA\xB8\xFE\xFF\x82\x87";
  std::mt19937 rng(12345);
  for (TVQEditDataFormat format : {200, 210, 211, 212, 215, 216, 218, 230}) {
    for (int round = 0; round < 300; ++round) {
      std::string bytes(rng() % 24, '\0');
      for (char& b : bytes) b = alphabet[rng() % alphabet.size()];
      SCOPED_TRACE(std::to_string(format) + " round " + std::to_string(round));
      TBytesFetch f(bytes);
      TVQStatefulSourceReader reader(format, format);
      std::u16string whole;
      size_t calls = 0;
      while (reader.HasMore(f) && calls <= 4 * bytes.size() + 4) {
        ++calls;
        if (auto c = reader.ReadSourceChar(f)) whole.push_back(*c);
      }
      ASSERT_FALSE(reader.HasMore(f)) << "the reader does not end";
      auto b = MakeBlockBuffer(bytes, format, {1}, false);
      PosVQEdit pos;
      b->InitPos(pos);
      TBlockFetch g(b->Chain(), pos);
      TVQStatefulSourceReader blockReader(format, format);
      std::u16string blocks;
      while (blockReader.HasMore(g))
        if (auto c = blockReader.ReadSourceChar(g)) blocks.push_back(*c);
      ASSERT_EQ(Hex(blocks), Hex(whole));
    }
  }
}

}  // namespace
