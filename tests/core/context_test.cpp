// The contexts of matches through whole runs: line, record, split, search and whole-file blocks, their numbers,
// extra blocks before and after, the context limit cutting a long line, a match over two lines, and the strings
// kept matches and their contexts show, also after a results document made of them is read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ReadTestSupport.h"
#include "platform/strings.h"
#include "support/ResultsDocument.h"

namespace {

using namespace readtest;

std::u16string TextOf(const TResultsContext* C) { return C ? C->Text : u"<none>"; }

class ContextTest : public OneFileTest {
 protected:
  std::unique_ptr<TTarvexAction> LineAction(std::vector<std::u16string> Terms, bool Numbering = true) {
    auto A = TermsAction(atSearch, std::move(Terms));
    A->Context.ContextType = ctLine;
    A->Context.Numbering = Numbering;
    return A;
  }
};

TEST_F(ContextTest, TwoMatchesOnOneLineShareItsContext) {
  auto A = LineAction({u"b"});
  TResultsFileSource& F = RunOne(*A, "one\nab b\r\nthree");
  ASSERT_EQ(F.Matches.size(), 2u);
  const TResultsMatch& M1 = *F.Matches[0];
  const TResultsMatch& M2 = *F.Matches[1];
  EXPECT_EQ(M1.FirstContext, M2.FirstContext);
  EXPECT_EQ(TextOf(M1.FirstContext), u"ab b");
  EXPECT_EQ(M1.ContextNumber, 2);  // the line number
  EXPECT_EQ(M1.ContextStart, 2);
  EXPECT_EQ(M2.ContextStart, 4);
  EXPECT_EQ(M2.ContextStop, 5);
  EXPECT_EQ(F.Contexts.size(), 1u);
}

TEST_F(ContextTest, NumberingOffCountsStoredContexts) {
  auto A = LineAction({u"x"}, false);
  TResultsFileSource& F = RunOne(*A, "a\nb\nx\nc\nx\n");
  ASSERT_EQ(F.Matches.size(), 2u);
  EXPECT_EQ(F.Matches[0]->ContextNumber, 1);
  EXPECT_EQ(F.Matches[1]->ContextNumber, 2);
}

TEST_F(ContextTest, LineBreaksOfEveryKindEndOneLine) {
  // CR LF, a lone CR and a lone LF each end exactly one line; other break characters end one too.
  auto A = LineAction({u"x"});
  TResultsFileSource& F = RunOne(*A, "a\r\nb\rc\nd\fx");
  ASSERT_EQ(F.Matches.size(), 1u);
  EXPECT_EQ(F.Matches[0]->ContextNumber, 5);
  EXPECT_EQ(TextOf(F.Matches[0]->FirstContext), u"x");
}

TEST_F(ContextTest, MatchOverTwoLinesHasFirstAndLastContext) {
  auto A = TermsAction(atSearch, {u"c\nd"});
  A->Context.ContextType = ctLine;
  A->Context.Numbering = true;
  TResultsFileSource& F = RunOne(*A, "abc\ndef\n");
  ASSERT_EQ(F.Matches.size(), 1u);
  const TResultsMatch& M = *F.Matches[0];
  EXPECT_EQ(TextOf(M.FirstContext), u"abc");
  EXPECT_EQ(TextOf(M.LastContext), u"def");
  EXPECT_EQ(M.ContextStart, 3);
  EXPECT_EQ(M.ContextStop, 2);
  EXPECT_EQ(M.LastContext->ContextNumber, 2);
}

TEST_F(ContextTest, ExtraLinesBeforeAndAfter) {
  struct Case {
    const char* Content;
    int Before, After;
    const char16_t* FirstExtra;  // u"<none>" without one
    const char16_t* LastExtra;
  } Cases[] = {
      // On line 1 there is nothing before; lines 2 and 3 follow.
      {"x1\nl2\nl3\nl4\n", 2, 2, u"<none>", u"l3"},
      {"l1\nl2\nl3\nx4\nl5", 2, 2, u"l2", u"l5"},  // the end of the file comes first
      {"l1\nx2\nl3", 0, 1, u"<none>", u"l3"},
      {"l1\nx2\nl3", 1, 0, u"l1", u"<none>"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Content);
    auto A = LineAction({u"x"});
    A->Context.ExtraBefore = C.Before;
    A->Context.ExtraAfter = C.After;
    TResultsFileSource& F = RunOne(*A, C.Content);
    ASSERT_EQ(F.Matches.size(), 1u);
    EXPECT_EQ(TextOf(F.Matches[0]->FirstContextExtra), C.FirstExtra);
    EXPECT_EQ(TextOf(F.Matches[0]->LastContextExtra), C.LastExtra);
  }
}

TEST_F(ContextTest, ExtraAfterIsGivenToEveryWaitingMatch) {
  auto A = LineAction({u"x"});
  A->Context.ExtraAfter = 2;
  TResultsFileSource& F = RunOne(*A, "x1\nx2\nl3\nl4\n");
  ASSERT_EQ(F.Matches.size(), 2u);
  EXPECT_EQ(TextOf(F.Matches[0]->LastContextExtra), u"l3");  // x2 and l3 follow x1
  EXPECT_EQ(TextOf(F.Matches[1]->LastContextExtra), u"l4");
  // Every block is stored once.
  EXPECT_EQ(F.Contexts.size(), 4u);
}

TEST_F(ContextTest, ContextLimitCutsALongLine) {
  P.ContextLimit = 1000;
  auto A = LineAction({u"needle"});
  std::string content(100000, 'a');
  content.replace(1500, 6, "needle");
  TResultsFileSource& F = RunOne(*A, content + "\nnext");
  ASSERT_EQ(F.Matches.size(), 1u);
  const TResultsContext* C = F.Matches[0]->FirstContext;
  ASSERT_NE(C, nullptr);
  // The line is read as blocks of 1,000 characters; the match lies in the second.
  EXPECT_EQ(C->Text.size(), 1000u);
  EXPECT_EQ(C->FileStart, 1000);
  EXPECT_EQ(F.Matches[0]->ContextStart, 501);

  // A line of exactly the limit keeps its break: the next line is line 2, not an empty piece.
  std::string exact(1000, 'b');
  exact.replace(0, 6, "needle");
  TResultsFileSource& E = RunOne(*A, exact + "\nneedle\n");
  ASSERT_EQ(E.Matches.size(), 2u);
  EXPECT_EQ(E.Matches[0]->FirstContext->Text.size(), 1000u);
  EXPECT_EQ(E.Matches[1]->ContextNumber, 2);
}

// Line numbers count line breaks: the pieces of a line cut at the limit all carry its number, and the lines after
// it keep theirs, whether the lines between matches are read one by one (extra lines before or after) or counted
// by their breaks, and when the lines are extra context around blocks that are no lines.
TEST_F(ContextTest, LinesCutAtTheLimitKeepTheirNumbers) {
  P.ContextLimit = 1000;
  std::string line2(2500, 'a');
  line2.replace(1500, 6, "needle");
  const std::string content = "first\n" + line2 + "\nneedle 3\nfour\n" + std::string(4500, 'b') + "\nneedle 6";
  struct TCase {
    TContextType Type;
    int Before, After;
  } Cases[] = {{ctLine, 0, 0}, {ctLine, 1, 0}, {ctLine, 0, 1}, {ctLine, 2, 2}, {ctRecord, 1, 1}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(C.Type) << ", before " << C.Before << ", after " << C.After);
    auto A = LineAction({u"needle"});
    A->Context.ContextType = C.Type;
    A->Context.RecordSize = 100000;
    A->Context.Extra = ceLines;
    A->Context.ExtraBefore = C.Before;
    A->Context.ExtraAfter = C.After;
    TResultsFileSource& F = RunOne(*A, content);
    ASSERT_EQ(F.Matches.size(), 3u);
    EXPECT_EQ(F.Matches[0]->ContextNumber, 2);
    if (C.Type == ctLine) {
      EXPECT_EQ(F.Matches[0]->FirstContext->Text.size(), 1000u);  // still cut to the limit
    }
    EXPECT_EQ(F.Matches[1]->ContextNumber, 3);
    EXPECT_EQ(F.Matches[2]->ContextNumber, 6);
    // Every stored block lies on a line of the text: no number past the last line.
    for (const auto& Ctx : F.Contexts) EXPECT_LE(Ctx->ContextNumber, 6);
  }
  // A one-line file far longer than the limit: its match is on line 1.
  std::string one(60000, 'c');
  one.replace(30000, 6, "needle");
  TResultsFileSource& F = RunOne(*LineAction({u"needle"}), one);
  ASSERT_EQ(F.Matches.size(), 1u);
  EXPECT_EQ(F.Matches[0]->ContextNumber, 1);
}

