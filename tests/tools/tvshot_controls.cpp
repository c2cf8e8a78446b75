// The editor control scenes of tvshot: the file control over a file (as text, as bytes with --hex, as coloured
// bytes with --syntax-hex) and the string control over a text, each in a frame of its own with an address parser.
#include "tvshot_controls.h"

#include <QApplication>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

#include "editor/VQCaret.h"
#include "editorfeatures/SyntaxURL.h"
#include "editorservices/VQEditControl.h"
#include "platform/strings.h"
#include "tvshot_display.h"

namespace {

// Filled by SetControlShotArgument and ParseControlShotOption before a scene is rendered. The file
// scene reads all three fields, the string scene only Argument.
struct TControlShotOptions {
  std::string Argument;
  bool Hex = false, SyntaxHex = false;
};
// The static local is built on the first call and then shared, so what the parsing functions store
// is what the scenes read later.
TControlShotOptions& ControlOptions() {
  static TControlShotOptions options;
  return options;
}

// The caller's font wins; the style hint makes Qt fall back to another fixed-width font where no
// family called "monospace" is installed.
QFont ShotFont(const QFont* Font) {
  if (Font != nullptr) return *Font;
  QFont font("monospace", 10);
  font.setStyleHint(QFont::Monospace);
  return font;
}

// Shows Control in a frame of Size, grabs it and lists its model.
QPixmap Shoot(QWidget& Frame, TVQCustomEditorControl& Control, QSize Size) {
  Frame.resize(Size.isValid() ? Size : QSize(640, 360));
  Frame.show();
  Control.setFocus();
  // Lets Qt handle the pending show, layout and focus events before the model is read.
  QApplication::processEvents();
  const TVQEditorData* data = Control.GetData();
  // The word printed comes from the class of the editor in place, not from the --hex option, so
  // the line tells what the control really uses.
  const bool hex = dynamic_cast<TVQEditorHex*>(Control.Editor) != nullptr;
  const bool coloured = Control.GetSyntaxParser() != nullptr;
  std::printf("model: %s%s, format %d, size %lld\n", hex ? "hex" : "text", coloured ? " coloured" : "",
              static_cast<int>(data->DataFormat), static_cast<long long>(data->Size));
  return GrabShot(Frame);
}

}  // namespace

void SetControlShotArgument(const std::string& Argument) { ControlOptions().Argument = Argument; }

bool ParseControlShotOption(const std::string& Name) {
  if (Name == "--hex") {
    ControlOptions().Hex = true;
  } else if (Name == "--syntax-hex") {
    // Colouring applies to the byte view, so this option switches that view on as well and --hex
    // need not be given.
    ControlOptions().Hex = ControlOptions().SyntaxHex = true;
  } else {
    return false;
  }
  return true;
}

QPixmap FileControlShot(QSize Size, const QFont* Font) {
  const TControlShotOptions& o = ControlOptions();
  // Declared before the frame, so it is destroyed after the frame and the control in it.
  TSyntaxParserURL parser;
  QWidget frame;
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* control = new TVQFileEditorControl(&frame);
  layout->addWidget(control);
  control->setFont(ShotFont(Font));
  TVQCaretBar caret;
  control->SetCaret(&caret);
  control->SetSyntaxParser(&parser);
  control->SetUseSyntaxHex(o.SyntaxHex);
  // Without an argument nothing is loaded, and the control is shown as it was created.
  if (!o.Argument.empty()) control->LoadFromFile(plat::FileNameToUnicode(o.Argument));
  control->SetHexEditor(o.Hex);
  const QPixmap shot = Shoot(frame, *control, Size);
  // The caret is declared after the frame and is therefore destroyed first. Detaching it here
  // keeps the control from holding a pointer to a dead caret while the frame is torn down.
  control->SetCaret(nullptr);
  control->SetSyntaxParser(nullptr);
  return shot;
}

QPixmap StringControlShot(QSize Size, const QFont* Font) {
  TSyntaxParserURL parser;
  QWidget frame;
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* control = new TVQStringEditorControl(&frame);
  layout->addWidget(control);
  control->setFont(ShotFont(Font));
  TVQCaretBar caret;
  control->SetCaret(&caret);
  control->SetSyntaxParser(&parser);
  control->SetText(plat::Utf8ToUtf16(ControlOptions().Argument));
  // A default of 400x60, fit for a short text, is put in before the call, so the 640x360 default
  // in Shoot is not reached from here.
  const QPixmap shot = Shoot(frame, *control, Size.isValid() ? Size : QSize(400, 60));
  control->SetCaret(nullptr);
  control->SetSyntaxParser(nullptr);
  return shot;
}
