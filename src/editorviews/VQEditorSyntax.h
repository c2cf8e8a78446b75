// The syntax-coloured text editor: TVQEditorSyntax is the text editor with the colouring of a parser. It owns the
// colouring data of its one or two views, has the parser colour what a view is about to paint (waiting at most the
// parser's quick wait for a background parse and painting the rest when the thread reports), keeps the data in step
// with every edit of the buffer, paints the runs' colours through the text painter's hooks, highlights the bracket
// at the caret with its partner (or the brackets around the caret), hands double clicks and hints over coloured
// text to the parser (which reports click actions to whoever handles them; this editor performs none), builds
// coloured copies, and leaves text whose style says so out of spell checking.
//
// Data. SyntaxData(avMain) is always the view's own; SyntaxData(avAlternate) is either the same object (the
// parser colours both views alike) or a clone of it (per-view parsers, and bracket-aware parsers with bracket
// highlighting on). Data exists only while a parser is set, except data installed with SetSyntaxData.
//
// Threads. Everything runs on the window thread except the parse reports of a background parse: they only set
// the shared flags and record the changed range, and one repaint call is posted to the window thread (guarded, so
// a call that arrives after the editor is gone does nothing). Painting holds the painted view's data lock from
// PaintLineBegin to PaintEnd, so a threaded parser never merges runs while they are read.
//
// Files: VQEditorSyntax.cpp (parser and data, parsing, edit tracking, clicks, hints and spell checking),
// VQEditorSyntaxPaint.cpp (the paint hooks), VQEditorSyntaxBrackets.cpp (bracket highlighting and the bracket
// commands), VQEditorSyntaxCopy.cpp (coloured copies).
#pragma once

#include <QColor>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor/EditorClipboard.h"
#include "editor/VQEditorText.h"
#include "editorfeatures/SyntaxParser.h"
#include "editorviews/SyntaxBinding.h"
#include "editorviews/VQEditTracking.h"

class TVQEditorSyntax : public TVQEditTrackingView<TVQEditorText>, public IVQEditorSyntax {
 public:
  // Brackets scanned without a bracket-aware parser: at most this many characters each way.
  static constexpr int64_t kBracketScanCap = 1000000;
  // Larger selections are copied as plain text.
  static constexpr int64_t kColouredCopyLimit = 0x100000;
  // Spell checking colours this many screens ahead at a time.
  static constexpr int kSpellScreens = 3;

  explicit TVQEditorSyntax(TVQEditorBaseView* MainView);
  // Stops the parser's background parse and frees the data.
  ~TVQEditorSyntax() override;

  // ---- Colours of the bracket highlight by state (0 matched, 1 incorrectly nested, 2 unmatched).
  std::array<QColor, 3> BracketTextColors, BracketColors;

  // ---- IVQEditorSyntax.
  TSyntaxParser* GetSyntaxParser() override { return parser_; }
  // Switches parsers; the data is kept where the new parser can take it over. Null frees the data and the
  // views repaint plain text.
  void SetSyntaxParser(TSyntaxParser* Parser) override;
  void RefreshSyntax(bool Reset, int32_t Scope) override;
  void SetSyntaxData(std::unique_ptr<TSyntaxDataStatic> Data) override;
  TSyntaxData* ParseAll() override;
  // The palette may have changed its styles: the shaped lines take them again.
  void Repaint() override {
    RestyleShapedLines();
    InvalidateViews();
  }

  // ---- Colouring state.
  // The data of a view (the alternate view's may be the main view's object); null when there is none.
  TSyntaxData* SyntaxData(TAlternateView View) const;
  // Both views use one data object.
  bool SharesData() const { return altShared_; }
  // A background parse was started or waited for and has not reported yet.
  bool WaitingForParse() const { return state_->Waiting.load(); }
  // A parser is set, no parse is awaited, the view's data has runs and the text is not empty.
  bool ColoringActive(TAlternateView View) const;

