// Bracket matching of custom schemes.
//
// Fixed pairs: a position is on a bracket when the bracket's text starts there or up to its length minus one
// characters before. The partner is searched in the text, as far as the pair's range kind allows: the whole
// text (kind 0), the run of the bracket (1), the run the bracket starts and the text that ends it (2), the
// following runs of the same colour (3), the stretch of runs of the bracket's sub-scheme (4), the text that
// ends that stretch (5), or every run of that sub-scheme (6). A nesting pair counts inner pairs.
//
// Regex brackets: the records a bracket parse stored. Partners are computed on the first query with a stack
// scan over the records of the same pairing group (and again over the records of the same nesting group),
// and kept in the records until the records change.
//
// Every scan stops after BracketScanCap positions.
#include <algorithm>
#include <optional>

#include "editorfeatures/CustomScheme.h"
#include "pattern/VQPatternStrings.h"

namespace {

PosVQEdit PosAt(const TVQEditorData& Text, int64_t Offset) {
  PosVQEdit p;
  p.Offset = Offset;
  Text.InitPos(p);
  return p;
}

// A segment of text a partner search may look at.
struct TSegment {
  int64_t From, To;
};

}  // namespace

// The state of one bracket query, under the data's lock.
class TCSCSBracketQuery {
 public:
  TCSCSBracketQuery(TCSCSParser& AParser, const TVQEditorData& AText, const TSyntaxData* AData)
      : p_(AParser), text_(AText), data_(AData && AData->RunCount() > 0 ? AData : nullptr), size_(AText.Size) {}

  // The run at Pos: start, end (the next run's start, or the end of the text) and colour.
  void RunAt(int64_t Pos, int64_t& Start, int64_t& End, int32_t& Color) const {
    if (!data_) {
      Start = 0;
      End = size_;
      Color = 0;
      return;
    }
    Color = data_->GetRunAt(Start, Pos);
    int32_t next = 0;
    End = data_->NextRunStart(next, Pos);
    if (End < 0) End = size_;
  }
  // The sub-scheme a run belongs to: an element that switches into a toggle sub-scheme counts as that one.
  int32_t SchemeOfColor(int32_t Color) const {
    if (const TCSCSColor* e = p_.ElementOfColor(Color)) {
      const int32_t t = p_.SwitchTarget(*e);
      if (t >= 0 && p_.SubSchemes[static_cast<size_t>(t)]->Kind == 1) return t;
    }
    return p_.SubSchemeOfColor(Color);
  }
  // The stretch of consecutive runs around Pos that belong to sub-scheme Scheme.
  void Stretch(int64_t Pos, int32_t Scheme, int64_t& From, int64_t& To) const {
    int64_t s = 0, e = 0;
    int32_t c = 0;
    RunAt(Pos, s, e, c);
    From = s;
    To = e;
    while (From > 0 && Pos - From < p_.BracketScanCap) {
      RunAt(From - 1, s, e, c);
      if (SchemeOfColor(c) != Scheme) break;
      From = s;
    }
    while (To < size_ && To - Pos < p_.BracketScanCap) {
      RunAt(To, s, e, c);
      if (SchemeOfColor(c) != Scheme || e <= To) break;
      To = e;
    }
  }

  // The text starts at Pos or up to its length minus one characters before it.
  bool OnText(int64_t Pos, const std::u16string& S, int64_t& Start, int64_t& End) const {
    PosVQEdit p = PosAt(text_, Pos);
    for (size_t k = 0; k < S.size(); ++k) {
      if (k > 0) {
        if (p.Offset <= 0) break;
        text_.ReadPrevChar(p);
      }
      PosVQEdit q = p;
      if (text_.MatchText(S, q, size_) && q.Offset > Pos) {
        Start = p.Offset;
        End = q.Offset;
        return true;
      }
    }
    return false;
  }

  // The text S ends exactly at End and starts at or after Min (forward), or starts exactly at Start and ends
  // at or before Max.
  bool EndsAt(const std::u16string& S, int64_t End, int64_t Min, int64_t& MS, int64_t& ME) const {
    PosVQEdit p = PosAt(text_, End);
    for (size_t k = 0; k < S.size(); ++k) {
      if (p.Offset <= Min) return false;
      text_.ReadPrevChar(p);
    }
    PosVQEdit q = p;
    if (!text_.MatchText(S, q, size_) || q.Offset != End) return false;
    MS = p.Offset;
    ME = End;
    return true;
  }
  bool StartsAt(const std::u16string& S, int64_t Start, int64_t Max, int64_t& MS, int64_t& ME) const {
    PosVQEdit q = PosAt(text_, Start);
    if (!text_.MatchText(S, q, size_) || q.Offset > Max) return false;
    MS = Start;
    ME = q.Offset;
    return true;
  }

