// File masks: wildcard and regex mask lists, separators and quotes, name and path masks with "/" and "\"
// alike, tagged lists, stored errors, and two threads compiling masks at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pattern/VQFileMasks.h"
#include "pattern/VQPatternMatcher.h"
#include "pattern/VQWildcardParser.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

std::u16string W(const std::string& s) { return plat::Utf8ToUtf16(s); }

struct MaskCase {
  const char* masks;
  bool isRegex;
  const char* path;  // the name is the part after the last "/" or "\"
  bool want;
};

std::u16string NameOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

TEST(FileMasks, Matches) {
  const MaskCase cases[] = {
      {"*.txt;*.doc", false, "A.TXT", true},
      {"*.txt;*.doc", false, "b.Doc", true},
      {"*.txt;*.doc", false, "a.txt.bak", false},
      {"*.txt,*.doc:*.htm?", false, "x.html", true},
      {"*.txt\n*.doc\r\n*.c", false, "x.c", true},
      {"*.txt, *.doc", false, "x.doc", true},   // spaces before a mask are layout
      {"\" x\"", false, " x", true},            // unless quoted
      {"\"a;b\".txt", false, "a;b.txt", true},  // a quoted separator is one mask
      {"\"a;b\".txt", false, "b.txt", false},
      {"*.a;;b", false, "x.a", true},  // ";b" is the second mask
      {"*.a;;b", false, ";b", true},
      {"*.a;;b", false, "b", false},
      {";*.c", false, "", true},  // a separator at the very start ends an empty mask
      {"src\\*.c", false, "src/a.c", true},
      {"src\\*.c", false, "src\\a.c", true},
      {"src/*.c", false, "src\\a.c", true},
      {"src\\*.c", false, "lib/a.c", false},
      {"src\\*.c;*.h", false, "lib/a.h", true},
      {"[/]x*", false, "\\xy", true},
      {"\\.txt$;^read", true, "notes.txt", true},
      {"\\.txt$;^read", true, "README", true},
      {"\\.txt$;^read", true, "a.txt.bak", false},
      {"\\.txt", true, "a.txt.bak", true},  // regex masks are not anchored
      {"src\\\\.*\\.c$", true, "src/x.c", true},
      {"src\\/.*\\.c$", true, "src\\x.c", true},
      {"src[/]x", true, "src\\x", true},
      {"src\\x2fx", true, "src\\x", true},
      {"a|b;c", true, "xbx", true},
      {"\\.c$;", true, "x.h", false},  // an empty last mask adds nothing
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(std::string(c.masks) + " on " + c.path);
    std::unique_ptr<TFileMasks> masks = TFileMasks::CreateFrom(W(c.masks), c.isRegex);
    ASSERT_TRUE(masks->Valid) << plat::Utf16ToUtf8(masks->ErrorMessage);
    ASSERT_TRUE(masks->HasMasks());
    const std::u16string path = W(c.path);
    EXPECT_EQ(masks->Matches(path, NameOf(path)), c.want);
  }
}

TEST(FileMasks, PathMasksGoToThePathPattern) {
  std::unique_ptr<TFileMasks> masks = TFileMasks::CreateFrom(u"src\\*.c;*.h", false);
  EXPECT_NE(masks->NameMatcher.Pattern, nullptr);
  EXPECT_NE(masks->PathMatcher.Pattern, nullptr);
  masks->SetMasks(u"src/*.c", false);
  EXPECT_EQ(masks->NameMatcher.Pattern, nullptr);
  EXPECT_NE(masks->PathMatcher.Pattern, nullptr);
  // The name "a.c" alone is not under src.
  EXPECT_FALSE(masks->Matches(u"a.c", u"a.c"));
  // Groups are numbered per list, not per mask: "(b)" is group 2. The path mask's groups move along with it.
  masks->SetMasks(u"(a)/\\1;(b)\\2", true);
  ASSERT_TRUE(masks->Valid);
  EXPECT_TRUE(masks->Matches(u"x/a/a", u"a"));
  EXPECT_TRUE(masks->Matches(u"bb", u"bb"));
  EXPECT_FALSE(masks->Matches(u"a/b", u"b"));
}

struct ErrorCase {
  const char* masks;
  bool isRegex;
  std::u16string message;
  int start, end;  // in bytes of the UTF-16 text
};

