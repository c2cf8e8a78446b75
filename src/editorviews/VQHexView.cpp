// The hex editor's window (see VQHexView.h).
#include "editorviews/VQHexView.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "editorviews/VQEditHexSyntax.h"

TVQHexView::TVQHexView(QWidget* Parent) : TVQEditorView(Parent) { SetScrollBars(ssBoth); }

// Takes over Main's font and editor but leaves own_ empty, so this window shows the editor without
// owning it. When Main has no editor yet, Editor stays null and nothing is registered.
TVQHexView::TVQHexView(TVQHexView& Main, QWidget* Parent) : TVQEditorView(Parent), alternate_(true) {
  SetScrollBars(ssBoth);
  setFont(Main.font());
  ViewIndex = avAlternate;
  Editor = Main.Editor;
  if (Editor != nullptr) Editor->SetAlternateView(this, true);
}

// An alternate window deregisters itself only while the editor still names it, so another
// alternate set since then is not cleared. Editor may be null here already, because the owning
// window's DestroyEditor nulls it.
TVQHexView::~TVQHexView() {
  if (alternate_) {
    if (Editor != nullptr && Editor->Views[avAlternate] == this) Editor->SetAlternateView(nullptr, false);
    Editor = nullptr;
    return;
  }
  DestroyEditor();
}

TVQViewableEditor* TVQHexView::CreateEditor() {
  if (Coloured)
    own_ = std::make_unique<TVQEditorHexSyntax>(this);
  else
    own_ = std::make_unique<TVQEditorHex>(this);
  return own_.get();
}

void TVQHexView::DestroyEditor() {
  if (own_ != nullptr && own_->Views[avAlternate] != nullptr) {
    // The alternate window outlives nothing of ours: it is told the editor is gone.
    own_->Views[avAlternate]->Editor = nullptr;
  }
  // Both windows' Editor pointers are cleared before reset() frees the object, so neither is left
  // dangling.
  Editor = nullptr;
  own_.reset();
}

void TVQHexView::PaintTextSpaced(const QPoint& Pos, const QSize& Size, int UnitWidth, TFontStyleIndex Style,
                                 const QColor& Background, const QColor& TextColor, std::u16string_view Text) {
  QPainter* painter = Painter();
  QFont f = font();
  f.setBold((Style & 1) != 0);
  f.setItalic((Style & 2) != 0);
  f.setUnderline((Style & TVQEditorHex::kUnderlineStyle) != 0);
  // The metrics are measured again only when the font changes or there is no painter.
  // fixedAdvance_ ends as the common width of the probed characters, or 0 when they differ.
  if (painter == nullptr || f != checkedFont_) {
    checkedFont_ = f;
    const QFontMetrics fm(f);
    fixedAdvance_ = QFontInfo(f).fixedPitch() ? fm.horizontalAdvance(QLatin1Char('0')) : 0;
    // Every character drawn in one piece must advance alike.
    for (char16_t c : {u'A', u'F', u' ', u'W', u'i', u'\u00B7'})
      if (fm.horizontalAdvance(QChar(c)) != fixedAdvance_) fixedAdvance_ = 0;
  }
  // Only printable ASCII and the middle dot count as plain; other characters could have another
  // advance and drift out of their cells.
  const bool plain =
      std::all_of(Text.begin(), Text.end(), [](char16_t c) { return (c >= 32 && c < 127) || c == 0xB7; });
  const QRect box = QRect(Pos, Size).intersected(PaintRectArea());
  // A transparent background also takes the slow way, since the fast one fills the box. An advance
  // of 8 in cells of 9 would shift the tenth character by 9 pixels.
  if (painter == nullptr || !plain || fixedAdvance_ <= 0 || fixedAdvance_ != UnitWidth || box.isEmpty() ||
      Background == QColor(Qt::transparent)) {
    TVQEditorView::PaintTextSpaced(Pos, Size, UnitWidth, Style & 3, Background, TextColor, Text);
    // The cell by cell drawing knows bold and italic only: the underline goes below it.
    if (painter != nullptr && (Style & TVQEditorHex::kUnderlineStyle) != 0 && !box.isEmpty()) {
      const int baseline = Pos.y() + QFontMetrics(f).ascent() + 1;
      painter->save();
      painter->setClipRect(box);
      painter->setPen(TextColor.isValid() ? TextColor : palette().color(QPalette::Text));
      painter->drawLine(Pos.x(), baseline, Pos.x() + Size.width() - 1, baseline);
      painter->restore();
    }
    return;
  }
  painter->save();
  painter->setClipRect(box);
  painter->fillRect(box, Background.isValid() ? Background : palette().color(QPalette::Base));
  painter->setFont(f);
  painter->setPen(TextColor.isValid() ? TextColor : palette().color(QPalette::Text));
  // drawText places the baseline, not the top edge, hence the added ascent.
  painter->drawText(Pos.x(), Pos.y() + QFontMetrics(f).ascent(),
                    QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size())));
  painter->restore();
}
