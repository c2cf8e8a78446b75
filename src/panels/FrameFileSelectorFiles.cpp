// The file selector's stored selections: open, save, clear, refresh, the file history and favourites, and the
// panel's state in the settings file.
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTreeWidget>

#include "editorservices/Favorites.h"
#include "editorservices/HistoryMenus.h"
#include "editorservices/ServiceHelpers.h"
#include "model/TarvexLoaders.h"
#include "model/TarvexTypes.h"
#include "panels/FrameFileSelector.h"
#include "platform/SafeFileWriter.h"
#include "platform/paths.h"
#include "platform/stream.h"
#include "text/AppLocation.h"
#include "text/MemIniFile.h"
#include "textbuffer/VQXMLread.h"

using edsvc::ToQ;

namespace {

// Moves the panel's selection between memory, selection files and the settings file, and keeps the
// remembered file name, the file history and the window caption in step with it. Loading first
// builds a separate selection, which LoadSelection then brings into the panel, so input that fails
// to parse leaves the current marks alone. Code that touches selection_ directly, to write, clear
// or refresh it, first calls WaitForListing, because a listing, a merge or a run's copy may still
// be using it. LoadState and SaveState are a pair: they must agree on the key names and on the
// meaning of RememberSearchTerms.
constexpr char16_t kFileSelectorSection[] = u"FileSelector";

// Replaces the first occurrence only and does not scan the inserted text, so a file name that
// itself contains "%s" comes through unchanged. Text without What is returned as it came.
std::u16string Replace(std::u16string Text, std::u16string_view What, const std::u16string& With) {
  const size_t at = Text.find(What);
  if (at != std::u16string::npos) Text.replace(at, What.size(), With);
  return Text;
}

}  // namespace

void TFrameFileSelector::ReportOpenError(const std::u16string& FileName, const std::exception& Error) {
  host_.ShowAssistantError(kUnableToOpenSelectionTitle, StoredFileOpenErrorText(FileName, Error));
}

// Returns true only once the panel shows the loaded selection. A failure returns before fileName_,
// the history or the caption change, so these keep describing the selection still shown.
bool TFrameFileSelector::LoadSelectionFile(const std::u16string& FileName, TStream* Stream) {
  std::unique_ptr<TTarvexFileSelection> loaded;
  try {
    LoadFileSelectionFile(FileName, Stream, loaded);
  } catch (const Exception& e) {
    ReportOpenError(FileName, e);
    return false;
  }
  // The loader can also finish without an exception and without a selection; that counts as a
  // failure but shows no error.
  if (!loaded) return false;
  LoadSelection(*loaded, true);
  loaded.reset();
  host_.ShowFileSelector();
  fileName_ = FileName;
  // Only a selection loaded without a caller's stream enters the history.
  if (!Stream) AddToFileHistory(FileName);
  host_.UpdateCaption();
  host_.ClearAssistantError();
  return true;
}

// Asks again for as long as the name is not an existing regular file, so a file restored in the
// meantime opens on retry. A folder of that name counts as missing. Declining returns false with
// the selection unchanged.
bool TFrameFileSelector::OpenSelectionFile(const std::u16string& FileName) {
  while (!QFileInfo(ToQ(FileName)).isFile()) {
    const std::u16string text = Replace(u"%s does not seem to exist any longer", u"%s", FileName);
    if (!host_.AskRetryMissingFile(text)) return false;
  }
  return LoadSelectionFile(FileName, nullptr);
}

// A history entry is dropped after any failed open, whether the file was missing and the user
// declined to retry or its content could not be loaded. Names from elsewhere leave the history
// alone.
void TFrameFileSelector::OpenFromHistory(const std::u16string& Name, bool FromHistory) {
  if (OpenSelectionFile(Name) || !FromHistory) return;
  const int index = FileHistory->IndexOf(Name);
  if (index >= 0) FileHistory->Delete(index);
}

void TFrameFileSelector::WriteSelectionFile(TStream& Stream, bool Indent) {
  WaitForListing();
  TTarvexXMLWriter writer(Stream, Indent);
  WriteXMLFileStart(writer, "fileselectionfile");
  selection_->SaveToXML(writer, fssMarks);
  WriteXMLFileEnd(writer, "fileselectionfile");
}

