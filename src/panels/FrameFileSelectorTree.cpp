// The file selector's tree: building it from the selection, the nodes' captions, icons and mark symbols, the
// listing of a folder when its node expands, showing an item, the views, tooltips and the path box.
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

#include "editorservices/ServiceHelpers.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexResultsRecords.h"
#include "panels/FileSelectorText.h"
#include "panels/FrameFileSelector.h"
#include "platform/dirlist.h"
#include "platform/fileinfo.h"
#include "platform/strings.h"
#include "text/VQStringTools.h"
#include "windowbase/QueuedCall.h"

using edsvc::ToQ;

namespace {

// A node of the tree. The item it shows and its mark symbol are plain members: marking a folder changes the symbols
// of all its nodes at once, and keeping them as item data would notify the model and copy the node's data list
// for each of 100,000 nodes. The roles read them as any other data.
class TNode : public QTreeWidgetItem {
 public:
  TFSItem* Item = nullptr;
  int State = -1;

  QVariant data(int Column, int Role) const override {
    if (Column == 0 && Role == TFrameFileSelector::kItemRole)
      return Item ? QVariant::fromValue(static_cast<void*>(Item)) : QVariant();
    if (Column == 0 && Role == TFrameFileSelector::kStateRole) return State;
    return QTreeWidgetItem::data(Column, Role);
  }
  void setData(int Column, int Role, const QVariant& Value) override {
    if (Column == 0 && Role == TFrameFileSelector::kItemRole) {
      Item = static_cast<TFSItem*>(Value.value<void*>());
    } else if (Column == 0 && Role == TFrameFileSelector::kStateRole) {
      SetState(Value.toInt());
    } else {
      QTreeWidgetItem::setData(Column, Role, Value);
    }
  }
  // A changed symbol repaints the view (one update for any number of nodes).
  void SetState(int Value) {
    if (State == Value) return;
    State = Value;
    if (QTreeWidget* tree = treeWidget()) tree->viewport()->update();
  }
};

}  // namespace

TFSItem* TFrameFileSelector::ItemOf(const QTreeWidgetItem* Node) {
  if (!Node) return nullptr;
  if (const auto* node = dynamic_cast<const TNode*>(Node)) return node->Item;
  return static_cast<TFSItem*>(Node->data(0, kItemRole).value<void*>());
}

std::u16string TFrameFileSelector::LinkPathOf(const QTreeWidgetItem* Node) {
  if (!Node) return {};
  return Node->data(0, kLinkRole).toString().toStdU16String();
}

QTreeWidgetItem* TFrameFileSelector::NodeOf(const TFSItem* Item) const {
  const auto it = nodes_.find(Item);
  return it == nodes_.end() ? nullptr : it->second;
}

int TFrameFileSelector::StateIndexOf(TFSItem* Item) {
  if (Item->Unmarked) return 5;
  auto* folder = Item->IsFolder() ? static_cast<TFSFolder*>(Item) : nullptr;
  if (Item->Marked) return folder && folder->Recurse ? 2 : 1;
  if (folder) {
    if (folder->MarkedAncestor(true)) return 4;
    if (folder->HasMarks) return 3;
    return -1;
  }
  return static_cast<TFSFile*>(Item)->Included ? 3 : -1;
}

std::u16string TFrameFileSelector::CaptionOf(TFSItem* Item) const {
  std::u16string caption = Item->Name;
  if (auto* drive = dynamic_cast<TFSDrive*>(Item); drive && !drive->Caption.empty())
    caption = drive->Caption + u" (" + drive->Name + u")";
  if (Item->IsFolder()) {
    auto* folder = static_cast<TFSFolder*>(Item);
    if (selection_->ResultsAvailable && folder->IncludedFiles != 0)
      caption += u" (" + fstext::Number(folder->MatchCount) + u", " + fstext::Number(folder->MatchedFiles) + u"/" +
                 fstext::Number(folder->IncludedFiles) + u")";
    return caption;
  }
  auto* file = static_cast<TFSFile*>(Item);
  if (file->SourceResults() && file->SourceResults()->Matched) {
    const int64_t n = file->SourceResults()->MatchCountValue;
    caption += n == 0 ? std::u16string(u" (matched)") : u" (" + fstext::Number(n) + u")";
  } else if (!file->SourceResults() && file->TargetResults()) {
    caption += u" (target)";
  }
  return caption;
}