  // Colours [From, To) of View; Quick when painting (a background parse is waited for briefly only).
  void ParseView(bool Quick, TAlternateView View, int64_t From, int64_t To);
  // Colours the visible lines of View; true when colouring is active afterwards.
  bool ParseVisible(TAlternateView View);
  // Repaints the lines of View that show [From, To).
  void InvalidateRange(TAlternateView View, int64_t From, int64_t To);

  // ---- Brackets.
  bool MatchBracketAtCaret() const { return matchAtCaret_; }
  bool MatchEnclosingBrackets() const { return matchEnclosing_; }
  void SetMatchBracketAtCaret(bool Value);
  void SetMatchEnclosingBrackets(bool Value);
  // Both options at once.
  void SetMatchBrackets(bool Value);
  // The highlighted bracket and its partner of a view (-1: none) and its state.
  struct TBracketHighlight {
    int64_t BracketStart = -1, BracketEnd = -1, MatchStart = -1, MatchEnd = -1;
    uint8_t State = 0;
    bool operator==(const TBracketHighlight&) const = default;
  };
  const TBracketHighlight& Brackets(TAlternateView View) const { return brackets_[View]; }
  bool BracketsDirty() const { return state_->BracketsDirty.load(); }
  // Finds the bracket highlight of every view (only the active one when ForInsert) and repaints what changed.
  void UpdateBrackets(bool ForInsert);
  void GoToMatchingBracket() override;
  void SelectToMatchingBracket() override;
  // Inserts the partner of the enclosing bracket that has none (or is wrongly nested) at the caret.
  void InsertMatchingBracket() override;

  // ---- Clicks, hints and links.
  // A left double click on coloured text goes to the parser first; the word is selected only when the parser does
  // not handle it.
  bool MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  int GetCursorAt(int X, int Y, TAlternateView View) override;
  // The parser's action at the caret; false when there is none.
  bool FollowLinkAtCaret();

  // ---- Coloured copy.
  // Copies the selection (or the caret's line) with its colours; false when a plain copy is due instead: a
  // background parse is awaited, the active view has no runs after colouring the range, the selection is a block or
  // spans more than kColouredCopyLimit positions. True also when nothing was copied (an empty line).
  bool CopyColoured(bool Append);
  // Copies with colours when CopyColoured can, else as plain text; one macro command either way.
  void CopyToClipboard(bool Append) override;
  // The colours of [From, To) of the active view in the clipboard's terms (runs from 0 at From).
  TEditorColouring ColouringBetween(int64_t From, int64_t To);

  // ---- Spell checking: words in text whose style has SpellCheck off are skipped.
  void NextWordForSpelling(int64_t& Start, int64_t& End, bool& Skipped) override;

  // ---- Overrides that keep the colouring in step.
  void CaretMoved() override;
  void DoEndUpdate(bool Scroll) override;
  void RebuildLayout(int Arg) override;
  void EndReset() override;
  void BeginReset() override;
  void UpdateViewSizes() override;
  void RebuildDisplayLines(bool Background, bool Main, bool Alternate) override;
  void SetAlternateView(TVQEditorBaseView* View, bool SharedWish) override;

  // ---- Paint hooks.
  void PaintBegin() override;
  void PaintLineBegin(int Last) override;
  void PaintEnd() override;
  void PaintResetStyle(int First) override;
  void PaintLineBackground(int Line, bool AtEnd) override;
  void PaintTextColors(int Line, int64_t& RunEnd, bool InSearch, bool InSelection, int64_t RunStart) override;
  // ---- Font styles of shaped lines ----
  // The shaped layouts build a line in the styles of its colouring runs: the view font's style united with each
  // run's style, one entry where the style changes.
  bool ShapedLineStyles(TAlternateView View, int64_t LineStart, const std::vector<int64_t>& CharEnds,
                        TUniscribeLineStyles& Styles) override;
  // ---- Run walk: the plain layouts measure each character in the font style of its colouring run.
  // EndSyntaxRuns locks the views' data for a walk and LockSyntaxRuns unlocks it (both do nothing while a parse is
  // awaited); BeginSyntaxRuns and NextSyntaxRun set RunFontStyle (the view font's style united with the run's
  // style) and RunEnd (where the style changes next; past the text after the last run or without colouring).
  void EndSyntaxRuns() override;
  void BeginSyntaxRuns(TAlternateView View, int64_t Offset) override;
  void NextSyntaxRun() override;
  void LockSyntaxRuns() override;

