// The backtracking matcher that runs a compiled pattern over a text buffer.
//
// It finds the first match in a range, the next match after it, and the captures of every group. The
// interpreter's whole state is one small record (TBackTrackInfo): it works on the current record and saves
// copies of it on an explicit, growable stack instead of recursing, so patterns of any nesting and texts of
// any size run in bounded native stack. A search always proceeds forward through the text; tokens marked
// Backward (lookbehind bodies, start-side anchors) read leftward from the current position.
//
// Two budgets end a search that would run away, both setting TooComplex and reporting no match: a step
// count per attempt, allowed to grow with the length of the text matched so far, and the size of the
// backtracking stack, under the same growing allowance and below an absolute cap on its memory. The
// budgets are fields initialised from the constants below, so tests can lower them.
//
// The source files: VQPatternMatcher.cpp (entry points, the search loop, group queries),
// VQPatternInterpreter.cpp (the interpreter and its stack), VQPatternTokenTests.cpp (what one token
// matches at a position, the first-token scan and the boundary tests at the limits).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "pattern/VQPattern.h"
#include "textbuffer/VQDataBlocks.h"
#include "textbuffer/VQEditData.h"
#include "textbuffer/VQEditDataStreamReader.h"
#include "textbuffer/VQEditDataUnicodeString.h"

// Kinds of TBackTrackInfo: the interpreter's mode as State, or the kind of a stack entry.
enum : uint8_t {
  kbtTry = 0,            // try Token at Pos
  kbtScan = 1,           // look forward for the first token of an unanchored attempt
  kbtAlternative = 2,    // alternative branch Token to try at Pos
  kbtRepeat = 3,         // repetition point of a single token: Count repetitions ending at Pos
  kbtGroupEntry = 4,     // iteration of group Token begun at Pos with Count iterations done
  kbtGroupEnd = 5,       // the body of group Token matched once more
  kbtDeferredGroup = 6,  // a lazy group's deferred iteration
  kbtCapture = 7,        // undo marker: a capture was pushed on Token's capture group
};

struct TBackTrackInfo {
  uint8_t Kind = kbtTry;
  int32_t Count = 0;  // repetitions (or group iterations) completed
  TPatternToken* Token = nullptr;
  PosVQEdit Pos;  // as State: the current position; as an entry: the position to resume at
  // The stack index of the GroupEntry record of the group iteration whose body this record is in (-1 at
  // the top level), so the end of a body finds its record at once however deeply groups nest.
  int32_t Frame = -1;
  // For GroupEntry records (and deferred iterations): the index of the record of the group's first
  // iteration, where a possessive group is cut.
  int32_t First = -1;
};

// Budgets of one attempt. The step and stack limits grow by kPatternBudgetPerByte for every byte between
// the attempt's start and the current position; the stack never exceeds kPatternStackCap entries.
constexpr int64_t kPatternStepLimit = 1000000;
constexpr int64_t kPatternStackLimit = 1000000;
constexpr int64_t kPatternBudgetPerByte = 10;
constexpr int64_t kPatternStackCap = 4 * 1024 * 1024;  // 48 bytes each: about 200 MB
constexpr int32_t kPatternStackGrowth = 10000;
// The entries the backtracking stack's memory starts with (it doubles from there up to the allowance).
constexpr size_t kFirstStackEntries = 64;
// The steps after which an attempt looks ahead for the literal every match must contain (a cheap attempt never does).
constexpr int64_t kRequiredCheckSteps = 1000;
// The scans for the start of a match look at the abort flag after this many characters.
constexpr int64_t kScanChunk = 1 << 16;
// The most literal alternatives a start scan confirms a candidate against (more are left to the matcher).
constexpr size_t kMaxBranchPrefixes = 64;
// The bytes of a forward reader or a block buffer a start scan copies out at a time.
constexpr int64_t kByteScanWindow = 1 << 16;
// The first window of a start scan over them; each next one is twice as large, up to kByteScanWindow.
constexpr int64_t kFirstByteWindow = 256;

// FindInString searches a text up to this many code units in a buffer the matcher keeps from call to call
// (file masks match millions of short names: no buffer made and freed per name); a longer text gets a
// buffer of its own, so the matcher never holds on to much memory.
constexpr size_t kScratchTextLimit = 4096;

class TPatternReplacement;
struct TByteScanPlan;

// The index of the first byte of s[0, n) at or above 0x80, or n; of the first code unit at or above 0x80.
size_t FindNonAsciiByte(const uint8_t* s, size_t n);
size_t FindNonAsciiUnit(const char16_t* s, size_t n);

class TPatternMatcher {
 public:
  TVQEditorData* Data = nullptr;  // buffer being searched (not owned); nullptr when no search is active
  PosVQEdit RangeStart;           // first position at which a match may start; where \G holds
  PosVQEdit RangeEnd;             // last position at which a match may start
  int64_t LimitStart = 0;         // no token reads text before this offset
  int64_t LimitEnd = 0;           // no token reads text at or after this offset
  PosVQEdit MatchStart;           // start of the current attempt, and of the match found
  PosVQEdit MatchEnd;             // end of the match found
  bool RefuseEmptyAtStart = false;
  // A match must end at or before this offset: one that ends later is refused and the attempt backtracks, as for
  // a refused empty match (a greedy run that the optimiser made possessive gives nothing back). The tokens still
  // read the text up to LimitEnd; the required-literal check looks for its literal before this offset only.
  int64_t MatchEndLimit = INT64_MAX;
  bool Found = false;
  bool TooComplex = false;           // a budget was exceeded; the search stopped without a match
  std::atomic<bool> Aborted{false};  // Abort was called (possibly from another thread)
  // Called each time a search loop looks at the abort flag (once per scan window or chunk, once per attempt). Tests
  // abort from inside a search at a known point with it, instead of racing it from another thread.
  std::function<void()> AbortCheckHook;
  // The caller's own stop flag (not owned), read wherever the search loops look at the abort flag, and raising
  // it. Unlike Abort, a stop raised while a search is starting is not lost to the search's clearing of Aborted.
  const std::atomic<bool>* StopFlag = nullptr;
  bool Stopped = false;               // a token hook ended the whole search
  std::unique_ptr<TPattern> Pattern;  // owned

