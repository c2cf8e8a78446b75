// The interactive editor window (see VQEditorWindow.h).
#include "editor/VQEditorWindow.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "editor/UndoBase.h"
#include "platform/scopeguard.h"

namespace {

// The first of the printable ASCII characters drawn as glyphs (the space; the last is the tilde).
constexpr char16_t kFirstGlyphChar = u' ';

}  // namespace

// Sets up the window without an editor: CreateEditor is pure virtual here, so the model comes
// later through InitEditor, and the metrics and measurer are built first because the editor's
// layout measures through them. Middle-button scrolling and auto-scroll tick repeatedly, while the
// locked-paint timer fires once and is started again as long as the paint stays blocked.
TVQEditorView::TVQEditorView(QWidget* Parent) : TVQEditorBaseView(Parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  // With this attribute Qt doesn't erase the background before a paint. PaintArea therefore has to
  // fill the margins itself, and in return it can leave old text on screen while the editor is
  // locked.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setAcceptDrops(true);
  setCursor(EditorCursor(DefaultCursor));
  AutoScrollTimer.setInterval(kAutoScrollInterval);
  connect(&AutoScrollTimer, &QTimer::timeout, this, [this] { AutoScrollTick(); });
  connect(&MiddleScrollTimer, &QTimer::timeout, this, [this] { MiddleScrollTick(); });
  lockedPaintTimer_.setSingleShot(true);
  lockedPaintTimer_.setInterval(kAutoScrollInterval);
  connect(&lockedPaintTimer_, &QTimer::timeout, this, [this] { RetryLockedPaint(); });
  SetScrollBars(ssVertical);
  UpdateFontMetrics();
}

// The carets are not owned and may outlive the window, so both slots have the callback and painter
// that lead back here cleared before Detach. The shared metrics are released last.
TVQEditorView::~TVQEditorView() {
  AutoScrollTimer.stop();
  MiddleScrollTimer.stop();
  for (QPointer<TVQCaret>* slot : {&caret_, &ghost_}) {
    // QPointer turns null by itself when a caret was destroyed earlier, so such a slot is skipped.
    if (*slot == nullptr) continue;
    if (auto* painted = dynamic_cast<TVQCaretPainted*>(slot->data())) {
      painted->RepaintCallback = nullptr;
      painted->Painter = nullptr;
    }
    (*slot)->Detach();
    *slot = nullptr;
  }
  if (metrics_ != nullptr) metrics_->Release();
}

// Call this once the derived object is fully constructed, since it relies on the overridden
// factory. If the factory returns null the window stays usable as an empty one: painting just
// fills the background.
void TVQEditorView::InitEditor() {
  Editor = CreateEditor();
  if (Editor != nullptr) Editor->Views[ViewIndex] = this;
}

// ---- Carets ----

void TVQEditorView::ForEachCaret(const std::function<void(TVQCaret&)>& F) {
  if (caret_ != nullptr) F(*caret_);
  if (ghost_ != nullptr) F(*ghost_);
}

// Puts C into Slot, which is a reference to caret_ or ghost_, and passes null to empty it. The old
// caret is hidden and unhooked before C is wired up, and C takes over the clip rectangle, the
// position and, for the main caret, the visibility.
void TVQEditorView::Attach(QPointer<TVQCaret>& Slot, QPointer<TVQCaret>& Other, TVQCaret* C) {
  if (C == Slot) return;
  bool wasVisible = true;  // a window without caret counts as visible
  if (Slot != nullptr) {
    wasVisible = Slot->Visible;
    if (auto* painted = dynamic_cast<TVQCaretPainted*>(Slot.data())) {
      // Hide has to come before the callback is cleared, because erasing a painted caret asks for
      // its repaint through that callback.
      painted->Hide();
      painted->RepaintCallback = nullptr;
      painted->Painter = nullptr;
    }
    Slot->Detach();
  }
  // One caret cannot serve as main caret and ghost at once, so taking it from the other slot
  // detaches it there and empties that slot first.
  if (C != nullptr && C == Other) {
    Other->Detach();
    Other = nullptr;
  }
  Slot = C;
  if (C == nullptr) {
    if (&Slot == &caret_) CaretBetweenChars = true;
    return;
  }
  // Only the main caret decides whether positions lie between characters or on them; a ghost
  // leaves the setting alone. With no caret the setting falls back to between characters.
  if (&Slot == &caret_) CaretBetweenChars = C->BetweenChars;
  if (auto* painted = dynamic_cast<TVQCaretPainted*>(C))
    painted->RepaintCallback = [this](TVQCaret&, const QRect& Area) { update(Area); };
  C->SetControl(this);
  C->ClipRect = CaretClip;
  // The editor can only place the caret once there is a text rectangle; before the first layout
  // this step is skipped.
  if (Editor != nullptr && !TextRect.isEmpty()) Editor->UpdateCaretPos(ViewIndex);
  // The new caret shows only if the one it replaces was showing, and only in the focused window. A
  // ghost is not shown from here.
  if (wasVisible && hasFocus() && C == caret_) C->Show();
}

