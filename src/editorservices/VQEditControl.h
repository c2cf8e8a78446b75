// The editor controls that panels and dialogs put on their forms wherever they show or edit text: a folding editor
// window that owns its editor model over one buffer, keeps the display settings as its own properties and passes
// every change on to the model it shows.
//
// TVQCustomEditorControl holds the settings and the key rules of a control in a dialog; TVQHexEditorControl adds
// the choice of the hexadecimal model; TVQFileEditorControl (a file buffer, switchable between text and hex) and
// TVQStringEditorControl (a string buffer, text only) are the controls forms use.
//
// Settings. The control stores every setting and applies it to the shown model when the model is of the kind the
// setting belongs to (a hex model ignores text settings). A text model made later (the switch back from hex) gets
// all of them, so text -> hex -> text shows the text exactly as before.
//
// Switching text <-> hex keeps the buffer, the undo list (emptied: its steps belong to the old model) and the
// caret's distance from the end of the buffer, which absorbs a byte-order mark that the hex view shows and the text
// view hides.
//
// References. The undo list and the carets are QObjects and are dropped when they are destroyed. A colouring parser
// is not a QObject: a parser handed over inside a TSyntaxParserComponent is dropped (from the control and its
// model) just before the component frees it; a bare parser freed first drops out of the control and its models as
// it goes (they are its registered users).
//
// Files: VQEditControl.cpp (the base control and its properties), VQEditControlHex.cpp (the hex control and the
// text/hex switch), VQEditControlFile.cpp (the file and string controls), VQEditControlKeys.cpp (keys).
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "editor/UndoBase.h"
#include "editorviews/VQEditHex.h"
#include "editorviews/VQEditIDE.h"
#include "textbuffer/VQEditDataUnicodeString.h"
#include "textbuffer/VQEditFile.h"

class QKeyEvent;
class TSyntaxParser;
namespace edsvc {
class TOmbrelDropEditor;
}

// A colouring parser owned by a form as a component: its users hear Freeing before the parser is freed, so that
// they can stop using it while it still exists.
class TSyntaxParserComponent : public QObject {
  Q_OBJECT

 public:
  explicit TSyntaxParserComponent(std::unique_ptr<TSyntaxParser> Parser, QObject* Owner = nullptr);
  // Emits Freeing, then frees the parser.
  ~TSyntaxParserComponent() override;

  TSyntaxParser* Parser() const { return parser_.get(); }

 signals:
  void Freeing(TSyntaxParser* Parser);

 private:
  std::unique_ptr<TSyntaxParser> parser_;
};

class TVQCustomEditorControl : public TVQEditorFoldingView {
 public:
  // Called for every key before the control's own rules; Handled consumes the key.
  using TKeyDownEvent = std::function<void(TVQCustomEditorControl& Sender, QKeyEvent& Event, bool& Handled)>;

  explicit TVQCustomEditorControl(QWidget* Parent = nullptr);
  ~TVQCustomEditorControl() override;

  // ---- Properties kept by the control (defaults in the field initialisers).
  bool AllowTypeOver() const { return allowTypeOver_; }
  // False switches a model in overwrite mode back to insert mode (OnModeChanged fires).
  void SetAllowTypeOver(bool Value);
  bool AllowPageBreak() const { return allowPageBreak_; }
  void SetAllowPageBreak(bool Value);
  TNumberLines NumberLines() const { return numberLines_; }
  void SetNumberLines(TNumberLines Value);
  int NumberLinesOffset() const { return numberLinesOffset_; }
  void SetNumberLinesOffset(int Value);
  TVQEditorOptions Options() const { return options_; }
  void SetOptions(TVQEditorOptions Value);
  bool ShowSpaces() const { return showSpaces_; }
  void SetShowSpaces(bool Value);
  TVQEditorLineBreakShow ShowLineBreaks() const { return showLineBreaks_; }
  void SetShowLineBreaks(TVQEditorLineBreakShow Value);
  TVQEditorLineBreakDisplay LineBreakDisplay() const { return lineBreakDisplay_; }
  void SetLineBreakDisplay(TVQEditorLineBreakDisplay Value);
  int WordWrap() const { return wordWrap_; }  // 0 off, -1 at the window's width, n > 0 after n columns
  void SetWordWrap(int Value);
  int WordWrapIndent() const { return wordWrapIndent_; }
  void SetWordWrapIndent(int Value);
  int TabSize() const { return tabSize_; }
  void SetTabSize(int Value);
  bool MatchBrackets() const { return matchBrackets_; }
  void SetMatchBrackets(bool Value);
  // The undo list every model of the control records into (not owned; dropped when destroyed).
  TUndoBase* GetUndo() const { return undo_; }
  void SetUndo(TUndoBase* Value);
  // Tab and Ctrl+Tab: with WantTabs Tab is the editor's and Ctrl+Tab moves the focus; without, the reverse.
  bool WantTabs = true;
  // Enter: with WantReturns a line break; without, Enter is left to the form (its default button) and
  // Shift+Enter or Ctrl+Enter make the line break, Ctrl+Shift+Enter a page break.
  bool WantReturns = true;
  TKeyDownEvent OnKeyDown;

