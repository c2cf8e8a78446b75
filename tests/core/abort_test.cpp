// A user's Abort against workers that move from file to file: an Abort that comes between two searches touches
// no buffer (the one searched last may be freed by then) and still stops later searches, and many Aborts
// racing matchers and whole runs that free their buffers after every file stay safe. The racing tests find
// their faults under the thread sanitizer build.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CoreTestSupport.h"
#include "RunTestSupport.h"

namespace {

struct TKind {
  const char* Name;
  TSearchType Type;
  std::vector<std::u16string> Terms;
  bool Concurrent;
};

// Every search path: literal text, term set, one regex, a concurrent regex list.
const TKind kKinds[] = {
    {"literal", stLiteral, {u"cat"}, false},
    {"term set", stLiteralList, {u"cat", u"dog"}, true},
    {"regex", stRegex, {u"c.t"}, false},
    {"regex list", stRegexList, {u"c.t", u"d.g"}, true},
};

class AbortTest : public CoreTest {
 protected:
  void Use(const TKind& K) {
    A().ActionType = atSearch;
    A().SearchType = K.Type;
    A().SearchText = K.Terms[0];
    A().SearchTexts = K.Terms;
    A().TextEnabled.assign(K.Terms.size(), true);
    A().Concurrent = K.Concurrent;
    Compile();
  }
};

TEST_F(AbortTest, AnAbortBetweenSearchesTouchesNoBuffer) {
  for (const TKind& K : kKinds) {
    SCOPED_TRACE(K.Name);
    Use(K);
    auto D = Utf16(u"a cat and a dog");
    ASSERT_TRUE(Main().FindTerm(D.get(), D->Size, 0, 0, 0));
    // The search is over; the worker could free the buffer now, so the abort must leave it alone.
    Main().Abort();
    EXPECT_FALSE(D->AbortRequested.load());
    // It still stops every later search.
    EXPECT_FALSE(Main().FindTerm(D.get(), D->Size, 0, 0, 0));
  }
}

// A worker searches many small buffers, each freed right after its search, while another thread aborts over
// and over; the worker clears the flag before each file so that its searches keep running.
TEST_F(AbortTest, RepeatedAbortsRaceAWorkerThatFreesItsBuffers) {
  constexpr int kFiles = 400;
  for (const TKind& K : kKinds) {
    SCOPED_TRACE(K.Name);
    Use(K);
    auto W = Core.CloneForWorker();
    TTarvexMatcher& M = *W->Matchers[kPartMain];
    std::atomic<bool> Done{false};
    std::thread Aborter([&] {
      while (!Done.load()) M.Abort();
    });
    int Found = 0;
    for (int i = 0; i < kFiles; ++i) {
      M.Aborting = false;
      auto D = Utf16(u"file " + std::u16string(size_t(i % 7), u' ') + u"cat");
      if (M.FindTerm(D.get(), D->Size, 0, 0, 0)) ++Found;
    }
    Done = true;
    Aborter.join();
    EXPECT_LE(Found, kFiles);
  }
}

}  // namespace

namespace runtest {

// Whole runs over many small files: Aborts come again and again from another thread while the workers finish
// their files and free their buffers.
TEST_F(RunTest, RepeatedAbortsWhileWorkersMoveBetweenFiles) {
  constexpr int kFiles = 120;
  for (int i = 0; i < kFiles; ++i) Write("f" + std::to_string(i) + ".txt", "a cat and a dog\n");
  Prefs.GrepThreadsMin = 2;
  for (TSearchType Type : {stRegex, stLiteral}) {
    for (int Round = 0; Round < 3; ++Round) {
      SCOPED_TRACE(std::to_string(int(Type)) + "/" + std::to_string(Round));
      std::atomic<int> Items{0};
      Core.EditSetup().OnWorkerItem = [&](TTarvexThread&) { ++Items; };
      Ended = false;
      auto Sel = Selection();
      Begin(*SearchAction(Type == stRegex ? u"c.t" : u"cat", Type), *Sel);
      std::atomic<bool> Done{false};
      const int Start = Round * 20;  // let the workers pass some files first
      std::thread Aborter([&] {
        while (Items.load() < Start && !Done.load()) std::this_thread::yield();
        while (!Done.load()) {
          Core.Abort();
          std::this_thread::yield();
        }
      });
      WaitForEnd();
      Done = true;
      Aborter.join();
      EXPECT_FALSE(Core.IsRunning());
      EXPECT_LE(Core.Progress().FilesSearched, kFiles);
      const auto E = Errors();
      if (Core.Progress().FilesSearched < kFiles) {
        ASSERT_FALSE(E.empty());
        EXPECT_EQ(E.back().first, tveAbortedByUser);
      }
    }
  }
}

}  // namespace runtest