namespace {

TFSArchive* ArchiveOf(TFSItem* Item) {
  if (Item->IsFolder()) return static_cast<TFSFolder*>(Item)->ArchiveOfFolder();
  return Item->Parent ? Item->Parent->ArchiveOfFolder() : nullptr;
}

}  // namespace

bool TFrameFileSelector::ViewAdmits(TFSItem* Item) const {
  const bool folder = Item->IsFolder();
  switch (view_) {
    case TView::All: return true;
    case TView::Included:
      if (auto* archive = dynamic_cast<TFSArchive*>(Item); archive && !archive->HasIncluded)
        return archive->IncludedDocument;
      return folder ? static_cast<TFSFolder*>(Item)->HasIncluded : static_cast<TFSFile*>(Item)->Included;
    case TView::Matched:
      if (auto* archive = dynamic_cast<TFSArchive*>(Item); archive && archive->Matched) return true;
      return folder ? static_cast<TFSFolder*>(Item)->MatchedFiles > 0 : static_cast<TFSFile*>(Item)->Matched;
    case TView::Folders: {
      if (!folder) return false;
      TFSArchive* archive = static_cast<TFSFolder*>(Item)->ArchiveOfFolder();
      return !archive || (selection_->SearchArchives && !archive->IsDocument());
    }
  }
  return true;
}

bool TFrameFileSelector::NeedsDummy(TFSItem* Item) const {
  if (!Item->IsFolder()) return false;
  TFSArchive* archive = static_cast<TFSFolder*>(Item)->ArchiveOfFolder();
  if (!archive) return true;
  // An archive shows its contents only when archives are searched, or always for documents and help files.
  return selection_->SearchArchives || archive->IsDocument();
}

QIcon TFrameFileSelector::IconOf(TFSItem* Item) {
  if (Item->ImageIndex >= 0 && Item->ImageIndex < static_cast<int>(icons_.size())) return icons_[Item->ImageIndex];
  static QFileIconProvider provider;
  std::u16string key;
  QIcon icon;
  const auto cached = [&](std::u16string Key, const std::function<QIcon()>& Make) {
    auto it = iconIndex_.find(Key);
    if (it == iconIndex_.end()) {
      icons_.push_back(Make());
      it = iconIndex_.emplace(std::move(Key), static_cast<int>(icons_.size()) - 1).first;
    }
    return it->second;
  };
  int index = -1;
  if (!Item->Exists) {
    index = cached(u"<missing>", [] { return QApplication::style()->standardIcon(QStyle::SP_TrashIcon); });
  } else if (dynamic_cast<TFSDriveBase*>(Item)) {
    index = cached(u"<drive>", [] { return provider.icon(QFileIconProvider::Drive); });
  } else if (TFSArchive* archive = ArchiveOf(Item); archive && archive != Item) {
    // Inside an archive: by name alone, nothing on disk to look at.
    if (Item->IsFolder()) {
      index = cached(u"<folder>", [] { return provider.icon(QFileIconProvider::Folder); });
    } else {
      static QMimeDatabase mime;
      const QMimeType type = mime.mimeTypeForFile(ToQ(Item->Name), QMimeDatabase::MatchExtension);
      index = cached(u"mime:" + type.name().toStdU16String(), [type] {
        return QIcon::fromTheme(type.iconName(),
                                QIcon::fromTheme(type.genericIconName(), provider.icon(QFileIconProvider::File)));
      });
    }
  } else if (Item->IsFolder() && !dynamic_cast<TFSArchive*>(Item)) {
    index = cached(u"<folder>", [] { return provider.icon(QFileIconProvider::Folder); });
  } else {
    // Files (and archives) on disk: one look at the first file of each extension.
    const QString path = ToQ(Item->GetPath(false));
    const QString suffix = QFileInfo(ToQ(Item->Name)).suffix().toLower();
    index = cached(u"ext:" + suffix.toStdU16String(), [path] { return provider.icon(QFileInfo(path)); });
  }
  // An icon list too long for the item's index is only looked up again the next time.
  if (index <= INT16_MAX) Item->ImageIndex = static_cast<int16_t>(index);
  return icons_[index];
}

