// The organising dialogs driven as a user would: buttons, keys, drops of rows and of files from a file manager,
// OK and Cancel over the copies they edit.
#include <gtest/gtest.h>

#include <QAction>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "editorservices/FavoritesForm.h"
#include "editorservices/HistoryMenuForm.h"
#include "editorservices/TestFavorites.h"
#include "support/TestFolders.h"

namespace {

using namespace edsvc;
using favtest::Dump;
using favtest::TTestSearch;

// The clone handler and the checks cast THistoryObject pointers straight to TTag, so an object put
// into the menu of this fixture must be a TTag.
struct TTag : THistoryObject {
  int Value;
  explicit TTag(int v) : Value(v) {}
};

std::vector<std::u16string> Texts(const TCustomHistoryMenu& m) {
  std::vector<std::u16string> out;
  for (int i = 0; i < m.Count(); ++i) out.push_back(m.GetItem(i));
  return out;
}

class HistoryDialog : public ::testing::Test {
 protected:
  THistoryMenu menu;
  TFormHistoryMenu form;
  // Builds eight rows captioned a to h whose tags are 0 to 7, so a row's tag is its letter's place
  // in the alphabet, wherever the row has moved to.
  void SetUp() override {
    menu.MaxSavedCount = 20;
    // An item without an object has a null source here, and null goes back for it instead of a
    // tag.
    menu.OnMaintainCloneObject = [](TCustomHistoryMenu&, const THistoryObject* s) -> std::unique_ptr<THistoryObject> {
      return s ? std::make_unique<TTag>(static_cast<const TTag*>(s)->Value) : nullptr;
    };
    // A new item goes to the top of the menu, so the loop counts down: h with tag 7 is added
    // first, and a with tag 0 last, which puts a in row 0.
    for (int i = 7; i >= 0; --i) menu.AddObject(std::u16string(1, char16_t(u'a' + i)), std::make_unique<TTag>(i));
    form.Load(menu);
  }
  void Select(std::initializer_list<int> rows) {
    form.List->clearSelection();
    for (int r : rows) form.List->topLevelItem(r)->setSelected(true);
  }
  QString Rows() const {
    QString s;
    for (int i = 0; i < form.RowCount(); ++i) s += form.RowCaption(i);
    return s;
  }
};

TEST_F(HistoryDialog, MovingRowsUpAndDown) {
  Select({0});
  QTest::mouseClick(form.BtnUp, Qt::LeftButton);
  EXPECT_EQ(Rows(), "abcdefgh");  // the first row stays first
  // Picks b, d and f with gaps between them. The row after f is g, so the three are taken out and
  // put back below g: a c e g, then b d f, then h.
  Select({1, 3, 5});
  QTest::mouseClick(form.BtnDown, Qt::LeftButton);
  EXPECT_EQ(Rows(), "acegbdfh");  // together below the row that followed the last of them
  EXPECT_EQ(form.List->selectedItems().size(), 3);
  // The moved rows are still selected. The row above the first of them is g, so the block goes in
  // front of it: a c e, b d f, g h.
  QTest::mouseClick(form.BtnUp, Qt::LeftButton);
  EXPECT_EQ(Rows(), "acebdfgh");
  // With true the block goes to the very end of the list, or to the very top for MoveUp, instead
  // of past one neighbour.
  form.MoveDown(true);
  EXPECT_EQ(Rows(),
            "acegh"
            "bdf");
  form.MoveUp(true);
  EXPECT_EQ(Rows(),
            "bdf"
            "acegh");
  // Rows 0 and 7 are b and h. Taking them out leaves d f a c e g, where a has slid from row 3 to
  // row 2, and the two go in there. Inserting at the old row 3 would put them behind a.
  Select({0, 7});
  form.DropRowsAt(3);  // dropped on "a": taken out, then inserted where "a" now stands
  EXPECT_EQ(Rows(), "dfbhaceg");
  // Row 3 is now h, and tag 7 shows that its object travelled with the caption.
  EXPECT_EQ(static_cast<const TTag*>(form.RowData(3))->Value, 7);
}

TEST_F(HistoryDialog, RemoveByKeyOpenRulesAndCommitOrder) {
  Select({1, 2});
  form.List->setFocus();
  QTest::keyClick(form.List, Qt::Key_Delete);
  EXPECT_EQ(Rows(), "adefgh");
  EXPECT_FALSE(form.BtnOpen->isEnabled());  // no open handler
  std::vector<std::u16string> opened;
  menu.OnMaintainOpen = [&](TCustomHistoryMenu&, const TCustomHistoryMenu::TItemsToOpen& items) {
    // Adds the tag as one digit to the text, so a caption paired with another row's object would
    // show up: d must give d3, although it stands in row 1 by now.
    for (auto& [text, data] : items) opened.push_back(text + char16_t(u'0' + static_cast<const TTag*>(data)->Value));
  };
  Select({0, 1});
  EXPECT_FALSE(form.BtnOpen->isEnabled());  // two rows with MultiOpen off
  form.MultiOpen = true;
  // The rows are picked in reverse, yet the handler receives a before d: the items come in list
  // order, not in the order of selection.
  Select({1, 0});
  EXPECT_TRUE(form.BtnOpen->isEnabled());
  menu.DeleteAfterOpen = true;
  QTest::mouseClick(form.BtnOpen, Qt::LeftButton);
  EXPECT_EQ(opened, (std::vector<std::u16string>{u"a0", u"d3"}));
  EXPECT_EQ(Rows(), "efgh");
  // Row 3 of e f g h is h. Moved to the top and committed, it must come first in the menu too,
  // still with its tag 7.
  Select({3});
  form.MoveUp(true);
  form.Commit();
  EXPECT_EQ(Texts(menu), (std::vector<std::u16string>{u"h", u"e", u"f", u"g"}));
  EXPECT_EQ(static_cast<const TTag*>(menu.GetObject(0))->Value, 7);
}

TEST_F(HistoryDialog, DropsFromOutsideTheListAreRefused) {
  form.show();
  // The event positions come from the item rectangles, which need a laid-out window, so the test
  // waits until the form is on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Row a is selected so that a drop wrongly taken for a move of rows would carry it towards row 4
  // and change the order checked at the end.
  Select({0});
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile("/x")});
  QPoint at = form.List->visualItemRect(form.List->topLevelItem(4)).center();
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // An item view receives its drag and drop events through its viewport, so they are sent there
  // and not to the list itself.
  QCoreApplication::sendEvent(form.List->viewport(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form.List->viewport(), &drop);
  EXPECT_EQ(Rows(), "abcdefgh");
}

