// The text editor's paste over the in-memory clipboard: clips of each kind, the program's own editor data (column
// blocks, whole lines, folded blocks), another program's text in the editor's line-break style, type-over, virtual
// space, persistent selection, swapping with the clipboard, characters without a byte in the buffer's encoding,
// the undo step and the macro step; and the transfer of another editor's selection (a block and a stream, moved
// and copied).
#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/EditorClipboard.h"
#include "editor/editortext_edit_table.h"
#include "support/MemoryEditorClipboard.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

using edtable::NewestCaption;
using edtable::RunCase;
using edtable::TEditCase;
using edtext::TTextFixture;

// The memory clipboard with clips of the clip collections: a clip put here is another program's content.
class TClipClipboard : public testsupport::TMemoryEditorClipboard {
 public:
  // PutForeignText gets the text too, so a paste that asks for plain text finds the same content.
  // It has to run before the move, which leaves Clip.Text unspecified.
  void PutClip(TEditorClip Clip) {
    PutForeignText(Clip.Text);
    clip_ = std::move(Clip);
  }
  // The program's own editor data, as a copy puts it (line breaks LF).
  void PutData(std::string_view Utf8, TClipboardSelKind Kind, int32_t Width = 0, TTextFoldingParas Folding = {}) {
    clip_.reset();
    // The 2 is the same line-break style value that the tests set on their editors for LF buffers.
    // Width matters for skColumn, where the paste pads shorter rows to it.
    SetEditorData(TVQEditorDataBuffered::CreateFromEncoded(Utf8, dfUtf8), false, std::move(Folding), Width, 2, Kind);
  }
  void PutText(std::u16string Text) {
    clip_.reset();
    PutForeignText(std::move(Text));
  }

 protected:
  // ForeignHasClip and ForeignClip read the same optional, so they can't disagree about whether a
  // clip is there.
  bool ForeignHasClip() override { return clip_.has_value(); }
  std::optional<TEditorClip> ForeignClip() override { return clip_; }
  void ClearSystem() override {
    clip_.reset();
    TMemoryEditorClipboard::ClearSystem();
  }
  // A copy made by the program replaces another program's clip. The swap tests depend on this:
  // once the selection is published, the clip that was just pasted must no longer be found.
  void Publish(const THeldPtr& Held) override {
    clip_.reset();
    TMemoryEditorClipboard::Publish(Held);
  }

 private:
  std::optional<TEditorClip> clip_;
};

// TextBefore and TextAfter keep their defaults; a test of the kBeforeAfter kind fills them in on
// the returned clip.
TEditorClip Clip(int Kind, std::u16string Text, bool Indent = false) {
  TEditorClip c;
  c.Kind = Kind;
  c.Text = std::move(Text);
  c.Indent = Indent;
  return c;
}

// The paste command after Put has filled the clipboard.
template <class TPut>
std::function<void(TVQEditorText&)> Paste(TClipClipboard& Cb, TPut Put, bool Swap = false) {
  // The clipboard is filled when the command runs, not when the table is built, so the rows of a
  // table can share one clipboard without overwriting each other's content. Put is captured by
  // copy but Cb by reference, so the clipboard must outlive the returned function.
  return [&Cb, Put, Swap](TVQEditorText& E) {
    Put(Cb);
    E.PasteFromClipboard(Swap);
  };
}

// Cut and the drop commands are provided by the editor's copy-and-drop part; a test that needs one of them runs
// only when the editor provides it.
const TVQEditorOptions kWhole{editPasteWholeLines};
const TVQEditorOptions kWholePersistent{editPasteWholeLines, editPersistentSelection};
const TVQEditorOptions kPersistent{editPersistentSelection};

