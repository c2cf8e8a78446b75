// The hand-overs and the windowless run (see TarvexSilentRun.h).
#include "core/TarvexSilentRun.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/TarvexCompileErrors.h"
#include "core/TarvexCore.h"
#include "core/TarvexRunOwner.h"
#include "core/TarvexTextSave.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexLoaders.h"
#include "model/TarvexResultsMessages.h"
#include "model/TarvexResultsXMLWrite.h"
#include "model/TarvexSearchPrefs.h"
#include "model/TarvexStrings.h"
#include "pattern/VQRegexParser.h"
#include "platform/SafeFileWriter.h"
#include "platform/eventloop.h"
#include "platform/fileinfo.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/socketmsg.h"
#include "platform/strings.h"

namespace {

constexpr char16_t kCRLF2[] = u"\r\n\r\n";

std::string NulTerminatedUtf16(std::u16string_view Text) {
  std::string Bytes;
  Bytes.reserve(Text.size() * 2 + 2);
  for (char16_t C : Text) {
    Bytes += static_cast<char>(C & 0xFF);
    Bytes += static_cast<char>(C >> 8);
  }
  Bytes.append(2, '\0');
  return Bytes;
}

std::vector<std::u16string> RunningMainWindows(const std::u16string& Folder) {
  try {
    return plat::ListRunningInstances(kMainRole, Folder);
  } catch (const Exception&) {
    return {};  // no usable runtime folder: nobody to hand over to
  }
}

std::u16string Number(int Value) { return plat::Utf8ToUtf16(std::to_string(Value)); }

std::u16string FormatText(std::u16string_view Pattern, std::u16string_view Value) {
  return ERegexParser::FormatMessage(Pattern, {Value});
}

std::u16string FormatInt(std::u16string_view Pattern, int Value) { return FormatText(Pattern, Number(Value)); }

// The line that says where a compile error lies (Step and Term are -1 when not given).
std::u16string LocationLine(int32_t Step, int32_t Term) {
  if (Step < 0 && Term < 0) return u"The action you specified on the command line is invalid.";
  if (Step < 0)
    return FormatInt(u"Search term %d in the action you specified on the command line is invalid.", Term + 1);
  if (Term < 0) return FormatInt(u"Step %d in the sequence you specified on the command line is invalid.", Step + 1);
  // The term comes first in the text, the step second.
  return ERegexParser::FormatMessage(
      u"Search term %d in step %d in the sequence you specified on the command line is invalid.",
      {Number(Term + 1), Number(Step + 1)});
}

constexpr char16_t kNoFilesMessage[] =
    u"The command line paramaters do not specify which files should be grepped.  Either specify a .tvf file on the "
    u"command line, or use the /folder, /folderrecurse, and /masks parameters to specify the files and folders to "
    u"search through.";

bool MustExist(const std::u16string& FileName, const TMessageBoxSink& Show) {
  if (plat::FileExists(FileName)) return true;
  Show(kCommandLineErrorTitle,
       FormatText(u"The file %s that you specified on the command line does not exist.", FileName));
  return false;
}

bool HasResultsMatches(const TTarvexResults& R) { return R.MatchCount > 0 || R.MatchedFileCount > 0; }

// A message line on standard error; names keep their own bytes.
void PrintLine(std::u16string_view Prefix, std::u16string_view Text) {
  const std::string Line = plat::UnicodeToFileName(std::u16string(Prefix) + std::u16string(Text)) + "\n";
  std::fwrite(Line.data(), 1, Line.size(), stderr);
}

// Prints every message of the results that the user must see on standard error, one line each: the files'
// errors in path order (naming the file), the errors of the run as a whole, the note that matches were
// dropped. True when there was an error.
bool PrintResultsMessages(const TTarvexResults& R) {
  bool Errors = false;
  std::vector<const TResultsFileSource*> Failed;
  for (const TResultsFileSource* F : R.SourceFiles)
    if (F->ErrorType != tveNone) Failed.push_back(F);
  SortFilesByPath(Failed);
  for (const TResultsFileSource* F : Failed) {
    const std::u16string Text = FileErrorMessage(*F, R.ActionType, R.TargetType);
    const std::u16string Path = VisibleLineBreaks(F->FileName);
    PrintLine(u"error: ", Text.find(F->FileName) == std::u16string::npos ? Path + u": " + Text : Text);
    Errors = true;
  }
  for (int32_t I = 0; I < R.ErrorCount(); ++I) {
    PrintLine(u"error: ", RunErrorMessage(R.GetErrorType(I), R.GetErrorText(I)));
    Errors = true;
  }
  if (const std::u16string TooMany = TooManyMatchesMessage(R); !TooMany.empty()) PrintLine(u"warning: ", TooMany);
  return Errors;
}

// Messages of the run that are no command line error print as "error: TEXT".
constexpr char16_t kErrorTitle[] = u"error";

// True when the save file names what the system's devices stand for (a descriptor, a terminal): such a name
// is written straight to, never replaced.
bool IsDeviceName(const std::u16string& FileName) {
  return FileName.starts_with(u"/dev/") || FileName.starts_with(u"/proc/");
}

// What a save name writes, by its extension: a results document (".tvr"), a sequence holding the results (".tvsr"),
// or the results as text (any other name). Both documents keep every searched file; text shows only the files that
// matched or failed.
enum class TSavedAs { Text, ResultsDocument, SequenceDocument };
TSavedAs SavedAs(const std::u16string& FileName) {
  const std::u16string Ext = plat::LowerCaseAscii(plat::ExtractFileExt(FileName));
  if (Ext == u".tvr") return TSavedAs::ResultsDocument;
  if (Ext == u".tvsr") return TSavedAs::SequenceDocument;
  return TSavedAs::Text;
}

// True when the selection's run would search FileName (an existing file): marked itself, or in a marked
// folder (recursively when the mark says so) and passing its masks and filters.
bool SelectionSearches(TTarvexFileSelection& Selection, const std::u16string& FileName) {
  std::unique_ptr<TTarvexFileSelection> Copy = TTarvexFileSelection::CreateCopy(Selection, false, true, fcmAll);
  TFSItem* Item = Copy->FindPath(FileName, false, false, true, true);
  auto* File = dynamic_cast<TFSFile*>(Item);
  if (!File) return false;
  File->UpdateIncluded(false, false, false);
  return File->Included;
}

}  // namespace

