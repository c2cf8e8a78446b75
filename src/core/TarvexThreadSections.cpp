// The worker's section stage: the file is cut into sections (lines, lines with their breaks, the text between
// delimiters, the matches of the section terms) and the main search runs inside each section on its own.
//
// "invertresults" turns the sections without a match into the results (a match of term 0 over the whole section);
// "findall" holds the matches of a section back until every term was found in it, and takes them and their counts
// back when the section does not qualify; "replacesections" makes a qualifying section the result as a whole.
//
// An executed replace or delete writes its replacements into one pass output as the sections are searched in file
// order. Section terms or terms searched one after another make a chain of such passes, each walking the text the
// one before wrote (its sections found again there). Sections without a match of any of several terms one after
// another cannot be told in one text: such an action fails the file instead of leaving it unchanged under a run
// that reports success.
#include <algorithm>

#include "core/TarvexCore.h"
#include "core/TarvexMatcher.h"
#include "core/TarvexThread.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexResults.h"
#include "textbuffer/VQEditData.h"

namespace {
bool IsFindLikeAction(TActionType Type) { return Type == atFind || Type == atFindName || Type == atMerge; }
}  // namespace

const char16_t* TTarvexThread::UnwritableSections() {
  const TTarvexMatcher* M = MainMatcher();
  // Sections without a match of any term are the results: that needs every term searched in the same text.
  if (M && M->PassCount > 1 && Action->Sectioning.InvertResults)
    return u"Sections without a match of several terms searched one after another cannot be replaced";
  // "findall" never holds a replace or delete back (it does not apply to them), so no written match is taken back.
  return nullptr;
}

void TTarvexThread::StartSectionStep(int32_t Step) {
  // Passes of the section terms over a text they rewrite keep their contexts apart.
  const TActionType type = Action->ActionType;
  const bool contexts = Action->ContextApplies() && Action->Context.ContextType != ctNone;
  const TTarvexMatcher* S = SectionMatcher();
  SectionStep = S && S->PassCount > 1 && contexts && (type == atReplace || type == atDelete) ? Step : 0;
  if (Step > 0) {
    // Every pass reads its blocks from the start again.
    FlushExtraAfter();
    ResetContexts(true, 0);
  }
}

void TTarvexThread::BeginSectionMainPass(int32_t Pass, int32_t Passes) {
  const TActionType type = Action->ActionType;
  const bool contexts = ContextsActive();
  MainStep = Passes > 1 && contexts && (type == atRename || type == atReplace || type == atDelete) ? Pass : 0;
  if (Passes <= 1 || !contexts || SectionGivesContext) return;
  TContextReadState& S = SectionPassState;
  if (Pass == 0) {
    S = {ContextReadPos, ContextRunningNumber, ContextHasCurrent, CurrentContext, ExtraBeforeRing,
         ExtraLines,     ExtraLineReadPos,     ExtraLineNumber,   ContextLineCut, ExtraLineCut};
    return;
  }
  // The blocks waiting matches still need lie after the section; they are read before going back.
  FlushExtraAfter();
  ContextReadPos = S.ReadPos;
  ContextRunningNumber = S.RunningNumber;
  ContextHasCurrent = S.HasCurrent;
  CurrentContext = S.Current;
  ExtraLines = S.Lines;
  ExtraLineReadPos = S.LineReadPos;
  ExtraLineNumber = S.LineNumber;
  ContextLineCut = S.LineCut;
  ExtraLineCut = S.ExtraLineCut;
  ExtraBeforeRing = S.Ring;
  CountCachePos = -1;
}

void TTarvexThread::EndSectionStep(int32_t) {}

bool TTarvexThread::WalkLineSections(int32_t& Number) {
  const int64_t end = Data->Size;
  const bool withBreaks = Action->Sectioning.SectionType == sctLineBreaks;
  Number = 0;
  for (int64_t from = 0; from < end;) {
    if (CheckAbort()) return false;
    TContextBlock line;
    ReadLine(from, INT64_MAX, line);
    ++Number;
    const int64_t stop = withBreaks ? line.Next : line.Stop;
    // An empty line is counted, never searched.
    if (stop > from) {
      if (!ProcessSection(from, stop, 0, Number)) return false;
    } else {
      ContextForSection(from, stop, Number);
    }
    from = line.Next;
  }
  return true;
}

