// The text editor's caret commands: tables of {text, caret, selection, options, command} with the caret, the
// selection and the undo step they leave; the block moves of Ctrl+Up and Ctrl+Down over a text of blocks; the Home
// and End toggles; edge selection; undo and redo of both views; the macro steps; and the keys through a real view.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <string>

#include "editortext_fixture.h"

namespace editortext_caret_test {

using namespace edtext;

namespace {

enum TCmd : uint8_t { cLeft, cRight, cUp, cDown, cHome, cEnd };

void RunCommand(TVQEditorText& E, TCmd Cmd, TCaretMoveFlags Flags) {
  switch (Cmd) {
    case cLeft: E.CaretLeft(Flags); break;
    case cRight: E.CaretRight(Flags); break;
    case cUp: E.CaretUp(Flags); break;
    case cDown: E.CaretDown(Flags); break;
    case cHome: E.CaretHome(Flags); break;
    case cEnd: E.CaretEnd(Flags); break;
  }
}

void SetOptions(TVQEditorText& E, std::initializer_list<TVQEditorOption> Options) {
  TVQEditorOptions o = E.Options;
  for (TVQEditorOption x : Options) o.Include(x);
  E.SetOptions(o);
}

QString NewestCaption(TUndoBase& U) {
  return U.UndoCount() > 0 ? U.UndoItem(U.UndoCount() - 1)->GetCaption() : QString();
}

constexpr TCaretMoveFlags kShift = cmExpandSel, kCtrl = cmWholeUnit, kAlt = cmRectangular;

// A row names the fields it sets; the others keep these defaults (no selection before or after, no options).
struct TCase {
  const char* Name;
  const char* Text;
  int64_t Caret = 0;
  int64_t SelStart = -1;  // < 0: no selection
  int64_t SelEnd = -1;
  TVQEditorOptions Options = {};
  bool TillNextWord = false;
  TCmd Cmd = cLeft;
  TCaretMoveFlags Flags = 0;
  int64_t NewCaret = 0;
  int NewVirtual = 0;
  int64_t NewSelStart = -1;  // < 0: empty afterwards
  int64_t NewSelEnd = -1;
  const char* Caption = "";  // the newest undo step; "" for none
};

const TCase kCases[] = {
    {.Name = "Shift+Down on the last line selects to the end",
     .Text = "ab\ncd",
     .Caret = 4,
     .Cmd = cDown,
     .Flags = kShift,
     .NewCaret = 5,
     .NewSelStart = 4,
     .NewSelEnd = 5,
     .Caption = "selection"},
    {.Name = "Shift+Up on the first line selects to the start",
     .Text = "ab\ncd",
     .Caret = 1,
     .Cmd = cUp,
     .Flags = kShift,
     .NewCaret = 0,
     .NewSelStart = 1,
     .NewSelEnd = 0,
     .Caption = "selection"},
    {.Name = "Down keeps the column where it can",
     .Text = "abc\nabcd",
     .Caret = 2,
     .Cmd = cDown,
     .NewCaret = 6,
     .Caption = "cursor move"},
    {.Name = "Down on the last line stays on it",
     .Text = "ab\ncd",
     .Caret = 4,
     .Cmd = cDown,
     .NewCaret = 4,
     .Caption = ""},
    {.Name = "Down at the end of the text does nothing",
     .Text = "ab\ncd",
     .Caret = 5,
     .Cmd = cDown,
     .Flags = kShift,
     .NewCaret = 5,
     .Caption = ""},
    {.Name = "Ctrl+Left from a word start goes to the word before",
     .Text = "one two three",
     .Caret = 8,
     .Cmd = cLeft,
     .Flags = kCtrl,
     .NewCaret = 4,
     .Caption = "cursor move"},
    {.Name = "Ctrl+Left from inside a word goes to its start",
     .Text = "one two",
     .Caret = 6,
     .Cmd = cLeft,
     .Flags = kCtrl,
     .NewCaret = 4,
     .Caption = "cursor move"},
    {.Name = "Ctrl+Left without a word before goes to column 0",
     .Text = "ab\n -- ++",
     .Caret = 8,
     .Cmd = cLeft,
     .Flags = kCtrl,
     .NewCaret = 3,
     .Caption = "cursor move"},
    {.Name = "Ctrl+Left at a line start goes to the line before's end",
     .Text = "ab\ncd",
     .Caret = 3,
     .Cmd = cLeft,
     .Flags = kCtrl,
     .NewCaret = 2,
     .Caption = "cursor move"},
    {.Name = "Ctrl+Shift+Right selects to the word's end",
     .Text = "one two",
     .Caret = 1,
     .Cmd = cRight,
     .Flags = kCtrl | kShift,
     .NewCaret = 3,
     .NewSelStart = 1,
     .NewSelEnd = 3,
     .Caption = "selection"},
    {.Name = "... or with SelectTillNextWord to the next word",
     .Text = "one two",
     .Caret = 1,
     .TillNextWord = true,
     .Cmd = cRight,
     .Flags = kCtrl | kShift,
     .NewCaret = 4,
     .NewSelStart = 1,
     .NewSelEnd = 4,
     .Caption = "selection"},
    {.Name = "Ctrl+Right stops at the next word's start",
     .Text = "one two",
     .Caret = 1,
     .Cmd = cRight,
     .Flags = kCtrl,
     .NewCaret = 4,
     .Caption = "cursor move"},
    {.Name = "Ctrl+Right at a line end skips to the next line's word",
     .Text = "ab\n  cd",
     .Caret = 2,
     .Cmd = cRight,
     .Flags = kCtrl,
     .NewCaret = 5,
     .Caption = "cursor move"},
    {.Name = "Right at the end of the text does nothing",
     .Text = "ab",
     .Caret = 2,
     .Cmd = cRight,
     .NewCaret = 2,
     .Caption = ""},
    {.Name = "... with editBeyondEOL it enters virtual space",
     .Text = "ab",
     .Caret = 2,
     .Options = {editBeyondEOL},
     .Cmd = cRight,
     .NewCaret = 2,
     .NewVirtual = 1,
     .Caption = "cursor move"},
    {.Name = "Right at a line end goes to the next line",
     .Text = "ab\ncd",
     .Caret = 2,
     .Cmd = cRight,
     .NewCaret = 3,
     .Caption = "cursor move"},
    {.Name = "Left at a line start goes to the line before's end",
     .Text = "ab\ncd",
     .Caret = 3,
     .Cmd = cLeft,
     .NewCaret = 2,
     .Caption = "cursor move"},
    {.Name = "Left over a tab moves a whole tab",
     .Text = "\tx",
     .Caret = 1,
     .Cmd = cLeft,
     .NewCaret = 0,
     .Caption = "cursor move"},
    {.Name = "Right over a tab moves a whole tab",
     .Text = "\tx",
     .Caret = 0,
     .Cmd = cRight,
     .NewCaret = 1,
     .Caption = "cursor move"},
    {.Name = "Left at the start of the text does nothing",
     .Text = "ab",
     .Caret = 0,
     .Cmd = cLeft,
     .NewCaret = 0,
     .Caption = ""},
    {.Name = "Left clears a selection",
     .Text = "abcdef",
     .Caret = 4,
     .SelStart = 1,
     .SelEnd = 4,
     .Cmd = cLeft,
     .NewCaret = 3,
     .Caption = "selection"},
    {.Name = "... unless it is persistent",
     .Text = "abcdef",
     .Caret = 4,
     .SelStart = 1,
     .SelEnd = 4,
     .Options = {editPersistentSelection},
     .Cmd = cLeft,
     .NewCaret = 3,
     .NewSelStart = 1,
     .NewSelEnd = 4,
     .Caption = "cursor move"},
    {.Name = "Shift extends from the selection's start",
     .Text = "abcdef",
     .Caret = 4,
     .SelStart = 1,
     .SelEnd = 4,
     .Cmd = cRight,
     .Flags = kShift,
     .NewCaret = 5,
     .NewSelStart = 1,
     .NewSelEnd = 5,
     .Caption = "selection"},
    {.Name = "A backward selection stays backward",
     .Text = "abcdef",
     .Caret = 1,
     .SelStart = 4,
     .SelEnd = 1,
     .Cmd = cLeft,
     .Flags = kShift,
     .NewCaret = 0,
     .NewSelStart = 4,
     .NewSelEnd = 0,
     .Caption = "selection"},
    {.Name = "Shift from a caret away from the selection anchors at the caret",
     .Text = "abcdef",
     .Caret = 5,
     .SelStart = 1,
     .SelEnd = 3,
     .Cmd = cLeft,
     .Flags = kShift,
     .NewCaret = 4,
     .NewSelStart = 5,
     .NewSelEnd = 4,
     .Caption = "selection"},
    {.Name = "Alt+Shift+Down extends a block into virtual space",
     .Text = "abcdef\nab",
     .Caret = 4,
     .Cmd = cDown,
     .Flags = kShift | kAlt,
     .NewCaret = 9,
     .NewVirtual = 2,
     .NewSelStart = 4,
     .NewSelEnd = 9,
     .Caption = "selection"},
    {.Name = "Ctrl+Home and Ctrl+End",
     .Text = "ab\ncd",
     .Caret = 4,
     .Cmd = cHome,
     .Flags = cmWholeText,
     .NewCaret = 0,
     .Caption = "cursor move"},
    {.Name = "",
     .Text = "ab\ncd",
     .Caret = 1,
     .Cmd = cEnd,
     .Flags = cmWholeText | kShift,
     .NewCaret = 5,
     .NewSelStart = 1,
     .NewSelEnd = 5,
     .Caption = "selection"},
    {.Name = "Home on an indented line without the smart option",
     .Text = "  ab",
     .Caret = 3,
     .Cmd = cHome,
     .NewCaret = 0,
     .Caption = "cursor move"},
    {.Name = "End on a line with trailing spaces without the smart option",
     .Text = "ab  \nc",
     .Caret = 0,
     .Cmd = cEnd,
     .NewCaret = 4,
     .Caption = "cursor move"},
    {.Name = "An empty text takes no caret moves",
     .Text = "",
     .Caret = 0,
     .Options = {editBeyondEOL},
     .Cmd = cRight,
     .NewCaret = 0,
     .Caption = ""},
};

TEST(EditorTextCaret, CommandTable) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(std::string(c.Name) + " / " + c.Text);
    TTextFixture f(c.Text);
    TVQEditorText& e = *f.E;
    e.SetOptions(c.Options);
    e.SelectTillNextWord = c.TillNextWord;
    e.SetCaretOffset(c.Caret);
    if (c.SelStart >= 0) e.SelectOffsets(false, c.SelStart, c.SelEnd);
    f.Undo.Clear();
    RunCommand(e, c.Cmd, c.Flags);
    EXPECT_EQ(e.ActiveCaret().Offset, c.NewCaret);
    EXPECT_EQ(e.ActiveCaret().VirtualSpace, c.NewVirtual);
    const TTextSelectionRange& s = e.Selection(avMain);
    if (c.NewSelStart < 0) {
      EXPECT_TRUE(s.IsEmpty()) << s.Start.Offset << ".." << s.End.Offset;
    } else {
      EXPECT_EQ(s.Start.Offset, c.NewSelStart);
      EXPECT_EQ(s.End.Offset, c.NewSelEnd);
      EXPECT_EQ(s.Rectangular, (c.Flags & kAlt) != 0);
    }
    EXPECT_EQ(NewestCaption(f.Undo), QString(c.Caption));
    // Undo gives the caret and the selection back.
    if (f.Undo.UndoCount() > 0) {
      f.Undo.Undo();
      EXPECT_EQ(e.ActiveCaret().Offset, c.Caret);
      if (c.SelStart >= 0) {
        EXPECT_EQ(s.Start.Offset, c.SelStart);
        EXPECT_EQ(s.End.Offset, c.SelEnd);
      } else {
        EXPECT_TRUE(s.IsEmpty());
      }
    }
  }
}

