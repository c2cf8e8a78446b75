// Binary workbooks: MD5 and RC4 against published vectors, the record stream (stream choice, peeking, RC4 with
// the key renewed inside a record), the record reader (every cell record, formulas and their cached results,
// custom views, chart sheets, damaged records), and the converter's text and header layout with the extent
// taken from the cells. Workbooks are built in code (BiffBuilder.h).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BiffBuilder.h"
#include "convert/FileBytes.h"
#include "convert/TarvexConvertDisk.h"
#include "converters/XLSConvert.h"
#include "converters/XLSCrypt4.h"
#include "converters/XLSReadII4.h"
#include "converters/XLSStream4.h"
#include "platform/strings.h"
#include "support/TestFolders.h"

using namespace biff;
using testsupport::TTempFolder;

namespace {

// Two lower-case digits a byte, high half first, so 0x0A gives "0a" and the result compares
// directly with the published strings. The inner += returns s, which lets the second digit be
// appended in the same statement.
std::string Hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) (s += d[p[i] >> 4]) += d[p[i] & 15];
  return s;
}

TEST(XLSCrypt, MD5MatchesTheRFCVectors) {
  // The last input is 80 characters, so its digest needs more than one 64-byte block; the empty
  // one tests the padding alone.
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [in, want] : cases) {
    TMD5Digest d = TMD5::Of(in.data(), in.size());
    EXPECT_EQ(Hex(d.data(), 16), want) << in;
    // The same fed in pieces that straddle the 64-byte blocks.
    TMD5Context ctx;
    TMD5::Init(ctx);
    // Steps of 7 put bytes 63 to 69 of the 80-character input into one Update, across the block
    // edge at 64, and min trims the last piece to 3 bytes. For the empty input the loop makes no
    // call, so Store must work straight after Init.
    for (size_t i = 0; i < in.size(); i += 7) TMD5::Update(ctx, in.data() + i, std::min<size_t>(7, in.size() - i));
    TMD5::Store(ctx, d);
    EXPECT_EQ(Hex(d.data(), 16), want) << in;
  }
}

TEST(XLSCrypt, RC4MatchesPublishedVectors) {
  struct Case {
    std::string key, plain, want;
  } cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
      // RFC 6229, the 40-bit key 0x0102030405, keystream offsets 0 and 16.
      {"\x01\x02\x03\x04\x05", std::string(32, '\0'),
       "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
  };
  for (const Case& c : cases) {
    TRC4Key k;
    RC4Init(k, reinterpret_cast<const uint8_t*>(c.key.data()), c.key.size());
    std::string data = c.plain;
    // RC4Crypt works in place, hence the copy of c.plain. The key schedule is changed as it runs,
    // so each case starts from a fresh RC4Init.
    RC4Crypt(k, reinterpret_cast<uint8_t*>(data.data()), data.size());
    EXPECT_EQ(Hex(reinterpret_cast<const uint8_t*>(data.data()), data.size()), c.want);
  }
  // Skipping is the same as encrypting and throwing away.
  TRC4Key a, b;
  RC4Init(a, reinterpret_cast<const uint8_t*>("\x01\x02\x03\x04\x05"), 5);
  RC4Init(b, reinterpret_cast<const uint8_t*>("\x01\x02\x03\x04\x05"), 5);
  RC4Skip(a, 16);
  // Encrypting zero bytes yields the bare keystream. After the skip, x must hold keystream bytes
  // 16 to 31, which are the second half of y.
  uint8_t x[16] = {}, y[32] = {};
  RC4Crypt(a, x, 16);
  RC4Crypt(b, y, 32);
  EXPECT_EQ(Hex(x, 16), Hex(y + 16, 16));
}

// A workbook loaded from the bytes of a compound file.
struct Loaded {
  // Loads in the constructor and keeps the message of a raised Exception in error, so a test can
  // check a failed load as easily as a good one. The stream is local to the constructor: the tests
  // read cells after it is gone.
  TXLSConvert book;
  std::u16string error;
  explicit Loaded(const std::string& file, std::function<void(TXLSConvert&)> setup = {}) {
    // The setup has to run before the load, since the password and the OnPassword handler are
    // wanted while the records are being read.
    if (setup) setup(book);
    TMemoryStream s(file);
    try {
      book.LoadFromStream(&s);
    } catch (const Exception& e) {
      error = e.Message();
    }
  }
  // The index counts the sheets the reader kept, not those the file names: with a chart sheet
  // between two worksheets, S(1) is the second worksheet.
  TSheet& S(int i = 0) { return *book.Sheets()[i]; }
};

