// The worker's searching stage: the action's main matcher over the text of the current file, pass after pass,
// and each match handled by action type.
//
// A search never backs up: the next search starts where the match stopped and refuses an empty match there
// (so there is one empty match per position), and a pass ends when a match reaches the end of the text. Empty matches
// are kept only where they do something (collect, rename, replace, split insert at them); searches and finds skip them.
// Find, find by name and merge stop at the first match that decides the file (CanStopFile). In quick execute mode and
// once the results memory is used up, matches are counted, not stored.
//
// A sectioned action hands over to the section stage; contexts are linked after each stored match. A replace or
// delete run records each match with its replacement; in the execute modes each pass also writes its output
// (TarvexThreadWrite.cpp). Find by name and rename with a file filter search the file's name here, once the filter
// let the file through.
#include <algorithm>

#include "core/TarvexCore.h"
#include "core/TarvexMatcher.h"
#include "core/TarvexThread.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexResults.h"
#include "platform/exceptions.h"
#include "platform/paths.h"
#include "text/VQStringTools.h"
#include "textbuffer/VQEditData.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBuffered.h"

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

bool IsFindLike(TActionType Type) { return Type == atFind || Type == atFindName || Type == atMerge; }

}  // namespace

bool TTarvexThread::FindAllInForce() const { return Action->FindAll && Action->FindAllApplies(); }

void TTarvexThread::ResetDuplicateLists() {
  const TDeleteType type = Action->DeleteType;
  const size_t lists = type == dtDuplicateTerm ? size_t(std::max(MainMatcher()->TermCount, 1)) : 1;
  TermDuplicates.assign(lists, {});
  TermDuplicateBytes.assign(lists, {});
}

void TTarvexThread::SearchWholeFile() {
  // ---- byname: find by name and rename search the name, not the content ----
  if (SearchNameAfterFilter()) return;
  // ---- end byname ----
  // ==== Sections and contexts: a sectioned action searches section by section (TarvexThreadSections.cpp).
  if (Action->IsSectioning()) {
    SearchSections();
    return;
  }
  InitContexts();
  ResetContexts(true, 0);
  SectionGivesContext = Action->Context.ContextType == ctSection;
  if (SectionGivesContext) SectionBlock = {0, Data ? Data->Size : 0, Data ? Data->Size : 0, 1};
  // ==== End of sections and contexts.
  // No section.
  SectionStop = -1;
  HoldPending = false;
  LongLineSection = false;
  const TActionType type = Action->ActionType;
  // Find by name and rename reach the content only for their file filter; their terms search the name.
  std::unique_ptr<TVQEditorData> content;
  if (type == atFindName || type == atRename) {
    content = std::move(Data);
    Data = TVQEditorDataBigBuffer::CreateFromText(plat::ExtractFileName(ItemPath));
  }
  std::fill(TermCounts.begin(), TermCounts.end(), 0);
  std::fill(SectionTermCounts.begin(), SectionTermCounts.end(), 0);
  if (type == atDelete && (Action->DeleteType == dtDuplicate || Action->DeleteType == dtDuplicateTerm))
    ResetDuplicateLists();
  TTarvexMatcher& M = *MainMatcher();
  const bool invert = Action->Sectioning.InvertResults;
  const bool findAll = FindAllInForce();
  const int32_t passes = M.PassCount;
  int64_t end = Data->Size;
  const bool emptyMatchesCount = type == atCollect || type == atRename || type == atReplace || type == atSplit;
  MainStep = 0;
  SectionStep = 0;
  try {
    for (int32_t pass = 0; pass < passes; ++pass) {
      bool passFound = false;
      // ---- Target stage: each pass writes its output, the next pass's input.
      BeginPassOutput();
      // ---- End of the target stage.
      ContextsBeginPass(pass);
      // The search goes on where the last match stopped; an empty match is refused there, so the next one is a
      // position further on and the search never stands still. The pass reads one buffer: published to an abort
      // once for all its searches.
      {
        const TTarvexMatcher::TSearchScope scope(M, Data.get());
        const bool countsRestOnly = CountsRestOnly(M, passes);
        for (int64_t from = 0; from <= end;) {
          if (CheckAbort()) return;
          RefreshMatchNumbers();
          if (!NextMatch(M, end, pass, from, passFound)) break;
          if (passes == 1) ReportProgress(MatchStart);
          if (IsFindLike(type)) {
            if (M.TermCount <= 1 || (!findAll && !invert)) {
              // Writing a merged file as a whole belongs to the target stage.
              if (!invert) MarkMatched();
              return;
            }
            if (CanStopFile(false)) return;
            if (!M.IsConcurrentSet()) break;
          } else if (MatchStop > MatchStart || emptyMatchesCount) {
            HandleMatch(M);
            ContextForMatch();  // ==== contexts
          }
          if (MatchStop >= end) break;
          from = MatchStop;
          // Once the results memory is used up the rest of a preview is only counted too.
          if ((countsRestOnly || (CountOnly && CountsRestOnly(M, passes))) && CountRest(M, end, pass, from)) {
            if (CheckAbort()) return;
            break;
          }
        }
      }
      // The pass's contexts are finished, the next pass reads its own.
      EndContextPass(pass, passes);
      // ---- Target stage: the next pass searches what this one produced.
      if (EndPassOutput()) end = Data->Size;
      // ---- End of the target stage.
      // A pass that found nothing ends a file that needs every term.
      if (passes > 1 && findAll && !passFound && type != atReplace && type != atDelete) break;
    }
  } catch (const EStreamError& e) {
    // The file changed while it was read (a forward reader found it shorter than it was).
    throw ETarvexCoreException(tveFileRead, e.Message());
  }
  if (IsFindLike(type)) {
    if (invert) CanStopFile(true);
    return;
  }
  FlushExtraAfter();  // ==== contexts
  FinishSearch();
}

