// The text of one undo action and the read-only view that shows it below the undo panel's list.
//
// The text names the action and, for every file it changed, what undoing would do with the file and why that
// may not be possible; paths carry their file record, so that a click opens the file. While an undo or a
// deletion of backups is on its way, the text says so instead. The records belong to the history the undo
// client holds: the view is rebuilt or cleared whenever a new history arrives.
#pragma once

#include <memory>

#include "editor/VQEditorWindow.h"
#include "mainwindow/SyntaxParserUndo.h"
#include "mainwindow/TarvexDataBase.h"

class TUndoAction;
class TUndoFile;
class TVQEditorSyntax;

// The annotated text of one undo action: its items are the file records of the action shown.
class TUndoEditorData : public TTarvexDataBase {};

// Appends the text of Action to Text (which the caller has emptied). DeletingBackups or Undoing: a request
// for the action is on its way; the text then says only that.
void BuildUndoActionText(TUndoEditorData& Text, const TUndoAction& Action, bool DeletingBackups, bool Undoing);

class TTarvexUndoEditor : public TVQEditorMsgView {
 public:
  explicit TTarvexUndoEditor(QWidget* Parent = nullptr);
  ~TTarvexUndoEditor() override;

  void ShowAction(const TUndoAction& Action, bool DeletingBackups, bool Undoing);
  void ClearText();
  // Keeps the parser (owned by the panel) for the texts shown from now on; the text is cleared.
  void SetParser(TSyntaxParserUndo* Parser);
  const TUndoEditorData& Data() const { return *data_; }
  TVQEditorSyntax& SyntaxEditor();

 protected:
  TVQViewableEditor* CreateEditor() override;
  void DestroyEditor() override;
  // Tab and Shift+Tab move the focus on, as in a dialog.
  bool event(QEvent* Event) override;

 private:
  // Shows data_ (just rebuilt, the editor detached) with its runs.
  void Attach();

  std::unique_ptr<TUndoEditorData> data_;
  TSyntaxParserUndo* parser_ = nullptr;
};
