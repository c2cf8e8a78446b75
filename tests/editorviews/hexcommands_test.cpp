// The hex editor's caret and selection commands, the search range, the find ranges handed to the search panel,
// instant search and the word and bytes at the caret.
#include <gtest/gtest.h>

#include "editorviews/HexFixture.h"

using hextest::Counting;
using hextest::THexFixture;

namespace {

// Runs a command from a caret given as "5h1", "5h2" or "5c" and gives where the caret went.
std::string After(THexFixture& F, const std::string& From, const std::function<void(TVQEditorHex&)>& Command) {
  // The number before the pane letter is the offset, and a "2" after it picks the second digit;
  // anything else means the first. The text must contain "h" or "c", as the position found is used
  // unchecked.
  const size_t pane = From.find_first_of("hc");
  F.place(std::stoll(From.substr(0, pane)), From[pane] == 'h', From.size() > pane + 1 && From[pane + 1] == '2');
  Command(F.hex());
  return F.where();
}

}  // namespace

TEST(HexCommands, LeftAndRightStepDigitByDigitInTheHexadecimalPane) {
  THexFixture f(Counting(10));
  struct Case {
    const char* from;
    bool right;
    TCaretMoveFlags flags;
    const char* to;
  };
  // A plain step visits both digits of a byte. With cmWholeUnit the caret goes to a first digit:
  // right from 5h2 gives 6h1, but left from 5h2 gives 4h1 and not 5h1. cmExpandSel also steps by
  // bytes, so that a selection covers whole ones. Offset 10, behind the last byte, is a valid
  // position, and at either end the caret stays where it is.
  const Case cases[] = {
      {"5h1", true, 0, "5h2"},
      {"5h2", true, 0, "6h1"},
      {"6h1", false, 0, "5h2"},
      {"5h2", false, 0, "5h1"},
      {"5h1", true, cmWholeUnit, "6h1"},
      {"5h2", true, cmWholeUnit, "6h1"},
      {"6h1", false, cmWholeUnit, "5h1"},
      {"5h2", false, cmWholeUnit, "4h1"},
      {"0h1", false, 0, "0h1"},
      {"10h1", true, 0, "10h1"},
      {"9h2", true, 0, "10h1"},
      {"0h2", false, 0, "0h1"},
      {"5c", true, 0, "6c"},
      {"5c", false, 0, "4c"},
      {"0c", false, 0, "0c"},
      {"10c", true, 0, "10c"},
      {"5h1", true, cmExpandSel, "6h1"},
      {"6h1", false, cmExpandSel, "5h1"},
  };
  for (const Case& c : cases) {
    const auto command = [&](TVQEditorHex& h) { c.right ? h.CaretRight(c.flags) : h.CaretLeft(c.flags); };
    EXPECT_EQ(After(f, c.from, command), c.to) << c.from << (c.right ? " right" : " left") << " flags " << int(c.flags);
  }
}

TEST(HexCommands, UpDownHomeAndEndBySixteenBytesARow) {
  THexFixture f(Counting(40), 43, 10);
  // 40 bytes make two full rows and a last one of 8 bytes, 32 to 39, with offset 40 behind it.
  f.hex().SetBytesPerRow(16);
  struct Case {
    const char* from;
    const char* command;
    TCaretMoveFlags flags;
    const char* to;
  };
  // Down from 30 would give 46 and is limited to 40, but from the last row the caret does not move
  // at all. End stops on byte 15 in a full row, because 16 already belongs to the next one; in the
  // short last row it goes behind the last byte, to 40. Home by page keeps the column: 21 is
  // column 5 of row 1 and goes to 5 in the top row.
  const Case cases[] = {
      {"20h2", "down", 0, "36h2"},
      {"30c", "down", 0, "40c"},
      {"34h1", "down", 0, "34h1"},  // the last row
      {"20c", "up", 0, "4c"},
      {"4h2", "up", 0, "4h2"},
      {"36c", "up", 0, "20c"},
      {"3c", "end", 0, "15c"},
      {"35c", "end", 0, "40c"},
      {"3h2", "end", cmWholeText, "40h1"},
      {"21c", "home", 0, "16c"},
      {"21h2", "home", cmWholeText, "0h1"},
      {"21c", "home", cmWholePage, "5c"},
      {"5c", "end", cmWholePage, "40c"},
  };
  for (const Case& c : cases) {
    const std::string command = c.command;
    const auto run = [&](TVQEditorHex& h) {
      if (command == "down") h.CaretDown(c.flags);
      if (command == "up") h.CaretUp(c.flags);
      if (command == "home") h.CaretHome(c.flags);
      if (command == "end") h.CaretEnd(c.flags);
    };
    EXPECT_EQ(After(f, c.from, run), c.to) << c.from << " " << c.command;
  }
  // A single row that is not full also lets End go behind its last byte.
  THexFixture small(Counting(10));
  small.hex().SetBytesPerRow(16);
  EXPECT_EQ(After(small, "3c", [](TVQEditorHex& h) { h.CaretEnd(0); }), "10c");
}

