// The font description's conversion to and from QFont.
#include <QFont>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "editorservices/FontData.h"

namespace edsvc {

namespace {

// Carries a font description into a QFont and back; the character set takes no part in either
// direction. A negative size counts by its magnitude, and INT32_MIN, whose absolute value does not
// fit in 32 bits, becomes INT32_MAX.
int32_t AbsSize(int32_t Size) { return Size == INT32_MIN ? INT32_MAX : std::abs(Size); }

}  // namespace

void FontDataToFont(const TVQFontData& FontData, QFont& Font, bool ByHeight, double PixelsPerInch) {
  Font.setFamily(QString::fromStdU16String(FontData.Name));
  if (FontData.Pitch == kFontPitchDefault) {
    Font.setFixedPitch(false);
    // setFixedPitch marks the pitch as set even when given false. Clearing that mark lets
    // FontToFontData read back the default pitch instead of variable.
    Font.setResolveMask(Font.resolveMask() & ~static_cast<uint>(QFont::FixedPitchResolved));
  } else {
    Font.setFixedPitch(FontData.Pitch == kFontPitchFixed);
  }
  const int32_t size = AbsSize(FontData.Size);
  if (ByHeight) {
    // Nearest integer, halves to even (the default rounding mode).
    const double pixels = std::nearbyint(size / 72.0 * PixelsPerInch);
    // Size 10 at 96 pixels per inch gives 13.33, so 13 pixels. A result below 1 keeps the font's
    // present size, and the cap keeps the cast within int.
    if (pixels >= 1) Font.setPixelSize(static_cast<int>(std::min(pixels, 1e6)));
  } else if (size > 0) {
    Font.setPointSize(size);
  }
  Font.setBold(FontData.Style & fsBold);
  Font.setItalic(FontData.Style & fsItalic);
  Font.setUnderline(FontData.Style & fsUnderline);
  Font.setStrikeOut(FontData.Style & fsStrikeOut);
}

void FontToFontData(const QFont& Font, TVQFontData& FontData, double PixelsPerInch) {
  FontData.Name = Font.family().toStdU16String();
  if (Font.resolveMask() & QFont::FixedPitchResolved)
    FontData.Pitch = Font.fixedPitch() ? kFontPitchFixed : kFontPitchVariable;
  else
    FontData.Pitch = kFontPitchDefault;
  // pointSize() is -1 for a font sized in pixels; 13 pixels at 96 per inch give 9.75, stored as
  // 10.
  if (Font.pointSize() > 0)
    FontData.Size = Font.pointSize();
  else if (Font.pixelSize() > 0 && PixelsPerInch > 0)
    FontData.Size = static_cast<int32_t>(std::lround(Font.pixelSize() * 72.0 / PixelsPerInch));
  TFontStyles style = 0;
  if (Font.bold()) style |= fsBold;
  if (Font.italic()) style |= fsItalic;
  if (Font.underline()) style |= fsUnderline;
  if (Font.strikeOut()) style |= fsStrikeOut;
  FontData.Style = style;
}

}  // namespace edsvc
