// The print preview scene of tvshot (see tvshot_print.h).
#include "tvshot_print.h"

#include <QApplication>
#include <QFont>
#include <QPageSize>
#include <QPixmap>
#include <QPrinter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "editorservices/VQEditPrintPreview.h"
#include "editorviews/VQEditHex.h"
#include "editorviews/VQHexView.h"
#include "platform/strings.h"
#include "textbuffer/VQEditFile.h"
#include "tvshot_display.h"
#include "tvshot_scene.h"

namespace {

// The panel window whose editor the preview copies.
class TPanelTextView : public TVQEditorView {
 public:
  // The editor is destroyed here because by the time the base destructor runs, a virtual call no
  // longer reaches this class's DestroyEditor.
  ~TPanelTextView() override { DestroyEditor(); }

 protected:
  TVQViewableEditor* CreateEditor() override { return new TVQEditorText(this); }
  void DestroyEditor() override {
    delete Editor;
    // Cleared so that a second call deletes a null pointer, which does nothing.
    Editor = nullptr;
  }
};

// Zero in Zoom, Width or Height means "not given": PrintRender then leaves the dialog's own value
// alone.
struct TPreviewShotOptions {
  std::string File, Out, Font;
  int Page = 1, Zoom = 0, Width = 0, Height = 0;
  bool Hex = false;
};

int PrintUsage() {
  std::fprintf(stderr,
               "usage: tvshot preview FILE [--page N] [--zoom Z] [--hex] [--size WxH] [--font FAMILY:PT] -o OUT.png\n");
  return 2;
}

// Accepts Text only when strtol consumes all of it and the value lies in Lo..Hi; N is written only
// on success. "12" gives 12, while "12x" stops at the x and is refused. Empty text needs its own
// test, because strtol also ends at the terminator there.
bool Number(const std::string& Text, int Lo, int Hi, int& N) {
  char* end = nullptr;
  const long v = std::strtol(Text.c_str(), &end, 10);
  if (Text.empty() || *end != 0 || v < Lo || v > Hi) return false;
  N = static_cast<int>(v);
  return true;
}

bool PrintParse(const std::vector<std::string>& Args, TPreviewShotOptions& O) {
  for (size_t i = 1; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    const bool hasValue = i + 1 < Args.size();
    if (a == "--hex") {
      O.Hex = true;
    } else if (a == "--page" || a == "--zoom" || a == "--size" || a == "--font" || a == "-o") {
      if (!hasValue) return false;
      // Stepping i here consumes the value, so the loop does not take it for the file name.
      const std::string& v = Args[++i];
      if (a == "--page" && !Number(v, 1, 1 << 30, O.Page)) return false;
      if (a == "--zoom" && !Number(v, 1, 1000, O.Zoom)) return false;
      if (a == "--size" && std::sscanf(v.c_str(), "%dx%d", &O.Width, &O.Height) != 2) return false;
      if (a == "--font") O.Font = v;
      if (a == "-o") O.Out = v;
    } else if (!a.empty() && a[0] == '-') {
      return false;
    } else if (O.File.empty()) {
      O.File = a;
    } else {
      return false;
    }
  }
  // The size pattern lets negative numbers through, so they are refused here.
  return !O.File.empty() && !O.Out.empty() && O.Width >= 0 && O.Height >= 0;
}

QPixmap PrintRender(const TPreviewShotOptions& O) {
  TVQEditorFile file;
  if (O.Hex)
    file.OpenFileAs(plat::FileNameToUnicode(O.File), true, false, false, dfBytes);
  else
    file.OpenFile(plat::FileNameToUnicode(O.File), true, false, false);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setResolution(300);
  printer.setPageSize(QPageSize(QPageSize::A4));
  QFont font("monospace", 10);
  font.setStyleHint(QFont::Monospace);
  if (!O.Font.empty()) {
    // The last colon splits family from size: "Serif:12" gives colon 5, family "Serif" and 12
    // points. Without a colon, substr takes the whole text and the size stays at the font's
    // default. atoi gives 0 for text that is no number, hence the minimum of 1.
    const size_t colon = O.Font.rfind(':');
    font = QFont(QString::fromStdString(O.Font.substr(0, colon)));
    if (colon != std::string::npos) font.setPointSize(std::max(1, std::atoi(O.Font.c_str() + colon + 1)));
  }
  // The panel: the editor the preview's copy comes from.
  std::unique_ptr<TVQEditorView> panel;
  if (O.Hex)
    panel = std::make_unique<TVQHexView>();
  else
    panel = std::make_unique<TPanelTextView>();
  panel->setFont(font);
  panel->resize(600, 400);
  (void)panel->winId();
  // The panel is never shown; the winId() call above makes its native window exist before the
  // editor is created in it.
  panel->InitEditor();
  if (O.Hex)
    static_cast<TVQEditorHex*>(panel->Editor)->SetData(&file);
  else
    static_cast<TVQEditorText*>(panel->Editor)->SetData(&file);
  panel->Editor->LayoutChanged();

  edsvc::TVQEditorPrintPreview dialog;
  edsvc::TVQEditorPrinter& view = dialog.PrinterView();
  view.setFont(font);
  view.SetPrinter(&printer);
  if (O.Width > 0 && O.Height > 0) dialog.resize(O.Width, O.Height);
  dialog.show();
  QApplication::processEvents();
  // The copy is owned here, while the view is only handed a plain pointer to it.
  std::unique_ptr<TVQViewableEditor> copy = panel->Editor->CloneForView(&view);
  view.SetEditor(copy.get());
  if (O.Zoom > 0) view.SetZoom(O.Zoom);
  view.SetPage(O.Page);
  dialog.UpdateControls();
  QApplication::processEvents();
  std::printf("pages: %d\n", view.PageCount());
  QPixmap shot = GrabShot(dialog);
  // The view lets go of the copy before the copy is deleted, and the panel's editor then lets go
  // of the file. The dialog and the panel are destroyed after this point, so neither may still
  // refer to what has gone.
  view.SetEditor(nullptr);
  copy.reset();
  if (O.Hex)
    static_cast<TVQEditorHex*>(panel->Editor)->SetData(nullptr);
  else
    static_cast<TVQEditorText*>(panel->Editor)->SetData(nullptr);
  return shot;
}

}  // namespace

int PreviewShotMain(int argc, char** argv, const std::vector<std::string>& Args) {
  TPreviewShotOptions o;
  if (!PrintParse(Args, o)) return PrintUsage();
  return tvshot::RenderAndSave(argc, argv, o.Out, [&o](QPixmap& Shot) {
    Shot = PrintRender(o);
    return true;
  });
}
