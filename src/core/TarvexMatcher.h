// One compiled action part: everything needed to find the part's search terms in a text buffer and to build
// their replacements.
//
// A matcher holds the part's terms in the form that searches them fastest: literal texts (case-folded when
// the part ignores case), byte forms of plain-ASCII terms for buffers whose format writes ASCII as single
// bytes, hexadecimal byte terms, a trie (term set) for concurrent lists of literal or byte terms, and compiled
// regular expressions, one per term or, for a concurrent list, one combined alternation whose branch ends
// report the term. A regular expression (or a list of them) that is a plain literal in one letter-case mode is
// searched as literal text. Terms and replacements that hold placeholders are kept as pieces (literal texts
// and placeholder objects of the run's tables) and rebuilt when the placeholders change.
//
// Compiling (TarvexMatcher.cpp) validates the terms and raises ESearchTextException or EQVXRegexParser
// naming the text box, the term and the range at fault. Searching and replacing (TarvexMatcherSearch.cpp)
// find one term in a range, append or apply the replacement, and replace everything in a buffer.
//
// A compiled matcher is used by one thread. Each worker gets its own CreateClone, bound to the worker's own
// placeholder tables and group chain; clones share only the immutable tries of the term sets and the labels.
// Abort may be called from any thread, also between searches while the worker frees its buffers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/TarvexActionPart.h"
#include "pattern/VQPatternMatcher.h"
#include "pattern/VQPatternPlaceholder.h"
#include "pattern/VQPatternReplace.h"
#include "pattern/VQPatternStrings.h"
#include "pattern/VQRegexOptions.h"

class TTarvexPlaceholderFactory;
class TTarvexPlaceholders;
class TTarvexPathExtracter;

// A term's replacement: the compiled replacement (null when none) and the term's index.
class TQVXReplace {
 public:
  virtual ~TQVXReplace() = default;
  std::unique_ptr<TPatternReplacement> Replacement;
  int32_t TermIndex = 0;
};

// A compiled regular expression with its matcher.
class TQVXRegex : public TQVXReplace {
 public:
  std::unique_ptr<TPatternMatcher> Matcher;
};

// A term or replacement split into literal pieces and placeholders; empty when it holds no placeholder.
using TTarvexPieces = std::vector<TPatternPlaceholder*>;

// The sets of placeholder lists RefreshPlaceholderTexts is told have changed: bit n for TPlaceholderList n.
// Path placeholders change with the file.
using TPlaceholderListSet = uint32_t;

// Maps the capture groups of the source patterns to those of the clones, across the matchers of one worker.
using TGroupMap = std::unordered_map<const TPatternGroup*, TPatternGroup*>;

// Where the compiler finds the run's tables: the factory for placeholders in literal texts and the parsers.
struct TTarvexCompileContext {
  TTarvexPlaceholderFactory* Factory = nullptr;
  TTarvexPlaceholders* Placeholders = nullptr;  // the literal-text pieces
  bool ExpandPlaceholders = true;
  bool SectionInUse = false;
  bool SectionsAreLines = false;
};

class TTarvexMatcher {
 public:
  TTarvexMatcher(uint8_t Kind, const TTarvexActionPart& Part);
  virtual ~TTarvexMatcher();
  TTarvexMatcher(const TTarvexMatcher&) = delete;
  TTarvexMatcher& operator=(const TTarvexMatcher&) = delete;

