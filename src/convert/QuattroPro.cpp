// Reading Quattro Pro record files and compound workbooks. Records are read whole into a buffer sized to
// each one (lengths go up to 65535); a record too short for the fields its type reads is passed over.
#include "convert/QuattroPro.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "convert/CompoundFile.h"
#include "convert/LittleEndian.h"
#include "platform/strings.h"

namespace {

// The string entry at p: a 16-bit length n, a flag byte and n bytes of text; it occupies n + 4 bytes. Flag
// bit 0 marks text in UTF-16LE, otherwise each byte is one character.
std::u16string StringEntry(const uint8_t* d, int64_t len, int64_t p, int64_t* next = nullptr) {
  // An entry needs its length and flag byte, three bytes, to be readable. Setting next to len
  // makes a caller that walks a table stop there.
  if (p + 3 > len) {
    if (next) *next = len;
    return {};
  }
  const int64_t n = LeU16(d + p);
  // The next position is set before the text is checked, so it can lie beyond len. A following
  // call then takes the exit above and returns an empty string.
  if (next) *next = p + n + 4;
  // The byte after the text must be present too: with p = 0 and n = 3 the text is bytes 3 to 5,
  // the next entry starts at 7, and len must be at least 7.
  if (p + n + 3 >= len) return {};
  if (!(d[p + 2] & 1)) return ByteText(d, p + 3, p + 3 + n);
  std::u16string s;
  // Here n counts bytes, not characters, and an odd last byte is dropped: n = 5 gives two
  // characters.
  for (int64_t i = 0; i + 1 < n; i += 2) s.push_back(static_cast<char16_t>(LeU16(d + p + 3 + i)));
  return s;
}

// The number counts from zero, so sheet 0 is captioned "Sheet1".
std::u16string SheetCaption(int number) { return u"Sheet" + plat::Utf8ToUtf16(std::to_string(number + 1)); }

// Reads a 4-byte header and the record's data; false at the end of the stream or on a short read.
bool ReadRecord(TSheetRecordReader& records, uint16_t& type, std::vector<uint8_t>& data) {
  uint8_t header[4];
  if (records.Read(header, 4) != 4) return false;
  type = LeU16(header);
  const uint16_t len = LeU16(header + 2);
  data.resize(len);
  // A record of length zero succeeds with an empty buffer, so callers must expect len = 0.
  return records.Read(data.data(), len) == len;
}

}  // namespace

// Resets what one load leaves behind, so that the object can be used again: strings of an earlier
// workbook would otherwise shift the indexes of the next. Column -1 means that no column is open.
void TQuattroPro::BeginLoad() {
  TSpreadSheetFile::BeginLoad();
  SummaryInformation.Clear();
  strings_.Clear();
  version_ = qvUnknown;
  currentSheet_ = 0;
  currentColumn_ = -1;
}

void TQuattroPro::LoadFromFile(const std::u16string& fileName) {
  TSpreadSheetFile::LoadFromFile(fileName);
  TFileStream stream(fileName, TFileStream::fmOpenRead);
  LoadFromStream(stream);
}

// Chooses between the two layouts: a plain stream goes to Record, the main stream of a compound
// file to WorkbookRecord. Both start from the state BeginLoad sets.
void TQuattroPro::LoadFromStream(TStream& stream) {
  BeginLoad();
  if (!TCompoundFile::IsCompoundFile(stream)) {
    ReadRecordFile(stream);
    return;
  }
  TCompoundFile storage(stream);
  uint32_t main = TCompoundFile::kNoEntry;
  for (uint32_t e : storage.Elements(TCompoundFile::kRootEntry)) {
    std::u16string name = storage.Entry(e).Name;
    // Upper-casing ASCII letters makes the search for "_MAIN" ignore case. When several root
    // elements match, the last one is used.
    for (char16_t& c : name)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if (name.find(u"_MAIN") != std::u16string::npos) main = e;
  }
  if (main == TCompoundFile::kNoEntry || !storage.Entry(main).IsStream())
    throw ESpreadSheetError("File is not valid QuattroPro Workbook");
  version_ = qvQP9;
  std::unique_ptr<TCompoundStream> records = storage.OpenStream(main);
  ReadWorkbook(*records);
}

