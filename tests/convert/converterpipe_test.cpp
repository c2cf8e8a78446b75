// The converter client against tvpeer playing every kind of converter, good and bad: the reply table, start
// failures, time-outs, aborts, a start that the machine keeps from running, the message limit, restarts with new
// numbers, and that every process is reaped and every descriptor closed. The converter programs are links named
// "Tarvex4PDF" / "Tarvex4XLS" to tvpeer in a program folder whose name holds blanks, quotes and "$"; budgets are
// lowered so the waits stay short.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "FileBytes.h"
#include "convert/TarvexConvertDisk.h"
#include "convert/TarvexConvertPipeCommon.h"
#include "convert/TarvexConvertPrefs.h"
#include "convert/TarvexConverterPipe.h"
#include "platform/packets.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "support/TestFolders.h"
#include "support/TestPaths.h"
#include "support/WaitUntil.h"

using namespace std::chrono_literals;
using testsupport::TScopedEnv;
using testsupport::TTempFolder;

using filebytes::ReadFile;

namespace {

std::string U8(std::u16string_view s) { return plat::Utf16ToUtf8(std::u16string(s)); }

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

// True once pid has died: gone, or a zombie its parent has not reaped yet.
bool Dead(pid_t pid) {
  std::string stat;
  if (!std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat)) return true;
  const size_t name = stat.rfind(')');
  return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'Z';
}

class ConverterPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    programs_ = temp_.Path() / "program folder 'q\" $HOME";
    std::filesystem::create_directories(programs_);
    for (const char* name : {"Tarvex4PDF", "Tarvex4XLS"})
      std::filesystem::create_symlink(std::filesystem::path(TARVEX_BIN_DIR) / "tvpeer", programs_ / name);
    Mode("good");
  }

  void Mode(const std::string& mode, const std::string& arg = "") {
    env_.Set("TVPEER_CONVERTER", mode);
    env_.Set("TVPEER_CONVERTER_ARG", arg);
  }

  std::unique_ptr<TTarvexConverterPipe> Pipe(const char16_t* kind = kConverterKindPDF,
                                             TTarvexConverterPipe::TAbortCallback abort = {}, int32_t steps = 10) {
    auto pipe = std::make_unique<TTarvexConverterPipe>(kind, std::move(abort), steps);
    pipe->ProgramFolder = plat::FileNameToUnicode(programs_.string());
    pipe->Budgets.ReadyWait = 5000ms;
    pipe->Budgets.PollInterval = 100ms;
    return pipe;
  }

  std::u16string In(const std::string& leaf) { return temp_.Name(leaf); }
  std::u16string Out() { return temp_.Name("out.txt"); }

  // Convert's exception text, or "" when it returned.
  static std::string Failure(TTarvexConverterPipe& pipe, const std::u16string& in, const std::u16string& out,
                             const std::u16string& header = u"") {
    try {
      pipe.Convert(in, out, header);
    } catch (const Exception& e) {
      return U8(e.Message());
    }
    return "";
  }

  TTempFolder temp_;
  TScopedEnv env_;
  std::filesystem::path programs_;
};

TEST_F(ConverterPipe, GoodConverterServesRequestsInOneProcess) {
  auto pipe = Pipe();
  EXPECT_EQ(pipe->ProgramName(), u"Tarvex4PDF");
  EXPECT_EQ(pipe->Number(), 0);
  ASSERT_TRUE(pipe->Convert(In("a.pdf"), Out(), u""));
  EXPECT_EQ(ReadFile(temp_.Path() / "out.txt"), "converted " + temp_.Bytes("a.pdf"));
  const pid_t pid = pipe->ProcessId();
  const int32_t number = pipe->Number();
  EXPECT_GT(pid, 0);
  EXPECT_GT(number, 0);

  // The header file travels beside the text when a path is given.
  ASSERT_TRUE(pipe->Convert(In("b.xls"), Out(), temp_.Name("out.hdr")));
  uint8_t format = 0;
  TVQEditorColumnHeaderList headers;
  ReadHeaderFile(temp_.Name("out.hdr"), format, headers);
  EXPECT_EQ(format, 6);
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0]->Col, 3);
  EXPECT_EQ(headers[0]->Caption, u"A");

  // Replies that are no success keep the process too.
  EXPECT_FALSE(pipe->Convert(In("c.plain"), Out(), u""));
  EXPECT_THROW(pipe->Convert(In("d.pwd"), Out(), u""), EConvertPassword);
  EXPECT_EQ(Failure(*pipe, In("e.fail"), Out()), "Cannot open " + temp_.Bytes("e.fail"));
  EXPECT_EQ(pipe->ProcessId(), pid);
  EXPECT_EQ(pipe->Number(), number);

  // A program folder with blanks, quotes and "$": the converter saw exactly one argument (it would refuse to
  // run otherwise), and the folder name reached the system unchanged.
  pipe.reset();
  EXPECT_TRUE(ProcessGone(pid)) << "destroying the client lets the converter end, and reaps it";
}

