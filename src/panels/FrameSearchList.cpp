// The term list of a part editor (see FrameSearchList.h).
#include "panels/FrameSearchList.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <utility>

#include "editorservices/ClipboardExt.h"
#include "editorservices/QtText.h"
#include "model/TarvexActionPart.h"
#include "platform/strings.h"
#include "windowbase/ActionHints.h"

namespace panels {

namespace {

using edsvc::ToQ;

// Shows the search terms of one action part as a checkable list and edits them in place. A term is
// not an object in the part but one index across parallel arrays, with one set for texts and one
// for bytes, and Bytes() picks the set in use. Commands that add, delete or move terms change the
// arrays and current_, then call Refresh to rebuild the rows from them. While updating_ is set,
// the signals that such rebuilding causes are not taken for user input. Commands that replace the
// whole part report through OnPartAssigned and leave the refresh to its receiver.
edsvc::TClipFormat ItemFormat(bool Bytes) {
  return Bytes ? edsvc::TClipFormat::SearchListItemBytes : edsvc::TClipFormat::SearchListItemText;
}

// The keypad flag is ignored, but Ctrl together with Shift or Alt does not count.
bool CtrlOnly(Qt::KeyboardModifiers M) { return (M & ~Qt::KeypadModifier) == Qt::ControlModifier; }

// Applies F to every parallel array of the list in use, so that they always change together.
template <class TFunc>
void ForEachArray(TTarvexActionPart& P, bool Bytes, TFunc&& F) {
  // The sets differ in size: only texts have formulas. A new array has to be added here and also
  // in TermAt, InsertTerm and Refresh, or the indices of one term drift apart.
  if (Bytes) {
    F(P.BytesEnabled), F(P.BytesLabels), F(P.SearchBytesList), F(P.ReplaceBytesList);
  } else {
    F(P.TextEnabled), F(P.TextLabels), F(P.SearchTexts), F(P.ReplaceTexts), F(P.Formulas);
  }
}

}  // namespace

TFrameSearchList::TFrameSearchList(QWidget* Parent) : QWidget(Parent) {
  BuildControls();
  BuildActions();
  // Needs the actions that BuildActions made, as do the tool bar and the popup menu below.
  SetActionHints();
  for (QAction* a : {ActUp, ActDown, ActAdd, ActDel}) ToolBar->addAction(a);
  ToolBar->addSeparator();
  for (QAction* a : {ActLibrary, ActLibraryUse}) ToolBar->addAction(a);
  SetLargeIcons(false);
  BuildListPopup();
  // Both signals are needed: a click on the row that is already current sends only itemClicked,
  // and moving with the arrow keys sends only currentRowChanged.
  QObject::connect(List, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { ListClick(); });
  QObject::connect(List, &QListWidget::currentRowChanged, this, [this](int) {
    if (!updating_) ListClick();
  });
  QObject::connect(List, &QListWidget::itemChanged, this, [this](QListWidgetItem* I) { ListClickCheck(I); });
  QObject::connect(EditCaption, &QLineEdit::textChanged, this, [this] { EditCaptionChange(); });
  UpdateActions();
}

void TFrameSearchList::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  List = new QListWidget(this);
  List->setObjectName("List");
  // One line per term: the view need not measure every line again when one caption changes.
  List->setUniformItemSizes(true);
  EditCaption = new QLineEdit(this);
  EditCaption->setObjectName("EditCaption");
  EditCaption->setPlaceholderText("Label of the term");
  layout->addWidget(ToolBar);
  layout->addWidget(List, 1);
  layout->addWidget(EditCaption);
}

int TFrameSearchList::ToolBarHeight() const { return ToolBar->sizeHint().height(); }

