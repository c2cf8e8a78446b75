// The regular-expression compiler: turns the text of a regex into a compiled TPattern.
//
// TRegexParser fills the handler slots of the parser frame (VQRegexParserFrame.h): each handler appends
// pattern nodes at the right place of the growing graph, keeps a stack of open groups with their own option
// flags, resolves references to capture groups (also forward ones, at the end), and raises ERegexParser
// with a message, a help topic and the offending range of the regex text. The character-class handlers live
// in VQRegexClasses.cpp, the escapes and properties in VQRegexEscapes.cpp; this header holds all of the
// class because subclasses (regex lists, file masks, the search core's flavour) override single handlers.
//
// Graph shapes: alternatives are chained from the first node of each branch, the last node of every branch
// of a group body points back to the group (Parent), and the body of a lookbehind (and of any group inside
// one, lookaheads aside) is chained from its last node read to its first, its nodes marked Backward, so the
// matcher reads it leftward. Group nesting is limited (NestingLimit), so that no later walk over the graph
// can be driven into a native stack overflow by a hostile regex.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/VQPattern.h"
#include "pattern/VQPatternPlaceholder.h"
#include "pattern/VQRegexOptions.h"
#include "pattern/VQRegexParserFrame.h"
#include "platform/exceptions.h"

// A syntax error in a regular expression. StartPos and EndPos are byte offsets of the offending range in
// the regex's buffer (2 per character for a UTF-16 regex); HelpTopic names a help page ("repeat.html"), or
// is empty.
class ERegexParser : public Exception {
 public:
  ERegexParser(std::u16string message, std::u16string helpTopic, int64_t startPos, int64_t endPos)
      : Exception(std::move(message)), HelpTopic(std::move(helpTopic)), StartPos(startPos), EndPos(endPos) {}
  // The message from a format whose "%s" and "%d" are replaced by the arguments in order.
  ERegexParser(std::u16string_view format, std::initializer_list<std::u16string_view> args, std::u16string helpTopic,
               int64_t startPos, int64_t endPos)
      : ERegexParser(FormatMessage(format, args), std::move(helpTopic), startPos, endPos) {}

  static std::u16string FormatMessage(std::u16string_view format, std::initializer_list<std::u16string_view> args);

  std::u16string HelpTopic;
  int64_t StartPos = 0;
  int64_t EndPos = 0;
};

// Raised by the replacement-text parser.
class ERegexReplaceParser : public ERegexParser {
 public:
  using ERegexParser::ERegexParser;
};

// One reference to a group not yet defined when it was read: bound (or reported) at the end of the parse.
struct TRegexForwardRef {
  TPatternToken* Token = nullptr;  // the unbound back-reference or condition node (owned by the graph)
  std::u16string Name;             // the group number or name as written
  bool IsConditional = false;
  int64_t StartPos = 0;
  int64_t EndPos = 0;
};

// Group nesting (round brackets and class subtractions) beyond this depth is refused.
constexpr int kRegexNestingLimit = 250;
// The number of a named group that has none yet (or never gets one, in a shared chain).
constexpr int32_t kUnnumberedGroup = -1;

class TRegexParser : public TRegexParserBase {
 public:
  // allowPlaceholders and extendedSyntax go to the frame. With sharedNamedGroups, named groups live in a
  // chain kept across parses (SharedGroups), so every regex compiled by this parser refers to the same group
  // object for a given name.
  TRegexParser(bool allowPlaceholders, bool sharedNamedGroups, bool extendedSyntax);
  ~TRegexParser() override;

  // Compiles the text between two byte offsets of data. A buffer of one byte per character (a single-byte
  // or raw format) is a byte regex: its literals become byte literals and its classes byte maps. options may
  // be null (all modes off). The caller owns the result; on an error nothing is returned and the state is
  // reset for the next parse.
  std::unique_ptr<TPattern> Parse(TVQEditorData* data, const TRegexOptions* options, int64_t startPos, int64_t endPos);
  std::unique_ptr<TPattern> ParseString(std::u16string_view regex, const TRegexOptions* options);
  std::unique_ptr<TPattern> ParseBytes(std::string_view regex, const TRegexOptions* options);

  // The chain of shared named groups (only with sharedNamedGroups). A chain the parser created is freed with
  // it; one set through SetSharedGroups stays the caller's.
  TPatternGroup* SharedGroups() const { return sharedGroups_; }
  void SetSharedGroups(TPatternGroup* chain);
  // Hands the chain over to the caller (also one the parser created) and forgets it.
  TPatternGroup* ReleaseSharedGroups() {
    TPatternGroup* chain = sharedGroups_;
    sharedGroups_ = nullptr;
    ownsSharedGroups_ = false;
    return chain;
  }