TEST_F(ContextTest, RecordsAreCountedFromTheStart) {
  auto A = TermsAction(atSearch, {u"X"});
  A->Context.ContextType = ctRecord;
  A->Context.RecordSize = 80;
  A->Context.Numbering = true;
  std::string content(400, '.');
  content[170] = 'X';
  TResultsFileSource& F = RunOne(*A, content);
  ASSERT_EQ(F.Matches.size(), 1u);
  const TResultsContext* C = F.Matches[0]->FirstContext;
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->FileStart, 160);
  EXPECT_EQ(C->FileStop, 240);
  EXPECT_EQ(C->ContextNumber, 3);
  EXPECT_EQ(F.Matches[0]->ContextStart, 11);
}

TEST_F(ContextTest, SplitAndSearchContextsUseTheContextTerms) {
  auto Split = TermsAction(atSearch, {u"x"});
  Split->Context.ContextType = ctSplit;
  Split->Context.SearchText = u";";
  Split->Context.SearchType = stLiteral;
  TResultsFileSource& S = RunOne(*Split, ";ab;cxd;e");
  ASSERT_EQ(S.Matches.size(), 1u);
  EXPECT_EQ(TextOf(S.Matches[0]->FirstContext), u"cxd");

  auto Search = TermsAction(atSearch, {u"x"});
  Search->Context.ContextType = ctSearch;
  Search->Context.SearchText = u"<[^>]*>";
  Search->Context.SearchType = stRegex;
  TResultsFileSource& R = RunOne(*Search, "x <axb> x");
  ASSERT_EQ(R.Matches.size(), 3u);
  // Text between context matches is no context.
  EXPECT_EQ(R.Matches[0]->FirstContext, nullptr);
  EXPECT_EQ(TextOf(R.Matches[1]->FirstContext), u"<axb>");
  EXPECT_EQ(R.Matches[2]->FirstContext, nullptr);
}

TEST_F(ContextTest, WholeFileIsTheSectionContextWithoutSections) {
  auto A = TermsAction(atSearch, {u"b"});
  A->Context.ContextType = ctSection;
  TResultsFileSource& F = RunOne(*A, "a\nb\nc");
  ASSERT_EQ(F.Matches.size(), 1u);
  EXPECT_EQ(TextOf(F.Matches[0]->FirstContext), u"a\nb\nc");
  EXPECT_EQ(F.Matches[0]->ContextStart, 3);
}

}  // namespace

namespace {

// Contexts and sections read through a forward reader with a tiny window: the same blocks as from memory.
TEST_F(ContextTest, ForwardReaderGivesTheSameContextsAcrossWindowSeams) {
  std::string content;
  for (int i = 0; i < 60; ++i)
    content += (i % 7 == 3 ? "line with x and x " : "plain line ") + std::to_string(i) + "\n";
  const auto describe = [](const TResultsFileSource& F) {
    std::vector<std::string> R;
    for (const auto& M : F.Matches) {
      const auto num = [](const TResultsContext* C) { return C ? std::to_string(C->ContextNumber) : "-"; };
      R.push_back(std::to_string(M->FileStart) + ":" + num(M->FirstContextExtra) + "/" + num(M->FirstContext) + "/" +
                  num(M->LastContextExtra) + "@" + std::to_string(M->ContextStart));
    }
    return R;
  };
  for (const TSectionType Sections : {sctWholeFile, sctLine}) {
    SCOPED_TRACE(int(Sections));
    auto A = LineAction({u"x"});
    A->Sectioning.SectionType = Sections;
    A->Context.ExtraBefore = 2;
    A->Context.ExtraAfter = 2;
    Core.EditSetup().OnWorkerItem = nullptr;
    const std::vector<std::string> fromMemory = describe(RunOne(*A, content));
    ASSERT_EQ(fromMemory.size(), 18u);
    Core.EditSetup().OnWorkerItem = [](TTarvexThread& W) {
      W.MemoryBufferLimit = 100;
      W.ReaderWindowSize = 16;
    };
    EXPECT_EQ(describe(RunOne(*A, content)), fromMemory);
  }
  Core.EditSetup().OnWorkerItem = nullptr;
}

}  // namespace

