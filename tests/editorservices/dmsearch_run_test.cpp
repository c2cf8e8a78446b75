// The search run over real editors: literal steps with and without letter case and whole words, regular
// expressions with empty and touching matches, lines and inverted lines, the N-th match, wrapping, the last
// match, counting (which never wraps), the search inside the selection, and the hexadecimal editor.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "editor/EditorClipboard.h"
#include "editorservices/DMSearchFixture.h"
#include "editorservices/DMSearchModules.h"
#include "pattern/VQRegexParser.h"

namespace {

using namespace edsvc;
using dmtest::Act;

class DMSearchRun : public ::testing::Test {
 protected:
  std::unique_ptr<dmtest::TCodeWindow> Code;
  TDMSearchEditor M;
  dmtest::TMessengers Msg{M};
  std::vector<std::string> Errors;

  void Open(std::string_view Text) {
    Code = std::make_unique<dmtest::TCodeWindow>(Text);
    M.SetView(std::make_shared<TViewSearchTarget>(&Code->View));
    M.OnError = [this](const std::exception& e) { Errors.emplace_back(e.what()); };
  }
  TVQEditorIDE& Ed() { return Code->View.IDE(); }
  // The selection as "start-end" (lower first), or "-" without one.
  std::string Sel() {
    if (!Ed().HasSelection()) return "-";
    int64_t a = Ed().GetSelectionStartOffset(), b = Ed().GetSelectionEndOffset();
    if (a > b) std::swap(a, b);
    return std::to_string(a) + "-" + std::to_string(b);
  }
  // The selections of N runs of an action, with "!" for a run that found nothing and "~" for one that wrapped.
  std::string Runs(const char* Action, int N) {
    std::string out;
    for (int i = 0; i < N; ++i) {
      Act(M, Action)->trigger();
      std::string one = Sel();
      if (M.FlashAction && TDMSearch::ImageIndex(M.FlashAction) == kNotFoundImage) one = "!";
      if (M.FlashAction && TDMSearch::ImageIndex(M.FlashAction) == kWrappedImage) one += "~";
      out += (out.empty() ? "" : " ") + one;
    }
    return out;
  }
  int Count() {
    Msg.Count->Shown.clear();
    M.StopFlash();
    Act(M, "ActionCount")->trigger();
    if (Msg.Count->Shown.empty()) return 0;
    return M.MatchCount;
  }
};

TEST_F(DMSearchRun, LiteralNextPreviousCaseAndLoop) {
  Open("dog Dog dOg DOG");
  M.SetSearchText(u"dog");
  EXPECT_EQ(Runs("ActionFindNext", 5), "0-3 4-7 8-11 12-15 !");
  EXPECT_EQ(Sel(), "12-15");  // not found leaves the last match selected
  EXPECT_EQ(Runs("ActionFindPrev", 4), "8-11 4-7 0-3 !");
  Act(M, "ActionOptionCase")->trigger();
  M.SetSearchText(u"Dog");
  Ed().SetCaretOffset(0);
  EXPECT_EQ(Runs("ActionFindNext", 2), "4-7 !");
  Act(M, "ActionOptionLoop")->trigger();
  EXPECT_EQ(Runs("ActionFindNext", 1), "4-7~");
  EXPECT_EQ(Runs("ActionFindPrev", 1), "4-7~");
}

TEST_F(DMSearchRun, FirstLastAndTheNthMatch) {
  Open("ab ab ab ab");
  M.SetSearchText(u"ab");
  Ed().SetCaretOffset(7);
  EXPECT_EQ(Runs("ActionFindFirst", 1), "0-2");
  EXPECT_EQ(Runs("ActionFindLast", 1), "9-11");
  EXPECT_EQ(Runs("ActionFindFirst10", 1), "!");
  struct Case {
    const char16_t* N;
    const char* Action;
    const char* Sel;
  };
  const Case cases[] = {{u"3", "ActionFindFirstN", "6-8"},
                        {u"0", "ActionFindFirstN", "0-2"},  // 0 counts as 1
                        {u"2", "ActionFindNextN", "6-8"},
                        {u"5", "ActionFindNextN", "!"}};
  for (const Case& c : cases) {
    M.StopFlash();
    Msg.Nth->Answer = c.N;
    EXPECT_EQ(Runs(c.Action, 1), c.Sel) << c.Action;
  }
  Act(M, "ActionOptionRegex")->trigger();
  M.SetSearchText(u"a.");
  Ed().SetCaretOffset(0);
  EXPECT_EQ(Runs("ActionFindLast", 1), "9-11");  // forward to the last match
  EXPECT_FALSE(M.Opt.OptLoop);
}

TEST_F(DMSearchRun, WholeWordsAroundPunctuation) {
  Open("cat,cat concat cat_x (cat) Cat");
  Act(M, "ActionOptionWords")->trigger();
  M.SetSearchText(u"cat");
  EXPECT_EQ(Runs("ActionFindNext", 5), "0-3 4-7 22-25 27-30 !");
  EXPECT_EQ(Runs("ActionFindPrev", 4), "22-25 4-7 0-3 !");
  M.SetSearchText(u",cat");  // not starting with a word character: never a whole word
  Ed().SetCaretOffset(0);
  EXPECT_EQ(Runs("ActionFindNext", 1), "!");
  Act(M, "ActionOptionRegex")->trigger();
  M.SetSearchText(u"cat|concat");
  Ed().ClearSelection();
  Ed().SetCaretOffset(0);
  EXPECT_EQ(Runs("ActionFindNext", 6), "0-3 4-7 8-14 22-25 27-30 !");
}

TEST_F(DMSearchRun, RegularExpressionMatchesEmptyAndTouching) {
  Open("axxb\nxx");
  Act(M, "ActionOptionRegex")->trigger();
  M.SetSearchText(u"x*");
  EXPECT_EQ(Count(), 4);  // empty at 0, "xx", none right after it, empty after "b", "xx", none right after it
  M.SetSearchText(u"x");
  EXPECT_EQ(Count(), 4);  // touching matches each count
  M.SetSearchText(u"^x+$");
  EXPECT_EQ(Count(), 1);  // caret and dollar at line breaks
  M.SetSearchText(u"X");
  EXPECT_EQ(Count(), 4);
  Act(M, "ActionOptionCase")->trigger();
  EXPECT_EQ(Count(), 0);
  M.SetSearchText(u"b.x");
  Act(M, "ActionOptionCase")->trigger();
  EXPECT_EQ(Count(), 0);
  Act(M, "ActionOptionDotAll")->trigger();
  EXPECT_EQ(Count(), 1);

  M.SetSearchText(u"(x");
  Errors.clear();
  Act(M, "ActionFindNext")->trigger();
  EXPECT_EQ(Errors.size(), 1u);
  EXPECT_THROW(M.ExecuteCommand(TSearchCommand::Count), ERegexParser);
}

TEST_F(DMSearchRun, LinesAndInvertedLines) {
  Open("one\ntwo\nthree\nfour");
  M.SetSearchText(u"o");
  EXPECT_EQ(Count(), 3);
  Act(M, "ActionOptionLines")->trigger();
  EXPECT_EQ(Count(), 3);
  Ed().SetCaretOffset(0);
  EXPECT_EQ(Runs("ActionFindNext", 3), "0-4 4-8 14-18");  // whole lines with their breaks
  Act(M, "ActionOptionInvert")->trigger();
  EXPECT_EQ(Count(), 1);
  Ed().ClearSelection();
  Ed().SetCaretOffset(0);
  EXPECT_EQ(Runs("ActionFindNext", 2), "8-14 !");
}

TEST_F(DMSearchRun, CountsTheScopeOnceAndTheSelectionOnly) {
  Open("a a a a a");
  M.SetSearchText(u"a");
  Act(M, "ActionOptionLoop")->trigger();
  Ed().SetCaretOffset(5);
  EXPECT_EQ(Count(), 5);
  EXPECT_EQ(Msg.Count->Shown, (std::vector<std::u16string>{u"The text you are searching for was found 5 times."}));
  Ed().SelectOffsets(false, 2, 7);
  M.UpdateActions();
  Act(M, "ActionOptionSelection")->trigger();
  EXPECT_EQ(Count(), 3);
  Ed().SetCaretOffset(2);
  EXPECT_EQ(Runs("ActionFindNext", 4), "2-3 4-5 6-7 2-3~");
  M.SetSearchText(u"b");
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(M.FlashAction, M.ActionCount);
}

TEST(DMSearchRunHex, LiteralSearchInTheHexadecimalEditor) {
  dmtest::THexWindow hex("xxABxxab");
  TDMSearchEditor m;
  m.SetView(std::make_shared<TViewSearchTarget>(&hex.View));
  m.SetSearchText(u"ab");
  m.ActionFindNext->trigger();
  const auto& sel = hex.View.Hex().ViewSelection(avMain);
  EXPECT_EQ(std::min(sel.StartOffset, sel.EndOffset), 2);
  EXPECT_EQ(std::max(sel.StartOffset, sel.EndOffset), 4);
  m.ActionFindNext->trigger();
  EXPECT_EQ(std::min(sel.StartOffset, sel.EndOffset), 6);
  EXPECT_FALSE(m.ActionOptionLines->isEnabled());
}

}  // namespace

