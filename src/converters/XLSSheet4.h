// The sheets of a workbook: the sheet list (TSheets), each worksheet (TSheet) with its cell store, the entry
// points through which the readers store cells, the value accessors, renaming with a locale-aware duplicate
// check, and the dimensions a load leaves.
//
// Cells beyond row 1,048,575 or column 16,383 (and negative positions) are dropped and counted at every
// entry point (DroppedCells), never stored. The sheets share the workbook's shared string table and cell
// formats, which must outlive them; the column and row limits that references obey are the workbook's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "converters/CellFormats4.h"
#include "converters/CellStorage4.h"
#include "converters/SST4.h"
#include "converters/XLSUtils4.h"
#include "converters/XLSWideStrList4.h"

inline constexpr std::u16string_view kMsgInvalidCellError = u"Invalid cell error value";
inline constexpr std::u16string_view kMsgCellMissingOrWrongType = u"Cell is missing/is of wrong type";
inline constexpr std::u16string_view kMsgFormulaCellMissing = u"Formula cell is missing";
inline constexpr std::u16string_view kMsgFormulaCellNotBoolean = u"Formula cell is not boolean";
inline constexpr std::u16string_view kMsgFormulaCellNotNumeric = u"Formula cell is not numeric";

enum TWorksheetType : uint8_t { wtSheet, wtVBModule, wtExcel4Macro };

// Sheet options, as bits of the WINDOW2 flags.
using TSheetOptions = uint16_t;
inline constexpr TSheetOptions soShowFormulas = 0x0001, soGridlines = 0x0002, soRowColHeadings = 0x0004,
                               soFrozenPanes = 0x0008, soShowZeros = 0x0010;

// First and last row and column, inclusive and 0-based.
struct TRec32CellArea {
  uint32_t Row1 = 0, Row2 = 0, Col1 = 0, Col2 = 0;
};

// The DIMENSIONS record as a BIFF file stores it (last row and column plus one).
struct TDimensionsRecord {
  uint32_t FirstRow = 0;
  uint32_t LastRowPlus1 = 0;
  uint16_t FirstCol = 0;
  uint16_t LastColPlus1 = 0;
  uint16_t Reserved = 0;
};

class TSheets;

class TBasicSheet {
 public:
  explicit TBasicSheet(TSheets* Sheets) : FSheets(Sheets) {}
  virtual ~TBasicSheet() = default;
  int Index() const { return FSheetIndex; }
  const std::u16string& Name() const { return FName; }
  // Unchanged when the new name equals the current one in upper case; another sheet's name in upper case
  // raises `Sheet name "X" allready exists` and keeps the old name.
  void SetName(std::u16string_view Value);

 protected:
  friend class TSheets;
  TSheets* FSheets;
  std::u16string FName;
  int FSheetIndex = 0;
};

class TSheet : public TBasicSheet {
 public:
  TSheet(TSheets* Sheets, int Number);
  ~TSheet() override;

  TCellValues& Cells() { return *FCells; }
  TCellFormats& Formats() { return *FFormats; }

