// The file selector panel: its controls, actions, arrangement and lifetime.
#include "panels/FrameFileSelector.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>

#include "editor/UndoBase.h"
#include "editorfeatures/SyntaxWildcard.h"
#include "editorservices/Favorites.h"
#include "editorservices/HistoryMenus.h"
#include "editorservices/ServiceHelpers.h"
#include "editorservices/VQEditControl.h"
#include "panels/FormImportFileListing.h"
#include "platform/volumelabel.h"
#include "windowbase/TarvexPrefs.h"

using edsvc::ToQ;

namespace {

// Paints the node's mark symbol (its state index) in front of its icon.
class TStateDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The box starts 2 pixels in and is 11 wide, so it ends at 13 and leaves 3 pixels before the
  // icon. paint shifts the row by this width and sizeHint adds it, so both must use the same
  // value.
  static constexpr int kWidth = 16;

  // The standard delegate draws the row moved right by kWidth, and the mark then goes into the
  // strip left free. The strip is kept even for a node without a mark, so icons at one level stay
  // aligned.
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    // A copy, because the original rectangle is still needed below to place the box at the row's
    // true left edge.
    QStyleOptionViewItem rest = Option;
    rest.rect.setLeft(Option.rect.left() + kWidth);
    QStyledItemDelegate::paint(Painter, rest, Index);
    // An item with no data under this role yields 0 here, which the next line treats as no symbol.
    const int state = Index.data(TFrameFileSelector::kStateRole).toInt();
    if (state < 1) return;
    // Starting 5 pixels above the centre with a height of 11 puts 5 pixels above and 5 below the
    // middle line, so the odd size centres exactly.
    const QRect box(Option.rect.left() + 2, Option.rect.center().y() - 5, 11, 11);
    // The view uses the same painter for other rows, so the pen, brush and antialiasing set below
    // must be undone by the restore at the end. A return added between the two would leak them.
    Painter->save();
    Painter->setRenderHint(QPainter::Antialiasing);
    Painter->setPen(QPen(Option.palette.text().color(), 1));
    Painter->drawRect(box);
    // This pen draws the tick, the dot's outline and the cross, red for state 5 and green
    // otherwise. The two filled boxes use fillRect, which ignores the pen and names its own
    // colour.
    QPen mark(state == 5 ? QColor(200, 0, 0) : QColor(0, 130, 0), 2);
    Painter->setPen(mark);
    switch (state) {
      case 1:  // marked: a tick
        Painter->drawPolyline(
            QPolygon({box.topLeft() + QPoint(2, 5), box.topLeft() + QPoint(4, 8), box.topLeft() + QPoint(9, 2)}));
        break;
      case 2:  // marked with subfolders: a filled box
        // Trimming 2 from the left and top and 1 from the right and bottom turns the 11 by 11 box
        // into an 8 by 8 fill, so the outline stays visible around it.
        Painter->fillRect(box.adjusted(2, 2, -1, -1), QColor(0, 130, 0));
        break;
      case 4:  // below a folder marked with subfolders: a lighter box
        Painter->fillRect(box.adjusted(2, 2, -1, -1), QColor(140, 200, 140));
        break;
      case 3:  // included, or marks below: a dot
        Painter->setBrush(QColor(0, 130, 0));
        Painter->drawEllipse(box.center(), 2, 2);
        break;
      case 5:  // unmarked: a cross
        Painter->drawLine(box.topLeft() + QPoint(2, 2), box.bottomRight() - QPoint(2, 2));
        Painter->drawLine(box.topRight() + QPoint(-2, 2), box.bottomLeft() + QPoint(2, -2));
        break;
      default: break;
    }
    Painter->restore();
  }
  // Without the extra width the column would be measured for the unshifted row, and the shifted
  // text could be cut off by 16 pixels.
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QSize s = QStyledItemDelegate::sizeHint(Option, Index);
    s.setWidth(s.width() + kWidth);
    return s;
  }
};

// The owner is both parent and holder of the action, so it is deleted with the owner, and a
// shortcut given to it works without the action being in a menu. Checkable is for actions whose
// check mark UpdateActions sets from the current state.
QAction* MakeAction(QWidget* Owner, const char* Name, const QString& Caption, bool Checkable = false) {
  auto* a = new QAction(Caption, Owner);
  a->setObjectName(Name);
  a->setCheckable(Checkable);
  Owner->addAction(a);
  return a;
}

// The button has no click handler: with InstantPopup a press opens its menu at once.
// BuildHistoryMenus supplies that menu later.
QToolButton* MakeHistoryButton(QWidget* Parent, const char* Name) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(Name);
  b->setText(QStringLiteral("..."));
  b->setPopupMode(QToolButton::InstantPopup);
  return b;
}

// The range starts at 0; a caller that can't accept zero raises the minimum afterwards, as the
// time span length does.
QSpinBox* MakeNumberBox(QWidget* Parent, const char* Name, int Max) {
  auto* b = new QSpinBox(Parent);
  b->setObjectName(Name);
  b->setRange(0, Max);
  return b;
}

}  // namespace