TEST_F(ConverterPipe, PasswordReplyCarriesTheExactText) {
  auto pipe = Pipe();
  try {
    pipe->Convert(In("x.pwd"), Out(), u"");
    FAIL() << "no exception";
  } catch (const EConvertPassword& e) {
    EXPECT_EQ(e.Message(), u"This file is password-protected.  Tarvex cannot read password-protected documents");
  }
}

TEST_F(ConverterPipe, CrashReplyStartsANewProcessWithANewNumber) {
  auto pipe = Pipe();
  ASSERT_TRUE(pipe->Convert(In("a.pdf"), Out(), u""));
  const pid_t pid = pipe->ProcessId();
  const int32_t number = pipe->Number();
  EXPECT_EQ(Failure(*pipe, In("b.crash"), Out()), "Converter process crashed.");
  EXPECT_EQ(pipe->ProcessId(), 0);
  EXPECT_TRUE(ProcessGone(pid)) << "the crashed converter ended and was reaped";
  ASSERT_TRUE(pipe->Convert(In("c.pdf"), Out(), u""));
  EXPECT_NE(pipe->ProcessId(), pid);
  EXPECT_GT(pipe->Number(), number);
}

TEST_F(ConverterPipe, NumbersComeFromOneCounterForBothKinds) {
  auto pdf = Pipe(kConverterKindPDF);
  auto xls = Pipe(kConverterKindXLS);
  EXPECT_EQ(xls->ProgramName(), u"Tarvex4XLS");
  ASSERT_TRUE(pdf->Convert(In("a.pdf"), Out(), u""));
  ASSERT_TRUE(xls->Convert(In("a.xls"), temp_.Name("out2.txt"), temp_.Name("out2.hdr")));
  EXPECT_EQ(xls->Number(), pdf->Number() + 1);
  EXPECT_NE(xls->ProcessId(), pdf->ProcessId());
}

TEST_F(ConverterPipe, FailedStartKeepsTheObjectFailing) {
  const struct {
    const char* mode;
    bool removeProgram;
  } rows[] = {{"never", false}, {"wrongready", false}, {"good", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.mode) + (row.removeProgram ? " (no program)" : ""));
    Mode(row.mode);
    if (row.removeProgram) std::filesystem::remove(programs_ / "Tarvex4PDF");
    auto pipe = Pipe();
    pipe->Budgets.ReadyWait = 300ms;
    EXPECT_EQ(Failure(*pipe, In("a.pdf"), Out()), "Cannot start the converter process Tarvex4PDF.");
    const int32_t number = pipe->Number();
    EXPECT_GT(number, 0);
    EXPECT_EQ(pipe->ProcessId(), 0);
    // Even once the program would work, this object does not try again.
    Mode("good");
    EXPECT_EQ(Failure(*pipe, In("a.pdf"), Out()), "Cannot start the converter process Tarvex4PDF.");
    EXPECT_EQ(pipe->Number(), number);
  }
}