  // --- Entry points of the readers: each replaces a cell already there, which keeps its format.
  void IntWriteBlank(int Col, int Row, uint16_t FormatIndex);
  void IntWriteBoolean(int Col, int Row, uint16_t FormatIndex, bool Value);
  // errError raises "Invalid cell error value" and stores nothing.
  void IntWriteError(int Col, int Row, uint16_t FormatIndex, TCellError Value);
  void IntWriteNumber(int Col, int Row, uint16_t FormatIndex, double Value);
  // Entry number Value of the shared string table (its RefCount + 1); an index outside it gives "".
  void IntWriteSSTStringIndex(int Col, int Row, uint16_t FormatIndex, int64_t Value);
  void IntWriteSSTString(int Col, int Row, uint16_t FormatIndex, std::u16string_view Value);
  void IntWriteSSTRichString(int Col, int Row, uint16_t FormatIndex, std::u16string_view Value,
                             const std::vector<TXLSRun>& Runs);
  // BIFF formulas: DataSize bytes of Data are copied (FmlaSize of them tokens); the cached result is Value.
  void WriteRawNumFormula(int Col, int Row, int FormatIndex, const uint8_t* Data, int DataSize, int FmlaSize,
                          double Value);
  void WriteRawStrFormula(int Col, int Row, int FormatIndex, const uint8_t* Data, int DataSize, int FmlaSize,
                          std::u16string_view Value);
  void WriteRawBoolFormula(int Col, int Row, int FormatIndex, const uint8_t* Data, int DataSize, int FmlaSize,
                           bool Value);
  // Value is the file's error code (an unknown code gives errError).
  void WriteRawErrFormula(int Col, int Row, int FormatIndex, const uint8_t* Data, int DataSize, int FmlaSize,
                          uint8_t Value);
  void WriteRawNumArrayFormula(int Col, int Row, int FormatIndex, const uint8_t* Data, int DataSize, int FmlaSize,
                               double Value, const uint8_t* Arr, int ArrLen, bool IsChild);
  void WriteRawStrArrayFormula(int Col, int Row, int FormatIndex, const uint8_t* Data, int DataSize, int FmlaSize,
                               std::u16string_view Value, const uint8_t* Arr, int ArrLen, bool IsChild);
  // XLSX formulas: the formula text, its options and the low 16 bits of SharedIndex.
  void WriteRawEx7NumFormula(int Col, int Row, int FormatIndex, std::u16string_view Fmla, double Value,
                             TFormulaOptions FmlaOpts, int SharedIndex);
  void WriteRawEx7StrFormula(int Col, int Row, int FormatIndex, std::u16string_view Fmla, std::u16string_view Value,
                             TFormulaOptions FmlaOpts, int SharedIndex);
  void WriteRawEx7BoolFormula(int Col, int Row, int FormatIndex, std::u16string_view Fmla, bool Value,
                              TFormulaOptions FmlaOpts, int SharedIndex);
  void WriteRawEx7ErrFormula(int Col, int Row, int FormatIndex, std::u16string_view Fmla, TCellError Value,
                             TFormulaOptions FmlaOpts, int SharedIndex);

  // --- What the converter and the workbook ask.
  // True when the store holds no cell at all (a blank formatted cell is a cell). Restarts the iteration.
  bool IsEmpty();
  uint32_t FirstRow() const { return FDimension.Row1; }
  uint32_t LastRow() const { return FDimension.Row2; }
  uint32_t FirstCol() const { return FDimension.Col1; }
  uint32_t LastCol() const { return FDimension.Col2; }
  // The setters keep the DIMENSIONS record in step, clipped to 255 columns and 65,535 rows.
  void SetFirstRow(uint32_t V);
  void SetLastRow(uint32_t V);
  void SetFirstCol(uint32_t V);
  void SetLastCol(uint32_t V);
  // The scans of the store, copied through the setters.
  void CalcDimensions();
  void CalcDimensionsEx();
  // After a load: the shared string table finishes; for a BIFF workbook (Version up to xvExcel97) the
  // dimensions come from the DIMENSIONS record; an XLSX workbook keeps the dimensions its reader set.
  void AfterFileRead(TExcelVersion Version);
  void ClearData();
  void ClearCells() { FCells->Clear(); }
  TSheetOptions Options() const;
  void SetOptions(TSheetOptions Value);
  int64_t DroppedCells() const { return FCells->DroppedCells(); }

  // --- Value accessors.
  TCell* GetCell(int Col, int Row) { return FCells->GetCell(Col, Row); }
  TCellType GetCellType(int Col, int Row);
  double GetAsFloat(int Col, int Row) { return FCells->GetAsFloat(Col, Row); }
  // The text the converter writes for the cell ("" for none), TCellValues::GetAsFmtString.
  std::u16string GetAsFmtString(int Col, int Row) { return FCells->GetAsFmtString(Col, Row); }
  // The unformatted text: "" for none or a blank; numbers and number-formula results in the general format;
  // strings and string-formula results as they stand; booleans and errors as their texts.
  std::u16string GetAsString(int Col, int Row);
  // A boolean / error cell's value; any other or no cell raises "Cell is missing/is of wrong type".
  bool GetAsBoolean(int Col, int Row);
  TCellError GetAsError(int Col, int Row);
  // Each makes the cell with the default format of the position and tells FInvalidCellEvent (not SetAsString).
  void SetAsBlank(int Col, int Row);
  void SetAsBoolean(int Col, int Row, bool Value);
  void SetAsFloat(int Col, int Row, double Value);
  void SetAsString(int Col, int Row, std::u16string_view Value);
  // The default format of a position: the column's format when it is not 15, else the row's, else 15.
  int DefaultFormat(int Col, int Row) const;
  void SetColumnFormat(int Col, int FormatIndex);
  void SetRowFormat(int Row, int FormatIndex);

