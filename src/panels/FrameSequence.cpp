// The sequence panel's controls, its step list and the commands that edit steps.
#include "panels/FrameSequence.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editor/UndoBase.h"
#include "editorfeatures/SyntaxURL.h"
#include "editorservices/Favorites.h"
#include "editorservices/HistoryMenus.h"
#include "editorservices/VQEditControl.h"
#include "model/TarvexAction.h"
#include "model/TarvexDescriptions.h"
#include "model/TarvexResults.h"
#include "model/TarvexStrings.h"
#include "text/VQStringTools.h"
#include "windowbase/TarvexPrefs.h"

namespace panels {

namespace {

// Creates a command owned by Owner and also adds it to Owner's actions, so that a shortcut set on
// it works there. The enum's zero value means "no icon", so the pixmap with that value can't be
// requested through this function.
QAction* MakeAction(QWidget* Owner, const char* Name, const QString& Caption, QStyle::StandardPixmap Icon = {}) {
  auto* a = new QAction(Caption, Owner);
  a->setObjectName(Name);
  if (Icon != QStyle::StandardPixmap{}) a->setIcon(Owner->style()->standardIcon(Icon));
  Owner->addAction(a);
  return a;
}

// Replaces the first Marker in Pattern with Value in decimal; a pattern without the marker comes
// back unchanged. Patterns with two markers are filled by nesting two calls, as StepResultsSummary
// does.
std::u16string Fill(std::u16string_view Pattern, std::u16string_view Marker, int64_t Value) {
  std::u16string s(Pattern);
  const size_t at = s.find(Marker);
  if (at != std::u16string::npos) s.replace(at, Marker.size(), QString::number(Value).toStdU16String());
  return s;
}

// The position in this array is the numeric value of TSequenceFileSelection. The combo box is
// filled in this order, its index is cast to the enum, and WriteRow uses the enum as an index to
// get the caption. Reordering one without the other would store the wrong kind in a step.
const char* const kKindCaptions[] = {"File Selector",       "Own selection",         "Step",
                                     "Step: matched files", "Step: unmatched files", "Step: target files"};

}  // namespace

// Picks a singular or plural text from the two counts. The find actions count files alone; other
// actions name matches and files. A count of zero takes the plural branch: 0 matches in 0 files
// fails both tests for 1 and ends at the last line.
std::u16string StepResultsSummary(const TTarvexSequenceStep& Step) {
  if (!Step.Results) return {};
  const TTarvexResults& r = *Step.Results;
  const auto& s = ResultStrings;
  // A step can hold results without an action; it is then described like a search.
  const TActionType type = Step.Action ? Step.Action->ActionType : atSearch;
  if (type == atFind || type == atFindName)
    return r.MatchedFileCount == 1 ? std::u16string(s.OneFileFound) : Fill(s.FilesFound, u"%d", r.MatchedFileCount);
  if (r.MatchedFileCount == 1)
    return r.MatchCount == 1 ? std::u16string(s.OneMatchInOneFile) : Fill(s.MatchesInOneFile, u"%d", r.MatchCount);
  if (r.MatchCount == 1) return Fill(s.OneMatchInFiles, u"%d", r.MatchedFileCount);
  // The inner call fills the match count and the outer one the file count, each by its own marker:
  // 7 matches in 3 files puts 7 at %0:d and 3 at %1:d.
  return Fill(Fill(s.MatchesInFiles, u"%0:d", r.MatchCount), u"%1:d", r.MatchedFileCount);
}

// Index counts from 0, but the returned numbers count from 1, as the list shows them. With three
// steps, Index 1 and kind sfsStep, the result is 1, and also 3 if the last step uses the file
// selector or its own selection. For matched, unmatched or target files it is just 1, because
// those exist only after the earlier step has run.
std::vector<int> ReferableSteps(const TTarvexSequence& Sequence, int Index, TSequenceFileSelection Kind) {
  std::vector<int> out;
  if (Kind == sfsFileSelector || Kind == sfsOwn) return out;
  for (int i = 0; i < Sequence.StepCount(); ++i) {
    if (i == Index) continue;
    const TSequenceFileSelection k = Sequence.GetStep(i)->FileSelectionType;
    // Files searched by a later step are known before the run only when that step takes them from a selection.
    if (i < Index || (Kind == sfsStep && (k == sfsFileSelector || k == sfsOwn))) out.push_back(i + 1);
  }
  return out;
}

// The order matters: BuildCommands adds actions to the List that BuildControls creates, and the
// two updates at the end read both the controls and the actions. The sequence starts out empty, so
// those updates show the state without a selected step.
TFrameSequence::TFrameSequence(wb::IPanelExchange& Host, QWidget* Parent)
    : QWidget(Parent), host_(Host), sequence_(std::make_unique<TTarvexSequence>()) {
  setObjectName(QStringLiteral("FrameSequence"));
  BuildControls();
  BuildCommands();
  ConnectFileHandlers();
  UpdateStepControls();
  UpdateActions();
}

// Members are destroyed before the QWidget base deletes its children. syntaxParserURL_ therefore
// dies while EditComments still exists, and the editor must let go of the parser first.
TFrameSequence::~TFrameSequence() { EditComments->SetSyntaxParser(nullptr); }

void TFrameSequence::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  List = new QTreeWidget(this);
  List->setObjectName(QStringLiteral("List"));
  List->setRootIsDecorated(false);
  List->setUniformRowHeights(true);
  List->setColumnCount(5);
  List->setHeaderLabels({tr("Step"), tr("Files"), tr("Action"), tr("Comments"), tr("Results")});
  List->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(List, 1);
  GroupStep = new QGroupBox(tr("Step"), this);
  GroupStep->setObjectName(QStringLiteral("GroupStep"));
  layout->addWidget(GroupStep);
  auto* grid = new QGridLayout(GroupStep);
  LabelFileSelection = new QLabel(tr("Files:"), GroupStep);
  ComboFileSelection = new QComboBox(GroupStep);
  ComboFileSelection->setObjectName(QStringLiteral("ComboFileSelection"));
  for (const char* c : kKindCaptions) ComboFileSelection->addItem(tr(c));
  LabelFileSelectionStep = new QLabel(tr("From step:"), GroupStep);
  ComboFileSelectionStep = new QComboBox(GroupStep);
  ComboFileSelectionStep->setObjectName(QStringLiteral("ComboFileSelectionStep"));
  LabelComments = new QLabel(tr("Comments:"), GroupStep);
  EditComments = new TVQStringEditorControl(GroupStep);
  EditComments->setObjectName(QStringLiteral("EditComments"));
  EditComments->setFixedHeight(fontMetrics().height() * 2 + 8);
  UndoComments = new TUndoBase(this);
  EditComments->SetUndo(UndoComments);
  syntaxParserURL_ = std::make_unique<TSyntaxParserURL>();
  // The editor gets a plain pointer; the parser stays owned by syntaxParserURL_, and the
  // destructor detaches it again.
  EditComments->SetSyntaxParser(syntaxParserURL_.get());
  grid->addWidget(LabelFileSelection, 0, 0);
  grid->addWidget(ComboFileSelection, 0, 1);
  grid->addWidget(LabelFileSelectionStep, 0, 2);
  grid->addWidget(ComboFileSelectionStep, 0, 3);
  grid->addWidget(LabelComments, 1, 0);
  grid->addWidget(EditComments, 1, 1, 1, 3);
  grid->setColumnStretch(1, 1);

