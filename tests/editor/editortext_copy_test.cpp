// The text editor's copy and cut to the clipboard (the data object handed over with its kind, width, line-break
// style and folding), drops of text and data, wrapping the selection in dropped text, and moving the selection;
// each edit with its undo step, undone and redone, and the macro steps of the commands. The clipboard is the
// in-memory double.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "editor/EditorClipboard.h"
#include "editor/editortext_edit_table.h"
#include "support/MemoryEditorClipboard.h"

namespace {

using edtable::NewestCaption;
using edtable::RunCase;
using edtable::TEditCase;
using edtext::CaretAt;
using edtext::TTextFixture;
using testsupport::TMemoryEditorClipboard;

// The tests run the editor's clipboard, drop and move commands on small texts and compare the
// text, caret, selection and undo steps that result. Where the clipboard matters, a
// TMemoryEditorClipboard is put in place by a TEditorClipboardScope before the command runs, and
// Held turns its content into a TCopied that can be compared and printed. Table cases write the
// state into the text itself: "|" is the caret and "[" the other end of the selection, so "|"
// before "[" is a backward selection. Blocks, virtual space and folding can't be written that way
// and have helpers or a fixture of their own.
std::string BytesOf(const TVQEditorData& Data) {
  ByteString b;
  Data.GetBytesBetween(b, 0, Data.Size);
  return std::string(b.begin(), b.end());
}

// The clipboard's held copy as the editor handed it over.
struct TCopied {
  std::string Bytes;
  TClipboardSelKind Kind = skText;
  // 0 when the style is not given; in the expected values 1 goes with CR LF, 2 with LF and 3 with
  // CR.
  uint8_t LineBreaks = 0;
  int32_t Width = 0;
  bool operator==(const TCopied&) const = default;
};

// Lets a failed comparison print both copies. LineBreaks is a uint8_t, which a stream would write
// as a character, hence the cast to int.
std::ostream& operator<<(std::ostream& Out, const TCopied& C) {
  return Out << "{\"" << C.Bytes << "\", kind " << static_cast<int>(C.Kind) << ", breaks "
             << static_cast<int>(C.LineBreaks) << ", width " << C.Width << "}";
}

TCopied Held(TMemoryEditorClipboard& Clipboard) {
  THeldClipboard::THeld* h = Clipboard.HeldContent();
  if (!h || !h->Data) return {"<none>"};
  return {BytesOf(*h->Data), h->Kind, h->LineBreaks, h->ColumnWidth};
}

// A caret of the main view Virtual columns beyond the end of the line that ends at Offset.
TTextCaretPos VirtualAt(TVQEditorText& E, int64_t Offset, int Virtual) {
  // Only this local caret moves, not the editor's own. With Offset 2 in "ab\ncd" and Virtual 2 it
  // stands at column 4, and text dropped there gets two spaces in front.
  TTextCaretPos c = CaretAt(E, Offset);
  E.BeginNoUndo();
  E.MoveCaretToColumn(c, c.Column + Virtual, true, false, avMain, true, true, true);
  E.EndNoUndo();
  return c;
}

// Selects columns FromColumn..ToColumn of display lines FromLine..ToLine as a block, the caret at its lower right.
void SelectBlock(TVQEditorText& E, int FromLine, int FromColumn, int ToLine, int ToColumn) {
  // Both corners begin as copies of the active caret and then get their own line and column. The
  // line is set first because the column is looked up on it. A column beyond the end of a short
  // line is allowed, as with "ij" and ToColumn 3.
  TTextCaretPos from = E.ActiveCaret(), to = E.ActiveCaret();
  E.BeginNoUndo();
  from.Line = FromLine;
  E.MoveCaretToColumn(from, FromColumn, false, false, avMain, false, true, true);
  to.Line = ToLine;
  E.MoveCaretToColumn(to, ToColumn, false, false, avMain, false, true, true);
  E.EndNoUndo();
  E.SetCaret(to);
  E.SetSelection(TTextSelectionRange(from, to, true));
}

// ---- Copy and cut

TEST(EditorTextCopy, CopyHandsOverTheDataWithItsKind) {
  struct TCase {
    const char* Name;
    const char* Before;
    TCopied Expected;
    std::function<void(TVQEditorText&)> Setup = {};
  };
  // Whole lines need a range that begins at a paragraph's start and ends at one, in either
  // direction; if one end fails this, the copy is plain text. The last value is the break kind of
  // the copied piece: a piece without a break reports 1, although LineBreakStyle is set to 2
  // below.
  const TCase cases[] = {
      {"no selection: the caret's paragraph with its break, as whole lines",
       "ab\ncd|e\nfg",
       {"cde\n", skWholeLines, 2}},
      {"no selection: the paragraph's own break kind", "ab\r\ncd|\r\nx", {"cd\r\n", skWholeLines, 1}},
      {"no selection in the last paragraph: a break is added", "ab\ncd|", {"cd\n", skWholeLines, 2}},
      {"no selection in an empty paragraph that has its break", "ab\n|\nx", {"\n", skWholeLines, 2}},
      {"no selection in the empty last paragraph: nothing", "ab\n|", {"<none>"}},
      {"three full lines from column 0 to column 0", "[a\nb\nc\n|d", {"a\nb\nc\n", skWholeLines, 2}},
      {"the same lines selected backward", "|a\nb\nc\n[d", {"a\nb\nc\n", skWholeLines, 2}},
      {"a selection ending mid-line is text", "[a\nb\nc|d", {"a\nb\nc", skText, 2}},
      {"a selection starting mid-line is text", "a[b\nc\n|d", {"b\nc\n", skText, 2}},
      {"on one line: text, CR LF", "a[bc|d", {"bc", skText, 1}},
      {"mixed line breaks: style not given",
       "[a\r\nb\n|c",
       {"a\r\nb\n", skWholeLines, 0},
       [](TVQEditorText& e) { e.LineBreaksUniform = false; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryEditorClipboard clipboard;
    TEditorClipboardScope scope(clipboard);
    const edtable::TMarked m = edtable::Parse(c.Before);
    TTextFixture f(m.Text);
    f.E->LineBreakStyle = 2;
    if (c.Setup) c.Setup(*f.E);
    edtable::Place(f, m);
    f.Undo.Clear();
    f.E->CopyToClipboard(false);
    EXPECT_EQ(Held(clipboard), c.Expected);
    EXPECT_EQ(edtable::Render(f), c.Before) << "a copy moves nothing";
    EXPECT_EQ(f.Undo.UndoCount(), 0) << "a copy records no undo step";
  }
}

TEST(EditorTextCopy, CopyHandsOverTheBuffersBytesWithoutMakingText) {
  TMemoryEditorClipboard clipboard;
  TEditorClipboardScope scope(clipboard);
  TTextFixture f("gr\xC3\xBC\xC3\x9F\n");  // UTF-8: the held data stays in the buffer's format
  // Six bytes are four characters here, as ü and ß take two each; the closing break stays out.
  f.E->SelectOffsets(false, 0, 6);
  f.E->CopyToClipboard(false);
  THeldClipboard::THeld* h = clipboard.HeldContent();
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->Data, nullptr);
  EXPECT_EQ(h->Data->DataFormat, dfUtf8);
  EXPECT_EQ(BytesOf(*h->Data), "gr\xC3\xBC\xC3\x9F");
  // This has to be checked before the GetText below, which makes the text.
  EXPECT_TRUE(h->Text.empty()) << "the text is made only when a paste asks for it";
  EXPECT_EQ(clipboard.GetText(0), u"gr\u00FC\u00DF");
}

TEST(EditorTextCopy, CopyAppendsAfterTheOldContentAndWorksReadOnly) {
  TMemoryEditorClipboard clipboard;
  TEditorClipboardScope scope(clipboard);
  TTextFixture f("one two\nthree");
  TVQEditorText& e = *f.E;
  e.LineBreakStyle = 2;
  e.SelectOffsets(false, 0, 3);
  e.CopyToClipboard(false);
  e.SelectOffsets(false, 4, 7);
  // Appending puts nothing between the pieces: "one" and "two" become "onetwo".
  e.CopyToClipboard(true);
  EXPECT_EQ(clipboard.GetText(0), u"onetwo");
  // A read-only editor copies (its text may be read, only not changed).
  e.ReadOnly = true;
  e.SelectOffsets(false, 8, 13);
  e.CopyToClipboard(false);
  EXPECT_EQ(clipboard.GetText(0), u"three");
}

TEST(EditorTextCopy, ABlockIsCopiedWithItsWidthAndOneBreakPerRow) {
  TMemoryEditorClipboard clipboard;
  TEditorClipboardScope scope(clipboard);
  TTextFixture f("abcd\nefgh\nij");
  TVQEditorText& e = *f.E;
  e.LineBreakStyle = 3;
  SelectBlock(e, 0, 1, 2, 3);  // the last row is shorter than the block
  e.CopyToClipboard(false);
  // The short third row gives just "j", without padding; the block's width of 2 is handed over
  // beside the bytes.
  EXPECT_EQ(Held(clipboard), (TCopied{"bc\rfg\rj\r", skColumn, 3, 2}));
  EXPECT_TRUE(clipboard.HasColumnSelection());
  EXPECT_EQ(clipboard.ColumnSelectionWidth(), 2);
}

TEST(EditorTextCopy, Cut) {
  TMemoryEditorClipboard clipboard;
  TEditorClipboardScope scope(clipboard);
  auto cut = [](TVQEditorText& e) { e.CutToClipboard(false); };
  // An empty caption stands for a case that leaves no undo step. On the last line the break before
  // it stays, so "ab\ncd|e" becomes "ab\n|". The cases share one clipboard, and the read-only case
  // must leave it alone for the check after the loop to hold.
  const TEditCase cases[] = {
      {"no selection: the caret's whole line goes", "ab\ncd|e\nfg", cut, "ab\n|fg", "delete selection"},
      {"no selection on the last line", "ab\ncd|e", cut, "ab\n|", "delete selection"},
      {"no selection on the empty last line: nothing", "ab\n|", cut, "ab\n|", ""},
      {"the selection", "a[bc|d", cut, "a|d", "delete selection"},
      {"a backward selection", "a|bc[d", cut, "a|d", "delete selection"},
      {"read-only: nothing", "a[bc|d", cut, "a[bc|d", "", {}, [](TVQEditorText& e) { e.ReadOnly = true; }},
  };
  for (const TEditCase& c : cases) RunCase(c);
  // What the last case that cut left on the clipboard.
  EXPECT_EQ(Held(clipboard), (TCopied{"bc", skText, 1}));
}

TEST(EditorTextCopy, CutWithoutSelectionPutsTheWholeLineOnTheClipboard) {
  TMemoryEditorClipboard clipboard;
  TEditorClipboardScope scope(clipboard);
  TTextFixture f("ab\ncde\nfg");
  f.E->SetCaretOffset(4);
  f.E->CutToClipboard(false);
  EXPECT_EQ(Held(clipboard), (TCopied{"cde\n", skWholeLines, 2}));
  EXPECT_TRUE(clipboard.HasWholeLines());
  f.E->SetCaretOffset(3);
  // The first cut left "ab\nfg" with the caret on the last line. "fg" has no break of its own, so
  // the copy is given one, and appending makes "cde\nfg\n".
  f.E->CutToClipboard(true);
  EXPECT_EQ(clipboard.GetText(0), u"cde\nfg\n");
  EXPECT_EQ(f.Text(), "ab\n");
}

// ---- Drops

TEST(EditorTextCopy, DroppedText) {
  // Builds the action of a case. It captures by value because the action runs after this call has
  // returned, and the caret is made only then, on that case's editor. The fixed false is the
  // rectangular flag.
  auto drop = [](int64_t At, std::u16string Text, bool Select = false, bool Indent = false) {
    return [=](TVQEditorText& e) { e.DropText(CaretAt(e, At), Text, Select, false, Indent); };
  };
  const TVQEditorOptions persistent{editPersistentSelection};
  // Offsets count the text without its marks: "a[bcd|e" selects 1..4, so a drop at 2 replaces the
  // selection, while drops at 1 and 4 only touch its ends and insert. In the indented case the
  // drop column is 4, so the second line gets four spaces.
  const TEditCase cases[] = {
      {"strictly inside the selection: replaces it", "a[bcd|e", drop(2, u"X"), "aX|e", "drag-and-drop"},
      {"at the selection's start: inserted before it, selection let go", "a[bcd|e", drop(1, u"X"), "aX|bcde",
       "drag-and-drop"},
      {"at the selection's end: inserted after it", "a[bcd|e", drop(4, u"X"), "abcdX|e", "drag-and-drop"},
      {"inside a backward selection", "a|bcd[e", drop(3, u"X"), "aX|e", "drag-and-drop"},
      {"elsewhere", "a[b|c", drop(3, u"XY"), "abcXY|", "drag-and-drop"},
      {"selected", "ab|", drop(0, u"XY", true), "[XY|ab", "drag-and-drop"},
      {"persistent selections: inside is not replaced, the drop is selected", "a[bc|d", drop(2, u"X"), "ab[X|cd",
       "drag-and-drop", persistent},
      {"indented to the drop column", "  ab|", drop(4, u"x\ny", false, true), "  abx\n    y|", "drag-and-drop"},
      {"in virtual space the line is filled first", "|ab\ncd",
       [](TVQEditorText& e) { e.DropText(VirtualAt(e, 2, 2), u"X", true, false, false); }, "ab  [X|\ncd",
       "drag-and-drop"},
      {"nothing to drop", "a|b", drop(0, u""), "a|b", ""},
      {"read-only", "a|b", drop(0, u"X"), "a|b", "", {}, [](TVQEditorText& e) { e.ReadOnly = true; }},
  };
  for (const TEditCase& c : cases) RunCase(c);
}

TEST(EditorTextCopy, DroppedTextAroundTheSelection) {
  auto wrap = [](int64_t At, bool Select, std::u16string Before = u"(", std::u16string After = u")") {
    return [=](TVQEditorText& e) { e.DropTextBeforeAfter(CaretAt(e, At), Before, After, Select, false); };
  };
  // Unlike in DropText, both ends of the selection count as inside, and the selected text is kept
  // between the two strings. Outside it, the caret goes between them even with Select set; with a
  // before text alone, Select marks that text.
  const TEditCase cases[] = {
      {"inside the selection: wrapped", "a[bc|d", wrap(2, false), "a(bc)|d", "drag-and-drop"},
      {"inside, selected: the wrap and the text", "a[bc|d", wrap(2, true), "a[(bc)|d", "drag-and-drop"},
      {"at the selection's start counts as inside", "a|bc[d", wrap(1, false), "a(bc)|d", "drag-and-drop"},
      {"at the selection's end counts as inside", "a[bc|d", wrap(3, true), "a[(bc)|d", "drag-and-drop"},
      {"outside: the caret between the two", "a[b|cd", wrap(3, true), "abc(|)d", "drag-and-drop"},
      {"no selection: at the drop point", "ab|cd", wrap(2, false), "ab(|)cd", "drag-and-drop"},
      {"before only, selected", "ab|cd", wrap(2, true, u"<<", u""), "ab[<<|cd", "drag-and-drop"},
      {"after only", "ab|cd", wrap(2, false, u"", u">>"), "ab|>>cd", "drag-and-drop"},
      {"neither: nothing", "a[b|c", wrap(1, true, u"", u""), "a[b|c", ""},
  };
  for (const TEditCase& c : cases) RunCase(c);
}

TEST(EditorTextCopy, DroppedBeforeTextIsIndentedToTheCaretColumn) {
  TTextFixture f("  abc");
  TVQEditorText& e = *f.E;
  e.LineBreakStyle = 2;
  // The caret and the drop point differ, so the four spaces in the result come from the caret's
  // column; the drop column would give five.
  e.SetCaretOffset(4);
  e.DropTextBeforeAfter(CaretAt(e, 5), u"{\n", u"\n}", false, true);
  // The caret stood at column 4: the lines of the before text start there, the after text goes in as it is.
  EXPECT_EQ(f.Text(), "  abc{\n    \n}");
}

TEST(EditorTextCopy, DroppedDataIsTakenOrCopied) {
  TTextFixture f("abcd");
  TVQEditorText& e = *f.E;
  TVQEditorDataPtr data = TVQEditorDataBuffered::CreateFromEncoded("XY", dfUtf8);
  e.DropData(CaretAt(e, 1), data, true, false, true);
  ASSERT_NE(data, nullptr) << "a copied drop leaves the data with the caller";
  EXPECT_EQ(f.Text(), "aXYbcd");
  EXPECT_EQ(e.Selection(avMain).LowOffset(), 1);
  EXPECT_EQ(e.Selection(avMain).HighOffset(), 3);
  EXPECT_EQ(NewestCaption(f), "drag-and-drop");
  // Dropped strictly inside the selection: the selected text goes.
  e.DropData(CaretAt(e, 2), data, false, false, false);
  EXPECT_EQ(data, nullptr) << "the editor took the data";
  EXPECT_EQ(f.Text(), "aXYbcd");
  EXPECT_FALSE(e.HasSelection());
  EXPECT_EQ(e.ActiveCaret().Offset, 3);
  EXPECT_EQ(f.Undo.UndoCount(), 2);
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), "aXYbcd");
  EXPECT_EQ(e.Selection(avMain).HighOffset(), 3) << "undo gives the selection back";
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), "abcd");
}

