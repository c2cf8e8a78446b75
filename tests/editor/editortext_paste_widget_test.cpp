// Paste, drag and the margin through shown text editor windows driven with QTest: Ctrl+V, Shift+Insert and
// Ctrl+Shift+V over the in-memory clipboard, text another program put on the system clipboard pasted through the
// default clipboard, a block dragged from one editor window into another as drag-and-drop events (moved and
// copied), and clicks and a double click in the line-number margin.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QTest>
#include <memory>
#include <string>

#include "editor/EditorClipboard.h"
#include "editor/editortext_fixture.h"
#include "support/MemoryEditorClipboard.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

using testsupport::TMemoryEditorClipboard;

// A shown window of view class TView over its own buffer (LF line breaks).
template <class TView>
struct TShown {
  explicit TShown(std::string_view Bytes) : Buffer(TVQEditorDataBuffered::CreateFromEncoded(Bytes, dfUtf8)) {
    View = std::make_unique<TView>();
    View->resize(400, 200);
    View->show();
    QApplication::processEvents();
    View->InitEditor();
    E = &View->Ed();
    E->UndoManager = &Undo;
    E->SetData(Buffer.get());
    E->LayoutChanged();
    E->LineBreakStyle = 2;
  }
  ~TShown() {
    E->SetData(nullptr);
    E->UndoManager = nullptr;
    View.reset();
  }
  TShown(const TShown&) = delete;
  TShown& operator=(const TShown&) = delete;

  std::string Text() const {
    ByteString b;
    Buffer->GetBytesBetween(b, 0, Buffer->Size);
    return std::string(b.begin(), b.end());
  }
  TTextCaretPos At(int64_t Offset) { return edtext::CaretAt(*E, Offset); }
  // A point just inside the character cell at Offset (nearer its left edge, so that it stands for Offset).
  QPoint PointAt(int64_t Offset) {
    QPoint p;
    E->PointFromPos(At(Offset), avMain, p);
    return p + QPoint(2, E->LineHeight / 2);
  }
  QString NewestCaption() const {
    return Undo.UndoCount() > 0 ? Undo.UndoItem(Undo.UndoCount() - 1)->GetCaption() : QString();
  }

  TUndoBase Undo;
  std::unique_ptr<TVQEditorData> Buffer;
  std::unique_ptr<TView> View;
  TVQEditorText* E = nullptr;
};

using TShownText = TShown<edtext::TFixedWidthView>;

