// The four-level sparse cell store, its iteration and dimension scans. See CellStorage4.h.
#include "converters/CellStorage4.h"

#include <algorithm>
#include <climits>

TCellStorage::TCellStorage() = default;

// Virtual calls no longer reach a derived class here, so the base version is named outright.
TCellStorage::~TCellStorage() { TCellStorage::Clear(); }

// The cast is valid only after IsFormula has answered true, so the order of the two tests matters.
bool TCellStorage::IsSharedFormula(const TCell* Cell) {
  return Cell->IsFormula() && static_cast<const TFormulaCell*>(Cell)->FSharedIndex != TFormulaCell::kNotShared;
}

// Visits cells in row order, then column order. Visit may change a cell but must not store new
// ones: Slot can grow the row's Blocks vector while this loop is walking it.
template <class F>
void TCellStorage::ForEachCell(F&& Visit) {
  for (TRowBlock* rb : FCells) {
    if (!rb) continue;
    for (TRow& r : rb->Rows) {
      for (TColBlock* cb : r.Blocks) {
        if (!cb) continue;
        for (TCell* c : cb->Cells)
          if (c) Visit(c);
      }
    }
  }
}

void TCellStorage::Clear() {
  // The cache goes first, since the cell it points at is freed below. Cells are freed directly,
  // without DeleteSharedFormula, and FDroppedCells keeps its count.
  FLastCell = nullptr;
  for (TRowBlock*& rb : FCells) {
    if (!rb) continue;
    for (TRow& r : rb->Rows) {
      for (TColBlock*& cb : r.Blocks) {
        if (!cb) continue;
        for (TCell*& c : cb->Cells) {
          delete c;
          c = nullptr;
        }
        delete cb;
        cb = nullptr;
      }
      r.Blocks.clear();
    }
    delete rb;
    rb = nullptr;
  }
  FCellCount = 0;
}

// The position must already be in range, as the block indexes are not checked here. Row 2500,
// column 40 splits into row block 2, row 452, column block 2, slot 8. The returned address stays
// valid until Clear, because column blocks do not move when the row's list grows.
TCell** TCellStorage::Slot(int Col, int Row, bool Allocate) {
  int rowHi = Row / kRowsPerBlock, rowLo = Row % kRowsPerBlock;
  int colHi = Col / kColsPerBlock, colLo = Col % kColsPerBlock;
  TRowBlock*& rb = FCells[static_cast<size_t>(rowHi)];
  if (!rb) {
    if (!Allocate) return nullptr;
    rb = new TRowBlock();
  }
  TRow& r = rb->Rows[static_cast<size_t>(rowLo)];
  if (static_cast<size_t>(colHi) >= r.Blocks.size()) {
    if (!Allocate) return nullptr;
    // New entries are null, so a first cell in column 16,383 makes a list of 1,024 pointers but
    // allocates only the last block.
    r.Blocks.resize(static_cast<size_t>(colHi) + 1, nullptr);
  }
  TColBlock*& cb = r.Blocks[static_cast<size_t>(colHi)];
  if (!cb) {
    if (!Allocate) return nullptr;
    cb = new TColBlock();
  }
  if (Allocate) {
    FRowHi = rowHi;
    FRowLo = rowLo;
    FColHi = colHi;
    FColLo = colLo;
  }
  return &cb->Cells[static_cast<size_t>(colLo)];
}

TCell* TCellStorage::GetCell(int Col, int Row) {
  // This can run before the range check because a cached cell always sits in the store at its own
  // position.
  if (FLastCell && FLastCell->Row() == Row && FLastCell->Col() == Col) return FLastCell;
  if (!InRange(Col, Row)) return nullptr;
  TCell** slot = Slot(Col, Row, false);
  if (!slot || !*slot) return nullptr;
  // A cell whose own position differs from its slot is returned but not cached; otherwise the test
  // above could answer for the wrong slot.
  if ((*slot)->Col() == Col && (*slot)->Row() == Row) FLastCell = *slot;
  return *slot;
}

