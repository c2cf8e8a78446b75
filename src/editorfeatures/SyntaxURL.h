// URL colouring: a small parser that marks web and e-mail addresses in an editor's text so that they show as
// links, and reports clicks and hovering on them through events. The parser only reports: what (if anything) is
// opened is the owner's decision.
//
// Colour indexes: 0 plain text, 1 web address, 2 e-mail address. Each view colours what it shows, never in the
// background.
#pragma once

#include <memory>
#include <string>

#include "editorfeatures/SyntaxParser.h"

class TPatternMatcher;

class TSyntaxParserURL : public TSyntaxParser {
 public:
  // The address pattern, compiled case-insensitively.
  static const std::u16string& AddressPattern();

  TSyntaxParserURL();
  ~TSyntaxParserURL() override;

  TSyntaxColor ColorURL;
  TSyntaxColor ColorMail;
  TSyntaxColor ColorPlain;
  TSyntaxParserEvent OnClickURL;
  TSyntaxParserEvent OnClickMail;
  TSyntaxParserEvent OnHintURL;
  TSyntaxParserEvent OnHintMail;

  int32_t GetColorCount() const override { return 3; }
  const TSyntaxColor* GetColor(int32_t Index) const override;
  std::u16string GetColorName(int32_t Index) const override;
  bool Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets, bool Quick) override;
  bool DoAction(TVQLinearEditor* Editor, int64_t Pos) override;
  bool DoHint(TVQLinearEditor* Editor, int64_t Pos) override;
  void ResetColors() override;
  void SetColors(const TSyntaxColors& Colors) override;

 private:
  // The colour (1 or 2) and text of the address at Pos; 0 when there is none.
  int32_t AddressAt(int64_t Pos, std::u16string& Address) const;
  // Raises the event of the address at Pos; false when there is none (true without a handler too).
  bool Raise(const TSyntaxParserEvent& URLEvent, const TSyntaxParserEvent& MailEvent, TVQLinearEditor* Editor,
             int64_t Pos) const;

  std::unique_ptr<TPatternMatcher> matcher_;
};
