// Custom colouring schemes: a ".vqcscs" file describes how to colour one kind of file with regular
// expressions. TCSCSParser loads such a file and colours text with it; TCSCSSyntaxData is the colouring data it
// fills, which besides the runs keeps the click actions and the brackets that the scheme's elements capture.
//
// The loaded scheme. Sub-scheme 0 is the main scheme; the file's sub-schemes follow. Each sub-scheme owns a
// contiguous block of colour indexes (its plain text first, then its elements in file order) and one combined
// pattern in which every element regex is an alternative, in element order, so that one search finds the next
// element match and the first listed element wins at one position. An element may switch into another
// sub-scheme: a nested one colours inside the element's match, a toggle one stays in force until an element
// switches out of it (value 1 switches back to the sub-scheme that toggled into the current one).
//
// Brackets come in two kinds: fixed pairs of texts (searched in the text as far as their range kind allows) and
// regex brackets (capturing groups of elements, grouped by a pairing and a nesting group). A bracket parse
// stores the regex brackets as records in the data; partners are found on demand and kept until the records
// change.
//
// Safety. Scheme regexes come from downloaded files and run over every opened file. A parse on the parser's
// background thread is stopped through the matchers' abort; a parse on any other thread (the editor colouring
// what it shows) runs under a time budget, past which the matchers are aborted, colouring is switched off for
// that data and ECSCSTooSlow is raised. Click actions are only reported through OnAction and OnHint; the
// parser performs none. Bracket scans stop after kBracketScanCap positions.
//
// The source files: CustomSchemeFile.cpp (reading a scheme file, colours), CustomSchemeParse.cpp (colouring and
// the data's records), CustomSchemeBrackets.cpp (bracket matching), CustomSchemeList.cpp (the installed
// schemes, declared in CustomSchemeList.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "editorfeatures/SyntaxParser.h"
#include "platform/exceptions.h"

class TPatternMatcher;
class TPatternReplacement;
class TPatternGroup;
class TPatternStrings;

// The click action of an element.
enum TCSCSAction : uint8_t {
  actNone = 0,
  actExecute = 1,
  actOpenEditor = 2,
  actEmail = 3,
  actOpenBrowser = 4,
  actOpenEditorAtLine = 5,
};

// A scheme file that cannot be loaded: Message is FileName + " is not a valid VQCSCS file", Detail the reason.
class ECSCSInvalid : public Exception {
 public:
  ECSCSInvalid(const std::u16string& FileName, std::u16string ADetail)
      : Exception(FileName + u" is not a valid VQCSCS file"), Detail(std::move(ADetail)) {}
  std::u16string Detail;
};

// A failure while colouring (circular nesting, a misplaced back switch).
class ECSCSParse : public Exception {
 public:
  using Exception::Exception;
};

// A synchronous parse ran past its time budget; colouring is now off for that data.
class ECSCSTooSlow : public Exception {
 public:
  ECSCSTooSlow() : Exception("Syntax colouring takes too long for this file and has been switched off") {}
};

// A bracket group: brackets of one pairing group pair with each other; brackets whose pairing groups share
// a nesting group must nest properly.
struct TCSCSBracketGroup {
  std::u16string Name;
  bool OneSubScheme = false;  // pair only within one stretch of the same sub-scheme
  TCSCSBracketGroup* NestingGroup = nullptr;
};

// A sorted, case-sensitive list of bracket groups by name, guarded: parses add groups named by templates while
// the editor reads them.
class TCSCSBracketGroupList {
 public:
  // The group of that name; created with the given flag and nesting group when missing. Created tells which.
  TCSCSBracketGroup* Obtain(const std::u16string& Name, bool OneSubScheme, TCSCSBracketGroup* NestingGroup,
                            bool& Created);
  TCSCSBracketGroup* Find(const std::u16string& Name) const;
  int32_t Count() const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::map<std::u16string, std::unique_ptr<TCSCSBracketGroup>> groups_;
};

// One scheme element.
struct TCSCSColor {
  TCSCSColor();
  ~TCSCSColor();
  int32_t ColorIndex = 0;
  int32_t SubScheme = 0;  // the sub-scheme that holds the element
  std::u16string Name;
  int32_t Style = 0;  // palette index
  TSyntaxColor Color;
  TSyntaxColor LineColor;
  int32_t Switch = 0;  // 0 none, 1 back, n >= 2 sub-scheme n - 2 (after the version-1 adjustment)
  bool ToLineEnd = false;
  bool LineColorFromTarget = false;
  TCSCSAction Action = actNone;
  std::unique_ptr<TPatternReplacement> Param1, Param2;  // null when empty
  TPatternGroup* OpenGroup = nullptr;                   // of the sub-scheme's pattern; null for none
  TPatternGroup* CloseGroup = nullptr;
  TCSCSBracketGroup* PairingGroup = nullptr;  // fixed groups; null when built from the match or absent
  TCSCSBracketGroup* NestingGroup = nullptr;
  std::unique_ptr<TPatternReplacement> PairingTemplate, NestingTemplate;
  bool OneSubScheme = false;
  std::unique_ptr<TPatternReplacement> ClosingTemplate;
  bool HasBrackets() const { return OpenGroup || CloseGroup; }
};

