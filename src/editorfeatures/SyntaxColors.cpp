// Styles and the base palette: defaults, editor categories, combining styles, the INI form, MakeLight.
#include "editorfeatures/SyntaxColors.h"

#include <array>
#include <atomic>

#include "text/MemIniFile.h"

namespace {

using R = TSystemColorRole;

// System colour number -> role and value without a desktop palette ($00BBGGRR, a light theme).
constexpr std::array<TSystemColorEntry, 31> kSystemColors = {{
    {R::Button, 0xC8C8C8},           // 0 scroll bar
    {R::Dark, 0x000000},             // 1 desktop
    {R::Highlight, 0xD1B499},        // 2 active caption
    {R::Mid, 0xDBCDBF},              // 3 inactive caption
    {R::Window, 0xF0F0F0},           // 4 menu
    {R::Base, 0xFFFFFF},             // 5 window (the paper of text entry)
    {R::Shadow, 0x646464},           // 6 window frame
    {R::WindowText, 0x000000},       // 7 menu text
    {R::Text, 0x000000},             // 8 window text
    {R::HighlightedText, 0x000000},  // 9 caption text
    {R::Button, 0xB4B4B4},           // 10 active border
    {R::Button, 0xFCF7F4},           // 11 inactive border
    {R::Mid, 0xABABAB},              // 12 application workspace
    {R::Highlight, 0xD77800},        // 13 highlight
    {R::HighlightedText, 0xFFFFFF},  // 14 highlighted text
    {R::Button, 0xF0F0F0},           // 15 button face
    {R::Dark, 0xA0A0A0},             // 16 button shadow
    {R::PlaceholderText, 0x6D6D6D},  // 17 grey text
    {R::ButtonText, 0x000000},       // 18 button text
    {R::WindowText, 0x544E43},       // 19 inactive caption text
    {R::Light, 0xFFFFFF},            // 20 button highlight
    {R::Shadow, 0x696969},           // 21 dark 3-D shadow
    {R::Midlight, 0xE3E3E3},         // 22 3-D light
    {R::ToolTipText, 0x000000},      // 23 tooltip text
    {R::ToolTipBase, 0xE1FFFF},      // 24 tooltip background
    {R::Button, 0xF0F0F0},           // 25 (unused)
    {R::Link, 0xCC6600},             // 26 hot-tracked item
    {R::Highlight, 0xEAD1B9},        // 27 active caption gradient
    {R::Mid, 0xF2E4D7},              // 28 inactive caption gradient
    {R::Highlight, 0xFF9933},        // 29 menu highlight
    {R::Window, 0xF0F0F0},           // 30 menu bar
}};

// Null means no resolver is installed, and ColorToRGB then uses the fallback values of the table.
// The pointer is atomic so that one thread can install a resolver while another resolves colours.
std::atomic<TSystemColorResolver> gResolver{nullptr};

// One row of the table below. The row number is the category index, so rows must stay in the order
// of TSyntaxCategory.
struct TDefault {
  const char16_t* Name;
  TColor FG;
  TColor BG;
  TFontStyles Style;
};

constexpr TFontStyles B = fsBold, I = fsItalic, U = fsUnderline;

// The base categories with their defaults.
constexpr std::array<TDefault, kSyntaxCategoryCount> kBaseCategories = {{
    {u"Plain text", clDefault, clDefault, 0},
    {u"Selected text", clHighlightText, clHighlight, 0},
    {u"Local link", 0xE06000, clDefault, U},
    {u"Internet link", 0xE06000, clDefault, U},
    {u"Emphasis", clDefault, clDefault, I},
    {u"Strong", clDefault, clDefault, I},
    {u"Strong emphasis", clDefault, clDefault, B | I},
    {u"Markup tag", 0x0000C0, clDefault, B},
    {u"Markup tag attribute", 0x0000A0, clDefault, 0},
    {u"Markup tag attribute value", 0xC00000, clDefault, 0},
    {u"Comment", 0x008000, clDefault, I},
    {u"Documentation comment", 0x008000, clDefault, B | I},
    {u"Preprocessor statement", 0x808000, clDefault, 0},
    {u"Reserved word", clDefault, clDefault, B},
    {u"Function name", 0x8000E0, clDefault, B},
    {u"Variable name", 0xA050A0, clDefault, 0},
    {u"Constant name", 0x8000E0, clDefault, 0},
    {u"Character", 0xFF0000, clDefault, 0},
    {u"Character string", 0xFF0000, clDefault, 0},
    {u"Text pattern", 0x4000F0, clDefault, 0},
    {u"Integer number", 0x800000, clDefault, 0},
    {u"Floating point number", 0x800000, clDefault, 0},
    {u"Date and time", 0xC00080, clDefault, 0},
    {u"Address", 0xE06000, clDefault, 0},
    {u"Operator", 0x8000C0, clDefault, B},
    {u"Bracket", 0x000080, clDefault, 0},
    {u"Structural bracket", 0x000080, clDefault, B},
    {u"Section header", 0xFFFFFF, 0xFF8000, B},
    {u"Success message", 0x000000, 0x40FF40, B},
    {u"Hint message", 0x000000, 0x40F0F0, 0},
    {u"Warning message", 0x000000, 0x40C0FF, 0},
    {u"Error message", 0xFFFFFF, 0x4040FF, 0},
    {u"Markup highlight", clDefault, 0xD8E8FF, 0},
    {u"Code highlight", clDefault, 0xFFE8D8, 0},
    {u"Fountain highlight 1", 0x000000, 0x00F0FF, 0},
    {u"Fountain highlight 2", 0x000000, 0xFFC080, 0},
    {u"Fountain highlight 3", 0x000000, 0x80FFC0, 0},
    {u"Fountain highlight 4", 0x000000, 0x80C0FF, 0},
    {u"Fountain highlight 5", 0x000000, 0xC0C0C0, 0},
    {u"Fountain highlight 6", 0x000000, 0xC0FF80, 0},
    {u"Fountain highlight 7", 0x000000, 0xFF80C0, 0},
    {u"Fountain highlight 8", 0x000000, 0x00F000, 0},
    {u"Fountain highlight 9", 0x000000, 0xC080FF, 0},
    {u"Fountain highlight 10", clWindow, clWindowText, 0},
}};

// Both prefixes end in a space because ListNames and ListSyntaxNames put the name directly behind
// them.
constexpr const char16_t* kEditorPrefix = u"Editor: ";
constexpr const char16_t* kSyntaxPrefix = u"Syntax: ";

// Does nothing for a null style. That lets the default setters name every editor category without
// knowing which ones the palette holds. Font style, cursor and spell checking stay as they are.
void Set(TSyntaxColor* C, TColor FG, TColor BG) {
  if (!C) return;
  C->FGColor = FG;
  C->BGColor = BG;
}

}  // namespace