TEST_F(ConverterPipe, BadRepliesKillTheConverterAndTheNextRequestStartsAfresh) {
  const struct {
    const char* mode;
    const char* expected;  // nullptr: some text that is not the crash message
  } rows[] = {
      {"exitready", "Converter process crashed."},   {"crashbefore", "Converter process crashed."},
      {"crashduring", "Converter process crashed."}, {"empty", "Converter process crashed."},
      {"oversize", "Converter process crashed."},    {"garbage", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    Mode(row.mode);
    auto pipe = Pipe();
    const std::string failure = Failure(*pipe, In("a.pdf"), Out());
    const pid_t pid = pipe->ProcessId();
    const int32_t number = pipe->Number();
    if (row.expected) {
      EXPECT_EQ(failure, row.expected);
      EXPECT_EQ(pid, 0);
      Mode("good");
      ASSERT_TRUE(pipe->Convert(In("b.pdf"), Out(), u""));
      EXPECT_GT(pipe->Number(), number);
    } else {
      EXPECT_FALSE(failure.empty());
      EXPECT_NE(failure, "Converter process crashed.");
      EXPECT_GT(pid, 0) << "a reply that is text, however odd, keeps the converter";
    }
  }
}

TEST_F(ConverterPipe, EachReplyWord) {
  const struct {
    const char* word;
    const char* expected;  // "true", "false", "password" or the exception text
  } rows[] = {
      {"OK", "true"},
      {"PLAIN", "false"},
      {"PWD", "password"},
      {"PDF conversion error", "PDF conversion error"},
      {"CRASH", "Converter process crashed."},
      {"ok", "ok"},
      {"Cannot open file \"x\". No such file or directory", "Cannot open file \"x\". No such file or directory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.word);
    Mode("reply", row.word);
    auto pipe = Pipe();
    std::string got;
    try {
      got = pipe->Convert(In("a.pdf"), Out(), u"") ? "true" : "false";
    } catch (const EConvertPassword&) {
      got = "password";
    } catch (const Exception& e) {
      got = U8(e.Message());
    }
    EXPECT_EQ(got, row.expected);
  }
}

TEST_F(ConverterPipe, ReplyJustInsideTheLimitSucceedsJustOutsideTimesOut) {
  // Ten steps of 100 ms: a reply after 400 ms arrives in time, one after 2,500 ms does not.
  Mode("late", "400");
  auto pipe = Pipe(kConverterKindPDF, {}, 10);
  EXPECT_TRUE(pipe->Convert(In("a.pdf"), Out(), u""));
  Mode("late", "2500");
  auto slow = Pipe(kConverterKindPDF, {}, 10);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Failure(*slow, In("a.pdf"), Out()), "Converter process timed out.");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2400ms);
  EXPECT_EQ(slow->ProcessId(), 0);
  const int32_t number = slow->Number();
  Mode("good");
  EXPECT_TRUE(slow->Convert(In("b.pdf"), Out(), u""));
  EXPECT_GT(slow->Number(), number);
}

