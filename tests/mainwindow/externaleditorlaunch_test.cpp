// External editors' command lines as argument vectors, and the batch start of one editor with ten slots.
#include "mainwindow/ExternalEditorLaunch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "platform/process.h"
#include "platform/strings.h"
#include "support/TestFolders.h"

namespace {

using TArgs = std::vector<std::u16string>;

// Each case runs the same position through one command line and compares the whole vector, so a
// split, merged, missing or extra argument fails it. An empty command must give an empty vector:
// the path is not appended when there is no program to receive it.
TEST(EditorLaunch, CommandLinesBecomeArgumentVectors) {
  // Six different values, so a placeholder filled from the wrong field shows up in the result.
  TEditorPosition at;
  at.Start = 120;
  at.Stop = 125;
  at.Line = 7;
  at.Col = 3;
  at.LineStop = 8;
  at.ColStop = 9;
  const struct {
    const char* What;
    std::u16string Command, Path;
    TArgs Want;
  } cases[] = {
      {"no path placeholder: the path is one more argument",
       u"gedit --new-window",
       u"/d/a b.txt",
       {u"gedit", u"--new-window", u"/d/a b.txt"}},
      {"a path placeholder: nothing appended",
       u"kate --line %LINE% %FILE%",
       u"/d/f.c",
       {u"kate", u"--line", u"7", u"/d/f.c"}},
      {"placeholders inside one argument",
       u"vim \"+call cursor(%LINE%,%COL%)\" --remote=%FOLDER%/%FILENAME%",
       u"/home/ann/x y.txt",
       {u"vim", u"+call cursor(7,3)", u"--remote=home/ann/x y.txt"}},
      {"every position placeholder, letter case as written",
       u"ed %START%-%STOP% %LINESTOP%:%COLSTOP% %line%",
       u"/f",
       {u"ed", u"120-125", u"8:9", u"%line%", u"/f"}},
      {"quotes, $(...) and a leading dash stay inside the path's argument",
       u"prog %FILE%",
       u"/d/-x \"q\" $(rm -rf ~).txt",
       {u"prog", u"/d/-x \"q\" $(rm -rf ~).txt"}},
      {"a file name holding a position placeholder keeps it",
       u"prog %FILE%",
       u"/d/a%LINE%b",
       {u"prog", u"/d/a%LINE%b"}},
      {"appended paths are never read as placeholders", u"prog", u"/d/%START%", {u"prog", u"/d/%START%"}},
      {"no program", u"", u"/f", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // The folder template is the same for all cases, since only the arguments are compared here.
    const TEditorLaunch launch = BuildEditorLaunch(c.Command, u"%PATH%", c.Path, at);
    EXPECT_EQ(launch.Argv, c.Want);
  }
  // %PATH% stands for the file's folder without a closing slash: /home/ann/f.txt gives /home/ann,
  // and the rest of the template follows it.
  EXPECT_EQ(BuildEditorLaunch(u"prog", u"%PATH%/sub", u"/home/ann/f.txt", at).WorkingFolder, u"/home/ann/sub");
  EXPECT_EQ(BuildEditorLaunch(u"prog", u"", u"/home/ann/f.txt", at).WorkingFolder, u"");
}

TEST(EditorLaunch, TheTextEditorsArgumentsSendARangeOnlyWithAStop) {
  EXPECT_EQ(TextEditorArguments(u"/d/f.txt", false, 5, 9), (TArgs{u"/d/f.txt", u"/s", u"5-9"}));
  // A stop of 0 means no range, even though the start is 5.
  EXPECT_EQ(TextEditorArguments(u"/d/f.txt", false, 5, 0), (TArgs{u"/d/f.txt"}));
  // For a folder the switch comes before the path, and the range 5-9 is dropped.
  EXPECT_EQ(TextEditorArguments(u"/d", true, 5, 9), (TArgs{u"/folder", u"/d"}));
}

// A fake editor whose processes end when the test says so, and a clock the test moves.
struct TFakeEditors {
  std::vector<pid_t> started;
  // Looking up an unknown pid adds it as false, so a process counts as running until a test sets
  // it to true.
  std::map<pid_t, bool> ended;
  std::chrono::steady_clock::time_point now{};
  // Pids begin at 1000, so -1 matches none and every start succeeds.
  pid_t failAt = -1;
  // The hooks capture this, so the fake must outlive the launcher and stay where it is. The tests
  // declare it first for that reason.
  TEditorBatchLauncher::THooks Hooks() {
    TEditorBatchLauncher::THooks h;
    h.Start = [this](const TEditorLaunch&, std::u16string& Error) -> pid_t {
      // The pid follows from the number of successful starts: the first is 1000, the fourth 1003.
      const auto pid = static_cast<pid_t>(1000 + started.size());
      if (pid == failAt) {
        Error = u"not found";
        return -1;
      }
      started.push_back(pid);
      return pid;
    };
    h.Ended = [this](pid_t p) { return ended[p]; };
    h.Now = [this] { return now; };
    return h;
  }
};

std::vector<TEditorLaunch> Files(size_t N) { return std::vector<TEditorLaunch>(N, TEditorLaunch{{u"ed", u"f"}, {}}); }

TEST(EditorBatch, TenAtOnceThenOneEachTimeOneEnds) {
  TFakeEditors fake;
  TEditorBatchLauncher batch(Files(25), fake.Hooks());
  EXPECT_TRUE(batch.Poll());
  EXPECT_EQ(batch.Started(), 10u);
  fake.now += std::chrono::seconds(9);
  EXPECT_TRUE(batch.Poll());
  EXPECT_EQ(batch.Started(), 10u) << "no slot free yet";
  // One of the ten ends, so the next poll starts exactly one more, the eleventh.
  fake.ended[1003] = true;
  EXPECT_TRUE(batch.Poll());
  EXPECT_EQ(batch.Started(), 11u);
  fake.ended[1000] = fake.ended[1001] = true;  // two end at once: two slots
  fake.now += std::chrono::seconds(1);
  EXPECT_TRUE(batch.Poll());
  EXPECT_EQ(batch.Started(), 13u);
  // Nobody ends for ten seconds: no more files are started.
  fake.now += kEditorSlotWait;
  // Three of the 13 started have ended, so ten still hold all slots and twelve files stay
  // unstarted.
  EXPECT_FALSE(batch.Poll());
  EXPECT_TRUE(batch.GaveUp());
  EXPECT_EQ(batch.Started(), 13u);
  EXPECT_FALSE(batch.Poll());
}

TEST(EditorBatch, FewFilesStartAtOnceAndAFailedStartEndsTheBatch) {
  TFakeEditors few;
  TEditorBatchLauncher small(Files(10), few.Hooks());
  // Ten files fill the ten slots in one poll. False here means nothing is left to start, which
  // GaveUp tells apart from a timeout.
  EXPECT_FALSE(small.Poll());
  EXPECT_EQ(small.Started(), 10u);
  EXPECT_FALSE(small.GaveUp());

  TFakeEditors failing;
  // Pid 1004 would be the fifth start, so four succeed before the batch ends.
  failing.failAt = 1004;
  TEditorBatchLauncher broken(Files(25), failing.Hooks());
  EXPECT_FALSE(broken.Poll());
  EXPECT_EQ(broken.Started(), 4u);
  EXPECT_EQ(broken.Error(), u"not found");
}

// The real thing: a small program records its argument vector and working folder; no shell reads the path.
TEST(EditorLaunch, ARealProgramGetsTheArgumentsAsBuilt) {
  testsupport::TTempFolder folder;
  const std::string root = folder.Path().string();
  const std::string script = root + "/record.sh";
  {
    FILE* f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The folder overwrites the output and each argument is then appended in brackets, so an
    // argument split at a space would show as two lines.
    fputs("#!/bin/sh\npwd > \"$OUT\"\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$OUT\"; done\n", f);
    fclose(f);
    chmod(script.c_str(), 0700);
  }
  const std::string out = root + "/args.txt";
  setenv("OUT", out.c_str(), 1);
  const std::u16string path = plat::Utf8ToUtf16(root + "/sub dir/$(touch pwned) 'q'.txt");
  // The script path is quoted so that a space in the temporary folder's name cannot split it.
  const TEditorLaunch launch = BuildEditorLaunch(plat::Utf8ToUtf16("\"" + script + "\" --at %LINE%"), u"%PATH%", path,
                                                 TEditorPosition{0, 0, 4, 0, 0, 0});
  // The child starts in this folder, so it must exist before the spawn. The file named in the path
  // is never created, as the script only prints its name.
  ASSERT_EQ(mkdir((root + "/sub dir").c_str(), 0700), 0);
  plat::TSpawnOptions options;
  options.WorkingFolder = launch.WorkingFolder;
  int code = -1;
  ASSERT_TRUE(plat::WaitProcessFor(plat::SpawnProcess(launch.Argv, options), std::chrono::seconds(20), code));
  unsetenv("OUT");
  EXPECT_EQ(code, 0);
  FILE* f = fopen(out.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[4096] = {};
  const size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  EXPECT_EQ(std::string(buf, n), root + "/sub dir\n[--at]\n[4]\n[" + root + "/sub dir/$(touch pwned) 'q'.txt]\n");
  // Had a shell expanded the name, touch would have left this file in the working folder.
  EXPECT_NE(access((root + "/sub dir/pwned").c_str(), F_OK), 0);
}

}  // namespace