TEST(EditorTextCopy, DroppedDataInAnotherFormatIsSelectedAsTheBufferHoldsIt) {
  TTextFixture f("xy");
  TVQEditorText& e = *f.E;
  TVQEditorDataPtr data = TVQEditorDataBuffered::CreateFromText(u"ab\u00E9", dfUtf16LE);  // 6 bytes, 4 in UTF-8
  e.DropData(CaretAt(e, 1), data, true, false, false);
  EXPECT_EQ(f.Text(), "xab\xC3\xA9y");
  EXPECT_EQ(e.Selection(avMain).LowOffset(), 1);
  // The selection covers the bytes as inserted, 1 + 4 = 5. Counting the six source bytes would
  // give 7, beyond the end of the text.
  EXPECT_EQ(e.Selection(avMain).HighOffset(), 5);
  EXPECT_EQ(e.ActiveCaret().Offset, 5);
}

TEST(EditorTextCopy, ADroppedBlockGoesInColumnByColumnAndIsSelected) {
  TTextFixture f("abc\ndef\n");
  TVQEditorText& e = *f.E;
  e.LineBreakStyle = 2;
  TVQEditorDataPtr data = TVQEditorDataBuffered::CreateFromEncoded("12\n3\n", dfUtf8);
  e.DropData(CaretAt(e, 1), data, true, true, false);
  EXPECT_EQ(data, nullptr);
  // The block is two columns wide, so its short row "3" is filled with a space before "ef"
  // follows.
  EXPECT_EQ(f.Text(), "a12bc\nd3 ef\n");
  const TTextSelectionRange& s = e.Selection(avMain);
  EXPECT_TRUE(s.Rectangular);
  EXPECT_EQ(s.ColumnWidth(), 2);
  EXPECT_EQ(std::min(s.Start.Line, s.End.Line), 0);
  EXPECT_EQ(std::max(s.Start.Line, s.End.Line), 1);
  // Two lines of six bytes put offset 12 on the empty last line. That line takes the first row;
  // the second needs a new line, and "z" is padded to the block's width.
  e.DropText(CaretAt(e, 12), u"xy\nz", false, true, false);  // the block runs past the last line
  EXPECT_EQ(f.Text(), "a12bc\nd3 ef\nxy\nz ");
  f.Undo.Undo();
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), "abc\ndef\n");
}

