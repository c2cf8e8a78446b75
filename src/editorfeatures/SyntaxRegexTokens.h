// The token trees behind the colouring of regular expressions and replacement texts in input boxes, and the two
// tokenizers that build them.
//
// TRegexParserSyntax reads a regex with the pattern engine's own regex syntax (the handlers of TRegexParserBase)
// and turns each construct into a TSyntaxRegexToken instead of a pattern node; TRegexReplaceParserSyntax does the
// same for a replacement text. Neither ever fails: whatever the engine would refuse becomes a token of an error
// kind (37 and above), or an unclosed group or class. The tokens of one text hang in a TSyntaxRegex: siblings in
// text order, the tokens inside a group or class as its children. A list of regexes keeps one TSyntaxRegexList
// node per item, linked in text order.
//
// Storage. A tree owns its tokens in one deque and links them by plain pointers, so freeing a tree never recurses
// and every walk over it (colouring, reference checks, moving) is a loop: a term of many thousands of nested
// groups cannot overflow the stack. Offsets in tokens are 32-bit; the parsers leave longer texts uncoloured.
//
// Modes. Each token keeps the modes (s, i, m, x, n) that tokens before it decided, as a pair of bit masks
// computed when it is made; the tree's own mode fields answer for the letters nothing decided.
//
// The two tokenizers are shared: one instance of each per program run (SharedRegexParserSyntax, ...), built on
// first use because building their syntax patterns is the expensive step. They are used from the main thread
// only and are not re-entrant.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "pattern/VQRegexParserFrame.h"
#include "pattern/VQRegexReplaceParser.h"

class TVQEditorData;

// The token kinds (the number is what the colouring keys on).
enum : uint8_t {
  kRxLiteral = 0,            // literal run; quoted text of "\Q...\E"
  kRxEscapedPunct = 1,       // "\." "\\" ...; in replacements "\\", "$$", "\$"
  kRxLineBreak = 2,          // a line break typed in the regex
  kRxSpecial = 3,            // ".", "\d" and the other special escapes, "\Q", "\E", POSIX properties
  kRxOctal = 4,              // "\0..."
  kRxHex = 5,                // "\xhh", "\x{h...}", "\uhhhh"
  kRxControl = 6,            // "\cX"
  kRxAnchor = 7,             // "^", "$", "\A", "\b" ...
  kRxClass = 8,              // "[" ... "]"
  kRxSubtraction = 9,        // "-[" ... "]" inside a class
  kRxClassLiteral = 10,      // literal run inside a class
  kRxClassEscape = 11,       // escape inside a class
  kRxClassRange = 12,        // the hyphen of a range
  kRxClassShorthand = 13,    // "\d" "\s" "\w" ... inside a class
  kRxClassCategory = 14,     // 14/16/18 "\p" category, script, block inside a class; 15/17/19 negated
  kRxClassPosix = 20,        // "[:name:]" or a POSIX property inside a class
  kRxQuantifier = 21,        // "?", "*", "+", "{n,m}" with a lazy or possessive suffix
  kRxComment = 22,           // "#..." in free-spacing mode, "(?#...)"
  kRxBackref = 23,           // back-reference; every group reference of a replacement
  kRxGroup = 24,             // "(" ... ")" and a quantifier joined to it
  kRxAlternation = 25,       // "|"
  kRxConditional = 26,       // "(?(name)..." or "(?(?=...)..."
  kRxModifiers = 27,         // "(?mods)"
  kRxCategory = 28,          // 28/30/32 "\p" category, script, block; 29/31/33 negated
  kRxCallout = 34,           // "(?Cn)"
  kRxWhitespace = 35,        // whitespace in free-spacing mode
  kRxPlaceholder = 36,       // "%name%" accepted by the owner
  kRxSyntaxError = 37,       // unrecognised escape, malformed group head, stray ")", ...
  kRxInvalidRange = 38,      // a range the owner's range check refused
  kRxBadQuantifier = 39,     // nothing to repeat, or "{n,m}" with m below n
  kRxUnknownProperty = 40,   // "\p{...}" with a name no lookup knows
  kRxBadPosix = 41,          // "[:name:]" with another name, "[.x.]", "[=x=]"
  kRxBadAlternation = 42,    // "|" first or right after another top-level "|"
  kRxAfterSubtraction = 43,  // class members after a closed subtraction
  kRxMissingGroup = 44,      // back-reference to a group that does not exist
  kRxMissingCondition = 45,  // conditional on a group that does not exist
};

