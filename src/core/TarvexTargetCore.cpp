// The per-file target record: its undo record, where the file's items land in the target across the passes that
// rewrite it; the target types a run can write; a listed item's search root.
#include "core/TarvexTargetCore.h"

#include <algorithm>
#include <vector>

#include "core/TarvexCore.h"
#include "model/TarvexAction.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexFileControl.h"
#include "model/TarvexResultsPositions.h"
#include "textbuffer/VQEditDataBuffered.h"

void CheckActionTargetType(const TTarvexAction& Action) {
  if (Action.ActionType != atReplace && Action.ActionType != atDelete) return;
  const TTargetType T = Action.TargetType;
  // None previews the replacements and writes nothing, as asked.
  if (T == ttNone || T == ttSame || T == ttCopyModified || T == ttCopyAll) return;
  throw ETarvexValidate(u"Target type not supported",
                        u"A search-and-replace or delete action can only modify the searched files themselves or "
                        u"copies of them. Set the target type to modify the files, to copy the modified files, or "
                        u"to copy all files.");
}

std::string EncodeForTarget(std::u16string_view Text, uint8_t Format) {
  if (Text.empty()) return {};
  auto Encoded = TVQEditorDataBuffered::CreateFromText(Text, static_cast<TVQEditDataFormat>(Format));
  PosVQEdit Pos;
  Encoded->InitPos(Pos);
  ByteString Bytes;
  Encoded->GetRangeBytes(Pos, Bytes, Encoded->Size);
  return Bytes;
}

std::u16string MarkedFolderAbove(const TFSItem* Item) {
  for (const TFSItem* P = Item ? Item->Parent : nullptr; P; P = P->Parent)
    if (P->Marked) return WithTrailingSlash(P->GetPath(false));
  return {};
}

void TResultsFileTargetCore::RecordUndo(TTarvexCore& Core) const {
  if (WrittenBefore) return;
  Core.RecordUndoFile(SourcePath, FileName, BackupFileName, Binary, Existed, TargetSize, TargetDate, BackupSize,
                      BackupDate);
}

void TResultsFileTargetCore::SettleLandings(bool MoveEarlier) {
  if (MoveEarlier && Changes.LastPassHasChanges() && !Replacements.empty()) {
    // The replacements of earlier passes lie in the text this pass read, in ascending order: one linear walk over
    // this pass's changes carries them into its output.
    Changes.BeginLinearMap();
    for (TResultsMatch* M : Replacements) {
      const int64_t Start = Changes.LinearMapToAfter(M->TargetStart);
      M->TargetStop = Changes.LinearPeekToAfter(std::max(M->TargetStop, M->TargetStart));
      M->TargetStart = Start;
    }
    results_positions::RestoreOrder(Replacements, [](const TResultsMatch* M) {
      return std::pair<int64_t, int64_t>{M->TargetStart, M->TargetStop};
    });
  }
  for (const TLanding& L : Pending) L.Match->AddToTarget(this, L.Replaced, L.Start, L.Stop);
  Pending.clear();
}

void TResultsFileTargetCore::PlaceContexts() {
  if (!SourceFile) return;
  // A context's positions are those of the file as read: every pass's changes carry them to the final text. The
  // starts and the stops each go through the changes in one ascending sweep, so a file with many matches costs
  // time linear in contexts plus changes (after sorting) rather than their product.
  auto& contexts = SourceFile->Contexts;
  const size_t n = contexts.size();
  std::vector<int64_t> starts(n), stops(n);
  std::vector<uint32_t> order(n);
  const auto sweep = [&](auto position, std::vector<int64_t>& mapped) {
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return position(*contexts[a]) < position(*contexts[b]); });
    TOffsetCorrectorMultiLinearToAfter mapper(Changes);
    for (const uint32_t i : order) mapped[i] = mapper.Map(position(*contexts[i]));
  };
  sweep([](const TResultsContext& C) { return C.FileStart; }, starts);
  sweep([](const TResultsContext& C) { return C.FileStop; }, stops);
  for (size_t i = 0; i < n; ++i) contexts[i]->SetTargetRange(starts[i], std::max(starts[i], stops[i]));
}

void TResultsFileTargetCore::Unlink() {
  ClearTargetPositions();
  for (TResultsMatch* M : Replacements) M->Target = nullptr;
  for (TResultsUniqueMatch* U : Collected) U->Target = nullptr;
  ClearMatches();
  Pending.clear();
  if (SourceFile && SourceFile->TargetFile == this) SourceFile->TargetFile = nullptr;
  SourceFile = nullptr;
}
