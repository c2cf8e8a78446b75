// Colouring of the results and messages texts and what a click (or Enter) on them means.
//
// The texts carry a colour category per piece (TarvexData.h); the parser turns each category into one of ten
// role colours or ten search-term colours taken from the results palette, and turns a click on a piece into an
// event naming the results record under it, so that the results panel can open the file, context or match, or
// list the occurrences of a unique match.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "editorfeatures/SyntaxColors.h"
#include "editorfeatures/SyntaxParser.h"
#include "mainwindow/TarvexData.h"

class TSyntaxParserTarvex : public TSyntaxParserStatic {
 public:
  // Categories 0 to 23 (23, a step header, is written only by the colour sample).
  static constexpr int32_t kColorCount = 24;
  static constexpr int32_t kCatStepHeader = 23;
  // The results palette's indexes that the role colours and the search-term colours come from.
  static constexpr int32_t kPaletteSize = 21;
  static constexpr int32_t kFirstTermColor = 11;
  static constexpr int32_t kTermColors = 10;

  // The colours of the default results palette.
  TSyntaxParserTarvex();

  int32_t GetColorCount() const override { return kColorCount; }
  const TSyntaxColor* GetColor(int32_t Category) const override;
  // The categories have no names of their own.
  std::u16string GetColorName(int32_t) const override { return {}; }
  // Takes the role and search-term colours out of a results palette (21 colours); a smaller palette leaves the
  // colours it lacks as they are.
  void SetColors(const TSyntaxColors& Palette) override;
  // A click or Enter at Pos of the text the parser colours: the event of the record under it; false when the
  // piece shows no record.
  bool DoAction(TVQLinearEditor* Editor, int64_t Pos) override;
  bool DoHint(TVQLinearEditor*, int64_t) override { return false; }
  // The same for a given text (the results view's text, or a text in a test).
  bool Follow(const TTarvexData& Text, int64_t Pos) const;

  std::function<void(const TResultsUniqueGlobalMatch& Match)> OnUniqueGlobalMatch;
  std::function<void(const TResultsUniqueFileMatch& Entry)> OnUniqueFileMatch;
  std::function<void(const TResultsFile& File)> OnFile;
  std::function<void(const TResultsContext& Context)> OnContext;
  // Target: the replacement was clicked, or the file was changed in place (its target has its path).
  std::function<void(const TResultsMatch& Match, bool Target)> OnMatch;

 private:
  enum TRole : uint8_t { rPlain, rMatch, rReplaced, rReplacement, rError, rWarning, rFileName, rNumber, rCount, rStep };
  std::array<TSyntaxColor, 10> roles_;
  std::array<TSyntaxColor, kTermColors> terms_;
};

// The sample text of the results colours for the preferences (lines end in LF) and its runs, which show every
// role and the ten search-term colours.
void ResultsColorSample(std::u16string& Text, TSyntaxDataStatic& Runs);
