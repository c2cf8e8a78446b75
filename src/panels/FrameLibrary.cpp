// The library panel's controls, its list (rows, sorting, searching) and the items other panels add or use.
#include "panels/FrameLibrary.h"

#include <QAction>
#include <QCollator>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/UndoBase.h"
#include "editorfeatures/SyntaxMatches.h"
#include "editorfeatures/SyntaxOverlay.h"
#include "editorfeatures/SyntaxURL.h"
#include "editorservices/Favorites.h"
#include "editorservices/HistoryMenus.h"
#include "editorservices/QtText.h"
#include "editorservices/VQEditControl.h"
#include "model/TarvexAction.h"
#include "platform/datetime.h"
#include "text/VQStringTools.h"
#include "windowbase/TarvexPrefs.h"

namespace panels {

namespace {

// The name column carries the bare address of the row's library item under this role. Rows never
// own items, so a row must go before the item it points at does.
constexpr int kItemRole = Qt::UserRole;

// Owner deletes the action, being its parent. Adding it to Owner as well lets a shortcut given to
// it work even when no menu or button holds the action.
QAction* MakeAction(QWidget* Owner, const char* Name, const QString& Caption, const QString& Hint) {
  auto* a = new QAction(Caption, Owner);
  a->setObjectName(Name);
  a->setStatusTip(Hint);
  Owner->addAction(a);
  return a;
}

using edsvc::ToQ;

// The caption of a row: the first line of the trimmed comments, trimmed again.
QString CaptionOf(const TTarvexLibraryItem& Item) {
  // The inner trim drops leading blank lines, so that the first line holds text. For "\n  Find
  // dates \nmore" the trim leaves "Find dates \nmore", the first line is "Find dates " and the
  // outer trim gives "Find dates".
  return ToQ(FirstLine(ToQ(Item.Comments).trimmed().toStdU16String())).trimmed();
}

// The time of day is dropped here for display, while SortList compares the full Added value. Rows
// that show the same date can therefore still have a definite order.
QString ShortDate(TDateTime Added) {
  const plat::DateTimeParts p = plat::DecodeDateTime(Added);
  return QLocale().toString(QDate(p.year, p.month, p.day), QLocale::ShortFormat);
}

}  // namespace

// The first kind that is set decides, and an item with none of the three, such as a sequence,
// falls through to 88. WriteRow translates these numbers into icon positions, so a new number here
// needs a place there too.
int LibraryItemImage(const TTarvexLibraryItem& Item) {
  if (Item.FileSelection) return 49;
  if (Item.Action) return 50;
  if (Item.ActionPart) return 46;
  return 88;
}

// The order matters: BuildCommands hooks the context menu to List, which BuildControls makes, and
// UpdateActions reads both the list and the actions. The library is created in the initializer
// list, so the row code can use library_ from the start.
TFrameLibrary::TFrameLibrary(wb::IPanelExchange& Host, QWidget* Parent)
    : QWidget(Parent), host_(Host), library_(std::make_unique<TTarvexLibrary>()) {
  setObjectName(QStringLiteral("FrameLibrary"));
  BuildControls();
  BuildCommands();
  ConnectFileHandlers();
  UpdateActions();
}

// Members are destroyed right after this body, but the child widgets live on until the QWidget
// base destructor runs. Without the unhooking, the boxes would hold dangling parser pointers in
// between.
TFrameLibrary::~TFrameLibrary() {
  // The boxes point at the parsers this panel owns: unhook them before the parsers go.
  EditComments->SetSyntaxParser(nullptr);
  EditDetails->SetSyntaxParser(nullptr);
}

void TFrameLibrary::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  SplitterComments = new QSplitter(Qt::Vertical, this);
  SplitterComments->setObjectName(QStringLiteral("SplitterComments"));
  layout->addWidget(SplitterComments);

