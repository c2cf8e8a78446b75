// The nodes of a compiled pattern graph.
//
// Every pattern compiler of the system (regular expressions, replacement texts, wildcards, file masks,
// literal lists) produces one form: a graph of TPatternToken nodes that the backtracking matcher runs. A
// token matches one repetition of one thing, MinCount to MaxCount times; which thing is told by its kind
// fields (Text, CharSet, AnyChar, LineStart, ...), exactly one of which is set by each constructor. A token
// with a Child is a group (a plain group, a repetition of several tokens, a lookaround, an atomic group).
//
// The fields are public and flat because the compilers and the optimiser rewrite the graph field by field
// (merging equal tokens, folding one-token groups into their token); the matcher only reads them.
//
// Ownership is a tree: a token owns its Child, its Next (unless SharedNext), its Alternative, its CharSet
// (unless the set is Shared) and its ByteSet. Parent, the groups, the placeholder and Tag are references.
// Deleting a token frees only its own sets, so the optimiser can unlink one token and free it alone;
// FreeGraph frees everything a token owns, without native recursion (graphs come from user input).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pattern/VQPatternChar.h"

class TPatternGroup;
class TPatternPlaceholder;
struct TBackTrackInfo;

// What a hook (OnMatched, OnFailed) answers the matcher: the one set of codes for every hook. The syntax
// handlers of the self-hosted parsers answer through hooks too, under the names kRegex... of the same codes.
enum THookCode : uint8_t {
  kHookProceed = 0,     // go on as if the token had no hook (OnFailed: backtracking goes on)
  kHookContinue = 1,    // OnMatched: continue; OnFailed: raise "not yet implemented"
  kHookMatch = 2,       // end the attempt: match found
  kHookBacktrack = 3,   // OnMatched: treat the token as failed; OnFailed: continue backtracking
  kHookNoMatch = 4,     // end the attempt: no match
  kHookStopSearch = 5,  // end the attempt and the whole search, no match, Stopped set

  // The syntax handlers' names.
  kRegexContinue = kHookProceed,    // go on with the rest of the syntax alternative
  kRegexAccept = kHookMatch,        // the token ends here; the rest of the alternative is skipped
  kRegexReject = kHookBacktrack,    // not this alternative: the tokenizer backtracks to the next one
  kRegexStop = kHookNoMatch,        // stop tokenizing: no further token
  kRegexStopAll = kHookStopSearch,  // the same, and the search is marked as stopped
};

// A hook of a token: a plain function and the object it is called for. The matcher passes its current
// state record. Two hooks are "the same" when their Code pointers are equal (the optimiser compares them).
struct TPatternTokenCallback {
  using Function = THookCode (*)(void* object, TBackTrackInfo& state);
  Function Code = nullptr;
  void* Object = nullptr;

  explicit operator bool() const { return Code != nullptr; }
  THookCode operator()(TBackTrackInfo& state) const { return Code(Object, state); }
};

// The largest repetition count; means "unbounded".
constexpr int32_t kUnboundedCount = 0x7FFFFFFF;

// Word-boundary kinds (also the term-boundary kinds 3 and 4).
enum : uint8_t {
  kWordBoundary = 1,
  kNotWordBoundary = 2,
  kWordStart = 3,
  kWordEnd = 4,
};

// What a token matches, derived from its kind fields (the one the constructor set; a text wins over a
// character, which the optimiser turns into texts). The matcher and the graph walkers dispatch on it.
enum class TTokenKind : uint8_t {
  Group,
  Fail,
  Empty,
  Condition,
  ClassWithBytes,
  Class,
  AnyChar,
  Grapheme,
  LineBreak,
  BackRef,
  Placeholder,
  Text,
  Categories,
  Script,
  Block,
  SearchStart,
  LineStart,
  LineEnd,
  FinalBreakEnd,
  WordBoundary,
  TermBoundary,
  Byte,
  Char,
  SubjectStart,
  SubjectEnd
};

