// Styles and palettes: defaults, editor categories, combining styles, the INI form, MakeLight, presets.
#include "editorfeatures/SyntaxColors.h"

#include <gtest/gtest.h>

#include "editorfeatures/SyntaxPresets.h"
#include "text/MemIniFile.h"

namespace {

// Checks single styles (two colours, font style flags, a cursor and a spell-check flag) and the
// palettes that hold them in an indexed list. Styles are layered with Overlay and
// OverlayDifferences, and palettes are copied, reset, lightened or passed through an INI section
// that keeps numbered keys for each entry. AddEditorColors appends entries whose index depends on
// its flags, so palettes also offer pointers such as ActiveLine to reach them. Where two palettes
// are copied or loaded into each other, both are first given the same flags so that their indexes
// line up.
const std::u16string kSection = u"SyntaxColors4";

TEST(SyntaxColor, CreateAndCopies) {
  TSyntaxColor c;
  EXPECT_EQ(c.FGColor, clDefault);
  EXPECT_EQ(c.BGColor, clDefault);
  EXPECT_EQ(c.Style, 0);
  EXPECT_EQ(c.Cursor, 0);
  EXPECT_FALSE(c.SpellCheck);

  TSyntaxColor source(0x123456, 0x654321, fsBold);
  source.Cursor = cursor::HandPoint;
  source.SpellCheck = true;
  c.AssignColor(source);
  EXPECT_EQ(c.FGColor, 0x123456u);
  EXPECT_EQ(c.Style, fsBold);
  EXPECT_EQ(c.Cursor, 0) << "AssignColor copies colours and style only";
  // The cursor was left behind, so the two styles still differ; Clone, in contrast, has to carry
  // over whatever SameAs compares.
  EXPECT_FALSE(c.SameAs(source));
  EXPECT_TRUE(source.Clone()->SameAs(source));
}

// clDefault in the upper style means "not set" and lets the lower colour show through. When the
// result would have equal text and background colours, the text is replaced by black or white:
// 0x000000 on 0x000000 becomes white, 0x111111 on 0x111111 becomes black.
TEST(SyntaxColor, OverlayTakesSetValuesAndKeepsTextReadable) {
  struct Case {
    TSyntaxColor base, other;
    TColor fg, bg;
  };
  const Case cases[] = {
      {{0x111111, 0x222222}, {clDefault, clDefault}, 0x111111, 0x222222},  // nothing set: unchanged
      {{0x111111, 0x222222}, {0x333333, clDefault}, 0x333333, 0x222222},
      {{0x111111, 0x000000}, {0x000000, clDefault}, 0xFFFFFF, 0x000000},  // equal on black: white text
      {{0x111111, 0x222222}, {clDefault, 0x111111}, 0x000000, 0x111111},  // equal on other: black text
  };
  for (const Case& c : cases) {
    TSyntaxColor s = c.base;
    s.Overlay(c.other);
    EXPECT_EQ(s.FGColor, c.fg);
    EXPECT_EQ(s.BGColor, c.bg);
  }
  TSyntaxColor s(clDefault, clDefault, fsBold);
  s.SpellCheck = true;
  TSyntaxColor other(clDefault, clDefault, fsUnderline);
  other.Cursor = cursor::HandPoint;
  s.Overlay(other);
  // Font styles are combined, so bold and underline are both set afterwards.
  EXPECT_EQ(s.Style, fsBold | fsUnderline);
  EXPECT_EQ(s.Cursor, cursor::HandPoint);
  // Unlike the font styles, the spell-check flag is not combined: the upper style has it off, and
  // that wins.
  EXPECT_FALSE(s.SpellCheck);
}

// Applies a layer to a style, but just the parts in which the layer departs from its own base.
// Values the layer shares with the base leave the style untouched.
TEST(SyntaxColor, OverlayDifferencesIgnoresWhatEqualsTheBase) {
  TSyntaxColor base(0x000000, 0xFFFFFF, fsItalic);
  base.SpellCheck = true;
  TSyntaxColor s(0x0000FF, 0x00FF00);
  s.SpellCheck = true;
  // Other's foreground equals the base: not taken; its background differs: taken. Same style: not added.
  TSyntaxColor other(0x000000, 0xABCDEF, fsItalic);
  other.SpellCheck = true;
  s.OverlayDifferences(other, base);
  EXPECT_EQ(s.FGColor, 0x0000FFu);
  EXPECT_EQ(s.BGColor, 0xABCDEFu);
  EXPECT_EQ(s.Style, 0);
  other.Style = fsBold;
  other.SpellCheck = false;
  s.OverlayDifferences(other, base);
  // Bold differs from the base's italic, so this time the layer's font style is added.
  EXPECT_EQ(s.Style, fsBold);
  EXPECT_FALSE(s.SpellCheck) << "the layer turned spell checking off where its base had it on";
}

TEST(SyntaxColor, IniForm) {
  TMemIniFile ini;
  TSyntaxColor c(0xFF00000D, clDefault, fsBold | fsUnderline | fsStrikeOut);
  c.SaveToIni(ini, kSection, u"7");
  // The colour is written as a signed 32-bit number: 0xFF00000D minus 2^32 is -16777203.
  EXPECT_EQ(ini.ReadString(kSection, u"FG7", u"?"), u"-16777203") << "signed decimal";
  EXPECT_FALSE(ini.ValueExists(kSection, u"BG7"));
  EXPECT_EQ(ini.ReadString(kSection, u"Style7", u"?"), u"B-U");

  // A default colour deletes the key, and loading keeps the colour the style had.
  ini.WriteString(kSection, u"BG8", u"255");
  TSyntaxColor d;
  d.SaveToIni(ini, kSection, u"8");
  EXPECT_FALSE(ini.ValueExists(kSection, u"BG8"));
  TSyntaxColor e(0x445566, 0x778899, fsItalic);
  e.LoadFromIni(ini, kSection, u"8");
  EXPECT_EQ(e.FGColor, 0x445566u);
  EXPECT_EQ(e.BGColor, 0x778899u);
  EXPECT_EQ(e.Style, 0) << "a missing Style key clears the style";

  // The text must have exactly three places with capital letters in order. Lower case, a fourth
  // character or a lone "B" gives no style at all rather than a partial one.
  const std::pair<const char16_t*, TFontStyles> styles[] = {
      {u"B-U", fsBold | fsUnderline},
      {u"BIU", fsBold | fsItalic | fsUnderline},
      {u"biu", 0},
      {u"BIU-", 0},
      {u"B", 0},
      {u"-I-", fsItalic},
  };
  for (const auto& [text, style] : styles) {
    ini.WriteString(kSection, u"Style9", text);
    TSyntaxColor f;
    f.LoadFromIni(ini, kSection, u"9");
    EXPECT_EQ(f.Style, style) << std::string(text, text + std::char_traits<char16_t>::length(text));
  }
  ini.WriteString(kSection, u"FG9", u"not a number");
  TSyntaxColor g(0x010203, clDefault);
  g.LoadFromIni(ini, kSection, u"9");
  // Text that cannot be read as a number is treated like a missing key, and the style keeps its
  // colour.
  EXPECT_EQ(g.FGColor, 0x010203u);
}

TEST(SyntaxColors, BasePaletteAndEditorCategories) {
  TSyntaxColors p;
  ASSERT_EQ(p.Count(), 44);
  EXPECT_EQ(p.GetColors(1).FGColor, clHighlightText);
  EXPECT_EQ(p.GetColors(5).Style, fsItalic) << "Strong is italic like Emphasis";
  EXPECT_EQ(p.GetColors(27).BGColor, 0xFF8000u);
  EXPECT_EQ(p.GetColors(43).FGColor, clWindow);
  EXPECT_EQ(p.ActiveLine, nullptr);
  // Valid indexes run from 0 to Count() - 1, here 0 to 43. Both neighbours of that range raise
  // instead of returning some entry.
  EXPECT_THROW(p.GetColors(44), ESyntaxColorIndex);
  EXPECT_THROW(p.GetColors(-1), ESyntaxColorIndex);

  p.AddEditorColors(false, false, false, false, false, false);
  ASSERT_EQ(p.Count(), 49) << "active line, three brackets and margin are always added";
  // The named pointers refer to the entries inside the palette, not to copies, so a change through
  // either route shows in the other.
  EXPECT_EQ(p.ActiveLine, &p.GetColors(44));
  EXPECT_EQ(p.Brackets[0], &p.GetColors(45));
  EXPECT_EQ(p.Margin, &p.GetColors(48));
  EXPECT_EQ(p.ActiveLine->BGColor, 0xD0D0D0u);
  EXPECT_EQ(p.Brackets[2]->BGColor, 0x8080FFu);
  EXPECT_EQ(p.Margin->FGColor, clBtnText);

  TSyntaxColors all;
  all.AddEditorColors(true, true, true, true, true, true);
  ASSERT_EQ(all.Count(), 44 + 12);
  EXPECT_EQ(all.SearchRange, &all.GetColors(44));
  // The search range entry now takes 44 and pushes the active line to 45. Code must therefore use
  // the named pointers, not fixed indexes, for the appended entries.
  EXPECT_EQ(all.ActiveLine, &all.GetColors(45));
  EXPECT_EQ(all.PageBreak, &all.GetColors(46));
  EXPECT_EQ(all.Whitespace, &all.GetColors(48));
  EXPECT_EQ(all.ColumnLeader, &all.GetColors(55));
  EXPECT_EQ(all.ColumnLeader->BGColor, 0x606060u);
}

TEST(SyntaxColors, ListNames) {
  TSyntaxColors p;
  p.AddEditorColors(false, true, true, false, true, false);
  p.ExtraNames.push_back(u"Extra");
  std::vector<std::u16string> bare, prefixed;
  p.ListNames(bare, false);
  p.ListNames(prefixed, true);
  // 44 base names, 9 editor entries and 1 extra name. The 9 are the five that are always added
  // plus four more from the three flags that are on.
  ASSERT_EQ(bare.size(), 44u + 9u + 1u);
  EXPECT_EQ(bare[0], u"Plain text");
  EXPECT_EQ(bare[2], u"Local link");
  EXPECT_EQ(bare[44], u"Highlight active line");
  EXPECT_EQ(bare[45], u"Page break");
  EXPECT_EQ(bare[52], u"Folding icons");
  EXPECT_EQ(bare.back(), u"Extra");
  EXPECT_EQ(prefixed[1], u"Editor: Selected text");
  EXPECT_EQ(prefixed[2], u"Syntax: Local link");
  EXPECT_EQ(prefixed[44], u"Editor: Highlight active line");
  // Extra names come after the palette's own entries and get the editor prefix.
  EXPECT_EQ(prefixed.back(), u"Editor: Extra");
}

TEST(SyntaxColors, AssignResetAndIniRoundTrip) {
  TSyntaxColorsWOB dark;
  dark.AddEditorColors(false, true, true, false, true, false);
  TSyntaxColors custom;
  custom.AddEditorColors(false, true, true, false, true, false);
  custom.Assign(dark);
  EXPECT_EQ(custom.GetColors(0).BGColor, 0x000000u);
  EXPECT_EQ(custom.ActiveLine->BGColor, 0x606060u);

  TSyntaxColors shorter;
  // A source with fewer entries (44 against 53) raises, since the entries past its end would have
  // no counterpart.
  EXPECT_THROW(custom.Assign(shorter), ESyntaxColorIndex);

  TMemIniFile ini;
  custom.SaveToIni(ini, kSection);
  // Starts from the ordinary palette, not the dark one. A default colour is not saved and so would
  // load back as whatever this palette began with; the comparison below relies on the two agreeing
  // there.
  TSyntaxColors loaded;
  loaded.AddEditorColors(false, true, true, false, true, false);
  loaded.LoadFromIni(ini, kSection);
  for (int i = 0; i < loaded.Count(); ++i) {
    EXPECT_EQ(loaded.GetColors(i).FGColor, custom.GetColors(i).FGColor) << i;
    EXPECT_EQ(loaded.GetColors(i).BGColor, custom.GetColors(i).BGColor) << i;
    // Compares the low three style bits, because the INI form has room for three style letters.
    EXPECT_EQ(loaded.GetColors(i).Style & 7, custom.GetColors(i).Style & 7) << i;
  }

  // Set here to show that a reset restores the whole style, cursor included, and not just the
  // colours.
  loaded.GetColors(10).Cursor = cursor::HandPoint;
  loaded.ResetToDefaults();
  EXPECT_EQ(loaded.GetColors(0).BGColor, clDefault);
  EXPECT_EQ(loaded.GetColors(10).FGColor, 0x008000u);
  EXPECT_EQ(loaded.GetColors(10).Cursor, 0);
  EXPECT_EQ(loaded.ActiveLine->BGColor, 0xD0D0D0u);
}

// A background counts as dark when it is the default or no brighter than 0x404040, and it then
// turns white. Entries 6 and 7 sit on the two sides of that limit: 0x404040 flips, 0x414141 stays.
// Text turns black only along with its background, and only if it is near white.
TEST(SyntaxColors, MakeLight) {
  TSyntaxColorsWOB p;
  p.GetColors(5).FGColor = 0xC0C0C0;  // near white on default (dark): flips
  p.GetColors(5).BGColor = clDefault;
  p.GetColors(6).FGColor = 0xBFFFFF;  // not all bytes at least $C0: keeps
  p.GetColors(6).BGColor = 0x404040;
  p.GetColors(7).FGColor = 0xFFFFFF;  // white text on a light background: untouched
  p.GetColors(7).BGColor = 0x414141;
  p.MakeLight();
  EXPECT_EQ(p.GetColors(0).FGColor, 0x000000u);
  EXPECT_EQ(p.GetColors(0).BGColor, 0xFFFFFFu);
  EXPECT_EQ(p.GetColors(5).BGColor, 0xFFFFFFu);
  EXPECT_EQ(p.GetColors(5).FGColor, 0x000000u);
  EXPECT_EQ(p.GetColors(6).BGColor, 0xFFFFFFu);
  EXPECT_EQ(p.GetColors(6).FGColor, 0xBFFFFFu);
  EXPECT_EQ(p.GetColors(7).BGColor, 0x414141u);
  EXPECT_EQ(p.GetColors(7).FGColor, 0xFFFFFFu);
  EXPECT_EQ(p.GetColors(34).BGColor, 0x00B0C0u) << "a coloured background stays";
}

TEST(SyntaxColors, SystemColorsResolveThroughOneTable) {
  EXPECT_EQ(ColorToRGB(0x123456), 0x123456u);
  // clDefault passes through unresolved, so callers still have to handle it themselves.
  EXPECT_EQ(ColorToRGB(clDefault), clDefault);
  EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFFu);
  // The table is indexed by the low byte of the system colour constant, hence the mask.
  EXPECT_EQ(SystemColorRole(clWindowText & 0xFF).Role, TSystemColorRole::Text);
  EXPECT_EQ(SystemColorRole(clHighlight & 0xFF).Role, TSystemColorRole::Highlight);
  SetSystemColorResolver([](TSystemColorRole Role) -> TColor { return Role == TSystemColorRole::Base ? 0x101010 : 1; });
  EXPECT_EQ(ColorToRGB(clWindow), 0x101010u);
  // The resolver is global to the process. Without this reset, tests that run later would see the
  // colours made up here.
  SetSystemColorResolver(nullptr);
}

