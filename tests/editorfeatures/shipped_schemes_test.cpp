// The schemes that ship beside the programs (schemes/ of the source tree): every colouring scheme is listed,
// loads and colours a sample of its kind (data/schemes) so that each of its elements colours something there (an
// element whose expression fails, can never match, or is always beaten by an earlier one shows up as missing);
// every navigation scheme loads and compiles; and the sample files' names pick these schemes by default.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "editorfeatures/CustomScheme.h"
#include "editorfeatures/CustomSchemeList.h"
#include "editorfeatures/FileNavigator.h"
#include "editorfeatures/FileNavigatorList.h"
#include "editorfeatures/SchemeDefaults.h"
#include "editorfeatures/customscheme_fixtures.h"
#include "platform/strings.h"
#include "support/TestFolders.h"
#include "support/TestPaths.h"

namespace shipped_schemes_test {

namespace {

namespace fs = std::filesystem;

fs::path SchemeFolder() { return fs::path(TARVEX_TEST_DATA) / ".." / ".." / ".." / "schemes"; }
fs::path SampleFolder() { return fs::path(TARVEX_TEST_DATA) / "schemes"; }
std::u16string U(const fs::path& P) { return plat::FileNameToUnicode(P.string()); }

std::string Bytes(const fs::path& P) {
  std::ifstream in(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ShippedSchemes, EachColouringSchemeColoursItsSampleWithEveryElement) {
  testsupport::TTempFolder user;
  TCSCSList list(U(user.Path()), U(SchemeFolder()));
  int samples = 0;
  for (const fs::directory_entry& sample : fs::directory_iterator(SampleFolder())) {
    ++samples;
    const std::string key = sample.path().stem().string();
    SCOPED_TRACE(sample.path().filename().string());
    const int32_t index = DefaultSchemeIndex(list, U(sample.path()));
    ASSERT_GE(index, 0);
    EXPECT_EQ(plat::Utf16ToUtf8(list.GetFileName(index)), key + ".vqcscs");
    TCSCSParser* parser = list.GetParser(index);
    ASSERT_NE(parser, nullptr);
    cscs::Colored coloured(*parser, Bytes(sample.path()));
    coloured.ParseAll();
    std::set<int32_t> used;
    {
      TSyntaxDataLock lock(*coloured.Data);
      for (int32_t i = 0; i < coloured.Data->RunCount(); ++i) used.insert(coloured.Data->GetRun(i).Color);
    }
    for (const auto& sub : parser->SubSchemes)
      for (size_t e = 0; e < sub->Elements.size(); ++e) {
        const int32_t colour = sub->FirstColorIndex + static_cast<int32_t>(e) + 1;
        EXPECT_TRUE(used.count(colour)) << "element never colours: " << plat::Utf16ToUtf8(parser->GetColorName(colour));
      }
  }
  // One sample per scheme, and nothing else in the folder.
  EXPECT_EQ(samples, list.GetCount());
  EXPECT_GE(list.GetCount(), 17);
}

TEST(ShippedSchemes, EachNavigationSchemeCompilesAndIsTheDefaultOfItsKind) {
  testsupport::TTempFolder user;
  TFileNavigatorList list(U(user.Path()), U(SchemeFolder()));
  ASSERT_GE(list.GetCount(), 5);
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    TFileNavigatorParser* parser = list.GetParser(i);
    ASSERT_NE(parser, nullptr) << plat::Utf16ToUtf8(list.GetFileName(i));
    EXPECT_TRUE(parser->Compiled);
  }
  const struct {
    const char* File;
    const char* Scheme;  // empty: none
  } cases[] = {{"c-cpp.cpp", "c-cpp.vqfns"},
               {"/src/lib/main.h", "c-cpp.vqfns"},
               {"python.py", "python.vqfns"},
               {"html.html", "html-xml.vqfns"},
               {"xml.xml", "html-xml.vqfns"},
               {"markdown.md", "markdown.vqfns"},
               {"ini.ini", "ini.vqfns"},
               {"notes.txt", ""},
               {"Makefile", ""}};
  for (const auto& c : cases) {
    const int32_t index = DefaultSchemeIndex(list, plat::Utf8ToUtf16(c.File));
    EXPECT_EQ(index < 0 ? std::string() : plat::Utf16ToUtf8(list.GetFileName(index)), c.Scheme) << c.File;
  }
}

TEST(SchemeDefaults, TheFirstMatchingListWinsAndAFaultyListMatchesNothing) {
  const std::vector<std::u16string> lists{u"*.c;*.h;", u"", u"*.[;", u"*.h;*.hpp;", u"*.txt;"};
  const struct {
    const char16_t* File;
    int32_t Want;
  } cases[] = {{u"main.c", 0}, {u"/a/b/x.h", 0}, {u"x.hpp", 3}, {u"dir.c/readme.txt", 4}, {u"x.cpp", -1}, {u"", -1}};
  for (const auto& c : cases) EXPECT_EQ(FirstMatchingMasks(lists, c.File), c.Want) << plat::Utf16ToUtf8(c.File);
  EXPECT_EQ(FirstMatchingMasks({}, u"main.c"), -1);
}

}  // namespace

}  // namespace shipped_schemes_test