  List = new QTreeWidget(SplitterComments);
  List->setObjectName(QStringLiteral("List"));
  List->setRootIsDecorated(false);
  // Lets Qt measure one row and reuse its height, which keeps a long list quick. It holds as long
  // as no row gets a taller icon or a caption of several lines.
  List->setUniformRowHeights(true);
  List->setColumnCount(2);
  List->setHeaderLabels({tr("Comments"), tr("Added")});
  List->header()->setSectionResizeMode(lcName, QHeaderView::Stretch);
  List->header()->setSectionResizeMode(lcAdded, QHeaderView::ResizeToContents);
  // A tree view stretches its last column by default, and that would override the fit-to-contents
  // mode of the date column.
  List->header()->setStretchLastSection(false);
  // The header reports clicks only when its sections are clickable. Qt's own sorting stays off,
  // and ColumnClick and SortList order the rows instead.
  List->header()->setSectionsClickable(true);
  // SelectedRow takes the first selected row as the whole selection, which relies on this mode.
  List->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(List->header(), &QHeaderView::sectionClicked, this, [this](int Column) { ColumnClick(Column); });
  connect(List, &QTreeWidget::itemSelectionChanged, this, [this] { ListSelectItem(); });
  connect(List, &QTreeWidget::itemDoubleClicked, this, [this] { ActionUseExecute(); });

  PanelDetails = new QWidget(SplitterComments);
  PanelDetails->setObjectName(QStringLiteral("PanelDetails"));
  auto* details = new QVBoxLayout(PanelDetails);
  details->setContentsMargins(0, 0, 0, 0);
  SplitterDetails = new QSplitter(Qt::Vertical, PanelDetails);
  SplitterDetails->setObjectName(QStringLiteral("SplitterDetails"));
  details->addWidget(SplitterDetails);
  auto* commentsBox = new QWidget(SplitterDetails);
  auto* commentsLayout = new QVBoxLayout(commentsBox);
  commentsLayout->setContentsMargins(0, 0, 0, 0);
  LabelComments = new QLabel(tr("Comments:"), commentsBox);
  EditComments = new TVQStringEditorControl(commentsBox);
  EditComments->setObjectName(QStringLiteral("EditComments"));
  LabelComments->setBuddy(EditComments);
  commentsLayout->addWidget(LabelComments);
  commentsLayout->addWidget(EditComments);
  // One undo store serves whichever item is shown, which is why ListSelectItem clears it after
  // each load.
  UndoComments = new TUndoBase(this);
  EditComments->SetUndo(UndoComments);
  auto* detailsBox = new QWidget(SplitterDetails);
  auto* detailsLayout = new QVBoxLayout(detailsBox);
  detailsLayout->setContentsMargins(0, 0, 0, 0);
  LabelDetails = new QLabel(tr("Description:"), detailsBox);
  EditDetails = new TVQStringEditorControl(detailsBox);
  EditDetails->setObjectName(QStringLiteral("EditDetails"));
  EditDetails->SetReadOnly(true);
  detailsLayout->addWidget(LabelDetails);
  detailsLayout->addWidget(EditDetails, 1);
  // Index 1 is the edit box; the label at index 0 keeps its natural height and the box takes what
  // is left.
  commentsLayout->setStretch(1, 1);
  // The comments take a few lines; the description the rest of the details.
  const int line = fontMetrics().height();
  // With a font 16 pixels high this comes to 16 * 2 + 8 = 40 pixels, so two lines stay readable
  // however small the pane gets.
  EditComments->setMinimumHeight(line * 2 + 8);
  EditDetails->setMinimumHeight(line * 2 + 8);
  // Stretch factors share out later changes of size, while setSizes gives the starting sizes. The
  // latter are provisional, as showEvent sets them again once the real height is known.
  SplitterComments->setStretchFactor(0, 3);
  SplitterComments->setStretchFactor(1, 2);
  SplitterComments->setSizes({line * 16, line * 10});
  SplitterDetails->setStretchFactor(0, 1);
  SplitterDetails->setStretchFactor(1, 2);
  SplitterDetails->setSizes({line * 4, line * 6});
  // Keeps a dragged handle from squeezing a pane down to nothing.
  for (QSplitter* s : {SplitterComments, SplitterDetails}) s->setChildrenCollapsible(false);