TEST(FileMasks, ErrorsAreStored) {
  const ErrorCase cases[] = {
      {"(a;b)", true, u"The regex has 1 more opening round bracket than closing round brackets", 4, 4},
      {"a\n(b", true, u"The regex has 1 more opening round bracket than closing round brackets", 8, 8},
      {"[z-a]*", false,
       u"Inverted character class ranges are not supported.  Specify the character with the lowest ASCII/Unicode "
       u"index first.",
       6, 8},
      {"*.c;[ab", false, u"The character class [ab does not have a closing bracket", 8, 14},
      {"\\.c;\\1", true, u"Backreference to undefined numbered capturing group 1", 8, 12},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.masks);
    std::unique_ptr<TFileMasks> masks = TFileMasks::CreateFrom(W(c.masks), c.isRegex);
    EXPECT_FALSE(masks->Valid);
    EXPECT_FALSE(masks->HasMasks());
    EXPECT_EQ(masks->ErrorMessage, c.message);
    EXPECT_EQ(masks->ErrorStart, c.start);
    EXPECT_EQ(masks->ErrorEnd, c.end);
    // A later good list clears the error.
    masks->SetMasks(c.isRegex ? u"\\.c$" : u"*.c", c.isRegex);
    EXPECT_TRUE(masks->Valid);
    EXPECT_TRUE(masks->ErrorMessage.empty());
  }
}

TEST(FileMasks, EmptyListHasNoMasks) {
  for (bool isRegex : {false, true}) {
    std::unique_ptr<TFileMasks> masks = TFileMasks::CreateFrom(u"", isRegex);
    EXPECT_TRUE(masks->Valid);
    EXPECT_FALSE(masks->HasMasks());
    EXPECT_FALSE(masks->Matches(u"a", u"a"));
  }
}

TEST(FileMasks, TaggedListsReportTheirTag) {
  for (bool isRegex : {false, true}) {
    SCOPED_TRACE(isRegex);
    TFileMaskIndex first(1), second(2), third(3);
    TFileMasks masks;
    masks.BeginMasks(isRegex);
    masks.AddMasks(isRegex ? u"\\.c$;\\.h$" : u"*.c;*.h", &first);
    masks.AddMasks(isRegex ? u"^doc/" : u"doc\\*", &second);
    // A separator at the start of a later list belongs to its first mask.
    masks.AddMasks(isRegex ? u"^read" : u";read*", &third);
    masks.FinishMasks();
    ASSERT_TRUE(masks.Valid);
    struct {
      const char16_t *path, *name;
      void* tag;
    } cases[] = {{u"x/a.h", u"a.h", &first},
                 {u"doc/a.txt", u"a.txt", &second},
                 {u"doc/a.c", u"a.c", &first},
                 {isRegex ? u"readme" : u";readme", isRegex ? u"readme" : u";readme", &third},
                 {u"x/a.txt", u"a.txt", nullptr}};
    for (const auto& c : cases) {
      EXPECT_EQ(masks.Matches(c.path, c.name), c.tag != nullptr) << plat::Utf16ToUtf8(c.path);
      EXPECT_EQ(masks.MatchedTag, c.tag) << plat::Utf16ToUtf8(c.path);
    }
  }
}

TEST(FileMasks, FailingListDiscardsEarlierListsAndTheNextBuildIsClean) {
  int tag = 0;
  TFileMasks masks;
  masks.BeginMasks(false);
  masks.AddMasks(u"*.c", &tag);
  masks.AddMasks(u"[b", &tag);
  EXPECT_FALSE(masks.Valid);
  masks.AddMasks(u"*.h", &tag);
  masks.FinishMasks();
  EXPECT_TRUE(masks.Valid);
  EXPECT_FALSE(masks.Matches(u"a.c", u"a.c"));
  EXPECT_TRUE(masks.Matches(u"a.h", u"a.h"));
  // An object destroyed in the middle of a build leaves the compiler clean and unlocked.
  {
    TFileMasks abandoned;
    abandoned.BeginMasks(true);
    abandoned.AddMasks(u"x", &tag);
  }
  std::unique_ptr<TFileMasks> later = TFileMasks::CreateFrom(u"y", true);
  EXPECT_FALSE(later->Matches(u"x", u"x"));
  EXPECT_TRUE(later->Matches(u"y", u"y"));
}