// Each pair is a sheet's name and its raw records; globals holds extra records for the workbook's
// own part, such as formats and shared strings.
std::string Book(const std::vector<std::pair<std::u16string, std::string>>& sheets, const std::string& globals = "") {
  return InCompoundFile(TBiffBuilder::Workbook(sheets, globals));
}

// Reads UTF-16 with the low byte first: bytes 41 04 become U+0441. The casts to uint8_t keep bytes
// from 0x80 up from being sign-extended into the other half. A lone last byte is dropped, and a
// byte order mark would stay in the text and fail the comparisons.
std::u16string ReadUtf16(const std::string& path) {
  std::string b = filebytes::ReadFile(path);
  std::u16string s;
  for (size_t i = 0; i + 1 < b.size(); i += 2)
    s += static_cast<char16_t>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8);
  return s;
}

// The text and the header columns (col, caption) the converter writes for a workbook file.
struct Converted {
  // When the conversion throws, this keeps the zero value from the initialisation and says nothing
  // about the outcome; error then tells what happened.
  TXLSResult result;
  std::u16string text;
  std::vector<std::pair<int, std::u16string>> headers;
  std::string error;
};

// Runs the whole conversion through real files in a temporary folder and reads both outputs back.
// A small cap lets a test reach the size limit without a huge text.
Converted Convert(const std::string& file, uint64_t cap = kXLSMaxTextBytes) {
  TTempFolder t;
  filebytes::WriteFile(t.Bytes("in.xls"), file);
  Converted c{};
  try {
    c.result = ConvertWorkbookFile(t.Name("in.xls"), t.Name("out.txt"), t.Name("out.hdr"), cap);
  } catch (const std::exception& e) {
    c.error = e.what();
    return c;
  }
  // The outputs are read only after a real conversion; for Plain and Password the text and headers
  // stay empty.
  if (c.result != TXLSResult::Converted) return c;
  c.text = ReadUtf16(t.Bytes("out.txt"));
  uint8_t format = 0;
  TVQEditorColumnHeaderList h;
  ReadHeaderFile(t.Name("out.hdr"), format, h);
  EXPECT_EQ(format, 6);
  for (const auto& x : h) c.headers.emplace_back(x->Col, x->Caption);
  return c;
}

// Returns just the records the callback writes, with no BOF or EOF added here. The tests use it
// for a sheet's cells and for the globals alike.
std::string Cells(std::function<void(TBiffBuilder&)> f) {
  TBiffBuilder b;
  f(b);
  return b.Bytes;
}

TEST(XLSConvertText, OneSheetGivesTheLayoutAndHeaders) {
  // The builder takes row, then column, both from 0: Number(1, 2, 5, 0) is the value 5 in cell C2.
  Converted c = Convert(Book({{u"S", Cells([](TBiffBuilder& b) {
                                 b.Label(0, 0, u"x");
                                 b.Number(1, 2, 5, 0);
                               })}}));
  ASSERT_EQ(c.result, TXLSResult::Converted) << c.error;
  EXPECT_EQ(c.text, u"S\r\n\tA\tB\tC\r\n1\tx\t\t\r\n2\t\t\t5");
  // Each pair is a column's starting position and its caption. Column A starts at 2, after a
  // one-digit row number and one more place; the short columns then take 7 places each, giving 9
  // and 16.
  std::vector<std::pair<int, std::u16string>> want = {{0, u""}, {2, u"A"}, {9, u"B"}, {16, u"C"}};
  EXPECT_EQ(c.headers, want);
}

TEST(XLSConvertText, SheetsAndWidths) {
  // Only the sheet at index 2 has cells: the sheets without cells are there by their names alone, so that a
  // search finds every sheet a reader sees.
  Converted c = Convert(Book({{u"a", ""}, {u"b", ""}, {u"c", Cells([](TBiffBuilder& b) { b.Number(0, 0, 1, 0); })}}));
  // A form feed divides the sheets. A sheet without cells gets neither a column line nor rows,
  // only its name.
  EXPECT_EQ(c.text, u"a\fb\fc\r\n\tA\r\n1\t1");
  // Every sheet empty: their names, the row-number header and column A.
  c = Convert(Book({{u"a", ""}, {u"b", ""}}));
  EXPECT_EQ(c.text, u"a\fb");
  c = Convert(Book({{u"x", Cells([](TBiffBuilder& b) { b.Number(0, 0, 1, 0); })}, {u"empty", ""}}));
  EXPECT_EQ(c.text, u"x\r\n\tA\r\n1\t1\fempty");
  std::vector<std::pair<int, std::u16string>> two = {{0, u""}, {2, u"A"}};
  // The empty sheet adds no header: the nameless row-number column and A are all there is.
  EXPECT_EQ(c.headers, two);
  // 120 rows in one sheet and 9 in another: row numbers three wide in both; a 10-character text in column A
  // puts column B's header 12 after A's.
  c = Convert(
      Book({{u"big", Cells([](TBiffBuilder& b) { b.Number(119, 0, 1, 0); })}, {u"small", Cells([](TBiffBuilder& b) {
                                                                                 b.Label(8, 0, u"0123456789");
                                                                                 b.Number(0, 1, 2, 0);
                                                                               })}}));
  // Row 1 of the small sheet has an empty A and 2 in B. Its number is padded to three places
  // because the big sheet reaches row 120.
  EXPECT_NE(c.text.find(u"\fsmall\r\n\tA\tB\r\n  1\t\t2\r\n"), std::u16string::npos);
  EXPECT_NE(c.text.find(u"\r\n120\t1\f"), std::u16string::npos);
  ASSERT_EQ(c.headers.size(), 3u);
  // The longest text of column A has 10 characters and the column gets 12 places, two more than
  // its text.
  EXPECT_EQ(c.headers[2].first - c.headers[1].first, 12);
  // Three digits of row number and one more place put A at 4, where a one-digit book has it at 2.
  EXPECT_EQ(c.headers[1].first, 4);
}