void TFrameFileSelector::UpdateNode(QTreeWidgetItem* Node) {
  TFSItem* item = ItemOf(Node);
  if (!item) return;
  Node->setText(0, fstext::DisplayName(CaptionOf(item)));
  Node->setData(0, kStateRole, StateIndexOf(item));
}

QTreeWidgetItem* TFrameFileSelector::NewNode(TFSItem* Item) {
  auto* node = new TNode;
  node->Item = Item;
  node->setText(0, fstext::DisplayName(CaptionOf(Item)));
  node->setData(0, kStateRole, StateIndexOf(Item));
  node->setIcon(0, IconOf(Item));
  if (NeedsDummy(Item)) AddDummy(node);
  nodes_[Item] = node;
  return node;
}

QTreeWidgetItem* TFrameFileSelector::AddNode(QTreeWidgetItem* Parent, TFSItem* Item) {
  QTreeWidgetItem* node = NewNode(Item);
  if (Parent)
    Parent->addChild(node);
  else
    Tree->addTopLevelItem(node);
  return node;
}

QTreeWidgetItem* TFrameFileSelector::NewLinkNode(const std::u16string& FolderPath, const std::u16string& Name) {
  auto* node = new TNode;
  node->setData(0, kLinkRole, ToQ(FolderPath + Name));
  node->setText(0, fstext::DisplayName(Name));
  node->setData(0, kStateRole, -1);
  const auto it = iconIndex_.find(u"<folderlink>");
  if (it != iconIndex_.end()) {
    node->setIcon(0, icons_[it->second]);
  } else {
    icons_.push_back(QApplication::style()->standardIcon(QStyle::SP_DirLinkIcon));
    iconIndex_.emplace(u"<folderlink>", static_cast<int>(icons_.size()) - 1);
    node->setIcon(0, icons_.back());
  }
  return node;
}

void TFrameFileSelector::ChildNodes(const TChildren& Children, size_t& Next, size_t& NextLink, size_t End,
                                    QList<QTreeWidgetItem*>& Batch) {
  const auto linksBefore = [&](size_t Index) {
    for (; NextLink < Children.Links.size() && Children.Links[NextLink].first <= Index; ++NextLink)
      Batch.push_back(NewLinkNode(Children.FolderPath, Children.Links[NextLink].second));
  };
  for (; Next < End; ++Next) {
    linksBefore(Next);
    Batch.push_back(NewNode(Children.Items[Next]));
  }
  if (Next == Children.Items.size()) linksBefore(Next);
}

void TFrameFileSelector::AddDummy(QTreeWidgetItem* Node) {
  auto* dummy = new TNode;
  dummy->setText(0, ToQ(kDummyCaption));
  dummy->setData(0, kDummyRole, true);
  Node->addChild(dummy);
}

void TFrameFileSelector::ForgetNode(QTreeWidgetItem* Node) {
  if (Node == hoverNode_) hoverNode_ = nullptr;
  for (int i = 0; i < Node->childCount(); ++i) ForgetNode(Node->child(i));
  if (TFSItem* item = ItemOf(Node)) {
    auto it = nodes_.find(item);
    if (it != nodes_.end() && it->second == Node) nodes_.erase(it);
  }
}

void TFrameFileSelector::DropChildren(QTreeWidgetItem* Node) {
  for (int i = 0; i < Node->childCount(); ++i) ForgetNode(Node->child(i));
  qDeleteAll(Node->takeChildren());
}