  // The step boxes and the commands depend on the selected row, so both are refreshed at each
  // change of selection, whether the user or the code made it.
  connect(List, &QTreeWidget::itemSelectionChanged, this, [this] {
    UpdateStepControls();
    UpdateActions();
  });
  connect(List, &QTreeWidget::itemDoubleClicked, this, [this] { ListDblClick(); });
  // itemChanged also fires when the code writes a row, hence the updating_ test; without it
  // WriteRow would feed its own output back into the step. Just the check box in the number column
  // is taken over, and an item outside the list (index -1) is ignored.
  connect(List, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Item, int Column) {
    if (updating_ || Column != scNumber) return;
    const int index = List->indexOfTopLevelItem(Item);
    if (index >= 0) sequence_->GetStep(index)->Enabled = Item->checkState(scNumber) == Qt::Checked;
  });
  // activated fires for a choice by the user, not for setCurrentIndex. Showing another step in the
  // boxes therefore doesn't count as an edit of that step.
  connect(ComboFileSelection, &QComboBox::activated, this, [this](int I) { ComboFileSelectionChange(I); });
  connect(ComboFileSelectionStep, &QComboBox::activated, this, [this](int I) { ComboFileSelectionStepChange(I); });
  EditComments->OnDataChanged = [this](TVQEditorView&) { EditCommentsDataChanged(); };
  FileHistory = new edsvc::TFileHistoryMenu(this);
  Favorites = new edsvc::TFavorites(this);
  Favorites->FileSection = kSequenceFavoritesKind;
}

