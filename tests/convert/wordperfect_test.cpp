// Tests of the WordPerfect and Write readers over documents built byte by byte.
#include <gtest/gtest.h>

#include "../support/OldDocBuilders.h"
#include "../support/TestFolders.h"
#include "convert/CompoundFile.h"
#include "convert/MSWPD.h"
#include "convert/MSWRI.h"
#include "convert/TarvexConvertPrefs.h"
#include "platform/strings.h"

namespace {

using namespace std::string_literals;

using testsupport::Bytes;

// Loads a built document from memory and returns its text, which the reader keeps as a single
// entry with the CR LF pairs inside it. The count check is non-fatal, so Get(0) still runs after a
// mismatch. Exceptions from the reader pass through, which DamagedCodesRaise depends on.
std::u16string WPText(const std::string& body) {
  TMemoryStream stream(testsupport::BuildWordPerfect(body));
  TWordPerfectFile doc;
  doc.LoadFromStream(stream);
  EXPECT_EQ(doc.Lines().Count(), 1);
  return doc.Lines().Get(0);
}

// The Write counterpart of WPText. Reader exceptions pass through here too, and DamagedPages
// relies on that.
std::u16string WriteText(const std::string& bytes) {
  TMemoryStream stream(bytes);
  TWRIFile doc;
  doc.LoadFromStream(stream);
  EXPECT_EQ(doc.Lines().Count(), 1);
  return doc.Lines().Get(0);
}

// Returns the full path, so the call can stand directly as a reader's argument. The stream is a
// local, so it is destroyed before the caller opens the file.
std::u16string WriteTempFile(const testsupport::TTempFolder& tmp, const std::string& leaf, const std::string& bytes) {
  TFileStream out(tmp.Name(leaf), TFileStream::fmCreate);
  out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return tmp.Name(leaf);
}

// Builds a variable-length group: code, subcode, 16-bit size, then the payload. The size counts
// the whole group including its 4 header bytes, so 4 payload bytes need size 8. It is passed in
// rather than computed, which lets a test state a wrong one such as 0.
std::string Group(int code, int sub, int size, const std::string& rest = {}) {
  return Bytes({code, sub}) + testsupport::Le16(static_cast<uint32_t>(size)) + rest;
}

TEST(WordPerfect, OnlyVersionSixAndLaterIsRead) {
  const std::string body = Bytes({'a', 0x80, 'b'});
  struct Case {
    const char* what;
    std::string file;
    const char* error;  // nullptr: read
  } cases[] = {
      {"version 2.1 (WordPerfect 6 and later)", testsupport::BuildWordPerfect(body, 0, 2, 1), nullptr},
      {"version 2.2", testsupport::BuildWordPerfect(body, 0, 2, 2), nullptr},
      {"version 0.1 (WordPerfect 5.1)", testsupport::BuildWordPerfect(body, 0, 0, 1),
       "WordPerfect file version 0.1 is not read: only documents of WordPerfect 6 and later (file version 2.x) are."},
      {"version 0.0 (WordPerfect 5.0)", testsupport::BuildWordPerfect(body, 0, 0, 0),
       "WordPerfect file version 0.0 is not read: only documents of WordPerfect 6 and later (file version 2.x) are."},
      {"version 3.0", testsupport::BuildWordPerfect(body, 0, 3, 0),
       "WordPerfect file version 3.0 is not read: only documents of WordPerfect 6 and later (file version 2.x) are."},
      {"no identification", "\xFFWPX" + testsupport::BuildWordPerfect(body).substr(4),
       "The file is not a WordPerfect document."},
  };
  // A null error marks a version that must load, and its body a, 0x80, b must come out as "a b".
  // The other cases must raise exactly the listed message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream stream(c.file);
    TWordPerfectFile doc;
    if (!c.error) {
      doc.LoadFromStream(stream);
      ASSERT_EQ(doc.Lines().Count(), 1);
      EXPECT_EQ(doc.Lines().Get(0), u"a b");
      continue;
    }
    try {
      doc.LoadFromStream(stream);
      // ADD_FAILURE records the missing exception without leaving the test, so the remaining cases
      // still run.
      ADD_FAILURE() << "read";
    } catch (const EMSWDocumentError& e) {
      EXPECT_EQ(e.Message(), plat::Utf8ToUtf16(c.error));
    }
  }
}

