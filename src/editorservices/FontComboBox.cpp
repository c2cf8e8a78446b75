// The font combo box: filling by kind, the recent fonts at the top, drawing entries in their own fonts, and the
// sample window that follows the highlighted entry while the list is open.
#include "editorservices/FontComboBox.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QStandardItemModel>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

#include "editorviews/SyntaxViewColors.h"

namespace edsvc {

namespace {

constexpr int kItemHeight = 18;
constexpr int kBoxWidth = 200;
constexpr int kVisibleItems = 12;
constexpr int kFontPoints = 10;
constexpr int kGlyphSize = 16;
const char* const kDefaultSample = "AaBbYyZz";

int GlyphIndex(const QString& Tag) { return Tag == u"TS" ? 1 : Tag == u"R" ? 2 : 0; }

// The kind glyphs: an outlined letter for scalable fonts, a symbol for symbol fonts, a pixel letter for bitmaps.
QPixmap MakeGlyph(int Kind) {
  QPixmap pm(kGlyphSize, kGlyphSize);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  if (Kind == 2) {
    // A letter A of square pixels.
    static const char* const rows[] = {"..##..", ".#..#.", "#....#", "######", "#....#", "#....#"};
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x)
        if (rows[y][x] == '#') p.fillRect(2 + 2 * x, 2 + 2 * y, 2, 2, QColor(0x40, 0x40, 0x40));
    return pm;
  }
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colour = Kind == 0 ? QColor(0x1F, 0x4E, 0xA8) : QColor(0x8A, 0x2B, 0x8A);
  p.setPen(QPen(colour, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(0.5, 0.5, kGlyphSize - 1, kGlyphSize - 1), 3, 3);
  QFont f("DejaVu Serif");
  f.setPixelSize(12);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 0, kGlyphSize, kGlyphSize), Qt::AlignCenter, Kind == 0 ? QString("A") : QString(QChar(0x03A9)));
  return pm;
}

// Draws a list entry: the glyph, the name in its own font, the recent fonts in their colour and a line under the
// last of them.
class TFontItemDelegate : public QStyledItemDelegate {
 public:
  explicit TFontItemDelegate(TscFontComboBox& Box) : QStyledItemDelegate(&Box), box_(Box) {}

  void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    P->save();
    const bool selected = (Option.state & QStyle::State_Selected) != 0;
    const QPalette& pal = Option.palette;
    P->fillRect(Option.rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    const QString name = Index.data(Qt::DisplayRole).toString();
    const QString tag = Index.data(TscFontComboBox::TagRole).toString();
    const bool recent = Index.data(TscFontComboBox::RecentRole).toBool();
    if (box_.ShowImagesFontType) P->drawPixmap(Option.rect.left() + 2, Option.rect.top() + 1, box_.KindGlyph(tag));
    QFont font = box_.font();
    if (box_.ShowPreviewInList && tag != u"TS") font.setFamilies({name});
    P->setFont(font);
    QColor text = pal.color(selected ? QPalette::HighlightedText : QPalette::Text);
    if (recent && box_.ListOpen() && !selected) text = SyntaxQColor(box_.ColorUsed);
    P->setPen(text);
    const int x = box_.ShowImagesFontType ? 20 : 4;
    const QRect textRect(Option.rect.left() + x, Option.rect.top(), Option.rect.width() - x, Option.rect.height());
    P->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
    if (recent && box_.MoveUsedToTop && box_.ListOpen() && Index.row() == box_.RecentCount() - 1) {
      P->setPen(pal.color(QPalette::Text));
      P->drawLine(Option.rect.bottomLeft(), Option.rect.bottomRight());
    }
    P->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex&) const override {
    return QSize(Option.rect.width(), box_.ItemHeight());
  }

 private:
  TscFontComboBox& box_;
};

// The application's style, except that a combo box's list drops down rather than opening over the box.
class TDropDownStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                QStyleHintReturn* Return) const override {
    if (Hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(Hint, Option, Widget, Return);
  }
};