// In the before and after texts | is the caret, [ the other end of a selection reaching to it, and
// ~n places the caret n columns beyond the line end. When the caret stands apart from the
// selection, ] closes it, as in "[X\n]c|d". The last strings are the expected undo caption, empty
// where the paste changes nothing.
TEST(EditorTextPaste, TextOfAnotherProgram) {
  TClipClipboard cb;
  // Puts cb in the place of the clipboard that the editor uses. It is declared after cb so that it
  // is destroyed first, while cb still exists.
  TEditorClipboardScope scope(cb);
  // T is copied into the inner function, because the argument is gone by the time RunCase calls
  // it.
  auto text = [&](std::u16string T) { return Paste(cb, [T](TClipClipboard& C) { C.PutText(T); }); };
  auto overwrite = [](TVQEditorText& e) { e.Overwrite = true; };
  // Type-over removes at most as many characters as are pasted and stops at the line break. XYZ
  // over "ab" takes the two letters and inserts the third character in front of the break.
  // Characters are counted whole: XY over three two-byte letters removes four bytes and leaves the
  // third letter and the x.
  const TEditCase cases[] = {
      {"at the caret", "a|b", text(u"xy"), "axy|b", "paste"},
      {"line breaks in the editor's style", "a|b", text(u"x\r\ny\rz"), "ax\ny\nz|b", "paste"},
      {"in place of the selection", "a[bc|d", text(u"X"), "aX|d", "paste"},
      {"beside a persistent selection, then selected", "a[bc|d", text(u"X"), "abc[X|d", "paste", kPersistent},
      {"four columns beyond the line end: four spaces first", "ab|~4\ncd", text(u"X"), "ab    X|\ncd", "paste"},
      {"type-over: three characters over six letters",
       "|abcdef\nxy",
       text(u"XYZ"),
       "XYZ|def\nxy",
       "paste",
       {},
       overwrite},
      {"type-over: three over two, the line break stays", "|ab\nxy", text(u"XYZ"), "XYZ|\nxy", "paste", {}, overwrite},
      {"type-over keeps a CR LF whole", "|ab\r\nxy", text(u"XYZ"), "XYZ|\r\nxy", "paste", {}, overwrite},
      {"type-over counts characters, not bytes",
       "|\xC3\xA9\xC3\xA9\xC3\xA9x",
       text(u"XY"),
       "XY|\xC3\xA9x",
       "paste",
       {},
       overwrite},
      {"type-over in virtual space only pads", "ab|~1\ncd", text(u"X"), "ab X|\ncd", "paste", {}, overwrite},
      {"type-over replaces the selection first", "[ab|cd", text(u"X"), "X|cd", "paste", {}, overwrite},
      // Whole lines only over whole lines and with persistent selection; else the selection goes.
      {"over selected whole lines with persistent selection: before the caret's line, selected", "a\n|b\n[c",
       text(u"X\n"), "a\n[X\n|b\nc", "paste", kWholePersistent},
      {"over selected whole lines without it: a stream in place of them", "a\n[b\n|c", text(u"X\n"), "a\nX\n|c",
       "paste", kWhole},
      {"an empty text: nothing", "a|b", text(u""), "a|b", ""},
  };
  for (const TEditCase& c : cases) RunCase(c);
}