  // The segments a partner search of pair B from bracket [S, E) looks at, nearest first.
  std::vector<TSegment> Segments(const TCSCSBracket& B, bool Forward, int64_t S, int64_t E) const {
    const int64_t cap = p_.BracketScanCap;
    const int64_t lo = std::max<int64_t>(0, S - cap), hi = std::min(size_, E + cap);
    const uint8_t kind = data_ ? B.RangeKind : 0;
    int64_t rs = 0, re = 0;
    int32_t color = 0;
    RunAt(Forward ? E - 1 : S, rs, re, color);
    switch (kind) {
      case 1: return {Forward ? TSegment{E, std::min(re, hi)} : TSegment{std::max(rs, lo), S}};
      case 3:
      case 6: {
        std::vector<TSegment> out;
        const int32_t scheme = SchemeOfColor(color);
        auto belongs = [&](int32_t c) { return kind == 3 ? c == color : SchemeOfColor(c) == scheme; };
        if (Forward) {
          out.push_back({E, std::min(re, hi)});
          for (int64_t at = re; at < hi;) {
            int64_t s = 0, e = 0;
            int32_t c = 0;
            RunAt(at, s, e, c);
            if (e <= at) break;
            if (belongs(c)) out.push_back({at, std::min(e, hi)});
            at = e;
          }
        } else {
          out.push_back({std::max(rs, lo), S});
          for (int64_t at = rs; at > lo;) {
            int64_t s = 0, e = 0;
            int32_t c = 0;
            RunAt(at - 1, s, e, c);
            if (s >= at) break;
            if (belongs(c)) out.push_back({std::max(s, lo), at});
            at = s;
          }
        }
        return out;
      }
      case 4: {
        int64_t from = 0, to = 0;
        Stretch(Forward ? E - 1 : S, SchemeOfColor(color), from, to);
        return {Forward ? TSegment{E, std::min(to, hi)} : TSegment{std::max(from, lo), S}};
      }
      default: return {Forward ? TSegment{E, hi} : TSegment{lo, S}};
    }
  }

  // The partner of the bracket [S, E) of pair B (an opening one when Opening).
  bool FindPartner(const TCSCSBracket& B, bool Opening, int64_t S, int64_t E, int64_t& MS, int64_t& ME) const {
    const uint8_t kind = data_ ? B.RangeKind : 0;
    if (kind == 2 || kind == 5) {
      int64_t rs = 0, re = 0;
      int32_t color = 0;
      RunAt(Opening ? S : E - 1, rs, re, color);
      if (kind == 5) Stretch(Opening ? S : E - 1, SchemeOfColor(color), rs, re);
      return Opening ? rs == S && EndsAt(B.Close, re, E, MS, ME) : re == E && StartsAt(B.Open, rs, S, MS, ME);
    }
    const std::u16string& partner = Opening ? B.Close : B.Open;
    const bool nests = B.Nests && B.Forward && B.Open != B.Close;
    int32_t depth = 1;
    for (const TSegment& seg : Segments(B, Opening, S, E)) {
      if (seg.From >= seg.To) continue;
      if (!nests) {
        int64_t nearEnd = 0, farEnd = 0;
        const bool found = Opening ? text_.FindTextRange(partner, seg.From, seg.To, nearEnd, farEnd)
                                   : text_.FindTextRange(partner, seg.To, seg.From, nearEnd, farEnd);
        if (!found) continue;
        MS = std::min(nearEnd, farEnd);
        ME = std::max(nearEnd, farEnd);
        return true;
      }
      TPatternStrings& searcher = Opening ? *B.Forward : *B.Backward;
      for (int32_t i =
               searcher.FindFirst(PosAt(text_, Opening ? seg.From : seg.To), &text_, Opening ? seg.To : seg.From);
           i >= 0; i = searcher.FindNext()) {
        const bool same = (i == 0) == Opening;  // a bracket of the subject's kind
        depth += same ? 1 : -1;
        if (depth == 0) {
          MS = std::min(searcher.MatchStart.Offset, searcher.MatchEnd.Offset);
          ME = std::max(searcher.MatchStart.Offset, searcher.MatchEnd.Offset);
          return true;
        }
      }
    }
    return false;
  }

