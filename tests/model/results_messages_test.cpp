// The one-line messages of a run: patterns filled as the results texts expect, file errors with their reasons,
// errors of the run as a whole and the note on dropped matches.
#include <gtest/gtest.h>

#include "model/TarvexResults.h"
#include "model/TarvexResultsMessages.h"

namespace {

TEST(ResultsMessages, FillsPatterns) {
  struct Case {
    std::u16string_view Pattern;
    std::u16string Want;
  };
  // Each pattern gets the same two strings and two numbers. The s and d forms draw on the strings,
  // so "%0:d" gives A and not 1234567; the n forms take the numbers in turn, 1234567 and then 999,
  // with thousands separators.
  const Case Cases[] = {
      {u"Unable to open file %s", u"Unable to open file A"},
      {u"Unable to extract file %1:s from archive %0:s", u"Unable to extract file B from archive A"},
      {u"%0:d matches in %1:s", u"A matches in B"},
      {u"All %.0n search matches, only the first %0.n", u"All 1,234,567 search matches, only the first 999"},
      {u"100% sure %x %", u"100% sure %x %"},  // unknown forms stay
  };
  for (const Case& C : Cases)
    EXPECT_EQ(FormatResultMessage(C.Pattern, {u"A", u"B"}, {1234567, 999}), C.Want)
        << std::string(C.Pattern.begin(), C.Pattern.end());
  EXPECT_EQ(ThousandsText(0), u"0");
  // The sign is no digit: four digits give one separator, after the 1.
  EXPECT_EQ(ThousandsText(-1000), u"-1,000");
}

TEST(ResultsMessages, FileErrorsCarryTheirReason) {
  TResultsFileSource F;
  F.FileName = u"/d/a.txt";
  struct Case {
    TTarvexErrorType Kind;
    std::u16string Text;
    TTargetType Target;
    std::u16string Want;
  };
  // The target type picks the verb, overwritten for ttSame and deleted for ttDelete. The duplicate
  // case names /t/a.txt from the error text, not the record's /d/a.txt. A line break within a
  // reason becomes one space, so the message stays on one line.
  const Case Cases[] = {
      {tveReadOnlyAttr, u"/d/a.txt", ttSame,
       u"The file /d/a.txt cannot be overwritten because it has its read-only attribute set."},
      {tveReadOnlyAttr, u"", ttDelete,
       u"The file /d/a.txt cannot be deleted because it has its read-only attribute set."},
      {tveFileOpen, u"Permission denied", ttSame, u"Unable to open file /d/a.txt: Permission denied"},
      {tveTargetFail, u"Disk full\r\nwhile writing", ttSame, u"Disk full while writing"},
      {tveTargetDuplicate, u"/t/a.txt", ttSame,
       u"The target file /t/a.txt was already created for another source file in this action"},
      {tveBackupFail, u"", ttSame, u"backupfail"},
  };
  // One record serves every case, so type and text are both set each time, or a reason would carry
  // over into the next message.
  for (const Case& C : Cases) {
    F.ErrorType = C.Kind;
    F.ErrorText = C.Text;
    EXPECT_EQ(FileErrorMessage(F, atReplace, C.Target), C.Want);
  }
  // The name splits at "::" into the archive /d/z.zip and the entry in/a.txt, which the message
  // names first.
  F.FileName = u"/d/z.zip::in/a.txt";
  F.ErrorType = tveUnZip;
  // Keeps this check independent of the case that ran last.
  F.ErrorText.clear();
  EXPECT_EQ(FileErrorMessage(F, atSearch, ttNone), u"Unable to extract file in/a.txt from archive /d/z.zip");
}

TEST(ResultsMessages, RunErrorsAndDroppedMatches) {
  EXPECT_EQ(RunErrorMessage(tveException, u"bad"), u"An unexpected error occurred.  bad");
  EXPECT_EQ(RunErrorMessage(tveRegexTooComplexSearch, u"/x"),
            u"The regular expression you are searching with is too complex when applied to /x  Look up "
            u"\"catastrophic backtracking\" in Tarvex's help file to learn how to avoid this situation.");
  TTarvexResults R;
  // Without the flag there is no message.
  EXPECT_EQ(TooManyMatchesMessage(R), u"");
  R.TooManyMatches = true;
  R.MatchCount = 34000000;
  R.StoredMatchCount = 65536;
  R.ActionType = atSearch;
  R.TargetType = ttNone;
  EXPECT_EQ(TooManyMatchesMessage(R),
            u"The action produced more search matches than Tarvex can hold in memory at a time.  All 34,000,000 search "
            u"matches have been counted, but the results display only the first 65,536 matches.");
  // The counts stay as they are; only the action changes the wording.
  R.ActionType = atReplace;
  EXPECT_NE(TooManyMatchesMessage(R).find(u"have been replaced"), std::u16string::npos);
}

}  // namespace
