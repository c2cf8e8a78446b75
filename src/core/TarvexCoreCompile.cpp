// Compiling the run's action into its matchers, the placeholders the parsers ask for, and the per-worker
// copies of everything compiled.
#include <mutex>

#include "core/TarvexCore.h"
#include "core/TarvexTargetCore.h"  // targets: CheckActionTargetType
#include "core/TarvexThreadBase.h"
#include "model/TarvexSearchPrefs.h"
#include "text/VQStringTools.h"

// Turns the current action into one matcher per part, held in Matchers by part kind, together with
// the placeholder tables and the group chain those matchers use. CompileAction rebuilds all of it
// under a lock and hands itself to the parsers as their factory, so CreatePlaceholder and
// CreateReplaceToken fill the tables while a part compiles. CloneForWorker then copies the
// compiled state into an object that one worker owns. Teardown follows the dependencies: matchers
// go first, then the group chain they were compiled with.
TTarvexWorkerMatchers::~TTarvexWorkerMatchers() {
  for (auto& M : Matchers) M.reset();
  TPatternGroup::FreeChain(Groups);
}

TTarvexCore::TTarvexCore()
    : Placeholders(std::make_unique<TTarvexPlaceholders>()), Flags(std::make_shared<TTarvexRunFlags>()) {}

TTarvexCore::~TTarvexCore() {
  // A selection still being copied is finished first (its owner waits for it), and the run waiting for it is not
  // started: its threads would be given up on at once below, and would still read the owner's preferences, which
  // need not outlive this object.
  Flags->Aborted = true;
  {
    plat::TLockHold hold(SelectionCopyLock);
    startWhenCopied_ = finishWhenCopied_ = false;
  }
  // The lock must be released by now: the copying thread takes SelectionCopyLock once more before
  // it ends, so joining it while holding the lock would never return.
  WaitForSelectionCopy();
  // Threads of a run that still goes on are given up on first: none reaches this object afterwards.
  AbandonThreads();
  FreeMatchers();
  TPatternGroup::FreeChain(SharedGroups);
}

void TTarvexCore::FreeMatchers() {
  // The extra processing first: while it exists group placeholders are bound to the main match.
  Matchers[kPartExtra].reset();
  for (auto& M : Matchers) M.reset();
}

// Replaces whatever the slot held, so a reference returned earlier for the same Kind is dead
// afterwards. The slot is filled before the part compiles, which CreateReplaceToken relies on.
TTarvexMatcher& TTarvexCore::NewMatcher(TActionPartKind Kind, const TTarvexActionPart& Part, uint8_t SearchPart,
                                        uint8_t ReplacePart) {
  Matchers[Kind] = std::make_unique<TTarvexMatcher>(Kind, Part);
  TTarvexMatcher& M = *Matchers[Kind];
  M.SearchPart = SearchPart;
  M.ReplacePart = ReplacePart;
  return M;
}

void TTarvexCore::CompileMatcher(TTarvexMatcher& M) { M.Compile(context_, SharedGroups); }

