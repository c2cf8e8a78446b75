// The frame shared by every parser of the regular-expression family: the regex compiler, its flavours for
// regex lists and file masks, the capture-group lister and the syntax colouring of regex input boxes.
//
// The syntax these parsers read is itself a compiled pattern, run by the engine's own matcher over the
// regex text. Each syntax token that completes a construct carries a hook that calls one virtual handler
// of the parser, so the frame fixes the tokenization once (the order of the alternatives decides between
// overlapping forms) and each flavour decides only what a token means by overriding handlers. A handler
// answers the matcher: go on with the rest of the syntax alternative, accept the token here, or reject it
// so that the next alternative is tried (an escape the flavour does not know then falls through to the
// plain-character alternatives, for example).
//
// Two syntax patterns exist: the main syntax outside character classes and the class syntax inside them;
// the tokenizing loop switches between them on the class depth that the class handlers keep. Both are
// built once per parser object (the expensive step) and reused for every parse. A parse is not re-entrant.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pattern/VQPatternMatcher.h"
#include "pattern/VQPatternSyntax.h"

// Invariant: MainSyntax and ClassSyntax hold their patterns from construction to destruction; every hook of
// those patterns calls a handler of this object. Data is set only during ParseRange.
class TRegexParserBase : public TTwoSyntaxFrame {
 public:
  // allowPlaceholders adds the "%...%" alternatives; extendedSyntax adds the alternatives marked extended
  // (intervals written "\{n,m\}", whitespace and "#" comments inside classes, "(?(" followed by "(").
  TRegexParserBase(bool allowPlaceholders, bool extendedSyntax);
  virtual ~TRegexParserBase();
  TRegexParserBase(const TRegexParserBase&) = delete;
  TRegexParserBase& operator=(const TRegexParserBase&) = delete;

  // Tokenizes the text between the two byte offsets of data; every output comes from the handlers. An empty
  // range calls no handler. An exception raised by a handler passes out unchanged. Data stays set afterwards
  // (for the caller's final checks) until the caller clears it.
  void ParseRange(TVQEditorData* data, int64_t startPos, int64_t endPos);

  // The Unicode property names (see VQRegexProperties.h); 0 when the name is none.
  virtual uint32_t LookupCategory(std::u16string_view name);
  virtual uint8_t LookupScript(std::u16string_view name);
  virtual uint8_t LookupBlock(std::u16string_view name);

  bool AllowPlaceholders() const { return allowPlaceholders_; }
  bool ExtendedSyntax() const { return extendedSyntax_; }