// Blocks of lines: A (0-2), one empty line, B (4-5), two empty lines, C (8-10) whose middle line holds only blanks,
// one empty line, D (12).
const char* const kBlocks = "a1\na2\na3\n\nb1\nb2\n\n\nc1\n \t \nc2\n\nd1";

TEST(EditorTextCaret, CtrlUpAndDownMoveByBlocks) {
  struct Case {
    int From;
    TCmd Cmd;
    TCaretMoveFlags Flags;
    int To;
  } cases[] = {
      {0, cDown, kCtrl, 4},            // inside a block: to the first line of the next block
      {0, cDown, kCtrl | kShift, 2},   // with Shift to the last line of this block
      {2, cDown, kCtrl | kShift, 5},   // the line after the caret's is not tested: on to the last line of B
      {2, cDown, kCtrl, 8},            // and without Shift to the first line of the block after B
      {5, cDown, kCtrl | kShift, 6},   // two empty lines: Shift stops on the first of them
      {5, cDown, kCtrl, 8},            // without it on to C
      {7, cDown, kCtrl | kShift, 10},  // a line of blanks is part of the block
      {10, cDown, kCtrl, 12},          // no block after D: the last line
      {1, cUp, kCtrl, 0},              // inside a block: to its first line
      {4, cUp, kCtrl, 0},              // one empty line above: to the first line of the block before
      {8, cUp, kCtrl, 7},              // two empty lines above: to the lower of them
      {11, cUp, kCtrl, 8},             // over the line of blanks
      {0, cUp, kCtrl, 0},              //
  };
  for (const Case& c : cases) {
    TTextFixture f(kBlocks);
    TVQEditorText& e = *f.E;
    e.SetCaretOffset(e.ParaEntry(c.From).Start);
    RunCommand(e, c.Cmd, c.Flags);
    EXPECT_EQ(e.ActiveCaret().Line, c.To) << "from " << c.From << " cmd " << int(c.Cmd) << " flags " << int(c.Flags);
    if (c.Flags & kShift)
      EXPECT_EQ(e.Selection(avMain).Start.Offset, e.ParaEntry(c.From).Start);
    else
      EXPECT_TRUE(e.Selection(avMain).IsEmpty());
  }
}