namespace {

TEST_F(ContextTest, RenameShowsEachMatchInTheWholeName) {
  auto A = TermsAction(atRename, {u"t"});
  A->ReplaceText = u"T";
  SetFileFilter(*A, ftAny, {u"inside"});
  TResultsFileSource& F = RunOne(*A, "text inside");
  ASSERT_EQ(F.Matches.size(), 2u);  // "f.txt"
  ASSERT_EQ(F.Contexts.size(), 1u);
  EXPECT_EQ(F.Contexts[0]->Text, u"f.txt");
  EXPECT_EQ(F.Contexts[0]->ContextNumber, 1);
  EXPECT_EQ(F.Matches[0]->FirstContext, F.Contexts[0].get());
  EXPECT_EQ(F.Matches[0]->ContextStart, 3);
  EXPECT_EQ(F.Matches[1]->ContextStart, 5);
}

}  // namespace

namespace {

TEST_F(ContextTest, CollectContextsAreTheCapturedTextOfContextMatches) {
  auto A = TermsAction(atSearch, {u"x"});
  A->Context.ContextType = ctCollect;
  A->Context.SearchType = stRegex;
  A->Context.SearchText = u"<(\\w+)[^>]*>";
  A->Context.ReplaceText = u"\\1";
  // Outside the tags and inside a tag's attributes there is no context.
  TResultsFileSource& F = RunOne(*A, "x <ax b=x> <bx>");
  std::vector<std::u16string> contexts;
  for (const auto& M : F.Matches) contexts.push_back(TextOf(M->FirstContext));
  EXPECT_EQ(contexts, (std::vector<std::u16string>{u"<none>", u"ax", u"<none>", u"bx"}));
  EXPECT_EQ(F.Matches[3]->ContextNumber, 2);
  EXPECT_EQ(F.Matches[3]->ContextStart, 2);
}

TEST_F(ContextTest, SectionCollectSectionsAreTheCapturedText) {
  auto A = TermsAction(atSearch, {u"x"});
  A->Sectioning.SectionType = sctSectionCollect;
  A->Sectioning.SearchType = stRegex;
  A->Sectioning.SearchText = u"\\[([^\\]]*)\\]";
  A->Sectioning.ReplaceText = u"\\1";
  A->Context.ContextType = ctSection;
  A->Context.Numbering = true;
  TResultsFileSource& F = RunOne(*A, "x [ax] x [] [x]");
  ASSERT_EQ(F.Matches.size(), 2u);
  EXPECT_EQ(F.Matches[0]->FileStart, 4);
  EXPECT_EQ(TextOf(F.Matches[0]->FirstContext), u"ax");
  EXPECT_EQ(F.Matches[1]->FileStart, 13);
  EXPECT_EQ(TextOf(F.Matches[1]->FirstContext), u"x");
  // The empty capture is no section: the second searched section is number 2.
  EXPECT_EQ(F.Matches[1]->ContextNumber, 2);
}

}  // namespace

namespace {

TEST_F(ContextTest, ExtraLinesAroundOtherBlocks) {
  struct Case {
    const char* Name;
    TContextType Type;
    int32_t RecordSize;
    const char16_t* Terms;  // context terms
    const char* Content;
    int Before, After;
    // "extra before | context (number) | extra after" of the one match
    const char* Expected;
  } Cases[] = {
      // The record 10-20 holds lines 3 and 4; one line on each side of it.
      {"record", ctRecord, 10, u"", "aaaa\nbbbb\nccXc\ndddd\neeee\n", 1, 1, "bbbb|ccXc(3)|eeee"},
      // A record starting inside line 2 cuts it.
      {"record cut", ctRecord, 7, u"", "aaaa\nbbbbX\ncc", 0, 0, "-|bbX(2)|cc"},
      // Inside a context match the lines before and after the match are extra context.
      {"search", ctSearch, 0, u"<[^>]*>", "a\n<b\nX\nc>\nd", 0, 0, "<b|X(3)|c>"},
      {"search and more", ctSearch, 0, u"<[^>]*>", "a\n<b\nX\nc>\nd\ne", 1, 2, "a|X(3)|e"},
      {"split", ctSplit, 0, u";", "a\nb;c\nX;d", 5, 0, "a|X(3)|-"},
  };
  const auto describe = [](const TResultsMatch& M) {
    const auto text = [](const TResultsContext* C) { return C ? plat::Utf16ToUtf8(C->Text) : std::string("-"); };
    return text(M.FirstContextExtra) + "|" + text(M.FirstContext) + "(" + std::to_string(M.ContextNumber) + ")|" +
           text(M.LastContextExtra);
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto A = TermsAction(atSearch, {u"X"});
    A->Context.ContextType = C.Type;
    A->Context.RecordSize = C.RecordSize;
    A->Context.SearchType = stRegex;
    A->Context.SearchText = C.Terms;
    A->Context.Numbering = true;
    A->Context.Extra = ceLines;
    A->Context.ExtraBefore = C.Before;
    A->Context.ExtraAfter = C.After;
    TResultsFileSource& F = RunOne(*A, C.Content);
    ASSERT_EQ(F.Matches.size(), 1u);
    EXPECT_EQ(describe(*F.Matches[0]), C.Expected);
  }
}

TEST_F(ContextTest, ExtraLinesAreStoredOnceForMatchesOfOneBlock) {
  auto A = TermsAction(atSearch, {u"X"});
  A->Context.ContextType = ctSearch;
  A->Context.SearchType = stRegex;
  A->Context.SearchText = u"<[^>]*>";
  A->Context.Extra = ceLines;
  TResultsFileSource& F = RunOne(*A, "<X\nb\nX>");
  ASSERT_EQ(F.Matches.size(), 2u);
  EXPECT_EQ(F.Contexts.size(), 3u);
  EXPECT_EQ(F.Matches[0]->LastContextExtra, F.Matches[1]->FirstContext);
  EXPECT_EQ(F.Matches[1]->FirstContextExtra, F.Matches[0]->FirstContext);
}

TEST_F(ContextTest, EveryPassOfASearchFindsItsContexts) {
  // Terms searched one after another: the second pass starts at the top again.
  auto A = LineAction({u"b", u"a"});
  A->Concurrent = false;
  TResultsFileSource& F = RunOne(*A, "a\nb\n");
  ASSERT_EQ(F.Matches.size(), 2u);
  std::vector<int32_t> numbers;
  for (const auto& M : F.Matches) numbers.push_back(M->ContextNumber);
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(F.Contexts.size(), 2u);
}

}  // namespace