TEST(EditorTextCopy, DropsFromAnotherEditorNeedItsSelection) {
  TTextFixture target("x"), source("abc");
  EXPECT_FALSE(target.E->CanDropFrom(*source.E)) << "nothing selected there";
  source.E->SelectOffsets(false, 0, 2);
  EXPECT_TRUE(target.E->CanDropFrom(*source.E));
  target.E->ReadOnly = true;
  EXPECT_FALSE(target.E->CanDropFrom(*source.E));
}

// ---- Moving the selection

TEST(EditorTextCopy, MovedSelection) {
  // MoveSelection takes the target by pointer, so the local caret has to live until the call
  // returns. At counts in the text before the move; a forward move therefore lands lower by the
  // length taken out.
  auto move = [](int64_t At) {
    return [=](TVQEditorText& e) {
      const TTextCaretPos target = CaretAt(e, At);
      e.MoveSelection(&target);
    };
  };
  const TVQEditorOptions wholeLines{editPasteWholeLines};
  // For "[ab|\ncd\nef" and target 5 the text lands at 5 - 2 = 3. With whole lines, target 7 lies
  // inside "ef": the option takes it back to the line start 6, so the lines land at 6 - 3 = 3;
  // without it they land at 4 and split "ef".
  const TEditCase cases[] = {
      {"into itself: nothing", "a[bcd|e", move(2), "a[bcd|e", ""},
      {"to its start: nothing", "a[bcd|e", move(1), "a[bcd|e", ""},
      {"to its end: nothing", "a[bcd|e", move(4), "a[bcd|e", ""},
      {"one line down: the same text, selected", "[ab|\ncd\nef", move(5), "\ncd[ab|\nef", "move block"},
      {"backward", "ab cd [ef|", move(0), "[ef|ab cd ", "move block"},
      {"a backward selection forward", "|ab[ cd", move(4), " c[ab|d", "move block"},
      {"no target: the caret, an end of the selection: nothing", "[ab|cd",
       [](TVQEditorText& e) { e.MoveSelection(nullptr); }, "[ab|cd", ""},
      {"no selection: nothing", "ab|cd", move(0), "ab|cd", ""},
      {"whole lines go to the start of the target's line", "[ab\n|cd\nef", move(7), "cd\n[ab\n|ef", "move block",
       wholeLines},
      {"whole lines without the option go to the target", "[ab\n|cd\nef", move(7), "cd\ne[ab\n|f", "move block"},
      {"into virtual space: spaces first", "ab[cd|\nx",
       [](TVQEditorText& e) {
         const TTextCaretPos target = VirtualAt(e, 6, 3);
         e.MoveSelection(&target);
       },
       "ab\nx   [cd|", "move block"},
      {"read-only: nothing", "[ab|cd", move(4), "[ab|cd", "", {}, [](TVQEditorText& e) { e.ReadOnly = true; }},
  };
  for (const TEditCase& c : cases) RunCase(c);
}