TEST(EditorTextCaret, WrappedLinesMoveByDisplayLinesAndParagraphs) {
  // Wrapped at 10 columns: display lines "aaaa " (0), "bbbb cccc" (5), two empty paragraphs (15, 16), "dddd" (17).
  TTextFixture f("aaaa bbbb cccc\n\n\ndddd");
  TVQEditorText& e = *f.E;
  e.SetWordWrap(10, 0);
  ASSERT_EQ(e.LineCount(avMain), 6);
  e.SetCaretOffset(2);
  ASSERT_EQ(e.LineEntry(avMain, 1).Start, 5);
  e.CaretEnd(0);  // the end of the display line, still on it
  EXPECT_EQ(e.ActiveCaret().Offset, 5);
  EXPECT_EQ(e.ActiveCaret().Line, 0);
  e.CaretHome(0);
  EXPECT_EQ(e.ActiveCaret().Offset, 0);
  e.CaretRight(0);
  e.CaretRight(0);
  e.CaretDown(0);
  EXPECT_EQ(e.ActiveCaret().Offset, 7);
  EXPECT_EQ(e.ActiveCaret().Line, 1);
  e.CaretDown(kCtrl);  // paragraph by paragraph to the next one with text
  EXPECT_EQ(e.ActiveCaret().Line, 4);
  e.CaretUp(kCtrl);
  EXPECT_EQ(e.ActiveCaret().Line, 0);
}

