// Building, shaping and keeping shaped lines (see VQUniscribe.h); the queries over a line are in
// VQUniscribeQueries.cpp.
#include "editor/VQUniscribe.h"

#include <unicode/ubidi.h>

#include <QFontMetricsF>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>

#include "text/VQUnicode.h"
#include "textbuffer/VQEditData.h"

namespace {

// Characters of no script of their own take the script of the text around them.
bool HasOwnScript(TUnicodeScript S) { return S != usUnknown && S != usCommon && S != usInherited; }

// Levels of runs into the visual order (the reordering rule of the bidirectional algorithm, applied to whole runs).
void OrderRuns(const std::vector<uint8_t>& Levels, std::vector<int32_t>& VisualToLogical,
               std::vector<int32_t>& LogicalToVisual) {
  // The result is a pair of inverse permutations of run indexes, one for each direction. With no
  // runs both come out empty.
  const size_t n = Levels.size();
  VisualToLogical.resize(n);
  LogicalToVisual.resize(n);
  for (size_t i = 0; i < n; ++i) VisualToLogical[i] = static_cast<int32_t>(i);
  if (n > 0) {
    // When no run has an odd level, lowOdd stays at 255, the loop below does not start and visual
    // order equals logical order.
    uint8_t high = 0, lowOdd = UINT8_MAX;
    for (uint8_t l : Levels) {
      high = std::max(high, l);
      if (l & 1) lowOdd = std::min(lowOdd, l);
    }
    // From the highest level down to the lowest odd one, each unbroken stretch at or above the
    // level is reversed. Levels 1,2,2: level 2 turns 0,1,2 into 0,2,1, then level 1 reverses the
    // whole into 1,2,0, so run 1 stands leftmost.
    for (int level = high; level >= lowOdd && level > 0; --level) {
      size_t i = 0;
      while (i < n) {
        if (Levels[static_cast<size_t>(VisualToLogical[i])] < level) {
          ++i;
          continue;
        }
        size_t j = i;
        while (j < n && Levels[static_cast<size_t>(VisualToLogical[j])] >= level) ++j;
        std::reverse(VisualToLogical.begin() + static_cast<std::ptrdiff_t>(i),
                     VisualToLogical.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
      }
    }
  }
  for (size_t v = 0; v < n; ++v) LogicalToVisual[static_cast<size_t>(VisualToLogical[v])] = static_cast<int32_t>(v);
}

// Rounds up to a multiple of 64 strictly above Length: 0 and 63 give 64, 64 gives 128. An empty
// line thus still gets a buffer.
size_t Capacity64(int Length) { return static_cast<size_t>(Length / 64 + 1) * 64; }

}  // namespace

// ---- TUniscribeLine ----

TUniscribeLine::TUniscribeLine(int Key, int TextLength) : LineKey(Key), UseCount(1) {
  // These calls set capacity only. BuildRuns gives LogAttrs and Clusters their size, and ShapeRuns
  // fills Glyphs. The use count starts at 1, so a new line is already held by whoever asked for
  // it.
  LogAttrs.reserve(Capacity64(TextLength));
  Clusters.reserve(Capacity64(TextLength));
  Glyphs.reserve(Capacity64(TextLength));
  Items.reserve(static_cast<size_t>(TextLength / 64 + 1) * 16);
  Runs.reserve(Items.capacity());
}

// Prepares an unheld line for another key while keeping its buffers. It sets the use count to 1
// outright, so the caller must first check that nobody holds the line, or that holder's PutLine
// would no longer balance.
void TUniscribeLine::Reinit(int Key, int TextLength) {
  LineKey = Key;
  UseCount = 1;
  GlyphCount = 0;
  // The old contents are dropped before reserving, so that growing does not copy values that
  // BuildRuns overwrites anyway.
  if (LogAttrs.capacity() < static_cast<size_t>(TextLength)) {
    LogAttrs = {};
    Clusters = {};
    LogAttrs.reserve(Capacity64(TextLength));
    Clusters.reserve(Capacity64(TextLength));
  }
}

// Returns true when every run has the style afterwards. A line with more than one holder is not
// changed: the first differing run answers false before anything is written. A zero GlyphCount
// marks the glyphs as out of date until ShapeRuns sets it again.
bool TUniscribeLine::SetLineStyle(TUniscribeFontStyle Style) {
  for (int r = RunCount; r-- > 0;) {
    TUniscribeRunDetails& run = Runs[static_cast<size_t>(r)];
    if (run.FontStyle == Style) continue;
    if (UseCount > 1) return false;
    run.FontStyle = Style;
    GlyphCount = 0;
  }
  return true;
}

bool TUniscribeLine::SetLineStyles(const TUniscribeLineStyles& Styles) {
  // Entries are expected in ascending order of Start. The first entry's style applies from the
  // start of the line whatever its Start says, and an empty list means style 0.
  size_t entry = 0;
  TUniscribeFontStyle style = Styles.empty() ? 0 : Styles[0].Style;
  for (int r = 0; r < RunCount; ++r) {
    // Boundaries at or before the run's start are consumed first, then the next one is compared
    // with its end. With a boundary at 5, runs 0..5 and 5..9 fit, but a run 3..8 would need
    // cutting and the answer is false; runs before it may already carry their new style by then.
    const int start = RunFirstChar(r), end = RunEndChar(r);
    while (entry + 1 < Styles.size() && Styles[entry + 1].Start <= start) style = Styles[++entry].Style;
    // The next boundary must not cut this run.
    if (entry + 1 < Styles.size() && Styles[entry + 1].Start < end) return false;
    TUniscribeRunDetails& run = Runs[static_cast<size_t>(r)];
    if (run.FontStyle == style) continue;
    if (UseCount > 1) return false;
    run.FontStyle = style;
    GlyphCount = 0;
  }
  return true;
}

// ---- TUniscribeLineCache ----

TUniscribeLineCache::TUniscribeLineCache(const QStringList& Fonts, const QFont& Base, TUniscribeFontStyle DefaultStyle,
                                         bool RightToLeft)
    : base_(Base), defaultStyle_(DefaultStyle), rightToLeft_(RightToLeft) {
  // Besides storing the names this sizes the font lists and marks the space widths as unmeasured,
  // which RunFont and SpaceWidth depend on.
  SetFonts(Fonts);
}

// Deletes the lines in the slots whatever their use count, so holders must be done with them
// before the cache goes. Temporary lines are in no slot and are freed by PutLine or ReleaseLine,
// which also need the cache alive.
TUniscribeLineCache::~TUniscribeLineCache() {
  for (TUniscribeLine*& l : slots_) {
    delete l;
    l = nullptr;
  }
}

// Copies the settings only. The new cache starts with no lines, no made fonts and no remembered
// fallbacks.
std::unique_ptr<TUniscribeLineCache> TUniscribeLineCache::Clone() const {
  return std::make_unique<TUniscribeLineCache>(fonts_, base_, defaultStyle_, rightToLeft_);
}

void TUniscribeLineCache::SetFonts(const QStringList& Fonts) {
  std::lock_guard work(workLock_);
  fonts_ = Fonts;
  // The made fonts are dropped and each style's list gets one empty entry per font index, which
  // RunFont fills on demand. A width of -1 means not measured yet.
  for (auto& v : runFonts_) {
    v.clear();
    v.resize(static_cast<size_t>(FontCount()));
  }
  spaceWidths_.fill(-1);
}

void TUniscribeLineCache::FreeScriptCaches() {
  std::lock_guard work(workLock_);
  for (auto& v : runFonts_) {
    v.clear();
    v.resize(static_cast<size_t>(FontCount()));
  }
  spaceWidths_.fill(-1);
  // Emptying the memory makes the next ShapeRuns fill it with kNotTried again, so fonts are
  // searched anew for each script and block.
  fallbackMemory_.clear();
}

// Lines go first, since they were shaped with the old fonts. The inner block gives up workLock_
// before SetFonts, which takes it itself. In this file cacheLock_ covers slots, keys and use
// counts, workLock_ covers fonts and shaping, and no method holds both at once.
void TUniscribeLineCache::Reset(const QStringList& Fonts, const QFont& Base, bool RightToLeft,
                                TUniscribeFontStyle DefaultStyle) {
  InvalidateAll();
  FreeScriptCaches();
  {
    std::lock_guard work(workLock_);
    base_ = Base;
    rightToLeft_ = RightToLeft;
    defaultStyle_ = DefaultStyle;
  }
  SetFonts(Fonts);
}

// Makes the font on first request, one per style and index. An index past the named fonts yields
// the base font with its merging left on, which is what serves as the system fallback. The
// reference is good until SetFonts or FreeScriptCaches clears the lists, so callers here hold
// workLock_.
const QFont& TUniscribeLineCache::RunFont(int FontIndex, TUniscribeFontStyle Style) {
  auto& list = runFonts_[Style & 15];
  FontIndex = std::clamp(FontIndex, 0, FontCount() - 1);
  auto& f = list[static_cast<size_t>(FontIndex)];
  if (!f) {
    f = std::make_unique<QFont>(base_);
    if (FontIndex < static_cast<int>(fonts_.size())) {
      f->setFamilies({fonts_[FontIndex]});
      // The list's own order decides the fallback: a font answers only for what it has.
      f->setStyleStrategy(QFont::StyleStrategy(f->styleStrategy() | QFont::NoFontMerging));
    }
    f->setBold((Style & usfBold) != 0);
    f->setItalic((Style & usfItalic) != 0);
    f->setUnderline((Style & usfUnderline) != 0);
    f->setStrikeOut((Style & usfStrikeOut) != 0);
  }
  return *f;
}

int TUniscribeLineCache::SpaceWidth(TUniscribeFontStyle Style) {
  int& w = spaceWidths_[Style & 15];
  // Measured once per style with the first font and rounded to whole pixels, so that a run of n
  // spaces is exactly n times as wide as one.
  if (w < 0) w = static_cast<int>(std::lround(QFontMetricsF(RunFont(0, Style)).horizontalAdvance(u' ')));
  return w;
}

// Answers kNotTried for a script or block out of range and also while the memory is still empty,
// so asking before any shaping is allowed.
int TUniscribeLineCache::RememberedFont(int Script, int Block) const {
  if (Script < 0 || static_cast<size_t>(Script) >= fallbackMemory_.size() || Block < 0 || Block >= 106)
    return kNotTried;
  return fallbackMemory_[static_cast<size_t>(Script)][static_cast<size_t>(Block)];
}

// The one place in this file where lines are created, so that linesAlive_ stays in step with
// FreeLine.
TUniscribeLine* TUniscribeLineCache::NewLine(int Key, int TextLength) {
  ++linesAlive_;
  return new TUniscribeLine(Key, TextLength);
}

// Does not touch slots_: a caller freeing a line that sat in a slot has to clear or overwrite that
// pointer itself.
void TUniscribeLineCache::FreeLine(TUniscribeLine* Line) {
  --linesAlive_;
  delete Line;
}

// A hit adds a use that the caller gives back with PutLine or ReleaseLine. Several keys can share
// a slot, hence the comparison of the key; a line still being built carries kNoKey and is not
// found.
TUniscribeLine* TUniscribeLineCache::GetLine(int Key) {
  if (Key < 0) return nullptr;
  std::lock_guard lock(cacheLock_);
  TUniscribeLine* l = slots_[static_cast<size_t>(Slot(Key))];
  if (!l || l->LineKey != Key) return nullptr;
  ++l->UseCount;
  return l;
}

// Takes no lock and adds no use. InvalidateLines calls it with cacheLock_ already held; without
// that lock the line could be replaced or freed while the caller looks at it.
TUniscribeLine* TUniscribeLineCache::PeekLine(int Key) const {
  if (Key < 0) return nullptr;
  TUniscribeLine* l = slots_[static_cast<size_t>(Slot(Key))];
  return l && l->LineKey == Key ? l : nullptr;
}

// Reads the line's bytes as UTF-16 in pieces of up to 512 units and hands them to the overload
// below. An empty range builds an empty line.
TUniscribeLine* TUniscribeLineCache::BuildLine(int Key, const TVQEditorData& Data, bool MayEvict,
                                               const TUniscribeLineStyles* Styles, int64_t LineEnd, int64_t LineStart) {
  std::u16string text;
  std::vector<int64_t> ends;
  if (LineEnd > LineStart) {
    PosVQEdit p;
    p.Offset = LineStart;
    Data.InitPos(p);
    char16_t buf[512];
    int64_t after[512];
    while (p.Offset < LineEnd) {
      const size_t n = Data.ReadNextChars(p, buf, 512, LineEnd, after, false);
      // Stops the loop if the data ends before LineEnd; without it the position would no longer
      // advance.
      if (n == 0) break;
      text.append(buf, n);
      // Ends are kept relative to the line: with LineStart 100, a character ending at byte 103 is
      // stored as 3.
      for (size_t i = 0; i < n; ++i) ends.push_back(after[i] - LineStart);
    }
  }
  return BuildLine(Key, std::move(text), std::move(ends), LineStart, MayEvict, Styles);
}

// Works in four steps: claim a slot, build the runs, shape them, then publish the key so that
// GetLine finds the line. The slow middle steps run without cacheLock_. The caller receives the
// line with one use of its own, whether it was stored or is temporary.
TUniscribeLine* TUniscribeLineCache::BuildLine(int Key, std::u16string Text, std::vector<int64_t> CharEnds,
                                               int64_t LineStart, bool MayEvict, const TUniscribeLineStyles* Styles) {
  const int length = static_cast<int>(Text.size());
  TUniscribeLine* line = nullptr;
  bool stored = false;
  {
    std::lock_guard lock(cacheLock_);
    if (Key >= 0) {
      TUniscribeLine*& slot = slots_[static_cast<size_t>(Slot(Key))];
      if (!slot) {
        slot = line = NewLine(Key, length);
      } else if (slot->LineKey == TUniscribeLine::kNoKey) {
        // An invalidated line that nobody holds is refilled in place, which saves its buffers.
        if (slot->UseCount < 1) {
          slot->Reinit(Key, length);
          line = slot;
        } else {
          // Still held: the holder frees it when done.
          slot->LineKey = TUniscribeLine::kTemporaryKey;
          slot = line = NewLine(Key, length);
        }
      } else if (MayEvict && slot->UseCount < 1) {
        // A line with a valid key gives way only if the caller allows eviction and nobody holds
        // it.
        slot->Reinit(Key, length);
        line = slot;
      }
      if (line) {
        stored = true;
        // maxLine_ is the upper bound for the loops of InvalidateAll, InvalidateLines and
        // RestyleAll; a stored key above it would be missed by them.
        if (Key > maxLine_) maxLine_ = Key;
        // Nobody finds the line until it is built; a builder of the same key meanwhile orphans it.
        line->LineKey = TUniscribeLine::kNoKey;
      }
    }
    // With a negative key, or a slot that could not be taken, the line lives outside the slots and
    // is freed when its last use is given back.
    if (!line) line = NewLine(TUniscribeLine::kTemporaryKey, length);
  }
  {
    std::lock_guard work(workLock_);
    line->Text = std::move(Text);
    // CharOffset: the start of every character, then the line's byte length.
    CharEnds.resize(static_cast<size_t>(length), CharEnds.empty() ? 0 : CharEnds.back());
    // Ends 1,3,6 become offsets 0,1,3,6, so character 1 covers bytes 1 to 3. There is one entry
    // more than characters, and the resize above repeats the last end if too few were given.
    line->CharOffset.assign(1, 0);
    line->CharOffset.insert(line->CharOffset.end(), CharEnds.begin(), CharEnds.end());
    line->LineStart = LineStart;
    line->RightToLeftBase = rightToLeft_;
    BuildRuns(*line, Styles);
    line->GlyphCount = 0;
  }
  // Takes workLock_ itself, so the block above has to end first.
  ShapeRuns(*line);
  if (stored) {
    std::lock_guard lock(cacheLock_);
    // While the lock was free another builder or InvalidateLines may have taken the slot and
    // marked this line temporary. Then the key must not be set, and the line stays with its holder
    // alone.
    if (line->LineKey == TUniscribeLine::kNoKey && slots_[static_cast<size_t>(Slot(Key))] == line) line->LineKey = Key;
  }
  return line;
}

namespace {

// Bidirectional levels of the characters of Text, in a paragraph of the direction given.
std::vector<uint8_t> BidiLevels(const std::u16string& Text, bool RightToLeft) {
  const int length = static_cast<int>(Text.size());
  // Filled with the paragraph's own level first; this stays as the result if ICU reports an error.
  std::vector<uint8_t> levels(static_cast<size_t>(length), RightToLeft ? 1 : 0);
  if (length > 0) {
    UErrorCode err = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(length, 0, &err);
    if (U_SUCCESS(err)) {
      ubidi_setPara(bidi, Text.data(), length, RightToLeft ? 1 : 0, nullptr, &err);
      const UBiDiLevel* l = U_SUCCESS(err) ? ubidi_getLevels(bidi, &err) : nullptr;
      // The levels belong to the ubidi object, so they are copied out before it is closed.
      if (l && U_SUCCESS(err)) std::copy(l, l + length, levels.begin());
    }
    if (bidi) ubidi_close(bidi);
  }
  return levels;
}

// Scripts: characters of no script of their own join the script before them (at the start: the first one after).
std::vector<uint8_t> CharScripts(const std::u16string& Text) {
  const int length = static_cast<int>(Text.size());
  std::vector<uint8_t> scripts(static_cast<size_t>(length), usCommon);
  // The forward pass leaves usUnknown on characters before the first one with a script of its own.
  // In "(a1" the digit takes Latin from the letter here, while the bracket is still open.
  TUnicodeScript last = usUnknown;
  for (int i = 0; i < length; ++i) {
    const TUnicodeScript s = UnicodeScripts[Text[static_cast<size_t>(i)]];
    if (HasOwnScript(s)) last = s;
    scripts[static_cast<size_t>(i)] = last;
  }
  // The backward pass gives those leading characters the script that follows, so the bracket in
  // "(a1" becomes Latin too. A text with no script of its own ends up as usCommon throughout.
  TUnicodeScript next = usCommon;
  for (int i = length; i-- > 0;) {
    if (scripts[static_cast<size_t>(i)] == usUnknown)
      scripts[static_cast<size_t>(i)] = next;
    else
      next = scripts[static_cast<size_t>(i)];
  }
  return scripts;
}

// Logical attributes: cluster, word and line-break stops, and white space.
void SetLogAttrs(TUniscribeLine& Line) {
  const std::u16string& text = Line.Text;
  const int length = static_cast<int>(text.size());
  if (length == 0) return;
  // LogAttrs must already have the text's length, because the loop below writes by index;
  // BuildRuns sees to that.
  const QString s = QString::fromUtf16(text.data(), length);
  QTextBoundaryFinder grapheme(QTextBoundaryFinder::Grapheme, s);
  QTextBoundaryFinder word(QTextBoundaryFinder::Word, s);
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, s);
  for (int i = 0; i < length; ++i) {
    uint8_t a = 0;
    grapheme.setPosition(i);
    if (grapheme.isAtBoundary()) a |= ulaCharStop;
    word.setPosition(i);
    // The finder also reports the ends of words as boundaries. Asking for StartOfItem keeps only
    // the positions where a word begins.
    if (word.boundaryReasons() & QTextBoundaryFinder::StartOfItem) a |= ulaWordStop;
    // The start of the line is not a place to break it, so position 0 gets no soft break.
    if (i > 0) {
      breaks.setPosition(i);
      if (breaks.isAtBoundary()) a |= ulaSoftBreak;
    }
    const char16_t c = text[static_cast<size_t>(i)];
    if (c == u'\t' || QChar::isSpace(c)) a |= ulaWhiteSpace;
    Line.LogAttrs[static_cast<size_t>(i)] = a;
  }
}

// Runs: items (one level, one script) cut at style boundaries, at spaces and tabs, and after kMaxRunChars.
void CutRuns(TUniscribeLine& Line, const std::vector<uint8_t>& Levels, const std::vector<uint8_t>& Scripts,
             const TUniscribeLineStyles* Styles, TUniscribeFontStyle DefaultStyle, bool RightToLeft) {
  const std::u16string& text = Line.Text;
  const int length = static_cast<int>(text.size());
  size_t styleEntry = 0;
  // Without style entries the whole line takes the default style. As in SetLineStyles, the first
  // entry applies from character 0.
  TUniscribeFontStyle style = Styles && !Styles->empty() ? (*Styles)[0].Style : DefaultStyle;
  auto nextBoundary = [&]() -> int {
    return Styles && styleEntry + 1 < Styles->size() ? (*Styles)[styleEntry + 1].Start : INT_MAX;
  };
  // Several boundaries may lie at or before At; they are consumed in order and the last one wins.
  auto takeBoundaries = [&](int At) {
    while (nextBoundary() <= At) style = (*Styles)[++styleEntry].Style;
  };
  int runStartChar = 0;
  // A run's byte length is known only when the next one starts, so opening a run closes the one
  // before. Starts at characters 2 and 5 with byte offsets 2 and 8 give the earlier run a Span of
  // 6.
  auto openRun = [&](int At, uint8_t Level, uint8_t Script) {
    if (Line.RunCount > 0) {
      TUniscribeRunDetails& prev = Line.Runs.back();
      prev.Span = static_cast<int32_t>(Line.CharOffset[static_cast<size_t>(At)] -
                                       Line.CharOffset[static_cast<size_t>(runStartChar)]);
    }
    runStartChar = At;
    const char16_t c = text[static_cast<size_t>(At)];
    // Adding the level's low bit picks the right-to-left kind, which relies on that kind directly
    // following its left-to-right partner in the enumeration.
    const uint8_t odd = Level & 1;
    TUniscribeRunDetails r;
    if (c == u'\t') {
      r.Kind = static_cast<uint8_t>(urkTabLTR + odd);
      // How far a tab reaches depends on where it lands, so no columns are counted here; the tab
      // rule given to PlaceRuns supplies them.
      r.Chars = -1;
    } else if (c == u' ') {
      r.Kind = static_cast<uint8_t>(urkSpacesLTR + odd);
      r.Chars = 1;
    } else {
      r.Kind = static_cast<uint8_t>(urkTextLTR + odd);
      r.Chars = Line.IsColumnless(At) ? 0 : 1;
    }
    r.FontStyle = style;
    Line.Runs.push_back(r);
    // Each run gets an item of its own, so Items and Runs can be read with the same index.
    Line.Items.push_back({At, Level, Script});
    ++Line.RunCount;
  };
  int i = 0;
  while (i < length) {
    const uint8_t level = Levels[static_cast<size_t>(i)], script = Scripts[static_cast<size_t>(i)];
    int e = i + 1;
    while (e < length && Levels[static_cast<size_t>(e)] == level && Scripts[static_cast<size_t>(e)] == script) ++e;
    // Must come before openRun, which stamps the current style on the run it opens.
    takeBoundaries(i);
    openRun(i, level, script);
    for (int p = i + 1; p < e; ++p) {
      const char16_t c = text[static_cast<size_t>(p)];
      // This reference points into Runs, and openRun may move that vector. It is therefore not
      // used again once a run has been opened.
      TUniscribeRunDetails& cur = Line.Runs.back();
      bool open = false;
      if (nextBoundary() <= p) {
        takeBoundaries(p);
        open = true;
      }
      // A tab stands alone: both the tab itself and the character after it open a run. Together
      // with the next test, "ab  c" and a tab become the runs "ab", two spaces, "c" and the tab.
      if (c == u'\t' || IsTabRunKind(cur.Kind)) open = true;
      const bool spaces = cur.Kind == urkSpacesLTR || cur.Kind == urkSpacesRTL;
      if (spaces != (c == u' ')) open = true;
      // The cut waits for the next cluster start, so a run may grow somewhat beyond kMaxRunChars
      // rather than split a cluster.
      if (!open && IsTextRunKind(cur.Kind) && p - runStartChar >= TUniscribeLineCache::kMaxRunChars &&
          (Line.LogAttrs[static_cast<size_t>(p)] & ulaCharStop))
        open = true;  // a long run is shaped in pieces, cut between clusters
      if (open)
        openRun(p, level, script);
      else if (!Line.IsColumnless(p))
        ++cur.Chars;
    }
    i = e;
  }
  if (Line.RunCount > 0)
    Line.Runs.back().Span =
        static_cast<int32_t>(Line.ByteLength() - Line.CharOffset[static_cast<size_t>(runStartChar)]);
  // A closing item at the text's length marks where the last run ends, so Items holds one entry
  // more than Runs.
  Line.Items.push_back({length, static_cast<uint8_t>(RightToLeft ? 1 : 0), 0});
}

// Clusters: each character points at the first character of its cluster in its run.
void SetClusters(TUniscribeLine& Line) {
  for (int r = 0; r < Line.RunCount; ++r) {
    const int first = Line.RunFirstChar(r), end = Line.RunEndChar(r);
    // Values count from the run's first character. For a run 10..14 whose character 12 continues
    // the cluster of 11, they are 0,1,1,3. The first character opens a cluster even where a style
    // boundary cut one in two.
    int cluster = 0;
    for (int c = first; c < end; ++c) {
      if (c == first || (Line.LogAttrs[static_cast<size_t>(c)] & ulaCharStop)) cluster = c - first;
      Line.Clusters[static_cast<size_t>(c)] = static_cast<uint16_t>(cluster);
    }
  }
}

}  // namespace

