// The code editor's navigation: the scheme, starting and cancelling its parse, recording the edits made since the
// text of the last result, taking a result over, and the jumps between the ranges of one navigation node.
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <thread>

#include "editorviews/VQEditIDE.h"
#include "platform/dispatcher.h"

void TVQEditorIDE::SetNavigationScheme(TFileNavigatorParser* Scheme) {
  if (Scheme == navScheme_) return;
  timer_.stop();
  // The scheme's scan state is shared by its editors: whoever started the parse, it ends here.
  if (navScheme_) navScheme_->CancelParse();
  navData_.reset();
  navEdits_.Clear();
  navParseEdits_ = 0;
  navScheme_ = Scheme;
  StartNavigationParse();
}

void TVQEditorIDE::StartNavigationParse() {
  if (navigationPending_ || !navScheme_ || !Data || DataSize() == 0 || DataSize() >= kLargeText ||
      (FoldingMode != 1 && FoldingMode != 2))
    return;
  if (!ShownInMainView()) {
    navigationPending_ = true;
    return;
  }
  if (navScheme_->IsParsing()) {
    // Another editor's parse of the same scheme: this text's turn comes after it.
    if (navScheme_->ParsingFor() != this) RestartTimer();
    return;
  }
  navParseEdits_ = navEdits_.Count();
  try {
    navScheme_->StartParse(
        *Data, FoldingMode,
        [this, alive = Alive](std::unique_ptr<TFileNavigatorData> Result,
                              const std::vector<TFileNavigatorFold>& Folds) {
          if (alive->load()) NavigationParsed(std::move(Result), Folds);
        },
        this);
  } catch (const std::exception&) {
    // A scheme that does not compile navigates nothing; the list reports its errors where it is chosen.
  }
}

void TVQEditorIDE::CancelNavigationParse() {
  if (navScheme_ && navScheme_->ParsingFor() == this) navScheme_->CancelParse();
}

void TVQEditorIDE::DropNavigation() {
  CancelNavigationParse();
  navData_.reset();
  navEdits_.Clear();
  navParseEdits_ = 0;
}

void TVQEditorIDE::RecordNavigationEdit(int64_t Offset, int64_t OldLength, int64_t NewLength) {
  // Nothing to map without a result or a parse that will give one (a text too large to parse records nothing).
  if (!navScheme_ || (!navData_ && navScheme_->ParsingFor() != this)) return;
  // AddChange keeps each pass ascending (an edit before the previous one opens a new pass) and merges typing.
  if (OldLength > 0 && NewLength > 0)
    navEdits_.AddChange(Offset + std::min(OldLength, NewLength), NewLength - OldLength);
  else
    navEdits_.AddChange(Offset, NewLength - OldLength);
}

void TVQEditorIDE::Deleted(TVQEditorDataPtr OldData, int64_t Length, int64_t Offset) {
  RecordNavigationEdit(Offset, Length, 0);
  TBase::Deleted(std::move(OldData), Length, Offset);
}

void TVQEditorIDE::Inserted(TVQEditorDataPtr NewData, int64_t Length, int64_t Offset) {
  RecordNavigationEdit(Offset, 0, Length);
  TBase::Inserted(std::move(NewData), Length, Offset);
}

void TVQEditorIDE::Replaced(TVQEditorDataPtr OldData, TVQEditorDataPtr NewData, int64_t NewLength, int64_t OldLength,
                            int64_t Offset) {
  RecordNavigationEdit(Offset, OldLength, NewLength);
  TBase::Replaced(std::move(OldData), std::move(NewData), NewLength, OldLength, Offset);
}

void TVQEditorIDE::NavigationParsed(std::unique_ptr<TFileNavigatorData> Result,
                                    const std::vector<TFileNavigatorFold>& Folds) {
  ++NavigationHandovers;
  navData_ = std::move(Result);
  // Normally no edit comes between the parse and its hand-over (an edit stops the parse), but one made on this
  // thread while the result waited for it does: the result then describes the text before it.
  const int32_t from = std::clamp(navParseEdits_, 0, navEdits_.Count());
  if (FoldingMode == 1 || FoldingMode == 2) {
    RemoveFoldingBlocks(false);
    // Ranges still waiting for the paragraph scan came from an earlier result.
    std::erase_if(pending_, [](const TTextFoldingChar& R) { return !R.Folded; });
    if (!Folds.empty()) {
      TTextFoldingChars ranges;
      ranges.reserve(Folds.size());
      for (const TFileNavigatorFold& f : Folds) {
        const int64_t start = navEdits_.MapToAfter(from, navEdits_.Count(), f.Start);
        const int64_t end = navEdits_.MapToAfter(from, navEdits_.Count(), f.End);
        if (start < end) ranges.push_back({start, end, false});
      }
      ApplyFoldingRanges(ranges);
    }
    InvalidateViews();
    for (int v = 0; v < kViewCount; ++v)
      if (Views[v]) UpdateScrollBars(static_cast<TAlternateView>(v));
  }
  // From now on the corrector maps the new result: only the edits made after its text stay.
  if (from == navEdits_.Count()) {
    navEdits_.Clear();
  } else {
    TOffsetCorrector later;
    for (int32_t i = from; i < navEdits_.Count(); ++i)
      later.AddChange(navEdits_.Change(i).Position, navEdits_.Change(i).Delta);
    navEdits_ = std::move(later);
  }
  navParseEdits_ = 0;
}

bool TVQEditorIDE::FollowLinkAtCaret(bool Backward) {
  if (!navScheme_) return TBase::FollowLinkAtCaret();
  if (!navData_) return false;
  const int64_t pos = navEdits_.MapToBefore(navEdits_.Count(), 0, GetCaretOffset());
  int32_t i = navData_->FindRangeAt(true, pos);
  if (i < 0) return false;
  const TFileNavigatorDataRange* origin = nullptr;
  for (; i < navData_->RangeCount(); ++i) {
    const TFileNavigatorDataRange* r = navData_->GetRange(i);
    if (r->Start > pos) return false;
    if (r->IsLinked()) {
      origin = r;
      break;
    }
  }
  if (!origin) return false;
  const TFileNavigatorDataRange* target = Backward ? origin->Prev : origin->Next;
  if (!target) {
    // Around the chain: from its first range back to its last, from its last on to its first.
    target = origin;
    if (Backward)
      while (target->Next) target = target->Next;
    else
      while (target->Prev) target = target->Prev;
  }
  BeginUpdate();
  SetCaretOffset(std::clamp<int64_t>(navEdits_.MapAllToAfter(target->Start), 0, DataSize()));
  CenterCaret(true);
  EndUpdate();
  return true;
}

void TVQEditorIDE::NavigateAtCaret(bool Up) {
  if (navScheme_) FollowLinkAtCaret(Up);
}

void TVQEditorIDE::WaitForNavigation() {
  while (navScheme_ && navScheme_->ParsingFor() == this) {
    if (plat::TMainThreadDispatcher* d = plat::MainThreadDispatcher()) d->CheckSynchronize();
    QCoreApplication::processEvents();
    TakeLayoutBatches();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
