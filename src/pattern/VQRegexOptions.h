// The option flags of a regular expression: the five modes a caller can switch on for the whole regex and
// that inline modifiers such as "(?i)" or "(?s-m:...)" switch on and off for part of it.
//
// A plain value type: the parser copies the caller's flags once per parse and every open group keeps its
// own copy, so a modifier inside a group ends with the group. Functions that take options accept a null
// pointer for "all five off".
#pragma once

#include <memory>

class TRegexOptions {
 public:
  bool DotAll = false;           // "." matches every character; otherwise not LF, VT, FF or CR
  bool CaseInsensitive = false;  // literals, sets and back-references ignore case
  bool MultiLine = false;        // "^" and "$" match at line breaks
  bool ExplicitCapture = false;  // a bare "(" does not capture
  bool FreeSpacing = false;      // unescaped whitespace and "#" comments in the regex are ignored

  TRegexOptions() = default;
  // ExplicitCapture and FreeSpacing start off.
  TRegexOptions(bool dotAll, bool caseInsensitive, bool multiLine)
      : DotAll(dotAll), CaseInsensitive(caseInsensitive), MultiLine(multiLine) {}

  void Assign(const TRegexOptions& source) { *this = source; }
  void Clear() { *this = TRegexOptions(); }
  std::unique_ptr<TRegexOptions> Clone() const { return std::make_unique<TRegexOptions>(*this); }
  bool operator==(const TRegexOptions&) const = default;
};
