// The hex editor's geometry: font metrics, bytes per row and pane widths, painting of rows, scroll bars and
// scrolling, how the alternate view follows the main one, and conversion between points and positions.
//
// Painting happens in the window's paint: outside it, "paint these rows" only marks their rectangle for the
// window's next paint, so no bytes are read for rows that are about to be painted again anyway. A paint reads the
// bytes of the rows it paints in one read and nothing else.
#include <QPalette>
#include <algorithm>
#include <climits>

#include "editor/VQEditorWindow.h"
#include "editorviews/VQEditHex.h"
#include "editorviews/VQHexView.h"
#include "text/VQEditDataFormats.h"
#include "text/VQEditMappings8bit.h"

namespace {

// Indexed by a four-bit value; the terminating zero of the literal ends the measuring loop in
// LayoutChanged.
constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
constexpr char16_t kMiddleDot = 0x00B7;

// The first cell of byte K of a row in the hexadecimal pane.
constexpr int64_t HexCell(int64_t K) { return 3 * K + K / 8; }

}  // namespace

// ---- Metrics and layout ----

void TVQEditorHex::LayoutChanged() {
  LayoutChangePending = false;
  // Measuring needs real windows. Without the main one, or with an alternate view that has none,
  // the previous metrics stay.
  if (Window(avMain) == nullptr || (Views[avAlternate] != nullptr && Window(avAlternate) == nullptr)) return;
  TVQEditorView& w = Window(ActiveView) != nullptr ? *Window(ActiveView) : *Window(avMain);
  int width = 0;
  // The widest digit over the regular, bold and italic styles sets the cell, so that coloured runs
  // in another style stay on the same grid as plain bytes.
  for (const char16_t* d = kHexDigits; *d != 0; ++d)
    for (const auto& [bold, italic] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}})
      width = std::max(width, w.MeasureCharWidth(w.GetWidthTable(bold, italic), *d, FontStyleIndex(bold, italic)));
  CellWidth = std::max(1, width);
  // The extra width may be negative and is applied only if more than 3 pixels remain: with a width
  // of 8, -4 gives 4, while -5 would give 3 and is ignored. The line height follows the same rule.
  if (CellWidth + ExtraFontWidth > 3) CellWidth += ExtraFontWidth;
  LineHeight = std::max(1, w.TextExtent(u"0123456789ABCDEFJjYy_").height());
  if (LineHeight + ExtraFontHeight > 3) LineHeight += ExtraFontHeight;
  // Has to precede the calls below, because the room left for bytes depends on the number of
  // address digits.
  AddressDigits = AddressDigitsFor(DataSize());
  UpdateVisibleLines(avMain);
  if (Views[avAlternate] != nullptr) UpdateVisibleLines(avAlternate);
}

void TVQEditorHex::RecalcLayout() {
  // A line height of 0 means nothing has been measured yet; later calls cost nothing.
  if (LineHeight == 0) LayoutChanged();
}

// Between this and EndLayoutChange, SetExtraSpacing only stores its values, so several changes
// lead to a single layout. The state is a flag and not a counter, so these brackets don't nest.
void TVQEditorHex::BeginLayoutChange() { InLayoutChange = true; }

void TVQEditorHex::EndLayoutChange() {
  if (LayoutChangePending) LayoutChanged();
  InLayoutChange = false;
}

void TVQEditorHex::SetExtraSpacing(int32_t FontHeight, int32_t LineSpacing, int32_t FontWidth) {
  if (FontHeight == ExtraFontHeight && LineSpacing == ExtraLineSpacing && FontWidth == ExtraFontWidth) return;
  if (InLayoutChange) {
    ExtraFontHeight = FontHeight;
    ExtraLineSpacing = LineSpacing;
    ExtraFontWidth = FontWidth;
    LayoutChangePending = true;
    return;
  }
  BeginLayoutChange();
  ExtraFontHeight = FontHeight;
  ExtraLineSpacing = LineSpacing;
  ExtraFontWidth = FontWidth;
  // Outside a bracket the layout runs here at once. It also clears the pending flag, so
  // EndLayoutChange doesn't repeat it.
  LayoutChanged();
  EndLayoutChange();
}

void TVQEditorHex::SetBytesPerRow(int32_t Count) {
  if (Count == FixedBytesPerRow) return;
  // Zero or a negative count makes ComputeWidths fit the rows to the view's width again.
  FixedBytesPerRow = Count;
  RelayoutViews();
}

void TVQEditorHex::RelayoutViews() {
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (Views[v] == nullptr || !Carets[v]) continue;
    // Asked before the row length changes, since the caret's row changes with it. A caret that had
    // been scrolled out of sight is not pulled back into view.
    const bool inView = CellWidth > 0 && CaretInView(v);
    UpdateVisibleLines(v);
    if (inView) EnsureCaretVisible(v);
  }
}

int32_t TVQEditorHex::ViewCells(TAlternateView View) const {
  if (CellWidth <= 0 || Views[View] == nullptr) return 0;
  // Counts whole cells; the result is 0 until the font has been measured.
  return Views[View]->TextRect.width() / CellWidth;
}

void TVQEditorHex::SetPaperLayout(bool On) {
  if (On == PaperLayout) return;
  PaperLayout = On;
  LayoutChanged();
}

int32_t TVQEditorHex::LeadCells(TAlternateView View) const {
  return PaperLayout && View == avMain ? kPaperLeadCells : 0;
}

int TVQEditorHex::RowLeft(TAlternateView View) const {
  const int left = Views[View] != nullptr ? Views[View]->TextRect.left() : 0;
  // This is where the row's address begins. Scrolled to the right it lies left of the text area:
  // with a left edge of 4, cells of 8 and 3 cells scrolled it is -20.
  return left + (LeadCells(View) - HorzScroll[View]) * CellWidth;
}

