// The preferences dialog's frame: the page tree and the stacked pages, the assistant box, fitting the dialog onto
// its monitor, and Execute with its OK and Cancel.
#include "mainwindow/FormTarvexPrefs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/UndoBase.h"
#include "editorfeatures/SyntaxInputParsers.h"
#include "editorfeatures/SyntaxWildcard.h"
#include "editorservices/FontData.h"
#include "editorservices/VQEditControl.h"
#include "mainwindow/FormTarvexPrefsParts.h"
#include "mainwindow/FrameAssistant.h"
#include "mainwindow/Help.h"
#include "mainwindow/SyntaxParserTarvex.h"
#include "windowbase/TarvexPrefs.h"

namespace {

// The margin the dialog keeps from its monitor's edges.
constexpr int kScreenMargin = 32;
constexpr uint64_t kMemoryUnitBytes = 2097152;  // 2 MB: the results may use half the memory
constexpr int kMemoryUsageCeiling = 2500;       // megabytes

}  // namespace

int MemoryUsageMaximum(uint64_t PhysicalBytes, int Minimum) {
  const uint64_t half = PhysicalBytes / kMemoryUnitBytes;
  const int capped = static_cast<int>(std::min<uint64_t>(half, kMemoryUsageCeiling));
  return std::max(capped, Minimum);
}

QSize FitPrefsDialogSize(QSize Dialog, QSize Available, int ScrollBar) {
  const int maxW = Available.width() - kScreenMargin, maxH = Available.height() - kScreenMargin;
  if (Dialog.height() > maxH) {
    const int width = Dialog.width() > maxW ? maxW : std::min(Dialog.width() + ScrollBar, maxW);
    return {width, maxH};
  }
  if (Dialog.width() > maxW) return {maxW, std::min(Dialog.height() + ScrollBar, maxH)};
  return Dialog;
}

// Part of the preferences dialog that every page shares.
TFormTarvexPrefs::TFormTarvexPrefs(TTarvexPrefs& Prefs, QWidget* Parent) : QDialog(Parent), prefs_(Prefs) {
  setObjectName(QStringLiteral("FormTarvexPrefs"));
  setWindowTitle(tr("Preferences"));
  working_ = std::make_unique<TTarvexPrefs>(Prefs.ColoringSchemes(), Prefs.NavigationSchemes(), Prefs.Proxy());
  parserRegex_ = std::make_unique<TSyntaxParserRegex>();
  parserMaskWildcard_ = std::make_unique<TSyntaxParserFileMaskWildcard>();
  parserMaskRegex_ = std::make_unique<TSyntaxParserFileMaskRegex>();
  parserResults_ = std::make_unique<TSyntaxParserTarvex>();
  BuildFrame();
  BuildFilesPage();
  BuildConvertPage();
  BuildArchivePage();
  BuildEncodingsPage();
  BuildOperationsPage();
  BuildInputBoxesPage();
  BuildResultsPages();
  BuildEditorPages();
  BuildGeneralPage();
  BindControls();
  ConnectGeneral();
  ConnectFormats();
  ConnectColors();
  // The wildcard mask boxes colour their masks as typed, so a mistake shows before OK (the exclusion boxes
  // switch between the wildcard and the regular-expression parser with their check box).
  for (TVQStringEditorControl* box : {EditIFilterInclude, EditIFilterExclude, EditFoldingMasks, EditDataFormatFileMask})
    box->SetSyntaxParser(parserMaskWildcard_.get());
  // Every mask box keeps an undo history of its own.
  for (TVQStringEditorControl* box : findChildren<TVQStringEditorControl*>()) {
    if (box->ReadOnly()) continue;
    undos_.push_back(std::make_unique<TUndoBase>());
    box->SetUndo(undos_.back().get());
  }
  TreeArea->expandAll();
  TreeArea->setCurrentItem(TreeArea->topLevelItem(0));
  Notebook->setCurrentIndex(0);
}

TFormTarvexPrefs::~TFormTarvexPrefs() {
  UnhookAssistant();
  // The boxes let go of the parsers and undo histories before those go (members before children).
  for (TVQStringEditorControl* box : findChildren<TVQStringEditorControl*>()) {
    box->OnDataChanged = nullptr;
    box->SetSyntaxParser(nullptr);
    box->SetUndo(nullptr);
  }
}