// The category mask of the whole-words end test: every category but letters, Nd, Nl, No and Pc.
constexpr uint32_t kNonWordCategories = 0x3FFFF0E0;

class TPatternToken {
 public:
  bool OneChar = false;            // every repetition consumes exactly one character
  bool ZeroWidth = false;          // tests text without consuming it
  bool Anchor = false;             // position test that consumes nothing
  TPatternToken* Child = nullptr;  // first token of a group's body (for a lookbehind: the token nearest the end)
  bool Negative = false;           // lookaround: the body must not match
  bool AnyChar = false;            // any character, line breaks included
  char16_t Char = 0;               // literal character (lowercased when IgnoreCase)
  uint8_t ByteValue = 0;           // literal byte (uppercased ASCII letter when IgnoreCase)
  // The literal of this token is ByteValue, not Char (set by CreateByte; tells a byte 0 from a NUL char).
  bool ByteLiteral = false;
  std::u16string Text;                         // literal text (lowercased when IgnoreCase)
  TPatternPlaceholder* Placeholder = nullptr;  // placeholder whose current value is matched (not owned)
  TPatternChar* CharSet = nullptr;             // owned unless CharSet->Shared
  TPatternBytes* ByteSet = nullptr;            // owned
  bool Negated = false;                        // class, character, byte, script or block test inverted
  bool LineStart = false;
  bool LineEnd = false;
  bool FinalBreakEnd = false;
  bool LineBreak = false;    // CR LF, LF or CR as one repetition
  bool SearchStart = false;  // \G
  uint8_t WordBoundary = 0;  // kWordBoundary .. kWordEnd
  uint8_t TermBoundary = 0;  // kWordStart or kWordEnd: start or end of a run of non-space characters
  uint32_t Categories = 0;   // general-category mask, bit n = category n
  uint8_t Script = 0;
  uint8_t Block = 0;
  bool Grapheme = false;  // a base character with the marks that follow it
  // The whole-words end test appended by TPattern::SetWholeWords: holds at LimitEnd without reading.
  bool WholeWordsTest = false;
  TPatternGroup* BackRef = nullptr;    // group whose last capture must be matched again
  TPatternGroup* Condition = nullptr;  // group whose taking part selects the branch
  bool IgnoreCase = false;
  bool Backward = false;  // reads the text before the position
  int32_t MinCount = 1;
  int32_t MaxCount = 1;  // kUnboundedCount = unbounded
  bool Lazy = false;
  bool Possessive = false;
  bool Atomic = false;
  TPatternToken* Parent = nullptr;  // on the last token of each branch of a body: the group token
  TPatternToken* Next = nullptr;
  bool SharedNext = false;  // Next is owned by another token
  TPatternToken* Alternative = nullptr;
  bool ElseBranch = false;                // Alternative is taken when this token fails, never as a backtracking point
  TPatternGroup* CaptureGroup = nullptr;  // records what this token (all its repetitions) matched
  bool Empty = false;
  bool Fail = false;
  TPatternTokenCallback OnMatched;
  TPatternTokenCallback OnFailed;
  void* Tag = nullptr;  // caller's opaque value, compared by identity only

  ~TPatternToken();
  TPatternToken(const TPatternToken&) = delete;
  TPatternToken& operator=(const TPatternToken&) = delete;

