// Searching and replacing with compiled matchers: whole words and whole ranges on the text, byte and term-set
// paths, the term a concurrent regex list reports, empty matches (NoEmptyMatches, ReplaceAll), letter-case
// adaptation, placeholders rebuilt per file, Abort, and clones of one compiled action used by two threads.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CoreTestSupport.h"
#include "platform/strings.h"

using namespace std::literals;

namespace {

// The characters of a match found in a UTF-16 buffer.
std::u16string Found(const TTarvexMatcher& M, const TVQEditorData& D) {
  // MatchStart and MatchEnd are byte offsets left by the last successful search, so call this
  // before the matcher searches again.
  std::u16string S;
  D.GetTextBetween(S, M.MatchStart, M.MatchEnd);
  return S;
}

// Adds a shortcut to compile literal terms and a loop that collects the matches of a pass.
class SearchTest : public CoreTest {
 protected:
  // Terms must not be empty, as its first entry is read. One term is compiled as a single literal,
  // several as a list, and both fields are filled so that either type finds its input.
  void Literal(std::vector<std::u16string> Terms, bool WholeWords, bool Concurrent) {
    A().ActionType = atSearch;
    A().SearchType = Terms.size() == 1 ? stLiteral : stLiteralList;
    A().SearchText = Terms[0];
    A().SearchTexts = Terms;
    A().TextEnabled.assign(Terms.size(), true);
    A().WholeWords = WholeWords;
    A().Concurrent = Concurrent;
    Compile();
  }
  // Every match of pass 0 from From on, as the texts found.
  std::vector<std::u16string> All(TVQEditorData& D, int64_t From = 0) {
    std::vector<std::u16string> Out;
    int64_t Start = From;
    while (Main().FindTerm(&D, D.Size, 0, Start, From)) {
      Out.push_back(Found(Main(), D));
      // After an empty match the search moves on by one character. Starting again at MatchEnd
      // would find the same empty match forever.
      Start = Main().MatchEnd > Main().MatchStart ? Main().MatchEnd : Main().MatchEnd + D.MinCharWidth;
    }
    return Out;
  }
};

TEST_F(SearchTest, WholeWordsOnEveryPath) {
  // Holds cat at the end of a word, before a punctuation mark, at the start of a word, after an
  // underscore and alone at the end of the text. Only the second and the last, at characters 7 and
  // 22, are whole words.
  const std::u16string Text = u"concat cat! cats _cat cat";
  struct TPath {
    const char* Name;
    std::vector<std::u16string> Terms;
    bool Concurrent;
    bool Utf16;
  } Paths[] = {
      {"text", {u"cat"}, false, true},
      {"byte", {u"cat"}, false, false},
      {"text set", {u"cat", u"dog"}, true, true},
      {"byte set", {u"cat", u"dog"}, true, false},
  };
  for (const TPath& P : Paths) {
    SCOPED_TRACE(P.Name);
    Literal(P.Terms, true, P.Concurrent);
    // The buffer picks the path: the same compiled matcher searches a UTF-16 buffer as text and a
    // byte buffer as bytes.
    TVQEditorDataPtr D = P.Utf16 ? TVQEditorDataPtr(Utf16(Text)) : TVQEditorDataPtr(Bytes(Text));
    ASSERT_TRUE(Main().FindTerm(D.get(), D->Size, 0, 0, 0));
    // Offsets count bytes, so character 7 is 14 in the UTF-16 buffer and 7 in the byte buffer.
    EXPECT_EQ(Main().MatchStart, 7 * D->MinCharWidth);
    EXPECT_EQ(Main().MatchTerm, 0);
    EXPECT_EQ(All(*D).size(), 2u);  // "cat!" and the last one; "_cat" is one word
  }
  // A search that starts inside a word may match right there.
  Literal({u"cat"}, true, false);
  auto D = Utf16(Text);
  // Byte 6 is character 3, the c inside concat. The n before it lies ahead of the start and does
  // not spoil the word.
  ASSERT_TRUE(Main().FindTerm(D.get(), D->Size, 0, 6, 0));
  EXPECT_EQ(Main().MatchStart, 6);
  // The byte path is taken only for ASCII-compatible buffers.
  EXPECT_TRUE(Main().ByteSearchable);
}

// With WholeSections a term matches only if it fills the range from start to end; finding it
// somewhere inside is not enough.
TEST_F(SearchTest, WholeRangeMustBeFilledExactly) {
  A().ActionType = atSearch;
  A().SearchType = stLiteral;
  A().SearchText = u"cat";
  A().Sectioning.SectionType = sctLine;
  A().Sectioning.WholeSections = true;
  Compile();
  ASSERT_TRUE(Main().WholeRange);
  for (bool Utf : {true, false}) {
    TVQEditorDataPtr D = Utf ? TVQEditorDataPtr(Utf16(u"cat cats")) : TVQEditorDataPtr(Bytes(u"cat cats"));
    const int64_t W = D->MinCharWidth;
    EXPECT_TRUE(Main().FindTerm(D.get(), 3 * W, 0, 0, 0));
    EXPECT_FALSE(Main().FindTerm(D.get(), 4 * W, 0, 0, 0));  // one character longer
    // The range from character 4 to 8 is cats, which begins with the term but is longer.
    EXPECT_FALSE(Main().FindTerm(D.get(), 8 * W, 0, 4 * W, 0));
  }
  A().SearchType = stRegex;
  A().SearchText = u"c.t";
  Compile();
  auto D = Utf16(u"cat cats");
  // The same rule for a regex, in bytes: 6 ends the range after cat, 8 takes in the space as well.
  EXPECT_TRUE(Main().FindTerm(D.get(), 6, 0, 0, 0));
  EXPECT_FALSE(Main().FindTerm(D.get(), 8, 0, 0, 0));
}

TEST_F(SearchTest, ConcurrentRegexListReportsTheTerm) {
  A().SearchType = stRegexList;
  A().Concurrent = true;
  A().SearchTexts = {u"c[a]t", u"d(o)g"};
  A().ReplaceTexts = {u"<cat>", u"[\\1]"};
  A().TextEnabled = {true, true};
  Compile();
  auto D = Utf16(u"hotdog cat");
  ASSERT_TRUE(Main().FindTerm(D.get(), D->Size, 0, 0, 0));
  // The match that comes first in the text wins, not the first term of the list: dog starts at
  // character 3, cat only at 7.
  EXPECT_EQ(Main().MatchTerm, 1);
  EXPECT_EQ(Found(Main(), *D), u"dog");
  auto Out = Utf16(u"");
  // Appends the replacement of the match just found and leaves D as it was, so the search has to
  // come first.
  Main().AppendReplacement(*Out);
  // \1 means the first group of the term that matched, although the terms are searched together.
  EXPECT_EQ(TextOf(*Out), u"[o]");
  EXPECT_EQ(Main().ReplaceAll(D.get(), nullptr, 0), 2);
  EXPECT_EQ(TextOf(*D), u"hot[o] <cat>");
}

TEST_F(SearchTest, EmptyMatches) {
  A().ActionType = atSearch;
  A().SearchType = stLiteral;
  A().SearchText = u"b";
  A().Context.ContextType = ctSearch;
  A().Context.SearchType = stRegex;
  A().Context.SearchText = u"x*";
  Compile();
  ASSERT_NE(Core.ContextMatcher(), nullptr);
  ASSERT_TRUE(Core.ContextMatcher()->NoEmptyMatches);
  auto D = Utf16(u"abc");
  // In abc the pattern x* could match only empty text, and a context search refuses that. In abxxc
  // below, it passes over the empty places and finds xx.
  EXPECT_FALSE(Core.ContextMatcher()->FindTerm(D.get(), D->Size, 0, 0, 0));
  auto X = Utf16(u"abxxc");
  ASSERT_TRUE(Core.ContextMatcher()->FindTerm(X.get(), X->Size, 0, 0, 0));
  EXPECT_EQ(Found(*Core.ContextMatcher(), *X), u"xx");

  // ReplaceAll with a regex that can match empty finds one empty match per position of the original text
  // (none right where a replacement ended) and ends.
  A().ActionType = atReplace;
  A().SearchType = stRegex;
  A().ReplaceText = u"-";
  // In axbc, x? matches empty before a, then x, then empty before c and at the end: 4 in all. The
  // place before b is left out because the replacement of x ended there. The lookahead (?=b) never
  // consumes text, so each b stays and gets a dash before it.
  for (auto [Pattern, Text, Expected, Count] : {std::tuple{u"x?"s, u"axbc"s, u"-a-b-c-"s, 4},
                                                {u"x*"s, u"ab"s, u"-a-b-"s, 3},
                                                {u"x*"s, u""s, u"-"s, 1},
                                                {u"x*"s, u"xx"s, u"-"s, 1},
                                                {u"(?=b)"s, u"abab"s, u"a-ba-b"s, 2}}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(Pattern + u" over " + Text));
    A().SearchText = Pattern;
    Compile();
    auto R = Utf16(Text);
    EXPECT_EQ(Main().ReplaceAll(R.get(), nullptr, 0), Count);
    EXPECT_EQ(TextOf(*R), Expected);
  }
}

