// The results view offscreen: texts built on a thread and swapped in equal what the text builder gives directly
// for the same options; a newer build replaces a running one; a cancel drops a late text; the
// caret follows the end or keeps its place and line (with the line tables the build recorded); matches
// recoloured while a rebuild copies the shown text; word wrap by display; navigation and Enter on a match.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ResultsFixture.h"
#include "mainwindow/TarvexResultsView.h"
#include "platform/qtdispatcher.h"
#include "support/WaitUntil.h"

using namespace results_fixture;

namespace {

struct TThreadState {
  char State = '?';
  int Nice = 0;
};

// The process's threads by id, with their scheduler state and nice value (/proc/self/task/<id>/stat).
std::map<int, TThreadState> Threads() {
  std::map<int, TThreadState> threads;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream f(e.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t name = stat.rfind(')');
    if (name == std::string::npos) continue;
    // After the name: state, then 15 more fields up to the nice value.
    std::istringstream rest(stat.substr(name + 2));
    TThreadState t;
    std::string skip;
    rest >> t.State;
    for (int i = 0; i < 15; ++i) rest >> skip;
    rest >> t.Nice;
    threads[std::stoi(e.path().filename().string())] = t;
  }
  return threads;
}

class ResultsView : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetMainThreadDispatcher(&dispatcher_);
    R.ActionType = atSearch;
    for (int i = 0; i < 40; ++i)
      AddFile(R, u"/v/f" + plat::AsciiToUtf16(std::to_string(i)), {u"a needle", u"none", u"needle two"}, u"needle");
    View = std::make_unique<TTarvexResultsView>();
    View->resize(400, 200);
    (void)View->winId();
    View->Parser = &Parser;
    View->OnBuilt = [this] { Built.push_back(View->Data().Text()); };
  }
  void TearDown() override {
    View.reset();
    plat::SetMainThreadDispatcher(nullptr);
  }
  // Runs the window thread's queue until the view has swapped its text in (a generous bound, not a timing).
  void Settle() {
    for (int i = 0; i < 60000 && View->Building(); ++i) {
      QApplication::processEvents();
      if (View->Building()) QThread::msleep(1);
    }
    ASSERT_FALSE(View->Building());
    QApplication::processEvents();
  }
  std::u16string Expected(const TResultsOptions& O, TTarvexResults* Of = nullptr) {
    TTarvexData d(Of ? Of : &R, O, false);
    d.BuildResults(nullptr);
    return d.Text();
  }
  TTarvexResultsEditor& Ed() { return View->ResultsEditor(); }

  plat::TQtMainThreadDispatcher dispatcher_;
  TTarvexResults R;
  TSyntaxParserTarvex Parser;
  std::unique_ptr<TTarvexResultsView> View;
  std::vector<std::u16string> Built;
};

TEST_F(ResultsView, BuiltTextsEqualTheBuilderForEveryDisplay) {
  for (int d = rdoNone; d <= rdoAlignMatchContextNumber; ++d) {
    const TResultsOptions o = Opts(static_cast<TResultsDisplayOption>(d), rgoFile, rtoBeforeAfter);
    View->StartBuild(&R, o, false, false, false);
    Settle();
    EXPECT_EQ(View->Data().Text(), Expected(o)) << d;
    EXPECT_EQ(Ed().Data, static_cast<const TVQEditorData*>(&View->Data()));
    EXPECT_GE(View->BuildDuration(),
              d == rdoNone ? TTarvexResultsView::kMinBuildMsWithoutDisplay : TTarvexResultsView::kMinBuildMs);
  }
}

TEST_F(ResultsView, ANewerBuildReplacesTheRunningOne) {
  TTarvexResults other;
  other.ActionType = atSearch;
  AddFile(other, u"/o/only.txt", {u"needle"}, u"needle");
  const TResultsOptions o = Opts(rdoMatch, rgoFile, rtoBefore);
  View->StartBuild(&R, o, false, false, false);
  View->StartBuild(&other, o, false, false, false);
  Settle();
  EXPECT_EQ(View->Data().Text(), Expected(o, &other));
  for (const std::u16string& t : Built)  // only placeholders and the second text were ever shown
    EXPECT_TRUE(t.empty() || t == TTarvexResultsView::kUpdatingText || t == Expected(o, &other));

  // A cancel drops a text that was already on its way.
  View->StartBuild(&R, o, false, true, false);
  View->Cancel();
  for (int i = 0; i < 50; ++i) QApplication::processEvents();
  EXPECT_EQ(View->Data().Size, 0);
  EXPECT_FALSE(View->Building());
}