TEST(EditorTextCaret, SmartHomeAndEndToggle) {
  // Two tabs, "abc", two trailing spaces.
  TTextFixture f("x\n\t\tabc  \ny");
  TVQEditorText& e = *f.E;
  SetOptions(e, {editSmartHomeKey, editSmartEndKey});
  e.SetCaretOffset(6);  // inside "abc"
  const int64_t homes[] = {4, 2, 4, 2};
  for (int64_t to : homes) {
    e.CaretHome(0);
    EXPECT_EQ(e.ActiveCaret().Offset, to);
    EXPECT_EQ(e.ActiveCaret().Line, 1);
  }
  const int64_t ends[] = {7, 9, 7};
  for (int64_t to : ends) {
    e.CaretEnd(0);
    EXPECT_EQ(e.ActiveCaret().Offset, to);
    EXPECT_EQ(e.ActiveCaret().Line, 1);
  }
  // A line of blanks: its smart home is its text end.
  TTextFixture g("  \t\nz");
  SetOptions(*g.E, {editSmartHomeKey});
  g.E->SetCaretOffset(0);
  g.E->CaretHome(0);
  EXPECT_EQ(g.E->ActiveCaret().Offset, 3);
  g.E->CaretHome(0);
  EXPECT_EQ(g.E->ActiveCaret().Offset, 0);
}

