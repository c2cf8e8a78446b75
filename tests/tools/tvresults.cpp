// tvresults: loads a results document (".tvr") and prints the results text or the messages text that the
// results panel shows for it.
//
//   tvresults [--options D,G,T,F,M,R[,B]] [--messages] [--runs] [--relative] RESULTS.tvr
//
// --options gives the display options as numbers: Display, Group, Totals, SortFiles, SortMatches and Replace,
// and optionally ShowBackupFiles (0 or 1); without it the options stored in the document are used and backup
// files are not shown. --messages prints the messages text instead of the results text. The text is printed as
// UTF-8 with its CR LF line breaks; skipped binary and proprietary files are listed in the messages. --runs prints one
// line per piece instead: its start as a character offset, its colour category and the kind of results record it shows,
// separated by tabs. --relative shows file headers with paths relative to the marked folders of the document's
// file selection, and target and backup files by name.
//
// Exit status: 0 printed, 2 bad arguments or a document that cannot be read (the loader's message goes to
// standard error).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "convert/TarvexConvertPrefs.h"
#include "mainwindow/TarvexData.h"
#include "model/TarvexAction.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexLoaders.h"
#include "model/TarvexResults.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/exceptions.h"
#include "platform/strings.h"
#include "tvresults_options.h"

namespace {

constexpr int kExitError = 2;

int Usage() {
  std::fputs("usage: tvresults [--options D,G,T,F,M,R[,B]] [--messages] [--runs] [--relative] RESULTS.tvr\n", stderr);
  return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
  std::string optionsText, file;
  bool messages = false, runs = false, relative = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--options" && i + 1 < argc)
      optionsText = argv[++i];
    else if (a == "--messages")
      messages = true;
    else if (a == "--runs")
      runs = true;
    else if (a == "--relative")
      relative = true;
    else if (file.empty() && !a.empty() && a[0] != '-')
      file = a;
    else
      return Usage();
  }
  if (file.empty()) return Usage();
  TResultsOptions given;
  bool showBackups = false;
  if (!optionsText.empty() && !ParseResultsOptions(optionsText, given, showBackups)) return Usage();

  TTarvexConvertPrefs prefs;
  prefs.LoadDefaults();
  TSearchPrefsScope scope(prefs);
  TResultsOptions stored;
  std::unique_ptr<TTarvexAction> action;
  std::unique_ptr<TTarvexResults> results;
  // Relative paths need the records linked to the document's file selection, which the other loader keeps.
  std::unique_ptr<TTarvexFileSelection> selection;
  try {
    if (relative)
      LoadResultsFile(plat::FileNameToUnicode(file), nullptr, selection, stored, results, action);
    else
      results = LoadResultsFile(plat::FileNameToUnicode(file), stored, action, nullptr);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return kExitError;
  }
  TResultsTextSettings settings;
  settings.ShowSkippedBinaryFiles = true;
  settings.ResultsRelativePaths = relative;
  TTarvexData text(results.get(), optionsText.empty() ? stored : given, showBackups, settings);
  if (messages)
    text.BuildMessages();
  else
    text.BuildResults(nullptr);
  if (runs) {
    for (int32_t i = 0; i < text.Count(); ++i)
      std::printf("%lld\t%d\t%s\n", static_cast<long long>(text.StartOf(i) / 2), text.CategoryOf(i),
                  TarvexItemKindWord(text.ItemAt(i).Kind));
  } else {
    const std::string out = plat::Utf16ToUtf8(text.Text());
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  std::fflush(stdout);
  return 0;
}
