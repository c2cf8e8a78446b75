// Term sets: a list of literal terms searched in one pass, for actions that search for plain text terms
// (TPatternStrings, UTF-16 terms) or hexadecimal byte terms (TPatternStringsHex).
//
// The terms form one character trie. A search steps through the text once, forward or backward, following
// every partial match at the same time: for each length L at most one partial match is alive (the one that
// started L characters back), so the state is two arrays indexed by length. The result is the leftmost match
// in scan direction and, among the terms that start there, the longest; among equal terms the first one's
// index is reported. Options: case-insensitive (text: the Unicode lowercase map; bytes: ASCII letters only),
// whole words, and whole range (only a term that fills [Start, Limit] exactly).
//
// The trie's nodes are laid out breadth-first in one array, the children of every node contiguous and sorted
// by character; the array holds at most as many nodes as the terms have characters in all. The children of
// the root, and of nodes with many children close together, are also found through tables by character. It is built
// once, never changed, and shared by reference between a set and its copies (CreateCopy, one per searching thread);
// everything else belongs to the one thread that uses the set.
//
// The source files: VQPatternStrings.cpp (building the trie, the two set classes) and VQPatternStringsScan.cpp
// (the scan shared by both).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"
#include "textbuffer/VQEditData.h"

// The scan looks at the abort flag after this many characters.
constexpr int64_t kTermSetAbortInterval = 1 << 16;
// The most trie nodes (characters of all terms together) a set may have; node links are 32-bit.
constexpr int64_t kTermSetMaxNodes = int64_t{1} << 30;

// Raised when a term list is too large to be built into a set.
class ETermSetTooLarge : public Exception {
 public:
  using Exception::Exception;
};

// One trie node. Char is already case-folded when the set is case-insensitive.
template <class TUnit>
struct TPatternStringsNode {
  TUnit Char{};
  int32_t TermIndex = -1;   // the term (index in the constructor's list) that ends here, or -1
  int32_t FirstChild = -1;  // the node's children in the node array, or -1 for none
  int32_t LastChild = -1;
};

// How one kind of set reads and compares: the text variant reads characters, the byte variant bytes.
struct TPatternStringsTextUnits {
  using TUnit = char16_t;
  using TTerm = std::u16string;
  static TUnit Fold(TUnit c, bool caseInsensitive);
  // The unit at a position of a UTF-16 string buffer's text.
  static int32_t FromText(char16_t c) { return c; }
  // -1 never happens for text: every character is a unit.
  static int32_t ReadNext(const TVQEditorData& data, PosVQEdit& pos) { return data.ReadNextChar(pos); }
  static int32_t ReadPrev(const TVQEditorData& data, PosVQEdit& pos) { return data.ReadPrevChar(pos); }
  // Letters, marks, numbers and connector punctuation.
  static bool IsWordUnit(int32_t c);
};

struct TPatternStringsByteUnits {
  using TUnit = uint8_t;
  using TTerm = std::string;
  static TUnit Fold(TUnit c, bool caseInsensitive) {
    return caseInsensitive && c >= 'a' && c <= 'z' ? static_cast<TUnit>(c - 0x20) : c;
  }
  // A character above 255 is no byte: -1.
  static int32_t FromText(char16_t c) { return c < 256 ? c : -1; }
  static int32_t ReadNext(const TVQEditorData& data, PosVQEdit& pos) {
    uint8_t b = 0;
    return data.ReadNextByte(pos, b) ? b : -1;
  }
  static int32_t ReadPrev(const TVQEditorData& data, PosVQEdit& pos) {
    uint8_t b = 0;
    return data.ReadPrevByte(pos, b) ? b : -1;
  }
  // ASCII letters, digits and "_"; a character that is no byte counts as a word character.
  static bool IsWordUnit(int32_t c) {
    return c < 0 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  }
};

