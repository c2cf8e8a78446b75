// File masks: lists such as "*.txt;*.htm?" or "backup\*.bak, *.old" that select files by name or path.
//
// A list holds several masks separated by ";", "," or ":" (or line breaks), written as wildcards or as
// regular expressions. TFileMasks compiles one or more lists into two patterns: one for masks that concern
// only the file name and one for masks that contain a folder separator, tested against the path. "/" and
// "\" are alike in every mask (both stand for the folder separator). Each mask's end reports the tag of its
// list, so Matches also tells which list matched.
//
// The two mask compilers derive from the list compilers (VQWildcardParser.h, VQRegexParserMulti.h): they
// split the text at the separators and route path masks to the second pattern. Building a compiler's syntax
// is expensive, so TFileMasks uses one of each per process; a process-wide lock serialises their use, held
// by SetMasks for its duration and by a list build from BeginMasks to FinishMasks (or the object's end).
// A thread must therefore not begin a second list build before it finishes its first.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pattern/VQPatternMatcher.h"
#include "pattern/VQRegexParserMulti.h"
#include "pattern/VQWildcardParser.h"

// The process-wide set {"/", "\"}: a folder separator in a mask (shared, never freed).
TPatternChar* FolderSeparatorSet();

// Compiles wildcard mask lists (case-insensitive, whole names).
class TWildcardParserMask : public TWildcardParserMulti {
 public:
  explicit TWildcardParserMask(bool allowPlaceholders);

  // Parses one more list; every mask's end calls callback(callbackObject) and carries tag. Raises
  // EWildcardParser, and then both patterns (all lists so far) are gone.
  void AddMasks(std::u16string_view text, void* tag, TPatternTokenCallback::Function callback, void* callbackObject);
  void AddMasks(TVQEditorData* data, int64_t startPos, int64_t endPos, void* tag,
                TPatternTokenCallback::Function callback, void* callbackObject);
  // Hands the finished patterns over (null where no mask went); the compiler forgets both.
  void FinishMasks(std::unique_ptr<TPattern>& namePattern, std::unique_ptr<TPattern>& pathPattern);

 protected:
  THookCode HandleLiteral(const TBackTrackInfo& s) override;
  THookCode HandleSpaces(const TBackTrackInfo& s) override;
  THookCode HandleLineBreaks(const TBackTrackInfo& s) override;
  THookCode HandleClassChar(const TBackTrackInfo& s) override;
  void EndItem() override;
  void ResetParseState() override;

  bool HasPath = false;                   // the current mask contains a folder separator
  std::unique_ptr<TPattern> PathPattern;  // start anchor, then one alternative per path mask
  TPatternToken* PathTail = nullptr;      // the first node of the last path mask
  bool Quoted = false;                    // inside double quotes
};

// Compiles regular-expression mask lists (case-insensitive, dot matches all, not anchored).
class TRegexParserMask : public TRegexParserMulti {
 public:
  TRegexParserMask();

  // As TWildcardParserMask::AddMasks; raises ERegexParser with positions in the list's text.
  void AddMasks(std::u16string_view text, void* tag, TPatternTokenCallback::Function callback, void* callbackObject);
  void AddMasks(TVQEditorData* data, int64_t startPos, int64_t endPos, void* tag,
                TPatternTokenCallback::Function callback, void* callbackObject);
  void FinishMasks(std::unique_ptr<TPattern>& namePattern, std::unique_ptr<TPattern>& pathPattern);

 protected:
  THookCode HandleLiteral(const TBackTrackInfo& s) override;
  THookCode HandleLineBreak(const TBackTrackInfo& s) override;
  THookCode HandleEscape(const TBackTrackInfo& s) override;
  THookCode HandleOctal(const TBackTrackInfo& s) override;
  THookCode HandleHexChar(const TBackTrackInfo& s) override;
  THookCode HandleClassChar(const TBackTrackInfo& s) override;
  THookCode HandleClassEscape(const TBackTrackInfo& s) override;
  THookCode HandleClassOctal(const TBackTrackInfo& s) override;
  THookCode HandleClassHexChar(const TBackTrackInfo& s) override;
  void BeginItem() override;
  void EndItem(void* tag, TPatternTokenCallback callback) override;

 private:
  // A separator: ends the current mask, or raises when a group is still open.
  THookCode Separator(const TBackTrackInfo& s);
  void EndMask();
  void BeginMask();
  THookCode AppendFolderSeparator(const TBackTrackInfo& s);
  // After a class member c: a slash brings the other slash along.
  void ClassSlash(char16_t c);
  void DiscardMasks();

  TPatternTokenCallback Callback;
  void* Tag = nullptr;
  bool HasPath = false;
  TPatternToken* MaskPrevAlt = nullptr;          // the top-level alternative before the current mask
  TPatternToken* MaskLastBefore = nullptr;       // LastToken when the mask began
  std::vector<TPatternToken*> PathAlternatives;  // top-level alternatives of path masks
};

