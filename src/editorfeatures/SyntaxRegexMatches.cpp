// The regex match highlighter: compiling the expression and finding its matches.
#include "editorfeatures/SyntaxRegexMatches.h"

#include "pattern/VQPattern.h"
#include "pattern/VQRegexFunctions.h"

// Compiles one regular expression into a matcher and hands out its non-empty matches, one for each
// FindMatch call. SetRegex stops the background parse before it replaces the matcher, because that
// parse may be using it, and then works out again whether data can be kept per view.
TSyntaxParserRegexMatches::TSyntaxParserRegexMatches() = default;

TSyntaxParserRegexMatches::~TSyntaxParserRegexMatches() { StopBackgroundParse(); }

bool TSyntaxParserRegexMatches::SetRegex(std::u16string_view Regex) {
  StopBackgroundParse();
  matcher_.reset();
  if (!Regex.empty()) {
    try {
      matcher_ = CompileRegexMatcher(Regex, DotAll, Caseless(), true, FreeSpacing);
      if (WholeWords) matcher_->Pattern->SetWholeWords(true);
    } catch (const Exception&) {
      matcher_.reset();
    }
  }
  ApplyLineLocality();
  return matcher_ != nullptr;
}

void TSyntaxParserRegexMatches::ApplyLineLocality() {
  DataPerView = DataPerViewBrackets =
      Lines() || Invert() || !matcher_ || !TokenCanMatchLineBreak(matcher_->Pattern->Root);
}

void TSyntaxParserRegexMatches::StopBackgroundParse() {
  // The match is told to abort before the base class stops the parse; the other way round, a long
  // match could hold up the stop.
  if (Thread && matcher_) matcher_->Abort();
  TSyntaxParserMatches::StopBackgroundParse();
}

void TSyntaxParserRegexMatches::Restarting() {
  if (matcher_) matcher_->Abort();
  TSyntaxParserMatches::Restarting();
}

int64_t TSyntaxParserRegexMatches::FindMatch(PosVQEdit& Pos, int64_t SearchLimit, int64_t /*Limit*/) {
  if (!matcher_ || Pos.Offset >= SearchLimit) return -1;
  bool found = matcher_->FindInRangeLimited(Pos.Offset, SearchLimit, false, Text, SearchLimit, 0);
  // An empty match highlights nothing: look further.
  while (found && matcher_->MatchEnd.Offset == matcher_->MatchStart.Offset) found = matcher_->FindNext();
  if (!found) {
    Pos.Offset = SearchLimit;
    Text->InitPos(Pos);
    matcher_->ReleaseData();
    return -1;
  }
  const int64_t start = matcher_->MatchStart.Offset;
  // The search goes on behind the match: one from 5 to 8 returns 5 and leaves Pos at 8.
  Pos.Offset = matcher_->MatchEnd.Offset;
  Text->InitPos(Pos);
  matcher_->ReleaseData();
  return start;
}
