// The messages of a run as single lines (see TarvexResultsMessages.h).
#include "model/TarvexResultsMessages.h"

#include <vector>

#include "model/TarvexResults.h"
#include "model/TarvexStrings.h"
#include "platform/locale.h"
#include "platform/strings.h"

namespace {

// Turns error kinds and match counts into single sentences by filling patterns taken from
// ResultStrings. FileErrorMessage gets its sentence from FileErrorSentence, appends the record's
// own reason through Joined and sends the result through OneLine, where RunErrorMessage and
// TooManyMatchesMessage end as well. FormatResultMessage does the substitution for all of them and
// leaves the grouping of digits to ThousandsText. Nothing is stored between calls, so a message
// depends on its arguments, the string tables and the locale's decimal separator.
constexpr std::u16string_view kArchiveSeparator = u"::";

bool IsDigit(char16_t C) { return C >= u'0' && C <= u'9'; }

using TFileSentence = TFileErrorSentence;

}  // namespace

// Read-only errors are the one kind whose sentence also depends on the target type and on whether
// the path lies in an archive. WithText sets HoldsErrorText, which keeps FileErrorMessage from
// appending the same text a second time.
TFileErrorSentence FileErrorSentence(const TResultsFileSource& F, TTargetType TargetType) {
  const std::u16string& Path = F.FileName;
  const bool InArchive = Path.find(kArchiveSeparator) != std::u16string::npos;
  const auto With = [&](std::u16string_view Pattern) { return TFileSentence{FormatResultMessage(Pattern, {Path})}; };
  const auto WithText = [&](std::u16string_view Pattern) {
    return TFileSentence{FormatResultMessage(Pattern, {F.ErrorText}), true};
  };
  switch (F.ErrorType) {
    case tveFileException: return With(ResultStrings.UnexpectedErrorFile);
    case tveReadOnlyAttr:
      if (TargetType == ttDelete)
        return With(InArchive ? ResultStrings.ReadOnlyArchiveDelete : ResultStrings.ReadOnlyDelete);
      return With(InArchive ? ResultStrings.ReadOnlyArchiveOverwrite : ResultStrings.ReadOnlyOverwrite);
    case tveFileOpen: return With(ResultStrings.UnableOpen);
    case tveFileRead: return With(ResultStrings.UnableRead);
    case tveInvalidTargetPlaceholders: return WithText(ResultStrings.InvalidPlaceholderPath);
    case tveInvalidTargetReplacement: return WithText(ResultStrings.InvalidMatchPath);
    case tveTargetDuplicate: return WithText(ResultStrings.TargetDuplicate);
    case tveZipOpen: return With(ResultStrings.UnableOpenArchive);
    // The split is at the last separator, so "a.zip::b.zip::c.txt" names "c.txt" as the item and
    // "a.zip::b.zip" as its archive. A path without a separator has no item to name and gets the
    // plain decompression sentence.
    case tveUnZip: {
      const size_t At = Path.rfind(kArchiveSeparator);
      if (At == std::u16string::npos) return With(ResultStrings.UnableDecompress);
      return TFileSentence{FormatResultMessage(
          ResultStrings.UnableExtract,
          {std::u16string_view(Path).substr(0, At), std::u16string_view(Path).substr(At + kArchiveSeparator.size())})};
    }
    case tveDecompress: return With(ResultStrings.UnableDecompress);
    case tveCompress: return With(ResultStrings.UnableCompress);
    case tveBackupNotFound: return With(ResultStrings.BackupNotFound);
    case tveUndoFailed: return With(ResultStrings.UnableRestore);
    case tveConvertReadOnlyProprietary: return With(ResultStrings.ProprietaryReadOnly);
    case tveConvertReadOnlyIFilter: return With(ResultStrings.IFilterReadOnly);
    case tveConvertError: return With(ResultStrings.ProprietaryDecodeError);
    case tveConvertPassword: return With(ResultStrings.PasswordProtected);
    case tveConvertBusy: return With(ResultStrings.ConversionStuck);
    case tveUnZipList: return With(ResultStrings.UnableExtractArchive);
    case tveUnZipPassword: return With(ResultStrings.ArchivePassword);
    case tveUnZipOnly: return With(ResultStrings.ArchiveNotWritable);
    // The empty sentence makes FileErrorMessage fall back to the record's text or the kind's word.
    default: return {};
  }
}

