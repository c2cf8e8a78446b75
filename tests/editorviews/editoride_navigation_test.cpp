// The code editor's navigation: a scheme's result taken over on the window thread (blocks in folding modes 1 and 2,
// folded blocks kept), jumps between the ranges of one node (forwards, backwards, around, mapped through later
// edits), an edit that stops a running parse, and a result that describes the text before an edit made while it
// waited for the window thread.
#include <gtest/gtest.h>

#include <thread>

#include "../editorfeatures/filenavigator_fixtures.h"
#include "editoride_fixture.h"
#include "platform/qtdispatcher.h"

using namespace idetest;
using namespace std::chrono_literals;

namespace {

struct TDispatcherScope {
  TDispatcherScope() { plat::SetMainThreadDispatcher(&Dispatcher); }
  ~TDispatcherScope() { plat::SetMainThreadDispatcher(nullptr); }
  plat::TQtMainThreadDispatcher Dispatcher;
};

// "func NAME() {" bodies of two lines each, NAMEs of letters only (the slow element below looks for digits).
std::string Functions(const std::vector<std::string>& Names) {
  std::vector<std::string> l;
  for (const std::string& n : Names) {
    l.push_back("func " + n + "() {");
    l.push_back("  x");
    l.push_back("}");
  }
  return Lines(l);
}

struct TNavFixture : TIDEFixture {
  TNavFixture(std::string_view Text, const fns::Scheme& S, uint8_t Mode = 1)
      : TIDEFixture(Text), Scheme(fns::CompiledScheme(S)) {
    E->SetFoldingMode(Mode);
    E->SetNavigationScheme(Scheme.get());
    E->WaitForNavigation();
  }
  ~TNavFixture() { E->SetNavigationScheme(nullptr); }
  void Reparse() {
    for (int i = 0; i < TVQEditorIDE::kReparseTicks; ++i) E->ReparseTimerTick();
    E->WaitForNavigation();
  }
  // Jumps from Caret; the caret afterwards, or -1 when nothing happened.
  int64_t Jump(int64_t Caret, bool Backward) {
    E->SetCaretOffset(Caret);
    const bool jumped = E->FollowLinkAtCaret(Backward);
    return jumped ? E->GetCaretOffset() : -1;
  }

  TDispatcherScope Dispatcher;
  std::unique_ptr<TFileNavigatorParser> Scheme;
};

}  // namespace

TEST(EditorIDENavigation, FoldModesGiveBlocksAndFoldedBlocksStay) {
  // Functions fold their bodies; in the toggle scheme numbers inside brackets fold only in mode 2.
  const std::string braces = Functions({"a", "b"}) + "\n\n\n";
  {
    TNavFixture f(braces, fns::BraceScheme(), 1);
    EXPECT_EQ(f.E->NavigationHandovers, 1);
    EXPECT_EQ(f.Blocks(), "0-2 3-5");
    ASSERT_NE(f.E->NavigationData(), nullptr);
    // A folded block of the user stays through the next result; an unfolded one that no range gives goes.
    f.E->AddFoldingBlock(6, 8, true);
    f.E->AddFoldingBlock(3, 4, false);
    f.Reparse();
    EXPECT_EQ(f.E->NavigationHandovers, 2);
    EXPECT_EQ(f.Blocks(), "0-2 3-5 6-8+");
  }
  // Elements without nodes fold their matches; braces only in mode 2.
  fns::Scheme folds;
  fns::El paren{.name = "paren", .regex = "\\([^)]*\\)", .fold = true};
  fns::El brace{.name = "brace", .regex = "\\{[^}]*\\}", .fold = true, .foldOnly2 = true};
  folds.layouts = {fns::Layout{"Main", {paren, brace}}};
  struct TCase {
    uint8_t Mode;
    const char* Blocks;
  };
  for (const TCase& c : {TCase{1, "0-1"}, TCase{2, "0-1 2-3"}}) {
    TNavFixture f(Lines({"(", ")", "{", "}", ""}), folds, c.Mode);
    EXPECT_EQ(f.E->NavigationHandovers, 1);
    EXPECT_EQ(f.Blocks(), c.Blocks) << "mode " << int(c.Mode);
  }
  // Mode 0 and 3 start no parse; neither does an empty text.
  {
    TNavFixture f(braces, fns::BraceScheme(), 0);
    EXPECT_EQ(f.E->NavigationHandovers, 0);
    EXPECT_EQ(f.E->NavigationData(), nullptr);
  }
}