bool TCellStorage::Store(int Col, int Row, std::unique_ptr<TCell> Cell, bool KeepFormat) {
  if (!InRange(Col, Row)) {
    // The cell is freed by its unique_ptr when the function returns.
    ++FDroppedCells;
    return false;
  }
  TCell** slot = Slot(Col, Row, true);
  TCell* old = *slot;
  // Storing the cell that already occupies the slot must not free it, hence the comparison.
  if (old && old != Cell.get()) {
    if (KeepFormat && Cell) Cell->AssignFormat(old->Format());
    // Runs while the old cell is still in its slot and counted. If it throws, the store is
    // unchanged and the new cell is freed.
    if (IsSharedFormula(old)) DeleteSharedFormula(old);
    if (FLastCell == old) FLastCell = nullptr;
    *slot = nullptr;
    --FCellCount;
    delete old;
  }
  // A replacement counts down above and up here, so the total stays the same. A null Cell just
  // empties the slot.
  if (Cell && *slot != Cell.get()) ++FCellCount;
  *slot = Cell.release();
  // A cell made for another position is stored but never cached, so the cache cannot answer for a wrong slot.
  FLastCell = *slot && (*slot)->Col() == Col && (*slot)->Row() == Row ? *slot : nullptr;
  return true;
}

bool TCellStorage::SetCell(int Col, int Row, std::unique_ptr<TCell> Cell) {
  return Store(Col, Row, std::move(Cell), true);
}

bool TCellStorage::PutCell(int Col, int Row, std::unique_ptr<TCell> Cell) {
  return Store(Col, Row, std::move(Cell), false);
}

void TCellStorage::Delete(int C, int R) {
  if (!InRange(C, R)) return;
  TCell** slot = Slot(C, R, false);
  if (!slot || !*slot) return;
  TCell* cell = *slot;
  // Called before the slot is touched, so a throw leaves the cell in place. The emptied block
  // itself stays allocated until Clear.
  if (IsSharedFormula(cell)) DeleteSharedFormula(cell);
  if (FLastCell == cell) FLastCell = nullptr;
  *slot = nullptr;
  --FCellCount;
  delete cell;
}

std::unique_ptr<TCell> TCellStorage::SetNil(int C, int R) {
  if (!InRange(C, R)) return nullptr;
  TCell** slot = Slot(C, R, false);
  if (!slot || !*slot) return nullptr;
  std::unique_ptr<TCell> cell(*slot);
  // The cell lives on with the caller, but the cache may only hold cells that are in the store.
  if (FLastCell == cell.get()) FLastCell = nullptr;
  *slot = nullptr;
  --FCellCount;
  return cell;
}

void TCellStorage::BeginIterate() { iRowHi = iRowLo = iColHi = iColLo = 0; }

// The position lives in members, so a store supports one iteration at a time. The loops have no
// start values, which lets a call resume where the last one stopped; lower levels are reset only
// when a higher one advances. After the end it keeps returning nullptr until BeginIterate.
TCell* TCellStorage::GetNext() {
  for (; iRowHi < kRowBlocks; ++iRowHi, iRowLo = 0, iColHi = 0, iColLo = 0) {
    TRowBlock* rb = FCells[static_cast<size_t>(iRowHi)];
    if (!rb) continue;
    for (; iRowLo < kRowsPerBlock; ++iRowLo, iColHi = 0, iColLo = 0) {
      const TRow& r = rb->Rows[static_cast<size_t>(iRowLo)];
      for (; static_cast<size_t>(iColHi) < r.Blocks.size(); ++iColHi, iColLo = 0) {
        TColBlock* cb = r.Blocks[static_cast<size_t>(iColHi)];
        if (!cb) continue;
        while (iColLo < kColsPerBlock) {
          // The index moves past the cell before it is returned, so the caller may delete that
          // cell and go on.
          TCell* c = cb->Cells[static_cast<size_t>(iColLo++)];
          if (c) return c;
        }
      }
    }
  }
  return nullptr;
}

