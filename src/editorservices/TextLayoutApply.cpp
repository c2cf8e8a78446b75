// Applying a text layout to the text editor or the hex editor of a view (see TextLayoutApply.h).
#include "editorservices/TextLayoutApply.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <memory>

#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "editorservices/CaretConfig.h"
#include "editorservices/FontData.h"
#include "editorservices/TextLayoutConfig.h"
#include "editorviews/VQEditHex.h"

namespace edsvc {

int ScreenPixelsPerInch() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
      const int dpi = static_cast<int>(std::lround(s->logicalDotsPerInchY()));
      if (dpi > 0) return dpi;
    }
  return static_cast<int>(kDefaultPixelsPerInch);
}

int32_t ScaleToResolution(int32_t Pixels, int ViewDpi, int ScreenDpi) {
  if (ViewDpi <= 0 || ScreenDpi <= 0 || ViewDpi == ScreenDpi) return Pixels;
  // Nearest integer with halves to even (the default rounding mode): 2 pixels at 96 dpi on a 600 dpi view are
  // 12.5, which gives 12.
  const double v = std::nearbyint(static_cast<double>(Pixels) * ViewDpi / ScreenDpi);
  return static_cast<int32_t>(std::clamp(v, -1e9, 1e9));
}

namespace {

// Brackets a font change of View: an editor window brackets its own; for another view (a printer view) the editor
// brackets its layout change when View is its main view.
class TFontChange {
 public:
  explicit TFontChange(TVQEditorBaseView& View) : view_(View), window_(dynamic_cast<TVQEditorView*>(&View)) {
    if (window_ != nullptr)
      window_->BeginFontChange();
    else if (OwnsLayout())
      View.Editor->BeginLayoutChange();
  }
  ~TFontChange() {
    if (window_ != nullptr)
      window_->EndFontChange();
    else if (OwnsLayout())
      view_.Editor->EndLayoutChange();
  }
  TFontChange(const TFontChange&) = delete;
  TFontChange& operator=(const TFontChange&) = delete;

 private:
  bool OwnsLayout() const { return view_.Editor != nullptr && view_.Editor->Views[avMain] == &view_; }
  TVQEditorBaseView& view_;
  TVQEditorView* window_;
};

struct TScaledSpacing {
  int32_t FontHeight, LineSpacing, FontWidth;
};

TScaledSpacing ScaledSpacing(const TTextLayoutConfig& Config, const TVQEditorBaseView& View, int ScreenDpi) {
  const int screen = ScreenDpi > 0 ? ScreenDpi : ScreenPixelsPerInch();
  return {ScaleToResolution(Config.ExtraFontHeight, View.logicalDpiY(), screen),
          ScaleToResolution(Config.ExtraLineSpacing, View.logicalDpiY(), screen),
          ScaleToResolution(Config.ExtraFontWidth, View.logicalDpiX(), screen)};
}

// The view's font: FontName in Style; with fallback fonts a pixel size whose full cell (internal leading
// included) is FontSize points high at the view's resolution, so that lines mixing fonts keep one height;
// otherwise the point size. One setFont, so the view hears of the change once.
void SetViewFont(const TTextLayoutConfig& Config, TVQEditorBaseView& View) {
  QFont font = View.font();
  TVQFontData data;
  data.Name = Config.FontName;
  data.Size = Config.FontSize;
  data.Style = Config.Style & (fsBold | fsItalic);
  const bool byHeight = Config.HasFallbackFonts();
  FontDataToFont(data, font, byHeight, View.logicalDpiY());
  if (byHeight && font.pixelSize() > 0) {
    const int cell = font.pixelSize();
    const int height = QFontMetrics(font, &View).height();
    if (height > cell) font.setPixelSize(std::max(1, static_cast<int>(std::nearbyint(double(cell) * cell / height))));
  }
  View.setFont(font);
}

// The caret that the editor's mode names, when View is an editor window.
void ApplyCaretOfMode(const TTextLayoutConfig& Config, TVQEditorBaseView& View, bool Overwrite,
                      const TCaretConfigList* Carets) {
  auto* window = dynamic_cast<TVQEditorView*>(&View);
  if (Carets == nullptr || Carets->Empty() || window == nullptr) return;
  const int index = Carets->Limit(Overwrite ? Config.CaretOverwrite : Config.CaretInsert);
  ApplyCaretConfig(Carets->Config(index), *window);
}

}  // namespace

bool ApplyModeCaret(const TTextLayoutConfig& Config, TVQEditorBaseView& View, bool Overwrite,
                    const TCaretConfigList& Carets) {
  if (Carets.Empty() || dynamic_cast<TVQEditorView*>(&View) == nullptr) return false;
  if (Carets.Limit(Config.CaretInsert) == Carets.Limit(Config.CaretOverwrite)) return false;
  ApplyCaretOfMode(Config, View, Overwrite, &Carets);
  return true;
}

void ApplyTextLayoutToTextEditor(const TTextLayoutConfig& Config, TVQEditorBaseView& View, TVQEditorText& Editor,
                                 const TCaretConfigList* Carets, int ScreenDpi) {
  {
    TFontChange change(View);
    if (Carets != nullptr) {
      Editor.CaretBiDi = Config.CaretBiDi;
      Editor.CaretComplex = Config.CaretComplex;
      Editor.SelectTillNextWord = Config.SelectTillNextWord;
      Editor.WordChars = WordCharsMask(Config.WordChars);
    }
    const TScaledSpacing s = ScaledSpacing(Config, View, ScreenDpi);
    Editor.SetExtraSpacing(s.FontHeight, s.LineSpacing, s.FontWidth);
    std::unique_ptr<QStringList> fonts;
    if (Config.HasFallbackFonts()) {
      fonts = std::make_unique<QStringList>();
      for (const std::u16string& f : Config.Fallback) fonts->append(QString::fromStdU16String(f));
    }
    Editor.SetTextLayout(Config.TextLayout, Config.FullWidth, std::move(fonts));
    SetViewFont(Config, View);
  }
  ApplyCaretOfMode(Config, View, Editor.Overwrite, Carets);
}

void ApplyTextLayoutToHexEditor(const TTextLayoutConfig& Config, TVQEditorBaseView& View, TVQEditorHex& Editor,
                                const TCaretConfigList* Carets, int ScreenDpi) {
  {
    TFontChange change(View);
    const TScaledSpacing s = ScaledSpacing(Config, View, ScreenDpi);
    Editor.SetExtraSpacing(s.FontHeight, s.LineSpacing, s.FontWidth);
    SetViewFont(Config, View);
  }
  ApplyCaretOfMode(Config, View, Editor.Overwrite, Carets);
}

void ApplyTextLayout(const TTextLayoutConfig& Config, TVQEditorBaseView& View, const TCaretConfigList* Carets,
                     int ScreenDpi) {
  if (auto* text = dynamic_cast<TVQEditorText*>(View.Editor))
    ApplyTextLayoutToTextEditor(Config, View, *text, Carets, ScreenDpi);
  else if (auto* hex = dynamic_cast<TVQEditorHex*>(View.Editor))
    ApplyTextLayoutToHexEditor(Config, View, *hex, Carets, ScreenDpi);
}

}  // namespace edsvc
