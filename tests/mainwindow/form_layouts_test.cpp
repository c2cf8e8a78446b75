// Saved docking layouts: the entries read from the settings (bad ones skipped), the menu, the numbers and files of
// new layouts, the overwrite question, deleting one layout's files only, and discarding at a version change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QMenu>
#include <deque>
#include <filesystem>
#include <fstream>

#include "mainwindow/DockingLayoutMenu.h"
#include "support/TestFolders.h"
#include "text/VQIniFiles.h"
#include "windowbase/Messenger.h"

namespace {

// Answers in turn what a test scripted; records the messages it was given.
class TScriptedMessenger : public edsvc::IMessenger {
 public:
  // One scripted reply: Result is what Execute returns, and Text is what GetText gives afterwards,
  // as if the user had typed it.
  struct TAnswer {
    int Result;
    std::u16string Text;
  };
  std::deque<TAnswer> Answers;
  std::vector<std::u16string> Messages;
  void SetMessageText(const std::u16string& Text) override { Messages.push_back(Text); }
  int Execute() override {
    // A question beyond the script is answered with Cancel, so code that asks again in a loop
    // comes to an end instead of hanging the test.
    if (Answers.empty()) return wb::mrCancel;
    const TAnswer answer = Answers.front();
    Answers.pop_front();
    // The text is taken over whatever the result is, so a test can pair Cancel with a typed name
    // and see that the result decides.
    text_ = answer.Text;
    return answer.Result;
  }
  std::u16string GetText() const override { return text_; }
  void SetText(const std::u16string& Text) override { text_ = Text; }

 private:
  std::u16string text_;
};

// Runs the layout menu against a temporary folder. Saving and loading go through callbacks that
// record their file names, and both questions are answered by scripted messengers.
class DockingLayouts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The slash belongs to the folder name: the expected paths are built as Folder + "Bars8.ini".
    M.Folder = plat::FileNameToUnicode(Temp.Path().string()) + u"/";
    // Saving also creates both files, so they exist on disk as they would after a real save.
    M.SaveFiles = [this](const std::u16string& Bars, const std::u16string& Dock) {
      Saved.push_back({Bars, Dock});
      for (const auto& f : {Bars, Dock}) std::ofstream(plat::Utf16ToUtf8(f)) << "layout";
    };
    M.LoadFiles = [this](const std::u16string& Bars, const std::u16string&) { Loaded.push_back(Bars); };
    auto add = std::make_unique<TScriptedMessenger>();
    auto overwrite = std::make_unique<TScriptedMessenger>();
    // The raw pointers are taken before the moves below. M then owns the messengers, and the tests
    // go on scripting them through Add and Overwrite.
    Add = add.get();
    Overwrite = overwrite.get();
    M.MsgAdd = std::move(add);
    M.MsgOverwrite = std::move(overwrite);
    M.SetMenu(&Menu);
  }
  // Parses Section in memory, without a settings file. The false keeps the listed layouts; the
  // discard test passes true.
  void Read(const std::string& Section) {
    TVQMemIniFile ini;
    ini.SetText(QString::fromStdString(Section).toStdU16String());
    M.LoadState(ini, false);
  }
  QStringList MenuTexts() const {
    QStringList texts;
    for (QAction* a : Menu.actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
  }
  std::filesystem::path File(const std::string& Name) const { return Temp.Path() / Name; }
  void Touch(const std::string& Name) { std::ofstream(File(Name)) << "x"; }

  testsupport::TTempFolder Temp;
  // Declared before M and so destroyed after it: M holds a pointer to this menu from SetMenu on.
  QMenu Menu;
  TDockingLayoutMenu M;
  TScriptedMessenger *Add = nullptr, *Overwrite = nullptr;
  std::vector<std::pair<std::u16string, std::u16string>> Saved;
  std::vector<std::u16string> Loaded;
};