  // Budgets (see above); tests lower them.
  int64_t StepLimit = kPatternStepLimit;
  int64_t StackLimit = kPatternStackLimit;
  int64_t StackCap = kPatternStackCap;
  // The steps after which an attempt looks for the pattern's Required literals ahead; tests lower it.
  int64_t RequiredCheckSteps = kRequiredCheckSteps;
  // The caller's stamp of the text searched, -1 when it keeps none. When a search runs over the same buffer, of
  // the same size, with the same pattern and the same stamp (0 or more) as the search before it, the text is
  // taken as unchanged, and where the Required literals were found or found missing is reused: a find-previous
  // walk, one search per position, then reads the text once instead of once per position. A caller that edits
  // the text between searches changes the stamp or leaves it at -1.
  int64_t TextStamp = -1;
  // The start scans over the bytes of the byte buffers (and the direct reading of a memory buffer in UTF-16
  // LE), and the scan for a literal inside the pattern over the UTF-16 string buffer; tests switch them off to
  // compare with the plain reading. Set before a search begins.
  bool FastScans = true;
  // The bytes scanned per window copied out of a forward reader or a block buffer; tests lower it.
  int64_t ByteWindow = kByteScanWindow;
  // Whether a surrogate pair is one character (to the any-character token, negated classes, \X and the
  // repetitions). Off for the matchers that take a regex apart unit by unit.
  bool PairsWhole = true;

  TPatternMatcher() = default;
  explicit TPatternMatcher(std::unique_ptr<TPattern> pattern) : Pattern(std::move(pattern)) {}
  virtual ~TPatternMatcher();
  TPatternMatcher(const TPatternMatcher&) = delete;
  TPatternMatcher& operator=(const TPatternMatcher&) = delete;

  // Searches the whole buffer: range and limits from 0 to its size.
  bool FindFirst(TVQEditorData* data);
  // Searches for a match starting in [start, end], the whole buffer as limits.
  bool FindInRange(int64_t start, int64_t end, TVQEditorData* data);
  // Searches for a match starting in [start, end]; lookbehind and anchors may look outside the range as far
  // as [limitStart, limitEnd). refuseEmptyAtStart rejects an empty match at start.
  bool FindInRangeLimited(int64_t start, int64_t end, bool refuseEmptyAtStart, TVQEditorData* data, int64_t limitEnd,
                          int64_t limitStart);
  // Continues after the last match: after an empty match one character further on, else at its end with
  // an empty match refused there. \G then holds at the end of the previous match. Whether the last match
  // was empty is decided when it was found, so after DeleteMatch the search goes on right where the match
  // was and a match there is not skipped.
  bool FindNext();
  // The number of matches starting in [start, end] that FindInRangeLimited and the FindNext calls after it would
  // find one by one, counted without reporting each: a pattern searched by the class-run table (a word count of a
  // large text) counts the runs of the test's units a block at a time and searches only at the places the table
  // cannot answer for; any other pattern is searched match by match. No match is left found and the data is
  // released. A search that gives up (TooComplex) or an abort ends the count with the matches counted so far.
  int64_t CountInRange(int64_t start, int64_t end, bool refuseEmptyAtStart, TVQEditorData* data, int64_t limitEnd,
                       int64_t limitStart);
  // Searches a whole string; with keepGroupTexts the texts of the numbered groups stay readable after the
  // temporary buffer is gone.
  bool FindInString(std::u16string_view text, bool keepGroupTexts);

  // Whether a forward reader's windows of text in format are searched about as fast as the same bytes in memory:
  // every match starts at a literal the byte scans find in a window (a prefix, the branches' prefixes, a literal
  // inside or one looked behind at) or where the chain scan finds a chain of repeated one-character tokens fits
  // (UTF-8 and the code pages of one byte a character), so attempts begin only there, and no match reads a line
  // break, so each attempt stays short. Other patterns begin an attempt at every place their start set or first
  // tokens allow, and the scans and the in-place reading that make those cheap work only on bytes held whole in
  // memory: over a window each character is read through the buffer, several times slower.
  bool SearchesWindowsAsFast(TVQEditDataFormat format);

  // Stops a running search (any thread): the buffer's literal searches and the scan loops stop, and the
  // attempt ends without success.
  void Abort();
  // The abort flag as the search loops read it, after AbortCheckHook.
  bool AbortSeen() {
    if (AbortCheckHook) [[unlikely]]
      AbortCheckHook();
    if (StopFlag != nullptr && StopFlag->load(std::memory_order_relaxed)) [[unlikely]]
      Aborted.store(true, std::memory_order_relaxed);
    return Aborted.load(std::memory_order_relaxed);
  }
  void ReleaseData();
  // Deletes a non-empty match from the buffer; the range and limit ends move back by its length and
  // MatchEnd becomes MatchStart.
  void DeleteMatch();

  void ResetGroups();
  // The text of the group's last capture (nullptr: the whole match), taken between its two ends in either
  // order and cached in the group; empty when the group did not take part.
  std::u16string GetGroupText(TPatternGroup* group);
  std::u16string GetGroupTextByNumber(int32_t number);
  // A copy of the group's last capture (cached in the group); nullptr when it is empty or absent.
  TVQEditorData* GetGroupData(TPatternGroup* group);
  // The numbered group after group 0 with the highest number that took part; nullptr when none.
  TPatternGroup* GetLastMatchedGroup();
  // Cache the bytes (or the text) of every numbered (named) group with a non-empty last capture, so the
  // captures stay readable while the buffer changes.
  void SaveGroupData();
  void SaveNamedGroupData();
  void SaveGroupText();
  void SaveNamedGroupText();

  // Replacement building after a successful search (VQPatternReplace.cpp; the replacement in
  // VQPatternReplace.h). A null replacement builds nothing: replacing with it deletes the match.
  std::u16string GetReplacementText(const TPatternReplacement* tokens);
  // Writes the replacement into target (another buffer) at position, which moves past it.
  void InsertReplacement(const TPatternReplacement* tokens, TVQEditorData* target, PosVQEdit& position);
  void AppendReplacement(const TPatternReplacement* tokens, TVQEditorData* target);
  // Replaces the match in the searched buffer. Afterwards MatchEnd is the end of the replacement and the limits
  // and the range end have moved with the text after it, so FindNext goes on after the replacement (after an
  // empty match, one character further on).
  void ReplaceMatch(const TPatternReplacement* tokens);
  // Replaces every match in buffer; the number of matches replaced. The matches are exactly those a search
  // through the whole buffer lists before anything changes: every match and every replacement element (the
  // text before and after the match, the subject, captures inside lookarounds) sees the original text, so an
  // earlier replacement never creates, removes or feeds a later match. When the search gives up (TooComplex,
  // Aborted) the buffer is left as it was and the result is 0.
  int64_t ReplaceAll(const TPatternReplacement* tokens, TVQEditorData* buffer);
  // ReplaceAll over a copy of text in a UTF-16 string buffer; the replaced text.
  std::u16string ReplaceAllInString(const TPatternReplacement* tokens, std::u16string_view text);
  // Fills the Text of the subject, before-match and after-match elements from buffer (clearing their Bytes),
  // or empties the Text and Bytes of those elements again.
  static void PrepareContextTokens(TPatternReplacement* tokens, const TVQEditorData& buffer, int64_t matchEnd,
                                   int64_t matchStart);
  static void ClearContextTokens(TPatternReplacement* tokens);

