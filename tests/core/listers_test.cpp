// Listing one drive with helpers that read folders ahead of the glob: the same tree, errors and records as
// one thread listing alone.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <tuple>

#include "../support/ChildProcess.h"
#include "RunTestSupport.h"
#include "core/TarvexFolderListers.h"

namespace {

using namespace runtest;

// Excludes every folder named "skip" (the permanent exclusions of the preferences).
class TSkippingPrefs : public TTarvexSearchPrefsDefaults {
 public:
  bool IsExcludedFolder(std::u16string_view, std::u16string_view Name) override { return Name == u"skip"; }
};

// Nested folders with matches at every depth, a folder the preferences exclude and one the selection leaves
// out (both with deep trees below them), links that loop back to their parents, a dangling link and a folder
// nobody may list.
void MakeTree(const fs::path& Top) {
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < 2; ++c) {
        const fs::path dir = Top / ("a" + std::to_string(a)) / ("b" + std::to_string(b)) / ("c" + std::to_string(c));
        Put(dir / "hit.txt", std::string(size_t(a + b + c), 'x') + " needle");
        Put(dir / "miss.txt", "nothing");
        Put(dir.parent_path() / ("n" + std::to_string(c) + ".txt"), "needle needle");
      }
  Put(Top / "top.txt", "needle");
  for (const char* hidden : {"skip", "out", "a1/skip"}) Put(Top / hidden / "x" / "y" / "z" / "deep.txt", "needle");
  fs::create_directory_symlink("..", Top / "a0" / "loop");
  fs::create_directory_symlink(Top / "a2", Top / "a2" / "b0" / "self");
  fs::create_symlink(Top / "gone", Top / "a1" / "dangling.txt");
  Put(Top / "locked" / "inside.txt", "needle");
  ::chmod((Top / "locked").c_str(), 0);
  ::chmod((Top / "a0" / "b1" / "c1").c_str(), 0);  // deep and unreadable: found by a helper first
}

class ListersTest : public RunTest {
 protected:
  struct TOutcome {
    std::map<std::u16string, std::tuple<bool, int64_t, TTarvexErrorType>> Files;
    std::vector<std::pair<TTarvexErrorType, std::u16string>> Errors;
    int32_t Searched = 0, Listed = 0;
    int64_t Matches = 0;
    bool operator==(const TOutcome&) const = default;
  };

  TOutcome Outcome(const fs::path& Top, int32_t Listers) {
    Core.EditSetup().ListersPerDrive = Listers;
    Ended = false;
    auto Sel = std::make_unique<TTarvexFileSelection>(true, false);
    const std::u16string Base = plat::FileNameToUnicode(Top.string());
    auto* F = dynamic_cast<TFSFolder*>(Sel->FindPath(Base, true, false, true, true));
    auto* Out = dynamic_cast<TFSFolder*>(Sel->FindPath(Base + u"/out", true, false, true, true));
    TOutcome O;
    if (!F || !Out) return O;
    F->Marked = F->Recurse = true;
    Out->Unmarked = true;
    F->UpdateIncluded(true, true, false);
    Run(*SearchAction(u"needle"), *Sel);
    for (TResultsFileSource* S : Core.RunResults()->SourceFiles)
      O.Files[S->FileName.substr(Base.size() + 1)] = {S->Matched, S->MatchCount(), S->ErrorType};
    O.Errors = Errors();
    std::sort(O.Errors.begin(), O.Errors.end());
    O.Searched = Core.Progress().FilesSearched;
    O.Listed = Core.Progress().FilesListed;
    O.Matches = Core.RunResults()->MatchCount;
    return O;
  }
};

// Run in a child as an unprivileged user (as root every folder could be listed); the child's exit code says
// what differed.
TEST_F(ListersTest, OneTwoAndFourListersGiveTheSameRecords) {
  testsupport::TTempFolder Open{testsupport::TReachableByOthers{}};
  const fs::path Top = Open.Path() / "tree";
  MakeTree(Top);
  for (const fs::path& p : fs::recursive_directory_iterator(Top, fs::directory_options::skip_permission_denied))
    if (!fs::is_symlink(p)) ::chmod(p.c_str(), fs::is_directory(p) ? 0755 : 0644);
  ::chmod(Top.c_str(), 0755);
  ::chmod((Top / "locked").c_str(), 0);
  ::chmod((Top / "a0" / "b1" / "c1").c_str(), 0);
  TSkippingPrefs Skipping;
  Skipping.GrepThreadsMin = 2;
  TSearchPrefsScope Scope2{Skipping};
  const int rc = testsupport::InChild([&] {
    if (!testsupport::BecomeUnprivileged()) return testsupport::kChildSkipped;
    if (::access(Top.c_str(), R_OK | X_OK) != 0) return testsupport::kChildCannotReach;
    const TOutcome Alone = Outcome(Top, 1);
    // What one lister finds: every match, nothing below the excluded or unmarked folders or through a link,
    // and each unreadable folder reported once.
    // Two files in each of the 18 deepest folders but the unreadable one, two in each of the 9 above them, the top's.
    if (Alone.Files.size() != 17 * 2 + 9 * 2 + 1) return 2;
    if (Alone.Files.count(u"a0/b0/c0/hit.txt") != 1 || Alone.Files.count(u"top.txt") != 1) return 3;
    for (const auto& [Name, F] : Alone.Files)
      if (Name.starts_with(u"skip") || Name.starts_with(u"out") || Name.find(u"loop") != std::u16string::npos ||
          Name.find(u"self") != std::u16string::npos || Name.starts_with(u"a1/skip") || Name.starts_with(u"locked"))
        return 4;
    if (Alone.Errors.size() != 2) return 5;
    for (const auto& [Type, Text] : Alone.Errors)
      if (Type != tveGlob) return 6;
    for (int32_t Listers : {2, 4})
      if (!(Outcome(Top, Listers) == Alone)) return 10 + Listers;
    return 0;
  });
  ::chmod((Top / "locked").c_str(), 0755);
  ::chmod((Top / "a0" / "b1" / "c1").c_str(), 0755);
  if (rc == testsupport::kChildSkipped || rc == testsupport::kChildCannotReach)
    GTEST_SKIP() << testsupport::UnprivilegedSkipReason(rc, Open.Path());
  // 2..6: what one lister found was wrong; 12 or 14: two or four listers differ from one.
  EXPECT_EQ(rc, 0);
}

