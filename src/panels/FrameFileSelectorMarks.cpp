// The file selector's marks: the five mark commands, the details that follow the selected node, the file
// commands of later panels, and the hand-over of the selection to a run and back.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <exception>
#include <utility>

#include "editor/UndoBase.h"
#include "editorfeatures/SyntaxWildcard.h"
#include "editorservices/HistoryMenus.h"
#include "editorservices/ServiceHelpers.h"
#include "model/TarvexSequence.h"
#include "panels/FrameFileSelector.h"
#include "windowbase/QueuedCall.h"

using edsvc::ToQ;

namespace {

bool IsSuperNode(const TFSItem* Item) { return dynamic_cast<const TFSSuperNode*>(Item) != nullptr; }
TFSFolder* AsFolder(TFSItem* Item) { return Item && Item->IsFolder() ? static_cast<TFSFolder*>(Item) : nullptr; }

}  // namespace

std::vector<QTreeWidgetItem*> TFrameFileSelector::SelectedNodes() const {
  QList<QTreeWidgetItem*> nodes = Tree->selectedItems();
  std::vector<QTreeWidgetItem*> out;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    if (ItemOf(*it)) out.push_back(*it);
  return out;
}

std::vector<TFSItem*> TFrameFileSelector::SelectedItems() const {
  std::vector<TFSItem*> items;
  for (QTreeWidgetItem* n : SelectedNodes()) items.push_back(ItemOf(n));
  return items;
}

std::vector<TFSItem*> TFrameFileSelector::ReducedSelection() const {
  std::vector<TFSItem*> items = SelectedItems();
  std::erase_if(items, [](TFSItem* i) { return IsSuperNode(i); });
  // Items inside another selected drive, folder or archive go: the outer one covers them.
  std::vector<TFSItem*> kept;
  for (TFSItem* i : items) {
    bool inside = false;
    for (TFSItem* j : items)
      if (j != i && j->IsFolder() && j->IsAncestorOf(i)) inside = true;
    if (!inside) kept.push_back(i);
  }
  std::vector<TFSItem*> out;
  for (int group = 0; group < 3; ++group)
    for (TFSItem* i : kept) {
      const int g = dynamic_cast<TFSDriveBase*>(i) ? 0 : i->IsFolder() ? 1 : 2;
      if (g == group) out.push_back(i);
    }
  return out;
}

void TFrameFileSelector::ApplyMarkMasks(TFSFolder& Folder) {
  if (selection_->GlobalMasks)
    Folder.SetMasks(selection_->GlobalIncludeMasks, selection_->GlobalExcludeMasks, false, true,
                    selection_->GlobalRegexMasks);
  else
    Folder.SetMasks(MaskText(true), MaskText(false), false, true, CheckMasksRegex->isChecked());
}

void TFrameFileSelector::MarkCommand(int Which) {
  WaitForListing();
  const std::vector<TFSItem*> items = SelectedItems();
  if (items.empty()) return;
  edsvc::TWaitCursor wait;
  for (TFSItem* item : items) {
    TFSFolder* folder = AsFolder(item);
    const bool super = IsSuperNode(item);
    switch (Which) {
      case 0:  // mark
        item->Marked = true;
        item->Unmarked = false;
        if (folder && !super) {
          folder->Recurse = false;
          ApplyMarkMasks(*folder);
          HistoryPath->Add(item->GetPath(true));
        }
        break;
      case 1:  // mark with subfolders
        if (!folder) continue;
        item->Marked = true;
        item->Unmarked = false;
        folder->Recurse = true;
        ApplyMarkMasks(*folder);
        if (!super) HistoryPath->Add(item->GetPath(true));
        break;
      case 2:  // unmark
        item->Marked = false;
        item->Unmarked = true;
        if (folder && !super) HistoryPath->Add(item->GetPath(true));
        break;
      case 3:  // clear the item's marks
        item->Marked = item->Unmarked = false;
        break;
      case 4:  // clear the marks of the item and of everything below it
        item->ClearMarks(true, true, false);
        break;
    }
    item->UpdateIncluded(true, true, false);
  }
  AfterMarks();
}

void TFrameFileSelector::AfterMarks() {
  const auto nodes = SelectedNodes();
  RefreshStateImages(nodes.size() == 1 ? nodes.front() : nullptr);
  UpdateDetails();
  UpdateActions();
  if (EditPath->hasFocus()) EditPath->selectAll();
}

void TFrameFileSelector::FileCommand(const std::function<bool(const std::vector<TFSItem*>&)>& Command) {
  if (!Command) return;
  WaitForListing();
  const auto items = ReducedSelection();
  if (items.empty()) return;
  if (Command(items)) RefreshView(true);
}

std::u16string TFrameFileSelector::MaskText(bool Include) const {
  return (Include ? EditMasksInclude : EditMasksExclude)->Text();
}

void TFrameFileSelector::ShowMaskText(bool Include, const std::u16string& Text) {
  TVQStringEditorControl* box = Include ? EditMasksInclude : EditMasksExclude;
  if (box->Text() == Text) return;  // what is being typed keeps its caret and its undo steps
  box->SetText(Text);
  // Undo never brings back the masks of another folder.
  (Include ? UndoMasksInclude : UndoMasksExclude)->Clear();
}

