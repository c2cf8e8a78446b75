// The undo and redo drop-downs over the undo manager, and the save dialog's list of data formats.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTimer>
#include <set>

#include "text/VQEditDataFormats.h"
#include "windowbase/SaveDataFormatDialog.h"
#include "windowbase/UndoDropDown.h"

namespace {

using namespace wb;

// A step that counts its effect on a shared value.
class TStep : public TUndoItem {
 public:
  TStep(int& Value, int N) : value_(Value), n_(N) {}
  QString GetCaption() const override { return QString("step %1").arg(n_); }
  QString GetDescription() const override { return QString("the step number %1").arg(n_); }
  void Undo() override { --value_; }
  void Redo() override { ++value_; }

 private:
  int& value_;
  int n_;
};

void AddSteps(TUndoBase& U, int& Value, int Count) {
  for (int i = 0; i < Count; ++i) {
    U.AddItem(std::make_unique<TStep>(Value, i));
    ++Value;
  }
}

TEST(UndoDropDown, SixteenNewestAndUndoingDownToTheChoice) {
  TUndo undo;
  int value = 0;
  AddSteps(undo, value, 20);
  const std::vector<TUndoMenuEntry> entries = UndoMenuEntries(undo, true);
  ASSERT_EQ(entries.size(), 16u);
  EXPECT_EQ(entries.front().Tag, 19);
  EXPECT_EQ(entries.back().Tag, 4);
  EXPECT_EQ(entries.front().Caption, undo.FormatUndoLongCaption(*undo.UndoItem(19)));
  EXPECT_EQ(entries.front().Hint, undo.FormatUndoHint(*undo.UndoItem(19)));
  // The third entry undoes three steps; then the redo menu lists them, and its second entry redoes two.
  UndoDownTo(undo, entries[2].Tag, true);
  EXPECT_EQ(value, 17);
  EXPECT_EQ(undo.UndoCount(), 17);
  const std::vector<TUndoMenuEntry> redo = UndoMenuEntries(undo, false);
  ASSERT_EQ(redo.size(), 3u);
  UndoDownTo(undo, redo[1].Tag, false);
  EXPECT_EQ(value, 19);
  EXPECT_EQ(undo.RedoCount(), 1);
}

TEST(UndoDropDown, EmptyListsSayThereIsNothing) {
  TUndo undo;
  const std::vector<TUndoMenuEntry> redo = UndoMenuEntries(undo, false);
  ASSERT_EQ(redo.size(), 1u);
  EXPECT_FALSE(redo[0].Enabled);
  EXPECT_EQ(redo[0].Caption, FormatUndoText(undo.RedoCaption, {undo.Nothing}));
  EXPECT_EQ(redo[0].Hint, undo.HintNoRedo);
  EXPECT_EQ(undo.HintNoRedo, "At the moment there are no undone actions that can be redone");
  int value = 0;
  UndoDownTo(undo, redo[0].Tag, false);  // the "nothing" entry does nothing
  EXPECT_EQ(value, 0);
}

TEST(UndoDropDown, MenusFillWhenTheyOpenAndMayGoFirst) {
  auto undo = std::make_unique<TUndo>();
  int value = 0;
  AddSteps(*undo, value, 5);
  auto menu = std::make_unique<QMenu>();
  menu->addAction("stale");
  undo->SetPopupUndo(menu.get());
  EXPECT_TRUE(menu->actions().isEmpty());
  emit menu->aboutToShow();
  ASSERT_EQ(menu->actions().size(), 5);
  menu->actions()[1]->trigger();  // the second newest: two steps
  EXPECT_EQ(value, 3);
  // Another menu takes over: the old one is emptied and no longer filled.
  QMenu other;
  undo->SetPopupUndo(&other);
  EXPECT_TRUE(menu->actions().isEmpty());
  emit menu->aboutToShow();
  EXPECT_TRUE(menu->actions().isEmpty());
  // A menu destroyed before the manager leaves nothing dangling.
  QMenu* redoMenu = new QMenu;
  undo->SetPopupRedo(redoMenu);
  delete redoMenu;
  EXPECT_EQ(undo->PopupRedo(), nullptr);
  menu.reset();
  undo.reset();  // must not touch the freed menus
}

TEST(SaveFormats, ListAndMappingBothWays) {
  std::set<int> seen;
  for (int i = 0; i < kSaveFormats; ++i) {
    const int format = SaveFormatAt(i);
    SCOPED_TRACE(format);
    EXPECT_TRUE(IsNamedDataFormat(format));
    EXPECT_TRUE(seen.insert(format).second) << "listed twice";
    EXPECT_EQ(SaveFormatIndexOf(format), i);
  }
  EXPECT_EQ(SaveFormatAt(0), dfUtf8);
  EXPECT_EQ(SaveFormatAt(kSavePlainFormats), 200);  // the stateful ones follow the plain ones
  EXPECT_EQ(SaveFormatAt(-1), -1);
  EXPECT_EQ(SaveFormatAt(kSaveFormats), -1);
  EXPECT_EQ(SaveFormatIndexOf(0), -1);
}

TEST(SaveFormats, FilledOnceAndTheAnsiFormatPreselected) {
  const TVQEditDataFormat saved = AnsiDataFormat;
  struct Case {
    int Ansi;
    int Index;
  } cases[] = {{SaveFormatAt(10), 10}, {SaveFormatAt(kSavePlainFormats + 1), 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Ansi);
    AnsiDataFormat = static_cast<TVQEditDataFormat>(c.Ansi);
    QStringList names;
    int index = -5;
    EXPECT_TRUE(FillSaveFormats(names, index));
    EXPECT_EQ(names.size(), kSaveFormats);
    EXPECT_EQ(index, c.Index);
    index = 42;
    EXPECT_FALSE(FillSaveFormats(names, index));  // already whole: left as it is
    EXPECT_EQ(index, 42);
    names.removeLast();
    EXPECT_TRUE(FillSaveFormats(names, index));  // a caller changed its length: filled anew
  }
  AnsiDataFormat = saved;
}

TEST(SaveFormats, DialogTakesTheChosenEncoding) {
  TSaveDataFormatDialog dialog;
  EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
  QTimer::singleShot(0, [&dialog] {
    EXPECT_EQ(dialog.EncodingBox->count(), kSaveFormats);
    dialog.EncodingBox->setCurrentIndex(kSavePlainFormats + 2);
    dialog.selectFile(QDir::temp().filePath("export.txt"));
    static_cast<QDialog&>(dialog).accept();  // the file dialog's own check of the name runs
  });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.EncodingIndex, kSavePlainFormats + 2);
  EXPECT_EQ(dialog.ChosenDataFormat(), SaveFormatAt(kSavePlainFormats + 2));
  // A cancelled dialog keeps the earlier choice.
  QTimer::singleShot(0, [&dialog] {
    dialog.EncodingBox->setCurrentIndex(3);
    dialog.reject();
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.EncodingIndex, kSavePlainFormats + 2);
}

}  // namespace
