// Builds small binary Word documents for tests: a "WordDocument" stream with a File Information Block and the
// piece text, a table stream with the piece table, optional property-set streams, all in a compound file made by
// TCompoundFileWriter.
//
// Pieces are stored one after the other from fcMin on, in the order given or in a chosen file order, so a test
// can tell a read through the piece table from a read of the plain run fcMin..fcMac. Compressed pieces are
// stored one byte per character (the character's low byte: tests use Latin-1 letters or pass bytes through
// CompressedBytes). Test-only code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CompoundFileWriter.h"

namespace testsupport {

struct TWordPieceSpec {
  std::u16string Text;
  bool Compressed = false;
  std::string CompressedBytes;  // when not empty: the stored bytes of a compressed piece (Text is ignored)
};

struct TWordDocSpec {
  std::vector<TWordPieceSpec> Pieces;
  // Where piece i is stored, as an index into the storage order; empty: the order of Pieces.
  std::vector<size_t> StoreOrder;
  uint16_t NFib = 0x00C1;
  uint16_t Flags = 0x0204;  // fComplex | fWhichTblStm
  uint16_t Lid = 0x0409;
  uint16_t WIdent = 0xA5EC;
  std::u16string TableName = u"1Table";
  std::u16string DocumentName = u"WordDocument";
  bool PropertyBlock = false;  // a property block (byte 1) before the piece table
  bool WithTable = true;
  unsigned SectorShift = 9;
  bool UseMiniStream = true;
  std::string SummaryInformation, DocumentSummaryInformation;  // stream bodies when not empty
};

inline constexpr uint32_t kWordTestFcMin = 1024;

// The "WordDocument" stream and the table stream of spec (with per-piece fcs written to fcs).
inline void BuildWordStreams(const TWordDocSpec& spec, std::string& document, std::string& table) {
  using W = TCompoundFileWriter;
  document.assign(kWordTestFcMin, '\0');
  const size_t n = spec.Pieces.size();
  std::vector<size_t> order = spec.StoreOrder;
  if (order.empty())
    for (size_t i = 0; i < n; ++i) order.push_back(i);
  std::vector<uint32_t> fcs(n);
  for (size_t i : order) {
    const TWordPieceSpec& p = spec.Pieces[i];
    uint32_t at = static_cast<uint32_t>(document.size());
    if (p.Compressed) {
      fcs[i] = (at * 2) | 0x40000000;
      if (!p.CompressedBytes.empty())
        document += p.CompressedBytes;
      else
        for (char16_t c : p.Text) document.push_back(static_cast<char>(c & 0xFF));
    } else {
      fcs[i] = at;
      for (char16_t c : p.Text) {
        document.push_back(static_cast<char>(c & 0xFF));
        document.push_back(static_cast<char>(c >> 8));
      }
    }
  }
  uint32_t fcMac = static_cast<uint32_t>(document.size());
  W::Set16(document, 0, spec.WIdent);
  W::Set16(document, 2, spec.NFib);
  W::Set16(document, 6, spec.Lid);
  W::Set16(document, 10, spec.Flags);
  W::Set32(document, 24, kWordTestFcMin);
  W::Set32(document, 28, fcMac);
  uint32_t ccp = 0;
  for (const TWordPieceSpec& p : spec.Pieces)
    ccp += static_cast<uint32_t>(p.CompressedBytes.empty() ? p.Text.size() : p.CompressedBytes.size());
  W::Set32(document, 76, ccp);
  // Piece table.
  table.clear();
  if (spec.PropertyBlock) {
    table.push_back(1);
    table.push_back(3);
    table.push_back(0);
    table += std::string("\x11\x22\x33", 3);
  }
  table.push_back(2);
  W::Put32(table, static_cast<uint32_t>(4 + 12 * n));
  uint32_t cp = 0;
  W::Put32(table, cp);
  for (const TWordPieceSpec& p : spec.Pieces) {
    cp += static_cast<uint32_t>(p.CompressedBytes.empty() ? p.Text.size() : p.CompressedBytes.size());
    W::Put32(table, cp);
  }
  for (size_t i = 0; i < n; ++i) {
    table.push_back(0);
    table.push_back(0);
    W::Put32(table, fcs[i]);
    table.push_back(0);
    table.push_back(0);
  }
  W::Set32(document, 418, 0);
  W::Set32(document, 422, static_cast<uint32_t>(table.size()));
}

inline std::string BuildWordFile(const TWordDocSpec& spec) {
  std::string document, table;
  BuildWordStreams(spec, document, table);
  TCompoundFileWriter writer(spec.SectorShift, spec.UseMiniStream);
  writer.AddStream(0, spec.DocumentName, document);
  if (spec.WithTable) writer.AddStream(0, spec.TableName, table);
  if (!spec.SummaryInformation.empty())
    writer.AddStream(0, std::u16string(1, u'\x05') + u"SummaryInformation", spec.SummaryInformation);
  if (!spec.DocumentSummaryInformation.empty())
    writer.AddStream(0, std::u16string(1, u'\x05') + u"DocumentSummaryInformation", spec.DocumentSummaryInformation);
  return writer.Build();
}

// A property-set stream with one section holding props: (identifier, type, value bytes).
struct TPropertySpec {
  uint32_t Id;
  uint32_t Type;
  std::string Value;
};
inline std::string BuildPropertySet(const std::vector<TPropertySpec>& props) {
  using W = TCompoundFileWriter;
  std::string s(48, '\0');
  W::Set16(s, 0, 0xFFFE);
  W::Set32(s, 24, 1);
  W::Set32(s, 44, 48);
  std::string section(8 + 8 * props.size(), '\0');
  std::string values;
  for (size_t i = 0; i < props.size(); ++i) {
    W::Set32(section, 8 + 8 * i, props[i].Id);
    W::Set32(section, 12 + 8 * i, static_cast<uint32_t>(section.size() + values.size()));
    W::Put32(values, props[i].Type);
    values += props[i].Value;
    while (values.size() % 4) values.push_back('\0');
  }
  W::Set32(section, 0, static_cast<uint32_t>(section.size() + values.size()));
  W::Set32(section, 4, static_cast<uint32_t>(props.size()));
  return s + section + values;
}

}  // namespace testsupport