TEST_F(ConverterPipe, AbortDuringALongWaitEndsWithinAboutASecondAndKills) {
  Mode("hang");
  std::atomic<bool> stop{false};
  auto pipe = Pipe(
      kConverterKindPDF, [&] { return stop.load(); }, kConverterTimeoutPDF);
  pipe->Budgets.PollInterval = 1000ms;  // the real step
  std::thread user([&] {
    std::this_thread::sleep_for(300ms);  // the point: the abort comes while the pipe is inside its long wait
    stop = true;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(pipe->Convert(In("a.pdf"), Out(), u""), EAbort);
  const auto took = std::chrono::steady_clock::now() - start;
  user.join();
  EXPECT_LT(took, 3000ms);
  EXPECT_EQ(pipe->ProcessId(), 0);
}

// The wait for a new converter's ready message asks the abort callback too: an abort ends it, kills the converter
// and says nothing about the program (the next request starts a new one).
TEST_F(ConverterPipe, AbortWhileTheConverterGetsReady) {
  Mode("never");
  std::atomic<bool> stop{false};
  auto pipe = Pipe(kConverterKindPDF, [&] { return stop.load(); });
  pipe->Budgets.ReadyWait = 20000ms;
  std::thread user([&] {
    std::this_thread::sleep_for(300ms);  // the point: the abort comes while the pipe waits for the ready message
    stop = true;
  });
  EXPECT_THROW(pipe->Convert(In("a.pdf"), Out(), u""), EAbort);
  user.join();
  EXPECT_EQ(pipe->ProcessId(), 0);
  stop = false;
  Mode("good");
  EXPECT_TRUE(pipe->Convert(In("b.pdf"), Out(), u""));
}

// A converter that the machine keeps from running after its start is waited for: only the time it could have run
// counts against its ready budget. Here it starts pinned to one processor that fifty busy threads share for four
// seconds, so that it gets a sliver of that processor for far longer than its budget.
TEST_F(ConverterPipe, ConverterKeptFromTheProcessorIsWaitedFor) {
  if (plat::ProcessRunQueueWait(::getpid()).count() < 0) GTEST_SKIP() << "the system keeps no scheduler statistics";
  cpu_set_t allowed;
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int cpu = 0;
  while (!CPU_ISSET(cpu, &allowed)) ++cpu;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  constexpr int kBusy = 50;
  const auto until = std::chrono::steady_clock::now() + 4000ms;
  std::atomic<int> spinning{0};
  std::vector<std::thread> busy;
  for (int i = 0; i < kBusy; ++i)
    busy.emplace_back([&] {
      ::sched_setaffinity(0, sizeof one, &one);
      ++spinning;
      while (std::chrono::steady_clock::now() < until) {
      }
    });
  ASSERT_TRUE(testsupport::WaitUntil([&] { return spinning == kBusy; }));
  auto pipe = Pipe();
  pipe->Budgets.ReadyWait = 1500ms;
  std::string failure = "not run";
  std::thread client([&] {
    ::sched_setaffinity(0, sizeof one, &one);  // the converter inherits it
    failure = Failure(*pipe, In("a.pdf"), Out());
  });
  client.join();
  for (std::thread& t : busy) t.join();
  EXPECT_EQ(failure, "");
}

TEST_F(ConverterPipe, RequestOverTheLimitFailsAtOnceAndKeepsTheConverter) {
  auto pipe = Pipe();
  ASSERT_TRUE(pipe->Convert(In("a.pdf"), Out(), u""));
  const pid_t pid = pipe->ProcessId();
  // Paths far beyond the old 1,024-byte limit are ordinary on Linux.
  const std::u16string longName = In(std::string(200, 'd') + "/" + std::string(3000, 'n') + ".pdf");
  EXPECT_TRUE(pipe->Convert(longName, Out(), u""));
  pipe->Budgets.MessageLimit = 1024;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Failure(*pipe, longName, Out()), "Cannot send file to the converter process.");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
  EXPECT_EQ(pipe->ProcessId(), pid);
  EXPECT_TRUE(pipe->Convert(In("b.pdf"), Out(), u""));
}

TEST_F(ConverterPipe, ConverterThatDiedWhileIdleIsReplaced) {
  auto pipe = Pipe();
  ASSERT_TRUE(pipe->Convert(In("a.pdf"), Out(), u""));
  const pid_t pid = pipe->ProcessId();
  ::kill(pid, SIGKILL);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Dead(pid); }));
  EXPECT_TRUE(pipe->Convert(In("b.pdf"), Out(), u""));
  EXPECT_NE(pipe->ProcessId(), pid);
}

TEST_F(ConverterPipe, ConverterLimitsItsAddressSpace) {
  auto pipe = Pipe();
  ASSERT_TRUE(pipe->Convert(In("a.pdf"), Out(), u""));
  std::ifstream limits("/proc/" + std::to_string(pipe->ProcessId()) + "/limits");
  std::string line, found;
  while (std::getline(limits, line))
    if (line.rfind("Max address space", 0) == 0) found = line;
  ASSERT_FALSE(found.empty());
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizer builds leave the address space unlimited";
#else
  EXPECT_NE(found.find(std::to_string(uint64_t(4) << 30)), std::string::npos) << found;
#endif
}

TEST_F(ConverterPipe, HundredConversionsLeaveNoProcessOrDescriptor) {
  const int before = plat::CountOpenDescriptors();
  {
    auto pipe = Pipe();
    for (int i = 0; i < 100; ++i) {
      // Every tenth request crashes the converter, so processes come and go too.
      const bool crash = i % 10 == 9;
      if (crash)
        EXPECT_EQ(Failure(*pipe, In("x.crash"), Out()), "Converter process crashed.");
      else
        ASSERT_TRUE(pipe->Convert(In("x.pdf"), Out(), u""));
    }
  }
  EXPECT_EQ(plat::CountOpenDescriptors(), before);
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child is left, not even a zombie";
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