  // Token tests, valid during a search (token hooks may call them): they work on State().Token.
  // Matches up to n repetitions of State().Token at the token position, in the token's direction, never
  // past LimitEnd (forward) or before LimitStart (backward). With pushPoints, repetition points are pushed
  // (one for all repetitions of a single-character token). With exact the result is whether n repetitions
  // matched, else whether at least one did. A zero-width test that holds counts as all n at once.
  bool RepeatToken(int32_t n, bool pushPoints, bool exact);
  // Looks forward from the token position up to RangeEnd for the first place where one repetition of the
  // token matches: MatchStart is left at its start and the token position after it.
  bool ScanForToken();
  // Boundary tests at the limits, where one side has no character.
  bool WordBoundaryAtStart(uint8_t kind) const;
  bool WordBoundaryAtEnd(uint8_t kind) const;
  bool TermBoundaryAtStart(uint8_t kind) const;
  bool TermBoundaryAtEnd(uint8_t kind) const;

  // The interpreter's state, visible to token hooks (through the record they receive) and to tests.
  const TBackTrackInfo& State() const { return state_; }
  int32_t StackTop() const { return stackTop_; }
  int64_t StackCapacity() const { return stackCapacity_; }

 private:
  friend class TReplacementWriter;  // VQPatternReplace.cpp

  // ---- Search (VQPatternMatcher.cpp)
  bool Search();
  void BeginSearch(TVQEditorData* data);
  // FindInRangeLimited up to its search: the data, limits and range set and MatchStart at the range's start; false
  // (nothing found, the data released) when the range lies inside one character.
  bool BeginRange(int64_t start, int64_t end, bool refuseEmptyAtStart, TVQEditorData* data, int64_t limitEnd,
                  int64_t limitStart);
  bool PrecededByWordChar(const PosVQEdit& p) const;
  bool RunStartChecks();

  // ---- Byte scans of memory buffers (VQPatternMatcherByteScan.cpp)
  void BeginByteSearch();
  const TByteScanPlan* ByteScanPlan();
  // The scan for the start of an attempt at the root over the bytes of a memory buffer; false when it does
  // not apply (the plain scan runs instead).
  bool ByteScan();
  // ByteScan's steps: a chunk of the bytes scanned for candidates, each candidate found and then confirmed (an
  // attempt starts at the first that holds). A chunk ends with an attempt started, with the scan stopped (past the
  // range) or with the next chunk to scan.
  struct TByteScanRun;
  enum class TByteChunkEnd : uint8_t { Started, Stopped, Next };
  TByteChunkEnd ScanByteChunk(TByteScanRun& r, int64_t from, int64_t chunkEnd);
  int64_t NextByteCandidate(TByteScanRun& r, const uint8_t* s, int64_t base, int64_t p, int64_t scanEnd);
  int64_t NextAnchoredStart(const TByteScanRun& r, const uint8_t* s, int64_t base, int64_t p, int64_t end,
                            int64_t stop);
  // True when the attempt started at the candidate at; p may move past starts known to fail.
  bool TryByteCandidate(TByteScanRun& r, const uint8_t* s, int64_t base, int64_t at, int64_t& p);
  // Begins an attempt at p, where the leading word-boundary tests held when boundariesHold: every scan that
  // finds a start ends here. At the root (root) the attempt begins with the first alternative that can start
  // with the character at p.
  void StartAttemptAt(const PosVQEdit& p, bool boundariesHold, bool root = true);
  // ScanForToken for a class with byte values over UTF-16 text: the test of MatchOneAt, taken from a table
  // for the units below 256.
  bool ScanClassWithBytes16(const TPatternToken* t);
  // Where the first malformed sequence from from (a boundary) begins, or a boundary at or after to when none
  // begins before to.
  int64_t Utf8WellFormedTo(int64_t from, int64_t to);
  // The first offset at or after offset where the buffer's reading begins a character. A scan that goes on
  // after a chunk resumes there: a character that straddles the chunk's edge was a candidate of that chunk, and
  // its later bytes read on their own would be taken for characters of their own.
  int64_t CharStartFrom(int64_t offset) const;
  // Makes the window of a windowed byte buffer hold the bytes [from, to) (fewer at the end of the buffer): in place
  // where the buffer holds them together (ViewBytesAt), else copied out.
  void LoadByteWindow(int64_t from, int64_t to);
  // For a scan of a windowed buffer's bytes from `from` that reads the window from lo (at most from) on: the end of
  // the stretch to scan, at most want, with the window loaded to hold [lo, that end + extra) (fewer at the end of
  // the buffer). The stretch stays inside the piece of the buffer that holds lo where that piece reaches extra
  // bytes beyond from; across the piece's end (an occurrence that straddles a block seam or the reader's window
  // edge) a short window is copied out.
  int64_t LoadScanWindow(int64_t lo, int64_t from, int64_t want, int64_t extra);
  // Makes the window hold the bytes from `from` on (below the buffer's size), at least one and in place where the
  // buffer allows, else copied as far as to.
  void LoadBytesFrom(int64_t from, int64_t to);
  // Points the window at the piece of a windowed buffer that holds offset at, in place: the stream reader's window
  // (moved there when it does not hold it) or the block that holds it when its bytes are in memory (pinned).
  // False for any other buffer or block.
  bool ViewBytesAt(int64_t at);
  // Whether the window still holds the bytes [from, to): the stream reader's own window moves when the buffer is
  // read beyond it, and a view of it is then out of date.
  bool WindowHolds(int64_t from, int64_t to) const;
  // Drops the window of a windowed buffer (and the pin of a viewed block): the next load reads afresh.
  void ForgetByteWindow();
  // The byte scan plan of literal for the buffer's format, made on first use and kept in cache.
  const TByteScanPlan& LiteralByteScanPlan(std::vector<std::shared_ptr<const TByteScanPlan>>& cache,
                                           const TTextScanLiteral& literal);
  // The offset of the first occurrence of plan's literal that starts in [from, last] (at a character start)
  // and ends by end, or -1 when there is none; its end into *occurrenceEnd. Sets unsure (and gives -1) when
  // malformed UTF-8 lies where the bytes might not show an occurrence that the buffer's reading gives.
  int64_t FindLiteralBytes(const TByteScanPlan& plan, int64_t from, int64_t last, int64_t end, bool& unsure,
                           int64_t* occurrenceEnd);
  // ScanForInnerLiteral and ScanForBehind over the bytes of a byte buffer; false when they do not apply here
  // (the format cannot be scanned, malformed UTF-8 ahead): MatchStart is then unchanged and the plain
  // reading goes on from it for the rest of this search.
  bool ScanForInnerLiteralBytes();
  bool ScanForBehindBytes();
  // The start scan over the chain of MatcherHints.Shape over the bytes of a byte buffer in UTF-8 or a
  // byte-per-character format (a windowed buffer's through its windows), or over UTF-16 text (VQPatternShapeScan.cpp):
  // the attempt begins at the next place where the whole chain fits, or the search ends when there is none. False when
  // it does not apply (the other scans run).
  bool ShapeScan();
  template <typename TUnit>
  void ShapeScanUnits(const TUnit* s, const uint8_t* bits);
  // The table of the buffer's format, or (units) of the ASCII code units of UTF-16 text.
  const TShapeTable& ShapeTableFor(bool units);
  // The number of characters of token i of the chain read forward from unit k of the units w holds (k moved past
  // them), at most most; bits is the table of the units. cut when it stopped short of most at the end of the units
  // held (or before a character that may run on past them).
  template <typename TUnit>
  int64_t ShapeRun(const TUnit* s, const TShapeBytes& w, const uint8_t* bits, size_t i, int64_t& k, int64_t most,
                   bool& cut);
  // Points w at the window of a windowed buffer (or the memory buffer's bytes), for a scan that reads up to end.
  void HoldShapeBytes(TShapeBytes& w, int64_t end) const;
  // The next place from unit index at (at moved there), before chunkEnd, where the chain's first token reads a
  // character; false when there is none in the chunk (at is then where the look stopped, chunkEnd or past it).
  // s[k - base] is the unit at index k.
  template <typename TUnit>
  bool ShapeFirstReadAt(const TUnit* s, const uint8_t* bits, int64_t base, int64_t chunkEnd, int64_t& at);
  // The unit index where the plain search tries next after the one at unit index at.
  template <typename TUnit>
  int64_t ShapeNextStart(int64_t at);
  // The first place (a byte offset) of the run of the first token's characters that begins at unit index at, is
  // run characters long and ends at unit index runEnd, from which the first token reads no more than its most.
  template <typename TUnit>
  int64_t ShapeRunTail(int64_t at, int64_t run, int64_t runEnd);

