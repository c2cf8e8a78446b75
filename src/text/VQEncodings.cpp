// The charset-name tables, built at compile time from their naming rules and sorted for binary search.
#include "text/VQEncodings.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// One table entry: a normalized ASCII name of at most 15 characters and its format.
struct TNameEntry {
  // The array has room for 15 characters and a spare zero, and the longest generated names, such
  // as "xmacchinesesimp", use all 15. Lookup derives its own length limit from this size.
  char Name[16] = {};
  uint8_t Length = 0;
  TVQEditDataFormat Format = dfBytes;

  // The view points into this entry, so it must not outlive it. Length sets its end, not a
  // terminating zero.
  constexpr std::string_view View() const { return {Name, Length}; }
};

// A table under construction: entries are added by rule, then sorted once.
template <size_t N>
struct TNameTable {
  // Only the first Count entries are filled; the sort and the search both stop there.
  std::array<TNameEntry, N> Entries{};
  size_t Count = 0;

  // Joins the two parts into one name in the next free entry. The parts must already be in
  // normalized form, since Lookup compares exactly and nothing here lowercases or strips them.
  constexpr void Add(std::string_view Prefix, std::string_view Suffix, int Format) {
    TNameEntry& e = Entries[Count++];  // an overflow is a compile-time error
    for (char c : Prefix) e.Name[e.Length++] = c;
    for (char c : Suffix) e.Name[e.Length++] = c;
    e.Format = static_cast<TVQEditDataFormat>(Format);
  }
  constexpr void Add(std::string_view Name, int Format) { Add(Name, {}, Format); }
  // Every prefix followed by each suffix in turn; suffix i gets Formats[i].
  template <size_t P, size_t S>
  constexpr void AddProduct(const std::string_view (&Prefixes)[P], const std::string_view (&Suffixes)[S],
                            const int (&Formats)[S]) {
    // With prefixes "win", "windows", "cp" and nine numbers this adds 27 entries: "win1250" gets
    // 8, "win1258" gets 16, then "windows1250" starts at 8 again.
    for (std::string_view p : Prefixes)
      for (size_t i = 0; i < S; ++i) Add(p, Suffixes[i], Formats[i]);
  }
  constexpr void Sort() {
    // Sorting stops at Count because an unfilled entry has an empty name and would move to the
    // front. The order is plain character order, so digits come before letters and "utf16" before
    // "utf16be"; Lookup has to search by the same order.
    std::sort(Entries.begin(), Entries.begin() + Count,
              [](const TNameEntry& a, const TNameEntry& b) { return a.View() < b.View(); });
  }
};

constexpr size_t kUnicodeNames = 17;
// The exact number of names the rules below yield. Adding or removing a name means changing this
// constant too, or compilation stops.
constexpr size_t kCodePageNames = 278;

constexpr auto kUnicodeTable = [] {
  TNameTable<kUnicodeNames> t;
  t.Add("utf8", 1);
  // A name that states no byte order shares format 6 with "utf16le"; only "utf16be" gets 7. The
  // 32-bit names below follow the same pattern with 4 and 5.
  for (std::string_view n : {"csunicode", "unicode", "iso10646", "utf16", "utf16le", "iso10646ucs2", "ucs2", "csucs2"})
    t.Add(n, 6);
  t.Add("utf16be", 7);
  for (std::string_view n : {"utf32", "utf32le", "iso10646ucs4", "ucs4", "csucs4"}) t.Add(n, 4);
  t.Add("utf32be", 5);
  t.Add("uffff", 140);
  t.Sort();
  return t;
}();

