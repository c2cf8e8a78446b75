// Text layout configurations: the built-in list with this system's fonts, the locale's default layouts, the INI
// form, the other reading direction, applying a layout to text and hex editor windows (fallback fonts, extra
// spacing at another resolution, the caret of the mode), and the layout sub-menu.
#include "editorservices/TextLayoutConfig.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMenu>
#include <QPointer>
#include <typeinfo>

#include "editor/VQCaret.h"
#include "editor/editortext_fixture.h"
#include "editorservices/CaretConfig.h"
#include "editorservices/TextLayoutApply.h"
#include "editorservices/TextLayoutDesktop.h"
#include "editorservices/TextLayoutMenu.h"
#include "editorviews/VQHexView.h"
#include "text/MemIniFile.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace edsvc {
namespace {

// Builds text layouts from a fixed set of family names and checks them first as list data, then
// through the views, editors and menus that use them. SomeFonts feeds Defaults, whose eight
// entries the list and menu tests address by index: 5 and 7 read right to left, the others left to
// right, so the expected indices depend on that order. Shaped and BuiltInCarets supply the layout
// and carets that ApplyTextLayout writes to a view and its editor. Where a test lends a view a
// local caret, editor or buffer, it takes it back before the test ends.
const TBuiltInLayoutFonts& SomeFonts() {
  // Two names are spelled differently from the families expected back: "DejaVu Sans [Foundry]" is
  // chosen as "DejaVu Sans" and "noto sans hebrew" as "Noto Sans Hebrew". A bracketed foundry and
  // the letter case must therefore not hinder the match. The static is built on the first call, so
  // the returned reference stays valid for later callers.
  static const TBuiltInLayoutFonts fonts =
      ChooseBuiltInLayoutFonts({u"DejaVu Sans Mono", u"DejaVu Sans [Foundry]", u"Noto Naskh Arabic",
                                u"noto sans hebrew", u"Noto Sans CJK JP", u"Noto Sans Mono CJK JP", u"Noto Sans Mono"});
  return fonts;
}

// Passing the locale and the fonts explicitly keeps the result the same on any machine. English
// without a right-to-left keyboard gives 0 as the selected layout and 5 as the other one; a caller
// that does not need them leaves the pointers null.
TTextLayoutConfigList Defaults(int* Selected = nullptr, int* Other = nullptr) {
  TTextLayoutConfigList list;
  int s = 0, o = 0;
  list.LoadDefaults(s, o, TLayoutLocale{0x09, false}, SomeFonts());
  if (Selected) *Selected = s;
  if (Other) *Other = o;
  return list;
}

TEST(TextLayoutList, BuiltInsTakeInstalledFamilies) {
  struct TRow {
    const char16_t* Name;
    int Kind;
    // Complex is the expected value of both CaretBiDi and CaretComplex. It does not follow from
    // Kind: the two monospaced complex layouts have kinds 2 and 3 but leave both options off.
    bool FullWidth, Complex;
    int CaretInsert;
    const char16_t* Font;
    int Size;
    std::vector<std::u16string> Fallback;
  };
  // The row number is the layout's index. The order of the fallback fonts is part of the
  // expectation: the proportional right-to-left layout tries the Arabic family first, its
  // left-to-right counterpart tries it last, and the monospaced pair does not list it.
  const TRow rows[] = {
      {u"Left-to-right", 0, false, false, 0, u"DejaVu Sans Mono", 10, {}},
      {u"Proportionally spaced left-to-right", 0, false, false, 0, u"DejaVu Sans", 10, {}},
      {u"Monospaced left-to-right", 1, false, false, 0, u"DejaVu Sans Mono", 10, {}},
      {u"Monospaced ideographic width", 1, true, false, 0, u"Noto Sans Mono CJK JP", 10, {}},
      {u"Complex script left-to-right",
       2,
       false,
       true,
       1,
       u"DejaVu Sans",
       11,
       {u"Noto Sans CJK JP", u"Noto Sans Hebrew", u"Noto Naskh Arabic"}},
      {u"Complex script right-to-left",
       3,
       false,
       true,
       1,
       u"DejaVu Sans",
       11,
       {u"Noto Naskh Arabic", u"Noto Sans Hebrew", u"Noto Sans CJK JP"}},
      {u"Monospaced complex left-to-right",
       2,
       false,
       false,
       1,
       u"DejaVu Sans Mono",
       11,
       {u"Noto Sans Mono", u"Noto Sans Hebrew", u"Noto Sans Mono CJK JP"}},
      {u"Monospaced complex right-to-left",
       3,
       false,
       false,
       1,
       u"DejaVu Sans Mono",
       10,
       {u"Noto Sans Hebrew", u"Noto Sans Mono", u"Noto Sans Mono CJK JP"}},
  };
  const TTextLayoutConfigList list = Defaults();
  // Stops the test on a wrong count, because the loop below indexes eight entries.
  ASSERT_EQ(list.Count(), 8);
  for (int i = 0; i < 8; ++i) {
    const TRow& r = rows[i];
    const TTextLayoutConfig& c = list.Config(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(list.Name(i), r.Name);
    EXPECT_EQ(c.TextLayout, r.Kind);
    EXPECT_EQ(c.FullWidth, r.FullWidth);
    EXPECT_EQ(c.CaretBiDi, r.Complex);
    EXPECT_EQ(c.CaretComplex, r.Complex);
    EXPECT_EQ(c.CaretInsert, r.CaretInsert);
    EXPECT_EQ(c.CaretOverwrite, 3);
    EXPECT_EQ(c.FontName, r.Font);
    EXPECT_EQ(c.FontSize, r.Size);
    EXPECT_EQ(c.Fallback, r.Fallback);
    EXPECT_FALSE(c.SelectTillNextWord);
    EXPECT_EQ(c.WordChars, 0);
    EXPECT_EQ(c.Style, 0);
    EXPECT_EQ(c.ExtraFontHeight + c.ExtraLineSpacing + c.ExtraFontWidth, 0);
  }
}

// When no installed family is recognised, the single fonts get generic names that the system can
// resolve, while the fallback lists stay empty instead of naming families that are not there.
TEST(TextLayoutList, WithoutKnownFamiliesTheGenericOnesStandIn) {
  const TBuiltInLayoutFonts f = ChooseBuiltInLayoutFonts({u"Some Font"});
  EXPECT_EQ(f.Monospaced, u"monospace");
  EXPECT_EQ(f.Proportional, u"sans-serif");
  EXPECT_EQ(f.IdeographicMonospaced, u"monospace");
  EXPECT_TRUE(f.ComplexLTR.empty());
  EXPECT_TRUE(f.MonoComplexRTL.empty());
}

TEST(TextLayoutList, MonospacedBuiltInsGetAFixedPitchFontOnThisSystem) {
  // The families come from the font database once a program with windows installs it.
  InstallWindowSystemLayoutFacts();
  TTextLayoutConfigList list;
  int s = 0, o = 0;
  // This call names no fonts, so it relies on the facts installed just above; the order of the two
  // calls matters.
  list.LoadDefaults(s, o);
  ASSERT_EQ(list.Count(), 8);
  const QString family = QString::fromStdU16String(list.Config(2).FontName);
  // Without a known family the name is the generic "monospace", which the database need not list
  // as a family. Its pitch would then say nothing about the choice made, so the test is skipped,
  // not failed.
  if (!QFontDatabase::families().contains(family)) GTEST_SKIP() << "no known monospaced family installed";
  EXPECT_TRUE(QFontDatabase::isFixedPitch(family)) << family.toStdString();
}

TEST(TextLayoutList, LocaleChoosesTheSelectedAndOtherLayouts) {
  struct TCase {
    uint16_t Language;
    bool RtlKeyboard;
    int Selected, Other;
  };
  // There are three outcomes. The right-to-left languages select 5 and keep 4 as the other layout.
  // A language of the plain list selects 0, or 4 when the keyboard is right to left. The rest
  // select 4, among them 0x00, the number PrimaryLanguageNumber gives for a code it does not map.
  // Outside the first group the other layout is 5.
  const TCase cases[] = {
      {0x01, false, 5, 4},                      // Arabic
      {0x0D, true, 5, 4},                       // Hebrew
      {0x29, false, 5, 4},                      // Farsi
      {0x09, false, 0, 5},                      // English
      {0x09, true, 4, 5},                       // English with a right-to-left keyboard
      {0x2D, false, 0, 5},                      // Basque
      {0x38, false, 0, 5},                      // Faroese
      {0x17, false, 4, 5},                      // Romansh: not in the plain list
      {0x1E, false, 4, 5},                      // Thai
      {0x00, false, 4, 5}, {0x39, true, 4, 5},  // Hindi
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "language " << c.Language << " keyboard " << c.RtlKeyboard);
    TTextLayoutConfigList list;
    // No case expects -7, so an index that LoadDefaults does not write makes the comparison fail.
    int selected = -7, other = -7;
    list.LoadDefaults(selected, other, TLayoutLocale{c.Language, c.RtlKeyboard}, SomeFonts());
    EXPECT_EQ(selected, c.Selected);
    EXPECT_EQ(other, c.Other);
  }
  // Arabic selects the right-to-left complex layout and remembers the left-to-right one.
  TTextLayoutConfigList list;
  int selected = 0, other = 0;
  // Takes the language from its code, "ar" to 0x01, and compares names instead of indices, so the
  // meaning of 5 and 4 in the table is checked too.
  list.LoadDefaults(selected, other, TLayoutLocale{PrimaryLanguageNumber("ar"), false}, SomeFonts());
  EXPECT_EQ(list.Name(selected), u"Complex script right-to-left");
  EXPECT_EQ(list.Name(other), u"Complex script left-to-right");
}

TEST(TextLayoutList, LanguageCodesMapToPrimaryLanguageNumbers) {
  // Several codes may share a number: "he" and "iw" give 0x0D, while "nn", "nb" and "no" give
  // 0x14. Three-letter codes are matched as a whole. An empty, unmapped or one-letter code gives
  // 0, which the locale rule treats as a language outside its lists.
  const std::pair<const char*, uint16_t> cases[] = {
      {"ar", 0x01}, {"en", 0x09}, {"he", 0x0D},  {"iw", 0x0D},  {"fa", 0x29}, {"nn", 0x14}, {"nb", 0x14},
      {"no", 0x14}, {"sr", 0x1A}, {"hsb", 0x2E}, {"ckb", 0x92}, {"", 0x00},   {"eo", 0x00}, {"a", 0x00}};
  for (auto [code, number] : cases) EXPECT_EQ(PrimaryLanguageNumber(code), number) << code;
}

TEST(TextLayoutList, WordCharsMasks) {
  // The masks grow with the value: 0 sets bits 0 to 11, 1 adds bits 18 to 21, and 2 also fills
  // bits 12 to 17. A value above 2, such as 3 or 255, gets the mask of 0.
  const std::pair<int, uint32_t> cases[] = {
      {0, 0x00000FFF}, {1, 0x003C0FFF}, {2, 0x003FFFFF}, {3, 0x00000FFF}, {255, 0x00000FFF}};
  for (auto [value, mask] : cases) EXPECT_EQ(WordCharsMask(static_cast<uint8_t>(value)), mask) << value;
}

TEST(TextLayoutList, MissingKeysAndFallbackKeys) {
  TMemIniFile ini;
  // The second section has no Name, and its FallbackCount of 4 covers an empty Fallback1 and a
  // Fallback2 that is missing altogether. The third has a layout kind beyond the known ones.
  ini.SetText(
      u"[Prefs]\r\nTextLayoutCount=3\r\n"
      u"[TextLayout0]\r\nName=Bare\r\n"
      u"[TextLayout1]\r\nTextLayout=3\r\nFallbackCount=4\r\nFallback0=A\r\nFallback1=\r\nFallback3=C\r\n"
      u"Bold=1\r\nWordChars=2\r\n"
      u"[TextLayout2]\r\nName=Odd\r\nTextLayout=9\r\n");
  TTextLayoutConfigList list;
  list.LoadFromIni(ini, u"Prefs", u"");
  ASSERT_EQ(list.Count(), 3);
  // Missing keys take the reader's own defaults, which differ from the built-in layout of the same
  // kind: CaretBiDi is on and CaretInsert is 1 here, while built-in layout 0 has it off and 0.
  const TTextLayoutConfig& bare = list.Config(0);
  EXPECT_EQ(bare.TextLayout, 0);
  EXPECT_TRUE(bare.CaretBiDi);
  EXPECT_TRUE(bare.CaretComplex);
  EXPECT_EQ(bare.CaretInsert, 1);
  EXPECT_EQ(bare.CaretOverwrite, 3);
  EXPECT_EQ(bare.FontName, u"Arial");
  EXPECT_EQ(bare.FontSize, 10);
  EXPECT_TRUE(bare.Fallback.empty());
  EXPECT_FALSE(bare.HasFallbackFonts());

  // A missing name is made from the index counted from one, so section TextLayout1 becomes "Text
  // Layout 2".
  EXPECT_EQ(list.Name(1), u"Text Layout 2");
  const TTextLayoutConfig& rtl = list.Config(1);
  EXPECT_EQ(rtl.Fallback, (std::vector<std::u16string>{u"A", u"C"}));  // empty names skipped
  EXPECT_TRUE(rtl.HasFallbackFonts());
  EXPECT_EQ(rtl.Style, fsBold);
  EXPECT_EQ(rtl.WordChars, 2);
  EXPECT_EQ(list.Config(2).TextLayout, kLayoutComplexLTR);  // an unknown kind is shown as shaped left to right

  TMemIniFile out;
  // The first name is the section that holds the count. The second is a prefix put before the
  // count key and before each layout's section name, giving QTextLayoutCount and QTextLayout1.
  list.SaveToIni(out, u"P", u"Q");
  EXPECT_EQ(out.ReadString(u"P", u"QTextLayoutCount", u""), u"3");
  // Saving numbers the fallback fonts that were kept without gaps: the count drops from 4 to 2 and
  // "C" moves from Fallback3 to Fallback1.
  EXPECT_EQ(out.ReadString(u"QTextLayout1", u"FallbackCount", u""), u"2");
  EXPECT_EQ(out.ReadString(u"QTextLayout1", u"Fallback1", u""), u"C");
  EXPECT_EQ(out.ReadString(u"QTextLayout1", u"Bold", u""), u"1");
  EXPECT_EQ(out.ReadString(u"QTextLayout1", u"Italic", u""), u"0");
  EXPECT_EQ(out.ReadString(u"QTextLayout0", u"FallbackCount", u""), u"0");
  TTextLayoutConfigList back;
  back.LoadFromIni(out, u"P", u"Q");
  ASSERT_EQ(back.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back.Name(i), list.Name(i));
    EXPECT_EQ(back.Config(i), list.Config(i)) << i;
  }
}

