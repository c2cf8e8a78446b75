// The offset corrector and its two sweep mappers.
//
// All mapping rests on two single-change rules, written once below: forward, a change at or before the
// position moves it (an insertion point moves behind the inserted text, a deleted range collapses onto its
// start); backward, an inserted range collapses onto its insertion point and a deletion point opens to the
// end of the deleted text. The pass structure only decides which changes can be skipped.
#include "primitives/VQOffsetCorrector.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace {

// The change applied to a position of the text before it; the caller has checked c.Position <= P.
inline int64_t ApplyForward(const TOffsetCorrectorChange& c, int64_t P) {
  if (c.Delta >= 0) return P + c.Delta;
  return P <= c.Position - c.Delta ? c.Position : P + c.Delta;
}

// The change undone on a position of the text after it; the caller has checked c.Position <= P.
inline int64_t ApplyBackward(const TOffsetCorrectorChange& c, int64_t P) {
  if (c.Delta > 0) return P <= c.Position + c.Delta ? c.Position : P - c.Delta;
  return P - c.Delta;
}

// Walks changes [From, End) of one pass from a position in the text before change From; the changes of a
// pass ascend, so the first change beyond the position ends the walk.
inline int64_t WalkPass(const TOffsetCorrectorChange* changes, int32_t From, int32_t End, int64_t P) {
  for (int32_t i = From; i < End; ++i) {
    const TOffsetCorrectorChange& c = changes[i];
    if (c.Position > P) break;
    P = ApplyForward(c, P);
  }
  return P;
}

}  // namespace

// ---- Recording.

void TOffsetCorrector::AddChange(int64_t Position, int64_t Delta) {
  if (Delta == 0) return;
  const int32_t count = Count();
  if (count > lastPassStart_) {
    TOffsetCorrectorChange& L = changes_[count - 1];
    if (L.Position == Position && L.Delta == -Delta) {
      changes_.pop_back();  // the new change undoes the last one
      return;
    }
    if (Delta > 0) {
      if (L.Delta > 0 && L.Position + L.Delta == Position) {  // typing at the end of an insertion
        L.Delta += Delta;
        return;
      }
    } else if (L.Delta < 0 && Position - Delta == L.Position) {  // backspacing: ends where L began
      // Moving L back must keep the pass ascending: the change before it must end at or before Position.
      bool fits = count - 1 == lastPassStart_;
      if (!fits) {
        const TOffsetCorrectorChange& K = changes_[count - 2];
        fits = K.Position + std::max<int64_t>(K.Delta, 0) <= Position;
      }
      if (fits) {
        L.Position = Position;
        L.Delta += Delta;
        return;
      }
    }
    if (L.Position + std::max<int64_t>(L.Delta, 0) > Position) BeginPass();
  }
  Append(Position, Delta);
}

void TOffsetCorrector::AddReplace(int64_t Position, int64_t OldLength, int64_t NewLength) {
  if (OldLength == NewLength) return;
  Append(Position + std::min(OldLength, NewLength), NewLength - OldLength);
}

void TOffsetCorrector::Append(int64_t Position, int64_t Delta) {
  const size_t size = changes_.size();
  if (size >= static_cast<size_t>(kMaxChanges)) throw std::length_error("offset corrector: too many changes");
  if (size == changes_.capacity()) {
    const size_t grown = size + std::max<size_t>(kChangeGrowth, size / 2);
    changes_.reserve(std::min<size_t>(grown, kMaxChanges));
  }
  changes_.push_back({Position, Delta});
}

void TOffsetCorrector::PushPassStart(int32_t Start) {
  const size_t size = passStarts_.size();
  if (size == passStarts_.capacity()) passStarts_.reserve(size + std::max<size_t>(kPassGrowth, size / 2));
  passStarts_.push_back(Start);
}

void TOffsetCorrector::BeginPass() {
  if (passStarts_.empty()) {
    PushPassStart(0);
    // Changes recorded before the first pass began (an editor records edits after Clear without a pass)
    // form the first pass; left in the same pass as what follows they would break its ascending order.
    if (Count() == 0) return;
  } else if (Count() == lastPassStart_) {
    return;
  }
  PushPassStart(Count());
  lastPassStart_ = Count();
}

void TOffsetCorrector::Clear() {
  changes_.clear();
  passStarts_.clear();
  lastPassStart_ = 0;
  linearIndex_ = 0;
  linearShift_ = 0;
}

// ---- Reading.

int32_t TOffsetCorrector::ClampIndex(int32_t Index) const {
  assert(Index >= 0 && Index <= Count() && "offset corrector: change index out of range");
  return std::clamp(Index, 0, Count());
}

const TOffsetCorrectorChange& TOffsetCorrector::Change(int32_t Index) const {
  assert(Index >= 0 && Index < Count() && "offset corrector: change index out of range");
  return changes_[Index];
}

int32_t TOffsetCorrector::PassStart(int32_t Index) const {
  assert(Index >= 0 && Index < PassCount() && "offset corrector: pass index out of range");
  return passStarts_[Index];
}

// ---- Single mapping.

int64_t TOffsetCorrector::MapToBefore(int32_t UpTo, int32_t DownTo, int64_t Pos) const {
  UpTo = ClampIndex(UpTo);
  DownTo = ClampIndex(DownTo);
  int64_t P = Pos;
  for (int32_t i = UpTo - 1; i >= DownTo; --i) {
    const TOffsetCorrectorChange& c = changes_[i];
    if (c.Position <= P) P = ApplyBackward(c, P);
  }
  return P;
}

