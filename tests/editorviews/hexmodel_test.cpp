// The hex editor model: new editors, the central caret move, how carets, selections, the search range and the
// remembered positions follow the buffer's deletions, insertions, replacements and reloads, and the alternate view.
#include <gtest/gtest.h>

#include "editorviews/HexFixture.h"

using hextest::Counting;
using hextest::THexFixture;

// Drives the hex editor model by direct calls and buffer edits, with no key or mouse events. Each
// test builds its own fixture, sets carets or ranges by byte offset, changes the buffer, and reads
// the moved positions back. where() condenses the caret into its offset plus "c" for the character
// pane, or "h1" or "h2" for the first or second digit in the hexadecimal pane. The rules differ by
// kind of position: a caret, a range end and a remembered position at the same offset can react
// differently to the same edit.
TEST(HexModel, AnEmptyBufferHasOneRowAndEveryCaretAtZero) {
  THexFixture f("");
  TVQEditorHex& h = f.hex();
  EXPECT_EQ(h.LastRow(avMain), 0);
  f.place(5, true);
  EXPECT_EQ(f.where(), "0h1");
  h.CaretEnd(cmWholeText);
  h.CaretDown(0);
  h.CaretRight(0);
  EXPECT_EQ(h.GetCaretOffset(), 0);
  TVQHexView alternate(f.view, nullptr);
  EXPECT_EQ(h.GetViewCaretOffset(avAlternate), 0);
}

TEST(HexModel, ANewEditorStandsInTheCharacterPaneAndTabSwitchesPanes) {
  TVQHexView bare;  // no window, no buffer: the construction presets
  bare.InitEditor();
  TVQEditorHex& h = bare.Hex();
  EXPECT_FALSE(h.CaretInHexPane());
  EXPECT_EQ(h.BytesPerRow[avMain], 8);
  EXPECT_EQ(h.HexWidth[avMain], 25);
  EXPECT_EQ(h.CharWidth[avMain], 8);
  // 10 cells of address and its two spaces, 25 for the digits (8 × 3 plus one group gap) and 8
  // characters: 10 + 25 + 8 = 43.
  EXPECT_EQ(h.RowWidth[avMain], 43);
  EXPECT_TRUE(h.Options.Contains(editCtrlScroll));

  THexFixture f(Counting(32));
  f.place(3, false);
  f.hex().SetCaretNibble(true);  // the character pane has no digits
  EXPECT_EQ(f.where(), "3c");
  f.hex().Tab(false);
  EXPECT_EQ(f.where(), "3h1");
  f.hex().SetCaretNibble(true);
  EXPECT_EQ(f.where(), "3h2");
  f.hex().Tab(false);
  EXPECT_EQ(f.where(), "3c");
  f.hex().MoveCaret(false, true, avMain, 4);
  EXPECT_EQ(f.where(), "4c");
  f.hex().MoveCaret(true, true, avMain, 1000);  // clamped to the size
  // Bytes end at 31, so 32 is the place behind the last byte, which a caret may take in order to
  // append.
  EXPECT_EQ(f.caret().Offset, 32);
}

TEST(HexModel, UndoPutsTheCaretBackIntoItsPaneAndDigit) {
  THexFixture f(Counting(32));
  f.place(3, true, true);
  // Drops the step made by the placement; otherwise the loop below would undo that too and leave
  // the caret where it stood before 3h2.
  f.undo.Clear();
  f.hex().Tab(false);
  f.hex().CaretRight(0);
  EXPECT_EQ(f.where(), "4c");
  ASSERT_GT(f.undo.UndoCount(), 0);
  while (f.undo.UndoCount() > 0) f.undo.Undo();
  EXPECT_EQ(f.where(), "3h2");
}

// Each kept position against one edit of a 100-byte buffer.
TEST(HexModel, CaretsFollowDeletionsInsertionsAndReplacements) {
  struct Case {
    const char* edit;  // "del", "ins" or "rep"
    int64_t offset, oldLength, newLength, caret, expected;
  };
  // Deleting 10..20 pulls a caret at 25 back by 10 and one at 15 to the start, 10. An insertion at
  // the caret pushes it along, 10 to 14. When 10..14 becomes 2 bytes, carets at 10, 12 and 14 all
  // land behind the new bytes, at 12, and 20 becomes 18.
  const Case cases[] = {
      {"del", 10, 10, 0, 25, 15}, {"del", 10, 10, 0, 15, 10}, {"del", 10, 10, 0, 10, 10}, {"del", 10, 10, 0, 5, 5},
      {"ins", 10, 0, 4, 10, 14},  {"ins", 10, 0, 4, 9, 9},    {"ins", 10, 0, 4, 11, 15},  {"rep", 10, 4, 2, 12, 12},
      {"rep", 10, 4, 2, 20, 18},  {"rep", 10, 4, 2, 10, 12},  {"rep", 10, 4, 2, 14, 12},  {"rep", 10, 4, 6, 9, 9},
  };
  for (const Case& c : cases) {
    THexFixture f(Counting(100));
    // The second digit is chosen because a caret rebuilt from its offset alone would fall back to
    // the first digit, and the check below would notice.
    f.place(c.caret, true, true);
    TVQEditorData& d = *f.buffer;
    if (std::string(c.edit) == "del")
      d.DeleteBetween(c.offset, c.offset + c.oldLength);
    else if (std::string(c.edit) == "ins")
      d.InsertBytesAt(std::string(static_cast<size_t>(c.newLength), 'x'), c.newLength, c.offset);
    else
      d.ReplaceWithBytesBetween(std::string(static_cast<size_t>(c.newLength), 'x'), c.offset, c.offset + c.oldLength);
    EXPECT_EQ(f.caret().Offset, c.expected) << c.edit << " at " << c.offset << ", caret " << c.caret;
    EXPECT_TRUE(f.caret().InHexPane && f.caret().SecondNibble) << "pane and digit stay";
  }
}