// A sub-scheme (index 0: the main scheme).
struct TCSCSSubSyntax {
  TCSCSSubSyntax();
  ~TCSCSSubSyntax();
  std::vector<std::unique_ptr<TCSCSColor>> Elements;
  TSyntaxColor PlainColor;
  TSyntaxColor LineColor;
  int32_t PlainStyle = 0;       // palette index
  int32_t BackgroundStyle = 0;  // palette index; 0 none
  std::u16string Scope1, Scope2;
  int32_t FirstColorIndex = 0;
  uint8_t Kind = 1;  // 0 nested, 1 toggle, others: elements that target it colour without switching
  std::unique_ptr<TPatternMatcher> Matcher;
  TCSCSColor* Matched = nullptr;  // set by the match callback: the element whose alternative matched
};

// A fixed bracket pair.
struct TCSCSBracket {
  TCSCSBracket();
  ~TCSCSBracket();
  std::u16string Open, Close;
  bool Nests = false;
  uint8_t RangeKind = 0;                               // 0 to 6
  std::unique_ptr<TPatternStrings> Forward, Backward;  // both texts; nesting pairs only
};

// A match that carries a click action.
struct TCSCSActionData {
  int64_t Position = 0;
  TCSCSAction Action = actNone;
  std::u16string Param1, Param2;
};

// A regex bracket.
struct TCSCSBracketData {
  int64_t Start = 0;
  int64_t End = 0;  // exclusive
  TCSCSBracketGroup* PairingGroup = nullptr;
  int32_t PairingPartner = -2;  // -2 not computed, -1 none
  int32_t NestingPartner = -2;
  bool Opening = false;
  std::u16string ClosingText;  // elements with a closing template: the text that closes the bracket
};

class TCSCSParser;

// The colouring of one text by a scheme: runs, action records and bracket records. Committed records are kept
// in the positions of the stored runs (the pending edit maps them like the runs); a parse adds new records in
// current positions, which EndParse merges.
class TCSCSSyntaxData : public TSyntaxDataThreaded {
 public:
  void TruncateAt(int64_t Pos) override;
  std::unique_ptr<TSyntaxData> Clone() const override;
  void Assign(const TSyntaxData& Source) override;
  void Clear(int32_t Scope) override;
  void BeginParse(int32_t Tag, int64_t TextLength, TSyntaxParsedEvent OnParsed) override;
  void EndParse(int64_t& ChangedFrom, int64_t& ChangedTo, int64_t From, int64_t To) override;

  void AddAction(int64_t Position, TCSCSAction Action, std::u16string Param1, std::u16string Param2);
  void AddBracket(int64_t Start, int64_t End, TCSCSBracketGroup* Group, bool Opening, std::u16string ClosingText);
  // The committed action record at a current position, or null. Call under the lock.
  const TCSCSActionData* GetAction(int64_t Position) const;
  // Bracket record whose end is not before Position (with Covering it must also start at or before it);
  // -1 for none. Positions are current ones. Call under the lock.
  int32_t FindBracketAt(int64_t Position, bool Covering) const;
  // Drops bracket records ending after Position (a current position).
  void TruncateBrackets(int64_t Position);
  // The sub-scheme that toggled into SubScheme, from the runs before the current parse position: the parse's
  // new runs (last first), then the stored runs before ParseStart. 0 when none.
  int32_t FindToggleOrigin(const TCSCSParser& Parser, int32_t SubScheme, int64_t ParseStart) const;

  int32_t ActionCount() const { return static_cast<int32_t>(Actions.size()); }
  int32_t BracketCount() const { return static_cast<int32_t>(Brackets.size()); }
  int32_t NewActionCount() const { return static_cast<int32_t>(NewActions.size()); }
  int32_t NewBracketCount() const { return static_cast<int32_t>(NewBrackets.size()); }
  // Current start and end of a committed bracket record.
  int64_t BracketStart(int32_t Index) const { return Current(Brackets[static_cast<size_t>(Index)].Start); }
  int64_t BracketEnd(int32_t Index) const { return Current(Brackets[static_cast<size_t>(Index)].End); }
  // A stored position as a current one, and back.
  int64_t Current(int64_t Stored) const;
  int64_t Stored(int64_t Current) const;

