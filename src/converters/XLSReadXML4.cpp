// The XLSX package reader (see XLSReadXML4.h).
#include "converters/XLSReadXML4.h"

#include <algorithm>

#include "converters/XLSReadWriteII4.h"
#include "converters/XLSSheet4.h"
#include "converters/XLSUtils4.h"
#include "platform/archive.h"
#include "platform/strings.h"

namespace {

// Element and attribute names become integer ids at compile time, so the handlers below compare
// ints for each tag instead of strings. A new element or attribute needs its id here first.
constexpr int kElC = XMLElementId("c"), kElF = XMLElementId("f"), kElV = XMLElementId("v"), kElIs = XMLElementId("is"),
              kElT = XMLElementId("t"), kElR = XMLElementId("r"), kElSi = XMLElementId("si"),
              kElSst = XMLElementId("sst"), kElRow = XMLElementId("row"), kElSheet = XMLElementId("sheet"),
              kElNumFmts = XMLElementId("numFmts"), kElNumFmt = XMLElementId("numFmt"),
              kElFonts = XMLElementId("fonts"), kElFont = XMLElementId("font"), kElCellXfs = XMLElementId("cellXfs"),
              kElXf = XMLElementId("xf"), kElRelationship = XMLElementId("Relationship"),
              kElDimension = XMLElementId("dimension");
constexpr int kAtR = XMLAttributeId("r"), kAtS = XMLAttributeId("s"), kAtT = XMLAttributeId("t"),
              kAtName = XMLAttributeId("name"), kAtRId = XMLAttributeId("r:id"),
              kAtNumFmtId = XMLAttributeId("numFmtId"), kAtFormatCode = XMLAttributeId("formatCode"),
              kAtId = XMLAttributeId("Id"), kAtType = XMLAttributeId("Type"), kAtTarget = XMLAttributeId("Target"),
              kAtTargetMode = XMLAttributeId("TargetMode"), kAtRef = XMLAttributeId("ref"),
              kAtSi = XMLAttributeId("si"), kAtAca = XMLAttributeId("aca"), kAtBx = XMLAttributeId("bx"),
              kAtCa = XMLAttributeId("ca"), kAtDel1 = XMLAttributeId("del1"), kAtDel2 = XMLAttributeId("del2"),
              kAtDt2D = XMLAttributeId("dt2D"), kAtDtr = XMLAttributeId("dtr");

// Model cell format of the package's cell xf number k.
constexpr int kFirstPackageFormat = 21;
constexpr int kMaxRows = 1048576;

std::u16string Text(std::string_view S) { return plat::Utf8ToUtf16(S); }

// Filters the ZIP entries: media, printer settings and other binary parts are not inflated. The
// match is case-sensitive.
bool WantedPart(std::string_view Name) { return Name.ends_with(".xml") || Name.ends_with(".rels"); }

// Maps a cell's or row's style number to the model's format index by adding 21: s="0" gives 21,
// s="3" gives 24. S is clamped to 0..65514 first, so the sum stays within 65535 and the narrowing
// to uint16_t loses nothing. The mapping holds only if EndStyles adds the package's formats right
// after 21 existing ones.
uint16_t FormatOf(int64_t S) {
  const int64_t f = std::clamp<int64_t>(S, 0, 0xFFFF - kFirstPackageFormat) + kFirstPackageFormat;
  return static_cast<uint16_t>(f);
}

}  // namespace

