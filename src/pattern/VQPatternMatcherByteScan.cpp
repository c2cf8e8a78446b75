// TPatternMatcher: the start scans over the bytes of a byte buffer (VQPatternByteScan.h), and the direct
// reading of a memory buffer in UTF-16 LE as UTF-16 text. Besides the literal prefix and the start set, the
// literal inside a pattern (the "@" of "\w+@\w+") and the character of a leading one-character lookbehind are
// found in the bytes, as over UTF-16 text; where malformed UTF-8 could hide an occurrence from the bytes those
// two give up for the rest of the search and the plain reading goes on.
//
// A memory buffer is scanned in place. The forward reader and the block buffer are scanned through windows: each
// window holds the stretch scanned plus the bytes an occurrence or a UTF-8 sequence starting in it may run on, and
// the next window starts where the scanned stretch ended. A window lies in place, in the reader's own window or in
// one block, wherever that piece holds it whole; the stretches end that many bytes before the piece does, and the
// few bytes around the piece's end are copied out (GetRangeBytes joins the reader's refills and the blocks), so an
// occurrence that straddles a block seam or the reader's window edge is seen whole.
//
// A scan only moves the start of the next attempt to the next place where a match can begin; each attempt
// is the plain interpreter's. Where the UTF-8 text is malformed the scan cannot tell (the buffers read such
// bytes leniently), so it hands the places around the malformed sequence to the interpreter one at a time
// (byteZoneEnd_) and scans on behind it.
#include <algorithm>
#include <array>
#include <bit>

#include "pattern/VQPatternByteScan.h"
#include "pattern/VQPatternMatcher.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQUnicode.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataStreamReader.h"

TPatternMatcher::TDataKind TPatternMatcher::KindOf(const TVQEditorData* data) {
  const std::type_info* type = &typeid(*data);
  if (type == dataType_) return dataKind_;
  dataType_ = type;
  if (dynamic_cast<const TVQEditorDataUnicodeString*>(data))
    dataKind_ = TDataKind::String;
  else if (dynamic_cast<const TVQEditorDataBigBuffer*>(data))
    dataKind_ = TDataKind::Memory;
  else if (dynamic_cast<const TVQEditorDataStreamReader*>(data))
    dataKind_ = TDataKind::Reader;
  else if (dynamic_cast<const TVQEditorDataBuffered*>(data))
    dataKind_ = TDataKind::Blocks;
  else
    dataKind_ = TDataKind::Other;
  return dataKind_;
}

void TPatternMatcher::BeginByteSearch() {
  bytes_ = nullptr;
  repeatBytes_ = byteLayout_ = TRepeatBytes::None;
  byteView_ = TByteView::Copy;
  viewPin_.Release();
  byteZoneEnd_ = -1;
  validFrom_ = validTo_ = -1;
  if (!FastScans) return;
  if (Data->Size <= 0) return;
  const TDataKind kind = KindOf(Data);
  if (Data->DataFormat == dfUtf8) {
    byteLayout_ = TRepeatBytes::Utf8;
  } else if (IsSingleByteReadFormat(Data->DataFormat, Data->FixedCharWidth)) {
    byteLayout_ = TRepeatBytes::SingleByte;
    byteTable_ = SingleByteDecodeTableOf(Data->DataFormat);
  }
  if (kind != TDataKind::Memory) {
    // The other byte buffers (the forward reader, the block buffer): their bytes come in windows
    // (LoadByteWindow).
    if (kind != TDataKind::Reader && kind != TDataKind::Blocks) return;
    windowed_ = true;
    windowBytes_.clear();
    bytes_ = reinterpret_cast<const uint8_t*>(windowBytes_.data());
    winLo_ = winHi_ = 0;
    return;
  }
  const auto* memory = static_cast<const TVQEditorDataBigBuffer*>(Data);
  if (!memory->Bytes()) return;
  windowed_ = false;
  bytes_ = memory->Bytes();
  winLo_ = 0;
  winHi_ = memory->Size;
  repeatBytes_ = byteLayout_;
  // UTF-16 LE on a little-endian machine is laid out as the string buffer's text: every fast path of the
  // string buffer applies as it stands.
  if (std::endian::native == std::endian::little && Data->DataFormat == dfUtf16LE &&
      reinterpret_cast<uintptr_t>(bytes_) % alignof(char16_t) == 0)
    text16_ = reinterpret_cast<const char16_t*>(bytes_);
}

