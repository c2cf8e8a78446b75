// Stored searches and favourite searches: the menu caption, sameness, the INI form with its 8-bit copies in
// hexadecimal, a failing write, and the favourite's caption, order, Freshen and export file.
#include "editorservices/SearchHistory.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/TestFolders.h"
#include "text/VQIniFiles.h"

namespace {

using namespace edsvc;

// Only the case option can be set here. Tests that need other options or the 8-bit copies change
// the returned item.
TSearchHistoryItem Search(std::u16string S, std::u16string R = {}, bool Case = false) {
  TSearchHistoryItem i;
  i.SearchText = std::move(S);
  i.ReplacementText = std::move(R);
  i.Options.OptCase = Case;
  return i;
}

TEST(SearchHistoryItem, DisplayText) {
  const std::u16string s25 = u"abcdefghijklmnopqrstuvwxy";
  struct Case {
    std::u16string Search, Replace, Shown;
  };
  // Each side is shortened on its own once it exceeds 20 UTF-16 units. In the last case 19 digits
  // are followed by a character of two units, so a cut at 20 would split the pair and only the 19
  // digits are kept. An empty search still shows the arrow.
  const Case cases[] = {
      {u"dog", u"", u"dog"},
      {u"dog", u"cat", u"dog -> cat"},
      {s25.substr(0, 20), u"", s25.substr(0, 20)},  // 20 characters stay whole
      {s25, u"", u"abcdefghijklmnopqrst..."},
      {s25, s25, u"abcdefghijklmnopqrst... -> abcdefghijklmnopqrst..."},
      {u"", u"x", u" -> x"},
      // A character outside the basic plane is not cut in half.
      {u"0123456789012345678\U0001F600z", u"", u"0123456789012345678..."},
  };
  for (const Case& c : cases) EXPECT_EQ(Search(c.Search, c.Replace).DisplayText(), c.Shown);
}

TEST(SearchHistoryItem, SameAsIgnoresCaseUnlessBothAreCaseSensitive) {
  struct Case {
    TSearchHistoryItem A, B;
    bool Same;
  };
  const Case cases[] = {
      {Search(u"Dog", u"Cat"), Search(u"dOG", u"cAT"), true},
      {Search(u"Dog", u"", true), Search(u"dog", u"", false), true},  // either one ignoring case is enough
      {Search(u"Dog", u"", true), Search(u"dog", u"", true), false},
      {Search(u"Dog", u"", true), Search(u"Dog", u"", true), true},
      {Search(u"dog", u"cat"), Search(u"dog", u"cats"), false},
      {Search(u"\u00C9t\u00E9"), Search(u"\u00E9T\u00C9"), true},  // beyond ASCII
  };
  // Both directions are checked, as sameness must not depend on which item is asked.
  for (const Case& c : cases) {
    EXPECT_EQ(c.A.SameAs(c.B), c.Same) << c.A.DisplayText().size();
    EXPECT_EQ(c.B.SameAs(c.A), c.Same);
  }
  TSearchHistoryItem regex = Search(u"dog");
  regex.Options.OptRegex = true;
  EXPECT_TRUE(regex.SameAs(Search(u"dog")));  // options take no part
}

TEST(SearchHistoryItem, IniFormKeysInOrderAndBytesInHex) {
  // The texts hold an equals sign, a semicolon and a letter beyond ASCII, which must all come back
  // unchanged from the INI form.
  TSearchHistoryItem i = Search(u"caf\u00E9 = x", u"a;b");
  i.Options.OptRegex = true;
  i.Options.OptLoop = true;
  i.Options.OptInvert = true;
  i.SearchAnsi = "caf\xE9 = x";
  // The length is given because the first byte is zero: without it the string would end there and
  // be empty. Written out, the two bytes become 007F.
  i.ReplaceAnsi = std::string("\x00\x7F", 2);
  TMemIniFile ini;
  i.SaveToIni(ini, u"SearchEditor");
  // Comparing the whole text pins the order of the keys as well as their values.
  EXPECT_EQ(ini.GetText(),
            u"[SearchEditor]\r\nOptRegex=1\r\nOptDotAll=0\r\nOptCase=0\r\nOptCaseAdaptive=0\r\nOptWords=0\r\n"
            u"OptAllFiles=0\r\nOptAllProjects=0\r\nOptClosed=0\r\nOptSelection=0\r\nOptLoop=1\r\nOptLines=0\r\n"
            u"OptInvert=1\r\nSearchText=caf\u00E9 = x\r\nReplaceText=a;b\r\nSearchBytes=636166E9203D2078\r\n"
            u"ReplaceBytes=007F\r\n");
  TMemIniFile back;
  back.SetText(ini.GetText());
  // The section was saved as SearchEditor, so this also shows that section names are found
  // whatever their case.
  auto read = TSearchHistoryItem::CreateFromIni(back, u"searcheditor");
  EXPECT_EQ(read->Options, i.Options);
  EXPECT_EQ(read->SearchText, i.SearchText);
  EXPECT_EQ(read->ReplacementText, i.ReplacementText);
  EXPECT_EQ(read->SearchAnsi, i.SearchAnsi);
  EXPECT_EQ(read->ReplaceAnsi, i.ReplaceAnsi);
}

TEST(SearchHistoryItem, ReadingIsLenient) {
  TMemIniFile ini;
  // In SearchBytes the pairs 4a and 6B give J and k, the space is skipped and the lone 7 is
  // dropped. ReplaceBytes has no hexadecimal digit at all and gives an empty string.
  ini.SetText(u"[S]\r\nOptCase=7\r\nOptWords=x\r\nSearchBytes=4a 6B7\r\nReplaceBytes=zz\r\n");
  auto i = TSearchHistoryItem::CreateFromIni(ini, u"S");
  EXPECT_TRUE(i->Options.OptCase);    // any integer but 0 is on
  EXPECT_FALSE(i->Options.OptWords);  // not a number: the default
  EXPECT_EQ(i->SearchAnsi, "Jk");     // either case, other characters skipped, an odd digit dropped
  EXPECT_EQ(i->ReplaceAnsi, "");
  // A section that does not exist gives an item with default values, not a null pointer.
  auto missing = TSearchHistoryItem::CreateFromIni(ini, u"Nowhere");
  EXPECT_EQ(missing->Options, TSearchOptions{});
  EXPECT_TRUE(missing->SearchText.empty());
}

// An INI whose writes fail from the n-th on.
class TFailingIni : public TMemIniFile {
 public:
  // The number of writes that still succeed.
  int Left;
  explicit TFailingIni(int n) : Left(n) {}
  void WriteString(const std::u16string& s, const std::u16string& k, const std::u16string& v) override {
    // The test looks at the value before it is lowered: with 13, the first 13 writes pass and the
    // 14th throws.
    if (Left-- <= 0) throw std::runtime_error("disk full");
    TMemIniFile::WriteString(s, k, v);
  }
};

TEST(SearchHistoryItem, AFailingWriteEndsTheItemQuietly) {
  // The 12 options and SearchText use up the 13 writes, so ReplaceText is the first to fail.
  // SaveToIni must swallow the exception and keep what was already written.
  TFailingIni ini(13);
  EXPECT_NO_THROW(Search(u"dog", u"cat").SaveToIni(ini, u"S"));
  EXPECT_EQ(ini.ReadString(u"S", u"SearchText", u"?"), u"dog");
  EXPECT_FALSE(ini.ValueExists(u"S", u"ReplaceText"));
  EXPECT_FALSE(ini.ValueExists(u"S", u"SearchBytes"));
}

TEST(SearchFavoritesItem, CaptionOrderAndCopies) {
  TSearchFavoritesItem named(u"Mine", std::make_unique<TSearchHistoryItem>(Search(u"zebra")));
  TSearchFavoritesItem unnamed(u"", std::make_unique<TSearchHistoryItem>(Search(u"Apple", u"pear")));
  EXPECT_EQ(named.GetCaption(), u"Mine");
  EXPECT_EQ(unnamed.GetCaption(), u"Apple -> pear");
  // Ordered by the search text whatever the caption says, then by the replacement.
  EXPECT_GT(named.Compare(unnamed), 0);
  // The search texts are equal apart from case, so the replacement decides: pear comes before
  // Plum.
  TSearchFavoritesItem apple2(u"", std::make_unique<TSearchHistoryItem>(Search(u"apple", u"Plum")));
  EXPECT_LT(unnamed.Compare(apple2), 0);
  // Equal in both texts apart from case. The different caption does not count.
  TSearchFavoritesItem same(u"x", std::make_unique<TSearchHistoryItem>(Search(u"APPLE", u"PEAR")));
  EXPECT_EQ(unnamed.Compare(same), 0);

  auto copy = unnamed.Clone();
  auto* c = dynamic_cast<TSearchFavoritesItem*>(copy.get());
  ASSERT_NE(c, nullptr);
  // Changing the copy's search must not reach the original, so Clone has to copy the search item
  // and not share it.
  c->Search->SearchText = u"changed";
  EXPECT_EQ(unnamed.Search->SearchText, u"Apple");
  EXPECT_TRUE(unnamed.CanRename());
}

TEST(SearchFavoritesItem, FreshenKeepsThemAndTheExportFileEscapesTexts) {
  TCustomFavorites fav;
  fav.ItemClass = [] { return std::make_unique<TSearchFavoritesItem>(); };
  fav.FileSection = kFavoriteSearchSection;
  // Outer spaces, a line break and a tab would not survive as a plain INI value, so they show
  // whether the export escapes its texts.
  auto multi = std::make_unique<TSearchHistoryItem>(Search(u"  two\r\nlines  ", u"tab\there"));
  multi->Options.OptLines = true;
  fav.Root().AddItem(std::make_unique<TSearchFavoritesItem>(u"", std::move(multi)));
  // An item with an empty search is still a valid favourite, and Freshen must not drop it.
  fav.Root().AddItem(std::make_unique<TSearchFavoritesItem>(u"Named", std::make_unique<TSearchHistoryItem>()));
  fav.Freshen();
  ASSERT_EQ(fav.Root().ItemCount(), 2);

  testsupport::TTempFolder dir;
  fav.ExportToFile(dir.Name("fav.ini"), fav.Root());
  TVQMemIniFile file(dir.Name("fav.ini"));
  EXPECT_TRUE(file.SectionExists(u"FavoriteSearch"));
  TCustomFavorites back;
  // With the same factory the imported items are TSearchFavoritesItem again, which the casts below
  // depend on.
  back.ItemClass = fav.ItemClass;
  back.FileSection = kFavoriteSearchSection;
  back.ImportFromFile(dir.Name("fav.ini"), back.Root());
  ASSERT_EQ(back.Root().ItemCount(), 2);
  const auto* first = dynamic_cast<const TSearchFavoritesItem*>(&back.Root().Item(0));
  const auto* second = dynamic_cast<const TSearchFavoritesItem*>(&back.Root().Item(1));
  ASSERT_TRUE(first && second);
  // Named was added last but comes back first, because the order follows the search text and not
  // the order of adding.
  EXPECT_EQ(first->Caption, u"Named");  // the empty search sorts first
  EXPECT_EQ(second->Search->SearchText, u"  two\r\nlines  ");
  EXPECT_EQ(second->Search->ReplacementText, u"tab\there");
  EXPECT_TRUE(second->Search->Options.OptLines);
}

}  // namespace
