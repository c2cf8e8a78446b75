// Recent-item lists: captions, adding and trimming, the INI form, the menu entries and their commands, the
// file list's name rule, relocation and Freshen (including a mount that does not answer).
#include "editorservices/HistoryMenus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <chrono>
#include <fstream>
#include <thread>

#include "support/TestFolders.h"
#include "text/AppLocation.h"

namespace historymenus_test {

namespace {

using namespace edsvc;

// Counts the living objects, which lets a test see when a list frees what it owns. The counter is
// shared by the tests of this file, so an object outliving its test would upset later counts.
struct TCounted : THistoryObject {
  static inline int Alive = 0;
  int Value;
  explicit TCounted(int v) : Value(v) { ++Alive; }
  ~TCounted() override { --Alive; }
};

std::vector<std::u16string> Texts(const TCustomHistoryMenu& m) {
  std::vector<std::u16string> out;
  for (int i = 0; i < m.Count(); ++i) out.push_back(m.GetItem(i));
  return out;
}

TEST(MakeMenuCaption, TableOfCases) {
  std::u16string hundred(100, u'x');
  // The two ends carry their own letters, so a cut shows which side it took: trimmed on the left
  // to 80 characters, the text loses the A with the first 20 and keeps the Z.
  hundred[0] = u'A';
  hundred[99] = u'Z';
  // Indexes 0 to 9 give a digit as the shortcut, 10 to 35 a letter from A to Z, and from 36 on
  // there is none. The dots of a shortened text are not counted in Max: abcdef with Max 3 becomes
  // abc and three dots.
  struct Case {
    std::u16string Text;
    int Index, Max;
    bool TrimLeft;
    std::u16string Want;
  } cases[] = {
      {u"Tom & Jerry", 0, 80, false, u"&0 Tom && Jerry"},
      {u"a\tb\x1e"
       u"c\x1f",
       9, 80, false, u"&9 abc\x1f"},
      {u"ten", 10, 80, false, u"&A ten"},
      {u"last", 35, 80, false, u"&Z last"},
      {u"none", 36, 80, false, u"none"},
      {u"abcdef", 1, 3, false, u"&1 abc..."},
      {u"abcdef", 2, 3, true, u"&2 ...def"},
      {hundred, 3, 80, true, u"&3 ..." + hundred.substr(20)},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeMenuCaption(c.Text, c.Index, c.Max, c.TrimLeft), c.Want) << c.Index;
  // A cut never splits a surrogate pair.
  std::u16string emoji = u"ab\U0001F600";
  // The text has four code units, the emoji taking two of them. A cut at 3 would fall between
  // those two, so it moves back to 2. Index -1 gives no shortcut.
  EXPECT_EQ(MakeMenuCaption(emoji, -1, 3, false), u"ab...");
}

TEST(HistoryAdd, ExistingTextMovesUpAndTheSeventeenthDropsTheOldest) {
  THistoryMenu m;
  m.Add(u"one");
  m.Add(u"two");
  m.Add(u"ONE");  // letter case ignored by default
  EXPECT_EQ(Texts(m), (std::vector<std::u16string>{u"one", u"two"}));
  m.Clear();
  // Fills the list to its default limit with ta to tp. The first one, ta, is the oldest and must
  // make room for the next item, which leaves tb last.
  for (int i = 0; i < 16; ++i) m.AddObject(u"t" + std::u16string(1, char16_t(u'a' + i)), std::make_unique<TCounted>(i));
  EXPECT_EQ(TCounted::Alive, 16);
  m.AddObject(u"new", std::make_unique<TCounted>(99));
  EXPECT_EQ(m.Count(), 16);
  EXPECT_EQ(TCounted::Alive, 16);  // the oldest was freed with its item
  EXPECT_EQ(m.GetItem(0), u"new");
  EXPECT_EQ(m.GetItem(15), u"tb");
  m.Clear();
  EXPECT_EQ(TCounted::Alive, 0);
}

TEST(HistoryAdd, AddObjectFindsByCompareAndReplacesTheObject) {
  THistoryMenu m;
  // With this handler the objects and not the texts decide whether two items are the same. It
  // reads both objects without a null test, so the items of this list must have one.
  m.OnCompare = [](TCustomHistoryMenu&, const THistoryObject* a, const THistoryObject* b) {
    return static_cast<const TCounted*>(a)->Value == static_cast<const TCounted*>(b)->Value;
  };
  m.AddObject(u"first", std::make_unique<TCounted>(1));
  m.AddObject(u"second", std::make_unique<TCounted>(2));
  // Value 1 is already in the list under first, so that item moves to the top and takes the new
  // object. The old object is freed, which keeps the count at two.
  m.AddObject(u"renamed", std::make_unique<TCounted>(1));
  ASSERT_EQ(m.Count(), 2);
  EXPECT_EQ(m.GetItem(0), u"first");  // the item keeps its text
  EXPECT_EQ(TCounted::Alive, 2);
  m.Clear();
}

TEST(HistoryIni, RoundTripDeletesStaleKeysAndSkipsEmptyItems) {
  TMemIniFile ini;
  THistoryMenu m;
  for (auto t : {u"e", u"d", u"c", u"b", u"a"}) m.Add(t);
  m.SaveToIni(ini, u"H");
  EXPECT_EQ(ini.ReadInteger(u"H", u"Count", 0), 5);
  EXPECT_EQ(ini.ReadString(u"H", u"Item0", u""), u"a");
  m.Clear();
  for (auto t : {u"z", u"y", u"x"}) m.Add(t);
  int erased = 0;
  // Adds up the indexes it is called with. The list shrinks from five items to three, so the calls
  // for 3 and 4 make 7.
  m.OnEraseObjectFromIni = [&](TMemIniFile&, const std::u16string&, int i) { erased += i; };
  m.SaveToIni(ini, u"H");
  EXPECT_FALSE(ini.ValueExists(u"H", u"Item3"));
  EXPECT_FALSE(ini.ValueExists(u"H", u"Item4"));
  EXPECT_EQ(erased, 3 + 4);

  ini.WriteString(u"H", u"Item1", u"");
  // A count far beyond the stored items must not drive the loading: MaxSavedCount limits it to the
  // indexes 0 and 1.
  ini.WriteInteger(u"H", u"Count", 1000000);
  THistoryMenu loaded;
  loaded.MaxSavedCount = 2;
  std::vector<int> asked;
  loaded.OnLoadObjectFromIni = [&](TMemIniFile&, const std::u16string&, int i) {
    asked.push_back(i);
    return std::make_unique<TCounted>(i);
  };
  loaded.LoadFromIni(ini, u"H");
  EXPECT_EQ(Texts(loaded), (std::vector<std::u16string>{u"x"}));  // capped at 2, the empty one skipped
  // The empty Item1 uses up the second place, so Item2 with z is not read in its stead, and no
  // object is asked for at index 1.
  EXPECT_EQ(asked, (std::vector<int>{0}));
  loaded.EraseFromIni(ini, u"H");
  EXPECT_FALSE(ini.SectionExists(u"H"));
  loaded.Clear();
}

TEST(HistoryMenu, MenuShowsTheNewestFiveAndTheCommands) {
  QMenu menu;
  menu.addAction("fixed");
  THistoryMenu m;
  m.MinMenuCount = 1;
  m.MaxMenuCount = 5;
  m.SMaintain = u"Maintain";
  m.SFreshen = u"Freshen";
  m.SClear = u"Clear";
  m.OnMaintain = [](TCustomHistoryMenu&) {};
  // Counting down makes item0 the newest, so the digit in a text is also its index in the list.
  for (int i = 9; i >= 0; --i) m.Add(u"item" + std::u16string(1, char16_t(u'0' + i)));
  m.SetPopupMenu(&menu);
  // The entries are built when the menu is about to show, so emitting the signal replaces opening
  // it on screen.
  emit menu.aboutToShow();
  emit menu.aboutToShow();  // built twice: the component's entries are replaced, the fixed one stays
  QStringList texts;
  for (QAction* a : menu.actions()) texts << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(texts, (QStringList{"fixed", "-", "&0 item0", "&1 item1", "&2 item2", "&3 item3", "&4 item4", "-",
                                "Maintain", "Freshen", "Clear"}));
  m.Clear();
  m.SEmpty = u"(empty)";
  emit menu.aboutToShow();
  // An empty list leaves the fixed entry, a separator and the greyed text of SEmpty, without the
  // commands.
  ASSERT_EQ(menu.actions().size(), 3);
  EXPECT_FALSE(menu.actions()[2]->isEnabled());
  // Detaching the menu takes the component's entries out again and leaves the one that the menu
  // had before.
  m.SetPopupMenu(nullptr);
  EXPECT_EQ(menu.actions().size(), 1);
}

TEST(HistoryMenu, DeleteAfterOpenOnlyWhenTheHandlerLeftTheListAlone) {
  QMenu menu;
  THistoryMenu m;
  m.DeleteAfterOpen = true;
  m.SetPopupMenu(&menu);
  for (auto t : {u"c", u"b", u"a"}) m.Add(t);
  int chosen = -1;
  bool addInHandler = false;
  m.OnHistory = [&](TCustomHistoryMenu& s, int i) {
    chosen = i;
    if (addInHandler) s.Add(u"fresh");
  };
  emit menu.aboutToShow();
  // This menu has no entries of its own, so no separator comes first and action 1 is item 1, the
  // text b.
  menu.actions()[1]->trigger();
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(Texts(m), (std::vector<std::u16string>{u"a", u"c"}));
  addInHandler = true;
  // The handler puts fresh at index 0 and pushes a down to 1. Deleting index 0 afterwards would
  // take the item just added, so nothing is deleted.
  m.Open(0);
  EXPECT_EQ(Texts(m), (std::vector<std::u16string>{u"fresh", u"a", u"c"}));
}

TEST(FileHistory, NamesFollowTheFileNameRuleAndMoveWithAPortableDrive) {
  TFileHistoryMenu m;
  EXPECT_TRUE(m.TrimLeft);
  m.Add(u"/data/Report.txt");
  // Differs from the first name in one letter's case and still counts as another file, unlike in
  // the plain list, which ignores case.
  m.Add(u"/data/report.txt");
  EXPECT_EQ(m.Count(), 2);
  m.Add(u"/data/Report.txt");
  EXPECT_EQ(m.GetItem(0), u"/data/Report.txt");
  EXPECT_EQ(m.Count(), 2);

  // The drive names are globals, so they are saved here and put back right after the load, or
  // later tests would relocate their paths as well.
  std::u16string savedDrive = AppDrive, savedRemembered = RememberedDrive;
  AppDrive = u"/media/new";
  RememberedDrive = u"/media/old";
  TMemIniFile ini;
  ini.WriteInteger(u"F", u"Count", 2);
  ini.WriteString(u"F", u"Item0", u"/media/old/a.txt");
  // Begins with the same letters as the remembered drive but is a different folder. The prefix has
  // to end at a path separator, so this name stays as it is.
  ini.WriteString(u"F", u"Item1", u"/media/older/b.txt");
  m.LoadFromIni(ini, u"F");
  AppDrive = savedDrive;
  RememberedDrive = savedRemembered;
  EXPECT_EQ(Texts(m), (std::vector<std::u16string>{u"/media/new/a.txt", u"/media/older/b.txt"}));
}

TEST(FileHistory, FreshenDropsMissingFilesAndEverythingOnADeadMount) {
  testsupport::TTempFolder dir;
  std::ofstream(dir.Bytes("kept.txt")) << "x";
  TFileHistoryMenu m;
  // The mount table is made up: the temporary folder falls under the local root, and /net/dead
  // under a network mount.
  std::vector<plat::TMountEntry> table{{"/", "ext4", "/dev/sda1"}, {"/net/dead", "nfs", "srv:/x"}};
  m.FreshenOptions.Table = &table;
  m.FreshenOptions.Timeout = std::chrono::milliseconds(1500);
  // The sleep is far longer than the timeout of 1.5 seconds, so the file counts as missing
  // although the probe would say true in the end. The lambda captures nothing, so a call still
  // asleep after the test touches none of its locals.
  m.FreshenOptions.Probe = [](const std::u16string& p, bool folder) {
    if (p.rfind(u"/net/dead", 0) == 0) {
      std::this_thread::sleep_for(std::chrono::seconds(60));  // a mount that does not answer
      return true;
    }
    return DefaultExistenceProbe(p, folder);
  };
  m.Add(u"/net/dead/file.txt");
  m.Add(dir.Name("gone.txt"));
  m.Add(dir.Name("kept.txt"));
  m.Freshen();
  EXPECT_EQ(Texts(m), (std::vector<std::u16string>{dir.Name("kept.txt")}));

  TFolderHistoryMenu folders;
  folders.Add(dir.Name("kept.txt"));  // a file, not a folder
  // The empty name stands for the temporary folder itself, which exists and is therefore kept.
  folders.Add(dir.Name(""));
  folders.Freshen();
  ASSERT_EQ(folders.Count(), 1);
  EXPECT_EQ(folders.GetItem(0), dir.Name(""));
}

TEST(HistoryAdd, ReplacePrefixIgnoresLetterCase) {
  THistoryMenu m;
  m.Add(u"/Media/Stick/a");
  m.Add(u"/other/b");
  // The prefix matches in spite of its capitals and is replaced as given, while the rest of the
  // path, /a, is kept. The order of the items does not change.
  m.ReplacePrefix(u"/media/stick", u"/mnt/usb");
  EXPECT_EQ(Texts(m), (std::vector<std::u16string>{u"/other/b", u"/mnt/usb/a"}));
}

}  // namespace

}  // namespace historymenus_test