void TFrameFileSelector::RefreshView(bool SelectMarked) {
  WaitForListing();
  updating_ = true;
  UpdateImportSummary();
  Tree->setUpdatesEnabled(false);
  std::u16string path;
  if (TFSItem* current = ItemOf(Tree->currentItem()); current && Tree->currentItem()->isSelected())
    path = current->GetPath(false);
  hoverNode_ = nullptr;
  nodes_.clear();
  Tree->clear();
  for (int i = 0; i < selection_->GetDriveCount(); ++i) {
    TFSDrive* drive = selection_->GetDrive(i);
    // A loaded selection brings no label of this machine's disk.
    if (drive->Name == u"/" && drive->Caption.empty()) drive->Caption = rootLabel_;
    if (ViewAdmits(drive)) AddNode(nullptr, drive);
  }
  // This system has no network to browse: the network node's marks of stored selections are kept unshown.
  if (!path.empty()) SelectItem(selection_->FindPath(path, true, false, true, true));
  if (SelectMarked) {
    TFSItem* current = ItemOf(Tree->currentItem());
    if (!current || !current->Marked) SelectItem(selection_->FirstMarkedItem());
  }
  Tree->setUpdatesEnabled(true);
  SetFilterControls();
  updating_ = false;
  UpdateDetails();
  UpdateActions();
  ArrangeControls();
}

void TFrameFileSelector::RefreshStateImages(QTreeWidgetItem* Around) {
  WaitForListing();
  // Only data changes here, never the shape of the tree: the symbols go straight into the nodes, the model's
  // signals are held while captions change (one per node would cost more than the refresh itself on big folders),
  // and the view repaints once.
  const bool captions = selection_->ResultsAvailable;
  QAbstractItemModel* model = Tree->model();
  const bool wasBlocked = model->blockSignals(true);
  const auto update = [&](QTreeWidgetItem* Node) {
    auto* node = static_cast<TNode*>(Node);
    if (!node->Item) return;
    if (captions) Node->setText(0, fstext::DisplayName(CaptionOf(node->Item)));
    node->State = StateIndexOf(node->Item);
  };
  std::vector<QTreeWidgetItem*> stack;
  if (Around) {
    stack.push_back(Around);
    for (QTreeWidgetItem* p = Around->parent(); p; p = p->parent()) update(p);
  } else {
    for (int i = Tree->topLevelItemCount(); i-- > 0;) stack.push_back(Tree->topLevelItem(i));
  }
  while (!stack.empty()) {
    QTreeWidgetItem* node = stack.back();
    stack.pop_back();
    update(node);
    if (node->childCount() == 0 || !node->isExpanded()) continue;
    for (int i = node->childCount(); i-- > 0;) stack.push_back(node->child(i));
  }
  model->blockSignals(wasBlocked);
  Tree->viewport()->update();
}

TFrameFileSelector::TChildren TFrameFileSelector::ChildrenInOrder(TFSFolder* Folder) const {
  TChildren out;
  out.FolderPath = Folder->GetPath(true);
  std::vector<TFSItem*>& children = out.Items;
  children.reserve(Folder->Folders.size() + Folder->Files.size());
  for (auto& f : Folder->Folders)
    if (!f->IsArchive() && ViewAdmits(f.get())) children.push_back(f.get());
  // Links to folders go among the subfolders by name; the views of what is included or matched never show them.
  if (view_ == TView::All || view_ == TView::Folders) {
    size_t at = 0;
    for (const std::u16string& link : Folder->FolderLinks) {
      while (at < children.size() && plat::CompareFileNames(children[at]->Name, link) < 0) ++at;
      out.Links.emplace_back(at, link);
    }
  }
  for (auto& f : Folder->Folders)
    if (f->IsArchive() && ViewAdmits(f.get())) children.push_back(f.get());
  for (auto& f : Folder->Files)
    if (ViewAdmits(f.get())) children.push_back(f.get());
  return out;
}

