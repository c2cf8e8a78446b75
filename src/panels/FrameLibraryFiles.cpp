// The library panel's files: opening with the checks of the document kind, saving through the safe writer, the
// question about unsaved changes, reading a file again that another instance changed, the file history,
// favourites and the panel's state in the settings file.
#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QTreeWidget>

#include "editorservices/Favorites.h"
#include "editorservices/HistoryMenus.h"
#include "model/TarvexLoaders.h"
#include "model/TarvexTypes.h"
#include "panels/FrameLibrary.h"
#include "panels/StoredFileMenus.h"
#include "platform/dirlist.h"
#include "platform/fileinfo.h"
#include "platform/paths.h"
#include "platform/stream.h"
#include "text/AppLocation.h"
#include "text/MemIniFile.h"
#include "textbuffer/VQXMLread.h"
#include "windowbase/TarvexPrefs.h"

namespace panels {

namespace {

// Moves a library between the panel and its file. A load parses the document into a separate
// object, and ReplaceLibrary installs it only once it is complete, so a failed read leaves the
// open library as it was. Loading and saving both end in FileInSync, which records what the other
// methods rely on: ReloadIfChanged compares the date on disk with fileDate_, CanClose looks at
// modified_, and the save command looks at standard_ and fileName_. A load that is not quiet
// passes through CanClose before the file is read.
constexpr char16_t kLibrarySection[] = u"Library";
constexpr char16_t kSelectLibrary[] = u"Please select a Tarvex Library file (*.tvl).";

// Gives 0 when the time cannot be read. ReloadIfChanged takes 0 as nothing to load, so a file that
// is gone for the moment leaves the library open.
TDateTime LastWrite(const std::u16string& FileName) {
  TDateTime time = 0;
  if (!plat::GetFileLastWriteTime(FileName, time)) return 0;
  return time;
}

}  // namespace

std::u16string StandardLibraryFileName() { return AppExeName + kLibraryFileExt; }

// The callbacks read fileName_ when they are called, not when they are connected. A file chosen
// there goes through OpenLibraryFile, so it gets the wait for a missing file and the question
// about unsaved changes.
void TFrameLibrary::ConnectFileHandlers() {
  ConnectStoredFileMenus({this, FileHistory, Favorites, ActionFavorites, [this] { return fileName_; },
                          [this](const std::u16string& Name) { return OpenLibraryFile(Name); }});
}

void TFrameLibrary::ReportLoadError(const std::u16string& FileName, const std::u16string& Text) {
  (void)FileName;
  host_.ShowAssistantError(kUnableToOpenLibraryTitle, Text);
}

bool TFrameLibrary::OpenLibraryFile(const std::u16string& FileName) {
  if (!WaitWhileMissing(FileName, [this](const std::u16string& Text) { return host_.AskRetryMissingFile(Text); }))
    return false;
  return LoadLibraryFile(FileName, false);
}

bool TFrameLibrary::LoadLibraryFile(const std::u16string& FileName, bool Quiet) {
  // The file read replaces this library (its own file read again too) only when the unsaved changes are saved
  // or given up.
  if (!Quiet && !CanClose()) return false;
  std::unique_ptr<TTarvexLibrary> loaded;
  try {
    TFileStream stream(FileName, TFileStream::fmOpenRead);
    TTarvexXMLReader reader(stream);
    ReadXMLFileStart(reader, FileName);
    // The root element decides whether the document is a library. Another kind of document is
    // refused before library_ is touched.
    if (reader.Name != u"libraryfile") {
      if (!Quiet) ReportLoadError(FileName, StoredFileRefusalText(reader.Name, FileName, kSelectLibrary));
      return false;
    }
    loaded = TTarvexLibrary::CreateFromXML(reader);
  } catch (const Exception& e) {
    if (!Quiet) ReportLoadError(FileName, StoredFileOpenErrorText(FileName, e));
    return false;
  } catch (const std::exception& e) {
    if (!Quiet) ReportLoadError(FileName, StoredFileOpenErrorText(FileName, e));
    return false;
  }
  ReplaceLibrary(std::move(loaded), FileName);
  if (!Quiet) {
    host_.ClearAssistantError();
    host_.ShowPanel(wb::TPanelId::Library);
  }
  return true;
}

void TFrameLibrary::ReplaceLibrary(std::unique_ptr<TTarvexLibrary> Library, const std::u16string& FileName) {
  // The rows and the search cache go before the old items are destroyed. searchable_ is keyed by
  // item address, so an entry left behind could be found again for a new item that happens to get
  // the same address.
  List->clear();
  searchable_.clear();
  library_ = std::move(Library);
  FileInSync(FileName);
  RebuildList();
}

void TFrameLibrary::FileInSync(const std::u16string& FileName) {
  modified_ = false;
  fileDate_ = LastWrite(FileName);
  // A reload or a save under the same name stops here: the name, the standard flag and the history
  // stay as they are, while the flag and date above are renewed in either case.
  if (plat::SameFileName(FileName, fileName_)) return;
  fileName_ = FileName;
  // Compared as file names are here: another letter case is another file.
  standard_ = plat::SameFileName(FileName, StandardLibraryFileName());
  FileHistory->Add(FileName);
  host_.UpdateCaption();
}

bool TFrameLibrary::SaveLibraryFile(const std::u16string& FileName) {
  try {
    library_->SaveToFile(FileName);
  } catch (const Exception& e) {
    // The safe writer kept the old file whole.
    host_.ShowAssistantError(u"Unable to Save Tarvex Library", e.Message());
    return false;
  }
  FileInSync(FileName);
  ListSelectItem();
  return true;
}

void TFrameLibrary::ReloadIfChanged() {
  if (fileName_.empty()) return;
  const TDateTime date = LastWrite(fileName_);
  // Only a date later than the recorded one starts a reload. After a quiet load that fails,
  // fileDate_ keeps its old value if there were no changes here, so the next call tries again.
  if (date == 0 || date <= fileDate_) return;
  if (modified_) {
    // Asked once per change on disk: whatever the answer, this date counts as seen.
    fileDate_ = date;
    const std::u16string text = u"The library " + plat::ExtractFileName(fileName_) +
                                u" was changed by another program.  Do you want to load it again and lose the "
                                u"changes you made here?";
    if (!host_.AskYesNo(u"Library Changed", text)) return;
  }
  const std::u16string name = fileName_;
  // Quiet also skips CanClose, which would ask a second time: by now there are no changes here or
  // the user has agreed to lose them.
  LoadLibraryFile(name, true);
}

bool TFrameLibrary::CanClose() {
  if (!modified_) return true;
  const std::u16string name = fileName_.empty() ? std::u16string(u"(untitled)") : plat::ExtractFileName(fileName_);
  switch (host_.AskSaveChanges(u"Tarvex Library",
                               u"The library " + name + u" has changed.  Do you want to save the changes?")) {
    // Discard leaves modified_ set. If the load that follows fails, the changes are still in the
    // panel and the question comes again next time.
    case wb::TSaveAnswer::Discard: return true;
    case wb::TSaveAnswer::Cancel: return false;
    case wb::TSaveAnswer::Save: break;
  }
  if (fileName_.empty() || standard_) {
    const std::u16string name2 = AskFileName(true);
    return !name2.empty() && SaveLibraryFile(name2);
  }
  return SaveLibraryFile(fileName_);
}

// The open file's own path comes first, then the preferred documents folder, with a slash at the
// end to mark it as a folder. An empty result names no starting place.
std::u16string TFrameLibrary::DialogStartName() const {
  if (!fileName_.empty()) return fileName_;
  const TTarvexPrefs* prefs = host_.Prefs();
  if (prefs != nullptr && prefs->UseMyDocsFolder && !prefs->MyDocsFolder.empty()) return prefs->MyDocsFolder + u"/";
  return {};
}

std::u16string TFrameLibrary::AskFileName(bool Save) {
  const std::u16string start = DialogStartName();
  // A hook takes the place of the dialog, and its answer is returned as it is, without the
  // extension added below.
  if (const auto& hook = Save ? OnAskSaveFile : OnAskOpenFile) return hook(start);
  const QString filter = tr("Tarvex Libraries (*.tvl);;All files (*)");
  const QString q = QString::fromStdU16String(start);
  std::u16string name = (Save ? QFileDialog::getSaveFileName(this, tr("Save Library"), q, filter)
                              : QFileDialog::getOpenFileName(this, tr("Open Library"), q, filter))
                            .toStdU16String();
  // Only a name without any suffix is completed: "terms" becomes "terms.tvl", but "terms.xml"
  // stays.
  if (Save && !name.empty() && QFileInfo(QString::fromStdU16String(name)).suffix().isEmpty()) name += kLibraryFileExt;
  return name;
}

void TFrameLibrary::ActionOpenExecute() {
  const std::u16string name = AskFileName(false);
  // The file is chosen first and the question about unsaved changes comes in LoadLibraryFile, so
  // cancelling the dialog asks nothing more.
  if (!name.empty()) LoadLibraryFile(name, false);
}

void TFrameLibrary::ActionSaveExecute() {
  // The standard library is never written over: it is saved under a new name.
  if (fileName_.empty() || standard_) {
    ActionSaveAsExecute();
    return;
  }
  SaveLibraryFile(fileName_);
}

void TFrameLibrary::ActionSaveAsExecute() {
  const std::u16string name = AskFileName(true);
  if (name.empty()) return;
  if (plat::SameFileName(name, StandardLibraryFileName())) {
    host_.ShowAssistantError(kStandardLibraryTitle, kStandardLibraryText);
    return;
  }
  SaveLibraryFile(name);
}

void TFrameLibrary::LoadState(TMemIniFile& Ini) {
  // The history is read before any library is loaded, because a load adds its file to the history
  // through FileInSync.
  FileHistory->LoadFromIni(Ini, u"LibraryHistory");
  Favorites->LoadFromIni(Ini, u"LibraryFavorites");
  if (!RememberedDrive.empty()) Favorites->ReplacePathPrefix(RememberedDrive, AppDrive);
  std::u16string name = Ini.ReadString(kLibrarySection, u"LibraryFile", u"");
  if (!name.empty()) name = RelocatePath(name);
  if (!name.empty() && QFileInfo(QString::fromStdU16String(name)).isFile()) {
    // A remembered file that exists but cannot be read falls through to the standard library. Both
    // loads are quiet, so no message appears while the state is restored.
    if (LoadLibraryFile(name, true)) return;
  }
  const std::u16string standard = StandardLibraryFileName();
  if (QFileInfo(QString::fromStdU16String(standard)).isFile()) LoadLibraryFile(standard, true);
}

void TFrameLibrary::SaveState(TMemIniFile& Ini) {
  FileHistory->SaveToIni(Ini, u"LibraryHistory");
  Favorites->SaveToIni(Ini, u"LibraryFavorites");
  // An empty name is written too; LoadState then goes straight to the standard library.
  Ini.WriteString(kLibrarySection, u"LibraryFile", fileName_);
}

}  // namespace panels
