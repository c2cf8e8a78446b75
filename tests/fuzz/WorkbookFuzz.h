// What the workbook fuzz targets check after a load: every stored cell gives its display text.
#pragma once

#include <utility>
#include <vector>

#include "converters/XLSReadWriteII4.h"

inline void VisitCellTexts(TXLSReadWriteII4& Book) {
  for (int i = 0; i < Book.Sheets().Count(); ++i) {
    TSheet& s = *Book.Sheets()[i];
    std::vector<std::pair<int, int>> at;
    s.Cells().BeginIterate();
    while (TCell* c = s.Cells().GetNext()) at.emplace_back(c->Col(), c->Row());
    for (auto [col, row] : at) (void)s.GetAsFmtString(col, row);
  }
}
