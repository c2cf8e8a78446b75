// The results view's fold blocks after a rebuild that keeps the shown text meanwhile: they are those of the new
// text, not the old text's blocks at paragraphs that now hold other files; the blocks of files taken over keep
// the fold state the user gave them, also across a change of word wrap. The line tables such a rebuild swaps in
// are those of a fresh build.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// The paragraph entries and the main view's display lines, complete.
std::pair<std::vector<std::pair<int64_t, int>>, std::vector<int64_t>> Lines(TTarvexResultsEditor& Editor) {
  Editor.LockParasTo(INT_MAX);
  Editor.Unlock();
  Editor.LockLinesTo(INT_MAX, avMain);
  Editor.Unlock();
  std::pair<std::vector<std::pair<int64_t, int>>, std::vector<int64_t>> r;
  for (int i = 0; i < Editor.ParaTableCount; ++i)
    r.first.emplace_back(Editor.ParaEntry(i).Start, static_cast<int>(Editor.ParaEntry(i).Kind));
  for (int i = 0; i < Editor.LineCounts[avMain]; ++i) r.second.push_back(Editor.LineEntry(avMain, i).Start);
  return r;
}

TEST(ResultsViewFolding, ARebuildSwapsInTheLinesOfAFreshBuildAndKeepsTheFolds) {
  plat::TQtMainThreadDispatcher dispatcher;
  plat::SetMainThreadDispatcher(&dispatcher);
  TSyntaxParserTarvex parser;
  const TResultsOptions o = Opts(rdoMatchContextNumber, rgoFile, rtoAfter, rsfAlphaInc);
  const struct {
    const char* Where;
    bool AtEnd, Wrap;
  } cases[] = {{"caret in the middle", false, false}, {"caret at the end", true, false}, {"wrapped", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Where);
    TTarvexResults r;
    r.ActionType = atSearch;
    // Longer than the editor scans at once: without the recorded table its worker would scan it.
    for (int i = 0; i < 1200; ++i)
      AddFile(r, u"/d/m" + plat::AsciiToUtf16(std::to_string(10000 + i)), {u"a needle\r", u"x", u"needle needle"},
              u"needle");
    const auto build = [&](TTarvexResultsView& View) {
      View.Parser = &parser;
      View.resize(400, 300);
      View.SetWordWrap(c.Wrap);
      View.StartBuild(&r, o, false, false, false);
      Settle(View);
    };
    TTarvexResultsView view;
    build(view);
    ASSERT_GT(view.Data().Size, TVQEditorText::kBackgroundScanAbove);
    TTarvexResultsEditor& ed = view.ResultsEditor();
    const auto shown = ed.Blocks();
    ASSERT_EQ(shown.size(), 1200u);
    for (const size_t i : {size_t{0}, size_t{600}, size_t{1199}}) FoldBlock(ed, shown[i]);
    ed.SetCaretOffset(c.AtEnd ? view.Data().Size : view.Data().StartOf(view.Data().Count() / 2));
    // A file that sorts first and one that sorts last: every file taken over moves down.
    AddFile(r, u"/d/a", {u"needle"}, u"needle");
    AddFile(r, u"/d/z", {u"needle"}, u"needle");
    view.StartBuild(&r, o, false, true, false);
    Settle(view);
    EXPECT_GT(view.Data().SharedBytes(), 0);
    EXPECT_EQ(view.Data().LineStarts()->TakeTable(), nullptr);  // the editor took the table the build made
    if (c.AtEnd) {
      EXPECT_EQ(ed.GetCaretOffset(), view.Data().Size);
    }
    TTarvexResultsView fresh;
    build(fresh);
    EXPECT_EQ(Lines(ed), Lines(fresh.ResultsEditor()));
    auto expected = fresh.ResultsEditor().Blocks();
    ASSERT_EQ(expected.size(), 1202u);
    for (const size_t i : {size_t{1}, size_t{601}, size_t{1200}}) expected[i].Folded = true;
    EXPECT_EQ(ed.Blocks(), expected);
  }
  plat::SetMainThreadDispatcher(nullptr);
}

}  // namespace