const TColor kBracketTextColors[3] = {0x000000, 0x000000, 0x000000};
// Red is in the low byte, so these are cyan (0xFFFF00), a pale red (0xC0C0FF) and a stronger red
// (0x8080FF). The index is the same as in TSyntaxColors::Brackets.
const TColor kBracketColors[3] = {0xFFFF00, 0xC0C0FF, 0x8080FF};

// The table covers 0 to 30, while ColorToRGB passes a whole low byte, so 31 to 255 are possible
// and end in the last line.
TSystemColorEntry SystemColorRole(uint32_t Index) {
  if (Index < kSystemColors.size()) return kSystemColors[Index];
  return {R::Window, 0xF0F0F0};
}

void SetSystemColorResolver(TSystemColorResolver Resolver) { gResolver.store(Resolver); }

TColor ColorToRGB(TColor C) {
  // clDefault and clNone are not system colours either and come back unchanged, so a caller can
  // still receive a value that is no plain colour.
  if (!IsSystemColor(C)) return C;
  const TSystemColorEntry e = SystemColorRole(C & 0xFFu);
  // The pointer is loaded once and then both tested and called, so a resolver removed in between
  // cannot lead to a call through null. The mask clears the high byte, which keeps the result from
  // looking like a system colour or clDefault.
  if (TSystemColorResolver r = gResolver.load()) return r(e.Role) & 0xFFFFFFu;
  // Without a resolver clBtnFace (0xFF00000F) takes entry 15 and gives 0xF0F0F0.
  return e.Fallback;
}

// ---- TSyntaxColor

void TSyntaxColor::AssignColor(const TSyntaxColor& Source) {
  FGColor = Source.FGColor;
  BGColor = Source.BGColor;
  Style = Source.Style;
}