namespace {

TEST_F(ContextTest, LaterPassesOfAReplaceStoreContextsAtFilePositions) {
  // "a" becomes "bb" in the first pass; the second pass finds "c" one byte further on than it lies in the file.
  auto A = LineAction({u"a", u"c"});
  A->ActionType = atReplace;
  A->ReplaceTexts = {u"bb", u"d"};
  A->Concurrent = false;
  A->TargetType = ttSame;
  Write("f.txt", "a\nc\n");
  auto Sel = Selection();
  Run(*A, *Sel, emExecute);
  TResultsFileSource* F = Sources()[u"f.txt"];
  ASSERT_NE(F, nullptr);
  ASSERT_EQ(F->Contexts.size(), 2u);
  const TResultsContext& First = *F->Contexts[0];
  const TResultsContext& Second = *F->Contexts[1];
  EXPECT_EQ(First.Text, u"a");
  EXPECT_EQ(First.MainStep, 0);
  EXPECT_EQ(Second.Text, u"c");
  EXPECT_EQ(Second.MainStep, 1);
  EXPECT_EQ(Second.FileStart, 2);
  EXPECT_EQ(Second.FileStop, 3);
  EXPECT_EQ(Second.ContextNumber, 2);
  // The match is at its place in the file too.
  ASSERT_EQ(F->Matches.size(), 2u);
  EXPECT_EQ(F->Matches[1]->FileStart, 2);
  EXPECT_EQ(F->Matches[1]->FileStop, 3);
  EXPECT_EQ(F->Matches[1]->FirstContext, &Second);
}

}  // namespace