// Mode letters as bits of TSyntaxRegexToken::ModesSet / ModesOn.
enum : uint8_t {
  kRxModeDotAll = 1,
  kRxModeCaseless = 2,
  kRxModeMultiLine = 4,
  kRxModeFreeSpacing = 8,
  kRxModeExplicit = 16
};

struct TSyntaxRegexToken {
  TSyntaxRegexToken* Next = nullptr;
  TSyntaxRegexToken* Prev = nullptr;
  TSyntaxRegexToken* FirstChild = nullptr;
  TSyntaxRegexToken* Parent = nullptr;  // the enclosing group or class; null at top level
  int32_t Start = 0;                    // byte offset of the first character
  int32_t Stop = 0;         // after the last character (a container: after its opening part until it is closed)
  int32_t OpenLength = 0;   // bytes of the opening part of a group or class
  int32_t CloseLength = 0;  // bytes of the closing part (with a joined quantifier); 0 while open
  int32_t Level = 0;        // group nesting level (0 at top level)
  int32_t GroupNumber = 0;  // a capturing group's number; for a reference the number referred to
  std::u16string GroupName;
  bool HasAlternative = false;  // a group or conditional already holding a "|"
  std::u16string Modifiers;     // the letters of "(?mods)" and "(?mods:" as written
  uint8_t Lookaround = 0;       // 0 none, 1 "(?=", 2 "(?!", 3 "(?<=", 4 "(?<!"
  uint8_t Kind = kRxLiteral;
  uint8_t ModesSet = 0;  // mode letters decided before this token (bits kRxMode...)
  uint8_t ModesOn = 0;   // their values

  bool IsContainer() const {
    return Kind == kRxClass || Kind == kRxSubtraction || Kind == kRxGroup || Kind == kRxConditional;
  }
  bool IsOpenContainer() const { return IsContainer() && CloseLength == 0; }
};

// One parsed regex or replacement text.
class TSyntaxRegex {
 public:
  TSyntaxRegex() = default;
  virtual ~TSyntaxRegex() = default;
  TSyntaxRegex(const TSyntaxRegex&) = delete;
  TSyntaxRegex& operator=(const TSyntaxRegex&) = delete;

  // The modes in force at the start of the text (set by the owner before the parse).
  bool DotAll = false;
  bool Caseless = false;
  bool MultiLine = false;
  bool FreeSpacing = false;
  bool IsRegex = false;  // read as a regex (else as a replacement text)
  TSyntaxRegexToken* First = nullptr;
  TSyntaxRegexToken* Current = nullptr;  // the token the tokenizer extends next
  int32_t GroupCount = 0;

  // The mode in force at Token (null: at the start).
  virtual bool IsDotAll(const TSyntaxRegexToken* Token) const { return ModeAt(Token, kRxModeDotAll); }
  virtual bool IsCaseless(const TSyntaxRegexToken* Token) const { return ModeAt(Token, kRxModeCaseless); }
  virtual bool IsMultiLine(const TSyntaxRegexToken* Token) const { return ModeAt(Token, kRxModeMultiLine); }
  virtual bool IsFreeSpacing(const TSyntaxRegexToken* Token) const { return ModeAt(Token, kRxModeFreeSpacing); }
  bool IsExplicitCapture(const TSyntaxRegexToken* Token) const { return ModeAt(Token, kRxModeExplicit); }

  // A new token, not yet linked.
  TSyntaxRegexToken* MakeToken();
  // Frees every token.
  void ClearTokens();
  size_t TokenCount() const { return tokens_.size(); }
  // Adds Delta to every offset of the tree.
  virtual void MoveBy(int32_t Delta);
  // The token a click at Pos selects: the innermost token at Pos, or the container of a token that ends before it.
  TSyntaxRegexToken* TokenAt(int64_t Pos) const;
  // The token after T in text order (depth first), or null.
  static TSyntaxRegexToken* NextInOrder(const TSyntaxRegexToken* T);
  // The mode bits a token's own letters set on top of what came before it (the modes at a group or modifier).
  static void ApplyModifiers(const std::u16string& Letters, uint8_t& Set, uint8_t& On);
  // The modes in force at T (its own letters included) and the ones that later siblings of T start with.
  static void ModesAt(const TSyntaxRegexToken* T, uint8_t& Set, uint8_t& On);
  static void ModesAfter(const TSyntaxRegexToken* T, uint8_t& Set, uint8_t& On);

 private:
  bool ModeAt(const TSyntaxRegexToken* Token, uint8_t Bit) const;
  bool DefaultMode(uint8_t Bit) const;

  std::deque<TSyntaxRegexToken> tokens_;
};

