// The preset tables and the overrides of the ready-made palettes.
#include "editorfeatures/SyntaxPresets.h"

#include <array>
#include <utility>

namespace {

// A category's values in a preset table: each row names its category, and the rows stand in palette order (checked
// below), so that a slot is found by its name.
struct TPresetEntry {
  // Read only by InCategoryOrder at compile time. Fill copies rows by position and never looks at
  // this field, so it is a check on the table rather than a lookup key.
  int Category;
  // Text colour; clDefault leaves it unset, so the category brings no text colour of its own.
  TColor FG;
  // Background, with clDefault meaning unset as for FG. Most syntax categories leave it unset, so
  // only highlights, messages and the like paint a box behind the text.
  TColor BG;
  // A set of fs flags joined with |, for example fsBold | fsItalic; 0 is the plain font.
  TFontStyles Style;
};

// White on black. Plain text needs explicit colours here because the palette must not depend on
// the system's window colours. This is the only syntax table that gives the two highlight
// categories (markup and code) a background. The last fountain colour is the plain pair swapped,
// black on white, so it stays visible on the black page.
constexpr std::array<TPresetEntry, kSyntaxCategoryCount> kWOB = {{
    {scPlainText, 0xFFFFFF, 0x000000, 0},
    {scSelectedText, 0x000000, 0xFFC0C0, 0},
    {scLocalLink, 0xFFF080, clDefault, fsUnderline},
    {scInternetLink, 0xFFF080, clDefault, fsUnderline},
    {scEmphasis, clDefault, clDefault, fsItalic},
    {scStrong, clDefault, clDefault, fsItalic},
    {scStrongEmphasis, clDefault, clDefault, fsBold | fsItalic},
    {scMarkupTag, 0x0080FF, clDefault, fsBold},
    {scMarkupTagAttribute, 0x60C0FF, clDefault, 0},
    {scMarkupTagAttributeValue, 0xFFC060, clDefault, 0},
    {scComment, 0x80FF80, clDefault, fsItalic},
    {scDocumentationComment, 0x80FF80, clDefault, fsBold | fsItalic},
    {scPreprocessorStatement, 0x00E0A0, clDefault, 0},
    {scReservedWord, 0xFFFFE0, clDefault, fsBold},
    {scFunctionName, 0xA080FF, clDefault, fsBold},
    {scVariableName, 0xFF80C0, clDefault, 0},
    {scConstantName, 0xA080FF, clDefault, 0},
    {scCharacter, 0x80FFFF, clDefault, 0},
    {scCharacterString, 0x80FFFF, clDefault, 0},
    {scTextPattern, 0x4000F0, clDefault, 0},
    {scIntegerNumber, 0x00C0FF, clDefault, 0},
    {scFloatingPointNumber, 0x00C0FF, clDefault, 0},
    {scDateAndTime, 0xC00080, clDefault, 0},
    {scAddress, 0xFFF080, clDefault, 0},
    {scOperator, 0x8080FF, clDefault, fsBold},
    {scBracket, 0x0080FF, clDefault, 0},
    {scStructuralBracket, 0x0080FF, clDefault, fsBold},
    {scSectionHeader, 0xFFFFFF, 0xFF8000, fsBold},
    {scSuccessMessage, 0x000000, 0x40FF40, fsBold},
    {scHintMessage, 0x000000, 0x40F0F0, 0},
    {scWarningMessage, 0x000000, 0x40C0FF, 0},
    {scErrorMessage, 0xFFFFFF, 0x4040FF, 0},
    {scMarkupHighlight, clDefault, 0x000050, 0},
    {scCodeHighlight, clDefault, 0x600000, 0},
    {scFountainHighlight1, 0xFFFFFF, 0x00B0C0, 0},
    {scFountainHighlight2, 0xFFFFFF, 0xC08040, 0},
    {scFountainHighlight3, 0xFFFFFF, 0x40C080, 0},
    {scFountainHighlight4, 0xFFFFFF, 0x4080C0, 0},
    {scFountainHighlight5, 0xFFFFFF, 0x808080, 0},
    {scFountainHighlight6, 0xFFFFFF, 0x80C040, 0},
    {scFountainHighlight7, 0xFFFFFF, 0xC04080, 0},
    {scFountainHighlight8, 0xFFFFFF, 0x00C000, 0},
    {scFountainHighlight9, 0xFFFFFF, 0x8040C0, 0},
    {scFountainHighlight10, 0x000000, 0xFFFFFF, 0},
}};

// Plain text stays clDefault, while the selection and the last fountain colour use system colour
// constants instead of fixed values. That last row is clWindow on clWindowText, the usual window
// pair reversed. Fountain rows 1 to 9 are the same in the Classic, Modern, Navy and Visual Studio
// tables; change them together if the presets are to keep agreeing.
constexpr std::array<TPresetEntry, kSyntaxCategoryCount> kClassic = {{
    {scPlainText, clDefault, clDefault, 0},
    {scSelectedText, clHighlightText, clHighlight, 0},
    {scLocalLink, 0xFF0000, clDefault, fsUnderline},
    {scInternetLink, 0xFF0000, clDefault, fsUnderline},
    {scEmphasis, clDefault, clDefault, fsItalic},
    {scStrong, clDefault, clDefault, fsItalic},
    {scStrongEmphasis, clDefault, clDefault, fsBold | fsItalic},
    {scMarkupTag, 0x800080, clDefault, fsBold},
    {scMarkupTagAttribute, 0x000080, clDefault, 0},
    {scMarkupTagAttributeValue, 0x800000, clDefault, 0},
    {scComment, 0x0000FF, clDefault, fsItalic},
    {scDocumentationComment, 0x0000FF, clDefault, fsBold | fsItalic},
    {scPreprocessorStatement, 0x800080, clDefault, 0},
    {scReservedWord, clDefault, clDefault, fsBold},
    {scFunctionName, 0x800080, clDefault, fsBold},
    {scVariableName, 0x808000, clDefault, 0},
    {scConstantName, 0x800080, clDefault, 0},
    {scCharacter, 0xFF0000, clDefault, 0},
    {scCharacterString, 0xFF0000, clDefault, 0},
    {scTextPattern, 0xFF0000, clDefault, 0},
    {scIntegerNumber, 0x800000, clDefault, 0},
    {scFloatingPointNumber, 0x800000, clDefault, 0},
    {scDateAndTime, 0xFF0000, clDefault, 0},
    {scAddress, 0xFF0000, clDefault, 0},
    {scOperator, 0x008000, clDefault, fsBold},
    {scBracket, 0x000080, clDefault, 0},
    {scStructuralBracket, 0x000080, clDefault, fsBold},
    {scSectionHeader, clDefault, clDefault, fsBold},
    {scSuccessMessage, clDefault, clDefault, fsBold},
    {scHintMessage, 0x000000, 0x00FFFF, 0},
    {scWarningMessage, 0x000000, 0x00FFFF, 0},
    {scErrorMessage, 0xFFFFFF, 0x0000FF, 0},
    {scMarkupHighlight, clDefault, clDefault, 0},
    {scCodeHighlight, clDefault, clDefault, 0},
    {scFountainHighlight1, 0x000000, 0x00F0FF, 0},
    {scFountainHighlight2, 0x000000, 0xFFC080, 0},
    {scFountainHighlight3, 0x000000, 0x80FFC0, 0},
    {scFountainHighlight4, 0x000000, 0x80C0FF, 0},
    {scFountainHighlight5, 0x000000, 0xC0C0C0, 0},
    {scFountainHighlight6, 0x000000, 0xC0FF80, 0},
    {scFountainHighlight7, 0x000000, 0xFF80C0, 0},
    {scFountainHighlight8, 0x000000, 0x00F000, 0},
    {scFountainHighlight9, 0x000000, 0xC080FF, 0},
    {scFountainHighlight10, clWindow, clWindowText, 0},
}};

// Unlike Classic, the selection has fixed colours, and variables, constants, operators and both
// bracket categories are left at clDefault. Documentation comments differ from ordinary comments
// by colour alone: 0x0000FF against 0x008000, both italic.
constexpr std::array<TPresetEntry, kSyntaxCategoryCount> kModern = {{
    {scPlainText, clDefault, clDefault, 0},
    {scSelectedText, 0xFFFFFF, 0xA56D53, 0},
    {scLocalLink, 0xFF0000, clDefault, fsUnderline},
    {scInternetLink, 0xFF0000, clDefault, fsUnderline},
    {scEmphasis, clDefault, clDefault, fsItalic},
    {scStrong, clDefault, clDefault, fsItalic},
    {scStrongEmphasis, clDefault, clDefault, fsBold | fsItalic},
    {scMarkupTag, 0x800000, clDefault, fsBold},
    {scMarkupTagAttribute, 0x0000FF, clDefault, 0},
    {scMarkupTagAttributeValue, 0x0000FF, clDefault, 0},
    {scComment, 0x008000, clDefault, fsItalic},
    {scDocumentationComment, 0x0000FF, clDefault, fsItalic},
    {scPreprocessorStatement, 0x808000, clDefault, 0},
    {scReservedWord, 0x800000, clDefault, fsBold},
    {scFunctionName, 0x800080, clDefault, fsBold},
    {scVariableName, clDefault, clDefault, 0},
    {scConstantName, clDefault, clDefault, 0},
    {scCharacter, 0xFF0000, clDefault, 0},
    {scCharacterString, 0xFF0000, clDefault, 0},
    {scTextPattern, 0xFF0000, clDefault, 0},
    {scIntegerNumber, 0xFF0000, clDefault, 0},
    {scFloatingPointNumber, 0xFF0000, clDefault, 0},
    {scDateAndTime, 0xFF0000, clDefault, 0},
    {scAddress, 0xFF0000, clDefault, 0},
    {scOperator, clDefault, clDefault, 0},
    {scBracket, clDefault, clDefault, 0},
    {scStructuralBracket, clDefault, clDefault, 0},
    {scSectionHeader, clDefault, clDefault, fsBold},
    {scSuccessMessage, clDefault, clDefault, fsBold},
    {scHintMessage, 0x000000, 0x00FFFF, 0},
    {scWarningMessage, 0x000000, 0x00FFFF, 0},
    {scErrorMessage, 0xFFFFFF, 0x0000FF, 0},
    {scMarkupHighlight, clDefault, clDefault, 0},
    {scCodeHighlight, clDefault, clDefault, 0},
    {scFountainHighlight1, 0x000000, 0x00F0FF, 0},
    {scFountainHighlight2, 0x000000, 0xFFC080, 0},
    {scFountainHighlight3, 0x000000, 0x80FFC0, 0},
    {scFountainHighlight4, 0x000000, 0x80C0FF, 0},
    {scFountainHighlight5, 0x000000, 0xC0C0C0, 0},
    {scFountainHighlight6, 0x000000, 0xC0FF80, 0},
    {scFountainHighlight7, 0x000000, 0xFF80C0, 0},
    {scFountainHighlight8, 0x000000, 0x00F000, 0},
    {scFountainHighlight9, 0x000000, 0xC080FF, 0},
    {scFountainHighlight10, clWindow, clWindowText, 0},
}};

// Plain text is 0x00FFFF on 0x800000, and other rows are built on that pair: the selection writes
// in the page's background colour 0x800000, and the last fountain colour swaps the pair. If the
// plain colours change, these two rows have to follow.
constexpr std::array<TPresetEntry, kSyntaxCategoryCount> kNavy = {{
    {scPlainText, 0x00FFFF, 0x800000, 0},
    {scSelectedText, 0x800000, 0xC0C0C0, 0},
    {scLocalLink, 0xFFFFFF, clDefault, fsUnderline},
    {scInternetLink, 0xFFFFFF, clDefault, fsUnderline},
    {scEmphasis, clDefault, clDefault, fsItalic},
    {scStrong, clDefault, clDefault, fsItalic},
    {scStrongEmphasis, clDefault, clDefault, fsBold | fsItalic},
    {scMarkupTag, 0xFFFFFF, clDefault, 0},
    {scMarkupTagAttribute, 0x00FFFF, clDefault, 0},
    {scMarkupTagAttributeValue, 0x00FFFF, clDefault, 0},
    {scComment, 0xC0C0C0, clDefault, fsItalic},
    {scDocumentationComment, 0xC0C0C0, clDefault, fsItalic},
    {scPreprocessorStatement, 0xC0C0C0, clDefault, 0},
    {scReservedWord, 0xFFFFFF, clDefault, 0},
    {scFunctionName, 0x800080, clDefault, fsBold},
    {scVariableName, clDefault, clDefault, 0},
    {scConstantName, clDefault, clDefault, 0},
    {scCharacter, 0x800080, clDefault, 0},
    {scCharacterString, 0xFFFF00, clDefault, 0},
    {scTextPattern, 0xFFFF00, clDefault, 0},
    {scIntegerNumber, 0xFF00FF, clDefault, 0},
    {scFloatingPointNumber, 0xFF00FF, clDefault, 0},
    {scDateAndTime, 0xFFFF00, clDefault, 0},
    {scAddress, 0xFFFFFF, clDefault, 0},
    {scOperator, 0x00FF00, clDefault, 0},
    {scBracket, 0x00FF00, clDefault, 0},
    {scStructuralBracket, 0x00FF00, clDefault, fsBold},
    {scSectionHeader, clDefault, clDefault, fsBold},
    {scSuccessMessage, clDefault, clDefault, fsBold},
    {scHintMessage, 0x000000, 0x00FFFF, 0},
    {scWarningMessage, 0x000000, 0x00FFFF, 0},
    {scErrorMessage, 0xFFFFFF, 0x0000FF, 0},
    {scMarkupHighlight, clDefault, clDefault, 0},
    {scCodeHighlight, clDefault, clDefault, 0},
    {scFountainHighlight1, 0x000000, 0x00F0FF, 0},
    {scFountainHighlight2, 0x000000, 0xFFC080, 0},
    {scFountainHighlight3, 0x000000, 0x80FFC0, 0},
    {scFountainHighlight4, 0x000000, 0x80C0FF, 0},
    {scFountainHighlight5, 0x000000, 0xC0C0C0, 0},
    {scFountainHighlight6, 0x000000, 0xC0FF80, 0},
    {scFountainHighlight7, 0x000000, 0xFF80C0, 0},
    {scFountainHighlight8, 0x000000, 0x00F000, 0},
    {scFountainHighlight9, 0x000000, 0xC080FF, 0},
    {scFountainHighlight10, 0x800000, 0x00FFFF, 0},
}};

// Hints, warnings and errors are shown by coloured, underlined text with no background, where the
// other syntax tables put them on a coloured background. Hints and warnings share one style here,
// so only errors stand out by colour. Numbers and dates stay at clDefault.
constexpr std::array<TPresetEntry, kSyntaxCategoryCount> kVisualStudio = {{
    {scPlainText, clDefault, clDefault, 0},
    {scSelectedText, clHighlightText, clHighlight, 0},
    {scLocalLink, 0xFF0000, clDefault, fsUnderline},
    {scInternetLink, 0xFF0000, clDefault, fsUnderline},
    {scEmphasis, clDefault, clDefault, fsItalic},
    {scStrong, clDefault, clDefault, fsItalic},
    {scStrongEmphasis, clDefault, clDefault, fsBold | fsItalic},
    {scMarkupTag, 0x000080, clDefault, 0},
    {scMarkupTagAttribute, 0x0000FF, clDefault, 0},
    {scMarkupTagAttributeValue, 0xFF0000, clDefault, 0},
    {scComment, 0x008000, clDefault, fsItalic},
    {scDocumentationComment, 0x008000, clDefault, fsItalic},
    {scPreprocessorStatement, 0xFF0000, clDefault, 0},
    {scReservedWord, 0xFF0000, clDefault, 0},
    {scFunctionName, 0x800080, clDefault, fsBold},
    {scVariableName, clDefault, clDefault, 0},
    {scConstantName, clDefault, clDefault, 0},
    {scCharacter, 0xFF0000, clDefault, 0},
    {scCharacterString, 0xFF0000, clDefault, 0},
    {scTextPattern, 0xFF0000, clDefault, 0},
    {scIntegerNumber, clDefault, clDefault, 0},
    {scFloatingPointNumber, clDefault, clDefault, 0},
    {scDateAndTime, clDefault, clDefault, 0},
    {scAddress, 0xFF0000, clDefault, 0},
    {scOperator, clDefault, clDefault, 0},
    {scBracket, clDefault, clDefault, 0},
    {scStructuralBracket, clDefault, clDefault, 0},
    {scSectionHeader, clDefault, clDefault, fsBold},
    {scSuccessMessage, clDefault, clDefault, fsBold},
    {scHintMessage, 0x000080, clDefault, fsUnderline},
    {scWarningMessage, 0x000080, clDefault, fsUnderline},
    {scErrorMessage, 0x0000FF, clDefault, fsUnderline},
    {scMarkupHighlight, clDefault, clDefault, 0},
    {scCodeHighlight, clDefault, clDefault, 0},
    {scFountainHighlight1, 0x000000, 0x00F0FF, 0},
    {scFountainHighlight2, 0x000000, 0xFFC080, 0},
    {scFountainHighlight3, 0x000000, 0x80FFC0, 0},
    {scFountainHighlight4, 0x000000, 0x80C0FF, 0},
    {scFountainHighlight5, 0x000000, 0xC0C0C0, 0},
    {scFountainHighlight6, 0x000000, 0xC0FF80, 0},
    {scFountainHighlight7, 0x000000, 0xFF80C0, 0},
    {scFountainHighlight8, 0x000000, 0x00F000, 0},
    {scFountainHighlight9, 0x000000, 0xC080FF, 0},
    {scFountainHighlight10, clWindow, clWindowText, 0},
}};

// Names by results category, index for index: entry 2 belongs to rcMatchedText, entry 7 to
// rcMatchCount. The rows carry no category, so InCategoryOrder cannot check them; a category added
// or moved must be added or moved here by hand.
constexpr std::array<const char16_t*, kResultsCategoryCount> kResultsNames = {{
    u"Plain text",
    u"Selected text",
    u"Matched text highlight",
    u"Replaced text highlight",
    u"Collected text highlight",
    u"File name",
    u"Section number",
    u"Indicator for the number of matches",
    u"Search list step header",
    u"Error message",
    u"Warning message",
    u"Matched text fountain 1",
    u"Matched text fountain 2",
    u"Matched text fountain 3",
    u"Matched text fountain 4",
    u"Matched text fountain 5",
    u"Matched text fountain 6",
    u"Matched text fountain 7",
    u"Matched text fountain 8",
    u"Matched text fountain 9",
    u"Matched text fountain 10",
}};

// The matched and collected text styles equal fountain colours 1 and 8. The backgrounds of
// fountain colours 1 to 9 are those of the Classic syntax table, with an underline added to each
// row.
constexpr std::array<TPresetEntry, kResultsCategoryCount> kResults = {{
    {rcPlainText, clDefault, clDefault, 0},
    {rcSelectedText, clHighlightText, clHighlight, 0},
    {rcMatchedText, 0x000000, 0x00F0FF, fsUnderline},
    {rcReplacedText, 0xFFFFFF, 0x0000F0, fsStrikeOut},
    {rcCollectedText, 0x000000, 0x00F000, fsUnderline},
    {rcFileName, 0xFF0000, clDefault, fsBold | fsUnderline},
    {rcSectionNumber, 0xFF0000, clDefault, fsUnderline},
    {rcMatchCount, 0x008000, clDefault, fsBold},
    {rcStepHeader, clDefault, clDefault, fsBold},
    {rcErrorMessage, 0xFFFFFF, 0x0000F0, fsBold},
    {rcWarningMessage, 0x0000FF, clDefault, 0},
    {rcFountain1, 0x000000, 0x00F0FF, fsUnderline},
    {rcFountain2, 0x000000, 0xFFC080, fsUnderline},
    {rcFountain3, 0x000000, 0x80FFC0, fsUnderline},
    {rcFountain4, 0x000000, 0x80C0FF, fsUnderline},
    {rcFountain5, 0x000000, 0xC0C0C0, fsUnderline},
    {rcFountain6, 0x000000, 0xC0FF80, fsUnderline},
    {rcFountain7, 0x000000, 0xFF80C0, fsUnderline},
    {rcFountain8, 0x000000, 0x00F000, fsUnderline},
    {rcFountain9, 0x000000, 0xC080FF, fsUnderline},
    {rcFountain10, clWindow, clWindowText, fsUnderline},
}};

// The fountain colours repeat those of kWOB with an underline added, so matches look alike in a
// white-on-black editor and results list. Warnings are bold here but not in kResults.
constexpr std::array<TPresetEntry, kResultsCategoryCount> kResultsWOB = {{
    {rcPlainText, 0xFFFFFF, 0x000000, 0},
    {rcSelectedText, 0x000000, 0xFFC0C0, 0},
    {rcMatchedText, 0x000000, 0x40E0F0, fsUnderline},
    {rcReplacedText, 0xFFFFFF, 0x4040F0, fsStrikeOut},
    {rcCollectedText, 0x000000, 0x40F040, fsUnderline},
    {rcFileName, 0xFFF080, clDefault, fsBold | fsUnderline},
    {rcSectionNumber, 0xFFF080, clDefault, fsUnderline},
    {rcMatchCount, 0x80F080, clDefault, fsBold},
    {rcStepHeader, clDefault, clDefault, fsBold},
    {rcErrorMessage, 0xFFFFFF, 0x4040E0, fsBold},
    {rcWarningMessage, 0x0080FF, clDefault, fsBold},
    {rcFountain1, 0xFFFFFF, 0x00B0C0, fsUnderline},
    {rcFountain2, 0xFFFFFF, 0xC08040, fsUnderline},
    {rcFountain3, 0xFFFFFF, 0x40C080, fsUnderline},
    {rcFountain4, 0xFFFFFF, 0x4080C0, fsUnderline},
    {rcFountain5, 0xFFFFFF, 0x808080, fsUnderline},
    {rcFountain6, 0xFFFFFF, 0x80C040, fsUnderline},
    {rcFountain7, 0xFFFFFF, 0xC04080, fsUnderline},
    {rcFountain8, 0xFFFFFF, 0x00C000, fsUnderline},
    {rcFountain9, 0xFFFFFF, 0x8040C0, fsUnderline},
    {rcFountain10, 0x000000, 0xFFFFFF, fsUnderline},
}};

// Where spell checking is on for a results category.
enum class TSpellCheck : uint8_t { Off, DefaultPaletteOnly, BothPalettes };
// Short names that keep the rows of kResultsFlags narrow. One constexpr auto declaration works
// because all three initializers have the type TSpellCheck.
constexpr auto kNoSpell = TSpellCheck::Off, kSpellDefault = TSpellCheck::DefaultPaletteOnly,
               kSpellBoth = TSpellCheck::BothPalettes;

// Per results category: whether a click on it opens the match or file (the hand cursor), and spell checking.
struct TResultsFlags {
  // Serves the compile-time order check only; SetCursors finds the row by its position.
  int Category;
  // When true, SetCursors gives the slot cursor::HandPoint; when false, it leaves the slot's
  // cursor as it was.
  bool HandCursor;
  // DefaultPaletteOnly takes effect when SetCursors is called with PlainSpellCheck true, as
  // TSyntaxColorsTarvex does and TSyntaxColorsTarvexWOB does not.
  TSpellCheck SpellCheck;
};
// One table serves both results palettes. File names and section numbers are clickable but not
// spell checked, while matched, replaced, collected and fountain text is both. Plain and selected
// text are not clickable, and their spell checking depends on the palette.
constexpr std::array<TResultsFlags, kResultsCategoryCount> kResultsFlags = {{
    {rcPlainText, false, kSpellDefault}, {rcSelectedText, false, kSpellDefault}, {rcMatchedText, true, kSpellBoth},
    {rcReplacedText, true, kSpellBoth},  {rcCollectedText, true, kSpellBoth},    {rcFileName, true, kNoSpell},
    {rcSectionNumber, true, kNoSpell},   {rcMatchCount, false, kNoSpell},        {rcStepHeader, false, kNoSpell},
    {rcErrorMessage, false, kNoSpell},   {rcWarningMessage, false, kNoSpell},    {rcFountain1, true, kSpellBoth},
    {rcFountain2, true, kSpellBoth},     {rcFountain3, true, kSpellBoth},        {rcFountain4, true, kSpellBoth},
    {rcFountain5, true, kSpellBoth},     {rcFountain6, true, kSpellBoth},        {rcFountain7, true, kSpellBoth},
    {rcFountain8, true, kSpellBoth},     {rcFountain9, true, kSpellBoth},        {rcFountain10, true, kSpellBoth},
}};

// True when the rows of Table name the categories in palette order, each once.
template <typename TRow, size_t N>
constexpr bool InCategoryOrder(const std::array<TRow, N>& Table) {
  // Comparing each category with its row index proves order and uniqueness in one pass: if rows 3
  // and 4 were swapped, row 3 would hold 4 and the result would be false. It also catches a table
  // that is too short, because std::array fills the missing rows with zeros and category 0 is only
  // right in row 0.
  for (size_t I = 0; I < N; ++I)
    if (Table[I].Category != static_cast<int>(I)) return false;
  return true;
}
// Fill depends on this: it copies by index, so a misplaced row would silently give its colours to
// another category. Here it stops the build instead. A new syntax table has to be added to this
// condition to be covered.
static_assert(InCategoryOrder(kWOB) && InCategoryOrder(kClassic) && InCategoryOrder(kModern) &&
              InCategoryOrder(kNavy) && InCategoryOrder(kVisualStudio));
// The flags table is checked along with the colour tables because SetCursors also indexes by
// position.
static_assert(InCategoryOrder(kResults) && InCategoryOrder(kResultsWOB) && InCategoryOrder(kResultsFlags));

// Sets every style of the palette from Table (categories the palette lacks are skipped).
template <size_t N>
void Fill(std::vector<std::unique_ptr<TSyntaxColor>>& Colors, const std::array<TPresetEntry, N>& Table) {
  // Stops at the shorter of table and palette. A palette without slots is left empty, so the slots
  // must be created before this runs; slots beyond the table keep their styles. Every slot reached
  // must be non-null, since it is used without a check.
  for (size_t i = 0; i < N && i < Colors.size(); ++i) {
    // Only the two colours and the font style are overwritten. Cursor and SpellCheck stay as they
    // are, which is why the results palettes call SetCursors as well.
    Colors[i]->FGColor = Table[i].FG;
    Colors[i]->BGColor = Table[i].BG;
    Colors[i]->Style = Table[i].Style;
  }
}

// Sets both colours of one optional style and leaves its font style alone. Passing clDefault is
// not a way to keep the old value: it replaces the colour with "unset".
void Set(TSyntaxColor* C, TColor FG, TColor BG) {
  // A style the palette does not have is skipped, so callers can pass their members without
  // checking each one.
  if (!C) return;
  C->FGColor = FG;
  C->BGColor = BG;
}

// The bracket colours of the white-on-black palettes.
void SetDarkBrackets(TSyntaxColor* const (&Brackets)[3]) {
  // The array is taken by reference to exactly three pointers, so another count does not compile.
  // The pointers themselves cannot be changed here, only the styles they point to. All three share
  // one text colour and differ by background.
  Set(Brackets[0], 0xFEFEFE, 0xA0A040);
  Set(Brackets[1], 0xFEFEFE, 0x4088D0);
  Set(Brackets[2], 0xFEFEFE, 0x4040FF);
}

}  // namespace

