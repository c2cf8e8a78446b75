// The sparse cell store of one worksheet. Positions split into four levels: 1,024 row blocks of 1,024 rows,
// each row up to 1,024 column blocks of 16 cell slots, so rows 0 to 1,048,575 and columns 0 to 16,383 fit. A
// block is allocated (all slots empty) the first time a cell goes into it and lives until Clear; a row's list
// of column blocks reaches only as far as its last block, so a row of a few cells costs a few hundred bytes
// beside its cells (a sheet of a million such rows stays small). Lookup is four array steps, and a one-entry
// cache makes a repeated lookup of the same cell free. Iteration runs in row order and,
// within a row, in column order.
//
// The store owns its cells. A cell outside the store's range is never stored: the store frees it and counts
// it (DroppedCells), so no reader can index past the blocks with a hostile position.
//
// Invariant: FLastCell is null or a cell that is in the store at its own position.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "converters/Cell4.h"

inline constexpr std::u16string_view kMsgCanNotDeleteSharedFormula = u"Can not delete shared formula";

class TCellStorage {
 public:
  static constexpr int kRowBlocks = 1024, kRowsPerBlock = 1024, kColBlocks = 1024, kColsPerBlock = 16;
  static constexpr int kMaxRow = kRowBlocks * kRowsPerBlock - 1;  // 1,048,575
  static constexpr int kMaxCol = kColBlocks * kColsPerBlock - 1;  // 16,383

  TCellStorage();
  virtual ~TCellStorage();
  TCellStorage(const TCellStorage&) = delete;
  TCellStorage& operator=(const TCellStorage&) = delete;

  // Frees every cell and every block.
  virtual void Clear();
  static bool InRange(int Col, int Row) { return Col >= 0 && Col <= kMaxCol && Row >= 0 && Row <= kMaxRow; }

  TCell* GetCell(int Col, int Row);
  // Stores Cell at (Col, Row), replacing and freeing a cell already there, whose format Cell takes over; a
  // replaced formula cell of a shared formula goes to DeleteSharedFormula first. Returns false (the cell
  // freed and counted) for a position outside the store.
  bool SetCell(int Col, int Row, std::unique_ptr<TCell> Cell);
  // The same without the format transfer.
  bool PutCell(int Col, int Row, std::unique_ptr<TCell> Cell);
  // Frees the cell at (C, R), if any.
  void Delete(int C, int R);
  // Empties the slot and hands the cell to the caller (nullptr when the slot is empty).
  std::unique_ptr<TCell> SetNil(int C, int R);

  void BeginIterate();
  TCell* GetNext();
  // The next cell of the current row while the slots hold blank cells; nullptr at the first other slot.
  TCell* GetNextMULBLANK();

  // Smallest and largest column and row over all cells (Ex: over the cells that are not blank, the first
  // values starting at 2,147,483,647). A store without any block gives first column and row 0.
  void CalcDimensions();
  void CalcDimensionsEx();
  int FirstCol() const { return FFirstCol; }
  int LastCol() const { return FLastCol; }
  int FirstRow() const { return FFirstRow; }
  int LastRow() const { return FLastRow; }

  // Sets the calculated flag of every formula cell.
  void Calculated(bool IsCalculated);
  // Cells that were refused because their position lies outside the store.
  int64_t DroppedCells() const { return FDroppedCells; }
  // Counts a cell that an entry point refused before making it.
  void CountDropped() { ++FDroppedCells; }
  int64_t CellCount() const { return FCellCount; }

 protected:
  // Called before a cell of a shared formula is replaced or deleted.
  virtual void DeleteSharedFormula(TCell* Cell);

 private:
  struct TColBlock {
    std::array<TCell*, kColsPerBlock> Cells{};
  };
  struct TRow {
    std::vector<TColBlock*> Blocks;  // up to the row's last block
  };
  struct TRowBlock {
    std::array<TRow, kRowsPerBlock> Rows;  // a row without cells is an empty list
  };

  TCell** Slot(int Col, int Row, bool Allocate);
  bool Store(int Col, int Row, std::unique_ptr<TCell> Cell, bool KeepFormat);
  template <class F>
  void ForEachCell(F&& Visit);
  static bool IsSharedFormula(const TCell* Cell);
  void ScanDimensions(int FirstColStart, int FirstRowStart, bool SkipBlank);

  std::array<TRowBlock*, kRowBlocks> FCells{};
  int FRowHi = 0, FRowLo = 0, FColHi = 0, FColLo = 0;
  int iRowHi = 0, iRowLo = 0, iColHi = 0, iColLo = 0;
  TCell* FLastCell = nullptr;
  int FFirstCol = 0, FLastCol = 0, FFirstRow = 0, FLastRow = 0;
  int64_t FDroppedCells = 0;
  int64_t FCellCount = 0;
};

class TCellValuesList;

// The texts boolean values show: the workbook's StrTRUE and StrFALSE. The cell stores' list holds them for
// its workbook, so two workbooks of one process may show different texts.
struct TXLSBooleanTexts {
  std::u16string StrTRUE = u"TRUE";
  std::u16string StrFALSE = u"FALSE";
};

// A sheet's store with the workbook's shared string table and the shared formulas of an XLSX sheet.
class TCellValues : public TCellStorage {
 public:
  TCellValues(TCellValuesList* Parent, TSST2* SST) : FParent(Parent), FSST(SST) {}
  void Clear() override;
  TSST2* SST() const { return FSST; }
  // The number of a float, number-formula or number-array-formula cell; 0 otherwise.
  double GetAsFloat(int Col, int Row);
  // The text of a string cell; "" for every other cell and for none.
  std::u16string GetAsString(int Col, int Row);
  // The text the cell shows ("" for none), CellText4.cpp: blank ""; numbers and number-formula results through
  // the cell's format (TCellFormats::FormatCellNumber); strings and string-formula results as they stand;
  // booleans as the workbook's texts; errors as their error texts. Formulas show their cached results.
  std::u16string GetAsFmtString(int Col, int Row);
  // The boolean texts of the list, or the defaults for a store without one.
  const TXLSBooleanTexts& BooleanTexts() const;

  // Per shared-formula index of an XLSX sheet, the text of the range it covers.
  std::vector<std::u16string> FSharedFormulas;

 protected:
  void DeleteSharedFormula(TCell* Cell) override;

 private:
  TCellValuesList* FParent;
  TSST2* FSST;
};

// The cell stores of a workbook; all share one shared string table.
class TCellValuesList {
 public:
  using TFormulaCellEvent = std::function<void(TCellValues& Sender, TCell* Cell)>;

  explicit TCellValuesList(TSST2* SST) : FSST(SST) {}
  TCellValues* Add();
  TCellValues* Insert(int Index);
  void Remove(TCellValues* Store);
  void ClearList() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TCellValues* operator[](int I) const { return FItems[static_cast<size_t>(I)].get(); }

  // Told when a cell of a shared formula is replaced or deleted; without a handler nothing happens.
  TFormulaCellEvent FDeleteSharedFormulaEvent;
  // The workbook's StrTRUE and StrFALSE.
  TXLSBooleanTexts FBooleanTexts;

 private:
  TSST2* FSST;
  std::vector<std::unique_ptr<TCellValues>> FItems;
};
