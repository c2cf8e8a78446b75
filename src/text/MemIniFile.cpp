// The in-memory INI file (see MemIniFile.h).
#include "text/MemIniFile.h"

#include <climits>

#include "platform/SafeFileWriter.h"
#include "platform/fileinfo.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "text/VQStringTools.h"

namespace {

constexpr char16_t kCRLF[] = u"\r\n";

// Also true for tabs and the other control characters, so a stray control character at either end
// of a name or value is trimmed like a space.
bool IsBlank(char16_t c) { return c <= 0x20; }

// The result is a view into s, so it lives only as long as the text behind it; an all-blank text
// gives an empty view.
std::u16string_view Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Key used by both indexes. Lookups and insertions must both go through it, or "Font" and "FONT"
// would count as two names.
std::u16string Fold(std::u16string_view s) { return plat::LowerCaseAscii(s); }

// A 32-bit integer in the forms ReadInteger accepts; false when the text is not one.
bool ParseInteger(std::u16string_view text, int& out) {
  std::u16string_view s = Trim(text);
  // The sign is taken before the base prefix, so "-$10" is -16 while "$-10" is rejected at the
  // "-".
  bool negative = false;
  if (!s.empty() && (s[0] == u'-' || s[0] == u'+')) {
    negative = s[0] == u'-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s[0] == u'$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // Rejects a text that is empty or holds only a sign or prefix, such as "-" or "0x".
  if (s.empty()) return false;
  int64_t v = 0;
  for (char16_t c : s) {
    int d = HexDigitValue(c);
    // HexDigitValue also accepts A to F, so the test against base is what rejects "1A" as a
    // decimal number.
    if (d < 0 || d >= base) return false;
    v = v * base + d;
    // Checked after each digit, so v is at most 2^32 before the next multiplication and cannot
    // overflow 64 bits however long the text is.
    if (v > int64_t{1} << 32) return false;
  }
  if (negative) v = -v;
  // Hexadecimal texts may give the bit pattern of a negative number ($FFFFFFFF is -1).
  if (base == 16 && !negative && v > INT_MAX && v <= UINT32_MAX) v -= int64_t{1} << 32;
  // The range is tested after the sign is applied, so -2147483648 passes and 2147483648 does not.
  // out is written only on success.
  if (v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// Joins byte pairs into code units: 41 00 in little endian order gives U+0041. An odd last byte is
// dropped by the division.
std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string s(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < s.size(); ++i) {
    // Without the unsigned cast, a byte from 0x80 up could be sign-extended and spoil the other
    // half of the unit.
    auto lo = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 1 : 0)]);
    auto hi = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 0 : 1)]);
    s[i] = static_cast<char16_t>(hi << 8 | lo);
  }
  return s;
}

// Marks are tested before the zero-byte guess, and each mark is cut off so that it does not become
// part of the first line.
std::u16string DecodeFileBytes(std::string_view b) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) return DecodeUtf16(b.substr(2), false);
  if (b.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) return DecodeUtf16(b.substr(2), true);
  if (b.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return plat::FileNameToUnicode(b.substr(3));
  // No mark: an ASCII first character gives UTF-16 away by its zero byte.
  if (b.size() >= 2 && b.size() % 2 == 0) {
    // "[" stored as 5B 00 is little endian, as 00 5B big endian. Only the first two bytes are
    // looked at.
    if (at(0) != 0 && at(1) == 0) return DecodeUtf16(b, false);
    if (at(0) == 0 && at(1) != 0) return DecodeUtf16(b, true);
  }
  return plat::FileNameToUnicode(b);
}

}  // namespace

// Needed whenever a line is removed, since Index holds positions in Lines and those behind the
// removed line move down by one.
void TMemIniFile::Section::Reindex() {
  Index.clear();
  for (size_t i = 0; i < Lines.size(); ++i)
    if (Lines[i].IsValue) Index.emplace(Fold(Lines[i].Name), i);  // keeps the first of equal keys
}

TMemIniFile::TMemIniFile(const std::u16string& fileName) : fileName_(fileName) { Rename(fileName, true); }

// Without reload only the name changes, so the next UpdateFile writes the present content under
// the new name. With reload the content is cleared before the file is opened: if reading raises,
// the object is left empty with the new name.
void TMemIniFile::Rename(const std::u16string& fileName, bool reload) {
  fileName_ = fileName;
  if (!reload) return;
  Clear();
  plat::TFileStatus status;
  plat::TLookupFailure failure;
  if (fileName.empty() || !plat::GetFileStatus(fileName, status, failure)) {
    // A lookup that failed for another reason goes on to the open below, so that an unreadable
    // file raises instead of passing for an empty INI.
    if (fileName.empty() || failure == plat::TLookupFailure::Missing) return;
  }
  TFileStream f(fileName, TFileStream::fmOpenRead);
  int64_t size = f.Size();
  // Tested before the buffer is allocated, as the size decides how much memory is taken.
  if (size > kMaxIniFileBytes) throw EFOpenError(u"Cannot open file " + fileName + u". The file is too large");
  std::string bytes(static_cast<size_t>(size), '\0');
  f.ReadBuffer(bytes.data(), size);
  LoadFromBytes(bytes);
}

