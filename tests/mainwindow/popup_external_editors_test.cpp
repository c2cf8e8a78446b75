// The external editors menu: what it lists for a file and a folder, and what its commands start, seen from the
// started program itself (tvrecordargs records its arguments and working folder).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>

#include "PopupExternalEditorsFixture.h"
#include "model/TarvexArchive.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexResultsRecords.h"
#include "support/TestArchives.h"

namespace {

using popup_fixture::PopupFixture;
using popup_fixture::TEditorDef;
using TCaptions = std::vector<std::string>;

class PopupExternalEditors : public PopupFixture {};

TEST_F(PopupExternalEditors, AFilesMenuListsTheEditorsThatTakeItAndTheDesktopsPrograms) {
  AddEditor({u"Pad", u"pad %FILE%", u"", u"*.txt"});
  AddEditor({u"C&C", u"cc", u"", u"*.c"});
  AddEditor({u"Any", u"any", u"", u""});
  const TDesktopApp none;
  const TDesktopApp viewer{u"v.desktop", u"Viewer", u"", u"viewer %f", u""};
  const TDesktopApp studio{u"s.desktop", u"Studio", u"", u"studio %f", u"studio --edit %f"};
  const struct {
    const char* What;
    std::u16string Path;
    TDesktopApp App;
    bool Panel;
    TCaptions Want;
  } cases[] = {
      {"editors by their masks, names shown with their ampersands",
       u"/d/a&b.txt",
       none,
       false,
       {"&Edit a&&b.txt with Pad", "&Edit a&&b.txt with Any", "-", "E&dit a&&b.txt with Kelvaro Pro", "-",
        "E&xplore folder /d"}},
      {"the desktop's program opens, without an edit action",
       u"/d/m.c",
       viewer,
       false,
       {"&Edit m.c with C&&C", "&Edit m.c with Any", "-", "&Open m.c with Viewer", "-", "E&dit m.c with Kelvaro Pro",
        "-", "E&xplore folder /d"}},
      {"an edit action joins the open item's group; the editor panel comes last",
       u"/d/m.c",
       studio,
       true,
       {"&Edit m.c with C&&C", "&Edit m.c with Any", "-", "&Open m.c with Studio", "&Edit m.c with Studio", "-",
        "E&dit m.c with Kelvaro Pro", "-", "E&xplore folder /d", "-", "Edit m.c in &Tarvex"}},
      {"a member of an archive: its own name; the archive's folder is explored",
       u"/d/x.zip::in/r.txt",
       none,
       false,
       {"&Edit r.txt with Pad", "&Edit r.txt with Any", "-", "E&dit r.txt with Kelvaro Pro", "-",
        "E&xplore folder /d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    App = c.App;
    Menu->OnEditInPanel = nullptr;
    if (c.Panel) Menu->OnEditInPanel = [](const std::u16string&, TFSItem*, TTarvexResults*) {};
    Menu->BuildForPath(c.Path, nullptr, 0, 0);
    EXPECT_EQ(Captions(*Menu), c.Want);
  }
  // The hint: the caption, then a bold title and the description for the assistant.
  Menu->BuildForPath(u"/d/a.txt", nullptr, 0, 0);
  EXPECT_EQ(Menu->ActionOf(0)->statusTip().toStdString(),
            "Edit a.txt with Pad|<b>Edit a.txt with Pad</b><br><br>Edit the file a.txt with Pad.");
  Menu->ShowNoEditors();
  ASSERT_EQ(Captions(*Menu), TCaptions{"No editors available"});
  EXPECT_FALSE(Menu->actions().front()->isEnabled());
}

TEST_F(PopupExternalEditors, AFolderOrArchiveMenuHasTheFolderCommands) {
  AddEditor({u"Zipper", u"zipper", u"", u"*.zip"});
  TFSSelectionBase selection;
  selection.SearchArchives = true;
  TFSDrive drive(&selection);
  TFSFolder* data = drive.AddFolder(u"data");
  TFSArchive* zip = AddArchive(data, u"a.zip", afZipArchive);
  Menu->BuildForFolder(data);
  EXPECT_EQ(Captions(*Menu), (TCaptions{"E&xplore folder /data", "-", "Edit files in &folder /data with Kelvaro Pro"}));
  Menu->BuildForFolder(zip);
  EXPECT_EQ(Captions(*Menu), (TCaptions{"&Edit a.zip with Zipper", "-", "E&xplore folder /data", "-",
                                        "Edit files in &folder /data with Kelvaro Pro"}));
  // The text editor is not installed: its information instead.
  Menu->ActionOf(eecTextEditorFolder)->trigger();
  EXPECT_EQ(Adverts, 1);
}

TEST_F(PopupExternalEditors, ExploringAsksTheFileManagerElseTheOpenerGetsTheFolder) {
  TFSSelectionBase selection;
  TFSDrive drive(&selection);
  TFSFolder* data = drive.AddFolder(u"data");
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers);
    FileManagerAnswers = answers;
    Managed.clear();
    Opened.clear();
    Menu->BuildForPath(u"/data/x.zip::in/f.txt", nullptr, 0, 0);
    Menu->ActionOf(eecExploreFolder)->trigger();
    Menu->BuildForFolder(data);
    Menu->ActionOf(eecExploreFolder)->trigger();
    if (answers) {
      // A file is selected in its folder (a member: its archive), a folder is shown.
      EXPECT_EQ(Managed, (std::vector<std::pair<std::u16string, bool>>{{u"/data/x.zip", false}, {u"/data", true}}));
      EXPECT_TRUE(Opened.empty());
    } else {
      EXPECT_EQ(Opened, (std::vector<std::u16string>{u"/data", u"/data"}));
    }
  }
  // A file manager that answered but failed later hands the folder to the opener.
  Menu->Desktop.ShowInFileManager = [](const std::u16string&, bool, std::function<void()> Failed) {
    Failed();
    return true;
  };
  Opened.clear();
  Menu->Explore(u"/data/f.txt", false);
  EXPECT_EQ(Opened, std::vector<std::u16string>{u"/data"});
}

// Clicking the real menu starts the editor: every awkward file name arrives as one argument, in the folder the
// definition names, and no shell ever reads it.
TEST_F(PopupExternalEditors, ClickingAnEditorStartsItWithItsArgumentVector) {
  AddEditor(
      {u"Rec", RecorderCommand(u"--at=%LINE%:%COL%-%LINESTOP%:%COLSTOP% \"%START%..%STOP%\" %FILE%"), u"%PATH%", u""});
  AddEditor({u"Plain", RecorderCommand(u"-n"), u"", u""});
  const std::filesystem::path sub = Folder.Path() / "a folder";
  std::filesystem::create_directories(sub);
  TResultsContext context;
  context.ContextNumber = 7;
  context.Text = u"abcd";
  Menu->SetContext(context);
  // A descriptor open without close-on-exec, as a program may inherit from whoever started it.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  const char* names[] = {"a b.txt", "q\"uote's.txt", "$(touch pwned).txt", "-rf.txt", "%LINE%.txt"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string path = (sub / name).string();
    for (int editor : {0, 1}) {
      std::filesystem::remove_all(RecordDir);
      std::filesystem::create_directories(RecordDir);
      Menu->BuildForPath(plat::FileNameToUnicode(path), nullptr, 12, 15);
      QAction* item = Menu->ActionOf(editor);
      ASSERT_NE(item, nullptr);
      Menu->popup(QPoint(0, 0));
      QTest::mouseClick(Menu.get(), Qt::LeftButton, {}, Menu->actionGeometry(item).center());
      ASSERT_TRUE(WaitForRecords(1));
      const auto records = Records();
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].Descriptors, "fds:") << "no descriptor of ours reaches the editor";
      if (editor == 0) {
        EXPECT_EQ(records[0].Cwd, std::filesystem::canonical(sub).string());
        EXPECT_EQ(records[0].Args, (std::vector<std::string>{"--at=7:0-7:4", "12..15", path}));
      } else {
        // No path placeholder: the path is one more argument; no working folder: ours.
        EXPECT_EQ(records[0].Cwd, std::filesystem::current_path().string());
        EXPECT_EQ(records[0].Args, (std::vector<std::string>{"-n", path}));
      }
    }
  }
  ::close(leaky);
  EXPECT_FALSE(std::filesystem::exists(sub / "pwned"));
  EXPECT_TRUE(Errors.empty());
}

