// Text layout configurations: the record's INI form, the built-in list chosen by the system's fonts and locale, and
// the choice of the other reading direction.
#include "editorservices/TextLayoutConfig.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <initializer_list>

#include "editorservices/TextLayoutDesktop.h"
#include "text/MemIniFile.h"

namespace edsvc {

uint32_t WordCharsMask(uint8_t WordChars) {
  switch (WordChars) {
    case 1: return kWordCharsSymbolsMask;
    case 2: return kWordCharsVisibleMask;
    default: return kWordCharsLettersMask;
  }
}

bool TTextLayoutConfig::HasFallbackFonts() const {
  return (TextLayout == kLayoutComplexLTR || TextLayout == kLayoutComplexRTL) && !Fallback.empty();
}

std::unique_ptr<TTextLayoutConfig> TTextLayoutConfig::CreateFromIni(const TMemIniFile& Ini,
                                                                    const std::u16string& Section) {
  auto c = std::make_unique<TTextLayoutConfig>();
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
  const int fallbacks = std::min(Ini.ReadInteger(Section, u"FallbackCount", 0), kMaxConfigLoadCount);
  for (int i = 0; i < fallbacks; ++i) {
    std::u16string name = Ini.ReadString(Section, Numbered(u"Fallback", i), u"");
    if (!name.empty()) c->Fallback.push_back(std::move(name));
  }
  c->ExtraFontHeight = Ini.ReadInteger(Section, u"ExtraFontHeight", 0);
  c->ExtraLineSpacing = Ini.ReadInteger(Section, u"ExtraLineSpacing", 0);
  c->ExtraFontWidth = Ini.ReadInteger(Section, u"ExtraFontWidth", 0);
  return c;
}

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
  Ini.WriteBool(Section, u"Bold", (Style & fsBold) != 0);
  Ini.WriteBool(Section, u"Italic", (Style & fsItalic) != 0);
  Ini.WriteInteger(Section, u"FontSize", FontSize);
  Ini.WriteInteger(Section, u"FallbackCount", static_cast<int>(Fallback.size()));
  for (size_t i = 0; i < Fallback.size(); ++i)
    Ini.WriteString(Section, Numbered(u"Fallback", static_cast<int>(i)), Fallback[i]);
  Ini.WriteInteger(Section, u"ExtraFontHeight", ExtraFontHeight);
  Ini.WriteInteger(Section, u"ExtraLineSpacing", ExtraLineSpacing);
  Ini.WriteInteger(Section, u"ExtraFontWidth", ExtraFontWidth);
}

// ---- Locale ----

