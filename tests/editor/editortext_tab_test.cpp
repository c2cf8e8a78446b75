// The text editor's Tab and Shift+Tab (tabs and spaces, typing over, indenting and outdenting lines), prefixing
// the selected lines (streams and blocks, 1,000 lines as one undo step holding the prefix once), and deleting to the
// end of the line or the word; with their undo steps, and Tab and Shift+Tab through the keys of a shown view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "editor/VQEditorTextTab.h"
#include "editor/editortext_edit_table.h"

namespace {

using edtable::RunCase;
using edtable::TEditCase;
using edtext::TTextFixture;

// Runs editing commands on short texts and compares the text, caret, selection and undo caption
// they leave. Simple cases are table rows handed to RunCase: in their texts `|` is the caret, `[`
// the other end of the selection, and `~2` a caret two columns past the line end. An empty caption
// goes with the rows whose text must stay as it is. The other tests build a fixture, place the
// caret or selection, then clear the undo list before the command, so that what they find there is
// the command's own step. This helper binds the direction, so both keys fit the same rows.
auto Tab(bool Backward) {
  return [Backward](TVQEditorText& e) { e.Tab(Backward); };
}

// Stops are 8 columns apart unless a row sets IndentSize. Tab fills up to the next stop: "a[bc|d"
// drops "bc" and puts 7 blanks after column 1. Shift+Tab goes back to the previous stop but
// removes blanks only: from column 10 it takes 2 and halts at 8, while in "ab" plus 6 blanks it
// halts at the "b".
TEST(EditorTextTab, TabAndShiftTab) {
  const TVQEditorOptions tabs{editUseTabChars};
  // In type-over, Tab replaces as many columns of text as it fills, at most up to the line break:
  // of "abcdefghi" only "i" survives, and "abc" goes without joining the next line.
  auto overwrite = [](TVQEditorText& e) { e.Overwrite = true; };
  // With indents of 4 and tab characters still 8 wide, outdenting a leading tab must leave 4
  // blanks, otherwise the text would move by 8 columns.
  auto indentFour = [](TVQEditorText& e) { e.IndentSize = 4; };
  const TEditCase cases[] = {
      {"spaces to the next stop", "ab|", Tab(false), "ab      |", "typing"},
      {"a tab character", "ab|", Tab(false), "ab\t|", "typing", tabs},
      {"a selection on one line is replaced", "a[bc|d", Tab(false), "a       |d", "typing"},
      {"type-over over eight letters", "|abcdefghi\nx", Tab(false), "        |i\nx", "typing", {}, overwrite},
      {"type-over over three letters keeps the break", "|abc\nx", Tab(false), "        |\nx", "typing", {}, overwrite},
      {"type-over with a tab character", "|abcdefghi", Tab(false), "\t|i", "typing", tabs, overwrite},
      {"shift+tab after eight spaces", "        |x", Tab(true), "|x", "backspace"},
      {"shift+tab stops at a letter", "ab      |x", Tab(true), "ab|x", "backspace"},
      {"shift+tab back to the previous stop only", "  ab      |x", Tab(true), "  ab    |x", "backspace"},
      {"shift+tab over a tab", "\t|x", Tab(true), "|x", "backspace"},
      {"shift+tab at column 0", "|x", Tab(true), "|x", ""},
      {"indenting lines", "[ab\ncd|", Tab(false), "[        ab\n        cd|", "indent"},
      {"indenting lines with tabs", "a[b\ncd|", Tab(false), "[\tab\n\tcd|", "indent", tabs},
      {"a line the selection only touches stays",
       "[ab\ncd\n|ef",
       Tab(false),
       "[    ab\n    cd\n|ef",
       "indent",
       {},
       indentFour},
      {"outdenting lines", "[        ab\n    cd|", Tab(true), "[ab\ncd|", "outdent"},
      {"outdenting a tab by 4 keeps the alignment",
       "[\tab\n\tcd|",
       Tab(true),
       "[    ab\n    cd|",
       "outdent",
       {},
       indentFour},
      {"outdenting leaves the line the selection only touches",
       "[    ab\n|    cd",
       Tab(true),
       "[ab\n|    cd",
       "outdent",
       {},
       indentFour},
      {"outdenting unindented lines changes nothing", "[ab\ncd|", Tab(true), "[ab\ncd|", ""},
  };
  for (const TEditCase& c : cases) RunCase(c);
}

// Deleting a word at a line end removes the whole break, CR and LF together, and the blanks that
// open the next line. A caret in virtual space first gets real blanks up to its column, so "ab|~2"
// joins as "ab  cd".
TEST(EditorTextTab, TruncatingLinesAndWords) {
  auto line = [](TVQEditorText& e) { e.TruncateLine(); };
  auto word = [](TVQEditorText& e) { e.TruncateWord(); };
  const TEditCase cases[] = {
      {"to the line end", "ab|cd\nef", line, "ab|\nef", "truncate line"},
      {"at the line end nothing", "ab|\nef", line, "ab|\nef", ""},
      {"the rest of a word", "ab|cd ef", word, "ab| ef", "truncate word"},
      {"a run of blanks", "ab|  cd", word, "ab|cd", "truncate word"},
      {"at a line end the next line joins without its blanks", "ab|\r\n \t cd", word, "ab|cd", "truncate word"},
      {"from virtual space the gap is filled first", "ab|~2\ncd", word, "ab  |cd", "truncate word"},
      {"at the end nothing", "ab|", word, "ab|", ""},
  };
  for (const TEditCase& c : cases) RunCase(c);
}

// The display line, not the paragraph, bounds the deletion. Were the wrap point at offset 10, the
// result would be "aacccc dddd".
TEST(EditorTextTab, TruncatingAWrappedLineStopsAtTheWrapPoint) {
  TTextFixture f("aaaa bbbb cccc dddd");
  TVQEditorText& e = *f.E;
  e.SetWordWrap(10, 0);
  ASSERT_GT(e.LineCount(avMain), 2);
  const int64_t wrap = e.LineEntry(avMain, 1).Start;
  // The wrap point must lie past the caret at 2 and before the text's end at 19, or the comparison
  // below could not tell the two kinds of line end apart.
  ASSERT_GT(wrap, 2);
  ASSERT_LT(wrap, 19);
  ASSERT_EQ(e.LineEntry(avMain, 1).Kind, 0) << "a wrap point, not a break";
  e.SetCaretOffset(2);
  f.Undo.Clear();
  e.TruncateLine();
  EXPECT_EQ(f.Text(), "aa" + std::string("aaaa bbbb cccc dddd").substr(static_cast<size_t>(wrap)));
  EXPECT_EQ(edtable::NewestCaption(f), "truncate line");
}

// A stream selection widens to whole lines: from "a[b" to "c|d" it ends up starting at column 0
// and reaching the start of the line after "cd".
TEST(EditorTextTab, PrefixingTheSelectedLines) {
  auto prefix = [](TVQEditorText& e) { e.PrefixSelection(u"> "); };
  const TEditCase cases[] = {
      {"every line of a stream", "[ab\ncd|", prefix, "[> ab\n> cd|", "prefix block"},
      {"from the middle of lines", "a[b\nc|d\ne", prefix, "[> ab\n> cd\n|e", "prefix block"},
      {"nothing without a selection", "a|b", prefix, "a|b", ""},
  };
  for (const TEditCase& c : cases) RunCase(c);
}

// The prefix goes in at column 3 on each line. The middle line "x" is one column long, so it gets
// two blanks first.
TEST(EditorTextTab, ABlockIsPrefixedAtItsLeftColumnAndShortLinesArePadded) {
  TTextFixture f("abcd\nx\nabcd");
  TVQEditorText& e = *f.E;
  TTextCaretPos from = f.At(3), to = f.At(11);  // columns 3..4
  e.SetCaret(to);
  // The third argument makes this a block; as a stream, the lines would be prefixed at column 0.
  e.SetSelection(TTextSelectionRange(from, to, true));
  f.Undo.Clear();
  e.PrefixSelection(u"> ");
  EXPECT_EQ(f.Text(), "abc> d\nx  > \nabc> d");
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), "abcd\nx\nabcd");
  f.Undo.Redo();
  EXPECT_EQ(f.Text(), "abc> d\nx  > \nabc> d");
}

