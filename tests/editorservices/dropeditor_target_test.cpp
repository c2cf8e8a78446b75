// Drops onto a code editor through its drag-and-drop events: a selection dragged within its view (moves and copies
// onto itself and its edges) and into another view (moved, copied, a column block arriving as one), dropped files
// (contents or links), clips wrapping the drop point, text, editor data and addresses of other programs, the
// scrolling near the edges while a drag moves, and the drops that are refused.
#include <gtest/gtest.h>

#include <QUrl>
#include <fstream>

#include "dropeditor_fixture.h"
#include "editor/VQMacro.h"
#include "editorservices/ClipboardFormats.h"
#include "editorviews/HexFixture.h"
#include "support/TestFolders.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace dropeditor_target_test {

namespace {

using namespace droptest;
using namespace edsvc;

QString Mime(TClipFormat F) { return QString::fromLatin1(MimeOf(F)); }

// The selection is offsets 0 to 3, "abc", and the view is both source and target. DragTo has to
// come before StartDrag, because the drop is delivered while StartDrag runs; the expectations
// after it read what that delivery left behind.
TEST(DropEditorTarget, ASelectionMovedOrCopiedOntoItselfAndItsEdges) {
  struct TCase {
    const char* Name;
    Qt::KeyboardModifiers Keys;
    int Column, Line;
    const char* Text;
    Qt::DropAction Action;
  };
  const TCase cases[] = {
      {"moved into itself", Qt::NoModifier, 2, 0, "abc def\nghi\n", Qt::IgnoreAction},
      {"moved onto its start", Qt::NoModifier, 0, 0, "abc def\nghi\n", Qt::IgnoreAction},
      {"moved onto its end", Qt::NoModifier, 3, 0, "abc def\nghi\n", Qt::IgnoreAction},
      {"copied into itself", Qt::ControlModifier, 2, 0, "abc def\nghi\n", Qt::IgnoreAction},
      {"copied onto its start", Qt::ControlModifier, 0, 0, "abcabc def\nghi\n", Qt::CopyAction},
      {"copied onto its end", Qt::ControlModifier, 3, 0, "abcabc def\nghi\n", Qt::CopyAction},
      {"moved to the next line", Qt::NoModifier, 1, 1, " def\ngabchi\n", Qt::MoveAction},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDropFixture f("abc def\nghi\n");
    f.E->SelectOffsets(false, 0, 3);
    f.DragTo(f, f.Cell(c.Column, c.Line), c.Keys);
    f.Drop->StartDrag();
    EXPECT_EQ(f.Text(), c.Text);
    EXPECT_EQ(f.LastDelivery.Action, c.Action);
    EXPECT_TRUE(f.LastDelivery.Entered) << "entering over the selection is accepted, so that moves still arrive";
    EXPECT_FALSE(f.Drop->IsDragSource);
    EXPECT_EQ(f.LastRenders, 0) << "a drag dropped on itself reads none of its data";
    // The ignored cases made no edit, so there is no dropped text to find selected and no step to
    // take back.
    if (c.Action == Qt::IgnoreAction) continue;
    EXPECT_TRUE(f.Drop->DroppedOnSelf);
    EXPECT_EQ(f.Selected(), u"abc");
    f.Undo.Undo();
    EXPECT_EQ(f.Text(), "abc def\nghi\n");
  }
}

TEST(DropEditorTarget, ASelectionDraggedIntoAnotherViewIsMovedOrCopied) {
  struct TCase {
    const char* Name;
    Qt::KeyboardModifiers Keys;
    const char* Source;
    Qt::DropAction Action;
  };
  // Both cases give the target the same text, "x" + "abc" + "yz", from a drop at column 1. They
  // differ only in the source: the move takes "abc" out and leaves " def", the copy leaves it
  // whole.
  const TCase cases[] = {
      {"moved with Shift", Qt::ShiftModifier, " def", Qt::MoveAction},
      {"copied with Ctrl", Qt::ControlModifier, "abc def", Qt::CopyAction},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDropFixture from("abc def"), to("xyz");
    from.E->SelectOffsets(false, 0, 3);
    from.DragTo(to, to.Cell(1, 0), c.Keys);
    from.Drop->StartDrag();
    EXPECT_EQ(from.LastDelivery.Action, c.Action);
    EXPECT_EQ(to.Text(), "xabcyz");
    EXPECT_EQ(to.Selected(), u"abc");
    EXPECT_EQ(from.Text(), c.Source);
    // The same-view test expects this flag set after a move or copy; with two views it has to stay
    // clear, even though the source's own drag ended in a successful drop.
    EXPECT_FALSE(from.Drop->DroppedOnSelf);
  }
}

TEST(DropEditorTarget, AColumnSelectionArrivesAsARectangle) {
  TDropFixture from("abcd\nefgh\nijkl"), to("12345\n67890\nxxxxx");
  from.E->SelectOffsets(true, 1, 8);  // "bc" over "fg"
  from.DragTo(to, to.Cell(2, 1), Qt::ControlModifier);
  from.Drop->StartDrag();
  // Each row of the block goes into a line of its own at column 2, starting at the drop line: "67"
  // + "bc" + "890", then "xx" + "fg" + "xxx". Inserted as a stream, the block would not have
  // reached the third line this way.
  EXPECT_EQ(to.Text(), "12345\n67bc890\nxxfgxxx");
  EXPECT_TRUE(to.E->GetSelection().Rectangular);
  EXPECT_EQ(from.Text(), "abcd\nefgh\nijkl");
}

TEST(DropEditorTarget, DroppedFilesGiveTheirContentsOrWithTheLinkActionTheirLinks) {
  testsupport::TTempFolder dir;
  testsupport::WriteBytes(dir.Path() / "one.txt", "first\n");
  testsupport::WriteBytes(dir.Path() / "two words.txt", "second\n");
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.Bytes("one.txt"))),
                 QUrl::fromLocalFile(QString::fromStdString(dir.Bytes("two words.txt")))});
  // The expected links keep the path as it is, with the space in the second name not
  // percent-encoded. That is why this link stands in quotes in the "links" case below: without
  // them the space would look like the one that separates two links.
  const std::string one = "file://" + dir.Bytes("one.txt"), two = "file://" + dir.Bytes("two words.txt");
  struct TCase {
    const char* Name;
    Qt::KeyboardModifiers Keys;
    std::string Inserted;
    Qt::DropAction Action;
  };
  const TCase cases[] = {
      {"contents", Qt::ControlModifier, "first\nsecond\n", Qt::CopyAction},
      // A move would tell the file manager to remove the files: it is answered as a copy.
      {"contents, asked to move", Qt::ShiftModifier, "first\nsecond\n", Qt::CopyAction},
      {"links", Qt::ControlModifier | Qt::ShiftModifier, " " + one + " \"" + two + "\" ", Qt::LinkAction},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDropFixture f("<>");
    // The event goes straight to the view, with no source editor and no StartDrag, as when the
    // drag comes from another program. Column 1 lies between "<" and ">", so the brackets show
    // that nothing around the drop point was touched.
    const TDelivery d = DeliverDrop(f.View.get(), &files, f.Cell(1, 0), c.Keys);
    EXPECT_EQ(d.Action, c.Action);
    EXPECT_EQ(f.Text(), "<" + c.Inserted + ">");
    // Each byte is widened to one UTF-16 unit, which is correct only for ASCII. The "links" case
    // therefore relies on the temporary folder having an ASCII path.
    EXPECT_EQ(f.Selected(), std::u16string(c.Inserted.begin(), c.Inserted.end())) << "the dropped text is selected";
  }
  // One file that cannot be read is left out; the other still arrives.
  QMimeData someMissing;
  // The missing file comes first, so the test also shows that a failure does not end the reading
  // of the list.
  someMissing.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.Bytes("missing.txt"))),
                       QUrl::fromLocalFile(QString::fromStdString(dir.Bytes("one.txt")))});
  TDropFixture f("");
  DeliverDrop(f.View.get(), &someMissing, f.Cell(0, 0), Qt::ControlModifier);
  EXPECT_EQ(f.Text(), "first\n");
  // UTF-8 without a signature and UTF-16 with one arrive as their characters, not as ANSI bytes.
  testsupport::WriteBytes(dir.Path() / "utf8.txt", "caf\xC3\xA9\n");
  // The length is given because the text contains zero bytes, at the first of which a plain C
  // string would end: 2 bytes of signature and 5 characters of 2 bytes make 12. The literal is
  // split after \xFE because the "c" that follows is a hex digit and would be read as part of the
  // escape.
  testsupport::WriteBytes(dir.Path() / "utf16.txt", std::string("\xFF\xFE"
                                                                "c\0a\0f\0\xE9\0\n\0",
                                                                12));
  for (const char* name : {"utf8.txt", "utf16.txt"}) {
    SCOPED_TRACE(name);
    QMimeData encoded;
    encoded.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.Bytes(name)))});
    TDropFixture g("");
    DeliverDrop(g.View.get(), &encoded, g.Cell(0, 0), Qt::ControlModifier);
    // Both files must end as the same bytes: the UTF-16 unit E9 00 becomes C3 A9 in the target.
    EXPECT_EQ(g.Text(), "caf\xC3\xA9\n");
  }
}

