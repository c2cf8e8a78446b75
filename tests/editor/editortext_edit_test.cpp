// The text editor's editing commands over the model: deleting (Backspace with and without unindenting, Delete,
// word and line beginnings, lines, the selection), typing (the Thai rule, typing over, lost characters), strings,
// line and page breaks, blocks, indented text, duplicating and letter case; each with its undo step, undone and
// redone. Also their macro steps, and typing, Backspace, Delete, undo and redo through the keys of a shown view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTest>

#include "editor/editortext_edit_table.h"

namespace {

using edtable::RunCase;
using edtable::TEditCase;
using edtext::TTextFixture;

// Passed to the cases that expect Backspace to unindent. Cases without it run with the default
// options, and there Backspace over blanks erases a single one, as "unindent off: one space"
// shows.
const TVQEditorOptions kUnindent{editAutoIndent, editBackspaceUnindent};

// A block has no undo step of its own: its callers (paste, say) record it.
void InBlockStep(TVQEditorText& E, std::u16string_view Text, int Width = 0) {
  // The paste step is opened around the insertion so that the change is recorded in it; the
  // "paste" caption expected in the block cases comes from this step.
  E.BeginUndoEdit<TVQEditorUndoPaste>();
  // With Width 0 each row is padded to the widest one: "1\n23" put into "ab|cd" gives "ab1 cd".
  // Width 3 pads "1" to "1  ". A row that falls past the last line gets a new line, filled with
  // blanks up to the caret's column, so "a|b" becomes "a1b\n 2|".
  E.InsertRectangularString(Text, Width, avMain);
  E.EndUndoEdit();
}

TEST(EditorTextEdit, Backspace) {
  auto bs = [](TVQEditorText& e) { e.Backspace(); };
  // Unindenting goes back to the indentation of the nearest line above that is shallower. With
  // blanks up to column 8 and a line above at 4, four blanks go; lines at 8 and blank lines are
  // passed over, and with no shallower line the column becomes 0. In virtual space no text
  // changes, yet a "cursor move" step is left, which RunCase undoes and redoes like the others.
  const TEditCase cases[] = {
      {"after CR LF both go", "ab\r\n|cd", bs, "ab|cd", "backspace"},
      {"after a lone LF", "ab\n|cd", bs, "ab|cd", "backspace"},
      {"after a lone CR", "ab\r|cd", bs, "ab|cd", "backspace"},
      {"an LF after a lone CR leaves the CR", "ab\r\r\n|", bs, "ab\r|", "backspace"},
      {"at the start nothing", "|ab", bs, "|ab", ""},
      {"in virtual space only the caret moves", "ab|~2\ncd", bs, "ab|~1\ncd", "cursor move"},
      {"unindent: a character before the caret", "    x|", bs, "    |", "backspace", kUnindent},
      {"unindent to the line above", "    a\n        |b", bs, "    a\n    |b", "backspace", kUnindent},
      {"unindent skips lines indented as deep", "    a\n        b\n        |c", bs, "    a\n        b\n    |c",
       "backspace", kUnindent},
      {"unindent skips empty and blank lines", "  a\n\n   \n      |b", bs, "  a\n\n   \n  |b", "backspace", kUnindent},
      {"unindent without a shallower line clears the blanks", "        a\n        |b", bs, "        a\n|b", "backspace",
       kUnindent},
      {"unindent over tabs", "\ta\n\t\t|b", bs, "\ta\n\t|b", "backspace", kUnindent},
      {"unindent within virtual space moves the caret", "    a\n|~8", bs, "    a\n|~4", "cursor move", kUnindent},
      {"unindent off: one space", "    a\n        |b", bs, "    a\n       |b", "backspace"},
  };
  // RunCase builds a new fixture for each case, so the cases share no text, caret or undo steps
  // and their order does not matter.
  for (const TEditCase& c : cases) RunCase(c);
}

TEST(EditorTextEdit, DeletingForwardAndLinesAndBeginnings) {
  // One DeleteChar can take several bytes: the "e" with its two combining marks is 1 + 2 + 2 bytes
  // and goes in one step, as does a CR LF pair.
  auto del = [](TVQEditorText& e) { e.DeleteChar(); };
  // The caret keeps its column on the line that moves up: from column 2 of "cde" it lands at
  // column 2 of "fg", which is that line's end. On a last line the break before it stays, so
  // "ab\ncd|" leaves "ab\n|".
  auto line = [](TVQEditorText& e) { e.DeleteLine(); };
  auto beheadLine = [](TVQEditorText& e) { e.BeheadLine(); };
  // A run of blanks and signs before the caret counts as a piece of its own: "abc .,  |" loses
  // only the run and keeps "abc". A line break is likewise taken alone, and a word's deletion ends
  // at the break before it.
  auto beheadWord = [](TVQEditorText& e) { e.BeheadWord(); };
  const TEditCase cases[] = {
      {"delete takes the combining marks along", "|e\xCC\x81\xCC\xA3x", del, "|x", "delete"},
      {"delete at a line end joins CR LF at once", "ab|\r\ncd", del, "ab|cd", "delete"},
      {"delete in virtual space fills the line first", "ab|~2\ncd", del, "ab  |cd", "delete"},
      {"delete at the end nothing", "ab|", del, "ab|", ""},
      {"delete line keeps the column", "ab\ncd|e\nfg", line, "ab\nfg|", "delete line"},
      {"delete the last line without a break", "ab\ncd|", line, "ab\n|", "delete line"},
      {"delete an empty last line: nothing", "ab\n|", line, "ab\n|", ""},
      {"line beginning", "ab\nabc def|gh", beheadLine, "ab\n|gh", "delete line beginning"},
      {"line beginning at the line start: nothing", "ab\n|cd", beheadLine, "ab\n|cd", ""},
      {"word beginning", "abc def|", beheadWord, "abc |", "delete word beginning"},
      {"word beginning over a run of blanks and signs", "abc .,  |", beheadWord, "abc|", "delete word beginning"},
      {"word beginning takes a CR LF whole", "ab\r\n|cd", beheadWord, "ab|cd", "delete word beginning"},
      {"word beginning stops at a break", "ab\ncd|", beheadWord, "ab\n|", "delete word beginning"},
  };
  for (const TEditCase& c : cases) RunCase(c);
}

TEST(EditorTextEdit, SelectionDuplicatesAndCase) {
  auto delSel = [](TVQEditorText& e) { e.DeleteSelection(); };
  // The caret ends up on the lower copy in its old column. A last line without a break gets one
  // between the copies, and an empty last line leaves no undo step.
  auto dup = [](TVQEditorText& e) { e.DuplicateLine(); };
  // With a null target the copy goes at the caret and becomes the selection: "a[bc|d" turns into
  // "abcbcd" with bytes 3 to 5 selected. With nothing selected the command falls back to
  // duplicating the line, which the caption shows.
  auto dupSel = [](TVQEditorText& e) { e.DuplicateSelection(nullptr); };
  const TEditCase cases[] = {
      {"delete a forward selection", "a[bc|d", delSel, "a|d", "delete selection"},
      {"delete a backward selection", "a|bc[d", delSel, "a|d", "delete selection"},
      {"duplicate a line", "ab|c\nd", dup, "abc\nab|c\nd", "duplicate line"},
      {"duplicate a last line without a break", "x\nab|c", dup, "x\nabc\nab|c", "duplicate line"},
      {"duplicate an empty last line: nothing", "x\n|", dup, "x\n|", ""},
      {"duplicate the selection after itself", "a[bc|d", dupSel, "abc[bc|d", "duplicate block"},
      {"duplicate without a selection is duplicate line", "a|b", dupSel, "ab\na|b", "duplicate line"},
      {"duplicate the selection to a target", "ab[cd|ef",
       [](TVQEditorText& e) {
         // Offset 6 is the end of "abcdef", as the marks are not part of the text. The caret is
         // made inside the command because it needs the editor of the running case.
         const TTextCaretPos target = edtext::CaretAt(e, 6);
         e.DuplicateSelection(&target);
       },
       "abcdef[cd|", "duplicate block"},
      {"title case without a selection: the paragraph", "hello wo|rld\nnext",
       [](TVQEditorText& e) { e.ConvertTitleCase(); }, "Hello Wo|rld\nnext", "initial caps"},
      {"upper case of the selection", "a[bc|d", [](TVQEditorText& e) { e.ConvertUppercase(); }, "a[BC|d", "uppercase"},
      // The selection stays backward; the replacement leaves the caret after the new text.
      {"lower case keeps a backward selection", "A|BC[D", [](TVQEditorText& e) { e.ConvertLowercase(); }, "A]bc[|D",
       "lowercase"},
      {"invert case", "[aB|", [](TVQEditorText& e) { e.ConvertInvertCase(); }, "[Ab|", "invert case"},
  };
  for (const TEditCase& c : cases) RunCase(c);
}

TEST(EditorTextEdit, TypingAndInserting) {
  // The character is captured by value, since the returned command runs long after this call has
  // ended.
  auto type = [](char16_t C) { return [C](TVQEditorText& e) { e.InsertTypedCharWide(C); }; };
  // Used as a case's Setup, which RunCase calls before it places the caret. Type-over never
  // swallows a line break here: at the end of "ab" the character is inserted and the next line
  // stays where it is.
  auto overwrite = [](TVQEditorText& e) { e.Overwrite = true; };
  // A new line copies the blanks of the line it leaves, tabs included, but only those before the
  // caret: with the caret at column 4 after four blanks, four are copied.
  const TVQEditorOptions autoIndent{editAutoIndent};
  // For the Thai cases a dropped character must leave neither text nor an undo step, hence the
  // empty captions. A tone mark (U+0E48) needs a consonant before it, an upper vowel (U+0E34) is
  // refused after a tone mark, and a leading vowel (U+0E40) is taken even after a space.
  const TEditCase cases[] = {
      {"typing", "a|b", type(u'x'), "ax|b", "typing"},
      {"typing replaces the selection", "a[bc|d", type(u'x'), "ax|d", "typing"},
      {"typing in virtual space fills the gap", "ab|~2\nc", type(u'x'), "ab  x|\nc", "typing"},
      {"typing beside a persistent selection keeps it",
       "a[bc|d",
       type(u'x'),
       "a[bc]x|d",
       "typing",
       {editPersistentSelection}},
      {"a tone mark after a consonant", "\xE0\xB8\x81|", type(u'\u0E48'), "\xE0\xB8\x81\xE0\xB9\x88|", "typing"},
      {"a tone mark after a space is dropped", " |", type(u'\u0E48'), " |", ""},
      {"a tone mark at the start is dropped", "|a", type(u'\u0E48'), "|a", ""},
      {"an upper vowel after a tone mark is dropped", "\xE0\xB8\x81\xE0\xB9\x88|", type(u'\u0E34'),
       "\xE0\xB8\x81\xE0\xB9\x88|", ""},
      {"a leading vowel goes anywhere", " |", type(u'\u0E40'), " \xE0\xB9\x80|", "typing"},
      {"type-over replaces", "a|bc", type(u'x'), "ax|c", "typing", {}, overwrite},
      {"type-over at a line end inserts", "ab|\ncd", type(u'x'), "abx|\ncd", "typing", {}, overwrite},
      {"type-over at the end inserts", "ab|", type(u'x'), "abx|", "typing", {}, overwrite},
      {"a typed byte in the locale's code page", "|",
       [](TVQEditorText& e) {
         // The code page has to be set before the byte is typed, because it decides which
         // character the byte means: 0xE9 is U+00E9 in code page 1252 and is stored as the two
         // UTF-8 bytes C3 A9.
         e.TypedCodePage = 1252;
         e.InsertTypedChar(0xE9);
       },
       "\xC3\xA9|", "typing"},
      {"new line", "ab|cd", [](TVQEditorText& e) { e.NewLine(); }, "ab\n|cd", "line break"},
      {"new line in CR LF style",
       "ab|",
       [](TVQEditorText& e) { e.NewLine(); },
       "ab\r\n|",
       "line break",
       {},
       [](TVQEditorText& e) { e.LineBreakStyle = 1; }},
      {"new line keeps the indentation", " \t ab|cd", [](TVQEditorText& e) { e.NewLine(); }, " \t ab\n \t |cd",
       "line break", autoIndent},
      {"new line indents no further than the caret", "    |ab", [](TVQEditorText& e) { e.NewLine(); }, "    \n    |ab",
       "line break", autoIndent},
      {"new line drops virtual space", "ab|~3", [](TVQEditorText& e) { e.NewLine(); }, "ab\n|", "line break"},
      {"page break", "ab|", [](TVQEditorText& e) { e.InsertPageBreak(); }, "ab\f|", "page break"},
      {"page break not allowed",
       "ab|",
       [](TVQEditorText& e) { e.InsertPageBreak(); },
       "ab|",
       "",
       {},
       [](TVQEditorText& e) { e.AllowPageBreak = false; }},
      {"a string", "a|b", [](TVQEditorText& e) { e.InsertString(u"xyz"); }, "axyz|b", "typing"},
      {"indented text reuses the line's blanks", "  ab|", [](TVQEditorText& e) { e.InsertIndentedText(u"x\r\ny", 4); },
       "  abx\n    y|", "typing"},
      {"a block over two lines", "ab|cd\nef", [](TVQEditorText& e) { InBlockStep(e, u"1\n23"); }, "ab1 cd\nef23|",
       "paste"},
      {"a block past the last line", "a|b", [](TVQEditorText& e) { InBlockStep(e, u"1\n2"); }, "a1b\n 2|", "paste"},
      {"a block padded to its width", "a|b\ncd", [](TVQEditorText& e) { InBlockStep(e, u"1\n2", 3); }, "a1  b\nc2  |d",
       "paste"},
  };
  for (const TEditCase& c : cases) RunCase(c);
}

TEST(EditorTextEdit, ReadOnlyEditorsChangeNothing) {
  TTextFixture f("ab\ncd");
  TVQEditorText& e = *f.E;
  e.ReadOnly = true;
  e.SetCaretOffset(1);
  // Cleared after the caret is placed, so that the count of 0 at the end speaks for the commands
  // alone.
  f.Undo.Clear();
  // The unary plus turns each lambda into a plain function pointer. Without it every lambda would
  // have its own type and the list could not be deduced.
  for (auto cmd : {+[](TVQEditorText& x) { x.Backspace(); }, +[](TVQEditorText& x) { x.DeleteChar(); },
                   +[](TVQEditorText& x) { x.InsertString(u"z"); }, +[](TVQEditorText& x) { x.NewLine(); },
                   +[](TVQEditorText& x) { x.DuplicateLine(); }, +[](TVQEditorText& x) { x.DeleteLine(); },
                   +[](TVQEditorText& x) { x.ConvertUppercase(); }, +[](TVQEditorText& x) { x.Tab(false); },
                   +[](TVQEditorText& x) { x.TruncateWord(); }})
    cmd(e);
  EXPECT_EQ(f.Text(), "ab\ncd");
  EXPECT_EQ(f.Undo.UndoCount(), 0);
}

TEST(EditorTextEdit, KeyRunsMergeIntoOneUndoStepEach) {
  TTextFixture f("");
  TVQEditorText& e = *f.E;
  for (char16_t c : std::u16string(u"hello")) e.InsertTypedCharWide(c);
  EXPECT_EQ(f.Text(), "hello");
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  EXPECT_EQ(f.Undo.UndoItem(0)->GetDescription(), "typing \"hello\"");
  // The characters go in the order o, l, l, but the merged step describes them in text order,
  // "llo".
  for (int i = 0; i < 3; ++i) e.Backspace();
  EXPECT_EQ(f.Text(), "he");
  ASSERT_EQ(f.Undo.UndoCount(), 2);
  EXPECT_EQ(f.Undo.UndoItem(1)->GetDescription(), "backspace, erasing \"llo\"");
  e.SetCaretOffset(0);
  e.DeleteChar();
  e.DeleteChar();
  EXPECT_EQ(f.Text(), "");
  // The step is looked up from the end of the list, so the check holds whether or not the caret
  // move before it left a step of its own.
  EXPECT_EQ(f.Undo.UndoItem(f.Undo.UndoCount() - 1)->GetDescription(), "deleting \"he\"");
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), "he");
}