  syntaxParserURL_ = std::make_unique<TSyntaxParserURL>();
  syntaxParserMatches_ = std::make_unique<TSyntaxParserMatches>();
  // Colouring has to ignore case because the search does: it lowers both the search text and the
  // items' text.
  syntaxParserMatches_->SetCaseless(true);
  syntaxParserOverlay_ = std::make_unique<TSyntaxParserOverlay>();
  syntaxParserOverlay_->AddParser(syntaxParserMatches_.get());
  syntaxParserOverlay_->AddParser(syntaxParserURL_.get());
  // Has to follow the AddParser calls, since it works on the parsers added so far. ApplyPrefs
  // repeats it whenever the parsers get new colours.
  syntaxParserOverlay_->CombineColors();
  // Without a search text there are no matches to mark, so the URL parser alone is enough.
  // ApplyCommentColouring switches to the overlay when a search text arrives.
  EditComments->SetSyntaxParser(syntaxParserURL_.get());
  EditComments->SetReadOnly(true);
  // This handler hears of changes made by the program as well as typing; EditCommentsDataChanged
  // tells them apart by updating_.
  EditComments->OnDataChanged = [this](TVQEditorView&) { EditCommentsDataChanged(); };

  FileHistory = new edsvc::TFileHistoryMenu(this);
  Favorites = new edsvc::TFavorites(this);
  Favorites->FileSection = kLibraryFavoritesKind;
  // The program's shared image list comes with the window's bars; the rows show the nearest standard icons, made
  // once (making one per row is what a large library's opening would spend its time on).
  const QStyle::StandardPixmap icons[] = {QStyle::SP_DirIcon, QStyle::SP_FileDialogDetailedView,
                                          QStyle::SP_FileDialogListView, QStyle::SP_FileDialogContentsView};
  // The positions follow the mapping in WriteRow: 0 file selection, 1 action, 2 action part, 3 the
  // rest. The loop is bounded by kindIcons_, so icons must have at least as many entries.
  for (size_t i = 0; i < kindIcons_.size(); ++i) kindIcons_[i] = style()->standardIcon(icons[i]);
}

// Needs List to exist, because the popup menu is attached to it at the end.
void TFrameLibrary::BuildCommands() {
  ActionUse = MakeAction(this, "ActionUse", tr("Use"), tr("Use|Loads the item into the panel that edits its kind."));
  ActionSequence = MakeAction(this, "ActionSequence", tr("Add to Sequence"),
                              tr("Add to Sequence|Adds the action or the sequence's steps to the current sequence."));
  ActionDelete = MakeAction(this, "ActionDelete", tr("Delete"), tr("Delete|Deletes the item from the library."));
  ActionSearchForward = MakeAction(this, "ActionSearchForward", tr("Search Forward"),
                                   tr("Search Forward|Selects the next item whose comments or description hold the "
                                      "search text."));
  ActionSearchBackward = MakeAction(this, "ActionSearchBackward", tr("Search Backward"),
                                    tr("Search Backward|Selects the previous item whose comments or description "
                                       "hold the search text."));
  ActionNew = MakeAction(this, "ActionNew", tr("New Library"), tr("New Library|Starts an empty library."));
  ActionOpen = MakeAction(this, "ActionOpen", tr("Open Library..."), tr("Open Library|Opens a library file."));
  ActionSave = MakeAction(this, "ActionSave", tr("Save Library"), tr("Save Library|Saves the library."));
  ActionSaveAs = MakeAction(this, "ActionSaveAs", tr("Save Library As..."),
                            tr("Save Library As|Saves the library under a new name."));
  ActionFavorites = MakeAction(this, "ActionFavorites", tr("Organize Favorite Libraries..."),
                               tr("Organize Favorite Libraries|Adds, removes and arranges favourite libraries."));
  ActionUse->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  ActionDelete->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  ActionSearchForward->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  ActionSearchBackward->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  ActionNew->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
  ActionOpen->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  ActionSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  connect(ActionUse, &QAction::triggered, this, [this] { ActionUseExecute(); });
  connect(ActionSequence, &QAction::triggered, this, [this] { ActionSequenceExecute(); });
  connect(ActionDelete, &QAction::triggered, this, [this] { ActionDeleteExecute(); });
  // The hook is optional and runs before the search, so a search text set from within it already
  // counts for this search.
  connect(ActionSearchForward, &QAction::triggered, this, [this] {
    if (OnBeforeSearch) OnBeforeSearch();
    SearchForward();
  });
  connect(ActionSearchBackward, &QAction::triggered, this, [this] {
    if (OnBeforeSearch) OnBeforeSearch();
    SearchBackward();
  });
  connect(ActionNew, &QAction::triggered, this, [this] { ActionNewExecute(); });
  connect(ActionOpen, &QAction::triggered, this, [this] { ActionOpenExecute(); });
  connect(ActionSave, &QAction::triggered, this, [this] { ActionSaveExecute(); });
  connect(ActionSaveAs, &QAction::triggered, this, [this] { ActionSaveAsExecute(); });
  PopupMenu = new QMenu(this);
  PopupMenu->addAction(ActionUse);
  PopupMenu->addAction(ActionSequence);
  PopupMenu->addSeparator();
  PopupMenu->addAction(ActionDelete);
  List->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(List, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
    // Brings the enabled states up to date with the current selection before the menu shows them.
    UpdateActions();
    // A scroll area reports the position relative to its viewport, not its frame, so the viewport
    // has to do the mapping.
    PopupMenu->popup(List->viewport()->mapToGlobal(P));
  });
}

