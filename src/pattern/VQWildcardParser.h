// The wildcard compiler: "*", "?" and "[...]" turned into the same TPattern that regular expressions
// compile to.
//
// Like the regex parsers, the wildcard parsers describe their own small syntax as a compiled pattern whose
// tokens call virtual handlers (TWildcardParserBase), and flavours change the language by overriding
// handlers: TWildcardParser builds a pattern from one wildcard, TWildcardParserMulti joins a list of
// wildcards into one pattern whose items report themselves through a callback and a tag, and the file-mask
// compiler (VQFileMasks.h) derives from it. The syntax colouring of input boxes derives from the frame.
//
// Graph shape of a list: the start anchor is the root; the first node of each item hangs off it, the items
// chained as alternatives of one another's first node; each item is one plain chain ending in its end
// anchor, which carries the callback and the tag.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pattern/VQPatternMatcher.h"
#include "pattern/VQPatternSyntax.h"
#include "platform/exceptions.h"

class TPatternPlaceholder;

// How a wildcard is compiled (see the enumerations below for the values).
struct TWildcardOptions {
  bool CaseInsensitive = false;
  uint8_t WildcardScope = 0;  // what "*" and "?" may match
  uint8_t SpaceMode = 0;      // how a run of whitespace is compiled
  uint8_t Anchoring = 0;      // where a match must start and end
};

enum : uint8_t {
  kWildcardScopeAny = 0,        // any character
  kWildcardScopeLine = 1,       // any but LF, VT, FF, CR
  kWildcardScopeNonSpace = 2,   // any but whitespace
  kWildcardScopeWordChars = 3,  // word characters (L, Nd, Nl, No, Pc)
};
enum : uint8_t {
  kWildcardSpacesLiteral = 0,     // the run as literal text
  kWildcardSpacesWhitespace = 1,  // at least as many whitespace characters
  kWildcardSpacesNonWord = 2,     // at least as many characters of categories Pd to Cn
};
enum : uint8_t {
  kWildcardAnchorNone = 0,
  kWildcardAnchorSubject = 1,
  kWildcardAnchorLines = 2,
  kWildcardAnchorTerms = 3,
  kWildcardAnchorWords = 4,
};

// A syntax error in a wildcard. StartPos and EndPos are byte offsets of the offending range in the
// wildcard's buffer (2 per character for a UTF-16 text).
class EWildcardParser : public Exception {
 public:
  EWildcardParser(std::u16string message, int64_t startPos, int64_t endPos)
      : Exception(std::move(message)), StartPos(startPos), EndPos(endPos) {}
  int64_t StartPos = 0;
  int64_t EndPos = 0;
};

// The frame: two syntax patterns (outside and inside "[...]"), the tokenizing loop and the handler slots.
// Handlers answer with the hook codes of VQPatternToken.h (kRegexContinue, kRegexReject, ...).
// Invariant: MainSyntax and ClassSyntax hold their patterns for the parser's life; a parse is not re-entrant.
class TWildcardParserBase : public TTwoSyntaxFrame {
 public:
  // allowPlaceholders adds "%name%"; maskSyntax reads only Zs, Zl, Zp as spaces and runs of LF, VT, FF, CR
  // as line breaks (separators of mask lists).
  TWildcardParserBase(bool allowPlaceholders, bool maskSyntax);
  virtual ~TWildcardParserBase();
  TWildcardParserBase(const TWildcardParserBase&) = delete;
  TWildcardParserBase& operator=(const TWildcardParserBase&) = delete;

  // Tokenizes the text between two byte offsets of data; all output comes from the handlers. An exception
  // raised by a handler passes out unchanged.
  void ParseRange(TVQEditorData* data, int64_t startPos, int64_t endPos);

 protected:
  virtual THookCode HandleLiteral(const TBackTrackInfo& s) = 0;
  virtual THookCode HandleSpaces(const TBackTrackInfo& s) = 0;
  virtual THookCode HandleLineBreaks(const TBackTrackInfo& s) = 0;
  virtual THookCode HandleQuestion(const TBackTrackInfo& s) = 0;
  virtual THookCode HandleStar(const TBackTrackInfo& s) = 0;
  virtual THookCode HandleClassOpen(const TBackTrackInfo& s) = 0;
  virtual THookCode HandleClassNegate(const TBackTrackInfo& s) = 0;  // Count: whether "!" or "^" was there
  virtual THookCode HandleClassChar(const TBackTrackInfo& s) = 0;    // Count 0: the optional leading member was not
  virtual THookCode HandleClassHyphen(const TBackTrackInfo& s) = 0;
  virtual THookCode HandleClassClose(const TBackTrackInfo& s) = 0;
  virtual THookCode HandlePlaceholder(const TBackTrackInfo& s) = 0;

  bool InClassSyntax() const override { return InClass; }

  bool InClass = false;