TEST(TextLayoutList, ZeroCountKeepsTheListAndCopiesAreDeep) {
  TTextLayoutConfigList list = Defaults();
  TMemIniFile ini;
  ini.SetText(u"[Prefs]\r\nTextLayoutCount=0\r\n");
  // A count of 0 does not empty the list, so the layouts loaded before remain available.
  list.LoadFromIni(ini, u"Prefs", u"");
  EXPECT_EQ(list.Count(), 8);
  TTextLayoutConfigList copy;
  copy.CopyFrom(list);
  // Layout 4 has three fallback fonts. Clearing them in the copy must leave the original's three,
  // which fails if the two lists share their configurations.
  copy.Config(4).Fallback.clear();
  EXPECT_EQ(list.Config(4).Fallback.size(), 3u);
}

TEST(TextLayoutList, FindOtherDirectionAppendsACopyWhenNoneExists) {
  TTextLayoutConfigList list = Defaults();
  // The search takes the lowest index that reads the other way, hence 5 and not 7 here, and 0 for
  // layout 7 below.
  EXPECT_EQ(list.FindOtherDirection(0), 5);
  EXPECT_EQ(list.FindOtherDirection(7), 0);

  TTextLayoutConfigList ltr;
  auto a = std::make_unique<TTextLayoutConfig>();
  a->TextLayout = kLayoutMono;
  a->FontName = u"F";
  ltr.Add(u"Mono", std::move(a));
  ltr.Add(u"Shaped", list.Config(4).Clone());
  // Both layouts read left to right, so the call appends a copy of layout 0 at index 2. The copy
  // keeps the font "F" but changes its kind from mono to complex right to left. A caller must
  // expect the list to grow.
  EXPECT_EQ(ltr.FindOtherDirection(0), 2);
  ASSERT_EQ(ltr.Count(), 3);
  EXPECT_EQ(ltr.Name(2), u"RTL");
  EXPECT_EQ(ltr.Config(2).TextLayout, kLayoutComplexRTL);
  EXPECT_EQ(ltr.Config(2).FontName, u"F");
  EXPECT_EQ(ltr.FindOtherDirection(1), 2);  // found now, nothing appended

  TTextLayoutConfigList rtl;
  rtl.Add(u"Arabic", list.Config(5).Clone());
  EXPECT_EQ(rtl.FindOtherDirection(0), 1);
  EXPECT_EQ(rtl.Name(1), u"LTR");
  EXPECT_EQ(rtl.Config(1).TextLayout, kLayoutComplexLTR);
  // The fallback fonts are copied in their existing order; they are not rearranged for the new
  // direction as the built-in pair 4 and 5 is.
  EXPECT_EQ(rtl.Config(1).Fallback, list.Config(5).Fallback);
}

