// The part editor base: the search type and what it shows, the switch between text and bytes across the editors,
// typing into the boxes and the delimiter boxes, the colouring's placeholder and back-reference answers, the
// layout arithmetic and the search history.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>

#include "actionpart_host.h"
#include "editorfeatures/SyntaxListParsers.h"
#include "editorservices/HistoryMenus.h"
#include "panels/FrameSearchList.h"
#include "support/WidgetParts.h"
#include "text/MemIniFile.h"
#include "windowbase/HistoryBox.h"

using testsupport::Part;

using namespace aptest;

namespace {

// The main editor of a replace action.
struct TMainFixture {
  TMainFixture() {
    P.Action.ActionType = atReplace;
    P.Action.SearchType = stLiteral;
    P.Show();
  }
  TFakePanel P;
  TFrameActionPart& E() { return *P.Main; }
};

}  // namespace

TEST(ActionPartEditor, SearchTypeComboShowsTheControlsOfEachType) {
  struct TRow {
    TSearchType Type;
    bool Concurrent, DotAll, WholeWords, Delimiters, List;
  };
  const TRow rows[] = {
      {stLiteral, false, false, true, false, false},        {stLiteralList, true, false, true, false, true},
      {stLiteralDelimited, true, false, true, true, false}, {stRegex, false, true, false, false, false},
      {stRegexFree, false, true, false, false, false},      {stRegexList, true, true, false, false, true},
      {stRegexFreeList, true, true, false, false, true},    {stRegexDelimited, true, true, false, true, false},
      {stHex, false, false, false, false, false},           {stHexList, true, false, false, false, true},
      {stHexDelimited, true, false, false, true, false},
  };
  TMainFixture f;
  for (const TRow& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.Type));
    Choose(f.E().ComboSearchType, r.Type);
    EXPECT_EQ(f.P.Action.SearchType, r.Type);
    EXPECT_EQ(f.E().CheckConcurrent->isEnabled(), r.Concurrent);
    EXPECT_EQ(f.E().CheckDotAll->isVisible(), r.DotAll);
    EXPECT_EQ(f.E().CheckWholeWords->isVisible(), r.WholeWords);
    EXPECT_EQ(f.E().ComboSearchDelimiter->isVisible(), r.Delimiters);
    EXPECT_EQ(f.E().ListSearch->isVisible(), r.List);
    EXPECT_EQ(f.E().EditSearchText->HexEditor(), IsBinarySearchType(r.Type));
    EXPECT_TRUE(f.E().EditSearchText->isVisible());
  }
  EXPECT_GT(f.P.Arranges, 0);
}

TEST(ActionPartEditor, HexInOneEditorTurnsTheOthersToHexAndBackToRegexNeverLiteral) {
  TFakePanel p;
  p.Action.ActionType = atSearch;
  p.Action.FileFilter.FilterType = ftAny;
  p.Action.FileFilter.SearchType = stLiteral;
  p.Action.Sectioning.SectionType = sctSection;
  p.Action.Sectioning.SearchType = stLiteralList;
  p.Action.ExtraProcessing.Enabled = true;
  p.Action.ExtraProcessing.SearchType = stLiteralDelimited;
  p.Action.Context.ContextType = ctSearch;
  p.Action.Context.SearchType = stLiteral;
  p.Action.SearchType = stLiteralDelimited;
  p.Show();
  Choose(p.Main->ComboSearchType, stHex);
  EXPECT_EQ(p.Action.FileFilter.SearchType, stHex);
  EXPECT_EQ(p.Action.Sectioning.SearchType, stHexList);
  EXPECT_EQ(p.Action.ExtraProcessing.SearchType, stHexDelimited);
  EXPECT_EQ(p.Action.Context.SearchType, stLiteral) << "the context editor keeps its kind";
  EXPECT_EQ(p.Section->ComboSearchType->currentIndex(), stHexList);
  EXPECT_TRUE(p.Section->EditSearchText->HexEditor());
  Choose(p.Main->ComboSearchType, stLiteralDelimited);
  EXPECT_EQ(p.Action.FileFilter.SearchType, stRegex);
  EXPECT_EQ(p.Action.Sectioning.SearchType, stRegexList);
  EXPECT_EQ(p.Action.ExtraProcessing.SearchType, stRegexDelimited);
  EXPECT_FALSE(p.Section->EditSearchText->HexEditor());
}

