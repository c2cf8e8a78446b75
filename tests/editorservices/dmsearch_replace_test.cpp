// Replacing and cutting over real editors: replace all (literal in place, regular expressions collected and
// applied from the end) with empty, touching and adapted-case matches, inside the selection, from the caret
// forward and backward; replacing the shown match and going on; cutting every match to the clipboard; each
// command one undo step.
#include <gtest/gtest.h>

#include "editor/EditorClipboard.h"
#include "editorservices/DMSearchFixture.h"
#include "editorservices/DMSearchModules.h"

namespace {

using namespace edsvc;
using dmtest::Act;

std::u16string TextOf(const TVQEditorData& D) {
  std::u16string s;
  D.GetText(s);
  return s;
}

class DMSearchReplace : public ::testing::Test {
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
  std::u16string Text() { return TextOf(*Code->Buffer); }
  std::string Sel() {
    if (!Ed().HasSelection()) return "-";
    int64_t a = Ed().GetSelectionStartOffset(), b = Ed().GetSelectionEndOffset();
    if (a > b) std::swap(a, b);
    return std::to_string(a) + "-" + std::to_string(b);
  }
  void Run(const char* Action) {
    M.UpdateActions();
    ASSERT_TRUE(Act(M, Action)->isEnabled()) << Action;
    Act(M, Action)->trigger();
  }
  bool NotFound() const { return M.FlashAction && TDMSearch::ImageIndex(M.FlashAction) == kNotFoundImage; }
};

TEST_F(DMSearchReplace, ReplaceAllIsOneUndoStep) {
  struct Case {
    const char* Text;
    const char16_t* Search;
    const char16_t* Replacement;
    bool Regex, Case, Adaptive, Words;
    const char16_t* Expected;
    bool Lines = false, Invert = false;
  };
  const Case cases[] = {
      {"a-b-c", u"-", u"", false, false, false, false, u"abc"},  // an empty replacement deletes
      {"Ab ab aB", u"ab", u"x", false, false, false, false, u"x x x"},
      {"a a", u"a", u"aa", false, false, false, false, u"aa aa"},  // the search goes on after a replacement
      {"cat concat cat.", u"cat", u"dog", false, false, false, true, u"dog concat dog."},
      {"dog Dog DOG dOg", u"dog", u"cat", false, false, true, false, u"cat Cat CAT cat"},
      {"dog Dog DOG dOg", u"dog", u"cat", true, false, true, false, u"cat Cat CAT cat"},
      {"dog Dog DOG", u"dog", u"cat", false, true, true, false, u"cat Dog DOG"},  // Case on: as typed
      {"axxb", u"x*", u"-", true, false, false, false, u"-a-b-"},                 // an empty match after a match
      {"axxb", u"x*", u"", true, false, false, false, u"ab"},         // empty matches with nothing: left alone
      {"ab", u"a|b", u"[$&]", true, false, false, false, u"[a][b]"},  // touching matches
      {"a@b c@d", u"(\\w+)@(\\w+)", u"$2.$1", true, false, false, false, u"b.a d.c"},
      {"x1 x22 x333", u"(?<=x)\\d+", u"#", true, false, false, false, u"x# x# x#"},  // lookbehind reads the original
      {"a\r\nb\r\n", u"\\r\\n", u"\n", true, false, false, false, u"a\nb\n"},
      {"one\ntwo\nthree\n", u"o", u"X", false, false, false, false, u"X\nX\nthree\n", true},  // whole lines
      {"one\ntwo\nthree\n", u"o", u"X", false, false, false, false, u"one\ntwo\nX\n", true, true},
      {"one\ntwo\nthree\n", u"t.", u"[$&]", true, false, false, false, u"one\n[tw]\n[th]\n",
       true},  // a line by its match's replacement
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    Open(c.Text);
    const std::u16string original = Text();
    M.Opt.OptRegex = c.Regex;
    M.Opt.OptCase = c.Case;
    M.Opt.OptCaseAdaptive = c.Adaptive;
    M.Opt.OptWords = c.Words;
    M.Opt.OptLines = c.Lines;
    M.Opt.OptInvert = c.Invert;
    M.SetSearchText(c.Search);
    M.SetReplacementText(c.Replacement);
    const int steps = Code->Undo.UndoCount();
    Run("ActionReplaceAll");
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(Text(), c.Expected);
    EXPECT_FALSE(NotFound());
    ASSERT_EQ(Code->Undo.UndoCount(), steps + 1);
    Code->Undo.Undo();
    EXPECT_EQ(Text(), original);
    M.SetSearchText(u"");
  }
}

TEST_F(DMSearchReplace, ReplaceAllFindingNothingFlashesAndChangesNothing) {
  Open("abc");
  M.SetSearchText(u"z");
  M.SetReplacementText(u"y");
  Run("ActionReplaceAll");
  EXPECT_EQ(Text(), u"abc");
  EXPECT_EQ(M.FlashAction, M.ActionReplaceAll);
  EXPECT_TRUE(NotFound());
  EXPECT_EQ(Code->Undo.UndoCount(), 0);
}

TEST_F(DMSearchReplace, ReplaceAllInsideTheSelection) {
  for (bool regex : {false, true}) {
    SCOPED_TRACE(regex);
    Open("ab ab ab ab");
    Ed().SetCaretOffset(8);
    Ed().SelectOffsets(false, 3, 8);
    M.Opt.OptRegex = regex;
    M.SetSearchText(u"ab");
    M.SetReplacementText(u"xyz");
    M.UpdateActions();
    M.ActionOptionSelection->trigger();
    ASSERT_TRUE(M.Opt.OptSelection);
    Run("ActionReplaceAll");
    EXPECT_EQ(Text(), u"ab xyz xyz ab");
    // The search range the selection became ends with the command.
    EXPECT_FALSE(Ed().HasSearchRange());
    M.Opt.OptSelection = false;
  }
}

TEST_F(DMSearchReplace, ReplaceAllFromTheCaretForwardAndBackward) {
  struct Case {
    const char* Action;
    int64_t Caret;
    bool Loop;
    const char16_t* Expected;
  };
  const Case cases[] = {
      {"ActionReplaceAllNext", 3, false, u"x1 y2 y3 y4"},
      {"ActionReplaceAllPrev", 6, false, u"y1 y2 x3 x4"},
      {"ActionReplaceAllNext", 6, true, u"yy1 yy2 yy3 yy4"},  // the wrapped pass stops where the first began
      {"ActionReplaceAllPrev", 6, true, u"yy1 yy2 yy3 yy4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Action) + (c.Loop ? " loop" : ""));
    Open("x1 x2 x3 x4");
    Ed().SetCaretOffset(c.Caret);
    M.Opt.OptLoop = c.Loop;
    M.SetSearchText(u"x");
    M.SetReplacementText(c.Loop ? u"yy" : u"y");
    Run(c.Action);
    EXPECT_EQ(Text(), c.Expected);
    EXPECT_EQ(Code->Undo.UndoCount(), 1);
  }
}

TEST_F(DMSearchReplace, ReplaceTheShownMatchAndGoOn) {
  Open("dog cat dog cat dog");
  M.SetSearchText(u"dog");
  M.SetReplacementText(u"bird");
  Run("ActionFindNext");
  ASSERT_EQ(Sel(), "0-3");
  const int steps = Code->Undo.UndoCount();
  Run("ActionReplaceNext");
  EXPECT_EQ(Text(), u"bird cat dog cat dog");
  EXPECT_EQ(Sel(), "9-12");
  EXPECT_EQ(Code->Undo.UndoCount(), steps + 1);
  Run("ActionReplaceNext");
  EXPECT_EQ(Text(), u"bird cat bird cat dog");
  EXPECT_EQ(Sel(), "18-21");
  Run("ActionReplace");  // the last one, without going on: the replacement is selected
  EXPECT_EQ(Text(), u"bird cat bird cat bird");
  EXPECT_EQ(Sel(), "18-22");
  // A selection that is no match is left alone: Replace Next only finds the next match.
  Run("ActionReplaceNext");
  EXPECT_EQ(Text(), u"bird cat bird cat bird");
  EXPECT_TRUE(NotFound());
  Ed().SetCaretOffset(8);
  Ed().SelectOffsets(false, 5, 8);
  M.ExecuteCommand(TSearchCommand::Replace);
  EXPECT_EQ(Text(), u"bird cat bird cat bird");
  // Undo takes the replacements back one command at a time.
  Code->Undo.Undo();
  EXPECT_EQ(Text(), u"bird cat bird cat dog");
}

TEST_F(DMSearchReplace, ReplacePreviousAndRegexCaptures) {
  Open("dog dog dog");
  M.SetSearchText(u"dog");
  M.SetReplacementText(u"bird");
  Ed().SetCaretOffset(11);
  Run("ActionFindPrev");
  ASSERT_EQ(Sel(), "8-11");
  Run("ActionReplacePrev");
  EXPECT_EQ(Text(), u"dog dog bird");
  EXPECT_EQ(Sel(), "4-7");

  // A regular expression's replacement is built from the captures of the selected match.
  Open("k=1; k=22;");
  M.Opt.OptRegex = true;
  M.SetSearchText(u"(\\w)=(\\d+)");
  M.SetReplacementText(u"$2=$1");
  Ed().SetCaretOffset(0);
  Run("ActionFindNext");
  ASSERT_EQ(Sel(), "0-3");
  Run("ActionReplaceNext");
  EXPECT_EQ(Text(), u"1=k; k=22;");
  EXPECT_EQ(Sel(), "5-9");
  Run("ActionReplace");
  EXPECT_EQ(Text(), u"1=k; 22=k;");
  EXPECT_FALSE(Act(M, "ActionReplacePrev")->isEnabled());
}

TEST_F(DMSearchReplace, CutMatchesPutsThemOnTheClipboardInDocumentOrder) {
  struct Case {
    const char* Text;
    const char16_t* Search;
    bool Regex;
    const char16_t* Left;
    const char16_t* Clip;
    bool Lines = false;
  };
  const Case cases[] = {
      {"one two one", u"one", false, u" two ", u"one\r\none\r\n"},
      {"a1 b22 c3", u"\\d+", true, u"a b c", u"1\r\n22\r\n3\r\n"},
      {"x\ny\nx\n", u"x\\n", true, u"y\n", u"x\nx\n"},  // a match ending in a line break gets no second one
      {"one\ntwo\nthree", u"o", false, u"three", u"one\ntwo\n", true},  // whole lines go, line breaks too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    Open(c.Text);
    const std::u16string original = Text();
    M.Opt.OptRegex = c.Regex;
    M.Opt.OptLines = c.Lines;
    M.SetSearchText(c.Search);
    M.SetReplacementText(u"ignored");
    EditorClipboard().SetEditorData(TVQEditorDataBuffered::CreateFromText(u"before", dfUtf8), false, {}, 0, 0, skText);
    Run("ActionCutMatches");
    EXPECT_EQ(Text(), c.Left);
    EXPECT_EQ(EditorClipboard().GetText(0), c.Clip);
    ASSERT_EQ(Code->Undo.UndoCount(), 1);
    Code->Undo.Undo();
    EXPECT_EQ(Text(), original);
  }
}

TEST_F(DMSearchReplace, ReadOnlyEditorIsNeverChanged) {
  Open("aaa");
  Ed().ReadOnly = true;
  M.SetSearchText(u"a");
  M.SetReplacementText(u"b");
  M.UpdateActions();
  for (const char* name : {"ActionReplace", "ActionReplaceNext", "ActionReplaceAll", "ActionCutMatches"})
    EXPECT_FALSE(Act(M, name)->isEnabled()) << name;
  for (TSearchCommand c : {TSearchCommand::ReplaceAll, TSearchCommand::CutMatches, TSearchCommand::ReplaceNext})
    M.ExecuteCommand(c);
  EXPECT_EQ(Text(), u"aaa");
  EXPECT_EQ(Code->Undo.UndoCount(), 0);
}

TEST(DMSearchReplaceHex, ReplaceAllInTheHexEditor) {
  dmtest::THexWindow hex("abcabc");
  TDMSearchEditor m;
  m.SetView(std::make_shared<TViewSearchTarget>(&hex.View));
  m.SetSearchText(u"b");
  m.SetReplacementText(u"XY");
  m.UpdateActions();
  m.ActionReplaceAll->trigger();
  std::string bytes;
  hex.Buffer->GetEncodedBetween(dfBytes, bytes, 0, hex.Buffer->Size);
  EXPECT_EQ(bytes, "aXYcaXYc");
  ASSERT_EQ(hex.Undo.UndoCount(), 1);
  hex.Undo.Undo();
  hex.Buffer->GetEncodedBetween(dfBytes, bytes, 0, hex.Buffer->Size);
  EXPECT_EQ(bytes, "abcabc");
  // A regular expression's replacement is written as bytes too; cutting puts the removed bytes on the clipboard.
  m.Opt.OptRegex = true;
  m.SetSearchText(u"(b)(c)");
  m.SetReplacementText(u"$2\xE9$1");
  m.ActionReplaceAll->trigger();
  hex.Buffer->GetEncodedBetween(dfBytes, bytes, 0, hex.Buffer->Size);
  EXPECT_EQ(bytes,
            "ac\xE9"
            "bac\xE9"
            "b");
  m.SetSearchText(u"\xE9");
  m.ActionCutMatches->trigger();
  hex.Buffer->GetEncodedBetween(dfBytes, bytes, 0, hex.Buffer->Size);
  EXPECT_EQ(bytes, "acbacb");
  EXPECT_EQ(hex.Undo.UndoCount(), 2);
}

}  // namespace
