// The byte tokenizer of the package reader's XML parts: turns one part into begin, end and empty-element tags
// with their attributes and the text that follows each start tag.
//
// It is deliberately small, yet reads what real packages hold: comments and processing instructions are
// skipped, CDATA sections are text, a DOCTYPE is skipped without expanding anything, attribute values may be
// quoted either way, and the standard XML references (the five names, decimal and hexadecimal character
// references of any length) are decoded in texts and attribute values, so every text handed on is UTF-8.
// xml:space="preserve" keeps the spaces of its own element and its descendants only. Nesting deeper than
// kXMLMaxDepth fails, so hostile input cannot exhaust the stack of whoever walks the tree.
//
// A part is either handed over whole or pulled piece by piece (an inflating ZIP entry): the tokenizer keeps
// only the unread rest of the tag it works on, and reuses its text and attribute buffers from tag to tag, so a
// worksheet of any size passes through a small buffer without an allocation per tag.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr int kXMLMaxDepth = 256;
inline constexpr std::u16string_view kMsgXMLLevel = u"XML level < 0";
inline constexpr std::u16string_view kMsgXMLTooDeep = u"XML nesting too deep";

enum TTagType : uint8_t { ttUnknown, ttBegin, ttEnd, ttSingle, ttXmlId };

using TXMLAttribute = std::pair<std::string, std::string>;
using TXMLAttributes = std::vector<TXMLAttribute>;
// Appends the next piece of a document to Out; false, with nothing appended, when the document has ended.
using TXMLPull = std::function<bool(std::string& Out)>;

// The smallest amount a streamed document's buffer grows by when a tag or its text runs past what is buffered;
// it grows by at least what it already holds, so a long token is rescanned a bounded number of times.
inline constexpr size_t kXMLMinRead = 64 * 1024;

// The standard XML references of Text decoded (UTF-8 out); an unknown or malformed reference stays as written.
std::string DecodeXMLReferences(std::string_view Text);
// As DecodeXMLReferences, appending to Out.
void AppendXMLDecoded(std::string& Out, std::string_view Text);
// A number written the XML way ("." as separator, optional sign and exponent, blanks around), whatever the
// locale; Default for any other text.
double XMLStrToFloat(std::string_view Text, double Default);
// A decimal integer; Default for any other text or one out of range.
int64_t XMLStrToInt(std::string_view Text, int64_t Default);

class TXLSReadXML {
 public:
  virtual ~TXLSReadXML() = default;
  // Puts the tokenizer on Data (which must outlive the reading) from its start.
  void Read(std::string_view Data);
  // Puts the tokenizer on a document that Pull hands over piece by piece. Only the unread rest of the current
  // tag and its text is buffered, so memory follows the longest tag with its text, not the document.
  // MinRead: see kXMLMinRead (tests lower it to cut tags at every byte).
  void ReadStream(TXMLPull Pull, size_t MinRead = kXMLMinRead);
  // Reads one tag with its attributes and following text and calls the hooks; false when the data ends.
  bool GetTagNext();
  int Level() const { return FLevel; }

 protected:
  // A start or empty-element tag: its name, decoded attributes in order and the decoded text that follows it.
  // The attributes' strings are the tokenizer's and are reused by the next tag: take them by copy or move.
  virtual void TagBegin(std::string_view Name, std::span<TXMLAttribute> Attributes, std::string_view Text,
                        bool Empty) = 0;
  virtual void TagEnd(std::string_view Name, bool Empty) = 0;

  TTagType FTagType = ttUnknown;
  std::string FTagClass;
  std::string FText;
  int FLevel = 0;

 private:
  enum class TScan : uint8_t { Done, More, End };
  // Skips comments, processing instructions and DOCTYPE at FPos and collects text and CDATA into FText, up to
  // the next tag (Done, FPos on its "<") or the end of the data (End). More: the buffered data ends first and
  // more may come; the caller starts its tag again once more is buffered.
  TScan ScanText();
  // One tag and the text after it, hooks called last, so that More leaves nothing changed.
  TScan TryTag();
  // The attributes of a start tag (Rest: the tag after its name) into FAttributes; returns the tag's xml:space
  // preserve, Preserve (the enclosing element's) when it has none.
  bool ReadAttributes(std::string_view Rest, bool Preserve);
  // Drops the consumed data and buffers more (at least as much again as is kept); FFinal once Pull ends.
  void Refill();

  std::string_view FData;
  size_t FPos = 0;
  bool FFinal = true;  // FData holds the rest of the document
  TXMLPull FPull;
  std::string FBuf;  // the buffered piece of a streamed document
  size_t FMinRead = kXMLMinRead;
  TXMLAttributes FAttributes;  // slots reused from tag to tag; the first FAttrCount are the current tag's
  size_t FAttrCount = 0;
  std::vector<bool> FPreserve;  // per open element: keeps its spaces
};
