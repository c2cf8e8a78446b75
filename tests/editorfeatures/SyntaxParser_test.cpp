// The parser base, the static parser and the threaded parser's background thread: waiting, pausing and stopping
// around buffer edits. Threads are held and released by events, never by sleeping.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>

#include "SyntaxTestParsers.h"
#include "editorfeatures/SyntaxColors.h"
#include "platform/scopeguard.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

using synt::TGateParser;

using synt::RunsOf;

// The runs TGateParser gives for [0, Length).
TSyntaxArray Expected(int64_t Length, int64_t Step) {
  TSyntaxArray runs;
  // Colours alternate by position alone: with Step 10 the runs start at 0, 10 and 20 with colours
  // 0, 1 and 0. The text's content plays no part, so an insertion changes only the length to
  // expect.
  for (int64_t p = 0; p < Length; p += Step) runs.push_back({p, static_cast<int32_t>(p / Step % 2)});
  return runs;
}

// The handler is called on the parser's thread while the test reads the count, hence the lock.
// Terminated stays set once a report has carried it. The handler keeps a pointer to this object,
// which must outlive the parse.
struct TReports {
  std::mutex Lock;
  int Count = 0;
  bool Terminated = false;
  TSyntaxParsedEvent Handler() {
    return [this](int32_t, bool T, int64_t, int64_t) {
      std::lock_guard l(Lock);
      ++Count;
      Terminated = Terminated || T;
    };
  }
  int Reports() {
    std::lock_guard l(Lock);
    return Count;
  }
};

// Members are destroyed in reverse order, so Reports and Data go before Parser, and Text goes
// last. Tests that start the thread therefore wait for its end or stop it before the fixture
// leaves scope.
struct TFixture {
  TVQEditorDataBufferedPtr Text;
  TGateParser Parser;
  std::unique_ptr<TSyntaxData> Data;
  TReports Reports;
  explicit TFixture(int64_t Length, int64_t Step = 10)
      : Text(TVQEditorDataBuffered::CreateFromBytes(std::string(Length, 'x'))), Parser(Step) {
    Data = Parser.CreateData();
    Parser.SetData(Data.get(), Text.get());
  }
  void Start() {
    Data->BeginParse(7, Text->Size, Reports.Handler());
    Parser.StartBackgroundParse(false, 0, Text->Size, 0, Text->Size);
  }
};

TEST(SyntaxParser, BaseDefaultsAndExportColors) {
  synt::TTableParser p(3, {});
  EXPECT_FALSE(p.NeedsDataPerView(false));
  p.DataPerViewBrackets = true;
  EXPECT_FALSE(p.NeedsDataPerView(true)) << "bracket data per view only for parsers with brackets";
  p.HasBrackets = true;
  EXPECT_TRUE(p.NeedsDataPerView(true));
  int64_t bs = 0, be = 0, ms = 0, me = 0;
  uint8_t state = 9;
  p.FindBracketMatch(true, false, false, bs, be, ms, me, state);
  EXPECT_EQ(bs, -1);
  EXPECT_EQ(ms, -1);
  EXPECT_TRUE(p.WaitForPosition(true, 0, 100));

  p.colors_[0] = TSyntaxColor(0x112233, 0x445566, fsItalic);
  p.colors_[1] = TSyntaxColor(0x112233, clWindow, fsBold);
  p.colors_[2] = TSyntaxColor(clDefault, 0x445566);
  // Export colours are relative to entry 0, the plain text: a foreground or background equal to
  // the plain one becomes clDefault, while styles are kept. Entry 0 thus loses its own foreground
  // too, and a system colour such as clWindow is resolved to its RGB value.
  const std::vector<TSyntaxColor> e = p.CreateExportColors();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].FGColor, clDefault);
  EXPECT_EQ(e[0].Style, fsItalic);
  EXPECT_EQ(e[1].FGColor, clDefault) << "equal to plain text's foreground";
  EXPECT_EQ(e[1].BGColor, ColorToRGB(clWindow));
  EXPECT_EQ(e[1].Style, fsBold);
  EXPECT_EQ(e[2].BGColor, clDefault);

  bool prepared = false;
  p.OnPrepare = [&](TSyntaxData*, TVQEditorData*) { prepared = true; };
  p.SetData(nullptr, nullptr);
  EXPECT_TRUE(prepared);
}

