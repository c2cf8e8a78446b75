// Display settings of the text editor: the line-number margin's width and what numbering does to wrapping and the
// caret, shown spaces of another width, the text layout kind and the extra spacings (metrics, rows, a layout
// change only when something that matters changed). Fixed-width fixture: characters 10 pixels wide, lines 16
// pixels high.
#include <gtest/gtest.h>

#include <string>

#include "editortext_fixture.h"

using namespace edtext;

namespace {

// Count lines "N" joined by LF.
std::string Numbered(int Count) {
  std::string s;
  for (int i = 0; i < Count; ++i) s += std::to_string(i) + (i + 1 < Count ? "\n" : "");
  return s;
}

TEST(EditorTextDisplay, MarginHoldsFourDigitsAtLeastAndOneMorePerDecade) {
  // Digit cells of 10 pixels: a margin of d digits is 10 + 10 d + 5 pixels wide.
  struct Case {
    int Lines;
    TNumberLines Numbers;
    int Offset, Digits;
  } cases[] = {
      {1, numLines, 1, 4},     {100, numLines, 1, 4}, {9997, numLines, 1, 4},  {9998, numLines, 1, 5},
      {12000, numParas, 1, 5}, {100, numParas, 0, 4}, {99998, numLines, 1, 6},
  };
  for (const Case& c : cases) {
    TTextFixture f(Numbered(c.Lines));
    TVQEditorText& e = *f.E;
    e.LockScannedTo(e.DataSize());  // the longer texts are scanned in the background: all of it counts
    e.Unlock();
    e.NumberLinesOffset = c.Offset;
    e.SetNumberLines(c.Numbers);
    EXPECT_EQ(e.MarginDigits, c.Digits) << c.Lines;
    EXPECT_EQ(e.LeftMargin, 15 + 10 * c.Digits) << c.Lines;
    EXPECT_EQ(e.RightMargin, 0);
  }
}

TEST(EditorTextDisplay, NumberingMovesTheCaretAndTheClipRight) {
  TTextFixture f("abc\ndef");
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(1);
  const int plainLeft = e.CaretRects[avMain].left();
  e.SetNumberLines(numLines);
  EXPECT_EQ(e.CaretRects[avMain].left(), plainLeft + e.LeftMargin);
  EXPECT_EQ(e.PageWidth(avMain), f.View.TextRect.width() - e.LeftMargin);
  // The caret is clipped to the text area (a bar caret at the first column may stand one pixel left of it).
  EXPECT_EQ(f.View.CaretClip.left(), f.View.TextRect.left() + e.LeftMargin - 1);
  EXPECT_EQ(f.View.CaretClip.right(), f.View.TextRect.right());
  e.SetNumberLines(numNone);
  EXPECT_EQ(e.LeftMargin, 0);
  EXPECT_EQ(e.CaretRects[avMain].left(), plainLeft);
  // Right to left the margin is on the right.
  e.SetTextLayout(3, false, nullptr);
  e.SetNumberLines(numParas);
  EXPECT_EQ(e.LeftMargin, 0);
  EXPECT_EQ(e.RightMargin, 55);
  EXPECT_EQ(f.View.CaretClip.left(), f.View.TextRect.left() - 1);
  EXPECT_EQ(f.View.CaretClip.right(), f.View.TextRect.right() - 55);
}

TEST(EditorTextDisplay, NumberingWhileWrappingAtTheWidthNarrowsTheLines) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += std::string(35, 'a' + i % 26) + "\n";  // 35 of the 39 columns
  TTextFixture f(text);
  TVQEditorText& e = *f.E;
  e.SetWordWrap(-1, 0);
  ASSERT_EQ(e.LineCounts[avMain], 32);  // one line per paragraph
  e.SetTopLine(avMain, 12);
  e.SetCaretOffset(20 * 36 + 34);
  e.SetNumberLines(numParas);  // 55 pixels of margin: 33 columns remain, every paragraph takes two lines
  EXPECT_EQ(e.LineCounts[avMain], 62);
  EXPECT_EQ(e.LineEntry(avMain, e.TopLines[avMain]).Start, 12 * 36);
  EXPECT_EQ(e.ActiveCaret().Line, 41);
  EXPECT_EQ(e.ActiveCaret().Offset, 20 * 36 + 34);
  e.SetNumberLines(numNone);
  EXPECT_EQ(e.LineCounts[avMain], 32);
  EXPECT_EQ(e.TopLines[avMain], 12);
  EXPECT_EQ(e.ActiveCaret().Line, 20);
}

