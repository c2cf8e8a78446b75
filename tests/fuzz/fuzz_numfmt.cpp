// Number-format masks come from the files being converted. Any mask text must parse, and render any number
// (including the extremes, NaN and infinities), without crashing, under either decimal separator; a text over
// 255 characters must be refused with the mask's own error and leave the previous mask in place; read as a
// locale date pattern it must render too. Input: one byte choosing the settings, eight bytes of a double, the
// mask as Latin-1 characters.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "converters/CellText4.h"
#include "converters/ExcelMask4.h"
#include "converters/XLSUtils4.h"

namespace {

const TXLSFormatSettings& DecimalComma() {
  static const TXLSFormatSettings s = [] {
    TXLSFormatSettings t;
    t.DecimalSeparator = u",";
    t.ThousandSeparator = u"\u202F";
    t.DateSeparator = u".";
    return t;
  }();
  return s;
}

void Check(const std::u16string& text) {
  // Bounded: the integer part stops at 299 characters, each literal is at most the mask's length, and a
  // number has at most 309 digits before its point and 255 after.
  if (text.size() > 4096) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9 || size > 1024) return 0;
  const TXLSFormatSettings& settings = data[0] & 1 ? DecimalComma() : TXLSFormatSettings::English();
  double value;
  std::memcpy(&value, data + 1, sizeof value);
  const std::u16string mask(data + 9, data + size);

  TExcelMask m(&settings);
  m.SetMask(u"0.00");
  try {
    m.SetMask(mask);
    if (mask.size() > TExcelMask::kMaxMaskLength) std::abort();
  } catch (const EXLSError&) {
    if (mask.size() <= TExcelMask::kMaxMaskLength || m.Mask() != u"0.00") std::abort();
  }
  const double extremes[] = {value,
                             0,
                             -0.0,
                             0.5,
                             -1,
                             40000.75,
                             2958465.999999,
                             1e300,
                             -1e-300,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()};
  for (double v : extremes) {
    Check(m.FormatNumber(v));
    (void)m.Color(v);
  }
  (void)m.IsDateTime();
  if (mask.size() <= 64) {
    TExcelMask pattern(&settings);
    pattern.SetLocalePattern(mask, data[0] & 2);
    for (double v : extremes) Check(pattern.FormatNumber(v));
  }
  Check(FormatFraction(data[0] & 4 ? 99 : 9, value, settings));
  return 0;
}
