// The match placeholder dialog: composing the options into the placeholder, the arithmetic steps, and the examples
// the real placeholder set gives from the sample data.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "actionpart_host.h"
#include "panels/FormMatchPlaceholders.h"
#include "support/WidgetParts.h"

using testsupport::Part;

using namespace panels;

namespace {

// Operates the dialog through its child widgets, found by object name, and reads the results back
// from its text boxes and list. Example finds a row by its first column and returns the third,
// where the sample value stands. TDialog supplies a form that is already shown and prepared, and
// the test of Execute builds its own form instead. In the option and arithmetic tests each step
// starts from the state the previous one left, so their order matters.
QString Example(const TFormMatchPlaceholders& F, const char* Placeholder) {
  // Only top-level rows are searched, and the first match wins.
  for (int i = 0; i < Part<QTreeWidget>(F, "ListPlaceholders")->topLevelItemCount(); ++i)
    if (Part<QTreeWidget>(F, "ListPlaceholders")->topLevelItem(i)->text(0) == Placeholder)
      return Part<QTreeWidget>(F, "ListPlaceholders")->topLevelItem(i)->text(2);
  // A missing row must differ from an empty example, because %MATCHCOUNT% is expected to give an
  // empty string.
  return "<no row>";
}

// Clicks 4 pixels from the left edge at half height, where a radio button has its indicator. The
// default target is the centre of the widget, which can lie outside the clickable part when a
// layout makes the button wider than its label.
void Click(QAbstractButton* B) { QTest::mouseClick(B, Qt::LeftButton, {}, QPoint(4, B->height() / 2)); }

// Starts with value-initialised options. Tests that need other options call Prepare again on the
// same form.
struct TDialog {
  TDialog() {
    F.show();
    F.Prepare({});
  }
  TFormMatchPlaceholders F;
};

}  // namespace

// The rows share one dialog, so each sets padding, case and width itself. Padding is composed
// before case: width 5 with left padding gives ":5L", then upper case adds ":U". Lower-case letter
// padding also turns the placeholder's name to lower case, as in %matchn:3a%.
TEST(PlaceholdersDialog, OptionsComposeInOrder) {
  struct TRow {
    const char* Name;
    const char* Pad;
    int Width;
    const char* Case;
    const char* Placeholder;
    const char* Composed;
  };
  const TRow rows[] = {
      {"left and upper", "RadioPadLeft", 5, "RadioCaseUpper", "%MATCH%", "%MATCH:5L:U%"},
      {"lower-case letters", "RadioPadALower", 3, "RadioCaseNone", "%MATCHN%", "%matchn:3a%"},
      {"zeros", "RadioPadZero", 4, "RadioCaseNone", "%MATCHFILEN%", "%MATCHFILEN:4Z%"},
      {"centre, initials", "RadioPadCenter", 9, "RadioCaseInitial", "%SECTION%", "%SECTION:9C:I%"},
      {"no options", "RadioPadNone", 2, "RadioCaseNone", "%FILESIZE%", "%FILESIZE%"},
  };
  TDialog d;
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    ASSERT_TRUE(d.F.SelectPlaceholder(aptest::U(r.Placeholder)));
    Click(Part<QRadioButton>(d.F, r.Pad));
    Click(Part<QRadioButton>(d.F, r.Case));
    // Selecting the old number makes the typed digits replace it. Without that, the 3 of the
    // second row would be added to the 5 of the first.
    Part<QSpinBox>(d.F, "EditWidth")->setFocus();
    Part<QSpinBox>(d.F, "EditWidth")->selectAll();
    QTest::keyClicks(Part<QSpinBox>(d.F, "EditWidth"), QString::number(r.Width));
    EXPECT_EQ(Part<QLineEdit>(d.F, "EditPlaceholder")->text(), r.Composed);
    // Building a std::string makes this a comparison of text, not of pointers. Without padding the
    // box is disabled, and the width of 2 in the last row must not appear in the placeholder.
    EXPECT_EQ(Part<QSpinBox>(d.F, "EditWidth")->isEnabled(), std::string(r.Pad) != "RadioPadNone");
  }
  // Goes on from the last row: %FILESIZE% is still selected without padding, so group 2 adds only
  // ":A2".
  Click(Part<QRadioButton>(d.F, "RadioCaseAdaptGroup"));
  EXPECT_TRUE(Part<QSpinBox>(d.F, "EditCaseAdaptGroup")->isEnabled());
  Part<QSpinBox>(d.F, "EditCaseAdaptGroup")->setValue(2);
  EXPECT_EQ(Part<QLineEdit>(d.F, "EditPlaceholder")->text(), "%FILESIZE:A2%");
}

