// File navigation schemes: a ".vqfns" file tells the code editor how to find the structure of a kind of file
// (which matches make navigation nodes, which ranges of text belong to them, which ranges fold).
//
// A scheme is a list of layouts. Scanning happens in one layout at a time; all elements of a layout are
// compiled into one combined pattern, one alternative per element in file order, so that one search finds
// the first element that matches. An element may switch scanning to another layout and back, build navigation
// nodes from its match through a tree of node templates, and mark a foldable range. Every named group of a
// scheme is shared by all of its expressions (a toggle-back expression can refer to what the toggling element
// captured); the scheme owns that chain.
//
// TFileNavigatorParser loads and compiles one scheme; TFileNavigatorList (FileNavigatorList.h) lists the
// installed ones. The result of running a scheme over a text is a TFileNavigatorData (FileNavigatorData.h).
//
// A scheme runs over a text on a worker of the text buffer (StartParse); the result reaches the caller on the
// main thread. Since the scan's state (named groups, the layouts' pending lists) lives in the scheme, a scheme
// runs one parse at a time, whichever editor started it.
//
// The source files: FileNavigatorLoad.cpp (reading and compiling a scheme), FileNavigatorList.cpp (the list),
// FileNavigatorData.cpp (the node tree and its ranges), FileNavigatorParse.cpp (the scan),
// FileNavigatorThread.cpp (the background parse).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editorfeatures/FileNavigatorData.h"
#include "pattern/VQRegexParser.h"
#include "platform/exceptions.h"

class TPatternMatcher;
class TPatternReplacement;
class TPatternGroup;
class TFileNavigatorElement;
class TFileNavigatorLayout;
class TFileNavigatorParser;
class TFileNavigatorDataRange;
class TFileNavigatorParserThread;
class TVQEditorData;

// A scheme expression that does not compile: the regex error plus where it stands.
class EFileNavigatorRegex : public ERegexParser {
 public:
  EFileNavigatorRegex(const ERegexParser& Source, int32_t ALayoutIndex, int32_t AElementIndex, bool AToggleBack)
      : ERegexParser(Source), LayoutIndex(ALayoutIndex), ElementIndex(AElementIndex), ToggleBack(AToggleBack) {}
  int32_t LayoutIndex;
  int32_t ElementIndex;
  bool ToggleBack;  // the toggle-back expression failed, not the element's own
};

// An element that cannot work as written.
class EFileNavigatorElement : public Exception {
 public:
  EFileNavigatorElement(const std::u16string& Message, TFileNavigatorElement* AElement)
      : Exception(Message), Element(AElement) {}
  TFileNavigatorElement* Element;
};

class TFileNavigatorNode;

// A node template that cannot work as written.
class EFileNavigatorNode : public Exception {
 public:
  EFileNavigatorNode(const std::u16string& Message, TFileNavigatorNode* ANode) : Exception(Message), Node(ANode) {}
  TFileNavigatorNode* Node;
};

// A template for one navigation node built from an element's match. The templates of an element form a tree
// (first child, siblings in file order); the element owns them all.
class TFileNavigatorNode {
 public:
  virtual ~TFileNavigatorNode();

  std::unique_ptr<TPatternReplacement> CaptionReplacement;  // null for an empty caption
  TPatternGroup* RangeStartGroup = nullptr;
  TPatternGroup* RangeEndGroup = nullptr;
  TFileNavigatorElement* Element = nullptr;
  TFileNavigatorNode* Parent = nullptr;
  TFileNavigatorNode* FirstChild = nullptr;
  TFileNavigatorNode* PrevSibling = nullptr;
  TFileNavigatorNode* NextSibling = nullptr;

  // As read from the file.
  std::u16string Caption;
  bool Sort = false;
  bool Merge = false;
  bool CaseSensitive = false;
  bool HasRange = false;
  bool Override = false;  // the range becomes the node's main range even when it has one
  int32_t StartKind = 0;
  std::u16string RangeStartRef;
  int32_t EndKind = 1;
  std::u16string RangeEndRef;
  bool Foldable = false;
};

// The first root template of an element: where its nodes attach and what becomes the parent afterwards.
class TFileNavigatorElementNode : public TFileNavigatorNode {
 public:
  uint8_t AttachKind = 0;
  int32_t AttachLevels = 0;
  uint8_t NextParentKind = 0;
  int32_t NextParentLevels = 0;
  TFileNavigatorNode* Marked = nullptr;
};

class TFileNavigatorElement {
 public:
  TFileNavigatorElement();
  ~TFileNavigatorElement();

  int32_t Id = 0;  // from 1 over all elements of all layouts in file order
  TFileNavigatorLayout* Layout = nullptr;
  TFileNavigatorElementNode* RootTemplate = nullptr;  // first root template, null without templates
  std::unique_ptr<TPatternMatcher> ToggleBackMatcher;
  TPatternGroup* PositionGroup = nullptr;
  TPatternGroup* ContinueGroup = nullptr;
  TFileNavigatorLayout* TargetLayout = nullptr;
  TPatternGroup* FoldStartGroup = nullptr;
  TPatternGroup* FoldEndGroup = nullptr;
  // Every template in depth-first order over the roots (the marked index counts in this order).
  std::vector<std::unique_ptr<TFileNavigatorNode>> Templates;