  TCSCSParser& p_;
  const TVQEditorData& text_;
  const TSyntaxData* data_;
  int64_t size_;
};

namespace {

struct TBracketResult {
  int64_t Start = -1, End = -1, MatchStart = -1, MatchEnd = -1;
  uint8_t State = 2;
  std::u16string PartnerText;
  bool Opening = false;
  bool Found() const { return Start >= 0; }
};

// Each fixed pair in file order, until a partner is found. Result: 0 no bracket, 1 a bracket without
// partner, 2 a bracket with its partner.
int FixedMatchAt(const TCSCSParser& P, const TCSCSBracketQuery& Q, int64_t Pos, TBracketResult& R) {
  TBracketResult kept;
  for (const auto& pair : P.FixedBrackets) {
    const TCSCSBracket& b = *pair;
    int64_t s = 0, e = 0, ms = 0, me = 0;
    if (Q.OnText(Pos, b.Open, s, e)) {
      if (e < Q.size_ && Q.FindPartner(b, true, s, e, ms, me)) {
        R = {s, e, ms, me, 0, b.Close, true};
        return 2;
      }
      if (b.Open == b.Close && !kept.Found()) kept = {s, e, -1, -1, 2, b.Close, true};
    }
    if (Q.OnText(Pos, b.Close, s, e)) {
      if (s > 0 && Q.FindPartner(b, false, s, e, ms, me)) {
        R = {s, e, ms, me, 0, b.Open, false};
        return 2;
      }
      if (!kept.Found()) kept = {s, e, -1, -1, 2, b.Open, false};
    }
  }
  R = kept;
  return kept.Found() ? 1 : 0;
}

}  // namespace

void TCSCSParser::FixedBracketMatch(bool AtCaret, bool Enclosing, bool ForInsert, int64_t& BracketStart,
                                    int64_t& BracketEnd, int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State) {
  const int64_t pos = BracketStart;
  BracketStart = MatchStart = -1;
  if (!Text || FixedBrackets.empty()) return;
  std::optional<TSyntaxDataLock> lock;
  if (Data) lock.emplace(*Data);
  TCSCSBracketQuery q(*this, *Text, Data);
  TBracketResult r;
  bool done = false;
  if (AtCaret && !ForInsert) {
    int found = FixedMatchAt(*this, q, pos, r);
    if (found == 0 && pos > 0) {
      PosVQEdit p = PosAt(*Text, pos);
      Text->ReadPrevChar(p);
      found = FixedMatchAt(*this, q, p.Offset, r);
    }
    done = found != 0;
  }
  if (!done && (Enclosing || ForInsert)) {
    if (!openingSearcher_) {
      std::vector<std::u16string> opens, closes;
      for (const auto& b : FixedBrackets) {
        opens.push_back(b->Open);
        closes.push_back(b->Close);
      }
      openingSearcher_ = std::make_unique<TPatternStrings>(opens, false, true, false, false);
      closingSearcher_ = std::make_unique<TPatternStrings>(closes, false, false, false, false);
    }
    // Openings backward from the position, each matched forward, until one whose partner ends after it.
    bool completePair = false;
    const int64_t lo = std::max<int64_t>(0, pos - BracketScanCap), hi = std::min(Text->Size, pos + BracketScanCap);
    for (int32_t i = openingSearcher_->FindFirst(PosAt(*Text, pos), Text, lo); i >= 0;
         i = openingSearcher_->FindNext()) {
      const TCSCSBracket& b = *FixedBrackets[static_cast<size_t>(i)];
      const int64_t s = openingSearcher_->MatchEnd.Offset, e = openingSearcher_->MatchStart.Offset;
      int64_t ms = 0, me = 0;
      if (!q.FindPartner(b, true, s, e, ms, me)) {
        r = {s, e, -1, -1, 2, b.Close, true};
        done = true;
        break;
      }
      if (me > pos) {
        r = {s, e, ms, me, 0, b.Close, true};
        done = completePair = true;
        break;
      }
    }
    // Closings forward, each matched backward, until one whose partner lies before the position.
    if ((Enclosing && !done) || (ForInsert && (!done || completePair))) {
      for (int32_t i = closingSearcher_->FindFirst(PosAt(*Text, pos), Text, hi); i >= 0;
           i = closingSearcher_->FindNext()) {
        const TCSCSBracket& b = *FixedBrackets[static_cast<size_t>(i)];
        const int64_t s = closingSearcher_->MatchStart.Offset, e = closingSearcher_->MatchEnd.Offset;
        int64_t ms = 0, me = 0;
        if (s > 0 && q.FindPartner(b, false, s, e, ms, me) && ms < pos) {
          r = {s, e, ms, me, 0, b.Open, false};
          done = true;
          break;
        }
      }
    }
  }
  if (!r.Found()) return;
  BracketStart = r.Start;
  BracketEnd = r.End;
  MatchStart = r.MatchStart;
  MatchEnd = r.MatchEnd;
  State = r.MatchStart >= 0 ? 0 : 2;
  partnerText_ = r.PartnerText;
  subjectIsOpening_ = r.Opening;
}

