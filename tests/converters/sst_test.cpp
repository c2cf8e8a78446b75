// The shared string table: SST records with CONTINUE records and width switches, formatting runs and extended
// data split across records, equal strings sharing one entry, counts that promise more than the records hold,
// strings added by value and by XLSX order, and reference counting while a workbook loads.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "converters/SST4.h"

namespace {

constexpr uint16_t kSST = 0x00FC, kCONTINUE = 0x003C;

std::string U16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
std::string Narrow(const std::string& s) { return U16(static_cast<uint16_t>(s.size())) + '\0' + s; }

// The records after the SST header: the SST body and each CONTINUE body.
struct Records {
  std::string sstBody;
  std::vector<std::string> continues;
  std::string Stream(const std::string& after = "") const {
    std::string out;
    for (const std::string& c : continues) TXLSMemoryRecordSource::AppendRecord(out, kCONTINUE, c);
    return out + after;
  }
};

// Reads the SST body (its header taken as read) from the stream built of the records.
void ReadInto(TSST2& sst, const Records& r, const std::string& after = "", size_t* endPos = nullptr) {
  std::string bytes = r.sstBody + r.Stream(after);
  TXLSMemoryRecordSource src(bytes);
  sst.Read(src, static_cast<uint32_t>(r.sstBody.size()));
  if (endPos) *endPos = src.Position();
}

std::u16string ErrorOf(TSST2& sst, const Records& r) {
  try {
    ReadInto(sst, r);
  } catch (const EXLSError& e) {
    return e.Message();
  }
  return u"(no error)";
}

class CountingFonts : public IXLSFontUsage {
 public:
  void AddFontUsage(int32_t FontIndex) override { ++usage[FontIndex]; }
  void ReleaseFontUsage(int32_t FontIndex) override { --usage[FontIndex]; }
  std::map<int32_t, int> usage;
};

TEST(SST, OneStringTwiceSharesOneEntry) {
  TSST2 sst;
  ReadInto(sst, {U32(3) + U32(3) + Narrow("abc") + Narrow("xyz") + Narrow("abc"), {}});
  EXPECT_EQ(sst.IndexCount(), 3);
  EXPECT_EQ(sst.Count(), 2);
  EXPECT_EQ(sst.Indexed(0), sst.Indexed(2));
  EXPECT_EQ(sst.Indexed(0)->RefCount, 1);  // the second occurrence counts
  EXPECT_EQ(sst.Indexed(1)->RefCount, 0);
  EXPECT_EQ(sst.IndexedText(2), u"abc");
  EXPECT_EQ(sst.IndexedText(3), u"");
  EXPECT_EQ(sst.IndexedText(-1), u"");
  EXPECT_EQ(sst.TotalCount(), 3);
}

TEST(SST, CharactersContinueWithTheirOwnWidth) {
  struct Case {
    const char* name;
    Records records;
    std::u16string want;
  };
  const Case cases[] = {
      // 8-bit in the SST record, 16-bit in its CONTINUE.
      {"narrow then wide",
       {U32(1) + U32(1) + U16(6) + '\0' + "abc", {std::string("\1") + U16(0x414) + U16(0x415) + U16(0x416)}},
       u"abc\u0414\u0415\u0416"},
      // 16-bit first, then 8-bit characters 0x80 to 0xFF kept as code points.
      {"wide then narrow",
       {U32(1) + U32(1) + U16(3) + '\1' + U16(0x3B1), {std::string("\0\x80\xFF", 3)}},
       u"\u03B1\u0080\u00FF"},
      // A CONTINUE without a body is passed over; the next one brings the option byte.
      {"empty continue", {U32(1) + U32(1) + U16(2) + '\0' + "a", {"", "\1" + U16(0x263A)}}, u"a\u263A"},
      // A string that starts in a CONTINUE record because the SST record is full.
      {"string in continue", {U32(2) + U32(2) + Narrow("first"), {Narrow("second")}}, u"second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSST2 sst;
    ReadInto(sst, c.records);
    EXPECT_EQ(sst.IndexedText(sst.IndexCount() - 1), c.want);
  }
}

TEST(SST, RunsAndExtendedDataCrossRecords) {
  CountingFonts fonts;
  TSST2 sst(&fonts);
  // Option 0x0C: two runs, five bytes of extended data; the second run and the extended data continue in the
  // next record without an option byte.
  std::string head = U32(1) + U32(1) + U16(4) + '\x0C' + U16(2) + U32(5) + "text" + U16(0) + U16(3);
  ReadInto(sst, {head + U16(2), {U16(7) + "ph", "one"}});
  TXLSString* s = sst.Indexed(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Text(), u"text");
  ASSERT_EQ(s->RunCount, 2u);
  EXPECT_EQ(s->Run(0).CharPos, 0);
  EXPECT_EQ(s->Run(0).FontIndex, 3);
  EXPECT_EQ(s->Run(1).CharPos, 2);
  EXPECT_EQ(s->Run(1).FontIndex, 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->ExtData()), s->ExtSize), "phone");
  EXPECT_EQ(fonts.usage[3], 1);
  EXPECT_EQ(fonts.usage[7], 1);
  EXPECT_THROW(s->Run(2), EXLSError);
  // A formatted text differs from the plain one.
  TXLSString* plain = sst.AddString(u"text");
  EXPECT_NE(plain, s);
  try {
    plain->Run(0);
    FAIL();
  } catch (const EXLSError& e) {
    EXPECT_EQ(e.Message(), u"String is not formatted");
  }
  // Freeing the entry gives the fonts back.
  ++s->RefCount;
  sst.AfterFileRead();
  sst.Delete(s);
  EXPECT_EQ(fonts.usage[3], 0);
  EXPECT_EQ(fonts.usage[7], 0);
}