// Goes through the slots of Colors only; the active line, line breaks and similar styles are
// separate members, set by the methods below.
void TSyntaxColorsWOB::SetDefaultColors() { Fill(Colors, kWOB); }

// Does not call the base version, so just the styles named here get values. A style newly added to
// the base defaults would have to be added here too.
void TSyntaxColorsWOB::SetBasicEditorDefaults() {
  Set(ActiveLine, clDefault, 0x606060);
  // Checked by hand because only the text colour is set; Set would overwrite the background as
  // well.
  if (PageBreak) PageBreak->FGColor = 0xFFFFFF;
  Set(SearchRange, 0x000000, 0xC0C0C0);
  Set(LineBreaks, 0xC0C0C0, clDefault);
  Set(Whitespace, 0xC0C0C0, clDefault);
}

// Shares its colours with TSyntaxColorsTarvexWOB through SetDarkBrackets, so brackets look the
// same in both dark palettes.
void TSyntaxColorsWOB::SetBracketDefaults() { SetDarkBrackets(Brackets); }

void TSyntaxColorsClassic::SetDefaultColors() { Fill(Colors, kClassic); }

// Like the WOB version, this replaces the base defaults without calling them.
void TSyntaxColorsClassic::SetBasicEditorDefaults() {
  Set(ActiveLine, clDefault, 0xD0D0D0);
  if (PageBreak) PageBreak->FGColor = clHighlight;
  Set(SearchRange, clDefault, 0xF8E5D3);
  // The window colours reversed, so line break marks stand out from text under whatever system
  // colours are in use.
  Set(LineBreaks, clWindow, clWindowText);
  Set(Whitespace, clDefault, clDefault);
}

