// The reader base: the output line list, the cut at MaxTextLength, the missing-file message, and the summary
// information read from property-set streams (bounds taken from the stream, dates through local time into the
// 2-second form).
#include "convert/MSWBase.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "platform/strings.h"
#include "support/TestFolders.h"
#include "support/WordFileBuilder.h"

using testsupport::BuildPropertySet;

namespace {

// Runs the body with TZ set to zone, restoring the old value after.
class TZScope {
 public:
  explicit TZScope(const char* zone) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TZScope() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_;
  std::string old_;
};

std::string Le32(uint32_t v) {
  std::string s;
  testsupport::TCompoundFileWriter::Put32(s, v);
  return s;
}
std::string Le64(uint64_t v) { return Le32(static_cast<uint32_t>(v)) + Le32(static_cast<uint32_t>(v >> 32)); }

// 100 ns ticks since 1601 of a UTC date-time given as Unix seconds.
uint64_t FileTimeOfUnix(int64_t seconds) { return static_cast<uint64_t>(seconds + 11644473600) * 10000000; }

}  // namespace

TEST(WideStrings, ListOperations) {
  TWideStrings l;
  EXPECT_EQ(l.Get(-1), u"");
  EXPECT_EQ(l.Get(0), u"");
  l.Add(u"a");
  l.Add(u"c");
  l.Insert(1, u"b");
  l.Insert(3, u"d");  // Count appends
  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.Text(), u"a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(l.Get(-1), u"");
  EXPECT_EQ(l.Get(l.Count()), u"");
  for (int bad : {-1, 5}) {
    try {
      l.Insert(bad, u"x");
      ADD_FAILURE() << "insert at " << bad;
    } catch (const EWideStringsError& e) {
      EXPECT_EQ(e.Message(), u"WideStrings index out of bounds");
    }
  }
  EXPECT_THROW(l.Delete(4), EWideStringsError);
  EXPECT_THROW(l.Delete(-1), EWideStringsError);
  l.Delete(0);
  EXPECT_EQ(l.Text(), u"b\r\nc\r\nd\r\n");
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Text(), u"");
}

TEST(MSWBaseDocument, MaxTextLengthCutsTheWholeOutput) {
  TMSWBaseDocument doc;
  TWideStrings list;
  doc.AddText(u"abc", list);
  doc.AddText(u"de", list);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_FALSE(doc.TextCut());

  list.Clear();
  doc.MaxTextLength = 5;
  doc.AddText(u"abc", list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get(0), u"abc\r\n");
  EXPECT_TRUE(doc.TextCut());
  doc.AddText(u"de", list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get(0), u"abc\r\n");
  doc.Clear();
  EXPECT_FALSE(doc.TextCut());
}

TEST(MSWBaseDocument, MissingFileAndFixedAbout) {
  testsupport::TTempFolder tmp;
  std::u16string name = plat::FileNameToUnicode(tmp.Bytes("nothing.doc"));
  TMSWBaseDocument doc;
  try {
    doc.LoadFromFile(name);
    ADD_FAILURE();
  } catch (const EMSWDocumentError& e) {
    EXPECT_EQ(e.Message(), u"File " + name + u" is not found.");
  }
  doc.SetAbout(u"2.0");
  EXPECT_EQ(doc.About(), u"1.38");
}

