// The results view's fold blocks after a rebuild that keeps the shown text meanwhile: they are those of the new
// text, not the old text's blocks at paragraphs that now hold other files; the blocks of files taken over keep
// the fold state the user gave them, also across a change of word wrap. The line tables such a rebuild swaps in
// are those of a fresh build. Texts built ahead unseen lead to the same.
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

void SettleStage(TTarvexResultsView& View) {
  for (int i = 0; i < 60000 && View.Staging(); ++i) {
    QApplication::processEvents();
    if (View.Staging()) QThread::msleep(1);
  }
  ASSERT_FALSE(View.Staging());
}

// Texts built ahead unseen while files keep coming (in uneven batches, out of name order, one file taken over gaining
// a match): each starts from the one before, and the rebuild shown at last starts from the newest of them. What it
// shows reads as a fresh build, and the blocks of the files taken over all along keep the fold state the user gave
// them in the text shown. A rebuild asked for while a build ahead goes on starts from it once it is done.
TEST(ResultsViewFolding, TextsBuiltAheadLeadToAFreshBuildsTextWithTheShownFolds) {
  plat::TQtMainThreadDispatcher dispatcher;
  plat::SetMainThreadDispatcher(&dispatcher);
  TSyntaxParserTarvex parser;
  const TResultsOptions o = Opts(rdoMatchContextNumber, rgoFile, rtoAfter, rsfAlphaInc);
  for (const bool rebuildWhileStaging : {false, true}) {
    SCOPED_TRACE(rebuildWhileStaging ? "rebuild asked for during the last build ahead" : "rebuild after it");
    TTarvexResults r;
    r.ActionType = atSearch;
    const auto name = [](int I) { return u"/d/m" + plat::AsciiToUtf16(std::to_string(1000 + I)); };
    std::vector<TResultsFileSource*> files;
    for (int i = 0; i < 40; i += 2) files.push_back(AddFile(r, name(i), {u"a needle", u"x", u"needle"}, u"needle"));
    TTarvexResultsView view;
    view.Parser = &parser;
    view.resize(400, 300);
    view.StartBuild(&r, o, false, false, false);
    Settle(view);
    TTarvexResultsEditor& ed = view.ResultsEditor();
    const auto shown = ed.Blocks();
    ASSERT_EQ(shown.size(), 20u);
    // Folded: m1000, m1010 (gains a match ahead: built anew, unfolded) and m1038.
    for (const size_t i : {size_t{0}, size_t{5}, size_t{19}}) FoldBlock(ed, shown[i]);
    ed.SetCaretOffset(0);
    const auto folded = ed.Blocks();
    const std::vector<std::vector<int>> batches = {{39}, {1, 17, 3}, {}, {25, 5, 33, 7, 9, 11, 13}, {-1, 41}};
    for (size_t b = 0; b < batches.size(); ++b) {
      for (const int i : batches[b]) AddFile(r, name(i), {u"needle"}, u"needle");
      if (b == 1) AddMatchLine(*files[5]);
      view.StageBuild(&r, o, false);
      EXPECT_TRUE(view.Staging());
      if (rebuildWhileStaging && b + 1 == batches.size()) break;
      SettleStage(view);
      EXPECT_EQ(ed.Blocks(), folded) << "a text built ahead is not shown";
    }
    view.StartBuild(&r, o, false, true, false);
    Settle(view);
    EXPECT_FALSE(view.Staging());
    TTarvexResultsView fresh;
    fresh.Parser = &parser;
    fresh.resize(400, 300);
    fresh.StartBuild(&r, o, false, false, false);
    Settle(fresh);
    EXPECT_EQ(results_fixture::Lines(view.Data()), results_fixture::Lines(fresh.Data()));
    EXPECT_EQ(Lines(ed), Lines(fresh.ResultsEditor()));
    auto expected = fresh.ResultsEditor().Blocks();
    ASSERT_EQ(expected.size(), 33u);
    // m1000 is still the first block; m1038 is the fourth from the end (m1039, m1041 and m999 sort after it).
    expected[0].Folded = true;
    expected[29].Folded = true;
    EXPECT_EQ(ed.Blocks(), expected);
  }
  plat::SetMainThreadDispatcher(nullptr);
}

// Stretches of text taken over twice: from A into B, then from B into C. The parts of C that come from A are where
// both stretches overlap.
TEST(ResultsViewFolding, StretchesTakenOverTwiceAreWhereBothOverlap) {
  const struct {
    const char* Case;
    TTextMoves First, Second, Want;
  } cases[] = {
      {"nothing taken over from A", {}, {{0, 10, 0}}, {}},
      {"nothing taken over from B", {{0, 10, 0}}, {}, {}},
      {"one stretch moved twice", {{0, 10, 5}}, {{5, 15, 20}}, {{0, 10, 20}}},
      {"B's new text between two of A's stretches",
       {{0, 10, 0}, {10, 30, 15}},
       {{0, 35, 100}},
       {{0, 10, 100}, {10, 30, 115}}},
      {"C takes part of a stretch from B", {{100, 200, 0}}, {{50, 80, 7}}, {{150, 180, 7}}},
      {"C's stretches cut across A's",
       {{0, 10, 0}, {20, 30, 10}, {40, 50, 20}},
       {{5, 15, 0}, {15, 30, 50}},
       {{5, 10, 0}, {20, 25, 5}, {25, 30, 50}, {40, 50, 55}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    const TTextMoves got = ComposeTextMoves(c.First, c.Second);
    ASSERT_EQ(got.size(), c.Want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].OldStart, c.Want[i].OldStart) << i;
      EXPECT_EQ(got[i].OldEnd, c.Want[i].OldEnd) << i;
      EXPECT_EQ(got[i].NewStart, c.Want[i].NewStart) << i;
    }
  }
}

}  // namespace