QStandardItemModel& Model(QComboBox& Box) { return *static_cast<QStandardItemModel*>(Box.model()); }

}  // namespace

QString FontTypeTag(TFontType Kind) {
  switch (Kind) {
    case ftTrueTypeSymbol: return QStringLiteral("TS");
    case ftRaster: return QStringLiteral("R");
    default: return QStringLiteral("TA");
  }
}

QString FamilyWithoutFoundry(const QString& Family) {
  const qsizetype bracket = Family.lastIndexOf(QStringLiteral(" ["));
  return bracket > 0 && Family.endsWith(u']') ? Family.left(bracket) : Family;
}

bool IsPictureFontName(const QString& Family) {
  for (const char* word : {"symbol", "dingbat", "wingding", "webding", "emoji"})
    if (Family.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
  return false;
}

std::vector<TFontFamily> SystemFontFamilies(bool /*Printer*/) {
  std::vector<TFontFamily> out;
  const QStringList families = QFontDatabase::families();
  out.reserve(families.size());
  for (const QString& family : families) {
    if (QFontDatabase::isPrivateFamily(family)) continue;
    TFontType kind = ftTrueTypeAnsi;
    if (!QFontDatabase::isSmoothlyScalable(family)) {
      kind = ftRaster;
    } else {
      // A font whose only writing system is the symbol one draws pictures in place of letters; so do the picture
      // fonts that claim the Latin letters' places for their pictures.
      const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
      if ((systems.contains(QFontDatabase::Symbol) && !systems.contains(QFontDatabase::Latin)) ||
          IsPictureFontName(family))
        kind = ftTrueTypeSymbol;
    }
    // A family made by several foundries is listed once per foundry as "Name [foundry]"; the name alone chooses
    // it, and the list keeps one row per name and kind.
    out.push_back({FamilyWithoutFoundry(family), kind});
  }
  return out;
}

TFormExampleFont::TFormExampleFont()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(0);
  PanelPreview = new QLabel(this);
  PanelPreview->setAlignment(Qt::AlignCenter);
  PanelPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
  PanelFontName = new QLabel(this);
  PanelFontName->setAlignment(Qt::AlignCenter);
  PanelFontName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  layout->addWidget(PanelPreview, 1);
  layout->addWidget(PanelFontName);
}

TscFontComboBox::TscFontComboBox(QWidget* Parent) : QComboBox(Parent), sample_(std::make_unique<TFormExampleFont>()) {
  for (int i = 0; i < 3; ++i) glyphs_[i] = MakeGlyph(i);
  QFont f = font();
  f.setPointSize(kFontPoints);
  setFont(f);
  // Styles that open the list over the box make it as tall as every entry needs, up to the screen's edge, with
  // scroll arrows that take the place of the last row; the list drops down below the box instead, kVisibleItems
  // whole rows tall with a scroll bar.
  auto* style = new TDropDownStyle;
  style->setParent(this);
  setStyle(style);
  setMaxVisibleItems(kVisibleItems);
  setItemDelegate(new TFontItemDelegate(*this));
  setEditable(false);
  UpdateSampleWindow();
  connect(this, &QComboBox::activated, this, [this](int Index) { Activated(Index); });
  connect(this, &QComboBox::highlighted, this, [this](int Index) { Highlighted(Index); });
}

TscFontComboBox::~TscFontComboBox() = default;

QString TscFontComboBox::ItemTag(int Index) const { return itemData(Index, TagRole).toString(); }

const QPixmap& TscFontComboBox::KindGlyph(const QString& Tag) const { return glyphs_[GlyphIndex(Tag)]; }