void TMemIniFile::UpdateFile() {
  if (fileName_.empty()) return;
  plat::WriteFileAtomically(fileName_, SaveToBytes());
}

void TMemIniFile::Clear() {
  preamble_.clear();
  sections_.clear();
  sectionIndex_.clear();
}

// Replaces the content in one pass over the text. Each line is a section header, a name=value pair
// or a line kept as it is, and it goes to the section last seen.
void TMemIniFile::SetText(std::u16string_view text) {
  Clear();
  // Points into sections_, which may move when it grows. It stays valid because AddSection is
  // called here only where its result replaces the pointer.
  Section* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(u"\r\n", pos);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view raw = text.substr(pos, end - pos);
    pos = end;
    // A line ends at CR LF, LF or CR.
    if (pos < text.size() && text[pos++] == u'\r' && pos < text.size() && text[pos] == u'\n') ++pos;
    std::u16string_view line = Trim(raw);
    if (line.empty()) continue;
    if (line.front() == u'[' && line.back() == u']' && line.size() >= 2) {
      std::u16string name(Trim(line.substr(1, line.size() - 2)));
      // A header seen before selects the existing section, so [A] x=1 [B] [a] y=2 leaves A holding
      // both x and y.
      current = FindSection(name);
      if (!current) current = &AddSection(name);
      continue;
    }
    // The first "=" separates, so "a = b = c" has the name "a" and the value "b = c".
    size_t eq = line.find(u'=');
    // The line is already trimmed, so eq > 0 means a non-empty name; "=5" is kept as an ordinary
    // line.
    bool isValue = line.front() != u';' && line.front() != u'#' && eq != std::u16string_view::npos && eq > 0;
    // Before the first header even a name=value line goes to the preamble: it is written back, but
    // no read method finds it.
    if (!current) {
      preamble_.emplace_back(raw);
      continue;
    }
    if (isValue) {
      current->Lines.push_back(
          {true, std::u16string(Trim(line.substr(0, eq))), std::u16string(Trim(line.substr(eq + 1)))});
      // Index is extended along with Lines. emplace leaves an existing entry alone, so a repeated
      // key still leads to its first line.
      current->Index.emplace(Fold(current->Lines.back().Name), current->Lines.size() - 1);
    } else {
      // Keeps the untrimmed text, so a comment's indentation survives.
      current->Lines.push_back({false, std::u16string(raw), {}});
    }
  }
}

std::u16string TMemIniFile::GetText() const {
  std::u16string out;
  for (const std::u16string& p : preamble_) out += p + kCRLF;
  for (const Section& s : sections_) {
    // The separator depends on earlier output, so a file without a preamble starts directly with
    // its first header.
    if (!out.empty()) out += kCRLF;
    out += u"[" + s.Name + u"]" + kCRLF;
    for (const Line& l : s.Lines) out += l.IsValue ? l.Name + u"=" + l.Value + kCRLF : l.Name + kCRLF;
  }
  return out;
}