// The order matters. The selection comes first because the watchers refer to its drives. The
// controls precede the actions, which are added to Tree, and both precede the handlers, which
// connect to them. RefreshView runs last, when everything it may touch exists.
TFrameFileSelector::TFrameFileSelector(TFileSelectorHost& Host, QWidget* Parent) : QWidget(Parent), host_(Host) {
  setObjectName("FrameFileSelector");
  selection_ = std::make_unique<TTarvexFileSelection>(true, true);
  selection_->Clear();
  // One watcher for this machine's drive; without one the drive simply keeps no listings.
  for (int i = 0; i < selection_->GetDriveCount(); ++i) {
    TFSDrive* drive = selection_->GetDrive(i);
    if (drive->Name != u"/") continue;
    try {
      watchers_.push_back(std::make_unique<TFSWatchThread>(*drive));
    } catch (const std::exception&) {
      // If the watcher's constructor throws, push_back is never reached, so watchers_ holds no
      // empty entry. The flag records the failure on the drive and the panel opens normally.
      drive->WatchFailed = true;
    }
  }
  BuildControls();
  BuildActions();
  ConnectHandlers();
  // eventFilter shows this text where the mouse is over neither an item nor a link, so the tooltip
  // must already have been set by BuildTreeAndPath.
  savedTreeHint_ = Tree->toolTip().toStdU16String();
  rootLabel_ = plat::RootVolumeLabel();
  RefreshView(false);
}

// Teardown runs from users to what they use: the loan ends, the boxes are detached, the threads
// are joined, and only then are the watchers and the selection released. The child widgets outlive
// this body, as the QWidget base deletes them afterwards.
TFrameFileSelector::~TFrameFileSelector() {
  WaitForLoan();  // a run still copying the selection reads it
  // The boxes let go of the parsers before these go (members before children).
  for (TVQStringEditorControl* box : {EditMasksInclude, EditMasksExclude}) {
    // Cleared before the parser is removed, so a change the box reports from here on can't call
    // MasksChange on a panel that is being destroyed.
    box->OnDataChanged = nullptr;
    box->SetSyntaxParser(nullptr);
  }
  pendingListings_.clear();
  // Destroying a std::thread that is still joinable ends the program, so both threads are joined
  // here. The joinable test covers a thread that was never started or was joined earlier.
  if (listingThread_.joinable()) listingThread_.join();
  if (mergeThread_.joinable()) mergeThread_.join();
  // Released only after both joins, when neither thread can still be using it.
  mergeSource_.reset();
  fill_.reset();
  // The watchers go before the selection whose drive they serve.
  watchers_.clear();
  selection_.reset();
}

// Everything sits in one scrolling body. The tree, path row and import group belong directly to
// the body, while masks, date and size sit in details_, so hiding that one widget minimizes the
// details and leaves the rest.
void TFrameFileSelector::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  // The body follows the size of the scroll area, and scroll bars appear only when the area gets
  // smaller than the body's minimum size.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll_);
  // Created without a parent because setWidget takes ownership of it.
  auto* body = new QWidget;
  scroll_->setWidget(body);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(4, 4, 4, 4);

  BuildTreeAndPath(body, layout);
  // Must exist before the group builders below run, since they use it as the parent of their group
  // boxes.
  details_ = new QWidget(body);
  auto* detailsLayout = new QVBoxLayout(details_);
  detailsLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(details_);
  detailsLayout->addWidget(BuildMaskGroup());
  BuildDateAndSizeGroups(detailsLayout);
  GroupImport = new QGroupBox(tr("Import file listings"), body);
  auto* import = new QHBoxLayout(GroupImport);
  LabelImport = new QLabel(GroupImport);
  LabelImport->setObjectName("LabelImport");
  BtnImport = new QPushButton(tr("Import..."), GroupImport);
  BtnImport->setObjectName("BtnImport");
  import->addWidget(LabelImport, 1);
  import->addWidget(BtnImport);
  layout->addWidget(GroupImport);

  // Comes last because it attaches menus to history buttons made by BuildTreeAndPath and
  // BuildMaskGroup.
  BuildHistoryMenus();
}

void TFrameFileSelector::BuildTreeAndPath(QWidget* Body, QVBoxLayout* Layout) {
  Tree = new QTreeWidget(Body);
  Tree->setObjectName("Tree");
  Tree->setHeaderHidden(true);
  Tree->setUniformRowHeights(true);  // rows of one height: laying out a folder of many files stays cheap
  Tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Tree->setItemDelegate(new TStateDelegate(Tree));
  // Qt builds the context menu from the tree's own action list, which BuildActions fills. Actions
  // added only to the panel don't show up there.
  Tree->setContextMenuPolicy(Qt::ActionsContextMenu);
  Tree->setToolTip(tr("Mark files and folders to include them in the search"));
  Tree->setMouseTracking(true);
  // The filter goes on the viewport, not the tree, because the viewport receives the tooltip
  // events and itemAt expects positions in its coordinates.
  Tree->viewport()->installEventFilter(this);
  Layout->addWidget(Tree, 1);
  LabelGlob = new QLabel(Body);
  LabelGlob->setObjectName("LabelGlob");
  LabelGlob->hide();
  Layout->addWidget(LabelGlob);

  auto* pathRow = new QHBoxLayout;
  LabelPath = new QLabel(tr("&Path:"), Body);
  EditPath = new QLineEdit(Body);
  EditPath->setObjectName("EditPath");
  // Lets eventFilter turn Up and Down in the path box into moves through the tree.
  EditPath->installEventFilter(this);
  LabelPath->setBuddy(EditPath);
  BtnHistoryPath = MakeHistoryButton(Body, "BtnHistoryPath");
  BtnMinimizeDetails = new QToolButton(Body);
  BtnMinimizeDetails->setObjectName("BtnMinimizeDetails");
  BtnMinimizeDetails->setText(QStringLiteral("0"));
  pathRow->addWidget(LabelPath);
  pathRow->addWidget(EditPath, 1);
  pathRow->addWidget(BtnHistoryPath);
  pathRow->addWidget(BtnMinimizeDetails);
  Layout->addLayout(pathRow);
}

