// tvundo: makes the undo manager's status checking and undo observable from outside the code.
//
//   tvundo status HISTORY             computes every status of the undo history HISTORY now (as the manager's
//                                     status thread would) and prints one line per action, "ID WORD", followed
//                                     by one line per file, "  WORD PATH" (the file's target path)
//   tvundo undo HISTORY ID            undoes the action ID and saves the history
//   tvundo delete-backups HISTORY ID  deletes the backups of the action ID and saves the history
//
// The history is saved through the safe writer, also when an undo stopped at a file that could not be
// written (the statuses reached are kept). Archive formats and the read-only rule come from the default
// preferences. Nothing is watched: the tool looks once.
//
// Exit status: 0 on success; 2 with the message on standard error when the history cannot be read or saved, the
// action does not exist, an undo or a deletion failed for a file, or for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "convert/TarvexConvertPrefs.h"
#include "managers/UndoExecute.h"
#include "managers/UndoStatus.h"
#include "model/TarvexUndo.h"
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

}  // namespace

int main(int argc, char** argv) {
  const std::string Command = argc > 1 ? argv[1] : "";
  const bool WithId = Command == "undo" || Command == "delete-backups";
  if (!(Command == "status" && argc == 3) && !(WithId && argc == 4)) {
    std::fputs(
        "usage: tvundo status HISTORY\n"
        "       tvundo undo HISTORY ID\n"
        "       tvundo delete-backups HISTORY ID\n",
        stderr);
    return kExitError;
  }
  TTarvexConvertPrefs Prefs;
  Prefs.LoadDefaults();
  TSearchPrefsScope Scope(Prefs);
  const std::u16string Name = plat::FileNameToUnicode(argv[2]);
  TManagedUndoDrives::TOptions Options;
  Options.Watch = false;
  TUndoControls Controls(Options);
  try {
    std::unique_ptr<TTarvexUndo> History = TTarvexUndo::CreateFromFile(Name);
    if (Command == "status") return Status(Controls, *History);
    char* End = nullptr;
    const long Id = std::strtol(argv[3], &End, 10);
    TUndoAction* Action = nullptr;
    for (const auto& A : History->Actions)
      if (*End == 0 && End != argv[3] && A->Id == Id) Action = A.get();
    if (!Action) return Fail(u"No action " + plat::Utf8ToUtf16(argv[3]) + u" in " + Name);
    const TUndoOutcome Outcome = Command == "undo" ? Undo(Controls, *Action) : DeleteBackups(Controls, *Action);
    // The statuses reached are saved first, also when the undo stopped.
    History->SaveToFile(Name);
    if (!Outcome.ErrorText.empty()) return Fail(Outcome.ErrorText);
    return kExitOk;
  } catch (const Exception& E) {
    return Fail(E.Message());
  }
}