void TFrameFileSelector::TreeExpanding(QTreeWidgetItem* Node) {
  if (syncExpanding_ || updating_) return;
  TFSItem* item = ItemOf(Node);
  if (!item || !item->IsFolder()) return;
  // The old children go now: the listing may free the items they show.
  DropChildren(Node);
  Node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  pendingListings_.push_back(Node);
  if (!listingThread_.joinable() && !fill_) StartNextListing();
}

bool TFrameFileSelector::ListingBusy() const {
  return listingThread_.joinable() || fill_ != nullptr || !pendingListings_.empty() || mergeThread_.joinable() ||
         LoanOut();
}

bool TFrameFileSelector::LoanOut() const {
  plat::TLockHold hold(loan_->Lock);
  return loan_->Out;
}

void TFrameFileSelector::WaitForLoan() {
  plat::TLockHold hold(loan_->Lock);
  while (loan_->Out) loan_->Returned.wait(loan_->Lock);
}

void TFrameFileSelector::StartNextListing() {
  if (LoanOut()) return;  // started when the run has its copy
  while (!pendingListings_.empty()) {
    QTreeWidgetItem* node = pendingListings_.front();
    pendingListings_.pop_front();
    auto* folder = static_cast<TFSFolder*>(ItemOf(node));
    if (!folder || NodeOf(folder) != node) continue;  // the node went meanwhile
    listingFolder_ = folder;
    const uint64_t serial = ++listingSerial_;
    {
      plat::TLockHold hold(globTextLock_);
      globText_.clear();
    }
    LabelGlob->clear();
    LabelGlob->show();
    listingThread_ = std::thread([this, folder, serial] {
      TFSGlobCallbacks callbacks;
      callbacks.OnFolderStart = [this](const std::u16string& Path) {
        {
          plat::TLockHold hold(globTextLock_);
          globText_ = fstext::ListingText(Path);
        }
        wb::PostQueued(this, [this] {
          plat::TLockHold hold(globTextLock_);
          LabelGlob->setText(ToQ(globText_));
        });
        return true;
      };
      callbacks.OnError = [](const std::u16string&, const std::u16string&) {};  // an unreadable folder shows empty
      try {
        folder->Glob(false, false, callbacks);
      } catch (const std::exception&) {
        // Nothing more to show than what the listing found.
      }
      wb::PostQueued(this, [this, serial] { ListingDone(serial); });
    });
    return;
  }
}

void TFrameFileSelector::ListingDone(uint64_t Serial) {
  if (Serial != listingSerial_ || !listingThread_.joinable()) return;  // already handled by WaitForListing
  listingThread_.join();
  LabelGlob->hide();
  TFSFolder* folder = listingFolder_;
  listingFolder_ = nullptr;
  if (QTreeWidgetItem* node = NodeOf(folder)) {
    DropChildren(node);
    fill_ = std::make_unique<TListingJob>();
    fill_->Folder = folder;
    TFSReadHold hold(folder->DriveLock(), false);
    fill_->Children = ChildrenInOrder(folder);
    UpdateNode(node);
    // A long fill goes into the collapsed node: the view lays the rows out once, when it opens again.
    fill_->Reopen = fill_->Children.Items.size() > kNodesPerSlice && node->isExpanded();
    if (fill_->Reopen) {
      syncExpanding_ = true;
      node->setExpanded(false);
      syncExpanding_ = false;
    }
    if (!filling_) QTimer::singleShot(0, this, [this] { FillSlice(); });
  } else {
    StartNextListing();
  }
}

