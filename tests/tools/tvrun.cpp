// tvrun: runs a stored action or sequence over a file selection with the run controller, on the plain event
// loop, and writes the results document or lists the matched files.
//
//   tvrun [--execute|--quick] [--threads N] [--per-drive] [--times] [--archives] [--documents] [--undo FILE]
//         [--undo-manager FILE] ACTION SELECTION [OUT]
//
// ACTION is a stored action (or a results document holding one), or a sequence (".tvsa", ".tvsr"). SELECTION is
// a stored file selection, or a folder, which is then searched with all its subfolders. Without OUT each
// matched file is printed as its path, a tab and its match count; with OUT the results document is written
// there (for a sequence: the sequence with every step's results). Errors of the run and of files go to
// standard error. --threads sets the minimum of workers (1: single-thread mode), --per-drive gives each drive
// a worker of its own, --times prints the listing and searching times to standard error, --archives knows archives
// and compressed files by their usual extensions and searches inside them (a folder selection), --documents reads
// documents (Word, WordPerfect, Write, Lotus, Quattro Pro, PDF) through the converters by the default conversion
// masks. SIGINT or SIGTERM
// aborts the run; threads that do not end within ten seconds are given up on. --undo adds the run's undo record
// (the files an execute run wrote, with their backups) in front of the undo history in FILE; --undo-manager
// hands it to the undo manager for the history FILE instead (as the main program's undo client does), starting
// the manager when none runs.
//
// Exit status: 0 the run ended, 1 it ended with overall errors (aborted, stopped), 2 bad arguments, a file
// that cannot be loaded or an action that does not compile.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "convert/TarvexConvertCore.h"
#include "convert/TarvexConvertPrefs.h"
#include "core/TarvexCore.h"
#include "core/TarvexRunOwner.h"
#include "core/TarvexThread.h"
#include "core/TarvexUndoClient.h"
#include "managers/UndoClient.h"
#include "model/TarvexArchive.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexLoaders.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/eventloop.h"
#include "platform/fileinfo.h"
#include "platform/strings.h"
#include "platform/sysinfo.h"

namespace {

using Clock = std::chrono::steady_clock;

int Usage() {
  std::cerr << "usage: tvrun [--execute|--quick] [--threads N] [--per-drive] [--times] [--archives] [--documents] "
               "[--undo FILE] ACTION SELECTION [OUT]\n";
  return 2;
}

bool EndsWithIgnoringCase(const std::string& Text, const std::string& Tail) {
  if (Text.size() < Tail.size()) return false;
  for (size_t i = 0; i < Tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(Text[Text.size() - Tail.size() + i])) != Tail[i]) return false;
  return true;
}

std::string U8(const std::u16string& S) { return plat::Utf16ToUtf8(S); }

// A selection that marks Folder with all its subfolders.
std::unique_ptr<TTarvexFileSelection> FolderSelection(const std::u16string& Folder, bool Archives) {
  auto S = std::make_unique<TTarvexFileSelection>(true, false);
  S->SearchArchives = Archives;
  auto* F = dynamic_cast<TFSFolder*>(S->FindPath(Folder, true, false, true, true));
  if (!F) throw Exception(u"The folder cannot be found: " + Folder);
  F->Marked = F->Recurse = true;
  F->UpdateIncluded(true, false, false);
  return S;
}

void PrintErrors(const TTarvexResults& Results) {
  for (int32_t i = 0; i < Results.ErrorCount(); ++i)
    std::cerr << "error: " << ErrorTypeTable.Word(Results.GetErrorType(i)) << ' ' << U8(Results.GetErrorText(i))
              << '\n';
  for (const TResultsFileSource* F : Results.SourceFiles)
    if (F->ErrorType != tveNone)
      std::cerr << U8(F->FileName) << ": " << ErrorTypeTable.Word(F->ErrorType) << ' ' << U8(F->ErrorText) << '\n';
}

// In path order, whatever order the workers finished the files in.
void PrintMatched(const TTarvexResults& Results) {
  std::vector<std::pair<std::string, int64_t>> Lines;
  for (const TResultsFileSource* F : Results.SourceFiles)
    if (F->Matched) Lines.emplace_back(U8(F->FileName), F->MatchCount());
  std::sort(Lines.begin(), Lines.end());
  std::string Out;
  for (const auto& [Name, Count] : Lines) Out += Name + '\t' + std::to_string(Count) + '\n';
  std::fwrite(Out.data(), 1, Out.size(), stdout);
}

