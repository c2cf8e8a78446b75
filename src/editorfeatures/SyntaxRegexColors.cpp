// The regex palettes: names and the three tables of defaults.
#include "editorfeatures/SyntaxRegexColors.h"

#include <array>

namespace {

// Keeps the names and default colours of the regex palettes in tables of thirteen rows and copies
// them into palette objects. The row number is the category index, so the names and both colour
// tables must stay in the same order. CreateColors asks for SyntaxCount() entries and
// SetDefaultColors fills them; the list palettes reach the last row, the delimiter, because they
// raise SyntaxCount() from 12 to 13.
struct TEntry {
  TColor FG;
  TColor BG;
  TFontStyles Style;
};

constexpr std::array<const char16_t*, 13> kNames = {
    u"Plain text",
    u"Selected text",
    u"Metacharacter",
    u"Syntax error",
    u"Comment",
    u"Character class",
    u"Character class metacharacter",
    u"Group (nesting level 1)",
    u"Group (nesting level 2)",
    u"Group (nesting level 3)",
    u"Group (nesting level 4)",
    u"Group (nesting level 5)",
    u"List delimiter",
};

// Shared by the default table and the no-colouring palette, so that the delimiter looks the same
// in both.
constexpr TColor kDelimiterBack = 0xD0D0D0;

constexpr std::array<TEntry, 13> kDefault = {{
    {clDefault, clDefault, 0},
    {clHighlightText, clHighlight, 0},
    {0x800000, 0xFFC080, 0},
    {0xFFFFFF, 0x0000FF, 0},
    {0xFF0000, clDefault, fsBold | fsItalic},
    {0x003060, 0x80C0FF, 0},
    {0x002030, 0x60A0E0, 0},
    {0xFFFFFF, 0x00C000, 0},
    {0x000000, 0x00C0C0, 0},
    {0xFFFFFF, 0x008000, 0},
    {0xFFFFFF, 0x008080, 0},
    {0x000000, 0x00FF00, 0},
    // Bold text on light grey: the delimiter stands out from the items and stays readable (white on black drew a
    // narrow ";" or "," as a black block).
    {clWindowText, kDelimiterBack, fsBold},
}};

constexpr std::array<TEntry, 13> kWOB = {{
    {0xFFFFFF, 0x000000, 0},
    {0x000000, 0xFFC0C0, 0},
    {0xFFE0E0, 0xC00000, 0},
    {0xFFFFFF, 0x0000FF, 0},
    {0x00FF00, clDefault, fsItalic},
    {0xE0E0FF, 0x8080C0, 0},
    {0xE0E0FF, 0x6060A0, 0},
    {0x000000, 0x00C000, 0},
    {0x000000, 0x00C0C0, 0},
    {0xFFFFFF, 0x008000, 0},
    {0xFFFFFF, 0x008080, 0},
    {0x000000, 0x00FF00, 0},
    {0x000000, 0xFFFFFF, fsBold},
}};

}  // namespace

const char16_t* RegexColorName(int Index) {
  // An index outside 0 to 12, such as -1 or 13, gives an empty string and not a null pointer.
  return Index >= 0 && Index < static_cast<int>(kNames.size()) ? kNames[static_cast<size_t>(Index)] : u"";
}

void TSyntaxColorsRegex::CreateColors() { MakeColors(SyntaxCount()); }

void TSyntaxColorsRegex::SetDefaultColors() {
  // SyntaxCount() keeps i inside the table and Count() keeps it inside the entries that exist.
  // While the base constructor runs, the virtual call gives 12 even for a list palette.
  for (int i = 0; i < SyntaxCount() && i < Count(); ++i) {
    At(i).FGColor = kDefault[static_cast<size_t>(i)].FG;
    At(i).BGColor = kDefault[static_cast<size_t>(i)].BG;
    At(i).Style = kDefault[static_cast<size_t>(i)].Style;
  }
}

void TSyntaxColorsRegex::ListSyntaxNames(std::vector<std::u16string>& Strings, bool WithPrefix) const {
  // Rows 0 and 1 are left out, so the first name added belongs to category 2; a list palette adds
  // 11 names.
  for (int i = 2; i < SyntaxCount(); ++i)
    Strings.push_back((WithPrefix ? std::u16string(u"Regex: ") : std::u16string()) + kNames[static_cast<size_t>(i)]);
}

void TSyntaxColorsRegexList::SetDefaultColors() { TSyntaxColorsRegex::SetDefaultColors(); }

void TSyntaxColorsRegexListWOB::SetDefaultColors() {
  for (int i = 0; i < SyntaxCount() && i < Count(); ++i) {
    At(i).FGColor = kWOB[static_cast<size_t>(i)].FG;
    At(i).BGColor = kWOB[static_cast<size_t>(i)].BG;
    At(i).Style = kWOB[static_cast<size_t>(i)].Style;
  }
}

void TSyntaxColorsRegexListNone::SetDefaultColors() {
  // Replaces the whole entry, whereas the table loops write only the two colours and the style.
  for (int i = 0; i < SyntaxCount() && i < Count(); ++i) At(i) = TSyntaxColor();
  if (Count() > 12) At(12) = TSyntaxColor(clWindowText, kDelimiterBack, fsBold);
}

std::unique_ptr<TSyntaxColors> CreateRegexPreset(int Number) {
  switch (Number) {
    case 1: return std::make_unique<TSyntaxColorsRegexListWOB>();
    case 2: return std::make_unique<TSyntaxColorsRegexListNone>();
    default: return std::make_unique<TSyntaxColorsRegexList>();
  }
}