// Call this after anything that changes the rows, the selection or the search text, since the
// enabled states are worked out from those three.
void TFrameLibrary::UpdateActions() {
  const int rows = RowCount(), row = SelectedRow();
  const TTarvexLibraryItem* item = RowItem(row);
  ActionUse->setEnabled(item != nullptr);
  // A sequence is built from actions and steps, so file selections and single action parts cannot
  // be added to it.
  ActionSequence->setEnabled(item != nullptr && (item->Action || item->Sequence));
  ActionDelete->setEnabled(item != nullptr);
  const bool searchable = rows > 0 && !searchText_.empty();
  // With 3 rows and row 2 selected, forward is off and backward on. With no selection row is -1,
  // which is neither end, so both are on.
  ActionSearchForward->setEnabled(searchable && row != rows - 1);
  ActionSearchBackward->setEnabled(searchable && row != 0);
}

void TFrameLibrary::RequestFocus() { List->setFocus(); }

// ---- Rows.

int TFrameLibrary::RowCount() const { return List->topLevelItemCount(); }

int TFrameLibrary::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = List->selectedItems();
  return selected.isEmpty() ? -1 : List->indexOfTopLevelItem(selected.first());
}

// A negative Row, or one past the end, clears the selection, so callers may pass -1 for an empty
// list.
void TFrameLibrary::SelectRow(int Row) {
  QTreeWidgetItem* item = Row >= 0 ? List->topLevelItem(Row) : nullptr;
  if (item == nullptr) {
    List->clearSelection();
  } else {
    List->setCurrentItem(item);
    item->setSelected(true);
  }
  // Called directly because Qt sends no selection signal when the row was selected already.
  // AddAction depends on this: after replacing the selected item the boxes would otherwise keep
  // the old text. Running twice does no harm.
  ListSelectItem();
}

// Gives null for -1 and for rows out of range, so the result of SelectedRow can be passed in
// unchecked. The pointer belongs to library_ and must not be used once the item is erased or the
// library replaced.
TTarvexLibraryItem* TFrameLibrary::RowItem(int Row) const {
  const QTreeWidgetItem* item = Row >= 0 ? List->topLevelItem(Row) : nullptr;
  return item ? static_cast<TTarvexLibraryItem*>(item->data(lcName, kItemRole).value<void*>()) : nullptr;
}

QString TFrameLibrary::RowCaption(int Row) const {
  const QTreeWidgetItem* item = List->topLevelItem(Row);
  return item ? item->text(lcName) : QString();
}

void TFrameLibrary::WriteRow(QTreeWidgetItem& Row, const TTarvexLibraryItem& Item) const {
  Row.setText(lcName, CaptionOf(Item));
  Row.setText(lcAdded, ShortDate(Item.Added));
  const int image = LibraryItemImage(Item);
  // Turns the image number into a position in kindIcons_: 49 gives 0, 50 gives 1, 46 gives 2 and
  // anything else, such as 88, gives 3.
  Row.setIcon(lcName, kindIcons_[image == 49 ? 0 : image == 50 ? 1 : image == 46 ? 2 : 3]);
  Row.setData(lcName, Qt::UserRole + 1, LibraryItemImage(Item));
}

