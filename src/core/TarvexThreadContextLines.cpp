// Extra context counted in lines around contexts that are not lines: the match's block (its record, the text
// between or inside matches of the context terms, its section) is shown as the lines it holds. The lines the match
// touches are its contexts; the block's lines before and after it, and the requested number of lines before and
// after the block, are its extra context.
//
// The file's lines are read forward once, beside the blocks, into a list that keeps the latest lines only: those
// that a later block may still reach back to. Lines after a block are read ahead at once, so no match has to wait
// for them. A line longer than the context limit is cut there, as for line contexts.
//
// Also here: the pass boundaries of contexts (a later pass reads its contexts from the start again).
#include <algorithm>

#include "core/TarvexThread.h"
#include "model/TarvexResults.h"
#include "textbuffer/VQEditData.h"

bool TTarvexThread::ExtraLinesMode() const {
  if (Action->Context.Extra != ceLines) return false;
  const TContextType type = Action->Context.ContextType;
  if (type == ctLine || type == ctNone) return false;
  const TSectionType sections = Action->IsSectioning() ? Action->Sectioning.SectionType : sctWholeFile;
  // Sections of lines are line blocks already.
  return !(type == ctSection && (sections == sctLine || sections == sctLineBreaks));
}

void TTarvexThread::ResetExtraLines(int64_t Start) {
  ExtraLines.clear();
  ExtraLineReadPos = Start;
  ExtraLineNumber = 0;
  ExtraLineCut = false;
}

ptrdiff_t TTarvexThread::ExtraLineAt(int64_t Position, bool DropBefore) {
  const int64_t end = Data->Size;
  const size_t keep = size_t(std::max(Action->Context.ExtraBefore, 0)) + 1;
  const auto drop = [&](size_t Count) { ExtraLines.erase(ExtraLines.begin(), ExtraLines.begin() + ptrdiff_t(Count)); };
  for (;;) {
    if (!ExtraLines.empty() && (Position < ExtraLines.back().Next || ExtraLines.back().Next >= end)) break;
    if (ExtraLineReadPos >= end) break;
    TContextBlock line;
    ReadLine(ExtraLineReadPos, ContextLimitChars(), line);
    if (line.Next <= line.Start) break;
    // The rest of a line cut at the limit keeps its number.
    line.Number = ExtraLineCut ? ExtraLineNumber : ++ExtraLineNumber;
    ExtraLineCut = LineWasCut(line);
    ExtraLineReadPos = line.Next;
    ExtraLines.push_back(line);
    // Lines long passed are dropped in large steps.
    if (DropBefore && ExtraLines.size() >= kExtraLineListGrowth + keep) drop(ExtraLines.size() - keep);
  }
  const auto after = std::upper_bound(ExtraLines.begin(), ExtraLines.end(), Position,
                                      [](int64_t P, const TContextBlock& L) { return P < L.Start; });
  if (after == ExtraLines.begin()) return -1;
  ptrdiff_t at = (after - ExtraLines.begin()) - 1;
  if (DropBefore && size_t(at) >= kExtraLineListGrowth + keep) {
    const size_t gone = size_t(at) + 1 - keep;
    drop(gone);
    at -= ptrdiff_t(gone);
  }
  return at;
}

bool TTarvexThread::FindBlockFor(int64_t Position) {
  if (SectionGivesContext && !LongLineSection) {
    CurrentContext = SectionBlock;
    ContextHasCurrent = true;
    return true;
  }
  while (!ContextHasCurrent || Position >= BlockReach(CurrentContext)) {
    TContextBlock next;
    if (!ReadContextBlock(ContextReadPos, next)) break;
    CurrentContext = next;
    ContextHasCurrent = true;
    ContextReadPos = next.Next;
    CountCachePos = -1;
  }
  return ContextHasCurrent && Position >= CurrentContext.Start && Position <= BlockReach(CurrentContext);
}

