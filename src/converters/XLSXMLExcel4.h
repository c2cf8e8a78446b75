// The tree builder of the package reader: element and attribute names mapped to small ids through two fixed
// name tables (CRC-32 buckets), a tree of TExXMLTag elements holding their attributes by id, and the value
// readers the package reader uses. A descendant gets a hook when an element begins and one when it ends; when
// the end hook reports the element consumed, the ended element and its earlier siblings are freed at once, so
// a worksheet of a million rows never holds more than one row of elements.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "converters/XLSXML4.h"

inline constexpr int kXMLElementCount = 170;
inline constexpr int kXMLAttributeCount = 216;
inline constexpr int kXMLUnknownElement = 999;

inline constexpr std::array<std::string_view, kXMLElementCount> kXMLElementNames = {
    "Default",
    "Override",
    "Types",
    "alignment",
    "autoFilter",
    "b",
    "bgColor",
    "bookViews",
    "border",
    "borders",
    "bottom",
    "brk",
    "c",
    "calcPr",
    "cell",
    "cellStyle",
    "cellStyles",
    "cellStyleXfs",
    "cellWatches",
    "cellXfs",
    "cfRule",
    "cfvo",
    "charset",
    "col",
    "colBreaks",
    "color",
    "colors",
    "colorScale",
    "cols",
    "condense",
    "conditionalFormatting",
    "control",
    "controls",
    "customProperties",
    "customSheetView",
    "customSheetViews",
    "customWorkbookView",
    "customWorkbookViews",
    "dataConsolidate",
    "dataValidation",
    "dataValidations",
    "definedName",
    "definedNames",
    "diagonal",
    "dimension",
    "drawing",
    "dxf",
    "dxfs",
    "ext",
    "extend",
    "externalBook",
    "externalLink",
    "externalReference",
    "externalReferences",
    "extLst",
    "f",
    "family",
    "fgColor",
    "fileRecoveryPr",
    "fileSharing",
    "fileVersion",
    "fill",
    "fills",
    "filter",
    "filterColumn",
    "filters",
    "font",
    "fonts",
    "formula",
    "formula1",
    "formula2",
    "formula3",
    "formula4",
    "functionGroups",
    "gradientFill",
    "headerFooter",
    "horizontal",
    "hyperlink",
    "hyperlinks",
    "i",
    "ignoredError",
    "ignoredErrors",
    "indexedColors",
    "inputCells",
    "is",
    "left",
    "legacyDrawing",
    "legacyDrawingHF",
    "mergeCell",
    "mergeCells",
    "mruColors",
    "name",
    "numFmt",
    "numFmts",
    "oddFooter",
    "oddHeader",
    "oleObject",
    "oleObjects",
    "oleSize",
    "outline",
    "pageMargins",
    "pageSetup",
    "pageSetUpPr",
    "pane",
    "patternFill",
    "phoneticPr",
    "picture",
    "pivotCaches",
    "printOptions",
    "protectedRanges",
    "protection",
    "r",
    "Relationship",
    "Relationships",
    "rFont",
    "rgbColor",
    "right",
    "row",
    "rowBreaks",
    "rPr",
    "scenario",
    "scenarios",
    "scheme",
    "selection",
    "shadow",
    "sheet",
    "sheetCalcPr",
    "sheetData",
    "sheetDataSet",
    "sheetFormatPr",
    "sheetPr",
    "sheetProtection",
    "sheets",
    "sheetName",
    "sheetNames",
    "sheetView",
    "sheetViews",
    "si",
    "smartTagPr",
    "smartTags",
    "smartTagTypes",
    "sortState",
    "sortCondition",
    "sst",
    "stop",
    "strike",
    "styleSheet",
    "sz",
    "t",
    "tabColor",
    "tablePart",
    "tableParts",
    "tableStyle",
    "tableStyleElement",
    "tableStyles",
    "top",
    "u",
    "v",
    "webPublishing",
    "webPublishItems",
    "webPublishObjects",
    "vertAlign",
    "vertical",
    "workbook",
    "workbookPr",
    "workbookProtection",
    "workbookView",
    "worksheet",
    "x14:slicerStyles",
    "xf",
};
inline constexpr std::array<std::string_view, kXMLAttributeCount> kXMLAttributeNames = {
    "ContentType",
    "Extension",
    "PartName",
    "aca",
    "activeCell",
    "activePane",
    "activeTab",
    "activeSheetId",
    "alignWithMargins",
    "allowBlank",
    "applyAlignment",
    "applyBorder",
    "applyFill",
    "applyFont",
    "applyNumberFormat",
    "applyProtection",
    "appName",
    "auto",
    "autoPageBreaks",
    "backupFile",
    "baseColWidth",
    "bestFit",
    "blackAndWhite",
    "blank",
    "borderId",
    "bottom",
    "builtinId",
    "bx",
    "ca",
    "calcId",
    "calcOnSave",
    "cm",
    "codeName",
    "colId",
    "collapsed",
    "colorId",
    "comment",
    "copies",
    "current",
    "count",
    "customBuiltin",
    "customFormat",
    "customHeight",
    "customMenu",
    "customWidth",
    "defaultColWidth",
    "defaultGridColor",
    "defaultPivotStyle",
    "defaultRowHeight",
    "defaultSlicerStyle",
    "defaultTableStyle",
    "defaultThemeVersion",
    "degree",
    "del1",
    "del2",
    "description",
    "diagonalDown",
    "diagonalUp",
    "dt2D",
    "dtr",
    "dxfId",
    "enableFormatConditionsCalculation",
    "error",
    "errorStyle",
    "errorTitle",
    "firstSheet",
    "fillId",
    "filterMode",
    "fitToHeight",
    "fitToPage",
    "fontId",
    "footer",
    "formatCode",
    "formulaRange",
    "fullCalcOnLoad",
    "function",
    "functionGroupId",
    "gridLines",
    "gridLinesSet",
    "guid",
    "header",
    "help",
    "hidden",
    "horizontal",
    "horizontalCentered",
    "horizontalDpi",
    "ht",
    "Id",
    "id",
    "indent",
    "indexed",
    "iterateCount",
    "justifyLastLine",
    "lastEdited",
    "left",
    "iLevel",
    "localSheetId",
    "locked",
    "lowestEdited",
    "man",
    "manualBreakCount",
    "max",
    "maximized",
    "mc:Ignorable",
    "mergeInterval",
    "min",
    "minimized",
    "name",
    "numFmtId",
    "objects",
    "operator",
    "orientation",
    "outline",
    "outlineLevel",
    "outlineLevelRow",
    "pageOrder",
    "pane",
    "paperSize",
    "password",
    "patternType",
    "personalView",
    "ph",
    "pivot",
    "pivotButton",
    "position",
    "priority",
    "progId",
    "prompt",
    "promptTitle",
    "publishToServer",
    "quotePrefix",
    "r",
    "r:id",
    "readingOrder",
    "ref",
    "refMode",
    "refreshError",
    "relativeIndent",
    "rgb",
    "right",
    "rupBuild",
    "s",
    "scale",
    "scenarios",
    "selectLockedCells",
    "shapeId",
    "sheet",
    "sheetId",
    "shortcutKey",
    "show",
    "showRowColHeaders",
    "showDropDown",
    "showErrorMessage",
    "showGridLines",
    "showInputMessage",
    "showRuler",
    "showZeros",
    "shrinkToFit",
    "si",
    "spans",
    "sqref",
    "state",
    "statusbar",
    "stopIfTrue",
    "style",
    "t",
    "tabRatio",
    "tabSelected",
    "Target",
    "TargetMode",
    "textRotation",
    "theme",
    "thickBot",
    "thickTop",
    "tint",
    "tooltip",
    "top",
    "topLeftCell",
    "type",
    "Type",
    "uniqueCount",
    "uri",
    "user",
    "val",
    "vbProcedure",
    "vertical",
    "verticalCentered",
    "verticalDpi",
    "view",
    "width",
    "windowHeight",
    "windowWidth",
    "vm",
    "workbookParameter",
    "workbookViewId",
    "wrapText",
    "x14ac:dyDescent",
    "x14ac:knownFonts",
    "xfId",
    "xlm",
    "xml:space",
    "xmlns",
    "xmlns:xm",
    "xmlns:mc",
    "xmlns:r",
    "xmlns:x14",
    "xmlns:x14ac",
    "xSplit",
    "xWindow",
    "ySplit",
    "yWindow",
    "zeroHeight",
    "zoomScale",
    "zoomScaleNormal",
    "zoomScalePageLayoutView",
    "zoomScaleSheetLayoutView",
};

