// What the self-hosted syntax parsers share (the regex family, the wildcard family, the replacement parser):
// the matcher a syntax pattern runs in, the hook that calls a handler, and the frame of the two parsers whose
// syntax changes inside character classes, with the tokenizing loop that switches between the two syntaxes.
//
// Each parser writes its syntax as a compiled pattern whose tokens carry hooks; the hooks call the parser's
// handlers, which answer with hook codes (kRegexContinue, kRegexAccept, ...).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pattern/VQPatternMatcher.h"

// A matcher for a syntax pattern: without budgets (a syntax has no nested repetition, so its work is linear
// in the text and no budget may cut a parse short), reading the text one code unit at a time.
std::unique_ptr<TPatternMatcher> CreateSyntaxMatcher(std::unique_ptr<TPattern> pattern);

// The hook function that calls handler H of the parser object it is given.
template <class Parser, THookCode (Parser::*H)(const TBackTrackInfo&)>
THookCode CallSyntaxHandler(void* parser, TBackTrackInfo& state) {
  return (static_cast<Parser*>(parser)->*H)(state);
}

// The frame of a parser with two syntaxes: the main syntax outside character classes and the class syntax
// inside them. Invariant: MainSyntax and ClassSyntax hold their patterns for the parser's life (the derived
// parser builds them); a parse is not re-entrant.
class TTwoSyntaxFrame {
 public:
  TTwoSyntaxFrame() = default;
  virtual ~TTwoSyntaxFrame();
  TTwoSyntaxFrame(const TTwoSyntaxFrame&) = delete;
  TTwoSyntaxFrame& operator=(const TTwoSyntaxFrame&) = delete;

 protected:
  // Sets Data and the range, then tokenizes [startPos, endPos) of data: each token is looked for from where
  // the previous one ended, by the class syntax while InClassSyntax() holds, else by the main syntax. An
  // empty range calls no handler. Both matchers let go of data afterwards, also when a handler throws.
  void RunSyntaxes(TVQEditorData* data, int64_t startPos, int64_t endPos);
  // Whether the next token is read by the class syntax (the class handlers keep the state it tells).
  virtual bool InClassSyntax() const = 0;

  // The text between two byte offsets of Data (either order).
  std::u16string TextBetween(int64_t a, int64_t b) const;
  // The character just before a byte offset of Data (offset above the range start).
  char16_t CharBefore(int64_t offset) const;

  std::unique_ptr<TPatternMatcher> MainSyntax;
  std::unique_ptr<TPatternMatcher> ClassSyntax;
  TVQEditorData* Data = nullptr;  // the text being parsed, set by RunSyntaxes
  int64_t RangeStartPos = 0;      // the range being parsed
  int64_t RangeEndPos = 0;
};
