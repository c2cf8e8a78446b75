// Location histories (the most-recently-used rule, the combo box over it, the INI form of a history list) and the
// placeholder dialogs with their live examples, driven offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "support/WidgetParts.h"
#include "text/MemIniFile.h"
#include "windowbase/HistoryBox.h"
#include "windowbase/PathPlaceholders.h"

using testsupport::Part;

namespace {

using namespace wb;

TEST(History, MostRecentlyUsedRule) {
  struct Case {
    const char* Name;
    QStringList Before;
    QString Text;
    int Max;
    QStringList After;
  } cases[] = {
      {"new text on top", {"b", "c"}, "a", 8, {"a", "b", "c"}},
      {"a case-only difference moves the entry up", {"x", "/Data", "y"}, "/data", 8, {"/data", "x", "y"}},
      {"already on top", {"a", "b"}, "a", 8, {"a", "b"}},
      {"the ninth drops the oldest",
       {"1", "2", "3", "4", "5", "6", "7", "8"},
       "9",
       8,
       {"9", "1", "2", "3", "4", "5", "6", "7"}},
      {"an empty text changes nothing", {"a"}, "", 8, {"a"}},
      {"a count below 1 keeps one", {"a", "b"}, "c", 0, {"c"}},
  };
  // The loop variable is a non-const reference because AddToHistory edits the list it is given in
  // place, so Before holds the outcome when it is compared with After.
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    wb::AddToHistory(c.Before, c.Text, c.Max);
    EXPECT_EQ(c.Before, c.After);
  }
}

// Adding to the history changes the item list under the edit line, so the test checks that the
// typed text and its selection come through that unharmed.
TEST(History, ComboBoxKeepsTheTypedTextAndItsSelection) {
  THistoryComboBox box;
  // The number of visible rows is also the limit of the history, which is why three further
  // entries are enough below to push the first two out.
  box.setMaxVisibleItems(3);
  box.SetItems({"/srv/Old", "/home"});
  // This differs from the first item only in case, so it replaces that item with the new spelling
  // and the list stays at two entries.
  box.setEditText("/srv/old");
  box.lineEdit()->setSelection(1, 3);  // "srv"
  box.AddToHistory();
  EXPECT_EQ(box.Items(), QStringList({"/srv/old", "/home"}));
  EXPECT_EQ(box.currentText(), "/srv/old");
  EXPECT_EQ(box.lineEdit()->selectedText(), "srv");
  for (const char* t : {"/a", "/b", "/c"}) {
    box.setEditText(t);
    box.AddToHistory();
  }
  // Each new text goes on top: after "/a" the list is /a, /srv/old, /home; "/b" drops /home and
  // "/c" drops /srv/old.
  EXPECT_EQ(box.Items(), QStringList({"/c", "/b", "/a"}));
  box.setEditText("");
  box.AddToHistory();
  EXPECT_EQ(box.count(), 3);
}

TEST(History, ListInIniSections) {
  TMemIniFile ini;
  // The sections cover an empty item in the middle, a count far beyond the items present, and a
  // longer list to be overwritten later.
  ini.SetText(
      u"[Targets]\r\nCount=3\r\nItem0=/one\r\nItem1=\r\nItem2=/two\r\n"
      u"[Damaged]\r\nCount=2000000000\r\nItem0=/only\r\n"
      u"[Old]\r\nCount=4\r\nItem0=a\r\nItem1=b\r\nItem2=c\r\nItem3=d\r\n");
  THistoryList list;
  // With true the loaded items replace the list, with false they are added to it. The empty Item1
  // is skipped without ending the load, so Item2 still arrives.
  list.LoadFromIni(ini, u"Targets", true);
  EXPECT_EQ(list.Items, QStringList({"/one", "/two"}));
  list.LoadFromIni(ini, u"Targets", false);  // adding what is already there changes nothing
  EXPECT_EQ(list.Items, QStringList({"/one", "/two"}));
  // Replacing from a section that does not exist empties the list; the entries loaded before must
  // not linger.
  list.LoadFromIni(ini, u"Missing", true);
  EXPECT_TRUE(list.Items.isEmpty());
  list.LoadFromIni(ini, u"Damaged", true);
  EXPECT_EQ(list.Items, QStringList({"/only"}));
  // An empty save leaves only "Count=0": no key of the earlier, longer list.
  THistoryList empty;
  empty.SaveToIni(ini, u"Old");
  EXPECT_EQ(ini.ReadSection(u"Old"), std::vector<std::u16string>({u"Count"}));
  // The default of -1 tells a stored 0 from a missing key.
  EXPECT_EQ(ini.ReadInteger(u"Old", u"Count", -1), 0);
  list.Items = {"x", "y"};
  list.SaveToIni(ini, u"Old");
  THistoryList back;
  back.LoadFromIni(ini, u"Old", true);
  EXPECT_EQ(back.Items, list.Items);
}