void TFrameFileSelector::FillSlice() {
  if (!fill_) return;
  filling_ = true;
  QTreeWidgetItem* node = NodeOf(fill_->Folder);
  if (!node) {
    fill_.reset();
  } else {
    const size_t end = std::min(fill_->Children.Items.size(), fill_->Next + kNodesPerSlice);
    QList<QTreeWidgetItem*> batch;
    batch.reserve(static_cast<qsizetype>(end - fill_->Next));
    QElapsedTimer slice;
    slice.start();
    // At least one step, which also adds the links after the last child.
    do {
      ChildNodes(fill_->Children, fill_->Next, fill_->NextLink, std::min(end, fill_->Next + kNodesPerStep), batch);
    } while (fill_->Next < end && !slice.hasExpired(kSliceMs));
    node->addChildren(batch);
    if (fill_->Next >= fill_->Children.Items.size()) {
      node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
      if (fill_->Reopen) {
        syncExpanding_ = true;
        node->setExpanded(true);
        syncExpanding_ = false;
      }
      fill_.reset();
    }
  }
  filling_ = false;
  if (fill_)
    QTimer::singleShot(0, this, [this] { FillSlice(); });
  else
    StartNextListing();
}

void TFrameFileSelector::WaitForListing() {
  while (ListingBusy()) {
    WaitForLoan();
    WaitForMerge();
    if (listingThread_.joinable()) ListingDone(listingSerial_);
    while (fill_) FillSlice();
    if (!listingThread_.joinable() && !fill_ && !pendingListings_.empty()) StartNextListing();
  }
}

void TFrameFileSelector::ExpandNow(QTreeWidgetItem* Node) {
  auto* folder = static_cast<TFSFolder*>(ItemOf(Node));
  const bool hasDummy = Node->childCount() == 1 && Node->child(0)->data(0, kDummyRole).toBool();
  if (hasDummy || (Node->childCount() == 0 && !Node->isExpanded())) {
    DropChildren(Node);
    try {
      folder->Glob(false, false, {});
    } catch (const std::exception&) {
      // A folder that cannot be read shows what its listing holds (nothing, or what an earlier listing found).
    }
    TFSReadHold hold(folder->DriveLock(), false);
    const TChildren children = ChildrenInOrder(folder);
    QList<QTreeWidgetItem*> batch;
    size_t next = 0, nextLink = 0;
    ChildNodes(children, next, nextLink, children.Items.size(), batch);
    Node->addChildren(batch);
  }
  syncExpanding_ = true;
  Node->setExpanded(true);
  syncExpanding_ = false;
}

QTreeWidgetItem* TFrameFileSelector::SelectItem(TFSItem* Item) {
  if (!Item) return nullptr;
  WaitForListing();
  if (Item->Selection != selection_.get()) {
    const bool folderOk = !(dynamic_cast<TFSFile*>(Item) || dynamic_cast<TFSArchive*>(Item));
    Item = selection_->FindPath(Item->GetPath(false), folderOk, false, true, false);
    if (!Item) return nullptr;
  }
  if (!ViewAdmits(Item)) return nullptr;
  // The chain from the top down to the item.
  std::vector<TFSItem*> chain;
  for (TFSItem* i = Item; i; i = i->Parent) chain.push_back(i);
  QTreeWidgetItem* node = NodeOf(chain.back());
  if (!node) return nullptr;
  for (size_t k = chain.size() - 1; k-- > 0;) {
    TFSItem* child = chain[k];
    ExpandNow(node);
    if (!static_cast<TFSFolder*>(chain[k + 1])->HasChild(child)) return nullptr;
    QTreeWidgetItem* next = NodeOf(child);
    if (!next || next->parent() != node) {
      if (!ViewAdmits(child)) return nullptr;
      next = AddNode(node, child);
    }
    node = next;
  }
  const bool wasUpdating = updating_;
  updating_ = true;
  Tree->clearSelection();
  Tree->setCurrentItem(node);
  node->setSelected(true);
  Tree->scrollToItem(node);
  updating_ = wasUpdating;
  // The path box is left as it is: it may be what is being typed.
  if (!updating_) UpdateActions();
  return node;
}

