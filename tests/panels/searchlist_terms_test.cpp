// The term list: the parallel term arrays under add, delete, move and check, the line captions, and the caption
// edit.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "model/TarvexAction.h"
#include "panels/FrameSearchList.h"
#include "platform/strings.h"
#include "support/WidgetParts.h"
#include "windowbase/ActionHints.h"

namespace searchlist_terms_test {

using testsupport::Part;

using namespace panels;

namespace {

// Runs the term list widget against a live action part and compares, after a command, the part's
// parallel arrays with what the list shows. The fixture fills the arrays, hands the frame a
// pointer to the part, counts change notifications and refreshes once. Tests then act through the
// frame's methods and actions or write the arrays directly; after a direct write, Refresh has to
// run before the lines are read. A term's replacement and formula are its text with r or f in
// front, so an entry that slips out of step is easy to spot.
struct TListFixture {
  explicit TListFixture(TSearchType Type = stLiteralList, std::vector<std::u16string> Terms = {}) {
    Part.Reset();
    Part.SearchType = Type;
    for (const std::u16string& t : Terms) {
      Part.SearchTexts.push_back(t);
      Part.ReplaceTexts.push_back(u"r" + t);
      Part.Formulas.push_back(u"f" + t);
      Part.TextLabels.emplace_back();
      Part.TextEnabled.push_back(true);
    }
    List.SetPart(&Part);
    // Captures this, so the fixture has to stay where it was built; the tests construct it in
    // place.
    List.OnChange = [this] { ++Changes; };
    List.resize(200, 300);
    List.show();
    List.Refresh();
  }
  std::vector<QString> Lines() const {
    std::vector<QString> lines;
    // The qualified name is needed because the member Part hides the lookup function inside this
    // struct.
    const auto* list = testsupport::Part<QListWidget>(List, "List");
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text());
    return lines;
  }
  // Declared before List, so it is destroyed after the frame that points to it.
  TTarvexAction Part;
  TFrameSearchList List;
  int Changes = 0;
};

}  // namespace

TEST(SearchList, EmptyPartShowsOneEnabledTermThatCannotBeDeleted) {
  TListFixture f;
  ASSERT_EQ(f.Part.SearchTexts.size(), 1u);
  EXPECT_TRUE(f.Part.TextEnabled[0]);
  EXPECT_EQ(f.Lines(), std::vector<QString>{"1: "});
  EXPECT_EQ(Part<QListWidget>(f.List, "List")->item(0)->checkState(), Qt::Checked);
  EXPECT_FALSE(Part<QAction>(f.List, "ActionDel")->isEnabled());
  EXPECT_FALSE(Part<QAction>(f.List, "ActionCut")->isEnabled());
  // Called directly because a disabled QAction ignores trigger(); the method itself has to refuse
  // to remove the last term.
  f.List.ActionDel();
  EXPECT_EQ(f.Part.SearchTexts.size(), 1u);
}

TEST(SearchList, DeletingKeepsTheArraysParallelAndPicksTheNextCurrent) {
  struct TRow {
    int Current;
    std::vector<std::u16string> Left;
    int CurrentAfter;
  };
  // With three terms, deleting index 2 leaves no row there, so the current one falls back to 1;
  // deleting 1 moves c into its place and the index stays 1; deleting 0 leaves b at 0.
  const TRow rows[] = {{2, {u"a", u"b"}, 1}, {1, {u"a", u"c"}, 1}, {0, {u"b", u"c"}, 0}};
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Current);
    TListFixture f(stLiteralList, {u"a", u"b", u"c"});
    f.List.SetCurrent(r.Current);
    f.List.ActionDel();
    EXPECT_EQ(f.Part.SearchTexts, r.Left);
    EXPECT_EQ(f.Part.ReplaceTexts.size(), 2u);
    EXPECT_EQ(f.Part.Formulas.size(), 2u);
    EXPECT_EQ(f.Part.TextLabels.size(), 2u);
    EXPECT_EQ(f.Part.TextEnabled.size(), 2u);
    // Equal sizes alone would miss a wrong index: deleting row 0 must leave rb beside b.
    EXPECT_EQ(f.Part.ReplaceTexts[0], u"r" + r.Left[0]);
    EXPECT_EQ(f.List.Current(), r.CurrentAfter);
    EXPECT_EQ(Part<QListWidget>(f.List, "List")->currentRow(), r.CurrentAfter);
  }
}

