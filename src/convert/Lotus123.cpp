// Reading Lotus 1-2-3 record files: a 4-byte header (type, length) before each record's data, cells reported
// through the model's events. A record too short for the fields its type reads is passed over.
#include "convert/Lotus123.h"

#include <vector>

#include "convert/LittleEndian.h"
#include "platform/strings.h"

namespace {

// Turns a stream of length-prefixed records into cells, sheet starts and column widths for the
// base class. LoadFromStream resets the state and hands the records that fit its buffer to Record,
// which picks the value out by type and passes it on through CellAt or SheetName. The version
// record (type 0) has to come before the cells, because version_ decides how CellAt reads an
// address.
double SmallNumber(uint16_t w) {
  // An even word is a signed integer stored doubled: 0xFFFE is -2 and gives -1.
  if (!(w & 1)) return static_cast<int16_t>(w) / 2.0;
  double m = w >> 4;
  // The low four bits choose the scale for the twelve above them: 0x0647 holds 100 over code 7, so
  // 100 / 200 gives 0.5.
  switch (w & 15) {
    case 1: return m * 5000;
    case 3: return m * 500;
    case 5: return m / 20;
    case 7: return m / 200;
    case 9: return m / 2000;
    case 11: return m / 20000;
    case 13: return m / 16;
    default: return m / 64;  // 15
  }
}

}  // namespace

void TLotus123::BeginLoad() {
  TSpreadSheetFile::BeginLoad();
  // A version left from an earlier load would let an unknown version number pass in Record.
  version_ = wvUnknown;
  password_ = false;
}

void TLotus123::LoadFromFile(const std::u16string& fileName) {
  TSpreadSheetFile::LoadFromFile(fileName);
  TFileStream stream(fileName, TFileStream::fmOpenRead);
  LoadFromStream(stream);
}

void TLotus123::LoadFromStream(TStream& stream) {
  BeginLoad();
  std::vector<uint8_t> data(kRecordBufferSize);
  TSheetRecordReader records(stream);
  while (!records.AtEnd()) {
    uint8_t header[4];
    if (records.Read(header, 4) != 4) break;
    const uint16_t type = LeU16(header), len = LeU16(header + 2);
    // The length may reach 65535, more than the buffer holds; skipping the data keeps the next
    // header in step.
    if (len >= kRecordBufferSize) {
      records.Skip(len);
      continue;
    }
    if (records.Read(data.data(), len) != len) break;
    if (!Record(type, data.data(), len)) break;
  }
}

void TLotus123::CellAt(const uint8_t* d, int64_t len, int64_t need, const TSheetValue& value, TSheetCellType type) {
  if (len < need) return;
  if (version_ == wvWKS1 || version_ == wvWR1)
    Cell(0, LeU16(d + 3), LeU16(d + 1), value, type);
  else
    Cell(d[2], LeU16(d), d[3], value, type);
}

void TLotus123::SheetName(const uint8_t* d, int64_t len) {
  if (len < 4) return;
  const int number = d[2];
  if (number >= static_cast<int>(Sheets().size())) SheetStart(ByteText(d, 4, len - 1), number);
}

bool TLotus123::Record(uint16_t type, const uint8_t* d, int64_t len) {
  switch (type) {
    case 0: {
      if (len < 2) return true;
      const uint16_t v = LeU16(d);
      if (v == 257 || v == 45568 || v == 49151) return false;
      // An unknown number raises only while no version is known; later it is passed over.
      if (v == 1028)
        version_ = wvWKS1;
      else if (v == 1029)
        version_ = wvWKS2;
      else if (v == 1030)
        version_ = wvWR1;
      else if (v == 4096)
        version_ = wvWKS3;
      else if (v == 4098 || v == 32775)
        version_ = wvWKS4;
      else if (v >= 4099 && v <= 4101)
        version_ = wv123;
      else if (version_ == wvUnknown)
        throw ESpreadSheetError("File is not a Lotus 1-2-3 file");
      return true;
    }
    case 13:
      // Checked before CellAt does it, because the value is read from d while the arguments are
      // built.
      if (len >= 7) {
        const uint16_t w = LeU16(d + 5);
        // 0xFFFF is -1 in a WR1 file and 65535 in the others.
        CellAt(d, len, 7, int64_t{version_ == wvWR1 ? static_cast<int16_t>(w) : w}, ictInteger);
      }
      return true;
    case 14:
      if (len >= 13) CellAt(d, len, 13, SheetDouble(d + 5), ictDecimal);
      return true;
    case 15:
      if (len >= 7) CellAt(d, len, 7, ByteText(d, 6, len - 1), ictString);
      return true;
    case 16:
      if (len >= 13) {
        if (SheetNotANumber(SheetBits(d + 5)))
          CellAt(d, len, 13, int64_t{0}, ictInteger);
        else
          CellAt(d, len, 13, SheetDouble(d + 5), ictDecimal);
      }
      return true;
    case 22:
      if (len >= 6) CellAt(d, len, 6, ByteText(d, 5, len - 1), ictString);
      return true;
    case 23:
    case 25:
      if (len >= 14) CellAt(d, len, 14, SheetExtended(d + 4), ictDecimal);
      return true;
    case 24:
      if (len >= 6) CellAt(d, len, 6, SmallNumber(LeU16(d + 4)), ictDecimal);
      return true;
    case 26:
      if (len >= 4) CellAt(d, len, 4, ByteText(d, 4, len), ictString);
      return true;
    case 27:
      if (len >= 2 && (d[0] << 8 | d[1]) == 45110) SheetName(d, len);
      return true;
    case 35: SheetName(d, len); return true;
    case 36:
      // An int counter can pass 255, so a range that reaches column 255 still ends.
      if (len >= 4 && OnColumnWidth)
        for (int c = d[0]; c <= d[1]; ++c) OnColumnWidth(*this, 0, c, d[3]);
      return true;
    case 37:
      if (len >= 8) {
        // The top 26 bits are the number, the low three count the tens, and bits 4 and 5 choose
        // division: 12345 with count 2 and bit 4 set gives 123.45.
        const uint32_t v = LeU32(d + 4);
        const unsigned n = v & 7;
        const uint32_t m = v >> 6;
        if (n == 0) {
          CellAt(d, len, 8, int64_t{m}, ictInteger);
        } else {
          double value = m;
          const bool multiply = (v & 0x30) == 0;
          for (unsigned i = 0; i < n; ++i) value = multiply ? value * 10 : value / 10;
          CellAt(d, len, 8, value, ictDecimal);
        }
      }
      return true;
    case 40:
      if (len >= 12) CellAt(d, len, 12, SheetNotANumber(SheetBits(d + 4)) ? 0.0 : SheetDouble(d + 4), ictDecimal);
      return true;
    case 55:
      if (version_ != wvWR1) {
        // Set before the raise, so that IsPasswordProtected answers true afterwards.
        password_ = true;
        throw EWKSPassword();
      }
      return true;
    default: return true;
  }
}
