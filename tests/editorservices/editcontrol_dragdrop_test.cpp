// The editor controls drag and take drops through their drop editor: a drag of a control's selection offers the
// program's formats, and text dragged from one control into another is moved or copied there.
#include <gtest/gtest.h>

#include <QDrag>
#include <QMimeData>
#include <memory>

#include "dropeditor_fixture.h"
#include "editorservices/ClipboardExt.h"
#include "editorservices/ClipboardFormats.h"
#include "editorservices/VQEditControl.h"

namespace {

using namespace droptest;
using namespace edsvc;

TEST(EditControlDragDrop, ASelectionDraggedBetweenStringControlsIsMovedOrCopied) {
  struct TCase {
    const char* Name;
    Qt::KeyboardModifiers Keys;
    std::u16string Source;
  };
  const TCase cases[] = {{"moved with Shift", Qt::ShiftModifier, u"hello "},
                         {"copied with Ctrl", Qt::ControlModifier, u"hello world"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVQStringEditorControl from, to;
    from.SetText(u"hello world");
    ASSERT_NE(from.DropEditor(), nullptr);
    ASSERT_NE(to.DropEditor(), nullptr);
    from.TextEditor()->SelectOffsets(false, 12, 22);  // byte offsets of the UTF-16 string
    const std::unique_ptr<QMimeData> offered = from.DropEditor()->PrepareDrag();
    ASSERT_TRUE(offered);
    EXPECT_TRUE(offered->hasFormat(QString::fromLatin1(MimeOf(TClipFormat::EditorData))));
    from.DropEditor()->ExecDrag = [&](QDrag& Drag) {
      return DeliverDrop(&to, Drag.mimeData(), to.TextRect.center(), c.Keys, Qt::CopyAction | Qt::MoveAction).Action;
    };
    from.StartDrag();
    EXPECT_EQ(to.Text(), u"world");
    EXPECT_EQ(from.Text(), c.Source);
  }
}

}  // namespace
