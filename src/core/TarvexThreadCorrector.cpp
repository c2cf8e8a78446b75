// Contexts across the passes of a replace or delete that rewrites its text: each pass searches what the one before
// produced, so a block found in a later pass lies at positions of that text. The worker records every change a pass
// makes (the match's old length against its replacement's length, at the replacement's place in the output), and
// a context found in a later pass is stored with its positions mapped back to the file as it was read.
//
// The pass code calls ContextsBeginPass once its pass's output exists and ContextsRecordChange after each
// replacement it appended; without a pass output (a preview searches the text as read in every pass) nothing is
// recorded and positions stay as they are.
#include <algorithm>

#include "core/TarvexThread.h"
#include "model/TarvexResults.h"
#include "primitives/VQOffsetCorrector.h"
#include "textbuffer/VQEditData.h"

void TTarvexThread::ContextsBeginPass(int32_t Pass) {
  PassShift = 0;
  if (Pass == 0) ContextCorrector.reset();
  const TActionType type = Action->ActionType;
  if (!PassOutput || (type != atReplace && type != atDelete)) return;
  if (!ContextCorrector) {
    if (Pass > 0) return;  // the first pass did not record: positions cannot be traced back
    ContextCorrector = std::make_shared<TOffsetCorrector>();
  }
  ContextCorrector->BeginPass();
}

void TTarvexThread::ContextsRecordChange() {
  if (!ContextCorrector || !PassOutput) return;
  // The output up to the match is the input up to it with this pass's earlier changes.
  const int64_t at = MatchStart + PassShift;
  const int64_t oldLength = MatchStop - MatchStart;
  const int64_t newLength = PassOutput->Size - at;
  ContextCorrector->AddReplace(at, oldLength, newLength);
  PassShift += newLength - oldLength;
}

int64_t TTarvexThread::ContextFilePosition(int64_t Position) const {
  if (!ContextCorrector || ContextCorrector->LastPassStart() == 0) return Position;
  // Only the passes before the current one made the text it searches.
  return ContextCorrector->MapToBefore(ContextCorrector->LastPassStart(), 0, Position);
}

void TTarvexThread::MapStoredMatchToFile() {
  TResultsMatch* Match = LastStoredMatch;
  if (!Match || !ContextCorrector || ContextCorrector->LastPassStart() == 0) return;
  const int32_t index = Source->IndexOfMatch(Match);
  if (index < 0) return;
  // The match moves to its place among the matches by its position in the file.
  std::unique_ptr<TResultsMatch> owned = std::move(Source->Matches[size_t(index)]);
  Source->Matches.erase(Source->Matches.begin() + index);
  owned->FileStart = ContextFilePosition(MatchStart);
  owned->FileStop = ContextFilePosition(MatchStop);
  const auto at =
      std::upper_bound(Source->Matches.begin(), Source->Matches.end(), owned,
                       [](const std::unique_ptr<TResultsMatch>& A, const std::unique_ptr<TResultsMatch>& B) {
                         return A->FileStart != B->FileStart ? A->FileStart < B->FileStart : A->FileStop < B->FileStop;
                       });
  Source->Matches.insert(at, std::move(owned));
}
