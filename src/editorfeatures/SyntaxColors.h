// Colour values, text styles and palettes of the syntax colouring.
//
// A style (TSyntaxColor) is what one kind of text looks like: foreground, background, font style, mouse cursor
// and whether the text takes part in spell checking. A palette (TSyntaxColors) is an ordered list of styles
// addressed by a category index: 0 plain text, 1 selected text, then the syntax categories, then (after
// AddEditorColors) the editor's own categories. Parsers copy the styles they need out of a palette; the
// preferences keep palettes and store them in the INI file. Derived palettes (presets, results palettes)
// replace the categories and defaults through the virtual operations.
//
// Colours are 32-bit values: $00BBGGRR for red, green and blue (red in the low byte), $FF0000nn for system
// colour nn, clDefault for "not set: use what lies underneath". System colours are resolved through one table
// (SystemColorRole) to a palette role; the window layer installs the resolver that reads the roles from the
// desktop's palette, and without it each role has a fixed light-theme value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/exceptions.h"

class TMemIniFile;

using TColor = uint32_t;

constexpr TColor clDefault = 0x20000000;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clScrollBar = 0xFF000000;
constexpr TColor clWindow = 0xFF000005;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clHighlight = 0xFF00000D;
constexpr TColor clHighlightText = 0xFF00000E;
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clGrayText = 0xFF000011;
constexpr TColor clBtnText = 0xFF000012;

// The categories of the base palette, in palette order: what a preset's row names.
enum TSyntaxCategory : int {
  scPlainText,
  scSelectedText,
  scLocalLink,
  scInternetLink,
  scEmphasis,
  scStrong,
  scStrongEmphasis,
  scMarkupTag,
  scMarkupTagAttribute,
  scMarkupTagAttributeValue,
  scComment,
  scDocumentationComment,
  scPreprocessorStatement,
  scReservedWord,
  scFunctionName,
  scVariableName,
  scConstantName,
  scCharacter,
  scCharacterString,
  scTextPattern,
  scIntegerNumber,
  scFloatingPointNumber,
  scDateAndTime,
  scAddress,
  scOperator,
  scBracket,
  scStructuralBracket,
  scSectionHeader,
  scSuccessMessage,
  scHintMessage,
  scWarningMessage,
  scErrorMessage,
  scMarkupHighlight,
  scCodeHighlight,
  scFountainHighlight1,
  scFountainHighlight2,
  scFountainHighlight3,
  scFountainHighlight4,
  scFountainHighlight5,
  scFountainHighlight6,
  scFountainHighlight7,
  scFountainHighlight8,
  scFountainHighlight9,
  scFountainHighlight10,
  kSyntaxCategoryCount
};

// The desktop palette roles that system colours stand for.
enum class TSystemColorRole : uint8_t {
  Window,  // background of a top-level window and of menus
  WindowText,
  Base,  // background of text entry (the editor's paper)
  Text,
  Button,
  ButtonText,
  Highlight,
  HighlightedText,
  Light,
  Midlight,
  Mid,
  Dark,
  Shadow,
  ToolTipBase,
  ToolTipText,
  Link,
  PlaceholderText,
};
constexpr int kSystemColorRoleCount = 17;

// The role of system colour Index (the low byte of a $FF0000nn value) and its value without a desktop palette.
struct TSystemColorEntry {
  TSystemColorRole Role;
  TColor Fallback;
};
// Numbers beyond the table fall back to the window background.
TSystemColorEntry SystemColorRole(uint32_t Index);

// True for a $FF0000nn value.
constexpr bool IsSystemColor(TColor C) { return (C & 0xFF000000u) == clSystemColor; }

// Reads the current value ($00BBGGRR) of a role; installed by the window layer. Not installed: the fallbacks.
using TSystemColorResolver = TColor (*)(TSystemColorRole Role);
void SetSystemColorResolver(TSystemColorResolver Resolver);

// A system colour as its current red, green and blue value; every other value unchanged.
TColor ColorToRGB(TColor C);

// Font style bits.
constexpr uint8_t fsBold = 1;
constexpr uint8_t fsItalic = 2;
constexpr uint8_t fsUnderline = 4;
constexpr uint8_t fsStrikeOut = 8;
using TFontStyles = uint8_t;

// Mouse cursor numbers (0: the default cursor of the window). The window layer maps them to its cursor shapes.
using TCursor = int16_t;
// In a namespace of their own: the editor control names its own cursor numbers.
namespace cursor {
constexpr TCursor Default = 0;
constexpr TCursor NoCursor = -1;
constexpr TCursor Arrow = -2;
constexpr TCursor Cross = -3;
constexpr TCursor IBeam = -4;
constexpr TCursor SizeNESW = -6;
constexpr TCursor SizeNS = -7;
constexpr TCursor SizeNWSE = -8;
constexpr TCursor SizeWE = -9;
constexpr TCursor UpArrow = -10;
constexpr TCursor HourGlass = -11;
constexpr TCursor Drag = -12;
constexpr TCursor NoDrop = -13;
constexpr TCursor HSplit = -14;
constexpr TCursor VSplit = -15;
constexpr TCursor MultiDrag = -16;
constexpr TCursor SQLWait = -17;
constexpr TCursor No = -18;
constexpr TCursor AppStart = -19;
constexpr TCursor Help = -20;
constexpr TCursor HandPoint = -21;
constexpr TCursor SizeAll = -22;
}  // namespace cursor

