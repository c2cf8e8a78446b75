// Test support: XLSX packages assembled from XML strings. ZipOf writes the parts through the archive layer
// (libarchive's ZIP writer) into a temporary folder and answers the package's bytes; PackageOf wraps sheet
// bodies into a package with the workbook, its relationships and optional shared strings and styles.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "convert/FileBytes.h"
#include "platform/archive.h"
#include "platform/strings.h"
#include "support/TestFolders.h"

namespace xlsx {

using TParts = std::vector<std::pair<std::string, std::string>>;

inline std::string ZipOf(const TParts& Parts) {
  testsupport::TTempFolder t{testsupport::TReachableByOthers{}};  // a unique folder: callers may hold one too
  std::vector<plat::TArchiveWriteItem> items;
  int n = 0;
  for (const auto& [name, text] : Parts) {
    const std::string leaf = "part" + std::to_string(n++);
    filebytes::WriteFile(t.Bytes(leaf), text);
    plat::TArchiveWriteItem item;
    item.File = t.Name(leaf);
    item.RawName = name;
    items.push_back(item);
  }
  plat::WriteArchiveFile(t.Name("out.zip"), plat::TArchiveWriteFormat::Zip, u"", items);
  return filebytes::ReadFile(t.Path() / "out.zip");
}

inline std::string SheetXml(const std::string& SheetData) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<sheetData>" +
         SheetData + "</sheetData></worksheet>";
}

inline constexpr char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Sheets as (name, part name under xl/, sheetData body); every sheet gets a relationship rIdN.
struct TSheetSpec {
  std::string Name;
  std::string Part;
  std::string Data;
};

inline TParts PackageParts(const std::vector<TSheetSpec>& Sheets, const std::string& SharedStrings = "",
                           const std::string& Styles = "") {
  TParts parts;
  parts.emplace_back("[Content_Types].xml",
                     "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                     "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
  std::string wb = "<?xml version=\"1.0\"?><workbook xmlns:r=\"" + std::string(kRelNs) + "\"><sheets>";
  std::string rels = "<?xml version=\"1.0\"?><Relationships>";
  for (size_t i = 0; i < Sheets.size(); ++i) {
    const std::string id = "rId" + std::to_string(i + 1);
    wb += "<sheet name=\"" + Sheets[i].Name + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"" + id + "\"/>";
    rels += "<Relationship Id=\"" + id + "\" Type=\"" + kRelNs + "worksheet\" Target=\"" + Sheets[i].Part + "\"/>";
    parts.emplace_back("xl/" + Sheets[i].Part, SheetXml(Sheets[i].Data));
  }
  wb += "</sheets></workbook>";
  rels += "</Relationships>";
  parts.emplace_back("xl/workbook.xml", wb);
  parts.emplace_back("xl/_rels/workbook.xml.rels", rels);
  if (!SharedStrings.empty()) parts.emplace_back("xl/sharedStrings.xml", SharedStrings);
  if (!Styles.empty()) parts.emplace_back("xl/styles.xml", Styles);
  return parts;
}

}  // namespace xlsx