// One item of a list of regexes or replacements; the nodes form a doubly linked list in text order.
class TSyntaxRegexList : public TSyntaxRegex {
 public:
  // Links the new node between APrev and ANext (either may be null).
  TSyntaxRegexList(TSyntaxRegexList* APrev, TSyntaxRegexList* ANext);
  // Unlinks the node.
  ~TSyntaxRegexList() override;

  void MoveBy(int32_t Delta) override;

  int32_t ItemStart = 0;
  int32_t ItemStop = 0;
  TSyntaxRegexList* PrevItem = nullptr;
  TSyntaxRegexList* NextItem = nullptr;
};

// Owner events. A placeholder text ("%name%" with the percent signs) is offered to the first, a group reference
// (a name, or a number in decimal) to the second.
using TSyntaxRegexPlaceholderEvent = std::function<void(const std::u16string& Placeholder, bool& IsPlaceholder)>;
using TSyntaxRegexCheckBackRefEvent =
    std::function<void(const std::u16string& BackRef, bool ReplacementText, bool& IsBackRef)>;
using TSyntaxRegexOptionsEvent = std::function<void(bool& DotAll, bool& CaseLess, bool& MultiLine, bool& FreeSpacing)>;

// Builds the token tree of a regular expression.
class TRegexParserSyntax : public TRegexParserBase {
 public:
  // With "%" placeholders, without the extended syntax.
  TRegexParserSyntax();

  // Tokenizes [Start, Stop) of Data into Tree (whose mode fields the caller has set), numbers the named groups
  // and checks the references. The tree keeps the tokens; the tokenizer keeps nothing after the call.
  void ParseRegex(TVQEditorData* AData, int64_t Start, TSyntaxRegex* ATree, int64_t Stop);

  // Set by the owner for one parse (see TSyntaxRegexEventsScope). Without OnCheckPlaceholder "%...%" is plain
  // text; without OnCheckBackRef a reference to a missing group is an error.
  TSyntaxRegexPlaceholderEvent OnCheckPlaceholder;
  TSyntaxRegexCheckBackRefEvent OnCheckBackRef;
  // Regexes tokenized so far (tests count the work an edit causes).
  int64_t ParseCount = 0;

 protected:
  TV_REGEX_HANDLERS(TV_REGEX_HANDLER_OVERRIDE)

  // Takes the code-unit size of Data (to step back over characters by offset arithmetic).
  virtual void InitCharSize();
  // A new class literal holding "-".
  virtual void AddLiteralHyphen(const TBackTrackInfo& s);
  // Turns a range token into a class literal.
  virtual void MakeLiteralHyphen(TSyntaxRegexToken* Token, bool AtClassEnd);
  // Offers every reference to a group that the text does not define to OnCheckBackRef; refused ones become
  // errors. One loop over the whole tree.
  virtual void CheckReferences(TSyntaxRegexToken* FirstToken);

  // ---- Token building
  // A new token of Kind starting at LastPos: the first child of an open container that is current, else the
  // sibling after the current token. It becomes current.
  TSyntaxRegexToken* NewToken(uint8_t Kind);
  // The token ends at Pos, and so does everything read so far.
  void EndAt(TSyntaxRegexToken* Token, int64_t Pos);
  // NewToken and EndAt at the handler's position.
  TSyntaxRegexToken* Add(uint8_t Kind, const TBackTrackInfo& s);
  // Add, answering the tokenizer to go on.
  THookCode Emit(uint8_t Kind, const TBackTrackInfo& s);
  // Extends the current literal run of Kind (not one that ends a range), else adds a new one.
  void AddOrExtend(uint8_t Kind, const TBackTrackInfo& s, bool AfterRangeIsNew);
  THookCode SyntaxError(const TBackTrackInfo& s);
  // A member after a closed subtraction: one error run.
  THookCode AddAfterSubtraction(const TBackTrackInfo& s);
  // Makes a range token that is current a class literal.
  void FlushRange();
  THookCode AddQuantifier(int32_t Min, int32_t Max, const TBackTrackInfo& s);
  // A group head: a new container of Kind covering the text read.
  TSyntaxRegexToken* OpenGroup(uint8_t Kind, const TBackTrackInfo& s);
  // "\E" ends a quotation: the quoted text (when any) becomes a token of TextKind, "\E" one of EndKind.
  THookCode EndQuote(uint8_t TextKind, uint8_t EndKind, const TBackTrackInfo& s);
  // A lookaround group head: 1 "(?=", 2 "(?!", 3 "(?<=", 4 "(?<!".
  THookCode OpenLookaround(uint8_t Which, const TBackTrackInfo& s);
  THookCode PropertyToken(const TBackTrackInfo& s, bool Negated, bool InClass);
  bool FreeSpacingNow() const;

