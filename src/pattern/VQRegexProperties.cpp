// The name tables of Unicode categories, scripts and blocks and of the POSIX classes, and the loose
// comparison that the regex syntax allows for them.
#include "pattern/VQRegexProperties.h"

#include <array>
#include <string>

#include "text/VQUnicode.h"

namespace {

// Turns the names written in regex property and POSIX class syntax into category bit masks, script
// or block numbers, or ready character sets. Each lookup lowers a copy of the name, drops an
// optional prefix, strips separators where the syntax is loose, and then compares exactly with
// constant text. Categories are bits of one 32-bit mask, so a group is the union of its members,
// while scripts and blocks are table positions plus one, which leaves 0 to mean that nothing was
// found. The lookups keep no state between calls; the blank set alone is built on first use and
// kept.
constexpr uint32_t Bit(int n) { return uint32_t{1} << n; }
// Each group is an unbroken run of bits in the order of kTwoLetters: letters 0 to 4, marks 5 to 7,
// numbers 8 to 10, punctuation 11 to 17, symbols 18 to 21, separators 22 to 24 and others 25 to
// 29. Moving an entry in that table therefore means changing these masks and the Bit() numbers
// used below.
constexpr uint32_t kLetters = 0x1F, kMarks = 0xE0, kNumbers = 0x700, kPunctuation = 0x3F800, kSymbols = 0x3C0000,
                   kSeparators = 0x1C00000, kOthers = 0x3E000000;

// ASCII letters lowered; every other code unit as it is.
std::u16string AsciiLower(std::u16string_view s) {
  // Works on a copy because the caller's view is read-only. No locale is involved, and since the
  // tables hold only ASCII, a name with any other letter simply finds no entry.
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

// Lets spelling variants meet in one table entry: "latin-1 supplement" and "latin_1_supplement"
// both become "latin1supplement". Other signs stay, which is why "letter&" keeps its ampersand.
std::u16string WithoutSeparators(std::u16string_view s) {
  std::u16string out;
  for (char16_t c : s)
    if (c != u' ' && c != u'-' && c != u'_') out += c;
  return out;
}

// Expects s lowered already. The length test keeps at least one character after the two-letter
// prefixes used here: "isl" becomes "l", but a bare "is" stays whole. Since separators are still
// present at this point, "is_greek" loses its prefix, whereas " isgreek" with a leading space
// keeps it and later matches nothing.
bool DropPrefix(std::u16string& s, std::u16string_view prefix) {
  if (s.size() < 3 || !s.starts_with(prefix)) return false;
  s.erase(0, prefix.size());
  return true;
}

// The name must be stored in the form the lookup has reached when it compares: lowered, and for
// long names without separators. It is only a view, so it has to refer to text that outlives the
// table, as the literals here do.
struct NamedMask {
  std::u16string_view name;
  uint32_t mask;
};

// One letter selects a whole group, so "c" gives bits 25 to 29, while the control characters alone
// need "cc", which is bit 25.
constexpr std::array<NamedMask, 7> kSingleLetters = {{
    {u"l", kLetters},
    {u"m", kMarks},
    {u"n", kNumbers},
    {u"p", kPunctuation},
    {u"s", kSymbols},
    {u"z", kSeparators},
    {u"c", kOthers},
}};

// The two-letter abbreviations in category order (bit n = entry n), then "L&".
constexpr std::array<std::u16string_view, 30> kTwoLetters = {
    u"Lu", u"Ll", u"Lt", u"Lm", u"Lo", u"Mn", u"Mc", u"Me", u"Nd", u"Nl", u"No", u"Pc", u"Pd", u"Ps", u"Pe",
    u"Pi", u"Pf", u"Po", u"Sm", u"Sc", u"Sk", u"So", u"Zs", u"Zl", u"Zp", u"Cc", u"Cf", u"Cs", u"Co", u"Cn"};

// An entry written with a capital, space, hyphen or underscore could never match, because the
// lookup removes these from the name first. "any" and "all" include the unassigned code points of
// bit 29; "assigned" is the same mask without that bit.
constexpr std::array<NamedMask, 42> kLongNames = {{
    {u"letter", kLetters},
    {u"letter&", Bit(0) | Bit(1) | Bit(2)},
    {u"lowercaseletter", Bit(1)},
    {u"uppercaseletter", Bit(0)},
    {u"titlecaseletter", Bit(2)},
    {u"modifierletter", Bit(3)},
    {u"otherletter", Bit(4)},
    {u"mark", kMarks},
    {u"nonspacingmark", Bit(5)},
    {u"spacingcombiningmark", Bit(6)},
    {u"enclosingmark", Bit(7)},
    {u"separator", kSeparators},
    {u"spaceseparator", Bit(22)},
    {u"lineseparator", Bit(23)},
    {u"paragraphseparator", Bit(24)},
    {u"symbol", kSymbols},
    {u"mathsymbol", Bit(18)},
    {u"currencysymbol", Bit(19)},
    {u"modifiersymbol", Bit(20)},
    {u"othersymbol", Bit(21)},
    {u"number", kNumbers},
    {u"decimaldigitnumber", Bit(8)},
    {u"letternumber", Bit(9)},
    {u"othernumber", Bit(10)},
    {u"punctuation", kPunctuation},
    {u"dashpunctuation", Bit(12)},
    {u"openpunctuation", Bit(13)},
    {u"closepunctuation", Bit(14)},
    {u"initialpunctuation", Bit(15)},
    {u"finalpunctuation", Bit(16)},
    {u"connectorpunctuation", Bit(11)},
    {u"otherpunctuation", Bit(17)},
    {u"other", kOthers},
    {u"control", Bit(25)},
    {u"format", Bit(26)},
    {u"privateuse", Bit(28)},
    {u"surrogate", Bit(27)},
    {u"notassigned", Bit(29)},
    {u"unassigned", Bit(29)},
    {u"assigned", kAllCategoryMask & ~Bit(29)},
    {u"any", kAllCategoryMask},
    {u"all", kAllCategoryMask},
}};

// Index + 1 is the script number.
constexpr std::array<std::u16string_view, 45> kScripts = {
    u"common",    u"arabic",    u"armenian",   u"bengali",
    u"bopomofo",  u"braille",   u"buhid",      u"canadianaboriginal",
    u"cherokee",  u"cyrillic",  u"devanagari", u"ethiopic",
    u"georgian",  u"greek",     u"gujarati",   u"gurmukhi",
    u"han",       u"hangul",    u"hanunoo",    u"hebrew",
    u"hiragana",  u"inherited", u"kannada",    u"katakana",
    u"khmer",     u"lao",       u"latin",      u"limbu",
    u"malayalam", u"mongolian", u"myanmar",    u"ogham",
    u"oriya",     u"runic",     u"sinhala",    u"syriac",
    u"tagalog",   u"tagbanwa",  u"taile",      u"tamil",
    u"telugu",    u"thaana",    u"thai",       u"tibetan",
    u"yi"};
// The count includes number 0 for no script, so 45 names take the numbers 1 to 45. This catches an
// added or removed name but not two swapped ones, which would silently exchange their numbers.
static_assert(kScripts.size() + 1 == kUnicodeScriptCount);

// Index + 1 is the block number.
constexpr std::array<std::u16string_view, 105> kBlocks = {u"basiclatin",
                                                          u"latin1supplement",
                                                          u"latinextendeda",
                                                          u"latinextendedb",
                                                          u"ipaextensions",
                                                          u"spacingmodifierletters",
                                                          u"combiningdiacriticalmarks",
                                                          u"greekandcoptic",
                                                          u"cyrillic",
                                                          u"cyrillicsupplementary",
                                                          u"armenian",
                                                          u"hebrew",
                                                          u"arabic",
                                                          u"syriac",
                                                          u"thaana",
                                                          u"devanagari",
                                                          u"bengali",
                                                          u"gurmukhi",
                                                          u"gujarati",
                                                          u"oriya",
                                                          u"tamil",
                                                          u"telugu",
                                                          u"kannada",
                                                          u"malayalam",
                                                          u"sinhala",
                                                          u"thai",
                                                          u"lao",
                                                          u"tibetan",
                                                          u"myanmar",
                                                          u"georgian",
                                                          u"hanguljamo",
                                                          u"ethiopic",
                                                          u"cherokee",
                                                          u"unifiedcanadianaboriginalsyllabics",
                                                          u"ogham",
                                                          u"runic",
                                                          u"tagalog",
                                                          u"hanunoo",
                                                          u"buhid",
                                                          u"tagbanwa",
                                                          u"khmer",
                                                          u"mongolian",
                                                          u"limbu",
                                                          u"taile",
                                                          u"khmersymbols",
                                                          u"phoneticextensions",
                                                          u"latinextendedadditional",
                                                          u"greekextended",
                                                          u"generalpunctuation",
                                                          u"superscriptsandsubscripts",
                                                          u"currencysymbols",
                                                          u"combiningdiacriticalmarksforsymbols",
                                                          u"letterlikesymbols",
                                                          u"numberforms",
                                                          u"arrows",
                                                          u"mathematicaloperators",
                                                          u"miscellaneoustechnical",
                                                          u"controlpictures",
                                                          u"opticalcharacterrecognition",
                                                          u"enclosedalphanumerics",
                                                          u"boxdrawing",
                                                          u"blockelements",
                                                          u"geometricshapes",
                                                          u"miscellaneoussymbols",
                                                          u"dingbats",
                                                          u"miscellaneousmathematicalsymbolsa",
                                                          u"supplementalarrowsa",
                                                          u"braillepatterns",
                                                          u"supplementalarrowsb",
                                                          u"miscellaneousmathematicalsymbolsb",
                                                          u"supplementalmathematicaloperators",
                                                          u"miscellaneoussymbolsandarrows",
                                                          u"cjkradicalssupplement",
                                                          u"kangxiradicals",
                                                          u"ideographicdescriptioncharacters",
                                                          u"cjksymbolsandpunctuation",
                                                          u"hiragana",
                                                          u"katakana",
                                                          u"bopomofo",
                                                          u"hangulcompatibilityjamo",
                                                          u"kanbun",
                                                          u"bopomofoextended",
                                                          u"katakanaphoneticextensions",
                                                          u"enclosedcjklettersandmonths",
                                                          u"cjkcompatibility",
                                                          u"cjkunifiedideographsextensiona",
                                                          u"yijinghexagramsymbols",
                                                          u"cjkunifiedideographs",
                                                          u"yisyllables",
                                                          u"yiradicals",
                                                          u"hangulsyllables",
                                                          u"highsurrogates",
                                                          u"highprivateusesurrogates",
                                                          u"lowsurrogates",
                                                          u"privateusearea",
                                                          u"cjkcompatibilityideographs",
                                                          u"alphabeticpresentationforms",
                                                          u"arabicpresentationformsa",
                                                          u"variationselectors",
                                                          u"combininghalfmarks",
                                                          u"cjkcompatibilityforms",
                                                          u"smallformvariants",
                                                          u"arabicpresentationformsb",
                                                          u"halfwidthandfullwidthforms",
                                                          u"specials"};
// As for the scripts, only the length is checked, not the order. The highest number, 105, fits the
// uint8_t that the lookup returns; a table of more than 255 names would not.
static_assert(kBlocks.size() + 1 == kUnicodeBlockCount);

// Compares exactly, so the name must be normalized beforehand. The -1 for a missing name is chosen
// to suit the callers that add one: it turns into their 0.
template <size_t N>
int IndexOf(const std::array<std::u16string_view, N>& table, std::u16string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (table[i] == name) return static_cast<int>(i);
  return -1;
}

// TAB and the space separators.
const TPatternChar* BlankSet() {
  // The initializer runs once, on the first call, and the language makes concurrent first calls
  // wait for it. Later calls return the same pointer.
  static const TPatternChar* set = [] {
    auto s = TPatternChar::CreateCategories(Bit(22));
    // TAB belongs to the control category, bit 25, so the mask of bit 22 alone would miss it.
    // Adding bit 25 instead would bring in line feeds and the other controls.
    s->Include(u'\t');
    s->Shared = true;
    // Ownership is given up on purpose: the set stays alive for the rest of the process, so
    // pointers to it may be kept without being freed.
    return s.release();
  }();
  return set;
}

}  // namespace

// The length left after the prefix decides which table is searched, and 0 means no such category.
// Separators are removed only for the long names, so "Is_Letter" is found, but "Is_L" becomes
// "_l", is taken for a two-letter name and gives 0.
uint32_t RegexCategoryByName(std::u16string_view name) {
  std::u16string s = AsciiLower(name);
  DropPrefix(s, u"is");
  if (s.size() == 1) {
    for (const NamedMask& e : kSingleLetters)
      if (e.name == s) return e.mask;
    return 0;
  }
  if (s.size() == 2) {
    // Cased letters: bits 0, 1 and 2, mask 7. This needs its own test because it covers three
    // categories, and an entry in kTwoLetters stands for exactly one.
    if (s == u"l&") return Bit(0) | Bit(1) | Bit(2);
    // Restores the capital that kTwoLetters uses, which makes the match independent of case: "LU"
    // was lowered to "lu", becomes "Lu" here, is found at index 0 and yields mask 1. A first
    // character that is no letter is left alone and finds nothing.
    s[0] = static_cast<char16_t>(s[0] >= u'a' && s[0] <= u'z' ? s[0] - 32 : s[0]);
    const int i = IndexOf(kTwoLetters, s);
    // The missing index must be caught before Bit(), since shifting by -1 is undefined.
    return i < 0 ? 0 : Bit(i);
  }
  s = WithoutSeparators(s);
  // An abbreviation split by a separator ends here: "l-u" has three characters, so it passes the
  // tests above, then shrinks to "lu" and is refused. Empty names leave here too.
  if (s.size() < 3) return 0;
  for (const NamedMask& e : kLongNames)
    if (e.name == s) return e.mask;
  return 0;
}

// Returns 1 to 45, or 0 for an unknown name. "IsGreek" becomes "greek", found at index 13, so the
// result is 14. An "in" prefix is not removed, which keeps "inherited" whole.
uint8_t RegexScriptByName(std::u16string_view name) {
  std::u16string s = AsciiLower(name);
  DropPrefix(s, u"is");
  s = WithoutSeparators(s);
  // The limit is two, not three as for blocks, because "yi" is a valid script name.
  if (s.size() < 2) return 0;
  return static_cast<uint8_t>(IndexOf(kScripts, s) + 1);
}

// Returns 1 to 105, or 0 for an unknown name. "InLatin-1_Supplement" becomes "latin1supplement" at
// index 1, so the result is 2. Some names exist as script and block with different numbers:
// "IsCyrillic" is script 10 but block 9, so a caller that tries both lookups decides the meaning
// by their order.
uint8_t RegexBlockByName(std::u16string_view name) {
  std::u16string s = AsciiLower(name);
  // At most one prefix goes: "is" is tried only when "in" was not there. No block name begins with
  // either, so dropping them cannot damage a valid name.
  if (!DropPrefix(s, u"in")) DropPrefix(s, u"is");
  s = WithoutSeparators(s);
  if (s.size() < 3) return 0;
  return static_cast<uint8_t>(IndexOf(kBlocks, s) + 1);
}

// Fills either Mask, for classes that are unions of whole categories, or Set, for those that need
// single characters. Case and an "is" prefix are ignored, but separators are not, so "al-num" is
// unknown. An unknown name leaves the result as it was default-constructed.
TRegexPosixClass RegexPosixClassByName(std::u16string_view name) {
  std::u16string s = AsciiLower(name);
  DropPrefix(s, u"is");
  TRegexPosixClass c;
  // Only cased letters count for "alnum" and "alpha": bits 0 to 2, plus the decimal digits of bit
  // 8 for the former. Modifier and other letters, such as Han ideographs, are outside both,
  // although "graph" and "print" take them in through kLetters.
  if (s == u"alnum")
    c.Mask = Bit(0) | Bit(1) | Bit(2) | Bit(8);
  else if (s == u"alpha")
    c.Mask = Bit(0) | Bit(1) | Bit(2);
  else if (s == u"ascii")
    c.Set = SharedCharSet(TSharedCharSet::Ascii);
  else if (s == u"blank")
    c.Set = BlankSet();
  else if (s == u"cntrl")
    c.Mask = Bit(25);
  else if (s == u"digit")
    c.Mask = kDigitCategoryMask;
  else if (s == u"graph")
    c.Mask = kLetters | kMarks | kNumbers | kPunctuation | kSymbols;
  else if (s == u"lower")
    c.Mask = Bit(1);
  else if (s == u"print")
    c.Mask = kLetters | kMarks | kNumbers | kPunctuation | kSymbols | kSeparators;
  else if (s == u"punct")
    c.Mask = kPunctuation | kSymbols;
  else if (s == u"space")
    c.Set = SharedCharSet(TSharedCharSet::Whitespace);
  else if (s == u"upper")
    c.Mask = Bit(0);
  else if (s == u"word")
    c.Mask = kWordCategoryMask;
  else if (s == u"xdigit")
    c.Set = SharedCharSet(TSharedCharSet::HexDigits);
  return c;
}

// Meant for a class that was found: with a zero Mask, Set is dereferenced without a test. The
// caller owns the new set and may change it.
std::unique_ptr<TPatternChar> TRegexPosixClass::CreateSet(bool negated) const {
  // The complement is taken within kAllCategoryMask, because ~Mask alone would also set the high
  // bits that belong to no category. Negating "lower" thus gives every category except bit 1.
  if (Mask) return TPatternChar::CreateCategories(negated ? kAllCategoryMask & ~Mask : Mask);
  // Set points to a shared constant object, so even the plain form hands out a clone; changes to
  // the result then leave the other users of the class unaffected.
  return negated ? Set->Complement() : Set->Clone();
}
