// The text save of the windowless run: a file whose matches were all dropped by the memory budget says so
// with its count, while a file found without matches to keep (quick execution, finding files) stays a bare
// path, and a file with kept matches gives its lines.
#include <gtest/gtest.h>

#include "core/TarvexSilentRun.h"
#include "model/TarvexResults.h"

namespace {

TResultsFileSource* AddFile(TTarvexResults& R, const std::u16string& Name, int64_t Count, bool Kept) {
  auto f = std::make_unique<TResultsFileSource>();
  f->FileName = Name;
  f->Matched = true;
  f->HasDetails = true;
  f->MatchCountValue = Count;
  TResultsFileSource* raw = f.get();
  if (Kept) f->AddMatch(0, u"x", 0, 0, {}, 0, 1);
  R.AddFile(std::move(f), 0);
  return raw;
}

}  // namespace

TEST(SilentText, FilesWhoseMatchesWereDroppedSayWhy) {
  struct Row {
    const char* what;
    bool tooMany;
    int64_t count;
    bool kept;
    std::u16string line;
  } rows[] = {
      {"all dropped", true, 1234, false,
       u"/d/a.txt: 1234 matches counted, none kept: the results stopped keeping matches"},
      {"some kept", true, 3, true, u"/d/a.txt:x"},
      {"quick execution or find: a bare path", false, 7, false, u"/d/a.txt"},
      {"found by name", true, 0, false, u"/d/a.txt"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TTarvexResults results;
    results.ActionType = atSearch;
    AddFile(results, u"/d/a.txt", r.count, r.kept);
    results.TooManyMatches = r.tooMany;
    const std::u16string text = ResultsAsText(results);
    EXPECT_EQ(text.substr(0, text.find(u'\n')), r.line);
  }
}
