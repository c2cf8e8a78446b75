// The import dialog driven through its controls: the preview, importing now, keeping the listings for every run,
// and the loop that brings the dialog back after a failed import.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "fileselector_fixture.h"
#include "panels/FormImportFileListing.h"
#include "support/WidgetParts.h"

using testsupport::Part;

namespace fstest {
namespace {

// Runs the import dialog from a script instead of a modal loop. Passes installs one step for each
// time the dialog is shown, pass_ counts the steps used, and errors_ gathers the messages. form_
// lives as long as the test, so a second Execute sees what the first left in its controls.
class FileSelectorImport : public FileSelector {
 protected:
  void SetUp() override {
    // The base creates Panel, which the tests need for its selection, so it has to run as well.
    FileSelector::SetUp();
    WriteFile(Root() / "data" / "a.txt");
    WriteFile(Root() / "data" / "b.txt");
    WriteFile(Root() / "list.txt",
              (Root() / "data" / "a.txt").string() + "\n" + (Root() / "data" / "b.txt").string() + "\n");
    // As a whole line this text is no path. Split at the comma it yields "x" and one real path, so
    // the split modes give different previews.
    WriteFile(Root() / "commas.txt", "x," + (Root() / "data" / "a.txt").string());
  }
  // Each pass of the dialog's loop: what the test does, then OK (true) or Cancel.
  void Passes(std::vector<std::function<bool(TFormImportFileListing&)>> Steps) {
    steps_ = std::move(Steps);
    form_.OnShowModal = [this](TFormImportFileListing& F) {
      EXPECT_LT(pass_, steps_.size()) << "the dialog came back once too often";
      // EXPECT_LT records the failure but does not leave the function. Returning Cancel here ends
      // the dialog's loop and avoids reading past the last step.
      if (pass_ >= steps_.size()) return int(QDialog::Rejected);
      return steps_[pass_++](F) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    form_.OnShowError = [this](const std::u16string& Message) { errors_.push_back(Message); };
  }
  TFormImportFileListing form_;
  std::vector<std::function<bool(TFormImportFileListing&)>> steps_;
  size_t pass_ = 0;
  std::vector<std::u16string> errors_;
};

TEST_F(FileSelectorImport, ThePreviewFollowsTheSelectedListingAndTheSplitMode) {
  Passes({[&](TFormImportFileListing& F) {
    F.AddListings({P("list.txt"), P("commas.txt")});
    EXPECT_EQ(Part<QListWidget>(F, "ListFiles")->currentRow(), 0);
    EXPECT_EQ(Part<QListWidget>(F, "ListPaths")->count(), 2);
    EXPECT_FALSE(Part<QPlainTextEdit>(F, "EditContents")->toPlainText().isEmpty());
    // The second listing is still split by lines, so its preview is empty until the comma mode is
    // chosen below.
    Part<QListWidget>(F, "ListFiles")->setCurrentRow(1);
    EXPECT_EQ(Part<QListWidget>(F, "ListPaths")->count(), 0) << "lines: the whole line is no path";
    Part<QRadioButton>(F, "RadioComma")->click();
    EXPECT_EQ(Part<QListWidget>(F, "ListPaths")->count(), 1);
    Part<QRadioButton>(F, "RadioRegex")->click();
    EXPECT_TRUE(Part<QLineEdit>(F, "EditRegex")->isEnabled());
    // This one row is not a path: with no expression entered the list shows a request for one,
    // which the next check tells apart from the single path of the comma mode.
    EXPECT_EQ(Part<QListWidget>(F, "ListPaths")->count(), 1);
    EXPECT_EQ(Part<QListWidget>(F, "ListPaths")->item(0)->text().toStdU16String(),
              u"Please specify the regular expression to use to search for paths.");
    Part<QRadioButton>(F, "RadioLine")->click();
    EXPECT_FALSE(Part<QLineEdit>(F, "EditRegex")->isEnabled());
    // Removing the last entry selects the one before it.
    F.BtnFilesDelClick();
    EXPECT_EQ(Part<QListWidget>(F, "ListFiles")->count(), 1);
    EXPECT_EQ(Part<QListWidget>(F, "ListFiles")->currentRow(), 0);
    return false;
  }});
  // Cancelling in the first pass means that no import was tried, so Execute reports false.
  EXPECT_FALSE(form_.Execute(Panel->Selection()));
}

TEST_F(FileSelectorImport, ImportNowMarksThePathsAndKeepsTheListingsOnlyWhenAsked) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    // The marks and listings of the first round are removed, so the second round has to produce
    // its own.
    Panel->Selection().ClearMarks(true, true, false);
    Panel->Selection().ImportList->ClearListings();
    // Both rounds use the same form and a script of one step. Without the reset the second round
    // would start at pass 1 and fail as one showing too many.
    pass_ = 0;
    Passes({[&](TFormImportFileListing& F) {
      // The form may still hold the listing of the first round, so it is added only to an empty
      // list and not entered twice.
      if (Part<QListWidget>(F, "ListFiles")->count() == 0) F.AddListings({P("list.txt")});
      Part<QCheckBox>(F, "CheckNow")->setChecked(true);
      Part<QCheckBox>(F, "CheckExecute")->setChecked(keep);
      return true;
    }});
    EXPECT_TRUE(form_.Execute(Panel->Selection()));
    EXPECT_TRUE(Item("data/a.txt")->Marked);
    EXPECT_TRUE(Item("data/b.txt")->Marked);
    // Importing now happens in both rounds; only the second box decides whether the listing stays
    // with the selection for later runs.
    EXPECT_EQ(Panel->Selection().ImportList->HasListings(), keep);
  }
}

TEST_F(FileSelectorImport, OkWithBothBoxesUncheckedChangesNothing) {
  Passes({[&](TFormImportFileListing& F) {
    F.AddListings({P("list.txt")});
    Part<QCheckBox>(F, "CheckNow")->setChecked(false);
    Part<QCheckBox>(F, "CheckExecute")->setChecked(false);
    return true;
  }});
  // OK alone does not count as a change: with nothing to import and nothing to keep, Execute
  // returns false just as after Cancel.
  EXPECT_FALSE(form_.Execute(Panel->Selection()));
  EXPECT_FALSE(Panel->Selection().ImportList->HasListings());
  EXPECT_FALSE(Panel->Selection().HasMarks());
}

TEST_F(FileSelectorImport, AFailedImportBringsTheDialogBackAndCancelStillReportsTheTry) {
  Passes({[&](TFormImportFileListing& F) {
            // The file is not created by the fixture, so the import fails after OK and the dialog
            // is shown a second time.
            F.AddListings({P("missing.txt")});
            Part<QCheckBox>(F, "CheckNow")->setChecked(true);
            return true;
          },
          [&](TFormImportFileListing&) {
            EXPECT_EQ(errors_.size(), 1u) << "the error is shown when the dialog comes back";
            return false;
          }});
  // The result is true although the last pass was cancelled, because an import had already been
  // tried in the first pass.
  EXPECT_TRUE(form_.Execute(Panel->Selection()));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], P("missing.txt") + u" does not exist.");
  EXPECT_EQ(pass_, 2u);
}