constexpr auto kCodePageTable = [] {
  TNameTable<kCodePageNames> t;
  {
    const std::string_view prefixes[] = {"win", "windows", "cp"};
    const std::string_view numbers[] = {"1250", "1251", "1252", "1253", "1254", "1255", "1256", "1257", "1258"};
    const int formats[] = {8, 9, 10, 11, 12, 13, 14, 15, 16};
    t.AddProduct(prefixes, numbers, formats);
  }
  for (std::string_view n : {"win874", "windows874", "cp874", "tis620"}) t.Add(n, 17);
  {
    const std::string_view prefixes[] = {"8859", "iso8859"};
    // There is no part 12, yet the formats run on without a gap: "11" gets 28 and "13" gets 29.
    // Both lists must therefore be edited together, position by position.
    const std::string_view parts[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "13", "14", "15", "16"};
    const int formats[] = {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    t.AddProduct(prefixes, parts, formats);
  }
  {
    const std::string_view prefixes[] = {"csisolatin", "isolatin", "latin", "l"};
    const std::string_view numbers[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    // Latin numbers are not ISO 8859 part numbers after 4: "latin5" gets 26 like "iso88599", and
    // "latin6" gets 27 like "iso885910". Hence the jumps from 21 to 26 and from 27 to 29.
    const int formats[] = {18, 19, 20, 21, 26, 27, 29, 30, 31, 32};
    t.AddProduct(prefixes, numbers, formats);
  }
  t.Add("cp819", 18);
  t.Add("ibm819", 18);
  {
    // The empty prefix also admits the bare number, so "437", "cp437", "ibm437" and "csibm437" all
    // give 33.
    const std::string_view prefixes[] = {"", "cp", "ibm", "csibm"};
    const std::string_view numbers[] = {"437", "737", "775", "850", "852", "855", "857", "860",
                                        "861", "862", "863", "864", "865", "866", "869"};
    const int formats[] = {33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47};
    t.AddProduct(prefixes, numbers, formats);
  }
  for (std::string_view n : {"koi8r", "cskoi8r", "koi8"}) t.Add(n, 48);
  for (std::string_view n : {"koi8u", "cskoi8u"}) t.Add(n, 49);
  for (std::string_view n : {"10585", "iso10585"}) t.Add(n, 60);
  t.Add("armscii7", 61);
  t.Add("armscii8", 62);
  t.Add("armscii8a", 63);
  t.Add("geostd8", 64);
  t.Add("isiri3342", 65);
  t.Add("kamenicky", 66);
  for (std::string_view n : {"kz1048", "strk1048", "strk10482002"}) t.Add(n, 67);
  t.Add("mazovia", 68);
  t.Add("mik", 69);
  for (std::string_view n : {"ptcp154", "csptcp154", "pt154", "cp154", "cyrillicasian"}) t.Add(n, 70);
  t.Add("tcvn", 71);
  t.Add("viscii", 72);
  t.Add("vps", 73);
  for (std::string_view n : {"yuscii", "yusciicyr"}) t.Add(n, 74);
  t.Add("yusciilat", 75);
  for (std::string_view n : {"usascii", "ascii"}) t.Add(n, 99);
  for (std::string_view n : {"win932", "windows932", "cp932", "mskanji", "shiftjis", "csshiftjis"}) t.Add(n, 100);
  // "euckr" shares 101 with code page 949 and, below, "gb2312" shares 102 with code page 936,
  // whereas "euccn" has its own format, 107.
  for (std::string_view n : {"win949", "windows949", "cp949", "euckr"}) t.Add(n, 101);
  for (std::string_view n : {"win936", "windows936", "cp936", "ms936", "gbk", "gb2312"}) t.Add(n, 102);
  for (std::string_view n : {"win950", "windows950", "cp950", "big5", "csbig5"}) t.Add(n, 103);
  t.Add("eucjp", 104);
  t.Add("euccn", 107);
  t.Add("euctw", 108);
  for (std::string_view n : {"isciidev", "iscii"}) t.Add(n, 150);
  {
    const std::string_view prefixes[] = {""};
    const std::string_view names[] = {"isciibng", "isciipnj", "isciigjr", "isciiori",
                                      "isciitml", "isciitlg", "isciiknd", "isciimlm"};
    const int formats[] = {151, 152, 153, 154, 155, 156, 157, 158};
    t.AddProduct(prefixes, names, formats);
  }
  t.Add("vni", 160);
  t.Add("viqr", 161);
  // Shared by the two products that follow, so each Mac name exists with and without the "x":
  // "x-mac-roman" and "macroman" both reach 182.
  const std::string_view mac[] = {"xmac", "mac"};
  {
    const std::string_view names[] = {"arabic", "celtic",   "ce",     "croatian", "cyrillic",  "dingbats",
                                      "farsi",  "gaelic",   "greek",  "hebrew",   "icelandic", "inuit",
                                      "roman",  "romanian", "symbol", "thai",     "turkish"};
    const int formats[] = {170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186};
    t.AddProduct(mac, names, formats);
  }
  for (std::string_view n : {"macintosh", "csmacintosh"}) t.Add(n, 182);
  {
    const std::string_view names[] = {"chinesesimp", "chinesetrad", "devanagari", "gurmukhi", "japanese", "korean"};
    // The formats skip 193: "macdevanagari" gets 192 and "macgurmukhi" 194.
    const int formats[] = {190, 191, 192, 194, 195, 196};
    t.AddProduct(mac, names, formats);
  }
  // A throw reached during constant evaluation is a compile error, so this costs nothing at run
  // time. It catches too few names; too many already fail in Add, which would index past the
  // array.
  if (t.Count != kCodePageNames) throw "the code-page name rules must produce exactly the table's size";
  t.Sort();
  // After sorting, equal names are neighbours, so one pass finds them all. A duplicate with two
  // formats would leave the result of a search to the sort's arbitrary order.
  for (size_t i = 1; i < t.Count; ++i)
    if (t.Entries[i - 1].View() == t.Entries[i].View()) throw "two rules produce the same name";
  return t;
}();

static_assert(kUnicodeTable.Count == kUnicodeNames);

// Binary search of a sorted table; names holding anything but ASCII never match.
template <size_t N>
bool Lookup(const TNameTable<N>& Table, std::u16string_view Name, TVQEditDataFormat& Format) {
  // Must come before the copy, because the buffer below holds no more than the longest possible
  // name.
  if (Name.empty() || Name.size() > sizeof(TNameEntry::Name) - 1) return false;
  char ascii[sizeof(TNameEntry::Name)];
  for (size_t i = 0; i < Name.size(); ++i) {
    // Without this test the narrowing cast could turn a foreign letter into a matching one: U+0175
    // would become 0x75, "u".
    if (Name[i] >= 0x80) return false;
    ascii[i] = static_cast<char>(Name[i]);
  }
  const std::string_view key(ascii, Name.size());
  const auto end = Table.Entries.begin() + Table.Count;
  const auto it = std::lower_bound(Table.Entries.begin(), end, key,
                                   [](const TNameEntry& e, std::string_view k) { return e.View() < k; });
  // The search yields the first entry not below the key, which need not be equal: "utf1" lands on
  // "utf16". Format is written only after this check, so a miss leaves it alone.
  if (it == end || it->View() != key) return false;
  Format = it->Format;
  return true;
}

template <size_t N>
std::u16string EntryAt(const TNameTable<N>& Table, int I, TVQEditDataFormat& Format) {
  const TNameEntry& e = Table.Entries.at(static_cast<size_t>(I));
  Format = e.Format;
  return std::u16string(e.Name, e.Name + e.Length);
}

}  // namespace

// For example, "ISO_8859-1" becomes "iso88591" and "Shift_JIS" becomes "shiftjis". Other
// punctuation stays, so a name with a colon or a dot keeps it and finds no entry.
std::u16string NormalizeCharsetName(std::u16string_view Name) {
  std::u16string s;
  s.reserve(Name.size());
  for (char16_t c : Name) {
    if (c <= 0x20 || c == u'-' || c == u'_') continue;
    s.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c);
  }
  return s;
}

bool UnicodeNameToDataFormat(std::u16string_view Name, TVQEditDataFormat& Format) {
  return Lookup(kUnicodeTable, Name, Format);
}

bool CodePageNameToDataFormat(std::u16string_view Name, TVQEditDataFormat& Format) {
  return Lookup(kCodePageTable, Name, Format);
}

bool CharsetToDataFormat(std::u16string_view Name, TVQEditDataFormat& Format) {
  const std::u16string n = NormalizeCharsetName(Name);
  // A failed first lookup leaves Format untouched, so the second can safely take the same
  // variable.
  return UnicodeNameToDataFormat(n, Format) || CodePageNameToDataFormat(n, Format);
}

int UnicodeNameCount() { return static_cast<int>(kUnicodeTable.Count); }
int CodePageNameCount() { return static_cast<int>(kCodePageTable.Count); }

std::u16string UnicodeNameAt(int I, TVQEditDataFormat& Format) { return EntryAt(kUnicodeTable, I, Format); }
std::u16string CodePageNameAt(int I, TVQEditDataFormat& Format) { return EntryAt(kCodePageTable, I, Format); }
