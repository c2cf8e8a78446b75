/*
 * Checks the processor count against the standard library's figure and the version text against
 * os-release samples with a fixed kernel name and release; the text of the running machine need
 * only be non-empty.
 */
#include "platform/sysinfo.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/strings.h"

TEST(SysInfo, ProcessorCountIsWithinTheMachine) {
  int n = plat::ProcessorCount();
  EXPECT_GE(n, 1);
  unsigned hw = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is not known, and then there is no upper
  // bound to test.
  if (hw > 0) {
    EXPECT_LE(n, static_cast<int>(hw));
  }
}

TEST(SysInfo, VersionTextFromOsReleaseAndKernel) {
  struct Row {
    const char* osRelease;
    const char* expected;
  } rows[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm) Linux 6.1.0-18-amd64"},
      {"NAME=Fedora\n", "Fedora Linux 6.1.0-18-amd64"},
      {"PRETTY_NAME='Single \"quoted\"'\n", "Single \"quoted\" Linux 6.1.0-18-amd64"},
      {"PRETTY_NAME=\"Esc \\\"aped\\\"\"\n", "Esc \"aped\" Linux 6.1.0-18-amd64"},
      {"", "Linux 6.1.0-18-amd64"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.osRelease);
    EXPECT_EQ(plat::FormatOSVersionText(r.osRelease, "Linux", "6.1.0-18-amd64"), plat::Utf8ToUtf16(r.expected));
  }
  EXPECT_FALSE(plat::OSVersionText().empty());
}