TEST(HexCommands, PageMovesGoToTheViewsEdgeFirstThenScrollAPage) {
  THexFixture f(Counting(800), 43, 10);  // 8 bytes a row, 10 rows visible
  TVQEditorHex& h = f.hex();
  // Row 2, column 3. The page moves below change the row and keep column 3, as the "+ 3" in each
  // expected offset shows.
  f.place(2 * 8 + 3, true);
  h.CaretDown(cmWholePage);  // to the last visible row
  EXPECT_EQ(h.GetCaretOffset(), 9 * 8 + 3);
  EXPECT_EQ(h.TopRow[avMain], 0);
  h.CaretDown(cmWholePage);  // then a page down, the view along
  EXPECT_EQ(h.GetCaretOffset(), 19 * 8 + 3);
  EXPECT_EQ(h.TopRow[avMain], 10);
  // With cmScrollAlong the view and the caret move together by the 10 visible rows: top row 10 to
  // 20, caret row 19 to 29.
  h.CaretDown(cmWholePage | cmScrollAlong);
  EXPECT_EQ(h.GetCaretOffset(), 29 * 8 + 3);
  EXPECT_EQ(h.TopRow[avMain], 20);
  h.CaretUp(cmWholePage);  // to the top row
  EXPECT_EQ(h.GetCaretOffset(), 20 * 8 + 3);
  h.CaretUp(cmScrollAlong);
  EXPECT_EQ(h.GetCaretOffset(), 19 * 8 + 3);
  EXPECT_EQ(h.TopRow[avMain], 19);
  // Scrolling leaves the caret behind in row 19. CaretIntoView then brings it to the nearest
  // visible row, here the top one, in the same column.
  h.ScrollToRow(avMain, 50);
  h.CaretIntoView();
  EXPECT_EQ(h.GetCaretOffset(), 50 * 8 + 3);
  // The caret goes to the start of the following row, 51 * 8 = 408, and gives up its column.
  h.NewLine();
  EXPECT_EQ(h.GetCaretOffset(), 51 * 8);
}

TEST(HexCommands, ExpandSelFollowsTheCaretAndOtherMovesCollapseTheSelection) {
  THexFixture f(Counting(100));
  TVQEditorHex& h = f.hex();
  f.place(10, true);
  // The start stays at 10 while the end follows the caret: two steps right give 12, and one row of
  // 8 bytes down gives 20.
  h.CaretRight(cmExpandSel);
  h.CaretRight(cmExpandSel);
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{10}, int64_t{12}));
  h.CaretDown(cmExpandSel);
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{10}, int64_t{20}));
  h.CaretLeft(0);
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{19}, int64_t{19}));  // collapsed to the caret (on byte 19's second digit)
  h.SelectOffsets(false, 30, 25);
  h.Options.Include(editPersistentSelection);
  h.CaretRight(0);
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{25}, int64_t{30}));  // a persistent selection stays
}

TEST(HexCommands, SelectFullParasExpandSelectionAndSelectFullUnits) {
  THexFixture f(Counting(64));
  TVQEditorHex& h = f.hex();
  h.SetBytesPerRow(16);
  struct Case {
    int64_t start, end, newStart, newEnd;
  };
  // Both ends move outward to row borders and the direction is kept, so 20..5 becomes 32..0. An
  // end already on a border stays, as 64 does. An empty selection inside a row grows to that row,
  // but one at a row start, like 16..16, stays empty.
  const Case rows[] = {{5, 20, 0, 32}, {20, 5, 32, 0}, {16, 16, 16, 16}, {5, 5, 0, 16}, {60, 64, 48, 64}};
  for (const Case& c : rows) {
    h.SelectOffsets(false, c.end, c.start);
    h.SelectFullParas();
    EXPECT_EQ(f.sel(), std::make_pair(c.newStart, c.newEnd)) << c.start << ".." << c.end;
  }
  // With false the caret takes over an end: before the selection it pairs with the far end, giving
  // 20..5, and inside it the start is kept, giving 10..15. The caret also drops back to the first
  // digit of its byte.
  h.SelectOffsets(false, 20, 10);
  f.place(5, true, true);
  h.ExpandSelection(false, false);
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{20}, int64_t{5}));
  EXPECT_EQ(f.where(), "5h1");
  h.SelectOffsets(false, 20, 10);
  f.place(15, true);
  h.ExpandSelection(false, false);
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{10}, int64_t{15}));
  h.SelectOffsets(false, 20, 10);
  f.place(5, true);
  // With true the start stays fixed even when the caret lies before it, so 10..20 with the caret
  // at 5 turns round to 10..5.
  h.ExpandSelection(true, false);
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{10}, int64_t{5}));
  f.place(7, true, true);
  h.SelectFullUnits(true);
  EXPECT_EQ(f.where(), "7h1");
  h.SelectAll();
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{0}, int64_t{64}));
}

