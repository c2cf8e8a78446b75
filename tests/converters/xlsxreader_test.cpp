// The XLSX route: the XML tokenizer and tag tree (references, quoting, comments, CDATA, xml:space, depth),
// and the package reader on packages assembled from XML strings (cell types, shared strings, sheets found
// through relationships, number formats, budgets, damaged input) and through the converter's file entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XlsxBuilder.h"
#include "convert/FileBytes.h"
#include "converters/XLSConvert.h"
#include "converters/XLSReadWriteII4.h"
#include "converters/XLSReadXML4.h"
#include "converters/XLSXMLExcel4.h"
#include "platform/strings.h"
#include "support/TestFolders.h"

using namespace xlsx;

namespace {

// A tree builder that keeps every element (nothing consumed) and records the ended ones in order.
class TRecorder : public TXLSReadExcelXMLStream {
 public:
  struct TSeen {
    std::string Name, Text;
    std::vector<std::pair<std::string, std::string>> Values;
  };
  std::vector<TSeen> Seen;

 protected:
  bool ElementEnd(TExXMLTag& Tag) override {
    TSeen s{Tag.Name(), Tag.Text(), {}};
    for (size_t i = 0; i < kXMLAttributeNames.size(); ++i)
      if (const TExXMLValue* v = Tag.Find(static_cast<int>(i)))
        s.Values.emplace_back(std::string(kXMLAttributeNames[i]), v->FText);
    Seen.push_back(std::move(s));
    return false;
  }
};

std::vector<TRecorder::TSeen> Parse(const std::string& Xml) {
  TRecorder r;
  r.ProcessDoc(Xml, "test.xml");
  return r.Seen;
}

std::u16string ErrorOf(const std::function<void()>& F) {
  try {
    F();
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"";
}

TEST(XmlTokenizer, DecodesStandardReferencesOnly) {
  // Each row differs from the old reader's three-character decoding on purpose (the sound form).
  const std::pair<const char*, const char*> cases[] = {
      {"&#065;", "A"},          {"a&amp;b", "a&b"},     {"&amp;lt;", "&lt;"},
      {"&#10;ab", "\nab"},      {"&#233;", "\xC3\xA9"}, {"&#x41;&#X42;", "AB"},
      {"&nbsp;", "&nbsp;"},     {"&#65x;", "&#65x;"},   {"&quot;&apos;&gt;", "\"'>"},
      {"&#0;", "\xEF\xBF\xBD"}, {"& alone", "& alone"}, {"&#x1F600;", "\xF0\x9F\x98\x80"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(DecodeXMLReferences(in), out) << in;
}

TEST(XmlTokenizer, NumbersIgnoreTheLocale) {
  EXPECT_EQ(XMLStrToFloat("1.5E3", -1), 1500);
  EXPECT_EQ(XMLStrToFloat(" -2.25 ", -1), -2.25);
  EXPECT_EQ(XMLStrToFloat("+7", -1), 7);
  EXPECT_EQ(XMLStrToFloat("abc", -1), -1);
  EXPECT_EQ(XMLStrToFloat("1,5", -1), -1);
  EXPECT_EQ(XMLStrToFloat("", -1), -1);
  EXPECT_EQ(XMLStrToInt("12", 0), 12);
  EXPECT_EQ(XMLStrToInt("12a", 0), 0);
}

TEST(XmlTokenizer, ElementsAttributesAndText) {
  const auto seen = Parse(
      "<?xml version=\"1.0\"?>\n<!-- a comment --><sheetData>"
      "<c r=\"A1\" s='3' t=\"s\"><v> 7 </v></c>"
      "<c r='B1' ><!-- inside --><v>x<![CDATA[ <&> ]]>y</v></c>"
      "<c r=\"C1\" hidden t=\"n\"/><?pi stuff?></sheetData>");
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].Name, "v");
  EXPECT_EQ(seen[0].Text, "7");
  EXPECT_EQ(seen[1].Name, "c");
  EXPECT_EQ(seen[1].Values, (std::vector<std::pair<std::string, std::string>>{{"r", "A1"}, {"s", "3"}, {"t", "s"}}));
  EXPECT_EQ(seen[2].Text, "x <&> y");  // a comment does not shift the tree; CDATA is text
  EXPECT_EQ(seen[3].Values.size(), 1u);
  // An attribute without a value is dropped; the others stay.
  EXPECT_EQ(seen[4].Values, (std::vector<std::pair<std::string, std::string>>{{"r", "C1"}, {"t", "n"}}));
  EXPECT_EQ(seen[5].Name, "sheetData");
}

TEST(XmlTokenizer, SingleQuotesProtectBlanksAndGreaterThan) {
  const auto seen = Parse("<numFmt numFmtId='164' formatCode='0 \"a>b\"'/>");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Values[0], (std::pair<std::string, std::string>{"formatCode", "0 \"a>b\""}));
}

TEST(XmlTokenizer, PreserveSpacesIsScopedToItsElement) {
  // The old reader kept the flag across later tags; here the second t loses its blanks.
  const auto seen = Parse("<si><t xml:space=\"preserve\">  a  </t><t>  b  </t></si>");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].Text, "  a  ");
  EXPECT_EQ(seen[1].Text, "b");
}