bool TTarvexThread::WalkTermSections(TTarvexMatcher& S, int32_t SectionPass, int32_t& Number) {
  const int64_t end = Data->Size;
  const TSectionType sections = Action->Sectioning.SectionType;
  for (int64_t from = 0; from <= end;) {
    if (CheckAbort()) return false;
    RefreshSectionNumber(Number + 1);
    const bool found = S.FindTermAfter(Data.get(), end, SectionPass, from, 0, false);
    if (S.TooComplex && !Flags->Aborted.load()) throw ETarvexOverallException(tveRegexTooComplexSection, {});
    int64_t start = from, stop = end, next = end + 1;
    if (found) {
      if (sections == sctSplit) {
        stop = S.MatchStart;
      } else if (sections == sctSectionCollect) {
        // The captured text is the section; a match that captures nothing gives none.
        if (!CollectedRange(S, start, stop)) start = stop = S.MatchEnd;
      } else {
        start = S.MatchStart;
        stop = S.MatchEnd;
      }
      next = S.MatchEnd;
      if (S.MatchEnd == S.MatchStart) {
        // An empty delimiter or section match moves one character on.
        PosVQEdit p;
        p.Offset = S.MatchEnd;
        Data->InitPos(p);
        if (p.Offset < end) Data->ReadNextChar(p);
        next = p.Offset > S.MatchEnd ? p.Offset : end + 1;
      }
    } else if (sections != sctSplit) {
      break;
    }
    if (found && sections != sctSplit) SaveNamedGroups(&S);
    if (stop > start && !ProcessSection(start, stop, SectionPass, ++Number)) return false;
    if (!found) break;
    from = next;
  }
  return true;
}

bool TTarvexThread::WalkSectionPasses(TTarvexMatcher* S, int32_t SectionPasses, bool Chained) {
  const int32_t mainPasses = MainMatcher()->PassCount;
  int32_t number = 0;
  bool going = true;
  for (int32_t pass = 0; pass < SectionPasses && going; ++pass) {
    StartSectionStep(pass);
    const int32_t first = number;
    for (int32_t term = 0; term < (Chained ? mainPasses : 1) && going; ++term) {
      // Each pass of a chain reads what the one before wrote.
      if (Chained) {
        if (pass > 0 || term > 0) {
          FlushExtraAfter();
          EndPassOutput();
          BeginPassOutput();
          ResetContexts(true, 0);
        }
        ContextsBeginPass(pass * mainPasses + term);
        OnlyMainPass = mainPasses > 1 ? term : -1;
        number = first;
      }
      // One walk over the text (Data as it is now); it stops early on an abort or the stop rule.
      going = S ? WalkTermSections(*S, pass, number) : WalkLineSections(number);
      if (!going && CheckAbort()) return false;
    }
    EndSectionStep(pass);
  }
  return true;
}

void TTarvexThread::SearchSections() {
  const TActionType type = Action->ActionType;
  std::fill(TermCounts.begin(), TermCounts.end(), 0);
  if (type == atDelete) ResetDuplicateLists();
  MainStep = 0;
  SectionStep = 0;
  ContextCorrector.reset();  // one pass over the sections: positions are those of the file as read
  const TSectionType sections = Action->Sectioning.SectionType;
  const bool lines = sections == sctLine || sections == sctLineBreaks;
  TTarvexMatcher* S = lines ? nullptr : SectionMatcher();
  // Several passes over sections.
  // A replace or delete writes one output in file order. With several passes (section terms or main terms one
  // after another) each pass is a walk of its own over the text the previous one wrote, its sections found again
  // there, and only the main term of the pass searched in them; a preview chains the passes the same way.
  const int32_t sectionPasses = lines ? 1 : S ? S->PassCount : 0;
  const int32_t mainPasses = MainMatcher()->PassCount;
  const bool severalPasses = sectionPasses > 1 || mainPasses > 1;
  const bool writes = PassesWrite() && (ExecutionMode != emPreview || severalPasses);
  const char16_t* unwritable = writes ? UnwritableSections() : nullptr;
  const bool chained = writes && !unwritable && severalPasses;
  OnlyMainPass = -1;
  if (writes && !unwritable) BeginPassOutput();
  InitContexts();
  ResetContexts(true, 0);
  const TContextType context = Action->Context.ContextType;
  SectionGivesContext = context == ctSection || (context == ctLine && lines);
  try {
    if (!WalkSectionPasses(S, sectionPasses, chained)) return;
  } catch (const EStreamError& e) {
    throw ETarvexCoreException(tveFileRead, e.Message());
  }
  OnlyMainPass = -1;
  SectionStop = -1;
  HoldPending = false;
  if (IsFindLikeAction(type)) {
    if (Action->Sectioning.InvertResults) CanStopFile(true);
    return;
  }
  FlushExtraAfter();
  if (unwritable && Source->MatchCountValue > 0) throw ETarvexCoreException(tveTargetFail, unwritable);
  // The extra lines above were read from the file as it was; the output replaces it only now.
  EndPassOutput();
  FinishSearch();
}