// Each body isolates one rule of the code stream. An extended character is F0, character, charset,
// F0: F0 00 0A F0 is character 0 of set 10, while set 15 yields no text. Text between the undo
// marks is dropped, yet a paragraph end there still gives a line end. With size 0 the reader must
// still step over the 4 header bytes, since a step of 0 would leave it on the same code.
TEST(WordPerfect, CharactersAndFunctionCodes) {
  struct Case {
    const char* what;
    std::string body;
    std::u16string text;
  } cases[] = {
      {"letters, blank code, paragraph end", Bytes({0x61, 0x80, 0x62, 0xCC}), u"a b\r\n"},
      {"low codes", Bytes({0x01, 0x14, 0x20}), u"\u00E5\u00F1\u00DF"},
      {"hyphen, CF and 87", Bytes({'x', 0x84, 'y', 0xCF, 'z', 0x87}), u"x-y\r\nz\r\n"},
      {"Cyrillic A", Bytes({0xF0, 0x00, 0x0A, 0xF0}), u"\u0410"},
      {"Greek alpha small", Bytes({0xF0, 0x01, 0x08, 0xF0}), u"\u03B1"},
      {"charset beyond 14 gives nothing", Bytes({'a', 0xF0, 0x01, 0x0F, 0xF0, 'b'}), u"ab"},
      {"undo group hides text", Bytes({'a', 0xF1, 0, 0, 0, 0xF1, 'h', 'i', 0x80, 0xF1, 1, 0, 0, 0xF1, 'b'}), u"ab"},
      {"paragraph end inside undo group", Bytes({0xF1, 0, 0, 0, 0xF1, 'x', 0xCC, 0xF1, 1, 0, 0, 0xF1}), u"\r\n"},
      {"attribute on and off", Bytes({'a', 0xF2, 0x0C, 0xF2, 'b', 0xF3, 0x0C, 0xF3}), u"ab"},
      {"end-of-line group: hard return, soft space, page break, other",
       Group(0xD0, 4, 6, "\0\0"s) + "a" + Group(0xD0, 7, 4) + "b" + Group(0xD0, 9, 4) + Group(0xD0, 8, 4) + "c",
       u"\r\na b\r\nc"},
      {"settings groups give nothing, D3/DB/DC a line end",
       Group(0xD4, 1, 8, "zzzz") + "a" + Group(0xD3, 0, 5, "j") + "b" + Group(0xDB, 0, 4) + Group(0xE2, 0, 4) + "c",
       u"a\r\nb\r\nc"},
      {"tab group by its flags", Group(0xE0, 0x11, 5, "\x10") + "a" + Group(0xE0, 0x11, 5, "\xD8") + "b",
       u"\ta"
       u"b"},
      {"group of size 0 still advances", Group(0xD4, 0, 0) + "ab", u"ab"},
      {"group cut by the end", "a" + Bytes({0xD4, 0}), u"a"},
      {"extended character cut by the end", "a" + Bytes({0xF0, 0x00}), u"a"},
  };
  for (const Case& c : cases) EXPECT_EQ(WPText(c.body), c.text) << c.what;
}