TEST(EditorTextEdit, UndoGivesBackBothViews) {
  edtext::TSplitFixture f("one\ntwo\nthree");
  TVQEditorText& e = *f.E;
  // SetCaretOffset works on the active view, so each view is made active before its caret is set;
  // the main view comes last because the deletion is to run there.
  e.SetActiveView(avAlternate);
  e.SetCaretOffset(9);  // "three", column 1
  e.SetActiveView(avMain);
  e.SetCaretOffset(4);
  e.SetSelection(TTextSelectionRange(f.At(4), f.At(7)));
  f.Undo.Clear();
  e.DeleteSelection();
  EXPECT_EQ(f.Text(), "one\n\nthree");
  // The other view's caret follows its text: three bytes before it are gone, so 9 becomes 6, still
  // column 1 of "three".
  EXPECT_EQ(e.Carets[avAlternate]->Offset, 6);
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), "one\ntwo\nthree");
  EXPECT_EQ(e.Carets[avAlternate]->Offset, 9);
  EXPECT_EQ(e.Carets[avMain]->Offset, 4);
  EXPECT_EQ(e.Selection(avMain).LowOffset(), 4);
  EXPECT_EQ(e.Selection(avMain).HighOffset(), 7);
}

TEST(EditorTextEdit, BlocksAreDeletedAndDuplicatedColumnByColumn) {
  TTextFixture f("abcd\nefgh\nij");
  TVQEditorText& e = *f.E;
  e.LineBreakStyle = 2;
  // Columns 1..3 of all three lines; the last line is shorter, its end lies in virtual space.
  TTextCaretPos from = f.At(1), to = f.At(12);
  // Offset 12 is the end of "ij", column 2; moving to column 3 puts the caret one column into
  // virtual space.
  e.MoveCaretToColumn(to, 3, true, false, avMain, true, true, true);
  e.SetCaret(to);
  e.SetSelection(TTextSelectionRange(from, to, true));
  f.Undo.Clear();
  // Each line loses what it has between columns 1 and 3: "bc", "fg" and, on the short line, just
  // "j". The selection stays rectangular with no width, and the three deletions form one undo
  // step.
  e.DeleteSelection();
  EXPECT_EQ(f.Text(), "ad\neh\ni");
  EXPECT_TRUE(e.Selection(avMain).Rectangular);
  EXPECT_TRUE(e.Selection(avMain).IsEmpty());
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), "abcd\nefgh\nij");
}

