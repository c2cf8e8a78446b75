// Ties an editor control to a search module, so that the module's commands work on the control: the quick search
// of a panel's editor.
//
// The link makes the control the module's search target when it is made and whenever the control gets the focus
// (several controls may share one module; the one the user works in is searched). While the control is the
// target:
// - the module's actions follow the control: their enabled and checked states are updated when its selection,
//   its read-only state, its shown model (text or hex) or its document changes;
// - a caret move the search did not make forgets the incremental search (the texts tried and where it began), so
//   that typing on after moving searches from the new place;
// - a model that went away ends the module's search in progress (its range pointed into that model);
// - errors of the module's commands (a regular expression that does not compile) are shown by MsgError over the
//   control's window.
// The module's instant-search actions are added to the control, so their shortcuts (Ctrl+Alt+Down and Up) work
// while its window is active. A search combo box, when the panel has one, sets the module's search text on every
// edit and runs Find Next on Enter (not while the incremental search is on: it already shows the match); a
// replacement combo box sets the replacement text.
//
// The link keeps the control's own event handlers: it calls those that were set before it, and puts them back
// when it goes. It goes with the control (it is its child) or earlier; the module may go first.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <string_view>

#include "editor/VQEditorWindow.h"
#include "editorservices/DMSearch.h"

class QComboBox;
class TMemIniFile;
class TVQCustomEditorControl;

namespace edsvc {

class TSearchControlLink : public QObject {
 public:
  // Links Control to Module (the link is a child of Control and goes with it).
  TSearchControlLink(TDMSearch& Module, TVQCustomEditorControl& Control);
  // Links Control to the module of that name (FindSearchModule); no module of that name: an inert link.
  TSearchControlLink(std::u16string_view ModuleName, TVQCustomEditorControl& Control);
  ~TSearchControlLink() override;

  TDMSearch* Module() const { return module_.data(); }
  // The control is the module's search target now.
  bool Active() const;
  // Makes the control the module's search target (also done when the control gets the focus).
  void Activate();

  // Every edit of Combo's text sets the module's search text; Enter runs Find Next unless the incremental search
  // is on. The combo shows the module's search text now.
  void BindSearchCombo(QComboBox* Combo);
  // Every edit of Combo's text sets the module's replacement text; the combo shows it now.
  void BindReplaceCombo(QComboBox* Combo);

  // Shows errors of the module's commands while the control is the target (a message box until replaced).
  std::unique_ptr<IMessenger> MsgError;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Attach();
  void Detach();
  // The control's model or document changed: a search in progress ends, the actions follow.
  void ModelChanged();

  QPointer<TDMSearch> module_;
  QPointer<TVQCustomEditorControl> control_;
  std::shared_ptr<ISearchTarget> target_;
  QPointer<QComboBox> searchCombo_, replaceCombo_;
  // The control's handlers from before the link.
  TVQEditorView::TNotifyEvent prevCaretMoved_, prevSelectionMoved_;
  std::function<void(TVQCustomEditorControl&)> prevModelChanged_, prevReadOnlyChanged_;
};

// The settings file's sections of the panels' search modules.
inline constexpr std::u16string_view kSearchEditorSection = u"SearchEditor";
inline constexpr std::u16string_view kSearchResultsSection = u"SearchResults";

// Loads "DMSearchEditor" from "SearchEditor" and "DMSearchResults" from "SearchResults" (the base module keeps
// nothing); a module not made yet is left out.
void LoadSearchModules(TMemIniFile& Ini);
// Saves them there, with their histories.
void SaveSearchModules(TMemIniFile& Ini);

}  // namespace edsvc