void TscFontComboBox::FillFonts() {
  recentCount_ = 0;
  struct TRow {
    QString Name;
    TFontType Kind;
  };
  std::vector<TRow> rows;
  std::unordered_set<QString> seen;
  for (const TFontFamily& family : Source ? Source(PrinterFonts) : std::vector<TFontFamily>{}) {
    // Vertical variants of East Asian fonts carry an "@" and are no choice of their own.
    if (family.Name.isEmpty() || family.Name.startsWith(u'@')) continue;
    if ((FontTypes & family.Kind) == 0) continue;
    if (!seen.insert(family.Name + u'=' + FontTypeTag(family.Kind)).second) continue;
    rows.push_back({family.Name, family.Kind});
  }
  // By name without regard to case; a name listed with two kinds keeps the order of the kinds.
  std::sort(rows.begin(), rows.end(), [](const TRow& A, const TRow& B) {
    if (const int c = A.Name.compare(B.Name, Qt::CaseInsensitive); c != 0) return c < 0;
    if (const int c = A.Name.compare(B.Name); c != 0) return c < 0;
    return A.Kind < B.Kind;
  });
  QList<QStandardItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const TRow& row : rows) {
    auto* item = new QStandardItem(row.Name);
    item->setData(FontTypeTag(row.Kind), TagRole);
    item->setData(false, RecentRole);
    items.push_back(item);
  }
  // One insertion for the whole list: the view and the box hear of it once.
  const QSignalBlocker block(this);
  QStandardItemModel& model = Model(*this);
  model.clear();
  model.invisibleRootItem()->appendRows(items);
  // The chosen font stays selected when it is still listed.
  setCurrentIndex(fontName_.isEmpty() ? -1 : findText(fontName_, Qt::MatchFixedString));
  update();
}

void TscFontComboBox::SetFontKinds(TFontTypes Types, bool Printer) {
  if (Types == FontTypes && Printer == PrinterFonts) return;
  FontTypes = Types;
  PrinterFonts = Printer;
  FillFonts();
}

void TscFontComboBox::CommitSelection() {
  const int selected = currentIndex();
  if (selected < 0) return;
  const QString name = itemText(selected);
  const QString tag = ItemTag(selected);
  fontName_ = name;
  listOpen_ = false;
  if (MoveUsedToTop && selected > 0) {
    QStandardItemModel& model = Model(*this);
    const QSignalBlocker block(this);
    int found = -1;
    for (int i = 0; i < recentCount_; ++i)
      if (itemText(i) == name && ItemTag(i) == tag) {
        found = i;
        break;
      }
    if (found >= 0) {
      model.insertRow(0, model.takeRow(found));
    } else {
      auto* item = new QStandardItem(name);
      item->setData(tag, TagRole);
      item->setData(true, RecentRole);
      model.insertRow(0, item);
      ++recentCount_;
      if (MaxUsed > 0 && recentCount_ > MaxUsed) {
        model.removeRow(MaxUsed);  // the oldest recent font
        --recentCount_;
      }
    }
    setCurrentIndex(0);
  }
  fontName_ = itemText(currentIndex());
  update();
}

void TscFontComboBox::SetFontName(const QString& Name) {
  for (int i = 0; i < count(); ++i)
    if (itemText(i).compare(Name, Qt::CaseInsensitive) == 0) {
      {
        const QSignalBlocker block(this);
        setCurrentIndex(i);
      }
      CommitSelection();
      return;
    }
}

void TscFontComboBox::SetShowPreviewFontName(bool Show) {
  showPreviewFontName_ = Show;
  UpdateSampleWindow();
}

void TscFontComboBox::SetPreviewText(const QString& Text) {
  previewText_ = Text;
  UpdateSampleWindow();
}

void TscFontComboBox::SetPreviewWidth(int Width) {
  previewWidth_ = std::max(Width, 1);
  UpdateSampleWindow();
}

void TscFontComboBox::SetPreviewHeight(int Height) {
  previewHeight_ = std::max(Height, 1);
  UpdateSampleWindow();
}