const TByteScanPlan* TPatternMatcher::ByteScanPlan() {
  TPattern::TMatcherHints& hints = Pattern->MatcherHints;
  const TVQEditDataFormat format = Data->DataFormat;
  for (const auto& plan : hints.ByteScans)
    if (plan->Format == format) return plan.get();
  std::shared_ptr<TByteScanPlan> plan;
  const TPatternChar* first = Pattern->FirstChars.get();
  if (!hints.Prefix.Text.empty())
    plan = MakeLiteralByteScan(hints.Prefix.Text, hints.Prefix.IgnoreCase, format, Data->FixedCharWidth);
  else if (first && !Pattern->FirstCharsNegated)
    plan = MakeSetByteScan(*first, format, Data->FixedCharWidth);
  else if (!first && hints.FirstChars)
    plan = MakeSetByteScan(*hints.FirstChars, format, Data->FixedCharWidth);
  else
    plan = std::make_shared<TByteScanPlan>();
  if (plan->Kind != TByteScanPlan::TKind::Literal && !hints.BranchPrefixes.empty()) {
    // The literals the alternatives begin with; a literal that the format cannot scan for leaves the
    // candidates unconfirmed.
    for (const TTextScanLiteral& prefix : hints.BranchPrefixes) {
      std::shared_ptr<TByteScanPlan> one =
          MakeLiteralByteScan(prefix.Text, prefix.IgnoreCase, format, Data->FixedCharWidth);
      if (one->Kind != TByteScanPlan::TKind::Literal) {
        plan->Literals.clear();
        break;
      }
      plan->LiteralsMaxBytes = std::max(plan->LiteralsMaxBytes, one->MaxBytes);
      plan->Utf8Exact = plan->Utf8Exact && one->Utf8Exact;
      plan->Literals.push_back(std::move(one));
    }
    if (!plan->Literals.empty()) plan->Multi = MakeMultiLiteralScan(plan->Literals);
    // The fixed-width formats have no set scan of their own: the candidates are the places where the low byte
    // of a literal's first character stands, each confirmed against the literals.
    if (plan->Kind == TByteScanPlan::TKind::None && !plan->Literals.empty() && plan->Literals[0]->Width > 1) {
      plan->Width = plan->Literals[0]->Width;
      plan->SetOffset = format == dfUtf16BE || format == dfUtf32BE ? plan->Width - 1 : 0;
      for (const auto& one : plan->Literals)
        for (const std::string& variant : one->Chars[0])
          plan->StartBytes[static_cast<uint8_t>(variant[plan->SetOffset])] = true;
      for (int b = 0; b < 256; ++b)
        if (plan->StartBytes[b]) plan->StartList += static_cast<char>(b);
      if (plan->StartList.size() > kMaxScanBytes) plan->StartList.clear();
      plan->Kind = TByteScanPlan::TKind::Set;
    } else if (plan->Kind == TByteScanPlan::TKind::None && !plan->Literals.empty() && plan->Multi.Count > 0) {
      // The literals begin with too many characters for a set scan; the prefilter finds their candidates alone.
      plan->Kind = TByteScanPlan::TKind::Set;
      plan->Utf8 = plan->Literals[0]->Utf8;
      plan->Utf8Exact =
          std::all_of(plan->Literals.begin(), plan->Literals.end(), [](const auto& one) { return one->Utf8Exact; });
    } else if (plan->Kind == TByteScanPlan::TKind::None) {
      plan->Literals.clear();
    }
  }
  plan->Format = format;  // also for a plan that is no use: it is not made again
  hints.ByteScans.push_back(plan);
  return plan.get();
}

// What one call of ByteScan works with: the plan and what it reads, and the anchors or prefilter that find a
// confirmed set's candidates.
struct TPatternMatcher::TByteScanRun {
  TByteScanRun(const TByteScanPlan& P, const std::vector<const TPatternToken*>& B) : Plan(P), Boundaries(B) {}
  const TByteScanPlan& Plan;
  bool Literal = false;
  // A set whose candidates are confirmed against literals reads bytes past the candidate as a literal does.
  bool Confirmed = false;
  // In UTF-8 a malformed byte reads as a character of one byte, so near malformed bytes a literal may take fewer
  // bytes than its encoding: the zones around them are visited up to the last byte.
  bool CheckUtf8 = false;
  int64_t Size = 0, LimitEnd = 0;
  // Starts lie in [from, Last]; a literal must fit before the limit, a set's character must begin before it.
  int64_t Last = 0, LastZone = 0;
  // The bytes an occurrence may span.
  int64_t Reach = 0;
  const std::vector<const TPatternToken*>& Boundaries;
  const TPatternChar* First = nullptr;  // a set plan is made for a plain set only
  std::string Anchors;
  int64_t MinAnchor = 0, MaxAnchor = 0;
  const TMultiLiteralScan* Multi = nullptr;
  unsigned Buckets = ~0u;
};

namespace {

// A set confirmed against a few literals in a format of one-byte positions: the candidates are found by each
// literal's anchor byte, which is rarer than the bytes the literals begin with (the "ß" of "straße", not its
// "s"); a literal that the format cannot hold has none and never occurs.
void FindAnchors(const TByteScanPlan& plan, std::string& anchors, int64_t& minAnchor, int64_t& maxAnchor) {
  minAnchor = plan.LiteralsMaxBytes;
  for (const auto& one : plan.Literals) {
    for (const char b : one->AnchorBytes)
      if (anchors.find(b) == std::string::npos) anchors += b;
    if (one->AnchorBytes.empty()) continue;
    minAnchor = std::min(minAnchor, one->AnchorOffset);
    maxAnchor = std::max(maxAnchor, one->AnchorOffset);
  }
  if (anchors.size() > kMaxScanBytes) anchors.clear();
}

}  // namespace