void PrintMessageBox(const std::u16string& Title, const std::u16string& Text) {
  std::u16string Body = Text;
  for (size_t At; (At = Body.find(u"\r\n")) != std::u16string::npos;) Body.replace(At, 2, u"\n");
  const std::string Line = plat::Utf16ToUtf8(Title) + ": " + plat::Utf16ToUtf8(Body) + "\n";
  std::fwrite(Line.data(), 1, Line.size(), stderr);
  std::fflush(stderr);
}

bool HandToRunningInstance(const TTarvexCommandLine& CommandLine, std::u16string_view Text,
                           std::chrono::milliseconds Timeout, const std::u16string& Folder) {
  if (!CommandLine.Reuse) return false;
  const std::string Bytes = NulTerminatedUtf16(Text);
  for (const std::u16string& Socket : RunningMainWindows(Folder)) {
    const plat::TSocketReply Reply = plat::SendSocketMessage(Socket, plat::kCopyDataCommandLine, Bytes, Timeout);
    if (Reply.Status == plat::TSendStatus::Answered && Reply.Value == plat::kCopyDataAccepted) return true;
  }
  return false;
}

bool HandOverURL(std::chrono::milliseconds Timeout, const std::u16string& Folder) {
  if (PendingURL.empty()) return false;
  const std::string Bytes = NulTerminatedUtf16(PendingURL);
  std::u16string Offered;
  for (const std::u16string& Socket : RunningMainWindows(Folder)) {
    const plat::TSocketReply Reply = plat::SendSocketMessage(Socket, plat::kCopyDataOfferURL, Bytes, Timeout);
    if (Reply.Status != plat::TSendStatus::Answered) continue;
    if (Reply.Value >= 2) return true;  // that window has shown it
    if (Reply.Value == 1) Offered = Socket;
  }
  if (Offered.empty()) return false;
  plat::SendSocketMessage(Offered, plat::kCopyDataShowURL, Bytes, Timeout);
  return true;
}

std::u16string StripTags(std::u16string_view Text) {
  std::u16string Out;
  Out.reserve(Text.size());
  size_t I = 0;
  while (I < Text.size()) {
    if (Text[I] == u'<') {
      size_t J = I + 1;
      while (J < Text.size() && Text[J] != u'<' && Text[J] != u'>') ++J;
      if (J < Text.size() && Text[J] == u'>' && J > I + 1) {
        // A line break tag keeps its line break, so that sentences and paragraphs stay apart.
        std::u16string Tag = plat::LowerCaseAscii(Text.substr(I + 1, J - I - 1));
        std::erase(Tag, u' ');
        if (Tag == u"br" || Tag == u"br/") Out += u"\r\n";
        I = J + 1;
        continue;
      }
    }
    Out += Text[I++];
  }
  return Out;
}

std::vector<std::u16string> ArchivesLeftOut(TTarvexFileSelection& Selection) {
  std::vector<std::u16string> Notes;
  // Folders only: what lies inside an archive is the archive's to enter.
  std::vector<TFSFolder*> Stack;
  for (int D = 0; D < Selection.GetDriveCount(); ++D) Stack.push_back(Selection.GetDrive(D));
  while (!Stack.empty()) {
    TFSFolder* Folder = Stack.back();
    Stack.pop_back();
    const bool Flat = Folder->Marked && !Folder->Recurse;
    for (const auto& Child : Folder->Folders) {
      auto* Archive = dynamic_cast<TFSArchive*>(Child.get());
      if (!Archive) {
        Stack.push_back(Child.get());
        continue;
      }
      // Documents stored as archives follow their folder's mark; an archive with a mark of its own is the
      // user's choice.
      if (Flat && Archive->Exists && !Archive->Marked && !Archive->Unmarked && !Archive->IsDocument() &&
          IsArchiveSearched(&Selection, Archive))
        Notes.push_back(u"The archive " + VisibleLineBreaks(Archive->GetPath(false)) +
                        u" is not searched: the folder " + VisibleLineBreaks(Folder->GetPath(false)) +
                        u" is searched without its subfolders, and archives are entered like subfolders (use "
                        u"/folderrecurse, or name the archive with /file).");
    }
  }
  std::sort(Notes.begin(), Notes.end());
  return Notes;
}