TEST(HexCommands, TheSearchRangeTakesTheSelectionAndIsClearedToNothing) {
  THexFixture f(Counting(64));
  TVQEditorHex& h = f.hex();
  h.SelectOffsets(false, 30, 10);
  h.SelectionToSearchRange();
  EXPECT_TRUE(h.HasSearchRange());
  EXPECT_EQ(h.SearchRange->StartOffset, 10);
  EXPECT_EQ(h.SearchRange->EndOffset, 30);
  h.SetSearchRange(THexSelectionRange(40, 50));
  EXPECT_EQ(h.SearchRange->Lower(), 40);
  h.ClearSearchRange();
  EXPECT_FALSE(h.HasSearchRange());
  // Clearing resets the range to zero but leaves the object in place, so SearchRange can still be
  // read; HasSearchRange tells whether it counts.
  EXPECT_EQ(h.SearchRange->StartOffset, 0);
}

TEST(HexCommands, FindRangesForTheSearchPanel) {
  THexFixture f(Counting(1000));
  TVQEditorHex& h = f.hex();
  // The offsets start at -1, which is no valid offset, so a value the call fails to set shows up
  // in the comparison.
  struct TOut {
    bool inRange = false, canWrap = false;
    int64_t to = -1, from = -1, stop = -1, start = -1;
  };
  // The in-range flag goes both ways: it asks for a search in the selection and comes back false
  // when there is nothing to limit the search to.
  auto first = [&](bool Backward, bool Skip, bool InRange) {
    TOut o;
    o.inRange = InRange;
    h.GetFindFirstRange(Backward, Skip, false, o.inRange, o.canWrap, o.to, o.from, o.stop, o.start);
    return o;
  };
  // Without a selection: from the caret to the end (or the start).
  f.place(300, true);
  TOut o = first(false, false, false);
  // start and stop bound the coming pass, while from and to span the whole range in search
  // direction. Wrapping is possible because the bytes before 300 are not covered by this pass.
  EXPECT_EQ(std::tie(o.start, o.stop, o.from, o.to, o.canWrap), std::make_tuple(300, 1000, 0, 1000, true));
  o = first(true, false, true);  // "in selection" without one: cleared
  EXPECT_FALSE(o.inRange);
  EXPECT_EQ(std::tie(o.start, o.stop, o.from, o.to, o.canWrap), std::make_tuple(300, 0, 1000, 0, true));
  // A forward selection 300..340 with the caret at its end: skipping it starts behind it.
  h.SelectOffsets(false, 340, 300);
  f.place(340, true);
  // Skipping starts on the side of the selection the search moves towards: 340 forward, 300
  // backward. Without skipping it starts on the opposite side, so the selected bytes are searched
  // too.
  EXPECT_EQ(first(false, true, false).start, 340);
  EXPECT_EQ(first(false, false, false).start, 300);
  EXPECT_EQ(first(true, true, false).start, 300);
  EXPECT_EQ(first(true, false, false).start, 340);
  // In the selection: it becomes the search range and limits the pass.
  o = first(false, false, true);
  EXPECT_TRUE(o.inRange);
  EXPECT_TRUE(h.HasSearchRange());
  // No wrapping here, since the pass already covers the whole range from 300 to 340.
  EXPECT_EQ(std::tie(o.start, o.stop, o.from, o.to, o.canWrap), std::make_tuple(300, 340, 300, 340, false));
  // A search range 100..200 with the caret inside it and no selection.
  h.ClearSelection();
  h.SetSearchRange(THexSelectionRange(100, 200));
  f.place(150, true);
  o = first(false, false, true);
  EXPECT_EQ(std::tie(o.start, o.stop, o.from, o.to, o.canWrap), std::make_tuple(150, 200, 100, 200, true));
  o = first(true, false, true);
  EXPECT_EQ(std::tie(o.start, o.stop, o.from, o.to, o.canWrap), std::make_tuple(150, 100, 200, 100, true));
  // The start of the first pass is remembered, so that a wrapped pass can end there.
  EXPECT_EQ(h.FindStart, 150);

  TOut p;
  p.inRange = true;
  // Unlike the first range, this one ignores the caret at 150 and runs over the whole search
  // range, from its upper end down.
  h.GetFindPreviousRange(p.start, p.stop, false, p.inRange, false, p.to, p.from);
  EXPECT_EQ(std::tie(p.start, p.stop, p.from, p.to), std::make_tuple(200, 100, 200, 100));
  h.GetFindNextRange(p.start, p.stop, false, p.inRange, false, p.to, p.from);
  EXPECT_EQ(std::tie(p.start, p.stop, p.from, p.to), std::make_tuple(100, 200, 100, 200));
  EXPECT_FALSE(h.FindWrapped);
  h.FindStart = 170;
  h.GetFindNextRange(p.start, p.stop, false, p.inRange, true, p.to, p.from);  // the wrapped pass stops where it began
  EXPECT_EQ(std::tie(p.start, p.stop), std::make_tuple(100, 170));
  EXPECT_TRUE(h.FindWrapped);
  // Without the range flag the search range is dropped and the pass covers all 1000 bytes.
  p.inRange = false;
  h.GetFindPreviousRange(p.start, p.stop, false, p.inRange, false, p.to, p.from);
  EXPECT_EQ(std::tie(p.start, p.stop, p.from, p.to), std::make_tuple(1000, 0, 1000, 0));
  EXPECT_FALSE(h.HasSearchRange());
  int64_t a = 0, b = 0;
  EXPECT_FALSE(h.ContinueFindNext(a, b));
  EXPECT_FALSE(h.ContinueFindPrevious(a, b));
}

