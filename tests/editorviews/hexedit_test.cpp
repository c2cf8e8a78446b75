// The hex editor's editing commands: deleting, letter case, duplicating, moving and swapping selections, dropping,
// inserting strings in the buffer's format, and the replace operations of the search panel; each with its undo.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editorviews/HexFixture.h"
#include "support/TestFolders.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditFile.h"

using hextest::Counting;
using hextest::THexFixture;

namespace {

// The range end is exclusive, and a negative To stands for the end of the data, which is looked up
// at each call and so follows earlier edits.
std::string Bytes(TVQEditorHex& H, int64_t From = 0, int64_t To = -1) {
  ByteString b;
  H.Data->GetBytesBetween(b, From, To < 0 ? H.Data->Size : To);
  return b;
}

}  // namespace

TEST(HexEdit, DeletingBytesRowsAndTheSelection) {
  THexFixture f(Counting(24));  // 8 bytes a row
  // The caret is on the second digit of byte 5, yet Backspace removes a whole byte, the one before
  // it, and puts the caret on a first digit: 04 is gone and 05 moves to offset 4.
  f.place(5, true, true);
  f.hex().Backspace();
  EXPECT_EQ(f.hex().DataSize(), 23);
  EXPECT_EQ(Bytes(f.hex(), 3, 5), std::string("\x03\x05"));
  EXPECT_EQ(f.where(), "4h1");
  // Both deletes act at offset 4, where the next byte moves up each time: first 05 goes, then 06,
  // and 07 follows 03.
  f.hex().DeleteChar();
  f.hex().DeleteChar();
  EXPECT_EQ(Bytes(f.hex(), 3, 5), std::string("\x03\x07"));
  f.undo.Undo();  // the two deletes are one step
  EXPECT_EQ(Bytes(f.hex(), 3, 6), std::string("\x03\x05\x06"));
  f.undo.Undo();
  EXPECT_EQ(Bytes(f.hex()), Counting(24));

  f.place(9, true);
  f.hex().DeleteLine();  // row 1: bytes 8 to 15
  EXPECT_EQ(Bytes(f.hex()), Counting(8) + Counting(24).substr(16));
  // Only 16 bytes are left, so offset 16 is the empty row 2 and there is nothing to delete.
  f.place(16, true);  // the empty last row
  f.hex().DeleteLine();
  EXPECT_EQ(f.hex().DataSize(), 16);

  // The start 5 lies behind the end 2, a backward selection. Bytes 2 to 4 are deleted all the
  // same, and the undo brings back the direction as well.
  f.hex().SelectOffsets(false, 2, 5);
  f.hex().DeleteSelection();
  EXPECT_EQ(Bytes(f.hex(), 0, 3), std::string("\x00\x01\x05", 3));
  EXPECT_FALSE(f.hex().HasSelection());
  f.undo.Undo();
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{5}, int64_t{2}));

  f.place(0, true);
  f.hex().Backspace();  // nothing before offset 0
  f.place(f.hex().DataSize(), true);
  f.hex().DeleteChar();  // nor at the end
  EXPECT_EQ(f.hex().DataSize(), 16);
}

TEST(HexEdit, LetterCaseOfTheSelectionOrTheCaretsRow) {
  const std::string text = "abcdEFGHijklmnop";  // two rows
  THexFixture f(text);
  // Offset 11 is in the second row, so bytes 8 to 15 are converted and the first row keeps its
  // lower case letters.
  f.place(11, false);
  f.hex().ConvertUppercase();  // the caret's row, the caret stays
  EXPECT_EQ(Bytes(f.hex()), "abcdEFGHIJKLMNOP");
  EXPECT_EQ(f.where(), "11c");
  EXPECT_FALSE(f.hex().HasSelection());
  // This differs from DeleteLine and a cut, which take the row even from its start.
  f.place(8, false);  // a row start without a selection: nothing
  f.hex().ConvertLowercase();
  EXPECT_EQ(Bytes(f.hex()), "abcdEFGHIJKLMNOP");
  // Offsets 2 to 5 hold "cdEF", which becomes "CDef". The selection and the caret at its end
  // outlast the conversion.
  f.hex().SelectOffsets(false, 6, 2);
  f.hex().ConvertInvertCase();
  EXPECT_EQ(Bytes(f.hex()), "abCDefGHIJKLMNOP");
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{2}, int64_t{6}));
  EXPECT_EQ(f.caret().Offset, 6);
  f.undo.Undo();
  EXPECT_EQ(Bytes(f.hex()), "abcdEFGHIJKLMNOP");
}