  // ---- Runs of one character test (VQPatternMatcherClassRun.cpp)
  // The ClassRun hint of a pattern.
  static const TPatternToken* FindClassRun(const TPattern& pattern);
  // The search of a ClassRun pattern over UTF-16 text or the bytes of a memory buffer in UTF-8 or a
  // byte-per-character format. True when it decided the search: found tells whether it found a match, which
  // MatchStart and MatchEnd then hold. False when the general search is to go on from MatchStart: at a unit that
  // may begin a character of more than one unit, at a match that would end past MatchEndLimit, or from where it
  // began when the buffer is not read this way.
  bool ClassRunSearch(bool& found);
  // The loop of ClassRunSearch over units s[i] (offsets i << shift); what it returns as ClassRunSearch does.
  template <typename TUnit>
  bool ClassRunUnits(const TUnit* s, int shift, const uint8_t* table, bool& found);
  // ClassRunSearch over the bytes of a windowed buffer, read a window at a time.
  bool ClassRunWindows(const uint8_t* table, bool& found);
  // The loop of both over the table's answer at(i) for unit i (offset i << shift).
  template <typename TAt>
  bool ClassRunLoop(TAt at, int shift, bool& found);
  // The ClassRun token's table for the buffer searched (see TMatcherHints::ClassRunTable).
  const uint8_t* ClassRunTableFor(int layout);
  // How the table reads this search's buffer (None: it does not, the general search runs), and the table's layout.
  enum class TRunSource : uint8_t { None, Units, Windows, Bytes };
  TRunSource ClassRunSourceOf(int& layout) const;
  // ---- Counting runs of one character test (VQPatternMatcherClassRun.cpp)
  // The matches of the ClassRun pattern from `at` on that lie wholly where the table answers for every unit,
  // counted a block of units at a time; `at` moves to where one search must find the next match (the start of a
  // run that reaches a unit the table cannot answer for, or the range's, limits' or window's end). 0, with `at`
  // where it was, when the table does not read this buffer. An abort seen ends it early.
  int64_t ClassRunCount(PosVQEdit& at);
  // ClassRunCount over units of memory-held text: s[i] is the unit at offset i << shift.
  template <typename TUnit>
  int64_t ClassRunCountUnits(const TUnit* s, int shift, int layout, PosVQEdit& at);
  // ClassRunCount over a windowed buffer's bytes, read a window at a time.
  int64_t ClassRunCountWindows(int layout, PosVQEdit& at);

  // ---- Interpreter (VQPatternInterpreter.cpp)
  bool Interpret(bool refuseEmpty);
  void DoTry();
  void DoScan();
  // DoScan's three ways to the next place an attempt starts: a scan the rows choose (at the root), the start set,
  // or the first token itself.
  bool ScanAtRoot();
  void SkipToStartSet(const TPatternChar& first, bool root);
  void ScanForFirstToken(TPatternToken* t);
  // The skip of DoScan over places where no match can start (see the .cpp).
  bool SkipToFirstChar(PosVQEdit& p, int64_t stop, const TPatternChar& first, bool negated,
                       const std::vector<char16_t>* units, const std::vector<const TPatternToken*>& boundaries);
  // Which ASCII characters SkipToFirstChar stops at for first (negated), kept for the set last asked about in
  // this search.
  const std::array<bool, 128>& AsciiStarts(const TPatternChar& first, bool negated);
  void DoRepeat();
  void DoGroupEntry();
  void DoGroupEnd();
  void DoDeferredGroup();
  // Token-matched: positions and capture, then the OnMatched hook; false when the hook took control
  // (the caller must not continue).
  bool MatchedPrologue(TPatternToken* t);
  void ContinueAfter(TPatternToken* t);
  void TokenMatched(TPatternToken* t);
  void TokenFailed(TPatternToken* t);
  void Backtrack(TPatternToken* t);
  void PopEntries();
  // Ends the attempt with a match, unless the match is a refused empty one: then backtracking goes on.
  void Succeed();
  void EndAttempt(bool success);
  // Applies the code of t's OnMatched (fromMatched) or OnFailed hook; false when the code ended the
  // attempt or diverted control.
  bool HandleHookCode(uint8_t code, TPatternToken* t, bool fromMatched);
  bool Push(uint8_t kind, TPatternToken* token, const PosVQEdit& pos, int32_t count);
  void PushAlternative(TPatternToken* t);
  // Opens an iteration of group t with count iterations done: pushes its GroupEntry record (enclosed by
  // frame enclosing; first = the first iteration's record, -1 for this one) and runs its body.
  void EnterIteration(TPatternToken* t, int32_t count, int32_t enclosing, int32_t first);
  void NextIteration(TPatternToken* t, const TBackTrackInfo& record);
  void GroupCompleted(TPatternToken* t);
  // The GroupEntry record of t's current iteration: the current frame, or found by looking down the stack.
  int32_t FindGroupEntry(const TPatternToken* t) const;
  void CutTo(int32_t i);
  // Cuts to the record of t's first iteration (first, when it is that record, else looked for).
  void CutGroup(const TPatternToken* t, int32_t first);
  void DropAboveKeepingCaptures(int32_t i);
  void Rebase(bool withGroup);
  void CountStep(const TPatternToken* t);
  bool OverBudget(int64_t count) const;
  // The repetitions that Try and Scan add once MinCount repetitions matched (lazy point, possessive run,
  // or greedy run with repetition points).
  void RepeatRest(TPatternToken* t, TTokenKind kind);

