/*
 * Wires a panel's file history and favourites menus to the panel's own callbacks and opens the
 * organiser dialogs on demand. Choices made in the menus and in the organisers end in the same
 * open callback. The handlers hold copies of the callbacks and bare pointers to the menus and the
 * owner, so those objects must stay alive while the handlers can run; the argument struct may go.
 * A separate loop repeats a question while a file is missing.
 */
#include "panels/StoredFileMenus.h"

#include <QAction>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include "editorservices/Favorites.h"
#include "editorservices/FavoritesForm.h"
#include "editorservices/HistoryMenuForm.h"
#include "editorservices/HistoryMenus.h"

namespace panels {

namespace {

bool IsFile(const std::u16string& Name) { return QFileInfo(QString::fromStdU16String(Name)).isFile(); }

}  // namespace

void ConnectStoredFileMenus(const TStoredFileMenus& M) {
  edsvc::TFileHistoryMenu* history = M.History;
  edsvc::TFavorites* favorites = M.Favorites;
  const auto open = M.Open;
  const auto fileName = M.FileName;
  QWidget* owner = M.Owner;
  history->OnHistory = [history, open](edsvc::TCustomHistoryMenu& Sender, int Index) {
    const std::u16string name = Sender.GetItem(Index);
    if (open(name)) return;
    // Look the entry up again by name: open runs panel code that may have changed the list, so
    // Index could be stale.
    const int at = history->IndexOf(name);
    if (at >= 0) history->Delete(at);
  };
  favorites->OnCanAddItem = [fileName](edsvc::TCustomFavorites&) {
    const std::u16string name = fileName();
    return !name.empty() && IsFile(name);
  };
  favorites->OnGetItemToAdd = [fileName](edsvc::TCustomFavorites&) -> std::unique_ptr<edsvc::TFavoritesData> {
    return std::make_unique<edsvc::TFavoritesFile>(fileName());
  };
  // Entries that are not files are ignored, and a failed open leaves the favourite in place.
  favorites->OnSelectItem = [open](edsvc::TCustomFavorites&, const edsvc::TFavoritesEntry& Item) {
    if (const auto* f = dynamic_cast<const edsvc::TFavoritesFile*>(&Item)) open(f->FileName);
  };
  // The organisers are made on first use and kept, one per panel.
  auto favoritesForm = std::make_shared<QPointer<edsvc::TFormFavoriteFiles>>();
  auto organiseFavorites = [owner, favorites, favoritesForm] {
    // The lambda is copied into both the menu handler and the action's connection; the shared
    // QPointer gives both copies one dialog, and turns null when the window deletes it.
    QPointer<edsvc::TFormFavoriteFiles>& form = *favoritesForm;
    if (!form) form = new edsvc::TFormFavoriteFiles(owner->window());
    form->OnOpen = [favorites](edsvc::TFormFavorites&, const edsvc::TFavoritesEntry& Entry) {
      favorites->OnSelectItem(*favorites, Entry);
    };
    form->Execute(*favorites);
  };
  favorites->OnMaintainFavorites = [organiseFavorites](edsvc::TCustomFavorites&) { organiseFavorites(); };
  if (M.OrganiseFavorites) QObject::connect(M.OrganiseFavorites, &QAction::triggered, owner, organiseFavorites);
  auto historyForm = std::make_shared<QPointer<edsvc::TFormHistoryMenu>>();
  history->OnMaintain = [owner, historyForm](edsvc::TCustomHistoryMenu& Sender) {
    QPointer<edsvc::TFormHistoryMenu>& form = *historyForm;
    if (!form) form = new edsvc::TFormHistoryMenu(owner->window());
    form->Execute(Sender);
  };
  history->OnMaintainOpen = [open](edsvc::TCustomHistoryMenu&, const edsvc::TCustomHistoryMenu::TItemsToOpen& Items) {
    for (const auto& item : Items)
      if (IsFile(item.first)) open(item.first);
  };
}

bool WaitWhileMissing(const std::u16string& FileName, const std::function<bool(const std::u16string& Text)>& Ask) {
  while (!IsFile(FileName)) {
    std::u16string text = u"%s does not seem to exist any longer";
    text.replace(0, 2, FileName);
    if (!Ask(text)) return false;
  }
  return true;
}

}  // namespace panels