TEST(PlaceholdersDialog, ArithmeticSteps) {
  TDialog d;
  ASSERT_TRUE(d.F.SelectPlaceholder(u"%MATCHN%"));
  EXPECT_FALSE(Part<QPushButton>(d.F, "BtnMathMore")->isEnabled());
  Click(Part<QRadioButton>(d.F, "RadioMathAdd"));
  EXPECT_EQ(Part<QLineEdit>(d.F, "EditMathFormula")->text(), "+1");
  Click(Part<QPushButton>(d.F, "BtnMathMore"));
  EXPECT_EQ(Part<QLineEdit>(d.F, "EditMathFormula")->text(), "+1+1");
  // Choosing an operation rewrites the last step and leaves earlier ones alone, so "+1+1" becomes
  // "+1*1". Only the More button adds a step.
  Click(Part<QRadioButton>(d.F, "RadioMathMultiply"));
  EXPECT_EQ(Part<QLineEdit>(d.F, "EditMathFormula")->text(), "+1*1");
  Part<QSpinBox>(d.F, "EditMathOperand")->setFocus();
  Part<QSpinBox>(d.F, "EditMathOperand")->selectAll();
  QTest::keyClicks(Part<QSpinBox>(d.F, "EditMathOperand"), "2");
  EXPECT_EQ(Part<QLineEdit>(d.F, "EditMathFormula")->text(), "+1*2");
  EXPECT_EQ(Part<QLineEdit>(d.F, "EditPlaceholder")->text(), "%MATCHN:+1*2%");
  // Steps apply from left to right without operator precedence: 478 + 1 is 479, and 479 * 2 is
  // 958. With the usual precedence the result would be 480.
  EXPECT_EQ(Part<QLineEdit>(d.F, "EditExample")->text(), "958") << "(478 + 1) * 2";
  Click(Part<QPushButton>(d.F, "BtnMathLess"));
  EXPECT_EQ(Part<QLineEdit>(d.F, "EditMathFormula")->text(), "+1");
  Click(Part<QPushButton>(d.F, "BtnMathLess"));
  EXPECT_EQ(Part<QLineEdit>(d.F, "EditMathFormula")->text(), "");
  EXPECT_EQ(Part<QLineEdit>(d.F, "EditPlaceholder")->text(), "%MATCHN%");
  // The operand box keeps its 2 after the steps are removed, so the new first step is "-2" and not
  // "-1".
  Click(Part<QRadioButton>(d.F, "RadioMathSubtract"));
  EXPECT_EQ(Part<QLineEdit>(d.F, "EditMathFormula")->text(), "-2");
  Click(Part<QRadioButton>(d.F, "RadioMathNone"));
  EXPECT_EQ(Part<QLineEdit>(d.F, "EditMathFormula")->text(), "");
  EXPECT_FALSE(Part<QSpinBox>(d.F, "EditMathOperand")->isEnabled());
  EXPECT_FALSE(Part<QPushButton>(d.F, "BtnMathMore")->isEnabled());
  EXPECT_FALSE(Part<QPushButton>(d.F, "BtnMathLess")->isEnabled());
}

