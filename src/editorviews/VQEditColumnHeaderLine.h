// The column header line of the code editor: text converted from spreadsheets comes with a list of column headers
// (TVQEditorColumnHeader). TVQEditorColumnHeaders shows their captions in a strip above the text, can number the
// columns after them like a ruler, uses their columns as tab stops, draws a vertical marker through the text at the
// column of a header that asks for one, and selects whole columns when the user drags in the strip.
//
// The header line exists only for fixed-pitch text: with a proportional font the strip stays blank and dragging in
// it does nothing. The strip is the text editor's top margin (TopMargin): one line height plus the line spacing
// while the ruler interval is not 0, so every line position of the text editor already lies below it.
//
// Headers at columns outside 0..kMaxHeaderColumn are kept in the list but take no part in the line, the tab stops
// or the markers: a damaged header file must not make the line allocate gigabytes of fill characters.
//
// Files: VQEditColumnHeaderLine.cpp (state, the line's text, painting), VQEditColumnHeaderMouse.cpp (dragging).
#pragma once

#include <QRect>
#include <cstdint>
#include <string>

#include "editorviews/VQEditorSyntax.h"
#include "primitives/VQEditColumnHeaders.h"

class TVQEditorColumnHeaders : public TVQEditorSyntax {
 public:
  // Headers at higher columns are ignored.
  static constexpr int32_t kMaxHeaderColumn = 1000000;
  // The ruler numbering kept in the header line reaches this column at most; further right it is drawn without
  // being stored.
  static constexpr int64_t kMaxStoredRuler = 1000000;
  static constexpr char16_t kFillChar = u'\u00B7', kFullWidthFillChar = u'\u30FB';

  explicit TVQEditorColumnHeaders(TVQEditorBaseView* MainView);
  ~TVQEditorColumnHeaders() override;

  // ---- State.
  // Clones of the headers last given.
  const TVQEditorColumnHeaderList& ColumnHeaders() const { return headers_; }
  // The line's text from column 0: captions with fill characters between them, extended by the ruler numbering as
  // far as the line has been painted.
  const std::u16string& HeaderLine() const { return headerLine_; }
  // 0: no header line; -1: captions only; N > 0: captions, then the columns after them numbered every N columns.
  int ColumnRuler() const { return ruler_; }
  // The number of column 0 in the ruler numbering.
  int RulerOrigin = 1;
  // The strip's height: one line height plus the line spacing while the ruler interval is not 0.
  int HeaderLineHeight() const;
  // The strip of View in window coordinates (empty without a header line).
  QRect HeaderStrip(TAlternateView View) const;
  // A column drag started in the strip and has not ended.
  bool HeaderDragging() const { return dragStart_ >= 0; }

  // ---- Operations.
  // Takes clones of List (null: no headers); nothing when List is this editor's own list. With a header line the
  // line is built again and both views repaint.
  void SetColumnHeaders(const TVQEditorColumnHeaderList* List);
  // Shows (Interval != 0) or removes the header line; the text area shrinks or grows by the strip's height.
  void SetColumnRuler(int Interval);
  // The tab stops become the headers' columns in list order, the last stop the last one's (none without headers).
  void UpdateTabStops();
  // Builds the header line's text afresh from the headers.
  void BuildHeaderLine();
  // Draws the markers of the headers with FullMarker whose x lies inside Rect (the view being painted).
  void PaintFullMarkers(const QRect& Rect);
  // Copies the headers, the header line and the ruler to the editor of another view of the same text.
  void CopyHeadersTo(TVQEditorColumnHeaders& Other) const;

  // ---- Overrides.
  // The strip's height becomes the text editor's top margin.
  void ApplyFontMetrics() override;
  // Paints the header strip of the view being painted (PaintView).
  void PaintColumnHeaders() override;
  // The strip first when Rect reaches into it, then the lines below.
  void PaintRect(const QRect& Rect, TAlternateView View) override;
  // Rectangles without text: the margin in the margin colour, the rest in the view colour, markers over it.
  void PaintBlankRect(const QRect& Rect, TAlternateView View) override;
  // Markers over the painted lines.
  void PaintLineEnd(const QRect& Rect) override;
  bool MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool MouseMove(TShiftState Shift, int X, int Y) override;
  bool MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 protected:
  // The column drag in the header strip; each reports whether it handled the event. A derived editor runs these
  // before its own mouse handling.
  bool HeaderMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  bool HeaderMouseMove(TShiftState Shift, int X, int Y);
  bool HeaderMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);

 private:
  char16_t FillChar() const { return FullWidth ? kFullWidthFillChar : kFillChar; }
  // The ruler text of columns From..From+Count-1 (From at or after the captions' end).
  std::u16string RulerText(int64_t From, int64_t Count) const;
  // The header line's text is at least Columns long where the ruler numbers the columns (stored up to
  // kMaxStoredRuler).
  void ExtendHeaderLine(int64_t Columns);
  // The column under x in View (not below 0), with half a column added when the caret stands between characters.
  int ColumnAtX(int X, TAlternateView View) const;
  // The header is placed in the line, tab stops and markers.
  static bool UsableHeader(const TVQEditorColumnHeader& H) { return H.Col >= 0 && H.Col <= kMaxHeaderColumn; }

  TVQEditorColumnHeaderList headers_;
  std::u16string headerLine_;
  int64_t captionsEnd_ = 0;     // where the captions end in the line; the ruler numbering starts there
  bool lineFullWidth_ = false;  // the line was built with full-width forms
  int ruler_ = 0;
  // The drag: its start column (-1: none), the last column selected (-1: none yet), its view and lines (first -1:
  // every line).
  int dragStart_ = -1, dragLast_ = -1, dragFirstLine_ = -1, dragLastLine_ = -1;
  TAlternateView dragView_ = avMain;
};
