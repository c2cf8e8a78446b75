// The file selector's filters: masks, the date and size filters, the import summary and the import command.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidget>

#include "editorservices/ServiceHelpers.h"
#include "model/TarvexArchiveItems.h"
#include "panels/FileSelectorText.h"
#include "panels/FormImportFileListing.h"
#include "panels/FrameFileSelector.h"

using edsvc::ToQ;

// Carries edits in the mask, date and size controls into selection_, recomputes which files are
// included and repaints the tree's symbols. SetFilterControls goes the other way and fills the
// date and size controls from selection_. Both directions share updating_: while it is set the
// change handlers return at once, so values written by code are not taken for user input. Handlers
// call WaitForListing before touching selection_, because a listing thread may still be working on
// its folders. The import command proposes listings from the selected files and then hands the
// selection to a dialog.
void TFrameFileSelector::RecomputeAndRefresh() {
  WaitForListing();
  selection_->UpdateIncluded(false);
  RefreshStateImages();
}

void TFrameFileSelector::MasksChange() {
  if (updating_) return;
  edsvc::TWaitCursor wait;
  // Must come before SelectedNodes is read: finishing a listing deletes and rebuilds child nodes,
  // so pointers taken earlier could dangle.
  WaitForListing();
  const std::u16string include = MaskText(true);
  const std::u16string exclude = MaskText(false);
  const bool regex = CheckMasksRegex->isChecked();
  if (selection_->GlobalMasks) {
    selection_->SetGlobalMasks(include, exclude, false, true, regex);
    RefreshStateImages();
    return;
  }
  std::vector<TFSFolder*> changed;
  for (QTreeWidgetItem* n : SelectedNodes()) {
    TFSItem* item = ItemOf(n);
    // Per-folder masks are stored on marked folders only; selected files and unmarked folders keep
    // what they have.
    if (!item->IsFolder() || !item->Marked) continue;
    auto* folder = static_cast<TFSFolder*>(item);
    folder->SetMasks(include, exclude, false, true, regex);
    folder->UpdateIncluded(true, folder->Recurse, false);
    changed.push_back(folder);
  }
  // With a single changed folder that is also the current node, only its ancestors and its
  // expanded subtree are repainted. Otherwise nullptr makes RefreshStateImages walk the whole
  // tree. The size test comes first because front() needs an element.
  const bool one = changed.size() == 1 && ItemOf(Tree->currentItem()) == changed.front();
  RefreshStateImages(one ? Tree->currentItem() : nullptr);
}

void TFrameFileSelector::CheckMasksGlobalClick() {
  if (updating_) return;
  WaitForListing();
  selection_->SetGlobalMasks(MaskText(true), MaskText(false), false, CheckMasksGlobal->isChecked(),
                             CheckMasksRegex->isChecked());
  RefreshStateImages();
  // The boxes may now have to show other masks: the global ones, or those of a marked selected
  // folder, or none.
  UpdateDetails();
}

void TFrameFileSelector::CheckMasksRegexClick() {
  if (updating_) return;
  MasksChange();
  UseMaskSyntax(CheckMasksRegex->isChecked());
}

void TFrameFileSelector::ApplyTimeSpan() {
  // The order must match the entries of ComboTimeSpanLength and the indexes SetFilterControls maps
  // back.
  static constexpr TTimeSpanType kRelative[] = {tstHours, tstDays, tstWeeks, tstMonths, tstYears};
  const int item = ComboTimeSpan->currentIndex();
  // Qt reports index -1 when nothing is chosen; the clamp turns that into 0, hours.
  const TTimeSpanType relative = kRelative[std::clamp(ComboTimeSpanLength->currentIndex(), 0, 4)];
  switch (item) {
    case 0: selection_->SetTimeSpanType(tstNone); break;
    case 1:
    case 2: selection_->SetTimeSpanType(relative); break;
    case 3:
    case 4: selection_->SetTimeSpanType(tstSince); break;
    default: selection_->SetTimeSpanType(tstBetween); break;
  }
  // Entries above 0 come in pairs, the even one being the negated form: 3 gives tstSince, 4 gives
  // tstSince with TimeSpanNegate set. Entry 0 leaves the flag as it was.
  if (item > 0) selection_->TimeSpanNegate = item % 2 == 0;
}