TEST(EditorTextTab, ABlockIsOutdentedLeftOfItsEdge) {
  TTextFixture f("ab  cd\nef\tgh\nij");
  TVQEditorText& e = *f.E;
  TTextCaretPos from = f.At(4), to = f.At(7);
  // Offset 7 is column 0 of the second line; moving to column 8 puts the corner after the tab,
  // which spans columns 2 to 8.
  e.MoveCaretToColumn(to, 8, true, false, avMain, true, true, true);  // after the tab
  e.SetCaret(to);
  e.SetSelection(TTextSelectionRange(from, to, true));
  f.Undo.Clear();
  // The first line loses the one blank before column 4. On the second line that column falls
  // inside the tab, and the line stays whole.
  e.OutdentSelection(1);  // columns 4..8 of both lines, the block's left edge at column 4
  EXPECT_EQ(f.Text(), "ab cd\nef\tgh\nij");
  EXPECT_EQ(edtable::NewestCaption(f), "outdent");
}

TEST(EditorTextTab, PrefixingAThousandLinesIsOneStepOwningThePrefixOnce) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + "\n";
  TTextFixture f(text);
  TVQEditorText& e = *f.E;
  // The text ends in a break, so the selection also touches an empty last paragraph, which gets no
  // prefix: 1,000 insertions, not 1,001.
  e.SetSelection(TTextSelectionRange(f.At(0), f.At(static_cast<int64_t>(text.size()))));
  e.SetCaretOffset(static_cast<int64_t>(text.size()));
  f.Undo.Clear();
  e.PrefixSelection(u"// ");
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "// line " + std::to_string(i) + "\n";
  EXPECT_EQ(f.Text(), expected);
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  auto* step = dynamic_cast<TVQEditorUndoPrefixSelection*>(f.Undo.UndoItem(0));
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->Prefix, u"// ");
  ASSERT_EQ(step->Updates.size(), 1000u);
  // Every update must point to this same object while exactly one counts as its owner.
  const TVQEditorData* object = step->Updates[0].InsertedData;
  int owners = 0;
  for (const TVQEditorUpdate& u : step->Updates) {
    EXPECT_EQ(u.InsertedData, object);
    owners += u.InsertedShared ? 0 : 1;
  }
  EXPECT_EQ(owners, 1);
  EXPECT_LT(step->MemorySize(), 1000 * 96) << "the shared insertions are not counted again";
  // The selection grew over the prefixes.
  EXPECT_EQ(e.Selection(avMain).LowOffset(), 0);
  EXPECT_EQ(e.Selection(avMain).HighOffset(), static_cast<int64_t>(expected.size()));
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), text);
  // 1,000 breaks make 1,001 paragraphs, the last one empty, and the table has a closing entry at
  // the end of the text.
  EXPECT_EQ(f.Paras().size(), 1002u);
  f.Undo.Redo();
  EXPECT_EQ(f.Text(), expected);
}

