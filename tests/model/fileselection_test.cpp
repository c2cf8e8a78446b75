// The file selection: relative time spans, size limits, path lookup (this system's paths and the drives of
// documents written elsewhere), the "fileselection" element, copies and merges.
#include <gtest/gtest.h>

#include <cmath>

#include "model/TarvexFileSelection.h"
#include "platform/datetime.h"
#include "platform/stream.h"
#include "platform/strings.h"

namespace fileselection_test {

namespace {

// The time arguments default to zero, so a call with three arguments gives midnight of that day,
// the form in which most span starts below are written.
TDateTime Date(int Y, int M, int D, int h = 0, int m = 0, int s = 0) {
  plat::DateTimeParts p;
  p.year = Y, p.month = M, p.day = D, p.hour = h, p.minute = m, p.second = s;
  return plat::EncodeDateTime(p);
}

// The caller's part is the element itself: SaveToXML adds its attributes while the opening tag is
// still unfinished, then the children. The bytes may be read only after Flush. No XML declaration
// is written, so Load puts one in front of whatever it gets.
std::string Save(TTarvexFileSelection& S, TFSSaveScope Scope = fssMarks) {
  TMemoryStream stream;
  TTarvexXMLWriter writer(stream, false);
  writer.WriteOpeningTag("fileselection");
  S.SaveToXML(writer, Scope);
  writer.WriteClosingTag("fileselection");
  writer.Flush();
  return stream.Bytes();
}

// The selection read from one "fileselection" element, or the error message.
std::unique_ptr<TTarvexFileSelection> Load(const std::string& Text, std::u16string* Error = nullptr) {
  TMemoryStream stream("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Text);
  TTarvexXMLReader reader(stream);
  try {
    // CreateFromXML expects the reader to stand on the "fileselection" tag with its attributes
    // unread, so the declaration and the tag name are consumed here and nothing more.
    reader.ReadHeader();
    reader.ReadTag();
    return TTarvexFileSelection::CreateFromXML(reader);
  } catch (const Exception& e) {
    if (Error) *Error = e.Message();
  }
  return nullptr;
}

}  // namespace

TEST(FileSelection, RelativeTimeSpans) {
  // Sunday is the last day of a week that starts on Monday, so the start of this week lies six
  // days back, on the 7th. A week starting on Sunday would give the 13th.
  const TDateTime sunday = Date(2026, 12, 13, 15, 30, 10);  // a Sunday afternoon
  struct TCase {
    TTimeSpanType Type;
    int32_t Length;
    TDateTime Want;
  } cases[] = {
      {tstHours, 2, Date(2026, 12, 13, 13)}, {tstDays, 0, Date(2026, 12, 13)},   {tstDays, 3, Date(2026, 12, 10)},
      {tstWeeks, 0, Date(2026, 12, 7)},      {tstWeeks, 1, Date(2026, 11, 30)},  {tstMonths, 0, Date(2026, 12, 1)},
      {tstMonths, 12, Date(2025, 12, 1)},    {tstMonths, 13, Date(2025, 11, 1)}, {tstYears, 1, Date(2025, 1, 1)},
      {tstWeeks, 0, Date(2026, 12, 7)},
  };
  // Each start is the beginning of the current unit moved back by Length units: 15:30 less two
  // hours gives 13:00, and 13 months back from December 2026 crosses a year to 1 November 2025.
  // Dates are fractions of days in floating point, hence the tolerance, about a tenth of a
  // millisecond.
  for (const TCase& c : cases)
    EXPECT_NEAR(RelativeTimeSpanStart(c.Type, c.Length, sunday), c.Want, 1e-9) << c.Type << " " << c.Length;
  // A Monday starts its own week.
  EXPECT_NEAR(RelativeTimeSpanStart(tstWeeks, 0, Date(2026, 12, 7, 8)), Date(2026, 12, 7), 1e-9);
}

TEST(FileSelection, SizeLimits) {
  TTarvexFileSelection s(false, false);
  // SetSizeLimits compares its arguments with the stored pair to see which side moved, so the next
  // two calls pass the same numbers and end differently. The first meets 1000 and 2000, where only
  // the minimum is new; the second meets 5000 and 1048576, where only the maximum is.
  s.SetSizeLimits(1000, 2000);
  s.SetSizeLimits(5000, 2000);  // the minimum changed: the maximum makes room
  EXPECT_EQ(s.MinSize, 5000);
  EXPECT_EQ(s.MaxSize, 1048576);
  s.SetSizeLimits(5000, 2000);  // only the maximum changed: the minimum goes
  EXPECT_EQ(s.MinSize, 0);
  EXPECT_EQ(s.MaxSize, 2000);
  // Negative limits are stored as 0, which the filters take as no limit.
  s.SetSizeLimits(-5, -1);
  EXPECT_EQ(s.MinSize, 0);
  EXPECT_EQ(s.MaxSize, 0);
}

TEST(FileSelection, FindPath) {
  TTarvexFileSelection s(true, false);
  ASSERT_EQ(s.GetDriveCount(), 1);
  // The second argument asks for a folder, so the root is found as one and not as a file. The
  // fourth lets the lookup add what is missing, and the fifth restricts that to what this system
  // has.
  EXPECT_EQ(s.FindPath(u"/", true, false, false, false), s.GetDrive(0));
  EXPECT_EQ(s.FindPath(u"/", false, false, false, false), nullptr);
  // Creation being allowed does not help a path that names no usable drive: a bare name has none,
  // and a digit before the colon is no drive letter.
  EXPECT_EQ(s.FindPath(u"x", true, false, true, false), nullptr);
  EXPECT_EQ(s.FindPath(u"1:\\data", true, false, true, false), nullptr);
  EXPECT_EQ(s.FindPath(u"c:\\data", true, false, true, true), nullptr);  // no such drive here
  TFSItem* data = s.FindPath(u"c:\\data", true, false, true, false);
  ASSERT_NE(data, nullptr);
  // The drive was asked for as "c:" and is stored in upper case, so both spellings reach the same
  // drive and no second one is added.
  EXPECT_EQ(data->Drive->Name, u"C:");
  EXPECT_FALSE(data->Drive->Exists);
  EXPECT_EQ(s.FindPath(u"C:\\DATA", true, false, false, false), nullptr);  // letter case counts below the drive
  EXPECT_EQ(s.FindPath(u"C:\\data", true, false, false, false), data);
  EXPECT_EQ(s.GetDriveCount(), 2);
  EXPECT_EQ(s.GetDrive(0)->Name, u"/");
  // The whole chain of folders down to the file is made without looking at the disk, and the item
  // records that it does not exist.
  TFSItem* linux = s.FindPath(u"/no/such/dir/a.txt", false, false, true, false);
  ASSERT_NE(linux, nullptr);
  EXPECT_EQ(linux->GetPath(false), u"/no/such/dir/a.txt");
  EXPECT_FALSE(linux->Exists);
  // The item in data hangs below the drive that goes here, so it is not used after this call.
  s.RefreshDrives();  // "C:" has no marks and does not exist: it goes
  EXPECT_EQ(s.GetDriveCount(), 1);
}

TEST(FileSelection, StoredForm) {
  auto s = Load(
      "<fileselection archives=\"1\" timespan=\"between\" timespanstart=\"2010-01-01\" timespanstop=\"2010-01-31\""
      " filesizemax=\"100\"><drive name=\"/\"><folder name=\"data\" marked=\"1\"><file name=\"a.txt\" exists=\"1\" "
      "filedate=\"2010-01-31T12:00:00\" filesize=\"10\"/><file name=\"b.txt\" filedate=\"2010-02-01T00:00:00\" "
      "filesize=\"10\"/></folder></drive><drive name=\"c:\"><folder name=\"x\" unmarked=\"1\"/></drive>"
      "</fileselection>");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->SearchArchives);
  EXPECT_FALSE(s->GlobalMasks);  // absent: off, whatever Clear would set
  EXPECT_EQ(s->TimeSpan, tstBetween);
  EXPECT_EQ(s->TimeSpanStart, Date(2010, 1, 1));
  // The stop is stored as a bare day but held as the last second of that day. Without this, the
  // span would end at midnight as the 31st begins and lose that day's files.
  EXPECT_NEAR(s->TimeSpanStop, Date(2010, 1, 31, 23, 59, 59), 1e-6);
  auto* a = dynamic_cast<TFSFile*>(s->FindPath(u"/data/a.txt", false, false, false, false));
  auto* b = dynamic_cast<TFSFile*>(s->FindPath(u"/data/b.txt", false, false, false, false));
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->Included);  // noon of the last day is inside the span
  EXPECT_FALSE(b->Included);
  ASSERT_EQ(s->GetDriveCount(), 2);
  EXPECT_EQ(s->GetDrive(1)->Name, u"C:");
  EXPECT_TRUE(s->HasMarks());

