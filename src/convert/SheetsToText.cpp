// The editor's text layout of spreadsheets read in process, and the number texts of its cells.
#include "convert/SheetsToText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert/Lotus123.h"
#include "convert/QuattroPro.h"
#include "convert/TarvexConvertPrefs.h"
#include "platform/icu.h"
#include "platform/locale.h"
#include "platform/strings.h"

// Turns loaded spreadsheets into editor text. ReadQuattroText and ReadLotusText load a file with
// their reader and pass it to SheetsToText, which walks sheets, rows and sorted cells in one pass.
// Cell values become text in SheetValueText, floating ones through FormatSheetNumber with one set
// of symbols for the whole text. The pass also notes how wide each column gets across the sheets,
// and the headers are placed from these widths only after the last sheet, so an abort or an
// overlong text adds no header.
std::u16string ColumnName(int64_t index) {
  std::u16string name;
  // Column names have no zero digit, hence n - 1 before both the remainder and the division. Index
  // 27 gives n = 28: 27 % 26 = 1 is B, then n = 27 / 26 = 1 is A, so AB. A negative index gives an
  // empty name.
  for (int64_t n = index + 1; n > 0; n = (n - 1) / 26)
    name.insert(name.begin(), static_cast<char16_t>(u'A' + (n - 1) % 26));
  return name;
}

const TSheetNumberSymbols& TSheetNumberSymbols::English() {
  static const TSheetNumberSymbols symbols;
  return symbols;
}

TSheetNumberSymbols TSheetNumberSymbols::ForLocale(std::string_view localeName) {
  TSheetNumberSymbols s;
  // Cuts off encoding and modifier, so de_DE.UTF-8 asks ICU for de_DE.
  std::string id(localeName.substr(0, localeName.find_first_of(".@")));
  if (id.empty() || id == "C" || id == "POSIX") return s;
  const plat::TIcuApi* icu = plat::Icu();
  if (icu == nullptr) return s;
  UErrorCode status = U_ZERO_ERROR;
  UNumberFormat* numbers = icu->NumberOpen(UNUM_DECIMAL, nullptr, 0, id.c_str(), nullptr, &status);
  if (U_FAILURE(status) || numbers == nullptr) {
    if (numbers != nullptr) icu->NumberClose(numbers);
    return s;
  }
  auto text = [&](UNumberFormatSymbol symbol) {
    UChar buffer[16];
    // A fresh status for each symbol, because ICU functions do nothing when handed one that
    // already failed.
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length = icu->NumberSymbol(numbers, symbol, buffer, 16, &error);
    // A length above 16 means the symbol did not fit the buffer. The empty text makes the code
    // below keep the default symbol.
    if (U_FAILURE(error) || length <= 0 || length > 16) return std::u16string();
    return std::u16string(buffer, static_cast<size_t>(length));
  };
  std::u16string decimal = text(UNUM_DECIMAL_SEPARATOR_SYMBOL);
  std::u16string thousands = text(UNUM_GROUPING_SEPARATOR_SYMBOL);
  icu->NumberClose(numbers);
  if (!decimal.empty()) s.Decimal = decimal;
  if (!thousands.empty() && thousands != s.Decimal) s.Thousands = thousands;
  return s;
}

const TSheetNumberSymbols& TSheetNumberSymbols::Process() {
  // Built once, even when several threads arrive together, so a later locale change in the process
  // does not show here.
  static const TSheetNumberSymbols symbols = ForLocale(plat::CurrentNumericLocaleName());
  return symbols;
}

