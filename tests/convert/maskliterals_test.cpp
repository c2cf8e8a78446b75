// The fixed runs read off regex mask lists, and the shared mask set that answers names without them from the
// runs: its verdicts must be those of the compiled patterns alone, over made-up names and the checkout's own.
#include "convert/MaskLiterals.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "convert/SharedFileMasks.h"
#include "platform/strings.h"

const char* TarvexTestData();

namespace {

const std::u16string kFileExclusions = u"\\.bak\\d*$;\\.~[^.]*$;^Backup [0-9]+ of;^Working copy of";
const std::u16string kFolderExclusions = u"^__history$;^\\.svn$";

TEST(MaskLiterals, RunsOfEachMask) {
  const struct {
    std::u16string list;
    std::vector<std::u16string> runs;
  } rows[] = {
      {kFileExclusions, {u".bak", u".~", u"backup", u"working copy of"}},
      {kFolderExclusions, {u"__history", u".svn"}},
      {u"ab+c", {u"ab"}},                // "+" needs the letter once, and the run ends there
      {u"xy?z", {u"x"}},                 // "?" and "*" make the letter optional
      {u"a*?bcd", {u"bcd"}},             // a lazy repeat
      {u" tmp ;old", {u"tmp", u"old"}},  // spaces at a run's ends are not needed
      {u"a\\d\\.log", {u".log"}},        // a class escape ends the run, an escaped dot is a dot
      {u"x[._]cfg,yy", {u"cfg", u"yy"}},
  };
  for (const auto& r : rows) {
    const auto got = TMaskLiterals::FromRegexLists({r.list});
    ASSERT_TRUE(got.has_value()) << plat::Utf16ToUtf8(r.list);
    EXPECT_EQ(got->Runs(), r.runs) << plat::Utf16ToUtf8(r.list);
  }
}

TEST(MaskLiterals, NoAnswerWhereSomeMaskMayNeedNoRun) {
  const std::u16string lists[] = {
      u"\\.bak$;",       // an empty mask
      u"\\.bak$;;x",     // an empty mask between two
      u"a|b",            // alternatives
      u"(ab)",           // a group
      u"ab{2}",          // a counted repeat
      u"\\d+",           // no literal at all
      u"^.*$",           //
      u"x\\bx",          // an escape not read
      u"\\x41bc",        // a character code
      u"a/b",            // a folder separator
      u"[[:alpha:]]x",   // a nested class
      u"[a;b]x",         // a separator in a class
      u"\u00e9t\u00e9",  // beyond ASCII
      u"\\.bak$\\",      // a lone backslash
  };
  for (const auto& l : lists) EXPECT_FALSE(TMaskLiterals::FromRegexLists({l}).has_value()) << plat::Utf16ToUtf8(l);
  EXPECT_FALSE(TMaskLiterals::FromRegexLists({}).has_value());
  // One list without an answer spoils the set.
  EXPECT_FALSE(TMaskLiterals::FromRegexLists({kFileExclusions, u"a|b"}).has_value());
}

// The shared set's verdict next to the compiled lists alone, which never use the runs.
class MaskVerdicts {
 public:
  explicit MaskVerdicts(const std::u16string& List) : plain_(TFileMasks::CreateFrom(List, true)) {
    shared_.AssignList(List, true);
  }
  void Check(const std::u16string& Path, const std::u16string& Name) {
    const bool want = plain_->Matches(Path, Name);
    EXPECT_EQ(shared_.Matches(Path, Name), want) << plat::Utf16ToUtf8(Path);
    ++checked_;
    if (want) ++matched_;
  }
  int Checked() const { return checked_; }
  int Matched() const { return matched_; }

 private:
  std::unique_ptr<TFileMasks> plain_;
  TSharedFileMasks shared_;
  int checked_ = 0, matched_ = 0;
};

TEST(MaskLiterals, SameVerdictsOverMadeNames) {
  // Names built from pieces of the runs in mixed case, the characters the reading takes as literal, digits,
  // dots, and characters beyond ASCII whose case partners are ASCII letters (Kelvin sign, long s).
  const std::u16string pieces[] = {u"bak", u"BAK",    u".",        u"~",    u"Backup ", u"backup", u"0",
                                   u"12",  u" of",    u"Working ", u"copy", u"COPY ",   u"of",     u"_",
                                   u"-",   u"@",      u"=",        u"x",    u"\u212a",  u"\u017f", u"\u00e9",
                                   u"svn", u"__hist", u"ory",      u" ",    u"'",       u"tmp",    u"log"};
  const std::u16string lists[] = {kFileExclusions, kFolderExclusions, u"^a-b_c~d@e=f!;\\.tmp\\d+$;'q'",
                                  u"\\.log$;x\\.log\\.\\d+", u"bac[k]up;\\.~\\w*"};
  std::mt19937 random(7);
  for (const auto& list : lists) {
    ASSERT_TRUE(TMaskLiterals::FromRegexLists({list}).has_value()) << plat::Utf16ToUtf8(list);
    MaskVerdicts v(list);
    for (int i = 0; i < 4000; ++i) {
      std::u16string name;
      const int n = 1 + static_cast<int>(random() % 6);
      for (int k = 0; k < n; ++k) name += pieces[random() % std::size(pieces)];
      v.Check(u"/d/" + name, name);
    }
    EXPECT_GT(v.Matched(), 0) << plat::Utf16ToUtf8(list);
  }
}

TEST(MaskLiterals, SameVerdictsOverTheCheckoutsNames) {
  // The checkout's own files and folders, each name also as a backup and a working copy would be named.
  const std::filesystem::path root = std::filesystem::path(TarvexTestData()).parent_path().parent_path().parent_path();
  MaskVerdicts files(kFileExclusions), folders(kFolderExclusions);
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string top = it->path().filename().string();
    if (it.depth() == 0 && (top == "build" || top == ".git")) {
      it.disable_recursion_pending();
      continue;
    }
    const std::u16string path = plat::Utf8ToUtf16(it->path().string());
    const std::u16string name = plat::Utf8ToUtf16(it->path().filename().string());
    files.Check(path, name);
    folders.Check(path, name);
    files.Check(path + u".bak3", name + u".bak3");
    files.Check(path, u"Backup 2 of " + name);
  }
  EXPECT_GT(files.Checked(), 1000);
  EXPECT_GT(files.Matched(), files.Checked() / 3);
}