  // ---- Colouring.
  // The parser of the shown model (null when the model colours nothing).
  virtual TSyntaxParser* GetSyntaxParser() const;
  // Stores Parser for the models made later and gives it to the shown model when it is a coloured text model.
  virtual void SetSyntaxParser(TSyntaxParser* Parser);
  // As above with the component's parser; the control lets go of it when the component frees it.
  void SetSyntaxParser(TSyntaxParserComponent* Component);
  // No parser.
  void SetSyntaxParser(std::nullptr_t) { SetSyntaxParser(static_cast<TSyntaxParser*>(nullptr)); }
  // The parser the control keeps (also while a model that cannot use it is shown).
  TSyntaxParser* StoredSyntaxParser() const { return parser_; }
  // A coloured model colours again (Scope as IVQEditorSyntax::RefreshSyntax) and repaints; others: nothing.
  void ResetSyntax(int32_t Scope);

  // ---- The model and the buffer.
  virtual TVQEditorData* GetData() const = 0;
  TVQLinearEditor* LinearEditor() const { return static_cast<TVQLinearEditor*>(Editor); }
  // The shown model as a text model; null when a hex model is shown.
  TVQEditorText* TextEditor() const;

  // Drags the selection through the control's drop editor (the program's drag formats).
  void StartDrag() override;
  // The drag and drop of the control: its drags and the drops it takes.
  edsvc::TOmbrelDropEditor* DropEditor() const { return dropEditor_.get(); }

  // Fired when the control shows another model (text <-> hex, coloured hex on or off) or another document (a file
  // loaded, a text set): whoever kept positions or pointers into the old one lets go of them.
  std::function<void(TVQCustomEditorControl& Sender)> OnModelChanged;
  // Fired by SetReadOnly when the read-only state changes.
  std::function<void(TVQCustomEditorControl& Sender)> OnReadOnlyChanged;
  // The model's read-only state (the models made later take it over), with OnReadOnlyChanged.
  void SetReadOnly(bool Value);

 protected:
  // Makes the model (CreateEditor) and applies the settings to it. The concrete controls call it at the end of
  // their constructors; a descendant that replaces the model's factory uses the deferring constructor of its
  // base and calls it itself.
  void InitControl();
  // Applies every text setting (and the stored parser) to a text model that has no buffer yet.
  void ApplyTextSettings(TVQEditorText& Text);
  // How ReplaceEditor puts an editable buffer into a text format: a leading signature removed (it decides the
  // format), the same and without a signature the format detected from the content, or the bytes read as they are.
  enum class TTextSwitch : uint8_t { Strip, StripOrDetect, AsTheyAre };
  // Shows NewEditor (taken) over the buffer instead of the shown model. An editable buffer whose format differs
  // from Format changes format: to a text format as How says, to bytes with a remembered signature put back. The
  // new model takes the read-only state and options; Prepare runs on it before it gets the buffer. The old model's
  // undo list is emptied and returned, not attached: the caller attaches it once the caret is placed.
  TUndoBase* ReplaceEditor(TVQLinearEditor* NewEditor, TVQEditDataFormat Format, TTextSwitch How,
                           const std::function<void(TVQLinearEditor&)>& Prepare = {});
  // The view's own destruction of the model, for the concrete controls' DestroyEditor.
  void FreeEditor();

