// The search module's memory: the settings sections it writes and reads back, the three history lists and what
// choosing their entries does, going back to the previous search, favourite searches, and the lookup of the
// program's three modules by name.
#include <gtest/gtest.h>

#include <QObject>

#include "editorservices/DMSearchFixture.h"
#include "editorservices/DMSearchModules.h"
#include "text/MemIniFile.h"

namespace {

using namespace edsvc;
using dmtest::Act;

// Runs one search of the module (nothing is found without an editor; the history is fed all the same).
void RunSearch(TDMSearch& M, const std::u16string& S, const std::u16string& R, bool Case = false) {
  M.SetSearchText(S);
  M.SetReplacementText(R);
  // Triggering the action toggles the option, so it runs only when the option differs from Case. A
  // call that leaves Case at false therefore also switches off a case option left on by an earlier
  // call.
  if (M.Opt.OptCase != Case) Act(M, "ActionOptionCase")->trigger();
  // The find command is disabled while the search text is empty, so S must hold text for the run
  // to reach the history.
  Act(M, "ActionFindNext")->trigger();
}

// Index 0 is the newest entry, so comparing the returned captions checks the order of the list as
// well as its content.
std::vector<std::u16string> Items(const TCustomHistoryMenu& H) {
  std::vector<std::u16string> out;
  for (int i = 0; i < H.Count(); ++i) out.push_back(H.GetItem(i));
  return out;
}

TEST(DMSearchHistory, SectionLayoutAndReadingItBack) {
  TDMSearchEditor m;
  dmtest::TMessengers msg(m);
  RunSearch(m, u"first", u"");
  RunSearch(m, u"second", u"2nd", true);
  // RunSearch only triggers a find, never a replacement, so the replacement list is filled by
  // hand.
  m.HistoryReplace->Add(u"2nd");
  Act(m, "ActionIncremental")->trigger();
  // The answer must be in place before AddToFolder asks for the caption.
  msg.NewFavorite->Answer = u"Fav";
  m.Favorites->AddToFolder(m.Favorites->Root());
  TMemIniFile ini;
  // An older, longer list: its last stored search goes.
  ini.SetText(u"[SearchEditorHistory]\r\nCount=3\r\nItem2=stale\r\n[SearchEditorHistory2]\r\nSearchText=stale\r\n");
  m.SaveToIni(ini, u"SearchEditor", true);

  // Two searches fill entries 0 and 1 only, so the seeded SearchEditorHistory2 must be missing
  // here. The comparison covers the order of the sections too.
  EXPECT_EQ(
      ini.ReadSections(),
      (std::vector<std::u16string>{u"SearchEditorHistory", u"SearchEditor", u"SearchEditorHistory0",
                                   u"SearchEditorHistory1", u"SearchEditorHistorySearch", u"SearchEditorHistoryReplace",
                                   u"SearchEditorFavorites", u"SearchEditorFavoritesI0"}));
  EXPECT_EQ(ini.ReadString(u"SearchEditor", u"SearchText", u""), u"second");
  EXPECT_EQ(ini.ReadString(u"SearchEditor", u"OptCase", u""), u"1");
  EXPECT_EQ(ini.ReadString(u"SearchEditor", u"Incremental", u""), u"1");
  // The search text byte by byte in hexadecimal: s is 73, e is 65, c is 63, o is 6F, n is 6E and d
  // is 64.
  EXPECT_EQ(ini.ReadString(u"SearchEditor", u"SearchBytes", u""), u"7365636F6E64");
  EXPECT_EQ(ini.ReadString(u"SearchEditorHistory", u"Count", u""), u"2");
  // The caption joins search and replacement with an arrow; a search with an empty replacement,
  // such as "first", shows its text alone.
  EXPECT_EQ(ini.ReadString(u"SearchEditorHistory", u"Item0", u""), u"second -> 2nd");
  EXPECT_FALSE(ini.ValueExists(u"SearchEditorHistory", u"Item2"));
  // Entry 1 is the older search. It keeps the options it ran with, so OptCase is 0 here while the
  // current search has 1.
  EXPECT_EQ(ini.ReadString(u"SearchEditorHistory1", u"SearchText", u""), u"first");
  EXPECT_EQ(ini.ReadString(u"SearchEditorHistory1", u"OptCase", u""), u"0");
  EXPECT_EQ(ini.ReadString(u"SearchEditorHistorySearch", u"Item0", u""), u"second");
  EXPECT_EQ(ini.ReadString(u"SearchEditorHistoryReplace", u"Item0", u""), u"2nd");
  EXPECT_EQ(ini.ReadString(u"SearchEditorFavorites", u"ItemCount", u""), u"1");
  EXPECT_EQ(ini.ReadString(u"SearchEditorFavoritesI0", u"Caption", u""), u"Fav");
  EXPECT_EQ(ini.ReadString(u"SearchEditorFavoritesI0", u"ReplaceText", u""), u"2nd");

  TDMSearchEditor back;
  back.LoadFromIni(ini, u"SearchEditor");
  EXPECT_EQ(back.SearchText, u"second");
  EXPECT_EQ(back.ReplacementText, u"2nd");
  // Loading must also rebuild what derives from the stored values: the byte form of the text, and
  // the checked and enabled states of the actions below.
  EXPECT_EQ(back.SearchAnsi, "second");
  EXPECT_TRUE(back.Opt.OptCase);
  EXPECT_TRUE(back.Incremental);
  EXPECT_TRUE(Act(back, "ActionIncremental")->isChecked());
  EXPECT_TRUE(Act(back, "ActionFindNext")->isEnabled());
  EXPECT_EQ(Items(*back.History), (std::vector<std::u16string>{u"second -> 2nd", u"first"}));
  const auto* older = dynamic_cast<const TSearchHistoryItem*>(back.History->GetObject(1));
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(older->SearchText, u"first");
  EXPECT_FALSE(older->Options.OptCase);
  EXPECT_EQ(Items(*back.HistorySearch), (std::vector<std::u16string>{u"second", u"first"}));
  ASSERT_EQ(back.Favorites->Root().ItemCount(), 1);
  EXPECT_EQ(back.Favorites->Root().Item(0).GetCaption(), u"Fav");

  // Without keeping the history its sections go; the current search and the favourites stay.
  back.SaveToIni(ini, u"SearchEditor", false);
  // The ini still holds the history sections of the first save, so this passes only if saving
  // removes them; leaving them unwritten is not enough.
  EXPECT_EQ(ini.ReadSections(),
            (std::vector<std::u16string>{u"SearchEditor", u"SearchEditorFavorites", u"SearchEditorFavoritesI0"}));
}

// Two searches that differ only in letter case count as equal unless both are case-sensitive.
TEST(DMSearchHistory, EqualSearchesMergeAtTheTop) {
  TDMSearch m;
  RunSearch(m, u"Dog", u"");
  RunSearch(m, u"cat", u"");
  RunSearch(m, u"DOG", u"", true);  // case-sensitive now, the stored one was not: the same search
  EXPECT_EQ(Items(*m.History), (std::vector<std::u16string>{u"Dog", u"cat"}));
  const auto* top = dynamic_cast<const TSearchHistoryItem*>(m.History->GetObject(0));
  EXPECT_EQ(top->SearchText, u"DOG");  // the new search with its options, under the old caption
  EXPECT_TRUE(top->Options.OptCase);
  // The merge left the top entry case-sensitive as "DOG", so "dog" now differs from it and becomes
  // a third entry beside "DOG" and "cat".
  RunSearch(m, u"dog", u"", true);  // both case-sensitive and different
  EXPECT_EQ(m.History->Count(), 3);
}

TEST(DMSearchHistory, ChoosingEntriesOfTheThreeLists) {
  TDMSearch m;
  RunSearch(m, u"alpha", u"A");
  // Regex goes on between the two searches, so reopening "alpha" has to switch it off again, which
  // shows that options are restored with the texts.
  Act(m, "ActionOptionRegex")->trigger();
  RunSearch(m, u"beta", u"B");
  m.HistoryReplace->Add(u"A");
  m.HistoryReplace->Add(u"B");

  m.History->Open(1);  // the older search with its options and texts
  EXPECT_EQ(m.SearchText, u"alpha");
  EXPECT_EQ(m.ReplacementText, u"A");
  EXPECT_FALSE(m.Opt.OptRegex);
  EXPECT_FALSE(Act(m, "ActionOptionRegex")->isChecked());
  EXPECT_EQ(Items(*m.History), (std::vector<std::u16string>{u"alpha -> A", u"beta -> B"}));

  // The search text is "alpha" already, so the visible effect is the order: the list was beta,
  // alpha, and the opened entry moves to the top.
  m.HistorySearch->Open(1);
  EXPECT_EQ(m.SearchText, u"alpha");
  EXPECT_EQ(Items(*m.HistorySearch), (std::vector<std::u16string>{u"alpha", u"beta"}));
  m.HistoryReplace->Open(1);
  EXPECT_EQ(m.ReplacementText, u"A");
  EXPECT_EQ(m.ReplaceAnsi, "A");
  EXPECT_EQ(Items(*m.HistoryReplace), (std::vector<std::u16string>{u"A", u"B"}));
}

TEST(DMSearchHistory, BackToThePreviousSearchSwitchesBetweenTheLastTwo) {
  TDMSearch m;
  EXPECT_FALSE(Act(m, "ActionSearchHistory")->isEnabled());
  RunSearch(m, u"one", u"");
  ASSERT_TRUE(Act(m, "ActionSearchHistory")->isEnabled());
  m.SetSearchText(u"typed");  // not run yet: going back stores it first
  // The list goes from "one" to "typed", "one" when the unsaved text is stored; then "one" is
  // opened and moves to the top. Each further step opens the second entry in the same way, so the
  // two alternate and the count stays at 2.
  Act(m, "ActionSearchHistory")->trigger();
  EXPECT_EQ(m.SearchText, u"one");
  Act(m, "ActionSearchHistory")->trigger();
  EXPECT_EQ(m.SearchText, u"typed");
  Act(m, "ActionSearchHistory")->trigger();
  EXPECT_EQ(m.SearchText, u"one");
  EXPECT_EQ(m.History->Count(), 2);

  TDMSearch single;
  RunSearch(single, u"only", u"");
  // Changed after the search ran, so the stored entry lacks Words until going back refreshes it.
  Act(single, "ActionOptionWords")->trigger();
  Act(single, "ActionSearchHistory")->trigger();  // one entry: it is only refreshed with the current options
  EXPECT_EQ(single.History->Count(), 1);
  EXPECT_TRUE(dynamic_cast<const TSearchHistoryItem*>(single.History->GetObject(0))->Options.OptWords);
}

TEST(DMSearchHistory, FavouriteSearches) {
  TDMSearch m;
  dmtest::TMessengers msg(m);
  ASSERT_FALSE(m.Favorites->OnCanAddItem(*m.Favorites));  // nothing to store without a search text
  // The refusal has to come before the caption prompt, which is why the messenger has shown
  // nothing.
  m.Favorites->AddToFolder(m.Favorites->Root());
  EXPECT_TRUE(msg.NewFavorite->Shown.empty());
  m.SetSearchText(u"needle");
  Act(m, "ActionOptionWords")->trigger();
  msg.NewFavorite->Result = 2;  // cancelled
  m.Favorites->AddToFolder(m.Favorites->Root());
  EXPECT_EQ(m.Favorites->Root().ItemCount(), 0);
  msg.NewFavorite->Result = 1;
  msg.NewFavorite->Answer = u"";  // no caption: the search's own text shows
  m.Favorites->AddToFolder(m.Favorites->Root());
  ASSERT_EQ(m.Favorites->Root().ItemCount(), 1);
  EXPECT_EQ(m.Favorites->Root().Item(0).GetCaption(), u"needle");
  // One prompt for the cancelled attempt and one for the empty caption; the refused attempt
  // without a search text added none.
  EXPECT_EQ(msg.NewFavorite->Shown.size(), 2u);

  // Text and Words are both moved away from the stored values, so what the checks below find can
  // only come from the favourite.
  m.SetSearchText(u"other");
  Act(m, "ActionOptionWords")->trigger();
  m.Favorites->OnSelectItem(*m.Favorites, m.Favorites->Root().Item(0));
  EXPECT_EQ(m.SearchText, u"needle");
  EXPECT_TRUE(m.Opt.OptWords);
  EXPECT_TRUE(Act(m, "ActionOptionWords")->isChecked());
  EXPECT_EQ(m.Favorites->FileSection, u"FavoriteSearch");
}

TEST(DMSearchModules, FoundByNameWithTheirImages) {
  EXPECT_EQ(FindSearchModule(u"DMSearch"), nullptr);
  {
    // The modules belong to this object, and the end of the block destroys it together with them.
    QObject owner;
    CreateSearchModules(&owner);
    // Names are matched without regard to letter case, as the three spellings here show; an
    // unknown or empty name gives null.
    TDMSearch* base = FindSearchModule(u"dmsearch");
    auto* editor = dynamic_cast<TDMSearchEditor*>(FindSearchModule(u"DMSearchEditor"));
    auto* results = dynamic_cast<TDMSearchResults*>(FindSearchModule(u"DMSEARCHRESULTS"));
    ASSERT_TRUE(base && editor && results);
    EXPECT_EQ(base->NotFoundImage, 0);
    EXPECT_EQ(base->WrappedImage, 0);
    EXPECT_EQ(editor->NotFoundImage, 7);
    EXPECT_EQ(results->WrappedImage, 82);
    EXPECT_EQ(FindSearchModule(u"DMSearchPanel"), nullptr);
    EXPECT_EQ(FindSearchModule(u""), nullptr);
  }
  // The lookup must forget destroyed modules; a pointer kept past the owner's end would dangle.
  EXPECT_EQ(FindSearchModule(u"DMSearchEditor"), nullptr);  // gone with their owner
}

}  // namespace