bool TTarvexThread::NextMatch(TTarvexMatcher& M, int64_t End, int32_t Pass, int64_t From, bool& PassFound) {
  if (!M.FindTermAfter(Data.get(), End, Pass, From, 0, PassFound)) {
    // The abort of a running match also ends the search without a match.
    if (M.TooComplex && !Flags->Aborted.load()) throw ETarvexOverallException(TooComplexKind(M.Kind), {});
    return false;
  }
  MatchStart = M.MatchStart;
  MatchStop = M.MatchEnd;
  MatchTerm = M.MatchTerm < 0 ? 0 : M.MatchTerm;
  PassFound = true;
  if (size_t(MatchTerm) < TermCounts.size()) {
    ++TermCounts[size_t(MatchTerm)];
    ++SectionTermCounts[size_t(MatchTerm)];
    if (SingleThreaded)
      Shared([&] {
        if (size_t(MatchTerm) < Core.TermTotals.size()) ++Core.TermTotals[size_t(MatchTerm)];
      });
  }
  return true;
}

bool TTarvexThread::CountsRestOnly(const TTarvexMatcher& M, int32_t Passes) const {
  const TActionType type = Action->ActionType;
  const TTarvexPlaceholders& P = *Clones->Placeholders;
  return (ExecutionMode == emQuick || CountOnly) && (type == atSearch || type == atSimple) && Passes == 1 &&
         M.TermCount <= 1 && !Action->GroupMatches && !CollectsIntoFileTarget() && !SharesTargets() &&
         P.Empty(plMatch) && P.Empty(plMatchNumber) && Source;
}

bool TTarvexThread::CountRest(TTarvexMatcher& M, int64_t End, int32_t Pass, int64_t From) {
  const int64_t n = M.CountTermAfter(Data.get(), End, Pass, From);
  if (n < 0) return false;
  if (n > 0) {
    const size_t term = size_t(M.MatchTerm < 0 ? 0 : M.MatchTerm);
    if (term < TermCounts.size()) {
      TermCounts[term] += n;
      SectionTermCounts[term] += n;
      if (SingleThreaded)
        Shared([&] {
          if (term < Core.TermTotals.size()) Core.TermTotals[term] += n;
        });
    }
    Source->MatchCountValue += n;
    Source->HasDetails = true;
  }
  ReportProgress(End);
  return true;
}

