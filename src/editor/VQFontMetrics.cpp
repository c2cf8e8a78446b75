// Font metric tables, their cache and the measuring operations (see VQFontMetrics.h).
#include "editor/VQFontMetrics.h"

#include <QFontDatabase>
#include <algorithm>
#include <cmath>

#include "text/VQUnicode.h"

// Adds up text widths from tables of single code unit widths, so that repeated layout rarely goes
// to the font device. A caller takes a metric set from one of the two lists with Acquire, passes
// it with a TCharMeasurer to TextWidth or TextWidthOverhang, and calls Release on the set when
// done. A filled entry costs one atomic load; an empty one goes through MeasureCharWidth or
// MeasureCharOverhang, which ask the device and store the answer. The list's lock guards only the
// list, never the table entries.
TFontMetricsOverhangArray::TFontMetricsOverhangArray() {
  // Zero is a valid overhang, so these tables cannot start zeroed as the width tables do.
  for (auto& o : o_) o.store(NotMeasured, std::memory_order_relaxed);
}

TFontMetrics::TFontMetrics(const QString& Name, int Size, bool TrueType, bool Pixels)
    : Name(Name), Size(Size < 0 ? -Size : Size), Pixels(Pixels), TrueType(TrueType) {
  for (int i = 0; i < kFontStyleCount; ++i) {
    widths_[i] = std::make_unique<TFontMetricsArray>();
    if (TrueType) overhangs_[i] = std::make_unique<TFontMetricsOverhangArray>();
  }
}

TFontMetricList::TFontMetricList() : IsScalable([](const QString& Name) { return QFontDatabase::isScalable(Name); }) {}

// Searches from the newest end and moves a hit to the back, which keeps the list in order of last
// use. The sets are held by pointer, so a returned reference survives these moves. Each call needs
// one Release, or the set can never be trimmed.
TFontMetrics& TFontMetricList::Acquire(const QString& Name, int Size, bool Pixels) {
  plat::TLockHold guard(lock_);
  if (Size < 0) Size = -Size;
  for (size_t i = list_.size(); i-- > 0;) {
    if (list_[i]->Size == Size && list_[i]->Pixels == Pixels &&
        list_[i]->Name.compare(Name, Qt::CaseInsensitive) == 0) {
      auto found = std::move(list_[i]);
      list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
      list_.push_back(std::move(found));
      ++list_.back()->UseCount;
      return *list_.back();
    }
  }
  // Trim unused sets, oldest first, never the newest one; sets in use stay whatever the count.
  for (size_t i = 0; list_.size() > static_cast<size_t>(KeepUnused) && i + 1 < list_.size();) {
    // Erasing shifts the next set into slot i, so i advances only past a set in use. With
    // KeepUnused at 5 and six idle sets, one goes and the new set makes six again.
    if (list_[i]->UseCount == 0)
      list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
  list_.push_back(std::make_unique<TFontMetrics>(Name, Size, IsScalable ? IsScalable(Name) : false, Pixels));
  ++list_.back()->UseCount;
  return *list_.back();
}

int TFontMetricList::Count() const {
  plat::TLockHold guard(lock_);
  return static_cast<int>(list_.size());
}

// The lock ends on return, so the pointers hold only until a later Acquire trims their sets.
std::vector<const TFontMetrics*> TFontMetricList::Entries() const {
  plat::TLockHold guard(lock_);
  std::vector<const TFontMetrics*> out;
  for (auto& m : list_) out.push_back(m.get());
  return out;
}

TFontMetricList& EditorFontMetrics() {
  static TFontMetricList list;
  return list;
}

TFontMetricList& PrinterFontMetrics() {
  static TFontMetricList list;
  return list;
}

TQtCharMeasurer::TQtCharMeasurer(const QFont& Font) {
  for (int style = 0; style < kFontStyleCount; ++style) {
    QFont f = Font;
    // Both attributes are overwritten, so a base font that is already bold still yields a normal
    // style at index 0.
    f.setBold((style & 1) != 0);
    f.setItalic((style & 2) != 0);
    metrics_.emplace_back(f);
  }
}

bool TQtCharMeasurer::CharWidth(char16_t Ch, TFontStyleIndex Style, int& Width) {
  plat::TLockHold guard(lock_);
  double w = metrics_[Style & 3].horizontalAdvance(QChar(Ch));
  if (!std::isfinite(w) || w < 0) return false;
  Width = static_cast<int>(std::lround(w));
  return true;
}

bool TQtCharMeasurer::CharTrailingSpace(char16_t Ch, TFontStyleIndex Style, int& Trailing) {
  plat::TLockHold guard(lock_);
  double r = metrics_[Style & 3].rightBearing(QChar(Ch));
  if (!std::isfinite(r)) return false;
  // Rounding down keeps a slight overhang visible: -0.3 becomes -1, while 0.7 becomes 0.
  Trailing = static_cast<int>(std::floor(r));
  return true;
}

QSize TQtCharMeasurer::TextExtent(std::u16string_view Text, TFontStyleIndex Style) {
  plat::TLockHold guard(lock_);
  const QFontMetricsF& m = metrics_[Style & 3];
  QString s = QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size()));
  return QSize(static_cast<int>(std::ceil(m.horizontalAdvance(s))), static_cast<int>(std::ceil(m.height())));
}