void TFrameSequence::BuildCommands() {
  ActionPreview = MakeAction(this, "ActionPreview", tr("Preview Sequence"), QStyle::SP_FileDialogContentsView);
  ActionExecute = MakeAction(this, "ActionExecute", tr("Execute Sequence"), QStyle::SP_MediaPlay);
  ActionQuickExecute =
      MakeAction(this, "ActionQuickExecute", tr("Quick Execute Sequence"), QStyle::SP_MediaSeekForward);
  ActionClear = MakeAction(this, "ActionClear", tr("New Sequence"), QStyle::SP_FileIcon);
  ActionOpen = MakeAction(this, "ActionOpen", tr("Open Sequence..."), QStyle::SP_DialogOpenButton);
  ActionSave = MakeAction(this, "ActionSave", tr("Save Sequence..."), QStyle::SP_DialogSaveButton);
  ActionSaveResults = MakeAction(this, "ActionSaveResults", tr("Save Sequence with Results..."));
  ActionStepAdd = MakeAction(this, "ActionStepAdd", tr("Add Step"), QStyle::SP_FileDialogNewFolder);
  ActionStepDelete = MakeAction(this, "ActionStepDelete", tr("Delete Step"), QStyle::SP_TrashIcon);
  ActionStepUp = MakeAction(this, "ActionStepUp", tr("Move Step Up"), QStyle::SP_ArrowUp);
  ActionStepDown = MakeAction(this, "ActionStepDown", tr("Move Step Down"), QStyle::SP_ArrowDown);
  ActionCheckAll = MakeAction(this, "ActionCheckAll", tr("Check All Steps"));
  ActionUncheckAll = MakeAction(this, "ActionUncheckAll", tr("Uncheck All Steps"));
  ActionActionSequence = MakeAction(this, "ActionActionSequence", tr("Action Panel to Step"));
  ActionSequenceAction = MakeAction(this, "ActionSequenceAction", tr("Step to Action Panel"));
  ActionActionOpen = MakeAction(this, "ActionActionOpen", tr("Open Action into Step..."));
  ActionActionSave = MakeAction(this, "ActionActionSave", tr("Save Step's Action..."));
  ActionFileSelSequence = MakeAction(this, "ActionFileSelSequence", tr("File Selector to Step"));
  ActionSequenceFileSel = MakeAction(this, "ActionSequenceFileSel", tr("Step to File Selector"));
  ActionFileSelOpen = MakeAction(this, "ActionFileSelOpen", tr("Open File Selection into Step..."));
  ActionFileSelSave = MakeAction(this, "ActionFileSelSave", tr("Save Step's File Selection..."));
  ActionSequenceResults = MakeAction(this, "ActionSequenceResults", tr("Show Step's Results"));
  ActionResultsClear = MakeAction(this, "ActionResultsClear", tr("Clear Step's Results"));
  ActionResultsClearAll = MakeAction(this, "ActionResultsClearAll", tr("Clear All Results"));
  ActionResultsSave = MakeAction(this, "ActionResultsSave", tr("Save Step's Results..."));
  ActionResultsExport = MakeAction(this, "ActionResultsExport", tr("Export Step's Results as Text..."));
  ActionLibrary = MakeAction(this, "ActionLibrary", tr("Add Sequence to Library"), QStyle::SP_DirHomeIcon);
  ActionFavorites = MakeAction(this, "ActionFavorites", tr("Organize Favorite Sequences..."));
  const std::pair<QAction*, std::function<void()>> handlers[] = {
      {ActionPreview, [this] { StartRun(wb::TRunMode::Preview); }},
      {ActionExecute, [this] { StartRun(wb::TRunMode::Execute); }},
      {ActionQuickExecute, [this] { StartRun(wb::TRunMode::QuickExecute); }},
      {ActionClear, [this] { ActionClearExecute(); }},
      {ActionOpen, [this] { ActionOpenExecute(); }},
      {ActionSave, [this] { ActionSaveExecute(); }},
      {ActionSaveResults, [this] { ActionSaveResultsExecute(); }},
      {ActionStepAdd, [this] { ActionStepAddExecute(); }},
      {ActionStepDelete, [this] { ActionStepDeleteExecute(); }},
      {ActionStepUp, [this] { MoveStep(true); }},
      {ActionStepDown, [this] { MoveStep(false); }},
      {ActionCheckAll, [this] { CheckAll(true); }},
      {ActionUncheckAll, [this] { CheckAll(false); }},
      {ActionActionSequence, [this] { ActionActionSequenceExecute(); }},
      {ActionSequenceAction, [this] { ActionSequenceActionExecute(); }},
      {ActionActionOpen, [this] { ActionActionOpenExecute(); }},
      {ActionActionSave, [this] { ActionActionSaveExecute(); }},
      {ActionFileSelSequence, [this] { ActionFileSelSequenceExecute(); }},
      {ActionSequenceFileSel, [this] { ActionSequenceFileSelExecute(); }},
      {ActionFileSelOpen, [this] { ActionFileSelOpenExecute(); }},
      {ActionFileSelSave, [this] { ActionFileSelSaveExecute(); }},
      {ActionSequenceResults, [this] { ActionSequenceResultsExecute(); }},
      {ActionResultsClear, [this] { ActionResultsClearExecute(); }},
      {ActionResultsClearAll, [this] { ActionResultsClearAllExecute(); }},
      {ActionResultsSave, [this] { ActionResultsSaveExecute(); }},
      {ActionResultsExport, [this] { ActionResultsExportExecute(); }},
      {ActionLibrary, [this] { ActionLibraryExecute(); }}};
  for (const auto& [action, handler] : handlers) {
    // The handler is copied into the lambda because the table is a local array that is gone when
    // the command runs. UpdateActions follows each command, so a handler need not refresh the
    // commands itself.
    connect(action, &QAction::triggered, this, [this, h = handler] {
      h();
      UpdateActions();
    });
  }
  // With this policy the list's context menu consists of the actions added to it, in this order.
  // They are the panel's own action objects, so their enabled states match those elsewhere.
  List->setContextMenuPolicy(Qt::ActionsContextMenu);
  for (QAction* a : {ActionStepAdd, ActionStepDelete, ActionStepUp, ActionStepDown, ActionSequenceAction,
                     ActionSequenceFileSel, ActionSequenceResults})
    List->addAction(a);
}