// The order matters: LogAttrs and Clusters are sized first because they are written by index,
// SetLogAttrs comes before CutRuns, which looks for cluster stops, and SetClusters needs the
// finished runs. BuildLine calls this with workLock_ held.
void TUniscribeLineCache::BuildRuns(TUniscribeLine& Line, const TUniscribeLineStyles* Styles) {
  const int length = static_cast<int>(Line.Text.size());
  Line.LogAttrs.assign(static_cast<size_t>(length), 0);
  Line.Clusters.assign(static_cast<size_t>(length), 0);
  Line.Items.clear();
  Line.Runs.clear();
  Line.RunCount = 0;
  const std::vector<uint8_t> levels = BidiLevels(Line.Text, rightToLeft_);
  const std::vector<uint8_t> scripts = CharScripts(Line.Text);
  SetLogAttrs(Line);
  CutRuns(Line, levels, scripts, Styles, defaultStyle_.load(), rightToLeft_);
  SetClusters(Line);
}

// Shapes the runs First to Last as one text in one font. They must share style and direction,
// since both are taken from the first. With CheckGlyphs it tells whether the font serves the text;
// without, it answers true. The results are written either way, so a later attempt with another
// font overwrites them.
bool TUniscribeLineCache::ShapeRuns(TUniscribeLine& Line, int First, int Last, int FontIndex, bool CheckGlyphs) {
  const int stretchStart = Line.RunFirstChar(First), stretchEnd = Line.RunEndChar(Last);
  const int n = stretchEnd - stretchStart;
  const TUniscribeRunDetails& firstRun = Line.Runs[static_cast<size_t>(First)];
  QTextLayout layout(QString::fromUtf16(Line.Text.data() + stretchStart, n), RunFont(FontIndex, firstRun.FontStyle));
  QTextOption option;
  option.setTextDirection(IsRightToLeftKind(firstRun.Kind) ? Qt::RightToLeft : Qt::LeftToRight);
  // AlignAbsolute keeps left as left for right-to-left text too, which would otherwise sit at the
  // far end of the very wide line set below.
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine tl = layout.createLine();
  // Wide enough to keep the stretch on a single line.
  if (tl.isValid()) tl.setLineWidth(1e7);
  layout.endLayout();
  bool served = !CheckGlyphs;
  if (!served && tl.isValid()) {
    // Missing glyphs are glyph 0, and the boxes drawn where no font has a glyph come from no font file at all: a
    // font serves the text when it has a glyph for one of its characters.
    for (const QGlyphRun& g : tl.glyphRuns()) {
      const QList<quint32> ids = g.glyphIndexes();
      if (std::all_of(ids.begin(), ids.end(), [](quint32 Id) { return Id == 0; })) continue;
      const QRawFont raw = g.rawFont();
      if (!raw.isValid() || raw.fontTable("head").isEmpty()) continue;
      // White space does not count, or a font with nothing but a space to offer could be chosen
      // for the text.
      for (int c = stretchStart; c < stretchEnd && !served; ++c)
        if (!(Line.LogAttrs[static_cast<size_t>(c)] & ulaWhiteSpace) &&
            raw.supportsCharacter(QChar(Line.Text[static_cast<size_t>(c)])))
          served = true;
      if (served) break;
    }
  }
  for (int r = First; r <= Last; ++r) {
    TUniscribeRunDetails& run = Line.Runs[static_cast<size_t>(r)];
    if (!IsTextRunKind(run.Kind)) continue;
    ++runsShaped_;
    TUniscribeLine::TShaped& shaped = Line.Shaped[static_cast<size_t>(r)];
    // The layout knows only the stretch, so positions passed to it count from stretchStart.
    const int from = Line.RunFirstChar(r) - stretchStart, count = Line.RunEndChar(r) - Line.RunFirstChar(r);
    run.FontIndex = static_cast<uint8_t>(FontIndex);
    // One x per character start plus one for the end of the run.
    shaped.BoundaryX.assign(static_cast<size_t>(count) + 1, 0);
    shaped.GlyphRuns.clear();
    run.Width = 0;
    if (!tl.isValid()) continue;
    // Boundary x, whole clusters only: a boundary inside a cluster takes the x of the cluster's start. The run is
    // as wide as its far boundary, so that x adds up along a line.
    const qreal a = tl.cursorToX(from), b = tl.cursorToX(from + count);
    // In right-to-left text the start lies right of the end. With a = 90 and b = 60 the left edge
    // is 60, the first boundary becomes 30, the last 0 and the width 30.
    const qreal left = std::min(a, b);
    qreal clusterX = 0;
    for (int k = 0; k <= count; ++k) {
      if (k == 0 || k == count || (Line.LogAttrs[static_cast<size_t>(stretchStart + from + k)] & ulaCharStop))
        clusterX = k == 0 ? a : k == count ? b : tl.cursorToX(from + k);
      shaped.BoundaryX[static_cast<size_t>(k)] = std::max(0, static_cast<int>(std::lround(clusterX - left)));
    }
    run.Width = std::max(shaped.BoundaryX.front(), shaped.BoundaryX.back());
    // Keeps inner boundaries within the run, whose width is taken from its two ends.
    for (int32_t& x : shaped.BoundaryX) x = std::min(x, run.Width);
    shaped.GlyphRuns = tl.glyphRuns(from, count);
    for (QGlyphRun& g : shaped.GlyphRuns) {
      QList<QPointF> pos = g.positions();
      // Glyphs are moved so that x counts from the run's left edge and y from the baseline.
      // DrawRun can then draw them at an origin on the baseline.
      for (QPointF& p : pos) p -= QPointF(left, tl.ascent());
      g.setPositions(pos);
    }
  }
  return served;
}