TEST(EditorTextCopy, AMovedBlockIsSelectedAtItsTarget) {
  TTextFixture f("abcd\nefgh\nijkl");
  TVQEditorText& e = *f.E;
  e.LineBreakStyle = 2;
  SelectBlock(e, 0, 1, 1, 3);
  f.Undo.Clear();
  // Into the block itself: nothing.
  TTextCaretPos inside = CaretAt(e, 7);
  e.MoveSelection(&inside);
  EXPECT_EQ(f.Text(), "abcd\nefgh\nijkl");
  EXPECT_EQ(f.Undo.UndoCount(), 0);
  // One line down and one column right: the target's text ("k") stays behind the block.
  TTextCaretPos target = CaretAt(e, 12);
  e.MoveSelection(&target);
  EXPECT_EQ(f.Text(), "ad\neh\nijbckl\n  fg");
  const TTextSelectionRange& s = e.Selection(avMain);
  EXPECT_TRUE(s.Rectangular);
  EXPECT_EQ(s.ColumnWidth(), 2);
  EXPECT_EQ(std::min(s.Start.Line, s.End.Line), 2);
  EXPECT_EQ(std::max(s.Start.Line, s.End.Line), 3);
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  EXPECT_EQ(NewestCaption(f), "move block");
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), "abcd\nefgh\nijkl");
  EXPECT_TRUE(e.Selection(avMain).Rectangular);
  EXPECT_EQ(e.Selection(avMain).ColumnWidth(), 2);
  f.Undo.Redo();
  EXPECT_EQ(f.Text(), "ad\neh\nijbckl\n  fg");
}