void TVQEditorHex::ComputeWidths(TAlternateView View) {
  int32_t perRow = 0, hex = 0;
  if (FixedBytesPerRow > 0) {
    perRow = FixedBytesPerRow;
    // Three cells a byte and one more for each started group of eight: 16 bytes take 50 cells, 12
    // take 38. This count includes the two-cell gap in front of the character pane.
    hex = 3 * perRow + (perRow + 7) / 8;
  } else if (LeadCells(View) > 0) {
    // A page is as wide as it is: the rows fill it in steps of four bytes (a group of eight and a half group
    // where two groups do not fit), rather than leaving most of the line empty. Four bytes at least.
    const int32_t available = ViewCells(View) - LeadCells(View) - AddressDigits - 2;
    // With 80 cells available, 8 bytes take 33, 12 take 50 and 16 take 66, while 20 would take 83,
    // so the rows hold 16.
    perRow = 4;
    while (3 * (perRow + 4) + (perRow + 4 + 7) / 8 + (perRow + 4) <= available) perRow += 4;
    hex = 3 * perRow + (perRow + 7) / 8;
  } else {
    // 33 cells hold 8 bytes: 25 in the hexadecimal pane and 8 in the character pane.
    const int32_t available = ViewCells(View) - AddressDigits - 2;
    // 100 available cells hold three groups, so 24 bytes with a hexadecimal pane of 75 cells. A
    // view too narrow for one group still gets 8 bytes and scrolls sideways.
    perRow = available / 33 > 0 ? 8 * (available / 33) : 8;
    hex = perRow / 8 * 25;
  }
  BytesPerRow[View] = perRow;
  HexWidth[View] = hex;
  CharWidth[View] = perRow;
  RowWidth[View] = hex + perRow + AddressDigits + 2 + LeadCells(View);
  // 16 bytes with 8 address digits make a row of 76 cells; a view of 60 cells can then scroll by
  // 16. The current scroll position is cut back to the new limit.
  HorzScrollMax[View] = std::max(0, RowWidth[View] - ViewCells(View));
  HorzScroll[View] = std::min(HorzScroll[View], HorzScrollMax[View]);
}

void TVQEditorHex::UpdateVisibleLines(TAlternateView View) {
  if (LineHeight == 0 || Views[View] == nullptr || !Carets[View]) return;
  TVQEditorBaseView& view = *Views[View];
  // Counts rows that fit completely. Painting goes one row further, to the row that is cut off at
  // the bottom.
  VisibleRows[View] = std::max(1, view.TextRect.height() / std::max(1, RowPitch()));
  // The first visible byte, noted while the old row length still holds. Top row 10 at 16 bytes is
  // byte 160; at 24 bytes a row the view then goes to row 6, which contains it.
  const int64_t noted = TopRow[View] * BytesPerRow[View];
  ComputeWidths(View);
  const int64_t oldTop = TopRow[View];
  BeginUpdate();
  if (DataSize() > 0) {
    if (View == ActiveView || ViewCoupling == 0 || !Carets[avAlternate]) {
      ScrollToRow(View, noted / BytesPerRow[View]);
    } else {
      // The inactive view of a coupled pair: the leading view scrolls to where it is, and the coupling places
      // this one.
      const TAlternateView other = View == avMain ? avAlternate : avMain;
      ScrollToRow(other, TopRow[other]);
    }
  } else {
    TopRow[View] = 0;
  }
  // Scrolling repaints only when the top row changes. If it stayed, the widths may still be
  // different, so the view and its bars are refreshed here.
  if (TopRow[View] == oldTop && Window(View) != nullptr) {
    InvalidateView(View);
    UpdateScrollBars(View);
  }
  EndUpdateNoScroll();
  SetCaretClipRect(view);
}

void TVQEditorHex::AlternateLayoutChanged() {
  TVQEditorBaseView* alternate = Views[avAlternate];
  if (alternate == nullptr) return;
  if (Window(avAlternate) != nullptr && alternate->Editor == this) {
    UpdateVisibleLines(avAlternate);
  } else {
    // An alternate view without a window, or one showing another editor, can't be measured for
    // this one and takes over the main view's widths.
    RowWidth[avAlternate] = RowWidth[avMain];
    HexWidth[avAlternate] = HexWidth[avMain];
    HorzScrollMax[avAlternate] = HorzScrollMax[avMain];
  }
}

// ---- Row text ----

char16_t TVQEditorHex::ByteChar(uint8_t Byte) {
  // In EBCDIC the byte's value doesn't show whether it is a control character, so the decoded
  // character decides: byte 0x37 decodes to character 4 and shows as a dot. In the other formats
  // the byte itself is tested.
  if (EbcdicDataFormats.Contains(SingleByteDataFormat)) {
    const char16_t c = DecodeDefaultByte(Byte);
    return c < 32 ? kMiddleDot : c;
  }
  return Byte < 32 ? kMiddleDot : DecodeDefaultByte(Byte);
}

std::u16string TVQEditorHex::RowAddressText(int64_t RowStart) const {
  // The two extra cells are the gap behind the address and stay blank.
  std::u16string text(static_cast<size_t>(AddressDigits) + 2, u' ');
  auto v = static_cast<uint64_t>(RowStart);
  // Filled from the right with leading zeros: with four digits, row start 416 reads 01A0. Digits
  // that don't fit would be lost, which is why AddressDigits is derived from the buffer's size.
  for (int i = AddressDigits - 1; i >= 0; --i, v >>= 4) text[static_cast<size_t>(i)] = kHexDigits[v & 15];
  return text;
}