// Offset 4 is between "c" and "d"; the indent still goes to the paragraph's start, and undo brings
// back the caret without leaving a selection.
TEST(EditorTextTab, IndentingWithoutASelectionTakesTheCaretParagraph) {
  TTextFixture f("ab\ncd\nef");
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(4);
  f.Undo.Clear();
  e.IndentSelection(4, false);
  EXPECT_EQ(f.Text(), "ab\n    cd\nef");
  EXPECT_EQ(edtable::NewestCaption(f), "indent");
  EXPECT_EQ(f.Undo.UndoItem(0)->GetDescription(), "indenting the selected text");
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), "ab\ncd\nef");
  EXPECT_EQ(e.ActiveCaret().Offset, 4);
  EXPECT_FALSE(e.HasSelection());
}

// Only calls that change something are recorded: Tab and its reverse restore the text, the word
// deletion leaves "a cd", the first line deletion "a", and the second finds nothing. Forward Tab
// records no parameter.
TEST(EditorTextTab, MacroStepsOfTabAndTruncating) {
  TTextFixture f("ab cd\nef");
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(1);
  edtext::TMacroRecording rec(f.View);
  e.Tab(false);
  e.Tab(true);
  e.TruncateWord();
  e.TruncateLine();
  e.TruncateLine();  // at the line end: no step
  EXPECT_EQ(rec.Names(), (std::vector<QString>{"Tab", "Tab", "TruncateWord", "TruncateLine"}));
  EXPECT_TRUE(rec.Recorder.Macro[0].Params.isEmpty());
  EXPECT_EQ(rec.Recorder.Macro[1].Params, QStringList{"Backward=1"});
  EXPECT_EQ(rec.Recorder.NestingDepth, 0);
}

TEST(EditorTextTabKeys, TabAndShiftTabReachTheCommands) {
  edtext::TShownFixture f("ab\ncd");
  TVQEditorText& e = *f.E;
  // Without options Tab inserts blanks, which the expected texts rely on.
  e.SetOptions({});
  // Reads the buffer's size at each call, as the text grows and shrinks between the key presses.
  auto text = [&] {
    ByteString b;
    f.Buffer->GetBytesBetween(b, 0, f.Buffer->Size);
    return std::string(b.begin(), b.end());
  };
  e.SetCaretOffset(1);
  QTest::keyClick(f.View.get(), Qt::Key_Tab);
  EXPECT_EQ(text(), "a       b\ncd");
  // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift; this press tests the first form
  // and the last one below the second.
  QTest::keyClick(f.View.get(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(text(), "ab\ncd");
  // Over two lines Tab indents them and Shift+Tab outdents them.
  e.SetSelection(TTextSelectionRange(edtext::CaretAt(e, 0), edtext::CaretAt(e, 5)));
  e.SetCaretOffset(5);
  QTest::keyClick(f.View.get(), Qt::Key_Tab);
  EXPECT_EQ(text(), "        ab\n        cd");
  // Nothing is selected again before this press: the selection has to survive the indenting for
  // both lines to move back.
  QTest::keyClick(f.View.get(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(text(), "ab\ncd");
}

}  // namespace