// Builds both mask boxes with their undo stores, parsers and history buttons. The parsers are
// owned by the panel and only lent to the boxes, which is why the destructor detaches them first.
QWidget* TFrameFileSelector::BuildMaskGroup() {
  GroupMasks = new QGroupBox(tr("File masks"), details_);
  auto* masks = new QGridLayout(GroupMasks);
  CheckMasksGlobal = new QCheckBox(tr("Same masks for all folders"), GroupMasks);
  CheckMasksGlobal->setObjectName("CheckMasksGlobal");
  CheckMasksRegex = new QCheckBox(tr("Regular expressions"), GroupMasks);
  CheckMasksRegex->setObjectName("CheckMasksRegex");
  LabelMasksInclude = new QLabel(tr("Include:"), GroupMasks);
  LabelMasksExclude = new QLabel(tr("Exclude:"), GroupMasks);
  EditMasksInclude = new TVQStringEditorControl(GroupMasks);
  EditMasksInclude->setObjectName("EditMasksInclude");
  EditMasksExclude = new TVQStringEditorControl(GroupMasks);
  EditMasksExclude->setObjectName("EditMasksExclude");
  // Each box gets its own undo store, so undoing in one doesn't take back an edit made in the
  // other.
  UndoMasksInclude = new TUndoBase(this);
  UndoMasksExclude = new TUndoBase(this);
  EditMasksInclude->SetUndo(UndoMasksInclude);
  EditMasksExclude->SetUndo(UndoMasksExclude);
  SyntaxParserFileMaskWildcard = std::make_unique<TSyntaxParserFileMaskWildcard>();
  SyntaxParserFileMaskRegex = std::make_unique<TSyntaxParserFileMaskRegex>();
  for (TVQStringEditorControl* box : {EditMasksInclude, EditMasksExclude}) {
    box->WantReturns = false;
    box->WantTabs = false;
    // A mask list is one line that scrolls with the caret; the box takes the width of its row.
    box->SetScrollBars(ssNone);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Prefs may be null, hence the test. The cast holds because the handler is set only on these
    // two boxes, which are passed back as the sender.
    box->OnModeChanged = [this](TVQEditorView& Sender) {
      if (TTarvexPrefs* prefs = host_.Prefs()) prefs->UpdateRegexCaret(static_cast<TVQCustomEditorControl&>(Sender));
    };
  }
  // Matches CheckMasksRegex, which starts unchecked. The parsers must have been created by now.
  UseMaskSyntax(false);
  BtnHistoryMasksInclude = MakeHistoryButton(GroupMasks, "BtnHistoryMasksInclude");
  BtnHistoryMasksExclude = MakeHistoryButton(GroupMasks, "BtnHistoryMasksExclude");
  masks->addWidget(CheckMasksGlobal, 0, 0, 1, 3);
  masks->addWidget(CheckMasksRegex, 1, 0, 1, 3);
  masks->addWidget(LabelMasksInclude, 2, 0);
  masks->addWidget(EditMasksInclude, 2, 1);
  masks->addWidget(BtnHistoryMasksInclude, 2, 2);
  masks->addWidget(LabelMasksExclude, 3, 0);
  masks->addWidget(EditMasksExclude, 3, 1);
  masks->addWidget(BtnHistoryMasksExclude, 3, 2);
  masks->setColumnStretch(1, 1);
  return GroupMasks;
}

