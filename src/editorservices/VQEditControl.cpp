// The editor control's settings and its model replacement (see VQEditControl.h).
#include "editorservices/VQEditControl.h"

#include <vector>

#include "editorfeatures/SyntaxParser.h"
#include "editorservices/OmbrelDropEditor.h"
#include "editorservices/SearchControlLink.h"
#include "editorviews/SyntaxBinding.h"
#include "editorviews/VQEditorSyntax.h"
#include "textbuffer/VQEditDataBuffered.h"

// ---- The parser component ----

TSyntaxParserComponent::TSyntaxParserComponent(std::unique_ptr<TSyntaxParser> Parser, QObject* Owner)
    : QObject(Owner), parser_(std::move(Parser)) {}

TSyntaxParserComponent::~TSyntaxParserComponent() {
  // The signal goes out while parser_ still holds the parser, so that a receiver such as
  // ParserFreeing can still detach it from a model.
  if (parser_ != nullptr) emit Freeing(parser_.get());
  parser_.reset();
}

// ---- Construction ----

TVQCustomEditorControl::TVQCustomEditorControl(QWidget* Parent) : TVQEditorFoldingView(Parent) {
  setFocusPolicy(Qt::StrongFocus);
  resize(100, 100);
}

TVQCustomEditorControl::~TVQCustomEditorControl() {
  // A search link restores the control's event hooks as it goes: it must go while the control is whole, not
  // with the other children, which go after the control's own members are destroyed.
  std::vector<edsvc::TSearchControlLink*> links;
  // The links are collected first because deleting a child changes children() during the loop.
  for (QObject* child : children())
    if (auto* link = dynamic_cast<edsvc::TSearchControlLink*>(child)) links.push_back(link);
  for (edsvc::TSearchControlLink* link : links) delete link;
  dropEditor_.reset();  // before the model goes: a drag or drop in progress refers to it
  // Both connections reach into members of this class, and QObject would cut them only in its own
  // destructor, after those members are gone.
  disconnect(undoConnection_);
  disconnect(parserConnection_);
}

// The model must exist before the options and the undo list can be set. A second call keeps the
// drop editor already made.
void TVQCustomEditorControl::InitControl() {
  InitEditor();
  if (!dropEditor_) dropEditor_ = std::make_unique<edsvc::TOmbrelDropEditor>(this);
  if (Editor == nullptr) return;
  Editor->SetOptions(options_);
  Editor->UndoManager = undo_;
}

void TVQCustomEditorControl::FreeEditor() {
  if (Editor == nullptr) return;
  auto* e = LinearEditor();
  // The undo list goes first, since a model clears the list it records into when it is destroyed,
  // and this one is not the model's. The buffer is detached next, before the delete.
  e->UndoManager = nullptr;
  if (e->Data != nullptr) e->SetData(nullptr);
  delete Editor;
  Editor = nullptr;
}

TVQEditorText* TVQCustomEditorControl::TextEditor() const { return dynamic_cast<TVQEditorText*>(Editor); }

void TVQCustomEditorControl::StartDrag() {
  if (dropEditor_)
    dropEditor_->StartDrag();
  else
    TVQEditorView::StartDrag();
}

// ---- Settings ----

void TVQCustomEditorControl::ApplyTextSettings(TVQEditorText& Text) {
  Text.AllowPageBreak = allowPageBreak_;
  if (auto* syntax = dynamic_cast<TVQEditorSyntax*>(&Text)) {
    syntax->SetMatchBrackets(matchBrackets_);
    // A null parser is not passed on, so the new model keeps what it was made with.
    if (parser_ != nullptr) syntax->SetSyntaxParser(parser_);
  }
  Text.NumberLinesOffset = numberLinesOffset_;
  Text.SetNumberLines(numberLines_);
  Text.SetOptions(options_);
  Text.SetTabSize(tabSize_);
  Text.SetWordWrap(wordWrap_, wordWrapIndent_);
  Text.SetLineBreakShow(showLineBreaks_, lineBreakDisplay_);
  Text.SetShowSpaces(showSpaces_);
}

void TVQCustomEditorControl::SetAllowTypeOver(bool Value) {
  if (Value == allowTypeOver_) return;
  allowTypeOver_ = Value;
  // Switching the permission on leaves the model's mode alone; switching it off ends a running
  // overwrite mode.
  if (!Value && Editor != nullptr && Editor->Overwrite) {
    Editor->Overwrite = false;
    DoModeChanged();
  }
}

void TVQCustomEditorControl::SetAllowPageBreak(bool Value) {
  if (Value == allowPageBreak_) return;
  allowPageBreak_ = Value;
  // While another kind of model is shown the value is just stored, and ApplyTextSettings hands it
  // to the next text model. The setters below work the same way.
  if (TVQEditorText* t = TextEditor()) t->AllowPageBreak = Value;
}