std::vector<std::u16string> HiddenFilesLeftOut(TTarvexFileSelection& Selection) {
  std::vector<std::u16string> Notes;
  // A file is hidden when its name or a folder's on its path starts with a dot; archives keep their own items.
  std::vector<std::pair<TFSFolder*, bool>> Stack;
  for (int D = 0; D < Selection.GetDriveCount(); ++D) Stack.emplace_back(Selection.GetDrive(D), false);
  while (!Stack.empty()) {
    const auto [Folder, InHidden] = Stack.back();
    Stack.pop_back();
    for (const auto& File : Folder->Files)
      if (File->Marked && (InHidden || File->Name.starts_with(u".")))
        Notes.push_back(u"The file " + VisibleLineBreaks(File->GetPath(false)) +
                        u" is not searched: it is hidden (its name or a folder's on its path starts with a dot), and "
                        u"hidden files are left out (turn on the preference HiddenFiles, \"Show hidden files and "
                        u"folders\", to search them).");
    for (const auto& Child : Folder->Folders)
      if (!dynamic_cast<TFSArchive*>(Child.get()))
        Stack.emplace_back(Child.get(), InHidden || Child->Name.starts_with(u"."));
  }
  std::sort(Notes.begin(), Notes.end());
  return Notes;
}

bool CheckAction(TTarvexCommandLine& CL, const TMessageBoxSink& Show) {
  if (!CL.ActionFile.empty()) {
    if (!MustExist(CL.ActionFile, Show)) return false;
    std::unique_ptr<TTarvexFileSelection> Selection;
    std::unique_ptr<TTarvexAction> Loaded;
    LoadNamedStoredFile(CL.ActionFile, [&] { LoadActionFile(CL.ActionFile, nullptr, Selection, Loaded); });
    CL.ActionFile.clear();
    CL.Action = std::move(Loaded);
    if (!CL.FileSelection && Selection) CL.FileSelection = std::move(Selection);
  }
  try {
    CL.Action->Validate();
  } catch (const ETarvexValidate& E) {
    const auto* List = dynamic_cast<const ETarvexValidateList*>(&E);
    const std::u16string Line =
        List ? FormatInt(u"Search term %d in the action you specified on the command line is invalid.",
                         List->TermIndex + 1)
             : u"The action you specified on the command line is invalid.";
    Show(kCommandLineErrorTitle, Line + kCRLF2 + E.Title + kCRLF2 + StripTags(E.Message()));
    return false;
  }
  return true;
}

bool CheckSequence(TTarvexCommandLine& CL, const TMessageBoxSink& Show) {
  if (!CL.SequenceFile.empty()) {
    if (!MustExist(CL.SequenceFile, Show)) return false;
    std::unique_ptr<TTarvexSequence> Loaded;
    LoadNamedStoredFile(CL.SequenceFile, [&] { LoadSequenceFile(CL.SequenceFile, nullptr, Loaded, false); });
    CL.SequenceFile.clear();
    CL.Sequence = std::move(Loaded);
  }
  try {
    CL.Sequence->Validate();
  } catch (const ETarvexValidate& E) {
    std::u16string Line = u"The sequence you specified on the command line is invalid.";
    if (const auto* S = dynamic_cast<const ETarvexValidateSequence*>(&E)) {
      int Position = 0;
      for (size_t I = 0; I < CL.Sequence->Steps.size(); ++I)
        if (CL.Sequence->Steps[I].get() == S->Step) Position = static_cast<int>(I) + 1;
      Line = FormatInt(u"Step %d in the sequence you specified on the command line is invalid.", Position);
    }
    Show(kCommandLineErrorTitle, Line + kCRLF2 + E.Title + kCRLF2 + StripTags(E.Message()));
    return false;
  }
  return true;
}

bool CheckFolderMasks(TFSFolder& Root, const TMessageBoxSink& Show) {
  // Depth first without recursion: a folder, then its subfolders (archives included) in order.
  std::vector<TFSFolder*> Stack{&Root};
  while (!Stack.empty()) {
    TFSFolder* Folder = Stack.back();
    Stack.pop_back();
    if (Folder->Marked) {
      bool InInclude = false;
      std::u16string ErrorText;
      int Pos = 0, Len = 0;
      if (!Folder->CheckMasks(InInclude, ErrorText, false, Pos, Len)) {
        Show(kCommandLineErrorTitle, u"Invalid file mask." + std::u16string(kCRLF2) + ErrorText);
        return false;
      }
    }
    if (!Folder->HasMarks) continue;
    for (size_t I = Folder->Folders.size(); I-- > 0;) Stack.push_back(Folder->Folders[I].get());
  }
  return true;
}

