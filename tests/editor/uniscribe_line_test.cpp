// Shaped lines: runs, kinds, counts and spans of English, Greek, Hebrew, Arabic and mixed lines, the visual order,
// restyling, the fallback fonts remembered per script and block, long runs cut into pieces, and the queries
// (columns, caret places, hit tests, word moves, wrap points). Lines are built from UTF-8 buffers in the DejaVu
// fonts; the tests compare offsets, columns and orders, and pixels only with each other.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "editor/VQUniscribe.h"
#include "text/VQUnicode.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

// A cache with DejaVu Serif first (no Arabic, no Hebrew) and DejaVu Sans second.
struct TShapeFixture {
  explicit TShapeFixture(bool RightToLeft = false,
                         QStringList Fonts = {QStringLiteral("DejaVu Serif"), QStringLiteral("DejaVu Sans")})
      : Cache(Fonts, QFont(QStringLiteral("DejaVu Serif"), 12), 0, RightToLeft) {}
  ~TShapeFixture() {
    for (TUniscribeLine* l : Held) Cache.PutLine(l);
  }
  // The shaped line of a UTF-8 text (the fixture lets go of it at the end).
  TUniscribeLine& Build(const std::string& Utf8, int Key = -1, const TUniscribeLineStyles* Styles = nullptr) {
    Buffers.push_back(TVQEditorDataBuffered::CreateFromEncoded(Utf8, dfUtf8));
    TUniscribeLine* l = Cache.BuildLine(Key, *Buffers.back(), true, Styles, Buffers.back()->Size, 0);
    Held.push_back(l);
    return *l;
  }
  TUniscribeLineCache Cache;
  std::vector<std::unique_ptr<TVQEditorData>> Buffers;
  std::vector<TUniscribeLine*> Held;
};

struct TRunExpect {
  int Kind, Chars, Span;
};

std::vector<TRunExpect> RunsOf(const TUniscribeLine& L) {
  std::vector<TRunExpect> r;
  for (int i = 0; i < L.RunCount; ++i) r.push_back({L.Runs[i].Kind, L.Runs[i].Chars, L.Runs[i].Span});
  return r;
}

bool operator==(const TRunExpect& A, const TRunExpect& B) {
  return A.Kind == B.Kind && A.Chars == B.Chars && A.Span == B.Span;
}

void PrintTo(const TRunExpect& R, std::ostream* Os) { *Os << "{" << R.Kind << "," << R.Chars << "," << R.Span << "}"; }

}  // namespace