TEST(XLSConvertText, ColumnNamesFarOut) {
  Converted c = Convert(Book({{u"w", Cells([](TBiffBuilder& b) { b.Number(0, 702, 1, 0); })}}));
  // The cell's column index is 702, so there are 703 columns from A on, plus the row-number column
  // at the front. That makes headers[n] the caption of column index n - 1.
  ASSERT_EQ(c.headers.size(), 704u);
  EXPECT_EQ(c.headers[1].second, u"A");
  EXPECT_EQ(c.headers[26].second, u"Z");
  // The names have no zero digit: index 25 is Z, 26 is AA, 52 is BA, 701 is ZZ and 702 starts the
  // three-letter names. Plain base-26 arithmetic would go wrong at just these steps.
  EXPECT_EQ(c.headers[27].second, u"AA");
  EXPECT_EQ(c.headers[53].second, u"BA");
  EXPECT_EQ(c.headers[702].second, u"ZZ");
  EXPECT_EQ(c.headers[703].second, u"AAA");
}

TEST(XLSConvertText, ExtentComesFromTheCellsNotFromDimensions) {
  // The file's DIMENSIONS is not used, on purpose: without one every cell still shows (not only A1), one that
  // claims the whole sheet does not make millions of empty cells, and blank formatted cells do not widen it.
  const std::string huge = U32(0) + U32(65536) + U16(0) + U16(256) + U16(0);
  Converted c = Convert(Book({{u"d", Cells([&](TBiffBuilder& b) {
                                 b.Rec(0x0200, huge);
                                 b.Number(1, 1, 7, 0);
                                 // This blank lies at row 41, column 31. If it counted, the text
                                 // would grow far beyond the two rows and two columns expected
                                 // below.
                                 b.Blank(40, 30);
                               })}}));
  EXPECT_EQ(c.text, u"d\r\n\tA\tB\r\n1\t\t\r\n2\t\t7");
  c = Convert(Book({{u"n", Cells([](TBiffBuilder& b) { b.Number(2, 0, 3, 0); })}}));
  // The extent starts at A1 even when the first cell lies lower, so rows 1 and 2 are written empty
  // and the row numbers stay true.
  EXPECT_EQ(c.text, u"n\r\n\tA\r\n1\t\r\n2\t\r\n3\t3");
}

TEST(XLSConvertText, TextPastTheCapIsRefused) {
  // One number, but its position asks for 5,001 rows of 201 columns, over a million tabs against a
  // cap of 65,536 bytes. A tiny file can thus demand a very large text, which is what the cap is
  // for.
  Converted c = Convert(Book({{u"s", Cells([](TBiffBuilder& b) { b.Number(5000, 200, 1, 0); })}}), 64 * 1024);
  EXPECT_EQ(c.error, plat::Utf16ToUtf8(std::u16string(kMsgXLSTextTooLarge)));
}

TEST(XLSConvertFile, WhatIsNoWorkbook) {
  EXPECT_EQ(Convert("abc").result, TXLSResult::Plain);
  EXPECT_EQ(Convert("just some text\n").result, TXLSResult::Plain);
  EXPECT_EQ(Convert("%PDF-1.4\n%\xE2\xE3\n1 0 obj\n").result, TXLSResult::Plain);
  // A compound file naming an encrypted package is protected, read no further.
  testsupport::TCompoundFileWriter w;
  // The stream names alone decide here; the contents are filler that could not be decrypted or
  // parsed.
  w.AddStream(0, u"EncryptedPackage", std::string(100, 'x'));
  w.AddStream(0, u"EncryptionInfo", std::string(100, 'y'));
  EXPECT_EQ(Convert(w.Build()).result, TXLSResult::Password);
}

