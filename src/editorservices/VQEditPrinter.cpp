// The printer view: printer geometry, margins, zoom, line spacing, pagination, printing and settings (see
// VQEditPrinter.h). The painting primitives and the mouse live in VQEditPrinterPaint.cpp.
#include "editorservices/VQEditPrinter.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "editor/VQEditorText.h"
#include "editorviews/VQEditHex.h"
#include "platform/exceptions.h"
#include "platform/scopeguard.h"
#include "text/MemIniFile.h"

namespace edsvc {

namespace {

// Nearest integer, halves to even.
int RoundEven(double V) { return static_cast<int>(std::nearbyint(V)); }

// Pages are numbered from 1. Filter 1 keeps the odd pages, 2 the even ones, and each other value,
// 0 included, lets the page through.
bool PageMatches(uint8_t Filter, int Page) {
  if (Filter == 1) return Page % 2 == 1;
  if (Filter == 2) return Page % 2 == 0;
  return true;
}

double ReadFloat(const TMemIniFile& Ini, const std::u16string& Section, const std::u16string& Key, double Default) {
  const std::u16string s = Ini.ReadString(Section, Key, u"");
  bool ok = false;
  const double v = QString::fromStdU16String(s).trimmed().toDouble(&ok);
  return ok && std::isfinite(v) ? v : Default;
}

// Six significant digits are kept: a margin of 0.1666667 is stored as 0.166667.
void WriteFloat(TMemIniFile& Ini, const std::u16string& Section, const std::u16string& Key, double V) {
  Ini.WriteString(Section, Key, QString::number(V, 'g', 6).toStdU16String());
}

}  // namespace

QPrinter& ApplicationPrinter() {
  // Made on first use and kept for the process: dialogs and views refer to it until the end.
  static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
  return *printer;
}

bool NoPrinterInstalled() { return QPrinterInfo::availablePrinterNames().isEmpty(); }

// Picks the two colours for paper. A colour counts as the editor's own if it is valid and differs
// from the window's default; with syntax colouring off, or without a colour of its own, the result
// is black on white. Rebuilding the colours from rgb() drops any transparency.
void PrintColors(bool SyntaxColoring, const QColor& Background, const QColor& Text, const QColor& Window,
                 const QColor& WindowText, QColor& PrintBackground, QColor& PrintText) {
  const bool windowBack = !Background.isValid() || Background == Window;
  PrintBackground = SyntaxColoring && !windowBack ? QColor(Background.rgb()) : QColor(Qt::white);
  const bool windowText = !Text.isValid() || Text == WindowText;
  // Text in exactly the background's colour would vanish, so it falls back to black. Both must be
  // valid first, since an invalid colour still yields an rgb() value that could match by chance.
  const bool sameAsBack = Background.isValid() && Text.isValid() && Text.rgb() == Background.rgb();
  PrintText = SyntaxColoring && !windowText && !sameAsBack ? QColor(Text.rgb()) : QColor(Qt::black);
}

// Collects the sheet's measures in printer pixels. Resolutions and sizes are held at 1 or more
// because the margin, zoom and coordinate calculations divide by them.
TPrinterGeometry ReadPrinterGeometry(QPrinter& Printer) {
  TPrinterGeometry g;
  g.DpiX = std::max(1, Printer.logicalDpiX());
  g.DpiY = std::max(1, Printer.logicalDpiY());
  const QRectF paper = Printer.paperRect(QPrinter::DevicePixel);
  const QRectF page = Printer.pageRect(QPrinter::DevicePixel);
  g.PhysicalWidth = std::max(1, RoundEven(paper.width()));
  g.PhysicalHeight = std::max(1, RoundEven(paper.height()));
  // The unprintable border is the distance between the two rectangles, so it holds whichever
  // corner the printer takes as their common origin.
  g.OffsetX = std::max(0, RoundEven(page.left() - paper.left()));
  g.OffsetY = std::max(0, RoundEven(page.top() - paper.top()));
  // The printable area may not reach past the sheet: with a 4960 pixel sheet and an offset of 100,
  // its width is at most 4860.
  g.PrintableWidth = std::clamp(RoundEven(page.width()), 1, g.PhysicalWidth - g.OffsetX);
  g.PrintableHeight = std::clamp(RoundEven(page.height()), 1, g.PhysicalHeight - g.OffsetY);
  return g;
}

// Measures on the printer: the view's font in its four styles at the printer's resolution.
class TVQEditorPrinter::TMeasurer : public TCharMeasurer {
 public:
  // Bit 0 of the style index means bold and bit 1 italic, so index 3 is both. The order of
  // insertion is what lets the methods below use the index directly. Passing the device makes Qt
  // measure at the printer's resolution instead of the screen's.
  TMeasurer(const QFont& Font, QPaintDevice* Device) {
    for (int s = 0; s < kFontStyleCount; ++s) {
      QFont f = Font;
      f.setBold((s & 1) != 0);
      f.setItalic((s & 2) != 0);
      metrics_.emplace_back(f, Device);
    }
  }
  // The lock makes callers on different threads take turns at the shared metrics. Widths are
  // rounded to whole printer pixels, which is what the width tables hold.
  bool CharWidth(char16_t Ch, TFontStyleIndex Style, int& Width) override {
    std::lock_guard lock(lock_);
    Width = RoundEven(metrics_[static_cast<size_t>(Style & 3)].horizontalAdvance(QChar(Ch)));
    return true;
  }
  // The right bearing is negative when a glyph reaches past its advance width, as slanted letters
  // often do.
  bool CharTrailingSpace(char16_t Ch, TFontStyleIndex Style, int& Trailing) override {
    std::lock_guard lock(lock_);
    Trailing = RoundEven(metrics_[static_cast<size_t>(Style & 3)].rightBearing(QChar(Ch)));
    return true;
  }
  QSize TextExtent(std::u16string_view Text, TFontStyleIndex Style) override {
    std::lock_guard lock(lock_);
    const QFontMetricsF& m = metrics_[static_cast<size_t>(Style & 3)];
    const QString s = QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size()));
    // Rounded up, unlike the single characters, so that the box is not smaller than the text.
    return {static_cast<int>(std::ceil(m.horizontalAdvance(s))), static_cast<int>(std::ceil(m.height()))};
  }

 private:
  std::mutex lock_;
  std::vector<QFontMetricsF> metrics_;
};

