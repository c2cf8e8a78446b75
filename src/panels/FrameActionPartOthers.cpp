// The file filter, main and extra processing editors (see FrameActionParts.h).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "editorservices/VQEditControl.h"
#include "model/TarvexAction.h"
#include "panels/FrameActionParts.h"

namespace panels {

// ---- File filter.

TFrameActionPartFilterFile::TFrameActionPartFilterFile(TActionPartHost& Host, QWidget* Parent)
    : TFrameActionPart(Host, Parent) {
  // Moves the search type to the second column, because the filter type takes the first one in the
  // same row.
  SearchTypeColumn = 1;
  LabelFilterType = NewLabel("LabelFilterType", "File filter:");
  // The entries must stand in the order of the TFilterType values: the index is cast to the enum
  // and the enum is used as the index.
  ComboFilterType =
      NewCombo("ComboFilterType", {"Off", "Files without any term", "Files with any term", "Files with all terms"});
  LabelFilterType->setBuddy(ComboFilterType);
  QObject::connect(ComboFilterType, &QComboBox::currentIndexChanged, this, [this](int Index) {
    // Updating is set while ShowPart fills the combo, so that loading a part doesn't count as an
    // edit. Qt reports index -1 when a combo has no current entry.
    if (Updating || filter_ == nullptr || Index < 0) return;
    filter_->FilterType = static_cast<TFilterType>(Index);
    UpdateSyntaxParsers();
    // Turning the filter on or off changes the frame's height, so the whole panel is laid out
    // again and not just this frame.
    this->Host().ArrangeControls();
  });
}

void TFrameActionPartFilterFile::SetAction(TTarvexAction* NewAction) {
  // Points into the action, which keeps ownership. SetAction must be called again, with null if
  // need be, before that action goes away, since the handlers write through this pointer.
  filter_ = NewAction != nullptr ? &NewAction->FileFilter : nullptr;
  BindPart(NewAction, filter_, 0);
}

void TFrameActionPartFilterFile::ShowPart() {
  if (filter_ == nullptr) return;
  // The earlier value is kept and put back, so a call made while Updating is already set doesn't
  // end the outer one's protection.
  const bool was = std::exchange(Updating, true);
  ComboFilterType->setCurrentIndex(filter_->FilterType);
  Updating = was;
  TFrameActionPart::ShowPart();
}

// Makes the same choice as ArrangeVertically. If the two differed, the editor height worked out
// from this sum would not fit the frames. Without a filter the editor takes no room.
void TFrameActionPartFilterFile::MeasureHeight(int& Height, int& EditorCount) {
  if (filter_ == nullptr) return;
  if (filter_->FilterType != ftOff)
    TFrameActionPart::MeasureHeight(Height, EditorCount);
  else
    Height += TypeRowHeight();
}

void TFrameActionPartFilterFile::ArrangeVertically(int& Top, int EditorHeight) {
  if (filter_ == nullptr) return;
  const TActionLayoutMetrics& m = M();
  // Frame coordinates, so this row stands at the same place in both forms and doesn't depend on
  // Top.
  LabelFilterType->setGeometry(m.Margin, m.Spacing, m.ColumnWidth, m.LabelOffset);
  ComboFilterType->setGeometry(m.Margin, m.Spacing + m.LabelOffset, m.ColumnWidth, m.ComboHeight);
  if (filter_->FilterType != ftOff) {
    TFrameActionPart::ArrangeVertically(Top, EditorHeight);
    return;
  }
  // Off: only the filter type row stays; the terms stay in the part for when it is turned on again.
  ArrangeTypeRowOnly(Top);
}

// ---- Main.

TFrameActionPartMain::TFrameActionPartMain(TActionPartHost& Host, QWidget* Parent) : TFrameActionPart(Host, Parent) {
  LabelCollectText = NewLabel("LabelCollectText", "&Collect:");
  LabelTarget = NewLabel("LabelTarget", "&Target file:");
  // Both captions lead to the replacement box, as that box holds the collected text or the target
  // file. The ampersand letter in the visible caption moves the focus there.
  LabelCollectText->setBuddy(EditReplaceText);
  LabelTarget->setBuddy(EditReplaceText);
  LabelCollectText->hide();
  LabelTarget->hide();
}

// The action is itself the main part, so it is passed both as the action and as the part to edit.
void TFrameActionPartMain::SetAction(TTarvexAction* NewAction) { BindPart(NewAction, NewAction, 2); }

// The two captions take the top and height of the normal replacement caption, so the base pass has
// to place that one first.
void TFrameActionPartMain::ArrangeSearchControls(int& Top, int EditorHeight) {
  TFrameActionPart::ArrangeSearchControls(Top, EditorHeight);
  for (QLabel* l : {LabelCollectText, LabelTarget})
    l->setGeometry(l->x(), LabelReplaceText->y(), l->width(), LabelReplaceText->height());
}

// The base vertical pass asks this before it shows LabelReplaceText; ArrangeHorizontally then
// picks the caption for the three types excluded here.
bool TFrameActionPartMain::ReplaceCaptionShown() const {
  // Collect, merge and split caption the box with their own labels.
  return Action == nullptr ||
         (Action->ActionType != atCollect && Action->ActionType != atMerge && Action->ActionType != atSplit);
}

void TFrameActionPartMain::ArrangeHorizontally(int Width, int ScrollBarWidth) {
  TFrameActionPart::ArrangeHorizontally(Width, ScrollBarWidth);
  for (QLabel* l : {LabelCollectText, LabelTarget})
    l->setGeometry(LabelReplaceText->x(), l->y(), M().ColumnWidth, LabelReplaceText->height());
  if (Action == nullptr) return;
  // Exactly one caption stands over the replacement box.
  const bool common = Action->UsesCommonReplacement() || !IsDelimitedSearchType(Action->SearchType);
  bool collect = false, target = false;
  switch (Action->ActionType) {
    case atCollect: collect = common; break;
    case atMerge: target = Action->HasReplacement(); break;
    case atSplit: target = common; break;
    default:
      // For other action types both captions go, and LabelReplaceText keeps the visibility that
      // the vertical pass gave it.
      LabelCollectText->hide();
      LabelTarget->hide();
      return;
  }
  LabelReplaceText->hide();
  LabelCollectText->setVisible(collect);
  LabelTarget->setVisible(target);
}

// ---- Extra processing.

TFrameActionPartExtra::TFrameActionPartExtra(TActionPartHost& Host, QWidget* Parent) : TFrameActionPart(Host, Parent) {
  // Leaves the first column of the type row to the check box.
  SearchTypeColumn = 1;
  CheckExtraProcessing = NewCheck("CheckExtraProcessing", "Extra processing");
  QObject::connect(CheckExtraProcessing, &QCheckBox::toggled, this, [this](bool On) {
    if (Updating || extra_ == nullptr) return;
    // The flag is stored before the panel is arranged, because measuring and arranging both read
    // it to choose between the full form and the single row.
    extra_->Enabled = On;
    UpdateSyntaxParsers();
    this->Host().ArrangeControls();
  });
}

void TFrameActionPartExtra::SetAction(TTarvexAction* NewAction) {
  extra_ = NewAction != nullptr ? &NewAction->ExtraProcessing : nullptr;
  BindPart(NewAction, extra_, 3);
}

void TFrameActionPartExtra::ShowPart() {
  if (extra_ == nullptr) return;
  // Holds off the toggled handler, which would otherwise write to the part and rearrange the panel
  // while the part is still being shown.
  const bool was = std::exchange(Updating, true);
  CheckExtraProcessing->setChecked(extra_->Enabled);
  Updating = was;
  TFrameActionPart::ShowPart();
}

// Enabled picks the same form here as in ArrangeVertically, and the two must stay in step for the
// heights to add up.
void TFrameActionPartExtra::MeasureHeight(int& Height, int& EditorCount) {
  if (extra_ == nullptr) return;
  if (extra_->Enabled)
    TFrameActionPart::MeasureHeight(Height, EditorCount);
  else
    Height += TypeRowHeight();
}

void TFrameActionPartExtra::ArrangeVertically(int& Top, int EditorHeight) {
  if (extra_ == nullptr) return;
  const TActionLayoutMetrics& m = M();
  // The box stands where the type row's label and combo meet, so that it lines up with the search type combo.
  CheckExtraProcessing->setGeometry(m.Margin, m.Spacing + m.LabelOffset, m.ColumnWidth, m.ComboHeight);
  // HideSearchControls doesn't touch this box, so it stays visible when processing is off and can
  // turn it on again.
  CheckExtraProcessing->show();
  if (extra_->Enabled) {
    TFrameActionPart::ArrangeVertically(Top, EditorHeight);
    return;
  }
  // The terms are only hidden, not cleared, so they return when the box is ticked.
  ArrangeTypeRowOnly(Top);
}

}  // namespace panels