TEST(EditorTextCopy, AMoveTakesTheOtherViewsSelectionWhenTheActiveOneHasNone) {
  edtext::TSplitFixture f("abc def");
  TVQEditorText& e = *f.E;
  e.SetActiveView(avAlternate);
  // The active view has just a caret, so the main view's selection is moved, and with no target
  // given that caret at 7 is the target. The text lands at 7 - 3 = 4 and is selected in the active
  // view, while the main view's selection ends up empty.
  e.SelectOffsetsInView(false, avMain, 0, 3);
  e.SetViewCaretOffset(avAlternate, 7);
  f.Undo.Clear();
  e.MoveSelection(nullptr);
  EXPECT_EQ(f.Text(), " defabc");
  EXPECT_EQ(e.Selection(avAlternate).LowOffset(), 4);
  EXPECT_EQ(e.Selection(avAlternate).HighOffset(), 7);
  EXPECT_TRUE(e.Selection(avMain).IsEmpty());
  EXPECT_EQ(f.Undo.UndoCount(), 1);
}

TEST(EditorTextCopy, AMovedTextIsHeldOnceByItsUndoStep) {
  // The size makes a second copy stand out: one copy stays under the limit of 30000 below, two
  // would need at least 40000.
  const std::string big(20000, 'x');
  TTextFixture f(big + "\nend");
  TVQEditorText& e = *f.E;
  e.SelectOffsets(false, 0, 20000);
  f.Undo.Clear();
  const TTextCaretPos target = CaretAt(e, 20004);
  e.MoveSelection(&target);
  EXPECT_EQ(f.Text(), "\nend" + big);
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  // The deleted and the inserted bytes are the same: counted once (plus the bookkeeping).
  EXPECT_LT(f.Undo.UndoItem(0)->MemorySize(), 30000);
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), big + "\nend");
}