TVQEditorPrinter::TVQEditorPrinter(QWidget* Parent) : TVQEditorView(Parent) {
  SetScrollBars(ssNone);
  SetBorderStyle(bsNone);
  setAcceptDrops(false);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setCursor(Qt::ArrowCursor);
  // The editor paints the page in the palette's colours: white paper, black text.
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Text, Qt::black);
  setPalette(pal);
  ActiveLineHighlight = alhNever;
  ActiveLineColor = ActiveLineTextColor = QColor();
  SelectionColor = SelectionTextColor = QColor();
  MarginLineColor = Qt::black;
  MarginColor = Qt::white;
  MarginTextColor = Qt::black;
  PageBreakColor = Qt::black;
  printer_ = &ApplicationPrinter();
  // No preview area yet: both fit zooms fall to the least zoom, and the zoom, which stood at the fit-height
  // zoom, follows.
  UpdatePrinterMetrics();
  // Margins are in inches. They are set after the printer has been read, because SetMargins raises
  // them to that printer's unprintable border.
  SetMargins(1, 1, 1, 1);
}

TVQEditorPrinter::~TVQEditorPrinter() {
  HideMarginHint();
  // The editor is let go, not deleted: it belongs to the caller. The font metrics are shared, so
  // the view gives back its own hold on them.
  Editor = nullptr;
  if (metrics_ != nullptr) metrics_->Release();
}

// ---- Editor and what is printed ----

void TVQEditorPrinter::SetEditor(TVQViewableEditor* E) {
  // Attaching an editor takes over its selection: the range is cloned into selection_ for
  // selection-only printing and then cleared in the editor. The old range is dropped first, as it
  // refers to the previous editor's text.
  if (E == Editor) return;
  selection_.reset();
  Editor = E;
  if (E == nullptr) {
    // A single start entry stands for no pages, the same form Paginate uses.
    pageStarts_.assign(1, 0);
    pageCount_ = 0;
    update();
    return;
  }
  E->Views[avMain] = this;
  if (E->HasSelection()) {
    selection_ = E->GetSelection().Clone();
    E->ClearSelection();
  }
  // A wrap setting other than 0 is left as the caller chose it.
  if (auto* t = dynamic_cast<TVQEditorText*>(E); t != nullptr && t->WordWrap == 0) t->SetWordWrap(-1, 0);
  if (auto* h = dynamic_cast<TVQEditorHex*>(E)) h->SetPaperLayout(true);
  // Without a native window the layout is not started here, and Repaginate would return at once.
  if (HandleAllocated()) {
    E->ResumeBackgroundLayout();
    UpdateTextRect();
    Repaginate();
  }
}

