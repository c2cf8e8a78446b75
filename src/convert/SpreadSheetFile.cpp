// The sparse cell model of the old spreadsheet readers and their shared load steps and number decoding.
#include "convert/SpreadSheetFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/fileinfo.h"
#include "platform/strings.h"

// Holds spreadsheet cells as a list that is appended to while loading and sorted on the first read
// after it got out of order. A reader's LoadFromStream has to go through BeginLoad, which empties
// the sheets and fills in default handlers. SheetStart and Cell then pass what was read to these
// handlers, and by default cells end up in SetCell, which checks the limits before Put stores
// them. TSheetRecordReader supplies buffered bytes, and the free functions decode little-endian
// numbers from them.
EWKSPassword::EWKSPassword() : ESpreadSheetError("Could not read the password protected file") {}

// Zero and false are values, not blanks; only no value or an empty text counts as blank.
bool IsBlankSheetValue(const TSheetValue& value) {
  if (std::holds_alternative<std::monostate>(value)) return true;
  const auto* text = std::get_if<std::u16string>(&value);
  return text && text->empty();
}

int64_t TSpreadSheetCells::CellCount() const {
  // Sorting also merges repeated stores at one place, so the count is of distinct cells.
  Sort();
  return static_cast<int64_t>(cells_.size());
}

void TSpreadSheetCells::Clear() {
  cells_.clear();
  cells_.shrink_to_fit();
  sorted_ = true;
  DeclaredColCount = DeclaredRowCount = colCount_ = rowCount_ = 0;
}

// The reference holds only until the next Put or sort, as both may move the cells. While sorted_
// is true, the cells are strictly ascending by row and column, without duplicates.
TSheetCell& TSpreadSheetCells::Put(int32_t row, int32_t col) {
  if (!cells_.empty()) {
    const TSheetCell& last = cells_.back();
    // A second store at the place just written reuses its cell, so it needs no sort to be merged.
    if (last.Row == row && last.Col == col) return cells_.back();
    if (last.Row > row || (last.Row == row && last.Col > col)) sorted_ = false;
  }
  colCount_ = std::max(colCount_, col + 1);
  rowCount_ = std::max(rowCount_, row + 1);
  TSheetCell& cell = cells_.emplace_back();
  cell.Row = row;
  cell.Col = col;
  return cell;
}

// Const, yet it rearranges the cells: the first read after unordered stores must not run in two
// threads at once.
void TSpreadSheetCells::Sort() const {
  if (sorted_) return;
  // Stable, so that of two stores at one place the later one stays.
  std::stable_sort(cells_.begin(), cells_.end(), [](const TSheetCell& a, const TSheetCell& b) {
    return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col;
  });
  // out counts the cells kept so far. Stores A1=1, B1=2, A1=3 sort to A1=1, A1=3, B1=2; the 3
  // replaces the 1 in entry 0, B1 moves to entry 1, and out ends at 2.
  size_t out = 0;
  for (size_t i = 0; i < cells_.size(); ++i) {
    if (out > 0 && cells_[out - 1].Row == cells_[i].Row && cells_[out - 1].Col == cells_[i].Col)
      cells_[out - 1] = std::move(cells_[i]);
    else if (out != i)
      cells_[out++] = std::move(cells_[i]);
    else
      ++out;
  }
  cells_.resize(out);
  sorted_ = true;
}

const std::vector<TSheetCell>& TSpreadSheetCells::Cells() const {
  Sort();
  return cells_;
}

// Binary search by row, then column. The pointer is valid only until the grid changes.
const TSheetCell* TSpreadSheetCells::Cell(int32_t row, int32_t col) const {
  Sort();
  auto it = std::lower_bound(cells_.begin(), cells_.end(), std::pair{row, col}, [](const TSheetCell& c, auto key) {
    return c.Row != key.first ? c.Row < key.first : c.Col < key.second;
  });
  // The search stops at the first cell not before the wanted one, which may be a later cell.
  if (it == cells_.end() || it->Row != row || it->Col != col) return nullptr;
  return &*it;
}

// Creates the sheets up to index, so index 2 in an empty file adds Sheet1 to Sheet3. The reference
// survives later additions, because the list holds pointers to the sheets.
TSpreadSheet& TSpreadSheetFile::GetSheet(int index) {
  if (index < 0) index = 0;
  while (static_cast<int>(sheets_.size()) <= index) AddSheet();
  return *sheets_[static_cast<size_t>(index)];
}