// A host without a run service counts as idle, so the steps can still be edited there.
bool TFrameSequence::Idle() const {
  const wb::IRunHost* runs = host_.Runs();
  return runs == nullptr || !runs->IsRunning();
}

bool TFrameSequence::FirstStepHasResults() const { return HasSteps() && sequence_->GetStep(0)->Results != nullptr; }

// Sets the commands from three facts: whether a run is going on, whether there are steps, and what
// the selected step holds. Adding, deleting, moving or refilling steps needs an idle host, since a
// run reports its results by step index (StoreRunResults). Saving the sequence and checking steps
// stay possible during a run. Call it after a change to any of these facts.
void TFrameSequence::UpdateActions() {
  const bool idle = Idle(), steps = HasSteps();
  const int index = SelectedStep();
  const TTarvexSequenceStep* step = Step();
  bool anyResults = false;
  for (const auto& s : sequence_->Steps) anyResults = anyResults || s->Results;
  for (QAction* a : {ActionPreview, ActionExecute, ActionQuickExecute}) a->setEnabled(idle && steps);
  ActionClear->setEnabled(idle);
  ActionOpen->setEnabled(idle);
  ActionSave->setEnabled(steps);
  ActionSaveResults->setEnabled(idle && FirstStepHasResults());
  ActionStepAdd->setEnabled(idle);
  for (QAction* a :
       {ActionStepDelete, ActionActionSequence, ActionActionOpen, ActionFileSelSequence, ActionFileSelOpen})
    a->setEnabled(idle && step);
  // index > 0 also rules out "no selection", which is -1.
  ActionStepUp->setEnabled(idle && index > 0);
  // Here the step test is needed: without a selection, index is -1 and would pass the comparison
  // whenever the list has a step.
  ActionStepDown->setEnabled(idle && step && index < sequence_->StepCount() - 1);
  ActionCheckAll->setEnabled(steps);
  ActionUncheckAll->setEnabled(steps);
  ActionSequenceAction->setEnabled(step && step->Action);
  ActionActionSave->setEnabled(step && step->Action);
  // A step keeps its stored selection when its kind changes, so its presence alone doesn't show
  // that the step uses it; the kind must be sfsOwn as well.
  ActionSequenceFileSel->setEnabled(step && step->FileSelection && step->FileSelectionType == sfsOwn);
  ActionFileSelSave->setEnabled(step && step->FileSelection && step->FileSelectionType == sfsOwn);
  for (QAction* a : {ActionSequenceResults, ActionResultsClear, ActionResultsSave, ActionResultsExport})
    a->setEnabled(step && step->Results);
  ActionResultsClearAll->setEnabled(anyResults);
  ActionLibrary->setEnabled(steps);
}