// May throw on a bad search text and leave only some parts compiled; the next call starts by
// freeing them. The lock is a plain std::mutex held throughout, so nothing called from here may
// take it again.
void TTarvexCore::CompileAction() {
  std::lock_guard<std::mutex> Guard(FlavourParsersLock());
  FreeMatchers();
  // Stays false when the action has no search text, although the main matcher exists even then.
  MainHasTerms = false;
  const bool Expand = HasSearchPrefs() ? SearchPrefs().ExpandPlaceholders : true;
  if (Expand)
    PathExtracter = std::make_unique<TTarvexPathExtracter>();
  else
    PathExtracter.reset();
  Placeholders = std::make_unique<TTarvexPlaceholders>();
  TPatternGroup::FreeChain(SharedGroups);
  // Every part of the new action adds to one chain, which has to start empty; a pointer left on
  // the freed chain would be freed again later.
  SharedGroups = nullptr;

  const TTarvexAction& A = *Action;
  // ---- targets: target types the action cannot write are refused before the run ----
  CheckActionTargetType(A);
  // ---- end targets ----
  const bool NameOnly = A.ActionType == atFindName || A.ActionType == atRename;
  const TSectionType Sct = A.Sectioning.SectionType;
  // Actions on names ignore the sectioning: atRename with sctLine gives false here and for
  // SectionsAreLines, while atSearch with sctLine gives true for both.
  const bool SectionInUse = !NameOnly && Sct != sctWholeFile;
  context_.Factory = this;
  context_.Placeholders = Placeholders.get();
  context_.ExpandPlaceholders = Expand;
  context_.SectionInUse = SectionInUse;
  context_.SectionsAreLines = SectionInUse && (Sct == sctLine || Sct == sctLineBreaks);

  if (A.ActionType != atSimple && A.FileFilter.FilterType != ftOff)
    CompileMatcher(NewMatcher(kPartFileFilter, A.FileFilter, kBoxFilterSearch, kBoxFilterSearch));

  if (!NameOnly && A.Sectioning.UsesTerms())
    CompileMatcher(NewMatcher(kPartFileSectioning, A.Sectioning, kBoxSectionSearch, kBoxSectionCollect));

  TTarvexMatcher& Main = NewMatcher(kPartMain, A, kBoxMainSearch, kBoxMainReplace);
  if (A.HasSearchText()) {
    MainHasTerms = true;
    // Set before the compile, as is NoEmptyMatches for the context below.
    Main.WholeRange = A.Sectioning.WholeSections && !NameOnly && Sct != sctWholeFile;
    CompileMatcher(Main);
  }

  const bool ExtraApplies = A.ActionType == atCollect || A.ActionType == atRename || A.ActionType == atReplace ||
                            A.ActionType == atDelete || (A.ActionType == atMerge && A.TargetType == ttReplacement);
  // Must come after the main part: once this slot is filled, group tokens are created as extra
  // group placeholders, and those of the main part must not be.
  if (A.ExtraProcessing.Enabled && ExtraApplies)
    CompileMatcher(NewMatcher(kPartExtra, A.ExtraProcessing, kBoxExtraSearch, kBoxExtraReplace));

  const bool ContextApplies = A.ActionType == atSimple || A.ActionType == atSearch || A.ActionType == atCollect ||
                              A.ActionType == atReplace || A.ActionType == atDelete || A.ActionType == atSplit;
  if (ContextApplies && !A.GroupsIdenticalMatches() && A.Context.UsesTerms()) {
    TTarvexMatcher& C = NewMatcher(kPartContext, A.Context, kBoxContextSearch, kBoxContextCollect);
    C.NoEmptyMatches = A.Context.ContextType == ctSearch || A.Context.ContextType == ctCollect;
    CompileMatcher(C);
  }

  // Unused slots are null. The main one is always set, compiled or not.
  for (auto& M : Matchers)
    if (M) M->FinishPatterns();
  // Decided last, because only now have all parts asked for their placeholders.
  if (!KeepPathExtracter()) PathExtracter.reset();
}

// With no path placeholder in the terms, the extracter is still needed if the header or footer of
// a collected target holds one. atSplit counts whatever its target type, atFind and atFindName
// only with ttSingle.
bool TTarvexCore::KeepPathExtracter() const {
  if (!PathExtracter) return false;
  if (PathExtracter->HasPlaceholders) return true;
  const TTarvexAction& A = *Action;
  const TActionType T = A.ActionType;
  const bool CollectsIntoTargets = ((T == atSearch || T == atCollect || T == atMerge) && A.TargetType != ttNone) ||
                                   ((T == atFind || T == atFindName) && A.TargetType == ttSingle) || T == atSplit;
  if (!CollectsIntoTargets || !A.CollectHeaderFooter) return false;
  if (A.IsBinary())
    return TPathExtracter::ContainsPlaceholdersAnsi(A.CollectBytesHeaderSource, false) ||
           TPathExtracter::ContainsPlaceholdersAnsi(A.CollectBytesFooterSource, false);
  return TPathExtracter::ContainsPlaceholders(A.CollectTextHeaderSource, false) ||
         TPathExtracter::ContainsPlaceholders(A.CollectTextFooterSource, false);
}