TEST(EditorTextDisplay, ShownSpacesOfAnotherWidthPlaceCaretsAndWrapAgain) {
  // Spaces 5 pixels wide, the visible space (a middle dot) 10: 14 words of "aa" fit the 393 pixels of a line
  // only while the spaces are not shown.
  std::string text;
  for (int p = 0; p < 30; ++p) {
    if (p > 0) text += '\n';
    for (int w = 0; w < 14; ++w) text += w > 0 ? " aa" : "aa";
  }
  TTextFixture f(text, [](TFixedWidthView& V) { V.Width = [](char16_t C) { return C == u' ' ? 5 : 10; }; });
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(9);  // after three spaces
  const int left = e.CaretRects[avMain].left();
  e.SetShowSpaces(true);
  EXPECT_EQ(e.CaretRects[avMain].left(), left + 15);
  e.SetShowSpaces(false);
  EXPECT_EQ(e.CaretRects[avMain].left(), left);

  e.SetWordWrap(-1, 0);
  ASSERT_EQ(e.LineCounts[avMain], 31);
  const int64_t para10 = e.ParaEntry(10).Start;
  e.SetTopLine(avMain, 10);
  e.SetCaretOffset(para10 + 37);  // on the second line once the spaces are shown
  e.SetShowSpaces(true);
  EXPECT_EQ(e.LineCounts[avMain], 61);
  EXPECT_EQ(e.LineEntry(avMain, e.TopLines[avMain]).Start, para10);
  EXPECT_EQ(e.ActiveCaret().Line, 21);
  e.SetShowSpaces(false);
  EXPECT_EQ(e.LineCounts[avMain], 31);
  EXPECT_EQ(e.TopLines[avMain], 10);
  EXPECT_EQ(e.ActiveCaret().Line, 10);
}

TEST(EditorTextDisplay, TextLayoutKindsAndExtraSpacing) {
  TTextFixture f("abc\ndef\n");
  TVQEditorText& e = *f.E;
  e.SetTextLayout(4, false, nullptr);  // no such kind
  EXPECT_EQ(e.TextLayout, 0);

  // The monospaced grid measures its cell from "m" plus the extra width.
  e.SetExtraSpacing(0, 0, 3);  // outside the grid only stored
  EXPECT_EQ(e.ExtraFontWidth, 3);
  EXPECT_EQ(e.CharWidth, 10);
  e.SetTextLayout(1, false, nullptr);
  EXPECT_EQ(e.TextLayout, 1);
  EXPECT_EQ(e.CharWidth, 13);
  e.SetExtraSpacing(0, 0, 6);
  EXPECT_EQ(e.CharWidth, 16);

  // Extra height and spacing change the rows.
  const int height = f.View.TextRect.height();
  e.SetExtraSpacing(4, 4, 6);
  EXPECT_EQ(e.LineHeight, 20);
  EXPECT_EQ(e.VisibleLines[avMain], height / 24);

  // The shaped kinds keep their fallback fonts; the right-to-left one mirrors the view.
  auto fonts = std::make_unique<QStringList>(QStringList{"Noto Sans", "Noto Naskh Arabic"});
  e.SetTextLayout(3, false, std::move(fonts));
  EXPECT_TRUE(e.IsRightToLeft());
  ASSERT_NE(e.FallbackFonts, nullptr);
  EXPECT_TRUE(e.FallbackFonts->contains("Noto Naskh Arabic"));
  e.SetTextLayout(0, true, nullptr);
  EXPECT_FALSE(e.IsRightToLeft());
  EXPECT_TRUE(e.FullWidth);
  EXPECT_EQ(e.FallbackFonts, nullptr);
}

TEST(EditorTextDisplay, SettingsMadeInsideALayoutChangeApplyAtItsEnd) {
  TTextFixture f("abc\ndef\n");
  TVQEditorText& e = *f.E;
  e.BeginLayoutChange();
  e.SetExtraSpacing(0, 8, 0);
  EXPECT_TRUE(e.LayoutChangePending);
  EXPECT_EQ(e.VisibleLines[avMain], f.View.TextRect.height() / 16);  // not yet
  e.EndLayoutChange();
  EXPECT_FALSE(e.LayoutChangePending);
  EXPECT_EQ(e.VisibleLines[avMain], f.View.TextRect.height() / 24);
}

}  // namespace

// Lines added by editing a text laid out without the background worker widen the margin when the numbers need
// another digit, and lines wrapped at the width are laid out again for the narrower text.
TEST(EditorTextDisplay, EditingPastAFourDigitLineCountWidensTheMargin) {
  for (int wrap : {0, -1}) {
    TTextFixture f(Numbered(9990));
    TVQEditorText& e = *f.E;
    ASSERT_LT(e.DataSize(), TVQEditorText::kBackgroundScanAbove);
    e.WordWrap = wrap;
    e.LayoutChanged();
    e.SetNumberLines(numLines);
    ASSERT_EQ(e.MarginDigits, 4);
    e.SetCaretOffset(e.DataSize());
    e.InsertString(std::u16string(20, u'\n'));
    EXPECT_EQ(e.MarginDigits, 5) << wrap;
    EXPECT_EQ(e.LeftMargin, 15 + 10 * 5) << wrap;
    if (wrap == -1) {
      EXPECT_GE(e.MarginRestarts, 1);
      EXPECT_EQ(e.PageWidth(avMain), f.View.TextRect.width() - e.LeftMargin);
    }
  }
}
