// The printer view: an editor window that lays an editor's text out on printer pages. It measures on the
// printer (the printer cache of font metrics), so the editor wraps and paginates as the paper demands; it paints
// one page scaled onto its own widget for the preview, with margin guides the mouse can drag, and prints ranges of
// pages through the same painting primitives, so the preview shows exactly what is printed.
//
// Page geometry is in page pixels: printer pixels of the whole sheet, origin at its top-left corner. The printer
// draws from the corner of its printable area, so everything printed is shifted by the unprintable border.
// Preview pixels assume 96 pixels per inch at zoom 100.
//
// The view does not own its editor: the caller attaches a copy made for it (CloneForView) and detaches it with
// SetEditor(nullptr) before freeing it.
#pragma once

#include <QFont>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/VQEditorWindow.h"

class QPainter;
class QPrinter;
class TMemIniFile;

namespace edsvc {

// The printer that printer views use unless they are given another: one per process, PDF output until a printer
// setup dialog chooses a real one.
QPrinter& ApplicationPrinter();
// True when the system lists no printer (the callers then show a message instead of the preview).
bool NoPrinterInstalled();

// The colours a text piece is printed in. Without colouring, and for the window colours, paper is white and text
// black; a text colour equal to its background would vanish, so it prints black too. Window and WindowText are
// the colours that stand for "the default" (the view's palette).
void PrintColors(bool SyntaxColoring, const QColor& Background, const QColor& Text, const QColor& Window,
                 const QColor& WindowText, QColor& PrintBackground, QColor& PrintText);

// What the view reads of a printer, in device pixels.
struct TPrinterGeometry {
  int DpiX = 96, DpiY = 96;
  int PhysicalWidth = 816, PhysicalHeight = 1056;  // the sheet
  int OffsetX = 0, OffsetY = 0;                    // the unprintable border at the left and the top
  int PrintableWidth = 816, PrintableHeight = 1056;
  int PrintableLeft() const { return OffsetX; }
  int PrintableTop() const { return OffsetY; }
  int PrintableRight() const { return OffsetX + PrintableWidth; }
  int PrintableBottom() const { return OffsetY + PrintableHeight; }
};
TPrinterGeometry ReadPrinterGeometry(QPrinter& Printer);

// Margin codes of dragging and hovering.
enum TPrintMargin : int { pmNone = 0, pmLeft = 1, pmTop = 2, pmRight = 3, pmBottom = 4 };

class TVQEditorPrinter : public TVQEditorView {
 public:
  using TPrinterEvent = std::function<void(TVQEditorPrinter& Sender)>;

  static constexpr int kMinZoom = 33, kMaxZoom = 200;
  static constexpr double kMinLineSpacing = 0.8, kMaxLineSpacing = 5.0;

  explicit TVQEditorPrinter(QWidget* Parent = nullptr);
  ~TVQEditorPrinter() override;

  std::u16string Title;           // the print job's document name
  uint8_t PageFilter = 0;         // 0 all pages, 1 odd pages only, 2 even pages only
  TPrinterEvent OnMarginChanged;  // after a margin drag ends
  TPrinterEvent OnPrintPage;      // before each printed page
  TPrinterEvent OnPagesChanged;   // pagination gave another page count
  // Mouse moves over the view, after the view's own handling (the preview scrolls with the middle button).
  std::function<void(TVQEditorPrinter& Sender, QMouseEvent& Event)> OnMouseMoved;

  // ---- The editor and what is printed.
  // Attaches the editor shown (nothing when it is attached already). A selection of the editor is copied and
  // cleared in the editor, so that it is not painted. A text editor that does not wrap is made to wrap at the
  // text width: unwrapped lines would run off the paper (and such an editor has no pages).
  void SetEditor(TVQViewableEditor* E);
  const TSelectionRange* Selection() const { return selection_.get(); }
  void SetSelection(const TSelectionRange* Range);
  bool SelectionOnly() const { return selectionOnly_; }
  void SetSelectionOnly(bool On);
  bool OnlyVisible() const { return onlyVisible_; }
  void SetOnlyVisible(bool On);
  bool SyntaxColoring() const { return syntaxColoring_; }
  void SetSyntaxColoring(bool On);
  bool DraggableMargins() const { return draggableMargins_; }
  void SetDraggableMargins(bool On);

