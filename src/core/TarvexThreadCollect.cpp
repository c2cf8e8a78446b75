// Search and collect actions writing a target of each file's own ("same": the file itself, "copy modified" and
// "copy all": a file below the target folder): the items the file yields (the matched text, or the collected text
// built from it) go one after another into a temporary file of the target, with the action's per-source header
// before the first, its text between items between them and its per-source footer after the last. A file that
// yields nothing gets no target. The temporary file is committed over the target at the end of the file like a
// replace's (TarvexThreadWrite.cpp), with the same backup, before-write call and undo record.
//
// The texts around the items are encoded in the format the target is written in (the file's own, UTF-16 for a
// stateful format, which is converted at the end); the hexadecimal search types take the action's byte forms as
// they are. A header or footer holding path placeholders is expanded for each file.
#include "core/TarvexCore.h"
#include "core/TarvexMatcher.h"
#include "core/TarvexTargetCore.h"
#include "core/TarvexTargetShared.h"
#include "core/TarvexThread.h"
#include "model/TarvexAction.h"
#include "model/TarvexPlaceholders.h"
#include "model/TarvexResults.h"
#include "model/TarvexTargetControl.h"
#include "model/TarvexTypes.h"
#include "textbuffer/VQEditData.h"
#include "textbuffer/VQEditDataBuffered.h"

bool TTarvexThread::CollectsIntoFileTarget() const {
  const TActionType type = Action->ActionType;
  return (type == atSearch || type == atCollect) && !Action->GroupMatches && WritesFileTarget();
}

bool TTarvexThread::CollectsUniqueIntoFileTarget() const {
  const TActionType type = Action->ActionType;
  return (type == atSearch || type == atCollect) && Action->GroupMatches && !Action->GroupFiles && WritesFileTarget();
}

void TTarvexThread::WriteUniqueCollect() {
  std::vector<TResultsUniqueMatch*> Order;
  for (const auto& U : Source->UniqueMatches) Order.push_back(U.get());
  if (Order.empty()) return;
  SortUniqueEntries(Order, Action->CollectSort, MainMatcher()->Part.CaseSensitive);
  StartPassOutput();
  WritePassBytes(CollectBetweenBytes(1));
  for (size_t i = 0; i < Order.size(); ++i) {
    if (i > 0) WritePassBytes(CollectBetweenBytes(0));
    TResultsUniqueMatch& U = *Order[i];
    const std::string Bytes = U.Text.empty() ? U.Bytes : EncodeTargetText(U.Text, {}, Data->DataFormat);
    // Where the entry lies in the target (after its byte-order mark).
    U.CollectStart = Target->Size + int64_t(PassPending.size()) - PassHeaderSize;
    U.CollectStop = U.CollectStart + int64_t(Bytes.size());
    WritePassBytes(Bytes);
    if (ExecutionMode != emQuick) {
      U.Target = Target.get();
      Target->AddUniqueMatch(&U);
    }
  }
  EndCollectOutput();
}

std::string TTarvexThread::CollectBetweenBytes(int Which) {
  // The action's texts around items, settled once for the run (shared targets settle the same).
  if (!SharedTexts) {
    auto Settled = std::make_shared<TSharedTargetTexts>();
    Settled->Settle(*Action);
    SharedTexts = std::move(Settled);
  }
  const TSharedTargetTexts& T = *SharedTexts;
  if (Which == 0) return T.Bytes ? T.BetweenBytes : EncodeTargetText(T.Between, {}, Data->DataFormat);
  std::u16string text = Which == 1 ? T.SourceHeader : T.SourceFooter;
  std::string raw = Which == 1 ? T.SourceHeaderBytes : T.SourceFooterBytes;
  if (TTarvexPathExtracter* Extracter = Clones->PathExtracter.get()) {
    if (T.Bytes && TTarvexPathExtracter::ContainsPlaceholdersAnsi(raw, false)) raw = Extracter->ExpandAnsi(raw, false);
    if (!T.Bytes && TTarvexPathExtracter::ContainsPlaceholders(text, false)) text = Extracter->Expand(text, false);
  }
  return T.Bytes ? raw : EncodeTargetText(text, {}, Data->DataFormat);
}

void TTarvexThread::CollectIntoTarget(std::u16string_view Text, bool Raw) {
  if (!CollectsIntoFileTarget()) return;
  if (PassWriting == 0) {
    StartPassOutput();
    WritePassBytes(CollectBetweenBytes(1));
  } else {
    WritePassBytes(CollectBetweenBytes(0));
  }
  Target->LastStart = PassOutputSize();
  if (Raw) {
    WritePassRange(MatchStart, MatchStop);
  } else {
    WritePassBytes(EncodeTargetText(Text, {}, Data->DataFormat));
    if (LastStoredMatch && LastStoredMatch->Replacement.empty()) LastStoredMatch->Replacement = std::u16string(Text);
  }
  Target->LastStop = PassOutputSize();
  LandLastItem(false);
}

void TTarvexThread::EndCollectOutput() {
  if (PassWriting == 0) return;
  WritePassBytes(CollectBetweenBytes(2));
  // Read back only for the conversion of a stateful format; otherwise the file is committed as it is.
  if (StatefulDataFormats.Contains(static_cast<TVQEditDataFormat>(DataFormat))) {
    LoadPassOutput();
  } else {
    FlushPassOutput();
    PassInput = PassWriting;
    PassWriting = 0;
  }
}