  // Settings that are off are left out, and the stop goes back to its bare date. The full text is
  // compared with its own reload, not with the input, because the default scope writes marks only
  // and so drops files without any, such as a.txt.
  const std::string saved = Save(*s);
  EXPECT_EQ(saved.substr(0, saved.find('>') + 1),
            "<fileselection archives=\"1\" timespan=\"between\" timespanstart=\"2010-01-01\" "
            "timespanstop=\"2010-01-31\" filesizemax=\"100\">");
  auto back = Load(saved);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Save(*back), saved);

  s->SetTimeSpanType(tstWeeks);
  s->TimeSpanLength = 0;
  s->TimeSpanNegate = true;
  s->SetGlobalMasks(u"*.txt", u"", false, true, false);
  // The text searched for is one unbroken run, so it also shows that the empty exclude mask writes
  // no attribute. A length of 0 is written because it has a meaning: the current week.
  EXPECT_NE(Save(*s).find("globalmasks=\"1\" includemasks=\"*.txt\" timespan=\"weeks\" timespanlength=\"0\" "
                          "timespannegated=\"1\""),
            std::string::npos)
      << Save(*s);

  struct TBad {
    std::string Text;
    std::u16string Part;
  } bad[] = {
      {"<fileselection colour=\"red\"/>", u"FileSelection"},
      {"<fileselection><folder name=\"x\"/></fileselection>", u"FileSelection"},
      {"<fileselection><import><file>/a</file></import><import><file>/b</file></import></fileselection>", u"import"},
      {"<fileselection timespan=\"fortnights\"/>", u"fortnights"},
  };
  // Each message has to name the type, element or word at fault. A folder is refused here because
  // it belongs inside a drive, and a second import because a selection takes one.
  for (const TBad& c : bad) {
    std::u16string error;
    EXPECT_EQ(Load(c.Text, &error), nullptr) << c.Text;
    EXPECT_NE(error.find(c.Part), std::u16string::npos) << plat::Utf16ToUtf8(error);
  }
}

