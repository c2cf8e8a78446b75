// Complex-script code pages: ISCII (formats 150 to 158), TSCII (230) and VIQR (161).
//
// In these formats one character may take several bytes, or one byte may stand for several characters, so
// they cannot be read through a plain 256-entry table. This unit holds the per-character building blocks
// that the text buffers drive: byte decoders, character encoders, and the constant tables shared with the
// buffers' readers. The sequences around a single character (ISCII nukta and halant pairs, OM, the
// Gurmukhi addak, VIQR escapes and tone marks) belong to the readers and the format conversion; the
// whole-text helpers at the end of this header implement them once for command-line tools and tests.
//
// Every function keeps no state of its own: the TSCII and VIQR state, Used and First belong to the caller,
// one set per conversion of one text, all 0 at the start. Encoders that meet a code unit without a form
// write "?" (kUnmappableByte) and set UnmappableCharFound; they never clear it. The Mac Indic code pages,
// which share the ISCII layout, are in VQEditMappingsComplexMac.h.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/VQEditDataFormats.h"

// ---------------------------------------------------------------------------------------------------------
// ISCII and the Indic script offset

// The Unicode distance of an Indic format's script from Devanagari: (format - 150) * 128 for ISCII 150 to
// 158 (0 Devanagari ... 1024 Malayalam); 0 for Mac Devanagari (192), 384 for Mac Gujarati (193), 256 for
// Mac Gurmukhi (194). Any other format gives 0.
constexpr uint16_t IndicScriptOffset(TVQEditDataFormat format) {
  if (IsciiDataFormats.Contains(format)) return static_cast<uint16_t>((format - dfIsciiDev) * 128);
  if (format == dfMacGujarati) return 384;
  if (format == dfMacGurmukhi) return 256;
  return 0;
}

// True for the two Gurmukhi formats (ISCII 152, Mac 194), whose readers apply the tippi, RRA and addak rules.
constexpr bool IsGurmukhiIndicFormat(TVQEditDataFormat format) {
  return format == dfIsciiPnj || format == dfMacGurmukhi;
}

// Bytes with a meaning of their own in the Indic readers.
constexpr uint8_t kISCIICandrabindu = 0xA1;
constexpr uint8_t kISCIIAnusvara = 0xA2;
constexpr uint8_t kISCIIHalant = 0xE8;
constexpr uint8_t kISCIINukta = 0xE9;
// The consonants 0xB3 (KA) to 0xD9 (INV included, as the Gurmukhi rules count it).
constexpr bool IsISCIIConsonant(uint8_t b) { return b >= 0xB3 && b <= 0xD9; }

// One ISCII byte as a code unit of the script at Offset. Bytes below 0xA1, 0xEB to 0xF0 (ATR and EXT
// included: the format fixes the script, nothing switches it) and 0xFB to 0xFF give their own value;
// 0xD9 (INV) gives U+00A0 and 0xEA U+0964 in every script; every other byte gives its Devanagari value
// plus Offset.
char16_t DecodeISCII(uint8_t b, uint16_t offset);

// The ISCII byte of a code unit, the same for all nine scripts: a letter of any Indic block from Bengali
// to Malayalam gives the byte of its Devanagari counterpart. U+0A70 (tippi) gives 0xA2; U+0A71 to U+0A7F,
// U+0080 to U+009F and the Devanagari letters without a byte (U+0950, U+0960 ...) give 63 with the flag.
// The two-byte forms (OM, Gurmukhi RRA, addak) are the conversion's, not this function's.
uint8_t EncodeISCII(char16_t u);

// ---------------------------------------------------------------------------------------------------------
// TSCII

// One code point of the expansion of TSCII byte B. State 0 is idle; the caller keeps B and calls again
// while State is not 0 afterwards: 1 to 3 walk through a byte of two to four code points, 4 to 6 deliver
// the virama, U or UU sign that follows a consonant (whatever B is then). Bytes below 0x80, 0xA0, 0xA9,
// 0xAA and 0xFF give their own value.
char16_t DecodeTSCII(uint8_t b, int32_t& state);