TEST_F(HistoryDialog, CancelLeavesTheListAndOkTakesTheRows) {
  // Execute does not return until the dialog closes, so the clicks are queued beforehand and run
  // from the dialog's own event loop.
  QTimer::singleShot(0, &form, [this] {
    Select({0});
    form.BtnRemove->click();
    form.BtnCancel->click();
  });
  EXPECT_EQ(form.Execute(menu), QDialog::Rejected);
  EXPECT_EQ(menu.Count(), 8);
  QTimer::singleShot(0, &form, [this] {
    Select({0});
    form.BtnRemove->click();
    form.BtnOk->click();
  });
  EXPECT_EQ(form.Execute(menu), QDialog::Accepted);
  // Seven items, not six, show that the second Execute started from the menu again. Had it kept
  // the rows of the cancelled run, b would have gone as well.
  EXPECT_EQ(menu.Count(), 7);
  EXPECT_EQ(menu.GetItem(0), u"b");
}

class FavoritesDialog : public ::testing::Test {
 protected:
  testsupport::TTempFolder dir;
  TFavorites fav;
  TFormFavoriteFiles form;
  // The three members below stand in for the modal dialogs: a test sets the answers first and then
  // clicks the button that asks for them.
  QStringList answers;  // files the file dialogs choose
  QString typed;        // the name the text question answers
  QStringList messages;

