// The editor panel's making, its file and edit commands, its settings and its state in the settings file.
#include "mainwindow/FrameEditor.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "core/TarvexCore.h"
#include "editorservices/DMSearch.h"
#include "editorservices/DMSearchModules.h"
#include "editorservices/Favorites.h"
#include "editorservices/HistoryMenus.h"
#include "editorservices/TextLayoutMenu.h"
#include "editorservices/VQEditPrintPreview.h"
#include "editorservices/VQEditPrinter.h"
#include "editorviews/VQEditIDE.h"
#include "mainwindow/FrameEditorParts.h"
#include "mainwindow/TarvexMatchesEditor.h"
#include "model/TarvexAction.h"
#include "model/TarvexResults.h"
#include "model/TarvexSearchPrefs.h"
#include "panels/StoredFileMenus.h"
#include "platform/dirlist.h"
#include "platform/fileinfo.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "text/AppLocation.h"
#include "text/MemIniFile.h"
#include "windowbase/TarvexPrefs.h"
#include "windowbase/UndoDropDown.h"

namespace {

constexpr char16_t kSection[] = u"Editor";

QAction* MakeAction(QWidget* Owner, const char* Name, const QString& Caption, const QKeySequence& Key = {},
                    bool Checkable = false) {
  // An action's shortcut works only once the action is added to a widget, and this context limits
  // it to when the focus is in Owner or one of its children, so the same keys stay usable in other
  // panels.
  auto* action = new QAction(Caption, Owner);
  action->setObjectName(QString::fromLatin1(Name));
  action->setShortcut(Key);
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  action->setCheckable(Checkable);
  Owner->addAction(action);
  return action;
}

}  // namespace

// Replaces the first "%s" only and does not scan the inserted value, so a file name that itself
// contains "%s" comes through intact. A template without "%s" is returned unchanged.
std::u16string EditorFormatText(std::u16string_view Template, std::u16string_view Value) {
  std::u16string out(Template);
  const size_t at = out.find(u"%s");
  if (at != std::u16string::npos) out.replace(at, 2, Value);
  return out;
}

// Cuts at the last "::" until none is left: "a.zip::b.zip::c.txt" becomes "a.zip::b.zip", then
// "a.zip". A plain path is returned as it is.
std::u16string OutermostFile(std::u16string_view FileName) {
  std::u16string_view path = FileName;
  for (size_t at = path.rfind(u"::"); at != std::u16string_view::npos; at = path.rfind(u"::"))
    path = path.substr(0, at);
  return std::u16string(path);
}

bool TEditorHost::PrintersInstalled() { return !edsvc::NoPrinterInstalled(); }
void TEditorHost::AbortRun(TTarvexCore& Core) { Core.Abort(); }
void TEditorHost::PauseRun(TTarvexCore& Core) { Core.Pause(); }