TEST(SearchList, AddInsertsAfterTheCurrentTermAndCtrlDuplicatesIt) {
  TListFixture f(stLiteralList, {u"a", u"b"});
  f.Part.TextLabels[0] = u"first";
  f.Part.TextEnabled[0] = false;
  f.List.Refresh();
  f.List.SetCurrent(0);
  // Taken after Refresh and SetCurrent, so just the add is counted.
  const int changes = f.Changes;
  f.List.ActionAdd(Qt::ControlModifier);
  EXPECT_EQ(f.Changes, changes + 1);
  EXPECT_EQ(f.Part.SearchTexts, (std::vector<std::u16string>{u"a", u"a", u"b"}));
  EXPECT_EQ(f.Part.ReplaceTexts[1], u"ra");
  EXPECT_EQ(f.Part.Formulas[1], u"fa");
  EXPECT_EQ(f.Part.TextLabels[1], u"first");
  EXPECT_FALSE(f.Part.TextEnabled[1]);
  EXPECT_EQ(f.List.Current(), 1);
  // A click on the add button adds an empty, enabled term.
  Part<QAction>(f.List, "ActionAdd")->trigger();
  // The duplicate at index 1 was current, so the blank term goes in at 2, ahead of b.
  EXPECT_EQ(f.Part.SearchTexts, (std::vector<std::u16string>{u"a", u"a", u"", u"b"}));
  EXPECT_TRUE(f.Part.TextEnabled[2]);
  EXPECT_EQ(f.Part.Formulas[2], u"");
  EXPECT_EQ(f.List.Current(), 2);
}

TEST(SearchList, MovingSwapsEveryArray) {
  TListFixture f(stLiteralList, {u"a", u"b", u"c"});
  f.List.SetCurrent(0);
  EXPECT_FALSE(Part<QAction>(f.List, "ActionUp")->isEnabled());
  f.List.ActionDown();
  EXPECT_EQ(f.Part.SearchTexts, (std::vector<std::u16string>{u"b", u"a", u"c"}));
  EXPECT_EQ(f.Part.ReplaceTexts, (std::vector<std::u16string>{u"rb", u"ra", u"rc"}));
  EXPECT_EQ(f.Part.Formulas[1], u"fa");
  EXPECT_EQ(f.List.Current(), 1);
  f.List.ActionDown();
  EXPECT_FALSE(Part<QAction>(f.List, "ActionDown")->isEnabled());
  f.List.ActionUp();
  EXPECT_EQ(f.Part.SearchTexts, (std::vector<std::u16string>{u"b", u"a", u"c"}));
  EXPECT_EQ(f.Lines(), (std::vector<QString>{"1: b", "2: a", "3: c"}));
}

TEST(SearchList, CaptionsShowTheLabelOrAPreview) {
  // A text of 21 characters is cut to 20 plus dots, while one of exactly 20 stays whole.
  TListFixture f(stLiteralList, {std::u16string(21, u'x'), std::u16string(20, u'y'), u"labelled"});
  f.Part.TextLabels[2] = u"My label";
  f.List.Refresh();
  EXPECT_EQ(f.Lines(),
            (std::vector<QString>{"1: " + QString(20, 'x') + "...", "2: " + QString(20, 'y'), "3: My label"}));
  TListFixture h(stHexList);
  h.Part.SearchBytesList = {std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\xAB\xFF", 11),
                            std::string("\x0A\xBC", 2)};
  // Only the byte strings were set; after Refresh the flags and labels have two entries as well.
  // Previews stop after ten bytes, so the eleventh, FF, becomes the dots.
  h.List.Refresh();
  EXPECT_EQ(h.Lines(), (std::vector<QString>{"1: 010203040506070809AB...", "2: 0ABC"}));
  EXPECT_EQ(h.Part.BytesEnabled, (std::vector<bool>{true, true}));
  EXPECT_EQ(h.Part.BytesLabels.size(), 2u);
}