TEST(HexEdit, DuplicatingRowsAndSelections) {
  THexFixture f(Counting(12));
  f.place(3, true);
  // The copy goes in as a row of its own, and the caret moves with it to the same column: 3 + 8 =
  // 11.
  f.hex().DuplicateLine();
  EXPECT_EQ(Bytes(f.hex()), Counting(8) + Counting(8) + Counting(12).substr(8));
  EXPECT_EQ(f.caret().Offset, 11);
  f.undo.Undo();
  EXPECT_EQ(Bytes(f.hex()), Counting(12));

  f.hex().SelectOffsets(false, 4, 2);
  // A position is given as pane, second digit and offset. The source 2..4 lies before the target,
  // so inserting at 10 does not move it; the two new bytes end up selected, with the caret behind
  // them.
  THexCaretPos target(true, false, 10);
  f.hex().DuplicateSelection(&target);
  EXPECT_EQ(Bytes(f.hex()), Counting(10) + std::string("\x02\x03", 2) + Counting(12).substr(10));
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{10}, int64_t{12}));
  EXPECT_EQ(f.caret().Offset, 12);
}

TEST(HexEdit, MovingASelectionAndNotOntoItself) {
  THexFixture f(Counting(16));
  // The targets are the start, the middle and the end of the selection 4..7. In all three cases
  // the data stays as it is, and the selection stays in place for the move to 12 below.
  for (int64_t onto : {4, 5, 7}) {
    f.hex().SelectOffsets(false, 7, 4);
    THexCaretPos target(true, false, onto);
    f.hex().MoveSelection(&target);
    EXPECT_EQ(Bytes(f.hex()), Counting(16)) << onto;
  }
  THexCaretPos later(true, false, 12);
  f.hex().MoveSelection(&later);
  const std::string moved =
      Counting(4) + Counting(12).substr(7) + std::string("\x04\x05\x06") + Counting(16).substr(12);
  EXPECT_EQ(Bytes(f.hex()), moved);
  // The target counts in offsets before the move. Taking out three bytes ahead of it shifts it to
  // 12 - 3 = 9, where the moved bytes are then selected.
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{9}, int64_t{12}));
  f.undo.Undo();
  EXPECT_EQ(Bytes(f.hex()), Counting(16));
  f.undo.Redo();
  EXPECT_EQ(Bytes(f.hex()), moved);
}

TEST(HexEdit, SwappingTheSelectionsOfTwoViews) {
  THexFixture f(Counting(32));
  TVQHexView alternate(f.view, nullptr);
  hextest::ShowAlternate(alternate, 43, 5);
  TVQEditorHex& h = f.hex();
  // The two selections differ in length, 2 and 5 bytes, so the bytes between them shift as well.
  h.SelectOffsetsInView(false, avMain, 12, 10);
  h.SelectOffsetsInView(false, avAlternate, 25, 20);
  h.SwapSelections();
  std::string expected = Counting(32);
  expected = expected.substr(0, 10) + expected.substr(20, 5) + expected.substr(12, 8) + expected.substr(10, 2) +
             expected.substr(25);
  EXPECT_EQ(Bytes(h), expected);
  // The main selection starts at 10 as before and now holds 5 bytes, up to 15. The other one moves
  // by 5 - 2 = 3 to 23 and holds 2 bytes, up to 25.
  EXPECT_EQ(h.ViewSelection(avMain).Lower(), 10);
  EXPECT_EQ(h.ViewSelection(avMain).Upper(), 15);
  EXPECT_EQ(h.ViewSelection(avAlternate).Lower(), 23);
  EXPECT_EQ(h.ViewSelection(avAlternate).Upper(), 25);
  f.undo.Undo();
  EXPECT_EQ(Bytes(h), Counting(32));
  // Overlapping selections are left alone; touching ones swap.
  h.SelectOffsetsInView(false, avMain, 12, 10);
  // 11..13 shares byte 11 with the main selection 10..12. In the next step 12..14 just touches it,
  // and 0A 0B 0C 0D becomes 0C 0D 0A 0B.
  h.SelectOffsetsInView(false, avAlternate, 13, 11);
  h.SwapSelections();
  EXPECT_EQ(Bytes(h), Counting(32));
  h.SelectOffsetsInView(false, avAlternate, 14, 12);
  h.SwapSelections();
  EXPECT_EQ(Bytes(h, 10, 14), std::string("\x0C\x0D\x0A\x0B"));
}