// The row has no parent yet; the caller must hand it to List, which then owns it. Storing the
// item's address is sound because Items holds pointers, so the items stay put when the vector
// grows.
QTreeWidgetItem* TFrameLibrary::NewRow(TTarvexLibraryItem& Item) const {
  auto* row = new QTreeWidgetItem();
  row->setData(lcName, kItemRole, QVariant::fromValue(static_cast<void*>(&Item)));
  WriteRow(*row, Item);
  return row;
}

// Rows come out in the order of library_->Items, whatever sorting was in force. They are added in
// one batch with painting off, so a big library does not repaint for each row.
void TFrameLibrary::RebuildList() {
  List->setUpdatesEnabled(false);
  List->clear();
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(library_->Items.size()));
  for (const auto& item : library_->Items) rows.append(NewRow(*item));
  List->addTopLevelItems(rows);
  List->setUpdatesEnabled(true);
  // The cache is keyed by item address. An item of a newly loaded library may land on an address
  // used before and would then be searched by the old item's text.
  searchable_.clear();
  SelectRow(rows.isEmpty() ? -1 : 0);
}

// A click on the other column changes the key but keeps the direction; a click on the current one
// flips it. From name descending, a click on the date gives date descending, and a second click
// gives date ascending.
void TFrameLibrary::ColumnClick(int Column) {
  if (Column == lcName) {
    if (sortByDate_)
      sortByDate_ = false;
    else
      sortDescending_ = !sortDescending_;
  } else {
    if (!sortByDate_)
      sortByDate_ = true;
    else
      sortDescending_ = !sortDescending_;
  }
  SortList();
}

// Reorders the rows only; library_->Items keeps its own order, so a row number is not an index
// into Items. The selection is remembered by item because row numbers change.
void TFrameLibrary::SortList() {
  TTarvexLibraryItem* selected = RowItem(SelectedRow());
  // The collation key is worked out once per row, which spares a full locale-aware comparison at
  // each step of the sort.
  struct TKey {
    QTreeWidgetItem* Row;
    QCollatorSortKey Name;
    TDateTime Added;
  };
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::vector<TKey> keys;
  keys.reserve(static_cast<size_t>(RowCount()));
  // Taking rows from the end avoids shifting the remaining ones each time. It collects them
  // backwards, so they are reversed afterwards; otherwise the stable sort would turn rows with
  // equal keys around on each run.
  while (List->topLevelItemCount() > 0) {
    QTreeWidgetItem* row = List->takeTopLevelItem(List->topLevelItemCount() - 1);
    const auto* item = static_cast<const TTarvexLibraryItem*>(row->data(lcName, kItemRole).value<void*>());
    keys.push_back({row, collator.sortKey(row->text(lcName).toCaseFolded()), item->Added});
  }
  std::reverse(keys.begin(), keys.end());
  // Equal names fall back on the date, the earlier first; equal dates keep their order. Descending reverses
  // both.
  const bool byDate = sortByDate_, descending = sortDescending_;
  // By name, two rows "A" dated 1 and 2 give c = -1: ascending puts 1 first, descending 2. Rows
  // equal in both give c = 0, and the strict comparison is then false either way, as the sort
  // requires.
  std::stable_sort(keys.begin(), keys.end(), [byDate, descending](const TKey& A, const TKey& B) {
    int c = byDate ? 0 : A.Name.compare(B.Name);
    if (c == 0) c = A.Added < B.Added ? -1 : (A.Added > B.Added ? 1 : 0);
    return descending ? c > 0 : c < 0;
  });
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(keys.size()));
  for (const TKey& k : keys) rows.append(k.Row);
  List->addTopLevelItems(rows);
  List->header()->setSortIndicatorShown(true);
  List->header()->setSortIndicator(sortByDate_ ? lcAdded : lcName,
                                   sortDescending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
  // If nothing was selected, no row matches null, as each row carries an item, and the loop falls
  // through to UpdateActions.
  for (int i = 0; i < RowCount(); ++i)
    if (RowItem(i) == selected) {
      SelectRow(i);
      List->scrollToItem(List->topLevelItem(i));
      return;
    }
  UpdateActions();
}