TEST_F(SearchTest, CaseAdaptation) {
  A().SearchType = stLiteral;
  A().SearchText = u"cat";
  A().ReplaceText = u"dog";
  A().CaseAdaptive = true;
  Compile();
  ASSERT_TRUE(Main().CaseAdaptive());
  // A match all in capitals gives a replacement in capitals, and one with just a leading capital
  // gives a leading capital. For a mix such as cAt the replacement stays as written.
  for (auto [Text, Expected] :
       {std::pair{u"CAT"s, u"DOG"s}, {u"cat"s, u"dog"s}, {u"cAt"s, u"dog"s}, {u"Cat"s, u"Dog"s}}) {
    auto D = Utf16(Text);
    ASSERT_TRUE(Main().FindTerm(D.get(), D->Size, 0, 0, 0));
    auto Out = Utf16(u"");
    // Needs the searched buffer as well, since the letter case is read from the text found there.
    Main().AppendAdaptedReplacement(*D, *Out);
    EXPECT_EQ(TextOf(*Out), Expected);
    // Replacing in the buffer must adapt in the same way as the single replacement above.
    Main().ReplaceAll(D.get(), nullptr, 0);
    EXPECT_EQ(TextOf(*D), Expected);
  }
  // CaseAdaptive is still on, so this checks that byte terms are adapted too.
  A().SearchType = stHex;
  A().SearchBytes = "cat";
  A().ReplaceBytes = "dog";
  Compile();
  auto B = Bytes(u"a CAT b");
  EXPECT_EQ(Main().ReplaceAll(B.get(), nullptr, 0), 1);
  EXPECT_EQ(TextOf(*B), u"a DOG b");
}