// One style.
class TSyntaxColor {
 public:
  TColor FGColor = clDefault;
  TColor BGColor = clDefault;
  TFontStyles Style = 0;
  TCursor Cursor = 0;
  bool SpellCheck = false;

  TSyntaxColor() = default;
  TSyntaxColor(TColor FG, TColor BG, TFontStyles S = 0) : FGColor(FG), BGColor(BG), Style(S) {}

  // Copies foreground, background and style only.
  void AssignColor(const TSyntaxColor& Source);
  // Copies all five fields.
  void Assign(const TSyntaxColor& Source) { *this = Source; }
  std::unique_ptr<TSyntaxColor> Clone() const { return std::make_unique<TSyntaxColor>(*this); }
  bool SameAs(const TSyntaxColor& Other) const;

  // Lays Other on top of this style: its set colours and cursor win, styles are united, spell checking needs
  // both. Equal foreground and background afterwards make the text readable again (white on black, else black).
  void Overlay(const TSyntaxColor& Other);
  // As Overlay, taking from Other only what differs from Base (the layer's plain style).
  void OverlayDifferences(const TSyntaxColor& Other, const TSyntaxColor& Base);

  // The INI form under keys "FG", "BG" and "Style" followed by Suffix (see SyntaxColors.cpp).
  void LoadFromIni(const TMemIniFile& Ini, const std::u16string& Section, const std::u16string& Suffix);
  void SaveToIni(TMemIniFile& Ini, const std::u16string& Section, const std::u16string& Suffix) const;

 private:
  void MakeReadable();
};

// Raised by TSyntaxColors::GetColors for an index outside the palette.
class ESyntaxColorIndex : public Exception {
 public:
  ESyntaxColorIndex() : Exception("TSyntaxColors.GetColors: Index out of range") {}
};

// A palette. Owns its styles; the named editor categories point into Colors and are null until
// AddEditorColors adds them.
class TSyntaxColors {
 public:
  TSyntaxColor* ActiveLine = nullptr;
  TSyntaxColor* SearchRange = nullptr;
  TSyntaxColor* PageBreak = nullptr;
  TSyntaxColor* LineBreaks = nullptr;
  TSyntaxColor* Whitespace = nullptr;
  TSyntaxColor* Brackets[3] = {nullptr, nullptr, nullptr};  // matching, incorrectly nested, unmatched
  TSyntaxColor* Margin = nullptr;
  TSyntaxColor* BookmarkIcons = nullptr;
  TSyntaxColor* FoldingIcons = nullptr;
  TSyntaxColor* ColumnLeader = nullptr;
  // Further category names, listed after the editor names.
  std::vector<std::u16string> ExtraNames;

  // The base palette with its 44 syntax categories and their defaults (no editor categories).
  TSyntaxColors();
  virtual ~TSyntaxColors() = default;
  TSyntaxColors(const TSyntaxColors&) = delete;
  TSyntaxColors& operator=(const TSyntaxColors&) = delete;

  int Count() const { return static_cast<int>(Colors.size()); }
  // Raises ESyntaxColorIndex outside 0 .. Count - 1.
  TSyntaxColor& GetColors(int Index) const;

  // Appends the editor categories, in the fixed order, as asked (active line, brackets and margin always).
  void AddEditorColors(bool SearchRange, bool PageBreak, bool LineBreaksWhitespace, bool BookmarkIcons,
                       bool FoldingIcons, bool ColumnLeader);
  // Foreground, background and style of every style of Source, highest index first (Source must be as long).
  void Assign(const TSyntaxColors& Source);
  // Every style back to the palette's defaults.
  void ResetToDefaults();
  void LoadFromIni(const TMemIniFile& Ini, const std::u16string& Section);
  void SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const;
  // Turns a palette meant for a dark background into one for white paper.
  void MakeLight();
  // "Plain text", "Selected text", the syntax names, the present editor names, ExtraNames.
  void ListNames(std::vector<std::u16string>& Strings, bool WithPrefix) const;

  // The defaults of the editor categories, each only when present (virtual so that presets change them).
  virtual void SetBasicEditorDefaults();
  virtual void SetBracketDefaults();
  virtual void SetMarginDefaults();
  // Appends the names of the syntax categories (2 .. 43 in the base), prefixed "Syntax: " when asked.
  virtual void ListSyntaxNames(std::vector<std::u16string>& Strings, bool WithPrefix) const;

 protected:
  // Builds the palette again: CreateColors, then SetDefaultColors. A derived palette calls it at the end of its
  // own constructor, since the base constructor sees only the base operations.
  void Init();
  virtual void CreateColors();
  virtual void SetDefaultColors();
  // Sets Colors to Count new styles.
  void MakeColors(int Count);
  TSyntaxColor& At(int Index) const { return *Colors[static_cast<size_t>(Index)]; }

  std::vector<std::unique_ptr<TSyntaxColor>> Colors;

 private:
  TSyntaxColor* Append();
};

// The bracket colour tables shared with the editor view: foregrounds and backgrounds of the matching,
// incorrectly nested and unmatched brackets.
extern const TColor kBracketTextColors[3];
extern const TColor kBracketColors[3];
