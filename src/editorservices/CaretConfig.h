// Caret configurations: how an editor's caret looks (shape, blinking, sizes, colours), the user's named list of
// them with its five built-in items and its INI form, and ApplyCaretConfig, which turns one configuration into the
// caret and the ghost caret of an editor window.
//
// Each text layout names one configuration for insert mode and one for overwrite mode by index into this list, so
// the list is never empty while the program runs: the defaults fill it, loading never empties it, and the editing
// dialog refuses to delete the last item.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editorfeatures/SyntaxColors.h"
#include "editorservices/NamedConfigList.h"

class QColor;
class TMemIniFile;
class TVQEditorView;

namespace edsvc {

// Shapes: 0 the platform-style caret, 1 bar, 2 bar with a flag, 3 underbar, 4 lower half block, 5 full block;
// any other value is a bar.
constexpr int32_t kCaretShapeSystem = 0, kCaretShapeBar = 1, kCaretShapeFlag = 2, kCaretShapeUnderbar = 3,
                  kCaretShapeHalf = 4, kCaretShapeBlock = 5;
// Blinking: 0 steady, 2 alternating between Color and ColorAlternate, any other value blinking.
constexpr int32_t kCaretSteady = 0, kCaretBlinking = 1, kCaretAlternating = 2;

// What a configuration section without a key reads.
constexpr int32_t kCaretDefaultShape = kCaretShapeBar, kCaretDefaultBlinking = kCaretBlinking;
constexpr int32_t kCaretDefaultWidth = 2, kCaretDefaultHeight = 2, kCaretDefaultFlagSize = 2;
constexpr TColor kCaretDefaultColor = clWindowText, kCaretDefaultColorAlternate = 0x0000FFFF,
                 kCaretDefaultColorGhost = 0x000000FF;
// The flag size of the built-in items (a stored section without "FlagSize" still reads 2).
constexpr int32_t kCaretBuiltInFlagSize = 4;

// One configuration. A default-constructed one has every field 0 (the dialog's "new" item when there is none to
// clone); the name is the list item's, not part of the record.
struct TCaretConfig {
  int32_t Shape = 0;
  int32_t Blinking = 0;  // ignored for shape 0
  int32_t Width = 0;     // bar width in pixels: shapes 0, 1, 2 (and the ghost caret of the others but 3 to 5)
  int32_t Height = 0;    // underbar height in pixels: shape 3
  int32_t FlagSize = 0;  // flag triangle in pixels: shape 2
  TColor Color = 0;
  TColor ColorAlternate = 0;  // the second colour of an alternating caret
  TColor ColorGhost = 0;      // the steady caret that marks the caret position in the inactive view

  // Reads the eight keys of Section; a missing key takes the defaults above.
  static std::unique_ptr<TCaretConfig> CreateFromIni(const TMemIniFile& Ini, const std::u16string& Section);
  void SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const;
  std::unique_ptr<TCaretConfig> Clone() const { return std::make_unique<TCaretConfig>(*this); }
  friend bool operator==(const TCaretConfig&, const TCaretConfig&) = default;
};

// The user's caret configurations: "CaretCount" in the caller's section, items in sections Prefix + "Caret" + i;
// an item without a name becomes "Caret " + (i + 1).
class TCaretConfigList : public TNamedConfigList<TCaretConfig> {
 public:
  // Appends the five built-in items: "Insertion cursor" (bar), "Bidirectional insertion cursor" (flag),
  // "Underbar cursor", "Overwrite cursor" (half block) and "Standard Windows cursor" (the platform-style caret),
  // all blinking in the editor's text colour.
  void LoadDefaults();
  void LoadFromIni(const TMemIniFile& Ini, const std::u16string& Section, const std::u16string& Prefix);
  void SaveToIni(TMemIniFile& Ini, const std::u16string& Section, const std::u16string& Prefix) const;
};

// The colour a caret of View is drawn in for the configured Value: View's text colour when Value is clDefault or
// looks the same as View's background (system colours resolved), so that the caret never disappears; otherwise
// Value itself.
QColor ResolveCaretColor(TColor Value, const TVQEditorView& View);

// Installs the caret and the ghost caret that Config describes in View. The new carets belong to View (deleted
// with it); a caret they replace is deleted when View owned it, and left to its owner otherwise.
void ApplyCaretConfig(const TCaretConfig& Config, TVQEditorView& View);
// Takes the caret and the ghost caret out of View, deleting those View owned (a view that shows no caret, as the
// sample of a layout meant for printing).
void RemoveCarets(TVQEditorView& View);

}  // namespace edsvc
