// The navigation scan over a text: nodes, merged captions and ranges from the three fixture schemes, fold
// modes, deferred ends, and a scan that always moves on (empty matches, layouts that toggle into each other
// without consuming text, the toggle cap, a stop request).
#include <gtest/gtest.h>

#include <thread>

#include "editorfeatures/FileNavigator.h"
#include "editorfeatures/FileNavigatorParse.h"
#include "filenavigator_fixtures.h"
#include "pattern/VQPatternMatcher.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataBuffered.h"

using namespace fns;

namespace {

struct TParsed {
  std::unique_ptr<TFileNavigatorData> Data;
  std::vector<TFileNavigatorFold> Folds;
  bool CapReached = false;
};

TParsed Parse(TFileNavigatorParser& Scheme, const std::string& Text, uint8_t FoldMode = 1, size_t MaxToggles = 0) {
  TVQEditorDataBufferedPtr buffer = TVQEditorDataBuffered::CreateFromBytes(Text);
  TFileNavigatorParseRun run(Scheme, *buffer, FoldMode);
  if (MaxToggles) run.MaxToggles = MaxToggles;
  TParsed r;
  r.Data = run.Run();
  r.Folds = run.Folds;
  r.CapReached = run.ToggleCapReached;
  return r;
}

// "caption[start,end)..." per node, children in braces.
std::string Tree(const TFileNavigatorDataNode& Node) {
  std::string s;
  for (const TFileNavigatorDataNode* c = Node.FirstChild; c; c = c->NextSibling) {
    s += plat::Utf16ToUtf8(c->Caption);
    for (const TFileNavigatorDataRange* r = c->FirstRange; r; r = r->Next)
      s += "[" + std::to_string(r->Start) + "," + std::to_string(r->End) + ")";
    if (c->FirstChild) s += "{" + Tree(*c) + "}";
    s += " ";
  }
  return s;
}

std::string Folds(const std::vector<TFileNavigatorFold>& F) {
  std::string s;
  for (const TFileNavigatorFold& f : F) s += std::to_string(f.Start) + "-" + std::to_string(f.End) + " ";
  return s;
}

}  // namespace

TEST(FileNavigatorParse, BraceLanguageMergesCaptionsAndFoldsBodies) {
  auto scheme = CompiledScheme(BraceScheme(2));
  const std::string text = "func a() {\n x\n}\nfunc b() {\n}\nfunc a() {\n}\n";
  TParsed r = Parse(*scheme, text);
  ASSERT_NE(r.Data, nullptr);
  // One node "a" with both bodies (ending after their closing braces), sorted before "b".
  EXPECT_EQ(Tree(*r.Data), "a[0,15)[29,41) b[16,28) ");
  EXPECT_EQ(Folds(r.Folds), "0-15 16-28 29-41 ");
  EXPECT_TRUE(r.Data->FirstChild->FirstRange->IsLinked());
  EXPECT_FALSE(r.Data->LastChild->FirstRange->IsLinked());
  // Fold mode 0: the nodes' own foldable ranges still fold; only elements without templates are affected.
  EXPECT_EQ(Folds(Parse(*scheme, text, 0).Folds), "0-15 16-28 29-41 ");
}

TEST(FileNavigatorParse, IndentedSectionsEndAtTheNextSection) {
  auto scheme = CompiledScheme(IndentScheme(2));
  struct Case {
    std::string text;
    std::string tree;
    std::string folds;
  };
  for (const Case& c : {
           Case{"one:\n x\ntwo:\n y\nthree:\n", "one[0,8) two[8,16) three[16,23) ", "0-8 8-16 16-23 "},
           // A range over the whole text is no folding range.
           Case{"only:\n x\n", "only[0,9) ", ""},
           Case{"\nonly:\n", "only[1,7) ", "1-7 "},
           Case{"no headings\n", "", ""},
       }) {
    SCOPED_TRACE(c.text);
    TParsed r = Parse(*scheme, c.text);
    ASSERT_NE(r.Data, nullptr);
    EXPECT_EQ(Tree(*r.Data), c.tree);
    EXPECT_EQ(Folds(r.Folds), c.folds);
  }
}

TEST(FileNavigatorParse, TogglesDetailsAndNamedGroups) {
  auto scheme = CompiledScheme(ToggleScheme(2));
  const std::string text = "<b> w1 [12] w2</b> <i> x</i>";
  for (uint8_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    TParsed r = Parse(*scheme, text, mode);
    ASSERT_NE(r.Data, nullptr);
    // The tag's range ends where its closing text starts; words are the tag's children; the bracket's
    // number is detailed, not a word; "<i>" closes with its own name (the saved group), not with "</b>".
    EXPECT_EQ(Tree(*r.Data), "<b>[0,14){w1[4,6) w2[12,14) } <i>[19,24){x[23,24) } ");
    // The detailed number folds in fold mode 2 only.
    EXPECT_EQ(Folds(r.Folds), mode == 2 ? "8-10 " : "");
  }
  // An unclosed tag: its range reaches the end of the text.
  EXPECT_EQ(Tree(*Parse(*scheme, "<u> a b").Data), "<u>[0,7){a[4,5) b[6,7) } ");
}