namespace {

using namespace edsvc;

// The code editor's blocks as "first-last" with "+" for folded.
std::string Blocks(TVQEditorIDE& E) {
  std::string s;
  for (const auto& b : E.Blocks())
    s += (s.empty() ? "" : " ") + std::to_string(b.First) + "-" + std::to_string(b.Last) + (b.Folded ? "+" : "");
  return s;
}

TEST(DMSearchFold, OnlyMatchingLinesAndBack) {
  struct Case {
    const char* Text;
    const char* Blocks;
  };
  const Case cases[] = {
      {"hit\n1\n2\n3\n4\nhit\n6\n7\n8\n9", "0-4+ 5-9+"},  // paragraphs 0 and 5 of ten
      {"0\n1\nhit\n3\nhit hit\nhit", "0-1+ 2-3+"},        // paragraph 0 stays in sight; neighbours need no block
      {"0\n1\n2\nhit", "0-2+"},
  };
  for (const Case& c : cases) {
    dmtest::TCodeWindow code(c.Text);
    TVQEditorIDE& ed = code.View.IDE();
    ed.SetFoldingMode(3);
    TDMSearchEditor m;
    m.SetView(std::make_shared<TViewSearchTarget>(&code.View));
    m.SetSearchText(u"hit");
    m.ActionFold->trigger();
    EXPECT_TRUE(m.FoldActive);
    EXPECT_EQ(ed.FoldingMode, 0);
    EXPECT_EQ(Blocks(ed), c.Blocks) << c.Text;
    m.ActionFold->trigger();
    EXPECT_FALSE(m.FoldActive);
    EXPECT_EQ(ed.FoldingMode, 3);
    EXPECT_EQ(Blocks(ed).find('+'), std::string::npos);
  }
  dmtest::TCodeWindow code("a\nb");
  TDMSearchEditor m;
  m.SetView(std::make_shared<TViewSearchTarget>(&code.View));
  m.SetSearchText(u"zzz");
  m.ActionFold->trigger();
  EXPECT_FALSE(m.FoldActive);
  EXPECT_EQ(m.FlashAction, m.ActionFold);
  EXPECT_EQ(code.View.IDE().FoldingMode, 1);  // put back
}

}  // namespace

