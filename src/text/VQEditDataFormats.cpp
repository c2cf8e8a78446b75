// The data-format registry: names, labels, display texts, code pages, sets and the start-up defaults.
#include "text/VQEditDataFormats.h"

#include "platform/exceptions.h"
#include "platform/locale.h"

namespace {

// One row per number that has a short name, a label, a display text or a code page. The short names are ASCII;
// the display texts are UTF-8.
struct TDataFormatRow {
  // Index of the row in each column built below. Rows must rise strictly by this number and stay
  // below kDataFormatCount, or the static_assert stops the build.
  int Number;
  // Stored in documents, so an existing name has to keep its spelling. ASCII only, because the
  // UTF-16 form is made by widening each byte. An empty name can't be looked up.
  std::string_view Name;
  // Also the test for a named format: a row with an empty label, such as 54, counts as unnamed
  // even though it has a code page.
  std::u16string_view Label;
  // May be empty on a row that has a label (130 and 213, for instance); DataFormatDescription then
  // answers "Unknown encoding".
  std::string_view Description;
  // Serves only the direction from number to code page; 0 means none. CodePageToDataFormat doesn't
  // read it, so a new code page needs an entry in that switch as well.
  uint16_t CodePage;
};

// Format 196 (Mac Korean) has no short name of its own in older stored files. It is stored as
// "x-mac-korean" so that a document holding it stays readable; every other name is the historical one.
// 2, 3 and 54 are unassigned but keep the code page of their place.
constexpr TDataFormatRow kDataFormatRows[] = {
    {dfBytes, "bytes", u"none", "", 0},
    {dfUtf8, "utf8", u"UTF-8", "Unicode, UTF-8", 65001},
    {2, "", u"", "", 1200},
    {3, "", u"", "", 1201},
    {dfUtf32LE, "utf32le", u"UTF-32 LE", "Unicode, UTF-32 little endian", 12000},
    {dfUtf32BE, "utf32be", u"UTF-32 BE", "Unicode, UTF-32 big endian", 12001},
    {dfUtf16LE, "utf16le", u"UTF-16 LE", "Unicode, UTF-16 little endian", 1200},
    {dfUtf16BE, "utf16be", u"UTF-16 BE", "Unicode, UTF-16 big endian", 1201},
    {dfWin1250, "win1250", u"Windows 1250", "Windows 1250: Central European", 1250},
    {dfWin1251, "win1251", u"Windows 1251", "Windows 1251: Cyrillic", 1251},
    {dfWin1252, "win1252", u"Windows 1252", "Windows 1252: Western European", 1252},
    {dfWin1253, "win1253", u"Windows 1253", "Windows 1253: Greek", 1253},
    {dfWin1254, "win1254", u"Windows 1254", "Windows 1254: Turkish", 1254},
    {dfWin1255, "win1255", u"Windows 1255", "Windows 1255: Hebrew", 1255},
    {dfWin1256, "win1256", u"Windows 1256", "Windows 1256: Arabic", 1256},
    {dfWin1257, "win1257", u"Windows 1257", "Windows 1257: Baltic", 1257},
    {dfWin1258, "win1258", u"Windows 1258", "Windows 1258: Vietnam", 1258},
    {dfWin874, "win874", u"Windows 874", "Windows 874: Thai", 874},
    {dfIso8859_1, "8859-1", u"ISO-8859-1", "ISO-8859-1 Latin-1 Western European", 28591},
    {dfIso8859_2, "8859-2", u"ISO-8859-2", "ISO-8859-2 Latin-2 Central European", 28592},
    {dfIso8859_3, "8859-3", u"ISO-8859-3", "ISO-8859-3 Latin-3 South European", 28593},
    {dfIso8859_4, "8859-4", u"ISO-8859-4", "ISO-8859-4 Latin-4 North European", 28594},
    {dfIso8859_5, "8859-5", u"ISO-8859-5", "ISO-8859-5 Cyrillic", 28595},
    {dfIso8859_6, "8859-6", u"ISO-8859-6", "ISO-8859-6 Arabic", 28596},
    {dfIso8859_7, "8859-7", u"ISO-8859-7", "ISO-8859-7 Greek", 28597},
    {dfIso8859_8, "8859-8", u"ISO-8859-8", "ISO-8859-8 Hebrew", 28598},
    {dfIso8859_9, "8859-9", u"ISO-8859-9", "ISO-8859-9 Latin-5 Turkish", 28599},
    {dfIso8859_10, "8859-10", u"ISO-8859-10", "ISO-8859-10 Latin-6 Nordic", 28600},
    {dfIso8859_11, "8859-11", u"ISO-8859-11", "ISO-8859-11 Thai (TIS-620)", 28601},
    {dfIso8859_13, "8859-13", u"ISO-8859-13", "ISO-8859-13 Latin-7 Baltic Rim", 28603},
    {dfIso8859_14, "8859-14", u"ISO-8859-14", "ISO-8859-14 Latin-8 Celtic", 28604},
    {dfIso8859_15, "8859-15", u"ISO-8859-15", "ISO-8859-15 Latin-9", 28605},
    {dfIso8859_16, "8859-16", u"ISO-8859-16", "ISO-8859-16 Latin-10 South-Eastern European", 28606},
    {dfDos437, "dos437", u"DOS 437", "DOS 437: United States", 437},
    {dfDos737, "dos737", u"DOS 737", "DOS 737: Greek", 737},
    {dfDos775, "dos775", u"DOS 775", "DOS 775: Baltic Rim", 775},
    {dfDos850, "dos850", u"DOS 850", "DOS 850: Western European", 850},
    {dfDos852, "dos852", u"DOS 852", "DOS 852: Central European", 852},
    {dfDos855, "dos855", u"DOS 855", "DOS 855: Cyrillic", 855},
    {dfDos857, "dos857", u"DOS 857", "DOS 857: Turkish", 857},
    {dfDos860, "dos860", u"DOS 860", "DOS 860: Portuguese", 860},
    {dfDos861, "dos861", u"DOS 861", "DOS 861: Icelandic", 861},
    {dfDos862, "dos862", u"DOS 862", "DOS 862: Hebrew", 862},
    {dfDos863, "dos863", u"DOS 863", "DOS 863: Canadian French", 863},
    {dfDos864, "dos864", u"DOS 864", "DOS 864: Arabic", 864},
    {dfDos865, "dos865", u"DOS 865", "DOS 865: Nordic", 865},
    {dfDos866, "dos866", u"DOS 866", "DOS 866: Cyrillic Russian", 866},
    {dfDos869, "dos869", u"DOS 869", "DOS 869: Greek 2", 869},
    {dfKoi8R, "koi8r", u"KOI8-R", "KOI8-R: Russian", 20866},
    {dfKoi8U, "koi8u", u"KOI8-U", "KOI8-U: Ukranian", 21866},
    {dfEbcdic037, "ebcdic037", u"EBCDIC 037", "EBCDIC 037: US & Canada", 37},
    {dfEbcdic424, "ebcdic424", u"EBCDIC 424", "EBCDIC 424: Hebrew", 424},
    {dfEbcdic500, "ebcdic500", u"EBCDIC 500", "EBCDIC 500: International", 500},
    {dfEbcdic875, "ebcdic875", u"EBCDIC 875", "EBCDIC 875: Greek", 875},
    {54, "", u"", "", 1006},
    {dfEbcdic1026, "ebcdic1026", u"EBCDIC 1026", "EBCDIC 1026: Turkish", 1026},
    {dfIso10585, "10585", u"ISO-10585", "ISO-10858: Armenian", 0},
    {dfArmscii7, "armscii7", u"ArmSCII-7", "ArmSCII-7: Armenian", 0},
    {dfArmscii8, "armscii8", u"ArmSCII-8", "ArmSCII-8: Armenian", 0},
    {dfArmscii8A, "armscii8a", u"ArmSCII-8A", "ArmSCII-8A: Armenian", 0},
    {dfGeostd8, "geostd8", u"GEOSTD8", "GEOSTD8: Georgian", 0},
    {dfIsiri3342, "isiri-3342", u"ISIRI 3342", "ISIRI 3342: Farsi", 0},
    {dfKamenicky, "kamenicky", u"Kamenicky", "Kamenický: Czech & Slovak", 0},
    {dfKz1048, "kz-1048", u"KZ-1048", "KZ-1048: Kazach", 0},
    {dfMazovia, "mazovia", u"Mazovia", "Mazovia: Polish", 0},
    {dfMik, "mik", u"MIK", "MIK: Bulgarian", 0},
    {dfPtcp154, "ptcp154", u"PTCP154", "PTCP154: Cyrillic Asian", 0},
    {dfTcvn, "tcvn", u"TCVN", "TCVN: Vietnamese", 0},
    {dfViscii, "viscii", u"VISCII", "VISCII: Vietnamese", 0},
    {dfVps, "vps", u"VPS", "VPS: Vietnamese", 0},
    {dfYusciiCyr, "yuscii-cyr", u"YUSCII Cyrillic", "YUSCII Cyrillic: Yugoslavia", 0},
    {dfYusciiLat, "yuscii-lat", u"YUSCII Latin", "YUSCII Latin: Yugoslavia", 0},
    {dfAscii, "ascii", u"ASCII", "US-ASCII (7-bit)", 0},
    {dfWin932, "win932", u"Windows 932", "Windows 932: Japanese (Shift-JIS)", 932},
    {dfWin949, "win949", u"Windows 949", "Windows 949: Korean", 949},
    {dfWin936, "win936", u"Windows 936", "Windows 936: Simplified Chinese (GBK)", 936},
    {dfWin950, "win950", u"Windows 950", "Windows 950: Traditional Chinese (Big5)", 950},
    {dfEucJp, "euc-jp", u"EUC-JP", "EUC-JP: Japanese (JIS 201+208)", 20932},
    {dfEucJp212, "euc-jp", u"EUC-JP-212", "EUC-JP-212: Japanese (JIS 201+208+212)", 0},
    {dfEucKr, "euc-kr", u"EUC-KR", "EUC-KR: Korean (KS 1001)", 20949},
    {dfEucCn, "euc-cn", u"EUC-CN", "EUC-CN: Simplified Chinese (GB 2312)", 20936},
    {dfEucTw, "euc-tw", u"EUC-TW", "EUC-TW: Traditional Chinese (CNS 11643)", 51950},
    {dfCesu8, "cesu8", u"CESU-8", "", 0},
    {dfUffff, "uffff", u"ASCII+\\uFFFF", "ASCII + \\uFFFF Unicode Escapes", 0},
    {dfNcrHex, "ncrhex", u"ASCII+NCR hex", "ASCII + &#xFFFF; NCR", 0},
    {dfNcrDec, "ncrdec", u"ASCII+NCR dec", "ASCII + &#65535; NCR", 0},
    {dfHtmlEntities, "htmlentities", u"HTML entities", "ASCII + &htmlchar;", 0},
    {dfIsciiDev, "iscii-dev", u"ISCII DEV", "ISCII Devanagari", 57002},
    {dfIsciiBng, "iscii-bng", u"ISCII BNG", "ISCII Bengali & Assamese", 57003},
    {dfIsciiPnj, "iscii-pnj", u"ISCII PNJ", "ISCII Punjabi (Gurmukhi)", 57011},
    {dfIsciiGjr, "iscii-gjr", u"ISCII GJR", "ISCII Gujarati", 57010},
    {dfIsciiOri, "iscii-ori", u"ISCII ORI", "ISCII Oriya", 57007},
    {dfIsciiTml, "iscii-tml", u"ISCII TML", "ISCII Tamil", 57004},
    {dfIsciiTlg, "iscii-tlg", u"ISCII TLG", "ISCII Telugu", 57005},
    {dfIsciiKnd, "iscii-knd", u"ISCII KND", "ISCII Kannada", 57008},
    {dfIsciiMlm, "iscii-mlm", u"ISCII MLM", "ISCII Malayalam", 57009},
    {dfVni, "vni", u"VNI", "VNI: Vietnamese", 0},
    {dfViqr, "viqr", u"VIQR", "VIQR: Vietnamese", 0},
    {dfMacArabic, "mac-arabic", u"Mac Arabic", "Mac Arabic", 10004},
    {dfMacCeltic, "mac-celtic", u"Mac Celtic", "Mac Celtic", 0},
    {dfMacCe, "mac-ce", u"Mac Central Euro", "Mac Central European", 10029},
    {dfMacCroatian, "mac-croatian", u"Mac Croatian", "Mac Croatian", 10082},
    {dfMacCyrillic, "mac-cyrillic", u"Mac Cyrillic", "Mac Cyrillic", 10007},
    {dfMacDingbats, "mac-dingbats", u"Mac Dingbats", "Mac Dingbats", 0},
    {dfMacFarsi, "mac-farsi", u"Mac Farsi", "Mac Farsi", 0},
    {dfMacGaelic, "mac-gaelic", u"Mac Gaelic", "Mac Gaelic", 0},
    {dfMacGreek, "mac-greek", u"Mac Greek", "Mac Greek", 10006},
    {dfMacHebrew, "mac-hebrew", u"Mac Hebrew", "Mac Hebrew", 10005},
    {dfMacIcelandic, "mac-icelandic", u"Mac Icelandic", "Mac Icelandic", 10079},
    {dfMacInuit, "mac-inuit", u"Mac Inuit", "Mac Inuit", 0},
    {dfMacRoman, "mac-roman", u"Mac Roman", "Mac Roman (Western European)", 10000},
    {dfMacRomanian, "mac-romanian", u"Mac Romanian", "Mac Romanian", 10010},
    {dfMacSymbol, "mac-symbol", u"Mac Symbol", "Mac Symbol", 0},
    {dfMacThai, "mac-thai", u"Mac Thai", "Mac Thai", 10021},
    {dfMacTurkish, "mac-turkish", u"Mac Turkish", "Mac Turkish", 10081},
    {dfMacChineseSimp, "mac-chinesesimp", u"Mac Simpl Chinese", "Mac Chinese Simplified", 10008},
    {dfMacChineseTrad, "mac-chinesetrad", u"Mac Trad Chinese", "Mac Chinese Traditional", 10002},
    {dfMacDevanagari, "mac-devanagari", u"Mac Devanagari", "Mac Devanagari", 0},
    {dfMacGujarati, "mac-gurmukhi", u"Mac Gurajati", "Mac Gujarati", 0},
    {dfMacGurmukhi, "mac-japanese", u"Mac Gurmukhi", "Mac Gurmukhi", 0},
    {dfMacJapanese, "mac-korean", u"Mac Japanese", "Mac Japanese", 10001},
    {dfMacKorean, "x-mac-korean", u"Mac Korean", "Mac Korean", 10003},
    {dfUtf7, "utf7", u"UTF-7", "Unicode, UTF-7", 65001},
    {dfIso2022Jp, "2022-jp", u"ISO-2022-JP", "ISO-2022-JP: Japanese (JIS 201+208)", 0},
    {dfIso2022Jp1, "2022-jp-1", u"ISO-2022-JP-1", "ISO-2022-JP-1: Japanese (JIS 201+208+212)", 0},
    {dfIso2022Jp2, "2022-jp-2", u"ISO-2022-JP-2", "ISO-2022-JP-2: Japanese multilingual (JIS 201+208+212)", 0},
    {dfIso2022Jp3, "2022-jp-3", u"ISO-2022-JP-3", "", 0},
    {dfIso2022Jp2004, "2022-jp-2004", u"ISO-2022-JP-2004", "", 0},
    {dfIso2022Kr, "2022-kr", u"ISO-2022-KR", "ISO-2022-KR: Korean (KS 1001)", 0},
    {dfIso2022Cn, "2022-cn", u"ISO-2022-CN", "ISO-2022-CN: Chinese (GB 2312 + CNS 11643)", 0},
    {dfIso2022CnExt, "2022-cn-ext", u"ISO-2022-CN-EXT", "", 0},
    {dfHz, "hz", u"HZ", "HZ: Simplified Chinese", 0},
    {dfTscii, "tscii", u"TSCII", "TSCII: Tamil", 0},
};

// Walks the rows once at compile time. The tables below rely on both results: numbers that fit the
// arrays without repeating, and names with exactly one UTF-16 unit per byte.
constexpr bool RowsAscendAndNamesAreAscii() {
  // Starts below 0 so that a first row numbered 0 passes the ascending test.
  int last = -1;
  for (const TDataFormatRow& r : kDataFormatRows) {
    // Equality fails too, so a number can't have two rows, of which the later would silently
    // replace the earlier in Column. After row 5, both another 5 and a 4 are refused, and 231 is
    // refused as past the last index.
    if (r.Number <= last || r.Number >= kDataFormatCount) return false;
    last = r.Number;
    // The cast to unsigned char matters where plain char is signed: a UTF-8 byte such as 0xC3
    // would be negative there and pass as less than 0x80.
    for (char c : r.Name)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}
// Evaluated by the compiler, so a misplaced or duplicate row is a build error and costs nothing at
// run time.
static_assert(RowsAscendAndNamesAreAscii(), "one row per number, in order, with ASCII short names");

// A column of the rows as an array indexed by number (empty or 0 for numbers without a row).
template <class T, class Field>
constexpr std::array<T, kDataFormatCount> Column(Field field) {
  // Value-initialized, so numbers that have no row read as an empty view or 0, which the lookups
  // below treat as "no such format".
  std::array<T, kDataFormatCount> a{};
  for (const TDataFormatRow& r : kDataFormatRows) a[r.Number] = field(r);
  return a;
}

// The short names widened to UTF-16, one after another; DataFormatNames points into it.
constexpr size_t kNameUnits = [] {
  // The total has to be a constant of its own, since it is the array size of kNameText and must be
  // known before that array can be filled.
  size_t n = 0;
  for (const TDataFormatRow& r : kDataFormatRows) n += r.Name.size();
  return n;
}();
// The names follow each other in row order with no separator or terminator. DataFormatNames cuts
// them apart again by walking the same rows with the same lengths, so the two loops must keep the
// same order.
constexpr std::array<char16_t, kNameUnits> kNameText = [] {
  std::array<char16_t, kNameUnits> a{};
  size_t at = 0;
  for (const TDataFormatRow& r : kDataFormatRows)
    for (char c : r.Name) a[at++] = static_cast<char16_t>(c);
  return a;
}();

// Kept private and in UTF-8; callers get the text through DataFormatDescription, which handles the
// range check, the fallback and the conversion.
constexpr std::array<std::string_view, kDataFormatCount> kDataFormatDescriptionsUtf8 =
    Column<std::string_view>([](const TDataFormatRow& r) { return r.Description; });

}  // namespace

// The extern declaration in the header gives this constant external linkage; a constexpr variable
// without one would be local to this source file. The same holds for the three public tables
// below.
constexpr std::array<std::string_view, kDataFormatCount> DataFormatNamesUTF8 =
    Column<std::string_view>([](const TDataFormatRow& r) { return r.Name; });

// Each view points into kNameText, which has static storage, so the views stay valid for the whole
// run. They aren't null-terminated: the characters after "bytes" are those of "utf8", so always
// use the view's size.
constexpr std::array<std::u16string_view, kDataFormatCount> DataFormatNames = [] {
  std::array<std::u16string_view, kDataFormatCount> a{};
  size_t at = 0;
  for (const TDataFormatRow& r : kDataFormatRows) {
    // Traced from the top: "bytes" takes units 0 to 4, "utf8" 5 to 8, rows 2 and 3 are empty and
    // take none, and "utf32le" starts at 9.
    a[r.Number] = std::u16string_view(kNameText.data() + at, r.Name.size());
    at += r.Name.size();
  }
  return a;
}();

// These views point straight at the u"" literals of the rows, so unlike the short names they need
// no widened copy.
constexpr std::array<std::u16string_view, kDataFormatCount> DataFormatLabels =
    Column<std::u16string_view>([](const TDataFormatRow& r) { return r.Label; });

// Not a one-to-one mapping: 2 and 6 both hold 1200, and CodePageToDataFormat turns 1200 back into
// 6 only. 54 holds 1006, which has no way back at all.
constexpr std::array<uint16_t, kDataFormatCount> DataFormatCodePages =
    Column<uint16_t>([](const TDataFormatRow& r) { return r.CodePage; });

// The three defaults have constant initializers, so a static initializer elsewhere that runs
// before kDefaultsInitialized reads Windows 1252 instead of 0, which would mean dfBytes. They are
// plain variables without a lock, so InitDefaultDataFormats must not run while other threads read
// them.
TVQEditDataFormat DefaultDataFormat = dfWin1252;
TVQEditDataFormat AnsiDataFormat = dfWin1252;
TVQEditDataFormat SingleByteDataFormat = dfWin1252;

namespace {
// Defaults follow the process locale unless a program or test chooses another code page.
const bool kDefaultsInitialized = (InitDefaultDataFormats(plat::SystemAnsiCodePage()), true);

// The ANSI code pages whose format becomes the default; any other (1252 and 0 included) gives Windows 1252.
constexpr uint16_t kDefaultAnsiCodePages[] = {874, 932, 936, 949, 950, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258};
}  // namespace

// Takes an int and tests the range before indexing, so values from outside, negative ones
// included, can be passed unchecked.
bool IsNamedDataFormat(int format) {
  return format >= 0 && format < kDataFormatCount && !DataFormatLabels[format].empty();
}

// The locale is asked on each call and nothing is cached, so the answer follows the current locale
// and the current DefaultDataFormat. The cast gives both branches the same type, which keeps the
// result from being promoted to int.
TVQEditDataFormat NewTextFileDataFormat() {
  return plat::LocaleCharsetIsUtf8(plat::CurrentCtypeLocaleName()) ? TVQEditDataFormat(dfUtf8) : DefaultDataFormat;
}

// Works on a local value and assigns the globals at the end. With 874 all three become 17; with
// 949 the first two become 101 and SingleByteDataFormat stays at 10, because a double-byte format
// has no 256-entry table.
void InitDefaultDataFormats(int ansiCodePage) {
  TVQEditDataFormat f = dfWin1252;
  // The list is a filter: 65001 or 437 would convert, but must leave 1252 as the default. The
  // comparison is made on the int, so 66786 isn't cut to 16 bits and mistaken for 1250. Every
  // listed page has a format, so the conversion's result needs no check.
  for (uint16_t codePage : kDefaultAnsiCodePages)
    if (ansiCodePage == codePage) CodePageToDataFormat(codePage, f);
  DefaultDataFormat = f;
  AnsiDataFormat = f;
  // Keeps the promise that this default is always a one-byte-per-character format, which the 20127
  // case of CodePageToDataFormat passes on.
  SingleByteDataFormat = SingleByteDataFormats.Contains(f) ? f : TVQEditDataFormat{dfWin1252};
}

// The empty name is kept out of the search because unassigned numbers have empty names: it would
// match 229, the first gap below 230. Matching goes by the stored short name, not the label, so
// "mac-gurmukhi" gives 193, the number labelled as Gujarati.
TVQEditDataFormat DataFormatFromName(std::u16string_view name) {
  if (!name.empty())
    for (int f = kDataFormatCount - 1; f >= 0; --f)
      if (DataFormatNames[f] == name) return static_cast<TVQEditDataFormat>(f);
  throw Exception(std::u16string(name) + u" is not a valid data format");
}

// An out-of-range number and one with an empty text get the same answer, so a result of "Unknown
// encoding" doesn't prove that the number is unassigned.
std::u16string DataFormatDescription(int format) {
  if (format < 0 || format >= kDataFormatCount || kDataFormatDescriptionsUtf8[format].empty())
    return u"Unknown encoding";
  // Needs a real conversion, not the byte-by-byte widening used for names, since the text for
  // Kamenicky holds a non-ASCII letter.
  return plat::Utf8ToUtf16(kDataFormatDescriptionsUtf8[format]);
}

bool CodePageToDataFormat(uint16_t codePage, TVQEditDataFormat& format) {
  // -1 marks "not found", since 0 is a valid format (dfBytes). An int also leaves room for the
  // sums in the default branch.
  int f = -1;
  switch (codePage) {
    case 37: f = dfEbcdic037; break;
    case 500: f = dfEbcdic500; break;
    case 875: f = dfEbcdic875; break;
    case 1026: f = dfEbcdic1026; break;
    case 20424: f = dfEbcdic424; break;
    case 437: f = dfDos437; break;
    case 737: f = dfDos737; break;
    case 775: f = dfDos775; break;
    case 850: f = dfDos850; break;
    case 852: f = dfDos852; break;
    case 855: f = dfDos855; break;
    case 857: f = dfDos857; break;
    // Listed by itself because the run from 860 stops at 866: its offset of 9 would give 49, which
    // is dfKoi8U, instead of 47.
    case 869: f = dfDos869; break;
    case 874: f = dfWin874; break;
    case 932: f = dfWin932; break;
    case 949: f = dfWin949; break;
    case 936: f = dfWin936; break;
    case 950: f = dfWin950; break;
    case 1200: f = dfUtf16LE; break;
    case 1201: f = dfUtf16BE; break;
    case 12000: f = dfUtf32LE; break;
    case 12001: f = dfUtf32BE; break;
    case 65001: f = dfUtf8; break;
    case 65000: f = dfUtf7; break;
    // Depends on state: after InitDefaultDataFormats(1251) the answer is 9, after 932 it is 10.
    case 20127: f = SingleByteDataFormat; break;
    case 20866: f = dfKoi8R; break;
    case 21866: f = dfKoi8U; break;
    // Where two code pages share a format, the way back through DataFormatCodePages gives only one
    // of them: 51932 becomes 104, and 104 gives 20932.
    case 20932:
    case 51932: f = dfEucJp; break;
    case 20949:
    case 51949: f = dfEucKr; break;
    case 20936:
    case 51936: f = dfEucCn; break;
    case 51950: f = dfEucTw; break;
    case 57002: f = dfIsciiDev; break;
    case 57003:
    case 57006: f = dfIsciiBng; break;
    case 57004: f = dfIsciiTml; break;
    case 57005: f = dfIsciiTlg; break;
    case 57007: f = dfIsciiOri; break;
    case 57008: f = dfIsciiKnd; break;
    case 57009: f = dfIsciiMlm; break;
    case 57010: f = dfIsciiGjr; break;
    case 57011: f = dfIsciiPnj; break;
    case 10000: f = dfMacRoman; break;
    case 10001: f = dfMacJapanese; break;
    case 10002: f = dfMacChineseTrad; break;
    case 10003: f = dfMacKorean; break;
    case 10004: f = dfMacArabic; break;
    case 10005: f = dfMacHebrew; break;
    case 10006: f = dfMacGreek; break;
    case 10007:
    case 10017: f = dfMacCyrillic; break;
    case 10008: f = dfMacChineseSimp; break;
    case 10010: f = dfMacRomanian; break;
    case 10021: f = dfMacThai; break;
    case 10029: f = dfMacCe; break;
    case 10079: f = dfMacIcelandic; break;
    case 10081: f = dfMacTurkish; break;
    case 10082: f = dfMacCroatian; break;
    // Runs where code pages and format numbers rise in step, so an offset is enough: 864 gives 40
    // + 4 = 44 and 28605 gives 29 + 2 = 31. This relies on the enum values staying consecutive
    // within each run. ISO-8859 is split in two because 28602 has no format; a single run would
    // shift the later parts by one.
    default:
      if (codePage >= 860 && codePage <= 866)
        f = dfDos860 + (codePage - 860);
      else if (codePage >= 1250 && codePage <= 1258)
        f = dfWin1250 + (codePage - 1250);
      else if (codePage >= 28591 && codePage <= 28601)
        f = dfIso8859_1 + (codePage - 28591);
      else if (codePage >= 28603 && codePage <= 28606)
        f = dfIso8859_13 + (codePage - 28603);
      break;
  }
  // Returns before the output is written, so a caller can preset a fallback, as
  // InitDefaultDataFormats does with dfWin1252.
  if (f < 0) return false;
  format = static_cast<TVQEditDataFormat>(f);
  return true;
}
