// The results view's fold blocks after a rebuild that keeps the shown text meanwhile: they are those of the new
// text, not the old text's blocks at paragraphs that now hold other files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <memory>

#include "ResultsFixture.h"
#include "mainwindow/TarvexResultsView.h"
#include "platform/qtdispatcher.h"

using namespace results_fixture;

namespace {

void Settle(TTarvexResultsView& View) {
  for (int i = 0; i < 60000 && View.Building(); ++i) {
    QApplication::processEvents();
    if (View.Building()) QThread::msleep(1);
  }
  ASSERT_FALSE(View.Building());
  QApplication::processEvents();
}

TEST(ResultsViewFolding, ARebuildShowsTheBlocksOfTheNewText) {
  plat::TQtMainThreadDispatcher dispatcher;
  plat::SetMainThreadDispatcher(&dispatcher);
  TTarvexResults r;
  r.ActionType = atSearch;
  AddFile(r, u"/d/m.txt", {u"needle", u"needle", u"needle"}, u"needle");
  AddFile(r, u"/d/z.txt", {u"needle"}, u"needle");
  TSyntaxParserTarvex parser;
  {
    TTarvexResultsView view;
    view.Parser = &parser;
    view.resize(400, 300);
    const TResultsOptions o = Opts(rdoMatch, rgoFile, rtoAfter, rsfAlphaInc);
    view.StartBuild(&r, o, false, false, false);
    Settle(view);
    // A file that sorts first arrives: every block of the old text now starts at another paragraph.
    AddFile(r, u"/d/a.txt", {u"needle", u"needle"}, u"needle");
    view.StartBuild(&r, o, false, true, false);
    Settle(view);
    const auto rebuilt = view.ResultsEditor().Blocks();
    TTarvexResultsView fresh;
    fresh.Parser = &parser;
    fresh.resize(400, 300);
    fresh.StartBuild(&r, o, false, false, false);
    Settle(fresh);
    EXPECT_EQ(rebuilt, fresh.ResultsEditor().Blocks());
    EXPECT_EQ(rebuilt.size(), 3u);
  }
  plat::SetMainThreadDispatcher(nullptr);
}

}  // namespace
