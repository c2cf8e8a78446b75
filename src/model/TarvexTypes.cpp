// The stored-document frame, the word tables' parsers and the results options in the preferences file.
#include "model/TarvexTypes.h"

#include "platform/paths.h"
#include "platform/strings.h"

namespace {

// True when the UTF-16 text equals the ASCII word unit by unit.
bool SameWord(std::u16string_view Text, std::string_view Word) {
  // Equal lengths make every index below valid for both texts, and keep a mere prefix from
  // matching.
  if (Text.size() != Word.size()) return false;
  for (size_t i = 0; i < Text.size(); ++i)
    if (Text[i] != static_cast<unsigned char>(Word[i])) return false;
  return true;
}

[[noreturn]] void RaiseNotOurs(std::u16string_view FileName) {
  throw ETarvexFileException(u"The file " + plat::ExtractFileName(FileName) + u" is not a Tarvex file");
}

}  // namespace

// Value is used as an index without a check, so it must be below Count.
std::u16string TWordTable::WordText(int Value) const { return plat::AsciiToUtf16(Words[Value]); }

// Searches from the last word to the first, so the later of two equal words wins. The test reads i
// before lowering it: with Count 3 the loop visits 2, 1 and 0, and with Count 0 it goes straight
// to -1.
int TWordTable::Find(std::u16string_view Text) const {
  for (size_t i = Count; i-- > 0;)
    if (SameWord(Text, Words[i])) return static_cast<int>(i);
  return -1;
}

// An unknown word raises an error naming the table's type, so a caller that gets a value back has
// a valid index.
int TWordTable::Parse(std::u16string_view Text) const {
  const int Value = Find(Text);
  if (Value < 0) RaiseXMLInvalidValue(Text, TypeWord);
  return Value;
}

int TTarvexXMLReader::ValueAsWord(const TWordTable& Table) const {
  std::u16string Token;
  ValueAsToken(Token);
  return Table.Parse(Token);
}

void WriteXMLFileStart(TVQXMLWriter& Writer, std::string_view ElementName) {
  Writer.WriteHeader(false);
  Writer.WriteOpeningTag("tvr:tarvex");
  // The attributes have to be written while the root's tag is still open; the opening tag of the
  // file element ends that.
  Writer.WriteRawAttribute("xmlns:tvr", kTarvexNamespaceURL);
  Writer.WriteRawAttribute("version", kTarvexFileVersion);
  Writer.WriteOpeningTag(ElementName);
}

void WriteXMLFileEnd(TVQXMLWriter& Writer, std::string_view ElementName) {
  // Must be the same name that was given to WriteXMLFileStart, and is closed before the root that
  // encloses it.
  Writer.WriteClosingTag(ElementName);
  Writer.WriteClosingTag("tvr:tarvex");
  Writer.Flush();
}

void ReadXMLFileStart(TTarvexXMLReader& Reader, std::u16string_view FileName) {
  static constexpr std::u16string_view kHexVersions[] = {u"3.0", u"3.1", u"3.3", u"3.4"};
  static constexpr std::u16string_view kBase64Versions[] = {u"3.5", u"4.0", u"4.1", u"4.2"};
  Reader.ReadHeader();
  if (!Reader.ReadTag() || Reader.Name != u"tarvex") RaiseNotOurs(FileName);
  // Emptied first so that a root without a version attribute can be told apart after the loop,
  // where it is rejected.
  Reader.Version.clear();
  while (Reader.ReadAttribute()) {
    // Prefixed attributes, such as the namespace declaration, and other unprefixed names are
    // skipped without an error.
    if (!Reader.Prefix.empty() || Reader.Name != u"version") continue;
    // The version also selects the data encoding: "4.1" is missing from the first list, is found
    // in the second and turns Base64Data on, while "3.3" matches the first and leaves it as it
    // was.
    bool Known = false;
    for (std::u16string_view V : kHexVersions) Known = Known || Reader.Value == V;
    if (!Known)
      for (std::u16string_view V : kBase64Versions)
        if (Reader.Value == V) Known = Reader.Base64Data = true;
    if (!Known)
      throw ETarvexFileException(u"The file " + plat::ExtractFileName(FileName) +
                                 u" was created with a more recent version of Tarvex.\r\n"
                                 u"Please upgrade your copy of Tarvex.");
    Reader.Version = Reader.Value;
  }
  // A root closed with "/>" holds no file element.
  if (Reader.Version.empty() || !Reader.HasContent || !Reader.ReadTag()) RaiseNotOurs(FileName);
}

void RaiseXMLTooDeep(int32_t MaxDepth) {
  throw EVQXMLReader(u"Elements are nested deeper than " + plat::AsciiToUtf16(std::to_string(MaxDepth)) + u" levels");
}

namespace {

// The six keys in the order of the record's fields.
template <class TVisit>
void ForEachResultsOptionKey(TResultsOptions& Options, TVisit&& Visit) {
  // Each field is passed as a byte reference so that one visitor serves six different types. This
  // relies on every field being exactly one byte wide.
  Visit(u"Display", ResultsDisplayOptionTable, reinterpret_cast<uint8_t&>(Options.Display));
  Visit(u"Group", ResultsGroupOptionTable, reinterpret_cast<uint8_t&>(Options.Group));
  Visit(u"Totals", ResultsTotalsOptionTable, reinterpret_cast<uint8_t&>(Options.Totals));
  Visit(u"SortFiles", ResultsSortFilesOptionTable, reinterpret_cast<uint8_t&>(Options.SortFiles));
  Visit(u"SortMatches", ResultsSortMatchesOptionTable, reinterpret_cast<uint8_t&>(Options.SortMatches));
  Visit(u"Replace", ResultsReplaceOptionTable, reinterpret_cast<uint8_t&>(Options.Replace));
}

}  // namespace

void ReadResultsOptionsIni(const TMemIniFile& Ini, const std::u16string& Section, TResultsOptions& Options) {
  ForEachResultsOptionKey(Options, [&](std::u16string_view Key, const TWordTable& Table, uint8_t& Field) {
    // The empty default makes a missing key look like an empty one, and both leave the field
    // alone.
    const std::u16string Text = Ini.ReadString(Section, std::u16string(Key), std::u16string());
    // A bad word raises at its own key, after the earlier ones were stored: with a bad "Totals",
    // Display and Group already hold their new values.
    if (!Text.empty()) Field = static_cast<uint8_t>(Table.Parse(Text));
  });
}

void WriteResultsOptionsIni(TMemIniFile& Ini, const std::u16string& Section, const TResultsOptions& Options) {
  // The shared visitor needs a record it may modify, so a copy stands in for the const argument;
  // the lambda only reads it.
  TResultsOptions Copy = Options;
  ForEachResultsOptionKey(Copy, [&](std::u16string_view Key, const TWordTable& Table, uint8_t& Field) {
    Ini.WriteString(Section, std::u16string(Key), Table.WordText(Field));
  });
}
