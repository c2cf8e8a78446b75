// Favourites: the sorted tree, its INI form, import and export, Freshen and the cascading menu (see Favorites.h).
#include "editorservices/Favorites.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <algorithm>
#include <unordered_map>

#include "editorservices/HistoryMenus.h"
#include "editorservices/ServiceHelpers.h"
#include "platform/SafeFileWriter.h"
#include "platform/dirlist.h"
#include "platform/strings.h"
#include "text/VQCollate.h"
#include "text/VQIniFiles.h"
#include "text/VQStringTools.h"

namespace edsvc {

namespace {

// Keeps favourites as a tree in which a folder owns its children and each child points back to its
// folder. Insertion, merging and re-sorting find their position through the same backward search,
// which relies on the lists already being sorted. Loading is a clear followed by a merge, and
// saving trims the sections a larger earlier tree left behind. The component on top owns the root
// and rebuilds menus as they open; their actions hold raw pointers to nodes, so a node must
// outlive the menu entries made for it.
std::u16string Sub(const std::u16string& section, char16_t kind, int n) { return Numbered(section + kind, n); }

// A missing or negative count reads as 0 and a huge one as the limit, so loops over a stored count
// stay bounded.
int StoredCount(TMemIniFile& Ini, const std::u16string& Section, const char16_t* Key) {
  return std::clamp(Ini.ReadInteger(Section, Key, 0), 0, kMaxFavoritesCount);
}

// Index after which a node goes so that the list stays sorted: the last one that compares lower than or equal
// to it, scanning from the end; -1 when none does.
template <class List>
int SortedPlace(const List& list, const TFavoritesData& node, int skip = -1) {
  // For a node B in the list A, C this gives 0, and callers insert at 0 + 1, between the two. A
  // result of -1 puts the node at the front by the same sum.
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i)
    if (i != skip && list[i]->Compare(node) <= 0) return i;
  return -1;
}

}  // namespace

std::unique_ptr<TFavoritesEntry> TFavoritesEntry::CloneEntry() const {
  std::unique_ptr<TFavoritesData> copy = Clone();
  // The cast relies on Clone of an entry class returning an entry; a subclass must keep to that.
  return std::unique_ptr<TFavoritesEntry>(static_cast<TFavoritesEntry*>(copy.release()));
}

std::unique_ptr<TFavoritesData> TFavoritesFile::Clone() const {
  // The copy has no parent; whoever puts it into a folder sets that.
  auto copy = std::make_unique<TFavoritesFile>(FileName);
  copy->OnGetImageIndex = OnGetImageIndex;
  return copy;
}

int TFavoritesFile::Compare(const TFavoritesData& Other) const {
  return plat::CompareFileNames(FileName, Other.GetCaption());
}

void TFavoritesFile::LoadFromIni(TMemIniFile& Ini, const std::u16string& Section) {
  // A missing key leaves the name empty, which makes the entry invalid, so the next purge removes
  // it.
  FileName = Ini.ReadString(Section, u"File", u"");
}

void TFavoritesFile::SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const {
  Ini.WriteString(Section, u"File", FileName);
}

std::unique_ptr<TFavoritesData> TFavoritesFolder::Clone() const { return CloneFolder(); }

std::unique_ptr<TFavoritesFolder> TFavoritesFolder::CloneFolder() const {
  auto copy = std::make_unique<TFavoritesFolder>(Name);
  copy->OnGetImageIndex = OnGetImageIndex;
  for (const auto& f : folders_) {
    copy->folders_.push_back(f->CloneFolder());
    // The back pointer must name the new folder, not the source. It stays right when the owner
    // moves, because moving a unique_ptr does not move the folder itself. Plain appending is
    // enough, as the source lists are in order already.
    copy->folders_.back()->parent_ = copy.get();
  }
  for (const auto& e : items_) {
    copy->items_.push_back(e->CloneEntry());
    copy->items_.back()->parent_ = copy.get();
  }
  return copy;
}

int TFavoritesFolder::Compare(const TFavoritesData& Other) const {
  return LocaleCompareText(Name, Other.GetCaption(), false);
}