TEST(TextLayoutList, SelectingAndAligningTheOtherDirection) {
  const TTextLayoutConfigList list = Defaults();
  int selected = 0, other = 5;
  list.SelectLayout(2, selected, other);  // same direction: Other stays
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(other, 5);
  list.SelectLayout(7, selected, other);  // to right to left: the former selection is the other direction
  EXPECT_EQ(selected, 7);
  EXPECT_EQ(other, 2);

  struct TCase {
    int Previous, Selected, Other, Expected;
  };
  const TCase cases[] = {
      {0, 4, 5, 5},    // already the other direction
      {0, 5, 7, 0},    // right to left chosen while Other reads right to left: the former selection
      {4, 1, 2, 7},    // neither fits: the highest right-to-left index
      {4, 1, -1, -1},  // a negative Other stays
      {9, 5, 99, 6},   // invalid indices: the highest left-to-right one
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Previous << " -> " << c.Selected << ", other " << c.Other);
    int o = c.Other;
    // Other is kept if it reads the opposite way from Selected; otherwise Previous is tried, then
    // the list is searched from its end. In {4, 1, 2}, layouts 1, 2 and 4 all read left to right,
    // so the search gives 7, where FindOtherDirection would give 5. An index outside the list
    // counts as no match.
    list.AlignOtherDirection(c.Previous, c.Selected, o);
    EXPECT_EQ(o, c.Expected);
  }
  // Every layout of one direction: Other becomes -1.
  TTextLayoutConfigList same;
  same.Add(u"a", list.Config(0).Clone());
  same.Add(u"b", list.Config(1).Clone());
  int o = 1;
  // Unlike FindOtherDirection this never appends a layout, as it can be called on a const list.
  // With nothing to point to, the valid index 1 is replaced by -1.
  same.AlignOtherDirection(0, 1, o);
  EXPECT_EQ(o, -1);
}

