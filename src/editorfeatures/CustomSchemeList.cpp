// The list of installed schemes and the value reader of scheme files.
#include "editorfeatures/CustomSchemeList.h"

#include <algorithm>

#include "editorfeatures/CustomScheme.h"
#include "platform/dirlist.h"
#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "platform/xdg.h"
#include "text/AppLocation.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

// Scheme files are small; a larger file is no scheme.
constexpr int64_t kMaxSchemeFileBytes = 64 * 1024 * 1024;
constexpr char16_t kSchemeExtension[] = u".vqcscs";

// Takes two bytes per code unit, so an odd last byte is dropped: 5 bytes give 2 units. Surrogates
// are passed on as they stand, without a check that they pair up.
std::u16string DecodeUtf16(std::string_view b, bool bigEndian) {
  std::u16string s(b.size() / 2, u'\0');
  for (size_t i = 0; i < s.size(); ++i) {
    // The cast to unsigned comes first because char may be signed: a byte such as 0xE9 would
    // otherwise widen to a negative number and set all the high bits of the code unit.
    const auto lo = static_cast<unsigned char>(b[2 * i + (bigEndian ? 1 : 0)]);
    const auto hi = static_cast<unsigned char>(b[2 * i + (bigEndian ? 0 : 1)]);
    s[i] = static_cast<char16_t>(lo | hi << 8);
  }
  return s;
}

std::string ReadFileBytes(const std::u16string& Path) {
  TFileStream f(Path, TFileStream::fmOpenRead);
  const int64_t size = f.Size();
  // Checked before the buffer is allocated, so an oversized file costs no memory. The exception
  // reaches AddFile or GetParser, which both treat it as a file that does not load.
  if (size > kMaxSchemeFileBytes) throw Exception(u"Scheme file too large");
  std::string bytes(static_cast<size_t>(size), '\0');
  f.ReadBuffer(bytes.data(), size);
  return bytes;
}

// The length must be strictly greater, so a file called just ".vqcscs" has no name and is refused.
// The same test keeps the subtraction below from wrapping on short names.
bool HasExtension(const std::u16string& Name, std::u16string_view Extension) {
  return Name.size() > Extension.size() &&
         plat::SameTextAscii(std::u16string_view(Name).substr(Name.size() - Extension.size()), Extension);
}

}  // namespace

// The marks are tested before the ASCII shortcut and are cut off, so the first line can be
// compared with the signature directly. Empty input passes the ASCII test and gives an empty text.
std::u16string DecodeSchemeBytes(std::string_view b) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return plat::Utf8ToUtf16(b.substr(3));
  if (b.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) return DecodeUtf16(b.substr(2), false);
  if (b.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) return DecodeUtf16(b.substr(2), true);
  // Plain ASCII, as the installed schemes are, reads the same in every ANSI code page: widened as it is, without
  // the decoding reader, which costs a start-up hundreds of instructions per byte.
  if (std::all_of(b.begin(), b.end(), [](char c) { return c > 0 && static_cast<unsigned char>(c) < 0x80; }))
    return std::u16string(b.begin(), b.end());
  // Reached when some byte is zero or above 0x7F; only then does the result depend on the code
  // page.
  std::u16string text;
  TVQEditorDataBuffered::CreateFromEncoded(b, AnsiDataFormat)->GetText(text);
  return text;
}

std::vector<std::u16string> SplitSchemeLines(std::u16string_view Text) {
  std::vector<std::u16string> lines;
  size_t pos = 0;
  while (pos < Text.size()) {
    size_t end = Text.find_first_of(u"\r\n", pos);
    if (end == std::u16string_view::npos) end = Text.size();
    lines.emplace_back(Text.substr(pos, end - pos));
    pos = end;
    // Steps over one line break, taking CR LF as a unit. For "a\r\n\nb" the lines are "a", "" and
    // "b": the first break moves pos from 1 to 3, the second from 3 to 4.
    if (pos < Text.size() && Text[pos++] == u'\r' && pos < Text.size() && Text[pos] == u'\n') ++pos;
  }
  return lines;
}