TFavoritesEntry* TFavoritesFolder::AddItem(std::unique_ptr<TFavoritesEntry> Entry) {
  int at = SortedPlace(items_, *Entry);
  Entry->parent_ = this;
  if (at >= 0 && items_[at]->Compare(*Entry) == 0) {
    // The earlier equal entry is destroyed here, so pointers to it must not be used after the
    // call.
    items_[at] = std::move(Entry);
    return items_[at].get();
  }
  return items_.insert(items_.begin() + (at + 1), std::move(Entry))->get();
}

TFavoritesFolder* TFavoritesFolder::AddFolder(std::unique_ptr<TFavoritesFolder> Folder) {
  int at = SortedPlace(folders_, *Folder);
  // A rejected folder is freed with everything below it when the parameter goes out of scope; its
  // children are not merged into the existing one.
  if (at >= 0 && folders_[at]->Compare(*Folder) == 0) return nullptr;
  Folder->parent_ = this;
  return folders_.insert(folders_.begin() + (at + 1), std::move(Folder))->get();
}

std::unique_ptr<TFavoritesData> TFavoritesFolder::Take(const TFavoritesData* Node) {
  // One generic lambda serves both lists, whose element types differ. Nodes are matched by
  // address, so an equal but different node is not taken.
  auto take = [Node](auto& list) -> std::unique_ptr<TFavoritesData> {
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->get() == Node) {
        std::unique_ptr<TFavoritesData> out = std::move(*it);
        list.erase(it);
        out->parent_ = nullptr;
        return out;
      }
    return nullptr;
  };
  std::unique_ptr<TFavoritesData> out = take(folders_);
  return out ? std::move(out) : take(items_);
}

bool TFavoritesFolder::Remove(const TFavoritesData* Node) { return Take(Node) != nullptr; }

void TFavoritesFolder::Clear() {
  folders_.clear();
  items_.clear();
}

bool TFavoritesFolder::Contains(const TFavoritesData* Node) const {
  // The walk goes up from the node's parent, so a folder does not contain itself, a null node
  // gives false, and the cost depends on depth rather than on tree size.
  for (const TFavoritesData* p = Node ? Node->Parent() : nullptr; p; p = p->Parent())
    if (p == this) return true;
  return false;
}

TFavoritesFile* TFavoritesFolder::FindFile(const std::u16string& FileName) const {
  // Exact spelling decides here, not Compare, and entries of other kinds are passed over by the
  // cast.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if (auto* f = dynamic_cast<TFavoritesFile*>(it->get()); f && f->FileName == FileName) return f;
  return nullptr;
}

TFavoritesFolder* TFavoritesFolder::FindFolder(const std::u16string& FolderName) const {
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
    if ((*it)->Name == FolderName) return it->get();
  return nullptr;
}

void TFavoritesFolder::Resort(const TFavoritesData* Node) {
  auto resort = [&](auto& list) {
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
      if (list[i].get() == Node) {
        // The node's key has already changed, so it is left out of the search for its new place.
        // With a, c, d and the first renamed to cc, the search gives 1; removing index 0 shifts
        // that to 0, and insertion at 1 yields c, cc, d.
        int at = SortedPlace(list, *Node, i);
        auto moving = std::move(list[i]);
        list.erase(list.begin() + i);
        if (at > i) --at;
        list.insert(list.begin() + (at + 1), std::move(moving));
        return true;
      }
    return false;
  };
  if (!resort(folders_)) resort(items_);
}

void TFavoritesFolder::SetImageEvent(const TFavoritesImageEvent& Event) {
  OnGetImageIndex = Event;
  for (auto& f : folders_) f->SetImageEvent(Event);
  for (auto& e : items_) e->OnGetImageIndex = Event;
}

int TFavoritesFolder::Depth() const {
  int deepest = 0;
  // For A holding B holding C, C gives 0, B 1 and A 2.
  for (const auto& f : folders_) deepest = std::max(deepest, f->Depth() + 1);
  return deepest;
}