TEST_F(ResultsView, RebuildsKeepTheCaret) {
  const TResultsOptions o = Opts(rdoMatchContextNumber, rgoFile, rtoAfter);
  View->StartBuild(&R, o, false, false, false);
  Settle();
  // At the end: follows the end of the longer text, which shares the blocks of the one shown.
  Ed().SetCaretOffset(View->Data().Size);
  AddFile(R, u"/v/late", {u"needle"}, u"needle");
  View->StartBuild(&R, o, false, true, false);
  Settle();
  EXPECT_EQ(View->Data().Text(), Expected(o));
  EXPECT_EQ(Ed().GetCaretOffset(), View->Data().Size);
  EXPECT_GT(View->Data().SharedBytes(), 0);
  // In the middle: keeps its offset.
  const int64_t middle = View->Data().StartOf(View->Data().Count() / 2);
  Ed().SetCaretOffset(middle);
  AddFile(R, u"/v/later", {u"needle"}, u"needle");
  View->StartBuild(&R, o, false, true, false);
  Settle();
  EXPECT_EQ(Ed().GetCaretOffset(), middle);
}

TEST_F(ResultsView, ARebuildKeepingABigTextShowsTheRememberedLinesWithTheTablesOfAScan) {
  // Large enough for the editor's background scan, which the recorded line starts make needless.
  for (int i = 0; i < 1500; ++i)
    AddFile(R, u"/w/g" + plat::AsciiToUtf16(std::to_string(i)), {u"a needle\r", u"\r\nneedle two"}, u"needle");
  const TResultsOptions o = Opts(rdoMatchContextNumber, rgoFile, rtoAfter);
  View->StartBuild(&R, o, false, false, false);
  Settle();
  ASSERT_GT(View->Data().Size, TVQEditorText::kBackgroundScanAbove);
  const int64_t middle = View->Data().StartOf(View->Data().Count() / 2);
  Ed().SetCaretOffset(middle);
  const int line = Ed().ActiveCaret().Line;
  Ed().ScrollToLine(avMain, line - 3);
  const int top = Ed().TopLines[avMain];
  ASSERT_GT(top, 0);
  AddFile(R, u"/w/late", {u"needle"}, u"needle");
  View->StartBuild(&R, o, false, true, false);
  Settle();
  EXPECT_GT(View->Data().SharedBytes(), 0);
  EXPECT_EQ(Ed().GetCaretOffset(), middle);
  EXPECT_EQ(Ed().ActiveCaret().Line, line);
  EXPECT_EQ(Ed().TopLines[avMain], top);
  // The tables the view took equal a scan of the text it shows.
  ASSERT_TRUE(Ed().ParaScanComplete);
  std::vector<std::pair<int64_t, int>> taken, scanned;
  for (int i = 0; i < Ed().ParaTableCount; ++i) taken.emplace_back(Ed().ParaEntry(i).Start, Ed().ParaEntry(i).Kind);
  Ed().KnownParas.reset();
  Ed().RescanLineBreaks(false);
  for (int i = 0; i < Ed().ParaTableCount; ++i) scanned.emplace_back(Ed().ParaEntry(i).Start, Ed().ParaEntry(i).Kind);
  EXPECT_EQ(taken, scanned);
}

TEST_F(ResultsView, MatchesRecolouredWhileARebuildCopiesTheShownText) {
  const TResultsOptions o = Opts(rdoMatchContextNumber, rgoFile, rtoNone);
  View->StartBuild(&R, o, false, false, false);
  Settle();
  std::vector<TResultsMatch*> all;
  for (int32_t i = 0; i < R.SourceFiles.Count(); ++i)
    for (const auto& m : R.SourceFiles.GetItem(i)->Matches) all.push_back(m.get());
  // Every round replaces (or reverts) every match, starts a rebuild that copies each file's block of the shown
  // text, and recolours the shown text while that copy runs on the build thread.
  for (int round = 0; round < 4; ++round) {
    const bool replaced = round % 2 == 0;
    for (TResultsMatch* m : all) m->SourceReplaced = replaced;
    View->StartBuild(&R, o, false, true, false);
    EXPECT_GE(View->Data().RefreshMatchStates(all), 0) << round;
    Settle();
    // The copy took the colours from before or after the recolouring; refreshing the new text settles them.
    TTarvexData& d = View->Data();
    EXPECT_GT(d.SharedBytes(), 0) << round;
    d.RefreshMatchStates(all);
    for (const TResultsMatch* m : all)
      EXPECT_EQ(d.CategoryOf(d.IndexOfMatch(m)), replaced ? kCatReplaced : kCatMatch) << round;
  }
}

