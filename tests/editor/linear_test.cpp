// The linear editor: buffer attachment and the observer link, offset alignment, read-only, the refresh query,
// linear selections and the packed folding records.
#include <gtest/gtest.h>

#include "editor/TestEditor.h"

namespace {

using edtest::TFixture;
using edtest::TTestEditor;

// The first attach has no old buffer to leave, so it gives only an EndReset. Swapping a for b
// gives a BeginReset for the old state and an EndReset for the new one, hence 1 and 2.
TEST(SetData, AttachingANewBufferResetsTheOldStateAndRegistersTheObserver) {
  TVQEditorDataUnicodeString a(u"first"), b(u"second");
  TTestEditor e;
  e.SetData(&a);
  EXPECT_EQ(a.Observer, &e);
  EXPECT_EQ(e.EndResets, 1);
  EXPECT_EQ(e.BeginResets, 0);
  e.SetData(&b);
  EXPECT_EQ(e.BeginResets, 1);
  EXPECT_EQ(e.EndResets, 2);
  EXPECT_EQ(a.Observer, nullptr);
  EXPECT_EQ(b.Observer, &e);
  e.SetData(nullptr);
}

TEST(SetData, TheSameBufferIsOnlyRegisteredAgain) {
  TVQEditorDataUnicodeString a(u"text");
  TTestEditor e;
  e.SetData(&a);
  // Clearing the link by hand imitates a buffer that lost its observer. Passing the same pointer
  // again must restore the link without resetting, so the counters stay at 0 and 1.
  a.Observer = nullptr;
  e.SetData(&a);
  EXPECT_EQ(a.Observer, &e);
  EXPECT_EQ(e.BeginResets, 0);
  EXPECT_EQ(e.EndResets, 1);
  e.SetData(nullptr);
}

TEST(SetData, NoBufferResetsAndClearsTheData) {
  TVQEditorDataUnicodeString a(u"text");
  TTestEditor e;
  e.SetData(&a);
  e.SetData(nullptr);
  EXPECT_EQ(e.BeginResets, 1);
  EXPECT_EQ(e.DataClears, 1);
  EXPECT_EQ(a.Observer, nullptr);
  EXPECT_EQ(e.Data, nullptr);
  e.SetData(nullptr);  // nothing attached, nothing to do
  EXPECT_EQ(e.DataClears, 1);
}

TEST(SetData, DestroyingTheEditorLeavesAnotherObserverInPlace) {
  TVQEditorDataUnicodeString a(u"text");
  TTestEditor other;
  {
    TTestEditor e;
    e.SetData(&a);
    // A buffer holds a single observer, so this call replaces e. When e is destroyed it may clear
    // the link only if it still points to e; otherwise other would stop hearing of changes.
    other.SetData(&a);  // the buffer now tells the other editor
  }
  EXPECT_EQ(a.Observer, &other);
  {
    TTestEditor e;
    e.SetData(&a);
  }
  EXPECT_EQ(a.Observer, nullptr);
  // The inner editor took the link without telling other, whose Data still points to the buffer.
  // Setting the field directly drops the pointer without the resets of SetData.
  other.Data = nullptr;
}

TEST(SetData, ABufferResetReachesTheEditorAndClearsItsUndo) {
  TFixture f(u"abc");
  f.Type(u"x");
  EXPECT_EQ(f.Undo.UndoCount(), 1);
  f.Buffer.SetText(u"new text");
  // SetText raises this pair itself. Attaching the buffer had already given one EndReset, which is
  // why the second counter is one ahead.
  EXPECT_EQ(f.Editor.BeginResets, 1);
  EXPECT_EQ(f.Editor.EndResets, 2);
  EXPECT_EQ(f.Undo.UndoCount(), 0);
}

TEST(AlignOffset, ClampsAndSnapsToCharacters) {
  TFixture f(u"abcd");  // 8 bytes, characters at even offsets
  // Offsets are first clamped to 0..8, then an odd one moves up to the next character when Forward
  // is set and down otherwise: 3 becomes 4 or 2, while 6 stays.
  struct {
    bool Forward;
    int64_t Offset, Want;
  } cases[] = {
      {true, -5, 0}, {false, -1, 0}, {true, 100, 8}, {false, 9, 8}, {true, 3, 4}, {false, 3, 2}, {true, 6, 6},
  };
  for (const auto& c : cases)
    EXPECT_EQ(f.Editor.AlignOffset(c.Forward, c.Offset), c.Want) << c.Offset << (c.Forward ? " forward" : " back");
  TTestEditor none;
  EXPECT_EQ(none.AlignOffset(true, 5), 0);
}

TEST(ReadOnly, TheEditorOrItsBufferMakesItReadOnly) {
  TFixture f(u"abc");
  EXPECT_FALSE(f.Editor.GetReadOnly());
  f.Buffer.ReadOnly = true;
  EXPECT_TRUE(f.Editor.GetReadOnly());
  f.Buffer.ReadOnly = false;
  f.Editor.ReadOnly = true;
  EXPECT_TRUE(f.Editor.GetReadOnly());
}

TEST(RefreshQuery, TheMainViewMayRefuseAReload) {
  TFixture f(u"abc");
  EXPECT_TRUE(f.Editor.RefreshQuery());
  TVQEditorBaseView* asked = nullptr;
  f.View.OnRefreshQuery = [&](TVQEditorBaseView& Sender, bool& Refresh) {
    asked = &Sender;
    Refresh = false;
  };
  EXPECT_FALSE(f.Editor.RefreshQuery());
  EXPECT_EQ(asked, &f.View);
}

TEST(LinearSelection, ContainmentByEndsIncludedAndExcluded) {
  // The range runs from 10 back to 4, yet the tests use its ordered ends: closed is 4 <= p <= 10,
  // half-open drops 10, and inside drops both 4 and 10.
  const TLinearSelectionRange backward(10, 4);
  struct {
    int64_t Pos;
    bool Closed, HalfOpen, Inside;
  } cases[] = {
      {2, false, false, false}, {4, true, true, false},    {6, true, true, true},
      {10, true, false, false}, {12, false, false, false},
  };
  for (const auto& c : cases) {
    const TLinearCaretPos p(c.Pos);
    EXPECT_EQ(backward.ContainsPos(p), c.Closed) << c.Pos;
    EXPECT_EQ(backward.ContainsPosHalfOpen(p), c.HalfOpen) << c.Pos;
    EXPECT_EQ(backward.ContainsPosInside(p), c.Inside) << c.Pos;
  }
  EXPECT_FALSE(backward.IsForward());
  EXPECT_FALSE(TLinearSelectionRange(4, 4).ContainsPos(TLinearCaretPos(4)));  // empty: contains nothing
  EXPECT_TRUE(backward.ContainsRange(TLinearSelectionRange(6, 8)));
  EXPECT_FALSE(backward.ContainsRange(TLinearSelectionRange(6, 12)));
  auto copy = backward.CloneOffsets();
  EXPECT_TRUE(copy->Equals(backward));
  EXPECT_FALSE(TLinearSelectionRange(10, 4, true).Equals(backward));
}

TEST(FoldingParas, PackedAsNineLittleEndianBytesEach) {
  // Two 4-byte integers and one single byte make a record, so -2 becomes FE FF FF FF and 0xFF
  // fills the last byte. The expected strings need their explicit length of 9 because they contain
  // zero bytes.
  const TTextFoldingParas paras{{1, -2, 7}, {0x01020304, 0, 0xFF}};
  const std::string packed = PackFoldingParas(paras);
  ASSERT_EQ(packed.size(), 2 * kTextFoldingParaSize);
  EXPECT_EQ(packed.substr(0, 9), std::string("\x01\x00\x00\x00\xFE\xFF\xFF\xFF\x07", 9));
  EXPECT_EQ(packed.substr(9, 9), std::string("\x04\x03\x02\x01\x00\x00\x00\x00\xFF", 9));
  EXPECT_EQ(UnpackFoldingParas(packed), paras);
  EXPECT_EQ(UnpackFoldingParas(packed + "\x01\x02"), paras);  // a partial record is ignored
}

}  // namespace