 protected:
  // ---- Handlers. Each receives the syntax matcher's state when its token has matched: Pos is the position
  // just after the token, Count the token's repetitions (for the optional and run tokens that are "told" a
  // presence or a length). The answer is a hook code (kRegexContinue, kRegexAccept, ... in VQPatternToken.h).
  virtual THookCode HandleLiteral(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleLineBreak(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleDot(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleCaret(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleDollar(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleEscape(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleEscapeAtEnd(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleBackref(const TBackTrackInfo& state) = 0;        // the first digit of "\1".."\9"
  virtual THookCode HandleBackrefDigits(const TBackTrackInfo& state) = 0;  // the further digits (Count of them)
  virtual THookCode HandleNamedBackref(const TBackTrackInfo& state) = 0;   // name in NumberGroup
  virtual THookCode HandleGroupPlaceholder(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleOctal(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleHexChar(const TBackTrackInfo& state) = 0;      // digits in HexDigitsGroup
  virtual THookCode HandleControlChar(const TBackTrackInfo& state) = 0;  // Count 0: "\c" without a letter
  virtual THookCode HandleAlternation(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleQuestion(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleStar(const TBackTrackInfo& state) = 0;
  virtual THookCode HandlePlus(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleInterval(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleLazy(const TBackTrackInfo& state) = 0;
  virtual THookCode HandlePossessive(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleClassOpen(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleClassNegate(const TBackTrackInfo& state) = 0;  // Count: whether "^" was there
  virtual THookCode HandleClassChar(const TBackTrackInfo& state) = 0;    // Count 0: the optional leading member was not
  virtual THookCode HandleClassEscapeStart(const TBackTrackInfo& state);  // extended syntax only; accepts
  virtual THookCode HandleClassEscape(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleClassEscapeAtEnd(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleClassOctal(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleClassHexChar(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleClassControlChar(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleClassHyphen(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleClassSubtract(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleClassClose(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleClassPosix(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleGroupOpen(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleGroupUnknown(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleNonCapture(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleLookahead(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleNegLookahead(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleLookbehind(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleNegLookbehind(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleNumberedNamedGroup(const TBackTrackInfo& state) = 0;  // name in NameGroup
  virtual THookCode HandleNamedGroup(const TBackTrackInfo& state) = 0;          // name in NameGroup
  virtual THookCode HandleAtomic(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleModifierGroup(const TBackTrackInfo& state) = 0;  // letters in ModesGroup
  virtual THookCode HandleGroupClose(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleModifiers(const TBackTrackInfo& state) = 0;       // letters in ModesGroup
  virtual THookCode HandleConditionalRef(const TBackTrackInfo& state) = 0;  // name or number in ConditionGroup
  virtual THookCode HandleConditional(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleProperty(const TBackTrackInfo& state) = 0;        // name in PropertyGroup
  virtual THookCode HandlePropertyNegate(const TBackTrackInfo& state) = 0;  // Count: whether "^" was there
  virtual THookCode HandleNegProperty(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleClassProperty(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleClassNegProperty(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleComment(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleCallout(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleWhitespace(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleGroupWhitespace(const TBackTrackInfo& state) = 0;   // Count: the run's length
  virtual THookCode HandleSuffixWhitespace(const TBackTrackInfo& state) = 0;  // Count: the run's length
  virtual THookCode HandleClassWhitespace(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleLineComment(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleClassLineComment(const TBackTrackInfo& state) = 0;
  virtual THookCode HandlePlaceholder(const TBackTrackInfo& state) = 0;
  virtual THookCode HandleUnknownToken(const TBackTrackInfo& state) = 0;

  // ---- Helpers for the handlers (and TextBetween, CharBefore of the frame).
  // The last capture of a syntax group; empty when it took no part.
  std::u16string GroupText(const TPatternGroup* group) const;
  bool GroupTookPart(const TPatternGroup* group) const { return group->TookPart(); }

  bool InClassSyntax() const override { return ClassDepth > 0; }

  int ClassDepth = 0;  // 0 outside classes, 1 inside, 2 or more inside a class subtraction
  // Groups of the syntax patterns whose captures the handlers read (owned by the main syntax pattern; the
  // class syntax captures hexadecimal digits and property names into the same two groups).
  TPatternGroup* HexDigitsGroup = nullptr;
  TPatternGroup* NumberGroup = nullptr;  // back-reference names
  TPatternGroup* NameGroup = nullptr;
  TPatternGroup* ConditionGroup = nullptr;
  TPatternGroup* ModesGroup = nullptr;
  TPatternGroup* PropertyGroup = nullptr;
  bool PropertyNegated = false;  // "\p{^...}": set by HandlePropertyNegate, consumed by the property handler

 private:
  using Handler = THookCode (TRegexParserBase::*)(const TBackTrackInfo&);
  template <Handler H>
  TPatternTokenCallback Hook() {
    return {&CallSyntaxHandler<TRegexParserBase, H>, this};
  }
  class TSyntaxBuilder;
  std::unique_ptr<TPattern> BuildMainSyntax();
  std::unique_ptr<TPattern> BuildClassSyntax();
  void AddEscapeAlternatives(TSyntaxBuilder& b);
  void AddPropertySyntax(TSyntaxBuilder& b, bool canNegate, TPatternTokenCallback handler);
  void AddCharCodeEscapes(TSyntaxBuilder& b, TPatternTokenCallback hex, TPatternTokenCallback control);
  void AddGroupAlternatives(TSyntaxBuilder& b);
  void AddClassStart(TSyntaxBuilder& b);
  void AddQuantifierSuffix(TSyntaxBuilder& b);
  void AddClassEscapeAlternatives(TSyntaxBuilder& b);

  bool allowPlaceholders_;
  bool extendedSyntax_;
};
