// tvshot: renders one named scene of the user interface offscreen to a PNG file, so that widgets can be looked
// at (and compared) without a display.
//
// Usage: tvshot NAME INIFILE OUT.png
// Each scene fills its widget from the INI file given. Scenes:
//   historymenu       a recent-item menu from section [History] ("Count", "Item0".."ItemN")
//   historydialog     the organise dialog of that list
//   favouritesmenu    a favourites menu from section [Favorites] (the nested favourites form)
//   favouritesdialog  the file favourites dialog over that tree
//   carets            every caret shape in each behaviour (the INI file is not read)
// A new scene is one function and one row of the scene table.
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/VQCaret.h"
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

// One row per behaviour, one column per shape; each cell a line of text with the caret on its third character.
// The alternating row is shown in its alternate colour.
QPixmap CaretsScene(TMemIniFile&) {
  const char* shapes[] = {"bar", "flag", "block", "half", "underline"};
  const char* behaviours[] = {"steady", "blinking", "alternating"};
  const int cellW = 110, cellH = 44, labelW = 120;
  QImage sheet(labelW + 5 * cellW, 24 + 3 * cellH, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QFont font("monospace", 12);
  font.setStyleHint(QFont::Monospace);
  const QFontMetrics fm(font);
  {
    QPainter p(&sheet);
    p.setFont(font);
    for (int s = 0; s < 5; ++s) p.drawText(labelW + s * cellW + 4, 16, shapes[s]);
    for (int b = 0; b < 3; ++b) p.drawText(4, 24 + b * cellH + 26, behaviours[b]);
    for (int b = 0; b < 3; ++b)
      for (int s = 0; s < 5; ++s) p.drawText(labelW + s * cellW + 8, 24 + b * cellH + 10 + fm.ascent(), "Caret");
  }
  std::vector<std::unique_ptr<TVQCaretPainted>> carets;  // a blinking caret hides itself when destroyed
  for (int b = 0; b < 3; ++b) {
    for (int s = 0; s < 5; ++s) {
      auto& caret =
          carets.emplace_back(NewPaintedCaret(static_cast<TCaretShape>(s), static_cast<TCaretBehaviour>(b), nullptr));
      caret->SetCanvas(&sheet);
      const int x = labelW + s * cellW + 8 + fm.horizontalAdvance("Ca");
      caret->SetPosition(QRect(x, 24 + b * cellH + 10, fm.horizontalAdvance('r'), fm.height()), false);
      caret->Show();
      if (auto* alternating = dynamic_cast<TVQCaretAlternating*>(caret.get())) alternating->BlinkTick();
    }
  }
  return QPixmap::fromImage(sheet);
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
    {"carets", CaretsScene},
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
