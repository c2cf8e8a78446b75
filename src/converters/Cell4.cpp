// Cell construction, copying and format bookkeeping. See Cell4.h.
#include "converters/Cell4.h"

#include <cstring>

// Col must fit in 16 bits: 65536 would be stored as column 0.
TCell::TCell(int Col, int Row, TCellFormats* Formats, int FormatIndex)
    : FCol(static_cast<uint16_t>(Col)), FRow(static_cast<uint32_t>(Row)) {
  if (Formats) FFormat = Formats->FormatForCell(FormatIndex);
  if (FFormat) FFormat->Parent()->AddUsage(FFormat);
}

TCell::TCell(const TCell& Other)
    : FOptions(Other.FOptions), FFormat(Other.FFormat), FCol(Other.FCol), FRow(Other.FRow) {
  if (FFormat) FFormat->Parent()->AddUsage(FFormat);
}

TCell::~TCell() {
  if (FFormat) FFormat->Parent()->ReleaseUsage(FFormat);
}

void TCell::AssignFormat(TCellFormat* Format) {
  if (Format == FFormat) return;
  // The new format gains its usage before the old one loses its own, and FFormat is switched in
  // between, so the cell never points to a format it holds no usage of.
  if (Format) Format->Parent()->AddUsage(Format);
  TCellFormat* old = FFormat;
  FFormat = Format;
  if (old) old->Parent()->ReleaseUsage(old);
}

void TFormulaCell::SetTokens(const uint8_t* Data, int DataSize, int FmlaSize) {
  // A zero or negative DataSize leaves the bytes empty and FDataSize 0, while FmlaSize is stored
  // as given.
  FPTGS.assign(Data, Data + (DataSize > 0 ? DataSize : 0));
  FDataSize = static_cast<int>(FPTGS.size());
  FFmlaSize = FmlaSize;
  FIsEx12 = false;
}

void TFormulaCell::SetFormulaText(const std::u16string& Fmla) {
  // Two bytes per UTF-16 unit: "A1+B1" has 5 units, so both sizes become 10.
  FPTGS.resize(Fmla.size() * 2);
  if (!Fmla.empty()) std::memcpy(FPTGS.data(), Fmla.data(), FPTGS.size());
  FDataSize = static_cast<int>(FPTGS.size());
  FFmlaSize = FDataSize;
  FIsEx12 = true;
}

std::u16string TFormulaCell::FormulaText() const {
  if (!FIsEx12) return {};
  std::u16string s(FPTGS.size() / 2, u'\0');
  if (!s.empty()) std::memcpy(s.data(), FPTGS.data(), s.size() * 2);
  return s;
}
