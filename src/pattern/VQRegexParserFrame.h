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

// The handlers every full parser of the family gives (the regex compiler and the syntax colouring of regex
// boxes): the frame declares them pure, each of those parsers overrides the whole list with
// TV_REGEX_HANDLERS(TV_REGEX_HANDLER_OVERRIDE), so adding a token kind is one line here. The comments say what a
// handler finds in the syntax groups or in Count.
#define TV_REGEX_HANDLERS(X)                                              \
  X(HandleLiteral)                                                        \
  X(HandleLineBreak)                                                      \
  X(HandleDot)                                                            \
  X(HandleCaret)                                                          \
  X(HandleDollar)                                                         \
  X(HandleEscape)                                                         \
  X(HandleEscapeAtEnd)                                                    \
  X(HandleBackref)       /* the first digit of "\1".."\9" */              \
  X(HandleBackrefDigits) /* the further digits (Count of them) */         \
  X(HandleNamedBackref)  /* name in NumberGroup */                        \
  X(HandleGroupPlaceholder)                                               \
  X(HandleOctal)                                                          \
  X(HandleHexChar)     /* digits in HexDigitsGroup */                     \
  X(HandleControlChar) /* Count 0: "\c" without a letter */               \
  X(HandleAlternation)                                                    \
  X(HandleQuestion)                                                       \
  X(HandleStar)                                                           \
  X(HandlePlus)                                                           \
  X(HandleInterval)                                                       \
  X(HandleLazy)                                                           \
  X(HandlePossessive)                                                     \
  X(HandleClassOpen)                                                      \
  X(HandleClassNegate) /* Count: whether "^" was there */                 \
  X(HandleClassChar)   /* Count 0: the optional leading member was not */ \
  X(HandleClassEscape)                                                    \
  X(HandleClassEscapeAtEnd)                                               \
  X(HandleClassOctal)                                                     \
  X(HandleClassHexChar)                                                   \
  X(HandleClassControlChar)                                               \
  X(HandleClassHyphen)                                                    \
  X(HandleClassSubtract)                                                  \
  X(HandleClassClose)                                                     \
  X(HandleClassPosix)                                                     \
  X(HandleGroupOpen)                                                      \
  X(HandleGroupUnknown)                                                   \
  X(HandleNonCapture)                                                     \
  X(HandleLookahead)                                                      \
  X(HandleNegLookahead)                                                   \
  X(HandleLookbehind)                                                     \
  X(HandleNegLookbehind)                                                  \
  X(HandleNumberedNamedGroup) /* name in NameGroup */                     \
  X(HandleNamedGroup)         /* name in NameGroup */                     \
  X(HandleAtomic)                                                         \
  X(HandleModifierGroup) /* letters in ModesGroup */                      \
  X(HandleGroupClose)                                                     \
  X(HandleModifiers)      /* letters in ModesGroup */                     \
  X(HandleConditionalRef) /* name or number in ConditionGroup */          \
  X(HandleConditional)                                                    \
  X(HandleProperty)       /* name in PropertyGroup */                     \
  X(HandlePropertyNegate) /* Count: whether "^" was there */              \
  X(HandleNegProperty)                                                    \
  X(HandleClassProperty)                                                  \
  X(HandleClassNegProperty)                                               \
  X(HandleComment)                                                        \
  X(HandleCallout)                                                        \
  X(HandleWhitespace)                                                     \
  X(HandleGroupWhitespace)  /* Count: the run's length */                 \
  X(HandleSuffixWhitespace) /* Count: the run's length */                 \
  X(HandleClassWhitespace)                                                \
  X(HandleLineComment)                                                    \
  X(HandleClassLineComment)                                               \
  X(HandlePlaceholder)                                                    \
  X(HandleUnknownToken)
#define TV_REGEX_HANDLER_PURE(Name) virtual THookCode Name(const TBackTrackInfo& state) = 0;
#define TV_REGEX_HANDLER_OVERRIDE(Name) THookCode Name(const TBackTrackInfo& state) override;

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
  TV_REGEX_HANDLERS(TV_REGEX_HANDLER_PURE)
  virtual THookCode HandleClassEscapeStart(const TBackTrackInfo& state);  // extended syntax only; accepts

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
