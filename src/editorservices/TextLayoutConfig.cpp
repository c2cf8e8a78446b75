// Text layout configurations: the record's INI form, the built-in list chosen by the system's fonts and locale, and
// the choice of the other reading direction.
#include "editorservices/TextLayoutConfig.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "editorservices/TextLayoutDesktop.h"
#include "platform/locale.h"
#include "text/MemIniFile.h"

namespace edsvc {

// Loads and saves text layouts, builds the list of built-in ones and keeps a selected layout
// paired with one of the other reading direction. For the defaults, the message language and
// keyboard choose two positions in a fixed table, and the installed font families fill in its
// fonts. The font list and the keyboard state come through callbacks held in one global, so
// SetWindowSystemLayoutFacts has to run before the defaults are loaded if they are to count. The
// list methods work on indices that the caller owns and passes in by reference.
uint32_t WordCharsMask(uint8_t WordChars) {
  switch (WordChars) {
    case 1: return kWordCharsSymbolsMask;
    case 2: return kWordCharsVisibleMask;
    default: return kWordCharsLettersMask;
  }
}

// Fallback names can be stored with any layout kind, but they count only for the two complex
// kinds; for the others the list is carried along without effect.
bool TTextLayoutConfig::HasFallbackFonts() const {
  return (TextLayout == kLayoutComplexLTR || TextLayout == kLayoutComplexRTL) && !Fallback.empty();
}

std::unique_ptr<TTextLayoutConfig> TTextLayoutConfig::CreateFromIni(const TMemIniFile& Ini,
                                                                    const std::u16string& Section) {
  auto c = std::make_unique<TTextLayoutConfig>();
  // The value stays an int until its range is checked. Narrowed first, 256 would turn into 0 and
  // could pass for a valid kind.
  const int kind = Ini.ReadInteger(Section, u"TextLayout", kLayoutLTR);
  // A kind the editor does not know would be ignored by it; it is shown and applied as shaped left to right.
  c->TextLayout = kind >= kLayoutLTR && kind <= kLayoutComplexRTL ? static_cast<uint8_t>(kind)
                                                                  : static_cast<uint8_t>(kLayoutComplexLTR);
  c->FullWidth = Ini.ReadBool(Section, u"FullWidth", false);
  c->CaretBiDi = Ini.ReadBool(Section, u"CaretBiDi", true);
  c->SelectTillNextWord = Ini.ReadBool(Section, u"SelectTillNextWord", false);
  c->WordChars = static_cast<uint8_t>(Ini.ReadInteger(Section, u"WordChars", 0));
  c->CaretComplex = Ini.ReadBool(Section, u"CaretComplex", true);
  c->CaretInsert = Ini.ReadInteger(Section, u"CaretInsert", kLayoutDefaultCaretInsert);
  c->CaretOverwrite = Ini.ReadInteger(Section, u"CaretOverwrite", kLayoutDefaultCaretOverwrite);
  c->FontName = Ini.ReadString(Section, u"FontName", kLayoutDefaultFontName);
  if (Ini.ReadBool(Section, u"Bold", false)) c->Style |= fsBold;
  if (Ini.ReadBool(Section, u"Italic", false)) c->Style |= fsItalic;
  c->FontSize = Ini.ReadInteger(Section, u"FontSize", kLayoutDefaultFontSize);
  // The cap keeps a damaged count from causing an endless run of reads; a zero or negative count
  // skips the loop.
  const int fallbacks = std::min(Ini.ReadInteger(Section, u"FallbackCount", 0), kMaxConfigLoadCount);
  for (int i = 0; i < fallbacks; ++i) {
    std::u16string name = Ini.ReadString(Section, Numbered(u"Fallback", i), u"");
    // Empty names are dropped and the list closes up: a count of 3 whose second name is empty
    // gives two fallbacks, in their stored order.
    if (!name.empty()) c->Fallback.push_back(std::move(name));
  }
  c->ExtraFontHeight = Ini.ReadInteger(Section, u"ExtraFontHeight", 0);
  c->ExtraLineSpacing = Ini.ReadInteger(Section, u"ExtraLineSpacing", 0);
  c->ExtraFontWidth = Ini.ReadInteger(Section, u"ExtraFontWidth", 0);
  return c;
}

// Keys and value types must match CreateFromIni, which replaces any key it does not find with a
// default.
void TTextLayoutConfig::SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const {
  Ini.WriteInteger(Section, u"TextLayout", TextLayout);
  Ini.WriteBool(Section, u"FullWidth", FullWidth);
  Ini.WriteBool(Section, u"CaretBiDi", CaretBiDi);
  Ini.WriteBool(Section, u"SelectTillNextWord", SelectTillNextWord);
  Ini.WriteInteger(Section, u"WordChars", WordChars);
  Ini.WriteBool(Section, u"CaretComplex", CaretComplex);
  Ini.WriteInteger(Section, u"CaretInsert", CaretInsert);
  Ini.WriteInteger(Section, u"CaretOverwrite", CaretOverwrite);
  Ini.WriteString(Section, u"FontName", FontName);
  // Only the bold and italic bits of Style are stored, each under its own key; any other bit is
  // lost on saving.
  Ini.WriteBool(Section, u"Bold", (Style & fsBold) != 0);
  Ini.WriteBool(Section, u"Italic", (Style & fsItalic) != 0);
  Ini.WriteInteger(Section, u"FontSize", FontSize);
  // The count limits what a later load reads, so names left in the section from a longer list are
  // ignored.
  Ini.WriteInteger(Section, u"FallbackCount", static_cast<int>(Fallback.size()));
  for (size_t i = 0; i < Fallback.size(); ++i)
    Ini.WriteString(Section, Numbered(u"Fallback", static_cast<int>(i)), Fallback[i]);
  Ini.WriteInteger(Section, u"ExtraFontHeight", ExtraFontHeight);
  Ini.WriteInteger(Section, u"ExtraLineSpacing", ExtraLineSpacing);
  Ini.WriteInteger(Section, u"ExtraFontWidth", ExtraFontWidth);
}

// ---- Locale ----

uint16_t PrimaryLanguageNumber(std::string_view Language) {
  struct TPair {
    std::string_view Language;
    uint16_t Number;
  };
  // The primary-language numbers up to 0x3F and the later ones of languages with a script of their own.
  static constexpr TPair kNumbers[] = {
      {"ar", 0x01},
      {"bg", 0x02},
      {"ca", 0x03},
      {"zh", 0x04},
      {"cs", 0x05},
      {"da", 0x06},
      {"de", 0x07},
      {"el", 0x08},
      {"en", 0x09},
      {"es", 0x0A},
      {"fi", 0x0B},
      {"fr", 0x0C},
      {"he", 0x0D},
      {"hu", 0x0E},
      {"is", 0x0F},
      {"it", 0x10},
      {"ja", 0x11},
      {"ko", 0x12},
      {"nl", 0x13},
      {"nb", 0x14},
      {"nn", 0x14},
      {"pl", 0x15},
      {"pt", 0x16},
      {"rm", 0x17},
      {"ro", 0x18},
      {"ru", 0x19},
      {"hr", 0x1A},
      {"sr", 0x1A},
      {"bs", 0x1A},
      {"sk", 0x1B},
      {"sq", 0x1C},
      {"sv", 0x1D},
      {"th", 0x1E},
      {"tr", 0x1F},
      {"ur", 0x20},
      {"id", 0x21},
      {"uk", 0x22},
      {"be", 0x23},
      {"sl", 0x24},
      {"et", 0x25},
      {"lv", 0x26},
      {"lt", 0x27},
      {"tg", 0x28},
      {"fa", 0x29},
      {"vi", 0x2A},
      {"hy", 0x2B},
      {"az", 0x2C},
      {"eu", 0x2D},
      {"hsb", 0x2E},
      {"dsb", 0x2E},
      {"mk", 0x2F},
      {"st", 0x30},
      {"ts", 0x31},
      {"tn", 0x32},
      {"ve", 0x33},
      {"xh", 0x34},
      {"zu", 0x35},
      {"af", 0x36},
      {"ka", 0x37},
      {"fo", 0x38},
      {"hi", 0x39},
      {"mt", 0x3A},
      {"se", 0x3B},
      {"ga", 0x3C},
      {"ms", 0x3E},
      {"kk", 0x3F},
      {"bn", 0x45},
      {"ta", 0x49},
      {"bo", 0x51},
      {"km", 0x53},
      {"lo", 0x54},
      {"syr", 0x5A},
      {"si", 0x5B},
      {"am", 0x5E},
      {"ps", 0x63},
      {"dv", 0x65},
      {"ug", 0x80},
      {"ckb", 0x92},
      // Older codes some systems still use for Norwegian Bokmål, Hebrew and Indonesian.
      {"no", 0x14},
      {"iw", 0x0D},
      {"in", 0x21},
  };
  // The match is exact and case-sensitive: "de" gives 0x07, while "DE" or "de-AT" gives 0.
  // DefaultLayoutIndices treats 0 like a language outside its two groups and selects the complex
  // left-to-right layout.
  for (const TPair& p : kNumbers)
    if (p.Language == Language) return p.Number;
  return 0;
}

namespace {

// Each callback in here is tested for null before it is called, so the defaults can also be built
// with none installed.
TWindowSystemLayoutFacts gWindowSystemFacts;

}  // namespace

// Replaces all the facts at once; a callback left null in Facts removes the one set before.
void SetWindowSystemLayoutFacts(const TWindowSystemLayoutFacts& Facts) { gWindowSystemFacts = Facts; }

TLayoutLocale SystemLayoutLocale() {
  TLayoutLocale l;
  l.PrimaryLanguage = PrimaryLanguageNumber(plat::CurrentMessagesLanguage());
  // Without the callback the keyboard flag keeps the initial value that TLayoutLocale gives it.
  if (gWindowSystemFacts.RightToLeftKeyboard != nullptr)
    l.RightToLeftKeyboard = gWindowSystemFacts.RightToLeftKeyboard();
  return l;
}

namespace {

// The built-in layouts by position.
constexpr int kBuiltInLTR = 0, kBuiltInComplexLTR = 4, kBuiltInComplexRTL = 5;

// In the table above these are the numbers of "ar", "he" (also "iw") and "fa".
bool ReadsRightToLeft(uint16_t Language) { return Language == 0x01 || Language == 0x0D || Language == 0x29; }

// The languages whose users mostly write plain left-to-right text.
bool WritesPlainLeftToRight(uint16_t L) {
  // The gaps matter: 0x1E ("th") and 0x20 ("ur"), for example, are left out and so get the complex
  // layout. 0x0D is missing because DefaultLayoutIndices has already handled it as right-to-left.
  return (L >= 0x02 && L <= 0x0C) || (L >= 0x0E && L <= 0x16) || (L >= 0x18 && L <= 0x1D) || L == 0x1F ||
         (L >= 0x21 && L <= 0x27) || L == 0x2D || L == 0x36 || L == 0x38;
}

}  // namespace

// Results are positions in the built-in table, and the two always read in opposite directions.
// "ar" gives 5 and 4; "de" gives 0 and 5, or 4 and 5 with a right-to-left keyboard, since mixed
// text then needs the complex layout; an unknown language gives 4 and 5.
void DefaultLayoutIndices(const TLayoutLocale& Locale, int& Selected, int& Other) {
  if (ReadsRightToLeft(Locale.PrimaryLanguage)) {
    Selected = kBuiltInComplexRTL;
    Other = kBuiltInComplexLTR;
  } else if (WritesPlainLeftToRight(Locale.PrimaryLanguage)) {
    Selected = Locale.RightToLeftKeyboard ? kBuiltInComplexLTR : kBuiltInLTR;
    Other = kBuiltInComplexRTL;
  } else {
    Selected = kBuiltInComplexLTR;
    Other = kBuiltInComplexRTL;
  }
}

// ---- Built-in fonts ----

namespace {

// The family name as the database lists it, without a " [foundry]" suffix.
std::u16string_view PlainFamily(std::u16string_view Family) {
  // "Foo [Bar]" gives "Foo". A name that starts with the bracket part is kept whole, as cutting it
  // would leave nothing. The result is a view into Family and lives no longer than its text.
  const size_t bracket = Family.find(u" [");
  return bracket != std::u16string_view::npos && bracket > 0 ? Family.substr(0, bracket) : Family;
}

// Family names compare without regard to the case of their ASCII letters (all the candidates' letters are ASCII).
bool SameFamily(std::u16string_view A, std::u16string_view B) {
  // Characters outside A to Z are compared as they are, so the result does not depend on the
  // locale.
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  return std::ranges::equal(A, B, [&](char16_t a, char16_t b) { return lower(a) == lower(b); });
}

// Holds views into the strings passed to the constructor, not copies, so that vector must outlive
// the chooser and stay unchanged meanwhile.
class TFamilyChooser {
 public:
  explicit TFamilyChooser(const std::vector<std::u16string>& Families) {
    for (const std::u16string& f : Families) families_.emplace_back(PlainFamily(f));
  }
  bool Has(const char16_t* Name) const {
    return std::ranges::any_of(families_, [&](std::u16string_view f) { return SameFamily(f, Name); });
  }
  // The first installed candidate, else Generic.
  std::u16string First(std::initializer_list<const char16_t*> Candidates, const char16_t* Generic) const {
    // The order of the candidates is the order of preference. The result has the candidate's
    // spelling, even when the installed name differs in letter case.
    for (const char16_t* c : Candidates)
      if (Has(c)) return c;
    return Generic;
  }
  // Every installed candidate in order, leaving out Main.
  std::vector<std::u16string> All(std::initializer_list<const char16_t*> Candidates, const std::u16string& Main) const {
    std::vector<std::u16string> r;
    // Main is compared exactly, which is enough because it came from First and so has a
    // candidate's own spelling or is the generic name. If "Noto Sans Mono" is the monospaced font,
    // it is not repeated among its own fallbacks.
    for (const char16_t* c : Candidates)
      if (Has(c) && Main != c) r.emplace_back(c);
    return r;
  }

