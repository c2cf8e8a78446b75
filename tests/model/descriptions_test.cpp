// Descriptions, titles and summaries of actions: label alignment, the hex dump layout, abbreviations, term
// summaries, option lines and the titles of each action type.
#include <gtest/gtest.h>

#include <string>

#include "model/TarvexDescriptions.h"
#include "platform/strings.h"

using namespace std::literals;

namespace {

std::string U8(const std::u16string& S) { return plat::Utf16ToUtf8(S); }

// The fields are set again after Reset so that an expected text does not depend on the values
// Reset picks for them. With no backup and no context, a test sets just the fields whose lines it
// checks.
std::unique_ptr<TTarvexAction> NewAction(TActionType Type) {
  auto A = std::make_unique<TTarvexAction>();
  A->Reset();
  A->ActionType = Type;
  A->BackupType = btNone;
  A->SearchType = stLiteral;
  A->Context.ContextType = ctNone;
  return A;
}

TEST(Descriptions, LabelWidthAndLabelledLines) {
  EXPECT_EQ(DescriptionLabelWidth(), 17);
  // Labels are right-aligned in 17 columns: "Sort" has 4 letters, so 13 blanks come first. The
  // colon and blank make 19 columns, the indent that continuation lines use in the tests below. A
  // longer label, such as the 22 characters of "What to search through", is not cut and pushes its
  // value to the right.
  EXPECT_EQ(U8(LabelledLine(u"Sort", u"x")), "             Sort: x");
  EXPECT_EQ(U8(LabelledLine(u"What to search through", u"x")), "What to search through: x");
}

TEST(Descriptions, HexDumpLayout) {
  EXPECT_EQ(U8(HexDump("")), "");
  // The text column starts at column 51: 16 bytes take 32 digits, 15 blanks between them and one
  // more blank in the middle, then 3 blanks follow. Three bytes fill 8 columns, hence the padding
  // of 51 - 8. The control byte 01 shows as a middle dot, which is C2 B7 in UTF-8.
  EXPECT_EQ(U8(HexDump("AB\x01")), "41 42 01" + std::string(51 - 8, ' ') + "AB\xC2\xB7");
  std::string Bytes;
  // Seventeen bytes, 30 to 40 in hex, are one more than a line holds, so the last one must wrap.
  // On the second line the 2 digits and 49 blanks again add up to 51 columns before the "@".
  for (int I = 0; I < 17; ++I) Bytes += char(0x30 + I);
  const std::u16string Dump = HexDump(Bytes);
  const std::string Expected = "30 31 32 33 34 35 36 37  38 39 3A 3B 3C 3D 3E 3F   0123456789:;<=>?\r\n" +
                               std::string(19, ' ') + "40" + std::string(49, ' ') + "@";
  EXPECT_EQ(U8(Dump), Expected);
  // Exactly one full line has no continuation after it.
  EXPECT_EQ(HexDump(Bytes.substr(0, 16)).find(u"\r\n"), std::u16string::npos);
  // The s suffix makes a std::string of two bytes. Converted from a plain literal, the string
  // would end at the leading zero byte and be empty.
  EXPECT_EQ(U8(BytesToHex("\x00\xff"s)), "00FF");
}

TEST(Descriptions, Abbreviations) {
  const std::u16string Long(100, u'a');
  // Each expected size is the limit plus 3 for the dots: 90 + 3, 45 + 3 and 15 + 3 characters. A
  // text of exactly 90 characters is within the limit and comes back unchanged.
  EXPECT_EQ(AbbreviateText(Long).size(), 93u);
  EXPECT_EQ(AbbreviateText(Long, true).size(), 48u);
  EXPECT_EQ(AbbreviateText(Long, false, true).size(), 18u);
  EXPECT_EQ(AbbreviateText(Long.substr(0, 90)), Long.substr(0, 90));
  const std::string Bytes(50, 'A');
  // Byte limits count twice in the result because each byte gives two digits: 40 bytes make 80 +
  // 3, 20 bytes make 40 + 3, and 8 bytes make 16 digits and the dots.
  EXPECT_EQ(AbbreviateBytes(Bytes).size(), 83u);
  EXPECT_EQ(AbbreviateBytes(Bytes, true).size(), 43u);
  EXPECT_EQ(U8(AbbreviateBytes(Bytes, false, true)), "4141414141414141...");
  EXPECT_EQ(U8(AbbreviateBytes(Bytes.substr(0, 8), false, true)), "4141414141414141");
}

TEST(Descriptions, TermsSummaries) {
  auto A = NewAction(atReplace);
  A->SearchType = stRegexList;
  for (int I = 0; I < 8; ++I) {
    A->SearchTexts.push_back(u"term" + std::u16string(1, char16_t(u'0' + I)));
    A->ReplaceTexts.push_back(u"r");
    // Term 1 is disabled and still has to appear in the summary and in the step count.
    A->TextEnabled.push_back(I != 1);
    A->TextLabels.push_back(I == 2 ? u"a label longer than fifteen" : u"");
  }
  // Six of the eight terms are listed before the dots. A label takes the place of its term's text
  // and is cut to 15 characters, here ending in a blank before its own dots.
  EXPECT_EQ(U8(TermsSummary(*A, false)), "term0, term1, a label longer ..., term3, term4, term5, ... (8 steps)");
  // The lists stay filled on purpose. The search type alone decides which fields are read, so the
  // eight terms must vanish from the summary, as must "find" once the type is stHex.
  A->SearchType = stLiteral;
  A->SearchText = u"find";
  A->ReplaceText = u"repl";
  EXPECT_EQ(U8(TermsSummary(*A, true)), "find -> repl");
  EXPECT_EQ(U8(TermsSummary(*A, false)), "find");
  A->SearchType = stHex;
  A->SearchBytes = "\x01\x02";
  A->ReplaceBytes = "\x03";
  EXPECT_EQ(U8(TermsSummary(*A, true)), "0102 -> 03");
}

TEST(Descriptions, DeleteAndFindByName) {
  auto A = NewAction(atDelete);
  A->SearchText = u"x";
  A->DeleteType = dtSecond;
  const std::string D = U8(GetDescription(*A));
  // The inner find gives the first line break and + 2 steps over it, so the outer find gives the
  // second one and substr keeps two lines.
  EXPECT_EQ(D.substr(0, D.find("\r\n", D.find("\r\n") + 2)),
            "      Action type: Search and delete\r\nMatches to delete: Second and following matches");
  // 19 columns of label and 17 characters of "Search and delete" put the first break at 36.
  EXPECT_EQ(D.find("\r\n"), 36u);
  EXPECT_NE(D.find("\r\n      Search type: Literal text\r\n           Search: x"), std::string::npos) << D;
  EXPECT_FALSE(D.ends_with("\r\n"));

  auto N = NewAction(atFindName);
  N->PathPart = ppRelative;
  N->TargetType = ttSingle;
  const std::string ND = U8(GetDescription(*N));
  // The first line is 19 + 16 = 35 characters long, so a search from 40 starts inside the second
  // line and finds the break at its end.
  EXPECT_EQ(ND.substr(0, ND.find("\r\n", 40)),
            "      Action type: File name search\r\nWhat to search through: Relative path");
  EXPECT_EQ(ND.find("File sectioning"), std::string::npos);
}

TEST(Descriptions, ContextAndSortLines) {
  auto A = NewAction(atSearch);
  A->SearchText = u"x";
  A->Context.ContextType = ctLine;
  A->Context.Numbering = true;
  A->Context.ExtraBefore = 2;
  const std::string D = U8(GetDescription(*A));
  EXPECT_NE(
      D.find("\r\n          Context: Use lines as context\r\n          Options: show line numbers; 2 lines before"),
      std::string::npos)
      << D;

  auto C = NewAction(atCollect);
  C->SearchText = u"x";
  C->GroupMatches = true;
  C->CollectSort = rsmNone;
  C->CollectMinimum = 3;
  const std::string CD = U8(GetDescription(*C));
  // With rsmNone the sort part is empty, so the minimum's separator directly follows the label.
  EXPECT_NE(CD.find("\r\n             Sort: ; 3 or more matches\r\n"), std::string::npos) << CD;
  EXPECT_NE(CD.find("          Options: group identical matches"), std::string::npos) << CD;
}

TEST(Descriptions, HexTermAndOptionWords) {
  auto A = NewAction(atReplace);
  A->SearchType = stHex;
  A->SearchBytes = std::string(17, 'A');
  A->ReplaceBytes = "B";
  A->CaseSensitive = true;
  const std::string D = U8(GetDescription(*A));
  const std::string Dump = "41 41 41 41 41 41 41 41  41 41 41 41 41 41 41 41   AAAAAAAAAAAAAAAA\r\n" +
                           std::string(19, ' ') + "41" + std::string(49, ' ') + "A";
  EXPECT_NE(D.find("           Search: " + Dump + "\r\n          Replace: 42"), std::string::npos) << D;
  EXPECT_NE(D.find("      Search type: Binary data\r\n          Options: case sensitive\r\n"), std::string::npos) << D;

  auto R = NewAction(atReplace);
  R->SearchType = stRegex;
  R->SearchText = u"a";
  R->WholeWords = true;
  R->DotAll = true;
  R->CaseAdaptive = true;
  // Options that do not apply to the search type are left out although their flags are set: whole
  // words for a regex, dot matches newlines for literal text. Each word ends in "; ", the last one
  // too.
  EXPECT_EQ(U8(GetOptionsSummary(*R)), "adapt case; dot matches newlines; ");
  R->SearchType = stLiteral;
  EXPECT_EQ(U8(GetOptionsSummary(*R)), "adapt case; whole words; ");
}

TEST(Descriptions, TargetAndBackupLines) {
  auto A = NewAction(atReplace);
  A->SearchText = u"a";
  A->TargetType = ttCopyModified;
  A->TargetDest = tdFolderTree;
  A->TargetLocation = u"/out";
  A->BackupType = btSingleBak;
  A->BackupDest = bdSingleFolder;
  A->BackupLocation = u"/bak";
  const std::string D = U8(GetDescription(*A));
  EXPECT_NE(D.find("\r\n           Target: copy only modified files into folder tree \"/out\" \r\n"), std::string::npos)
      << D;
  EXPECT_TRUE(D.ends_with("\r\n           Backup: with .bak extension into single folder \"/bak\"")) << D;

  auto S = NewAction(atCollect);
  S->SearchText = u"a";
  S->TargetType = ttSingle;
  S->TargetLocation = u"/o.txt";
  S->TargetLineBreakStyle = lbsLF;
  const std::string SD = U8(GetDescription(*S));
  // The line break style moves to a line of its own below the target, indented by the 19 columns
  // of the label.
  EXPECT_NE(SD.find("Target: save results into a single file into single folder \"/o.txt\" \r\n" +
                    std::string(19, ' ') + "original encoding UNIX (LF)"),
            std::string::npos)
      << SD;
}

TEST(Descriptions, Titles) {
  struct TCase {
    TActionType Type;
    TSearchType Search;
    TTargetType Target;
    std::string Title;
  };
  const TCase Cases[] = {
      {atFind, stLiteral, ttNone, ""},
      {atFind, stLiteral, ttSingle, "List files containing \"s\""},
      {atFind, stLiteralList, ttCopyModified, "Copy files containing 2 search terms"},
      {atFindName, stLiteral, ttMove, "Move files named \"s\""},
      {atFindName, stRegexList, ttSingle, "File name search for 2 search terms"},
      {atMerge, stLiteral, ttSingle, "Merge files containing \"s\""},
      {atReplace, stLiteral, ttSame, "Search and replace \"s\" with \"r\""},
      {atCollect, stLiteral, ttSame, "Search for \"s\" and collect \"r\""},
      {atSplit, stLiteral, ttSame, "Search for \"s\" and split into \"r\""},
      {atDelete, stLiteralList, ttSame, "Search and delete 2 search terms"},
      {atReplace, stLiteralDelimited, ttSame, "Search and replace \"s\""},
      {atSearch, stRegex, ttSame, "Search for \"s\""},
  };
  for (const TCase& C : Cases) {
    auto A = NewAction(C.Type);
    A->SearchType = C.Search;
    A->TargetType = C.Target;
    A->SearchText = u"s";
    A->ReplaceText = u"r";
    // Both the single text and the lists are filled for all rows, so a title built from the wrong
    // one shows up as a mismatch. The second term is disabled below, yet the titles count 2 search
    // terms.
    A->SearchTexts = {u"a", u"b"};
    A->ReplaceTexts = {u"1", u"2"};
    A->TextEnabled = {true, false};
    A->TextLabels = {u"", u""};
    EXPECT_EQ(U8(GetTitle(*A)), C.Title) << int(C.Type) << " " << int(C.Search);
  }
  auto F = NewAction(atFind);
  F->TargetType = ttSingle;
  F->SearchText.clear();
  // With an empty search text the "containing" part is dropped altogether instead of quoting
  // nothing.
  EXPECT_EQ(U8(GetTitle(*F)), "List files");
  F->SearchType = stHex;
  F->SearchBytes = "\x0a";
  EXPECT_EQ(U8(GetTitle(*F)), "List files containing \"0A\"");
}

}  // namespace