// Sets all four margin styles itself and does not call the base version. The folding icons use the
// margin's own colours, so the two lines should change together.
void TSyntaxColorsClassic::SetMarginDefaults() {
  Set(Margin, 0x000000, 0xC0C0C0);
  Set(BookmarkIcons, 0xFFFFFF, 0x008000);
  Set(FoldingIcons, 0x000000, 0xC0C0C0);
  Set(ColumnLeader, 0x606060, 0x606060);
}

void TSyntaxColorsModern::SetDefaultColors() { Fill(Colors, kModern); }

void TSyntaxColorsModern::SetBasicEditorDefaults() {
  // The base goes first so that the active line colour set next has the last word; in the opposite
  // order the base could overwrite it.
  TSyntaxColors::SetBasicEditorDefaults();
  Set(ActiveLine, clDefault, 0xE6FFFA);
}

void TSyntaxColorsModern::SetBracketDefaults() {
  TSyntaxColors::SetBracketDefaults();
  // Replaces only the first of the three bracket styles; the other two keep what the base call
  // gave them.
  Set(Brackets[0], clDefault, 0xFFFF00);
}

void TSyntaxColorsModern::SetMarginDefaults() {
  // As in Classic, the folding icons repeat the margin's colours.
  Set(Margin, 0xCC9999, 0xF4F4F4);
  Set(BookmarkIcons, 0x000000, 0xACE4FA);
  Set(FoldingIcons, 0xCC9999, 0xF4F4F4);
  Set(ColumnLeader, 0xC0C0C0, 0xFFFFFF);
}