void TQuattroPro::ReadRecordFile(TStream& stream) {
  currentSheet_ = 0;
  std::vector<uint8_t> data;
  uint16_t type = 0;
  TSheetRecordReader records(stream);
  // Empty records are dropped here because Record reads d[0] and d[len - 1] for types 202 and 204
  // without checking the length.
  while (!records.AtEnd() && ReadRecord(records, type, data))
    if (!data.empty()) Record(type, data.data(), static_cast<int64_t>(data.size()));
}

// Unlike the plain record loop, this one passes empty records on, so a case in WorkbookRecord must
// check len before it touches the data.
void TQuattroPro::ReadWorkbook(TStream& stream) {
  std::vector<uint8_t> data;
  uint16_t type = 0;
  TSheetRecordReader records(stream);
  while (ReadRecord(records, type, data)) WorkbookRecord(type, data.data(), static_cast<int64_t>(data.size()));
}

void TQuattroPro::ColumnWidths(const uint8_t* d, int64_t len) {
  if (len < 4 || !OnColumnWidth) return;
  // The first two bytes are the first and last column, both included. The counter is an int
  // because a byte would wrap at a last column of 255 and loop forever. Widths are in 1/256 units:
  // 2304 gives 9.0.
  for (int c = d[0]; c <= d[1]; ++c) OnColumnWidth(*this, 0, c, LeU16(d + 2) / 256.0);
}

void TQuattroPro::Record(uint16_t type, const uint8_t* d, int64_t len) {
  const bool narrow = version_ == qvWQ1 || version_ == qvWKQ;
  int64_t row = 0, col = 0;
  // Cell records start with their position. The narrow layout has a one-byte column and a row with
  // the high byte first (01 02 is row 258); the others have two little-endian words, column first.
  // The layout depends on version_, so the type 0 record must come before the cells.
  if ((type >= 13 && type <= 16) || type == 51) {
    if (len < 4) return;
    if (narrow) {
      col = d[1];
      row = d[2] * 256 + d[3];
    } else {
      col = LeU16(d);
      row = LeU16(d + 2);
    }
  }
  switch (type) {
    case 0: {
      const uint16_t v = len >= 2 ? LeU16(d) : 0;
      if (v == 257 || v == 4097 || v == 20768)
        version_ = qvWQ1;
      else if (v == 258 || v == 4098 || v == 20769)
        version_ = qvWQ2;
      else if (v == 2571)
        version_ = qvWKQ;
      else if (v == 4103)
        version_ = qvWB3;
      else
        throw ESpreadSheetError("File is not a QuattroPro file");
      return;
    }
    case 6:
      if (len >= 8 && OnDimensions) OnDimensions(*this, 0, LeU16(d + 2), LeU16(d + 6), LeU16(d), LeU16(d + 4));
      return;
    case 8: ColumnWidths(d, len); return;
    case 13: {
      // The value fills the last two bytes in either form: bytes 6 and 7 of an 8-byte record,
      // bytes 5 and 6 of a 7-byte one.
      const int64_t at = len == 8 ? 6 : 5;
      if (len >= at + 2) Cell(currentSheet_, row, col, int64_t{LeU16(d + at)}, ictInteger);
      return;
    }
    case 14: {
      const int64_t at = narrow ? 5 : 6;
      if (len >= at + 8) Cell(currentSheet_, row, col, SheetDouble(d + at), ictDecimal);
      return;
    }
    case 15:
    case 51: {
      // Where the text starts, and whether a last byte is left out, depends on the version. For a
      // short record count is zero or negative, and the test below then stores nothing.
      int64_t from = 6, count = len - 7;
      if (version_ == qvWQ1)
        from = 7, count = len - 7;
      else if (version_ == qvWQ2)
        from = 8, count = len - 8;
      else if (version_ == qvWB3)
        from = 7, count = len - 8;
      if (count > 0 && from + count <= len) Cell(currentSheet_, row, col, ByteText(d, from, from + count), ictString);
      return;
    }
    case 16:
      if (narrow) {
        // A formula result that is not a number is stored as 0.0.
        if (len >= 13)
          Cell(currentSheet_, row, col, SheetNotANumber(SheetBits(d + 5)) ? 0.0 : SheetDouble(d + 5), ictDecimal);
        return;
      }
      if (len < 6) return;
      // In the wide layout byte 5 tells the kind of result: 0 a double, 5 a 16-bit integer, 6 text
      // up to the end of the record. Other kinds store no cell.
      switch (d[5]) {
        case 0:
          if (len >= 14)
            Cell(currentSheet_, row, col, SheetNotANumber(SheetBits(d + 6)) ? 0.0 : SheetDouble(d + 6), ictDecimal);
          break;
        case 5:
          if (len >= 8) Cell(currentSheet_, row, col, int64_t{LeU16(d + 6)}, ictInteger);
          break;
        case 6: Cell(currentSheet_, row, col, ByteText(d, 6, len), ictString); break;
        default: break;
      }
      return;
    case 202:
      currentSheet_ = d[0];
      // A sheet is started only when its number lies beyond those present; otherwise the record
      // just switches back to it.
      if (currentSheet_ >= static_cast<int>(Sheets().size())) SheetStart(SheetCaption(currentSheet_), currentSheet_);
      return;
    case 204: {
      // One closing zero byte, if present, is not part of the name.
      int64_t end = d[len - 1] == 0 ? len - 1 : len;
      if (currentSheet_ < static_cast<int>(Sheets().size())) GetSheet(currentSheet_).Name = ByteText(d, 0, end);
      return;
    }
    default: return;
  }
}