// Runs of one script, direction and kind; Span in buffer bytes (UTF-8), Chars without combining marks.
TEST(UniscribeLine, RunsKindsAndCounts) {
  struct TCase {
    const char* Name;
    std::string Text;
    bool RightToLeft;
    std::vector<TRunExpect> Runs;
    std::vector<int> VisualToLogical;
  };
  const std::vector<TCase> cases = {
      {"spaces cut text", "ab  c", false, {{0, 2, 2}, {2, 2, 2}, {0, 1, 1}}, {0, 1, 2}},
      {"tab run", "a\tb", false, {{0, 1, 1}, {4, -1, 1}, {0, 1, 1}}, {0, 1, 2}},
      {"combining accent counts 0", "e\xCC\x81x", false, {{0, 2, 4}}, {0}},
      {"greek", "\xCE\xB1\xCE\xB2\xCE\xB3 \xCE\xB4", false, {{0, 3, 6}, {2, 1, 1}, {0, 1, 2}}, {0, 1, 2}},
      {"hebrew in a left-to-right line", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", false, {{1, 4, 8}}, {0}},
      // abc, space, two Hebrew words with the space between them right to left, space, def.
      {"two hebrew words inside latin",
       "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D def",
       false,
       {{0, 3, 3}, {2, 1, 1}, {1, 4, 8}, {3, 1, 1}, {1, 4, 8}, {2, 1, 1}, {0, 3, 3}},
       {0, 1, 4, 3, 2, 5, 6}},
      {"arabic in a right-to-left line",
       "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD9\x83",
       true,
       {{1, 5, 10}, {3, 1, 1}, {1, 2, 4}},
       {2, 1, 0}},
      {"latin in a right-to-left line", "abc", true, {{0, 3, 3}}, {0}},
      // Digits inside Arabic text: a left-to-right item at a higher level.
      {"digits after arabic", "\xD8\xB9\xD8\xAF\xD8\xAF 123", true, {{1, 3, 6}, {3, 1, 1}, {0, 3, 3}}, {2, 1, 0}},
      {"empty line", "", false, {}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TShapeFixture f(c.RightToLeft);
    const TUniscribeLine& l = f.Build(c.Text);
    EXPECT_EQ(RunsOf(l), c.Runs);
    EXPECT_EQ(l.VisualToLogical, c.VisualToLogical);
    int64_t spans = 0;
    for (int r = 0; r < l.RunCount; ++r) spans += l.Runs[r].Span;
    EXPECT_EQ(spans, static_cast<int64_t>(c.Text.size()));
    ASSERT_EQ(l.Items.size(), static_cast<size_t>(l.RunCount) + 1);
    EXPECT_EQ(l.Items.back().Start, l.CharCount());
    for (int v = 0; v < l.RunCount; ++v)
      EXPECT_EQ(l.LogicalToVisual[static_cast<size_t>(l.VisualToLogical[static_cast<size_t>(v)])], v);
  }
}

// Space and tab runs get no glyphs; text runs get at least one per cluster; the tab has the white-space bit.
TEST(UniscribeLine, GlyphsOnlyForTextRuns) {
  TShapeFixture f;
  const TUniscribeLine& l = f.Build("ab\t  c");
  ASSERT_EQ(l.RunCount, 4);
  ASSERT_EQ(l.GlyphStarts.size(), 5u);
  EXPECT_EQ(l.GlyphStarts[4], l.GlyphCount);
  auto glyphs = [&](int Run) {
    const int v = l.LogicalToVisual[static_cast<size_t>(Run)];
    return l.GlyphStarts[static_cast<size_t>(v) + 1] - l.GlyphStarts[static_cast<size_t>(v)];
  };
  EXPECT_EQ(glyphs(0), 2);
  EXPECT_EQ(glyphs(1), 0);
  EXPECT_EQ(glyphs(2), 0);
  EXPECT_EQ(glyphs(3), 1);
  EXPECT_TRUE(l.LogAttrs[2] & ulaWhiteSpace);
  EXPECT_GT(l.Runs[0].Width, 0);
  EXPECT_GT(l.Runs[1].Width, 0);      // the tab's width from the default rule
  EXPECT_EQ(l.Runs[2].Width % 2, 0);  // two spaces of one width
}

// A base letter and its combining accent form one cluster: the caret never stands between them.
TEST(UniscribeLine, ClusterOfBaseAndMark) {
  TShapeFixture f;
  const TUniscribeLine& l = f.Build("e\xCC\x81x");
  EXPECT_EQ(l.Clusters, (std::vector<uint16_t>{0, 0, 2}));
  int from = 1, to = 2;
  EXPECT_TRUE(l.SnapToClusters(0, from, to));
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 2);
  std::vector<TUniscribeCaretPlace> places;
  l.CaretPlaces(places);
  std::vector<int64_t> offsets;
  for (const auto& p : places) offsets.push_back(p.Offset);
  EXPECT_EQ(offsets, (std::vector<int64_t>{0, 3, 4}));
  EXPECT_EQ(l.ColumnOfOffset(3), 1);
  EXPECT_EQ(l.ColumnOfOffset(4), 2);
}

// Style runs: a style boundary cuts a run; restyling answers false when a boundary falls inside a run or others
// hold the line, and a changed run must be shaped again.
TEST(UniscribeLine, StylesAndRestyling) {
  TShapeFixture f;
  const TUniscribeLineStyles styles = {{0, usfBold}, {2, 0}};
  TUniscribeLine& styled = f.Build("abcd", -1, &styles);
  ASSERT_EQ(styled.RunCount, 2);
  EXPECT_EQ(styled.Runs[0].FontStyle, usfBold);
  EXPECT_EQ(styled.Runs[0].Chars, 2);
  EXPECT_EQ(styled.Runs[1].FontStyle, 0);
  EXPECT_EQ(styled.Runs[1].Chars, 2);

  TUniscribeLine& plain = f.Build("abcd");
  ASSERT_EQ(plain.RunCount, 1);
  EXPECT_FALSE(plain.SetLineStyles(styles));
  EXPECT_TRUE(plain.SetLineStyles({{0, usfItalic}}));
  EXPECT_EQ(plain.Runs[0].FontStyle, usfItalic);
  EXPECT_EQ(plain.GlyphCount, 0);
  f.Cache.ShapeRuns(plain);
  EXPECT_EQ(plain.GlyphCount, 4);

  // A second holder: a change is refused, no change is fine.
  ++plain.UseCount;
  EXPECT_FALSE(plain.SetLineStyle(usfBold));
  EXPECT_TRUE(plain.SetLineStyle(usfItalic));
  --plain.UseCount;
  EXPECT_TRUE(plain.SetLineStyle(usfBold));
  EXPECT_EQ(plain.GlyphCount, 0);
}

// The fallback list: a script the first font lacks goes to the next, remembered per script and block; a script
// no font covers is remembered as such and later runs of it skip the search.
TEST(UniscribeLine, FallbackFontsRemembered) {
  TShapeFixture f;
  const TUniscribeLine& latin = f.Build("abc");
  EXPECT_EQ(latin.Runs[0].FontIndex, 0);
  const TUniscribeLine& arabic = f.Build("\xD8\xA8\xD9\x83");
  EXPECT_EQ(arabic.Runs[0].FontIndex, 1);
  EXPECT_EQ(f.Cache.RememberedFont(usArabic, UnicodeBlockOf(u'\u0628')), 1);
  const int searches = f.Cache.FontSearches();
  const TUniscribeLine& again = f.Build("\xD9\x83\xD8\xA8");
  EXPECT_EQ(again.Runs[0].FontIndex, 1);
  EXPECT_EQ(f.Cache.FontSearches(), searches);

  // Devanagari: neither listed font has it. What the machine offers for it (a font of its own beyond the list,
  // or none at all) is remembered either way; with none, the run is shaped as no particular script.
  const TUniscribeLine& deva = f.Build("\xE0\xA4\xA8\xE0\xA4\xAE");
  const int served = f.Cache.RememberedFont(usDevanagari, UnicodeBlockOf(u'\u0928'));
  EXPECT_TRUE(served == TUniscribeLineCache::kNoFontServed || served >= 2) << served;
  if (served == TUniscribeLineCache::kNoFontServed) {
    EXPECT_EQ(deva.Items[0].Script, 0);
  }
  EXPECT_EQ(deva.Runs[0].Chars, 2);
  const int afterDeva = f.Cache.FontSearches();
  f.Build("\xE0\xA4\xA8");
  EXPECT_EQ(f.Cache.FontSearches(), afterDeva);

  // Freeing the script caches forgets what served.
  f.Cache.FreeScriptCaches();
  EXPECT_EQ(f.Cache.RememberedFont(usArabic, UnicodeBlockOf(u'\u0628')), TUniscribeLineCache::kNotTried);
}

// An empty font list still shapes with the view's font.
TEST(UniscribeLine, EmptyFontList) {
  TShapeFixture f(false, {});
  EXPECT_EQ(f.Cache.FontCount(), 1);
  const TUniscribeLine& l = f.Build("abc \xD7\xA9\xD7\x9C");
  ASSERT_EQ(l.RunCount, 3);
  EXPECT_EQ(l.Runs[0].FontIndex, 0);
  EXPECT_GT(l.GlyphCount, 0);
}

// A line of 20,000 Arabic letters without a space is shaped in pieces cut between clusters; all characters and
// bytes are accounted for.
TEST(UniscribeLine, LongRunShapedInPieces) {
  TShapeFixture f;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "\xD8\xA8";
  const TUniscribeLine& l = f.Build(text);
  EXPECT_EQ(l.RunCount, 20000 / TUniscribeLineCache::kMaxRunChars + 1);
  int chars = 0;
  int64_t span = 0;
  for (int r = 0; r < l.RunCount; ++r) {
    EXPECT_EQ(l.Runs[r].Kind, urkTextRTL);
    EXPECT_LE(l.RunEndChar(r) - l.RunFirstChar(r), TUniscribeLineCache::kMaxRunChars);
    chars += l.Runs[r].Chars;
    span += l.Runs[r].Span;
  }
  EXPECT_EQ(chars, 20000);
  EXPECT_EQ(span, 40000);
  EXPECT_GE(l.GlyphCount, 20000);
  // The pieces of one right-to-left stretch are shown last piece first.
  EXPECT_EQ(l.VisualToLogical.front(), l.RunCount - 1);
}

// Caret places of a mixed line in x order: the Hebrew word's offsets run backwards, and its two edges are each
// shared by two offsets (the run before's end and the Hebrew word's logical end, and so on).
TEST(UniscribeLine, CaretPlacesOfMixedLine) {
  TShapeFixture f;
  // a b c ' ' (0..4), four Hebrew letters (4..12), ' ' d e f (12..16).
  const TUniscribeLine& l = f.Build("abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D def");
  std::vector<TUniscribeCaretPlace> places;
  l.CaretPlaces(places);
  std::vector<int64_t> offsets;
  for (const auto& p : places) offsets.push_back(p.Offset);
  EXPECT_EQ(offsets, (std::vector<int64_t>{0, 1, 2, 3, 4, 12, 10, 8, 6, 4, 12, 13, 14, 15, 16}));
  for (size_t i = 1; i < places.size(); ++i) EXPECT_LE(places[i - 1].X, places[i].X);

  // The x of an offset, on either side of a direction change.
  EXPECT_EQ(l.XOfOffset(4, true), l.XOfOffset(12, true));
  EXPECT_EQ(l.XOfOffset(4, false), l.XOfOffset(12, false));
  EXPECT_LT(l.XOfOffset(4, true), l.XOfOffset(4, false));
  EXPECT_EQ(l.XOfOffset(16, true), l.LineWidth());

  // Hit tests inside the Hebrew word: just inside its left edge is its logical end, just inside the right edge its
  // start.
  const int left = l.XOfOffset(12, true), right = l.XOfOffset(12, false);
  bool trailing = false;
  EXPECT_EQ(l.OffsetAtX(left + 1, trailing), 12);
  EXPECT_EQ(l.OffsetAtX(right - 1, trailing), 4);
  EXPECT_EQ(l.OffsetAtX(-50, trailing), 0);
  EXPECT_EQ(l.OffsetAtX(l.LineWidth() + 50, trailing), 16);
  EXPECT_TRUE(trailing);

  // Character edges in the Hebrew run (visual 2): right to left.
  int lo = 0, hi = 0;
  EXPECT_TRUE(l.CharEdges(2, 0, lo, hi));
  EXPECT_EQ(hi, right - l.VisualX[2]);
  int runLength = 0, ch = -1;
  l.XToChar(2, hi - 1, runLength, ch, trailing);
  EXPECT_EQ(runLength, 4);
  EXPECT_EQ(ch, 0);
  EXPECT_FALSE(trailing);
}

// Columns inside a run: a run against the layout's direction counts from its logical end, less one unless AtEnd;
// ColumnToPos finds the stops back.
TEST(UniscribeLine, ColumnsInRuns) {
  TShapeFixture f;
  const TUniscribeLine& l = f.Build("abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D def");
  struct TCase {
    int Visual;
    int64_t Offset;
    bool AtEnd;
    int Column;
  };
  for (const TCase& c : std::vector<TCase>{{0, 0, false, 0},
                                           {0, 2, false, 2},
                                           {2, 0, false, 3},
                                           {2, 0, true, 4},
                                           {2, 2, true, 3},
                                           {2, 8, false, -1},
                                           {2, 8, true, 0}}) {
    SCOPED_TRACE(testing::Message() << c.Visual << " " << c.Offset << " " << c.AtEnd);
    EXPECT_EQ(l.CaretStopsInRun(c.Visual, c.AtEnd, false, c.Offset), c.Column);
  }
  // In a right-to-left layout the Hebrew run is not reversed.
  EXPECT_EQ(l.CaretStopsInRun(2, false, true, 2), 1);

  struct TToPos {
    int Visual, Column;
    bool RoundUp, RoundDown;
    int64_t Offset;
    int Reached;
  };
  for (const TToPos& c : std::vector<TToPos>{{2, 4, false, false, 4, 4},
                                             {2, 1, false, false, 10, 1},
                                             {2, 0, false, false, 12, 0},
                                             {2, 9, false, true, 4, 4},
                                             {0, 2, false, false, 2, 2},
                                             {0, 5, false, false, 3, 3}}) {
    SCOPED_TRACE(testing::Message() << c.Visual << " " << c.Column);
    int reached = -7;
    EXPECT_EQ(l.ColumnToPos(c.Visual, c.Column, true, false, c.RoundUp, c.RoundDown, reached), c.Offset);
    EXPECT_EQ(reached, c.Reached);
  }
  // Whole-line columns in logical order; a tab takes the columns of its rule.
  EXPECT_EQ(l.ColumnOfOffset(6), 5);
  EXPECT_EQ(l.ColumnOfOffset(16), 12);
  const TUniscribeLine& tab = f.Build("a\tb");
  EXPECT_EQ(tab.ColumnOfOffset(2), 8);
  EXPECT_EQ(tab.ColumnOfOffset(3), 9);
}

// Runs at offsets: the end of the line belongs to the last run; at a boundary PreferEarlier takes the run before.
TEST(UniscribeLine, RunsAtOffsets) {
  TShapeFixture f;
  const TUniscribeLine& l = f.Build("ab  c");
  int64_t o = 3;
  EXPECT_EQ(l.RunAtOffset(o), 1);
  EXPECT_EQ(o, 1);
  o = 5;
  EXPECT_EQ(l.RunAtOffset(o), 2);
  EXPECT_EQ(o, 1);
  o = 2;
  EXPECT_EQ(l.VisualRunAtOffset(o, true), 0);
  EXPECT_EQ(o, 2);
  o = 2;
  EXPECT_EQ(l.VisualRunAtOffset(o, false), 1);
  EXPECT_EQ(o, 0);
  o = 9;
  EXPECT_EQ(l.VisualRunAtOffset(o, false), l.RunCount);
  EXPECT_EQ(l.RunStartOffset(2), 4);
  EXPECT_EQ(l.VisualRunStartOffset(1), 2);
}

// Word moves by word characters (letters, marks, digits), by word stops, and cluster by cluster.
TEST(UniscribeLine, WordMoves) {
  TShapeFixture f;
  const TUniscribeLine& en = f.Build("hello, world");
  struct TCase {
    const char* Name;
    int64_t From;
    bool ToWordEnd;
    int64_t To;
  };
  for (const TCase& c : std::vector<TCase>{{"next word", 0, false, 7},
                                           {"word end", 0, true, 5},
                                           {"from punctuation", 5, false, 7},
                                           {"to the end", 8, false, 12}}) {
    SCOPED_TRACE(c.Name);
    int64_t p = c.From;
    EXPECT_TRUE(en.NextWordBoundary(0xFFF, false, p, c.ToWordEnd));
    EXPECT_EQ(p, c.To);
  }
  int64_t p = 12;
  EXPECT_FALSE(en.NextWordBoundary(0xFFF, false, p, false));
  EXPECT_TRUE(en.PrevWordBegin(0xFFF, false, p));
  EXPECT_EQ(p, 7);
  EXPECT_TRUE(en.PrevWordBegin(0xFFF, false, p));
  EXPECT_EQ(p, 0);
  EXPECT_FALSE(en.PrevWordBegin(0xFFF, false, p));

  // Arabic words: two letters bytes each.
  const TUniscribeLine& ar = f.Build("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD9\x83");
  p = 0;
  EXPECT_TRUE(ar.NextWordBoundary(0xFFF, false, p, false));
  EXPECT_EQ(p, 11);
  EXPECT_TRUE(ar.PrevWordBegin(0xFFF, false, p));
  EXPECT_EQ(p, 0);

  // Without word characters the moves go cluster by cluster.
  const TUniscribeLine& mark = f.Build("e\xCC\x81x");
  p = 0;
  EXPECT_TRUE(mark.NextWordBoundary(0, false, p, false));
  EXPECT_EQ(p, 3);
  EXPECT_TRUE(mark.PrevWordBegin(0, false, p));
  EXPECT_EQ(p, 0);
}

// Wrap points: soft breaks at run starts and inside runs, character stops within a budget of columns or pixels.
TEST(UniscribeLine, WrapPoints) {
  TShapeFixture f;
  const TUniscribeLine& l = f.Build("hello world well-known");
  ASSERT_EQ(l.RunCount, 5);
  int64_t p = -1;
  EXPECT_FALSE(l.SoftBreakWithinChars(0, 10, p));  // the line's first run offers no start
  EXPECT_TRUE(l.SoftBreakWithinChars(2, 0, p));    // "world" begins at a soft break
  EXPECT_EQ(p, 6);
  EXPECT_TRUE(l.SoftBreakWithinChars(4, 10, p));  // after the hyphen
  EXPECT_EQ(p, 17);
  EXPECT_TRUE(l.SoftBreakWithinChars(4, 4, p));  // the run's start
  EXPECT_EQ(p, 12);
  EXPECT_EQ(l.CharStopWithinChars(0, 2), 2);
  EXPECT_EQ(l.CharStopWithinChars(0, 0), 5);  // none in the first run: its end
  EXPECT_EQ(l.CharStopWithinChars(2, 0), 6);  // none in a later run: its start
  EXPECT_TRUE(l.LastSoftBreak(4, p));
  EXPECT_EQ(p, 17);
  EXPECT_FALSE(l.LastSoftBreak(0, p));

  // Widths: nothing fits in 0 pixels but the first cluster of the line's first run.
  EXPECT_EQ(l.CharStopWithinWidth(0, 0), 1);
  EXPECT_EQ(l.CharStopWithinWidth(2, 0), 6);
  EXPECT_EQ(l.CharStopWithinWidth(0, l.Runs[0].Width), 4);
  EXPECT_TRUE(l.SoftBreakWithinWidth(4, l.Runs[4].Width, p));
  EXPECT_EQ(p, 17);
  EXPECT_TRUE(l.SoftBreakWithinWidth(4, 0, p));
  EXPECT_EQ(p, 12);
  EXPECT_FALSE(l.SoftBreakWithinWidth(0, 1000, p));

  // A right-to-left run measures from its right end.
  const TUniscribeLine& ar = f.Build("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7");
  EXPECT_EQ(ar.CharStopWithinWidth(0, ar.Runs[0].Width), 8);
  EXPECT_EQ(ar.CharStopWithinWidth(0, 0), 2);
}

// Drawing a part of a run paints nothing outside the part.
TEST(UniscribeLine, DrawRunPartStaysInsideThePart) {
  TShapeFixture f;
  const TUniscribeLine& l = f.Build("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7");
  QImage image(l.Runs[0].Width + 20, 40, QImage::Format_ARGB32);
  image.fill(Qt::white);
  int offset = 0, width = 0;
  l.MeasureRunPart(0, 1, 3, offset, width);
  ASSERT_GT(width, 0);
  {
    QPainter p(&image);
    f.Cache.DrawRunPart(p, l, 0, Qt::black, QPoint(10, 30), 1, 3);
  }
  int inside = 0, outside = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == qRgb(255, 255, 255)) continue;
      (x >= 10 + offset && x < 10 + offset + width ? inside : outside)++;
    }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}
