// Sectioned replace and delete actions executed on files: the file written must be the text the preview's matches
// and replacements describe, whether the file is read from memory or through a forward reader; actions whose
// sections cannot be written in one ordered output fail the file and leave it as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/TestFolders.h"
#include "ReadTestSupport.h"
#include "platform/strings.h"

namespace {

using namespace readtest;

class SectionsWriteTest : public OneFileTest {
 protected:
  static std::unique_ptr<TTarvexAction> Sectioned(TActionType Type, std::vector<std::u16string> Terms,
                                                  TSectionType Sections, std::u16string By = u"") {
    auto A = TermsAction(Type, std::move(Terms));
    A->Sectioning.SectionType = Sections;
    A->ReplaceText = By;
    A->ReplaceTexts.assign(A->SearchTexts.size(), By);
    A->TargetType = ttSame;
    A->BackupType = btNone;
    return A;
  }
  // The file's text after the preview's recorded replacements (plain ASCII: positions are characters).
  std::string Previewed(const TTarvexAction& A, const std::string& Content) {
    TResultsFileSource& F = RunOne(A, Content);
    std::string Out;
    int64_t Copied = 0;
    for (const auto& M : F.Matches) {
      EXPECT_GE(M->FileStart, Copied) << "matches out of order";
      Out += Content.substr(size_t(Copied), size_t(M->FileStart - Copied)) + plat::Utf16ToUtf8(M->Replacement);
      Copied = std::max(Copied, M->FileStop);
    }
    return Out + Content.substr(size_t(Copied));
  }
  // Runs A in execute mode over a file holding Content (read through a forward reader when Limit > 0) and
  // gives the file afterwards.
  std::string Executed(const TTarvexAction& A, const std::string& Content, int64_t Limit,
                       TResultsFileSource** Source = nullptr) {
    Write("f.txt", Content);
    Core.OnWorkerItem = nullptr;
    if (Limit > 0)
      Core.OnWorkerItem = [Limit](TTarvexThread& W) {
        W.MemoryBufferLimit = Limit;
        W.ReaderWindowSize = 16;
      };
    auto Sel = Selection();
    Run(A, *Sel, emExecute);
    Core.OnWorkerItem = nullptr;
    if (Source) *Source = Sources()[u"f.txt"];
    return testsupport::ReadBytes(Temp.Path() / "f.txt");
  }
};

TEST_F(SectionsWriteTest, ExecutedFileIsThePreviewsReplacementsApplied) {
  struct Case {
    const char* Name;
    std::unique_ptr<TTarvexAction> Action;
    std::string Content;
    std::string Expected;
  };
  std::vector<Case> Cases;
  const std::string lines = "a b\nxbx\r\n\nbb\rlast b";
  Cases.push_back(
      {"line sections", Sectioned(atReplace, {u"b"}, sctLine, u"<B>"), lines, "a <B>\nx<B>x\r\n\n<B><B>\rlast <B>"});
  {
    auto A = Sectioned(atReplace, {u"b"}, sctLine, u"-");
    A->Sectioning.ReplaceSections = true;
    Cases.push_back({"whole line sections", std::move(A), lines, "-\n-\r\n\n-\r-"});
  }
  {
    auto A = Sectioned(atReplace, {u"b"}, sctLineBreaks, u"-");
    A->Sectioning.ReplaceSections = true;
    Cases.push_back({"whole lines with their breaks", std::move(A), lines, "--\n--"});
  }
  {
    auto A = Sectioned(atReplace, {u"b"}, sctLine, u"(none)");
    A->Sectioning.InvertResults = true;
    Cases.push_back({"lines without a match", std::move(A), "ab\ncd\n\nb\nef", "ab\n(none)\n\nb\n(none)"});
  }
  {
    auto A = Sectioned(atReplace, {u"x"}, sctSplit, u"y");
    A->Sectioning.SearchType = stLiteral;
    A->Sectioning.SearchText = u";";
    Cases.push_back({"split sections", std::move(A), ";x;;axa;x", ";y;;aya;y"});
  }
  {
    auto A = Sectioned(atDelete, {u"x"}, sctSection);
    A->Sectioning.SearchType = stRegex;
    A->Sectioning.SearchText = u"<[^>]*>";
    Cases.push_back({"section terms", std::move(A), "x <axb> x <x><>", "x <ab> x <><>"});
  }
  {
    // The captured text is the section: the x outside the brackets stays.
    auto A = Sectioned(atReplace, {u"x"}, sctSectionCollect, u"y");
    A->Sectioning.SearchType = stRegex;
    A->Sectioning.SearchText = u"<([^>]*)>";
    Cases.push_back({"captured sections", std::move(A), "x<axb>x<x>", "x<ayb>x<y>"});
  }
  {
    auto A = Sectioned(atDelete, {u"x"}, sctLineBreaks);
    A->DeleteType = dtSecond;
    A->Sectioning.ReplaceSections = true;
    Cases.push_back({"delete second whole lines", std::move(A), "a\nx1\nb\nx2\nx3\n", "a\nx1\nb\n"});
  }
  {
    auto A = Sectioned(atDelete, {u"x"}, sctLine);
    A->DeleteType = dtSecond;
    Cases.push_back({"delete second matches", std::move(A), "x\nax\nbxx\n", "x\na\nb\n"});
  }
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string preview = Previewed(*C.Action, C.Content);
    EXPECT_EQ(preview, C.Expected);
    for (const int64_t limit : {int64_t(0), int64_t(4)}) {
      SCOPED_TRACE(limit);
      TResultsFileSource* F = nullptr;
      EXPECT_EQ(Executed(*C.Action, C.Content, limit, &F), preview);
      ASSERT_NE(F, nullptr);
      EXPECT_EQ(F->ErrorType, tveNone) << plat::Utf16ToUtf8(F->ErrorText);
    }
  }
}

