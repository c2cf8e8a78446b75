// The XLSX package reader: reads an Office Open XML spreadsheet (a ZIP of XML parts, held in memory) into the
// workbook model: the sheets and their names, every cell with its value or cached formula result and its
// format index, the shared strings, the number formats and cell formats, the dimension and merged areas.
//
// The parts are read in a fixed order: content types, styles, shared strings, the workbook's relationships,
// the workbook, then one worksheet part per sheet. Those first parts are inflated whole in a first pass over
// the ZIP, except the shared strings, streamed where the pass meets them (they depend on no other part); the
// worksheet parts, which hold nearly all of a package, are streamed in a second pass: inflated in blocks and
// tokenized as they come, so memory follows the cells read, not the size of the XML. A sheet's part is found
// through the relationship its `sheet` element names; only when that leads nowhere is the numbered part
// "xl/worksheets/sheetN.xml" of its position used. Relationships of types the reader does not know are
// ignored. The package is inflated under budgets (per part, per package and relative to the package's size),
// so a ZIP bomb fails as damaged input.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "converters/XLSXMLExcel4.h"

class TXLSReadWriteII4;
class TSheet;

// The inflation budgets of one package load; tests lower them. The worksheet parts are streamed, so the caps
// bound the work a package can ask for rather than memory: a part may hold a million rows of several cells.
struct TXLSXBudget {
  int64_t MaxPartBytes = int64_t(1) << 30;
  int64_t MaxPackageBytes = int64_t(2) << 30;
  // The inflated parts may hold at most this many times the package's size (but always MinPackageBytes).
  int64_t MaxRatio = 200;
  int64_t MinPackageBytes = int64_t(16) << 20;
};

inline constexpr std::u16string_view kMsgXLSXDamaged = u"The package is damaged: ";

// One package relationship: its type after the last "/", its target as written and the target mode.
struct TXMLRelation {
  std::string Id;
  std::string RelType;
  std::string Target;
  bool External = false;
};

class TXLSRead2007XML : public TXLSReadExcelXMLStream {
 public:
  explicit TXLSRead2007XML(TXLSReadWriteII4& XLS, const TXLSXBudget& Budget = {});
  // Reads the whole package Zip into the workbook, whose sheets must be empty. Raises EXLSError (damaged or
  // over budget packages, and the messages of the parts).
  void LoadFromStream(std::string_view Zip);

 protected:
  void ElementBegin(TExXMLTag& Tag) override;
  bool ElementEnd(TExXMLTag& Tag) override;

 private:
  enum TXLSXMLSubStream : uint8_t {
    xxssNone,
    xxssContentTypes,
    xxssWorkbook,
    xxssWorkbookRels,
    xxssStyles,
    xxssSheet,
    xxssSST
  };
  void ReadPart(const std::string& Name, TXLSXMLSubStream Kind);
  bool EndWorkbook(TExXMLTag& Tag);
  bool EndStyles(TExXMLTag& Tag);
  bool EndSheet(TExXMLTag& Tag);
  void ReadSST(TExXMLTag& Si);
  // The texts of Parent's `t` children and of its runs' `t` children joined (phonetic runs left out).
  const std::u16string& RunsText(const TExXMLTag& Parent);
  void ReadCell(TExXMLTag& C);
  void ReadRelationship(TExXMLTag& Tag);

  TXLSReadWriteII4& FXLS;
  TXLSXBudget FBudget;
  TXLSXMLSubStream FCurrStream = xxssNone;
  TSheet* FCurrSheet = nullptr;
  std::map<std::string, std::string, std::less<>> FParts;  // the workbook's own parts, inflated, by name
  std::set<std::string, std::less<>> FNames;               // the names of the other parts
  std::map<std::string, TXMLRelation, std::less<>> FWorkbookRels;
  struct TSheetEntry {
    std::string Name;
    std::string RelId;
  };
  std::vector<TSheetEntry> FSheetEntries;
  std::u16string FText16;  // RunsText's buffer
};

// The part a relationship's Target names, relative to the folder of the source part (Base, e.g. "xl/").
std::string ResolvePartName(std::string_view Base, std::string_view Target);