TEST(XmlTokenizer, DoctypeIsSkippedWithoutExpanding) {
  const auto seen = Parse("<!DOCTYPE x [<!ENTITY e \"boom\">]><t>&e;</t>");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text, "&e;");
}

TEST(XmlTokenizer, Failures) {
  EXPECT_EQ(ErrorOf([] { Parse("<c r=\"A1\" r=\"B1\"/>"); }), u"Duplicate tag value: r; Doc=test.xml; Tag=PARENT");
  EXPECT_EQ(ErrorOf([] { Parse("</c>"); }), u"XML level < 0");
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<b>";
  EXPECT_EQ(ErrorOf([&] { Parse(deep); }), u"XML nesting too deep");
  // An unterminated tag at the end is dropped without a failure.
  EXPECT_EQ(Parse("<t>a</t><c r=\"A1").size(), 1u);
}

// The same part pulled in pieces of 1 to 7 bytes, the buffer growing by as little as possible, so every tag,
// reference, comment, CDATA section and quoted ">" is cut at every byte: the tree and the failures are those of
// the whole part.
TEST(XmlTokenizer, StreamedInPiecesGivesTheSameTree) {
  const std::string docs[] = {
      "<?xml version=\"1.0\"?>\n<!-- a comment --><sheetData>"
      "<c r=\"A1\" s='3' t=\"s\"><v> 7 </v></c><c r='B1' ><!-- in -- side --><v>x<![CDATA[ <&> ]]>y</v></c>"
      "<c r=\"C1\" hidden t=\"n\"/><?pi stuff?><numFmt formatCode='0 \"a>b\"' numFmtId=\"1\"/>"
      "<si><t xml:space=\"preserve\">  a&#10;&amp;&#x41;&#233;  </t><t>  b  </t></si></sheetData>",
      "<!DOCTYPE x [<!ENTITY e \"boom\">]><t>&e;</t>trailing text", "<t>a</t><c r=\"A1", "<c r=\"A1\" r=\"B1\"/>",
      "</c>"};
  for (const std::string& doc : docs) {
    std::vector<TRecorder::TSeen> whole;
    const std::u16string wholeError = ErrorOf([&] { whole = Parse(doc); });
    for (size_t piece = 1; piece <= 7; ++piece) {
      TRecorder r;
      size_t at = 0;
      const std::u16string error = ErrorOf([&] {
        r.ProcessStream(
            [&](std::string& Out) {
              if (at >= doc.size()) return false;
              Out.append(doc.substr(at, piece));
              at += piece;
              return true;
            },
            "test.xml", 1);
      });
      EXPECT_EQ(error, wholeError) << doc << " / " << piece;
      ASSERT_EQ(r.Seen.size(), whole.size()) << doc << " / " << piece;
      for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(r.Seen[i].Name, whole[i].Name);
        EXPECT_EQ(r.Seen[i].Text, whole[i].Text) << doc << " / " << piece;
        EXPECT_EQ(r.Seen[i].Values, whole[i].Values);
      }
    }
  }
}

