// The term list's clipboard payloads and caption previews, apart from any window so that they are checked (and
// fuzzed) on their own.
//
// A payload is a whole stored-file document in UTF-8 without line breaks or indentation: the declaration, the root
// element with its namespace and version, and one child: "actionpart" (a whole part), "searchlistitemtext" or
// "searchlistitembytes" (one term). A term's "enabled" attribute is written only as "0" for a disabled term, and
// each child element only when its value is not empty.
//
// Payloads of other programs are untrusted: one larger than kMaxSearchListPayload is refused before it is parsed,
// nesting below the item element is bounded by the XML reader's skip budget, and a term is handed out only after
// its element was read completely, so a document that breaks off or holds an odd number of hex digits inserts
// nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class TTarvexActionPart;
class TTarvexActionPartStorage;

namespace panels {

// The largest payload read from the clipboard (a whole part of many terms fits many times over).
inline constexpr size_t kMaxSearchListPayload = 64u << 20;
// Nesting allowed inside an item element that is skipped (unknown children).
inline constexpr int kMaxSearchListSkipDepth = 64;

// Characters and bytes shown of a term before "...".
inline constexpr size_t kPreviewChars = 20;
inline constexpr size_t kPreviewBytes = 10;

// One term of either list kind; the text fields serve text terms, the byte fields byte terms.
struct TSearchListTerm {
  bool Enabled = true;
  std::u16string Label;
  std::u16string SearchText, ReplaceText, Formula;
  std::string SearchBytes, ReplaceBytes;
  friend bool operator==(const TSearchListTerm&, const TSearchListTerm&) = default;
};

// The whole text up to 20 characters, else its first 20 and "...".
std::u16string TextPreview(std::u16string_view Text);
// The first 10 bytes as upper-case hex digit pairs, then "..." when there are more.
std::u16string BytesPreview(std::string_view Bytes);

// The payload of one term (Bytes: a byte term).
std::string SearchListItemPayload(const TSearchListTerm& Term, bool Bytes);
// Reads one term of the kind Bytes names. True with Term filled when the document holds that item element and it
// was read completely; false otherwise: Error is empty for a well-formed document with another element, else the
// reader's message. Term is left alone on false.
bool ReadSearchListItem(std::string_view Payload, bool Bytes, TSearchListTerm& Term, std::u16string& Error);

// The payload of a whole part (with whether it has replacements and a common one).
std::string ActionPartPayload(const TTarvexActionPart& Part);
// Reads an "actionpart" document into Part; false with Error when the document is not one or is not well-formed
// (Part is then reset).
bool ReadActionPartPayload(std::string_view Payload, TTarvexActionPartStorage& Part, std::u16string& Error);

}  // namespace panels