// The range is cloned, so the caller keeps its own. Pages depend on it only while selection-only
// printing is on. Taking the range away then switches that option off, and SetSelectionOnly does
// the repagination.
void TVQEditorPrinter::SetSelection(const TSelectionRange* Range) {
  if (Range == nullptr && !selection_) return;
  selection_ = Range != nullptr ? Range->Clone() : nullptr;
  if (!selectionOnly_) return;
  if (!selection_)
    SetSelectionOnly(false);
  else if (Editor != nullptr)
    Repaginate();
}

void TVQEditorPrinter::SetSelectionOnly(bool On) {
  if (On == selectionOnly_) return;
  selectionOnly_ = On;
  if (Editor != nullptr) Repaginate();
}

void TVQEditorPrinter::SetOnlyVisible(bool On) {
  if (On == onlyVisible_) return;
  onlyVisible_ = On;
  if (Editor != nullptr) Repaginate();
}

// Page breaks do not depend on this option, so a repaint is enough.
void TVQEditorPrinter::SetSyntaxColoring(bool On) {
  if (On == syntaxColoring_) return;
  syntaxColoring_ = On;
  update();
}

void TVQEditorPrinter::SetDraggableMargins(bool On) {
  if (On == draggableMargins_) return;
  draggableMargins_ = On;
  update();
}

// ---- Geometry ----

void TVQEditorPrinter::SetPrinter(QPrinter* P) {
  // Null is ignored, so printer_ keeps pointing at a printer. The view stores the bare pointer,
  // and the printer must live as long as it is used here.
  if (P == nullptr || P == printer_) return;
  printer_ = P;
  UpdatePrinterMetrics();
}

// The order matters: the margin limits, the font's height in printer pixels and the fit zooms are
// all computed from geo_, so it is read first. UpdateSize runs even if the zoom stays the same,
// because a different sheet changes the preview's size by itself.
void TVQEditorPrinter::UpdatePrinterMetrics() {
  geo_ = ReadPrinterGeometry(*printer_);
  SetMargins(margins_[0], margins_[1], margins_[2], margins_[3]);
  BeginFontChange();
  {
    const plat::TScopeExit end([this] { EndFontChange(); });
    FontChanged();
  }
  UpdateFitZooms();
  UpdateSize();
}

void TVQEditorPrinter::SetMargins(double Left, double Top, double Right, double Bottom) {
  // Each margin is at least the unprintable border on its side. At 600 dpi with a printable left
  // edge at 100, asking for 0.1 inch gives 100 / 600, about 0.167. The raised value replaces the
  // requested one, so a later change of printer starts from it.
  margins_[0] = std::max(Left, static_cast<double>(geo_.PrintableLeft()) / geo_.DpiX);
  margins_[1] = std::max(Top, static_cast<double>(geo_.PrintableTop()) / geo_.DpiY);
  margins_[2] = std::max(Right, static_cast<double>(geo_.PhysicalWidth - geo_.PrintableRight()) / geo_.DpiX);
  margins_[3] = std::max(Bottom, static_cast<double>(geo_.PhysicalHeight - geo_.PrintableBottom()) / geo_.DpiY);
  UpdateTextRect();
  Repaginate();
  update();
}

// The text area in printer pixels, counted from the paper's edge and not from the printable area.
// With 600 dpi, a sheet 4960 wide and margins of 1 inch, left is 600, right is 4360 and the width
// 3760.
QRect TVQEditorPrinter::PageTextRect() const {
  const int left = RoundEven(geo_.DpiX * margins_[0]);
  const int top = RoundEven(geo_.DpiY * margins_[1]);
  const int right = RoundEven(geo_.PhysicalWidth - geo_.DpiX * margins_[2]);
  const int bottom = RoundEven(geo_.PhysicalHeight - geo_.DpiY * margins_[3]);
  // Margins loaded from elsewhere may overlap: the text keeps at least one pixel.
  return {left, top, std::max(1, right - left), std::max(1, bottom - top)};
}

