/*
 * Opens a configuration dialog over default data, takes its picture while it is open, prints its
 * state and cancels it. Each scene builds its lists and form, then hands GrabWhileOpen one
 * callback that executes the dialog and one that describes it. The option parser has to run before
 * the layout scene, which reads the flag it sets.
 */
#include "tvshot_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QTimer>
#include <cstdio>

#include "editorservices/CaretForm.h"
#include "editorservices/FontComboBox.h"
#include "editorservices/TextLayoutForm.h"
#include "tvshot_display.h"

namespace {

using namespace edsvc;

// Set by ParseDialogShotOption and read in LayoutDialogShot; it is not reset between scenes.
bool fromPreview = false;

// Runs the modal dialog, grabbing it once it is shown, and cancels it.
template <class TForm, class TRun>
QPixmap GrabWhileOpen(TForm& Form, QSize Size, const QFont* Font, TRun Run, std::function<void()> Describe) {
  if (Font) Form.setFont(*Font);
  if (Size.isValid()) Form.resize(Size);
  QPixmap shot;
  // Queued before Run, because Run returns only once the dialog is closed. The zero timer fires
  // inside the dialog's own event loop, and reject() then ends that loop. Capturing locals by
  // reference works since Run is still on the stack at that moment.
  QTimer::singleShot(0, &Form, [&] {
    QApplication::processEvents();
    shot = GrabShot(Form);
    Describe();
    Form.reject();
  });
  Run();
  return shot;
}

}  // namespace

bool ParseDialogShotOption(const std::string& Scene, const std::string& Name) {
  if (Scene == "layoutdialog" && Name == "--from-preview") {
    fromPreview = true;
    return true;
  }
  return false;
}

QPixmap CaretDialogShot(QSize Size, const QFont* Font) {
  TCaretConfigList carets;
  carets.LoadDefaults();
  int index = 1;
  TFormCaret form;
  return GrabWhileOpen(
      form, Size, Font, [&] { form.Execute(carets, index); },
      [&] {
        // Shape is printed as -1 when the dialog has no current caret.
        std::printf("items: %d, selected: %d, shape: %d\n", form.ListCarets->count(), form.ListCarets->currentRow(),
                    form.Current() ? form.Current()->Shape : -1);
      });
}

QPixmap LayoutDialogShot(QSize Size, const QFont* Font) {
  TTextLayoutConfigList layouts;
  TCaretConfigList carets;
  carets.LoadDefaults();
  int selected = 0, other = -1;
  layouts.LoadDefaults(selected, other);
  TFormTextLayout form;
  // A null caret list is what tells the dialog that it is opened for printing; the printed
  // "carets" and "printer fonts" values show how it reacted.
  return GrabWhileOpen(
      form, Size, Font, [&] { form.Execute(layouts, fromPreview ? nullptr : &carets, selected, other); },
      [&] {
        std::printf("items: %d, selected: %d, carets: %s, printer fonts: %s\n", form.ListLayouts->count(),
                    form.ListLayouts->currentRow(), form.GroupCarets->isEnabled() ? "yes" : "no",
                    form.ComboFontMain->PrinterFonts ? "yes" : "no");
      });
}
