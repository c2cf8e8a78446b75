// The start's decisions: which manager program is reported missing, what counts as "/uninstall", what the
// uninstall deletes (files and links of the settings folder, never a link's target nor a subfolder) and that it
// refuses while a main window answers; and the common module's error box without tags.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimer>
#include <filesystem>

#include "core/TarvexSilentRun.h"
#include "mainwindow/DMCommon.h"
#include "mainwindow/TarvexStart.h"
#include "platform/eventloop.h"
#include "platform/socketmsg.h"
#include "platform/strings.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;
using testsupport::TTempFolder;

namespace {

TEST(StartManagers, TheFirstMissingOrUnusableManagerIsReported) {
  struct TCase {
    const char* Name;
    // UndoIsFolder takes precedence over Undo, so the last row gets a folder and no file even
    // though Undo is true.
    bool Undo, Conversion, UndoIsFolder;
    const char16_t* Missing;  // null: none
  };
  const TCase kCases[] = {
      {"both there", true, true, false, nullptr},
      {"undo missing", false, true, false, u"TarvexUndoManager4"},
      {"conversion missing", true, false, false, u"TarvexConversionManager4"},
      {"both missing: undo first", false, false, false, u"TarvexUndoManager4"},
      {"a folder by the name is no program", true, true, true, u"TarvexUndoManager4"},
  };
  // Every row starts from a new, empty folder, so a manager written for one row cannot satisfy the
  // next.
  for (const TCase& C : kCases) {
    TTempFolder tmp;
    if (C.UndoIsFolder)
      fs::create_directory(tmp.Path() / "TarvexUndoManager4");
    else if (C.Undo)
      testsupport::WriteBytes(tmp.Path() / "TarvexUndoManager4", "x");
    // One byte of content is enough for a manager to count as there; the check does not need a
    // working program.
    if (C.Conversion) testsupport::WriteBytes(tmp.Path() / "TarvexConversionManager4", "x");
    auto Message = start::MissingManagerMessage(tmp.Name("") + u"");
    // Rows without a missing manager expect no message at all, and the loop moves on because there
    // is no caption or text to compare.
    if (C.Missing == nullptr) {
      EXPECT_FALSE(Message) << C.Name;
      continue;
    }
    // This has to stop the test on failure, since the lines below dereference Message.
    ASSERT_TRUE(Message) << C.Name;
    const std::u16string Name = C.Missing;
    EXPECT_EQ(Message->Caption, u"Cannot find " + Name) << C.Name;
    // The same name goes into caption and text. With both managers missing it is the undo
    // manager's in both places, so the user is told of one file at a time.
    EXPECT_EQ(Message->Text, u"The file " + Name + u" is missing.  This file is an essential part of Tarvex.\r\n\r\n" +
                                 u"Please reinstall Tarvex from the original setup package that you can download at " +
                                 start::kDownloadPage)
        << C.Name;
  }
}

// Element 0 is the program's own name, so the switch is looked for in element 1 only. The list
// without arguments must be handled too, where element 1 does not exist. The match is on the whole
// word: neither a missing slash nor a trailing letter passes.
TEST(StartUninstall, OnlyTheFirstArgumentInAnyCase) {
  EXPECT_TRUE(start::IsUninstall({u"Tarvex4", u"/uninstall"}));
  EXPECT_TRUE(start::IsUninstall({u"Tarvex4", u"/UnInstall", u"x"}));
  EXPECT_FALSE(start::IsUninstall({u"Tarvex4"}));
  EXPECT_FALSE(start::IsUninstall({u"Tarvex4", u"x", u"/uninstall"}));
  EXPECT_FALSE(start::IsUninstall({u"Tarvex4", u"uninstall"}));
  EXPECT_FALSE(start::IsUninstall({u"Tarvex4", u"/uninstallx"}));
}

TEST(StartUninstall, DeletesFilesAndLinksButNoLinkTargetsAndNoSubfolders) {
  TTempFolder tmp;
  // Links in settings point into outside, which must come through the deletion untouched.
  const fs::path settings = tmp.Path() / "settings", outside = tmp.Path() / "outside";
  fs::create_directories(settings / "sub");
  fs::create_directories(outside / "folder");
  testsupport::WriteBytes(settings / "Tarvex4.ini", "a");
  testsupport::WriteBytes(settings / ".hidden", "b");
  testsupport::WriteBytes(settings / "sub" / "kept.ini", "c");
  testsupport::WriteBytes(outside / "target.txt", "d");
  testsupport::WriteBytes(outside / "folder" / "inner.txt", "e");
  fs::create_symlink(outside / "target.txt", settings / "file-link");
  fs::create_symlink(outside / "folder", settings / "folder-link");
  // The target "gone" is never created. A check that follows links would report this entry as not
  // existing and leave it behind, although the link itself is there to delete.
  fs::create_symlink(outside / "gone", settings / "dangling-link");

  // The five are Tarvex4.ini, .hidden and the three links. A link counts as one entry whatever it
  // points to, and the folder "sub" is neither deleted nor counted.
  EXPECT_EQ(start::DeleteSettingsFiles(plat::FileNameToUnicode(settings.string())), 5);

  std::vector<std::string> left;
  // The iterator also lists hidden files and dangling links, so a leftover of either kind would
  // appear here. With one name expected, the unspecified order of the listing does not matter.
  for (const auto& E : fs::directory_iterator(settings)) left.push_back(E.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"sub"});
  EXPECT_TRUE(fs::exists(settings / "sub" / "kept.ini"));
  EXPECT_TRUE(fs::exists(outside / "target.txt"));
  EXPECT_TRUE(fs::exists(outside / "folder" / "inner.txt"));
}