void TVQEditorPrinter::UpdateTextRect() { TextRect = PageTextRect(); }

void TVQEditorPrinter::SetLineSpacing(double Factor) {
  // NaN would slip through the clamp, as its comparisons are all false, so non-finite factors are
  // refused before it.
  if (!std::isfinite(Factor)) return;
  Factor = std::clamp(Factor, kMinLineSpacing, kMaxLineSpacing);
  // Cut to one decimal; the small addend keeps 2.3 from becoming 2.2 through its binary form.
  Factor = std::trunc(Factor * 10 + 1e-9) / 10;
  // Factors are whole tenths, so two different ones lie about 0.1 apart. The tolerance treats
  // smaller differences as binary noise and avoids a needless new layout.
  if (std::fabs(Factor - lineSpacing_) <= 0.09 + 1e-9) return;
  lineSpacing_ = Factor;
  if (Editor != nullptr) {
    Editor->BeginLayoutChange();
    const plat::TScopeExit end([this] { Editor->EndLayoutChange(); });
    Editor->LayoutChanged();
  }
  UpdateTextRect();
  Repaginate();
  update();
}

void TVQEditorPrinter::FontChanged() {
  QFont f = font();
  // A font given in pixels is taken at the screen's 96 pixels per inch, so paper shows it at the same size.
  if (f.pointSizeF() <= 0) f.setPointSizeF(std::max(1, f.pixelSize()) * 72.0 / 96.0);
  // The metrics are keyed by the font's height in printer pixels: printers of other resolutions measure apart.
  const int key = std::max(1, RoundEven(f.pointSizeF() * geo_.DpiY / 72.0));
  // The editor's layout stays locked while metrics_ and measurer_ are swapped, so it cannot work
  // with a table from one font and a measurer from the other. The key for 10 points at 600 dpi is
  // 10 * 600 / 72, rounded to 83.
  if (Editor != nullptr) Editor->LockLayout();
  {
    const plat::TScopeExit unlock([this] {
      if (Editor != nullptr) Editor->UnlockLayout();
    });
    TFontMetrics* old = metrics_;
    // The new metrics are acquired before the old ones are released, so metrics_ does not point at
    // released ones in between.
    metrics_ = &PrinterFontMetrics().Acquire(f.family(), key, true);
    if (old != nullptr) old->Release();
    measurer_ = std::make_unique<TMeasurer>(f, printer_);
  }
  ResetCharWidths();
  UpdateTextRect();
  if (Editor != nullptr) Editor->LayoutChanged();
  Repaginate();
}

// Empties the tables for all 65536 UTF-16 units in each style, then measures the space at once.
// Other characters are measured later through measurer_. A style may have no overhang table, hence
// the null check.
void TVQEditorPrinter::ResetCharWidths() {
  if (metrics_ == nullptr) return;
  if (Editor != nullptr) Editor->LockLayout();
  const plat::TScopeExit unlock([this] {
    if (Editor != nullptr) Editor->UnlockLayout();
  });
  for (int s = 0; s < kFontStyleCount; ++s) {
    TFontMetricsArray& w = metrics_->Widths(s);
    TFontMetricsOverhangArray* o = metrics_->Overhangs(s);
    for (int c = 0; c < 65536; ++c) {
      w.Set(static_cast<char16_t>(c), 0);
      if (o != nullptr) o->Set(static_cast<char16_t>(c), TFontMetricsOverhangArray::NotMeasured);
    }
    ::MeasureCharWidth(w, u' ', s, *measurer_);
  }
}

// ---- Measuring on the printer ----

int TVQEditorPrinter::MeasureCharWidth(TFontMetricsArray& Table, char16_t Ch, TFontStyleIndex Style) {
  return ::MeasureCharWidth(Table, Ch, Style, *measurer_);
}

TFontMetricsArray& TVQEditorPrinter::GetWidthTable(bool Bold, bool Italic) {
  return metrics_->Widths(FontStyleIndex(Bold, Italic));
}

int TVQEditorPrinter::MeasureCharOverhang(TFontMetricsOverhangArray& Table, char16_t Ch, TFontStyleIndex Style) {
  return ::MeasureCharOverhang(Table, Ch, Style, *measurer_);
}