bool CheckFileSelection(TTarvexCommandLine& CL, const TMessageBoxSink& Show) {
  if (!CL.FileSelectionFile.empty()) {
    if (!MustExist(CL.FileSelectionFile, Show)) return false;
    std::unique_ptr<TTarvexFileSelection> Loaded;
    LoadNamedStoredFile(CL.FileSelectionFile, [&] { LoadFileSelectionFile(CL.FileSelectionFile, nullptr, Loaded); });
    CL.FileSelectionFile.clear();
    CL.Results.reset();
    CL.FileSelection = std::move(Loaded);
  } else if (!CL.FileSelection) {
    Show(kCommandLineErrorTitle, kNoFilesMessage);
    return false;
  }
  TTarvexFileSelection& S = *CL.FileSelection;
  if (!S.HasMarks() && !(S.ImportList && S.ImportList->HasListings())) {
    // The names given that do not exist are why nothing is left to search.
    Show(kCommandLineErrorTitle, kNoFilesMessage + CL.MissingNamesText());
    return false;
  }
  for (auto& Drive : S.Drives)
    if (!CheckFolderMasks(*Drive, Show)) return false;
  if (S.Network && !CheckFolderMasks(*S.Network, Show)) return false;
  return true;
}

namespace {

// One windowless run: the state RunSilent's steps share.
class TSilentRun {
 public:
  TSilentRun(TTarvexCommandLine& CL, const TSilentRunOptions& Options) : cl_(CL), options_(Options) {}
  // The results outlive the run: they must not call into what it set the text aside in.
  ~TSilentRun() { StopSettingTextAside(); }
  int Run();

 private:
  void Box(const std::u16string& Title, const std::u16string& Text) {
    boxShown_ = true;
    options_.ShowMessage(Title, Text);
  }
  int Fail(const std::u16string& Text) {
    Box(kCommandLineErrorTitle, Text);
    return 2;
  }
  // Fail for the steps that answer whether the run may go on.
  bool Refuse(const std::u16string& Text) {
    Fail(Text);
    return false;
  }
  // The preferences, the cache folder, the undo history and the checks of the run's own settings; false after a
  // box.
  bool CheckRunSetup();
  // Connects to the undo manager when the run backs files up and keeps an undo history; false after a box.
  bool ConnectUndoManager(plat::TEventLoop& Loop);
  // A run saved as text keeps only the files its text shows.
  void KeepOnlyShownResults(TTarvexCore& Core);
  // A run whose only output is its text save sets each finished file's lines aside (see TSpilledResultsText).
  void SetTextAside(TTarvexCore& Core, TExecutionMode Mode);
  // Ends the setting aside before the save reads what was set aside.
  void StopSettingTextAside();
  bool Checks();
  bool CheckSaveFile();
  bool Compile(TTarvexCore& Core);
  // Folds what killed runs left beside the history into it, then starts this run's journal; false after a box.
  bool StartJournal(TTarvexCore& Core);
  void RunFinished(TTarvexCore& Core, plat::TEventLoop& Loop);
  void Save();
  int ExitStatus() const;