// Joins Base and Target, then rebuilds the path segment by segment, dropping empty and "."
// segments. A leading "/" makes Target absolute and Base is ignored. With Base "xl/",
// "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", "/xl/a.xml" gives "xl/a.xml" and
// "../a.xml" gives "a.xml". The result has no leading slash, which is how FParts is looked up.
std::string ResolvePartName(std::string_view Base, std::string_view Target) {
  std::string path;
  if (!Target.empty() && Target[0] == '/')
    path = Target.substr(1);
  else
    path = std::string(Base) + std::string(Target);
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string seg = path.substr(start, slash - start);
    if (seg == "..") {
      // A ".." with nothing left to remove is ignored, so the path cannot climb above the package
      // root.
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

TXLSRead2007XML::TXLSRead2007XML(TXLSReadWriteII4& XLS, const TXLSXBudget& Budget) : FXLS(XLS), FBudget(Budget) {}

// Inflates the wanted parts into FParts, then parses them one at a time through ReadPart.
// ProcessDoc calls back into ElementBegin and ElementEnd, and FCurrStream tells those which part
// they are in. The workbook part creates the sheets and FSheetEntries in step, and the loop then
// fills sheet i from the part entry i leads to.
void TXLSRead2007XML::LoadFromStream(std::string_view Zip) {
  const int64_t size = static_cast<int64_t>(Zip.size());
  // Works out how many inflated bytes are allowed. Comparing with the quotient first avoids an
  // overflow in size * MaxRatio. With the default budget a 1 MiB package may inflate to 200 MiB, a
  // 10 KiB one is raised to the 16 MiB minimum, and anything above about 10.7 MiB gets the 2 GiB
  // cap.
  int64_t total = size > FBudget.MaxPackageBytes / std::max<int64_t>(FBudget.MaxRatio, 1) ? FBudget.MaxPackageBytes
                                                                                          : size * FBudget.MaxRatio;
  total = std::min(std::max(total, FBudget.MinPackageBytes), FBudget.MaxPackageBytes);
  try {
    for (plat::TArchiveMemoryEntry& e : plat::ReadZipMemoryEntries(Zip, WantedPart, FBudget.MaxPartBytes, total))
      FParts[e.RawName] = std::move(e.Data);
  } catch (const plat::EArchiveError& e) {
    // The archive error is turned into EXLSError, so callers have one error type to handle for
    // damaged packages.
    throw EXLSError(std::u16string(kMsgXLSXDamaged) + e.Message());
  }
  ReadPart("[Content_Types].xml", xxssContentTypes);
  ReadPart("xl/styles.xml", xxssStyles);
  // The strings must be in the table before any sheet is read, because cells of type "s" refer to
  // them by index.
  ReadPart("xl/sharedStrings.xml", xxssSST);
  ReadPart("xl/_rels/workbook.xml.rels", xxssWorkbookRels);
  ReadPart("xl/workbook.xml", xxssWorkbook);
  // Each sheet's part: through its relationship, else by its position.
  for (size_t i = 0; i < FSheetEntries.size(); ++i) {
    std::string part;
    auto rel = FWorkbookRels.find(FSheetEntries[i].RelId);
    if (rel != FWorkbookRels.end()) {
      if (rel->second.RelType != "worksheet") continue;  // a chart or dialog sheet: no cells
      part = ResolvePartName("xl/", rel->second.Target);
    }
    // Without a usable relationship the position decides: the first sheet falls back to
    // xl/worksheets/sheet1.xml. If that part is missing too, ReadPart returns at once and the
    // sheet stays empty.
    if (part.empty() || !FParts.contains(part)) part = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    FCurrSheet = FXLS.Sheets()[static_cast<int>(i)];
    ReadPart(part, xxssSheet);
  }
  FCurrSheet = nullptr;
}

void TXLSRead2007XML::ReadPart(const std::string& Name, TXLSXMLSubStream Kind) {
  auto it = FParts.find(Name);
  // An absent part is no error, so a package without shared strings or styles can still be read.
  if (it == FParts.end()) return;
  FCurrStream = Kind;
  const std::string data = std::move(it->second);
  FParts[Name].clear();  // keeps the name for lookups, frees the text once read
  ProcessDoc(data, Name);
  FCurrStream = xxssNone;
}

// Runs at the opening tag, so the table is prepared before the first si inside it reaches AddXML.
void TXLSRead2007XML::ElementBegin(TExXMLTag& Tag) {
  if (Tag.Id() == kElSst) FXLS.SST().BeginXML();
}

// Dispatches on the part being read, since the same element name can mean different things in
// different parts: `r`, `t` and `font` are examples. A handler runs at the closing tag, when the
// children are already collected in Tag.
bool TXLSRead2007XML::ElementEnd(TExXMLTag& Tag) {
  switch (FCurrStream) {
    case xxssWorkbook: return EndWorkbook(Tag);
    case xxssWorkbookRels:
      if (Tag.Id() == kElRelationship) ReadRelationship(Tag);
      return false;
    case xxssStyles: return EndStyles(Tag);
    case xxssSST:
      if (Tag.Id() == kElSi) {
        ReadSST(Tag);
        return true;
      }
      return false;
    case xxssSheet: return EndSheet(Tag);
    default: return false;
  }
}

void TXLSRead2007XML::ReadRelationship(TExXMLTag& Tag) {
  const std::string& type = Tag.ValReqString(kAtType);
  TXMLRelation rel;
  rel.Id = Tag.ValReqString(kAtId);
  const size_t slash = type.rfind('/');
  // Keeps only the text after the last slash, so a type ending in "/relationships/worksheet"
  // becomes "worksheet", whatever namespace precedes it. LoadFromStream compares against this
  // short form.
  rel.RelType = slash == std::string::npos ? type : type.substr(slash + 1);
  rel.Target = Tag.ValReqString(kAtTarget);
  if (Tag.HasValue(kAtTargetMode)) {
    const std::string& mode = Tag.ValReqString(kAtTargetMode);
    if (mode != "None" && mode != "Internal" && mode != "External") throw EXLSError(u"Unknown Relation TargetMode");
    rel.External = mode == "External";
  }
  if (FWorkbookRels.contains(rel.Id)) throw EXLSError(u"Duplicate relation id");
  // The key is copied from rel.Id before rel is moved from, because a pair initialises its first
  // member before its second.
  FWorkbookRels.emplace(rel.Id, std::move(rel));
}

// Adds one model sheet and one FSheetEntries item per `sheet` element, always together, so both
// lists share their index. SetName raises if two sheets have the same name ignoring case. A
// missing r:id is stored as an empty id, which leaves the sheet's part to be found by position.
bool TXLSRead2007XML::EndWorkbook(TExXMLTag& Tag) {
  if (Tag.Id() != kElSheet) return false;
  TSheet* sheet = FXLS.Sheets().Add(wtSheet);
  sheet->SetName(Text(Tag.ValReqString(kAtName)));
  FSheetEntries.push_back({Tag.ValReqString(kAtName), Tag.ValDefString(kAtRId, "")});
  return true;
}

// Each collection is handled as a whole at its closing tag, and ClearTags then frees its children.
// Only `cellXfs` is taken for cell formats; `xf` elements under other parents are passed over,
// since counting them would shift every style number.
bool TXLSRead2007XML::EndStyles(TExXMLTag& Tag) {
  const int id = Tag.Id();
  if (id == kElNumFmts) {
    Tag.RequireChildren(kElNumFmt);
    for (const auto& f : Tag.Tags())
      FXLS.Formats().NumberFormats().AddSortedEx12(Text(f->ValReqString(kAtFormatCode)),
                                                   static_cast<int32_t>(f->ValReqInteger(kAtNumFmtId)));
    Tag.ClearTags();
  } else if (id == kElFonts) {
    Tag.RequireChildren(kElFont);
    for (size_t i = 0; i < Tag.Tags().size(); ++i) FXLS.AddFont();
    Tag.ClearTags();
  } else if (id == kElCellXfs) {
    Tag.RequireChildren(kElXf);
    for (const auto& xf : Tag.Tags()) {
      // Formats are appended in document order, and this order is what lets FormatOf turn a style
      // number into an index by addition alone.
      TCellFormat* f = FXLS.Formats().Add();
      f->SetNumberFormatIndex(static_cast<int32_t>(std::clamp<int64_t>(xf->ValDefInteger(kAtNumFmtId, 0), 0, 0xFFFF)));
    }
    Tag.ClearTags();
  }
  return false;
}

void TXLSRead2007XML::ReadSST(TExXMLTag& Si) {
  // Plain: the text of `t`; rich: the texts of the runs' `t` joined (the runs' fonts are not kept). Phonetic
  // runs are skipped: only direct `t` children and `t` children of `r` count.
  std::u16string text;
  for (const auto& child : Si.Tags()) {
    if (child->Id() == kElT) {
      text += child->AsString();
    } else if (child->Id() == kElR) {
      if (const TExXMLTag* t = child->FindTag(kElT)) text += t->AsString();
    }
  }
  // An si without any text is added as well. Skipping it would shift the index of every string
  // after it.
  FXLS.SST().AddXML(text);
}

bool TXLSRead2007XML::EndSheet(TExXMLTag& Tag) {
  const int id = Tag.Id();
  if (id == kElC) {
    ReadCell(Tag);
    return true;
  }
  if (id == kElRow) {
    const int64_t r = Tag.ValReqInteger(kAtR);
    const int64_t s = Tag.ValDefInteger(kAtS, -1);
    // Rows are numbered from 1 in the file and from 0 in the model, so r="5" sets row 4. Style 0
    // or no style is not recorded, which leaves the row without an entry of its own.
    if (r >= 1 && r <= kMaxRows && s > 0) FCurrSheet->SetRowFormat(static_cast<int>(r - 1), FormatOf(s));
    return true;
  }
  if (id == XMLElementId("col")) return true;  // widths and outline levels do not reach the text
  if (id == kElDimension) {
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    bool a1 = false, a2 = false, a3 = false, a4 = false;
    const std::u16string ref = Text(Tag.ValReqString(kAtRef));
    try {
      if (AreaStrToColRowAbs(ref, c1, r1, c2, r2, a1, a2, a3, a4, FXLS.Limits()) ||
          RefStrToColRowAbs(ref, c1, r1, a1, a2, FXLS.Limits())) {
        // A reference without a colon describes a single cell, so it serves as both corners: "B2"
        // gives first and last column and row of B2.
        if (ref.find(u':') == std::u16string::npos) {
          c2 = c1;
          r2 = r1;
        }
        FCurrSheet->SetFirstCol(static_cast<uint32_t>(std::max(c1, 0)));
        FCurrSheet->SetFirstRow(static_cast<uint32_t>(std::max(r1, 0)));
        FCurrSheet->SetLastCol(static_cast<uint32_t>(std::max(c2, 0)));
        FCurrSheet->SetLastRow(static_cast<uint32_t>(std::max(r2, 0)));
      }
    } catch (const EXLSError&) {
      // a damaged dimension is only a claim: the text is built from the cells
    }
  }
  return false;
}

// Turns one `c` element into a single write on FCurrSheet. The type attribute, the presence of `f`
// and the presence of `v` choose the call. Inline strings are settled first, then formulas, then
// plain values. A cell whose reference cannot be parsed or lies beyond the limits is dropped
// without failing the load.
void TXLSRead2007XML::ReadCell(TExXMLTag& C) {
  int col = -1, row = -1;
  const std::u16string ref = Text(C.ValReqString(kAtR));
  try {
    if (!RefStrToColRow(ref, col, row, FXLS.Limits())) return;  // beyond the sheet: dropped
  } catch (const EXLSError&) {
    return;
  }
  std::string type = C.ValDefString(kAtT, "n");
  const TExXMLTag* f = C.FindTag(kElF);
  const TExXMLTag* v = C.FindTag(kElV);
  const uint16_t fmt = FormatOf(C.ValDefInteger(kAtS, 0));
  TSheet& sh = *FCurrSheet;
  if (type == "inlineStr") {
    const TExXMLTag* is = C.FindTag(kElIs);
    if (!is) {
      sh.IntWriteBlank(col, row, fmt);
      return;
    }
    std::u16string text;
    for (const auto& child : is->Tags()) {
      if (child->Id() == kElT) text += child->AsString();
      if (child->Id() == kElR)
        if (const TExXMLTag* t = child->FindTag(kElT)) text += t->AsString();
    }
    sh.IntWriteSSTString(col, row, fmt, text);
    return;
  }
  // The marker "_" is no file type. For a cell without `f` it leads to the blank branch of the
  // last switch, so a cell that has only a style keeps its format.
  if (!v) type = "_";
  if (f) {
    if (!v) throw EXLSError(u"Unknown Excel XML formula type");
    TFormulaOptions opts = 0;
    const std::pair<int, TFormulaOption> kOpts[] = {{kAtAca, foACA},   {kAtBx, foBX},     {kAtCa, foCA},
                                                    {kAtDel1, foDEL1}, {kAtDel2, foDEL2}, {kAtDt2D, foDT2D},
                                                    {kAtDtr, foDTR}};
    // The foXXX values are bit positions, not masks, hence the shift.
    for (const auto& [at, bit] : kOpts)
      if (f->ValDefBoolean(at, false)) opts = static_cast<TFormulaOptions>(opts | (1u << bit));
    // Without an si attribute the value is 65535. The mask matches the 16-bit field in which the
    // cell stores the index.
    const int shared = static_cast<int>(f->ValDefInteger(kAtSi, 65535) & 0xFFFF);
    const std::u16string fmla = f->AsString();
    switch (type[0]) {
      case 'b': sh.WriteRawEx7BoolFormula(col, row, fmt, fmla, v->AsBoolean(), opts, shared); return;
      case 'e': {
        const TCellError e = TextToCellError(v->AsString());
        if (e == errError)  // a newer error text the table does not know: its text is kept
          sh.WriteRawEx7StrFormula(col, row, fmt, fmla, v->AsString(), opts, shared);
        else
          sh.WriteRawEx7ErrFormula(col, row, fmt, fmla, e, opts, shared);
        return;
      }
      case 'n': sh.WriteRawEx7NumFormula(col, row, fmt, fmla, v->AsFloat(), opts, shared); return;
      default:
        // Only the exact type "str" is accepted here as a text result; other types that reach this
        // branch raise.
        if (type != "str") throw EXLSError(u"Unknown Excel XML formula type");
        sh.WriteRawEx7StrFormula(col, row, fmt, fmla, v->AsString(), opts, shared);
        return;
    }
  }
  // Must come before the switch, which looks at the first letter only: "str" would otherwise be
  // taken for "s" and its text read as a shared string index.
  if (type == "str" || type == "d") {  // literal text (a date in ISO form stays as written)
    sh.IntWriteSSTString(col, row, fmt, v->AsString());
    return;
  }
  switch (type[0]) {
    case '_': sh.IntWriteBlank(col, row, fmt); return;
    case 'b': sh.IntWriteBoolean(col, row, fmt, v->AsBoolean()); return;
    case 'e': {
      const TCellError e = TextToCellError(v->AsString());
      // IntWriteError raises on errError, so an unknown error text has to be stored as a string
      // instead.
      if (e == errError)
        sh.IntWriteSSTString(col, row, fmt, v->AsString());
      else
        sh.IntWriteError(col, row, fmt, e);
      return;
    }
    case 'n': sh.IntWriteNumber(col, row, fmt, v->AsFloat()); return;
    case 's': sh.IntWriteSSTStringIndex(col, row, fmt, v->AsInteger()); return;
    default: throw EXLSError(u"Unknown Excel XML cell type");
  }
}