void TFrameFileSelector::ComboTimeSpanChange() {
  if (updating_) return;
  edsvc::TWaitCursor wait;
  WaitForListing();
  ApplyTimeSpan();
  RecomputeAndRefresh();
  ArrangeControls();
}

void TFrameFileSelector::ComboTimeSpanLengthChange() {
  if (updating_) return;
  WaitForListing();
  static constexpr TTimeSpanType kRelative[] = {tstHours, tstDays, tstWeeks, tstMonths, tstYears};
  // Only the unit changes here; TimeSpanNegate keeps its value.
  selection_->SetTimeSpanType(kRelative[std::clamp(ComboTimeSpanLength->currentIndex(), 0, 4)]);
  RecomputeAndRefresh();
}

void TFrameFileSelector::EditTimeSpanLengthChange() {
  if (updating_) return;
  WaitForListing();
  selection_->SetTimeSpanLength(EditTimeSpanLength->value());
  RecomputeAndRefresh();
}

void TFrameFileSelector::DateTimeSpanStartChange() {
  if (updating_) return;
  WaitForListing();
  selection_->TimeSpanStart = fstext::DayOf(DateTimeSpanStart->date());
  RecomputeAndRefresh();
}

void TFrameFileSelector::DateTimeSpanStopChange() {
  if (updating_) return;
  WaitForListing();
  // The whole stop day counts, up to its last second.
  selection_->TimeSpanStop = fstext::EndOfDay(DateTimeSpanStop->date());
  RecomputeAndRefresh();
}

void TFrameFileSelector::ComboFileSizeChange() {
  if (updating_) return;
  ArrangeControls();
  ApplySizeFilter();
}

void TFrameFileSelector::ApplySizeFilter() {
  if (updating_) return;
  edsvc::TWaitCursor wait;
  WaitForListing();
  // The setValue calls below would otherwise come back in through the change handlers.
  updating_ = true;
  const int64_t unit = fstext::UnitOf(ComboFileSizePower->currentIndex());
  // unit is 64 bits wide, so the products are too and large sizes do not overflow an int.
  const int64_t min = EditFileSizeMin->value() * unit, max = EditFileSizeMax->value() * unit;
  // A limit of 0 means no limit on that side, which is also how SetFilterControls reads it.
  switch (ComboFileSize->currentIndex()) {
    case 1: selection_->SetSizeLimits(0, max); break;
    case 2: selection_->SetSizeLimits(min, max); break;
    case 3: selection_->SetSizeLimits(min, 0); break;
    default: selection_->SetSizeLimits(0, 0); break;
  }
  // The boxes show what is stored, in whole units.
  EditFileSizeMin->setValue(
      static_cast<int>(std::min<int64_t>(selection_->MinSize / unit, EditFileSizeMin->maximum())));
  EditFileSizeMax->setValue(
      static_cast<int>(std::min<int64_t>(selection_->MaxSize / unit, EditFileSizeMax->maximum())));
  // EditFileSizeExit compares against these to tell an edit from a mere loss of focus.
  shownMinSize_ = EditFileSizeMin->value();
  shownMaxSize_ = EditFileSizeMax->value();
  updating_ = false;
  RecomputeAndRefresh();
}

void TFrameFileSelector::EditFileSizeExit() {
  // Only a value that was changed is applied: a stored 1,500 bytes shown as 1 KB must stay 1,500 bytes.
  if (EditFileSizeMin->value() == shownMinSize_ && EditFileSizeMax->value() == shownMaxSize_) return;
  ApplySizeFilter();
}