void TVQCustomEditorControl::SetNumberLines(TNumberLines Value) {
  if (Value == numberLines_) return;
  numberLines_ = Value;
  if (TVQEditorText* t = TextEditor()) t->SetNumberLines(Value);
}

void TVQCustomEditorControl::SetNumberLinesOffset(int Value) {
  if (Value == numberLinesOffset_) return;
  numberLinesOffset_ = Value;
  if (TVQEditorText* t = TextEditor()) {
    t->NumberLinesOffset = Value;
    // The offset is a plain field of the model, so the repaint has to be asked for here.
    update();
  }
}

void TVQCustomEditorControl::SetOptions(TVQEditorOptions Value) {
  if (Value == options_) return;
  options_ = Value;
  if (TVQEditorText* t = TextEditor()) t->SetOptions(Value);
}

void TVQCustomEditorControl::SetShowSpaces(bool Value) {
  if (Value == showSpaces_) return;
  showSpaces_ = Value;
  if (TVQEditorText* t = TextEditor()) t->SetShowSpaces(Value);
}

void TVQCustomEditorControl::SetShowLineBreaks(TVQEditorLineBreakShow Value) {
  if (Value == showLineBreaks_) return;
  showLineBreaks_ = Value;
  // The model takes both line break settings in one call, so either setter passes the pair.
  if (TVQEditorText* t = TextEditor()) t->SetLineBreakShow(showLineBreaks_, lineBreakDisplay_);
}

void TVQCustomEditorControl::SetLineBreakDisplay(TVQEditorLineBreakDisplay Value) {
  if (Value == lineBreakDisplay_) return;
  lineBreakDisplay_ = Value;
  if (TVQEditorText* t = TextEditor()) t->SetLineBreakShow(showLineBreaks_, lineBreakDisplay_);
}

void TVQCustomEditorControl::SetWordWrap(int Value) {
  if (Value == wordWrap_) return;
  wordWrap_ = Value;
  if (TVQEditorText* t = TextEditor()) t->SetWordWrap(wordWrap_, wordWrapIndent_);
}

void TVQCustomEditorControl::SetWordWrapIndent(int Value) {
  if (Value == wordWrapIndent_) return;
  wordWrapIndent_ = Value;
  TVQEditorText* t = TextEditor();
  // With wrapping off the indent is just stored. For example, an indent of 4 set while wordWrap_
  // is 0 reaches the model when SetWordWrap(-1) later passes -1 and 4 together.
  if (t != nullptr && wordWrap_ != 0) t->SetWordWrap(wordWrap_, wordWrapIndent_);
}

void TVQCustomEditorControl::SetTabSize(int Value) {
  if (Value == tabSize_) return;
  tabSize_ = Value;
  if (TVQEditorText* t = TextEditor()) t->SetTabSize(Value);
}

void TVQCustomEditorControl::SetMatchBrackets(bool Value) {
  if (Value == matchBrackets_) return;
  matchBrackets_ = Value;
  if (auto* s = dynamic_cast<TVQEditorSyntax*>(Editor)) s->SetMatchBrackets(Value);
}

void TVQCustomEditorControl::SetUndo(TUndoBase* Value) {
  if (Value == undo_) return;
  // The former list's destruction must no longer touch the model once another list is set.
  disconnect(undoConnection_);
  undo_ = Value;
  if (Editor != nullptr) Editor->UndoManager = Value;
  if (Value == nullptr) return;
  // The model must not clear a list that is gone (its destructor clears the list it records into).
  undoConnection_ = connect(Value, &QObject::destroyed, this, [this, Value] {
    // Value serves as an address to compare, since the list's own part is already destroyed when
    // this signal comes. A model that records elsewhere by then is left alone; undo_ turns null by
    // itself.
    if (Editor != nullptr && Editor->UndoManager == Value) Editor->UndoManager = nullptr;
  });
}

// ---- Colouring ----

TSyntaxParser* TVQCustomEditorControl::GetSyntaxParser() const {
  // The answer comes from the model, not from parser_, so it is null while a model without
  // colouring is shown even though a parser is stored.
  if (auto* s = dynamic_cast<TVQEditorSyntax*>(Editor)) return s->GetSyntaxParser();
  return nullptr;
}

void TVQCustomEditorControl::SetSyntaxParser(TSyntaxParser* Parser) {
  // Another parser ends the tie to the component that supplied the former one; setting the same
  // parser again keeps it.
  if (Parser != parser_) disconnect(parserConnection_);
  parser_ = Parser;
  if (auto* s = dynamic_cast<TVQEditorSyntax*>(Editor)) {
    s->SetSyntaxParser(Parser);
    update();
  }
}

