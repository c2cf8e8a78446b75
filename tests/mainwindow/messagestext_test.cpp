// The messages text: errors of the run in their order, the note on matches that were not kept, per-file errors
// with the consequence for the action type, and skipped binary and proprietary files explained once.
#include <gtest/gtest.h>

#include "ResultsFixture.h"

using namespace results_fixture;

namespace {

// Builds the messages for R and returns them as one string with a newline after each line. The
// remaining tests all go through it, so each also checks the state of the results lock after the
// build.
std::string Messages(TTarvexResults& R, bool ShowSkipped = false) {
  TResultsTextSettings settings;
  settings.ShowSkippedBinaryFiles = ShowSkipped;
  TTarvexData d(&R, Opts(rdoMatch, rgoFile, rtoBefore), false, settings);
  d.BuildMessages();
  // Taking the write lock succeeds only if BuildMessages has released its own hold on the results.
  // It is given back at once so that the same results can be built again, as the test of skipped
  // files does.
  EXPECT_TRUE(R.Lock.TryBeginWrite());
  R.Lock.EndWrite();
  return Lines(d);
}

// The file added here has a match and no error, so it must contribute no line of its own beside
// the abort message.
TEST(MessagesText, AbortWithoutFailedFilesIsTheOnlyLine) {
  TTarvexResults r;
  AddFile(r, u"/a", {u"n"}, u"n");
  r.AddError(tveAbortedByUser, u"", false);
  EXPECT_EQ(Messages(r), "Operation aborted because you clicked the Abort button\n");
}

// The text given to AddError is used differently by kind: on a line after the sentence for an
// exception, inside the sentence for a lockup, before the consequence for a failed target, and
// alone for a folder error. The last kind ignores it.
TEST(MessagesText, RunErrorsInTheirOrder) {
  TTarvexResults r;
  r.AddError(tveException, u"bad_alloc", false);
  r.AddError(tveLockup, u"/slow.txt", false);
  r.AddError(tveTargetFail, u"Disk full", false);
  r.AddError(tveGlob, u"No such folder /x", false);
  r.AddError(tveWarnNoResults, u"", false);
  EXPECT_EQ(Messages(r),
            "An unexpected error occurred.\nbad_alloc\n"
            "The thread processing file /slow.txt was forcibly terminated because it did not respond to the Abort "
            "button within 10 seconds.\n"
            "Disk full\nThe results produced by the action have NOT been saved into the target file.\n"
            "No such folder /x\n"
            "You turned on the \"Search Only through Files with Results\" in the \"File Selector\" menu.\n"
            "Since no files matched in the last search, subsequent searches will not search through any files unless "
            "you turn off \"Search Only through Files with Results\", or you open a previous result set with matched "
            "files.\n");
}

// Each case expects the file name as a heading, then what went wrong, then what that means for the
// action. A failed target under atReplace, for instance, says that the replacements will not be
// saved into this file, where the same kind as a run error speaks of the target file.
TEST(MessagesText, FileErrorsWithTheirConsequence) {
  struct Case {
    TActionType Type;
    TTarvexErrorType Kind;
    std::u16string Text;
    std::string Want;
  };
  const Case cases[] = {
      {atReplace, tveFileOpen, u"", "/d/f.txt\nUnable to open file /d/f.txt\nThis file will be skipped.\n"},
      {atReplace, tveFileRead, u"Input/output error",
       "/d/f.txt\nUnable to read file /d/f.txt\nThis file will be skipped.\nInput/output error\n"},
      {atCollect, tveInvalidTargetPlaceholders, u"/t/<bad>",
       "/d/f.txt\nThe path /t/<bad> built for this file using path placeholders is not a valid path for a target "
       "file\nThe search matches collected in this file will not be saved.\n"},
      {atReplace, tveTargetFail, u"Disk full",
       "/d/f.txt\nDisk full\nThe replacements that should have been made will not be saved into this file.\n"},
      {atMerge, tveTargetDuplicate, u"/t/m.txt",
       "/d/f.txt\nThe target file /t/m.txt was already created for another source file in this action\n"
       "This file will not be merged.\n"},
      {atSearch, tveBackupNotFound, u"", "/d/f.txt\nBackup file /d/f.txt not found.  This file will not be restored\n"},
      {atSearch, tveUnZipPassword, u"",
       "/d/f.txt\nArchive /d/f.txt is password-protected\nAll files in this archive will be skipped\n"},
      {atSearch, tveZip, u"zip failed", "/d/f.txt\n\nzip failed\n"},  // no sentence of its own
  };
  for (const Case& c : cases) {
    // Fresh results for each case keep one file's messages out of the next comparison.
    TTarvexResults r;
    r.ActionType = c.Type;
    auto f = std::make_unique<TResultsFileSource>();
    f->FileName = u"/d/f.txt";
    f->ErrorType = c.Kind;
    f->ErrorText = c.Text;
    Add(r, std::move(f));
    EXPECT_EQ(Messages(r), c.Want) << int(c.Kind);
  }
}

TEST(MessagesText, TooManyMatches) {
  TTarvexResults r;
  r.ActionType = atReplace;
  AddFile(r, u"/a", {u"n"}, u"n");
  r.TooManyMatches = true;
  // The counts are set by hand although only one match is added. The text takes its numbers from
  // these fields, so 1234567 and 1000 must appear as 1,234,567 and 1,000.
  r.MatchCount = 1234567;
  r.StoredMatchCount = 1000;
  const std::string text = Messages(r);
  // Compares only the part before the hint. If "You can" were missing, find would give npos and
  // substr the full text.
  EXPECT_EQ(text.substr(0, text.find("You can")),
            "The action produced more search matches than Tarvex can hold in memory at a time.\n"
            "All 1,234,567 search matches have been replaced, but the results display only the first 1,000 "
            "replacements.\n"
            "The editor only highlights the matches shown in the results.\n");
  // The hint on contexts: the first file with details holds one.
  EXPECT_NE(text.find("\"no context\""), std::string::npos);
}

TEST(MessagesText, SkippedFilesExplainedOnce) {
  TTarvexResults r;
  for (const char16_t* name : {u"/one.bin", u"/two.bin"}) {
    auto f = std::make_unique<TResultsFileSource>();
    f->FileName = name;
    f->SkippedBinary = true;
    Add(r, std::move(f));
  }
  auto p = std::make_unique<TResultsFileSource>();
  p->FileName = u"/doc.pdf";
  p->SkippedProprietary = true;
  Add(r, std::move(p));
  // With the setting off, skipped files leave no trace, not even a heading.
  EXPECT_EQ(Messages(r, false), "");
  const std::string text = Messages(r, true);
  EXPECT_EQ(text.find("Turn on the option"), 0u);
  // Searching again from position 1 passes over the match at 0, so this fails if the explanation
  // is repeated for the second binary file.
  EXPECT_EQ(text.find("Turn on the option", 1), std::string::npos);
  // One unbroken stretch pins the order: explanation, both binary files as they were added, then
  // directly the start of the proprietary explanation.
  EXPECT_NE(text.find("indicated below.\nIf Tarvex incorrectly detects certain files as binary, change the Text "
                      "Encoding settings in the Preferences.\nBinary file /one.bin skipped\nBinary file /two.bin "
                      "skipped\nCertain files"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("in the Preferences\nProprietary file /doc.pdf skipped\n"));
}

}  // namespace