TEST(EditorTextEdit, ADuplicatedBlockGoesToTheCaretAndIsSelected) {
  TTextFixture f("abcd\nefgh");
  TVQEditorText& e = *f.E;
  // The copy needs a line the text does not have, so the style of the added break matters; RunCase
  // sets the same LF style for the table cases.
  e.LineBreakStyle = 2;
  const TTextCaretPos from = f.At(1), to = f.At(8);  // columns 1..3 of both lines, the caret on the second
  e.SetCaret(to);
  e.SetSelection(TTextSelectionRange(from, to, true));
  f.Undo.Clear();
  e.DuplicateSelection(nullptr);
  // The rows "bc" and "fg" go in at column 3, starting on the caret's line: "efgh" becomes
  // "efgbch", and "fg" lands on a new line behind three blanks.
  EXPECT_EQ(f.Text(), "abcd\nefgbch\n   fg");
  const TTextSelectionRange& s = e.Selection(avMain);
  EXPECT_TRUE(s.Rectangular);
  EXPECT_EQ(s.Start.Offset, 8);
  EXPECT_EQ(s.End.Offset, e.ActiveCaret().Offset);
  EXPECT_EQ(s.ColumnWidth(), 2);
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  EXPECT_EQ(edtable::NewestCaption(f), "duplicate block");
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), "abcd\nefgh");
}