void TFrameSequence::RequestFocus() { List->setFocus(); }

// ---- The list.

int TFrameSequence::SelectedStep() const {
  // The list allows a single selected row, so the first entry is the selection. -1 stands for
  // none, and SelectStep accepts the same value.
  const QList<QTreeWidgetItem*> selected = List->selectedItems();
  return selected.isEmpty() ? -1 : List->indexOfTopLevelItem(selected.first());
}

TTarvexSequenceStep* TFrameSequence::Step() const {
  const int index = SelectedStep();
  // The upper bound matters while rows and steps are changed one after the other.
  // ActionStepDeleteExecute erases the step before its row; if it was the last of 3, row 2 can
  // still be selected while just 2 steps are left, and the answer must be null.
  return index >= 0 && index < sequence_->StepCount() ? sequence_->GetStep(index) : nullptr;
}

// Selects row Index and shows its step; -1 or an index past the end clears the selection. The
// updates are called directly because no selection signal comes when the row was already selected,
// although the step behind it may be a different one, as after a deletion.
void TFrameSequence::SelectStep(int Index) {
  QTreeWidgetItem* row = Index >= 0 ? List->topLevelItem(Index) : nullptr;
  if (row == nullptr) {
    List->clearSelection();
  } else {
    List->setCurrentItem(row);
    row->setSelected(true);
    List->scrollToItem(row);
  }
  UpdateStepControls();
  UpdateActions();
}

// Fills all columns of one row from its step; the row and the step must both exist at Index. The
// file column names the kind, with the source step in parentheses if there is one: a stored
// FileSelectionStep of 2 is shown as 3. A kind that needs a stored selection leaves the column
// empty while there is none.
void TFrameSequence::WriteRow(int Index) {
  QTreeWidgetItem* row = List->topLevelItem(Index);
  const TTarvexSequenceStep& step = *sequence_->GetStep(Index);
  // The old value is put back at the end, not false, because RebuildList calls this with the flag
  // already set and needs it to stay set between rows.
  const bool was = updating_;
  updating_ = true;
  row->setText(scNumber, QString::number(Index + 1));
  row->setCheckState(scNumber, step.Enabled ? Qt::Checked : Qt::Unchecked);
  QString files;
  const int kind = step.FileSelectionType;
  if (step.TakesStepFiles())
    files = ComboFileSelection->itemText(kind) + QStringLiteral(" (") + QString::number(step.FileSelectionStep + 1) +
            QStringLiteral(")");
  else if (kind == sfsFileSelector || step.FileSelection)
    files = ComboFileSelection->itemText(kind);
  row->setText(scFiles, files);
  row->setText(scAction, step.Action ? QString::fromStdU16String(GetTitle(*step.Action)) : QString());
  row->setText(scComments, step.Action ? QString::fromStdU16String(FirstLine(step.Action->Comments)) : QString());
  row->setText(scResults, QString::fromStdU16String(StepResultsSummary(step)));
  updating_ = was;
}

// Drops all rows and creates one per step, then selects row Select. Use it when the order or the
// whole sequence changed; for a change within a step, WriteRow is enough.
void TFrameSequence::RebuildList(int Select) {
  updating_ = true;
  List->clear();
  for (int i = 0; i < sequence_->StepCount(); ++i) {
    auto* row = new QTreeWidgetItem();
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    List->addTopLevelItem(row);
    WriteRow(i);
  }
  updating_ = false;
  // The test for steps comes first, since clamp requires a range that isn't reversed, and with no
  // steps the upper end would be -1. With 3 steps, a Select of 7 becomes 2.
  SelectStep(HasSteps() ? std::clamp(Select, 0, sequence_->StepCount() - 1) : -1);
}