namespace {

using namespace edsvc;

// Counts the steps of the search run (each step asks whether it may go on).
class TStepCounting : public TDMSearchEditor {
 public:
  int Steps = 0;
  bool CanContinue() override {
    ++Steps;
    return true;
  }
};

TEST(DMSearchIncremental, TypingRetypingAndClearing) {
  dmtest::TCodeWindow code("one two three two");
  TVQEditorIDE& ed = code.View.IDE();
  TStepCounting m;
  m.SetView(std::make_shared<TViewSearchTarget>(&code.View));
  QLineEdit box;
  QObject::connect(&box, &QLineEdit::textEdited, [&](const QString& t) { m.SetSearchText(t.toStdU16String()); });
  m.ActionIncremental->trigger();
  ASSERT_TRUE(m.Incremental);
  auto sel = [&] {
    int64_t a = ed.GetSelectionStartOffset(), b = ed.GetSelectionEndOffset();
    return std::to_string(std::min(a, b)) + "-" + std::to_string(std::max(a, b));
  };
  std::string seen;
  for (const char* k : {"t", "w", "o"}) {
    QTest::keyClicks(&box, k);
    seen += sel() + " ";
  }
  EXPECT_EQ(seen, "4-5 4-6 4-7 ");  // the match grows where it is
  const int steps = m.Steps;
  QTest::keyClick(&box, Qt::Key_Backspace);
  EXPECT_EQ(sel(), "4-6");
  QTest::keyClicks(&box, "o");
  EXPECT_EQ(sel(), "4-7");
  EXPECT_EQ(m.Steps, steps);  // both texts were found before: no search at all
  QTest::keyClicks(&box, "x");
  EXPECT_EQ(sel(), "4-7");
  EXPECT_EQ(m.FlashAction, m.ActionIncremental);
  EXPECT_EQ(m.History->Count(), 0);  // typing adds nothing to the history
  box.selectAll();
  QTest::keyClick(&box, Qt::Key_Delete);
  EXPECT_EQ(box.text(), QString());
  EXPECT_EQ(sel(), "0-0");  // back where the incremental search began
  EXPECT_EQ(ed.GetCaretOffset(), 0);

  // Once the caret has moved, the texts tried before are forgotten and searched again.
  m.ResetIncrementalSearch();
  ed.SetCaretOffset(8);
  const int before = m.Steps;
  QTest::keyClicks(&box, "two");
  EXPECT_EQ(sel(), "14-17");
  EXPECT_GT(m.Steps, before);
}

}  // namespace