TFrameEditor::TFrameEditor(TEditorHost& Host, QWidget* Parent) : QWidget(Parent), host_(Host) {
  setObjectName(QStringLiteral("FrameEditor"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Editor = new TTarvexMatchesEditor(this);
  Editor->setObjectName(QStringLiteral("Editor"));
  layout->addWidget(Editor);
  Undo = new wb::TUndo(this);
  Editor->SetUndo(Undo);
  // These starting values agree with the defaults LoadState reads: line numbers on, and both
  // scroll bars because wrapping is off.
  Editor->SetNumberLines(numParas);
  Editor->SetScrollBars(ssBoth);
  FileHistory = new edsvc::TFileHistoryMenu(this);
  Favorites = new edsvc::TFavorites(this);
  Favorites->FileSection = u"FavoriteFiles";
  // The order matters: ConnectActions dereferences the actions and TextLayoutMenu that
  // BuildActions makes, and the closing UpdateActions touches nearly all of them.
  BuildActions();
  ConnectActions();
  ConnectEditorEvents();
  // The first callback names the current document, or gives an empty string when it does not exist
  // on disk. The second opens a chosen entry and reports failure without bringing the panel
  // forward.
  panels::ConnectStoredFileMenus({this, FileHistory, Favorites, ActionFavorites,
                                  [this] { return plat::FileExists(FileName()) ? FileName() : std::u16string(); },
                                  [this](const std::u16string& Name) {
                                    if (!OpenPath(Name)) return false;
                                    ShowAndFocus();
                                    return true;
                                  }});
  UpdateActions();
}

// The controller may be gone before the panel (the window frees it first); its hook checks that the panel lives.
TFrameEditor::~TFrameEditor() = default;

void TFrameEditor::Print() {
  // The checks come before the preview is made, so an empty document does nothing and a missing
  // printer is reported in the assistant instead of a dialog.
  if (Editor->Core().Data().Size == 0 || !Editor->Editor) return;
  if (!host_.PrintersInstalled()) {
    host_.ShowAssistantError(kEditorNoPrintersTitle, kEditorNoPrintersText);
    return;
  }
  TMemIniFile* ini = host_.SettingsFile();
  if (!preview_) {
    // The preview is made at the first print and kept, so its settings are read from the file once
    // and later prints start from what the user last set.
    preview_ = std::make_unique<edsvc::TVQEditorPrintPreview>(this);
    if (ini) preview_->LoadSettings(*ini, u"Print", true);
  }
  edsvc::TVQEditorPrinter& view = preview_->PrinterView();
  view.setFont(Editor->font());
  view.Title = std::u16string(kEditorPrintTitle) + FileName();
  // Paper takes the print palettes; the copy shares the screen's parsers, which get theirs back afterwards.
  Editor->ApplyPrintColors();
  // The printer lays out a copy of the editor on the paper, so the screen's layout stays as it is.
  std::unique_ptr<TVQViewableEditor> copy = Editor->Editor->CloneForView(&view);
  // The view only borrows the copy: it has to be given null again before copy.reset(), or it would
  // point at a destroyed editor. ApplyColors follows once the copy is gone, so the screen's colors
  // return after the last page is drawn.
  view.SetEditor(copy.get());
  view.SetSelectionOnly(Editor->Editor->HasSelection());
  if (OnShowPreview)
    OnShowPreview(*preview_);
  else
    preview_->exec();
  view.SetEditor(nullptr);
  copy.reset();
  Editor->ApplyColors();
  if (ini) {
    preview_->SaveSettings(*ini, u"Print");
    host_.SaveSettingsFile();
  }
}

void TFrameEditor::BuildActions() {
  using Q = QKeySequence;
  ActionNew = MakeAction(this, "ActionNew", tr("New"), Q(Qt::CTRL | Qt::Key_N));
  ActionOpen = MakeAction(this, "ActionOpen", tr("Open..."), Q(Qt::CTRL | Qt::Key_O));
  ActionSave = MakeAction(this, "ActionSave", tr("Save"), Q(Qt::CTRL | Qt::Key_S));
  ActionSaveAs = MakeAction(this, "ActionSaveAs", tr("Save As..."), Q(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  ActionPrint = MakeAction(this, "ActionPrint", tr("Print..."), Q(Qt::CTRL | Qt::Key_P));
  ActionUndo = MakeAction(this, "ActionUndo", tr("Undo"), Q(Qt::CTRL | Qt::Key_Z));
  ActionRedo = MakeAction(this, "ActionRedo", tr("Redo"), Q(Qt::CTRL | Qt::Key_Y));
  ActionCut = MakeAction(this, "ActionCut", tr("Cut"));
  ActionCopy = MakeAction(this, "ActionCopy", tr("Copy"));
  ActionPaste = MakeAction(this, "ActionPaste", tr("Paste"));
  ActionSelectAll = MakeAction(this, "ActionSelectAll", tr("Select All"));
  ActionDelete = MakeAction(this, "ActionDelete", tr("Delete"));
  ActionWordWrap = MakeAction(this, "ActionWordWrap", tr("Word Wrap"), Q(Qt::Key_F11), true);
  ActionNumberLines = MakeAction(this, "ActionNumberLines", tr("Line Numbers"), Q(Qt::SHIFT | Qt::Key_F11), true);
  ActionAutoIndent =
      MakeAction(this, "ActionAutoIndent", tr("Auto Indent"), Q(Qt::CTRL | Qt::SHIFT | Qt::Key_F11), true);
  // The F6 modifiers combine: Ctrl goes from the match to the file, Shift turns to the previous or
  // to revert, and Alt replaces instead of moving. Ctrl+Alt+Shift+F6 therefore reverts the whole
  // file.
  ActionNextMatch = MakeAction(this, "ActionNextMatch", tr("Next Match"), Q(Qt::Key_F6));
  ActionPrevMatch = MakeAction(this, "ActionPrevMatch", tr("Previous Match"), Q(Qt::SHIFT | Qt::Key_F6));
  ActionNextFile = MakeAction(this, "ActionNextFile", tr("Next File"), Q(Qt::CTRL | Qt::Key_F6));
  ActionPrevFile = MakeAction(this, "ActionPrevFile", tr("Previous File"), Q(Qt::CTRL | Qt::SHIFT | Qt::Key_F6));
  ActionReplace = MakeAction(this, "ActionReplace", tr("Replace Match"), Q(Qt::ALT | Qt::Key_F6));
  ActionRevert = MakeAction(this, "ActionRevert", tr("Revert Match"), Q(Qt::ALT | Qt::SHIFT | Qt::Key_F6));
  ActionReplaceFile =
      MakeAction(this, "ActionReplaceFile", tr("Replace All in File"), Q(Qt::CTRL | Qt::ALT | Qt::Key_F6));
  ActionRevertFile =
      MakeAction(this, "ActionRevertFile", tr("Revert All in File"), Q(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_F6));
  ActionFold = MakeAction(this, "ActionFold", tr("Fold"), Q(Qt::CTRL | Qt::Key_Minus));
  ActionFoldAll = MakeAction(this, "ActionFoldAll", tr("Fold All"), Q(Qt::CTRL | Qt::SHIFT | Qt::Key_Minus));
  ActionUnfold = MakeAction(this, "ActionUnfold", tr("Unfold"), Q(Qt::CTRL | Qt::Key_Plus));
  ActionUnfoldAll = MakeAction(this, "ActionUnfoldAll", tr("Unfold All"), Q(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus));
  ActionFavorites = MakeAction(this, "ActionFavorites", tr("Organize Favorite Files..."));
  ActionToggleRTL = MakeAction(this, "ActionToggleRTL", tr("Right to Left"), {}, true);
  // The layout menu starts without entries from here; ApplyPrefs fills it from the preferences
  // once there are any.
  TextLayoutMenu = new edsvc::TTextLayoutMenu(this);
  TextLayoutPopup = new QMenu(this);
  TextLayoutPopup->setObjectName(QStringLiteral("PopupEditorTextLayout"));
  TextLayoutMenu->SetMenu(TextLayoutPopup);
  ActionTextLayout = MakeAction(this, "ActionTextLayout", tr("Text Layout"));
  ActionTextLayout->setMenu(TextLayoutPopup);
  const QStyle* s = style();
  ActionNew->setIcon(s->standardIcon(QStyle::SP_FileIcon));
  ActionOpen->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
  ActionSave->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
  ActionUndo->setIcon(s->standardIcon(QStyle::SP_ArrowBack));
  ActionRedo->setIcon(s->standardIcon(QStyle::SP_ArrowForward));
  ActionNextMatch->setIcon(s->standardIcon(QStyle::SP_ArrowDown));
  ActionPrevMatch->setIcon(s->standardIcon(QStyle::SP_ArrowUp));
  ActionNextFile->setIcon(s->standardIcon(QStyle::SP_MediaSkipForward));
  ActionPrevFile->setIcon(s->standardIcon(QStyle::SP_MediaSkipBackward));
  ActionReplace->setIcon(s->standardIcon(QStyle::SP_DialogApplyButton));
  ActionRevert->setIcon(s->standardIcon(QStyle::SP_DialogResetButton));
  // The undo and redo buttons' drop-downs list the newest steps.
  auto* undoMenu = new QMenu(this);
  auto* redoMenu = new QMenu(this);
  Undo->SetPopupUndo(undoMenu);
  Undo->SetPopupRedo(redoMenu);
  ActionUndo->setMenu(undoMenu);
  ActionRedo->setMenu(redoMenu);
}

void TFrameEditor::ConnectActions() {
  // Wraps each handler so that the command states are refreshed after it, even when the handler
  // returned early. UpdateActions calls setChecked, which emits toggled but not triggered, so the
  // refresh cannot run a handler again.
  auto on = [this](QAction* Action, auto Handler) {
    connect(Action, &QAction::triggered, this, [this, Handler] {
      Handler();
      UpdateActions();
    });
  };
  on(ActionNew, [this] {
    // CloseFile returns false when the user cancels or a save fails; the document then stays and
    // the panel is not brought forward.
    if (!CloseFile()) return;
    ShowAndFocus();
    host_.UpdateCaption();
  });
  on(ActionOpen, [this] {
    const std::u16string name = host_.AskOpenFile(DialogStart());
    if (name.empty()) return;
    if (OpenPath(name)) ShowAndFocus();
  });
  on(ActionSave, [this] { Save(); });
  on(ActionSaveAs, [this] { SaveAs(); });
  on(ActionPrint, [this] { Print(); });
  on(ActionUndo, [this] {
    // Command states can trail the text by one turn of the event loop, so the count is tested
    // again here rather than relying on the action being disabled.
    if (Undo->UndoCount() > 0) Undo->Undo();
  });
  on(ActionRedo, [this] {
    if (Undo->RedoCount() > 0) Undo->Redo();
  });
  on(ActionCut, [this] { Editor->Editor->CutToClipboard(false); });
  on(ActionCopy, [this] { Editor->Editor->CopyToClipboard(false); });
  on(ActionPaste, [this] { Editor->Editor->PasteFromClipboard(false); });
  on(ActionSelectAll, [this] { Editor->Editor->SelectAll(); });
  on(ActionDelete, [this] { Editor->Editor->DeleteSelection(); });
  // Toggles the editor's real setting, not the action's check mark, which Qt has already flipped
  // by now. SetWordWrap then sets the mark from the same value, so the two cannot drift apart.
  on(ActionWordWrap, [this] { SetWordWrap(!WordWrap()); });
  on(ActionNumberLines, [this] { SetNumberLines(!NumberLines()); });
  on(ActionAutoIndent, [this] { SetAutoIndent(!AutoIndent()); });
  on(ActionNextMatch, [this] { NextMatch(false); });
  on(ActionPrevMatch, [this] { NextMatch(true); });
  on(ActionNextFile, [this] { NextFile(false); });
  on(ActionPrevFile, [this] { NextFile(true); });
  on(ActionReplace, [this] { ReplaceMatches(false, false); });
  on(ActionRevert, [this] { ReplaceMatches(false, true); });
  on(ActionReplaceFile, [this] { ReplaceMatches(true, false); });
  on(ActionRevertFile, [this] { ReplaceMatches(true, true); });
  // Resolves the editor at each trigger instead of keeping a pointer, so folding follows whichever
  // editor is current. It gives null in the hex view and for an editor that is not a TVQEditorIDE,
  // and the fold commands then do nothing.
  auto ide = [this] { return Editor->HexEditor() ? nullptr : dynamic_cast<TVQEditorIDE*>(Editor->Editor); };
  on(ActionFold, [ide] {
    if (TVQEditorIDE* e = ide()) e->Fold();
  });
  on(ActionUnfold, [ide] {
    if (TVQEditorIDE* e = ide()) e->Unfold();
  });
  on(ActionFoldAll, [ide] {
    if (TVQEditorIDE* e = ide()) e->FoldAll();
  });
  on(ActionUnfoldAll, [ide] {
    if (TVQEditorIDE* e = ide()) e->UnfoldAll();
  });
  Undo->OnUndo = Undo->OnRedo = [this](TUndoBase&, TUndoItem&) { UpdateActions(); };
  on(ActionToggleRTL, [this] { wb::ToggleTextLayoutDirection(LayoutArea()); });
  wb::ConnectTextLayoutMenu(*TextLayoutMenu, LayoutArea());
  // A tool bar button of the sub-menu opens it when clicked (menus show it as a sub-menu and never trigger it).
  connect(ActionTextLayout, &QAction::triggered, this, [this] { TextLayoutPopup->popup(QCursor::pos()); });
}

// Hands the layout code callbacks rather than values: the preferences are looked up at each use,
// since ActivePrefs can change its answer, and a changed layout is applied to the whole editor
// before the commands are refreshed.
wb::TTextLayoutArea TFrameEditor::LayoutArea() {
  return {[this] { return ActivePrefs(); }, TLayoutPair::Edit, this,
          [this] {
            ApplyPrefs();
            UpdateActions();
          }};
}

void TFrameEditor::ConnectEditorEvents() {
  // The commands' states follow the caret, the selection and the text, gathered into one update per turn of the
  // event loop.
  updateTimer_ = new QTimer(this);
  updateTimer_->setSingleShot(true);
  // A zero interval fires when control returns to the event loop, and starting a running timer
  // merely restarts it. Fifty caret moves made while handling one event thus cost one
  // UpdateActions.
  updateTimer_->setInterval(0);
  connect(updateTimer_, &QTimer::timeout, this, [this] { UpdateActions(); });
  auto later = [this](TVQEditorView&) { updateTimer_->start(); };
  Editor->OnSelectionMoved = later;
  Editor->OnDataChanged = later;
  Editor->OnCaretMoved = [this](TVQEditorView&) {
    // A caret moved by hand starts the editor's incremental search anew.
    if (edsvc::TDMSearch* search = edsvc::FindSearchModule(u"DMSearchEditor")) search->ResetIncrementalSearch();
    updateTimer_->start();
  };
  Editor->OnModeChanged = [this](TVQEditorView&) {
    if (TTarvexPrefs* prefs = ActivePrefs()) prefs->UpdateEditorCaret(*Editor);
  };
}

// Preferences set directly on the panel win; otherwise the search preferences are used if they
// happen to be a TTarvexPrefs. The result can be null, and callers must allow for that.
TTarvexPrefs* TFrameEditor::ActivePrefs() const {
  if (Prefs) return Prefs;
  return HasSearchPrefs() ? dynamic_cast<TTarvexPrefs*>(&SearchPrefs()) : nullptr;
}

int TFrameEditor::DefaultFormat() const {
  const TTarvexPrefs* prefs = ActivePrefs();
  return prefs ? static_cast<int>(prefs->DefaultDataFormat) : static_cast<int>(dfBytes);
}

std::u16string TFrameEditor::DialogStart() const {
  const TTarvexPrefs* prefs = ActivePrefs();
  // An open file's own name is where the dialog starts. Without one, the documents folder is used
  // if the preferences ask for it; otherwise the result is the empty file name.
  if (!FileName().empty() || !prefs || !prefs->UseMyDocsFolder) return FileName();
  return prefs->MyDocsFolder;
}

std::u16string TFrameEditor::FileName() const { return Editor->Core().Data().FileName; }

bool TFrameEditor::Modified() const { return Editor->Core().Data().Modified; }

void TFrameEditor::ShowAndFocus() {
  host_.ShowEditorPanel();
  Editor->setFocus();
}

void TFrameEditor::RequestFocus() {
  QWidget* focus = QApplication::focusWidget();
  // Unlike ShowAndFocus, this is a polite request: it does nothing when the panel is hidden,
  // already holds the focus inside it, or the host objects.
  if (!isVisible() || isAncestorOf(focus) || !host_.MayTakeFocus()) return;
  // A tool bar in use keeps the keyboard.
  for (QWidget* w = focus; w; w = w->parentWidget())
    if (qobject_cast<QToolBar*>(w)) return;
  Editor->setFocus(Qt::OtherFocusReason);
}

// ---- The document.

bool TFrameEditor::CloseFile() {
  // Every path that replaces the document goes through this question first, and false means the
  // caller must stop and leave the document alone.
  TTarvexEditorCore& core = Editor->Core();
  if (core.Data().Size > 0 && Modified()) {
    const std::u16string name = FileName();
    // Yes saves and No discards, while any other answer cancels the close. For an untitled
    // document Yes leads through Save to SaveAs, so cancelling the file dialog also keeps the
    // document open.
    const int answer = host_.AskCanClose(name.empty() ? std::u16string(kEditorUntitledModifiedText)
                                                      : EditorFormatText(kEditorModifiedText, name));
    if (answer == eaYes) {
      // A failed save keeps the document: the user's edits are not thrown away behind their back.
      if (!Save()) return false;
    } else if (answer == eaNo) {
      core.CommitMatchFlags();
    } else {
      return false;
    }
  }
  EmptyDocument();
  return true;
}

void TFrameEditor::EmptyDocument() {
  Editor->CloseFile(static_cast<TVQEditDataFormat>(DefaultFormat()));
  // The recorded steps belong to the text just closed and must not be applied to the next one.
  // Clearing diskKnown_ likewise keeps the old file's status from being compared with a new file.
  Undo->Clear();
  diskKnown_ = false;
  host_.UpdateCaption();
  UpdateActions();
}

bool TFrameEditor::Save() {
  if (FileName().empty()) return SaveAs();
  if (!Editor->Save()) return false;
  // The save has just changed the file's size and time. Without taking the new status,
  // ChangedOnDisk would report the panel's own write, and opening the same file again would reload
  // it.
  RememberDiskState();
  UpdateActions();
  return true;
}

bool TFrameEditor::SaveAs() {
  const std::u16string name = host_.AskSaveFile(DialogStart());
  if (name.empty()) return false;
  if (!Editor->SaveAs(name)) return false;
  // From here FileName() is the name the document was saved under, so the history, the disk status
  // and the caption all refer to the new file.
  FileHistory->Add(FileName());
  RememberDiskState();
  host_.UpdateCaption();
  UpdateActions();
  return true;
}

void TFrameEditor::RememberDiskState() {
  const std::u16string name = FileName();
  // For a document inside a container, the container's status is what gets recorded:
  // "a.zip::b.txt" watches "a.zip". An untitled document or an unreadable status leaves diskKnown_
  // false.
  diskKnown_ = !name.empty() && plat::GetFileStatus(OutermostFile(name), disk_);
}

bool TFrameEditor::ChangedOnDisk() const {
  // An unknown status counts as changed, here and when the file can no longer be queried, so in
  // doubt OpenFile reloads instead of showing stale text.
  if (!diskKnown_) return true;
  plat::TFileStatus now;
  if (!plat::GetFileStatus(OutermostFile(FileName()), now)) return true;
  // Size and time alone would miss a file replaced by another with the same values, which the
  // identity catches. The nanoseconds catch a rewrite within the same second.
  return now.Identity != disk_.Identity || now.Size != disk_.Size || now.LastWrite.tv_sec != disk_.LastWrite.tv_sec ||
         now.LastWrite.tv_nsec != disk_.LastWrite.tv_nsec;
}

bool TFrameEditor::IsOpenFile(const std::u16string& Path) const {
  const std::u16string open = FileName();
  // An untitled document has an empty name, which must not match an empty Path.
  if (open.empty() || Path.empty()) return false;
  if (plat::SameFileName(open, Path)) return true;
  // Another spelling or a link of the same file on disk is the same file.
  return open.find(u"::") == std::u16string::npos && Path.find(u"::") == std::u16string::npos &&
         plat::SameFile(open, Path);
}

bool TFrameEditor::OpenFile(const std::u16string& Name, TResultsFile* ResultsFile) {
  // Opening the file already shown keeps the caret, the undo steps and unsaved edits. If the disk
  // copy changed, the call goes on to a full reload, where CloseFile first asks about the edits.
  if (plat::SameFileName(Name, FileName()) && !ChangedOnDisk()) {
    // Already open: only the record may be new.
    if (ResultsFile && ResultsFile != Editor->Core().ResultsFile()) Editor->SetResultsLink(results_, ResultsFile);
    return true;
  }
  // Waiting comes before CloseFile, so a user who gives up on a missing file still has the current
  // document. The wait is for the container, since a member such as "a.zip::b.txt" has no file of
  // its own.
  const std::u16string outer = OutermostFile(Name);
  if (!panels::WaitWhileMissing(outer, [this](const std::u16string& Text) { return host_.AskRetryMissingFile(Text); }))
    return false;
  // Past this point the old document is gone: if Open throws, the panel ends up empty, not back at
  // the previous file.
  if (!CloseFile()) return false;
  try {
    // The results and the file's record are passed together or not at all; without a record the
    // file opens as a plain document with no matches.
    Editor->Open(Name, ResultsFile ? results_ : nullptr, ResultsFile);
  } catch (const std::exception& e) {
    OpenFailed(Name, plat::Utf8ToUtf16(e.what()));
    return false;
  }
  Opened(Name);
  return true;
}

void TFrameEditor::OpenFailed(const std::u16string& Name, const std::u16string& Reason) {
  // Open may have thrown partway, so the editor is closed again to drop whatever it had loaded.
  // The undo steps and disk status were already reset by the CloseFile that came before.
  Editor->CloseFile(static_cast<TVQEditDataFormat>(DefaultFormat()));
  // The assistant shows rich text: names and reasons are shown as they are, not read as markup.
  host_.ShowAssistantError(kEditorOpenFailedTitle,
                           EditorFormatText(kEditorOpenFailedText, EscapeHTMLText(Name)) + EscapeHTMLText(Reason));
  host_.UpdateCaption();
  UpdateActions();
}

void TFrameEditor::Opened(const std::u16string& Name) {
  // Drops any steps recorded while loading, so undo cannot go back past the freshly opened text.
  Undo->Clear();
  RememberDiskState();
  FileHistory->Add(Name);
  host_.UpdateCaption();
  UpdateActions();
}

// Looks for the file's record in the current selection first, so a file opened by name still shows
// its matches when it has some; a null record opens it plainly.
bool TFrameEditor::OpenPath(const std::u16string& Name) { return OpenFile(Name, RecordInSelection(Name)); }

bool TFrameEditor::OpenResultsFile(TResultsFile& File) { return OpenFile(File.FileName, &File); }

bool TFrameEditor::OpenInEditorPanel(const std::u16string& Name, int64_t Line) {
  if (!OpenPath(Name)) return false;
  // Line counts from 1, and zero or less leaves the caret where it is. So does the absence of a
  // text editor, as lines have no meaning there.
  if (Line > 0)
    if (auto* text = Editor->TextEditor()) {
      int64_t start = 0, end = 0;
      std::u16string para;
      const int count = text->ParaCount();
      text->GetParaText(static_cast<int>(std::min<int64_t>(Line, count) - 1), start, para, false, end);
      text->SetCaretOffset(start);
      text->CenterCaret(false);
    }
  ShowAndFocus();
  return true;
}

void TFrameEditor::ReplaceMatches(bool All, bool Revert) {
  // The same tests drive the enabled states in UpdateActions. Repeating them covers direct calls
  // and a state that has not been refreshed yet.
  if (All ? !Editor->CanReplaceFile() : !Editor->CanReplaceAtCaret()) return;
  Editor->ReplaceMatches(All, Revert);
}

// ---- Settings.

bool TFrameEditor::WordWrap() const { return Editor->WordWrap() != 0; }
bool TFrameEditor::NumberLines() const { return Editor->NumberLines() != numNone; }
bool TFrameEditor::AutoIndent() const { return Editor->Options().Contains(editAutoIndent); }

// The wrap mode, the scroll bars and the check mark change together here, so the command,
// LoadState and ApplyPrefs all use this method instead of setting the editor directly.
void TFrameEditor::SetWordWrap(bool On) {
  // Wrapped text needs no horizontal scrolling.
  Editor->SetWordWrap(On ? -1 : 0);
  Editor->SetScrollBars(On ? ssVertical : ssBoth);
  ActionWordWrap->setChecked(On);
}

void TFrameEditor::SetNumberLines(bool On) {
  Editor->SetNumberLines(On ? numParas : numNone);
  ActionNumberLines->setChecked(On);
}

void TFrameEditor::SetAutoIndent(bool On) {
  // Changes one flag in a copy of the option set and writes the whole set back, so the other
  // editor options survive.
  TVQEditorOptions options = Editor->Options();
  if (On)
    options.Include(editAutoIndent);
  else
    options.Exclude(editAutoIndent);
  Editor->SetOptions(options);
  ActionAutoIndent->setChecked(On);
}

void TFrameEditor::ApplyPrefs() {
  // The preferences set the editor's look; the panel's own three settings stay as the user left them.
  const bool wrap = WordWrap(), numbers = NumberLines(), indent = AutoIndent();
  if (TTarvexPrefs* prefs = ActivePrefs()) {
    TextLayoutMenu->Fill(&prefs->TextLayouts, &prefs->Carets, prefs->EditTextLayout);
    prefs->ApplyEditorPrefs(*Editor);
  }
  Editor->ApplyColors();
  Editor->ApplySyntax(true);
  // These come last because ApplyEditorPrefs may have overwritten them; going through the setters
  // also brings the scroll bars and check marks back in line.
  SetWordWrap(wrap);
  SetNumberLines(numbers);
  SetAutoIndent(indent);
}

void TFrameEditor::LoadState(TMemIniFile& Ini) {
  SetAutoIndent(Ini.ReadBool(kSection, u"AutoIndent", false));
  SetNumberLines(Ini.ReadBool(kSection, u"NumberLines", true));
  SetWordWrap(Ini.ReadBool(kSection, u"WordWrap", false));
  FileHistory->LoadFromIni(Ini, u"EditorHistory");
  Favorites->LoadFromIni(Ini, u"EditorFavorites");
  // Has to follow the loading of the favorites, whose paths it rewrites: those starting with the
  // remembered drive get the current one instead. With no remembered drive they stay as stored.
  if (!RememberedDrive.empty()) Favorites->ReplacePathPrefix(RememberedDrive, AppDrive);
}

void TFrameEditor::SaveState(TMemIniFile& Ini) {
  // The values are read from the editor, not from the check marks, and the keys must match those
  // in LoadState or a setting would fall back to its default at the next start.
  Ini.WriteBool(kSection, u"AutoIndent", AutoIndent());
  Ini.WriteBool(kSection, u"NumberLines", NumberLines());
  Ini.WriteBool(kSection, u"WordWrap", WordWrap());
  FileHistory->SaveToIni(Ini, u"EditorHistory");
  Favorites->SaveToIni(Ini, u"EditorFavorites");
}

// Derives each state afresh from the editor, the results and the preferences, and changes no
// document data, so it can be called after any step and as often as needed.
void TFrameEditor::UpdateActions() {
  TTarvexEditorCore& core = Editor->Core();
  ActionSave->setEnabled(Modified());
  ActionPrint->setEnabled(core.Data().Size > 0);
  Undo->UpdateUndoAction(*ActionUndo);
  Undo->UpdateRedoAction(*ActionRedo);
  // The inner editor can be null, so it is tested before its selection is asked for.
  ActionDelete->setEnabled(Editor->Editor && Editor->Editor->HasSelection());
  ActionWordWrap->setChecked(WordWrap());
  ActionNumberLines->setChecked(NumberLines());
  ActionAutoIndent->setChecked(AutoIndent());
  const bool linked = core.IsLinkedToResults();
  ActionNextMatch->setEnabled(linked);
  ActionPrevMatch->setEnabled(linked);
  TResultsFile* open = core.ResultsFile();
  // Needs a record for the open file and a neighbor in that direction: at the last file Next File
  // is disabled while Previous File can stay enabled.
  ActionNextFile->setEnabled(open && AdjacentFile(*open, false));
  ActionPrevFile->setEnabled(open && AdjacentFile(*open, true));
  const bool atCaret = Editor->CanReplaceAtCaret(), inFile = Editor->CanReplaceFile();
  ActionReplace->setEnabled(atCaret);
  ActionRevert->setEnabled(atCaret);
  ActionReplaceFile->setEnabled(inFile);
  ActionRevertFile->setEnabled(inFile);
  // The same lookup as in the fold handlers, so a fold command is not enabled where its handler
  // would do nothing.
  TVQEditorIDE* ide = Editor->HexEditor() ? nullptr : dynamic_cast<TVQEditorIDE*>(Editor->Editor);
  ActionFold->setEnabled(ide && ide->CanFold());
  ActionUnfold->setEnabled(ide && ide->CanUnfold());
  ActionFoldAll->setEnabled(ide && ide->CanFoldAll());
  ActionUnfoldAll->setEnabled(ide && ide->CanUnfoldAll());
  // Bytes have no reading direction.
  const TTarvexPrefs* prefs = ActivePrefs();
  ActionToggleRTL->setEnabled(!Editor->HexEditor());
  // Without preferences no direction is known, and the mark is cleared just as it is for the hex
  // view.
  ActionToggleRTL->setChecked(!Editor->HexEditor() && prefs && prefs->LayoutRightToLeft(TLayoutPair::Edit));
}
