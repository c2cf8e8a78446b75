// The XML reader: declaration detection per byte pattern and encoding name, the pull operations and their
// states, references, text with CDATA and comments, skipping, the element readers, typed values, every error
// text with its byte position, the budgets that bound hostile input, and round trips of documents written by
// the XML writer.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <functional>
#include <random>
#include <string>

#include "platform/strings.h"
#include "text/VQSingleByteTables.h"
#include "text/VQXMLwrite.h"
#include "textbuffer/TestBuffers.h"
#include "textbuffer/VQEditDataStreamReader.h"
#include "textbuffer/VQXMLread.h"

using namespace std::literals;

namespace {

// A stream reader that owns its stream (the base-from-member idiom: the stream is built first), with a
// small window so that reads, searches and range fetches cross window refills all the time.
struct TStreamHolder {
  explicit TStreamHolder(std::string Bytes) : Stream(std::move(Bytes)) {}
  TMemoryStream Stream;
};
// The base order matters: bases are built left to right, so Stream already holds the bytes when
// the second base's constructor asks for Stream.Size(), and it is destroyed after the reader that
// uses it.
class TOwnedStreamReader : private TStreamHolder, public TVQEditorDataStreamReader {
 public:
  // Sixteen is less than the 21 bytes of the shortest declaration used below, <?xml
  // version="1.0"?>, so even reading the header has to cross a window boundary.
  static constexpr int32_t kTestWindow = 16;
  TOwnedStreamReader(std::string Bytes, TVQEditDataFormat Format)
      : TStreamHolder(std::move(Bytes)),
        TVQEditorDataStreamReader(Stream, 0, Stream.Size(), Format, false, kTestWindow) {}
  // Counts the call and then forwards it unchanged, so the results are those of the base class.
  // The count tells whether the XML reader looked for an end mark by bytes or by characters.
  int64_t FindBytes(std::string_view Pattern, PosVQEdit& Pos, int64_t Limit) const override {
    ++FindBytesCalls;
    return TVQEditorDataStreamReader::FindBytes(Pattern, Pos, Limit);
  }
  // Mutable because FindBytes is const and still has to count.
  mutable int FindBytesCalls = 0;
};

// Ownership passes down: the XML reader owns the stream reader, which owns its stream. Tests may
// therefore keep just the returned pointer, and may cast its Source back to TOwnedStreamReader.
// Format 1 is the one the detection table below expects for UTF-8.
std::unique_ptr<TVQXMLReader> MakeReader(std::string Bytes, TVQEditDataFormat Format = 1) {
  return std::make_unique<TVQXMLReader>(std::make_unique<TOwnedStreamReader>(std::move(Bytes), Format), false);
}

// Works on code units, low byte first: "<", U+003C, becomes 3C 00. A surrogate pair simply comes
// out as its two units in order.
std::string Utf16LE(std::u16string_view S) {
  std::string b;
  for (char16_t c : S) b += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return b;
}
std::string Utf16BE(std::u16string_view S) {
  std::string b;
  for (char16_t c : S) b += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  return b;
}
// Widens each code unit to four bytes with two zero bytes on top. This is right for characters up
// to U+FFFF; a surrogate pair would become two separate four-byte values, so pass text without
// supplementary characters.
std::string Utf32LE(std::u16string_view S) {
  std::string b;
  for (char16_t c : S) b += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8), '\0', '\0'};
  return b;
}
std::string Utf32BE(std::u16string_view S) {
  std::string b;
  for (char16_t c : S) b += {'\0', '\0', static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  return b;
}
// Encodes through single-byte slot 50, the same number the detection test expects as the format.
// In EBCDIC "<" is 4C and "?" is 6F, the two bytes detection has to recognise.
std::string Ebcdic(std::u16string_view S) {
  std::string b;
  for (char16_t c : S) b.push_back(static_cast<char>(EncodeThroughSlot(kSingleByteSlots[50], c)));
  return b;
}

// Runs a script of reader calls and returns the message of the error it raised ("" when none):
// h ReadHeader, T ReadTag, A every ReadAttribute, X ReadText, K SkipText, S SkipElement, E ReadTextElement,
// H ReadHexElement, L ReadTextElementLoose, B ReadHexBytes, b ValueAsBoolean.
std::string RunScript(TVQXMLReader& R, std::string_view Script) {
  // The first error ends the script, so later letters do not run. Just EVQXMLReader is turned into
  // text; an exception of another type leaves the function and fails the test. What the calls read
  // is dropped, so tests that need the text or bytes call the reader themselves.
  try {
    std::u16string text;
    std::string bytes;
    for (char op : Script) {
      switch (op) {
        case 'h': R.ReadHeader(); break;
        case 'T': R.ReadTag(); break;
        // Runs until ReadAttribute returns false, which also takes the ">" or "/>" and closes the
        // tag. Reading content after a tag with pending attributes needs this step first.
        case 'A':
          while (R.ReadAttribute()) {
          }
          break;
        // Reads one attribute and leaves the tag open, so Value and the position are still those
        // of that attribute. With <a v=' True '/> the position is then 13, just behind the closing
        // quote, which is the offset the boolean error reports.
        case 'a': R.ReadAttribute(); break;
        case 'X': R.ReadText(text); break;
        case 'K': R.SkipText(); break;
        case 'S': R.SkipElement(); break;
        // An empty element name is passed here and for H. The expected messages still name the
        // element, as in "Elements of type "e"", so that name has to come from the tag last read.
        case 'E': R.ReadTextElement({}, text); break;
        case 'H': R.ReadHexElement({}, bytes); break;
        case 'L': R.ReadTextElementLoose(text); break;
        case 'B': R.ReadHexBytes(bytes); break;
        case 'b': R.ValueAsBoolean(); break;
        // ADD_FAILURE records the failure and goes on; gtest's fatal macros return without a value
        // and cannot be used in a function that returns a string.
        default: ADD_FAILURE() << "unknown op " << op;
      }
    }
  } catch (const EVQXMLReader& e) {
    return e.what();
  }
  return "";
}

// A new reader per run means that no state carries over and that byte positions in messages count
// from the start of Doc.
std::string Script(std::string Doc, std::string_view Ops, TVQEditDataFormat Format = 1) {
  auto r = MakeReader(std::move(Doc), Format);
  return RunScript(*r, Ops);
}

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* Tz) {
    // The text is copied before setenv runs, because setenv may invalidate the pointer that getenv
    // returned. The comma operator keeps both assignments under the if.
    if (const char* old = getenv("TZ")) old_ = old, hadOld_ = true;
    setenv("TZ", Tz, 1);
    // The C library keeps its own copy of the zone rules, so changing the variable is followed by
    // tzset both here and when the old value is restored.
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadOld_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  // Tells a variable that was not set from one set to the empty text. The two can mean different
  // zones, so the destructor removes the variable in the first case instead of setting it to "".
  bool hadOld_ = false;
};

}  // namespace

// ---- Declaration detection.