TEST(EditorTextPaste, EditorDataWithItsMarkers) {
  TClipClipboard cb;
  TEditorClipboardScope scope(cb);
  // The inner function keeps the bare pointer Utf8, not a copy of the text. That works because the
  // rows pass string literals, which live as long as the program; a temporary string's c_str()
  // would dangle.
  auto data = [&](const char* Utf8, TClipboardSelKind Kind, int Width = 0) {
    return Paste(cb, [=](TClipClipboard& C) { C.PutData(Utf8, Kind, Width); });
  };
  // Whole lines ignore the caret's column: with the caret at "c|d", X goes in before the c. A
  // block starts at the caret's column in each row and is padded to its width, so "1" and "2" with
  // width 3 give "a1  b" and "c2  d". The caret then stands behind the block in its last row.
  const TEditCase cases[] = {
      {"ordinary text as a stream", "a|b", data("x\ny", skText), "ax\ny|b", "paste"},
      // The caret ends behind the pasted lines, at the start of its own.
      {"whole lines with the caret mid-line go before its line", "ab\nc|d\nef", data("X\n", skWholeLines),
       "ab\nX\n|cd\nef", "paste", kWhole},
      {"whole lines on the last line without a break", "ab\nc|d", data("X\nY\n", skWholeLines), "ab\nX\nY\n|cd",
       "paste", kWhole},
      {"whole lines with persistent selection end up selected", "ab\nc|d", data("X\n", skWholeLines), "ab\n[X\n]c|d",
       "paste", kWholePersistent},
      {"whole lines when they are not wanted: a stream", "ab\nc|d", data("X\n", skWholeLines), "ab\ncX\n|d", "paste"},
      {"whole lines over a selection that is deleted: a stream", "a[b\nc|d", data("X\n", skWholeLines), "aX\n|d",
       "paste", kWhole},
      {"a block goes in column by column", "ab|cd\nefgh", data("12\n34\n", skColumn, 2), "ab12cd\nef34|gh", "paste"},
      {"a block keeps its width", "a|b\ncd", data("1\n2\n", skColumn, 3), "a1  b\nc2  |d", "paste"},
      {"a block with persistent selection ends up selected", "a|b\ncd", data("1\n2\n", skColumn, 1), "a[1b\nc2|d",
       "paste", kPersistent},
      {"a block is not typed over",
       "|abc\ndef",
       data("1\n2\n", skColumn, 1),
       "1abc\n2|def",
       "paste",
       {},
       [](TVQEditorText& e) { e.Overwrite = true; }},
  };
  for (const TEditCase& c : cases) RunCase(c);
}

TEST(EditorTextPaste, ClipsOfEachKind) {
  TClipClipboard cb;
  TEditorClipboardScope scope(cb);
  auto clip = [&](TEditorClip C) { return Paste(cb, [C](TClipClipboard& B) { B.PutClip(C); }); };
  // With Indent set, the lines after the first are moved to the column where the paste began: the
  // caret in "  ab|" is at column 4, so y gets four spaces. The CR LF inside the clip counts as
  // one break and arrives as LF.
  const TEditCase cases[] = {
      {"text", "a[b|c", clip(Clip(TEditorClip::kText, u"XY")), "aXY|c", "paste"},
      {"a block", "ab|\ncd", clip(Clip(TEditorClip::kRectangular, u"1\n2")), "ab1\ncd2|", "paste"},
      {"indented to the caret's column", "  ab|", clip(Clip(TEditorClip::kText, u"x\r\ny", true)), "  abx\n    y|",
       "paste"},
      {"type-over by the clip's code units",
       "|abcdef",
       clip(Clip(TEditorClip::kText, u"XYZ")),
       "XYZ|def",
       "paste",
       {},
       [](TVQEditorText& e) { e.Overwrite = true; }},
  };
  for (const TEditCase& c : cases) RunCase(c);
}

TEST(EditorTextPaste, ClipWithTextBeforeAndAfterWrapsTheSelection) {
  TClipClipboard cb;
  TEditorClipboardScope scope(cb);
  // The clip's own text stays empty; what is inserted comes from the two fields set next.
  TEditorClip c = Clip(TEditorClip::kBeforeAfter, u"");
  c.TextBefore = u"(";
  c.TextAfter = u")";
  TTextFixture f("a bc d");
  f.E->SetCaretOffset(4);
  f.E->SelectOffsets(false, 2, 4);
  // Selecting may leave entries of its own, so the history is emptied here. The count below then
  // shows that the two insertions, before and after "bc", form a single undo step.
  f.Undo.Clear();
  cb.PutClip(c);
  f.E->PasteFromClipboard(false);
  EXPECT_EQ(f.Text(), "a (bc) d");
  ASSERT_EQ(f.Undo.UndoCount(), 1);
  EXPECT_EQ(NewestCaption(f), "paste");
  f.Undo.Undo();
  EXPECT_EQ(f.Text(), "a bc d");
}