// ---- Folding

// A text editor whose folded blocks are given by the test, as the code editor gives its own.
class TFoldingEditor : public TVQEditorText {
 public:
  using TVQEditorText::TVQEditorText;
  TTextFoldingParas Folded;
  std::vector<std::tuple<TTextFoldingParas, int64_t, int64_t>> Restored;
  std::vector<std::pair<int64_t, int64_t>> Asked;
  // Notes the range asked for, then returns Folded whatever that range is, so a test checks the
  // request and the result separately.
  TTextFoldingParas GetFoldedParas(int64_t Start, int64_t Stop) override {
    Asked.emplace_back(Start, Stop);
    return Folded;
  }
  // Records the call without passing it to the base class; the tests read the offset and length
  // from Restored.
  void RestoreFolding(const TTextFoldingParas& Paras, int64_t Offset, int64_t Length) override {
    Restored.emplace_back(Paras, Offset, Length);
  }
};

class TFoldingView : public edtext::TFixedWidthView {
 protected:
  TVQViewableEditor* CreateEditor() override { return new TFoldingEditor(this); }
};

struct TFoldingFixture {
  explicit TFoldingFixture(std::string_view Bytes) {
    View.resize(400, 200);
    View.UpdateTextRect();
    (void)View.winId();
    View.InitEditor();
    // The cast is valid because TFoldingView::CreateEditor makes a TFoldingEditor.
    E = static_cast<TFoldingEditor*>(View.Editor);
    E->UndoManager = &Undo;
    Buffer = TVQEditorDataBuffered::CreateFromEncoded(Bytes, dfUtf8);
    E->SetData(Buffer.get());
    E->LineBreakStyle = 2;
  }
  // Members die in reverse order, so Buffer and Undo go before View, through which the editor was
  // reached. Both are detached first so that the editor is not left pointing at them.
  ~TFoldingFixture() {
    E->SetData(nullptr);
    E->UndoManager = nullptr;
  }
  TFoldingView View;
  TUndoBase Undo;
  std::unique_ptr<TVQEditorData> Buffer;
  TFoldingEditor* E = nullptr;
};