TFontMetricsOverhangArray* TVQEditorPrinter::GetOverhangTable(bool Bold, bool Italic) {
  return metrics_->Overhangs(FontStyleIndex(Bold, Italic));
}

QSize TVQEditorPrinter::TextExtent(std::u16string_view Text) {
  QSize s = ::TextExtent(Text, FontStyleIndex(font().bold(), font().italic()), *measurer_);
  s.setHeight(RoundEven(s.height() * lineSpacing_));
  return s;
}

int TVQEditorPrinter::TextWidth(std::u16string_view Text, TFontStyleIndex Style) {
  return ::TextWidth(*metrics_, Text, Style, *measurer_);
}

int TVQEditorPrinter::TextWidthOverhang(std::u16string_view Text, TFontStyleIndex Style, int& Overhang) {
  return ::TextWidthOverhang(*metrics_, Text, Style, *measurer_, Overhang);
}

// ---- Zoom ----

void TVQEditorPrinter::SetZoom(int Percent) {
  Percent = std::clamp(Percent, kMinZoom, kMaxZoom);
  if (Percent == zoom_) return;
  zoom_ = Percent;
  UpdateSize();
  update();
}

// Takes the room the preview may fill. The view is resized only if its zoom was following one of
// the fit zooms.
void TVQEditorPrinter::SetAvailableSize(int Width, int Height) {
  availableWidth_ = Width;
  availableHeight_ = Height;
  UpdateFitZooms();
}

void TVQEditorPrinter::UpdateFitZooms() {
  const auto fit = [](int Available, int Dpi, int Physical) {
    // At 100 percent an inch takes 96 screen pixels. For 806 available pixels and a sheet of 4800
    // at 600 dpi, this gives 800 * 600 * 100 / (4800 * 96), cut to 104. The 6 pixels held back
    // cover the 5 that PreviewSize adds. No available size gives a negative value, which the clamp
    // lifts to the least zoom.
    const double z = std::trunc((Available - 6.0) * Dpi * 100.0 / (static_cast<double>(Physical) * 96.0));
    return static_cast<int>(std::clamp(z, static_cast<double>(kMinZoom), static_cast<double>(kMaxZoom)));
  };
  // The old fit zooms are kept for comparison: a zoom equal to one of them is taken as following
  // it and moves along, while another zoom stays as chosen. If both were equal, the width wins.
  const int oldWidth = fitWidthZoom_, oldHeight = fitHeightZoom_;
  fitWidthZoom_ = fit(availableWidth_, geo_.DpiX, geo_.PhysicalWidth);
  fitHeightZoom_ = fit(availableHeight_, geo_.DpiY, geo_.PhysicalHeight);
  if (zoom_ == oldWidth)
    SetZoom(fitWidthZoom_);
  else if (zoom_ == oldHeight)
    SetZoom(fitHeightZoom_);
}

void TVQEditorPrinter::ZoomIn() {
  const int z = zoom_;
  // The next fixed step up, unless a fit zoom lies strictly between. From 75 with a fit-width zoom
  // of 90 the zoom goes to 90, and the next call goes on to 100.
  const int step = z < 50 ? 50 : z < 75 ? 75 : z < 100 ? 100 : z < 150 ? 150 : 200;
  if (fitWidthZoom_ > z && fitWidthZoom_ < step)
    SetZoom(fitWidthZoom_);
  else if (fitHeightZoom_ > z && fitHeightZoom_ < step)
    SetZoom(fitHeightZoom_);
  else
    SetZoom(step);
}

void TVQEditorPrinter::ZoomOut() {
  const int z = zoom_;
  // The mirror of ZoomIn, with the fit-height zoom tried first: from 100 with a fit-height zoom of
  // 80 it stops at 80 before 75.
  const int step = z > 150 ? 150 : z > 100 ? 100 : z > 75 ? 75 : z > 50 ? 50 : 33;
  if (fitHeightZoom_ < z && fitHeightZoom_ > step)
    SetZoom(fitHeightZoom_);
  else if (fitWidthZoom_ < z && fitWidthZoom_ > step)
    SetZoom(fitWidthZoom_);
  else
    SetZoom(step);
}

