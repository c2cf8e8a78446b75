// The file selector's tree over folders the test builds: node order and captions, listings off the window
// thread, the Linux cases (letter case, links, names that are not UTF-8, unreadable and changing folders), the
// mark commands and their state images, views, the path box and the commands of later panels.
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "editor/UndoBase.h"
#include "editorfeatures/SyntaxWildcard.h"
#include "fileselector_fixture.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexSearchPrefs.h"
#include "support/TestSearchPrefs.h"

namespace fstest {
namespace {

class FileSelectorTree : public FileSelector {
 protected:
  void SetUp() override {
    FileSelector::SetUp();
    fs::create_directories(Root() / "sub" / "deep");
    WriteFile(Root() / "b.txt");
    WriteFile(Root() / "B.txt");
    WriteFile(Root() / "a.zip", "not really a zip");
    WriteFile(Root() / "sub" / "c.log");
    WriteFile(Root() / "sub" / "deep" / "d.txt");
  }
};

TEST_F(FileSelectorTree, ListsFoldersThenArchivesThenFilesWithBothLetterCases) {
  QTreeWidgetItem* root = Show("");
  ASSERT_TRUE(root);
  Panel->WaitForListing();
  Panel->SelectItem(Item("sub"));  // lists the root folder
  const std::vector<std::string> expected{"sub", "a.zip", "B.txt", "b.txt"};
  EXPECT_EQ(Captions(root), expected);
  // A folder waits with one placeholder until it is expanded; files have none.
  QTreeWidgetItem* sub = Node("sub");
  ASSERT_TRUE(sub);
  EXPECT_EQ(Node("b.txt")->childCount(), 0);
  EXPECT_NE(Node("b.txt"), Node("B.txt"));
}

TEST_F(FileSelectorTree, ExpandingListsOffTheWindowThreadAndFillsTheNode) {
  QTreeWidgetItem* sub = Show("sub");
  ASSERT_TRUE(sub);
  ASSERT_EQ(Captions(sub), std::vector<std::string>{"Dummy"});
  sub->setExpanded(true);
  // The placeholder goes at once; the children come when the listing is done.
  EXPECT_TRUE(Panel->ListingBusy());
  QTRY_VERIFY(!Panel->ListingBusy());
  EXPECT_EQ(Captions(sub), (std::vector<std::string>{"deep", "c.log"}));
  EXPECT_TRUE(Panel->LabelGlob->isHidden());
}

TEST_F(FileSelectorTree, ARefreshDuringAListingWaitsForItAndRebuilds) {
  for (int i = 0; i < 3000; ++i) WriteFile(Root() / "many" / ("f" + std::to_string(i)));
  for (QAction* refresh : {static_cast<QAction*>(nullptr), Panel->ActionRefresh}) {
    QTreeWidgetItem* many = Show("many");
    ASSERT_TRUE(many);
    many->setExpanded(true);
    ASSERT_TRUE(Panel->ListingBusy());
    if (refresh)
      refresh->trigger();
    else
      Panel->RefreshView(false);
    EXPECT_FALSE(Panel->ListingBusy());
    EXPECT_EQ(Panel->Tree->topLevelItemCount(), Panel->Selection().GetDriveCount());
    // The folder was listed in full before the rebuild: showing it again needs no listing.
    EXPECT_EQ(static_cast<TFSFolder*>(Item("many"))->GetFileCount(), 3000);
  }
}

// Links to a sibling, to an ancestor and to "/": shown among the folders by name, never expanded, marked or
// searched, selectable by the path box, with a tooltip naming the target.
TEST_F(FileSelectorTree, LinksToFoldersAreShownButNeverDescended) {
  fs::create_directory_symlink(Root() / "sub", Root() / "link");
  fs::create_directory_symlink("..", Root() / "sub" / "up");
  fs::create_directory_symlink("/", Root() / "sub" / "deep" / "top");
  QTreeWidgetItem* root = Show("");
  ASSERT_TRUE(root);
  Panel->SelectItem(Item("sub/deep"));  // lists the root and "sub"
  EXPECT_EQ(Captions(root), (std::vector<std::string>{"link", "sub", "a.zip", "B.txt", "b.txt"}));
  EXPECT_EQ(Captions(Node("sub")), (std::vector<std::string>{"deep", "up", "c.log"}));
  QTreeWidgetItem* link = root->child(0);
  EXPECT_EQ(TFrameFileSelector::ItemOf(link), nullptr);
  EXPECT_EQ(TFrameFileSelector::LinkPathOf(link), P("link"));
  EXPECT_FALSE(link->icon(0).isNull());
  EXPECT_EQ(State(link), -1);
  // Expanding one lists nothing.
  QTreeWidgetItem* up = Node("sub")->child(1);
  for (QTreeWidgetItem* n : {link, up}) {
    n->setExpanded(true);
    EXPECT_FALSE(Panel->ListingBusy());
    EXPECT_EQ(n->childCount(), 0);
  }

  // Selected, a link shows its path and offers no mark command.
  Panel->Tree->clearSelection();
  Panel->Tree->setCurrentItem(link);
  Panel->UpdateDetails();
  Panel->UpdateActions();
  EXPECT_EQ(Panel->EditPath->text().toStdU16String(), P("link"));
  for (QAction* a : {Panel->ActionMark, Panel->ActionMarkRecurse, Panel->ActionUnmark, Panel->ActionClearItem})
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  const std::u16string tip = Panel->LinkTooltipOf(P("sub/deep/top"));
  EXPECT_EQ(tip.rfind(u"top\r\nLink to /\r\n", 0), 0u) << plat::Utf16ToUtf8(tip);

  // The path box selects a link by its path, as it selects a missing name's folder.
  Panel->EditPath->clear();
  QTest::keyClicks(Panel->EditPath, QString::fromStdU16String(P("sub/up")));
  Panel->WaitForListing();
  EXPECT_EQ(TFrameFileSelector::LinkPathOf(Panel->Tree->currentItem()), P("sub/up"));
  EXPECT_EQ(Panel->EditPath->text().toStdU16String(), P("sub/up"));

  // Marked with its subfolders, the root folder includes only what lies in it, never what the links reach.
  Select({""});
  Panel->ActionMarkRecurse->trigger();
  auto* top = static_cast<TFSFolder*>(Item(""));
  top->Glob(true, false, {});
  std::vector<std::u16string> included;
  for (TFSFile* f = top->FirstIncludedFile(false); f; f = top->NextIncludedFile(f, false))
    included.push_back(f->GetRelativePath(top, false));
  EXPECT_EQ(included, (std::vector<std::u16string>{u"a.zip", u"B.txt", u"b.txt", u"sub/c.log", u"sub/deep/d.txt"}));

  // The folders view keeps the links; a rebuild shows them again from the kept listing.
  Panel->SetView(TFrameFileSelector::TView::Folders);
  root = Show("");
  Panel->SelectItem(Item("sub"));
  EXPECT_EQ(Captions(root), (std::vector<std::string>{"link", "sub"}));
}

TEST_F(FileSelectorTree, ANameThatIsNotUtf8IsShownAndMarked) {
  const std::string bad = "bad\xff\xfe.txt";
  WriteFile(Root() / bad);
  QTreeWidgetItem* root = Show("");
  Panel->SelectItem(Item("sub"));
  QTreeWidgetItem* node = Node(bad);
  ASSERT_TRUE(node);
  EXPECT_TRUE(node->text(0).startsWith("bad"));
  EXPECT_TRUE(node->text(0).contains(QChar::ReplacementCharacter));
  Select({bad});
  Panel->ActionMark->trigger();
  EXPECT_EQ(State(node), 1);
  EXPECT_TRUE(Item(bad)->Marked);
  EXPECT_EQ(Item(bad)->GetPath(false), P(bad));  // the bytes on disk are kept for the run
  (void)root;
}

TEST_F(FileSelectorTree, AnUnreadableFolderShowsEmpty) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder: permissions cannot hide one here";
  fs::create_directories(Root() / "locked" / "inner");
  ::chmod((Root() / "locked").c_str(), 0);
  QTreeWidgetItem* locked = Show("locked");
  ASSERT_TRUE(locked);
  locked->setExpanded(true);
  Panel->WaitForListing();
  EXPECT_EQ(locked->childCount(), 0);
  ::chmod((Root() / "locked").c_str(), 0700);
}

TEST_F(FileSelectorTree, AFolderChangedWhileExpandedShowsItsNewFileWhenExpandedAgain) {
  QTreeWidgetItem* sub = Show("sub");
  sub->setExpanded(true);
  Panel->WaitForListing();
  auto* folder = static_cast<TFSFolder*>(Item("sub"));
  ASSERT_TRUE(Scanned(folder)) << "listings are kept while the drive is watched";
  WriteFile(Root() / "sub" / "new.txt");
  QTRY_VERIFY(!Scanned(folder));  // the watcher saw the change
  sub = Node("sub");
  sub->setExpanded(false);
  sub->setExpanded(true);
  Panel->WaitForListing();
  EXPECT_EQ(Captions(Node("sub")), (std::vector<std::string>{"deep", "c.log", "new.txt"}));
}

TEST_F(FileSelectorTree, ChangesDuringARunWaitUntilItEnds) {
  QTreeWidgetItem* sub = Show("sub");
  sub->setExpanded(true);
  Panel->WaitForListing();
  auto* folder = static_cast<TFSFolder*>(Item("sub"));
  ASSERT_TRUE(Scanned(folder));
  Panel->BeginRun();
  WriteFile(Root() / "sub" / "during.txt");
  auto* drive = static_cast<TFSDrive*>(folder->Drive);
  const auto pending = [drive] {
    std::lock_guard<std::mutex> hold(drive->PendingLock);
    return !drive->PendingFolders.empty();
  };
  QTRY_VERIFY(pending());
  EXPECT_TRUE(Scanned(folder)) << "held back while the run uses the selection";
  Panel->EndRun();
  EXPECT_FALSE(Scanned(folder));
}

// Each mark command on the folder "sub" (marked with subfolders first), and the state images that follow.
TEST_F(FileSelectorTree, MarkCommandsSetTheStateImages) {
  Show("sub/deep/d.txt");
  Show("sub/c.log");
  struct TCase {
    const char* Name;
    std::vector<std::string> Targets;
    QAction* TFrameFileSelector::*Command;
    int Sub, Deep, Log, D;
  };
  const TCase cases[] = {
      {"mark with subfolders", {"sub"}, &TFrameFileSelector::ActionMarkRecurse, 2, 4, 3, 3},
      {"unmark a subfolder", {"sub/deep"}, &TFrameFileSelector::ActionUnmark, 2, 5, 3, -1},
      {"mark without subfolders", {"sub"}, &TFrameFileSelector::ActionMark, 1, 5, 3, -1},
      {"clear the item", {"sub"}, &TFrameFileSelector::ActionClearItem, 3, 5, -1, -1},
      {"mark a file", {"sub/deep/d.txt"}, &TFrameFileSelector::ActionMark, 3, 5, -1, 1},
      {"clear the folder and below", {"sub"}, &TFrameFileSelector::ActionClearRecurse, -1, -1, -1, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Select(c.Targets);
    (Panel.get()->*c.Command)->trigger();
    EXPECT_EQ(State(Node("sub")), c.Sub);
    EXPECT_EQ(State(Node("sub/deep")), c.Deep);
    EXPECT_EQ(State(Node("sub/c.log")), c.Log);
    EXPECT_EQ(State(Node("sub/deep/d.txt")), c.D);
  }
  // Marking folders puts their paths into the path history.
  EXPECT_GE(Panel->HistoryPath->Count(), 1);
  EXPECT_EQ(Panel->HistoryPath->GetItem(0), P("sub") + u"/");
}

TEST_F(FileSelectorTree, MarkingTakesTheMaskBoxes) {
  ShowPanel();
  Panel->Selection().SetGlobalMasks({}, {}, false, false, false);
  Panel->RefreshView(false);
  Select({"sub"});
  Panel->ActionMarkRecurse->trigger();
  QTest::keyClicks(Panel->EditMasksInclude, "*.log");
  auto* sub = static_cast<TFSFolder*>(Item("sub"));
  EXPECT_EQ(sub->IncludeMasks, u"*.log");
  EXPECT_EQ(State(Show("sub/c.log")), 3);
  EXPECT_EQ(State(Show("sub/deep/d.txt")), -1);
  // Without a marked folder selected, the boxes have nothing to edit.
  Select({"b.txt"});
  EXPECT_FALSE(Panel->EditMasksInclude->isEnabled());
}

// The boxes colour by the mask syntax, and their undo stacks undo typing into the folder's masks but never bring
// back the masks of another folder.
TEST_F(FileSelectorTree, MaskBoxesColourByTheSyntaxAndUndoTheirOwnTyping) {
  ShowPanel();
  Panel->Selection().SetGlobalMasks({}, {}, false, false, false);
  Panel->RefreshView(false);
  Select({"sub"});
  Panel->ActionMarkRecurse->trigger();
  const auto parsers = [&] {
    return std::pair{Panel->EditMasksInclude->GetSyntaxParser(), Panel->EditMasksExclude->GetSyntaxParser()};
  };
  EXPECT_EQ(parsers().first, static_cast<TSyntaxParser*>(Panel->SyntaxParserFileMaskWildcard.get()));
  EXPECT_EQ(parsers().second, static_cast<TSyntaxParser*>(Panel->SyntaxParserFileMaskWildcard.get()));
  Panel->CheckMasksRegex->click();
  EXPECT_EQ(parsers().first, static_cast<TSyntaxParser*>(Panel->SyntaxParserFileMaskRegex.get()));
  EXPECT_EQ(parsers().second, static_cast<TSyntaxParser*>(Panel->SyntaxParserFileMaskRegex.get()));
  Panel->CheckMasksRegex->click();

  auto* sub = static_cast<TFSFolder*>(Item("sub"));
  QTest::keyClicks(Panel->EditMasksInclude, "*.log");
  ASSERT_EQ(sub->IncludeMasks, u"*.log");
  ASSERT_GT(Panel->UndoMasksInclude->UndoCount(), 0);
  while (Panel->UndoMasksInclude->UndoCount() > 0) Panel->UndoMasksInclude->Undo();
  EXPECT_EQ(Panel->EditMasksInclude->Text(), u"");
  EXPECT_EQ(sub->IncludeMasks, u"") << "undoing is an edit of the masks too";

  QTest::keyClicks(Panel->EditMasksInclude, "*.txt");
  Select({"sub/deep"});
  Panel->ActionMark->trigger();
  EXPECT_EQ(Panel->EditMasksInclude->Text(), u"");
  EXPECT_EQ(Panel->UndoMasksInclude->UndoCount(), 0);
  EXPECT_EQ(sub->IncludeMasks, u"*.txt");
}

TEST_F(FileSelectorTree, FileCommandsStayDisabledUntilRegisteredAndWithoutANode) {
  Show("b.txt");
  Panel->UpdateActions();
  for (QAction* a : {Panel->ActionCopyFiles, Panel->ActionMoveFiles, Panel->ActionDeleteFiles, Panel->ActionEditor,
                     Panel->ActionKelvaro, Panel->ActionLibrary})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  std::vector<TFSItem*> got;
  Panel->OnCopyFiles = Panel->OnMoveFiles = Panel->OnDeleteFiles = [&](const std::vector<TFSItem*>& Items) {
    got = Items;
    return false;
  };
  Panel->Tree->clearSelection();
  Panel->UpdateActions();
  for (QAction* a : {Panel->ActionCopyFiles, Panel->ActionMoveFiles, Panel->ActionDeleteFiles})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString() << " without a selected node";
  // A file inside a selected folder is covered by the folder; folders come before files.
  Select({"b.txt", "sub/c.log", "sub"});
  Panel->UpdateActions();
  ASSERT_TRUE(Panel->ActionCopyFiles->isEnabled());
  Panel->ActionCopyFiles->trigger();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], Item("sub"));
  EXPECT_EQ(got[1], Item("b.txt"));
}