namespace {

// Links the partners of regex bracket records: the pairing partners within one pairing group, or (Nesting)
// the nesting partners within one nesting group.
class TPartnerScan {
 public:
  TPartnerScan(TCSCSSyntaxData& AData, const TCSCSBracketQuery& AQuery, int64_t ACap)
      : d_(AData), q_(AQuery), cap_(ACap) {}

  void Link(int32_t Subject, bool Nesting) {
    std::vector<TCSCSBracketData>& r = d_.Brackets;
    const TCSCSBracketData& subject = r[static_cast<size_t>(Subject)];
    TCSCSBracketGroup* group = subject.PairingGroup;
    TCSCSBracketGroup* nesting = group->NestingGroup;
    auto partnerOf = [&](size_t i) -> int32_t& { return Nesting ? r[i].NestingPartner : r[i].PairingPartner; };
    auto member = [&](const TCSCSBracketData& b) {
      return Nesting ? b.PairingGroup->NestingGroup == nesting : b.PairingGroup == group;
    };
    const int32_t dir = subject.Opening ? 1 : -1;
    // A group limited to one sub-scheme pairs only within the subject's stretch of runs.
    int64_t stretchFrom = -1, stretchTo = -1;
    if (group->OneSubScheme) {
      int64_t s = 0, e = 0;
      int32_t c = 0;
      const int64_t at = d_.BracketStart(Subject);
      q_.RunAt(at, s, e, c);
      q_.Stretch(at, q_.SchemeOfColor(c), stretchFrom, stretchTo);
    }
    std::vector<int32_t> stack{Subject};
    const int64_t origin = d_.BracketStart(Subject);
    const int32_t n = static_cast<int32_t>(r.size());
    for (int32_t i = Subject + dir; i >= 0 && i < n && !stack.empty(); i += dir) {
      const TCSCSBracketData& b = r[static_cast<size_t>(i)];
      const int64_t at = d_.BracketStart(i);
      if (std::llabs(at - origin) > cap_) break;
      if (!member(b)) continue;
      if (stretchFrom >= 0 && (at < stretchFrom || d_.BracketEnd(i) > stretchTo)) break;
      if (b.Opening == subject.Opening) {
        if (!nesting) break;  // brackets of a group without nesting group do not nest
        const int32_t known = partnerOf(static_cast<size_t>(i));
        if (known >= 0 && (known - i) * dir > 0) {
          i = known;
          continue;
        }
        stack.push_back(i);
        continue;
      }
      const int32_t top = stack.back();
      stack.pop_back();
      if (Nesting && r[static_cast<size_t>(top)].PairingGroup != b.PairingGroup) {
        partnerOf(static_cast<size_t>(top)) = -1;
        partnerOf(static_cast<size_t>(i)) = -1;
        break;
      }
      partnerOf(static_cast<size_t>(top)) = i;
      partnerOf(static_cast<size_t>(i)) = top;
      if (top == Subject) break;
    }
    for (int32_t left : stack)
      if (partnerOf(static_cast<size_t>(left)) == -2) partnerOf(static_cast<size_t>(left)) = -1;
  }

  void Compute(int32_t Subject) {
    TCSCSBracketData& b = d_.Brackets[static_cast<size_t>(Subject)];
    if (b.PairingPartner == -2) Link(Subject, false);
    if (b.NestingPartner == -2 && b.PairingPartner >= 0 && b.PairingGroup->NestingGroup) Link(Subject, true);
  }