// Decodes a prefix vowel byte 0xA6 to 0xA8 with the byte Next after it and the byte After after that (255
// at the end of the data); TSCII writes the vowel sign before the consonant, Unicode after it.
//  1: Next is itself a byte of several code points: First is Prefix's plain vowel sign, Sign is untouched;
//     the reader goes on with Next as a new byte.
//  2: First is Next's code point, Sign the vowel sign; Prefix and Next are consumed, After is not.
//  3: a two-part vowel (0xA6 ... 0xA1 = U+0BCA, 0xA6 ... 0xAA = U+0BCC, 0xA7 ... 0xA1 = U+0BCB): all three
//     bytes are consumed.
int DecodeTSCIIPrefixVowel(uint8_t prefix, uint8_t next, uint8_t after, char16_t& sign, char16_t& first);

// The TSCII byte for the code unit Cur, looking ahead at Next1 to Next3 (0xFFFF beyond the end of the
// text: no Tamil rule matches it, so a real U+FFFF ahead is treated alike). Used says how many code units
// the byte covers (1 to 4); 0 means the byte was the prefix of a reordered vowel and the same window is to
// be encoded again with the new State (7 after a prefix byte, 8 after the consonant of a two-part vowel).
// A code unit without a byte, Cur = U+FFFF included, gives 63 with the flag and Used 1.
uint8_t EncodeTSCII(char16_t cur, char16_t next1, char16_t next2, int32_t& used, int32_t& state, char16_t next3);

// Writes a whole text as TSCII. Next() yields the text's code units one by one and std::nullopt after the
// last; Put(uint8_t) receives the bytes. The end of the text is out of band, so a U+FFFF inside the text
// does not end the output: it is written as "?" with the flag and the text goes on. The window of four
// code units moves on by Used; after a byte that used all four the state starts again at 0.
template <class NextUnit, class PutByte>
void WriteTSCII(NextUnit&& next, PutByte&& put) {
  std::array<char16_t, 4> window;
  int have = 0;  // code units of the text in the window; the rest is 0xFFFF padding
  bool ended = false;
  auto refill = [&] {
    while (have < 4 && !ended) {
      std::optional<char16_t> c = next();
      if (c)
        window[have++] = *c;
      else
        ended = true;
    }
    for (int i = have; i < 4; ++i) window[i] = 0xFFFF;
  };
  refill();
  int32_t state = 0;
  int repeats = 0;  // consecutive Used 0 results; the encoder needs at most two before it moves on
  while (have > 0) {
    int32_t used = 0;
    put(EncodeTSCII(window[0], window[1], window[2], used, state, window[3]));
    if (used == 0) {
      ++repeats;
      assert(repeats <= 2 && "EncodeTSCII must move on after a prefix and a consonant");
      continue;
    }
    repeats = 0;
    assert(used <= have && "EncodeTSCII covers only code units of the text");
    for (int i = used; i < 4; ++i) window[i - used] = window[i];
    have -= used;
    if (used == 4) state = 0;
    refill();
  }
}

// Reads TSCII text from its start, one code unit per call, with the prefix vowels put after their
// consonants. Source needs bool HasByte() const, uint8_t Fetch() (read and advance) and void Unread()
// (step back over the byte just fetched). A byte can stand for up to four code units, so the caller reads
// on while Source has bytes or HasPending() holds: the last byte of the data may still owe code units.
class TTSCIIReader {
 public:
  bool HasPending() const { return hasPending_ || state_ != 0; }

  template <class Source>
  char16_t Next(Source& src) {
    if (hasPending_) {
      hasPending_ = false;
      return pending_;
    }
    if (state_ != 0) return DecodeTSCII(current_, state_);
    assert(src.HasByte() && "TTSCIIReader::Next called after the end of the data");
    current_ = src.Fetch();
    if (current_ >= 0xA6 && current_ <= 0xA8 && src.HasByte()) {
      uint8_t next = src.Fetch();
      bool afterRead = src.HasByte();
      uint8_t after = afterRead ? src.Fetch() : 255;
      char16_t sign = 0, first = 0;
      switch (DecodeTSCIIPrefixVowel(current_, next, after, sign, first)) {
        case 3: break;
        case 2:
          if (afterRead) src.Unread();
          break;
        default:  // 1: Next starts a character of its own
          if (afterRead) src.Unread();
          src.Unread();
          return first;
      }
      pending_ = sign;
      hasPending_ = true;
      return first;
    }
    return DecodeTSCII(current_, state_);
  }

 private:
  int32_t state_ = 0;  // DecodeTSCII's state for current_
  uint8_t current_ = 0;
  char16_t pending_ = 0;  // the vowel sign owed after a reordered consonant
  bool hasPending_ = false;
};