TEST(EditorTextPaste, ABlockCopiedFromAnotherEditor) {
  TClipClipboard cb;
  TEditorClipboardScope scope(cb);
  TTextFixture src("abcd\nefgh\nijkl");
  src.E->LineBreakStyle = 2;
  // Columns 1..3 of the first two lines.
  src.E->SetCaret(src.At(8));
  // Offset 8 is column 3 of the second line, since "abcd" and its break take five bytes. The
  // rectangle between the two corners therefore holds "bc" and "fg".
  src.E->SetSelection(TTextSelectionRange(src.At(1), src.At(8), true));
  const int width = src.E->Selection(avMain).ColumnWidth();
  ASSERT_EQ(width, 2);
  // The copied data is passed on without its shape, so the width and the skColumn kind have to be
  // given beside it.
  cb.SetEditorData(src.E->CopySelectionData(), false, {}, width, 2, skColumn);

  TTextFixture dst("1234\n5678\n9");
  dst.E->LineBreakStyle = 2;
  dst.E->SetCaretOffset(3);
  dst.Undo.Clear();
  dst.E->PasteFromClipboard(false);
  EXPECT_EQ(dst.Text(), "123bc4\n567fg8\n9");
  // The caret ends behind the block's last row: the first line is now six characters and a break,
  // 7 in all, plus column 5 in the second line.
  EXPECT_EQ(dst.E->ActiveCaret().Offset, 12);
  ASSERT_EQ(dst.Undo.UndoCount(), 1);
  dst.Undo.Undo();
  EXPECT_EQ(dst.Text(), "1234\n5678\n9");
}

TEST(EditorTextPaste, PlainTextOverABlockSelectionGoesInAsABlock) {
  TClipClipboard cb;
  TEditorClipboardScope scope(cb);
  TTextFixture f("abcd\nefgh");
  f.E->LineBreakStyle = 2;
  // From the second line's column 3 up to the first line's column 1, where the caret stands.
  f.E->SetCaret(f.At(1));
  // The block is given from its lower right corner to its upper left one, so the paste must work
  // out the top row and left column itself. Deleting it leaves "ad" and "eh", and X and Y then go
  // in at column 1.
  f.E->SetSelection(TTextSelectionRange(f.At(8), f.At(1), true));
  cb.PutText(u"X\nY");
  f.E->PasteFromClipboard(false);
  EXPECT_EQ(f.Text(), "aXd\neYh");
  // Over a stream selection it is a stream.
  f.E->SetCaretOffset(2);
  // This selects the X just pasted. The clipboard still holds "X\nY", so the same text now shows
  // the other outcome.
  f.E->SelectOffsets(false, 1, 2);
  f.E->PasteFromClipboard(false);
  EXPECT_EQ(f.Text(), "aX\nYd\neYh");
}

// An editor that notes the folded blocks handed back to it.
class TFoldingEditor : public TVQEditorText {
 public:
  using TVQEditorText::TVQEditorText;
  struct TCall {
    TTextFoldingParas Paras;
    int64_t Offset, Length;
  };
  std::vector<TCall> Calls;
  // Notes the call without passing it to the base class, so nothing is really folded. The
  // paragraphs are copied because Calls is read after the call has returned.
  void RestoreFolding(const TTextFoldingParas& Paras, int64_t Offset, int64_t Length) override {
    Calls.push_back({Paras, Offset, Length});
  }
};

class TFoldingView : public edtext::TFixedWidthView {
 protected:
  // The test's static_cast to TFoldingEditor is valid only because the view gets its editor from
  // here.
  TVQViewableEditor* CreateEditor() override { return new TFoldingEditor(this); }
};

