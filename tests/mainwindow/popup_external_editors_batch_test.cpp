// One external editor on many files: at most ten of its processes at a time, the window's event loop running
// all along, and the files of the shown results in path order.
#include <gtest/gtest.h>

#include <QTimer>
#include <set>

#include "PopupExternalEditorsFixture.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexResults.h"
#include "platform/process.h"

namespace {

using popup_fixture::PopupFixture;

class PopupExternalEditorsBatch : public PopupFixture {};

// Twenty-five files in an editor whose processes stay open: ten start at once, then one more for each that ends;
// the window thread keeps handling events meanwhile.
TEST_F(PopupExternalEditorsBatch, TwentyFiveFilesStartTenAtATimeWithoutHoldingTheWindow) {
  const std::filesystem::path hold = Folder.Path() / "hold";
  testsupport::WriteBytes(hold, "");
  Env.Set("TV_RECORD_HOLD", hold.string());
  AddEditor({u"Rec", RecorderCommand(u"%LINE% %COL% %LINESTOP% %COLSTOP% %START% %STOP% %FILE%"), u"", u""});
  std::vector<std::u16string> paths;
  for (int i = 0; i < 25; ++i)
    paths.push_back(plat::FileNameToUnicode((Folder.Path() / ("f " + std::to_string(i))).string()));

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(0);

  Menu->StartBatch(0, paths);
  EXPECT_TRUE(Menu->BatchRunning());
  ASSERT_TRUE(WaitForRecords(10));
  const int ticksAtTen = ticks;
  // Nothing ends: the batch waits, and the loop keeps turning while it does. Nothing to wait for: the time gives a
  // batch that wrongly starts an eleventh editor the chance to show it.
  QTest::qWait(300);
  EXPECT_EQ(Records().size(), 10u);
  EXPECT_EQ(Menu->BatchStarted(), 10u);
  EXPECT_GT(ticks, ticksAtTen) << "the window's loop ran while the batch waited";

  // Three editors are closed: three more files open.
  const auto first = Records();
  for (int i = 0; i < 3; ++i) plat::KillProcess(first[static_cast<size_t>(i)].Pid);
  ASSERT_TRUE(WaitForRecords(13));
  QTest::qWait(100);  // the time in which a fourteenth editor, wrongly started, would show
  EXPECT_EQ(Records().size(), 13u);

  // All close: the rest follow, ten at a time, and the batch ends.
  std::filesystem::remove(hold);
  ASSERT_TRUE(WaitUntil([&] { return !Menu->BatchRunning(); }));
  EXPECT_EQ(Menu->BatchStarted(), 25u);
  ASSERT_TRUE(WaitForRecords(25));
  const auto records = Records();
  ASSERT_EQ(records.size(), 25u);
  std::set<std::string> files;
  for (const auto& r : records) {
    ASSERT_EQ(r.Args.size(), 7u);
    // A batch opens every file at its start.
    EXPECT_EQ(std::vector<std::string>(r.Args.begin(), r.Args.end() - 1),
              (std::vector<std::string>{"1", "1", "1", "1", "0", "0"}));
    files.insert(r.Args.back());
  }
  EXPECT_EQ(files.size(), 25u);
  EXPECT_TRUE(Errors.empty());
  EXPECT_GT(ticks, ticksAtTen + 1);
}

TEST_F(PopupExternalEditorsBatch, AStartThatFailsEndsTheBatchAndIsExplained) {
  AddEditor({u"Gone", u"/nonexistent/editor", u"", u""});
  Menu->StartBatch(0, {u"/d/a", u"/d/b"});
  ASSERT_TRUE(WaitUntil([&] { return !Menu->BatchRunning(); }));
  EXPECT_EQ(Menu->BatchStarted(), 0u);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0].first, u"Unable to Run Gone");
}

// The menu going while its batch waits for a free slot: the worker stops, nothing more starts.
TEST_F(PopupExternalEditorsBatch, AMenuThatGoesStopsItsBatch) {
  const std::filesystem::path hold = Folder.Path() / "hold";
  testsupport::WriteBytes(hold, "");
  Env.Set("TV_RECORD_HOLD", hold.string());
  AddEditor({u"Rec", RecorderCommand(u""), u"", u""});
  Menu->StartBatch(0, std::vector<std::u16string>(12, u"/d/f"));
  ASSERT_TRUE(WaitForRecords(10));
  Menu.reset();
  std::filesystem::remove(hold);
  QTest::qWait(300);  // the time in which a batch that went on would start its next editor
  EXPECT_EQ(Records().size(), 10u);
}

// The results' matched and target files: the "all files" items appear only for an editor whose masks take every
// one of them, and its command opens them in path order.
TEST_F(PopupExternalEditorsBatch, TheResultsFilesOpenInPathOrderInAnEditorThatTakesThemAll) {
  AddEditor({u"Both", RecorderCommand(u""), u"", u"*.txt;*.c", false, true});
  AddEditor({u"Text", u"text", u"", u"*.txt", false, true});
  AddEditor({u"Single", u"single", u"", u"", false, false});
  TFSSelectionBase selection;
  TFSDrive drive(&selection);
  TFSFolder* d = drive.AddFolder(u"d");
  TTarvexResults results;
  for (const char16_t* name : {u"z.txt", u"b.c", u"m.txt", u"none.txt"}) {
    auto f = results.CreateFileSource(d->AddFile(name));
    if (std::u16string_view(name) != u"none.txt") {
      f->AddMatch(0, u"x", 0, 0, {}, 0, 1);
      f->HasDetails = true;
      f->MatchCountValue = 1;
      f->MarkMatched();
    }
    results.AddFile(std::move(f), 0);
  }
  auto* target = new TResultsFileTarget;
  target->SetFileItem(d->AddFile(u"out.txt"));
  results.TargetFiles.Add(target);
  results.FlushQueue();

  std::vector<std::u16string> started;
  const auto spawn = Menu->Spawn;
  Menu->Spawn = [&, spawn](const TEditorLaunch& Launch) {
    started.push_back(Launch.Argv.back());
    return spawn(Launch);
  };
  Menu->BuildForPath(u"/d/m.txt", &results, 0, 0);
  EXPECT_EQ(Captions(*Menu),
            (std::vector<std::string>{"&Edit m.txt with Both", "&Edit m.txt with Text", "&Edit m.txt with Single", "-",
                                      "Edit &matched files with Both", "Edit &target files with Both",
                                      "Edit &target files with Text", "-", "E&dit m.txt with Kelvaro Pro",
                                      "Edit m&atched files with Kelvaro Pro", "Edit tar&get files with Kelvaro Pro",
                                      "-", "E&xplore folder /d"}));
  Menu->ActionOf(kTagMatchedFiles)->trigger();
  ASSERT_TRUE(WaitUntil([&] { return !Menu->BatchRunning(); }));
  EXPECT_EQ(started, (std::vector<std::u16string>{u"/d/b.c", u"/d/m.txt", u"/d/z.txt"}));
  started.clear();
  Menu->ActionOf(kTagTargetFiles)->trigger();
  ASSERT_TRUE(WaitUntil([&] { return !Menu->BatchRunning(); }));
  EXPECT_EQ(started, std::vector<std::u16string>{u"/d/out.txt"});
  ASSERT_TRUE(WaitForRecords(4));
  // The text editor's commands on the results show its information once.
  Menu->ActionOf(eecTextEditorMatched)->trigger();
  EXPECT_EQ(Adverts, 1);
}

}  // namespace