  TSyntaxRegex* Tree = nullptr;
  int64_t LastPos = 0;
  int32_t CharSize = 2;
  std::vector<TSyntaxRegexToken*> PendingNamed;  // "(?<name>" groups, numbered after the parse
  std::set<std::u16string> Names;                // group names met
  bool ClassClosed = false;                      // a "]" was the last class construct
  bool InQuote = false;                          // between "\Q" and "\E"
  bool NegateProperty = false;                   // "\p{^"
};

// Builds the flat token list of a replacement text.
class TRegexReplaceParserSyntax : public TRegexReplaceParserBase {
 public:
  // With "%" placeholders; "&" is not special.
  TRegexReplaceParserSyntax();

  void ParseReplacement(TVQEditorData* AData, int64_t Start, TSyntaxRegex* ATree, int64_t Stop);

  TSyntaxRegexPlaceholderEvent OnCheckPlaceholder;
  TSyntaxRegexCheckBackRefEvent OnCheckBackRef;
  int64_t ParseCount = 0;

 protected:
  THookCode BackslashHook(const TBackTrackInfo& /*s*/) override { return kRegexContinue; }
  THookCode DollarHook(const TBackTrackInfo& /*s*/) override { return kRegexContinue; }
  THookCode HandleText(const TBackTrackInfo& s) override;
  THookCode HandleBackslashText(const TBackTrackInfo& s) override;
  THookCode HandleDollarText(const TBackTrackInfo& s) override;
  THookCode HandleControlEscape(const TBackTrackInfo& s) override;
  THookCode HandleHexEscape(const TBackTrackInfo& s) override;
  THookCode HandleWholeMatch(const TBackTrackInfo& s) override;
  THookCode HandleSubject(const TBackTrackInfo& s) override;
  THookCode HandleBeforeMatch(const TBackTrackInfo& s) override;
  THookCode HandleAfterMatch(const TBackTrackInfo& s) override;
  THookCode HandleLastGroup(const TBackTrackInfo& s) override;
  THookCode HandleGroupDigit(const TBackTrackInfo& s) override;
  THookCode HandleGroupSecondDigit(const TBackTrackInfo& s) override;
  THookCode HandleCaseLetter(const TBackTrackInfo& /*s*/) override { return kRegexContinue; }
  THookCode HandleNamedGroup(const TBackTrackInfo& s) override;
  THookCode HandleGroupPlaceholder(const TBackTrackInfo& s) override;
  THookCode HandlePlaceholder(const TBackTrackInfo& s) override;

 private:
  // A new token after the current one; literal text joins a literal run before it when JoinLiteral is set.
  TSyntaxRegexToken* Add(uint8_t Kind, const TBackTrackInfo& s, bool JoinLiteral = true);
  THookCode Emit(uint8_t Kind, const TBackTrackInfo& s) {
    Add(Kind, s);
    return kRegexContinue;
  }
  // Kind 23 when the owner resolves the reference (or there is no owner to ask), else 37.
  void TestReference(TSyntaxRegexToken* Token);
  std::u16string Between(int64_t A, int64_t B) const;

  TVQEditorData* Data = nullptr;
  TSyntaxRegex* Tree = nullptr;
  int64_t LastPos = 0;
};

// Sets a tokenizer's two events for one parse and clears them when the scope ends, also by an exception.
template <class Tokenizer>
class TSyntaxRegexEventsScope {
 public:
  TSyntaxRegexEventsScope(Tokenizer& T, TSyntaxRegexPlaceholderEvent Placeholder, TSyntaxRegexCheckBackRefEvent BackRef)
      : t_(T) {
    t_.OnCheckPlaceholder = std::move(Placeholder);
    t_.OnCheckBackRef = std::move(BackRef);
  }
  ~TSyntaxRegexEventsScope() {
    t_.OnCheckPlaceholder = nullptr;
    t_.OnCheckBackRef = nullptr;
  }
  TSyntaxRegexEventsScope(const TSyntaxRegexEventsScope&) = delete;
  TSyntaxRegexEventsScope& operator=(const TSyntaxRegexEventsScope&) = delete;

 private:
  Tokenizer& t_;
};

// A reference written as a name: a name of digits is the group number, any other the group name.
void SetReferenceName(TSyntaxRegexToken& Token, std::u16string_view Name);

// The program's shared tokenizers, built on first use.
TRegexParserSyntax& SharedRegexParserSyntax();
TRegexReplaceParserSyntax& SharedRegexReplaceParserSyntax();

// The longest text whose offsets the tokens can hold; the parsers leave longer texts uncoloured.
constexpr int64_t kSyntaxRegexMaxText = INT32_MAX;
