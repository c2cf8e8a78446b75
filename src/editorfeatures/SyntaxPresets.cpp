// The preset tables and the overrides of the ready-made palettes.
#include "editorfeatures/SyntaxPresets.h"

#include <array>
#include <utility>

namespace {

struct TPresetEntry {
  TColor FG;
  TColor BG;
  TFontStyles Style;
};

constexpr std::array<TPresetEntry, 44> kWOB = {{
    {0xFFFFFF, 0x000000, 0},                    // 0
    {0x000000, 0xFFC0C0, 0},                    // 1
    {0xFFF080, clDefault, fsUnderline},         // 2
    {0xFFF080, clDefault, fsUnderline},         // 3
    {clDefault, clDefault, fsItalic},           // 4
    {clDefault, clDefault, fsItalic},           // 5
    {clDefault, clDefault, fsBold | fsItalic},  // 6
    {0x0080FF, clDefault, fsBold},              // 7
    {0x60C0FF, clDefault, 0},                   // 8
    {0xFFC060, clDefault, 0},                   // 9
    {0x80FF80, clDefault, fsItalic},            // 10
    {0x80FF80, clDefault, fsBold | fsItalic},   // 11
    {0x00E0A0, clDefault, 0},                   // 12
    {0xFFFFE0, clDefault, fsBold},              // 13
    {0xA080FF, clDefault, fsBold},              // 14
    {0xFF80C0, clDefault, 0},                   // 15
    {0xA080FF, clDefault, 0},                   // 16
    {0x80FFFF, clDefault, 0},                   // 17
    {0x80FFFF, clDefault, 0},                   // 18
    {0x4000F0, clDefault, 0},                   // 19
    {0x00C0FF, clDefault, 0},                   // 20
    {0x00C0FF, clDefault, 0},                   // 21
    {0xC00080, clDefault, 0},                   // 22
    {0xFFF080, clDefault, 0},                   // 23
    {0x8080FF, clDefault, fsBold},              // 24
    {0x0080FF, clDefault, 0},                   // 25
    {0x0080FF, clDefault, fsBold},              // 26
    {0xFFFFFF, 0xFF8000, fsBold},               // 27
    {0x000000, 0x40FF40, fsBold},               // 28
    {0x000000, 0x40F0F0, 0},                    // 29
    {0x000000, 0x40C0FF, 0},                    // 30
    {0xFFFFFF, 0x4040FF, 0},                    // 31
    {clDefault, 0x000050, 0},                   // 32
    {clDefault, 0x600000, 0},                   // 33
    {0xFFFFFF, 0x00B0C0, 0},                    // 34
    {0xFFFFFF, 0xC08040, 0},                    // 35
    {0xFFFFFF, 0x40C080, 0},                    // 36
    {0xFFFFFF, 0x4080C0, 0},                    // 37
    {0xFFFFFF, 0x808080, 0},                    // 38
    {0xFFFFFF, 0x80C040, 0},                    // 39
    {0xFFFFFF, 0xC04080, 0},                    // 40
    {0xFFFFFF, 0x00C000, 0},                    // 41
    {0xFFFFFF, 0x8040C0, 0},                    // 42
    {0x000000, 0xFFFFFF, 0},                    // 43
}};

constexpr std::array<TPresetEntry, 44> kClassic = {{
    {clDefault, clDefault, 0},                  // 0
    {clHighlightText, clHighlight, 0},          // 1
    {0xFF0000, clDefault, fsUnderline},         // 2
    {0xFF0000, clDefault, fsUnderline},         // 3
    {clDefault, clDefault, fsItalic},           // 4
    {clDefault, clDefault, fsItalic},           // 5
    {clDefault, clDefault, fsBold | fsItalic},  // 6
    {0x800080, clDefault, fsBold},              // 7
    {0x000080, clDefault, 0},                   // 8
    {0x800000, clDefault, 0},                   // 9
    {0x0000FF, clDefault, fsItalic},            // 10
    {0x0000FF, clDefault, fsBold | fsItalic},   // 11
    {0x800080, clDefault, 0},                   // 12
    {clDefault, clDefault, fsBold},             // 13
    {0x800080, clDefault, fsBold},              // 14
    {0x808000, clDefault, 0},                   // 15
    {0x800080, clDefault, 0},                   // 16
    {0xFF0000, clDefault, 0},                   // 17
    {0xFF0000, clDefault, 0},                   // 18
    {0xFF0000, clDefault, 0},                   // 19
    {0x800000, clDefault, 0},                   // 20
    {0x800000, clDefault, 0},                   // 21
    {0xFF0000, clDefault, 0},                   // 22
    {0xFF0000, clDefault, 0},                   // 23
    {0x008000, clDefault, fsBold},              // 24
    {0x000080, clDefault, 0},                   // 25
    {0x000080, clDefault, fsBold},              // 26
    {clDefault, clDefault, fsBold},             // 27
    {clDefault, clDefault, fsBold},             // 28
    {0x000000, 0x00FFFF, 0},                    // 29
    {0x000000, 0x00FFFF, 0},                    // 30
    {0xFFFFFF, 0x0000FF, 0},                    // 31
    {clDefault, clDefault, 0},                  // 32
    {clDefault, clDefault, 0},                  // 33
    {0x000000, 0x00F0FF, 0},                    // 34
    {0x000000, 0xFFC080, 0},                    // 35
    {0x000000, 0x80FFC0, 0},                    // 36
    {0x000000, 0x80C0FF, 0},                    // 37
    {0x000000, 0xC0C0C0, 0},                    // 38
    {0x000000, 0xC0FF80, 0},                    // 39
    {0x000000, 0xFF80C0, 0},                    // 40
    {0x000000, 0x00F000, 0},                    // 41
    {0x000000, 0xC080FF, 0},                    // 42
    {clWindow, clWindowText, 0},                // 43
}};

constexpr std::array<TPresetEntry, 44> kModern = {{
    {clDefault, clDefault, 0},                  // 0
    {0xFFFFFF, 0xA56D53, 0},                    // 1
    {0xFF0000, clDefault, fsUnderline},         // 2
    {0xFF0000, clDefault, fsUnderline},         // 3
    {clDefault, clDefault, fsItalic},           // 4
    {clDefault, clDefault, fsItalic},           // 5
    {clDefault, clDefault, fsBold | fsItalic},  // 6
    {0x800000, clDefault, fsBold},              // 7
    {0x0000FF, clDefault, 0},                   // 8
    {0x0000FF, clDefault, 0},                   // 9
    {0x008000, clDefault, fsItalic},            // 10
    {0x0000FF, clDefault, fsItalic},            // 11
    {0x808000, clDefault, 0},                   // 12
    {0x800000, clDefault, fsBold},              // 13
    {0x800080, clDefault, fsBold},              // 14
    {clDefault, clDefault, 0},                  // 15
    {clDefault, clDefault, 0},                  // 16
    {0xFF0000, clDefault, 0},                   // 17
    {0xFF0000, clDefault, 0},                   // 18
    {0xFF0000, clDefault, 0},                   // 19
    {0xFF0000, clDefault, 0},                   // 20
    {0xFF0000, clDefault, 0},                   // 21
    {0xFF0000, clDefault, 0},                   // 22
    {0xFF0000, clDefault, 0},                   // 23
    {clDefault, clDefault, 0},                  // 24
    {clDefault, clDefault, 0},                  // 25
    {clDefault, clDefault, 0},                  // 26
    {clDefault, clDefault, fsBold},             // 27
    {clDefault, clDefault, fsBold},             // 28
    {0x000000, 0x00FFFF, 0},                    // 29
    {0x000000, 0x00FFFF, 0},                    // 30
    {0xFFFFFF, 0x0000FF, 0},                    // 31
    {clDefault, clDefault, 0},                  // 32
    {clDefault, clDefault, 0},                  // 33
    {0x000000, 0x00F0FF, 0},                    // 34
    {0x000000, 0xFFC080, 0},                    // 35
    {0x000000, 0x80FFC0, 0},                    // 36
    {0x000000, 0x80C0FF, 0},                    // 37
    {0x000000, 0xC0C0C0, 0},                    // 38
    {0x000000, 0xC0FF80, 0},                    // 39
    {0x000000, 0xFF80C0, 0},                    // 40
    {0x000000, 0x00F000, 0},                    // 41
    {0x000000, 0xC080FF, 0},                    // 42
    {clWindow, clWindowText, 0},                // 43
}};

constexpr std::array<TPresetEntry, 44> kNavy = {{
    {0x00FFFF, 0x800000, 0},                    // 0
    {0x800000, 0xC0C0C0, 0},                    // 1
    {0xFFFFFF, clDefault, fsUnderline},         // 2
    {0xFFFFFF, clDefault, fsUnderline},         // 3
    {clDefault, clDefault, fsItalic},           // 4
    {clDefault, clDefault, fsItalic},           // 5
    {clDefault, clDefault, fsBold | fsItalic},  // 6
    {0xFFFFFF, clDefault, 0},                   // 7
    {0x00FFFF, clDefault, 0},                   // 8
    {0x00FFFF, clDefault, 0},                   // 9
    {0xC0C0C0, clDefault, fsItalic},            // 10
    {0xC0C0C0, clDefault, fsItalic},            // 11
    {0xC0C0C0, clDefault, 0},                   // 12
    {0xFFFFFF, clDefault, 0},                   // 13
    {0x800080, clDefault, fsBold},              // 14
    {clDefault, clDefault, 0},                  // 15
    {clDefault, clDefault, 0},                  // 16
    {0x800080, clDefault, 0},                   // 17
    {0xFFFF00, clDefault, 0},                   // 18
    {0xFFFF00, clDefault, 0},                   // 19
    {0xFF00FF, clDefault, 0},                   // 20
    {0xFF00FF, clDefault, 0},                   // 21
    {0xFFFF00, clDefault, 0},                   // 22
    {0xFFFFFF, clDefault, 0},                   // 23
    {0x00FF00, clDefault, 0},                   // 24
    {0x00FF00, clDefault, 0},                   // 25
    {0x00FF00, clDefault, fsBold},              // 26
    {clDefault, clDefault, fsBold},             // 27
    {clDefault, clDefault, fsBold},             // 28
    {0x000000, 0x00FFFF, 0},                    // 29
    {0x000000, 0x00FFFF, 0},                    // 30
    {0xFFFFFF, 0x0000FF, 0},                    // 31
    {clDefault, clDefault, 0},                  // 32
    {clDefault, clDefault, 0},                  // 33
    {0x000000, 0x00F0FF, 0},                    // 34
    {0x000000, 0xFFC080, 0},                    // 35
    {0x000000, 0x80FFC0, 0},                    // 36
    {0x000000, 0x80C0FF, 0},                    // 37
    {0x000000, 0xC0C0C0, 0},                    // 38
    {0x000000, 0xC0FF80, 0},                    // 39
    {0x000000, 0xFF80C0, 0},                    // 40
    {0x000000, 0x00F000, 0},                    // 41
    {0x000000, 0xC080FF, 0},                    // 42
    {0x800000, 0x00FFFF, 0},                    // 43
}};

constexpr std::array<TPresetEntry, 44> kVisualStudio = {{
    {clDefault, clDefault, 0},                  // 0
    {clHighlightText, clHighlight, 0},          // 1
    {0xFF0000, clDefault, fsUnderline},         // 2
    {0xFF0000, clDefault, fsUnderline},         // 3
    {clDefault, clDefault, fsItalic},           // 4
    {clDefault, clDefault, fsItalic},           // 5
    {clDefault, clDefault, fsBold | fsItalic},  // 6
    {0x000080, clDefault, 0},                   // 7
    {0x0000FF, clDefault, 0},                   // 8
    {0xFF0000, clDefault, 0},                   // 9
    {0x008000, clDefault, fsItalic},            // 10
    {0x008000, clDefault, fsItalic},            // 11
    {0xFF0000, clDefault, 0},                   // 12
    {0xFF0000, clDefault, 0},                   // 13
    {0x800080, clDefault, fsBold},              // 14
    {clDefault, clDefault, 0},                  // 15
    {clDefault, clDefault, 0},                  // 16
    {0xFF0000, clDefault, 0},                   // 17
    {0xFF0000, clDefault, 0},                   // 18
    {0xFF0000, clDefault, 0},                   // 19
    {clDefault, clDefault, 0},                  // 20
    {clDefault, clDefault, 0},                  // 21
    {clDefault, clDefault, 0},                  // 22
    {0xFF0000, clDefault, 0},                   // 23
    {clDefault, clDefault, 0},                  // 24
    {clDefault, clDefault, 0},                  // 25
    {clDefault, clDefault, 0},                  // 26
    {clDefault, clDefault, fsBold},             // 27
    {clDefault, clDefault, fsBold},             // 28
    {0x000080, clDefault, fsUnderline},         // 29
    {0x000080, clDefault, fsUnderline},         // 30
    {0x0000FF, clDefault, fsUnderline},         // 31
    {clDefault, clDefault, 0},                  // 32
    {clDefault, clDefault, 0},                  // 33
    {0x000000, 0x00F0FF, 0},                    // 34
    {0x000000, 0xFFC080, 0},                    // 35
    {0x000000, 0x80FFC0, 0},                    // 36
    {0x000000, 0x80C0FF, 0},                    // 37
    {0x000000, 0xC0C0C0, 0},                    // 38
    {0x000000, 0xC0FF80, 0},                    // 39
    {0x000000, 0xFF80C0, 0},                    // 40
    {0x000000, 0x00F000, 0},                    // 41
    {0x000000, 0xC080FF, 0},                    // 42
    {clWindow, clWindowText, 0},                // 43
}};

constexpr std::array<const char16_t*, 21> kResultsNames = {{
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

constexpr std::array<TPresetEntry, 21> kResults = {{
    {clDefault, clDefault, 0},                    // 0
    {clHighlightText, clHighlight, 0},            // 1
    {0x000000, 0x00F0FF, fsUnderline},            // 2
    {0xFFFFFF, 0x0000F0, fsStrikeOut},            // 3
    {0x000000, 0x00F000, fsUnderline},            // 4
    {0xFF0000, clDefault, fsBold | fsUnderline},  // 5
    {0xFF0000, clDefault, fsUnderline},           // 6
    {0x008000, clDefault, fsBold},                // 7
    {clDefault, clDefault, fsBold},               // 8
    {0xFFFFFF, 0x0000F0, fsBold},                 // 9
    {0x0000FF, clDefault, 0},                     // 10
    {0x000000, 0x00F0FF, fsUnderline},            // 11
    {0x000000, 0xFFC080, fsUnderline},            // 12
    {0x000000, 0x80FFC0, fsUnderline},            // 13
    {0x000000, 0x80C0FF, fsUnderline},            // 14
    {0x000000, 0xC0C0C0, fsUnderline},            // 15
    {0x000000, 0xC0FF80, fsUnderline},            // 16
    {0x000000, 0xFF80C0, fsUnderline},            // 17
    {0x000000, 0x00F000, fsUnderline},            // 18
    {0x000000, 0xC080FF, fsUnderline},            // 19
    {clWindow, clWindowText, fsUnderline},        // 20
}};

constexpr std::array<TPresetEntry, 21> kResultsWOB = {{
    {0xFFFFFF, 0x000000, 0},                      // 0
    {0x000000, 0xFFC0C0, 0},                      // 1
    {0x000000, 0x40E0F0, fsUnderline},            // 2
    {0xFFFFFF, 0x4040F0, fsStrikeOut},            // 3
    {0x000000, 0x40F040, fsUnderline},            // 4
    {0xFFF080, clDefault, fsBold | fsUnderline},  // 5
    {0xFFF080, clDefault, fsUnderline},           // 6
    {0x80F080, clDefault, fsBold},                // 7
    {clDefault, clDefault, fsBold},               // 8
    {0xFFFFFF, 0x4040E0, fsBold},                 // 9
    {0x0080FF, clDefault, fsBold},                // 10
    {0xFFFFFF, 0x00B0C0, fsUnderline},            // 11
    {0xFFFFFF, 0xC08040, fsUnderline},            // 12
    {0xFFFFFF, 0x40C080, fsUnderline},            // 13
    {0xFFFFFF, 0x4080C0, fsUnderline},            // 14
    {0xFFFFFF, 0x808080, fsUnderline},            // 15
    {0xFFFFFF, 0x80C040, fsUnderline},            // 16
    {0xFFFFFF, 0xC04080, fsUnderline},            // 17
    {0xFFFFFF, 0x00C000, fsUnderline},            // 18
    {0xFFFFFF, 0x8040C0, fsUnderline},            // 19
    {0x000000, 0xFFFFFF, fsUnderline},            // 20
}};

// Per results category: hand cursor; spell checking (0 off, 1 on in the default palette only, 2 on in both).
constexpr std::array<std::pair<bool, uint8_t>, 21> kResultsFlags = {{
    {false, 1}, {false, 1}, {true, 2},  {true, 2},  {true, 2}, {true, 0}, {true, 0},
    {false, 0}, {false, 0}, {false, 0}, {false, 0}, {true, 2}, {true, 2}, {true, 2},
    {true, 2},  {true, 2},  {true, 2},  {true, 2},  {true, 2}, {true, 2}, {true, 2},
}};

// Sets every style of the palette from Table (categories the palette lacks are skipped).
template <size_t N>
void Fill(std::vector<std::unique_ptr<TSyntaxColor>>& Colors, const std::array<TPresetEntry, N>& Table) {
  for (size_t i = 0; i < N && i < Colors.size(); ++i) {
    Colors[i]->FGColor = Table[i].FG;
    Colors[i]->BGColor = Table[i].BG;
    Colors[i]->Style = Table[i].Style;
  }
}

void Set(TSyntaxColor* C, TColor FG, TColor BG) {
  if (!C) return;
  C->FGColor = FG;
  C->BGColor = BG;
}

// The bracket colours of the white-on-black palettes.
void SetDarkBrackets(TSyntaxColor* const (&Brackets)[3]) {
  Set(Brackets[0], 0xFEFEFE, 0xA0A040);
  Set(Brackets[1], 0xFEFEFE, 0x4088D0);
  Set(Brackets[2], 0xFEFEFE, 0x4040FF);
}

}  // namespace

void TSyntaxColorsWOB::SetDefaultColors() { Fill(Colors, kWOB); }

void TSyntaxColorsWOB::SetBasicEditorDefaults() {
  Set(ActiveLine, clDefault, 0x606060);
  if (PageBreak) PageBreak->FGColor = 0xFFFFFF;
  Set(SearchRange, 0x000000, 0xC0C0C0);
  Set(LineBreaks, 0xC0C0C0, clDefault);
  Set(Whitespace, 0xC0C0C0, clDefault);
}

void TSyntaxColorsWOB::SetBracketDefaults() { SetDarkBrackets(Brackets); }

void TSyntaxColorsClassic::SetDefaultColors() { Fill(Colors, kClassic); }

void TSyntaxColorsClassic::SetBasicEditorDefaults() {
  Set(ActiveLine, clDefault, 0xD0D0D0);
  if (PageBreak) PageBreak->FGColor = clHighlight;
  Set(SearchRange, clDefault, 0xF8E5D3);
  Set(LineBreaks, clWindow, clWindowText);
  Set(Whitespace, clDefault, clDefault);
}

void TSyntaxColorsClassic::SetMarginDefaults() {
  Set(Margin, 0x000000, 0xC0C0C0);
  Set(BookmarkIcons, 0xFFFFFF, 0x008000);
  Set(FoldingIcons, 0x000000, 0xC0C0C0);
  Set(ColumnLeader, 0x606060, 0x606060);
}

void TSyntaxColorsModern::SetDefaultColors() { Fill(Colors, kModern); }

void TSyntaxColorsModern::SetBasicEditorDefaults() {
  TSyntaxColors::SetBasicEditorDefaults();
  Set(ActiveLine, clDefault, 0xE6FFFA);
}

void TSyntaxColorsModern::SetBracketDefaults() {
  TSyntaxColors::SetBracketDefaults();
  Set(Brackets[0], clDefault, 0xFFFF00);
}

void TSyntaxColorsModern::SetMarginDefaults() {
  Set(Margin, 0xCC9999, 0xF4F4F4);
  Set(BookmarkIcons, 0x000000, 0xACE4FA);
  Set(FoldingIcons, 0xCC9999, 0xF4F4F4);
  Set(ColumnLeader, 0xC0C0C0, 0xFFFFFF);
}

void TSyntaxColorsNavy::SetDefaultColors() { Fill(Colors, kNavy); }

void TSyntaxColorsNavy::SetBasicEditorDefaults() {
  TSyntaxColors::SetBasicEditorDefaults();
  Set(ActiveLine, clDefault, 0xFF8080);
}

void TSyntaxColorsVisualStudio::SetDefaultColors() { Fill(Colors, kVisualStudio); }

void TSyntaxColorsTarvex::CreateColors() { MakeColors(static_cast<int>(kResults.size())); }

void TSyntaxColorsTarvex::SetCursors(bool PlainSpellCheck) {
  for (size_t i = 0; i < kResultsFlags.size() && i < Colors.size(); ++i) {
    if (kResultsFlags[i].first) Colors[i]->Cursor = cursor::HandPoint;
    if (kResultsFlags[i].second == 2 || (kResultsFlags[i].second == 1 && PlainSpellCheck)) Colors[i]->SpellCheck = true;
  }
}

void TSyntaxColorsTarvex::SetDefaultColors() {
  Fill(Colors, kResults);
  SetCursors(true);
}

void TSyntaxColorsTarvex::ListSyntaxNames(std::vector<std::u16string>& Strings, bool /*WithPrefix*/) const {
  for (size_t i = 2; i < kResultsNames.size(); ++i) Strings.push_back(kResultsNames[i]);
}

void TSyntaxColorsTarvexWOB::SetDefaultColors() {
  Fill(Colors, kResultsWOB);
  SetCursors(false);
}

void TSyntaxColorsTarvexWOB::SetBasicEditorDefaults() {
  TSyntaxColors::SetBasicEditorDefaults();
  Set(ActiveLine, 0xFFFFFF, 0x008060);
}

void TSyntaxColorsTarvexWOB::SetBracketDefaults() { SetDarkBrackets(Brackets); }

std::unique_ptr<TSyntaxColors> CreateSyntaxPreset(int Number) {
  switch (Number) {
    case 1: return std::make_unique<TSyntaxColorsWOB>();
    case 2: return std::make_unique<TSyntaxColorsClassic>();
    case 3: return std::make_unique<TSyntaxColorsModern>();
    case 4: return std::make_unique<TSyntaxColorsNavy>();
    case 5: return std::make_unique<TSyntaxColorsVisualStudio>();
    default: return std::make_unique<TSyntaxColors>();
  }
}

std::unique_ptr<TSyntaxColors> CreateResultsPreset(int Number) {
  if (Number == 1) return std::make_unique<TSyntaxColorsTarvexWOB>();
  return std::make_unique<TSyntaxColorsTarvex>();
}