TEST(FileSelection, CopiesAndMerges) {
  TTarvexFileSelection source(true, false);
  TFSItem* item = source.FindPath(u"/srv/data/a.txt", false, false, true, false);
  item->Marked = true;
  source.FindPath(u"D:\\old", true, false, true, false)->Marked = true;
  // The marks were set straight on the items, so inclusion is worked out again here before the
  // selection is copied.
  source.UpdateIncluded(false);
  source.SearchArchives = false;
  source.Binary = true;
  source.ResultsAvailable = true;
  // The maximum of 0 is no limit, so it does not conflict with the minimum of 10 and both stay.
  source.SetSizeLimits(10, 0);
  source.ImportList->Listings = {u"/tmp/list.txt"};

  auto marks = TTarvexFileSelection::CreateCopy(source, true, false, fcmMarks);
  EXPECT_FALSE(marks->ResultsAvailable);
  EXPECT_TRUE(marks->Binary);
  EXPECT_EQ(marks->MinSize, 10);
  EXPECT_TRUE(marks->ImportList->HasListings());
  EXPECT_NE(marks->FindPath(u"/srv/data/a.txt", false, false, false, false), nullptr);
  EXPECT_TRUE(TTarvexFileSelection::CreateCopy(source, true, false, fcmAll)->ResultsAvailable);

  TTarvexFileSelection target(true, false);
  // This mark exists in the target only; Assign has to clear it while keeping the item.
  target.FindPath(u"E:\\keep", true, false, true, false)->Marked = true;
  target.Assign(source, fcmMarks);
  EXPECT_FALSE(target.SearchArchives);
  EXPECT_TRUE(target.Binary);
  EXPECT_FALSE(target.ResultsAvailable);
  ASSERT_EQ(target.GetDriveCount(), 3);  // "/", "D:" copied and missing, "E:" kept but cleared
  // Drives stay in name order, so the copied "D:" goes between "/" and the older "E:".
  EXPECT_EQ(target.GetDrive(1)->Name, u"D:");
  EXPECT_FALSE(target.GetDrive(1)->Exists);
  auto* keep = target.FindPath(u"E:\\keep", true, false, false, false);
  ASSERT_NE(keep, nullptr);
  EXPECT_FALSE(keep->Marked);
  auto* merged = target.FindPath(u"/srv/data/a.txt", false, false, false, false);
  ASSERT_NE(merged, nullptr);
  EXPECT_TRUE(merged->Marked);
  EXPECT_TRUE(target.HasMarks());
  EXPECT_NE(target.FirstMarkedItem(), nullptr);
}