// Loads the selected step into the boxes, or empties and disables them when there is none. During
// a run the values are still shown but can't be changed. updating_ is set because SetText would
// otherwise reach EditCommentsDataChanged and write the text back into the step.
void TFrameSequence::UpdateStepControls() {
  updating_ = true;
  const TTarvexSequenceStep* step = Step();
  const bool enable = step != nullptr && Idle();
  for (QWidget* w :
       std::initializer_list<QWidget*>{LabelFileSelection, ComboFileSelection, LabelComments, EditComments})
    w->setEnabled(enable);
  ComboFileSelection->setCurrentIndex(step ? step->FileSelectionType : -1);
  EditComments->SetText(step && step->Action ? step->Action->Comments : std::u16string());
  // The undo steps belong to the text of the step shown before; kept, they could bring its
  // comments into this step.
  UndoComments->Clear();
  updating_ = false;
  FillReferencedSteps();
}

// Offers the steps the selected one may take its files from. The box is filled only for kinds that
// refer to another step, and stays empty and disabled for the others.
void TFrameSequence::FillReferencedSteps() {
  const bool was = updating_;
  updating_ = true;
  ComboFileSelectionStep->clear();
  const TTarvexSequenceStep* step = Step();
  const bool takes = step != nullptr && step->TakesStepFiles();
  ComboFileSelectionStep->setEnabled(takes && Idle());
  LabelFileSelectionStep->setEnabled(takes && Idle());
  if (takes) {
    // Stays -1, and the box blank, when the stored step is not among those on offer. The step's
    // own value isn't changed by that; only a choice by the user does so.
    int selected = -1;
    for (int number : ReferableSteps(*sequence_, SelectedStep(), step->FileSelectionType)) {
      if (number - 1 == step->FileSelectionStep) selected = ComboFileSelectionStep->count();
      // The number goes in as item data too, because the offered numbers can have gaps and the
      // position in the box doesn't tell the step.
      ComboFileSelectionStep->addItem(QString::number(number), number);
    }
    ComboFileSelectionStep->setCurrentIndex(selected);
  }
  updating_ = was;
}

// Tells the host that these results are about to go; it doesn't free them. The host gets a
// reference to them, so call this while they still exist, before they are reset, replaced or
// erased with their step.
void TFrameSequence::ReleaseResults(TTarvexSequenceStep& Step) {
  if (Step.Results) host_.ReleaseResults(*Step.Results);
}

void TFrameSequence::ReleaseAllResults() {
  for (const auto& s : sequence_->Steps) ReleaseResults(*s);
}

// Copies the action panel's current action into Step. When the host returns none, the step keeps
// what it had, which may be no action at all.
void TFrameSequence::StoreCurrentAction(TTarvexSequenceStep& Step) {
  if (std::unique_ptr<TTarvexAction> action = host_.CurrentAction()) Step.SetAction(*action);
}

// Takes ownership of Step and puts it below the selected one; without a selection, -1 + 1 = 0 puts
// it at the top. The step and its row are both inserted before any row is written, as WriteRow
// needs the pair. Rows from there on are rewritten because their numbers move up by one, and the
// new step ends up selected.
void TFrameSequence::InsertStep(std::unique_ptr<TTarvexSequenceStep> Step) {
  const int at = SelectedStep() + 1;
  sequence_->Steps.insert(sequence_->Steps.begin() + at, std::move(Step));
  auto* row = new QTreeWidgetItem();
  row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
  List->insertTopLevelItem(at, row);
  for (int i = at; i < sequence_->StepCount(); ++i) WriteRow(i);
  SelectStep(at);
}

// Does what the step has something for: its action goes to the action panel, then its results are
// shown. The commands' enabled states serve as the tests, so they must be up to date here.
void TFrameSequence::ListDblClick() {
  if (ActionSequenceAction->isEnabled()) ActionSequenceActionExecute();
  if (ActionSequenceResults->isEnabled()) ActionSequenceResultsExecute();
  // Every step takes its files from the file selector: the step's stored selection goes there.
  if (!sequence_->HasStepSelections()) {
    const TTarvexSequenceStep* step = Step();
    if (step && step->FileSelection) {
      host_.UseFileSelection(*step->FileSelection);
      host_.ShowPanel(wb::TPanelId::FileSelector);
    }
  }
}