TEST(HexCommands, InstantSearchFindsTheWordAtTheCaretInAnyCase) {
  // The three words lie at 3..6, 10..13 and 17..20. Each search starts from the word at the caret
  // or from the selection and passes over that occurrence itself.
  THexFixture f("xx abc yy ABC zz aBc.");
  TVQEditorHex& h = f.hex();
  f.place(4, false);  // inside the first "abc"
  h.InstantSearch(false);
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{10}, int64_t{13}));
  EXPECT_EQ(h.GetCaretOffset(), 13);
  h.InstantSearch(false);  // the selection is searched now
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{17}, int64_t{20}));
  h.InstantSearch(true);
  // A match found backward is selected backward, with its start at 13 and its end and the caret at
  // 10, where the next search upward goes on.
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{13}, int64_t{10}));
  EXPECT_EQ(h.GetCaretOffset(), 10);
  f.place(20, false);  // on the "." after the last word: the word before it
  // Without this the selection of the last match would be searched instead of the word at the
  // caret.
  h.ClearSelection();
  h.InstantSearch(true);
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{13}, int64_t{10}));
  f.place(2, false);  // between "xx" and the space: "xx" occurs once, nothing found
  h.ClearSelection();
  h.InstantSearch(false);
  EXPECT_FALSE(h.HasSelection());
}

TEST(HexCommands, TheWordAndTheBytesAtTheCaret) {
  // The length is given explicitly: "word_9" takes offsets 3 to 8, the space is at 9 and the
  // semicolon at 10.
  THexFixture f(std::string("ab\x01word_9 ;", 11));
  TVQEditorHex& h = f.hex();
  std::u16string word;
  std::string bytes;
  f.place(5, true);
  EXPECT_TRUE(h.WordAtCaret(false, word));
  EXPECT_EQ(word, u"word_9");
  EXPECT_TRUE(h.GetSearchBytes(bytes));
  EXPECT_EQ(bytes, "word_9");
  h.SelectOffsets(false, 5, 1);  // "b\x01wo": not all word characters
  // The selection is used as the word only if it consists of word characters; here the byte 01 in
  // it makes the call fall back to the whole word at the caret. GetSearchBytes has no such
  // condition and returns the selected bytes as they are.
  EXPECT_TRUE(h.WordAtCaret(true, word));
  EXPECT_EQ(word, u"word_9");
  EXPECT_TRUE(h.GetSearchBytes(bytes));
  EXPECT_EQ(bytes, std::string("b\x01wo", 4));
  TVQEditorDataPtr copy = h.CopySelectionData();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Size, 4);
  // Offsets 3 to 6 are all word characters, so the selected part is returned and not extended to
  // "word_9".
  h.SelectOffsets(false, 7, 3);
  EXPECT_TRUE(h.WordAtCaret(true, word));
  EXPECT_EQ(word, u"word");
  h.ClearSelection();
  f.place(10, true);  // after " ;": no word
  EXPECT_FALSE(h.WordAtCaret(false, word));
  EXPECT_EQ(h.CopySelectionData(), nullptr);
  THexFixture empty("");
  // An empty buffer has no byte at the caret, and both calls must report failure.
  EXPECT_FALSE(empty.hex().WordAtCaret(false, word));
  EXPECT_FALSE(empty.hex().GetSearchBytes(bytes));
}