// ---- Applying ----

TEST(ApplyTextLayout, ExtraSpacingScalesWithHalvesToEven) {
  // The result is pixels x view / screen, and an exact half goes to the even neighbour: 7.5
  // becomes 8, but 10.5 becomes 10 and -12.5 becomes -12. A view resolution of 0 leaves the pixels
  // unscaled.
  const std::tuple<int, int, int, int> cases[] = {
      {2, 600, 96, 12},  // 12.5
      {3, 600, 96, 19},  // 18.75
      {1, 144, 96, 2},   // 1.5
      {5, 144, 96, 8},   // 7.5
      {7, 144, 96, 10},  // 10.5
      {-2, 600, 96, -12}, {4, 96, 96, 4}, {4, 0, 96, 4},
  };
  for (auto [pixels, view, screen, expected] : cases)
    EXPECT_EQ(ScaleToResolution(pixels, view, screen), expected) << pixels << " at " << view << "/" << screen;
}

// Kind may also be a plain one; the fallback fonts are set regardless, so a test can see whether
// they are ignored. CaretInsert 9 deliberately lies past the last caret, and the three extra sizes
// differ so that a mix-up shows.
TTextLayoutConfig Shaped(uint8_t Kind) {
  TTextLayoutConfig c;
  c.TextLayout = Kind;
  c.FontName = u"DejaVu Sans";
  c.FontSize = 12;
  c.Fallback = {u"Noto Naskh Arabic", u"Noto Sans Hebrew"};
  c.CaretBiDi = true;
  c.WordChars = 1;
  c.CaretInsert = 9;
  c.CaretOverwrite = 2;
  c.ExtraFontHeight = 2;
  c.ExtraLineSpacing = 3;
  c.ExtraFontWidth = 1;
  return c;
}

