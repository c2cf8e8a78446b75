// Progress figures of a run (see RunProgress.h).
#include "mainwindow/RunProgress.h"

#include "platform/strings.h"
#include "text/VQStringTools.h"

namespace {

std::u16string Decimal(int64_t Value) { return plat::AsciiToUtf16(std::to_string(Value)); }

}  // namespace

int32_t ProgressPercent(int64_t Done, int64_t Total) {
  if (Total <= 0) return 0;
  if (Done <= 0) return 0;
  if (Done >= Total) return 100;
  // Done * 100 / Total without overflow for sizes up to the 64-bit range: whole part and remainder apart.
  const __int128 Scaled = static_cast<__int128>(Done) * 200;  // twice the value, to see the half
  const __int128 Twice = Scaled / Total;                      // floor(2 * 100 * Done / Total)
  const bool Exact = Scaled % Total == 0;
  int64_t Whole = static_cast<int64_t>(Twice / 2);
  if (Twice % 2 == 1) {
    // At least a half above Whole: exactly a half rounds to the even neighbour, more than a half rounds up.
    if (!Exact || Whole % 2 == 1) ++Whole;
  }
  return static_cast<int32_t>(Whole);
}

std::u16string RunProgressCaption(const TRunProgressCounters& C, char16_t DecimalSeparator) {
  std::u16string Text;
  if (C.Step >= 0) Text = u"Step " + Decimal(C.Step + 1) + u": ";
  const auto Size = [DecimalSeparator](int64_t N) { return FormatByteSize(N, DecimalSeparator); };
  if (C.Searching) {
    Text += u"Grepped " + Decimal(C.FilesSearched) + u" of " + Decimal(C.FilesToSearch) + u" files, " +
            Size(C.BytesSearched) + u" of " + Size(C.BytesToSearch);
    if (C.Listing) Text += u"; still globbing";
    return Text;
  }
  switch (C.Phase) {
    case kPhaseListing:
      Text += u"Globbed " + Decimal(C.FilesToSearch) + u" of " + Decimal(C.FilesListed) + u" files (" +
              Size(C.BytesToSearch) + u" to grep)";
      break;
    case kPhaseArchives:
      Text += u"Creating target and backup archives (" + Decimal(C.ArchivesCreated) + u" of " +
              Decimal(C.ArchivesTotal) + u")";
      break;
    case kPhaseAddingFiles: Text += u"Adding files to results..."; break;
    case kPhasePruning: Text += u"Pruning matches with less than the required minimum number of occurrences..."; break;
    case kPhaseSavingTargets: Text += u"Saving target file..."; break;
    case kPhaseUpdatingSelector: Text += u"Updating File Selector..."; break;
  }
  return Text;
}

bool RebuildDue(int64_t NowMs, int64_t BuildStartMs, int64_t BuildDurationMs) {
  return NowMs - BuildStartMs > kRebuildSpacing * BuildDurationMs;
}

int64_t StageSpacing(const TRunProgressCounters& Counters) {
  const int64_t total = Counters.BytesToSearch, left = total - Counters.BytesSearched;
  const bool nearEnd = !Counters.Listing && total > 0 && left * 100 <= kNearEndPercent * total;
  return nearEnd ? 1 : kRebuildSpacing;
}

bool ProgressShowDue(int64_t NowMs, int64_t ShownMs, TRunPhase ShownPhase, TRunPhase Phase) {
  return ShownMs < 0 || Phase != ShownPhase || NowMs - ShownMs >= kProgressIntervalMs;
}