void TTarvexThread::StoreMatch(std::u16string Text, std::string Bytes, std::u16string* Replacement) {
  TResultsMatch* Match =
      Source->AddMatch(MatchTerm, std::move(Text), MainStep, SectionStep, std::move(Bytes), MatchStart, MatchStop);
  // The replacement is set before the match is accounted: reaching the limit drops the file's stored matches,
  // this one included, which is then no longer there to be touched.
  if (Replacement) Match->SetReplacement(std::move(*Replacement));
  // A large match is accounted at once, so one match cannot carry the results past their limit unnoticed. The
  // others are counted at the next look at the file's estimate, so most matches take no lock.
  bool full = false;
  if (Match->MemoryUsage() >= kResultsLargeMatchBytes)
    Shared([&] { full = Results->AccountMatch(*Match, AccountedMemory); });
  LastStoredMatch = Match;
  if (full && CheckResultsMemory()) LastStoredMatch = nullptr;
}

void TTarvexThread::HandleMatch(TTarvexMatcher& M) {
  const TActionType type = Action->ActionType;
  const bool binary = M.IsBinary() || (Source && Source->Binary);
  const bool deleteKeeps = type == atDelete && Action->DeleteType != dtAll;
  const bool countOnly = ExecutionMode == emQuick || CountOnly || CheckResultsMemory();
  LastStoredMatch = nullptr;  // ==== contexts: set when this match is stored
  // The match placeholders.
  RefreshMatchPlaceholders();
  std::u16string text;
  std::string bytes;
  if (!countOnly || deleteKeeps || type == atCollect) {
    PosVQEdit pos;
    pos.Offset = MatchStart;
    Data->InitPos(pos);
    if (binary)
      Data->GetRangeBytes(pos, bytes, MatchStop);
    else if (!MatchTextFromBytes(text))
      Data->GetRangeText(pos, text, MatchStop);
  }
  // A section's grouped texts wait until the section qualifies.
  if (HoldGroupedMatch(M, countOnly, text, bytes)) return;
  const auto count = [&] {
    ++Source->MatchCountValue;
    Source->HasDetails = true;
  };
  switch (type) {
    case atSimple:
    case atSearch:
      if (Action->GroupMatches) {
        const bool executesTarget = ExecutionMode != emPreview && Action->TargetType != ttNone;
        if (countOnly && !executesTarget)
          count();
        else if (binary)
          Source->AddUniqueBytes(bytes, M.Part.CaseSensitive);
        else
          Source->AddUniqueText(text, M.Part.CaseSensitive);
        if (!countOnly) Source->HasDetails = true;
      } else if (countOnly) {
        count();
      } else {
        StoreMatch(std::move(text), std::move(bytes));
      }
      CollectIntoTarget({}, true);  // ---- targets: the file's own target ----
      // ---- shared: the matched text into a target fed by several files ----
      if (SharesTargets()) ShareMatch();
      // ---- end shared ----
      break;
    case atCollect: {
      const std::u16string collected = BuildCollected(M, text);
      if (collected.empty()) break;
      if (Action->GroupMatches) {
        Source->AddUniqueText(collected, M.Part.CaseSensitive);
        Source->HasDetails = true;
      } else if (countOnly) {
        count();
      } else {
        std::u16string replacement = collected;
        StoreMatch(std::move(text), std::move(bytes), M.HasReplacement ? &replacement : nullptr);
      }
      CollectIntoTarget(collected, false);  // ---- targets: the file's own target ----
      // ---- shared: the collected text into a target fed by several files ----
      if (SharesTargets()) ShareCollected(collected);
      // ---- end shared ----
      break;
    }
    case atReplace:
    case atRename:
    case atDelete: {
      std::u16string out;
      if (type == atDelete) {
        if (KeepForDelete(M, text, bytes)) out = text;
      } else {
        out = BuildCollected(M, {});
      }
      if (MatchStop == MatchStart && out.empty()) break;
      // ---- Target stage: the replacement goes into the pass's output.
      if (type != atRename) AppendToPassOutput(out);
      // ---- End of the target stage.
      if (type != atRename) ContextsRecordChange();
      if (countOnly) {
        count();
      } else {
        StoreMatch(std::move(text), std::move(bytes), &out);
      }
      // The replacement's place in the target.
      if (type != atRename) LandLastItem(true);
      break;
    }
    default:
      // Split routes each match into the target its name gives: the target stage.
      if (countOnly)
        count();
      else
        StoreMatch(std::move(text), std::move(bytes));
      // ---- shared: the match into the target its name gives ----
      if (type == atSplit && SharesTargets()) ShareSplit(M);
      // ---- end shared ----
      break;
  }
}

