// tvshot: renders one named scene of the user interface offscreen to a PNG file, so that widgets can be looked
// at (and compared) without a display.
//
// Usage: tvshot NAME INIFILE OUT.png
// Each scene fills its widget from the INI file given. Scenes:
//   historymenu       a recent-item menu from section [History] ("Count", "Item0".."ItemN")
//   historydialog     the organise dialog of that list
//   favouritesmenu    a favourites menu from section [Favorites] (the nested favourites form)
//   favouritesdialog  the file favourites dialog over that tree
// A new scene is one function and one row of the scene table.
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "editorservices/FavoritesForm.h"
#include "editorservices/HistoryMenuForm.h"
#include "platform/strings.h"
#include "text/MemIniFile.h"

namespace {

using namespace edsvc;

using TScene = std::function<QPixmap(TMemIniFile& Ini)>;

void SetHistoryCaptions(THistoryMenu& menu) {
  menu.SMaintain = u"Organise...";
  menu.SFreshen = u"Remove missing";
  menu.SClear = u"Clear list";
  menu.SEmpty = u"(empty)";
  menu.OnMaintain = [](TCustomHistoryMenu&) {};
}

void SetFavouriteCaptions(TFavorites& fav) {
  fav.SEmpty = u"(empty)";
  fav.SAdd = u"Add current file";
  fav.SMaintain = u"Organise...";
  fav.SFreshen = u"Remove missing";
  fav.FileSection = u"FavoriteFiles";
  fav.OnGetItemToAdd = [](TCustomFavorites&) -> std::unique_ptr<TFavoritesData> { return nullptr; };
  fav.OnMaintainFavorites = [](TCustomFavorites&) {};
}

QPixmap ShowMenu(QMenu& menu) {
  emit menu.aboutToShow();
  menu.adjustSize();
  return menu.grab();
}

QPixmap ShowDialog(QDialog& dialog) {
  dialog.show();
  QApplication::processEvents();
  return dialog.grab();
}

QPixmap HistoryMenuScene(TMemIniFile& ini) {
  THistoryMenu history;
  SetHistoryCaptions(history);
  history.LoadFromIni(ini, u"History");
  QMenu menu;
  menu.addAction("Open...");
  history.MinMenuCount = 1;
  history.SetPopupMenu(&menu);
  return ShowMenu(menu);
}

QPixmap HistoryDialogScene(TMemIniFile& ini) {
  THistoryMenu history;
  history.LoadFromIni(ini, u"History");
  TFormHistoryMenu form;
  form.setWindowTitle("Recent files");
  form.Load(history);
  if (form.RowCount() > 0) form.List->topLevelItem(0)->setSelected(true);
  return ShowDialog(form);
}

QPixmap FavouritesMenuScene(TMemIniFile& ini) {
  TFavorites fav;
  SetFavouriteCaptions(fav);
  fav.LoadFromIni(ini, u"Favorites");
  QMenu menu;
  fav.SetPopupMenu(&menu);
  return ShowMenu(menu);
}

QPixmap FavouritesDialogScene(TMemIniFile& ini) {
  TFavorites fav;
  SetFavouriteCaptions(fav);
  fav.LoadFromIni(ini, u"Favorites");
  TFormFavoriteFiles form;
  form.setWindowTitle("Favourite files");
  form.Load(fav);
  return ShowDialog(form);
}

struct TSceneRow {
  const char* Name;
  TScene Make;
};

const TSceneRow kScenes[] = {
    {"historymenu", HistoryMenuScene},
    {"historydialog", HistoryDialogScene},
    {"favouritesmenu", FavouritesMenuScene},
    {"favouritesdialog", FavouritesDialogScene},
};

int Usage() {
  std::fprintf(stderr, "usage: tvshot NAME INIFILE OUT.png\nscenes:");
  for (const TSceneRow& row : kScenes) std::fprintf(stderr, " %s", row.Name);
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const TSceneRow* scene = nullptr;
  for (const TSceneRow& row : kScenes)
    if (std::strcmp(row.Name, argv[1]) == 0) scene = &row;
  if (!scene) return Usage();
  QApplication app(argc, argv);
  try {
    TMemIniFile ini(plat::FileNameToUnicode(argv[2]));
    QPixmap shot = scene->Make(ini);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
      std::fprintf(stderr, "tvshot: cannot write %s\n", argv[3]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tvshot: %s\n", e.what());
    return 1;
  }
  return 0;
}