TEST(EditorTextPasteKeys, CtrlVAndShiftInsertPaste) {
  TMemoryEditorClipboard cb;
  TEditorClipboardScope scope(cb);
  TShownText s("ab");
  s.E->SetCaretOffset(1);
  cb.PutForeignText(u"X\r\nY");
  QTest::keyClick(s.View.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(s.Text(), "aX\nYb");
  EXPECT_EQ(s.E->ActiveCaret().Offset, 4);
  EXPECT_EQ(s.NewestCaption(), "paste");
  QTest::keyClick(s.View.get(), Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(s.Text(), "aX\nYX\nYb");
  s.Undo.Undo();
  s.Undo.Undo();
  EXPECT_EQ(s.Text(), "ab");
}

TEST(EditorTextPasteKeys, CtrlShiftVSwapsTheSelectionWithTheClipboard) {
  TMemoryEditorClipboard cb;
  TEditorClipboardScope scope(cb);
  TShownText s("abcd");
  s.E->SetCaretOffset(3);
  s.E->SelectOffsets(false, 1, 3);
  cb.PutForeignText(u"XY");
  QTest::keyClick(s.View.get(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(s.Text(), "aXYd");
  EXPECT_EQ(cb.GetText(2), u"bc");
  EXPECT_EQ(s.NewestCaption(), "swap with clipboard");
}

TEST(EditorTextPasteKeys, TextAnotherProgramPutOnTheSystemClipboard) {
  QGuiApplication::clipboard()->setText(QStringLiteral("one\ntwo"));
  TShownText s("ab\r\ncd");
  s.E->LineBreakStyle = 1;
  s.E->SetCaretOffset(2);
  QTest::keyClick(s.View.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(s.Text(), "abone\r\ntwo\r\ncd");
  QGuiApplication::clipboard()->clear();
}

// ---- Dragging between two windows

// A window whose drags go to Target: the events the platform's drag loop would deliver to the window under the
// mouse, with the drag's own data.
class TDragSourceView : public edtext::TFixedWidthView {
 public:
  QWidget* Target = nullptr;
  QPoint DropAt;
  Qt::KeyboardModifiers Modifiers;

 protected:
  Qt::DropAction ExecDrag(QDrag& Drag) override {
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(DropAt, actions, Drag.mimeData(), Qt::LeftButton, Modifiers);
    QApplication::sendEvent(Target, &enter);
    if (!enter.isAccepted()) return Qt::IgnoreAction;
    QDragMoveEvent move(DropAt, actions, Drag.mimeData(), Qt::LeftButton, Modifiers);
    QApplication::sendEvent(Target, &move);
    if (!move.isAccepted()) return Qt::IgnoreAction;
    QDropEvent drop(QPointF(DropAt), actions, Drag.mimeData(), Qt::LeftButton, Modifiers);
    QApplication::sendEvent(Target, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
  }
};

TEST(EditorTextDragBetweenWindows, ABlockIsMovedOrCopiedIntoAnotherEditor) {
  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "copy" : "move");
    TShown<TDragSourceView> src("abcd\nefgh\nij");
    TShownText dst("1234\n5678");
    // Columns 1..3 of the first two lines.
    src.E->SetCaret(src.At(8));
    src.E->SetSelection(TTextSelectionRange(src.At(1), src.At(8), true));
    src.View->Target = dst.View.get();
    src.View->DropAt = dst.PointAt(1);
    src.View->Modifiers = copy ? Qt::ControlModifier : Qt::NoModifier;
    src.Undo.Clear();
    dst.Undo.Clear();
    const QPoint press = src.PointAt(2);
    QTest::mousePress(src.View.get(), Qt::LeftButton, {}, press);
    EXPECT_TRUE(src.View->DragPending);
    QTest::mouseMove(src.View.get(), press + QPoint(QApplication::startDragDistance() + 5, 0));
    QTest::mouseRelease(src.View.get(), Qt::LeftButton, {}, press + QPoint(QApplication::startDragDistance() + 5, 0));
    EXPECT_EQ(dst.Text(), "1bc234\n5fg678");
    EXPECT_EQ(src.Text(), copy ? "abcd\nefgh\nij" : "ad\neh\nij");
    EXPECT_EQ(dst.NewestCaption(), "drag-and-drop");
    EXPECT_EQ(src.Undo.UndoCount(), copy ? 0 : 1);
  }
}

// ---- The line-number margin

TEST(EditorTextMarginMouse, AClickPlacesTheCaretADoubleClickSelectsItsLine) {
  TShownText s("one\ntwo two\nthree");
  s.E->SetNumberLines(numLines);
  ASSERT_GT(s.E->LeftMargin, 0);
  const QPoint margin(s.View->TextRect.left() + 2, s.PointAt(6).y());
  QTest::mouseClick(s.View.get(), Qt::LeftButton, {}, margin);
  EXPECT_EQ(s.E->ActiveCaret().Line, 1);
  EXPECT_TRUE(s.E->Selection(avMain).IsEmpty());
  QTest::mouseDClick(s.View.get(), Qt::LeftButton, {}, margin);
  QTest::mouseRelease(s.View.get(), Qt::LeftButton, {}, margin);
  EXPECT_EQ(s.E->Selection(avMain).LowOffset(), 4);
  EXPECT_EQ(s.E->Selection(avMain).HighOffset(), 12);
  // Another line: a click moves the caret there, and the double click selects that line.
  const QPoint last(margin.x(), s.PointAt(14).y());
  QTest::mouseClick(s.View.get(), Qt::LeftButton, {}, last);
  QTest::mouseDClick(s.View.get(), Qt::LeftButton, {}, last);
  QTest::mouseRelease(s.View.get(), Qt::LeftButton, {}, last);
  EXPECT_EQ(s.E->Selection(avMain).LowOffset(), 12);
  EXPECT_EQ(s.E->Selection(avMain).HighOffset(), 17);
}

TEST(EditorTextMarginMouse, ADoubleClickWithNumberedParagraphsSelectsTheParagraph) {
  TShownText s("aaaa bbbb cccc dddd\nxx");
  s.E->SetWordWrap(6, 0);
  s.E->SetNumberLines(numParas);
  ASSERT_GT(s.E->LeftMargin, 0);
  ASSERT_GT(s.E->LineCount(avMain), 4);  // the first paragraph wraps
  const QPoint margin(s.View->TextRect.left() + 2, s.PointAt(11).y());
  QTest::mouseClick(s.View.get(), Qt::LeftButton, {}, margin);
  ASSERT_GT(s.E->ActiveCaret().Line, 0);
  QTest::mouseDClick(s.View.get(), Qt::LeftButton, {}, margin);
  QTest::mouseRelease(s.View.get(), Qt::LeftButton, {}, margin);
  EXPECT_EQ(s.E->Selection(avMain).LowOffset(), 0);
  EXPECT_EQ(s.E->Selection(avMain).HighOffset(), 20);
  // Numbered display lines: the double click takes the caret's display line only.
  s.E->SetNumberLines(numLines);
  QTest::mouseClick(s.View.get(), Qt::LeftButton, {}, margin);
  const int line = s.E->ActiveCaret().Line;
  QTest::mouseDClick(s.View.get(), Qt::LeftButton, {}, margin);
  QTest::mouseRelease(s.View.get(), Qt::LeftButton, {}, margin);
  EXPECT_EQ(s.E->Selection(avMain).LowOffset(), s.E->LineEntry(avMain, line).Start);
  EXPECT_EQ(s.E->Selection(avMain).HighOffset(), s.E->LineEntry(avMain, line + 1).Start);
}

}  // namespace
