// Searching and replacing in the text editor: where a search starts and wraps, the covered range and the
// in-selection flag, paragraph windows and the segments of a rectangular search range, offsets aligned around
// CR LF, replacements with receivers, and replace-all as one undo step. A small literal matcher plays the search
// panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editortext_fixture.h"

using namespace edtext;

namespace {

using TOffsets = std::vector<int64_t>;

// The first match of Needle in Text between Start and PassEnd, searching from Start towards PassEnd; -1 for none.
int64_t Match(const std::string& Text, const std::string& Needle, int64_t Start, int64_t PassEnd) {
  const auto n = static_cast<int64_t>(Needle.size());
  if (Start <= PassEnd) {
    const size_t p = Text.find(Needle, static_cast<size_t>(Start));
    return p != std::string::npos && static_cast<int64_t>(p) + n <= PassEnd ? static_cast<int64_t>(p) : -1;
  }
  if (Start < n) return -1;
  const size_t p = Text.rfind(Needle, static_cast<size_t>(Start - n));
  return p != std::string::npos && static_cast<int64_t>(p) >= PassEnd ? static_cast<int64_t>(p) : -1;
}

// A whole search the way the panel runs one: the first pass window by window, then the wrapped pass.
TOffsets SearchAll(TTextFixture& F, const std::string& Needle, bool Backward, bool Skip, bool Lines, bool InSelection) {
  TVQEditorText& e = *F.E;
  const std::string text = F.Text();
  bool canWrap = false;
  int64_t farEnd = 0, wrapStart = 0, passEnd = 0, start = 0;
  e.GetFindFirstRange(Backward, Skip, Lines, InSelection, canWrap, farEnd, wrapStart, passEnd, start);
  TOffsets found;
  auto pass = [&] {
    for (int windows = 0; windows < 1000; ++windows) {
      for (int64_t at = start, m; (m = Match(text, Needle, at, passEnd)) >= 0;) {
        found.push_back(m);
        at = Backward ? m : m + static_cast<int64_t>(Needle.size());
      }
      int64_t position = passEnd;
      if (!(Backward ? e.ContinueFindPrevious(position, passEnd) : e.ContinueFindNext(position, passEnd))) return;
      start = position;
    }
    ADD_FAILURE() << "the windows never end";
  };
  pass();
  if (canWrap) {
    if (Backward)
      e.GetFindPreviousRange(start, passEnd, Lines, InSelection, true, farEnd, wrapStart);
    else
      e.GetFindNextRange(start, passEnd, Lines, InSelection, true, farEnd, wrapStart);
    pass();
  }
  return found;
}

std::unique_ptr<TVQEditorData> Text(std::string_view S) { return TVQEditorDataBuffered::CreateFromEncoded(S, dfUtf8); }

std::string Bytes(const TVQEditorData& D) {
  ByteString b;
  D.GetBytesBetween(b, 0, D.Size);
  return std::string(b.begin(), b.end());
}

// "one two one two one": "one" at 0, 8, 16 and "two" at 4, 12.
constexpr std::string_view kWords = "one two one two one";

TEST(EditorTextFind, WherePassesStartAndWrap) {
  struct Case {
    const char* Name;
    int64_t SelFrom, SelTo;  // the caret stands at SelTo
    bool Backward, Skip, InSelection;
    const char* Needle;
    TOffsets Found;
  };
  const Case cases[] = {
      {"caret, forward", 8, 8, false, false, false, "one", {8, 16, 0}},
      {"caret, backward", 11, 11, true, false, false, "one", {8, 0, 16}},
      {"selection end, skip", 8, 11, false, true, false, "one", {16, 0, 8}},
      {"selection end, no skip", 8, 11, false, false, false, "one", {8, 16, 0}},
      {"backward, skip", 8, 11, true, true, false, "one", {0, 16, 8}},
      {"backward, no skip", 8, 11, true, false, false, "one", {8, 0, 16}},
      {"backward selection, forward skip", 11, 8, false, true, false, "one", {16, 0, 8}},
      {"in selection: the selected text only", 4, 15, false, false, true, "two", {4, 12}},
      {"in selection, backward", 4, 15, true, true, true, "one", {8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTextFixture f(kWords);
    f.E->SelectOffsets(false, c.SelFrom, c.SelTo);
    f.E->SetCaretOffset(c.SelTo);
    EXPECT_EQ(SearchAll(f, c.Needle, c.Backward, c.Skip, false, c.InSelection), c.Found);
  }
}

TEST(EditorTextFind, FirstRangeValues) {
  TTextFixture f(kWords);
  TVQEditorText& e = *f.E;
  e.SelectOffsets(false, 8, 11);
  e.SetCaretOffset(11);
  bool in = false, canWrap = false;
  int64_t farEnd = -1, wrapStart = -1, passEnd = -1, start = -1;
  e.GetFindFirstRange(false, true, false, in, canWrap, farEnd, wrapStart, passEnd, start);
  EXPECT_EQ(start, 11);
  EXPECT_EQ(passEnd, 19);
  EXPECT_EQ(farEnd, 19);
  EXPECT_EQ(wrapStart, 0);
  EXPECT_TRUE(canWrap);
  EXPECT_EQ(e.FindStart, 11);
  EXPECT_FALSE(e.FindWrapped);
  // A search from the text's start has nothing to wrap to.
  e.SelectOffsets(false, 0, 0);
  e.SetCaretOffset(0);
  e.GetFindFirstRange(false, false, false, in, canWrap, farEnd, wrapStart, passEnd, start);
  EXPECT_EQ(start, 0);
  EXPECT_FALSE(canWrap);
  e.GetFindFirstRange(true, false, false, in, canWrap, farEnd, wrapStart, passEnd, start);
  EXPECT_EQ(passEnd, 0);
  EXPECT_EQ(wrapStart, 19);
  EXPECT_TRUE(canWrap);
  // An edit before the remembered start moves it.
  e.SetCaretOffset(8);
  e.GetFindFirstRange(false, false, false, in, canWrap, farEnd, wrapStart, passEnd, start);
  f.Buffer->InsertTextAt(u"xx", 2);
  EXPECT_EQ(e.FindStart, 10);
}

TEST(EditorTextFind, InSelectionFlagAndCoveredRange) {
  // Text of four paragraphs: "aa" 0..3, "bb" 3..6, "cc" 6..9, "dd" 9..12.
  constexpr std::string_view text = "aa\nbb\ncc\ndd\n";
  struct Case {
    const char* Name;
    int64_t RangeFrom, RangeTo, SelFrom, SelTo;
    bool Lines;
    bool InAfter;
    int64_t Low, High;  // the search range afterwards (0, 0: none)
  };
  const Case cases[] = {
      {"empty selection, empty range: whole text", 0, 0, 5, 5, false, false, 0, 0},
      {"empty selection, a range: the range", 3, 6, 1, 1, false, true, 3, 6},
      {"selection inside the range: the range stays", 1, 10, 4, 5, false, true, 1, 10},
      {"selection larger than the range replaces it", 3, 5, 1, 7, false, true, 1, 7},
      {"by paragraph: grown to whole paragraphs", 3, 5, 1, 7, true, true, 0, 9},
      {"selection beside the range replaces it", 0, 2, 7, 11, false, true, 7, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTextFixture f(text);
    TVQEditorText& e = *f.E;
    if (c.RangeTo > c.RangeFrom) {
      e.SelectOffsets(false, c.RangeFrom, c.RangeTo);
      e.SelectionToSearchRange();
    }
    e.SelectOffsets(false, c.SelFrom, c.SelTo);
    e.SetCaretOffset(c.SelTo);
    bool in = true;
    int64_t start = -1, passEnd = -1, farEnd = -1, wrapStart = -1;
    e.GetFindNextRange(start, passEnd, c.Lines, in, false, farEnd, wrapStart);
    EXPECT_EQ(in, c.InAfter);
    EXPECT_EQ(e.SearchRange->LowOffset(), c.Low);
    EXPECT_EQ(e.SearchRange->HighOffset(), c.High);
    const int64_t low = c.InAfter ? c.Low : 0, high = c.InAfter ? c.High : 12;
    EXPECT_EQ(start, low);
    EXPECT_EQ(wrapStart, low);
    EXPECT_EQ(farEnd, high);
    if (!c.Lines) {
      EXPECT_EQ(passEnd, high);
    }
  }
}

TEST(EditorTextFind, ParagraphWindowsBothWays) {
  TTextFixture f("ab\ncd\nef");
  TVQEditorText& e = *f.E;
  bool in = false;
  int64_t start = -1, passEnd = -1, farEnd = -1, wrapStart = -1;
  e.GetFindNextRange(start, passEnd, true, in, false, farEnd, wrapStart);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(passEnd, 3);  // the window holds the paragraph's line break
  using TWindow = std::pair<int64_t, int64_t>;
  std::vector<TWindow> windows;
  for (int64_t position = passEnd, end = 0; e.ContinueFindNext(position, end); position = end)
    windows.emplace_back(position, end);
  EXPECT_EQ(windows, (std::vector<TWindow>{{3, 6}, {6, 8}}));

  e.GetFindPreviousRange(start, passEnd, true, in, false, farEnd, wrapStart);
  EXPECT_EQ(start, 8);
  EXPECT_EQ(passEnd, 6);
  windows.clear();
  for (int64_t position = passEnd, end = 0; e.ContinueFindPrevious(position, end); position = end)
    windows.emplace_back(position, end);
  EXPECT_EQ(windows, (std::vector<TWindow>{{6, 3}, {3, 0}}));

  // The full form reports the covered range; a window never leaves a search range.
  e.SelectOffsets(false, 1, 7);
  e.SelectionToSearchRange();
  int64_t windowStart = -1, windowEnd = -1;
  ASSERT_TRUE(e.ContinueFindNext(windowStart, windowEnd, true, farEnd, wrapStart, 4));
  EXPECT_EQ(windowStart, 4);
  EXPECT_EQ(windowEnd, 6);
  EXPECT_EQ(farEnd, 7);
  EXPECT_EQ(wrapStart, 1);
  ASSERT_TRUE(e.ContinueFindNext(windowStart, windowEnd, true, farEnd, wrapStart, 6));
  EXPECT_EQ(windowEnd, 7);
  EXPECT_FALSE(e.ContinueFindNext(windowStart, windowEnd, true, farEnd, wrapStart, 7));
  // Without paragraphs a stream range has no further windows.
  EXPECT_FALSE(e.ContinueFindNext(windowStart, windowEnd, false, farEnd, wrapStart, 2));
}

TEST(EditorTextFind, ParagraphSearchFindsEveryLineOnce) {
  TTextFixture f("one\ntwo one\none");
  f.E->SetCaretOffset(8);
  EXPECT_EQ(SearchAll(f, "one", false, false, true, false), (TOffsets{8, 12, 0}));
  EXPECT_EQ(SearchAll(f, "one", true, false, true, false), (TOffsets{0, 12, 8}));
}

TEST(EditorTextFind, RectangularRangeSegments) {
  // Lines: "abcdef" 0..6, "abcdef" 7..13, "ab" 14..16, "abcdef" 17..23; columns 2..4 of all four.
  TTextFixture f("abcdef\nabcdef\nab\nabcdef");
  TVQEditorText& e = *f.E;
  e.SetSearchRange(TTextSelectionRange(f.At(2), f.At(21), true));
  ASSERT_TRUE(e.HasSearchRange());
  bool in = true;
  int64_t start = -1, passEnd = -1, farEnd = -1, wrapStart = -1;
  e.GetFindNextRange(start, passEnd, false, in, false, farEnd, wrapStart);
  EXPECT_TRUE(in);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(passEnd, 4);
  using TWindow = std::pair<int64_t, int64_t>;
  std::vector<TWindow> windows;
  for (int64_t position = passEnd, end = 0; e.ContinueFindNext(position, end); position = end)
    windows.emplace_back(position, end);
  EXPECT_EQ(windows, (std::vector<TWindow>{{9, 11}, {19, 21}}));  // the short line has no segment
  windows.clear();
  for (int64_t position = 21, end = 0; e.ContinueFindPrevious(position, end); position = end)
    windows.emplace_back(position, end);
  EXPECT_EQ(windows, (std::vector<TWindow>{{21, 19}, {11, 9}, {4, 2}}));

  // The whole search finds "cd" in each segment and nowhere else.
  e.SelectOffsets(false, 0, 0);
  e.SetCaretOffset(0);
  EXPECT_EQ(SearchAll(f, "cd", false, false, false, true), (TOffsets{2, 9, 19}));
  EXPECT_EQ(SearchAll(f, "ab", false, false, false, true), TOffsets{});
}

TEST(EditorTextFind, RectangularRangeWithoutTextEndsTheInSelectionSearch) {
  TTextFixture f("ab\nab\nabcdef");
  TVQEditorText& e = *f.E;
  // Columns 3..5 of the first two lines: both lines are shorter.
  TTextCaretPos low = f.At(0), high = f.At(3);
  e.MoveCaretToColumn(low, 3, false, false, avMain, false, false, true);
  e.MoveCaretToColumn(high, 5, false, false, avMain, false, false, true);
  *e.SearchRange = TTextSelectionRange(low, high, true);
  ASSERT_TRUE(e.HasSearchRange());
  bool in = true;
  int64_t start = -1, passEnd = -1, farEnd = -1, wrapStart = -1;
  e.GetFindNextRange(start, passEnd, false, in, false, farEnd, wrapStart);
  EXPECT_FALSE(in);
  EXPECT_FALSE(e.HasSearchRange());
  EXPECT_EQ(start, 0);
  EXPECT_EQ(passEnd, 0);
}

TEST(EditorTextFind, AlignedOffsetsNeverSplitCrLf) {
  TTextFixture f("ab\r\ncd");
  struct Case {
    bool Upward;
    int64_t Offset, Aligned;
  };
  const Case cases[] = {{true, 3, 4}, {false, 3, 2}, {true, 2, 2}, {false, 4, 4}, {false, -5, 0}, {true, 100, 6}};
  for (const Case& c : cases) EXPECT_EQ(f.E->AlignOffset(c.Upward, c.Offset), c.Aligned) << c.Offset;
  TTextFixture empty;
  EXPECT_EQ(empty.E->AlignOffset(true, 5), 0);
}

TEST(EditorTextReplace, RangeEndsAreAlignedAndWrittenBack) {
  struct Case {
    int64_t From, To;
    const char* Replacement;
    int64_t FromAfter, ToAfter;
    const char* Text;
  };
  const Case cases[] = {
      {1, 3, "X", 1, 4, "aXcd"},        // the end between CR and LF takes the LF along
      {3, 5, "X", 2, 5, "abXd"},        // a start between them moves before the CR
      {5, 3, "X", 5, 2, "abXd"},        // a range given backward keeps its order
      {2, 2, "X", 2, 2, "abX\r\ncd"},   // an empty range receives the replacement
      {0, 2, nullptr, 0, 2, "\r\ncd"},  // without a replacement the range is deleted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TTextFixture f("ab\r\ncd");
    int64_t from = c.From, to = c.To;
    auto replacement = c.Replacement ? Text(c.Replacement) : nullptr;
    f.E->ReplaceRange(from, to, -1, nullptr, true, replacement.get());
    EXPECT_EQ(from, c.FromAfter);
    EXPECT_EQ(to, c.ToAfter);
    EXPECT_EQ(f.Text(), c.Text);
    EXPECT_EQ(f.Undo.UndoCount(), 1);
    f.Undo.Undo();
    EXPECT_EQ(f.Text(), "ab\r\ncd");
  }
  // Nothing to do: no step at all.
  TTextFixture f("ab");
  int64_t from = 1, to = 1;
  f.E->ReplaceRange(from, to, -1, nullptr, true, nullptr);
  EXPECT_EQ(f.Undo.UndoCount(), 0);
}

TEST(EditorTextReplace, RemovedTextGoesToTheReceiverOnePerLine) {
  TTextFixture f("a1 b a2\n a3");
  TVQEditorText& e = *f.E;
  auto receiver = Text("");
  e.BeginReplaceAll(true, false);
  int64_t delta = 0;
  for (const auto& [from, to] : std::vector<std::pair<int64_t, int64_t>>{{0, 2}, {5, 8}, {9, 11}}) {
    int64_t a = from + delta, b = to + delta;
    e.ReplaceRange(a, b, -1, receiver.get(), false, nullptr);
    delta -= to - from;
  }
  e.EndReplaceAll();
  EXPECT_EQ(f.Text(), " b  ");
  EXPECT_EQ(Bytes(*receiver), "a1\r\na2\na3\r\n");  // a match ending in a line break gets no second one
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  auto* step = dynamic_cast<const TVQEditorUndoEdit*>(f.Undo.UndoItem(0));
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->Kind, ekReplaceMatchAll);
  EXPECT_TRUE(step->Cut);
  // A receiver offset puts the text there.
  int64_t a = 0, b = 2;
  e.ReplaceRange(a, b, 0, receiver.get(), false, nullptr);
  EXPECT_EQ(Bytes(*receiver), " b\r\na1\r\na2\na3\r\n");
}

TEST(EditorTextReplace, ReplaceAllKeepsTheSearchRangeOverInsertedText) {
  // "foo yy foo" is the search range; matches at both of its ends are replaced, and text is inserted at its upper
  // end, as a replacement of an empty match would.
  for (bool bracket : {true, false}) {
    SCOPED_TRACE(bracket ? "replace-all" : "single replacements");
    TTextFixture f("xx foo yy foo zz");
    TVQEditorText& e = *f.E;
    e.SelectOffsets(false, 3, 13);
    e.SelectionToSearchRange();
    e.SelectOffsets(false, 0, 0);
    auto bar = Text("barbar");
    if (bracket) e.BeginReplaceAll(false, false);
    int64_t a = 10, b = 13;
    e.ReplaceRange(a, b, -1, nullptr, true, bar.get());
    a = b = 16;
    auto bang = Text("!");
    e.ReplaceRange(a, b, -1, nullptr, true, bang.get());
    a = 3, b = 6;
    e.ReplaceRange(a, b, -1, nullptr, true, bar.get());
    if (bracket) e.EndReplaceAll();
    EXPECT_EQ(f.Text(), "xx barbar yy barbar! zz");
    std::u16string inRange;
    f.Buffer->GetTextBetween(inRange, e.SearchRange->LowOffset(), e.SearchRange->HighOffset());
    EXPECT_EQ(inRange, bracket ? u"barbar yy barbar!" : u"barbar yy barbar");
    EXPECT_EQ(f.Undo.UndoCount(), bracket ? 1 : 3);
    // The insertion flags are back to normal.
    EXPECT_TRUE(e.InsertAtStartMoves);
    EXPECT_FALSE(e.InsertAtEndMoves);
    EXPECT_TRUE(e.InsertMovesAll);
  }
}

TEST(EditorTextReplace, TenThousandEqualReplacementsAreOneStepHoldingTheTextOnce) {
  constexpr int kMatches = 10000;
  std::string text;
  for (int i = 0; i < kMatches; ++i) text += "ab\n";
  TTextFixture f(text);
  TVQEditorText& e = *f.E;
  const std::string long1000(1000, 'x');
  auto replacement = Text(long1000);
  e.BeginReplaceAll(false, false);
  int64_t delta = 0;
  for (int i = 0; i < kMatches; ++i) {
    int64_t a = 3 * i + delta, b = a + 2;
    e.ReplaceRange(a, b, -1, nullptr, true, replacement.get());
    delta += 1000 - 2;
  }
  e.EndReplaceAll();
  EXPECT_EQ(f.Buffer->Size, static_cast<int64_t>(kMatches) * 1001);
  EXPECT_EQ(Bytes(*replacement), long1000);  // the caller's object is untouched
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  // 10,000 copies would be 10 MB; shared, the step stays far below that.
  EXPECT_LT(f.Undo.UndoItem(0)->MemorySize(), int64_t{kMatches} * 1000 / 4);
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), text);
  f.Undo.Redo();
  EXPECT_EQ(f.Buffer->Size, static_cast<int64_t>(kMatches) * 1001);
  EXPECT_EQ(f.E->ParaCount(), kMatches + 1);
}

TEST(EditorTextReplace, ReplaceSelectionSelectsTheReplacement) {
  TTextFixture f(kWords);
  TVQEditorText& e = *f.E;
  e.SelectOffsets(false, 7, 4);  // "two", backward
  f.Undo.Clear();
  auto receiver = Text("");
  auto replacement = Text("TWO!");
  e.ReplaceSelection(replacement.get(), true, receiver.get(), -1);
  EXPECT_EQ(f.Text(), "one TWO! one two one");
  EXPECT_EQ(e.Selection(avMain).StartOffset(), 4);
  EXPECT_EQ(e.Selection(avMain).EndOffset(), 8);
  EXPECT_EQ(e.GetCaretOffset(), 8);
  EXPECT_EQ(Bytes(*receiver), "two\r\n");
  EXPECT_EQ(f.Undo.UndoCount(), 1);
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), kWords);
  // Without a selection the replacement is inserted at the caret; with neither nothing happens.
  e.SelectOffsets(false, 3, 3);
  e.SetCaretOffset(3);
  f.Undo.Clear();
  e.ReplaceSelection(nullptr, true, nullptr, -1);
  EXPECT_EQ(f.Undo.UndoCount(), 0);
  e.ReplaceSelection(replacement.release(), false, nullptr, -1);
  EXPECT_EQ(f.Text(), "oneTWO! two one two one");
  EXPECT_EQ(e.Selection(avMain).LowOffset(), 3);
  EXPECT_EQ(e.Selection(avMain).HighOffset(), 7);
}

}  // namespace