std::vector<std::u16string> ReadSchemeFileLines(const std::u16string& Path) {
  return SplitSchemeLines(DecodeSchemeBytes(ReadFileBytes(Path)));
}

std::vector<std::u16string> ListSchemeFolder(const std::u16string& Folder, std::u16string_view Extension) {
  std::vector<std::u16string> files;
  std::vector<plat::TDirEntry> entries;
  std::u16string error;
  // The kind the folder records is enough: a scheme is picked by its name, and the program's own folder may hold
  // many other files that a status each would only slow every start down.
  if (Folder.empty() || !plat::ListFolder(Folder, false, entries, error, plat::TListDetail::KindOnly)) return files;
  for (const plat::TDirEntry& e : entries)
    if (e.Kind == plat::TDirEntryKind::File && !e.Hidden && HasExtension(e.Name, Extension)) files.push_back(e.Name);
  // Folder listings come in no dependable order. Sorting here fixes the order in which files are
  // added, and so the order of schemes whose names are equal.
  std::sort(files.begin(), files.end());
  return files;
}

// Names must already be sorted by this same comparison, or the binary search goes astray. With
// {"C", "Pascal"}, the name "pascal" gets index 2, after its equal.
size_t SchemeNameInsertIndex(const std::vector<std::u16string>& Names, const std::u16string& Name) {
  const auto at = std::upper_bound(Names.begin(), Names.end(), Name, [](const auto& a, const auto& b) {
    return plat::CompareFileNamesIgnoringCase(a, b) < 0;
  });
  return static_cast<size_t>(at - Names.begin());
}

std::u16string SchemeFolderWithDelimiter(const std::u16string& Folder) {
  return Folder.empty() ? Folder : plat::IncludeTrailingPathDelimiter(Folder);
}

// Value is written only on success, so a caller's earlier value survives a malformed line. Blanks
// after the digits make the line malformed.
bool TryReadSchemeInteger(std::u16string_view Line, int32_t& Value) {
  size_t i = 0;
  while (i < Line.size() && Line[i] == u' ') ++i;
  bool negative = false;
  if (i < Line.size() && (Line[i] == u'-' || Line[i] == u'+')) negative = Line[i++] == u'-';
  if (i == Line.size()) return false;
  int64_t v = 0;
  for (; i < Line.size(); ++i) {
    if (Line[i] < u'0' || Line[i] > u'9') return false;
    v = v * 10 + (Line[i] - u'0');
    // Stopping inside the loop keeps v far from the 64-bit limit however long the line is.
    // 2147483648 itself must pass here, because with a minus sign it is the lowest valid value;
    // the test after the loop refuses it without one.
    if (v > int64_t{0x80000000}) return false;
  }
  if (negative) v = -v;
  if (v > 0x7FFFFFFF || v < -int64_t{0x80000000}) return false;
  Value = static_cast<int32_t>(v);
  return true;
}

// ---- TCSCSFile

bool TCSCSFile::CheckHeader() {
  // Version and Cursor change only when every check has passed. Reading then goes on at the third
  // line, Lines[2], which ReadEntry takes as the scheme's name.
  if (Lines.size() < kMinLines || Lines[0] != u"VQCSCS") return false;
  int32_t version = 0;
  if (!TryReadSchemeInteger(Lines[1], version) || version <= 0) return false;
  Version = version;
  Cursor = 2;
  return true;
}

std::u16string TCSCSFile::ReadLine() {
  if (Cursor >= Lines.size()) throw Exception(u"Unexpected end of file");
  return Lines[Cursor++];
}

// The line is used up whatever it holds, and anything not starting with "T", an empty line
// included, counts as false. Only running out of lines raises.
bool TCSCSFile::ReadBoolean() {
  const std::u16string line = ReadLine();
  return !line.empty() && line[0] == u'T';
}

int32_t TCSCSFile::ReadInteger() {
  const std::u16string line = ReadLine();
  int32_t v = 0;
  if (!TryReadSchemeInteger(line, v)) throw Exception(u"'" + line + u"' is not a valid integer value");
  return v;
}