// Results belong to the files that were searched, so a new source of files drops them: the host is
// told first, then they are reset.
void TFrameSequence::ComboFileSelectionChange(int Item) {
  TTarvexSequenceStep* step = Step();
  if (updating_ || step == nullptr || Item < 0) return;
  ReleaseResults(*step);
  step->Results.reset();
  step->FileSelectionType = static_cast<TSequenceFileSelection>(Item);
  // A selection stored earlier is kept, so switching to another kind and back doesn't lose it.
  // Only a step that has none receives the files marked at this moment.
  if (!step->FileSelection) step->SetFileSelection(host_.MarkedFileSelection());
  WriteRow(SelectedStep());
  // The steps on offer depend on the kind, so the second box is filled anew.
  FillReferencedSteps();
  UpdateActions();
}

void TFrameSequence::ComboFileSelectionStepChange(int Item) {
  TTarvexSequenceStep* step = Step();
  if (updating_ || step == nullptr || Item < 0) return;
  // The item data counts from 1 and the step stores from 0: choosing 3 stores 2.
  step->FileSelectionStep = ComboFileSelectionStep->itemData(Item).toInt() - 1;
  WriteRow(SelectedStep());
}

// Comments are part of a step's action, so typing into a step without one must first create it: a
// copy of the action panel's current action, or an empty one when the host has none. The typed
// text then replaces the comments of that action. Text set by UpdateStepControls is kept out by
// updating_.
void TFrameSequence::EditCommentsDataChanged() {
  TTarvexSequenceStep* step = Step();
  if (updating_ || step == nullptr) return;
  if (!step->Action) StoreCurrentAction(*step);
  if (!step->Action) step->Action = std::make_unique<TTarvexAction>(), step->Action->Reset();
  step->Action->Comments = EditComments->Text();
  WriteRow(SelectedStep());
}

// ---- Step commands.

void TFrameSequence::ActionClearExecute() {
  // The host must hear of the results before Clear destroys them.
  ReleaseAllResults();
  sequence_->Clear();
  RebuildList(-1);
  fileName_.clear();
  // Called after fileName_ is emptied, so that the caption can follow the new state.
  host_.UpdateCaption();
}

// The step is built completely before it is inserted, so its row shows the action at once. If the
// host has no current action, the step is added without one.
void TFrameSequence::ActionStepAddExecute() {
  auto step = std::make_unique<TTarvexSequenceStep>();
  StoreCurrentAction(*step);
  InsertStep(std::move(step));
}

void TFrameSequence::AddAction(const TTarvexAction& Action) {
  auto step = std::make_unique<TTarvexSequenceStep>();
  step->SetAction(Action);
  InsertStep(std::move(step));
}

// Inserts copies below the selected step and keeps their order, because InsertStep selects each
// new step and the next one goes below it. Source must not be this panel's own sequence: inserting
// while looping over the same steps would invalidate the loop.
void TFrameSequence::AddSequence(const TTarvexSequence& Source) {
  for (const auto& s : Source.Steps) InsertStep(s->Clone());
}

// Replaces the whole sequence with a copy of Source and selects the first step. The results of the
// old steps are released before Assign overwrites them. fileName_ is not touched here.
void TFrameSequence::LoadSequence(const TTarvexSequence& Source, bool Show) {
  ReleaseAllResults();
  sequence_->Assign(Source);
  RebuildList(0);
  if (Show) host_.ShowPanel(wb::TPanelId::Sequence);
}

// The results are released before the erase that destroys them. takeTopLevelItem hands the row
// over to the caller, hence the delete. Rows below move up and get new numbers. The step that
// followed is selected next, or the last one: deleting index 2 of 3 gives min(2, 1) = 1, and
// deleting the only step gives -1, no selection.
void TFrameSequence::ActionStepDeleteExecute() {
  const int index = SelectedStep();
  if (index < 0) return;
  ReleaseResults(*sequence_->GetStep(index));
  sequence_->Steps.erase(sequence_->Steps.begin() + index);
  delete List->takeTopLevelItem(index);
  for (int i = index; i < sequence_->StepCount(); ++i) WriteRow(i);
  SelectStep(std::min(index, sequence_->StepCount() - 1));
}