TEST(DropEditorTarget, ABeforeAfterClipWrapsTheDropPoint) {
  QMimeData clip;
  clip.setData(Mime(TClipFormat::Clip),
               QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                          R"(<omb:ombrel xmlns:omb="urn:velmora:ombrel:2.0" version="2.0">)"
                          R"(<clip kind="beforeafter"><before>&lt;b&gt;</before><after>&lt;/b&gt;</after></clip>)"
                          R"(</omb:ombrel>)"));
  clip.setText(QStringLiteral("not this"));
  // At a point outside the selection both texts go in there, the caret between them.
  TDropFixture f("hello world");
  DeliverDrop(f.View.get(), &clip, f.Cell(5, 0), Qt::ControlModifier);
  EXPECT_EQ(f.Text(), "hello<b></b> world");
  // The drop point 5 plus the three characters of "<b>" gives 8, just before "</b>".
  EXPECT_EQ(f.E->GetCaretOffset(), 8);
  // Dropped on the selection they wrap it.
  TDropFixture g("hello world");
  g.E->SelectOffsets(false, 6, 11);
  // Column 8 is inside "world" (6 to 11). The exact column does not matter to the result: the
  // texts go to the ends of the selection and not to the drop point.
  DeliverDrop(g.View.get(), &clip, g.Cell(8, 0), Qt::ControlModifier);
  EXPECT_EQ(g.Text(), "hello <b>world</b>");
}

