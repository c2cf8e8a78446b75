// The suffix shortcut of wildcard mask lists: random lists and names answered with the shortcut must give the
// same match and the same tag as the compiled pattern alone. The lists mix the simple form with near misses
// (wildcards in the extension, spaces, empty masks, path masks) that must stay with the pattern, and the names
// carry letter case, extra dots, folder separators and characters outside ASCII.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "pattern/VQFileMasks.h"
#include "platform/strings.h"

namespace {

// Restores the shortcut switch when a test ends, whatever it did.
class TShortcutScope {
 public:
  TShortcutScope() : saved_(FileMaskShortcut.load()) {}
  ~TShortcutScope() { FileMaskShortcut.store(saved_); }

 private:
  bool saved_;
};

struct TAnswer {
  bool found;
  void* tag;
  bool operator==(const TAnswer&) const = default;
};

TAnswer Ask(TFileMasks& masks, std::u16string_view path, std::u16string_view name, bool shortcut) {
  FileMaskShortcut.store(shortcut);
  const bool found = masks.Matches(path, name);
  return {found, masks.MatchedTag};
}

std::u16string Pick(std::mt19937& rng, std::u16string_view from) {
  return std::u16string(1, from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)]);
}

// One extension piece: mostly plain characters of a small alphabet (so masks and names meet often), sometimes
// a class, rarely a wildcard or another character with a meaning of its own.
std::u16string RandomExtension(std::mt19937& rng) {
  std::u16string ext;
  const int length = std::uniform_int_distribution<int>(1, 3)(rng);
  for (int i = 0; i < length; ++i) {
    const int kind = std::uniform_int_distribution<int>(0, 29)(rng);
    if (kind < 20)
      ext += Pick(rng, u"abkABK1_-");
    else if (kind < 23)
      ext += u"[" + Pick(rng, u"abkX") + Pick(rng, u"bsA1") + u"]";
    else if (kind < 26)
      ext += u".";
    else
      ext += Pick(rng, u"?*[] \"!/");
  }
  return ext;
}

std::u16string RandomList(std::mt19937& rng) {
  std::u16string list;
  const int count = std::uniform_int_distribution<int>(1, 4)(rng);
  for (int i = 0; i < count; ++i) {
    if (i > 0) list += Pick(rng, u";;;,:");
    const int kind = std::uniform_int_distribution<int>(0, 19)(rng);
    if (kind == 0)
      list += u"";  // an empty mask
    else if (kind == 1)
      list += u" *." + RandomExtension(rng);
    else if (kind == 2)
      list += u"x*." + RandomExtension(rng);
    else if (kind == 3)
      list += u"*" + RandomExtension(rng);
    else if (kind == 4)
      list += u"src/*." + RandomExtension(rng);
    else
      list += u"*." + RandomExtension(rng);
  }
  if (std::uniform_int_distribution<int>(0, 19)(rng) == 0) list += Pick(rng, u";\n");
  return list;
}

std::u16string RandomName(std::mt19937& rng) {
  std::u16string name;
  const int length = std::uniform_int_distribution<int>(0, 9)(rng);
  for (int i = 0; i < length; ++i) {
    const int kind = std::uniform_int_distribution<int>(0, 39)(rng);
    if (kind < 28)
      name += Pick(rng, u"abkABK1_-s");
    else if (kind < 36)
      name += u".";
    else if (kind == 36)
      name += Pick(rng, u"/\\");
    else
      name += Pick(rng, u"\u00e9\u212a\u017f\u0130 ~[");  // é, Kelvin sign, long s, dotted I
  }
  return name;
}

TEST(FileMaskShortcut, RandomListsAnswerAsThePattern) {
  TShortcutScope scope;
  std::mt19937 rng(20261215);
  std::array<int, 4> tags{};
  int compared = 0;
  for (int round = 0; round < 1000; ++round) {
    TFileMasks masks;
    const int lists = std::uniform_int_distribution<int>(1, 3)(rng);
    std::u16string shown;
    if (lists == 1 && round % 2 == 0) {
      shown = RandomList(rng);
      masks.SetMasks(shown, false);
    } else {
      masks.BeginMasks(false);
      for (int l = 0; l < lists && masks.Valid; ++l) {
        const std::u16string list = RandomList(rng);
        shown += list + u" | ";
        masks.AddMasks(list, &tags[static_cast<size_t>(l)]);
      }
      masks.FinishMasks();
    }
    if (!masks.HasMasks()) continue;
    SCOPED_TRACE(plat::Utf16ToUtf8(shown));
    for (int n = 0; n < 100; ++n) {
      const std::u16string name = RandomName(rng);
      const std::u16string path = u"/tree/" + name;
      ASSERT_EQ(Ask(masks, path, name, true), Ask(masks, path, name, false)) << plat::Utf16ToUtf8(name);
      ++compared;
    }
  }
  EXPECT_GT(compared, 60000);
}