int TFavoritesFolder::Level() const {
  int level = 0;
  for (const TFavoritesData* p = Parent(); p; p = p->Parent()) ++level;
  return level;
}

void TFavoritesFolder::LoadFromIni(TMemIniFile& Ini, const std::u16string& Section,
                                   const TFavoritesEntryFactory& Factory, int Depth) {
  Clear();
  Name = Ini.ReadString(Section, u"Caption", u"");
  // A well-formed file was written sorted; merging keeps that order and also mends a hand-edited one.
  MergeFromIni(Ini, Section, Factory, Depth);
}

void TFavoritesFolder::MergeFromIni(TMemIniFile& Ini, const std::u16string& Section,
                                    const TFavoritesEntryFactory& Factory, int Depth) {
  // At the depth limit sub-folders are ignored, but the folder's own entries are still read.
  int folders = Depth < kMaxFavoritesDepth ? StoredCount(Ini, Section, u"FolderCount") : 0;
  for (int n = 0; n < folders; ++n) {
    std::u16string sub = Sub(Section, u'F', n);
    if (!Ini.SectionExists(sub)) break;
    // A temporary folder carrying just the name is enough to search the sorted list.
    TFavoritesFolder probe(Ini.ReadString(sub, u"Caption", u""));
    int at = SortedPlace(folders_, probe);
    if (at >= 0 && folders_[at]->Compare(probe) == 0) {
      folders_[at]->MergeFromIni(Ini, sub, Factory, Depth + 1);
    } else {
      auto folder = std::make_unique<TFavoritesFolder>(probe.Name);
      folder->OnGetImageIndex = OnGetImageIndex;
      // The new folder is filled before it is linked in. Depth is therefore passed down as a
      // number, since Level() would still count from a folder without a parent.
      folder->MergeFromIni(Ini, sub, Factory, Depth + 1);
      folder->parent_ = this;
      folders_.insert(folders_.begin() + (at + 1), std::move(folder));
    }
  }
  int items = StoredCount(Ini, Section, u"ItemCount");
  for (int n = 0; n < items; ++n) {
    std::u16string sub = Sub(Section, u'I', n);
    if (!Ini.SectionExists(sub)) break;
    // The factory must be set and must return an entry, which is used at once.
    std::unique_ptr<TFavoritesEntry> entry = Factory();
    entry->OnGetImageIndex = OnGetImageIndex;
    entry->LoadFromIni(Ini, sub);
    int at = SortedPlace(items_, *entry);
    // On a merge the entry already present wins, whereas AddItem lets the new one replace it.
    if (at >= 0 && items_[at]->Compare(*entry) == 0) continue;
    entry->parent_ = this;
    items_.insert(items_.begin() + (at + 1), std::move(entry));
  }
}

void EraseFavoritesTree(TMemIniFile& Ini, const std::u16string& Section) {
  // An explicit stack: a stored chain of sections may be deeper than any tree that is ever loaded.
  std::vector<std::u16string> stack{Section};
  while (!stack.empty()) {
    std::u16string s = std::move(stack.back());
    stack.pop_back();
    // Both counts have to be read before the section holding them is erased at the end of the
    // round. Each name pushed is longer than its parent's, so the walk cannot come back to a
    // section.
    int folders = StoredCount(Ini, s, u"FolderCount");
    for (int n = 0; n < folders; ++n) {
      std::u16string sub = Sub(s, u'F', n);
      if (!Ini.SectionExists(sub)) break;
      stack.push_back(std::move(sub));
    }
    int items = StoredCount(Ini, s, u"ItemCount");
    for (int n = 0; n < items; ++n) {
      std::u16string sub = Sub(s, u'I', n);
      if (!Ini.SectionExists(sub)) break;
      Ini.EraseSection(sub);
    }
    Ini.EraseSection(s);
  }
}