// Writes the selection without the file start and end that WriteSelectionFile adds, so a caller
// can place it inside XML of its own.
void TFrameFileSelector::WriteSelection(TTarvexXMLWriter& Writer) {
  WaitForListing();
  selection_->SaveToXML(Writer, fssMarks);
}

// Failure arrives as an exception, not as false, so callers must catch it. The name, history and
// caption change only after Commit, so a failed save does not rename the selection.
bool TFrameFileSelector::SaveSelectionFile(const std::u16string& FileName) {
  // Written beside the target and renamed over it: a failed save leaves the old file as it was.
  plat::SafeFileWriter writer(FileName);
  WriteSelectionFile(writer, true);
  writer.Commit();
  fileName_ = FileName;
  AddToFileHistory(FileName);
  host_.UpdateCaption();
  return true;
}

void TFrameFileSelector::AddToFileHistory(const std::u16string& Name) { FileHistory->Add(Name); }

std::u16string TFrameFileSelector::DialogStartName() const {
  if (!fileName_.empty()) return fileName_;
  const std::u16string docs = host_.DocumentsFolder();
  // The trailing slash makes the dialog start inside the folder with no file name proposed.
  return docs.empty() ? std::u16string() : docs + u"/";
}

std::u16string TFrameFileSelector::AskFileName(bool Save) {
  const std::u16string start = DialogStartName();
  // A hook's answer is returned as it is, so the extension added below applies only to names from
  // the real dialog.
  if (const auto& hook = Save ? OnAskSaveFile : OnAskOpenFile) return hook(start);
  const QString filter = tr("Tarvex File Selections (*.tvf);;All files (*)");
  std::u16string name = (Save ? QFileDialog::getSaveFileName(this, tr("Save File Selection"), ToQ(start), filter)
                              : QFileDialog::getOpenFileName(this, tr("Open File Selection"), ToQ(start), filter))
                            .toStdU16String();
  // Only a name without any suffix gets the extension: "runs" becomes "runs.tvf", while "runs.txt"
  // and "runs.2" stay as typed. The test for an empty name keeps Cancel from turning into ".tvf".
  if (Save && !name.empty() && QFileInfo(ToQ(name)).suffix().isEmpty()) name += kSelectionFileExt;
  return name;
}

void TFrameFileSelector::ActionOpenExecute() {
  const std::u16string name = AskFileName(false);
  if (!name.empty()) LoadSelectionFile(name, nullptr);
}

void TFrameFileSelector::ActionSaveExecute() {
  const std::u16string name = AskFileName(true);
  if (name.empty()) return;
  try {
    SaveSelectionFile(name);
  } catch (const Exception& e) {
    host_.ShowAssistantError(u"Unable to Save Tarvex File Selection", e.Message());
  }
}

void TFrameFileSelector::ActionClearExecute() {
  WaitForListing();
  // A new, empty selection: no marks, no results, no listings to import, options reset.
  selection_->ClearMarks(true, true, false);
  selection_->ClearResults();
  selection_->ImportList->ClearListings();
  selection_->Clear();
  selection_->UpdateIncluded(false);
  // Nodes of items that no longer exist are deselected while the items can still be asked, before
  // Prune and the rebuilding of the tree.
  for (QTreeWidgetItem* n : Tree->selectedItems())
    if (TFSItem* i = ItemOf(n); i && !i->Exists) n->setSelected(false);
  selection_->Prune();
  // With marks and results gone, these two views would have nothing to show. The Folders view does
  // not depend on them and stays.
  if (view_ == TView::Included || view_ == TView::Matched) view_ = TView::All;
  RefreshView(false);
  // Without a name, the next save dialog starts in the documents folder instead of proposing the
  // old file.
  fileName_.clear();
  host_.UpdateCaption();
}

void TFrameFileSelector::ActionRefreshExecute() {
  WaitForListing();
  // Forgets which shares were not found, so the refresh does not start from old failures.
  failedShares_.clear();
  selection_->Refresh();
  RefreshView(false);
}