// Lists the tool ships with, on names built to sit on their edges: the first mask in list order wins where
// two extensions overlap ("*.tar.gz" before "*.gz"), classes take either case, and a name that is all
// extension or ends in a dot is judged as the pattern judges it.
TEST(FileMaskShortcut, ShippedListsAnswerAsThePattern) {
  TShortcutScope scope;
  const std::vector<std::u16string> lists = {u"*.zip;*.[ejw]ar;*.xpi", u"*.tgz;*.tar.gz", u"*.gz",
                                             u"*.doc[xm];*.ppt[xm];*.od[bcfgimpst]", u"*.wq[12];*.wb[123];*.qpw"};
  std::array<int, 5> tags{};
  TFileMasks masks;
  masks.BeginMasks(false);
  for (size_t i = 0; i < lists.size(); ++i) masks.AddMasks(lists[i], &tags[i]);
  masks.FinishMasks();
  ASSERT_TRUE(masks.Valid);
  const char16_t* names[] = {u"a.tar.gz",  u"A.TAR.GZ", u"x.gz",    u".gz",        u"gz",     u"a.gz.",
                             u"a.DocX",    u"a.docxx",  u"b.ODT",   u"b.odz",      u"c.WAR",  u"c.ear.zip",
                             u"tar.gz",    u".tar.gz",  u"x..gz",   u"d.wq3",      u"d.WB2",  u"",
                             u"a.g\u212a", u"a.gz/b",   u"a\\b.gz", u"\u00e9.zip", u"a.tgz~", u"a.zip.bak"};
  for (const char16_t* name : names) {
    SCOPED_TRACE(plat::Utf16ToUtf8(name));
    EXPECT_EQ(Ask(masks, name, name, true), Ask(masks, name, name, false));
  }
  FileMaskShortcut.store(true);
  EXPECT_TRUE(masks.Matches(u"a.TAR.gz", u"a.TAR.gz"));
  EXPECT_EQ(masks.MatchedTag, &tags[1]);
}

}  // namespace

// A name whose last two units make no pair of an extension is turned away before the table hashes anything.
// Every ending over an alphabet of the extensions' own characters, their other letter case, characters that
// fold onto ASCII letters (the Kelvin sign, the long s, the dotted and dotless i), raw bytes of a file name and
// folder separators, behind stems with and without dots, must be answered as the pattern answers it.
TEST(FileMaskShortcut, EveryEndingAnswersAsThePattern) {
  TShortcutScope scope;
  const std::vector<std::vector<std::u16string>> sets = {
      {u"*.h"},
      {u"*.c;*.h;*.S"},
      {u"*.zip;*.[ejw]ar;*.xpi", u"*.tgz;*.tar.gz", u"*.bz2;*.bzip2", u"*.doc[xm];*.od[bcfgimpst];*.hmskin",
       u"*.lha;*.lzh", u"*.7z"},
      {u"*.k;*.ks;*.s"},
      {u"*.a-b;*._;*.x.y"}};
  // A file name's bytes that are no UTF-8 come as units 0xDC80 to 0xDCFF.
  const std::u16string raw{char16_t(0xDC80), char16_t(0xDCFF)};
  const std::u16string alphabet = u"abcdhikmnprsxyz27._-ACHKSZ \u00e9\u212a\u017f\u0130\u0131/\\" + raw;
  const std::vector<std::u16string> stems = {u"",      u".",         u"a",       u"a.",       u"A.B",
                                             u"x.tar", u"dir/a.",    u"dir\\a.", u"\u00e9.",  raw + u".",
                                             u"od",    u"make.file", u"x.lz",    u"\u212a.o", u"x..ta"};
  std::array<int, 6> tags{};
  for (const std::vector<std::u16string>& lists : sets) {
    TFileMasks masks;
    masks.BeginMasks(false);
    for (size_t i = 0; i < lists.size(); ++i) masks.AddMasks(lists[i], &tags[i]);
    masks.FinishMasks();
    ASSERT_TRUE(masks.Valid);
    SCOPED_TRACE(plat::Utf16ToUtf8(lists.front()));
    for (const std::u16string& stem : stems)
      for (char16_t before : alphabet)
        for (char16_t last : alphabet) {
          const std::u16string name = stem + before + last;
          const std::u16string path = u"/tree/" + name;
          ASSERT_EQ(Ask(masks, path, name, true), Ask(masks, path, name, false)) << plat::Utf16ToUtf8(name);
        }
  }
}

// What the table answers by itself: names ending in no kept pair are refused outright, a separator or a letter
// beyond ASCII earlier in the name no matter; an ending beyond ASCII is left to the pattern.
TEST(FileMaskShortcut, TableTurnsAwayNamesByTheirEnding) {
  TMaskSuffixTable table;
  int tag = 0;
  table.AddList(u"*.h;*.lzh", &tag);
  ASSERT_TRUE(table.Usable());
  const struct {
    const char16_t* name;
    TMaskSuffixTable::TAnswer answer;
  } cases[] = {{u"FOO.H", TMaskSuffixTable::TAnswer::Match},      {u"a.LzH", TMaskSuffixTable::TAnswer::Match},
               {u"a.c", TMaskSuffixTable::TAnswer::NoMatch},      {u"a/b.c", TMaskSuffixTable::TAnswer::NoMatch},
               {u"\u212a.c", TMaskSuffixTable::TAnswer::NoMatch}, {u"ah", TMaskSuffixTable::TAnswer::NoMatch},
               {u"a.zh", TMaskSuffixTable::TAnswer::NoMatch},     {u"a.\u0127", TMaskSuffixTable::TAnswer::Unknown},
               {u"a\\b.h", TMaskSuffixTable::TAnswer::Unknown},   {u"a.\u212ah", TMaskSuffixTable::TAnswer::Unknown},
               {u"h", TMaskSuffixTable::TAnswer::NoMatch},        {u"", TMaskSuffixTable::TAnswer::NoMatch}};
  for (const auto& c : cases) {
    void* found = nullptr;
    EXPECT_EQ(table.Lookup(c.name, found), c.answer) << plat::Utf16ToUtf8(c.name);
    EXPECT_EQ(found, c.answer == TMaskSuffixTable::TAnswer::Match ? &tag : nullptr) << plat::Utf16ToUtf8(c.name);
  }
}