void TFavoritesFolder::SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const {
  Ini.WriteString(Section, u"Caption", Name);
  // The old count must be read before it is overwritten, as it tells how far stale sections reach.
  // With 5 stored and 3 now, the trees of numbers 3 and 4 are erased.
  int oldFolders = StoredCount(Ini, Section, u"FolderCount");
  Ini.WriteInteger(Section, u"FolderCount", FolderCount());
  // Sub-folder sections are not erased first, because each call needs the old counts in its own
  // section to trim what lies below.
  for (int n = 0; n < FolderCount(); ++n) folders_[n]->SaveToIni(Ini, Sub(Section, u'F', n));
  for (int n = FolderCount(); n < oldFolders; ++n) {
    std::u16string sub = Sub(Section, u'F', n);
    if (!Ini.SectionExists(sub)) break;
    EraseFavoritesTree(Ini, sub);
  }
  int oldItems = StoredCount(Ini, Section, u"ItemCount");
  Ini.WriteInteger(Section, u"ItemCount", ItemCount());
  for (int n = 0; n < ItemCount(); ++n) {
    std::u16string sub = Sub(Section, u'I', n);
    Ini.EraseSection(sub);  // no key of an older entry of another kind stays behind
    items_[n]->SaveToIni(Ini, sub);
  }
  for (int n = ItemCount(); n < oldItems; ++n) {
    std::u16string sub = Sub(Section, u'I', n);
    if (!Ini.SectionExists(sub)) break;
    Ini.EraseSection(sub);
  }
}

void TFavoritesFolder::CollectEntries(std::vector<TFavoritesEntry*>& Out) const {
  // Entries of sub-folders come before the folder's own. The pointers are borrowed and hold until
  // the tree drops those entries.
  for (const auto& f : folders_) f->CollectEntries(Out);
  for (const auto& e : items_) Out.push_back(e.get());
}

bool TFavoritesFolder::Purge(const TExistenceOptions& Options) {
  std::vector<TFavoritesEntry*> entries;
  CollectEntries(entries);
  std::vector<TExistenceQuery> queries;
  std::vector<TFavoritesEntry*> checked;
  for (TFavoritesEntry* e : entries)
    if (!e->AlwaysInvalid() && !e->ExistencePath().empty()) {
      queries.push_back({e->ExistencePath(), false});
      checked.push_back(e);
    }
  // This blocks until all mounts have answered or the time-out ends; entries on a mount that did
  // not answer count as missing and are removed.
  std::vector<bool> exists = CheckExistence(queries, Options);
  return PurgeChecked(checked, exists);
}

bool TFavoritesFolder::PurgeChecked(const std::vector<TFavoritesEntry*>& Entries, const std::vector<bool>& Valid) {
  std::unordered_map<const TFavoritesEntry*, bool> missing;
  for (size_t i = 0; i < Entries.size(); ++i)
    if (!Valid[i]) missing[Entries[i]] = true;
  // Folders are visited with an explicit stack, children before their parent, so that a folder emptied by the
  // purge of its children goes as well.
  std::vector<std::pair<TFavoritesFolder*, bool>> stack{{this, false}};
  while (!stack.empty()) {
    // The pair is copied, since pushing children may reallocate the stack and would invalidate a
    // reference into it.
    auto [folder, visited] = stack.back();
    if (!visited) {
      stack.back().second = true;
      for (auto& f : folder->folders_) stack.push_back({f.get(), false});
      continue;
    }
    stack.pop_back();
    std::erase_if(folder->items_, [&](const std::unique_ptr<TFavoritesEntry>& e) {
      return e->AlwaysInvalid() || missing.count(e.get()) > 0;
    });
    // The children are finished by now, so emptiness is final: if A holds only B and B only a
    // missing file, B goes here and A goes when its parent is handled. Folders that were empty
    // beforehand go too.
    std::erase_if(folder->folders_, [](const std::unique_ptr<TFavoritesFolder>& f) { return f->Empty(); });
  }
  return Empty();
}

TCustomFavorites::TCustomFavorites(QObject* Parent) : QObject(Parent), root_(std::make_unique<TFavoritesFolder>()) {}

TCustomFavorites::~TCustomFavorites() { SetPopupMenu(nullptr); }

void TCustomFavorites::LoadFromIni(TMemIniFile& Ini, const std::u16string& Section) {
  root_->LoadFromIni(Ini, Section, ItemClass);
}