namespace {

// What a replace-all leaves behind, for comparing two ways of running it.
struct TReplaceState {
  std::string Text;
  std::vector<std::pair<int64_t, int>> Paras, Lines;
  int64_t RangeLow = 0, RangeHigh = 0;
  int64_t Caret = 0;
  int CaretLine = 0, CaretColumn = 0;
  int64_t SelLow = 0, SelHigh = 0;
  bool operator==(const TReplaceState&) const = default;
};

TReplaceState StateOf(TTextFixture& F) {
  TVQEditorText& e = *F.E;
  TReplaceState s;
  s.Text = F.Text();
  for (int i = 0; i < e.ParaTableCount; ++i)
    s.Paras.emplace_back(e.ParaEntry(i).Start, static_cast<int>(e.ParaEntry(i).Kind));
  for (int i = 0; i < e.LineCounts[avMain]; ++i)
    s.Lines.emplace_back(e.LineEntry(avMain, i).Start, static_cast<int>(e.LineEntry(avMain, i).Kind));
  s.RangeLow = e.SearchRange->LowOffset();
  s.RangeHigh = e.SearchRange->HighOffset();
  s.Caret = e.ActiveCaret().Offset;
  s.CaretLine = e.ActiveCaret().Line;
  s.CaretColumn = e.ActiveCaret().Column;
  s.SelLow = e.Selection(avMain).LowOffset();
  s.SelHigh = e.Selection(avMain).HighOffset();
  return s;
}

void PrintTo(const TReplaceState& S, std::ostream* Os) {
  *Os << "{text " << S.Text.size() << " bytes, " << S.Paras.size() << " paras, " << S.Lines.size() << " lines, range "
      << S.RangeLow << ".." << S.RangeHigh << ", caret " << S.Caret << " (" << S.CaretLine << ":" << S.CaretColumn
      << "), selection " << S.SelLow << ".." << S.SelHigh << "}";
}

}  // namespace