TEST(XLSConvertFile, ADamagedWorkbookIsNamedNotCrashed) {
  testsupport::TCompoundFileWriter other;
  other.AddStream(0, u"WordDocument", std::string(600, 'x'));
  const std::string whole = Book({{u"s", Cells([](TBiffBuilder& b) { b.Number(0, 0, 1); })}});
  struct Case {
    const char* what;
    std::string file;
    // Left empty where the exact words depend on where the cut falls; the test then asks only that
    // some reason follows the prefix.
    std::string reason;  // what the message names after kMsgWorkbookUnreadable
  } cases[] = {
      {"compound file without a workbook stream", other.Build(), "The file is not an Excel workbook"},
      {"workbook cut short", Book({}).substr(0, 600), ""},
      {"workbook cut inside its records", whole.substr(0, whole.size() - 40), ""},
  };
  const std::string prefix = plat::Utf16ToUtf8(std::u16string(kMsgWorkbookUnreadable));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Converted got = Convert(c.file);
    // rfind with position 0 can match only at the very start, so this checks that the message
    // begins with the prefix.
    ASSERT_EQ(got.error.rfind(prefix, 0), 0u) << got.error;
    // The reader's own words follow, never an empty reason.
    EXPECT_GT(got.error.size(), prefix.size());
    if (!c.reason.empty()) {
      EXPECT_EQ(got.error, prefix + c.reason);
    }
  }
}

TEST(XLSStream, StreamChoiceAndPeek) {
  const std::string biff8 = TBiffBuilder::Workbook({{u"eight", Cells([](TBiffBuilder& b) { b.Number(0, 0, 8); })}});
  TBiffBuilder five;
  // An Excel 5 sheet name is a length byte and 8-bit characters. The literal is split after \x04
  // because f is a hex digit and would otherwise be taken into the escape.
  five.BOF(0x0005, 0x0809, 0x0500)
      .Rec(0x0085, U32(0) + U16(0) +
                       "\x04"
                       "five")
      .EOF_();
  five.BOF(0x0010, 0x0809, 0x0500).Number(0, 0, 5).EOF_();
  testsupport::TCompoundFileWriter both;
  // The older stream is added first, so a reader that took the first match would show "five";
  // Workbook has to win whatever the order.
  both.AddStream(0, u"Book", five.Bytes);
  both.AddStream(0, u"Workbook", biff8);
  Loaded a(both.Build());
  EXPECT_EQ(a.book.Version(), xvExcel97);
  EXPECT_EQ(a.S().Name(), u"eight");
  Loaded b(InCompoundFile(five.Bytes, u"Book"));
  EXPECT_EQ(b.book.Version(), xvExcel50);
  EXPECT_EQ(b.S().Name(), u"five");
  EXPECT_EQ(b.S().GetAsFloat(0, 0), 5);
  // Stream names are matched without regard to case.
  Loaded c(InCompoundFile(biff8, u"WORKBOOK"));
  EXPECT_EQ(c.S().Name(), u"eight");

  testsupport::TCompoundFileWriter none;
  none.AddStream(0, u"Other", "x");
  Loaded d(none.Build());
  // No record had been read yet, so the message comes bare, without the "Error on reading record"
  // wrapping. The book still holds one sheet after the failure.
  EXPECT_EQ(d.error, u"The file is not an Excel workbook");
  EXPECT_EQ(d.book.Sheets().Count(), 1);

  TMemoryStream s(InCompoundFile(biff8));
  TXLSStream x;
  x.SetSourceStream(&s);
  EXPECT_EQ(x.OpenStorageRead(u""), xvExcel97);
  // Peeking returns the next record's identifier and leaves the position alone, so a ReadHeader
  // after it sees the same record.
  EXPECT_EQ(x.PeekHeader(), 0x0809);
  EXPECT_EQ(x.Pos(), 0);
  x.Seek(0, 2);
  // At the end of the stream a peek gives 0 instead of raising, so a caller can look ahead after
  // the last record.
  EXPECT_EQ(x.PeekHeader(), 0);
  EXPECT_EQ(x.Pos(), x.Size());
}