void TCustomFavorites::SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const {
  root_->SaveToIni(Ini, Section);
}

void TCustomFavorites::ReplaceRoot(std::unique_ptr<TFavoritesFolder> Folder) {
  // A new tree with its own image handler keeps it; otherwise the current one is passed on to
  // every node. The old tree is freed next, so references from Root() become stale.
  if (root_->OnGetImageIndex && !Folder->OnGetImageIndex) Folder->SetImageEvent(root_->OnGetImageIndex);
  root_ = std::move(Folder);
}

bool TCustomFavorites::EscapedIni() const {
  // The INI class depends on the entry kind, so a throwaway entry is made and asked.
  std::unique_ptr<TFavoritesEntry> probe = ItemClass();
  return probe && probe->UsesEscapedIni();
}

void TCustomFavorites::ExportToFile(const std::u16string& FileName, const TFavoritesFolder& Folder) {
  std::unique_ptr<TMemIniFile> ini =
      EscapedIni() ? std::make_unique<TVQMemIniFile>(FileName) : std::make_unique<TMemIniFile>(FileName);
  Folder.SaveToIni(*ini, FileSection);
  // The three leading bytes are the UTF-8 byte order mark.
  std::string bytes = "\xEF\xBB\xBF" + plat::Utf16ToUtf8(ini->GetText());
  plat::SafeFileWriter out(FileName);
  out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  out.Commit();
}

void TCustomFavorites::ImportFromFile(const std::u16string& FileName, TFavoritesFolder& Folder) {
  std::unique_ptr<TMemIniFile> ini =
      EscapedIni() ? std::make_unique<TVQMemIniFile>(FileName) : std::make_unique<TMemIniFile>(FileName);
  // The check precedes the merge, so a rejected file leaves Folder unchanged.
  if (FileSection.empty() || !ini->SectionExists(FileSection)) throw EFavoritesImportError(SErrImportID);
  // The starting depth is the target's own level: importing at level 3 leaves 61 of the 64 levels.
  Folder.MergeFromIni(*ini, FileSection, ItemClass, Folder.Level());
}

void TCustomFavorites::AddToFolder(TFavoritesFolder& Folder) {
  if (!OnGetItemToAdd) return;
  std::unique_ptr<TFavoritesData> item = OnGetItemToAdd(*this);
  if (!item) return;
  if (auto* folder = dynamic_cast<TFavoritesFolder*>(item.get())) {
    // Ownership passes to a pointer of the concrete type. An item that is neither folder nor entry
    // is freed on return.
    item.release();
    std::unique_ptr<TFavoritesFolder> owned(folder);
    owned->SetImageEvent(root_->OnGetImageIndex);
    Folder.AddFolder(std::move(owned));
  } else if (auto* entry = dynamic_cast<TFavoritesEntry*>(item.get())) {
    item.release();
    std::unique_ptr<TFavoritesEntry> owned(entry);
    owned->OnGetImageIndex = root_->OnGetImageIndex;
    Folder.AddItem(std::move(owned));
  }
}

void TCustomFavorites::Freshen() {
  TWaitCursor wait;
  root_->Purge(FreshenOptions);
}

void TCustomFavorites::SetPopupMenu(QMenu* Menu) {
  // Setting the same menu again must not connect it twice, or each opening would build it twice.
  if (menu_ == Menu) return;
  if (menu_) {
    disconnect(popupConnection_);
    menu_->clear();
  }
  menu_ = Menu;
  if (menu_) {
    menu_->clear();
    // Rebuilding on every opening shows changes to the tree without any notification from it.
    popupConnection_ = connect(menu_, &QMenu::aboutToShow, this, [this] { BuildMenu(menu_); });
  }
}

