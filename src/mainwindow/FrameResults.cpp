// The results panel's controls, commands and display options (see FrameResults.h).
#include "mainwindow/FrameResults.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QResizeEvent>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <future>

#include "core/TarvexCore.h"
#include "editorservices/Favorites.h"
#include "editorservices/HistoryMenus.h"
#include "editorservices/VQEditPrintPreview.h"
#include "editorservices/VQEditPrinter.h"
#include "mainwindow/TarvexResultsViewPrinter.h"
#include "model/TarvexAction.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexResults.h"
#include "model/TarvexResultsRecords.h"
#include "platform/endpoint.h"

namespace {

// The assistant texts of refused options; links point at the controls that change what the results hold.
constexpr const char16_t* kCannotTexts[] = {
    u"",
    u"Because you set the <a href=\"Action.ComboActionType\">action type</a> to \"list files\", Tarvex did not "
    u"store information about individual matches.  Change the action type to \"search\" and execute it again to "
    u"see individual matches on the Results pane.",
    u"Because you set the <a href=\"Action.ComboActionType\">action type</a> to \"file name search\", Tarvex did "
    u"not store information about individual matches.",
    u"Because you used the Quick Execute item in the Action menu to run the action, Tarvex did not store "
    u"information about individual matches.  Use the Preview or Execute items to see individual matches on the "
    u"Results pane.",
    u"Because you chose to <a href=\"Action.CheckGroupSameMatches\">group identical matches</a> on the Action "
    u"pane, Tarvex did not store any context information for individual matches.",
    u"Because you chose to <a href=\"Action.CheckGroupSameMatches\">group identical matches</a> on the Action "
    u"pane, Tarvex did not store any information about individual matches, and thus can only display match "
    u"groups in the results.",
    u"Only <a href=\"Action.ComboActionType\">collect data</a> and <a href=\"Action.ComboActionType\">search-and-"
    u"replace</a> actions use replacements.",
};
constexpr char16_t kWordWrapText[] =
    u"Word wrap is disabled while <a href=\"Results.ComboDisplay\">display files and matches</a> is set to align "
    u"matches, as the wrapping would mess up the alignment.";

// Each value is the index of its text in kCannotTexts, so the two lists must keep the same order:
// kTextQuick is 3 and picks the Quick Execute text. Index 0 has no name here.
enum { kTextFind = 1, kTextFindName, kTextQuick, kTextNoContext, kTextMustGroup, kTextReplacements };

// The two displays that line matches up in columns. SetWordWrap tests for them to explain why
// wrapping does not go with them.
bool IsAligned(TResultsDisplayOption D) { return D == rdoAlignMatchContext || D == rdoAlignMatchContextNumber; }
// True for the groupings that join identical matches, whether inside a file or across files. They
// need match texts in some order, which is why ComboSortMatchesClick leaves them when the original
// order is chosen.
bool GroupsByMatch(TResultsGroupOption G) {
  return G == rgoFileMatch || G == rgoFileMatchVoid || G == rgoMatch || G == rgoMatchFile;
}
// The narrower test: groupings whose outer level is the match text instead of the file. Next File
// and Previous File are disabled for these, as the text is then not divided by file first.
bool IsMatchGroup(TResultsGroupOption G) { return G == rgoMatch || G == rgoMatchFile; }

// The handlers cast a combo box's index straight to its option type and ShowOptions does the
// reverse, so Items must follow the order of the enum. An entry inserted in one place only would
// shift the meaning of those after it.
QComboBox* MakeCombo(QWidget* Parent, const char* Name, std::initializer_list<const char*> Items) {
  auto* c = new QComboBox(Parent);
  c->setObjectName(Name);
  for (const char* item : Items) c->addItem(QString::fromUtf8(item));
  return c;
}

// The buddy is what makes the ampersand in Caption work: the label's Alt key combination moves the
// focus to the combo box.
QLabel* MakeLabel(QWidget* Parent, const char* Name, const char* Caption, QWidget* Buddy) {
  auto* l = new QLabel(QString::fromUtf8(Caption), Parent);
  l->setObjectName(Name);
  l->setBuddy(Buddy);
  return l;
}

}  // namespace

TResultsOptions TFrameResults::DefaultOptions() { return DefaultResultsOptions(); }

// Owner is both the parent that deletes the action and the widget it is added to. The shortcut
// context needs the latter: the keys work while Owner or one of its children has the focus, so F3
// or Ctrl+1 stay free for other panels of the same window.
QAction* TFrameResults::MakeAction(QWidget* Owner, const char* Name, const QString& Caption, bool Checkable) {
  auto* a = new QAction(Caption, Owner);
  a->setObjectName(Name);
  a->setCheckable(Checkable);
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  Owner->addAction(a);
  return a;
}

// The order matters. The handlers are connected to controls and actions that must exist by then,
// and ShowOptions and UpdateActions at the end dereference combo boxes, views and actions without
// testing them for null.
TFrameResults::TFrameResults(TResultsHost& Host, QWidget* Parent)
    : QWidget(Parent), host_(Host), options_(DefaultOptions()), savedOptions_(DefaultOptions()) {
  setObjectName("FrameResults");
  BuildControls();
  BuildActions();
  BuildOperationActions();
  BuildRunControls();
  ConnectHandlers();
  ConnectOperationActions();
  ShowOptions();
  UpdateActions();
}

// Print asks this through the host before it makes a preview, and shows an assistant message
// instead when the answer is false.
bool TResultsHost::PrintersInstalled() { return !edsvc::NoPrinterInstalled(); }

TFrameResults::~TFrameResults() {
  // The views read the results until their builds are stopped; the frame is going, so nothing reacts to that.
  ResultsView->OnBuilt = nullptr;
  // With both callbacks empty, the cancelled builds below cannot reach UpdateActions or
  // MessagesViewBuilt on a frame that is half taken down.
  MessagesView->OnBuilt = nullptr;
  // Editor panel and the host's other panels: they may be gone already.
  OnResultsFreed = nullptr;
  // DropResults tests this flag and then leaves out its call to host_.ResultsFreeing.
  closing_ = true;
  // Both builds have to stop before DropResults, because they read the records it may free.
  ResultsView->Cancel();
  MessagesView->Cancel();
  DropResults();
  freeing_.clear();  // waits for the frees still going on
}

