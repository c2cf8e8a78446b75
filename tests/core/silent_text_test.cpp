// The text save of the windowless run: a file whose matches were all dropped by the memory budget says so
// with its count, while a file found without matches to keep (quick execution, finding files) stays a bare
// path, and a file with kept matches gives its lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/TestFolders.h"
#include "core/TarvexTextSave.h"
#include "model/TarvexResults.h"
#include "platform/strings.h"
#include "text/VQEditDataFormats.h"

namespace {

TResultsFileSource* AddFile(TTarvexResults& R, const std::u16string& Name, int64_t Count, bool Kept) {
  auto f = std::make_unique<TResultsFileSource>();
  f->FileName = Name;
  f->Matched = true;
  f->HasDetails = true;
  f->MatchCountValue = Count;
  TResultsFileSource* raw = f.get();
  if (Kept) f->AddMatch(0, u"x", 0, 0, {}, 0, 1);
  R.AddFile(std::move(f), 0);
  return raw;
}

}  // namespace

TEST(SilentText, FilesWhoseMatchesWereDroppedSayWhy) {
  struct Row {
    const char* what;
    bool tooMany;
    int64_t count;
    bool kept;
    std::u16string line;
  } rows[] = {
      {"all dropped", true, 1234, false,
       u"/d/a.txt: 1234 matches counted, none kept: the results stopped keeping matches"},
      {"some kept", true, 3, true, u"/d/a.txt:x"},
      {"quick execution or find: a bare path", false, 7, false, u"/d/a.txt"},
      {"found by name", true, 0, false, u"/d/a.txt"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TTarvexResults results;
    results.ActionType = atSearch;
    AddFile(results, u"/d/a.txt", r.count, r.kept);
    results.TooManyMatches = r.tooMany;
    const std::u16string text = ResultsAsText(results);
    EXPECT_EQ(text.substr(0, text.find(u'\n')), r.line);
  }
}

// A save into a file is encoded and written a piece at a time; the bytes are those of the whole text encoded
// at once, as it goes to a pipe: a file name's bytes that are not UTF-8 kept as they are, no line lost or
// doubled where pieces meet, in UTF-16 as in UTF-8.
TEST(SilentText, ASaveWrittenInPiecesHasTheBytesOfTheWholeText) {
  TTarvexResults results;
  results.ActionType = atSearch;
  // Far more text than one piece: a few thousand files with long names, some matches with Japanese text.
  for (int i = 0; i < 3000; ++i) {
    auto f = std::make_unique<TResultsFileSource>();
    f->FileName = u"/d/" + std::u16string(40, u'a' + char16_t(i % 26)) + plat::Utf8ToUtf16(std::to_string(i)) +
                  (i % 7 == 0 ? std::u16string(1, char16_t(0xDCFF)) : std::u16string()) + u".txt";
    f->Matched = true;
    f->HasDetails = true;
    f->MatchCountValue = 1;
    if (i % 3 == 0) f->AddMatch(0, i % 2 ? u"\u65E5\u672C" : u"x", 0, 0, {}, 0, 1);
    results.AddFile(std::move(f), 0);
  }
  for (const TVQEditDataFormat format : {TVQEditDataFormat(dfUtf16LE), NewTextFileDataFormat()}) {
    SCOPED_TRACE(format);
    testsupport::TTempFolder t;
    const std::u16string saved = plat::FileNameToUnicode((t.Path() / "saved.txt").string());
    SaveResultsText(saved, results, format);
    // The same through a pipe, which takes the whole text in one go.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string piped;
    std::thread reader([&] {
      char buffer[4096];
      for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) piped.append(buffer, size_t(n));
    });
    SaveResultsText(u"/proc/self/fd/" + plat::Utf8ToUtf16(std::to_string(fds[1])), results, format);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    const std::string written = testsupport::ReadBytes(t.Path() / "saved.txt");
    EXPECT_GT(written.size(), size_t(2) << 16);  // more than two pieces
    EXPECT_TRUE(written == piped);
  }
}

