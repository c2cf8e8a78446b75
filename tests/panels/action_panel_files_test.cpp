// The action panel's files and state: action files written and read back, the failures shown in the assistant,
// reopening with Retry, the history and favourites, the library's description check and the panel's settings
// for each "RememberSearchTerms".
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "action_panel_host.h"
#include "editorservices/Favorites.h"
#include "editorservices/HistoryMenus.h"
#include "panels/FrameActionParts.h"
#include "platform/stream.h"
#include "text/AppLocation.h"

using namespace actest;

namespace {

std::u16string Path(const QTemporaryDir& Dir, const char* Name) { return Dir.filePath(Name).toStdU16String(); }

// A file that cannot be opened gives an empty array, the same as an empty file, so callers check
// for expected content.
QByteArray ReadAll(const std::u16string& Name) {
  QFile f(QString::fromStdU16String(Name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT leaves just this helper, not the test that called it. The file is flushed and
// closed when f goes out of scope, so the bytes are on disk by the time the caller goes on.
void WriteAll(const std::u16string& Name, const QByteArray& Bytes) {
  QFile f(QString::fromStdU16String(Name));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Bytes);
}

// A complete replace action with a description, so it passes both validation and the library's
// check. "new" as the replacement text is what later tests look for to tell whether this action
// was loaded.
std::unique_ptr<TTarvexAction> Sample() {
  auto a = ActionOf(atReplace, ttCopyModified);
  a->SearchText = u"old";
  a->ReplaceText = u"new";
  a->TargetLocation = u"/out";
  a->Comments = u"rename old to new";
  return a;
}

// Keeps the program's location globals of a test from leaking into the next.
struct TDriveGuard {
  TDriveGuard() : drive(AppDrive), remembered(RememberedDrive) {}
  // Runs on a failed ASSERT as well, since that returns from the test and destroys its locals.
  ~TDriveGuard() { AppDrive = drive, RememberedDrive = remembered; }
  std::u16string drive, remembered;
};

}  // namespace

TEST(ActionPanelFiles, SaveWritesSelectionThenActionWithTabsAndOpensBack) {
  QTemporaryDir dir;
  const std::u16string name = Path(dir, "replace.tva");
  {
    // The first panel lives in its own block and is gone before the file is examined, so what the
    // second panel shows can come from the file alone.
    TPanel p;
    // Makes the host offer a file selection; the order check below needs one in the file.
    p.Window.WithSelection = true;
    p.Load(Sample());
    p.Frame.OnAskSaveFile = [&](const std::u16string&) { return name; };
    p.Frame.ActionSaveExecute();
    EXPECT_EQ(p.Frame.ActionFileName(), name);
    EXPECT_EQ(p.Frame.FileHistory->Count(), 1);
    EXPECT_GT(p.Window.Captions, 0);
  }
  const QByteArray bytes = ReadAll(name);
  // The space after "<action" matters: without it the search would stop at the enclosing
  // "<actionfile" element.
  const qsizetype selection = bytes.indexOf("<fileselection"), action = bytes.indexOf("<action ");
  EXPECT_GT(bytes.indexOf("<actionfile"), 0);
  ASSERT_GT(selection, 0);
  EXPECT_GT(action, selection) << "the selection comes first";
  EXPECT_TRUE(bytes.contains("\n\t\t<action")) << "one element per line, indented with tabs";
  QDir folder(dir.path());
  // Hidden files are listed too, so a leftover temporary file with a leading dot would raise the
  // count above 1.
  EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left beside it";

  TPanel q;
  q.Frame.OnAskOpenFile = [&](const std::u16string&) { return name; };
  q.Frame.ActionOpenExecute();
  EXPECT_EQ(q.A().ActionType, atReplace);
  EXPECT_EQ(q.A().ReplaceText, u"new");
  EXPECT_EQ(q.A().Comments, u"rename old to new");
  EXPECT_EQ(q.Window.SelectionsLoaded, 1);
  EXPECT_EQ(q.Window.Shows, 1);
  EXPECT_EQ(q.Frame.ActionFileName(), name);
  EXPECT_EQ(q.Frame.ComboTargetLocation->currentText(), "/out");
  EXPECT_EQ(q.Frame.ActionExecute->text(), "Replace");
  // The open dialog starts at the panel's file.
  std::u16string start;
  // Returning an empty name acts as a cancelled dialog, so this second open just records the
  // suggested start and loads nothing.
  q.Frame.OnAskOpenFile = [&](const std::u16string& Start) {
    start = Start;
    return std::u16string();
  };
  q.Frame.ActionOpenExecute();
  EXPECT_EQ(start, name);
}

TEST(ActionPanelFiles, SavingOverAnExistingFileReplacesItAndAFailedSaveIsShown) {
  QTemporaryDir dir;
  const std::u16string name = Path(dir, "a.tva");
  // Existing content with recognisable words lets the test tell a full replacement from an append
  // or a partial overwrite.
  WriteAll(name, "old content that is much longer than nothing at all");
  TPanel p;
  p.Load(Sample());
  p.Frame.OnAskSaveFile = [&](const std::u16string&) { return name; };
  p.Frame.ActionSaveExecute();
  EXPECT_TRUE(ReadAll(name).contains("rename old to new"));
  EXPECT_FALSE(ReadAll(name).contains("old content"));
  // A folder that does not exist: the error is shown, the name is not taken.
  const std::u16string missing = Path(dir, "no/such/folder/b.tva");
  p.Frame.OnAskSaveFile = [&](const std::u16string&) { return missing; };
  // The earlier save succeeded under the first name, and the panel must keep that name when this
  // one fails.
  p.Frame.ActionSaveExecute();
  EXPECT_EQ(p.Window.ErrorTitle, u"Unable to Save Tarvex Action");
  EXPECT_EQ(p.Frame.ActionFileName(), name);
}

// After a failed open the loaded action, the history and the file name must all be as they were,
// whatever stage the failure happened at.
TEST(ActionPanelFiles, OpenFailuresAreShownAndLeaveTheActionAlone) {
  QTemporaryDir dir;
  struct TCase {
    const char* Name;
    QByteArray Content;
    const char* Starts;
  } cases[] = {
      {"broken.tva", "<?xml version=\"1.0\"?><tvr:tarvex xmlns:tvr=\"x\" version=\"4.2\"><actionfile><action",
       "An error occurred while reading the XML structure of the file broken.tva."},
      {"notours.tva", "just some text", ""},
      {"folder.tva", QByteArray(), "Unable to read the file folder.tva from disk."},
  };
  // A folder carrying the expected file name makes reading fail at the disk level, before any
  // content is looked at. Its Content is empty, so the loop does not try to write to it.
  QDir(dir.path()).mkdir("folder.tva");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::u16string name = Path(dir, c.Name);
    if (!c.Content.isEmpty()) WriteAll(name, c.Content);
    TPanel p;
    p.Load(Sample());
    EXPECT_FALSE(p.Frame.OpenActionFile(name, nullptr));
    EXPECT_EQ(p.Window.ErrorTitle, kUnableToOpenActionTitle);
    EXPECT_FALSE(p.Window.ErrorText.empty());
    // An empty Starts means that the wording is not fixed for that case; some error text must
    // still be shown.
    if (*c.Starts) {
      // rfind with position 0 can match only at the start, so a result of 0 is a prefix test.
      EXPECT_EQ(p.Window.ErrorText.rfind(U(c.Starts), 0), 0u)
          << QString::fromStdU16String(p.Window.ErrorText).toStdString();
    }
    EXPECT_EQ(p.A().ReplaceText, u"new") << "the action stays as it was";
    EXPECT_EQ(p.Frame.FileHistory->Count(), 0);
    EXPECT_TRUE(p.Frame.ActionFileName().empty());
  }
}

TEST(ActionPanelFiles, AFileWrittenOnWindowsOpens) {
  QTemporaryDir dir;
  TMemoryStream stream;
  auto a = Sample();
  a->TargetLocation = u"C:\\Users\\Ann\\Out";
  a->BackupType = btMultiBak;
  a->BackupDest = bdFolderTree;
  a->BackupLocation = u"D:\\Backups\\";
  a->TargetDest = tdArchive;
  a->SaveToStream(stream);
  QByteArray bytes = QByteArray::fromStdString(stream.Bytes());
  // Line ends are converted by hand, so the test covers CRLF files on whatever system it runs on.
  bytes.replace("\n", "\r\n");
  const std::u16string name = Path(dir, "windows.tva");
  WriteAll(name, bytes);
  TPanel p;
  ASSERT_TRUE(p.Frame.OpenActionFile(name, nullptr)) << QString::fromStdU16String(p.Window.ErrorText).toStdString();
  // Drive letters and backslashes must pass through unchanged to the action and the combo boxes,
  // even where the running system writes paths differently.
  EXPECT_EQ(p.A().TargetLocation, u"C:\\Users\\Ann\\Out");
  EXPECT_EQ(p.Frame.ComboTargetLocation->currentText(), "C:\\Users\\Ann\\Out");
  EXPECT_EQ(p.Frame.ComboBackupLocation->currentText(), "D:\\Backups\\");
  EXPECT_EQ(p.Frame.TargetKind(), tltArchive);
  // A remembered name of that system that is not here is reported by its name alone.
  EXPECT_FALSE(p.Frame.OpenActionFile(u"E:\\Tarvex\\gone.tva", nullptr));
  EXPECT_EQ(p.Window.ErrorText.rfind(u"Unable to read the file gone.tva from disk.", 0), 0u);
}

TEST(ActionPanelFiles, MissingHistoryFileAsksAgainAndIsDroppedWhenDeclined) {
  QTemporaryDir dir;
  const std::u16string name = Path(dir, "gone.tva");
  TPanel p;
  p.Load(Sample());
  p.Frame.SaveActionFileAs(name);
  ASSERT_EQ(p.Frame.FileHistory->Count(), 1);
  QFile::remove(QString::fromStdU16String(name));
  // The first answer retries, the file is still missing, and the second answer gives up. That
  // explains the two recorded questions and the history entry being removed.
  p.Window.RetryAnswers = {true, false};
  p.Frame.FileHistory->Open(0);
  ASSERT_EQ(p.Window.RetryTexts.size(), 2u);
  EXPECT_EQ(p.Window.RetryTexts[0], name + u" does not seem to exist any longer");
  EXPECT_EQ(p.Frame.FileHistory->Count(), 0);
  // Retry after the file came back opens it.
  p.Frame.SaveActionFileAs(name);
  const QString away = QString::fromStdU16String(name + u".away");
  QFile::rename(QString::fromStdU16String(name), away);
  // Empties the panel first, so finding "new" afterwards proves that the file was really read
  // again.
  p.Frame.ActionClearExecute();
  p.Window.RetryTexts.clear();
  p.Window.RetryAnswers = {true};
  // The hook runs while the question is being asked and puts the file back before the retry, so a
  // single question is enough.
  p.Window.OnAsk = [&] { QFile::rename(away, QString::fromStdU16String(name)); };
  EXPECT_TRUE(p.Frame.ReopenActionFile(name));
  EXPECT_EQ(p.Window.RetryTexts.size(), 1u);
  EXPECT_EQ(p.A().ReplaceText, u"new");
}

TEST(ActionPanelFiles, FavouritesNeedASavedFileThatStillExists) {
  QTemporaryDir dir;
  TPanel p;
  // The tests call the favourites' callbacks directly, without going through a menu.
  edsvc::TFavorites& fav = *p.Frame.Favorites;
  EXPECT_EQ(fav.FileSection, kActionFavoritesKind);
  EXPECT_FALSE(fav.OnCanAddItem(fav)) << "never saved";
  const std::u16string name = Path(dir, "fav.tva");
  p.Frame.SaveActionFileAs(name);
  EXPECT_TRUE(fav.OnCanAddItem(fav));
  auto item = fav.OnGetItemToAdd(fav);
  // The cast gives null for an item of another type, and the ASSERT then stops the test before
  // FileName is read.
  auto* file = dynamic_cast<edsvc::TFavoritesFile*>(item.get());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->FileName, name);
  // The panel still has its file name at this point, so the refusal must come from looking at the
  // disk when asked.
  QFile::remove(QString::fromStdU16String(name));
  EXPECT_FALSE(fav.OnCanAddItem(fav)) << "deleted since";
}

