// Colouring of wildcards and file-mask lists in the file selector's and the preferences' boxes.
//
//   TSyntaxParserWildcard          one wildcard: literal text, "?" and "*", classes "[...]", placeholders, and a
//                                  class that is never closed (an error from its "[" to the end)
//   TSyntaxParserFileMaskWildcard  a list of wildcard masks: separators ";", ",", ":" and line breaks (colour 5),
//                                  double quotes around a mask (inside them a separator is text), and the
//                                  characters no file name holds ("<", ">", "|": errors, also inside classes)
//   TSyntaxParserFileMaskRegex     a list of regular-expression masks: each mask coloured as a regex, the
//                                  separators as list delimiters (colour 12)
//
// Separators end a regex mask wherever the regex syntax reads them as plain characters: inside a class, a quote
// "\Q...\E" or an escape they belong to the regex. As the mask compiler does, a line break ends a regex mask too.
//
// The wildcard tokenizers colour directly into the data (no tokens); the regex masks keep one node per mask with
// text, which clicks and bracket matching read. The three tokenizers are shared, built on first use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editorfeatures/SyntaxInputParsers.h"
#include "editorfeatures/SyntaxListParsers.h"
#include "pattern/VQWildcardParser.h"

// Colours a wildcard straight into colouring data.
class TWildcardParserSyntax : public TWildcardParserBase {
 public:
  TWildcardParserSyntax() : TWildcardParserSyntax(false) {}

  // Colours [Start, Stop) of AData into ASyntaxData; a class still open at the end shows as an error.
  void ColorWildcard(TVQEditorData* AData, int64_t Start, TSyntaxData* ASyntaxData, int64_t Stop);

  TSyntaxRegexPlaceholderEvent OnCheckPlaceholder;

 protected:
  explicit TWildcardParserSyntax(bool MaskSyntax) : TWildcardParserBase(true, MaskSyntax) {}
  // Resets what a variant keeps across one colouring.
  virtual void BeginColor() {}

  THookCode HandleLiteral(const TBackTrackInfo& s) override;
  THookCode HandleSpaces(const TBackTrackInfo& s) override;
  THookCode HandleLineBreaks(const TBackTrackInfo& /*s*/) override { return kRegexStopAll; }
  THookCode HandleQuestion(const TBackTrackInfo& s) override;
  THookCode HandleStar(const TBackTrackInfo& s) override;
  THookCode HandleClassOpen(const TBackTrackInfo& s) override;
  THookCode HandleClassNegate(const TBackTrackInfo& /*s*/) override { return kRegexContinue; }
  THookCode HandleClassChar(const TBackTrackInfo& /*s*/) override { return kRegexContinue; }
  THookCode HandleClassHyphen(const TBackTrackInfo& /*s*/) override { return kRegexContinue; }
  THookCode HandleClassClose(const TBackTrackInfo& s) override;
  THookCode HandlePlaceholder(const TBackTrackInfo& s) override;

  // A run of Color from LastPos unless the last run has it already; LastPos moves to the handler's position.
  THookCode Run(int32_t Color, const TBackTrackInfo& s);

  TSyntaxData* SyntaxData = nullptr;
  int64_t LastPos = 0;
  int64_t ClassStart = -1;  // where the open class began; -1 when none
};

// The mask-list rules on top of the wildcard colouring.
class TFileMaskWildcardParserSyntax : public TWildcardParserSyntax {
 public:
  TFileMaskWildcardParserSyntax() : TWildcardParserSyntax(true) {}

  void ColorMask(TVQEditorData* AData, int64_t Start, TSyntaxData* ASyntaxData, int64_t Stop);

  bool InQuotes = false;

 protected:
  void BeginColor() override { InQuotes = false; }
  THookCode HandleLiteral(const TBackTrackInfo& s) override;
  THookCode HandleLineBreaks(const TBackTrackInfo& s) override;
  THookCode HandleClassChar(const TBackTrackInfo& s) override;
};

// The regex tokenizer that stops at a mask separator.
class TFileMaskRegexParserSyntax : public TRegexParserSyntax {
 public:
  // Tokenizes one mask from Start into ATree; true when a separator ended it (SeparatorStart, ResumePos tell
  // where), false when the text did.
  bool ParseMask(TVQEditorData* AData, int64_t Start, TSyntaxRegex* ATree, int64_t Stop);

  int64_t SeparatorStart = 0;
  int64_t ResumePos = -1;

 protected:
  THookCode HandleLiteral(const TBackTrackInfo& s) override;
  THookCode HandleLineBreak(const TBackTrackInfo& s) override;

 private:
  THookCode Separator(const TBackTrackInfo& s);
};

TWildcardParserSyntax& SharedWildcardParserSyntax();
TFileMaskWildcardParserSyntax& SharedFileMaskWildcardParserSyntax();
TFileMaskRegexParserSyntax& SharedFileMaskRegexParserSyntax();

class TSyntaxParserWildcard : public TSyntaxParserPlaceholders {
 public:
  TSyntaxParserWildcard();

  TSyntaxColor ColorError;
  TSyntaxColor ColorCharClass;

  int32_t GetColorCount() const override { return 5; }
  const TSyntaxColor* GetColor(int32_t Index) const override;
  std::u16string GetColorName(int32_t Index) const override;
  // Inherited, then errors from 3 and classes from 5 of a regex palette, or errors from "Error message" of an
  // editor palette.
  void SetColors(const TSyntaxColors& Colors) override;
  bool Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets, bool Quick) override;
  // The class run at or just before the position: its "[" and the "]" that ends it (State 0); otherwise -1 and
  // State 2. HasBrackets stays off: the editors use their own bracket scan for these boxes.
  void FindBracketMatch(bool AtCaret, bool Enclosing, bool ForInsert, int64_t& BracketStart, int64_t& BracketEnd,
                        int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State) override;

 protected:
  // The shared tokenizer this parser colours with.
  virtual TWildcardParserSyntax& Tokenizer() const { return SharedWildcardParserSyntax(); }
};

class TSyntaxParserFileMaskWildcard : public TSyntaxParserWildcard {
 public:
  TSyntaxParserFileMaskWildcard();

  TSyntaxColor ColorDelimiter;

  int32_t GetColorCount() const override { return 6; }
  const TSyntaxColor* GetColor(int32_t Index) const override;
  std::u16string GetColorName(int32_t Index) const override;
  void SetColors(const TSyntaxColors& Colors) override;

 protected:
  TWildcardParserSyntax& Tokenizer() const override { return SharedFileMaskWildcardParserSyntax(); }
};

class TSyntaxParserFileMaskRegex : public TSyntaxParserRegex {
 public:
  TSyntaxParserFileMaskRegex();

  TSyntaxColor ColorDelimiter;

  int32_t GetColorCount() const override { return 13; }
  const TSyntaxColor* GetColor(int32_t Index) const override;
  std::u16string GetColorName(int32_t Index) const override;
  void SetColors(const TSyntaxColors& Colors) override;
  std::unique_ptr<TSyntaxData> CreateData() override { return std::make_unique<TSyntaxDataRegexList>(); }
  // Every mask starts with all modes off; a back-reference to a group the mask does not define is an error.
  bool Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets, bool Quick) override;
  bool DoAction(TVQLinearEditor* Editor, int64_t Pos) override;
  void FindBracketMatch(bool AtCaret, bool Enclosing, bool ForInsert, int64_t& BracketStart, int64_t& BracketEnd,
                        int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State) override;

 private:
  TSyntaxDataRegexList* ListData() const { return dynamic_cast<TSyntaxDataRegexList*>(Data); }
};