// Colours are compared as stored: clWindow and 0xFFFFFF count as different even while the first
// resolves to the second.
bool TSyntaxColor::SameAs(const TSyntaxColor& Other) const {
  return FGColor == Other.FGColor && BGColor == Other.BGColor && Style == Other.Style && Cursor == Other.Cursor &&
         SpellCheck == Other.SpellCheck;
}

void TSyntaxColor::MakeReadable() {
  // Only the foreground gives way. The values are compared as stored, before any system colour is
  // resolved.
  if (FGColor == BGColor) FGColor = BGColor == 0x000000 ? 0xFFFFFF : 0x000000;
}

void TSyntaxColor::Overlay(const TSyntaxColor& Other) {
  if (Other.FGColor != clDefault) FGColor = Other.FGColor;
  if (Other.BGColor != clDefault) BGColor = Other.BGColor;
  // Has to follow both colour steps, since a clash can arise from one layer's foreground meeting
  // the other's background. White text laid over a style with white paper comes out black.
  MakeReadable();
  // Bits are only added, so a plain layer cannot take bold away from the style below it.
  Style |= Other.Style;
  if (Other.Cursor != 0) Cursor = Other.Cursor;
  SpellCheck = SpellCheck && Other.SpellCheck;
}

void TSyntaxColor::OverlayDifferences(const TSyntaxColor& Other, const TSyntaxColor& Base) {
  if (Other.FGColor != clDefault && Other.FGColor != Base.FGColor) FGColor = Other.FGColor;
  if (Other.BGColor != clDefault && Other.BGColor != Base.BGColor) BGColor = Other.BGColor;
  MakeReadable();
  // If the two styles differ in any bit, all of Other's bits are added, including those it shares
  // with Base. With Base bold and Other bold italic, both bits go in.
  if (Other.Style != Base.Style) Style |= Other.Style;
  if (Other.Cursor != 0 && Other.Cursor != Base.Cursor) Cursor = Other.Cursor;
  // Only a layer that turns spell checking off relative to Base (Other false, Base true) clears
  // the flag. A layer that is off in both has no say.
  SpellCheck = SpellCheck && (Other.SpellCheck || !Base.SpellCheck);
}

// "FG"n and "BG"n hold signed decimal integers and are deleted for clDefault; "Style"n holds exactly three
// characters ("B" or "-", "I" or "-", "U" or "-") and is deleted when none of the three is set. Strike-out,
// cursor and spell checking are not stored.
void TSyntaxColor::LoadFromIni(const TMemIniFile& Ini, const std::u16string& Section, const std::u16string& Suffix) {
  // The current colour is the default of the read, so a missing key leaves it alone. The stored
  // number is signed: clWindow (0xFF000005) is written as -16777211, and the cast turns it back
  // into the same bits.
  FGColor = static_cast<TColor>(Ini.ReadInteger(Section, u"FG" + Suffix, static_cast<int32_t>(FGColor)));
  BGColor = static_cast<TColor>(Ini.ReadInteger(Section, u"BG" + Suffix, static_cast<int32_t>(BGColor)));
  // Unlike the colours, the style does not survive a missing key. It starts from zero, so an
  // absent value or one of the wrong length means no style, and a strike-out bit set before is
  // lost.
  Style = 0;
  const std::u16string s = Ini.ReadString(Section, u"Style" + Suffix, u"");
  // Each position is tested by itself and other characters there are ignored: "B-U" gives bold and
  // underline.
  if (s.size() == 3) {
    if (s[0] == u'B') Style |= fsBold;
    if (s[1] == u'I') Style |= fsItalic;
    if (s[2] == u'U') Style |= fsUnderline;
  }
}

void TSyntaxColor::SaveToIni(TMemIniFile& Ini, const std::u16string& Section, const std::u16string& Suffix) const {
  const auto put = [&](const std::u16string& key, TColor c) {
    if (c == clDefault)
      Ini.DeleteKey(Section, key);
    else
      Ini.WriteInteger(Section, key, static_cast<int32_t>(c));
  };
  put(u"FG" + Suffix, FGColor);
  put(u"BG" + Suffix, BGColor);
  // A style with nothing but strike-out counts as empty here.
  if (Style & (fsBold | fsItalic | fsUnderline)) {
    std::u16string s = u"---";
    if (Style & fsBold) s[0] = u'B';
    if (Style & fsItalic) s[1] = u'I';
    if (Style & fsUnderline) s[2] = u'U';
    Ini.WriteString(Section, u"Style" + Suffix, s);
  } else {
    // Deleting the key removes what an earlier save left; otherwise the next load would bring the
    // old style back.
    Ini.DeleteKey(Section, u"Style" + Suffix);
  }
}

