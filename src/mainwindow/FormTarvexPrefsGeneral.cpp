// The preferences dialog's general settings: files and folders, operations with their threads and backups, the
// results and editor switches, the four text layouts, the assistant, and the desktop commands for folders.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "editorfeatures/SyntaxWildcard.h"
#include "editorservices/FontData.h"
#include "editorservices/QtText.h"
#include "mainwindow/FormTarvexPrefs.h"
#include "mainwindow/FormTarvexPrefsParts.h"
#include "platform/paths.h"
#include "platform/storage.h"
#include "text/AppLocation.h"
#include "text/VQWinShell.h"
#include "windowbase/FormDirSel.h"
#include "windowbase/HistoryBox.h"
#include "windowbase/PathPlaceholders.h"
#include "windowbase/TarvexPrefs.h"

using namespace prefsparts;

namespace {

using edsvc::ToQ;

// A row of an edit box with its browse button.
QWidget* EditRow(QWidget* Parent, QLineEdit* Edit, QPushButton* Button) {
  // The row takes over both widgets, which callers such as BuildFilesPage first create as children
  // of a group box. From then on they are destroyed with the row, and the row can be placed in a
  // layout as one item. The edit box has stretch 1 and takes the free width, while the button
  // keeps its own size.
  auto* row = new QWidget(Parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  Edit->setParent(row);
  Button->setParent(row);
  layout->addWidget(Edit, 1);
  layout->addWidget(Button);
  return row;
}

}  // namespace

// Creates the controls without any values. ShowGeneral fills them later from the working copy, and
// ConnectGeneral and BindControls use the pointers set here, so this has to run before those
// three.
void TFormTarvexPrefs::BuildFilesPage() {
  QWidget* page = AddPage(tr("Files and folders"));
  auto* v = new QVBoxLayout(page);
  auto* remember = new QGroupBox(tr("Remember search terms"), page);
  auto* rl = new QVBoxLayout(remember);
  const QString rememberHint =
      tr("Remember|What the history lists of the action panel remember of a search term taken from a file.");
  // The three radio buttons share one parent, and that alone makes them exclude each other in Qt.
  // A button moved to another parent would drop out of the set and could stay checked beside the
  // others.
  RadioRememberSearchTerms = Radio(remember, "RadioRememberSearchTerms", tr("The search terms"), rememberHint);
  RadioRememberFileSelActionFiles = Radio(remember, "RadioRememberFileSelActionFiles",
                                          tr("The files that hold file selections and actions"), rememberHint);
  RadioRememberNone = Radio(remember, "RadioRememberNone", tr("Nothing"), rememberHint);
  for (QWidget* w : {RadioRememberSearchTerms, RadioRememberFileSelActionFiles, RadioRememberNone}) rl->addWidget(w);
  v->addWidget(remember);
  CheckHiddenFiles = Check(page, "CheckHiddenFiles", tr("Show hidden files and folders"),
                           tr("Hidden files|List files and folders whose names begin with a dot."));
  CheckNetworkGlob = Check(page, "CheckNetworkGlob", tr("Browse the network in the background"),
                           tr("Network|Enumerate the computers of the network while the file selector is open."));
  CheckNetworkWorkgroup = Check(page, "CheckNetworkWorkgroup", tr("Only the own workgroup"),
                                tr("Workgroup|Enumerate only the computers of your own workgroup."));
  v->addWidget(CheckHiddenFiles);
  // Linux has no network neighbourhood of computers and workgroups to browse: the two switches are not shown,
  // and their settings are kept in the settings file as they were read.
  CheckNetworkGlob->hide();
  // Both boxes are children of the page but have no place in its layout, so without hide() they
  // would appear at the page's top left corner together with it. They still take part in bound_:
  // ShowBoundControls sets them, and ReadBoundControls finds them unchanged and writes nothing.
  CheckNetworkWorkgroup->hide();
  auto* excl = new QGroupBox(tr("Permanent exclusions"), page);
  auto* el = new QFormLayout(excl);
  // The mask boxes get no syntax parser here. UseExclusionSyntax assigns one to both when
  // ShowGeneral runs and again whenever the regular expression box is toggled.
  EditPermanentExclusionFiles =
      MaskBox(excl, "EditPermanentExclusionFiles",
              tr("Excluded files|Files matching these masks are never searched, whatever the file selection says."));
  EditPermanentExclusionFolders = MaskBox(
      excl, "EditPermanentExclusionFolders",
      tr("Excluded folders|Folders matching these masks are never searched, whatever the file selection says."));
  CheckPermanentExclusionRegex =
      Check(excl, "CheckPermanentExclusionRegex", tr("Regular expressions"),
            tr("Regular expressions|The exclusions are regular expressions instead of wildcard masks."));
  el->addRow(tr("Files:"), EditPermanentExclusionFiles);
  el->addRow(tr("Folders:"), EditPermanentExclusionFolders);
  el->addRow(QString(), CheckPermanentExclusionRegex);
  v->addWidget(excl);
  auto* docs = new QGroupBox(tr("Start folder of file dialogs"), page);
  auto* dl = new QVBoxLayout(docs);
  const QString docsHint = tr("Start folder|Where the open and save dialogs start.");
  // Both radio buttons stay direct children of the group box, while the edit box and its button
  // move into a row widget of their own. Putting a radio button into that row would break the
  // exclusion between the two.
  RadioMyDocs = Radio(docs, "RadioMyDocs", tr("Always this folder:"), docsHint);
  EditMyDocs = Edit(docs, "EditMyDocs", docsHint);
  BtnMyDocs = Button(docs, "BtnMyDocs", QStringLiteral("..."), docsHint);
  RadioLastFolder = Radio(docs, "RadioLastFolder", tr("The folder used last"), docsHint);
  dl->addWidget(RadioMyDocs);
  dl->addWidget(EditRow(docs, EditMyDocs, BtnMyDocs));
  dl->addWidget(RadioLastFolder);
  v->addWidget(docs);
  auto* temp = new QGroupBox(tr("Temporary files"), page);
  auto* tl = new QVBoxLayout(temp);
  const QString tempHint = tr("Temporary files|Where temporary copies of files are kept while they are worked on.");
  RadioTempFolderWindows = Radio(temp, "RadioTempFolderWindows", tr("The system's temporary folder"), tempHint);
  RadioTempFolderCustom = Radio(temp, "RadioTempFolderCustom", tr("This folder:"), tempHint);
  EditTempFolder = Edit(temp, "EditTempFolder", tempHint);
  BtnTempFolder = Button(temp, "BtnTempFolder", QStringLiteral("..."), tempHint);
  tl->addWidget(RadioTempFolderWindows);
  tl->addWidget(RadioTempFolderCustom);
  tl->addWidget(EditRow(temp, EditTempFolder, BtnTempFolder));
  v->addWidget(temp);
  v->addStretch(1);
}

void TFormTarvexPrefs::BuildOperationsPage() {
  QWidget* page = AddPage(tr("Operations"));
  auto* v = new QVBoxLayout(page);
  CheckExpandPlaceholders = Check(page, "CheckExpandPlaceholders", tr("Expand path placeholders"),
                                  tr("Placeholders|Replace path placeholders in search terms and locations."));
  CheckPreserveFileDate = Check(page, "CheckPreserveFileDate", tr("Keep the modification date of changed files"),
                                tr("File date|Files changed by a replacement keep their modification date."));
  CheckUseRecycleBin = Check(page, "CheckUseRecycleBin", tr("Delete files to the trash"),
                             tr("Trash|Deleted files go to the desktop's trash instead of being removed."));
  CheckOverwriteReadOnly = Check(page, "CheckOverwriteReadOnly", tr("Change read-only files"),
                                 tr("Read-only files|Replacements may change files without write permission."));
  for (QWidget* w : {CheckExpandPlaceholders, CheckPreserveFileDate, CheckUseRecycleBin, CheckOverwriteReadOnly})
    v->addWidget(w);
  auto* threads = new QGroupBox(tr("Threads"), page);
  auto* th = new QFormLayout(threads);
  // Never more worker threads than processors this process may run on.
  UpDownGrepThreadsMin = UpDown(threads, "UpDownGrepThreadsMin", 1, std::max(1, ProcessorCount()),
                                tr("Threads|How many worker threads are kept ready for searches."));
  CheckGrepThreadsLocalDrives = Check(threads, "CheckGrepThreadsLocalDrives", tr("Several threads on local disks"),
                                      tr("Local disks|Search files on local disks with several threads."));
  CheckGrepThreadsNetworkDrives =
      Check(threads, "CheckGrepThreadsNetworkDrives", tr("Several threads on network drives"),
            tr("Network drives|Search files on network drives with several threads."));
  th->addRow(tr("Worker threads:"), UpDownGrepThreadsMin);
  th->addRow(CheckGrepThreadsLocalDrives);
  th->addRow(CheckGrepThreadsNetworkDrives);
  v->addWidget(threads);
  GroupEditBackup = Named(new QGroupBox(tr("Backups of files changed in the editor"), page), "GroupEditBackup");
  auto* bg = new QGridLayout(GroupEditBackup);
  // The combo's index is cast straight to TBackupType in ComboBackupChange and ReadGeneral, and
  // ShowGeneral passes the stored value back as an index. The items therefore have to stay in the
  // order of the enumeration's values: choosing the last one, "Undo history", stores the value 7.
  ComboBackupType = Named(new QComboBox(GroupEditBackup), "ComboBackupType",
                          tr("Backup files|How a file changed in the editor is backed up before it is saved."));
  ComboBackupType->addItems({tr("No backups"), tr("Single .bak"), tr("Single ~"), tr("Numbered .bak"),
                             tr("Numbered in the name"), tr("Same name"), tr("Path placeholders"), tr("Undo history")});
  ComboBackupDest =
      Named(new QComboBox(GroupEditBackup), "ComboBackupDest", tr("Destination|Where the backup files are put."));
  // As with the backup type, the index is cast to TBackupDest, so a destination inserted in the
  // middle would shift the meaning of the entries after it. Choosing "Folder tree", for example,
  // stores the value 3.
  ComboBackupDest->addItems({tr("Same folder"), tr("Subfolder"), tr("Single folder"), tr("Folder tree"), tr("Archive"),
                             tr("Numbered archives")});
  LabelBackupDest = Named(new QLabel(tr("Destination:"), GroupEditBackup), "LabelBackupDest");
  LabelBackupLocation = Named(new QLabel(tr("Location:"), GroupEditBackup), "LabelBackupLocation");
  const QString locationHint = tr("Location|The subfolder, folder, archive or placeholders the backups go to.");
  EditBackupLocation = Edit(GroupEditBackup, "EditBackupLocation", locationHint);
  BtnBackupLocation = Button(GroupEditBackup, "BtnBackupLocation", QStringLiteral("..."), locationHint);
  bg->addWidget(new QLabel(tr("Backup files:"), GroupEditBackup), 0, 0);
  bg->addWidget(ComboBackupType, 0, 1, 1, 2);
  bg->addWidget(LabelBackupDest, 1, 0);
  bg->addWidget(ComboBackupDest, 1, 1, 1, 2);
  bg->addWidget(LabelBackupLocation, 2, 0);
  bg->addWidget(EditBackupLocation, 2, 1);
  bg->addWidget(BtnBackupLocation, 2, 2);
  v->addWidget(GroupEditBackup);
  v->addStretch(1);
}

void TFormTarvexPrefs::BuildGeneralPage() {
  QWidget* page = AddPage(tr("General"));
  auto* v = new QVBoxLayout(page);
  auto* assistant = new QGroupBox(tr("Assistant"), page);
  auto* al = new QVBoxLayout(assistant);
  RadioAssistantMouse = Radio(assistant, "RadioAssistantMouse", tr("Explain what is under the mouse"),
                              tr("Mouse|The assistant explains the control under the mouse pointer."));
  RadioAssistantKeyboard = Radio(assistant, "RadioAssistantKeyboard", tr("Explain only what has the focus"),
                                 tr("Keyboard|The assistant explains only the control with the keyboard focus."));
  BtnAssistantFont = Button(assistant, "BtnAssistantFont", tr("Font..."), tr("Font|The assistant's font."));
  // The casts give the braced list a single element type. With radio button and push button
  // pointers mixed, the compiler could not deduce one, unlike in the lists whose controls all
  // share a class.
  for (QWidget* w : {static_cast<QWidget*>(RadioAssistantMouse), static_cast<QWidget*>(RadioAssistantKeyboard),
                     static_cast<QWidget*>(BtnAssistantFont)})
    al->addWidget(w);
  v->addWidget(assistant);
  auto* forum = new QGroupBox(tr("Forum"), page);
  auto* fl = new QHBoxLayout(forum);
  ComboForumTextLayout = Named(new QComboBox(forum), "ComboForumTextLayout",
                               tr("Text layout|How the forum's message box lays out and shows text."));
  BtnForumTextLayout =
      Button(forum, "BtnForumTextLayout", tr("Edit..."), tr("Text layouts|Edit the text layouts and carets."));
  fl->addWidget(ComboForumTextLayout, 1);
  fl->addWidget(BtnForumTextLayout);
  // The slot is chosen by the TLayoutPair value, and that same number later selects the area's
  // stored layout. FillLayoutCombos and ReadGeneral use every slot without a null test, so each
  // area's combo has to be entered before either of them runs.
  layoutCombos_[static_cast<size_t>(TLayoutPair::Forum)] = ComboForumTextLayout;
  v->addWidget(forum);
  GroupExplorer = Named(new QGroupBox(tr("Desktop integration"), page), "GroupExplorer");
  auto* gl = new QVBoxLayout(GroupExplorer);
  CheckExplorerFolder =
      Check(GroupExplorer, "CheckExplorerFolder", tr("\"Search with Tarvex\" for folders"),
            tr("Folder command|File managers offer a command that opens a folder in Tarvex for searching."));
  CheckExplorerFolderRecurse =
      Check(GroupExplorer, "CheckExplorerFolderRecurse", tr("\"Search subfolders with Tarvex\" for folders"),
            tr("Folder command|File managers offer a command that opens a folder with its subfolders in Tarvex."));
  // This desktop has no Send To folder: the two boxes keep their stored values and cannot be changed.
  CheckSendTo =
      Check(GroupExplorer, "CheckSendTo", tr("Send To shortcut"), tr("Send To|Not available on this desktop."));
  CheckSendToRecurse = Check(GroupExplorer, "CheckSendToRecurse", tr("Send To shortcut with subfolders"),
                             tr("Send To|Not available on this desktop."));
  CheckSendTo->setEnabled(false);
  CheckSendToRecurse->setEnabled(false);
  for (QWidget* w : {CheckExplorerFolder, CheckExplorerFolderRecurse, CheckSendTo, CheckSendToRecurse})
    gl->addWidget(w);
  v->addWidget(GroupExplorer);
  v->addStretch(1);
}

// Supplies a default for each chooser that has not been set yet, then wires the controls. A
// chooser assigned beforehand is kept, so the dialogs can be replaced from outside. The controls
// of all pages must exist by now, including the layout buttons that the three page builders above
// do not create.
void TFormTarvexPrefs::ConnectGeneral() {
  if (!ChooseFolder) ChooseFolder = [](const std::u16string& Start) { return SelectFolder(Start); };
  if (!ChooseZipFile)
    ChooseZipFile = [this](const std::u16string& Folder, const std::u16string& Name) {
      // An existing archive can be picked without a question about overwriting it. A cancelled
      // dialog returns an empty string, which BtnBackupLocationClick takes as "not confirmed".
      // Folder and Name are joined with no separator added between them.
      return QFileDialog::getSaveFileName(this, tr("Backup Archive"), ToQ(Folder + Name),
                                          tr("Archives (*.zip *.7z *.tar *.gz *.bz2 *.xz);;All files (*)"), nullptr,
                                          QFileDialog::DontConfirmOverwrite)
          .toStdU16String();
    };
  if (!ChooseFont)
    ChooseFont = [this](QFont& Font) {
      // The result of the font dialog is copied to Font just when the user confirmed, so a caller
      // whose request was cancelled still holds the font it passed in.
      bool ok = false;
      const QFont chosen = QFontDialog::getFont(&ok, Font, this);
      if (ok) Font = chosen;
      return ok;
    };
  if (!EditLayouts)
    EditLayouts = [this](int& Layout, int& Toggle) { return working_->EditTextLayouts(Layout, Toggle, this); };
  if (!EditPlaceholders)
    EditPlaceholders = [this](std::u16string& Text) {
      // exec() runs an event loop of its own, during which the parent could be destroyed and take
      // this child dialog with it. The QPointer would then become null and the delete below would
      // do nothing instead of freeing the dialog a second time.
      QPointer<wb::TFormLocationPlaceholders> dialog = new wb::TFormLocationPlaceholders(this);
      dialog->SetLocation({}, ToQ(Text));
      dialog->UpdateExamples();
      const bool ok = dialog->exec() == QDialog::Accepted;
      if (ok) Text = dialog->Location().toStdU16String();
      delete dialog;
      return ok;
    };
  // An empty result means that the user cancelled, and the box then keeps its text. The chosen
  // folder goes into the box alone; the working copy receives it when ReadGeneral runs.
  const auto browse = [this](QLineEdit* Box) {
    const std::u16string chosen = ChooseFolder(Box->text().toStdU16String());
    if (!chosen.empty()) Box->setText(ToQ(chosen));
  };
  connect(BtnMyDocs, &QPushButton::clicked, this, [browse, this] { browse(EditMyDocs); });
  connect(BtnTempFolder, &QPushButton::clicked, this, [browse, this] { browse(EditTempFolder); });
  connect(CheckPermanentExclusionRegex, &QCheckBox::toggled, this, [this](bool On) { UseExclusionSyntax(On); });
  // This signal also fires when code changes the index, not just when the user does.
  // ComboBackupChange therefore tests updating_ before it stores anything.
  connect(ComboBackupType, &QComboBox::currentIndexChanged, this, [this] { ComboBackupChange(); });
  connect(ComboBackupDest, &QComboBox::currentIndexChanged, this, [this] { ComboBackupChange(); });
  connect(BtnBackupLocation, &QPushButton::clicked, this, [this] { BtnBackupLocationClick(); });
  // A button's position in this array becomes the Area that BtnTextLayoutClick casts to
  // TLayoutPair, so the order has to follow that enumeration. Swapping two buttons would make each
  // edit the other's layout.
  const std::array<QPushButton*, 4> layoutButtons = {BtnRegexTextLayout, BtnResultsTextLayout, BtnEditTextLayout,
                                                     BtnForumTextLayout};
  for (int area = 0; area < 4; ++area)
    connect(layoutButtons[static_cast<size_t>(area)], &QPushButton::clicked, this,
            [this, area] { BtnTextLayoutClick(area); });
  connect(BtnAssistantFont, &QPushButton::clicked, this, [this] {
    // Starts from the font the assistant shows now and lays the stored font data over it, so the
    // chooser opens with the stored choice.
    QFont font = Assistant->font();
    edsvc::FontDataToFont(working_->AssistantFont, font, false);
    if (!ChooseFont(font)) return;
    // Kept at once: Cancel of the dialog does not take the font back, as the assistant already shows it.
    edsvc::FontToFontData(font, working_->AssistantFont);
    Assistant->setFont(font);
  });
  // Switching between the two radio buttons emits toggled from both, and the test of On lets just
  // the newly checked one act. The visibility test keeps ShowGeneral from showing a hint when it
  // sets the buttons before the dialog is on screen.
  connect(RadioAssistantKeyboard, &QRadioButton::toggled, this, [this](bool On) {
    if (On && isVisible()) ShowFocusHint(QApplication::focusWidget());
  });
  connect(RadioAssistantMouse, &QRadioButton::toggled, this, [this](bool On) {
    if (On && isVisible()) ShowMouseHint(RadioAssistantMouse->statusTip());
  });
}

// Gives both exclusion boxes the same parser object, one of the two that the dialog holds. The
// casts to the common base are needed because the two branches of the conditional have different
// pointer types.
void TFormTarvexPrefs::UseExclusionSyntax(bool Regex) {
  TSyntaxParser* parser = Regex ? static_cast<TSyntaxParser*>(parserMaskRegex_.get())
                                : static_cast<TSyntaxParser*>(parserMaskWildcard_.get());
  for (TVQStringEditorControl* box : {EditPermanentExclusionFiles, EditPermanentExclusionFolders})
    box->SetSyntaxParser(parser);
}

void TFormTarvexPrefs::FillLayoutCombos() {
  TTarvexPrefs& w = *working_;
  // clear(), addItem() and setCurrentIndex() can each emit currentIndexChanged, and updating_
  // marks these changes as not made by the user. The earlier value is put back at the end instead
  // of false, so a caller that had already set the flag does not lose it.
  const bool was = std::exchange(updating_, true);
  for (size_t area = 0; area < layoutCombos_.size(); ++area) {
    QComboBox* combo = layoutCombos_[area];
    combo->clear();
    for (int i = 0; i < w.TextLayouts.Count(); ++i) combo->addItem(ToQ(w.TextLayouts.Name(i)));
    // An entry's position in the combo is its index in TextLayouts, which lets ReadGeneral pass
    // the combo's index to SelectLayout. If the stored index lies outside the list, Qt leaves the
    // combo without a selection (-1), and ReadGeneral then skips that area.
    combo->setCurrentIndex(w.LayoutOf(static_cast<TLayoutPair>(area)));
  }
  updating_ = was;
}

void TFormTarvexPrefs::BtnTextLayoutClick(int Area) {
  TTarvexPrefs& w = *working_;
  const auto pair = static_cast<TLayoutPair>(Area);
  // EditLayouts changes these two local copies. They reach the working copy when it returns true,
  // so a cancelled edit leaves the area's layout and toggle layout as they were.
  int layout = w.LayoutOf(pair), toggle = w.ToggleLayoutOf(pair);
  if (EditLayouts(layout, toggle)) {
    w.LayoutOf(pair) = layout;
    w.ToggleLayoutOf(pair) = toggle;
  }
  // The list may have changed: every combo shows its area's stored layout again, dropping unconfirmed choices.
  FillLayoutCombos();
}

// Stores both combos in the working copy at once, because UpdateBackupLocationKind derives its
// result from the stored values and not from the controls. An index of -1 means that nothing is
// selected, and the setting then keeps its value.
void TFormTarvexPrefs::ComboBackupChange() {
  if (updating_) return;
  TTarvexPrefs& w = *working_;
  if (ComboBackupType->currentIndex() >= 0) w.BackupType = static_cast<TBackupType>(ComboBackupType->currentIndex());
  if (ComboBackupDest->currentIndex() >= 0) w.BackupDest = static_cast<TBackupDest>(ComboBackupDest->currentIndex());
  UpdateBackupLocationKind();
}

// Works out from backup type and destination what the location box holds, remembers it in
// backupKind_ for BtnBackupLocationClick, and enables the controls to match. With "Single .bak"
// and bdSubfolder the destination and the location box are enabled but the browse button is not;
// with bdSameFolder the location box is disabled too.
void TFormTarvexPrefs::UpdateBackupLocationKind() {
  const TTarvexPrefs& w = *working_;
  // Three types make no use of a destination: no backup, undo history and path placeholders. The
  // placeholders still need a location, which is why the destination controls and the location
  // controls are enabled by separate tests.
  const bool dest = w.BackupType != btNone && w.BackupType != btHistory && w.BackupType != btPlaceholders;
  if (w.BackupType == btNone || w.BackupType == btHistory)
    backupKind_ = blkNone;
  else if (w.BackupType == btPlaceholders)
    backupKind_ = blkPlaceholders;
  else
    switch (w.BackupDest) {
      case bdSameFolder: backupKind_ = blkNone; break;
      case bdSubfolder: backupKind_ = blkSubfolder; break;
      case bdSingleFolder:
      case bdFolderTree: backupKind_ = blkFolder; break;
      // Takes in both archive destinations, the plain and the numbered one, which share one
      // chooser. A destination added to the enumeration would also land here unless it gets a case
      // of its own.
      default: backupKind_ = blkArchive; break;
    }
  LabelBackupDest->setEnabled(dest);
  ComboBackupDest->setEnabled(dest);
  const bool location = backupKind_ != blkNone;
  LabelBackupLocation->setEnabled(location);
  EditBackupLocation->setEnabled(location);
  // A subfolder's name is typed; the other kinds have a chooser.
  BtnBackupLocation->setEnabled(location && backupKind_ != blkSubfolder);
}

void TFormTarvexPrefs::BtnBackupLocationClick() {
  TTarvexPrefs& w = *working_;
  // Takes over what was typed first, so that each chooser starts from it. This text stays in the
  // working copy even if the chooser is then cancelled.
  w.BackupLocation = EditBackupLocation->text().toStdU16String();
  std::u16string chosen;
  bool confirmed = false;
  switch (backupKind_) {
    case blkFolder:
      chosen = ChooseFolder(w.BackupLocation);
      confirmed = !chosen.empty();
      break;
    case blkArchive: {
      // With an empty location box the archive chooser starts in the start folder from prefs_, not
      // in one just typed on the files page, and suggests no name. Otherwise the location is split
      // into folder and file name for the chooser.
      std::u16string folder = prefs_.MyDocsFolder, name;
      if (!w.BackupLocation.empty()) {
        folder = plat::ExtractFilePath(w.BackupLocation);
        name = plat::ExtractFileName(w.BackupLocation);
      }
      chosen = ChooseZipFile(folder, name);
      confirmed = !chosen.empty();
      break;
    }
    case blkPlaceholders:
      // EditPlaceholders edits the text in place, so it has to be given the current location. Its
      // return value tells whether the user confirmed. That makes an empty text a valid answer
      // here, whereas the folder and archive choosers use an empty result to report a cancel.
      chosen = w.BackupLocation;
      confirmed = EditPlaceholders(chosen);
      break;
    // Kinds without a chooser end here with confirmed still false. UpdateBackupLocationKind
    // disables the button for them.
    default: break;
  }
  if (confirmed) w.BackupLocation = chosen;
  EditBackupLocation->setText(ToQ(w.BackupLocation));
}

void TFormTarvexPrefs::BindControls() {
  // Each row ties a control to the key of its setting; the false is a placeholder until
  // ShowBoundControls stores the value shown. The control's class decides the value type: a check
  // box needs a bool setting and a spin box an int32_t one, as std::get throws on any other. The
  // rows copy the pointers, so all pages must be built before this runs.
  bound_ = {
      {CheckHiddenFiles, u"HiddenFiles", false},
      {CheckNetworkGlob, u"NetworkGlob", false},
      {CheckNetworkWorkgroup, u"NetworkWorkgroup", false},
      {CheckExpandPlaceholders, u"ExpandPlaceholders", false},
      {CheckPreserveFileDate, u"PreserveFileDate", false},
      {CheckUseRecycleBin, u"UseRecycleBin", false},
      {CheckOverwriteReadOnly, u"OverwriteReadOnly", false},
      {CheckGrepThreadsLocalDrives, u"GrepThreadsLocalDrives", false},
      {CheckGrepThreadsNetworkDrives, u"GrepThreadsNetworkDrives", false},
      {CheckShowSkippedBinary, u"ShowSkippedBinaryFiles", false},
      {CheckShowBackup, u"ShowBackupFiles", false},
      {CheckResultsRelativePaths, u"ResultsRelativePaths", false},
      {CheckResultsFold, u"ResultsFold", false},
      {CheckResultsCtrlWheel, u"ResultsCtrlWheel", false},
      {CheckResultsShowSpaces, u"ResultsShowSpaces", false},
      {CheckResultsShowLineBreaks, u"ResultsShowLineBreaks", false},
      {CheckEditNextPrevResults, u"EditNextPrevResults", false},
      {CheckEditNextPrevFile, u"EditNextPrevFile", false},
      {CheckEditCtrlWheel, u"EditCtrlWheel", false},
      {CheckEditShowSpaces, u"EditShowSpaces", false},
      {CheckEditShowLineBreaks, u"EditShowLineBreaks", false},
      {CheckRegexShowSpaces, u"RegexShowSpaces", false},
      {CheckRegexShowLineBreaks, u"RegexShowLineBreaks", false},
      {UpDownGrepThreadsMin, u"GrepThreadsMin", false},
      {UpDownResultsTabSize, u"ResultsTabSize", false},
      {UpDownMemoryUsage, u"ResultsMemoryUsage", false},
      {UpDownContextLimit, u"ContextLimit", false},
      {UpDownEditTabSize, u"EditTabSize", false},
  };
  // The up-downs offer the range each setting declares (the memory budget follows the machine instead).
  for (TBoundControl& b : bound_)
    if (auto* spin = qobject_cast<QSpinBox*>(b.Control); spin && spin != UpDownMemoryUsage) {
      // These bounds replace the ones a page builder gave the spin box. They also have to be in
      // place before ShowBoundControls sets a value, since a spin box cuts a value down to the
      // range it has at that moment.
      const auto [lo, hi] = working_->SettingRange(kPrefsSection, b.Key);
      spin->setRange(lo, hi);
    }
}

void TFormTarvexPrefs::ShowBoundControls() {
  for (TBoundControl& b : bound_) {
    // Shown keeps the setting's own value, even where a spin box cannot display it.
    // ReadBoundControls needs that value later to tell a change by the user from a limit of the
    // control.
    b.Shown = working_->Setting(kPrefsSection, b.Key).value_or(TSettingValue());
    if (auto* check = qobject_cast<QCheckBox*>(b.Control))
      check->setChecked(std::get<bool>(b.Shown));
    else if (auto* spin = qobject_cast<QSpinBox*>(b.Control))
      spin->setValue(std::get<int32_t>(b.Shown));
  }
}

// Writes back just the settings whose control was changed, so a value outside a spin box's range
// survives the dialog being opened and confirmed.
void TFormTarvexPrefs::ReadBoundControls() {
  for (const TBoundControl& b : bound_) {
    TSettingValue now;
    TSettingValue shown = b.Shown;
    if (auto* check = qobject_cast<QCheckBox*>(b.Control)) {
      now = check->isChecked();
    } else if (auto* spin = qobject_cast<QSpinBox*>(b.Control)) {
      // The cast keeps the number in the int32_t alternative that ShowBoundControls read. Two
      // variants holding different alternatives compare as unequal, even when their numbers agree.
      now = static_cast<int32_t>(spin->value());
      // What the control could show of the value it was given.
      shown = std::clamp(std::get<int32_t>(b.Shown), spin->minimum(), spin->maximum());
    }
    // For a stored 500 and a range of 1 to 100, the box displays 100 and shown is clamped to 100
    // as well. Untouched, the two are equal and the 500 stays; if the user enters 80, the values
    // differ and 80 is written.
    if (now != shown) working_->SetSetting(kPrefsSection, b.Key, now);
  }
}

// Copies the working copy into the controls, and ReadGeneral is its counterpart. A setting added
// to one and not the other would either be displayed but not saved, or be overwritten with
// whatever its control happens to hold.
void TFormTarvexPrefs::ShowGeneral() {
  const TTarvexPrefs& w = *working_;
  ShowBoundControls();
  // In each set of radio buttons exactly one call has to pass true. Qt ignores unchecking the
  // checked button of an exclusive set; it goes off when another one is checked.
  RadioRememberSearchTerms->setChecked(w.RememberSearchTerms == 1);
  RadioRememberFileSelActionFiles->setChecked(w.RememberSearchTerms == 2);
  // Values other than 1 and 2 are shown as "Nothing", and ReadGeneral then stores 0. A stored 5,
  // for example, becomes 0 once the dialog's values are read.
  RadioRememberNone->setChecked(w.RememberSearchTerms != 1 && w.RememberSearchTerms != 2);
  EditPermanentExclusionFiles->SetText(w.PermanentExclusionFiles);
  EditPermanentExclusionFolders->SetText(w.PermanentExclusionFolders);
  CheckPermanentExclusionRegex->setChecked(w.PermanentExclusionRegex);
  // Called directly because toggled is not emitted when the box already has the wanted state. The
  // exclusion boxes would then be left without a parser the first time.
  UseExclusionSyntax(w.PermanentExclusionRegex);
  RadioMyDocs->setChecked(w.UseMyDocsFolder);
  RadioLastFolder->setChecked(!w.UseMyDocsFolder);
  EditMyDocs->setText(ToQ(w.MyDocsFolder));
  RadioTempFolderCustom->setChecked(w.UseTempFolder);
  RadioTempFolderWindows->setChecked(!w.UseTempFolder);
  EditTempFolder->setText(ToQ(w.TempFolder));
  RadioAssistantMouse->setChecked(w.AssistantMouse);
  RadioAssistantKeyboard->setChecked(!w.AssistantMouse);
  EditFoldingMasks->SetText(w.FoldingMasks);
  FillLayoutCombos();
  // updating_ has to be set by the caller here. Otherwise this line could run ComboBackupChange,
  // which would store the destination combo's old index in BackupDest before the next line reads
  // it.
  ComboBackupType->setCurrentIndex(w.BackupType);
  ComboBackupDest->setCurrentIndex(w.BackupDest);
  EditBackupLocation->setText(ToQ(w.BackupLocation));
  // Needed even though the combos are connected, since ComboBackupChange returns early while
  // updating_ is set and is not called at all when an index stays the same.
  UpdateBackupLocationKind();
  // Portable mode leaves the desktop alone: the group is disabled and OK registers nothing.
  GroupExplorer->setEnabled(!IsRemovableDrive);
  CheckExplorerFolder->setChecked(w.ExplorerFolder);
  CheckExplorerFolderRecurse->setChecked(w.ExplorerFolderRecurse);
  CheckSendTo->setChecked(w.SendTo);
  CheckSendToRecurse->setChecked(w.SendToRecurse);
}

// Copies the controls into the working copy, whose values ApplyShellIntegration then uses, so it
// has to run before that method for a changed folder command to take effect.
void TFormTarvexPrefs::ReadGeneral() {
  TTarvexPrefs& w = *working_;
  ReadBoundControls();
  w.RememberSearchTerms = RadioRememberSearchTerms->isChecked()          ? 1
                          : RadioRememberFileSelActionFiles->isChecked() ? 2
                                                                         : 0;
  // The file selector forgets its listings only when the exclusions really changed.
  const std::u16string files = EditPermanentExclusionFiles->Text(), folders = EditPermanentExclusionFolders->Text();
  // The new values are held in locals so they can be compared with the stored ones before anything
  // is overwritten. A change in any one of the three stores all three and then calls
  // UpdateExclusions.
  const bool regex = CheckPermanentExclusionRegex->isChecked();
  if (files != w.PermanentExclusionFiles || folders != w.PermanentExclusionFolders ||
      regex != w.PermanentExclusionRegex) {
    w.PermanentExclusionFiles = files;
    w.PermanentExclusionFolders = folders;
    w.PermanentExclusionRegex = regex;
    w.UpdateExclusions();
    w.ArchivesChanged = true;
  }
  w.UseMyDocsFolder = RadioMyDocs->isChecked();
  w.MyDocsFolder = EditMyDocs->text().toStdU16String();
  w.UseTempFolder = RadioTempFolderCustom->isChecked();
  w.TempFolder = EditTempFolder->text().toStdU16String();
  w.AssistantMouse = RadioAssistantMouse->isChecked();
  w.FoldingMasks = EditFoldingMasks->Text();
  // A layout of the other reading direction makes the stored one the area's toggle layout.
  for (size_t area = 0; area < layoutCombos_.size(); ++area) {
    const auto pair = static_cast<TLayoutPair>(area);
    const int chosen = layoutCombos_[area]->currentIndex();
    // SelectLayout is handed both the area's layout and its toggle layout, since one choice may
    // change the two together. A combo without a selection is skipped, so a negative index is not
    // passed on.
    if (chosen >= 0) w.TextLayouts.SelectLayout(chosen, w.LayoutOf(pair), w.ToggleLayoutOf(pair));
  }
  if (ComboBackupType->currentIndex() >= 0) w.BackupType = static_cast<TBackupType>(ComboBackupType->currentIndex());
  if (ComboBackupDest->currentIndex() >= 0) w.BackupDest = static_cast<TBackupDest>(ComboBackupDest->currentIndex());
  // ConnectGeneral connects no signal of this box, so text typed without using the browse button
  // is picked up here.
  w.BackupLocation = EditBackupLocation->text().toStdU16String();
  // In portable mode ShowGeneral has disabled the group, and the stored folder commands then keep
  // their values. The two Send To boxes are not read back in either case.
  if (GroupExplorer->isEnabled()) {
    w.ExplorerFolder = CheckExplorerFolder->isChecked();
    w.ExplorerFolderRecurse = CheckExplorerFolderRecurse->isChecked();
  }
}

// Brings the desktop's folder commands in line with the two settings. A command that is switched
// on is registered again on each call, and one that is switched off is removed, so no record of
// the earlier state is needed.
void TFormTarvexPrefs::ApplyShellIntegration() {
  // In portable mode nothing is removed either: commands registered earlier on this desktop stay
  // as they are.
  if (IsRemovableDrive) return;
  const TTarvexPrefs& w = *working_;
  // The order has to match kFolderVerbs, because the same index picks the setting and the verb:
  // entry 0 is the plain folder command and entry 1 the one with subfolders.
  const bool on[2] = {w.ExplorerFolder, w.ExplorerFolderRecurse};
  for (size_t i = 0; i < 2; ++i) {
    const TFolderVerb& verb = kFolderVerbs[i];
    // The folder travels as one argument, never through a shell.
    if (on[i])
      RegisterShellVerb(verb.Verb, u"Folder", {}, kShellOwnerName, verb.Caption, {AppExeName, verb.Option, u"%1"});
    else
      UnregisterShellVerb(verb.Verb, u"Folder", kShellOwnerName);
  }
}