uint16_t PrimaryLanguageNumber(int QtLanguage) {
  struct TPair {
    QLocale::Language Language;
    uint16_t Number;
  };
  // The primary-language numbers up to 0x3F and the later ones of languages with a script of their own.
  static constexpr TPair kNumbers[] = {
      {QLocale::Arabic, 0x01},
      {QLocale::Bulgarian, 0x02},
      {QLocale::Catalan, 0x03},
      {QLocale::Chinese, 0x04},
      {QLocale::Czech, 0x05},
      {QLocale::Danish, 0x06},
      {QLocale::German, 0x07},
      {QLocale::Greek, 0x08},
      {QLocale::English, 0x09},
      {QLocale::Spanish, 0x0A},
      {QLocale::Finnish, 0x0B},
      {QLocale::French, 0x0C},
      {QLocale::Hebrew, 0x0D},
      {QLocale::Hungarian, 0x0E},
      {QLocale::Icelandic, 0x0F},
      {QLocale::Italian, 0x10},
      {QLocale::Japanese, 0x11},
      {QLocale::Korean, 0x12},
      {QLocale::Dutch, 0x13},
      {QLocale::NorwegianBokmal, 0x14},
      {QLocale::NorwegianNynorsk, 0x14},
      {QLocale::Polish, 0x15},
      {QLocale::Portuguese, 0x16},
      {QLocale::Romansh, 0x17},
      {QLocale::Romanian, 0x18},
      {QLocale::Russian, 0x19},
      {QLocale::Croatian, 0x1A},
      {QLocale::Serbian, 0x1A},
      {QLocale::Bosnian, 0x1A},
      {QLocale::Slovak, 0x1B},
      {QLocale::Albanian, 0x1C},
      {QLocale::Swedish, 0x1D},
      {QLocale::Thai, 0x1E},
      {QLocale::Turkish, 0x1F},
      {QLocale::Urdu, 0x20},
      {QLocale::Indonesian, 0x21},
      {QLocale::Ukrainian, 0x22},
      {QLocale::Belarusian, 0x23},
      {QLocale::Slovenian, 0x24},
      {QLocale::Estonian, 0x25},
      {QLocale::Latvian, 0x26},
      {QLocale::Lithuanian, 0x27},
      {QLocale::Tajik, 0x28},
      {QLocale::Persian, 0x29},
      {QLocale::Vietnamese, 0x2A},
      {QLocale::Armenian, 0x2B},
      {QLocale::Azerbaijani, 0x2C},
      {QLocale::Basque, 0x2D},
      {QLocale::UpperSorbian, 0x2E},
      {QLocale::LowerSorbian, 0x2E},
      {QLocale::Macedonian, 0x2F},
      {QLocale::SouthernSotho, 0x30},
      {QLocale::Tsonga, 0x31},
      {QLocale::Tswana, 0x32},
      {QLocale::Venda, 0x33},
      {QLocale::Xhosa, 0x34},
      {QLocale::Zulu, 0x35},
      {QLocale::Afrikaans, 0x36},
      {QLocale::Georgian, 0x37},
      {QLocale::Faroese, 0x38},
      {QLocale::Hindi, 0x39},
      {QLocale::Maltese, 0x3A},
      {QLocale::NorthernSami, 0x3B},
      {QLocale::Irish, 0x3C},
      {QLocale::Malay, 0x3E},
      {QLocale::Kazakh, 0x3F},
      {QLocale::Bengali, 0x45},
      {QLocale::Tamil, 0x49},
      {QLocale::Tibetan, 0x51},
      {QLocale::Khmer, 0x53},
      {QLocale::Lao, 0x54},
      {QLocale::Syriac, 0x5A},
      {QLocale::Sinhala, 0x5B},
      {QLocale::Amharic, 0x5E},
      {QLocale::Pashto, 0x63},
      {QLocale::Divehi, 0x65},
      {QLocale::Uyghur, 0x80},
      {QLocale::CentralKurdish, 0x92},
  };
  for (const TPair& p : kNumbers)
    if (p.Language == QtLanguage) return p.Number;
  return 0;
}

namespace {

TWindowSystemLayoutFacts gWindowSystemFacts;

// True when the window system's answers may be asked: they were installed and a window application runs.
bool WindowSystemUp() {
  const QCoreApplication* App = QCoreApplication::instance();
  return App != nullptr && App->inherits("QGuiApplication");
}

}  // namespace

void SetWindowSystemLayoutFacts(const TWindowSystemLayoutFacts& Facts) { gWindowSystemFacts = Facts; }

TLayoutLocale SystemLayoutLocale() {
  TLayoutLocale l;
  l.PrimaryLanguage = PrimaryLanguageNumber(QLocale::system().language());
  if (gWindowSystemFacts.RightToLeftKeyboard != nullptr && WindowSystemUp())
    l.RightToLeftKeyboard = gWindowSystemFacts.RightToLeftKeyboard();
  return l;
}

namespace {

// The built-in layouts by position.
constexpr int kBuiltInLTR = 0, kBuiltInComplexLTR = 4, kBuiltInComplexRTL = 5;

bool ReadsRightToLeft(uint16_t Language) { return Language == 0x01 || Language == 0x0D || Language == 0x29; }

// The languages whose users mostly write plain left-to-right text.
bool WritesPlainLeftToRight(uint16_t L) {
  return (L >= 0x02 && L <= 0x0C) || (L >= 0x0E && L <= 0x16) || (L >= 0x18 && L <= 0x1D) || L == 0x1F ||
         (L >= 0x21 && L <= 0x27) || L == 0x2D || L == 0x36 || L == 0x38;
}

}  // namespace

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
QString PlainFamily(const QString& Family) {
  const qsizetype bracket = Family.indexOf(QLatin1String(" ["));
  return bracket > 0 ? Family.left(bracket) : Family;
}