void TFormTarvexPrefs::BuildFrame() {
  auto* layout = new QVBoxLayout(this);
  auto* split = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(split, 1);
  TreeArea = new QTreeWidget(split);
  TreeArea->setObjectName(QStringLiteral("TreeArea"));
  TreeArea->setHeaderHidden(true);
  TreeArea->setMinimumWidth(140);
  auto* right = new QWidget(split);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  LabelArea = new QLabel(right);
  LabelArea->setObjectName(QStringLiteral("LabelArea"));
  QFont bold = LabelArea->font();
  bold.setBold(true);
  LabelArea->setFont(bold);
  rightLayout->addWidget(LabelArea);
  Notebook = new QStackedWidget(right);
  Notebook->setObjectName(QStringLiteral("Notebook"));
  rightLayout->addWidget(Notebook, 1);
  Assistant = new QTextBrowser(right);
  Assistant->setObjectName(QStringLiteral("Assistant"));
  Assistant->setMaximumHeight(90);
  Assistant->setOpenLinks(false);
  rightLayout->addWidget(Assistant);
  split->setStretchFactor(1, 1);
  split->setSizes({190, 640});
  auto* buttons = new QDialogButtonBox(this);
  BtnOK = buttons->addButton(QDialogButtonBox::Ok);
  BtnOK->setObjectName(QStringLiteral("BtnOK"));
  BtnCancel = buttons->addButton(QDialogButtonBox::Cancel);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  BtnHelp = buttons->addButton(QDialogButtonBox::Help);
  BtnHelp->setObjectName(QStringLiteral("BtnHelp"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(BtnHelp, &QPushButton::clicked, this, [] { tvhelp::OpenHelpContext(tvhelp::kHelpContents); });
  connect(TreeArea, &QTreeWidget::currentItemChanged, this, [this] { TreeAreaChange(); });
}

QWidget* TFormTarvexPrefs::AddPage(const QString& Title, QWidget* ParentNode) {
  // ParentNode is a page made earlier; its tree node takes the new one as a child.
  QTreeWidgetItem* node = nullptr;
  if (auto* scroller = qobject_cast<QScrollArea*>(ParentNode)) ParentNode = scroller->widget();
  if (ParentNode) {
    for (QTreeWidgetItemIterator it(TreeArea); *it; ++it)
      if ((*it)->data(0, Qt::UserRole).value<QWidget*>() == ParentNode) node = new QTreeWidgetItem(*it);
  }
  if (!node) node = new QTreeWidgetItem(TreeArea);
  node->setText(0, Title);
  // Each page scrolls on its own when the dialog had to be made smaller than the page wants.
  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("Page%1").arg(Notebook->count()));
  scroller->setWidget(page);
  node->setData(0, Qt::UserRole, QVariant::fromValue(page));
  Notebook->addWidget(scroller);
  return page;
}

int TFormTarvexPrefs::CurrentPage() const {
  // The pages were added in the tree's order, parents before children, so the absolute index is the page's.
  int index = 0;
  for (QTreeWidgetItemIterator it(TreeArea); *it; ++it, ++index)
    if (*it == TreeArea->currentItem()) return index;
  return -1;
}

void TFormTarvexPrefs::SelectPage(int Page) {
  int index = 0;
  for (QTreeWidgetItemIterator it(TreeArea); *it; ++it, ++index)
    if (index == Page) TreeArea->setCurrentItem(*it);
}

void TFormTarvexPrefs::TreeAreaChange() {
  const int page = CurrentPage();
  if (page < 0 || page >= Notebook->count()) return;
  Notebook->setCurrentIndex(page);
  LabelArea->setText(TreeArea->currentItem()->text(0));
  // The input boxes on the page take the look the working copy has now.
  TTarvexPrefs& w = *working_;
  switch (page) {
    case 0:
      for (TVQStringEditorControl* box : {EditPermanentExclusionFiles, EditPermanentExclusionFolders})
        w.ApplyRegexEditPrefs(*box);
      break;
    case 1:
      for (TVQStringEditorControl* box : {EditIFilterInclude, EditIFilterExclude}) w.ApplyRegexEditPrefs(*box);
      break;
    case 3: w.ApplyRegexEditPrefs(*EditDataFormatFileMask); break;
    case 5:
      ApplyRegexColorsToParsers();
      w.ApplyRegexEditPrefs(*EditColorRegexExample);
      break;
    case 7: w.ApplyResultsEditPrefs(*EditColorResultsExample); break;
    case 8: w.ApplyRegexEditPrefs(*EditFoldingMasks); break;
    case 9: w.ApplyEditEditorPrefs(*EditCSCSExample); break;
    default: break;
  }
}

void TFormTarvexPrefs::SetHint(QWidget* W, const QString& Hint) {
  W->setStatusTip(Hint);
  W->setToolTip(Hint.section(u'|', 0, 0));
}

void TFormTarvexPrefs::ShowFocusHint(QWidget* Now) {
  if (!Now || !isAncestorOf(Now)) return;
  QString hint = Now->statusTip();
  if (hint.isEmpty() && Now->parentWidget()) hint = Now->parentWidget()->statusTip();
  if (!hint.isEmpty()) Assistant->setHtml(TFrameAssistant::LongHint(hint));
}

void TFormTarvexPrefs::ShowMouseHint(const QString& Hint) {
  if (!Hint.isEmpty() && RadioAssistantMouse->isChecked()) Assistant->setHtml(TFrameAssistant::LongHint(Hint));
}

void TFormTarvexPrefs::HookAssistant() {
  UnhookAssistant();
  if (!qApp) return;
  focusConnection_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) {
    if (isVisible()) ShowFocusHint(Now);
  });
  qApp->installEventFilter(this);
  assistantHooked_ = true;
}

