// The record of one written target file: its replacements and collected entries in target order, the
// source files it combines, merging targets and correcting target positions after edits.
#include <algorithm>

#include "model/TarvexArchiveItems.h"
#include "model/TarvexResultsPositions.h"
#include "model/TarvexResultsRecords.h"
#include "primitives/VQOffsetCorrector.h"

namespace rp = results_positions;

namespace {

// Keeps the matches and collected entries of one written file in order of their start and stop
// positions, using the two key functions here to insert, sort and search. Both lists hold plain
// pointers, and a replacement or collected entry points back through its Target field. A target
// has either one SourceFile or a CombinedFiles list, and AddSource turns the first form into the
// second. After an edit, the Correct methods map stored positions through an offset corrector, and
// the Find methods then search the lists by position.
std::pair<int64_t, int64_t> ReplacementKey(const TResultsMatch* M) { return {M->TargetStart, M->TargetStop}; }
std::pair<int64_t, int64_t> CollectKey(const TResultsUniqueMatch* U) { return {U->CollectStart, U->CollectStop}; }

}  // namespace

// The back pointer of an item is cleared only while it still names this record, so a newer record
// linked to the same item keeps its link.
TResultsFileTarget::~TResultsFileTarget() {
  if (FileItem && FileItem->TargetResults() == this) FileItem->SetTargetResults(nullptr);
  if (ArchiveItem && ArchiveItem->TargetResults == this) ArchiveItem->TargetResults = nullptr;
  ForgetLinks<TResultsFileTarget>();
}

// Counts the record and the pointer slots reserved in both lists. The matches behind the pointers
// are not included.
int64_t TResultsFileTarget::MemoryUsage() const {
  return static_cast<int64_t>(sizeof(TResultsFileTarget) +
                              sizeof(void*) * (Replacements.capacity() + Collected.capacity()));
}

// Does not set Match->Target; the caller does that, as ReadTarget does just before the call.
void TResultsFileTarget::AddReplacement(TResultsMatch* Match) {
  const size_t at = rp::InsertIndex(Replacements, Match->TargetStart, Match->TargetStop, ReplacementKey);
  Replacements.insert(Replacements.begin() + static_cast<ptrdiff_t>(at), Match);
}

void TResultsFileTarget::AddUniqueMatch(TResultsUniqueMatch* Unique) {
  const size_t at = rp::InsertIndex(Collected, Unique->CollectStart, Unique->CollectStop, CollectKey);
  Collected.insert(Collected.begin() + static_cast<ptrdiff_t>(at), Unique);
}

void TResultsFileTarget::SetFileItem(TFSFile* Item) {
  FileItem = Item;
  if (!Item) return;
  Item->SetTargetResults(this);
  // The item loses its included state unless it is also the item of the single source, which is
  // the case when a file is its own target.
  if (!(SourceFile && SourceFile->FileItem == Item)) Item->ClearIncluded();
  for (TFSFolder* f = Item->Parent; f; f = f->Parent) f->HasResults = true;
}

void TResultsFileTarget::SetFileItem(TFSArchive* Item) {
  ArchiveItem = Item;
  if (!Item) return;
  Item->SetTargetResults(this);
  if (!(SourceFile && SourceFile->ArchiveItem == Item)) Item->ClearIncluded();
  for (TFSFolder* f = Item->Parent; f; f = f->Parent) f->HasResults = true;
}

// The first call moves the single source into the new list ahead of the added one: with SourceFile
// A, adding B gives the list A, B and a null SourceFile. On that call a null Source or A itself
// adds nothing more.
void TResultsFileTarget::AddSource(TResultsFileSource* Source) {
  if (CombinedFiles) {
    CombinedFiles->Add(Source);
    return;
  }
  CombinedFiles = std::make_unique<TResultsFileList<TResultsFileSource>>(false);
  if (SourceFile) CombinedFiles->Add(SourceFile);
  if (Source && Source != SourceFile) CombinedFiles->Add(Source);
  SourceFile = nullptr;
}

// Unlike AddSource, this leaves SourceFile as it is.
void TResultsFileTarget::AddCombinedSource(TResultsFileSource* Source) {
  if (!CombinedFiles) CombinedFiles = std::make_unique<TResultsFileList<TResultsFileSource>>(false);
  CombinedFiles->Add(Source);
}

// Moves entries from Other, shifted by Offset: with Offset 100, a match at 10 to 14 lands at 110
// to 114. They are appended without sorting, so the shifted positions have to lie behind those
// already here for the lists to stay in order.
void TResultsFileTarget::AppendTarget(TResultsFileTarget& Other, bool AddOtherSource, int64_t Offset) {
  if (Other.Replacements.empty()) {
    for (TResultsUniqueMatch* u : Other.Collected) {
      u->CollectStart += Offset;
      u->CollectStop += Offset;
      u->Target = this;
      Collected.push_back(u);
    }
    Other.Collected.clear();
  } else {
    for (TResultsMatch* m : Other.Replacements) {
      m->TargetStart += Offset;
      m->TargetStop += Offset;
      m->Target = this;
      Replacements.push_back(m);
    }
    Other.Replacements.clear();
  }
  // Has to run before the links are cleared, because AddSource still needs this target's
  // SourceFile to put it into the list.
  if (AddOtherSource) AddSource(Other.SourceFile);
  SourceFile = nullptr;
  Other.SourceFile = nullptr;
}

