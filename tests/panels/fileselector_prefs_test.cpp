// The file selector's ties to the window: the preferences that make it list folders anew, the external-editors
// menu, the organise dialogs of the file history and the favourites, stored paths that follow a portable
// program.
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "editorservices/Favorites.h"
#include "editorservices/FavoritesForm.h"
#include "editorservices/HistoryMenuForm.h"
#include "fileselector_fixture.h"
#include "model/TarvexSearchPrefs.h"
#include "support/TestSearchPrefs.h"
#include "text/AppLocation.h"
#include "text/MemIniFile.h"

namespace fstest {
namespace {

using FileSelectorPrefs = FileSelector;

TEST_F(FileSelectorPrefs, ShowingHiddenFilesListsTheFoldersAnewFromTheSecondCallOn) {
  testsupport::TTestSearchPrefs prefs;
  TSearchPrefsScope scope(prefs);
  WriteFile(Root() / "sub" / ".hidden");
  WriteFile(Root() / "sub" / "seen");
  // Selects and expands the folder, waiting after each step because its listing may still be under
  // way, and returns the captions of its children. Calling it also lists the folder again, so
  // checks for a forgotten listing have to come before it.
  const auto shown = [&] {
    Panel->SelectItem(Item("sub"));
    Panel->WaitForListing();
    QTreeWidgetItem* sub = Node("sub");
    sub->setExpanded(true);
    Panel->WaitForListing();
    return Captions(sub);
  };
  Panel->ApplyPrefs();  // the first call only records the settings
  EXPECT_EQ(shown(), std::vector<std::string>{"seen"});
  prefs.HiddenFiles = true;
  Panel->ApplyPrefs();
  // Read before the folder is shown again, since showing it would set the flag once more.
  EXPECT_FALSE(Scanned(Item("sub")));
  EXPECT_EQ(shown(), (std::vector<std::string>{".hidden", "seen"}));
  // Unchanged settings keep the listings; changed archive settings forget them.
  Panel->ApplyPrefs();
  // The listing made by the call to shown above is still there, because the settings equal those
  // last recorded.
  EXPECT_TRUE(Scanned(Item("sub")));
  // The argument makes the panel drop its listings even though the hidden-files setting is the
  // same as before.
  Panel->ApplyPrefs(true);
  EXPECT_FALSE(Scanned(Item("sub")));
}

TEST_F(FileSelectorPrefs, TheExternalEditorsMenuFollowsTheSelectedItem) {
  WriteFile(Root() / "a.txt");
  QMenu menu;
  Panel->SetExternalEditors(&menu);
  // Fills the menu anew and returns each entry with its enabled state, so a change of selection or
  // callback shows only through this call.
  const auto entries = [&] {
    Panel->FillExternalEditors();
    std::vector<std::pair<std::string, bool>> out;
    for (QAction* a : menu.actions()) out.emplace_back(a->text().toStdString(), a->isEnabled());
    return out;
  };
  using TEntries = std::vector<std::pair<std::string, bool>>;
  // An empty result is shown as one disabled entry instead of an empty menu. The same entry stands
  // for no callback, no editors for the item and no selection.
  const TEntries none{{"No editors available", false}};
  Select({"a.txt"});
  EXPECT_EQ(entries(), none) << "no editors registered yet";
  std::vector<std::u16string> opened;
  Panel->OnExternalEditorsFor = [&](TFSItem& Item) {
    TFrameFileSelector::TEditorEntries out;
    // The action keeps a reference to the item, so it may run only while that item exists. Here it
    // is triggered while a.txt is still in the tree.
    if (!Item.IsFolder()) out.emplace_back(u"Edit with Pad", [&opened, &Item] { opened.push_back(Item.Name); });
    return out;
  };
  EXPECT_EQ(entries(), (TEntries{{"Edit with Pad", true}}));
  menu.actions().front()->trigger();
  EXPECT_EQ(opened, std::vector<std::u16string>{u"a.txt"});
  // An empty leaf stands for the test's root folder, for which the callback above returns no
  // editors.
  Select({""});
  EXPECT_EQ(entries(), none) << "the editors had nothing for a folder";
  Panel->Tree->clearSelection();
  EXPECT_EQ(entries(), none);
  // An entry without caption begins a group.
  Panel->OnExternalEditorsFor = [](TFSItem&) {
    return TFrameFileSelector::TEditorEntries{{u"One", [] {}}, {u"", nullptr}, {u"Two", [] {}}};
  };
  Select({"a.txt"});
  Panel->FillExternalEditors();
  // The caption-less entry takes up a place as a separator, so three entries are expected. The
  // count is asserted because the lines below index into the list.
  ASSERT_EQ(menu.actions().size(), 3);
  EXPECT_TRUE(menu.actions()[1]->isSeparator());
  EXPECT_EQ(menu.actions()[2]->text(), "Two");
}

TEST_F(FileSelectorPrefs, TheHistoryIsOrganisedAndOpenedFromItsDialog) {
  WriteFile(Root() / "x.txt");
  Select({"x.txt"});
  Panel->ActionMark->trigger();
  ASSERT_TRUE(Panel->SaveSelectionFile(P("one.tvf")));
  // The file saved last goes to the front of the history, which leaves one.tvf at index 1.
  ASSERT_TRUE(Panel->SaveSelectionFile(P("two.tvf")));
  ASSERT_EQ(Panel->FileHistory->Count(), 2);
  // The history hangs below Open, with its organise command.
  ASSERT_EQ(Panel->ActionOpen->menu(), Panel->FileHistory->PopupMenu());
  Panel->FileHistory->BuildMenu();
  QStringList captions;
  for (QAction* a : Panel->FileHistory->PopupMenu()->actions()) captions << a->text();
  EXPECT_TRUE(captions.contains("Organize History...")) << captions.join("|").toStdString();

  // Moving the older file up and opening it from the dialog.
  Panel->ActionClear->trigger();
  bool ran = false;
  // Opening the dialog blocks until it is closed, so the steps are queued beforehand and run from
  // the dialog's own event loop. Without the accept at their end, the call below would not return.
  QTimer::singleShot(0, [&] {
    edsvc::TFormHistoryMenu& form = Panel->HistoryForm();
    ran = form.isVisible() && form.RowCount() == 2;
    // Row 1 is one.tvf, the older file. Moving it up puts it at the top while it stays selected,
    // so the open button acts on it.
    form.List->topLevelItem(1)->setSelected(true);
    form.MoveUp(false);
    form.BtnOpenClick();
    form.accept();
  });
  Panel->FileHistory->OnMaintain(*Panel->FileHistory);
  // The flag shows that the queued steps met a visible dialog with both files.
  EXPECT_TRUE(ran);
  EXPECT_EQ(Panel->FileName(), P("one.tvf"));
  EXPECT_TRUE(Item("x.txt")->Marked);
  EXPECT_EQ(Panel->FileHistory->GetItem(0), P("one.tvf"));
}

TEST_F(FileSelectorPrefs, FavouritesAreOrganisedWithSelectionFiles) {
  ASSERT_TRUE(Panel->SaveSelectionFile(P("fav.tvf")));
  bool ran = false;
  QTimer::singleShot(0, [&] {
    edsvc::TFormFavoriteFiles& form = Panel->FavoritesForm();
    ran = form.isVisible();
    // Supplies the chosen file directly, since a real file dialog would wait for input inside the
    // queued steps.
    form.ChooseFiles = [&](const QString&, bool) { return QStringList{QString::fromStdU16String(P("fav.tvf"))}; };
    form.BtnAddFilesClick();
    form.accept();
  });
  Panel->ActionFavorites->trigger();
  EXPECT_TRUE(ran);
  std::vector<edsvc::TFavoritesEntry*> entries;
  Panel->Favorites->Root().CollectEntries(entries);
  // Asserted before the first entry is read, and it also shows that the file was added once only.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(dynamic_cast<edsvc::TFavoritesFile*>(entries[0])->FileName, P("fav.tvf"));
  EXPECT_EQ(Panel->ActionFavorites->menu(), Panel->Favorites->PopupMenu());
}

// A portable program saved its settings while its drive was mounted at "<root>/old"; it now runs from
// "<root>/new". The favourites and the remembered selection file follow it; other paths stay.
TEST_F(FileSelectorPrefs, StoredPathsFollowAPortableProgramToItsNewDrive) {
  // Keeps the two global drive settings and puts them back in its destructor, so they are restored
  // even when a failed ASSERT leaves the test early. Otherwise later tests would run with this
  // test's drives.
  struct TSaved {
    std::u16string Remembered = RememberedDrive, Drive = AppDrive;
    ~TSaved() {
      RememberedDrive = Remembered;
      AppDrive = Drive;
    }
  } saved;
  WriteFile(Root() / "new" / "sel.tvf");
  ASSERT_TRUE(Panel->SaveSelectionFile(P("new/sel.tvf")));
  // "older" begins with the same letters as "old" but is a different folder. Only whole folder
  // names may match, so the first path moves to "new" and the second stays.
  for (const char* name : {"old/sel.tvf", "older/sel.tvf"})
    Panel->Favorites->Root().AddItem(std::make_unique<edsvc::TFavoritesFile>(P(name)));
  Host.Remember = 2;
  TMemIniFile ini;
  Panel->SaveState(ini);
  // The panel stored the file under its present place. Overwriting that value gives the settings
  // the state of a program that was saved on the old drive.
  ini.WriteString(u"FileSelector", u"FileSelectionFile", P("old/sel.tvf"));

  // Changed after saving and before loading, so the paths in the settings are the old ones and the
  // move is seen only by the second panel.
  AppDrive = P("new");
  RememberedDrive = P("old");
  TFakeHost host;
  host.Remember = 2;
  TFrameFileSelector again(host);
  again.LoadState(ini);
  std::vector<edsvc::TFavoritesEntry*> entries;
  again.Favorites->Root().CollectEntries(entries);
  std::vector<std::u16string> names;
  for (auto* e : entries) names.push_back(dynamic_cast<edsvc::TFavoritesFile*>(e)->FileName);
  // Sorted so that the comparison does not depend on the order in which the favourites are kept.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{P("new/sel.tvf"), P("older/sel.tvf")}));
  EXPECT_EQ(again.FileName(), P("new/sel.tvf"));
}

}  // namespace
}  // namespace fstest