void TFormTarvexPrefs::UnhookAssistant() {
  if (!assistantHooked_) return;
  disconnect(focusConnection_);
  if (qApp) qApp->removeEventFilter(this);
  assistantHooked_ = false;
}

bool TFormTarvexPrefs::eventFilter(QObject* Watched, QEvent* Event) {
  // Status tips are the program's hover hints; only those of the dialog's own controls count.
  if (Event->type() == QEvent::StatusTip) {
    auto* w = qobject_cast<QWidget*>(Watched);
    if (w && (w == this || isAncestorOf(w))) ShowMouseHint(static_cast<QStatusTipEvent*>(Event)->tip());
  }
  return QDialog::eventFilter(Watched, Event);
}

void TFormTarvexPrefs::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (!fitted_) {
    // Once: the user may size the dialog afterwards, and it keeps that size for the next opening. A dialog nobody
    // sized yet opens large enough for its largest page; on a small screen it is made to fit, and the pages scroll.
    fitted_ = true;
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) {
      const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
      const QSize start = testAttribute(Qt::WA_Resized) ? size() : PagesSize();
      resize(FitPrefsDialogSize(start, s->availableGeometry().size(), bar));
    }
  }
  if (!working_->AssistantFont.Name.empty()) {
    QFont font = Assistant->font();
    edsvc::FontDataToFont(working_->AssistantFont, font, false);
    Assistant->setFont(font);
  }
}

QSize TFormTarvexPrefs::PagesSize() const {
  // The pages scroll inside the stack, so the dialog's own size hint holds none of them: the frame around the
  // stack (tree, title, assistant box, buttons) plus the largest page.
  QSize pages;
  for (int i = 0; i < Notebook->count(); ++i)
    if (const auto* scroller = qobject_cast<const QScrollArea*>(Notebook->widget(i)); scroller && scroller->widget())
      pages = pages.expandedTo(scroller->widget()->sizeHint());
  const QSize frame = sizeHint() - Notebook->sizeHint();
  return (frame + pages).expandedTo(sizeHint());
}

void TFormTarvexPrefs::hideEvent(QHideEvent* Event) {
  ClearSchemeExample();
  QDialog::hideEvent(Event);
}

void TFormTarvexPrefs::ShowControls() {
  updating_ = true;
  ShowGeneral();
  ShowFormats();
  updating_ = false;
  ShowColors();
}

void TFormTarvexPrefs::ReadControls() {
  ReadGeneral();
  ReadFormats();
  ReadColors();
}

void TFormTarvexPrefs::Fill() {
  working_->Assign(prefs_);
  working_->ArchivesChanged = false;
  ShowControls();
  TreeAreaChange();
}

int TFormTarvexPrefs::Execute() {
  Fill();
  HookAssistant();
  const int result = exec();
  UnhookAssistant();
  ClearSchemeExample();
  if (result != QDialog::Accepted) return result;
  ReadControls();
  ApplyShellIntegration();
  prefs_.Assign(*working_);
  return result;
}
