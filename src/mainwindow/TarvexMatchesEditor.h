// The match editor: a file editor control (text or bytes over one buffer) whose document is an editor document
// core. When the file is linked to a results record it colours every match of the record over the file's own
// colouring, keeps the matches' positions right while the user edits (every edit goes into the core's offset
// corrector), moves from match to match, and makes or reverts the replacement of one match, of the matches in the
// selection or of all matches of the file, with undo steps that also set the matches' replaced flags.
//
// Positions: a record holds positions in the file as the search saw it; the corrector maps them to the text as it
// is now (a position at an insertion point maps behind the inserted text, so text typed at a match's start stays
// outside it and text typed at its stop joins it), and back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "editorfeatures/SyntaxParser.h"
#include "editorservices/VQEditControl.h"
#include "mainwindow/TarvexEditorCore.h"

class TSyntaxParserOverlay;
class TTarvexPrefs;
class TResultsMatch;

// The colouring of a record's matches: 0 plain, 1 match, 2 replaced in the other file, 3 replaced or collected
// text, 4 to 13 the colours of search terms 1 to 10.
class TSyntaxParserTarvexMatches : public TSyntaxParser {
 public:
  static constexpr int32_t kColorCount = 14;
  static constexpr int32_t kFirstTermColor = 4;

  explicit TSyntaxParserTarvexMatches(TTarvexEditorCore& Core);

  // Search-term colours for results that replace nothing.
  bool FountainColors = true;
  // A click or Enter on a match run of replace or delete results: Revert for a replaced one.
  std::function<void(bool Revert)> OnReplaceAtCaret;

  int32_t GetColorCount() const override { return kColorCount; }
  const TSyntaxColor* GetColor(int32_t Index) const override;
  std::u16string GetColorName(int32_t) const override { return {}; }
  bool Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets, bool Quick) override;
  bool DoAction(TVQLinearEditor* Editor, int64_t Pos) override;
  // Entries 0, 2, 3, 4 and 11 to 20 of a results palette.
  void SetColors(const TSyntaxColors& Palette) override;

  // The colour of entry Index of the open record (matches, or the collected text of a target without matches).
  int32_t ColorOf(size_t Index) const;

 private:
  int64_t AlignForward(int64_t Pos) const;

  TTarvexEditorCore& core_;
  std::array<TSyntaxColor, kColorCount> colors_;
};

class TTarvexMatchesEditor : public TVQFileEditorControl {
 public:
  explicit TTarvexMatchesEditor(QWidget* Parent = nullptr);
  ~TTarvexMatchesEditor() override;

  // Colouring and navigation schemes, palettes; null: the process-wide preferences when they are the program's.
  TTarvexPrefs* Prefs = nullptr;

  TTarvexEditorCore& Core() const { return *core_; }
  TSyntaxParserTarvexMatches& MatchesParser() const { return *matchesParser_; }
  TVQEditorData* GetData() const override { return &core_->Data(); }

  // Opens a file with its results record (null: none); raises what the core raises, the editor then empty.
  void Open(const std::u16string& FileName, TTarvexResults* Results, TResultsFile* File);
  // An empty document in Format, no colouring, no results link, no column headers.
  void CloseFile(TVQEditDataFormat Format);
  bool Save() { return core_->Save(); }
  bool SaveAs(const std::u16string& FileName) { return core_->Save(FileName); }
  void SetResultsLink(TTarvexResults* Results, TResultsFile* File);
  // Drops the results link and the match colouring (the file's own scheme stays).
  void ClearResultsHighlight();
  bool UsesMatchHighlighting() const;
  // Chooses the colouring: the file's scheme, the match colouring, or both overlaid.
  void ApplySyntax(bool Refresh);
  // Code folding and navigation by the file's navigation scheme (text view only).
  void ApplyFileNavigation(bool On);
  // The results palette for the matches, the syntax palette for the scheme; for printing, the print palettes of
  // both (ApplyColors gives the screen its colours back).
  void ApplyColors();
  void ApplyPrintColors();

  // A replace or delete record's matches can be replaced here: the selection holds a whole match, or one covers
  // the caret.
  bool CanReplaceAtCaret();
  bool CanReplaceFile() const { return core_->CanReplaceMatches(); }
  // Makes (Revert: reverts) the replacement of the match at the caret, of the whole matches in the selection, or
  // with All of every match of the file, as one undo step.
  void ReplaceMatches(bool All, bool Revert);
  // The same for matches the results view chose (null: all of File's); false when File is not the open record.
  bool ReplaceMatchesFromResults(bool Revert, const TResultsFile* File, const std::vector<TResultsMatch*>* Matches);

  // Selects the next (previous) non-empty match from the caret; without one, with StopAtEnd the caret goes to
  // the end (start) of the text; the match, or null.
  const TResultsMatch* FindAdjacentMatch(bool Backward, bool StopAtEnd);
  const TResultsMatch* SelectFirstOrLastMatch(bool Last);
  // Selects a match of the open record.
  void SelectMatch(const TResultsMatch& Match);
  // Selects a range given in the record's positions (Start not below Stop: the caret at Stop).
  void SelectRange(int64_t Stop, int64_t Start);
  // Brings the caret's line into view, shown from its first column unless the caret lies beyond the view's width.
  void RevealCaret();

 protected:
  TVQViewableEditor* CreateEditor() override;
  void DestroyEditor() override;
  TVQEditorHex* CreateHexEditor() override;
  TVQEditorText* CreateTextEditor() override;

 private:
  TTarvexPrefs* ActivePrefs() const;
  void ApplyPalettes(const TSyntaxColors& Results, const TSyntaxColors& Syntax);
  // Current position of a record position: Forward aligns to the next character boundary.
  int64_t Current(int64_t Pos, bool Forward) const;
  int64_t Aligned(int64_t Pos, bool Forward) const;
  // The record's matches lying wholly inside the selection, mapped back; empty without a selection.
  std::vector<TResultsMatch*> MatchesInSelection() const;
  TResultsMatch* MatchAtCaret() const;
  // Selects [Start, Stop) of the current text with the caret at one end, centred.
  void SelectCurrent(int64_t Start, int64_t Stop, bool CaretAtStart);
  void Replace(const std::vector<TResultsMatch*>& Matches, bool Revert);

  std::unique_ptr<TTarvexEditorCore> core_;
  std::unique_ptr<TSyntaxParserTarvexMatches> matchesParser_;
  std::unique_ptr<TSyntaxParserOverlay> overlay_;
  TVQEditorColumnHeaderList headers_;
};
