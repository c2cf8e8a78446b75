// TPatternMatcher: the start scan over a pattern that begins with a chain of repeated one-character tokens
// ("\w{5}\s+\w{5}\s+\w{5}", "[a-z]+\d{2,4}[.,]"), over the bytes of a byte buffer or the code units of UTF-16
// text.
//
// Each token of the chain after the first must begin with a character that the token before it never reads
// (NextStartsOutside). Then in any match every token of the chain but the last reads the whole run of its
// characters: stopping earlier would leave one of them where the next token must begin. Whether a match can
// start at p is therefore decided by run lengths alone: the run of the first token's characters from p, then
// the run of each next token's characters where the one before ended, each within its token's counts (the
// last one at least its minimum). And every place of one run of the first token's characters shares what comes
// after the run: a run after which the chain does not fit starts no match anywhere in it.
//
// The scan measures the runs through a table of bytes (in UTF-8 each ASCII byte, in a byte-per-character code
// page each byte decoded; in UTF-16 each ASCII code unit) and reads any other character through the buffer, tested by
// the token itself (MatchOneAt), so it reads exactly what the attempt would. It begins an attempt only at the first
// place where the whole chain fits; the attempt is the interpreter's as ever, so a match, its captures and any error
// are those of the plain search. The places skipped are places where the attempt fails within the chain, in steps
// linear in the characters it reads: no budget could have run out there. Off with FastScans.
//
// The stream reader and the block buffer are read through windows, as ByteScan reads them: places are looked for in
// a stretch of a window that holds kShapeReach bytes more, so that a chain begun there is mostly measured inside it,
// and a run that reaches the end of the bytes held goes on in a window taken from where it stopped. The runs are
// measured whole, so the scan skips exactly the places it skips in memory.
#include "pattern/VQPatternShapeScan.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "pattern/VQPatternMatcher.h"

namespace {

constexpr int64_t kNoBound = std::numeric_limits<int64_t>::max();

// The kinds whose one character the scan's table and MatchOneAt both test.
bool ShapeKind(TTokenKind kind) {
  return kind == TTokenKind::Char || kind == TTokenKind::Class || kind == TTokenKind::Categories ||
         kind == TTokenKind::Script || kind == TTokenKind::Block;
}

bool ShapeToken(const TPatternToken* t) {
  return t && !t->Alternative && !t->Parent && t->OneChar && t->MinCount >= 1 && !t->Backward && !t->ZeroWidth &&
         !t->Anchor && !t->ElseBranch && !t->OnMatched && !t->OnFailed && ShapeKind(t->Kind());
}

}  // namespace

void TPatternMatcher::FindShape(const TPattern& pattern, TPattern::TMatcherHints& hints) {
  hints.Shape.clear();
  if (pattern.Anchored || !ShapeToken(pattern.Root)) return;
  // A literal is found faster by its own scans.
  if (!hints.Prefix.Text.empty() || !hints.Inner.Literal.Text.empty() || !hints.Behind.Text.empty() ||
      !hints.BranchPrefixes.empty())
    return;
  if (HasMatchHooks(pattern.Root)) return;
  std::vector<const TPatternToken*> chain{pattern.Root};
  for (const TPatternToken* t = pattern.Root; chain.size() < kMaxShapeSteps; t = t->Next) {
    const TPatternToken* next = t->Next;
    if (!ShapeToken(next) || !NextStartsOutside(t, next)) break;
    chain.push_back(next);
  }
  if (chain.size() >= 2) hints.Shape = std::move(chain);
}

const TShapeTable& TPatternMatcher::ShapeTableFor(bool units) {
  auto& tables = Pattern->MatcherHints.ShapeTables;
  const TVQEditDataFormat format = Data->DataFormat;
  for (const auto& table : tables)
    if (table->Units == units && (units || table->Format == format)) return *table;
  auto table = std::make_shared<TShapeTable>();
  table->Format = format;
  table->Units = units;
  const std::vector<const TPatternToken*>& shape = Pattern->MatcherHints.Shape;
  for (int b = 0; b < 256; ++b) {
    char16_t c = static_cast<char16_t>(b);
    bool own = b < 0x80;
    if (!units && byteLayout_ == TRepeatBytes::SingleByte) {
      if (byteTable_) c = byteTable_[b];
      own = (c & 0xF800) != 0xD800;  // as the repetitions read the bytes
    }
    uint8_t bits = 0;
    if (!own)
      bits = kShapeRead;
    else
      for (size_t i = 0; i < shape.size(); ++i)
        if (OneCharHolds(shape[i], c)) bits |= static_cast<uint8_t>(1u << i);
    table->Bits[static_cast<size_t>(b)] = bits;
  }
  tables.push_back(table);
  return *table;
}