TEST(HexEdit, InsertedTextTakesTheBuffersFormat) {
  // Needed before text goes into a raw buffer: code page 1252 gives the euro sign its single byte
  // 80 and has none for U+4E00.
  InitDefaultDataFormats(1252);
  THexFixture raw("ab");
  raw.place(1, false);
  raw.hex().InsertString(u"\u20AC\u4E00");  // raw bytes: the single-byte format, a missing character as "?"
  EXPECT_EQ(Bytes(raw.hex()), std::string("a\x80?b"));

  THexFixture wide(std::string("a\0", 2));
  // In UTF-16 the low byte comes first, so U+4E00 is stored as 00 4E and the page break, U+000C,
  // as 0C 00.
  wide.buffer->SetFormat(dfUtf16LE);
  wide.place(2, true);
  wide.hex().InsertString(u"\u4E00");
  wide.hex().InsertPageBreak();
  EXPECT_EQ(Bytes(wide.hex()), std::string("a\0\x00\x4E\x0C\x00", 6));
}

TEST(HexEdit, DuplicatingBeyondFourGigabytesInASparseFile) {
  testsupport::TTempFolder temp;
  const std::filesystem::path name = temp.Path() / "sparse.bin";
  const int64_t size = (5LL << 30) + 7;
  {
    std::ofstream out(name, std::ios::binary);
    out.write("HEAD", 4);
    // Seeking past the end leaves a gap that reads as zeros, so a file of over 5 GB is made by
    // writing just five bytes.
    out.seekp(size - 1);
    out.write("T", 1);
  }
  TVQEditorFile file;
  file.OpenFileAs(plat::FileNameToUnicode(name.string()), true, false, false, dfBytes);
  hextest::TRecordingHexView view;
  view.SetScrollBars(ssNone);
  view.resize(hextest::WindowFor(60, 10));
  view.InitEditor();
  TVQEditorHex& h = view.Hex();
  TUndoBase undo;
  h.UndoManager = &undo;
  h.SetData(&file);
  h.SelectOffsets(false, 4, 0);
  // This offset does not fit into 32 bits; cut down to them it would be 3, and the copy would land
  // in the header.
  const int64_t target = (4LL << 30) + 3;
  THexCaretPos at(true, false, target);
  h.DuplicateSelection(&at);
  ByteString b;
  // One byte more on each side of the copy, both zero from the gap, shows that exactly four bytes
  // were inserted at the target.
  file.GetBytesBetween(b, target - 1, target + 5);
  EXPECT_EQ(b, std::string("\0HEAD\0", 6));
  EXPECT_EQ(file.Size, size + 4);
  EXPECT_EQ(h.GetSelectionStartOffset(), target);
  undo.Undo();
  EXPECT_EQ(file.Size, size);
  // The undo manager is declared after the view and is therefore destroyed before it, so the view
  // must let go of it here.
  h.SetData(nullptr);
  h.UndoManager = nullptr;
}