  // ---- Token tests (VQPatternTokenTests.cpp)
  bool Available(const TPatternToken* t, const PosVQEdit& p) const {
    return t->Backward ? LimitStart < p.Offset : p.Offset < LimitEnd;
  }
  bool AtLimitSucceeds(const TPatternToken* t) const;
  // RepeatToken for State().Token, whose kind the caller knows already.
  bool RepeatTokenOf(TTokenKind kind, int32_t n, bool pushPoints, bool exact);
  // RepeatTokenOf by kind of token; each but the last gives the repetitions it read. The UTF-16 and in-place byte
  // loops set settled when they stopped at a character of one code unit that the token does not read.
  int32_t RepeatAnyChar(TPatternToken* t, int32_t n);
  int32_t RepeatCharTest(TPatternToken* t, TTokenKind kind, int32_t n);
  int32_t RepeatUnits16(TPatternToken* t, TTokenKind kind, int32_t n, bool& settled);
  int32_t RepeatBytesInPlace(TPatternToken* t, TTokenKind kind, int32_t n, bool& settled);
  bool RepeatByMatching(TPatternToken* t, TTokenKind kind, int32_t n, bool pushPoints, bool exact);
  // The first and the last character inside the limits (which must not be empty).
  char16_t FirstInLimits() const;
  char16_t LastInLimits() const;
  // One repetition of t at p in t's direction; p moves past what was read (also on failure).
  bool MatchOneAt(const TPatternToken* t, TTokenKind kind, PosVQEdit& p);
  // The zero-width test of t at p (also a consuming kind used as a zero-width test: read, not moved).
  bool ZeroWidthHolds(const TPatternToken* t, TTokenKind kind, const PosVQEdit& p);
  bool BoundaryHolds(const TPatternToken* t, const PosVQEdit& p) const;
  bool MatchLiteral(std::u16string_view text, bool ignoreCase, bool backward, PosVQEdit& p) const;
  bool MatchPlaceholder(const TPatternToken* t, PosVQEdit& p) const;
  bool MatchBackRef(const TPatternToken* t, PosVQEdit& p);
  // Whether the text [at, at + length) equals the text [from, from + length) as the buffer compares ranges (both
  // inside the limits). Compared in place in UTF-16 text and in a memory buffer's bytes (most places differ in
  // their first unit), else by the buffer.
  bool SameTextAt(int64_t from, int64_t at, int64_t length);
  bool ScanLiteral(const TPatternToken* t);
  void PushRepeatBack(TPatternToken* t);
  // Moves the repetition point e of a greedy single-character token back over the positions where its
  // continuation cannot start (each would fail at once, with nothing observable happening there). True when
  // even the fewest repetitions leave the continuation nowhere to start: the point can be dropped.
  bool SkipHopelessGiveBacks(TBackTrackInfo& e) const;
  // Looks at a pattern on its first search: whether its first token allows skipping the attempts that
  // must fail after a failed one (see firstRunToken_); the answer is kept in the pattern.
  static const TPatternToken* FindFirstRunToken(const TPattern& pattern);
  // Whether a token of the tree from root has a match or failure hook: the hooks would see the attempts that a
  // scan skips missing, so such patterns keep one attempt per place.
  static bool HasMatchHooks(const TPatternToken* root);
  // The FixedRunToken hint of a pattern (see fixedRunToken_).
  static const TPatternToken* FindFixedRunToken(const TPattern& pattern);
  // Whether next (a token that consumes) can begin only with characters whose first code unit the
  // single-character token t never reads.
  static bool NextStartsOutside(const TPatternToken* t, const TPatternToken* next);
  // The hints of the pattern for the matcher, found once before its first search.
  void AnalyzeHints();
  // The Shape hint of a pattern (after FindScanHints).
  static void FindShape(const TPattern& pattern, TPattern::TMatcherHints& hints);
  // Whether the single-character token t reads the code unit c as a character of its own.
  static bool OneCharHolds(const TPatternToken* t, char16_t c);
  // At the start of an attempt by fixedRunToken_: moves the attempt to the one place in the token's run where
  // it can succeed, or returns false when none is left in the range. Sets runEnd_.
  bool PlaceFixedRunAttempt();
  // Looks at a pattern on its first search for what speeds up finding where a match can start when the
  // pattern brings no FirstChars: a literal that every match starts with (the leading character and text
  // tokens), else the characters that the first tokens of its alternatives can start with.
  static void FindScanHints(const TPattern& pattern, TPattern::TMatcherHints& hints);
  // The BranchAnchors and BranchUnits of FindScanHints, from its BranchPrefixes.
  static void FindBranchAnchors(TPattern::TMatcherHints& hints);
  // The Behind hint of FindScanHints.
  static void FindBehindLiteral(const TPattern& pattern, TPattern::TMatcherHints& hints);
  // The Inner hint of FindScanHints.
  static void FindInnerLiteral(const TPattern& pattern, TPattern::TMatcherHints& hints);
  // Adds to units the code units that a character read by the single-character token t may begin or end with.
  static void AddUnitsReadBy(const TPatternToken* t, std::bitset<0x10000>& units);
  // Whether a character read by t may begin or end with one of units (a test per member of units only).
  static bool ReadsAnyUnitOf(const TPatternToken* t, const TPatternChar& units);
  // Looks at a pattern on its first search for its EndTails.
  static void FindEndTails(const TPattern& pattern, TPattern::TMatcherHints& hints);
  // Looks at a pattern on its first search for its LazySpans (VQPatternMatcherLazySpan.cpp).
  static void FindLazySpans(const TPattern& pattern, TPattern::TMatcherHints& hints);
  // After one more repetition of span's token (tokenEnd_ past it): moves tokenEnd_ on to the next place where the
  // span may end, the next occurrence of its literal or the next stop, counting the repetitions taken.
  void SkipLazySpan(TPattern::TMatcherHints::TLazySpan& span);
  // The first byte in [from, to) of the byte buffer searched that lazyStopBytes_ holds, or to.
  int64_t FindStopByte(int64_t from, int64_t to);
  // Looks at a pattern on its first search for its Required literals (VQPatternMatcherRequired.cpp).
  static void FindRequiredLiterals(const TPattern& pattern, TPattern::TMatcherHints& hints);
  // Whether every set of Required literals has one occurring from the running attempt's start on, ending by
  // LimitEnd and by MatchEndLimit (what each look found is kept for the later attempts, see requiredSeen_).
  bool RequiredAhead();
  // Whether Required literal i occurs from `from` on, ending by limit.
  bool RequiredLiteralAhead(size_t i, int64_t from, int64_t limit);
  // At the start of a search: forgets what the Required looks found unless TextStamp says the text is the one
  // searched last.
  void ResetRequiredLooks();
  // Moves MatchStart to the next place (up to RangeEnd) where the pattern's literal prefix occurs in the
  // UTF-16 text, or ends the attempt when there is none.
  void ScanForPrefix(const TTextScanLiteral& prefix);
  // Moves MatchStart to the next place (up to RangeEnd) where a match may start by the pattern's Inner hint
  // in the UTF-16 text, or ends the attempt when there is none.
  void ScanForInnerLiteral();
  // Moves MatchStart to the next place (up to RangeEnd) where one of the BranchPrefixes occurs in the UTF-16
  // text, found by their anchors, or ends the attempt when there is none.
  // False when neither the literals' anchors nor their prefilter allow a scan.
  bool ScanForBranchPrefixes();
  // Starts an attempt at the code unit found by that scan, in the first branch that can start there.
  void StartBranchAttempt(int64_t unit);
  // Moves MatchStart to the next place (up to RangeEnd) right after the pattern's Behind literal in the
  // UTF-16 text, or ends the attempt when there is none.
  void ScanForBehind();

