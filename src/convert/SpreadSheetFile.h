// The cell model that the old spreadsheet readers (Quattro Pro, Lotus 1-2-3) fill, and the reader base they
// share: a list of sheets, each a grid of cells with its counted extent (ColCount, RowCount), its name and its
// column widths.
//
// The readers take row and column numbers from the file, up to 32 bits wide, so the grid is sparse: a sheet
// keeps only the cells it was given, and memory follows the number of cells, never the highest row. Rows
// beyond kMaxSheetRows and columns beyond kMaxSheetColumns are refused cell by cell (the cell is damaged, the
// rest of the file is read); more than MaxCells cells in one file end the load with ESheetTooLarge, because a
// few bytes of a cell block can repeat one value over a whole column.
//
// Loading goes through the events: BeginLoad installs the file's own handler for every event the user left
// empty, and the readers report each cell, sheet, width and dimension through them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/exceptions.h"
#include "platform/stream.h"
#include "primitives/VQEditColumnHeaders.h"

// A damaged or unreadable spreadsheet file: "File is not a QuattroPro file" and the like.
class ESpreadSheetError : public Exception {
 public:
  using Exception::Exception;
};
// The Lotus reader met a password record: "Could not read the password protected file".
class EWKSPassword : public ESpreadSheetError {
 public:
  EWKSPassword();
};
// A cell outside the rows and columns a sheet can hold; the cell is dropped.
class ESheetCellOutOfRange : public ESpreadSheetError {
 public:
  using ESpreadSheetError::ESpreadSheetError;
};
// The file stores more cells than the budget allows; the load ends.
class ESheetTooLarge : public ESpreadSheetError {
 public:
  using ESpreadSheetError::ESpreadSheetError;
};

inline constexpr int32_t kMaxSheetRows = 1048576;
inline constexpr int32_t kMaxSheetColumns = 65536;
inline constexpr int64_t kMaxSheetFileCells = int64_t{1} << 23;

struct TSpreadSheetBudget {
  int32_t MaxRows = kMaxSheetRows;
  int32_t MaxColumns = kMaxSheetColumns;
  int64_t MaxCells = kMaxSheetFileCells;
};

enum TSheetCellType : uint8_t {
  ictUnknown,
  ictEmpty,
  ictString,
  ictInteger,
  ictDecimal,
  ictDateTime,
  ictBoolean,
  ictMemo,
  ictDate,
  ictTime
};

// Empty (null), integer, floating, Boolean or text.
using TSheetValue = std::variant<std::monostate, int64_t, double, bool, std::u16string>;

// Null, or an empty text: a value that is never stored.
bool IsBlankSheetValue(const TSheetValue& value);

struct TSheetCell {
  int32_t Row = 0, Col = 0;
  TSheetValue Value;
  TAlignment Alignment = taLeftJustify;
  int32_t FormatIndex = 0;
  TSheetCellType CellType = ictUnknown;
};

// One sheet's grid. Cells are kept in a list ordered by row, then column, sorted lazily after a run of
// stores that came out of order; a second store at the same place replaces the first.
class TSpreadSheetCells {
 public:
  int32_t DeclaredColCount = 0, DeclaredRowCount = 0;
  // One more than the largest column and row of any stored cell.
  int32_t ColCount() const { return colCount_; }
  int32_t RowCount() const { return rowCount_; }
  int64_t CellCount() const;

  void Clear();
  // Stores a cell (see SetCell below); the place must already be checked.
  TSheetCell& Put(int32_t row, int32_t col);
  // The cell at row and column, or nullptr.
  const TSheetCell* Cell(int32_t row, int32_t col) const;
  // Every stored cell in row, then column order.
  const std::vector<TSheetCell>& Cells() const;

 private:
  void Sort() const;
  mutable std::vector<TSheetCell> cells_;
  mutable bool sorted_ = true;
  int32_t colCount_ = 0, rowCount_ = 0;
};

struct TSpreadSheet {
  std::u16string Name;
  TSpreadSheetCells Cells;
  // Widths by column; 0 where none was given.
  std::vector<double> ColumnWidths;
};

using TSpreadSheets = std::vector<std::unique_ptr<TSpreadSheet>>;