// An index outside the table gives a visible placeholder instead of failing: 26 becomes
// "#0000001A".
std::u16string TQuattroPro::TableString(uint32_t index) const {
  if (index < static_cast<uint32_t>(strings_.Count())) return strings_.Get(static_cast<int>(index));
  char hex[16];
  std::snprintf(hex, sizeof hex, "#%08X", index);
  return plat::Utf8ToUtf16(hex);
}

void TQuattroPro::WorkbookRecord(uint16_t type, const uint8_t* d, int64_t len) {
  int64_t row = 0, col = 0;
  // These types share a position of six bytes: a 16-bit column, then a 32-bit row.
  if (type == 3074 || (type >= 3184 && type <= 3190)) {
    if (len < 6) return;
    col = LeU16(d);
    row = LeU32(d + 2);
  }
  switch (type) {
    case 1: version_ = qvQP9; return;
    case 5: {
      int64_t next = 0;
      SummaryInformation.Author = StringEntry(d, len, 0, &next);
      SummaryInformation.LastAuthor = StringEntry(d, len, next);
      return;
    }
    case 1031: {
      if (len < 4) return;
      uint32_t count = LeU32(d);
      // Entries start at byte 12. Unreadable ones are added as empty strings, since cells refer to
      // strings by index.
      int64_t p = 12;
      // Each entry takes at least 4 bytes, so the data bounds the count.
      for (uint32_t i = 0; i < count && p < len; ++i) strings_.Add(StringEntry(d, len, p, &p));
      return;
    }
    case 1537: {
      if (len < 2) return;
      currentSheet_ = LeU16(d);
      std::u16string name = StringEntry(d, len, 18);
      // A record too short to hold the name also gives an empty string, and so gets the numbered
      // caption.
      if (name.empty()) name = SheetCaption(currentSheet_);
      if (currentSheet_ >= static_cast<int>(Sheets().size())) SheetStart(name, currentSheet_);
      return;
    }
    case 1588:
      if (len >= 6 && OnColumnWidth) OnColumnWidth(*this, currentSheet_, LeU16(d), LeU16(d + 4) / 256.0);
      return;
    case 2561:
      // Opens the column that later cell blocks fill; type 2562 closes it. The blocks carry rows
      // but no column of their own.
      if (len >= 2) currentColumn_ = LeU16(d);
      return;
    case 2562: currentColumn_ = -1; return;
    case 2564: ColumnWidths(d, len); return;
    case 3073: CellBlock(d, len); return;
    case 3074: Cell(currentSheet_, row, col, ByteText(d, 4, len), ictString); return;
    case 3186: Cell(currentSheet_, row, col, ByteText(d, 7, len), ictString); return;
    case 3187:
      if (len >= 8) Cell(currentSheet_, row, col, int64_t{LeU16(d + 6)}, ictInteger);
      return;
    case 3188:
    case 3189:
      if (len >= 14) Cell(currentSheet_, row, col, SheetDouble(d + 6), ictDecimal);
      return;
    case 3190:
      if (len >= 14)
        Cell(currentSheet_, row, col, SheetNotANumber(SheetBits(d + 6)) ? 0.0 : SheetDouble(d + 6), ictDecimal);
      return;
    default: return;
  }
}