std::u16string TVQEditorHex::RowPaneText(TAlternateView View, const uint8_t* Bytes, int Count) const {
  const int32_t hex = HexWidth[View];
  // Starting from spaces takes care of the gaps between bytes and of the cells that a short last
  // row leaves over.
  std::u16string text(static_cast<size_t>(hex + CharWidth[View]), u' ');
  for (int k = 0; k < Count; ++k) {
    // Byte 9 goes to cells 28 and 29 of the hexadecimal pane, as 3 * 9 + 1 = 28, and to the tenth
    // cell of the character pane.
    const auto cell = static_cast<size_t>(HexCell(k));
    text[cell] = kHexDigits[Bytes[k] >> 4];
    text[cell + 1] = kHexDigits[Bytes[k] & 15];
    text[static_cast<size_t>(hex + k)] = ByteChar(Bytes[k]);
  }
  return text;
}

// ---- Painting ----

void TVQEditorHex::InvalidateView(TAlternateView View) {
  // The range from 0 to INT64_MAX marks the whole view. It is noted even while painting is off,
  // and DoEndUpdate recognises it.
  PendingFirstRow[View] = 0;
  PendingLastRow[View] = INT64_MAX;
  if (!CanPaint()) return;
  if (TVQEditorView* w = Window(View)) w->update();
}

void TVQEditorHex::PaintRows(TAlternateView View, int64_t LastRowToPaint, int64_t FirstRowToPaint) {
  int64_t first = FirstRowToPaint, last = LastRowToPaint;
  if (!CanPaint()) {
    // While painting is off, requests merge into one range covering them all; the rows in between
    // are painted too.
    PendingFirstRow[View] = std::min(PendingFirstRow[View], first);
    PendingLastRow[View] = std::max(PendingLastRow[View], last);
    return;
  }
  const int64_t top = TopRow[View], lastRow = LastRow(View);
  // Rows noted earlier join this request, but only as far as they are on screen.
  if (PendingFirstRow[View] < first) first = std::max(PendingFirstRow[View], top);
  if (PendingLastRow[View] > last) last = std::min({PendingLastRow[View], lastRow, top + VisibleRows[View]});
  // These two values form an empty range: the next min and max replace them with real rows.
  PendingFirstRow[View] = kNoPendingFirst;
  PendingLastRow[View] = -1;
  TVQEditorView* w = Window(View);
  if (w == nullptr || !Carets[View] || LineHeight == 0 || first > last) return;
  const QRect text = w->TextRect;
  const int pitch = std::max(1, RowPitch());
  // Rows far outside the view have no place on screen: limit them to one row beyond either edge.
  first = std::max(first, top - 1);
  last = std::min(last, top + VisibleRows[View] + 1);
  if (first > last) return;
  const int yTop = text.top() + static_cast<int>(first - top) * pitch;
  // Below the buffer's last row the rectangle reaches down to the edge of the text area, so that
  // remains of longer contents are cleared as well.
  const int yBottom = last < lastRow
                          ? std::min(text.top() + static_cast<int>(last - top + 1) * pitch - 1, text.bottom())
                          : text.bottom();
  const QRect clip(text.left(), yTop, text.width(), std::max(1, yBottom - yTop + 1));
  w->BeginPaintRect(clip);
  if (!w->InPaint()) {
    // Only marked: the window's paint comes back for these rows.
    w->EndPaintRect();
    return;
  }
  const THexSelectionRange& sel = *Selections[View];
  // An empty range becomes -1 to -1, which contains no offset, so the row painting needs no
  // separate test for it.
  const int64_t selLower = sel.Empty() ? -1 : sel.Lower(), selUpper = sel.Empty() ? -1 : sel.Upper();
  const bool search = View == ActiveView && !SearchRange->Empty();
  const int64_t searchLower = search ? SearchRange->Lower() : -1, searchUpper = search ? SearchRange->Upper() : -1;
  const int32_t perRow = BytesPerRow[View];
  const int64_t size = DataSize(), caretRow = Carets[View]->Offset / perRow;
  // One read covers the rows to paint, cut at the buffer's end: with 100 bytes and 16 a row, rows
  // 5 and 6 read 80 to 100.
  const int64_t readFrom = std::min(first * perRow, size), readTo = std::min((last + 1) * perRow, size);
  ByteString bytes;
  if (Data != nullptr && readTo > readFrom) Data->GetBytesBetween(bytes, readFrom, readTo);
  const TFontStyleIndex style = FontStyleIndex(w->font().bold(), w->font().italic());
  const int originX = RowLeft(View);
  const int lead = LeadCells(View) * CellWidth;
  const int addressCells = AddressDigits + 2, hex = HexWidth[View];
  int y = yTop;
  for (int64_t row = first; row <= last && row <= lastRow && y <= clip.bottom(); ++row, y += pitch) {
    const int64_t rowStart = row * perRow;
    const int64_t at = rowStart - readFrom;
    // How many of the read bytes belong to this row. In that example row 6 starts 16 bytes into a
    // read of 20 and gets 4; a row starting at the end gets none.
    const int count = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(bytes.size()) - at, 0, perRow));
    const auto* rowBytes = reinterpret_cast<const uint8_t*>(bytes.data()) + std::max<int64_t>(at, 0);
    const bool isCaretRow = row == caretRow;
    QColor background, textColor;
    w->GetHighlightColors(false, false, background, textColor, isCaretRow);
    const QPoint origin(originX, y);
    if (lead > 0) w->FillRect(QRect(originX - lead, y, lead, LineHeight), background);
    w->PaintTextSpaced(origin, QSize(CellWidth * addressCells, LineHeight), CellWidth, style, background, textColor,
                       RowAddressText(rowStart));
    RowAddressPainted(origin, View, row);
    PaintRowText(RowPaneText(View, rowBytes, count), origin, View, isCaretRow, searchUpper, searchLower, selUpper,
                 selLower, rowStart);
    // PaintRowText leaves the last two cells of the hexadecimal pane alone; this fills that gap
    // between the panes.
    w->FillRect(QRect(originX + CellWidth * (addressCells + hex - 2), y, 2 * CellWidth, LineHeight), background);
    const int rowRight = originX - lead + CellWidth * RowWidth[View];
    if (rowRight <= clip.right()) w->FillRect(QRect(rowRight, y, clip.right() - rowRight + 1, LineHeight), background);
    // The extra spacing between rows takes the row's background.
    if (pitch > LineHeight)
      w->FillRect(QRect(clip.left(), y + LineHeight, clip.width(), pitch - LineHeight), background);
  }
  if (y <= clip.bottom()) w->FillRect(QRect(clip.left(), y, clip.width(), clip.bottom() - y + 1), QColor());
  w->EndPaintRect();
}