TEST(XmlTree, IdsAndValueReaders) {
  EXPECT_EQ(XMLElementIdOf("c"), XMLElementId("c"));
  EXPECT_EQ(XMLElementIdOf("noSuchElement"), kXMLUnknownElement);
  EXPECT_EQ(XMLAttributeIdOf("Id"), XMLAttributeId("Id"));
  EXPECT_NE(XMLAttributeIdOf("Id"), XMLAttributeIdOf("id"));
  EXPECT_EQ(XMLAttributeIdOf("unknownAttr"), -1);
  TExXMLTag t;
  EXPECT_EQ(ErrorOf([&] { t.ValReqString(XMLAttributeId("r")); }), u"Required value missing: r");
  EXPECT_EQ(ErrorOf([&] { t.HasValue(kXMLAttributeCount); }), u"XML value id out of range");
}

// --- The package reader ------------------------------------------------------------------------------------------

struct TLoaded {
  std::unique_ptr<TXLSReadWriteII4> Book = std::make_unique<TXLSReadWriteII4>();
  std::u16string Error;
  std::u16string At(int Sheet, int Col, int Row) { return Book->Sheets()[Sheet]->GetAsFmtString(Col, Row); }
};

TLoaded Load(const TParts& Parts, const TXLSXBudget& Budget = {}) {
  TLoaded l;
  TMemoryStream s(ZipOf(Parts));
  try {
    l.Book->LoadFromStreamXML(&s, Budget);
  } catch (const Exception& e) {
    l.Error = e.Message();
  }
  return l;
}

const char kSST[] =
    "<sst count=\"4\" uniqueCount=\"4\"><si><t>a</t></si><si/><si><t>b</t></si>"
    "<si><r><rPr><b/><rFont val=\"Arial\"/></rPr><t xml:space=\"preserve\">bold </t></r><r><t>plain</t></r>"
    "<rPh><t>ignored</t></rPh></si></sst>";

TEST(XlsxReader, CellTypes) {
  // Rows changed on purpose: inlineStr, "str" without a formula, "d" and unknown error texts are read as
  // their text (the old reader made blanks, an index, a failure and a failure).
  const std::string data =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
      "<c r=\"D1\" t=\"s\"><v>3</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>1.5E3</v></c><c r=\"B2\" t=\"b\"><v>1</v></c><c r=\"C2\" t=\"e\"><v>#N/A</v></c>"
      "<c r=\"D2\" t=\"e\"><v>#SPILL!</v></c><c r=\"E2\"><v>abc</v></c></row>"
      "<row r=\"4\"><c r=\"C4\" t=\"inlineStr\"><is><t>inline</t></is></c><c r=\"D4\" t=\"str\"><v>7</v></c>"
      "<c r=\"E4\" t=\"d\"><v>2024-01-02T00:00:00</v></c><c r=\"F4\" t=\"inlineStr\"><is><r><t>x</t></r><r><t>y</t>"
      "</r></is></c></row>"
      "<row r=\"5\"><c r=\"A5\"><f>1+1</f><v>2</v></c><c r=\"B5\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
      "<c r=\"C5\" t=\"b\"><f>TRUE()</f><v>1</v></c><c r=\"D5\" t=\"e\"><f>NA()</f><v>#N/A</v></c>"
      "<c r=\"E5\" s=\"0\"/></row>";
  TLoaded l = Load(PackageParts({{"Data", "worksheets/sheet1.xml", data}}, kSST));
  ASSERT_EQ(l.Error, u"");
  ASSERT_EQ(l.Book->Sheets().Count(), 1);
  EXPECT_EQ(l.Book->Sheets()[0]->Name(), u"Data");
  const std::pair<std::pair<int, int>, std::u16string> cells[] = {
      {{0, 0}, u"a"},    {{1, 0}, u""},       {{2, 0}, u"b"},    {{3, 0}, u"bold plain"},
      {{0, 1}, u"1500"}, {{1, 1}, u"TRUE"},   {{2, 1}, u"#N/A"}, {{3, 1}, u"#SPILL!"},
      {{4, 1}, u"0"},    {{2, 3}, u"inline"}, {{3, 3}, u"7"},    {{4, 3}, u"2024-01-02T00:00:00"},
      {{5, 3}, u"xy"},   {{0, 4}, u"2"},      {{1, 4}, u"ab"},   {{2, 4}, u"TRUE"},
      {{3, 4}, u"#N/A"}, {{4, 4}, u""}};
  for (const auto& [at, text] : cells) EXPECT_EQ(l.At(0, at.first, at.second), text) << at.first << "," << at.second;
  EXPECT_EQ(l.Book->Sheets()[0]->GetCellType(4, 4), ctBlank);
}