TEST(HexModel, SelectionsAndTheSearchRangeFollowInsertions) {
  struct Case {
    int64_t start, end, newStart, newEnd;
  };
  // 4 bytes inserted at 10: bytes inserted at either end of a range stay outside it.
  const Case cases[] = {{10, 20, 14, 24}, {5, 10, 5, 10},   {5, 15, 5, 19},
                        {20, 10, 24, 14}, {10, 10, 14, 14}, {3, 3, 3, 3}};
  for (const Case& c : cases) {
    THexFixture f(Counting(100));
    // The caret end comes first and the anchor second, so the case {20, 10} is a backward
    // selection; its order must survive the edit.
    f.hex().SelectOffsets(false, c.end, c.start);
    f.hex().SearchRange->Set(c.start, c.end);
    f.buffer->InsertBytesAt("abcd", 4, 10);
    EXPECT_EQ(f.sel(), std::make_pair(c.newStart, c.newEnd)) << c.start << ".." << c.end;
    EXPECT_EQ(f.hex().SearchRange->StartOffset, c.newStart);
    EXPECT_EQ(f.hex().SearchRange->EndOffset, c.newEnd);
  }
}

TEST(HexModel, ReplacementsMoveRangeEndsInsideToTheReplacementsStart) {
  THexFixture f(Counting(100));
  // Unlike a caret, which goes behind the replacement, a range end inside the replaced bytes goes
  // to their start: 12 becomes 10, while 5 lies in front and stays.
  f.hex().SelectOffsets(false, 12, 5);  // the caret end lies inside the replaced bytes 10..14
  f.buffer->ReplaceWithBytesBetween("xy", 10, 14);
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{5}, int64_t{10}));
  f.hex().SelectOffsets(false, 50, 12);
  f.buffer->ReplaceWithBytesBetween("xyz", 10, 14);  // 4 bytes become 3: the end behind moves by -1
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{10}, int64_t{49}));
}

TEST(HexModel, RememberedPositionsMoveOnlyWhenStrictlyBehindAnInsertion) {
  THexFixture f(Counting(100));
  f.place(10, false);
  f.hex().RememberEditPos();  // history entry at 10
  f.place(40, false);
  f.hex().RememberEditPos();  // and at 40
  // The anchor sits exactly at the insertion offset, where a live caret would move to 14 but a
  // remembered position stays at 10.
  f.hex().MouseAnchor = std::make_unique<THexCaretPos>(false, false, 10);
  f.buffer->InsertBytesAt("abcd", 4, 10);
  ASSERT_GE(f.hex().EditPositionCount(avMain), 2);
  EXPECT_EQ(OffsetOf(f.hex().EditPosition(avMain, 0)), 10);
  EXPECT_EQ(OffsetOf(f.hex().EditPosition(avMain, 1)), 44);
  EXPECT_EQ(OffsetOf(*f.hex().MouseAnchor), 10);
  // 15 bytes go: the entry at 10 lies inside them and falls to 5, and the one at 44 moves to 29.
  f.buffer->DeleteBetween(5, 20);
  EXPECT_EQ(OffsetOf(f.hex().EditPosition(avMain, 0)), 5);
  EXPECT_EQ(OffsetOf(f.hex().EditPosition(avMain, 1)), 29);
}

TEST(HexModel, AReloadWithFewerBytesClampsCaretsAndEmptiesSelections) {
  // Declared before the fixture so that it is destroyed after it: the editor still has this buffer
  // attached when the test ends.
  TVQEditorDataBufferedPtr fewer = TVQEditorDataBuffered::CreateFromBytes(Counting(20));
  THexFixture f(Counting(100));
  TVQHexView alternate(f.view, nullptr);
  f.place(90, true, true);
  f.hex().SelectOffsets(false, 90, 60);
  f.hex().SelectOffsetsInView(false, avAlternate, 30, 20);
  // 15 fits into the new 20 bytes, so this caret must survive the reload while the main one is
  // clamped.
  f.hex().SetViewCaretOffset(avAlternate, 15);
  f.hex().SelectionToSearchRange();
  ASSERT_GT(f.undo.UndoCount(), 0);
  f.hex().SetData(fewer.get());  // the old content goes, the new one is attached as a whole
  EXPECT_EQ(f.where(), "20h1");  // the end, first digit, pane kept
  EXPECT_EQ(f.hex().GetViewCaretOffset(avAlternate), 15);
  // Both ends, 60 and 90, are clamped to 20, which leaves an empty selection at the end.
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{20}, int64_t{20}));
  EXPECT_TRUE(f.hex().ViewSelection(avAlternate).Empty());
  EXPECT_TRUE(f.hex().SearchRange->Empty());
  // Remembered edit positions are dropped by a reload, not clamped as the carets are.
  EXPECT_EQ(f.hex().EditPositionCount(avMain), 0);
  EXPECT_EQ(f.undo.UndoCount(), 0);  // the steps belonged to the old content
}