TEST(XLSStream, ContinueFollowingMode) {
  // A body read on into the CONTINUE records after it; the mode follows each record's own length.
  TBiffBuilder b;
  // The logical body is 3 + 4 = 7 bytes over two records. The 0x0203 record after them is no
  // CONTINUE and must not be read as more of the body.
  b.Rec(0x00EB, "abc").Rec(kBIFFContinue, "defg").Rec(0x0203, "xy");
  TMemoryStream s(InCompoundFile(b.Bytes));
  TXLSStream x;
  x.SetSourceStream(&s);
  x.OpenStorageRead(u"");
  TBIFFHeader h;
  ASSERT_EQ(x.ReadHeader(h), 4);
  x.BeginCONTINUERead();
  // The mode does not nest: a second Begin without an End raises.
  EXPECT_THROW(x.BeginCONTINUERead(), EXLSError);
  char buf[16] = {};
  // One call takes "abc" from the record, steps over the CONTINUE header and takes "defg"; the
  // header's 4 bytes must not show up in the buffer.
  EXPECT_EQ(x.Read(buf, 7), 7u);
  EXPECT_EQ(std::string(buf, 7), "abcdefg");
  try {
    x.Read(buf, 1);
    ADD_FAILURE() << "no error";
  } catch (const EXLSError& e) {
    EXPECT_EQ(e.Message(), u"CONTINUE record is missing");
  }
  // End must clear the mode even after a failed read, or the Begin that follows would raise as the
  // nested one did.
  x.EndCONTINUERead();
  x.BeginCONTINUERead();
}

TEST(XLSReader, CellRecords) {
  const std::string xfs = Cells([](TBiffBuilder& b) {
    // Eighteen formats, numbered from 0, because the cells below refer to formats 15, 16 and 17.
    for (int i = 0; i < 18; ++i) b.Rec(0x00E0, std::string(20, '\0'));
  });
  Loaded l(Book({{u"c", Cells([](TBiffBuilder& b) {
                    // The two low bits of an RK value are flags: 2 marks an integer and 1 a
                    // division by 100. So 1234 with flag 2 reads as 1234, and with both flags as
                    // 12.34.
                    b.RK(0, 0, (1234u << 2) | 2);
                    b.RK(0, 1, (1234u << 2) | 3);
                    uint64_t bits;
                    double d = 2.5;
                    std::memcpy(&bits, &d, 8);
                    // The upper half of 2.5 is 0x40040000. Its two low bits are zero, so neither
                    // flag is set and the value is read as a double whose lower half is zero.
                    b.RK(0, 2, static_cast<uint32_t>(bits >> 32));  // the high 30 bits of a double
                    // MULRK of three cells from column 2, each with its own format.
                    b.Rec(0x00BD, U16(1) + U16(2) + U16(15) + U32((1u << 2) | 2) + U16(16) + U32((2u << 2) | 2) +
                                      U16(17) + U32((3u << 2) | 2) + U16(4));
                    // Row, first column and one format leave no room for a number, so row 9 must
                    // end up without a cell.
                    b.Rec(0x00BD, U16(9) + U16(0) + U16(15));  // shorter than 6 bytes: nothing
                    b.Rec(0x00BE, U16(2) + U16(0) + U16(15) + U16(15) + U16(1));
                    // The first byte is the value and the second tells its kind: 01 00 is the
                    // boolean TRUE, 07 01 is error code 7, #DIV/0!. The explicit length keeps the
                    // zero byte in the string.
                    b.Rec(0x0205, Cell(3, 0, 15) + std::string("\x01\x00", 2));
                    b.Rec(0x0205, Cell(3, 1, 15) + std::string("\x07\x01", 2));
                    // The option byte after the count gives the character size: 0 for one byte
                    // each, as here, and 1 for two, as in the next record, where B1 03 is U+03B1.
                    b.Rec(0x0204, Cell(4, 0, 15) + U16(3) + std::string("\0abc", 4));
                    b.Rec(0x0204, Cell(4, 1, 15) + U16(2) + std::string("\x01\xB1\x03\xB2\x03", 5));
                    b.Rec(0x0204, Cell(4, 2, 15) + U16(2) + "xy");  // the older layout without option byte
                  })}},
                xfs));
  ASSERT_EQ(l.error, u"");
  TSheet& s = l.S();
  // The sheet's getters take column, then row, the reverse of the builder: RK(0, 1, ...) is read
  // back as GetAsFloat(1, 0).
  EXPECT_EQ(s.GetAsFloat(0, 0), 1234);
  EXPECT_DOUBLE_EQ(s.GetAsFloat(1, 0), 12.34);
  EXPECT_EQ(s.GetAsFloat(2, 0), 2.5);
  EXPECT_EQ(s.GetAsFloat(2, 1), 1);
  EXPECT_EQ(s.GetAsFloat(3, 1), 2);
  EXPECT_EQ(s.GetAsFloat(4, 1), 3);
  EXPECT_EQ(s.GetCell(4, 1)->FormatIndex(), 17);
  EXPECT_EQ(s.GetCell(0, 9), nullptr);
  EXPECT_EQ(s.GetCellType(1, 2), ctBlank);
  EXPECT_EQ(s.GetAsString(0, 3), u"TRUE");
  EXPECT_EQ(s.GetAsString(1, 3), u"#DIV/0!");
  EXPECT_EQ(s.GetAsString(0, 4), u"abc");
  EXPECT_EQ(s.GetAsString(1, 4), u"\u03B1\u03B2");
  EXPECT_EQ(s.GetAsString(2, 4), u"xy");
}

