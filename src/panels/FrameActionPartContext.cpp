// The context editor: the context type, the lines or characters around a match, the record size and the numbering
// (see FrameActionParts.h).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <limits>

#include "convert/TarvexPrefsBase.h"
#include "model/TarvexAction.h"
#include "panels/FrameActionParts.h"
#include "windowbase/TarvexPrefs.h"

namespace panels {

namespace {
// Both types tick the one check box that a simple action offers in place of the type list.
bool LineLike(TContextType T) { return T == ctSection || T == ctLine; }
}  // namespace

// The base constructor has already made the shared search controls. The own controls are made and
// limited first and connected last, so no handler runs on a half-built editor.
TFrameActionPartContext::TFrameActionPartContext(TActionPartHost& Host, QWidget* Parent)
    : TFrameActionPart(Host, Parent) {
  // Column 0 of the first row belongs to the context type box, which moves the search type box to
  // the second column.
  SearchTypeColumn = 1;
  auto label = [&](const char* Name, const char* Text) { return NewLabel(Name, Text); };
  auto check = [&](const char* Name, const char* Text) { return NewCheck(Name, Text); };
  auto spin = [&](const char* Name, const char* Hint) {
    auto* s = new QSpinBox(this);
    s->setObjectName(Name);
    // A new QSpinBox stops at 99 and would cut larger stored values. ApplyPrefs narrows the record
    // size further.
    s->setRange(0, std::numeric_limits<int>::max());
    s->setToolTip(Hint);
    return s;
  };
  LabelContextType = label("LabelContextType", "Context:");
  // The order of the items must follow TContextType, because the index is cast to the type on a
  // change and the type is used as the index in ShowPart.
  ComboContextType = NewCombo("ComboContextType",
                              {"No context", "The section", "Lines around the match", "Records of a fixed size",
                               "Split along search matches", "Search for the context", "Search and collect context"});
  LabelContextType->setBuddy(ComboContextType);
  CheckExtraWholeLines = check("CheckExtraWholeLines", "Lines");
  CheckExtraWholeLines->setToolTip("Extend the context to whole lines");
  CheckNumberingLines = check("CheckNumberingLines", "Line numbers");
  CheckNumberingContext = check("CheckNumberingContext", "Number the context");
  CheckContextLines = check("CheckContextLines", "Show lines around matches");
  LabelExtraBeforeAfter = label("LabelExtraBeforeAfter", "Before and after:");
  LabelRecordSize = label("LabelRecordSize", "Record size:");
  EditExtraBefore = spin("EditExtraBefore", "Context before the match");
  EditExtraAfter = spin("EditExtraAfter", "Context after the match");
  EditRecordSize = spin("EditRecordSize", "Characters in one record");
  ApplyPrefs();

  QObject::connect(ComboContextType, &QComboBox::currentIndexChanged, this, [this](int Index) {
    // Qt reports index -1 when no item is current, and that must not be cast to a context type.
    if (Updating || context_ == nullptr || Index < 0) return;
    context_->ContextType = static_cast<TContextType>(Index);
    UpdateSyntaxParsers();
    // The type decides which rows exist and how high the editor is, so the whole panel is arranged
    // anew. The "this->" is needed because the constructor's parameter Host hides the method of
    // that name.
    this->Host().ArrangeControls();
    const bool was = std::exchange(Updating, true);
    CheckContextLines->setChecked(LineLike(context_->ContextType));
    Updating = was;
  });
  // The box knows only two states, so a part of type ctSection that is switched off and on again
  // comes back as ctLine. The panel need not be arranged, since a simple action's editor has the
  // same height either way.
  QObject::connect(CheckContextLines, &QCheckBox::toggled, this, [this](bool On) {
    if (Updating || context_ == nullptr) return;
    context_->ContextType = On ? ctLine : ctNone;
    ShowBeforeAfter(On);
    const bool was = std::exchange(Updating, true);
    CheckContextLines->setChecked(LineLike(context_->ContextType));
    Updating = was;
  });
  QObject::connect(CheckExtraWholeLines, &QCheckBox::toggled, this, [this](bool On) {
    if (Updating || context_ == nullptr) return;
    context_->Extra = On ? ceLines : ceContext;
    UpdateNumberingBoxes();
  });
  QObject::connect(CheckNumberingContext, &QCheckBox::toggled, this, [this](bool On) { NumberingClick(On); });
  QObject::connect(CheckNumberingLines, &QCheckBox::toggled, this, [this](bool On) { NumberingClick(On); });
  // One handler serves three fields through a pointer to member. Field is captured by value
  // because the handler outlives this local lambda.
  auto number = [this](QSpinBox* Box, int32_t TTarvexActionPartContext::*Field) {
    QObject::connect(Box, &QSpinBox::valueChanged, this, [this, Field](int Value) {
      if (!Updating && context_ != nullptr) context_->*Field = Value;
    });
  };
  number(EditExtraBefore, &TTarvexActionPartContext::ExtraBefore);
  number(EditExtraAfter, &TTarvexActionPartContext::ExtraAfter);
  number(EditRecordSize, &TTarvexActionPartContext::RecordSize);
}

// Needs EditRecordSize, so the constructor calls it only after making the boxes. A missing or
// non-positive limit falls back to kContextLimitDefault. Lowering the maximum makes Qt reduce a
// larger value and report the change: with a limit of 1000, a shown 5000 becomes 1000, and the
// handler stores it if a part is bound and Updating is false.
void TFrameActionPartContext::ApplyPrefs() {
  TFrameActionPart::ApplyPrefs();
  const TTarvexPrefs* prefs = this->Host().Prefs();
  const int32_t limit = prefs != nullptr && prefs->ContextLimit > 0 ? prefs->ContextLimit : kContextLimitDefault;
  EditRecordSize->setMaximum(limit);
}

// context_ is the same object as the base's Part, kept with its full type. It points into the
// action and is not owned, so the editor must be bound anew, or to null, before the action goes
// away.
void TFrameActionPartContext::SetAction(TTarvexAction* NewAction) {
  context_ = NewAction != nullptr ? &NewAction->Context : nullptr;
  BindPart(NewAction, context_, 4);
}

// Two boxes stand for the one Numbering field, with different captions for lines and for other
// context. Both are kept equal so that either can be shown later; the guard stops the second box's
// event from coming back here.
void TFrameActionPartContext::NumberingClick(bool On) {
  if (Updating || context_ == nullptr) return;
  context_->Numbering = On;
  const bool was = std::exchange(Updating, true);
  CheckNumberingContext->setChecked(On);
  CheckNumberingLines->setChecked(On);
  Updating = was;
}

// The old guard value is put back instead of false, so a caller that had already set Updating
// keeps its protection. The base then fills the shared search controls.
void TFrameActionPartContext::ShowPart() {
  if (context_ == nullptr) return;
  const bool was = std::exchange(Updating, true);
  ComboContextType->setCurrentIndex(context_->ContextType);
  CheckContextLines->setChecked(LineLike(context_->ContextType));
  EditRecordSize->setValue(context_->RecordSize);
  CheckNumberingLines->setChecked(context_->Numbering);
  CheckNumberingContext->setChecked(context_->Numbering);
  CheckExtraWholeLines->setChecked(context_->Extra == ceLines);
  EditExtraBefore->setValue(context_->ExtraBefore);
  EditExtraAfter->setValue(context_->ExtraAfter);
  Updating = was;
  TFrameActionPart::ShowPart();
}

// At most one of the two numbering boxes is visible: the line box when the action counts context
// in lines, otherwise the context box, and neither when there is no context.
void TFrameActionPartContext::UpdateNumberingBoxes() {
  if (Action == nullptr || context_ == nullptr) return;
  const bool lines = Action->ContextInLines();
  CheckNumberingLines->setVisible(lines);
  CheckNumberingContext->setVisible(!lines && context_->ContextType != ctNone);
}

void TFrameActionPartContext::ShowBeforeAfter(bool Shown) {
  // The casts give the list a single element type; a label and a spin box pointer would not deduce
  // one.
  for (QWidget* w : {static_cast<QWidget*>(LabelExtraBeforeAfter), static_cast<QWidget*>(EditExtraBefore),
                     static_cast<QWidget*>(EditExtraAfter)})
    w->setVisible(Shown);
}

// Must add up to the height that ArrangeVertically produces. With LabelOffset 16, ComboHeight 24
// and Spacing 8, the type row takes 16 + 24 + 16 = 56 and the context row adds 48, making 104;
// there, b reaches 48 + 48 = 96 and FinishAt adds the last 8.
void TFrameActionPartContext::MeasureHeight(int& Height, int& EditorCount) {
  if (context_ == nullptr) return;
  const TActionLayoutMetrics& m = M();
  if (Action->ActionType == atSimple) {
    Height += TypeRowHeight();
    return;
  }
  if (context_->UsesTerms())
    TFrameActionPart::MeasureHeight(Height, EditorCount);
  else
    Height += TypeRowHeight();
  if (context_->ContextType != ctNone) Height += m.LabelOffset + m.ComboHeight + m.Spacing;
}

// Top counts in the panel's coordinates, while b is the bottom of what has been placed so far
// inside this frame.
void TFrameActionPartContext::ArrangeVertically(int& Top, int EditorHeight) {
  if (context_ == nullptr) return;
  const TActionLayoutMetrics& m = M();
  const int column = m.ColumnWidth + m.Margin;
  // The before and after numbers take a quarter of a column each; the whole-lines box follows them.
  const int quarter = m.ColumnWidth / 4;
  const int gap = m.Margin / 2;
  move(x(), Top);
  int b = 0;
  auto placeNumbers = [&](int Left, int Row) {
    EditExtraBefore->setGeometry(Left, Row, quarter, m.ComboHeight);
    EditExtraAfter->setGeometry(Left + quarter + gap, Row, quarter, m.ComboHeight);
  };
  if (Action->ActionType == atSimple) {
    HideSearchControls();
    LabelContextType->hide();
    ComboContextType->hide();
    CheckContextLines->setGeometry(m.Margin, m.LabelOffset, m.ColumnWidth, m.ComboHeight);
    CheckContextLines->show();
    LabelExtraBeforeAfter->setGeometry(m.Margin + column, 0, m.ColumnWidth, m.LabelOffset);
    placeNumbers(m.Margin + column, m.LabelOffset);
    ShowBeforeAfter(LineLike(context_->ContextType));
    b = m.LabelOffset + m.ComboHeight + m.Spacing;
    for (QWidget* w : {static_cast<QWidget*>(CheckExtraWholeLines), static_cast<QWidget*>(LabelRecordSize),
                       static_cast<QWidget*>(EditRecordSize), static_cast<QWidget*>(CheckNumberingLines),
                       static_cast<QWidget*>(CheckNumberingContext)})
      w->hide();
  } else {
    CheckContextLines->hide();
    LabelContextType->setGeometry(m.Margin, m.Spacing, m.ColumnWidth, m.LabelOffset);
    ComboContextType->setGeometry(m.Margin, m.Spacing + m.LabelOffset, m.ColumnWidth, m.ComboHeight);
    LabelContextType->show();
    ComboContextType->show();
    if (context_->UsesTerms()) {
      ArrangeSearchControls(b, EditorHeight);
      // Has to follow ArrangeSearchControls, which shows the controls of the search type and could
      // bring this box back.
      CheckConcurrent->hide();
    } else {
      HideSearchControls();
      b = m.LabelOffset + m.ComboHeight + m.Spacing;
    }
    const bool shown = context_->ContextType != ctNone;
    if (shown) {
      LabelExtraBeforeAfter->setGeometry(m.Margin, b, m.ColumnWidth, m.LabelOffset);
      // With ColumnWidth 200 and Margin 8, quarter is 50 and gap 4: the numbers start at 8 and 62,
      // the box at 8 + 2 * 54 = 116, and its width of 92 ends it at 208, the right edge of the
      // first column.
      const int wholeLeft = m.Margin + 2 * (quarter + gap);
      CheckExtraWholeLines->setGeometry(wholeLeft, b + m.LabelOffset, m.ColumnWidth - (wholeLeft - m.Margin),
                                        m.ComboHeight);
      placeNumbers(m.Margin, b + m.LabelOffset);
      // The record size takes the second column; the numbering box then moves to the third.
      LabelRecordSize->setGeometry(m.Margin + column, b, m.ColumnWidth, m.LabelOffset);
      EditRecordSize->setGeometry(m.Margin + column, b + m.LabelOffset, m.ColumnWidth / 2, m.ComboHeight);
      // Only the row is set here and x is kept, because ArrangeHorizontally chooses the column.
      CheckNumberingContext->setGeometry(CheckNumberingContext->x(), b + m.LabelOffset, m.ColumnWidth, m.ComboHeight);
      CheckNumberingLines->setGeometry(CheckNumberingLines->x(), b + m.LabelOffset, m.ColumnWidth, m.ComboHeight);
      b += m.LabelOffset + m.ComboHeight + m.Spacing;
    }
    ShowBeforeAfter(shown);
    // Context of type ctLine already consists of whole lines, so there is nothing to extend.
    CheckExtraWholeLines->setVisible(shown && context_->ContextType != ctLine);
    LabelRecordSize->setVisible(context_->ContextType == ctRecord);
    EditRecordSize->setVisible(context_->ContextType == ctRecord);
    UpdateNumberingBoxes();
  }
  FinishAt(b);
  // height() is right only after FinishAt has set it, so the two steps cannot be swapped.
  Top += height();
}

// Runs after ArrangeVertically, whose top positions and heights it keeps. Without terms the base
// arrangement is skipped, and only the frame and the bevel are sized.
void TFrameActionPartContext::ArrangeHorizontally(int Width, int ScrollBarWidth) {
  if (context_ == nullptr) return;
  const TActionLayoutMetrics& m = M();
  if (context_->UsesTerms()) {
    TFrameActionPart::ArrangeHorizontally(Width, ScrollBarWidth);
  } else {
    setGeometry(0, y(), Width, height());
    Bevel->setGeometry(0, Bevel->y(), Width - ScrollBarWidth, Bevel->height());
  }
  // Record context: the numbering box moves to the third column, beside the record size.
  const int left = context_->ContextType == ctRecord ? 2 * m.ColumnWidth + 3 * m.Margin : m.ColumnWidth + 2 * m.Margin;
  for (QCheckBox* c : {CheckNumberingContext, CheckNumberingLines})
    c->setGeometry(left, c->y(), m.ColumnWidth, c->height());
}

}  // namespace panels