void TFrameLibrary::ListSelectItem() {
  // Filling the boxes can report a data change. The flag keeps EditCommentsDataChanged from taking
  // that for typing, which would write to the item and mark the library modified just for
  // selecting a row.
  updating_ = true;
  const TTarvexLibraryItem* item = RowItem(SelectedRow());
  if (item != nullptr) {
    EditComments->SetText(item->Comments);
    // The comments of the standard library can be read but not edited.
    EditComments->SetReadOnly(standard_);
    EditDetails->SetText(item->GetDescription());
  } else {
    EditComments->SetText({});
    EditComments->SetReadOnly(true);
    EditDetails->SetText({});
  }
  // Without this, undo could bring the previous item's comments back into the current item.
  UndoComments->Clear();
  updating_ = false;
  UpdateActions();
}

void TFrameLibrary::EditCommentsDataChanged() {
  if (updating_) return;
  const int row = SelectedRow();
  TTarvexLibraryItem* item = RowItem(row);
  if (item == nullptr || standard_) return;
  item->SetComments(EditComments->Text());
  // The cached search text still holds the old comments; the next search builds it anew.
  searchable_.erase(item);
  QTreeWidgetItem* r = List->topLevelItem(row);
  const QString caption = CaptionOf(*item);
  // Typing below the first line leaves the caption alone, so the row is not repainted. The row
  // also keeps its place, as the list is not sorted again while the user types.
  if (r->text(lcName) != caption) r->setText(lcName, caption);
  SetModified();
}

// ---- Searching.

void TFrameLibrary::SetSearchText(const std::u16string& Text) {
  if (Text == searchText_) return;
  searchText_ = Text;
  ApplyCommentColouring();
  UpdateActions();
}

void TFrameLibrary::ApplyCommentColouring() {
  if (searchText_.empty()) {
    EditComments->SetSyntaxParser(syntaxParserURL_.get());
    return;
  }
  // The new text must reach the matches parser before recolouring. If the overlay is in place
  // already, the parser pointer is the same as before, so the box is told to redo its syntax
  // instead.
  syntaxParserMatches_->SetSearchText(searchText_);
  if (EditComments->StoredSyntaxParser() == syntaxParserOverlay_.get())
    EditComments->ResetSyntax(-1);
  else
    EditComments->SetSyntaxParser(syntaxParserOverlay_.get());
}

// Builds an item's lowered text at the first search that reaches it and keeps it for later ones.
// Code that changes or removes an item must erase its entry, as editing, replacing and deleting
// do.
const std::u16string& TFrameLibrary::SearchableText(const TTarvexLibraryItem& Item) {
  auto it = searchable_.find(&Item);
  if (it != searchable_.end()) return it->second;
  // Comments and description apart by a line break: a match never spans the two.
  std::u16string text = UnicodeLowerCase(Item.Comments);
  // Comments "Find Date" and a description "Match x" become "find date\nmatch x", so a search for
  // "date match" finds nothing.
  text += u'\n';
  text += UnicodeLowerCase(Item.GetDescription());
  return searchable_.emplace(&Item, std::move(text)).first->second;
}

// Lowered must already have gone through UnicodeLowerCase. The callers do that once per search
// rather than once per row.
bool TFrameLibrary::RowMatches(int Row, const std::u16string& Lowered) {
  const TTarvexLibraryItem* item = RowItem(Row);
  return item != nullptr && SearchableText(*item).find(Lowered) != std::u16string::npos;
}

// Searches below the selection, then wraps to the top. With 5 rows and row 3 selected it tries 4,
// 0, 1, 2. The selected row is not tried, so the result is false if it alone matches. With no
// selection the first loop covers the whole list from row 0.
bool TFrameLibrary::SearchForward() {
  if (searchText_.empty()) return false;
  const std::u16string lowered = UnicodeLowerCase(searchText_);
  const int rows = RowCount(), selected = SelectedRow();
  int found = -1;
  for (int r = selected + 1; r < rows && found < 0; ++r)
    if (RowMatches(r, lowered)) found = r;
  for (int r = 0; r < selected && found < 0; ++r)
    if (RowMatches(r, lowered)) found = r;
  if (found < 0) return false;
  SelectRow(found);
  List->scrollToItem(List->topLevelItem(found));
  return true;
}

