// The results view's fold blocks after a rebuild that keeps the shown text meanwhile: they are those of the new
// text, not the old text's blocks at paragraphs that now hold other files; the blocks of files taken over keep
// the fold state the user gave them, also across a change of word wrap.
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

// One more match for File, on a line of its own after its others.
void AddMatchLine(TResultsFileSource& File) {
  const std::u16string line = u"needle";
  const int64_t at = 1000;
  TResultsContext* context = File.InsertContext(static_cast<int32_t>(File.Contexts.size()), 100, 0, 0, at,
                                                at + static_cast<int64_t>(line.size()), {}, line);
  File.AddMatch(0, line, 0, 0, {}, at, at + static_cast<int64_t>(line.size()))->SetContext(context, 1);
}

// Folds the block that starts on Block's first line, as the fold command at the caret does.
void FoldBlock(TTarvexResultsEditor& Editor, const TVQEditorIDE::TBlock& Block) {
  Editor.SetCaretOffset(Editor.ParaEntry(Block.First).Start);
  Editor.FoldAtCaret();
}

TEST(ResultsViewFolding, ARebuildKeepsTheFoldStateOfTheFilesItTakesOver) {
  plat::TQtMainThreadDispatcher dispatcher;
  plat::SetMainThreadDispatcher(&dispatcher);
  TTarvexResults r;
  r.ActionType = atSearch;
  AddFile(r, u"/d/a.txt", {u"needle", u"needle"}, u"needle");
  TResultsFileSource* c = AddFile(r, u"/d/c.txt", {u"needle", u"x", u"needle needle"}, u"needle");
  AddFile(r, u"/d/e.txt", {u"needle"}, u"needle");
  AddFile(r, u"/d/g.txt", {u"needle", u"needle", u"needle"}, u"needle");
  AddFile(r, u"/d/i.txt", {u"needle", u"needle"}, u"needle");
  TSyntaxParserTarvex parser;
  {
    TTarvexResultsView view;
    view.Parser = &parser;
    view.resize(400, 300);
    view.SetWordWrap(true);
    const TResultsOptions o = Opts(rdoMatch, rgoFile, rtoAfter, rsfAlphaInc);
    view.StartBuild(&r, o, false, false, false);
    Settle(view);
    TTarvexResultsEditor& ed = view.ResultsEditor();
    const auto shown = ed.Blocks();
    ASSERT_EQ(shown.size(), 5u);
    // The user folds a, c, e and i; the caret goes back to a's first line, which stays visible.
    for (const int i : {0, 1, 2, 4}) FoldBlock(ed, shown[static_cast<size_t>(i)]);
    ed.SetCaretOffset(0);
    // b comes in before c, h before i, and c gains a match: a stays in place, e and g (between the changes) and i
    // move down, c is built anew.
    AddFile(r, u"/d/b.txt", {u"needle"}, u"needle");
    AddFile(r, u"/d/h.txt", {u"needle", u"needle"}, u"needle");
    AddMatchLine(*c);
    view.StartBuild(&r, o, false, true, false);
    Settle(view);
    TTarvexResultsView fresh;
    fresh.Parser = &parser;
    fresh.resize(400, 300);
    fresh.StartBuild(&r, o, false, false, false);
    Settle(fresh);
    // a, b, c, e, g, h, i: the new and the rebuilt files' blocks come unfolded.
    auto expected = fresh.ResultsEditor().Blocks();
    ASSERT_EQ(expected.size(), 7u);
    for (const int i : {0, 3, 6}) expected[static_cast<size_t>(i)].Folded = true;
    EXPECT_EQ(ed.Blocks(), expected);
    // Word wrap off and on again lays the text out anew: the blocks stay as they are.
    view.SetWordWrap(false);
    EXPECT_EQ(ed.Blocks(), expected);
    view.SetWordWrap(true);
    EXPECT_EQ(ed.Blocks(), expected);
  }
  plat::SetMainThreadDispatcher(nullptr);
}

}  // namespace