// A shortcut for the commonest wildcard lists, such as "*.pdf;*.do[ct];*.tar.gz": lists made only of masks
// that are a star, a dot and an extension of letters, digits, "_", "-" and "." with classes of letters and
// digits ("[xm]"), separated by single ";", "," or ":". Such a list matches exactly the names that end with
// one of its dotted extensions, whatever the letter case, so the extensions are kept, lower-cased and with
// their classes spelled out, in a hash table and a name is answered by looking up the dotted tails of its
// last few characters instead of running the compiled pattern. Where several masks match, the first one in
// list order wins, as it does in the pattern. A name whose tail holds a character outside ASCII (letter case
// beyond ASCII) or that holds a folder separator is left to the pattern.
//
// Most names of a tree end with none of the extensions, and the table turns them away before any hashing: it
// keeps the last two characters of every extension as a pair, and a name whose last two units are ASCII and
// make no kept pair (in either letter case) cannot end with an extension. A single last character would not
// do: ".c" and ".h", the commonest source names, end extensions such as ".odc" and ".lzh" too. Units beyond
// ASCII (the Kelvin sign, the long s, raw bytes of a file name) are never judged by the pair: their letter
// case is the pattern's matter, as above.
class TMaskSuffixTable {
 public:
  // Longest extension kept and most names one class-bearing mask may spell out; longer or wider masks make
  // the list ineligible.
  static constexpr size_t kMaxSuffix = 32;
  static constexpr size_t kMaxSpelledOut = 256;

  enum class TAnswer { NoMatch, Match, Unknown };

  // Forgets every list; the table is eligible and empty again.
  void Clear();
  // Adds one list with its tag; a list of another form makes the whole table ineligible.
  void AddList(std::u16string_view masks, void* tag);
  void Disable() { eligible_ = false; }
  // Whether every list added so far has the simple form and at least one mask was added.
  bool Usable() const { return eligible_ && !suffixes_.empty(); }
  // The answer for a name; Tag receives the first matching mask's tag.
  TAnswer Lookup(std::u16string_view name, void*& tag) const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>()(text); }
  };
  struct Entry {
    size_t order;  // the mask's place over all lists: the first wins
    void* tag;
  };
  bool AddMask(std::u16string_view mask, void* tag);
  // Pairs of lower-cased ASCII units, a bit each.
  static size_t PairIndex(char16_t before, char16_t last) { return (size_t{before} << 7) | last; }
  bool HasEnding(char16_t before, char16_t last) const {
    const size_t at = PairIndex(before, last);
    return (endings_[at >> 6] >> (at & 63)) & 1;
  }

  bool eligible_ = true;
  size_t order_ = 0;
  size_t longest_ = 0;                  // of the dotted extensions kept
  uint64_t endings_[128 * 128 / 64]{};  // the last two units of every kept extension
  std::unordered_map<std::u16string, Entry, Hash, std::equal_to<>> suffixes_;
};

// Whether TFileMasks answers simple lists from their suffix table; benchmarks and tests turn it off to
// measure or compare against the compiled pattern alone.
extern std::atomic<bool> FileMaskShortcut;

// Tags of mask lists that callers number.
class TFileMaskIndex {
 public:
  explicit TFileMaskIndex(int index) : Index(index) {}
  int Index = 0;
};

// A compiled set of mask lists. Compile errors are stored, never raised. A compiled object is used by
// one thread at a time (matching writes MatchedTag and the matchers' state).
class TFileMasks {
 public:
  TFileMasks() = default;
  ~TFileMasks();
  TFileMasks(const TFileMasks&) = delete;
  TFileMasks& operator=(const TFileMasks&) = delete;

  static std::unique_ptr<TFileMasks> CreateFrom(std::u16string_view masks, bool isRegex);

  // Replaces everything by one list without a tag.
  void SetMasks(std::u16string_view masks, bool isRegex);
  // Builds the patterns from several lists, each with its own tag.
  void BeginMasks(bool isRegex);
  void AddMasks(std::u16string_view masks, void* tag);
  void FinishMasks();

  bool HasMasks() const { return NameMatcher.Pattern || PathMatcher.Pattern; }
  // Whether the name (or, for path masks, the path) matches; sets MatchedTag. False without patterns.
  bool Matches(std::u16string_view path, std::u16string_view name);

  void* MatchedTag = nullptr;
  bool Valid = false;
  std::u16string ErrorMessage;
  int ErrorStart = 0;  // byte offsets of the faulty range in the mask text
  int ErrorEnd = 0;
  bool IsRegex = false;
  TPatternMatcher NameMatcher;
  TPatternMatcher PathMatcher;

 private:
  void ClearPatterns();
  void ClearError();
  // Parses one list with the compiler of the kind; errors are stored.
  bool ParseList(std::u16string_view masks, void* tag, bool withCallback);
  void TakePatterns();
  static THookCode RecordTag(void* object, TBackTrackInfo& state);

  std::unique_lock<std::mutex> building_;  // held from BeginMasks to FinishMasks
  TMaskSuffixTable suffixes_;              // the shortcut for simple wildcard lists (see above)
};