// Mirrors SearchForward: with 5 rows and row 1 selected it tries 0, 4, 3, 2. With no selection the
// first loop does nothing and the second goes from the last row up to 0.
bool TFrameLibrary::SearchBackward() {
  if (searchText_.empty()) return false;
  const std::u16string lowered = UnicodeLowerCase(searchText_);
  const int rows = RowCount(), selected = SelectedRow();
  int found = -1;
  for (int r = selected - 1; r >= 0 && found < 0; --r)
    if (RowMatches(r, lowered)) found = r;
  for (int r = rows - 1; r > selected && found < 0; --r)
    if (RowMatches(r, lowered)) found = r;
  if (found < 0) return false;
  SelectRow(found);
  List->scrollToItem(List->topLevelItem(found));
  return true;
}

// ---- Adding and using items.

bool TFrameLibrary::MayChange() {
  // Commands that add or delete items ask here first, before touching anything; for the standard
  // library the user gets the message and the change is dropped.
  if (!standard_) return true;
  host_.ShowAssistantError(kStandardLibraryTitle, kStandardLibraryText);
  return false;
}

void TFrameLibrary::SetModified() {
  modified_ = true;
  UpdateActions();
}

void TFrameLibrary::AppendItem(std::unique_ptr<TTarvexLibraryItem> Item) {
  // The reference is taken before the move, which leaves Item empty. The object itself does not
  // move, so the reference stays good for making the row.
  TTarvexLibraryItem& item = *Item;
  library_->Items.push_back(std::move(Item));
  // The new row goes to the end even if the list is sorted; it takes its sorted place at the next
  // header click.
  List->addTopLevelItem(NewRow(item));
  SelectRow(RowCount() - 1);
  List->scrollToItem(List->topLevelItem(RowCount() - 1));
  SetModified();
  host_.ShowPanel(wb::TPanelId::Library);
}

void TFrameLibrary::AddAction(const TTarvexAction& Action) {
  if (!MayChange()) return;
  const QString comments = ToQ(Action.Comments).trimmed();
  // The newest action item with the same description is offered for replacing.
  for (auto it = library_->Items.rbegin(); it != library_->Items.rend(); ++it) {
    TTarvexLibraryItem& item = **it;
    if (!item.Action || !UnicodeSameText(ToQ(item.Comments).trimmed().toStdU16String(), comments.toStdU16String()))
      continue;
    const std::u16string question = u"The library already holds an action described as \"" + comments.toStdU16String() +
                                    u"\".  Do you want to replace it?";
    // Answering no ends the whole command: the action is not added as a second item either, and
    // older items with the same comments are not offered.
    if (!host_.AskYesNo(u"Replace Library Item", question)) return;
    item.ReplaceAction(Action);
    searchable_.erase(&item);
    // The row is looked up by item, since sorting may have given the list another order than
    // Items. The item object survives the replacement, so the row's pointer stays right and only
    // its texts and icon are rewritten.
    for (int r = 0; r < RowCount(); ++r)
      if (RowItem(r) == &item) {
        WriteRow(*List->topLevelItem(r), item);
        SelectRow(r);
        List->scrollToItem(List->topLevelItem(r));
        break;
      }
    SetModified();
    host_.ShowPanel(wb::TPanelId::Library);
    return;
  }
  AppendItem(TTarvexLibraryItem::CreateForAction(Action, 0));
}

void TFrameLibrary::AddActionPart(const TTarvexActionPart& Part) {
  if (MayChange()) AppendItem(TTarvexLibraryItem::CreateForActionPart(Part, 0));
}

void TFrameLibrary::AddFileSelection(TTarvexFileSelection& Selection) {
  if (MayChange()) AppendItem(TTarvexLibraryItem::CreateForFileSelection(Selection, 0));
}

void TFrameLibrary::AddSequence(const TTarvexSequence& Sequence) {
  if (MayChange()) AppendItem(TTarvexLibraryItem::CreateForSequence(Sequence, 0));
}

// An action counts as a part too, so it is returned when the item has no separate part. For file
// selections, sequences and no selection the result is null. The item keeps ownership.
const TTarvexActionPart* TFrameLibrary::SelectedPart() const {
  const TTarvexLibraryItem* item = RowItem(SelectedRow());
  if (item == nullptr) return nullptr;
  if (item->ActionPart) return item->ActionPart.get();
  return item->Action.get();
}