// The id of a name known at compile time (a name missing from its table does not compile).
consteval int XMLElementId(std::string_view Name) {
  for (size_t i = 0; i < kXMLElementNames.size(); ++i)
    if (kXMLElementNames[i] == Name) return static_cast<int>(i);
  throw "unknown element";
}
consteval int XMLAttributeId(std::string_view Name) {
  for (size_t i = 0; i < kXMLAttributeNames.size(); ++i)
    if (kXMLAttributeNames[i] == Name) return static_cast<int>(i);
  throw "unknown attribute";
}

// Run-time lookups through the CRC-32 buckets: -1 (attribute) or kXMLUnknownElement (element) when unknown.
int XMLElementIdOf(std::string_view Name);
int XMLAttributeIdOf(std::string_view Name);

struct TExXMLValue {
  int FId = 0;
  std::string FText;  // decoded UTF-8
};

class TExXMLTag {
 public:
  int Id() const { return FId; }
  const std::string& Name() const { return FName; }
  const std::string& Text() const { return FText; }
  TExXMLTag* Parent() const { return FParent; }
  const std::vector<std::unique_ptr<TExXMLTag>>& Tags() const { return FTags; }

  std::u16string AsString() const;
  int64_t AsInteger() const { return XMLStrToInt(FText, 0); }
  double AsFloat() const { return XMLStrToFloat(FText, 0); }
  bool AsBoolean() const { return FText == "1"; }