// Puts the runs in visual order, finds a font for each stretch of text, shapes it, gathers the
// glyphs and places the runs. It can be repeated on the same line, because the results are rebuilt
// from Runs and Items.
void TUniscribeLineCache::ShapeRuns(TUniscribeLine& Line) {
  std::lock_guard work(workLock_);
  std::vector<uint8_t> levels(static_cast<size_t>(Line.RunCount));
  for (int r = 0; r < Line.RunCount; ++r) levels[static_cast<size_t>(r)] = Line.Items[static_cast<size_t>(r)].Level;
  OrderRuns(levels, Line.VisualToLogical, Line.LogicalToVisual);
  Line.Shaped.resize(static_cast<size_t>(Line.RunCount));
  // True on the first shaping and again after FreeScriptCaches; otherwise what was learned from
  // earlier lines is kept.
  if (fallbackMemory_.size() < static_cast<size_t>(kUnicodeScriptCount)) {
    std::array<int8_t, 106> notTried;
    notTried.fill(static_cast<int8_t>(kNotTried));
    fallbackMemory_.resize(static_cast<size_t>(kUnicodeScriptCount), notTried);
  }
  // The last index stands for the base font with merging, which RunFont makes for an index past
  // the named fonts.
  const int systemFallback = FontCount() - 1;
  for (int r = 0; r < Line.RunCount; ++r) {
    TUniscribeRunDetails& run = Line.Runs[static_cast<size_t>(r)];
    if (!IsTextRunKind(run.Kind)) {
      Line.Shaped[static_cast<size_t>(r)] = {};
      run.Width = run.Kind <= urkSpacesRTL ? run.Chars * SpaceWidth(run.FontStyle) : run.Width;
      continue;
    }
    TUniscribeItem& item = Line.Items[static_cast<size_t>(r)];
    const int block = UnicodeBlockOf(Line.Text[static_cast<size_t>(Line.RunFirstChar(r))]);
    // The text runs of one item, style and block with only spaces between them are shaped together, in one call
    // (the spaces are shaped along but placed as their own runs).
    int last = r;
    // The stretch grows until a tab, a change of style, level, script or block, or the length
    // limit. Its end moves on text runs only, so it does not finish with spaces.
    for (int t = r + 1; t < Line.RunCount; ++t) {
      const TUniscribeRunDetails& next = Line.Runs[static_cast<size_t>(t)];
      if (IsTabRunKind(next.Kind) || next.FontStyle != run.FontStyle ||
          Line.Items[static_cast<size_t>(t)].Level != item.Level ||
          Line.Items[static_cast<size_t>(t)].Script != item.Script ||
          Line.RunEndChar(t) - Line.RunFirstChar(r) > kMaxRunChars)
        break;
      if (!IsTextRunKind(next.Kind)) continue;
      if (UnicodeBlockOf(Line.Text[static_cast<size_t>(Line.RunFirstChar(t))]) != block) break;
      last = t;
    }
    // A stretch of no script (one that no font served before) goes to the base font with the system's fallback.
    int8_t* memory = item.Script != 0 ? &fallbackMemory_[item.Script][static_cast<size_t>(block)] : nullptr;
    int font = memory ? *memory : systemFallback;
    bool done = false;
    // Fonts are tried in list order and the first that serves wins. The outcome is remembered per
    // script and block, failure included, so later lines skip the search. A stretch of script 0
    // does not get here, since its font is already set to the fallback.
    if (font == kNotTried) {
      ++fontSearches_;
      font = kNoFontServed;
      for (int f = 0; f < FontCount() && !done; ++f)
        if (ShapeRuns(Line, r, last, f, true)) {
          font = f;
          done = true;
        }
      *memory = static_cast<int8_t>(font);
    }
    if (font == kNoFontServed) {
      // Script 0 in the items sends a later shaping of this line straight to the system fallback.
      for (int t = r; t <= last; ++t) Line.Items[static_cast<size_t>(t)].Script = 0;
      font = systemFallback;
    }
    // A successful search has already left the shaped result in place, so shaping again is needed
    // only for a remembered font or the fallback.
    if (!done) ShapeRuns(Line, r, last, font, false);
    r = last;
  }
  // The glyphs, run after run in visual order.
  Line.Glyphs.clear();
  Line.Advances.clear();
  Line.GlyphStarts.assign(static_cast<size_t>(Line.RunCount) + 1, 0);
  for (int v = 0; v < Line.RunCount; ++v) {
    // GlyphStarts is indexed by visual position, not by run number; go through VisualToLogical to
    // find the run. A run without glyphs has the same start as the next.
    Line.GlyphStarts[static_cast<size_t>(v)] = static_cast<int32_t>(Line.Glyphs.size());
    const int r = Line.VisualToLogical[static_cast<size_t>(v)];
    const TUniscribeLine::TShaped& shaped = Line.Shaped[static_cast<size_t>(r)];
    std::vector<qreal> xs;
    for (const QGlyphRun& g : shaped.GlyphRuns) {
      const QList<quint32> ids = g.glyphIndexes();
      const QList<QPointF> pos = g.positions();
      for (qsizetype k = 0; k < ids.size(); ++k) {
        Line.Glyphs.push_back(ids[k]);
        xs.push_back(k < pos.size() ? pos[k].x() : 0);
      }
    }
    // Advances from the pen positions (a glyph drawn over another has none).
    for (size_t k = 0; k < xs.size(); ++k) {
      // The last glyph reaches to the run's width. Glyphs at 0, 7 and 7 in a run 15 wide get the
      // advances 7, 0 and 8.
      const qreal next = k + 1 < xs.size() ? xs[k + 1] : Line.Runs[static_cast<size_t>(r)].Width;
      Line.Advances.push_back(static_cast<int32_t>(std::lround(std::max<qreal>(0, next - xs[k]))));
    }
  }
  Line.GlyphCount = static_cast<int32_t>(Line.Glyphs.size());
  // The closing entry lets the glyphs at position v be read as the range from entry v to entry v +
  // 1, for the last run too.
  Line.GlyphStarts[static_cast<size_t>(Line.RunCount)] = Line.GlyphCount;
  // Until the editor places the runs with its own tab rule: tabs to the next multiple of eight spaces.
  const int stop = std::max(1, 8 * SpaceWidth(defaultStyle_));
  // The rule returns columns and pixels left to the next stop. At column 5 and x 42 with a stop of
  // 64 these are 3 and 22; exactly on a stop the tab takes a full 8 columns. The stop is at least
  // 1, as the remainder needs a divisor above zero.
  Line.PlaceRuns([stop](int Column, int X) { return std::pair<int, int>{8 - Column % 8, stop - X % stop}; });
}