void TFrameSequence::MoveStep(bool Up) {
  const int index = SelectedStep();
  if (index < 0 || (Up && index == 0) || (!Up && index >= sequence_->StepCount() - 1)) return;
  if (Up)
    sequence_->MoveStepUp(index);
  else
    sequence_->MoveStepDown(index);
  // The selection follows the step to its new place, so repeating the command moves the same step
  // further.
  RebuildList(Up ? index - 1 : index + 1);
}

// The steps are changed first and the rows written from them; WriteRow's guard keeps the changed
// check boxes from being handled as clicks.
void TFrameSequence::CheckAll(bool Checked) {
  for (int i = 0; i < sequence_->StepCount(); ++i) {
    sequence_->GetStep(i)->Enabled = Checked;
    WriteRow(i);
  }
}

void TFrameSequence::ActionActionSequenceExecute() {
  TTarvexSequenceStep* step = Step();
  if (step == nullptr) return;
  ReleaseResults(*step);
  StoreCurrentAction(*step);
  WriteRow(SelectedStep());
  // The new action brings its own comments, which must replace the text in the comments box.
  UpdateStepControls();
}

void TFrameSequence::ActionSequenceActionExecute() {
  if (const TTarvexSequenceStep* step = Step(); step && step->Action) host_.UseAction(*step->Action);
}

// Stores the files marked in the file selector as the step's own. Results are released first, as
// they came from the previous files.
void TFrameSequence::ActionFileSelSequenceExecute() {
  TTarvexSequenceStep* step = Step();
  if (step == nullptr) return;
  ReleaseResults(*step);
  step->SetFileSelection(host_.MarkedFileSelection());
  // Without this the step would keep its old kind, and the new selection would be stored but not
  // used if that kind takes its files from elsewhere.
  step->FileSelectionType = sfsOwn;
  WriteRow(SelectedStep());
  UpdateStepControls();
}

void TFrameSequence::ActionSequenceFileSelExecute() {
  if (const TTarvexSequenceStep* step = Step(); step && step->FileSelection) {
    host_.UseFileSelection(*step->FileSelection);
    host_.ShowPanel(wb::TPanelId::FileSelector);
  }
}

void TFrameSequence::ActionSequenceResultsExecute() {
  if (TTarvexSequenceStep* step = Step(); step && step->Results) host_.ShowStepResults(*step);
}

void TFrameSequence::ActionResultsClearExecute() {
  TTarvexSequenceStep* step = Step();
  if (step == nullptr) return;
  // Two separate steps: the host is told while the results exist, then the step drops them.
  ReleaseResults(*step);
  step->ClearResults();
  WriteRow(SelectedStep());
  UpdateActions();
}

// Same order as for one step: all releases come before the sequence clears its results. Every row
// is rewritten because the results column changes.
void TFrameSequence::ActionResultsClearAllExecute() {
  ReleaseAllResults();
  sequence_->ClearResults();
  for (int i = 0; i < sequence_->StepCount(); ++i) WriteRow(i);
  UpdateActions();
}

// Takes a finished step's results, with the files that were searched, into step StepIndex (from
// 0). An index outside the sequence is ignored, and the results are then destroyed with the
// parameter. Earlier results are released before SetResults replaces them. The selection isn't
// changed, so the user's place in the list is kept.
void TFrameSequence::StoreRunResults(int StepIndex, TTarvexFileSelection& Searched,
                                     std::unique_ptr<TTarvexResults> Results) {
  if (StepIndex < 0 || StepIndex >= sequence_->StepCount()) return;
  TTarvexSequenceStep& step = *sequence_->GetStep(StepIndex);
  ReleaseResults(step);
  step.SetResults(Searched, std::move(Results));
  WriteRow(StepIndex);
  UpdateActions();
}

// Idle is asked again at the moment of the start, because a command's enabled state may date from
// before another run began. Without a run service or without steps nothing happens.
void TFrameSequence::StartRun(wb::TRunMode Mode) {
  if (wb::IRunHost* runs = host_.Runs(); runs && HasSteps() && Idle()) runs->StartRun(true, Mode);
}

// Takes over colors and comment box settings from the preferences; without preferences the
// controls stay as they are. Call it again after the preferences change.
void TFrameSequence::ApplyPrefs() {
  TTarvexPrefs* prefs = host_.Prefs();
  if (prefs == nullptr) return;
  syntaxParserURL_->SetColors(prefs->GetSyntaxColors());
  prefs->ApplyCommentBoxPrefs(*EditComments);
}

}  // namespace panels
