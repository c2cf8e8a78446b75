// Stopping the long search commands: a command stopped after some matches leaves a consistent text (what was
// replaced or cut before the stop, as one undo step; the cut text on the clipboard), shows no count and keeps
// the clipboard of an unfinished copy; Escape pressed during a command stops it and no other input reaches the
// editor meanwhile; a command that is not stopped gives the same result while it looks at the input.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "editor/EditorClipboard.h"
#include "editorservices/DMSearchFixture.h"
#include "editorservices/DMSearchModules.h"

namespace {

using namespace edsvc;

std::u16string TextOf(const TVQEditorData& D) {
  std::u16string s;
  D.GetText(s);
  return s;
}

// Answers "go on" for the first Allowed steps, then "stop", as Escape would.
class TStoppingModule : public TDMSearchEditor {
 public:
  int Allowed = 1 << 30;
  int Asked = 0;
  bool CanContinue() override { return ++Asked <= Allowed; }
};

TEST(DMSearchAbort, StoppedCommandsLeaveAConsistentText) {
  struct Case {
    TSearchCommand Command;
    bool Regex;
    const char16_t* Text;  // after the command
    const char16_t* Clip;  // the clipboard afterwards
  };
  using C = TSearchCommand;
  const Case cases[] = {
      {C::ReplaceAll, false, u"b b a a a", u"before"},
      {C::ReplaceAll, true, u"b b a a a", u"before"},     // the collected replacements are applied
      {C::CutMatches, false, u"  a a a", u"a\r\na\r\n"},  // what was cut is on the clipboard
      {C::CutMatches, true, u"  a a a", u"a\r\na\r\n"},
      {C::CopyMatches, false, u"a a a a a", u"before"},  // an unfinished copy leaves the clipboard alone
      {C::Count, false, u"a a a a a", u"before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Command) * 2 + c.Regex);
    dmtest::TCodeWindow code("a a a a a");
    TStoppingModule m;
    dmtest::TMessengers msg(m);
    m.SetView(std::make_shared<TViewSearchTarget>(&code.View));
    m.Opt.OptRegex = c.Regex;
    m.SetSearchText(u"a");
    m.SetReplacementText(u"b");
    m.Allowed = 2;
    EditorClipboard().SetEditorData(TVQEditorDataBuffered::CreateFromText(u"before", dfUtf8), false, {}, 0, 0, skText);
    m.ExecuteCommand(c.Command);
    EXPECT_TRUE(m.Aborted);
    EXPECT_EQ(TextOf(*code.Buffer), c.Text);
    EXPECT_EQ(EditorClipboard().GetText(0), c.Clip);
    EXPECT_TRUE(msg.Count->Shown.empty());
    EXPECT_EQ(m.FlashAction, nullptr);  // neither "not found" nor anything else
    const bool changed = c.Command == C::ReplaceAll || c.Command == C::CutMatches;
    ASSERT_EQ(code.Undo.UndoCount(), changed ? 1 : 0);
    if (changed) {
      code.Undo.Undo();
      EXPECT_EQ(TextOf(*code.Buffer), u"a a a a a");
    }
  }
}

class DMSearchEscape : public ::testing::Test {
 protected:
  static constexpr int kWords = 20000;
  // 100 KB: the editor scans a text of this size with its worker thread, whose posted batches arrive while the
  // command looks at the input.
  std::string Text = [] {
    std::string t;
    for (int i = 0; i < kWords; ++i) t += i % 12 == 11 ? "word\n" : "word ";
    return t;
  }();
  dmtest::TCodeWindow Code{Text};
  TDMSearchEditor M;
  dmtest::TMessengers Msg{M};

  void SetUp() override {
    M.SetView(std::make_shared<TViewSearchTarget>(&Code.View));
    M.AbortPollMs = 0;  // looks at the input before every step
    M.SetSearchText(u"word");
    M.SetReplacementText(u"w");
  }
};

TEST_F(DMSearchEscape, EscapeStopsReplaceAllAndOtherKeysAreDropped) {
  for (bool regex : {false, true}) {
    SCOPED_TRACE(regex);
    M.Opt.OptRegex = regex;
    const std::u16string before = TextOf(*Code.Buffer);
    // Typed while the command runs: the letter must not reach the editor, Escape stops the command.
    QTimer::singleShot(0, &Code.View, [this] {
      QTest::keyClick(&Code.View, Qt::Key_X);
      QTest::keyClick(&Code.View, Qt::Key_Escape);
    });
    M.ExecuteCommand(TSearchCommand::ReplaceAll);
    EXPECT_TRUE(M.Aborted);
    EXPECT_TRUE(TextOf(*Code.Buffer) == before) << "the text changed";
    EXPECT_EQ(Code.Undo.UndoCount(), 0);
    EXPECT_EQ(M.FlashAction, nullptr);
  }
}

TEST_F(DMSearchEscape, EscapeStopsCount) {
  QTimer::singleShot(0, &Code.View, [this] { QTest::keyClick(&Code.View, Qt::Key_Escape); });
  M.ExecuteCommand(TSearchCommand::Count);
  EXPECT_TRUE(M.Aborted);
  EXPECT_TRUE(Msg.Count->Shown.empty());
}

TEST_F(DMSearchEscape, UnstoppedCommandsGiveTheFullResult) {
  // The input is looked at before every step, and nothing is pressed: every match counts and is replaced.
  M.ExecuteCommand(TSearchCommand::Count);
  EXPECT_FALSE(M.Aborted);
  ASSERT_EQ(Msg.Count->Shown.size(), 1u);
  EXPECT_EQ(M.MatchCount, kWords);
  M.Opt.OptRegex = true;
  M.ExecuteCommand(TSearchCommand::ReplaceAll);
  EXPECT_FALSE(M.Aborted);
  std::u16string expected;
  for (int i = 0; i < kWords; ++i) expected += i % 12 == 11 ? u"w\n" : u"w ";
  EXPECT_TRUE(TextOf(*Code.Buffer) == expected) << "not every match was replaced";
  EXPECT_EQ(Code.Undo.UndoCount(), 1);
  // Escape pressed after a command has no effect on the next one.
  QTest::keyClick(&Code.View, Qt::Key_Escape);
  M.SetSearchText(u"w");
  M.SetReplacementText(u"word");
  M.ExecuteCommand(TSearchCommand::ReplaceAll);
  EXPECT_FALSE(M.Aborted);
  EXPECT_TRUE(TextOf(*Code.Buffer) == std::u16string(Text.begin(), Text.end())) << "not every match was replaced";
}

}  // namespace
