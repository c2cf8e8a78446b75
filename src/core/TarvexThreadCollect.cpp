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
#include "core/TarvexTargetCore.h"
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
  std::vector<TResultsUniqueFileMatch*> Order;
  switch (Action->CollectSort) {
    case rsmAlphaInc:
      for (const auto& U : Source->UniqueMatches) Order.push_back(U.get());
      break;
    case rsmAlphaDec:
      for (auto U = Source->UniqueMatches.rbegin(); U != Source->UniqueMatches.rend(); ++U) Order.push_back(U->get());
      break;
    case rsmTotalInc: Order = Source->UniqueMatchesByCount; break;
    default: Order.assign(Source->UniqueMatchesByCount.rbegin(), Source->UniqueMatchesByCount.rend());
  }
  if (Order.empty()) return;
  StartPassOutput();
  WritePassBytes(CollectBetweenBytes(1));
  for (size_t i = 0; i < Order.size(); ++i) {
    if (i > 0) WritePassBytes(CollectBetweenBytes(0));
    TResultsUniqueFileMatch& U = *Order[i];
    const std::string Bytes = U.Text.empty() ? U.Bytes : EncodeForTarget(U.Text, Data->DataFormat);
    // Where the entry lies in the target (after its byte-order mark).
    U.CollectStart = Target->Size + int64_t(PassPending.size()) - PassHeaderSize;
    U.CollectStop = U.CollectStart + int64_t(Bytes.size());
    WritePassBytes(Bytes);
  }
  EndCollectOutput();
}

std::string TTarvexThread::CollectBetweenBytes(int Which) {
  const TTarvexAction& A = *Action;
  const bool bytes = IsBinarySearchType(A.SearchType);
  std::u16string text;
  std::string raw;
  if (Which == 0) {
    switch (A.CollectBetweenType) {
      case cbtLineBreak: {
        const char* lineBreak = A.TargetLineBreakStyle == lbsLF   ? "\n"
                                : A.TargetLineBreakStyle == lbsCR ? "\r"
                                                                  : "\r\n";
        raw = lineBreak;
        text.assign(raw.begin(), raw.end());
        break;
      }
      case cbtAll:
      case cbtSame:
      case cbtDual:
        text = A.CollectTextBetween;
        raw = A.CollectBytesBetween;
        break;
      default: return {};
    }
  } else {
    if (!A.CollectHeaderFooter) return {};
    text = Which == 1 ? A.CollectTextHeaderSource : A.CollectTextFooterSource;
    raw = Which == 1 ? A.CollectBytesHeaderSource : A.CollectBytesFooterSource;
    if (TTarvexPathExtracter* Extracter = Clones->PathExtracter.get()) {
      if (bytes && TTarvexPathExtracter::ContainsPlaceholdersAnsi(raw, false)) raw = Extracter->ExpandAnsi(raw, false);
      if (!bytes && TTarvexPathExtracter::ContainsPlaceholders(text, false)) text = Extracter->Expand(text, false);
    }
  }
  return bytes ? raw : EncodeForTarget(text, Data->DataFormat);
}

void TTarvexThread::CollectIntoTarget(std::u16string_view Text, bool Raw) {
  if (!CollectsIntoFileTarget()) return;
  if (PassWriting == 0) {
    StartPassOutput();
    WritePassBytes(CollectBetweenBytes(1));
  } else {
    WritePassBytes(CollectBetweenBytes(0));
  }
  if (Raw) {
    WritePassRange(MatchStart, MatchStop);
  } else {
    WritePassBytes(EncodeForTarget(Text, Data->DataFormat));
  }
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