void TFrameSearchList::BuildActions() {
  QStyle* st = style();
  auto make = [&](const char* Name, const QString& Text, QStyle::StandardPixmap Icon, const QKeySequence& Key,
                  auto&& Run) {
    auto* a = new QAction(st->standardIcon(Icon), Text, this);
    a->setObjectName(Name);
    if (!Key.isEmpty()) {
      a->setShortcut(Key);
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    QObject::connect(a, &QAction::triggered, this, std::forward<decltype(Run)>(Run));
    // Adding the action to the widget puts it in actions(), the list that SetActionHints passes
    // on.
    addAction(a);
    return a;
  };
  // The triggered signal does not carry modifier keys, so they are read from the keyboard state
  // when the command runs.
  auto mods = [] { return QGuiApplication::keyboardModifiers(); };
  ActUp = make("ActionUp", "Move term up", QStyle::SP_ArrowUp, {}, [this] { ActionUp(); });
  ActDown = make("ActionDown", "Move term down", QStyle::SP_ArrowDown, {}, [this] { ActionDown(); });
  ActAdd = make("ActionAdd", "Add term (Ctrl: duplicate)", QStyle::SP_FileDialogNewFolder, {},
                [this, mods] { ActionAdd(mods()); });
  ActDel = make("ActionDel", "Delete term", QStyle::SP_TrashIcon, {}, [this] { ActionDel(); });
  ActCut = make("ActionCut", "Cut term", QStyle::SP_DialogDiscardButton, {}, [this] { ActionCut(); });
  ActCopy = make("ActionCopy", "Copy term (Ctrl: the whole list)", QStyle::SP_FileIcon, {},
                 [this, mods] { ActionCopy(mods()); });
  ActPaste = make("ActionPaste", "Paste term (Ctrl: the whole list)", QStyle::SP_DialogOpenButton, {},
                  [this, mods] { ActionPaste(mods()); });
  ActCheckAll = make("ActionCheckAll", "Check all terms", QStyle::SP_DialogYesButton, {}, [this] { ActionCheckAll(); });
  ActUncheckAll =
      make("ActionUncheckAll", "Uncheck all terms", QStyle::SP_DialogNoButton, {}, [this] { ActionUncheckAll(); });
  ActLibrary =
      make("ActionLibrary", "Add the terms to the library", QStyle::SP_DirHomeIcon, {}, [this] { ActionLibrary(); });
  ActLibraryUse = make("ActionLibraryUse", "Use the terms of the library item", QStyle::SP_DirOpenIcon, {},
                       [this] { ActionLibraryUse(); });
}

void TFrameSearchList::SetActionHints() {
  // The long hints the assistant shows for the commands.
  const std::pair<QAction*, const char*> hints[] = {
      {ActUp, "Move term up|Moves the selected term one place up: terms are searched for in the order of the list."},
      {ActDown, "Move term down|Moves the selected term one place down."},
      {ActAdd,
       "Add term (Ctrl: duplicate)|Adds an empty term after the selected one.  Hold Ctrl to add a copy of the selected "
       "term."},
      {ActDel, "Delete term|Deletes the selected term.  The list always keeps at least one term."},
      {ActCut, "Cut term|Copies the selected term to the clipboard and deletes it from the list."},
      {ActCopy,
       "Copy term (Ctrl: the whole list)|Copies the selected term to the clipboard.  Hold Ctrl to copy the whole part "
       "with all its "
       "terms."},
      {ActPaste,
       "Paste term (Ctrl: the whole list)|Inserts the term on the clipboard before the selected one.  Hold Ctrl to "
       "paste a whole "
       "part, replacing the terms of this one."},
      {ActCheckAll, "Check all terms|Turns every term of the list on, so that all of them are searched for."},
      {ActUncheckAll,
       "Uncheck all terms|Turns every term of the list off.  Terms that are off are kept but not "
       "searched for."},
      {ActLibrary, "Add the terms to the library|Stores this part with all its terms as an item of the library."},
      {ActLibraryUse,
       "Use the terms of the library item|Replaces the terms of this part by those of the item "
       "selected in the library."}};
  for (const auto& [action, hint] : hints) action->setStatusTip(QString::fromUtf8(hint));
  wb::PrepareActionHints(actions());
}

void TFrameSearchList::BuildListPopup() {
  ListPopup = new QMenu(this);
  ListPopup->addActions({ActUp, ActDown});
  ListPopup->addSeparator();
  ListPopup->addActions({ActAdd, ActDel});
  ListPopup->addSeparator();
  ListPopup->addActions({ActCut, ActCopy, ActPaste});
  ListPopup->addSeparator();
  ListPopup->addActions({ActCheckAll, ActUncheckAll});
  List->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(List, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
    // Another program may have changed the clipboard since the last update, so the commands are
    // enabled anew just before the menu opens.
    UpdateActions();
    // For a scrolling view Qt gives this point relative to the viewport, not to the list's outer
    // frame.
    ListPopup->popup(List->viewport()->mapToGlobal(P));
  });
}