TEST_F(SearchTest, PassesRunOverTheReplacedText) {
  A().SearchType = stLiteralList;
  A().Concurrent = false;
  A().CaseSensitive = true;
  A().SearchTexts = {u"a", u"b"};
  A().ReplaceTexts = {u"b", u"c"};
  A().TextEnabled = {true, true};
  Compile();
  auto D = Utf16(u"ab");
  // The first pass turns ab into bb with one replacement. The second pass then finds two b, one of
  // them just written, which makes 3.
  EXPECT_EQ(Main().ReplaceAll(D.get(), nullptr, 0), 3);
  EXPECT_EQ(TextOf(*D), u"cc");
  A().Concurrent = true;
  Compile();
  auto E = Bytes(u"ab");
  // In one concurrent pass the b written for a is not searched again, so only the two original
  // letters are replaced.
  EXPECT_EQ(Main().ReplaceAll(E.get(), nullptr, 0), 2);
  EXPECT_EQ(TextOf(*E), u"bc");
}

// The group b of abc is replaced by its own offsets or by its text. The Z form gives one less than
// the plain one, 3 against 4, and :U puts the text in capitals.
TEST_F(SearchTest, GroupOffsetPlaceholders) {
  A().SearchType = stRegex;
  A().SearchText = u"(b)";
  for (auto [Replace, Expected] : {std::pair{u"%group1STOP%"s, u"a4c"s},
                                   {u"%group1STOPZ%"s, u"a3c"s},
                                   {u"%group1START%"s, u"a2c"s},
                                   {u"%group1:U%"s, u"aBc"s}}) {
    A().ReplaceText = Replace;
    Compile();
    // The clone is taken after each compile, since it has to carry the replacement just compiled.
    // Its own Placeholders go into ReplaceAll to supply the values.
    auto W = Core.CloneForWorker();
    auto D = Utf16(u"abc");
    W->Matchers[kPartMain]->ReplaceAll(D.get(), W->Placeholders.get(), 0);
    EXPECT_EQ(TextOf(*D), Expected) << std::string(Replace.begin(), Replace.end());
  }
}

