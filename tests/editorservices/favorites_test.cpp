// Favourites: sorted insertion and renaming, the nested INI form and the erasure of removed sub-trees, import
// and export files (merging, hostile counts and depth, other sections kept), Freshen and the cascading menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <fstream>
#include <sstream>

#include "editorservices/TestFavorites.h"
#include "support/TestFolders.h"

namespace {

using namespace edsvc;
using favtest::Dump;
using favtest::TTestSearch;

// Both helpers hand back an owning pointer because AddFolder and AddItem take the entry over. What
// those calls return is a plain pointer into the tree, usable while the entry stays there.
std::unique_ptr<TFavoritesFolder> Folder(const char16_t* name) { return std::make_unique<TFavoritesFolder>(name); }
std::unique_ptr<TFavoritesFile> File(const char16_t* name) { return std::make_unique<TFavoritesFile>(name); }

TEST(FavoritesTree, SortedInsertionReplacesTheSameFileAndKeepsFolderNamesUnique) {
  TFavoritesFolder root;
  root.AddItem(File(u"/b.txt"));
  root.AddItem(File(u"/a.txt"));
  // Kept for its address alone. The replacement is allocated while this entry still exists, so the
  // two addresses must differ if the insertion really swaps the object.
  TFavoritesEntry* old = &root.Item(1);
  auto* placed = root.AddItem(File(u"/b.txt"));
  EXPECT_NE(placed, old);
  root.AddItem(File(u"/B.txt"));  // another file here: names are case-sensitive
  // Four insertions leave three entries. Case is ignored first and breaks ties only afterwards:
  // plain code unit order would put /B.txt ahead of /a.txt.
  EXPECT_EQ(Dump(root), "[/a.txt,/B.txt,/b.txt]");
  EXPECT_NE(root.AddFolder(Folder(u"Work")), nullptr);
  // Inserting a folder compares names without case and answers null on a clash, whereas FindFolder
  // matches case exactly, so "work" is refused here and still not found below.
  EXPECT_EQ(root.AddFolder(Folder(u"work")), nullptr);
  EXPECT_EQ(root.FindFolder(u"work"), nullptr);
  EXPECT_NE(root.FindFolder(u"Work"), nullptr);
  EXPECT_EQ(root.FindFile(u"/B.txt")->FileName, u"/B.txt");
}

TEST(FavoritesTree, RenamingTheFirstOfThreeFoldersResortsIt) {
  TFavoritesFolder root;
  TFavoritesFolder* a = root.AddFolder(Folder(u"alpha"));
  root.AddFolder(Folder(u"beta"));
  root.AddFolder(Folder(u"delta"));
  // Writing Name directly leaves the folder at its old position until Resort runs. It then moves
  // from index 0 to 1, between beta and delta, and the pointer stays valid.
  a->Name = u"charlie";
  root.Resort(a);
  EXPECT_EQ(Dump(root), "[beta[],charlie[],delta[]]");
  EXPECT_TRUE(root.Contains(a));
  // Index 0 is beta after the resort, so inner lies below root at second level but not below the
  // renamed folder.
  auto sub = root.Folder(0).AddFolder(Folder(u"inner"));
  EXPECT_TRUE(root.Contains(sub));
  EXPECT_FALSE(a->Contains(sub));
}

TEST(FavoritesIni, NestedSectionsRoundTripAndRemovedSubTreesAreErased) {
  TMemIniFile ini;
  TFavorites fav;
  TFavoritesFolder& root = fav.Root();
  TFavoritesFolder* f0 = root.AddFolder(Folder(u"a"));
  TFavoritesFolder* f1 = root.AddFolder(Folder(u"b"));
  TFavoritesFolder* deep = f0->AddFolder(Folder(u"x"));
  f0->AddFolder(Folder(u"y"))->AddItem(File(u"/1"));
  deep->AddItem(File(u"/2"));
  f1->AddItem(File(u"/3"));
  root.AddItem(File(u"/4"));
  fav.SaveToIni(ini, u"Fav");
  // Section names spell the path by index: F0 is folder a, F1 its second folder y, I0 the first
  // file in it.
  EXPECT_EQ(ini.ReadString(u"FavF0F1I0", u"File", u""), u"/1");
  EXPECT_EQ(ini.ReadInteger(u"Fav", u"FolderCount", 0), 2);
  EXPECT_EQ(ini.ReadString(u"FavF1", u"Caption", u""), u"b");
  EXPECT_EQ(ini.ReadString(u"Fav", u"Caption", u"?"), u"");

  TFavorites loaded;
  loaded.LoadFromIni(ini, u"Fav");
  EXPECT_EQ(Dump(loaded.Root()), "[a[x[/2],y[/1]],b[/3],/4]");

  // Clear empties folder a but keeps it, so its section FavF0 must survive the next save; the two
  // Remove calls take out b and /4 entirely.
  loaded.Root().Folder(0).Clear();
  loaded.Root().Remove(&loaded.Root().Folder(1));
  loaded.Root().Remove(&loaded.Root().Item(0));
  loaded.SaveToIni(ini, u"Fav");
  // Everything the first save wrote for entries now gone, down to FavF0F0I0, which held /2 two
  // folders deep. Sections left behind would linger in the file.
  for (auto s : {u"FavF1", u"FavF1I0", u"FavF0F0", u"FavF0F0I0", u"FavF0F1", u"FavF0F1I0", u"FavI0"})
    EXPECT_FALSE(ini.SectionExists(s)) << std::string(s, s + std::char_traits<char16_t>::length(s));
  EXPECT_TRUE(ini.SectionExists(u"FavF0"));
}

TEST(FavoritesIni, HostileCountsAndDepthStopEarly) {
  TMemIniFile ini;
  ini.WriteInteger(u"S", u"FolderCount", 2147483647);
  ini.WriteInteger(u"S", u"ItemCount", 2147483647);
  ini.WriteString(u"SI0", u"File", u"/only");
  // A chain of 100 nested folders.
  std::u16string s = u"S";
  // Each turn appends F0 to the name, giving SF0, SF0F0 and so on. The chain has to reach at least
  // kMaxFavoritesDepth, or the depth check below could not hold.
  for (int i = 0; i < 100; ++i) {
    s += u"F0";
    ini.WriteString(s, u"Caption", u"n");
    ini.WriteInteger(s, u"FolderCount", 1);
  }
  TFavorites fav;
  fav.LoadFromIni(ini, u"S");
  // The count promises 2147483647 items but only SI0 exists, so reading has to end at the first
  // absent section instead of running to the count.
  EXPECT_EQ(fav.Root().ItemCount(), 1);
  EXPECT_EQ(fav.Root().Depth(), kMaxFavoritesDepth);
  EraseFavoritesTree(ini, u"S");
  EXPECT_TRUE(ini.ReadSections().empty());
}

class FavoritesFiles : public ::testing::Test {
 protected:
  testsupport::TTempFolder dir;
  TFavorites fav;
  void SetUp() override {
    fav.FileSection = u"FavoriteFiles";
    fav.SErrImportID = u"No favourite files in this file";
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before an
  // import opens the file. An existing file is overwritten.
  void WriteImport(const std::string& leaf, const std::string& text) { std::ofstream(dir.Bytes(leaf)) << text; }
};

TEST_F(FavoritesFiles, ImportMergesFoldersOfOneNameAndTwiceChangesNothing) {
  WriteImport("in.ini",
              "[FavoriteFiles]\nFolderCount=2\nItemCount=1\n"
              "[FavoriteFilesF0]\nCaption=Docs\nItemCount=1\n[FavoriteFilesF0I0]\nFile=/d/1\n"
              "[FavoriteFilesF1]\nCaption=docs\nItemCount=1\n[FavoriteFilesF1I0]\nFile=/d/2\n"
              "[FavoriteFilesI0]\nFile=/top\n");
  fav.ImportFromFile(dir.Name("in.ini"), fav.Root());
  std::string once = Dump(fav.Root());
  // Docs and docs differ only in case, so the second joins the first, which keeps its spelling.
  EXPECT_EQ(once, "[Docs[/d/1,/d/2],/top]");
  fav.ImportFromFile(dir.Name("in.ini"), fav.Root());
  EXPECT_EQ(Dump(fav.Root()), once);
  WriteImport("other.ini", "[Other]\nx=1\n");
  try {
    fav.ImportFromFile(dir.Name("other.ini"), fav.Root());
    // Reached only if the import did not throw; without it a silent return would pass the test.
    FAIL();
  } catch (const EFavoritesImportError& e) {
    EXPECT_EQ(e.Message(), u"No favourite files in this file");
  }
}

TEST_F(FavoritesFiles, ExportWritesUtf8AndKeepsOtherSections) {
  // The old FavoriteFilesF0 section has no counterpart in the tree exported below, which holds a
  // single file and no folder, so it must vanish while Keep stays.
  WriteImport("out.ini", "[Keep]\nk=v\n[FavoriteFiles]\nFolderCount=1\n[FavoriteFilesF0]\nCaption=old\n");
  fav.Root().AddItem(File(u"/caf\u00e9"));
  fav.ExportToFile(dir.Name("out.ini"), fav.Root());
  std::ifstream in(dir.Bytes("out.ini"), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string text = bytes.str();
  // The file must begin with the UTF-8 byte order mark; U+00E9 then appears as the two bytes C3
  // A9.
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(text.find("caf\xC3\xA9"), std::string::npos);
  EXPECT_NE(text.find("k=v"), std::string::npos);
  EXPECT_EQ(text.find("FavoriteFilesF0"), std::string::npos);
  TFavorites back;
  back.FileSection = u"FavoriteFiles";
  back.ImportFromFile(dir.Name("out.ini"), back.Root());
  EXPECT_EQ(Dump(back.Root()), Dump(fav.Root()));
}

TEST_F(FavoritesFiles, FreshenDropsDeletedFilesAndEmptiedFoldersButNeverSearches) {
  std::ofstream(dir.Bytes("here")) << "x";
  TFavoritesFolder* gone = fav.Root().AddFolder(Folder(u"gone"));
  gone->AddItem(File(dir.Name("missing").c_str()));
  // Removal has to work from the bottom up: empty-below loses its file and goes, which leaves its
  // parent empty so that it goes too.
  gone->AddFolder(Folder(u"empty-below"))->AddItem(File(dir.Name("missing2").c_str()));
  fav.Root().AddFolder(Folder(u"kept"))->AddItem(File(dir.Name("here").c_str()));
  fav.Root().AddItem(File(u""));
  fav.Freshen();
  EXPECT_EQ(fav.Root().FolderCount(), 1);
  EXPECT_EQ(fav.Root().Folder(0).Name, u"kept");
  EXPECT_EQ(fav.Root().ItemCount(), 0);

  TFavorites searches;
  searches.ItemClass = [] { return std::make_unique<TTestSearch>(); };
  // The text names no existing file, so a path probe would drop the entry and then its folder.
  searches.Root().AddFolder(Folder(u"s"))->AddItem(std::make_unique<TTestSearch>(u"find me"));
  searches.Freshen();
  EXPECT_EQ(Dump(searches.Root()), "[s[find me]]");
}

TEST(FavoritesMenu, CascadingMenuWithAcceleratorsAddAndCommands) {
  QMenu menu;
  TFavorites fav;
  fav.SEmpty = u"(empty)";
  fav.SAdd = u"Add";
  fav.SMaintain = u"Organise";
  fav.SFreshen = u"Freshen";
  int maintained = 0;
  fav.OnMaintainFavorites = [&](TCustomFavorites&) { ++maintained; };
  fav.OnGetItemToAdd = [](TCustomFavorites&) -> std::unique_ptr<TFavoritesData> { return File(u"/added"); };
  const TFavoritesEntry* selected = nullptr;
  fav.OnSelectItem = [&](TCustomFavorites&, const TFavoritesEntry& e) { selected = &e; };
  TFavoritesFolder* sub = fav.Root().AddFolder(Folder(u"A&B"));
  fav.Root().AddItem(File(u"/x"));
  fav.SetPopupMenu(&menu);
  // The menu is built in response to this signal, so emitting it fills the actions without showing
  // a window.
  emit menu.aboutToShow();
  QStringList texts;
  for (QAction* a : menu.actions()) texts << (a->isSeparator() ? "-" : a->text());
  // Folders and files share one run of accelerator digits, and the ampersand in A&B is doubled so
  // that Qt shows it instead of taking it as a shortcut mark.
  EXPECT_EQ(texts, (QStringList{"&0 A&&B", "&1 /x", "-", "Add", "-", "Organise", "Freshen"}));
  QMenu* subMenu = menu.actions()[0]->menu();
  ASSERT_NE(subMenu, nullptr);
  // The sub-menu fills on its own signal: the placeholder, a separator and Add, hence index 2 for
  // Add.
  emit subMenu->aboutToShow();
  ASSERT_EQ(subMenu->actions().size(), 3);
  EXPECT_EQ(subMenu->actions()[0]->text(), "(empty)");
  subMenu->actions()[2]->trigger();  // Add into the sub-folder
  EXPECT_EQ(Dump(*sub), "A&B[/added]");
  menu.actions()[1]->trigger();
  EXPECT_EQ(selected, &fav.Root().Item(0));
  menu.actions()[5]->trigger();
  EXPECT_EQ(maintained, 1);
  fav.OnCanAddItem = [](TCustomFavorites&) { return false; };
  // The handler is consulted when the menu is rebuilt, so it must be shown again. Add is still at
  // index 3 because the new file went into the sub-folder.
  emit menu.aboutToShow();
  EXPECT_FALSE(menu.actions()[3]->isEnabled());
}

TEST(FavoritesTree, ReplacePathPrefixMovesFileNames) {
  TFavorites fav;
  fav.Root().AddItem(File(u"/Media/Old/z"));
  fav.Root().AddItem(File(u"/keep/a"));
  // The prefix matches regardless of case, and the tree is sorted again: /keep/a stood before
  // /Media/Old/z, but /a/z belongs ahead of it.
  fav.ReplacePathPrefix(u"/media/old", u"/a");
  EXPECT_EQ(Dump(fav.Root()), "[/a/z,/keep/a]");
}

}  // namespace