TFrameSearchList::~TFrameSearchList() = default;

// Only stores the pointer and goes back to the first term. The rows still show the former part
// until Refresh runs, and the part must stay alive as long as it is set here.
void TFrameSearchList::SetPart(TTarvexActionPart* Part) {
  part_ = Part;
  current_ = 0;
}

void TFrameSearchList::SetLibrary(TSearchListLibrary* Library) {
  library_ = Library;
  UpdateActions();
}

void TFrameSearchList::SetLargeIcons(bool Large) {
  const int px = Large ? 24 : 16;
  ToolBar->setIconSize(QSize(px, px));
}

void TFrameSearchList::resizeEvent(QResizeEvent* Event) { QWidget::resizeEvent(Event); }

bool TFrameSearchList::Bytes() const { return part_ != nullptr && part_->SearchType == stHexList; }

// The length of the search array stands for all the arrays of its set. This holds once Refresh has
// matched their lengths.
int TFrameSearchList::TermCount() const {
  if (part_ == nullptr) return 0;
  return static_cast<int>(Bytes() ? part_->SearchBytesList.size() : part_->SearchTexts.size());
}

// Returns a copy, so it stays valid when the arrays change afterwards. The index is not checked: a
// part must be set and Index must be below TermCount().
TSearchListTerm TFrameSearchList::TermAt(int Index) const {
  TSearchListTerm t;
  const auto i = static_cast<size_t>(Index);
  if (Bytes()) {
    t.Enabled = part_->BytesEnabled[i], t.Label = part_->BytesLabels[i];
    t.SearchBytes = part_->SearchBytesList[i], t.ReplaceBytes = part_->ReplaceBytesList[i];
  } else {
    t.Enabled = part_->TextEnabled[i], t.Label = part_->TextLabels[i];
    t.SearchText = part_->SearchTexts[i], t.ReplaceText = part_->ReplaceTexts[i], t.Formula = part_->Formulas[i];
  }
  return t;
}

// Index may run from 0 to TermCount(), where the last value appends. Each array takes a different
// field of the term, so this cannot go through ForEachArray.
void TFrameSearchList::InsertTerm(int Index, const TSearchListTerm& T) {
  const auto i = static_cast<ptrdiff_t>(Index);
  TTarvexActionPart& p = *part_;
  if (Bytes()) {
    p.BytesEnabled.insert(p.BytesEnabled.begin() + i, T.Enabled);
    p.BytesLabels.insert(p.BytesLabels.begin() + i, T.Label);
    p.SearchBytesList.insert(p.SearchBytesList.begin() + i, T.SearchBytes);
    p.ReplaceBytesList.insert(p.ReplaceBytesList.begin() + i, T.ReplaceBytes);
  } else {
    p.TextEnabled.insert(p.TextEnabled.begin() + i, T.Enabled);
    p.TextLabels.insert(p.TextLabels.begin() + i, T.Label);
    p.SearchTexts.insert(p.SearchTexts.begin() + i, T.SearchText);
    p.ReplaceTexts.insert(p.ReplaceTexts.begin() + i, T.ReplaceText);
    p.Formulas.insert(p.Formulas.begin() + i, T.Formula);
  }
}

void TFrameSearchList::RemoveTerm(int Index) {
  ForEachArray(*part_, Bytes(), [&](auto& V) { V.erase(V.begin() + Index); });
}

void TFrameSearchList::SwapTerms(int A, int B) {
  ForEachArray(*part_, Bytes(), [&](auto& V) {
    auto a = V[static_cast<size_t>(A)];
    V[static_cast<size_t>(A)] = V[static_cast<size_t>(B)];
    V[static_cast<size_t>(B)] = a;
  });
}