void TTarvexThread::ContextAsLines() {
  TResultsMatch* Match = LastStoredMatch;
  if (!FindBlockFor(MatchStart)) return;
  const TContextBlock block = CurrentContext;
  // Only this first look-up may drop lines; the indexes of the later ones stay valid.
  const ptrdiff_t blockFirst = ExtraLineAt(block.Start, true);
  if (blockFirst < 0) return;
  const int64_t blockEnd = block.Stop > block.Start ? block.Stop - 1 : block.Start;
  const auto inBlock = [&](int64_t P) { return std::clamp(P, block.Start, blockEnd); };
  const ptrdiff_t blockLast = std::max(ExtraLineAt(blockEnd, false), blockFirst);
  const ptrdiff_t first = std::clamp(ExtraLineAt(inBlock(MatchStart), false), blockFirst, blockLast);
  const int64_t lastPos = MatchStop > MatchStart ? MatchStop - 1 : MatchStart;
  const ptrdiff_t last = std::clamp(ExtraLineAt(inBlock(lastPos), false), first, blockLast);
  // A line of the block is cut to the block; lines outside it are whole.
  const auto piece = [&](ptrdiff_t I) {
    TContextBlock L = ExtraLines[size_t(I)];
    if (I >= blockFirst && I <= blockLast) {
      L.Start = std::max(L.Start, block.Start);
      L.Stop = std::max(L.Start, std::min(L.Stop, block.Stop));
      L.Next = L.Stop;
    }
    return L;
  };
  // Extra lines before: up to "extrabefore" lines before the block, then the block's lines before the match.
  TResultsContext* earliest = nullptr;
  const ptrdiff_t before = std::max<ptrdiff_t>(0, blockFirst - std::max(Action->Context.ExtraBefore, 0));
  for (ptrdiff_t i = before; i < first; ++i) {
    TResultsContext* C = StoreContext(piece(i));
    if (!earliest) earliest = C;
  }
  if (earliest) Match->SetFirstContextExtra(earliest);
  // The lines the match touches.
  const TContextBlock firstLine = piece(first);
  TResultsContext* FirstContext = StoreContext(firstLine);
  const int32_t start = CharsBetween(firstLine.Start, std::clamp(MatchStart, firstLine.Start, firstLine.Stop)) + 1;
  if (first == last) {
    Match->SetContext(FirstContext, start);
  } else {
    const TContextBlock lastLine = piece(last);
    Match->SetFirstContext(FirstContext, start);
    Match->SetLastContext(StoreContext(lastLine),
                          CharsBetween(lastLine.Start, std::clamp(MatchStop, lastLine.Start, lastLine.Stop)) + 1);
  }
  // Extra lines after: the block's lines after the match, then up to "extraafter" lines after the block.
  TResultsContext* latest = nullptr;
  for (ptrdiff_t i = last + 1; i <= blockLast; ++i) latest = StoreContext(piece(i));
  ptrdiff_t at = blockLast;
  for (int32_t n = 0; n < Action->Context.ExtraAfter; ++n) {
    const int64_t next = ExtraLines[size_t(at)].Next;
    if (next >= Data->Size) break;
    const ptrdiff_t i = ExtraLineAt(next, false);
    if (i <= at) break;
    at = i;
    latest = StoreContext(piece(i));
  }
  if (latest) Match->SetLastContextExtra(latest);
}

void TTarvexThread::EndContextPass(int32_t Pass, int32_t Passes) {
  FlushExtraAfter();
  if (Pass + 1 >= Passes) return;
  // A pass that rewrote the text gives its successor contexts of its own; others number blocks as before, so
  // both read their contexts from the start again.
  const TActionType type = Action->ActionType;
  const bool rewrites = type == atRename || type == atReplace || type == atDelete;
  const bool contexts = Action->ContextApplies() && Action->Context.ContextType != ctNone;
  MainStep = rewrites && contexts ? Pass + 1 : 0;
  ResetContexts(true, 0);
}