TEST(XlsxReader, CellFailuresAndDroppedCells) {
  EXPECT_EQ(Load(PackageParts({{"S", "worksheets/sheet1.xml", "<row r=\"1\"><c><v>1</v></c></row>"}})).Error,
            u"Required value missing: r");
  EXPECT_EQ(Load(PackageParts({{"S", "worksheets/sheet1.xml", "<c r=\"A1\" t=\"q\"><f>1</f><v>1</v></c>"}})).Error,
            u"Unknown Excel XML formula type");
  // Changed on purpose: `f` without `v` (or with an empty one) failed the load; it is a formula cell with an
  // empty result, and the cells after it are read.
  TLoaded noValue =
      Load(PackageParts({{"S", "worksheets/sheet1.xml",
                          "<c r=\"A1\"><f>1+1</f></c><c r=\"B1\"><f>2</f><v></v></c><c r=\"C1\"><v>4</v></c>"}}));
  EXPECT_EQ(noValue.Error, u"");
  EXPECT_TRUE(noValue.Book->Sheets()[0]->GetCell(0, 0)->IsFormula());
  EXPECT_EQ(noValue.At(0, 0, 0), u"");
  EXPECT_EQ(noValue.At(0, 1, 0), u"");
  EXPECT_EQ(noValue.At(0, 2, 0), u"4");
  EXPECT_EQ(Load(PackageParts({{"S", "worksheets/sheet1.xml", "<c r=\"A1\" t=\"q\"><v>1</v></c>"}})).Error,
            u"Unknown Excel XML cell type");
  // Beyond XFD1048576 the cell is dropped, not stored and not fatal.
  TLoaded l =
      Load(PackageParts({{"S", "worksheets/sheet1.xml",
                          "<c r=\"XFE1\"><v>1</v></c><c r=\"A1048577\"><v>1</v></c><c r=\"A1\"><v>3</v></c>"}}));
  EXPECT_EQ(l.Error, u"");
  EXPECT_EQ(l.At(0, 0, 0), u"3");
}

TEST(XlsxReader, SheetsThroughRelationships) {
  // Parts named differently and with a gap are found through the relationships (the old numbered scan lost
  // them); an unknown relationship type is ignored.
  TParts parts = PackageParts({{"Data", "worksheets/sheet1.xml", "<c r=\"A1\"><v>1</v></c>"},
                               {"Summary", "worksheets/sheet3.xml", "<c r=\"A1\"><v>3</v></c>"},
                               {"Other", "sheets/other.xml", "<c r=\"B2\"><v>9</v></c>"}});
  for (auto& [name, text] : parts)
    if (name == "xl/_rels/workbook.xml.rels")
      text.insert(text.find("</Relationships>"),
                  "<Relationship Id=\"rId99\" Type=\"http://example.com/new/futurePart\" Target=\"future.xml\"/>");
  TLoaded l = Load(parts);
  ASSERT_EQ(l.Error, u"");
  ASSERT_EQ(l.Book->Sheets().Count(), 3);
  EXPECT_EQ(l.Book->Sheets()[1]->Name(), u"Summary");
  EXPECT_EQ(l.At(0, 0, 0), u"1");
  EXPECT_EQ(l.At(1, 0, 0), u"3");
  EXPECT_EQ(l.At(2, 1, 1), u"9");
}