TEST(XMLReaderDeclaration, BytePatternsAndEncodingNames) {
  const std::u16string plain = u"<?xml version=\"1.0\"?><r/>";
  // The name UTF-16 says nothing about byte order. The rows encode this same text both ways and
  // expect 6 for little endian and 7 for big endian, so the byte pattern has to decide.
  const std::u16string utf16 = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>";
  struct Row {
    const char* what;
    std::string bytes;
    // The format the data reader has before detection. It is 1 except in the row that stands for a
    // signature already seen, which starts at 6.
    TVQEditDataFormat startFormat;
    bool result;
    // Checked on failure too. A false result does not imply an unchanged format: <?xml?> in UTF-16
    // LE has 7 characters, one short of 8, so detection fails, yet the format is expected to move
    // from 1 to 6. The same 7 characters as single bytes stay at 1.
    int format;
  } rows[] = {
      {"UTF-8 without encoding", Utf8(plain), 1, true, 1},
      {"UTF-16 LE without BOM, named UTF-16", Utf16LE(utf16), 1, true, 6},
      {"UTF-16 BE without BOM", Utf16BE(utf16), 1, true, 7},
      {"UTF-32 LE without BOM", Utf32LE(plain), 1, true, 4},
      {"UTF-32 BE without BOM", Utf32BE(plain), 1, true, 5},
      {"EBCDIC 4C 6F", Ebcdic(plain), 1, true, 50},
      {"EBCDIC lead without xml", "\x4C\x6F\x41\x42\x43\x44\x45\x46\x47", 1, false, 1},
      {"ISO-8859-1 declared", Utf8(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), 1, true, 18},
      {"single quotes, windows-1251", Utf8(u"<?xml version='1.0' encoding='windows-1251'?>"), 1, true, 9},
      {"name lowered, '_' dropped", Utf8(u"<?xml encoding=\"Shift_JIS\"?>"), 1, true, 100},
      {"Unicode name keeps the pattern's format", Utf8(u"<?xml encoding=\"UTF-16\"?>"), 1, true, 1},
      {"no whitespace between pseudo-attributes", Utf8(u"<?xml version=\"1.0\"standalone='yes'?>"), 1, true, 1},
      {"spaces around =", Utf8(u"<?xml version = \"1.0\"?>"), 1, false, 1},
      {"upper-case pseudo-attribute", Utf8(u"<?xml Version=\"1.0\"?>"), 1, false, 1},
      {"? not followed by >", Utf8(u"<?xml version=\"1.0\"? >"), 1, false, 1},
      {"cut short", Utf8(u"<?xml version=\"1.0\""), 1, false, 1},
      {"unquoted value", Utf8(u"<?xml version=1.0?>"), 1, false, 1},
      {"other attribute starting with e", Utf8(u"<?xml ecoding=\"x\"?>"), 1, false, 1},
      {"no declaration", Utf8(u"<root>text</root>"), 1, false, 1},
      {"XML in capitals", Utf8(u"<?XML version=\"1.0\"?>"), 1, false, 1},
      {"fewer than 8 bytes", "<?xml?>", 1, false, 1},
      {"first byte 00 in another pattern", std::string("\0A\0B\0C\0D", 8), 1, false, 1},
      {"3C 00 not followed by 3F 00", std::string("<\0A\0B\0C\0", 8), 1, false, 1},
      {"UTF-16 by BOM (format set before)", Utf16LE(utf16), 6, true, 6},
      {"UTF-16 too short for 8 units", Utf16LE(u"<?xml?>"), 1, false, 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Detection writes DataFormat into the reader it is given, so each row needs its own.
    TOwnedStreamReader data(r.bytes, r.startFormat);
    PosVQEdit pos;
    EXPECT_EQ(DetectXMLDeclaration(data, pos, false), r.result);
    EXPECT_EQ(data.DataFormat, r.format);
  }
}

TEST(XMLReaderDeclaration, EncodingSwitchesTheFormatFromThereOn) {
  // The byte E9 after the declaration is "é" in ISO-8859-1; read as UTF-8 it would be a lone lead byte.
  auto r = MakeReader("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\xE9\"/>");
  // ReadHeader is the step that moves the source to format 18. It has to come before the first
  // ReadTag, or the attribute would still be decoded in format 1.
  r->ReadHeader();
  EXPECT_EQ(r->Source->DataFormat, 18);
  ASSERT_TRUE(r->ReadTag());
  ASSERT_TRUE(r->ReadAttribute());
  EXPECT_EQ(r->Value, u"\u00E9");
}

TEST(XMLReaderDeclaration, StopAtEncodingAndPositions) {
  const std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\" junk?>";
  TOwnedStreamReader data(doc, 1);
  PosVQEdit pos;
  // With the last argument true, detection is satisfied once the encoding value has been read and
  // leaves the position right behind its closing quote, here offset 36. What follows, such as the
  // junk, is not examined.
  EXPECT_TRUE(DetectXMLDeclaration(data, pos, true));
  EXPECT_EQ(pos.Offset, static_cast<int64_t>(doc.find(" junk")));
  EXPECT_FALSE(DetectXMLDeclaration(data, pos, false));  // the junk fails the full test

  TOwnedStreamReader utf16(Utf16LE(u"<?xml version=\"1.0\"?><r/>"), 1);
  // The position variable still holds what the earlier calls left in it, yet the offset expected
  // next is counted from the start of the new data.
  EXPECT_TRUE(DetectXMLDeclaration(utf16, pos, false));
  // Offsets count bytes, not characters: the declaration has 21 characters of two bytes each, so
  // the position is 42.
  EXPECT_EQ(pos.Offset, 2 * 21);  // after "?>"
}

TEST(XMLReaderDeclaration, UnknownEncodingRaisesWithTheLoweredName) {
  // An unknown name has to raise in both modes, because the name is looked up before the stop flag
  // can make a difference. The message shows the name as it was looked up: x-ABC is lowered and
  // loses its hyphen, giving xabc.
  for (bool stop : {false, true}) {
    TOwnedStreamReader data("<?xml version=\"1.0\" encoding=\"x-ABC\"?>", 1);
    PosVQEdit pos;
    try {
      DetectXMLDeclaration(data, pos, stop);
      // FAIL returns from the test rather than throwing, so the catch below sees errors from the
      // detection alone.
      FAIL();
    } catch (const EVQXMLReader& e) {
      EXPECT_STREQ(e.what(), "XML file using unsupported code page xabc");
    }
  }
}

TEST(XMLReaderDeclaration, HeaderOperations) {
  auto r = MakeReader("<root>no declaration</root>");
  EXPECT_FALSE(r->HasHeader());
  EXPECT_EQ(RunScript(*r, "h"), "<?xml header missing or invalid");
  // An empty document reports the missing header, not an unexpected end of file.
  EXPECT_EQ(Script("", "h"), "<?xml header missing or invalid");
  auto ok = MakeReader("<?xml version=\"1.0\"?>\n<root/>");
  // HasHeader just looks: ReadHeader still finds the declaration afterwards, so the query must
  // leave the position where it was.
  EXPECT_TRUE(ok->HasHeader());
  ok->ReadHeader();
  // The line break between declaration and root is passed over by ReadTag; blanks ahead of a tag
  // are not an error, while other text is.
  EXPECT_TRUE(ok->ReadTag());
  EXPECT_EQ(ok->Name, u"root");
}

// ---- Pull operations.

TEST(XMLReaderPull, TagsAttributesAndStates) {
  // The DOCTYPE holds ">" inside a quoted literal, "]>" inside a comment and ">" at the end of an
  // entity declaration. Ending the skip at the first such match would leave ReadTag in the middle
  // of the declaration instead of at ns:root.
  auto r = MakeReader(
      "<?xml version=\"1.0\"?>\n<!-- c --><?pi x?><!DOCTYPE r SYSTEM \"a>b\" [<!-- ]> --><!ENTITY e \"v\">]>"
      "<ns:root a='1' x:b=\"two\"\t\n><empty/><e2 c=\"3\"/><e3 ></e3 ><e4>text</e4></ns:root  >");
  r->ReadHeader();
  ASSERT_TRUE(r->ReadTag());
  EXPECT_EQ(r->Prefix, u"ns");
  EXPECT_EQ(r->Name, u"root");
  // InTag says that attributes may still follow. HasContent stays false until the ">" has been
  // read, so it is meaningful once ReadAttribute has returned false.
  EXPECT_TRUE(r->InTag);
  EXPECT_FALSE(r->HasContent);
  ASSERT_TRUE(r->ReadAttribute());
  EXPECT_EQ(r->Prefix, u"");
  EXPECT_EQ(r->Name, u"a");
  EXPECT_EQ(r->Value, u"1");
  ASSERT_TRUE(r->ReadAttribute());
  EXPECT_EQ(r->Prefix, u"x");
  EXPECT_EQ(r->Name, u"b");
  EXPECT_EQ(r->Value, u"two");
  EXPECT_FALSE(r->ReadAttribute());  // ">" keeps Name and Prefix
  EXPECT_EQ(r->Name, u"b");
  EXPECT_FALSE(r->InTag);
  EXPECT_TRUE(r->HasContent);
  EXPECT_FALSE(r->ReadAttribute());  // at once when no tag is open

  ASSERT_TRUE(r->ReadTag());
  EXPECT_EQ(r->Name, u"empty");
  // In <empty/> the "/>" follows the name directly, so ReadTag itself finishes the tag. A blank
  // after the name, as in <e2 c="3"/>, leaves InTag set and the end to ReadAttribute.
  EXPECT_FALSE(r->InTag);
  EXPECT_FALSE(r->HasContent);

  ASSERT_TRUE(r->ReadTag());
  EXPECT_TRUE(r->InTag);
  ASSERT_TRUE(r->ReadAttribute());
  EXPECT_FALSE(r->ReadAttribute());  // "/>" clears Name and Prefix
  EXPECT_EQ(r->Name, u"");
  EXPECT_FALSE(r->HasContent);

  ASSERT_TRUE(r->ReadTag());  // "<e3 >": attributes may follow
  EXPECT_TRUE(r->InTag);
  EXPECT_FALSE(r->ReadAttribute());
  EXPECT_TRUE(r->HasContent);
  // ReadTag returns false for an end tag and puts its name in Name. Blanks before the ">" are
  // accepted there.
  EXPECT_FALSE(r->ReadTag());  // "</e3 >"
  EXPECT_EQ(r->Name, u"e3");
  EXPECT_FALSE(r->InTag);
  EXPECT_FALSE(r->HasContent);

  ASSERT_TRUE(r->ReadTag());
  std::u16string text;
  r->ReadText(text);
  EXPECT_EQ(text, u"text");
  // ReadText stopped in front of </e4>, so this call reads that end tag and the next one reads
  // </ns:root  >.
  EXPECT_FALSE(r->ReadTag());
  EXPECT_FALSE(r->ReadTag());
  EXPECT_EQ(r->Prefix, u"ns");
  EXPECT_EQ(r->Name, u"root");
  // Past the root's end tag ReadTag raises instead of returning false, so a caller has to stop at
  // the root's end tag by itself.
  EXPECT_EQ(RunScript(*r, "T"), "Unexpected end of file");  // nothing after the root
}

TEST(XMLReaderPull, EntitiesInAttributeValues) {
  struct Row {
    std::string value;
    std::u16string expected;  // empty with error set: the entity error
    // The value starts at byte 6, behind <a v=", and the position is that of the first character
    // that cannot belong to a valid reference. For &#X41; that is the X at 8. Numbers fail at the
    // digit that breaks a limit: in &#x110000; the sixth digit, at 14, passes 10FFFF, and in the
    // row of nines the seventh does, since 9999999 exceeds 1114111. With eleven digits it is the
    // eleventh, at 18.
    int errorAt = -1;         // byte position in the message
  } rows[] = {
      {"&#65;", u"A"},
      {"&#x41;", u"A"},
      {"&#x0041;", u"A"},
      {"&#x4a;&#x4A;", u"JJ"},
      {"&lt;&gt;&quot;&apos;&amp;", u"<>\"'&"},
      {"a&#10;b", u"a\nb"},
      {"a\tb\nc<d", u"a\tb\nc<d"},  // taken unchanged
      {"&#x1F600;", u"\U0001F600"},
      {"&#65601;", u"\U00010041"},  // not "A" (no 16-bit wrap)
      {"&#x10FFFD;", u"\U0010FFFD"},
      {"&#x10FFFF;", u"\uFFFF"},  // the writer's private form of U+FFFF, which XML cannot hold
      {"&#0;", u"\0"s},
      {"&#0000000065;", u"A"},  // ten digits are allowed
      {"&#X41;", u"", 8},       // upper-case X
      {"&nbsp;", u"", 7},
      {"&amp", u"", 10},  // the quote where ";" was expected
      {"&;", u"", 7},
      {"&#;", u"", 8},
      {"&#x;", u"", 9},
      {"&#65", u"", 10},
      {"&#x110000;", u"", 14},
      {"&#00000000065;", u"", 18},  // eleven digits
      {"&#99999999999999999999;", u"", 14},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    auto reader = MakeReader("<a v=\"" + r.value + "\"/>");
    ASSERT_TRUE(reader->ReadTag());
    if (r.errorAt < 0) {
      ASSERT_TRUE(reader->ReadAttribute());
      EXPECT_EQ(reader->Value, r.expected);
    } else {
      // The tag is already open from the ReadTag above, so the script holds just the attribute
      // read.
      EXPECT_EQ(RunScript(*reader, "a"),
                "Invalid character entity at byte position " + std::to_string(r.errorAt) + " in the file");
    }
  }
}

TEST(XMLReaderPull, LongValuesTakeBlanksAndSignsAndRefuseEverythingElse) {
  struct Row {
    std::string value;
    // Ignored where valid is false. Digit count and range are separate limits:
    // 0009223372036854775807 has 22 digits and is refused although its value would fit, while
    // 9223372036854775808 has the permitted 19 digits and is refused for being one above the
    // maximum. The negative side reaches one further, to -9223372036854775808.
    int64_t expected;
    bool valid = true;
  } rows[] = {
      {"0", 0},
      {" 12\t", 12},
      {"+5", 5},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775807", INT64_MAX},
      {"0009223372036854775807", 0, false},  // more than 19 digits
      {"9223372036854775808", 0, false},
      {"-9223372036854775809", 0, false},
      {"", 0, false},
      {"-", 0, false},
      {"1a", 0, false},
      {"1 2", 0, false},
      {"0x10", 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    auto reader = MakeReader("<a v=\"" + r.value + "\"/>");
    ASSERT_TRUE(reader->ReadTag());
    ASSERT_TRUE(reader->ReadAttribute());
    if (r.valid)
      EXPECT_EQ(XMLValueAsInt64(*reader), r.expected);
    else
      EXPECT_THROW(XMLValueAsInt64(*reader), EVQXMLReader);
  }
}

TEST(XMLReaderPull, ReadTextDecodesSkipsAndStopsAtTags) {
  struct Row {
    const char* doc;  // after "<e>"
    // Comments and processing instructions vanish and the text around them is joined, so a, b and
    // c give "abc". A CDATA section is different: it replaces the text read before it and ends the
    // read. For before<![CDATA[in <b> & ]]>after the result is the section's content alone and
    // "after" is still unread.
    std::u16string text;
    std::string rest;  // what follows Position
  } rows[] = {
      {"  a &amp; b\r\n</e>", u"  a & b\r\n", "</e>"},
      {"a<!-- x -->b<?pi ?>c</e>", u"abc", "</e>"},
      {"before<![CDATA[in <b> & ]]>after</e>", u"in <b> & ", "after</e>"},
      {"<![CDATA[]]></e>", u"", "</e>"},
      {"text<child/></e>", u"text", "<child/></e>"},
      {"x<!DOCTYPE></e>", u"x", "<!DOCTYPE></e>"},
      {"</e>", u"", "</e>"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.doc);
    const std::string doc = std::string("<e>") + r.doc;
    auto reader = MakeReader(doc);
    ASSERT_TRUE(reader->ReadTag());
    std::u16string text;
    reader->ReadText(text);
    EXPECT_EQ(text, r.text);
    // Position is a byte offset into the same string, so the remaining text shows exactly where
    // the read stopped. At a tag that is in front of the "<", which lets ReadTag follow directly.
    EXPECT_EQ(doc.substr(reader->Position.Offset), r.rest);
    // SkipText stops at the same place.
    auto skipper = MakeReader(doc);
    ASSERT_TRUE(skipper->ReadTag());
    // Rows with a CDATA section are left out of the comparison. ReadText returns right behind the
    // section there, a stopping place that this test does not require of SkipText.
    if (std::string_view(r.doc).find("CDATA") == std::string_view::npos) {
      skipper->SkipText();
      EXPECT_EQ(skipper->Position.Offset, reader->Position.Offset);
    }
  }
}

TEST(XMLReaderPull, CommentAndCDATAEndsAreFoundByByteSearchInAsciiCompatibleFormats) {
  auto r = MakeReader("<e><!-- a --><?p?>x<![CDATA[y]]></e>");
  ASSERT_TRUE(r->ReadTag());
  std::u16string text;
  r->ReadText(text);
  EXPECT_EQ(text, u"y");
  // One search each for the ends of the comment, the processing instruction and the CDATA section.
  // The cast holds because MakeReader always installs a TOwnedStreamReader as the source.
  EXPECT_EQ(static_cast<TOwnedStreamReader&>(*r->Source).FindBytesCalls, 3);

  // UTF-16 is not ASCII-compatible: the same document is searched by characters.
  auto w = MakeReader(Utf16LE(u"<e><!-- a --><?p?>x<![CDATA[y]]></e>"), 6);
  ASSERT_TRUE(w->ReadTag());
  w->ReadText(text);
  // The string still held "y" from the first document, so this also requires ReadText to replace
  // its argument rather than append to it.
  EXPECT_EQ(text, u"y");
  EXPECT_EQ(static_cast<TOwnedStreamReader&>(*w->Source).FindBytesCalls, 0);
}

TEST(XMLReaderPull, SkipCommentOrPIMovesBackWhenNeitherFollows) {
  const std::string doc = "<!x<!-- c --><?p?>";
  auto r = MakeReader(doc);
  // SkipCommentOrPI expects the position just behind a "<". Here "!x" follows, which starts like a
  // comment but is none, so the "!" must be given back and the position return to 1.
  r->Position.Offset = 1;  // after the first "<"
  EXPECT_FALSE(r->SkipCommentOrPI());
  EXPECT_EQ(r->Position.Offset, 1);
  r->Position.Offset = 4;
  EXPECT_TRUE(r->SkipCommentOrPI());
  EXPECT_EQ(doc.substr(r->Position.Offset), "<?p?>");
  // The comment ended in front of the next "<"; stepping over that byte restores the state the
  // call expects.
  r->Position.Offset += 1;
  EXPECT_TRUE(r->SkipCommentOrPI());
  EXPECT_EQ(r->Position.Offset, static_cast<int64_t>(doc.size()));
}

// ---- Skipping.

TEST(XMLReaderSkip, SkipsNestedContentThroughTheEndTag) {
  // The section contains the text </c2>, which must not count as an end tag, and the children
  // cover the empty, nested and attributed forms.
  auto r = MakeReader(
      "<root><skip a=\"1\">t<c1/><c2 x='y'>u<c3>v</c3><![CDATA[</c2>]]></c2>&amp;<c4 /></skip><next/></root>");
  ASSERT_TRUE(r->ReadTag());
  ASSERT_TRUE(r->ReadTag());
  EXPECT_EQ(r->Name, u"skip");
  // Called with the attribute a="1" still unread, so SkipElement has to pass the rest of the open
  // tag before it skips the content.
  r->SkipElement();
  // Name is again that of the skipped element, because the last tag read was its own end tag. A
  // caller can thus go on as after reading the element normally.
  EXPECT_EQ(r->Name, u"skip");
  EXPECT_FALSE(r->HasContent);
  ASSERT_TRUE(r->ReadTag());
  EXPECT_EQ(r->Name, u"next");
  r->SkipElement();  // an empty element: nothing more to read
  EXPECT_FALSE(r->ReadTag());
  EXPECT_EQ(r->Name, u"root");
}

TEST(XMLReaderSkip, DeepNestingIsSkippedWithoutRecursionAndBoundedByTheDepthLimit) {
  const int depth = 200000;
  std::string doc = "<r>";
  for (int i = 0; i < depth; ++i) doc += "<d>";
  for (int i = 0; i < depth; ++i) doc += "</d>";
  doc += "</r>";
  auto r = MakeReader(doc);
  // The root counts as a level too: one r and 200000 nested d elements make 200001 levels, so this
  // is the smallest limit that lets the document pass.
  r->MaxSkipDepth = depth + 1;  // allowed: must not exhaust the call stack
  ASSERT_TRUE(r->ReadTag());
  r->SkipElement();
  EXPECT_EQ(r->Position.Offset, static_cast<int64_t>(doc.size()));

  auto limited = MakeReader(doc);
  limited->MaxSkipDepth = 100;
  // With a limit of 100, r and 99 d elements use up the allowance. Those tags take 3 + 99 * 3 =
  // 300 bytes, so the tag that would open level 101 starts at 300, and the error is placed two
  // bytes on, at 302, where its name ends.
  EXPECT_EQ(RunScript(*limited, "TS"), "Elements nested deeper than 100 levels at byte position " +
                                           std::to_string(3 + 99 * 3 + 2) + " in the file");
  // The default budget stops the same document.
  EXPECT_EQ(RunScript(*MakeReader(doc), "TS").substr(0, 40), "Elements nested deeper than 10000 levels");
}

// ---- Element readers.

TEST(XMLReaderElements, TextAndHexElements) {
  struct Row {
    const char* doc;
    // Just the second letter is used, to choose the reader method. The calls are made directly
    // because RunScript would drop the text and bytes.
    const char* ops;
    // The loose reader (L) passes over attributes and children and keeps the first run of text
    // that is not blank: "keep " wins over the later "z", and "first" over "second". When the runs
    // are all blank the last one is the result, two spaces in one row and the empty text in the
    // other. Text inside a child, such as "dd", does not count.
    std::u16string text;
    // Hexadecimal digits may be of either case, with blanks between them. Two digits form a byte
    // even when a processing instruction separates them: 4<?p?>1 gives 41, the letter A.
    std::string bytes;
  } rows[] = {
      {"<e>a b</e>", "TE", u"a b", ""},
      {"<e/>", "TE", u"", ""},
      {"<e/>", "TL", u"", ""},
      {"<e></e>", "TE", u"", ""},
      {"<e>x<![CDATA[ c ]]></e>", "TE", u" c ", ""},
      {"<h>0aFf 10\n7f</h>", "TH", u"", "\x0A\xFF\x10\x7F"},
      {"<h><!-- c -->4<?p?>1</h>", "TH", u"", "A"},
      {"<h/>", "TH", u"", ""},
      {"<e a='1' b='2'>  <c>x</c>  <d/>keep <f>y</f>z</e>", "TL", u"keep ", ""},
      {"<e a='1'>first<c>x</c>second</e>", "TL", u"first", ""},
      {"<e> <c/>\n<d/>  </e>", "TL", u"  ", ""},
      {"<e>\t<c/><d>dd</d></e>", "TL", u"", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.doc);
    auto reader = MakeReader(r.doc);
    std::u16string text;
    std::string bytes;
    ASSERT_TRUE(reader->ReadTag());
    if (r.ops[1] == 'E') reader->ReadTextElement({}, text);
    if (r.ops[1] == 'L') reader->ReadTextElementLoose(text);
    if (r.ops[1] == 'H') reader->ReadHexElement(u"h", bytes);
    EXPECT_EQ(text, r.text);
    EXPECT_EQ(bytes, r.bytes);
    // The element readers finish behind the end tag, or behind "/>" for an empty element, so the
    // caller's next ReadTag sees what follows the element.
    EXPECT_EQ(reader->Position.Offset, static_cast<int64_t>(strlen(r.doc)));
  }
}

// ---- Errors and their positions.

TEST(XMLReaderErrors, ExactTextsAndBytePositions) {
  struct Row {
    std::string doc;
    // ReadTag does not skip attributes by itself: TT on a tag with an unread attribute is an error
    // at the attribute's name. Likewise TE refuses <e >, which has no attribute, because the blank
    // after the name leaves InTag set.
    const char* ops;
    // Where a position is given, it is that of the offending character. For <h>0 1 2</h> three
    // digits leave half a byte, and the position is 8, the "<" where the text ends. End-of-file,
    // unclosed-construct and element-rule messages carry no position.
    std::string message;
    TVQEditDataFormat format = 1;
  } rows[] = {
      {"text", "T", "Unexpected character \"t\" at byte position 0 in the file"},
      {"  <a b='1'>", "TT", "Unexpected character \"b\" at byte position 5 in the file"},  // attributes pending
      {"<", "T", "Unexpected end of file"},                                                // "<" as the last byte
      {"<a>", "TT", "Unexpected end of file"},
      {"<!", "T", "Unexpected end of file"},
      {"<!x>", "T", "Unexpected character \"x\" at byte position 2 in the file"},
      {"<1a>", "T", "Element name expected at byte position 1 in the file"},
      {"</>", "T", "Element name expected at byte position 2 in the file"},
      {"<p:>", "T", "Element name expected at byte position 3 in the file"},
      {"<a:b:c>", "T", "Unexpected character \":\" at byte position 4 in the file"},
      {"<a/ >", "T", "Unexpected character \" \" at byte position 3 in the file"},
      {"</a x>", "T", "Unexpected character \"x\" at byte position 4 in the file"},
      {"<a\"", "T", "Unexpected character \"\"\" at byte position 2 in the file"},
      {"<a 1='x'>", "TA", "Attribute name expected at byte position 3 in the file"},
      {"<a p:='x'>", "TA", "Attribute name expected at byte position 5 in the file"},
      {"<a b ='x'>", "TA", "Unexpected character \" \" at byte position 4 in the file"},
      {"<a b= 'x'>", "TA", "Unexpected character \" \" at byte position 5 in the file"},
      {"<a b='x' / >", "TA", "Unexpected character \" \" at byte position 10 in the file"},
      {"<a b='x", "TA", "Unexpected end of file"},
      {"<!-- x -- >", "T", "Unclosed XML comment in the file"},
      {"<!-", "T", "Unclosed XML comment in the file"},
      {"<!-x-->", "T", "Unexpected character \"x\" at byte position 3 in the file"},
      {"<?pi x", "T", "Unclosed XML processing instruction in the file"},
      {"<?", "T", "Unclosed XML processing instruction in the file"},
      {"<e><![CDATA[ x ]]", "TX", "Unclosed XML CDATA in the file"},
      {"<e><![CDATX[ x ]]>", "TX", "Unexpected character \"X\" at byte position 10 in the file"},
      {"<e><![CDATX[ x ]]>", "TK", "Unexpected character \"X\" at byte position 10 in the file"},
      {"<!DOCTYP r>", "T", "Invalid <! tag in the file"},
      {"<!DOCTYPE r <x>", "T", "Unexpected character \"<\" at byte position 12 in the file"},
      {"<!DOCTYPE r [ ]", "T", "Unexpected end of file"},
      {"<!D", "T", "Unexpected end of file"},
      {"<e>a &b c</e>", "TK", "Invalid character entity at byte position 7 in the file"},
      {"<e>a &; c</e>", "TK", "Invalid character entity at byte position 6 in the file"},
      {"<e>x", "TX", "Unexpected end of file"},
      {"<e a='1'>x</e>", "TE", "Elements of type \"e\" must not have any attributes"},
      {"<e >x</e>", "TE", "Elements of type \"e\" must not have any attributes"},
      {"<e>x<c/></e>", "TE", "Elements of type \"e\" must not contain any child elements"},
      {"<e>x</f>", "TE", "Opening tag \"e\" does not correspond with closing tag \"f\""},
      {"<e><c>x</d></e>", "TS", "Opening tag \"c\" does not correspond with closing tag \"d\""},
      {"<e><c/></d>", "TL", "Opening tag \"e\" does not correspond with closing tag \"d\""},
      {"<h>0 1 2</h>", "TH", "Missing one hexadecimal half-byte at byte position 8 in the file"},
      {"<h>0G</h>", "TH", "Character \"G\" at byte position 4 is not a valid hexadecimal character"},
      {"<h>00<c/></h>", "TH", "Elements of type \"h\" must not contain any child elements"},
      {"<a v=' True '/>", "Tab", "\"True\" is not a valid boolean value (reached byte offset 13)"},
      {"<a v='yes'>", "Tab", "\"yes\" is not a valid boolean value (reached byte offset 10)"},
      // Positions in UTF-16 count bytes: the offending character's first byte.
      {Utf16LE(u"<a b ='x'>"), "TA", "Unexpected character \" \" at byte position 8 in the file", 6},
      {Utf16LE(u"<h>0G</h>"), "TH", "Character \"G\" at byte position 8 is not a valid hexadecimal character", 6},
      {Utf16LE(u"<h>012</h>"), "TH", "Missing one hexadecimal half-byte at byte position 12 in the file", 6},
      // A two-byte UTF-8 character: the offset reached less one.
      {"<a>\xC3\xA9", "TT", "Unexpected character \"\xC3\xA9\" at byte position 4 in the file"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.doc);
    EXPECT_EQ(Script(r.doc, r.ops, r.format), r.message);
  }
}

TEST(XMLReaderErrors, NamesAndValuesAreBoundedByTheirBudgets) {
  auto name = MakeReader("<abcdefgh/>");
  name->MaxNameLength = 4;
  EXPECT_EQ(RunScript(*name, "T"), "Name longer than 4 characters at byte position 5 in the file");
  auto prefixed = MakeReader("<ab:cdefgh/>");
  // Prefix and name share one budget and the colon does not count: ab and cd make four characters,
  // so the fifth, "e" at byte 6, is refused.
  prefixed->MaxNameLength = 4;
  EXPECT_EQ(RunScript(*prefixed, "T"), "Name longer than 4 characters at byte position 6 in the file");
  auto fits = MakeReader("<abcd v='123'/>");
  // Both limits are inclusive: a name of exactly 4 and a value of exactly 3 characters pass. One
  // row further down, the fourth character of the value, at byte 9, is the first refused.
  fits->MaxNameLength = 4;
  fits->MaxValueLength = 3;
  EXPECT_EQ(RunScript(*fits, "TA"), "");
  auto value = MakeReader("<a v='12345'/>");
  value->MaxValueLength = 3;
  EXPECT_EQ(RunScript(*value, "TA"), "Attribute value longer than 3 characters at byte position 9 in the file");

  // A name longer than the scratch buffer's first reservation reads at the default budget.
  const std::string longName(kXMLReaderBufferCapacity, 'n');
  auto big = MakeReader("<" + longName + " v='" + std::string(100000, 'v') + "'/>");
  ASSERT_TRUE(big->ReadTag());
  EXPECT_EQ(big->Name.size(), longName.size());
  // The value of 100000 characters is longer than the longest name allowed, so values must have a
  // larger default budget than names.
  ASSERT_TRUE(big->ReadAttribute());
  EXPECT_EQ(big->Value.size(), 100000u);
  EXPECT_EQ(Script("<" + longName + "x/>", "T"),
            "Name longer than 65536 characters at byte position 65537 in the file");
}

TEST(XMLReaderErrors, DataModelMessages) {
  struct Row {
    // The helpers raise instead of returning, so each call is wrapped in a function and run inside
    // the try block below. Coming back normally is the failure.
    std::function<void()> raise;
    // The wording is compared exactly, quotes included: the missing-attribute message gives the
    // attribute name without quotes, while the other messages put theirs in quotes.
    std::string message;
  } rows[] = {
      {[] { RaiseXMLInvalidChild(u"x", u"Action"); },
       "\"x\" is not a valid child element for an element of type \"Action\""},
      {[] { RaiseXMLMissingChild(u"x", u"Action"); },
       "Missing required child element \"x\" for an element of type \"Action\""},
      {[] { RaiseXMLDuplicateChild(u"x", u"Action"); },
       "Child element \"x\" may occur only once in an element of type \"Action\""},
      {[] { RaiseXMLMustBeEmpty(u"Item"); }, "Elements of type \"Item\" must be empty"},
      {[] { RaiseXMLInvalidAttribute(u"size", u"Data"); },
       "\"size\" is not a valid attribute for an element of type \"Data\""},
      {[] { RaiseXMLMissingAttribute(u"format", u"Data"); },
       "Missing required attribute format for an element of type \"Data\""},
      {[] { DataFormatFromXMLValue(u"UTF8"); }, "\"UTF8\" is not a valid value for type \"DataFormat\""},
      {[] { DataFormatFromXMLValue(u""); }, "\"\" is not a valid value for type \"DataFormat\""},
  };
  for (const Row& r : rows) {
    try {
      r.raise();
      ADD_FAILURE() << r.message;
    } catch (const EVQXMLReader& e) {
      // One side is a std::string, so this compares contents. Where both sides are plain character
      // pointers the tests use EXPECT_STREQ, since EXPECT_EQ would compare addresses.
      EXPECT_EQ(e.what(), r.message);
    }
  }
  // The names are matched as written, in lower case: utf16le is accepted, while UTF8 is refused in
  // the rows above.
  EXPECT_EQ(DataFormatFromXMLValue(u"utf16le"), 6);
  EXPECT_EQ(DataFormatFromXMLValue(u"euc-jp"), 105);  // the higher of the two numbers sharing the name
  EXPECT_EQ(DataFormatFromXMLValue(u"bytes"), 0);
}

// ---- Typed values.

TEST(XMLReaderValues, BooleansAndTokens) {
  auto r = MakeReader("<a t=\"  true \" o='1' f='false' z=\"0\" k=\"  one\n   two\t three  \" s=\"x\"/>");
  ASSERT_TRUE(r->ReadTag());
  // In document order for the attributes t, o, f and z, so the words and the digits 1 and 0 are
  // both covered, and the first one with blanks around it.
  const bool expected[] = {true, true, false, false};
  for (bool e : expected) {
    ASSERT_TRUE(r->ReadAttribute());
    EXPECT_EQ(r->ValueAsBoolean(), e);
  }
  ASSERT_TRUE(r->ReadAttribute());
  std::u16string token;
  // Blanks at both ends go, and inner runs of blanks, line breaks and tabs become one space.
  r->ValueAsToken(token);
  EXPECT_EQ(token, u"one two three");
  ASSERT_TRUE(r->ReadAttribute());
  // The typed readers work on the Value field alone, so a test can set it by hand once an
  // attribute has been read.
  r->Value = u"  true ";
  EXPECT_TRUE(r->ValueAsBoolean());
  EXPECT_EQ(r->Value, u"true");  // the trimmed text is stored back
  for (const char16_t* bad : {u"True", u"TRUE", u"yes", u"", u"2"}) {
    r->Value = bad;
    EXPECT_THROW(r->ValueAsBoolean(), EVQXMLReader);
  }
}

TEST(XMLReaderValues, Dates) {
  // With local time equal to UTC, the expected times show the zone arithmetic alone:
  // 14:05:09+01:00 becomes 13:05:09, and 14:05:09-02:30 becomes 16:35:09. The object has to live
  // until the last conversion.
  ScopedTimeZone tz("UTC0");
  const auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return plat::EncodeDateTime({y, mo, d, h, mi, s, 0});
  };
  EXPECT_DOUBLE_EQ(TVQXMLReader::XMLToDate(u"2011-02-25"), at(2011, 2, 25));
  EXPECT_DOUBLE_EQ(TVQXMLReader::XMLToDate(u"2011/02/25 junk"), at(2011, 2, 25));  // separators not examined
  // A date without a time part is accepted by the date-time conversion as well and means midnight.
  EXPECT_DOUBLE_EQ(TVQXMLReader::XMLToDateTime(u"2011-02-25"), at(2011, 2, 25));
  EXPECT_DOUBLE_EQ(TVQXMLReader::XMLToDateTime(u"2011-02-25T14:05:09"), at(2011, 2, 25, 14, 5, 9));
  EXPECT_DOUBLE_EQ(TVQXMLReader::XMLToDateTime(u"2011-02-25T14:05:09Z"), at(2011, 2, 25, 14, 5, 9));
  EXPECT_DOUBLE_EQ(TVQXMLReader::XMLToDateTime(u"2011-02-25T14:05:09+01:00"), at(2011, 2, 25, 13, 5, 9));
  EXPECT_DOUBLE_EQ(TVQXMLReader::XMLToDateTime(u"2011-02-25T14:05:09-02:30"), at(2011, 2, 25, 16, 35, 9));
  EXPECT_DOUBLE_EQ(TVQXMLReader::XMLToDateTime(u"2012-02-29T23:59:59"), at(2012, 2, 29, 23, 59, 59));
  struct Bad {
    const char16_t* text;
    // Chooses the conversion, and with it the type named in the message. The rows cover impossible
    // dates and times as well as malformed text: 2100 is no leap year, being divisible by 100 but
    // not by 400, and hour 24 is refused.
    bool dateTime;
    const char* message;
  } bad[] = {
      {u"2011-02-30T00:00:00", true, "\"2011-02-30T00:00:00\" is not a valid value for type \"xsd:dateTime\""},
      {u"2011-02-25T24:00:00", true, "\"2011-02-25T24:00:00\" is not a valid value for type \"xsd:dateTime\""},
      {u"2011-13-01", false, "\"2011-13-01\" is not a valid value for type \"xsd:date\""},
      {u"2100-02-29", false, "\"2100-02-29\" is not a valid value for type \"xsd:date\""},
      {u"", false, "\"\" is not a valid value for type \"xsd:date\""},
      {u"abcd-ef-gh", true, "\"abcd-ef-gh\" is not a valid value for type \"xsd:dateTime\""},
  };
  for (const Bad& b : bad) {
    try {
      // The converted value is dropped; the row is about the exception.
      b.dateTime ? TVQXMLReader::XMLToDateTime(b.text) : TVQXMLReader::XMLToDate(b.text);
      ADD_FAILURE() << b.message;
    } catch (const EVQXMLReader& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
  }
}

// The local offset applied to a zoned time is the one in effect at that instant: a summer date converts
// with the summer offset even when the conversion runs in winter, and the other way round.
TEST(XMLReaderValues, ZoneOffsetIsTakenForTheInstantConverted) {
  const auto at = [](int y, int mo, int d, int h, int mi, int s) {
    return plat::EncodeDateTime({y, mo, d, h, mi, s, 0});
  };
  {
    // In the TZ notation the sign is reversed, so -1 lies ahead of UTC: 14:05:09+01:00 is 13:05:09
    // UTC and 14:05:09 local again. The block ends this object, restoring the old value, before
    // the next zone is set.
    ScopedTimeZone tz("XYZ-1");  // one hour east of UTC all year
    EXPECT_DOUBLE_EQ(TVQXMLReader::XMLToDateTime(u"2011-02-25T14:05:09+01:00"), at(2011, 2, 25, 14, 5, 9));
  }
  // One hour ahead of UTC in winter and two from the last Sunday of March to the last Sunday of
  // October. Noon UTC is therefore 13:00 in January and 14:00 in July, while a time without a zone
  // is taken as local and not shifted.
  ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_DOUBLE_EQ(TVQXMLReader::XMLToDateTime(u"2011-01-15T12:00:00+00:00"), at(2011, 1, 15, 13, 0, 0));
  EXPECT_DOUBLE_EQ(TVQXMLReader::XMLToDateTime(u"2011-07-15T12:00:00+00:00"), at(2011, 7, 15, 14, 0, 0));
  EXPECT_DOUBLE_EQ(TVQXMLReader::XMLToDateTime(u"2011-07-15T12:00:00"), at(2011, 7, 15, 12, 0, 0));
}

// ---- Round trips with the writer.

namespace {

// What WriteDocument puts into a document and ReadDocument gets back. Members a test leaves alone
// are still written, as empty elements or zero values, so both functions handle one fixed layout.
struct TRoundTripValues {
  std::u16string attribute, text, cdata, cdataWithEnd, supplementary;
  std::string hex;
  bool flag = false;
  TDateTime when = 0;
};

std::string WriteDocument(const TRoundTripValues& V, bool Indent) {
  TMemoryStream out;
  TVQXMLWriter w(out, Indent);
  w.WriteHeader();
  w.WriteOpeningTag("root");
  // The attributes come straight after the opening tag, before the first child element is written.
  w.WriteAttribute("a", V.attribute);
  w.WriteBoolAttribute("flag", V.flag);
  w.WriteTextElement("text", V.text);
  w.WriteCDATAElement("cdata", V.cdata);
  w.WriteCDATAElement("cdataEnd", V.cdataWithEnd);
  w.WriteTextElement("supp", V.supplementary);
  w.WriteHexElement("hex", V.hex);
  w.WriteTextElement("when", TVQXMLWriter::DateTimeToXML(V.when));
  // An element with an attribute and a child that ReadDocument has no member for, so that the
  // round trip also passes through SkipElement.
  w.WriteOpeningTag("unknown");
  w.WriteAttribute("x", u"y");
  w.WriteTextElement("deep", u"z");
  w.WriteClosingTag("unknown");
  w.WriteClosingTag("root");
  // Flush has to come before the bytes are taken, so that nothing the writer still holds is
  // missing from the result.
  w.Flush();
  return out.Bytes();
}

// The inverse of WriteDocument. The second loop relies on each branch consuming a whole element
// with its end tag: ReadTag then returns false just once, at the root's end tag. A branch that
// stopped early would end the loop at a child's end tag, which the name check after it catches.
TRoundTripValues ReadDocument(const std::string& Doc) {
  TRoundTripValues v;
  auto r = MakeReader(Doc);
  r->ReadHeader();
  EXPECT_TRUE(r->ReadTag());
  EXPECT_EQ(r->Name, u"root");
  while (r->ReadAttribute()) {
    if (r->Name == u"a") v.attribute = r->Value;
    if (r->Name == u"flag") v.flag = r->ValueAsBoolean();
  }
  while (r->ReadTag()) {
    // A copy, because Name changes as further tags are read, while the comparisons below need the
    // name of the element that was opened.
    const std::u16string name = r->Name;
    std::u16string text;
    if (name == u"hex") {
      r->ReadHexElement(name, v.hex);
      continue;
    }
    if (name == u"unknown") {
      r->SkipElement();
      continue;
    }
    r->ReadTextElement(name, text);
    if (name == u"text") v.text = text;
    if (name == u"cdata") v.cdata = text;
    if (name == u"cdataEnd") v.cdataWithEnd = text;
    if (name == u"supp") v.supplementary = text;
    if (name == u"when") v.when = TVQXMLReader::XMLToDateTime(text);
  }
  EXPECT_EQ(r->Name, u"root");
  // The whole document must be used up. When it ends in a line break, that one byte stays unread,
  // as the last read ended behind the root's end tag.
  EXPECT_EQ(r->Position.Offset, r->Source->Size - (Doc.back() == '\n' ? 1 : 0));
  return v;
}

}  // namespace

TEST(XMLReaderRoundTrip, EveryValueWrittenReadsBack) {
  TRoundTripValues v;
  // The five characters &amp; are part of the value, so the writer has to escape their "&" for
  // them to come back unchanged. The tab and the line break must also survive as they are.
  v.attribute = u"tab\there \"quoted\" 'apos' <lt> &amp; \r\n]]> \u00E9\u4E2D";
  v.text = u"line1\r\nline2\n\r & < > ]]> ]]]]>> \u00A0 ";
  v.cdata = u"<not a tag> & \u20AC";
  v.cdataWithEnd = u"a]]>b<![CDATA[c]]>";  // written as escaped text, not as a section
  v.supplementary = u"\U0001F600 \U00010000\U0010FFFF";
  // The explicit length is needed because the data begins with a zero byte, at which a plain
  // character pointer would end.
  v.hex = std::string("\x00\x01\x7F\x80\xFF", 5);
  v.flag = true;
  // Half past two on the last Sunday of October falls in the hour that occurs twice in zones such
  // as CET. No zone is set here, so the value must survive in whatever zone the test runs.
  v.when = plat::EncodeDateTime({2023, 10, 29, 2, 30, 15, 0});
  for (bool indent : {false, true}) {
    SCOPED_TRACE(indent);
    const std::string doc = WriteDocument(v, indent);
    // A supplementary character is written as its four UTF-8 bytes.
    EXPECT_NE(doc.find("\xF0\x9F\x98\x80"), std::string::npos);
    // A surrogate encoded by itself in three bytes would begin with ED. No other character in
    // these values does, so finding that byte would mean a pair had been written as two halves.
    EXPECT_EQ(doc.find("\xED"), std::string::npos);
    const TRoundTripValues back = ReadDocument(doc);
    EXPECT_EQ(back.attribute, v.attribute);
    EXPECT_EQ(back.text, v.text);
    EXPECT_EQ(back.cdata, v.cdata);
    EXPECT_EQ(back.cdataWithEnd, v.cdataWithEnd);
    EXPECT_EQ(back.supplementary, v.supplementary);
    EXPECT_EQ(back.hex, v.hex);
    EXPECT_EQ(back.flag, v.flag);
    EXPECT_DOUBLE_EQ(back.when, v.when);
  }
}

// Every UTF-16 code unit, lone surrogates included, survives a write and a read in attributes, text and
// CDATA.
TEST(XMLReaderRoundTrip, RandomCodeUnits) {
  // The fixed seed gives the same sequence on each run with the same standard library, so the
  // round number printed on a failure can be reproduced.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> unit(0, 0xFFFF), small(0, 0x7F), len(0, 40);
  for (int round = 0; round < 300; ++round) {
    TRoundTripValues v;
    for (std::u16string* s : {&v.attribute, &v.text, &v.cdata, &v.supplementary}) {
      const int n = len(rng);
      // Odd rounds draw from the whole 16-bit range, including surrogates; even rounds stay below
      // 0x80, where control characters and markup characters turn up far more often.
      for (int i = 0; i < n; ++i) s->push_back(static_cast<char16_t>(round % 2 ? unit(rng) : small(rng)));
    }
    for (int i = len(rng); i > 0; --i) v.hex.push_back(static_cast<char>(unit(rng)));
    // Indenting in each third round, against an alphabet that alternates each round, brings both
    // alphabets together with both layouts: rounds 0 and 3 indent with small and wide units,
    // rounds 1 and 2 do not.
    const TRoundTripValues back = ReadDocument(WriteDocument(v, round % 3 == 0));
    ASSERT_EQ(back.attribute, v.attribute) << round;
    ASSERT_EQ(back.text, v.text) << round;
    ASSERT_EQ(back.cdata, v.cdata) << round;
    ASSERT_EQ(back.supplementary, v.supplementary) << round;
    ASSERT_EQ(back.hex, v.hex) << round;
  }
}

// Supplementary characters written the standard way (four UTF-8 bytes) read as their surrogate pairs too,
// while a real U+FFFD stays itself.
TEST(XMLReaderRoundTrip, FourByteUtf8ReadsAsSurrogatePair) {
  auto r = MakeReader("<e a=\"\xF0\x9F\x98\x80\">\xF0\x90\x80\x80\xEF\xBF\xBD<![CDATA[\xF4\x8F\xBF\xBF]]></e>");
  ASSERT_TRUE(r->ReadTag());
  ASSERT_TRUE(r->ReadAttribute());
  EXPECT_EQ(r->Value, u"\U0001F600");
  // This call reads the ">" and so closes the tag; the text can be read only after it.
  EXPECT_FALSE(r->ReadAttribute());
  std::u16string text;
  r->ReadText(text);
  EXPECT_EQ(text, u"\U0010FFFF");
  // The CDATA section above replaced the text in front of it, so the same text is read here from a
  // document without a section.
  auto t = MakeReader("<e>\xF0\x90\x80\x80\xEF\xBF\xBD</e>");
  ASSERT_TRUE(t->ReadTag());
  t->ReadText(text);
  EXPECT_EQ(text, u"\U00010000\uFFFD");
}

// The writer's plane-16 references give back the code units XML cannot hold; a plane-16 character written
// out, or referenced with a low half XML can hold, stays itself. Documents of earlier versions, with lone
// surrogates as three bytes, pairs as six and controls as they are, read to the same text.
TEST(XMLReaderRoundTrip, PrivateReferencesAndEarlierForms) {
  struct Row {
    const char* what;
    std::string doc;
    // Expected from both the attribute and the text. A private reference yields its low 16 bits:
    // 10DCE9 gives the unit DCE9. The bytes F4 8D B3 A9 are that same character U+10DCE9 written
    // out, and there it stays a surrogate pair.
    std::u16string value;
  } rows[] = {
      {"lone surrogate", "<e a=\"caf&#x10DCE9;\">caf&#x10DCE9;</e>", u"caf\xDCE9"},
      {"controls, U+FFFE and U+FFFF",
       "<e a=\"&#x100001;&#x10001F;&#x10FFFE;&#x10FFFF;\">&#x100001;&#x10001F;&#x10FFFE;&#x10FFFF;</e>",
       u"\x01\x1F\uFFFE\uFFFF"},
      {"plane-16 character written out", "<e a=\"\xF4\x8D\xB3\xA9\">\xF4\x8D\xB3\xA9</e>", u"\U0010DCE9"},
      {"plane-16 reference to a unit XML holds", "<e a=\"&#x100041;\">&#x100041;</e>", u"\U00100041"},
      {"earlier form: lone surrogate as three bytes", "<e a=\"caf\xED\xB3\xA9\">caf\xED\xB3\xA9</e>", u"caf\xDCE9"},
      {"earlier form: pair as six bytes and a raw control",
       "<e a=\"\xED\xA0\xBD\xED\xB8\x80\x01\">\xED\xA0\xBD\xED\xB8\x80\x01</e>", u"\U0001F600\x01"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto r = MakeReader(row.doc);
    ASSERT_TRUE(r->ReadTag());
    ASSERT_TRUE(r->ReadAttribute());
    EXPECT_EQ(r->Value, row.value);
    EXPECT_FALSE(r->ReadAttribute());
    std::u16string text;
    r->ReadText(text);
    EXPECT_EQ(text, row.value);
  }
}

// ---- Reading from a stream, and data elements.

TEST(XMLReaderStream, SignaturesChooseTheFormatAndPositionsCountAfterThem) {
  struct Row {
    const char* what;
    std::string bytes;
    // The format is checked right after construction, so the signature alone has to settle it
    // before any reading starts.
    int format;
    // Neither the signature nor the bytes ahead of the document count. The declaration has 21
    // characters and <a b another 4, so the blank is at byte 25, or at 50 with two bytes per
    // character.
    std::string error;  // of the attribute read after the root tag
  } rows[] = {
      {"UTF-8 BOM", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a b ='x'/>", 1,
       "Unexpected character \" \" at byte position 25 in the file"},
      {"UTF-16 LE BOM", "\xFF\xFE" + Utf16LE(u"<?xml version=\"1.0\"?><a b ='x'/>"), 6,
       "Unexpected character \" \" at byte position 50 in the file"},
      {"UTF-16 BE BOM", "\xFE\xFF" + Utf16BE(u"<?xml version=\"1.0\"?><a b ='x'/>"), 7,
       "Unexpected character \" \" at byte position 50 in the file"},
      {"no BOM", "<?xml version=\"1.0\"?><a b ='x'/>", 1, "Unexpected character \" \" at byte position 25 in the file"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TMemoryStream stream("prefix" + r.bytes);
    // Six is the length of "prefix". If the reader began at the start of the stream instead, it
    // would find neither signature nor declaration.
    stream.SetPosition(6);  // the document starts at the stream's current position
    TVQXMLReader reader(stream, false);
    EXPECT_EQ(reader.Source->DataFormat, r.format);
    EXPECT_EQ(RunScript(reader, "hTa"), r.error);
  }
}

TEST(XMLReaderStream, DataElements) {
  struct Row {
    const char* doc;
    // The same element can carry either form and does not say which, so the reader has to be told:
    // QUJD is ABC in base64, while 41 42 43 is ABC in hexadecimal.
    bool base64;
    int format;
    std::string bytes;
    // Empty where reading must succeed. An unknown attribute is reported ahead of the missing
    // format: <Data size="1"/> complains about size.
    std::string error;
  } rows[] = {
      {"<Data format=\"utf16le\"/>", false, 6, "", ""},
      {"<Data format=\" win1252\n\">41 42\n43</Data>", false, 10, "ABC", ""},
      {"<Data format=\"utf8\">QUJD</Data>", true, 1, "ABC", ""},
      {"<Data format=\"utf8\">QUI=</Data>", true, 1, "AB", ""},
      {"<Data format=\"bytes\">00ff</Other>", false, 0, std::string("\0\xFF", 2), ""},  // end tag not compared
      {"<Data>41</Data>", false, 0, "", "Missing required attribute format for an element of type \"Data\""},
      {"<Data />", false, 0, "", "Missing required attribute format for an element of type \"Data\""},
      {"<Data size=\"1\"/>", false, 0, "", "\"size\" is not a valid attribute for an element of type \"Data\""},
      {"<Data format=\"utf8\" x=\"1\"/>", false, 0, "",
       "\"x\" is not a valid attribute for an element of type \"Data\""},
      {"<Data format=\"UTF-8\"/>", false, 0, "", "\"UTF-8\" is not a valid value for type \"DataFormat\""},
      {"<Data format=\"utf8\">41<c/></Data>", false, 0, "",
       "Elements of type \"Data\" must not contain any child elements"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.doc);
    auto reader = MakeReader(r.doc);
    // Has to be set before ReadDataElement, which decodes the content in the same call that reads
    // the attributes.
    reader->Base64Data = r.base64;
    ASSERT_TRUE(reader->ReadTag());
    try {
      TVQEditorDataBigBufferPtr data = reader->ReadDataElement();
      // Reached when nothing was raised, so a row that expects an error fails here. The reverse
      // case fails in the catch, where the message is compared with an empty text.
      EXPECT_EQ(r.error, "");
      EXPECT_EQ(data->DataFormat, r.format);
      std::string bytes;
      data->GetBytesBetween(bytes, 0, data->Size);
      EXPECT_EQ(bytes, r.bytes);
      EXPECT_EQ(reader->Position.Offset, static_cast<int64_t>(strlen(r.doc)));
    } catch (const EVQXMLReader& e) {
      EXPECT_EQ(e.what(), r.error);
    }
  }
}

// Byte buffers written in their XML form (hexadecimal and base64) read back byte for byte, in their format.
TEST(XMLReaderRoundTrip, DataElementsOfEverySizeAndBothForms) {
  for (bool base64 : {false, true}) {
    TMemoryStream out;
    TVQXMLWriter w(out, true);
    w.WriteHeader();
    w.WriteOpeningTag("root");
    std::vector<std::string> contents;
    // The sizes run from 0 to 273 bytes in steps of 7. As 7 leaves 1 when divided by 3, each
    // remainder occurs in turn, so base64 data ends with none, one and two padding characters.
    for (int n = 0; n < 40; ++n) {
      std::string bytes;
      // Because 37 is odd, 256 successive bytes take on each value once; the buffers from 259
      // bytes up therefore contain every byte value. Adding n makes buffers of neighbouring sizes
      // differ from their first byte.
      for (int i = 0; i < n * 7; ++i) bytes.push_back(static_cast<char>(i * 37 + n));
      contents.push_back(bytes);
      w.WriteOpeningTag("Data");
      TVQEditorDataBigBuffer::CreateFromEncoded(bytes, n % 2 ? 10 : 0)->WriteToXML(w, base64);
      w.WriteClosingTag("Data");
    }
    w.WriteClosingTag("root");
    w.Flush();
    // Reader and writer share this stream. Writing left the position at the end, and the reader
    // starts at the current position, so it has to go back first.
    out.SetPosition(0);
    // The form must match the one passed to WriteToXML, since the document does not record it.
    TVQXMLReader r(out, base64);
    r.ReadHeader();
    ASSERT_TRUE(r.ReadTag());
    for (size_t n = 0; n < contents.size(); ++n) {
      SCOPED_TRACE(n);
      ASSERT_TRUE(r.ReadTag());
      TVQEditorDataBigBufferPtr data = r.ReadDataElement();
      EXPECT_EQ(data->DataFormat, n % 2 ? 10 : 0);
      std::string bytes;
      data->GetBytesBetween(bytes, 0, data->Size);
      EXPECT_EQ(bytes, contents[n]);
    }
    // The root's end tag comes next, so ReadDataElement consumed exactly its own element each time
    // and no data element was left over.
    EXPECT_FALSE(r.ReadTag());
  }
}