TEST(SyntaxPresets, DefaultsOfThePresets) {
  TSyntaxColorsClassic classic;
  TSyntaxColorsModern modern;
  EXPECT_EQ(classic.GetColors(0).FGColor, clDefault) << "not black on white";
  EXPECT_EQ(classic.GetColors(15).FGColor, 0x808000u);
  EXPECT_EQ(modern.GetColors(15).FGColor, clDefault);
  EXPECT_EQ(modern.GetColors(1).BGColor, 0xA56D53u);
  TSyntaxColorsNavy navy;
  EXPECT_EQ(navy.GetColors(0).BGColor, 0x800000u);
  EXPECT_EQ(navy.GetColors(26).Style, fsBold);
  TSyntaxColorsVisualStudio vs;
  EXPECT_EQ(vs.GetColors(31).Style, fsUnderline);
  EXPECT_EQ(vs.GetColors(32).BGColor, clDefault) << "an unlisted value stays default, unlike the base palette";

  // The six numbered presets must share the base palette's entry count so that an index means the
  // same entry in each of them.
  for (int n = 0; n <= 5; ++n) EXPECT_EQ(CreateSyntaxPreset(n)->Count(), 44);

  // Editor categories and ResetToDefaults keep the preset's own values.
  modern.AddEditorColors(false, true, true, false, true, false);
  EXPECT_EQ(modern.ActiveLine->BGColor, 0xE6FFFAu);
  EXPECT_EQ(modern.Brackets[0]->FGColor, clDefault);
  EXPECT_EQ(modern.Brackets[1]->BGColor, 0xC0C0FFu);
  EXPECT_EQ(modern.Margin->FGColor, 0xCC9999u);
  // Spoils one base entry and one editor entry, because the reset has to restore both from the
  // preset and not from the base palette.
  modern.GetColors(8).FGColor = 1;
  modern.ActiveLine->BGColor = 1;
  modern.ResetToDefaults();
  EXPECT_EQ(modern.GetColors(8).FGColor, 0x0000FFu);
  EXPECT_EQ(modern.ActiveLine->BGColor, 0xE6FFFAu);

  TSyntaxColorsWOB wob;
  wob.AddEditorColors(true, true, true, false, true, false);
  EXPECT_EQ(wob.SearchRange->FGColor, 0x000000u);
  EXPECT_EQ(wob.PageBreak->FGColor, 0xFFFFFFu);
  EXPECT_EQ(wob.Brackets[1]->BGColor, 0x4088D0u);
  EXPECT_EQ(wob.Margin->BGColor, clBtnFace) << "margins keep the base defaults";
  TSyntaxColorsClassic classic2;
  classic2.AddEditorColors(false, true, true, false, true, false);
  EXPECT_EQ(classic2.LineBreaks->FGColor, clWindow);
  EXPECT_EQ(classic2.Whitespace->FGColor, clDefault);
  EXPECT_EQ(classic2.FoldingIcons->BGColor, 0xC0C0C0u);
}