// The defaults, with archives and compressed files known by their usual extensions when asked for, and documents
// by the default conversion masks.
class TRunPrefs : public TTarvexSearchPrefsDefaults {
 public:
  bool Archives = false;
  std::unique_ptr<TTarvexConvertPrefs> Documents;
  TArchiveFormat ArchiveFormatOf(std::u16string_view, std::u16string_view Name) override {
    return Archives ? DefaultArchiveFormatOfName(Name) : afNone;
  }
  TConvertFileFormat ConvertFormatOf(std::u16string_view Path, std::u16string_view Name,
                                     TArchiveFormat ArchiveFormat) override {
    return Documents ? Documents->ConvertFormatOf(Path, Name, ArchiveFormat) : cffNone;
  }
  bool FailsAsBinary(TConvertFileFormat Format) override { return Documents && Documents->FailsAsBinary(Format); }
};

}  // namespace

// The run's undo record through the undo manager's client; false when the manager did not take it.
bool HandToUndoManager(plat::TEventLoop& Loop, TTarvexCore& Core, const std::u16string& History) {
  InstallUndoManagerClient();
  bool Connected = false;
  TTarvexUndoClient Client(
      Loop, History, [&](TTarvexUndoClient&) { Connected = true; },
      [](TTarvexUndoClient&, const std::u16string& Text, std::u16string& Pending) {
        std::cerr << "tvrun: " << U8(Text) << '\n';
        Pending.clear();
      });
  std::unique_ptr<TUndoAction> Undo = Core.TakeUndoAction();
  if (!Undo) return true;
  if (!Client.WaitConnected([&] { return Connected; }, kUndoConnectTimeout) || !Client.WaitIdle()) {
    std::cerr << "tvrun: the undo manager cannot be reached\n";
    return false;
  }
  if (Client.AddAction(std::move(Undo))) {
    std::cerr << "tvrun: the undo manager did not take the action\n";
    return false;
  }
  return Client.WaitIdle();
}