  // Loads the tree [a[a1[/a1f],/af],b[],/top] in the notation of Dump, where a folder's
  // sub-folders come before its entries. FileSection has to match the section name in the INI
  // files that the import tests write.
  void SetUp() override {
    fav.FileSection = u"FavoriteFiles";
    fav.SErrImportID = u"not favourites";
    TFavoritesFolder* a = fav.Root().AddFolder(std::make_unique<TFavoritesFolder>(u"a"));
    a->AddFolder(std::make_unique<TFavoritesFolder>(u"a1"))->AddItem(std::make_unique<TFavoritesFile>(u"/a1f"));
    a->AddItem(std::make_unique<TFavoritesFile>(u"/af"));
    fav.Root().AddFolder(std::make_unique<TFavoritesFolder>(u"b"));
    fav.Root().AddItem(std::make_unique<TFavoritesFile>(u"/top"));
    form.ChooseFiles = [this](const QString&, bool) { return answers; };
    form.AskText = [this](const QString&, const QString&, const QString&, bool& ok) {
      // A null typed means that the question was cancelled. An empty or blank string still counts
      // as confirmed, so the form has to deal with it.
      ok = !typed.isNull();
      return typed;
    };
    form.ShowMessage = [this](const QString& m) { messages << m; };
    form.Load(fav);
  }
  // Finds a node by its caption, taking the first match from the top, or null when there is none.
  // Nodes have to be looked up again after a change, since the form may have rebuilt them.
  QTreeWidgetItem* Node(const char16_t* caption) {
    for (QTreeWidgetItemIterator it(form.Tree); *it; ++it)
      if ((*it)->text(0) == QString::fromStdU16String(caption)) return *it;
    return nullptr;
  }
  // The first caption becomes the current node, which decides where a command applies, so the
  // order of the captions matters. It is made current before it and the others are selected,
  // because setCurrentItem can itself change the selection.
  void Select(std::initializer_list<const char16_t*> captions) {
    form.Tree->clearSelection();
    bool first = true;
    for (auto c : captions) {
      QTreeWidgetItem* n = Node(c);
      if (first) form.Tree->setCurrentItem(n);
      n->setSelected(true);
      first = false;
    }
  }
};

TEST_F(FavoritesDialog, FoldersNewRenameRemove) {
  EXPECT_EQ(form.Tree->topLevelItemCount(), 3);
  EXPECT_TRUE(form.Tree->topLevelItem(0)->isExpanded());
  // The current node is an entry, not a folder, so the new folder goes beside it, into a. The
  // blanks around the typed name are cut off.
  Select({u"/af"});
  typed = "  new  ";
  form.BtnNewFolder->click();
  typed = "   ";
  form.BtnNewFolder->click();  // blank: ignored
  EXPECT_EQ(Dump(*form.WorkRoot), "[a[a1[/a1f],new[],/af],b[],/top]");
  Select({u"a"});
  typed = "c";
  form.BtnRenameFolder->click();
  // Renaming sorts the folder anew: as c it now stands behind b, with its contents unchanged.
  EXPECT_EQ(Dump(*form.WorkRoot), "[b[],c[a1[/a1f],new[],/af],/top]");
  Select({u"a1", u"/af", u"b"});  // only the siblings of the current node go
  form.BtnRemove->click();
  // The current node a1 goes along with its entry /a1f, and its sibling /af goes too. Folder b is
  // selected but lies in the root, so it stays.
  EXPECT_EQ(Dump(*form.WorkRoot), "[b[],c[new[]],/top]");
  EXPECT_EQ(Dump(fav.Root()), "[a[a1[/a1f],/af],b[],/top]");  // the tree itself is untouched until OK
}

