// Code editors in folding views with their drag and drop attached, and the drag-and-drop events of one drop.
//
// The offscreen platform cannot run a drag: a drag started by a view runs through the drop editor's ExecDrag,
// which the tests replace by DeliverDrop onto the view they choose. Cells are 10 x 16 pixels (idetest::TFoldView).
#pragma once

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <memory>
#include <string>

#include "editorservices/OmbrelDropEditor.h"
#include "editorviews/editoride_fixture.h"

namespace droptest {

// What the target made of one drop.
struct TDelivery {
  bool Entered = false;  // the enter event was accepted
  bool Over = false;     // the move event was accepted
  Qt::DropAction Action = Qt::IgnoreAction;
};

// Sends enter, move and (when the move was accepted) drop at At to W, as a drag carrying Data would.
inline TDelivery DeliverDrop(QWidget* W, const QMimeData* Data, QPoint At, Qt::KeyboardModifiers Keys,
                             Qt::DropActions Actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
  TDelivery d;
  QDragEnterEvent enter(At, Actions, Data, Qt::LeftButton, Keys);
  QApplication::sendEvent(W, &enter);
  d.Entered = enter.isAccepted();
  if (!d.Entered) return d;
  QDragMoveEvent move(At, Actions, Data, Qt::LeftButton, Keys);
  QApplication::sendEvent(W, &move);
  d.Over = move.isAccepted();
  if (!d.Over) {
    QDragLeaveEvent leave;
    QApplication::sendEvent(W, &leave);
    return d;
  }
  QDropEvent drop(QPointF(At), Actions, Data, Qt::LeftButton, Keys);
  QApplication::sendEvent(W, &drop);
  d.Action = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
  return d;
}

struct TDropFixture : idetest::TIDEFixture {
  explicit TDropFixture(std::string_view Text)
      : TIDEFixture(Text), Drop(std::make_unique<edsvc::TOmbrelDropEditor>(View.get())) {}
  ~TDropFixture() { Drop.reset(); }

  // A point just right of the boundary before Column on display line Line.
  QPoint Cell(int Column, int Line) const {
    return {View->TextRect.left() + E->LeftMargin + Column * 10 + 2,
            View->TextRect.top() + E->TopMargin + Line * E->LineHeight + E->LineHeight / 2};
  }
  std::u16string Selected() const {
    std::u16string s;
    E->GetSelectedText(s);
    return s;
  }
  // The next drag of this view drops at At on Target with Keys.
  void DragTo(TDropFixture& Target, QPoint At, Qt::KeyboardModifiers Keys) {
    Drop->ExecDrag = [&Target, At, Keys, this](QDrag& Drag) {
      LastDelivery = DeliverDrop(Target.View.get(), Drag.mimeData(), At, Keys, Qt::CopyAction | Qt::MoveAction);
      if (const auto* m = dynamic_cast<const TDelayedMimeData*>(Drag.mimeData())) LastRenders = m->RenderCount();
      return LastDelivery.Action;
    };
  }

  std::unique_ptr<edsvc::TOmbrelDropEditor> Drop;
  TDelivery LastDelivery;
  int LastRenders = 0;  // types of the last drag rendered by the time it ended
};

}  // namespace droptest