void TVQEditorView::SetCaretClip(const QRect& Rect) {
  TVQEditorBaseView::SetCaretClip(Rect);
  ForEachCaret([&](TVQCaret& c) { c.ClipRect = Rect; });
}

// Besides moving the caret, this tells the input method to ask for the cursor rectangle again
// through inputMethodQuery, so that its candidate window follows the text position.
void TVQEditorView::SetCaretRect(const QRect& Rect, bool RightEdge) {
  if (caret_ != nullptr) caret_->SetPosition(Rect, RightEdge);
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

QVariant TVQEditorView::inputMethodQuery(Qt::InputMethodQuery Query) const {
  switch (Query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle:
      // Without a caret, or before it has an input rectangle, the answer is a null rectangle
      // rather than a stale position.
      return caret_ != nullptr && !caret_->ImeRect.isNull() ? QVariant(caret_->ImeRect) : QVariant(QRect());
    case Qt::ImFont: return font();
    default: return TVQEditorBaseView::inputMethodQuery(Query);
  }
}

// ---- Geometry and focus ----

void TVQEditorView::UpdateTextRect() {
  // The rectangle (4, 2, width - 3, height - 3) of the area beside the scroll bars, with exclusive right and
  // bottom edges.
  int clientWidth = width(), clientHeight = height();
  // isHidden is asked instead of isVisible because a bar counts as not visible while its parent
  // window is still unshown, although it will take up space.
  if (vbar_ != nullptr && !vbar_->isHidden()) clientWidth -= vbar_->width();
  if (hbar_ != nullptr && !hbar_->isHidden()) clientHeight -= hbar_->height();
  // A bar at x = 0 is on the left side, so the text starts after it. In a window 400 wide with a
  // bar of 16, clientWidth is 384 and the text is 377 wide: x 4 to 380 with the bar on the right,
  // 20 to 396 with it on the left.
  const int left = vbar_ != nullptr && !vbar_->isHidden() && vbar_->x() == 0 ? vbar_->width() : 0;
  // The lower limits keep the rectangle at least 50 x 5 in a tiny window, so its width and height
  // stay positive even if it then reaches beyond the window.
  const int right = std::max(clientWidth - 3, 4 + 50), bottom = std::max(clientHeight - 3, 2 + 5);
  TextRect = QRect(4 + left, 2, right - 4, bottom - 2);
}

bool TVQEditorView::ActiveLineVisible() const {
  return ActiveLineHighlight == alhAlways || (ActiveLineHighlight == alhFocus && hasFocus());
}

void TVQEditorView::RepaintCaretLine() {
  if (caret_ != nullptr && !caret_->Rect.isEmpty())
    update(QRect(TextRect.left(), caret_->Rect.top(), TextRect.width(), caret_->Rect.height()));
}

void TVQEditorView::resizeEvent(QResizeEvent* Event) {
  TVQEditorBaseView::resizeEvent(Event);
  if (width() <= 0 || height() <= 0) return;
  const QRect old = TextRect;
  if (Editor == nullptr) {
    PlaceScrollBars();
    return;
  }
  // Whether the caret is in view must be asked before PlaceScrollBars, while the old geometry
  // still holds. A caret the user had scrolled away from is then not pulled back by a resize,
  // unless CaretFollowsScroll is 2.
  const bool caretShown = CaretFollowsScroll == 2 || Editor->CaretInView(ViewIndex);
  PlaceScrollBars();
  // Only a moved right or bottom edge leads to new visible lines; the old rectangle was copied
  // above for this comparison.
  if (old.right() != TextRect.right() || old.bottom() != TextRect.bottom()) Editor->UpdateVisibleLines(ViewIndex);
  if (caretShown) Editor->EnsureCaretVisible(ViewIndex);
  PostUpdateScrollBars();
}

void TVQEditorView::showEvent(QShowEvent* Event) {
  TVQEditorBaseView::showEvent(Event);
  // laidOut_ is set only when an editor exists, so a showing before InitEditor doesn't use up the
  // one-time layout. Later showings skip it.
  if (laidOut_ || Editor == nullptr) return;
  laidOut_ = true;
  UpdateTextRect();
  Editor->RecalcLayout();
  PostUpdateScrollBars();
}

void TVQEditorView::focusInEvent(QFocusEvent* Event) {
  TVQEditorBaseView::focusInEvent(Event);
  // The position is brought up to date before Show, so the caret doesn't appear for a moment at an
  // old place.
  if (Editor != nullptr) Editor->UpdateCaretPos(ViewIndex);
  if (caret_ != nullptr) caret_->Show();
  if (ActiveLineHighlight == alhFocus) RepaintCaretLine();
  if (Editor != nullptr) Editor->SetActiveView(ViewIndex);
}

void TVQEditorView::focusOutEvent(QFocusEvent* Event) {
  TVQEditorBaseView::focusOutEvent(Event);
  if (caret_ != nullptr) caret_->Hide();
  // The button release may go to another window once the focus is gone, so a drag or selection in
  // progress is dropped here together with both kinds of scrolling.
  LeftButtonDown = DragPending = DeferredSelect = false;
  StopAutoScroll();
  if (MiddleScrolling) StopMiddleScrolling();
  // The highlight depends on hasFocus, so the caret line has to be drawn again on losing the focus
  // just as on gaining it.
  if (ActiveLineHighlight == alhFocus) RepaintCaretLine();
}

void TVQEditorView::changeEvent(QEvent* Event) {
  TVQEditorBaseView::changeEvent(Event);
  // setFont arrives here as a FontChange event, which is how ZoomFont gets its new metrics without
  // calling UpdateFontMetrics itself.
  if (Event->type() == QEvent::FontChange) UpdateFontMetrics();
}

// ---- Font metrics ----

void TVQEditorView::UpdateFontMetrics() {
  const QFont f = font();
  {
    // A background layout measures through these between taking and releasing the editor's layout lock.
    if (Editor != nullptr) Editor->LockLayout();
    plat::TScopeExit unlock([this] {
      if (Editor != nullptr) Editor->UnlockLayout();
    });
    TFontMetrics* old = metrics_;
    const bool pixels = f.pointSize() <= 0;
    // The new metrics are acquired before the old ones are released, so metrics_ doesn't point to
    // a released object in between. pointSize is -1 for a font set in pixels, and that selects the
    // pixel size.
    metrics_ = &EditorFontMetrics().Acquire(f.family(), pixels ? f.pixelSize() : f.pointSize(), pixels);
    if (old != nullptr) old->Release();
    measurer_ = std::make_unique<TQtCharMeasurer>(f);
  }
  // Only the main view reports the layout change; in a split editor the alternate view just renews
  // its own measuring objects.
  if (Editor != nullptr && Editor->Views[avMain] == this) Editor->LayoutChanged();
}

namespace {

// A font given in points changes by Step * max(1, size / 10) points; one given in pixels by Step pixels.
QFont ZoomedFont(QFont F, int Step) {
  // The integer division makes the step grow with the size: with Step 1, 12 points become 13 and
  // 24 points become 26, while Step -1 takes 24 to 22. The result is held at 1 or more, since Qt
  // rejects sizes of zero and below.
  if (F.pointSize() > 0)
    F.setPointSize(std::max(1, F.pointSize() + Step * std::max(1, F.pointSize() / 10)));
  else
    F.setPixelSize(std::max(1, F.pixelSize() + Step));
  return F;
}

}  // namespace

// With two views the new font is computed once from the main view's and given to both, so they end
// up equal even if they differed before. With one view, or without an editor, only this window
// changes.
void TVQEditorView::ZoomFont(int Step) {
  auto* main = Editor != nullptr ? dynamic_cast<TVQEditorView*>(Editor->Views[avMain]) : nullptr;
  auto* alternate = Editor != nullptr ? dynamic_cast<TVQEditorView*>(Editor->Views[avAlternate]) : nullptr;
  if (main == nullptr || alternate == nullptr) {
    setFont(ZoomedFont(font(), Step));
    return;
  }
  // Only the main view's bracket has an effect, and it is opened first and closed last. The layout
  // change it encloses therefore ends after both windows have their new font and metrics.
  main->BeginFontChange();
  alternate->BeginFontChange();
  const QFont f = ZoomedFont(main->font(), Step);
  main->setFont(f);
  alternate->setFont(f);
  alternate->EndFontChange();
  main->EndFontChange();
}

void TVQEditorView::BeginFontChange() {
  if (Editor != nullptr && Editor->Views[avMain] == this) Editor->BeginLayoutChange();
}

void TVQEditorView::EndFontChange() {
  if (Editor != nullptr && Editor->Views[avMain] == this) Editor->EndLayoutChange();
}

int TVQEditorView::MeasureCharWidth(TFontMetricsArray& Table, char16_t Ch, TFontStyleIndex Style) {
  return ::MeasureCharWidth(Table, Ch, Style, *measurer_);
}

// The table belongs to the shared metrics object, so a reference to it should not be kept across a
// font change, when UpdateFontMetrics releases that object.
TFontMetricsArray& TVQEditorView::GetWidthTable(bool Bold, bool Italic) {
  return metrics_->Widths(FontStyleIndex(Bold, Italic));
}

int TVQEditorView::MeasureCharOverhang(TFontMetricsOverhangArray& Table, char16_t Ch, TFontStyleIndex Style) {
  return ::MeasureCharOverhang(Table, Ch, Style, *measurer_);
}

TFontMetricsOverhangArray* TVQEditorView::GetOverhangTable(bool Bold, bool Italic) {
  return metrics_->Overhangs(FontStyleIndex(Bold, Italic));
}

QSize TVQEditorView::TextExtent(std::u16string_view Text) {
  return ::TextExtent(Text, FontStyleIndex(font().bold(), font().italic()), *measurer_);
}

int TVQEditorView::TextWidth(std::u16string_view Text, TFontStyleIndex Style) {
  return ::TextWidth(*metrics_, Text, Style, *measurer_);
}

int TVQEditorView::TextWidthOverhang(std::u16string_view Text, TFontStyleIndex Style, int& Overhang) {
  return ::TextWidthOverhang(*metrics_, Text, Style, *measurer_, Overhang);
}

// ---- Painting ----

void TVQEditorView::GetHighlightColors(bool Selected, bool InSearchRange, QColor& Background, QColor& Text,
                                       bool IsActiveLine) {
  // The order of the tests is the priority: the selection wins over the search range, and that
  // wins over the active line. An unset colour in the last two falls through to the palette at the
  // end.
  if (Selected) {
    Background = SelectionColor.isValid() ? SelectionColor : palette().color(QPalette::Highlight);
    Text = SelectionTextColor.isValid() ? SelectionTextColor : palette().color(QPalette::HighlightedText);
    return;
  }
  if (InSearchRange) {
    Background = SearchRangeColor;
    Text = SearchRangeTextColor;
  } else if (IsActiveLine && ActiveLineVisible()) {
    Background = ActiveLineColor;
    Text = ActiveLineTextColor;
  } else {
    Background = QColor();
    Text = QColor();
  }
  if (!Background.isValid()) Background = palette().color(QPalette::Base);
  if (!Text.isValid()) Text = palette().color(QPalette::Text);
}

void TVQEditorView::FillRect(const QRect& Rect, const QColor& Color) {
  // painter_ is set only during paintEvent; at other times the call draws nothing, and
  // BeginPaintRect has already asked for the repaint.
  if (painter_ == nullptr) return;
  painter_->fillRect(Rect, Color.isValid() ? Color : palette().color(QPalette::Base));
}

void TVQEditorView::PaintMarginLine(int X) {
  // The line is cut to the part shared by the area being painted and the text rectangle. QRect
  // edges are inclusive, hence the + 1: from row 2 to row 20 the height is 19.
  const int top = std::max(paintRect_.top(), TextRect.top());
  const int bottom = std::min(TextRect.bottom(), paintRect_.bottom());
  if (bottom >= top)
    FillRect(QRect(X, top, 2, bottom - top + 1),
             MarginLineColor.isValid() ? MarginLineColor : palette().color(QPalette::Highlight));
}

void TVQEditorView::PaintPageBreak(int Y) {
  // A break on the first or last row of the text rectangle, or outside it, is not drawn.
  if (Y <= TextRect.top() || Y >= TextRect.bottom()) return;
  FillRect(QRect(paintRect_.left(), Y, paintRect_.width() - 1, 2),
           PageBreakColor.isValid() ? PageBreakColor : palette().color(QPalette::Highlight));
}

namespace {

// A background of Qt::transparent draws none; an invalid one is the window colour.
bool DrawsBackground(const QColor& C) { return C != QColor(Qt::transparent); }

}  // namespace

void TVQEditorView::PaintText(const QPoint& Pos, const QSize& Size, TFontStyleIndex Style, const QColor& Background,
                              const QColor& TextColor, std::u16string_view Text) {
  DrawTextRun(Pos, Size, Style, Background, TextColor, Text, -1, false);
}

void TVQEditorView::PaintTextSpaced(const QPoint& Pos, const QSize& Size, int UnitWidth, TFontStyleIndex Style,
                                    const QColor& Background, const QColor& TextColor, std::u16string_view Text) {
  DrawTextRun(Pos, Size, Style, Background, TextColor, Text, UnitWidth, false);
}

void TVQEditorView::PaintTextDx(const QPoint& Pos, const QSize& Size, int UnitWidth, TFontStyleIndex Style,
                                const QColor& Background, const QColor& TextColor, std::u16string_view Text) {
  DrawTextRun(Pos, Size, Style, Background, TextColor, Text, UnitWidth, true);
}

// Returns the cached font for the style, building it on first use. The whole cache is invalidated
// as soon as the window font differs from the one it was built from, so no separate reset is
// needed in changeEvent. The returned reference stays in the array but its content may change on a
// later call.
const TVQEditorView::TStyledFont& TVQEditorView::StyledFont(TFontStyleIndex Style) {
  const QFont& base = font();
  if (!(base == styledBase_)) {
    for (TStyledFont& s : styledFonts_) s.Valid = false;
    styledBase_ = base;
  }
  // The mask keeps the index within the 16 entries, one for each combination of bold 1, italic 2,
  // underline 4 and strike-out 8.
  TStyledFont& styled = styledFonts_[static_cast<size_t>(Style & 15)];
  if (!styled.Valid) {
    styled.Font = base;
    styled.Font.setBold((Style & 1) != 0);
    styled.Font.setItalic((Style & 2) != 0);
    // Underline (4) and strike-out (8) add to the font's own; they change no advance.
    if ((Style & 4) != 0) styled.Font.setUnderline(true);
    if ((Style & 8) != 0) styled.Font.setStrikeOut(true);
    styled.Ascent = QFontMetrics(styled.Font).ascent();
    styled.Ascii.fill(0);
    // Glyph runs drawn from a raw font would need their lines set separately, so underlined and
    // struck-out styles get an invalid raw font, which sends them through drawText.
    styled.Raw = (Style & 12) == 0 ? QRawFont::fromFont(styled.Font) : QRawFont();
    if (styled.Raw.isValid()) {
      QString ascii;
      for (char16_t c = kFirstGlyphChar; c < kFirstGlyphChar + styled.Ascii.size(); ++c) ascii += QChar(c);
      const QList<quint32> glyphs = styled.Raw.glyphIndexesForString(ascii);
      // The glyphs are taken over only if there is exactly one per character, since the table is
      // indexed by character. Otherwise it stays zero and each character but the space is drawn as
      // text.
      if (glyphs.size() == static_cast<qsizetype>(styled.Ascii.size()))
        std::copy(glyphs.begin(), glyphs.end(), styled.Ascii.begin());
    }
    styled.Valid = true;
  }
  return styled;
}

void TVQEditorView::DrawTextRun(const QPoint& Pos, const QSize& Size, TFontStyleIndex Style, const QColor& Background,
                                const QColor& TextColor, std::u16string_view Text, int UnitWidth, bool MarksZero) {
  // Draws nothing outside the box given by Pos and Size, itself cut to the area being painted.
  // Text is still positioned from the uncut Pos, so a partial repaint puts characters exactly
  // where the full one did.
  const QRect box = QRect(Pos, Size).intersected(paintRect_);
  if (painter_ == nullptr || box.isEmpty()) return;
  painter_->save();
  painter_->setClipRect(box);
  if (DrawsBackground(Background))
    painter_->fillRect(box, Background.isValid() ? Background : palette().color(QPalette::Base));
  const TStyledFont& styled = StyledFont(Style);
  painter_->setFont(styled.Font);
  painter_->setPen(TextColor.isValid() ? TextColor : palette().color(QPalette::Text));
  const int baseline = Pos.y() + styled.Ascent;
  // Printable ASCII characters the font has are gathered into one glyph run at their measured positions (a space
  // draws nothing); any other cluster is drawn as text, after the glyphs gathered before it.
  QList<quint32> glyphs;
  QList<QPointF> positions;
  // Draws the gathered glyphs and empties both lists, which must stay the same length. The x
  // positions are absolute and the baseline is added as the offset of the run.
  const auto flush = [&] {
    if (glyphs.isEmpty()) return;
    QGlyphRun run;
    run.setRawFont(styled.Raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter_->drawGlyphRun(QPointF(0, baseline), run);
    glyphs.clear();
    positions.clear();
  };
  const auto draw = [&](int X, size_t From, size_t To) {
    const char16_t c = Text[From];
    // Only a cluster of one code unit may use the glyph table. A letter followed by a combining
    // mark goes to drawText as a whole, so that the shaper can place the mark on it.
    if (styled.Raw.isValid() && To == From + 1 && c >= kFirstGlyphChar && c < kFirstGlyphChar + styled.Ascii.size()) {
      if (c == u' ') return;
      if (const quint32 g = styled.Ascii[c - kFirstGlyphChar]; g != 0) {
        glyphs.append(g);
        positions.append(QPointF(X, 0));
        return;
      }
    }
    flush();
    painter_->drawText(X, baseline, QString::fromUtf16(Text.data() + From, static_cast<qsizetype>(To - From)));
  };
  if (UnitWidth < 0) {
    // Each character at the whole-pixel advance the positions are measured in: the font's own advances are
    // fractional and kerned, so a run drawn in one piece ends short of where the next one (and the caret) is put,
    // leaving a wider gap at every space. A character with the combining marks after it is one cell; a surrogate
    // pair advances by the widths of its two halves, as it is measured.
    TFontMetricsArray& widths = GetWidthTable((Style & 1) != 0, (Style & 2) != 0);
    // Starting at x = 4 with widths 7 and 5, the two characters are drawn at 4 and 11 and the next
    // cluster at 16.
    int x = Pos.x();
    for (size_t i = 0; i < Text.size();) {
      size_t j = i + 1;
      if (QChar::isHighSurrogate(Text[i]) && j < Text.size() && QChar::isLowSurrogate(Text[j])) ++j;
      while (j < Text.size() && IsCombiningMark(Text[j])) ++j;
      draw(x, i, j);
      for (size_t k = i; k < j; ++k) {
        const int w = widths.Get(Text[k]);
        // A zero in the table is taken as not measured yet, so the width is measured on the spot.
        x += w != 0 ? w : MeasureCharWidth(widths, Text[k], Style);
      }
      i = j;
    }
  } else {
    // Cell by cell: a surrogate pair is one cell of two units; with MarksZero a base character and the combining
    // marks after it are one cell advancing one unit per base code unit.
    int x = Pos.x();
    for (size_t i = 0; i < Text.size();) {
      size_t j = i + 1;
      if (QChar::isHighSurrogate(Text[i]) && j < Text.size() && QChar::isLowSurrogate(Text[j])) ++j;
      const int units = static_cast<int>(j - i);
      if (MarksZero)
        while (j < Text.size() && IsCombiningMark(Text[j])) ++j;
      draw(x, i, j);
      // With UnitWidth 8 a surrogate pair advances 16 in both modes. A letter with one mark
      // advances 8 under MarksZero; without it the mark is a cell of its own and the two advance
      // 16. A mark that starts the text under MarksZero advances 0.
      x += UnitWidth * (MarksZero ? (IsCombiningMark(Text[i]) ? 0 : units) : static_cast<int>(j - i));
      i = j;
    }
  }
  // The last glyphs must be drawn before restore, while the clip and pen of this run are still
  // set.
  flush();
  painter_->restore();
}

void TVQEditorView::PaintGlyph(const QPoint& Pos, const QSize& Size, const QColor& Background, const QColor& TextColor,
                               int Index) {
  static const char* const kLetters[] = {"??", "??", "LF", "CR", "FF", "NL", "LS", "PS"};
  const QRect box = QRect(Pos, Size).intersected(paintRect_);
  if (painter_ == nullptr || box.isEmpty()) return;
  // An index outside 0 to 7 gets the same question marks as the first entry, so the array is not
  // read beyond its ends.
  const char* letters = Index >= 0 && Index < 8 ? kLetters[Index] : kLetters[0];
  painter_->save();
  painter_->setClipRect(box);
  if (DrawsBackground(Background))
    painter_->fillRect(box, Background.isValid() ? Background : palette().color(QPalette::Base));
  // The two letters stand diagonally, the first in the top half of the box, the second in the bottom half from
  // the middle of the box on. The glyph font is the largest whose capitals fit half the box's height, so that
  // neither letter is cut off at the bottom nor shrinks to a few unreadable pixels.
  const int half = std::max(3, (Size.height() - 1) / 2);
  // The size found is kept for the next glyph of the same font and box height (the painting thread's).
  struct TGlyphSize {
    QFont Base;
    int Height = -1, Pixels = 0, Cap = 0;
  };
  thread_local TGlyphSize last;
  QFont glyph = font();
  glyph.setBold(true);
  // One entry is kept per thread, so windows with different fonts or row heights replace each
  // other's result and measure again. For a box 16 high, half is 7 and the search starts at 12
  // pixels, going down until the capitals are at most 7 high or the size is 4.
  if (last.Height != Size.height() || !(last.Base == font())) {
    int pixels = std::max(4, Size.height() * 3 / 4);
    glyph.setPixelSize(pixels);
    while (pixels > 4 && QFontMetrics(glyph).capHeight() > half) glyph.setPixelSize(--pixels);
    last = {font(), Size.height(), pixels, static_cast<int>(QFontMetrics(glyph).capHeight())};
  }
  // Set again even after the search, because on a cache hit the glyph font still has the window
  // font's size.
  glyph.setPixelSize(last.Pixels);
  painter_->setFont(glyph);
  painter_->setPen(TextColor.isValid() ? TextColor : palette().color(QPalette::Text));
  const int cap = last.Cap;
  // The baseline lies one capital height below the top, so the first letter touches the top of the
  // box; the second stands on the bottom row. In a box 15 wide the second letter starts 8 pixels
  // in.
  painter_->drawText(Pos.x(), Pos.y() + cap, QString(QChar(letters[0])));
  painter_->drawText(Pos.x() + (Size.width() + 1) / 2, Pos.y() + Size.height() - 1, QString(QChar(letters[1])));
  painter_->restore();
}

// ---- Shaped glyphs ----
void TVQEditorView::PaintGlyphPieces(const QRect& Row, const std::vector<TGlyphPiece>& Pieces) {
  const QRect row = Row.intersected(paintRect_);
  if (painter_ == nullptr || row.isEmpty() || Pieces.empty()) return;
  // One clip for the row: every change of it makes the raster engine build its clip again.
  painter_->save();
  painter_->setClipRect(row);
  for (const TGlyphPiece& p : Pieces) {
    // The runs are only pointed to, so their owner must keep them alive until this call returns. A
    // piece without runs is skipped.
    if (!p.Runs) continue;
    const bool part = !p.Part.isEmpty();
    if (part) {
      painter_->save();
      // IntersectClip narrows the row's clip instead of replacing it, so a coloured part cannot
      // draw outside the row. The inner save and restore bring the row's clip back for the next
      // piece.
      painter_->setClipRect(p.Part, Qt::IntersectClip);
    }
    painter_->setPen(p.Color);
    for (const QGlyphRun& g : *p.Runs) painter_->drawGlyphRun(QPointF(p.Origin), g);
    if (part) painter_->restore();
  }
  painter_->restore();
}

void TVQEditorView::BeginPaintRect(const QRect& Rect) {
  // An empty or negative size is raised to 1 x 1, so the rectangle is always valid.
  const QRect r(Rect.topLeft(), QSize(std::max(1, Rect.width()), std::max(1, Rect.height())));
  // The previous rectangle is stacked so that nested pairs restore it. The inner rectangle
  // replaces the outer one rather than being intersected with it.
  savedPaintRects_.push_back(paintRect_);
  ++paintDepth_;
  paintRect_ = r;
  // Outside the window's paint the area is repainted later; the primitives draw nothing until then.
  if (!inPaint_) update(r);
}

void TVQEditorView::EndPaintRect() {
  // An EndPaintRect without its Begin is ignored, which keeps back and pop_back off an empty
  // stack.
  if (paintDepth_ == 0) return;
  --paintDepth_;
  paintRect_ = savedPaintRects_.back();
  savedPaintRects_.pop_back();
}

void TVQEditorView::PaintArea(const QRect& Rect) {
  const QColor window = palette().color(QPalette::Base);
  if (Editor == nullptr) {
    FillRect(Rect, window);
    return;
  }
  // The copy matters: paintEvent passes paintRect_ itself as Rect, and paintRect_ is changed
  // further down.
  QRect rest = Rect;
  // Below, right of, above and left of the text rectangle, clipping the rest to it after each.
  if (rest.bottom() > TextRect.bottom())
    FillRect(QRect(rest.left(), TextRect.bottom() + 1, rest.width(), rest.bottom() - TextRect.bottom()), window);
  // If the text rectangle ends at x = 380 and Rect at 399, the strip starts at 381 and is 19 wide.
  if (rest.right() > TextRect.right())
    FillRect(QRect(TextRect.right() + 1, rest.top(), rest.right() - TextRect.right(), rest.height()), window);
  if (rest.top() < TextRect.top())
    FillRect(QRect(rest.left(), rest.top(), rest.width(), TextRect.top() - rest.top()), window);
  if (rest.left() < TextRect.left())
    FillRect(QRect(rest.left(), rest.top(), TextRect.left() - rest.left(), rest.height()), window);
  // The strips above use the full extent of rest, so corners may be filled twice in the same
  // colour. Only here is it reduced to the text area.
  rest = rest.intersected(TextRect);
  if (rest.isEmpty()) return;
  if (!Editor->CanPaint()) {
    // The editor is in the middle of a change: keep what the screen shows and paint once the change is over.
    lockedArea_ = lockedArea_.united(rest);
    lockedPaintTimer_.start();
    return;
  }
  const QRect outer = paintRect_;
  // The primitives clip to paintRect_, so it is narrowed to the text part while the editor paints
  // and put back afterwards, for what paintEvent still draws.
  paintRect_ = rest;
  Editor->PaintRect(rest, ViewIndex);
  paintRect_ = outer;
}

// Waits in steps of the timer until the editor can be painted. The update only queues a paint, so
// if the editor is locked again by then, PaintArea collects the area anew.
void TVQEditorView::RetryLockedPaint() {
  if (lockedArea_.isEmpty()) return;
  if (Editor != nullptr && !Editor->CanPaint()) {
    lockedPaintTimer_.start();
    return;
  }
  update(lockedArea_);
  lockedArea_ = QRect();
}

void TVQEditorView::paintEvent(QPaintEvent* Event) {
  const QRect area = Event->rect().isEmpty() ? rect() : Event->rect();
  // The editor has set paintRect_ for its own bracket at this point, and a paint now would
  // overwrite it, so the area is handed to the retry timer.
  if (paintDepth_ > 0 && !inPaint_) {
    // The editor is between BeginPaintRect and EndPaintRect: this paint comes again afterwards.
    lockedArea_ = lockedArea_.united(area);
    lockedPaintTimer_.start();
    return;
  }
  QPainter p(this);
  inPaint_ = true;
  // The order is fixed: the carets are told before the text under them is drawn, the middle-scroll
  // anchor goes over the text, and the carets come last, on top.
  ForEachCaret([](TVQCaret& c) { c.BeginPaint(); });
  painter_ = &p;
  paintRect_ = area;
  PaintArea(paintRect_);
  if (MiddleScrolling) PaintMiddleAnchor(p);
  ForEachCaret([&](TVQCaret& c) {
    auto* painted = dynamic_cast<TVQCaretPainted*>(&c);
    // The painter is a local of this function, so a painted caret holds it only for the length of
    // EndPaint, and painter_ is cleared for the same reason.
    if (painted != nullptr) painted->Painter = &p;
    c.EndPaint();
    if (painted != nullptr) painted->Painter = nullptr;
  });
  painter_ = nullptr;
  inPaint_ = false;
}

// ---- Notifications ----

void TVQEditorView::DoCaretMoved() {
  if (OnCaretMoved) OnCaretMoved(*this);
}

void TVQEditorView::DoDataChanged() {
  if (Editor != nullptr && OnDataChanged) OnDataChanged(*this);
}

void TVQEditorView::DoScrolled() {
  // Scrolling moves the text under a resting mouse without a mouse event, so the cursor shape is
  // worked out again here.
  if (underMouse()) UpdateCursor();
  if (OnScrolled) OnScrolled(*this);
}

void TVQEditorView::DoSelectionMoved() {
  if (OnSelectionMoved) OnSelectionMoved(*this);
}

void TVQEditorView::DoModeChanged() {
  if (OnModeChanged) OnModeChanged(*this);
}

// Typed text the buffer's encoding cannot hold.
void TVQEditorView::DoCharLost() {
  if (OnCharLost) OnCharLost(*this);
}

bool TVQEditorView::DoProgressStart(int ProgressId, int MaxProgress, bool Delay, bool CanAbort) {
  // The handler reports through the reference; without a handler no progress display counts as
  // shown.
  bool showing = false;
  if (OnProgressStart) OnProgressStart(*this, ProgressId, MaxProgress, Delay, CanAbort, showing);
  return showing;
}

bool TVQEditorView::DoProgressUpdate(int Progress) {
  // Preset to true, so an operation without a handler runs to its end; only a handler that clears
  // it stops the operation.
  bool go = true;
  if (OnProgressUpdate) OnProgressUpdate(*this, Progress, go);
  return go;
}

void TVQEditorView::DoProgressStop() {
  if (OnProgressStop) OnProgressStop(*this);
}

// ---- The edit operations of the dialogs' editor controls ----

bool TVQEditorMsgView::CanUndo() const {
  return Editor != nullptr && Editor->UndoManager != nullptr && Editor->UndoManager->UndoCount() > 0;
}

void TVQEditorMsgView::Undo() {
  // CanUndo also checks the editor and its undo manager for null, so both can be used here without
  // further tests.
  if (CanUndo()) Editor->UndoManager->Undo();
}

// The two pairs of values act as commands, not as positions: (5, 10) matches neither test and
// leaves the selection as it is.
void TVQEditorMsgView::SetSel(int Start, int End) {
  if (Editor == nullptr) return;
  if (Start == 0 && End == -1)
    Editor->SelectAll();
  else if (Start == 65535)
    Editor->ClearSelection();
}

void TVQEditorMsgView::Cut() {
  if (Editor != nullptr) Editor->CutToClipboard(false);
}

void TVQEditorMsgView::Copy() {
  if (Editor != nullptr) Editor->CopyToClipboard(false);
}

void TVQEditorMsgView::Paste() {
  if (Editor != nullptr) Editor->PasteFromClipboard(false);
}

void TVQEditorMsgView::Clear() {
  if (Editor == nullptr) return;
  if (Editor->HasSelection())
    Editor->DeleteSelection();
  else
    Editor->DeleteChar();
}
