// The link between an editor control and a search module (see SearchControlLink.h).
#include "editorservices/SearchControlLink.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>

#include "editorservices/DMSearchModules.h"
#include "editorservices/VQEditControl.h"
#include "text/MemIniFile.h"

namespace edsvc {

TSearchControlLink::TSearchControlLink(TDMSearch& Module, TVQCustomEditorControl& Control)
    : QObject(&Control), module_(&Module), control_(&Control) {
  MsgError = MakeMessenger(QStringLiteral("Search"), false, &Control);
  Attach();
}

TSearchControlLink::TSearchControlLink(std::u16string_view ModuleName, TVQCustomEditorControl& Control)
    : QObject(&Control), module_(FindSearchModule(ModuleName)), control_(&Control) {
  MsgError = MakeMessenger(QStringLiteral("Search"), false, &Control);
  Attach();
}

TSearchControlLink::~TSearchControlLink() { Detach(); }

bool TSearchControlLink::Active() const { return module_ && target_ && module_->View() == target_.get(); }

void TSearchControlLink::Attach() {
  if (!module_ || !control_) return;
  TVQCustomEditorControl& c = *control_;
  // The control decides which of its models it shows; the module asks it at every command.
  QPointer<TVQCustomEditorControl> weak(&c);
  target_ = std::make_shared<TViewSearchTarget>([weak]() -> TVQEditorView* { return weak.data(); });

  prevCaretMoved_ = c.OnCaretMoved;
  c.OnCaretMoved = [this](TVQEditorView& Sender) {
    if (prevCaretMoved_) prevCaretMoved_(Sender);
    // The incremental step marks its own moves (InIncremental), and the module ignores the reset then.
    if (Active()) module_->ResetIncrementalSearch();
  };
  prevSelectionMoved_ = c.OnSelectionMoved;
  c.OnSelectionMoved = [this](TVQEditorView& Sender) {
    if (prevSelectionMoved_) prevSelectionMoved_(Sender);
    if (Active()) module_->UpdateActions();
  };
  prevModelChanged_ = c.OnModelChanged;
  c.OnModelChanged = [this](TVQCustomEditorControl& Sender) {
    if (prevModelChanged_) prevModelChanged_(Sender);
    ModelChanged();
  };
  prevReadOnlyChanged_ = c.OnReadOnlyChanged;
  c.OnReadOnlyChanged = [this](TVQCustomEditorControl& Sender) {
    if (prevReadOnlyChanged_) prevReadOnlyChanged_(Sender);
    if (Active()) module_->UpdateActions();
  };
  // Instant search has shortcuts: they work wherever the control's window is active.
  c.addAction(module_->ActionInstantNext);
  c.addAction(module_->ActionInstantPrev);
  c.installEventFilter(this);
  Activate();
}

void TSearchControlLink::Detach() {
  if (control_) {
    TVQCustomEditorControl& c = *control_;
    c.removeEventFilter(this);
    c.OnCaretMoved = std::move(prevCaretMoved_);
    c.OnSelectionMoved = std::move(prevSelectionMoved_);
    c.OnModelChanged = std::move(prevModelChanged_);
    c.OnReadOnlyChanged = std::move(prevReadOnlyChanged_);
    if (module_) {
      c.removeAction(module_->ActionInstantNext);
      c.removeAction(module_->ActionInstantPrev);
    }
  }
  if (Active()) {
    // The module must not keep a range into a model that is about to go.
    module_->ShownEditorChanged();
    module_->SetView(nullptr);
    module_->OnError = nullptr;
  }
  target_.reset();
}

void TSearchControlLink::Activate() {
  if (!module_ || !target_) return;
  if (!Active()) {
    // A range or an incremental search of another control means nothing here; that control gets its own folding
    // back.
    module_->ShownEditorChanged();
    module_->SetView(target_);
  }
  module_->OnError = [this](const std::exception& Error) {
    if (MsgError) MsgError->ExecuteMessage(QString::fromUtf8(Error.what()).toStdU16String());
  };
  module_->UpdateActions();
}

void TSearchControlLink::ModelChanged() {
  if (Active()) module_->ShownEditorChanged();
}

bool TSearchControlLink::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == control_ && Event->type() == QEvent::FocusIn) Activate();
  return QObject::eventFilter(Watched, Event);
}

void TSearchControlLink::BindSearchCombo(QComboBox* Combo) {
  if (searchCombo_) searchCombo_->disconnect(this);
  searchCombo_ = Combo;
  if (!Combo || !module_) return;
  Combo->setEditable(true);
  Combo->setEditText(QString::fromStdU16String(module_->SearchText));
  // Typed text only: filling the combo from the module must not set the text back.
  connect(Combo->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& Text) {
    if (!module_) return;
    Activate();
    module_->SetSearchText(Text.toStdU16String());
  });
  connect(Combo->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    if (!module_ || module_->Incremental) return;
    Activate();
    module_->ActionFindNext->trigger();
  });
}

void TSearchControlLink::BindReplaceCombo(QComboBox* Combo) {
  if (replaceCombo_) replaceCombo_->disconnect(this);
  replaceCombo_ = Combo;
  if (!Combo || !module_) return;
  Combo->setEditable(true);
  Combo->setEditText(QString::fromStdU16String(module_->ReplacementText));
  connect(Combo->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& Text) {
    if (module_) module_->SetReplacementText(Text.toStdU16String());
  });
}

void LoadSearchModules(TMemIniFile& Ini) {
  if (TDMSearch* m = FindSearchModule(u"DMSearchEditor")) m->LoadFromIni(Ini, std::u16string(kSearchEditorSection));
  if (TDMSearch* m = FindSearchModule(u"DMSearchResults")) m->LoadFromIni(Ini, std::u16string(kSearchResultsSection));
}

void SaveSearchModules(TMemIniFile& Ini) {
  if (TDMSearch* m = FindSearchModule(u"DMSearchEditor")) m->SaveToIni(Ini, std::u16string(kSearchEditorSection), true);
  if (TDMSearch* m = FindSearchModule(u"DMSearchResults"))
    m->SaveToIni(Ini, std::u16string(kSearchResultsSection), true);
}

}  // namespace edsvc