// The tests rely on these five by index: 0 is a bar, 1 a flag, 2 a bottom line, 3 a half block,
// and 4 a TVQCaretWindows.
TCaretConfigList BuiltInCarets() {
  TCaretConfigList carets;
  carets.LoadDefaults();
  return carets;
}

TEST(ApplyTextLayout, FallbackFontsOnlyForShapedKinds) {
  edtext::TTextFixture f("abc");
  const TCaretConfigList carets = BuiltInCarets();
  ApplyTextLayout(Shaped(kLayoutLTR), f.View, &carets, 96);
  EXPECT_EQ(f.E->TextLayout, kLayoutLTR);
  EXPECT_EQ(f.E->FallbackFonts, nullptr);
  EXPECT_EQ(f.View.font().pointSize(), 12);
  EXPECT_EQ(f.View.font().family(), "DejaVu Sans");

  ApplyTextLayout(Shaped(kLayoutComplexLTR), f.View, &carets, 96);
  EXPECT_EQ(f.E->TextLayout, kLayoutComplexLTR);
  ASSERT_NE(f.E->FallbackFonts, nullptr);
  // The editor puts the view's own font in front of the list it was given.
  EXPECT_EQ(*f.E->FallbackFonts, (QStringList{"DejaVu Sans", "Noto Naskh Arabic", "Noto Sans Hebrew"}));
  // A pixel size whose cell is at most 12 points at 96 dpi: 16 pixels.
  EXPECT_EQ(f.View.font().pointSize(), -1);
  EXPECT_GT(f.View.font().pixelSize(), 0);
  EXPECT_LE(f.View.font().pixelSize(), 16);
  EXPECT_LE(QFontMetrics(f.View.font(), &f.View).height(), 17);  // one pixel of rounding

  // The options and the caret of insert mode: index 9 of five carets is the fifth.
  EXPECT_TRUE(f.E->CaretBiDi);
  EXPECT_FALSE(f.E->CaretComplex);
  EXPECT_EQ(f.E->WordChars, kWordCharsSymbolsMask);
  EXPECT_EQ(typeid(*f.View.Caret()), typeid(TVQCaretWindows));
  // ApplyTextLayout picks the caret by the editor's current mode, so the mode has to be set before
  // the call for CaretOverwrite to be used.
  f.E->Overwrite = true;
  ApplyTextLayout(Shaped(kLayoutComplexRTL), f.View, &carets, 96);
  EXPECT_EQ(dynamic_cast<TVQCaretPainted*>(f.View.Caret())->Shape, csBottom);  // caret 2, the underbar
}

