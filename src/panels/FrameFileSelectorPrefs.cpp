// The file selector's ties to the rest of the window: the preferences, the external-editors menu, and the
// dialogs that organise the file history and the favourites.
#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QTreeWidget>

#include "editorfeatures/SyntaxWildcard.h"
#include "editorservices/Favorites.h"
#include "editorservices/FavoritesForm.h"
#include "editorservices/HistoryMenuForm.h"
#include "editorservices/HistoryMenus.h"
#include "editorservices/ServiceHelpers.h"
#include "editorservices/VQEditControl.h"
#include "model/TarvexSearchPrefs.h"
#include "panels/FrameFileSelector.h"
#include "windowbase/TarvexPrefs.h"

using edsvc::ToQ;

void TFrameFileSelector::ApplyPrefs(bool ArchivesChanged) {
  // This system enumerates no network, so there is no browsing to start for "NetworkGlob".
  const bool hidden = HasSearchPrefs() && SearchPrefs().HiddenFiles;
  const bool relist = prefsApplied_ && (hidden != appliedHiddenFiles_ || ArchivesChanged);
  prefsApplied_ = true;
  appliedHiddenFiles_ = hidden;
  if (TTarvexPrefs* prefs = host_.Prefs()) {
    const TSyntaxColors& colors = prefs->GetRegexColors();
    SyntaxParserFileMaskWildcard->SetColors(colors);
    SyntaxParserFileMaskRegex->SetColors(colors);
    for (TVQStringEditorControl* box : {EditMasksInclude, EditMasksExclude}) {
      prefs->ApplyRegexBoxPrefs(*box);
      box->ResetSyntax(-1);
    }
  }
  if (!relist) return;
  // Every listing was made under the old settings: forget them, and show the tree listed anew.
  WaitForListing();
  selection_->ClearScanned();
  RefreshView(false);
}

void TFrameFileSelector::SetExternalEditors(QMenu* Menu) {
  if (externalEditors_) disconnect(externalEditors_, nullptr, this, nullptr);
  externalEditors_ = Menu;
  if (Menu) connect(Menu, &QMenu::aboutToShow, this, [this] { FillExternalEditors(); });
}

void TFrameFileSelector::FillExternalEditors() {
  if (!externalEditors_) return;
  QMenu& menu = *externalEditors_;
  menu.clear();
  QTreeWidgetItem* node = Tree->currentItem() && Tree->currentItem()->isSelected() ? Tree->currentItem() : nullptr;
  TFSItem* item = ItemOf(node);
  TEditorEntries entries;
  // The network and its servers have no editors; nor has a link (it is no item).
  if (item && !dynamic_cast<TFSSuperNode*>(item) && OnExternalEditorsFor) entries = OnExternalEditorsFor(*item);
  for (auto& [caption, run] : entries) {
    // An entry without caption begins a group.
    if (caption.empty()) {
      menu.addSeparator();
      continue;
    }
    QAction* a = menu.addAction(ToQ(caption));
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
  }
  if (entries.empty()) menu.addAction(ToQ(kNoEditorsAvailable))->setEnabled(false);
}

edsvc::TFormHistoryMenu& TFrameFileSelector::HistoryForm() {
  if (!historyForm_) {
    historyForm_ = new edsvc::TFormHistoryMenu(this);
    historyForm_->setWindowTitle(tr("Organize File Selection History"));
  }
  return *historyForm_;
}

edsvc::TFormFavoriteFiles& TFrameFileSelector::FavoritesForm() {
  if (!favoritesForm_) {
    favoritesForm_ = new edsvc::TFormFavoriteFiles(this);
    favoritesForm_->setWindowTitle(tr("Organize Favorite File Selections"));
    favoritesForm_->OnOpen = [this](edsvc::TFormFavorites&, const edsvc::TFavoritesEntry& Entry) {
      if (Favorites->OnSelectItem) Favorites->OnSelectItem(*Favorites, Entry);
    };
    // Files are added with the open dialog's filter; favourites are imported and exported as before.
    favoritesForm_->ChooseFiles = [this, importExport = favoritesForm_->ChooseFiles](const QString& Title, bool Save) {
      if (Save || Title != QStringLiteral("Add files")) return importExport(Title, Save);
      return QFileDialog::getOpenFileNames(favoritesForm_, Title, ToQ(DialogStartName()),
                                           tr("Tarvex File Selections (*.tvf);;All files (*)"));
    };
  }
  return *favoritesForm_;
}

void TFrameFileSelector::FileHistoryMaintain() { HistoryForm().Execute(*FileHistory); }

void TFrameFileSelector::FavoritesMaintain() { FavoritesForm().Execute(*Favorites); }