TEST_F(SearchTest, PlaceholdersAreRebuiltPerFile) {
  A().ActionType = atSearch;
  A().SearchType = stLiteralList;
  A().SearchTexts = {u"[%FILENAMENOEXT%]", u"other"};
  A().TextEnabled = {true, true};
  A().Concurrent = true;
  Compile();
  // The file name is put into the clone's terms, so each worker can be at a different file.
  auto W = Core.CloneForWorker();
  ASSERT_NE(W->PathExtracter, nullptr);
  TTarvexMatcher& M = *W->Matchers[kPartMain];
  auto D = Utf16(u"x [REPORT] y [data]");
  for (auto [Path, Start] : {std::pair{u"/home/ann/report.txt"s, 4}, {u"/tmp/data.csv"s, 26}}) {
    // The order matters: the path comes first, then the placeholder values made from it, then the
    // search texts made from those values. Without the last step the matcher would still look for
    // the name of the file before.
    W->PathExtracter->SetPath(Path);
    W->PathExtracter->UpdatePlaceholders();
    M.RebuildPlaceholderTexts();
    ASSERT_TRUE(M.FindTerm(D.get(), D->Size, 0, 0, 0));
    // For report the bracket is character 2, so byte 4; for data it is character 13, so byte 26.
    EXPECT_EQ(M.MatchStart, Start);
    EXPECT_EQ(M.MatchTerm, 0);
  }
  // The compiled source is untouched.
  EXPECT_EQ(Main().SearchTexts[0], u"[%filenamenoext%]");
}

TEST_F(SearchTest, HexTermsOnByteAndTextBuffers) {
  A().ActionType = atSearch;
  A().SearchType = stHexList;
  // These are the raw bytes of the letters, not hexadecimal digits: the first term finds the text
  // ab.
  A().SearchBytesList = {"ab", "cd"};
  A().BytesEnabled = {true, true};
  for (bool Concurrent : {true, false}) {
    A().Concurrent = Concurrent;
    Compile();
    EXPECT_EQ(Main().ByteTermSet != nullptr, Concurrent);
    for (bool Utf : {false, true}) {
      SCOPED_TRACE(Utf ? "utf-16" : "bytes");
      TVQEditorDataPtr D = Utf ? TVQEditorDataPtr(Utf16(u"xxCDyyab")) : TVQEditorDataPtr(Bytes(u"xxCDyyab"));
      const int64_t W = D->MinCharWidth;
      ASSERT_TRUE(Main().FindTerm(D.get(), D->Size, 0, 0, 0));
      // Concurrent terms share one pass, and CD at character 2 comes first. Otherwise pass 0 looks
      // for ab alone and finds it at 6, while cd has to wait for pass 1.
      EXPECT_EQ(Main().MatchStart, (Concurrent ? 2 : 6) * W);
      EXPECT_EQ(Main().MatchTerm, Concurrent ? 1 : 0);
      if (!Concurrent) {
        ASSERT_TRUE(Main().FindTerm(D.get(), D->Size, 1, 0, 0));
        EXPECT_EQ(Main().MatchStart, 2 * W);
      }
    }
  }
}

TEST_F(SearchTest, AGiveUpOfTheRegexIsReported) {
  A().ActionType = atSearch;
  A().SearchType = stRegex;
  A().SearchText = u"(a|aa)+$";
  Compile();
  // Set after Compile, on the matcher it built. The pattern can split 200 a in a huge number of
  // ways, and the b at the end makes each of them fail, so 1000 steps cannot be enough.
  Main().Regexes[0]->Matcher->StepLimit = 1000;
  Main().Regexes[0]->Matcher->StackLimit = 1000;
  auto D = Utf16(std::u16string(200, u'a') + u"b");
  EXPECT_FALSE(Main().FindTerm(D.get(), D->Size, 0, 0, 0));
  // FindTerm returns false for a search given up and for a text without a match alike; only this
  // flag tells them apart.
  EXPECT_TRUE(Main().TooComplex);
}

TEST_F(SearchTest, AbortStopsFindTerm) {
  Literal({u"cat"}, false, false);
  auto D = Utf16(u"a cat");
  Main().Abort();
  // The text does contain cat. The abort was asked for before the search began and still holds.
  EXPECT_FALSE(Main().FindTerm(D.get(), D->Size, 0, 0, 0));
  A().SearchType = stRegex;
  A().SearchText = u"c.t";
  Compile();  // compiling clears it
  EXPECT_TRUE(Main().FindTerm(D.get(), D->Size, 0, 0, 0));
  Main().Abort();
  EXPECT_FALSE(Main().FindTerm(D.get(), D->Size, 0, 0, 0));
}