TEST(EditorTextReplace, ReplaceAllInAStreamSearchRangeEndsAsReplacementsWithTheLayoutKeptAtEachStep) {
  // Without KeepLayout the replacements only move offsets and the layout follows once at the end; with it every
  // replacement updates the tables at once. Both must leave the same text, tables, range and caret, and undo and
  // redo them alike. The matches of "ab" lie in one long line, at the range's ends, and next to line breaks; the
  // replacements grow and shrink the line, delete, insert breaks, and put a CR before an LF.
  std::string line;
  for (int i = 0; i < 400; ++i) line += i % 7 == 0 ? "ab\tword " : "ab word ";
  const std::string text = "ab first\r\n" + line + "ab\nab\r\nxab\rab last ab";
  struct {
    const char* Name;
    std::string Replacement;
    int Wrap;
  } cases[] = {
      {"growing", "a longer text", 0},
      {"shrinking", "a", 0},
      {"deleting", "", 0},
      {"a line break", "\n", 0},
      {"a CR (joining a following LF)", "x\r", 0},
      {"CR LF, wrapped at the width", "\r\n", -1},
      {"growing, wrapped at 30 columns", "a longer text", 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TReplaceState states[2], undone[2], redone[2];
    for (int keep = 0; keep < 2; ++keep) {
      TTextFixture f(text);
      TVQEditorText& e = *f.E;
      e.SetWordWrap(c.Wrap, 0);
      // The range from the first match to the end; the caret in the middle of the long line.
      e.SelectOffsets(false, 0, f.Buffer->Size);
      e.SelectionToSearchRange();
      e.SetCaretOffset(static_cast<int64_t>(text.size() / 2));
      f.Undo.Clear();
      auto replacement = Text(c.Replacement);
      e.BeginReplaceAll(false, keep == 1);
      // Forward, as the search panel replaces: each search starts behind the last replacement.
      int64_t at = 0;
      for (;;) {
        const std::string now = f.Text();
        const size_t p = now.find("ab", static_cast<size_t>(at));
        if (p == std::string::npos || static_cast<int64_t>(p) + 2 > e.SearchRange->HighOffset()) break;
        int64_t a = static_cast<int64_t>(p), b = a + 2;
        e.ReplaceRange(a, b, -1, nullptr, true, replacement.get());
        at = a + static_cast<int64_t>(c.Replacement.size());
      }
      e.EndReplaceAll();
      EXPECT_EQ(f.Undo.UndoCount(), 1);
      states[keep] = StateOf(f);
      f.Undo.Undo();
      undone[keep] = StateOf(f);
      EXPECT_EQ(undone[keep].Text, text);
      f.Undo.Redo();
      redone[keep] = StateOf(f);
    }
    EXPECT_EQ(states[0], states[1]);
    EXPECT_EQ(undone[0], undone[1]);
    EXPECT_EQ(redone[0], redone[1]);
    EXPECT_EQ(states[0].Text, redone[0].Text);
  }
}