// The entries stay in their lists with positions of zero, so position searches mean nothing until
// real positions are set.
void TResultsFileTarget::ClearTargetPositions() {
  if (SourceFile)
    for (auto& c : SourceFile->Contexts) c->TargetStart = c->TargetStop = 0;
  for (TResultsMatch* m : Replacements) {
    m->TargetStart = m->TargetStop = 0;
    m->SourceReplaced = m->TargetReplaced = false;
  }
  for (TResultsUniqueMatch* u : Collected) u->CollectStart = u->CollectStop = 0;
}

void TResultsFileTarget::ClearMatches() {
  Replacements.clear();
  Collected.clear();
}

// The lists are sorted before mapping because the mapper moves forward through the positions, and
// sorted again afterwards.
void TResultsFileTarget::CorrectOffsets(const TOffsetCorrector& Corrector) {
  if (!Corrector.HasChanges()) return;
  rp::RestoreOrder(Replacements, ReplacementKey);
  rp::RestoreOrder(Collected, CollectKey);
  TOffsetCorrectorMultiLinearToAfter mapper(Corrector);
  for (TResultsMatch* m : Replacements) {
    const int64_t start = mapper.Map(m->TargetStart);
    // A stop before its start is treated as equal to it: start 20 with stop 0 maps 20 for both.
    // TargetStart is overwritten last, since this line needs its old value.
    m->TargetStop = mapper.Peek(std::max(m->TargetStop, m->TargetStart));
    m->TargetStart = start;
  }
  // The collected entries begin again at the front of the file, so the mapper must start over too.
  mapper.Reset();
  for (TResultsUniqueMatch* u : Collected) {
    const int64_t start = mapper.Map(u->CollectStart);
    u->CollectStop = mapper.Peek(std::max(u->CollectStop, u->CollectStart));
    u->CollectStart = start;
  }
  rp::RestoreOrder(Replacements, ReplacementKey);
  rp::RestoreOrder(Collected, CollectKey);
}

void TResultsFileTarget::CorrectMatchOffsets(TOffsetCorrector& Corrector, int32_t MainStep, int32_t SectionStep) {
  if (!Corrector.LastPassHasChanges()) return;
  Corrector.BeginLinearMap();
  for (TResultsMatch* m : Replacements) {
    // With MainStep 2 and SectionStep 1, a match of steps 2 and 1 is left alone, while 1 and 1 or
    // 3 and 0 are mapped.
    if (!(m->MainStep < MainStep || m->SectionStep < SectionStep)) continue;
    const int64_t start = Corrector.LinearMapToAfter(m->TargetStart);
    m->TargetStop = Corrector.LinearPeekToAfter(std::max(m->TargetStop, m->TargetStart));
    m->TargetStart = start;
  }
  rp::RestoreOrder(Replacements, ReplacementKey);
}

void TResultsFileTarget::CorrectContextOffsets(TOffsetCorrector& Corrector, int32_t MainStep, int32_t MainStepCount,
                                               int32_t SectionStep) {
  if (!Corrector.LastPassHasChanges() || !SourceFile) return;
  // Contexts of one step pair are mapped in a pass of their own, since positions start over with
  // the next pair.
  const auto mapPair = [&](int32_t m, int32_t s) {
    Corrector.BeginLinearMap();
    for (auto& c : SourceFile->Contexts) {
      if (c->MainStep != m || c->SectionStep != s) continue;
      c->TargetStart = Corrector.LinearMapToAfter(c->TargetStart);
      c->TargetStop = Corrector.LinearMapToAfter(std::max(c->TargetStop, c->TargetStart));
    }
  };
  // With SectionStep 1, MainStep 0 and MainStepCount 2, this covers main steps 0 to 2 of section
  // step 0; the loop below then adds main step 0 of section step 1.
  for (int32_t s = 0; s < SectionStep; ++s)
    for (int32_t m = 0; m <= MainStepCount; ++m) mapPair(m, s);
  for (int32_t m = 0; m <= MainStep; ++m) mapPair(m, SectionStep);
}

// The search helpers give a negative index when nothing fits, which the finders turn into a null
// pointer.
TResultsMatch* TResultsFileTarget::FindMatchAt(int64_t Position) const {
  const int64_t i = rp::FindAt(Replacements, Position, ReplacementKey);
  return i < 0 ? nullptr : Replacements[i];
}

TResultsMatch* TResultsFileTarget::FindMatchAtOrAfter(int64_t Position) const {
  const int64_t i = rp::FindAtOrAfter(Replacements, Position, ReplacementKey);
  return i < 0 ? nullptr : Replacements[i];
}

TResultsMatch* TResultsFileTarget::FindMatchBefore(int64_t Position) const {
  const int64_t i = rp::FindBefore(Replacements, Position, ReplacementKey);
  return i < 0 ? nullptr : Replacements[i];
}

void TResultsFileTarget::FindMatchesInRange(int64_t Start, int64_t Stop, int32_t& First, int32_t& Last) const {
  rp::FindInRange(Replacements, Start, Stop, ReplacementKey, First, Last);
}

TResultsUniqueMatch* TResultsFileTarget::FindCollectedAtOrAfter(int64_t Position) const {
  const int64_t i = rp::FindAtOrAfter(Collected, Position, CollectKey);
  return i < 0 ? nullptr : Collected[i];
}

TResultsUniqueMatch* TResultsFileTarget::FindCollectedBefore(int64_t Position) const {
  const int64_t i = rp::FindBefore(Collected, Position, CollectKey);
  return i < 0 ? nullptr : Collected[i];
}