// The number counts from 1 and an empty label gives way to a preview of the term: index 2 without
// a label shows "3: " and the preview. The number depends on the position, so inserting or
// deleting a term changes the lines below it too.
std::u16string TFrameSearchList::LineText(int Index) const {
  const auto i = static_cast<size_t>(Index);
  const std::u16string& label = Bytes() ? part_->BytesLabels[i] : part_->TextLabels[i];
  const std::u16string caption = !label.empty() ? label
                                 : Bytes()      ? BytesPreview(part_->SearchBytesList[i])
                                                : TextPreview(part_->SearchTexts[i]);
  return plat::Utf8ToUtf16(std::to_string(Index + 1)) + u": " + caption;
}

void TFrameSearchList::Refresh() {
  // Clearing the list, setting check states and filling the label box all send signals. Unguarded,
  // they would reach ListClick, ListClickCheck and EditCaptionChange while rows and arrays do not
  // match.
  updating_ = true;
  List->clear();
  if (part_ != nullptr) {
    // Arrays read from a file may differ in length; the list works on parallel arrays only.
    part_->MatchListLengths();
    // Missing flags are filled in as on and missing labels as empty: one flag beside three texts
    // becomes three flags, the two new ones true. Surplus entries are cut off.
    part_->TextEnabled.resize(part_->SearchTexts.size(), true);
    part_->TextLabels.resize(part_->SearchTexts.size());
    part_->BytesEnabled.resize(part_->SearchBytesList.size(), true);
    part_->BytesLabels.resize(part_->SearchBytesList.size());
    // The list keeps at least one term, so showing an empty part adds a blank term to the part
    // itself. This comes after the lengths are matched, because InsertTerm puts one entry into
    // each array.
    if (TermCount() == 0) InsertTerm(0, TSearchListTerm{});
    const auto& enabled = Bytes() ? part_->BytesEnabled : part_->TextEnabled;
    for (int i = 0; i < TermCount(); ++i) {
      auto* item = new QListWidgetItem(ToQ(LineText(i)), List);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(enabled[static_cast<size_t>(i)] ? Qt::Checked : Qt::Unchecked);
    }
    // Keeps the selection on a row that exists: current_ 4 with three rows becomes 2.
    if (current_ >= List->count()) current_ = List->count() - 1;
    if (current_ < 0) current_ = 0;
    List->setCurrentRow(current_);
    EditCaption->setText(ToQ(Bytes() ? part_->BytesLabels[static_cast<size_t>(current_)]
                                     : part_->TextLabels[static_cast<size_t>(current_)]));
  }
  updating_ = false;
  // Comes last because it works from the number of rows and from current_.
  UpdateActions();
}

void TFrameSearchList::UpdateLine(int Index) {
  // Rows and arrays can differ in number between SetPart and Refresh, so the index is checked
  // against both.
  if (part_ == nullptr || Index < 0 || Index >= List->count() || Index >= TermCount()) return;
  // The former value is put back rather than false, so that a caller that has set updating_ itself
  // stays guarded.
  const bool was = std::exchange(updating_, true);
  List->item(Index)->setText(ToQ(LineText(Index)));
  updating_ = was;
}

void TFrameSearchList::SetCurrent(int Index) {
  if (List->count() == 0) return;
  List->setCurrentRow(std::clamp(Index, 0, List->count() - 1));
  // Called directly as well, because setCurrentRow sends no signal when the row is already
  // current.
  ListClick();
}

void TFrameSearchList::UpdateActions() {
  const int n = List->count();
  ActUp->setEnabled(current_ > 0);
  ActDown->setEnabled(current_ < n - 1);
  // The last term can be neither deleted nor cut; ActionDel and ActionCut check the same limit
  // themselves.
  ActDel->setEnabled(n > 1);
  ActCut->setEnabled(n > 1);
  ActPaste->setEnabled(part_ != nullptr && QGuiApplication::instance() != nullptr &&
                       edsvc::ClipboardExt().GetAsStream(ItemFormat(part_->IsBinary())).has_value());
  ActLibrary->setEnabled(library_ != nullptr);
  ActLibraryUse->setEnabled(library_ != nullptr);
}