// Gives back one use. A line in a slot stays there at zero uses for the next GetLine; a temporary
// one is freed with its last use.
void TUniscribeLineCache::PutLine(TUniscribeLine* Line) {
  if (!Line) return;
  std::lock_guard lock(cacheLock_);
  --Line->UseCount;
  if (Line->LineKey == TUniscribeLine::kTemporaryKey && Line->UseCount <= 0) FreeLine(Line);
}

// Gives back one use and also drops the line from the cache, so the next GetLine for its key
// misses.
void TUniscribeLineCache::ReleaseLine(TUniscribeLine* Line) {
  if (!Line) return;
  std::lock_guard lock(cacheLock_);
  --Line->UseCount;
  if (Line->LineKey == TUniscribeLine::kTemporaryKey) {
    if (Line->UseCount <= 0) FreeLine(Line);
    return;
  }
  // An already invalidated line has no key left to drop, so lowering the count was enough.
  if (Line->LineKey < 0) return;
  // A line of modest size keeps its slot without a key, so that BuildLine can reuse its buffers.
  if (Line->Glyphs.capacity() <= static_cast<size_t>(kKeepGlyphs)) {
    Line->LineKey = TUniscribeLine::kNoKey;
    return;
  }
  // A large line leaves its slot.
  TUniscribeLine*& slot = slots_[static_cast<size_t>(Slot(Line->LineKey))];
  if (slot == Line) slot = nullptr;
  // If others still hold the large line it becomes temporary, and the last of them frees it.
  if (Line->UseCount <= 0)
    FreeLine(Line);
  else
    Line->LineKey = TUniscribeLine::kTemporaryKey;
}

