// The interactive editor window (see VQEditorWindow.h).
#include "editor/VQEditorWindow.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "editor/VQShortCuts.h"

TVQEditorView::TVQEditorView(QWidget* Parent) : TVQEditorBaseView(Parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::IBeamCursor);
  UpdateTextRect();
  UpdateFontMetrics();
}

TVQEditorView::~TVQEditorView() {
  for (QPointer<TVQCaret>* slot : {&caret_, &ghost_}) {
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

void TVQEditorView::InitEditor() {
  Editor = CreateEditor();
  if (Editor != nullptr) Editor->Views[ViewIndex] = this;
}

// ---- Carets ----

void TVQEditorView::ForEachCaret(const std::function<void(TVQCaret&)>& F) {
  if (caret_ != nullptr) F(*caret_);
  if (ghost_ != nullptr) F(*ghost_);
}

void TVQEditorView::Attach(QPointer<TVQCaret>& Slot, QPointer<TVQCaret>& Other, TVQCaret* C) {
  if (C == Slot) return;
  bool wasVisible = true;  // a window without caret counts as visible
  if (Slot != nullptr) {
    wasVisible = Slot->Visible;
    if (auto* painted = dynamic_cast<TVQCaretPainted*>(Slot.data())) {
      painted->Hide();
      painted->RepaintCallback = nullptr;
      painted->Painter = nullptr;
    }
    Slot->Detach();
  }
  if (C != nullptr && C == Other) {
    Other->Detach();
    Other = nullptr;
  }
  Slot = C;
  if (C == nullptr) {
    if (&Slot == &caret_) CaretBetweenChars = true;
    return;
  }
  if (&Slot == &caret_) CaretBetweenChars = C->BetweenChars;
  if (auto* painted = dynamic_cast<TVQCaretPainted*>(C))
    painted->RepaintCallback = [this](TVQCaret&, const QRect& Area) { update(Area); };
  C->SetControl(this);
  C->ClipRect = CaretClip;
  if (Editor != nullptr && !TextRect.isEmpty()) Editor->UpdateCaretPos(ViewIndex);
  if (wasVisible && hasFocus() && C == caret_) C->Show();
}

void TVQEditorView::SetCaretClip(const QRect& Rect) {
  TVQEditorBaseView::SetCaretClip(Rect);
  ForEachCaret([&](TVQCaret& c) { c.ClipRect = Rect; });
}

void TVQEditorView::SetCaretRect(const QRect& Rect, bool RightEdge) {
  if (caret_ != nullptr) caret_->SetPosition(Rect, RightEdge);
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

QVariant TVQEditorView::inputMethodQuery(Qt::InputMethodQuery Query) const {
  switch (Query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle:
      return caret_ != nullptr && !caret_->ImeRect.isNull() ? QVariant(caret_->ImeRect) : QVariant(QRect());
    case Qt::ImFont: return font();
    default: return TVQEditorBaseView::inputMethodQuery(Query);
  }
}

// ---- Geometry and focus ----

void TVQEditorView::UpdateTextRect() {
  // The Windows-style rectangle (4, 2, width - 3, height - 3) with exclusive right and bottom edges.
  const int right = std::max(width() - 3, 4 + 50), bottom = std::max(height() - 3, 2 + 5);
  TextRect = QRect(4, 2, right - 4, bottom - 2);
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
  UpdateTextRect();
  if (Editor == nullptr) return;
  if (old.right() != TextRect.right() || old.bottom() != TextRect.bottom()) Editor->UpdateVisibleLines(ViewIndex);
}

void TVQEditorView::focusInEvent(QFocusEvent* Event) {
  TVQEditorBaseView::focusInEvent(Event);
  if (Editor != nullptr) Editor->UpdateCaretPos(ViewIndex);
  if (caret_ != nullptr) caret_->Show();
  if (ActiveLineHighlight == alhFocus) RepaintCaretLine();
  if (Editor != nullptr) Editor->SetActiveView(ViewIndex);
}

void TVQEditorView::focusOutEvent(QFocusEvent* Event) {
  TVQEditorBaseView::focusOutEvent(Event);
  if (caret_ != nullptr) caret_->Hide();
  if (ActiveLineHighlight == alhFocus) RepaintCaretLine();
}

void TVQEditorView::changeEvent(QEvent* Event) {
  TVQEditorBaseView::changeEvent(Event);
  if (Event->type() == QEvent::FontChange) UpdateFontMetrics();
}

// ---- Input ----

void TVQEditorView::keyPressEvent(QKeyEvent* Event) {
  if (Editor == nullptr) {
    TVQEditorBaseView::keyPressEvent(Event);
    return;
  }
  const TShortCut s = ShortCutFromKey(Event->key(), Event->modifiers());
  if (s != 0 && EditorShortCuts().Handle(*Editor, s)) {
    Event->accept();
    return;
  }
  const QString text = Event->text();
  const bool command = (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
  if (!command && !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F) {
    for (QChar c : text) Editor->InsertTypedCharWide(c.unicode());
    Event->accept();
    return;
  }
  Event->ignore();
}

void TVQEditorView::wheelEvent(QWheelEvent* Event) {
  const int delta = Event->angleDelta().y();
  if (delta == 0 || Editor == nullptr) {
    Event->ignore();
    return;
  }
  if (ZoomWithWheel && (Event->modifiers() & Qt::ControlModifier)) {
    ZoomFont(delta > 0 ? 1 : -1);
  } else {
    const int lines = std::max(1, QApplication::wheelScrollLines() * std::abs(delta) / 120);
    Editor->ScrollBy(delta > 0 ? sdUp : sdDown, ViewIndex, lines, false, false);
    if (CaretFollowsScroll == 2) Editor->CaretIntoView();
  }
  Event->accept();
}

// ---- Font metrics ----

void TVQEditorView::UpdateFontMetrics() {
  const QFont f = font();
  TFontMetrics* old = metrics_;
  metrics_ = &EditorFontMetrics().Acquire(f.family(), f.pointSize() > 0 ? f.pointSize() : f.pixelSize());
  if (old != nullptr) old->Release();
  measurer_ = std::make_unique<TQtCharMeasurer>(f);
  if (Editor != nullptr && Editor->Views[avMain] == this) Editor->LayoutChanged();
}

void TVQEditorView::ZoomFont(int Step) {
  QFont f = font();
  if (f.pointSize() > 0)
    f.setPointSize(std::max(1, f.pointSize() + Step * std::max(1, f.pointSize() / 10)));
  else
    f.setPixelSize(std::max(1, f.pixelSize() + Step));
  setFont(f);
}

int TVQEditorView::MeasureCharWidth(TFontMetricsArray& Table, char16_t Ch, TFontStyleIndex Style) {
  return ::MeasureCharWidth(Table, Ch, Style, *measurer_);
}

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
  if (painter_ == nullptr) return;
  painter_->fillRect(Rect, Color.isValid() ? Color : palette().color(QPalette::Base));
}

void TVQEditorView::PaintMarginLine(int X) {
  const int top = std::max(paintRect_.top(), TextRect.top());
  const int bottom = std::min(TextRect.bottom(), paintRect_.bottom());
  if (bottom >= top)
    FillRect(QRect(X, top, 2, bottom - top + 1),
             MarginLineColor.isValid() ? MarginLineColor : palette().color(QPalette::Highlight));
}

void TVQEditorView::PaintPageBreak(int Y) {
  if (Y <= TextRect.top() || Y >= TextRect.bottom()) return;
  FillRect(QRect(paintRect_.left(), Y, paintRect_.width() - 1, 2),
           PageBreakColor.isValid() ? PageBreakColor : palette().color(QPalette::Highlight));
}

void TVQEditorView::PaintText(const QPoint& Pos, const QSize& Size, TFontStyleIndex Style, const QColor& Background,
                              const QColor& TextColor, std::u16string_view Text) {
  const QRect box = QRect(Pos, Size).intersected(paintRect_);
  if (painter_ == nullptr || box.isEmpty()) return;
  painter_->save();
  painter_->setClipRect(box);
  if (Background != Qt::transparent) painter_->fillRect(box, Background);
  QFont f = font();
  f.setBold((Style & 1) != 0);
  f.setItalic((Style & 2) != 0);
  painter_->setFont(f);
  painter_->setPen(TextColor.isValid() ? TextColor : palette().color(QPalette::Text));
  painter_->drawText(Pos.x(), Pos.y() + QFontMetrics(f).ascent(),
                     QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size())));
  painter_->restore();
}

void TVQEditorView::PaintArea(const QRect& Rect) {
  const QColor window = palette().color(QPalette::Base);
  if (Editor == nullptr) {
    FillRect(Rect, window);
    return;
  }
  QRect rest = Rect;
  // Below, right of, above and left of the text rectangle, clipping the rest to it after each.
  if (rest.bottom() > TextRect.bottom())
    FillRect(QRect(rest.left(), TextRect.bottom() + 1, rest.width(), rest.bottom() - TextRect.bottom()), window);
  if (rest.right() > TextRect.right())
    FillRect(QRect(TextRect.right() + 1, rest.top(), rest.right() - TextRect.right(), rest.height()), window);
  if (rest.top() < TextRect.top())
    FillRect(QRect(rest.left(), rest.top(), rest.width(), TextRect.top() - rest.top()), window);
  if (rest.left() < TextRect.left())
    FillRect(QRect(rest.left(), rest.top(), TextRect.left() - rest.left(), rest.height()), window);
  rest = rest.intersected(TextRect);
  if (!rest.isEmpty()) Editor->PaintRect(rest, ViewIndex);
}

void TVQEditorView::paintEvent(QPaintEvent* Event) {
  QPainter p(this);
  ForEachCaret([](TVQCaret& c) { c.BeginPaint(); });
  painter_ = &p;
  paintRect_ = Event->rect().isEmpty() ? rect() : Event->rect();
  PaintArea(paintRect_);
  ForEachCaret([&](TVQCaret& c) {
    auto* painted = dynamic_cast<TVQCaretPainted*>(&c);
    if (painted != nullptr) painted->Painter = &p;
    c.EndPaint();
    if (painted != nullptr) painted->Painter = nullptr;
  });
  painter_ = nullptr;
}

// ---- Notifications ----

void TVQEditorView::DoCaretMoved() {
  if (OnCaretMoved) OnCaretMoved(*this);
}

void TVQEditorView::DoDataChanged() {
  if (Editor != nullptr && OnDataChanged) OnDataChanged(*this);
}

void TVQEditorView::DoScrolled() {
  if (OnScrolled) OnScrolled(*this);
}

void TVQEditorView::DoSelectionMoved() {
  if (OnSelectionMoved) OnSelectionMoved(*this);
}

void TVQEditorView::DoModeChanged() {
  if (OnModeChanged) OnModeChanged(*this);
}