TEST(EditorTextCaret, EdgeSelectionTakesTheCaretToTheEndFirst) {
  TTextFixture f("abcdefgh");
  TVQEditorText& e = *f.E;
  SetOptions(e, {editEdgeSelection});
  e.SetCaretOffset(5);
  e.SelectOffsets(false, 2, 5);
  e.CaretLeft(0);  // the caret is on the upper end: to the lower end, the selection stays
  EXPECT_EQ(e.ActiveCaret().Offset, 2);
  EXPECT_EQ(e.Selection(avMain).LowOffset(), 2);
  EXPECT_EQ(e.Selection(avMain).HighOffset(), 5);
  e.CaretLeft(0);  // now on the lower end: the selection goes, the caret stays
  EXPECT_EQ(e.ActiveCaret().Offset, 2);
  EXPECT_TRUE(e.Selection(avMain).IsEmpty());
  e.SelectOffsets(false, 2, 5);
  e.CaretRight(0);  // towards the upper end
  EXPECT_EQ(e.ActiveCaret().Offset, 5);
  EXPECT_FALSE(e.Selection(avMain).IsEmpty());
}

TEST(EditorTextCaret, VirtualSpaceStepsColumnByColumn) {
  TTextFixture f("abc\nxy");
  TVQEditorText& e = *f.E;
  SetOptions(e, {editBeyondEOL});
  e.SetCaretOffset(3);
  e.CaretRight(0);
  e.CaretRight(0);
  EXPECT_EQ(e.ActiveCaret().Offset, 3);
  EXPECT_EQ(e.ActiveCaret().Column, 5);
  e.CaretDown(0);  // the desired column holds in virtual space of the shorter line
  EXPECT_EQ(e.ActiveCaret().Offset, 6);
  EXPECT_EQ(e.ActiveCaret().Column, 5);
  EXPECT_EQ(e.ActiveCaret().VirtualSpace, 3);
  e.CaretLeft(0);
  EXPECT_EQ(e.ActiveCaret().VirtualSpace, 2);
  e.CaretLeft(cmWholeUnit);  // Ctrl+Left leaves virtual space by words
  EXPECT_EQ(e.ActiveCaret().Offset, 4);
  EXPECT_EQ(e.ActiveCaret().VirtualSpace, 0);
}

TEST(EditorTextCaret, PagesMoveByTheVisibleLines) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
  TTextFixture f(text);
  TVQEditorText& e = *f.E;
  const int rows = e.VisibleLines[avMain];
  ASSERT_GT(rows, 2);
  e.SetCaretOffset(0);
  e.CaretDown(cmWholePage);  // without ScrollAlong: to the last visible line first
  EXPECT_EQ(e.ActiveCaret().Line, rows - 1);
  EXPECT_EQ(e.TopLines[avMain], 0);
  e.CaretDown(cmWholePage | cmScrollAlong);
  EXPECT_EQ(e.ActiveCaret().Line, 2 * rows - 1);
  EXPECT_EQ(e.TopLines[avMain], rows);
  e.CaretUp(cmWholePage);  // not on the top line: to the top line
  EXPECT_EQ(e.ActiveCaret().Line, rows);
  e.CaretHome(cmWholePage | cmExpandSel);
  EXPECT_EQ(e.ActiveCaret().Line, rows);
  e.CaretEnd(cmWholePage | cmExpandSel);
  EXPECT_EQ(e.ActiveCaret().Line, 2 * rows - 1);
  EXPECT_EQ(e.Selection(avMain).Start.Line, rows);
}

TEST(EditorTextCaret, ExpandSelectionAnchorsAtTheEndNotPassed) {
  TTextFixture f("0123456789");
  TVQEditorText& e = *f.E;
  struct Case {
    int64_t Start, End, Caret;
    bool Fixed;
    int64_t NewStart;
  } cases[] = {
      {2, 5, 7, false, 2},  // beyond the start in the range's direction: from the start
      {5, 2, 7, false, 2},  // a backward range, the caret not beyond its start: from its end
      {5, 2, 1, false, 5},  //
      {2, 5, 1, false, 5},  //
      {2, 5, 1, true, 2},   // a fixed start
  };
  for (const Case& c : cases) {
    e.SelectOffsets(false, c.Start, c.End);
    e.SetCaretOffset(c.Caret);
    e.ExpandSelection(c.Fixed, false);
    EXPECT_EQ(e.Selection(avMain).Start.Offset, c.NewStart) << c.Start << ".." << c.End << " " << c.Caret;
    EXPECT_EQ(e.Selection(avMain).End.Offset, c.Caret);
  }
}

