// Builders of old document and spreadsheet files for tests: WordPerfect 6 documents, Windows Write
// documents, Lotus 1-2-3 and Quattro Pro record files and Quattro Pro compound workbooks, laid out byte by
// byte as the readers expect them. Test-only code: it trusts its caller.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CompoundFileWriter.h"

namespace testsupport {

inline std::string Le16(uint32_t v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}; }
inline std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
inline std::string LeDouble(double d) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);
  return s;
}
inline std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// A WordPerfect 6 document: the 24-byte prefix (document area right after it, file size at 20) and body.
inline std::string BuildWordPerfect(const std::string& body, uint16_t encryptionKey = 0, int majorVersion = 2,
                                    int minorVersion = 1) {
  std::string prefix = "\xFFWPC" + Le32(24) + Bytes({1, 0x0A, majorVersion, minorVersion}) + Le16(encryptionKey) +
                       Le16(0) + Le32(0) + Le32(static_cast<uint32_t>(24 + body.size()));
  return prefix + body;
}

struct TWriteParagraph {
  std::string Text;   // with its own CR LF
  uint8_t Flags = 0;  // byte 17 of the properties: 0x10 picture, 0x02 / 0x04 running head or foot
};

// A Write document: header, text, one character page and one paragraph page (at most 20 paragraphs).
inline std::string BuildWrite(const std::vector<TWriteParagraph>& paragraphs) {
  std::string text;
  for (const auto& p : paragraphs) text += p.Text;
  const uint32_t fcMac = static_cast<uint32_t>(128 + text.size());
  const uint32_t pnChar = (fcMac + 127) / 128, pnPara = pnChar + 1;
  std::string header = Le16(0xBE31) + Le16(0) + Le16(0xAB00) + std::string(8, '\0') + Le32(fcMac) + Le16(pnPara);
  header.resize(128, '\0');
  std::string file = header + text;
  file.resize(pnChar * 128, '\0');
  std::string charPage = Le32(128) + Le32(fcMac) + Le16(0xFFFF);
  charPage.resize(127, '\0');
  charPage.push_back(1);
  std::string paraPage = Le32(128);
  uint32_t pos = 128;
  for (const auto& p : paragraphs) {
    pos += static_cast<uint32_t>(p.Text.size());
    paraPage += Le32(pos) + Le16(p.Flags ? 96 : 0xFFFF);  // properties at page byte 100
  }
  paraPage.resize(100, '\0');
  std::string props(18, '\0');
  props[0] = 18;
  props[17] = 0;
  paraPage += props;
  paraPage.resize(127, '\0');
  paraPage.push_back(static_cast<char>(paragraphs.size()));
  // Paragraphs with flags share one property block; the flags of the last such paragraph are used.
  for (const auto& p : paragraphs)
    if (p.Flags) paraPage[100 + 17] = static_cast<char>(p.Flags);
  return file + charPage + paraPage;
}

// A record of a Lotus or Quattro Pro record file: type, length, data.
inline std::string SheetRecord(uint16_t type, const std::string& data) {
  return Le16(type) + Le16(static_cast<uint32_t>(data.size())) + data;
}

// Lotus cells of the column-and-row layout (WKS, WK1): format byte, column, row.
inline std::string LotusAddress1(uint16_t col, uint16_t row) { return std::string(1, '\xFF') + Le16(col) + Le16(row); }
// Lotus cells of the sheet layout (WK3, WK4): row, sheet, column.
inline std::string LotusAddress3(uint16_t row, uint8_t sheet, uint8_t col) {
  return Le16(row) + std::string(1, char(sheet)) + std::string(1, char(col));
}

// Quattro Pro record-file cell address: WQ1 (format, column byte, row high, row low); other versions
// column and row as 16-bit words.
inline std::string QuattroAddressWQ1(uint8_t col, uint16_t row) { return Bytes({0xFF, col, row >> 8, row & 0xFF}); }
inline std::string QuattroAddress(uint16_t col, uint16_t row) { return Le16(col) + Le16(row); }

// A workbook string entry: length, flag byte, text and a terminating zero.
inline std::string QuattroStringEntry(const std::string& text) {
  return Le16(static_cast<uint32_t>(text.size())) + std::string(1, '\0') + text + std::string(1, '\0');
}

// A Quattro Pro workbook: the records in a compound file's stream.
inline std::string BuildQuattroWorkbook(const std::string& records,
                                        const std::u16string& stream = u"NativeContent_MAIN") {
  TCompoundFileWriter writer;
  writer.AddStream(0, stream, records);
  return writer.Build();
}

}  // namespace testsupport
