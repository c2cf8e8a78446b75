// What the spreadsheet fuzz targets check after a load: the stored cells stay within the lowered cell
// budget, and the text layout of whatever was stored ends normally or at its lowered text budget.
#pragma once

#include <cstdlib>

#include "convert/SheetsToText.h"

// Records beyond a few kilobytes repeat the kinds the readers have seen; the cell budget below caps the rest.
constexpr size_t kMaxSheetInputBytes = 16384;

inline TSpreadSheetBudget FuzzSheetBudget() {
  TSpreadSheetBudget budget;
  budget.MaxCells = 1 << 11;
  return budget;
}

inline void CheckSheets(const TSpreadSheetFile& file) {
  int64_t cells = 0;
  for (const auto& sheet : file.Sheets()) cells += sheet->Cells.CellCount();
  if (cells > FuzzSheetBudget().MaxCells) std::abort();
  TSheetsToTextOptions options;
  options.Symbols = &TSheetNumberSymbols::English();
  // Laying out a sheet took most of an input at 32K characters (its padding and column names); a screenful of
  // text reaches every kind of cell and the budget's own end.
  options.MaxChars = 1 << 12;
  std::u16string text;
  TVQEditorColumnHeaderList headers;
  try {
    SheetsToText(file, text, &headers, options);
  } catch (const ESheetTextTooLarge&) {
  }
}