namespace {

// The table's entry for a byte, or for a UTF-16 code unit (any unit beyond ASCII is read through the buffer).
uint8_t ShapeBits(const uint8_t* bits, uint8_t b) { return bits[b]; }
uint8_t ShapeBits(const uint8_t* bits, char16_t c) { return bits[c < 0x80 ? c : 0x80]; }

}  // namespace

template <typename TUnit>
int64_t TPatternMatcher::ShapeRun(const TUnit* s, const TShapeBytes& w, const uint8_t* bits, size_t i, int64_t& k,
                                  int64_t most, bool& cut) {
  constexpr int kShift = sizeof(TUnit) - 1;  // from a unit's index to its byte offset
  const TPatternToken* t = Pattern->MatcherHints.Shape[i];
  const uint8_t bit = static_cast<uint8_t>(1u << i);
  const int64_t base = w.Base;
  int64_t count = 0;
  cut = false;
  while (count < most) {
    if (k >= w.Avail) {
      cut = true;
      break;
    }
    // A unit of the table is one character.
    const int64_t stop = most - count < w.Avail - k ? k + (most - count) : w.Avail;
    const int64_t from = k;
    while (k < stop && (ShapeBits(bits, s[k - base]) & bit)) ++k;
    count += k - from;
    if (k >= stop) continue;
    if (!(ShapeBits(bits, s[k - base]) & kShapeRead)) break;
    if (k >= w.ReadTo) {
      cut = true;  // the character may run on past the bytes held
      break;
    }
    PosVQEdit q;
    q.Offset = k << kShift;
    Data->InitPos(q);
    if (!MatchOneAt(t, t->MatchKind(), q)) break;
    k = q.Offset >> kShift;
    ++count;
  }
  return count;
}

bool TPatternMatcher::ShapeScan() {
  if (text16_) {
    ShapeScanUnits(text16_, ShapeTableFor(true).Bits.data());
    return true;
  }
  if (byteLayout_ == TRepeatBytes::None || (!windowed_ && winLo_ != 0)) return false;
  ShapeScanUnits(bytes_, ShapeTableFor(false).Bits.data());
  return true;
}

void TPatternMatcher::HoldShapeBytes(TShapeBytes& w, int64_t end) const {
  w.Base = winLo_;
  w.Avail = std::min(end, winHi_);
  // A character of several bytes is read through the buffer only where all its bytes are held: reading past the
  // stream reader's window would move it under the bytes viewed.
  w.ReadTo = winHi_ >= Data->Size ? w.Avail : std::min(w.Avail, winHi_ - (kMaxShapeCharBytes - 1));
  w.Partial = w.Avail < end || w.ReadTo < w.Avail;
}

template <typename TUnit>
int64_t TPatternMatcher::ShapeNextStart(int64_t at) {
  constexpr int kShift = sizeof(TUnit) - 1;
  PosVQEdit q;
  q.Offset = at << kShift;
  Data->InitPos(q);
  StepToNextStart(q);
  return q.Offset >> kShift;
}

template <typename TUnit>
bool TPatternMatcher::ShapeFirstReadAt(const TUnit* s, const uint8_t* bits, int64_t base, int64_t chunkEnd,
                                       int64_t& at) {
  constexpr int kShift = sizeof(TUnit) - 1;
  constexpr uint8_t kFirstOrRead = 1 | kShapeRead;
  const TPatternToken* first = Pattern->MatcherHints.Shape[0];
  while (at < chunkEnd) {
    while (at < chunkEnd && !(ShapeBits(bits, s[at - base]) & kFirstOrRead)) ++at;
    if (at >= chunkEnd) return false;
    if (ShapeBits(bits, s[at - base]) & 1) return true;
    // A character the table cannot tell: the token itself reads it.
    PosVQEdit r;
    r.Offset = at << kShift;
    Data->InitPos(r);
    if (MatchOneAt(first, first->MatchKind(), r)) return true;
    at = ShapeNextStart<TUnit>(at);
  }
  return false;
}

template <typename TUnit>
int64_t TPatternMatcher::ShapeRunTail(int64_t at, int64_t run, int64_t runEnd) {
  constexpr int kShift = sizeof(TUnit) - 1;
  const TPatternToken* first = Pattern->MatcherHints.Shape[0];
  if (first->MaxCount == kUnboundedCount || run <= first->MaxCount) return at << kShift;
  const int64_t skip = run - first->MaxCount;
  if (runEnd - at == run) return (at + skip) << kShift;  // characters of one unit each
  PosVQEdit p;
  p.Offset = at << kShift;
  Data->InitPos(p);
  for (int64_t j = 0; j < skip; ++j) MatchOneAt(first, first->MatchKind(), p);
  return p.Offset;
}

