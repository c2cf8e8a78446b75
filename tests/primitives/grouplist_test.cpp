// Tests of the capturing-group list: what counts as a capturing group and which names are listed, in the
// plain and the free-spacing mode, over strings, buffer ranges and delimited lists; and that regexes cut off
// while typing never make it fail.
#include <gtest/gtest.h>

#include <random>

#include "platform/strings.h"
#include "primitives/VQRegexGroupList.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

std::u16string W(const std::string& s) { return plat::Utf8ToUtf16(s); }

// "count: name,name".
std::string Listed(int32_t count, const std::vector<std::u16string>& names) {
  std::string s = std::to_string(count) + ":";
  for (size_t i = 0; i < names.size(); ++i) s += (i ? "," : " ") + plat::Utf16ToUtf8(names[i]);
  return s;
}

std::string Groups(const std::string& regex, bool freeSpacing = false) {
  int32_t count = -1;
  std::vector<std::u16string> names;
  RegexParserGroupList().ListGroupsInString(count, &names, freeSpacing, W(regex));
  return Listed(count, names);
}

struct TRow {
  const char* regex;
  const char* plain;       // count and names without free spacing
  const char* freeSpaced;  // and with it
};

const TRow kRows[] = {
    {"", "0:", "0:"},
    {"(a)(?:b)(?<x>c)(?=d)", "2: x", "2: x"},
    {"[(]", "0:", "0:"},
    {"\\(", "0:", "0:"},
    {"(?#(x))", "0:", "0:"},
    {"# (x)", "1:", "0:"},
    {"# (x)\n(y)", "2:", "1:"},
    {"(?n)(a)", "1:", "1:"},
    // Each syntax of named groups; duplicate names are listed twice.
    {"(?<first>a)(?'second'b)(?P<third>c)", "3: first,second,third", "3: first,second,third"},
    {"(?<n>a)|(?<n>b)", "2: n,n", "2: n,n"},
    {"(?<名前>a)", "1: 名前", "1: 名前"},
    // Forms that open no capturing group.
    {"(?>a)(?!b)(?<=c)(?<!d)(?i)(?i:e)(?(1)f|g)(?(?=h)i)", "0:", "0:"},
    {"\\Q(a)\\E(b)", "1:", "1:"},
    {"\\k<x>(?P=x)\\1", "0:", "0:"},
    // Classes, nested by subtraction; a "]" first in a class is a member.
    {"[a-z-[(]](b)", "1:", "1:"},
    {"[]()](c)[^]](d)", "2:", "2:"},
    {"[[:alpha:](](e)", "1:", "1:"},
    {"a]()", "1:", "1:"},
    // Whitespace between "(" and "?" joins them only in free-spacing mode.
    {"( ?:a)", "1:", "0:"},
    {"a* ?(b)", "1:", "1:"},
    {"((a)(b(c)))", "4:", "4:"},
    // Cut off while typing.
    {"(", "1:", "1:"},
    {"(?", "0:", "0:"},
    {"(?<na", "0:", "0:"},
    {"(?<name>", "1: name", "1: name"},
    {"[(", "0:", "0:"},
    {"(a)[", "1:", "1:"},
    {"\\", "0:", "0:"},
    {"(?#", "0:", "0:"},
    {"\\Q(", "0:", "0:"},
    {"(?P<", "0:", "0:"},
};

TEST(GroupList, CountsAndNames) {
  for (const TRow& row : kRows) {
    EXPECT_EQ(Groups(row.regex), row.plain) << row.regex;
    EXPECT_EQ(Groups(row.regex, true), row.freeSpaced) << row.regex << " (free spacing)";
  }
}

TEST(GroupList, ReadsOnlyTheRangeAndKeepsNoState) {
  TVQEditorDataUnicodeString data(u"(a)[(b)](c)");
  int32_t count = -1;
  std::vector<std::u16string> names{u"kept"};
  TRegexParserGroupList& lister = RegexParserGroupList();
  lister.ListGroups(count, &names, false, 2 * 8, 2 * 3, &data);  // "[(b)]" only
  EXPECT_EQ(count, 0);
  lister.ListGroups(count, &names, false, 2 * 11, 2 * 4, &data);  // "(b)](c)": a class cut open is not read
  EXPECT_EQ(count, 2);
  EXPECT_EQ(names, std::vector<std::u16string>{u"kept"});  // appended to, never cleared
  EXPECT_EQ(lister.Names, nullptr);
  lister.ListGroups(count, nullptr, false, data.Size, 0, &data);
  EXPECT_EQ(count, 2);
}

TEST(GroupList, DelimitedLists) {
  const auto list = [](const std::string& text, const std::string& termEnd, const std::string& item) {
    int32_t count = -1;
    std::vector<std::u16string> names;
    RegexParserGroupList().ListGroupsInListString(count, &names, false, W(termEnd), W(item), W(text));
    return Listed(count, names);
  };
  EXPECT_EQ(list("(a)=x\r\n(b)(c)", "=", "\r\n"), "3:");
  // What follows the term end is a replacement and is not read.
  EXPECT_EQ(list("(?<a>x)=(y)\r\n(?<b>z)=(w)", "=", "\r\n"), "2: a,b");
  EXPECT_EQ(list("(?<a>x)=(y)\r\n(?<b>z)=(w)", "", "\r\n"), "4: a,b");
  // No item delimiter: one item; empty items and a trailing delimiter are harmless.
  EXPECT_EQ(list("(a)|(b)", "", ""), "2:");
  EXPECT_EQ(list(";;(a);", "", ";"), "1:");
  EXPECT_EQ(list("(a)::(b)::", "", "::"), "2:");
  // A class left open in one item does not swallow the next one.
  EXPECT_EQ(list("[(a)\n(b)", "", "\n"), "1:");
  // Several-character delimiters.
  EXPECT_EQ(list("(a)=>(b)<->(c)=>d", "=>", "<->"), "2:");

  TVQEditorDataUnicodeString data(u"xx(a)\n(b)\n(c)yy");
  int32_t count = -1;
  RegexParserGroupList().ListGroupsInList(count, nullptr, false, u"", u"\n", 2 * 13, 2 * 2, &data);
  EXPECT_EQ(count, 3);
  RegexParserGroupList().ListGroupsInList(count, nullptr, false, u"", u"\n", 2 * 9, 2 * 6, &data);
  EXPECT_EQ(count, 1);
}

TEST(GroupList, NeverFailsOnAnyText) {
  const std::u16string alphabet = u"()[]\\?<>'P=#:!-^{}|*+QEkx1 \nna";
  std::mt19937 random(10143);
  for (int round = 0; round < 2000; ++round) {
    std::u16string regex(random() % 24, u' ');
    for (auto& c : regex) c = alphabet[random() % alphabet.size()];
    int32_t count = -1;
    std::vector<std::u16string> names;
    EXPECT_NO_THROW(RegexParserGroupList().ListGroupsInString(count, &names, round % 2 == 1, regex));
    // Every "(" opens at most one group, and every name belongs to a counted group.
    EXPECT_LE(count, static_cast<int32_t>(std::count(regex.begin(), regex.end(), u'(')));
    EXPECT_LE(static_cast<int32_t>(names.size()), count);
  }
}

}  // namespace
