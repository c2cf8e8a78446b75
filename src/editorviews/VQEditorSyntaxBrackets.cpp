// Bracket highlighting of the syntax-coloured editor and the bracket commands. A bracket-aware parser finds the
// brackets itself (FindBracketMatch); otherwise the three pairs ( ) [ ] { } are scanned in the text, each scan
// covering at most kBracketScanCap characters, so that a bracket whose partner lies further away shows as
// unmatched instead of freezing the window on a huge text.
#include <algorithm>
#include <array>

#include "editorviews/VQEditorSyntax.h"

namespace {

constexpr std::array<char16_t, 3> kOpen = {u'(', u'[', u'{'};
constexpr std::array<char16_t, 3> kClose = {u')', u']', u'}'};

int PairOf(const std::array<char16_t, 3>& Set, char16_t C) {
  for (size_t i = 0; i < Set.size(); ++i)
    if (Set[i] == C) return static_cast<int>(i);
  return -1;
}

// Reads the text one character at a time in one direction, a block at a time, for at most Cap characters.
class TCharScanner {
 public:
  TCharScanner(const TVQEditorData& Data, int64_t From, bool Forward, int64_t Cap)
      : data_(Data), forward_(Forward), left_(Cap) {
    pos_.Offset = std::clamp<int64_t>(From, 0, Data.Size);
    Data.InitPos(pos_);
  }
  // The next character and the offset where it starts; false at the end (start) of the text or after Cap.
  bool Next(char16_t& C, int64_t& At) {
    if (i_ == n_) {
      if (left_ <= 0) return false;
      const size_t want = static_cast<size_t>(std::min<int64_t>(left_, kBlock));
      chunkStart_ = pos_.Offset;
      n_ = forward_ ? data_.ReadNextChars(pos_, buf_.data(), want, data_.Size, ends_.data(), false)
                    : data_.ReadPrevChars(pos_, buf_.data(), want, 0, ends_.data(), false);
      i_ = 0;
      if (n_ == 0) return false;
    }
    C = buf_[i_];
    At = forward_ ? (i_ == 0 ? chunkStart_ : ends_[i_ - 1]) : ends_[i_];
    ++i_;
    --left_;
    return true;
  }

 private:
  static constexpr int64_t kBlock = 4096;
  const TVQEditorData& data_;
  bool forward_;
  int64_t left_;
  PosVQEdit pos_;
  int64_t chunkStart_ = 0;
  std::array<char16_t, kBlock> buf_{};
  std::array<int64_t, kBlock> ends_{};
  size_t n_ = 0, i_ = 0;
};

}  // namespace