void TVQEditorHex::PaintRowText(const std::u16string& RowText, const QPoint& Origin, TAlternateView View, bool CaretRow,
                                int64_t SearchUpper, int64_t SearchLower, int64_t SelectionUpper,
                                int64_t SelectionLower, int64_t RowStart) {
  TVQEditorView* w = Window(View);
  if (w == nullptr) return;
  const int32_t perRow = BytesPerRow[View], hex = HexWidth[View];
  const int count = static_cast<int>(std::clamp<int64_t>(DataSize() - RowStart, 0, perRow));
  const TFontStyleIndex style = FontStyleIndex(w->font().bold(), w->font().italic());
  // Both panes are cells of RowText, which starts at the hexadecimal pane.
  const int hexX = Origin.x() + CellWidth * (AddressDigits + 2);
  const int y = Origin.y();
  const int64_t caret = Carets[View]->Offset;
  auto inSel = [&](int64_t o) { return o >= SelectionLower && o < SelectionUpper; };
  auto inSearch = [&](int64_t o) { return o >= SearchLower && o < SearchUpper; };
  // FromCell serves both as the place on screen and as the index into RowText, which keeps the two
  // in step. An empty stretch is skipped, so callers may pass counts of zero.
  auto paint = [&](int64_t FromCell, int64_t Cells, int X0, const QColor& Bg, const QColor& Fg, TFontStyleIndex S) {
    if (Cells <= 0) return;
    w->PaintTextSpaced(QPoint(X0 + CellWidth * static_cast<int>(FromCell), y),
                       QSize(CellWidth * static_cast<int>(Cells), LineHeight), CellWidth, S, Bg, Fg,
                       std::u16string_view(RowText).substr(static_cast<size_t>(FromCell), static_cast<size_t>(Cells)));
  };
  QColor baseBg, baseFg;
  w->GetHighlightColors(false, false, baseBg, baseFg, CaretRow);
  // The previous segment: its background, its run's background (invalid for plain bytes) and its style.
  QColor prevBg, prevRunBg;
  TFontStyleIndex prevStyle = style;
  // Each pass paints one segment of equal look. In the row from 32 with 16 bytes, the caret at 40
  // and 36 to 44 selected, the segments start at 32, 36, 40, 41 and 44.
  for (int a = 0; a < count;) {
    const int64_t o = RowStart + a;
    THexRunStyle run;
    const bool coloured = ByteRunStyle(View, o, CaretRow, run);
    const int64_t runEnd = coloured ? std::max(run.End, o + 1) : INT64_MAX;
    int b = a + 1;
    // The caret's byte stays a segment by itself, and other segments stop in front of it.
    if (o != caret)
      while (b < count && RowStart + b != caret && RowStart + b < runEnd && inSel(RowStart + b) == inSel(o) &&
             inSearch(RowStart + b) == inSearch(o))
        ++b;
    QColor bg, fg;
    // The caret's colours win over selection and search, and those win over the colours of a run.
    // Colours the view doesn't set come from the window's palette.
    if (o == caret) {
      const auto* hexView = dynamic_cast<TVQHexView*>(w);
      bg = hexView != nullptr ? hexView->CurrentByteColor : QColor();
      fg = hexView != nullptr ? hexView->CurrentByteTextColor : QColor();
      if (!bg.isValid()) bg = w->palette().color(QPalette::Base);
      if (!fg.isValid()) fg = w->palette().color(QPalette::Text);
    } else if (inSel(o) || inSearch(o) || !coloured) {
      w->GetHighlightColors(inSel(o), inSearch(o), bg, fg, CaretRow);
    } else {
      bg = run.Background.isValid() ? run.Background : baseBg;
      fg = run.Text.isValid() ? run.Text : baseFg;
    }
    // The run's own background is kept even where selection or caret covers it, because the gap in
    // front of the next segment may have to show it.
    const QColor runBg = coloured ? (run.Background.isValid() ? run.Background : baseBg) : QColor();
    const TFontStyleIndex segmentStyle = coloured ? (style | run.Style) : style;
    if (a > 0) {
      // The gap in front of the segment: one cell, two in front of a group of 8. It keeps a background both
      // neighbours share, and an underline of both runs on through it.
      const bool bothSel = inSel(o - 1) && inSel(o), bothSearch = inSearch(o - 1) && inSearch(o);
      QColor gapBg, gapFg;
      w->GetHighlightColors(bothSel, bothSearch, gapBg, gapFg, CaretRow);
      if (prevBg == bg)
        gapBg = bg;
      else if (!bothSel && !bothSearch && prevRunBg.isValid() && prevRunBg == runBg)
        gapBg = runBg;
      // In front of byte 3 this is cell 8 alone; in front of byte 8 it is cells 23 and 24, since a
      // new group starts at 25.
      const int64_t gapFrom = HexCell(a - 1) + 2;
      if ((prevStyle & segmentStyle & kUnderlineStyle) != 0)
        paint(gapFrom, HexCell(a) - gapFrom, hexX, gapBg, QColor(Qt::black), prevStyle);
      else
        paint(gapFrom, HexCell(a) - gapFrom, hexX, gapBg, gapFg, style);
    }
    // From the first digit of byte a to the second digit of byte b - 1, so the gaps inside a
    // segment are painted along with it: bytes 4 to 7 cover cells 12 to 22.
    const int64_t firstCell = HexCell(a), lastCell = HexCell(b - 1) + 1;
    paint(firstCell, lastCell - firstCell + 1, hexX, bg, fg, segmentStyle);
    paint(hex + a, b - a, hexX, bg, fg, segmentStyle);
    prevBg = bg;
    prevRunBg = runBg;
    prevStyle = segmentStyle;
    a = b;
  }
  // Cells of bytes beyond the buffer's end (in the last row) show spaces.
  const int64_t hexFrom = count > 0 ? HexCell(count - 1) + 2 : 0;
  paint(hexFrom, hex - 2 - hexFrom, hexX, baseBg, baseFg, style);
  paint(hex + count, perRow - count, hexX, baseBg, baseFg, style);
}