void TVQCustomEditorControl::SetSyntaxParser(TSyntaxParserComponent* Component) {
  TSyntaxParser* parser = Component != nullptr ? Component->Parser() : nullptr;
  SetSyntaxParser(parser);
  // The call above keeps the connection when the parser is unchanged, so it is cut here to avoid a
  // second one, or one left over for a null component. The new connection comes last because
  // storing a different parser would cut it.
  disconnect(parserConnection_);
  if (Component != nullptr)
    parserConnection_ =
        connect(Component, &TSyntaxParserComponent::Freeing, this, [this](TSyntaxParser* P) { ParserFreeing(P); });
}

void TVQCustomEditorControl::ParserFreeing(TSyntaxParser* Parser) {
  disconnect(parserConnection_);
  // The stored parser may have been replaced since; only the one being freed is dropped.
  if (parser_ == Parser) SetSyntaxParser(nullptr);
  // A model given the parser some other way lets go of it too.
  if (auto* s = dynamic_cast<IVQEditorSyntax*>(Editor); s != nullptr && s->GetSyntaxParser() == Parser)
    s->SetSyntaxParser(nullptr);
}

void TVQCustomEditorControl::ResetSyntax(int32_t Scope) {
  auto* s = dynamic_cast<IVQEditorSyntax*>(Editor);
  if (s == nullptr) return;
  s->RefreshSyntax(true, Scope);
  s->Repaint();
}

// ---- Replacing the model ----

TUndoBase* TVQCustomEditorControl::ReplaceEditor(TVQLinearEditor* NewEditor, TVQEditDataFormat Format, TTextSwitch How,
                                                 const std::function<void(TVQLinearEditor&)>& Prepare) {
  // Ownership is taken at once, so the new model is freed if a later step throws.
  std::unique_ptr<TVQLinearEditor> fresh(NewEditor);
  TVQLinearEditor* old = LinearEditor();
  TVQEditorData* data = GetData();
  TUndoBase* undo = nullptr;
  // The old model lets go of the undo list and the buffer before the buffer changes format, so it
  // neither follows that change nor touches the returned list when it is deleted.
  if (old != nullptr) {
    undo = old->UndoManager;
    if (undo != nullptr) undo->Clear();
    old->UndoManager = nullptr;
    if (old->Data != nullptr) old->SetData(nullptr);
  }
  // Only a buffered buffer in another format is converted. From dfBytes to text with
  // StripOrDetect, for example, a signature is stripped first; if there was none and the buffer is
  // not empty, the content is examined. An empty buffer skips the detection.
  if (auto* b = dynamic_cast<TVQEditorDataBuffered*>(data); b != nullptr && b->DataFormat != Format) {
    if (Format != dfBytes && How == TTextSwitch::AsTheyAre) {
      b->SetFormat(Format);
    } else if (Format != dfBytes) {
      b->StripSignature(Format);
      // A signature decided the format; otherwise the content may.
      if (How == TTextSwitch::StripOrDetect && !b->HasSignature && b->Size > 0) b->DetectFormat(false, true, false);
    } else {
      // The signature goes back in before the format becomes dfBytes, while the buffer is still in
      // its text format.
      b->InsertSignature(true);
      b->SetFormat(dfBytes);
    }
  }
  if (old != nullptr) {
    fresh->ReadOnly = old->ReadOnly;
    fresh->SetOptions(old->Options);
  }
  delete Editor;
  Editor = fresh.release();
  TVQLinearEditor* e = LinearEditor();
  ViewIndex = avMain;
  e->Views[avMain] = this;
  // Prepare runs after the old options were copied, so its own settings win, and before SetData,
  // so they are in place when the model gets its text.
  if (Prepare) Prepare(*e);
  e->SetData(data);
  // Without a window handle there is nothing to measure or show yet, so the layout steps are
  // skipped.
  if (HandleAllocated()) {
    UpdateTextRect();
    e->LayoutChanged();
    e->UpdateVisibleLines(avMain);
    e->ResumeBackgroundLayout();
  }
  // A handler sees the new model with its buffer, but the undo list is attached by the caller only
  // after this function returns.
  DoModelChanged();
  return undo;
}

void TVQCustomEditorControl::DoModelChanged() {
  if (OnModelChanged) OnModelChanged(*this);
}

void TVQCustomEditorControl::SetReadOnly(bool Value) {
  // Without a model, or with the state unchanged, nothing is set and no event is fired.
  if (Editor == nullptr || Editor->GetReadOnly() == Value) return;
  TVQEditorView::SetReadOnly(Value);
  if (OnReadOnlyChanged) OnReadOnlyChanged(*this);
}