class TFamilyChooser {
 public:
  explicit TFamilyChooser(const QStringList& Families) {
    for (const QString& f : Families) families_.push_back(PlainFamily(f));
  }
  bool Has(const char16_t* Name) const {
    const QString n = QString::fromUtf16(Name);
    for (const QString& f : families_)
      if (f.compare(n, Qt::CaseInsensitive) == 0) return true;
    return false;
  }
  // The first installed candidate, else Generic.
  std::u16string First(std::initializer_list<const char16_t*> Candidates, const char16_t* Generic) const {
    for (const char16_t* c : Candidates)
      if (Has(c)) return c;
    return Generic;
  }
  // Every installed candidate in order, leaving out Main.
  std::vector<std::u16string> All(std::initializer_list<const char16_t*> Candidates, const std::u16string& Main) const {
    std::vector<std::u16string> r;
    for (const char16_t* c : Candidates)
      if (Has(c) && Main != c) r.emplace_back(c);
    return r;
  }

 private:
  std::vector<QString> families_;
};

}  // namespace

TBuiltInLayoutFonts ChooseBuiltInLayoutFonts(const QStringList& Families) {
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

QStringList InstalledFontFamilies() {
  if (gWindowSystemFacts.FontFamilies != nullptr && WindowSystemUp()) return gWindowSystemFacts.FontFamilies();
  return {};
}

// ---- The list ----

void TTextLayoutConfigList::LoadDefaults(int& Selected, int& Other) {
  LoadDefaults(Selected, Other, SystemLayoutLocale(), ChooseBuiltInLayoutFonts(InstalledFontFamilies()));
}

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
    c->CaretBiDi = c->CaretComplex = b.Complex;
    c->CaretInsert = b.CaretInsert;
    c->CaretOverwrite = kLayoutDefaultCaretOverwrite;
    c->FontName = *b.Font;
    c->FontSize = b.Size;
    if (b.Fallback != nullptr) c->Fallback = *b.Fallback;
    Add(b.Name, std::move(c));
  }
  DefaultLayoutIndices(Locale, Selected, Other);
}

void TTextLayoutConfigList::LoadFromIni(const TMemIniFile& Ini, const std::u16string& Section,
                                        const std::u16string& Prefix) {
  LoadItemsFromIni(Ini, Section, Prefix, u"TextLayoutCount", u"TextLayout", u"Text Layout ");
}

void TTextLayoutConfigList::SaveToIni(TMemIniFile& Ini, const std::u16string& Section,
                                      const std::u16string& Prefix) const {
  SaveItemsToIni(Ini, Section, Prefix, u"TextLayoutCount", u"TextLayout");
}

void TTextLayoutConfigList::SelectLayout(int NewIndex, int& Selected, int& Other) const {
  if (!Valid(NewIndex)) return;
  if (Valid(Selected) && Config(NewIndex).RightToLeft() != Config(Selected).RightToLeft()) Other = Selected;
  Selected = NewIndex;
}

int TTextLayoutConfigList::FindOtherDirection(int Index) {
  const bool rtl = Config(Index).RightToLeft();
  for (int i = 0; i < Count(); ++i)
    if (Config(i).RightToLeft() != rtl) return i;
  auto copy = Config(Index).Clone();
  copy->TextLayout = rtl ? kLayoutComplexLTR : kLayoutComplexRTL;
  return Add(rtl ? u"LTR" : u"RTL", std::move(copy));
}

void TTextLayoutConfigList::AlignOtherDirection(int PreviousSelected, int Selected, int& Other) const {
  if (!Valid(Selected)) return;
  const bool rtl = Config(Selected).RightToLeft();
  if (Valid(Other) && Config(Other).RightToLeft() != rtl) return;
  if (Valid(PreviousSelected) && Config(PreviousSelected).RightToLeft() != rtl) {
    Other = PreviousSelected;
    return;
  }
  if (Other < 0) return;
  Other = -1;
  for (int i = Count() - 1; i >= 0; --i)
    if (Config(i).RightToLeft() != rtl) {
      Other = i;
      break;
    }
}

}  // namespace edsvc