void TVQEditorHex::PaintRect(const QRect& Rect, TAlternateView View) {
  TVQEditorView* w = Window(View);
  if (w == nullptr) return;
  const QRect text = w->TextRect;
  const int pitch = std::max(1, RowPitch());
  if (LineHeight > 0 && Data != nullptr && Carets[View]) {
    // Includes the partly visible row below the complete ones.
    const int64_t top = TopRow[View], lastVisible = std::min<int64_t>(LastRow(View), top + VisibleRows[View]);
    const int64_t first = top + std::max(0, Rect.top() - text.top()) / pitch;
    if (first <= lastVisible) {
      const int64_t last = std::min<int64_t>(top + std::max(0, Rect.bottom() - text.top()) / pitch, lastVisible);
      PaintRows(View, last, first);
      const int below = text.top() + static_cast<int>(last - top + 1) * pitch;
      if (below <= Rect.bottom())
        w->FillRect(QRect(Rect.left(), below, Rect.width(), Rect.bottom() - below + 1), QColor());
      return;
    }
  }
  // Reached before the layout is known, without data, or when the rectangle lies entirely below
  // the last row.
  w->FillRect(Rect, QColor());
}

void TVQEditorHex::PaintLinesForPrint(int64_t FirstLine, int64_t LastLine, bool /*OnlyVisible*/) {
  const int64_t top = TopRow[avMain];
  // PaintRows limits its rows to those near the top row, so the printed page poses as the visible
  // part. The field is set directly, which avoids the notices and repainting of real scrolling,
  // and is put back afterwards.
  TopRow[avMain] = FirstLine;
  // Rows pending for the screen must not be merged into the printed ones.
  PendingFirstRow[avMain] = kNoPendingFirst;
  PendingLastRow[avMain] = -1;
  PaintRows(avMain, LastLine, FirstLine);
  TopRow[avMain] = top;
}

void TVQEditorHex::DoEndUpdate(bool Scroll) {
  if (Window(avMain) == nullptr) return;
  for (int i = 0; i < kViewCount; ++i) {
    const auto v = static_cast<TAlternateView>(i);
    if (!Carets[v] || Window(v) == nullptr) continue;
    UpdateCaretPos(v);
    // A true result means that the view was scrolled, which has already marked it for repainting
    // as a whole.
    if (v == ActiveView && Scroll && EnsureCaretVisible(v)) continue;
    if (DataSize() == 0 || (PendingFirstRow[v] == 0 && PendingLastRow[v] == INT64_MAX)) {
      InvalidateView(v);
    } else if (PendingLastRow[v] >= 0) {
      const int64_t first = std::max(PendingFirstRow[v], TopRow[v]);
      const int64_t last = std::min({PendingLastRow[v], TopRow[v] + VisibleRows[v], LastRow(v)});
      // Cleared before the call, so PaintRows doesn't merge the unlimited range in again.
      PendingFirstRow[v] = kNoPendingFirst;
      PendingLastRow[v] = -1;
      if (first <= last) PaintRows(v, last, first);
    }
  }
  TVQLinearUndoEditor::DoEndUpdate(Scroll);
}

void TVQEditorHex::RepaintCaretLine(TAlternateView View) {
  if (DataSize() == 0 || !Carets[View]) return;
  const int64_t row = Carets[View]->Offset / BytesPerRow[View];
  if (row >= TopRow[View] && row <= TopRow[View] + VisibleRows[View]) PaintRows(View, row, row);
}

void TVQEditorHex::UpdateCaretPos(TAlternateView View) {
  if (!CanPaint() || CellWidth <= 0 || !Carets[View]) return;
  CaretRect[View] = CaretCell(*Carets[View], View);
  if (auto* w = dynamic_cast<TVQEditorView*>(Views[View])) w->SetCaretRect(CaretRect[View], false);
}

void TVQEditorHex::InvalidateOffsets(TAlternateView View, int64_t Offset1, int64_t Offset2) {
  const int64_t size = DataSize();
  // An offset at or behind the end counts as the last byte: with 32 bytes and 16 a row, offset 32
  // repaints row 1 rather than a row 2 without bytes.
  auto row = [&](int64_t o) { return (o >= size ? std::max<int64_t>(size - 1, 0) : o) / BytesPerRow[View]; };
  RepaintRows(View, row(std::min(Offset1, Offset2)), row(std::max(Offset1, Offset2)));
}