// Makes the widgets without connecting anything. The option controls are placed by hand inside
// PanelOptions, while the outer layout stacks that panel above the splitter with the results and
// messages views.
void TFrameResults::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PanelOptions = new QWidget(this);
  PanelOptions->setObjectName("PanelOptions");
  ComboDisplay = MakeCombo(
      PanelOptions, "ComboDisplay",
      {"No matches", "Files", "Files and target files", "Matches", "Numbered matches", "Matches with context",
       "Numbered matches with context", "Aligned matches with context", "Aligned numbered matches with context"});
  ComboGroup = MakeCombo(PanelOptions, "ComboGroup",
                         {"No grouping", "Group by file", "Group by file, skip empty", "Group by file and match",
                          "Group by file and match, skip empty", "Group by match", "Group by match and file"});
  ComboTotals = MakeCombo(
      PanelOptions, "ComboTotals",
      {"No totals", "Grand total", "Totals before", "Totals after", "Totals before and after", "Group totals",
       "Grand and group totals", "Totals before groups", "Totals after groups", "Totals before and after groups"});
  ComboSortFiles =
      MakeCombo(PanelOptions, "ComboSortFiles",
                {"Files in search order", "Files in reverse order", "Files A to Z", "Files Z to A",
                 "Fewest matches first", "Most matches first", "Newest files first", "Oldest files first"});
  ComboSortMatches = MakeCombo(PanelOptions, "ComboSortMatches",
                               {"Matches in original order", "Matches A to Z", "Matches Z to A", "Rarest matches first",
                                "Most frequent matches first"});
  ComboReplace = MakeCombo(PanelOptions, "ComboReplace",
                           {"Show matches", "Show replacements", "Replacements inline", "Replacements separate"});
  LabelDisplay = MakeLabel(PanelOptions, "LabelDisplay", "&Display:", ComboDisplay);
  LabelGroup = MakeLabel(PanelOptions, "LabelGroup", "&Group:", ComboGroup);
  LabelTotals = MakeLabel(PanelOptions, "LabelTotals", "&Totals:", ComboTotals);
  LabelSortFiles = MakeLabel(PanelOptions, "LabelSortFiles", "Sort &files:", ComboSortFiles);
  LabelSortMatches = MakeLabel(PanelOptions, "LabelSortMatches", "Sort &matches:", ComboSortMatches);
  LabelReplace = MakeLabel(PanelOptions, "LabelReplace", "&Replacements:", ComboReplace);
  // Two rows of label over combo box; ArrangeOptions spreads the three columns across the width.
  constexpr int kMargin = 8;
  // Heights come from one label and one combo box and serve for the whole grid, so the rows line
  // up whatever the font is.
  const int labelH = LabelDisplay->sizeHint().height(), comboH = ComboDisplay->sizeHint().height();
  const int rowH = labelH + comboH + 2;
  const std::array<std::array<QWidget*, 2>, 6> cells = {{{LabelDisplay, ComboDisplay},
                                                         {LabelGroup, ComboGroup},
                                                         {LabelTotals, ComboTotals},
                                                         {LabelSortFiles, ComboSortFiles},
                                                         {LabelSortMatches, ComboSortMatches},
                                                         {LabelReplace, ComboReplace}}};
  // Entries run row by row, three to a row. Index 4, the match sorting, gets row 4 / 3 = 1 and
  // column 4 % 3 = 1, so its left edge is 8 + 120 = 128. The widths and left edges are
  // provisional; the tops and heights stay, as ArrangeOptions changes just the horizontal part.
  for (size_t i = 0; i < cells.size(); ++i) {
    const int top = 4 + static_cast<int>(i / 3) * rowH;
    const int left = kMargin + static_cast<int>(i % 3) * 120;
    cells[i][0]->setGeometry(left, top, 112, labelH);
    cells[i][1]->setGeometry(left, top + labelH + 1, 112, comboH);
  }
  // Four pixels above and below the two rows. With labels 16 and combo boxes 24 high, rowH is 42,
  // the rows start at 4 and 46, the last combo box ends at 87 and the panel is 92 high.
  PanelOptions->setFixedHeight(8 + 2 * rowH);
  layout->addWidget(PanelOptions);

  SplitterDetails = new QSplitter(Qt::Vertical, this);
  SplitterDetails->setObjectName("SplitterDetails");
  SplitterDetails->setChildrenCollapsible(false);
  ResultsView = new TTarvexResultsView(SplitterDetails);
  ResultsView->setObjectName("ResultsView");
  MessagesView = new TTarvexResultsView(SplitterDetails);
  MessagesView->setObjectName("MessagesView");
  // Both views share the frame's one parser, so colours and link handlers set on it hold for the
  // two of them.
  ResultsView->Parser = &Parser;
  MessagesView->Parser = &Parser;
  // Replacing and reverting matches from the results: the view's own editor document core.
  ResultsView->UseEditorCore(nullptr);
  ResultsView->setFocusPolicy(Qt::StrongFocus);
  MessagesView->setFocusPolicy(Qt::StrongFocus);
  SplitterDetails->addWidget(ResultsView);
  SplitterDetails->addWidget(MessagesView);
  // Extra height goes to the results; the messages view keeps its size when the window grows.
  SplitterDetails->setStretchFactor(0, 1);
  SplitterDetails->setStretchFactor(1, 0);
  MessagesView->resize(MessagesView->width(), kMessagesHeight);
  // The messages view stays out of sight until a build gives it text or a unique match's
  // occurrences are shown in it.
  MessagesView->hide();
  layout->addWidget(SplitterDetails, 1);

  FileHistory = new edsvc::TFileHistoryMenu(this);
  Favorites = new edsvc::TFavorites(this);
  Favorites->FileSection = u"TarvexResults";
}