bool TPatternMatcher::ByteScan() {
  if (!bytes_ || text16_) return false;
  const TByteScanPlan* plan = ByteScanPlan();
  if (plan->Kind == TByteScanPlan::TKind::None) return false;
  // Inside a zone around malformed UTF-8: the attempt starts right here.
  if (MatchStart.Offset <= byteZoneEnd_) {
    state_.Pos = MatchStart;
    state_.Kind = kbtTry;
    return true;
  }
  byteZoneEnd_ = -1;
  TByteScanRun r(*plan, Pattern->MatcherHints.LeadingBoundaries);
  r.Literal = plan->Kind == TByteScanPlan::TKind::Literal;
  r.Confirmed = !plan->Literals.empty();
  r.Size = Data->Size;
  r.LimitEnd = std::min(LimitEnd, r.Size);
  r.Last = std::min(RangeEnd.Offset, r.LimitEnd - (r.Literal ? plan->MinBytes : 1 + plan->SetOffset));
  r.CheckUtf8 = plan->Utf8 && !plan->Utf8Exact;
  r.LastZone = r.CheckUtf8 ? std::min(RangeEnd.Offset, r.LimitEnd - 1) : r.Last;
  r.Reach = r.Literal ? plan->MaxBytes : r.Confirmed ? std::max<int64_t>(4, plan->LiteralsMaxBytes) : 4;
  r.First = Pattern->MatcherHints.ScanUnits.get();
  int64_t from = MatchStart.Offset;
  if (r.Literal && plan->AnchorBytes.empty()) from = r.LastZone + 1;  // the format cannot hold the literal
  if (r.Confirmed && plan->Width == 1) FindAnchors(*plan, r.Anchors, r.MinAnchor, r.MaxAnchor);
  // The prefilter of the literals, unless their anchors are all bytes that ASCII text lacks (the "ß" of
  // "straße"): one such byte is found faster alone, and where it is missing the prefilter has nothing to skip.
  r.Multi = r.Confirmed && plan->Multi.Count > 0 ? &plan->Multi : nullptr;
  if (r.Multi && !r.Anchors.empty() &&
      std::all_of(r.Anchors.begin(), r.Anchors.end(), [](char b) { return static_cast<uint8_t>(b) >= 0x80; }))
    r.Multi = nullptr;
  // A block buffer may be edited between two searches' steps (a replacement): nothing copied out or viewed is kept
  // from one call to the next, and the windows start small and grow so that any copying stays in proportion to
  // the bytes scanned when matches come close together.
  int64_t window = kFirstByteWindow;
  if (windowed_) {
    ForgetByteWindow();
    validFrom_ = validTo_ = -1;
  }
  while (from <= r.LastZone && !AbortSeen()) {
    int64_t chunkEnd = std::min(r.LastZone + 1, from + (windowed_ ? std::min(ByteWindow, window) : kScanChunk));
    window = std::min(2 * window, kByteScanWindow);
    // The window holds the chunk, the bytes an occurrence starting in it spans and a UTF-8 sequence beyond.
    if (windowed_) chunkEnd = LoadScanWindow(from, from, chunkEnd, r.Reach + 4);
    const TByteChunkEnd ended = ScanByteChunk(r, from, chunkEnd);
    if (ended == TByteChunkEnd::Started) return true;
    if (ended == TByteChunkEnd::Stopped) break;
    // Where the byte at the chunk's end decides alone (UTF-8 outside a sequence, a format of one byte a
    // character), the window shows where the next chunk starts; the block buffer's own reading would load the
    // whole block around it into fresh memory.
    const bool decided = windowed_ && chunkEnd >= winLo_ && chunkEnd < winHi_ &&
                         (Data->DataFormat == dfUtf8 ? (bytes_[chunkEnd - winLo_] & 0xC0) != 0x80
                                                     : IsSingleByteReadFormat(Data->DataFormat, Data->FixedCharWidth));
    from = decided ? chunkEnd : CharStartFrom(chunkEnd);
  }
  if (!r.Literal && !AbortSeen()) {
    // A start set tells where a match that reads a character can begin; where no character is left to read (the
    // end of the range, as the plain skip leaves it), a match may still begin without one ("$", a lookbehind).
    const int64_t stop = std::min(RangeEnd.Offset, LimitEnd);
    if (stop >= MatchStart.Offset) {
      PosVQEdit q;
      q.Offset = stop;
      Data->InitPos(q);
      StartAttemptAt(q, false);
      return true;
    }
  }
  if (MatchStart.Offset < RangeEnd.Offset) MatchStart = RangeEnd;  // nothing later can match either
  EndAttempt(false);
  return true;
}