TEST(XLSReader, SharedStringsAndFormats) {
  std::string globals = Cells([](TBiffBuilder& b) {
    b.Rec(0x041E, U16(200) + U16(4) + Chars(u"0.00"));
    // Sixteen plain formats fill numbers 0 to 15, so that the next one gets number 16, which the
    // number cell below uses.
    for (int i = 0; i < 16; ++i) b.Rec(0x00E0, U16(0) + U16(0) + std::string(16, '\0'));
    b.Rec(0x00E0, U16(0) + U16(200) + std::string(16, '\0'));  // format 16: number format 200
    b.Rec(0x00FC, U32(2) + U32(2) + U16(5) + Chars(u"hello") + U16(1) + Chars(u"\u4E16"));
  });
  Loaded l(Book({{u"s", Cells([](TBiffBuilder& b) {
                    // The cells use the shared strings in reverse order, so a reader that handed
                    // them out in sequence instead of by index would fail.
                    b.Rec(0x00FD, Cell(0, 0, 15) + U32(1));
                    b.Rec(0x00FD, Cell(0, 1, 15) + U32(0));
                    // Format 16 leads to number format 200, which is "0.00", so 3.14159 is shown
                    // with two decimals.
                    b.Number(1, 0, 3.14159, 16);
                  })}},
                globals));
  ASSERT_EQ(l.error, u"");
  EXPECT_EQ(l.S().GetAsFmtString(0, 0), u"\u4E16");
  EXPECT_EQ(l.S().GetAsFmtString(1, 0), u"hello");
  EXPECT_EQ(l.S().GetAsFmtString(0, 1).substr(0, 1), u"3");
  EXPECT_EQ(l.S().GetAsFmtString(0, 1).size(), 4u);  // "3.14" or "3,14"
}

TEST(XLSReader, FormulasShowTheirCachedResults) {
  Loaded l(Book({{u"f", Cells([](TBiffBuilder& b) {
                    b.NumFormula(0, 0, 42);
                    // The third argument is the kind of cached result: 0 text, 1 boolean, 2 error,
                    // 3 empty. Text does not fit into the FORMULA record and comes in the STRING
                    // record after it.
                    b.SpecialFormula(0, 1, 0).String(u"text result");
                    b.SpecialFormula(0, 2, 0);  // no STRING: no cell
                    b.SpecialFormula(0, 3, 1, 1);
                    b.SpecialFormula(0, 4, 2, 0x2A);
                    b.SpecialFormula(0, 5, 3);
                    // A run of shared formulas: the first cell brings SHRFMLA (its tokens longer than the
                    // record would hold if copied), the others point at it.
                    std::string exp = "\x01" + U16(1) + U16(0);
                    b.Rec(0x0006, Cell(1, 0, 15) + F64(10) + U16(0x0008) + U32(0) + U16(5) + exp);
                    b.Rec(0x04BC,
                          U16(1) + U16(3) + std::string(2, '\0') + U16(0) + U16(3000) + std::string(20, '\x1E'));
                    b.Rec(0x0006, Cell(2, 0, 15) + F64(11) + U16(0x0008) + U32(0) + U16(5) + exp);
                    // The last two bytes 0xFFFF mark the 8-byte result as no number, and the first
                    // byte 0 says it is text, found in the STRING record below.
                    b.Rec(0x0006, Cell(3, 0, 15) + std::string("\0\0\0\0\0\0\xFF\xFF", 8) + U16(0x0008) + U32(0) +
                                      U16(5) + exp);  // a string result
                    b.String(u"shared text");
                    // An array formula over two cells, the first followed by ARRAY.
                    b.Rec(0x0006, Cell(5, 0, 15) + F64(7) + U16(0) + U32(0) + U16(5) + "\x01" + U16(5) + U16(0));
                    // The range is row 5, columns 0 to 1. The second cell comes after this record
                    // and points back to the first, yet must show its own cached 8.
                    b.Rec(0x0221, U16(5) + U16(5) + std::string("\x00\x01", 2) + U16(0) + U32(0) + U16(1) + "\x1E");
                    b.Rec(0x0006, Cell(5, 1, 15) + F64(8) + U16(0) + U32(0) + U16(5) + "\x01" + U16(5) + U16(0));
                  })}}));
  ASSERT_EQ(l.error, u"");
  TSheet& s = l.S();
  EXPECT_EQ(s.GetAsString(0, 0), u"42");
  EXPECT_EQ(s.GetAsString(1, 0), u"text result");
  EXPECT_EQ(s.GetCell(2, 0), nullptr);
  EXPECT_EQ(s.GetAsString(3, 0), u"TRUE");
  EXPECT_EQ(s.GetAsString(4, 0), u"#N/A");
  // An empty text result still makes a formula cell, unlike the text result with no STRING record
  // above, which leaves none.
  EXPECT_EQ(s.GetCellType(5, 0), ctStringFormula);
  EXPECT_EQ(s.GetAsString(0, 1), u"10");
  EXPECT_EQ(s.GetAsString(0, 2), u"11");
  EXPECT_EQ(s.GetAsString(0, 3), u"shared text");
  EXPECT_EQ(s.GetAsString(0, 5), u"7");
  EXPECT_EQ(s.GetAsString(1, 5), u"8");
}