TEST(StartUninstall, RefusesARelativeOrEmptyFolder) {
  TTempFolder tmp;
  testsupport::WriteBytes(tmp.Path() / "f.ini", "a");
  const fs::path old = fs::current_path();
  // The working folder is moved to where f.ini lies, so that resolving "." or an empty name
  // against it would really delete the file. The working folder belongs to the whole process and
  // must be set back before the temporary folder goes away.
  fs::current_path(tmp.Path());
  // The checks up to the restoring line are EXPECT and not ASSERT: a failure must not leave the
  // test early with the working folder still changed.
  EXPECT_EQ(start::DeleteSettingsFiles(u"."), 0);
  EXPECT_EQ(start::DeleteSettingsFiles(u""), 0);
  fs::current_path(old);
  EXPECT_TRUE(fs::exists(tmp.Path() / "f.ini"));
}

TEST(StartUninstall, TheSettingsFolderIsTheUsersEvenInPortableMode) {
  // The sandbox has to exist before the folder is asked for, as the expected path is built from
  // its home.
  testsupport::TUserSandbox sandbox;
  EXPECT_EQ(start::UninstallSettingsFolder(),
            plat::FileNameToUnicode((sandbox.Home() / ".config" / "Velmora" / "Tarvex 4").string()));
}

TEST(StartUninstall, RefusedWhileAMainWindowAnswersElseEmptiesTheFolder) {
  TTempFolder tmp;
  const fs::path settings = tmp.Path() / "settings", runtime = tmp.Path() / "runtime";
  fs::create_directories(settings);
  fs::create_directories(runtime);
  // The call replaces the permissions, so group and others lose any access that the umask had left
  // them.
  fs::permissions(runtime, fs::perms::owner_all);
  testsupport::WriteBytes(settings / "Tarvex4.ini", "a");
  const std::u16string Settings = plat::FileNameToUnicode(settings.string());
  const std::u16string Runtime = plat::FileNameToUnicode(runtime.string());

  // A runtime folder without any socket means that no main window is running.
  EXPECT_FALSE(start::MainWindowRunning(Runtime));
  {
    plat::TEventLoop loop;
    // The socket carries the main window's role and this process's own id, which belongs to a live
    // process. An empty answer from the handler is enough to count as a running window.
    plat::TMessageServer window(
        loop, Runtime + u"/" + kMainRole + u"." + plat::Utf8ToUtf16(std::to_string(::getpid())) + u".sock",
        [](const plat::TSocketRequest&) { return plat::TSocketAnswer{}; });
    ASSERT_TRUE(start::MainWindowRunning(Runtime));
    // Whether a window is running is passed in as a flag; the caller finds it out first with
    // MainWindowRunning.
    start::TUninstallOutcome refused = start::Uninstall(Settings, true);
    // The exit codes run against the usual habit: 0 goes with the refusal and 1 with a finished
    // uninstall.
    EXPECT_EQ(refused.ExitCode, 0);
    ASSERT_TRUE(refused.Message);
    EXPECT_EQ(refused.Message->Caption, u"Uninstall Tarvex");
    EXPECT_EQ(refused.Message->Text,
              u"Tarvex cannot be uninstalled while it is still running.  If you really want to uninstall Tarvex, "
              u"please close all Tarvex windows first.");
    EXPECT_TRUE(fs::exists(settings / "Tarvex4.ini"));
  }
  EXPECT_FALSE(start::MainWindowRunning(Runtime));  // the window is gone with its socket
  start::TUninstallOutcome done = start::Uninstall(Settings, false);
  EXPECT_EQ(done.ExitCode, 1);
  // A finished uninstall has nothing to tell, so a message is present only with the refusal.
  EXPECT_FALSE(done.Message);
  EXPECT_FALSE(fs::exists(settings / "Tarvex4.ini"));
  // Only the contents go; the settings folder itself stays.
  EXPECT_TRUE(fs::exists(settings));
}