TCell* TCellStorage::GetNextMULBLANK() {
  if (iRowHi >= kRowBlocks) return nullptr;
  TRowBlock* rb = FCells[static_cast<size_t>(iRowHi)];
  if (!rb || iRowLo >= kRowsPerBlock) return nullptr;
  const TRow& r = rb->Rows[static_cast<size_t>(iRowLo)];
  // Works on copies so that a miss leaves the iteration where it was. With blanks in columns 14 to
  // 16 and a number in 17, GetNext gives 14, this method gives 15 and 16 and then nullptr, and the
  // next GetNext gives 17.
  int colHi = iColHi, colLo = iColLo;
  if (colLo >= kColsPerBlock) {
    ++colHi;
    colLo = 0;
  }
  if (static_cast<size_t>(colHi) >= r.Blocks.size()) return nullptr;
  TColBlock* cb = r.Blocks[static_cast<size_t>(colHi)];
  if (!cb) return nullptr;
  TCell* c = cb->Cells[static_cast<size_t>(colLo)];
  if (!c || c->CellType() != ctBlank) return nullptr;
  iColHi = colHi;
  // May become 16, one past the block. The carry above and the loop in GetNext both accept that.
  iColLo = colLo + 1;
  return c;
}

void TCellStorage::ScanDimensions(int FirstColStart, int FirstRowStart, bool SkipBlank) {
  // The first values start high and the last ones at 0, so any counted cell pulls them in. If
  // blocks exist but no cell counts, they keep their start values, and first stays above last.
  FFirstCol = FirstColStart;
  FFirstRow = FirstRowStart;
  FLastCol = FLastRow = 0;
  ForEachCell([&](TCell* c) {
    if (SkipBlank && c->CellType() == ctBlank) return;
    FFirstCol = std::min(FFirstCol, c->Col());
    FLastCol = std::max(FLastCol, c->Col());
    FFirstRow = std::min(FFirstRow, c->Row());
    FLastRow = std::max(FLastRow, c->Row());
  });
  if (std::all_of(FCells.begin(), FCells.end(), [](TRowBlock* rb) { return rb == nullptr; })) FFirstCol = FFirstRow = 0;
}

void TCellStorage::CalcDimensions() { ScanDimensions(kMaxCol, kMaxRow, false); }

void TCellStorage::CalcDimensionsEx() { ScanDimensions(INT_MAX, INT_MAX, true); }

void TCellStorage::Calculated(bool IsCalculated) {
  ForEachCell([&](TCell* c) {
    if (c->IsFormula()) static_cast<TFormulaCell*>(c)->FCalculated = IsCalculated;
  });
}

// A plain store has no handling for shared formulas, so it refuses. TCellValues overrides this
// with the event.
void TCellStorage::DeleteSharedFormula(TCell*) { throw EXLSError(std::u16string(kMsgCanNotDeleteSharedFormula)); }

// --- TCellValues ---------------------------------------------------------------------------------------------

void TCellValues::Clear() {
  TCellStorage::Clear();
  FSharedFormulas.clear();
}

void TCellValues::DeleteSharedFormula(TCell* Cell) {
  // The handler sees the cell while it is still in its slot. It must not keep the pointer, as the
  // cell is freed right afterwards.
  if (FParent && FParent->FDeleteSharedFormulaEvent) FParent->FDeleteSharedFormulaEvent(*this, Cell);
}

double TCellValues::GetAsFloat(int Col, int Row) {
  TCell* c = GetCell(Col, Row);
  // A missing cell and a cell without a number both give 0, so callers that must tell them apart
  // need GetCell.
  if (!c) return 0;
  switch (c->CellType()) {
    case ctFloat: return static_cast<TFloatCell*>(c)->FValue;
    case ctNumberFormula: return static_cast<TNumberFormulaCell*>(c)->FNumberValue;
    case ctNumberArrayFormula: return static_cast<TNumberArrayFormulaCell*>(c)->FNumberValue;
    default: return 0;
  }
}

// --- TCellValuesList -----------------------------------------------------------------------------------------

TCellValues* TCellValuesList::Add() { return Insert(Count()); }

TCellValues* TCellValuesList::Insert(int Index) {
  // Out-of-range positions are pulled in: -3 inserts at the front, anything above the count
  // appends. Later stores change index but not address.
  Index = std::clamp(Index, 0, Count());
  auto store = std::make_unique<TCellValues>(this, FSST);
  TCellValues* p = store.get();
  FItems.insert(FItems.begin() + Index, std::move(store));
  return p;
}

void TCellValuesList::Remove(TCellValues* Store) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& s) { return s.get() == Store; });
  // Frees the store along with its cells; a pointer not in the list is ignored.
  if (it != FItems.end()) FItems.erase(it);
}