void TVQEditorHex::InvalidateRangeChange(TAlternateView View, int64_t NewUpper, int64_t NewLower, int64_t OldUpper,
                                         int64_t OldLower) {
  if (Window(View) == nullptr) return;
  // Repaints just what changed where one end stayed: growing 10 to 20 into 10 to 40 touches the
  // rows from 20 to 40. If both ends moved, the whole stretch spanning the old and the new range
  // is repainted.
  const bool newEmpty = NewUpper == NewLower, oldEmpty = OldUpper == OldLower;
  if (newEmpty) {
    if (!oldEmpty) InvalidateOffsets(View, OldLower, OldUpper);
  } else if (oldEmpty) {
    InvalidateOffsets(View, NewLower, NewUpper);
  } else if (NewLower == OldLower) {
    InvalidateOffsets(View, NewUpper, OldUpper);
  } else if (NewUpper == OldUpper) {
    InvalidateOffsets(View, NewLower, OldLower);
  } else {
    InvalidateOffsets(View, std::min(NewLower, OldLower), std::max(NewUpper, OldUpper));
  }
}

// ---- Scroll bars and scrolling ----

void TVQEditorHex::GetScrollInfo(Qt::Orientation Bar, TVQScrollInfo& Info, TAlternateView View, int& Scale) {
  // Bar positions stay within 16 bits: larger ranges are divided by a scale the caller multiplies back.
  auto scaled = [&](int64_t Last, int64_t Page, int64_t Pos) {
    // A last row of 100000 gives the scale 100000 / 32768 + 1 = 4 and a maximum of 25000; top row
    // 50000 then shows as 12500. The maximum is rounded up so that the end stays within reach.
    const int64_t scale = std::min<int64_t>(Last / 32768 + 1, INT_MAX);
    Info.Min = 0;
    Info.Max = static_cast<int>(scale == 1 ? Last : (Last + scale - 1) / scale);
    Info.Page = static_cast<int>(Page / scale);
    Info.Pos = static_cast<int>(Pos / scale);
    Info.TrackPos = Info.Pos;
    Scale = static_cast<int>(scale);
  };
  if (Bar == Qt::Vertical)
    scaled(LastRow(View), VisibleRows[View], TopRow[View]);
  else
    scaled(std::max(0, RowWidth[View] - 1), ViewCells(View), HorzScroll[View]);
}

bool TVQEditorHex::ScrollBy(uint8_t Directions, TAlternateView View, int Count, bool ToEnd, bool ByPage) {
  if (!Carets[View]) return false;
  // A count larger than the view is cut to one page. Positions outside the range are left to
  // SetHorzScroll and SetTopRow, which limit them.
  const int32_t page = ViewCells(View), rows = VisibleRows[View];
  auto lastTop = [&] { return std::max<int64_t>(0, LastRow(View) - rows + 1); };
  if (Directions & sdLeft)
    SetHorzScroll(View, ToEnd ? 0 : ByPage ? HorzScroll[View] - page : HorzScroll[View] - std::min(Count, page));
  if (Directions & sdRight)
    SetHorzScroll(View, ToEnd    ? HorzScrollMax[View]
                        : ByPage ? HorzScroll[View] + page
                                 : HorzScroll[View] + std::min(Count, page));
  if (Directions & sdUp)
    ScrollToRow(View, ToEnd ? 0 : ByPage ? TopRow[View] - rows : TopRow[View] - std::min(Count, rows));
  if (Directions & sdDown)
    ScrollToRow(View, ToEnd ? lastTop() : ByPage ? TopRow[View] + rows : TopRow[View] + std::min(Count, rows));
  // Tells whether the view could scroll further in a requested direction, not whether it has
  // moved.
  return ((Directions & sdLeft) && HorzScroll[View] > 0) ||
         ((Directions & sdRight) && HorzScroll[View] < HorzScrollMax[View]) ||
         ((Directions & sdUp) && TopRow[View] > 0) || ((Directions & sdDown) && TopRow[View] < lastTop());
}

void TVQEditorHex::SetHorzScroll(TAlternateView View, int32_t X) {
  X = std::clamp(X, 0, std::max(0, HorzScrollMax[View]));
  if (X == HorzScroll[View]) return;
  HorzScroll[View] = X;
  Scrolled(View);
}

void TVQEditorHex::Scrolled(TAlternateView View) {
  if (Window(View) != nullptr) InvalidateView(View);
  UpdateCaretPos(View);
  UpdateScrollBars(View);
  ViewScrolled(View);
}

void TVQEditorHex::SetTopRow(TAlternateView View, int64_t Row) {
  // The last row may not rise above the bottom of the view: with last row 99 and 20 visible rows
  // the top row ends at 80. Fewer rows than fit would give a negative limit, so the maximum with 0
  // comes last.
  Row = std::max<int64_t>(0, std::min(Row, LastRow(View) - VisibleRows[View] + 1));
  if (Row == TopRow[View]) return;
  TopRow[View] = Row;
  Scrolled(View);
}

void TVQEditorHex::ScrollToRow(TAlternateView View, int64_t Row) {
  SetTopRow(View, Row);
  // The coupled view is moved through SetTopRow and not through this method, so the two views
  // don't keep answering each other.
  FollowCoupled(View);
}

void TVQEditorHex::FollowCoupled(TAlternateView Leader) {
  if (!Carets[avAlternate] || ViewCoupling == 0) return;
  const int64_t mainBytes = BytesPerRow[avMain], coupled = std::max(1, CoupledBytesPerRow);
  // Kind 1 lets the alternate view go on where the main one ends. Main top row 10 with 20 visible
  // rows of 16 bytes ends at byte 480, which is row 60 at 8 bytes a row; backwards, 60 * 8 / 16 -
  // 20 gives 10 again.
  if (ViewCoupling == 1) {
    if (Leader == avMain)
      SetTopRow(avAlternate, (TopRow[avMain] + VisibleRows[avMain]) * mainBytes / coupled);
    else
      SetTopRow(avMain, TopRow[avAlternate] * coupled / mainBytes - VisibleRows[avMain]);
  } else if (ViewCoupling == 2) {
    // Kind 2 keeps the tops a fixed number of bytes apart: at a distance of 160, main row 10 of 16
    // bytes puts an alternate view of 8 bytes a row at row 40.
    if (Leader == avAlternate)
      SetTopRow(avMain, (TopRow[avAlternate] * coupled - CoupledDistance) / mainBytes);
    else
      SetTopRow(avAlternate, (TopRow[avMain] * mainBytes + CoupledDistance) / coupled);
  }
}