namespace {

// An empty side returns the other one unchanged, so no separator is left dangling and back() is
// not called on an empty string. "Failed." and "Disk full" give "Failed.  Disk full"; without the
// full stop they give "Failed: Disk full".
std::u16string Joined(std::u16string First, std::u16string_view Second) {
  if (Second.empty()) return First;
  if (First.empty()) return std::u16string(Second);
  // A sentence ends with its full stop; a reason follows it as the next sentence, else after a colon.
  First += First.back() == u'.' ? u"  " : u": ";
  First += Second;
  return First;
}

}  // namespace

// A separator goes before a digit when the number of digits still to come is a multiple of three:
// 1234567 has seven digits, so the separators land before indexes 1 and 4.
std::u16string ThousandsText(int64_t Number) {
  // Adding 1 before negating keeps the lowest int64_t from overflowing; the unsigned 1 then
  // restores the magnitude. For -5 this is 4 + 1 = 5.
  const std::string Digits = std::to_string(Number < 0 ? -(Number + 1) + 1ull : uint64_t(Number));
  // The separator must differ from the decimal mark: a decimal comma gives a dot, anything else a
  // comma.
  const char16_t Separator = plat::DecimalSeparator() == u',' ? u'.' : u',';
  std::u16string Out;
  if (Number < 0) Out += u'-';
  for (size_t I = 0; I < Digits.size(); ++I) {
    if (I > 0 && (Digits.size() - I) % 3 == 0) Out += Separator;
    Out += char16_t(Digits[I]);
  }
  return Out;
}

// One pass over the pattern. Inserted text is not scanned again, so a path that contains "%s" is
// safe from substitution. Texts and numbers are counted separately, and a form without an argument
// left is copied as it stands.
std::u16string FormatResultMessage(std::u16string_view Pattern, std::initializer_list<std::u16string_view> Texts,
                                   std::initializer_list<int64_t> Numbers) {
  const std::vector<std::u16string_view> Args(Texts);
  const std::vector<int64_t> Values(Numbers);
  size_t NextText = 0, NextNumber = 0;
  std::u16string Out;
  for (size_t I = 0; I < Pattern.size(); ++I) {
    if (Pattern[I] != u'%' || I + 1 >= Pattern.size()) {
      Out += Pattern[I];
      continue;
    }
    // "%.0n" and "%0.n": a number with thousands separators.
    const std::u16string_view Rest = Pattern.substr(I + 1);
    if ((Rest.starts_with(u".0n") || Rest.starts_with(u"0.n")) && NextNumber < Values.size()) {
      Out += ThousandsText(Values[NextNumber++]);
      // Three characters here and one by the loop's own step skip the four of the form.
      I += 3;
      continue;
    }
    // Explicit indexes count from zero, so "%0:s" is the first text.
    size_t J = I + 1, Index = NextText;
    if (IsDigit(Pattern[J])) {
      size_t N = 0;
      while (J < Pattern.size() && IsDigit(Pattern[J])) N = N * 10 + size_t(Pattern[J++] - u'0');
      // Digits without a colon are no argument form. Only the percent sign is copied here; the
      // loop then copies the digits as ordinary text, so "%20" survives.
      if (J >= Pattern.size() || Pattern[J] != u':') {
        Out += Pattern[I];
        continue;
      }
      ++J;
      Index = N;
    }
    if (J < Pattern.size() && (Pattern[J] == u's' || Pattern[J] == u'd') && Index < Args.size()) {
      Out += Args[Index];
      // A plain form continues behind the last one used: after "%1:s" the next "%s" takes argument
      // 2.
      NextText = Index + 1;
      I = J;
      continue;
    }
    Out += Pattern[I];
  }
  return Out;
}

// "a\r\n\r\nb" becomes "a b". A break at the start leaves a leading blank, while text made of
// breaks alone comes out empty.
std::u16string OneLine(std::u16string_view Text) {
  std::u16string Out;
  Out.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != u'\r' && Text[I] != u'\n') {
      Out += Text[I];
      continue;
    }
    while (I + 1 < Text.size() && (Text[I + 1] == u'\r' || Text[I + 1] == u'\n')) ++I;
    Out += u' ';
  }
  while (!Out.empty() && Out.back() == u' ') Out.pop_back();
  return Out;
}