TEST(SharedFileMasks, ListsAreJudgedWhenFirstAsked) {
  // Assigning compiles nothing; the first question compiles and judges, with or without the runs' answer.
  const struct {
    std::u16string list;
    bool isRegex, present;
    std::u16string matched;  // a name that matches when the set is present
  } rows[] = {
      {kFileExclusions, true, true, u"a.bak"},
      {u"\\.bak(", true, false, u"a.bak("},  // does not parse
      {u"*.txt;*.do[ct]", false, true, u"x.DOC"},
  };
  for (const auto& r : rows) {
    for (const bool askFirst : {false, true}) {
      TSharedFileMasks set;
      set.AssignList(r.list, r.isRegex);
      if (askFirst) {
        EXPECT_EQ(set.Present(), r.present) << plat::Utf16ToUtf8(r.list);
      }
      EXPECT_FALSE(set.Matches(u"/d/plain.c", u"plain.c"));
      EXPECT_EQ(set.Matches(u"/d/" + r.matched, r.matched), r.present) << plat::Utf16ToUtf8(r.list);
      EXPECT_EQ(set.Present(), r.present) << plat::Utf16ToUtf8(r.list);
    }
  }
}

TEST(SharedFileMasks, NewListsReplaceTheOld) {
  TSharedFileMasks set;
  set.AssignList(kFileExclusions, true);
  EXPECT_TRUE(set.Matches(u"/d/a.bak", u"a.bak"));
  set.AssignList(kFolderExclusions, true);
  EXPECT_FALSE(set.Matches(u"/d/a.bak", u"a.bak"));
  EXPECT_TRUE(set.Matches(u"/d/.svn", u".svn"));
  set.AssignList(u"(", true);  // an unusable list leaves the set absent, not the old lists in place
  EXPECT_FALSE(set.Present());
  EXPECT_FALSE(set.Matches(u"/d/.svn", u".svn"));
  set.AssignList(kFolderExclusions, true);
  EXPECT_TRUE(set.Matches(u"/d/.svn", u".svn"));
  set.AssignList(u"", true);
  EXPECT_FALSE(set.Present());
}

TEST(SharedFileMasks, ExtensionListsAnswerAsTheirPatterns) {
  // Tagged lists of plain extensions are answered from their table; the compiled patterns alone (the shortcut
  // off) must agree, tags included, also for the names the table leaves to them.
  static int zip = 1, tgz = 2;
  const std::vector<TMaskList> lists = {{u"*.zip;*.ja[rv]", &zip}, {u"*.tar.gz;*.tgz", &tgz}};
  TSharedFileMasks set;
  set.Assign(lists, false);
  const bool saved = FileMaskShortcut.exchange(false);
  auto plain = std::make_unique<TFileMasks>();
  plain->BeginMasks(false);
  for (const TMaskList& l : lists) plain->AddMasks(l.Masks, l.Tag);
  plain->FinishMasks();
  FileMaskShortcut = saved;
  EXPECT_TRUE(set.Present());
  const std::u16string names[] = {u"a.zip",  u"A.ZIP",     u"a.jar",   u"a.jav",      u"a.jaz", u"x.tar.gz",
                                  u"x.gz",   u"x.TGZ",     u".zip",    u"zip",        u"",      u"caf\u00e9.zip",
                                  u"\u00e9", u"a.zip.bak", u"d/a.zip", u"a.zip\u212a"};
  for (const auto& name : names) {
    void* tag = nullptr;
    const bool got = set.Matches(u"/d/" + name, name, &tag);
    FileMaskShortcut = false;
    const bool want = plain->Matches(u"/d/" + name, name);
    FileMaskShortcut = saved;
    EXPECT_EQ(got, want) << plat::Utf16ToUtf8(name);
    EXPECT_EQ(tag, want ? plain->MatchedTag : nullptr) << plat::Utf16ToUtf8(name);
  }
}

}  // namespace
