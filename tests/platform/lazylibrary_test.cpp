// Libraries opened on first use: one opening however many threads ask at once, and a missing library or function
// kept as an error that the features report, never a crash.
#include "platform/lazylibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/archive.h"
#include "platform/dynload.h"
#include "platform/icu.h"
#include "support/MissingLibrary.h"

namespace {

TEST(LazyLibrary, ThreadsAskingAtOnceOpenTheLibraryOnce) {
  for (plat::TLazyLibrary* Library : {&plat::IcuLibrary(), &plat::ArchiveLibrary()}) {
    // These library objects are shared by the whole process and another test may have opened them
    // already. Without this the count of 1 expected below would depend on the order of the tests.
    Library->SetFileNameForTest(Library->DefaultFileName());  // as before any use
    constexpr int kThreads = 8;
    std::latch Start(kThreads);
    std::atomic<int> Loaded{0};
    std::vector<std::thread> Threads;
    for (int i = 0; i < kThreads; ++i)
      Threads.emplace_back([&] {
        // The latch lets nobody through until all eight threads have arrived, so their Load calls
        // overlap as far as possible.
        Start.arrive_and_wait();
        if (Library->Load()) ++Loaded;
      });
    for (std::thread& T : Threads) T.join();
    // Every thread must get true, including those that found the opening already in progress or
    // done by another.
    EXPECT_EQ(Loaded, kThreads) << Library->DefaultFileName() << ": " << Library->Error();
    EXPECT_EQ(Library->Opens(), 1) << Library->DefaultFileName();
    EXPECT_TRUE(Library->Load());
    EXPECT_EQ(Library->Opens(), 1) << Library->DefaultFileName();
  }
  EXPECT_NE(plat::Icu(), nullptr);
}

TEST(LazyLibrary, AMissingLibraryIsAnErrorKeptUntilItsNameIsGivenBack) {
  {
    // While this object lives, the ICU library goes by a name that does not exist. The end of the
    // block gives the real name back, which the check after it relies on.
    testsupport::TMissingLibrary Missing(plat::IcuLibrary());
    EXPECT_EQ(plat::Icu(), nullptr);
    EXPECT_EQ(plat::Icu(), nullptr);
    EXPECT_EQ(plat::IcuLibrary().Opens(), 1);  // the failure is kept, not tried again at every call
    EXPECT_NE(plat::IcuLibrary().Error().find("libtarvex-no-such-library.so.0"), std::string::npos)
        << plat::IcuLibrary().Error();
  }
  EXPECT_NE(plat::Icu(), nullptr) << plat::IcuLibrary().Error();
  // A successful load also clears the text left by the earlier failure.
  EXPECT_EQ(plat::IcuLibrary().Error(), "");
}

TEST(LazyLibrary, ALibraryLackingAFunctionIsAnErrorNamingIt) {
  // The file is the real ICU library, so opening it works and the failure comes from this
  // callback. Missing carries the name of the function being looked up, and when the callback
  // returns false that name ends up in the error text.
  plat::TLazyLibrary Lacking(plat::IcuLibrary().DefaultFileName(), [](void* Library, const char*& Missing) {
    void (*Fn)() = nullptr;
    Missing = "tarvex_no_such_function";
    return plat::TakeSymbol(Library, Fn, Missing);
  });
  EXPECT_FALSE(Lacking.Load());
  EXPECT_NE(Lacking.Error().find("no function tarvex_no_such_function"), std::string::npos) << Lacking.Error();
}

// Without libarchive every pass raises the archive error that an unreadable archive raises, naming the library.
TEST(LazyLibrary, EveryArchivePassWithoutTheLibraryRaisesTheArchiveError) {
  testsupport::TMissingLibrary Missing(plat::ArchiveLibrary());
  int64_t Budget = 1 << 20;
  const std::vector<std::pair<const char*, std::function<void()>>> Passes = {
      {"list", [] { plat::ListArchiveFile(u"/nonexistent.zip"); }},
      {"extract",
       [] {
         plat::ExtractArchiveEntries(u"/nonexistent.zip", {{0, u"/nonexistent.out"}}, 1, 1);
       }},
      {"read",
       [] {
         plat::ReadArchiveEntries(u"/nonexistent.zip", {{0, false}}, 1, 1, 1, u"/tmp/x", 0, plat::TArchiveReadCalls{});
       }},
      {"zip in memory", [&] { plat::TZipMemoryReader Reader("PK", 1, Budget); }},
      {"write", [] { plat::WriteArchiveFile(u"/nonexistent/new.zip", plat::TArchiveWriteFormat::Zip, u"", {}); }},
  };
  for (const auto& [What, Pass] : Passes) {
    try {
      Pass();
      // Reached only when a pass returns normally. The loop then goes on, so one run reports each
      // pass that fails to raise.
      ADD_FAILURE() << What << ": no error";
    } catch (const plat::EArchiveError& E) {
      // The paths do not exist either, and an unreadable archive raises the same type. The
      // library's file name in the text is what tells the two causes apart.
      EXPECT_NE(std::string(E.what()).find("libtarvex-no-such-library.so.0"), std::string::npos)
          << What << ": " << E.what();
    }
  }
}

}  // namespace