// ---------------------------------------------------------------------------------------------------------
// VIQR

// A constant set of byte values.
struct TByteSet256 {
  std::array<uint64_t, 4> bits{};
  constexpr bool Contains(uint8_t b) const { return (bits[b >> 6] >> (b & 63)) & 1; }
};

// Per byte: the first column of the letter's row in VIQRComposition (A 0, E 23, I 46, O 69, U 92, Y 115,
// a 138, e 161, i 184, o 207, u 230, y 253), -1 for every other byte.
extern const std::array<int32_t, 256> VIQRLetterIndex;
// Per byte: the column offset of a first mark (' 0, ( 1, ^ 7, . 13, ` 14, ? 15, + 16, ~ 22), else -1.
extern const std::array<int32_t, 256> VIQRFirstMark;
// Per byte: the column offset of a tone mark after a vowel mark (' 1, . 2, ` 3, ? 4, ~ 5), else -1.
extern const std::array<int32_t, 256> VIQRSecondMark;
// The first marks after which a tone mark may follow: ( + ^.
extern const TByteSet256 VIQRMarkTakesSecond;
// 12 letters x 23 columns; column = first-mark value + second-mark value. 0xFFFD where the letter with
// those marks is not Vietnamese (I with breve, a with horn ...).
extern const std::array<uint16_t, 276> VIQRComposition;

// The VIQR form of U in one to three characters, First then Second then Third; the result is their count.
// First must hold the First of the previous call on entry (0 at the start). Below U+00C0, U is written as
// itself, except that a mark character after a letter is escaped with "\" once State is 1. From U+00C0 on
// State becomes 1: a Vietnamese letter is written as letter, vowel mark, tone mark; U+0110 and U+0111 as DD
// and dd; other code units up to U+00FF as themselves; anything else as "?" with the flag.
int EncodeVIQR(char16_t u, char& first, char& second, int32_t& state, char& third);

// ---------------------------------------------------------------------------------------------------------
// One code unit at a time

// Encodes a text into ISCII (150 to 158), Mac Indic (192 to 194) or VIQR (161) as it arrives, code unit by
// code unit, with the rules around the per-character routines: OM (U+0950, U+0AD0) as A1 E9, Gurmukhi RRA as
// BF E9, the addak (U+0A71) as the byte x of the next code unit written x E8 x, and VIQR with one State and
// First for the text. The addak writes nothing until its next code unit arrives; Finish writes "?" with the
// flag when the text ends after it. One encoder serves one text.
class TComplexCharEncoder {
 public:
  // The most bytes one Put or Finish writes.
  static constexpr int kMaxBytes = 3;

  // Format must be 150 to 158, 161 or 192 to 194.
  explicit TComplexCharEncoder(TVQEditDataFormat format);
  // Writes the bytes that code unit u completes into out (room for kMaxBytes) and returns their count.
  int Put(char16_t u, uint8_t* out);
  // The end of the text.
  int Finish(uint8_t* out);

 private:
  TVQEditDataFormat format_;
  bool addak_ = false;  // an addak waits for its consonant
  char viqrFirst_ = 0;
  int32_t viqrState_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Whole texts (command-line tools and tests)

// True for the formats this unit and the Mac Indic unit serve: 150 to 158, 161, 192 to 194 and 230.
constexpr bool IsComplexDataFormat(int format) {
  return IndicDataFormats.Contains(format) || format == dfViqr || format == dfTscii;
}

// Decodes a whole text as the program reads it: ISCII and Mac Indic with their two-byte signs, halant
// runs and Gurmukhi rules; TSCII from its start with the prefix vowels reordered; VIQR with its letters,
// marks and escapes (the last byte of the data through Windows 1252). Format must be a complex format.
std::u16string DecodeComplexString(TVQEditDataFormat format, std::string_view bytes);

// Encodes a whole text as the format conversion writes it: ISCII and Mac Indic with OM as A1 E9, Gurmukhi
// RRA as BF E9 and the addak as the doubled next consonant with a halant between; TSCII through
// WriteTSCII; VIQR with one State and First for the text. Unmappable code units become "?" and set
// UnmappableCharFound. Format must be a complex format.
std::string EncodeComplexString(TVQEditDataFormat format, std::u16string_view text);
