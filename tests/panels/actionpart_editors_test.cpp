// The five part editors: each one's own controls, the interlocks between them and how they measure.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>

#include "actionpart_host.h"
#include "panels/FrameSearchList.h"
#include "support/WidgetParts.h"

namespace actionpart_editors_test {

using namespace aptest;

namespace {

void Click(QCheckBox* Box) { QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(4, Box->height() / 2)); }

int Measure(TFrameActionPart& E) {
  int height = 0, boxes = 0;
  E.MeasureHeight(height, boxes);
  return height;
}

}  // namespace

TEST(ActionPartEditors, FileFilterOffLeavesTheTypeRowAndKeepsTheTerms) {
  TFakePanel p;
  p.Action.ActionType = atSearch;
  p.Action.FileFilter.FilterType = ftAny;
  p.Action.FileFilter.SearchType = stLiteralList;
  p.Action.FileFilter.SearchTexts = {u"alpha", u"beta"};
  p.Show();
  const TActionLayoutMetrics& m = p.Metrics;
  EXPECT_TRUE(p.Filter->ListSearch->isVisible());
  Choose(p.Filter->ComboFilterType, ftOff);
  EXPECT_EQ(p.Action.FileFilter.FilterType, ftOff);
  EXPECT_EQ(Measure(*p.Filter), m.LabelOffset + m.ComboHeight + 2 * m.Spacing);
  EXPECT_EQ(p.Filter->height(), m.LabelOffset + m.ComboHeight + 2 * m.Spacing);
  EXPECT_FALSE(p.Filter->EditSearchText->isVisible());
  EXPECT_FALSE(p.Filter->ComboSearchType->isVisible());
  EXPECT_TRUE(p.Filter->ComboFilterType->isVisible());
  Choose(p.Filter->ComboFilterType, ftAll);
  EXPECT_TRUE(p.Filter->ListSearch->isVisible());
  EXPECT_EQ(p.Action.FileFilter.SearchTexts, (std::vector<std::u16string>{u"alpha", u"beta"}));
  EXPECT_EQ(testsupport::Part<QListWidget>(*p.Filter->ListSearch, "List")->count(), 2);
}

TEST(ActionPartEditors, ExtraProcessingOffMeasuresOneRow) {
  TFakePanel p;
  p.Action.ActionType = atReplace;
  p.Show();
  const TActionLayoutMetrics& m = p.Metrics;
  EXPECT_EQ(Measure(*p.Extra), m.LabelOffset + m.ComboHeight + 2 * m.Spacing);
  Click(p.Extra->CheckExtraProcessing);
  EXPECT_TRUE(p.Action.ExtraProcessing.Enabled);
  EXPECT_GT(Measure(*p.Extra), m.LabelOffset + m.ComboHeight + 2 * m.Spacing);
  EXPECT_TRUE(p.Extra->EditReplaceText->isVisible()) << "extra processing always replaces";
}

TEST(ActionPartEditors, LineByLineBoxOfTheSimpleAction) {
  TFakePanel p;
  p.Action.ActionType = atSimple;
  p.Action.SearchType = stLiteralList;
  p.Action.Sectioning.SectionType = sctLineBreaks;  // as a stored file may have it
  p.Show();
  EXPECT_TRUE(p.Section->CheckLineByLine->isChecked());
  EXPECT_FALSE(p.Section->ComboSectionType->isVisible());
  EXPECT_TRUE(p.Section->CheckInvertResults->isVisible());
  EXPECT_TRUE(p.Section->CheckSectionFindAll->isVisible());
  Click(p.Section->CheckLineByLine);
  EXPECT_EQ(p.Action.Sectioning.SectionType, sctWholeFile);
  EXPECT_FALSE(p.Section->CheckInvertResults->isVisible());
  EXPECT_FALSE(p.Section->CheckSectionFindAll->isVisible());
  Click(p.Section->CheckLineByLine);
  EXPECT_EQ(p.Action.Sectioning.SectionType, sctLine);
  EXPECT_EQ(p.Section->ComboSectionType->currentIndex(), sctLine);
  const TActionLayoutMetrics& m = p.Metrics;
  EXPECT_EQ(Measure(*p.Section), m.CheckBoxHeight + 2 * m.Spacing);
}