// ListClick calls this too, so OnChange can also mean that just another term was selected.
void TFrameSearchList::Changed() {
  UpdateActions();
  if (OnChange) OnChange();
}

void TFrameSearchList::ReportError(const std::u16string& Message) {
  // A receiver set in OnError replaces the message box.
  if (OnError) {
    OnError(Message);
    return;
  }
  QMessageBox::warning(this, "Search terms", ToQ(Message));
}

void TFrameSearchList::ActionUp() {
  if (part_ == nullptr || current_ <= 0) return;
  SwapTerms(current_, current_ - 1);
  // The selection goes along to the new row, where Refresh picks it up from current_.
  --current_;
  Refresh();
}

void TFrameSearchList::ActionDown() {
  if (part_ == nullptr || current_ >= TermCount() - 1) return;
  SwapTerms(current_, current_ + 1);
  ++current_;
  Refresh();
}

void TFrameSearchList::ActionAdd(Qt::KeyboardModifiers Modifiers) {
  if (part_ == nullptr) return;
  // The copy is taken before current_ moves and before the insertion shifts the arrays. Any
  // combination that includes Ctrl duplicates here, unlike in ActionCopy and ActionPaste, which
  // want Ctrl alone.
  const TSearchListTerm t =
      (Modifiers & Qt::ControlModifier) && current_ < TermCount() ? TermAt(current_) : TSearchListTerm{};
  // With three terms and current_ 0 the new term goes to index 1. With current_ 2 it goes to index
  // 3, which appends it.
  current_ = std::min(current_ + 1, TermCount());
  InsertTerm(current_, t);
  Refresh();
  Changed();
}

void TFrameSearchList::ActionDel() {
  if (part_ == nullptr || List->count() <= 1 || current_ >= TermCount()) return;
  RemoveTerm(current_);
  // The next term moves up into the freed index and becomes the selected one. Only when the last
  // term goes must the index step back: of three terms with current_ 2, two are left and current_
  // becomes 1.
  if (current_ >= TermCount()) current_ = TermCount() - 1;
  Refresh();
  Changed();
}

void TFrameSearchList::ActionCut() {
  // Checked before copying as well, so that a cut that would delete nothing does not overwrite the
  // clipboard.
  if (List->count() <= 1) return;
  ActionCopy();
  ActionDel();
}

void TFrameSearchList::ActionCopy(Qt::KeyboardModifiers Modifiers) {
  if (CtrlOnly(Modifiers)) {
    ActionCopyAll();
    return;
  }
  if (part_ == nullptr || current_ >= TermCount()) return;
  edsvc::ClipboardExt().SetAsStream(ItemFormat(Bytes()), SearchListItemPayload(TermAt(current_), Bytes()));
  UpdateActions();
}

void TFrameSearchList::ActionPaste(Qt::KeyboardModifiers Modifiers) {
  if (CtrlOnly(Modifiers)) {
    ActionPasteAll();
    return;
  }
  if (part_ == nullptr) return;
  const bool bytes = part_->IsBinary();
  const std::optional<std::string> payload = edsvc::ClipboardExt().GetAsStream(ItemFormat(bytes));
  if (!payload) return;
  TSearchListTerm t;
  std::u16string error;
  if (ReadSearchListItem(*payload, bytes, t, error)) {
    // The pasted term takes the selected index and becomes the selected term; the one that was
    // there moves one down.
    current_ = std::clamp(current_, 0, TermCount());
    InsertTerm(current_, t);
  }
  Refresh();
  Changed();
  // The message waits until the rows match the arrays again, because an open message box lets
  // other events run.
  if (!error.empty()) ReportError(error);
}

void TFrameSearchList::ActionCopyAll() {
  if (part_ == nullptr) return;
  edsvc::ClipboardExt().SetAsStream(edsvc::TClipFormat::ActionPart, ActionPartPayload(*part_));
  UpdateActions();
}