  // ---- Skipping ASCII text (VQPatternMatcherNonAscii.cpp) ----
  // Whether the one-character token t reads no ASCII character (its code page's ASCII bytes in a
  // byte-per-character buffer); the answer for the last token asked is kept.
  bool ReadsNoAscii(const TPatternToken* t);
  // When t reads no ASCII character and p lies in the bytes of a memory buffer or of the char view, in UTF-8 or a
  // byte-per-character format: moves p forward over ASCII bytes to the next byte at or above 0x80 (at most one chunk,
  // never beyond stop) and returns true; false, p unchanged, when that does not apply.
  bool SkipAsciiBytes(const TPatternToken* t, PosVQEdit& p, int64_t stop);

  // ---- Cheaper attempts (VQPatternMatcherAttempts.cpp) ----
  // Whether the pattern starts by capturing one character that a back-reference reads again at once (the
  // DoubledStart hint).
  static bool FindDoubledStart(const TPattern& pattern);
  // Moves MatchStart to the next place (up to RangeEnd) in the UTF-16 text where a code unit equals the one
  // after it (or a surrogate stands) and a match may start by the start set, or ends the attempt when there
  // is none; over the UTF-8 bytes of a memory buffer, to the next doubled ASCII byte or non-ASCII character.
  void ScanForDoubled();
  // Moves p (just after a place where a leading \b or word-start test failed) past the places before stop
  // that lie between two word characters of the UTF-16 text (of the UTF-8 bytes of a memory buffer, between two
  // ASCII word characters), where those tests fail as well.
  void SkipWordInterior(PosVQEdit& p, int64_t stop) const;
  // Whether the text searched is the UTF-8 bytes of a memory buffer, read in place.
  bool Utf8MemoryBytes() const { return bytes_ && !windowed_ && !text16_ && Data->DataFormat == dfUtf8; }
  // The AttemptSteps hint of a pattern (VQPatternMatcher.cpp).
  static void FindAttemptSteps(const TPattern& pattern, TPattern::TMatcherHints& hints);
  // Whether the AttemptSteps hold at p in UTF-16 text or a byte buffer (false: no match starts at p). Where the steps
  // read the run of firstRunToken_ from p, runEnd (-1 before) becomes its end. When they fail at p, skipTo is the
  // next start after p that the run's tail allows (every start between fails as well), else -1.
  bool AttemptMayMatch(const PosVQEdit& p, int64_t& runEnd, int64_t& skipTo);
  // AttemptMayMatch's steps. A repetition read from pos inside checkRun_ ends where the run ended; false when the
  // run's recorded tail fails the start p.
  bool ReadInCheckRun(const PosVQEdit& pos, const PosVQEdit& p, bool inPlace, bool& inRun);
  // A repetition read from pos, up to its most (whole) or its fewest; whether it held. A first read (firstRead)
  // that stopped short of its most in characters of the narrowest width becomes checkRun_.
  bool ReadRepetitionStep(TPatternToken* t, const PosVQEdit& pos, const PosVQEdit& p, bool whole, bool firstRead,
                          bool inPlace, bool& inRun);
  // Whether the length units at from are found again at pos; pos moves past them either way.
  bool BackRefStep(int64_t from, int64_t length, PosVQEdit& pos);
  // The run the first repetition of AttemptSteps read last in this search: its token, where it began and ended.
  // Every start inside the run reads it up to End, so the steps after it (its tail) read the same text from
  // every such start until a back-reference compares a capture begun at the start. Tail records what they
  // found, from the first start that read them: Fails (no start of the run can match), Holds (nothing to
  // skip by), or Ref: that back-reference compares its capture with the text at RefAt, and a start whose
  // first code unit (byte, in a byte buffer) differs from the one at RefAt fails there. "(\w+)\s+\1" then
  // tries, of the places inside a word, only those holding the first unit of the word after the spaces.
  struct TCheckRun {
    enum class TTail : uint8_t { Unknown, Fails, Holds, Ref };
    const TPatternToken* Token = nullptr;
    int64_t From = -1, End = -1;
    TTail Tail = TTail::Unknown;
    int64_t RefAt = -1;
  };
  TCheckRun checkRun_;
  // The code unit of UTF-16 text, or the byte of a memory buffer, at offset.
  char16_t UnitAt(int64_t offset) const { return text16_ ? text16_[offset >> 1] : bytes_[offset - winLo_]; }
  // After the check failed at p inside checkRun_ (read in place): the next start of the run whose first unit the
  // tail allows, or the run's end.
  int64_t NextRunCandidate(int64_t p) const;

