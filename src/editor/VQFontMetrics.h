// Character widths and overhangs per font face and size, measured lazily one code unit at a time and shared by
// every window that uses the same face and size.
//
// Text layout measures characters very often, from the layout threads as well as from the window. A
// TFontMetrics holds, per style (normal, bold, italic, bold italic), a directly indexed table of 65,536 widths
// (0 = not measured yet) and, for a scalable face, of overhangs (255 = not measured yet). The tables are filled
// on demand through a TCharMeasurer (the window's measuring device; TQtCharMeasurer measures with
// QFontMetricsF). Entries are relaxed atomics: every thread computes the same value for an entry, so a race only
// measures an entry twice. TFontMetricList is the small cache of metric sets: one set per face and size,
// unused sets dropped only when a new one is made and more than KeepUnused sets are held.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QSize>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/lockrules.h"

// A text style index: bit 0 bold, bit 1 italic (0 normal, 1 bold, 2 italic, 3 bold italic).
using TFontStyleIndex = int;
constexpr TFontStyleIndex FontStyleIndex(bool Bold, bool Italic) { return (Bold ? 1 : 0) | (Italic ? 2 : 0); }
constexpr int kFontStyleCount = 4;

// Widths in pixels per UTF-16 code unit; 0 = not measured yet.
class TFontMetricsArray {
 public:
  uint16_t Get(char16_t Ch) const { return w_[Ch].load(std::memory_order_relaxed); }
  void Set(char16_t Ch, uint16_t Width) { w_[Ch].store(Width, std::memory_order_relaxed); }

 private:
  std::array<std::atomic<uint16_t>, 65536> w_{};
};

// Overhangs in pixels (0..254) per UTF-16 code unit; 255 = not measured yet.
class TFontMetricsOverhangArray {
 public:
  static constexpr uint8_t NotMeasured = 255;
  TFontMetricsOverhangArray();
  uint8_t Get(char16_t Ch) const { return o_[Ch].load(std::memory_order_relaxed); }
  void Set(char16_t Ch, uint8_t Overhang) { o_[Ch].store(Overhang, std::memory_order_relaxed); }

 private:
  std::array<std::atomic<uint8_t>, 65536> o_;
};

// One face and size: the four width tables and, for a scalable face, the four overhang tables.
class TFontMetrics {
 public:
  TFontMetrics(const QString& Name, int Size, bool TrueType, bool Pixels = false);

  std::atomic<int> UseCount{0};
  const QString Name;
  const int Size;     // points (pixels when Pixels), never negative
  const bool Pixels;  // a font given in pixels: 16 pixels and 16 points are different sets
  const bool TrueType;

  TFontMetricsArray& Widths(TFontStyleIndex Style) { return *widths_[Style & 3]; }
  // Null for a face that is not scalable.
  TFontMetricsOverhangArray* Overhangs(TFontStyleIndex Style) { return overhangs_[Style & 3].get(); }

  // Gives the set back to its list; the set stays cached.
  void Release() { --UseCount; }

 private:
  std::array<std::unique_ptr<TFontMetricsArray>, kFontStyleCount> widths_;
  std::array<std::unique_ptr<TFontMetricsOverhangArray>, kFontStyleCount> overhangs_;
};

// The cache of metric sets. The program holds two: one for the editor windows, one for printer views.
class TFontMetricList {
 public:
  // Tells whether a face is scalable; by default asks the font database.
  using TScalableTest = std::function<bool(const QString& Name)>;

  static constexpr int kKeepUnused = 5;
  int KeepUnused = kKeepUnused;  // more sets than this are trimmed of unused ones when a new set is made
  TScalableTest IsScalable;

  TFontMetricList();
  // The set for (Name, |Size|, Pixels), the face name compared without regard to case; its UseCount is raised.
  TFontMetrics& Acquire(const QString& Name, int Size, bool Pixels = false);
  int Count() const;
  // The sets from the oldest to the most recently acquired (for tests and diagnostics).
  std::vector<const TFontMetrics*> Entries() const;

 private:
  mutable plat::TMutex lock_;
  std::vector<std::unique_ptr<TFontMetrics>> list_ TV_GUARDED_BY(lock_);
};

TFontMetricList& EditorFontMetrics();
TFontMetricList& PrinterFontMetrics();

// The measuring device behind the metrics: a window's font (or a printer's). Every call may come from any
// thread; an implementation serialises its own device access. False = the measurement failed.
class TCharMeasurer {
 public:
  virtual ~TCharMeasurer() = default;
  virtual bool CharWidth(char16_t Ch, TFontStyleIndex Style, int& Width) = 0;
  // The space after the glyph's ink up to the advance; negative when the glyph reaches past its advance.
  virtual bool CharTrailingSpace(char16_t Ch, TFontStyleIndex Style, int& Trailing) = 0;
  virtual QSize TextExtent(std::u16string_view Text, TFontStyleIndex Style) = 0;
};

// Measures with QFontMetricsF for a base font and its three other styles: widths are advances rounded to
// pixels, the trailing space is the right bearing.
class TQtCharMeasurer : public TCharMeasurer {
 public:
  explicit TQtCharMeasurer(const QFont& Font);
  bool CharWidth(char16_t Ch, TFontStyleIndex Style, int& Width) override;
  bool CharTrailingSpace(char16_t Ch, TFontStyleIndex Style, int& Trailing) override;
  QSize TextExtent(std::u16string_view Text, TFontStyleIndex Style) override;

 private:
  plat::TMutex lock_;
  std::vector<QFontMetricsF> metrics_ TV_GUARDED_BY(lock_);
};

// The measuring operations the editor views and the text layout use.
// A combining mark (general categories Mn, Mc, Me): drawn over the character before it, advancing nothing.
bool IsCombiningMark(char16_t Ch);
// A code unit's width in Style; combining marks are 0 and never stored; U+0E33 and U+0EB3 take the width of
// U+0E32 and U+0EB2. A failed measurement gives 0 and leaves the entry unmeasured.
int MeasureCharWidth(TFontMetricsArray& Table, char16_t Ch, TFontStyleIndex Style, TCharMeasurer& Device);
// A code unit's overhang past its advance (0..254). A failed measurement gives 0 and leaves it unmeasured.
int MeasureCharOverhang(TFontMetricsOverhangArray& Table, char16_t Ch, TFontStyleIndex Style, TCharMeasurer& Device);
// The sum of the code units' widths.
int TextWidth(TFontMetrics& Metrics, std::u16string_view Text, TFontStyleIndex Style, TCharMeasurer& Device);
// TextWidth plus the overhang of the last code unit (0 for a face that is not scalable and for an empty text).
int TextWidthOverhang(TFontMetrics& Metrics, std::u16string_view Text, TFontStyleIndex Style, TCharMeasurer& Device,
                      int& Overhang);
// The extent of the whole text; for a style that is not italic, the larger of it and the italic extent, so that
// a box sized by it holds the text in either.
QSize TextExtent(std::u16string_view Text, TFontStyleIndex Style, TCharMeasurer& Device);
