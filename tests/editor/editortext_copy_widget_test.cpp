// The text editor's copy, cut and drag within one window, driven through a shown view: Ctrl+C and Ctrl+X with the
// in-memory clipboard and with the default clipboard over the platform's QClipboard (the text other programs
// see), and a selection dragged with the mouse and dropped as drag-and-drop events on the same window, moved and
// (with Ctrl) copied. The offscreen platform cannot run a drag itself, so the test view delivers the drag's
// events to itself while its drag is under way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QtTest/QTest>

#include "editor/EditorClipboard.h"
#include "editor/editortext_fixture.h"
#include "support/MemoryEditorClipboard.h"

namespace {

using testsupport::TMemoryEditorClipboard;

// A view that runs its drags by sending the drag-and-drop events of a drop at DropAt to itself.
class TDragView : public edtext::TFixedWidthView {
 public:
  QPoint DropAt;
  Qt::KeyboardModifiers DropModifiers;
  bool EnterAccepted = false;
  Qt::DropAction Result = Qt::IgnoreAction;
  int Drags = 0;

  Qt::DropAction ExecDrag(QDrag& Drag) override {
    ++Drags;
    const QMimeData* data = Drag.mimeData();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(DropAt, actions, data, Qt::LeftButton, DropModifiers);
    QApplication::sendEvent(this, &enter);
    EnterAccepted = enter.isAccepted();
    QDragMoveEvent move(DropAt, actions, data, Qt::LeftButton, DropModifiers);
    QApplication::sendEvent(this, &move);
    if (!move.isAccepted()) {
      QDragLeaveEvent leave;
      QApplication::sendEvent(this, &leave);
      return Result = Qt::IgnoreAction;
    }
    QDropEvent drop(QPointF(DropAt), actions, data, Qt::LeftButton, DropModifiers);
    QApplication::sendEvent(this, &drop);
    return Result = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
  }
};

struct TShownDragFixture {
  explicit TShownDragFixture(std::string_view Bytes) : Buffer(TVQEditorDataBuffered::CreateFromEncoded(Bytes, dfUtf8)) {
    View.resize(400, 200);
    View.show();
    QApplication::processEvents();
    View.InitEditor();
    E = &View.Ed();
    E->UndoManager = &Undo;
    E->SetData(Buffer.get());
    E->LayoutChanged();
  }
  ~TShownDragFixture() {
    E->SetData(nullptr);
    E->UndoManager = nullptr;
  }
  TShownDragFixture(const TShownDragFixture&) = delete;
  TShownDragFixture& operator=(const TShownDragFixture&) = delete;

  std::string Text() const {
    ByteString b;
    Buffer->GetBytesBetween(b, 0, Buffer->Size);
    return std::string(b.begin(), b.end());
  }
  // A point just right of the boundary before Column on display line Line (10 x 16 pixel cells).
  QPoint Cell(int Column, int Line) const {
    return {View.TextRect.left() + E->LeftMargin + Column * 10 + 2,
            View.TextRect.top() + E->TopMargin + Line * E->LineHeight + E->LineHeight / 2};
  }
  // Presses the left button at From, moves it far enough to start a drag, and releases it afterwards (a real drag
  // eats the release; here it reaches the view once the drag is over).
  void Drag(QPoint From) {
    QTest::mousePress(&View, Qt::LeftButton, {}, From);
    QTest::mouseMove(&View, From + QPoint(3 * QApplication::startDragDistance(), 0));
    QTest::mouseRelease(&View, Qt::LeftButton, {}, From + QPoint(3 * QApplication::startDragDistance(), 0));
  }

  TUndoBase Undo;
  std::unique_ptr<TVQEditorData> Buffer;
  TDragView View;
  TVQEditorText* E = nullptr;
};

TEST(EditorTextCopyWidget, CtrlCAndCtrlXReachTheClipboard) {
  TMemoryEditorClipboard clipboard;
  TEditorClipboardScope scope(clipboard);
  TShownDragFixture f("abc def\nghi\n");
  f.E->SelectOffsets(false, 4, 7);
  QTest::keyClick(&f.View, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard.GetText(0), u"def");
  EXPECT_EQ(f.Text(), "abc def\nghi\n");
  // Without a selection Ctrl+X cuts the caret's line.
  f.E->SetCaretOffset(9);
  f.E->ClearSelection();
  QTest::keyClick(&f.View, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(f.Text(), "abc def\n");
  EXPECT_EQ(clipboard.GetText(0), u"ghi\n");
  EXPECT_TRUE(clipboard.HasWholeLines());
  // Ctrl+Shift+C appends.
  f.E->SelectOffsets(false, 0, 3);
  QTest::keyClick(&f.View, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(clipboard.GetText(0), u"ghi\nabc");
}

TEST(EditorTextCopyWidget, OtherProgramsSeeTheCopiedTextWithTheirLineBreaks) {
  QClipboard* system = QGuiApplication::clipboard();
  system->clear();
  TShownDragFixture f("one\r\ntwo\r\nthree");
  f.E->SelectOffsets(false, 0, 10);
  QTest::keyClick(&f.View, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(system->text(), "one\ntwo\n");
  f.E->SelectOffsets(false, 10, 15);
  QTest::keyClick(&f.View, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(system->text(), "three");
  EXPECT_EQ(f.Text(), "one\r\ntwo\r\n");
  system->clear();
}

TEST(EditorTextCopyWidget, ASelectionDraggedWithinTheViewMovesOrWithCtrlCopies) {
  struct TCase {
    const char* Name;
    Qt::KeyboardModifiers Modifiers;
    int DropColumn, DropLine;
    const char* Text;
    Qt::DropAction Action;
  };
  const TCase cases[] = {
      {"moved one line down", Qt::NoModifier, 1, 1, " def\ngabchi\n", Qt::MoveAction},
      {"copied one line down with Ctrl", Qt::ControlModifier, 1, 1, "abc def\ngabchi\n", Qt::CopyAction},
      {"dropped into itself: refused", Qt::NoModifier, 2, 0, "abc def\nghi\n", Qt::IgnoreAction},
      {"dropped at its end: refused", Qt::NoModifier, 3, 0, "abc def\nghi\n", Qt::IgnoreAction},
      {"copied to its end with Ctrl", Qt::ControlModifier, 3, 0, "abcabc def\nghi\n", Qt::CopyAction},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TShownDragFixture f("abc def\nghi\n");
    f.E->SelectOffsets(false, 0, 3);
    f.View.DropAt = f.Cell(c.DropColumn, c.DropLine);
    f.View.DropModifiers = c.Modifiers;
    f.Drag(f.Cell(1, 0));
    EXPECT_EQ(f.View.Drags, 1);
    EXPECT_EQ(f.Text(), c.Text);
    EXPECT_EQ(f.View.Result, c.Action);
    if (c.Action == Qt::IgnoreAction) continue;
    std::u16string selected;
    f.E->GetSelectedText(selected);
    EXPECT_EQ(selected, u"abc") << "the dropped text is selected";
    f.Undo.Undo();
    EXPECT_EQ(f.Text(), "abc def\nghi\n");
  }
}

}  // namespace