namespace {

using namespace readtest;

// Turns finding line ends by bytes off for its lifetime.
struct TLinesAsCharacters {
  TLinesAsCharacters() { TTarvexThread::SetLineEndsByBytes(false); }
  ~TLinesAsCharacters() { TTarvexThread::SetLineEndsByBytes(true); }
};

class LineEndsByBytesTest : public OneFileTest {
 protected:
  // Every match's place, its contexts' texts and numbers, and where it starts in them.
  std::vector<std::string> Describe(const TResultsFileSource& F) {
    std::vector<std::string> R;
    const auto text = [](const TResultsContext* C) {
      return C ? std::to_string(C->ContextNumber) + "[" + plat::Utf16ToUtf8(C->Text) + "]" : std::string("-");
    };
    for (const auto& M : F.Matches)
      R.push_back(std::to_string(M->FileStart) + " " + text(M->FirstContextExtra) + text(M->FirstContext) +
                  text(M->LastContext) + text(M->LastContextExtra) + "@" + std::to_string(M->ContextStart) + "-" +
                  std::to_string(M->ContextStop));
    return R;
  }
  // Read through a stream reader of window Window (0: held in memory), the contexts of A over Content equal those
  // found by reading the characters, and there are more than Least matches.
  void ExpectAsReadAsCharacters(const TTarvexAction& A, const std::string& Content, int32_t Window, size_t Least) {
    Core.EditSetup().OnWorkerItem = [Window](TTarvexThread& W) {
      if (Window == 0) return;
      W.MemoryBufferLimit = 100;
      W.ReaderWindowSize = Window;
    };
    std::vector<std::string> Expected;
    {
      TLinesAsCharacters Off;
      Expected = Describe(RunOne(A, Content));
    }
    ASSERT_GT(Expected.size(), Least);
    EXPECT_EQ(Describe(RunOne(A, Content)), Expected);
    Core.EditSetup().OnWorkerItem = nullptr;
  }
};

// Lines are found by their bytes in UTF-8 and the single-byte code pages: the contexts equal those found by
// reading the characters, over random texts of every line break (NEL, U+2028 and U+2029 among them, and in
// ISO-8859-1 the byte 85), of letters whose UTF-8 sequences end in the last bytes of those breaks (х is D1 85,
// Ш D0 A8, 丅 E4 B8 85), of stray and cut-short bytes, and of lines longer than the context limit, cut there.
TEST_F(LineEndsByBytesTest, ContextsEqualThoseReadAsCharacters) {
  const std::vector<std::string> Utf8Pieces = {"x",
                                               "ab",
                                               " ",
                                               "\n",
                                               "\r\n",
                                               "\r",
                                               "\v",
                                               "\f",
                                               "\xC2\x85",
                                               "\xE2\x80\xA8",
                                               "\xE2\x80\xA9",
                                               "\xD1\x85",
                                               "\xD0\xA8",
                                               "\xD0\xA9",
                                               "\xE4\xB8\x85",
                                               "\xE4\xB8\xA8",
                                               "\x85",
                                               "\xA8",
                                               "\xC2",
                                               "\xE2\x80",
                                               "\xE2",
                                               "\xED\xA0\x85",
                                               "\xE0\xA8",
                                               "\xF0\x9F\x98\x80"};
  const std::vector<std::string> BytePieces = {"x", "ab", " ", "\n", "\r\n", "\r", "\v", "\f", "\x85", "\xA8", "\xE9"};
  std::mt19937 Rng(2224);
  for (const TVQEditDataFormat Format : {dfUtf8, dfWin1252, dfIso8859_1, dfKoi8R}) {
    const auto& Pieces = Format == dfUtf8 ? Utf8Pieces : BytePieces;
    P.RuleFormat = Format;
    P.DetectBinary = false;
    P.DetectUnicode = false;
    for (int Round = 0; Round < 4; ++Round) {
      std::string Content;
      for (int i = 0; i < 1500; ++i) {
        // Now and then a line longer than the context limit.
        if (Rng() % 200 == 0) Content += std::string(30 + Rng() % 40, 'a');
        Content += Pieces[Rng() % Pieces.size()];
      }
      for (const int32_t Limit : {24, 10000}) {
        SCOPED_TRACE("format " + std::to_string(Format) + ", limit " + std::to_string(Limit) + ": " +
                     testing::PrintToString(Content));
        P.ContextLimit = Limit;
        auto A = TermsAction(atSearch, {u"x"});
        A->Context.ContextType = ctLine;
        A->Context.Numbering = true;
        A->Context.ExtraBefore = 1;
        A->Context.ExtraAfter = 1;
        std::vector<std::string> Expected;
        {
          TLinesAsCharacters Off;
          Expected = Describe(RunOne(*A, Content));
        }
        ASSERT_FALSE(Expected.empty());
        ASSERT_EQ(Describe(RunOne(*A, Content)), Expected);
      }
    }
  }
}

// A text of lines of every kind over more than two of the windows in which line bytes are fetched: lines that
// straddle a window's end (a CR LF split by it among them), long lines cut at the limit, sparse matches of "x".
std::string TextOverTheByteWindows(uint32_t Seed) {
  const size_t window = size_t(TTarvexThread::kContextWindowBytes);
  std::mt19937 Rng(Seed);
  std::string Content;
  const std::vector<std::string> Pieces = {"ab", " ", "\n", "\r\n", "\r", "\xC3\xA9", "\xE2\x80\xA8"};
  while (Content.size() < 2 * window + 5000) {
    if (Rng() % 400 == 0) Content += "x";
    if (Rng() % 300 == 0) Content += std::string(30 + Rng() % 60, 'a');
    Content += Pieces[Rng() % Pieces.size()];
    // A CR LF across each window's end, where the first window starts at the file's start.
    for (const size_t edge : {window, 2 * window})
      if (Content.size() + 1 == edge) Content += "x\r\n";
  }
  return Content;
}

std::unique_ptr<TTarvexAction> NumberedLinesAction() {
  auto A = TermsAction(atSearch, {u"x"});
  A->Context.ContextType = ctLine;
  A->Context.Numbering = true;
  A->Context.ExtraBefore = 2;
  A->Context.ExtraAfter = 2;
  return A;
}

// Held in memory and read through the stream reader, the file's contexts equal those found by reading characters.
TEST_F(LineEndsByBytesTest, ContextsAcrossTheByteWindowsEqualThoseReadAsCharacters) {
  const std::string Content = TextOverTheByteWindows(86);
  P.RuleFormat = dfUtf8;
  P.DetectBinary = false;
  P.DetectUnicode = false;
  P.ContextLimit = 48;
  auto A = NumberedLinesAction();
  for (const int32_t Window : {0, 4096}) {
    SCOPED_TRACE(Window ? "stream reader" : "memory");
    ExpectAsReadAsCharacters(*A, Content, Window, 100);
  }
}

// One worker searches two files of one size, one after the other: the second gets its own bytes, not those the
// worker kept of the first.
TEST_F(LineEndsByBytesTest, AWorkerKeepsNoLineBytesOfTheFileBefore) {
  const std::string First = TextOverTheByteWindows(1);
  std::string Second = TextOverTheByteWindows(2);
  Second.resize(First.size(), 'x');
  std::replace(Second.begin(), Second.begin() + 1000, '\n', ' ');
  P.GrepThreadsMin = 1;
  P.RuleFormat = dfUtf8;
  P.DetectBinary = false;
  P.DetectUnicode = false;
  Write("a.txt", First);
  Write("b.txt", Second);
  auto A = NumberedLinesAction();
  const auto both = [&] {
    auto Sel = Selection();
    Run(*A, *Sel, emPreview);
    std::vector<std::vector<std::string>> R;
    for (const char16_t* Name : {u"a.txt", u"b.txt"}) {
      auto* F = Sources()[Name];
      EXPECT_NE(F, nullptr);
      R.push_back(F ? Describe(*F) : std::vector<std::string>{});
    }
    return R;
  };
  std::vector<std::vector<std::string>> Expected;
  {
    TLinesAsCharacters Off;
    Expected = both();
  }
  ASSERT_GT(Expected[1].size(), 100u);
  EXPECT_EQ(both(), Expected);
}

// Line contexts with no extra block before a match: the lines between matches are counted by their breaks, 64
// bytes at a time, and only the last of them is read. Over texts of sparse matches, runs of plain lines (LF and
// CR LF, some across 64 bytes), every other break, lines longer than the limit, and bytes that end a line only in
// some sequences (85 as the second byte after E4, not after E0), the contexts and their numbers equal those found
// by reading the characters, in memory and through a stream reader's small window.
TEST_F(LineEndsByBytesTest, LinesPassedBetweenMatchesAreNumberedAsReadingThemWould) {
  const std::vector<std::string> Pieces = {"ab",           "\n",       "\r\n",         "\r",       "\v",
                                           "\f",           "\xC2\x85", "\xE2\x80\xA8", "\xD1\x85", "\xE4\xB8\x85",
                                           "\xE4\x85\x80", "\xE4\xA8", "\xE0\x85",     "\x85",     "\xC3\xA9"};
  std::mt19937 Rng(86);
  for (const TVQEditDataFormat Format : {dfUtf8, dfIso8859_1}) {
    P.RuleFormat = Format;
    P.DetectBinary = false;
    P.DetectUnicode = false;
    for (int Round = 0; Round < 3; ++Round) {
      std::string Content;
      while (Content.size() < 20000) {
        if (Rng() % 8 == 0) Content += "x";
        if (Rng() % 100 == 0) Content += std::string(20 + Rng() % 200, 'a');
        if (Rng() % 20 == 0)
          for (int k = int(Rng() % 60); k > 0; --k)
            Content += std::string(Rng() % 50, 'b') + (Rng() % 4 ? "\n" : "\r\n");
        Content += Pieces[Rng() % Pieces.size()];
      }
      for (const int32_t Limit : {24, 64, 100, 10000})
        for (const int32_t After : {0, 1})
          for (const int32_t Window : {0, 1000}) {
            SCOPED_TRACE("format " + std::to_string(Format) + ", round " + std::to_string(Round) + ", limit " +
                         std::to_string(Limit) + ", after " + std::to_string(After) + ", window " +
                         std::to_string(Window));
            P.ContextLimit = Limit;
            auto A = TermsAction(atSearch, {u"x"});
            A->Context.ContextType = ctLine;
            A->Context.Numbering = true;
            A->Context.ExtraAfter = After;
            ExpectAsReadAsCharacters(*A, Content, Window, 10);
          }
    }
  }
}

// Far apart matches over long runs of lines, read through stream readers of several windows: the lines between
// them are counted in each window before the search reads over it, 256 bytes at a time where they end at LF
// alone, and the line a window ends in is carried to the next. For every style of line ends, with letters whose
// UTF-8 bytes hold those of NEL or U+2028 (é is C3 A9, 用 E7 94 A8, 丅 E4 B8 85) or that end a line (U+2028
// itself), lines longer than the limit, and matches at the first and the last byte, the contexts and their
// numbers equal those found by reading the characters.
TEST_F(LineEndsByBytesTest, LinesCountedAheadOfTheContextsAreNumberedAsReadingThemWould) {
  struct TStyle {
    const char* Name;
    std::vector<std::string> Ends;  // a line's end, picked at random for each line
    std::vector<std::string> Letters;
  };
  const std::vector<TStyle> Styles = {
      {"LF", {"\n"}, {"ab"}},
      {"CR LF", {"\r\n"}, {"ab"}},
      {"CR", {"\r"}, {"ab"}},
      {"mixed", {"\n", "\n", "\n", "\r\n", "\r", "\v", "\f"}, {"ab"}},
      {"UTF-8 letters", {"\n"}, {"ab", "\xC3\xA9", "\xE7\x94\xA8", "\xE4\xB8\x85", "\xC2\xA9", "\xD0\xA8"}},
      {"NEL and U+2028", {"\n", "\n", "\n", "\n", "\xC2\x85", "\xE2\x80\xA8"}, {"ab", "\xE7\x94\xA8"}},
  };
  std::mt19937 Rng(132);
  P.RuleFormat = dfUtf8;
  P.DetectBinary = false;
  P.DetectUnicode = false;
  for (const TStyle& S : Styles) {
    std::string Content = "x";  // a match at the first byte
    while (Content.size() < 60000) {
      // A line of up to about a hundred bytes; now and then one longer than the limit, or a match.
      const int Length = Rng() % 150 == 0 ? 300 + int(Rng() % 400) : int(Rng() % 100);
      // A match at the start of a long line: the lines after it are counted from where the line was cut.
      if (Length >= 300 && Rng() % 2 == 0) Content += "x";
      for (int k = 0; k < Length; k += 2) Content += S.Letters[Rng() % S.Letters.size()];
      if (Rng() % 60 == 0) Content += "x";
      Content += S.Ends[Rng() % S.Ends.size()];
    }
    Content += "x";  // and at the last byte
    for (const int32_t Limit : {100, 250, 10000})
      for (const int32_t Window : {0, 1000, 4096, 20000}) {
        SCOPED_TRACE(std::string(S.Name) + ", limit " + std::to_string(Limit) + ", window " + std::to_string(Window));
        P.ContextLimit = Limit;
        auto A = TermsAction(atSearch, {u"x"});
        A->Context.ContextType = ctLine;
        A->Context.Numbering = true;
        ExpectAsReadAsCharacters(*A, Content, Window, 10);
      }
  }
}

// The bytes of Units in UTF-16 of Format's byte order.
std::string Utf16Bytes(std::u16string_view Units, TVQEditDataFormat Format) {
  std::string R;
  for (const char16_t C : Units) {
    const char Low = char(C & 0xFF), High = char(C >> 8);
    R += Format == dfUtf16BE ? std::string{High, Low} : std::string{Low, High};
  }
  return R;
}

// UTF-16 lines at the end of the text and at the context limit, where a line's end depends on the unit after a
// CR (or on the odd byte after the last unit, which the reader drops) or on the count of characters before the
// break; with extra lines before, every line is found on its own.
TEST_F(LineEndsByBytesTest, Utf16LinesEndAsReadAtTheEndAndAtTheLimit) {
  struct TCase {
    std::u16string Text;
    bool OddByte;  // an LF byte after the text: a unit cut short
  };
  const std::vector<TCase> Cases = {{u"a\nx\r", false},    {u"a\nx\r", true},        {u"a\nx\r\n", false},
                                    {u"a\nx\r\n", true},   {u"a\nx", true},          {u"x\u2028b\u0085", true},
                                    {u"xbc\rd\ne", false}, {u"xbcd\r\ne\nx", false}, {u"xbcde\nx", false},
                                    {u"xbcdef\nx", true},  {u"a\nxbcd", true},       {u"a\nxbc", true}};
  for (const TVQEditDataFormat Format : {dfUtf16LE, dfUtf16BE})
    for (const TCase& C : Cases)
      for (const int32_t Limit : {4, 10000}) {
        SCOPED_TRACE("format " + std::to_string(Format) + ", limit " + std::to_string(Limit) + ": " +
                     plat::Utf16ToUtf8(C.Text) + (C.OddByte ? " and a byte" : ""));
        P.RuleFormat = Format;
        P.ContextLimit = Limit;
        auto A = NumberedLinesAction();
        ExpectAsReadAsCharacters(*A, Utf16Bytes(C.Text, Format) + (C.OddByte ? "\x0A" : ""), 0, 0);
      }
}

// UTF-16 of either byte order, with a byte order mark and without: the lines between matches are counted by their
// units 64 bytes at a time, each line is found by its units, and the term by its bytes. Over random texts of every
// line break, surrogate pairs and lone surrogates, pairs of units that hold the bytes of a break or of the term
// across them (U+0A30 U+4E00 is 30 0A 00 4E in LE: an LF at an odd offset), runs of plain lines, a CR LF across the
// reader's window, lines longer than the limit and an odd byte at the end, the matches are those of the term's
// units, and the contexts and their numbers equal those found by reading the characters.
TEST_F(LineEndsByBytesTest, Utf16LinesAreNumberedAsReadingThemWould) {
  std::vector<std::u16string> Pieces = {u"ab",     u"\n",     u"\r\n",   u"\r",         u"\v",     u"\f",
                                        u"\u0085", u"\u2028", u"\u2029", u"\U0001F600", u"\xD83D", u"\xDE00"};
  for (const char16_t C : {u'\n', u'\r', u'x', u'X', u'\u0085', u'\u2028'}) {
    const char16_t Low = C & 0xFF, High = C >> 8;
    Pieces.push_back({char16_t(Low << 8 | 0x30), char16_t(0x4E00 | High)});  // C at an odd offset in LE
    Pieces.push_back({char16_t(0x4E00 | High), char16_t(Low << 8 | 0x30)});  // and in BE
  }
  constexpr int32_t Window = 1000;
  std::mt19937 Rng(16);
  for (const TVQEditDataFormat Format : {dfUtf16LE, dfUtf16BE})
    for (const bool Bom : {false, true})
      for (int Round = 0; Round < 2; ++Round) {
        P.RuleFormat = Format;
        P.DetectBinary = false;
        P.DetectUnicode = false;
        std::u16string Text;
        while (Text.size() < 10000) {
          if (Rng() % 8 == 0) Text += Rng() % 2 ? u"x" : u"X";
          if (Rng() % 100 == 0) Text += std::u16string(20 + Rng() % 200, u'a');
          if (Rng() % 20 == 0)
            for (int k = int(Rng() % 60); k > 0; --k)
              Text += std::u16string(Rng() % 50, u'b') + (Rng() % 4 ? u"\n" : u"\r\n");
          Text += Pieces[Rng() % Pieces.size()];
          // A CR LF across the end of every window of the reader.
          if ((Text.size() * 2 + 2) % Window == 0) Text += u"\r\n";
        }
        const bool CaseSensitive = Round == 0;
        std::string Content = (Bom ? Utf16Bytes(u"\uFEFF", Format) : "") + Utf16Bytes(Text, Format);
        if (Round == 1) Content += 'x';  // a unit cut short
        // The matches start at the term's units, counted from the text after the byte order mark.
        std::vector<int64_t> Expected;
        for (size_t k = 0; k < Text.size(); ++k)
          if (Text[k] == u'x' || (!CaseSensitive && Text[k] == u'X')) Expected.push_back(int64_t(2 * k));
        for (const int32_t Limit : {24, 64, 10000})
          for (const int32_t After : {0, 1})
            for (const int32_t InWindow : {0, Window}) {
              SCOPED_TRACE("format " + std::to_string(Format) + (Bom ? " with BOM" : "") + ", round " +
                           std::to_string(Round) + ", limit " + std::to_string(Limit) + ", after " +
                           std::to_string(After) + ", window " + std::to_string(InWindow));
              P.ContextLimit = Limit;
              auto A = TermsAction(atSearch, {u"x"});
              A->Context.ContextType = ctLine;
              A->Context.Numbering = true;
              A->Context.ExtraAfter = After;
              A->CaseSensitive = CaseSensitive;
              ExpectAsReadAsCharacters(*A, Content, InWindow, 10);
              std::vector<int64_t> Starts;
              for (const auto& M : Sources()[u"f.txt"]->Matches) Starts.push_back(M->FileStart);
              EXPECT_EQ(Starts, Expected);
            }
      }
}

}  // namespace

