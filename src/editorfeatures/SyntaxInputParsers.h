// The colouring parsers of the boxes in which the user types a search term, a replacement text or a regular
// expression. Three stand in a line:
//
//   TSyntaxParserPlaceholders  literal text, and the "%name%" placeholders the owner accepts (colour 2)
//   TSyntaxParserRegexReplace  a replacement text: literal text, metacharacters and group references, errors
//   TSyntaxParserRegex         a regular expression: also comments, classes and their metacharacters, groups in
//                              five colours by nesting level; it pairs group and class brackets
//
// Colour indexes: 0 plain, 2 metacharacter (placeholder), 3 syntax error, 4 comment, 5 character class, 6 class
// metacharacter, 7 to 11 group nesting levels 1 to 5 (a group at level n takes 7 + n mod 5). Index 1 (selected
// text) is the editor's own.
//
// The replacement and regex parsers re-tokenize their whole (short) text on every change with the shared
// tokenizers (SyntaxRegexTokens.h) and keep the token tree in their data (TSyntaxDataRegex) until the next parse;
// clicks and bracket matching read that tree. A text longer than the tokens' 32-bit offsets allow (MaxTextSize,
// which tests lower) is left uncoloured rather than tokenized with offsets that would wrap.
//
// Everything runs synchronously on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editorfeatures/SyntaxParser.h"
#include "editorfeatures/SyntaxRegexTokens.h"

// How a click selects text in the editor: from SelStart to SelStop, with the caret at SelStop. The window layer
// installs it; without it a click is still answered (true) but selects nothing.
using TSyntaxSelectHandler = void (*)(TVQLinearEditor* Editor, int64_t SelStart, int64_t SelStop);
void SetSyntaxSelectHandler(TSyntaxSelectHandler Handler);
// Calls the installed handler, if any.
void SyntaxSelect(TVQLinearEditor* Editor, int64_t SelStart, int64_t SelStop);

// The colouring data of the replacement and regex parsers: the runs and the token tree of the last parse.
class TSyntaxDataRegex : public TSyntaxData {
 public:
  // Clears all runs whatever Scope is, and frees the tree.
  void Clear(int32_t Scope) override;

  std::unique_ptr<TSyntaxRegex> Tree;
};

// Colour indexes of the input parsers.
enum : int32_t {
  kRxColorPlain = 0,
  kRxColorSpecial = 2,
  kRxColorError = 3,
  kRxColorComment = 4,
  kRxColorClass = 5,
  kRxColorClassSpecial = 6,
  kRxColorNest1 = 7,
  kRxColorDelimiter = 12,  // the list parsers
};

class TSyntaxParserPlaceholders : public TSyntaxParser {
 public:
  TSyntaxParserPlaceholders();

  TSyntaxColor ColorPlain;
  TSyntaxColor ColorSpecial;
  TSyntaxRegexPlaceholderEvent OnCheckPlaceholder;

  int32_t GetColorCount() const override { return 3; }
  const TSyntaxColor* GetColor(int32_t Index) const override;
  std::u16string GetColorName(int32_t Index) const override;
  // With a regex palette every style takes its own index whole; with an editor palette only plain text (0),
  // errors (31 "Error message") and comments (10 "Comment") take colours and style.
  void SetColors(const TSyntaxColors& Colors) override;
  // SetColors with the default list palette.
  void ResetColors() override;
  bool Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets, bool Quick) override;
  // On a placeholder: selects it; true.
  bool DoAction(TVQLinearEditor* Editor, int64_t Pos) override;

 protected:
  // Plain runs with the accepted placeholders of [From, To) as colour 2.
  void ColorPlaceholders(int64_t From, int64_t To);
  // Adds a run unless the last run has that colour already (runs never go backwards).
  void AddColor(int32_t Color, int64_t Start);
  // Whether Colors is one of the regex palettes.
  static bool IsRegexPalette(const TSyntaxColors& Colors);
};

class TSyntaxParserRegexReplace : public TSyntaxParserPlaceholders {
 public:
  TSyntaxParserRegexReplace();