TEST(ActionPartEditors, SectionOptionInterlocks) {
  struct TRow {
    const char* Name;
    bool Replace, Whole, Invert;  // the states before the click
    int Click;                    // 0 replace sections, 1 whole sections, 2 invert results
    bool ReplaceAfter, WholeAfter, InvertAfter;
  };
  const TRow rows[] = {
      {"unticking replace clears the other two", true, true, true, 0, false, false, false},
      {"ticking whole ticks replace", false, false, false, 1, true, true, false},
      {"ticking invert ticks replace", false, false, false, 2, true, false, true},
      {"unticking whole keeps replace", true, true, false, 1, true, false, false},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    TFakePanel p;
    p.Action.ActionType = atReplace;
    p.Action.Sectioning.SectionType = sctLine;
    p.Action.Sectioning.ReplaceSections = r.Replace;
    p.Action.Sectioning.WholeSections = r.Whole;
    p.Action.Sectioning.InvertResults = r.Invert;
    p.Show();
    QCheckBox* boxes[] = {p.Section->CheckReplaceSections, p.Section->CheckWholeSections,
                          p.Section->CheckInvertResults};
    Click(boxes[r.Click]);
    const TTarvexActionPartSection& s = p.Action.Sectioning;
    EXPECT_EQ(s.ReplaceSections, r.ReplaceAfter);
    EXPECT_EQ(s.WholeSections, r.WholeAfter);
    EXPECT_EQ(s.InvertResults, r.InvertAfter);
    EXPECT_EQ(p.Section->CheckReplaceSections->isChecked(), r.ReplaceAfter);
    EXPECT_EQ(p.Section->CheckWholeSections->isChecked(), r.WholeAfter);
    EXPECT_EQ(p.Section->CheckInvertResults->isChecked(), r.InvertAfter);
  }
}

TEST(ActionPartEditors, SectionTypeShowsTermsAndOptions) {
  struct TRow {
    TSectionType Type;
    bool Terms, Options;
  };
  const TRow rows[] = {{sctWholeFile, false, false}, {sctLine, false, true},   {sctLineBreaks, false, true},
                       {sctSplit, true, true},       {sctSection, true, true}, {sctSectionCollect, true, true}};
  TFakePanel p;
  p.Action.ActionType = atSearch;
  p.Show();
  const TActionLayoutMetrics& m = p.Metrics;
  for (const TRow& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.Type));
    Choose(p.Section->ComboSectionType, r.Type);
    EXPECT_EQ(p.Action.Sectioning.SectionType, r.Type);
    EXPECT_EQ(p.Section->EditSearchText->isVisible(), r.Terms);
    EXPECT_EQ(p.Section->CheckWholeSections->isVisible(), r.Options);
    EXPECT_EQ(p.Section->EditReplaceText->isVisible(), r.Type == sctSectionCollect);
    if (!r.Terms) {
      EXPECT_EQ(Measure(*p.Section),
                m.LabelOffset + m.ComboHeight + 2 * m.Spacing + (r.Options ? 2 * m.CheckBoxHeight + 2 * m.Spacing : 0));
    }
  }
}

TEST(ActionPartEditors, ContextTypeShowsItsControls) {
  struct TRow {
    TContextType Type;
    bool Terms, BeforeAfter, WholeLines, RecordSize, NumberingLines, NumberingContext;
  };
  const TRow rows[] = {
      {ctNone, false, false, false, false, false, false}, {ctSection, false, true, true, false, false, true},
      {ctLine, false, true, false, false, true, false},   {ctRecord, false, true, true, true, false, true},
      {ctSplit, true, true, true, false, false, true},    {ctSearch, true, true, true, false, false, true},
      {ctCollect, true, true, true, false, false, true},
  };
  TFakePanel p;
  p.Action.ActionType = atSearch;
  p.Show();
  const TActionLayoutMetrics& m = p.Metrics;
  for (const TRow& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.Type));
    Choose(p.Context->ComboContextType, r.Type);
    TFrameActionPartContext& c = *p.Context;
    EXPECT_EQ(c.EditSearchText->isVisible(), r.Terms);
    EXPECT_FALSE(c.CheckConcurrent->isVisible());
    EXPECT_EQ(c.EditExtraBefore->isVisible(), r.BeforeAfter);
    EXPECT_EQ(c.CheckExtraWholeLines->isVisible(), r.WholeLines);
    EXPECT_EQ(c.EditRecordSize->isVisible(), r.RecordSize);
    EXPECT_EQ(c.CheckNumberingLines->isVisible(), r.NumberingLines);
    EXPECT_EQ(c.CheckNumberingContext->isVisible(), r.NumberingContext);
    const int third = 2 * m.ColumnWidth + 3 * m.Margin, second = m.ColumnWidth + 2 * m.Margin;
    EXPECT_EQ(c.CheckNumberingContext->x(), r.Type == ctRecord ? third : second);
  }
  // Whole lines turn the numbering into line numbers; both numbering boxes keep one state.
  Choose(p.Context->ComboContextType, ctRecord);
  Click(p.Context->CheckExtraWholeLines);
  EXPECT_EQ(p.Action.Context.Extra, ceLines);
  EXPECT_TRUE(p.Context->CheckNumberingLines->isVisible());
  for (bool Before : {p.Action.Context.Numbering, !p.Action.Context.Numbering}) {
    Click(p.Context->CheckNumberingLines);
    EXPECT_EQ(p.Action.Context.Numbering, !Before);
    EXPECT_EQ(p.Context->CheckNumberingContext->isChecked(), !Before);
  }
}