// ---- TSyntaxColors

TSyntaxColors::TSyntaxColors() { Init(); }

// The named pointers are cleared before the styles they point to are destroyed. Afterwards the
// palette has no editor categories until AddEditorColors runs again; ExtraNames is kept.
void TSyntaxColors::Init() {
  ActiveLine = SearchRange = PageBreak = LineBreaks = Whitespace = nullptr;
  Brackets[0] = Brackets[1] = Brackets[2] = nullptr;
  Margin = BookmarkIcons = FoldingIcons = ColumnLeader = nullptr;
  Colors.clear();
  CreateColors();
  SetDefaultColors();
}

// Destroys the old styles without touching the named pointers, so those must not be used
// afterwards unless they are reset, as Init does.
void TSyntaxColors::MakeColors(int Count) {
  Colors.clear();
  for (int i = 0; i < Count; ++i) Colors.push_back(std::make_unique<TSyntaxColor>());
}

void TSyntaxColors::CreateColors() { MakeColors(static_cast<int>(kBaseCategories.size())); }

void TSyntaxColors::SetDefaultColors() {
  // Both sizes bound the loop, since a derived palette may create fewer styles than the base table
  // has rows. Styles beyond the table, such as the editor categories, are left alone.
  for (size_t i = 0; i < kBaseCategories.size() && i < Colors.size(); ++i) {
    TSyntaxColor& c = *Colors[i];
    c.FGColor = kBaseCategories[i].FG;
    c.BGColor = kBaseCategories[i].BG;
    c.Style = kBaseCategories[i].Style;
  }
}

void TSyntaxColors::SetBasicEditorDefaults() {
  Set(SearchRange, clDefault, 0xF8E5D3);
  // The foreground stays clDefault so that text on the active line or in the search range keeps
  // its own colour and only the background shows.
  Set(ActiveLine, clDefault, 0xD0D0D0);
  Set(PageBreak, clHighlight, clDefault);
  Set(LineBreaks, 0x808080, clDefault);
  Set(Whitespace, 0x808080, clDefault);
}

void TSyntaxColors::SetBracketDefaults() {
  for (int i = 0; i < 3; ++i) Set(Brackets[i], kBracketTextColors[i], kBracketColors[i]);
}

void TSyntaxColors::SetMarginDefaults() {
  Set(Margin, clBtnText, clBtnFace);
  Set(BookmarkIcons, 0xFFFFFF, 0x008000);
  Set(FoldingIcons, clBtnText, clBtnFace);
  Set(ColumnLeader, 0x606060, 0x606060);
}

void TSyntaxColors::ListSyntaxNames(std::vector<std::u16string>& Strings, bool WithPrefix) const {
  // Starts at 2 because ListNames adds plain and selected text itself, under the editor prefix.
  for (size_t i = 2; i < kBaseCategories.size(); ++i)
    Strings.push_back(WithPrefix ? kSyntaxPrefix + std::u16string(kBaseCategories[i].Name) : kBaseCategories[i].Name);
}

TSyntaxColor& TSyntaxColors::GetColors(int Index) const {
  // The checked way in for callers. At does no check and is used where a loop or an earlier test
  // has already bounded the index.
  if (Index < 0 || Index >= Count()) throw ESyntaxColorIndex();
  return At(Index);
}

// The returned pointer stays valid while the vector grows, because the vector moves the owning
// pointers and not the styles. It ends when Colors is cleared.
TSyntaxColor* TSyntaxColors::Append() {
  Colors.push_back(std::make_unique<TSyntaxColor>());
  return Colors.back().get();
}

void TSyntaxColors::AddEditorColors(bool WithSearchRange, bool WithPageBreak, bool WithLineBreaksWhitespace,
                                    bool WithBookmarkIcons, bool WithFoldingIcons, bool WithColumnLeader) {
  if (WithSearchRange) SearchRange = Append();
  // A palette that has already set ActiveLine keeps that style and gets no second one.
  if (!ActiveLine) ActiveLine = Append();
  if (WithPageBreak) PageBreak = Append();
  if (WithLineBreaksWhitespace) {
    LineBreaks = Append();
    Whitespace = Append();
  }
  // Runs once the pointers are set, since Set skips a null one.
  SetBasicEditorDefaults();
  for (auto& b : Brackets) b = Append();
  SetBracketDefaults();
  Margin = Append();
  if (WithBookmarkIcons) BookmarkIcons = Append();
  if (WithFoldingIcons) FoldingIcons = Append();
  if (WithColumnLeader) ColumnLeader = Append();
  SetMarginDefaults();
}