TEST(SummaryInformation, ReadsBothPropertySets) {
  TZScope utc("UTC");
  // 2021-03-04 05:06:07 UTC: odd seconds fall to the even second below.
  const int64_t when = 1614834367;
  std::string summary = BuildPropertySet({
      {4, 30, Le32(6) + std::string("Smith\0", 6)},
      {2, 30, Le32(12) + std::string("Caf\xE9 \x80 x\0zz", 12)},  // Windows-1252, cut at the zero
      {14, 3, Le32(12)},
      {12, 64, Le64(FileTimeOfUnix(when))},
      {10, 64, Le64(uint64_t{47} * 60 * 10000000)},  // 47 minutes of editing
      {13, 64, Le64(FileTimeOfUnix(0) - 1)},         // before 1980: no DOS date
      {3, 3, Le32(5)},                               // a count where a text belongs: passed over
      {99, 30, Le32(2) + std::string("x\0", 2)},     // unknown identifier
      {5, 7, Le64(1)},                               // unknown type
  });
  TMemoryStream s1(summary);
  TSummaryInformation info;
  ReadSummaryInformation(s1, false, info);
  EXPECT_EQ(info.Author, u"Smith");
  EXPECT_EQ(info.Title, u"Caf\u00e9 \u20ac x");
  EXPECT_EQ(info.Subject, u"");
  EXPECT_EQ(info.PageCount, 12);
  EXPECT_EQ(info.EditTime, 47);
  EXPECT_EQ(info.LastSaved, 0);
  plat::DateTimeParts p = plat::DecodeDateTime(info.Created);
  EXPECT_EQ(p.year, 2021);
  EXPECT_EQ(p.month, 3);
  EXPECT_EQ(p.day, 4);
  EXPECT_EQ(p.hour, 5);
  EXPECT_EQ(p.minute, 6);
  EXPECT_EQ(p.second, 6);

  std::string docSummary = BuildPropertySet({{2, 30, Le32(5) + std::string("Misc\0", 5)},
                                             {15, 30, Le32(4) + std::string("ACME", 4)},
                                             {17, 3, Le32(1234)},
                                             {6, 3, Le32(9)}});
  TMemoryStream s2(docSummary);
  ReadSummaryInformation(s2, true, info);
  EXPECT_EQ(info.Category, u"Misc");
  EXPECT_EQ(info.Company, u"ACME");
  EXPECT_EQ(info.CharCount2, 1234);
  EXPECT_EQ(info.ParagraphCount, 9);
  EXPECT_EQ(info.Author, u"Smith");  // the second set adds to the first

  TSummaryInformation copy;
  copy.Assign(info);
  EXPECT_EQ(copy.Company, u"ACME");
  copy.Clear();
  EXPECT_EQ(copy.Author, u"");
  EXPECT_EQ(copy.PageCount, 0);
}

TEST(SummaryInformation, LocalTimeDecidesTheDate) {
  TZScope zone("EST5");
  const int64_t when = 1614834367;  // 05:06:07 UTC is 00:06:07 five hours west
  plat::DateTimeParts p = plat::DecodeDateTime(FileTimeToDosDateTime(FileTimeOfUnix(when)));
  EXPECT_EQ(p.hour, 0);
  EXPECT_EQ(p.second, 6);
  TZScope india("IST-5:30");
  EXPECT_EQ(FileTimeMinutes(uint64_t{10} * 60 * 10000000), 40);  // 10 minutes shift by the half hour
}

// Counts, offsets and string lengths come from the file: they are bounded by the stream, never trusted.
TEST(SummaryInformation, DamagedSetsAreBounded) {
  std::string good = BuildPropertySet({{4, 30, Le32(6) + std::string("Smith\0", 6)}});
  struct Row {
    const char* name;
    std::string bytes;
    bool raises;
    const char16_t* author;
  };
  std::string hugeCount = good;
  testsupport::TCompoundFileWriter::Set32(hugeCount, 48 + 4, 0x7FFFFFFF);
  std::string hugeString = good;
  testsupport::TCompoundFileWriter::Set32(hugeString, 48 + 16 + 4, 0xFFFFFFF0);
  std::string offsetOut = good;
  testsupport::TCompoundFileWriter::Set32(offsetOut, 48 + 12, 0xFFFFFF00);
  std::string sectionOut = good;
  testsupport::TCompoundFileWriter::Set32(sectionOut, 44, 0xFFFFFFF0);
  const Row rows[] = {
      {"property count larger than the stream", hugeCount, false, u"Smith"},
      {"string longer than the stream", hugeString, false, u"Smith"},
      {"property offset outside", offsetOut, false, u""},
      {"section offset outside", sectionOut, true, u""},
      {"too short for a header", good.substr(0, 40), true, u""},
      {"empty", "", false, u""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TMemoryStream s(row.bytes);
    TSummaryInformation info;
    if (row.raises) {
      EXPECT_THROW(ReadSummaryInformation(s, false, info), EMSWDocumentError);
    } else {
      EXPECT_NO_THROW(ReadSummaryInformation(s, false, info));
      EXPECT_EQ(info.Author, row.author);
    }
  }
}
