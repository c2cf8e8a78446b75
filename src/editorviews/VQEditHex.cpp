// The hex editor's caret and selection classes.
#include "editorviews/VQEditHex.h"

#include <algorithm>

bool THexCaretPos::Equals(const TCaretPos& Other) const {
  const auto* hex = dynamic_cast<const THexCaretPos*>(&Other);
  return hex != nullptr && hex->Offset == Offset && hex->InHexPane == InHexPane && hex->SecondNibble == SecondNibble;
}

void RangeOffsets(const TSelectionRange& Range, int64_t& Start, int64_t& End) {
  if (const auto* hex = dynamic_cast<const THexSelectionRange*>(&Range)) {
    Start = hex->StartOffset;
    End = hex->EndOffset;
    return;
  }
  Start = OffsetOf(Range.StartPos());
  End = OffsetOf(Range.EndPos());
}

const TCaretPos& THexSelectionRange::StartPos() const {
  startPos_.Offset = StartOffset;
  return startPos_;
}

const TCaretPos& THexSelectionRange::EndPos() const {
  endPos_.Offset = EndOffset;
  return endPos_;
}

void THexSelectionRange::SetPanes(bool InHexPane, bool SecondNibble) {
  for (THexCaretPos* p : {&startPos_, &endPos_}) {
    p->InHexPane = InHexPane;
    p->SecondNibble = InHexPane && SecondNibble;
  }
}

std::unique_ptr<TSelectionRange> THexSelectionRange::Clone() const {
  return std::make_unique<THexSelectionRange>(StartOffset, EndOffset);
}

std::unique_ptr<TSelectionRange> THexSelectionRange::CloneOffsets() const {
  return std::make_unique<THexSelectionRange>(StartOffset, EndOffset);
}

bool THexSelectionRange::ContainsPos(const TCaretPos& Pos) const {
  const int64_t p = OffsetOf(Pos);
  return !Empty() && p >= Lower() && p <= Upper();
}

bool THexSelectionRange::ContainsPosHalfOpen(const TCaretPos& Pos) const {
  const int64_t p = OffsetOf(Pos);
  return !Empty() && p >= Lower() && p < Upper();
}

bool THexSelectionRange::ContainsPosInside(const TCaretPos& Pos) const {
  const int64_t p = OffsetOf(Pos);
  return !Empty() && p > Lower() && p < Upper();
}

bool THexSelectionRange::Equals(const TSelectionRange& Other) const {
  int64_t s = 0, e = 0;
  RangeOffsets(Other, s, e);
  return s == StartOffset && e == EndOffset;
}

bool THexSelectionRange::ContainsRange(const TSelectionRange& Other) const {
  int64_t s = 0, e = 0;
  RangeOffsets(Other, s, e);
  return std::min(s, e) >= Lower() && std::max(s, e) <= Upper();
}
