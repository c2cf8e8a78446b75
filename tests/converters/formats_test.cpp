// Cell formats and number formats: the built-in ids and the 21 defaults, FORMAT and numFmt registration,
// lookups by id and by text, unregistered ids rendering as General, XF records, and usage counting that never
// removes a format a loading file still refers to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/XLSSheet4.h"

namespace {

TEST(NumberFormats, BuiltInIds) {
  TNumberFormats n;
  n.SetDefault();
  EXPECT_EQ(n.Count(), 59);
  const std::pair<int, std::u16string> cases[] = {
      {0, u""},         {1, u"0"}, {14, u"m/d/yy"},    {15, u"d-mmm-y"},
      {21, u"h:mm:SS"}, {23, u""}, {36, u""},          {49, u"@"},
      {50, u""},        {58, u""}, {13, u"# ?\?/?\?"}, {44, u"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"}};
  for (const auto& [id, mask] : cases) EXPECT_EQ(n.TextById(id), mask) << id;
  EXPECT_TRUE(n.FindById(22)->IsDefault());
  EXPECT_EQ(n.CurrentId(), 58);
}

TEST(NumberFormats, RegistrationRules) {
  TNumberFormats n;
  n.SetDefault();
  // A FORMAT record for id 5 replaces the built-in text (usage 1); a second one replaces it again.
  n.AddSorted(u"0.0 \"EUR\"", 5, 1);
  EXPECT_EQ(n.TextById(5), u"0.0 \"EUR\"");
  EXPECT_EQ(n.FindById(5)->FUsageCount, 1);
  n.AddSorted(u"0.00 \"EUR\"", 5, 1);
  EXPECT_EQ(n.TextById(5), u"0.00 \"EUR\"");
  EXPECT_EQ(n.FindById(5)->FUsageCount, 2);
  // Ids appended out of order are still found (the list sorts itself before a binary search).
  n.AddSorted(u"[h]", 200, 1);
  n.AddSorted(u"0.000", 164, 1);
  EXPECT_FALSE(n.Sorted());
  EXPECT_EQ(n.TextById(164), u"0.000");
  EXPECT_EQ(n.TextById(200), u"[h]");
  EXPECT_EQ(n.CurrentId(), 200);
  // Add: an equal text shares its id, an empty text is id 0, a new text gets the next id.
  EXPECT_EQ(n.Add(u"0.000"), 164);
  EXPECT_EQ(n.FindById(164)->FUsageCount, 2);
  EXPECT_EQ(n.Add(u""), 0);
  EXPECT_EQ(n.Add(u"#,##0.0"), 201);
  EXPECT_EQ(n.FindByText(u"#,##0.0"), 201);
  EXPECT_EQ(n.FindByText(u"#,##0.00"), 4);
  EXPECT_EQ(n.FindByText(u"nothing"), -1);
  // Usage counts: built-ins and ids up to 58 are never removed, others below usage 1.
  n.DeleteById(164);
  EXPECT_NE(n.FindById(164), nullptr);
  n.DeleteById(164);
  EXPECT_EQ(n.FindById(164), nullptr);
  n.DeleteById(14);
  n.DeleteById(999);  // missing: ignored
  n.IncUsageById(999);
  EXPECT_EQ(n.TextById(14), u"m/d/yy");
}

TEST(NumberFormats, XlsxNumFmts) {
  TNumberFormats n;
  n.SetDefault();
  n.AddSortedEx12(u"yyyy-mm-dd", 14);  // a standard built-in id: ignored
  EXPECT_EQ(n.TextById(14), u"m/d/yy");
  n.AddSortedEx12(u"0.0%", 164);
  EXPECT_EQ(n.TextById(164), u"0.0%");
  n.AddSortedEx12(u"\"$\"#,##0", 5);  // not reserved by XLSX: one entry for id 5 with the new text
  EXPECT_EQ(n.TextById(5), u"\"$\"#,##0");
  EXPECT_EQ(n.Count(), 60);
  EXPECT_EQ(n.Add(u"x"), 165);  // new ids follow the largest registered one
}

TEST(CellFormats, Defaults) {
  TCellFormats f;
  ASSERT_EQ(f.Count(), 22);
  EXPECT_EQ(f.DeleteIndex(), 22);
  EXPECT_EQ(f[15]->XF().Data1, 0x0001);
  EXPECT_EQ(f[16]->NumberFormatIndex(), 42);
  EXPECT_EQ(f[20]->NumberFormatIndex(), 9);
  EXPECT_EQ(f[1]->FontIndex(), 1);
  EXPECT_EQ(f[3]->XF().Data3, 0xF400);
  EXPECT_EQ(f[21]->XF(), TRecXF8());
  EXPECT_EQ(f[21]->XF().Data6, 0x00102040u);
  EXPECT_EQ(f[16]->NumberFormat(), u"_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)");
  try {
    f.SetDefault();
    FAIL();
  } catch (const EXLSError& e) {
    EXPECT_EQ(e.Message(), u"Add default formats when not empty.");
  }
  f.Clear();
  f.SetDefaultXc2007();
  EXPECT_EQ(f.Count(), 21);
  EXPECT_EQ(f.AddEx12()->Index(), 21);  // the package's first cell xf
  EXPECT_EQ(f.FormatForCell(999)->Index(), 15);
  TCellFormats empty(false);
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(empty.FormatForCell(0), nullptr);
}

TEST(CellFormats, DateTimeAndNumberFormatText) {
  TCellFormats f;
  TCellFormat* a = f.Add();
  for (int id : {14, 20}) {
    a->SetNumberFormatIndex(id);
    EXPECT_TRUE(a->FormatIsDateTime()) << id;
  }
  for (int id : {0, 15, 22, 45, 164}) {
    a->SetNumberFormatIndex(id);
    EXPECT_FALSE(a->FormatIsDateTime()) << id;
  }
  TCellFormatEx12* x = f.AddEx12();
  x->SetNumberFormatIndex(14);
  EXPECT_FALSE(x->FormatIsDateTime());
  EXPECT_EQ(x->NumberFormat(), u"m/d/yy");
  a->SetNumberFormat(u"0.0000");
  EXPECT_EQ(a->NumberFormatIndex(), 59);
  EXPECT_EQ(a->NumberFormat(), u"0.0000");
  TCellFormat orphan(nullptr);
  EXPECT_EQ(orphan.NumberFormat(), u"");
  try {
    orphan.SetNumberFormat(u"0");
    FAIL();
  } catch (const EXLSError& e) {
    EXPECT_EQ(e.Message(), u"CellFormat has no parent");
  }
}

// The case "Can not find number format": an XF naming an id that no FORMAT record registered no longer fails
// the load; the format renders as General.
TEST(CellFormats, UnregisteredNumberFormatIdRendersAsGeneral) {
  TCellFormats f;
  f.Clear();
  f.NumberFormats().SetDefault();
  const uint8_t xf[20] = {1, 0, 164, 0, 0x01, 0x00, 0x20, 0x00};
  TCellFormat* c = f.Add();
  EXPECT_NO_THROW(c->FromXF8(xf, sizeof xf));
  EXPECT_EQ(c->NumberFormatIndex(), 164);
  EXPECT_EQ(c->NumberFormat(), u"");
  EXPECT_EQ(c->FontIndex(), 1);
}

TEST(CellFormats, XFRecords) {
  TCellFormats f;
  f.NumberFormats().AddSorted(u"0.0", 170, 1);
  const uint8_t xf8[20] = {2, 0, 170, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  TCellFormat* a = f.Add();
  a->FromXF8(xf8, sizeof xf8);
  EXPECT_EQ(a->XF().Data1, 0x0201);
  EXPECT_EQ(a->XF().Data5, 0x0A09);
  EXPECT_EQ(a->XF().Data6, 0x0E0D0C0Bu);
  EXPECT_EQ(a->XF().Data7, 0x100F);
  EXPECT_EQ(f.NumberFormats().FindById(170)->FUsageCount, 2);
  // BIFF5: orientation 2 (bits 8-9 of the alignment word) becomes rotation 90; colours move to their places.
  uint8_t xf7[16] = {0, 0, 3, 0, 0x01, 0x00, 0x21, 0x02};
  const uint32_t fill = 0x41u | (0x42u << 7) | (1u << 16) | (2u << 22) | (0x0Au << 25);
  const uint32_t border = 1u | (2u << 3) | (3u << 6) | (0x0Bu << 9) | (0x0Cu << 16) | (0x0Du << 23);
  for (int i = 0; i < 4; ++i) {
    xf7[8 + i] = static_cast<uint8_t>(fill >> (8 * i));
    xf7[12 + i] = static_cast<uint8_t>(border >> (8 * i));
  }
  TCellFormat* b = f.Add();
  b->FromXF7(xf7, sizeof xf7);
  EXPECT_EQ(b->NumberFormatIndex(), 3);
  EXPECT_EQ(b->XF().Data2, 0x21 | (90 << 8));
  EXPECT_EQ(b->XF().Data4, 2 | (3 << 4) | (1 << 8) | (2 << 12));
  EXPECT_EQ(b->XF().Data5, 0x0C | (0x0D << 7));
  EXPECT_EQ(b->XF().Data6, 0x0Bu | (0x0Au << 7) | (1u << 26));
  EXPECT_EQ(b->XF().Data7, 0x41 | (0x42 << 7));
  // Short data reads as zeros; Equal compares the record bytes.
  TCellFormat* c = f.Add();
  c->FromXF8(xf8, 4);
  EXPECT_EQ(c->XF().Data7, 0);
  TCellFormat* d = f.Add();
  d->Assign(*a);
  EXPECT_TRUE(d->Equal(*a));
  EXPECT_EQ(f.FindIndex(*d), a->Index());
}

TEST(CellFormats, UsageCountingRemovesOnlyFormatsAddedAfterTheLoad) {
  TSST2 sst;
  TCellFormats formats;
  TXLSLimits limits;
  TSheets sheets(sst, formats, limits);
  TSheet* s = sheets.Add();
  // A load: the list starts empty and holds the file's 30 formats.
  formats.Clear();
  formats.NumberFormats().SetDefault();
  for (int i = 0; i < 30; ++i) formats.Add();
  s->IntWriteNumber(0, 0, 25, 1);
  s->IntWriteNumber(0, 0, 26, 2);  // keeps format 25; format 26 has no cell now but stays
  s->Cells().Delete(0, 0);
  ASSERT_EQ(formats.Count(), 30);
  EXPECT_EQ(formats[27]->Index(), 27);
  formats.UpdateDeleteIndex();
  // After the load a format added later goes with its last cell; the file's formats stay.
  TCellFormat* extra = formats.Add();
  s->IntWriteNumber(1, 1, extra->Index(), 1);
  s->IntWriteNumber(2, 2, 29, 1);
  s->Cells().Delete(2, 2);
  EXPECT_EQ(formats.Count(), 31);
  s->Cells().Delete(1, 1);
  EXPECT_EQ(formats.Count(), 30);
}

}  // namespace