namespace {

using namespace edsvc;

TEST(DMSearchCopy, MatchesOnTheClipboardOnePerLine) {
  struct Case {
    const char* Text;
    const char16_t* Search;
    bool Regex;
    const char16_t* Copied;  // nullptr: nothing found, the clipboard unchanged
  };
  const Case cases[] = {
      {"ab\ncd\n", u"b\\n|d", true, u"b\nd\r\n"},  // a match ending in a line break gets no second one
      {"axxbxc", u"x*", true, u"xx\r\nx\r\n"},     // empty matches are left out
      {"One one ONE", u"one", false, u"One\r\none\r\nONE\r\n"},
      {"abc", u"z", false, nullptr},
  };
  for (const Case& c : cases) {
    dmtest::TCodeWindow code(c.Text);
    TDMSearchEditor m;
    m.SetView(std::make_shared<TViewSearchTarget>(&code.View));
    if (c.Regex) m.ActionOptionRegex->trigger();
    EditorClipboard().SetEditorData(TVQEditorDataBuffered::CreateFromText(u"before", dfUtf8), false, {}, 0, 0, skText);
    m.SetSearchText(c.Search);
    m.ActionCopyMatches->trigger();
    EXPECT_EQ(EditorClipboard().GetText(0), c.Copied ? c.Copied : u"before");
    EXPECT_EQ(m.FlashAction, c.Copied ? nullptr : m.ActionCopyMatches);
    EXPECT_EQ(code.Buffer->Size, static_cast<int64_t>(std::string_view(c.Text).size()));  // the text stays
  }
}

}  // namespace
