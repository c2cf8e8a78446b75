// Small results models for the tests of the results and messages texts: files of lines, each line a numbered
// context, each occurrence of a needle a match in it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mainwindow/TarvexData.h"
#include "model/TarvexResults.h"
#include "platform/strings.h"

namespace results_fixture {

// A source file of Lines with a match for every occurrence of Needle (search term Term); matched when any.
inline std::unique_ptr<TResultsFileSource> MakeFile(const std::u16string& Name,
                                                    const std::vector<std::u16string>& Lines,
                                                    const std::u16string& Needle, int32_t Term = 0) {
  auto f = std::make_unique<TResultsFileSource>();
  f->FileName = Name;
  int64_t pos = 0;
  for (size_t i = 0; i < Lines.size(); ++i) {
    const std::u16string& line = Lines[i];
    TResultsContext* context = nullptr;
    for (size_t at = Needle.empty() ? std::u16string::npos : line.find(Needle); at != std::u16string::npos;
         at = line.find(Needle, at + Needle.size())) {
      if (!context)
        context = f->InsertContext(static_cast<int32_t>(f->Contexts.size()), static_cast<int32_t>(i + 1), 0, 0, pos,
                                   pos + static_cast<int64_t>(line.size()), {}, line);
      const int64_t start = pos + static_cast<int64_t>(at);
      TResultsMatch* m = f->AddMatch(Term, Needle, 0, 0, {}, start, start + static_cast<int64_t>(Needle.size()));
      m->SetContext(context, static_cast<int32_t>(at + 1));
    }
    pos += static_cast<int64_t>(line.size()) + 1;
  }
  if (f->MatchCount() > 0) f->MarkMatched();
  return f;
}

inline TResultsFileSource* Add(TTarvexResults& R, std::unique_ptr<TResultsFileSource> F) {
  TResultsFileSource* raw = F.get();
  R.AddFile(std::move(F), 0);
  return raw;
}

inline TResultsFileSource* AddFile(TTarvexResults& R, const std::u16string& Name,
                                   const std::vector<std::u16string>& Lines, const std::u16string& Needle,
                                   int32_t Term = 0) {
  return Add(R, MakeFile(Name, Lines, Needle, Term));
}

inline TResultsFileSource* AddUnmatched(TTarvexResults& R, const std::u16string& Name, bool Filtered = false) {
  auto f = std::make_unique<TResultsFileSource>();
  f->FileName = Name;
  f->Filtered = Filtered;
  return Add(R, std::move(f));
}

inline TResultsOptions Opts(TResultsDisplayOption D, TResultsGroupOption G, TResultsTotalsOption T,
                            TResultsSortFilesOption F = rsfNone, TResultsSortMatchesOption M = rsmNone,
                            TResultsReplaceOption R = rroMatch) {
  TResultsOptions o;
  o.Display = D;
  o.Group = G;
  o.Totals = T;
  o.SortFiles = F;
  o.SortMatches = M;
  o.Replace = R;
  return o;
}

inline std::string Utf8(const std::u16string& S) { return plat::Utf16ToUtf8(S); }

// The text with CR LF as LF, for readable expectations.
inline std::string Lines(const TTarvexDataBase& D) {
  std::string s = Utf8(D.Text()), out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

}  // namespace results_fixture