int main(int argc, char** argv) {
  TExecutionMode Mode = emPreview;
  int Threads = std::min(plat::ProcessorCount(), 8);
  bool PerDrive = false, Times = false, Archives = false, Documents = false;
  std::string UndoFile, UndoManagerFile;
  std::vector<std::string> Args;
  for (int i = 1; i < argc; ++i) {
    const std::string A = argv[i];
    if (A == "--execute") {
      Mode = emExecute;
    } else if (A == "--quick") {
      Mode = emQuick;
    } else if (A == "--threads" && i + 1 < argc) {
      Threads = std::atoi(argv[++i]);
      if (Threads < 1) return Usage();
    } else if (A == "--per-drive") {
      PerDrive = true;
    } else if (A == "--times") {
      Times = true;
    } else if (A == "--archives") {
      Archives = true;
    } else if (A == "--documents") {
      Documents = true;
    } else if (A == "--undo" && i + 1 < argc) {
      UndoFile = argv[++i];
    } else if (A == "--undo-manager" && i + 1 < argc) {
      UndoManagerFile = argv[++i];
    } else if (A.size() > 1 && A[0] == '-') {
      return Usage();
    } else {
      Args.push_back(A);
    }
  }
  if (Args.size() < 2 || Args.size() > 3) return Usage();

  TRunPrefs Prefs;
  Prefs.Archives = Archives;
  if (Documents) {
    Prefs.Documents = std::make_unique<TTarvexConvertPrefs>();
    Prefs.Documents->LoadDefaults();
  }
  Prefs.GrepThreadsMin = Threads;
  Prefs.GrepThreadsLocalDrives = PerDrive;
  Prefs.GrepThreadsNetworkDrives = PerDrive;
  TSearchPrefsScope Scope(Prefs);
  InstallConverterFactory();

  // Relative names are taken from the current folder (selections hold absolute paths only).
  const auto Absolute = [](const std::string& Name) {
    return plat::FileNameToUnicode(std::filesystem::absolute(Name).lexically_normal().string());
  };
  const std::u16string ActionName = Absolute(Args[0]);
  std::u16string SelectionName = Absolute(Args[1]);
  while (SelectionName.size() > 1 && SelectionName.back() == u'/') SelectionName.pop_back();
  const bool IsSequence = EndsWithIgnoringCase(Args[0], ".tvsa") || EndsWithIgnoringCase(Args[0], ".tvsr");
  std::unique_ptr<TTarvexSequence> Sequence;
  std::unique_ptr<TTarvexAction> Action;
  std::unique_ptr<TTarvexFileSelection> Selection;
  try {
    if (IsSequence) {
      LoadSequenceFile(ActionName, nullptr, Sequence, EndsWithIgnoringCase(Args[0], ".tvsr"));
      Sequence->ClearResults();
    } else {
      std::unique_ptr<TTarvexFileSelection> Ignored;
      LoadActionFile(ActionName, nullptr, Ignored, Action);
    }
    plat::TFileStatus Status;
    if (plat::GetFileStatus(SelectionName, Status) && Status.IsFolder)
      Selection = FolderSelection(SelectionName, Archives);
    else
      LoadFileSelectionFile(SelectionName, nullptr, Selection);
  } catch (const Exception& e) {
    std::cerr << "tvrun: " << U8(e.Message()) << '\n';
    return 2;
  }

  plat::TEventLoop Loop;
  plat::SetMainThreadDispatcher(&Loop);
  TTarvexCore Core;
  Clock::time_point Started{}, Listed{}, Ended{};
  // With one drive no worker starts before its listing has ended: the first item a worker takes ends the
  // listing phase.
  std::atomic<bool> ListedSeen{false};
  Core.EditSetup().OnWorkerItem = [&](TTarvexThread&) {
    if (!ListedSeen.exchange(true)) Listed = Clock::now();
  };
  TTarvexRunOwner Owner(Loop, Core, [&] {
    if (Core.IsRunning())
      Core.NextStep();
    else
      Loop.Quit();
  });
  try {
    if (Sequence)
      Core.SetSequence(Sequence.get());
    else
      Core.SetAction(*Action);
    Core.SetFileSelection(*Selection);
    Core.Compile();
  } catch (const EQVXRegexParser& e) {
    std::cerr << "tvrun: compile error";
    if (e.Step >= 0) std::cerr << " in step " << e.Step + 1;
    if (e.TermIndex >= 0) std::cerr << ", term " << e.TermIndex + 1;
    std::cerr << ": " << U8(e.Message()) << '\n';
    return 2;
  } catch (const ESearchTextException& e) {
    std::cerr << "tvrun: compile error";
    if (e.Step >= 0) std::cerr << " in step " << e.Step + 1;
    std::cerr << ", term " << e.TermIndex + 1 << ", error kind " << int(e.Kind) << " at " << e.ErrorStart << '\n';
    return 2;
  } catch (const Exception& e) {
    std::cerr << "tvrun: " << U8(e.Message()) << '\n';
    return 2;
  }
  Started = Clock::now();
  Core.Start(Mode);
  Loop.Run();
  Ended = Clock::now();
  if (!ListedSeen) Listed = Ended;

  int Status = 0;
  if (!UndoFile.empty()) Core.SaveUndoToFile(Absolute(UndoFile));
  if (!UndoManagerFile.empty() && !HandToUndoManager(Loop, Core, Absolute(UndoManagerFile))) Status = 1;
  std::unique_ptr<TTarvexResults> Results;
  std::shared_ptr<TTarvexFileSelection> Searched;
  if (Sequence) {
    Core.DetachResults(Results, Searched);
    for (int32_t i = 0; i < Sequence->StepCount(); ++i) {
      const TTarvexResults* R = Sequence->GetStep(i)->Results.get();
      if (!R) continue;
      if (Args.size() < 3) std::printf("step %d\n", int(i + 1)), PrintMatched(*R);
      PrintErrors(*R);
      if (R->ErrorCount() > 0) Status = 1;
    }
    if (Args.size() == 3) Sequence->SaveToFile(Absolute(Args[2]), true);
  } else {
    Core.DetachResults(Results, Searched);
    PrintErrors(*Results);
    if (Results->ErrorCount() > 0) Status = 1;
    if (Args.size() == 3) {
      TResultsSelectionHooks Hooks;
      Hooks.Write = [&](TTarvexXMLWriter& Writer) {
        Writer.WriteOpeningTag("fileselection");
        Searched->SaveToXML(Writer, fssResults);
        Writer.WriteClosingTag("fileselection");
      };
      SaveResultsFile(Absolute(Args[2]), *Results, DefaultResultsOptions(), *Action, &Hooks);
    } else {
      PrintMatched(*Results);
    }
  }
  if (Times) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    std::cerr << "files listed " << Core.Progress().FilesListed << ", searched " << Core.Progress().FilesSearched
              << "; listing " << duration_cast<milliseconds>(Listed - Started).count() << " ms, searching "
              << duration_cast<milliseconds>(Ended - Listed).count() << " ms, total "
              << duration_cast<milliseconds>(Ended - Started).count() << " ms\n";
  }
  Results.reset();  // before the selection its records point into
  Searched.reset();
  plat::SetMainThreadDispatcher(nullptr);
  return Status;
}