  // ---- Compiling (TarvexMatcher.cpp)
  // Fills the matcher from its part copy. GroupList is the run's shared named-group chain (owned by the
  // caller), read before and written back after parsing regular expressions. Raises ESearchTextException and
  // EQVXRegexParser. The caller holds FlavourParsersLock.
  void Compile(const TTarvexCompileContext& Context, TPatternGroup*& GroupList);
  // The final optimisation of every compiled pattern, once all matchers of a run exist.
  void FinishPatterns();
  // A copy for one worker: bound to the worker's placeholder tables and named-group chain; Map (optional)
  // collects the group mapping across the matchers of that worker so that group placeholders of one part that
  // point into another are bound to the worker's groups (see RebindGroupPlaceholders).
  static std::unique_ptr<TTarvexMatcher> CreateClone(
      const TTarvexMatcher& Source, const TTarvexPathExtracter* SourceExtracter, TTarvexPathExtracter* CloneExtracter,
      const TTarvexPlaceholders& SourcePlaceholders, TTarvexPlaceholders& ClonePlaceholders,
      TPatternGroup* SourceGroups, TPatternGroup* CloneGroups, TGroupMap* Map = nullptr);
  // Points every group placeholder of a worker's cloned table at the worker's group of the source group.
  static void RebindGroupPlaceholders(const TGroupMap& Map, TTarvexPlaceholders& ClonePlaceholders);
  // Whether literals beyond ASCII are found through the byte search of one of their ASCII characters (on unless
  // a test switched it off to compare with the plain character search).
  static void SetAnchoredTextFind(bool On);

  // ---- Searching and replacing (TarvexMatcherSearch.cpp)
  // Finds term Term (a concurrent set: any term, Term 0) in Data between From and RangeEnd; Limit (at or before
  // From) bounds what look-behind and anchors of regular expressions may read. Sets MatchStart, MatchEnd,
  // MatchTerm and, for regular expressions, CurrentRegex and CurrentReplacement.
  bool FindTerm(TVQEditorData* Data, int64_t RangeEnd, int32_t Term, int64_t From, int64_t Limit);
  // The same with the rule for an empty match at From given (FindTerm refuses one whenever Limit < From): a
  // search that goes on where the last match stopped refuses it, so that one empty match is found per position.
  bool FindTermAfter(TVQEditorData* Data, int64_t RangeEnd, int32_t Term, int64_t From, int64_t Limit,
                     bool RefuseEmptyAtFrom);
  // The number of matches of term Term in Data from From (just after a match: an empty match there is refused) to
  // RangeEnd, as many calls of FindTermAfter would find them one by one, counted at once; -1 when they are not
  // counted this way (the caller searches match by match): only a regex whose matches are never empty, after its
  // first search. An abort ends the count early.
  int64_t CountTermAfter(TVQEditorData* Data, int64_t RangeEnd, int32_t Term, int64_t From);
  // Keeps Data published to Abort for the life of the scope, so that the searches of a loop over one buffer's
  // matches (tens of millions for a word count) do not each take the abort lock twice to publish it and take it
  // back. Data must outlive the scope; a search of another buffer inside it publishes that one for itself.
  class TSearchScope {
   public:
    TSearchScope(TTarvexMatcher& Matcher, TVQEditorData* Data);
    ~TSearchScope();
    TSearchScope(const TSearchScope&) = delete;
    TSearchScope& operator=(const TSearchScope&) = delete;

   private:
    TTarvexMatcher& matcher_;
    TVQEditorData* before_;  // published again when the scope ends
  };
  // Appends the replacement of the last match at the end of Target.
  void AppendReplacement(TVQEditorData& Target);
  // The same with the replacement's letter case adapted to the matched text in Source.
  void AppendAdaptedReplacement(const TVQEditorData& Source, TVQEditorData& Target);
  // Replaces every match from From to the end of Data inside Data, pass after pass; the number replaced.
  // Placeholders, when given and its per-match lists are in use, are updated for every match.
  int64_t ReplaceAll(TVQEditorData* Data, TTarvexPlaceholders* Placeholders, int64_t From);
  // Rebuilds the terms (unless ReplacementsOnly) and replacements whose pieces hold a placeholder of one of
  // the lists in Lists.
  void RefreshPlaceholderTexts(bool ReplacementsOnly, TPlaceholderListSet Lists);
  // Rebuilds every term and replacement holding a path or file placeholder (after the path placeholders were set
  // for a file).
  void RebuildPlaceholderTexts();
  // Stops a running search; any thread.
  void Abort();
  // Whether the part adapts the letter case of replacements.
  bool CaseAdaptive() const { return Part.CaseAdaptive && Part.SupportsCaseAdaptive(); }