namespace {

void EmptyMenu(QMenu* Menu) {
  Menu->clear();
  // Clearing removes the actions but not the sub-menus, which are child widgets of the menu and
  // would pile up with each rebuild.
  for (QMenu* sub : Menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete sub;
}

}  // namespace

void TCustomFavorites::BuildMenu(QMenu* Menu) {
  if (!Menu) return;
  Menu->setUpdatesEnabled(false);
  FillFolder(Menu, *root_);
  bool any = !root_->Empty();
  // Tells whether the separator before the maintenance commands is still due, so the two share
  // one.
  bool group = true;
  if (!SMaintain.empty() && OnMaintainFavorites && any) {
    Menu->addSeparator();
    group = false;
    QAction* a = Menu->addAction(ToQ(SMaintain));
    a->setStatusTip(ToQ(SMaintainHint));
    a->setShortcut(ShortCutMaintain);
    connect(a, &QAction::triggered, this, [this] { OnMaintainFavorites(*this); });
  }
  if (!SFreshen.empty() && any) {
    if (group) Menu->addSeparator();
    QAction* a = Menu->addAction(ToQ(SFreshen));
    a->setStatusTip(ToQ(SFreshenHint));
    connect(a, &QAction::triggered, this, [this] { Freshen(); });
  }
  Menu->setUpdatesEnabled(true);
}

void TCustomFavorites::FillFolder(QMenu* Menu, TFavoritesFolder& Folder) {
  EmptyMenu(Menu);
  auto icon = [&](const TFavoritesData& node, QAction* a) {
    int image = node.GetImageIndex();
    if (Images && image >= 0 && image < static_cast<int>(Images->size())) a->setIcon((*Images)[image]);
  };
  if (Folder.Empty()) {
    Menu->addAction(ToQ(SEmpty))->setEnabled(false);
  } else {
    for (int i = 0; i < Folder.FolderCount(); ++i) {
      TFavoritesFolder* sub = &Folder.Folder(i);
      QMenu* subMenu = Menu->addMenu(ToQ(MakeMenuCaption(sub->Name, i, 80, false)));
      icon(*sub, subMenu->menuAction());
      // A sub-menu is filled when it opens, so just the levels the user visits are built.
      connect(subMenu, &QMenu::aboutToShow, this, [this, subMenu, sub] { FillFolder(subMenu, *sub); });
    }
    for (int i = 0; i < Folder.ItemCount(); ++i) {
      TFavoritesEntry* entry = &Folder.Item(i);
      QAction* a =
          Menu->addAction(ToQ(MakeMenuCaption(entry->GetCaption(), i + Folder.FolderCount(), 80, TrimEntryCaptions)));
      icon(*entry, a);
      connect(a, &QAction::triggered, this, [this, entry] {
        if (OnSelectItem) OnSelectItem(*this, *entry);
      });
    }
  }
  if (!SAdd.empty() && OnGetItemToAdd) {
    Menu->addSeparator();
    QAction* a = Menu->addAction(ToQ(SAdd));
    a->setStatusTip(ToQ(SAddHint));
    // Without a callback, adding is allowed.
    a->setEnabled(!OnCanAddItem || OnCanAddItem(*this));
    TFavoritesFolder* target = &Folder;
    connect(a, &QAction::triggered, this, [this, target] { AddToFolder(*target); });
  }
}

void TFavorites::ReplacePathPrefix(const std::u16string& Old, const std::u16string& New) {
  // An empty prefix would match every name.
  if (Old.empty()) return;
  std::vector<TFavoritesEntry*> entries;
  // Collecting first matters because Resort below reorders the lists; the entries themselves stay
  // at their addresses.
  Root().CollectEntries(entries);
  for (TFavoritesEntry* e : entries) {
    auto* file = dynamic_cast<TFavoritesFile*>(e);
    if (!file || file->FileName.size() < Old.size()) continue;
    if (!UnicodeSameText(std::u16string_view(file->FileName).substr(0, Old.size()), Old)) continue;
    // With Old "/home/a/" and New "/srv/", the name "/Home/A/x.txt" becomes "/srv/x.txt"; the
    // remainder keeps its spelling.
    file->FileName = New + file->FileName.substr(Old.size());
    // The name is the sort key, so the entry must move to its new place before the next sorted
    // search.
    file->Parent()->Resort(file);
  }
}

}  // namespace edsvc
