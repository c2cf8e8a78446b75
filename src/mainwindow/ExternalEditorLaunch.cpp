/*
 * Turns an editor's command line into the arguments for one file, and starts a list of such
 * launches in order. The command line is split before anything is put in, so inserted text cannot
 * add arguments. The batch launcher reaches processes and the clock only through its hooks, and
 * keeps its progress between calls of Poll.
 */
#include "mainwindow/ExternalEditorLaunch.h"

#include <algorithm>
#include <utility>

#include "model/PathExtract.h"
#include "platform/strings.h"
#include "text/DesktopEntry.h"

std::u16string ReplacePositionPlaceholders(std::u16string Text, const TEditorPosition& Position) {
  const std::pair<std::u16string_view, int64_t> table[] = {
      {u"%START%", Position.Start}, {u"%STOP%", Position.Stop},         {u"%LINE%", Position.Line},
      {u"%COL%", Position.Col},     {u"%LINESTOP%", Position.LineStop}, {u"%COLSTOP%", Position.ColStop}};
  for (const auto& [name, value] : table) {
    const std::u16string number = plat::AsciiToUtf16(std::to_string(value));
    for (size_t at = Text.find(name); at != std::u16string::npos; at = Text.find(name, at + number.size()))
      Text.replace(at, name.size(), number);
  }
  return Text;
}

TEditorLaunch BuildEditorLaunch(std::u16string_view CommandLine, std::u16string_view WorkingFolder,
                                std::u16string_view Path, const TEditorPosition& Position) {
  TEditorLaunch launch;
  TPathExtracter paths;
  paths.SetPath(Path);
  const bool namesPath = TPathExtracter::ContainsPlaceholders(CommandLine, false);
  for (const std::u16string& arg : ParseCommandLine(CommandLine)) {
    // Numbers first: a file name that holds "%LINE%" keeps its name.
    const std::u16string numbered = ReplacePositionPlaceholders(arg, Position);
    launch.Argv.push_back(namesPath ? paths.Expand(numbered, false) : numbered);
  }
  // Must come before the path is appended, or an empty command line would make the file itself the
  // program.
  if (launch.Argv.empty()) return launch;
  if (!namesPath) launch.Argv.emplace_back(Path);
  launch.WorkingFolder = paths.Expand(WorkingFolder, false);
  return launch;
}

std::u16string EditorStartErrorText(const TEditorLaunch& Launch, std::u16string_view Reason) {
  return u"An error occurred while trying to execute " + FormatCommandLine(Launch.Argv) + u"\r\n\r\n" +
         std::u16string(Reason);
}

// Start 5 and Stop 9 give the path, "/s" and "5-9"; a folder ignores both numbers.
std::vector<std::u16string> TextEditorArguments(std::u16string_view Path, bool IsFolder, int64_t Start, int64_t Stop) {
  if (IsFolder) return {u"/folder", std::u16string(Path)};
  if (Stop == 0) return {std::u16string(Path)};
  return {std::u16string(Path), u"/s", plat::AsciiToUtf16(std::to_string(Start) + "-" + std::to_string(Stop))};
}

TEditorBatchLauncher::TEditorBatchLauncher(std::vector<TEditorLaunch> Launches, THooks Hooks)
    : launches_(std::move(Launches)), hooks_(std::move(Hooks)) {}

// An ended process must leave the list at once: it has been reaped, and its id may be given to
// another process.
void TEditorBatchLauncher::Reap() {
  running_.erase(std::remove_if(running_.begin(), running_.end(), [this](pid_t p) { return hooks_.Ended(p); }),
                 running_.end());
}

// With twelve launches the first call starts ten and answers true; after two have ended, the next
// starts the last two and answers false, though processes still run.
bool TEditorBatchLauncher::Poll() {
  if (over_) return false;
  Reap();
  while (started_ < launches_.size()) {
    // All ten slots taken: wait for one to end, at most kEditorSlotWait after the last start.
    if (running_.size() >= kEditorSlots) {
      if (hooks_.Now() - lastStart_ < kEditorSlotWait) return true;
      gaveUp_ = true;
      break;
    }
    const pid_t pid = hooks_.Start(launches_[started_], error_);
    // started_ stays put, so it is also the index of the launch that failed; error_ has the
    // reason.
    if (pid < 0) break;
    running_.push_back(pid);
    ++started_;
    lastStart_ = hooks_.Now();
  }
  over_ = true;
  return false;
}