TEST(SyntaxParser, StaticParserMarksTheRangeParsed) {
  struct TStatic : TSyntaxParserStatic {
    TSyntaxColor Plain;
    int32_t GetColorCount() const override { return 1; }
    const TSyntaxColor* GetColor(int32_t) const override { return &Plain; }
    std::u16string GetColorName(int32_t) const override { return {}; }
    void SetColors(const TSyntaxColors&) override {}
  } p;
  auto data = p.CreateData();
  ASSERT_NE(dynamic_cast<TSyntaxDataStatic*>(data.get()), nullptr);
  int64_t from = 5, to = 6;
  // Parse replaces the requested 5 to 6 with the full limits 0 to 100, so a single call marks
  // everything as parsed.
  EXPECT_TRUE(p.Parse(from, to, 0, 100, false, false));
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 100);
}

TEST(SyntaxParserThreaded, WantsBackgroundParse) {
  TGateParser p;
  p.Threshold = 1000;
  p.ThresholdBrackets = 100;
  EXPECT_FALSE(p.WantsBackgroundParse(false, 0, 10, 0, 1000));
  EXPECT_TRUE(p.WantsBackgroundParse(false, 0, 10, 0, 1001));
  EXPECT_FALSE(p.WantsBackgroundParse(true, 0, 10, 0, 500)) << "brackets count only for bracket parsers";
  p.HasBrackets = true;
  EXPECT_TRUE(p.WantsBackgroundParse(true, 0, 10, 0, 500));
  p.DataPerView = p.DataPerViewBrackets = true;
  EXPECT_FALSE(p.WantsBackgroundParse(false, 0, 10, 0, 100'000'000)) << "per-view data is never coloured behind";
  EXPECT_FALSE(p.WantsBackgroundParse(true, 0, 10, 0, 100'000'000));
}

