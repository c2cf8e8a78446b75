// The column header line: its text from the headers, the ruler numbering the painting adds, the strip's height
// taken from the text area, the tab stops at the headers' columns and the full-height markers.
#include <gtest/gtest.h>

#include "editorheaders_fixture.h"

namespace editorheaders_line_test {

using namespace hdrtest;

namespace {

const char kTenLines[] =
    "0123456789abcdef\n0123456789abcdef\n0123456789abcdef\n0123456789abcdef\n0123456789abcdef\n"
    "0123456789abcdef\n0123456789abcdef\n0123456789abcdef\n0123456789abcdef\n0123456789abcdef\n";

// N fill characters.
std::u16string Dots(size_t N) { return std::u16string(N, u'\u00B7'); }

TEST(EditorHeaders, HeaderLineFromCaptions) {
  struct TCase {
    const char* Name;
    std::vector<THeaderSpec> Headers;
    std::u16string Line;
  };
  const TCase cases[] = {
      {"left at 0 and 4", {{0, u"a"}, {4, u"b"}}, u"a\u00B7\u00B7\u00B7b"},
      {"right-justified cut at column 3", {{0, u"abc"}, {6, u"VWXYZ", taRightJustify}}, u"abcXYZ"},
      {"centred", {{4, u"abc", taCenter}}, u"\u00B7\u00B7\u00B7abc"},
      {"other align byte is left", {{2, u"ab", 7}}, u"\u00B7\u00B7ab"},
      {"empty caption adds nothing", {{0, u"a"}, {6, u""}, {3, u"b"}}, u"a\u00B7\u00B7b"},
      // A caption hidden wholly under the one before it does not pull the next one to the left.
      {"hidden caption", {{0, u"abcdefgh"}, {3, u"xy", taRightJustify}, {10, u"z"}}, u"abcdefgh\u00B7\u00B7z"},
      {"right-justified at the start", {{2, u"abcd", taRightJustify}, {4, u"e"}}, u"cd\u00B7\u00B7e"},
      {"far and negative columns ignored", {{0, u"a"}, {2000000000, u"far"}, {-5, u"neg"}, {2, u"b"}}, u"a\u00B7b"},
  };
  THeaderFixture f("text\n");
  f.E->SetColumnRuler(-1);
  for (const TCase& c : cases) {
    f.SetHeaders(c.Headers);
    EXPECT_EQ(f.E->HeaderLine(), c.Line) << c.Name;
  }
  // Full-width metrics: full-width captions and the katakana middle dot, also for a line built before.
  f.SetHeaders({{0, u"a"}, {3, u"b1"}});
  f.E->SetTextLayout(1, true, nullptr);
  ASSERT_TRUE(f.E->FullWidth);
  EXPECT_EQ(f.E->HeaderLine(), u"\uFF41\u30FB\u30FB\uFF42\uFF11");
}

TEST(EditorHeaders, HeadersAreClonedAndKeptWithoutARuler) {
  THeaderFixture f("text\n");
  {
    const TVQEditorColumnHeaderList list = Headers({{0, u"a"}, {4, u"b"}});
    f.E->SetColumnHeaders(&list);
  }  // the editor keeps clones
  ASSERT_EQ(f.E->ColumnHeaders().size(), 2u);
  EXPECT_EQ(f.E->ColumnHeaders()[1]->Caption, u"b");
  EXPECT_EQ(f.E->HeaderLine(), u"") << "no header line while the ruler is 0";
  f.E->SetColumnHeaders(&f.E->ColumnHeaders());  // its own list: nothing happens
  EXPECT_EQ(f.E->ColumnHeaders().size(), 2u);
  f.E->SetColumnRuler(-1);
  EXPECT_EQ(f.E->HeaderLine(), u"a\u00B7\u00B7\u00B7b");
  // The editor of another view takes copies of the headers and the line.
  THeaderFixture other("text\n");
  f.E->CopyHeadersTo(*other.E);
  ASSERT_EQ(other.E->ColumnHeaders().size(), 2u);
  EXPECT_NE(other.E->ColumnHeaders()[0].get(), f.E->ColumnHeaders()[0].get());
  EXPECT_EQ(other.E->ColumnRuler(), -1);
  EXPECT_EQ(other.E->HeaderLine(), u"a\u00B7\u00B7\u00B7b");
  f.E->SetColumnHeaders(nullptr);
  EXPECT_TRUE(f.E->ColumnHeaders().empty());
  EXPECT_EQ(f.E->HeaderLine(), u"");
  EXPECT_EQ(other.E->ColumnHeaders().size(), 2u);
}

// The painted strip: from the first visible column, fill characters (or ruler numbers) up to the right edge, and
// the ruler numbering kept in the header line.
TEST(EditorHeaders, RulerNumbering) {
  struct TCase {
    const char* Name;
    int Interval;
    bool FullWidth;
    std::vector<THeaderSpec> Headers;
    int ScrollX;
    size_t At;  // where Expected stands in the header line after the paint
    std::u16string Expected;
  };
  const TCase cases[] = {
      // Captions end at column 7: 7 and 8 fill, 10 from column 9, fill up to 18, 20 from column 19.
      {"interval 10", 10, false, {{0, u"caption"}}, 0, 0, u"caption" + Dots(2) + u"10" + Dots(8) + u"20"},
      {"interval 2", 2, false, {}, 0, 0, u"\u00B72\u00B74\u00B76\u00B78\u00B71012"},
      // 98 fits two columns, 100 does not.
      {"interval 2 at 100", 2, false, {}, 800, 97, u"98X\u00B7X"},
      {"interval 2 full width", 2, true, {}, 800, 97, u"\uFF19\uFF18\uFF38\u30FB\uFF38"},
      {"interval 1", 1, false, {}, 0, 0, u"123456789XX"},
  };
  for (const TCase& c : cases) {
    THeaderFixture f("text\n");
    f.E->FullWidth = c.FullWidth;
    f.SetHeaders(c.Headers);
    f.E->SetColumnRuler(c.Interval);
    f.E->ScrollX[avMain] = c.ScrollX;
    const std::u16string painted = f.PaintStrip();
    ASSERT_GE(f.E->HeaderLine().size(), c.At + c.Expected.size()) << c.Name;
    EXPECT_EQ(f.E->HeaderLine().substr(c.At, c.Expected.size()), c.Expected) << c.Name;
    // The strip shows the line from the first visible column, as many columns as the text area holds.
    const int first = c.ScrollX / 10;
    EXPECT_EQ(painted, f.E->HeaderLine().substr(first, painted.size())) << c.Name;
    const auto columns = static_cast<size_t>((f.View->TextRect.width() + 9) / 10);  // rounded up
    EXPECT_EQ(painted.size(), columns) << c.Name;
  }
}

// Far to the right the numbering is drawn as it would be stored, but the line keeps only its first million columns.
TEST(EditorHeaders, RulerBeyondTheStoredPart) {
  THeaderFixture f("text\n");
  f.E->SetColumnRuler(10);
  f.E->ScrollX[avMain] = 10000500;  // column 1,000,050 first
  const std::u16string painted = f.PaintStrip();
  EXPECT_EQ(f.E->HeaderLine().size(), static_cast<size_t>(TVQEditorColumnHeaders::kMaxStoredRuler));
  EXPECT_EQ(painted.substr(0, 16), u"000050" + Dots(3) + u"1000060");
  // The stored part ends as the drawn part goes on.
  EXPECT_EQ(f.E->HeaderLine().substr(999989), u"999990" + Dots(4) + u"1");
}

TEST(EditorHeaders, CaptionsOnlyFillToTheEdgeWithoutStoringIt) {
  THeaderFixture f("text\n");
  f.SetHeaders({{0, u"a"}, {4, u"b"}});
  f.E->SetColumnRuler(-1);
  std::u16string expected = u"a\u00B7\u00B7\u00B7b";
  expected.append(static_cast<size_t>((f.View->TextRect.width() + 9) / 10 - 5), u'\u00B7');
  EXPECT_EQ(f.PaintStrip(), expected);
  EXPECT_EQ(f.E->HeaderLine(), u"a\u00B7\u00B7\u00B7b");
  // Scrolled by two columns: the strip starts at column 2, still at the text area's left edge.
  f.E->ScrollX[avMain] = 20;
  f.View->Clear();
  f.E->PaintRect(f.View->TextRect, avMain);
  ASSERT_FALSE(f.View->Spaced.empty());
  EXPECT_EQ(f.View->Spaced[0].Pos, QPoint(f.Left(), f.View->TextRect.top()));
  EXPECT_EQ(f.View->Spaced[0].Text.substr(0, 3), u"\u00B7\u00B7b");
}

TEST(EditorHeaders, ProportionalFontLeavesTheStripBlank) {
  THeaderFixture f("text\n");
  f.View->Width = [](char16_t C) { return C == u'i' ? 4 : 10; };
  f.E->LayoutChanged();
  ASSERT_FALSE(f.E->FixedPitch);
  f.SetHeaders({{0, u"a"}, {4, u"b"}});
  f.E->SetColumnRuler(10);
  EXPECT_EQ(f.PaintStrip(), u"");
  const QRect strip = f.E->HeaderStrip(avMain);
  ASSERT_FALSE(strip.isEmpty());
  bool filled = false;
  for (const auto& [rect, colour] : f.View->Fills) filled |= rect == strip;
  EXPECT_TRUE(filled) << "the strip is filled with the margin colour";
}

// The strip takes one line height plus the line spacing from the text area; SetColumnRuler (0) gives it back.
TEST(EditorHeaders, StripHeightAndTextArea) {
  for (const int spacing : {0, 2}) {
    THeaderFixture f(kTenLines);
    f.E->SetExtraSpacing(0, spacing, 0);
    const int step = 16 + spacing;
    const int full = f.View->TextRect.height();
    f.E->SetColumnRuler(-1);
    EXPECT_EQ(f.E->HeaderLineHeight(), step);
    EXPECT_EQ(f.E->TopMargin, step);
    EXPECT_EQ(f.E->TextHeight[avMain], full - step);
    EXPECT_EQ(f.E->VisibleLines[avMain], (full - step) / step);
    // The first line now starts below the strip.
    QPoint p;
    f.E->PointFromPos(f.At(0), avMain, p);
    EXPECT_EQ(p.y(), f.View->TextRect.top() + step) << "spacing " << spacing;
    f.E->SetColumnRuler(0);
    EXPECT_EQ(f.E->TopMargin, 0);
    EXPECT_EQ(f.E->TextHeight[avMain], full) << "the text area grows by one line height plus spacing";
    EXPECT_EQ(f.E->VisibleLines[avMain], full / step);
    EXPECT_TRUE(f.E->HeaderStrip(avMain).isEmpty());
  }
}

// A tab goes to the next header column first, then to the regular grid counted from the last header.
TEST(EditorHeaders, TabStopsAtHeaderColumns) {
  THeaderFixture f("a\tb\tc\td\n");
  f.SetHeaders({{3, u"x"}, {10, u"y"}, {2000000, u"far"}});
  f.E->UpdateTabStops();
  EXPECT_EQ(f.E->TabStops, (std::vector<int>{3, 10}));
  EXPECT_EQ(f.E->LastTabStop, 10);
  auto column = [&](int64_t Offset) { return f.E->ColumnOfOffsetOnLine(0, false, avMain, Offset); };
  EXPECT_EQ(column(2), 3);   // b
  EXPECT_EQ(column(4), 10);  // c
  EXPECT_EQ(column(6), 18);  // d: the grid of 8 from column 10
  f.E->SetColumnHeaders(nullptr);
  f.E->UpdateTabStops();
  EXPECT_TRUE(f.E->TabStops.empty());
  EXPECT_EQ(f.E->LastTabStop, 0);
  EXPECT_EQ(column(2), 8);
}

TEST(EditorHeaders, FullHeightMarkers) {
  struct TCase {
    int Col;
    int ScrollX;
    int Offset;  // from the x of column 0 when not scrolled; INT_MIN: not drawn
  };
  const TCase cases[] = {
      {1, 0, 0},    // at the text's left edge
      {5, 0, 40},   //
      {5, 20, 20},  // scrolled by two columns
      {1, 20, INT_MIN},
  };
  for (const TCase& c : cases) {
    THeaderFixture f("one\ntwo\n");
    f.SetHeaders({{c.Col, u"m", taLeftJustify, true}, {c.Col + 2, u"n"}});
    f.E->SetColumnRuler(-1);
    f.E->ScrollX[avMain] = c.ScrollX;
    f.PaintStrip();
    if (c.Offset == INT_MIN) {
      EXPECT_TRUE(f.View->MarginLines.empty()) << c.Col << "/" << c.ScrollX;
    } else {
      ASSERT_FALSE(f.View->MarginLines.empty()) << c.Col << "/" << c.ScrollX;
      for (const int x : f.View->MarginLines) EXPECT_EQ(x, f.Left() + c.Offset) << c.Col << "/" << c.ScrollX;
    }
  }
}

// An empty text: below the strip the text part is filled in the view colour with the markers over it, the
// line-number margin in the margin colour.
TEST(EditorHeaders, BlankTextKeepsMarginAndMarkers) {
  THeaderFixture f("");
  f.E->SetNumberLines(numLines);
  ASSERT_GT(f.E->LeftMargin, 0);
  f.SetHeaders({{3, u"m", taLeftJustify, true}});
  f.E->SetColumnRuler(-1);
  f.PaintStrip();
  ASSERT_EQ(f.View->MarginLines.size(), 1u);
  EXPECT_EQ(f.View->MarginLines[0], f.Left() + 20);
  const QRect& tr = f.View->TextRect;
  const QColor margin = f.View->palette().color(QPalette::Button), base = f.View->palette().color(QPalette::Base);
  std::vector<std::pair<QRect, QColor>> below;
  for (const auto& fill : f.View->Fills)
    if (fill.first.top() > f.E->HeaderStrip(avMain).bottom()) below.push_back(fill);
  const int top = tr.top() + 16;
  EXPECT_EQ(below, (std::vector<std::pair<QRect, QColor>>{
                       {QRect(tr.left(), top, f.E->LeftMargin, tr.bottom() + 1 - top), margin},
                       {QRect(f.Left(), top, tr.right() + 1 - f.Left(), tr.bottom() + 1 - top), base}}));
}

}  // namespace

}  // namespace editorheaders_line_test