void TFrameFileSelector::SetFilterControls() {
  // RefreshView calls this with updating_ already set, so the old value is restored rather than
  // cleared.
  const bool wasUpdating = updating_;
  updating_ = true;
  CheckMasksGlobal->setChecked(selection_->GlobalMasks);
  int span = 0, length = 1;
  switch (selection_->TimeSpan) {
    case tstNone: span = 0; break;
    case tstSince: span = 3; break;
    case tstBetween: span = 5; break;
    default: span = 1; break;
  }
  // Reverses the pairing in ApplyTimeSpan: a negated tstBetween moves from entry 5 to 6.
  if (span > 0 && selection_->TimeSpanNegate) ++span;
  switch (selection_->TimeSpan) {
    case tstHours: length = 0; break;
    case tstWeeks: length = 2; break;
    case tstMonths: length = 3; break;
    case tstYears: length = 4; break;
    // Covers tstDays, and also the types without a unit, which show days.
    default: length = 1; break;
  }
  ComboTimeSpan->setCurrentIndex(span);
  ComboTimeSpanLength->setCurrentIndex(length);
  DateTimeSpanStart->setDate(fstext::DateOf(selection_->TimeSpanStart));
  DateTimeSpanStop->setDate(fstext::DateOf(selection_->TimeSpanStop));
  EditTimeSpanLength->setValue(selection_->TimeSpanLength);

  const int64_t min = selection_->MinSize, max = selection_->MaxSize;
  int power = 2;
  int64_t minValue = 0, maxValue = 0;
  int kind = 0;
  if (min > 0 && max > 0) {
    kind = 2;
    fstext::ChooseUnit(min, power, minValue);
    // Both boxes share one unit combo, so the maximum follows the unit chosen for the minimum.
    // Division drops the remainder: 5000 in units of 1024 shows as 4, while the stored limit stays
    // 5000.
    maxValue = max / fstext::UnitOf(power);
  } else if (max > 0) {
    kind = 1;
    fstext::ChooseUnit(max, power, maxValue);
  } else if (min > 0) {
    kind = 3;
    fstext::ChooseUnit(min, power, minValue);
  }
  ComboFileSize->setCurrentIndex(kind);
  ComboFileSizePower->setCurrentIndex(power);
  EditFileSizeMin->setValue(static_cast<int>(std::min<int64_t>(minValue, EditFileSizeMin->maximum())));
  EditFileSizeMax->setValue(static_cast<int>(std::min<int64_t>(maxValue, EditFileSizeMax->maximum())));
  shownMinSize_ = EditFileSizeMin->value();
  shownMaxSize_ = EditFileSizeMax->value();
  updating_ = wasUpdating;
}

void TFrameFileSelector::UpdateImportSummary() {
  const auto& listings = selection_->ImportList->Listings;
  // The empty check keeps front() from being called on an empty list.
  LabelImport->setText(ToQ(fstext::ImportSummary(listings.size(), listings.empty() ? u"" : listings.front())));
}

TFormImportFileListing& TFrameFileSelector::ImportForm() {
  // Built on first use and kept for later clicks.
  if (!importForm_) importForm_ = std::make_unique<TFormImportFileListing>(this);
  return *importForm_;
}

void TFrameFileSelector::BtnImportClick() {
  WaitForListing();
  TTarvexImportFileList& list = *selection_->ImportList;
  // Listings already present are left alone; proposals are made only for an empty list.
  if (!list.HasListings()) {
    // The selected plain files on disk are the proposed listings.
    for (TFSItem* item : SelectedItems()) {
      if (item->IsFolder()) continue;
      auto* file = static_cast<TFSFile*>(item);
      if (file->Compressed != afNone || (file->Parent && file->Parent->ArchiveOfFolder())) continue;
      list.Listings.push_back(file->GetPath(false));
    }
  }
  // RefreshView updates the summary itself. On false the label still needs it, since proposals
  // were added to the list before the dialog ran.
  if (ImportForm().Execute(*selection_))
    RefreshView(true);
  else
    UpdateImportSummary();
}