TEST(ActionPartEditor, TypingWritesIntoThePartAndTheCurrentTerm) {
  TMainFixture f;
  TypeInto(f.E().EditSearchText, "abc");
  TypeInto(f.E().EditReplaceText, "xyz");
  EXPECT_EQ(f.P.Action.SearchText, u"abc");
  EXPECT_EQ(f.P.Action.ReplaceText, u"xyz");

  // A list: the current term's texts; an unlabelled term's line previews its search text, a labelled one keeps
  // its label.
  Choose(f.E().ComboSearchType, stLiteralList);
  ASSERT_EQ(f.P.Action.SearchTexts.size(), 1u);
  EXPECT_EQ(BoxText(f.E().EditSearchText), u"abc");
  EXPECT_EQ(BoxText(f.E().EditReplaceText), u"xyz");
  EXPECT_EQ(f.P.Action.ReplaceTexts, std::vector<std::u16string>{u"xyz"});
  f.E().ListSearch->ActionAdd();
  TypeInto(f.E().EditSearchText, "second");
  TypeInto(f.E().EditReplaceText, "2");
  ASSERT_EQ(f.P.Action.SearchTexts.size(), 2u);
  EXPECT_EQ(f.P.Action.SearchTexts[1], u"second");
  EXPECT_EQ(f.P.Action.ReplaceTexts[1], u"2");
  EXPECT_EQ(Part<QListWidget>(*f.E().ListSearch, "List")->item(1)->text(), "2: second");
  Part<QLineEdit>(*f.E().ListSearch, "EditCaption")->setText("Label");
  TypeInto(f.E().EditSearchText, "!");
  EXPECT_EQ(f.P.Action.SearchTexts[1], u"second!");
  EXPECT_EQ(Part<QListWidget>(*f.E().ListSearch, "List")->item(1)->text(), "2: Label");
  // Choosing the first term loads its texts into the boxes.
  f.E().ListSearch->SetCurrent(0);
  EXPECT_EQ(BoxText(f.E().EditSearchText), u"abc");
  EXPECT_EQ(BoxText(f.E().EditReplaceText), u"xyz");

  // Bytes: the hex box writes the bytes.
  Choose(f.E().ComboSearchType, stHex);
  f.P.Action.SearchBytes.clear();
  f.E().LoadEditors();
  TypeInto(f.E().EditSearchText, "AB");
  EXPECT_EQ(f.P.Action.SearchBytes, "AB");
}

TEST(ActionPartEditor, DelimiterWordsStoreTheirCharacters) {
  struct TRow {
    int Box;  // 0 prefix, 1 search, 2 replacement
    const char* Typed;
    std::u16string Stored;
    const char* ShownAgain;
  };
  const TRow rows[] = {
      {0, "tAB", u"\t", "Tab"},
      {1, "TAB", u"\t", "Tab"},
      {2, "tab", u"\t", "Tab"},
      {0, "line BREAK", u"\r\n", "Line break"},
      {1, "Line break", u"", "Line break"},
      {2, "line break", u"\r\n", "Line break"},
      {0, "NONE", u"", "None"},
      {1, "none", u"none", "none"},
      {2, ";;", u";;", ";;"},
  };
  TMainFixture f;
  Choose(f.E().ComboSearchType, stRegexDelimited);
  wb::THistoryComboBox* combos[] = {f.E().ComboPrefixDelimiter, f.E().ComboSearchDelimiter,
                                    f.E().ComboReplaceDelimiter};
  std::u16string* fields[] = {&f.P.Action.PrefixDelimiter, &f.P.Action.SearchDelimiter, &f.P.Action.ReplaceDelimiter};
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Typed);
    TypeInto(combos[r.Box], r.Typed);
    EXPECT_EQ(*fields[r.Box], r.Stored);
    EXPECT_EQ(f.E().SyntaxParserRegexList->DelimiterRegex, f.P.Action.SearchDelimiter);
    f.E().ShowPart();
    EXPECT_EQ(combos[r.Box]->currentText(), r.ShownAgain);
  }
}

TEST(ActionPartEditor, PlaceholdersAreColouredOnlyWhileExpandPlaceholdersIsOn) {
  TTestPrefs prefs;
  TMainFixture f;
  f.P.PrefsInUse = &prefs.Prefs;
  struct TRow {
    const char* Token;
    bool On;
  };
  const TRow rows[] = {{"%MATCH%", true},      {"%match:5L:U%", true}, {"%FILENAME%", true},
                       {"%FILESIZEKB%", true}, {"%NOSUCH%", false},    {"%MATCH:%", false}};
  for (bool expand : {true, false}) {
    prefs.Prefs.ExpandPlaceholders = expand;
    for (const TRow& r : rows) {
      SCOPED_TRACE(std::string(r.Token) + (expand ? " on" : " off"));
      EXPECT_EQ(f.E().CheckPlaceholder(U(r.Token)), expand && r.On);
    }
  }
}