TEST(Placeholders, ExamplesFromTheExtracter) {
  TPathExtracter x;
  const std::vector<TPlaceholderRow> rows = {
      {u"Heading", u""}, {u"%FILENAME%", u""}, {u"%FOLDER<1%", u""}, {u"%PATH%", u""}, {u"%FILEEXT%", u""}};
  // A row without a placeholder, such as a heading, comes back as its own text. %FOLDER<1% counts
  // folders from the file upwards, which gives "docs".
  EXPECT_EQ(PlaceholderExamples(x, u"/home/ann/docs/notes.txt", rows),
            std::vector<std::u16string>({u"Heading", u"notes.txt", u"docs", u"/home/ann/docs", u"txt"}));
  // Every listed placeholder is one the extracter knows.
  for (const TPlaceholderRow& row : PathPlaceholderRows())
    if (!row.Text.empty() && row.Text[0] == u'%') {
      SCOPED_TRACE(QString::fromStdU16String(row.Text).toStdString());
      EXPECT_TRUE(TPathExtracter::ContainsPlaceholders(row.Text, false));
    }
}

// Matches the whole text of column 0 and gives null when no row has it. Column 2 of the row holds
// the live example.
QTreeWidgetItem* RowOf(TFormPathPlaceholders& F, const QString& Text) {
  const auto found = Part<QTreeWidget>(F, "ListPlaceholders")->findItems(Text, Qt::MatchExactly, 0);
  return found.isEmpty() ? nullptr : found.first();
}

void DoubleClick(TFormPathPlaceholders& F, QTreeWidgetItem* Item) {
  QApplication::processEvents();  // the list lays its rows out
  Part<QTreeWidget>(F, "ListPlaceholders")->setCurrentItem(Item);
  // The rectangle is read only after the row has become current, since that can scroll the list.
  // It is in viewport coordinates, so the clicks go to the viewport and not to the list widget.
  const QRect r = Part<QTreeWidget>(F, "ListPlaceholders")->visualItemRect(Item);
  // A double click is a click and a second press that the system reports as a double click.
  QTest::mouseClick(Part<QTreeWidget>(F, "ListPlaceholders")->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseDClick(Part<QTreeWidget>(F, "ListPlaceholders")->viewport(), Qt::LeftButton, {}, r.center());
}

TEST(Placeholders, PathDialogClosesOnADoubleClick) {
  TFormPathPlaceholders f;
  f.show();
  Part<QLineEdit>(f, "EditExample")->setText("  /srv/www/site/index.html  ");
  ASSERT_NE(RowOf(f, "%FILENAMENOEXT%"), nullptr);
  EXPECT_EQ(RowOf(f, "%FILENAMENOEXT%")->text(2), "index");
  // %FOLDER1% counts from the root, so /srv/www/site gives "srv".
  EXPECT_EQ(RowOf(f, "%FOLDER1%")->text(2), "srv");
  // Takes the place of a file chooser and must be set before the button is clicked. It receives
  // the example without its surrounding spaces, and the path it returns becomes the new example.
  f.ChooseExample = [](const QString& Start) {
    EXPECT_EQ(Start, "/srv/www/site/index.html");
    return QString("/tmp/other.c");
  };
  Part<QPushButton>(f, "BtnExample")->click();
  EXPECT_EQ(RowOf(f, "%FILENAME%")->text(2), "other.c");
  DoubleClick(f, RowOf(f, "Folders"));  // a heading is no choice
  EXPECT_TRUE(f.isVisible());
  DoubleClick(f, RowOf(f, "%FILEEXT%"));
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(f.SelectedPlaceholder(), "%FILEEXT%");
}

TEST(Placeholders, LocationDialogInsertsAndShowsTheResult) {
  TFormLocationPlaceholders f;
  f.show();
  Part<QLineEdit>(f, "EditExample")->setText("/home/ann/docs/notes.txt");
  Part<wb::THistoryComboBox>(f, "ComboLocation")->SetItems({"/backup%PATH%"});
  Part<QComboBox>(f, "ComboLocation")->setEditText("/backup/XX");
  EXPECT_EQ(Part<QLineEdit>(f, "EditResult")->text(), "/backup/XX");
  // "/backup/" is 8 characters long, so the selection covers exactly "XX". The double click lands
  // on the list, yet the placeholder must still replace this selection in the combo box.
  Part<QComboBox>(f, "ComboLocation")->lineEdit()->setSelection(8, 2);  // "XX"
  DoubleClick(f, RowOf(f, "%FILENAME%"));
  EXPECT_TRUE(f.isVisible());  // only inserted
  EXPECT_EQ(Part<QComboBox>(f, "ComboLocation")->currentText(), "/backup/%FILENAME%");
  EXPECT_EQ(Part<QLineEdit>(f, "EditResult")->text(), "/backup/notes.txt");
  Part<QLineEdit>(f, "EditExample")->setText("/srv/a.c");  // the result follows the example too
  EXPECT_EQ(Part<QLineEdit>(f, "EditResult")->text(), "/backup/a.c");
}

}  // namespace