TEST(EditorTextCaret, UndoAndRedoRestoreBothViews) {
  TSplitFixture f("alpha beta\ngamma\n");
  TVQEditorText& e = *f.E;
  e.SetActiveView(avAlternate);
  e.SetCaretOffset(11);
  e.SetActiveView(avMain);
  e.SetCaretOffset(0);
  f.Undo.Clear();
  e.CaretRight(kCtrl | kShift);
  e.CaretRight(kCtrl | kShift);
  EXPECT_EQ(e.Selection(avMain).End.Offset, 10);
  ASSERT_EQ(f.Undo.UndoCount(), 1);  // the run of moves is one step
  f.Undo.Undo();
  EXPECT_EQ(e.Caret(avMain).Offset, 0);
  EXPECT_TRUE(e.Selection(avMain).IsEmpty());
  EXPECT_EQ(e.Caret(avAlternate).Offset, 11);
  f.Undo.Redo();
  EXPECT_EQ(e.Caret(avMain).Offset, 10);
  EXPECT_EQ(e.Selection(avMain).Start.Offset, 0);
  EXPECT_EQ(e.Selection(avMain).End.Offset, 10);
  EXPECT_EQ(e.Caret(avAlternate).Offset, 11);
}

TEST(EditorTextCaret, CommandsRecordThemselvesWithTheirFlagsOnly) {
  TTextFixture f("ab\ncd");
  TMacroRecording macro(f.View);
  const TMacroCollection& recorder = macro.Recorder;
  TVQEditorText& e = *f.E;
  e.CaretDown(kShift | cmScrollAlong);
  e.CaretLeft(kCtrl | cmWholePage);  // a flag Left has not is dropped
  e.ExpandSelection(true, true);
  ASSERT_EQ(recorder.Macro.size(), 3u);  // ClearSelection inside CaretLeft is not recorded
  EXPECT_EQ(recorder.Macro[0].Name, "CaretDown");
  EXPECT_EQ(recorder.Macro[0].Params, (QStringList{"ExpandSel=1", "ScrollAlong=1"}));
  EXPECT_EQ(recorder.Macro[1].Name, "CaretLeft");
  EXPECT_EQ(recorder.Macro[1].Params, QStringList{"WholeUnit=1"});
  EXPECT_EQ(recorder.Macro[2].Params, (QStringList{"FixedStart=1", "Rectangular=1"}));
  EXPECT_EQ(recorder.NestingDepth, 0);
}

TEST(EditorTextCaretWidget, KeysMoveTheCaretAndSelect) {
  TShownFixture f("  one two\nthree four\nfive");
  TFixedWidthView& view = *f.View;
  TVQEditorText& e = *f.E;
  SetOptions(e, {editSmartHomeKey});
  struct Step {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    int64_t Caret, SelStart, SelEnd;
    bool Rect;
  } steps[] = {
      {Qt::Key_End, Qt::NoModifier, 9, -1, -1, false},
      {Qt::Key_Home, Qt::NoModifier, 2, -1, -1, false},  // smart: the first non-blank
      {Qt::Key_Home, Qt::NoModifier, 0, -1, -1, false},
      {Qt::Key_Right, Qt::ControlModifier, 2, -1, -1, false},
      {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, 5, 2, 5, false},
      {Qt::Key_Down, Qt::ShiftModifier, 15, 2, 15, false},
      {Qt::Key_Left, Qt::NoModifier, 14, -1, -1, false},
      {Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier, 25, 14, 25, true},
      {Qt::Key_Up, Qt::NoModifier, 14, -1, -1, false},
      {Qt::Key_End, Qt::ControlModifier, 25, -1, -1, false},
      {Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, 0, 25, 0, false},
  };
  for (const Step& s : steps) {
    QTest::keyClick(&view, s.Key, s.Mods);
    EXPECT_EQ(e.ActiveCaret().Offset, s.Caret) << s.Key;
    const TTextSelectionRange& sel = e.Selection(avMain);
    if (s.SelStart < 0) {
      EXPECT_TRUE(sel.IsEmpty()) << s.Key;
    } else {
      EXPECT_EQ(sel.Start.Offset, s.SelStart) << s.Key;
      EXPECT_EQ(sel.End.Offset, s.SelEnd) << s.Key;
      EXPECT_EQ(sel.Rectangular, s.Rect) << s.Key;
    }
  }
  // Alt+Backspace undoes the navigation (one step for the run of moves).
  QTest::keyClick(&view, Qt::Key_Backspace, Qt::AltModifier);
  EXPECT_EQ(e.ActiveCaret().Offset, 0);
  EXPECT_TRUE(e.Selection(avMain).IsEmpty());
  EXPECT_EQ(f.Undo.UndoCount(), 0);
}

}  // namespace

}  // namespace editortext_caret_test