TEST(XlsxReader, RowsColumnsAndDimension) {
  // Row heights, column ranges and a dimension of one cell change no cell; the dimension is the sheet's claim.
  const std::string sheet =
      "<?xml version=\"1.0\"?><worksheet><dimension ref=\"B3\"/><cols><col min=\"2\" max=\"4\"/>"
      "<col min=\"5\" max=\"5\" width=\"12.5\" customWidth=\"1\"/></cols><sheetData>"
      "<row r=\"3\" spans=\"2:2\"><c r=\"B3\"><v>1</v></c></row><row r=\"5\"><c r=\"B5\"><v>2</v></c></row>"
      "<row r=\"6\" ht=\"15\" customHeight=\"1\"><c r=\"B6\"><v>3</v></c></row></sheetData></worksheet>";
  TParts parts = PackageParts({{"S", "worksheets/sheet1.xml", ""}});
  for (auto& [name, text] : parts)
    if (name == "xl/worksheets/sheet1.xml") text = sheet;
  TLoaded l = Load(parts);
  ASSERT_EQ(l.Error, u"");
  TSheet& s = *l.Book->Sheets()[0];
  EXPECT_EQ(l.At(0, 1, 2), u"1");
  EXPECT_EQ(l.At(0, 1, 4), u"2");
  EXPECT_EQ(l.At(0, 1, 5), u"3");
  EXPECT_EQ(s.FirstCol(), 1u);
  EXPECT_EQ(s.LastCol(), 1u);
  EXPECT_EQ(s.FirstRow(), 2u);
  EXPECT_EQ(s.LastRow(), 2u);
  for (auto& [name, text] : parts)
    if (name == "xl/worksheets/sheet1.xml") text.replace(text.find("min=\"2\" "), 8, "");
  EXPECT_EQ(Load(parts).Error, u"Required value missing: min");
}

TEST(XlsxReader, LargeSheetPartIsStreamedAndSharedPartsReadTwice) {
  // A sheet part and shared strings of several inflated blocks, and two sheets naming the same part (read
  // once per sheet).
  std::string rows;
  for (int r = 1; r <= 20000; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>cell " +
            std::to_string(r) + "</t></is></c></row>";
  std::string sst = "<sst>";
  for (int i = 0; i < 30000; ++i) sst += "<si><t>shared " + std::to_string(i) + "</t></si>";
  sst += "</sst>";
  rows += "<row r=\"20001\"><c r=\"B20001\" t=\"s\"><v>29999</v></c></row>";
  TParts parts = PackageParts({{"One", "worksheets/sheet1.xml", rows}, {"Two", "worksheets/sheet1.xml", ""}}, sst);
  parts.erase(parts.begin() + 2);  // the second copy of the same part name
  TLoaded l = Load(parts);
  ASSERT_EQ(l.Error, u"");
  ASSERT_EQ(l.Book->Sheets().Count(), 2);
  for (int sheet = 0; sheet < 2; ++sheet) {
    EXPECT_EQ(l.At(sheet, 0, 0), u"cell 1");
    EXPECT_EQ(l.At(sheet, 0, 19999), u"cell 20000");
    EXPECT_EQ(l.At(sheet, 1, 20000), u"shared 29999");
  }
}

TEST(XlsxReader, NumberedPartsWithoutRelationships) {
  TParts parts = PackageParts({{"One", "worksheets/sheet1.xml", "<c r=\"A1\"><v>1</v></c>"},
                               {"Two", "worksheets/sheet2.xml", "<c r=\"A1\"><v>2</v></c>"}});
  std::erase_if(parts, [](const auto& p) { return p.first == "xl/_rels/workbook.xml.rels"; });
  TLoaded l = Load(parts);
  ASSERT_EQ(l.Error, u"");
  EXPECT_EQ(l.At(1, 0, 0), u"2");
}

TEST(XlsxReader, NumberFormatsFromStyles) {
  const std::string styles =
      "<styleSheet><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.00&quot;x&quot;\"/></numFmts>"
      "<fonts count=\"1\"><font><sz val=\"11\"/></font></fonts>"
      "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\"/><xf numFmtId=\"164\" fontId=\"0\" "
      "applyNumberFormat=\"1\"/>"
      "</cellXfs></styleSheet>";
  TLoaded l = Load(PackageParts({{"S", "worksheets/sheet1.xml", "<c r=\"A1\" s=\"1\"><v>2.5</v></c>"}}, "", styles));
  ASSERT_EQ(l.Error, u"");
  EXPECT_EQ(l.At(0, 0, 0), u"2.50x");
  EXPECT_EQ(l.Book->FontCount(), 1);
  EXPECT_EQ(Load(PackageParts({{"S", "worksheets/sheet1.xml", ""}}, "",
                              "<styleSheet><numFmts><font/></numFmts></styleSheet>"))
                .Error,
            u"Unexpected tag " + plat::Utf8ToUtf16(std::to_string(XMLElementId("font"))) + u", font");
}

TEST(XlsxReader, InflationBudgets) {
  std::string big(2 << 20, ' ');
  TParts parts = PackageParts({{"S", "worksheets/sheet1.xml", big + "<c r=\"A1\"><v>1</v></c>"}});
  TXLSXBudget budget;
  budget.MaxPartBytes = 1 << 20;
  EXPECT_NE(Load(parts, budget).Error.find(kMsgXLSXDamaged), std::u16string::npos);
  budget = {};
  budget.MinPackageBytes = 1 << 16;
  budget.MaxRatio = 10;  // two megabytes of blanks pack far better than ten to one
  EXPECT_NE(Load(parts, budget).Error.find(kMsgXLSXDamaged), std::u16string::npos);
  EXPECT_EQ(Load(parts).Error, u"");
}

TEST(XlsxReader, DamagedPackageFails) {
  TLoaded l;
  TMemoryStream s(std::string("PK\x03\x04garbage", 11));
  EXPECT_THROW(l.Book->LoadFromStreamXML(&s), Exception);
}

TEST(ZipMemoryReader, EntriesInBlocksUnderSharedBudgets) {
  const std::string big(300000, 'x');  // several inflated blocks
  const std::string zip = ZipOf({{"a.xml", "first"}, {"b.xml", big}, {"c.xml", ""}});
  auto readAll = [&](int64_t MaxItem, int64_t& Total) {
    plat::TZipMemoryReader r(zip, MaxItem, Total);
    std::vector<std::pair<std::string, std::string>> out;
    std::string name;
    while (r.NextEntry(name)) {
      out.emplace_back(name, "");
      if (name != "a.xml")  // an entry not read is skipped and not counted
        while (r.ReadBlock(out.back().second)) {
        }
    }
    return out;
  };
  int64_t total = 400000;
  const auto entries = readAll(1 << 20, total);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"a.xml", ""}));
  EXPECT_EQ(entries[1].second, big);
  EXPECT_EQ(entries[2], (std::pair<std::string, std::string>{"c.xml", ""}));
  EXPECT_EQ(total, 100000);
  // The package budget is shared by every reader of one load; the part cap holds per entry.
  EXPECT_THROW(readAll(1 << 20, total), plat::EArchiveLimit);
  total = 1 << 20;
  EXPECT_THROW(readAll(100000, total), plat::EArchiveLimit);
  EXPECT_THROW(
      {
        int64_t any = 1 << 20;
        std::string name;
        plat::TZipMemoryReader r(std::string_view("PK\x03\x04zz", 6), 1, any);
        r.NextEntry(name);
      },
      plat::EArchiveError);
}