template <typename TUnit>
void TPatternMatcher::ShapeScanUnits(const TUnit* s, const uint8_t* bits) {
  constexpr int kShift = sizeof(TUnit) - 1;
  constexpr bool kBytes = kShift == 0;
  const bool windowed = kBytes && windowed_;
  const std::vector<const TPatternToken*>& shape = Pattern->MatcherHints.Shape;
  const TPatternToken* first = shape[0];
  // Characters are read where they begin before end (a unit index); a match begins at or before last (a byte
  // offset).
  const int64_t end = kBytes ? std::min({LimitEnd, Data->Size, windowed ? Data->Size : winHi_})
                             : (std::min(LimitEnd, Data->Size) + 1) >> kShift;
  const int64_t last = RangeEnd.Offset;
  // The units held: all of them in memory; over a windowed buffer a window moved along as the scan goes, as in
  // ByteScan (nothing viewed is kept from one search to the next, and the windows grow from small).
  TShapeBytes w;
  w.Avail = w.ReadTo = w.ChunkEnd = end;
  int64_t window = kFirstByteWindow;
  if (windowed) ForgetByteWindow();
  // The characters of token i read from unit k on, at most most. A run that reaches the end of the bytes held
  // goes on in a window taken from where it stopped, so the runs are measured whole however long.
  auto runOf = [&](size_t i, int64_t& k, int64_t most) {
    int64_t n = 0;
    for (;;) {
      bool cut = false;
      n += ShapeRun(s, w, bits, i, k, most - n, cut);
      if (!cut || !w.Partial || k >= end) return n;
      if constexpr (kBytes) {
        LoadByteWindow(k, std::min(Data->Size, k + kShapeRunWindow));
        HoldShapeBytes(w, end);
        s = bytes_;
      }
    }
  };
  // Whether the chain fits at the run of the first token's characters that begins at `at`: its length into run and
  // its end into runEnd.
  auto fits = [&](int64_t at, int64_t& run, int64_t& runEnd) {
    runEnd = at;
    run = runOf(0, runEnd, kNoBound);
    if (run < first->MinCount) return false;
    int64_t k = runEnd;
    for (size_t i = 1; i < shape.size(); ++i) {
      const TPatternToken* t = shape[i];
      const bool lastStep = i + 1 == shape.size();
      const int64_t most = lastStep                         ? t->MinCount
                           : t->MaxCount == kUnboundedCount ? kNoBound
                                                            : int64_t{t->MaxCount} + 1;
      const int64_t n = runOf(i, k, most);
      if (n < t->MinCount || (!lastStep && n > t->MaxCount)) return false;
    }
    return true;
  };
  int64_t x = MatchStart.Offset >> kShift;
  while ((x << kShift) <= last && x < end && !AbortSeen()) {
    if constexpr (kBytes) {
      if (windowed) {
        const int64_t want = LoadScanWindow(x, x, std::min(end, x + std::min(ByteWindow, window)), kShapeReach);
        window = std::min(2 * window, kByteScanWindow);
        HoldShapeBytes(w, end);
        w.ChunkEnd = std::max(x + 1, std::min(want, w.ReadTo));
        s = bytes_;
      }
    }
    // The next place from x where the first token reads a character, looked for up to the end of a chunk.
    const int64_t base = w.Base;
    const int64_t chunkEnd = std::min(w.ChunkEnd, x + kScanChunk);
    int64_t at = x;
    if (!ShapeFirstReadAt(s, bits, base, chunkEnd, at)) {
      x = at;
      continue;
    }
    if ((at << kShift) > last) break;
    // The run of the first token's characters, and after it the runs of the others.
    int64_t run = 0, runEnd = at;
    if (!fits(at, run, runEnd)) {
      // No character read after all: on to the next place, never stalling.
      x = runEnd > at ? runEnd : ShapeNextStart<TUnit>(at);
      continue;
    }
    PosVQEdit p;
    p.Offset = ShapeRunTail<TUnit>(at, run, runEnd);
    if (p.Offset > last) break;
    Data->InitPos(p);
    StartAttemptAt(p, false);
    return;
  }
  if (MatchStart.Offset < RangeEnd.Offset) MatchStart = RangeEnd;  // nothing later can match either
  EndAttempt(false);
}