TEST_F(FileSelectorTree, AnArchiveShowsItsInsideOnlyWhenArchivesAreSearched) {
  testsupport::TTestSearchPrefs prefs;
  TSearchPrefsScope scope(prefs);
  Panel->Selection().SearchArchives = false;
  Panel->RefreshView(false);
  Show("a.zip");
  EXPECT_EQ(Node("a.zip")->childCount(), 0);
  Panel->ActionSearchArchives->trigger();
  Panel->RefreshView(false);
  Show("a.zip");
  EXPECT_EQ(Captions(Node("a.zip")), std::vector<std::string>{"Dummy"});
}

TEST_F(FileSelectorTree, ViewsAdmitTheirItems) {
  Show("sub/c.log");
  Panel->SetView(TFrameFileSelector::TView::Folders);
  EXPECT_EQ(Show("b.txt"), nullptr);
  QTreeWidgetItem* root = Show("");
  Panel->SelectItem(Item("sub"));
  EXPECT_EQ(Captions(root), std::vector<std::string>{"sub"});
  Panel->ActionShowAll->trigger();
  EXPECT_NE(Show("b.txt"), nullptr);
}

TEST_F(FileSelectorTree, ThePathBoxSelectsWhatIsTyped) {
  struct TCase {
    std::string Typed, Current;
    bool Missing;  // nothing selected (the current node is the folder brought into view), the box says so
  };
  const TCase cases[] = {
      {"sub/c.log", "sub/c.log", false},
      {"sub/deep/", "sub/deep", false},
      {"sub/deep/nosuchfile", "sub/deep", true},  // the folder of a missing last part, expanded
      {"nosuchfolder", "", true},                 // no command may act on the folder it would lie in
      {"sub", "sub", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    Panel->EditPath->clear();
    QTest::keyClicks(Panel->EditPath, QString::fromStdU16String(P(c.Typed)));
    Panel->WaitForListing();
    QTreeWidgetItem* current = Panel->Tree->currentItem();
    ASSERT_TRUE(current);
    EXPECT_EQ(TFrameFileSelector::ItemOf(current), Item(c.Current));
    EXPECT_EQ(current->isSelected(), !c.Missing);
    EXPECT_EQ(Panel->Tree->selectedItems().isEmpty(), c.Missing);
    EXPECT_EQ(Panel->ActionMark->isEnabled(), !c.Missing);
    EXPECT_EQ(Panel->EditPath->toolTip().isEmpty(), !c.Missing) << Panel->EditPath->toolTip().toStdString();
    if (c.Missing) {
      EXPECT_TRUE(current->isExpanded());
    }
    EXPECT_EQ(Panel->EditPath->text().toStdU16String(), P(c.Typed)) << "the typed text stays";
  }
  // Up and Down in the box move through the tree.
  QTreeWidgetItem* log = Panel->SelectItem(Item("sub/c.log"));
  QTreeWidgetItem* above = Panel->Tree->itemAbove(log);
  QTest::keyClick(Panel->EditPath, Qt::Key_Up);
  EXPECT_EQ(Panel->Tree->currentItem(), above);
  EXPECT_EQ(Panel->EditPath->text().toStdU16String(), TFrameFileSelector::ItemOf(above)->GetPath(false));
}

TEST_F(FileSelectorTree, TooltipsTellSizeDateAndCounts) {
  Show("sub/c.log");
  const std::u16string file = Panel->TooltipOf(Item("sub/c.log"));
  EXPECT_NE(file.find(u"c.log\r\nSize: "), std::u16string::npos);
  EXPECT_NE(file.find(u"\r\nLast modified: "), std::u16string::npos);
  const std::u16string folder = Panel->TooltipOf(Item("sub"));
  EXPECT_EQ(folder.rfind(u"sub\r\n", 0), 0u);
}

}  // namespace
}  // namespace fstest
