// Tests of the Lotus 1-2-3 and Quattro Pro readers, the sparse cell model and the spreadsheet text layout,
// over files built record by record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../support/OldDocBuilders.h"
#include "../support/TestFolders.h"
#include "convert/Lotus123.h"
#include "convert/QuattroPro.h"
#include "convert/SheetsToText.h"
#include "platform/icu.h"
#include "platform/strings.h"
#include "support/MissingLibrary.h"

namespace sheets_test {

namespace {

using namespace std::string_literals;

using testsupport::Bytes;
using testsupport::Le16;
using testsupport::Le32;
using testsupport::LeDouble;
using testsupport::SheetRecord;

// Gives null both for a sheet index past the end and for a place where no cell is stored, so a
// caller can tell a missing cell from a stored zero. Cell takes the row first and the column
// second, the reverse of SetCell and the address builders for Wk1Number. The pointer leads into
// f's own cells, so use it before f is loaded again.
const TSheetValue* ValueAt(const TSpreadSheetFile& f, int sheet, int row, int col) {
  if (sheet >= static_cast<int>(f.Sheets().size())) return nullptr;
  const TSheetCell* c = f.Sheets()[static_cast<size_t>(sheet)]->Cells.Cell(row, col);
  return c ? &c->Value : nullptr;
}

// The value at a place, null when nothing is stored there.
TSheetValue Val(const TSpreadSheetFile& f, int sheet, int row, int col) {
  // A missing cell becomes the default value, the variant's empty alternative. It equals no number
  // or text, so EXPECT_EQ on a missing cell fails with a message and does not dereference null.
  const TSheetValue* v = ValueAt(f, sheet, row, col);
  return v ? *v : TSheetValue();
}

// The symbols are set to English so that the expected texts do not depend on the locale of the
// machine running the tests. With headers left null, SheetsToText gets no list to fill.
std::u16string Text(const TSpreadSheetFile& f, TVQEditorColumnHeaderList* headers = nullptr) {
  std::u16string text;
  TSheetsToTextOptions options;
  options.Symbols = &TSheetNumberSymbols::English();
  SheetsToText(f, text, headers, options);
  return text;
}

// Tests call this several times on one object; each load starts from an empty workbook, so cell
// counts after a second call belong to the second input alone.
void LoadLotus(TLotus123& f, const std::string& bytes) {
  TMemoryStream s(bytes);
  f.LoadFromStream(s);
}
void LoadQuattro(TQuattroPro& f, const std::string& bytes) {
  TMemoryStream s(bytes);
  f.LoadFromStream(s);
}

// A record is a 16-bit type, a 16-bit length and the data. Type 0 opens the file, and its 16-bit
// version decides how the records after it are read.
std::string LotusBof(uint16_t version) { return SheetRecord(0, Le16(version)); }
// A WK1 number cell (record 14).
std::string Wk1Number(uint16_t col, uint16_t row, double v) {
  return SheetRecord(14, testsupport::LotusAddress1(col, row) + LeDouble(v));
}
// A WK3/WK4 cell record of the sheet layout.
std::string Wk3Cell(uint16_t type, uint16_t row, uint8_t sheet, uint8_t col, const std::string& rest) {
  // The address goes row, sheet, column here, while Wk1Number puts the column before the row and
  // has no sheet.
  return SheetRecord(type, testsupport::LotusAddress3(row, sheet, col) + rest);
}

// Fed to formula and number records to check that a result which is not a number is stored as zero
// and the cell is kept.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Lotus123, NumbersLabelsAndABlankOnOneSheet) {
  TLotus123 f;
  LoadLotus(f, LotusBof(1030) + Wk1Number(0, 0, 1.5) + Wk1Number(1, 0, 2) + SheetRecord(12, Bytes({0xFF, 5, 0, 9, 0})) +
                   Wk1Number(0, 2, -3) + SheetRecord(15, testsupport::LotusAddress1(2, 1) + "'label" + '\0') +
                   SheetRecord(13, testsupport::LotusAddress1(3, 1) + Le16(65535)) +
                   SheetRecord(16, testsupport::LotusAddress1(3, 2) + LeDouble(kNaN) + "formula"));
  // The opening record's 1030 selects this version, and with it the signed reading of integer
  // records checked below.
  EXPECT_EQ(f.Version(), wvWR1);
  ASSERT_EQ(f.Sheets().size(), 1u);
  const TSpreadSheet& sheet = *f.Sheets()[0];
  EXPECT_EQ(sheet.Name, u"Sheet1");
  // Three numbers, a label, an integer and a formula make six. They reach column 3 and row 2,
  // hence the extent of 4 columns and 3 rows.
  EXPECT_EQ(sheet.Cells.CellCount(), 6);
  EXPECT_EQ(sheet.Cells.ColCount(), 4);  // the blank at column 5, row 9 does not count
  EXPECT_EQ(sheet.Cells.RowCount(), 3);
  EXPECT_EQ(Val(f, 0, 0, 0), TSheetValue(1.5));
  EXPECT_EQ(Val(f, 0, 2, 0), TSheetValue(-3.0));
  // The apostrophe before a label and the zero byte after it belong to the record's encoding and
  // are not part of the cell's text.
  EXPECT_EQ(Val(f, 0, 1, 2), TSheetValue(std::u16string(u"label")));
  EXPECT_EQ(Val(f, 0, 1, 3), TSheetValue(int64_t{-1}));  // signed in this version
  EXPECT_EQ(Val(f, 0, 2, 3), TSheetValue(int64_t{0}));   // a formula that is not a number
  EXPECT_EQ(sheet.Cells.Cell(1, 3)->CellType, ictInteger);