 private:
  TCSCSSyntaxData& d_;
  const TCSCSBracketQuery& q_;
  int64_t cap_;
};

}  // namespace

void TCSCSParser::RegexBracketMatch(bool AtCaret, bool Enclosing, bool ForInsert, int64_t& BracketStart,
                                    int64_t& BracketEnd, int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State) {
  const int64_t pos = BracketStart;
  BracketStart = MatchStart = -1;
  auto* d = dynamic_cast<TCSCSSyntaxData*>(Data);
  if (!d || !Text) return;
  TSyntaxDataLock lock(*d);
  if (d->Brackets.empty()) return;
  TCSCSBracketQuery q(*this, *Text, d);
  TPartnerScan scan(*d, q, BracketScanCap);
  const int32_t n = d->BracketCount();
  // The last record that starts at or before the position.
  int32_t last = d->FindBracketAt(pos, false);
  if (last < 0) last = n - 1;
  while (last >= 0 && d->BracketStart(last) > pos) --last;
  if (last + 1 < n && d->BracketStart(last + 1) <= pos) ++last;
  int32_t subject = -1;
  if (AtCaret && !ForInsert && last >= 0 && d->BracketEnd(last) >= pos) subject = last;
  if (subject < 0 && (Enclosing || ForInsert)) {
    for (int32_t i = last; i >= 0 && pos - d->BracketStart(i) <= BracketScanCap; --i) {
      if (!d->Brackets[static_cast<size_t>(i)].Opening) continue;
      scan.Compute(i);
      const int32_t partner = d->Brackets[static_cast<size_t>(i)].PairingPartner;
      if (partner >= 0 && d->BracketEnd(partner) >= pos) {
        subject = i;
        break;
      }
    }
    if (subject < 0)
      for (int32_t i = std::max(last, 0); i < n && d->BracketStart(i) - pos <= BracketScanCap; ++i)
        if (!d->Brackets[static_cast<size_t>(i)].Opening && d->BracketStart(i) >= pos) {
          subject = i;
          break;
        }
  }
  if (subject < 0) return;
  scan.Compute(subject);
  const TCSCSBracketData& b = d->Brackets[static_cast<size_t>(subject)];
  if (b.PairingPartner < 0) {
    // An opening bracket whose partner may lie in text not coloured yet is not reported.
    if (b.Opening && d->ParsedTo < Text->Size) return;
    BracketStart = d->BracketStart(subject);
    BracketEnd = d->BracketEnd(subject);
    State = 2;
    return;
  }
  BracketStart = d->BracketStart(subject);
  BracketEnd = d->BracketEnd(subject);
  MatchStart = d->BracketStart(b.PairingPartner);
  MatchEnd = d->BracketEnd(b.PairingPartner);
  State = b.PairingGroup->NestingGroup && b.NestingPartner != b.PairingPartner ? 1 : 0;
}

void TCSCSParser::FindBracketMatch(bool AtCaret, bool Enclosing, bool ForInsert, int64_t& BracketStart,
                                   int64_t& BracketEnd, int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State) {
  if (HasRegexBrackets)
    RegexBracketMatch(AtCaret, Enclosing, ForInsert, BracketStart, BracketEnd, MatchStart, MatchEnd, State);
  else
    FixedBracketMatch(AtCaret, Enclosing, ForInsert, BracketStart, BracketEnd, MatchStart, MatchEnd, State);
}

void TCSCSParser::GetClosingBracket(bool& IsOpening, std::u16string& S, int64_t Pos) {
  S.clear();
  if (!HasRegexBrackets) {
    IsOpening = subjectIsOpening_;
    S = partnerText_;
    return;
  }
  auto* d = dynamic_cast<TCSCSSyntaxData*>(Data);
  if (!d) return;
  TSyntaxDataLock lock(*d);
  int32_t i = d->FindBracketAt(Pos, true);
  if (i < 0) return;
  // A record that starts at the position goes before one that ends there.
  if (d->BracketEnd(i) == Pos && i + 1 < d->BracketCount() && d->BracketStart(i + 1) == Pos) ++i;
  const TCSCSBracketData& b = d->Brackets[static_cast<size_t>(i)];
  IsOpening = b.Opening;
  S = b.ClosingText;
}