// ByteScan's steps are always inlined: each has one caller, on the path of every candidate (GCC keeps them out of
// line when merely asked).
[[gnu::always_inline]] inline TPatternMatcher::TByteChunkEnd TPatternMatcher::ScanByteChunk(TByteScanRun& r,
                                                                                            int64_t from,
                                                                                            int64_t chunkEnd) {
  const uint8_t* s = bytes_;  // s[i - base] is the byte at offset i
  int64_t base = winLo_;
  // The checks of a candidate read through the buffer, which moves the stream reader's window when they read
  // beyond it: a view of that window is then taken again.
  const int64_t needed = std::min(r.Size, chunkEnd + r.Reach + 4);
  auto refresh = [&] {
    if (byteView_ != TByteView::Reader || WindowHolds(from, needed)) return;
    LoadByteWindow(from, needed);
    s = bytes_;
    base = winLo_;
  };
  int64_t safeEnd = chunkEnd, bad = -1;
  if (r.CheckUtf8) {
    // Only a start whose occurrence lies before the first malformed sequence is found by the bytes.
    const int64_t to = std::min(r.Size, chunkEnd + r.Reach);
    const int64_t m = Utf8WellFormedTo(from, to);
    if (m < to) {
      bad = m;
      safeEnd = std::clamp<int64_t>(r.Literal || r.Confirmed ? bad - r.Reach + 1 : bad, from, chunkEnd);
    }
  }
  const int64_t scanEnd = std::min(safeEnd, r.Last + 1);  // where a well-formed occurrence can still begin
  for (int64_t p = from; p < scanEnd;) {
    refresh();
    const int64_t at = NextByteCandidate(r, s, base, p, scanEnd);
    if (at >= scanEnd) break;
    p = at + 1;
    if (at % r.Plan.Width == 0 && TryByteCandidate(r, s, base, at, p)) return TByteChunkEnd::Started;
  }
  refresh();
  if (bad < 0) return TByteChunkEnd::Next;
  // The places from just before the malformed sequence to its start, each tried in turn; the zone begins on a
  // byte that starts a character (the attempt's own start is one).
  int64_t z = safeEnd;
  while (z > from && (s[z - base] & 0xC0) == 0x80) --z;
  if (z > RangeEnd.Offset) return TByteChunkEnd::Stopped;
  byteZoneEnd_ = bad;
  MatchStart.Offset = z;
  Data->SyncPos(MatchStart);
  state_.Pos = MatchStart;
  state_.Kind = kbtTry;
  return TByteChunkEnd::Started;
}

[[gnu::always_inline]] inline int64_t TPatternMatcher::NextByteCandidate(TByteScanRun& r, const uint8_t* s,
                                                                         int64_t base, int64_t p, int64_t scanEnd) {
  const TByteScanPlan& plan = r.Plan;
  if (r.Literal)
    return p + static_cast<int64_t>(FindLiteralCandidate(plan, s + (p - base), static_cast<size_t>(scanEnd - p)));
  if (r.Multi) {
    // Past multiEnd no literal fits before the limit (each is longer than the last byte looked at).
    const int64_t multiEnd = std::min(scanEnd, std::min(r.LimitEnd, winHi_) - r.Multi->Offsets[r.Multi->Count - 1]);
    if (p >= multiEnd) return scanEnd;
    const size_t i = FindMultiLiteralCandidate(*r.Multi, s + (p - base), static_cast<size_t>(multiEnd - p), r.Buckets);
    return p + static_cast<int64_t>(i) < multiEnd ? p + static_cast<int64_t>(i) : scanEnd;
  }
  if (!r.Anchors.empty()) return NextAnchoredStart(r, s, base, p, scanEnd, std::min(r.LimitEnd, winHi_));
  const size_t n = static_cast<size_t>(scanEnd - p);
  const uint8_t* at0 = s + (p - base) + plan.SetOffset;
  const size_t i =
      plan.StartList.empty() ? FindByteInTable(at0, n, plan.StartBytes) : FindAnyByte(at0, n, plan.StartList);
  return p + static_cast<int64_t>(i);
}

// The first start in [p, end) where a literal's anchor byte stands at its offset, or end; the bytes before stop
// are read. A later anchor may belong to an earlier start: the scan goes on while one could.
[[gnu::always_inline]] inline int64_t TPatternMatcher::NextAnchoredStart(const TByteScanRun& r, const uint8_t* s,
                                                                         int64_t base, int64_t p, int64_t end,
                                                                         int64_t stop) {
  int64_t best = end;
  const int64_t last = std::min(stop, end + r.MaxAnchor);
  for (int64_t h = p + r.MinAnchor; h < last && h < best + r.MaxAnchor;) {
    h += static_cast<int64_t>(FindAnyByte(s + (h - base), static_cast<size_t>(last - h), r.Anchors));
    if (h >= last) break;
    const char b = static_cast<char>(s[h - base]);
    for (const auto& one : r.Plan.Literals) {
      const int64_t start = h - one->AnchorOffset;
      if (start >= p && start < best && one->AnchorBytes.find(b) != std::string::npos) best = start;
    }
    ++h;
  }
  return best;
}

