// The line forms of the forum's values and the carrier's header, version and bounds checks.
#include "forum/ForumData.h"

#include <gtest/gtest.h>

#include <functional>

#include "forum/ForumTestSupport.h"

namespace {

using forum::EForumConvertError;
using forum::EForumError;
using forum::TForumDataStrings;
using forum::TForumLines;

using forumtest::ErrorText;

// Puts the lines straight into the carrier without going through the Write methods, so a test can
// hand the readers malformed or short input. Reading starts at the first line.
TForumDataStrings Carrier(TForumLines Lines, int32_t Version = 2) {
  TForumDataStrings d;
  d.Lines() = std::move(Lines);
  d.SetVersion(Version);
  return d;
}

TEST(ForumValues, WrittenLines) {
  // The 750 ms tell dropping from rounding: rounding to the nearest second would give 09:04:01,
  // while the expected line ends in 09:04:00.
  const TDateTime withMs = plat::EncodeDateTime({2011, 2, 5, 9, 4, 0, 750});
  struct Case {
    const char* name;
    std::function<void(TForumDataStrings&)> write;
    std::u16string line;
  };
  // Each value must become exactly one line. A zero date and a NUL char become an empty line, and
  // CR, LF or NUL inside a string each turn into one space, so "a\r\nb" gets two. 9007199254740993
  // is 2^53 + 1, which a double cannot hold, so a detour through floating point would show. The
  // string with NUL is given its length, 3, because a plain literal would end at the NUL.
  const Case cases[] = {
      {"bool true", [](auto& d) { d.WriteBool(true); }, u"1"},
      {"bool false", [](auto& d) { d.WriteBool(false); }, u"0"},
      {"char NUL", [](auto& d) { d.WriteChar(0); }, u""},
      {"char letter", [](auto& d) { d.WriteChar(u'z'); }, u"z"},
      {"char LF", [](auto& d) { d.WriteChar(u'\n'); }, u" "},
      {"date 0", [](auto& d) { d.WriteDateTime(0); }, u""},
      {"date drops ms", [&](auto& d) { d.WriteDateTime(withMs); }, u"2011-02-05 09:04:00"},
      {"date before 1900",
       [](auto& d) {
         d.WriteDateTime(plat::EncodeDateTime({1899, 12, 31, 23, 59, 59, 0}));
       },
       u"1899-12-31 23:59:59"},
      {"int", [](auto& d) { d.WriteInteger(-2147483647 - 1); }, u"-2147483648"},
      {"int64", [](auto& d) { d.WriteInt64(9007199254740993LL); }, u"9007199254740993"},
      {"string a CR LF b", [](auto& d) { d.WriteString(u"a\r\nb"); }, u"a  b"},
      {"string NUL", [](auto& d) { d.WriteString(std::u16string(u"x\0y", 3)); }, u"x y"},
      {"string non-ASCII", [](auto& d) { d.WriteString(u"Grüße 日本"); }, u"Grüße 日本"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForumDataStrings d;
    c.write(d);
    // An assertion rather than an expectation, since the next line indexes the first element. It
    // also proves that an empty value still takes up a line.
    ASSERT_EQ(d.Lines().size(), 1u);
    EXPECT_EQ(d.Lines()[0], c.line);
  }
}

TEST(ForumValues, ReadLines) {
  struct Case {
    std::u16string line;
    bool asBool;
    char16_t asChar;
  };
  // Only the exact line "1" reads as true; "true" and "01" give false without an error. A char is
  // the first unit of its line, or 0 when the line is empty.
  const Case cases[] = {
      {u"1", true, u'1'}, {u"0", false, u'0'}, {u"true", false, u't'}, {u"01", false, u'0'}, {u"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.line));
    // The line is there twice because each read uses one up: the first copy goes to ReadBool, the
    // second to ReadChar.
    TForumDataStrings d = Carrier({c.line, c.line});
    EXPECT_EQ(d.ReadBool(), c.asBool);
    EXPECT_EQ(d.ReadChar(), c.asChar);
  }
}

TEST(ForumValues, NumbersAndDates) {
  // The reads below must follow the order of these lines. The empty fourth line reads as date 0,
  // the counterpart of WriteDateTime(0) writing an empty line.
  TForumDataStrings d =
      Carrier({u"-17", u"+5", u"9223372036854775807", u"", u"2011-02-05 09:04:00", u"2024-02-29T23:59:59 and more"});
  EXPECT_EQ(d.ReadInteger(), -17);
  EXPECT_EQ(d.ReadInteger(), 5);
  EXPECT_EQ(d.ReadInt64(), INT64_MAX);
  EXPECT_EQ(d.ReadDateTime(), 0);
  EXPECT_EQ(d.ReadDateTime(), plat::EncodeDateTime({2011, 2, 5, 9, 4, 0, 0}));
  // Only the fixed positions count; what lies between and after them is not looked at.
  EXPECT_EQ(d.ReadDateTime(), plat::EncodeDateTime({2024, 2, 29, 23, 59, 59, 0}));

  // A date written and read back keeps everything but the milliseconds.
  TForumDataStrings w;
  w.WriteDateTime(plat::EncodeDateTime({2011, 2, 5, 9, 4, 0, 750}));
  EXPECT_EQ(w.ReadDateTime(), plat::EncodeDateTime({2011, 2, 5, 9, 4, 0, 0}));
}

TEST(ForumValues, BadNumbersAndDatesRaiseTheConversionError) {
  // The whole line has to be a decimal number in range: a leading blank, trailing letters and a
  // hex prefix all fail. 2147483648 is one above the 32-bit maximum.
  const std::u16string integers[] = {u"x", u"", u"-", u"12a", u" 1", u"2147483648", u"0x10", u"1.5"};
  for (const std::u16string& line : integers) {
    SCOPED_TRACE(plat::Utf16ToUtf8(line));
    TForumDataStrings d = Carrier({line});
    EXPECT_THROW(d.ReadInteger(), EForumConvertError);
    EXPECT_EQ(d.ReadPosition(), 1) << "a failed read still uses up its line";
  }
  TForumDataStrings big = Carrier({u"9223372036854775808"});
  EXPECT_THROW(big.ReadInt64(), EForumConvertError);
  // One broken rule per entry: no time part, month 13, February 29 in a non-leap year, hour 24,
  // minute 60, year 0, and a letter among the year's digits.
  const std::u16string dates[] = {u"2011-02-05",          u"2011-13-05 09:04:00", u"2023-02-29 09:04:00",
                                  u"2011-02-05 24:00:00", u"2011-02-05 09:60:00", u"0000-01-01 00:00:00",
                                  u"20x1-02-05 09:04:00"};
  for (const std::u16string& line : dates) {
    SCOPED_TRACE(plat::Utf16ToUtf8(line));
    TForumDataStrings d = Carrier({line});
    EXPECT_THROW(d.ReadDateTime(), EForumConvertError);
  }
}

TEST(ForumValues, ListsAndTexts) {
  // Three lists back to back, each led by its count: 2 with x and y, 0 with nothing, 1 with é. A
  // wrong number of lines taken by one read would make the next take an item for a count.
  TForumDataStrings d = Carrier({u"2", u"x", u"y", u"0", u"1", u"é"});
  EXPECT_EQ(d.ReadText(), u"x\r\ny\r\n");
  EXPECT_EQ(d.ReadText(), u"");
  // The list starts non-empty to show that ReadStrings appends and does not replace what the
  // caller already has.
  TForumLines items{u"kept"};
  d.ReadStrings(items);
  EXPECT_EQ(items, (TForumLines{u"kept", u"é"}));

  // An item with a line break would shift every later line of the request, so it is kept on its line.
  TForumDataStrings w;
  w.WriteStrings({u"a", u"b\r\nc"});
  EXPECT_EQ(w.Lines(), (TForumLines{u"2", u"a", u"b  c"}));
}

TEST(ForumValues, ShortAndMalformedListsFailBeforeTakingLines) {
  struct Case {
    const char* name;
    TForumLines lines;
    bool conversion;
  };
  const Case cases[] = {
      {"no count", {}, false},
      {"count beyond the lines", {u"3", u"a", u"b"}, false},
      {"negative count", {u"-1"}, true},
      {"count not a number", {u"two", u"a", u"b"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForumDataStrings d = Carrier(c.lines);
    const std::u16string text = ErrorText([&] { d.ReadText(); });
    if (!c.conversion) {
      EXPECT_EQ(text, forum::kForumNotEnoughData);
    }
    // A fresh carrier is needed because the ReadText call above has already moved the read
    // position of the first one.
    TForumDataStrings s = Carrier(c.lines);
    TForumLines items;
    if (c.conversion) {
      EXPECT_THROW(s.ReadStrings(items), EForumConvertError);
    } else {
      EXPECT_EQ(ErrorText([&] { s.ReadStrings(items); }), forum::kForumNotEnoughData);
    }
    // The count is checked against the remaining lines before any item is taken. With count 3 and
    // only a and b left, the caller's list stays empty instead of holding two items.
    EXPECT_TRUE(items.empty());
  }
}

TEST(ForumCarrier, NeedLinesAndSingleReadsStopAtTheEnd) {
  // NeedLines counts from the read position, not from the start: 2 passes and 3 fails here, and
  // after both lines are read 0 still passes. A negative count is refused with the same error.
  TForumDataStrings d = Carrier({u"1", u"2"});
  EXPECT_NO_THROW(d.NeedLines(2));
  EXPECT_EQ(ErrorText([&] { d.NeedLines(3); }), forum::kForumNotEnoughData);
  EXPECT_EQ(ErrorText([&] { d.NeedLines(-1); }), forum::kForumNotEnoughData);
  d.ReadInteger();
  d.ReadInteger();
  EXPECT_NO_THROW(d.NeedLines(0));
  // Without NeedLines a reader past the end gets the same error, never a line from beyond.
  EXPECT_EQ(ErrorText([&] { d.ReadString(); }), forum::kForumNotEnoughData);
  EXPECT_EQ(ErrorText([&] { d.ReadChar(); }), forum::kForumNotEnoughData);
}

TEST(ForumCarrier, ReadVersion) {
  struct Case {
    std::u16string line;
    bool accepted;
    int32_t version;
  };
  // With a maximum of 2, versions 1 and 2 pass. A refused 3 is still stored, so GetVersion reports
  // it afterwards, while an empty or non-numeric line leaves 0 and raises the version error, not
  // the conversion error.
  const Case cases[] = {{u"1", true, 1},  {u"2", true, 2}, {u"0", false, 0},
                        {u"3", false, 3}, {u"", false, 0}, {u"x", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.line));
    // The version starts at 0 so that a value found later must come from the line. "LOGIN" has to
    // stay unread, which the position of 1 confirms.
    TForumDataStrings d = Carrier({c.line, u"LOGIN"}, 0);
    const std::u16string text = ErrorText([&] { d.ReadVersion(2); });
    EXPECT_EQ(text, c.accepted ? u"(no error)" : forum::kForumIncorrectVersion);
    EXPECT_EQ(d.GetVersion(), c.version);
    EXPECT_EQ(d.ReadPosition(), 1);
  }
  TForumDataStrings empty;
  EXPECT_EQ(ErrorText([&] { empty.ReadVersion(2); }), forum::kForumNotEnoughData);
}

TEST(ForumCarrier, HeaderAttachmentAndClear) {
  TForumDataStrings d;
  d.SetVersion(2);
  // The header writes the current version as the first line and the command as the second, so
  // SetVersion has to come before it.
  d.WriteHeader(u"DELETEMESSAGE");
  d.WriteInteger(57);
  EXPECT_EQ(d.Lines(), (TForumLines{u"2", u"DELETEMESSAGE", u"57"}));

  EXPECT_EQ(ErrorText([&] { d.CheckAttachment(); }), forum::kForumAttachmentMissing);
  d.SetAttachment(std::make_unique<TMemoryStream>("abc"));
  EXPECT_NO_THROW(d.CheckAttachment());

  // Moves the read position off 0, as otherwise the check after Clear would hold even if Clear
  // left the position alone.
  d.ReadInteger();
  d.Clear();
  EXPECT_TRUE(d.Lines().empty());
  EXPECT_EQ(d.ReadPosition(), 0);
  EXPECT_EQ(d.GetVersion(), 0);
  EXPECT_EQ(d.Attachment(), nullptr);
}

TEST(ForumLines, SafeLineAndSplitting) {
  // The explicit length of 5 keeps the leading NUL in the string. NUL, CR and LF each become one
  // space, so the length does not change.
  EXPECT_EQ(forum::ForumSafeLine(std::u16string(u"\0a\rb\n", 5)), u" a b ");
  struct Case {
    std::u16string text;
    TForumLines lines;
  };
  // CR LF is one break, and a lone CR or LF is one too. A break ends a line and does not start
  // another, so "a\nb\n" gives two lines and "\n" gives one empty line, while empty text gives
  // none. In "a\n\r\nb" the LF ends a and the CR LF ends an empty line.
  const Case cases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a\r\nb\r\n", {u"a", u"b"}},
      {u"a\nb\n", {u"a", u"b"}},
      {u"a\rb", {u"a", u"b"}},
      {u"a\n\r\nb", {u"a", u"", u"b"}},
      {u"a\r\rb\r", {u"a", u"", u"b"}},
      {u"\n", {u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.text));
    EXPECT_EQ(forum::SplitForumLines(c.text), c.lines);
  }
}

}  // namespace