void TFrameFileSelector::BuildDateAndSizeGroups(QVBoxLayout* Details) {
  GroupTimeSpan = new QGroupBox(tr("Date"), details_);
  auto* dates = new QGridLayout(GroupTimeSpan);
  ComboTimeSpan = new QComboBox(GroupTimeSpan);
  ComboTimeSpan->setObjectName("ComboTimeSpan");
  // ArrangeControls decides by index which inputs to show: 1 and 2 use a length and unit, 3 and 4
  // one date, 5 and 6 two dates. Inserting or reordering entries means changing those tests as
  // well.
  ComboTimeSpan->addItems({tr("Any date"), tr("Modified during the last"), tr("Not modified during the last"),
                           tr("Modified since"), tr("Not modified since"), tr("Modified between"),
                           tr("Not modified between")});
  EditTimeSpanLength = MakeNumberBox(GroupTimeSpan, "EditTimeSpanLength", 9999);
  // A span relative to now needs a length, so zero is ruled out here rather than checked later.
  EditTimeSpanLength->setMinimum(1);
  ComboTimeSpanLength = new QComboBox(GroupTimeSpan);
  ComboTimeSpanLength->setObjectName("ComboTimeSpanLength");
  ComboTimeSpanLength->addItems({tr("hours"), tr("days"), tr("weeks"), tr("months"), tr("years")});
  DateTimeSpanStart = new QDateEdit(GroupTimeSpan);
  DateTimeSpanStart->setObjectName("DateTimeSpanStart");
  DateTimeSpanStart->setCalendarPopup(true);
  DateTimeSpanStop = new QDateEdit(GroupTimeSpan);
  DateTimeSpanStop->setObjectName("DateTimeSpanStop");
  DateTimeSpanStop->setCalendarPopup(true);
  dates->addWidget(ComboTimeSpan, 0, 0, 1, 2);
  dates->addWidget(EditTimeSpanLength, 1, 0);
  dates->addWidget(ComboTimeSpanLength, 1, 1);
  dates->addWidget(DateTimeSpanStart, 2, 0);
  dates->addWidget(DateTimeSpanStop, 2, 1);
  Details->addWidget(GroupTimeSpan);

  GroupFileSize = new QGroupBox(tr("Size"), details_);
  auto* sizes = new QGridLayout(GroupFileSize);
  ComboFileSize = new QComboBox(GroupFileSize);
  ComboFileSize->setObjectName("ComboFileSize");
  // The order is a contract with ArrangeControls: 1 shows the maximum, 2 both boxes, 3 the
  // minimum, and 0 neither box nor the unit.
  ComboFileSize->addItems({tr("Any size"), tr("At most"), tr("Between"), tr("At least")});
  ComboFileSizePower = new QComboBox(GroupFileSize);
  ComboFileSizePower->setObjectName("ComboFileSizePower");
  ComboFileSizePower->addItems({tr("bytes"), tr("KB"), tr("MB"), tr("GB")});
  // 1 << 30 is 1073741824, which fits the spin box's int and is enough to write 1 GB out in bytes.
  EditFileSizeMin = MakeNumberBox(GroupFileSize, "EditFileSizeMin", 1 << 30);
  EditFileSizeMax = MakeNumberBox(GroupFileSize, "EditFileSizeMax", 1 << 30);
  sizes->addWidget(ComboFileSize, 0, 0);
  sizes->addWidget(ComboFileSizePower, 0, 1);
  sizes->addWidget(EditFileSizeMin, 1, 0);
  sizes->addWidget(EditFileSizeMax, 1, 1);
  Details->addWidget(GroupFileSize);
}

// Creates the history and favourites menus with their texts. Only the three that hang on buttons
// get their popup here; FileHistory and Favorites get theirs in ConnectHistoryHandlers, where they
// are tied to actions.
void TFrameFileSelector::BuildHistoryMenus() {
  FileHistory = new edsvc::TFileHistoryMenu(this);
  HistoryPath = new edsvc::THistoryMenu(this);
  HistoryMasksInclude = new edsvc::THistoryMenu(this);
  HistoryMasksExclude = new edsvc::THistoryMenu(this);
  Favorites = new edsvc::TFavorites(this);
  Favorites->FileSection = u"TarvexFileSelection";
  FileHistory->SEmpty = u"(empty)";
  FileHistory->SMaintain = u"Organize History...";
  FileHistory->SFreshen = u"Remove Missing Files";
  FileHistory->SClear = u"Clear History";
  Favorites->SEmpty = u"(no favorites)";
  Favorites->SAdd = u"Add to Favorites";
  Favorites->SMaintain = u"Organize Favorites...";
  // The casts to the common base give the pairs one type, which the braced list needs for its
  // element type to be deduced.
  for (auto [menu, button] :
       {std::pair{static_cast<edsvc::TCustomHistoryMenu*>(HistoryPath), BtnHistoryPath},
        std::pair{static_cast<edsvc::TCustomHistoryMenu*>(HistoryMasksInclude), BtnHistoryMasksInclude},
        std::pair{static_cast<edsvc::TCustomHistoryMenu*>(HistoryMasksExclude), BtnHistoryMasksExclude}}) {
    // The button is made the parent because setMenu doesn't take ownership of the menu.
    auto* popup = new QMenu(button);
    menu->SetPopupMenu(popup);
    menu->SEmpty = u"(empty)";
    button->setMenu(popup);
  }
}

