// The messages text: errors of the run, the note on matches that were not kept, per-file errors with their
// consequences, and skipped binary and proprietary files.
#include <new>

#include "mainwindow/TarvexData.h"
#include "model/TarvexResultsMessages.h"
#include "model/TarvexStrings.h"

namespace {

// Builds the messages text in a fixed order: run errors, the note on unkept matches, files with
// errors, then skipped files if the settings ask for them. BuildMessages drives it and walks the
// files twice, so the skipped files follow all the file errors. Each message is put together as
// one string ending in a line break and appended as one piece, with its category telling errors
// from notes and hints. An abort or an exception leaves the pieces appended so far in place.
constexpr std::u16string_view kCRLF = u"\r\n";

std::u16string Line(std::u16string_view Text) {
  std::u16string s(Text);
  s += kCRLF;
  return s;
}

// What happens to a file whose target could not be made, by action type.
std::u16string_view Consequence(TActionType Type) {
  switch (Type) {
    case atSearch:
    case atCollect: return ResultStrings.CollectedNotSaved;
    case atReplace:
    case atDelete: return ResultStrings.ReplacementsNotSaved;
    case atMerge: return ResultStrings.NotMerged;
    default: return ResultStrings.FileSkipped;
  }
}

}  // namespace

void TTarvexData::AppendRunError(TTarvexErrorType Kind, const std::u16string& Text) {
  // Gives two lines: the pattern filled with Text, then the general hint.
  const auto tooComplex = [&](std::u16string_view Pattern) {
    return FormatResultMessage(Pattern, {Text}) + u"\r\n" + std::u16string(ResultStrings.TooComplexHint);
  };
  std::u16string line;
  switch (Kind) {
    case tveException: line = std::u16string(ResultStrings.UnexpectedError) + u"\r\n" + Text; break;
    case tveLockup: line = FormatResultMessage(ResultStrings.ThreadTerminated, {Text}); break;
    case tveAbortedByUser: line = ResultStrings.Aborted; break;
    case tveRegexTooComplexFilterFile: line = tooComplex(ResultStrings.TooComplexFilter); break;
    case tveRegexTooComplexSection: line = tooComplex(ResultStrings.TooComplexSection); break;
    case tveRegexTooComplexSearch: line = tooComplex(ResultStrings.TooComplexSearch); break;
    case tveRegexTooComplexExtra: line = tooComplex(ResultStrings.TooComplexExtra); break;
    case tveRegexTooComplexContext: line = tooComplex(ResultStrings.TooComplexContext); break;
    // Text is already the whole error sentence here, so only the consequence is added on a second
    // line.
    case tveTargetFail:
    case tveBackupFail: line = Text + u"\r\n" + std::u16string(ResultStrings.ResultsNotSaved); break;
    default:
      // The listing's own message (file listing, import of a file listing), else the kind's word.
      line = Text.empty() ? RunErrorMessage(Kind, Text) : Text;
      break;
  }
  AppendText(Line(line), kCatError);
}

void TTarvexData::AppendFileError(const TResultsFileSource& F) {
  const TTarvexErrorType kind = F.ErrorType;
  const TActionType type = Results->ActionType;
  // The piece grows from up to three parts, each on its own line: this sentence, a follow-up on
  // what happens to the file, and the record's own error text. The switch chooses the follow-up
  // and may rule out the error text.
  TFileErrorSentence sentence = FileErrorSentence(F, Results->TargetType);
  std::u16string_view followUp;
  bool withErrorText = true;
  switch (kind) {
    case tveInvalidTargetPlaceholders:
    case tveInvalidTargetReplacement: followUp = Consequence(type); break;
    case tveTargetDuplicate:
    case tveTargetFail:
    case tveBackupFail:
      // For a failed target or backup the record's error text becomes the sentence itself, so it
      // must not be added again below. A duplicate target keeps the sentence it has.
      if (kind != tveTargetDuplicate) sentence = {F.ErrorText, true};
      followUp = Consequence(type);
      withErrorText = false;
      break;
    case tveBackupNotFound:
    case tveUndoFailed:
    case tveUnZipOnly: break;
    case tveUnZipList:
    case tveUnZipPassword: followUp = ResultStrings.ArchiveFilesSkipped; break;
    default:
      // Without a sentence for the kind, no claim is made that the file was skipped; the error
      // text can still appear.
      if (!sentence.Text.empty()) followUp = ResultStrings.FileSkipped;
      break;
  }
  std::u16string piece = sentence.Text;
  if (!followUp.empty()) {
    piece += kCRLF;
    piece += followUp;
  }
  // The record's own text, unless the sentence already holds it.
  if (withErrorText && !sentence.HoldsErrorText && !F.ErrorText.empty() && F.ErrorText != F.FileName) {
    piece += kCRLF;
    piece += F.ErrorText;
  }
  piece += kCRLF;
  // The piece carries no item, so a lenient ResultsFileOfItem steps back from it to an earlier
  // piece that has one.
  AppendText(piece, kCatError);
}