std::u16string FormatSheetNumber(double value, const TSheetNumberSymbols& symbols) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
  // 18 significant digits, then rounded half away from zero at two decimals.
  char buf[64];
  // The absolute value keeps a minus sign out of buf[0], so the 17 decimals start at buf + 2.
  std::snprintf(buf, sizeof buf, "%.17e", std::fabs(value));
  std::string digits;
  digits.push_back(buf[0]);
  digits.append(buf + 2, 17);
  int exponent = std::atoi(std::strchr(buf, 'e') + 1);  // value = d.ddd * 10^exponent
  const bool negative = std::signbit(value) && value != 0;
  std::u16string out;
  // From 1E18 on, the integer part needs more digits than the 18 at hand, so the exponent form is
  // used instead of made-up zeros.
  if (exponent + 1 > 18) {
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    if (negative) out += u'-';
    out += static_cast<char16_t>(digits[0]);
    if (digits.size() > 1) {
      out += symbols.Decimal;
      for (size_t i = 1; i < digits.size(); ++i) out += static_cast<char16_t>(digits[i]);
    }
    return out + u"E" + plat::Utf8ToUtf16(std::to_string(exponent));
  }
  // Keep the digits down to the second decimal.
  int keep = exponent + 1 + 2;
  std::string kept;
  if (keep >= 0) {
    // 1234.5 has exponent 3, so keep is 6 and kept becomes 123450, split below into 1234 and 50.
    // For exponents 16 and 17 keep exceeds 18, and the missing places are filled with zeros.
    kept = digits.substr(0, static_cast<size_t>(std::min(keep, 18)));
    bool up = keep < 18 && digits[static_cast<size_t>(keep)] >= '5';
    if (up) {
      // Carries through trailing nines. 99.999 keeps 9999 and rounds up: all four turn to 0 and a
      // 1 goes in front, giving 10000, that is 100.00.
      int i = static_cast<int>(kept.size()) - 1;
      for (; i >= 0 && kept[static_cast<size_t>(i)] == '9'; --i) kept[static_cast<size_t>(i)] = '0';
      if (i >= 0)
        ++kept[static_cast<size_t>(i)];
      else
        kept.insert(kept.begin(), '1'), ++exponent;
    }
    kept.append(static_cast<size_t>(std::max(0, keep - static_cast<int>(kept.size()))), '0');
  }
  // kept holds the integer digits and two decimals, without leading zeros of the integer part.
  std::string integer = kept.size() > 2 ? kept.substr(0, kept.size() - 2) : "";
  // Small values leave fewer than two digits: 0.05 keeps only 5, padded to 05, and nonzero values
  // below 0.001 keep nothing, which gives 00.
  std::string decimals = kept.size() >= 2 ? kept.substr(kept.size() - 2) : std::string(2 - kept.size(), '0') + kept;
  size_t lead = integer.find_first_not_of('0');
  integer = lead == std::string::npos ? "0" : integer.substr(lead);
  // Tested on the rounded digits, so -0.001 shows as 0.00 without a sign.
  if (negative && (integer != "0" || decimals != "00")) out += u'-';
  for (size_t i = 0; i < integer.size(); ++i) {
    if (i > 0 && (integer.size() - i) % 3 == 0) out += symbols.Thousands;
    out += static_cast<char16_t>(integer[i]);
  }
  out += symbols.Decimal;
  out += static_cast<char16_t>(decimals[0]);
  out += static_cast<char16_t>(decimals[1]);
  return out;
}

// A value without content passes every test and yields an empty text, which SheetsToText then
// leaves out.
std::u16string SheetValueText(const TSheetValue& value, const TSheetNumberSymbols& symbols) {
  if (const auto* d = std::get_if<double>(&value)) return FormatSheetNumber(*d, symbols);
  if (const auto* b = std::get_if<bool>(&value)) return *b ? u"True" : u"False";
  if (const auto* i = std::get_if<int64_t>(&value)) return plat::Utf8ToUtf16(std::to_string(*i));
  if (const auto* s = std::get_if<std::u16string>(&value)) return *s;
  return {};
}

