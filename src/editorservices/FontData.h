// The font description that travels with copied text and lives in the preferences: size, pitch, style, character
// set and face name, with its INI form and its conversion to and from a Qt font.
//
// The character set is a number of the other platform's font model. Qt chooses glyphs by script on its own, so the
// number is kept (read, stored and copied back unchanged) but plays no part when a font is applied.
#pragma once

#include <cstdint>
#include <string>

#include "editorfeatures/SyntaxColors.h"

class QFont;
class TMemIniFile;

namespace edsvc {

// Pitch values.
constexpr uint8_t kFontPitchDefault = 0;
constexpr uint8_t kFontPitchVariable = 1;
constexpr uint8_t kFontPitchFixed = 2;
// The character set number of a font description that names none in particular.
constexpr uint8_t kDefaultCharset = 1;
// The size a description gets when it has none and its INI section gives none above 1.
constexpr int32_t kFallbackFontSize = 10;
// Pixels per inch assumed where no screen tells otherwise.
constexpr double kDefaultPixelsPerInch = 96.0;

struct TVQFontData {
  int32_t Size = 0;  // points; the absolute value is used
  uint8_t Pitch = kFontPitchDefault;
  TFontStyles Style = 0;  // fsBold and fsItalic are stored; underline and strike-out are carried only
  uint8_t Charset = kDefaultCharset;
  std::u16string Name;
  friend bool operator==(const TVQFontData&, const TVQFontData&) = default;
};

// Copies the description into Font. ByHeight: the font gets a pixel size of |Size| / 72 * PixelsPerInch (rounded
// to the nearest integer, halves to even); otherwise a point size of |Size|. The character set is not applied.
void FontDataToFont(const TVQFontData& FontData, QFont& Font, bool ByHeight,
                    double PixelsPerInch = kDefaultPixelsPerInch);
// Copies Font into the description: name, pitch (default unless the font sets one), |size| in points (a font with
// only a pixel size is converted with PixelsPerInch) and style. The character set stays as it was.
void FontToFontData(const QFont& Font, TVQFontData& FontData, double PixelsPerInch = kDefaultPixelsPerInch);

// Reads the keys "Size", "Pitch", "Bold", "Italic", "Charset" and "Name" of Section, each defaulting to the
// current value. A size of 0 or 1 never replaces a non-zero one; a description left without a size gets
// kFallbackFontSize. The style is rebuilt from "Bold" and "Italic" alone.
void LoadFontData(const TMemIniFile& Ini, const std::u16string& Section, TVQFontData& FontData);
// Writes the same six keys in that order.
void SaveFontData(TMemIniFile& Ini, const std::u16string& Section, const TVQFontData& FontData);

}  // namespace edsvc