// What the two set classes share: the trie, the options, the search state and the scan.
// Invariants: Nodes holds NodeCount nodes, never changed after construction; StateStarts and StateNodes have
// MaxLength + 2 entries (index 0 unused), and every entry above the longest live length is -1 between scans.
template <class TUnits>
class TPatternStringsBase {
 public:
  using TUnit = typename TUnits::TUnit;
  using TNode = TPatternStringsNode<TUnit>;
  using TNodes = std::vector<TNode>;

  virtual ~TPatternStringsBase() = default;
  TPatternStringsBase& operator=(const TPatternStringsBase&) = delete;

  // Searches from Start toward Limit (forward when Backward is clear, then Limit is above Start; backward
  // from Start down to Limit otherwise). Returns the index of the term found, or -1 (and forgets Data).
  int32_t FindFirst(const PosVQEdit& Start, const TVQEditorData* Data, int64_t Limit);
  // Stops a running search (any thread); it returns -1.
  void Abort() { Aborted.store(true, std::memory_order_relaxed); }
  // Bytes of the shared trie: the nodes and the child tables.
  size_t TrieBytes() const {
    return Nodes->size() * sizeof(TNode) + (dense_->DenseAt.size() + dense_->Dense.size()) * sizeof(int32_t);
  }

  bool CaseInsensitive = false;
  bool Backward = false;
  bool WholeWords = false;
  bool WholeRange = false;
  int32_t TermCount = 0;   // terms given, empty ones included
  int32_t MaxLength = 0;   // length of the longest term
  int32_t RootFirst = -1;  // the root's children; -1 when no term has a character
  int32_t RootLast = -1;
  int32_t NodeCount = 0;
  std::shared_ptr<const TNodes> Nodes;  // shared with the copies

  const TVQEditorData* Data = nullptr;  // the buffer searched; set by FindFirst, forgotten when nothing is found
  PosVQEdit SearchStart;
  int64_t Limit = 0;
  PosVQEdit MatchStart;  // for backward searches the higher offset
  PosVQEdit MatchEnd;
  int32_t MatchIndex = -1;
  bool PrevWasWordChar = false;
  std::vector<int64_t> StateStarts;  // by length: the offset where the live partial match of that length started
  std::vector<int32_t> StateNodes;   // by length: its trie node, -1 when none is alive
  std::atomic<bool> Aborted{false};

 protected:
  // Builds the trie of terms (folded and, for backward sets, reversed on the way in).
  TPatternStringsBase(const std::vector<typename TUnits::TTerm>& Terms, bool CaseInsensitive, bool Backward,
                      bool WholeWords, bool WholeRange);
  // Shares Source's nodes and copies its options; the search state starts afresh.
  explicit TPatternStringsBase(const TPatternStringsBase& Source);

  // Runs one scan from From; PrevWasWordChar says whether the character before it is a word character.
  int32_t Scan(PosVQEdit From);
  // Continues after the last match (the text variant's FindNext).
  int32_t Continue();

 private:
  void ResetStates();
  bool AtLimit(int64_t offset) const { return Backward ? offset <= Limit : offset >= Limit; }
  // The next unit in scan direction (folded); pos moves past it.
  int32_t Read(PosVQEdit& pos) const;
  // A unit as the bulk reads give it, folded (-1 for a character that is no byte).
  int32_t Unit(char16_t c) const {
    const int32_t u = TUnits::FromText(c);
    return u < 0 ? u : TUnits::Fold(static_cast<TUnit>(u), CaseInsensitive);
  }
  // A position at offset, placed from near, a position close to it.
  PosVQEdit PosAt(int64_t offset, const PosVQEdit& near) const;
  // The child of node range [first, last] that holds c, or -1.
  int32_t FindChild(int32_t first, int32_t last, int32_t c) const;
  // The trie's arrays, read once per scan.
  struct TScanTables {
    const TNode* Nodes;
    const int32_t* DenseAt;
    const int32_t* Dense;
  };
  // The child of node that holds c, or -1: through the node's dense table when it has one.
  int32_t ChildOf(const TScanTables& tables, int32_t node, int32_t c) const;