// A UTF-8 save copies runs of ASCII as they are; what comes around them keeps its bytes: characters of two and
// three bytes, a surrogate pair, a high surrogate left alone before ASCII, a file name's byte that is not UTF-8
// after ASCII, and a unit of that byte range completing a pair.
TEST(SilentText, AUtf8SaveHasTheBytesOfEveryKindOfUnitAroundAscii) {
  const std::u16string high(1, char16_t(0xD83D));
  struct Row {
    std::u16string path;
    std::string bytes;
  } rows[] = {
      {u"/d/ab.txt", "/d/ab.txt\n"},
      {u"/d/\u00E9t\u65E5.txt", "/d/\xC3\xA9t\xE6\x97\xA5.txt\n"},
      {u"/d/\U0001F600x", "/d/\xF0\x9F\x98\x80x\n"},
      {u"/d/" + high + u"x", "/d/\xED\xA0\xBDx\n"},
      {u"/d/a" + std::u16string(1, char16_t(0xDCFF)) + u"b",
       "/d/a\xFF"
       "b\n"},
      {u"/d/" + high + std::u16string(1, char16_t(0xDCFF)), "/d/\xF0\x9F\x93\xBF\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.bytes.begin(), r.bytes.end() - 1));
    TTarvexResults results;
    results.ActionType = atFind;
    AddFile(results, r.path, 0, false);
    testsupport::TTempFolder t;
    SaveResultsText(plat::FileNameToUnicode((t.Path() / "saved.txt").string()), results, dfUtf8);
    EXPECT_EQ(testsupport::ReadBytes(t.Path() / "saved.txt"), r.bytes);
  }
}

// The files of a text are in path order, unit by unit, and files of one path keep the order they were added:
// the order a stable sort of the paths gives, whatever runs already in order the files arrive in. Each file has
// its own match, so that a tie kept the wrong way round shows.
TEST(SilentText, FilesAreInPathOrderWithTiesAsAdded) {
  const std::vector<std::u16string> names = {u"/d/a",   u"/d/B", u"/d/a/x", u"/d/a.h", u"/d/ab",    u"/d/a",
                                             u"/d/b/c", u"/d/é", u"/d/A",   u"/d/a",   u"/d/a/x/y", u"/e"};
  std::mt19937 random(7);
  std::vector<std::vector<std::u16string>> orders = {{}, {u"/only"}, names};
  std::vector<std::u16string> sorted = names;
  std::stable_sort(sorted.begin(), sorted.end());
  orders.push_back(sorted);                            // in order already, ties included
  orders.push_back({sorted.rbegin(), sorted.rend()});  // every file a run of its own
  orders.push_back(sorted);
  std::rotate(orders.back().begin(), orders.back().begin() + 5, orders.back().end());  // two runs
  for (int i = 0; i < 40; ++i) {  // runs of every length, an odd number of runs among them
    std::vector<std::u16string> shuffled = names;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    const size_t cut = size_t(random() % shuffled.size());
    std::sort(shuffled.begin(), shuffled.begin() + cut);
    orders.push_back(shuffled);
  }
  for (const std::vector<std::u16string>& order : orders) {
    TTarvexResults results;
    results.ActionType = atSearch;
    std::vector<std::pair<std::u16string, std::u16string>> expected;  // path, match
    for (size_t i = 0; i < order.size(); ++i) {
      const std::u16string match = plat::Utf8ToUtf16("m" + std::to_string(i));
      AddFile(results, order[i], 1, false)->AddMatch(0, match, 0, 0, {}, 0, 1);
      expected.emplace_back(order[i], match);
    }
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::u16string want;
    for (const auto& [path, match] : expected) want += path + u":" + match + u"\n";
    EXPECT_EQ(ResultsAsText(results), want);
  }
}

// ASCII runs of a UTF-8 save are taken eight units at a time: a unit beyond ASCII, or a file name's byte, at
// every place in and after such a block ends the run there and keeps its own bytes.
TEST(SilentText, AUtf8SaveEndsAnAsciiRunWhereverItsBlockIs) {
  const struct {
    std::u16string unit;
    std::string bytes;
  } kinds[] = {{u"\u00E9", "\xC3\xA9"}, {std::u16string(1, char16_t(0xDCFF)), "\xFF"}, {u"\u0100", "\xC4\x80"}};
  for (const auto& kind : kinds)
    for (size_t before = 0; before <= 19; ++before) {
      SCOPED_TRACE(before);
      std::string ascii;
      for (size_t i = 0; i < before; ++i) ascii += char('a' + i % 26);
      TTarvexResults results;
      results.ActionType = atFind;
      AddFile(results, plat::Utf8ToUtf16(ascii) + kind.unit + u"tail/0123456789", 0, false);
      testsupport::TTempFolder t;
      SaveResultsText(plat::FileNameToUnicode((t.Path() / "saved.txt").string()), results, dfUtf8);
      EXPECT_EQ(testsupport::ReadBytes(t.Path() / "saved.txt"), ascii + kind.bytes + "tail/0123456789\n");
    }
}