// Number 2 of a version 3 file becomes 6 through the table and then index 7; number 6 of a version
// 5 file gives 7 directly. Number 0 stays 0 instead of becoming 1, as index 0 is plain text.
int32_t TCSCSFile::StyleToPaletteIndex(int32_t Number, int32_t Version) {
  // The style numbers of versions 1 to 4, in the numbering of version 5.
  static constexpr int32_t kOldStyles[22] = {0,  2,  6,  7,  8,  9,  10, 12, 13, 17, 19,
                                             11, 26, 23, 31, 32, 14, 25, 21, 18, 33, 34};
  int32_t number = 0;
  if (Version >= 5)
    number = Number >= 0 && Number <= 42 ? Number : 0;
  else
    number = Number >= 0 && Number <= 21 ? kOldStyles[Number] : 0;
  return number == 0 ? 0 : number + 1;
}

int32_t TCSCSFile::ReadStyle() { return StyleToPaletteIndex(ReadInteger(), Version); }

std::u16string TCSCSFile::ReadRegex() {
  std::u16string first = ReadLine();
  int32_t n = 0;
  // In version 5 a first line "2" means that the next two lines form the regex, joined by CR LF. A
  // first line that is not a positive integer is the regex itself, as is any first line in older
  // versions.
  if (Version < 5 || !TryReadSchemeInteger(first, n) || n < 1) return first;
  std::u16string regex;
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) regex += u"\r\n";
    regex += ReadLine();
  }
  return regex;
}

std::u16string TCSCSFile::ReadTextBlock() {
  const int32_t n = ReadInteger();
  std::u16string text;
  // Unlike in ReadRegex, the last line gets a CR LF too. A count of zero or less gives an empty
  // text.
  for (int32_t i = 0; i < n; ++i) text += ReadLine() + u"\r\n";
  return text;
}

// ---- TCSCSList

TCSCSList::TCSCSList(const std::u16string& UserFolder, const std::u16string& ProgramFolder)
    : TSchemeFileList(UserFolder, ProgramFolder, kSchemeExtension) {
  // This must run here and not in the base constructor: Rescan reaches the virtual ReadEntry,
  // which is not yet this class's own while the base is being built.
  Rescan();
}

TCSCSList::~TCSCSList() = default;

std::unique_ptr<TCSCSList> TCSCSList::CreateDefault(bool Portable) {
  if (Portable) return std::make_unique<TCSCSList>(std::u16string(), AppFolder);
  return std::make_unique<TCSCSList>(plat::XdgCacheHome() + u"/Velmora/Tarvex 4/", AppFolder);
}

bool TCSCSList::ReadEntry(const std::u16string& Path, std::u16string& Name, std::u16string& Masks) const {
  TCSCSFile file(ReadSchemeFileLines(Path));
  // Listing needs only the first four lines: signature, version, name and masks. Name and Masks
  // are set after the last check, so a refused file leaves them alone.
  if (file.Lines.size() < 4 || file.Lines[0] != u"VQCSCS") return false;
  int32_t version = 0;
  if (!TryReadSchemeInteger(file.Lines[1], version) || version < 1 || version > 5) return false;
  Masks = file.Lines[3];
  Name = file.Lines[2];
  return true;
}

std::u16string SchemeFileNameOf(const std::u16string& Path) { return plat::ExtractFileName(Path); }

// Index must lie in 0 to GetCount() - 1; it is not checked. The list owns the parser, and the
// pointer stays good across a Rescan because loaded parsers are retired, not destroyed.
TCSCSParser* TCSCSList::GetParser(int32_t Index) {
  std::unique_ptr<TCSCSParser>& slot = ParserSlot(Index);
  if (!slot) {
    // Loaded into a local first, so that a load that fails halfway leaves the slot null.
    auto parser = std::make_unique<TCSCSParser>();
    try {
      parser->LoadFromFile(GetPath(Index));
    } catch (const std::exception&) {
      return nullptr;
    }
    slot = std::move(parser);
  }
  return slot.get();
}
