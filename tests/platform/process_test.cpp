#include "platform/process.h"

#include <gtest/gtest.h>

#include "support/TestFolders.h"

// Arguments full of shell syntax reach the program as they are: no shell ever sees them.
TEST(Process, ArgumentsReachTheProgramUnchanged) {
  testsupport::TTempFolder t;
  plat::TSpawnOptions o;
  o.StdoutFile = t.Name("out.txt");
  std::vector<std::u16string> argv = {u"printf", u"[%s]\n", u"a b", u"$HOME;rm -rf x", u"\"q\" 'r'", u"l1\nl2", u"*"};
  pid_t pid = plat::SpawnProcess(argv, o);
  EXPECT_EQ(plat::WaitProcess(pid), 0);
  EXPECT_EQ(testsupport::ReadBytes(t.Path() / "out.txt"), "[a b]\n[$HOME;rm -rf x]\n[\"q\" 'r']\n[l1\nl2]\n[*]\n");
}

TEST(Process, ExitCodesWorkingFolderAndFailures) {
  testsupport::TTempFolder t;
  EXPECT_EQ(plat::WaitProcess(plat::SpawnProcess({u"false"})), 1);
  plat::TSpawnOptions o;
  o.WorkingFolder = t.Name("");
  o.StdoutFile = t.Name("pwd.txt");
  EXPECT_EQ(plat::WaitProcess(plat::SpawnProcess({u"/bin/pwd"}, o)), 0);
  EXPECT_EQ(testsupport::ReadBytes(t.Path() / "pwd.txt"), std::filesystem::canonical(t.Path()).string() + "\n");

  EXPECT_THROW(plat::SpawnProcess({u"no-such-program-tarvex"}), plat::EProcessError);
  EXPECT_THROW(plat::SpawnProcess({t.Name("missing")}), plat::EProcessError);
  EXPECT_THROW(plat::SpawnProcess({}), plat::EProcessError);
  // Without the path search a bare name is looked up in the current folder only.
  plat::TSpawnOptions noSearch;
  noSearch.SearchPath = false;
  EXPECT_THROW(plat::SpawnProcess({u"true"}, noSearch), plat::EProcessError);

  pid_t pid = plat::SpawnProcess({u"sleep", u"0.2"});
  int code = -1;
  EXPECT_FALSE(plat::TryWaitProcess(pid, code));
  EXPECT_EQ(plat::WaitProcess(pid), 0);
}