TEST_F(SectionsWriteTest, LongFileThroughTheForwardReader) {
  // Many sections and a long unmatched stretch, past the pass output's write chunk.
  std::string content;
  for (int i = 0; i < 2000; ++i) content += (i % 3 ? "line " : "kept line x ") + std::to_string(i) + "\n";
  content += std::string(300000, 'z') + "x";
  auto A = Sectioned(atReplace, {u"x"}, sctLine, u"XX");
  const std::string preview = Previewed(*A, content);
  ASSERT_NE(preview, content);
  EXPECT_EQ(Executed(*A, content, 1000), preview);
}

TEST_F(SectionsWriteTest, ExtraLinesOfAnExecutedRunShowTheFileAsRead) {
  // The line after the last section is read once the sections are done, before the written output takes the
  // file's place: it must come from the file as read, not from the shorter output.
  auto A = Sectioned(atDelete, {u"xxxx"}, sctSection);
  A->Sectioning.SearchType = stRegex;
  A->Sectioning.SearchText = u"<[^>]*>";
  A->Context.ContextType = ctLine;
  A->Context.ExtraAfter = 1;
  TResultsFileSource* F = nullptr;
  EXPECT_EQ(Executed(*A, "<xxxx>\nafter\n", 0, &F), "<>\nafter\n");
  ASSERT_NE(F, nullptr);
  ASSERT_EQ(F->Matches.size(), 1u);
  ASSERT_NE(F->Matches[0]->LastContextExtra, nullptr);
  EXPECT_EQ(F->Matches[0]->LastContextExtra->Text, u"after");
}

TEST_F(SectionsWriteTest, UnwritableSectionsFailTheFileAndLeaveItAlone) {
  struct Case {
    const char* Name;
    std::unique_ptr<TTarvexAction> Action;
    std::string Content;
    bool Fails;
  };
  std::vector<Case> Cases;
  {
    auto A = Sectioned(atReplace, {u"a", u"b"}, sctLine, u"=");
    A->Concurrent = false;
    Cases.push_back({"terms one after another", std::move(A), "ab\nba\n", true});
  }
  {
    // Nothing found: nothing would change, so the file is no failure.
    auto A = Sectioned(atReplace, {u"a", u"b"}, sctLine, u"=");
    A->Concurrent = false;
    Cases.push_back({"terms one after another, no match", std::move(A), "xy\n", false});
  }
  {
    auto A = Sectioned(atReplace, {u"x"}, sctSection, u"=");
    A->Sectioning.SearchType = stLiteralList;
    A->Sectioning.SearchTexts = {u"<x>", u"[x]"};
    A->Sectioning.TextEnabled = {true, true};
    A->Sectioning.Concurrent = false;
    Cases.push_back({"section terms one after another", std::move(A), "<x> [x]", true});
  }
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TResultsFileSource* F = nullptr;
    EXPECT_EQ(Executed(*C.Action, C.Content, 0, &F), C.Content);
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->ErrorType, C.Fails ? tveTargetFail : tveNone);
    EXPECT_EQ(F->ErrorText.empty(), !C.Fails);
  }
}

}  // namespace