void TFrameResults::BuildActions() {
  ActionOpen = MakeAction(this, "ActionOpen", tr("Open Results..."));
  ActionSave = MakeAction(this, "ActionSave", tr("Save Results..."));
  ActionExport = MakeAction(this, "ActionExport", tr("Export Results Text..."));
  ActionPrint = MakeAction(this, "ActionPrint", tr("Print..."));
  ActionClear = MakeAction(this, "ActionClear", tr("Clear Results"));
  ActionUpdate = MakeAction(this, "ActionUpdate", tr("Update Results"));
  ActionAutoUpdate = MakeAction(this, "ActionAutoUpdate", tr("Update Automatically"), true);
  ActionWordWrap = MakeAction(this, "ActionWordWrap", tr("Word Wrap"), true);
  ActionNextFile = MakeAction(this, "ActionNextFile", tr("Next File"));
  ActionPrevFile = MakeAction(this, "ActionPrevFile", tr("Previous File"));
  ActionNextMatch = MakeAction(this, "ActionNextMatch", tr("Next Match"));
  ActionPrevMatch = MakeAction(this, "ActionPrevMatch", tr("Previous Match"));
  // The slot number is part of the object name, the caption and the key: slot 3 is set with
  // Ctrl+Shift+3 and reached with Ctrl+3. Adding to Key_0 gives digit keys for slots 0 to 9 only,
  // so kBookmarkCount must not exceed ten.
  for (int i = 0; i < kBookmarkCount; ++i) {
    const QByteArray set = "ActionBookmarkSet" + QByteArray::number(i);
    const QByteArray go = "ActionBookmarkGoTo" + QByteArray::number(i);
    ActionBookmarkSet[i] = MakeAction(this, set.constData(), tr("Set Bookmark %1").arg(i));
    ActionBookmarkGoTo[i] = MakeAction(this, go.constData(), tr("Go to Bookmark %1").arg(i));
    ActionBookmarkSet[i]->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | (Qt::Key_0 + i)));
    ActionBookmarkGoTo[i]->setShortcut(QKeySequence(Qt::CTRL | (Qt::Key_0 + i)));
  }
  ActionFold = MakeAction(this, "ActionFold", tr("Fold"));
  ActionUnfold = MakeAction(this, "ActionUnfold", tr("Unfold"));
  ActionFoldAll = MakeAction(this, "ActionFoldAll", tr("Fold All"));
  ActionUnfoldAll = MakeAction(this, "ActionUnfoldAll", tr("Unfold All"));
  ActionCopy = MakeAction(this, "ActionCopy", tr("Copy"));
  ActionCopyAppend = MakeAction(this, "ActionCopyAppend", tr("Copy and Append"));
  ActionSelectAll = MakeAction(this, "ActionSelectAll", tr("Select All"));
  ActionErrorCopy = MakeAction(this, "ActionErrorCopy", tr("Copy"));
  ActionErrorCopyAppend = MakeAction(this, "ActionErrorCopyAppend", tr("Copy and Append"));
  ActionErrorSelectAll = MakeAction(this, "ActionErrorSelectAll", tr("Select All"));
  ActionEditor = MakeAction(this, "ActionEditor", tr("Open in Editor"));
  ActionFileSel = MakeAction(this, "ActionFileSel", tr("Show in File Selector"));
  ActionReplace = MakeAction(this, "ActionReplace", tr("Replace Selected Matches"));
  ActionRevert = MakeAction(this, "ActionRevert", tr("Revert Selected Matches"));
  ActionNextFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
  ActionPrevFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
  ActionNextMatch->setShortcut(QKeySequence(Qt::Key_F3));
  ActionPrevMatch->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
  // Just sets the check mark. The handler listens to triggered, which setChecked does not emit, so
  // SetAutoUpdate is not run by this.
  ActionAutoUpdate->setChecked(true);
}

// Ties the widgets, the shared parser and the views to the frame's methods. The lambdas capture
// this; the signal connections end with the frame as their context object, while the views'
// OnBuilt callbacks are emptied by the destructor.
void TFrameResults::ConnectHandlers() {
  using Handler = void (TFrameResults::*)();
  // The activated signal comes from a choice by the user, not from setCurrentIndex, and it also
  // comes when the user picks the entry already shown. So a handler can run without a change of
  // value.
  for (auto [combo, handler] : {std::pair<QComboBox*, Handler>{ComboDisplay, &TFrameResults::ComboDisplayClick},
                                {ComboGroup, &TFrameResults::ComboGroupClick},
                                {ComboTotals, &TFrameResults::ComboTotalsClick},
                                {ComboSortFiles, &TFrameResults::ComboSortFilesClick},
                                {ComboSortMatches, &TFrameResults::ComboSortMatchesClick},
                                {ComboReplace, &TFrameResults::ComboReplaceClick}}) {
    // The binding is copied into the lambda by name: clang 14 cannot capture a structured binding itself.
    connect(combo, &QComboBox::activated, this, [this, handler = handler] { (this->*handler)(); });
  }
  connect(ActionOpen, &QAction::triggered, this, [this] { ActionOpenExecute(); });
  connect(ActionSave, &QAction::triggered, this, [this] { ActionSaveExecute(); });
  connect(ActionExport, &QAction::triggered, this, [this] { ActionExportExecute(); });
  connect(ActionPrint, &QAction::triggered, this, [this] { Print(); });
  connect(ActionClear, &QAction::triggered, this, [this] { Clear(); });
  connect(ActionUpdate, &QAction::triggered, this, [this] {
    // During a run the next worker to finish a file reports the results changed.
    if (RunGoingOn() && !runCore_->Paused())
      runCore_->RequestUpdate(true);
    else if (results_)
      Rebuild(true);
  });
  connect(ActionAutoUpdate, &QAction::triggered, this, [this](bool On) { SetAutoUpdate(On); });
  connect(ActionWordWrap, &QAction::triggered, this, [this](bool On) { SetWordWrap(On); });
  connect(ActionNextFile, &QAction::triggered, this, [this] { ResultsView->NextFile(false); });
  connect(ActionPrevFile, &QAction::triggered, this, [this] { ResultsView->NextFile(true); });
  connect(ActionNextMatch, &QAction::triggered, this, [this] { ResultsView->NextMatch(false); });
  connect(ActionPrevMatch, &QAction::triggered, this, [this] { ResultsView->NextMatch(true); });
  for (int i = 0; i < kBookmarkCount; ++i) {
    connect(ActionBookmarkSet[i], &QAction::triggered, this, [this, i] { BookmarkSet(i); });
    connect(ActionBookmarkGoTo[i], &QAction::triggered, this, [this, i] { BookmarkGoTo(i); });
  }
  connect(ActionFold, &QAction::triggered, this, [this] { ResultsView->ResultsEditor().FoldAtCaret(); });
  connect(ActionUnfold, &QAction::triggered, this, [this] { ResultsView->ResultsEditor().Unfold(); });
  connect(ActionFoldAll, &QAction::triggered, this, [this] { ResultsView->ResultsEditor().FoldAll(); });
  connect(ActionUnfoldAll, &QAction::triggered, this, [this] { ResultsView->ResultsEditor().UnfoldAll(); });
  connect(ActionCopy, &QAction::triggered, this, [this] { CopyView(*ResultsView, false); });
  connect(ActionCopyAppend, &QAction::triggered, this, [this] { CopyView(*ResultsView, true); });
  connect(ActionSelectAll, &QAction::triggered, this, [this] { ResultsView->ResultsEditor().SelectAll(); });
  connect(ActionErrorCopy, &QAction::triggered, this, [this] { CopyView(*MessagesView, false); });
  connect(ActionErrorCopyAppend, &QAction::triggered, this, [this] { CopyView(*MessagesView, true); });
  connect(ActionErrorSelectAll, &QAction::triggered, this, [this] { MessagesView->ResultsEditor().SelectAll(); });
  connect(ActionEditor, &QAction::triggered, this, [this] { OpenAtCaret(); });
  connect(ActionReplace, &QAction::triggered, this, [this] { ReplaceSelected(false); });
  connect(ActionRevert, &QAction::triggered, this, [this] { ReplaceSelected(true); });
  connect(ActionFileSel, &QAction::triggered, this, [this] {
    // The command may be triggered with the caret outside any file, or with no receiver set; in
    // both cases nothing happens.
    if (const TResultsFile* file = FileAtCaret(); file && OnShowInFileSelector) OnShowInFileSelector(*file);
  });

  // The parser reports which record was clicked, and these handlers turn it into a call to open
  // the editor or to list a unique match's occurrences in the messages view.
  Parser.OnFile = [this](const TResultsFile& File) { ParserFile(File); };
  Parser.OnMatch = [this](const TResultsMatch& Match, bool Target) { ParserMatch(Match, Target); };
  Parser.OnContext = [this](const TResultsContext& Context) { ParserContext(Context); };
  Parser.OnUniqueFileMatch = [this](const TResultsUniqueFileMatch& Entry) { UniqueFileMatchClicked(Entry); };
  Parser.OnUniqueGlobalMatch = [this](const TResultsUniqueGlobalMatch& Match) { UniqueGlobalMatchClicked(Match); };
  MessagesView->OnBuilt = [this] { MessagesViewBuilt(); };
  ResultsView->OnBuilt = [this] {
    // UpdateActions treats a view that is still building as having no text, so the commands that
    // need text stay disabled from Rebuild until this call.
    UpdateActions();
    if (hideProgressWhenBuilt_) HideProgress();
    HeldResultsChangeDue();
  };
  ResultsView->OnStaged = [this] { HeldResultsChangeDue(); };

  FileHistory->OnHistory = [this](edsvc::TCustomHistoryMenu& Sender, int Index) {
    OpenFromHistory(Sender.GetItem(Index), true);
  };
  // Results that have no file name cannot become a favorite. The same name is what OnGetItemToAdd
  // stores.
  Favorites->OnCanAddItem = [this](edsvc::TCustomFavorites&) { return !fileName_.empty(); };
  Favorites->OnGetItemToAdd = [this](edsvc::TCustomFavorites&) -> std::unique_ptr<edsvc::TFavoritesData> {
    return std::make_unique<edsvc::TFavoritesFile>(fileName_);
  };
  Favorites->OnSelectItem = [this](edsvc::TCustomFavorites&, const edsvc::TFavoritesEntry& Item) {
    // Entries of another type than a file are passed over, since they have no name to open.
    if (const auto* f = dynamic_cast<const edsvc::TFavoritesFile*>(&Item)) OpenFromHistory(f->FileName, false);
  };
}

