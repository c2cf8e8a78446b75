// The registry of data formats: every text encoding the system reads or writes, by number.
//
// The numbers are a stored vocabulary (one byte in clipboard and header-file records, a decimal in the
// preferences, the short name in every XML file); none of them may change. The registry converts no text:
// decoders and encoders per format live with the code pages and the text buffers.
//
// All tables are constant-initialized, so they can be read from any thread and from static initializers.
// The three default formats are set once at start-up from the user's ANSI code page and only read after.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

using TVQEditDataFormat = uint8_t;

constexpr int kDataFormatCount = 231;  // numbers 0..230

// The numbers by name: the short name of each format (193 to 196 after their labels, since their short names run
// one place behind). Numbers without a row are unassigned. The values are stored: never renumber.
enum TDataFormatNumber : TVQEditDataFormat {
  dfBytes = 0,
  dfUtf8 = 1,
  dfUtf32LE = 4,
  dfUtf32BE = 5,
  dfUtf16LE = 6,
  dfUtf16BE = 7,
  dfWin1250 = 8,
  dfWin1251 = 9,
  dfWin1252 = 10,
  dfWin1253 = 11,
  dfWin1254 = 12,
  dfWin1255 = 13,
  dfWin1256 = 14,
  dfWin1257 = 15,
  dfWin1258 = 16,
  dfWin874 = 17,
  dfIso8859_1 = 18,
  dfIso8859_2 = 19,
  dfIso8859_3 = 20,
  dfIso8859_4 = 21,
  dfIso8859_5 = 22,
  dfIso8859_6 = 23,
  dfIso8859_7 = 24,
  dfIso8859_8 = 25,
  dfIso8859_9 = 26,
  dfIso8859_10 = 27,
  dfIso8859_11 = 28,
  dfIso8859_13 = 29,
  dfIso8859_14 = 30,
  dfIso8859_15 = 31,
  dfIso8859_16 = 32,
  dfDos437 = 33,
  dfDos737 = 34,
  dfDos775 = 35,
  dfDos850 = 36,
  dfDos852 = 37,
  dfDos855 = 38,
  dfDos857 = 39,
  dfDos860 = 40,
  dfDos861 = 41,
  dfDos862 = 42,
  dfDos863 = 43,
  dfDos864 = 44,
  dfDos865 = 45,
  dfDos866 = 46,
  dfDos869 = 47,
  dfKoi8R = 48,
  dfKoi8U = 49,
  dfEbcdic037 = 50,
  dfEbcdic424 = 51,
  dfEbcdic500 = 52,
  dfEbcdic875 = 53,
  dfEbcdic1026 = 55,
  dfIso10585 = 60,
  dfArmscii7 = 61,
  dfArmscii8 = 62,
  dfArmscii8A = 63,
  dfGeostd8 = 64,
  dfIsiri3342 = 65,
  dfKamenicky = 66,
  dfKz1048 = 67,
  dfMazovia = 68,
  dfMik = 69,
  dfPtcp154 = 70,
  dfTcvn = 71,
  dfViscii = 72,
  dfVps = 73,
  dfYusciiCyr = 74,
  dfYusciiLat = 75,
  dfAscii = 99,
  dfWin932 = 100,
  dfWin949 = 101,
  dfWin936 = 102,
  dfWin950 = 103,
  dfEucJp = 104,
  dfEucJp212 = 105,
  dfEucKr = 106,
  dfEucCn = 107,
  dfEucTw = 108,
  dfCesu8 = 130,
  dfUffff = 140,
  dfNcrHex = 141,
  dfNcrDec = 142,
  dfHtmlEntities = 143,
  dfIsciiDev = 150,
  dfIsciiBng = 151,
  dfIsciiPnj = 152,
  dfIsciiGjr = 153,
  dfIsciiOri = 154,
  dfIsciiTml = 155,
  dfIsciiTlg = 156,
  dfIsciiKnd = 157,
  dfIsciiMlm = 158,
  dfVni = 160,
  dfViqr = 161,
  dfMacArabic = 170,
  dfMacCeltic = 171,
  dfMacCe = 172,
  dfMacCroatian = 173,
  dfMacCyrillic = 174,
  dfMacDingbats = 175,
  dfMacFarsi = 176,
  dfMacGaelic = 177,
  dfMacGreek = 178,
  dfMacHebrew = 179,
  dfMacIcelandic = 180,
  dfMacInuit = 181,
  dfMacRoman = 182,
  dfMacRomanian = 183,
  dfMacSymbol = 184,
  dfMacThai = 185,
  dfMacTurkish = 186,
  dfMacChineseSimp = 190,
  dfMacChineseTrad = 191,
  dfMacDevanagari = 192,
  dfMacGujarati = 193,
  dfMacGurmukhi = 194,
  dfMacJapanese = 195,
  dfMacKorean = 196,
  dfUtf7 = 200,
  dfIso2022Jp = 210,
  dfIso2022Jp1 = 211,
  dfIso2022Jp2 = 212,
  dfIso2022Jp3 = 213,
  dfIso2022Jp2004 = 214,
  dfIso2022Kr = 215,
  dfIso2022Cn = 216,
  dfIso2022CnExt = 217,
  dfHz = 218,
  dfTscii = 230,
};

