// Colouring of the text of one undo action and what a click on it means: plain text and labels, the paths of
// the files (a click opens the file), reasons why a file cannot be restored, and warnings about the action.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "editorfeatures/SyntaxColors.h"
#include "editorfeatures/SyntaxParser.h"

class TUndoEditorData;

// The colour categories of the undo text.
enum TUndoTextCategory : int32_t {
  kUndoCatPlain = 0,
  kUndoCatSource = 1,
  kUndoCatTarget = 2,
  kUndoCatBackup = 3,
  kUndoCatError = 4,
  kUndoCatWarning = 5,
  kUndoCatCount = 6
};

class TSyntaxParserUndo : public TSyntaxParserStatic {
 public:
  // The results palette's indexes of the four colours.
  static constexpr int32_t kPalettePlain = 0, kPaletteFileName = 5, kPaletteError = 9, kPaletteWarning = 10;

  // The colours of the default results palette.
  TSyntaxParserUndo();

  int32_t GetColorCount() const override { return kUndoCatCount; }
  const TSyntaxColor* GetColor(int32_t Category) const override;
  std::u16string GetColorName(int32_t) const override { return {}; }
  // Takes the four colours out of a results palette; a smaller palette leaves the colours it lacks.
  void SetColors(const TSyntaxColors& Palette) override;
  bool DoHint(TVQLinearEditor*, int64_t) override { return false; }
  // A click or Enter at Pos: OnOpenFile with the path under it, and true; false elsewhere.
  bool DoAction(TVQLinearEditor* Editor, int64_t Pos) override;
  // The same for a given text.
  bool Follow(const TUndoEditorData& Text, int64_t Pos) const;

  std::function<void(const std::u16string& Path)> OnOpenFile;

 private:
  TSyntaxColor plain_, fileName_, error_, warning_;
};