// Unpacks one run-length coded stretch of the open column. After the first row and the row count
// come runs, each a control byte, an optional format, an optional repeat count and the values.
void TQuattroPro::CellBlock(const uint8_t* d, int64_t len) {
  if (len < 8) return;
  const int64_t first = LeU32(d), rows = LeU32(d + 4);
  const int64_t maxRows = Budget().MaxRows;
  int64_t p = 8, done = 0;
  while (done < rows && p < len) {
    // Bit 7 announces a format word, bit 6 a count word, and the low five bits are the kind. So 42
    // 03 00 is three values of kind 2, for three successive rows. A control byte is consumed on
    // each pass, so even a count of zero cannot stall the loop.
    const uint8_t b = d[p++];
    int32_t format = 0;
    if (b & 0x80) {
      if (p + 2 > len) break;
      format = LeU16(d + p);
      p += 2;
    }
    int64_t n = 1;
    if (b & 0x40) {
      if (p + 2 > len) break;
      n = LeU16(d + p);
      p += 2;
    }
    const int kind = b & 31;
    // Bytes each value takes, by kind. Kind 8 occupies 14, of which only the first four are read
    // below.
    static constexpr int kWidth[32] = {0, 0, 2, 2, 4, 8, 2, 4, 14, 0, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 2, 0};
    const int width = kWidth[kind];
    const bool stores = currentColumn_ >= 0 && currentColumn_ < Budget().MaxColumns;
    if (width == 0 && (kind != 31 || !stores)) {  // runs that store nothing are passed over whole
      done += n;
      continue;
    }
    for (int64_t i = 0; i < n; ++i) {
      const int64_t row = first + done + i;
      // A run of kind 31 has no data behind it, so a few bytes can claim 65535 cells; the row
      // limit, not the data, has to end it.
      if (width == 0 && row >= maxRows) break;  // every later value of the run lies beyond the rows too
      if (p + width > len) break;
      const uint8_t* v = d + p;
      p += width;
      switch (kind) {
        case 2: Cell(currentSheet_, row, currentColumn_, int64_t{LeU16(v)}, ictInteger, format); break;
        // Kind 3 stores the magnitude of a negative integer: 5 is read as -5.
        case 3: Cell(currentSheet_, row, currentColumn_, -int64_t{LeU16(v)}, ictInteger, format); break;
        case 4:
        case 5:
        case 8: Cell(currentSheet_, row, currentColumn_, SheetPackedNumber(LeU32(v)), ictDecimal, format); break;
        // Kinds 6 and 7 are string table indexes of 16 and 32 bits, so the type 1031 record must
        // come before the blocks that use it.
        case 6: Cell(currentSheet_, row, currentColumn_, TableString(LeU16(v)), ictString, format); break;
        case 7: Cell(currentSheet_, row, currentColumn_, TableString(LeU32(v)), ictString, format); break;
        case 30:
          Cell(currentSheet_, row, currentColumn_, u"#ERR" + plat::Utf8ToUtf16(std::to_string(LeU16(v))), ictString,
               format);
          break;
        case 31: Cell(currentSheet_, row, currentColumn_, std::u16string(u"#unknown#"), ictString, format); break;
        default: break;
      }
    }
    done += n;
  }
}
