// Cell display texts: every cell kind through GetAsFmtString, format index 0 always General, the fixed
// renderings of number formats 11 to 14 and 20, fractions, masks kept per number format, missing and
// over-long masks rendering General, the workbook's boolean texts, error texts and the unformatted GetAsString.
#include <gtest/gtest.h>

#include <string>

#include "DecimalCommaSettings.h"
#include "converters/CellText4.h"
#include "converters/XLSSheet4.h"
#include "platform/strings.h"

namespace {

struct Book {
  TSST2 sst;
  TCellFormats formats;
  TXLSLimits limits = TXLSLimits::ForVersion(xvExcel97);
  TSheets sheets{sst, formats, limits};
  Book() {
    sheets.Add();
    formats.SetFormatSettings(&TXLSFormatSettings::English());
  }
  TSheet& S() { return *sheets[0]; }
  // A new cell format naming number-format id Id; its index.
  uint16_t FormatFor(int32_t Id) {
    TCellFormat* f = formats.Add();
    f->SetNumberFormatIndex(Id);
    return static_cast<uint16_t>(f->Index());
  }
  std::string Number(int32_t Id, double Value) {
    S().IntWriteNumber(0, 0, FormatFor(Id), Value);
    std::string text = plat::Utf16ToUtf8(S().GetAsFmtString(0, 0));
    S().Cells().Delete(0, 0);
    return text;
  }
};

TEST(CellText, FixedRenderingsAndFractions) {
  Book b;
  struct Case {
    int32_t Id;
    double Value;
    const char* Want;
  };
  const Case cases[] = {
      {11, 12345, "1.23E+04"},
      {12, 2.5, "2 1/2"},
      {12, 0.333, "1/3"},
      {12, 0.75, "3/4"},
      {12, 2, "2"},
      {12, 0.001, "0/1"},
      {12, 0.9999, "1/1"},
      {12, -2.5, "-2 1/2"},  // negative: the fraction of the absolute value after a minus sign
      {12, -0.75, "-3/4"},
      {12, -0.001, "0/1"},
      {13, 3.14159, "3 1/7"},
      {13, 0.5, "1/2"},
      {13, 0.123, "8/65"},
      {14, 40000, "7/6/2009"},
      {14, 40000.75, "7/6/2009"},
      {20, 0.75, "6:00 PM"},
      {20, 40000.25, "6:00 AM"},
      {14, -5, "-5"},  // no date: the number
      {14, 1e300, "1E300"},
      {20, std::numeric_limits<double>::infinity(), "INF"},
      {9, 0.5, "50%"},       // a built-in mask
      {15, 1, "31-Dec-99"},  // d-mmm-y: one y is the two-digit year
      {0, 1e20, "1E20"},     // id 0: General
      {0, 123456789012345, "123456789012345"},
      {0, 1234567890123456, "1.23456789012346E15"},
      {0, 0.00001, "1E-5"},
      {0, 0.0001, "0.0001"},
      {300, 1.25, "1.25"},  // an id nothing registered: General
  };
  for (const Case& c : cases) EXPECT_EQ(b.Number(c.Id, c.Value), c.Want) << "id " << c.Id << " with " << c.Value;
}

TEST(CellText, FormatIndexZeroIsGeneralWhateverItHolds) {
  Book b;
  b.formats[0]->SetNumberFormatIndex(9);  // a percent format
  b.S().IntWriteNumber(0, 0, 0, 0.5);
  EXPECT_EQ(b.S().GetAsFmtString(0, 0), u"0.5");
  b.S().IntWriteNumber(1, 0, b.FormatFor(9), 0.5);
  EXPECT_EQ(b.S().GetAsFmtString(1, 0), u"50%");
}

TEST(CellText, MasksAreKeptPerNumberFormatAndFollowTheirText) {
  Book b;
  b.formats.NumberFormats().AddSorted(u"0.000", 170, 1);
  const uint16_t f = b.FormatFor(170);
  b.S().IntWriteNumber(0, 0, f, 2);
  b.S().IntWriteNumber(1, 0, f, 3);
  EXPECT_EQ(b.S().GetAsFmtString(0, 0), u"2.000");
  const TExcelMask* parsed = b.formats.NumberFormats().FindById(170)->FParsedMask.get();
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(b.S().GetAsFmtString(1, 0), u"3.000");
  EXPECT_EQ(b.formats.NumberFormats().FindById(170)->FParsedMask.get(), parsed);  // parsed once
  // A second FORMAT record for the id replaces the text; the next rendering parses the new one.
  b.formats.NumberFormats().AddSorted(u"0.0 \"kg\"", 170, 1);
  EXPECT_EQ(b.S().GetAsFmtString(0, 0), u"2.0 kg");
  // Number formats of one workbook do not disturb each other.
  b.formats.NumberFormats().AddSorted(u"[h]:mm", 171, 1);
  b.S().IntWriteNumber(2, 0, b.FormatFor(171), 1.5);
  EXPECT_EQ(b.S().GetAsFmtString(2, 0), u"36:00");
  EXPECT_EQ(b.S().GetAsFmtString(1, 0), u"3.0 kg");
}

TEST(CellText, MaskLongerThan255CharactersRendersGeneral) {
  // Raising here would end the conversion of the whole workbook; the cell shows its number instead.
  Book b;
  b.formats.NumberFormats().AddSorted(std::u16string(300, u'0'), 170, 1);
  b.formats.NumberFormats().AddSorted(u"", 171, 1);
  b.S().IntWriteNumber(0, 0, b.FormatFor(170), 2.5);
  b.S().IntWriteNumber(1, 0, b.FormatFor(171), 2.5);
  EXPECT_EQ(b.S().GetAsFmtString(0, 0), u"2.5");
  EXPECT_EQ(b.S().GetAsFmtString(1, 0), u"2.5");
}

TEST(CellText, EveryCellKind) {
  Book b;
  TSheet& s = b.S();
  const uint16_t percent = b.FormatFor(10);
  const uint8_t tokens[] = {0x1E, 0x01, 0x00};
  s.IntWriteBlank(0, 0, percent);
  s.IntWriteSSTString(1, 0, percent, u"text");
  s.IntWriteBoolean(2, 0, 0, true);
  s.IntWriteBoolean(3, 0, 0, false);
  s.IntWriteError(4, 0, 0, errNA);
  s.WriteRawNumFormula(5, 0, percent, tokens, 3, 3, 0.1234);
  s.WriteRawStrFormula(6, 0, 0, tokens, 3, 3, u"");
  s.WriteRawStrFormula(7, 0, 0, tokens, 3, 3, u"cached");
  s.WriteRawBoolFormula(8, 0, 0, tokens, 3, 3, true);
  s.WriteRawErrFormula(9, 0, 0, tokens, 3, 3, 0x2A);
  s.WriteRawErrFormula(10, 0, 0, tokens, 3, 3, 0x99);  // an unknown code
  s.WriteRawNumArrayFormula(11, 0, percent, tokens, 3, 3, 1, tokens, 3, false);
  s.WriteRawStrArrayFormula(12, 0, 0, tokens, 3, 3, u"array", tokens, 3, false);
  s.WriteRawEx7ErrFormula(13, 0, 0, u"1/0", errDiv0, 0, 0);
  s.IntWriteNumber(14, 0, percent, 0.5);
  const char16_t* want[] = {u"",
                            u"text",
                            u"TRUE",
                            u"FALSE",
                            u"#N/A",
                            u"12.34%",
                            u"",
                            u"cached",
                            u"TRUE",
                            u"#N/A",
                            u"[int] No error value",
                            u"100.00%",
                            u"array",
                            u"#DIV/0!",
                            u"50.00%",
                            u""};
  for (int col = 0; col < 16; ++col) EXPECT_EQ(s.GetAsFmtString(col, 0), want[col]) << col;
  EXPECT_EQ(s.GetAsFmtString(0, 5), u"");  // no cell

  // The unformatted texts.
  const char16_t* plain[] = {u"",
                             u"text",
                             u"TRUE",
                             u"FALSE",
                             u"#N/A",
                             u"0.1234",
                             u"",
                             u"cached",
                             u"TRUE",
                             u"#N/A",
                             u"[int] No error value",
                             u"1",
                             u"array",
                             u"#DIV/0!",
                             u"0.5",
                             u""};
  for (int col = 0; col < 16; ++col) EXPECT_EQ(s.GetAsString(col, 0), plain[col]) << col;
  // The store's own GetAsString gives only string cells.
  EXPECT_EQ(s.Cells().GetAsString(1, 0), u"text");
  EXPECT_EQ(s.Cells().GetAsString(7, 0), u"");
  EXPECT_EQ(s.Cells().GetAsString(14, 0), u"");

  // The workbook's texts for booleans.
  b.sheets.BooleanTexts() = {u"WAHR", u"FALSCH"};
  EXPECT_EQ(s.GetAsFmtString(2, 0), u"WAHR");
  EXPECT_EQ(s.GetAsFmtString(3, 0), u"FALSCH");
  EXPECT_EQ(s.GetAsString(8, 0), u"WAHR");
}

TEST(CellText, ErrorTexts) {
  const std::pair<TCellError, std::u16string_view> cases[] = {{errError, u"[int] No error value"},
                                                              {errNull, u"#NULL!"},
                                                              {errDiv0, u"#DIV/0!"},
                                                              {errValue, u"#VALUE!"},
                                                              {errRef, u"#REF!"},
                                                              {errName, u"#NAME?"},
                                                              {errNum, u"#NUM!"},
                                                              {errNA, u"#N/A"}};
  for (const auto& [error, text] : cases) EXPECT_EQ(CellErrorText(error), text);
}

TEST(CellText, DecimalCommaLocale) {
  Book b;
  b.formats.SetFormatSettings(&DecimalComma());
  EXPECT_EQ(b.Number(0, 1.5), "1,5");
  EXPECT_EQ(b.Number(4, -1234.5), "-1.234,50");
  EXPECT_EQ(b.Number(11, 12345), "1,23E+04");
  EXPECT_EQ(b.Number(12, 2.5), "2 1/2");
  EXPECT_EQ(b.Number(14, 40000), "06.07.2009");
  EXPECT_EQ(b.Number(20, 0.75), "18:00");
  EXPECT_EQ(b.Number(22, 40000.75), "7.6.09 18:00");
}

}  // namespace