std::string TMemIniFile::SaveToBytes() const {
  std::u16string text = GetText();
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + text.size() * 2);
  for (char16_t c : text) {
    // Low byte first, matching the FF FE mark: U+20AC becomes AC 20.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

void TMemIniFile::LoadFromBytes(std::string_view bytes) { SetText(DecodeFileBytes(bytes)); }

// The pointer is good only until a section is added or erased, because sections_ may then move its
// elements.
TMemIniFile::Section* TMemIniFile::FindSection(const std::u16string& name) {
  auto it = sectionIndex_.find(Fold(name));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const TMemIniFile::Section* TMemIniFile::FindSection(const std::u16string& name) const {
  auto it = sectionIndex_.find(Fold(name));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

// Callers first check that FindSection finds nothing: a second section of the same folded name
// would not get into the index and could not be reached by name. The reference holds until
// sections_ next changes.
TMemIniFile::Section& TMemIniFile::AddSection(const std::u16string& name) {
  sections_.push_back({name, {}, {}});
  sectionIndex_.emplace(Fold(name), sections_.size() - 1);
  return sections_.back();
}

void TMemIniFile::ReindexSections() {
  sectionIndex_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) sectionIndex_.emplace(Fold(sections_[i].Name), i);
}

// The pointer leads into the section's Lines, so any write or deletion may invalidate it.
const std::u16string* TMemIniFile::FindValue(const std::u16string& section, const std::u16string& ident) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  auto it = s->Index.find(Fold(ident));
  return it == s->Index.end() ? nullptr : &s->Lines[it->second].Value;
}

std::u16string TMemIniFile::ReadString(const std::u16string& section, const std::u16string& ident,
                                       const std::u16string& defaultValue) const {
  const std::u16string* v = FindValue(section, ident);
  return v ? *v : defaultValue;
}

// An existing key keeps its position and its spelling, only the value changes; a new key goes to
// the end of the section, after any comments there.
void TMemIniFile::WriteString(const std::u16string& section, const std::u16string& ident, const std::u16string& value) {
  Section* s = FindSection(section);
  if (!s) s = &AddSection(section);
  auto it = s->Index.find(Fold(ident));
  if (it != s->Index.end()) {
    s->Lines[it->second].Value = value;
    return;
  }
  s->Lines.push_back({true, ident, value});
  s->Index.emplace(Fold(ident), s->Lines.size() - 1);
}

// Reads through the virtual ReadString, so a derived class that decodes its values has done so
// before the number is parsed.
int TMemIniFile::ReadInteger(const std::u16string& section, const std::u16string& ident, int defaultValue) const {
  int v = defaultValue;
  return ParseInteger(ReadString(section, ident, u""), v) ? v : defaultValue;
}

void TMemIniFile::WriteInteger(const std::u16string& section, const std::u16string& ident, int value) {
  WriteString(section, ident, plat::AsciiToUtf16(std::to_string(value)));
}

// The default travels through ReadInteger as 1 or 0, so a text that is not a number, such as
// "yes", gives the default.
bool TMemIniFile::ReadBool(const std::u16string& section, const std::u16string& ident, bool defaultValue) const {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const std::u16string& section, const std::u16string& ident, bool value) {
  WriteString(section, ident, value ? u"1" : u"0");
}

int64_t TMemIniFile::ReadBinaryStream(const std::u16string& section, const std::u16string& ident,
                                      TStream& value) const {
  std::u16string text = ReadString(section, ident, u"");
  std::string bytes;
  bytes.reserve(text.size() / 2);
  // Stops before a digit without a partner: "4A4" gives the single byte 4A.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = HexDigitValue(text[i]), lo = HexDigitValue(text[i + 1]);
    if (hi < 0 || lo < 0) break;
    bytes.push_back(static_cast<char>(hi << 4 | lo));
  }
  // Written in one call after decoding, so the stream is not touched when there are no bytes.
  if (!bytes.empty()) value.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return static_cast<int64_t>(bytes.size());
}

void TMemIniFile::WriteBinaryStream(const std::u16string& section, const std::u16string& ident, TStream& value) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string text;
  char buf[4096];
  for (;;) {
    int64_t n = value.Read(buf, sizeof buf);
    if (n <= 0) break;
    for (int64_t i = 0; i < n; ++i) {
      // Unsigned, because a negative char would index before the start of kHex. The byte 4A gives
      // kHex[4] and kHex[10], that is "4A".
      auto b = static_cast<unsigned char>(buf[i]);
      text.push_back(kHex[b >> 4]);
      text.push_back(kHex[b & 15]);
    }
  }
  WriteString(section, ident, text);
}

std::vector<std::u16string> TMemIniFile::ReadSections() const {
  std::vector<std::u16string> names;
  for (const Section& s : sections_) names.push_back(s.Name);
  return names;
}

// Walks Lines rather than Index, which keeps the file order and lists a repeated key as often as
// it occurs.
std::vector<std::u16string> TMemIniFile::ReadSection(const std::u16string& section) const {
  std::vector<std::u16string> keys;
  if (const Section* s = FindSection(section))
    for (const Line& l : s->Lines)
      if (l.IsValue) keys.push_back(l.Name);
  return keys;
}

void TMemIniFile::ReadSectionValues(const std::u16string& section, TIniValues& values) const {
  values.clear();
  if (const Section* s = FindSection(section))
    for (const Line& l : s->Lines)
      if (l.IsValue) values.push_back({l.Name, l.Value});
}

bool TMemIniFile::SectionExists(const std::u16string& section) const { return FindSection(section) != nullptr; }

bool TMemIniFile::ValueExists(const std::u16string& section, const std::u16string& ident) const {
  return FindValue(section, ident) != nullptr;
}

void TMemIniFile::DeleteKey(const std::u16string& section, const std::u16string& ident) {
  Section* s = FindSection(section);
  if (!s) return;
  auto it = s->Index.find(Fold(ident));
  if (it == s->Index.end()) return;
  s->Lines.erase(s->Lines.begin() + static_cast<std::ptrdiff_t>(it->second));
  // The erased line shifts those after it, so the positions are rebuilt; it must not be used past
  // this point.
  s->Reindex();
}

void TMemIniFile::EraseSection(const std::u16string& section) {
  auto it = sectionIndex_.find(Fold(section));
  if (it == sectionIndex_.end()) return;
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(it->second));
  // Later sections have moved down by one, so their entries in sectionIndex_ would lead to the
  // wrong section without this.
  ReindexSections();
}