void TFrameFileSelector::UseMaskSyntax(bool Regex) {
  for (TVQStringEditorControl* box : {EditMasksInclude, EditMasksExclude}) {
    box->SetSyntaxParser(Regex ? static_cast<TSyntaxParser*>(SyntaxParserFileMaskRegex.get())
                               : static_cast<TSyntaxParser*>(SyntaxParserFileMaskWildcard.get()));
    box->ResetSyntax(-1);
  }
}

void TFrameFileSelector::ShowDetailsFor(TFSFolder* Folder) {
  const bool on = Folder != nullptr || selection_->GlobalMasks;
  if (selection_->GlobalMasks) {
    ShowMaskText(true, selection_->GlobalIncludeMasks);
    ShowMaskText(false, selection_->GlobalExcludeMasks);
    CheckMasksRegex->setChecked(selection_->GlobalRegexMasks);
  } else if (Folder) {
    ShowMaskText(true, Folder->IncludeMasks);
    ShowMaskText(false, Folder->ExcludeMasks);
    CheckMasksRegex->setChecked(Folder->RegexMasks);
  } else {
    ShowMaskText(true, u"");
    ShowMaskText(false, u"");
  }
  UseMaskSyntax(CheckMasksRegex->isChecked());
  for (QWidget* w : {static_cast<QWidget*>(CheckMasksRegex), static_cast<QWidget*>(EditMasksInclude),
                     static_cast<QWidget*>(EditMasksExclude), static_cast<QWidget*>(LabelMasksInclude),
                     static_cast<QWidget*>(LabelMasksExclude), static_cast<QWidget*>(BtnHistoryMasksInclude),
                     static_cast<QWidget*>(BtnHistoryMasksExclude)})
    w->setEnabled(on);
}

void TFrameFileSelector::UpdateDetails() {
  const bool wasUpdating = updating_;
  updating_ = true;
  QTreeWidgetItem* node = Tree->currentItem() && Tree->currentItem()->isSelected() ? Tree->currentItem() : nullptr;
  TFSItem* current = ItemOf(node);
  EditPath->setText(current ? ToQ(current->GetPath(false)) : ToQ(LinkPathOf(node)));
  EditPath->end(false);
  ShowPathMissing(false);
  // The masks a change would affect: the current node's folder when it is marked, else the first marked one.
  TFSFolder* masks = nullptr;
  if (TFSFolder* f = AsFolder(current); f && f->Marked) masks = f;
  if (!masks)
    for (TFSItem* i : SelectedItems())
      if (TFSFolder* f = AsFolder(i); f && f->Marked) {
        masks = f;
        break;
      }
  ShowDetailsFor(masks);
  updating_ = wasUpdating;
}

bool TFrameFileSelector::CheckAllMasks() {
  // Every marked folder-like item, through the folders that hold marks (an explicit stack: trees can be deep).
  std::vector<TFSFolder*> stack;
  stack.push_back(selection_->Network.get());  // looked at last
  for (int i = selection_->GetDriveCount(); i-- > 0;) stack.push_back(selection_->GetDrive(i));
  while (!stack.empty()) {
    TFSFolder* f = stack.back();
    stack.pop_back();
    if (f->Marked) {
      bool inInclude = false;
      std::u16string error;
      int pos = 0, len = 0;
      if (!f->CheckMasks(inInclude, error, false, pos, len)) {
        SelectItem(f);
        host_.ShowAssistantError(kInvalidMaskTitle, error);
        return false;
      }
    }
    if (!f->HasMarks) continue;
    for (auto it = f->Folders.rbegin(); it != f->Folders.rend(); ++it) stack.push_back(it->get());
  }
  return true;
}

bool TFrameFileSelector::PrepareRun(bool RequireMarks) {
  WaitForListing();
  if (EditFileSizeMin->hasFocus() || EditFileSizeMax->hasFocus()) ApplySizeFilter();
  automaticMarks_ = false;
  if (RequireMarks && !selection_->HasMarks() && !selection_->ImportList->HasListings()) {
    UpdateActions();
    bool ran = false;
    if (ActionMarkRecurse->isEnabled()) {
      ActionMarkRecurse->trigger();
      ran = true;
    } else if (ActionMark->isEnabled()) {
      ActionMark->trigger();
      ran = true;
    }
    if (!ran && !selection_->HasMarks()) {
      host_.ShowAssistantError(kNoFilesIncludedTitle, kNoFilesIncludedText);
      return false;
    }
    automaticMarks_ = true;
  }
  if (!CheckAllMasks()) return false;
  // The results marks go before the run takes its copy (which leaves them out anyway): nothing points into
  // the last run's results from here on, and the copy reads the selection undisturbed.
  selection_->ClearResults();
  {
    plat::TLockHold hold(loan_->Lock);
    loan_->Out = true;
  }
  host_.SetRunSelection(*selection_, [this, loan = loan_] {
    // A listing asked for meanwhile starts now (the queued call is dropped with the panel).
    wb::PostQueued(this, [this] {
      if (!listingThread_.joinable() && !fill_) StartNextListing();
    });
    {
      plat::TLockHold hold(loan->Lock);
      loan->Out = false;
    }
    loan->Returned.notify_all();
  });
  if (!selection_->GlobalIncludeMasks.empty()) HistoryMasksInclude->Add(selection_->GlobalIncludeMasks);
  if (!selection_->GlobalExcludeMasks.empty()) HistoryMasksExclude->Add(selection_->GlobalExcludeMasks);
  return true;
}