TEST(SST, DamagedRecordsFailWithTheMessage) {
  const std::u16string missing = u"CONTINUE record is missing in SST";
  struct Case {
    const char* name;
    Records records;
    std::u16string want;
  };
  const Case cases[] = {
      {"count promises more strings than the bytes hold",
       {U32(0xFFFFFFFF) + U32(0xFFFFFFFF) + Narrow("a"), {}},
       missing},
      {"characters run past the last record", {U32(1) + U32(1) + U16(60000) + '\0' + "abc", {}}, missing},
      {"extended data size far beyond the data",
       {U32(1) + U32(1) + U16(1) + '\x04' + U32(0xFFFFFFF0) + "a", {"xy"}},
       missing},
      {"a wide character split by a record",
       {U32(1) + U32(1) + U16(2) + '\1' + U16(0x41) + "\x42", {"\1" + U16(0x43)}},
       missing},
      {"unknown option byte",
       {U32(1) + U32(1) + U16(1) + '\x02' + "a", {}},
       u"STT: Unhandled string type in Read (02)"},
      {"option byte with high bits",
       {U32(1) + U32(1) + U16(1) + '\xFD' + "a", {}},
       u"STT: Unhandled string type in Read (FD)"},
      {"header shorter than 8 bytes", {U32(1), {}}, missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSST2 sst;
    EXPECT_EQ(ErrorOf(sst, c.records), c.want);
  }
  // A record other than CONTINUE where the strings go on.
  TSST2 sst;
  std::string bytes = U32(2) + U32(2) + Narrow("a");
  std::string stream = bytes;
  TXLSMemoryRecordSource::AppendRecord(stream, 0x0204, Narrow("b"));
  TXLSMemoryRecordSource src(stream);
  try {
    sst.Read(src, static_cast<uint32_t>(bytes.size()));
    FAIL();
  } catch (const EXLSError& e) {
    EXPECT_EQ(e.Message(), missing);
  }
}

TEST(SST, ReadLeavesTheSourceAtTheNextHeader) {
  TSST2 sst;
  std::string next;
  TXLSMemoryRecordSource::AppendRecord(next, 0x00FF, "ext");
  Records r{U32(1) + U32(1) + Narrow("ab") + "unused", {}};
  std::string bytes = r.sstBody + next;
  TXLSMemoryRecordSource src(bytes);
  sst.Read(src, static_cast<uint32_t>(r.sstBody.size()));
  uint16_t id, len;
  ASSERT_TRUE(src.ReadHeader(id, len));
  EXPECT_EQ(id, 0x00FF);
  EXPECT_EQ(len, 3);
}

TEST(SST, StringsAddedByValue) {
  TSST2 sst;
  TXLSString* a = sst.AddString(u"caf\u00E9 \u0080\u00FF");
  EXPECT_FALSE(a->Is16Bit());  // every character below 256: stored 8-bit, kept exactly
  EXPECT_EQ(a->Text(), u"caf\u00E9 \u0080\u00FF");
  EXPECT_EQ(a->Index, TXLSString::kIndexByValue);
  EXPECT_EQ(a->RefCount, 1);
  EXPECT_EQ(sst.AddString(u"caf\u00E9 \u0080\u00FF"), a);
  EXPECT_EQ(a->RefCount, 2);
  TXLSString* w = sst.AddString(u"\u4241");
  EXPECT_TRUE(w->Is16Bit());
  // "AB" in 8 bits has the same bytes as U+4241 in 16 bits, yet they are different strings.
  TXLSString* ab = sst.AddString(u"AB");
  EXPECT_NE(ab, w);
  EXPECT_EQ(sst.Count(), 3);
  EXPECT_EQ(sst.TotalCount(), 3);
  sst.Delete(a);
  EXPECT_EQ(sst.Count(), 3);
  sst.Delete(a);
  EXPECT_EQ(sst.Count(), 2);
  EXPECT_EQ(sst.TotalCount(), 2);
  EXPECT_EQ(sst.AddString(u"")->Text(), u"");
  // Many strings: the set grows and every entry is still found, also after deletions in the middle.
  std::vector<TXLSString*> many;
  for (int i = 0; i < 20000; ++i) many.push_back(sst.AddString(u"s" + plat::AsciiToUtf16(std::to_string(i))));
  for (int i = 0; i < 20000; i += 2) sst.Delete(many[static_cast<size_t>(i)]);
  for (int i = 1; i < 20000; i += 2) {
    ASSERT_EQ(sst.AddString(u"s" + plat::AsciiToUtf16(std::to_string(i))), many[static_cast<size_t>(i)]) << i;
  }
  int visited = 0;
  sst.Traverse([&](TXLSString*) { return ++visited == 5 ? 1 : 0; });
  EXPECT_EQ(visited, 5);
}

TEST(SST, XmlStringsInTableOrder) {
  CountingFonts fonts;
  TSST2 sst(&fonts);
  sst.BeginXML();
  sst.AddXML(u"plain");
  TXLSString* rich = sst.AddXMLRTF({{u"bold", 2}, {u" and ", 0}, {u"red", 5}});
  sst.AddXML(u"plain");
  EXPECT_EQ(sst.IndexCount(), 3);
  EXPECT_EQ(sst.Indexed(0), sst.Indexed(2));
  EXPECT_EQ(rich->Text(), u"bold and red");
  EXPECT_EQ(rich->Run(1).CharPos, 4);
  EXPECT_EQ(rich->Run(2).CharPos, 9);
  EXPECT_EQ(rich->Run(2).FontIndex, 5);
  EXPECT_EQ(fonts.usage[2], 1);
  EXPECT_EQ(sst.TotalCount(), 3);
}

TEST(SST, EntriesOfTheIndexListOutliveTheirCellsWhileLoading) {
  TSST2 sst;
  ReadInto(sst, {U32(1) + U32(1) + Narrow("kept"), {}});
  // A cell takes entry 0 and lets go of it again (a replaced cell) while the load runs.
  TXLSString* s = sst.Indexed(0);
  ++s->RefCount;
  sst.Delete(s);
  ASSERT_EQ(sst.Indexed(0), s);
  EXPECT_EQ(sst.IndexedText(0), u"kept");
  ++s->RefCount;  // a later cell refers to the same index
  sst.AfterFileRead();
  EXPECT_EQ(sst.IndexCount(), 0);
  EXPECT_EQ(sst.IndexedText(0), u"");
  EXPECT_EQ(s->Text(), u"kept");
  sst.Delete(s);
  EXPECT_EQ(sst.Count(), 0);
}

}  // namespace