// The searches of a pass share one publication of their buffer: an abort between two of them still reaches it, a
// search of another buffer inside the pass publishes that one only while it runs, and after the pass an abort
// touches neither (they may be freed by then).
TEST_F(SearchTest, AnAbortReachesTheBufferOfAPassBetweenItsSearches) {
  // A regex is used for the whole test, with D searched inside a scope first and on its own later.
  A().SearchType = stRegex;
  A().SearchText = u"c.t";
  Compile();
  auto D = Utf16(u"a cat cat");
  auto Other = Utf16(u"cut");
  {
    const TTarvexMatcher::TSearchScope Scope(Main(), D.get());
    EXPECT_TRUE(Main().FindTermAfter(D.get(), D->Size, 0, 0, 0, false));
    EXPECT_TRUE(Main().FindTermAfter(Other.get(), Other->Size, 0, 0, 0, false));
    // MatchEnd is that of cut in the other buffer, 6 bytes. In D this lies inside the first cat,
    // so the search goes on to the second one.
    EXPECT_TRUE(Main().FindTermAfter(D.get(), D->Size, 0, Main().MatchEnd, 0, true));
    Main().Abort();
    // No search is running at this moment. The abort reaches D through the scope alone, while
    // Other was given up when its search returned.
    EXPECT_TRUE(D->AbortRequested.load());
    EXPECT_FALSE(Other->AbortRequested.load());
    EXPECT_FALSE(Main().FindTermAfter(D.get(), D->Size, 0, 0, 0, false));
  }
  Compile();  // compiling clears the abort
  // The compile clears the abort of the matcher, not the mark left in the buffer, so that one is
  // reset by hand.
  D->AbortRequested.store(false);
  EXPECT_TRUE(Main().FindTermAfter(D.get(), D->Size, 0, 0, 0, false));
  Main().Abort();
  // Without a scope D was published only for the single search above, so this late abort must not
  // write to it.
  EXPECT_FALSE(D->AbortRequested.load());
}

TEST_F(SearchTest, ClonesShareOnlyWhatNeverChanges) {
  A().SearchType = stRegexList;
  A().Concurrent = true;
  A().SearchTexts = {u"(?<w>c)at", u"do(g)"};
  A().ReplaceTexts = {u"${w}%MATCHSTART%", u"\\1"};
  A().TextEnabled = {true, true};
  A().ExtraProcessing.Enabled = true;
  A().ExtraProcessing.SearchType = stLiteralList;
  A().ExtraProcessing.Concurrent = true;
  A().ExtraProcessing.SearchTexts = {u"c", u"g"};
  A().ExtraProcessing.ReplaceTexts = {u"C", u"G"};
  A().ExtraProcessing.TextEnabled = {true, true};
  Compile();
  auto W1 = Core.CloneForWorker();
  auto W2 = Core.CloneForWorker();
  for (auto* W : {W1.get(), W2.get()}) {
    // Each clone has a regex pattern of its own, while the labels and the nodes of the term set
    // are the ones of the compiled action. Whatever is shared must not be written during a search,
    // as the workers take no lock.
    EXPECT_NE(W->Matchers[kPartMain]->Regexes[0]->Matcher->Pattern.get(), Main().Regexes[0]->Matcher->Pattern.get());
    EXPECT_EQ(W->Matchers[kPartMain]->Labels, Main().Labels);
    EXPECT_EQ(W->Matchers[kPartExtra]->TextTermSet->Nodes, Core.ExtraMatcher()->TextTermSet->Nodes);
  }
  // Two workers search and replace at once (run under ThreadSanitizer in the sanitizer build).
  std::u16string Text;
  for (int i = 0; i < 2000; ++i) Text += u"cat dog ";
  std::u16string Results[2];
  // Each thread uses its own clone and buffer and writes only its own entry of Results. The extra
  // part runs on what the main part left, so the two calls must keep this order.
  auto Work = [&](TTarvexWorkerMatchers* W, int i) {
    for (int Round = 0; Round < 5; ++Round) {
      auto D = Utf16(Text);
      W->Matchers[kPartMain]->ReplaceAll(D.get(), W->Placeholders.get(), 0);
      W->Matchers[kPartExtra]->ReplaceAll(D.get(), nullptr, 0);
      Results[i] = TextOf(*D);
    }
  };
  std::thread T1(Work, W1.get(), 0), T2(Work, W2.get(), 1);
  T1.join();
  T2.join();
  EXPECT_EQ(Results[0], Results[1]);
  // The first cat becomes c and its start offset 0, and dog becomes g. The extra part then turns c
  // into C and g into G.
  EXPECT_EQ(Results[0].substr(0, 5), u"C0 G ");
}

}  // namespace