std::u16string FileErrorMessage(const TResultsFileSource& F, TActionType /*ActionType*/, TTargetType TargetType) {
  if (F.ErrorType == tveNone) return {};
  const TFileSentence Sentence = FileErrorSentence(F, TargetType);
  std::u16string Reason = Sentence.HoldsErrorText ? std::u16string() : F.ErrorText;
  // A reason that is only the sentence again, or the path the sentence names, adds nothing.
  if (!Sentence.Text.empty() && (Reason == Sentence.Text || Reason == F.FileName)) Reason.clear();
  std::u16string Text = Joined(Sentence.Text, Reason);
  // Reached only when there is neither a sentence nor a reason, so a record with an error still
  // yields its kind's word.
  if (Text.empty()) Text = plat::Utf8ToUtf16(ErrorTypeTable.Word(F.ErrorType));
  return OneLine(Text);
}

// The part Text plays depends on the kind: it fills a pattern, follows or leads a sentence, or is
// ignored where the sentence is complete in itself, as for running out of memory.
std::u16string RunErrorMessage(TTarvexErrorType Kind, std::u16string_view Text) {
  const auto TooComplex = [&](std::u16string_view Pattern) {
    return FormatResultMessage(Pattern, {Text}) + u"  " + std::u16string(ResultStrings.TooComplexHint);
  };
  std::u16string Line;
  switch (Kind) {
    case tveException: Line = Joined(std::u16string(ResultStrings.UnexpectedError), Text); break;
    case tveOutOfMemory: Line = ResultStrings.OutOfMemory; break;
    case tveLockup: Line = FormatResultMessage(ResultStrings.ThreadTerminated, {Text}); break;
    case tveAbortedByUser: Line = ResultStrings.Aborted; break;
    case tveWarnNoResults: Line = ResultStrings.WarnNoResults; break;
    case tveRegexTooComplexFilterFile: Line = TooComplex(ResultStrings.TooComplexFilter); break;
    case tveRegexTooComplexSection: Line = TooComplex(ResultStrings.TooComplexSection); break;
    case tveRegexTooComplexSearch: Line = TooComplex(ResultStrings.TooComplexSearch); break;
    case tveRegexTooComplexExtra: Line = TooComplex(ResultStrings.TooComplexExtra); break;
    case tveRegexTooComplexContext: Line = TooComplex(ResultStrings.TooComplexContext); break;
    // Here the caller's text leads and the statement about unsaved results follows it.
    case tveTargetFail:
    case tveBackupFail: Line = Joined(std::u16string(Text), ResultStrings.ResultsNotSaved); break;
    default: Line = Text.empty() ? plat::Utf8ToUtf16(ErrorTypeTable.Word(Kind)) : std::u16string(Text); break;
  }
  return OneLine(Line);
}

std::u16string_view TooManyMatchesSentence(const TTarvexResults& R) {
  switch (R.ActionType) {
    case atRename:
    case atReplace: return ResultStrings.TooManyReplaced;
    case atDelete: return ResultStrings.TooManyDeleted;
    case atSplit: return ResultStrings.TooManyWritten;
    default:
      // This test comes before the grouping test, so an action other than collecting that has no
      // target reports counted matches even when they are grouped.
      if (R.ActionType != atCollect && R.TargetType == ttNone) return ResultStrings.TooManyCounted;
      if (!R.GroupMatches) return ResultStrings.TooManyCollected;
      return {};
  }
}

std::u16string TooManyMatchesMessage(const TTarvexResults& R) {
  if (!R.TooManyMatches.load()) return {};
  const std::u16string_view Sentence = TooManyMatchesSentence(R);
  std::u16string Line(ResultStrings.TooManyMatches);
  // The order of the two numbers is fixed by the patterns: all matches first, then the stored
  // ones.
  if (!Sentence.empty())
    Line = Joined(std::move(Line), FormatResultMessage(Sentence, {}, {R.MatchCount, R.StoredMatchCount}));
  return OneLine(Line);
}