TEST(HexModel, TheFirstAlternateViewStartsOneScreenBelowWithTheMainCaretAndSelection) {
  THexFixture f(Counting(1000), 43, 10);
  f.hex().ScrollToRow(avMain, 20);
  // Offset 170 is in row 21 (170 / 8), inside the ten rows shown from row 20.
  f.place(170, true, true);
  f.hex().SelectOffsets(false, 170, 165);
  {
    TVQHexView alternate(f.view, nullptr);
    TVQEditorHex& h = f.hex();
    // The main view shows rows 20 to 29, so the alternate one begins at row 30.
    EXPECT_EQ(h.TopRow[avAlternate], h.TopRow[avMain] + h.VisibleRows[avMain]);
    EXPECT_TRUE(h.ViewCaret(avAlternate).Equals(h.ViewCaret(avMain)));
    EXPECT_EQ(h.ViewSelection(avAlternate).StartOffset, 165);
    EXPECT_EQ(h.ViewSelection(avAlternate).EndOffset, 170);
    EXPECT_EQ(h.CoupledBytesPerRow, h.BytesPerRow[avMain]);
    // The views are independent: moving the alternate caret leaves the main one.
    h.SetViewCaretOffset(avAlternate, 500);
    EXPECT_EQ(h.GetViewCaretOffset(avMain), 170);
  }
  // Leaving the block destroyed the alternate view; the model must have let go of its pointer and
  // made the main view active.
  EXPECT_EQ(f.hex().Views[avAlternate], nullptr);
  EXPECT_EQ(f.hex().GetOtherCaret(), nullptr);
  EXPECT_EQ(f.hex().ActiveView, avMain);
}

TEST(HexModel, TheKeptDataOfAnOperationIsTheDeletedBytes) {
  THexFixture f(Counting(100));
  f.hex().KeepDeletedData = true;
  f.buffer->DeleteBetween(10, 14);
  ASSERT_NE(f.hex().KeptData, nullptr);
  ByteString kept;
  f.hex().KeptData->GetBytesBetween(kept, 0, f.hex().KeptData->Size);
  EXPECT_EQ(kept, Counting(14).substr(10));
  // The request covers a single operation: the deletion clears the flag, so it has to be set again
  // before the next one.
  EXPECT_FALSE(f.hex().KeepDeletedData);
}

TEST(HexModel, LoadedBytesAreAppendedWithoutMovingTheCaret) {
  THexFixture f("");
  TVQEditorDataPtr more = TVQEditorDataBuffered::CreateFromBytes(Counting(100));
  f.buffer->LoadAppendData(more);
  EXPECT_EQ(f.hex().DataSize(), 100);
  // An ordinary insertion at 0 would have pushed this caret to 100; loading must leave it in
  // place.
  EXPECT_EQ(f.hex().GetCaretOffset(), 0);
  // Row 12 holds the last four bytes, 96 to 99.
  EXPECT_EQ(f.hex().LastRow(avMain), 12);
  f.view.Record = true;
  f.view.repaint();
  f.view.Record = false;
  const auto texts = f.view.Texts();
  // 0x48 is 72, the start of row 9, so rows that exist only since the append are painted.
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"00000048  "), texts.end());
}

TEST(HexModel, AClonedEditorSharesTheBufferWithoutObservingIt) {
  THexFixture f(Counting(50));
  f.hex().SetBytesPerRow(10);
  f.hex().SetExtraSpacing(2, 1, 1);
  // Declared before the clone, so the clone is destroyed while its view still exists.
  TVQHexView other;
  std::unique_ptr<TVQViewableEditor> clone = f.hex().CloneForView(&other);
  auto& c = static_cast<TVQEditorHex&>(*clone);
  EXPECT_EQ(c.Data, f.buffer.get());
  // The original editor stays the buffer's observer, although the clone points to the same data.
  EXPECT_EQ(f.buffer->Observer, static_cast<IVQLinearEditor*>(&f.hex()));
  // The fixed row length of 10 is not handed on, unlike the options and the extra spacing.
  EXPECT_EQ(c.FixedBytesPerRow, 0);
  EXPECT_EQ(c.Options, f.hex().Options);
  EXPECT_EQ(c.ExtraFontHeight, 2);  // the same resolution: nothing to rescale
  EXPECT_EQ(c.ExtraLineSpacing, 1);
  EXPECT_EQ(c.ExtraFontWidth, 1);
}