void TSyntaxColorsNavy::SetDefaultColors() { Fill(Colors, kNavy); }

void TSyntaxColorsNavy::SetBasicEditorDefaults() {
  // Base first, then the one difference, as in the Modern palette.
  TSyntaxColors::SetBasicEditorDefaults();
  Set(ActiveLine, clDefault, 0xFF8080);
}

void TSyntaxColorsVisualStudio::SetDefaultColors() { Fill(Colors, kVisualStudio); }

// Takes the slot count from the table, 21 categories, so that Fill and SetCursors reach every row.
// This must come before SetDefaultColors, which does nothing on an empty palette.
void TSyntaxColorsTarvex::CreateColors() { MakeColors(static_cast<int>(kResults.size())); }

// Applies kResultsFlags to the slots by position, within the shorter of table and palette. It only
// switches things on: a slot whose flags are off keeps its cursor and spell checking, so a second
// call with PlainSpellCheck false does not undo an earlier one with true.
void TSyntaxColorsTarvex::SetCursors(bool PlainSpellCheck) {
  for (size_t i = 0; i < kResultsFlags.size() && i < Colors.size(); ++i) {
    const TResultsFlags& F = kResultsFlags[i];
    if (F.HandCursor) Colors[i]->Cursor = cursor::HandPoint;
    // For rcPlainText (kSpellDefault) the result follows PlainSpellCheck; rcMatchedText
    // (kSpellBoth) is checked either way; rcFileName (kNoSpell) is never switched on here.
    if (F.SpellCheck == kSpellBoth || (F.SpellCheck == kSpellDefault && PlainSpellCheck)) Colors[i]->SpellCheck = true;
  }
}