  // ---- Page layout.
  double MarginLeft() const { return margins_[0]; }
  double MarginTop() const { return margins_[1]; }
  double MarginRight() const { return margins_[2]; }
  double MarginBottom() const { return margins_[3]; }
  // Inches; each raised to the unprintable border.
  void SetMargins(double Left, double Top, double Right, double Bottom);
  double LineSpacing() const { return lineSpacing_; }
  // Limited to 0.8 .. 5 and cut to one decimal; a change of 0.09 or less is none.
  void SetLineSpacing(double Factor);
  const TPrinterGeometry& Geometry() const { return geo_; }
  QPrinter* Printer() const { return printer_; }
  void SetPrinter(QPrinter* P);
  // Rereads the printer (after a printer setup dialog).
  void UpdatePrinterMetrics();
  // The text rectangle from the margins, in page pixels.
  QRect PageTextRect() const;

  // ---- Zoom and preview area.
  int Zoom() const { return zoom_; }
  void SetZoom(int Percent);
  void ZoomIn();
  void ZoomOut();
  int FitWidthZoom() const { return fitWidthZoom_; }
  int FitHeightZoom() const { return fitHeightZoom_; }
  // The preview area's client size; the fit zooms follow it.
  void SetAvailableSize(int Width, int Height);
  QPoint PageToScreen(const QPoint& P) const;
  QRect PageRectToScreen(const QRect& R) const;
  // The margin guide at a point of the view (TPrintMargin).
  int MarginAtPoint(const QPoint& P) const;
  int DragMargin() const { return dragMargin_; }
  // "%.2f cm; %.2f in".
  static QString MarginHintText(double Inches);
  QString MarginHint() const { return hint_; }

  // ---- Pages.
  int Page() const { return page_; }
  void SetPage(int N);
  int PageCount() const { return pageCount_; }
  // First line of each page and one entry after the last page.
  const std::vector<int64_t>& PageStarts() const { return pageStarts_; }
  void Paginate();
  void Repaginate();
  bool Printing() const { return printing_; }
  // Prints pages From to To (downwards when To is less than From) on the printer, as one job.
  void PrintPages(int From, int To);

  // ---- Settings: the margins, the zoom ("ZoomFull": the fit-width zoom, "ZoomWidth": the fit-height zoom),
  // colouring, folded lines and line spacing.
  void LoadSettings(const TMemIniFile& Ini, const std::u16string& Section);
  void SaveSettings(TMemIniFile& Ini, const std::u16string& Section) const;