// A copy keeps the marks of a drive's own root, and a merge of a results copy back marks what matched.
TEST(FileSelection, CopiesKeepTheDrivesOwnMarks) {
  TTarvexFileSelection source(true, false);
  source.GetDrive(0)->Marked = true;
  source.GetDrive(0)->Recurse = true;
  source.UpdateIncluded(false);
  ASSERT_TRUE(source.HasMarks());
  for (TFSCopyMode mode : {fcmAll, fcmMarks}) {
    auto copy = TTarvexFileSelection::CreateCopy(source, true, false, mode);
    EXPECT_TRUE(copy->HasMarks()) << mode;
    EXPECT_TRUE(copy->GetDrive(0)->Marked && copy->GetDrive(0)->Recurse) << mode;
    EXPECT_EQ(copy->FirstMarkedItem(), copy->GetDrive(0)) << mode;
  }
  TTarvexFileSelection target(true, false);
  EXPECT_FALSE(target.HasMarks());
  target.Assign(source, fcmMarks);
  EXPECT_TRUE(target.HasMarks());
  EXPECT_TRUE(target.GetDrive(0)->Marked);
  // Matched, unmatched and target copies clear the folders' own marks.
  EXPECT_FALSE(TTarvexFileSelection::CreateCopy(source, true, false, fcmMatched)->HasMarks());
}

TEST(FileSelection, MarkAndUnmarkMatchedFiles) {
  TTarvexFileSelection s(true, false);
  auto* a = dynamic_cast<TFSFile*>(s.FindPath(u"/srv/data/a.txt", false, false, true, false));
  auto* b = dynamic_cast<TFSFile*>(s.FindPath(u"/srv/data/b.txt", false, false, true, false));
  auto* c = dynamic_cast<TFSFile*>(s.FindPath(u"D:\\c.txt", false, false, true, false));
  ASSERT_TRUE(a && b && c);
  // None of these files is on disk. A file that does not exist is not included whatever its marks,
  // so the flag is set by hand.
  a->Exists = b->Exists = c->Exists = true;
  b->Marked = true;
  a->Matched = c->Matched = true;
  s.MarkMatchedFiles();  // exactly the matched files, on every drive
  EXPECT_TRUE(a->Marked && a->Included);
  EXPECT_FALSE(b->Marked || b->Included);
  EXPECT_TRUE(c->Marked && c->Included);
  EXPECT_TRUE(s.HasMarks());
  s.UnmarkMatchedFiles();
  EXPECT_TRUE(a->Unmarked && !a->Marked && !a->Included);
  EXPECT_TRUE(c->Unmarked && !c->Included);
  EXPECT_TRUE(s.HasMarks());  // unmarked files are marks too
  s.ClearMarks(true, true, false);
  EXPECT_FALSE(s.HasMarks());
}

TEST(FileSelection, UpdateRelativeStart) {
  TTarvexFileSelection s(false, false);
  s.TimeSpan = tstWeeks;
  s.TimeSpanLength = 0;
  // Passing the time makes the result fixed. The fields were assigned directly, which computes
  // nothing, so the start is right only after this call; below, 2 days back from the 13th gives
  // the 11th.
  s.UpdateRelativeStart(Date(2026, 12, 13, 9));  // a Sunday: the Monday six days earlier
  EXPECT_NEAR(s.RelativeStart, Date(2026, 12, 7), 1e-9);
  s.TimeSpanLength = 2;
  s.TimeSpan = tstDays;
  s.UpdateRelativeStart(Date(2026, 12, 13, 9));
  EXPECT_NEAR(s.RelativeStart, Date(2026, 12, 11), 1e-9);
  // Without a time given, the clock decides; the setters recompute.
  s.SetTimeSpanType(tstDays);
  s.SetTimeSpanLength(0);
  // The tolerance of one day lets the test pass when midnight falls between the setter's reading
  // of the clock and this one.
  EXPECT_NEAR(s.RelativeStart, std::floor(plat::Now()), 1.0);
  s.SetTimeSpanType(tstSince);
  EXPECT_EQ(s.RelativeStart, 0);  // only the relative spans have one
}

}  // namespace fileselection_test