  // Tells OnModelChanged.
  void DoModelChanged();
  bool event(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

  // Null again once the parser is freed (the model drops it on its own).
  TSyntaxParserLink parser_{[this] { update(); }};

 private:
  void ParserFreeing(TSyntaxParser* Parser);

  bool allowTypeOver_ = true;
  bool allowPageBreak_ = true;
  TNumberLines numberLines_ = numNone;
  int numberLinesOffset_ = 1;
  TVQEditorOptions options_{editUseTabChars, editCtrlScroll};
  bool showSpaces_ = false;
  TVQEditorLineBreakShow showLineBreaks_ = lbsSelect;
  TVQEditorLineBreakDisplay lineBreakDisplay_ = lbdStyle;
  int wordWrap_ = 0;
  int wordWrapIndent_ = 0;
  int tabSize_ = 8;
  bool matchBrackets_ = false;
  QPointer<TUndoBase> undo_;
  QMetaObject::Connection undoConnection_, parserConnection_;
  std::unique_ptr<edsvc::TOmbrelDropEditor> dropEditor_;
};

// A control that can show a hexadecimal model; the choice between the models belongs to its descendants.
class TVQHexEditorControl : public TVQCustomEditorControl {
 public:
  using TVQCustomEditorControl::SetSyntaxParser;
  using TVQCustomEditorControl::TVQCustomEditorControl;

  // Bytes per row of the hex models (0: as many as fit the width).
  int HexBytesPerRow() const { return hexBytesPerRow_; }
  // The hex model colours its bytes with the stored parser.
  bool UseSyntaxHex() const { return useSyntaxHex_; }
  // The text format the buffer had before the last switch to hex (dfBytes: none yet).
  TVQEditDataFormat RememberedTextFormat() const { return textFormat_; }
  // A hex model is shown.
  bool HexShown() const { return dynamic_cast<TVQEditorHex*>(Editor) != nullptr; }

  TSyntaxParser* GetSyntaxParser() const override;
  void SetSyntaxParser(TSyntaxParser* Parser) override;

 protected:
  // A new hex model for this window: coloured with UseSyntaxHex, else plain.
  virtual TVQEditorHex* CreateHexEditor();
  // A new text model for this window: the coloured text model (descendants make code models).
  virtual TVQEditorText* CreateTextEditor();

  int hexBytesPerRow_ = 0;
  bool useSyntaxHex_ = false;
  TVQEditDataFormat textFormat_ = dfBytes;
};

// The control over a file buffer of its own, shown as text or as bytes.
class TVQFileEditorControl : public TVQHexEditorControl {
 public:
  // LoadFromFile's flags.
  enum TLoadFlag : unsigned { lfLockFile = 1, lfCheckWritable = 2 };

  explicit TVQFileEditorControl(QWidget* Parent = nullptr);
  ~TVQFileEditorControl() override;

  TVQEditorData* GetData() const override { return file_.get(); }
  TVQEditorFile* File() const { return file_.get(); }
  // Opens FileName in the buffer (UTF-8 and UTF-16 detected; while hex is shown, as bytes). Large files stay open
  // and are read on demand. Open errors come from the buffer.
  void LoadFromFile(const std::u16string& FileName, unsigned Flags = 0);

  bool HexEditor() const { return HexShown(); }
  // Switches between the text and the hex model over the same buffer.
  void SetHexEditor(bool Value);
  // While hex is shown the model is replaced at once (caret and selection kept); else at the next switch.
  void SetUseSyntaxHex(bool Value);

 protected:
  struct TDeferEditor {};
  // For descendants with their own model factories: no model yet (they call InitControl).
  TVQFileEditorControl(QWidget* Parent, TDeferEditor);
  TVQViewableEditor* CreateEditor() override;
  void DestroyEditor() override;

 private:
  void SetUp();
  std::unique_ptr<TVQEditorFile> file_;
};

// The control over a string of its own, shown as coloured text.
class TVQStringEditorControl : public TVQCustomEditorControl {
 public:
  explicit TVQStringEditorControl(QWidget* Parent = nullptr);
  ~TVQStringEditorControl() override;

  TVQEditorData* GetData() const override { return string_.get(); }
  std::u16string Text() const { return string_ ? string_->Text() : std::u16string(); }
  void SetText(std::u16string Value);

 protected:
  TVQViewableEditor* CreateEditor() override;
  void DestroyEditor() override;

 private:
  std::unique_ptr<TVQEditorDataUnicodeString> string_;
};

// A file control whose text model is the code editor (folding, bracket matching, column headers): what a panel
// uses that folds its text to the lines holding matches.
class TVQCodeEditorControl : public TVQFileEditorControl {
 public:
  explicit TVQCodeEditorControl(QWidget* Parent = nullptr);
  // The code model; null while bytes are shown.
  TVQEditorIDE* CodeEditor() const { return dynamic_cast<TVQEditorIDE*>(Editor); }

 protected:
  TVQEditorText* CreateTextEditor() override;
};