  // ---- The window's measuring and painting, on the printer or mapped into the preview.
  void UpdateTextRect() override;
  int MeasureCharWidth(TFontMetricsArray& Table, char16_t Ch, TFontStyleIndex Style) override;
  TFontMetricsArray& GetWidthTable(bool Bold, bool Italic) override;
  int MeasureCharOverhang(TFontMetricsOverhangArray& Table, char16_t Ch, TFontStyleIndex Style) override;
  TFontMetricsOverhangArray* GetOverhangTable(bool Bold, bool Italic) override;
  // The line height: the extent in the font's style and in italic, times the line spacing.
  QSize TextExtent(std::u16string_view Text) override;
  int TextWidth(std::u16string_view Text, TFontStyleIndex Style) override;
  int TextWidthOverhang(std::u16string_view Text, TFontStyleIndex Style, int& Overhang) override;
  void GetHighlightColors(bool Selected, bool InSearchRange, QColor& Background, QColor& Text,
                          bool IsActiveLine) override;
  void FillRect(const QRect& Rect, const QColor& Color) override;
  void PaintMarginLine(int) override {}
  void PaintPageBreak(int) override {}
  void PaintText(const QPoint& Pos, const QSize& Size, TFontStyleIndex Style, const QColor& Background,
                 const QColor& TextColor, std::u16string_view Text) override;
  void PaintGlyph(const QPoint& Pos, const QSize& Size, const QColor& Background, const QColor& TextColor,
                  int Index) override;
  void PaintTextSpaced(const QPoint& Pos, const QSize& Size, int UnitWidth, TFontStyleIndex Style,
                       const QColor& Background, const QColor& TextColor, std::u16string_view Text) override;
  void PaintTextDx(const QPoint& Pos, const QSize& Size, int UnitWidth, TFontStyleIndex Style, const QColor& Background,
                   const QColor& TextColor, std::u16string_view Text) override;
  void PaintGlyphPieces(const QRect& Row, const std::vector<TGlyphPiece>& Pieces) override;
  void BeginPaintRect(const QRect& Rect) override;
  void EndPaintRect() override;
  bool InPaint() const override { return canvas_ != nullptr; }
  void SetCaretRect(const QRect&, bool) override {}
  void DoCaretMoved() override {}
  void DoScrolled() override {}
  void DoSelectionMoved() override {}
  void DoDataChanged() override;
  void DoModeChanged() override {}
  bool DoProgressStart(int, int, bool, bool) override { return false; }
  bool DoProgressUpdate(int) override { return true; }
  void DoProgressStop() override {}
  // The preview's size: the sheet at the zoom plus a 5-pixel shadow.
  QSize PreviewSize() const;

 protected:
  TVQViewableEditor* CreateEditor() override { return nullptr; }
  void DestroyEditor() override {}
  void paintEvent(QPaintEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  bool event(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;

 private:
  class TMeasurer;
  enum class TCanvas { None, Preview, Printer };

  void FontChanged();
  void ResetCharWidths();
  void UpdateFitZooms();
  void UpdateSize();
  void ShowMarginHint(double Inches, const QPoint& At);
  void HideMarginHint();
  // One text piece: Advances (page pixels per code unit) place the characters; empty: the font's own.
  void DrawPiece(const QPoint& Pos, const QSize& Size, TFontStyleIndex Style, const QColor& Background,
                 const QColor& TextColor, std::u16string_view Text, const std::vector<int>& Advances, bool ClipToText);
  // The font of a style on the canvas in use (printer resolution, or scaled to the zoom).
  QFont CanvasFont(TFontStyleIndex Style) const;
  int PageX(int X) const;  // a preview x in page pixels
  int PageY(int Y) const;

  QPointer<QPrinter> printerGuard_;
  QPrinter* printer_ = nullptr;
  TPrinterGeometry geo_;
  TFontMetrics* metrics_ = nullptr;
  std::unique_ptr<TMeasurer> measurer_;
  std::unique_ptr<TSelectionRange> selection_;
  std::vector<int64_t> pageStarts_{0};
  double margins_[4] = {1, 1, 1, 1};
  double lineSpacing_ = 1.0;
  int zoom_ = 85, fitWidthZoom_ = 65, fitHeightZoom_ = 85;
  int availableWidth_ = 0, availableHeight_ = 0;
  int page_ = 1, pageCount_ = 0;
  int dragMargin_ = pmNone, hoverMargin_ = pmNone;
  bool selectionOnly_ = false, onlyVisible_ = false, syntaxColoring_ = true, draggableMargins_ = false;
  bool printing_ = false;
  QRect clipRect_;  // page pixels: where text may be drawn
  QString hint_;
  // The canvas the primitives draw on while a page is painted; null outside painting.
  QPainter* canvas_ = nullptr;
  TCanvas canvasKind_ = TCanvas::None;
  int paintDepth_ = 0;
};

}  // namespace edsvc
