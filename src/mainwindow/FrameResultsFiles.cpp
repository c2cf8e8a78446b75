// The results panel's files: opening and saving results files, exporting the text, the file history and
// favourites, and the panel's state in the settings file.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include "editorservices/Favorites.h"
#include "editorservices/HistoryMenus.h"
#include "editorservices/ServiceHelpers.h"
#include "mainwindow/FrameResults.h"
#include "model/TarvexAction.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexLoaders.h"
#include "model/TarvexResults.h"
#include "model/TarvexTypes.h"
#include "platform/SafeFileWriter.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "text/MemIniFile.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditFile.h"
#include "textbuffer/VQXMLread.h"
#include "windowbase/SaveDataFormatDialog.h"

using edsvc::ToQ;

namespace {

// Options are stored twice, the ones in force and the user's own set aside during grouping mode.
// Both go through the same read and write helpers, so only the separate sections keep their values
// apart.
constexpr char16_t kSection[] = u"Results";
constexpr char16_t kOptionsSection[] = u"ResultsOptions";
constexpr char16_t kGroupingSection[] = u"ResultsOptionsGrouping";

// Replaces the first occurrence only and returns a text without the placeholder unchanged. The
// inserted text is not searched again, so a file name that itself contains "%s" comes through
// intact.
std::u16string Fill(std::u16string Text, std::u16string_view Placeholder, const std::u16string& With) {
  const size_t at = Text.find(Placeholder);
  if (at != std::u16string::npos) Text.replace(at, Placeholder.size(), With);
  return Text;
}

// Shows the hourglass while it lives.
struct TBusyCursor {
  // Qt keeps override cursors on a stack, so each set needs exactly one restore. Leaving that to
  // the destructor covers the early returns and exceptions of LoadResults as well.
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

void TFrameResults::ReportOpenError(const std::u16string& FileName, const std::exception& Error) {
  host_.ShowAssistantError(kUnableToOpenResultsTitle, StoredFileOpenErrorText(FileName, Error));
}

bool TFrameResults::LoadResults(const std::u16string& FileName) {
  TBusyCursor busy;
  std::unique_ptr<TTarvexFileSelection> selection;
  std::unique_ptr<TTarvexResults> results;
  std::unique_ptr<TTarvexAction> action;
  // Read aside: a file that fails leaves the options and the results shown as they were.
  TResultsOptions options = options_;
  try {
    LoadResultsFile(FileName, nullptr, selection, options, results, action);
  } catch (const std::exception& e) {
    ReportOpenError(FileName, e);
    return false;
  }
  if (!results || !action) return false;
  // WriteResults leaves the "fileselection" element out when there is no selection, so a file may
  // come without one. The lines below dereference the selection, hence the new one.
  if (!selection) selection = std::make_unique<TTarvexFileSelection>(true, false);
  selection->ResultsAvailable = true;
  ResultsView->Cancel();
  MessagesView->Cancel();
  // Has to precede the release() calls below, after which both local pointers are null.
  host_.ResultsFileLoaded(*selection, *action);
  // The file's options must be in force before TakeResults shows the results with them.
  options_ = options;
  // Ownership of results and selection passes to the panel here (Owns is true). The action stays
  // with this function and is gone when it returns.
  TakeResults(results.release(), selection.release(), *action, true);
  host_.ShowResultsPanel();
  fileName_ = FileName;
  FileHistory->Add(FileName);
  host_.UpdateCaption();
  host_.ClearAssistantError();
  return true;
}

bool TFrameResults::ReopenResults(const std::u16string& FileName) {
  // isFile is also false for a folder of that name, so that asks again too. A file that vanishes
  // after this check is reported by LoadResults.
  while (!QFileInfo(ToQ(FileName)).isFile()) {
    if (!host_.AskRetryMissingFile(Fill(u"%s does not seem to exist any longer", u"%s", FileName))) return false;
  }
  return LoadResults(FileName);
}

void TFrameResults::OpenFromHistory(const std::u16string& Name, bool FromHistory) {
  // An entry is dropped after any failed opening, an unreadable file as much as a missing one, but
  // only when the name came from the history.
  if (ReopenResults(Name) || !FromHistory) return;
  const int index = FileHistory->IndexOf(Name);
  if (index >= 0) FileHistory->Delete(index);
}

void TFrameResults::WriteResults(TStream& Stream) const {
  if (!results_ || !action_) return;
  TResultsSelectionHooks hooks;
  if (selection_) {
    // The hook captures the panel and refers to its selection. That holds because hooks is a local
    // that SaveResultsDocument uses during the call below.
    hooks.Write = [this](TTarvexXMLWriter& Writer) {
      Writer.WriteOpeningTag("fileselection");
      selection_->SaveToXML(Writer, fssResults);
      Writer.WriteClosingTag("fileselection");
    };
  }
  SaveResultsDocument(Stream, *results_, options_, *action_, selection_ ? &hooks : nullptr);
}

void TFrameResults::SaveResults(const std::u16string& FileName) {
  if (!results_ || !action_) return;
  // The results file is written beside the target and renamed over it once complete.
  plat::SafeFileWriter writer(FileName);
  WriteResults(writer);
  writer.Commit();
  // Reached only after Commit. If writing throws, the panel keeps its former file name, history
  // and caption.
  fileName_ = FileName;
  FileHistory->Add(FileName);
  host_.UpdateCaption();
}

void TFrameResults::ExportText(const std::u16string& FileName, int DataFormat) {
  const auto format = static_cast<TVQEditDataFormat>(DataFormat);
  // Stateful formats are held as UTF-16 and encoded as they are written.
  const bool stateful = StatefulDataFormats.Contains(DataFormat);
  TVQEditorFile file;
  // For a stateful format the buffer is UTF-16LE and the real format is given to SaveToFile. For
  // any other the buffer already has the chosen format and SaveToFile gets dfBytes.
  file.NewFile(stateful ? TVQEditDataFormat(dfUtf16LE) : format);
  PosVQEdit pos{};
  file.InsertText(pos, ResultsView->Data().Text());
  file.SaveToFile(FileName, u"", false, true, stateful ? format : TVQEditDataFormat(dfBytes));
}

std::u16string TFrameResults::DialogStartName() const {
  if (!fileName_.empty()) return fileName_;
  const std::u16string docs = host_.DocumentsFolder();
  // The trailing slash makes the dialog start inside the folder with no file name proposed.
  return docs.empty() ? std::u16string() : docs + u"/";
}

void TFrameResults::ActionOpenExecute() {
  const std::u16string start = DialogStartName();
  const std::u16string name = OnAskOpenFile ? OnAskOpenFile(start)
                                            : QFileDialog::getOpenFileName(this, tr("Open Results"), ToQ(start),
                                                                           tr("Tarvex Results (*.tvr);;All files (*)"))
                                                  .toStdU16String();
  // The result can be ignored, since LoadResults explains a reading failure itself.
  if (!name.empty()) LoadResults(name);
}

void TFrameResults::ActionSaveExecute() {
  const std::u16string start = DialogStartName();
  std::u16string name = OnAskSaveFile ? OnAskSaveFile(start)
                                      : QFileDialog::getSaveFileName(this, tr("Save Results"), ToQ(start),
                                                                     tr("Tarvex Results (*.tvr);;All files (*)"))
                                            .toStdU16String();
  if (name.empty()) return;
  // Only a name without any suffix gets the extension: "run" becomes "run.tvr", while "run.txt"
  // and "run.2" stay as typed.
  if (QFileInfo(ToQ(name)).suffix().isEmpty()) name += kResultsFileExt;
  try {
    SaveResults(name);
  } catch (const Exception& e) {
    host_.ShowAssistantError(u"Unable to Save Tarvex Results", e.Message());
  }
}

void TFrameResults::ActionExportExecute() {
  int format = dfUtf8;
  std::u16string name;
  if (OnAskExportFile) {
    // The hook receives format by reference, so UTF-8 applies unless it sets another.
    name = OnAskExportFile(fileName_, format);
  } else {
    wb::TSaveDataFormatDialog dialog(this);
    dialog.setWindowTitle(tr("Export Results Text"));
    dialog.setNameFilter(tr("Text files (*.txt);;All files (*)"));
    if (!dialog.Execute() || dialog.selectedFiles().isEmpty()) return;
    name = dialog.selectedFiles().front().toStdU16String();
    format = dialog.ChosenDataFormat();
  }
  // An empty name means Cancel, and a negative format also ends the export before anything is
  // written.
  if (name.empty() || format < 0) return;
  try {
    ExportText(name, format);
  } catch (const Exception& e) {
    host_.ShowAssistantError(u"Unable to Export Tarvex Results", e.Message());
  }
}

// ---- State.

namespace {

void ReadOptions(const TMemIniFile& Ini, const std::u16string& Section, TResultsOptions& Options) {
  // Each section is guarded on its own, so damage in one neither stops the other from being read
  // nor cuts LoadState short.
  try {
    ReadResultsOptionsIni(Ini, Section, Options);
  } catch (const Exception&) {
    // A damaged value leaves the options as they were.
  }
}

}  // namespace

void TFrameResults::LoadState(TMemIniFile& Ini) {
  SetAutoUpdate(Ini.ReadBool(kSection, u"AutoUpdate", true));
  // Wrapping is only ever switched on here; a stored false leaves the view as it is.
  if (Ini.ReadBool(kSection, u"WordWrap", false)) SetWordWrap(true);
  FileHistory->LoadFromIni(Ini, u"ResultsHistory");
  Favorites->LoadFromIni(Ini, u"ResultsFavorites");
  ReadOptions(Ini, kOptionsSection, options_);
  // A panel closed in grouping mode comes back in it: options_ then holds the forced options and
  // savedOptions_ the user's, ready to return with results of another action.
  grouping_ = Ini.ReadBool(kGroupingSection, u"IsGrouping", false);
  ReadOptions(Ini, kGroupingSection, savedOptions_);
  // Comes after all options are read, because the combo boxes are set from them.
  ShowOptions();
  UpdateActions();
}

// Section and key names must match those in LoadState, or a setting silently falls back to its
// default at the next start.
void TFrameResults::SaveState(TMemIniFile& Ini) {
  Ini.WriteBool(kSection, u"AutoUpdate", autoUpdate_);
  Ini.WriteBool(kSection, u"WordWrap", ResultsView->WordWrap());
  FileHistory->SaveToIni(Ini, u"ResultsHistory");
  Favorites->SaveToIni(Ini, u"ResultsFavorites");
  WriteResultsOptionsIni(Ini, kOptionsSection, options_);
  Ini.WriteBool(kGroupingSection, u"IsGrouping", grouping_);
  WriteResultsOptionsIni(Ini, kGroupingSection, savedOptions_);
}