// A constant set over the numbers 0..230.
class TDataFormatSet {
 public:
  struct Range {
    int first, last;
  };
  constexpr TDataFormatSet(std::initializer_list<Range> ranges) {
    for (const Range& r : ranges)
      for (int f = r.first; f <= r.last; ++f) bits_[f >> 6] |= uint64_t{1} << (f & 63);
  }
  constexpr bool Contains(int format) const {
    return format >= 0 && format < kDataFormatCount && (bits_[format >> 6] >> (format & 63)) & 1;
  }

 private:
  uint64_t bits_[4] = {};
};

// The registry's columns, indexed by number and derived from one table of rows (VQEditDataFormats.cpp).
// Short names as stored in XML files and given on the command line ("" for unnamed numbers).
extern const std::array<std::u16string_view, kDataFormatCount> DataFormatNames;
// The same short names as UTF-8 bytes, for writers that emit UTF-8 directly.
extern const std::array<std::string_view, kDataFormatCount> DataFormatNamesUTF8;
// Short labels ("Windows 1252", "UTF-16 LE"); "" for unnamed numbers.
extern const std::array<std::u16string_view, kDataFormatCount> DataFormatLabels;
// The Windows code page of each number (0 where there is none); RTF output and tagged byte strings use it.
extern const std::array<uint16_t, kDataFormatCount> DataFormatCodePages;

// The classifying sets.
// One byte per character through a 256-entry table.
inline constexpr TDataFormatSet SingleByteDataFormats = {
    {dfWin1250, dfEbcdic875}, {dfEbcdic1026, dfEbcdic1026}, {dfArmscii8, dfVps}, {dfMacArabic, dfMacTurkish}};
// Every Unicode character can be written in them (saving with a signature is offered for these).
inline constexpr TDataFormatSet UnicodeDataFormats = {
    {dfUtf8, dfUtf8}, {dfUtf32LE, dfUtf16BE}, {dfUffff, dfHtmlEntities}};
// ASCII characters are written as their own single bytes.
inline constexpr TDataFormatSet AsciiCompatibleDataFormats = {{dfUtf8, dfUtf8},
                                                              {dfWin1250, dfKoi8U},
                                                              {dfArmscii8, dfMik},
                                                              {dfAscii, dfWin950},
                                                              {dfIsciiDev, dfIsciiMlm},
                                                              {dfMacArabic, dfMacTurkish},
                                                              {dfMacChineseSimp, dfMacKorean}};
inline constexpr TDataFormatSet EbcdicDataFormats = {{dfEbcdic037, dfEbcdic875}, {dfEbcdic1026, dfEbcdic1026}};
// Held, read and edited directly by the text buffers, character by character.
inline constexpr TDataFormatSet StatelessDataFormats = {{dfBytes, dfUtf8},
                                                        {dfUtf32LE, dfEbcdic875},
                                                        {dfEbcdic1026, dfEbcdic1026},
                                                        {dfIso10585, dfYusciiLat},
                                                        {dfAscii, dfEucTw},
                                                        {dfUffff, dfHtmlEntities},
                                                        {dfIsciiDev, dfIsciiMlm},
                                                        {dfVni, dfViqr},
                                                        {dfMacArabic, dfMacTurkish},
                                                        {dfMacChineseSimp, dfMacKorean}};