TEST(ActionPartEditors, SimpleActionContextIsOneBox) {
  TFakePanel p;
  p.Action.ActionType = atSimple;
  p.Action.Context.ContextType = ctNone;
  p.Show();
  EXPECT_FALSE(p.Context->ComboContextType->isVisible());
  EXPECT_FALSE(p.Context->EditExtraBefore->isVisible());
  Click(p.Context->CheckContextLines);
  EXPECT_EQ(p.Action.Context.ContextType, ctLine);
  EXPECT_TRUE(p.Context->EditExtraBefore->isVisible());
  p.Context->EditExtraBefore->setFocus();
  p.Context->EditExtraBefore->selectAll();
  QTest::keyClicks(p.Context->EditExtraBefore, "3");
  EXPECT_EQ(p.Action.Context.ExtraBefore, 3);
  Click(p.Context->CheckContextLines);
  EXPECT_EQ(p.Action.Context.ContextType, ctNone);
  EXPECT_FALSE(p.Context->EditExtraBefore->isVisible());
}

TEST(ActionPartEditors, RecordSizeIsBoundedByTheContextLimit) {
  TTestPrefs prefs;
  prefs.Prefs.ContextLimit = 50;
  TFakePanel p;
  p.PrefsInUse = &prefs.Prefs;
  p.Action.ActionType = atSearch;
  p.Action.Context.ContextType = ctRecord;
  p.Action.Context.RecordSize = 48;
  for (TFrameActionPart* e : p.Editors) e->ApplyPrefs();
  p.Show();
  QSpinBox* s = p.Context->EditRecordSize;
  EXPECT_EQ(s->value(), 48);
  s->setFocus();
  for (int i = 0; i < 5; ++i) QTest::keyClick(s, Qt::Key_Up);
  EXPECT_EQ(p.Action.Context.RecordSize, 50);
  s->selectAll();
  QTest::keyClicks(s, "999");
  EXPECT_LE(p.Action.Context.RecordSize, 50);
}

TEST(ActionPartEditors, CollectCaptionGoesWithTheReplacementBox) {
  TFakePanel p;
  p.Action.ActionType = atCollect;
  p.Action.SearchType = stLiteralList;
  p.Action.SearchTexts = {u"a", u"b"};
  p.Action.ReplaceTexts = {u"collect a", u"collect b"};
  p.Show();
  EXPECT_TRUE(p.Main->LabelCollectText->isVisible());
  EXPECT_FALSE(p.Main->LabelReplaceText->isVisible());
  EXPECT_EQ(p.Main->LabelCollectText->y(), p.Main->LabelReplaceText->y());
  Choose(p.Main->ComboSearchType, stLiteralDelimited);
  EXPECT_FALSE(p.Main->EditReplaceText->isVisible());
  EXPECT_FALSE(p.Main->LabelCollectText->isVisible());
  EXPECT_FALSE(p.Main->LabelTarget->isVisible());
  // A split action names the box the target.
  p.Action.ActionType = atSplit;
  p.Action.SearchType = stRegex;
  p.RefreshFromAction();
  EXPECT_TRUE(p.Main->LabelTarget->isVisible());
  EXPECT_FALSE(p.Main->LabelCollectText->isVisible());
}

}  // namespace actionpart_editors_test