TEST_F(PopupExternalEditors, AStartThatFailsIsExplainedInTheAssistant) {
  AddEditor({u"Gone", u"/nonexistent/editor --x %FILE%", u"", u""});
  AddEditor({u"Nothing", u"", u"", u""});
  AddEditor({u"Nowhere", RecorderCommand(u""), u"/nonexistent/folder", u""});
  Menu->BuildForPath(u"/d/f.txt", nullptr, 0, 0);
  for (int editor : {0, 1, 2}) Menu->Run(editor);
  ASSERT_EQ(Errors.size(), 3u);
  EXPECT_EQ(Errors[0].first, u"Unable to Run Gone");
  EXPECT_EQ(U8(Errors[0].second)
                .rfind("An error occurred while trying to execute /nonexistent/editor --x /d/f.txt\r\n\r\n", 0),
            0u)
      << U8(Errors[0].second);
  EXPECT_GT(Errors[0].second.size(), std::u16string(u"An error occurred while trying to execute ").size() + 40);
  EXPECT_EQ(Errors[1].first, u"Unable to Run Nothing");
  EXPECT_EQ(Errors[2].first, u"Unable to Run Nowhere");
  EXPECT_TRUE(Records().empty());
}

// A default editor with masks that take the file wins over a default one without masks, in either order; a file
// no masked default takes goes to the unmasked one; without a default the caller opens its own editor.
TEST_F(PopupExternalEditors, TheMaskedDefaultEditorWinsOverTheUnmaskedOne) {
  const struct {
    const char* What;
    std::vector<TEditorDef> Defs;
    std::u16string File;
    std::string Started;  // the first argument the started editor got; empty: none started
  } cases[] = {
      {"masked after unmasked",
       {{u"U", RecorderCommand(u"U"), u"", u"", true}, {u"M", RecorderCommand(u"M"), u"", u"*.txt", true}},
       u"/d/a.txt",
       "M"},
      {"masked before unmasked",
       {{u"M", RecorderCommand(u"M"), u"", u"*.txt", true}, {u"U", RecorderCommand(u"U"), u"", u"", true}},
       u"/d/a.txt",
       "M"},
      {"masks that do not take the file",
       {{u"M", RecorderCommand(u"M"), u"", u"*.txt", true}, {u"U", RecorderCommand(u"U"), u"", u"", true}},
       u"/d/a.c",
       "U"},
      {"no default at all",
       {{u"M", RecorderCommand(u"M"), u"", u"*.txt", false}, {u"U", RecorderCommand(u"U"), u"", u"", false}},
       u"/d/a.txt",
       ""},
      {"only a masked default that does not take the file",
       {{u"M", RecorderCommand(u"M"), u"", u"*.txt", true}},
       u"/d/a.c",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Editors.clear();
    std::filesystem::remove_all(RecordDir);
    std::filesystem::create_directories(RecordDir);
    for (const TEditorDef& d : c.Defs) AddEditor(d);
    EXPECT_EQ(Menu->OpenWithDefaultEditor(c.File, nullptr, nullptr, 0, 0), !c.Started.empty());
    if (c.Started.empty()) continue;
    ASSERT_TRUE(WaitForRecords(1));
    EXPECT_EQ(Records().front().Args, (std::vector<std::string>{c.Started, U8(c.File)}));
  }
}

// A file inside an archive reaches the editor as a private copy under its own name, made once and deleted when
// the menu goes; a member that is not there starts nothing and says why.
TEST_F(PopupExternalEditors, ArchiveMembersAreGivenAsPrivateCopies) {
  const std::string zip = (Folder.Path() / "pack.zip").string();
  testsupport::MakeZip(zip, {{"dir/a b.txt", "hello"}}, (Folder.Path() / "scratch").string());
  AddEditor({u"Rec", RecorderCommand(u"%FILE%"), u"", u""});
  std::string copy;
  {
    TPopupExternalEditors menu;
    Wire(menu);
    menu.BuildForPath(plat::FileNameToUnicode(zip + "::dir/a b.txt"), nullptr, 0, 0);
    menu.Run(0);
    ASSERT_TRUE(WaitForRecords(1));
    copy = Records().front().Args.at(0);
    EXPECT_EQ(std::filesystem::path(copy).filename(), "a b.txt");
    EXPECT_EQ(testsupport::ReadBytes(copy), "hello");
    struct stat st {};
    ASSERT_EQ(::stat(std::filesystem::path(copy).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    menu.Run(0);
    ASSERT_TRUE(WaitForRecords(2));
    for (const auto& r : Records()) EXPECT_EQ(r.Args.at(0), copy) << "the copy is made once";
    EXPECT_EQ(menu.Copies().Count(), 1u);

    menu.BuildForPath(plat::FileNameToUnicode(zip + "::dir/missing.txt"), nullptr, 0, 0);
    menu.Run(0);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].first, u"Unable to Run Rec");
    EXPECT_EQ(Records().size(), 2u);
  }
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(copy).parent_path()));
  EXPECT_EQ(ArchiveList.Count(), 0);
}

// Matched files of the results inside a zipped document are edited as the document.
TEST_F(PopupExternalEditors, APartOfAZippedDocumentIsEditedAsTheDocument) {
  AddEditor({u"Office", u"office", u"", u"*.docx"});
  AddEditor({u"Xml", u"xml", u"", u"*.xml"});
  TFSSelectionBase selection;
  selection.SearchArchives = true;
  TFSDrive drive(&selection);
  TFSArchive* doc = AddArchive(drive.AddFolder(u"d"), u"r.docx", afZipDoc);
  TFSFile* part = doc->AddFolder(u"word")->AddFile(u"document.xml");
  Menu->BuildForFile(part, nullptr, 0, 0);
  EXPECT_EQ(Menu->FilePath(), u"/d/r.docx");
  EXPECT_EQ(Captions(*Menu).front(), "&Edit r.docx with Office");
}

}  // namespace