  TSyntaxColor ColorError;
  TSyntaxRegexCheckBackRefEvent OnCheckBackRef;
  // Texts above this size stay one plain run.
  int64_t MaxTextSize = kSyntaxRegexMaxText;

  int32_t GetColorCount() const override { return 4; }
  const TSyntaxColor* GetColor(int32_t Index) const override;
  std::u16string GetColorName(int32_t Index) const override;
  void SetColors(const TSyntaxColors& Colors) override;
  std::unique_ptr<TSyntaxData> CreateData() override { return std::make_unique<TSyntaxDataRegex>(); }
  // Tokenizes and colours the whole text.
  bool Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets, bool Quick) override;
  // Selects the token at Pos (a click on a group's opening part selects the whole group); false on a text that
  // is one plain run.
  bool DoAction(TVQLinearEditor* Editor, int64_t Pos) override;

  // Colours the flat token list of a replacement text.
  void ColorTokens(const TSyntaxRegexToken* First);

  // Selects the token of Tree at Pos; false when there is none.
  static bool SelectTokenAt(TVQLinearEditor* Editor, const TSyntaxRegex& Tree, int64_t Pos);

 protected:
  // Fills a new tree with the tokens of [Start, Stop) (here: as a replacement text).
  virtual void Tokenize(TSyntaxRegex& Tree, int64_t Start, int64_t Stop);
  virtual void ColorTree(const TSyntaxRegex& Tree) { ColorTokens(Tree.First); }
  // The data as the kind this parser creates, or null.
  TSyntaxDataRegex* RegexData() const { return dynamic_cast<TSyntaxDataRegex*>(Data); }
  // True when the text is one plain run (nothing to click on).
  bool AllPlain() const;
};

class TSyntaxParserRegex : public TSyntaxParserRegexReplace {
 public:
  TSyntaxParserRegex();

  TSyntaxColor ColorCharClass;
  TSyntaxColor ColorCharClassSpecial;
  TSyntaxColor ColorComment;
  TSyntaxColor ColorNest1;
  TSyntaxColor ColorNest2;
  TSyntaxColor ColorNest3;
  TSyntaxColor ColorNest4;
  TSyntaxColor ColorNest5;
  // Asked before every parse for the modes of the box (all false before the call).
  TSyntaxRegexOptionsEvent OnOptions;

  int32_t GetColorCount() const override { return 12; }
  const TSyntaxColor* GetColor(int32_t Index) const override;
  std::u16string GetColorName(int32_t Index) const override;
  void SetColors(const TSyntaxColors& Colors) override;
  // BracketStart carries the position in. The opening and closing parts of the closed group, class, comment or
  // modifier around it; -1 when Pos is on none. State is always 0: a regex never reports wrong nesting.
  void FindBracketMatch(bool AtCaret, bool Enclosing, bool ForInsert, int64_t& BracketStart, int64_t& BracketEnd,
                        int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State) override;
  // Asked for every range token while colouring; true makes it an error (kind 38). None is refused here.
  virtual bool IsInvalidRange(TSyntaxRegexToken* /*Token*/) { return false; }

  // Colours a token tree depth first (one loop): each token by its kind, then its children, then the closing
  // part of its container in the container's colour.
  void ColorTokens(TSyntaxRegexToken* First);

  // The bracket search over one tree; false when Pos is on no bracket.
  static bool FindBracketIn(const TSyntaxRegex& Tree, int64_t Pos, int64_t& BracketStart, int64_t& BracketEnd,
                            int64_t& MatchStart, int64_t& MatchEnd);

 protected:
  void Tokenize(TSyntaxRegex& Tree, int64_t Start, int64_t Stop) override;
  void ColorTree(const TSyntaxRegex& Tree) override { ColorTokens(Tree.First); }
  // The modes of the box into the tree's fields.
  void AskOptions(TSyntaxRegex& Tree);
  int32_t KindColor(TSyntaxRegexToken* Token);
};
