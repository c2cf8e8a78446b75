// The file and string controls: their buffers and models (see VQEditControl.h).
#include "editorservices/VQEditControl.h"
#include "editorviews/VQEditorSyntax.h"

// ---- The file control ----

TVQFileEditorControl::TVQFileEditorControl(QWidget* Parent) : TVQHexEditorControl(Parent) {
  SetUp();
  InitControl();
}

TVQFileEditorControl::TVQFileEditorControl(QWidget* Parent, TDeferEditor) : TVQHexEditorControl(Parent) { SetUp(); }

TVQFileEditorControl::~TVQFileEditorControl() { DestroyEditor(); }

void TVQFileEditorControl::SetUp() {
  SetBorderStyle(bsSingle);
  setCursor(EditorCursor(crIBeam));
}

TVQViewableEditor* TVQFileEditorControl::CreateEditor() {
  TVQEditorText* text = CreateTextEditor();
  ApplyTextSettings(*text);
  if (file_ == nullptr) {
    file_ = std::make_unique<TVQEditorFile>();
    file_->NewFile(dfUtf16LE);
  }
  text->SetData(file_.get());
  return text;
}

void TVQFileEditorControl::DestroyEditor() {
  FreeEditor();
  file_.reset();
}

void TVQFileEditorControl::LoadFromFile(const std::u16string& FileName, unsigned Flags) {
  if (file_ == nullptr) return;
  const bool lock = (Flags & lfLockFile) != 0, check = (Flags & lfCheckWritable) != 0;
  // Large files stay open and are read where they are shown, so opening one costs the same at any size.
  if (HexShown()) {
    // The bytes as they are; the next switch to text finds the format from their content.
    file_->OpenFileAs(FileName, true, lock, check, dfBytes);
    textFormat_ = dfBytes;
  } else {
    file_->OpenFile(FileName, true, lock, check);
  }
  DoModelChanged();
}

// ---- The string control ----

TVQStringEditorControl::TVQStringEditorControl(QWidget* Parent) : TVQCustomEditorControl(Parent) {
  SetBorderStyle(bsSingle);
  setCursor(EditorCursor(crIBeam));
  InitControl();
}

TVQStringEditorControl::~TVQStringEditorControl() { DestroyEditor(); }

TVQViewableEditor* TVQStringEditorControl::CreateEditor() {
  auto* text = new TVQEditorSyntax(this);
  ApplyTextSettings(*text);
  if (string_ == nullptr) string_ = std::make_unique<TVQEditorDataUnicodeString>();
  text->SetData(string_.get());
  return text;
}

void TVQStringEditorControl::DestroyEditor() {
  FreeEditor();
  string_.reset();
}

void TVQStringEditorControl::SetText(std::u16string Value) {
  if (string_ != nullptr) string_->SetText(std::move(Value));
  DoModelChanged();
}

TVQCodeEditorControl::TVQCodeEditorControl(QWidget* Parent) : TVQFileEditorControl(Parent, TDeferEditor{}) {
  InitControl();
}

TVQEditorText* TVQCodeEditorControl::CreateTextEditor() { return new TVQEditorIDE(this); }