TEST(ActionPanelFiles, LibraryNeedsADescription) {
  TPanel p;
  // Comments made up of spaces, line breaks or tabs count as no description, the same as empty
  // ones.
  for (const char16_t* comments : {u"", u"   ", u"\r\n\t"}) {
    auto a = Sample();
    a->Comments = comments;
    p.Load(a);
    p.Frame.ActionLibraryExecute();
    EXPECT_EQ(p.Window.ErrorTitle, kDescriptionNeededTitle);
    EXPECT_EQ(p.Window.ErrorText, kDescriptionNeededText);
    EXPECT_TRUE(p.Window.Library.empty());
  }
  p.Load(Sample());
  p.Frame.ActionLibraryExecute();
  // The same panel was refused in the loop above, so an empty title also shows that the old error
  // has been reset.
  EXPECT_TRUE(p.Window.ErrorTitle.empty());
  EXPECT_EQ(p.Window.Library, std::vector<std::u16string>{u"rename old to new"});
  // An invalid action is refused before the comments are looked at.
  auto blank = ActionOf(atSearch);
  blank->Comments = u"described";
  p.Load(blank);
  p.Frame.ActionLibraryExecute();
  EXPECT_NE(p.Window.ErrorTitle, kDescriptionNeededTitle);
  EXPECT_FALSE(p.Window.ErrorTitle.empty());
  EXPECT_EQ(p.Window.Library.size(), 1u);
}

