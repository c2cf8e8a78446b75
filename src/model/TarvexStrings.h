// The fixed texts of the results display and of the per-file messages of a run, in one compiled-in table.
//
// The results view, the editor's results and the workers that record per-file errors read a field and
// format it with their arguments. The texts follow the format conventions of the results code: "%s" and
// "%d" take the next argument, "%0:s", "%1:d" and so on the argument of that index, and "%.0n" and "%0.n" a
// number with thousands separators and no decimals. Line breaks inside a text are CR LF. The table is
// constant data, so it is ready before main and may be read from any thread.
#pragma once

#include <iterator>
#include <string_view>

// Supplies the wording for result summaries, per-file errors and memory hints as default member
// initialisers, so an object built with empty braces is the complete table. Readers go through the
// shared constant ResultStrings, or walk the pointer-to-member list and apply each entry to that
// object. Every member is a view of a string literal, so nothing is allocated or owned and the
// views stay valid for the whole run. The placeholders are a contract with the formatting caller:
// changing their number, type or index in a text means changing the arguments passed for it.
// Singular and plural forms are separate members, and the caller picks by its counts.
struct TTarvexResultStrings {
  std::u16string_view UpdatingDisplay = u"Updating results display...";
  // The text ends right after the row of equal signs, without a CR LF, so whatever is written
  // below it needs its own line break.
  std::u16string_view ResultsHeader = u"Tarvex Results\r\n=================";
  std::u16string_view BinarySkipped = u"Binary file %s skipped";
  // Adjacent literals are joined with nothing between them, so the blank before a closing quote is
  // what separates the words on either side of a split. Keep it when rewrapping any of the long
  // texts.
  std::u16string_view BinarySkippedHint =
      u"Turn on the option Search through Binary Files in the File Selector menu if you want to search through binary "
      u"files.\r\nSince this option is off, binary files are being skipped, and indicated below.\r\nIf Tarvex "
      u"incorrectly detects certain files as binary, change the Text Encoding settings in the Preferences.";
  std::u16string_view ProprietarySkipped = u"Proprietary file %s skipped";
  std::u16string_view ProprietarySkippedHint =
      u"Certain files that are saved in proprietary file formats are being skipped because you disabled those file "
      u"formats in the File Formats section in the Preferences.\r\nYou can configure the file masks that Tarvex should "
      u"use to detect which files use which format in the File Formats section in the Preferences";
  std::u16string_view FilteredOut = u"Filtered out %s";
  // The count is part of the wording, so the file name is the only argument. A count passed first
  // would land in the place of the name.
  std::u16string_view OneMatchIn = u"1 match in %s";
  // Count first, file name second: 5 and "a.txt" give "5 matches in a.txt". The explicit indexes
  // let a reworded text swap the two without touching the caller.
  std::u16string_view MatchesIn = u"%0:d matches in %1:s";
  std::u16string_view OneMatchOneGroupIn = u"1 match in 1 group in %s";
  // The single group is spelled out and takes no argument, so the file name has index 1 here but
  // index 2 in MatchesGroupsIn.
  std::u16string_view MatchesOneGroupIn = u"%0:d matches in 1 group in %1:s";
  // Matches, groups, file name: 12, 3 and "a.txt" give "12 matches in 3 groups in a.txt".
  std::u16string_view MatchesGroupsIn = u"%0:d matches in %1:d groups in %2:s";
  std::u16string_view OneReplacementIn = u"1 replacement in %s";
  // Same argument order as MatchesIn, with the replacement count in front of the file name.
  std::u16string_view ReplacementsIn = u"%0:d replacements in %1:s";
  std::u16string_view OneMatchCollectedIn = u"1 match collected in %s";
  std::u16string_view MatchesCollectedIn = u"%0:d matches collected in %1:s";
  // A total over files, so both arguments are numbers: 7 and 3 give "7 matches in 3 files".
  std::u16string_view MatchesInFiles = u"%0:d matches in %1:d files";
  // The one argument is the number of files, not of matches: 9 gives "1 match in 9 files".
  std::u16string_view OneMatchInFiles = u"1 match in %d files";
  // Here the one argument is the number of matches, the reverse of OneMatchInFiles. Both use a
  // plain %d, so mixing them up still formats but reports the wrong figure.
  std::u16string_view MatchesInOneFile = u"%d matches in 1 file";
  std::u16string_view OneMatchInOneFile = u"1 match in 1 file";
  // Has the same wording and argument order as MatchesGroupsFiles; a change to one has to be made
  // in the other if they are to stay alike.
  std::u16string_view MatchesGroupsInFiles = u"%0:d matches in %1:d groups in %2:d files";
  std::u16string_view OneMatchOneGroupOneFile = u"1 match in 1 group in 1 file";
  std::u16string_view OneMatchOneGroupFiles = u"1 match in 1 group in %d files";
  std::u16string_view MatchesOneGroupOneFile = u"%0:d matches in 1 group in 1 file";
  // Index 1 is the number of files, because the single group is fixed in the text: 8 and 4 give "8
  // matches in 1 group in 4 files".
  std::u16string_view MatchesOneGroupFiles = u"%0:d matches in 1 group in %1:d files";
  // Index 1 is the number of groups here, as the single file is the fixed part: 8 and 4 give "8
  // matches in 4 groups in 1 file".
  std::u16string_view MatchesGroupsOneFile = u"%0:d matches in %1:d groups in 1 file";
  std::u16string_view MatchesGroupsFiles = u"%0:d matches in %1:d groups in %2:d files";
  // The only argument is the minimum per group, not a count of hidden matches, which the text
  // itself gives as 1.
  std::u16string_view NotListedOneMatch =
      u"In addition, 1 match is not listed due to the minimum of %0:d matches per group";
  // Hidden matches first, then the minimum: 3 and 5 say that 3 matches in 1 group are left out
  // because a group needs at least 5.
  std::u16string_view NotListedMatchesOneGroup =
      u"In addition, %0:d matches in 1 group are not listed due to the minimum of %1:d matches per group";
  // The minimum moves to index 2 behind the group count: 7, 3 and 5 stand for 7 hidden matches in
  // 3 groups under a minimum of 5.
  std::u16string_view NotListedMatchesGroups =
      u"In addition, %0:d matches in %1:d groups are not listed due to the minimum of %2:d matches per group";
  // Starts in lower case because it is a fragment that completes a total, as in "7 matches in 3
  // files" followed by "of 1 file searched".
  std::u16string_view OfOneFileSearched = u"of 1 file searched";
  std::u16string_view OfFilesSearched = u"of %d files searched";
  std::u16string_view OthersFilteredNotListed = u"(%d other files that were filtered out are not listed)";
  std::u16string_view OneOtherFilteredNotListed = u"(1 other file that was filtered out is not listed)";
  std::u16string_view OthersNoMatchesNotListed = u"(%d other files without matches are not listed)";
  std::u16string_view OneOtherNoMatchesNotListed = u"(1 other file without matches is not listed)";
  // The first number is the sum of the other two and has to be passed in ready-made, since the
  // text adds nothing up: 9, 4 and 5 mean 4 filtered out plus 5 without matches.
  std::u16string_view OthersNotListed =
      u"(%0:d other files are not listed: %1:d were filtered out, %2:d have no matches)";
  // The lone filtered file is spelled out, so index 1 is the number without matches and the total
  // is one more than it: 6 and 5.
  std::u16string_view OthersNotListedOneFiltered =
      u"(%0:d other files are not listed: one was filtered out, %1:d have no matches)";
  // The mirror of the previous text: index 1 is now the number filtered out, and the one file
  // without matches is spelled out. Again the total is one higher, as in 6 and 5.
  std::u16string_view OthersNotListedOneNoMatches =
      u"(%0:d other files are not listed: %1:d were filtered out, one has no matches)";
  // The case of exactly one file for each reason, where the total is fixed at two and no argument
  // is left.
  std::u16string_view TwoOthersNotListed =
      u"(two other files are not listed: one was filtered out, one has no matches)";
  std::u16string_view NoTargetFiles = u"This action did not create any target files.";
  std::u16string_view OneFileFound = u"1 file found";
  // Also the form that reads correctly for zero: "0 files found".
  std::u16string_view FilesFound = u"%d files found";
  // The collected text comes first and the file name second. The escaped quotes belong to the
  // output and set the collected text apart from the sentence around it.
  std::u16string_view CollectedOnceIn = u"\"%0:s\" collected once in %1:s";
  // The count sits between the two strings: "foo", 3 and "a.txt" give "foo" in quotes, then
  // "collected 3 times in a.txt".
  std::u16string_view CollectedTimesIn = u"\"%0:s\" collected %1:d times in %2:s";
  std::u16string_view CollectedOnceOneFile = u"\"%0:s\" collected once in one file";
  // Index 2 is a number of files here, while in CollectedTimesIn it is a file name, so the two
  // texts cannot share one argument list.
  std::u16string_view CollectedTimesFiles = u"\"%0:s\" collected %1:d times in %2:d files";
  std::u16string_view UnexpectedErrorFile = u"An unexpected error occurred when processing file %s";
  std::u16string_view ReadOnlyOverwrite =
      u"The file %s cannot be overwritten because it has its read-only attribute set.";
  // The attribute belongs to the archive, yet the argument is still the file inside it; the
  // archive's own name does not appear. The archive forms for moving and deleting work the same
  // way.
  std::u16string_view ReadOnlyArchiveOverwrite =
      u"The file %s cannot be overwritten because the archive that contains it has its read-only attribute set.";
  std::u16string_view ReadOnlyMove = u"The file %s cannot be moved because it has its read-only attribute set.";
  std::u16string_view ReadOnlyArchiveMove =
      u"The file %s cannot be moved because the archive that contains it has its read-only attribute set.";
  std::u16string_view ReadOnlyDelete = u"The file %s cannot be deleted because it has its read-only attribute set.";
  std::u16string_view ReadOnlyArchiveDelete =
      u"The file %s cannot be deleted because the archive that contains it has its read-only attribute set.";
  std::u16string_view UnableOpen = u"Unable to open file %s";
  std::u16string_view UnableRead = u"Unable to read file %s";
  // The argument is the path that was built, not the name of the source file, so the reader can
  // see what the placeholders produced.
  std::u16string_view InvalidPlaceholderPath =
      u"The path %s built for this file using path placeholders is not a valid path for a target file";
  std::u16string_view InvalidMatchPath =
      u"The path %s built for this file based on the search match is not a valid path for a target file";
  // Names the target file, not the source file whose turn it was when the clash was found.
  std::u16string_view TargetDuplicate =
      u"The target file %s was already created for another source file in this action";
  std::u16string_view UnableOpenArchive = u"Unable to open archive %s";
  // The archive is argument 0 although the file is mentioned first: "b.zip" and "a.txt" give
  // "Unable to extract file a.txt from archive b.zip".
  std::u16string_view UnableExtract = u"Unable to extract file %1:s from archive %0:s";
  std::u16string_view UnableDecompress = u"Unable to decompress file %s";
  std::u16string_view UnableCompress = u"Unable to compress file %s";
  // The argument is the name of the backup, not of the file that was to be restored from it.
  std::u16string_view BackupNotFound = u"Backup file %s not found.  This file will not be restored";
  std::u16string_view UnableRestore = u"Unable to restore file from the backup %s";
  // Tells what becomes of the file, not why, and takes no argument, so it can stand beside any of
  // the error texts. The next three texts do the same for replacements, collected matches and
  // merging.
  std::u16string_view FileSkipped = u"This file will be skipped.";
  std::u16string_view ReplacementsNotSaved =
      u"The replacements that should have been made will not be saved into this file.";
  std::u16string_view CollectedNotSaved = u"The search matches collected in this file will not be saved.";
  std::u16string_view NotMerged = u"This file will not be merged.";
  std::u16string_view ProprietaryReadOnly =
      u"The file %s is stored in a proprietary file format.  While Tarvex can decode the file to search through its "
      u"text, Tarvex cannot make replacements in files using proprietary formats.";
  // Kept apart from ProprietaryReadOnly because the cause differs: here it is the IFilter chosen
  // in the preferences that rules out writing, not the file's own format.
  std::u16string_view IFilterReadOnly =
      u"The file %s is set to be read through an IFilter in the file format preferences.  Since the IFilter system is "
      u"read-only, Tarvex cannot make replacements in files decoded or transformed through an IFilter.";
  std::u16string_view ProprietaryDecodeError =
      u"The file %s is stored in a proprietary file format.  An error occurred while trying to decode the file.";
  std::u16string_view PasswordProtected =
      u"The file %s is password-protected.  Tarvex cannot read password-protected documents.";
  std::u16string_view ConversionStuck =
      u"The file %s is stored in a proprietary file format.  Another Tarvex instance seems to be stuck on trying to "
      u"convert this file.";
  // The index is written out although there is just one argument; it takes the same value that a
  // plain %s would.
  std::u16string_view UnableExtractArchive = u"Unable to extract files from archive %0:s";
  std::u16string_view ArchivePassword = u"Archive %0:s is password-protected";
  std::u16string_view ArchiveNotWritable =
      u"The file %s cannot be overwritten because Tarvex is not capable of modifying the kind of archive that contains "
      u"this file";
  std::u16string_view ArchiveFilesSkipped = u"All files in this archive will be skipped";
  // The form without a file name, for use where none can be given; UnexpectedErrorFile is the one
  // that names the file.
  std::u16string_view UnexpectedError = u"An unexpected error occurred.";
  std::u16string_view OutOfMemory = u"Tarvex unexpectedly ran out of memory.";
  // The 10 seconds are fixed in the wording rather than passed in, so the text has to be edited if
  // the waiting time is changed.
  std::u16string_view ThreadTerminated =
      u"The thread processing file %s was forcibly terminated because it did not respond to the Abort button within 10 "
      u"seconds.";
  std::u16string_view Aborted = u"Operation aborted because you clicked the Abort button";
  std::u16string_view AbortedUndoHint = u"Make sure to click the Undo button to cancel any replacements already made";
  // One text for each role a regular expression can play, so the user knows which one to simplify.
  // The argument is what the expression was applied to; the expression itself is not shown.
  std::u16string_view TooComplexFilter = u"The file filtering regular expression is too complex when applied to %s";
  std::u16string_view TooComplexSection = u"The file sectioning regular expression is too complex when applied to %s";
  std::u16string_view TooComplexExtra = u"The extra processing regular expression is too complex when applied to %s";
  std::u16string_view TooComplexSearch =
      u"The regular expression you are searching with is too complex when applied to %s";
  std::u16string_view TooComplexContext = u"The context regular expression is too complex when applied to %s";
  // General advice that fits each of the five texts above it, which is why it names neither an
  // expression nor a file.
  std::u16string_view TooComplexHint =
      u"Look up \"catastrophic backtracking\" in Tarvex's help file to learn how to avoid this situation.";
  std::u16string_view WarnNoResults =
      u"You turned on the \"Search Only through Files with Results\" in the \"File Selector\" menu.\r\nSince no files "
      u"matched in the last search, subsequent searches will not search through any files unless you turn off \"Search "
      u"Only through Files with Results\", or you open a previous result set with matched files.";
  std::u16string_view ResultsNotSaved = u"The results produced by the action have NOT been saved into the target file.";
  std::u16string_view TooManyMatches =
      u"The action produced more search matches than Tarvex can hold in memory at a time.";
  // Takes the total first and the displayed number second: 2500000 and 100000 read as 2,500,000
  // counted and the first 100,000 displayed. The 0 in "%0.n" is not an argument index, as an index
  // is followed by a colon, so this placeholder moves on to the second argument.
  std::u16string_view TooManyCounted =
      u"All %.0n search matches have been counted, but the results display only the first %0.n matches.";
  std::u16string_view TooManyCollected =
      u"All %.0n search matches have been collected into the target file(s), but the results display only the first "
      u"%0.n matches.";
  // Same two arguments as TooManyCounted, but the closing word is replacements, because that is
  // what the display lists for this kind of action.
  std::u16string_view TooManyReplaced =
      u"All %.0n search matches have been replaced, but the results display only the first %0.n replacements.";
  std::u16string_view TooManyDeleted =
      u"All %.0n search matches have been deleted, but the results display only the first %0.n matches.";
  std::u16string_view TooManyWritten =
      u"All %.0n search matches have been written to their target files, but the results display only the first %0.n "
      u"matches.";
  std::u16string_view EditorHighlightsShown = u"The editor only highlights the matches shown in the results.";
  // The option and list names in quotes are typed into the text, so they have to be edited here
  // when the labels on the panel change.
  std::u16string_view TooManyHintNoContext =
      u"You can reduce the amount of memory that Tarvex needs to display the results by selecting \"no context\" in "
      u"the \"context type\" drop-down list on the Action panel.";
  std::u16string_view TooManyHintQuickExecute =
      u"You can significantly reduce the amount of memory that Tarvex needs by using the Quick Execute item in the "
      u"Action or Sequence menu to execute your action or sequence.";
  // States what is given up in return for the memory saved, so it belongs with the advice in
  // TooManyHintQuickExecute.
  std::u16string_view QuickExecuteHint =
      u"When you use Quick Execute, Tarvex does not keep information about individual matches.  The Results panel only "
      u"displays match totals and the Editor panel does not highlight any matches.";
  // Concerns the amount of text to be displayed, not the number of matches held, which is what
  // TooManyMatches reports.
  std::u16string_view DisplayTooLarge =
      u"The options you set on the Results panel require more text to be displayed than Tarvex can hold in memory at a "
      u"time.  The search results are only partially displayed.";
  std::u16string_view DisplayHintNoContext =
      u"You can (significantly) reduce memory usage by displaying matches without their context.";
  // Worded as the alternative to DisplayHintNoContext, for users who want to keep the context, so
  // it reads best after that hint.
  std::u16string_view DisplayHintOrder =
      u"If you want to see the context, you can reduce memory usage by showing matches in their original order, and "
      u"displaying replacements in-line with matches.  That makes sure each block of context is added to the results "
      u"only once.";
};