// The number is what follows the last colon, so "a:b:12" gives the name "a:b" and 12. Anything but
// plain digits that fit an int gives -1: "x", nothing at all, "+5" and 99999999999. Without a
// colon the name is empty too.
TEST(DockingLayoutEntry, SplitsAtTheLastColon) {
  const struct {
    const char16_t* Entry;
    const char16_t* Name;
    int Number;
  } cases[] = {{u"Wide:3", u"Wide", 3},   {u"a:b:12", u"a:b", 12},         {u"Broken:x", u"Broken", -1},
               {u":4", u"", 4},           {u"NoColon", u"", -1},           {u"Empty:", u"Empty", -1},
               {u"Sign:+5", u"Sign", -1}, {u"Big:99999999999", u"Big", -1}};
  for (const auto& c : cases) {
    std::u16string name;
    // Starts at 0, a value no case expects, so a -1 must have been written by SplitEntry.
    int number = 0;
    TDockingLayoutMenu::SplitEntry(c.Entry, name, number);
    EXPECT_EQ(name, c.Name) << QString::fromStdU16String(c.Entry).toStdString();
    EXPECT_EQ(number, c.Number) << QString::fromStdU16String(c.Entry).toStdString();
  }
}

TEST_F(DockingLayouts, EmptyMenuOffersOnlySaving) {
  EXPECT_EQ(MenuTexts(),
            (QStringList{QStringLiteral("No saved layouts"), QStringLiteral("-"), QStringLiteral("&Save Layout...")}));
  EXPECT_FALSE(Menu.actions().first()->isEnabled());
}

TEST_F(DockingLayouts, ReadsGoodEntriesAndNumbersTheNextAfterTheHighest) {
  // Count=6 covers DL0 to DL5, so DL6 is not read. DL1 has no number, DL2 no name, DL4 neither,
  // and DL5 repeats Wide in another case. Wide:3 and Narrow:7 remain, and 7 is the highest number.
  Read(
      "[DockingLayouts]\nCount=6\nDL0=Wide:3\nDL1=Broken:x\nDL2=:4\nDL3=Narrow:7\nDL4=NoColon\nDL5=wide:3\n"
      "DL6=Beyond:50\n");
  EXPECT_EQ(M.Layouts(), (std::vector<std::u16string>{u"Narrow:7", u"Wide:3"}));
  EXPECT_EQ(M.HighestNumber(), 7);
  EXPECT_EQ(MenuTexts(), (QStringList{QStringLiteral("Narrow"), QStringLiteral("Wide"), QStringLiteral("-"),
                                      QStringLiteral("&Save Layout..."), QStringLiteral("&Delete Layout...")}));
  Add->Answers = {{wb::mrOk, u"Tall"}};
  M.SaveLayout();
  ASSERT_EQ(Saved.size(), 1u);
  // One past the highest number, 7 + 1, names both files.
  EXPECT_EQ(Saved[0].first, M.Folder + u"Bars8.ini");
  EXPECT_EQ(Saved[0].second, M.Folder + u"Dock8.ini");
  EXPECT_EQ(M.Layouts(), (std::vector<std::u16string>{u"Narrow:7", u"Tall:8", u"Wide:3"}));
  // A menu command loads its layout's files.
  Menu.actions()[2]->trigger();
  // The third menu item is Wide, after Narrow and Tall, and its number 3 names the file.
  EXPECT_EQ(Loaded, std::vector<std::u16string>{M.Folder + u"Bars3.ini"});
  // "MaxID" counts too, and the list is written back without it.
  Read("[DockingLayouts]\nMaxID=20\nCount=1\nDL0=Wide:3\n");
  EXPECT_EQ(M.HighestNumber(), 20);
  TVQMemIniFile out;
  // Starts with more entries than the menu has, to show that saving removes the surplus ones and
  // leaves the MaxID already there.
  out.SetText(u"[DockingLayouts]\nMaxID=20\nCount=3\nDL0=a:1\nDL1=b:2\nDL2=c:3\n");
  M.SaveState(out);
  EXPECT_EQ(out.ReadInteger(u"DockingLayouts", u"Count", -1), 1);
  EXPECT_EQ(out.ReadString(u"DockingLayouts", u"DL0", u""), u"Wide:3");
  EXPECT_FALSE(out.ValueExists(u"DockingLayouts", u"DL1"));
  EXPECT_EQ(out.ReadInteger(u"DockingLayouts", u"MaxID", -1), 20);
}