  // Character reading; the UTF-16 string buffer is read directly, and so are the characters of one byte of a
  // memory buffer or a block buffer (the char view below). Everything else is read by the buffer.
  char16_t NextChar(PosVQEdit& p) const {
    if (text16_) {
      const char16_t c = text16_[p.Offset >> 1];
      p.Offset += 2;
      return c;
    }
    if (uint8_t b; OneByteCharAt(p.Offset, b)) {
      PlaceInCharView(p, p.Offset + 1);
      return charTable_ ? charTable_[b] : char16_t(b);
    }
    return Data->ReadNextChar(p);
  }
  char16_t PrevChar(PosVQEdit& p) const {
    if (text16_) {
      p.Offset -= 2;
      return text16_[p.Offset >> 1];
    }
    if (uint8_t b; OneByteCharAt(p.Offset - 1, b)) {
      PlaceInCharView(p, p.Offset - 1);
      return charTable_ ? charTable_[b] : char16_t(b);
    }
    return Data->ReadPrevChar(p);
  }
  char16_t CharAt(const PosVQEdit& p) const {
    PosVQEdit q = p;
    return NextChar(q);
  }
  char16_t CharBefore(const PosVQEdit& p) const {
    PosVQEdit q = p;
    return PrevChar(q);
  }
  // ---- The char view (VQPatternMatcherCharView.cpp): the characters of one byte (an ASCII byte in UTF-8, every
  // byte of a byte-per-character format) read in place, without a call to the buffer. A memory buffer's view is
  // all of its bytes. A block buffer's is the one block that holds the last place read, pinned once for all the
  // reads inside it (a read through the buffer pins and unpins its block each time); a read outside it moves the
  // view to the block that holds it, so reads across a seam read each side in its own block. The forward reader's
  // is the reader's own window, in place, and holds only while the reader's window stays where the view took it
  // (any read through the reader may move it). The view of a block or of a reader lasts one search, as the byte
  // scans' views do. Off without FastScans, so that tests compare it with the buffer's own reading.
  bool CharViewHolds(int64_t at) const {
    return at >= charLo_ && at < charHi_ &&
           (!charReader_ ||
            (charReader_->WindowStart() == charLo_ && charReader_->WindowLength() == charHi_ - charLo_));
  }
  // Moves the view to the block or the reader's window that holds the byte at `at` (a block buffer or a forward
  // reader during a search); false when there is none (outside the content, another buffer, or outside a search).
  bool ViewCharsAt(int64_t at) const;
  bool ViewBlockCharsAt(int64_t at) const;
  // b := the byte at o when the view holds it (moved there if need be) and it is a character of its own.
  bool OneByteCharAt(int64_t o, uint8_t& b) const {
    if (charLayout_ == TRepeatBytes::None || !(CharViewHolds(o) || ViewCharsAt(o))) return false;
    b = charBytes_[o - charLo_];
    return b < 0x80 || charLayout_ == TRepeatBytes::SingleByte;
  }
  bool ViewReaderCharsAt(int64_t at) const;
  // p := offset, a place inside the view or at its end, in the buffer's position form (a block buffer's end of a
  // block is the start of the next block with content).
  void PlaceInCharView(PosVQEdit& p, int64_t offset) const {
    p.Offset = offset;
    if (charBlock_) {
      if (offset == charHi_ && charNext_) {
        p.Block = charNext_;
        p.BlockOffset = 0;
      } else {
        p.Block = charBlock_;
        p.BlockOffset = static_cast<int32_t>(offset - charLo_);
      }
    }
  }
  // Sets up the view for the buffer BeginByteSearch just looked at; DropCharView ends a block's view (and its pin).
  void BeginCharView();
  void DropCharView();

  bool NextByte(PosVQEdit& p, uint8_t& b) const;
  bool PrevByte(PosVQEdit& p, uint8_t& b) const;
  void StepForward(PosVQEdit& p) const;
  void StepBackward(PosVQEdit& p) const;
  // Reads one character forward or backward: a surrogate pair inside the limits is read whole, its high half
  // returned and its low half put in low (0 for a character of one code unit). Without pairs, one code unit.
  char16_t ReadOne(bool back, PosVQEdit& p, char16_t& low, bool pairs = true) const;
  // Steps over one character, both halves of a surrogate pair at once.
  void StepOne(bool back, PosVQEdit& p) const;
  // What p splits: the halves of a surrogate pair, the CR and LF of one line break, or nothing. No match starts
  // between the halves of a pair, and no empty match falls between CR and LF (a match of an explicit LF may
  // start there); Search refuses such a match whichever scan found it.
  enum class TSplit : uint8_t { None, Pair, LineBreak };
  TSplit SplitAt(const PosVQEdit& p) const;
  // StepForward for the start of the next attempt, never onto the position between the halves of a pair.
  void StepToNextStart(PosVQEdit& p) const;
  // The match just found starts where no match may (SplitAt).
  bool RefusedStart() const;

