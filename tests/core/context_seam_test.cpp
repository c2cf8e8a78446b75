// Contexts of a file too large for memory: a 60,000,000-byte sparse file read through the forward reader with
// the real window of a literal search, matches lying across the window's seams, with line contexts and extra
// lines, searched whole and line by line. The long runs of NUL characters between the marks are lines cut at the
// context limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ReadTestSupport.h"

namespace {

using namespace readtest;

constexpr int64_t kFileSize = 60000000;
constexpr int64_t kWindow = int64_t{kLiteralKeptLoadBytes};
// A line whose "needle" starts two bytes before a seam.
constexpr char kMark[] = "\nab needle cd\n";
constexpr int64_t kMarkLength = sizeof kMark - 1;

class ContextSeamTest : public OneFileTest {
 protected:
  // The file with a mark across each of these seams; the offsets of the marks.
  std::vector<int64_t> WriteSparse(const std::vector<int64_t>& Seams) {
    const std::filesystem::path p = Temp.Path() / "f.txt";
    { std::ofstream create(p, std::ios::binary); }
    std::filesystem::resize_file(p, kFileSize);
    std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
    std::vector<int64_t> offsets;
    for (const int64_t seam : Seams) {
      const int64_t at = seam * kWindow - 6;
      f.seekp(at);
      f.write(kMark, kMarkLength);
      offsets.push_back(at);
    }
    return offsets;
  }
};

TEST_F(ContextSeamTest, LineContextsAcrossTheReadersSeams) {
  const std::vector<int64_t> marks = WriteSparse({1, 2, 30, 57});
  P.ContextLimit = 10000;
  for (const TSectionType Sections : {sctWholeFile, sctLine}) {
    SCOPED_TRACE(int(Sections));
    auto A = TermsAction(atSearch, {u"needle"});
    A->Sectioning.SectionType = Sections;
    A->Context.ContextType = ctLine;
    A->Context.ExtraBefore = 1;
    A->Context.ExtraAfter = 1;
    bool forward = false;
    Core.EditSetup().OnWorkerItem = [&](TTarvexThread& W) {
      W.OnBufferLoaded = [&](TTarvexThread& T) { forward = T.ReaderWindowSize == kWindow; };
    };
    auto Sel = Selection();
    Run(*A, *Sel);
    TResultsFileSource* F = Sources()[u"f.txt"];
    ASSERT_NE(F, nullptr);
    EXPECT_TRUE(forward);
    ASSERT_EQ(F->Matches.size(), marks.size());
    for (size_t i = 0; i < marks.size(); ++i) {
      SCOPED_TRACE(marks[i]);
      const TResultsMatch& M = *F->Matches[i];
      EXPECT_EQ(M.FileStart, marks[i] + 4);
      ASSERT_NE(M.FirstContext, nullptr);
      EXPECT_EQ(M.FirstContext->Text, u"ab needle cd");
      EXPECT_EQ(M.FirstContext->FileStart, marks[i] + 1);
      EXPECT_EQ(M.ContextStart, 4);
      // The runs of NUL characters around the mark are the extra lines.
      ASSERT_NE(M.FirstContextExtra, nullptr);
      ASSERT_NE(M.LastContextExtra, nullptr);
      EXPECT_EQ(M.FirstContextExtra->FileStop, marks[i]);
      EXPECT_EQ(M.LastContextExtra->FileStart, marks[i] + kMarkLength);
      EXPECT_LE(M.LastContextExtra->Text.size(), 10000u);
    }
  }
  Core.EditSetup().OnWorkerItem = nullptr;
}

}  // namespace