int TSpreadSheetFile::AddSheet() {
  auto sheet = std::make_unique<TSpreadSheet>();
  sheet->Name = u"Sheet" + plat::Utf8ToUtf16(std::to_string(sheets_.size() + 1));
  sheets_.push_back(std::move(sheet));
  return static_cast<int>(sheets_.size() - 1);
}

void TSpreadSheetFile::SetCell(TSpreadSheetCells& grid, int64_t col, int64_t row, const TSheetValue& value,
                               TSheetCellType cellType, int32_t formatIndex, TAlignment alignment) {
  // Comes before the range check, so a blank value far outside the sheet is ignored rather than
  // raising an error.
  if (col < 0 || IsBlankSheetValue(value)) return;
  if (row < 0 || row >= budget_.MaxRows || col >= budget_.MaxColumns)
    throw ESheetCellOutOfRange("The cell lies outside the rows and columns a sheet can hold");
  // Counts stores over all sheets since BeginLoad, overwrites included, so a file repeating one
  // cell reaches the limit too.
  if (cellsStored_ >= budget_.MaxCells)
    throw ESheetTooLarge(u"The spreadsheet holds more than " + plat::Utf8ToUtf16(std::to_string(budget_.MaxCells)) +
                         u" cells");
  ++cellsStored_;
  TSheetCell& cell = grid.Put(static_cast<int32_t>(row), static_cast<int32_t>(col));
  cell.Value = value;
  cell.Alignment = alignment;
  cell.FormatIndex = formatIndex;
  cell.CellType = cellType;
}

void TSpreadSheetFile::BeginLoad() {
  sheets_.clear();
  cellsStored_ = 0;
  // A handler set by the caller before the load stays in force; defaults fill only the empty ones.
  if (!OnDimensions)
    OnDimensions = [](TSpreadSheetFile& self, int sheet, int firstRow, int lastRow, int firstCol, int lastCol) {
      TSpreadSheetCells& grid = self.GetSheet(sheet).Cells;
      // First and last are both included: rows 0 to 9 make 10.
      grid.DeclaredRowCount = lastRow - firstRow + 1;
      grid.DeclaredColCount = lastCol - firstCol + 1;
    };
  if (!OnCellValue)
    OnCellValue = [](TSpreadSheetFile& self, int sheet, int64_t row, int64_t col, int32_t formatIndex,
                     const TSheetValue& value, TAlignment alignment, TSheetCellType cellType) {
      // A cell that cannot be stored is dropped; the file's cell budget still ends the load.
      try {
        self.SetCell(self.GetSheet(sheet).Cells, col, row, value, cellType, formatIndex, alignment);
      } catch (const ESheetTooLarge&) {
        throw;
      } catch (const Exception&) {
        // The cell is dropped, as said above.
      }
    };
  if (!OnGetCellValue)
    OnGetCellValue = [](TSpreadSheetFile& self, int sheet, int64_t row, int64_t col, TSheetValue& value) {
      // Cleared first, so every early return reports no value.
      value = std::monostate{};
      // Looks at the sheet list directly, since GetSheet would create a sheet for a mere question.
      // The upper bounds keep the casts to 32 bits from landing on another cell.
      if (sheet < 0 || sheet >= static_cast<int>(self.sheets_.size()) || row < 0 || col < 0 || row > INT32_MAX ||
          col > INT32_MAX)
        return;
      if (const TSheetCell* c = self.sheets_[static_cast<size_t>(sheet)]->Cells.Cell(static_cast<int32_t>(row),
                                                                                     static_cast<int32_t>(col)))
        value = c->Value;
    };
  if (!OnSheet)
    OnSheet = [](TSpreadSheetFile& self, const std::u16string& caption, int index, bool& skip) {
      if (self.SheetToLoad >= 0) skip = index != self.SheetToLoad;
      int added = self.AddSheet();
      self.sheets_[static_cast<size_t>(added)]->Name = caption;
    };
  if (!OnColumnWidth)
    OnColumnWidth = [](TSpreadSheetFile& self, int sheet, int col, double width) {
      if (col < 0 || col >= self.budget_.MaxColumns) return;
      std::vector<double>& widths = self.GetSheet(sheet).ColumnWidths;
      // Columns passed over by the resize get width 0.
      if (static_cast<int>(widths.size()) <= col) widths.resize(static_cast<size_t>(col) + 1);
      widths[static_cast<size_t>(col)] = width;
    };
}