TEST(XLSReader, SubstreamsViewsAndCharts) {
  TBiffBuilder b;
  // Three names for three substreams in the same order. The chart's name must be used up together
  // with its substream, or "two" would be given the wrong cells.
  b.BOF(0x0005).Boundsheet(u"one").Boundsheet(u"chart", 2).Boundsheet(u"two").EOF_();
  b.BOF(0x0010).Number(0, 0, 1);
  b.Rec(0x01AA, std::string(20, '\0')).Number(5, 5, 99).Rec(0x01AB, "");  // custom view: dropped
  // This substream lies inside the sheet's own; its EOF must close the chart only, and the next
  // EOF the sheet.
  b.BOF(0x0020).Number(7, 7, 77).EOF_();                                  // an embedded chart
  b.EOF_();
  b.BOF(0x0020).Number(0, 0, 66).EOF_();  // the chart sheet
  b.BOF(0x0010).Number(0, 0, 2).EOF_();
  Loaded l(InCompoundFile(b.Bytes));
  ASSERT_EQ(l.error, u"");
  ASSERT_EQ(l.book.Sheets().Count(), 2);
  EXPECT_EQ(l.S(0).Name(), u"one");
  EXPECT_EQ(l.S(1).Name(), u"two");
  EXPECT_EQ(l.S(0).GetCell(5, 5), nullptr);
  EXPECT_EQ(l.S(0).GetCell(7, 7), nullptr);
  EXPECT_EQ(l.S(1).GetAsFloat(0, 0), 2);
}

TEST(XLSReader, PlainOldFileByName) {
  TTempFolder t;
  TBiffBuilder b;
  // The oldest layout has no compound file around it: the records start at the first byte, and
  // three attribute bytes stand between a cell's position and its value.
  b.Rec(0x0009, U16(2) + U16(0x10)).Rec(0x0003, U16(1) + U16(1) + std::string(3, '\0') + F64(2.5));
  b.Rec(0x0004, U16(0) + U16(0) + std::string("\0\0\0\x03", 4) + "old").EOF_().Number(9, 9, 1);
  filebytes::WriteFile(t.Bytes("old.xls"), b.Bytes);
  TXLSReadWriteII4 book;
  book.Filename = t.Name("old.xls");
  book.Read();
  EXPECT_EQ(book.OrigVersion(), xvExcel21);
  ASSERT_EQ(book.Sheets().Count(), 1);
  // Such a file holds a single sheet and no name for it, so the reader supplies one.
  EXPECT_EQ(book.Sheets()[0]->Name(), u"Sheet1");
  EXPECT_EQ(book.Sheets()[0]->GetAsString(0, 0), u"old");
  EXPECT_EQ(book.Sheets()[0]->GetAsFloat(1, 1), 2.5);
  EXPECT_EQ(book.Sheets()[0]->GetCell(9, 9), nullptr);  // after the first EOF
}

