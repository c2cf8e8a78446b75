// The frame of the search module's commands: the flash of an action's image on its timer, the busy cursor, the
// count message, the N-th match question, the next and previous file, errors of commands run by actions, and
// the history every command feeds.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTimer>
#include <stdexcept>

#include "editorservices/DMSearchFixture.h"
#include "editorservices/DMSearchModules.h"

namespace {

using namespace edsvc;
using dmtest::Act;

// A search whose outcome the test decides; it records what it was asked and the cursor it ran under.
class TScriptedSearch : public TDMSearchEditor {
 public:
  TSearchOutcome Next;
  bool Throw = false;
  std::vector<std::pair<TSearchCommand, int>> Runs;
  std::vector<bool> BusyDuringRun;

 protected:
  TSearchOutcome RunSearch(TSearchCommand Command, int N) override {
    Runs.emplace_back(Command, N);
    BeginRangeAtCaret(false, true);  // fixes the text, which the replace commands need
    const QCursor* c = QGuiApplication::overrideCursor();
    BusyDuringRun.push_back(c && c->shape() == Qt::WaitCursor);
    if (Throw) throw std::runtime_error("bad pattern");
    return Next;
  }
};

class DMSearchCommands : public ::testing::Test {
 protected:
  dmtest::TCodeWindow Code{"alpha beta\n"};
  TScriptedSearch M;
  dmtest::TMessengers Msg{M};
  std::vector<std::string> Errors;
  void SetUp() override {
    M.SetView(std::make_shared<TViewSearchTarget>(&Code.View));
    M.OnError = [this](const std::exception& e) { Errors.emplace_back(e.what()); };
    M.SetSearchText(u"alpha");
  }
  int Image(const char* Name) { return TDMSearch::ImageIndex(Act(M, Name)); }
  void Ticks(int N) {
    for (int i = 0; i < N; ++i) M.FlashTimerTick();
  }
};

TEST_F(DMSearchCommands, NotFoundFlashesForFiveTicksAndASecondFlashStartsAgain) {
  M.SetImageIndex(M.ActionFindNext, 3);
  M.ActionFindNext->trigger();
  EXPECT_EQ(Image("ActionFindNext"), kNotFoundImage);
  EXPECT_TRUE(M.FlashImageTimer->isActive());
  Ticks(3);
  M.ActionFindNext->trigger();  // a second not-found while it flashes
  Ticks(4);
  EXPECT_EQ(Image("ActionFindNext"), kNotFoundImage);  // counted again from the second flash
  Ticks(1);
  EXPECT_EQ(Image("ActionFindNext"), 3);  // the image from before the first flash
  EXPECT_FALSE(M.FlashImageTimer->isActive());
  EXPECT_EQ(M.FlashAction, nullptr);
}

TEST_F(DMSearchCommands, TheFlashGoesOnTheCommandsActionAndAFindEndsIt) {
  struct Case {
    const char* Action;
    bool Found, Wrapped;
    const char* Flashed;  // nullptr: no flash
    int Image;
  };
  const Case cases[] = {
      {"ActionFindNext", false, false, "ActionFindNext", kNotFoundImage},
      {"ActionFindNext", true, true, "ActionFindNext", kWrappedImage},
      {"ActionFindPrev", false, false, "ActionFindPrev", kNotFoundImage},
      {"ActionFindLast", false, false, "ActionFindFirst", kNotFoundImage},
      {"ActionFindFirst100", false, false, "ActionFindFirst", kNotFoundImage},
      {"ActionCount", false, false, "ActionCount", kNotFoundImage},
      {"ActionCopyMatches", false, false, "ActionCopyMatches", kNotFoundImage},
      {"ActionReplaceAllNext", false, false, "ActionReplaceAll", kNotFoundImage},
      {"ActionFindNextFile", false, false, "ActionFindNext", kNotFoundImage},  // there is no other file
      {"ActionFindPrevFile", false, false, "ActionFindPrev", kNotFoundImage},
      {"ActionFindNext", true, false, nullptr, 0},
  };
  for (const Case& c : cases) {
    M.StopFlash();
    M.ActionFindNext->trigger();  // something flashing that a found match must end
    M.Next = {c.Found, c.Wrapped, c.Found ? 1 : 0};
    Act(M, c.Action)->trigger();
    if (c.Flashed) {
      ASSERT_NE(M.FlashAction, nullptr) << c.Action;
      EXPECT_EQ(M.FlashAction->objectName().toStdString(), c.Flashed) << c.Action;
      EXPECT_EQ(Image(c.Flashed), c.Image) << c.Action;
    } else {
      EXPECT_EQ(M.FlashAction, nullptr) << c.Action;
      EXPECT_EQ(Image("ActionFindNext"), -1);
    }
  }
  // The base module shows no flashes at all.
  TDMSearch base;
  base.SetSearchText(u"x");
  base.ActionFindNext->trigger();
  EXPECT_EQ(base.FlashAction, nullptr);
}

TEST_F(DMSearchCommands, BusyCursorWhileSearchingAndNotAfterAnError) {
  M.ActionFindNext->trigger();
  M.Throw = true;
  M.ActionCount->trigger();
  ASSERT_EQ(M.BusyDuringRun, (std::vector<bool>{true, true}));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Errors, (std::vector<std::string>{"bad pattern"}));
  EXPECT_THROW(M.ExecuteCommand(TSearchCommand::FindNext), std::runtime_error);  // called directly it passes
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DMSearchCommands, CountMessages) {
  for (int n : {1, 2, 1000}) {
    M.Next = {true, false, n};
    M.ActionCount->trigger();
  }
  M.Next = {};
  M.ActionCount->trigger();  // nothing found: a flash, no message
  EXPECT_EQ(Msg.Count->Shown, (std::vector<std::u16string>{u"The text you are searching for was found once.",
                                                           u"The text you are searching for was found 2 times.",
                                                           u"The text you are searching for was found 1000 times."}));
}

