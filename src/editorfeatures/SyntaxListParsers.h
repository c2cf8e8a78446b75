// Colouring of delimited lists of terms: several regular expressions or literal texts in one box, one per line or
// separated by a delimiter of the user's choice, each optionally preceded by a label and followed by replacements.
//
// Layout of one item (from the start of the text or the end of the previous item delimiter to the next
// DelimiterRegex, any line break when that is empty, or the end): a label up to and including the first
// DelimiterPrefix (when that is set and occurs), the term up to the first DelimiterReplace (only when
// ReplacementsPerRegex is at least 1), then the replacements, each up to the next DelimiterReplace; the last one
// allowed runs to the item end. Delimiters take colour 12 (regex list) or 5 (literal list); a delimiter after an
// empty term, and an item delimiter after an empty item or after too few replacements, are errors (colour 3).
// Labels take the comment colour (4).
//
// TSyntaxParserRegexList keeps one TSyntaxRegexList node per part that has text, in text order, and on each parse
// takes over the nodes whose text the pending edit did not touch (moving those after the edit by its length
// change) instead of tokenizing them again; only touched parts are tokenized. A replacement is tokenized again
// whenever its term was, since its references are checked against the term's groups. References in replacements
// are checked against the groups of their item's term; with an empty term they go to the owner's OnCheckBackRef.
//
// TSyntaxParserLiteralReplaceList colours literal terms and replacements with their placeholders, the whole box on
// every change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editorfeatures/SyntaxInputParsers.h"

// The runs and the chain of list nodes (owned, freed by a loop).
class TSyntaxDataRegexList : public TSyntaxData {
 public:
  ~TSyntaxDataRegexList() override { FreeItems(nullptr); }
  // Clears all runs whatever Scope is, and frees every node.
  void Clear(int32_t Scope) override;
  // Frees the nodes after After (all of them when After is null).
  void FreeItems(TSyntaxRegexList* After);
  size_t ItemCount() const;

  TSyntaxRegexList* Items = nullptr;
};

class TSyntaxParserRegexList : public TSyntaxParserRegex {
 public:
  TSyntaxParserRegexList();

  std::u16string DelimiterPrefix;
  std::u16string DelimiterRegex;  // the item delimiter (literal text); empty: any line break
  std::u16string DelimiterReplace;
  int32_t ReplacementsPerRegex = 0;
  bool RegexPairs = false;  // replacements are regular expressions too
  TSyntaxColor ColorDelimiter;

  int32_t GetColorCount() const override { return 13; }
  const TSyntaxColor* GetColor(int32_t Index) const override;
  std::u16string GetColorName(int32_t Index) const override;
  // Inherited, then the delimiter from index 12 of a list palette (unchanged with a regex palette without it,
  // "Section header" of an editor palette).
  void SetColors(const TSyntaxColors& Colors) override;
  std::unique_ptr<TSyntaxData> CreateData() override { return std::make_unique<TSyntaxDataRegexList>(); }
  bool Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets, bool Quick) override;
  bool DoAction(TVQLinearEditor* Editor, int64_t Pos) override;
  void FindBracketMatch(bool AtCaret, bool Enclosing, bool ForInsert, int64_t& BracketStart, int64_t& BracketEnd,
                        int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State) override;
  // The reference check the parser puts into the tokenizers while it parses its parts.
  void CheckBackRef(const std::u16string& BackRef, bool ReplacementText, bool& IsBackRef);

  // Working state of a parse: the current item's term and its groups (listed once per item, on demand).
  int64_t PartStart = 0;
  int64_t PartStop = 0;
  int32_t GroupCountCache = -1;
  std::vector<std::u16string> GroupNames;
  bool TermFreeSpacing = false;

 private:
  struct TParseState;
  // The node for the part [Start, Stop): the next kept node when its text is untouched (and Reusable), else a
  // new node tokenized here. Reused tells which.
  TSyntaxRegexList* TakeNode(TParseState& S, int64_t Start, int64_t Stop, bool IsRegex, bool Reusable, bool& Reused);
  TSyntaxDataRegexList* ListData() const { return dynamic_cast<TSyntaxDataRegexList*>(Data); }
};

class TSyntaxParserLiteralReplaceList : public TSyntaxParserPlaceholders {
 public:
  TSyntaxParserLiteralReplaceList();

  std::u16string DelimiterPrefix;
  std::u16string DelimiterRegex;
  std::u16string DelimiterReplace;
  int32_t ReplacementsPerRegex = 0;
  TSyntaxColor ColorDelimiter;
  TSyntaxColor ColorError;
  TSyntaxColor ColorComment;

  int32_t GetColorCount() const override { return 6; }
  const TSyntaxColor* GetColor(int32_t Index) const override;
  std::u16string GetColorName(int32_t Index) const override;
  void SetColors(const TSyntaxColors& Colors) override;
  bool Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets, bool Quick) override;
};

// What the parsers over a chain of list nodes share: a click selects the token at Pos in the first node whose
// ItemStop >= Pos (false when there is none or Pos lies before it); the bracket search runs in the first regex node
// whose ItemStop > Pos; the delimiter style comes from index 12 of a list palette (kept with a regex palette
// without it) or from "Section header" of an editor palette.
bool SelectListTokenAt(const TSyntaxRegexList* Items, TVQLinearEditor* Editor, int64_t Pos);
void FindListBracketMatch(const TSyntaxRegexList* Items, int64_t& BracketStart, int64_t& BracketEnd,
                          int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State);
void AssignListDelimiterColor(TSyntaxColor& Delimiter, const TSyntaxColors& Colors);

// The next item delimiter in [From, Limit): its start and end. Empty Delimiter: a line break (CR LF, LF or CR).
bool FindListDelimiter(const TVQEditorData& Text, std::u16string_view Delimiter, int64_t From, int64_t Limit,
                       int64_t& Start, int64_t& End);