TEST(EditorIDENavigation, JumpsGoAlongTheRangesOfOneNode) {
  // "a" twice (merged into one node with two ranges), "b" once.
  const std::string text = Functions({"a", "b", "a"});
  TNavFixture f(text, fns::BraceScheme(), 1);
  const int64_t a1 = 0, b = f.ParaStart(3), a2 = f.ParaStart(6);
  struct TCase {
    const char* Name;
    int64_t Caret;
    bool Backward;
    int64_t Expected;
  };
  const TCase cases[] = {
      {"forward from the first range", a1 + 5, false, a2},
      {"forward from the last range goes around", a2 + 12, false, a1},
      {"backward from the first range goes around", a1 + 2, true, a2},
      {"backward from the last range", a2, true, a1},
      {"a node with one range does not jump", b + 3, false, -1},
      {"nor backwards", b + 3, true, -1},
  };
  for (const TCase& c : cases) EXPECT_EQ(f.Jump(c.Caret, c.Backward), c.Expected) << c.Name;
  // Alt+Up and Alt+Down do the same.
  f.E->SetCaretOffset(a1 + 1);
  f.E->NavigateAtCaret(false);
  EXPECT_EQ(f.E->GetCaretOffset(), a2);
  f.E->NavigateAtCaret(true);
  EXPECT_EQ(f.E->GetCaretOffset(), a1);

  // Edits since the result: the caret is traced back into the parsed text and the target forward into this one.
  f.E->SetCaretOffset(a2 + 12);
  f.E->InsertString(u"zz");  // inside the second "a"
  f.E->SetCaretOffset(0);
  f.E->InsertString(u"// note\n");
  EXPECT_EQ(f.E->NavigationHandovers, 1) << "no parse yet: the old ranges serve";
  EXPECT_EQ(f.Jump(8 + 4, false), 8 + a2);
  EXPECT_EQ(f.Jump(8 + a2 + 6, true), 8);
  // The next result maps nothing any more.
  f.Reparse();
  EXPECT_EQ(f.E->NavigationHandovers, 2);
  EXPECT_EQ(f.E->NavigationEdits().Count(), 0);
  EXPECT_EQ(f.Jump(8 + 4, false), f.ParaStart(7));
}

TEST(EditorIDENavigation, AnEditStopsARunningParseAndTheTimerStartsAnother) {
  fns::Scheme s = fns::BraceScheme();
  // Over a long run of letters this element makes the search quadratic: minutes unless the edit aborts it.
  fns::El slow;
  slow.name = "slow";
  slow.regex = "\\w*[0-9]";
  s.layouts[0].els.push_back(slow);
  const std::string functions = Functions({"a", "b"});
  TNavFixture f(functions, s, 1);
  ASSERT_EQ(f.E->NavigationHandovers, 1);
  EXPECT_EQ(f.Blocks(), "0-2 3-5");
  const int64_t end = f.E->DataSize();
  f.E->SetCaretOffset(end);
  f.E->InsertString(u"\n" + std::u16string(100000, u'q'));
  for (int i = 0; i < TVQEditorIDE::kReparseTicks; ++i) f.E->ReparseTimerTick();
  ASSERT_EQ(f.Scheme->ParsingFor(), f.E);
  std::this_thread::sleep_for(20ms);  // the point: the edit comes while the parse is under way
  // The edit waits for the parse to answer; the blocks in place stay and nothing is handed over.
  f.E->SelectOffsets(false, end, f.E->DataSize());
  f.E->DeleteSelection();
  f.E->WaitForNavigation();
  EXPECT_FALSE(f.Scheme->IsParsing());
  EXPECT_EQ(f.E->NavigationHandovers, 1);
  EXPECT_EQ(f.Blocks(), "0-2 3-5");
  // The timer's fifth tick starts the next parse, of the edited text.
  f.E->SetCaretOffset(0);
  f.E->InsertString(u"func c() {\n}\n");
  for (int i = 0; i < TVQEditorIDE::kReparseTicks - 1; ++i) f.E->ReparseTimerTick();
  EXPECT_FALSE(f.Scheme->IsParsing());
  f.E->ReparseTimerTick();
  f.E->WaitForNavigation();
  EXPECT_EQ(f.E->NavigationHandovers, 2);
  EXPECT_EQ(f.Blocks(), "0-1 2-4 5-7");
}

TEST(EditorIDENavigation, AResultThatWaitedForAnEditIsMappedThroughIt) {
  // The parse finishes while the window thread is busy; an edit on the window thread then spares the waiting
  // worker, and the result that arrives afterwards describes the text before the edit.
  const std::string text = Functions({"a", "b", "a"});
  for (int attempt = 0; attempt < 20; ++attempt) {
    TIDEFixture f(text);
    TDispatcherScope dispatcher;
    auto scheme = fns::CompiledScheme(fns::BraceScheme());
    f.E->SetFoldingMode(1);
    f.E->SetNavigationScheme(scheme.get());
    // The point: each attempt gives the parse longer, until one finishes while the window thread is busy.
    std::this_thread::sleep_for(std::chrono::milliseconds(50 * (attempt + 1)));
    f.E->SetCaretOffset(0);
    f.E->InsertString(u"//\n");
    f.E->WaitForNavigation();
    const bool waited = f.E->NavigationHandovers == 1;
    if (!waited) {
      // The edit came while the parse still ran: it stopped, and the timer parses again.
      EXPECT_EQ(f.E->NavigationHandovers, 0);
      f.E->SetNavigationScheme(nullptr);
      continue;
    }
    EXPECT_EQ(f.Blocks(), "1-3 4-6 7-9");
    EXPECT_EQ(f.E->NavigationEdits().Count(), 1) << "the edit after the parsed text is kept";
    f.E->SetCaretOffset(3 + 5);
    EXPECT_TRUE(f.E->FollowLinkAtCaret(false));
    EXPECT_EQ(f.E->GetCaretOffset(), f.ParaStart(7));
    f.E->SetNavigationScheme(nullptr);
    return;
  }
  FAIL() << "the parse never finished before the edit";
}