  // The scan reads the text in runs of characters. A run starts short and doubles up to the longest, so that a
  // scan that ends soon after its start (the next match is near) decodes little beyond it.
  static constexpr size_t kFirstRun = 32;
  static constexpr size_t kLongestRun = 1024;
  // The current run: Units[I] is the next character, Ends[I] the offset after it; Read is where the run ended.
  struct TScanRun {
    char16_t Units[kLongestRun];
    int64_t Ends[kLongestRun];
    size_t Count = 0, I = 0, Length = kFirstRun;
    PosVQEdit Read;
    int64_t UntilAbortCheck = 0;
  };
  // Reads the next run; false when the scan ends there (the limit, an abort or the end of the text).
  bool ReadRun(TScanRun& run);
  // Whether a term ending after unit c at end may be reported; with whole words the unit after it is looked at,
  // from the run or, at the run's end, read from the text.
  bool TermEndHolds(int32_t c, int64_t end, const TScanRun& run) const;

  // The root's child for every unit below kRootTableSize (-1 for none): the one lookup of every step.
  static constexpr int32_t kRootTableSize = 256;
  std::array<int32_t, kRootTableSize> rootTable_;
  // Nodes with many children that lie close together also have a table of them by character: DenseAt holds,
  // per node, where its table starts in Dense (-1 for none); the table is its characters' span, then a child
  // (or -1) for each character from the first child's on. A table is at most four entries per child, so the
  // tables never take more than the nodes themselves.
  struct TDenseChildren {
    std::vector<int32_t> DenseAt;
    std::vector<int32_t> Dense;
  };
  static constexpr int32_t kDenseMinChildren = 8;
  std::shared_ptr<const TDenseChildren> dense_;
  void FillLookups();
  int32_t live_ = 0;  // the longest live length
};

extern template class TPatternStringsBase<TPatternStringsTextUnits>;
extern template class TPatternStringsBase<TPatternStringsByteUnits>;

// UTF-16 text terms.
class TPatternStrings : public TPatternStringsBase<TPatternStringsTextUnits> {
 public:
  using TPatternStringsChar = TNode;

  TPatternStrings(const std::vector<std::u16string>& Terms, bool CaseInsensitive, bool Backward, bool WholeWords,
                  bool WholeRange)
      : TPatternStringsBase(Terms, CaseInsensitive, Backward, WholeWords, WholeRange) {}
  // A set for another thread: Source's nodes shared, its options copied, its own state.
  static std::unique_ptr<TPatternStrings> CreateCopy(const TPatternStrings& Source) {
    return std::unique_ptr<TPatternStrings>(new TPatternStrings(Source));
  }

  // Continues after the last match; -1 at once after a whole-range search, when the last match ended at the
  // limit, or when the last search found nothing.
  int32_t FindNext() { return Continue(); }

 private:
  TPatternStrings(const TPatternStrings& Source) : TPatternStringsBase(Source) {}
};

// Byte terms (8-bit strings). Each search starts with FindFirst.
class TPatternStringsHex : public TPatternStringsBase<TPatternStringsByteUnits> {
 public:
  using TPatternStringsHexChar = TNode;

  TPatternStringsHex(const std::vector<std::string>& Terms, bool CaseInsensitive, bool Backward, bool WholeWords,
                     bool WholeRange)
      : TPatternStringsBase(Terms, CaseInsensitive, Backward, WholeWords, WholeRange) {}
  static std::unique_ptr<TPatternStringsHex> CreateCopy(const TPatternStringsHex& Source) {
    return std::unique_ptr<TPatternStringsHex>(new TPatternStringsHex(Source));
  }

 private:
  TPatternStringsHex(const TPatternStringsHex& Source) : TPatternStringsBase(Source) {}
};
