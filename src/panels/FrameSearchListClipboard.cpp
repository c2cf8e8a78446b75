// The term list's clipboard payloads (see FrameSearchListClipboard.h).
#include "panels/FrameSearchListClipboard.h"

#include "model/TarvexActionPart.h"
#include "model/TarvexTypes.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "textbuffer/VQXMLread.h"

namespace panels {

namespace {

// BytesPreview indexes this string with half a byte (0 to 15), so the digits must stay in
// ascending order.
constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// The element name ReadSearchListItem expects. SearchListItemPayload spells the same two names as
// narrow strings: change both together, or a copied term can no longer be pasted.
const char16_t* ItemElement(bool Bytes) { return Bytes ? u"searchlistitembytes" : u"searchlistitemtext"; }

std::u16string TooLarge() { return u"The clipboard holds too much data to be a search term."; }

}  // namespace

// Lengths count UTF-16 units: a text of 20 comes back whole, one of 21 as its first 20 and the
// dots, so the result has at most 23.
std::u16string TextPreview(std::u16string_view Text) {
  if (Text.size() <= kPreviewChars) return std::u16string(Text);
  return std::u16string(Text.substr(0, kPreviewChars)) + u"...";
}

std::u16string BytesPreview(std::string_view Bytes) {
  std::u16string s;
  const size_t n = std::min(Bytes.size(), kPreviewBytes);
  s.reserve(2 * n + 3);
  for (size_t i = 0; i < n; ++i) {
    // The unsigned type keeps the table index in range where char is signed. Byte 0xE4 gives 0xE4
    // >> 4 = 14 ("E") and 0xE4 & 15 = 4 ("4").
    const auto b = static_cast<uint8_t>(Bytes[i]);
    s += kHexDigits[b >> 4];
    s += kHexDigits[b & 15];
  }
  if (Bytes.size() > kPreviewBytes) s += u"...";
  return s;
}

std::string SearchListItemPayload(const TSearchListTerm& Term, bool Bytes) {
  TMemoryStream Stream;
  TTarvexXMLWriter Writer(Stream, false);
  const std::string Element = Bytes ? "searchlistitembytes" : "searchlistitemtext";
  WriteXMLFileStart(Writer, Element);
  // Values equal to the defaults of TSearchListTerm can be left out, since the reader starts from
  // a default term: no attribute reads back as enabled, no child as an empty field.
  if (!Term.Enabled) Writer.WriteRawAttribute("enabled", "0");
  if (!Term.Label.empty()) Writer.WriteTextElement("label", Term.Label);
  if (Bytes) {
    if (!Term.SearchBytes.empty()) Writer.WriteHexElement("search", Term.SearchBytes);
    if (!Term.ReplaceBytes.empty()) Writer.WriteHexElement("replace", Term.ReplaceBytes);
  } else {
    if (!Term.SearchText.empty()) Writer.WriteTextElement("search", Term.SearchText);
    if (!Term.ReplaceText.empty()) Writer.WriteTextElement("replace", Term.ReplaceText);
    if (!Term.Formula.empty()) Writer.WriteTextElement("sondrixformula", Term.Formula);
  }
  // The end must name the element the start opened. The bytes are taken after it, so that the
  // payload includes the closing tags.
  WriteXMLFileEnd(Writer, Element);
  return Stream.Bytes();
}

bool ReadSearchListItem(std::string_view Payload, bool Bytes, TSearchListTerm& Term, std::u16string& Error) {
  Error.clear();
  // Tested before the payload is copied into the stream; exactly kMaxSearchListPayload bytes still
  // pass.
  if (Payload.size() > kMaxSearchListPayload) {
    Error = TooLarge();
    return false;
  }
  try {
    TMemoryStream Stream{std::string(Payload)};
    TTarvexXMLReader Reader(Stream);
    Reader.MaxSkipDepth = kMaxSearchListSkipDepth;
    ReadXMLFileStart(Reader, u"");
    // Error was cleared on entry and stays empty here, for example when a text term is pasted into
    // a hex list.
    if (Reader.Name != ItemElement(Bytes)) return false;
    // Everything goes into a term of our own; the caller's list sees it only once the element ended.
    TSearchListTerm t;
    while (Reader.ReadAttribute())
      if (Reader.Prefix.empty() && Reader.Name == u"enabled") t.Enabled = Reader.ValueAsBoolean();
    // An item without content is valid: an empty, enabled term is written with no children and
    // reads back as the default term.
    if (Reader.HasContent) {
      while (Reader.ReadTag()) {
        // A copy, because Reader.Name changes as the reader moves on; after the loop it holds the
        // name of the closing tag.
        const std::u16string Child = Reader.Name;
        if (Child == u"label") {
          Reader.ReadTextElement(Child, t.Label);
        } else if (Bytes && Child == u"search") {
          Reader.ReadHexElement(Child, t.SearchBytes);
        } else if (Bytes && Child == u"replace") {
          Reader.ReadHexElement(Child, t.ReplaceBytes);
        } else if (!Bytes && Child == u"search") {
          Reader.ReadTextElement(Child, t.SearchText);
        } else if (!Bytes && Child == u"replace") {
          Reader.ReadTextElement(Child, t.ReplaceText);
        } else if (!Bytes && Child == u"sondrixformula") {
          Reader.ReadTextElement(Child, t.Formula);
        } else {
          // A child of the other kind, such as a formula inside a byte term, also ends up here and
          // is passed over without refusing the term.
          Reader.SkipElement(Child);
        }
      }
      // ReadTag stopped at a closing tag: it must close the item, or the document is broken.
      if (Reader.Name != ItemElement(Bytes)) {
        Error = u"The search term on the clipboard is incomplete.";
        return false;
      }
    }
    // The one place that writes to Term, reached after the closing tag was checked or when the
    // item had no content.
    Term = std::move(t);
    return true;
  } catch (const Exception& E) {
    Error = E.Message();
    // An exception without text still needs a message, because an empty Error tells the caller
    // that the document merely holds another element.
    if (Error.empty()) Error = u"The clipboard does not hold a search term.";
    return false;
  }
}

std::string ActionPartPayload(const TTarvexActionPart& Part) {
  TTarvexActionPartStorage Storage;
  Storage.Assign(Part);
  TMemoryStream Stream;
  Storage.SaveToStream(Stream);
  return Stream.Bytes();
}

bool ReadActionPartPayload(std::string_view Payload, TTarvexActionPartStorage& Part, std::u16string& Error) {
  Error.clear();
  // Reset comes before the size test, so each failing return below leaves an empty part and not
  // the caller's old terms.
  Part.Reset();
  if (Payload.size() > kMaxSearchListPayload) {
    Error = TooLarge();
    return false;
  }
  // The whole element is walked first, so that a payload that is no part, or one that breaks off, reports why and
  // assigns nothing (reading the part itself stops quietly and would hand out half a part).
  try {
    TMemoryStream Check{std::string(Payload)};
    TTarvexXMLReader Reader(Check);
    Reader.MaxSkipDepth = kMaxSearchListSkipDepth;
    ReadXMLFileStart(Reader, u"");
    if (Reader.Name != u"actionpart") {
      Error = u"The clipboard does not hold a search-term part.";
      return false;
    }
    // Called for its exceptions alone: it walks to the end of the element and keeps nothing.
    Reader.SkipElement(u"actionpart");
  } catch (const Exception& E) {
    Error = E.Message();
    return false;
  }
  // A second stream from the same payload, since the check has already read the first one.
  TMemoryStream Stream{std::string(Payload)};
  Part.CreateFromStream(Stream);
  return true;
}

}  // namespace panels