void TVQEditorHex::SetViewCoupling(uint8_t Kind) {
  if (Kind == ViewCoupling) return;
  ViewCoupling = Kind;
  if (!Carets[avAlternate]) return;
  // Kind 1 brings the views together at once, led by the active one. Kind 2 moves nothing and
  // takes the present distance as the one to keep.
  if (Kind == 1)
    FollowCoupled(ActiveView);
  else if (Kind == 2)
    CoupledDistance = TopRow[avAlternate] * CoupledBytesPerRow - TopRow[avMain] * BytesPerRow[avMain];
}

bool TVQEditorHex::CaretInView(TAlternateView View) {
  if (!Carets[View]) return false;
  const int64_t row = Carets[View]->Offset / BytesPerRow[View];
  return row >= TopRow[View] && row <= TopRow[View] + VisibleRows[View] - 1;
}

bool TVQEditorHex::EnsureCaretVisible(TAlternateView View) {
  if (!Carets[View] || Views[View] == nullptr) return false;
  // The old positions are compared at the end, because a requested scroll may be limited to no
  // movement; DoEndUpdate relies on the answer.
  const int64_t oldTop = TopRow[View];
  const int32_t oldX = HorzScroll[View];
  // Scrolls no further than needed: a caret above becomes the top row, one below the bottom row.
  // With 20 visible rows, row 50 leads to top row 31.
  const int64_t row = Carets[View]->Offset / BytesPerRow[View];
  if (row < TopRow[View])
    ScrollToRow(View, row);
  else if (row >= TopRow[View] + VisibleRows[View])
    ScrollToRow(View, row - VisibleRows[View] + 1);
  if (CellWidth > 0) {
    const QRect cell = CaretCell(*Carets[View], View), text = Views[View]->TextRect;
    // Goes kHorzScrollStep cells beyond what is needed, so that moving on along the row doesn't
    // scroll at every step.
    if (cell.left() > text.left() && cell.right() > text.right())
      SetHorzScroll(View, HorzScroll[View] + (cell.right() - text.right()) / CellWidth + kHorzScrollStep);
    else if (cell.left() <= text.left())
      SetHorzScroll(View, HorzScroll[View] + (cell.left() - text.left()) / CellWidth - kHorzScrollStep);
  }
  return TopRow[View] != oldTop || HorzScroll[View] != oldX;
}

void TVQEditorHex::CenterCaret(bool OnlyWhenHidden) {
  const TAlternateView v = ActiveView;
  const int64_t row = Carets[v]->Offset / BytesPerRow[v];
  if (OnlyWhenHidden && row >= TopRow[v] && row <= TopRow[v] + VisibleRows[v] - 1) return;
  const int rows = Views[v] != nullptr ? Views[v]->TextRect.height() / std::max(1, RowPitch()) : VisibleRows[v];
  // Near the start of the buffer this is negative, for instance 3 - 10, and SetTopRow limits it to
  // 0.
  ScrollToRow(v, row - rows / 2);
}

// ---- Points and positions ----

QRect TVQEditorHex::CaretCell(const THexCaretPos& Caret, TAlternateView View) const {
  const QRect text = Views[View] != nullptr ? Views[View]->TextRect : QRect();
  const int32_t perRow = BytesPerRow[View];
  const int64_t column = Caret.Offset % perRow;
  // Rows far off screen are kept a little beyond its edges rather than overflowing the pixel range.
  const int64_t rowsDown = std::clamp<int64_t>(Caret.Offset / perRow - TopRow[View], -(1 << 16), 1 << 16);
  // For offset 37 with 16 bytes a row and 8 address digits the column is 5: the first digit is in
  // cell 10 + 15 = 25, the second in 26, and the character in 10 + 50 + 5 = 65.
  int64_t cells = AddressDigits + 2;
  if (Caret.InHexPane)
    cells += HexCell(column) + (Caret.SecondNibble ? 1 : 0);
  else
    cells += HexWidth[View] + column;
  const int left = RowLeft(View) + CellWidth * static_cast<int>(cells);
  const int top = text.top() + static_cast<int>(rowsDown) * RowPitch();
  return QRect(left, top, CellWidth, LineHeight);
}

void TVQEditorHex::PointFromPos(const TCaretPos& Pos, TAlternateView View, QPoint& Point) {
  if (!Carets[View]) return;
  if (const auto* hex = dynamic_cast<const THexCaretPos*>(&Pos)) {
    Point = CaretCell(*hex, View).topLeft();
    return;
  }
  // A position of another kind doesn't name a pane or a digit, so those come from the view's
  // caret.
  THexCaretPos at = *Carets[View];
  at.Offset = OffsetOf(Pos);
  Point = CaretCell(at, View).topLeft();
}