TEST(XLSReader, DamagedRecordsRaiseWrappedMessages) {
  struct Case {
    std::string sheet;
    std::u16string message;
  } cases[] = {
      {Cells([](TBiffBuilder& b) { b.Rec(0x8001, "x"); }), u"Bad record in file"},
      {Cells([](TBiffBuilder& b) { b.Rec(0x0059, U16(3)).Rec(0x005A, "ab"); }), u"CRN record missing"},
      {Cells([](TBiffBuilder& b) { b.Rec(0x0059, U16(0xFFFF)); }), u"CRN record missing"},
      {Cells([](TBiffBuilder& b) { b.SpecialFormula(0, 0, 0).Rec(0x04BC, std::string(8, '\0')); }),
       u"Unxepected SHRFMLA"},
      {Cells([](TBiffBuilder& b) {
         // The cell at row 4, column 2 points to a shared formula at row 0, column 0 that was
         // never given. The message shows the position from 0 and, in brackets, as the name C5.
         b.Rec(0x0006, Cell(4, 2, 15) + F64(1) + U16(0x0008) + U32(0) + U16(5) + "\x01" + U16(0) + U16(0));
       }),
       u"Fixup error in shared formula at C=2,R=4 (C5)"},
  };
  for (const Case& c : cases) {
    Loaded l(Book({{u"d", c.sheet}}));
    EXPECT_EQ(l.error.substr(0, 25), u"Error on reading record #") << plat::Utf16ToUtf8(c.message);
    // The carriage return divides the wrapping from the reader's own message, so finding it proves
    // that the message starts right there.
    EXPECT_NE(l.error.find(u"\r" + c.message), std::u16string::npos) << plat::Utf16ToUtf8(l.error);
  }
  // The exact wrapping: record number, identifier and stream position.
  Loaded l(Book({{u"d", Cells([](TBiffBuilder& b) { b.Rec(0x8001, "x"); })}}));
  // The identifier and the position are in hex, 3D being 61. Any record added ahead of the sheet's
  // cells, by the builder too, would shift the number and the position expected here.
  EXPECT_EQ(l.error, u"Error on reading record # 4, 8001 Offs: 0000003D\rBad record in file");
}

std::string EncryptedBook(std::u16string_view password) {
  // A label long enough to cross the 1,024-byte boundary, and cells after it.
  std::u16string longText(1500, u'q');
  // The odd character out marks a place in the long run of q, so text that was shifted on
  // decryption would show.
  longText[1000] = u'!';
  return InCompoundFile(Encrypt(TBiffBuilder::Workbook({{u"secret", Cells([&](TBiffBuilder& b) {
                                                           b.Label(0, 0, longText);
                                                           b.Number(1, 0, 3.5);
                                                           b.Label(2, 0, u"after");
                                                         })}}),
                                password));
}

TEST(XLSReader, RC4WithTheDefaultPasswordNeedsNoOne) {
  bool asked = false;
  Loaded l(EncryptedBook(kXLSDefaultPassword),
           [&](TXLSConvert& b) { b.OnPassword = [&](TXLSReadWriteII4&, std::u16string&) { asked = true; }; });
  ASSERT_EQ(l.error, u"");
  EXPECT_FALSE(asked);
  EXPECT_EQ(l.S().Name(), u"secret");
  std::u16string text = l.S().GetAsString(0, 0);
  // Must stop the test on failure, since the next line indexes character 1000.
  ASSERT_EQ(text.size(), 1500u);
  EXPECT_EQ(text[1000], u'!');
  // Nothing but q and the mark may appear: a key renewed at the wrong byte would turn the rest of
  // the text into other characters.
  EXPECT_EQ(text.find_first_not_of(u"q!"), std::u16string::npos);
  // The cells after the long label show that the cipher stayed in step with the stream once the
  // boundary was crossed.
  EXPECT_EQ(l.S().GetAsFloat(0, 1), 3.5);
  EXPECT_EQ(l.S().GetAsString(0, 2), u"after");
}

TEST(XLSReader, RC4WithAUserPassword) {
  const std::string file = EncryptedBook(u"open sesame");
  Loaded none(file);
  // With neither a password nor a handler the load raises, and the message arrives in the record
  // wrapping like any other.
  EXPECT_NE(none.error.find(u"\rFile is encrypted. Password required."), std::u16string::npos);
  Loaded wrong(file, [](TXLSConvert& b) { b.Password = u"guess"; });
  EXPECT_NE(wrong.error.find(u"\rInvalid password"), std::u16string::npos);
  Loaded right(file, [](TXLSConvert& b) { b.Password = u"open sesame"; });
  ASSERT_EQ(right.error, u"");
  EXPECT_EQ(right.S().GetAsString(0, 2), u"after");
  // The converter's handler aborts: one empty sheet, and "PWD".
  Loaded aborted(file, [](TXLSConvert& b) {
    // The captured b is the book inside Loaded, so the reference stays good for the whole load.
    b.OnPassword = [&b](TXLSReadWriteII4& s, std::u16string& p) { b.XLSPassword(s, p); };
  });
  // Aborting is no error: the load returns normally, and only Aborted and PasswordProtected tell
  // it from a good one.
  EXPECT_EQ(aborted.error, u"");
  EXPECT_TRUE(aborted.book.Aborted());
  EXPECT_TRUE(aborted.book.PasswordProtected);
  EXPECT_EQ(aborted.book.Sheets().Count(), 1);
  EXPECT_TRUE(aborted.S().IsEmpty());
  EXPECT_EQ(Convert(file).result, TXLSResult::Password);
  EXPECT_EQ(Convert(EncryptedBook(kXLSDefaultPassword)).result, TXLSResult::Converted);
}

}  // namespace
