// ISCII, TSCII and VIQR: tables and per-character routines, and the whole-text helpers.
//
// The tables are built at compile time from short lists (ISCII byte ranges, the TSCII consonant rows) so
// that each list reads like the code page it describes, and the reverse lookups are derived from the same
// lists rather than written twice. The VIQR composition table is generated (tools/gen_viqr_composition.py).
// Everything here is constant data and pure functions: safe from any thread, no allocation per character.
#include "text/VQEditMappingsComplex.h"

#include "text/UnmappableCharFound.h"
#include "text/VQEditMappingsComplexMac.h"

namespace {

uint8_t Unmappable() {
  UnmappableCharFound = true;
  return kUnmappableByte;
}

// ---------------------------------------------------------------------------------------------------------
// ISCII

// The Devanagari value of each ISCII byte that the script offset moves; 0 where the byte gives its own
// value or one of the two unmoved code points (0xD9, 0xEA).
constexpr std::array<uint16_t, 256> kISCIIDevanagari = [] {
  std::array<uint16_t, 256> t{};
  struct Range {
    int first, last;
    uint16_t value;
  };
  constexpr Range ranges[] = {
      {0xA1, 0xA3, 0x0901}, {0xA4, 0xAA, 0x0905}, {0xAB, 0xAD, 0x090E}, {0xAE, 0xAE, 0x090D}, {0xAF, 0xB1, 0x0912},
      {0xB2, 0xB2, 0x0911}, {0xB3, 0xCD, 0x0915}, {0xCE, 0xCE, 0x095F}, {0xCF, 0xD8, 0x0930}, {0xDA, 0xDF, 0x093E},
      {0xE0, 0xE2, 0x0946}, {0xE3, 0xE3, 0x0945}, {0xE4, 0xE6, 0x094A}, {0xE7, 0xE7, 0x0949}, {0xE8, 0xE8, 0x094D},
      {0xE9, 0xE9, 0x093C}, {0xF1, 0xFA, 0x0966},
  };
  for (const Range& r : ranges)
    for (int b = r.first; b <= r.last; ++b) t[b] = static_cast<uint16_t>(r.value + (b - r.first));
  return t;
}();

constexpr uint8_t kISCIIInv = 0xD9;    // decodes to U+00A0 in every script
constexpr uint8_t kISCIIDanda = 0xEA;  // decodes to U+0964 in every script

// The byte of each code point of U+0900 to U+097F, 0 for none.
constexpr std::array<uint8_t, 128> kISCIIReverse = [] {
  std::array<uint8_t, 128> t{};
  for (int b = 0; b < 256; ++b)
    if (kISCIIDevanagari[b] != 0) t[kISCIIDevanagari[b] - 0x0900] = static_cast<uint8_t>(b);
  t[0x0964 - 0x0900] = kISCIIDanda;
  return t;
}();

// ---------------------------------------------------------------------------------------------------------
// TSCII

constexpr char16_t kVirama = 0x0BCD, kSignI = 0x0BBF, kSignII = 0x0BC0, kSignU = 0x0BC1, kSignUU = 0x0BC2;
constexpr char16_t kKA = 0x0B95, kTTA = 0x0B9F, kRA = 0x0BB0, kSHA = 0x0BB6, kSSA = 0x0BB7, kSA = 0x0BB8;

// A consonant with its bytes: alone, with U, with UU, with virama (0 where TSCII has no such byte).
struct TTamilConsonant {
  char16_t unit;
  uint8_t plain, u, uu, virama;
};

// The eighteen consonants in the order of bytes 0xB8 to 0xC9, then JA, SSA, SA and HA (0x83 to 0x86).
// The U and UU bytes run in this order too, skipping NGA and NYA, whose forms are 0x99 to 0x9C.
constexpr TTamilConsonant kConsonants[22] = {
    {0x0B95, 0xB8, 0xCC, 0xDC, 0xEC},  // KA
    {0x0B99, 0xB9, 0x99, 0x9B, 0xED},  // NGA
    {0x0B9A, 0xBA, 0xCD, 0xDD, 0xEE},  // CA
    {0x0B9E, 0xBB, 0x9A, 0x9C, 0xEF},  // NYA
    {0x0B9F, 0xBC, 0xCE, 0xDE, 0xF0},  // TTA
    {0x0BA3, 0xBD, 0xCF, 0xDF, 0xF1},  // NNA
    {0x0BA4, 0xBE, 0xD0, 0xE0, 0xF2},  // TA
    {0x0BA8, 0xBF, 0xD1, 0xE1, 0xF3},  // NA
    {0x0BAA, 0xC0, 0xD2, 0xE2, 0xF4},  // PA
    {0x0BAE, 0xC1, 0xD3, 0xE3, 0xF5},  // MA
    {0x0BAF, 0xC2, 0xD4, 0xE4, 0xF6},  // YA
    {0x0BB0, 0xC3, 0xD5, 0xE5, 0xF7},  // RA
    {0x0BB2, 0xC4, 0xD6, 0xE6, 0xF8},  // LA
    {0x0BB5, 0xC5, 0xD7, 0xE7, 0xF9},  // VA
    {0x0BB4, 0xC6, 0xD8, 0xE8, 0xFA},  // LLLA
    {0x0BB3, 0xC7, 0xD9, 0xE9, 0xFB},  // LLA
    {0x0BB1, 0xC8, 0xDA, 0xEA, 0xFC},  // RRA
    {0x0BA9, 0xC9, 0xDB, 0xEB, 0xFD},  // NNNA
    {0x0B9C, 0x83, 0, 0, 0x88},        // JA
    {0x0BB7, 0x84, 0, 0, 0x89},        // SSA
    {0x0BB8, 0x85, 0, 0, 0x8A},        // SA
    {0x0BB9, 0x86, 0, 0, 0x8B},        // HA
};

// The index into kConsonants of each code point of U+0B95 to U+0BB9, -1 for the others.
constexpr std::array<int8_t, 0x0BB9 - 0x0B95 + 1> kConsonantIndex = [] {
  std::array<int8_t, 0x0BB9 - 0x0B95 + 1> t{};
  for (auto& i : t) i = -1;
  for (int i = 0; i < 22; ++i) t[kConsonants[i].unit - 0x0B95] = static_cast<int8_t>(i);
  return t;
}();

int ConsonantIndex(char16_t u) { return u >= 0x0B95 && u <= 0x0BB9 ? kConsonantIndex[u - 0x0B95] : -1; }

// What one TSCII byte decodes to: Count code points, or one consonant followed by a pending sign (Pending
// is the decoder state that delivers it: 4 virama, 5 U, 6 UU).
struct TTSCIIByte {
  char16_t units[4];
  uint8_t count;
  uint8_t pending;
};

constexpr std::array<TTSCIIByte, 256> kTSCII = [] {
  std::array<TTSCIIByte, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = {{static_cast<char16_t>(b)}, 1, 0};
  auto one = [&](int b, char16_t u) { t[b] = {{u}, 1, 0}; };
  auto run = [&](int first, int last, char16_t u) {
    for (int b = first; b <= last; ++b) one(b, static_cast<char16_t>(u + (b - first)));
  };
  run(0x80, 0x81, 0x0BE6);                          // digits zero, one
  t[0x82] = {{kSHA, kVirama, kRA, kSignII}, 4, 0};  // SRI
  t[0x87] = {{kKA, kVirama, kSSA}, 3, 0};           // KSSA
  t[0x8C] = {{kKA, kVirama, kSSA, kVirama}, 4, 0};
  run(0x8D, 0x90, 0x0BE8);  // digits two to five
  one(0x91, 0x2018);
  one(0x92, 0x2019);
  one(0x93, 0x201C);
  one(0x94, 0x201D);
  run(0x95, 0x98, 0x0BEC);  // digits six to nine
  run(0x9D, 0x9F, 0x0BF0);  // ten, hundred, thousand
  run(0xA1, 0xA5, 0x0BBE);  // vowel signs AA to UU
  run(0xA6, 0xA8, 0x0BC6);  // vowel signs E, EE, AI (written before the consonant)
  run(0xAB, 0xB0, 0x0B85);  // independent vowels
  run(0xB1, 0xB3, 0x0B8E);
  run(0xB4, 0xB6, 0x0B92);
  one(0xB7, 0x0B83);  // visarga
  t[0xCA] = {{kTTA, kSignI}, 2, 0};
  t[0xCB] = {{kTTA, kSignII}, 2, 0};
  one(0xFE, 0x0B87);  // a second byte for I (as 0xAD)
  for (const TTamilConsonant& c : kConsonants) {
    one(c.plain, c.unit);
    if (c.u) t[c.u] = {{c.unit}, 1, 5};
    if (c.uu) t[c.uu] = {{c.unit}, 1, 6};
    t[c.virama] = {{c.unit}, 1, 4};
  }
  return t;
}();

// The byte of each code point of U+0B80 to U+0BFF that one byte decodes to alone, 0 for none. Where two
// bytes give the same code point the higher wins, so U+0B87 is written as 0xFE.
constexpr std::array<uint8_t, 128> kTSCIIReverse = [] {
  std::array<uint8_t, 128> t{};
  for (int b = 0x80; b < 256; ++b) {
    const TTSCIIByte& e = kTSCII[b];
    if (e.count == 1 && e.pending == 0 && e.units[0] >= 0x0B80 && e.units[0] <= 0x0BFF)
      t[e.units[0] - 0x0B80] = static_cast<uint8_t>(b);
  }
  return t;
}();

// A consonant followed by a prefix vowel sign (U+0BC6 to U+0BC8) or a two-part one (U+0BCA to U+0BCC):
// the prefix byte first (Used 0, State 7), then the consonant, then for the two-part signs the second part.
// A State of 7 or 8 left over from another character is taken as it is.
uint8_t EncodeTSCIIVowelSign(uint8_t consonant, char16_t sign, int32_t& used, int32_t& state) {
  if (sign <= 0x0BC8) {  // U+0BC6 to U+0BC8
    if (state == 7) {
      used = 2;
      state = 0;
      return consonant;
    }
    used = 0;
    state = 7;
    return static_cast<uint8_t>(0xA6 + (sign - 0x0BC6));
  }
  if (state == 7) {
    used = 0;
    state = 8;
    return consonant;
  }
  if (state == 8) {
    used = 2;
    state = 0;
    return sign == 0x0BCC ? 0xAA : 0xA1;
  }
  used = 0;
  state = 7;
  return sign == 0x0BCB ? 0xA7 : 0xA6;
}

// ---------------------------------------------------------------------------------------------------------
// VIQR

constexpr char kVIQRLetters[13] = "AEIOUYaeiouy";
constexpr char kVIQRFirstMarks[9] = "'(^.`?+~";
constexpr int kVIQRFirstMarkValues[8] = {0, 1, 7, 13, 14, 15, 16, 22};
constexpr char kVIQRSecondMarks[6] = "'.`?~";  // values 1 to 5

constexpr std::array<int32_t, 256> MinusOnes() {
  std::array<int32_t, 256> t{};
  for (auto& v : t) v = -1;
  return t;
}

// The reverse of VIQRComposition: for a code unit, 1 + its index in the table, 0 for none. Vietnamese
// letters lie in U+00C0 to U+01B0 and U+1EA0 to U+1EF9.
struct TVIQRReverse {
  std::array<uint16_t, 0x01B0 - 0x00C0 + 1> latin{};
  std::array<uint16_t, 0x1EF9 - 0x1EA0 + 1> extended{};
};

}  // namespace