// Creates the actions without connecting them. The checkable ones mirror state kept elsewhere: Qt
// flips the check mark on a click, and UpdateActions then sets it from the selection or the view.
void TFrameFileSelector::BuildActions() {
  ActionMark = MakeAction(this, "ActionMark", tr("Include File or Folder"), true);
  ActionMarkRecurse = MakeAction(this, "ActionMarkRecurse", tr("Include Folder and Subfolders"), true);
  ActionUnmark = MakeAction(this, "ActionUnmark", tr("Exclude File or Folder"), true);
  ActionClearItem = MakeAction(this, "ActionClearItem", tr("Clear Mark"), true);
  ActionClearRecurse = MakeAction(this, "ActionClearRecurse", tr("Clear Marks of Folder and Subfolders"));
  ActionShowAll = MakeAction(this, "ActionShowAll", tr("Show All Files and Folders"), true);
  ActionShowIncluded = MakeAction(this, "ActionShowIncluded", tr("Show Only Included Files"), true);
  ActionShowMatched = MakeAction(this, "ActionShowMatched", tr("Show Only Files with Matches"), true);
  ActionShowFolders = MakeAction(this, "ActionShowFolders", tr("Show Only Folders"), true);
  ActionMarkResults = MakeAction(this, "ActionMarkResults", tr("Include Files with Matches"));
  ActionUnmarkResults = MakeAction(this, "ActionUnmarkResults", tr("Exclude Files with Matches"));
  ActionEditor = MakeAction(this, "ActionEditor", tr("Open in Editor"));
  ActionKelvaro = MakeAction(this, "ActionKelvaro", tr("Open in Text Editor"));
  ActionDeleteFiles = MakeAction(this, "ActionDeleteFiles", tr("Delete..."));
  ActionCopyFiles = MakeAction(this, "ActionCopyFiles", tr("Copy..."));
  ActionMoveFiles = MakeAction(this, "ActionMoveFiles", tr("Move..."));
  ActionSearchArchives = MakeAction(this, "ActionSearchArchives", tr("Search Inside Archives"), true);
  ActionSearchBinary = MakeAction(this, "ActionSearchBinary", tr("Search Binary Files"), true);
  ActionSearchResults = MakeAction(this, "ActionSearchResults", tr("Search Only Files with Matches"), true);
  ActionLibrary = MakeAction(this, "ActionLibrary", tr("Add to Library"));
  ActionClear = MakeAction(this, "ActionClear", tr("Clear"));
  ActionRefresh = MakeAction(this, "ActionRefresh", tr("Refresh"));
  ActionOpen = MakeAction(this, "ActionOpen", tr("Open..."));
  ActionSave = MakeAction(this, "ActionSave", tr("Save..."));
  ActionFavorites = MakeAction(this, "ActionFavorites", tr("Organize Favorites..."));
  // Shown on the tree's context menu; the window adds them to its own menus too.
  Tree->addActions({ActionMark, ActionMarkRecurse, ActionUnmark, ActionClearItem, ActionClearRecurse});
}

void TFrameFileSelector::ConnectHandlers() {
  ConnectFilterHandlers();
  ConnectCommandHandlers();
  ConnectHistoryHandlers();
}

// clicked and textEdited fire only for the user, while the combo box, spin box and date signals
// also fire when code sets a value. The handlers behind those must therefore expect calls while
// the panel fills its own controls.
void TFrameFileSelector::ConnectFilterHandlers() {
  connect(Tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* Node) { TreeExpanding(Node); });
  connect(Tree, &QTreeWidget::itemSelectionChanged, this, [this] {
    // Selection changes made while the panel itself is updating the tree are ignored, so details
    // and actions aren't recomputed for half-finished states.
    if (updating_) return;
    UpdateDetails();
    UpdateActions();
  });
  connect(EditPath, &QLineEdit::textEdited, this, [this] { EditPathChange(); });
  EditMasksInclude->OnDataChanged = [this](TVQEditorView&) { MasksChange(); };
  EditMasksExclude->OnDataChanged = [this](TVQEditorView&) { MasksChange(); };
  connect(CheckMasksGlobal, &QCheckBox::clicked, this, [this] { CheckMasksGlobalClick(); });
  connect(CheckMasksRegex, &QCheckBox::clicked, this, [this] { CheckMasksRegexClick(); });
  connect(ComboTimeSpan, &QComboBox::currentIndexChanged, this, [this] { ComboTimeSpanChange(); });
  connect(ComboTimeSpanLength, &QComboBox::currentIndexChanged, this, [this] { ComboTimeSpanLengthChange(); });
  connect(EditTimeSpanLength, &QSpinBox::valueChanged, this, [this] { EditTimeSpanLengthChange(); });
  connect(DateTimeSpanStart, &QDateEdit::dateChanged, this, [this] { DateTimeSpanStartChange(); });
  connect(DateTimeSpanStop, &QDateEdit::dateChanged, this, [this] { DateTimeSpanStopChange(); });
  connect(ComboFileSize, &QComboBox::currentIndexChanged, this, [this] { ComboFileSizeChange(); });
  connect(ComboFileSizePower, &QComboBox::currentIndexChanged, this, [this] { ApplySizeFilter(); });
  // eventFilter also calls EditFileSizeExit on focus loss, and editingFinished fires both then and
  // on Return. The method can thus run twice for one edit and must tolerate the repeat.
  EditFileSizeMin->installEventFilter(this);
  EditFileSizeMax->installEventFilter(this);
  connect(EditFileSizeMin, &QSpinBox::editingFinished, this, [this] { EditFileSizeExit(); });
  connect(EditFileSizeMax, &QSpinBox::editingFinished, this, [this] { EditFileSizeExit(); });
  connect(BtnImport, &QPushButton::clicked, this, [this] { BtnImportClick(); });
  connect(BtnMinimizeDetails, &QToolButton::clicked, this, [this] { BtnMinimizeDetailsClick(); });
}