void TFrameSearchList::ActionPasteAll() {
  if (part_ == nullptr) return;
  const std::optional<std::string> payload = edsvc::ClipboardExt().GetAsStream(edsvc::TClipFormat::ActionPart);
  if (!payload) return;
  TTarvexActionPartStorage stored;
  std::u16string error;
  // The payload is read into separate storage first, so one that cannot be read leaves the terms
  // as they were.
  if (!ReadActionPartPayload(*payload, stored, error)) {
    ReportError(error);
    return;
  }
  part_->Assign(stored);
  // The rows are not rebuilt here. The receiver of OnPartAssigned has to see to a Refresh, or the
  // list goes on showing the replaced terms.
  if (OnPartAssigned) OnPartAssigned();
}

void TFrameSearchList::ActionLibrary() {
  if (part_ == nullptr || library_ == nullptr) return;
  TTarvexActionPartStorage stored;
  // The library is given a separate copy of the part, not the part under edit.
  stored.Assign(*part_);
  library_->AddActionPart(stored);
}

void TFrameSearchList::ActionLibraryUse() {
  if (part_ == nullptr || library_ == nullptr) return;
  TTarvexActionPartStorage stored;
  // Without a usable part selected in the library, this part is left alone.
  if (!library_->SelectedPart(stored)) return;
  part_->Assign(stored);
  if (OnPartAssigned) OnPartAssigned();
}

void TFrameSearchList::SetAllEnabled(bool Enabled) {
  if (part_ == nullptr) return;
  // Each setCheckState sends itemChanged, which would run ListClickCheck for every row. Setting
  // the marks in place also spares a rebuild of the list, so the selection stays where it is.
  updating_ = true;
  auto& v = Bytes() ? part_->BytesEnabled : part_->TextEnabled;
  std::fill(v.begin(), v.end(), Enabled);
  for (int i = 0; i < List->count(); ++i) List->item(i)->setCheckState(Enabled ? Qt::Checked : Qt::Unchecked);
  updating_ = false;
}

void TFrameSearchList::ListClick() {
  if (part_ == nullptr) return;
  const int row = List->currentRow();
  // The current row is -1 when nothing is selected, and it can lie past the terms of a part that
  // was just set.
  if (row < 0 || row >= TermCount()) return;
  current_ = row;
  // Putting the label into the box sends textChanged; unguarded, EditCaptionChange would take it
  // for typing and write it back to the part.
  updating_ = true;
  EditCaption->setText(
      ToQ(Bytes() ? part_->BytesLabels[static_cast<size_t>(row)] : part_->TextLabels[static_cast<size_t>(row)]));
  updating_ = false;
  Changed();
}

void TFrameSearchList::ListClickCheck(QListWidgetItem* Item) {
  // The list sends itemChanged for a new text as well as for a new check mark, so UpdateLine and
  // Refresh depend on this test.
  if (updating_ || part_ == nullptr) return;
  const int row = List->row(Item);
  if (row < 0 || row >= TermCount()) return;
  // Clicking the check box of another row also selects that row, so that the label box shows the
  // term just switched. The guard holds back the signal of setCurrentRow, and ListClick is then
  // called once directly.
  if (row != current_) {
    const bool was = std::exchange(updating_, true);
    List->setCurrentRow(row);
    updating_ = was;
    ListClick();
  }
  auto& v = Bytes() ? part_->BytesEnabled : part_->TextEnabled;
  v[static_cast<size_t>(row)] = Item->checkState() == Qt::Checked;
  updating_ = true;
  for (int i = 0; i < List->count() && i < TermCount(); ++i)
    List->item(i)->setCheckState(v[static_cast<size_t>(i)] ? Qt::Checked : Qt::Unchecked);
  updating_ = false;
}

void TFrameSearchList::EditCaptionChange() {
  if (updating_ || part_ == nullptr || current_ >= TermCount()) return;
  auto& labels = Bytes() ? part_->BytesLabels : part_->TextLabels;
  labels[static_cast<size_t>(current_)] = EditCaption->text().toStdU16String();
  // Only this row is rewritten, because a label changes no other line. Once the label is emptied,
  // the row shows the preview of the term again.
  UpdateLine(current_);
}

}  // namespace panels
