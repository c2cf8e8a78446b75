// The text of a spreadsheet read in process, laid out for the editor: per sheet its name, a header line of
// column names, then one line per row with the row number right-aligned and exactly ColCount TABs, each in
// front of its column's text; sheets after the first begin with a form feed. Column headers for the editor
// can be built alongside. Floating values show with thousands separators and two decimals in the user's
// locale (read through ICU once, or given by the caller), integers plainly, Booleans as "True" / "False".
//
// The text is bounded: a sheet may declare a million empty rows by one far cell, so the text stops with
// ESheetTextTooLarge once it passes MaxChars.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "convert/SpreadSheetFile.h"
#include "primitives/VQEditColumnHeaders.h"

// The spreadsheet column name of a 0-based index: A to Z, AA to ZZ, AAA and on.
std::u16string ColumnName(int64_t index);

struct TSheetNumberSymbols {
  std::u16string Decimal = u".";
  std::u16string Thousands = u",";
  // "." and ",".
  static const TSheetNumberSymbols& English();
  // The symbols of a POSIX or ICU locale name ("de_DE.UTF-8"); "C" and "POSIX" read as English.
  static TSheetNumberSymbols ForLocale(std::string_view localeName);
  // The user's numeric locale (LC_ALL, LC_NUMERIC, LANG), read on first use.
  static const TSheetNumberSymbols& Process();
};

// A floating value with grouping and two decimals (1234.5 -> "1,234.50"); beyond 18 integer digits in
// exponent form ("1.5E20"); "NAN", "INF", "-INF".
std::u16string FormatSheetNumber(double value, const TSheetNumberSymbols& symbols);
// A cell value as SheetsToText writes it.
std::u16string SheetValueText(const TSheetValue& value, const TSheetNumberSymbols& symbols);

class ESheetTextTooLarge : public Exception {
 public:
  using Exception::Exception;
};
// The abort callback answered true.
class ESheetsToTextAborted : public Exception {
 public:
  ESheetsToTextAborted() : Exception("Aborted") {}
};

inline constexpr int64_t kMaxSheetTextChars = int64_t{1} << 27;

struct TSheetsToTextOptions {
  // nullptr: the user's locale.
  const TSheetNumberSymbols* Symbols = nullptr;
  // Polled before each sheet and each row; true raises ESheetsToTextAborted.
  std::function<bool()> AbortCallback;
  int64_t MaxChars = kMaxSheetTextChars;
};

// Replaces text with the sheets' text; when headers is given, appends the column headers to it.
void SheetsToText(const TSpreadSheetFile& file, std::u16string& text, TVQEditorColumnHeaderList* headers,
                  const TSheetsToTextOptions& options = {});

// The Quattro Pro and Lotus 1-2-3 routes of the conversion: the reader loads the file, then SheetsToText.
// A Lotus password record raises EConvertPassword; other reader errors propagate.
void ReadQuattroText(const std::u16string& diskFile, std::u16string& text, TVQEditorColumnHeaderList* headers,
                     const TSheetsToTextOptions& options = {});
void ReadLotusText(const std::u16string& diskFile, std::u16string& text, TVQEditorColumnHeaderList* headers,
                   const TSheetsToTextOptions& options = {});
