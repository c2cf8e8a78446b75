// The list of installed navigation schemes: two folders, a user scheme hiding a program one, portable mode,
// sorting with duplicates, masks, lookups, and schemes loaded and compiled on first use.
#include <gtest/gtest.h>

#include "editorfeatures/FileNavigator.h"
#include "editorfeatures/FileNavigatorList.h"
#include "filenavigator_fixtures.h"
#include "platform/strings.h"
#include "support/TestFolders.h"

using namespace fns;

namespace {

std::string N(const std::u16string& s) { return plat::Utf16ToUtf8(s); }
std::u16string Folder(const std::filesystem::path& P) { return plat::FileNameToUnicode(P.string()); }

std::string Named(const std::string& Name, const std::string& Masks, int Version = 2) {
  Scheme s = IndentScheme(Version);
  s.name = Name;
  s.masks = Masks;
  return s.Text();
}

}  // namespace

TEST(FileNavigatorList, TwoFoldersSortedByName) {
  testsupport::TTempFolder temp;
  const auto user = temp.Path() / "user", program = temp.Path() / "program";
  WriteFile(user / "shared.vqfns", Named("Beta", "*.b"));
  WriteFile(program / "shared.vqfns", Named("Program copy", "*.p"));
  WriteFile(program / "alpha.vqfns", Named("alpha", "*.a;*.aa;", 1));
  WriteFile(program / "twin1.vqfns", Named("Twin", "*.pas"));
  WriteFile(user / "twin2.vqfns", Named("twin", ""));
  WriteFile(program / "v3.vqfns", "VQFNS\r\n3\r\n\r\nToo new\r\n*.n\r\n");
  WriteFile(program / "v0.vqfns", "VQFNS\r\n0\r\n\r\nToo old\r\n*.n\r\n");
  WriteFile(program / "junk.vqfns", "junk");
  WriteFile(program / "short.vqfns", "VQFNS\r\n2\r\n");
  WriteFile(program / "notes.txt", Named("Not a scheme file", "*.x"));
  WriteFile(program / ".hidden.vqfns", Named("Hidden", "*.h"));
  TFileNavigatorList list(Folder(user), Folder(program));
  std::string names;
  for (int32_t i = 0; i < list.GetCount(); ++i) names += N(list.GetName(i)) + "|" + N(list.GetFileMasks(i)) + " ";
  // Case ignored in the order, both twins kept; a semicolon ends every non-empty mask list.
  EXPECT_EQ(names, "alpha|*.a;*.aa; Beta|*.b; twin| Twin|*.pas; ");
  const int32_t shared = list.IndexOfFile(u"shared.vqfns");
  ASSERT_GE(shared, 0);
  EXPECT_EQ(list.GetName(shared), u"Beta");
  EXPECT_TRUE(list.IsUserScheme(shared));
  const int32_t alpha = list.IndexOfFile(u"alpha.vqfns");
  ASSERT_GE(alpha, 0);
  EXPECT_FALSE(list.IsUserScheme(alpha));
  EXPECT_EQ(list.GetFileName(alpha), u"alpha.vqfns");
  EXPECT_EQ(list.IndexOfFile(list.GetPath(alpha)), alpha);
  EXPECT_EQ(list.IndexOfFile(u"ALPHA.vqfns"), -1);  // paths compare exactly
  EXPECT_EQ(list.IndexOfFile(u"v3.vqfns"), -1);

  // Portable mode: the program folder alone, every scheme counts as the user's.
  TFileNavigatorList portable(u"", Folder(program));
  EXPECT_EQ(portable.GetCount(), 3);
  EXPECT_EQ(portable.GetName(portable.IndexOfFile(u"shared.vqfns")), u"Program copy");
  EXPECT_TRUE(portable.IsUserScheme(0));

  // Rescan sees a new file and forgets a removed one.
  WriteFile(user / "gamma.vqfns", Named("Gamma", "*.g"));
  std::filesystem::remove(user / "shared.vqfns");
  list.Rescan();
  EXPECT_GE(list.IndexOfFile(u"gamma.vqfns"), 0);
  EXPECT_EQ(list.GetName(list.IndexOfFile(u"shared.vqfns")), u"Program copy");
}

TEST(FileNavigatorList, SchemesCompileOnFirstUseAndRetryAfterFailure) {
  testsupport::TTempFolder temp;
  const auto folder = temp.Path() / "schemes";
  Scheme bad = IndentScheme(2);
  bad.name = "Bad";
  bad.layouts[0].els[0].regex = "(unclosed";
  WriteFile(folder / "bad.vqfns", bad.Text());
  WriteFile(folder / "good.vqfns", BraceScheme(2).Text());
  TFileNavigatorList list(u"", Folder(folder));
  ASSERT_EQ(list.GetCount(), 2);
  const int32_t good = list.IndexOfFile(u"good.vqfns");
  TFileNavigatorParser* p = list.GetParser(good);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->Compiled);
  EXPECT_EQ(p, list.GetParser(good));  // kept and shared
  const int32_t badIndex = list.IndexOfFile(u"bad.vqfns");
  EXPECT_EQ(list.GetParser(badIndex), nullptr);
  // Mend the file: the next call compiles it.
  WriteFile(folder / "bad.vqfns", Named("Bad", "*.b"));
  EXPECT_NE(list.GetParser(badIndex), nullptr);
  // A listed file that has become too new: the load error reaches the caller, with the file's name.
  WriteFile(folder / "good.vqfns", "VQFNS\r\n3\r\n");
  const std::u16string goodName = p->SchemeName();
  list.Rescan();
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(p->SchemeName(), goodName) << "a parser an editor still holds outlives the rescan";
  Scheme later = BraceScheme(2);
  WriteFile(folder / "later.vqfns", later.Text());
  list.Rescan();
  WriteFile(folder / "later.vqfns", "VQFNS\r\n3\r\n");
  try {
    list.GetParser(list.IndexOfFile(u"later.vqfns"));
    ADD_FAILURE();
  } catch (const Exception& x) {
    EXPECT_NE(N(x.Message()).find("The file later.vqfns was created with a more recent version"), std::string::npos);
  }
}