// The option controls have no layout of their own, so each change of size must place them again.
void TFrameResults::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  ArrangeOptions();
}

void TFrameResults::ArrangeOptions() {
  // The margin is read once, from the position BuildControls gave the first combo box, and kept.
  // Reading it later would work too, but a negative value is what marks it as not yet taken.
  if (leftMargin_ < 0) leftMargin_ = ComboDisplay->x();
  const int m = leftMargin_;
  // Three columns and four margins fill the width. At 800 wide with a margin of 8, w is (800 - 32)
  // / 3 = 256 and the columns start at 8, 272 and 536, the last ending 8 short of the edge. A very
  // narrow panel gives 0 instead of a negative width.
  const int w = std::max(0, (width() - 4 * m) / 3);
  const std::array<std::array<QWidget*, 4>, 3> columns = {{{LabelDisplay, ComboDisplay, LabelSortFiles, ComboSortFiles},
                                                           {LabelGroup, ComboGroup, LabelSortMatches, ComboSortMatches},
                                                           {LabelTotals, ComboTotals, LabelReplace, ComboReplace}}};
  for (size_t c = 0; c < columns.size(); ++c) {
    const int left = m + static_cast<int>(c) * (w + m);
    for (QWidget* control : columns[c]) control->setGeometry(left, control->y(), w, control->height());
  }
}

// ---- Options.

void TFrameResults::UseOptions(const TResultsOptions& Options) {
  options_ = Options;
  // The given options may not suit an action that groups matches, so they are adapted before they
  // are shown or built with. Without results they are just kept for the next ones.
  AdjustOptionsForGrouping();
  ShowOptions();
  if (results_) Rebuild(false);
}

void TFrameResults::ShowOptions() {
  // While this is set the combo handlers return at once, so writing the options to the controls
  // cannot be taken for choices by the user and feed back into options_.
  settingCombos_ = true;
  ComboDisplay->setCurrentIndex(options_.Display);
  ComboGroup->setCurrentIndex(options_.Group);
  ComboTotals->setCurrentIndex(options_.Totals);
  ComboSortFiles->setCurrentIndex(options_.SortFiles);
  ComboSortMatches->setCurrentIndex(options_.SortMatches);
  ComboReplace->setCurrentIndex(options_.Replace);
  settingCombos_ = false;
}

namespace {

// What the results hold decides which options they can show.
struct TShownKind {
  // GroupMatchesSet is the action's plain setting; GroupsMatches also demands an action type for
  // which grouping takes effect. Quick comes from the results, the others from the action.
  bool Find = false, FindName = false, Quick = false, GroupsMatches = false, GroupMatchesSet = false;
  bool GroupFiles = false, UsesReplacements = false;
};

// Either pointer may be null, and the flags that depend on it then stay false. An atFind action
// with GroupMatches on gives GroupMatchesSet true but GroupsMatches false, so its options are not
// forced to a grouping. Callers that care only about grouping pass null results.
TShownKind KindOf(const TTarvexAction* Action, const TTarvexResults* Results) {
  TShownKind k;
  if (Action) {
    k.Find = Action->ActionType == atFind;
    k.FindName = Action->ActionType == atFindName;
    k.GroupMatchesSet = Action->GroupMatches;
    k.GroupsMatches = Action->GroupMatches && (Action->ActionType == atSimple || Action->ActionType == atSearch ||
                                               Action->ActionType == atCollect);
    k.GroupFiles = Action->GroupFiles;
    k.UsesReplacements = Action->ActionType == atCollect || Action->ActionType == atRename ||
                         Action->ActionType == atReplace || Action->ActionType == atSplit;
  }
  k.Quick = Results && Results->Mode == emQuick;
  return k;
}

}  // namespace

// Text must be one of the kText values, as it indexes the array without a check.
void TFrameResults::ShowCannot(const std::u16string& Title, int Text) {
  host_.ShowAssistantError(Title, kCannotTexts[Text]);
}

// The common end of the combo handlers. ShowOptions comes first because a handler may have changed
// other options along with the chosen one. The build then starts at once, or is left pending when
// automatic updates are off or a run is active; Update Results or switching automatic updates on
// picks it up.
void TFrameResults::OptionChanged(bool NeedsResults) {
  ShowOptions();
  if (autoUpdate_ && !host_.RunActive() && (!NeedsResults || results_))
    Rebuild(false);
  else
    updatePending_ = true;
  UpdateActions();
}