void TUniscribeLineCache::InvalidateAll() {
  std::lock_guard lock(cacheLock_);
  const int last = std::min(maxLine_, kSlotCount - 1);
  // Lines still held keep their use count: the holders' PutLine calls must balance.
  for (int s = 0; s <= last; ++s)
    if (slots_[static_cast<size_t>(s)]) slots_[static_cast<size_t>(s)]->LineKey = TUniscribeLine::kNoKey;
  maxLine_ = 0;
}

void TUniscribeLineCache::InvalidateLines(int First, int Last, int Shift) {
  std::lock_guard lock(cacheLock_);
  First = std::max(First, 0);
  const int maxLine = maxLine_;
  // Only keys up to MaxLine can be stored; beyond kSlotCount keys each slot is visited once per key anyway.
  for (int k = First; k <= std::min(Last, maxLine); ++k)
    if (TUniscribeLine* l = PeekLine(k)) l->LineKey = TUniscribeLine::kNoKey;
  if (Shift == 0) return;
  // For lines already out of their slot, or about to be overwritten there. A held one must survive
  // until its holder gives it back.
  auto discard = [&](TUniscribeLine* L) {
    if (L->UseCount > 0)
      L->LineKey = TUniscribeLine::kTemporaryKey;
    else
      FreeLine(L);
  };
  auto move = [&](int Key) {
    TUniscribeLine*& from = slots_[static_cast<size_t>(Slot(Key))];
    TUniscribeLine* l = from;
    if (!l || l->LineKey != Key) return;
    // Emptied before the target is looked up, so the line does not meet itself if both keys fall
    // in the same slot.
    from = nullptr;
    const int to = Key + Shift;
    if (to < 0) {
      discard(l);
      return;
    }
    l->LineKey = to;
    TUniscribeLine*& target = slots_[static_cast<size_t>(Slot(to))];
    if (!target) {
      target = l;
    } else if (target->LineKey < 0) {
      // The target is invalid or still being built. In the second case its builder finds it marked
      // temporary and does not publish it.
      discard(target);
      target = l;
    } else {
      // A valid line already in the target slot stays, and the moved one is given up.
      discard(l);
    }
  };
  if (Last < maxLine) {
    // Keys move in the order that vacates slots in time. For a shift of -1, key 4 goes to 3 before
    // key 5 goes to 4; shifting upwards starts from the highest key for the same reason.
    if (Shift < 0)
      for (int k = Last + 1; k <= maxLine; ++k) move(k);
    else
      for (int k = maxLine; k > Last; --k) move(k);
  }
  maxLine_ = std::max(0, maxLine_ + Shift);
}