TEST_F(FileSelectorImport, ASecondOpeningWithoutListingsShowsTheSettingsOfTheFirst) {
  Passes({[&](TFormImportFileListing& F) {
    F.AddListings({P("list.txt")});
    Part<QRadioButton>(F, "RadioSemicolon")->click();
    Part<QRadioButton>(F, "RadioUnmark")->click();
    // With both boxes off the first run leaves no listing in the selection. What the second
    // opening shows must therefore come from the form itself.
    Part<QCheckBox>(F, "CheckNow")->setChecked(false);
    Part<QCheckBox>(F, "CheckExecute")->setChecked(false);
    return true;
  }});
  form_.Execute(Panel->Selection());
  pass_ = 0;
  Passes({[&](TFormImportFileListing& F) {
    EXPECT_EQ(Part<QListWidget>(F, "ListFiles")->count(), 1);
    EXPECT_TRUE(Part<QRadioButton>(F, "RadioSemicolon")->isChecked());
    EXPECT_TRUE(Part<QRadioButton>(F, "RadioUnmark")->isChecked());
    EXPECT_FALSE(Part<QCheckBox>(F, "CheckRecurse")->isEnabled());
    return false;
  }});
  form_.Execute(Panel->Selection());
}

TEST_F(FileSelectorImport, ThePanelProposesTheSelectedFilesAsListings) {
  // The panel owns a form of its own, separate from form_, so the handler is set on that one and
  // Passes cannot be used.
  Panel->ImportForm().OnShowModal = [](TFormImportFileListing& F) {
    EXPECT_EQ(Part<QListWidget>(F, "ListFiles")->count(), 1);
    // An EXPECT does not stop the function, and ASSERT cannot be used in a lambda that returns a
    // value. The condition keeps item(0) from being read in an empty list.
    if (Part<QListWidget>(F, "ListFiles")->count() == 1) {
      EXPECT_TRUE(Part<QListWidget>(F, "ListFiles")->item(0)->text().endsWith("list.txt"));
    }
    Part<QCheckBox>(F, "CheckNow")->setChecked(true);
    // Keeping the listing is what makes its name appear in the panel's import label after the
    // dialog closes.
    Part<QCheckBox>(F, "CheckExecute")->setChecked(true);
    return int(QDialog::Accepted);
  };
  Select({"list.txt"});
  Panel->BtnImportClick();
  EXPECT_TRUE(Item("data/a.txt")->Marked);
  EXPECT_EQ(Panel->LabelImport->text(), "list.txt");
}

}  // namespace
}  // namespace fstest