TEST(ApplyTextLayout, WithoutCaretsTheEditorKeepsItsOptionsAndCaret) {
  edtext::TTextFixture f("abc");
  TVQCaretBar own;
  f.View.SetCaret(&own);
  f.E->WordChars = 0x1;
  // With a null caret list the layout's CaretBiDi and WordChars are passed over along with its
  // carets, while the layout kind is still applied.
  ApplyTextLayout(Shaped(kLayoutComplexLTR), f.View, nullptr, 96);
  EXPECT_EQ(f.View.Caret(), &own);
  EXPECT_EQ(f.E->WordChars, 0x1u);
  EXPECT_FALSE(f.E->CaretBiDi);
  EXPECT_EQ(f.E->TextLayout, kLayoutComplexLTR);
  // The view was lent a local caret that is declared after the fixture and so destroyed before it.
  // Detaching it keeps the view from holding a dangling pointer.
  f.View.SetCaret(nullptr);
}

TEST(ApplyTextLayout, PrinterResolutionScalesTheSpacing) {
  edtext::TTextFixture f("abc", [](edtext::TFixedWidthView& V) { V.Dpi = 600; });
  ApplyTextLayout(Shaped(kLayoutMono), f.View, nullptr, 96);
  // At 600 over 96 the factor is 6.25, so 2, 3 and 1 become 12.5, 18.75 and 6.25, rounded to 12,
  // 19 and 6. The font size stays at 12 because points do not depend on the resolution.
  EXPECT_EQ(f.E->ExtraFontHeight, 12);
  EXPECT_EQ(f.E->ExtraLineSpacing, 19);
  EXPECT_EQ(f.E->ExtraFontWidth, 6);
  EXPECT_EQ(f.View.font().pointSize(), 12);
}

TEST(ApplyTextLayout, ModeSwitchInstallsTheCaretOfTheNewMode) {
  struct TCase {
    int Insert, Overwrite;
    bool ToOverwrite;
    bool Applied;
    TCaretShape Shape;  // of the caret then installed
  };
  const TCase cases[] = {
      {1, 3, true, true, csHalf},   // overwrite: "Overwrite cursor"
      {1, 3, false, true, csFlag},  // insert: "Bidirectional insertion cursor"
      {2, 2, true, false, csBar},   // one caret for both modes: nothing to do
      {4, 9, true, false, csBar},   // 9 is limited to 4: the same caret
      {-5, 2, false, true, csBar},  // -5 is limited to 0
  };
  const TCaretConfigList carets = BuiltInCarets();
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Insert << "/" << c.Overwrite << " overwrite " << c.ToOverwrite);
    edtext::TTextFixture f("abc");
    TVQCaretBar before;
    f.View.SetCaret(&before);
    TTextLayoutConfig layout = Shaped(kLayoutLTR);
    layout.CaretInsert = c.Insert;
    layout.CaretOverwrite = c.Overwrite;
    // Both indices are first limited to 0 to 4 and then compared. For {4, 9} both become 4, so
    // there is nothing to switch and the result is false. For {-5, 2} they become 0 and 2, so
    // caret 0 is installed.
    EXPECT_EQ(ApplyModeCaret(layout, f.View, c.ToOverwrite, carets), c.Applied);
    auto* now = dynamic_cast<TVQCaretPainted*>(f.View.Caret());
    ASSERT_NE(now, nullptr);
    // The shape alone cannot tell whether a caret was replaced, since caret 0 is a bar like the
    // one installed before; comparing the pointers can.
    EXPECT_EQ(now == &before, !c.Applied);
    EXPECT_EQ(now->Shape, c.Shape);
    f.View.SetCaret(nullptr);
  }
}