void TTarvexThread::CountSectionTerm(int32_t Term, int64_t Delta) {
  if (size_t(Term) >= TermCounts.size()) return;
  TermCounts[size_t(Term)] += Delta;
  if (SingleThreaded)
    Shared([&] {
      if (size_t(Term) < Core.TermTotals.size()) Core.TermTotals[size_t(Term)] += Delta;
    });
}

void TTarvexThread::BeginSection(int64_t Start, int64_t Stop, int32_t Number, bool HoldBack) {
  if (SectionMatcher() == nullptr || SectionMatcher()->PassCount <= 1) ReportProgress(Start);
  std::fill(SectionTermCounts.begin(), SectionTermCounts.end(), 0);
  PendingMatches.clear();
  PendingData.clear();
  HoldPending = HoldBack;
  SectionBlock = {Start, Stop, Stop, Number};
  RefreshSectionPlaceholders(Start, Stop, Number);
  // A line past the context limit is read in pieces like a line context, so no context holds more than the limit.
  LongLineSection = SectionGivesContext && Action->Context.ContextType == ctLine && Stop - Start > ContextLimitChars();
  if (LongLineSection) ContextReadPos = Start;
}

TTarvexThread::TSectionSearch TTarvexThread::SearchInSection(int64_t Start, int64_t Stop, bool FindAll) {
  const TActionType type = Action->ActionType;
  TTarvexMatcher& M = *MainMatcher();
  const bool invert = Action->Sectioning.InvertResults;
  const bool wholeSections = Action->Sectioning.ReplaceSections;
  // A chain of passes searches one main term per walk.
  const int32_t firstPass = OnlyMainPass >= 0 ? OnlyMainPass : 0;
  const int32_t passEnd = OnlyMainPass >= 0 ? OnlyMainPass + 1 : M.PassCount;
  for (int32_t pass = firstPass; pass < passEnd; ++pass) {
    if (OnlyMainPass >= 0)
      BeginSectionMainPass(0, 1);
    else
      BeginSectionMainPass(pass, M.PassCount);
    bool passFound = false;
    for (int64_t from = Start; from <= Stop;) {
      if (CheckAbort()) return TSectionSearch::Aborted;
      RefreshMatchNumbers();
      if (!M.FindTermAfter(Data.get(), Stop, pass, from, Start, passFound)) {
        if (M.TooComplex && !Flags->Aborted.load()) throw ETarvexOverallException(tveRegexTooComplexSearch, {});
        break;
      }
      MatchStart = M.MatchStart;
      MatchStop = M.MatchEnd;
      MatchTerm = M.MatchTerm < 0 ? 0 : M.MatchTerm;
      passFound = true;
      CountSectionTerm(MatchTerm, 1);
      if (size_t(MatchTerm) < SectionTermCounts.size()) ++SectionTermCounts[size_t(MatchTerm)];
      if (IsFindLikeAction(type)) {
        if (!M.IsConcurrentSet()) break;
      } else if (invert && !FindAll) {
        return TSectionSearch::Excluded;  // the section has a match, so it is no result
      } else if (wholeSections && !FindAll) {
        return TSectionSearch::Whole;
      } else if (wholeSections) {
        // Recorded as a whole once the section qualifies.
        if (!M.IsConcurrentSet()) break;
      } else if (MatchStop > MatchStart || type == atCollect || type == atReplace || type == atSplit) {
        HandleMatch(M);
        if (LastStoredMatch) PendingMatches.push_back(LastStoredMatch);
        ContextForMatch();
      }
      if (MatchStop >= Stop) break;
      from = MatchStop;
    }
    if (FindAll && !M.IsConcurrentSet() && !passFound && !IsFindLikeAction(type)) break;
  }
  return TSectionSearch::Searched;
}