[[gnu::always_inline]] inline bool TPatternMatcher::TryByteCandidate(TByteScanRun& r, const uint8_t* s, int64_t base,
                                                                     int64_t at, int64_t& p) {
  const TByteScanPlan& plan = r.Plan;
  PosVQEdit q;
  q.Offset = at;
  // An ASCII byte is a character of its own in UTF-8 and the start bytes of a code page are exact: only a UTF-8
  // lead byte needs the buffer's own reading to confirm that a character of the set starts there.
  const bool exact = !plan.Utf8 || s[at - base] < 0x80;
  if (!exact) {
    Data->AlignPos(q, false);
    if (q.Offset != at) return false;
  }
  // The bytes up to the limit or the window's end, whichever comes first (read after CharAt, which may move it).
  auto limit = [&] { return static_cast<size_t>(std::min(r.LimitEnd, winHi_) - base); };
  if (r.Literal ? !LiteralAt(plan, s, static_cast<size_t>(at - base), limit())
                : !exact && r.First && !r.First->Contains(CharAt(q)))
    return false;
  if (r.Confirmed && !AnyLiteralAt(plan.Literals, r.Multi, r.Buckets, s, static_cast<size_t>(at - base), limit()))
    return false;
  if (!r.Literal)
    for (const TPatternToken* b : r.Boundaries)
      if (!BoundaryHolds(b, q)) return false;
  if (!Pattern->MatcherHints.AttemptSteps.empty()) {
    // The front of the pattern checked step by step, as over UTF-16 text.
    int64_t runEnd = -1, next = -1;
    if (!AttemptMayMatch(q, runEnd, next)) {
      // Every start up to the end of the first token's run fails as well, and every one before next.
      p = std::max({p, runEnd, next});
      return false;
    }
  }
  StartAttemptAt(q, !r.Literal && !r.Boundaries.empty());
  return true;
}

int64_t TPatternMatcher::CharStartFrom(int64_t offset) const {
  PosVQEdit q;
  q.Offset = offset;
  Data->AlignPos(q, true);
  return q.Offset;
}

void TPatternMatcher::LoadByteWindow(int64_t from, int64_t to) {
  if (WindowHolds(from, to)) return;
  if (ViewBytesAt(from) && to <= winHi_) return;
  viewPin_.Release();
  byteView_ = TByteView::Copy;
  PosVQEdit p;
  p.Offset = from;
  Data->InitPos(p);
  if (dataKind_ == TDataKind::Blocks)
    static_cast<const TVQEditorDataBuffered*>(Data)->GetRangeBytes(p, windowBytes_, to, TBlockUse::Pass);
  else
    Data->GetRangeBytes(p, windowBytes_, to);
  winLo_ = from;
  winHi_ = from + static_cast<int64_t>(windowBytes_.size());
  bytes_ = reinterpret_cast<const uint8_t*>(windowBytes_.data());
}

int64_t TPatternMatcher::LoadScanWindow(int64_t lo, int64_t from, int64_t want, int64_t extra) {
  const int64_t size = Data->Size;
  if (ViewBytesAt(lo)) {
    if (winHi_ >= std::min(size, want + extra)) return want;
    if (winHi_ - extra > from) return winHi_ - extra;
    // From is within extra bytes of the piece's end: only the bytes around the seam are copied, and the next
    // stretch begins in place in the next piece.
    if (byteView_ == TByteView::Reader || (byteView_ == TByteView::Block && viewPin_.Block()->Next))
      want = std::min(want, std::max(from + 1, winHi_));
  }
  LoadByteWindow(lo, std::min(size, want + extra));
  return want;
}

void TPatternMatcher::LoadBytesFrom(int64_t from, int64_t to) {
  if (WindowHolds(from, from + 1) || ViewBytesAt(from)) return;
  LoadByteWindow(from, std::min({to, Data->Size, from + std::max<int64_t>(ByteWindow, 1)}));
}