TEST(EditorTextEdit, InsertedDataAndFilesCarryTheirNames) {
  TTextFixture f("ab");
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(1);
  f.Undo.Clear();
  e.InsertData(TVQEditorDataBuffered::CreateFromEncoded("XY", dfUtf8), u"clipboard");
  EXPECT_EQ(f.Text(), "aXYb");
  EXPECT_EQ(edtable::NewestCaption(f), "insert clipboard");
  // The first insertion left the caret behind "XY", so "Z" lands before the "b". The two
  // insertions stay separate steps, which is why two undos follow.
  e.InsertFile(TVQEditorDataBuffered::CreateFromEncoded("Z", dfUtf8), u"notes.txt");
  EXPECT_EQ(f.Text(), "aXYZb");
  EXPECT_EQ(f.Undo.UndoItem(1)->GetDescription(), "inserting file notes.txt");
  f.Undo.Undo();
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), "ab");
}

TEST(EditorTextEdit, ATypedCharacterWithoutAByteIsReportedToTheMainView) {
  TTextFixture f("");
  TVQEditorText& e = *f.E;
  auto buffer = TVQEditorDataBuffered::CreateFromEncoded("ab", dfWin1252);
  // The editor is pointed at the new buffer before the fixture takes it over and lets go of the
  // old one; the move does not change the buffer's address.
  e.SetData(buffer.get());
  f.Buffer = std::move(buffer);
  int told = 0;
  f.View.OnCharLost = [&](TVQEditorView&) { ++told; };
  e.InsertTypedCharWide(u'x');
  EXPECT_EQ(told, 0);
  e.InsertTypedCharWide(u'\u4E2D');  // no byte in code page 1252
  EXPECT_EQ(told, 1);
  EXPECT_EQ(e.LostCharReports, 1);
  e.InsertTypedCharWide(u'y');
  EXPECT_EQ(told, 1);
  // Text inserted under another kind of step (a paste, say) is its recorder's to report.
  e.BeginUndoEdit<TVQEditorUndoPaste>();
  e.InsertString(u"\u4E2D");
  e.EndUndoEdit();
  EXPECT_EQ(told, 1);
  // Both characters without a byte were stored as "?", the reported one and the one inserted
  // within the paste step.
  EXPECT_EQ(f.Text(), "x?y?ab");
}

