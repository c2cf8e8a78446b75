// The action panel's files: open and save of action files (the file selection, then the action), the file
// history and favourites, adding to the library, and the panel's state in the settings file.
#include <QAction>
#include <QFileDialog>
#include <QFileInfo>

#include "editorservices/Favorites.h"
#include "editorservices/HistoryMenus.h"
#include "model/TarvexLoaders.h"
#include "model/TarvexTypes.h"
#include "panels/FrameAction.h"
#include "panels/FrameActionParts.h"
#include "panels/StoredFileMenus.h"
#include "platform/SafeFileWriter.h"
#include "platform/stream.h"
#include "text/AppLocation.h"
#include "text/MemIniFile.h"
#include "textbuffer/VQXMLread.h"
#include "windowbase/TarvexPrefs.h"

namespace panels {

namespace {

// The settings section for the action itself: key "Action" holds its XML, key "ActionFile" the
// name of its file. The histories and favourites are stored under names of their own.
constexpr char16_t kActionSection[] = u"Action";
// Matched by index with the editors that Editors() returns, both when loading and when saving. A
// changed order here would give a part the history of another, and the list needs a name for every
// editor.
constexpr const char16_t* kPartHistories[] = {u"ActionFilterFileHistory", u"ActionSectionHistory", u"ActionMainHistory",
                                              u"ActionExtraHistory", u"ActionContextHistory"};

// The name part of a path; paths written on another system may use backslashes.
std::u16string KindSection(const char16_t* Base, int Kind) { return Base + std::u16string(1, char16_t(u'0' + Kind)); }

}  // namespace

// The one place where a failed open becomes a message, so that both exception handlers of
// OpenActionFile give the same title and wording.
void TFrameAction::ReportOpenError(const std::u16string& FileName, const std::exception& Error) {
  host_.ShowAssistantError(kUnableToOpenActionTitle, StoredFileOpenErrorText(FileName, Error));
}

void TFrameAction::ConnectFileHandlers() {
  connect(ActionOpen, &QAction::triggered, this, [this] { ActionOpenExecute(); });
  connect(ActionSave, &QAction::triggered, this, [this] { ActionSaveExecute(); });
  connect(ActionLibrary, &QAction::triggered, this, [this] { ActionLibraryExecute(); });
  connect(ActionClear, &QAction::triggered, this, [this] { ActionClearExecute(); });
  // The menus get two callbacks: one reads the current file name at the time of use, the other
  // opens an entry through ReopenActionFile, so a stored file that is missing leads to a question
  // before it becomes an error.
  ConnectStoredFileMenus({this, FileHistory, Favorites, ActionFavorites, [this] { return fileName_; },
                          [this](const std::u16string& Name) { return ReopenActionFile(Name); }});
}

// Loads an action, and a file selection if there is one, from the file or from the given stream,
// and makes it current. Everything is read into local objects first, so a failed load leaves the
// panel's action, the selection and the file name untouched. False means that nothing was changed.
bool TFrameAction::OpenActionFile(const std::u16string& FileName, TStream* Stream) {
  std::unique_ptr<TTarvexFileSelection> selection;
  std::unique_ptr<TTarvexAction> loaded;
  try {
    LoadActionFile(FileName, Stream, selection, loaded);
  } catch (const Exception& e) {
    ReportOpenError(FileName, e);
    return false;
  } catch (const std::exception& e) {
    ReportOpenError(FileName, e);
    return false;
  }
  if (!loaded) return false;
  // The panel's own action object stays in place and only takes over the contents;
  // RefreshFromAction must follow so that the controls show them.
  action_->Assign(*loaded);
  loaded.reset();
  RefreshFromAction();
  // A file without a file selection leaves the current one in the window as it is.
  if (selection) host_.LoadFileSelection(*selection);
  host_.ShowActionPanel();
  fileName_ = FileName;
  // With a stream the name does not stand for a file that was opened from disk here, so it is kept
  // as the current name but not offered in the history.
  if (!Stream) FileHistory->Add(FileName);
  host_.UpdateCaption();
  host_.ClearAssistantError();
  return true;
}

// Opens an entry from the history or the favourites. WaitWhileMissing puts its question through
// the host while the file is missing; if it gives up, nothing is opened and the current action
// stays.
bool TFrameAction::ReopenActionFile(const std::u16string& FileName) {
  if (!WaitWhileMissing(FileName, [this](const std::u16string& Text) { return host_.AskRetryMissingFile(Text); }))
    return false;
  return OpenActionFile(FileName, nullptr);
}

// Writes the file selection first and the action after it, inside one "actionfile" element. The
// "action" tag is opened here but closed by SaveToXML, so no closing tag for it may be added.
void TFrameAction::SaveActionFile(TStream& Stream) {
  TTarvexXMLWriter writer(Stream, true);
  WriteXMLFileStart(writer, "actionfile");
  host_.WriteFileSelection(writer);
  writer.WriteOpeningTag("action");
  action_->SaveToXML(writer, "action");
  WriteXMLFileEnd(writer, "actionfile");
}

void TFrameAction::SaveActionFileAs(const std::u16string& FileName) {
  // Written beside the target and renamed over it: a failed save leaves the old file as it was.
  plat::SafeFileWriter writer(FileName);
  // The order matters: the name, the history and the caption change only after the commit. If
  // writing or committing throws, the panel still refers to the file it had before.
  SaveActionFile(writer);
  writer.Commit();
  fileName_ = FileName;
  FileHistory->Add(FileName);
  host_.UpdateCaption();
}

// Picks where a file dialog starts: the current file if there is one, else the preferred documents
// folder, else an empty text. The slash at the end marks the folder as a folder, so that its last
// part is not taken for a file name.
std::u16string TFrameAction::DialogStartName() const {
  if (!fileName_.empty()) return fileName_;
  const TTarvexPrefs* prefs = host_.Prefs();
  if (prefs != nullptr && prefs->UseMyDocsFolder && !prefs->MyDocsFolder.empty()) return prefs->MyDocsFolder + u"/";
  return {};
}

// Returns the chosen name, or an empty text if the user cancels. An installed hook replaces the
// dialog entirely and its answer is returned as it is, without the extension handling below.
std::u16string TFrameAction::AskFileName(bool Save) {
  const std::u16string start = DialogStartName();
  if (const auto& hook = Save ? OnAskSaveFile : OnAskOpenFile) return hook(start);
  const QString filter = tr("Tarvex Actions (*.tva);;All files (*)");
  const QString q = QString::fromStdU16String(start);
  std::u16string name = (Save ? QFileDialog::getSaveFileName(this, tr("Save Action"), q, filter)
                              : QFileDialog::getOpenFileName(this, tr("Open Action"), q, filter))
                            .toStdU16String();
  // Only a name without any suffix gets the action extension: "/d/run" is extended, while
  // "/d/run.xml" keeps the suffix that the user typed. The test for an empty name keeps a
  // cancelled dialog from turning into a bare extension.
  if (Save && !name.empty() && QFileInfo(QString::fromStdU16String(name)).suffix().isEmpty()) name += kActionFileExt;
  return name;
}

void TFrameAction::ActionOpenExecute() {
  const std::u16string name = AskFileName(false);
  if (!name.empty()) OpenActionFile(name, nullptr);
}

void TFrameAction::ActionSaveExecute() {
  const std::u16string name = AskFileName(true);
  if (name.empty()) return;
  try {
    SaveActionFileAs(name);
  } catch (const Exception& e) {
    // The old file is still whole; the user may choose another place.
    host_.ShowAssistantError(u"Unable to Save Tarvex Action", e.Message());
  }
}

// The library only takes an action that validates and has a description. A description of nothing
// but white space counts as missing; the trimmed text serves this test alone, and the action is
// handed over with its comments unchanged.
void TFrameAction::ActionLibraryExecute() {
  if (!ValidateAction()) return;
  const QString comments = QString::fromStdU16String(action_->Comments).trimmed();
  if (comments.isEmpty()) {
    host_.ShowAssistantError(kDescriptionNeededTitle, kDescriptionNeededText);
    return;
  }
  host_.ClearAssistantError();
  host_.AddToLibrary(*action_);
}

// Starts afresh: the file name is dropped as well, so a later save does not propose the file of
// the cleared action. The file selection is left alone.
void TFrameAction::ActionClearExecute() {
  action_->Reset();
  RefreshFromAction();
  fileName_.clear();
  host_.UpdateCaption();
}

// Restores the panel from the settings. The preference decides what becomes of the action: 1 reads
// it from the settings, 2 opens the file it came from, and any other value, or no preferences at
// all, starts with an empty one. Histories and favourites are loaded in every case.
void TFrameAction::LoadState(TMemIniFile& Ini) {
  action_->Reset();
  const TTarvexPrefs* prefs = host_.Prefs();
  const int remember = prefs != nullptr ? prefs->RememberSearchTerms : 0;
  bool opened = false;
  if (remember == 1) {
    TMemoryStream stream;
    try {
      // A size of zero or less means that no action was stored, so the reset action stays. The
      // stream stands at its end after being filled and has to be rewound before the reader
      // starts.
      if (Ini.ReadBinaryStream(kActionSection, u"Action", stream) > 0) {
        stream.SetPosition(0);
        TTarvexXMLReader reader(stream);
        ReadXMLFileStart(reader, u"");
        if (reader.Name == u"action") action_->Assign(*TTarvexAction::CreateFromXML(reader));
      }
    } catch (const Exception&) {
      // A stored action that cannot be read is dropped: the panel starts with an empty one.
      action_->Reset();
    }
  } else if (remember == 2) {
    const std::u16string name = Ini.ReadString(kActionSection, u"ActionFile", u"");
    if (!name.empty()) {
      const std::u16string relocated = RelocatePath(name);
      opened = OpenActionFile(relocated, nullptr);
      // A file that is gone is reported like any other that cannot be opened; its name stays stored until the
      // state is saved again.
    }
  }
  // A successful OpenActionFile has already refreshed the controls. In all other cases, a failed
  // open included, they must still be brought in line with the action that was reset or read
  // above.
  if (!opened) RefreshFromAction();
  FileHistory->LoadFromIni(Ini, u"ActionHistory");
  Favorites->LoadFromIni(Ini, u"ActionFavorites");
  // Favourites on the drive that was remembered are moved to the drive the program runs from now.
  // This has to follow the load, since it changes the loaded entries.
  if (!RememberedDrive.empty()) Favorites->ReplacePathPrefix(RememberedDrive, AppDrive);
  // Kinds run from 1 to 4, each with its own section, such as "TargetLocationHistory1". Kind 0
  // stands for no list, which is why the boxes are filled only for a kind other than 0.
  for (int kind = 1; kind <= 4; ++kind) {
    TargetHistory(kind).LoadFromIni(Ini, KindSection(u"TargetLocationHistory", kind), true);
    BackupHistory(kind).LoadFromIni(Ini, KindSection(u"BackupLocationHistory", kind), true);
  }
  // The boxes show the lists of their current kinds.
  if (targetKind_ != 0) ComboTargetLocation->SetItems(TargetHistory(targetKind_).Items);
  if (backupKind_ != 0) ComboBackupLocation->SetItems(BackupHistory(backupKind_).Items);
  const auto editors = Editors();
  for (size_t i = 0; i < editors.size(); ++i) editors[i]->LoadHistory(Ini, kPartHistories[i]);
}

// The counterpart of LoadState: section names, kinds and key names must stay the same in both.
void TFrameAction::SaveState(TMemIniFile& Ini) {
  FileHistory->SaveToIni(Ini, u"ActionHistory");
  Favorites->SaveToIni(Ini, u"ActionFavorites");
  // The box holds the live list of the current kind, with entries added since it was filled. It is
  // copied back before the loop saves the lists, otherwise those entries would be lost.
  if (targetKind_ != 0) TargetHistory(targetKind_).Items = ComboTargetLocation->Items();
  if (backupKind_ != 0) BackupHistory(backupKind_).Items = ComboBackupLocation->Items();
  for (int kind = 1; kind <= 4; ++kind) {
    TargetHistory(kind).SaveToIni(Ini, KindSection(u"TargetLocationHistory", kind));
    BackupHistory(kind).SaveToIni(Ini, KindSection(u"BackupLocationHistory", kind));
  }
  const auto editors = Editors();
  for (size_t i = 0; i < editors.size(); ++i) editors[i]->SaveHistory(Ini, kPartHistories[i]);
  const TTarvexPrefs* prefs = host_.Prefs();
  const int remember = prefs != nullptr ? prefs->RememberSearchTerms : 0;
  if (remember == 1) {
    // The file name belongs to the other way of remembering, so it is removed when the action
    // itself is stored.
    Ini.DeleteKey(kActionSection, u"ActionFile");
    TMemoryStream stream;
    {
      TTarvexXMLWriter writer(stream, false);
      // The root element around one "action" element, which SaveToXML closes itself.
      WriteXMLFileStart(writer, "action");
      action_->SaveToXML(writer, "action");
      // Closed by hand: SaveToXML has already closed the inner "action" element, so only the root
      // is left.
      writer.WriteClosingTag("tvr:tarvex");
      writer.Flush();
    }
    // The writer is flushed and gone by now, so the stream is complete; it is rewound so that
    // storing starts at its first byte.
    stream.SetPosition(0);
    Ini.WriteBinaryStream(kActionSection, u"Action", stream);
  } else {
    Ini.DeleteKey(kActionSection, u"Action");
    // The name may be empty for an action that was never saved; LoadState takes an empty name as
    // nothing to open.
    if (remember == 2) Ini.WriteString(kActionSection, u"ActionFile", fileName_);
  }
}

}  // namespace panels