 private:
  using Handler = THookCode (TWildcardParserBase::*)(const TBackTrackInfo&);
  template <Handler H>
  TPatternTokenCallback Hook() {
    return {&CallSyntaxHandler<TWildcardParserBase, H>, this};
  }
  std::unique_ptr<TPattern> BuildMainSyntax(bool allowPlaceholders, bool maskSyntax);
  std::unique_ptr<TPattern> BuildClassSyntax();
};

// Compiles one wildcard (ParseString) into a finished pattern.
class TWildcardParser : public TWildcardParserBase {
 public:
  TWildcardParser(bool allowPlaceholders, bool maskSyntax);
  ~TWildcardParser() override;

  // The caller owns the result. Raises EWildcardParser; the parser is then ready for the next parse.
  std::unique_ptr<TPattern> Parse(TVQEditorData* data, int64_t startPos, int64_t endPos);
  std::unique_ptr<TPattern> ParseString(std::u16string_view wildcard);

  TWildcardOptions Options;

 protected:
  THookCode HandleLiteral(const TBackTrackInfo& s) override;
  THookCode HandleSpaces(const TBackTrackInfo& s) override;
  THookCode HandleLineBreaks(const TBackTrackInfo& s) override;
  THookCode HandleQuestion(const TBackTrackInfo& s) override;
  THookCode HandleStar(const TBackTrackInfo& s) override;
  THookCode HandleClassOpen(const TBackTrackInfo& s) override;
  THookCode HandleClassNegate(const TBackTrackInfo& s) override;
  THookCode HandleClassChar(const TBackTrackInfo& s) override;
  THookCode HandleClassHyphen(const TBackTrackInfo& s) override;
  THookCode HandleClassClose(const TBackTrackInfo& s) override;
  THookCode HandlePlaceholder(const TBackTrackInfo& s) override;

  // Appends node after LastToken, or merges it into LastToken when both match the same thing.
  virtual void AppendToken(TPatternToken* node);
  // The placeholder object for a "%name%" text, or null to read the "%" as an ordinary character.
  virtual TPatternPlaceholder* CreatePlaceholder(std::u16string_view /*text*/) { return nullptr; }

  // Creates the pattern with its start anchor (the list's root).
  void BeginList();
  // The end anchor of an item (or, without anchoring, the last node made greedy); the item's last node.
  void AppendEndAnchor(TPatternToken* itemFirst);
  // Raises the missing-bracket error when a class is still open at endPos.
  void CheckClassClosed(int64_t endPos);
  // Frees the pattern and clears the per-parse state.
  virtual void ResetParseState();

  // Whether "*" and "?" repeat lazily under the current options.
  bool RepeatsLazily() const;
  TPatternToken* CreateLiteral(char16_t c);
  THookCode Accept(const TBackTrackInfo& s) {
    CurrentPos = s.Pos;
    return kRegexContinue;
  }
  // Adds c to ClassSet (created on first use).
  void ClassInclude(char16_t c);

  std::unique_ptr<TPattern> Pattern;
  TPatternToken* LastToken = nullptr;
  PosVQEdit CurrentPos;
  int64_t ClassStart = 0;
  char16_t PendingChar = 0;
  bool HasPendingChar = false;
  char16_t RangeStart = 0;
  bool RangePending = false;
  std::unique_ptr<TPatternChar> ClassSet;
  bool ClassNegated = false;

 private:
  void ClassFlush();
  void RepeatAny(const TBackTrackInfo& s, int32_t max);
};

// Joins a list of wildcards into one pattern; each item's end carries Callback and Tag.
class TWildcardParserMulti : public TWildcardParser {
 public:
  using TWildcardParser::TWildcardParser;

  // Parses one more wildcard of the list (options as set in Options); the first creates the pattern.
  // Raises EWildcardParser; the whole list is then gone.
  void AddWildcard(TVQEditorData* data, int64_t startPos, int64_t endPos, void* tag, TPatternTokenCallback callback);
  void AddWildcardString(std::u16string_view wildcard, void* tag, TPatternTokenCallback callback);
  // Finishes the list's pattern and hands it over (null when no wildcard was added); the parser forgets it.
  std::unique_ptr<TPattern> FinishPattern();

  TPatternTokenCallback Callback;
  void* Tag = nullptr;

 protected:
  void AppendToken(TPatternToken* node) override;
  // Ends the current item: end anchor, callback and tag; the next node starts a new item.
  virtual void EndItem();
  void ResetParseState() override;
  // Creates the pattern (first list) or starts a new item, tokenizes the text and ends its last item: always
  // (a wildcard list item), or only when it has a node (a mask list, whose separators end the others).
  void ParseList(TVQEditorData* data, int64_t startPos, int64_t endPos, bool endEmptyItem);

  TPatternToken* ItemFirst = nullptr;      // the first node of the current item, null before it has one
  bool NewItem = false;                    // the next node starts a new alternative
  TPatternToken* PrevItemFirst = nullptr;  // the first node of the last item kept in the pattern
  TPatternToken* ItemPrevFirst = nullptr;  // PrevItemFirst as it was when the current item began
};
