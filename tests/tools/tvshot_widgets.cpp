// The widget scenes of tvshot: the font combo box and the colour button, with their drop-downs composed into the
// picture at the places where they open (they are windows of their own).
#include "tvshot_widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "editorservices/ColorCombButton.h"
#include "editorservices/ColorCombForm.h"
#include "editorservices/FontComboBox.h"
#include "tvshot_display.h"

namespace {

using namespace edsvc;

struct TWidgetShotOptions {
  bool Open = false;
  TColor Color = clDefault;
};
TWidgetShotOptions& Options() {
  static TWidgetShotOptions options;
  return options;
}

// "clDefault", "clNone", "$BBGGRR" (hexadecimal) or a signed decimal number as the INI file stores it.
bool ParseColor(const std::string& Text, TColor& Color) {
  if (Text == "clDefault" || Text == "clNone") {
    Color = Text == "clDefault" ? clDefault : clNone;
    return true;
  }
  if (Text.empty()) return false;
  char* end = nullptr;
  const bool hex = Text[0] == '$';
  const long long v = hex ? std::strtoll(Text.c_str() + 1, &end, 16) : std::strtoll(Text.c_str(), &end, 10);
  if (*end != 0 || (hex && Text.size() == 1) || v < INT32_MIN || v > UINT32_MAX) return false;
  Color = static_cast<TColor>(v);
  return true;
}

// The windows drawn where they stand on the screen, in one picture around them all.
QPixmap Compose(const std::vector<QWidget*>& Windows, QSize Size) {
  QRect all;
  for (QWidget* w : Windows)
    if (w->isVisible()) all |= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
  if (Size.isValid()) all.setSize(Size.expandedTo(QSize(1, 1)));
  QPixmap shot(all.size());
  shot.fill(QApplication::palette().color(QPalette::Window));
  QPainter p(&shot);
  for (QWidget* w : Windows)
    if (w->isVisible()) p.drawPixmap(w->mapToGlobal(QPoint(0, 0)) - all.topLeft(), GrabShot(*w));
  return shot;
}

}  // namespace

bool IsWidgetShotOption(const std::string& Name) { return Name == "--open" || Name == "--color"; }

bool WidgetShotOptionTakesValue(const std::string& Name) { return Name == "--color"; }

bool ParseWidgetShotOption(const std::string& Scene, const std::string& Name, const std::string& Value) {
  if (Name == "--open") {
    Options().Open = true;
    return true;
  }
  if (Name == "--color" && Scene == "colorbutton") return ParseColor(Value, Options().Color);
  return false;
}

QPixmap FontComboShot(QSize Size, const QFont* Font) {
  QWidget frame;
  frame.move(20, 20);
  auto* box = new TscFontComboBox(&frame);
  if (Font != nullptr) box->setFont(*Font);
  box->FillFonts();
  // The box shows the font chosen, as its owners set it: the window font's family.
  box->SetFontName(box->font().family());
  box->move(8, 8);
  box->resize(box->sizeHint());
  frame.resize(box->width() + 16, box->height() + 16);
  frame.show();
  QApplication::processEvents();
  std::printf("fonts: %d\n", box->count());
  if (!Options().Open) return Compose({&frame}, Size);
  box->showPopup();
  QAbstractItemView* view = box->view();
  // The entry below the chosen one is highlighted, as after one press of the Down key.
  if (box->count() > 1) view->setCurrentIndex(view->model()->index(std::max(box->currentIndex(), 0) + 1, 0));
  QApplication::processEvents();
  std::printf("highlighted: %s\nsample: %s\n", qPrintable(box->ItemName(view->currentIndex().row())),
              qPrintable(box->SampleWindow().PanelPreview->font().family()));
  QPixmap shot = Compose({&frame, view->window(), &box->SampleWindow()}, Size);
  box->hidePopup();
  return shot;
}

QPixmap ColorButtonShot(QSize Size, const QFont* Font) {
  QWidget frame;
  frame.move(20, 20);
  auto* button = new TColorCombButton(&frame);
  if (Font != nullptr) button->setFont(*Font);
  button->setText("&Colour");
  button->SetDefaultColor(0x000000);
  button->SetSelectedColor(Options().Color);
  button->move(8, 8);
  button->resize(button->sizeHint());
  frame.resize(button->width() + 16, button->height() + 16);
  frame.show();
  QApplication::processEvents();
  std::printf("color: $%08X\n", static_cast<unsigned>(button->SelectedColor()));
  if (!Options().Open) return Compose({&frame}, Size);
  button->DropDown();
  QApplication::processEvents();
  const TColorCombButtonForm& form = *button->Form();
  const int item = form.SelectedItem();
  const char* named = item >= 0              ? kColorCombColors[item].Name
                      : item == ciDefault    ? "Default"
                      : item == ciMoreColors ? "More Colors"
                                             : "none";
  std::printf("marked: %s\nexpanded: %d\nbrightness: %.4f\n", named, form.Expanded() ? 1 : 0, form.Brightness());
  return Compose({&frame, button->Form()}, Size);
}