  int NestingLimit = kRegexNestingLimit;  // tests lower it

 protected:
  // ---- Frame handlers (VQRegexParser.cpp, VQRegexEscapes.cpp, VQRegexClasses.cpp)
  TV_REGEX_HANDLERS(TV_REGEX_HANDLER_OVERRIDE)

  // ---- Operations of the compiler that subclasses may change
  virtual void BeginParse() {}
  // Links node into the graph at the current place (see the file comment) and makes it LastToken.
  virtual void AppendToken(TPatternToken* node);
  // Appends an unbound back-reference (or condition test) node and records it for ResolveForwardRefs; the
  // reference's range runs from CurrentPos to endPos.
  virtual void AddForwardRef(std::u16string_view name, bool caseInsensitive, bool isConditional, int64_t endPos);
  // Binds every recorded reference; a missing group raises, or with allowMissing turns a back-reference into
  // a node that always matches. The list is cleared.
  virtual void ResolveForwardRefs(bool allowMissing);
  // Whether a range written backwards ("[z-a]") is taken with its ends swapped.
  virtual bool AllowInvertedRange() { return true; }
  // A "-" that neither ends nor starts a range and does not follow "[" or a range.
  virtual void AddLiteralHyphen();
  // A pending range start before a set member ("[a-\d]"): the start and "-" become ordinary members.
  virtual void FlushPendingRange();
  // A class (or subtracted class) without any member.
  virtual void EmptyClass() {}
  // Applies mode letters ("i", "-sm", ...) to options, left to right; letters other than s, i, m, n, x are
  // ignored.
  virtual void ParseModifiers(TRegexOptions& options, std::u16string_view letters);
  // The placeholder object for a "%name%" token, or null to read the "%" as an ordinary character. The
  // caller keeps ownership of what it returns.
  virtual TPatternPlaceholder* CreatePlaceholder(std::u16string_view /*text*/) { return nullptr; }

  // ---- Per-parse state
  // One open group: the group node, its options, and where its current alternative lies in the chain.
  struct TOpenGroup {
    TPatternToken* Group = nullptr;  // null for the top level
    TRegexOptions Options;
    bool Backward = false;     // the body is chained from its last node read to its first
    bool Conditional = false;  // "(?(...)": the first node is the condition test
    int Alternatives = 1;
    TPatternToken* AltHead = nullptr;      // the current alternative's first node in chain order
    TPatternToken* AltTail = nullptr;      // its last node in chain order (gets Parent when it ends)
    TPatternToken* PrevAltHead = nullptr;  // the previous alternative's first node (its Alternative links here)
  };

  TRegexOptions& CurrentOptions() { return OpenGroups.empty() ? Options : OpenGroups.back().Options; }
  TOpenGroup& CurrentGroup() { return OpenGroups.empty() ? TopLevel : OpenGroups.back(); }
  // Opens a group node (taken over, also when the nesting limit refuses it): appends it, pushes its frame
  // (the enclosing options copied) and advances CurrentPos.
  TPatternToken* OpenGroup(const TBackTrackInfo& s, TPatternToken* group, bool lookahead);
  // Appends an empty node when the current alternative needs one before it ends ("a|", "()", "(?(1))").
  void EndAlternative(TOpenGroup& g);
  // A new node for a literal character of the regex: a byte in a byte regex, the NUL set for NUL.
  TPatternToken* CreateLiteral(char16_t c, bool ignoreCase);
  TPatternToken* CreateLiteralByte(uint8_t b, bool ignoreCase);
  // Appends a quoted text ("\Q...\E"): one text node, a character node, or one byte node per byte.
  void AppendQuoted(int64_t start, int64_t end);
  // A node for a property name; raises for an unknown name.
  TPatternToken* CreatePropertyNode(const TBackTrackInfo& s, std::u16string_view name, bool negated);
  // Looks a group up by number (when name is all digits) or by name; null when there is none.
  TPatternGroup* FindGroup(std::u16string_view name);
  // The group a number refers to (back-references, conditions); a regex list looks only at its item's own.
  virtual TPatternGroup* FindNumberedGroup(int32_t number) { return Pattern->Groups->FindByNumber(number); }
  TPatternGroup* FindNamedGroup(std::u16string_view name);
  // The capture group of a named group (see NamedCapture in VQRegexParser.cpp).
  TPatternGroup* NamedCapture(std::u16string_view name, int32_t number);
  // "\Q" (quoting off): starts a quotation whose text begins after the token; false for other characters.
  bool StartQuotation(char16_t c, const TBackTrackInfo& s);
  // The quantifier checks and the split of a trailing text; raises when the last node cannot repeat.
  void Quantify(const TBackTrackInfo& s, int32_t min, int32_t max, const char16_t* helpTopic);
  bool LastTokenCanRepeat();
  void CheckNesting(const TBackTrackInfo& s, size_t depth, const char16_t* what, const char16_t* helpTopic);

