// Action parts: one set of search terms with its search type and options.
//
// An action searches with up to five parts: its main part (the action object itself), a file filter, a
// file-sectioning part, an extra-processing part (a search-and-replace applied to the replacement or collected
// text) and a context part. A part holds its terms in one of three forms: single (SearchText/ReplaceText, or
// the byte strings for hex), list (parallel arrays, one element per term) or delimited (the whole delimited
// text in SearchText, or the whole delimited bytes in SearchBytes). TTarvexActionPartStorage keeps one part
// apart from any action: the search history menus and the clipboard copy of a term list. This file also holds
// the conversions between the three forms and the parts' XML form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/TarvexTypes.h"
#include "model/TarvexWords.h"
#include "text/MemIniFile.h"

// --- Search-type forms ---------------------------------------------------------------------------------------
constexpr bool IsBinarySearchType(TSearchType T) { return T == stHex || T == stHexList || T == stHexDelimited; }
constexpr bool IsListSearchType(TSearchType T) {
  return T == stLiteralList || T == stRegexList || T == stRegexFreeList || T == stHexList;
}
constexpr bool IsDelimitedSearchType(TSearchType T) {
  return T == stLiteralDelimited || T == stRegexDelimited || T == stHexDelimited;
}
constexpr bool IsSingleSearchType(TSearchType T) { return !IsListSearchType(T) && !IsDelimitedSearchType(T); }
constexpr bool IsMultiTermSearchType(TSearchType T) { return IsListSearchType(T) || IsDelimitedSearchType(T); }
constexpr bool IsRegexSearchType(TSearchType T) {
  return T == stRegex || T == stRegexFree || T == stRegexList || T == stRegexFreeList || T == stRegexDelimited;
}
constexpr bool IsLiteralSearchType(TSearchType T) {
  return T == stLiteral || T == stLiteralList || T == stLiteralDelimited;
}

// The item delimiter used when a part's SearchDelimiter is empty.
inline constexpr std::u16string_view kDefaultSearchDelimiter = u"\r\n";
// The delimiters JoinToDelimited falls back on.
inline constexpr std::u16string_view kDefaultReplaceDelimiter = u"===";
inline constexpr std::u16string_view kDefaultPrefixDelimiter = u":::";

// The current attribute value as a decimal integer (token form); anything else raises the conversion error.
int32_t ValueAsInteger(const TTarvexXMLReader& Reader);

// Text converted to 8-bit text in the system's ANSI code page (unmappable characters become "?").
std::string TextToAnsiBytes(std::u16string_view Text);

class TTarvexActionPart {
 public:
  TTarvexActionPart() = default;
  virtual ~TTarvexActionPart() = default;
  TTarvexActionPart(const TTarvexActionPart&) = delete;
  TTarvexActionPart& operator=(const TTarvexActionPart&) = delete;

  // Zero values until Reset, Assign or a reader fills the part.
  TSearchType SearchType = stLiteral;
  bool Concurrent = false;  // the terms of a multi-term part are searched together, matches do not overlap
  bool CaseSensitive = false;
  bool CaseAdaptive = false;  // a replacement takes the letter case of the text it replaces
  bool WholeWords = false;
  bool DotAll = false;
  std::u16string PrefixDelimiter;   // label delimiter at the start of a delimited item
  std::u16string SearchDelimiter;   // item delimiter; empty means CR LF
  std::u16string ReplaceDelimiter;  // between search term and replacement inside an item
  std::u16string SearchText;
  std::u16string ReplaceText;
  std::string SearchBytes;
  std::string ReplaceBytes;
  std::vector<bool> TextEnabled;
  std::vector<bool> BytesEnabled;
  std::vector<std::u16string> TextLabels;
  std::vector<std::u16string> BytesLabels;
  std::vector<std::u16string> SearchTexts;
  std::vector<std::u16string> ReplaceTexts;
  std::vector<std::string> SearchBytesList;
  std::vector<std::string> ReplaceBytesList;
  std::u16string Formula;  // formula of the sibling regex generator; kept and written back only
  std::vector<std::u16string> Formulas;

  // Handles the current attribute; false for a name it does not know.
  virtual bool ReadXMLAttribute(TTarvexXMLReader& Reader);
  // Handles the current child element through its end tag; false for a name it does not know.
  virtual bool ReadXMLChild(TTarvexXMLReader& Reader);
  virtual void WriteXMLAttributes(TTarvexXMLWriter& Writer) const;
  virtual void Reset();
  // Copies the part fields; sub-parts copy their own fields too when Source is of their class.
  virtual void Assign(const TTarvexActionPart& Source);
  virtual bool UsesCommonReplacement() const = 0;
  virtual bool SupportsCaseAdaptive() const { return HasReplacement(); }
  virtual bool HasReplacement() const = 0;

  bool IsBinary() const { return IsBinarySearchType(SearchType); }
  bool IsMultiTerm() const { return IsMultiTermSearchType(SearchType); }
  bool HasSearchText() const;
  // Highest index of an enabled list term with empty text; -1 when none and for non-list types.
  int32_t LastBlankTerm() const;
  void FillBlankTermsFromLabels();
  // Whole words apply to literal types only.
  void NormalizeOptions();
  void MatchListLengths();
  // Raises EVQXMLReader with Message when the term and replacement counts differ (see the .cpp).
  void CheckTermCounts(bool AllowMissing, std::u16string_view Message);
  // Moves the terms into the form of SearchType, which has just been set; OldSearchType is the previous one.
  void ConvertTerms(TSearchType OldSearchType);
  void SingleToList();
  void SplitDelimited();
  void JoinToDelimited();
  void FirstTermToSingle();
  // Appends the names of the capturing groups of the part's regular expressions; Count gets their number
  // added.
  void CollectGroupNames(std::vector<std::u16string>& List, int32_t* Count = nullptr) const;
  // The attributes and the term elements, into an element the caller has opened.
  void WriteXMLContent(TTarvexXMLWriter& Writer) const;