// The first body closes an extended character with 00 where F0 belongs. The second is a DF group
// with flag byte 80 and a count of 0.
TEST(WordPerfect, DamagedCodesRaise) {
  const std::pair<std::string, std::u16string> cases[] = {
      {Bytes({0xF0, 0x00, 0x0A, 0x00}), u"Incorrect character instead WP_TOP_EXTENDED_CHARACTER"},
      {Group(0xDF, 0, 9, Bytes({0x80, 0, 0, 0, 0})), u"Incorrect value for numPIDs"},
  };
  for (const auto& [body, message] : cases) {
    try {
      WPText(body);
      ADD_FAILURE() << plat::Utf16ToUtf8(message);
    } catch (const EMSWDocumentError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  // The same group with a count of 1 and one 16-bit value, 7, is accepted. Its size is again 9 (4
  // + 5), so reading resumes exactly at "ok".
  EXPECT_EQ(WPText(Group(0xDF, 0, 9, Bytes({0x80, 1, 0, 7, 0})) + "ok"), u"ok");
}

TEST(WordPerfect, TextEndsAtTheStatedSizeOrTheStreamEnd) {
  std::string file = testsupport::BuildWordPerfect("abcdef");
  std::string shorter = file;
  // Bytes 20 to 23 hold the document's end as a file offset. The text starts at 24, so an end of
  // 27 leaves three letters, "abc".
  shorter.replace(20, 4, testsupport::Le32(24 + 3));
  TMemoryStream s1(shorter);
  TWordPerfectFile doc;
  doc.LoadFromStream(s1);
  EXPECT_EQ(doc.Lines().Get(0), u"abc");
  std::string longer = file;
  // An end far beyond the stream must be cut to the real length. This value would also be negative
  // if taken as a signed 32-bit number.
  longer.replace(20, 4, testsupport::Le32(0xFFFFFFF0));
  TMemoryStream s2(longer);
  // The same reader object loads again, so entry 0 must hold the new text and not the "abc" of the
  // first load.
  doc.LoadFromStream(s2);
  EXPECT_EQ(doc.Lines().Get(0), u"abcdef");
  std::string startPastEnd = file;
  // Bytes 4 to 7 hold the offset where the text starts. A start past the end gives one empty
  // entry, not an exception.
  startPastEnd.replace(4, 4, testsupport::Le32(0x7FFFFFFF));
  TMemoryStream s3(startPastEnd);
  doc.LoadFromStream(s3);
  EXPECT_EQ(doc.Lines().Get(0), u"");
}

TEST(WordPerfect, EncryptedDocumentReportsAPassword) {
  testsupport::TTempFolder tmp;
  // The nonzero second argument marks the document as encrypted.
  std::u16string path = WriteTempFile(tmp, "locked.wpd", testsupport::BuildWordPerfect("secret", 0x1234));
  TWordPerfectFile doc;
  // LoadFromFile does not raise for an encrypted document: it sets the flag and leaves Lines
  // empty. ReadWordPerfectText is the layer that turns this state into EConvertPassword.
  doc.LoadFromFile(path);
  EXPECT_TRUE(doc.IsPasswordProtected());
  EXPECT_EQ(doc.Lines().Count(), 0);
  std::u16string text;
  EXPECT_THROW(ReadWordPerfectText(path, text), EConvertPassword);
}

TEST(WordPerfect, FilesDirectAndInACompoundFile) {
  testsupport::TTempFolder tmp;
  std::string document = testsupport::BuildWordPerfect("Hello" + Bytes({0xCC}) + "world");
  std::u16string text;
  ReadWordPerfectText(WriteTempFile(tmp, "plain.wpd", document), text);
  // The document ends in "world" without a paragraph end, so the last CR LF is added by
  // ReadWordPerfectText.
  EXPECT_EQ(text, u"Hello\r\nworld\r\n");

  testsupport::TCompoundFileWriter writer;
  // A readable decoy placed first shows that the stream is picked by name and not by order.
  writer.AddStream(0, u"Other", testsupport::BuildWordPerfect("wrong"));
  writer.AddStream(0, u"PerfectOffice_MAIN", document);
  ReadWordPerfectText(WriteTempFile(tmp, "packed.wpd", writer.Build()), text);
  EXPECT_EQ(text, u"Hello\r\nworld\r\n");

  testsupport::TCompoundFileWriter empty;
  // The content is valid but under another name, so the file must be refused.
  empty.AddStream(0, u"Other", document);
  EXPECT_THROW(ReadWordPerfectText(WriteTempFile(tmp, "nomain.wpd", empty.Build()), text), EMSWDocumentError);

  try {
    ReadWordPerfectText(tmp.Name("missing.wpd"), text);
    FAIL();
  } catch (const EMSWDocumentError& e) {
    EXPECT_EQ(e.Message(), u"File " + tmp.Name("missing.wpd") + u" is not found.");
  }
}

// The number beside a paragraph is its flag byte: 0x02 and 0x04 mark running heads and 0x10 a
// picture, and all three are left out of the text.
TEST(Write, ParagraphsRunningHeadsAndPictures) {
  EXPECT_EQ(WriteText(testsupport::BuildWrite({{"one\r\n"}, {"two\r\n"}})), u"one\r\ntwo\r\n");
  EXPECT_EQ(WriteText(testsupport::BuildWrite({{"Head\r\n", 0x02}, {"body\r\n"}})), u"body\r\n");
  EXPECT_EQ(WriteText(testsupport::BuildWrite({{"body\r\n"}, {"Foot\r\n", 0x04}})), u"body\r\n");
  EXPECT_EQ(WriteText(testsupport::BuildWrite({{"text\r\n"}, {"PICT", 0x10}})), u"text\r\n");
  // The literal is split because b is a hex digit and would otherwise be read as part of the \x0C
  // escape. The form feed becomes a bare line feed, and byte E9 becomes é.
  EXPECT_EQ(WriteText(testsupport::BuildWrite({{"a\x0C"
                                                "b\xE9\r\n"}})),
            u"a\nb\u00E9\r\n");
}

TEST(Write, DamagedPages) {
  std::string file = testsupport::BuildWrite({{"one\r\n"}, {"two\r\n"}});
  // The paragraph page is the last 128-byte page of the built file.
  const size_t paraPage = file.size() - 128;
  std::string wrong = file;
  // The page begins with the file position of its first character. Text follows the 128-byte
  // header, so 129 is off by one and must raise.
  wrong.replace(paraPage, 4, testsupport::Le32(129));
  try {
    WriteText(wrong);
    FAIL();
  } catch (const EMSWDocumentError& e) {
    EXPECT_EQ(e.Message(), u"fcFirst wrong");
  }
  // An entry count past what the page holds, positions past the text and a paragraph page past the end.
  std::string counted = file;
  // The page's last byte is its entry count, here 255, and bytes 4 to 7 hold the first entry's end
  // position. Both paragraphs must still come out.
  counted[paraPage + 127] = '\xFF';
  counted.replace(paraPage + 4, 4, testsupport::Le32(0x7FFFFFFF));
  EXPECT_EQ(WriteText(counted), u"one\r\ntwo\r\n");
  std::string farPage = file;
  // Bytes 18 and 19 hold the number of the first paragraph page. Page 65535 would start at byte
  // 8388480, far past the end, and the result is empty text without an exception.
  farPage.replace(18, 2, testsupport::Le16(0xFFFF));
  EXPECT_EQ(WriteText(farPage), u"");
  // A file of just the two signature bytes has no complete header, so it raises.
  EXPECT_THROW(WriteText("\x31\xBE"), EMSWDocumentError);
}

TEST(Write, RouteReadsOnlyWriteFiles) {
  testsupport::TTempFolder tmp;
  std::u16string text;
  EXPECT_TRUE(ReadWriteText(WriteTempFile(tmp, "a.wri", testsupport::BuildWrite({{"x\r\n"}})), text));
  // The first CR LF belongs to the paragraph, and the second is added by ReadWriteText.
  EXPECT_EQ(text, u"x\r\n\r\n");
  // A file of another kind is answered with false, not an exception.
  EXPECT_FALSE(ReadWriteText(WriteTempFile(tmp, "b.wri", "plain text, not Write"), text));
}

}  // namespace
