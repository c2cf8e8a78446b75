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
    Core.EditSetup().OnWorkerItem = nullptr;
    if (Limit > 0)
      Core.EditSetup().OnWorkerItem = [Limit](TTarvexThread& W) {
        W.MemoryBufferLimit = Limit;
        W.ReaderWindowSize = 16;
      };
    auto Sel = Selection();
    Run(A, *Sel, emExecute);
    Core.EditSetup().OnWorkerItem = nullptr;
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

// Terms or section terms searched one after another: each pass reads the text the one before it wrote, finds its
// sections there and searches them with its own term; a preview finds what the executed run replaces.
TEST_F(SectionsWriteTest, PassesOneAfterAnotherReadWhatTheEarlierOnesWrote) {
  struct Case {
    const char* Name;
    std::unique_ptr<TTarvexAction> Action;
    std::string Content;
    std::string Expected;
    int64_t Matches;  // found by the preview and by the executed run
  };
  std::vector<Case> Cases;
  // Section terms searched one after another.
  const auto InTurn = [](TTarvexAction& A, TSearchType Type, std::vector<std::u16string> Terms) {
    A.Sectioning.SearchType = Type;
    A.Sectioning.SearchTexts = std::move(Terms);
    A.Sectioning.TextEnabled.assign(A.Sectioning.SearchTexts.size(), true);
    A.Sectioning.Concurrent = false;
  };
  {
    // "a" becomes "b", which the second term then finds.
    auto A = Sectioned(atReplace, {u"a", u"b"}, sctLine, u"");
    A->ReplaceTexts = {u"b", u"c"};
    A->Concurrent = false;
    Cases.push_back({"terms in line sections", std::move(A), "ab\nxy\nba\n", "cc\nxy\ncc\n", 6});
  }
  {
    auto A = Sectioned(atReplace, {u"x"}, sctSection, u"=");
    InTurn(*A, stLiteralList, {u"<x>", u"[x]"});
    Cases.push_back({"section terms", std::move(A), "x <x> [x] x", "x <=> [=] x", 2});
  }
  {
    // Sections of the second section term that the first pass made.
    auto A = Sectioned(atReplace, {u"x"}, sctSection, u"[x]");
    InTurn(*A, stLiteralList, {u"<x>", u"[x]"});
    Cases.push_back({"section terms over the first pass's text", std::move(A), "<x>", "<[[x]]>", 2});
  }
  {
    // Both: every section term with every main term in turn.
    auto A = Sectioned(atDelete, {u"a", u"b"}, sctSection);
    A->Concurrent = false;
    InTurn(*A, stRegexList, {u"<[^>]*>", u"\\[[^\\]]*\\]"});
    Cases.push_back({"section terms and terms", std::move(A), "ab <ab> [ba] <c>", "ab <> [] <c>", 4});
  }
  {
    auto A = Sectioned(atReplace, {u"a", u"b"}, sctLine, u"-");
    A->Concurrent = false;
    A->Sectioning.ReplaceSections = true;
    Cases.push_back({"whole sections", std::move(A), "xa\nxb\nxx", "-\n-\nxx", 2});
  }
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TResultsFileSource& P = RunOne(*C.Action, C.Content);
    EXPECT_EQ(P.MatchCountValue, C.Matches);
    EXPECT_EQ(testsupport::ReadBytes(Temp.Path() / "f.txt"), C.Content);  // a preview writes nothing
    for (const int64_t limit : {int64_t(0), int64_t(4)}) {
      SCOPED_TRACE(limit);
      TResultsFileSource* F = nullptr;
      EXPECT_EQ(Executed(*C.Action, C.Content, limit, &F), C.Expected);
      ASSERT_NE(F, nullptr);
      EXPECT_EQ(F->ErrorType, tveNone) << plat::Utf16ToUtf8(F->ErrorText);
      EXPECT_EQ(F->MatchCountValue, C.Matches);
      // Every match lies in the file as it was read, in order.
      int64_t Last = 0;
      for (const auto& M : F->Matches) {
        EXPECT_GE(M->FileStart, Last);
        EXPECT_LE(M->FileStop, int64_t(C.Content.size()));
        Last = M->FileStart;
      }
    }
  }
}

// Sections without a match of any of several terms searched one after another cannot be found in one text: such
// an action fails the file and leaves it alone.
TEST_F(SectionsWriteTest, InvertedSectionsOfSeveralPassesFailTheFileAndLeaveItAlone) {
  auto A = Sectioned(atReplace, {u"a", u"b"}, sctLine, u"=");
  A->Concurrent = false;
  A->Sectioning.InvertResults = true;
  for (const auto& [Content, Fails] : {std::pair<std::string, bool>{"ab\nxy\n", true}, {"ab\nba\n", false}}) {
    SCOPED_TRACE(Content);
    TResultsFileSource* F = nullptr;
    EXPECT_EQ(Executed(*A, Content, 0, &F), Content);
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->ErrorType, Fails ? tveTargetFail : tveNone);
  }
}

}  // namespace