// Double clicks come here as well as the command, so the selection is checked again instead of
// relying on the action being disabled.
void TFrameLibrary::ActionUseExecute() {
  TTarvexLibraryItem* item = RowItem(SelectedRow());
  if (item == nullptr) return;
  if (item->FileSelection)
    host_.UseFileSelection(*item->FileSelection);
  else if (item->Action)
    host_.UseAction(*item->Action);
  else if (item->ActionPart)
    host_.UseActionPart(*item->ActionPart);
  else if (item->Sequence)
    host_.UseSequence(*item->Sequence);
}

void TFrameLibrary::ActionSequenceExecute() {
  const TTarvexLibraryItem* item = RowItem(SelectedRow());
  if (item == nullptr) return;
  if (item->Action)
    host_.AddActionToSequence(*item->Action);
  else if (item->Sequence)
    host_.AddStepsToSequence(*item->Sequence);
}

// The row goes before the item: taking it out changes the selection, and ListSelectItem may then
// read items through the rows, so the item has to be alive until its row is gone.
void TFrameLibrary::ActionDeleteExecute() {
  const int row = SelectedRow();
  TTarvexLibraryItem* item = RowItem(row);
  if (item == nullptr || !MayChange()) return;
  searchable_.erase(item);
  delete List->takeTopLevelItem(row);
  auto& items = library_->Items;
  items.erase(std::find_if(items.begin(), items.end(), [item](const auto& p) { return p.get() == item; }));
  // The row that moved up gets selected. Deleting row 3 of 4 leaves 3 rows, and min(3, 2) picks
  // the new last one; deleting the only row gives min(0, -1) = -1, which clears the selection.
  SelectRow(std::min(row, RowCount() - 1));
  SetModified();
}

void TFrameLibrary::ActionNewExecute() {
  // Everything below discards the current library, so this has to come first and may stop the
  // command.
  if (!CanClose()) return;
  // The rows point into the old library and must go before library_ is replaced, which destroys
  // its items.
  List->clear();
  searchable_.clear();
  library_ = std::make_unique<TTarvexLibrary>();
  fileName_.clear();
  standard_ = false;
  modified_ = false;
  fileDate_ = 0;
  // With no rows left this empties both boxes, clears the undo store and disables the item
  // commands.
  ListSelectItem();
  host_.UpdateCaption();
}

void TFrameLibrary::ApplyPrefs() {
  TTarvexPrefs* prefs = host_.Prefs();
  if (prefs == nullptr) return;
  // The boxes first: they give their parsers the box palette, which the comments' own colours then replace.
  prefs->ApplyCommentBoxPrefs(*EditComments);
  prefs->ApplyRegexBoxPrefs(*EditDetails);
  // These two settings come after the regex box preferences because they override them for the
  // description.
  EditDetails->SetShowSpaces(false);
  EditDetails->SetShowLineBreaks(lbsSelect);
  syntaxParserURL_->SetColors(prefs->GetSyntaxColors());
  syntaxParserMatches_->SetColors(prefs->GetSyntaxColors());
  // The overlay's combined colours are derived from both parsers, so they are renewed after both
  // have theirs. The box is then recoloured if it is showing the overlay.
  syntaxParserOverlay_->CombineColors();
  if (EditComments->StoredSyntaxParser() == syntaxParserOverlay_.get()) EditComments->ResetSyntax(-1);
}

void TFrameLibrary::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (sized_) return;
  // The first time the panel has its real height: the list takes three fifths, the comments a few lines.
  sized_ = true;
  // The lower bound of 20 text lines keeps the shares usable if the panel is still very small. At
  // a height of 1000 the list gets 600 and the details 400, split into 160 for the comments and
  // 240 for the description. Later shows leave the sizes the user dragged.
  const int h = std::max(height(), fontMetrics().height() * 20);
  SplitterComments->setSizes({h * 3 / 5, h * 2 / 5});
  const int details = h * 2 / 5;
  SplitterDetails->setSizes({details * 2 / 5, details * 3 / 5});
}

}  // namespace panels