void TSyntaxColorsTarvex::SetDefaultColors() {
  Fill(Colors, kResults);
  // True switches on spell checking for plain and selected text too. Fill and SetCursors write
  // different fields, so their order does not matter, but both are needed for a complete style.
  SetCursors(true);
}

void TSyntaxColorsTarvex::ListSyntaxNames(std::vector<std::u16string>& Strings, bool /*WithPrefix*/) const {
  // Starts at 2 to leave out plain and selected text, giving 19 names. They are appended to
  // whatever Strings holds; in a list that was empty, entry 0 is category 2, so a caller mapping
  // an entry back to its category must add 2.
  for (size_t i = 2; i < kResultsNames.size(); ++i) Strings.push_back(kResultsNames[i]);
}

void TSyntaxColorsTarvexWOB::SetDefaultColors() {
  Fill(Colors, kResultsWOB);
  // With false, plain and selected text do not get spell checking in this palette, while matched,
  // replaced, collected and fountain text still does.
  SetCursors(false);
}

void TSyntaxColorsTarvexWOB::SetBasicEditorDefaults() {
  TSyntaxColors::SetBasicEditorDefaults();
  // Unlike the other active line defaults in these presets, this one also sets a text colour, so
  // text on the active line turns white rather than keeping its category's colour.
  Set(ActiveLine, 0xFFFFFF, 0x008060);
}