void TFrameResults::ComboDisplayClick() {
  if (settingCombos_) return;
  options_.Display = static_cast<TResultsDisplayOption>(ComboDisplay->currentIndex());
  // With no results there is nothing to check the choice against. It is stored, and TakeResults
  // builds with it later.
  if (!results_) {
    updatePending_ = true;
    UpdateActions();
    return;
  }
  const TShownKind k = KindOf(action_.get(), results_);
  const TResultsDisplayOption d = options_.Display;
  if (d == rdoMatch || d == rdoMatchNumber || d == rdoMatchContext || d == rdoMatchContextNumber) {
    // The first reason that fits is the one explained, so the action type comes before quick mode.
    // An explanation does not undo the choice here; where the action groups matches,
    // ForceGroupedOptions corrects it in Rebuild.
    if (k.Find) {
      ShowCannot(u"Cannot display matches", kTextFind);
    } else if (k.FindName) {
      ShowCannot(u"Cannot display matches", kTextFindName);
    } else if (k.Quick) {
      ShowCannot(u"Cannot display matches", kTextQuick);
    } else if (d == rdoMatch) {
      host_.ClearAssistantError();
    } else {
      // The plain setting is tested here, not GroupsMatches. The grouping below is changed whether
      // or not the message is shown.
      if (k.GroupMatchesSet)
        ShowCannot(u"Cannot display match context", kTextNoContext);
      else
        host_.ClearAssistantError();
      // Contexts and numbers belong to single matches: grouping by matches ends.
      switch (options_.Group) {
        // The file level is kept where there is one: grouping by file and match becomes grouping
        // by file, and the variant that skips empty files keeps skipping them.
        case rgoFileMatch: options_.Group = rgoFile; break;
        case rgoFileMatchVoid: options_.Group = rgoFileVoid; break;
        case rgoMatch:
        case rgoMatchFile: options_.Group = rgoNone; break;
        default: break;
      }
    }
  } else {
    host_.ClearAssistantError();
  }
  // Take a search that groups matches but not files, shown by file and match. Choosing numbered
  // matches explains the refusal and sets the grouping to rgoFile; Rebuild then calls
  // ForceGroupedOptions, which turns the display back to rdoMatch and the grouping back to
  // rgoFileMatch.
  OptionChanged(false);
}

void TFrameResults::ComboGroupClick() {
  if (settingCombos_) return;
  options_.Group = static_cast<TResultsGroupOption>(ComboGroup->currentIndex());
  if (!results_) {
    updatePending_ = true;
    UpdateActions();
    return;
  }
  const TShownKind k = KindOf(action_.get(), results_);
  const TResultsGroupOption g = options_.Group;
  // Done before the checks below, so that a match grouping has a text order even when the choice
  // ends in a message.
  if (IsMatchGroup(g) && options_.SortMatches == rsmNone) options_.SortMatches = rsmAlphaInc;
  if (k.GroupsMatches) {
    // If the action also grouped across files, only the two groupings with the match outermost are
    // accepted; otherwise any grouping by match is. Grouping by file and match is thus refused in
    // the first case and accepted in the second.
    const bool refused = k.GroupFiles ? !IsMatchGroup(g) : g < rgoFileMatch;
    if (refused) {
      ShowCannot(u"Must group identical matches", kTextMustGroup);
      // Moves the refused choice to the nearest one that fits: rgoFile becomes rgoFileMatch, or
      // rgoMatch if the action grouped files. The match sorting is also set back to the action's
      // own.
      AdjustOptionsForGrouping();
    } else {
      host_.ClearAssistantError();
    }
  } else if (g < rgoFileMatch) {
    host_.ClearAssistantError();
  } else if (k.Find) {
    ShowCannot(u"Cannot group identical matches", kTextFind);
  } else if (k.FindName) {
    ShowCannot(u"Cannot group identical matches", kTextFindName);
  } else if (k.Quick) {
    ShowCannot(u"Cannot group identical matches", kTextQuick);
  } else {
    host_.ClearAssistantError();
    // Matters for the two groupings by file and match, since the others already got their order
    // above.
    if (options_.SortMatches == rsmNone) options_.SortMatches = rsmAlphaInc;
  }
  OptionChanged(false);
}

void TFrameResults::ComboTotalsClick() {
  if (settingCombos_) return;
  options_.Totals = static_cast<TResultsTotalsOption>(ComboTotals->currentIndex());
  if (!results_) {
    updatePending_ = true;
    UpdateActions();
    return;
  }
  OptionChanged(true);
}

void TFrameResults::ComboSortFilesClick() {
  if (settingCombos_) return;
  options_.SortFiles = static_cast<TResultsSortFilesOption>(ComboSortFiles->currentIndex());
  if (!results_) {
    updatePending_ = true;
    UpdateActions();
    return;
  }
  // Sorting files means showing them.
  if (options_.Display == rdoNone) options_.Display = rdoFile;
  // Grouping by match alone has no file level for the new order to act on, so files are brought
  // back as the outer level.
  if (options_.Group == rgoMatch) options_.Group = rgoFileMatch;
  OptionChanged(true);
}

void TFrameResults::ComboSortMatchesClick() {
  if (settingCombos_) return;
  options_.SortMatches = static_cast<TResultsSortMatchesOption>(ComboSortMatches->currentIndex());
  // Groups of identical matches need an order of their texts.
  if (options_.SortMatches == rsmNone && GroupsByMatch(options_.Group)) options_.Group = rgoFile;
  if (!results_) {
    // Needed even without results, because the line above may have changed the grouping as well
    // and its combo box must follow.
    ShowOptions();
    updatePending_ = true;
    UpdateActions();
    return;
  }
  const TShownKind k = KindOf(action_.get(), results_);
  if (k.Find)
    ShowCannot(u"Cannot sort matches", kTextFind);
  else if (k.FindName)
    ShowCannot(u"Cannot sort matches", kTextFindName);
  else if (k.Quick)
    ShowCannot(u"Cannot sort matches", kTextQuick);
  else if (options_.SortMatches == rsmNone && results_->GroupMatches)
    ShowCannot(u"Cannot sort matches in original order", kTextNoContext);
  else
    host_.ClearAssistantError();
  OptionChanged(false);
}

void TFrameResults::ComboReplaceClick() {
  if (settingCombos_) return;
  options_.Replace = static_cast<TResultsReplaceOption>(ComboReplace->currentIndex());
  if (!results_) {
    updatePending_ = true;
    UpdateActions();
    return;
  }
  // Showing plain matches suits any action type, so the replacement test applies to the other
  // three choices only.
  const TShownKind k = KindOf(action_.get(), results_);
  if (k.Quick)
    ShowCannot(u"Cannot display matches", kTextQuick);
  else if (options_.Replace != rroMatch && !k.UsesReplacements)
    ShowCannot(u"Cannot display replacements", kTextReplacements);
  else
    host_.ClearAssistantError();
  OptionChanged(false);
}

