// What the panels that open one kind of stored file (actions, libraries, sequences) share: the file history and
// favourites menus with their organisers, and the question asked while a remembered file is missing.
#pragma once

#include <functional>
#include <string>

class QAction;
class QWidget;
namespace edsvc {
class TFileHistoryMenu;
class TFavorites;
}  // namespace edsvc

namespace panels {

struct TStoredFileMenus {
  QWidget* Owner = nullptr;  // parent of the organiser dialogs
  edsvc::TFileHistoryMenu* History = nullptr;
  edsvc::TFavorites* Favorites = nullptr;
  QAction* OrganiseFavorites = nullptr;
  // The panel's open file (full path), empty for none: the favourites can add it while it exists.
  std::function<std::u16string()> FileName;
  // Opens a file chosen in the history, the favourites or the history organiser; false when it was not opened
  // (a history entry is then removed).
  std::function<bool(const std::u16string& FileName)> Open;
};

// Hooks the menus and their organisers to the panel.
void ConnectStoredFileMenus(const TStoredFileMenus& Menus);

// "%s does not seem to exist any longer", asked while FileName is missing: true once it exists, false when Ask
// gives up (Ask: true to try again).
bool WaitWhileMissing(const std::u16string& FileName, const std::function<bool(const std::u16string& Text)>& Ask);

}  // namespace panels
