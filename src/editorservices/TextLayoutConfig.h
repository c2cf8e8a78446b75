// Text layout configurations: how an editor lays out and shows text (the layout kind, the font and its fallback
// fonts, extra spacing, the caret's behaviour in bidirectional text, what counts as a word, and the caret
// configurations of insert and overwrite mode), the user's named list of them with its eight built-in items, its
// INI form, and the choice of the layout of the other reading direction.
//
// Each editor panel uses one layout and remembers one of the opposite direction, so one command toggles between
// left-to-right and right-to-left; only kLayoutComplexRTL reads right to left. The built-in items name fonts that this
// system has: a monospaced family for the monospaced layouts, a proportional one for the others, and fallback lists of
// the installed script families for the shaped layouts. Names read from a settings file stay as written; the font
// matching of the window system substitutes what is missing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/VQTextLayoutKind.h"
#include "editorfeatures/SyntaxColors.h"
#include "editorservices/NamedConfigList.h"

class TMemIniFile;

namespace edsvc {

// The layout kinds are the editor's (TTextLayoutKind: kLayoutLTR .. kLayoutComplexRTL).

// The word-character masks the editor takes: one bit per Unicode general category (0 Lu .. 29 Cn).
constexpr uint32_t kWordCharsLettersMask = 0x00000FFF;  // letters, marks, numbers, connector punctuation
constexpr uint32_t kWordCharsSymbolsMask = 0x003C0FFF;  // and the symbols Sm, Sc, Sk, So
constexpr uint32_t kWordCharsVisibleMask = 0x003FFFFF;  // every visible category
// The mask of a WordChars value: 0 letters and digits, 1 also symbols, 2 all visible characters, any other as 0.
uint32_t WordCharsMask(uint8_t WordChars);

// What a layout section without a key reads.
constexpr int32_t kLayoutDefaultCaretInsert = 1, kLayoutDefaultCaretOverwrite = 3, kLayoutDefaultFontSize = 10;
inline constexpr char16_t kLayoutDefaultFontName[] = u"Arial";

// One layout. A default-constructed one has every field 0, false or empty (the dialog's "new" item when there is
// none to clone); the name is the list item's.
struct TTextLayoutConfig {
  uint8_t TextLayout = kLayoutLTR;  // a stored kind outside the four reads as kLayoutComplexLTR
  bool FullWidth = false;           // monospaced kind: full-width characters take two cells
  bool CaretBiDi = false;
  bool SelectTillNextWord = false;  // word selection reaches the start of the next word
  uint8_t WordChars = 0;
  bool CaretComplex = false;  // word movement also stops at the shaping engine's word stops
  int32_t CaretInsert = 0;    // caret list indices, limited to the list when applied
  int32_t CaretOverwrite = 0;
  std::u16string FontName;
  TFontStyles Style = 0;                 // fsBold and fsItalic only
  int32_t FontSize = 0;                  // points
  std::vector<std::u16string> Fallback;  // tried in order for characters the main font lacks (shaped kinds)
  // Pixels at the screen's resolution, scaled to the resolution of the view a layout is applied to.
  int32_t ExtraFontHeight = 0, ExtraLineSpacing = 0, ExtraFontWidth = 0;

  bool RightToLeft() const { return TextLayout == kLayoutComplexRTL; }
  // A shaped kind with at least one fallback font.
  bool HasFallbackFonts() const;

  // Reads a layout; a missing key takes its default ("Arial" 10, CaretBiDi and CaretComplex on, carets 1 and 3).
  // "FallbackCount" n and "Fallback0".."Fallback<n-1>", empty names skipped.
  static std::unique_ptr<TTextLayoutConfig> CreateFromIni(const TMemIniFile& Ini, const std::u16string& Section);
  void SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const;
  std::unique_ptr<TTextLayoutConfig> Clone() const { return std::make_unique<TTextLayoutConfig>(*this); }
  friend bool operator==(const TTextLayoutConfig&, const TTextLayoutConfig&) = default;
};

// The facts of the user's setting that choose the default layouts: the primary-language number of the locale's
// language (the low byte of a Windows language identifier: 0x01 Arabic, 0x09 English, 0x0D Hebrew, 0x29 Farsi,
// ...; one numbering keeps the language groups below short) and whether the keyboard input reads right to left.
struct TLayoutLocale {
  uint16_t PrimaryLanguage = 0;
  bool RightToLeftKeyboard = false;
};
// The primary-language number of a language code ("ar", "nb", "ckb"; 0 for a language without one).
uint16_t PrimaryLanguageNumber(std::string_view Language);
// The language of the user's messages locale and the input method's reading direction.
TLayoutLocale SystemLayoutLocale();
// The built-in indices for a locale: Arabic, Hebrew and Farsi select the right-to-left layout (5) with the
// left-to-right complex one (4) as the other direction; most European and several other languages select plain
// left-to-right (0), or 4 with a right-to-left keyboard, with 5 as the other; everything else selects 4 and 5.
void DefaultLayoutIndices(const TLayoutLocale& Locale, int& Selected, int& Other);

// The font families the built-in layouts name, chosen from the families the system has.
struct TBuiltInLayoutFonts {
  std::u16string Monospaced, Proportional, IdeographicMonospaced;
  std::vector<std::u16string> ComplexLTR, ComplexRTL, MonoComplexLTR, MonoComplexRTL;
};
// Chooses from Families (as the font database lists them); a role without an installed candidate gets the
// generic family ("monospace", "sans-serif") that the font matching resolves.
TBuiltInLayoutFonts ChooseBuiltInLayoutFonts(const std::vector<std::u16string>& Families);
// The families of the system's font database.
std::vector<std::u16string> InstalledFontFamilies();

// The user's layouts: Prefix + "TextLayoutCount" in the caller's section, items in sections Prefix + "TextLayout"
// + i; an item without a name becomes "Text Layout " + (i + 1).
class TTextLayoutConfigList : public TNamedConfigList<TTextLayoutConfig> {
 public:
  // Appends the eight built-in layouts, with this system's fonts and locale, and returns the indices of the layout
  // to select and of the one of the other direction.
  void LoadDefaults(int& Selected, int& Other);
  void LoadDefaults(int& Selected, int& Other, const TLayoutLocale& Locale, const TBuiltInLayoutFonts& Fonts);
  void LoadFromIni(const TMemIniFile& Ini, const std::u16string& Section, const std::u16string& Prefix);
  void SaveToIni(TMemIniFile& Ini, const std::u16string& Section, const std::u16string& Prefix) const;

  // Selects NewIndex; when its direction differs from the selected layout's, that one becomes Other.
  void SelectLayout(int NewIndex, int& Selected, int& Other) const;
  // The first layout whose direction differs from layout Index's. Without one, a copy of layout Index is appended
  // as kind 3 named "RTL" (or as kind 2 named "LTR" when layout Index reads right to left) and its index returned.
  int FindOtherDirection(int Index);
  // Brings Other into line after the selection moved from PreviousSelected to Selected (the layout dialog's OK):
  // an Other of the opposite direction stays; else the previous selection when it has the opposite direction;
  // else, unless Other is negative, the highest index of the opposite direction, or -1 when there is none.
  void AlignOtherDirection(int PreviousSelected, int Selected, int& Other) const;

 private:
  bool Valid(int Index) const { return Index >= 0 && Index < Count(); }
};

}  // namespace edsvc