// The one table of the process.
inline constexpr TTarvexResultStrings ResultStrings{};

// The fields in table order (104 of them), for code that walks every text.
inline constexpr std::u16string_view TTarvexResultStrings::*kResultStringFields[] = {
    &TTarvexResultStrings::UpdatingDisplay,
    &TTarvexResultStrings::ResultsHeader,
    &TTarvexResultStrings::BinarySkipped,
    &TTarvexResultStrings::BinarySkippedHint,
    &TTarvexResultStrings::ProprietarySkipped,
    &TTarvexResultStrings::ProprietarySkippedHint,
    &TTarvexResultStrings::FilteredOut,
    &TTarvexResultStrings::OneMatchIn,
    &TTarvexResultStrings::MatchesIn,
    &TTarvexResultStrings::OneMatchOneGroupIn,
    &TTarvexResultStrings::MatchesOneGroupIn,
    &TTarvexResultStrings::MatchesGroupsIn,
    &TTarvexResultStrings::OneReplacementIn,
    &TTarvexResultStrings::ReplacementsIn,
    &TTarvexResultStrings::OneMatchCollectedIn,
    &TTarvexResultStrings::MatchesCollectedIn,
    &TTarvexResultStrings::MatchesInFiles,
    &TTarvexResultStrings::OneMatchInFiles,
    &TTarvexResultStrings::MatchesInOneFile,
    &TTarvexResultStrings::OneMatchInOneFile,
    &TTarvexResultStrings::MatchesGroupsInFiles,
    &TTarvexResultStrings::OneMatchOneGroupOneFile,
    &TTarvexResultStrings::OneMatchOneGroupFiles,
    &TTarvexResultStrings::MatchesOneGroupOneFile,
    &TTarvexResultStrings::MatchesOneGroupFiles,
    &TTarvexResultStrings::MatchesGroupsOneFile,
    &TTarvexResultStrings::MatchesGroupsFiles,
    &TTarvexResultStrings::NotListedOneMatch,
    &TTarvexResultStrings::NotListedMatchesOneGroup,
    &TTarvexResultStrings::NotListedMatchesGroups,
    &TTarvexResultStrings::OfOneFileSearched,
    &TTarvexResultStrings::OfFilesSearched,
    &TTarvexResultStrings::OthersFilteredNotListed,
    &TTarvexResultStrings::OneOtherFilteredNotListed,
    &TTarvexResultStrings::OthersNoMatchesNotListed,
    &TTarvexResultStrings::OneOtherNoMatchesNotListed,
    &TTarvexResultStrings::OthersNotListed,
    &TTarvexResultStrings::OthersNotListedOneFiltered,
    &TTarvexResultStrings::OthersNotListedOneNoMatches,
    &TTarvexResultStrings::TwoOthersNotListed,
    &TTarvexResultStrings::NoTargetFiles,
    &TTarvexResultStrings::OneFileFound,
    &TTarvexResultStrings::FilesFound,
    &TTarvexResultStrings::CollectedOnceIn,
    &TTarvexResultStrings::CollectedTimesIn,
    &TTarvexResultStrings::CollectedOnceOneFile,
    &TTarvexResultStrings::CollectedTimesFiles,
    &TTarvexResultStrings::UnexpectedErrorFile,
    &TTarvexResultStrings::ReadOnlyOverwrite,
    &TTarvexResultStrings::ReadOnlyArchiveOverwrite,
    &TTarvexResultStrings::ReadOnlyMove,
    &TTarvexResultStrings::ReadOnlyArchiveMove,
    &TTarvexResultStrings::ReadOnlyDelete,
    &TTarvexResultStrings::ReadOnlyArchiveDelete,
    &TTarvexResultStrings::UnableOpen,
    &TTarvexResultStrings::UnableRead,
    &TTarvexResultStrings::InvalidPlaceholderPath,
    &TTarvexResultStrings::InvalidMatchPath,
    &TTarvexResultStrings::TargetDuplicate,
    &TTarvexResultStrings::UnableOpenArchive,
    &TTarvexResultStrings::UnableExtract,
    &TTarvexResultStrings::UnableDecompress,
    &TTarvexResultStrings::UnableCompress,
    &TTarvexResultStrings::BackupNotFound,
    &TTarvexResultStrings::UnableRestore,
    &TTarvexResultStrings::FileSkipped,
    &TTarvexResultStrings::ReplacementsNotSaved,
    &TTarvexResultStrings::CollectedNotSaved,
    &TTarvexResultStrings::NotMerged,
    &TTarvexResultStrings::ProprietaryReadOnly,
    &TTarvexResultStrings::IFilterReadOnly,
    &TTarvexResultStrings::ProprietaryDecodeError,
    &TTarvexResultStrings::PasswordProtected,
    &TTarvexResultStrings::ConversionStuck,
    &TTarvexResultStrings::UnableExtractArchive,
    &TTarvexResultStrings::ArchivePassword,
    &TTarvexResultStrings::ArchiveNotWritable,
    &TTarvexResultStrings::ArchiveFilesSkipped,
    &TTarvexResultStrings::UnexpectedError,
    &TTarvexResultStrings::OutOfMemory,
    &TTarvexResultStrings::ThreadTerminated,
    &TTarvexResultStrings::Aborted,
    &TTarvexResultStrings::AbortedUndoHint,
    &TTarvexResultStrings::TooComplexFilter,
    &TTarvexResultStrings::TooComplexSection,
    &TTarvexResultStrings::TooComplexExtra,
    &TTarvexResultStrings::TooComplexSearch,
    &TTarvexResultStrings::TooComplexContext,
    &TTarvexResultStrings::TooComplexHint,
    &TTarvexResultStrings::WarnNoResults,
    &TTarvexResultStrings::ResultsNotSaved,
    &TTarvexResultStrings::TooManyMatches,
    &TTarvexResultStrings::TooManyCounted,
    &TTarvexResultStrings::TooManyCollected,
    &TTarvexResultStrings::TooManyReplaced,
    &TTarvexResultStrings::TooManyDeleted,
    &TTarvexResultStrings::TooManyWritten,
    &TTarvexResultStrings::EditorHighlightsShown,
    &TTarvexResultStrings::TooManyHintNoContext,
    &TTarvexResultStrings::TooManyHintQuickExecute,
    &TTarvexResultStrings::QuickExecuteHint,
    &TTarvexResultStrings::DisplayTooLarge,
    &TTarvexResultStrings::DisplayHintNoContext,
    &TTarvexResultStrings::DisplayHintOrder,
};
// Counts the entries of the list, not the members of the struct. A new text therefore needs three
// edits: the member, its entry at the same position in the list, and this number together with the
// one in the comment above the list.
static_assert(std::size(kResultStringFields) == 104);
