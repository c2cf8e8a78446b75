// The worker's searching stage: the action's main matcher over the text of the current file, each match
// counted and stored in the file's record.
//
// For now a file is searched as a whole with the main part's terms (a concurrent list as one search, the
// terms of a sequential list one after another); sections, contexts, extra processing, replacements and
// targets come with the full searching stage. Find by name and rename (without a file filter) list the file
// by its item alone until their stage exists.
#include <algorithm>

#include "core/TarvexCore.h"
#include "core/TarvexMatcher.h"
#include "core/TarvexThread.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexResults.h"
#include "textbuffer/VQEditData.h"

namespace {

// The overall error of a pattern that gave up on this file, by the matcher's kind.
TTarvexErrorType TooComplexKind(uint8_t Kind) {
  switch (Kind) {
    case 0: return tveRegexTooComplexFilterFile;
    case 1: return tveRegexTooComplexSection;
    case 3: return tveRegexTooComplexExtra;
    case 4: return tveRegexTooComplexContext;
    default: return tveRegexTooComplexSearch;
  }
}

}  // namespace

void TTarvexThread::SearchWholeFile() {
  TTarvexMatcher& M = *MainMatcher();
  const int64_t end = Data->Size;
  const int32_t passes = M.IsConcurrentSet() || M.TermCount <= 1 ? 1 : M.TermCount;
  for (int32_t term = 0; term < passes; ++term) {
    int64_t from = 0;
    while (from <= end) {
      if (CheckAbort()) return;
      if (!M.FindTerm(Data.get(), end, term, from, 0)) {
        // The abort of a running match also ends the search without a match.
        if (M.TooComplex && !Flags->Aborted.load()) throw ETarvexOverallException(TooComplexKind(M.Kind), {});
        break;
      }
      HandleMatch(M);
      ReportProgress(M.MatchEnd);
      // An empty match moves on by one position, so the search always advances.
      from = M.MatchEnd > M.MatchStart ? M.MatchEnd : M.MatchEnd + Data->MinCharWidth;
      if (!Action->FindAll && Action->ActionType == atFind) return;
    }
  }
}

void TTarvexThread::HandleMatch(TTarvexMatcher& M) {
  const int32_t term = M.MatchTerm < 0 ? 0 : M.MatchTerm;
  if (size_t(term) < TermCounts.size()) ++TermCounts[size_t(term)];
  // The run-wide counts of the numbering placeholders (one worker only: single-thread mode).
  if (SingleThreaded)
    Shared([&] {
      if (size_t(term) < Core.TermTotals.size()) ++Core.TermTotals[size_t(term)];
    });
  MarkMatched();
  if (CountOnly || CheckResultsMemory()) {
    ++Source->MatchCountValue;
    Source->HasDetails = true;
    return;
  }
  PosVQEdit pos;
  pos.Offset = M.MatchStart;
  Data->InitPos(pos);
  std::u16string text;
  std::string bytes;
  if (M.IsBinary())
    Data->GetRangeBytes(pos, bytes, M.MatchEnd);
  else
    Data->GetRangeText(pos, text, M.MatchEnd);
  TResultsMatch* Match =
      Source->AddMatch(term, std::move(text), MainStep, SectionStep, std::move(bytes), M.MatchStart, M.MatchEnd);
  // A large match is accounted at once, so one match cannot carry the results past their limit unnoticed.
  bool full = false;
  Shared([&] { full = Results->AccountMatch(*Match, AccountedMemory); });
  if (full) CheckResultsMemory();
}

void TTarvexThread::ProcessByName(TFSFile& File) {
  ReportedBytes = 0;
  AccountedMemory = 0;
  if (!Shared([&] { Source = Results->CreateFileSource(&File); })) return;
  FinishFile();
}

void TTarvexThread::ProcessArchiveByName(TFSArchive& Archive) {
  ReportedBytes = 0;
  AccountedMemory = 0;
  if (!Shared([&] { Source = Results->CreateArchiveSource(&Archive); })) return;
  FinishFile();
}
