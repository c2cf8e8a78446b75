// How a worker reads its files must never show in the results: a run whose workers keep no load array worth
// the name (every file gets an array of its own), or read most files through the forward reader, saves the
// same text, byte for byte, as a run with the default budgets. The tree mixes the cases where a reading
// shortcut could slip: empty and one-byte files, matches on the first and last bytes and across the budget's
// boundary, CR LF and lone CR lines, a UTF-16 file with its signature, a file with NUL bytes, files larger
// than the kept array, and one read after a larger one (the kept array holds stale bytes past its end).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "RunTestSupport.h"
#include "core/TarvexReadBudget.h"
#include "core/TarvexTextSave.h"
#include "model/TarvexResultsRecords.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataStreamReader.h"

using namespace runtest;

namespace {

class ReadingBudgetTest : public RunTest {
 protected:
  void MakeTree() {
    Write("empty.txt", "");
    Write("one.txt", "n");
    Write("first.txt", "needle at the start\nno more\n");
    Write("last.txt", "nothing here\nthe end is a needle");
    Write("crlf.txt", "one needle\r\ntwo\r\nthree needle\r\n");
    Write("cr.txt", "lone\rneedle\rlines\r");
    std::string wide = "\xFF\xFE";
    for (char c : std::string("a wide needle\nline two\n")) wide += {c, '\0'};
    Write("wide.txt", wide);
    Write("nul.bin", std::string("head\0\0needle\0tail", 18));
    // Larger than a lowered budget; the match straddles offset 4096 in one of them.
    std::string big(4090, 'x');
    big += "\nneedle\n";
    while (big.size() < 200000) big += "filler line without the word\n";
    big += "needle at the very end";
    Write("deep/big.txt", big);
    // Read after the larger file by the same worker at times: a short file in a long array.
    Write("deep/short.txt", "short needle\n");
    std::string many;
    for (int i = 0; i < 3000; ++i) many += (i % 7 == 0 ? "a needle line " : "a plain line ") + std::to_string(i) + "\n";
    Write("deep/many.txt", many);
    for (int i = 0; i < 20; ++i)
      Write("deep/f" + std::to_string(i) + ".txt", std::string(size_t(i) * 997, 'y') + "\nneedle " + std::to_string(i));
  }