 private:
  std::vector<std::u16string_view> families_;
};

}  // namespace

// The order of the assignments counts: the ideographic font and the fallback lists use Monospaced
// or Proportional, which must be set by then. With no families known, the fonts become "monospace"
// and "sans-serif", the ideographic font follows Monospaced, and all four fallback lists are
// empty.
TBuiltInLayoutFonts ChooseBuiltInLayoutFonts(const std::vector<std::u16string>& Families) {
  const TFamilyChooser c(Families);
  TBuiltInLayoutFonts f;
  f.Monospaced = c.First({u"DejaVu Sans Mono", u"Noto Sans Mono", u"Liberation Mono", u"Ubuntu Mono", u"Cousine",
                          u"Source Code Pro", u"FreeMono"},
                         u"monospace");
  f.Proportional =
      c.First({u"DejaVu Sans", u"Noto Sans", u"Liberation Sans", u"Ubuntu", u"Cantarell", u"Arimo", u"FreeSans"},
              u"sans-serif");
  // A monospaced face whose ideographs are two cells wide.
  f.IdeographicMonospaced =
      c.First({u"Noto Sans Mono CJK JP", u"Noto Sans Mono CJK SC", u"Noto Sans Mono CJK KR", u"Noto Sans Mono CJK TC",
               u"VL Gothic", u"IPAGothic", u"TakaoGothic", u"WenQuanYi Zen Hei Mono"},
              f.Monospaced.c_str());
  // Fallback lists by script: Japanese, Korean, traditional and simplified Chinese, Hebrew, Thai, Lao, Khmer,
  // Tai Le, Tibetan, Devanagari, Arabic; right to left puts Arabic and Hebrew first.
  f.ComplexLTR =
      c.All({u"Noto Sans CJK JP", u"Noto Sans CJK KR", u"Noto Sans CJK TC", u"Noto Sans CJK SC", u"Noto Sans Hebrew",
             u"Noto Sans Thai", u"Noto Sans Lao", u"Noto Sans Khmer", u"Noto Sans Tai Le", u"Noto Serif Tibetan",
             u"Noto Sans Devanagari", u"Noto Naskh Arabic", u"Noto Sans Arabic"},
            f.Proportional);
  // Holds the same faces as the left-to-right list in another order, so a face added to one
  // belongs in the other too.
  f.ComplexRTL =
      c.All({u"Noto Naskh Arabic", u"Noto Sans Arabic", u"Noto Sans Hebrew", u"Noto Sans CJK JP", u"Noto Sans CJK KR",
             u"Noto Sans CJK TC", u"Noto Sans CJK SC", u"Noto Sans Thai", u"Noto Sans Lao", u"Noto Sans Khmer",
             u"Noto Sans Tai Le", u"Noto Serif Tibetan", u"Noto Sans Devanagari"},
            f.Proportional);
  f.MonoComplexLTR = c.All({u"Noto Sans Mono", u"Noto Sans Hebrew", u"Noto Sans Arabic", u"Noto Sans Mono CJK JP",
                            u"Noto Sans Mono CJK KR", u"Noto Sans Mono CJK TC", u"Noto Sans Mono CJK SC"},
                           f.Monospaced);
  f.MonoComplexRTL = c.All({u"Noto Sans Arabic", u"Noto Sans Hebrew", u"Noto Sans Mono", u"Noto Sans Mono CJK JP",
                            u"Noto Sans Mono CJK KR", u"Noto Sans Mono CJK TC", u"Noto Sans Mono CJK SC"},
                           f.Monospaced);
  return f;
}

std::vector<std::u16string> InstalledFontFamilies() {
  // With no callback the result is empty, and the font choice then falls back on the generic
  // names.
  if (gWindowSystemFacts.FontFamilies != nullptr) return gWindowSystemFacts.FontFamilies();
  return {};
}

// ---- The list ----

void TTextLayoutConfigList::LoadDefaults(int& Selected, int& Other) {
  LoadDefaults(Selected, Other, SystemLayoutLocale(), ChooseBuiltInLayoutFonts(InstalledFontFamilies()));
}

// The two indices count from the first built-in row, so they are right only if the list is empty
// on entry. Fonts is read during the call and copied into the configurations; it need not live
// longer.
void TTextLayoutConfigList::LoadDefaults(int& Selected, int& Other, const TLayoutLocale& Locale,
                                         const TBuiltInLayoutFonts& Fonts) {
  struct TBuiltIn {
    const char16_t* Name;
    uint8_t Kind;
    bool FullWidth;
    bool Complex;  // CaretBiDi and CaretComplex
    int32_t CaretInsert;
    const std::u16string* Font;
    int32_t Size;
    const std::vector<std::u16string>* Fallback;
  };
  // DefaultLayoutIndices refers to rows 0, 4 and 5 through the kBuiltIn constants. A row inserted
  // or moved ahead of them requires new constants.
  const TBuiltIn builtIns[] = {
      {u"Left-to-right", kLayoutLTR, false, false, 0, &Fonts.Monospaced, 10, nullptr},
      {u"Proportionally spaced left-to-right", kLayoutLTR, false, false, 0, &Fonts.Proportional, 10, nullptr},
      {u"Monospaced left-to-right", kLayoutMono, false, false, 0, &Fonts.Monospaced, 10, nullptr},
      {u"Monospaced ideographic width", kLayoutMono, true, false, 0, &Fonts.IdeographicMonospaced, 10, nullptr},
      {u"Complex script left-to-right", kLayoutComplexLTR, false, true, 1, &Fonts.Proportional, 11, &Fonts.ComplexLTR},
      {u"Complex script right-to-left", kLayoutComplexRTL, false, true, 1, &Fonts.Proportional, 11, &Fonts.ComplexRTL},
      {u"Monospaced complex left-to-right", kLayoutComplexLTR, false, false, 1, &Fonts.Monospaced, 11,
       &Fonts.MonoComplexLTR},
      {u"Monospaced complex right-to-left", kLayoutComplexRTL, false, false, 1, &Fonts.Monospaced, 10,
       &Fonts.MonoComplexRTL},
  };
  for (const TBuiltIn& b : builtIns) {
    auto c = std::make_unique<TTextLayoutConfig>();
    c->TextLayout = b.Kind;
    c->FullWidth = b.FullWidth;
    // One column sets both caret flags. It is separate from the layout kind: the two monospaced
    // complex rows have a complex kind but both flags off.
    c->CaretBiDi = c->CaretComplex = b.Complex;
    c->CaretInsert = b.CaretInsert;
    c->CaretOverwrite = kLayoutDefaultCaretOverwrite;
    c->FontName = *b.Font;
    c->FontSize = b.Size;
    // Rows without a list leave Fallback as the new configuration has it.
    if (b.Fallback != nullptr) c->Fallback = *b.Fallback;
    Add(b.Name, std::move(c));
  }
  DefaultLayoutIndices(Locale, Selected, Other);
}

void TTextLayoutConfigList::LoadFromIni(const TMemIniFile& Ini, const std::u16string& Section,
                                        const std::u16string& Prefix) {
  // The count key and the item key must be the same as in SaveToIni, or saved layouts are not
  // found again.
  LoadItemsFromIni(Ini, Section, Prefix, u"TextLayoutCount", u"TextLayout", u"Text Layout ");
}

void TTextLayoutConfigList::SaveToIni(TMemIniFile& Ini, const std::u16string& Section,
                                      const std::u16string& Prefix) const {
  SaveItemsToIni(Ini, Section, Prefix, u"TextLayoutCount", u"TextLayout");
}

// Keeps Other in the opposite direction by handing it the layout just left. With the defaults 0
// and 5, choosing 4 stays left to right and gives 4 and 5; choosing 5 next gives 5 and 4. An
// invalid NewIndex changes nothing.
void TTextLayoutConfigList::SelectLayout(int NewIndex, int& Selected, int& Other) const {
  if (!Valid(NewIndex)) return;
  // The comparison needs the old Selected, so it must come before the assignment below.
  if (Valid(Selected) && Config(NewIndex).RightToLeft() != Config(Selected).RightToLeft()) Other = Selected;
  Selected = NewIndex;
}

// Index must be valid; it is not checked here. The first layout of the other direction wins, and
// if there is none the list grows by one, so a caller showing the list has to refresh it.
int TTextLayoutConfigList::FindOtherDirection(int Index) {
  const bool rtl = Config(Index).RightToLeft();
  for (int i = 0; i < Count(); ++i)
    if (Config(i).RightToLeft() != rtl) return i;
  // The copy keeps the font, carets and spacing of the original; only the kind changes, and always
  // to a complex one, even when the original was a plain left-to-right layout.
  auto copy = Config(Index).Clone();
  copy->TextLayout = rtl ? kLayoutComplexLTR : kLayoutComplexRTL;
  return Add(rtl ? u"LTR" : u"RTL", std::move(copy));
}

// Repairs Other after the selection or the list has changed. A valid Other of the opposite
// direction is kept; otherwise the previously selected layout is taken if it reads the other way;
// only then is the list searched. PreviousSelected must be an index into the list as it is now.
void TTextLayoutConfigList::AlignOtherDirection(int PreviousSelected, int Selected, int& Other) const {
  if (!Valid(Selected)) return;
  const bool rtl = Config(Selected).RightToLeft();
  if (Valid(Other) && Config(Other).RightToLeft() != rtl) return;
  if (Valid(PreviousSelected) && Config(PreviousSelected).RightToLeft() != rtl) {
    Other = PreviousSelected;
    return;
  }
  // A negative Other means that none was chosen, and it stays that way. An index that is out of
  // range or reads the same way as Selected is replaced by the search.
  if (Other < 0) return;
  Other = -1;
  // Searches from the end, unlike FindOtherDirection, and adds nothing: if every layout reads the
  // same way, Other ends as -1. With directions LTR, RTL, RTL and Selected 0, the result is 2.
  for (int i = Count() - 1; i >= 0; --i)
    if (Config(i).RightToLeft() != rtl) {
      Other = i;
      break;
    }
}

}  // namespace edsvc