  // Errors over the current token (CurrentPos to s.Pos) or an explicit range.
  [[noreturn]] void Fail(const TBackTrackInfo& s, std::u16string_view format,
                         std::initializer_list<std::u16string_view> args, const char16_t* helpTopic);
  [[noreturn]] void UnknownToken(const TBackTrackInfo& s);
  std::u16string TokenText(const TBackTrackInfo& s) const { return TextBetween(CurrentPos.Offset, s.Pos.Offset); }
  // The last character (or, in a byte regex, byte) of the current token.
  char16_t TokenLastChar(const TBackTrackInfo& s) const { return CharBefore(s.Pos.Offset); }
  uint8_t TokenLastByte(const TBackTrackInfo& s) const;
  // The byte offset n characters before offset.
  int64_t CharsBefore(int64_t offset, int n) const;
  // Handlers that accept a token end with this: the next token starts where this one ended.
  THookCode Accept(const TBackTrackInfo& s) {
    CurrentPos = s.Pos;
    return kRegexContinue;
  }

  // ---- Character classes (VQRegexClasses.cpp)
  void ResetClassState();
  // A member character (any code point) or byte.
  void ClassMember(const TBackTrackInfo& s, char32_t c, bool isByte);
  // A member written as one code unit: a high surrogate that the low one follows in the regex waits for it,
  // and the two make one supplementary member.
  void ClassUnit(const TBackTrackInfo& s, char16_t c);
  void ClassFlush();
  void ClassCompleteRange();
  // Unites a set into the class (the class takes an unshared set over); a pending range start is flushed
  // first and the next "-" is no longer literal.
  void ClassAddSet(const TBackTrackInfo& s, TPatternChar* set);
  void ClassAddChars(TPatternChar* set);
  void ClassComplement();
  void CheckSubtractionClosed(const TBackTrackInfo& s);
  void AddQuotedMembers(const TBackTrackInfo& s, int64_t start, int64_t end);
  void AddClassProperty(const TBackTrackInfo& s, bool negated);

  TRegexOptions Options;
  std::unique_ptr<TPattern> Pattern;
  TPatternToken* LastToken = nullptr;
  TOpenGroup TopLevel;
  std::vector<TOpenGroup> OpenGroups;
  bool PendingAlternative = false;
  bool ConditionPending = false;
  int32_t GroupCount = 0;
  std::vector<TPatternGroup*> UnnumberedNamedGroups;
  std::vector<TRegexForwardRef> ForwardRefs;
  PosVQEdit CurrentPos;
  bool ByteRegex = false;
  bool Quoting = false;
  int64_t QuoteStart = 0;  // where the quoted text of "\Q" begins
  bool SharedNamedGroups = false;
  // "\1": the first digit's group existed, so further digits may still name a longer group number.
  bool BackrefFirstFound = false;
  int32_t BackrefFirstDigit = 0;

  // Character-class state.
  char32_t PendingChar = 0;
  bool HasPendingChar = false;
  uint8_t PendingByte = 0;
  bool HasPendingByte = false;
  char16_t WaitingHigh = 0;  // a high surrogate member whose low half comes next (0: none)
  char32_t RangeStart = 0;
  bool RangePending = false;
  uint8_t ByteRangeStart = 0;
  bool ByteRangePending = false;
  TPatternChar* ClassSet = nullptr;     // owned unless Shared
  TPatternBytes* ClassBytes = nullptr;  // owned
  bool ClassNegated = false;
  int64_t ClassStart = 0;  // byte offset of the outermost "["
  bool HyphenIsLiteral = false;
  bool SubtractionClosed = false;
  std::vector<TPatternChar*> OuterSets;       // owned unless Shared
  std::vector<TPatternBytes*> OuterByteMaps;  // owned

 protected:
  // Frees the pattern being built and clears every per-parse field.
  void ResetParseState();
  // Raises the syntax error of a class or a group still open where the text ends at endPos.
  void CheckClassesAndGroupsClosed(int64_t endPos);
  // Raises the error of groups still open at At: "1 more opening round bracket", "2 more ... brackets".
  [[noreturn]] void RaiseOpenGroups(int64_t At) const;

 private:
  void FinishParse(int64_t startPos, int64_t endPos);
  void NumberNamedGroups();

  TPatternGroup* sharedGroups_ = nullptr;
  bool ownsSharedGroups_ = false;
};