TEST(StartCommonModule, ErrorBoxShowsTitleAndMessageWithoutTags) {
  TDM dm;
  // Constructing the module is what makes it the one that DM() returns.
  EXPECT_EQ(DM(), &dm);
  struct TCase {
    const char16_t *In, *Out;
  };
  const TCase kCases[] = {
      {u"plain", u"plain"},
      {u"<b>bold</b> and <A HREF=\"FileSelector.Tree\">link</A>", u"bold and link"},
      {u"a <> b", u"a <> b"},   // no character inside: no tag
      {u"1 < 2 > 0", u"1  0"},  // anything between the signs is a tag
      {u"<<b>x>", u"<x>"},      // a tag holds no "<"
      {u"unclosed <b", u"unclosed <b"},
      {u"<br>line<BR/>", u"line"},
  };
  // In "1 < 2 > 0" the part "< 2 >" goes and the spaces on both sides stay, hence two in a row. In
  // "<<b>x>" only "<b>" is removed; the "<x>" that forms from the rest stays, so the result must
  // not be scanned a second time.
  for (const TCase& C : kCases) EXPECT_EQ(dm.StripTags(C.In), C.Out) << plat::Utf16ToUtf8(C.In);

  QString shown;
  // The handler runs as the box is shown and is the only place where its text can be read.
  dm.MsgError.OnShow = [&](wb::TMessenger& M, wb::TMessengerForm& Form) {
    shown = M.MessageShown();
    // The closing is queued for the event loop instead of done inside the handler, so the box
    // first finishes showing. Without it the box would wait for a click that never comes. Form is
    // also the timer's context, so the call is dropped if the form is destroyed earlier.
    QTimer::singleShot(0, &Form, [&Form] { Form.done(wb::mrOk); });
  };
  dm.ShowErrorMessage(u"<b>Unable</b> to open", u"The file <i>x.tvf</i> is gone.");
  // Title and message are stripped separately and joined with an empty line between them.
  EXPECT_EQ(shown, QStringLiteral("Unable to open\n\nThe file x.tvf is gone."));  // lines as the box shows them
}

}  // namespace