TEST(SyntaxPresets, ResultsPalettes) {
  TSyntaxColorsTarvex results;
  TSyntaxColorsTarvexWOB dark;
  ASSERT_EQ(results.Count(), 21);
  ASSERT_EQ(dark.Count(), 21);
  EXPECT_EQ(results.GetColors(3).Style, fsStrikeOut);
  EXPECT_EQ(results.GetColors(5).Style, fsBold | fsUnderline);
  EXPECT_EQ(results.GetColors(2).Cursor, cursor::HandPoint);
  EXPECT_EQ(results.GetColors(7).Cursor, 0);
  EXPECT_TRUE(results.GetColors(0).SpellCheck);
  EXPECT_TRUE(results.GetColors(11).SpellCheck);
  EXPECT_FALSE(results.GetColors(5).SpellCheck);
  EXPECT_FALSE(dark.GetColors(0).SpellCheck) << "the white-on-black palette leaves plain text off";
  EXPECT_TRUE(dark.GetColors(2).SpellCheck);
  EXPECT_EQ(dark.GetColors(10).Style, fsBold);
  EXPECT_EQ(dark.GetColors(20).BGColor, 0xFFFFFFu);

  std::vector<std::u16string> names;
  results.ListNames(names, true);
  ASSERT_EQ(names.size(), 21u);
  EXPECT_EQ(names[2], u"Matched text highlight") << "results names are never prefixed";
  EXPECT_EQ(names[20], u"Matched text fountain 10");

  // The results palettes have 21 entries instead of 44, yet the editor entries can be appended to
  // them in the same way.
  dark.AddEditorColors(false, false, true, true, true, false);
  EXPECT_EQ(dark.ActiveLine->FGColor, 0xFFFFFFu);
  EXPECT_EQ(dark.ActiveLine->BGColor, 0x008060u);
  EXPECT_EQ(dark.Brackets[0]->BGColor, 0xA0A040u);
  EXPECT_EQ(dark.LineBreaks->FGColor, 0x808080u);
  EXPECT_EQ(CreateResultsPreset(1)->GetColors(0).BGColor, 0x000000u);
}

}  // namespace
