// The display options of a results text as the tools take them: "D,G,T,F,M,R[,B]", six numbers in the order
// Display, Group, Totals, SortFiles, SortMatches and Replace, and optionally ShowBackupFiles (0 or 1).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/TarvexResults.h"

// False for fewer than six or more than seven numbers, or a number outside its option's range.
inline bool ParseResultsOptions(const std::string& Text, TResultsOptions& Options, bool& ShowBackupFiles) {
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