TEST(EditorTextCopy, TheFoldingOfTheCopiedAndMovedTextGoesAlong) {
  TMemoryEditorClipboard clipboard;
  TEditorClipboardScope scope(clipboard);
  TFoldingFixture f("a{\nb\n}\nz\n");
  TFoldingEditor& e = *f.E;
  e.Folded = {{0, 2, 1}};
  e.SelectOffsets(false, 0, 6);
  e.CopyToClipboard(false);
  EXPECT_EQ(e.Asked.back(), (std::pair<int64_t, int64_t>{0, 6}));
  EXPECT_TRUE(clipboard.HasFolding());
  EXPECT_EQ(clipboard.GetFolding(), e.Folded);
  // Without a selection: the caret's paragraph.
  e.SetCaretOffset(7);
  // With no selection left, the copy asks for the paragraph of the caret at 7: "z" and its break,
  // 7..9.
  e.ClearSelection();
  e.CopyToClipboard(false);
  EXPECT_EQ(e.Asked.back(), (std::pair<int64_t, int64_t>{7, 9}));
  // A move restores the folding at the target, and undo keeps it with the inserted text.
  e.SelectOffsets(false, 0, 6);
  const TTextCaretPos target = CaretAt(e, 8);
  e.MoveSelection(&target);
  ASSERT_EQ(e.Restored.size(), 1u);
  // The six moved bytes lay ahead of the target, so it shifts to 8 - 6 = 2; the length is that of
  // the moved text.
  EXPECT_EQ(e.Restored[0], std::make_tuple(e.Folded, int64_t{2}, int64_t{6}));
  f.Undo.Undo();
  f.Undo.Redo();
  ASSERT_GE(e.Restored.size(), 2u);
  EXPECT_EQ(e.Restored.back(), std::make_tuple(e.Folded, int64_t{2}, int64_t{6}));
}