std::u16string TFrameFileSelector::TooltipOf(TFSItem* Item) const {
  const std::u16string hint = savedTreeHint_.empty() ? std::u16string() : u"\r\n" + savedTreeHint_;
  if (ListingBusy()) return savedTreeHint_;
  if (dynamic_cast<TFSSuperNode*>(Item)) return savedTreeHint_;
  const auto dated = [&](int64_t Size, TDateTime Date) {
    return Item->Name + u"\r\nSize: " + FormatByteSize(Size) + u"\r\nLast modified: " + fstext::ShortDateTime(Date) +
           hint;
  };
  if (auto* archive = dynamic_cast<TFSArchive*>(Item)) return dated(archive->ArchiveSize, archive->ArchiveDate);
  if (!Item->IsFolder()) {
    auto* file = static_cast<TFSFile*>(Item);
    return dated(file->FileSize(), file->FileDate());
  }
  return Item->Name + u"\r\n" + static_cast<TFSFolder*>(Item)->GetFileCountText(false, true) + hint;
}

std::u16string TFrameFileSelector::LinkTooltipOf(const std::u16string& Path) const {
  std::u16string target;
  if (!plat::ReadSymbolicLink(Path, target)) target.clear();
  std::u16string text = Path.substr(Path.find_last_of(u'/') + 1) + u"\r\nLink to " +
                        (target.empty() ? std::u16string(u"a folder") : target) +
                        u"\r\nLinks to folders are shown but never searched.";
  if (!savedTreeHint_.empty()) text += u"\r\n" + savedTreeHint_;
  return text;
}

void TFrameFileSelector::EditPathChange() {
  if (updating_) return;
  const std::u16string path = fstext::Trim(EditPath->text().toStdU16String());
  if (path.empty()) return;
  if (fstext::IsUncPath(path)) {
    // A share of a stored document: this system browses no network, so a complete share prefix is noted as not
    // found and skipped on later keystrokes until Refresh.
    const std::u16string share = fstext::UncSharePrefix(path);
    if (share.empty() || std::find(failedShares_.begin(), failedShares_.end(), share) != failedShares_.end()) return;
    failedShares_.push_back(share);
    return;
  }
  WaitForListing();
  TFSItem* item = selection_->FindPath(path, true, true, true, true);
  if (item) {
    ShowPathMissing(false);
    SelectItem(item);
    return;
  }
  // A path that does not exist (yet) selects nothing, so that no command acts on what was selected before or on
  // the folder it lies in; the box says so. Its folder is opened and brought into view for the rest of the name.
  ClearTreeSelection();
  ShowPathMissing(true);
  if (path.back() == u'/') return;
  const size_t cut = path.find_last_of(u'/');
  if (cut == std::u16string::npos) return;
  TFSItem* folder = selection_->FindPath(path.substr(0, cut + 1), true, true, true, true);
  QTreeWidgetItem* node = folder && folder->IsFolder() ? SelectItem(folder) : nullptr;
  if (!node) return;
  ExpandNow(node);
  const bool wasUpdating = updating_;
  updating_ = true;
  Tree->clearSelection();
  // A link to a folder is no item, but its node is there to select.
  for (int i = 0; i < node->childCount(); ++i)
    if (LinkPathOf(node->child(i)) == path) {
      Tree->setCurrentItem(node->child(i));
      node->child(i)->setSelected(true);
      Tree->scrollToItem(node->child(i));
      ShowPathMissing(false);
      break;
    }
  updating_ = wasUpdating;
  UpdateActions();
}

void TFrameFileSelector::ClearTreeSelection() {
  const bool wasUpdating = updating_;
  updating_ = true;
  Tree->clearSelection();
  updating_ = wasUpdating;
  UpdateActions();
}

void TFrameFileSelector::ShowPathMissing(bool Missing) {
  if (Missing == pathMissing_) return;
  pathMissing_ = Missing;
  QPalette palette = EditPath->parentWidget()->palette();
  if (Missing) palette.setColor(QPalette::Text, QColor(0xC0, 0, 0));
  EditPath->setPalette(palette);
  EditPath->setToolTip(Missing ? tr("No file or folder by this name: nothing is selected") : QString());
}