TEST(EditorTextPaste, FoldedBlocksComeBackWithThePastedText) {
  TClipClipboard cb;
  TEditorClipboardScope scope(cb);
  // undo and buffer are declared before the view and so outlive it; the editor holds plain
  // pointers to both.
  TUndoBase undo;
  auto buffer = TVQEditorDataBuffered::CreateFromEncoded("ab\ncd", dfUtf8);
  TFoldingView view;
  view.resize(400, 200);
  view.UpdateTextRect();
  (void)view.winId();
  view.InitEditor();
  auto& e = static_cast<TFoldingEditor&>(*view.Editor);
  e.UndoManager = &undo;
  e.SetData(buffer.get());
  e.LayoutChanged();
  e.LineBreakStyle = 2;
  const TTextFoldingParas folding{{0, 1, 1}};

  e.SetCaretOffset(3);
  cb.PutData("x\ny\n", skText, 0, folding);
  e.PasteFromClipboard(false);
  ASSERT_EQ(e.Calls.size(), 1u);
  EXPECT_EQ(e.Calls[0].Paras, folding);
  // The offset is the place of the paste in the target buffer, the start of "cd", and the length
  // covers the four bytes of "x\ny\n".
  EXPECT_EQ(e.Calls[0].Offset, 3);
  EXPECT_EQ(e.Calls[0].Length, 4);
  // Redo gives them back again.
  undo.Undo();
  undo.Redo();
  ASSERT_EQ(e.Calls.size(), 2u);
  EXPECT_EQ(e.Calls[1].Paras, folding);
  EXPECT_EQ(e.Calls[1].Offset, 3);
  // A block has no folded blocks.
  cb.PutData("1\n2\n", skColumn, 1, folding);
  // The folding is handed over with the column data on purpose; the count staying at 2 shows that
  // the paste ignores it.
  e.PasteFromClipboard(false);
  EXPECT_EQ(e.Calls.size(), 2u);
  e.SetData(nullptr);
  e.UndoManager = nullptr;
}

TEST(EditorTextPaste, NothingToPasteOrReadOnly) {
  TClipClipboard cb;
  TEditorClipboardScope scope(cb);
  TTextFixture f("ab");
  f.E->SetCaretOffset(1);
  f.Undo.Clear();
  f.E->PasteFromClipboard(false);  // an empty clipboard
  f.E->PasteFromClipboard(true);
  // Editor data that exists but holds no text takes a different way through the paste than a
  // clipboard with nothing on it.
  cb.PutData("", skText);
  f.E->PasteFromClipboard(false);  // empty editor data
  // Stays set for the two pastes that follow, so that both plain text and a clip are turned away.
  // The checks at the end cover all five attempts together.
  f.E->ReadOnly = true;
  cb.PutText(u"x");
  f.E->PasteFromClipboard(false);
  cb.PutClip(Clip(TEditorClip::kText, u"y"));
  f.E->PasteFromClipboard(false);
  EXPECT_EQ(f.Text(), "ab");
  EXPECT_EQ(f.Undo.UndoCount(), 0);
}

TEST(EditorTextPaste, CharactersWithoutAByteAreReportedOnceAfterThePaste) {
  TClipClipboard cb;
  TEditorClipboardScope scope(cb);
  TTextFixture f("");
  auto buffer = TVQEditorDataBuffered::CreateFromEncoded("ab", dfWin1252);
  // The editor is switched to the new buffer before f.Buffer is replaced, because that assignment
  // destroys the old buffer.
  f.E->SetData(buffer.get());
  f.Buffer = std::move(buffer);
  int told = 0;
  f.View.OnCharLost = [&](TVQEditorView&) { ++told; };
  f.E->SetCaretOffset(1);
  // Two characters have no byte here and each becomes a question mark, yet the view is told once
  // for the whole paste.
  cb.PutText(u"x\u4E2Dy\u4E2D");
  f.E->PasteFromClipboard(false);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(f.Text(), "ax?y?b");
  cb.PutText(u"\u00E9");  // in code page 1252
  f.E->PasteFromClipboard(false);
  EXPECT_EQ(told, 1);
  cb.PutClip(Clip(TEditorClip::kText, u"\u4E2D"));
  f.E->PasteFromClipboard(false);
  EXPECT_EQ(told, 2);
}

