// The undo steps of indenting, outdenting and prefixing the selected lines of the text editor.
//
// They are edit steps like the others (VQEditUndo.h) with their own texts. A prefix step inserts one data object
// at every line: the update of one insertion owns it and the others only point at it (marked shared), so a prefix
// of 100,000 lines holds its text once. None of them merges with a neighbour.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "editor/VQEditUndo.h"

// Indenting the selected lines (Tab over several lines).
class TVQEditorUndoIndentSelection : public TVQEditorUndoEdit {
 public:
  explicit TVQEditorUndoIndentSelection(TVQLinearUndoEditor& Editor);
  QString GetCaption() const override;
  QString GetDescription() const override;
};

// Outdenting the selected lines (Shift+Tab over several lines).
class TVQEditorUndoOutdentSelection : public TVQEditorUndoEdit {
 public:
  explicit TVQEditorUndoOutdentSelection(TVQLinearUndoEditor& Editor);
  QString GetCaption() const override;
  QString GetDescription() const override;
};

// Putting a text in front of the selected lines.
class TVQEditorUndoPrefixSelection : public TVQEditorUndoEdit {
 public:
  explicit TVQEditorUndoPrefixSelection(TVQLinearUndoEditor& Editor);
  std::u16string Prefix;

  // Stores the prefix and counts it in the step's size.
  void SetPrefix(std::u16string_view Text);
  // The updates share one inserted object; they are freed with the step only.
  void ClearUpdates() override {}
  QString GetCaption() const override;
  QString GetDescription() const override;
};
