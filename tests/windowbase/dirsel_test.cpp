// The folder selection dialog over folders the test builds: typing selects the nearest existing folder without
// touching the text, a click in the tree fills the box, and the dialog's result on OK and on Cancel.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>

#include "support/TestFolders.h"
#include "windowbase/FormDirSel.h"
#include "windowbase/WindowBaseFixture.h"

namespace {

namespace fs = std::filesystem;
using wbtest::W;

QString Q(const std::string& s) { return QString::fromStdString(s); }

class DirSel : public ::testing::Test {
 protected:
  // "Case" and "case" differ only in letter case, so the rows that tell them apart need a file
  // system that keeps both.
  void SetUp() override {
    fs::create_directories(root_.Path() / "a" / "b");
    fs::create_directories(root_.Path() / "Case");
    fs::create_directories(root_.Path() / "case");
  }
  // Joins leaf as text, so a trailing slash survives: "a/b/" stays distinct from "a/b" as typed
  // input.
  std::string P(const std::string& leaf) const { return (root_.Path() / leaf).string(); }
  testsupport::TTempFolder root_;
};

TEST_F(DirSel, TypingSelectsTheNearestExistingFolderAndKeepsTheText) {
  struct TCase {
    std::string Typed, Selected;
  };
  const TCase cases[] = {
      {P("a/NoSuchFolder/x"), P("a")}, {P("a/b"), P("a/b")},
      {P("a/b/"), P("a/b")},           {P("case/missing"), P("case")},  // letter case decides: not "Case"
      {P("Case"), P("Case")},
  };
  TFormDirSel& form = DirSelForm();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    // keyClicks adds to what the box holds, so without this the second path would be typed onto
    // the end of the first.
    form.Edit->clear();
    QTest::keyClicks(form.Edit, Q(c.Typed));
    EXPECT_EQ(form.Edit->text(), Q(c.Typed));
    EXPECT_EQ(form.TreePath(), Q(c.Selected));
  }
}

TEST(DirSelNearest, WalksUpToAnExistingFolderOrGivesUp) {
  EXPECT_EQ(NearestExistingFolder(u"/"), u"/");
  EXPECT_EQ(NearestExistingFolder(u"/no-such-top-folder-xyz/deeper"), u"/");
  // A relative name has no root to stop at, so the walk up ends with an empty result instead of
  // "/".
  EXPECT_EQ(NearestExistingFolder(u"relative/name"), u"");
  EXPECT_EQ(NearestExistingFolder(u""), u"");
}

TEST_F(DirSel, AClickInTheTreePutsItsPathIntoTheBox) {
  TFormDirSel& form = DirSelForm();
  form.show();
  form.Edit->setText(Q(P("a/b")));
  ASSERT_EQ(form.TreePath(), Q(P("a/b")));
  form.Edit->setText(Q("typed over"));  // nothing exists for this: the tree keeps a/b
  const QModelIndex index = form.ShellTree->currentIndex();
  // The click goes to viewport coordinates, so the row must be scrolled into view before its
  // rectangle is taken.
  form.ShellTree->scrollTo(index);
  const QRect rect = form.ShellTree->visualRect(index);
  ASSERT_TRUE(rect.isValid());
  QTest::mouseClick(form.ShellTree->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(form.Edit->text(), Q(P("a/b")));
  form.hide();
}

TEST_F(DirSel, OkGivesTheTypedPathAndCancelTheStartPathEvenAfterEditing) {
  const std::u16string start = W(P("a"));
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    // Queued before SelectFolder, which returns only once the dialog closes; the timer then fires
    // inside the dialog's event loop and presses the button.
    QTimer::singleShot(0, [&] {
      TFormDirSel& form = DirSelForm();
      // "new" does not exist, so OK must return the typed text and not a/b, the nearest existing
      // folder.
      form.Edit->setText(Q(P("a/b/new")));
      (ok ? form.BtnOK : form.BtnCancel)->click();
    });
    EXPECT_EQ(SelectFolder(start), ok ? W(P("a/b/new")) : start);
  }
}

}  // namespace