// The helpers read ahead of the glob along its own order; a folder they guessed and the glob did not name is
// dropped with what lies below it, and every listing taken is the one plat::ListFolder gives.
TEST(FolderListers, ReadAheadGivesTheListingsOfOneThreadAndDropsWhatTheGlobSkips) {
  testsupport::TTempFolder T;
  const fs::path Top = T.Path() / "top";
  for (const char* f : {"a/x/1.txt", "a/y/2.txt", "b/3.txt", "skip/deep/deeper/4.txt", "5.txt"}) Put(Top / f, "t");
  fs::create_directory_symlink("..", Top / "a" / "up");
  auto Flags = std::make_shared<TTarvexRunFlags>();
  TFolderListers Listers(3, true, Flags);
  const std::u16string Base = plat::FileNameToUnicode(Top.string()) + u"/";
  const auto WaitForListed = [&](int64_t N) {
    for (int i = 0; i < 3000 && Listers.Counts().Listed < N; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Listers.Counts().Listed >= N;
  };
  const auto Names = [](std::vector<plat::TDirEntry> E) {
    std::vector<std::u16string> N;
    for (auto& e : E) N.push_back(e.Name + u":" + std::u16string(1, char16_t(u'0' + int(e.Kind))));
    std::sort(N.begin(), N.end());
    return N;
  };
  const auto Same = [&](const std::u16string& Path) {
    std::vector<plat::TDirEntry> Got, Want;
    std::u16string GotError, WantError;
    const bool got = Listers.List(Path, true, Got, GotError);
    const bool want = plat::ListFolder(Path, true, Want, WantError);
    EXPECT_EQ(got, want) << plat::Utf16ToUtf8(Path);
    EXPECT_EQ(Names(Got), Names(Want)) << plat::Utf16ToUtf8(Path);
  };
  Listers.Ahead(Base);
  // The top, then a, b and skip found in it, then what lies below a and skip: read before the glob asks.
  ASSERT_TRUE(WaitForListed(7));
  Same(Base);
  // The glob visits a and b; skip is excluded.
  Listers.Ahead(Base + u"b/");
  Listers.Ahead(Base + u"a/");
  Same(Base + u"a/");
  Listers.Ahead(Base + u"a/y/");
  Listers.Ahead(Base + u"a/x/");
  Same(Base + u"a/x/");
  Same(Base + u"a/y/");
  Same(Base + u"b/");
  const TFolderListers::TCounts C = Listers.Counts();
  EXPECT_GE(C.Taken, 2);    // the top and a at least were read ahead
  EXPECT_GE(C.Dropped, 1);  // skip and anything read below it
  // A folder never named nor guessed, and one asked with the other choice of hidden files: read directly.
  Same(Base + u"skip/deep/");
  std::vector<plat::TDirEntry> E;
  std::u16string Error;
  EXPECT_FALSE(Listers.List(Base + u"none/", true, E, Error));
  EXPECT_FALSE(Error.empty());
}

// A drive gets one lister per processor the process may run on, within one and the default's cap.
TEST(ListersForProcessors, OnePerProcessorWithinTheCap) {
  const int32_t Cap = TTarvexRunSetup::DefaultListersPerDrive;
  const std::pair<int32_t, int32_t> Cases[] = {{0, 1},     {1, 1},         {2, 2},     {Cap - 1, Cap - 1},
                                               {Cap, Cap}, {Cap + 1, Cap}, {1024, Cap}};
  for (const auto& [Processors, Listers] : Cases) EXPECT_EQ(ListersForProcessors(Processors), Listers) << Processors;
}

// The setup's default follows the processors the calling thread may run on (its affinity mask), not the machine's.
TEST(ListersForProcessors, TheSetupFollowsTheAffinityMask) {
  cpu_set_t Saved, One;
  ASSERT_EQ(::sched_getaffinity(0, sizeof Saved, &Saved), 0);
  CPU_ZERO(&One);
  for (int Cpu = 0; CPU_COUNT(&One) == 0; ++Cpu)
    if (CPU_ISSET(Cpu, &Saved)) CPU_SET(Cpu, &One);
  ASSERT_EQ(::sched_setaffinity(0, sizeof One, &One), 0);
  const int32_t OnOne = TTarvexRunSetup().ListersPerDrive;
  ASSERT_EQ(::sched_setaffinity(0, sizeof Saved, &Saved), 0);
  EXPECT_EQ(OnOne, 1);
  EXPECT_EQ(TTarvexRunSetup().ListersPerDrive, ListersForProcessors(CPU_COUNT(&Saved)));
}

}  // namespace