TEST(EditorTextPaste, OneNestedMacroStepEndedOnEveryPath) {
  TClipClipboard cb;
  TEditorClipboardScope scope(cb);
  TTextFixture f("ab");
  edtext::TMacroRecording rec(f.View);
  cb.PutText(u"x");
  f.E->PasteFromClipboard(false);
  cb.PutData("1\n2\n", skColumn, 1);
  f.E->PasteFromClipboard(false);  // the block's own command stays out
  cb.PutClip(Clip(TEditorClip::kText, u"y", true));
  f.E->PasteFromClipboard(false);
  cb.Clear();
  f.E->PasteFromClipboard(false);  // nothing to paste: recorded all the same
  // One entry for each of the four pastes: a command that recorded itself from within a paste
  // would make the list longer. The depth of 0 below shows that each step begun was also ended,
  // even when there was nothing to paste.
  EXPECT_EQ(rec.Names(), std::vector<QString>(4, "PasteFromClipboard"));
  EXPECT_EQ(rec.Recorder.NestingDepth, 0);
  for (const TMacroCommand& c : rec.Recorder.Macro) EXPECT_TRUE(c.Params.isEmpty());
}

TEST(EditorTextPaste, SwapPutsTheSelectionOnTheClipboard) {
  TClipClipboard cb;
  TEditorClipboardScope scope(cb);
  const TEditCase cases[] = {
      {"text", "a[bc|d",
       Paste(
           cb, [](TClipClipboard& C) { C.PutText(u"XY"); }, true),
       "aXY|d", "swap with clipboard"},
      {"editor data", "a[bc|d",
       Paste(
           cb, [](TClipClipboard& C) { C.PutData("Z", skText); }, true),
       "aZ|d", "swap with clipboard"},
      {"a clip", "a[bc|d",
       Paste(
           cb, [](TClipClipboard& C) { C.PutClip(Clip(TEditorClip::kText, u"Q")); }, true),
       "aQ|d", "swap with clipboard"},
  };
  for (const TEditCase& c : cases) {
    RunCase(c);
    // RunCase has filled the clipboard and pasted, so what is read here is the old selection. The
    // paste must fetch its content before it publishes the selection, or it would insert "bc"
    // again.
    EXPECT_EQ(cb.GetText(2), u"bc") << c.Name;
  }
  TTextFixture f("ab");
  edtext::TMacroRecording rec(f.View);
  f.E->SelectOffsets(false, 0, 1);
  cb.PutText(u"x");
  f.E->PasteFromClipboard(true);
  EXPECT_EQ(rec.Names(), std::vector<QString>{"PasteFromClipboard"});
  // The parameter is written for a swap only; the plain pastes in the test above record none.
  EXPECT_EQ(rec.Recorder.Macro[0].Params, QStringList{"Swap=1"});
}

// ---- Transfer from another editor

struct TTwoEditors {
  TTwoEditors(std::string_view Source, std::string_view Target) : Src(Source), Dst(Target) {
    Src.E->LineBreakStyle = 2;
    Dst.E->LineBreakStyle = 2;
  }
  // Each fixture has its own buffer and its own undo history, which lets a test check the two
  // sides of a move separately.
  TTextFixture Src, Dst;
};