void TscFontComboBox::UpdateSampleWindow() {
  sample_->resize(previewWidth_, previewHeight_);
  sample_->PanelFontName->setVisible(showPreviewFontName_);
  sample_->PanelPreview->setText(previewText_.trimmed().isEmpty() ? QString(kDefaultSample) : previewText_);
}

void TscFontComboBox::ShowSample(int Index) {
  if (Index < 0 || Index >= count()) return;
  const QString name = itemText(Index);
  QFont f = font();
  f.setFamilies({name});
  f.setPointSize(std::max(previewHeight_ / 4, kFontPoints));
  sample_->PanelPreview->setFont(f);
  sample_->PanelPreview->setText(previewText_.trimmed().isEmpty() ? QString(kDefaultSample) : previewText_);
  sample_->PanelFontName->setText(name);
}

void TscFontComboBox::Highlighted(int Index) {
  if (listOpen_ && ShowPreview) ShowSample(Index);
}

int TscFontComboBox::ItemHeight() const {
  // A larger font than the usual 10 points needs taller rows, or the names lose their feet.
  return std::max(kItemHeight, fontMetrics().height() + 2);
}

void TscFontComboBox::showPopup() {
  FinishCloseUp();  // a close-up still pending ends before the list opens again
  listOpen_ = true;
  if (OnDropDown) OnDropDown(*this);
  QComboBox::showPopup();
  if (!ShowPreview) return;
  // Beside the box's bottom-right corner; to the left of the box or above it where the screen ends.
  const QRect screen = this->screen() != nullptr ? this->screen()->geometry() : QRect();
  const QPoint topLeft = mapToGlobal(QPoint(0, 0));
  QPoint at = mapToGlobal(QPoint(width(), height()));
  if (screen.isValid() && at.x() + previewWidth_ > screen.right() + 1) at.setX(topLeft.x() - previewWidth_);
  if (screen.isValid() && at.y() + previewHeight_ > screen.bottom() + 1) at.setY(topLeft.y() - previewHeight_);
  sample_->move(at);
  ShowSample(currentIndex());
  sample_->show();
}

void TscFontComboBox::hidePopup() {
  const bool wasOpen = listOpen_;
  QComboBox::hidePopup();
  if (!wasOpen) return;
  listOpen_ = false;
  setFocus();
  sample_->hide();
  // The box closes its list before it selects the entry the user picked, and reports that choice as an
  // activation right after; without one (Escape, a click elsewhere) the close-up ends once the events are done.
  closingUp_ = true;
  QTimer::singleShot(0, this, [this] { FinishCloseUp(); });
}

void TscFontComboBox::FinishCloseUp() {
  if (!closingUp_) return;
  closingUp_ = false;
  CommitSelection();
  if (OnClick) OnClick(*this);
}

void TscFontComboBox::Activated(int Index) {
  if (closingUp_) {
    FinishCloseUp();
    return;
  }
  if (listOpen_ || Index < 0) return;
  fontName_ = itemText(Index);
  if (OnClick) OnClick(*this);
}

QSize TscFontComboBox::sizeHint() const { return QSize(kBoxWidth, QComboBox::sizeHint().height()); }

QSize TscFontComboBox::minimumSizeHint() const {
  return QSize(std::min(kBoxWidth, QComboBox::minimumSizeHint().width()), QComboBox::minimumSizeHint().height());
}

void TscFontComboBox::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  p.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  p.drawComplexControl(QStyle::CC_ComboBox, opt);
  const int index = currentIndex();
  if (index >= 0 && ShowImagesFontType) {
    opt.currentIcon = QIcon(KindGlyph(ItemTag(index)));
    opt.iconSize = QSize(kGlyphSize, kGlyphSize);
  } else {
    opt.currentIcon = QIcon();
  }
  if (index >= 0 && ShowPreviewInEdit && ItemTag(index) != u"TS") {
    QFont f = font();
    f.setFamilies({itemText(index)});
    p.setFont(f);
  }
  p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

}  // namespace edsvc