namespace {

// A results document written and read back (the stored form the readers of a saved run see).
std::unique_ptr<TTarvexResults> ThroughADocument(const TTarvexResults& R) {
  TResultsOptions Options = DefaultResultsOptions();
  return testsupport::ReadResultsElement(testsupport::ResultsElement(R), Options);
}

// One kept match as its readers see it: its text or bytes, its replacement, and its first and last contexts.
struct TSeenMatch {
  std::u16string Text;
  std::string Bytes;
  std::u16string Replacement;
  std::string ReplaceBytes;
  std::u16string First, Last;
  std::string FirstBytes;
  bool operator==(const TSeenMatch&) const = default;
};

void PrintTo(const TSeenMatch& M, std::ostream* Out) {
  *Out << testing::PrintToString(M.Text) << " " << testing::PrintToString(M.Bytes) << " -> "
       << testing::PrintToString(M.Replacement) << " " << testing::PrintToString(M.ReplaceBytes) << " in "
       << testing::PrintToString(M.First) << " .. " << testing::PrintToString(M.Last) << " "
       << testing::PrintToString(M.FirstBytes);
}

std::vector<TSeenMatch> Seen(const TResultsFileSource& F) {
  std::vector<TSeenMatch> Out;
  for (const auto& M : F.Matches)
    Out.push_back({M->Text, M->Bytes, M->Replacement, M->ReplaceBytes, M->FirstContext ? M->FirstContext->Text : u"",
                   M->LastContext ? M->LastContext->Text : u"",
                   M->FirstContext ? M->FirstContext->Bytes.str() : std::string()});
  return Out;
}

}  // namespace

