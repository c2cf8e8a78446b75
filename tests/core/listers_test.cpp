// Listing one drive with helpers that read folders ahead of the glob: the same tree, errors and records as
// one thread listing alone.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <thread>
#include <tuple>

#include "../support/ChildProcess.h"
#include "RunTestSupport.h"
#include "core/TarvexFolderListers.h"
#include "support/WaitUntil.h"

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
    if (Alone.Files.size() != 17 * 2 + 9 * 2 + 1)
      return testsupport::ChildCheckFailed("one lister finds every readable match");
    if (Alone.Files.count(u"a0/b0/c0/hit.txt") != 1 || Alone.Files.count(u"top.txt") != 1)
      return testsupport::ChildCheckFailed("one lister finds the deepest and the top match");
    for (const auto& [Name, F] : Alone.Files)
      if (Name.starts_with(u"skip") || Name.starts_with(u"out") || Name.find(u"loop") != std::u16string::npos ||
          Name.find(u"self") != std::u16string::npos || Name.starts_with(u"a1/skip") || Name.starts_with(u"locked"))
        return testsupport::ChildCheckFailed(
            "nothing below an excluded, unmarked or unreadable folder or through a link");
    if (Alone.Errors.size() != 2) return testsupport::ChildCheckFailed("each unreadable folder reported once");
    for (const auto& [Type, Text] : Alone.Errors)
      if (Type != tveGlob) return testsupport::ChildCheckFailed("an unreadable folder is a listing error");
    for (int32_t Listers : {2, 4})
      if (!(Outcome(Top, Listers) == Alone))
        return testsupport::ChildCheckFailed("several listers find what one finds");
    return 0;
  });
  ::chmod((Top / "locked").c_str(), 0755);
  ::chmod((Top / "a0" / "b1" / "c1").c_str(), 0755);
  if (rc == testsupport::kChildSkipped || rc == testsupport::kChildCannotReach)
    GTEST_SKIP() << testsupport::UnprivilegedSkipReason(rc, Open.Path());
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
    return testsupport::WaitUntil([&] { return Listers.Counts().Listed >= N; }, std::chrono::seconds(30));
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

// A glob's walk of a tree: each folder listed in depth-first name order, its subfolders named ahead (but for
// those called "skip", whose guessed listings are dropped). One line per folder: path, result, error, entries.
// Listers may be null (one thread alone); Every, when set, is called before each folder with its number.
std::vector<std::string> Walk(TFolderListers* Listers, const std::u16string& Top,
                              const std::function<void(size_t)>& Every = {}) {
  std::vector<std::string> Lines;
  std::vector<std::u16string> Stack{Top};
  if (Listers) Listers->Ahead(Top);
  while (!Stack.empty()) {
    const std::u16string Path = std::move(Stack.back());
    Stack.pop_back();
    if (Every) Every(Lines.size());
    std::vector<plat::TDirEntry> E;
    std::u16string Error;
    const bool Listed = Listers ? Listers->List(Path, true, E, Error) : plat::ListFolder(Path, true, E, Error);
    std::sort(E.begin(), E.end(), [](const auto& A, const auto& B) { return A.Name < B.Name; });
    std::string Line = plat::Utf16ToUtf8(Path) + (Listed ? " ok " : " failed ") + plat::Utf16ToUtf8(Error);
    std::vector<std::u16string> Folders;
    for (const auto& e : E) {
      Line += " " + plat::Utf16ToUtf8(e.Name) + ":" + std::to_string(int(e.Kind)) + ":" + std::to_string(e.Size);
      if (e.Kind == plat::TDirEntryKind::Folder && e.Name != u"skip") Folders.push_back(e.Name);
    }
    Lines.push_back(std::move(Line));
    for (auto it = Folders.rbegin(); it != Folders.rend(); ++it) {
      Stack.push_back(Path + *it + u'/');
      if (Listers) Listers->Ahead(Stack.back());
    }
  }
  return Lines;
}