void SheetsToText(const TSpreadSheetFile& file, std::u16string& text, TVQEditorColumnHeaderList* headers,
                  const TSheetsToTextOptions& options) {
  const TSheetNumberSymbols& symbols = options.Symbols ? *options.Symbols : TSheetNumberSymbols::Process();
  auto poll = [&] {
    if (options.AbortCallback && options.AbortCallback()) throw ESheetsToTextAborted();
  };
  // Polled before text is cleared, so an abort here leaves the caller's text as it was; a later
  // one leaves it partly filled.
  poll();
  int32_t rowMax = 1, colMax = 1;
  for (const auto& sheet : file.Sheets()) {
    rowMax = std::max(rowMax, sheet->Cells.RowCount());
    colMax = std::max(colMax, sheet->Cells.ColCount());
  }
  // Entry 0 is the row number column and entry c + 1 is sheet column c. The widths are shared by
  // all sheets, since the editor gets one set of headers.
  std::vector<int32_t> widths(static_cast<size_t>(colMax) + 1, 6);
  widths[0] = static_cast<int32_t>(std::to_string(rowMax).size());
  text.clear();
  const auto& sheets = file.Sheets();
  for (size_t j = 0; j < sheets.size(); ++j) {
    poll();
    const TSpreadSheet& sheet = *sheets[j];
    if (j > 0) text += u'\f';
    text += sheet.Name;
    text += u"\r\n";
    const int32_t colCount = sheet.Cells.ColCount();
    for (int32_t c = 0; c < colCount; ++c) {
      text += u'\t';
      text += ColumnName(c);
    }
    const std::vector<TSheetCell>& cells = sheet.Cells.Cells();
    size_t next = 0;
    for (int32_t r = 0; r < sheet.Cells.RowCount(); ++r) {
      poll();
      text += u"\r\n";
      std::string number = std::to_string(r + 1);
      text.append(static_cast<size_t>(std::max<int64_t>(0, widths[0] - static_cast<int64_t>(number.size()))), u' ');
      for (char ch : number) text += static_cast<char16_t>(ch);
      int32_t previous = -1;
      // The cells are sorted by row, then column, so next only moves forward and each cell is
      // visited once, however many empty rows lie between.
      for (; next < cells.size() && cells[next].Row == r; ++next) {
        const TSheetCell& cell = cells[next];
        std::u16string value = SheetValueText(cell.Value, symbols);
        // previous stays put, so the TAB of this column is written with the next cell or at the
        // row's end.
        if (value.empty()) continue;
        int32_t& width = widths[static_cast<size_t>(cell.Col) + 1];
        width = std::max<int32_t>(width, static_cast<int32_t>(std::min<size_t>(value.size(), INT32_MAX - 1)) + 1);
        // With four columns and one cell in column 2, this writes 2 - (-1) = 3 TABs and the line
        // after the loop 4 - 1 - 2 = 1, four in all.
        text.append(static_cast<size_t>(cell.Col - previous), u'\t');
        text += value;
        previous = cell.Col;
      }
      text.append(static_cast<size_t>(colCount - 1 - previous), u'\t');
      // Checked once per row, so text may exceed the limit by up to one row before the load ends.
      if (static_cast<int64_t>(text.size()) > options.MaxChars)
        throw ESheetTextTooLarge(u"The text of the spreadsheet is longer than " +
                                 plat::Utf8ToUtf16(std::to_string(options.MaxChars)) + u" characters");
    }
  }
  if (!headers) return;
  headers->push_back(std::make_unique<TVQEditorColumnHeader>(0, u"", taLeftJustify, false, false));
  int64_t pos = 0;
  for (int32_t i = 0; i < colMax; ++i) {
    // Each header starts where the widths before it end, plus one. With widths 2 and 6, A starts
    // at 3 and B at 10. The last column's own width is not needed.
    pos += widths[static_cast<size_t>(i)] + 1;
    headers->push_back(std::make_unique<TVQEditorColumnHeader>(static_cast<int32_t>(std::min<int64_t>(pos, INT32_MAX)),
                                                               ColumnName(i), taLeftJustify, true, false));
  }
}

void ReadQuattroText(const std::u16string& diskFile, std::u16string& text, TVQEditorColumnHeaderList* headers,
                     const TSheetsToTextOptions& options) {
  TQuattroPro reader;
  // A failed load leaves text and headers untouched, as SheetsToText has not run yet.
  reader.LoadFromFile(diskFile);
  SheetsToText(reader, text, headers, options);
}

void ReadLotusText(const std::u16string& diskFile, std::u16string& text, TVQEditorColumnHeaderList* headers,
                   const TSheetsToTextOptions& options) {
  TLotus123 reader;
  try {
    reader.LoadFromFile(diskFile);
  } catch (const EWKSPassword&) {
    throw EConvertPassword();
  }
  SheetsToText(reader, text, headers, options);
}