std::u16string TTarvexThread::BuildCollected(TTarvexMatcher& M, const std::u16string& Matched) {
  // Without a replacement a collect keeps the matched text; a replace puts nothing in its place.
  if (!M.HasReplacement) return Matched;
  auto Out = TVQEditorDataBuffered::CreateFromText(std::u16string_view{}, dfUtf16LE);
  if (M.CaseAdaptive() && MatchStop > MatchStart)
    M.AppendAdaptedReplacement(*Data, *Out);
  else
    M.AppendReplacement(*Out);
  if (Out->Size > 0 && ExtraMatcher()) ExtraMatcher()->ReplaceAll(Out.get(), Clones->Placeholders.get(), 0);
  PosVQEdit pos;
  Out->InitPos(pos);
  std::u16string r;
  Out->GetRangeText(pos, r, Out->Size);
  return r;
}

bool TTarvexThread::KeepForDelete(TTarvexMatcher& M, std::u16string_view Text, std::string_view Bytes) {
  const size_t term = size_t(MatchTerm);
  switch (Action->DeleteType) {
    case dtDuplicate:
    case dtDuplicateTerm: {
      const size_t list = Action->DeleteType == dtDuplicateTerm ? term : 0;
      if (list >= TermDuplicates.size()) ResetDuplicateLists();
      if (list >= TermDuplicates.size()) return false;
      if (Source->Binary || M.IsBinary()) return TermDuplicateBytes[list].insert(std::string(Bytes)).second;
      const std::u16string key = M.Part.CaseSensitive ? std::u16string(Text) : UnicodeUpperCase(Text);
      return TermDuplicates[list].insert(key).second;
    }
    case dtSecond: return Source->MatchCountValue == 0;
    case dtSecondTerm: return term < TermCounts.size() && TermCounts[term] == 1;
    default: return false;
  }
}

bool TTarvexThread::CanStopFile(bool AfterFile) {
  const bool invert = Action->Sectioning.InvertResults;
  const auto some = [&] { return std::any_of(TermCounts.begin(), TermCounts.end(), [](int64_t n) { return n > 0; }); };
  const auto every = [&] { return std::all_of(TermCounts.begin(), TermCounts.end(), [](int64_t n) { return n > 0; }); };
  if (FindAllInForce()) {
    if (!invert) {
      if (!every()) return false;
      MarkMatched();
      return true;
    }
    if (every()) return true;
  } else {
    if (!invert) {
      if (!some()) return false;
      MarkMatched();
      return true;
    }
    if (some()) return true;
  }
  // Inverted: the file is found because it lacks the terms.
  if (AfterFile) MarkMatched();
  return false;
}

void TTarvexThread::FinishSearch() {
  const TActionType type = Action->ActionType;
  bool results = Source->MatchCountValue > 0;
  // Sections settle "findall" section by section (TarvexThreadSections.cpp).
  if (results && FindAllInForce() && !Action->IsSectioning() &&
      std::any_of(TermCounts.begin(), TermCounts.end(), [](int64_t n) { return n == 0; })) {
    Source->ClearResultsAndCounts();
    results = false;
  }
  if (!results) return;
  if (Action->GroupMatches && !Action->GroupFiles && (type == atSimple || type == atSearch || type == atCollect)) {
    const bool caseSensitive = MainMatcher()->Part.CaseSensitive;
    Source->UpdateUniqueMatches(caseSensitive, type == atCollect && MainMatcher()->HasReplacement);
    if (Action->CollectMinimum > 0) Source->PruneBelowMinimum(Action->CollectMinimum);
    if (Source->MatchCountValue <= 0) return;
  }
  MarkMatched();
  // Writing the file's target (same, copy modified, the unique list) belongs to the target stage.
}
