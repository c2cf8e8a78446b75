// What the results panel shows of a run in progress, worked out without widgets: the bar's percentage, the
// caption by phase, and the rule that spaces out rebuilds of the results text while a run goes on.
#pragma once

#include <cstdint>
#include <string>

#include "core/TarvexRunPhase.h"

// A snapshot of the run controller's counters (read once per progress message).
struct TRunProgressCounters {
  int32_t FilesListed = 0, FilesToSearch = 0, FilesSearched = 0;
  int64_t BytesToSearch = 0, BytesSearched = 0;
  int32_t ArchivesCreated = 0, ArchivesTotal = 0;
  bool Listing = false;    // listing threads still run
  bool Searching = false;  // the workers are searching
  TRunPhase Phase = kPhaseListing;
  int32_t Step = -1;  // the running step of a sequence, counted from 0; -1 without a sequence
};

// The seconds an aborted run is given to end by itself before its threads are given up on.
inline constexpr int kAbortCountdownSeconds = 10;
// A rebuild while the run goes on waits until this many durations of the last build have passed since it began,
// so building the text takes at most about a third of the time.
inline constexpr int64_t kRebuildSpacing = 3;

// Bytes searched of bytes to search in percent, rounded to the nearest integer with halves to even; 0 while
// nothing is to be searched.
int32_t ProgressPercent(int64_t Done, int64_t Total);

// The caption: the searching figures while the workers search, otherwise the phase's text; a sequence's step
// number in front. Sizes as FormatByteSize gives them with DecimalSeparator.
std::u16string RunProgressCaption(const TRunProgressCounters& Counters, char16_t DecimalSeparator);

// Progress messages come for every file listed and for every file searched, thousands a second: the panel shows
// the counters at most this often (its timer shows the last ones once the interval is over), and at once when
// the phase changed.
inline constexpr int64_t kProgressIntervalMs = 50;

// Whether a progress message at NowMs is shown at once: the first of a run (ShownMs < 0), one of another phase
// than the last shown, or one at least kProgressIntervalMs after the last shown.
bool ProgressShowDue(int64_t NowMs, int64_t ShownMs, TRunPhase ShownPhase, TRunPhase Phase);

// Whether a rebuild may start at NowMs: more than kRebuildSpacing durations after the last build began (all in
// milliseconds of one monotonic clock).
bool RebuildDue(int64_t NowMs, int64_t BuildStartMs, int64_t BuildDurationMs);

// Between the rebuilds it shows, the results panel builds the text ahead unseen, so that the next rebuild only adds
// the files searched since. A build ahead waits this many of its durations after the last one began: as many as a
// rebuild, but one (back to back) once the run nears its end, the listing over and at most kNearEndPercent of the
// bytes left to search, so that the build at the run's end finds little left to add.
inline constexpr int64_t kNearEndPercent = 15;
int64_t StageSpacing(const TRunProgressCounters& Counters);