// A view that draws no caret, as a printer view: a base view, not an editor window.
class TPrinterLikeView : public TVQEditorBaseView {
 protected:
  // Qt asks a widget for its resolution through metric(), so answering 600 for both axes makes the
  // view pass for a printer. Other metrics keep the base view's values.
  int metric(PaintDeviceMetric M) const override {
    if (M == PdmDpiX || M == PdmDpiY) return 600;
    return TVQEditorBaseView::metric(M);
  }
};

TEST(ApplyTextLayout, ABaseViewGetsTheLayoutButNoCaret) {
  TPrinterLikeView view;
  TVQEditorText editor(&view);
  view.Editor = &editor;
  const TCaretConfigList carets = BuiltInCarets();
  ApplyTextLayout(Shaped(kLayoutComplexRTL), view, &carets, 96);
  EXPECT_EQ(editor.TextLayout, kLayoutComplexRTL);
  EXPECT_EQ(editor.ExtraFontHeight, 12);
  // The caret list is given here, so the editor still receives the caret options even though the
  // view itself gets no caret.
  EXPECT_TRUE(editor.CaretBiDi);
  EXPECT_EQ(view.font().family(), "DejaVu Sans");
  EXPECT_GT(view.font().pixelSize(), 0);
  EXPECT_TRUE(view.findChildren<TVQCaret*>().isEmpty());
  // The local editor is destroyed before the view, so the view must drop its pointer first.
  view.Editor = nullptr;
}

// A hex view whose resolution a test can set, so that scaling can be checked without a screen of
// that density. Dpi has to be set before the layout is applied.
class TDpiHexView : public TVQHexView {
 public:
  int Dpi = 96;

 protected:
  int metric(PaintDeviceMetric M) const override {
    if (M == PdmDpiX || M == PdmDpiY) return Dpi;
    return TVQHexView::metric(M);
  }
};

TEST(ApplyTextLayout, HexEditorTakesSpacingFontAndCaret) {
  auto buffer = TVQEditorDataBuffered::CreateFromBytes(std::string(100, 'x'));
  TDpiHexView view;
  view.Dpi = 144;
  view.resize(400, 200);
  view.InitEditor();
  view.Hex().SetData(buffer.get());
  const TCaretConfigList carets = BuiltInCarets();
  TTextLayoutConfig c = Shaped(kLayoutComplexLTR);
  // Insert and overwrite now both name caret 2, so changing the mode alone must not change the
  // shape; only the later switch of CaretOverwrite to 3 does.
  c.CaretInsert = 2;
  ApplyTextLayout(c, view, &carets, 96);
  EXPECT_EQ(view.Hex().ExtraFontHeight, 3);   // 2 x 1.5
  EXPECT_EQ(view.Hex().ExtraLineSpacing, 4);  // 4.5
  EXPECT_EQ(view.Hex().ExtraFontWidth, 2);    // 1.5
  EXPECT_EQ(view.font().family(), "DejaVu Sans");
  EXPECT_EQ(dynamic_cast<TVQCaretPainted*>(view.Caret())->Shape, csBottom);
  view.Hex().Overwrite = true;
  ApplyTextLayout(c, view, &carets, 96);
  EXPECT_EQ(dynamic_cast<TVQCaretPainted*>(view.Caret())->Shape, csBottom);  // CaretOverwrite 2 as well
  c.CaretOverwrite = 3;
  ApplyTextLayout(c, view, &carets, 96);
  EXPECT_EQ(dynamic_cast<TVQCaretPainted*>(view.Caret())->Shape, csHalf);
  view.Hex().SetData(nullptr);
}

