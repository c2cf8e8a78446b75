// Listing files by name without workers: the listing records the files it finds itself, with the records,
// totals, errors and saved text that workers recording each file give, with one thread or several; only the
// archives reach a worker.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <tuple>

#include "../support/ChildProcess.h"
#include "../support/TestArchives.h"
#include "../support/TestSearchPrefs.h"
#include "RunTestSupport.h"
#include "core/TarvexTextSave.h"

namespace {

using namespace runtest;

// The preferences' permanent exclusions: files named tmp-*, folders named cache.
class TExcludingPrefs : public testsupport::TTestSearchPrefs {
 public:
  bool IsExcludedFile(std::u16string_view, std::u16string_view Name) override { return Name.starts_with(u"tmp-"); }
  bool IsExcludedFolder(std::u16string_view, std::u16string_view Name) override { return Name == u"cache"; }
};

// Headers and other files at several depths, hidden files and a hidden folder, names the exclusion mask drops,
// headers the preferences exclude by name or by their folder, a link to a header, a dangling link, a link back
// to a parent folder, a zip holding a header, and a folder nobody may list (made unreadable by the caller).
void MakeTree(const fs::path& Top, const std::string& Scratch) {
  for (const char* f :
       {"a.h", "a.c", "d1/b.h", "d1/b.txt", "d1/d2/c.h", "d1/d2/old-c.h", "d1/.dot.h", ".hid/e.h", "d3/f.H",
        "old-top.h", "locked/in.h", "tmp-a.h", "d1/d2/tmp-c.h", "cache/g.h", "d1/cache/d4/h.h"})
    Put(Top / f, "x");
  fs::create_symlink(Top / "a.h", Top / "d1" / "link.h");
  fs::create_symlink(Top / "gone.h", Top / "d1" / "dangling.h");
  fs::create_directory_symlink("..", Top / "d1" / "up");
  testsupport::MakeZip((Top / "d3" / "box.zip").string(), {{"in.h", "x"}, {"in.c", "x"}, {"old-in.h", "x"}}, Scratch);
}

class FindListingTest : public RunTest {
 protected:
  struct TOutcome {
    std::map<std::u16string, std::tuple<bool, TTarvexErrorType>> Files;
    std::vector<std::pair<TTarvexErrorType, std::u16string>> Errors;
    std::u16string Text;                           // what a windowless run saves
    std::tuple<int32_t, int32_t, int64_t> Totals;  // files searched, files listed, files found
    bool operator==(const TOutcome&) const = default;
  };

  TOutcome Outcome(const fs::path& Top, bool ListingRecords, std::vector<std::u16string>& WorkerItems) {
    Core.EditSetup().ListingsRecordFound = ListingRecords;
    WorkerItems.clear();
    std::mutex Lock;
    Core.EditSetup().OnWorkerItem = [&](TTarvexThread& W) {
      std::lock_guard<std::mutex> hold(Lock);
      WorkerItems.push_back(W.CurrentPath());
    };
    Ended = false;
    auto Sel = std::make_unique<TTarvexFileSelection>(true, false);
    Sel->SearchArchives = true;
    const std::u16string Base = plat::FileNameToUnicode(Top.string());
    auto* F = dynamic_cast<TFSFolder*>(Sel->FindPath(Base, true, false, true, true));
    TOutcome O;
    if (!F) return O;
    F->Marked = F->Recurse = true;
    F->SetMasks(u"*.h", u"old-*", false, true, false);
    F->UpdateIncluded(true, true, false);
    Run(*FindFilesAction(), *Sel);
    Core.EditSetup().OnWorkerItem = nullptr;
    for (TResultsFileSource* S : Core.RunResults()->SourceFiles)
      O.Files[S->FileName.substr(Base.size() + 1)] = {S->Matched, S->ErrorType};
    O.Text = ResultsAsText(*Core.RunResults());
    const TRunProgressSnapshot Counts = Core.Progress();
    O.Totals = {Counts.FilesSearched, Counts.FilesListed, Core.RunResults()->MatchedFileCount};
    O.Errors = Errors();
    std::sort(O.Errors.begin(), O.Errors.end());
    return O;
  }
};

// In a child as an unprivileged user, so that the locked folder cannot be listed even when the tests run as
// root; the child's exit code says what differed.
TEST_F(FindListingTest, ListingRecordsWhatWorkersRecordWithAnyThreadCount) {
  testsupport::TTempFolder Open{testsupport::TReachableByOthers{}};
  const fs::path Top = Open.Path() / "tree";
  MakeTree(Top, (Open.Path() / "scratch").string());
  for (const fs::path& p : fs::recursive_directory_iterator(Top))
    if (!fs::is_symlink(p)) ::chmod(p.c_str(), fs::is_directory(p) ? 0755 : 0644);
  ::chmod(Top.c_str(), 0755);
  ::chmod((Top / "locked").c_str(), 0);
  TExcludingPrefs P;
  P.HiddenFiles = true;
  TSearchPrefsScope Scope2{P};
  const int rc = testsupport::InChild([&] {
    if (!testsupport::BecomeUnprivileged()) return testsupport::kChildSkipped;
    if (::access(Top.c_str(), R_OK | X_OK) != 0) return testsupport::kChildCannotReach;
    // As many listers as threads: one lister has the glob prepare each listing itself, more have helpers do it.
    for (int32_t Threads : {1, 2, 4}) {
      P.GrepThreadsMin = Threads;
      Core.EditSetup().ListersPerDrive = Threads;
      std::vector<std::u16string> ByWorkers, ByListing;
      const TOutcome Workers = Outcome(Top, false, ByWorkers);
      const TOutcome Listing = Outcome(Top, true, ByListing);
      // Every header by the masks, hidden ones and the link to one included; the names the masks or the
      // preferences exclude, what lies in an excluded folder, the dangling link, what lies through the folder link
      // and in the unreadable folder left out; that folder reported.
      const std::map<std::u16string, std::tuple<bool, TTarvexErrorType>> Found{
          {u"a.h", {true, tveNone}},       {u"d1/b.h", {true, tveNone}},          {u"d1/d2/c.h", {true, tveNone}},
          {u"d1/.dot.h", {true, tveNone}}, {u".hid/e.h", {true, tveNone}},        {u"d3/f.H", {true, tveNone}},
          {u"d1/link.h", {true, tveNone}}, {u"d3/box.zip::in.h", {true, tveNone}}};
      if (Workers.Files != Found) return testsupport::ChildCheckFailed("the workers find every match and nothing else");
      if (Workers.Errors.size() != 1 || Workers.Errors[0].first != tveGlob)
        return testsupport::ChildCheckFailed("the unreadable folder is the one listing error");
      if (!(Listing == Workers)) return testsupport::ChildCheckFailed("the listing finds what the workers find");
      // The listing left the workers the archive alone.
      if (ByListing.size() != 1 || !ByListing[0].ends_with(u"/d3/box.zip"))
        return testsupport::ChildCheckFailed("the listing leaves the workers the archive alone");
      if (ByWorkers.size() < Found.size()) return testsupport::ChildCheckFailed("the workers read every file found");
    }
    return 0;
  });
  ::chmod((Top / "locked").c_str(), 0755);
  if (rc == testsupport::kChildSkipped || rc == testsupport::kChildCannotReach)
    GTEST_SKIP() << testsupport::UnprivilegedSkipReason(rc, Open.Path());
  // 2, 3: what the workers found was wrong; 11..14: the listing's outcome differs with that many threads;
  // 21..24: a worker was given a plain file; 31..34: the workers did not record the files themselves.
  EXPECT_EQ(rc, 0);
}

}  // namespace