TVQEditorSyntax::TBracketHighlight TVQEditorSyntax::PlainBrackets(int64_t Caret, bool ForInsert) {
  TBracketHighlight r;
  const int64_t size = DataSize();
  if (!Data || size == 0) return r;
  Caret = std::clamp<int64_t>(Caret, 0, size);
  auto endOf = [this](int64_t At) {
    int64_t end = At;
    CharAt(At, end);
    return end;
  };
  // The partner of a bracket of pair K: scanning from From, brackets of the same pair nest.
  auto partner = [&](int64_t From, bool Forward, int K) {
    const char16_t same = Forward ? kOpen[static_cast<size_t>(K)] : kClose[static_cast<size_t>(K)];
    const char16_t other = Forward ? kClose[static_cast<size_t>(K)] : kOpen[static_cast<size_t>(K)];
    TCharScanner s(*Data, From, Forward, kBracketScanCap);
    int depth = 0;
    char16_t c;
    int64_t at;
    while (s.Next(c, at)) {
      if (c == same) {
        ++depth;
      } else if (c == other) {
        if (depth == 0) {
          r.MatchStart = at;
          r.MatchEnd = endOf(at);
          return;
        }
        --depth;
      }
    }
  };
  bool found = false;
  if (!ForInsert && matchAtCaret_) {
    // The character after the caret first, then the one before it.
    for (int side = 0; side < 2 && !found; ++side) {
      int64_t at = Caret, end = Caret;
      char16_t c;
      if (side == 0) {
        if (Caret >= size) continue;
        c = CharAt(Caret, end);
      } else {
        if (Caret <= 0) continue;
        c = CharBefore(Caret, at);
      }
      const int open = PairOf(kOpen, c), close = PairOf(kClose, c);
      if (open < 0 && close < 0) continue;
      found = true;
      r.BracketStart = at;
      r.BracketEnd = end;
      if (open >= 0)
        partner(end, true, open);
      else
        partner(at, false, close);
    }
  }
  // The first bracket from the caret on (Forward) or back that is not closed (opened) between it and the caret:
  // the brackets met the other way round are counted off first, each pair on its own.
  auto unmatched = [&](bool Forward) {
    const std::array<char16_t, 3>& counted = Forward ? kOpen : kClose;
    const std::array<char16_t, 3>& sought = Forward ? kClose : kOpen;
    std::array<int, 3> depth{};
    char16_t c;
    int64_t at;
    TCharScanner scan(*Data, Caret, Forward, kBracketScanCap);
    while (scan.Next(c, at)) {
      if (const int k = PairOf(counted, c); k >= 0) {
        ++depth[static_cast<size_t>(k)];
      } else if (const int o = PairOf(sought, c); o >= 0) {
        if (depth[static_cast<size_t>(o)] == 0) {
          r.BracketStart = at;
          r.BracketEnd = endOf(at);
          partner(Caret, !Forward, o);
          return true;
        }
        --depth[static_cast<size_t>(o)];
      }
    }
    return false;
  };
  // An opening bracket before the caret, else a closing one after it.
  if (!found && (matchEnclosing_ || ForInsert) && !unmatched(false)) unmatched(true);
  r.State = r.BracketStart >= 0 && r.MatchStart < 0 ? 2 : 0;
  return r;
}

void TVQEditorSyntax::UpdateBrackets(bool ForInsert) {
  ++BracketUpdates;
  inBracketUpdate_ = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{inBracketUpdate_};
  state_->BracketsDirty = false;
  for (int v = 0; v < kViewCount; ++v) {
    const auto view = static_cast<TAlternateView>(v);
    if (!Views[v] || !Carets[v] || (ForInsert && view != ActiveView)) continue;
    TBracketHighlight r;
    if (BracketOption() || ForInsert) {
      const int64_t caret = Carets[v]->Offset;
      if (parser_ && parser_->HasBrackets) {
        ParseVisible(view);
        if (TSyntaxData* d = SyntaxData(view); d && parser_) {
          parser_->SetData(d, Data);
          r.BracketStart = caret;
          parser_->FindBracketMatch(matchAtCaret_, matchEnclosing_, ForInsert, r.BracketStart, r.BracketEnd,
                                    r.MatchStart, r.MatchEnd, r.State);
          if (r.BracketStart < 0) r = TBracketHighlight();
          if (r.MatchStart < 0) r.MatchEnd = -1;
        } else {
          r = TBracketHighlight();
        }
      } else {
        r = PlainBrackets(caret, ForInsert);
      }
    }
    if (r == brackets_[static_cast<size_t>(v)]) continue;
    const TBracketHighlight old = brackets_[static_cast<size_t>(v)];
    brackets_[static_cast<size_t>(v)] = r;
    for (const TBracketHighlight* h : {&old, static_cast<const TBracketHighlight*>(&r)}) {
      if (h->BracketStart >= 0) InvalidateRange(view, h->BracketStart, h->BracketEnd);
      if (h->MatchStart >= 0) InvalidateRange(view, h->MatchStart, h->MatchEnd);
    }
  }
}

void TVQEditorSyntax::SetMatchBracketAtCaret(bool Value) {
  matchAtCaret_ = Value;
  if (BracketOption())
    state_->BracketsDirty = true;
  else
    ClearBrackets(-1);
}

void TVQEditorSyntax::SetMatchEnclosingBrackets(bool Value) {
  matchEnclosing_ = Value;
  if (BracketOption())
    state_->BracketsDirty = true;
  else
    ClearBrackets(-1);
}

void TVQEditorSyntax::SetMatchBrackets(bool Value) {
  matchAtCaret_ = matchEnclosing_ = Value;
  SetMatchBracketAtCaret(Value);
}

