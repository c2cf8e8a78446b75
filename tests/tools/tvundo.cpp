// tvundo: makes the undo manager observable from outside the code.
//
//   tvundo [--direct] status HISTORY             computes every status of the undo history HISTORY now (as the
//                                                manager's status thread would) and prints one line per action,
//                                                "ID WORD", followed by one line per file, "  WORD PATH" (the
//                                                file's target path)
//   tvundo [--direct] undo HISTORY ID            undoes the action ID and saves the history
//   tvundo [--direct] delete-backups HISTORY ID  deletes the backups of the action ID and saves the history
//   tvundo [--direct] forget HISTORY ID          removes the action ID from the history
//   tvundo [--direct] purge HISTORY              removes the actions that cannot be undone any more
//   tvundo export HISTORY FILE                   writes the history into FILE
//
// Before a command in this process (status, or --direct), the journals that killed runs left beside HISTORY are
// folded into it and the temporary files those runs left are removed.
// By default every command except status goes through the undo manager (TarvexUndoManager4 beside this tool,
// started when none runs), as a main program's undo client would send it; --direct does the work in this
// process through the library, saving through the safe writer, also when an undo stopped at a file that could
// not be written (the statuses reached are kept). status always computes in this process. Archive formats and
// the read-only rule come from the default preferences. Nothing is watched: the tool looks once.
//
// Exit status: 0 on success; 2 with the message on standard error when the history cannot be read or saved, the
// action does not exist, an undo or a deletion failed for a file, the manager cannot be reached or reported an
// error, or for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "convert/TarvexConvertPrefs.h"
#include "managers/UndoClient.h"
#include "managers/UndoExecute.h"
#include "managers/UndoManager.h"
#include "managers/UndoStatus.h"
#include "model/TarvexUndo.h"
#include "model/TarvexUndoJournal.h"
#include "platform/fileinfo.h"
#include "platform/strings.h"

namespace {

constexpr int kExitOk = 0, kExitError = 2;

void PrintLine(const std::u16string& Text) {
  const std::string Bytes = plat::UnicodeToFileName(Text);
  std::fwrite(Bytes.data(), 1, Bytes.size(), stdout);
  std::fputc('\n', stdout);
}

int Fail(const std::u16string& Message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", plat::Utf16ToUtf8(Message).c_str());
  return kExitError;
}

std::u16string Widen(std::string_view Word) { return std::u16string(Word.begin(), Word.end()); }

int Status(TUndoControls& Controls, TTarvexUndo& History) {
  for (const auto& Action : History.Actions) {
    CheckStatus(Controls, *Action, UINT64_MAX);
    PrintLine(plat::Utf8ToUtf16(std::to_string(Action->Id)) + u" " +
              Widen(UndoStatusActionTable.Word(Action->UndoStatus.load())));
    for (const auto& File : Action->Files)
      PrintLine(u"  " + Widen(UndoStatusFileTable.Word(File->UndoStatus.load())) + u" " + File->TargetFile);
  }
  return kExitOk;
}

// The command through the manager, as a client.
int ThroughManager(const std::string& Command, const std::u16string& Name, const std::string& Arg) {
  plat::TEventLoop Loop;
  std::u16string Error;
  TUndoManagerClient Client(Loop, Name);
  Client.OnError = [&](const std::u16string& Text, std::u16string& Pending) {
    if (Error.empty()) Error = Text;
    Pending.clear();
  };
  if (!Client.Start() || !Client.WaitReady(std::chrono::milliseconds(10000)))
    return Fail(u"The undo manager cannot be reached.");
  if (!Client.WaitIdle() || !Error.empty() || !Client.History())
    return Fail(Error.empty() ? u"The undo manager did not answer." : Error);
  if (Command == "export") {
    if (!Client.Export(plat::FileNameToUnicode(Arg))) return Fail(u"Unable to export the history to " + Widen(Arg));
    return kExitOk;
  }
  if (Command == "purge") {
    Client.Purge();
  } else {
    char* End = nullptr;
    const long Id = std::strtol(Arg.c_str(), &End, 10);
    bool Found = false;
    for (const auto& A : Client.History()->Actions) Found = Found || (*End == 0 && !Arg.empty() && A->Id == Id);
    if (!Found) return Fail(u"No action " + plat::Utf8ToUtf16(Arg) + u" in " + Name);
    const int32_t I = static_cast<int32_t>(Id);
    if (Command == "undo")
      Client.UndoAction(I);
    else if (Command == "delete-backups")
      Client.DeleteBackups(I);
    else
      Client.Forget(I);
  }
  if (!Client.WaitIdle()) return Fail(u"The undo manager did not answer.");
  if (!Error.empty()) return Fail(Error);
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  int First = 1;
  const bool Direct = argc > 1 && std::string(argv[1]) == "--direct";
  if (Direct) ++First;
  const int Count = argc - First;
  const std::string Command = Count > 0 ? argv[First] : "";
  const bool WithArg =
      Command == "undo" || Command == "delete-backups" || Command == "forget" || (Command == "export" && !Direct);
  const bool Bare = Command == "status" || Command == "purge";
  if (!(Bare && Count == 2) && !(WithArg && Count == 3)) {
    std::fputs(
        "usage: tvundo [--direct] status HISTORY\n"
        "       tvundo [--direct] undo|delete-backups|forget HISTORY ID\n"
        "       tvundo [--direct] purge HISTORY\n"
        "       tvundo export HISTORY FILE\n",
        stderr);
    return kExitError;
  }
  TTarvexConvertPrefs Prefs;
  Prefs.LoadDefaults();
  TSearchPrefsScope Scope(Prefs);
  const std::u16string Name = plat::ExpandFileName(plat::FileNameToUnicode(argv[First + 1]));
  const std::string Arg = Count == 3 ? argv[First + 2] : "";
  if (!Direct && Command != "status") return ThroughManager(Command, Name, Arg);
  TManagedUndoDrives::TOptions Options;
  Options.Watch = false;
  TUndoControls Controls(Options);
  try {
    // What a killed run left beside the history (its journal) joins the history first, as an action of its own.
    TUndoJournal::FoldInto(Name);
    std::unique_ptr<TTarvexUndo> History = TTarvexUndo::CreateFromFile(Name);
    if (Command == "status") return Status(Controls, *History);
    if (Command == "purge") {
      for (const auto& Action : History->Actions) CheckStatus(Controls, *Action, UINT64_MAX);
      if (TUndoManager::Purge(*History)) History->SaveToFile(Name);
      return kExitOk;
    }
    char* End = nullptr;
    const long Id = std::strtol(Arg.c_str(), &End, 10);
    TUndoAction* Action = nullptr;
    for (const auto& A : History->Actions)
      if (*End == 0 && !Arg.empty() && A->Id == Id) Action = A.get();
    if (!Action) return Fail(u"No action " + plat::Utf8ToUtf16(Arg) + u" in " + Name);
    if (Command == "forget") {
      TUndoManager::Forget(*History, static_cast<int32_t>(Id));
      History->SaveToFile(Name);
      return kExitOk;
    }
    const TUndoOutcome Outcome = Command == "undo" ? Undo(Controls, *Action) : DeleteBackups(Controls, *Action);
    // The statuses reached are saved first, also when the undo stopped.
    History->SaveToFile(Name);
    if (!Outcome.ErrorText.empty()) return Fail(Outcome.ErrorText);
    return kExitOk;
  } catch (const Exception& E) {
    return Fail(E.Message());
  }
}