TEST(ActionPartEditor, BackReferencesCountThisPartsGroupsThenThePartsBefore) {
  TMainFixture f;
  f.P.Action.Sectioning.SectionType = sctSection;
  f.P.Action.Sectioning.SearchType = stRegex;
  f.P.Action.Sectioning.SearchText = u"(?<sec>x)";
  Choose(f.E().ComboSearchType, stRegex);
  TypeInto(f.E().EditSearchText, "(a)(?<name>b)");
  struct TRow {
    const char* Ref;
    bool Replacement, Exists;
  };
  const TRow rows[] = {{"3", true, false},  {"2", true, true},    {"0", true, true},      {"name", true, true},
                       {"sec", true, true}, {"sec", false, true}, {"name", false, false}, {"other", true, false}};
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Ref);
    f.E().BackRefsQueried = false;
    EXPECT_EQ(f.E().CheckBackRef(U(r.Ref), r.Replacement), r.Exists);
    EXPECT_TRUE(f.E().BackRefsQueried);
  }
  // A broken regex: the groups before the error still count.
  f.P.Action.SearchText.clear();
  f.E().LoadEditors();
  TypeInto(f.E().EditSearchText, "(a)(b)(");
  EXPECT_TRUE(f.E().CheckBackRef(u"2", true));
  // The file filter has no parts before it.
  EXPECT_FALSE(f.P.Filter->CheckBackRef(u"sec", false));
}

TEST(ActionPartEditor, ReplacementBoxBesideTheListOrAcrossTheWidth) {
  TMainFixture f;
  Choose(f.E().ComboSearchType, stRegexList);
  const TActionLayoutMetrics& m = f.P.Metrics;
  const int client = f.P.Window.width();
  // Per-term replacements: the box sits right of the list, as the search box does.
  EXPECT_FALSE(f.P.Action.UsesCommonReplacement());
  EXPECT_EQ(f.E().EditReplaceText->x(), m.ColumnWidth + 2 * m.Margin);
  EXPECT_EQ(f.E().EditReplaceText->width(), client - 3 * m.Margin - m.ColumnWidth);
  EXPECT_EQ(f.E().ListSearch->y() + f.E().ListSearch->height(),
            f.E().EditReplaceText->y() + f.E().EditReplaceText->height());
  // Inverted sections make the replacement common: one box across the whole width, the list beside the search
  // box only.
  f.P.Action.Sectioning.SectionType = sctLine;
  f.P.Action.Sectioning.InvertResults = true;
  f.P.RefreshFromAction();
  EXPECT_TRUE(f.P.Action.UsesCommonReplacement());
  EXPECT_EQ(f.E().EditReplaceText->x(), m.Margin);
  EXPECT_EQ(f.E().EditReplaceText->width(), client - 2 * m.Margin);
  EXPECT_EQ(f.E().ListSearch->y() + f.E().ListSearch->height(),
            f.E().EditSearchText->y() + f.E().EditSearchText->height());
  EXPECT_EQ(f.E().LabelSearchText->x(), f.E().EditSearchText->x());
  EXPECT_EQ(f.E().BtnHistorySearchText->x() + f.E().BtnHistorySearchText->width(),
            f.E().EditSearchText->x() + m.ColumnWidth);
}

TEST(ActionPartEditor, DelimitedWithPerTermReplacementsHasNoReplacementBox) {
  TMainFixture f;
  for (TSearchType t : {stRegexDelimited, stLiteralDelimited}) {
    Choose(f.E().ComboSearchType, t);
    EXPECT_FALSE(f.E().EditReplaceText->isVisible());
    EXPECT_TRUE(f.E().ComboReplaceDelimiter->isVisible());
  }
  EXPECT_EQ(f.E().EditSearchText->StoredSyntaxParser(), f.E().SyntaxParserLiteralList.get());
  EXPECT_EQ(f.E().SyntaxParserLiteralList->ReplacementsPerRegex, 1);
  Choose(f.E().ComboSearchType, stRegexDelimited);
  EXPECT_EQ(f.E().EditSearchText->StoredSyntaxParser(), f.E().SyntaxParserRegexList.get());
  EXPECT_EQ(f.E().SyntaxParserRegexList->ReplacementsPerRegex, 1);
  EXPECT_EQ(f.E().EditReplaceText->StoredSyntaxParser(), nullptr);
  // A search action has no replacements: no replacement delimiter either.
  f.P.Action.ActionType = atSearch;
  f.P.RefreshFromAction();
  EXPECT_FALSE(f.E().ComboReplaceDelimiter->isVisible());
  EXPECT_EQ(f.E().SyntaxParserRegexList->ReplacementsPerRegex, 0);
}