  bool HasValue(int ValId) const { return Find(ValId) != nullptr; }
  const TExXMLValue* Find(int ValId) const;
  std::string ValDefString(int ValId, std::string_view Default) const;
  int64_t ValDefInteger(int ValId, int64_t Default) const;
  double ValDefFloat(int ValId, double Default) const;
  bool ValDefBoolean(int ValId, bool Default) const;
  // Absent: "Required value missing: " and the attribute's name.
  const std::string& ValReqString(int ValId) const;
  int64_t ValReqInteger(int ValId) const;
  // The first child with that id, or nullptr.
  TExXMLTag* FindTag(int TagId) const;
  // Every child must have TagId, else "Unexpected tag %d, %s".
  void RequireChildren(int TagId) const;
  // The texts of this element (when its id is Id) and of its descendants, in document order, decoded.
  std::u16string GetAllText(int Id) const;
  void ClearTags() { FTags.clear(); }

 private:
  friend class TXLSReadExcelXMLStream;
  int FId = kXMLUnknownElement;
  std::string FName;
  std::string FText;
  TExXMLTag* FParent = nullptr;
  std::vector<TExXMLValue> FValues;  // the attributes known to the table, in document order
  std::vector<std::unique_ptr<TExXMLTag>> FTags;
};

class TXLSReadExcelXMLStream : public TXLSReadXML {
 public:
  TXLSReadExcelXMLStream();
  // Reads one whole part; DocName names it in messages. The tree of the previous part is dropped first.
  void ProcessDoc(std::string_view Data, std::string_view DocName);
  TExXMLTag& Root() { return FRoot; }

 protected:
  virtual void ElementBegin(TExXMLTag& Tag) { (void)Tag; }
  // True when the element is consumed: it and its earlier siblings are freed.
  virtual bool ElementEnd(TExXMLTag& Tag) = 0;

 private:
  void TagBegin(std::string_view Name, TXMLAttributes& Attributes, std::string_view Text, bool Empty) override;
  void TagEnd(std::string_view Name, bool Empty) override;
  TExXMLTag FRoot;
  TExXMLTag* FCurrTag = &FRoot;
  std::string FDocName;
};