void TUniscribeLineCache::RestyleAll(TUniscribeFontStyle Style) {
  std::lock_guard lock(cacheLock_);
  const int last = std::min(maxLine_, kSlotCount - 1);
  for (int s = 0; s <= last; ++s) {
    TUniscribeLine* l = slots_[static_cast<size_t>(s)];
    // A line with more than one holder refuses and keeps its old style, and that answer is ignored
    // here. Lines without a valid key are skipped.
    if (l && l->LineKey >= 0) (void)l->SetLineStyle(Style);
  }
}

// ---- Painting ----

void TUniscribeLineCache::DrawRun(QPainter& Painter, const TUniscribeLine& Line, int Run, const QColor& Colour,
                                  QPoint Origin) const {
  if (Run < 0 || Run >= Line.RunCount || !IsTextRunKind(Line.Runs[static_cast<size_t>(Run)].Kind)) return;
  const auto& shaped = Line.Shaped[static_cast<size_t>(Run)];
  if (shaped.GlyphRuns.isEmpty()) return;
  // The height is deliberately generous, so in practice the horizontal position decides whether
  // the run is skipped. The extra pixel keeps the rectangle from being empty for a run of zero
  // width.
  const QRect extent(Origin.x(), Origin.y() - 4096, Line.Runs[static_cast<size_t>(Run)].Width + 1, 8192);
  if (Painter.hasClipping() && !Painter.clipBoundingRect().intersects(extent)) return;
  // The pen is left changed for the caller; DrawRunPart undoes this through its save and restore.
  Painter.setPen(Colour);
  for (const QGlyphRun& g : shaped.GlyphRuns) Painter.drawGlyphRun(QPointF(Origin), g);
}

void TUniscribeLineCache::DrawRunPart(QPainter& Painter, const TUniscribeLine& Line, int Run, const QColor& Colour,
                                      QPoint Origin, int From, int To) const {
  // An empty or reversed range draws nothing.
  if (Run < 0 || Run >= Line.RunCount || From >= To) return;
  (void)Line.SnapToClusters(Run, From, To);
  int offset = 0, width = 0;
  Line.MeasureRunPart(Run, From, To, offset, width);
  if (width <= 0) return;
  // The part's pixels only: glyphs of neighbouring clusters that reach into them are cut at its edges.
  Painter.save();
  const QRect part(Origin.x() + offset, Origin.y() - 4096, width, 8192);
  // A clip the caller has set is narrowed, not replaced, so nothing is painted outside it.
  Painter.setClipRect(part, Painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  // The whole run is drawn and the clip shows the part, so its glyphs sit exactly where they do
  // when the full run is painted.
  DrawRun(Painter, Line, Run, Colour, Origin);
  Painter.restore();
}
