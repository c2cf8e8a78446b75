// Number-format masks: every example of the mask rules in one table under the English settings ("." and ","),
// a smaller table under a decimal-comma set that catches separators written into the code, the section
// rules, the 255-character limit, and the mapping of locale date and time patterns onto the short date and
// short time.
#include <gtest/gtest.h>

#include <string>

#include "DecimalCommaSettings.h"
#include "converters/ExcelMask4.h"
#include "converters/XLSUtils4.h"
#include "platform/strings.h"

namespace {

const TXLSFormatSettings& English() { return TXLSFormatSettings::English(); }

std::u16string Render(std::u16string_view mask, double value, const TXLSFormatSettings& settings = English()) {
  TExcelMask m(&settings);
  m.SetMask(mask);
  return m.FormatNumber(value);
}

std::string U8(const std::u16string& s) { return plat::Utf16ToUtf8(s); }

constexpr double kSecond = 1.0 / 86400;

struct Case {
  std::u16string_view Mask;
  double Value;
  std::u16string_view Want;
};

TEST(ExcelMask, ExamplesWithDecimalPoint) {
  const Case cases[] = {
      // Placeholders, separators, scaling, percent.
      {u"#,##0.00", -1234.5, u"-1,234.50"},
      {u"0.00%", 0.1234, u"12.34%"},
      {u"#,##0,", 1234567, u"1,235"},
      {u"0.00,,", 1234567, u"1.23"},
      {u"0000", -12, u"0-12"},  // the minus sign fills a placeholder
      {u"00000", 123, u"00123"},
      {u"0.0?", 1.5, u"1.50"},  // ? after the point still counts a decimal
      {u"0.##", 1.5, u"1.50"},  // # takes the formatted zero
      {u"#", 0, u"0"},          // # takes the formatted zero too
      {u"#.#", 0.5, u"0.5"},
      {u"?0.0", 1, u" 1.0"},
      {u"0", 1e20, u"100000000000000000000"},
      {u"#,##0", 1e15, u"1,000,000,000,000,000"},
      // Halves round away from zero on the typed value (0.25 is exact in binary, 0.15 is not).
      {u"0.0", 0.25, u"0.3"},
      {u"0.0", 0.15, u"0.2"},
      {u"0.0", -0.25, u"-0.3"},
      {u"0", 2.5, u"3"},
      {u"0.00", -0.001, u"0.00"},  // rounded to zero: no minus sign
      // Sections.
      {u"0.00;(0.00)", -2.5, u"(2.50)"},
      {u"0.00;(0.00)", 2.5, u"2.50"},
      {u"0;-0;\"zero\"", 0, u"zero"},
      {u"0;0;0;@;\"ignored\"", 5, u"5"},  // text after a fourth ";" is dropped
      {u";0", 5, u"5"},                   // no first section: general
      {u"0.00;;\"-\"", -3, u"-3.00"},     // an empty negative section: the first one, with the sign
      {u"\"a;b\"0", 7, u"a;b7"},          // ";" inside quotes does not split
      {u"_($#,##0_);($#,##0)", 1234, u"$1,234"},
      {u"_($#,##0_);($#,##0)", -1234, u"($1,234)"},
      {u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", 0, u" -"},
      // General, and General;-General as literal letters.
      {u"General", 1.5, u"1.5"},
      {u"GENERAL", 1234567, u"1234567"},
      {u"general", -0.5, u"-0.5"},
      {u"General;-General", 5, u"General"},
      {u"General;-General", -5, u"-General"},
      {u"@", 12.5, u"12.5"},
      // Exponents.
      {u"0.00E+00", 12345, u"1.23E+04"},
      {u"0.0E+0", 12345, u"1.2E+04"},
      {u"0.00E+00", 0.000123, u"1.23E-04"},
      {u"0.00E+00", -12345, u"-1.23E+04"},
      {u"0.00E+00", 0, u"0.00E+00"},
      // Literals, escapes, brackets.
      {u"\\#0", 5, u"#5"},
      {u"0\\", 5, u"5"},
      {u"0 \"units\"", 5, u"5 units"},
      {u"0 \"open", 5, u"5 "},  // an unterminated quote ends the section
      {u"[Red]0.00", 1.5, u"1.50"},
      {u"[$EUR-407] #,##0.00", 1234.5, u"EUR 1,234.50"},
      {u"[$$-409]0", 3, u"$3"},
      {u"[$kr]0", 3, u"$KR3"},
      {u"[>=100]0;0.0", 150, u"150"},
      {u"0[open", 2, u"2"},  // an unterminated bracket ends the section
      {u"*-0", 4, u"-4"},
      // Times and dates.
      {u"h:mm AM/PM", 0, u"12:00 AM"},
      {u"h:mm AM/PM", 0.5, u"12:00 PM"},
      {u"h:mm AM/PM", 0.75, u"6:00 PM"},
      {u"h:mm am/pm", 0.75, u"6:00 pm"},
      {u"h a/p", 0.25, u"6 a"},
      {u"hh:mm:ss A/P", 0.75, u"18:00:00 A/P"},                  // only a/p, am/pm and AM/PM are day periods
      {u"mm:ss", (12 * 3600 + 3 * 60 + 4) * kSecond, u"03:04"},  // mm before ss: minutes
      {u"h:mm", 0.75, u"18:00"},                                 // m after h: minutes
      {u"mm/dd/yy", 40000, u"07/06/09"},                         // otherwise the month
      {u"[h]:mm:ss", 1.5, u"36:00:00"},
      {u"[h]:mm", 0.99, u"23:45"},  // whole hours elapsed; the mm after [h] are minutes
      {u"[mm]:ss", 0.5, u"720:00"},
      {u"[s]", 1, u"86400"},
      {u"mm:ss.0", 60.5 * kSecond, u"01:00.5"},
      {u"mm:ss.0\"s\"", 60.5 * kSecond, u"01:00.5s"},
      {u"ss.00", 59.96 * kSecond, u"59.96"},
      {u"ss.0", 59.94 * kSecond, u"59.9"},
      {u"d-mmm-yy", 1.0, u"31-Dec-99"},
      {u"d-mmm-yy", 61.0, u"1-Mar-00"},
      {u"dddd, mmmm d, yyyy", 40000, u"Monday, July 6, 2009"},
      {u"ddd d mmmmm", 40000, u"Mon 6 J"},
      {u"yyyy-mm-dd hh:mm:ss", 40000.5, u"2009-07-06 12:00:00"},
      {u"d/m/y", 40000, u"6/7/09"},
      {u"h:mm:ss", 0.999999999, u"0:00:00"},  // rounds to the next midnight
      // A serial no date belongs to renders as a number.
      {u"d-mmm-yy", 1e300, u"1E300"},
      {u"d-mmm-yy", -5, u"-5"},
      {u"h:mm", 2958466, u"2958466"},
      {u"d-mmm-yy;\"neg\"", -5, u"neg"},
      // A digit placeholder ends the date flag; a decimal point does not.
      {u"d0", 5, u"5"},
      {u"s.0", 1.5 * kSecond, u"1.5"},
      // The byte-size special.
      {u"##,_b_y_t_e_s", 1536, u"1.50 kb"},
      {u"##,_b_y_t_e_s", 0, u"0 bytes"},
      {u"##,_b_y_t_e_s", 500.5, u"500 bytes"},  // ties to even
      {u"##,_b_y_t_e_s", -3.5, u"-4 bytes"},
      {u"##,_b_y_t_e_s", 3 * 1048576.0, u"3.00 Mb"},
      {u"##,_b_y_t_e_s", 5 * 1073741824.0, u"5.00 Gb"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U8(Render(c.Mask, c.Value)), U8(std::u16string(c.Want)))
        << U8(std::u16string(c.Mask)) << " with " << c.Value;
}

// Where a literal reading of the mask rules gives a text no spreadsheet shows (so the value cannot be found as it
// is seen), the display follows the spreadsheets.
TEST(ExcelMask, DisplaysAsSpreadsheetsShowThem) {
  const Case cases[] = {
      // A minus sign that no placeholder takes leads the literals before the number.
      {u"\"$\"#,##0.00", -1234.5, u"-$1,234.50"},
      {u"\"$\"#,##0.00", 1234.5, u"$1,234.50"},
      {u"[$$-409]#,##0.00", -1234.5, u"-$1,234.50"},
      {u"\"$\"#,##0.00", -0.001, u"$0.00"},  // rounded to zero: no sign
      {u"\"$\"#,##0.00;(\"$\"#,##0.00)", -1234.5, u"($1,234.50)"},
      {u"0 \"kg\"", -5, u"-5 kg"},
      {u"\"x\"0", -5, u"-x5"},
      // Several places before an exponent's point: engineering notation with a "#" among them (the exponent a
      // multiple of their count), else a mantissa that fills them; the exponent as wide as its placeholders.
      {u"##0.0E+0", 12345, u"12.3E+3"},
      {u"##0.0E+0", 1234.5, u"1.2E+3"},
      {u"##0.0E+0", 100, u"100.0E+0"},
      {u"##0.0E+0", 1, u"1.0E+0"},
      {u"##0.0E+0", 0.00012345, u"123.5E-6"},
      {u"##0.0E+0", 0.012345, u"12.3E-3"},
      {u"##0.0E+0", -12345, u"-12.3E+3"},
      {u"##0.0E+0", 0, u"0.0E+0"},
      {u"##0.0E+0", 999999, u"1.0E+6"},  // the rounding carries into the next group
      {u"##0.00E+00", 12345678, u"12.35E+06"},
      {u"##0.0E-0", 12345, u"12.3E3"},  // "E-" shows only a minus
      {u"00.00E+00", 12345, u"12.35E+03"},
      {u"00.00E+00", 0.5, u"50.00E-02"},
      // A time showing fractions of a second is rounded to them, and the carry reaches every field.
      {u"mm:ss.0", 59.96 * kSecond, u"01:00.0"},
      {u"mm:ss.0", 59.94 * kSecond, u"00:59.9"},
      {u"h:mm:ss.0", 3599.96 * kSecond, u"1:00:00.0"},
      {u"ss.00", 59.996 * kSecond, u"00.00"},
      {u"mm:ss.000", 1.2345 * kSecond, u"00:01.235"},
      {u"[ss].0", 59.96 * kSecond, u"60.0"},
      // A zero section written and left empty shows zero as nothing; an unwritten one leaves zero to the first.
      {u"0;-0;;@", 0, u""},
      {u"0;-0;;@", 5, u"5"},
      {u"0;-0;;@", -5, u"-5"},
      {u"#,##0;(#,##0);", 0, u""},
      {u"0.00;(0.00);", 0, u""},
      {u"0;-0", 0, u"0"},
      // Fractions keep the width of their places: a whole number leaves blanks, a zero shows its digit.
      {u"# ?\?/?\?", 3, u"3      "},
      {u"# ?/?", 0, u"0    "},
      {u"# ?/?", 0.001, u"0    "},
      {u"?/?", 0, u"0/1"},
      {u"# ?/8", 3, u"3    "},
      {u"# ?\?/?\?", 0.5, u"  1/2 "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U8(Render(c.Mask, c.Value)), U8(std::u16string(c.Want))) << U8(std::u16string(c.Mask)) << " " << c.Value;
}

TEST(ExcelMask, Fractions) {
  const Case cases[] = {
      // A whole number, then the closest fraction the denominator's places allow.
      {u"# ?/?", 3.25, u"3 1/4"},
      {u"# ?/?", -3.25, u"-3 1/4"},
      {u"# ?/?", 0.25, u" 1/4"},  // no whole number: "#" shows nothing
      {u"0 ?/?", 0.25, u"0 1/4"},
      {u"# ?/?", 3, u"3    "},            // a whole number leaves blanks where the fraction stands
      {u"# ?/?", 2.99, u"3    "},         // 0.99 is closest to 1/1: the next whole number
      {u"# ?\?/?\?", 0.3333, u"  1/3 "},  // numerator right-aligned, denominator left-aligned
      {u"# ??\?/??\?", 3.14159, u"3  16/113"},
      // Without a whole part the fraction takes the whole value.
      {u"?/?", 0.75, u"3/4"},
      {u"?/?", 3.25, u"13/4"},
      // A written denominator is kept.
      {u"# ?\?/100", 0.37, u" 37/100"},
      {u"# ?/8", 0.3, u" 2/8"},
      {u"# ?/8 \"in\"", 1.5, u"1 4/8 in"},
      // A slash without placeholders on both sides is a literal.
      {u"0/", 5, u"5/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U8(Render(c.Mask, c.Value)), U8(std::u16string(c.Want))) << U8(std::u16string(c.Mask)) << " " << c.Value;
}

TEST(ExcelMask, ExamplesWithDecimalComma) {
  const Case cases[] = {
      {u"#,##0.00", -1234.5, u"-1.234,50"},
      {u"0.00%", 0.1234, u"12,34%"},
      {u"#,##0,", 1234567, u"1.235"},
      {u"0.00E+00", 12345, u"1,23E+04"},
      {u"General", 1.5, u"1,5"},
      {u"0.0", 0.25, u"0,3"},
      {u"mm:ss.0", 60.5 * kSecond, u"01:00,5"},
      {u"m/d/yy h:mm", 40000.75, u"7.6.09 18:00"},
      {u"##,_b_y_t_e_s", 1536, u"1,50 kb"},
      {u"0000", -12, u"0-12"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U8(Render(c.Mask, c.Value, DecimalComma())), U8(std::u16string(c.Want)))
        << U8(std::u16string(c.Mask)) << " with " << c.Value;
}

TEST(ExcelMask, GeneralFormat) {
  const std::pair<double, std::u16string_view> cases[] = {
      {1e20, u"1E20"},
      {123456789012345, u"123456789012345"},
      {1234567890123456, u"1.23456789012346E15"},
      {0.00001, u"1E-5"},
      {0.0001, u"0.0001"},
      {0.0001234, u"0.0001234"},
      {0.0005, u"0.0005"},
      {1.5e-10, u"1.5E-10"},
      {1234567890, u"1234567890"},
      {-2.5, u"-2.5"},
      {0, u"0"},
      {0.1 + 0.2, u"0.3"},
      {999999999999999.9, u"1E15"},
  };
  for (const auto& [value, want] : cases)
    EXPECT_EQ(U8(TExcelMask::General(value, English())), U8(std::u16string(want))) << value;
  EXPECT_EQ(TExcelMask::General(std::numeric_limits<double>::quiet_NaN(), English()), u"NAN");
  EXPECT_EQ(TExcelMask::General(-std::numeric_limits<double>::infinity(), English()), u"-INF");
  EXPECT_EQ(Render(u"0.00", std::numeric_limits<double>::infinity()), u"INF");
}

TEST(ExcelMask, SectionsFlagsAndColours) {
  TExcelMask m(&English());
  m.SetMask(u"[Blue]0;[Red]-0;[Green]0;@");
  EXPECT_EQ(m.Color(1), 0xFF0000u);
  EXPECT_EQ(m.Color(-1), 0x0000FFu);
  EXPECT_EQ(m.Color(0), 0x008000u);
  EXPECT_TRUE(m.Section(2)->ZeroSection);
  EXPECT_TRUE(m.Section(3)->IsText);
  EXPECT_FALSE(m.IsDateTime());
  m.SetMask(u"[h]:mm");
  EXPECT_TRUE(m.IsDateTime());
  m.SetMask(u"0.00E+00");
  EXPECT_EQ(m.Section(0)->Decimals, 4);
  EXPECT_EQ(m.Section(0)->DecimalPos, 2);  // after the integer-part marker
  m.SetMask(u"0,,,,,,");
  EXPECT_EQ(m.Section(0)->ScalingCommas, 4);
  m.SetMask(u"");
  EXPECT_EQ(m.FormatNumber(2.5), u"2.5");
  EXPECT_FALSE(m.IsDateTime());
}

TEST(ExcelMask, MaskLongerThan255CharactersIsRefusedAndTheOldMaskStays) {
  TExcelMask m(&English());
  m.SetMask(u"0.00");
  std::u16string longMask(256, u'0');
  try {
    m.SetMask(longMask);
    FAIL() << "no error";
  } catch (const EXLSError& e) {
    EXPECT_EQ(e.Message(), u"Format string more than 255 characthers");
  }
  EXPECT_EQ(m.Mask(), u"0.00");
  EXPECT_EQ(m.FormatNumber(1), u"1.00");
  m.SetMask(std::u16string(255, u'#'));  // exactly 255 is fine
  EXPECT_EQ(m.FormatNumber(12), u"12");
}

// The locale's short date and short time patterns (ICU syntax) as the renderings of number formats 14 and 20.
TEST(ExcelMask, LocalePatternsMapOntoShortDateAndTime) {
  struct PatternCase {
    std::u16string_view Pattern;
    bool FourDigitYear;
    double Value;
    std::u16string_view Want;
  };
  const PatternCase cases[] = {
      {u"M/d/yy", true, 40000, u"7/6/2009"},  // a short date keeps its century
      {u"M/d/yy", false, 40000, u"7/6/09"},
      {u"dd/MM/y", true, 40000, u"06/07/2009"},
      {u"y-MM-dd", true, 40000, u"2009-07-06"},
      {u"d MMM y", true, 40000, u"6 Jul 2009"},
      {u"EEEE, MMMM d, y", true, 40000, u"Monday, July 6, 2009"},
      {u"EEE d.M.", true, 40000, u"Mon 6.7."},
      {u"d 'de' MMMM 'de' y", true, 40000, u"6 de July de 2009"},
      {u"d 'o''clock' M", true, 40000, u"6 o'clock 7"},
      {u"G y/M/d", true, 40000, u" 2009/7/6"},  // the era is left out
      {u"h:mm a", false, 0.75, u"6:00 PM"},
      {u"h:mm\u202Fa", false, 0.75, u"6:00 PM"},
      {u"HH:mm", false, 0.75, u"18:00"},
      {u"H:mm", false, 0.25, u"6:00"},
      {u"mm:ss", false, 0.75, u"00:00"},  // m is always a minute
      {u"HH 'h' mm", false, 0.75 + 5 * 60 * kSecond, u"18 h 05"},
      {u"a h:mm", false, 0.25, u"AM 6:00"},
      {u"K:mm a", false, 0.5, u"12:00 PM"},  // K reads as h,
  };
  for (const PatternCase& c : cases) {
    TExcelMask m(&English());
    m.SetLocalePattern(c.Pattern, c.FourDigitYear);
    EXPECT_TRUE(m.IsDateTime());
    EXPECT_EQ(U8(m.FormatNumber(c.Value)), U8(std::u16string(c.Want))) << U8(std::u16string(c.Pattern));
  }
  // The separators of the settings replace "/" and ":".
  TExcelMask m(&DecimalComma());
  m.SetLocalePattern(u"M/d/y", true);
  EXPECT_EQ(m.FormatNumber(40000), u"7.6.2009");
}

TEST(FormatSettings, SeparatorsOfPatternsAndIcuLocales) {
  EXPECT_EQ(TXLSFormatSettings::SeparatorOfPattern(u"dd.MM.yy", u"/"), u".");
  EXPECT_EQ(TXLSFormatSettings::SeparatorOfPattern(u"y-MM-dd", u"/"), u"-");
  EXPECT_EQ(TXLSFormatSettings::SeparatorOfPattern(u"EEEE, d MMM", u"/"), u"/");
  EXPECT_EQ(TXLSFormatSettings::SeparatorOfPattern(u"HH:mm", u":"), u":");
  EXPECT_EQ(TXLSFormatSettings::SeparatorOfPattern(u"", u":"), u":");

  const TXLSFormatSettings c = TXLSFormatSettings::ForLocale("C", "POSIX");
  EXPECT_EQ(c.DecimalSeparator, u".");
  EXPECT_EQ(c.ThousandSeparator, u",");
  EXPECT_EQ(c.ShortDateFormat, u"M/d/yy");
  EXPECT_EQ(c.ShortTimeFormat, u"h:mm a");  // ICU's narrow no-break space becomes a space
  EXPECT_EQ(c.LongMonthNames[0], u"January");
  EXPECT_EQ(c.ShortDayNames[0], u"Sun");

  const TXLSFormatSettings de = TXLSFormatSettings::ForLocale("de_DE.UTF-8", "de_DE.UTF-8@euro");
  EXPECT_EQ(de.DecimalSeparator, u",");
  EXPECT_EQ(de.ThousandSeparator, u".");
  EXPECT_EQ(de.DateSeparator, u".");
  EXPECT_EQ(de.TimeSeparator, u":");
  EXPECT_EQ(U8(de.LongMonthNames[2]), "März");
  EXPECT_EQ(U8(de.LongDayNames[1]), "Montag");
  TExcelMask m(&de);
  m.SetLocalePattern(de.ShortDateFormat, true);
  EXPECT_EQ(m.FormatNumber(40000), u"06.07.2009");
}

}  // namespace