// With 0 neither the action nor its file is stored, with 1 the action itself goes into the
// settings, and with 2 just the name of its file does. The second panel uses the same setting,
// because loading depends on it as well.
TEST(ActionPanelFiles, StateKeepsTheActionItsFileOrNothing) {
  QTemporaryDir dir;
  const std::u16string name = Path(dir, "kept.tva");
  for (int remember : {0, 1, 2}) {
    SCOPED_TRACE(remember);
    TMemIniFile ini;
    {
      TPanel p;
      p.Window.prefs.Prefs.RememberSearchTerms = remember;
      p.Load(Sample());
      p.Frame.SaveActionFileAs(name);
      p.Frame.SaveState(ini);
    }
    EXPECT_EQ(ini.ValueExists(u"Action", u"Action"), remember == 1);
    EXPECT_EQ(ini.ValueExists(u"Action", u"ActionFile"), remember == 2);
    // The file history is kept whatever the setting, even when the action itself is not
    // remembered.
    EXPECT_EQ(ini.ReadString(u"ActionHistory", u"Item0", u""), name);
    TPanel q;
    q.Window.prefs.Prefs.RememberSearchTerms = remember;
    q.Frame.LoadState(ini);
    EXPECT_EQ(q.A().ReplaceText, remember == 0 ? u"" : u"new");
    // With 1 the action comes back without its file name, since only its content was stored; with
    // 2 the name returns and the content is read from that file.
    EXPECT_EQ(q.Frame.ActionFileName(), remember == 2 ? name : u"");
    EXPECT_EQ(q.Frame.FileHistory->Count(), 1);
  }
}

