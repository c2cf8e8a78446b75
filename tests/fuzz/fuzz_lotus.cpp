// Any bytes as a Lotus 1-2-3 file, then laid out as text. Loading and the layout end normally or with the
// readers' errors; the cell budget and the text budget are lowered so that every input stays small, and the
// stored cells never pass the budget.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "convert/Lotus123.h"
#include "convert/SheetsToText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 18) return 0;
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  TSpreadSheetBudget budget;
  budget.MaxCells = 1 << 14;
  TLotus123 file(budget);
  try {
    file.LoadFromStream(stream);
  } catch (const Exception&) {
  }
  int64_t cells = 0;
  for (const auto& sheet : file.Sheets()) cells += sheet->Cells.CellCount();
  if (cells > budget.MaxCells) std::abort();
  TSheetsToTextOptions options;
  options.Symbols = &TSheetNumberSymbols::English();
  options.MaxChars = 1 << 20;
  std::u16string text;
  TVQEditorColumnHeaderList headers;
  try {
    SheetsToText(file, text, &headers, options);
  } catch (const ESheetTextTooLarge&) {
  }
  return 0;
}