  TTarvexCommandLine& cl_;
  const TSilentRunOptions& options_;
  bool boxShown_ = false;
  // The notes of archives the selection left out (ArchivesLeftOut), for standard error and the text save.
  std::vector<std::u16string> leftOut_;
  // The notes of files named on the command line that the listing leaves out as hidden (HiddenFilesLeftOut).
  std::vector<std::u16string> hiddenLeftOut_;
  std::unique_ptr<TSpilledResultsText> spilled_;
};

bool TSilentRun::Checks() {
  const TMessageBoxSink Show = [this](const std::u16string& T, const std::u16string& X) { Box(T, X); };
  const bool HasAction = cl_.Action || !cl_.ActionFile.empty();
  const bool HasSequence = cl_.Sequence || !cl_.SequenceFile.empty();
  if (HasAction && HasSequence) {
    Fail(
        u"You specified both an action and a sequence to be executed on the command line.  Please specify an action "
        u"or a sequence but not both.");
    return false;
  }
  if (HasAction) return CheckAction(cl_, Show) && CheckFileSelection(cl_, Show);
  if (HasSequence) {
    if (!CheckSequence(cl_, Show)) return false;
    if (cl_.Sequence->UsesFileSelector() && !CheckFileSelection(cl_, Show)) return false;
    if (!cl_.FileSelection) cl_.FileSelection = std::make_unique<TTarvexFileSelection>(false, false);
    return true;
  }
  Fail(
      u"You specified the /silent command line parameter, but you did not specify an action or sequence to be "
      u"executed.");
  return false;
}

// The save file is checked before anything runs: a run that changes files must not find out only at its end
// that its results cannot be written, nor write its results over a file it searches.
bool TSilentRun::CheckSaveFile() {
  if (cl_.SaveFile.empty()) return true;
  const std::u16string& Save = cl_.SaveFile;
  plat::TFileStatus Status;
  if (plat::GetFileStatus(Save, Status)) {
    if (Status.IsFolder) {
      Fail(FormatText(u"The file %s that you specified with /save is a folder.", Save));
      return false;
    }
    if (!Status.IsRegular) return true;  // a device, a pipe, a terminal: written straight to
    std::vector<TTarvexFileSelection*> Selections{cl_.FileSelection.get()};
    if (cl_.Sequence)
      for (int32_t I = 0; I < cl_.Sequence->StepCount(); ++I)
        Selections.push_back(cl_.Sequence->GetStep(I)->FileSelection.get());
    // The name given, and the file it leads to through links.
    std::vector<std::u16string> Names{Save};
    try {
      const std::u16string Real = plat::FileNameToUnicode(plat::ResolveOwnLinkChain(plat::UnicodeToFileName(Save)));
      if (Real != Save) Names.push_back(Real);
    } catch (const Exception&) {
      // A loop of links: the writer refuses it later with its reason.
    }
    for (TTarvexFileSelection* Selection : Selections)
      for (const std::u16string& Name : Names)
        if (Selection && SelectionSearches(*Selection, Name)) {
          Fail(
              FormatText(u"The file %s that you specified with /save is one of the files to be searched.  Save the "
                         u"results into a file that the run does not search.",
                         Save));
          return false;
        }
    return true;
  }
  if (IsDeviceName(Save)) return true;
  const std::u16string Folder = plat::ExtractFilePath(Save);
  if (!plat::GetFileStatus(Folder.empty() ? u"." : Folder, Status) || !Status.IsFolder) {
    Fail(FormatText(u"The folder of the file %s that you specified with /save does not exist.", Save));
    return false;
  }
  return true;
}

bool TSilentRun::Compile(TTarvexCore& Core) {
  try {
    Core.Compile();
    return true;
  } catch (const ESearchTextException& E) {
    const TTarvexAction* Compiled = cl_.Action.get();
    if (cl_.Sequence && E.Step >= 0 && E.Step < cl_.Sequence->StepCount())
      Compiled = cl_.Sequence->GetStep(E.Step)->Action.get();
    const bool Collect = Compiled && Compiled->ActionType == atCollect;
    cl_.ErrorText = LocationLine(E.Step, E.TermIndex) + kCRLF2 +
                    SearchTextErrorMessage(E, Collect ? TPairBoxText::Collection : TPairBoxText::Replacement, Collect);
    Box(kCommandLineErrorTitle, cl_.ErrorText);
  } catch (const EQVXRegexParser& E) {
    Box(kCommandLineErrorTitle, LocationLine(E.Step, E.TermIndex) + kCRLF2 + E.Message());
  } catch (const Exception& E) {
    Box(kErrorTitle, E.Message());
  }
  return false;
}

bool TSilentRun::StartJournal(TTarvexCore& Core) {
  const bool KeepsUndo =
      !cl_.NoUndo &&
      (cl_.Sequence ? cl_.Sequence->NeedsBackups() : cl_.Action->ModifiesFiles() && cl_.Action->BackupType != btNone);
  const std::u16string History = cl_.UndoHistoryFile.empty() ? options_.DefaultUndoHistoryFile : cl_.UndoHistoryFile;
  if (!KeepsUndo || History.empty()) return true;
  try {
    // What a killed run with this history left goes into the history first (its temporaries removed), so that
    // every file it changed can be undone.
    if (cl_.NoUndoManager) {
      TUndoJournal::FoldInto(History);
    } else if (cl_.UndoClient) {
      std::vector<std::u16string> Folded;
      if (std::unique_ptr<TUndoAction> Left = TUndoJournal::Recover(History, Folded)) {
        if (cl_.UndoClient->WaitIdle() && !cl_.UndoClient->AddAction(std::move(Left))) TUndoJournal::Discard(Folded);
      } else {
        TUndoJournal::Discard(Folded);
      }
    }
    Core.EditSetup().Journal = std::make_unique<TUndoJournal>(History);
  } catch (const Exception& E) {
    Box(kErrorTitle, StoredFileErrorText(History, E));
    return false;
  }
  return true;
}

void TSilentRun::RunFinished(TTarvexCore& Core, plat::TEventLoop& Loop) {
  if (Core.RunSequence()) {
    if (Core.IsRunning()) {
      Core.NextStep();
      if (Core.IsRunning()) return;
    }
  } else {
    cl_.Results.reset();
    cl_.RunSelection.reset();
    cl_.FileSelection.reset();
    std::unique_ptr<TTarvexResults> Taken;
    std::shared_ptr<TTarvexFileSelection> Searched;
    Core.DetachResults(Taken, Searched);
    cl_.RunSelection = std::move(Searched);
    cl_.Results = std::move(Taken);
    if (cl_.RunSelection) leftOut_ = ArchivesLeftOut(*cl_.RunSelection);
    leftOut_.insert(leftOut_.end(), hiddenLeftOut_.begin(), hiddenLeftOut_.end());
  }
  cl_.Finished = true;
  const TTarvexAction* Ran = Core.RunAction();
  if (!cl_.NoUndo && Ran && Ran->ModifiesFiles() && Ran->BackupType != btNone) {
    // The journal goes only once the history (or the manager) holds the action.
    bool Kept = true;
    if (cl_.NoUndoManager) {
      try {
        Core.SaveUndoToFile(cl_.UndoHistoryFile);
      } catch (const Exception& E) {
        Kept = false;
        Box(kErrorTitle, FormatText(u"The undo history could not be saved to the file %s.", cl_.UndoHistoryFile) +
                             kCRLF2 + E.Message());
      }
    } else if (std::unique_ptr<TUndoAction> Undo = Core.TakeUndoAction(); Undo && cl_.UndoClient) {
      Kept = cl_.UndoClient->WaitIdle() && !cl_.UndoClient->AddAction(std::move(Undo));
    } else if (Undo) {
      Kept = false;
    }
    if (Kept && Core.EditSetup().Journal) Core.EditSetup().Journal->Finish();
  }
  if (Core.RunSequence()) {
    std::unique_ptr<TTarvexResults> Taken;
    std::shared_ptr<TTarvexFileSelection> Searched;
    Core.DetachResults(Taken, Searched);
  }
  Loop.Quit();
}

void TSilentRun::Save() {
  TRunResultsSave What;
  What.FileName = cl_.SaveFile;
  What.Encoding = cl_.SaveEncoding;
  What.Options = cl_.HasResultsOptions ? cl_.ResultsOptions : DefaultResultsOptions();
  What.Sequence = cl_.Sequence.get();
  What.Action = cl_.Action.get();
  What.Results = &cl_.Results;
  What.Selection = &cl_.RunSelection;
  What.Warnings = leftOut_;
  What.Spilled = spilled_.get();
  SaveRunResults(What);
}

int TSilentRun::ExitStatus() const {
  if (boxShown_) return 2;
  bool Matches = false, Errors = false;
  const auto Look = [&](const TTarvexResults& R) {
    Errors = PrintResultsMessages(R) || Errors;
    Matches = Matches || HasResultsMatches(R);
  };
  if (cl_.Sequence) {
    for (int32_t I = 0; I < cl_.Sequence->StepCount(); ++I)
      if (const TTarvexResults* R = cl_.Sequence->GetStep(I)->Results.get()) Look(*R);
  } else if (cl_.Results) {
    Look(*cl_.Results);
  }
  for (const std::u16string& Note : leftOut_) PrintLine(u"warning: ", Note);
  if (Errors) return 2;
  return Matches ? 0 : 1;
}

bool TSilentRun::CheckRunSetup() {
  TTarvexSearchPrefs& Prefs = SearchPrefs();
  Prefs.Load();
  Prefs.CloseIniFile(false);
  if (cl_.NoCache)
    Prefs.DisableCache();
  else if (!Prefs.CreateCacheFolder())
    return Refuse(
        u"The conversion cache folder specified on the File Formats tab in the preferences could not be "
        u"created.");
  if (!cl_.UndoHistoryFile.empty()) {
    const std::u16string Folder = plat::ExtractFilePath(cl_.UndoHistoryFile);
    plat::TFileStatus Status;
    if (!plat::GetFileStatus(Folder, Status) || !Status.IsFolder)
      return Refuse(FormatText(
          u"The path %s that you specified for the undo history file points to a folder that does not exist.",
          cl_.UndoHistoryFile));
  }
  if (cl_.NoUndoManager && cl_.UndoHistoryFile.empty())
    return Refuse(
        u"When using /noundomanager you need to specify the full path to the .tvu file to save the undo "
        u"history.  Use /noundo if you do not want to save the undo history at all.");
  // The history this run adds to must be readable before any file changes: one that is truncated, invalid or
  // of a newer version would otherwise be replaced at the end and every earlier action lost.
  if (cl_.NoUndoManager && !cl_.NoUndo && plat::FileExists(cl_.UndoHistoryFile)) {
    try {
      TTarvexUndo::CreateFromFile(cl_.UndoHistoryFile);
    } catch (const Exception& E) {
      return Refuse(StoredFileErrorText(cl_.UndoHistoryFile, E));
    }
  }
  return Checks() && CheckSaveFile();
}

bool TSilentRun::ConnectUndoManager(plat::TEventLoop& Loop) {
  const bool UsesUndoManager = !cl_.NoUndo && !cl_.NoUndoManager &&
                               ((cl_.Sequence && cl_.Sequence->NeedsBackups()) ||
                                (!cl_.Sequence && cl_.Action->ModifiesFiles() && cl_.Action->BackupType != btNone));
  if (!UsesUndoManager) return true;
  cl_.UndoClient = std::make_unique<TTarvexUndoClient>(
      Loop, cl_.UndoHistoryFile,
      [this](TTarvexUndoClient&) {
        cl_.UndoConnected = true;
        cl_.UndoFailed = false;
      },
      [this](TTarvexUndoClient&, const std::u16string& ErrorText, std::u16string& PendingName) {
        cl_.UndoFailed = true;
        Box(kCommandLineErrorTitle, ErrorText);
        PendingName.clear();
      });
  if (!cl_.UndoClient->WaitConnected([this] { return cl_.UndoConnected; }, options_.UndoConnectTimeout)) {
    cl_.UndoClient.reset();
    return Refuse(std::u16string(u"Unable to connect to the undo manager.  Try closing all Tarvex instances and then "
                                 u"restart Tarvex.") +
                  kCRLF2 +
                  u"If this problem persist, and you do not get any error messages other than this one, try deleting "
                  u"your Tarvex Undo Histroy file.  It may have become excessively large.  It is saved in your \"My "
                  u"Documents\" folder by default.");
  }
  // The manager opens the history as the client connects. One it cannot read (truncated, invalid, of a newer
  // version) refuses the run before any file changes, as without the manager: its error, which carries the
  // reader's message, was shown by the error callback.
  if (!cl_.UndoClient->WaitIdle(options_.UndoConnectTimeout) || cl_.UndoFailed) {
    const bool Told = cl_.UndoFailed;
    cl_.UndoClient.reset();
    return Told ? false : Refuse(u"The undo manager did not open the undo history in time.");
  }
  return true;
}

void TSilentRun::KeepOnlyShownResults(TTarvexCore& Core) {
  // Text shows only the files that matched or failed, and so does the exit status: the record of every other
  // searched file would only be carried to the end of the run.
  if (cl_.Sequence || SavedAs(cl_.SaveFile) != TSavedAs::Text) return;
  Core.RunResults()->KeepsEmptyFiles = false;
  // Nor does it show a file's date or size, and a plain search reads them nowhere else (file placeholders,
  // grouped entries in date order and written targets do): the listing need not read them.
  const bool FilePlaceholders = Core.CompiledPlaceholders() && !Core.CompiledPlaceholders()->Empty(plFile);
  const TTarvexAction& A = *Core.RunAction();
  if (A.ActionType == atSearch && !Core.RunResults()->GroupMatches && !FilePlaceholders)
    Core.WorkingSelection()->SkipsFileInfo = true;
  // A list of files saved as text is their paths alone; it needs no status when nothing is written from the
  // files either (a preview, or no target). The listing's kind stands for the file, as it does for find by name.
  if (A.ActionType == atFind && (cl_.Preview || A.TargetType == ttNone) && !Core.RunResults()->GroupMatches &&
      !FilePlaceholders)
    Core.WorkingSelection()->SkipsFileInfo = true;
}

void TSilentRun::SetTextAside(TTarvexCore& Core, TExecutionMode Mode) {
  // Only a single action's text is made file by file (a sequence's steps and the documents need every record),
  // only when nothing is written (targets and undo point at matches), and not when the run groups matches (the
  // end of such a run prunes and counts them again).
  if (!options_.SetsTextAside || cl_.Sequence || cl_.SaveFile.empty() || SavedAs(cl_.SaveFile) != TSavedAs::Text ||
      Mode == emExecute)
    return;
  const TTarvexAction& A = *Core.RunAction();
  TTarvexResults* Results = Core.RunResults();
  if (A.ModifiesFiles() || A.HasCollectedTarget() || Results->GroupMatches) return;
  spilled_ = std::make_unique<TSpilledResultsText>(cl_.SaveEncoding, SaveFolderOf(cl_.SaveFile));
  Results->OnSourceAdded = [Spilled = spilled_.get(), Results](TResultsFileSource& File) {
    Spilled->Take(*Results, File);
  };
  // A file's parts stay well below the memory limit, so that the limit trips only for what is really held.
  Results->PartBytes = std::min(options_.TextAsidePartBytes, Results->MemoryLimitMegabytes * 1048576 / 8);
  Results->OnSourcePart = [Spilled = spilled_.get()](const TResultsFileSource& File, size_t Count) {
    return Spilled->TakePart(File, Count);
  };
  Results->OnSourcePartsVoid = [Spilled = spilled_.get()](const TResultsFileSource& File) { Spilled->VoidParts(File); };
}

void TSilentRun::StopSettingTextAside() {
  // Under the write lock, as every call of the hook: a worker the run gave up on may still hand a file over.
  if (!spilled_ || !cl_.Results) return;
  cl_.Results->Lock.BeginWrite();
  cl_.Results->OnSourceAdded = nullptr;
  cl_.Results->OnSourcePart = nullptr;
  cl_.Results->OnSourcePartsVoid = nullptr;
  cl_.Results->Lock.EndWrite();
}

int TSilentRun::Run() {
  if (!cl_.ErrorText.empty()) return Fail(cl_.ErrorText);
  if (cl_.Preview && cl_.SaveFile.empty())
    return Fail(
        u"You specified the /preview and /silent parameters without the /save parameter.  This is not useful, as a "
        u"preview has no effect besides gathering results.  Either remove the /silent parameter to display the "
        u"results in Tarvex, or add the /save parameter to save the results into a file.");
  try {
    if (!CheckRunSetup()) return 2;
    if (!cl_.Sequence && cl_.FileSelection && !SearchPrefs().HiddenFiles)
      hiddenLeftOut_ = HiddenFilesLeftOut(*cl_.FileSelection);

    plat::TEventLoop Loop;
    plat::SetMainThreadDispatcher(&Loop);
    struct TDispatcherReset {
      ~TDispatcherReset() { plat::SetMainThreadDispatcher(nullptr); }
    } DispatcherReset;
    TTarvexCore Core;
    TTarvexRunOwner Owner(Loop, Core, [&] { RunFinished(Core, Loop); });
    Owner.GiveUpDelay = options_.GiveUpDelay;
    if (cl_.Sequence)
      Core.SetSequence(cl_.Sequence.get());
    else
      Core.SetAction(*cl_.Action);
    Core.SetFileSelection(*cl_.FileSelection);

    if (!ConnectUndoManager(Loop)) return 2;
    if (!StartJournal(Core)) {
      cl_.UndoClient.reset();
      return 2;
    }
    if (options_.OnCoreReady) options_.OnCoreReady(Core);
    if (!Compile(Core)) {
      cl_.UndoClient.reset();
      return 2;
    }
    Core.EditSetup().NoUndo = cl_.NoUndo;
    KeepOnlyShownResults(Core);
    TExecutionMode Mode = emQuick;
    if (cl_.Preview)
      Mode = emPreview;
    else if (cl_.Execute && !cl_.SaveFile.empty())
      Mode = emExecute;
    SetTextAside(Core, Mode);
    Core.Start(Mode);
    if (!cl_.Finished) Loop.Run();
    StopSettingTextAside();
    if (!cl_.SaveFile.empty()) Save();
    cl_.UndoClient.reset();
  } catch (const Exception& E) {
    cl_.UndoClient.reset();
    Box(kErrorTitle, E.Message());
  }
  return ExitStatus();
}

}  // namespace