QSize TVQEditorPrinter::PreviewSize() const {
  return {RoundEven(static_cast<double>(geo_.PhysicalWidth) / geo_.DpiX * 96 * zoom_ / 100) + 5,
          RoundEven(static_cast<double>(geo_.PhysicalHeight) / geo_.DpiY * 96 * zoom_ / 100) + 5};
}

void TVQEditorPrinter::UpdateSize() { resize(PreviewSize()); }

// Converts printer pixels to screen pixels at the current zoom: at 600 dpi and 50 percent, 600
// becomes 48. PageX and PageY go the other way, up to rounding.
QPoint TVQEditorPrinter::PageToScreen(const QPoint& P) const {
  return {RoundEven(zoom_ * static_cast<double>(P.x()) * 96 / (geo_.DpiX * 100.0)),
          RoundEven(zoom_ * static_cast<double>(P.y()) * 96 / (geo_.DpiY * 100.0))};
}

QRect TVQEditorPrinter::PageRectToScreen(const QRect& R) const {
  // Corners with exclusive right and bottom edges, so that adjacent cells stay adjacent.
  const QPoint a = PageToScreen(R.topLeft()), b = PageToScreen(QPoint(R.x() + R.width(), R.y() + R.height()));
  // The size comes from the rounded corners, not from a rounded width. At 600 dpi and 100 percent,
  // cells 10 wide have edges at 0, 2 and 3, so they become 2 and 1 wide without a gap or overlap.
  return {a, QSize(b.x() - a.x(), b.y() - a.y())};
}

int TVQEditorPrinter::PageX(int X) const {
  return RoundEven(X * static_cast<double>(geo_.DpiX) * 100 / (zoom_ * 96.0));
}

int TVQEditorPrinter::PageY(int Y) const {
  return RoundEven(Y * static_cast<double>(geo_.DpiY) * 100 / (zoom_ * 96.0));
}

// ---- Pages ----

void TVQEditorPrinter::SetPage(int N) {
  // Page 0 is refused too, so page_ keeps its number while there are no pages.
  if (N == page_ || N < 1 || N > pageCount_) return;
  page_ = N;
  update();
}

void TVQEditorPrinter::Paginate() {
  const int oldCount = pageCount_;
  if (Editor == nullptr) {
    pageStarts_.assign(1, 0);
    pageCount_ = 0;
  } else {
    // The stored selection counts only with the option on. If nothing is stored, null is passed,
    // just as with the option off.
    Editor->GetPageStarts(pageStarts_, selectionOnly_ ? selection_.get() : nullptr, onlyVisible_);
    if (pageStarts_.empty()) pageStarts_.push_back(0);
    pageCount_ = static_cast<int>(std::min<size_t>(pageStarts_.size() - 1, INT32_MAX));
  }
  if (pageCount_ < page_)
    SetPage(pageCount_);
  else
    update();
  if (pageCount_ != oldCount && OnPagesChanged) OnPagesChanged(*this);
}

void TVQEditorPrinter::Repaginate() {
  if (!HandleAllocated()) return;
  // The visible lines are brought up to date first, because the page starts are computed from
  // them.
  if (Editor != nullptr) Editor->UpdateVisibleLines(avMain);
  Paginate();
}

void TVQEditorPrinter::DoDataChanged() {
  if (Editor != nullptr) Paginate();
}

