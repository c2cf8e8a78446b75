// The EUC decode tables (generated data), their cell and character helpers, and the five EUC reverse maps.
//
// A reverse map is built by one rule: every entry starts as "no code"; the preset single bytes are set to
// themselves; then the tables are entered in their order, each from its highest row down and within a row
// from cell 0xFE down, every cell whose value is not U+FFFD (and, in a map with preset single bytes, not
// below U+00A1) writing its code over the entry. So the lowest cell of the table entered last wins.
//
// Each map is built through ReverseMapBuiltOnce: exactly once, seen by every thread only when complete, and
// never freed.
#include "text/VQEditMappingsEUC.h"

// The generated files define the tables declared in the header.
#include "text/VQEUCCNS11643.inc"
#include "text/VQEUCGB2312.inc"
#include "text/VQEUCJISX0208.inc"
#include "text/VQEUCJISX0212.inc"
#include "text/VQEUCKSX1001.inc"

namespace {

// Enters the rows lastRow down to firstRow of a table whose first row is tableFirstRow, with the code
// prefix | row << 8 | cell. Values below minValue and U+FFFD are left out.
template <typename Entry>
void EnterRows(std::array<Entry, 65536>& map, const uint16_t* table, int tableFirstRow, int firstRow, int lastRow,
               uint32_t prefix, uint16_t minValue) {
  for (int row = lastRow; row >= firstRow; --row) {
    const uint16_t* cells = table + (row - tableFirstRow) * kEUCCellsPerRow;
    for (int cell = 0xFE; cell >= 0xA1; --cell) {
      const uint16_t v = cells[cell - 0xA1];
      if (v == 0xFFFD || v < minValue) continue;
      map[v] = static_cast<Entry>(prefix | static_cast<uint32_t>(row) << 8 | static_cast<uint32_t>(cell));
    }
  }
}

// A map with every entry "no code" and the single bytes U+0000..lastPreset and U+00FF set to themselves.
template <typename Entry>
std::array<Entry, 65536>* NewMapWithSingleBytes(Entry noCode, int lastPreset, bool withFF) {
  auto* map = new std::array<Entry, 65536>;
  map->fill(noCode);
  for (int c = 0; c <= lastPreset; ++c) (*map)[c] = static_cast<Entry>(c);
  if (withFF) (*map)[0xFF] = 0xFF;
  return map;
}

const TEUCReverseMap* MakeEUCJPReverseMap() {
  TEUCReverseMap* map = NewMapWithSingleBytes<uint16_t>(kNoEUCCode, 0xA0, true);
  (*map)[0x8F] = kNoEUCCode;  // the prefix of code set 3 cannot stand for itself
  EnterRows(*map, JISX0208Table.data(), 0xA1, 0xA1, 0xFE, 0, 0xA1);
  for (int c = 0xFF61; c <= 0xFF9F; ++c) (*map)[c] = static_cast<uint16_t>(0x8EA1 + (c - 0xFF61));
  return map;
}

const TEUCReverseMap* MakeEUCJPX0212ReverseMap() {
  auto* map = new TEUCReverseMap;
  map->fill(kNoEUCCode);
  EnterRows(*map, JISX0212Table.data(), 0xA2, 0xA2, 0xED, 0, 0);
  return map;
}

const TEUCReverseMap* MakeEUCKRReverseMap() {
  TEUCReverseMap* map = NewMapWithSingleBytes<uint16_t>(kNoEUCCode, 0xA0, true);
  EnterRows(*map, KSX1001Table.data(), 0xA1, 0xA1, 0xFD, 0, 0xA1);
  return map;
}

const TEUCReverseMap* MakeEUCCNReverseMap() {
  TEUCReverseMap* map = NewMapWithSingleBytes<uint16_t>(kNoEUCCode, 0xA0, true);
  EnterRows(*map, GB2312Table.data() + kGB2312Part2Start, 0xB0, 0xB0, 0xF7, 0, 0xA1);
  EnterRows(*map, GB2312Table.data(), 0xA1, 0xA1, 0xA9, 0, 0xA1);
  return map;
}

const TEUCTWReverseMap* MakeEUCTWReverseMap() {
  TEUCTWReverseMap* map = NewMapWithSingleBytes<uint32_t>(kNoEUCTWCode, 0xA0, true);
  EnterRows(*map, EUCTWThirdTable.data(), 0xA1, 0xA1, 0xE7, 0x8E000000u | kEUCTWThirdTablePlaneByte << 16, 0xA1);
  EnterRows(*map, CNS11643Plane2Table.data(), 0xA1, 0xA1, 0xF2, 0x8EA20000u, 0xA1);
  EnterRows(*map, CNS11643Plane1Table.data() + kCNSPlane1Part2Start, 0xC2, 0xC2, 0xFD, 0, 0xA1);
  EnterRows(*map, CNS11643Plane1Table.data(), 0xA1, 0xA1, 0xA6, 0, 0xA1);
  return map;
}

}  // namespace

const TEUCReverseMap& BuildEUCJPReverseMap() { return ReverseMapBuiltOnce<MakeEUCJPReverseMap>(); }

const TEUCReverseMap& BuildEUCJPX0212ReverseMap() { return ReverseMapBuiltOnce<MakeEUCJPX0212ReverseMap>(); }

const TEUCReverseMap& BuildEUCKRReverseMap() { return ReverseMapBuiltOnce<MakeEUCKRReverseMap>(); }

const TEUCReverseMap& BuildEUCCNReverseMap() { return ReverseMapBuiltOnce<MakeEUCCNReverseMap>(); }

const TEUCTWReverseMap& BuildEUCTWReverseMap() { return ReverseMapBuiltOnce<MakeEUCTWReverseMap>(); }