void TSyntaxColors::Assign(const TSyntaxColors& Source) {
  // Going down from the top makes a Source that is too short raise before anything is changed:
  // with 56 styles here and 44 there, index 55 already fails. Surplus styles of a longer Source
  // are ignored.
  for (int i = Count() - 1; i >= 0; --i) At(i).AssignColor(Source.GetColors(i));
}

void TSyntaxColors::ResetToDefaults() {
  // Writes into the existing objects instead of replacing them, so the named pointers stay valid.
  // It also resets cursor and spell checking, which the default setters below do not touch.
  for (auto& c : Colors) *c = TSyntaxColor();
  SetDefaultColors();
  SetBasicEditorDefaults();
  SetBracketDefaults();
  SetMarginDefaults();
}

void TSyntaxColors::LoadFromIni(const TMemIniFile& Ini, const std::u16string& Section) {
  for (int i = 0; i < Count(); ++i) {
    const std::string n = std::to_string(i);
    // The suffix is the decimal index, so style 12 reads "FG12", "BG12" and "Style12". Converting
    // character by character works because the number consists of digits only.
    At(i).LoadFromIni(Ini, Section, std::u16string(n.begin(), n.end()));
  }
}

void TSyntaxColors::SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const {
  // Keys carry the position and not the name, so inserting a category in the middle would give
  // saved colours to the wrong ones.
  for (int i = 0; i < Count(); ++i) {
    const std::string n = std::to_string(i);
    At(i).SaveToIni(Ini, Section, std::u16string(n.begin(), n.end()));
  }
}

void TSyntaxColors::MakeLight() {
  if (Colors.empty()) return;
  At(0).FGColor = 0x000000;
  At(0).BGColor = 0xFFFFFF;
  // True when each of the three colour bytes passes the test.
  const auto all = [](TColor c, auto test) {
    return test(c & 0xFF) && test((c >> 8) & 0xFF) && test((c >> 16) & 0xFF);
  };
  for (int i = 1; i < Count(); ++i) {
    TSyntaxColor& c = At(i);
    // One brighter byte is enough to keep a background: 0x402000 is dark and turns white, 0x500000
    // stays. Skipping the rest of the loop also leaves light text on a coloured background as it
    // is.
    if (!all(ColorToRGB(c.BGColor), [](uint32_t b) { return b <= 0x40; })) continue;
    c.BGColor = 0xFFFFFF;
    // Judged only after the paper has turned white. 0xC0C0C0 would fade there and becomes black,
    // while yellow (0x00FFFF) has a zero blue byte and stays.
    if (all(ColorToRGB(c.FGColor), [](uint32_t b) { return b >= 0xC0; })) c.FGColor = 0x000000;
  }
}

// Appends without clearing Strings. The table below follows the order of AddEditorColors, so that
// in an empty list a name's position matches the index of its style.
void TSyntaxColors::ListNames(std::vector<std::u16string>& Strings, bool WithPrefix) const {
  const std::u16string editor = WithPrefix ? kEditorPrefix : u"";
  Strings.push_back(editor + u"Plain text");
  Strings.push_back(editor + u"Selected text");
  ListSyntaxNames(Strings, WithPrefix);
  const std::pair<const TSyntaxColor*, const char16_t*> named[] = {
      {SearchRange, u"Search range"},
      {ActiveLine, u"Highlight active line"},
      {PageBreak, u"Page break"},
      {LineBreaks, u"Line breaks"},
      {Whitespace, u"Whitespace"},
      {Brackets[0], u"Matching brackets"},
      {Brackets[1], u"Incorrectly nested brackets"},
      {Brackets[2], u"Unmatched brackets"},
      {Margin, u"Margin and line numbers"},
      {BookmarkIcons, u"Bookmark icons"},
      {FoldingIcons, u"Folding icons"},
      {ColumnLeader, u"Column leader"},
  };
  // Absent categories have no style in the palette, so skipping their names keeps list and palette
  // in step.
  for (const auto& [style, name] : named)
    if (style) Strings.push_back(editor + name);
  for (const auto& extra : ExtraNames) Strings.push_back(editor + extra);
}