  // The saved text of a search over the tree, with Tune applied to every worker before each file.
  std::u16string SavedText(const std::function<void(TTarvexThread&)>& Tune, std::u16string Term = u"needle",
                           TSearchType Type = stLiteral) {
    Ended = false;
    Core.EditSetup().OnWorkerItem = Tune;
    auto Sel = Selection();
    Run(*SearchAction(std::move(Term), Type), *Sel);
    Core.EditSetup().OnWorkerItem = nullptr;
    return ResultsAsText(*Core.RunResults());
  }
};

TEST_F(ReadingBudgetTest, HowFilesAreReadDoesNotChangeTheSavedResults) {
  MakeTree();
  const std::u16string expected = SavedText(nullptr);
  ASSERT_NE(expected.find(u"needle at the very end"), std::u16string::npos);
  ASSERT_NE(expected.find(u"a wide needle"), std::u16string::npos);
  struct Row {
    const char* what;
    std::function<void(TTarvexThread&)> tune;
  } rows[] = {
      {"no kept array", [](TTarvexThread& W) { W.LoadArrays.KeptBytes = 0; }},
      {"no kept array, every file read whole under the read budget",
       [](TTarvexThread& W) {
         W.LoadArrays.KeptBytes = 0;
         W.LiteralOnly = false;
         W.RegexThroughReader = false;
       }},
      {"no kept array, every file mapped under the read budget",
       [](TTarvexThread& W) {
         W.LoadArrays.KeptBytes = 0;
         W.LiteralOnly = false;
         W.RegexThroughReader = false;
         W.MapLargeFiles = true;
       }},
      {"a kept array of 4 KiB", [](TTarvexThread& W) { W.LoadArrays.KeptBytes = 4096; }},
      {"the forward reader above 8 KiB",
       [](TTarvexThread& W) {
         W.MemoryBufferLimit = 8192;
         W.ReaderWindowSize = 4096;
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(SavedText(r.tune), expected);
  }
  // One worker reads every file in turn, so short files follow long ones in the same array.
  Prefs.GrepThreadsMin = 1;
  EXPECT_EQ(SavedText([](TTarvexThread& W) { W.LoadArrays.KeptBytes = 65536; }), expected);
}

// A regular expression searches a file beyond the kept array through a mapping of it: whatever the pattern
// looks at (line ends at the file's edges, words before and after, a back-reference, the last byte), the saved
// results are those of the same files read into the kept array.
TEST_F(ReadingBudgetTest, ARegexSavesTheSameFromAMappedFileAsFromARead) {
  MakeTree();
  std::atomic<int> mapped{0};
  const auto mapping = [&](TTarvexThread& W) {
    W.LoadArrays.KeptBytes = 4096;
    W.MapLargeFiles = true;
    W.RegexThroughReader = false;
    W.OnBufferLoaded = [&](TTarvexThread& T) {
      if (auto* B = dynamic_cast<TVQEditorDataBigBuffer*>(T.Data.get()); B && B->Mapped()) ++mapped;
    };
  };
  for (const char16_t* pattern :
       {u"ne+dle", u"^needle$", u"needle\\s*$", u"(?i)NEEDLE( \\d+)?", u"\\w+ needle line \\d+", u"n(e)\\1dle",
        u"(?<=the )\\w+", u"end$", u"(?s)needle.{0,40}?end"}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(pattern));
    const std::u16string expected = SavedText(nullptr, pattern, stRegex);
    ASSERT_NE(expected.find(u"deep/"), std::u16string::npos) << "nothing found where files are mapped";
    mapped = 0;
    EXPECT_EQ(SavedText(mapping, pattern, stRegex), expected);
    EXPECT_GE(mapped.load(), 3) << "big.txt, many.txt and the larger f files are mapped";
    EXPECT_EQ(TTarvexReadBudget::Workers().Held(), 0);
  }
}

TEST_F(ReadingBudgetTest, LargeFilesGoThroughTheReaderWhenEveryMatcherScansItsWindowAsFast) {
  // Beyond the kept array, a search holds only the reader's window when its matchers find their places by
  // literals or chains of repeated characters within lines, and its workers keep only the small array; a regular
  // expression found by its start characters alone, or one that reads line breaks, gets the whole file (several
  // times slower over a window) and the larger array. Both find the same. The chain scan reads the bytes of UTF-8
  // and the one-byte code pages only: a chain's run keeps the small array, but a UTF-16 file is read whole.
  std::string big;
  while (big.size() < 100000) big += "filler line\n";
  big += "needle one\nneedle two\n";
  std::string wide = "\xFF\xFE";
  for (const char c : big) wide += {c, '\0'};
  struct Row {
    const char* what;
    std::u16string term;
    TSearchType type;
    const char16_t* filter;  // a regular expression as the file filter, or none
    bool whole;
    bool utf16 = false;
    bool smallArray = !whole;
  } rows[] = {
      {"a literal", u"needle", stLiteral, nullptr, false},
      {"a regex led by a literal", u"ne+dle", stRegex, nullptr, false},
      {"alternatives led by literals", u"(?i)NEEDLE|haystack", stRegex, nullptr, false},
      {"a literal inside", u"\\w+dle\\b", stRegex, nullptr, false},
      {"a literal, then a line break", u"needle\\s+\\w+", stRegex, nullptr, true},
      {"a literal, then anything", u"(?s)needle.+two", stRegex, nullptr, true},
      {"a chain of repeated characters", u"\\w{6} \\w{3}", stRegex, nullptr, false},
      {"a literal, with a filter that is a chain", u"needle", stLiteral, u"[a-z]{6} t", false},
      {"a chain that reads a line break", u"\\w{6}\\s\\w{3}", stRegex, nullptr, true},
      {"start characters only", u"[a-z]\\w{5} \\w{3}", stRegex, nullptr, true},
      {"a literal, with a filter of start characters", u"needle", stLiteral, u"[a-z]\\w{5} t", true},
      {"a regex led by a literal, in UTF-16", u"ne+dle", stRegex, nullptr, false, true},
      {"a chain, in UTF-16", u"\\w{6} \\w{3}", stRegex, nullptr, true, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Write("big.txt", r.utf16 ? wide : big);
    Ended = false;
    std::atomic<int> whole{0}, loaded{0};
    std::atomic<size_t> kept{0};
    Core.EditSetup().OnWorkerItem = [&](TTarvexThread& W) {
      if (W.LoadArrays.KeptBytes != 4096) kept = W.LoadArrays.KeptBytes;  // as the worker set it for the run
      W.LoadArrays.KeptBytes = 4096;
      W.OnBufferLoaded = [&](TTarvexThread& T) {
        ++loaded;
        if (dynamic_cast<TVQEditorDataBigBuffer*>(T.Data.get())) ++whole;
      };
    };
    auto A = SearchAction(r.term, r.type);
    if (r.filter) {
      A->FileFilter.FilterType = ftAny;
      A->FileFilter.SearchType = stRegex;
      A->FileFilter.SearchText = r.filter;
      A->FileFilter.SearchTexts = {r.filter};
      A->FileFilter.TextEnabled = {true};
    }
    auto Sel = Selection();
    Run(*A, *Sel);
    Core.EditSetup().OnWorkerItem = nullptr;
    EXPECT_EQ(loaded.load(), 1);
    EXPECT_EQ(whole.load(), r.whole ? 1 : 0);
    EXPECT_EQ(kept.load(), r.smallArray ? kLiteralKeptLoadBytes : kWorkerKeptLoadBytes);
    EXPECT_NE(ResultsAsText(*Core.RunResults()).find(u"needle"), std::u16string::npos);
    EXPECT_EQ(TTarvexReadBudget::Workers().Held(), 0);
  }
}

// Every match of the file as the results keep it: where it lies, its text, its line number and where it lies in
// its line, the lines it begins and ends in and the extra lines before and after them.
std::u16string MatchRecords(const TResultsFileSource& F) {
  const auto text = [](const TResultsContext* C) { return C ? C->Text : u"-"; };
  std::u16string out;
  for (const auto& M : F.Matches)
    out += plat::Utf8ToUtf16(std::to_string(M->FileStart) + "-" + std::to_string(M->FileStop) + " #" +
                             std::to_string(M->ContextNumber) + " " + std::to_string(M->ContextStart) + "-" +
                             std::to_string(M->ContextStop) + " ") +
           M->Text + u" | " + text(M->FirstContext) + u" | " + text(M->LastContext) + u" | " +
           text(M->FirstContextExtra) + u" | " + text(M->LastContextExtra) + u"\n";
  return out;
}

// A regular expression searched through the reader's window finds what it finds in the whole file: the same
// matches on the same lines with the same context lines around them. Windows far smaller than a line, of
// several sizes, put their edges inside matches, inside the texts the patterns look behind at and ahead to,
// inside the runs of repeated characters the chains measure, and between the CR and the LF of a line end,
// across a file many windows long. Every third line is random words, numbers and runs of letters and blanks
// longer than the windows.
TEST_F(ReadingBudgetTest, ARegexFindsTheSameThroughTheWindowAsInTheWholeFile) {
  std::mt19937 rng(4);
  const auto randomLine = [&] {
    const char* const pieces[] = {"Ab_cd", "x", "Name_of_it", "3.14", "12.5.7", "\t", "  ", "word", "ÄÖü", "_"};
    std::string line;
    for (int n = 1 + int(rng() % 12); n > 0; --n) {
      const uint32_t r = rng() % 20;
      line += r == 0   ? std::string(size_t(rng() % 90), 'q')
              : r == 1 ? std::string(size_t(rng() % 70), ' ')
                       : pieces[r % std::size(pieces)];
      line += rng() % 3 ? " " : "";
    }
    return line;
  };
  std::string text;
  for (int i = 0; text.size() < 60000; ++i) {
    const std::string n = std::to_string(i);
    text += std::string(size_t(i % 23), '.') + "the needle " + n + (i % 3 ? "\r\n" : "\n");
    text += "word" + n + " after" + std::string(size_t(i % 11), ' ') + "haystack_MASK end\r\n";
    text += randomLine() + (i % 2 ? "\r\n" : "\n");
  }
  text += "needle at the very end";
  Write("big.txt", text);
  const auto search = [&](const std::u16string& pattern, const std::function<void(TTarvexThread&)>& tune) {
    Ended = false;
    Core.EditSetup().OnWorkerItem = tune;
    auto A = SearchAction(pattern, stRegex);
    A->Context.ContextType = ctLine;
    A->Context.Numbering = true;
    A->Context.Extra = ceLines;
    A->Context.ExtraBefore = 1;
    A->Context.ExtraAfter = 1;
    auto Sel = Selection();
    Run(*A, *Sel);
    Core.EditSetup().OnWorkerItem = nullptr;
    auto* F = Sources()[u"big.txt"];
    return F ? MatchRecords(*F) : u"no results";
  };
  // Literals, lookarounds, anchors, a match across a line break; then regexes without a literal, whose starts the
  // chain scan finds: words and blanks, a chain across line breaks, names and numbers, and a run of a class.
  for (const char16_t* pattern :
       {u"ne+dle \\d+", u"(?i)NEEDLE|HAYSTACK", u"\\w+_MASK\\b", u"(?<=the )\\w+", u"\\d+$", u"^word\\d+",
        u"needle \\d+\\r?\\n\\w+", u"\\w{4}\\d+[ \\t]+\\w{5}", u"end$", u"\\w{5}[ \\t]+\\w{5}", u"\\w{5}\\s+\\w{5}",
        u"[A-Z]\\w+_\\w+", u"\\d+\\.\\d+", u"[a-z]{3,40}[ \\t]+\\w"}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(pattern));
    const std::u16string whole = search(pattern, nullptr);  // the file fits in the kept array
    ASSERT_GT(std::count(whole.begin(), whole.end(), u'\n'), 500) << "too few matches to cross the windows' edges";
    for (int32_t window : {16, 61, 4096}) {
      SCOPED_TRACE(window);
      std::atomic<int> readers{0};
      const std::u16string windowed = search(pattern, [&](TTarvexThread& W) {
        W.LoadArrays.KeptBytes = 4096;
        W.ReaderWindowSize = window;
        W.LiteralOnly = true;  // the reader for every pattern, also those that would read the file whole
        W.OnBufferLoaded = [&](TTarvexThread& T) {
          if (dynamic_cast<TVQEditorDataStreamReader*>(T.Data.get())) ++readers;
        };
      });
      EXPECT_EQ(readers.load(), 1);
      EXPECT_TRUE(windowed == whole);
    }
  }
}

TEST(ReadBudget, ReadsWaitForRoomAndAFileAboveTheBudgetIsReadAlone) {
  TTarvexReadBudget budget(100);
  // Nothing held: even more than the whole budget is granted, or such a file would wait for ever.
  ASSERT_TRUE(budget.Acquire(250, nullptr));
  EXPECT_EQ(budget.Held(), 250);
  std::atomic<bool> granted{false};
  std::thread waiter([&] { granted = budget.Acquire(60, nullptr); });
  std::this_thread::sleep_for(3 * TTarvexReadBudget::WaitStep);  // nothing to wait for: a wrong grant would show
  EXPECT_FALSE(granted.load());
  budget.Release(250);
  waiter.join();
  EXPECT_TRUE(granted.load());
  // What fits beside the held bytes is granted at once; what does not, waits.
  EXPECT_TRUE(budget.Acquire(40, nullptr));
  EXPECT_EQ(budget.Held(), 100);
  budget.Release(100);
  EXPECT_EQ(budget.Held(), 0);
}

TEST(ReadBudget, AStoppedWaitTakesNothing) {
  TTarvexReadBudget budget(100);
  ASSERT_TRUE(budget.Acquire(80, nullptr));
  std::atomic<int> asked{0};
  EXPECT_FALSE(budget.Acquire(30, [&] { return ++asked >= 2; }));
  EXPECT_EQ(asked.load(), 2);
  EXPECT_EQ(budget.Held(), 80);
  budget.Release(80);
}

}  // namespace