TEST(XlsxReader, ResolvesPartNames) {
  EXPECT_EQ(ResolvePartName("xl/", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
  EXPECT_EQ(ResolvePartName("xl/", "/xl/worksheets/a.xml"), "xl/worksheets/a.xml");
  EXPECT_EQ(ResolvePartName("xl/", "../x/./b.xml"), "x/b.xml");
}

TEST(XlsxConverter, ConvertsAPackageFile) {
  testsupport::TTempFolder t;
  filebytes::WriteFile(
      t.Bytes("in.xlsx"),
      ZipOf(PackageParts({{"Data", "worksheets/sheet1.xml",
                           "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>5</v></c></row>"}},
                         kSST)));
  ASSERT_EQ(ConvertWorkbookFile(t.Name("in.xlsx"), t.Name("out.txt"), t.Name("out.hdr")), TXLSResult::Converted);
  const std::string b = filebytes::ReadFile(t.Path() / "out.txt");
  std::u16string text;
  for (size_t i = 0; i + 1 < b.size(); i += 2)
    text += static_cast<char16_t>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8);
  EXPECT_EQ(text, u"Data\r\n\tA\tB\r\n1\ta\t5");
  filebytes::WriteFile(t.Bytes("bad.xlsx"), std::string("PK\x03\x04zz", 6));
  // A broken package is named, not taken for a crash.
  try {
    ConvertWorkbookFile(t.Name("bad.xlsx"), t.Name("out2.txt"), u"");
    ADD_FAILURE() << "a broken package converted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().rfind(kMsgWorkbookUnreadable, 0), 0u) << e.what();
    EXPECT_GT(e.Message().size(), kMsgWorkbookUnreadable.size());
  }
}

}  // namespace