TEST(DropEditorTarget, TextEditorDataAndAddressesOfOtherPrograms) {
  auto withText = [](QMimeData& M) { M.setText(QStringLiteral("plain text")); };
  // The data is UTF-16 and the target's text is UTF-8, so the drop has to convert it. The
  // differing plain text beside it would show up in the result if the wrong type were read.
  auto withEditorData = [](QMimeData& M) {
    auto data = TVQEditorDataBuffered::CreateFromText(u"wide", dfUtf16LE);
    M.setData(Mime(TClipFormat::EditorData), DragEditorDataBlock(*data));
    M.setText(QStringLiteral("not this"));
  };
  auto withAddress = [](QMimeData& M) { M.setData(QStringLiteral("text/uri-list"), "https://example.com/x\r\n"); };
  auto withHTML = [](QMimeData& M) {
    M.setText(QStringLiteral("web text"));
    M.setHtml(QStringLiteral("<b>web text</b>"));
  };
  // Two clips in one collection arrive as one text, joined by "\r\n".
  auto withForeignCollection = [](QMimeData& M) {
    M.setData(Mime(TClipFormat::Collection),
              R"(<?xml version="1.0" encoding="UTF-8"?><omb:ombrel xmlns:omb="urn:velmora:ombrel:2.0" )"
              R"(version="2.0"><collection><clip><text>one</text></clip><clip><text>two</text></clip>)"
              R"(</collection></omb:ombrel>)");
  };
  struct TCase {
    const char* Name;
    std::function<void(QMimeData&)> Fill;
    const char* Text;
  };
  const TCase cases[] = {
      {"text", withText, "[plain text]"},
      {"editor data in another format", withEditorData, "[wide]"},
      {"an address", withAddress, "[https://example.com/x]"},
      {"HTML with its text", withHTML, "[web text]"},
      {"a collection of two clips", withForeignCollection, "[one\r\ntwo]"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QMimeData mime;
    c.Fill(mime);
    TDropFixture f("[]");
    const TDelivery d = DeliverDrop(f.View.get(), &mime, f.Cell(1, 0), Qt::ControlModifier);
    EXPECT_EQ(d.Action, Qt::CopyAction);
    EXPECT_EQ(f.Text(), c.Text);
  }
}

TEST(DropEditorTarget, DragsNearTheEdgesScrollByThreeLinesOrColumns) {
  std::string text;
  // Sixty lines of 100 characters, meant to exceed the view both ways, since without hidden lines
  // and columns there would be nothing to scroll.
  for (int i = 0; i < 60; ++i) text += std::string(100, static_cast<char>('a' + i % 26)) + "\n";
  TDropFixture f(text);
  f.PaintAll();  // the widest line known so far bounds the horizontal scrolling
  QMimeData mime;
  mime.setText(QStringLiteral("x"));
  const QRect& r = f.View->TextRect;
  auto move = [&](QPoint At) {
    QDragMoveEvent e(At, Qt::CopyAction, &mime, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(f.View.get(), &e);
  };
  // The moves below need an accepted enter event first, as in a real drag. All events are sent by
  // hand, so no platform drag is running and each scroll step can be checked right after its move.
  QDragEnterEvent enter(r.center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::ControlModifier);
  QApplication::sendEvent(f.View.get(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  move(r.center());
  EXPECT_EQ(f.E->TopLines[avMain], 0);
  move(QPoint(r.center().x(), r.bottom() - 2));
  EXPECT_EQ(f.E->TopLines[avMain], 3);
  move(r.center());  // out of the border: the scrolling stops
  move(QPoint(r.right() - 2, r.center().y()));
  // The horizontal position is not counted in columns: 30 stands for three columns of 10 each.
  EXPECT_EQ(f.E->GetScrollX(avMain), 30);
  move(r.center());
  move(QPoint(r.center().x(), r.top() + 2));
  // The top line was still 3 after the sideways scrolling, so one step up brings it back to 0.
  EXPECT_EQ(f.E->TopLines[avMain], 0);
  // No drop follows, so the leave event ends the drag that the enter event began, while the mime
  // data still exists.
  QDragLeaveEvent leave;
  QApplication::sendEvent(f.View.get(), &leave);
}

TEST(DropEditorTarget, DropsAreRefusedWhileAMacroIsRecordedOrTheTextIsReadOnly) {
  QMimeData mime;
  mime.setText(QStringLiteral("x"));
  {
    TDropFixture f("abc");
    TMacroCollection recorder;
    recorder.Recording = true;
    TVQMacroClient client(&recorder);
    f.View->MacroClient = &client;
    // The refusal comes at the enter event, before any drop, so a drag over the view is already
    // shown as not accepted.
    EXPECT_FALSE(DeliverDrop(f.View.get(), &mime, f.Cell(1, 0), Qt::ControlModifier).Entered);
    // The client is declared after the fixture and so is destroyed before it; clearing the pointer
    // keeps the view from holding a dead client. It also ends the recording for this view, which
    // the second delivery relies on.
    f.View->MacroClient = nullptr;
    EXPECT_EQ(f.Text(), "abc");
    EXPECT_TRUE(recorder.Macro.empty());
    // Once recording stops, drops arrive again.
    EXPECT_EQ(DeliverDrop(f.View.get(), &mime, f.Cell(1, 0), Qt::ControlModifier).Action, Qt::CopyAction);
    EXPECT_EQ(f.Text(), "axbc");
  }
  TDropFixture f("abc");
  f.E->ReadOnly = true;
  EXPECT_FALSE(DeliverDrop(f.View.get(), &mime, f.Cell(1, 0), Qt::ControlModifier).Entered);
  EXPECT_EQ(f.Text(), "abc");
}

}  // namespace

namespace {

TEST(DropEditorTarget, ADraggedFileAddressIsTextNotTheFile) {
  // The address list beside the program's own formats must not make the drop read the file.
  TDropFixture from("file:///etc/hostname"), to("[]");
  // The whole text has to be selected: an address list is offered only when the selection is
  // nothing but an address, and without that list the drag would not test the choice between the
  // two.
  from.E->SelectOffsets(false, 0, from.Buffer->Size);
  from.DragTo(to, to.Cell(1, 0), Qt::ControlModifier);
  from.Drop->StartDrag();
  EXPECT_EQ(to.Text(), "[file:///etc/hostname]");
}

TEST(DropEditorTarget, BytesDraggedOutOfAHexViewArriveAsText) {
  hextest::THexFixture hex("ABCDEF");
  TOmbrelDropEditor drop(&hex.view);
  TDropFixture to("[]");
  hex.hex().SelectOffsets(false, 1, 4);
  // This takes the place of the platform's drag loop. The action the target answers is handed back
  // as the result of the drag, and the source acts on it: a MoveAction makes it remove the dragged
  // bytes.
  drop.ExecDrag = [&](QDrag& Drag) {
    return DeliverDrop(to.View.get(), Drag.mimeData(), to.Cell(1, 0), Qt::ShiftModifier,
                       Qt::CopyAction | Qt::MoveAction)
        .Action;
  };
  drop.StartDrag();
  EXPECT_EQ(to.Text(), "[BCD]");
  // Offsets 1 to 4 were "BCD", so "A" and "EF" remain. The removal follows from Shift asking for a
  // move and from MoveAction being among the allowed actions.
  EXPECT_EQ(edtext::BufferBytes(*hex.buffer), "AEF") << "moved out of the hex view";
}

}  // namespace

}  // namespace dropeditor_target_test