// ---- Macro steps

TEST(EditorTextCopy, CommandsRecordTheirMacroStepsOnce) {
  TMemoryEditorClipboard clipboard;
  TEditorClipboardScope scope(clipboard);
  TTextFixture f("ab cd\nef");
  TVQEditorText& e = *f.E;
  edtext::TMacroRecording rec(f.View);
  e.SelectOffsets(false, 0, 2);
  e.CopyToClipboard(true);
  e.CutToClipboard(false);
  e.DropText(CaretAt(e, 1), u"X", true, true, true);
  e.DropTextBeforeAfter(e.ActiveCaret(), u"(", u")", true, false);
  TVQEditorDataPtr data = TVQEditorDataBuffered::CreateFromEncoded("D", dfUtf8);
  e.DropData(CaretAt(e, 0), data, false, false, false);
  e.SelectOffsets(false, 0, 1);
  const TTextCaretPos target = CaretAt(e, 3);
  e.MoveSelection(&target);
  // The drop of data is not recorded: a macro cannot replay it.
  const std::vector<QString> expected = {"CopyToClipboard", "CutToClipboard", "DropText", "DropTextBeforeAfter",
                                         "MoveSelection"};
  std::vector<QString> names = rec.Names();
  EXPECT_EQ(names, expected);
  // Returns the parameters of the first step with this name. A missing step gives a marker and not
  // an empty list, because an empty list is the expected answer for the cut.
  auto params = [&](const char* Name) {
    for (const TMacroCommand& c : rec.Recorder.Macro)
      if (c.Name == Name) return c.Params;
    return QStringList{"<missing>"};
  };
  EXPECT_EQ(params("CopyToClipboard"), QStringList{"Append=1"});
  EXPECT_EQ(params("CutToClipboard"), QStringList{});
  EXPECT_EQ(params("DropText"), (QStringList{"Before=X", "Select=1", "Rectangular=1", "Indent=1"}));
  // Flags that were false are left out: Indent does not appear here, just as the cut above shows
  // no Append.
  EXPECT_EQ(params("DropTextBeforeAfter"), (QStringList{"Before=(", "After=)", "Select=1"}));
  // Back at zero, each nesting level opened by a command has been closed again.
  EXPECT_EQ(rec.Recorder.NestingDepth, 0);
}

}  // namespace
