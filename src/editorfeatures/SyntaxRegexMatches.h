// Match highlighting by a regular expression: the variant of the match highlighter that the search panel uses
// for regex searches. "^" and "$" hold at line breaks; case-insensitivity, dot-all and free-spacing come from the
// fields, whole words from WholeWords, all read when the expression is set. An expression that does not compile
// leaves no pattern (everything plain) and the data per view; otherwise the data is per view unless the pattern
// can match a line break (and Lines is off).
#pragma once

#include <memory>

#include "editorfeatures/SyntaxMatches.h"

class TPatternMatcher;

class TSyntaxParserRegexMatches : public TSyntaxParserMatches {
 public:
  TSyntaxParserRegexMatches();
  ~TSyntaxParserRegexMatches() override;

  bool DotAll = false;
  bool FreeSpacing = false;

  // Compiles Regex with the current options; false (and no pattern) when it does not compile.
  bool SetRegex(std::u16string_view Regex);
  bool HasPattern() const { return matcher_ != nullptr; }

  void StopBackgroundParse() override;
  void Restarting() override;

 protected:
  bool HasSearch() const override { return matcher_ != nullptr; }
  int64_t FindMatch(PosVQEdit& Pos, int64_t SearchLimit, int64_t Limit) override;
  void ApplyLineLocality() override;

 private:
  std::unique_ptr<TPatternMatcher> matcher_;
};