  // Counters for tests and diagnostics.
  int SyncParses = 0;      // synchronous parses run
  int ParsedRepaints = 0;  // repaint calls that arrived from parse reports
  int BracketUpdates = 0;  // UpdateBrackets calls

 private:
  // What the parser thread's reports share with the window thread.
  struct TSharedState : TSyntaxParseFlags {
    std::atomic<bool> BracketsDirty{false};
  };

  bool BracketOption() const { return matchAtCaret_ || matchEnclosing_; }
  bool HasAlternate() const { return Views[avAlternate] != nullptr; }
  // The handler BeginParse gets: runs on any thread.
  TSyntaxParsedEvent ParsedHandler();
  // The posted repaint of a parse report (window thread); From 0 and To INT64_MAX: every view.
  void ParsedRepaint(int64_t From, int64_t To);
  // Forgets parser and data after a parse failed.
  void DropColoring();
  // Frees the data of both views (the parser lets go of it first).
  void FreeData();
  void ClearBrackets(int View);  // -1: both views
  // Edit tracking: drops or shifts the bracket ranges and tells the data. Kind 0 insert, 1 delete, 2 replace.
  void TrackEdit(int Kind, int64_t Pos, int64_t OldLength, int64_t NewLength) override;
  // The bracket highlight without a bracket-aware parser.
  TBracketHighlight PlainBrackets(int64_t Caret, bool ForInsert);
  // The colour of the run at a current position of View's data (call under its lock); -1 without colouring.
  int32_t ColorAt(TAlternateView View, int64_t Pos, int64_t* NextStart) const;
  // Prepares GoTo/SelectToMatchingBracket: options on, pending bracket work done.
  void PrepareBracketCommand();
  // Colours up to kSpellScreens screens of display lines from Pos on (spell checking).
  void ParseAhead(int64_t Pos);
  // The font style of a colour's runs: Base united with the colour's style (Base for no colour).
  TFontStyleIndex RunStyleOf(int32_t Color, TFontStyleIndex Base) const;
  // RunFontStyle and RunEnd for the run walk at Pos of RunView (runBase_ set).
  void SeekSyntaxRun(int64_t Pos);

  // Null again once the parser is freed first: colouring goes off then.
  TSyntaxParserLink parser_{[this] { DropColoring(); }};
  TSyntaxViewData data_;  // [avAlternate] null while shared
  bool altShared_ = false;
  std::array<TBracketHighlight, kViewCount> brackets_{};
  bool matchAtCaret_ = false, matchEnclosing_ = false;
  bool inBracketUpdate_ = false;
  bool inPaintBegin_ = false;
  bool paintActive_ = false;                 // colouring is active for the view being painted
  const TSyntaxData* lockedData_ = nullptr;  // locked from PaintLineBegin to PaintEnd
  // The data locked by each EndSyntaxRuns not yet matched by LockSyntaxRuns (walks may nest).
  std::vector<std::array<const TSyntaxData*, kViewCount>> runLocks_;
  const TSyntaxData* runData_ = nullptr;  // the walk's data; null: one run in the view font's style
  TFontStyleIndex runBase_ = 0;           // the view font's style of the walk
  std::shared_ptr<TSharedState> state_ = std::make_shared<TSharedState>();
  std::unique_ptr<TSyntaxRepaintPoster> poster_;
};