void TFrameFileSelector::ConnectCommandHandlers() {
  // The position in the array is the command number given to MarkCommand, from 0 for mark to 4 for
  // clearing with subfolders. Changing the order here changes what each action does.
  for (int i = 0; i < 5; ++i) {
    QAction* a = std::array{ActionMark, ActionMarkRecurse, ActionUnmark, ActionClearItem, ActionClearRecurse}[i];
    connect(a, &QAction::triggered, this, [this, i] { MarkCommand(i); });
  }
  const std::pair<QAction*, TView> views[] = {{ActionShowAll, TView::All},
                                              {ActionShowIncluded, TView::Included},
                                              {ActionShowMatched, TView::Matched},
                                              {ActionShowFolders, TView::Folders}};
  // The named capture copies the view value into the handler; a structured binding can't be
  // captured directly before C++20.
  for (auto [a, v] : views) connect(a, &QAction::triggered, this, [this, v = v] { SetView(v); });
  connect(ActionMarkResults, &QAction::triggered, this, [this] { ResultsMarks(true); });
  connect(ActionUnmarkResults, &QAction::triggered, this, [this] { ResultsMarks(false); });
  // The callback member is read when the action is triggered, not now, so a handler assigned after
  // construction is still used.
  connect(ActionDeleteFiles, &QAction::triggered, this, [this] { FileCommand(OnDeleteFiles); });
  connect(ActionCopyFiles, &QAction::triggered, this, [this] { FileCommand(OnCopyFiles); });
  connect(ActionMoveFiles, &QAction::triggered, this, [this] { FileCommand(OnMoveFiles); });
  // Acts on the first selected item only, and does nothing if no handler is set or nothing is
  // selected. The actions below copy this lambda, as the local one is gone once this method
  // returns.
  const auto openItem = [this](const std::function<void(TFSItem&)>& Command) {
    const auto items = SelectedItems();
    if (Command && !items.empty()) Command(*items.front());
  };
  connect(ActionEditor, &QAction::triggered, this, [this, openItem] { openItem(OnEditor); });
  connect(ActionKelvaro, &QAction::triggered, this, [this, openItem] { openItem(OnKelvaro); });
  connect(ActionSearchArchives, &QAction::triggered, this, [this] {
    // The listing is waited for before the option changes, so the inclusion state is recomputed on
    // a settled tree.
    WaitForListing();
    selection_->SearchArchives = !selection_->SearchArchives;
    selection_->UpdateIncluded(false);
    // The Folders view is rebuilt, while the other views keep their rows and only get new state
    // images.
    if (view_ == TView::Folders)
      RefreshView(false);
    else
      RefreshStateImages();
    UpdateActions();
  });
  connect(ActionSearchBinary, &QAction::triggered, this, [this] {
    // Unlike the archive and results options, this one neither recomputes the included state nor
    // refreshes the tree.
    selection_->Binary = !selection_->Binary;
    UpdateActions();
  });
  connect(ActionSearchResults, &QAction::triggered, this, [this] {
    WaitForListing();
    selection_->OnlyFilesWithResults = !selection_->OnlyFilesWithResults;
    selection_->UpdateIncluded(false);
    RefreshStateImages();
    UpdateActions();
  });
  connect(ActionLibrary, &QAction::triggered, this, [this] {
    if (!OnAddToLibrary) return;
    // A menu or shortcut can trigger this while the caret is still in a size box, before
    // editingFinished has fired. Applying the filter here keeps the typed size from being missed
    // in the library entry.
    if (EditFileSizeMin->hasFocus() || EditFileSizeMax->hasFocus()) ApplySizeFilter();
    if (!CheckAllMasks()) return;
    host_.ClearAssistantError();
    OnAddToLibrary(*selection_);
  });
  connect(ActionClear, &QAction::triggered, this, [this] { ActionClearExecute(); });
  connect(ActionRefresh, &QAction::triggered, this, [this] { ActionRefreshExecute(); });
  connect(ActionOpen, &QAction::triggered, this, [this] { ActionOpenExecute(); });
  connect(ActionSave, &QAction::triggered, this, [this] { ActionSaveExecute(); });
}