TEST(ActionPartEditor, MeasureMatchesTheArrangement) {
  const TSearchType types[] = {stLiteral, stLiteralList, stRegexDelimited, stHexList};
  for (TActionType action : {atSearch, atReplace}) {
    for (TSearchType t : types) {
      SCOPED_TRACE(std::to_string(action) + "/" + std::to_string(t));
      TFakePanel p;
      p.Action.ActionType = action;
      p.Action.SearchType = t;
      p.Action.SingleToList();
      p.Show();
      int height = 0, boxes = 0;
      p.Main->MeasureHeight(height, boxes);
      constexpr int kBox = 50;
      int top = 7;
      p.Main->ArrangeVertically(top, kBox);
      EXPECT_EQ(p.Main->y(), 7);
      EXPECT_EQ(top - 7, height + boxes * kBox);
      EXPECT_EQ(boxes, p.Main->EditReplaceText->isVisible() ? 2 : 1);
    }
  }
}

TEST(ActionPartEditor, HistoryKeepsStoredPartsAndGivesThemBack) {
  TMainFixture f;
  Choose(f.E().ComboSearchType, stLiteralList);
  TypeInto(f.E().EditSearchText, "one");
  f.E().ListSearch->ActionAdd();
  TypeInto(f.E().EditSearchText, "two");
  f.E().AddToHistory();
  ASSERT_EQ(f.E().HistorySearchText->Count(), 1);
  EXPECT_EQ(f.E().HistorySearchText->GetItem(0), u"one | two");
  // An empty part is not kept.
  Choose(f.E().ComboSearchType, stRegex);
  f.P.Action.SearchText.clear();
  f.E().AddToHistory();
  EXPECT_EQ(f.E().HistorySearchText->Count(), 1);
  const int refreshes = f.P.Refreshes;
  f.E().HistorySearchText->Open(0);
  EXPECT_EQ(f.P.Refreshes, refreshes + 1);
  EXPECT_EQ(f.P.Action.SearchType, stLiteralList);
  ASSERT_EQ(f.P.Action.SearchTexts.size(), 2u);
  EXPECT_EQ(f.P.Action.SearchTexts[1], u"two");
  EXPECT_EQ(f.E().ComboSearchType->currentIndex(), stLiteralList);
}

TEST(ActionPartEditor, HistoryTravelsThroughTheSettingsFile) {
  TMemIniFile ini;
  {
    TMainFixture f;
    f.P.Action.SearchType = stRegexDelimited;
    f.P.RefreshFromAction();
    TypeInto(f.E().EditSearchText, "a(b)===\\1");
    TypeInto(f.E().ComboReplaceDelimiter, "===");
    f.E().AddToHistory();
    EXPECT_EQ(f.E().ComboReplaceDelimiter->Items().value(0), "===") << "the delimiters join their own histories";
    f.E().SaveHistory(ini, u"SearchHistory");
  }
  TMainFixture g;
  g.E().LoadHistory(ini, u"SearchHistory");
  ASSERT_EQ(g.E().HistorySearchText->Count(), 1);
  g.E().HistorySearchText->Open(0);
  EXPECT_EQ(g.P.Action.SearchType, stRegexDelimited);
  EXPECT_EQ(g.P.Action.SearchText, u"a(b)===\\1");
  EXPECT_EQ(g.P.Action.ReplaceDelimiter, u"===");
  EXPECT_EQ(g.E().ComboSearchType->currentIndex(), stRegexDelimited);
}

// The panel's popup menu opens on a right click into either box (the mouse reaches the box's viewport) and
// remembers the box, which also takes the focus for the menu's commands.
TEST(ActionPartEditor, ThePanelsPopupMenuOpensForTheBoxClickedInto) {
  TMainFixture f;
  QMenu menu;
  menu.addAction("Paste");
  f.E().AttachPopupMenu(&menu);
  for (TVQFileEditorControl* box : {f.E().EditReplaceText, f.E().EditSearchText}) {
    QWidget* target = box;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(box)) target = area->viewport();
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    EXPECT_EQ(f.E().PopupBox, box);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
  }
  // Detached, a right click opens nothing.
  f.E().AttachPopupMenu(nullptr);
  f.E().PopupBox = nullptr;
  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), f.E().EditSearchText->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(f.E().EditSearchText, &event);
  EXPECT_EQ(f.E().PopupBox, nullptr);
  EXPECT_FALSE(menu.isVisible());
}
