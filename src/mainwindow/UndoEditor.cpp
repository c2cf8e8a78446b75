// The undo action text and its view (see UndoEditor.h).
#include "mainwindow/UndoEditor.h"

#include <QKeyEvent>

#include "editorviews/VQEditorSyntax.h"
#include "model/TarvexUndo.h"

namespace {

// Turns one undo action into categorised text and shows it in a read-only editor.
// BuildUndoActionText writes the description, then either one status sentence or a block for each
// file, which AppendFile fills from the file's flags and status. The view owns the text object for
// its whole life while the editor only points at it, so a change of content keeps one order:
// detach parser and data, clear, rebuild, Attach. The editor must exist before ShowAction,
// ClearText or SetParser is called.
constexpr char16_t kCRLF[] = u"\r\n";
// The labels are ten characters wide, so the paths line up.
constexpr char16_t kMovedLabel[] = u"MOVED:    ";
constexpr char16_t kModifiedLabel[] = u"MODIFIED: ";
constexpr char16_t kCreatedLabel[] = u"CREATED:  ";
constexpr char16_t kBackupLabel[] = u"\r\nBACKUP:   ";
constexpr char16_t kCannotRestore[] = u"  This file cannot be restored.";

// A line break and a reason (category Category), with the closing sentence when the file cannot be restored.
void Reason(TUndoEditorData& Text, std::u16string_view Why, int32_t Category, bool Lost) {
  std::u16string Line = kCRLF;
  Line += Why;
  if (Lost) Line += kCannotRestore;
  Text.AppendText(Line, Category);
}

void AppendFile(TUndoEditorData& Text, const TUndoFile& File) {
  const TTarvexItem Item(&File, tikUndo);
  // Loaded once, so that the backup part and the switch below judge the same value.
  const TUndoStatusFile Status = File.UndoStatus.load();
  // A block ends without a line break, so these two leave one blank line between files; after the
  // description, which brings its own break, they leave two.
  Text.AppendText(u"\r\n\r\n", kUndoCatPlain);
  // Comes in addition to the MODIFIED or CREATED line. The source path is plain text and, unlike
  // the target and backup paths, carries no file record.
  if (File.MovedFile) Text.AppendText(kMovedLabel + File.SourceFile + kCRLF, kUndoCatPlain);
  if (File.BackupNeeded) {
    Text.AppendText(kModifiedLabel, kUndoCatPlain);
    Text.AppendText(File.TargetFile, kUndoCatTarget, Item);
    if (Status == usfNoBackupCreated) {
      Reason(Text, u"No backup file was created.", kUndoCatError, true);
    } else {
      Text.AppendText(kBackupLabel, kUndoCatPlain);
      Text.AppendText(File.BackupFile, kUndoCatBackup, Item);
      // The backup statuses fall to the default of the switch below, so a file gets at most one
      // reason.
      if (Status == usfBackupDrive)
        Reason(Text, u"The drive on which the backup file is stored is not available.", kUndoCatError, true);
      else if (Status == usfBackupDeleted)
        Reason(Text, u"The backup file has been deleted.", kUndoCatError, true);
      else if (Status == usfBackupModified)
        Reason(Text, u"The backup file has been overwritten.", kUndoCatError, true);
    }
  } else {
    Text.AppendText(kCreatedLabel, kUndoCatPlain);
    Text.AppendText(File.TargetFile, kUndoCatTarget, Item);
  }
  switch (Status) {
    case usfTargetDrive:
      Reason(Text, u"The drive on which the target file is stored is not available.", kUndoCatError, true);
      break;
    case usfTargetModified:
      Reason(Text,
             u"The target file has been overwritten.  Undoing this action will also undo later modifications to the "
             u"target file.",
             kUndoCatWarning, false);
      break;
    case usfTargetDeleted:
      // A modified file that is gone is restored from its backup; only a created one is simply gone.
      if (!File.BackupNeeded) Reason(Text, u"The target file has already been deleted.", kUndoCatWarning, false);
      break;
    // Shown as an error but without the closing sentence: the check itself failed, so whether the
    // file can be restored is unknown.
    case usfError:
      Reason(Text, u"An error occurred while trying to determine whether this file can be restored.", kUndoCatError,
             false);
      break;
    default: break;
  }
}

}  // namespace

