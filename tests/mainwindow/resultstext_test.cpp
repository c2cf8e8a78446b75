// The results text: totals and their notes, file blocks under the display, grouping and totals options, the
// memory limit, rebuilds that copy unchanged file blocks, the lock, colour categories, the lookups from
// positions and records to pieces, and the occurrences of one unique match.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "ResultsFixture.h"
#include "model/TarvexAction.h"
#include "model/TarvexFSItems.h"

using namespace results_fixture;

namespace {

// A rebuild reads as a build from scratch of the same results and options: text, pieces and file positions.
void ExpectBuiltFromScratch(const TTarvexData& Rebuilt) {
  TTarvexData fresh(Rebuilt.Results, Rebuilt.Options, Rebuilt.ShowBackupFiles, Rebuilt.Settings);
  fresh.BuildResults(nullptr);
  EXPECT_EQ(Rebuilt.Text(), fresh.Text());
  ASSERT_EQ(Rebuilt.Count(), fresh.Count());
  for (int32_t i = 0; i < fresh.Count(); ++i) {
    ASSERT_EQ(Rebuilt.StartOf(i), fresh.StartOf(i)) << i;
    ASSERT_EQ(Rebuilt.CategoryOf(i), fresh.CategoryOf(i)) << i;
    ASSERT_EQ(Rebuilt.ItemAt(i), fresh.ItemAt(i)) << i;
  }
  ASSERT_EQ(Rebuilt.FilePositions.size(), fresh.FilePositions.size());
  for (size_t i = 0; i < fresh.FilePositions.size(); ++i) {
    EXPECT_EQ(Rebuilt.FilePositions[i].File, fresh.FilePositions[i].File) << i;
    EXPECT_EQ(Rebuilt.FilePositions[i].FirstItem, fresh.FilePositions[i].FirstItem) << i;
  }
}

// One results set: a.txt with 3 matches on two lines, b.txt with 1, c.txt without.
class ResultsText : public ::testing::Test {
 protected:
  void SetUp() override {
    R.ActionType = atSearch;
    A = AddFile(R, u"/d/a.txt", {u"x needle needle", u"none", u"needle"}, u"needle");
    B = AddFile(R, u"/d/b.txt", {u"one needle"}, u"needle");
    AddUnmatched(R, u"/d/c.txt");
  }
  std::string Build(const TResultsOptions& O, const TResultsTextSettings& S = {}) {
    D = std::make_unique<TTarvexData>(&R, O, false, S);
    D->BuildResults(nullptr);
    return Lines(*D);
  }
  TTarvexResults R;
  TResultsFileSource* A = nullptr;
  TResultsFileSource* B = nullptr;
  std::unique_ptr<TTarvexData> D;
};

TEST_F(ResultsText, OptionTable) {
  struct Case {
    const char* What;
    TResultsOptions Options;
    std::string Want;
  };
  const Case cases[] = {
      {"display none ignores totals none", Opts(rdoNone, rgoNone, rtoNone), "TOTAL:    4 matches in 2 files\n"},
      {"file names, totals after", Opts(rdoFile, rgoFile, rtoAfter),
       "/d/a.txt\n3 matches in /d/a.txt\n/d/b.txt\n1 match in /d/b.txt\n"
       "TOTAL:    4 matches in 2 files  (1 other file without matches is not listed)\n"},
      {"header totals make one line with the path", Opts(rdoMatch, rgoFile, rtoHeader),
       "TOTAL:    4 matches in 2 files  (1 other file without matches is not listed)\n"
       "3 matches in /d/a.txt\nneedle\nneedle\nneedle\n1 match in /d/b.txt\nneedle\n"},
      {"group none: one list without headers", Opts(rdoMatchNumber, rgoNone, rtoNone),
       "       1  needle\n       1  needle\n       3  needle\n       1  needle\n"},
      {"context blocks: a line with two matches is written once", Opts(rdoMatchContextNumber, rgoFile, rtoNone),
       "/d/a.txt\n       1  x needle needle\n       3  needle\n/d/b.txt\n       1  one needle\n"},
      {"sorted by file name, backwards", Opts(rdoFile, rgoFile, rtoNone, rsfAlphaDec), "/d/b.txt\n/d/a.txt\n"},
      {"sorted by match count", Opts(rdoFile, rgoFile, rtoNone, rsfTotalInc), "/d/b.txt\n/d/a.txt\n"},
      {"groups within files", Opts(rdoMatch, rgoFileMatch, rtoBeforeGroup, rsfNone, rsmAlphaInc),
       "TOTAL:    4 matches in 2 groups in 2 files  (1 other file without matches is not listed)\n"
       "/d/a.txt\n3 matches in 1 group in /d/a.txt\n       3  needle\n"
       "/d/b.txt\n1 match in 1 group in /d/b.txt\n       1  needle\n"},
      {"one group over all files, with its files", Opts(rdoMatch, rgoMatchFile, rtoBeforeGroup),
       "TOTAL:    4 matches in 1 group in 2 files\n       4  needle\n/d/a.txt\n/d/b.txt\n"},
      {"void groups list the file without matches", Opts(rdoMatch, rgoFileVoid, rtoNone),
       "/d/a.txt\nneedle\nneedle\nneedle\n/d/b.txt\nneedle\n/d/c.txt\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Build(c.Options), c.Want) << c.What;
}

TEST_F(ResultsText, HeaderTotalsArePieceThenPath) {
  // Group file, Totals header, a file with 3 matches: the count sentence up to the path, then the path.
  Build(Opts(rdoMatch, rgoFile, rtoHeader));
  const int32_t i = D->FirstItemOf(A);
  ASSERT_GE(i, 0);
  EXPECT_EQ(D->TextOf(i), u"3 matches in ");
  EXPECT_EQ(D->CategoryOf(i), kCatTotals);
  EXPECT_EQ(D->TextOf(i + 1), u"/d/a.txt");
  EXPECT_EQ(D->CategoryOf(i + 1), kCatSourcePath);
}

TEST(ResultsTextNotes, OtherFilesNotListed) {
  struct Case {
    int Sources, Matched, Filtered;
    std::string Note;
  };
  const Case cases[] = {
      {5, 2, 1, "(3 other files are not listed: one was filtered out, 2 have no matches)"},
      {4, 2, 1, "(two other files are not listed: one was filtered out, one has no matches)"},
      {3, 2, 0, "(1 other file without matches is not listed)"},
      {4, 2, 2, "(2 other files that were filtered out are not listed)"},
      {6, 2, 3, "(4 other files are not listed: 3 were filtered out, one has no matches)"},
      {7, 2, 2, "(5 other files are not listed: 2 were filtered out, 3 have no matches)"},
      {2, 2, 0, ""},
  };
  for (const Case& c : cases) {
    TTarvexResults r;
    r.ActionType = atSearch;
    for (int i = 0; i < c.Matched; ++i) AddFile(r, u"/m" + std::u16string(1, char16_t(u'0' + i)), {u"n"}, u"n");
    for (int i = 0; i < c.Filtered; ++i) AddUnmatched(r, u"/f", true);
    for (int i = c.Matched + c.Filtered; i < c.Sources; ++i) AddUnmatched(r, u"/u");
    TTarvexData d(&r, Opts(rdoFile, rgoFile, rtoBefore), false);
    d.BuildResults(nullptr);
    const std::string first = Lines(d).substr(0, Lines(d).find('\n'));
    EXPECT_EQ(first, "TOTAL:    2 matches in 2 files" + (c.Note.empty() ? "" : "  " + c.Note)) << c.Sources;
  }
}

TEST(ResultsTextFiltered, FilteredFileShowsItsTotalsLine) {
  TTarvexResults r;
  AddFile(r, u"/m", {u"n"}, u"n");
  AddUnmatched(r, u"/filtered", true);
  TTarvexData d(&r, Opts(rdoFile, rgoFileVoid, rtoAfter), false);
  d.BuildResults(nullptr);
  EXPECT_EQ(Lines(d), "/m\n1 match in /m\n/filtered\nFiltered out /filtered\nTOTAL:    1 match in 1 file\n");
}

TEST_F(ResultsText, FountainColoursFollowTheSearchTerm) {
  TResultsTextSettings fountain;
  fountain.FountainColors = true;
  A->Matches[0]->SearchTerm = 13;
  Build(Opts(rdoMatch, rgoNone, rtoNone), fountain);
  EXPECT_EQ(D->CategoryOf(D->IndexOfMatch(A->Matches[0].get())), 7);
  EXPECT_EQ(D->CategoryOf(D->IndexOfMatch(A->Matches[1].get())), 4);
  Build(Opts(rdoMatch, rgoNone, rtoNone));
  EXPECT_EQ(D->CategoryOf(D->IndexOfMatch(A->Matches[0].get())), kCatMatch);
  // A replace action colours replaced matches apart, whatever the fountain.
  R.ActionType = atReplace;
  A->Matches[0]->SourceReplaced = true;
  Build(Opts(rdoMatch, rgoNone, rtoNone), fountain);
  EXPECT_EQ(D->CategoryOf(D->IndexOfMatch(A->Matches[0].get())), kCatReplaced);
}

// Every option combination builds a well-formed text: runs and items in step, every line closed, only the
// categories the results text knows (never 19 or 23, which only the colour sample uses), the lock free again.
TEST_F(ResultsText, EveryCombinationIsWellFormed) {
  R.ActionType = atCollect;
  for (auto& m : A->Matches) m->SetReplacement(u"R\r\nS");
  const std::set<int32_t> known = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22};
  for (int d = rdoNone; d <= rdoAlignMatchContextNumber; ++d)
    for (int g = rgoNone; g <= rgoMatchFile; ++g)
      for (int t = rtoNone; t <= rtoBeforeAfterGroup; ++t)
        for (int rep = rroMatch; rep <= rroSeparate; ++rep)
          for (int sm : {int(rsmNone), int(rsmTotalDec)}) {
            const TResultsOptions o = Opts(TResultsDisplayOption(d), TResultsGroupOption(g), TResultsTotalsOption(t),
                                           rsfAlphaInc, TResultsSortMatchesOption(sm), TResultsReplaceOption(rep));
            TTarvexData text(&R, o, true);
            text.BuildResults(nullptr);
            const std::string where = std::to_string(d) + "," + std::to_string(g) + "," + std::to_string(t) + "," +
                                      std::to_string(sm) + "," + std::to_string(rep);
            ASSERT_EQ(text.Runs().RunCount(), text.Count()) << where;
            ASSERT_GT(text.Count(), 0) << where;
            const std::u16string all = text.Text();
            ASSERT_TRUE(all.ends_with(u"\r\n")) << where;
            for (int32_t i = 0; i < text.Count(); ++i) {
              ASSERT_TRUE(known.count(text.CategoryOf(i))) << where << " category " << text.CategoryOf(i);
              ASSERT_LE(text.StartOf(i), text.StopOf(i)) << where;
            }
            ASSERT_TRUE(R.Lock.TryBeginWrite()) << where;
            R.Lock.EndWrite();
          }
}

TEST_F(ResultsText, WriteLockOnlyWhereTheBuildPreparesSomething) {
  struct Case {
    TResultsOptions Options;
    bool Write;
  };
  const Case cases[] = {
      {Opts(rdoMatch, rgoFile, rtoBefore), false},
      {Opts(rdoFile, rgoFile, rtoBefore, rsfNone, rsmAlphaInc), false},  // no match display: no unique matches
      {Opts(rdoMatch, rgoFile, rtoBefore, rsfAlphaInc), true},           // a sorted index
      {Opts(rdoMatch, rgoMatch, rtoBefore), true},                       // global unique matches
      {Opts(rdoMatch, rgoFileMatch, rtoBefore), true},                   // unique matches per file
      {Opts(rdoAlignMatchContext, rgoFile, rtoBefore), true},            // the alignment column
  };
  for (const Case& c : cases) {
    Build(c.Options);
    EXPECT_EQ(D->TookWriteLock, c.Write) << int(c.Options.Display) << "," << int(c.Options.Group);
  }
  // A reader elsewhere does not keep a build that needs no write lock from finishing.
  R.Lock.BeginRead();
  std::thread builder([&] { Build(Opts(rdoMatch, rgoFile, rtoBefore)); });
  builder.join();
  R.Lock.EndRead();
  EXPECT_NE(Lines(*D).find("needle"), std::string::npos);
}

TEST(ResultsTextMemory, OutOfMemoryResultsShowTheLineAndTips) {
  TTarvexResults r;
  TResultsFileSource* f = AddFile(r, u"/m", {u"n"}, u"n");
  (void)f;
  r.AddError(tveOutOfMemory, u"", false);
  TTarvexData d(&r, Opts(rdoMatch, rgoFile, rtoBefore), false);
  d.BuildResults(nullptr);
  const std::string want =
      "Tarvex unexpectedly ran out of memory.\n"
      "You can reduce the amount of memory that Tarvex needs to display the results by selecting \"no context\" in the "
      "\"context type\" drop-down list on the Action panel.\n"
      "You can significantly reduce the amount of memory that Tarvex needs by using the Quick Execute item in the "
      "Action or Sequence menu to execute your action or sequence.\n"
      "When you use Quick Execute, Tarvex does not keep information about individual matches.  The Results panel only "
      "displays match totals and the Editor panel does not highlight any matches.\n";
  EXPECT_EQ(Lines(d), want);
  EXPECT_EQ(d.CategoryOf(0), kCatError);
  d.BuildMessages();
  EXPECT_EQ(Lines(d), want);
}

// The results' own estimate starts the text's: past 4 GB it must count as more than the limit of 4 GB, not wrap
// around to a small number; below a larger limit the whole text is built.
TEST(ResultsTextMemory, EstimatePastFourGigabytesStopsAtTheLimit) {
  TTarvexResults r;
  r.ActionType = atSearch;
  AddFile(r, u"/a", {u"n n"}, u"n");
  AddFile(r, u"/b", {u"n"}, u"n");
  r.NoteMemory(int64_t(4) << 30);
  r.NoteMemory(int64_t(512) << 20);
  TResultsTextSettings settings;
  settings.MemoryMegabytes = 8192;
  TTarvexData roomy(&r, Opts(rdoMatch, rgoFile, rtoNone), false, settings);
  roomy.BuildResults(nullptr);
  EXPECT_FALSE(roomy.TooLarge);
  EXPECT_EQ(Lines(roomy), "/a\nn\nn\n/b\nn\n");

  settings.MemoryMegabytes = 4096;
  TTarvexData tight(&r, Opts(rdoMatchContext, rgoFile, rtoAfter), false, settings);
  tight.BuildResults(nullptr);
  EXPECT_TRUE(tight.TooLarge);
  // Every file is still listed by name and totals; the notice comes once, after the first file.
  EXPECT_EQ(Lines(tight),
            "/a\n2 matches in /a\n"
            "The options you set on the Results panel require more text to be displayed than Tarvex can hold in memory "
            "at a time.  The search results are only partially displayed.\n"
            "You can (significantly) reduce memory usage by displaying matches without their context.\n"
            "/b\n1 match in /b\nTOTAL:    3 matches in 2 files\n");
}

TEST_F(ResultsText, AbortedBuildStops) {
  D = std::make_unique<TTarvexData>(&R, Opts(rdoMatch, rgoFile, rtoBefore), false);
  D->Aborted = true;
  D->BuildResults(nullptr);
  EXPECT_EQ(Lines(*D), "TOTAL:    4 matches in 2 files  (1 other file without matches is not listed)\n");
  EXPECT_TRUE(R.Lock.TryBeginWrite());
  R.Lock.EndWrite();
}

// A rebuild with the same options copies the blocks of files it showed before (proven by a record changed
// behind the text's back, whose old block comes back) and formats only the new files.
TEST_F(ResultsText, RebuildCopiesUnchangedBlocks) {
  const TResultsOptions o = Opts(rdoMatchContextNumber, rgoFile, rtoAfter);
  TResultsTextSettings folding;
  folding.ResultsFold = true;
  TTarvexData first(&R, o, false, folding);
  first.BuildResults(nullptr);
  A->Contexts[0]->Text = u"CHANGED";  // not a change the model can make: only a copy keeps the old text
  AddFile(R, u"/d/new.txt", {u"needle"}, u"needle");
  TTarvexData second(&R, o, false, folding);
  second.BuildResults(&first);
  const std::string text = Lines(second);
  EXPECT_NE(text.find("x needle needle"), std::string::npos);
  EXPECT_NE(text.find("/d/new.txt"), std::string::npos);
  EXPECT_EQ(text.find("CHANGED"), std::string::npos);
  ASSERT_EQ(second.FoldRanges.size(), 3u);
  EXPECT_TRUE(second.FoldRanges[0].Folded);
  EXPECT_EQ(second.FoldRanges[0].Start, 0);

  // A fresh build, other options, or a file whose target appeared format anew.
  TTarvexData fresh(&R, o, false);
  fresh.BuildResults(nullptr);
  EXPECT_NE(Lines(fresh).find("CHANGED"), std::string::npos);
  TTarvexData other(&R, Opts(rdoMatchContext, rgoFile, rtoAfter), false);
  other.BuildResults(&first);
  EXPECT_NE(Lines(other).find("CHANGED"), std::string::npos);
  TResultsFileTarget target;
  target.FileName = u"/t/a.txt";
  A->TargetFile = &target;
  TTarvexData withTarget(&R, o, false);
  withTarget.BuildResults(&second);
  EXPECT_NE(Lines(withTarget).find("CHANGED\n"), std::string::npos);
  EXPECT_NE(Lines(withTarget).find("TARGET:   /t/a.txt\n"), std::string::npos);
  A->TargetFile = nullptr;
}

// A rebuild with new files keeps the shown text's storage instead of copying it, and reads the same once the
// shown text is gone; a change of a preference the text depends on formats everything anew.
TEST(ResultsTextRebuild, SharesTheShownTextAndOutlivesIt) {
  TTarvexResults r;
  r.ActionType = atSearch;
  for (int i = 0; i < 300; ++i)
    AddFile(r, u"/big/f" + plat::AsciiToUtf16(std::to_string(i)), {u"one needle here", u"two", u"needle"}, u"needle",
            i % 3);
  for (const TResultsOptions& o :
       {Opts(rdoMatchContextNumber, rgoFile, rtoBeforeAfter), Opts(rdoMatch, rgoFile, rtoHeader)}) {
    auto shown = std::make_unique<TTarvexData>(&r, o, false);
    shown->BuildResults(nullptr);
    AddFile(r, u"/big/late", {u"needle"}, u"needle");
    TTarvexData next(&r, o, false);
    next.BuildResults(shown.get());
    EXPECT_GT(next.SharedBytes(), next.Size * 9 / 10);
    shown.reset();
    ExpectBuiltFromScratch(next);
  }

  // Fountain colours switched on: the blocks of the text shown before must not be taken over.
  const TResultsOptions o = Opts(rdoMatch, rgoFile, rtoNone);
  TTarvexData plain(&r, o, false);
  plain.BuildResults(nullptr);
  TResultsTextSettings fountain;
  fountain.FountainColors = true;
  TTarvexData coloured(&r, o, false, fountain);
  coloured.BuildResults(&plain);
  std::set<int32_t> categories;
  for (int32_t i = 0; i < coloured.Count(); ++i)
    if (coloured.ItemAt(i).Kind == tikMatch) categories.insert(coloured.CategoryOf(i));
  EXPECT_EQ(categories, (std::set<int32_t>{kCatFountain, kCatFountain + 1, kCatFountain + 2}));
}

// Files sorted by name arrive before, between and after the ones a shown text lists (a run hands them out in
// any order): the rebuild takes over the blocks of every file shown before, in their new places, and reads as a
// build from scratch, item for item.
TEST(ResultsTextRebuild, FilesSortedInAmongTheShownOnesKeepTheirBlocks) {
  TTarvexResults r;
  r.ActionType = atSearch;
  const auto add = [&r](const std::string& Name) {
    AddFile(r, plat::AsciiToUtf16(Name), {u"a needle here", u"needle"}, u"needle");
  };
  for (int i = 10; i < 40; i += 2) add("/m/f" + std::to_string(i));
  const TResultsOptions o = Opts(rdoMatchContextNumber, rgoFile, rtoAfter, rsfAlphaInc);
  auto shown = std::make_unique<TTarvexData>(&r, o, false);
  shown->BuildResults(nullptr);
  for (const char* name : {"/a/first", "/m/f15", "/m/f25", "/m/f27", "/z/last"}) add(name);
  TTarvexData next(&r, o, false);
  next.BuildResults(shown.get());
  ExpectBuiltFromScratch(next);
  // The files shown before were copied: most of the text shares the shown one's storage.
  EXPECT_GT(next.SharedBytes(), next.Size / 2);
}

// Everything a rebuild makes equals what a build from nothing makes: text, pieces, folds, hanging indents and the
// file positions the lookups use.
void ExpectSameAsFresh(const TTarvexData& Rebuilt, const TTarvexData& Fresh) {
  EXPECT_EQ(Rebuilt.TooLarge, Fresh.TooLarge);
  EXPECT_EQ(Rebuilt.MemoryEstimate, Fresh.MemoryEstimate);
  EXPECT_EQ(Rebuilt.Text(), Fresh.Text());
  ASSERT_EQ(Rebuilt.Count(), Fresh.Count());
  for (int32_t i = 0; i < Fresh.Count(); ++i) {
    ASSERT_EQ(Rebuilt.StartOf(i), Fresh.StartOf(i)) << i;
    ASSERT_EQ(Rebuilt.CategoryOf(i), Fresh.CategoryOf(i)) << i;
    ASSERT_EQ(Rebuilt.ItemAt(i), Fresh.ItemAt(i)) << i;
  }
  ASSERT_EQ(Rebuilt.FoldRanges.size(), Fresh.FoldRanges.size());
  for (size_t i = 0; i < Fresh.FoldRanges.size(); ++i) {
    EXPECT_EQ(Rebuilt.FoldRanges[i].Start, Fresh.FoldRanges[i].Start) << i;
    EXPECT_EQ(Rebuilt.FoldRanges[i].End, Fresh.FoldRanges[i].End) << i;
  }
  ASSERT_EQ(Rebuilt.WrapIndents().size(), Fresh.WrapIndents().size());
  for (size_t i = 0; i < Fresh.WrapIndents().size(); ++i) {
    EXPECT_EQ(Rebuilt.WrapIndents()[i].Offset, Fresh.WrapIndents()[i].Offset) << i;
    EXPECT_EQ(Rebuilt.WrapIndents()[i].Indent, Fresh.WrapIndents()[i].Indent) << i;
  }
  ASSERT_EQ(Rebuilt.FilePositions.size(), Fresh.FilePositions.size());
  for (size_t i = 0; i < Fresh.FilePositions.size(); ++i) {
    EXPECT_EQ(Rebuilt.FilePositions[i].File, Fresh.FilePositions[i].File) << i;
    EXPECT_EQ(Rebuilt.FilePositions[i].FirstItem, Fresh.FilePositions[i].FirstItem) << i;
  }
}

// The shown blocks are taken over in long stretches; a file whose block changed splits the stretch, and where the
// text reaches its memory limit the copy stops after the same file, with the same notice, as a build from nothing.
TEST(ResultsTextRebuild, CopiesInStretchesThatStopWhereAFreshBuildWould) {
  TTarvexResults r;
  r.ActionType = atSearch;
  std::vector<TResultsFileSource*> files;
  for (int i = 0; i < 400; ++i)
    files.push_back(AddFile(r, u"/s/f" + plat::AsciiToUtf16(std::to_string(i)),
                            {u"a needle", u"between", u"needle and needle", u"after"}, u"needle", i % 4));
  TResultsTextSettings s;
  s.MemoryMegabytes = 1;
  s.ResultsFold = true;
  const TResultsOptions o = Opts(rdoMatchContextNumber, rgoFile, rtoAfter);
  TTarvexData shown(&r, o, false, s);
  shown.BuildResults(nullptr);
  ASSERT_FALSE(shown.TooLarge);

  // A new file, and file 150's block changed (a target appeared).
  AddFile(r, u"/s/late", {u"needle"}, u"needle");
  TResultsFileTarget target;
  target.FileName = u"/t/f150";
  files[150]->TargetFile = &target;
  // The first build after a change prepares the model (which counts in the estimate): the texts compared come after.
  TTarvexData(&r, o, false, s).BuildResults(nullptr);
  const int64_t model = r.MemoryUsed();
  TTarvexData rebuilt(&r, o, false, s);
  rebuilt.BuildResults(&shown);
  TTarvexData fresh(&r, o, false, s);
  fresh.BuildResults(nullptr);
  ASSERT_EQ(r.MemoryUsed(), model);
  EXPECT_FALSE(fresh.TooLarge);
  EXPECT_GT(rebuilt.SharedBytes(), rebuilt.Size / 2);
  ExpectSameAsFresh(rebuilt, fresh);

  // The model grew until the text reaches its limit about halfway through the files: the copy stops after the
  // file that crosses it, as copying file by file did; the rest show their names only, after one notice.
  const uint64_t limit = TTarvexDataBase::LimitFromMegabytes(s.MemoryMegabytes);
  const uint64_t textBytes = rebuilt.MemoryEstimate - static_cast<uint64_t>(model) - TTarvexDataBase::kItemStepBytes;
  ASSERT_LT(rebuilt.Count(), TTarvexDataBase::kItemStep);  // one chunk of items
  r.NoteMemory(static_cast<int64_t>(limit - rebuilt.MemoryEstimate + textBytes / 2));
  TTarvexData(&r, o, false, s).BuildResults(nullptr);
  TTarvexData cut(&r, o, false, s);
  cut.BuildResults(&rebuilt);
  ASSERT_TRUE(cut.TooLarge);
  const std::u16string notice = cut.Text();
  const size_t at = notice.find(u"The options you set on the Results panel require more text");
  ASSERT_NE(at, std::u16string::npos);
  EXPECT_EQ(notice.find(u"The options you set", at + 1), std::u16string::npos);
  const size_t blockEnd = notice.rfind(u"/s/f", at);
  EXPECT_GT(blockEnd, notice.size() / 4);
  EXPECT_LT(at, notice.size() * 3 / 4);
  EXPECT_EQ(notice.substr(0, at), rebuilt.Text().substr(0, at));
  EXPECT_EQ(notice.find(u"needle and needle", at), std::u16string::npos);
  files[150]->TargetFile = nullptr;
}

// With relative paths a file header shows the path below the nearest marked folder above the file, targets and
// backups their names only.
TEST(ResultsTextRelativePaths, HeadersBelowTheNearestMarkedFolder) {
  TFSSelectionBase selection;
  TFSDrive drive(&selection);
  const TResultsItemLookup lookup = ResultsLookupInTree(drive);
  struct TCase {
    const char16_t* Path;
    std::vector<const char16_t*> Marked;  // the items marked, by path
    const char* Header;
  };
  const TCase cases[] = {
      {u"/srv/proj/src/a.c", {u"/srv/proj"}, "src/a.c"},
      {u"/srv/proj/src/deep/b.c", {u"/srv", u"/srv/proj/src"}, "deep/b.c"},  // the nearest mark counts
      {u"/srv/proj/c.c", {u"/srv/proj"}, "c.c"},                             // its folder is marked
      {u"/srv/other/d.c", {u"/srv/other/d.c"}, "d.c"},                       // the file itself is marked
      {u"/srv/lone/e.c", {}, "/srv/lone/e.c"},                               // nothing marked above
  };
  for (const TCase& c : cases) {
    TTarvexResults r;
    r.ActionType = atReplace;
    TResultsFileSource* f = AddFile(r, c.Path, {u"needle"}, u"needle");
    f->FileItem = dynamic_cast<TFSFile*>(lookup(c.Path));
    ASSERT_NE(f->FileItem, nullptr);
    std::vector<TFSItem*> marked;
    for (const char16_t* m : c.Marked) {
      TFSItem* item = drive.FindPath(m, true, false, false, false, false);
      ASSERT_NE(item, nullptr) << Utf8(m);
      item->Marked = true;
      marked.push_back(item);
    }
    TResultsFileTarget target;
    target.FileName = u"/out/x/a.c";
    target.BackupFileName = u"/bak/a.c.bak";
    f->TargetFile = &target;
    TResultsTextSettings relative;
    relative.ResultsRelativePaths = true;
    TTarvexData d(&r, Opts(rdoFile, rgoFile, rtoNone), true, relative);
    d.BuildResults(nullptr);
    EXPECT_EQ(Lines(d), std::string(c.Header) + "\nTARGET:   a.c\nBACKUP:   a.c.bak\n") << Utf8(c.Path);
    TTarvexData full(&r, Opts(rdoFile, rgoFile, rtoNone), true);
    full.BuildResults(nullptr);
    EXPECT_EQ(Lines(full), Utf8(c.Path) + "\nTARGET:   /out/x/a.c\nBACKUP:   /bak/a.c.bak\n");
    f->TargetFile = nullptr;
    for (TFSItem* item : marked) item->Marked = false;
  }
  // A file without a file-selection item shows an empty path.
  TTarvexResults r;
  r.ActionType = atSearch;
  AddFile(r, u"/nowhere/f.c", {u"needle"}, u"needle");
  TResultsTextSettings relative;
  relative.ResultsRelativePaths = true;
  TTarvexData d(&r, Opts(rdoFile, rgoFile, rtoNone), false, relative);
  d.BuildResults(nullptr);
  EXPECT_EQ(Lines(d), "\n");
}

TEST_F(ResultsText, LookupsFromPositionsAndRecords) {
  Build(Opts(rdoMatchNumber, rgoFile, rtoAfter));
  const TResultsMatch* m = A->Matches[0].get();
  const int32_t mi = D->IndexOfMatch(m);
  ASSERT_GE(mi, 0);
  EXPECT_EQ(D->ItemAt(mi).Object, m);
  // A caret right behind a match still means the match; inside the following piece otherwise.
  const int64_t behind = D->StopOf(mi);
  EXPECT_EQ(D->ItemAtPosition(behind, true).Object, m);
  EXPECT_NE(D->ItemAtPosition(behind, false).Object, m);
  EXPECT_EQ(D->ResultsFileOfItem(mi, true), A);
  // The line break after a match belongs to no record; without Strict the match before it answers.
  EXPECT_EQ(D->ResultsFileOfItem(mi + 1, true), nullptr);
  EXPECT_EQ(D->ResultsFileOfItem(mi + 1, false), A);
  EXPECT_EQ(D->FirstItemOf(B), D->IndexOfItem(B));
  EXPECT_EQ(D->NearestMatch(D->IndexOfItem(B)), D->IndexOfMatch(B->Matches[0].get()));
  EXPECT_EQ(D->NearestMatch(mi + 1), mi);

  // Replaced from the view: the match piece turns category 2, and back to 1 when reverted.
  R.ActionType = atReplace;
  A->Matches[1]->SourceReplaced = true;
  const int32_t changed = D->RefreshMatchStates(A);
  EXPECT_EQ(changed, D->IndexOfMatch(A->Matches[1].get()));
  EXPECT_EQ(D->CategoryOf(changed), kCatReplaced);
  A->Matches[1]->SourceReplaced = false;
  EXPECT_EQ(D->RefreshMatchState(A->Matches[1].get()), changed);
  EXPECT_EQ(D->CategoryOf(changed), kCatMatch);
  EXPECT_EQ(D->RefreshMatchState(A->Matches[1].get()), -1);
}

TEST(ResultsTextReplace, SplitTargetsAndSeparateLines) {
  TTarvexResults r;
  r.ActionType = atCollect;
  TResultsFileSource* f = AddFile(r, u"/s", {u"ab"}, u"b");
  f->Matches[0]->SetReplacement(u"Z");
  TTarvexData d(&r, Opts(rdoMatchContextNumber, rgoNone, rtoNone, rsfNone, rsmNone, rroSeparate), false);
  d.BuildResults(nullptr);
  EXPECT_EQ(Lines(d), "       1  ab\naZ\n");
  // The repeated line hangs under the text of the first.
  const int64_t second = 2 * 14;
  EXPECT_EQ(d.GetWrapIndent(second), TTarvexData::kWrapIndent);
  EXPECT_EQ(d.ResultsFileOfItem(d.PieceAt(second + 2), true), f);

  // A split action without a replacement names the match's target file in its place.
  r.ActionType = atSplit;
  TResultsFileTarget target;
  target.FileName = u"/t/part1";
  f->Matches[0]->Replacement.clear();
  f->Matches[0]->Target = &target;
  TTarvexData split(&r, Opts(rdoMatch, rgoNone, rtoNone, rsfNone, rsmNone, rroReplace), false);
  split.BuildResults(nullptr);
  EXPECT_EQ(Lines(split), "/t/part1\n");
  EXPECT_EQ(split.CategoryOf(0), kCatReplacement);
  EXPECT_EQ(split.ResultsFileOfItem(0, true), &target);
  f->Matches[0]->Target = nullptr;
}

TEST_F(ResultsText, OccurrencesOfOneUniqueMatch) {
  A->Matches[2]->Text = u"a rather long needle text that goes past the cut";
  Build(Opts(rdoMatch, rgoMatch, rtoBeforeGroup));  // brings the unique matches up to date
  ASSERT_EQ(R.UniqueMatches.size(), 2u);
  const TResultsUniqueGlobalMatch* needle = R.UniqueMatches[1].get();
  ASSERT_EQ(needle->Text, u"needle");
  TTarvexData d(&R, Opts(rdoMatch, rgoMatch, rtoBeforeAfter), false);
  d.BuildUniqueGlobalMatch(needle);
  EXPECT_EQ(Lines(d),
            "\"needle\" collected 3 times in 2 files\n/d/a.txt\nneedle\nneedle\n/d/b.txt\nneedle\n"
            "\"needle\" collected 3 times in 2 files\n");
  d.BuildUniqueGlobalMatch(R.UniqueMatches[0].get());
  EXPECT_EQ(Lines(d).substr(0, Lines(d).find('\n')),
            "\"a rather long needle text that g...\" collected once in one file");
  d.BuildUniqueFileMatch(B->UniqueMatches[0].get());
  EXPECT_EQ(Lines(d), "\"needle\" collected once in /d/b.txt\nneedle\n\"needle\" collected once in /d/b.txt\n");
  EXPECT_TRUE(R.Lock.TryBeginWrite());
  R.Lock.EndWrite();
}

}  // namespace

namespace {

// Workers keep adding files while the text is rebuilt again and again from the text before; once the run has
// ended, the last rebuild equals a build from scratch.
TEST(ResultsTextDuringARun, RebuildsWhileFilesArrive) {
  TTarvexResults r;
  r.ActionType = atSearch;
  constexpr int kFiles = 400;
  std::thread worker([&] {
    for (int i = 0; i < kFiles; ++i)
      r.AddFile(
          MakeFile(u"/w/" + std::u16string(1, char16_t(u'a' + i % 26)) + std::u16string(1, char16_t(u'0' + i % 10)),
                   {u"needle " + std::u16string(static_cast<size_t>(i % 7), u'x'), u"needle"}, u"needle"),
          0);
  });
  const TResultsOptions o = Opts(rdoMatchContextNumber, rgoFile, rtoAfter, rsfAlphaInc);
  auto shown = std::make_unique<TTarvexData>(&r, o, false);
  shown->BuildResults(nullptr);
  for (int round = 0; round < 50; ++round) {
    auto next = std::make_unique<TTarvexData>(&r, o, false);
    next->BuildResults(shown.get());
    shown = std::move(next);
  }
  worker.join();
  r.FlushQueue();
  TTarvexData last(&r, o, false);
  last.BuildResults(shown.get());
  TTarvexData fresh(&r, o, false);
  fresh.BuildResults(nullptr);
  EXPECT_EQ(last.Text(), fresh.Text());
  EXPECT_EQ(last.Count(), fresh.Count());
  EXPECT_EQ(last.FilePositions.size(), static_cast<size_t>(kFiles) + 1);
}

}  // namespace

namespace {

// Matches in binary files are shown as hexadecimal lines, the replacement on a line of its own.
TEST(ResultsTextBinary, MatchesAsHexLines) {
  TTarvexResults r;
  r.ActionType = atReplace;
  auto f = std::make_unique<TResultsFileSource>();
  f->FileName = u"/b.bin";
  f->Binary = true;
  TResultsMatch* m = f->AddMatch(0, {}, 0, 0, std::string("\x01\x41", 2), 4, 6);
  m->SetReplaceBytes("B");
  f->MarkMatched();
  Add(r, std::move(f));
  TTarvexData d(&r, Opts(rdoMatch, rgoNone, rtoNone, rsfNone, rsmNone, rroSeparate), false);
  d.HexCharFormat = dfWin1252;
  d.BuildResults(nullptr);
  EXPECT_EQ(Lines(d), "01 41" + std::string(46, ' ') + "\xC2\xB7" + "A\n42" + std::string(49, ' ') + "B\n");
  EXPECT_EQ(d.CategoryOf(0), kCatMatch);
  EXPECT_EQ(d.ItemAt(0).Object, m);
}

}  // namespace

namespace {

// The printed text starts with its heading and the action's description; a selection made on screen still
// encloses the same results in it, and an empty one stays where it is.
TEST(ResultsTextPrint, HeadingThenTheShownTextWithTheSelectionMoved) {
  TTarvexResults r;
  r.ActionType = atSearch;
  AddFile(r, u"/p/a.txt", {u"first needle", u"second needle"}, u"needle");
  TTarvexData shown(&r, Opts(rdoMatchContextNumber, rgoFile, rtoBefore), false);
  shown.BuildResults(nullptr);
  TTarvexAction action;
  action.ActionType = atSearch;
  const std::u16string text = shown.Text();
  int64_t from = 2 * static_cast<int64_t>(text.find(u"second")), to = from + 2 * 13;
  TTarvexData printed(&r, shown.Options, false);
  printed.BuildPrintText(action, shown, from, to);
  EXPECT_EQ(printed.TextBetween(from, to), u"second needle");
  const std::u16string all = printed.Text();
  EXPECT_EQ(all.rfind(u"Tarvex Results\r\n=================\r\n\r\n", 0), 0u);
  EXPECT_EQ(all.substr(all.size() - text.size()), text);
  EXPECT_EQ(printed.Count(), shown.Count() + 1);
  EXPECT_EQ(printed.CategoryOf(printed.Count() - 1), shown.CategoryOf(shown.Count() - 1));
  int64_t caret = 10, same = 10;
  printed.BuildPrintText(action, shown, caret, same);
  EXPECT_EQ(caret, 10);
}

}  // namespace