TEST_F(ResultsView, WordWrapFollowsTheDisplay) {
  View->SetWordWrap(true);
  struct TCase {
    TResultsDisplayOption Display;
    int Wrap, Indent;
  };
  const TCase cases[] = {{rdoMatchContextNumber, -1, 10},
                         {rdoAlignMatchContextNumber, 0, 0},  // aligned displays never wrap
                         {rdoMatch, -1, 0},
                         {rdoMatchNumber, -1, 10}};
  for (const TCase& c : cases) {
    View->StartBuild(&R, Opts(c.Display, rgoFile, rtoNone), false, false, false);
    Settle();
    EXPECT_EQ(Ed().WordWrap, c.Wrap) << c.Display;
    EXPECT_EQ(Ed().WordWrapIndent, c.Indent) << c.Display;
    EXPECT_EQ(Ed().TabMode, c.Display == rdoAlignMatchContextNumber ? 2 : 0) << c.Display;
  }
  View->SetWordWrap(false);
  EXPECT_EQ(Ed().WordWrap, 0);
}

TEST_F(ResultsView, NavigationAndEnter) {
  View->StartBuild(&R, Opts(rdoMatchContextNumber, rgoFile, rtoNone), false, false, false);
  Settle();
  const TTarvexData& d = View->Data();
  Ed().SetCaretOffset(0);
  const TResultsMatch* first = View->NextMatch(false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, R.SourceFiles.GetItem(0)->Matches[0].get());
  EXPECT_EQ(d.ItemAt(d.PieceAt(Ed().GetCaretOffset())).Object, first);
  const TResultsMatch* second = View->NextMatch(false);
  EXPECT_EQ(second, R.SourceFiles.GetItem(0)->Matches[1].get());
  EXPECT_EQ(View->NextMatch(true), first);

  View->NextFile(false);
  EXPECT_EQ(d.ResultsFileOfItem(d.PieceAt(Ed().GetCaretOffset()), true), R.SourceFiles.GetItem(1));
  View->NextFile(true);
  EXPECT_EQ(d.ResultsFileOfItem(d.PieceAt(Ed().GetCaretOffset()), true), R.SourceFiles.GetItem(0));
  View->NextFile(true);  // past the first file: to the start
  EXPECT_EQ(Ed().GetCaretOffset(), 0);
  Ed().SetCaretOffset(d.StartOf(d.Count() - 1));
  EXPECT_EQ(View->NextMatch(false), nullptr);  // past the last match: to the end
  EXPECT_EQ(Ed().GetCaretOffset(), d.Size);

  // Enter on a match reports it.
  const TResultsMatch* reported = nullptr;
  Parser.OnMatch = [&](const TResultsMatch& M, bool) { reported = &M; };
  Ed().SetCaretOffset(d.StartOf(d.IndexOfMatch(second)) + 2);
  Ed().NewLine();
  EXPECT_EQ(reported, second);
  EXPECT_EQ(View->Data().Text(), Expected(Opts(rdoMatchContextNumber, rgoFile, rtoNone)));  // nothing typed
}

}  // namespace

// A build runs at background priority when the view is told so (the window's runs keep their threads there), and
// at the window's own priority otherwise. The results are held while the build starts, so that its thread waits
// for them, its priority set, and can be looked at.
TEST_F(ResultsView, BuildsRunAtBackgroundPriorityOnlyWhenAsked) {
  const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  const TResultsOptions o = Opts(rdoMatch, rgoFile, rtoBefore);
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "background" : "normal");
    View->SetBackgroundBuilds(background);
    const std::map<int, TThreadState> before = Threads();
    R.Lock.BeginWrite();
    View->StartBuild(&R, o, false, true, false);
    std::map<int, TThreadState> started;
    testsupport::WaitUntil([&] {
      started.clear();
      for (const auto& [id, t] : Threads())
        if (!before.count(id)) started[id] = t;
      return !started.empty() &&
             std::all_of(started.begin(), started.end(), [](const auto& T) { return T.second.State == 'S'; });
    });
    R.Lock.EndWrite();
    ASSERT_FALSE(started.empty()) << "no build thread";
    for (const auto& [id, t] : started)
      EXPECT_EQ(t.Nice, background ? std::min(base + plat::kBackgroundNice, 19) : base) << "thread " << id;
    Settle();
    EXPECT_EQ(View->Data().Text(), Expected(o));
  }
}