  // Replacing a formula's cached result (formula calculation): a cell of the matching kind takes the value,
  // another formula kind is replaced by one of the matching kind with the same tokens and format.
  void SetFormulaBoolValue(int Col, int Row, bool Value);
  void SetFormulaNumValue(int Col, int Row, double Value);
  void SetFormulaStrValue(int Col, int Row, std::u16string_view Value);
  void SetFormulaErrValue(int Col, int Row, TCellError Value);

  TWorksheetType FWorksheetType = wtSheet;
  int FTabColor = 64;
  uint16_t FSheetProtections = 0x7FFF;
  bool FRecalcFormulas = true;
  bool FHasDefaultRecords = false;
  TDimensionsRecord FDimensionsRecord;
  uint16_t FWindow2Flags = 0x04B6;
  std::function<void(int Col, int Row)> FInvalidCellEvent;

 private:
  bool Accept(int Col, int Row);
  template <class TCellKind, class... Args>
  void Write(int Col, int Row, int FormatIndex, Args&&... A);
  void StoreFormula(int Col, int Row, std::unique_ptr<TFormulaCell> Cell);
  template <class TKind, class TSetValue>
  void WriteBiffFormula(int Col, int Row, int FormatIndex, const uint8_t* Data, int DataSize, int FmlaSize,
                        TSetValue&& SetValue);
  template <class TKind, class TSetValue>
  void WriteEx7Formula(int Col, int Row, int FormatIndex, std::u16string_view Fmla, TFormulaOptions FmlaOpts,
                       int SharedIndex, TSetValue&& SetValue);
  // The formula cell at (Col, Row) made the kind that holds a result of the given plain / array kind.
  TFormulaCell* FormulaOfKind(int Col, int Row, TCellType Plain, TCellType Array, std::u16string_view NotFormula);

  TCellFormats* FFormats;
  TCellValues* FCells;
  TRec32CellArea FDimension;
  std::vector<std::pair<int, int>> FColumnFormats, FRowFormats;  // (position, format), unsorted, few
};

class TSheets {
 public:
  TSheets(TSST2& SST, TCellFormats& Formats, const TXLSLimits& Limits);
  ~TSheets();
  TSheets(const TSheets&) = delete;
  TSheets& operator=(const TSheets&) = delete;

  // Appends an empty sheet of the given type (with an empty name entry).
  TSheet* Add(TWorksheetType WorksheetType = wtSheet);
  TSheet* Insert(int Index);
  // Removes the sheet and its name; when no sheet is left a new wtSheet sheet is added.
  void Delete(int Index);
  // Every sheet's data, the shared strings, the stores, the names and the sheets.
  void ClearAll();
  // ClearAll, then one empty worksheet.
  void Clear();

  int Count() const { return static_cast<int>(FItems.size()); }
  TSheet* operator[](int I) const { return FItems[static_cast<size_t>(I)].get(); }
  // The first sheet whose name equals Name under locale-aware case-insensitive comparison; nullptr when none.
  TSheet* SheetByName(std::u16string_view Name) const;
  // "Sheet!A1", "Sheet!A1:B2", "A1" or "A1:B2"; without "!" SheetIndex is -1; an unknown sheet gives false.
  bool SplitSheetCellRef(std::u16string_view Ref, int& SheetIndex, int& Col1, int& Row1, int& Col2, int& Row2) const;
  void ReadSST(IXLSRecordSource& Source, uint32_t RecSize) { FSST.Read(Source, RecSize); }
  int64_t DroppedCells() const;

  TSST2& SST() { return FSST; }
  TCellFormats& Formats() { return FFormats; }
  const TXLSLimits& Limits() const { return FLimits; }
  TXLSUnicodeStringList& SheetNames() { return FSheetNames; }
  // The workbook's StrTRUE and StrFALSE, which boolean cells of every sheet show.
  TXLSBooleanTexts& BooleanTexts() { return FCellValuesList.FBooleanTexts; }
  TCellValuesList& CellValuesList() { return FCellValuesList; }

 private:
  friend class TBasicSheet;
  friend class TSheet;
  void Renumber();

  TSST2& FSST;
  TCellFormats& FFormats;
  const TXLSLimits& FLimits;
  TXLSUnicodeStringList FSheetNames;
  TCellValuesList FCellValuesList;  // destroyed after the sheets, which give their stores back
  std::vector<std::unique_ptr<TSheet>> FItems;
  int FCreated = 0;  // sheets created by this object, for default names
};