TEST_F(DockingLayouts, SavingAnExistingNameAsksBeforeReplacing) {
  Read("[DockingLayouts]\nCount=2\nDL0=default:2\nDL1=Other:5\n");
  // No: asked for a name again; a new name then saves a new layout.
  Add->Answers = {{wb::mrOk, u"Default"}, {wb::mrOk, u"Fresh"}};
  Overwrite->Answers = {{wb::mrNo, u""}};
  M.SaveLayout();
  ASSERT_EQ(Overwrite->Messages.size(), 1u);
  // The question quotes the name as typed, not the stored "default" it matched without regard to
  // case.
  EXPECT_NE(Overwrite->Messages[0].find(u"\"Default\""), std::u16string::npos);
  ASSERT_EQ(Saved.size(), 1u);
  // Highest number 5, so Fresh gets 6.
  EXPECT_EQ(Saved[0].first, M.Folder + u"Bars6.ini");
  // Yes: the existing layout's number, no new entry.
  Add->Answers = {{wb::mrOk, u"DEFAULT"}};
  Overwrite->Answers = {{wb::mrYes, u""}};
  M.SaveLayout();
  ASSERT_EQ(Saved.size(), 2u);
  EXPECT_EQ(Saved[1].first, M.Folder + u"Bars2.ini");
  // The stored spelling stays, and the order ignores case: by character code "default" would come
  // last.
  EXPECT_EQ(M.Layouts(), (std::vector<std::u16string>{u"default:2", u"Fresh:6", u"Other:5"}));
  // Cancel at either question, or an empty name: nothing saved.
  Add->Answers = {{wb::mrOk, u"Other"}};
  Overwrite->Answers = {{wb::mrCancel, u""}};
  M.SaveLayout();
  Add->Answers = {{wb::mrCancel, u"Later"}};
  M.SaveLayout();
  Add->Answers = {{wb::mrOk, u""}};
  M.SaveLayout();
  EXPECT_EQ(Saved.size(), 2u);
  EXPECT_EQ(M.Layouts().size(), 3u);
}

TEST_F(DockingLayouts, DeletingRemovesOnlyThatLayoutsFilesAndNeverFollowsALink) {
  // Bars30.ini begins like Bars3.ini and must stay when layout 3 goes. Dock3.ini is made a link,
  // so that deleting it can be told from deleting its target.
  for (const char* name : {"Bars3.ini", "Bars5.ini", "Dock5.ini", "Bars30.ini", "target.ini"}) Touch(name);
  ASSERT_EQ(::symlink(File("target.ini").c_str(), File("Dock3.ini").c_str()), 0);
  Read("[DockingLayouts]\nCount=2\nDL0=Three:3\nDL1=Five:5\n");
  std::optional<std::vector<int>> choice = std::vector<int>{1};  // "Three", second in sorted order
  QStringList offered;
  // Reads choice by reference, so the test can change the reply between calls; an empty optional
  // means cancelled.
  M.ChooseToDelete = [&](const QStringList& Names) {
    offered = Names;
    return choice;
  };
  M.DeleteLayouts();
  EXPECT_EQ(offered, (QStringList{QStringLiteral("Five"), QStringLiteral("Three")}));
  EXPECT_EQ(M.Layouts(), std::vector<std::u16string>{u"Five:5"});
  EXPECT_FALSE(std::filesystem::exists(File("Bars3.ini")));
  EXPECT_FALSE(std::filesystem::is_symlink(File("Dock3.ini")));
  for (const char* kept : {"Bars5.ini", "Dock5.ini", "Bars30.ini", "target.ini"})
    EXPECT_TRUE(std::filesystem::exists(File(kept))) << kept;
  // Cancelled: nothing goes.
  choice.reset();
  M.DeleteLayouts();
  EXPECT_EQ(M.Layouts().size(), 1u);
  // The last layout gone, the menu offers only saving again.
  choice = std::vector<int>{0, 0, 7};
  M.DeleteLayouts();
  EXPECT_TRUE(M.Layouts().empty());
  EXPECT_EQ(MenuTexts().first(), QStringLiteral("No saved layouts"));
}

TEST_F(DockingLayouts, DiscardDeletesTheListedFilesAndListsNothing) {
  for (const char* name : {"Bars3.ini", "Dock3.ini", "Bars4.ini"}) Touch(name);
  TVQMemIniFile ini;
  ini.SetText(u"[DockingLayouts]\nCount=2\nDL0=Three:3\nDL1=:4\n");
  M.LoadState(ini, true);
  EXPECT_TRUE(M.Layouts().empty());
  EXPECT_FALSE(std::filesystem::exists(File("Bars3.ini")));
  EXPECT_FALSE(std::filesystem::exists(File("Dock3.ini")));
  // Not a listed layout (no name): left alone.
  EXPECT_TRUE(std::filesystem::exists(File("Bars4.ini")));
  // The discarded layout's number still counts, while the 4 of the nameless entry does not.
  EXPECT_EQ(M.HighestNumber(), 3);
}

}  // namespace
