// Starting an external editor on a file: the command line of an editor definition made into an argument vector
// (never a shell command), and the batch start of one editor on many files with at most ten of its processes
// running at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

// Where the match or context to show lies, for the position placeholders of a command line.
struct TEditorPosition {
  int64_t Start = 0, Stop = 0;
  int32_t Line = 0, Col = 0, LineStop = 0, ColStop = 0;
};

// The program, its arguments and the folder it starts in.
struct TEditorLaunch {
  std::vector<std::u16string> Argv;
  std::u16string WorkingFolder;
};

// Replaces "%START%", "%STOP%", "%LINE%", "%COL%", "%LINESTOP%" and "%COLSTOP%" (in that order, letter case as
// written) by the position's numbers.
std::u16string ReplacePositionPlaceholders(std::u16string Text, const TEditorPosition& Position);

// The launch of an editor definition for one file. The command line is split into arguments once, with the
// quoting of desktop entries; when it names a path placeholder each argument has its placeholders replaced by the
// parts of Path (a path with blanks, quotes or "$(...)" stays inside its argument), otherwise Path is appended as
// one more argument. Position placeholders are replaced inside each argument of the template, before the path
// goes in, so a file name holding "%LINE%" keeps it. The working folder is
// WorkingFolder with its placeholders replaced. An empty vector: the command line names no program.
TEditorLaunch BuildEditorLaunch(std::u16string_view CommandLine, std::u16string_view WorkingFolder,
                                std::u16string_view Path, const TEditorPosition& Position);

// The position a batch start gives every file: its beginning, at line 1 and column 1.
inline constexpr TEditorPosition kBatchPosition{0, 0, 1, 1, 1, 1};

// The text of a failed start for the assistant: the command line as the user would type it and the reason.
std::u16string EditorStartErrorText(const TEditorLaunch& Launch, std::u16string_view Reason);

// The arguments for the maker's text editor, were it installed (it is not on Linux: the window shows its
// information dialog instead): "/folder" and the folder, or the file followed by "/s" and "Start-Stop" when the
// match's stop is not 0.
std::vector<std::u16string> TextEditorArguments(std::u16string_view Path, bool IsFolder, int64_t Start, int64_t Stop);

// One editor started on many files in order, at most kEditorSlots of its processes running: the first ten start
// at once; then each file waits for a slot, one of the ten ending, at most kEditorSlotWait after the last start;
// a wait that runs out starts no more files. Poll never waits for a slot: its caller (the external editors
// menu's worker thread) calls it again and again until it answers false.
inline constexpr size_t kEditorSlots = 10;
inline constexpr std::chrono::milliseconds kEditorSlotWait{10000};

class TEditorBatchLauncher {
 public:
  struct THooks {
    // Starts a launch: its process id, or -1 with the reason in Error (the batch ends).
    std::function<pid_t(const TEditorLaunch&, std::u16string& Error)> Start;
    // True when the process has ended (and is reaped).
    std::function<bool(pid_t)> Ended;
    std::function<std::chrono::steady_clock::time_point()> Now = [] { return std::chrono::steady_clock::now(); };
  };
  TEditorBatchLauncher(std::vector<TEditorLaunch> Launches, THooks Hooks);
  // Starts what may start now; false once the batch is over (every file started, a start failed or a wait ran
  // out).
  bool Poll();
  size_t Started() const { return started_; }
  // The processes of the batch that had not ended at the last Poll.
  const std::vector<pid_t>& Running() const { return running_; }
  bool GaveUp() const { return gaveUp_; }
  const std::u16string& Error() const { return error_; }

 private:
  void Reap();
  std::vector<TEditorLaunch> launches_;
  THooks hooks_;
  std::vector<pid_t> running_;
  size_t started_ = 0;
  bool gaveUp_ = false, over_ = false;
  std::chrono::steady_clock::time_point lastStart_{};
  std::u16string error_;
};