// ---- The sub-menu ----

TEST(TextLayoutMenu, FillsOneCheckedEntryPerLayoutAndTheConfigEntry) {
  const TTextLayoutConfigList layouts = Defaults();
  QMenu menu;
  menu.addAction("foreign");
  TTextLayoutMenu m;
  m.CaptionConfig = u"Configure...";
  m.HintSelect = u"Use this layout";
  m.HelpContext = 29145;
  int configured = 0;
  std::vector<int> selected;
  m.OnConfig = [&](TTextLayoutMenu&) { ++configured; };
  m.OnSelect = [&](TTextLayoutMenu&, int I) { selected.push_back(I); };
  // Taking over the menu clears what it held, including the foreign entry added above.
  m.SetMenu(&menu);
  EXPECT_TRUE(menu.actions().isEmpty());  // the sub-menu is the component's alone
  m.Fill(&layouts, nullptr, 5);
  const QList<QAction*> actions = menu.actions();
  // Eight layouts, a separator and the configuration entry make ten.
  ASSERT_EQ(actions.size(), 10);
  int checked = 0;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(actions[i]->text().toStdU16String(), layouts.Name(i));
    EXPECT_EQ(actions[i]->data().toInt(), i);
    EXPECT_EQ(actions[i]->toolTip(), "Use this layout");
    EXPECT_EQ(actions[i]->property("HelpContext").toInt(), 29145);
    checked += actions[i]->isChecked() ? 1 : 0;
  }
  EXPECT_EQ(checked, 1);
  EXPECT_TRUE(actions[5]->isChecked());
  EXPECT_TRUE(actions[8]->isSeparator());
  EXPECT_EQ(actions[9]->text(), "Configure...");
  // Triggering an entry moves the check mark from 5 to 2 and reports index 2 through OnSelect. The
  // configuration entry triggered afterwards calls OnConfig alone, so the selected list still
  // holds a single index.
  actions[2]->trigger();
  EXPECT_TRUE(actions[2]->isChecked());
  EXPECT_FALSE(actions[5]->isChecked());
  actions[9]->trigger();
  EXPECT_EQ(selected, std::vector<int>{2});
  EXPECT_EQ(configured, 1);

  // Filling again replaces the entries.
  m.Fill(&layouts, nullptr, 0);
  EXPECT_EQ(menu.actions().size(), 10);
  EXPECT_TRUE(menu.actions()[0]->isChecked());
}

TEST(TextLayoutMenu, ChoosingWithoutHandlerAppliesToTheEditor) {
  const TTextLayoutConfigList layouts = Defaults();
  const TCaretConfigList carets = BuiltInCarets();
  edtext::TTextFixture f("abc");
  QMenu menu;
  TTextLayoutMenu m;
  m.Editor = &f.View;
  m.SetMenu(&menu);
  m.Fill(&layouts, &carets, 0);
  // OnSelect is not set, so the choice acts directly on m.Editor: entry 5 gives it the
  // right-to-left complex layout.
  menu.actions()[5]->trigger();
  EXPECT_EQ(f.E->TextLayout, kLayoutComplexRTL);
  EXPECT_NE(f.View.Caret(), nullptr);
}

TEST(TextLayoutMenu, MovingOrDestroyingTakesOnlyItsEntries) {
  const TTextLayoutConfigList layouts = Defaults();
  QMenu first, second;
  second.addAction("stale");
  auto m = std::make_unique<TTextLayoutMenu>();
  m->SetMenu(&first);
  m->Fill(&layouts, nullptr, 0);
  first.addAction("added later");
  // A QPointer turns null when its object is deleted, so it distinguishes an entry that was
  // destroyed from one merely removed from the menu.
  QPointer<QAction> entry = first.actions()[0];
  // Moving deletes the entries Fill made in the first menu but spares the one added there later.
  // The second menu is emptied, "stale" included, and stays empty until Fill is called again.
  m->SetMenu(&second);
  EXPECT_FALSE(entry);
  ASSERT_EQ(first.actions().size(), 1);
  EXPECT_EQ(first.actions()[0]->text(), "added later");
  EXPECT_TRUE(second.actions().isEmpty());
  m->Fill(&layouts, nullptr, 0);
  EXPECT_EQ(second.actions().size(), 10);
  // Destroying the component removes its entries from a menu that lives on.
  m.reset();
  EXPECT_TRUE(second.actions().isEmpty());
}

}  // namespace
}  // namespace edsvc