void TVQEditorSyntax::PrepareBracketCommand() {
  if (!BracketOption()) {
    matchAtCaret_ = matchEnclosing_ = true;
    if (parser_ && parser_->HasBrackets) RefreshSyntax(true, -1);
  }
  UpdateBrackets(false);
}

void TVQEditorSyntax::GoToMatchingBracket() {
  if (!Carets[ActiveView]) return;
  PrepareBracketCommand();
  const TBracketHighlight b = brackets_[ActiveView];
  if (b.BracketStart < 0) return;
  const int64_t caret = Carets[ActiveView]->Offset;
  const bool outsidePartner = b.MatchStart >= 0 && (caret < b.MatchStart || caret > b.MatchEnd);
  SetCaretOffset(outsidePartner ? b.MatchStart : b.BracketStart);
  ClearSelection();
  EnsureCaretVisible(ActiveView);
}

void TVQEditorSyntax::SelectToMatchingBracket() {
  if (!Carets[ActiveView]) return;
  PrepareBracketCommand();
  const TTextSelectionRange sel = *Selections[ActiveView];
  TBracketHighlight b = brackets_[ActiveView];
  const bool wasAtCaret = matchAtCaret_;
  // A selection that already holds the pair grows to the pair around it.
  if (!sel.IsEmpty() && b.BracketStart >= 0 && b.MatchStart >= 0 && matchAtCaret_ &&
      sel.LowOffset() == std::min(b.BracketStart, b.MatchStart) &&
      sel.HighOffset() == std::max(b.BracketEnd, b.MatchEnd)) {
    const bool wasEnclosing = matchEnclosing_;
    matchAtCaret_ = false;
    matchEnclosing_ = true;
    UpdateBrackets(false);
    matchEnclosing_ = wasEnclosing;
    b = brackets_[ActiveView];
  }
  if (b.BracketStart >= 0 && b.MatchStart >= 0) {
    int64_t from = b.BracketStart < b.MatchStart ? b.BracketStart : b.BracketEnd;
    int64_t to = b.BracketStart < b.MatchStart ? b.MatchEnd : b.MatchStart;
    if (!sel.IsEmpty()) {
      const int64_t lo = std::min({from, to, sel.LowOffset()}), hi = std::max({from, to, sel.HighOffset()});
      from = from <= to ? lo : hi;
      to = from == lo ? hi : lo;
    }
    SelectOffsets(false, from, to);
    SetCaretOffset(to);
    EnsureCaretVisible(ActiveView);
  }
  if (matchAtCaret_ != wasAtCaret) {
    matchAtCaret_ = wasAtCaret;
    state_->BracketsDirty = true;
  }
}

void TVQEditorSyntax::InsertMatchingBracket() {
  if (GetReadOnly() || !Data || !Carets[ActiveView]) return;
  if (!BracketOption()) matchAtCaret_ = matchEnclosing_ = true;
  UpdateBrackets(true);
  const TBracketHighlight b = brackets_[ActiveView];
  if (b.BracketStart < 0 || (b.MatchStart >= 0 && b.State == 0)) return;
  std::u16string text;
  bool startMoves = true, endMoves = InsertAtEndMoves;
  if (parser_ && parser_->HasBrackets) {
    bool opening = true;
    parser_->GetClosingBracket(opening, text, b.BracketStart);
    startMoves = opening;
  } else {
    int64_t end = 0;
    const char16_t c = CharAt(b.BracketStart, end);
    if (const int o = PairOf(kOpen, c); o >= 0) {
      text = kClose[static_cast<size_t>(o)];
    } else if (const int k = PairOf(kClose, c); k >= 0) {
      // The opening partner of a bracket ahead goes before the caret's text, the caret staying in front of it.
      text = kOpen[static_cast<size_t>(k)];
      startMoves = endMoves = false;
    }
  }
  if (text.empty()) return;
  const bool oldStart = InsertAtStartMoves, oldEnd = InsertAtEndMoves;
  InsertAtStartMoves = startMoves;
  InsertAtEndMoves = endMoves;
  struct TRestore {
    TVQEditorSyntax& E;
    bool Start, End;
    ~TRestore() {
      E.InsertAtStartMoves = Start;
      E.InsertAtEndMoves = End;
    }
  } restore{*this, oldStart, oldEnd};
  InsertString(text);
}