void TFrameFileSelector::LoadState(TMemIniFile& Ini) {
  FileHistory->LoadFromIni(Ini, u"FileSelectorHistory");
  HistoryPath->LoadFromIni(Ini, u"HistoryPath");
  HistoryMasksInclude->LoadFromIni(Ini, u"HistoryMasksInclude");
  HistoryMasksExclude->LoadFromIni(Ini, u"HistoryMasksExclude");
  Favorites->LoadFromIni(Ini, u"FileSelectorFavorites");
  // A portable program whose drive is mounted elsewhere now takes its favourites along (whole folder names only).
  if (!RememberedDrive.empty())
    Favorites->ReplacePathPrefix(plat::IncludeTrailingPathDelimiter(RememberedDrive),
                                 plat::IncludeTrailingPathDelimiter(AppDrive));
  // The click handler runs only when the stored state differs from the current one, since it
  // switches the state rather than setting it.
  if (Ini.ReadBool(kFileSelectorSection, u"MinimizeDetails", false) != detailsMinimized_) BtnMinimizeDetailsClick();
  bool loaded = false;
  // With 1 the settings hold the selection itself, with 2 only the name of its file; any other
  // value restores nothing.
  const int remember = host_.RememberSearchTerms();
  if (remember == 1) {
    TMemoryStream stream;
    if (Ini.ReadBinaryStream(kFileSelectorSection, u"FileSelection", stream) > 0) {
      try {
        stream.SetPosition(0);
        TTarvexXMLReader reader(stream);
        ReadXMLFileStart(reader, u"");
        // Only a stored selection is taken; anything else in the value is ignored.
        if (reader.Name == u"fileselection") {
          std::unique_ptr<TTarvexFileSelection> stored = TTarvexFileSelection::CreateFromXML(reader);
          LoadSelection(*stored, true);
          loaded = true;
        }
      } catch (const Exception&) {
        // A damaged value is ignored: the panel starts empty.
      }
    }
  } else if (remember == 2) {
    const std::u16string name = RelocatePath(Ini.ReadString(kFileSelectorSection, u"FileSelectionFile", u""));
    if (!name.empty()) {
      try {
        // Checks for the file here instead of calling OpenSelectionFile, so a file that has gone
        // missing does not raise the retry question while the state loads.
        loaded = QFileInfo(ToQ(name)).isFile() && LoadSelectionFile(name, nullptr);
      } catch (const Exception&) {
        // A damaged selection file is ignored: the panel starts as it does the first time.
      }
    }
  }
  // LoadSelection has already shown the restored selection; what follows is for a panel that
  // restored none.
  if (loaded) return;
  RefreshView(true);
  if (!Tree->currentItem()) {
    // The first start shows the home folder.
    const QString home = QDir::homePath();
    if (TFSItem* item = selection_->FindPath(home.toStdU16String(), true, false, true, true)) {
      SelectItem(item);
      UpdateDetails();
    }
  }
}

void TFrameFileSelector::SaveState(TMemIniFile& Ini) {
  WaitForListing();
  FileHistory->SaveToIni(Ini, u"FileSelectorHistory");
  HistoryPath->SaveToIni(Ini, u"HistoryPath");
  HistoryMasksInclude->SaveToIni(Ini, u"HistoryMasksInclude");
  HistoryMasksExclude->SaveToIni(Ini, u"HistoryMasksExclude");
  Favorites->SaveToIni(Ini, u"FileSelectorFavorites");
  Ini.WriteBool(kFileSelectorSection, u"MinimizeDetails", detailsMinimized_);
  const int remember = host_.RememberSearchTerms();
  if (remember == 1) {
    TMemoryStream stream;
    TTarvexXMLWriter writer(stream, false);
    WriteXMLFileStart(writer, "fileselection");
    selection_->SaveToXML(writer, fssMarks);
    WriteXMLFileEnd(writer, "fileselection");
    stream.SetPosition(0);
    Ini.WriteBinaryStream(kFileSelectorSection, u"FileSelection", stream);
  } else {
    // Removes a selection stored under an earlier setting, so it cannot come back when the setting
    // returns to 1.
    Ini.DeleteKey(kFileSelectorSection, u"FileSelection");
  }
  if (remember == 2)
    Ini.WriteString(kFileSelectorSection, u"FileSelectionFile", fileName_);
  else if (remember == 1)
    Ini.DeleteKey(kFileSelectorSection, u"FileSelectionFile");
}