TEST_F(DMSearchCommands, TheNthMatchAsked) {
  struct Case {
    const char16_t* Typed;
    int Result;  // of the question
    int N;       // passed to the search; 0: no search
    bool Error;
  };
  const Case cases[] = {
      {u"7", 1, 7, false},  {u" 12 ", 1, 12, false}, {u"0", 1, 1, false},  // 0 and less find the first
      {u"-5", 1, 1, false}, {u"7", 2, 0, false},                           // cancelled
      {u"x7", 1, 0, true},  {u"", 1, 0, true},       {u"99999999999", 1, 0, true},
  };
  for (const Case& c : cases) {
    M.Runs.clear();
    Errors.clear();
    Msg.Nth->Result = c.Result;
    Msg.Nth->Answer = c.Typed;
    M.ActionFindNextN->trigger();
    if (c.N) {
      ASSERT_EQ(M.Runs.size(), 1u);
      EXPECT_EQ(M.Runs[0].first, TSearchCommand::FindNext);
      EXPECT_EQ(M.Runs[0].second, c.N);
    } else {
      EXPECT_TRUE(M.Runs.empty());
    }
    EXPECT_EQ(Errors.size(), c.Error ? 1u : 0u);
  }
  EXPECT_EQ(Msg.Nth->Shown.size(), std::size(cases));
  M.Runs.clear();
  M.ActionFindFirst100->trigger();
  M.ActionFindPrev10->trigger();
  EXPECT_EQ(M.Runs, (std::vector<std::pair<TSearchCommand, int>>{{TSearchCommand::FindFirst, 100},
                                                                 {TSearchCommand::FindPrev, 10}}));
}

TEST_F(DMSearchCommands, CommandsFeedTheHistory) {
  M.SetReplacementText(u"omega");
  M.ActionFindNext->trigger();  // the search text and the complete search
  EXPECT_EQ(M.History->Count(), 1);
  EXPECT_EQ(M.History->GetItem(0), u"alpha -> omega");
  EXPECT_EQ(M.HistorySearch->Count(), 1);
  EXPECT_EQ(M.HistoryReplace->Count(), 0);
  M.SetSearchText(u"beta");
  M.ActionReplace->trigger();  // replacing adds the replacement, not the search text
  EXPECT_EQ(M.HistorySearch->Count(), 1);
  EXPECT_EQ(M.HistoryReplace->Count(), 1);
  EXPECT_EQ(M.History->GetItem(0), u"beta -> omega");
  M.SetReplacementText(u"");
  M.ActionReplaceAll->trigger();  // an empty replacement stays out of its list
  EXPECT_EQ(M.HistorySearch->GetItem(0), u"beta");
  EXPECT_EQ(M.HistoryReplace->Count(), 1);
  M.ActionCutMatches->trigger();
  EXPECT_EQ(M.History->Count(), 3);
  // Running the same search again keeps one entry, at the top.
  M.SetSearchText(u"alpha");
  M.SetReplacementText(u"omega");
  M.ActionFindNext->trigger();
  EXPECT_EQ(M.History->Count(), 3);
  EXPECT_EQ(M.History->GetItem(0), u"alpha -> omega");
}

TEST_F(DMSearchCommands, FoldShowsMatchingLinesAndRunsAgainToShowAll) {
  M.Next = {true, false, 1};
  M.ActionFold->trigger();
  EXPECT_TRUE(M.FoldActive);
  EXPECT_TRUE(M.ActionFold->isChecked());
  M.Runs.clear();
  M.ActionFold->trigger();  // undoes the folding without searching
  EXPECT_FALSE(M.FoldActive);
  EXPECT_FALSE(M.ActionFold->isChecked());
  EXPECT_TRUE(M.Runs.empty());
  // A changed option refreshes the search, which ends the folding too.
  M.ActionFold->trigger();
  M.ActionOptionWords->trigger();
  EXPECT_FALSE(M.FoldActive);
}

}  // namespace