void TSyntaxColorsTarvexWOB::SetBracketDefaults() { SetDarkBrackets(Brackets); }

// Makes a new palette owned by the caller, and never returns null. The numbers are what callers
// pass, so renumbering the cases would change which palette an existing number selects.
std::unique_ptr<TSyntaxColors> CreateSyntaxPreset(int Number) {
  switch (Number) {
    case 1: return std::make_unique<TSyntaxColorsWOB>();
    case 2: return std::make_unique<TSyntaxColorsClassic>();
    case 3: return std::make_unique<TSyntaxColorsModern>();
    case 4: return std::make_unique<TSyntaxColorsNavy>();
    case 5: return std::make_unique<TSyntaxColorsVisualStudio>();
    // Any number outside 1 to 5, such as 0, -1 or 6, gives the base palette instead of an error.
    default: return std::make_unique<TSyntaxColors>();
  }
}

// Number 1 selects white on black, as in CreateSyntaxPreset. All other numbers, including 2 to 5,
// give the one default results palette, so a syntax preset number can be passed here unchanged.
std::unique_ptr<TSyntaxColors> CreateResultsPreset(int Number) {
  if (Number == 1) return std::make_unique<TSyntaxColorsTarvexWOB>();
  return std::make_unique<TSyntaxColorsTarvex>();
}