TEST(FileNavigatorParse, TheScanAlwaysMovesOn) {
  {
    // Empty matches everywhere: one node per character.
    Scheme s = IndentScheme(2);
    s.layouts[0].els[0].regex = "x*";
    s.layouts[0].els[0].templates[0].endKind = 1;
    auto scheme = CompiledScheme(s);
    TParsed r = Parse(*scheme, "abxc");
    ASSERT_NE(r.Data, nullptr);
    EXPECT_EQ(Tree(*r.Data), "[0,0) [1,1) [2,3) [3,3) ");
  }
  {
    // Two layouts toggling into each other without consuming anything.
    Scheme s;
    El a;
    a.regex = "(?=.)";
    a.layoutMode = 1;
    a.target = 1;
    El b = a;
    b.target = 0;
    s.layouts = {Layout{"A", {a}}, Layout{"B", {b}}};
    auto scheme = CompiledScheme(s);
    TParsed r = Parse(*scheme, "abc");
    ASSERT_NE(r.Data, nullptr);
    EXPECT_FALSE(r.CapReached);
  }
  {
    // Every letter toggles once more: with a small cap the scan ends there and still hands over what it found,
    // the pending ranges ending at the end of the text.
    Scheme s;
    El letter;
    letter.regex = "\\w";
    letter.layoutMode = 2;
    letter.templates = {Tpl{.caption = "${0}", .range = true, .endKind = 3}};
    letter.nextParentKind = 4;
    letter.marked = 0;
    s.layouts = {Layout{"A", {letter}}};
    auto scheme = CompiledScheme(s);
    TParsed capped = Parse(*scheme, "abcdefgh", 1, 3);
    ASSERT_NE(capped.Data, nullptr);
    EXPECT_TRUE(capped.CapReached);
    EXPECT_EQ(Tree(*capped.Data), "a[0,8){b[1,8){c[2,8){d[3,4) } } } ");
  }
  {
    // Toggling back with an empty stack goes on in the first layout.
    Scheme s;
    El close;
    close.regex = "\\}";
    close.layoutMode = 5;
    close.templates = {Tpl{.caption = "}"}};
    s.layouts = {Layout{"Main", {close}}};
    auto scheme = CompiledScheme(s);
    EXPECT_EQ(Tree(*Parse(*scheme, "}}a}").Data), "} } } ");
  }
  {
    // A continue position equal to the match's end, with nothing to toggle back to, goes on one character
    // after the match.
    Scheme s;
    El ab;
    ab.regex = "ab";
    ab.templates = {Tpl{.caption = "${0}", .range = true}};
    s.layouts = {Layout{"Main", {ab}}};
    EXPECT_EQ(Tree(*Parse(*CompiledScheme(s), "abab").Data), "ab[0,2) ab[2,4) ");
    s.layouts[0].els[0].continueKind = 2;
    EXPECT_EQ(Tree(*Parse(*CompiledScheme(s), "abab").Data), "ab[0,2) ");
  }
}

TEST(FileNavigatorParse, AStoppedScanHandsNothingOver) {
  auto scheme = CompiledScheme(BraceScheme(2));
  TVQEditorDataBufferedPtr buffer = TVQEditorDataBuffered::CreateFromBytes("func a() {\n}\n");
  TFileNavigatorParseRun run(*scheme, *buffer, 1);
  run.RequestStop();
  EXPECT_EQ(run.Run(), nullptr);
  EXPECT_TRUE(run.Folds.empty());
}

// One search reads to the end of the line from every start and gives back character by character: quadratic
// over the text, minutes over 100,000 letters without the abort.
std::unique_ptr<TFileNavigatorParser> SlowScheme() {
  fns::Scheme s;
  fns::El slow;
  slow.regex = "\\w*[0-9]";
  s.layouts = {fns::Layout{"Main", {slow}}};
  return CompiledScheme(s);
}

TEST(FileNavigatorParse, AStopFromAnotherThreadEndsALongScan) {
  auto scheme = SlowScheme();
  TVQEditorDataBufferedPtr buffer = TVQEditorDataBuffered::CreateFromBytes(std::string(100000, 'a'));
  TFileNavigatorParseRun run(*scheme, *buffer, 1);
  std::unique_ptr<TFileNavigatorData> result = std::make_unique<TFileNavigatorData>();
  std::thread scan([&] { result = run.Run(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the point: the stop comes while the scan is under way
  run.RequestStop();
  scan.join();
  EXPECT_EQ(result, nullptr);
}

TEST(FileNavigatorParse, AStopThatComesAsASearchStartsIsNotLost) {
  // The stop lands after the scan's own look at it but before the search has cleared the matcher's abort flag
  // (the search clears it as it starts). The hook plays that order at the search's first look at the flag:
  // the stop, then the abort flag cleared again. The search must still end there, not after every start.
  auto scheme = SlowScheme();
  TVQEditorDataBufferedPtr buffer = TVQEditorDataBuffered::CreateFromBytes(std::string(3000, 'a'));
  TFileNavigatorParseRun run(*scheme, *buffer, 1);
  TPatternMatcher& m = *scheme->GetLayout(0)->Matcher;
  int looks = 0;
  m.AbortCheckHook = [&] {
    if (++looks > 1) return;
    run.RequestStop();
    m.Aborted.store(false);
  };
  EXPECT_EQ(run.Run(), nullptr);
  EXPECT_LE(looks, 2);
  EXPECT_EQ(m.StopFlag, nullptr) << "the run's flag is not left with the scheme's matcher";
  m.AbortCheckHook = nullptr;
}