// The strings of kept matches and their line contexts, as the results view, the saves and the replace read them,
// straight from a run and again from a document made of it.
TEST_F(ContextTest, KeptMatchesShowTheirTextsReplacementsAndLines) {
  struct Case {
    const char* what;
    TActionType type;
    std::u16string term, replace;
    bool binary;
    std::string content;
    std::vector<TSeenMatch> want;
  } Cases[] = {
      {"several matches on one line",
       atSearch,
       u"ab",
       u"",
       false,
       "xx ab ab\nab",
       {{u"ab", "", u"", "", u"xx ab ab", u"xx ab ab", ""},
        {u"ab", "", u"", "", u"xx ab ab", u"xx ab ab", ""},
        {u"ab", "", u"", "", u"ab", u"ab", ""}}},
      {"a match across lines", atSearch, u"b\nc", u"", false, "ab\ncd\n", {{u"b\nc", "", u"", "", u"ab", u"cd", ""}}},
      {"a replacement",
       atReplace,
       u"ab",
       u"a longer replacement text",
       false,
       "1 ab 2 ab",
       {{u"ab", "", u"a longer replacement text", "", u"1 ab 2 ab", u"1 ab 2 ab", ""},
        {u"ab", "", u"a longer replacement text", "", u"1 ab 2 ab", u"1 ab 2 ab", ""}}},
      {"binary bytes",
       atReplace,
       u"ab",
       u"Z",
       true,
       std::string("x\0ab\xff\nab", 8),
       // A text replacement stays text: it is encoded when the file is written.
       {{u"", "ab", u"Z", "", u"", u"", std::string("x\0ab\xff", 5)}, {u"", "ab", u"Z", "", u"", u"", "ab"}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.what);
    P.DetectBinary = C.binary;
    auto A = LineAction({C.term});
    A->ActionType = C.type;
    A->ReplaceText = C.replace;
    A->ReplaceTexts = {C.replace};
    A->TargetType = ttSame;
    Write("f.txt", C.content);
    auto Sel = Selection();
    Sel->Binary = C.binary;  // binary files are searched, not skipped
    Run(*A, *Sel, emPreview);
    ASSERT_NE(Sources()[u"f.txt"], nullptr);
    const TResultsFileSource& F = *Sources()[u"f.txt"];
    EXPECT_EQ(F.Binary, C.binary);
    EXPECT_EQ(Seen(F), C.want);
    auto Back = ThroughADocument(*Core.RunResults());
    ASSERT_EQ(Back->SourceFiles.Count(), 1);
    EXPECT_EQ(Seen(*Back->SourceFiles.GetItem(0)), C.want);
  }
}

namespace {

using namespace readtest;

// Turns reading texts from their bytes off for its lifetime.
struct TTextAsCharacters {
  TTextAsCharacters() { TTarvexThread::SetTextFromBytes(false); }
  ~TTextAsCharacters() { TTarvexThread::SetTextFromBytes(true); }
};

// Every match's place and text, its contexts' texts and numbers, and where it starts and stops in them.
std::vector<std::string> MatchesAndContexts(const TResultsFileSource& F) {
  const auto text = [](const TResultsContext* C) {
    return C ? std::to_string(C->ContextNumber) + "[" + plat::Utf16ToUtf8(C->Text) + "]" : std::string("-");
  };
  std::vector<std::string> R;
  for (const auto& M : F.Matches)
    R.push_back(std::to_string(M->FileStart) + "-" + std::to_string(M->FileStop) + " <" + plat::Utf16ToUtf8(M->Text) +
                "> " + text(M->FirstContextExtra) + text(M->FirstContext) + text(M->LastContext) +
                text(M->LastContextExtra) + "@" + std::to_string(M->ContextNumber) + ":" +
                std::to_string(M->ContextStart) + "-" + std::to_string(M->ContextStop));
  return R;
}

// UTF-16 LE of the UTF-8 text S, with an odd byte at the end when Odd.
std::string Utf16LEOf(const std::string& S, bool Odd) {
  std::string R;
  for (const char16_t C : plat::Utf8ToUtf16(S)) {
    R += char(C & 0xFF);
    R += char(C >> 8);
  }
  if (Odd) R += 'z';
  return R;
}

// Match texts, contexts, their numbers and the match columns read from the bytes equal those read character by
// character: for ASCII, UTF-8 with two-, three- and four-byte characters, malformed UTF-8 (stray continuation
// bytes, cut and overlong sequences, a lead byte followed by ASCII, F8), a byte order mark at the start and
// U+FEFF inside, CR LF and lone CR, Latin-1 and windows-1252, UTF-16 LE (with and without a byte order mark, an
// odd byte at the end); for several matches on a line, matches over line breaks, lines longer than the context
// limit; with and without extra lines around; held in memory and through a stream reader's small window, whose
// edges cut sequences.
TEST_F(OneFileTest, TextsReadFromBytesEqualThoseReadAsCharacters) {
  const std::vector<std::string> Words = {"x", "ab", "y", "word_9", " ", " ", "\t", "\n", "\n", "\r\n", "\r", "."};
  const std::vector<std::string> Utf8 = {"\xC3\xA9",         "\xD0\xB6\xD1\x85", "\xE4\xB8\x85",
                                         "\xF0\x9F\x98\x80", "\xE2\x80\xA8",     "\xEF\xBB\xBF"};
  const std::vector<std::string> Malformed = {"\x80",         "\xBF", "\xC3(",    "\xE2\x80", "\xE0\x80\x80",
                                              "\xED\xA0\x80", "\xF8", "\xF0\x9F", "\xC2",     "\xE2"};
  const std::vector<std::string> Latin = {"\xE9", "\x85", "\x80", "\x9F", "\xFF"};
  struct Case {
    const char* what;
    TVQEditDataFormat format;
    bool unicode;  // the byte order mark is looked for
    std::string start;
    std::vector<std::vector<std::string>> pieces;
    bool utf16 = false;
  };
  const std::vector<Case> Cases = {
      {"ascii", dfUtf8, false, "", {Words}},
      {"utf-8", dfUtf8, false, "", {Words, Utf8}},
      {"malformed utf-8", dfUtf8, false, "", {Words, Utf8, Malformed}},
      {"utf-8 after a byte order mark", dfUtf8, true, "\xEF\xBB\xBF", {Words, Utf8}},
      {"latin-1", dfIso8859_1, false, "", {Words, Latin}},
      {"windows-1252", dfWin1252, false, "", {Words, Latin}},
      {"utf-16 le", dfUtf16LE, false, "", {Words, Utf8}, true},
      {"utf-16 le after a byte order mark", dfUtf8, true, "\xFF\xFE", {Words, Utf8}, true},
  };
  const std::vector<std::pair<std::u16string, TSearchType>> Terms = {
      {u"\\w+", stRegex}, {u"x[^y]*y", stRegex}, {u"ab", stLiteral}};
  std::mt19937 Rng(4711);
  for (const Case& C : Cases) {
    P.RuleFormat = C.format;
    P.DetectBinary = false;
    P.DetectUnicode = C.unicode;
    std::string Text;
    while (Text.size() < 6000) {
      if (Rng() % 150 == 0) Text += std::string(30 + Rng() % 60, 'a');
      const auto& Set = C.pieces[Rng() % C.pieces.size()];
      Text += Set[Rng() % Set.size()];
    }
    const std::string Content = C.start + (C.utf16 ? Utf16LEOf(Text, !C.unicode) : Text);
    for (const auto& [Term, Type] : Terms)
      for (const int32_t Extra : {0, 1})
        for (const int32_t Window : {0, 64}) {
          SCOPED_TRACE(std::string(C.what) + ", term " + plat::Utf16ToUtf8(Term) + ", extra " + std::to_string(Extra) +
                       ", window " + std::to_string(Window));
          Core.EditSetup().OnWorkerItem = [Window](TTarvexThread& W) {
            if (Window == 0) return;
            W.MemoryBufferLimit = 100;
            W.ReaderWindowSize = Window;
          };
          P.ContextLimit = 24;
          auto A = TermsAction(atSearch, {Term}, Type);
          A->Context.ContextType = ctLine;
          A->Context.Numbering = true;
          A->Context.ExtraBefore = Extra;
          A->Context.ExtraAfter = Extra;
          std::vector<std::string> Expected;
          {
            TTextAsCharacters Off;
            Expected = MatchesAndContexts(RunOne(*A, Content));
          }
          ASSERT_GT(Expected.size(), 20u);
          EXPECT_EQ(MatchesAndContexts(RunOne(*A, Content)), Expected);
        }
  }
  Core.EditSetup().OnWorkerItem = nullptr;
}

}  // namespace