TEST_F(FavoritesDialog, DraggingWithinTheTree) {
  Select({u"a"});
  form.TreeDragDrop(Node(u"a1"));  // onto its own sub-folder: stays
  EXPECT_EQ(Dump(*form.WorkRoot), "[a[a1[/a1f],/af],b[],/top]");
  Select({u"/a1f"});
  form.TreeDragDrop(Node(u"/af"));  // onto an entry of another folder: into that folder
  EXPECT_EQ(Dump(*form.WorkRoot), "[a[a1[],/a1f,/af],b[],/top]");
  Select({u"/top"});
  form.TreeDragDrop(nullptr);  // same folder: a message, nothing moves
  // The list also covers the two drops before this one, so exactly one message has been shown so
  // far.
  EXPECT_EQ(messages.size(), 1);
  Select({u"a"});
  form.TreeDragDrop(Node(u"b"));
  EXPECT_EQ(Dump(*form.WorkRoot), "[b[a[a1[],/a1f,/af]],/top]");
}

TEST_F(FavoritesDialog, CancelAfterRemoveMoveAndImportLeavesTheFavourites) {
  // The stream is a temporary, closed and written out at the end of this statement, before the
  // import reads the file.
  std::ofstream(dir.Bytes("imp.ini")) << "[FavoriteFiles]\nItemCount=1\n[FavoriteFilesI0]\nFile=/imported\n";
  std::string before = Dump(fav.Root());
  QTimer::singleShot(0, &form, [this] {
    Select({u"/top"});
    form.BtnRemove->click();
    Select({u"b"});
    form.TreeDragDrop(Node(u"a1"));
    answers = {QString::fromStdU16String(dir.Name("imp.ini"))};
    form.BtnImport->click();
    form.BtnCancel->click();
  });
  EXPECT_EQ(form.Execute(fav), QDialog::Rejected);
  EXPECT_EQ(Dump(fav.Root()), before);
  // The working copy is gone once Execute has returned, so the results are read from fav and not
  // from WorkRoot.
  EXPECT_EQ(form.WorkRoot, nullptr);

  QTimer::singleShot(0, &form, [this] {
    form.Tree->clearSelection();
    // Without a current node the import goes into the root, where /imported sorts before /top. The
    // chosen file is still the one set in the first run.
    form.Tree->setCurrentItem(nullptr);
    form.BtnImport->click();
    form.BtnOk->click();
  });
  EXPECT_EQ(form.Execute(fav), QDialog::Accepted);
  EXPECT_EQ(Dump(fav.Root()), "[a[a1[/a1f],/af],b[],/imported,/top]");
}

TEST_F(FavoritesDialog, ImportErrorsReachTheUserAndExportRoundTrips) {
  std::ofstream(dir.Bytes("bad.ini")) << "[Else]\nx=1\n";
  answers = {QString::fromStdU16String(dir.Name("bad.ini"))};
  form.BtnImport->click();
  EXPECT_EQ(messages, QStringList{"not favourites"});
  answers = {QString::fromStdU16String(dir.Name("out.ini"))};
  form.BtnExport->click();
  TFavorites back;
  // The importing side needs the same section name as the exporting one, or it would not find the
  // entries in the file.
  back.FileSection = u"FavoriteFiles";
  back.ImportFromFile(dir.Name("out.ini"), back.Root());
  EXPECT_EQ(Dump(back.Root()), Dump(fav.Root()));
  TFavorites plain;
  form.Load(plain);
  // This form is never shown, so isVisible would be false for any button. isHidden tells whether
  // the button itself was hidden, here because plain has no FileSection.
  EXPECT_TRUE(form.BtnImport->isHidden());
}