// Panels, the undo manager and file-selection readers compile masks on their own threads; the compilers
// are shared, so compiling must be serialised.
TEST(FileMasks, ThreadsCompileAtOnce) {
  std::atomic<int> failures{0};
  auto work = [&](int id) {
    for (int i = 0; i < 200; ++i) {
      const bool isRegex = (i + id) % 2 == 0;
      const std::u16string ext = W("e" + std::to_string(id) + "x" + std::to_string(i));
      TFileMaskIndex a(1), b(2);
      TFileMasks masks;
      masks.BeginMasks(isRegex);
      masks.AddMasks(isRegex ? u"\\." + ext + u"$" : u"*." + ext, &a);
      masks.AddMasks(isRegex ? u"^dir/" : u"dir/*", &b);
      masks.FinishMasks();
      auto single = TFileMasks::CreateFrom(isRegex ? u"\\." + ext + u"$" : u"*." + ext, isRegex);
      const std::u16string name = u"f." + ext;
      if (!masks.Matches(u"x/" + name, name) || masks.MatchedTag != &a) ++failures;
      if (!masks.Matches(u"dir/q", u"q") || masks.MatchedTag != &b) ++failures;
      if (masks.Matches(u"f.other", u"f.other")) ++failures;
      if (!single->Matches(name, name) || single->Matches(u"f.zz", u"f.zz")) ++failures;
    }
  };
  std::vector<std::thread> threads;
  for (int id = 0; id < 4; ++id) threads.emplace_back(work, id);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace

namespace {

THookCode CountMatch(void* count, TBackTrackInfo&) {
  ++*static_cast<int*>(count);
  return kHookContinue;
}

// Searches with the pattern itself (a copy would not carry the masks' callbacks) and hands it back.
bool Search(std::unique_ptr<TPattern>& pattern, const std::u16string& text) {
  if (!pattern) return false;
  TPatternMatcher m(std::move(pattern));
  TVQEditorDataUnicodeString data(text);
  const bool found = m.FindFirst(&data);
  m.ReleaseData();
  pattern = std::move(m.Pattern);
  return found;
}

}  // namespace

// The buffer form compiles only the range given (in bytes of the buffer), and its errors carry positions
// of the buffer, so an input box can mark the faulty part of its own text.
TEST(FileMasks, BufferFormCompilesTheRangeOnly) {
  // "[[" and "]]" around the list: outside the range they must not be read (an open "[" would fail).
  const std::u16string text = u"[[*.c;src\\*.h]]";
  const int64_t start = 2 * 2, end = static_cast<int64_t>(text.size() - 2) * 2;
  int count = 0;
  {
    TVQEditorDataUnicodeString data(text);
    TWildcardParserMask parser(false);
    parser.AddMasks(&data, start, end, nullptr, &CountMatch, &count);
    std::unique_ptr<TPattern> name, path;
    parser.FinishMasks(name, path);
    EXPECT_TRUE(Search(name, u"A.C"));
    EXPECT_FALSE(Search(name, u"a.h"));
    EXPECT_TRUE(Search(path, u"src/a.h"));
    EXPECT_FALSE(Search(path, u"lib/a.h"));
  }
  {
    const std::u16string regexText = u"((\\.c$;^src/.*\\.h$))";
    TVQEditorDataUnicodeString data(regexText);
    TRegexParserMask parser;
    parser.AddMasks(&data, 2 * 2, static_cast<int64_t>(regexText.size() - 2) * 2, nullptr, &CountMatch, &count);
    std::unique_ptr<TPattern> name, path;
    parser.FinishMasks(name, path);
    EXPECT_TRUE(Search(name, u"a.c"));
    EXPECT_TRUE(Search(path, u"src\\x\\a.h"));
    EXPECT_FALSE(Search(path, u"lib/a.h"));
  }
  EXPECT_GT(count, 0);  // the masks' ends called back
  // An error inside the range is reported at its place in the buffer.
  const std::u16string bad = u"xx*.c;[z-a]yy";
  TVQEditorDataUnicodeString data(bad);
  TWildcardParserMask parser(false);
  try {
    parser.AddMasks(&data, 2 * 2, static_cast<int64_t>(bad.size() - 2) * 2, nullptr, &CountMatch, &count);
    FAIL() << "no error";
  } catch (const EWildcardParser& e) {
    EXPECT_GE(e.StartPos, 6 * 2);
    EXPECT_LE(e.EndPos, 11 * 2);
    EXPECT_LT(e.StartPos, e.EndPos);
  }
}