void TTarvexData::BuildMessages() {
  ClearAll();
  // Declared outside the try block so that it still exists while the handlers below run.
  TBuildLock lock(Results->Lock);
  try {
    LockAndPrepare(lock.Read, lock.Write, true, 0);
    const TTarvexResults& r = *Results;
    for (int32_t i = 0; i < r.ErrorCount(); ++i) {
      const TTarvexErrorType kind = r.GetErrorType(i);
      // Ends the build at once: later errors, the match note and the files are left out, while
      // messages already appended stay.
      if (kind == tveOutOfMemory) {
        AppendOutOfMemory();
        return;
      }
      if (kind == tveWarnNoResults)
        AppendText(Line(ResultStrings.WarnNoResults), kCatNote);
      else
        AppendRunError(kind, r.GetErrorText(i));
    }
    if (r.TooManyMatches.load()) {
      AppendText(Line(ResultStrings.TooManyMatches), kCatNote);
      const std::u16string_view sentence = TooManyMatchesSentence(r);
      // An empty sentence drops only the line with the two counts; the lines around it still
      // appear.
      if (!sentence.empty())
        AppendText(Line(FormatResultMessage(sentence, {}, {r.MatchCount, r.StoredMatchCount})), kCatNote);
      AppendText(Line(ResultStrings.EditorHighlightsShown), kCatNote);
      AppendMemoryTips();
    }
    const int32_t n = SourceCountInOrder();
    // The flag is tested before each file, so an abort takes effect between entries and never
    // splits one. Relaxed order is enough for a flag that only ends the loop.
    for (int32_t i = 0; i < n && !Aborted.load(std::memory_order_relaxed); ++i) {
      const TResultsFileSource& f = *SourceInOrder(i);
      if (f.ErrorType == tveNone) continue;
      AppendFileHeader(f);
      AppendFileError(f);
    }
    if (Settings.ShowSkippedBinaryFiles) {
      for (int32_t i = 0; i < n && !Aborted.load(std::memory_order_relaxed); ++i) {
        const TResultsFileSource& f = *SourceInOrder(i);
        // A file marked as both is reported as binary only. The hint comes before the first such
        // file and the flag holds it back afterwards: three binary files give one hint and three
        // notes.
        if (f.SkippedBinary) {
          if (!BinaryNoticeShown) AppendText(Line(ResultStrings.BinarySkippedHint), kCatPlain);
          BinaryNoticeShown = true;
          AppendText(Line(FormatResultMessage(ResultStrings.BinarySkipped, {f.FileName})), kCatNote);
        } else if (f.SkippedProprietary) {
          if (!ProprietaryNoticeShown) AppendText(Line(ResultStrings.ProprietarySkippedHint), kCatPlain);
          ProprietaryNoticeShown = true;
          AppendText(Line(FormatResultMessage(ResultStrings.ProprietarySkipped, {f.FileName})), kCatNote);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // This handler must precede the one for std::exception, which is a base of bad_alloc. It only
    // sets a flag, since appending a message would need memory again.
    TooLarge = true;
  } catch (const std::exception& e) {
    AppendUnexpected(e.what());
  }
}