  // As read from the file.
  std::u16string Name;
  int32_t Foreground = 0;
  int32_t Background = 0;
  std::u16string Text;  // kept for the scheme editor
  std::u16string Regex;
  bool CaseInsensitive = false;
  bool DotAll = false;
  bool FreeSpacing = false;
  // 0 stay; 1, 2 toggle to the target layout at the position group's start or end; 3 detail the position
  // group with the target layout; 4, 5 toggle back at the position group's start or end.
  int32_t LayoutMode = 0;
  bool SaveNamedGroups = false;
  int32_t TargetLayoutIndex = 0;
  int32_t Levels = 0;
  std::u16string PositionRef;
  int32_t ContinueKind = 0;
  std::u16string ContinueRef;
  std::u16string ToggleBack;
  bool ToggleBackCaseInsensitive = false;
  bool ToggleBackDotAll = false;
  bool ToggleBackFreeSpacing = false;
  bool Fold = false;
  bool FoldOnlyInMode2 = false;
  int32_t FoldStart = 0;
  std::u16string FoldStartRef;
  int32_t FoldEndKind = 1;
  std::u16string FoldEndRef;
};

class TFileNavigatorLayout {
 public:
  TFileNavigatorLayout();
  ~TFileNavigatorLayout();

  TFileNavigatorParser* Owner = nullptr;
  std::vector<std::unique_ptr<TFileNavigatorElement>> Elements;
  std::unique_ptr<TPatternMatcher> Matcher;  // null for a layout without elements
  std::u16string Name;
  // Ranges waiting for the next match in this layout, and for the position where its scan resumes.
  std::vector<TFileNavigatorDataRange*> NextMatchRanges;
  std::vector<TFileNavigatorDataRange*> ResumeRanges;
};

class TFileNavigatorParser {
 public:
  static constexpr int32_t kMaxVersion = 2;

  // Loads a scheme file. Raises Exception for a file that is no scheme or one too recent, and the reader's
  // error when the file ends early.
  explicit TFileNavigatorParser(const std::u16string& FileName);
  // The same from the file's lines (FileName names the file in the messages).
  TFileNavigatorParser(const std::vector<std::u16string>& Lines, const std::u16string& FileName);
  ~TFileNavigatorParser();
  TFileNavigatorParser(const TFileNavigatorParser&) = delete;
  TFileNavigatorParser& operator=(const TFileNavigatorParser&) = delete;

  // Compiles every expression and resolves every group reference. Raises EFileNavigatorRegex,
  // EFileNavigatorElement or EFileNavigatorNode.
  void Compile();
  int32_t LayoutCount() const { return static_cast<int32_t>(Layouts.size()); }
  TFileNavigatorLayout* GetLayout(int32_t Index) const { return Layouts.at(static_cast<size_t>(Index)).get(); }

  int32_t Version = 0;
  bool Compiled = false;
  std::vector<std::unique_ptr<TFileNavigatorLayout>> Layouts;
  TPatternGroup* NamedGroups = nullptr;  // owned chain; null when the scheme has no named groups
  TFileNavigatorElement* MatchedElement = nullptr;
  bool NeedsEndResolution = false;
  bool NeedsStartResolution = false;
  // Lines 3 to 8: the scheme name, the file masks and four texts kept for the scheme editor.
  std::array<std::u16string, 6> HeaderTexts;
  std::u16string Description;  // each line followed by CR LF

  const std::u16string& SchemeName() const { return HeaderTexts[0]; }
  const std::u16string& FileMasks() const { return HeaderTexts[1]; }

  // ---- The background parse (main thread only).
  // Receives the tree and the foldable ranges of a finished parse, on the main thread.
  using TParsedCallback =
      std::function<void(std::unique_ptr<TFileNavigatorData> Data, const std::vector<TFileNavigatorFold>& Folds)>;
  // Compiles the scheme when needed and starts a parse of Buffer on a worker of the buffer. A parse of this
  // scheme that still runs is cancelled first. An edit of the buffer ends the parse, and nothing is handed
  // over; so does CancelParse. Editor only tells whose parse it is (ParsingFor).
  void StartParse(TVQEditorData& Buffer, uint8_t FoldMode, TParsedCallback Callback, const void* Editor);
  // True from StartParse until the parse has handed over, stopped for an edit, or been cancelled.
  bool IsParsing() const;
  // The Editor given to the running parse, or null.
  const void* ParsingFor() const;
  // Ends a running parse and waits for it; nothing is handed over.
  void CancelParse();
  // The foldable ranges of the last parse that handed over.
  std::vector<TFileNavigatorFold> FoldingRanges;

 private:
  void Load(const std::vector<std::u16string>& Lines, const std::u16string& FileName);

  // The parse, running or ended on its own (then freed by the next start or cancel).
  std::unique_ptr<TFileNavigatorParserThread> parse_;
};
