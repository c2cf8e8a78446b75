// The annotated report text: pieces with their runs and items in step, the number column, line-break
// detection, copies of stretches of another text, hexadecimal dump lines, hanging indents and the 64-bit
// memory estimate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ResultsFixture.h"

using results_fixture::Utf8;

namespace {

// A piece as (text, category) for comparing whole texts at once.
struct TPiece {
  std::u16string Text;
  int32_t Category;
  bool operator==(const TPiece&) const = default;
};

std::vector<TPiece> Pieces(const TTarvexDataBase& D) {
  std::vector<TPiece> out;
  for (int32_t i = 0; i < D.Count(); ++i) out.push_back({D.TextOf(i), D.CategoryOf(i)});
  return out;
}

TEST(TarvexTextBuffer, PiecesKeepRunsAndItemsInStep) {
  TTarvexDataBase d;
  int object = 0;
  d.AppendText(u"ab", 3, TTarvexItem(&object, tikMatch));
  d.AppendText(u"", 5);  // an empty piece still has its run and item
  d.AppendText(u"cd", 7);
  ASSERT_EQ(d.Count(), 3);
  EXPECT_EQ(d.Runs().RunCount(), 3);
  EXPECT_EQ(d.Text(), u"abcd");
  EXPECT_EQ(d.StartOf(1), 4);
  EXPECT_EQ(d.StopOf(1), 4);
  // A position at the empty piece maps to the piece after it; inside the first piece to the first.
  EXPECT_EQ(d.PieceAt(4), 2);
  EXPECT_EQ(d.PieceAt(2), 0);
  EXPECT_EQ(d.ItemAt(0).Object, &object);
  EXPECT_TRUE(d.ItemAt(1).IsNone());
  EXPECT_EQ(TTarvexDataBase().PieceAt(0), -1);
}

TEST(TarvexTextBuffer, NumberColumnIsTenWide) {
  struct Case {
    int64_t Number;
    std::vector<TPiece> Want;
  };
  const Case cases[] = {
      {7, {{u"       ", 0}, {u"7", 18}, {u"  ", 0}}},
      {12345678, {{u"12345678", 18}, {u"  ", 0}}},
      {123456789, {{u"123456789", 18}, {u"  ", 0}}},  // wider than the column: no leading spaces
  };
  for (const Case& c : cases) {
    TTarvexDataBase d;
    d.AppendNumber(c.Number, 18);
    EXPECT_EQ(Pieces(d), c.Want) << c.Number;
  }
}

TEST(TarvexTextBuffer, EnsureLineBreakKnowsTheLineEnds) {
  const std::u16string ends[] = {u"\n", u"\v", u"\f", u"\r", u"\u0085"};
  for (const std::u16string& e : ends) {
    TTarvexDataBase d;
    d.AppendText(u"x" + e, 0);
    d.EnsureLineBreak();
    EXPECT_EQ(d.Count(), 1) << int(e[0]);
  }
  TTarvexDataBase d;
  d.AppendText(u"\u010D", 1);  // its low byte is 0x0D, but it is no line break
  d.EnsureLineBreak();
  EXPECT_EQ(d.Text(), u"\u010D\r\n");
  EXPECT_EQ(d.CategoryOf(1), 0);
}

TEST(TarvexTextBuffer, LongTextsSpanBlocksWhole) {
  TTarvexDataBase d;
  std::u16string want;
  // Odd piece lengths and an odd space count make the blocks fill up at every possible position.
  for (int i = 0; i < 12000; ++i) {
    const std::u16string piece = u"piece " + std::u16string(static_cast<size_t>(i % 13), u'\u010D');
    d.AppendText(piece, i % 20);
    d.AppendSpaces(i % 3, 0);
    want += piece + std::u16string(static_cast<size_t>(i % 3), u' ');
  }
  ASSERT_GT(d.Size, 3 * kDataBlockSize);
  EXPECT_EQ(d.Size, static_cast<int64_t>(2 * want.size()));
  EXPECT_EQ(d.Text(), want);
  for (const TVQDataBuffer* b = d.FirstBlock; b; b = b->Next) EXPECT_EQ(b->Length % 2, 0);
}

TEST(TarvexTextBuffer, CopyRangeMovesRunsAndText) {
  TTarvexDataBase source;
  int a = 0, b = 0;
  source.AppendText(u"head\r\n", 21);
  source.AppendText(std::u16string(40000, u'x'), 1, TTarvexItem(&a, tikMatch));  // crosses a block end
  source.AppendText(u"\r\n", 0);
  source.AppendText(u"tail", 15, TTarvexItem(&b, tikSourceFile));

  TTarvexDataBase copy;
  copy.AppendText(u">", 0);
  copy.CopyRange(source, 1, 3);  // up to the start of piece 3
  copy.CopyRange(source, 3, 4);  // the last piece: up to the end of the text
  EXPECT_EQ(copy.Text(), u">" + std::u16string(40000, u'x') + u"\r\ntail");
  ASSERT_EQ(copy.Count(), 4);
  EXPECT_EQ(copy.StartOf(1), 2);
  EXPECT_EQ(copy.StartOf(3), 2 + 2 * 40002);
  EXPECT_EQ(copy.CategoryOf(3), 15);
  EXPECT_EQ(copy.ItemAt(1).Object, &a);
  EXPECT_EQ(copy.ItemAt(3).Object, &b);
  EXPECT_EQ(copy.MemoryEstimate, 2 + 2 * (40002 + 4) + TTarvexDataBase::kItemStepBytes);
}

// What a copy shares with its source (long stretches, whole item chunks, and short stretches that continue the
// previous copy) reads the same after the source is gone, and appending after it never writes into the source.
TEST(TarvexTextBuffer, SharedStretchesOutliveTheirSource) {
  auto source = std::make_unique<TTarvexDataBase>();
  int objects[3] = {};
  const int32_t small = TTarvexDataBase::kItemStep + 8000;  // more than one chunk of items
  for (int32_t i = 0; i < small; ++i) source->AppendText(u"ab", i % 5, TTarvexItem(&objects[i % 3], tikMatch));
  source->AppendText(std::u16string(50000, u'x'), 1);  // more than one block
  const std::vector<TPiece> pieces = Pieces(*source);
  const std::u16string sourceText = source->Text();

  // Whole: shares the first item chunk and the text; a new piece in the middle.
  TTarvexDataBase whole;
  whole.CopyRange(*source, 0, 20000);
  whole.AppendText(u"new", 3);
  whole.CopyRange(*source, 20000, source->Count());
  // Piece by piece: the first short copy is copied, the ones that continue it share.
  TTarvexDataBase pieceByPiece;
  pieceByPiece.AppendText(u">", 0);
  for (int32_t i = 0; i < source->Count(); ++i) pieceByPiece.CopyRange(*source, i, i + 1);
  pieceByPiece.AppendText(u"<", 0);
  EXPECT_GT(whole.SharedBytes(), whole.Size * 9 / 10);
  EXPECT_GT(pieceByPiece.SharedBytes(), pieceByPiece.Size * 9 / 10);
  EXPECT_EQ(source->Text(), sourceText);

  source.reset();
  std::vector<TPiece> expected = pieces;
  expected.insert(expected.begin() + 20000, TPiece{u"new", 3});
  EXPECT_EQ(Pieces(whole), expected);
  // Index i of the whole copy shows piece i of the source before the new piece, i - 1 after it.
  for (int32_t i : {0, 1, 16383, 16384, 19999, 20001, small, small + 1}) {
    const int32_t at = i > 20000 ? i - 1 : i;
    EXPECT_EQ(whole.ItemAt(i).Object, at < small ? &objects[at % 3] : nullptr) << i;
  }
  EXPECT_EQ(pieceByPiece.Text(), u">" + sourceText + u"<");
  whole.AppendText(u"end", 0);
  EXPECT_EQ(whole.TextOf(whole.Count() - 1), u"end");
  EXPECT_EQ(whole.PieceAt(whole.Size - 2), whole.Count() - 1);
}

// The run store can go to an editor; the text still reads it, and once released, starts a store of its own
// without touching the editor's.
TEST(TarvexTextBuffer, RunsHandedOverAndReleased) {
  TTarvexDataBase d;
  d.AppendText(u"one", 7);
  std::unique_ptr<TTarvexRuns> runs = d.HandOverRuns();
  ASSERT_TRUE(runs);
  EXPECT_FALSE(d.OwnsRuns());
  EXPECT_EQ(&d.Runs(), runs.get());
  EXPECT_EQ(d.CategoryOf(0), 7);
  d.Clear();  // a builder starting again: the editor's runs stay as they are
  EXPECT_EQ(runs->RunCount(), 1);
  d.AppendText(u"two", 8);
  EXPECT_NE(&d.Runs(), runs.get());
  runs = d.HandOverRuns();
  d.Clear(true);
  runs.reset();  // the editor frees them: the text no longer refers to them
  EXPECT_TRUE(d.OwnsRuns());
  d.AppendText(u"three", 9);
  EXPECT_EQ(d.CategoryOf(0), 9);
  EXPECT_EQ(d.Text(), u"three");
}

// A text being discarded lets go of the runs it handed over and keeps the rest as it is (another thread frees it),
// while a text that shares its storage reads on; a text that still owns its runs keeps them.
TEST(TarvexTextBuffer, DiscardedTextLetsGoOfItsRunsAndGoesOnAnotherThread) {
  auto old = std::make_unique<TTarvexDataBase>();
  old->AppendText(std::u16string(TTarvexDataBase::kShareBytes, u'x'), 3);
  old->AppendText(u"tail", 4);
  TTarvexDataBase next;
  next.CopyRange(*old, 0, old->Count(), true);
  ASSERT_GT(next.SharedBytes(), 0);
  std::unique_ptr<TTarvexRuns> runs = old->HandOverRuns();
  old->LetGoOfRuns();
  EXPECT_TRUE(old->OwnsRuns());
  EXPECT_NE(&old->Runs(), runs.get());
  EXPECT_EQ(old->Count(), 2);
  runs.reset();
  std::thread([Text = std::move(old)]() mutable { Text.reset(); }).join();
  EXPECT_EQ(next.TextOf(1), u"tail");
  EXPECT_EQ(next.CategoryOf(0), 3);
  TTarvexDataBase owning;
  owning.AppendText(u"one", 7);
  owning.LetGoOfRuns();
  EXPECT_EQ(owning.CategoryOf(0), 7);
}

TEST(TarvexTextBuffer, MemoryEstimateIsSixtyFourBit) {
  TTarvexDataBase d;
  // The first item counts one step of the item list.
  d.AppendText(u"abc", 0);
  EXPECT_EQ(d.MemoryEstimate, TTarvexDataBase::kItemStepBytes + 6);
  // A limit of 8 GB does not wrap to 0 (which would make every text too large at once).
  d.MemoryLimit = TTarvexDataBase::LimitFromMegabytes(8192);
  EXPECT_EQ(d.MemoryLimit, uint64_t(8192) << 20);
  d.AddToEstimate(uint64_t(5) << 30);  // 5 GB: more than 32 bits hold, less than the limit
  EXPECT_FALSE(d.TooLarge);
  EXPECT_GT(d.MemoryEstimate, uint64_t(1) << 32);
  d.AddToEstimate(uint64_t(4) << 30);
  EXPECT_TRUE(d.TooLarge);
  d.Clear();
  EXPECT_EQ(d.MemoryEstimate, 0u);
  EXPECT_FALSE(d.TooLarge);
  EXPECT_EQ(d.Count(), 0);
  EXPECT_EQ(d.Size, 0);
}

TEST(TarvexTextBuffer, ItemStepsCountAgainstTheLimit) {
  TTarvexDataBase d;
  d.MemoryLimit = TTarvexDataBase::kItemStepBytes;  // one step fits, the second does not
  for (int i = 0; i < TTarvexDataBase::kItemStep; ++i) d.AppendText(u"", 0);
  EXPECT_FALSE(d.TooLarge);
  d.AppendText(u"", 0);
  EXPECT_TRUE(d.TooLarge);
}

class TarvexHexLines : public ::testing::Test {
 protected:
  TTarvexResults results;
  TTarvexData d{&results, {}, false};
  void SetUp() override { d.HexCharFormat = dfWin1252; }
};

TEST_F(TarvexHexLines, LayoutOfLinesOfEveryLength) {
  struct Case {
    std::string Bytes;
    std::u16string Want;
  };
  const std::u16string dots9(9, u'\u00B7');
  const Case cases[] = {
      {std::string("\x41", 1), u"41" + std::u16string(49, u' ') + u"A\r\n"},
      {std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08", 9),
       u"00 01 02 03 04 05 06 07  08" + std::u16string(24, u' ') + dots9 + u"\r\n"},
      {"0123456789abcdef", u"30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66   0123456789abcdef\r\n"},
      // Control bytes and C1 code points show as middle dots; 0x85 is an ellipsis in code page 1252.
      {std::string("\x09\x7F\x85\x81", 4), u"09 7F 85 81" + std::u16string(40, u' ') + u"\u00B7\u00B7\u2026\u00B7\r\n"},
  };
  for (const Case& c : cases) {
    d.Clear();
    d.AppendBytes(c.Bytes, 1, false, {});
    d.FlushHexLine();
    EXPECT_EQ(Utf8(d.Text()), Utf8(c.Want));
    const size_t column = d.Text().find_last_of(u' ') + 1;
    EXPECT_EQ(column, 51u);
  }
}

TEST_F(TarvexHexLines, SegmentsKeepTheirCategoriesAndLongEntriesIndent) {
  int match = 0;
  d.AppendBytes("abc", 0, true, {});
  d.AppendBytes(std::string(14, 'M'), 1, true, TTarvexItem(&match, tikMatch));  // runs into a second line
  d.FlushHexLine();
  const std::vector<TPiece> pieces = Pieces(d);
  ASSERT_GE(pieces.size(), 8u);
  EXPECT_EQ(pieces[0], (TPiece{u"61 62 63", 0}));
  EXPECT_EQ(pieces[1], (TPiece{u" ", 0}));  // the separator belongs to no segment
  EXPECT_EQ(pieces[2], (TPiece{u"4D 4D 4D 4D 4D  4D 4D 4D 4D 4D 4D 4D 4D", 1}));
  EXPECT_EQ(d.ItemAt(2).Object, &match);
  EXPECT_TRUE(d.ItemAt(1).IsNone());
  // The second line of a numbered entry hangs under its text.
  const int64_t second = static_cast<int64_t>(2 * d.Text().find(u"\r\n")) + 4;
  EXPECT_EQ(d.GetWrapIndent(second), TTarvexData::kWrapIndent);
  EXPECT_EQ(Utf8(d.Text().substr(d.Text().find(u"\r\n") + 2)), Utf8(u"4D" + std::u16string(49, u' ') + u"M\r\n"));
}

TEST_F(TarvexHexLines, FlushWithoutBytesWritesNothing) {
  d.AppendBytes("", 1, false, {});
  d.FlushHexLine();
  EXPECT_EQ(d.Count(), 0);
}

TEST(TarvexTextLines, IndentsFollowShiftAndNumbering) {
  TTarvexResults results;
  TTarvexData d(&results, {}, false);
  // Not aligned, not numbered: one piece, no indents.
  d.AppendLines(u"a\r\nb", 1, false, true, true, {});
  EXPECT_EQ(d.Count(), 1);
  EXPECT_TRUE(d.WrapIndents().empty());

  // Numbered: every continuation line hangs under the text, 10 characters in.
  d.Clear();
  d.AppendNumber(3, 18);
  d.AppendLines(u"one\r\ntwo\nthree", 0, true, false, false, {});
  EXPECT_EQ(d.Text(), u"       3  one\r\ntwo\nthree");
  const int64_t two = 2 * 15, three = 2 * 19;
  EXPECT_EQ(d.GetWrapIndent(two), 10);
  EXPECT_EQ(d.GetWrapIndent(three), 10);
  EXPECT_EQ(d.GetWrapIndent(two + 2), 0);  // between two entries
  EXPECT_EQ(d.TextOf(d.PieceAt(two)), u"two\n");

  // Aligned by 5: by indent the line start gets an entry, else spaces; continuation lines get the shift.
  d.Clear();
  d.Shift = 5;
  d.AppendLines(u"x\r\ny", 0, false, true, true, {});
  EXPECT_EQ(d.Text(), u"x\r\ny");
  EXPECT_EQ(d.GetWrapIndent(0), 5);
  EXPECT_EQ(d.GetWrapIndent(6), 5);
  d.Clear();
  d.Shift = 5;
  d.AppendLines(u"x", 0, false, true, false, {});
  EXPECT_EQ(d.Text(), u"     x");
  EXPECT_EQ(TTarvexData(&results, {}, false).GetWrapIndent(0), 0);  // an empty table
}

}  // namespace