// Prints the pages between From and To inclusive, both first brought into the existing range. From
// greater than To prints backwards, which is how reverse order is done.
void TVQEditorPrinter::PrintPages(int From, int To) {
  if (Editor == nullptr || pageCount_ < 1) return;
  From = std::clamp(From, 1, pageCount_);
  To = std::clamp(To, 1, pageCount_);
  const int step = To < From ? -1 : 1;
  // Steps to the first page the filter accepts: 2 to 5 with odd pages starts at 3. A single page
  // that does not match returns before a print job is opened. The step cannot pass To, since the
  // two differ by at least one.
  if (PageFilter != 0 && !PageMatches(PageFilter, From)) {
    if (From == To) return;
    From += step;
  }
  printing_ = true;
  printer_->setDocName(QString::fromStdU16String(Title));
  QPainter painter;
  bool ranToEnd = false;
  {
    // Runs on success and on exceptions alike. canvas_ must not outlive the local painter, and the
    // widths are measured anew for the preview. The preview moves to the last page only after a
    // complete run; To is already in range, so page_ is set directly.
    const plat::TScopeExit finish([&] {
      if (painter.isActive()) painter.end();
      canvas_ = nullptr;
      canvasKind_ = TCanvas::None;
      printing_ = false;
      if (ranToEnd) page_ = To;
      ResetCharWidths();
      update();
    });
    if (!painter.begin(printer_)) throw Exception(u"The printer could not start the print job.");
    ResetCharWidths();
    const QRect text = TextRect;
    clipRect_ = QRect(text.left(), 0, text.width(), geo_.PhysicalHeight);
    bool first = true;
    for (int p = From;; p += step) {
      if (PageMatches(PageFilter, p)) {
        // Beginning the painter already opens the first sheet, so a new one is requested only
        // before the second and later printed pages. Skipped pages therefore leave no blank
        // sheets.
        if (!first && !printer_->newPage()) throw Exception(u"The printer could not start a new page.");
        first = false;
        if (OnPrintPage) OnPrintPage(*this);
        painter.resetTransform();
        // The painter's origin is the corner of the printable area, while page coordinates count
        // from the paper's edge. Shifting back by the border puts the margins where the preview
        // shows them.
        painter.translate(-geo_.OffsetX, -geo_.OffsetY);
        canvas_ = &painter;
        canvasKind_ = TCanvas::Printer;
        // The last line is the one before the next page's start; the extra end entry makes this
        // work for the final page too.
        Editor->PaintLinesForPrint(pageStarts_[static_cast<size_t>(p - 1)], pageStarts_[static_cast<size_t>(p)] - 1,
                                   onlyVisible_);
        canvas_ = nullptr;
        canvasKind_ = TCanvas::None;
      }
      if (p == To) break;
    }
    ranToEnd = true;
  }
}

// ---- Settings ----

void TVQEditorPrinter::LoadSettings(const TMemIniFile& Ini, const std::u16string& Section) {
  // A missing key keeps the current value, and SetMargins still raises what was loaded to this
  // printer's limits.
  SetMargins(ReadFloat(Ini, Section, u"MarginLeft", margins_[0]), ReadFloat(Ini, Section, u"MarginTop", margins_[1]),
             ReadFloat(Ini, Section, u"MarginRight", margins_[2]),
             ReadFloat(Ini, Section, u"MarginBottom", margins_[3]));
  // The key ZoomFull selects the fit-width zoom and ZoomWidth the fit-height zoom, the same
  // pairing SaveSettings writes. An empty section therefore gives the fit-width zoom, and the
  // plain number counts only when both flags are false.
  if (Ini.ReadBool(Section, u"ZoomFull", true))
    SetZoom(fitWidthZoom_);
  else if (Ini.ReadBool(Section, u"ZoomWidth", true))
    SetZoom(fitHeightZoom_);
  else
    SetZoom(Ini.ReadInteger(Section, u"Zoom", zoom_));
  SetSyntaxColoring(Ini.ReadBool(Section, u"SyntaxColoring", syntaxColoring_));
  SetOnlyVisible(Ini.ReadBool(Section, u"OnlyVisible", onlyVisible_));
  SetLineSpacing(ReadFloat(Ini, Section, u"LineSpacing", lineSpacing_));
}

void TVQEditorPrinter::SaveSettings(TMemIniFile& Ini, const std::u16string& Section) const {
  WriteFloat(Ini, Section, u"MarginLeft", margins_[0]);
  WriteFloat(Ini, Section, u"MarginTop", margins_[1]);
  WriteFloat(Ini, Section, u"MarginRight", margins_[2]);
  WriteFloat(Ini, Section, u"MarginBottom", margins_[3]);
  // Storing whether the zoom equals a fit zoom lets the next load fit the page to the room
  // available then, instead of repeating an old percentage.
  Ini.WriteBool(Section, u"ZoomFull", zoom_ == fitWidthZoom_);
  Ini.WriteBool(Section, u"ZoomWidth", zoom_ == fitHeightZoom_);
  Ini.WriteInteger(Section, u"Zoom", zoom_);
  Ini.WriteBool(Section, u"SyntaxColoring", syntaxColoring_);
  Ini.WriteBool(Section, u"OnlyVisible", onlyVisible_);
  WriteFloat(Ini, Section, u"LineSpacing", lineSpacing_);
}

}  // namespace edsvc