// The encoder carries a state (shift sequences); such text is held in another format and encoded when saved.
inline constexpr TDataFormatSet StatefulDataFormats = {
    {dfUtf7, dfUtf7}, {dfIso2022Jp, dfIso2022Jp2}, {dfIso2022Kr, dfIso2022Cn}, {dfHz, dfHz}, {dfTscii, dfTscii}};

// The families of formats that share reading and writing rules, each defined here once.
// The double-byte code pages: lead bytes followed by a trail byte (Windows 932, 949, 936, 950 and the Mac
// Chinese Traditional and Japanese tables over them).
inline constexpr TDataFormatSet DoubleByteDataFormats = {
    {dfWin932, dfWin950}, {dfMacChineseTrad, dfMacChineseTrad}, {dfMacJapanese, dfMacJapanese}};
// EUC: up to three (EUC-JP-212) or four (EUC-TW) bytes per character.
inline constexpr TDataFormatSet EucDataFormats = {{dfEucJp, dfEucTw}};
// Every multi-byte CJK format: the double-byte ones, EUC, Mac Chinese Simplified and Mac Korean.
inline constexpr TDataFormatSet MultiByteDataFormats = {
    {dfWin932, dfEucTw}, {dfMacChineseSimp, dfMacChineseTrad}, {dfMacJapanese, dfMacKorean}};
// ASCII with escapes for every other character (\uFFFF, numeric character references, HTML entities).
inline constexpr TDataFormatSet EscapeDataFormats = {{dfUffff, dfHtmlEntities}};
// ISCII and the Mac Indic code pages, whose characters may take two bytes (a nukta or an explicit halant).
inline constexpr TDataFormatSet IsciiDataFormats = {{dfIsciiDev, dfIsciiMlm}};
inline constexpr TDataFormatSet MacIndicDataFormats = {{dfMacDevanagari, dfMacGurmukhi}};
inline constexpr TDataFormatSet IndicDataFormats = {{dfIsciiDev, dfIsciiMlm}, {dfMacDevanagari, dfMacGurmukhi}};
// The Mac code pages, single- and multi-byte (RTF names their character set "mac").
inline constexpr TDataFormatSet MacDataFormats = {{dfMacArabic, dfMacTurkish}, {dfMacChineseSimp, dfMacKorean}};

// True for the 130 numbers that have a label (and so a place in lists of encodings).
bool IsNamedDataFormat(int format);

// Process-wide defaults, chosen by InitDefaultDataFormats at start-up.
extern TVQEditDataFormat DefaultDataFormat;
extern TVQEditDataFormat AnsiDataFormat;
extern TVQEditDataFormat SingleByteDataFormat;

// Start-up: chooses the three defaults from an ANSI code page (874 -> 17, 932 -> 100, 936 -> 102,
// 949 -> 101, 950 -> 103, 1250..1258 -> 8..16 but 1252; anything else, 0 included, -> 10). The defaults are
// set from the process locale before main; programs and tests call this again with the code page they need.
void InitDefaultDataFormats(int ansiCodePage);

// The format of a new text file written in "the default encoding" (results saved as text, a new file without a
// format of its own): UTF-8 when the process locale's character set is UTF-8, else DefaultDataFormat. Files
// that are read keep DefaultDataFormat.
TVQEditDataFormat NewTextFileDataFormat();

// The number whose short name equals Name exactly (case-sensitive), searching from 230 down, so a name
// held by two numbers gives the higher one ("euc-jp" gives 105). Raises Exception with the message
// Name + " is not a valid data format" when none matches.
TVQEditDataFormat DataFormatFromName(std::u16string_view name);

// The display text ("Windows 1252: Western European"); "Unknown encoding" for numbers without one.
std::u16string DataFormatDescription(int format);

// The format of a Windows code page; false (and Format untouched) for a code page without one.
// 20127 (US-ASCII) gives the current SingleByteDataFormat.
bool CodePageToDataFormat(uint16_t codePage, TVQEditDataFormat& format);