TEST(ActionPanelFiles, RememberedFileThatWasDeletedStartsEmptyAndKeepsTheNameUntilSaved) {
  QTemporaryDir dir;
  const std::u16string name = Path(dir, "deleted.tva");
  TMemIniFile ini;
  // The file itself is never created, so loading the state meets a name that leads nowhere.
  ini.WriteString(u"Action", u"ActionFile", name);
  TPanel p;
  p.Window.prefs.Prefs.RememberSearchTerms = 2;
  p.Frame.LoadState(ini);
  EXPECT_EQ(p.A().ActionType, atSimple);
  EXPECT_EQ(p.Window.ErrorTitle, kUnableToOpenActionTitle);
  // Loading must not touch the stored name; it is the save that follows which replaces it with the
  // panel's empty one.
  EXPECT_EQ(ini.ReadString(u"Action", u"ActionFile", u""), name);
  p.Frame.SaveState(ini);
  EXPECT_TRUE(ini.ValueExists(u"Action", u"ActionFile"));
  // The default "x" tells an entry that is present but empty from one that is missing, which would
  // return "x".
  EXPECT_EQ(ini.ReadString(u"Action", u"ActionFile", u"x"), u"");
  // A damaged stored action is ignored.
  TMemIniFile damaged;
  damaged.WriteString(u"Action", u"Action", u"3C3F786D6C");
  TPanel q;
  q.Window.prefs.Prefs.RememberSearchTerms = 1;
  q.Frame.LoadState(damaged);
  EXPECT_EQ(q.A().ActionType, atSimple);
}