// Switches the options over when the action starts to group matches and back when it stops. The
// user's own options are saved at the first switch, so leaving a grouped action brings back the
// grouping, sorting and display from before it.
void TFrameResults::AdjustOptionsForGrouping() {
  const TShownKind k = KindOf(action_.get(), nullptr);
  if (k.GroupsMatches) {
    // Further calls for grouping actions must not save again, or the forced grouping would
    // overwrite the user's options. With grouping by file chosen, the first call saves rgoFile and
    // sets rgoFileMatch; a later call leaves the saved rgoFile alone.
    if (!grouping_) {
      grouping_ = true;
      savedOptions_ = options_;
    }
    if (k.GroupFiles || options_.Group == rgoNone)
      options_.Group = rgoMatch;
    else if (options_.Group == rgoFile)
      options_.Group = rgoFileMatch;
    else if (options_.Group == rgoFileVoid)
      options_.Group = rgoFileMatchVoid;
    // The action's sorting may be rsmNone, which grouped matches cannot use. ForceGroupedOptions
    // replaces it with rsmAlphaInc before a build.
    options_.SortMatches = action_->CollectSort;
  } else if (grouping_) {
    grouping_ = false;
    // Three options go back. Totals, file sorting and replacement display are not touched by
    // grouping, so changes the user made to them meanwhile are kept.
    options_.Group = savedOptions_.Group;
    options_.SortMatches = savedOptions_.SortMatches;
    options_.Display = savedOptions_.Display;
  }
  ShowOptions();
}

// The last correction before a build, run from Rebuild. Unlike AdjustOptionsForGrouping it saves
// nothing and keeps a sorting that is already usable. The result tells whether options_ changed
// and the combo boxes must be refreshed.
bool TFrameResults::ForceGroupedOptions() {
  const TResultsOptions before = options_;
  if (KindOf(action_.get(), nullptr).GroupsMatches) {
    // Grouped results hold no single matches: only their texts and counts can be shown.
    if (options_.Display >= rdoMatchNumber) options_.Display = rdoMatch;
    if (action_->GroupFiles || options_.Group == rgoNone)
      options_.Group = rgoMatch;
    else if (options_.Group == rgoFile)
      options_.Group = rgoFileMatch;
    else if (options_.Group == rgoFileVoid)
      options_.Group = rgoFileMatchVoid;
    if (options_.SortMatches == rsmNone) options_.SortMatches = rsmAlphaInc;
  } else if (options_.SortMatches == rsmNone &&
             (options_.Group == rgoFileMatch || options_.Group == rgoFileMatchVoid)) {
    options_.SortMatches = rsmAlphaInc;
  }
  return !(before == options_);
}

// Starts both views on the current results and returns; the rest happens in their OnBuilt
// callbacks. Without results it still corrects the options and clears the pending mark.
void TFrameResults::Rebuild(bool Incremental) {
  // Must come before the builds start, since they are given options_ as it stands then.
  if (ForceGroupedOptions()) ShowOptions();
  // Asked anew for each build, so a changed host setting takes effect at the next one. Both views
  // get the same answer.
  showBackupFiles_ = host_.ShowBackupFiles();
  updatePending_ = false;
  if (results_) {
    // The last argument is what separates the two views: false for the results and true for the
    // messages, with everything else the same.
    ResultsView->StartBuild(results_, options_, showBackupFiles_, Incremental, false);
    MessagesView->StartBuild(results_, options_, showBackupFiles_, Incremental, true);
  }
  UpdateActions();
}

// The palettes are kept by address, so they must stay alive until others are set or the frame is
// gone. PrintPalette may be null, and Print then uses Palette.
void TFrameResults::SetResultsColors(const TSyntaxColors& Palette, const TSyntaxColors* PrintPalette) {
  palette_ = &Palette;
  printPalette_ = PrintPalette;
  Parser.SetColors(Palette);
  ResultsView->update();
  MessagesView->update();
}

void TFrameResults::SetAutoUpdate(bool On) {
  autoUpdate_ = On;
  // Also called from the action's own triggered signal. That causes no loop, because setChecked
  // does not emit triggered.
  ActionAutoUpdate->setChecked(On);
  if (runCore_) runCore_->SetAutoUpdate(On);
  // Catches up on option changes that were left pending while automatic updates were off. During a
  // run this is left out.
  if (On && updatePending_ && results_ && !host_.RunActive()) Rebuild(true);
  UpdateActions();
}

void TFrameResults::SetWordWrap(bool On) {
  ActionWordWrap->setChecked(On);
  if (On && IsAligned(options_.Display)) host_.ShowAssistantError(kCannotWrapTitle, kWordWrapText);
  ResultsView->SetWordWrap(On);
  MessagesView->SetWordWrap(On);
}

// ---- Results shown.

