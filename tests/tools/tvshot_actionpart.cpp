// tvshot's part editor scenes (see tvshot_actionpart.h).
#include "tvshot_actionpart.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "../support/WidgetParts.h"
#include "editorservices/VQEditControl.h"
#include "model/TarvexAction.h"
#include "panels/FormMatchPlaceholders.h"
#include "panels/FrameActionParts.h"
#include "panels/FrameSearchList.h"
#include "platform/strings.h"
#include "text/MemIniFile.h"
#include "tvshot_display.h"

using testsupport::Part;

namespace {

using namespace panels;

// A host that lays out its one editor to the window's width; the other calls change nothing in a still picture.
class TShotActionpartHost : public TActionPartHost {
 public:
  void ArrangeControls() override {}
  void RefreshFromAction() override {}
  void RefreshSyntaxColoring() override {}
  void SetHexMode(bool) override {}
  // Returns a reference to the host's own member, so the host must outlive any editor that keeps
  // it.
  const TActionLayoutMetrics& ActionLayoutMetrics() const override { return Metrics; }
  TActionLayoutMetrics Metrics;
};

// Parent owns the editor in Qt's sense as well, so the returned pointer must be released before
// Parent is destroyed. An unknown name throws before any widget is made.
std::unique_ptr<TFrameActionPart> MakeEditor(const std::string& Part, TShotActionpartHost& Host, QWidget* Parent) {
  if (Part == "filter") return std::make_unique<TFrameActionPartFilterFile>(Host, Parent);
  if (Part == "sectioning") return std::make_unique<TFrameActionPartSection>(Host, Parent);
  if (Part == "main") return std::make_unique<TFrameActionPartMain>(Host, Parent);
  if (Part == "extra") return std::make_unique<TFrameActionPartExtra>(Host, Parent);
  if (Part == "context") return std::make_unique<TFrameActionPartContext>(Host, Parent);
  throw std::runtime_error("unknown part " + Part + " (filter, sectioning, main, extra or context)");
}

std::string Utf8(const QString& S) { return S.toStdString(); }

}  // namespace

// Splits the argument into a file and a part name, builds that single editor in a bare window, and
// does by hand the measuring and arranging that the host's empty ArrangeControls leaves out.
QPixmap ActionPartShot(const TMemIniFile& Ini, QSize Size, const QFont* Font) {
  std::string arg = plat::Utf16ToUtf8(Ini.FileName());
  std::string part = "main";
  // Only a last colon with no slash after it separates a part name: "dir/a.tva:extra" gives
  // "dir/a.tva" and "extra", while "C:/a.tva" stays whole and shows "main".
  if (const size_t colon = arg.rfind(':'); colon != std::string::npos && arg.find('/', colon) == std::string::npos) {
    part = arg.substr(colon + 1);
    arg.resize(colon);
  }
  // Anything but a stored action (the smoke run hands every scene its INI file) shows a new action.
  std::unique_ptr<TTarvexAction> action;
  if (arg.size() > 4 && arg.ends_with(".tva")) {
    action = TTarvexAction::LoadFromFile(plat::FileNameToUnicode(arg));
  } else {
    action = std::make_unique<TTarvexAction>();
    // The new action is reset before the editor receives it.
    action->Reset();
  }
  // Host, window and action are all declared before the editor, so they outlive it on every path,
  // including when an exception unwinds.
  TShotActionpartHost host;
  QWidget window;
  if (Font) window.setFont(*Font);
  const QSize size = Size.isValid() ? Size : QSize(720, 420);
  window.resize(size);
  std::unique_ptr<TFrameActionPart> editor = MakeEditor(part, host, &window);
  // The action has to be set and the part shown before measuring, since the height is taken from
  // the editor in that state.
  editor->SetAction(action.get());
  editor->ShowPart();
  int height = 0, boxes = 0;
  editor->MeasureHeight(height, boxes);
  int top = 0;
  // Height left over in the window is divided among the boxes, with a floor of 40. At 420 high, a
  // measured height of 120 and two boxes give 150 each; a measured height of 380 would give 20,
  // raised to 40. With no boxes the test avoids a division by zero.
  editor->ArrangeVertically(top, boxes > 0 ? std::max(40, (size.height() - height) / boxes) : 0);
  editor->ArrangeHorizontally(size.width(), 0);
  window.show();
  editor->EditSearchText->setFocus();
  QApplication::processEvents();
  std::printf("part: %s\nsearch type: %s\n", part.c_str(), Utf8(editor->ComboSearchType->currentText()).c_str());
  std::printf("search box: %s\nreplacement box: %s\nterm list: %s\n",
              editor->EditSearchText->isVisibleTo(&window) ? "shown" : "hidden",
              editor->EditReplaceText->isVisibleTo(&window) ? "shown" : "hidden",
              editor->ListSearch->isVisibleTo(&window) ? "shown" : "hidden");
  // The picture is taken while the editor still exists, because the reset below removes it from
  // the window.
  const QPixmap shot = GrabShot(window);
  // The boxes let go of the parsers before the editor goes.
  editor.reset();
  return shot;
}

// Here the argument is a placeholder name without its percent signs, not a file to read.
QPixmap MatchPlaceholdersShot(const TMemIniFile& Ini, QSize Size, const QFont* Font) {
  TFormMatchPlaceholders form;
  if (Font) form.setFont(*Font);
  if (Size.isValid()) form.resize(Size);
  form.Prepare({2, true, true, true});
  // A plain word names the row; anything else (a file name) keeps the default.
  std::u16string name = Ini.FileName();
  // An empty name needs its own test, as the search finds no bad character in it. "MATCH1" passes,
  // while "tvshot.ini" fails on its lowercase letters and dot and becomes "MATCH".
  if (name.empty() || name.find_first_not_of(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") != std::u16string::npos)
    name = u"MATCH";
  // The percent signs are added here, so "MATCH" is looked up as "%MATCH%". A well-formed name
  // that the form doesn't have ends the scene with an exception instead of a picture of the wrong
  // row.
  if (!form.SelectPlaceholder(u"%" + name + u"%"))
    throw std::runtime_error("no placeholder %" + plat::Utf16ToUtf8(name) + "%");
  form.show();
  QApplication::processEvents();
  std::printf("placeholder: %s\nexample: %s\n", Utf8(Part<QLineEdit>(form, "EditPlaceholder")->text()).c_str(),
              Utf8(Part<QLineEdit>(form, "EditExample")->text()).c_str());
  return GrabShot(form);
}