TEST(ActionPanelFiles, APortableCopyMovedToAnotherMountFindsItsFiles) {
  QTemporaryDir dir;
  TDriveGuard guard;
  // Only "new" is created. "old" exists just as a path in the settings, so the file can be found
  // only if the drive part is exchanged.
  QDir(dir.path()).mkpath("new");
  const std::u16string oldDrive = Path(dir, "old"), newDrive = Path(dir, "new");
  {
    TPanel p;
    p.Load(Sample());
    // Saved below the new drive, while the settings written next refer to the same file name below
    // the old one.
    p.Frame.SaveActionFileAs(newDrive + u"/moved.tva");
  }
  TMemIniFile ini;
  ini.WriteString(u"Action", u"ActionFile", oldDrive + u"/moved.tva");
  {
    // A favourite saved on the old drive.
    edsvc::TFavorites fav;
    fav.Root().AddItem(std::make_unique<edsvc::TFavoritesFile>(oldDrive + u"/moved.tva"));
    fav.SaveToIni(ini, u"ActionFavorites");
  }
  // The globals are set before the panel loads its state, because that is when old names are
  // translated: a path below RememberedDrive becomes the same path below AppDrive. The guard
  // declared at the top restores both.
  AppDrive = newDrive;
  RememberedDrive = oldDrive;
  TPanel p;
  p.Window.prefs.Prefs.RememberSearchTerms = 2;
  p.Frame.LoadState(ini);
  EXPECT_EQ(p.A().ReplaceText, u"new");
  EXPECT_EQ(p.Frame.ActionFileName(), newDrive + u"/moved.tva");
  ASSERT_EQ(p.Frame.Favorites->Root().ItemCount(), 1);
  // A reference cast throws for an item of another type, which fails the test. The favourite must
  // be translated just like the action's own file name.
  auto& entry = dynamic_cast<edsvc::TFavoritesFile&>(p.Frame.Favorites->Root().Item(0));
  EXPECT_EQ(entry.FileName, newDrive + u"/moved.tva");
}

// Each kind of location has a numbered section of its own, so folder and archive entries must not
// end up in each other's list.
TEST(ActionPanelFiles, LocationAndTermHistoriesGoToTheirSections) {
  TMemIniFile ini;
  {
    TPanel p;
    auto a = Sample();
    // Makes the panel treat the target as a folder, so the text typed below belongs to
    // TargetLocationHistory1 and not to the archive list in section 2.
    a->TargetDest = tdSingleFolder;
    p.Load(a);
    p.Frame.TargetHistory(tltArchive).Items = {"/a.zip"};
    p.Frame.BackupHistory(4).Items = {"bak"};
    p.Frame.ComboTargetLocation->setEditText("/typed");
    // Preparing the run is what moves the typed location and the search text into their histories,
    // so it has to come before SaveState.
    EXPECT_TRUE(p.Frame.PrepareRun());
    p.Frame.SaveState(ini);
  }
  EXPECT_EQ(ini.ReadString(u"TargetLocationHistory1", u"Item0", u""), u"/typed");
  EXPECT_EQ(ini.ReadString(u"TargetLocationHistory2", u"Item0", u""), u"/a.zip");
  EXPECT_EQ(ini.ReadString(u"BackupLocationHistory4", u"Item0", u""), u"bak");
  EXPECT_EQ(ini.ReadInteger(u"ActionMainHistory", u"Count", 0), 1);
  TPanel q;
  q.Frame.LoadState(ini);
  // The list holds "/typed" alone: the location "/out" that came with the loaded action was
  // replaced before the run and never entered the history.
  EXPECT_EQ(q.Frame.TargetHistory(tltFolder).Items, QStringList{"/typed"});
  EXPECT_EQ(q.Frame.FrameMain->HistorySearchText->Count(), 1);
}