void TFrameFileSelector::ConnectHistoryHandlers() {
  FileHistory->OnHistory = [this](edsvc::TCustomHistoryMenu& Sender, int Index) {
    OpenFromHistory(Sender.GetItem(Index), true);
  };
  FileHistory->OnMaintain = [this](edsvc::TCustomHistoryMenu&) { FileHistoryMaintain(); };
  FileHistory->OnMaintainOpen = [this](edsvc::TCustomHistoryMenu&,
                                       const edsvc::TCustomHistoryMenu::TItemsToOpen& Items) {
    // Several items may be chosen in the organise dialog, but the panel holds one selection, so
    // the first is opened and the others are ignored.
    if (!Items.empty()) OpenFromHistory(Items.front().first, true);
  };
  Favorites->OnMaintainFavorites = [this](edsvc::TCustomFavorites&) { FavoritesMaintain(); };
  connect(ActionFavorites, &QAction::triggered, this, [this] { FavoritesMaintain(); });
  // The history hangs below Open and the favourites below their organise command, as drop-down menus.
  FileHistory->SetPopupMenu(new QMenu(this));
  ActionOpen->setMenu(FileHistory->PopupMenu());
  Favorites->SetPopupMenu(new QMenu(this));
  ActionFavorites->setMenu(Favorites->PopupMenu());
  HistoryPath->OnHistory = [this](edsvc::TCustomHistoryMenu& Sender, int Index) {
    // setText doesn't emit textEdited, so EditPathChange has to be called by hand for the chosen
    // path to take effect.
    EditPath->setText(ToQ(Sender.GetItem(Index)));
    EditPath->selectAll();
    EditPathChange();
  };
  HistoryMasksInclude->OnHistory = [this](edsvc::TCustomHistoryMenu& Sender, int Index) {
    EditMasksInclude->SetText(Sender.GetItem(Index));
    MasksChange();
  };
  HistoryMasksExclude->OnHistory = [this](edsvc::TCustomHistoryMenu& Sender, int Index) {
    EditMasksExclude->SetText(Sender.GetItem(Index));
    MasksChange();
  };
  // A favourite stores a file name, so adding is allowed only when the selection has one and that
  // file exists on disk.
  Favorites->OnCanAddItem = [this](edsvc::TCustomFavorites&) {
    return !fileName_.empty() && QFileInfo(ToQ(fileName_)).isFile();
  };
  Favorites->OnGetItemToAdd = [this](edsvc::TCustomFavorites&) -> std::unique_ptr<edsvc::TFavoritesData> {
    return std::make_unique<edsvc::TFavoritesFile>(fileName_);
  };
  Favorites->OnSelectItem = [this](edsvc::TCustomFavorites&, const edsvc::TFavoritesEntry& Item) {
    // Favourites of another kind fail the cast and are ignored.
    if (const auto* f = dynamic_cast<const edsvc::TFavoritesFile*>(&Item)) OpenFromHistory(f->FileName, false);
  };
}

// Sets every action's enabled and checked state from the selected items, the view and the
// available handlers. The all-flags start true when something is selected and any contrary item
// clears them. For a marked file plus a folder marked with subfolders, the folder clears allMarked
// while the file doesn't count for allMarkedRecurse, so only the subfolder action is checked.
void TFrameFileSelector::UpdateActions() {
  const auto items = SelectedItems();
  const bool any = !items.empty();
  bool someNotNetwork = false, someFolder = false;
  bool allMarked = any, allMarkedRecurse = any, allUnmarked = any, noneMarked = true;
  for (TFSItem* item : items) {
    const bool network = dynamic_cast<TFSSuperNode*>(item) != nullptr;
    auto* folder = item->IsFolder() ? static_cast<TFSFolder*>(item) : nullptr;
    if (!network) {
      someNotNetwork = true;
      if (!item->Marked || (folder && folder->Recurse)) allMarked = false;
    }
    if (folder) {
      someFolder = true;
      if (!item->Marked || !folder->Recurse) allMarkedRecurse = false;
    }
    if (!item->Unmarked) allUnmarked = false;
    if (item->Marked || item->Unmarked) noneMarked = false;
  }
  ActionMark->setEnabled(someNotNetwork);
  // The first condition is needed because a selection of nothing but network nodes never clears
  // allMarked.
  ActionMark->setChecked(someNotNetwork && allMarked);
  ActionMarkRecurse->setEnabled(someFolder);
  // Likewise, a selection of files alone leaves allMarkedRecurse true, so someFolder has to guard
  // it.
  ActionMarkRecurse->setChecked(someFolder && allMarkedRecurse);
  ActionUnmark->setEnabled(any);
  ActionUnmark->setChecked(any && allUnmarked);
  ActionClearItem->setEnabled(any);
  ActionClearItem->setChecked(any && noneMarked);
  ActionClearRecurse->setEnabled(any);

  const bool results = selection_->ResultsAvailable;
  ActionShowAll->setChecked(view_ == TView::All);
  ActionShowIncluded->setEnabled(results);
  ActionShowIncluded->setChecked(view_ == TView::Included);
  ActionShowMatched->setEnabled(results);
  ActionShowMatched->setChecked(view_ == TView::Matched);
  ActionShowFolders->setChecked(view_ == TView::Folders);
  ActionMarkResults->setEnabled(results);
  ActionUnmarkResults->setEnabled(results);
  ActionSearchResults->setEnabled(results);

  // Looks at the first item only, because that is the one the open commands act on.
  const bool editable = any && dynamic_cast<TFSSuperNode*>(items.front()) == nullptr;
  ActionEditor->setEnabled(editable && OnEditor != nullptr);
  ActionKelvaro->setEnabled(editable && OnKelvaro != nullptr);
  ActionDeleteFiles->setEnabled(any && OnDeleteFiles != nullptr);
  ActionCopyFiles->setEnabled(any && OnCopyFiles != nullptr);
  ActionMoveFiles->setEnabled(any && OnMoveFiles != nullptr);
  ActionLibrary->setEnabled(OnAddToLibrary != nullptr);
  ActionSearchArchives->setChecked(selection_->SearchArchives);
  ActionSearchBinary->setChecked(selection_->Binary);
  ActionSearchResults->setChecked(selection_->OnlyFilesWithResults);
}