TEST(SyntaxParserThreaded, BackgroundResultEqualsTheSynchronousOne) {
  TFixture f(200'000);
  f.Start();
  EXPECT_TRUE(f.Parser.WaitForPosition(false, 0, 50'000));
  EXPECT_TRUE(f.Parser.WaitForPosition(false, 0, f.Text->Size));
  EXPECT_FALSE(f.Parser.IsBackgroundParsing());
  EXPECT_EQ(f.Parser.Thread, nullptr) << "a finished thread is cleaned up";
  EXPECT_EQ(RunsOf(*f.Data), Expected(200'000, 10));
  EXPECT_EQ(f.Data->ParsedTo, 200'000);
  EXPECT_GE(f.Reports.Reports(), 1);
  EXPECT_TRUE(f.Parser.WaitForPosition(false, 0, 10)) << "no thread: at once";
}

TEST(SyntaxParserThreaded, QuickWaitGivesUpAfterItsBudget) {
  TFixture f(10'000);
  f.Parser.GatePos = 100;
  f.Parser.QuickWait = std::chrono::milliseconds(1);
  f.Start();
  f.Parser.Reached.Wait();
  EXPECT_FALSE(f.Parser.HasReachedPosition(0, 5000));
  // The first argument asks for the quick wait, which returns false once QuickWait has passed and
  // leaves the thread running. The later waits have no such budget, so the gate must be released
  // before them or they would not return.
  EXPECT_FALSE(f.Parser.WaitForPosition(true, 0, 5000));
  EXPECT_TRUE(f.Parser.IsBackgroundParsing());
  f.Parser.Release();
  EXPECT_TRUE(f.Parser.WaitForPosition(false, 0, 5000));
  EXPECT_TRUE(f.Parser.WaitForPosition(false, 0, 10'000));
  EXPECT_EQ(RunsOf(*f.Data), Expected(10'000, 10));
}

TEST(SyntaxParserThreaded, AWaiterCutsTheChunkShort) {
  TFixture f(10'000);
  f.Parser.GatePos = 100;
  f.Start();
  f.Parser.Reached.Wait();
  // Waiting is set while the thread is held, so its next check ends the chunk at 200.
  EXPECT_FALSE(f.Parser.HasReachedPosition(0, 200));
  f.Parser.Release();
  EXPECT_TRUE(f.Parser.WaitForPosition(false, 0, 200));
  f.Parser.WaitForPosition(false, 0, 10'000);
  EXPECT_GE(f.Reports.Reports(), 2) << "one commit for the waiter, then the rest";
  EXPECT_EQ(RunsOf(*f.Data), Expected(10'000, 10));
}

TEST(SyntaxParserThreaded, AnEditAfterThePositionPausesTheThread) {
  TFixture f(10'000);
  f.Parser.GatePos = 1000;
  f.Start();
  f.Parser.Reached.Wait();
  // The edit's restart request releases the gate (Restarting); the thread pauses, records the change and goes on.
  f.Text->InsertBytesAt("abcde", 0, 5000);
  ASSERT_EQ(f.Text->Size, 10'005);
  // These values are read without a wait, so they must be in place when the insert returns. Offset
  // 5000 lies past the thread's position of 1000, so what it has coloured stays valid and the
  // parse runs on to 10,005. The last run starts at 10,000, has colour 0 and is five bytes long.
  EXPECT_EQ(f.Parser.ChangeOffset.load(), 5000);
  EXPECT_EQ(f.Parser.ChangeDelta.load(), 5);
  EXPECT_TRUE(f.Parser.WaitForPosition(false, 0, 10'005));
  EXPECT_FALSE(f.Reports.Terminated);
  EXPECT_EQ(f.Data->TextLength.load(), 10'005);
  EXPECT_EQ(RunsOf(*f.Data), Expected(10'005, 10)) << "the range grew with the text";
}

TEST(SyntaxParserThreaded, AnEditBeforeThePositionStopsTheThread) {
  TFixture f(10'000);
  f.Parser.GatePos = 1000;
  f.Start();
  f.Parser.Reached.Wait();
  f.Text->InsertBytesAt("abcde", 0, 500);
  // True here means that no thread is left to wait for, not that the text is coloured up to
  // 10,005. The edit at 500 lies inside the part the thread has already passed, so the thread ends
  // instead of resuming, and ParsedTo stays at 1000 or below.
  EXPECT_TRUE(f.Parser.WaitForPosition(false, 0, 10'005));
  EXPECT_EQ(f.Parser.Thread, nullptr);
  EXPECT_TRUE(f.Reports.Terminated);
  EXPECT_LE(f.Data->ParsedTo, 1000) << "nothing after the stop was committed";
  EXPECT_FALSE(f.Parser.SkipsEditTracking());
}

TEST(SyntaxParserThreaded, StopBeforeTheFirstCommitCancelsThePendingEdit) {
  TFixture f(10'000);
  // Coloured once synchronously, then edited.
  f.Data->BeginParse(0, 10'000, nullptr);
  int64_t from = 0, to = 10'000;
  f.Parser.Parse(from, to, 0, 10'000, false, false);
  int64_t cf = 0, ct = 0;
  f.Data->EndParse(cf, ct, from, to);
  // Only the data is told of the insertion, which leaves it with a pending edit that a new parse
  // would normally settle. The stop comes before that parse commits anything, so the old colouring
  // is still in place, and only its part before 3000 can be kept.
  f.Data->Inserted(3000, 10, 10'010);
  f.Parser.GatePos = 4000;  // the parse restarts at 2980, before the edit
  f.Parser.ThrowWhenStopped = true;
  f.Data->BeginParse(0, 10'010, nullptr);
  f.Parser.StartBackgroundParse(false, 2000, 10'010, 0, 10'010);
  f.Parser.Reached.Wait();
  f.Parser.StopBackgroundParse();
  EXPECT_FALSE(f.Parser.Committed.load());
  EXPECT_FALSE(f.Data->Parsing.load());
  EXPECT_FALSE(f.Data->HasPendingEdit());
  EXPECT_EQ(f.Data->ParsedTo, 3000) << "the colouring ends where the edit began";
}

TEST(SyntaxParserThreaded, SetDataStopsTheThread) {
  TFixture f(10'000);
  f.Parser.GatePos = 100;
  f.Start();
  f.Parser.Reached.Wait();
  auto other = f.Parser.CreateData();
  // The thread writes into the data it was started with, so it has to end before the parser
  // switches to another one.
  f.Parser.SetData(other.get(), f.Text.get());
  EXPECT_EQ(f.Parser.Thread, nullptr);
  EXPECT_EQ(f.Parser.Data, other.get());
}

// Runs Body on another thread and fails the whole run when it does not end within a generous time: a deadlock
// must be reported, not hang the suite (the stuck thread cannot be joined, so the process ends here).
void RunWithDeadlockWatchdog(const char* What, const std::function<void()>& Body) {
  // The async policy is required: a deferred task would not start by itself, and wait_for would
  // report it as deferred instead of timing out.
  auto done = std::async(std::launch::async, Body);
  if (done.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
    std::fprintf(stderr, "DEADLOCK: %s did not end within 20 s\n", What);
    std::fflush(stderr);
    // Returning or throwing would destroy the future, whose destructor blocks until the stuck
    // thread ends. quick_exit leaves without running destructors.
    std::quick_exit(EXIT_FAILURE);
  }
  // Passes on an exception thrown by Body.
  done.get();
}

// A stop may come from within an edit (an observer's report, a layout change) while the thread is in any state
// the edit leaves it in: paused for the edit, ending because the edit lies before its position and waiting to
// leave the buffer's worker list, or started inside the edit and still running.
TEST(SyntaxParserThreaded, StopInsideTheEditBracketEndsTheThread) {
  struct TCase {
    const char* Name;
    int64_t EditOffset;  // the gate holds the thread at 1000
    bool StartInside;
  } const cases[] = {
      {"paused for an edit after its position", 5000, false},
      {"ending for an edit before its position", 500, false},
      {"started inside the bracket and running", 5000, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFixture f(10'000);
    f.Parser.GatePos = 1000;
    if (!c.StartInside) {
      f.Start();
      f.Parser.Reached.Wait();
    }
    RunWithDeadlockWatchdog(c.Name, [&] {
      // The bracket is opened and the parse stopped on the same thread, and EndChange runs only
      // when this scope closes. A stop that waited for the end of the change would wait for
      // itself. The thread must also have left the worker list by then, while the change is still
      // open.
      f.Text->BeginChange(c.EditOffset);
      plat::TScopeExit end([&] { f.Text->EndChange(0); });
      if (c.StartInside) {
        f.Start();
        f.Parser.Reached.Wait();
      }
      f.Parser.StopBackgroundParse();
      EXPECT_EQ(f.Parser.Thread, nullptr);
      EXPECT_EQ(f.Text->WorkerCount(), 0u);
    });
    EXPECT_EQ(f.Text->CurrentChangeDepth(), 0);
    EXPECT_FALSE(f.Parser.SkipsEditTracking());
    // The buffer and the parser work on: an edit, then a whole new background parse.
    f.Parser.GatePos = -1;
    RunWithDeadlockWatchdog(c.Name, [&] {
      f.Text->InsertBytesAt("abcde", 0, 2000);
      f.Start();
      EXPECT_TRUE(f.Parser.WaitForPosition(false, 0, f.Text->Size));
    });
    EXPECT_EQ(RunsOf(*f.Data), Expected(10'005, 10));
  }
}

TEST(SyntaxRepaintPoster, UnitesRangesAndDropsCallsAfterItsOwnerWent) {
  std::vector<std::function<void()>> queue;
  std::vector<std::pair<int64_t, int64_t>> repaints;
  auto poster =
      std::make_unique<TSyntaxRepaintPoster>([&](int64_t a, int64_t b) { repaints.emplace_back(a, b); },
                                             [&](std::function<void()> task) { queue.push_back(std::move(task)); });
  TSyntaxParsedEvent handler = poster->Handler();
  // The ranges 100 to 200 and 50 to 120 arrive before the queued task runs, so they share one post
  // and one repaint of 50 to 200. Running the task allows the next post.
  handler(0, false, 100, 200);
  handler(0, false, 50, 120);
  ASSERT_EQ(queue.size(), 1u) << "one post until the main thread has run it";
  queue[0]();
  EXPECT_EQ(repaints, (std::vector<std::pair<int64_t, int64_t>>{{50, 200}}));
  handler(0, false, 1, 2);
  ASSERT_EQ(queue.size(), 2u);
  // A queued task and a copy of the handler both outlive the poster here. Neither may repaint or
  // touch the destroyed object, so the count of repaints stays at 1.
  poster.reset();
  queue[1]();
  handler(0, false, 3, 4);
  EXPECT_EQ(repaints.size(), 1u);
}

}  // namespace