// Tries the named placeholders first and path placeholders second, so a name known to both is
// taken from the first. Null means the text is neither.
TPatternPlaceholder* TTarvexCore::CreatePlaceholder(std::u16string_view Text, uint8_t Kind, int64_t EndPos,
                                                    int64_t StartPos, bool IsReplacement, bool SectionsAreLines,
                                                    bool SectionInUse, int32_t TermIndex) {
  TPlaceholderOptions Parsed;
  std::u16string Name;
  // The length test protects the substr below, which drops the first and last character: an empty
  // name would make it throw.
  if (!Parsed.ParsePlaceholder(Text, Name) || Name.size() < 2) return nullptr;
  // Makes a fresh copy per call, since each table takes ownership of its options. Empty options
  // become null, the same form the comparison with existing path placeholders uses.
  auto OptionsCopy = [&]() -> std::unique_ptr<TPlaceholderOptions> {
    if (Parsed.IsEmpty()) return nullptr;
    return std::make_unique<TPlaceholderOptions>(Parsed);
  };
  // Upper case makes these names case-insensitive: %abc% and %ABC% both give ABC. Path
  // placeholders are compared by Name as written.
  const std::u16string Word = UnicodeUpperCase(std::u16string_view(Name).substr(1, Name.size() - 2));
  // SingleThreaded is only ever raised here. Compile sets its starting value once before going
  // through the steps, so one step with such a number makes the whole sequence single-threaded.
  if (TTarvexPlaceholder* P = Placeholders->AddPlaceholder(Text, Word, OptionsCopy(), Kind, TermIndex, SectionInUse,
                                                           SectionsAreLines, IsReplacement, StartPos, EndPos)) {
    // Numbers counted across the whole run need the files searched one after another.
    if (P->Kind == pkMatchNumber || P->Kind == pkMatchTermNumber || P->Kind == pkReplaceTermNumber)
      SingleThreaded = true;
    return P;
  }
  // Without placeholder expansion there is no extracter, and path placeholders are refused here.
  if (!PathExtracter || !TPathExtracter::IsPlaceholder(Name)) return nullptr;
  // Equal uses share one placeholder, so a long list of terms that all hold it keeps the table short.
  for (TPathExtracterPlaceholder* P = PathExtracter->First(); P; P = P->Next)
    if (P->Template == Name && P->OptionsEqual(Parsed.IsEmpty() ? nullptr : &Parsed)) return P;
  return PathExtracter->AddPlaceholder(Name, OptionsCopy());
}

TReplaceToken* TTarvexCore::CreateReplaceToken(uint8_t PlaceholderKind, uint8_t Style,
                                               std::unique_ptr<TPlaceholderOptions> Options, TPatternGroup* Group) {
  TTarvexPlaceholder* P;
  // Inside the extra processing a group token means a group of the main match, so its kind is
  // shifted by kExtraGroupKindOffset to keep it apart from the ordinary group kinds.
  if (Matchers[kPartExtra] &&
      (PlaceholderKind == pkGroupText || PlaceholderKind == pkGroupStart || PlaceholderKind == pkGroupStop))
    P = Placeholders->AddExtraGroupPlaceholder(static_cast<uint8_t>(PlaceholderKind + kExtraGroupKindOffset), Style,
                                               Group, std::move(Options));
  else
    P = Placeholders->AddMatchPlaceholder(PlaceholderKind, Style, Group, std::move(Options));
  return TReplaceToken::CreatePlaceholder(P);
}

// The tables and the chain are copied before the matchers, because each matcher clone is given
// both the old and the new ones to move its references across.
std::unique_ptr<TTarvexWorkerMatchers> TTarvexCore::CloneForWorker() const {
  auto W = std::make_unique<TTarvexWorkerMatchers>();
  W->Placeholders = Placeholders->Clone();
  if (PathExtracter) W->PathExtracter = PathExtracter->Clone();
  W->Groups = SharedGroups ? SharedGroups->CopyChain() : nullptr;
  // One map for all matchers, so that it covers the groups of every part.
  TGroupMap Map;
  for (size_t k = 0; k < Matchers.size(); ++k)
    if (Matchers[k])
      W->Matchers[k] = TTarvexMatcher::CreateClone(*Matchers[k], PathExtracter.get(), W->PathExtracter.get(),
                                                   *Placeholders, *W->Placeholders, SharedGroups, W->Groups, &Map);
  // Only after the loop, when the map is complete: until then the cloned placeholders may still
  // refer to groups of the shared chain.
  TTarvexMatcher::RebindGroupPlaceholders(Map, *W->Placeholders);
  return W;
}