constexpr std::array<uint16_t, 276> VIQRComposition = {
#include "text/VQEditMappingsComplexData.inc"
};

constexpr std::array<int32_t, 256> VIQRLetterIndex = [] {
  std::array<int32_t, 256> t = MinusOnes();
  for (int i = 0; i < 12; ++i) t[static_cast<uint8_t>(kVIQRLetters[i])] = 23 * i;
  return t;
}();

constexpr std::array<int32_t, 256> VIQRFirstMark = [] {
  std::array<int32_t, 256> t = MinusOnes();
  for (int i = 0; i < 8; ++i) t[static_cast<uint8_t>(kVIQRFirstMarks[i])] = kVIQRFirstMarkValues[i];
  return t;
}();

constexpr std::array<int32_t, 256> VIQRSecondMark = [] {
  std::array<int32_t, 256> t = MinusOnes();
  for (int i = 0; i < 5; ++i) t[static_cast<uint8_t>(kVIQRSecondMarks[i])] = i + 1;
  return t;
}();

constexpr TByteSet256 VIQRMarkTakesSecond = [] {
  TByteSet256 s;
  for (uint8_t b : {'(', '+', '^'}) s.bits[b >> 6] |= uint64_t{1} << (b & 63);
  return s;
}();

namespace {

constexpr TVIQRReverse kVIQRReverse = [] {
  TVIQRReverse r;
  for (int i = 0; i < 276; ++i) {
    uint16_t u = VIQRComposition[i];
    if (u >= 0x00C0 && u <= 0x01B0) r.latin[u - 0x00C0] = static_cast<uint16_t>(i + 1);
    if (u >= 0x1EA0 && u <= 0x1EF9) r.extended[u - 0x1EA0] = static_cast<uint16_t>(i + 1);
  }
  return r;
}();

// The index of U in VIQRComposition, or -1.
int VIQRCompositionIndex(char16_t u) {
  if (u >= 0x00C0 && u <= 0x01B0) return kVIQRReverse.latin[u - 0x00C0] - 1;
  if (u >= 0x1EA0 && u <= 0x1EF9) return kVIQRReverse.extended[u - 0x1EA0] - 1;
  return -1;
}

char VIQRFirstMarkChar(int value) {
  for (int i = 0; i < 8; ++i)
    if (kVIQRFirstMarkValues[i] == value) return kVIQRFirstMarks[i];
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Public routines

char16_t DecodeISCII(uint8_t b, uint16_t offset) {
  if (b == kISCIIInv) return 0x00A0;
  if (b == kISCIIDanda) return 0x0964;
  uint16_t devanagari = kISCIIDevanagari[b];
  return devanagari != 0 ? static_cast<char16_t>(devanagari + offset) : static_cast<char16_t>(b);
}

uint8_t EncodeISCII(char16_t u) {
  if (u <= 0x7F || u == 0xEF || u == 0xF0 || (u >= 0xFB && u <= 0xFF)) return static_cast<uint8_t>(u);
  switch (u) {
    case 0x00A0: return kISCIIInv;
    case 0x200C: return kISCIIHalant;
    case 0x200D: return kISCIINukta;
    case 0x0A70: return kISCIIAnusvara;  // Gurmukhi tippi
    default: break;
  }
  if (u >= 0x0A71 && u <= 0x0A7F) return Unmappable();
  if (u >= 0x0980 && u <= 0x0D7F) u = static_cast<char16_t>(0x0900 + ((u - 0x0900) & 0x7F));
  if (u >= 0x0900 && u <= 0x097F && kISCIIReverse[u - 0x0900] != 0) return kISCIIReverse[u - 0x0900];
  return Unmappable();
}

char16_t DecodeTSCII(uint8_t b, int32_t& state) {
  constexpr char16_t kPendingSigns[3] = {kVirama, kSignU, kSignUU};
  if (state >= 4 && state <= 6) {
    char16_t sign = kPendingSigns[state - 4];
    state = 0;
    return sign;
  }
  const TTSCIIByte& e = kTSCII[b];
  if (e.count > 1) {
    assert(state >= 0 && state < e.count && "DecodeTSCII: state beyond the byte's code points");
    char16_t u = e.units[state];
    state = state + 1 < e.count ? state + 1 : 0;
    return u;
  }
  assert(state == 0 && "DecodeTSCII: a multi-code-point state with another byte");
  state = e.pending;
  return e.units[0];
}

int DecodeTSCIIPrefixVowel(uint8_t prefix, uint8_t next, uint8_t after, char16_t& sign, char16_t& first) {
  assert(prefix >= 0xA6 && prefix <= 0xA8);
  char16_t plainSign = static_cast<char16_t>(0x0BC6 + (prefix - 0xA6));
  int32_t state = 0;
  first = DecodeTSCII(next, state);
  if (state != 0) {
    first = plainSign;
    return 1;
  }
  if (prefix == 0xA6 && after == 0xA1) {
    sign = 0x0BCA;
    return 3;
  }
  if (prefix == 0xA6 && after == 0xAA) {
    sign = 0x0BCC;
    return 3;
  }
  if (prefix == 0xA7 && after == 0xA1) {
    sign = 0x0BCB;
    return 3;
  }
  sign = plainSign;
  return 2;
}

uint8_t EncodeTSCII(char16_t cur, char16_t next1, char16_t next2, int32_t& used, int32_t& state, char16_t next3) {
  if (cur < 0x80 || cur == 0xA9 || cur == 0xFF) {
    used = 1;
    return static_cast<uint8_t>(cur);
  }
  int ci = ConsonantIndex(cur);
  if (ci >= 0) {
    const TTamilConsonant& c = kConsonants[ci];
    switch (next1) {
      case kVirama:
        if (cur == kKA && next2 == kSSA) {
          used = next3 == kVirama ? 4 : 3;
          return next3 == kVirama ? 0x8C : 0x87;
        }
        if (cur == kSA && next2 == kRA && next3 == kSignII) {
          used = 4;
          return 0x82;
        }
        used = 2;
        return c.virama;
      case kSignU:
      case kSignUU:
        if (c.u == 0) break;  // JA, SSA, SA, HA: the sign gets its own byte
        used = 2;
        return next1 == kSignU ? c.u : c.uu;
      case kSignI:
      case kSignII:
        if (cur != kTTA) break;
        used = 2;
        return next1 == kSignI ? 0xCA : 0xCB;
      case 0x0BC6:
      case 0x0BC7:
      case 0x0BC8:
      case 0x0BCA:
      case 0x0BCB:
      case 0x0BCC: return EncodeTSCIIVowelSign(c.plain, next1, used, state);
      default: break;
    }
    used = 1;
    return c.plain;
  }
  if (cur == kSHA && next1 == kVirama && next2 == kRA && next3 == kSignII) {
    used = 4;
    return 0x82;
  }
  used = 1;
  if (cur >= 0x0B80 && cur <= 0x0BFF && kTSCIIReverse[cur - 0x0B80] != 0) return kTSCIIReverse[cur - 0x0B80];
  switch (cur) {
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    default: return Unmappable();
  }
}

int EncodeVIQR(char16_t u, char& first, char& second, int32_t& state, char& third) {
  if (u < 0xC0) {
    if (state == 1 && VIQRFirstMark[u] >= 0 && VIQRLetterIndex[static_cast<uint8_t>(first)] >= 0) {
      first = '\\';
      second = static_cast<char>(u);
      return 2;
    }
    first = static_cast<char>(u);
    return 1;
  }
  state = 1;
  if (u == 0x0110 || u == 0x0111) {
    first = second = u == 0x0110 ? 'D' : 'd';
    return 2;
  }
  int index = VIQRCompositionIndex(u);
  if (index < 0) {
    first = u <= 0xFF ? static_cast<char>(u) : static_cast<char>(Unmappable());
    return 1;
  }
  first = kVIQRLetters[index / 23];
  int column = index % 23;
  // Columns 1 to 6 carry the breve, 7 to 12 the circumflex, 16 to 21 the horn; the rest a tone mark only.
  int vowelMark = column >= 16 && column <= 21  ? 16
                  : column >= 7 && column <= 12 ? 7
                  : column >= 1 && column <= 6  ? 1
                                                : -1;
  if (vowelMark < 0) {
    second = VIQRFirstMarkChar(column);
    return 2;
  }
  second = VIQRFirstMarkChar(vowelMark);
  if (column == vowelMark) return 2;
  third = kVIQRSecondMarks[column - vowelMark - 1];
  return 3;
}
