// tvresults: loads a results document (".tvr") and prints the results text or the messages text that the
// results panel shows for it.
//
//   tvresults [--options D,G,T,F,M,R[,B]] [--messages] [--runs] RESULTS.tvr
//
// --options gives the display options as numbers: Display, Group, Totals, SortFiles, SortMatches and Replace,
// and optionally ShowBackupFiles (0 or 1); without it the options stored in the document are used and backup
// files are not shown. --messages prints the messages text instead of the results text. The text is printed as
// UTF-8 with its CR LF line breaks; skipped binary and proprietary files are listed in the messages. --runs prints one
// line per piece instead: its start as a character offset, its colour category and the kind of results record it shows,
// separated by tabs.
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
#include "model/TarvexResults.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/exceptions.h"
#include "platform/strings.h"

namespace {

constexpr int kExitError = 2;

int Usage() {
  std::fputs("usage: tvresults [--options D,G,T,F,M,R[,B]] [--messages] [--runs] RESULTS.tvr\n", stderr);
  return kExitError;
}

// Six or seven comma-separated numbers, each within the range of its option.
bool ParseOptions(const std::string& Text, TResultsOptions& Options, bool& ShowBackupFiles) {
  std::vector<int> values;
  size_t at = 0;
  while (at <= Text.size()) {
    const size_t comma = std::min(Text.find(',', at), Text.size());
    const std::string part = Text.substr(at, comma - at);
    if (part.empty() || part.size() > 2 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    values.push_back(std::atoi(part.c_str()));
    at = comma + 1;
  }
  static constexpr int kMax[] = {
      rdoAlignMatchContextNumber, rgoMatchFile, rtoBeforeAfterGroup, rsfOldNew, rsmTotalDec, rroSeparate, 1};
  if (values.size() < 6 || values.size() > 7) return false;
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] > kMax[i]) return false;
  Options.Display = static_cast<TResultsDisplayOption>(values[0]);
  Options.Group = static_cast<TResultsGroupOption>(values[1]);
  Options.Totals = static_cast<TResultsTotalsOption>(values[2]);
  Options.SortFiles = static_cast<TResultsSortFilesOption>(values[3]);
  Options.SortMatches = static_cast<TResultsSortMatchesOption>(values[4]);
  Options.Replace = static_cast<TResultsReplaceOption>(values[5]);
  ShowBackupFiles = values.size() == 7 && values[6] == 1;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string optionsText, file;
  bool messages = false, runs = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--options" && i + 1 < argc)
      optionsText = argv[++i];
    else if (a == "--messages")
      messages = true;
    else if (a == "--runs")
      runs = true;
    else if (file.empty() && !a.empty() && a[0] != '-')
      file = a;
    else
      return Usage();
  }
  if (file.empty()) return Usage();
  TResultsOptions given;
  bool showBackups = false;
  if (!optionsText.empty() && !ParseOptions(optionsText, given, showBackups)) return Usage();

  TTarvexConvertPrefs prefs;
  prefs.LoadDefaults();
  TSearchPrefsScope scope(prefs);
  TResultsOptions stored;
  std::unique_ptr<TTarvexAction> action;
  std::unique_ptr<TTarvexResults> results;
  try {
    results = LoadResultsFile(plat::FileNameToUnicode(file), stored, action, nullptr);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return kExitError;
  }
  TResultsTextSettings settings;
  settings.ShowSkippedBinaryFiles = true;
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