TEST(EditorTextEdit, CommandsRecordTheirMacroStepsOnce) {
  TTextFixture f("ab cd");
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(2);
  edtext::TMacroRecording rec(f.View);
  e.InsertTypedCharWide(u'x');  // through InsertString, which stays out
  e.NewLine();
  e.Backspace();
  e.InsertString(u"yz");
  // At the end of the text TruncateLine has nothing to remove. Neither this caret move nor the
  // ConvertUppercase below appears among the expected names.
  e.SetCaretOffset(e.DataSize());
  e.TruncateLine();  // nothing to delete: no step
  e.ConvertUppercase();
  e.InsertPageBreak();
  EXPECT_EQ(rec.Names(),
            (std::vector<QString>{"InsertTypedCharWide", "NewLine", "Backspace", "InsertString", "InsertPageBreak"}));
  // 120 is the code of "x": the typed character is recorded as a number, while InsertString
  // records its text.
  EXPECT_EQ(rec.Recorder.Macro[0].Params, QStringList{"C=120"});
  EXPECT_EQ(rec.Recorder.Macro[3].Params, QStringList{"S=yz"});
  // Nested commands must leave each level they entered, including those that found nothing to do;
  // otherwise later steps would be taken for nested ones.
  EXPECT_EQ(rec.Recorder.NestingDepth, 0);
}