int64_t TOffsetCorrector::MapToAfter(int32_t From, int32_t UpTo, int64_t Pos) const {
  From = ClampIndex(From);
  UpTo = ClampIndex(UpTo);
  const TOffsetCorrectorChange* changes = changes_.data();
  int64_t P = Pos;
  if (passStarts_.empty()) {
    // Without passes nothing is known about the order: every change is looked at.
    for (int32_t i = From; i < UpTo; ++i)
      if (changes[i].Position <= P) P = ApplyForward(changes[i], P);
    return P;
  }
  // The pass that holds From ends at the first pass start above From; each later pass is walked from its start.
  auto next = std::upper_bound(passStarts_.begin(), passStarts_.end(), From);
  int32_t i = From;
  while (i < UpTo) {
    const int32_t passEnd = next == passStarts_.end() ? UpTo : std::min(*next, UpTo);
    P = WalkPass(changes, i, passEnd, P);
    if (next == passStarts_.end()) break;
    i = *next++;
  }
  return P;
}

// ---- Linear mapping through the current pass.

void TOffsetCorrector::BeginLinearMap() {
  linearIndex_ = lastPassStart_;
  linearShift_ = 0;
}

int64_t TOffsetCorrector::LinearMapToAfter(int64_t Pos) {
  int64_t P = Pos + linearShift_;
  const int32_t count = Count();
  while (linearIndex_ < count) {
    const TOffsetCorrectorChange& c = changes_[linearIndex_];
    if (c.Position > P) break;
    if (c.Delta < 0 && P <= c.Position - c.Delta) return MapToAfter(linearIndex_ + 1, count, c.Position);
    P += c.Delta;
    linearShift_ += c.Delta;
    ++linearIndex_;
  }
  return P;
}

int64_t TOffsetCorrector::LinearPeekToAfter(int64_t Pos) const {
  return MapToAfter(linearIndex_, Count(), Pos + linearShift_);
}

// ---- Sweep mappers.

TOffsetCorrectorSweep::TOffsetCorrectorSweep(const TOffsetCorrector& Corrector, bool WithOpenPass)
    : corrector_(&Corrector), withOpenPass_(WithOpenPass) {
  Reset();
}

void TOffsetCorrectorSweep::Reset() {
  std::vector<int32_t> bounds = corrector_->PassStarts();
  if (withOpenPass_ && corrector_->LastPassHasChanges()) {
    // The open pass gets an end, as BeginPass would give it; changes recorded before any pass began are
    // the first pass.
    if (bounds.empty()) bounds.push_back(0);
    bounds.push_back(corrector_->Count());
  }
  passes_ = bounds.empty() ? 0 : static_cast<int32_t>(bounds.size()) - 1;
  cursor_.assign(bounds.begin(), bounds.begin() + passes_);
  passEnd_.assign(bounds.begin() + (passes_ > 0 ? 1 : 0), bounds.end());
  shift_.assign(passes_, 0);
  lastPos_ = INT64_MIN;
}

void TOffsetCorrectorSweep::NoteMapped(int64_t Pos) {
  assert(Pos >= lastPos_ && "offset corrector mapper: positions must ascend");
  lastPos_ = Pos;
}

int64_t TOffsetCorrectorMultiLinearToAfter::Map(int64_t Pos) {
  NoteMapped(Pos);
  const TOffsetCorrectorChange* changes = corrector_->Changes().data();
  int64_t P = Pos;
  for (int32_t k = 0; k < passes_; ++k) {
    P += shift_[k];
    int32_t& j = cursor_[k];
    const int32_t end = passEnd_[k];
    while (j < end) {
      const TOffsetCorrectorChange& c = changes[j];
      if (c.Position > P) break;
      if (c.Delta < 0 && P < c.Position - c.Delta) {
        // Strictly inside a deleted text: later positions may still lie before its end, so the cursor stays.
        P = WalkPass(changes, j + 1, end, c.Position);
        break;
      }
      shift_[k] += c.Delta;
      P += c.Delta;
      ++j;
    }
  }
  return P;
}

int64_t TOffsetCorrectorMultiLinearToAfter::Peek(int64_t Pos) const {
  assert(Pos >= lastPos_ && "offset corrector mapper: a peeked position lies before the last mapped one");
  const TOffsetCorrectorChange* changes = corrector_->Changes().data();
  int64_t P = Pos;
  for (int32_t k = 0; k < passes_; ++k) P = WalkPass(changes, cursor_[k], passEnd_[k], P + shift_[k]);
  return P;
}

int64_t TOffsetCorrectorMultiLinearToBefore::Map(int64_t Pos) {
  NoteMapped(Pos);
  const TOffsetCorrectorChange* changes = corrector_->Changes().data();
  int64_t P = Pos;
  for (int32_t k = passes_ - 1; k >= 0; --k) {
    // Within a pass each change lies at or after the end of the one before, so its Position is also its
    // place in the text after the pass: the changes at or before P are a prefix, and only the last of them
    // can hold P inside an inserted text.
    const int32_t old = cursor_[k];
    int32_t j = old;
    while (j < passEnd_[k] && changes[j].Position <= P) ++j;
    if (j > old) {
      const TOffsetCorrectorChange& last = changes[j - 1];
      if (last.Delta > 0 && P < last.Position + last.Delta) {
        P = last.Position;  // inside the inserted text: that change is not passed
        --j;
      }
      for (int32_t m = old; m < j; ++m) shift_[k] -= changes[m].Delta;
      cursor_[k] = j;
    }
    P += shift_[k];
  }
  return P;
}
