// Entity names to code points and back, the bounds-checked reference writer, and the whole table
// compared with Python's html.entities as an independent source.
#include "text/HTMLentities.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>

namespace {

std::string NameOf(uint16_t cp) {
  std::string name = "stale";  // the out parameter is always replaced
  CodePointToHTMLEntity(cp, name);
  return name;
}

}  // namespace

TEST(HTMLEntities, NamesAndCodePoints) {
  struct Row {
    const char* name;
    int codePoint;
  } rows[] = {
      {"nbsp", 160},     {"yuml", 255},   {"Yuml", 376},  {"euro", 8364},   {"thetasym", 977},
      {"alefsym", 8501}, {"zwnj", 8204},  {"zwj", 8205},  {"Dagger", 8225}, {"dagger", 8224},
      {"Prime", 8243},   {"prime", 8242}, {"lArr", 8656}, {"larr", 8592},   {"fnof", 402},
      {"diams", 9830},   {"AElig", 198},  {"OElig", 338}, {"iexcl", 161},   {"szlig", 223},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(HTMLEntityToCodePoint(r.name), r.codePoint);
    EXPECT_EQ(NameOf(static_cast<uint16_t>(r.codePoint)), r.name);
  }
}

TEST(HTMLEntities, UnknownNamesAndNamelessCodePoints) {
  // Markup entities, a non-HTML-4.01 name, wrong case, the empty name, a prefix and an extension of a
  // real name, and names that do not start with a letter.
  for (const char* name : {"quot", "amp", "lt", "gt", "apos", "NBSP", "Amp", "Nbsp", "", "nbs", "nbspx", "euro;",
                           "&euro", "1", "_nbsp", "\xC3\xA9"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(HTMLEntityToCodePoint(name), -1);
  }
  EXPECT_EQ(HTMLEntityToCodePoint(std::string_view("nbsp\0", 5)), -1);
  for (int cp : {0, 34, 38, 39, 60, 62, 65, 159, 0x100, 0x2667, 0xFFFF}) {
    SCOPED_TRACE(cp);
    EXPECT_EQ(NameOf(static_cast<uint16_t>(cp)), "");
  }
}

TEST(HTMLEntities, TableIsOneToOneWithTheStatedRanges) {
  int total = 0, latin1 = 0, below = 0, above = 0;
  for (int cp = 0; cp <= 0xFFFF; ++cp) {
    std::string name = NameOf(static_cast<uint16_t>(cp));
    if (name.empty()) continue;
    ++total;
    latin1 += cp >= 0xA0 && cp <= 0xFF;
    below += cp < 0xA0;
    above += cp > 0x2666;
    EXPECT_EQ(HTMLEntityToCodePoint(name), cp) << name;
    EXPECT_LE(name.size(), kMaxHTMLEntityNameLength) << name;
  }
  EXPECT_EQ(total, 248);
  EXPECT_EQ(latin1, 96);
  EXPECT_EQ(below, 0);
  EXPECT_EQ(above, 0);
}

// Python's table is the HTML 4.01 set; ours must be exactly that set less quot, amp, lt and gt.
TEST(HTMLEntities, MatchesPythonHtmlEntities) {
  FILE* p = popen(
      "python3 -c 'import html.entities as h\nfor n, c in h.name2codepoint.items(): print(n, c)' 2>/dev/null", "r");
  if (!p) GTEST_SKIP() << "python3 is not available";
  std::map<std::string, int> python;
  char name[32];
  int cp;
  while (std::fscanf(p, "%31s %d", name, &cp) == 2) python[name] = cp;
  pclose(p);
  if (python.empty()) GTEST_SKIP() << "python3 is not available";
  ASSERT_EQ(python.size(), 252u);
  for (const auto& [n, c] : python) {
    SCOPED_TRACE(n);
    const bool markup = n == "quot" || n == "amp" || n == "lt" || n == "gt";
    EXPECT_EQ(HTMLEntityToCodePoint(n), markup ? -1 : c);
    EXPECT_EQ(NameOf(static_cast<uint16_t>(c)), markup ? "" : n);
  }
}

TEST(HTMLEntities, WriteEntityReferenceAdvancesAndRefusesWithoutRoom) {
  std::array<uint8_t, 16> bytes;
  bytes.fill('#');
  size_t count = 2;
  ASSERT_TRUE(WriteEntityReference(8364, bytes, count));
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "##&euro;########");

  // No name: nothing written, count unchanged.
  EXPECT_FALSE(WriteEntityReference('A', bytes, count));
  EXPECT_FALSE(WriteEntityReference('&', bytes, count));
  EXPECT_EQ(count, 8u);

  // "&thetasym;" needs 10 bytes: 8 remain, so it is refused and nothing is touched.
  EXPECT_FALSE(WriteEntityReference(977, bytes, count));
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "##&euro;########");

  // Exactly enough room fills the span to its end.
  count = 6;
  ASSERT_TRUE(WriteEntityReference(977, bytes, count));
  EXPECT_EQ(count, 16u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "##&eur&thetasym;");

  // A full span, and a count past its end, are refused.
  EXPECT_FALSE(WriteEntityReference(160, bytes, count));
  count = 100;
  EXPECT_FALSE(WriteEntityReference(160, bytes, count));
  EXPECT_EQ(count, 100u);
  EXPECT_FALSE(WriteEntityReference(160, std::span<uint8_t>(), count = 0));
}

TEST(HTMLEntities, ReservedRoomFitsEveryReference) {
  for (int cp = 0; cp <= 0xFFFF; ++cp) {
    std::array<uint8_t, kMaxHTMLEntityReferenceLength> bytes{};
    size_t count = 0;
    const std::string name = NameOf(static_cast<uint16_t>(cp));
    ASSERT_EQ(WriteEntityReference(static_cast<uint16_t>(cp), bytes, count), !name.empty()) << cp;
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(count)),
              name.empty() ? "" : "&" + name + ";");
  }
}