// About 3,300 folders, wide and deep, with "skip" subtrees the walk leaves out and unreadable folders at
// every depth (when Unreadable).
void MakeStressTree(const fs::path& Top, bool Unreadable) {
  for (int a = 0; a < 10; ++a)
    for (int b = 0; b < 10; ++b)
      for (int c = 0; c < 10; ++c) {
        const fs::path Dir = Top / ("a" + std::to_string(a)) / ("b" + std::to_string(b)) / ("c" + std::to_string(c));
        for (int g = 0; g < 2; ++g) fs::create_directories(Dir / ("g" + std::to_string(g)));
        Put(Dir / "f.txt", std::string(size_t(c), 'x'));
        if (c == 3) fs::create_directories(Dir / "skip" / "x" / "y");
      }
  fs::path Deep = Top / "deep";
  for (int d = 0; d < 120; ++d) Deep /= "d" + std::to_string(d % 10);
  fs::create_directories(Deep);
  if (!Unreadable) return;
  for (const char* Locked : {"a0", "a3/b3", "a5/b1/c7", "a9/b9/c9/g1", "deep/d0/d1/d2/d3/d4"})
    ::chmod((Top / Locked).c_str(), 0);
}

// Many walks with 1, 2 and 4 helpers give exactly the folders, order, entries and errors of one thread alone,
// also when the run is aborted or paused and resumed part way (helpers then stop reading ahead and the glob
// reads what it asks for itself). Runs in a child as an unprivileged user where it can (as root every folder
// could be listed), under an alarm so that a hang fails instead of blocking the suite.
TEST(FolderListers, ManyWalksWithHelpersGiveWhatOneThreadGives) {
  testsupport::TTempFolder Open{testsupport::TReachableByOthers{}};
  const fs::path Top = Open.Path() / "tree";
  MakeStressTree(Top, true);
  const std::u16string Base = plat::FileNameToUnicode(Top.string()) + u"/";
  const auto Body = [&] {
    ::alarm(240);
    const std::vector<std::string> Alone = Walk(nullptr, Base);
    // Every folder once but those below the unreadable ones, which are reported (five when they are unreadable).
    const auto Failed = std::count_if(Alone.begin(), Alone.end(),
                                      [](const std::string& L) { return L.find(" failed ") != std::string::npos; });
    if (Alone.size() < 2700 || (Failed != 0 && Failed != 5))
      return testsupport::ChildCheckFailed("one walk lists every folder and reports the unreadable ones");
    for (int32_t Helpers : {1, 2, 4})
      for (int Round = 0; Round < 4; ++Round) {
        auto Flags = std::make_shared<TTarvexRunFlags>();
        TFolderListers Listers(Helpers, true, Flags);
        if (Walk(&Listers, Base) != Alone) return testsupport::ChildCheckFailed("helpers list what one walk lists");
      }
    for (int32_t Helpers : {1, 4}) {
      {
        auto Flags = std::make_shared<TTarvexRunFlags>();
        TFolderListers Listers(Helpers, true, Flags);
        const auto Abort = [&](size_t N) {
          if (N == 500) Flags->Aborted = true;
        };
        if (Walk(&Listers, Base, Abort) != Alone)
          return testsupport::ChildCheckFailed("a walk aborted by another run lists everything");
      }
      auto Flags = std::make_shared<TTarvexRunFlags>();
      TFolderListers Listers(Helpers, true, Flags);
      const auto Pause = [&](size_t N) {
        if (N % 700 == 100) Flags->Paused = true;
        if (N % 700 == 400) Flags->Paused = false;
      };
      if (Walk(&Listers, Base, Pause) != Alone) return 30 + Helpers;
      Flags->Paused = true;  // the destructor joins helpers that wait out a pause
    }
    return 0;
  };
  const int rc = testsupport::InChild([&] {
    if (!testsupport::BecomeUnprivileged()) return testsupport::kChildSkipped;
    if (::access(Top.c_str(), R_OK | X_OK) != 0) return testsupport::kChildCannotReach;
    return Body();
  });
  for (const char* Locked : {"a0", "a3/b3", "a5/b1/c7", "a9/b9/c9/g1", "deep/d0/d1/d2/d3/d4"})
    ::chmod((Top / Locked).c_str(), 0755);
  if (rc == testsupport::kChildSkipped || rc == testsupport::kChildCannotReach) {
    // Every folder is readable here: the same walks without the unreadable folders.
    std::cerr << "note: " << testsupport::UnprivilegedSkipReason(rc, Open.Path())
              << "; walking the tree without unreadable folders\n";
    EXPECT_EQ(testsupport::InChild(Body), 0);
    return;
  }
  // 2: the lone walk was too short; 11..14: helpers differ; 21, 24: after an abort; 31, 34: around a pause;
  // 114: hung (the alarm).
  EXPECT_EQ(rc, 0);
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
