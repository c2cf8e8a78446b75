// The sequence panel's files (sequences with or without results, a step's action, selection and results),
// validation before a run or before the sequence goes to the library, the file history, favourites and state.
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QTreeWidget>

#include "editorservices/Favorites.h"
#include "editorservices/HistoryMenus.h"
#include "model/TarvexAction.h"
#include "model/TarvexLoaders.h"
#include "model/TarvexResults.h"
#include "model/TarvexTypes.h"
#include "panels/FrameAction.h"
#include "panels/FrameSequence.h"
#include "panels/StoredFileMenus.h"
#include "platform/SafeFileWriter.h"
#include "platform/stream.h"
#include "text/AppLocation.h"
#include "text/MemIniFile.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQXMLread.h"
#include "windowbase/SaveDataFormatDialog.h"
#include "windowbase/TarvexPrefs.h"

namespace panels {

namespace {

constexpr char16_t kSequenceSection[] = u"Sequence";

struct TFileKind {
  const char* Kind;
  const char* Title;
  const char* Filter;
  const char16_t* Ext;
};

// KindOf falls back to the first row, so the sequence entry has to stay first. The words in the
// first column are the same ones the callers pass to AskFileName and the test hooks receive.
const TFileKind kFileKinds[] = {
    {"sequence", "Sequence", "Tarvex Sequences (*.tvsa *.tvsr);;All files (*)", kSequenceFileExt},
    {"results", "Sequence with Results", "Tarvex Sequence Results (*.tvsr);;All files (*)", kSequenceResultsFileExt},
    {"action", "Action", "Tarvex Actions (*.tva);;All files (*)", u".tva"},
    {"selection", "File Selection", "Tarvex File Selections (*.tvf);;All files (*)", u".tvf"},
    {"step results", "Step Results", "Tarvex Results (*.tvr);;All files (*)", u".tvr"},
};

// Compares the text of the kind, not the pointers, so equal literals from different places match.
// An unknown kind gets the sequence row instead of failing.
const TFileKind& KindOf(const char* Kind) {
  for (const TFileKind& k : kFileKinds)
    if (std::string_view(k.Kind) == Kind) return k;
  return kFileKinds[0];
}

// Writes an XML document through the safe writer: the old file stays whole when writing fails.
template <class F>
void WriteDocument(const std::u16string& FileName, const char* Root, F&& Body) {
  // Commit is reached only when the start, body and end were written without an exception.
  // Otherwise the exception leaves with the stream uncommitted and goes to the caller, whose
  // handler shows it.
  plat::SafeFileWriter stream(FileName);
  TTarvexXMLWriter writer(stream, true);
  WriteXMLFileStart(writer, Root);
  Body(writer);
  WriteXMLFileEnd(writer, Root);
  stream.Commit();
}

}  // namespace

// The lambdas read fileName_ when the menus call them, so the menus work with the current name and
// not the one at connection time. Files picked there go through OpenSequenceFile and so get the
// retry question when missing.
void TFrameSequence::ConnectFileHandlers() {
  ConnectStoredFileMenus({this, FileHistory, Favorites, ActionFavorites, [this] { return fileName_; },
                          [this](const std::u16string& Name) { return OpenSequenceFile(Name); }});
}

// ---- Sequences.

bool TFrameSequence::OpenSequenceFile(const std::u16string& FileName) {
  // Giving up on a missing file returns before anything is loaded, so the current sequence, its
  // results and its name stay.
  if (!WaitWhileMissing(FileName, [this](const std::u16string& Text) { return host_.AskRetryMissingFile(Text); }))
    return false;
  return ReadSequenceFile(FileName, nullptr);
}

// Loads into a local first, so a failed load leaves the panel untouched. A non-null Stream goes to
// the loader along with the name, which still serves for error texts and becomes fileName_.
bool TFrameSequence::ReadSequenceFile(const std::u16string& FileName, TStream* Stream) {
  std::unique_ptr<TTarvexSequence> loaded;
  try {
    LoadSequenceFile(FileName, Stream, loaded, true);
  } catch (const std::exception& e) {
    host_.ShowAssistantError(kUnableToOpenSequenceTitle, StoredFileOpenErrorText(FileName, e));
    return false;
  }
  // Loading can end without an exception and without a sequence; this returns false with no error
  // shown.
  if (!loaded) return false;
  // Must come before the assignment below, which destroys the old sequence with its steps while
  // other panels may still be showing their results.
  ReleaseAllResults();
  sequence_ = std::move(loaded);
  RebuildList(0);
  host_.ShowPanel(wb::TPanelId::Sequence);
  fileName_ = FileName;
  // Content that came from a stream is not entered in the history, only files opened by name.
  if (!Stream) FileHistory->Add(FileName);
  host_.UpdateCaption();
  host_.ClearAssistantError();
  return true;
}

// With Indent the sequence writes its own document; otherwise the same kind of content is put by
// hand under a "sequencefile" root, the form SaveState stores and LoadState accepts.
void TFrameSequence::WriteSequence(TStream& Stream, bool WithResults, bool Indent) {
  if (Indent) {
    sequence_->SaveToStream(Stream, WithResults);
    return;
  }
  TTarvexXMLWriter writer(Stream, false);
  WriteXMLFileStart(writer, "sequencefile");
  sequence_->WriteSteps(writer, WithResults);
  WriteXMLFileEnd(writer, "sequencefile");
}

// Where a file dialog starts. With fileName_ "/work/a.tvsa" it gives that whole name, or "/work/"
// without the name, the slash kept so that it reads as a folder. A name without a slash gives an
// empty start. The documents folder of the preferences counts only while no sequence file is
// known.
std::u16string TFrameSequence::DialogStart(bool WithName) const {
  if (!fileName_.empty()) {
    if (WithName) return fileName_;
    const size_t cut = fileName_.find_last_of(u'/');
    return cut == std::u16string::npos ? std::u16string() : fileName_.substr(0, cut + 1);
  }
  const TTarvexPrefs* prefs = host_.Prefs();
  if (prefs != nullptr && prefs->UseMyDocsFolder && !prefs->MyDocsFolder.empty()) return prefs->MyDocsFolder + u"/";
  return {};
}

std::u16string TFrameSequence::AskFileName(const char* Kind, bool Save) {
  const bool sequenceFile = std::string_view(Kind) == "sequence" || std::string_view(Kind) == "results";
  // Only the two sequence kinds are offered the current file name; a step's action, selection or
  // results get just its folder, so the dialog does not propose the sequence file as their target.
  const std::u16string start = DialogStart(sequenceFile);
  // A hook that is set replaces the dialog entirely, and its answer is returned as it is: no
  // extension is added to it.
  if (const auto& hook = Save ? OnAskSaveFile : OnAskOpenFile) return hook(Kind, start);
  const TFileKind& k = KindOf(Kind);
  const QString title = (Save ? tr("Save ") : tr("Open ")) + tr(k.Title);
  const QString q = QString::fromStdU16String(start);
  std::u16string name = (Save ? QFileDialog::getSaveFileName(this, title, q, tr(k.Filter))
                              : QFileDialog::getOpenFileName(this, title, q, tr(k.Filter)))
                            .toStdU16String();
  // Adds the extension only when the name has none: "steps" saved as a sequence becomes
  // "steps.tvsa", while "steps.v2" already has the suffix "v2" and stays. A cancelled dialog stays
  // empty, which callers take as Cancel.
  if (Save && !name.empty() && QFileInfo(QString::fromStdU16String(name)).suffix().isEmpty()) name += k.Ext;
  return name;
}

void TFrameSequence::ActionOpenExecute() {
  const std::u16string name = AskFileName("sequence", false);
  if (!name.empty()) ReadSequenceFile(name, nullptr);
}

void TFrameSequence::ActionSaveExecute() { SaveSequenceAs("sequence", false); }

// The sequence with every step's results: a ".tvsr" that opens with the results in place.
void TFrameSequence::ActionSaveResultsExecute() { SaveSequenceAs("results", true); }

// Shared by both save commands. The name and the history change only after the write succeeded, so
// a failed save leaves the panel tied to its former file.
void TFrameSequence::SaveSequenceAs(const char* Kind, bool WithResults) {
  const std::u16string name = AskFileName(Kind, true);
  if (name.empty()) return;
  try {
    sequence_->SaveToFile(name, WithResults);
  } catch (const Exception& e) {
    host_.ShowAssistantError(u"Unable to Save Tarvex Sequence", e.Message());
    return;
  }
  fileName_ = name;
  FileHistory->Add(name);
  host_.UpdateCaption();
}

// ---- A step's files.

void TFrameSequence::ActionActionOpenExecute() {
  TTarvexSequenceStep* step = Step();
  if (step == nullptr) return;
  const std::u16string name = AskFileName("action", false);
  if (name.empty()) return;
  // Both parts are loaded into locals, so a file that cannot be read leaves the step and its
  // results as they were.
  std::unique_ptr<TTarvexFileSelection> selection;
  std::unique_ptr<TTarvexAction> action;
  try {
    LoadActionFile(name, nullptr, selection, action);
  } catch (const std::exception& e) {
    host_.ShowAssistantError(kUnableToOpenActionTitle, StoredFileOpenErrorText(name, e));
    return;
  }
  if (!action) return;
  // The results belong to the action being replaced. Panels must let go of them before the reset
  // below destroys them.
  ReleaseResults(*step);
  step->SetAction(*action);
  step->Results.reset();
  // A selection stored with the action is taken over only when the step has none and the stored
  // one has marks; a selection the step already holds is never overwritten here.
  if (!step->FileSelection && selection && selection->HasMarks()) step->SetFileSelection(selection.get());
  WriteRow(SelectedStep());
  UpdateStepControls();
  host_.ClearAssistantError();
}

void TFrameSequence::ActionActionSaveExecute() {
  const TTarvexSequenceStep* step = Step();
  if (step == nullptr || !step->Action) return;
  const std::u16string name = AskFileName("action", true);
  if (name.empty()) return;
  try {
    WriteDocument(name, "actionfile", [step](TTarvexXMLWriter& W) {
      // The selection goes into the file only when the step uses one of its own. A step fed by the
      // file selector or by another step is saved as an action alone, even if it still holds a
      // selection.
      if (step->FileSelectionType == sfsOwn && step->FileSelection) {
        W.WriteOpeningTag("fileselection");
        step->FileSelection->SaveToXML(W, fssMarks);
        W.WriteClosingTag("fileselection");
      }
      W.WriteOpeningTag("action");
      step->Action->SaveToXML(W, "action");
    });
  } catch (const Exception& e) {
    host_.ShowAssistantError(u"Unable to Save Tarvex Action", e.Message());
  }
}

void TFrameSequence::ActionFileSelOpenExecute() {
  TTarvexSequenceStep* step = Step();
  if (step == nullptr) return;
  const std::u16string name = AskFileName("selection", false);
  if (name.empty()) return;
  std::unique_ptr<TTarvexFileSelection> selection;
  try {
    LoadFileSelectionFile(name, nullptr, selection);
  } catch (const std::exception& e) {
    host_.ShowAssistantError(kUnableToOpenFileSelectionTitle, StoredFileOpenErrorText(name, e));
    return;
  }
  ReleaseResults(*step);
  // A file without a selection, or with one that has no marks, clears the step's selection by
  // passing null. The step is switched to its own selection in either case.
  step->SetFileSelection(selection && selection->HasMarks() ? selection.get() : nullptr);
  step->FileSelectionType = sfsOwn;
  WriteRow(SelectedStep());
  UpdateStepControls();
  host_.ClearAssistantError();
}

void TFrameSequence::ActionFileSelSaveExecute() {
  const TTarvexSequenceStep* step = Step();
  // Only the presence of a selection counts, not whether the step currently uses it.
  if (step == nullptr || !step->FileSelection) return;
  const std::u16string name = AskFileName("selection", true);
  if (name.empty()) return;
  try {
    WriteDocument(name, "fileselectionfile",
                  [step](TTarvexXMLWriter& W) { step->FileSelection->SaveToXML(W, fssMarks); });
  } catch (const Exception& e) {
    host_.ShowAssistantError(u"Unable to Save Tarvex File Selection", e.Message());
  }
}

// One step's results as a results file (".tvr") with the files the step searched.
void TFrameSequence::ActionResultsSaveExecute() {
  const TTarvexSequenceStep* step = Step();
  if (step == nullptr || !step->Results || !step->Action) return;
  const std::u16string name = AskFileName("step results", true);
  if (name.empty()) return;
  // The hook writes the selection inside the results file. It stays unset when the step has no
  // selection, and it holds a plain pointer to the step, so it must not outlive this call.
  TResultsSelectionHooks hooks;
  if (step->FileSelection)
    hooks.Write = [step](TTarvexXMLWriter& W) {
      W.WriteOpeningTag("fileselection");
      // Written in the fssResults form, unlike the action and selection files, which store
      // fssMarks.
      step->FileSelection->SaveToXML(W, fssResults);
      W.WriteClosingTag("fileselection");
    };
  try {
    // A step without options of its own is saved with default ones.
    SaveResultsFile(name, *step->Results, step->HasResultsOptions ? step->ResultsOptions : TResultsOptions{},
                    *step->Action, &hooks);
  } catch (const Exception& e) {
    host_.ShowAssistantError(u"Unable to Save Tarvex Results", e.Message());
  }
}

// One step's results as text in an encoding the user chooses, written by the results panel, which shows them.
void TFrameSequence::ActionResultsExportExecute() {
  TTarvexSequenceStep* step = Step();
  if (step == nullptr || !step->Results || !step->Action) return;
  // UTF-8 is the format a test hook finds in its reference argument, and it holds unless the hook
  // changes it; the dialog's choice replaces it.
  int format = dfUtf8;
  std::u16string name;
  if (OnAskExportFile) {
    name = OnAskExportFile(DialogStart(false), format);
  } else {
    wb::TSaveDataFormatDialog dialog(this);
    dialog.setWindowTitle(tr("Export Step's Results"));
    dialog.setNameFilter(tr("Text files (*.txt);;All files (*)"));
    dialog.setDirectory(QString::fromStdU16String(DialogStart(false)));
    if (!dialog.Execute() || dialog.selectedFiles().isEmpty()) return;
    name = dialog.selectedFiles().front().toStdU16String();
    format = dialog.ChosenDataFormat();
  }
  // An empty name means Cancel, and a negative format means that none was chosen; either one ends
  // the command without writing.
  if (name.empty() || format < 0) return;
  try {
    host_.ExportStepResults(*step, name, format);
  } catch (const Exception& e) {
    host_.ShowAssistantError(u"Unable to Export Tarvex Results", e.Message());
  }
}

// ---- Validation and runs.

bool TFrameSequence::Validate() {
  try {
    sequence_->Validate();
    return true;
  } catch (const ETarvexValidate& e) {
    // A fault of the sequence names its step; a fault of a step's action does not: that step is the first
    // enabled one whose action fails on its own.
    int index = -1;
    // The faulty step is found by comparing pointers with the steps of the list. If none matches,
    // the index stays -1 and just the message is shown, with the selection unchanged.
    if (const auto* s = dynamic_cast<const ETarvexValidateSequence*>(&e)) {
      for (int i = 0; i < sequence_->StepCount(); ++i)
        if (sequence_->GetStep(i) == s->Step) index = i;
    } else {
      index = FaultyActionStep();
    }
    if (index >= 0) {
      SelectStep(index);
      const TTarvexSequenceStep& step = *sequence_->GetStep(index);
      // A faulty step with an action has that action put into the window, so that the bad term can
      // be selected there. A negative TermIndex names no term and selects nothing. Without an
      // action there is nothing to show but the sequence panel itself.
      if (step.Action) {
        host_.UseAction(*step.Action);
        if (const auto* l = dynamic_cast<const ETarvexValidateList*>(&e); l && l->TermIndex >= 0)
          host_.SelectInvalidTerm(static_cast<int>(l->ListIndex), l->TermIndex);
      } else {
        host_.ShowPanel(wb::TPanelId::Sequence);
      }
    }
    host_.ShowAssistantError(e.Title, e.Message());
  } catch (const Exception& e) {
    // A step's action that cannot be compiled: shown like any other fault rather than ending the program.
    const int index = FaultyActionStep();
    if (index >= 0) SelectStep(index);
    host_.ShowAssistantError(u"Invalid Tarvex Sequence", e.Message());
  }
  return false;
}

// Tries the steps in order and stops at the first failure. With step 1 disabled and faulty, step 2
// valid and step 3 faulty, it returns index 2. A step without an action is passed over, so its
// absence is never reported from here.
int TFrameSequence::FaultyActionStep() const {
  for (int i = 0; i < sequence_->StepCount(); ++i) {
    const TTarvexSequenceStep& step = *sequence_->GetStep(i);
    if (!step.Enabled || !step.Action) continue;
    // Validation fills blank terms from their labels: a copy keeps the step as it is.
    const std::unique_ptr<TTarvexAction> copy = step.Action->Clone();
    try {
      copy->Validate();
    } catch (const Exception&) {
      return i;
    }
  }
  return -1;
}

bool TFrameSequence::PrepareRun() { return Validate(); }

void TFrameSequence::ActionLibraryExecute() {
  // Only a sequence that validates reaches the library; otherwise Validate has already shown the
  // fault.
  if (!Validate()) return;
  host_.ClearAssistantError();
  host_.AddSequenceToLibrary(*sequence_);
}

// ---- State.

void TFrameSequence::LoadState(TMemIniFile& Ini) {
  FileHistory->LoadFromIni(Ini, u"SequenceHistory");
  Favorites->LoadFromIni(Ini, u"SequenceFavorites");
  // Has to follow the loading of the favourites, since it rewrites the paths just read. Without a
  // remembered drive they stay as stored.
  if (!RememberedDrive.empty()) Favorites->ReplacePathPrefix(RememberedDrive, AppDrive);
  const TTarvexPrefs* prefs = host_.Prefs();
  // 1 restores the steps stored in the ini itself, 2 reopens the sequence file named there. Any
  // other value, including the 0 used when there are no preferences, restores nothing.
  const int remember = prefs != nullptr ? prefs->RememberSearchTerms : 0;
  try {
    if (remember == 1) {
      TMemoryStream stream;
      // Missing or empty data leaves the panel's sequence as it is.
      if (Ini.ReadBinaryStream(kSequenceSection, u"Sequence", stream) > 0) {
        // The stream has just been filled, so it is rewound for the reader to start at the first
        // byte.
        stream.SetPosition(0);
        TTarvexXMLReader reader(stream);
        ReadXMLFileStart(reader, u"");
        // Both root names are accepted; SaveState writes "sequencefile" through WriteSequence. Any
        // other root is ignored without a message.
        if (reader.Name == u"sequence" || reader.Name == u"sequencefile") {
          sequence_ = TTarvexSequence::CreateFromXML(reader, false);
          RebuildList(0);
        }
      }
    } else if (remember == 2) {
      const std::u16string name = Ini.ReadString(kSequenceSection, u"SequenceFile", u"");
      // Calls ReadSequenceFile directly, so a missing file does not bring up the retry question
      // while the state is loading. Its load errors are shown by that method and do not reach the
      // handler below.
      if (!name.empty()) ReadSequenceFile(RelocatePath(name), nullptr);
    }
  } catch (const std::exception&) {
    // A stored sequence that cannot be read is dropped: the panel starts empty.
  }
}

void TFrameSequence::SaveState(TMemIniFile& Ini) {
  FileHistory->SaveToIni(Ini, u"SequenceHistory");
  Favorites->SaveToIni(Ini, u"SequenceFavorites");
  const TTarvexPrefs* prefs = host_.Prefs();
  const int remember = prefs != nullptr ? prefs->RememberSearchTerms : 0;
  // The two ini keys exclude each other: storing the steps deletes the file name, and the path
  // below deletes the steps. A changed preference therefore leaves no stale entry behind, and an
  // empty sequence removes both.
  if (HasSteps() && remember == 1) {
    TMemoryStream stream;
    WriteSequence(stream, false, false);
    stream.SetPosition(0);
    Ini.WriteBinaryStream(kSequenceSection, u"Sequence", stream);
    Ini.DeleteKey(kSequenceSection, u"SequenceFile");
    return;
  }
  Ini.DeleteKey(kSequenceSection, u"Sequence");
  // An unsaved sequence has an empty fileName_; LoadState skips an empty name, so nothing is
  // reopened then.
  if (HasSteps() && remember == 2)
    Ini.WriteString(kSequenceSection, u"SequenceFile", fileName_);
  else
    Ini.DeleteKey(kSequenceSection, u"SequenceFile");
}

}  // namespace panels