  // The same two bytes, 0xFF 0xFF, under version 1028 are unsigned and give 65535, where version
  // 1030 gave -1.
  LoadLotus(f, LotusBof(1028) + SheetRecord(13, testsupport::LotusAddress1(0, 0) + Le16(65535)));
  EXPECT_EQ(Val(f, 0, 0, 0), TSheetValue(int64_t{65535}));
}

// In type 37 the low six bits say how to scale the number above them: 1234 * 64 has none set and
// stays the integer 1234, adding 2 multiplies by 10^2 to 123400, and adding 17 (16 for divide, 1
// for the power) gives 123.4. The scaled results are doubles even when whole.
TEST(Lotus123, PackedAndSmallNumbers) {
  // Type 24 with an even value holds a signed number doubled: 14 is 7 and 65534, read as -2, is
  // -1. With an odd one, bits 1 to 3 choose a factor for the number above the low four bits: 5 *
  // 16 + 5 is 5 / 20 = 0.25, 3 * 16 + 1 is 3 * 5000, and 256 * 16 + 15 is 256 / 64 = 4. In the
  // 80-bit cases the mantissa is 1.5 and the exponent 16384 - 16383 = 1, so 1.5 * 2 = 3.
  struct Case {
    uint16_t type;
    std::string data;
    TSheetValue value;
  } cases[] = {
      {37, Le32(1234 * 64), int64_t{1234}},
      {37, Le32(1234 * 64 + 17), 123.4},
      {37, Le32(1234 * 64 + 2), 123400.0},
      {24, Le16(14), 7.0},
      {24, Le16(65534), -1.0},
      {24, Le16(5 * 16 + 5), 0.25},
      {24, Le16(3 * 16 + 1), 15000.0},
      {24, Le16(256 * 16 + 15), 4.0},
      {40, LeDouble(2.5), 2.5},
      {40, LeDouble(kNaN), 0.0},
      // 80-bit extended 3.0: mantissa 0xC000..., exponent 16384
      {23, Le32(0) + Le32(0xC0000000) + Le16(16384), 3.0},
      {25, Le32(0) + Le32(0xC0000000) + Le16(0x8000 | 16384), -3.0},
      {22, "'text" + std::string(1, '\0'), std::u16string(u"text")},
      {26, "=A1+1", std::u16string(u"=A1+1")},
  };
  // Each case gets its own reader and one cell at row 3, column 1, so nothing can be left over
  // from the case before it.
  for (const Case& c : cases) {
    TLotus123 f;
    LoadLotus(f, LotusBof(4098) + Wk3Cell(c.type, 3, 0, 1, c.data));
    const TSheetValue* v = ValueAt(f, 0, 3, 1);
    // ASSERT ends the test here when the cell is missing, because the next line dereferences the
    // pointer.
    ASSERT_TRUE(v) << c.type;
    EXPECT_EQ(*v, c.value) << c.type << " " << testing::PrintToString(c.data);
  }
  TLotus123 f;
  LoadLotus(f, LotusBof(4098) + Wk3Cell(37, 0, 0, 0, Le32(1234 * 64 + 17)));
  EXPECT_EQ(f.Sheets()[0]->Cells.Cell(0, 0)->CellType, ictDecimal);
}

TEST(Lotus123, SheetsByAddressAndByName) {
  TLotus123 f;
  LoadLotus(f, LotusBof(4096) + SheetRecord(27, Bytes({0xB0, 0x36, 0, 0}) + "First" + '\0') +
                   Wk3Cell(24, 0, 0, 0, Le16(2)) + Wk3Cell(24, 0, 4, 0, Le16(4)));
  // The name record creates sheet 0 before it has a cell. The cell addressed to sheet 4 then makes
  // the sheets between as well, and those without a name record are called by their index plus
  // one.
  ASSERT_EQ(f.Sheets().size(), 5u);
  EXPECT_EQ(f.Sheets()[0]->Name, u"First");
  EXPECT_EQ(f.Sheets()[1]->Name, u"Sheet2");
  EXPECT_EQ(f.Sheets()[4]->Name, u"Sheet5");
  EXPECT_EQ(Val(f, 4, 0, 0), TSheetValue(2.0));
  // A name record for a sheet that exists already is not applied; a new number appends one sheet.
  LoadLotus(f, LotusBof(4096) + Wk3Cell(24, 0, 0, 0, Le16(2)) + SheetRecord(35, Bytes({0, 0, 0, 0}) + "X" + '\0') +
                   SheetRecord(35, Bytes({0, 0, 7, 0}) + "Seventh" + '\0'));
  // The number 7 in the second name record does not become an index: the sheet is appended at
  // index 1, and no gap of unnamed sheets is filled in.
  ASSERT_EQ(f.Sheets().size(), 2u);
  EXPECT_EQ(f.Sheets()[0]->Name, u"Sheet1");
  EXPECT_EQ(f.Sheets()[1]->Name, u"Seventh");
}

TEST(Lotus123, VersionsPasswordsAndDamagedRecords) {
  TLotus123 f;
  // FAIL returns from the test when nothing is thrown, so the handler's check of the message
  // cannot be skipped unnoticed. The other try blocks work the same way.
  try {
    LoadLotus(f, LotusBof(999));
    FAIL();
  } catch (const ESpreadSheetError& e) {
    EXPECT_EQ(e.Message(), u"File is not a Lotus 1-2-3 file");
  }
  // An old version ends reading, keeping what came before; an unknown one after a known one is ignored.
  LoadLotus(f, LotusBof(1030) + Wk1Number(0, 0, 1) + LotusBof(257) + Wk1Number(0, 1, 2));
  // Both this load and the next end with one cell, for different reasons: here the number at row 0
  // precedes the old version and the one at row 1 is never reached; next, the unknown version is
  // passed over and the number at row 1 is read.
  EXPECT_EQ(f.Sheets()[0]->Cells.CellCount(), 1);
  LoadLotus(f, LotusBof(1030) + LotusBof(999) + Wk1Number(0, 1, 2));
  EXPECT_EQ(f.Sheets()[0]->Cells.CellCount(), 1);

  try {
    LoadLotus(f, LotusBof(4096) + Wk3Cell(24, 0, 0, 0, Le16(2)) + SheetRecord(55, "pw"));
    FAIL();
  } catch (const EWKSPassword& e) {
    EXPECT_EQ(e.Message(), u"Could not read the password protected file");
  }
  // The exception leaves the object usable: the flag tells the caller why the load stopped, and
  // the cell read before the password record is still there.
  EXPECT_TRUE(f.IsPasswordProtected());
  EXPECT_EQ(f.Sheets()[0]->Cells.CellCount(), 1);  // what was read stays
  // Under version 1030 a record of type 55 does not mean a password, so reading goes on. The load
  // also clears the flag that the failed one before it had set.
  LoadLotus(f, LotusBof(1030) + SheetRecord(55, "pw") + Wk1Number(0, 0, 1));
  EXPECT_FALSE(f.IsPasswordProtected());

  // A record of 32768 bytes or more is passed over; one cut by the end of the file ends the load; records too
  // short for their fields are ignored.
  std::string big = Le16(14) + Le16(40000) + std::string(40000, 'x');
  // One cell remains from four records. The large one must be skipped by its full 40000 bytes, or
  // its filler would be read as record headers and the good number after it lost. The three-byte
  // number is too short, and the last record promises 100 bytes but has 5.
  LoadLotus(f, LotusBof(1030) + big + Wk1Number(0, 0, 1) + SheetRecord(14, "abc") + Le16(14) + Le16(100) + "short");
  EXPECT_EQ(f.Sheets()[0]->Cells.CellCount(), 1);
}

TEST(Lotus123, LoadFromFile) {
  testsupport::TTempFolder tmp;
  {
    // The writer lives in a block of its own, so the stream is gone and the file complete before
    // the reader opens it.
    TFileStream out(tmp.Name("a.wk1"), TFileStream::fmCreate);
    std::string bytes = LotusBof(1030) + Wk1Number(2, 4, 42);
    out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  TLotus123 f;
  f.LoadFromFile(tmp.Name("a.wk1"));
  EXPECT_EQ(Val(f, 0, 4, 2), TSheetValue(42.0));
  try {
    f.LoadFromFile(tmp.Name("none.wk1"));
    FAIL();
  } catch (const ESpreadSheetError& e) {
    // rfind with position 0 tests for a prefix: the message must begin with this text, and what
    // follows it is left open.
    EXPECT_EQ(e.Message().rfind(u"REQUIRE: File must exist", 0), 0u);
  }
}

std::string QuattroBof(uint16_t v) { return SheetRecord(0, Le16(v)); }

TEST(QuattroPro, RecordFilesByVersion) {
  TQuattroPro f;
  // WQ1: one-byte column, big-endian row, labels from byte 7.
  LoadQuattro(f, QuattroBof(20768) + SheetRecord(15, testsupport::QuattroAddressWQ1(1, 0x0102) + "\0\0'abc"s) +
                     SheetRecord(14, testsupport::QuattroAddressWQ1(0, 0) + "\0"s + LeDouble(0.5)) +
                     SheetRecord(13, testsupport::QuattroAddressWQ1(2, 0) + "\0"s + Le16(7)) +
                     SheetRecord(13, testsupport::QuattroAddressWQ1(3, 0) + "\0\0"s + Le16(8)) +
                     SheetRecord(16, testsupport::QuattroAddressWQ1(4, 0) + "\0"s + LeDouble(kNaN) + "f"));
  EXPECT_EQ(f.Version(), qvWQ1);
  // Row 0x0102 has two different bytes, so reading them in the wrong order would put the label in
  // row 0x0201 and leave this place empty.
  EXPECT_EQ(Val(f, 0, 0x0102, 1), TSheetValue(std::u16string(u"abc")));
  EXPECT_EQ(Val(f, 0, 0, 0), TSheetValue(0.5));
  EXPECT_EQ(Val(f, 0, 0, 2), TSheetValue(int64_t{7}));
  // The integer records carry one filler byte before the 7 and two before the 8, and both forms
  // must yield their number.
  EXPECT_EQ(Val(f, 0, 0, 3), TSheetValue(int64_t{8}));
  // Zero is a double here, while the Lotus reader stores an integer zero for the same kind of
  // formula. The values are compared with their kind, so the two are not interchangeable.
  EXPECT_EQ(Val(f, 0, 0, 4), TSheetValue(0.0));

  // WQ2: 16-bit column and row, labels from byte 8; formula results by kind; sheets by number and name.
  LoadQuattro(f, QuattroBof(258) + SheetRecord(15, testsupport::QuattroAddress(0, 0) + "\0\0\0'xyz"s) +
                     SheetRecord(16, testsupport::QuattroAddress(1, 0) + "\0\0"s + LeDouble(2.25)) +
                     SheetRecord(16, testsupport::QuattroAddress(2, 0) + "\0\x05"s + Le16(9)) +
                     SheetRecord(16, testsupport::QuattroAddress(3, 0) + "\0\x06"s + "res") +
                     SheetRecord(16, testsupport::QuattroAddress(4, 0) + "\0\x07"s + "xx") +
                     SheetRecord(202, Bytes({1})) + SheetRecord(204, std::string("Second") + '\0') +
                     SheetRecord(14, testsupport::QuattroAddress(0, 5) + "\0\0"s + LeDouble(1)));
  EXPECT_EQ(f.Version(), qvWQ2);
  EXPECT_EQ(Val(f, 0, 0, 0), TSheetValue(std::u16string(u"xyz")));
  EXPECT_EQ(Val(f, 0, 0, 1), TSheetValue(2.25));
  EXPECT_EQ(Val(f, 0, 0, 2), TSheetValue(int64_t{9}));
  EXPECT_EQ(Val(f, 0, 0, 3), TSheetValue(std::u16string(u"res")));
  // A formula result of kind 7 stores no cell. ValueAt shows this directly, since Val would return
  // the empty value.
  EXPECT_EQ(ValueAt(f, 0, 0, 4), nullptr);
  ASSERT_EQ(f.Sheets().size(), 2u);
  // Record 202 moves on to the sheet with index 1, record 204 names the current sheet, and the
  // number after them lands there. The order of these records therefore decides where a cell goes.
  EXPECT_EQ(f.Sheets()[1]->Name, u"Second");
  EXPECT_EQ(Val(f, 1, 5, 0), TSheetValue(1.0));

  // WB3 labels end one byte early; a record longer than 32768 bytes is read whole.
  LoadQuattro(f, QuattroBof(4103) + SheetRecord(51, testsupport::QuattroAddress(0, 0) + "\0\0'lbl"s + '\0') +
                     SheetRecord(15, testsupport::QuattroAddress(0, 1) + "\0\0'"s + std::string(40000, 'w') + '\0'));
  EXPECT_EQ(Val(f, 0, 0, 0), TSheetValue(std::u16string(u"lbl")));
  // The size shows that nothing was cut: the apostrophe and the closing zero are removed and all
  // 40000 letters stay. The Lotus reader skips records of this length.
  EXPECT_EQ(std::get<std::u16string>(Val(f, 0, 1, 0)).size(), 40000u);

  // A record whose length runs past the end of the file ends the load with what was read.
  LoadQuattro(f, QuattroBof(258) + SheetRecord(14, testsupport::QuattroAddress(0, 0) + "\0\0"s + LeDouble(3)) +
                     Le16(14) + Le16(500) + "cut");
  EXPECT_EQ(Val(f, 0, 0, 0), TSheetValue(3.0));
  EXPECT_EQ(f.Sheets()[0]->Cells.CellCount(), 1);

  try {
    LoadQuattro(f, QuattroBof(1));
    FAIL();
  } catch (const ESpreadSheetError& e) {
    EXPECT_EQ(e.Message(), u"File is not a QuattroPro file");
  }
}

// A cell block record for column rows first .. first + count - 1.
std::string Block(uint32_t first, uint32_t count, const std::string& values) {
  // The values are a run of descriptors, each a kind byte followed by its data, filling the
  // current column downward from row first. The count may be larger than what the descriptors
  // supply.
  return SheetRecord(3073, Le32(first) + Le32(count) + values);
}
// An empty name is allowed and leaves the sheet its default one, "Sheet" and the index plus one.
std::string WorkbookSheet(uint16_t number, const std::string& name) {
  return SheetRecord(1537, Le16(number) + std::string(16, '\0') + testsupport::QuattroStringEntry(name));
}

TEST(QuattroPro, WorkbookCellsAndStringTable) {
  std::string strings;
  for (int i = 0; i < 12; ++i) strings += testsupport::QuattroStringEntry("s" + std::to_string(i));
  // The order matters: the string table and the sheet come first, record 2561 opens column 0, and
  // record 2562 closes it. The one-row block after that has no column, so its 1 must not replace
  // the 5 in row 0.
  std::string records =
      SheetRecord(1, Le16(0)) +
      SheetRecord(5, testsupport::QuattroStringEntry("Ann") + testsupport::QuattroStringEntry("Bob")) +
      SheetRecord(1031, Le32(12) + std::string(8, '\0') + strings) + WorkbookSheet(0, "Data") +
      SheetRecord(2561, Le16(0)) +
      Block(0, 20,
            Bytes({2}) + Le16(5) + Bytes({3}) + Le16(5) + Bytes({4}) + Le32(0x3FF00000) + Bytes({4}) +
                Le32(1234 << 2 | 3) + Bytes({6}) + Le16(11) + Bytes({7}) + Le32(70000) + Bytes({30}) + Le16(7) +
                Bytes({31}) + Bytes({0x41}) + Le16(3) + Bytes({0xC2}) + Le16(99) + Le16(2) + Le16(1) + Le16(2) +
                Bytes({5}) + Le32(0x40000000) + Le32(0) + Bytes({8}) + Le32(0x40080000) + std::string(10, '\0')) +
      SheetRecord(2562, "") + Block(0, 1, Bytes({2}) + Le16(1)) + SheetRecord(3187, Le16(3) + Le32(0) + Le16(17)) +
      SheetRecord(3188, Le16(3) + Le32(1) + LeDouble(1.25)) + SheetRecord(3190, Le16(3) + Le32(2) + LeDouble(kNaN)) +
      SheetRecord(3186, Le16(3) + Le32(3) + "'text") + SheetRecord(3074, Le16(4) + Le32(0) + "abcd") +
      SheetRecord(3187, Le16(3) + Le32(2000000000) + Le16(1)) + SheetRecord(3184, Le16(5) + Le32(0));
  TQuattroPro f;
  LoadQuattro(f, testsupport::BuildQuattroWorkbook(records));
  EXPECT_EQ(f.Version(), qvQP9);
  EXPECT_EQ(f.SummaryInformation.Author, u"Ann");
  EXPECT_EQ(f.SummaryInformation.LastAuthor, u"Bob");
  EXPECT_EQ(f.StringTable().Count(), 12);
  ASSERT_EQ(f.Sheets().size(), 1u);
  EXPECT_EQ(f.Sheets()[0]->Name, u"Data");
  // The expected rows follow the descriptors. Kind 4 packs a number: 1234 << 2 | 3 is a whole
  // number to be divided by 100, so 12.34. String index 70000 is past the 12 entries and shows as
  // hexadecimal 00011170. Bit 0x40 adds a repeat count, so 0x41 with 3 leaves rows 8 to 10 blank;
  // bit 0x80 adds a format, so 0xC2 gives format 99 to the values 1 and 2.
  const TSheetValue column[] = {int64_t{5},
                                int64_t{-5},
                                1.0,
                                12.34,
                                std::u16string(u"s11"),
                                std::u16string(u"#00011170"),
                                std::u16string(u"#ERR7"),
                                std::u16string(u"#unknown#"),
                                {},
                                {},
                                {},
                                int64_t{1},
                                int64_t{2},
                                2.0,
                                3.0};
  for (size_t i = 0; i < std::size(column); ++i) {
    const TSheetValue* v = ValueAt(f, 0, static_cast<int>(i), 0);
    // An empty expected value stands for a row without a cell, which has to be checked as a null
    // pointer.
    if (std::holds_alternative<std::monostate>(column[i]))
      EXPECT_EQ(v, nullptr) << i;
    else
      EXPECT_TRUE(v && *v == column[i]) << i;
  }
  EXPECT_EQ(f.Sheets()[0]->Cells.Cell(11, 0)->FormatIndex, 99);
  EXPECT_EQ(Val(f, 0, 0, 3), TSheetValue(int64_t{17}));
  EXPECT_EQ(Val(f, 0, 1, 3), TSheetValue(1.25));
  EXPECT_EQ(Val(f, 0, 2, 3), TSheetValue(0.0));
  EXPECT_EQ(Val(f, 0, 3, 3), TSheetValue(std::u16string(u"text")));
  // The length 6 is given because the text starts with two zero characters, which would otherwise
  // end the literal at once.
  EXPECT_EQ(Val(f, 0, 0, 4), TSheetValue(std::u16string(u"\0\0abcd", 6)));
  // The row at 2,000,000,000 is beyond what a sheet holds: dropped, and the extent stays small.
  EXPECT_EQ(f.Sheets()[0]->Cells.RowCount(), 15);
  // Columns 0, 3 and 4 hold cells. Record 3184 names column 5 but stores nothing, so the extent
  // does not grow to 6.
  EXPECT_EQ(f.Sheets()[0]->Cells.ColCount(), 5);
}

TEST(QuattroPro, WorkbookSheetsAndMainStream) {
  TQuattroPro f;
  LoadQuattro(f, testsupport::BuildQuattroWorkbook(WorkbookSheet(0, "A") + WorkbookSheet(1, "") + WorkbookSheet(2, "") +
                                                   WorkbookSheet(1, "again")));
  // The fourth record repeats number 1, so it neither adds a sheet nor renames the existing one,
  // which keeps "Sheet2".
  ASSERT_EQ(f.Sheets().size(), 3u);
  EXPECT_EQ(f.Sheets()[1]->Name, u"Sheet2");
  EXPECT_EQ(f.Sheets()[2]->Name, u"Sheet3");
  // The last stream whose name holds "_MAIN" is read.
  testsupport::TCompoundFileWriter w;
  w.AddStream(0, u"a_main", WorkbookSheet(0, "first"));
  w.AddStream(0, u"b_MAIN", WorkbookSheet(0, "second"));
  LoadQuattro(f, w.Build());
  // Both stream names match without regard to case, so the order of the streams decides.
  EXPECT_EQ(f.Sheets()[0]->Name, u"second");
  try {
    LoadQuattro(f, testsupport::BuildQuattroWorkbook("", u"Contents"));
    FAIL();
  } catch (const ESpreadSheetError& e) {
    EXPECT_EQ(e.Message(), u"File is not valid QuattroPro Workbook");
  }
}

TEST(QuattroPro, CellBudgetEndsTheLoad) {
  TSpreadSheetBudget budget;
  budget.MaxCells = 1000;
  TQuattroPro f(budget);
  // Each descriptor repeats "#unknown#" over 65535 rows: far more cells than the budget.
  std::string values;
  // 0x5F is kind 31 with the repeat bit 0x40. Twenty runs of 65535 make 1,310,700 cells from 60
  // bytes, and the block's count of 0xFFFFFFFF does not stop them earlier, so the budget of 1000
  // must.
  for (int i = 0; i < 20; ++i) values += Bytes({0x5F}) + Le16(65535);
  EXPECT_THROW(
      LoadQuattro(f, testsupport::BuildQuattroWorkbook(SheetRecord(2561, Le16(0)) + Block(0, 0xFFFFFFFF, values))),
      ESheetTooLarge);
  // Without a current column nothing is stored and the runs are passed over.
  TQuattroPro g(budget);
  LoadQuattro(g, testsupport::BuildQuattroWorkbook(Block(0, 0xFFFFFFFF, values)));
  EXPECT_EQ(g.Sheets().size(), 0u);
}

TEST(SheetModel, SparseCellsAndLimits) {
  TSpreadSheetFile f;
  f.BeginLoad();
  // A negative index is answered with the first sheet, which is created if there is none.
  TSpreadSheetCells& grid = f.GetSheet(-3).Cells;
  EXPECT_EQ(f.Sheets().size(), 1u);
  f.SetCell(grid, 2, kMaxSheetRows - 1, 1.0, ictDecimal, 0, taLeftJustify);
  // The two cells sit at opposite ends of the grid, so both extents reach their limits with two
  // cells stored. SetCell takes the column before the row.
  f.SetCell(grid, kMaxSheetColumns - 1, 0, int64_t{2}, ictInteger, 0, taLeftJustify);
  f.SetCell(grid, 0, 0, std::u16string(), ictString, 0, taLeftJustify);
  f.SetCell(grid, -1, 0, 1.0, ictDecimal, 0, taLeftJustify);
  EXPECT_THROW(f.SetCell(grid, 0, kMaxSheetRows, 1.0, ictDecimal, 0, taLeftJustify), ESheetCellOutOfRange);
  EXPECT_THROW(f.SetCell(grid, kMaxSheetColumns, 0, 1.0, ictDecimal, 0, taLeftJustify), ESheetCellOutOfRange);
  // A later store at the same place replaces the earlier one, also out of order.
  f.SetCell(grid, 2, kMaxSheetRows - 1, 5.0, ictDecimal, 0, taLeftJustify);
  // The empty string and the cell at column -1 are dropped without an error, whereas a place past
  // the upper limits throws. The repeated store replaced a cell and added none.
  EXPECT_EQ(grid.CellCount(), 2);
  EXPECT_EQ(grid.RowCount(), kMaxSheetRows);
  EXPECT_EQ(grid.ColCount(), kMaxSheetColumns);
  EXPECT_EQ(grid.Cell(kMaxSheetRows - 1, 2)->Value, TSheetValue(5.0));
  EXPECT_EQ(grid.Cell(0, 0), nullptr);
  EXPECT_EQ(f.AddSheet(), 1);
  EXPECT_EQ(f.Sheets()[1]->Name, u"Sheet2");
}

// The letters count in base 26 without a zero digit, so one is subtracted at each carry. For
// 65535: remainder 15 is P, then 2520 - 1 = 2519 leaves 23, X; 96 - 1 = 95 leaves 17, R; and 3 - 1
// = 2 is C.
TEST(SheetsToText, ColumnNames) {
  const std::pair<int, std::u16string> cases[] = {{0, u"A"},     {25, u"Z"},      {26, u"AA"},
                                                  {51, u"AZ"},   {52, u"BA"},     {701, u"ZZ"},
                                                  {702, u"AAA"}, {16383, u"XFD"}, {65535, u"CRXP"}};
  for (const auto& [i, name] : cases) EXPECT_EQ(ColumnName(i), name) << i;
}

// The cases fix the rules of the format: two decimals with halves rounded away from zero, rounding
// before grouping so that 999.995 gains a separator, no minus on a result that rounds to zero, and
// an exponent for 1e20 where 1e17 is still written out.
TEST(SheetsToText, NumberTexts) {
  const std::pair<double, std::u16string> cases[] = {
      {0.5, u"0.50"},
      {1234.5, u"1,234.50"},
      {-1234567.891, u"-1,234,567.89"},
      {0.125, u"0.13"},
      {0.005, u"0.01"},
      {-0.001, u"0.00"},
      {999.995, u"1,000.00"},
      {40179, u"40,179.00"},
      {1e20, u"1E20"},
      {0, u"0.00"},
      {1e17, u"100,000,000,000,000,000.00"},
      {kNaN, u"NAN"},
      {-HUGE_VAL, u"-INF"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(FormatSheetNumber(v, TSheetNumberSymbols::English()), text) << v;
  TSheetNumberSymbols german = TSheetNumberSymbols::ForLocale("de_DE.UTF-8");
  EXPECT_EQ(FormatSheetNumber(1234.5, german), u"1.234,50");
  EXPECT_EQ(TSheetNumberSymbols::ForLocale("C").Decimal, u".");
  {
    // Without ICU a locale's numbers read as English ones.
    testsupport::TMissingLibrary Missing(plat::IcuLibrary());
    // The symbols are requested anew while the library is missing; german was filled before the
    // block and keeps its own.
    EXPECT_EQ(FormatSheetNumber(1234.5, TSheetNumberSymbols::ForLocale("de_DE.UTF-8")), u"1,234.50");
  }
  EXPECT_EQ(SheetValueText(true, german), u"True");
  EXPECT_EQ(SheetValueText(false, german), u"False");
  // Integers get no separators in any locale: as a double this number would read -12.345,00.
  EXPECT_EQ(SheetValueText(int64_t{-12345}, german), u"-12345");
}

TEST(SheetsToText, LayoutOfSheetsRowsAndTabs) {
  TSpreadSheetFile f;
  f.BeginLoad();
  f.SetCell(f.GetSheet(0).Cells, 0, 0, std::u16string(u"x"), ictString, 0, taLeftJustify);
  f.SetCell(f.GetSheet(0).Cells, 2, 1, 0.5, ictDecimal, 0, taLeftJustify);
  // Asking for the sheet creates it without a cell, which gives the name-only middle section
  // below.
  f.GetSheet(1);
  f.SetCell(f.GetSheet(2).Cells, 1, 0, true, ictBoolean, 0, taLeftJustify);
  // Each row has one tab per column up to the sheet's last used one, even when its cells are
  // empty, so row 1 ends in two bare tabs. A form feed separates sheets, and the last row of a
  // sheet has no line break after it.
  EXPECT_EQ(Text(f),
            u"Sheet1\r\n\tA\tB\tC\r\n1\tx\t\t\r\n2\t\t\t0.50"
            u"\fSheet2\r\n"
            u"\fSheet3\r\n\tA\tB\r\n1\t\tTrue");

  // 120 and 9 rows: the row numbers are three characters wide on both sheets.
  TSpreadSheetFile g;
  g.BeginLoad();
  g.SetCell(g.GetSheet(0).Cells, 0, 119, int64_t{1}, ictInteger, 0, taLeftJustify);
  g.SetCell(g.GetSheet(1).Cells, 0, 8, int64_t{2}, ictInteger, 0, taLeftJustify);
  // The width comes from the largest row number in the whole file, so the 9 on the second sheet is
  // padded to match 120.
  std::u16string text = Text(g);
  EXPECT_NE(text.find(u"\r\n  1\t\r\n  2\t"), std::u16string::npos);
  EXPECT_NE(text.find(u"\r\n120\t1\fSheet2"), std::u16string::npos);
  EXPECT_NE(text.find(u"\r\n  9\t2"), std::u16string::npos);
}

TEST(SheetsToText, ColumnHeaders) {
  TSpreadSheetFile f;
  f.BeginLoad();
  f.SetCell(f.GetSheet(0).Cells, 0, 0, std::u16string(u"0123456789"), ictString, 0, taLeftJustify);
  f.SetCell(f.GetSheet(0).Cells, 1, 0, int64_t{1}, ictInteger, 0, taLeftJustify);
  f.SetCell(f.GetSheet(1).Cells, 2, 0, int64_t{1}, ictInteger, 0, taLeftJustify);
  TVQEditorColumnHeaderList headers;
  Text(f, &headers);
  // One list serves all sheets: a row-number field and columns A to C, although C is used on the
  // second sheet alone. A is 10 characters long and takes 12; B's longest text is one character
  // and it still takes 7.
  ASSERT_EQ(headers.size(), 4u);
  EXPECT_EQ(*headers[0], TVQEditorColumnHeader(0, u"", taLeftJustify, false, false));
  EXPECT_EQ(*headers[1], TVQEditorColumnHeader(2, u"A", taLeftJustify, true, false));
  EXPECT_EQ(*headers[2], TVQEditorColumnHeader(2 + 12, u"B", taLeftJustify, true, false));
  EXPECT_EQ(*headers[3], TVQEditorColumnHeader(2 + 12 + 7, u"C", taLeftJustify, true, false));

  // No sheets: no text, one row-number field of one digit and one column header.
  TSpreadSheetFile empty;
  empty.BeginLoad();
  headers.clear();
  EXPECT_EQ(Text(empty, &headers), u"");
  EXPECT_EQ(headers.size(), 2u);
}

TEST(SheetsToText, BudgetAndAbort) {
  TSpreadSheetFile f;
  f.BeginLoad();
  // One cell is enough for a huge text, because each row up to it carries 1001 tabs: about 1,048
  // rows already pass the limit of 1 << 20 characters.
  f.SetCell(f.GetSheet(0).Cells, 1000, kMaxSheetRows - 1, int64_t{1}, ictInteger, 0, taLeftJustify);
  std::u16string text;
  TSheetsToTextOptions options;
  options.Symbols = &TSheetNumberSymbols::English();
  options.MaxChars = 1 << 20;
  EXPECT_THROW(SheetsToText(f, text, nullptr, options), ESheetTextTooLarge);
  int polls = 0;
  // Returning true on the third poll proves that the callback is asked repeatedly during the work.
  // The character limit is raised below so that the abort comes first.
  options.AbortCallback = [&] { return ++polls == 3; };
  options.MaxChars = kMaxSheetTextChars;
  EXPECT_THROW(SheetsToText(f, text, nullptr, options), ESheetsToTextAborted);
}

TEST(SheetsToText, QuattroFileWithAnEmptyMiddleSheet) {
  TQuattroPro f;
  LoadQuattro(f, QuattroBof(258) + SheetRecord(14, testsupport::QuattroAddress(0, 0) + "\0\0"s + LeDouble(1)) +
                     SheetRecord(202, Bytes({1})) + SheetRecord(202, Bytes({2})) +
                     SheetRecord(14, testsupport::QuattroAddress(1, 0) + "\0\0"s + LeDouble(2)));
  // The empty sheet from a real reader is laid out like the one built by hand above, and the cell
  // in column B of the third sheet keeps its leading empty column.
  EXPECT_EQ(Text(f), u"Sheet1\r\n\tA\r\n1\t1.00\fSheet2\r\n\fSheet3\r\n\tA\tB\r\n1\t\t2.00");
}

}  // namespace

}  // namespace sheets_test