void TFrameResults::DropResults(bool InBackground) {
  // The listener is told first, while the pointer still leads to living results, and also when
  // they belong to someone else and the frame merely lets go of them.
  if (results_ && OnResultsFreed) OnResultsFreed(results_);
  if (owns_ && results_ && !closing_) host_.ResultsFreeing();
  // If the frame does not own the results, it forgets the pointer and the owner keeps the object.
  std::unique_ptr<TTarvexResults> results(owns_ ? results_ : nullptr);
  // Owned run results share their selection with nobody else by now, but it came as a shared pointer.
  std::unique_ptr<TTarvexFileSelection> selection(owns_ && !runSelection_ ? selection_ : nullptr);
  std::shared_ptr<TTarvexFileSelection> shared = std::move(runSelection_);
  results_ = nullptr;
  selection_ = nullptr;
  owns_ = false;
  // Nothing to free: the frame held no results, or they and their selection belong to someone
  // else.
  if (!results && !selection && !shared) return;
  // The records point into the selection's items: the results go first.
  auto free = [results = std::move(results), selection = std::move(selection), shared = std::move(shared)]() mutable {
    results.reset();
    selection.reset();
    shared.reset();
  };
  // Frees that have ended are forgotten; the others go on (the window never waits for them here).
  std::erase_if(freeing_, [](const std::future<void>& F) {
    return F.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  if (InBackground)
    freeing_.push_back(std::async(std::launch::async, std::move(free)));
  else
    free();
}

// Replaces what the frame shows. With Owns set, Results and Selection must be objects the frame
// may delete. Results must not be the ones it already owns, since those are freed before the new
// pointers are stored.
void TFrameResults::TakeResults(TTarvexResults* Results, TTarvexFileSelection* Selection, const TTarvexAction& Action,
                                bool Owns) {
  // The builds read the old results, so they end before DropResults can free them.
  ResultsView->Cancel();
  MessagesView->Cancel();
  // The copy is made before anything is dropped or replaced, so Action may even refer to the
  // frame's current action_.
  std::unique_ptr<TTarvexAction> copy = Action.Clone();
  DropResults();
  results_ = Results;
  selection_ = Selection;
  owns_ = Owns;
  action_ = std::move(copy);
  // Works on the new action_, so it must follow the assignment above and come before Rebuild uses
  // the options.
  AdjustOptionsForGrouping();
  Rebuild(false);
}

void TFrameResults::ResultsReleased(const TTarvexResults* Results) {
  // For an owner about to delete results the frame may be showing. The pointers are just compared,
  // so a call for other results has no effect.
  if (Results && Results == results_) Clear();
}

// Returns the frame to its empty state. The action and the options stay, so the display choices
// are still there for the next results.
void TFrameResults::Clear() {
  host_.ResultsCleared();
  ResultsView->Cancel();
  MessagesView->Cancel();
  MessagesView->hide();
  DropResults();
  fileName_.clear();
  host_.UpdateCaption();
  UpdateActions();
}

void TFrameResults::MessagesViewBuilt() {
  // An incremental build may leave the messages empty or fill them for the first time, so
  // visibility is decided again after each one.
  if (MessagesView->Data().Size > 0)
    ShowMessagesView();
  else
    MessagesView->hide();
  UpdateActions();
  HeldResultsChangeDue();
}

void TFrameResults::ShowMessagesView() {
  MessagesView->show();
  // The splitter gives a view it shows again only its size hint, which a text view does not have: a few lines
  // of room are taken from the results above.
  const QList<int> sizes = SplitterDetails->sizes();
  const int least = 3 * MessagesView->fontMetrics().height();
  // A view that already has room for three lines keeps the height the user gave it.
  if (sizes.size() != 2 || sizes[1] >= least) return;
  const int total = sizes[0] + sizes[1];
  // The messages get at most half of the height. With 16-pixel lines and 80 pixels in total, least
  // is 48, but the cap of 40 wins and both views get 40.
  const int wanted = std::min(std::max(kMessagesHeight, least), total / 2);
  SplitterDetails->setSizes({total - wanted, wanted});
}

// Works out the state of the commands afresh from the run, the results, the built text and the
// caret. It reads all of that live, so it can be called after any change in any order.
void TFrameResults::UpdateActions() {
  const bool idle = !host_.RunActive();
  const TTarvexData& text = ResultsView->Data();
  // Text that is still being built does not count, as positions in it are about to change.
  const bool hasText = text.Size > 0 && !ResultsView->Building();
  const bool shown = results_ != nullptr;
  const TResultsDisplayOption d = options_.Display;
  const bool matchDisplay = d == rdoMatch || d == rdoMatchContext || d == rdoMatchContextNumber;
  ActionOpen->setEnabled(idle);
  ActionSave->setEnabled(shown && idle && action_);
  ActionExport->setEnabled(hasText && idle);
  ActionPrint->setEnabled(hasText && idle && action_);
  // Owned results may be cleared even during a run; borrowed ones only when no run is active.
  ActionClear->setEnabled(shown && (owns_ || idle));
  // Two separate uses: outside a run it applies pending options, and during one it asks for the
  // results so far.
  ActionUpdate->setEnabled((shown && updatePending_ && idle) || RunGoingOn());
  ActionAbort->setEnabled(RunGoingOn());
  ActionWordWrap->setChecked(ResultsView->WordWrap());
  ActionNextFile->setEnabled(shown && hasText && d != rdoNone && !IsMatchGroup(options_.Group));
  ActionPrevFile->setEnabled(ActionNextFile->isEnabled());
  // Numbered matches can be stepped back through only; aligned ones forwards only.
  ActionNextMatch->setEnabled(shown && hasText && (matchDisplay || IsAligned(d)));
  ActionPrevMatch->setEnabled(shown && hasText && (matchDisplay || d == rdoMatchNumber));
  // The caret is looked up only in finished text; otherwise an empty item stands in for it.
  const TTarvexItem atCaret =
      shown && hasText ? text.ItemAtPosition(ResultsView->ResultsEditor().GetCaretOffset(), false) : TTarvexItem{};
  for (int i = 0; i < kBookmarkCount; ++i) {
    // The same two kinds are refused in BookmarkSet, so the command is offered just where it would
    // do something.
    ActionBookmarkSet[i]->setEnabled(atCaret.Kind != tikNone && atCaret.Kind != tikUndo);
    ActionBookmarkGoTo[i]->setEnabled(shown && results_->Bookmarks[static_cast<size_t>(i)].Kind != rbkNone);
  }
  TTarvexResultsEditor& ed = ResultsView->ResultsEditor();
  ActionFold->setEnabled(shown && ed.CanFoldAtCaret());
  ActionUnfold->setEnabled(shown && ed.CanUnfold());
  ActionFoldAll->setEnabled(shown && ed.CanFoldAll());
  ActionUnfoldAll->setEnabled(shown && ed.CanUnfoldAll());
  // The caret may stand where no piece of text is, and a piece may belong to no file; both leave
  // the file commands disabled.
  const bool onFile = hasText && text.PieceAt(ed.GetCaretOffset()) >= 0 &&
                      text.ResultsFileOfItem(text.PieceAt(ed.GetCaretOffset()), false) != nullptr;
  ActionEditor->setEnabled(onFile && OnOpenInEditor);
  ActionFileSel->setEnabled(onFile && OnShowInFileSelector);
  const bool replaceable = shown && hasText && ResultsView->CanReplaceSelected();
  ActionReplace->setEnabled(replaceable);
  ActionRevert->setEnabled(replaceable);
  UpdateOperationActions(shown, hasText, idle);
}

// ---- Printing.

void TFrameResults::Print() {
  if (!action_ || ResultsView->Data().Size == 0) return;
  if (!host_.PrintersInstalled()) {
    host_.ShowAssistantError(kNoPrintersTitle,
                             u"The results cannot be printed because there do not seem to be any "
                             u"printers installed on your computer.");
    return;
  }
  TMemIniFile* ini = host_.SettingsFile();
  // The preview is made at the first printing and kept, so its settings are loaded once and later
  // changes live on in the object. They are still saved after each use.
  if (!preview_) {
    preview_ = std::make_unique<edsvc::TVQEditorPrintPreview>(this);
    if (ini) preview_->LoadSettings(*ini, u"Print", true);
  }
  edsvc::TVQEditorPrinter& view = preview_->PrinterView();
  TTarvexResultsPrinter printer(view);
  // Print colours come first, then the screen palette. With neither set, the printer's parser
  // keeps the colours it has.
  if (const TSyntaxColors* colors = printPalette_ ? printPalette_ : palette_) printer.Parser().SetColors(*colors);
  TTarvexResultsEditor& ed = ResultsView->ResultsEditor();
  int64_t selStart = 0, selEnd = 0;
  if (ed.HasSelection()) {
    selStart = ed.GetSelectionStartOffset();
    selEnd = ed.GetSelectionEndOffset();
    // A selection made backwards starts after its end: one dragged from 120 to 40 is passed on as
    // 40 to 120. Without a selection both offsets stay 0, and equal offsets mean that the whole
    // text is printed.
    if (selStart > selEnd) std::swap(selStart, selEnd);
  }
  printer.Prepare(*action_, ResultsView->Data(), selStart, selEnd);
  // The results view's font; the colours print on white paper, plain text in black.
  view.setFont(ResultsView->font());
  view.Title = kPrintTitle;
  view.SetEditor(&printer);
  view.SetSelectionOnly(selStart != selEnd);
  if (OnShowPreview)
    OnShowPreview(*preview_);
  else
    preview_->exec();
  // The printer is a local object while the preview outlives this call, so the view must let go of
  // it here or it would keep a dangling pointer.
  view.SetEditor(nullptr);
  if (ini) {
    preview_->SaveSettings(*ini, u"Print");
    host_.SaveSettingsFile();
  }
}

// ---- Bookmarks, copying and links.

void TFrameResults::BookmarkSet(int Slot) {
  if (!results_) return;
  const TTarvexItem item = ResultsView->Data().ItemAtPosition(ResultsView->ResultsEditor().GetCaretOffset(), false);
  if (item.Kind == tikNone || item.Kind == tikUndo) return;
  // The item kinds of the text and the bookmark kinds of the results name the same records in the same order.
  results_->Bookmarks[static_cast<size_t>(Slot)] = {static_cast<TResultsBookmarkKind>(item.Kind),
                                                    const_cast<void*>(item.Object)};
  // The text itself has not changed, so the views must be told to repaint for the new mark to
  // appear.
  ResultsView->ResultsEditor().InvalidateViews();
  UpdateActions();
}

void TFrameResults::BookmarkGoTo(int Slot) {
  if (!results_) return;
  const TResultsBookmark& mark = results_->Bookmarks[static_cast<size_t>(Slot)];
  if (mark.Kind == rbkNone) return;
  const int32_t index = ResultsView->Data().IndexOfItem(mark.Object);
  // The record may have no place in the present text, for example a context line once only files
  // are displayed. The caret then stays where it is and the bookmark is kept.
  if (index >= 0) ResultsView->SelectItem(index, false);
}

void TFrameResults::CopyView(TTarvexResultsView& View, bool Append) { View.ResultsEditor().CopyToClipboard(Append); }

void TFrameResults::ParserFile(const TResultsFile& File) {
  if (OnOpenInEditor) OnOpenInEditor(File, nullptr, nullptr, false);
}

// The click gives a match but not its file. The file is found by looking up the match's address in
// the built text and asking which file that piece belongs to; if either step fails, nothing opens.
void TFrameResults::ParserMatch(const TResultsMatch& Match, bool Target) {
  const TTarvexData& text = ResultsView->Data();
  const int32_t at = text.IndexOfMatch(&Match);
  const TResultsFile* file = at >= 0 ? text.ResultsFileOfItem(at, false) : nullptr;
  if (OnOpenInEditor && file) OnOpenInEditor(*file, &Match, nullptr, Target);
}

void TFrameResults::ParserContext(const TResultsContext& Context) {
  const TTarvexData& text = ResultsView->Data();
  // A context line is looked up as an item by address, and its file found as in ParserMatch.
  const int32_t at = text.IndexOfItem(&Context);
  const TResultsFile* file = at >= 0 ? text.ResultsFileOfItem(at, false) : nullptr;
  if (OnOpenInEditor && file) OnOpenInEditor(*file, nullptr, &Context, false);
}

// Results read from a file carry no lists of occurrences: such a unique match stays as it is shown.
void TFrameResults::UniqueFileMatchClicked(const TResultsUniqueFileMatch& Entry) {
  // Without a list of occurrences there would be nothing to show, and the current messages are
  // left in place.
  if (!results_ || !Entry.HasMatchList) return;
  MessagesView->ShowUniqueFileMatch(results_, options_, Entry);
  ShowMessagesView();
  MessagesView->setFocus();
}

void TFrameResults::UniqueGlobalMatchClicked(const TResultsUniqueGlobalMatch& Match) {
  if (!results_ || !Match.HasMatchList) return;
  MessagesView->ShowUniqueGlobalMatch(results_, options_, Match);
  // Called directly because the view may be hidden or squeezed to almost nothing, and the focus
  // set next needs it visible.
  ShowMessagesView();
  MessagesView->setFocus();
}

void TFrameResults::ReplaceSelected(bool Revert) { RunReplace(&TTarvexResultsView::ReplaceSelected, Revert); }

void TFrameResults::ReportRefused(const std::vector<std::u16string>& Refused) {
  // An empty list means nothing was refused, and a message already in the assistant is left
  // standing.
  if (Refused.empty()) return;
  // The run's offsets no longer fit these files: a new search finds the matches where they are now.
  std::u16string text =
      u"These files changed after the search, so their matches were left as they are.  Run the "
      u"search again to replace in them:";
  // The assistant's texts are HTML, so a line break tag puts each name on a line of its own.
  for (const std::u16string& name : Refused) text += u"<br>" + name;
  host_.ShowAssistantError(kFilesChangedTitle, text);
}

// The keyboard counterpart of clicking a link. A context line or a match opens at that place;
// anywhere else within a file's text the file is opened without a position, and outside any file
// nothing happens.
void TFrameResults::OpenAtCaret() {
  if (!OnOpenInEditor) return;
  const TTarvexData& text = ResultsView->Data();
  const int64_t caret = ResultsView->ResultsEditor().GetCaretOffset();
  const TTarvexItem item = text.ItemAtPosition(caret, true);
  if (item.Kind == tikContext) {
    // ParserContext finds the file itself, so the lookup below is skipped. The cast relies on the
    // item's kind, which tells the type behind Object.
    ParserContext(*static_cast<const TResultsContext*>(item.Object));
    return;
  }
  const int32_t at = text.PieceAt(caret);
  const TResultsFile* file = at >= 0 ? text.ResultsFileOfItem(at, false) : nullptr;
  if (!file) return;
  if (item.Kind == tikMatch)
    OnOpenInEditor(*file, static_cast<const TResultsMatch*>(item.Object), nullptr, false);
  else
    OnOpenInEditor(*file, nullptr, nullptr, false);
}