// The first condition that holds decides what follows the description: with both flags set only
// the deletion is named, and either flag hides the "already undone" status. The file blocks appear
// only when none of the three applies.
void BuildUndoActionText(TUndoEditorData& Text, const TUndoAction& Action, bool DeletingBackups, bool Undoing) {
  Text.AppendText(Action.GetDescription() + kCRLF, kUndoCatPlain);
  if (DeletingBackups) {
    Text.AppendText(u"\r\nThis action's backup files are being deleted", kUndoCatWarning);
  } else if (Undoing) {
    Text.AppendText(u"\r\nThis action is being undone", kUndoCatWarning);
  } else if (Action.UndoStatus.load() == usaAllUndone) {
    Text.AppendText(u"\r\nThis action has already been undone.", kUndoCatPlain);
  } else {
    for (const auto& File : Action.Files) AppendFile(Text, *File);
  }
}

TTarvexUndoEditor::TTarvexUndoEditor(QWidget* Parent) : TVQEditorMsgView(Parent) {
  // Made before InitEditor, because CreateEditor hands this pointer to the editor.
  data_ = std::make_unique<TUndoEditorData>();
  InitEditor();
  setFocusPolicy(Qt::StrongFocus);
}

// Must happen here: data_ still exists, and in the base class destructor a virtual call would no
// longer reach this override.
TTarvexUndoEditor::~TTarvexUndoEditor() { DestroyEditor(); }

TVQViewableEditor* TTarvexUndoEditor::CreateEditor() {
  auto* Text = new TVQEditorSyntax(this);
  Text->ReadOnly = true;
  // Wrapped at the window's width, without a hanging indent.
  Text->SetWordWrap(-1, 0);
  Text->SetData(data_.get());
  return Text;
}

void TTarvexUndoEditor::DestroyEditor() {
  // Only an editor whose main view is this one is deleted; otherwise the pointer is just dropped.
  if (Editor && Editor->Views[avMain] == this) {
    SyntaxEditor().SetSyntaxParser(nullptr);
    SyntaxEditor().SetData(nullptr);
    delete Editor;
  }
  Editor = nullptr;
  if (data_) data_->Clear(true);
}

TVQEditorSyntax& TTarvexUndoEditor::SyntaxEditor() { return *static_cast<TVQEditorSyntax*>(Editor); }

void TTarvexUndoEditor::SetParser(TSyntaxParserUndo* Parser) {
  // Stored first, because ClearText ends in Attach, which installs parser_.
  parser_ = Parser;
  ClearText();
}

void TTarvexUndoEditor::ShowAction(const TUndoAction& Action, bool DeletingBackups, bool Undoing) {
  TVQEditorSyntax& Ed = SyntaxEditor();
  // Detached while the text is rebuilt: the editor never reads a text half written.
  Ed.SetSyntaxParser(nullptr);
  Ed.SetData(nullptr);
  data_->Clear(true);
  BuildUndoActionText(*data_, Action, DeletingBackups, Undoing);
  Attach();
}

void TTarvexUndoEditor::ClearText() {
  TVQEditorSyntax& Ed = SyntaxEditor();
  Ed.SetSyntaxParser(nullptr);
  Ed.SetData(nullptr);
  data_->Clear(true);
  Attach();
}

void TTarvexUndoEditor::Attach() {
  TVQEditorSyntax& Ed = SyntaxEditor();
  Ed.SetData(data_.get());
  Ed.SetSyntaxParser(parser_);
  // The editor owns the runs from here on; the text still reads them until its next Clear(true).
  if (data_->OwnsRuns()) Ed.SetSyntaxData(data_->HandOverRuns());
  // A caret position from the previous text would mean nothing in this one.
  Ed.SetCaretOffset(0);
}

bool TTarvexUndoEditor::event(QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    const auto* Key = static_cast<QKeyEvent*>(Event);
    if ((Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab) &&
        (Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
      // Forward only for Tab without Shift; Backtab, and Tab with Shift, both go back.
      focusNextPrevChild(Key->key() == Qt::Key_Tab && (Key->modifiers() & Qt::ShiftModifier) == 0);
      // Consumed even when no other widget took the focus, so these keys never reach the editor as
      // input.
      return true;
    }
  }
  return TVQEditorMsgView::event(Event);
}