TEST(PlaceholdersDialog, ExamplesComeFromTheSampleData) {
  struct TRow {
    const char* Placeholder;
    const char* Example;
  };
  // The size examples divide by 1024 and drop the fraction: 3735928559 bytes give 3648367 KB, then
  // 3562 MB, then 3 GB. Section and line values read "---" under the default options. The last row
  // is no placeholder and repeats its own name in the example column.
  const TRow rows[] = {
      {"%FILESIZE%", "3735928559"}, {"%FILESIZEB%", "3735928559"},
      {"%FILESIZEKB%", "3648367"},  {"%FILESIZEMB%", "3562"},
      {"%FILESIZEGB%", "3"},        {"%FILEYEAR%", "2009"},
      {"%FILEDAY%", "2"},           {"%FILEMIN%", "6"},
      {"%MATCH%", "Tarvex"},        {"%MATCHN%", "478"},
      {"%MATCHNZ%", "477"},         {"%MATCHFILEN%", "27"},
      {"%MATCHSECTIONN%", "2"},     {"%MATCHTERMN%", "387"},
      {"%MATCHFILETERMN%", "15"},   {"%MATCHSECTIONTERMN%", "1"},
      {"%MATCHSTART%", "16"},       {"%MATCHCOUNT%", ""},
      {"%SECTION%", "---"},         {"%LINE%", "---"},
      {"%SECTIONN%", "---"},        {"Sections", "Sections"},
  };
  TDialog d;
  for (const TRow& r : rows) EXPECT_EQ(Example(d.F, r.Placeholder), r.Example) << r.Placeholder;

  // With sections the section placeholders have their values; in a regular expression the match text does not.
  d.F.Prepare({2, true, true, true});
  EXPECT_EQ(Example(d.F, "%SECTION%"), "All say Tarvex rocks!");
  EXPECT_EQ(Example(d.F, "%SECTIONLEFT%"), "All say ");
  EXPECT_EQ(Example(d.F, "%SECTIONN%"), "1");
  // Only the last flag differs from the previous call, which ties the missing match text to that
  // flag.
  d.F.Prepare({2, true, true, false});
  EXPECT_EQ(Example(d.F, "%MATCH%"), "---");
  // Only the first value changes here, from 2 to 1, and the section number goes from 1 to 123.
  d.F.Prepare({1, true, true, false});
  EXPECT_EQ(Example(d.F, "%SECTIONN%"), "123") << "the sectioning numbers its own sections";
}

TEST(PlaceholdersDialog, EveryRowIsAPlaceholderTheBoxesColour) {
  aptest::TFakePanel p;
  TDialog d;
  for (int i = 0; i < Part<QTreeWidget>(d.F, "ListPlaceholders")->topLevelItemCount(); ++i) {
    const QString text = Part<QTreeWidget>(d.F, "ListPlaceholders")->topLevelItem(i)->text(0);
    // Rows such as "Sections" do not start with a percent sign and are skipped.
    if (text.startsWith('%')) {
      EXPECT_TRUE(p.Main->CheckPlaceholder(text.toStdU16String())) << text.toStdString();
    }
  }
}

TEST(PlaceholdersDialog, ExecuteGivesThePlaceholderOnlyOnOK) {
  TFormMatchPlaceholders f;
  ASSERT_TRUE(f.SelectPlaceholder(u"%MATCH%"));
  // Execute does not return until the dialog closes, so the click has to be queued first. The zero
  // timer fires once the dialog's event loop runs.
  QTimer::singleShot(0, &f, [&] { Click(Part<QPushButton>(f, "BtnOK")); });
  EXPECT_EQ(f.Execute({}), u"%MATCH%");
  // The same form runs again, which shows that Cancel gives an empty string even after an earlier
  // run was accepted.
  QTimer::singleShot(0, &f, [&] { Click(Part<QPushButton>(f, "BtnCancel")); });
  EXPECT_EQ(f.Execute({}), u"");
}