bool TTarvexThread::SettleFindAll(int64_t Start, int64_t CountBefore) {
  const TActionType type = Action->ActionType;
  const bool every = std::all_of(SectionTermCounts.begin(), SectionTermCounts.end(), [](int64_t n) { return n > 0; });
  const bool qualifies = IsFindLikeAction(type) ? every : every != Action->Sectioning.InvertResults;
  ReleasePending(qualifies);
  if (qualifies) return Action->Sectioning.ReplaceSections;
  for (size_t t = 0; t < SectionTermCounts.size(); ++t) CountSectionTerm(int32_t(t), -SectionTermCounts[t]);
  if (!IsFindLikeAction(type)) {
    Source->RemoveMatches(PendingMatches);
    Source->MatchCountValue = CountBefore;
    if (ContextHasCurrent && CurrentContext.Start == Start) ContextHasCurrent = false;
  }
  return false;
}

bool TTarvexThread::ProcessSection(int64_t Start, int64_t Stop, int32_t, int32_t Number) {
  const TActionType type = Action->ActionType;
  const bool findAll = FindAllInForce() && MainMatcher()->TermCount > 1;
  BeginSection(Start, Stop, Number, findAll && !IsFindLikeAction(type));
  const int64_t countBefore = Source->MatchCountValue;
  const TSectionSearch searched = SearchInSection(Start, Stop, findAll);
  if (searched == TSectionSearch::Aborted) return false;
  if (searched == TSectionSearch::Excluded) {
    ContextForSection(Start, Stop, Number);
    LongLineSection = false;
    return true;
  }
  MainStep = 0;  // a whole-section result belongs to no pass
  bool whole = searched == TSectionSearch::Whole;
  if (findAll)
    whole = SettleFindAll(Start, countBefore) || whole;
  else if (Action->Sectioning.InvertResults && !IsFindLikeAction(type))
    whole = true;  // a matching section ended above
  PendingMatches.clear();
  if (whole) {
    MatchStart = Start;
    MatchStop = Stop;
    MatchTerm = 0;
    HandleMatch(*MainMatcher());
    ContextForMatch();
  }
  if (!ContextHasCurrent || CurrentContext.Start != Start || CurrentContext.Stop != Stop)
    ContextForSection(Start, Stop, Number);
  LongLineSection = false;
  if (IsFindLikeAction(type) && CanStopFile(false)) return false;
  return true;
}

bool TTarvexThread::HoldGroupedMatch(TTarvexMatcher& M, bool CountOnlyMode, const std::u16string& Text,
                                     const std::string& Bytes) {
  if (!HoldPending || !Action->GroupMatches) return false;
  const TActionType type = Action->ActionType;
  if (type == atSimple || type == atSearch) {
    const bool executesTarget = ExecutionMode != emPreview && Action->TargetType != ttNone;
    // Only counted: a section that does not qualify takes the count back.
    if (CountOnlyMode && !executesTarget) return false;
    PendingData.push_back({Text, Bytes, M.IsBinary() || Source->Binary, M.Part.CaseSensitive});
    return true;
  }
  if (type == atCollect) {
    std::u16string collected = BuildCollected(M, Text);
    if (!collected.empty()) PendingData.push_back({std::move(collected), {}, false, M.Part.CaseSensitive});
    return true;
  }
  return false;
}

void TTarvexThread::ReleasePending(bool Qualifies) {
  if (Qualifies) {
    for (const TPendingUnique& P : PendingData) {
      if (P.Binary)
        Source->AddUniqueBytes(P.Bytes, P.CaseSensitive);
      else
        Source->AddUniqueText(P.Text, P.CaseSensitive);
      Source->HasDetails = true;
    }
  }
  PendingData.clear();
}