TEST_F(FavoritesDialog, AddFilesAndDropFolderTreesFromAFileManager) {
  namespace fs = std::filesystem;
  // The tree mixes two plain files with hidden folders, a hidden file and a link back to its own
  // top. Of these, src/main.c and readme are to arrive, inside folders named after those on disk.
  fs::path tree = dir.Path() / "proj";
  fs::create_directories(tree / "src" / ".git");
  fs::create_directories(tree / ".hidden");
  std::ofstream(tree / "readme") << "r";
  std::ofstream(tree / ".dot") << "d";
  std::ofstream(tree / "src" / "main.c") << "m";
  fs::create_directory_symlink(tree, tree / "src" / "loop");  // a link loop: never followed
  Select({u"b"});
  answers = {"/z1", "/z2"};
  form.BtnAddFiles->click();
  EXPECT_EQ(Dump(form.WorkRoot->Folder(1)), "b[/z1,/z2]");

  // Plays a drop as the window system would deliver it: the enter event first, then the drop at
  // the same point. A null target means a point near the lower edge of the view. The result tells
  // whether the form accepted the drop.
  auto drop = [&](const QList<QUrl>& urls, QTreeWidgetItem* onto) {
    QMimeData mime;
    mime.setUrls(urls);
    QPoint at = onto ? form.Tree->visualItemRect(onto).center() : QPoint(5, form.Tree->viewport()->height() - 3);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.Tree->viewport(), &enter);
    QDropEvent event(at, Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.Tree->viewport(), &event);
    return event.isAccepted();
  };
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  std::string p = tree.string();
  EXPECT_TRUE(drop({QUrl::fromLocalFile(QString::fromStdString(p))}, Node(u"b")));
  EXPECT_EQ(Dump(form.WorkRoot->Folder(1)), "b[proj[src[" + p + "/src/main.c]," + p + "/readme],/z1,/z2]");
  std::ofstream(tree / "new") << "n";
  // The second drop lands on an entry, so its folder b takes it. The folder proj is merged with
  // the one already there: the file new is added, while readme, main.c and /z1 do not appear
  // twice.
  EXPECT_TRUE(drop({QUrl::fromLocalFile(QString::fromStdString(p)), QUrl::fromLocalFile("/z1")}, Node(u"/z1")));
  EXPECT_EQ(Dump(form.WorkRoot->Folder(1)),
            "b[proj[src[" + p + "/src/main.c]," + p + "/new," + p + "/readme],/z1,/z2]");
}

TEST(FavoritesSearchDialog, RenamesStoredSearchesAndResortsThem) {
  TFavorites fav;
  // The list holds stored searches instead of files, so it needs a factory for entries of that
  // type.
  fav.ItemClass = [] { return std::make_unique<TTestSearch>(); };
  for (auto c : {u"alpha", u"beta", u"gamma"}) fav.Root().AddItem(std::make_unique<TTestSearch>(c));
  TFormFavoritesSearch form;
  form.AskText = [](const QString&, const QString&, const QString& old, bool& ok) {
    ok = true;
    // Answers alpha with a trailing blank, which must be cut off, and any other name with an empty
    // text that still counts as confirmed.
    return old == "alpha" ? QString("delta ") : QString();
  };
  form.Load(fav);
  EXPECT_TRUE(form.BtnImport->isHidden());
  form.Tree->setCurrentItem(form.Tree->topLevelItem(0));
  form.BtnRenameFolder->click();
  EXPECT_EQ(Dump(*form.WorkRoot), "[beta,delta,gamma]");
  // After the rename delta has sorted in behind beta, so the top row is now beta and the question
  // gets the empty answer.
  form.Tree->setCurrentItem(form.Tree->topLevelItem(0));
  form.BtnRenameFolder->click();  // an empty answer is ignored
  EXPECT_EQ(Dump(*form.WorkRoot), "[beta,delta,gamma]");
  std::vector<std::u16string> opened;
  form.OnOpen = [&](TFormFavorites&, const TFavoritesEntry& e) { opened.push_back(e.GetCaption()); };
  form.MultiOpen = true;
  // Rows 0 and 2 leave out delta between them, so the handler must receive beta and gamma.
  form.Tree->topLevelItem(0)->setSelected(true);
  form.Tree->topLevelItem(2)->setSelected(true);
  form.BtnOpen->click();
  EXPECT_EQ(opened, (std::vector<std::u16string>{u"beta", u"gamma"}));
  form.Commit();
  EXPECT_EQ(Dump(fav.Root()), "[beta,delta,gamma]");
}

}  // namespace