TEST(HexEdit, DroppingAndTransferring) {
  THexFixture f(Counting(8));
  TVQEditorDataPtr dropped = TVQEditorDataBuffered::CreateFromBytes("xy");
  // With the copy flag false the editor takes the data over and the pointer comes back null. The
  // caret ends behind the two inserted bytes, 3 + 2 = 5.
  f.hex().DropData(THexCaretPos(true, false, 3), dropped, false, false, false);
  EXPECT_EQ(Bytes(f.hex()), Counting(3) + "xy" + Counting(8).substr(3));
  EXPECT_EQ(f.caret().Offset, 5);
  EXPECT_EQ(dropped, nullptr);  // taken over unless copied
  TVQEditorDataPtr copied = TVQEditorDataBuffered::CreateFromBytes("z");
  // With the copy flag true the caller keeps the data, and the last argument leaves the inserted
  // byte selected.
  f.hex().DropData(THexCaretPos(true, false, 0), copied, true, false, true);
  EXPECT_NE(copied, nullptr);
  EXPECT_EQ(Bytes(f.hex(), 0, 1), "z");
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{0}, int64_t{1}));
  THexCaretPos at(true, false, 0);
  f.hex().DropText(at, u"Q", true, false, false);
  EXPECT_EQ(Bytes(f.hex(), 0, 1), "Q");
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{0}, int64_t{1}));
  // Around the selection when the drop point lies in it.
  f.hex().DropTextBeforeAfter(at, u"<", u">", false, false);
  // The drop point 0 is the start of the selected "Q", which counts as inside, so the two texts
  // enclose the selection.
  EXPECT_EQ(Bytes(f.hex(), 0, 3), "<Q>");

  THexFixture source("12345");
  source.hex().SelectOffsets(false, 4, 1);
  EXPECT_TRUE(f.hex().CanDropFrom(source.hex()));
  THexCaretPos start(true, false, 0);
  // With true the bytes are moved: "234" leaves the source and goes in at the front of the target.
  f.hex().TransferSelection(source.hex(), start, true);
  EXPECT_EQ(Bytes(f.hex(), 0, 3), "234");
  EXPECT_EQ(Bytes(source.hex()), "15");
  f.hex().ReadOnly = true;
  EXPECT_FALSE(f.hex().CanDropFrom(source.hex()));
}

TEST(HexEdit, ReplaceOperationsCollectWhatTheyRemove) {
  THexFixture f("one two three");
  auto collector = TVQEditorDataBuffered::CreateFromText(u"", SingleByteDataFormat);
  auto two = TVQEditorDataBuffered::CreateFromBytes("2");
  f.hex().BeginReplaceAll(true, false);
  // The later match is replaced first. "2" is shorter than "two", and going from the back keeps
  // the offsets 0..3 of the match still to come valid.
  f.hex().ReplaceRange(4, 7, two.get(), true, collector.get(), -1);
  f.hex().ReplaceRange(0, 3, two.get(), true, collector.get(), -1);
  f.hex().EndReplaceAll();
  EXPECT_EQ(Bytes(f.hex()), "2 2 three");
  std::u16string collected;
  collector->GetText(collected);
  // Each removed piece is added with a line break, in the order of replacement and not of
  // position.
  EXPECT_EQ(collected, u"two\r\none\r\n");
  EXPECT_EQ(f.undo.UndoItem(f.undo.UndoCount() - 1)->GetCaption(), QStringLiteral("cut matches"));
  f.undo.Undo();  // one step for the whole run
  EXPECT_EQ(Bytes(f.hex()), "one two three");

  f.hex().SelectOffsets(false, 7, 4);
  // release() hands the replacement over to the editor, while ReplaceRange above only borrows its
  // data, so the same bytes could serve twice. The new bytes end up selected, 4..6.
  f.hex().ReplaceSelection(TVQEditorDataBuffered::CreateFromBytes("2!").release(), false, nullptr, -1);
  EXPECT_EQ(Bytes(f.hex()), "one 2! three");
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{4}, int64_t{6}));
}

TEST(HexEdit, ReadOnlyChangesNothing) {
  THexFixture f(Counting(16));
  TVQEditorHex& h = f.hex();
  h.ReadOnly = true;
  f.place(9, true);
  // The selection is there so that the commands working on one have something they could change.
  // The single comparison at the end covers all the calls.
  h.SelectOffsets(false, 12, 10);
  h.Backspace();
  h.DeleteChar();
  h.DeleteLine();
  h.DeleteSelection();
  h.ConvertUppercase();
  h.DuplicateLine();
  h.DuplicateSelection(nullptr);
  h.InsertString(u"x");
  h.InsertPageBreak();
  EXPECT_EQ(Bytes(h), Counting(16));
}