bool IsCombiningMark(char16_t Ch) {
  TUnicodeCategory c = UnicodeCategories[Ch];
  return c == ucMn || c == ucMc || c == ucMe;
}

int MeasureCharWidth(TFontMetricsArray& Table, char16_t Ch, TFontStyleIndex Style, TCharMeasurer& Device) {
  if (IsCombiningMark(Ch)) return 0;
  // The Thai and Lao sara am are spacing letters but are measured like sara aa, whose width the layout expects.
  if (Ch == 0x0E33 || Ch == 0x0EB3) {
    int w = Table.Get(static_cast<char16_t>(Ch - 1));
    // Recurses once at most, since the preceding code unit is neither of these two, and fills that
    // entry too.
    if (w == 0) w = MeasureCharWidth(Table, static_cast<char16_t>(Ch - 1), Style, Device);
    Table.Set(Ch, static_cast<uint16_t>(w));
    return w;
  }
  int w = 0;
  if (!Device.CharWidth(Ch, Style, w)) return 0;
  w = std::clamp(w, 0, 0xFFFF);
  Table.Set(Ch, static_cast<uint16_t>(w));
  return w;
}

int MeasureCharOverhang(TFontMetricsOverhangArray& Table, char16_t Ch, TFontStyleIndex Style, TCharMeasurer& Device) {
  int trailing = 0;
  if (!Device.CharTrailingSpace(Ch, Style, trailing)) return 0;
  // Capped at 254 because 255 marks an empty entry: -3 gives 3, 2 gives 0 and -300 gives 254.
  int overhang = trailing < 0 ? std::min(-trailing, 254) : 0;
  Table.Set(Ch, static_cast<uint8_t>(overhang));
  return overhang;
}

int TextWidth(TFontMetrics& Metrics, std::u16string_view Text, TFontStyleIndex Style, TCharMeasurer& Device) {
  TFontMetricsArray& table = Metrics.Widths(Style);
  int width = 0;
  for (char16_t ch : Text) {
    int w = table.Get(ch);
    // A stored 0 looks unmeasured, so combining marks come this way each time and return before
    // the device is asked.
    width += w != 0 ? w : MeasureCharWidth(table, ch, Style, Device);
  }
  return width;
}

int TextWidthOverhang(TFontMetrics& Metrics, std::u16string_view Text, TFontStyleIndex Style, TCharMeasurer& Device,
                      int& Overhang) {
  int width = TextWidth(Metrics, Text, Style, Device);
  Overhang = 0;
  TFontMetricsOverhangArray* table = Metrics.Overhangs(Style);
  if (table == nullptr || Text.empty()) return width;
  char16_t last = Text.back();
  int o = table->Get(last);
  Overhang = o != TFontMetricsOverhangArray::NotMeasured ? o : MeasureCharOverhang(*table, last, Style, Device);
  return width + Overhang;
}

QSize TextExtent(std::u16string_view Text, TFontStyleIndex Style, TCharMeasurer& Device) {
  QSize size = Device.TextExtent(Text, Style);
  if ((Style & 2) == 0) size = size.expandedTo(Device.TextExtent(Text, Style | 2));
  return size;
}