  // ---- State
  uint8_t Kind;
  TTarvexActionPartStorage Part;  // the part copy; compiling may change its search type and case mode
  bool HasReplacement = false;
  int32_t TermCount = 0;
  int32_t PassCount = 0;
  int64_t MatchStart = 0, MatchEnd = 0;
  int32_t MatchTerm = -1;
  std::shared_ptr<const std::vector<std::u16string>> Labels;
  bool TooComplex = false;
  TRegexOptions Options;
  std::atomic<bool> Aborting{false};
  TQVXRegex* CurrentRegex = nullptr;
  TQVXReplace* CurrentReplacement = nullptr;
  std::vector<std::unique_ptr<TQVXRegex>> Regexes;
  std::vector<std::u16string> SearchTexts;
  std::vector<std::u16string> ReplacementTexts;
  std::unique_ptr<TPatternStrings> TextTermSet;
  std::unique_ptr<TPatternStringsHex> ByteTermSet;
  std::vector<std::string> SearchBytes;
  std::vector<std::string> ReplacementBytes;
  std::vector<TTarvexPieces> SearchPieces;
  std::vector<TTarvexPieces> ReplacementPieces;
  TTarvexPieces CommonReplacementPieces;
  // The common replacement (parts that replace every match with one text); pieces as above.
  std::u16string CommonReplacementText;
  std::string CommonReplacementBytes;
  std::vector<std::unique_ptr<TQVXReplace>> TermReplacements;
  bool ByteSearchable = false;
  bool WholeRange = false;
  bool NoEmptyMatches = false;
  uint8_t SearchPart = 0;
  uint8_t ReplacePart = 0;

  // The label of a term.
  const std::u16string& Label(int32_t Term) const { return (*Labels)[Term]; }
  bool IsRegex() const { return IsRegexSearchType(Part.SearchType); }
  bool IsBinary() const { return IsBinarySearchType(Part.SearchType); }
  bool IsConcurrentSet() const { return Part.Concurrent && TermCount > 1; }

 private:
  // ---- Compiling
  struct TCompiler;
  friend struct TCompiler;
  // The hook at the end of every alternative of a concurrent regex list.
  static THookCode TermReachedHook(void* Object, TBackTrackInfo& State);
  void MakeTermSets();

  // ---- Searching
  bool FindLiteral(TVQEditorData& Data, int64_t RangeEnd, int32_t Term, int64_t From, bool Bytes);
  bool FindRegex(TVQEditorData& Data, int64_t RangeEnd, int32_t Term, int64_t From, int64_t Limit,
                 bool RefuseEmptyAtFrom);
  bool UsesBytePath(const TVQEditorData& Data) const;
  // The replacement text of the last match for the literal and regex types (empty when none).
  std::u16string ReplacementTextOfMatch();
  std::string ReplacementBytesOfMatch() const;
  bool UsesCommon() const { return Part.UsesCommonReplacement(); }

  // The buffer a search of this matcher reads just now (null between searches), or the buffer of a TSearchScope.
  // Set and cleared by the worker under abortLock_, and Abort reaches the buffer only while holding it: the worker
  // cannot finish its search and free the buffer while another thread writes the buffer's abort flag. No lock is
  // held across a search. The worker alone writes it, so it reads it without the lock.
  TVQEditorData* data_ = nullptr;
  std::mutex abortLock_;
  // Held while the term sets are replaced (by the worker) and while Abort reaches them (from another thread).
  std::mutex termSetLock_;
};

// The text of a piece array: each piece's current value (ValueAnsi for the byte form).
std::u16string PiecesText(const TTarvexPieces& Pieces);
std::string PiecesBytes(const TTarvexPieces& Pieces);
