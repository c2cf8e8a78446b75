// The results the results benchmarks measure: files of a C project, each with kBenchMatchesPerFile lines and one
// match on each line.
#pragma once

#include <memory>
#include <string>

#include "model/TarvexResults.h"

inline constexpr int kBenchMatchesPerFile = 10;

inline std::u16string BenchResultsFileName(int I) {
  const std::string s = "/srv/project/src/module" + std::to_string(I / 100) + "/file" + std::to_string(I) + ".c";
  return std::u16string(s.begin(), s.end());
}

inline std::unique_ptr<TResultsFileSource> MakeBenchResultsFile(int I) {
  auto f = std::make_unique<TResultsFileSource>();
  f->FileName = BenchResultsFileName(I);
  const std::u16string line = u"\tresult = lookup_value(table, key, &needle_count);";
  for (int k = 0; k < kBenchMatchesPerFile; ++k) {
    const int64_t start = int64_t(k) * 60;
    TResultsContext* c =
        f->InsertContext(k, k * 7 + 1, 0, 0, start, start + static_cast<int64_t>(line.size()), {}, line);
    TResultsMatch* m = f->AddMatch(0, u"needle", 0, 0, {}, start + 37, start + 43);
    m->SetContext(c, 38);
  }
  f->MarkMatched();
  return f;
}