  TBackTrackInfo state_;
  TBackTrackInfo saved_;
  bool success_ = false;
  PosVQEdit tokenEnd_;
  std::vector<TBackTrackInfo> stack_;
  int64_t stackCapacity_ = 0;  // the allowance in steps of kPatternStackGrowth (memory grows geometrically)
  int32_t stackTop_ = 0;
  int64_t steps_ = 0;
  // What the looks for each Required literal found: looked for from From on (-1: not yet), first found from At to
  // AtEnd, or (At -1) nowhere ending by Limit. requiredMissing_ once an attempt found a set missing, which ends
  // the search. The looks are kept across searches while the buffer, its size, the pattern and a TextStamp of 0
  // or more stay those of the search that made them.
  struct TRequiredLook {
    int64_t From = -1, At = -1, AtEnd = -1, Limit = -1;
  };
  std::vector<TRequiredLook> requiredSeen_;
  const TVQEditorData* requiredData_ = nullptr;
  const TPattern* requiredPattern_ = nullptr;
  int64_t requiredSize_ = -1, requiredStamp_ = -1;
  bool requiredMissing_ = false;
  // The lazy span last skipped (nullptr at the start of a search): its literal's next occurrence at or after
  // lazyFrom_ is at lazyAt_ (-1: none before LimitEnd); lazyOff_ when the bytes cannot show it in this search.
  const TPattern::TMatcherHints::TLazySpan* lazySpan_ = nullptr;
  int64_t lazyFrom_ = -1, lazyAt_ = -1;
  bool lazyOff_ = false;
  // Which bytes of this search's buffer begin one of lazySpan_'s stops, made on first use.
  std::array<bool, 256> lazyStopBytes_{};
  bool lazyStopBytesMade_ = false;
  const TPatternToken* lastStepToken_ = nullptr;
  bool lastMatchEmpty_ = false;  // the last match found was empty (a later DeleteMatch does not change it)
  bool refuseEmpty_ = false;     // the running attempt refuses an empty match at refuseOffset_
  int64_t refuseOffset_ = 0;
  const char16_t* text16_ = nullptr;  // the text of a UTF-16 string buffer being searched, else nullptr
  // A pattern that starts with a greedy, unbounded single-character token T (alone or as the only token of a
  // capturing group that no back-reference or condition reads) and has no hooks, start checks or
  // anchoring: when an attempt at p fails, so does every attempt in (p, e], e being where T's run from p
  // ends (such an attempt tries a subset of the continuations p tried), and the search jumps to e.
  const TPatternToken* firstRunToken_ = nullptr;
  int64_t runEnd_ = -1;  // e of the running attempt, -1 when unknown
  // A pattern that starts with a single-character token F repeated exactly n times (no hooks, start checks,
  // anchoring, capture or alternatives at the root), followed by a token that can begin only with characters
  // F never reads: an attempt at p can only succeed when F's run from p is exactly n characters long, since
  // a longer run leaves a character of F where the next token must read. Of a run only its last n characters
  // are tried; the attempt is moved there before it begins and, failing, the search goes on after the run.
  // Off with FastScans, so that tests compare it with trying every place.
  const TPatternToken* fixedRunToken_ = nullptr;
  // The bytes of a byte buffer being searched, else nullptr: bytes_[i - winLo_] is the byte at offset i, for
  // i in [winLo_, winHi_). A memory buffer's are all of its bytes in place; the other byte buffers' (windowed_)
  // a window copied into windowBytes_ (LoadByteWindow).
  const uint8_t* bytes_ = nullptr;
  int64_t winLo_ = 0, winHi_ = 0;
  bool windowed_ = false;
  // How repetitions of one-character tokens may read a memory buffer's bytes directly (RepeatTokenOf): in
  // UTF-8 each ASCII byte is a character of its own; in a byte-per-character format every byte is one
  // (through byteTable_, or as its own value when nullptr).
  enum class TRepeatBytes : uint8_t { None, Utf8, SingleByte };
  TRepeatBytes repeatBytes_ = TRepeatBytes::None;
  // The same layout of a byte buffer's format for the scans that read a window of a windowed buffer (the lazy
  // spans, the skip to a first character, the chain scan), whose repetitions read through the buffer.
  TRepeatBytes byteLayout_ = TRepeatBytes::None;
  const char16_t* byteTable_ = nullptr;
  // The char view: the layout of its characters of one byte (None: no view), the code page of a byte-per-character
  // format (nullptr: each byte is its own value), the bytes [charLo_, charHi_) at charBytes_, for a block buffer
  // the block viewed, the next one with content and its pin, and whether the view may move to another block or
  // reader window (in a search).
  // Mutable: the reads are const and only move the view.
  TRepeatBytes charLayout_ = TRepeatBytes::None;
  const char16_t* charTable_ = nullptr;
  mutable const uint8_t* charBytes_ = nullptr;
  mutable int64_t charLo_ = 0, charHi_ = 0;
  mutable TVQDataBuffer* charBlock_ = nullptr;
  mutable TVQDataBuffer* charNext_ = nullptr;
  mutable TBlockPin charPin_;
  // The forward reader whose window the view shows, else nullptr.
  mutable const TVQEditorDataStreamReader* charReader_ = nullptr;
  bool charMoves_ = false;
  ByteString windowBytes_;
  // Where the window of a windowed buffer lies: copied into windowBytes_, or in place in the stream reader's window
  // or in one block of a block buffer, kept in memory by viewPin_ while viewed. A search drops the view when it
  // ends, so no pin outlives it.
  enum class TByteView : uint8_t { Copy, Reader, Block };
  TByteView byteView_ = TByteView::Copy;
  TBlockPin viewPin_;
  // The scan for the Inner literal in this search (Search resets it): the starts [innerLo_, innerHi_] (code
  // units) lie before the occurrence last found, and the next occurrence is looked for from innerNext_ on.
  int64_t innerLo_ = 0, innerHi_ = -1, innerNext_ = 0;
  // The last place of the zone around malformed UTF-8 that is tried place by place (-1: none).
  int64_t byteZoneEnd_ = -1;
  // The byte scans for the Inner literal and the Behind literal gave up for this search (Search resets it).
  bool byteHintsOff_ = false;
  // The bytes [validFrom_, validTo_) are well-formed UTF-8, and with validBad_ a malformed sequence begins at
  // validTo_ (this search's buffer).
  int64_t validFrom_ = -1, validTo_ = -1;
  bool validBad_ = false;
  std::atomic<TVQEditorData*> abortTarget_{nullptr};
  // What kind of buffer the last dynamic type searched was. A failing dynamic_cast compares type names up the
  // hierarchy, and a run searches thousands of small buffers of one type: the kind is worked out once per type.
  enum class TDataKind : uint8_t { Other, String, Memory, Reader, Blocks };
  const std::type_info* dataType_ = nullptr;
  TDataKind dataKind_ = TDataKind::Other;
  TDataKind KindOf(const TVQEditorData* data);
  std::unique_ptr<TVQEditorDataUnicodeString> scratch_;  // FindInString's buffer for short texts
  // AsciiStarts' set (nullptr: none yet in this search), whether it was negated, and its table.
  const TPatternChar* asciiStartsOf_ = nullptr;
  bool counting_ = false;  // inside CountInRange: its searches keep the pattern
  bool asciiStartsNegated_ = false;
  std::array<bool, 128> asciiStarts_{};
  // ReadsNoAscii's last answer: the token, the code page table it read the ASCII bytes through, the answer.
  const TPatternToken* noAsciiToken_ = nullptr;
  const char16_t* noAsciiTable_ = nullptr;
  bool noAscii_ = false;
};

// Inline: every scan calls it once per candidate start, from several files.
inline void TPatternMatcher::StartAttemptAt(const PosVQEdit& p, bool boundariesHold, bool root) {
  const TPattern::TMatcherHints& hints = Pattern->MatcherHints;
  MatchStart = p;
  state_.Pos = p;
  state_.Kind = kbtTry;
  if (boundariesHold && hints.AfterBoundaries) {
    // The tests just held here and record nothing but the match end.
    state_.Token = const_cast<TPatternToken*>(hints.AfterBoundaries);
    MatchEnd = p;
    return;
  }
  if (!root || hints.Branches.empty() || p.Offset >= LimitEnd) return;
  // The branches before the first that can start with the character here would fail at once.
  const char16_t c = CharAt(p);
  for (const auto& [branch, starts] : hints.Branches)
    if (starts->Contains(c)) {
      state_.Token = const_cast<TPatternToken*>(branch);
      break;
    }
}