bool TPatternMatcher::ViewBytesAt(int64_t at) {
  if (byteView_ != TByteView::Copy && WindowHolds(at, at + 1)) return true;
  if (at < 0 || at >= Data->Size) return false;
  if (dataKind_ == TDataKind::Reader) {
    // Read forward from at when the reader's window does not hold it, as its own reading would.
    const auto* reader = static_cast<const TVQEditorDataStreamReader*>(Data);
    const uint8_t* window = reader->WindowFor(at, true);
    viewPin_.Release();
    byteView_ = TByteView::Reader;
    bytes_ = window;
    winLo_ = reader->WindowStart();
    winHi_ = winLo_ + reader->WindowLength();
    return true;
  }
  if (dataKind_ == TDataKind::Blocks) {
    const auto* blocks = static_cast<const TVQEditorDataBuffered*>(Data);
    PosVQEdit p;
    p.Offset = at;
    blocks->InitPos(p);
    TVQDataBuffer* block = p.Block;
    if (!block || at < block->Start || at >= block->Start + block->Length) return false;
    // A block of the backing stream that is not in memory is loaded for a pass: into an array recycled from
    // the blocks scanned before it, and first to leave the cache, so the scan neither takes fresh memory nor
    // evicts the blocks that other readers keep using.
    viewPin_.Reset(block, blocks->BackingStream(), blocks->RandomAccess, TBlockUse::Pass);
    if (!viewPin_.Bytes()) {
      viewPin_.Release();
      return false;
    }
    byteView_ = TByteView::Block;
    bytes_ = viewPin_.Bytes();
    winLo_ = block->Start;
    winHi_ = block->Start + block->Length;
    return true;
  }
  return false;
}

bool TPatternMatcher::WindowHolds(int64_t from, int64_t to) const {
  if (from < winLo_ || to > winHi_) return false;
  switch (byteView_) {
    case TByteView::Copy: return !windowBytes_.empty();
    case TByteView::Block: return true;  // pinned, and nothing edits the buffer during a search
    case TByteView::Reader: {
      const auto* reader = static_cast<const TVQEditorDataStreamReader*>(Data);
      return reader->WindowStart() == winLo_ && reader->WindowStart() + reader->WindowLength() == winHi_;
    }
  }
  return false;
}

void TPatternMatcher::ForgetByteWindow() {
  viewPin_.Release();
  byteView_ = TByteView::Copy;
  windowBytes_.clear();
  bytes_ = reinterpret_cast<const uint8_t*>(windowBytes_.data());
  winLo_ = winHi_ = 0;
}

int64_t TPatternMatcher::Utf8WellFormedTo(int64_t from, int64_t to) {
  // Attempts follow each other closely: what was checked for one is not checked again for the next, as long
  // as the next starts on a lead byte inside the checked stretch (a boundary there).
  const size_t size = static_cast<size_t>(winHi_ - winLo_);
  if (from >= validFrom_ && from < validTo_ && (bytes_[from - winLo_] & 0xC0) != 0x80) {
    if (to <= validTo_ || validBad_) return validTo_;
  } else {
    validFrom_ = validTo_ = from;
  }
  validTo_ = winLo_ + static_cast<int64_t>(FirstMalformedUtf8(bytes_, static_cast<size_t>(validTo_ - winLo_),
                                                              static_cast<size_t>(to - winLo_), size));
  validBad_ = validTo_ < to;
  return validTo_;
}

bool TPatternMatcher::ScanClassWithBytes16(const TPatternToken* t) {
  // A unit below 256 is read as a byte: the byte set, else the character set (through the code page when the
  // buffer has one); any other unit goes to the character set alone (as MatchOneAt does).
  const bool singleByte = SingleByteDataFormats.Contains(Data->DataFormat);
  auto inCharSet = [t](char16_t c) {
    if (!t->CharSet) return t->Negated;
    if (t->IgnoreCase) c = UnicodeLowerMap[c];
    return t->CharSet->Contains(c) != t->Negated;
  };
  std::array<bool, 256> low{};
  for (int u = 0; u < 256; ++u) {
    uint8_t b = static_cast<uint8_t>(u);
    if (t->IgnoreCase && b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 32);
    low[u] =
        t->ByteSet->test(b) ? !t->Negated : inCharSet(singleByte ? DecodeSingleByte(b, Data->DataFormat) : char16_t(b));
  }
  // A high half followed by its low half is one character, tested as the pair (as MatchOneAt does); the loops
  // stop at every high half that may begin a pair of the class.
  auto pairAt = [&](int64_t i) {
    return PairsWhole && i + 1 < ((LimitEnd + 1) >> 1) && text16_[i] >= 0xD800 && text16_[i] <= 0xDBFF &&
           text16_[i + 1] >= 0xDC00 && text16_[i + 1] <= 0xDFFF;
  };
  auto pairPasses = [&](int64_t i) {
    return t->CharSet ? t->CharSet->ContainsPair(text16_[i], text16_[i + 1]) != t->Negated : t->Negated;
  };
  auto mayStart = [&](char16_t c) {
    if (inCharSet(c)) return true;
    if (c < 0xD800 || c > 0xDBFF || !t->CharSet) return false;
    return t->Negated ? !t->CharSet->HoldsEveryPairOf(c) : t->CharSet->HasPairWithHalf(c);
  };
  const bool highConstant = !t->CharSet;
  // A class that holds no ASCII unit ("[^\x00-\x7F]") skips the ASCII text between its candidates with the
  // vector scan for units at or above 0x80.
  const bool skipAscii = std::none_of(low.begin(), low.begin() + 0x80, [](bool b) { return b; });
  int64_t i = tokenEnd_.Offset >> 1;
  const int64_t end = std::min(RangeEnd.Offset >> 1, ((LimitEnd + 1) >> 1) - 1);
  while (i <= end) {
    const int64_t stop = std::min(end, i + kScanChunk);
    if (skipAscii) {
      for (; i <= stop; ++i) {
        i += static_cast<int64_t>(FindNonAsciiUnit(text16_ + i, static_cast<size_t>(stop + 1 - i)));
        if (i > stop) break;
        const char16_t c = text16_[i];
        if (c < 256 ? low[c] : highConstant ? t->Negated : mayStart(c)) break;
      }
    } else if (highConstant) {
      const bool high = t->Negated;
      for (; i <= stop; ++i) {
        const char16_t c = text16_[i];
        if (c < 256 ? low[c] : high) break;
      }
    } else {
      for (; i <= stop; ++i) {
        const char16_t c = text16_[i];
        if (c < 256 ? low[c] : mayStart(c)) break;
      }
    }
    if (i <= stop) {
      const bool pair = pairAt(i);
      if (pair ? !pairPasses(i) : text16_[i] >= 256 && !inCharSet(text16_[i])) {
        i += pair ? 2 : 1;
        continue;
      }
      MatchStart.Offset = i << 1;
      tokenEnd_.Offset = (i + (pair ? 2 : 1)) << 1;
      return true;
    }
    if (AbortSeen()) break;
  }
  MatchStart = RangeEnd;
  return false;
}

