// The text layout sub-menu (see TextLayoutMenu.h).
#include "editorservices/TextLayoutMenu.h"

#include <QAction>
#include <QActionGroup>

#include "editor/VQEditView.h"
#include "editorservices/CaretConfig.h"
#include "editorservices/ServiceHelpers.h"
#include "editorservices/TextLayoutApply.h"
#include "editorservices/TextLayoutConfig.h"

namespace edsvc {

TTextLayoutMenu::TTextLayoutMenu(QObject* Parent) : QObject(Parent) {}

TTextLayoutMenu::~TTextLayoutMenu() { RemoveOwnEntries(); }

// Entries that the menu or other code has already deleted read as null in own_ and are skipped, so
// nothing is deleted twice.
void TTextLayoutMenu::RemoveOwnEntries() {
  for (const QPointer<QAction>& a : own_) {
    if (!a) continue;
    if (menu_) menu_->removeAction(a);
    delete a.data();
  }
  own_.clear();
  delete group_;
  group_ = nullptr;
}

void TTextLayoutMenu::SetMenu(QMenu* Menu) {
  // Attaching the same menu again keeps its entries. Otherwise the old entries go while menu_
  // still names the former menu.
  if (menu_ == Menu) return;
  RemoveOwnEntries();
  menu_ = Menu;
  if (menu_) menu_->clear();
}

// Without a menu the lists are kept but Selected is not, and SetMenu does not rebuild, so Fill has
// to be called after a menu is attached.
void TTextLayoutMenu::Fill(const TTextLayoutConfigList* Layouts, const TCaretConfigList* Carets, int Selected) {
  layouts_ = Layouts;
  carets_ = Carets;
  if (menu_) Rebuild(Selected);
}

void TTextLayoutMenu::Rebuild(int Selected) {
  RemoveOwnEntries();
  // Every entry of the menu goes, not only the component's: the sub-menu is the component's alone.
  menu_->clear();
  group_ = new QActionGroup(this);
  group_->setExclusive(true);
  auto add = [&](const QString& Caption, const std::u16string& Hint) {
    QAction* a = new QAction(Caption, menu_);
    a->setToolTip(ToQ(Hint));
    a->setStatusTip(ToQ(Hint));
    a->setProperty("HelpContext", HelpContext);
    menu_->addAction(a);
    own_.emplace_back(a);
    return a;
  };
  // A null list counts as empty: the menu then holds just the separator and the configuration
  // entry.
  const int count = layouts_ != nullptr ? layouts_->Count() : 0;
  for (int i = 0; i < count; ++i) {
    QAction* a = add(ToQ(layouts_->Name(i)), HintSelect);
    a->setCheckable(true);
    a->setChecked(i == Selected);
    a->setData(i);
    group_->addAction(a);
    // OnSelect is looked up when the entry is chosen, so a handler set after the rebuild still
    // takes effect. The index dates from the rebuild; LayoutClick checks it again because the list
    // may have become shorter.
    connect(a, &QAction::triggered, this, [this, i] {
      if (OnSelect)
        OnSelect(*this, i);
      else
        LayoutClick(i);
    });
  }
  // The separator is recorded too, so that RemoveOwnEntries takes it out with the rest.
  own_.emplace_back(menu_->addSeparator());
  QAction* config = add(ToQ(CaptionConfig), HintConfig);
  if (Images != nullptr && ImageIndex >= 0 && ImageIndex < static_cast<int>(Images->size()))
    config->setIcon((*Images)[static_cast<size_t>(ImageIndex)]);
  connect(config, &QAction::triggered, this, [this] {
    if (OnConfig) OnConfig(*this);
  });
}

void TTextLayoutMenu::LayoutClick(int Index) {
  if (!Editor || layouts_ == nullptr || Index < 0 || Index >= layouts_->Count()) return;
  ApplyTextLayout(layouts_->Config(Index), *Editor, carets_);
}

}  // namespace edsvc