TCaretPosPtr TVQEditorHex::PosFromPoint(int X, int Y, bool /*Free*/, bool Exact, TAlternateView View) {
  if (Views[View] == nullptr || !Carets[View] || CellWidth <= 0 || LineHeight <= 0) return nullptr;
  const QRect text = Views[View]->TextRect;
  // With Exact a point that hits no position yields null; otherwise it is drawn to the nearest
  // row, cell or offset.
  if (Y < text.top() || Y > text.bottom()) {
    if (Exact) return nullptr;
    Y = std::clamp(Y, text.top(), text.bottom());
  }
  int64_t row = std::min<int64_t>(TopRow[View] + (Y - text.top()) / RowPitch(), TopRow[View] + VisibleRows[View]);
  if (row > LastRow(View)) {
    if (Exact) return nullptr;
    row = LastRow(View);
  }
  int64_t cell = (X - text.left()) / CellWidth + HorzScroll[View] - AddressDigits - 2;
  if (cell < 0) {
    if (Exact) return nullptr;
    cell = 0;
  }
  const int32_t perRow = BytesPerRow[View], hex = HexWidth[View];
  bool inHex = true, second = false;
  int64_t byte = 0;
  if (cell < hex - 2) {
    // A group of eight takes 25 cells, and a gap counts towards the byte behind it. Cell 28 has k
    // = 3 and gives byte 1 + 8 = 9, first digit; cell 24 gives 25 / 3 = 8, the first byte of the
    // next group.
    const int64_t k = cell % 25;
    byte = (k + 1) / 3 + (cell / 25) * 8;
    second = k % 3 == 1;
  } else if (cell == hex - 2) {
    // The cell right behind the last digit still counts as that digit, so a near miss doesn't jump
    // to the next row.
    byte = perRow - 1;
    second = true;
  } else {
    inHex = false;
    int64_t column = cell - hex;
    if (column < 0) {
      if (Exact) return nullptr;
      column = 0;
    }
    if (column > perRow && Exact) return nullptr;
    byte = std::min<int64_t>(column, perRow - 1);
  }
  int64_t offset = row * perRow + byte;
  // An offset equal to the size is allowed, as the place behind the last byte. Points further on
  // are drawn back to it, on the first digit, since no byte stands there.
  if (offset > DataSize()) {
    if (Exact) return nullptr;
    offset = DataSize();
    second = false;
  }
  return std::make_unique<THexCaretPos>(inHex, second, offset);
}

void TVQEditorHex::CaretToPoint(int X, int Y) {
  const TAlternateView v = ActiveView;
  if (Views[v] == nullptr || CellWidth <= 0 || LineHeight <= 0) return;
  const QRect text = Views[v]->TextRect;
  Y = std::clamp(Y, text.top(), text.bottom());
  const int64_t row =
      std::min<int64_t>({TopRow[v] + (Y - text.top()) / RowPitch(), TopRow[v] + VisibleRows[v], LastRow(v)});
  const int64_t cell = std::max<int64_t>(0, (X - text.left()) / CellWidth + HorzScroll[v] - AddressDigits - 2);
  const int32_t perRow = BytesPerRow[v], hex = HexWidth[v];
  // Unlike PosFromPoint, the gap behind the last byte leads to the start of the next row: with 16
  // bytes a row, cell 48 has k = 23 and gives 24 / 3 + 8 = 16. The character pane allows the same
  // with column perRow.
  if (cell < hex) {
    const int64_t k = cell % 25;
    MoveCaret(true, k % 3 == 1, v, row * perRow + (k + 1) / 3 + (cell / 25) * 8);
  } else {
    MoveCaret(false, false, v, row * perRow + std::clamp<int64_t>(cell - hex, 0, perRow));
  }
}

bool TVQEditorHex::GetSelectionRect(TAlternateView View, QRect& Rect) {
  if (!Selections[View] || Selections[View]->Empty() || Views[View] == nullptr) return false;
  const THexSelectionRange& sel = *Selections[View];
  const int32_t perRow = BytesPerRow[View];
  const QRect topLeft = CaretCell(THexCaretPos(true, false, sel.Lower()), View);
  // Upper is exclusive, so the last selected byte is the one before it. Within a single row the
  // rectangle runs from the first digit in the hexadecimal pane to the last character in the other
  // pane.
  const QRect bottomRight = CaretCell(THexCaretPos(false, false, sel.Upper() - 1), View);
  Rect = QRect(topLeft.topLeft(), bottomRight.bottomRight());
  // Over several rows the corners alone could miss selected bytes further left or right, so the
  // rectangle takes the full width of the pane that holds the caret.
  if (sel.Lower() / perRow != (sel.Upper() - 1) / perRow) {
    const bool hexPane = Carets[View]->InHexPane;
    const int left = RowLeft(View) + CellWidth * (AddressDigits + 2 + (hexPane ? 0 : HexWidth[View]));
    Rect.setLeft(left);
    // The right edge of a QRect belongs to it, hence one pixel less.
    Rect.setRight(left + CellWidth * (hexPane ? HexWidth[View] : perRow) - 1);
  }
  return true;
}

void TVQEditorHex::GetPageStarts(std::vector<int64_t>& List, const TSelectionRange* Selection, bool /*OnlyVisible*/) {
  const int64_t perRow = BytesPerRow[avMain], size = DataSize();
  int64_t first = 0, end = 0;
  int64_t start = 0, stop = 0;
  if (Selection != nullptr) RangeOffsets(*Selection, start, stop);
  // An empty selection counts as none, and the whole buffer is taken.
  if (Selection != nullptr && start != stop) {
    first = std::min(start, stop) / perRow;
    // Rounded up to include a partly selected last row: 40 to 100 with 16 bytes a row gives rows 2
    // up to but not including 7.
    end = (std::max(start, stop) + perRow - 1) / perRow;
  } else if (size > 0) {
    end = (size + perRow - 1) / perRow;
  }
  List.clear();
  List.push_back(first);
  const int64_t rows = std::max(1, VisibleRows[avMain]);
  for (int64_t r = first + rows; r < end; r += rows) List.push_back(r);
  // The list closes with the row behind the last page, so it has one entry more than there are
  // pages: rows 2 to 7 at three a page give 2, 5 and 7. An empty buffer gives 0 twice.
  List.push_back(end);
}