const TByteScanPlan& TPatternMatcher::LiteralByteScanPlan(std::vector<std::shared_ptr<const TByteScanPlan>>& cache,
                                                          const TTextScanLiteral& literal) {
  const TVQEditDataFormat format = Data->DataFormat;
  for (const auto& plan : cache)
    if (plan->Format == format) return *plan;
  std::shared_ptr<TByteScanPlan> plan =
      MakeLiteralByteScan(literal.Text, literal.IgnoreCase, format, Data->FixedCharWidth);
  plan->Format = format;  // also for a plan that is no use: it is not made again
  cache.push_back(plan);
  return *plan;
}

int64_t TPatternMatcher::FindLiteralBytes(const TByteScanPlan& plan, int64_t from, int64_t last, int64_t end,
                                          bool& unsure, int64_t* occurrenceEnd) {
  unsure = false;
  if (plan.AnchorBytes.empty()) return -1;  // the format cannot hold the literal
  const int64_t size = Data->Size;
  end = std::min(end, size);
  last = std::min(last, end - plan.MinBytes);
  from = std::max<int64_t>(from, 0);
  if (plan.Width > 1) from = (from + plan.Width - 1) / plan.Width * plan.Width;
  // As in ByteScan: nothing copied out of a windowed buffer or viewed in it is kept from one call to the next, and
  // the windows grow from small.
  int64_t window = kFirstByteWindow;
  if (windowed_) {
    ForgetByteWindow();
    validFrom_ = validTo_ = -1;
  }
  const int64_t reach = plan.MaxBytes;
  while (from <= last && !AbortSeen()) {
    int64_t chunkEnd = std::min(last + 1, from + (windowed_ ? std::min(ByteWindow, window) : kScanChunk));
    window = std::min(2 * window, kByteScanWindow);
    // In UTF-8 the check for malformed bytes begins on the character that from lies in.
    const bool checkUtf8 = plan.Utf8 && !plan.Utf8Exact;
    const int64_t lo = checkUtf8 ? std::max<int64_t>(0, from - 3) : from;
    if (windowed_) chunkEnd = LoadScanWindow(lo, from, chunkEnd, reach + 4);
    const uint8_t* s = bytes_;  // s[i - base] is the byte at offset i
    int64_t base = winLo_;
    int64_t scanEnd = chunkEnd;
    bool bad = false;
    if (checkUtf8) {
      int64_t b = from;
      while (b > lo && (s[b - base] & 0xC0) == 0x80) --b;
      const int64_t to = std::min(size, chunkEnd + reach);
      const int64_t m = Utf8WellFormedTo(b, to);
      if (m < to) {
        // Only an occurrence that ends before the malformed sequence is surely seen in the bytes.
        bad = true;
        scanEnd = std::clamp<int64_t>(m - reach + 1, from, chunkEnd);
      }
    }
    size_t limit = static_cast<size_t>(std::min(end, winHi_) - base);
    const int64_t needed = std::min(size, chunkEnd + reach + 4);
    for (int64_t p = from; p < scanEnd;) {
      if (byteView_ == TByteView::Reader && !WindowHolds(lo, needed)) {
        // The confirmation of the last candidate read beyond the stream reader's window, which moved.
        LoadByteWindow(lo, needed);
        s = bytes_;
        base = winLo_;
        limit = static_cast<size_t>(std::min(end, winHi_) - base);
      }
      const size_t i = FindLiteralCandidate(plan, s + (p - base), static_cast<size_t>(scanEnd - p));
      const int64_t at = p + static_cast<int64_t>(i);
      if (at >= scanEnd) break;
      p = at + 1;
      if (at % plan.Width != 0) continue;
      size_t after = 0;
      if (!LiteralAt(plan, s, static_cast<size_t>(at - base), limit, &after)) continue;
      if (plan.Utf8 && s[at - base] >= 0x80) {
        PosVQEdit q;
        q.Offset = at;
        Data->AlignPos(q, false);
        if (q.Offset != at) continue;
      }
      if (occurrenceEnd) *occurrenceEnd = base + static_cast<int64_t>(after);
      return at;
    }
    if (bad) {
      unsure = true;
      return -1;
    }
    from = CharStartFrom(chunkEnd);
  }
  return -1;
}

