// The byte tokenizer of the package reader's XML parts: turns one part into begin, end and empty-element tags
// with their attributes and the text that follows each start tag.
//
// It is deliberately small, yet reads what real packages hold: comments and processing instructions are
// skipped, CDATA sections are text, a DOCTYPE is skipped without expanding anything, attribute values may be
// quoted either way, and the standard XML references (the five names, decimal and hexadecimal character
// references of any length) are decoded in texts and attribute values, so every text handed on is UTF-8.
// xml:space="preserve" keeps the spaces of its own element and its descendants only. Nesting deeper than
// kXMLMaxDepth fails, so hostile input cannot exhaust the stack of whoever walks the tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr int kXMLMaxDepth = 256;
inline constexpr std::u16string_view kMsgXMLLevel = u"XML level < 0";
inline constexpr std::u16string_view kMsgXMLTooDeep = u"XML nesting too deep";

enum TTagType : uint8_t { ttUnknown, ttBegin, ttEnd, ttSingle, ttXmlId };

using TXMLAttributes = std::vector<std::pair<std::string, std::string>>;

// The standard XML references of Text decoded (UTF-8 out); an unknown or malformed reference stays as written.
std::string DecodeXMLReferences(std::string_view Text);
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
  // Reads one tag with its attributes and following text and calls the hooks; false when the data ends.
  bool GetTagNext();
  int Level() const { return FLevel; }

 protected:
  // A start or empty-element tag: its name, decoded attributes in order and the decoded text that follows it.
  virtual void TagBegin(std::string_view Name, TXMLAttributes& Attributes, std::string_view Text, bool Empty) = 0;
  virtual void TagEnd(std::string_view Name, bool Empty) = 0;

  TTagType FTagType = ttUnknown;
  std::string FTagClass;
  std::string FText;
  int FLevel = 0;

 private:
  // Skips comments, processing instructions and DOCTYPE at FPos and collects text and CDATA into FText, up to
  // the next tag or the end of the data.
  void ReadText();
  std::string_view FData;
  size_t FPos = 0;
  TXMLAttributes FAttributes;
  std::vector<bool> FPreserve;  // per open element: keeps its spaces
};