class TSpreadSheetFile {
 public:
  using TColumnWidthEvent = std::function<void(TSpreadSheetFile& sender, int sheet, int col, double width)>;
  using TDimensionsEvent =
      std::function<void(TSpreadSheetFile& sender, int sheet, int firstRow, int lastRow, int firstCol, int lastCol)>;
  using TCellValueEvent =
      std::function<void(TSpreadSheetFile& sender, int sheet, int64_t row, int64_t col, int32_t formatIndex,
                         const TSheetValue& value, TAlignment alignment, TSheetCellType cellType)>;
  using TGetCellValueEvent =
      std::function<void(TSpreadSheetFile& sender, int sheet, int64_t row, int64_t col, TSheetValue& value)>;
  using TSheetEvent =
      std::function<void(TSpreadSheetFile& sender, const std::u16string& caption, int index, bool& skip)>;

  explicit TSpreadSheetFile(TSpreadSheetBudget budget = {}) : budget_(budget) {}
  virtual ~TSpreadSheetFile() = default;
  TSpreadSheetFile(const TSpreadSheetFile&) = delete;
  TSpreadSheetFile& operator=(const TSpreadSheetFile&) = delete;

  std::u16string FileName;
  bool LoadNULLs = false;
  // The sheet to load; -1 loads every sheet.
  int SheetToLoad = -1;
  TColumnWidthEvent OnColumnWidth;
  TDimensionsEvent OnDimensions;
  TCellValueEvent OnCellValue;
  TGetCellValueEvent OnGetCellValue;
  TSheetEvent OnSheet;

  const TSpreadSheets& Sheets() const { return sheets_; }
  // The sheet at index (below 0 counts as 0), appending sheets until it exists.
  TSpreadSheet& GetSheet(int index);
  // Appends a sheet named "Sheet" and its 1-based position; returns its index.
  int AddSheet();
  // Stores value at column and row of grid. Blank values and negative columns are not stored; a place
  // beyond the budget raises ESheetCellOutOfRange, a cell beyond the file's cell budget ESheetTooLarge.
  void SetCell(TSpreadSheetCells& grid, int64_t col, int64_t row, const TSheetValue& value, TSheetCellType cellType,
               int32_t formatIndex, TAlignment alignment);

  virtual bool IsPasswordProtected() const { return false; }
  virtual void BeginLoad();
  // Fails with "REQUIRE: File must exist ..." when the file does not exist; stores the name (the reader's
  // LoadFromStream begins the load).
  virtual void LoadFromFile(const std::u16string& fileName);
  virtual void LoadFromStream(TStream& stream);

 protected:
  const TSpreadSheetBudget& Budget() const { return budget_; }
  // Reports one cell of sheet through OnCellValue.
  void Cell(int sheet, int64_t row, int64_t col, const TSheetValue& value, TSheetCellType type,
            int32_t formatIndex = 0);
  void SheetStart(const std::u16string& caption, int index);

 private:
  TSpreadSheets sheets_;
  TSpreadSheetBudget budget_;
  int64_t cellsStored_ = 0;
};

// Reads a record file through a buffer of its own, so that the many small records cost few reads of the
// stream. Positions count from where the stream stood when the reader was made.
class TSheetRecordReader {
 public:
  static constexpr int64_t kBufferSize = 1 << 16;
  explicit TSheetRecordReader(TStream& stream);
  // Whether the position has reached the stream's end (it may lie beyond it after Skip).
  bool AtEnd() const { return pos_ >= size_; }
  // Copies up to count bytes; returns how many there were.
  int64_t Read(void* buffer, int64_t count);
  void Skip(int64_t count);

 private:
  TStream& stream_;
  int64_t start_, size_, pos_ = 0;
  std::vector<uint8_t> buffer_;
  int64_t bufferPos_ = 0;  // the stream position of buffer_[0]
};

// Number decoding shared by the readers.
// Whether a stored double counts as not a number: in its upper 32 bits, bits 23 to 30 all ones and bits 0 to
// 22 not all zero.
bool SheetNotANumber(uint64_t bits);
// The double of 8 little-endian bytes.
double SheetDouble(const uint8_t* p);
uint64_t SheetBits(const uint8_t* p);
// A packed 32-bit number.
double SheetPackedNumber(uint32_t w);
// An 80-bit extended value (10 little-endian bytes) as the nearest double; beyond its range, infinity.
double SheetExtended(const uint8_t* p);
