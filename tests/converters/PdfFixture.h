// Small PDF files written by the tests themselves: pages of text lines in any script, nothing downloaded.
//
// The text is shown with one composite font (Type0, Identity-H) that is not embedded: each distinct character
// gets its own two-byte code, and the font's ToUnicode map gives the character back, which is all a text
// extractor reads. Characters beyond the BMP map to their surrogate pair. The file has a correct cross-reference
// table, so damage done by a test (a truncated copy) is the only damage.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace pdffixture {

using TPage = std::vector<std::u16string>;  // lines from the top

inline std::string Hex4(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}

// A whole PDF file with the given pages.
inline std::string MakePdf(const std::vector<TPage>& pages) {
  // Codes for the characters, in order of first appearance (a surrogate pair is one character).
  std::map<std::u16string, unsigned> codes;
  std::vector<std::u16string> chars;
  auto codeOf = [&](const std::u16string& ch) {
    auto it = codes.find(ch);
    if (it != codes.end()) return it->second;
    chars.push_back(ch);
    return codes[ch] = static_cast<unsigned>(chars.size());
  };
  std::vector<std::string> contents;
  for (const TPage& page : pages) {
    std::string content;
    int y = 760;
    for (const std::u16string& line : page) {
      std::string hex;
      for (size_t i = 0; i < line.size(); ++i) {
        size_t n = (line[i] >= 0xD800 && line[i] < 0xDC00 && i + 1 < line.size()) ? 2 : 1;
        hex += Hex4(codeOf(line.substr(i, n)));
        i += n - 1;
      }
      content += "BT /F1 12 Tf 72 " + std::to_string(y) + " Td <" + hex + "> Tj ET\n";
      y -= 20;
    }
    contents.push_back(content);
  }
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  for (size_t start = 0; start < chars.size(); start += 100) {
    size_t end = std::min(chars.size(), start + 100);
    cmap += std::to_string(end - start) + " beginbfchar\n";
    for (size_t i = start; i < end; ++i) {
      std::string dst;
      for (char16_t u : chars[i]) dst += Hex4(u);
      cmap += "<" + Hex4(static_cast<unsigned>(i + 1)) + "> <" + dst + ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

  std::vector<std::string> objects;  // object i + 1
  std::string kids;
  for (size_t p = 0; p < pages.size(); ++p) kids += std::to_string(7 + 2 * p) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  objects.push_back(
      "<< /Type /Font /Subtype /Type0 /BaseFont /TvSans /Encoding /Identity-H "
      "/DescendantFonts [4 0 R] /ToUnicode 5 0 R >>");
  objects.push_back(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /TvSans "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
      "/FontDescriptor 6 0 R /DW 600 /CIDToGIDMap /Identity >>");
  objects.push_back("<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "endstream");
  objects.push_back(
      "<< /Type /FontDescriptor /FontName /TvSans /Flags 4 /FontBBox [0 -200 1000 900] "
      "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>");
  for (size_t p = 0; p < pages.size(); ++p) {
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents " +
        std::to_string(8 + 2 * p) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(contents[p].size()) + " >>\nstream\n" + contents[p] + "endstream");
  }
  std::string file = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(file.size());
    file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = file.size();
  file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    file += line;
  }
  file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return file;
}

}  // namespace pdffixture