TTarvexFileSelection& TFrameFileSelector::BeginRun() {
  // While the run copies the selection no listing starts, and the start command does not wait for the copy.
  if (!LoanOut()) WaitForListing();
  selection_->BeginDeferChanges();  // changes seen during the run are applied when it ends
  return *selection_;
}

void TFrameFileSelector::EndRun() {
  // Change notices held back during the run apply to the merged selection.
  if (mergeThread_.joinable())
    endRunPending_ = true;
  else
    selection_->EndDeferChanges();
}

std::u16string TFrameFileSelector::BeforeMerge() {
  // Nodes of items that are gone lose their selection before the merge.
  for (QTreeWidgetItem* n : Tree->selectedItems())
    if (TFSItem* i = ItemOf(n); i && !i->Exists) n->setSelected(false);
  // The merge may free items that nodes still show: the tree lets go of them while they are alive, and the
  // current item is found again by its path.
  std::u16string current;
  if (TFSItem* i = ItemOf(Tree->currentItem()); i && Tree->currentItem()->isSelected()) current = i->GetPath(false);
  hoverNode_ = nullptr;
  nodes_.clear();
  Tree->clear();
  return current;
}

void TFrameFileSelector::AfterMerge(bool SelectMarked, const std::u16string& Current) {
  automaticMarks_ = false;
  if (!selection_->ResultsAvailable && (view_ == TView::Included || view_ == TView::Matched)) view_ = TView::All;
  RefreshView(SelectMarked);
  if (!Current.empty() && !SelectMarked) SelectItem(selection_->FindPath(Current, true, false, true, true));
}

void TFrameFileSelector::LoadSelection(TTarvexFileSelection& Source, bool SelectMarked) {
  WaitForListing();
  const std::u16string current = BeforeMerge();
  selection_->Assign(Source, automaticMarks_ && !SelectMarked ? fcmResults : fcmAll);
  AfterMerge(SelectMarked, current);
}

void TFrameFileSelector::LoadRunSelection(std::shared_ptr<TTarvexFileSelection> Source) {
  WaitForListing();
  mergeCurrent_ = BeforeMerge();
  // The emptied tree keeps its last picture until the merged one is shown.
  Tree->setUpdatesEnabled(false);
  mergeSource_ = std::move(Source);
  const TFSCopyMode mode = automaticMarks_ ? fcmResults : fcmAll;
  const uint64_t serial = ++mergeSerial_;
  mergeThread_ = std::thread([this, mode, serial] {
    try {
      selection_->Assign(*mergeSource_, mode);
    } catch (...) {
      mergeError_ = std::current_exception();  // raised on the window thread, where the merge is taken back
    }
    wb::PostQueued(this, [this, serial] { MergeDone(serial); });
  });
}

void TFrameFileSelector::MergeDone(uint64_t Serial) {
  if (Serial != mergeSerial_ || !mergeThread_.joinable()) return;  // already handled by a wait
  mergeThread_.join();
  mergeSource_.reset();
  Tree->setUpdatesEnabled(true);
  AfterMerge(false, mergeCurrent_);
  mergeCurrent_.clear();
  if (endRunPending_) {
    endRunPending_ = false;
    selection_->EndDeferChanges();
  }
  if (std::exception_ptr error = std::exchange(mergeError_, nullptr)) std::rethrow_exception(error);
}

void TFrameFileSelector::ClearResults() {
  WaitForListing();
  selection_->ClearResults();
  RefreshView(false);
}

void TFrameFileSelector::StoreInStep(TTarvexSequenceStep& Step) {
  WaitForListing();
  Step.SetFileSelection(selection_->HasMarks() ? selection_.get() : nullptr);
}

bool TFrameFileSelector::SelectPath(const std::u16string& Path, bool IncludeSubfolders) {
  WaitForListing();
  TFSItem* item = selection_->FindPath(Path, true, true, true, true);
  if (!item) return false;
  selection_->ClearMarks(true, true, false);
  item->Marked = true;
  item->Unmarked = false;
  if (TFSFolder* folder = AsFolder(item)) {
    folder->Recurse = IncludeSubfolders;
    folder->SetMasks(selection_->GlobalIncludeMasks, selection_->GlobalExcludeMasks, false, true,
                     selection_->GlobalRegexMasks);
  }
  item->UpdateIncluded(true, true, false);
  Tree->clearSelection();
  RefreshView(false);
  SelectItem(item);
  UpdateDetails();
  return true;
}
