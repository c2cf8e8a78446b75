// A search whose range starts or ends between the bytes of one code unit (an odd offset in UTF-16, an offset not a
// multiple of four in UTF-32) behaves as if the start were moved up to the next unit and the end back to the unit
// it cuts: the same matches as from there, in every storage, with the start scans on and off. No match may begin inside
// a unit, and the search must end. Each case runs in a child process with a watchdog, so a search that never ends fails
// its case instead of holding up the suite.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>

#include "../textbuffer/decode_buffers.h"
#include "regex_support.h"
#include "scan_matches.h"
#include "text/VQEditDataFormats.h"

namespace unit_boundary_start_test {

using namespace regextest;

namespace {

using scantest::Matches;
using scantest::TFound;

// A hang guard only: a case takes milliseconds, so the limit never decides a correct run.
constexpr int kChildSeconds = 60;

// Runs check in a child process; its text is the fault found ("" for none). A child that does not finish in
// time is killed and reported as a search without end.
std::string InChild(const std::function<std::string()>& check) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    close(fds[0]);
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int parts = result->total_part_count();
    std::string out = check();
    if (result->total_part_count() != parts) out += " (a check failed in the child)";
    out += '\n';
    const char* p = out.data();
    for (size_t left = out.size(); left > 0;) {
      const ssize_t n = write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  bool ended = false;
  for (int waited = 0; waited < kChildSeconds * 10 && !ended;) {
    pollfd pfd{fds[0], POLLIN, 0};
    const int ready = poll(&pfd, 1, 100);
    if (ready == 0) {
      ++waited;
      continue;
    }
    if (ready < 0) continue;
    char buffer[512];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0)
      ended = true;
    else
      text.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return "the search did not end";
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child crashed";
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string Describe(const std::vector<TFound>& found) {
  std::ostringstream s;
  for (size_t i = 0; i < found.size() && i < 12; ++i) s << " [" << found[i].start << "," << found[i].end << ")";
  if (found.size() > 12) s << " ... (" << found.size() << ")";
  return s.str();
}

// The text in a UTF-16 or UTF-32 form of either byte order.
std::string Encode(const std::u16string& text, int unitBytes, bool bigEndian) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (unitBytes == 4 && c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    for (int b = 0; b < unitBytes; ++b) {
      const int shift = 8 * (bigEndian ? unitBytes - 1 - b : b);
      out += static_cast<char>((c >> shift) & 0xFF);
    }
  }
  return out;
}

const char* const kRegexes[] = {"aab", "a+", "(a|aa)+c", "\\w+", "x*", "(?i)É", ".", "\\b"};

// Letters, non-ASCII letters, a supplementary letter, digits, spaces and line breaks.
const std::u16string kText = u"aab aaac xaab éÉé_1 \U0001D400aa\r\nc xxaaaa c a";

int64_t RoundUp(int64_t offset, int64_t unit) { return (offset + unit - 1) / unit * unit; }
int64_t RoundDown(int64_t offset, int64_t unit) { return offset / unit * unit; }

// The matches from start to end in data equal those from the next unit boundary on to the last one at or before
// end: the range holds the places a match may begin.
std::string CompareWithAligned(TVQEditorData& data, int64_t unit, const std::vector<int64_t>& starts,
                               const std::vector<int64_t>& ends) {
  TRegexParser parser(false, false, false);
  for (const char* regex : kRegexes) {
    std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
    // A range that lies inside one unit holds no place a match may begin, even for a pattern that matches empty.
    for (const bool fast : {false, true}) {
      const std::vector<TFound> inside = Matches(*pattern, data, fast, unit + 1, 2 * unit - 1, data.Size);
      if (!inside.empty()) return std::string(regex) + " inside one unit: got" + Describe(inside);
    }
    for (const int64_t start : starts) {
      for (const int64_t end : ends) {
        const std::vector<TFound> want =
            Matches(*pattern, data, false, RoundUp(start, unit), RoundDown(end, unit), data.Size);
        for (const bool fast : {false, true}) {
          const std::vector<TFound> got = Matches(*pattern, data, fast, start, end, data.Size);
          if (got != want) {
            return std::string(regex) + " from " + std::to_string(start) + " to " + std::to_string(end) +
                   (fast ? " (fast)" : " (plain)") + ": got" + Describe(got) + ", want" + Describe(want);
          }
        }
      }
    }
  }
  return "";
}

// The comparison over the text stored in UTF-16 or UTF-32 of one byte order, in each storage of byte buffers.
void ExpectInByteBuffers(int unitBytes, bool bigEndian, const std::vector<int64_t>& starts,
                         const std::vector<int64_t>& ends) {
  const std::string bytes = Encode(kText, unitBytes, bigEndian);
  const std::string name = std::string(unitBytes == 2 ? "utf16" : "utf32") + (bigEndian ? "be" : "le");
  for (const TByteStorage storage : kAllStorages) {
    SCOPED_TRACE(name + " " + StorageName(storage));
    EXPECT_EQ(InChild([&] {
                TByteBufferHolder data = MakeByteBuffer(storage, bytes, DataFormatFromName(W(name)));
                return CompareWithAligned(*data, unitBytes, starts, ends);
              }),
              "");
  }
}

}  // namespace

TEST(UnitBoundaryStart, Utf16StartsInsideAUnit) {
  const int64_t size = static_cast<int64_t>(kText.size()) * 2;
  const std::vector<int64_t> starts = {1, 6, 7, 8, 9, 17, 41, 43, size - 1};
  const std::vector<int64_t> ends = {size, size - 3};
  {
    SCOPED_TRACE("UTF-16 string");
    EXPECT_EQ(InChild([&] {
                TVQEditorDataUnicodeString data(kText);
                return CompareWithAligned(data, 2, starts, ends);
              }),
              "");
  }
  for (const bool bigEndian : {false, true}) ExpectInByteBuffers(2, bigEndian, starts, ends);
}

TEST(UnitBoundaryStart, Utf32StartsInsideAUnit) {
  for (const bool bigEndian : {false, true}) {
    const auto size = static_cast<int64_t>(Encode(kText, 4, bigEndian).size());
    const std::vector<int64_t> starts = {1, 2, 3, 13, 14, 15, 16, 83, size - 2};
    const std::vector<int64_t> ends = {size, size - 5};
    ExpectInByteBuffers(4, bigEndian, starts, ends);
  }
}

}  // namespace unit_boundary_start_test
