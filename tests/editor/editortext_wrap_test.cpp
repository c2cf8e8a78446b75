// Word wrap of the text editor: where lines are cut at the view's width and after n columns (words, break
// characters, no-break spaces, ideographs, combining marks, the minimum width), the wrap indents, the splice after
// edits checked against a fresh layout, the setting with its tables and kept top line, and the carets at a wrap
// point. Every character of the fixture is 10 pixels wide, so a view 200 pixels wide holds 20.
#include <gtest/gtest.h>

#include <random>

#include "editor/editortext_fixture.h"

namespace {

using edtext::TTextFixture;

// A fixture whose text area is Width pixels wide.
std::function<void(edtext::TFixedWidthView&)> Width(int W) {
  return [W](edtext::TFixedWidthView& V) {
    V.resize(W + 6, 200);
    V.UpdateTextRect();
    V.resize(V.width() + W - V.TextRect.width(), 200);
    V.UpdateTextRect();
  };
}

// The start offsets of the display lines of a view (without the end entry).
std::vector<int64_t> Starts(TVQEditorText& E, TAlternateView View = avMain) {
  std::vector<int64_t> r;
  for (int i = 0; i + 1 < E.LineCounts[View]; ++i) r.push_back(E.LineEntry(View, i).Start);
  return r;
}

// Every entry and indent of a view's table, for comparing two layouts.
std::vector<std::tuple<int64_t, int, int>> Table(TVQEditorText& E, TAlternateView View) {
  std::vector<std::tuple<int64_t, int, int>> r;
  for (int i = 0; i < E.LineCounts[View]; ++i) {
    int px = 0;
    const int cols = E.LineWrapIndentEx(i, View, px);
    r.emplace_back(E.LineEntry(View, i).Start, static_cast<int>(E.LineEntry(View, i).Kind), cols * 1000 + px);
  }
  return r;
}

std::string Repeat(std::string_view S, int N) {
  std::string r;
  for (int i = 0; i < N; ++i) r += S;
  return r;
}

TEST(EditorTextWrap, WidthModeCutsAtWordsAndInsideWordsTooWide) {
  const std::string ideo = "\xE4\xB8\x80";  // U+4E00, 3 bytes
  const std::string acute = "\xCC\x81";     // U+0301, a combining mark, 2 bytes
  struct {
    const char* Name;
    std::string Text;
    std::vector<int64_t> Expected;
  } cases[] = {
      {"short paragraph", "aaaa bbbb", {0}},
      // The space after "dddd" brings the line exactly to the maximum: the word goes to the next line.
      {"word whose space reaches the maximum", "aaaa bbbb cccc dddd eeee", {0, 15}},
      {"word wider than the view", std::string(45, 'x'), {0, 20, 40}},
      {"break after a space", "aaaaaaaaaa bbbbbbbbbbbb", {0, 11}},
      // A no-break space (2 bytes) joins the two words into one that is cut after 20 characters.
      {"no-break space", "aaaaaaaaaa\xC2\xA0" + std::string(12, 'b'), {0, 21}},
      {"dash", "aaaaaaaaaaaaaaa-bbbbbbbbbb", {0, 16}},
      {"ideographs without spaces", Repeat(ideo, 25), {0, 60}},
      {"latin word before ideographs", "abc" + Repeat(ideo, 20), {0, 54}},
      // Each ideograph carries a mark: the cut comes after the 20th ideograph's mark, never before it.
      {"ideographs with marks", Repeat(ideo + acute, 25), {0, 100}},
      // The 21st character overflows; its mark stays with the 20th, the cut comes after the mark.
      {"mark at the cut", std::string(19, 'a') + "e" + acute + "xyz", {0, 22}},
      // A leading run of break characters ends once it passes the maximum.
      {"leading spaces wider than the view", std::string(25, ' ') + "abc", {0, 21}},
      {"two paragraphs", std::string(25, 'x') + "\n" + std::string(5, 'y'), {0, 20, 26}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTextFixture f(c.Text, Width(200));
    ASSERT_EQ(f.E->TextWidth[avMain], 200);
    f.E->SetWordWrap(-1, 0);
    EXPECT_EQ(Starts(*f.E), c.Expected);
    EXPECT_EQ(f.E->LineEntry(avMain, f.E->LineCounts[avMain] - 1).Start, f.Buffer->Size);
  }
}

TEST(EditorTextWrap, AViewNarrowerThanTenCharactersWrapsAtTen) {
  TTextFixture f(std::string(25, 'x'), Width(50));
  f.E->SetWordWrap(-1, 0);
  EXPECT_EQ(Starts(*f.E), (std::vector<int64_t>{0, 10, 20}));
}

TEST(EditorTextWrap, ColumnMode) {
  struct {
    const char* Name;
    int N;
    std::string Text;
    std::vector<int64_t> Expected;
  } cases[] = {
      // Filled exactly to n at the paragraph's end: the last word stays.
      {"exactly full at the end", 10, "aaaa bbbbb", {0}},
      {"full before the end", 10, "aaaa bbbbb cc", {0, 5}},
      {"long word", 10, std::string(25, 'x'), {0, 10, 20}},
      // n = 80, TabSize 8: ten tabs reach n but never pass it; the eleventh goes to the next line.
      {"ten tabs", 80, std::string(10, '\t') + "\n" + std::string(10, '\t'), {0, 11}},
      {"eleven tabs", 80, std::string(11, '\t'), {0, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTextFixture f(c.Text, Width(200));
    f.E->SetWordWrap(c.N, 0);
    EXPECT_EQ(Starts(*f.E), c.Expected);
    // Column mode lays out once for both views.
    EXPECT_NE(f.E->DisplayLines[avMain], f.E->ParaTable);
  }
}

TEST(EditorTextWrap, WrapIndents) {
  struct {
    const char* Name;
    std::string Text;
    int Indent;
    std::vector<int64_t> Expected;
    int Columns;  // of the continuation line
  } cases[] = {
      {"own leading whitespace", "    aaaa bbbb cccc dddd eeee ffff", -1, {0, 19}, 4},
      {"fixed columns", "    aaaa bbbb cccc dddd eeee ffff", 2, {0, 19}, 2},
      // 18 spaces leave less than 3 space widths: the indent is dropped.
      {"dropped", std::string(18, ' ') + "aaaa bbbb", -1, {0, 18}, 0},
      {"tab", "\taaaa bbbb cccc dddd eeee", -1, {0, 11, 21}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTextFixture f(c.Text, Width(200));
    f.E->SetWordWrap(-1, c.Indent);
    EXPECT_EQ(Starts(*f.E), c.Expected);
    int px = 0;
    EXPECT_EQ(f.E->LineWrapIndentEx(1, avMain, px), c.Columns);
    EXPECT_EQ(px, c.Columns * 10);
    EXPECT_EQ(f.E->LineWrapIndent(0, avMain), 0);
  }
}

TEST(EditorTextWrap, ASettingChangeKeepsTheTopLinesTextAndTheViewsTables) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += std::string(50, static_cast<char>('a' + i % 26)) + "\n";  // 51 bytes
  edtext::TSplitFixture f(text);
  TVQEditorText& e = *f.E;
  e.TopLines[avMain] = 10;  // paragraph 10, offset 510
  e.SetWordWrap(-1, 0);
  // Each view wraps at its own width: each has its own table.
  EXPECT_NE(e.DisplayLines[avMain], e.ParaTable);
  EXPECT_NE(e.DisplayLines[avAlternate], e.DisplayLines[avMain]);
  EXPECT_EQ(e.LineEntry(avMain, e.TopLines[avMain]).Start, 510);
  EXPECT_GT(e.TopLines[avMain], 10);
  // Column mode: one table for both views.
  e.SetWordWrap(12, 0);
  EXPECT_EQ(e.DisplayLines[avAlternate], e.DisplayLines[avMain]);
  EXPECT_EQ(e.LineCounts[avMain], 40 * 5 + 2);  // and the empty last paragraph
  EXPECT_EQ(e.LineEntry(avMain, e.TopLines[avMain]).Start, 510);
  // Off: both views show the paragraph table again.
  e.SetWordWrap(0, 0);
  EXPECT_EQ(e.DisplayLines[avMain], e.ParaTable);
  EXPECT_EQ(e.DisplayLines[avAlternate], e.ParaTable);
  EXPECT_EQ(e.LineCounts[avMain], e.ParaTableCount);
  EXPECT_EQ(e.TopLines[avMain], 10);
}

TEST(EditorTextWrap, SwitchingWrapOnCollapsesARectangularSelectionAndPlacesCaretsOnTheirNewLines) {
  TTextFixture f(std::string(30, 'x') + "\n" + std::string(30, 'y'), Width(200));
  TVQEditorText& e = *f.E;
  e.SetSelection(TTextSelectionRange(f.At(2), f.At(35), true));
  ASSERT_TRUE(e.Selection(avMain).Rectangular);
  e.SetCaretOffset(45);
  e.SetWordWrap(-1, 0);
  EXPECT_FALSE(e.Selection(avMain).Rectangular);
  EXPECT_FALSE(e.RectangularAllowed);
  EXPECT_EQ(e.ActiveCaret().Line, 2);  // lines 0, 20, 31, 51
  EXPECT_EQ(e.ActiveCaret().Column, 14);
}

TEST(EditorTextWrap, ACaretAtAWrapPointStaysOnTheEarlierLineWithTheHint) {
  TTextFixture f(std::string(30, 'x'), Width(200));
  TVQEditorText& e = *f.E;
  e.SetWordWrap(-1, 0);
  ASSERT_EQ(Starts(e), (std::vector<int64_t>{0, 20}));
  EXPECT_EQ(f.At(20).Line, 1);
  e.LineHint = 0;
  const TTextCaretPos atEnd = f.At(20);
  e.LineHint = -1;
  EXPECT_EQ(atEnd.Line, 0);
  EXPECT_EQ(atEnd.Column, 20);
}

TEST(EditorTextWrap, RandomEditsMatchAFreshLayout) {
  const char* pieces[] = {"a", "bb",           " ",        "  ",       "\t",    "\n",        "\r\n",
                          "-", "\xE4\xB8\x80", "\xCC\x81", "\xC2\xA0", "word ", "longerword"};
  struct {
    int Wrap, Indent;
  } modes[] = {{-1, 0}, {-1, -1}, {-1, 3}, {12, 0}, {12, -1}};
  for (const auto& m : modes) {
    SCOPED_TRACE(testing::Message() << "wrap " << m.Wrap << " indent " << m.Indent);
    std::mt19937 rng(54 + m.Wrap * 7 + m.Indent);
    edtext::TSplitFixture f("  first paragraph of words\nsecond one here and more words to wrap\n\tthird");
    f.E->SetWordWrap(m.Wrap, m.Indent);
    for (int step = 0; step < 200; ++step) {
      const int64_t size = f.Buffer->Size;
      int64_t from = static_cast<int64_t>(rng() % (size + 1));
      int64_t to = std::min<int64_t>(size, from + static_cast<int64_t>(rng() % 6));
      // Whole characters only: step off continuation bytes.
      const std::string text = f.Text();
      auto align = [&](int64_t& P) {
        while (P > 0 && P < size && (static_cast<unsigned char>(text[static_cast<size_t>(P)]) & 0xC0) == 0x80) --P;
      };
      align(from);
      align(to);
      std::string ins;
      for (unsigned n = rng() % 4; n > 0; --n) ins += pieces[rng() % std::size(pieces)];
      if (from == to && ins.empty()) continue;
      if (from == to)
        f.Buffer->InsertBytesAt(ins, static_cast<int64_t>(ins.size()), from);
      else if (ins.empty())
        f.Buffer->DeleteBetween(from, to);
      else
        f.Buffer->ReplaceWithBytesBetween(ins, from, to);
      edtext::TSplitFixture fresh(f.Text());
      fresh.E->SetWordWrap(m.Wrap, m.Indent);
      ASSERT_EQ(Table(*f.E, avMain), Table(*fresh.E, avMain))
          << "step " << step << " text " << testing::PrintToString(f.Text());
      ASSERT_EQ(Table(*f.E, avAlternate), Table(*fresh.E, avAlternate)) << "step " << step;
    }
  }
}

}  // namespace
