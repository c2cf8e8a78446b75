// Checksums, BIFF decoding, error maps, cell references, text helpers and colour resolution of the workbook
// readers. See XLSUtils4.h.
#include "converters/XLSUtils4.h"

#include <unicode/ucasemap.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/locale.h"
#include "platform/strings.h"

namespace {

// Each entry is the CRC effect of one byte value, run through eight one-bit steps ahead of time,
// so the checksum functions need a single lookup per byte. For i = 128 the first seven steps only
// shift, leaving 1, and the eighth applies the polynomial: t[128] is 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t v = i;
    for (int k = 0; k < 8; ++k) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
    t[i] = v;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Red, green and blue of the BIFF8 default palette (entries 8 to 63), written 0xRRGGBB.
constexpr uint32_t kPaletteRGB[56] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
                                      0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
                                      0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
                                      0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
                                      0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
                                      0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
                                      0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

constexpr TXLSColorTable MakeColorTable() {
  TXLSColorTable t{};
  for (int i = 0; i < 56; ++i) {
    uint32_t rgb = kPaletteRGB[i];
    // Swaps the outer bytes, because the source constants have red on top while TXLSColorTable
    // wants it in the low byte: 0xFF9900 becomes 0x0099FF. Entries 0 to 7 keep the zero of the
    // value initialisation.
    t[8 + i] = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  }
  // The same value that ResolveEx12Color returns for exctAuto; the two must stay equal.
  t[64] = 0x0F000000;
  return t;
}
constexpr TXLSColorTable kDefaultColors = MakeColorTable();

}  // namespace

TXLSLimits TXLSLimits::ForVersion(TExcelVersion Version) {
  // Relies on the declaration order of TExcelVersion; xvNone and xvExcelUnknown therefore get the
  // small limits.
  if (Version >= xvExcel2007) return {16383, 1048575};
  return {255, 65535};
}

// --- Checksums -----------------------------------------------------------------------------------------------

uint32_t CrcUpdate(uint32_t Crc, const void* Data, size_t Count) {
  const auto* p = static_cast<const uint8_t*>(Data);
  for (size_t i = 0; i < Count; ++i) Crc = kCrcTable[(Crc ^ p[i]) & 0xFF] ^ (Crc >> 8);
  return Crc;
}

uint32_t CrcOfBytes(const void* Data, int32_t Count) {
  // Stops a negative Count from turning into a huge size_t in the cast below.
  if (Count <= 0) return 0xFFFFFFFFu;
  return CrcUpdate(0xFFFFFFFFu, Data, static_cast<size_t>(Count));
}