TEST(SearchList, CaptionEditSetsTheLabel) {
  TListFixture f(stLiteralList, {u"abc", u"def"});
  f.List.SetCurrent(1);
  Part<QLineEdit>(f.List, "EditCaption")->setFocus();
  QTest::keyClicks(Part<QLineEdit>(f.List, "EditCaption"), "Two");
  EXPECT_EQ(f.Part.TextLabels[1], u"Two");
  EXPECT_EQ(f.Lines()[1], "2: Two");
  Part<QLineEdit>(f.List, "EditCaption")->clear();
  // An emptied label counts as no label, so the caption returns to the term's text.
  EXPECT_EQ(f.Lines()[1], "2: def");
  // Choosing another line shows its label.
  f.Part.TextLabels[0] = u"One";
  f.List.SetCurrent(0);
  // No Refresh ran after the label was written, so the edit box must be filled from the part
  // itself.
  EXPECT_EQ(Part<QLineEdit>(f.List, "EditCaption")->text(), "One");
}

TEST(SearchList, CheckAllWorksOnTheListInUseAndSurvivesRefresh) {
  for (TSearchType type : {stLiteralList, stHexList}) {
    SCOPED_TRACE(static_cast<int>(type));
    TListFixture f(type, {u"a", u"b"});
    f.Part.SearchBytesList = {"a", "b"};
    f.List.Refresh();
    auto& used = type == stHexList ? f.Part.BytesEnabled : f.Part.TextEnabled;
    // The array in use is held by reference to follow the commands; the other is a copy, kept to
    // prove that it was not touched.
    const auto other = type == stHexList ? f.Part.TextEnabled : f.Part.BytesEnabled;
    f.List.ActionUncheckAll();
    EXPECT_EQ(used, (std::vector<bool>{false, false}));
    EXPECT_EQ(type == stHexList ? f.Part.TextEnabled : f.Part.BytesEnabled, other);
    f.List.Refresh();
    // Checked after a Refresh, so the boxes must agree with the flags in the part and not just
    // with the last command.
    EXPECT_EQ(Part<QListWidget>(f.List, "List")->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(Part<QListWidget>(f.List, "List")->item(1)->checkState(), Qt::Unchecked);
    f.List.ActionCheckAll();
    f.List.Refresh();
    EXPECT_EQ(used, (std::vector<bool>{true, true}));
    EXPECT_EQ(Part<QListWidget>(f.List, "List")->item(1)->checkState(), Qt::Checked);
    // Ticking off one line's box disables its term and makes it current.
    f.List.SetCurrent(0);
    Part<QListWidget>(f.List, "List")->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(used, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.List.Current(), 1);
  }
}

// Every command of the list has a hint for the assistant: a bold title (the tooltip) and its explanation. The
// window prepares the hints of the panels once more; a prepared hint stays as it is.
TEST(SearchList, CommandsCarryAssistantHintsPreparedOnce) {
  TListFixture f;
  QList<QAction*> commands;
  for (const char* name : {"ActionUp", "ActionDown", "ActionAdd", "ActionDel", "ActionCut", "ActionCopy", "ActionPaste",
                           "ActionCheckAll", "ActionUncheckAll", "ActionLibrary", "ActionLibraryUse"})
    commands.push_back(Part<QAction>(f.List, name));
  std::vector<QString> before;
  for (QAction* a : commands) {
    SCOPED_TRACE(a->objectName().toStdString());
    const QString tip = a->statusTip();
    const qsizetype bar = tip.indexOf(u'|');
    ASSERT_GT(bar, 0);
    EXPECT_EQ(a->toolTip(), tip.left(bar));
    EXPECT_TRUE(tip.mid(bar + 1).startsWith("<B>" + tip.left(bar) + "</B><BR><BR>"));
    // Separator, tags and repeated title take 2 * bar + 16 characters, so this asks for an
    // explanation of at least five.
    EXPECT_GT(tip.size(), 2 * bar + 20) << "an explanation follows the title";
    before.push_back(tip);
  }
  // The tips already have their final form here; a second pass must not wrap the title again.
  wb::PrepareActionHints(commands);
  for (qsizetype i = 0; i < commands.size(); ++i) EXPECT_EQ(commands[i]->statusTip(), before[i]);
}

}  // namespace searchlist_terms_test