int RunSilent(TTarvexCommandLine& CommandLine, const TSilentRunOptions& Options) {
  return TSilentRun(CommandLine, Options).Run();
}

void SaveRunResults(TRunResultsSave& What) {
  const TSavedAs Kind = SavedAs(What.FileName);
  const TResultsOptions& Options = What.Options;
  const auto SelectionHooks = [](TTarvexFileSelection* Selection) {
    TResultsSelectionHooks Hooks;
    if (Selection)
      Hooks.Write = [Selection](TTarvexXMLWriter& Writer) {
        Writer.WriteOpeningTag("fileselection");
        Selection->SaveToXML(Writer, fssResults);
        Writer.WriteClosingTag("fileselection");
      };
    return Hooks;
  };
  if (Kind == TSavedAs::ResultsDocument) {
    if (What.Sequence) {
      // The last step that ran, with its own action and the files it searched.
      for (int32_t I = What.Sequence->StepCount(); I-- > 0;) {
        TTarvexSequenceStep* Step = What.Sequence->GetStep(I);
        if (!Step->Results || !Step->Action) continue;
        const TResultsSelectionHooks Hooks = SelectionHooks(Step->FileSelection.get());
        SaveResultsFile(What.FileName, *Step->Results, Options, *Step->Action, &Hooks);
        return;
      }
      throw Exception(u"The sequence produced no results to save.");
    }
    const TResultsSelectionHooks Hooks = SelectionHooks(What.Selection->get());
    SaveResultsFile(What.FileName, **What.Results, Options, *What.Action, &Hooks);
  } else if (Kind == TSavedAs::SequenceDocument) {
    if (What.Sequence) {
      What.Sequence->SaveToFile(What.FileName, true);
      return;
    }
    // A single action is saved as a sequence of one step holding its results.
    TTarvexSequence One(nullptr, What.Action->Clone());
    One.GetStep(0)->SetResults(**What.Selection, std::move(*What.Results));
    One.SaveToFile(What.FileName, true);
    // The step's copy of the selection took the results' items over: both come back together.
    *What.Results = std::move(One.GetStep(0)->Results);
    *What.Selection = std::move(One.GetStep(0)->FileSelection);
  } else if (What.Sequence) {
    std::u16string Text;
    for (int32_t I = 0; I < What.Sequence->StepCount(); ++I)
      if (const TTarvexResults* R = What.Sequence->GetStep(I)->Results.get()) Text += ResultsAsText(*R);
    WriteEncoded(What.FileName, Text, What.Encoding);
  } else {
    SaveResultsText(What.FileName, **What.Results, What.Encoding, What.Warnings, What.Spilled);
  }
}