// Marks or unmarks the files with matches. In the Included and Matched views the set of rows can
// depend on this, so the tree is rebuilt; elsewhere the rows stay and new state images are enough.
void TFrameFileSelector::ResultsMarks(bool Mark) {
  WaitForListing();
  if (Mark)
    selection_->MarkMatchedFiles();
  else
    selection_->UnmarkMatchedFiles();
  if (view_ == TView::Included || view_ == TView::Matched)
    RefreshView(true);
  else
    RefreshStateImages();
}

void TFrameFileSelector::SetView(TView NewView) {
  view_ = NewView;
  RefreshView(false);
}

void TFrameFileSelector::BtnMinimizeDetailsClick() {
  detailsMinimized_ = !detailsMinimized_;
  BtnMinimizeDetails->setText(detailsMinimized_ ? QStringLiteral("2") : QStringLiteral("0"));
  ArrangeControls();
}

void TFrameFileSelector::ArrangeControls() {
  // Minimized details: the tree, the path box and the import group only.
  details_->setVisible(!detailsMinimized_);
  // The inner controls can keep their old state while hidden, since expanding the details calls
  // this method again and sets them.
  if (detailsMinimized_) return;
  // The date controls that the chosen filter uses.
  const int span = ComboTimeSpan->currentIndex();
  // For example, index 4, not modified since, hides the length and shows only the start date,
  // while index 6 shows both dates.
  const bool relative = span == 1 || span == 2;
  EditTimeSpanLength->setVisible(relative);
  ComboTimeSpanLength->setVisible(relative);
  DateTimeSpanStart->setVisible(span >= 3);
  DateTimeSpanStop->setVisible(span >= 5);
  const int size = ComboFileSize->currentIndex();
  ComboFileSizePower->setVisible(size > 0);
  EditFileSizeMin->setVisible(size == 2 || size == 3);
  EditFileSizeMax->setVisible(size == 1 || size == 2);
  // Each mask box takes an eighth of the height the fixed parts leave, at least two combo heights (which is what
  // they leave in a panel of usual size); the tree gets the rest.
  const int comboHeight = ComboTimeSpan->sizeHint().height();
  const int maskHeight = 2 * comboHeight;
  EditMasksInclude->setFixedHeight(maskHeight);
  EditMasksExclude->setFixedHeight(maskHeight);
  // In a low panel this makes the body scroll instead of squeezing the tree to a few rows.
  Tree->setMinimumHeight(6 * comboHeight);
}

// Applying the same visibility and heights again changes nothing in Qt, so the layout pass this
// can cause settles instead of repeating.
void TFrameFileSelector::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  ArrangeControls();
}

// Focus already inside the panel, such as in a mask box, is left where it is. Otherwise the tree
// takes it, but only if the host agrees.
void TFrameFileSelector::RequestFocus() {
  if (Tree->hasFocus() || isAncestorOf(QApplication::focusWidget())) return;
  if (host_.MayTakeFocus()) Tree->setFocus();
}

bool TFrameFileSelector::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Tree->viewport() && Event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(Event);
    QTreeWidgetItem* node = Tree->itemAt(help->pos());
    if (node != hoverNode_) hoverNode_ = node;
    TFSItem* item = node ? ItemOf(node) : nullptr;
    const std::u16string link = LinkPathOf(node);
    // An item's own text comes first, then that of a link row, and the general hint is left for
    // empty space and other rows.
    const std::u16string text = item ? TooltipOf(item) : !link.empty() ? LinkTooltipOf(link) : savedTreeHint_;
    QToolTip::showText(help->globalPos(), ToQ(text), Tree->viewport());
    // Reporting the event as handled stops the default tooltip from replacing the one just shown.
    return true;
  }
  if (Watched == EditPath && Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    QTreeWidgetItem* current = Tree->currentItem();
    if (current && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
      // These follow the visible rows, so children of collapsed folders are skipped, and give null
      // at the top and bottom.
      QTreeWidgetItem* next = key->key() == Qt::Key_Up ? Tree->itemAbove(current) : Tree->itemBelow(current);
      if (next) {
        // The tree allows multiple selection, so the old one is dropped first to leave exactly the
        // new row selected.
        Tree->clearSelection();
        Tree->setCurrentItem(next);
        next->setSelected(true);
        Tree->scrollToItem(next);
        UpdateDetails();
      }
      // The key is consumed at the first and last row too. With no current item this is not
      // reached and the path box handles the key itself.
      return true;
    }
  }
  if ((Watched == EditFileSizeMin || Watched == EditFileSizeMax) && Event->type() == QEvent::FocusOut)
    EditFileSizeExit();
  // The focus event must still go on to the spin box, which does its own work on losing focus,
  // including emitting editingFinished.
  return QWidget::eventFilter(Watched, Event);
}
