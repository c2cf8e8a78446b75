// The byte-buffer base: switching the format, detecting it from the bytes, and the read-only base.
#include <gtest/gtest.h>

#include "TestBuffers.h"

namespace {

// Gives each character a zero high byte, which is right for ASCII alone; the comma makes both
// appends one loop body.
std::string Utf16LE(std::string_view ascii) {
  std::string s;
  for (char c : ascii) s += c, s += '\0';
  return s;
}

std::string Utf16BE(std::string_view ascii) {
  std::string s;
  for (char c : ascii) s += '\0', s += c;
  return s;
}

TEST(SetFormat, ChangingTheFormatIsAResetAndDropsAPartialCharacter) {
  TTestBytes b("hello", 1);
  TRecordingObserver obs;
  b.Observer = &obs;
  // Five bytes at two to a character leave Size at 4. The change is reported as one reset, not as
  // a deletion of the lost byte.
  b.SetFormat(6);
  EXPECT_EQ(obs.Names(), (std::vector<std::string>{"BeginReset", "EndReset"}));
  EXPECT_EQ(b.Size, 4);
  EXPECT_EQ(b.DataFormat, 6);
  EXPECT_EQ(b.FixedCharWidth, 2);
  obs.Calls.clear();
  b.SetFormat(6);
  EXPECT_TRUE(obs.Calls.empty()) << "the same format changes nothing";
  // Zeroing the widths while the format stays 6 makes the next call take the path for an unchanged
  // format: it fills the widths in again but reports no reset.
  b.MinCharWidth = b.MaxCharWidth = b.FixedCharWidth = 0;
  b.SetFormat(6);
  EXPECT_EQ(b.MinCharWidth, 2) << "widths never set are set";
  EXPECT_TRUE(obs.Calls.empty());
  b.SetFormat(1);
  // The one truncation counted belongs to the change to format 6, whose characters have a fixed
  // width.
  EXPECT_EQ(b.TruncateCalls, 1) << "no truncation for a variable width";
}

TEST(DetectFormat, Cases) {
  std::string latin(70000, 'a');
  latin[66000] = '\0';  // beyond the bytes examined
  // The letters fill indexes 0 to 65534, so C3 is at 65535 and its continuation A9 at 65536, just
  // out of reach. Detection has to take that as a sequence cut off, not as broken UTF-8.
  std::string cutUtf8(65535, 'a');
  cutUtf8 += "\xC3\xA9";  // the sequence starts on the last byte examined
  // In format 10 a lone zero byte gives true and format 0 when reportBinary is set; otherwise the
  // format stays 10. Backslash escapes select 140, hex references 141 and hex mixed with decimal
  // 142, while escapes mixed with references leave 10. The last row has six bytes, so format 6
  // drops none of them before detection.
  struct Row {
    const char* name;
    std::string bytes;
    TVQEditDataFormat format;
    bool reportBinary, detectEncoding, detectEscapes;
    bool expected;
    TVQEditDataFormat formatAfter;
  } rows[] = {
      {"empty", "", 10, true, true, true, false, 10},
      {"one zero, encoding", std::string("ab\0cd", 5), 10, true, true, false, true, 0},
      {"one zero, no encoding", std::string("ab\0cd", 5), 10, true, false, false, true, 0},
      {"one zero, not reported", std::string("ab\0cd", 5), 10, false, true, false, false, 10},
      {"no zero, no encoding", "abc\xE9", 10, true, false, true, false, 10},
      {"utf16le", Utf16LE("forty ascii characters stored in utf-16"), 10, false, true, false, false, 6},
      {"utf16be", Utf16BE("forty ascii characters stored in utf-16"), 10, false, true, false, false, 7},
      {"zeros at both parities", std::string("a\0\0b", 4), 10, true, true, false, true, 0},
      {"zeros at both parities, not reported", std::string("a\0\0b", 4), 10, false, true, false, false, 10},
      {"utf8", "caf\xC3\xA9", 10, true, true, false, false, 1},
      {"windows 1252", "caf\xE9 ", 10, true, true, false, false, 10},
      {"utf8 cut at the limit", cutUtf8, 10, true, true, false, false, 1},
      {"zero beyond the limit", latin, 10, true, true, false, false, 10},
      {"backslash-u", "x \\u00e9 y \\U20AC", 10, false, true, true, false, 140},
      {"hex references", "&#xE9; &#x20ac; &#233;", 10, false, true, true, false, 141},
      {"one of each reference", "&#xE9; &#233;", 10, false, true, true, false, 142},
      {"escape and reference", "\\u00e9 &#233;", 10, false, true, true, false, 10},
      {"escapes not asked for", "\\u00e9 \\u00e9", 10, false, true, false, false, 10},
      {"escape cut short", "\\u00e &#2", 10, false, true, true, false, 10},
      {"escape and a zero", std::string("\\u00e9\0", 7), 10, false, true, true, false, 10},
      {"utf16 without any detection", std::string("a\0\0b", 4), 6, true, false, false, false, 6},
      {"utf16 never reported binary", std::string("a\0\0b", 4), 6, true, true, false, false, 6},
      {"utf16 switched to utf8", "caf\xC3\xA9!", 6, false, true, false, false, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TTestBytes b(r.bytes, r.format);
    EXPECT_EQ(b.DetectFormat(r.reportBinary, r.detectEncoding, r.detectEscapes), r.expected);
    EXPECT_EQ(b.DataFormat, r.formatAfter);
    // A fresh empty buffer in the expected format serves as the reference for the width.
    EXPECT_EQ(b.MinCharWidth, TTestBytes("", r.formatAfter).MinCharWidth) << "widths follow the format";
  }
}

TEST(DetectFormat, EveryFormatChangeIsReportedAndNothingIsReadWhenNothingIsAsked) {
  TTestBytes b("caf\xC3\xA9", 10);
  TRecordingObserver obs;
  b.Observer = &obs;
  b.DetectFormat(false, true, false);
  // Each Begin and End pair is one change of format, so two pairs show that detection passes
  // through another format before it settles.
  EXPECT_EQ(obs.Names(), (std::vector<std::string>{"BeginReset", "EndReset", "BeginReset", "EndReset"}));
  obs.Calls.clear();
  TTestBytes wide(std::string("a\0", 2), 6);
  wide.Observer = &obs;
  EXPECT_FALSE(wide.DetectFormat(true, false, false));
  EXPECT_TRUE(obs.Calls.empty());
}

TEST(ReadOnly, InsertsAndDeletesAreIgnoredAndReplacesRaise) {
  TTestBytes b("abc", 10);
  TRecordingObserver obs;
  b.Observer = &obs;
  EXPECT_TRUE(b.ReadOnly);
  PosVQEdit p = At(1);
  b.InsertText(p, u"x");
  b.InsertBytes(p, "xy", 0);
  b.DeleteRange(p, 3);
  TVQEditorDataPtr data = std::make_unique<TTestBytes>("z", 10);
  b.InsertData(p, data);
  // The pointer is still set because nothing was inserted, so the caller keeps the data. The next
  // two calls dereference it, and InsertDataAndFree comes last because the pointer is moved into
  // it.
  EXPECT_NE(data, nullptr);
  b.InsertDataCopy(p, *data);
  b.InsertRange(p, *data, At(0), 1);
  b.InsertDataAndFree(p, std::move(data));
  EXPECT_EQ(p.Offset, 1);
  EXPECT_EQ(b.Bytes(), "abc");
  EXPECT_FALSE(b.Modified);
  EXPECT_TRUE(obs.Calls.empty());

  TVQEditorDataPtr other = std::make_unique<TTestBytes>("z", 10);
  EXPECT_THROW(b.ReplaceWithText(p, u"x", 2), EAbstractError);
  EXPECT_THROW(b.ReplaceWithBytes(p, "x", 2), EAbstractError);
  EXPECT_THROW(b.ReplaceWithData(p, other, 2), EAbstractError);
  EXPECT_THROW(b.ReplaceWithDataCopy(p, *other, 2), EAbstractError);
  EXPECT_THROW(b.ReplaceWithDataAndFree(p, std::move(other), 2), EAbstractError);
  EXPECT_EQ(b.Bytes(), "abc");
}

TEST(ByteBuffer, NewFromTextEncodesInTheBufferFormatAndRangeSearchReportsBothEnds) {
  TTestBytes b("xxABxx", 10);
  TVQEditorDataPtr text = b.NewFromText(u"x\u00E9\u03B1");
  ByteString bytes;
  text->GetBytesBetween(bytes, 0, text->Size);
  // E9 is the accented e in format 10; the Greek alpha has no byte there and becomes a question
  // mark.
  EXPECT_EQ(bytes, "x\xE9?");
  EXPECT_EQ(text->DataFormat, 10);
  int64_t nearEnd = -1, farEnd = -1;
  EXPECT_TRUE(b.FindBytesRangeIgnoreCase("AB", 0, 6, nearEnd, farEnd));
  EXPECT_EQ(nearEnd, 2);
  EXPECT_EQ(farEnd, 4);
  // The search from 3 starts past the A at 2 and fails; the markers show that a failed search
  // leaves both outputs untouched.
  nearEnd = farEnd = -7;
  EXPECT_FALSE(b.FindBytesRangeIgnoreCase("AB", 3, 6, nearEnd, farEnd));
  EXPECT_EQ(nearEnd, -7);
  EXPECT_EQ(farEnd, -7);
}

}  // namespace