void TSpreadSheetFile::LoadFromFile(const std::u16string& fileName) {
  // Checked before FileName is set, so a missing file leaves the earlier name in place.
  if (!plat::FileExists(fileName)) throw ESpreadSheetError(u"REQUIRE: File must exist: " + fileName);
  FileName = fileName;  // the reader's LoadFromStream begins the load
}

void TSpreadSheetFile::LoadFromStream(TStream&) { BeginLoad(); }

void TSpreadSheetFile::Cell(int sheet, int64_t row, int64_t col, const TSheetValue& value, TSheetCellType type,
                            int32_t formatIndex) {
  // Without a handler the value is dropped, so BeginLoad must have run before the first cell.
  if (OnCellValue) OnCellValue(*this, sheet, row, col, formatIndex, value, taLeftJustify, type);
}

void TSpreadSheetFile::SheetStart(const std::u16string& caption, int index) {
  bool skip = false;
  if (OnSheet) OnSheet(*this, caption, index, skip);
}

// Positions count from where the stream stands now, and a stream already past its end gives size
// 0.
TSheetRecordReader::TSheetRecordReader(TStream& stream)
    : stream_(stream), start_(stream.Position()), size_(std::max<int64_t>(0, stream.Size() - start_)) {}

// Returns fewer bytes than asked for when the data ends, so callers compare the result with count.
int64_t TSheetRecordReader::Read(void* buffer, int64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count && pos_ < size_) {
    const int64_t end = bufferPos_ + static_cast<int64_t>(buffer_.size());
    if (pos_ < bufferPos_ || pos_ >= end) {
      buffer_.resize(static_cast<size_t>(std::min(kBufferSize, size_ - pos_)));
      // Set before each refill, so the stream may have been moved elsewhere in between.
      stream_.SetPosition(start_ + pos_);
      buffer_.resize(static_cast<size_t>(stream_.Read(buffer_.data(), static_cast<int64_t>(buffer_.size()))));
      bufferPos_ = pos_;
      // A stream that delivers nothing before its stated size ends the loop here instead of
      // repeating the refill forever.
      if (buffer_.empty()) break;
      continue;
    }
    const int64_t n = std::min(count - done, end - pos_);
    std::memcpy(out + done, buffer_.data() + (pos_ - bufferPos_), static_cast<size_t>(n));
    done += n;
    pos_ += n;
  }
  return done;
}

// Touches no stream data. The position may pass the end, after which Read returns 0.
void TSheetRecordReader::Skip(int64_t count) { pos_ += count; }

bool SheetNotANumber(uint64_t bits) {
  uint32_t high = static_cast<uint32_t>(bits >> 32);
  return (high & 0x7F800000u) == 0x7F800000u && (high & 0x007FFFFFu) != 0;
}

uint64_t SheetBits(const uint8_t* p) {
  uint64_t v = 0;
  // Starts with the highest byte p[7], so the result does not depend on the machine's byte order.
  // Eight bytes must be readable.
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

double SheetDouble(const uint8_t* p) {
  uint64_t bits = SheetBits(p);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

double SheetPackedNumber(uint32_t w) {
  double value;
  if (w & 2) {
    // Bit 1 marks a signed integer in the upper 30 bits. For 49383 the low bits are 3; 49380 / 4 =
    // 12345, and bit 0 then divides by 100, giving 123.45.
    value = static_cast<double>(static_cast<int32_t>(w & ~3u)) / 4;
  } else {
    // Otherwise the upper 30 bits are the top of a double whose remaining bits are zero:
    // 0x3FF00000 gives 1.0.
    uint64_t bits = static_cast<uint64_t>(w & ~3u) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  if (w & 1) value /= 100;
  return value;
}

// Reads ten bytes: a 64-bit mantissa, then sign and exponent in two. For 1.0 the mantissa is 2^63
// and the exponent 16383, so ldexp scales 2^63 by 2^-63.
double SheetExtended(const uint8_t* p) {
  uint64_t mantissa = SheetBits(p);
  unsigned se = static_cast<unsigned>(p[8] | p[9] << 8);
  bool negative = (se & 0x8000) != 0;
  int exponent = static_cast<int>(se & 0x7FFF);
  double value;
  if (exponent == 0 && mantissa == 0)
    value = 0;
  else if (exponent == 0x7FFF)
    value = (mantissa << 1) ? std::nan("") : HUGE_VAL;
  else  // the mantissa holds its leading bit; ldexp rounds and gives infinity or 0 beyond the double's range
    value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  // The sign is applied last, so negative infinity and negative zero come out as such.
  return negative ? -value : value;
}
