// Compiled replacement texts: a chain of elements that a matcher turns into the replacement of its match.
//
// The replacement-text parser (VQRegexReplaceParser.h) compiles a replacement once; after every match the
// matcher builds it as a string, into another buffer, or over the match in the searched buffer itself
// (TPatternMatcher::GetReplacementText, InsertReplacement, AppendReplacement, ReplaceMatch; the code is in
// VQPatternReplace.cpp). Group references insert byte copies of the captures, so text in any encoding is
// reproduced without a round trip through UTF-16, and a reference to the whole match written in place leaves
// the matched bytes where they are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pattern/VQPatternMatcher.h"
#include "pattern/VQPatternPlaceholder.h"

// Special kinds of a replacement element.
enum : uint8_t {
  kReplaceNone = 0,
  kReplaceLastGroup = 1,    // the last group that took part
  kReplaceSubject = 2,      // the whole subject [LimitStart, LimitEnd)
  kReplaceBeforeMatch = 3,  // [LimitStart, MatchStart)
  kReplaceAfterMatch = 4,   // [MatchEnd, LimitEnd)
};

// One element. The chain owns its successors (FreeChain); groups and placeholders are not owned.
class TReplaceToken {
 public:
  std::u16string Text;  // literal text; also the text PrepareContextTokens fills into the special kinds 2 to 4
  TPatternPlaceholder* Placeholder = nullptr;
  // The group whose last capture is inserted; for literal text with AdaptCase, the group whose letter case the
  // text takes (nullptr: the whole match).
  TPatternGroup* Group = nullptr;
  uint8_t CaseConversion = kCaseNone;  // kCaseUpper .. kCaseFirst (VQPatternPlaceholder.h)
  bool AdaptCase = false;
  uint8_t Special = kReplaceNone;
  std::string Bytes;  // raw bytes, inserted as text of the searched (or target) buffer's encoding
  TReplaceToken* Next = nullptr;

  TReplaceToken() = default;
  TReplaceToken(const TReplaceToken&) = delete;
  TReplaceToken& operator=(const TReplaceToken&) = delete;

  // A reference marks its group Used.
  static TReplaceToken* CreateGroupRef(TPatternGroup* group, uint8_t caseConversion, bool adaptCase);
  static TReplaceToken* CreateSpecial(uint8_t kind, uint8_t caseConversion, bool adaptCase);
  static TReplaceToken* CreateText(std::u16string_view text, bool adaptCase);
  static TReplaceToken* CreateBytes(std::string_view bytes);
  static TReplaceToken* CreatePlaceholder(TPatternPlaceholder* placeholder);
  // Frees token and every element after it (iteratively); nullptr is ignored.
  static void FreeChain(TReplaceToken* token);

  // Neither a group, a placeholder, a special kind nor bytes: plain text that more text may be appended to.
  bool IsPlainText() const { return !Group && !Placeholder && Special == kReplaceNone && Bytes.empty(); }
};

// Invariant: Head and Tail are both nullptr or the first and last element of the owned chain.
class TPatternReplacement {
 public:
  TReplaceToken* Head = nullptr;
  TReplaceToken* Tail = nullptr;

  TPatternReplacement() = default;
  ~TPatternReplacement();
  TPatternReplacement(const TPatternReplacement&) = delete;
  TPatternReplacement& operator=(const TPatternReplacement&) = delete;

  // Appends token (taken over) at the tail.
  void Add(TReplaceToken* token);
  // Frees the last element.
  void RemoveLast();
  // A copy for a copied pattern: group references are mapped by their place in oldGroups to the same place in
  // newGroups, else by their place in oldExternal to newExternal; a group found in neither stays as it is.
  std::unique_ptr<TPatternReplacement> Copy(TPatternGroup* oldGroups, TPatternGroup* newGroups,
                                            TPatternGroup* newExternal = nullptr,
                                            TPatternGroup* oldExternal = nullptr) const;
  // The Text of all elements, concatenated.
  std::u16string GetLiteralText() const;
  // No element has a group, a placeholder, a special kind or bytes.
  bool IsLiteral() const;
  bool IsEmpty() const { return Head == nullptr; }
};

// A matcher that owns one replacement.
class TPatternMatcherReplacer : public TPatternMatcher {
 public:
  std::unique_ptr<TPatternReplacement> Replacement;

  using TPatternMatcher::AppendReplacement;
  using TPatternMatcher::TPatternMatcher;

  // The operations of TPatternMatcher with the owned replacement; nothing happens without one.
  void AppendReplacement(TVQEditorData* target);
  void PrepareContext(TVQEditorData* buffer, int64_t matchEnd, int64_t matchStart);
  void ClearContext();
};