TEST(EditorTextTransfer, ABlockFromAnotherEditorIsMovedOrCopiedAsABlock) {
  for (const bool move : {true, false}) {
    SCOPED_TRACE(move ? "move" : "copy");
    TTwoEditors t("abcd\nefgh\nij", "1234\n5678");
    // Columns 1..3 of the first two lines.
    t.Src.E->SetCaret(t.Src.At(8));
    t.Src.E->SetSelection(TTextSelectionRange(t.Src.At(1), t.Src.At(8), true));
    t.Src.Undo.Clear();
    t.Dst.Undo.Clear();
    // The call is made on the receiving editor, with the source as its argument. Dropped at offset
    // 1, the rows go in at column 1 of both lines: "1" + "bc" + "234" and "5" + "fg" + "678".
    t.Dst.E->TransferSelection(*t.Src.E, t.Dst.At(1), move);
    EXPECT_EQ(t.Dst.Text(), "1bc234\n5fg678");
    EXPECT_EQ(t.Src.Text(), move ? "ad\neh\nij" : "abcd\nefgh\nij");
    ASSERT_EQ(t.Dst.Undo.UndoCount(), 1);
    EXPECT_EQ(NewestCaption(t.Dst), "drag-and-drop");
    // The source's deletion is its own step, in its own history.
    EXPECT_EQ(t.Src.Undo.UndoCount(), move ? 1 : 0);
    // Undoing in the target leaves the source as it is, so taking back a whole move needs an undo
    // in both editors.
    t.Dst.Undo.Undo();
    EXPECT_EQ(t.Dst.Text(), "1234\n5678");
    if (move) {
      t.Src.Undo.Undo();
      EXPECT_EQ(t.Src.Text(), "abcd\nefgh\nij");
    }
  }
}

TEST(EditorTextTransfer, AStreamLandsAtThePositionAndLeavesTheTargetsSelection) {
  TTwoEditors t("hello world", "ab ");
  t.Src.E->SelectOffsets(false, 6, 11);
  t.Dst.E->SelectOffsets(false, 0, 2);  // elsewhere in the target: let go, not deleted
  // Offset 3 is the end of "ab ", so the five letters of "world" put the caret at 8. The target's
  // selected "ab" must survive, unlike in a paste, which replaces the selection.
  t.Dst.E->TransferSelection(*t.Src.E, t.Dst.At(3), true);
  EXPECT_EQ(t.Dst.Text(), "ab world");
  EXPECT_EQ(t.Dst.E->ActiveCaret().Offset, 8);
  EXPECT_TRUE(t.Dst.E->Selection(avMain).IsEmpty());
  EXPECT_EQ(t.Src.Text(), "hello ");
}

TEST(EditorTextTransfer, FromTheOtherViewOfASplitWindowACopyStaysWithinTheEditor) {
  edtext::TSplitFixture f("abc\ndef");
  f.E->LineBreakStyle = 2;
  f.E->SelectOffsets(false, 0, 2);
  f.Undo.Clear();
  // Source and target are the same editor, and the caption shows that this is treated as a
  // duplication rather than a drop. Offset 6 lies between e and f, outside the selected "ab".
  f.E->TransferSelection(*f.E, f.At(6), false);
  EXPECT_EQ(f.Text(), "abc\ndeabf");
  EXPECT_EQ(NewestCaption(f), "duplicate block");
}

TEST(EditorTextTransfer, ReadOnlyEditorsAndEmptySelections) {
  TTwoEditors t("hello", "ab");
  t.Dst.E->TransferSelection(*t.Src.E, t.Dst.At(1), true);  // nothing selected
  EXPECT_EQ(t.Dst.Text(), "ab");
  t.Src.E->SelectOffsets(false, 0, 2);
  t.Dst.E->ReadOnly = true;
  t.Dst.E->TransferSelection(*t.Src.E, t.Dst.At(1), true);
  EXPECT_EQ(t.Dst.Text(), "ab");
  // A move that the target refuses must not delete from the source, or the text would be lost. The
  // source's selection also has to survive, as the last transfer uses it again.
  EXPECT_EQ(t.Src.Text(), "hello");
  // A read-only source gives a copy.
  t.Dst.E->ReadOnly = false;
  t.Src.E->ReadOnly = true;
  // A move is asked for, but the source can't give up its text: "he" goes in at offset 1 and
  // "hello" stays whole.
  t.Dst.E->TransferSelection(*t.Src.E, t.Dst.At(1), true);
  EXPECT_EQ(t.Dst.Text(), "aheb");
  EXPECT_EQ(t.Src.Text(), "hello");
}

}  // namespace