bool TPatternMatcher::ScanForInnerLiteralBytes() {
  const TPattern::TMatcherHints::TInnerLiteral& inner = Pattern->MatcherHints.Inner;
  const TByteScanPlan& plan = LiteralByteScanPlan(Pattern->MatcherHints.InnerByteScans, inner.Literal);
  if (plan.Kind != TByteScanPlan::TKind::Literal) return false;
  // As ScanForInnerLiteral, in bytes: a code unit takes at least one byte and at most four (a UTF-8 sequence of
  // four bytes reads as one replacement character, a UTF-32 character is one unit); the tokens before the
  // literal are walked back over through the buffer's own reading.
  constexpr int64_t kMaxBytesPerUnit = 4;
  const int64_t end = std::min(LimitEnd, Data->Size);
  const int64_t lastStart = RangeEnd.Offset;
  int64_t lastAt = end - plan.MinBytes;
  if (inner.MaxBefore >= 0) lastAt = std::min(lastAt, lastStart + kMaxBytesPerUnit * inner.MaxBefore);
  int64_t p = MatchStart.Offset;
  for (;;) {
    if (p <= innerHi_) {
      if (p < innerLo_) {
        MatchStart.Offset = innerLo_;
        Data->SyncPos(MatchStart);
      }
      state_.Pos = MatchStart;
      state_.Kind = kbtTry;
      return true;
    }
    bool unsure = false;
    const int64_t at = FindLiteralBytes(plan, std::max(p + inner.MinBefore, innerNext_), lastAt, end, unsure, nullptr);
    if (unsure) {
      byteHintsOff_ = true;
      return false;
    }
    if (at < 0) break;
    const int64_t floor = std::max(p, LimitStart);
    PosVQEdit q;
    q.Offset = at;
    Data->InitPos(q);
    int64_t units = 0, hi = inner.MinBefore == 0 ? at : -1;
    while (q.Offset > floor && (inner.MaxBefore < 0 || units < inner.MaxBefore)) {
      PosVQEdit r = q;
      const char16_t c = PrevChar(r);
      if (r.Offset < floor || !(*inner.Before)[c]) break;
      q = r;
      if (++units == inner.MinBefore) hi = q.Offset;
    }
    innerLo_ = q.Offset;
    innerHi_ = hi < 0 ? -1 : std::min(hi, lastStart);
    innerNext_ = at + 1;
    if (innerLo_ > innerHi_) innerHi_ = -1;  // none: on to the next occurrence
  }
  if (MatchStart.Offset < RangeEnd.Offset) MatchStart = RangeEnd;  // nothing later can match either
  EndAttempt(false);
  return true;
}

bool TPatternMatcher::ScanForBehindBytes() {
  const TByteScanPlan& plan = LiteralByteScanPlan(Pattern->MatcherHints.BehindByteScans, Pattern->MatcherHints.Behind);
  if (plan.Kind != TByteScanPlan::TKind::Literal) return false;
  // The character lies inside the limits and ends where a match starts, in [MatchStart, RangeEnd].
  const int64_t stop = std::min({RangeEnd.Offset, LimitEnd, Data->Size});
  int64_t from = std::max(LimitStart, MatchStart.Offset - plan.MaxBytes);
  for (;;) {
    bool unsure = false;
    int64_t after = 0;
    const int64_t at = FindLiteralBytes(plan, from, stop - plan.MinBytes, stop, unsure, &after);
    if (unsure) {
      byteHintsOff_ = true;
      return false;
    }
    if (at < 0) break;
    if (after < MatchStart.Offset) {
      from = at + 1;
      continue;
    }
    MatchStart.Offset = after;
    Data->SyncPos(MatchStart);
    state_.Pos = MatchStart;
    state_.Kind = kbtTry;
    return true;
  }
  if (MatchStart.Offset < RangeEnd.Offset) MatchStart = RangeEnd;  // nothing later can match either
  EndAttempt(false);
  return true;
}