  // Constructors of the node kinds. Each sets MinCount = MaxCount = 1 and the fields named; the caller
  // links the new token into a graph (which then owns it). A set passed in is owned by the token unless
  // it is Shared.
  static TPatternToken* Create();                                     // Empty: matches the empty string
  static TPatternToken* CreateGroup(TPatternToken* child = nullptr);  // no kind field; Child set
  static TPatternToken* CreateSearchStart();
  static TPatternToken* CreateAnyChar();
  static TPatternToken* CreateGrapheme();
  static TPatternToken* CreateBackReference(TPatternGroup* group, bool ignoreCase);
  static TPatternToken* CreateCondition(TPatternGroup* group);
  static TPatternToken* CreateClassWithBytes(TPatternBytes* byteSet, bool negated, TPatternChar* charSet);
  static TPatternToken* CreateClass(TPatternChar* charSet, bool negated);
  static TPatternToken* CreateLineEnd();
  static TPatternToken* CreateFinalBreakEnd();
  static TPatternToken* CreateTermBoundary(uint8_t kind);
  static TPatternToken* CreateLineBreak();
  // IgnoreCase is set only when the text has case variants; the text is stored lowercased then.
  static TPatternToken* CreateText(std::u16string_view text, bool ignoreCase);
  static TPatternToken* CreateByte(uint8_t byte, bool negated, bool ignoreCase);
  static TPatternToken* CreateChar(char16_t c, bool negated, bool ignoreCase);
  static TPatternToken* CreatePlaceholder(TPatternPlaceholder* placeholder, bool ignoreCase);
  static TPatternToken* CreateBlock(uint8_t block, bool negated);
  static TPatternToken* CreateCategories(uint32_t mask);
  static TPatternToken* CreateScript(uint8_t script, bool negated);
  static TPatternToken* CreateLineStart();
  static TPatternToken* CreateSubjectEdge(bool atStart);
  static TPatternToken* CreateWordBoundary(uint8_t kind);

  void SetRepeat(int32_t min, int32_t max, bool lazy, bool possessive);
  bool IsGroup() const { return Child != nullptr; }
  TTokenKind Kind() const;
  // The kind as the matcher reads it at every step: Kind() as taken by FixKind, which the matcher calls for
  // every token of a finished pattern on its first search (the graph does not change afterwards); before
  // that, Kind() itself.
  TTokenKind MatchKind() const { return kindFixed_ ? fixedKind_ : Kind(); }
  void FixKind() const {
    fixedKind_ = Kind();
    kindFixed_ = true;
  }

  // Frees token with everything it owns (body, owned continuation, alternatives); nullptr is ignored.
  static void FreeGraph(TPatternToken* token);

 private:
  friend class TPattern;
  TPatternToken() = default;
  mutable TTokenKind fixedKind_ = TTokenKind::Empty;
  mutable bool kindFixed_ = false;
};

inline TTokenKind TPatternToken::Kind() const {
  if (Child) return TTokenKind::Group;
  if (Fail) return TTokenKind::Fail;
  if (Empty) return TTokenKind::Empty;
  if (Condition) return TTokenKind::Condition;
  if (ByteSet) return TTokenKind::ClassWithBytes;
  if (CharSet) return TTokenKind::Class;
  if (AnyChar) return TTokenKind::AnyChar;
  if (Grapheme) return TTokenKind::Grapheme;
  if (LineBreak) return TTokenKind::LineBreak;
  if (BackRef) return TTokenKind::BackRef;
  if (Placeholder) return TTokenKind::Placeholder;
  if (!Text.empty()) return TTokenKind::Text;
  if (Categories) return TTokenKind::Categories;
  if (Script) return TTokenKind::Script;
  if (Block) return TTokenKind::Block;
  if (SearchStart) return TTokenKind::SearchStart;
  if (LineStart) return TTokenKind::LineStart;
  if (LineEnd) return TTokenKind::LineEnd;
  if (FinalBreakEnd) return TTokenKind::FinalBreakEnd;
  if (WordBoundary) return TTokenKind::WordBoundary;
  if (TermBoundary) return TTokenKind::TermBoundary;
  if (ByteLiteral) return TTokenKind::Byte;
  if (OneChar) return TTokenKind::Char;
  if (Anchor) return Backward ? TTokenKind::SubjectStart : TTokenKind::SubjectEnd;
  return TTokenKind::Empty;  // no kind field (an empty text): matches the empty string
}