uint32_t CrcOfText(std::u16string_view Text) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char16_t c : Text) {
    // The extra high-byte step makes U+0141 feed 01 then 41, the same bytes as the two characters
    // U+0001 U+0041. Different texts can thus share a checksum, which is why the bucket list still
    // compares the texts themselves.
    if (c > 255) crc = kCrcTable[(crc ^ (c >> 8)) & 0xFF] ^ (crc >> 8);
    crc = kCrcTable[(crc ^ c) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

uint16_t Hash16(const void* Data, int32_t Count) {
  const auto* p = static_cast<const uint8_t*>(Data);
  uint16_t h = 0;
  // The cast back to 16 bits drops what the left shift pushes out, and h >> 11 brings those five
  // bits in at the bottom. Bytes 01 02 give 1, then 32 ^ 2 = 34. A Count of zero or less gives 0.
  for (int32_t i = 0; i < Count; ++i) h = static_cast<uint16_t>(((h << 5) | (h >> 11)) ^ p[i]);
  return h;
}

// --- Bucket list ---------------------------------------------------------------------------------------------

TXLSStringBucketList::TXLSStringBucketList() = default;

// The stored value is the text's position, so Find later turns a text back into its index in
// Texts.
TXLSStringBucketList::TXLSStringBucketList(const std::vector<std::u16string>& Texts) {
  for (size_t i = 0; i < Texts.size(); ++i) Add(Texts[i], static_cast<int32_t>(i));
}

// A remainder, not a bitwise mask, in spite of the constant's name. Changing it to & would move
// entries to other buckets. The empty text has CRC 0xFFFFFFFF, a multiple of 255, and lands in
// bucket 0.
int TXLSStringBucketList::BucketOf(std::u16string_view Text) const { return CrcOfText(Text) % kBucketMask; }

// Bucket is set even on a miss, so that Add can append without hashing again; Position is written
// only on a hit.
bool TXLSStringBucketList::Locate(std::u16string_view Text, int& Bucket, int& Position) const {
  Bucket = BucketOf(Text);
  const TBucket& b = FBuckets[Bucket];
  // Bounded by Count, not by Items.size(): the vector holds spare slots with empty texts after the
  // used ones, and an empty Text would match one of those.
  for (int i = 0; i < b.Count; ++i) {
    if (b.Items[i].Item == Text) {
      Position = i;
      return true;
    }
  }
  return false;
}

int32_t TXLSStringBucketList::AppendItem(int Bucket, std::u16string_view Text, int32_t Data) {
  TBucket& b = FBuckets[Bucket];
  if (b.Count == static_cast<int32_t>(b.Items.size())) {
    size_t len = b.Items.size();
    // Grows in steps, small at first and by a quarter once past 64 slots: 0, 4, 8, 12, 28, 44, 60,
    // 76, 95.
    size_t delta = len > 64 ? len / 4 : (len < 9 ? 4 : 16);
    b.Items.resize(len + delta);
  }
  b.Items[b.Count] = {std::u16string(Text), Data};
  ++b.Count;
  return Data;
}

int32_t TXLSStringBucketList::Add(std::u16string_view Text, int32_t Data) {
  int bucket, position;
  // The duplicate check comes before any change to the bucket, so a throw leaves the list as it
  // was.
  if (Locate(Text, bucket, position)) throw EXLSListError(std::u16string(kMsgDuplicateItem));
  return AppendItem(bucket, Text, Data);
}

bool TXLSStringBucketList::Find(std::u16string_view Text, int32_t& Data) const {
  int bucket, position;
  if (!Locate(Text, bucket, position)) return false;
  Data = FBuckets[bucket].Items[position].Data;
  return true;
}

void TXLSStringBucketList::Clear() {
  for (TBucket& b : FBuckets) {
    b.Items.clear();
    // Must be reset together with Items: a Count left over would send Locate past the end of the
    // emptied vector.
    b.Count = 0;
  }
}

int TXLSStringBucketList::Count() const {
  int n = 0;
  for (const TBucket& b : FBuckets) n += b.Count;
  return n;
}

// --- BIFF strings and numbers --------------------------------------------------------------------------------

std::u16string BytesToText(const uint8_t* Data, size_t Size, int Len) {
  if (Len <= 0) return {};
  // Len is known to be positive here, so the cast is sound; the smaller of the two lengths wins
  // and a short buffer gives a short text.
  size_t n = std::min(static_cast<size_t>(Len), Size);
  std::u16string s(n, u'\0');
  for (size_t i = 0; i < n; ++i) s[i] = Data[i];
  return s;
}

namespace {
std::u16string Utf16LEToText(const uint8_t* Data, size_t Size, int Len) {
  // Halving Size drops an odd last byte: 5 bytes with Len 4 give 2 characters. Callers must have
  // rejected a Len of zero or less, since a negative one would become a huge count. Len counts
  // 16-bit units, so a surrogate pair takes two.
  size_t n = std::min(static_cast<size_t>(Len), Size / 2);
  std::u16string s(n, u'\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(Data[2 * i] | (Data[2 * i + 1] << 8));
  return s;
}
}  // namespace

std::u16string BiffStrToText(const uint8_t* Data, size_t Size, int Len) {
  if (Len <= 0 || Size == 0) return {};
  // An exact comparison with 1, not a bit test: an option byte of 5 is read as 8-bit characters.
  if (Data[0] == 1) return Utf16LEToText(Data + 1, Size - 1, Len);
  return BytesToText(Data + 1, Size - 1, Len);
}

std::u16string ShortStrToText(const uint8_t* Data, size_t Size, int Len) {
  if (Len <= 0 || Size == 0) return {};
  if (Data[0] == 0) return BytesToText(Data + 1, Size - 1, Len);
  if (Data[0] == 1) return Utf16LEToText(Data + 1, Size - 1, Len);
  // The first byte is itself text here, so reading starts at Data and takes one more character:
  // bytes 41 42 43 with Len 2 give "ABC".
  return BytesToText(Data, Size, Len + 1);
}

double RKToFloat(int32_t RK) {
  double v;
  if (RK & 2) {
    // The signed shift drops the two flag bits and keeps the sign. 49383 is 12345 * 4 + 3: both
    // flags are set, the integer is 12345 and the result 123.45.
    v = static_cast<double>(RK >> 2);
  } else {
    // The flag bits are masked out so that they don't leak into the mantissa, and the lower 32
    // bits of the double stay zero. 0x3FF00000 gives 1.0; 0x3FF00001 gives 0.01.
    uint64_t bits = static_cast<uint64_t>(static_cast<uint32_t>(RK) & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  if (RK & 1) v /= 100;
  return v;
}

// --- Error values --------------------------------------------------------------------------------------------

TCellError ErrorCodeToCellError(int Code) {
  switch (Code) {
    case 0x00: return errNull;
    case 0x07: return errDiv0;
    case 0x0F: return errValue;
    case 0x17: return errRef;
    case 0x1D: return errName;
    case 0x24: return errNum;
    case 0x2A: return errNA;
    default: return errError;
  }
}

TCellError TextToCellError(std::u16string_view Text) {
  static constexpr std::u16string_view kTexts[] = {u"#NULL!", u"#DIV/0!", u"#VALUE!", u"#REF!",
                                                   u"#NAME?", u"#NUM!",   u"#N/A"};
  // The texts must stand in the order of TCellError from errNull on: "#REF!" has index 3, and
  // errNull + 3 is errRef.
  for (int i = 0; i < 7; ++i)
    if (Text == kTexts[i]) return static_cast<TCellError>(errNull + i);
  return errError;
}

// --- Cell references -----------------------------------------------------------------------------------------

std::u16string ColRowToRefStr(int Col, int Row, bool ColAbs, bool RowAbs) {
  std::u16string s;
  if (ColAbs) s += u'$';
  if (Col < 26) {
    s += static_cast<char16_t>(u'A' + Col);
  } else if (Col < 702) {
    // 64 is the character before "A", as the first letter counts from 1 and the second from 0.
    // Column 26 gives 1 and 0, "AA"; column 701 gives 26 and 25, "ZZ".
    s += static_cast<char16_t>(64 + Col / 26);
    s += static_cast<char16_t>(u'A' + Col % 26);
  } else {
    // Three letters, bijective base 26 (not reached by the BIFF callers).
    int c = Col + 1;
    std::u16string letters;
    while (c > 0) {
      // Taking 1 off before each division makes the digits run from 1 to 26 with no zero. Column
      // 702 starts as c = 703, goes on to 27 and 1, and yields "AAA".
      int d = (c - 1) % 26;
      letters.insert(letters.begin(), static_cast<char16_t>(u'A' + d));
      c = (c - 1) / 26;
    }
    s += letters;
  }
  if (RowAbs) s += u'$';
  // Widened before the addition, so the largest int row doesn't overflow.
  for (char c : std::to_string(static_cast<long long>(Row) + 1)) s += static_cast<char16_t>(c);
  return s;
}

namespace {

// Letters more than this are beyond every workbook's limits (XFD is 16,384) and would only invite overflow.
constexpr size_t kMaxRefLetters = 3;

// Parses [$]letters[$]digits starting at the whole text; AllowAbs permits the two "$".
bool ParseRef(std::u16string_view Text, int& Col, int& Row, bool& ColAbs, bool& RowAbs, bool AllowAbs,
              const TXLSLimits& Limits) {
  // The text is taken apart from its end: digits, optional "$", letters, optional "$"; anything
  // still left in front makes it invalid. In "$B$12" the digits start at 3, the "$" at 2 sets
  // RowAbs, the letter is at 1 and the "$" at 0 sets ColAbs, giving Col 1 and Row 11.
  size_t end = Text.size();
  size_t digitsStart = end;
  while (digitsStart > 0 && Text[digitsStart - 1] >= u'0' && Text[digitsStart - 1] <= u'9') --digitsStart;
  // Checked before the letters, so a plain word such as "ABC" raises and doesn't just return
  // false.
  if (digitsStart == end) throw EXLSConvertError(u"'" + std::u16string(Text) + u"' is not a valid integer value");
  int64_t rowValue = 0;
  for (size_t i = digitsStart; i < end; ++i) {
    rowValue = rowValue * 10 + (Text[i] - u'0');
    // Tested after each digit, which keeps rowValue far inside 64 bits however long the digit run
    // is.
    if (rowValue > std::numeric_limits<int32_t>::max())
      throw EXLSConvertError(u"'" + std::u16string(Text.substr(digitsStart)) + u"' is not a valid integer value");
  }
  // Row is written before the letters are checked, so it changes even when the result is false
  // with Col -1.
  Row = static_cast<int>(rowValue - 1);
  size_t lettersEnd = digitsStart;
  if (AllowAbs && lettersEnd > 0 && Text[lettersEnd - 1] == u'$') {
    RowAbs = true;
    --lettersEnd;
  }
  size_t lettersStart = lettersEnd;
  while (lettersStart > 0 && Text[lettersStart - 1] >= u'A' && Text[lettersStart - 1] <= u'Z') --lettersStart;
  size_t prefix = lettersStart;
  // Only a single leftover "$" is accepted. Without AllowAbs it stays in the prefix and the
  // reference is refused below.
  if (AllowAbs && prefix == 1 && Text[0] == u'$') {
    ColAbs = true;
    prefix = 0;
  }
  size_t letters = lettersEnd - lettersStart;
  if (prefix != 0 || letters == 0 || letters > kMaxRefLetters) {
    Col = -1;
    return false;
  }
  int col = 0;
  // "XFD" adds up as 24, then 24 * 26 + 6 = 630, then 630 * 26 + 4 = 16384, so Col is 16383.
  for (size_t i = lettersStart; i < lettersEnd; ++i) col = col * 26 + (Text[i] - 64);
  Col = col - 1;
  // Col and Row keep their parsed values when they exceed the limits: "IW1" with MaxCol 255
  // returns false with Col 256.
  return Col <= Limits.MaxCol && Row <= Limits.MaxRow && Row >= 0;
}

}  // namespace

bool RefStrToColRow(std::u16string_view Text, int& Col, int& Row, const TXLSLimits& Limits) {
  if (Text.empty()) return false;
  bool colAbs = false, rowAbs = false;
  return ParseRef(Text, Col, Row, colAbs, rowAbs, false, Limits);
}

bool RefStrToColRowAbs(std::u16string_view Text, int& Col, int& Row, bool& ColAbs, bool& RowAbs,
                       const TXLSLimits& Limits) {
  // ParseRef only ever sets the flags to true, so they have to be cleared first.
  ColAbs = false;
  RowAbs = false;
  if (Text.empty()) return false;
  return ParseRef(Text, Col, Row, ColAbs, RowAbs, true, Limits);
}

bool AreaStrToColRowAbs(std::u16string_view Text, int& Col1, int& Row1, int& Col2, int& Row2, bool& Col1Abs,
                        bool& Row1Abs, bool& Col2Abs, bool& Row2Abs, const TXLSLimits& Limits) {
  // Splits at the first colon. In "A1:B2:C3" the second half is "B2:C3", whose leftover prefix
  // makes the result false. The corners are not put in order, and if the first one fails the
  // outputs of the second stay untouched.
  size_t colon = Text.find(u':');
  if (colon == std::u16string_view::npos) return false;
  if (!RefStrToColRowAbs(Text.substr(0, colon), Col1, Row1, Col1Abs, Row1Abs, Limits)) return false;
  return RefStrToColRowAbs(Text.substr(colon + 1), Col2, Row2, Col2Abs, Row2Abs, Limits);
}

// --- Text helpers --------------------------------------------------------------------------------------------

int CharPos(char16_t Ch, std::u16string_view Text) {
  size_t p = Text.find(Ch);
  return p == std::u16string_view::npos ? -1 : static_cast<int>(p) + 1;
}

int LastCharPos(char16_t Ch, std::u16string_view Text) {
  size_t p = Text.rfind(Ch);
  return p == std::u16string_view::npos ? -1 : static_cast<int>(p) + 1;
}

int IndexOfText(std::u16string_view Text, const std::vector<std::u16string_view>& Words) {
  for (size_t i = 0; i < Words.size(); ++i)
    if (Words[i] == Text) return static_cast<int>(i);
  return -1;
}

std::u16string UpperTextLocale(std::u16string_view Text, std::string_view LocaleName) {
  if (Text.empty()) return {};
  // A POSIX name carries a code set and a modifier that ICU's locale ids do not want.
  std::string locale(LocaleName.substr(0, LocaleName.find_first_of(".@")));
  // Compared after the suffix is cut off, so "C.UTF-8" also ends up as "en".
  if (locale == "C" || locale == "POSIX") locale = "en";
  static_assert(sizeof(UChar) == sizeof(char16_t));
  std::u16string out(Text.size() + 16, u'\0');
  // If the spare 16 characters are not enough, ICU reports the length it needs and the second pass
  // runs with exactly that size.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Reset in each pass, because ICU functions do nothing when handed a status that already holds
    // a failure.
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = u_strToUpper(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                             reinterpret_cast<const UChar*>(Text.data()), static_cast<int32_t>(Text.size()),
                             locale.c_str(), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(n), u'\0');
      continue;
    }
    // An exactly full buffer without a terminator is only a warning to ICU and passes this test.
    // On a real failure the text comes back unchanged.
    if (U_FAILURE(status)) return std::u16string(Text);
    out.resize(static_cast<size_t>(n));
    return out;
  }
  return std::u16string(Text);
}

std::u16string UpperText(std::u16string_view Text) { return UpperTextLocale(Text, plat::CurrentCtypeLocaleName()); }

std::u16string ReplaceAll(std::u16string_view Text, std::u16string_view Old, std::u16string_view New) {
  // An empty Old would be found at pos again and again without advancing, and the loop would never
  // end.
  if (Old.empty()) return std::u16string(Text);
  std::u16string out;
  size_t pos = 0;
  for (;;) {
    size_t hit = Text.find(Old, pos);
    if (hit == std::u16string_view::npos) break;
    out.append(Text.substr(pos, hit - pos));
    out.append(New);
    // Continues after the match, so matches don't overlap: "aaa" with "aa" replaced by "b" gives
    // "ba".
    pos = hit + Old.size();
  }
  out.append(Text.substr(pos));
  return out;
}

int32_t HexToInt(std::u16string_view Text) {
  uint32_t v = 0;
  for (char16_t c : Text) {
    int d;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else if (c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else
      continue;
    // Unsigned arithmetic makes the overflow well defined; of more than eight digits the last
    // eight count. "FFFFFFFF" gives -1.
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(v);
}

std::u16string Utf8BytesToString(std::u16string_view Text) {
  std::string bytes(Text.size(), '\0');
  // Undoes a text in which each character holds one UTF-8 byte: U+00C3 U+00A9 become the bytes C3
  // A9 and decode to U+00E9.
  for (size_t i = 0; i < Text.size(); ++i) bytes[i] = static_cast<char>(Text[i] & 0xFF);
  return plat::Utf8ToUtf16(bytes);
}

// --- Colours -------------------------------------------------------------------------------------------------

const TXLSColorTable& DefaultColorTable() { return kDefaultColors; }

namespace {

// Lightness of an HLS colour changed by a tint; every step is the integer arithmetic of the file format's
// colour model (channels and H, L, S from 0 to 255).
uint32_t ApplyTint(uint32_t Color, double Tint) {
  // c1 is whichever channel sits in the low byte, and r1 goes back to the same place at the end,
  // so the byte order of the input is kept.
  int c1 = Color & 0xFF, c2 = (Color >> 8) & 0xFF, c3 = (Color >> 16) & 0xFF;
  int mx = std::max({c1, c2, c3}), mn = std::min({c1, c2, c3});
  int sum = mx + mn;
  int l = sum >> 1;
  int h = 0, s = 0;
  if (mx != mn) {
    int d = mx - mn;
    // Capped because a fully saturated colour reaches 256: with channels 255 and 0, d and sum are
    // both 255.
    s = std::min(255, (d * 256) / (l < 128 ? sum : 512 - sum));
    if (c1 == mx)
      h = ((c2 - c3) * 256) / d;
    else if (c2 == mx)
      h = ((c3 - c1) * 256) / d + 512;
    else
      h = ((c1 - c2) * 256) / d + 1024;
    // Scales the six sectors of 256 down to one circle of 256; the mask wraps negative hues, so
    // -256 / 6 = -42 becomes 214.
    h = (h / 6) & 0xFF;
  }
  // A positive tint moves lightness towards 255, a negative one scales it towards 0. With l = 100,
  // a tint of 0.5 gives 50 + 127.5 = 177.5, rounded to 178, and -0.25 gives 75.
  double lt = Tint > 0 ? (1 - Tint) * l + (255 - (1 - Tint) * 255) : (1 + Tint) * l;
  l = static_cast<int>(std::nearbyint(lt));  // the default rounding mode: halves to even
  l = std::clamp(l, 0, 255);
  // Grey has no hue, so the three channels simply take the new lightness.
  if (s == 0) return static_cast<uint32_t>(l | (l << 8) | (l << 16));
  int hiM = l >= 128 ? l + s - (l * s) / 256 : (l * (s + 256)) >> 8;
  int loM = 2 * l - hiM;
  // A ramp between loM and hiM covers about a sixth of the hue circle, hence the slope times 6
  // with the shift by 8 in the lambda.
  int g = (hiM - loM) * 6;
  auto channel = [&](int t) {
    int v;
    if (t <= 42)
      v = loM + ((g * t) >> 8);
    else if (t < 128)
      v = hiM;
    else if (t > 170)
      v = loM;
    else
      v = loM + (((170 - t) * g) >> 8);
    return std::clamp(v, 0, 255);
  };
  // The outer channels read the same curve a third of the circle to either side of the hue,
  // wrapped at the ends. At h = 171 the argument is 256, which still falls in the loM branch.
  int r1 = channel(h >= 172 ? h - 171 : h + 85);
  int r2 = channel(h);
  int r3 = channel(h <= 84 ? h + 171 : h - 85);
  return static_cast<uint32_t>(r1 + r2 * 256 + r3 * 65536);
}

}  // namespace

uint32_t ResolveEx12Color(const TEx12Color& Color, const TXLSColorTable& Table) {
  switch (Color.ColorType) {
    case exctAuto: return 0x0F000000;
    // Index can reach 255 while the table has 65 entries, so the bound check is needed.
    case exctIndexed: return Color.Index < Table.size() ? Table[Color.Index] : 0;
    case exctRgb: return Color.OrigRGB & 0xFFFFFF;
    case exctTheme: {
      if (Color.Index >= kDefaultThemeColors.size()) return 0;
      uint32_t c = kDefaultThemeColors[Color.Index];
      // Returning early keeps the exact constant, since the integer round trip loses precision:
      // 0x4F81BD would come back from ApplyTint with a zero tint as 0x4F7FBD.
      if (Color.Tint == 0) return c;
      return ApplyTint(c, Color.Tint);
    }
    case exctUnassigned:
    default: return 0;
  }
}