// ---- Keys through a shown view.

TEST(EditorTextEditKeys, TypingBackspaceAndDeleteReachTheCommands) {
  edtext::TShownFixture f("abc\r\ndef");
  TVQEditorText& e = *f.E;
  auto text = [&] {
    ByteString b;
    f.Buffer->GetBytesBetween(b, 0, f.Buffer->Size);
    return std::string(b.begin(), b.end());
  };
  e.SetCaretOffset(3);
  QTest::keyClicks(f.View.get(), "XY");
  EXPECT_EQ(text(), "abcXY\r\ndef");
  QTest::keyClick(f.View.get(), Qt::Key_Delete);  // joins the lines, CR LF at once
  QTest::keyClick(f.View.get(), Qt::Key_Backspace);
  EXPECT_EQ(text(), "abcXdef");
  QTest::keyClick(f.View.get(), Qt::Key_Return);
  EXPECT_EQ(text(), "abcX\r\ndef");
  // The caret stood at 4 behind "abcX", and the new break is CR LF, two bytes long.
  EXPECT_EQ(e.ActiveCaret().Offset, 6);
  // Ctrl+Delete deletes the rest of the word; Ctrl+Backspace its beginning.
  e.SetCaretOffset(2);
  QTest::keyClick(f.View.get(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(text(), "ab\r\ndef");
  QTest::keyClick(f.View.get(), Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_EQ(text(), "\r\ndef");
  // Alt+Backspace undoes.
  QTest::keyClick(f.View.get(), Qt::Key_Backspace, Qt::AltModifier);
  // Only "ab" comes back, so the two Ctrl deletions are separate undo steps.
  EXPECT_EQ(text(), "ab\r\ndef");
}

// Ctrl+Z undoes; Ctrl+Y and Ctrl+R both redo, and Ctrl+R with nothing to redo, or with Shift, changes nothing.
TEST(EditorTextEditKeys, CtrlZUndoesAndCtrlYOrCtrlRRedo) {
  edtext::TShownFixture f("ab");
  // The caret starts at offset 0, so typing gives "cdab" and Delete then takes the "a". The two
  // typed keys merge, which makes two steps in all.
  QTest::keyClicks(f.View.get(), "cd");
  QTest::keyClick(f.View.get(), Qt::Key_Delete);
  ASSERT_EQ(f.Text(), "cdb");
  ASSERT_EQ(f.Undo.UndoCount(), 2);
  struct TStep {
    int Key;
    Qt::KeyboardModifiers Mods;
    const char* Expected;
  };
  const TStep steps[] = {
      {Qt::Key_Z, Qt::ControlModifier, "cdab"},
      {Qt::Key_Z, Qt::ControlModifier, "ab"},
      {Qt::Key_R, Qt::ControlModifier, "cdab"},
      {Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, "cdab"},  // not a redo key
      {Qt::Key_Y, Qt::ControlModifier, "cdb"},
      {Qt::Key_R, Qt::ControlModifier, "cdb"},  // nothing left to redo
      {Qt::Key_Z, Qt::ControlModifier, "cdab"},
      {Qt::Key_R, Qt::ControlModifier, "cdb"},
  };
  for (const TStep& s : steps) {
    // The event is built and sent by hand because its accepted state is checked afterwards, which
    // QTest::keyClick would not give access to.
    QKeyEvent press(QEvent::KeyPress, s.Key, s.Mods);
    QApplication::sendEvent(f.View.get(), &press);
    SCOPED_TRACE(QKeySequence(s.Key | s.Mods.toInt()).toString().toStdString());
    EXPECT_EQ(f.Text(), s.Expected);
    // Ctrl+R is the editor's own key: it does not travel on to the window.
    EXPECT_EQ(press.isAccepted(), s.Mods == Qt::ControlModifier);
  }
  EXPECT_EQ(f.Undo.UndoCount(), 2);
  EXPECT_EQ(f.Undo.RedoCount(), 0);
}

}  // namespace
