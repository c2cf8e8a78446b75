// The frame every stored document shares, and the conventions of the element readers and writers.
//
// A stored document (file selection, action, results, library, sequence, undo history, a single action part,
// and the copies of these kept in the preferences file or on the clipboard) is an XML declaration, one root
// element "tvr:tarvex" carrying the namespace and the format version, and inside it exactly one file element
// naming the kind of document. Documents are written in version 4.2; versions 3.0, 3.1, 3.3 and 3.4 (data
// elements in hexadecimal) and 3.5 to 4.2 (data elements in base64) are read. Element readers walk their
// attributes and children through ReadXMLAttributes and ReadXMLChildren, which refuse what they do not know
// with the XML reader's own messages and bound the nesting depth.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/TarvexWords.h"
#include "text/MemIniFile.h"
#include "text/VQXMLwrite.h"
#include "textbuffer/VQXMLread.h"

// The namespace of the root element: one fixed name of the version 4.2 schema, written and never checked.
inline constexpr std::string_view kTarvexNamespaceURL = "urn:velmora:tarvex:4.2";
// The version written.
inline constexpr std::string_view kTarvexFileVersion = "4.2";
// Element nesting that the element readers accept below the root before they give up.
inline constexpr int32_t kTarvexXMLMaxDepth = 4096;

// Every stored document is written through this writer.
class TTarvexXMLWriter : public TVQXMLWriter {
 public:
  using TVQXMLWriter::TVQXMLWriter;

  // ` name="word"` with the 8-bit word of Value from Table.
  void WriteWordAttribute(std::string_view Name, const TWordTable& Table, int Value) {
    WriteRawAttribute(Name, Table.Word(Value));
  }
  // Closes a pending opening tag with ">" and appends Bytes unescaped: content that never needs an escape,
  // such as the digits and "," separators of a list of numbers.
  void WriteRawText(std::string_view Bytes) {
    WriteText(std::u16string_view());
    WriteRaw(Bytes);
  }
};

// Every stored document is read through this reader; data elements start out hexadecimal.
class TTarvexXMLReader : public TVQXMLReader {
 public:
  explicit TTarvexXMLReader(TStream& Stream) : TVQXMLReader(Stream, false) {}
  explicit TTarvexXMLReader(std::unique_ptr<TVQEditorDataBinary> Source) : TVQXMLReader(std::move(Source), false) {}

  // The root's "version" as read by ReadXMLFileStart; element readers that accept words of version 3 files
  // test its first character.
  std::u16string Version;
  // Element nesting below the root, as counted by ReadXMLChildren, and its budget.
  int32_t Depth = 0;
  int32_t MaxDepth = kTarvexXMLMaxDepth;

  bool IsVersion3() const { return !Version.empty() && Version[0] == u'3'; }
  // The current attribute value in its token form, parsed with Table.
  int ValueAsWord(const TWordTable& Table) const;
};

// Raised when a stored document is not one of ours, is of a newer version, or is of another kind than the
// one asked for.
class ETarvexFileException : public Exception {
 public:
  using Exception::Exception;
};

// The declaration, "tvr:tarvex" with "xmlns:tvr" and "version", then the opening tag of the file element
// ElementName, left open for its attributes.
void WriteXMLFileStart(TVQXMLWriter& Writer, std::string_view ElementName);
// Closes the file element and the root, then flushes the writer to its stream.
void WriteXMLFileEnd(TVQXMLWriter& Writer, std::string_view ElementName);
// Reads the declaration and the root element and checks the version; on return the opening tag of the file
// element has just been read (its name in Reader.Name, its attributes unread). FileName serves only the
// messages (its last component is shown) and may be empty.
void ReadXMLFileStart(TTarvexXMLReader& Reader, std::u16string_view FileName);

// Walks the attributes of the start tag just read. Handle(Reader) assigns the attribute in Reader.Name and
// Reader.Value and returns false for a name it does not know, which raises the not-a-valid-attribute message
// with ElementType.
template <class THandle>
void ReadXMLAttributes(TVQXMLReader& Reader, std::u16string_view ElementType, THandle&& Handle) {
  while (Reader.ReadAttribute())
    if (!Handle(Reader)) RaiseXMLInvalidAttribute(Reader.Name, ElementType);
}

// Raises the nesting error of the element readers.
[[noreturn]] void RaiseXMLTooDeep(int32_t MaxDepth);

// Walks the child elements of the element ElementName whose attributes have been read, through its end tag.
// Handle(Reader) reads the child whose start tag is in Reader.Name through its own end tag and returns false
// for a name it does not know (the not-a-valid-child message with ElementType). The end tag must carry
// ElementName (the tag-mismatch message otherwise). Nesting deeper than Reader.MaxDepth raises EVQXMLReader.
template <class THandle>
void ReadXMLChildren(TTarvexXMLReader& Reader, std::u16string_view ElementName, std::u16string_view ElementType,
                     THandle&& Handle) {
  if (!Reader.HasContent) return;
  if (Reader.Depth >= Reader.MaxDepth) RaiseXMLTooDeep(Reader.MaxDepth);
  ++Reader.Depth;
  struct TDepthGuard {
    int32_t& Depth;
    ~TDepthGuard() { --Depth; }
  } guard{Reader.Depth};
  while (Reader.ReadTag())
    if (!Handle(Reader)) RaiseXMLInvalidChild(Reader.Name, ElementType);
  if (Reader.Name != ElementName) RaiseXMLTagMismatch(ElementName, Reader.Name);
}

// The six results display options as the keys "Display", "Group", "Totals", "SortFiles", "SortMatches" and
// "Replace" of one preferences section. Reading leaves a field whose key is absent or empty unchanged and
// raises the not-a-valid-value error for a word of no value; writing writes all six.
void ReadResultsOptionsIni(const TMemIniFile& Ini, const std::u16string& Section, TResultsOptions& Options);
void WriteResultsOptionsIni(TMemIniFile& Ini, const std::u16string& Section, const TResultsOptions& Options);
