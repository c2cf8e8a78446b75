// What the workbook fuzz targets check after a load: every stored cell gives its display text.
#pragma once

#include <utility>
#include <vector>

#include "converters/XLSReadWriteII4.h"

// A workbook's records beyond a few kilobytes repeat the kinds the reader has seen, at the cost of time.
constexpr size_t kMaxWorkbookInputBytes = 16384;
// Display texts of more cells than this go through the same masks again.
constexpr size_t kMaxVisitedCells = 2048;

inline void VisitCellTexts(TXLSReadWriteII4& Book) {
  for (int i = 0; i < Book.Sheets().Count(); ++i) {
    TSheet& s = *Book.Sheets()[i];
    std::vector<std::pair<int, int>> at;
    s.Cells().BeginIterate();
    while (TCell* c = s.Cells().GetNext()) {
      if (at.size() >= kMaxVisitedCells) break;
      at.emplace_back(c->Col(), c->Row());
    }
    for (auto [col, row] : at) (void)s.GetAsFmtString(col, row);
  }
}