 protected:
  void AssignPart(const TTarvexActionPart& Source);
};

class TTarvexActionPartFilterFile : public TTarvexActionPart {
 public:
  TFilterType FilterType = ftOff;
  bool ReadXMLAttribute(TTarvexXMLReader& Reader) override;
  void WriteXMLAttributes(TTarvexXMLWriter& Writer) const override;
  void Reset() override;
  void Assign(const TTarvexActionPart& Source) override;
  bool UsesCommonReplacement() const override { return false; }
  bool SupportsCaseAdaptive() const override { return false; }
  bool HasReplacement() const override { return false; }
};

class TTarvexActionPartContext;

class TTarvexActionPartSection : public TTarvexActionPart {
 public:
  TSectionType SectionType = sctWholeFile;
  bool InvertResults = false;
  bool WholeSections = false;    // match whole sections only
  bool ReplaceSections = false;  // collect or replace whole sections
  bool FindAll = false;          // list only sections matching all search terms
  void WriteXMLAttributes(TTarvexXMLWriter& Writer) const override;
  void Reset() override;
  void Assign(const TTarvexActionPart& Source) override;
  bool UsesCommonReplacement() const override { return false; }
  bool SupportsCaseAdaptive() const override { return false; }
  bool HasReplacement() const override { return SectionType == sctSectionCollect; }
  bool UsesTerms() const {
    return SectionType == sctSplit || SectionType == sctSection || SectionType == sctSectionCollect;
  }
  void WriteXMLElement(TTarvexXMLWriter& Writer) const;
};

class TTarvexActionPartExtra : public TTarvexActionPart {
 public:
  bool Enabled = false;
  bool ReadXMLAttribute(TTarvexXMLReader& Reader) override;
  void WriteXMLAttributes(TTarvexXMLWriter& Writer) const override;
  void Reset() override;
  void Assign(const TTarvexActionPart& Source) override;
  bool UsesCommonReplacement() const override { return false; }
  bool SupportsCaseAdaptive() const override { return true; }
  bool HasReplacement() const override { return true; }
};

class TTarvexActionPartContext : public TTarvexActionPart {
 public:
  TContextType ContextType = ctNone;
  int32_t RecordSize = 0;
  bool Numbering = false;  // show line numbers or count all context
  TContextExtra Extra = ceContext;
  int32_t ExtraBefore = 0;
  int32_t ExtraAfter = 0;
  bool ReadXMLAttribute(TTarvexXMLReader& Reader) override;
  void WriteXMLAttributes(TTarvexXMLWriter& Writer) const override;
  void Reset() override;
  void Assign(const TTarvexActionPart& Source) override;
  bool UsesCommonReplacement() const override { return false; }
  bool SupportsCaseAdaptive() const override { return false; }
  bool HasReplacement() const override { return ContextType == ctCollect; }
  bool UsesTerms() const { return ContextType == ctSplit || ContextType == ctSearch || ContextType == ctCollect; }
  void WriteXMLElement(TTarvexXMLWriter& Writer) const;
};

// One part kept apart from any action; it keeps whether its source had replacements and a common one.
class TTarvexActionPartStorage : public TTarvexActionPart {
 public:
  bool UseReplace = false;
  bool CommonReplace = false;
  bool ReadXMLAttribute(TTarvexXMLReader& Reader) override;
  void WriteXMLAttributes(TTarvexXMLWriter& Writer) const override;
  void Reset() override;
  void Assign(const TTarvexActionPart& Source) override;
  bool UsesCommonReplacement() const override { return CommonReplace; }
  bool SupportsCaseAdaptive() const override { return UseReplace; }
  bool HasReplacement() const override { return UseReplace; }

  // Reset, then a whole "actionpart" document; stops quietly at anything it does not know or cannot read.
  void CreateFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;
  // An "actionpart" element inside another document; no Reset, unknown content raises.
  void CreateFromXML(TTarvexXMLReader& Reader);
  // The binary value "Part<Number>" of a preferences section.
  void LoadFromIni(const TMemIniFile& Ini, const std::u16string& Section, int Number);
  void SaveToIni(TMemIniFile& Ini, const std::u16string& Section, int Number) const;
  static void EraseFromIni(TMemIniFile& Ini, const std::u16string& Section, int Number);
};

// The element readers of the sub-parts; the reader stands on the element's opening tag.
void ReadFilterFileElement(TTarvexActionPartFilterFile& Part, TTarvexXMLReader& Reader);
void ReadSectioningElement(TTarvexActionPartSection& Part, TTarvexXMLReader& Reader,
                           TTarvexActionPartContext& ContextPart);
void ReadExtraElement(TTarvexActionPartExtra& Part, TTarvexXMLReader& Reader);
void ReadContextElement(TTarvexActionPartContext& Part, TTarvexXMLReader& Reader);