  std::vector<TCSCSActionData> Actions;  // committed, sorted by position
  std::vector<TCSCSBracketData> Brackets;
  std::vector<TCSCSActionData> NewActions;  // of the running parse, current positions
  std::vector<TCSCSBracketData> NewBrackets;
  // Set when a synchronous parse ran past its budget: no more colouring for this data.
  std::atomic<bool> ColoringOff{false};

 private:
  void CopyRecords(const TCSCSSyntaxData& Source);
};

// The colouring parser of a custom scheme.
class TCSCSParser : public TSyntaxParserThreaded {
 public:
  // Texts at least this long are not coloured by a scheme whose data is shared between views.
  static constexpr int64_t kMaxColoredSize = 50000000;
  static constexpr int64_t kThreshold = 131072;
  static constexpr int64_t kThresholdBrackets = 16384;
  // Bracket scans look at no more than this many positions.
  static constexpr int64_t kBracketScanCap = 1000000;
  // How long a parse off the parser's thread may run: this much, plus the time the range takes at the lowest
  // speed that a usable scheme reaches (a few times below what ordinary schemes do).
  static constexpr std::chrono::milliseconds kSyncBudget{250};
  static constexpr int64_t kSyncBytesPerSecond = 256 * 1024;

  using TCSCSActionEvent =
      std::function<void(TVQLinearEditor* Editor, TCSCSAction Action, int64_t Start, int64_t Stop,
                         const std::u16string& S, const std::u16string& Param1, const std::u16string& Param2)>;

  TCSCSParser();
  ~TCSCSParser() override;

  // Reads a scheme file, replacing what the parser held. Raises ECSCSInvalid.
  void LoadFromFile(const std::u16string& FileName);
  // The same from the file's text (FileName only names it in the message).
  void LoadFromText(const std::u16string& Text, const std::u16string& FileName);

  bool Selectable = false;
  std::u16string AuthorWeb, FileTypeWeb, Comments, Example, SyntaxName, AuthorName, AuthorEmail, Extensions;
  TCSCSActionEvent OnAction, OnHint;
  bool HasRegexBrackets = false;
  std::chrono::milliseconds SyncBudget = kSyncBudget;  // tests lower it
  int64_t SyncBytesPerSecond = kSyncBytesPerSecond;    // tests raise it
  int64_t BracketScanCap = kBracketScanCap;            // tests lower it
  int64_t MaxColoredSize = kMaxColoredSize;            // tests lower it

  TCSCSBracketGroupList PairingGroups, NestingGroups;
  std::vector<std::unique_ptr<TCSCSBracket>> FixedBrackets;
  std::vector<std::unique_ptr<TCSCSSubSyntax>> SubSchemes;

  // ---- TSyntaxParser
  int32_t GetColorCount() const override;
  const TSyntaxColor* GetColor(int32_t Index) const override;
  const TSyntaxColor* GetLineColor(int32_t Index) const override;
  std::u16string GetColorName(int32_t Index) const override;
  bool Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets, bool Quick) override;
  bool DoAction(TVQLinearEditor* Editor, int64_t Pos) override;
  bool DoHint(TVQLinearEditor* Editor, int64_t Pos) override;
  std::unique_ptr<TSyntaxData> CreateData() override { return std::make_unique<TCSCSSyntaxData>(); }
  void GetScopeTexts(std::u16string& S1, std::u16string& S2, int64_t Pos) override;
  void FindBracketMatch(bool AtCaret, bool Enclosing, bool ForInsert, int64_t& BracketStart, int64_t& BracketEnd,
                        int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State) override;
  void GetClosingBracket(bool& IsOpening, std::u16string& S, int64_t Pos) override;
  void ResetColors() override {}
  void SetColors(const TSyntaxColors& Colors) override;
  void Restarting() override;

  // The sub-scheme and element of a colour index (element null for a sub-scheme's plain text).
  int32_t SubSchemeOfColor(int32_t Index) const;
  const TCSCSColor* ElementOfColor(int32_t Index) const;
  // The target of an element's switch for a parse in sub-scheme Current: -1 none, else the sub-scheme.
  int32_t SwitchTarget(const TCSCSColor& Element) const;

 private:
  friend class TCSCSWalk;
  void Reset();
  bool RaiseEvent(const TCSCSActionEvent& Event, TVQLinearEditor* Editor, int64_t Pos);
  void FixedBracketMatch(bool AtCaret, bool Enclosing, bool ForInsert, int64_t& BracketStart, int64_t& BracketEnd,
                         int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State);
  void RegexBracketMatch(bool AtCaret, bool Enclosing, bool ForInsert, int64_t& BracketStart, int64_t& BracketEnd,
                         int64_t& MatchStart, int64_t& MatchEnd, uint8_t& State);

  std::unique_ptr<TPatternStrings> openingSearcher_, closingSearcher_;  // several fixed pairs: all texts
  std::u16string partnerText_;
  bool subjectIsOpening_ = false;
  std::atomic<bool> overBudget_{false};
};
