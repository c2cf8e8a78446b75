// The copy and move dialog and the copy itself (see FormCopyFiles.h).
#include "mainwindow/FormCopyFiles.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "editorservices/QtText.h"
#include "model/TarvexArchive.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexBackupControl.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexSearchPrefs.h"
#include "model/TarvexTargetControl.h"
#include "model/TarvexUndo.h"
#include "platform/paths.h"
#include "windowbase/HistoryBox.h"

namespace {

using edsvc::ToQ;

// The explanations of the location errors (links of the help texts left out).
constexpr char16_t kTargetFolderText[] =
    u"In the Target File Location field, please specify the full path to the folder into which the target files "
    u"should be created.";
constexpr char16_t kTargetArchiveText[] =
    u"In the Target File Location field, please specify the full path to the archive into which the target files "
    u"should be created.";
constexpr char16_t kTargetPlaceholdersText[] =
    u"In the Target File Location field, please specify the full path to each target file using path placeholders.";
constexpr char16_t kOtherTargetType[] = u"Or select another target type.";
constexpr char16_t kBackupFolderText[] =
    u"In the Backup File Location field, please specify the full path to the folder into which the backup files "
    u"should be created.";
constexpr char16_t kBackupArchiveText[] =
    u"In the Backup File Location field, please specify the full path to the archive into which the backup files "
    u"should be created.";
constexpr char16_t kBackupPlaceholdersText[] =
    u"In the Backup File Location field, please specify the full path to the full path to each backup file using "
    u"path placeholders.";
constexpr char16_t kBackupSubfolderText[] =
    u"In the Backup File Location field, please specify the name of the subfolder that should be created in each "
    u"folder to store that folder's backup files.";
constexpr char16_t kArchiveFormatsText[] =
    u"The archive file's extension should indicate one of the archive formats that Tarvex can write to.  You can "
    u"configure these extensions on the Archive Formats tab in the Preferences.";
constexpr char16_t kOtherBackupDest[] = u"Or select another backup file destination type.";

// Puts two spaces between the sentences. The separator is added only once R has text, so the
// result does not start with blanks.
std::u16string Join(std::initializer_list<std::u16string_view> Parts) {
  std::u16string R;
  for (std::u16string_view P : Parts) {
    if (!R.empty()) R += u"  ";
    R += P;
  }
  return R;
}

// Cuts spaces and tabs off both ends and keeps those inside: two spaces, "/a b" and a tab give B =
// 2, a last position of 5 and so the 4 characters "/a b". Text of blanks alone must return early,
// because substr would throw on npos.
std::u16string Trimmed(const std::u16string& S) {
  const size_t B = S.find_first_not_of(u" \t");
  if (B == std::u16string::npos) return {};
  return S.substr(B, S.find_last_not_of(u" \t") - B + 1);
}

// A folder or archive location this system can reach: a full path, and for an archive one whose name gives a
// format that can be written.
bool LocationValid(const std::u16string& Path, TLocationKind Kind) {
  // Only the form of the path is tested, not whether it exists. "out/x" fails here because it has
  // no leading slash.
  if (Path.empty() || Path[0] != u'/') return false;
  if (Kind != lkArchive) return true;
  // The format comes from the name alone, so an archive that does not exist yet can pass.
  return IsWritableArchiveFormat(ArchiveFormatOfName(Path, plat::ExtractFileName(Path)));
}

// The explanation of a target location error by kind.
std::u16string TargetText(TLocationKind Kind) {
  switch (Kind) {
    case lkArchive: return Join({kTargetArchiveText, kArchiveFormatsText, kOtherTargetType});
    case lkPlaceholders: return Join({kTargetPlaceholdersText, kOtherTargetType});
    default: return Join({kTargetFolderText, kOtherTargetType});
  }
}

std::u16string BackupText(TLocationKind Kind) {
  switch (Kind) {
    case lkArchive: return Join({kBackupArchiveText, kArchiveFormatsText, kOtherBackupDest});
    case lkPlaceholders: return Join({kBackupPlaceholdersText, kOtherBackupDest});
    // A subfolder name is checked only for being blank, so this text appears just with the
    // "required" error.
    case lkSubfolder: return Join({kBackupSubfolderText, kOtherBackupDest});
    default: return Join({kBackupFolderText, kOtherBackupDest});
  }
}

// The copy of one drive group's items.
class TCopier {
 public:
  // Keeps references to the choice, the target control and the undo action, so these must outlive
  // the copier. Backup may be null, which means that existing targets are not backed up.
  TCopier(const TCopyFilesChoice& Choice, TTargetControl& Target, TBackupControl* Backup, TUndoAction& Undo)
      : choice_(Choice), target_(Target), backup_(Backup), undo_(Undo) {}

  // Breaks an item down into single files for File. A plain folder is walked recursively, while a
  // file or an archive is copied whole. An exception from File ends the entire walk.
  void Item(TFSItem& Item) {
    auto* Folder = dynamic_cast<TFSFolder*>(&Item);
    if (Folder && !Folder->IsArchive()) {
      // The tree shows only what was opened: the folder is read from disk first, one level at a time.
      Folder->Scan(false, false, false);
      // Its files, then its archives, then its subfolders.
      for (const auto& F : Folder->Files) File(F->GetPath(false));
      // An archive is a folder in the tree but one file on disk, so it is copied as a file and not
      // entered.
      for (const auto& Sub : Folder->Folders)
        if (Sub->IsArchive()) File(Sub->GetPath(false));
      // The recursive call scans the subfolder in its turn. It needs "this->" because the
      // parameter Item hides the method of that name.
      for (const auto& Sub : Folder->Folders)
        if (!Sub->IsArchive()) this->Item(*Sub);
      return;
    }
    File(Item.GetPath(false));
  }

 private:
  // Copies one file in a fixed order: work out the target, back up what is there, copy, then
  // record. A failure throws before AddFile, so a file that was not copied leaves no undo record.
  void File(const std::u16string& Source) {
    std::u16string Target;
    target_.PrepareTarget(Source, false, Target);
    std::u16string BackupPath;
    TDateTime BackupDate = 0, TargetDate = 0;
    int64_t BackupSize = 0, TargetSize = 0;
    // Asked before the copy, since afterwards the target exists in any case and the answer would
    // be lost.
    const bool Existed = target_.FileExists();
    if (Existed && backup_) {
      backup_->PrepareBackup(target_, false, BackupPath);
      // The copy must not start when the backup failed, or the existing target would be
      // overwritten with nothing to restore it from.
      if (!backup_->CreateBackup(target_, true)) throw Exception(backup_->BackupErrorText);
      backup_->GetFileInfo(BackupDate, BackupSize);
    }
    if (!target_.CopySourceFile(choice_.Move)) throw Exception(target_.ErrorText);
    // Read after the copy, so that the undo record describes the file as it was just written.
    target_.GetFileInfo(TargetDate, TargetSize);
    // Without a backup, BackupPath is still empty and the backup size and date are still 0, and
    // the flag made from Existed and backup_ is false.
    TUndoFile& Record = undo_.AddFile(Source, Target, BackupPath, false, Existed && backup_, TargetSize, TargetDate,
                                      BackupSize, BackupDate);
    Record.MovedFile = choice_.Move;
  }

  const TCopyFilesChoice& choice_;
  TTargetControl& target_;
  TBackupControl* backup_;
  TUndoAction& undo_;
};

}  // namespace

// Sorts the destinations by what has to be typed in the location box. A single folder and a folder
// tree both need a folder and share the default case.
TLocationKind TargetLocationKind(TTargetDest Dest) {
  switch (Dest) {
    case tdArchive:
    case tdNumberedArchive: return lkArchive;
    case tdPlaceholders: return lkPlaceholders;
    default: return lkFolder;
  }
}

TLocationKind BackupLocationKind(TBackupType Type, TBackupDest Dest) {
  // The type is looked at before the destination, because some types make the destination
  // meaningless: btHistory with bdArchive gives lkNone, and btPlaceholders with bdSameFolder gives
  // lkPlaceholders.
  if (Type == btNone || Type == btHistory) return lkNone;
  if (Type == btPlaceholders) return lkPlaceholders;
  switch (Dest) {
    case bdSameFolder: return lkNone;
    case bdSubfolder: return lkSubfolder;
    case bdArchive:
    case bdNumberedArchive: return lkArchive;
    default: return lkFolder;
  }
}

// Reports one error at a time, the target's before the backup's. A target of "out" with a folder
// destination gives "Target file location invalid", and the backup is not looked at until that is
// corrected.
std::optional<TCopyFilesError> CheckCopyChoice(const TCopyFilesChoice& Choice) {
  const TLocationKind TKind = TargetLocationKind(Choice.TargetDest);
  const std::u16string T = Trimmed(Choice.TargetLocation);
  if (T.empty()) return TCopyFilesError{u"Target file location required", TargetText(TKind)};
  // A placeholder path is not checked for form here; it only has to contain something other than
  // blanks.
  if (TKind != lkPlaceholders && !LocationValid(T, TKind))
    return TCopyFilesError{u"Target file location invalid", TargetText(TKind)};
  const TLocationKind BKind = BackupLocationKind(Choice.BackupType, Choice.BackupDest);
  // Without a location of its own the backup has nothing to check, so text left over in
  // Choice.BackupLocation does no harm.
  if (BKind == lkNone) return std::nullopt;
  const std::u16string B = Trimmed(Choice.BackupLocation);
  if (B.empty()) return TCopyFilesError{u"Backup file location required", BackupText(BKind)};
  // Placeholders and subfolder names pass once they are not blank. A subfolder name is no full
  // path and would fail the test for a leading slash.
  if ((BKind == lkFolder || BKind == lkArchive) && !LocationValid(B, BKind))
    return TCopyFilesError{u"Backup file location invalid", BackupText(BKind)};
  return std::nullopt;
}

// Starts at the first item's folder and climbs until the folder holds the whole group. For
// /a/b/x.txt and the folder /a/c it starts at /a/b, which does not hold /a/c, goes up to /a and
// returns "/a/".
std::u16string CommonSearchRoot(const std::vector<TFSItem*>& Group) {
  if (Group.empty()) return {};
  const TFSItem* Root = Group.front();
  // A file or an archive cannot be the root, so the search starts at its parent. A plain folder
  // can: given alone, it is its own root.
  if (!Root->IsFolder() || static_cast<const TFSFolder*>(Root)->IsArchive()) Root = Root->Parent;
  // A folder counts as holding itself; otherwise a group of one folder would end up at that
  // folder's parent.
  auto Holds = [](const TFSItem* Folder, const TFSItem* Item) { return Folder == Item || Folder->IsAncestorOf(Item); };
  for (;;) {
    bool All = true;
    for (const TFSItem* Item : Group) All = All && Holds(Root, Item);
    // Never above the drive the items lie on.
    if (All || !Root->Parent || Root == Group.front()->Drive) break;
    Root = Root->Parent;
  }
  return Root ? Root->GetPath(true) : std::u16string();
}

// Runs the copy from start to end with one target control, one backup control and one undo action
// for all the groups. An Exception thrown while copying stops the remaining items and comes back
// as text instead of reaching the caller.
std::u16string CopyFileItems(const std::vector<TFSItem*>& Items, const TCopyFilesChoice& Choice, TCopyRunHistories& H,
                             const std::function<void(std::unique_ptr<TUndoAction>)>& Submit) {
  const bool KeepTargets = Choice.TargetDest == tdPlaceholders;
  // The location is trimmed just as in CheckCopyChoice, so the path used is the one that was
  // checked. The histories belong to the caller and are handed over by address, so they must live
  // through the whole copy.
  TTargetControl Target(KeepTargets, ttCopyAll, Choice.TargetDest, Trimmed(Choice.TargetLocation), nullptr,
                        &H.TargetRoots, &H.TargetArchives, &H.TargetFolders);
  std::unique_ptr<TBackupControl> Backup;
  // For btNone the pointer stays null, and the code below and TCopier test for that.
  if (Choice.BackupType != btNone)
    Backup = std::make_unique<TBackupControl>(KeepTargets || Choice.BackupType == btPlaceholders, Choice.BackupType,
                                              Choice.BackupDest, Trimmed(Choice.BackupLocation), &H.BackupRoots,
                                              &H.BackupArchives, &H.BackupFolders);
  std::unique_ptr<TUndoAction> Undo = TUndoAction::CreateFileOperation(Choice.Move);
  std::u16string Error;
  try {
    // Drive groups in the order the drives first appear.
    std::vector<std::vector<TFSItem*>> Groups;
    // Items on drives 1, 2, 1 become the groups {first, third} and {second}, so the copy order can
    // differ from the order of Items. A group is created with its first item, so front() has
    // something to return.
    for (TFSItem* Item : Items) {
      auto G = std::find_if(Groups.begin(), Groups.end(),
                            [&](const std::vector<TFSItem*>& Group) { return Group.front()->Drive == Item->Drive; });
      if (G == Groups.end())
        Groups.push_back({Item});
      else
        G->push_back(Item);
    }
    TCopier Copier(Choice, Target, Backup.get(), *Undo);
    for (const auto& Group : Groups) {
      // Folder-tree destinations repeat the structure below the group's common folder.
      const std::u16string Root = CommonSearchRoot(Group);
      // The root has to be in place before the group's first item is copied, because target paths
      // are worked out file by file from then on.
      Target.SetSearchRoot(Root);
      if (Backup) Backup->SetSearchRoot(Root);
      for (TFSItem* Item : Group) Copier.Item(*Item);
    }
  } catch (const Exception& E) {
    // The error is kept and not passed on, so that the undo action is still submitted and the
    // archives are still released below.
    Error = E.Message();
  }
  // What was done is recorded, also when an error stopped the rest.
  if (Undo->FileCount() > 0 && Submit) Submit(std::move(Undo));
  Target.ReleaseArchives();
  if (Backup) Backup->ReleaseArchives();
  return Error;
}

std::u16string FileItemListText(TFSItem& Item) {
  auto* Folder = dynamic_cast<TFSFolder*>(&Item);
  if (!Folder) return Item.GetPath(false);
  // A plain folder's path gets its trailing "/" and an archive's does not, which tells the two
  // apart in the list.
  return Item.GetPath(!Folder->IsArchive()) + u" (" + Folder->GetFileCountText(false, false) + u")";
}

// ---- The dialog.

TFormCopyFiles::TFormCopyFiles(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("FormCopyFiles"));
  setWindowTitle(tr("Copy Files"));
  auto* Layout = new QVBoxLayout(this);
  auto* Label1 = new QLabel(tr("Files and folders:"), this);
  Layout->addWidget(Label1);
  List = new QListWidget(this);
  List->setObjectName(QStringLiteral("List"));
  Layout->addWidget(List);
  auto* Form = new QFormLayout;
  Layout->addLayout(Form);
  // Builds a fixed list. Choice() casts the chosen index straight to an enum, so the entries must
  // stay in the order of that enum's values.
  auto Combo = [this](const char* Name, std::initializer_list<const char*> Items) {
    auto* Box = new QComboBox(this);
    Box->setObjectName(QString::fromLatin1(Name));
    for (const char* I : Items) Box->addItem(tr(I));
    return Box;
  };
  // Builds one location row: label, editable box and browse button. The last three parameters are
  // references to the dialog's members, which are set here.
  auto Location = [this, Form](const char* Name, const char* Button, const QString& Caption, QLabel*& Label,
                               wb::THistoryComboBox*& Box, QPushButton*& Btn) {
    Box = new wb::THistoryComboBox(this);
    Box->setObjectName(QString::fromLatin1(Name));
    Box->setEditable(true);
    Btn = new QPushButton(QStringLiteral("..."), this);
    Btn->setObjectName(QString::fromLatin1(Button));
    auto* Row = new QHBoxLayout;
    Row->addWidget(Box, 1);
    Row->addWidget(Btn);
    Label = new QLabel(Caption, this);
    Form->addRow(Label, Row);
  };
  ComboTargetDest =
      Combo("ComboTargetDest", {"Single folder", "Folder tree", "Archive", "Numbered archive", "Path placeholders"});
  Form->addRow(tr("Target destination:"), ComboTargetDest);
  Location("ComboTargetLocation", "BtnTargetLocation", tr("Target location:"), LabelTargetLocation, ComboTargetLocation,
           BtnTargetLocation);
  ComboBackupType = Combo("ComboBackupType", {"No backups", "Single .bak", "Single ~", "Multiple .bak",
                                              "Multiple with name", "Same name", "Path placeholders", "History"});
  Form->addRow(tr("Backup type:"), ComboBackupType);
  ComboBackupDest = Combo("ComboBackupDest",
                          {"Same folder", "Subfolder", "Single folder", "Folder tree", "Archive", "Numbered archive"});
  LabelBackupDest = new QLabel(tr("Backup destination:"), this);
  Form->addRow(LabelBackupDest, ComboBackupDest);
  Location("ComboBackupLocation", "BtnBackupLocation", tr("Backup location:"), LabelBackupLocation, ComboBackupLocation,
           BtnBackupLocation);
  auto* Buttons = new QDialogButtonBox(this);
  BtnOK = Buttons->addButton(QDialogButtonBox::Ok);
  BtnOK->setObjectName(QStringLiteral("BtnOK"));
  BtnCancel = Buttons->addButton(QDialogButtonBox::Cancel);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  Layout->addWidget(Buttons);

  // The backup defaults of a new action.
  if (HasSearchPrefs()) {
    const TTarvexSearchPrefs& Prefs = SearchPrefs();
    ComboBackupType->setCurrentIndex(Prefs.BackupType);
    ComboBackupDest->setCurrentIndex(Prefs.BackupDest);
    // Every kind starts with the saved location, so it appears whichever backup type is chosen
    // first. The ComboBackupChange call at the end of the constructor puts it into the box.
    backupTexts_.fill(ToQ(Prefs.BackupLocation));
  }
  ShowError = [this](const std::u16string& Title, const std::u16string& Text) {
    QMessageBox::critical(this, ToQ(Title), ToQ(Title) + QStringLiteral("\n\n") + ToQ(Text));
  };
  // The signals are connected after the defaults are set. Otherwise setCurrentIndex would already
  // swap the box to a kind whose text is still empty, and the final ComboBackupChange would store
  // that empty text over the saved location.
  connect(ComboTargetDest, &QComboBox::currentIndexChanged, this, [this] { ComboTargetDestChange(); });
  connect(ComboBackupType, &QComboBox::currentIndexChanged, this, [this] { ComboBackupChange(); });
  connect(ComboBackupDest, &QComboBox::currentIndexChanged, this, [this] { ComboBackupChange(); });
  connect(BtnTargetLocation, &QPushButton::clicked, this, [this] { BtnTargetLocationClick(); });
  connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The backup controls as the starting type and destination want them.
  ComboBackupChange();
}

TFormCopyFiles::~TFormCopyFiles() = default;

TFormMoveFiles::TFormMoveFiles(QWidget* Parent) : TFormCopyFiles(Parent) {
  setObjectName(QStringLiteral("FormMoveFiles"));
  setWindowTitle(tr("Move Files"));
  // Choice() reads this when it is called, so setting it after the base constructor has run is
  // early enough.
  move_ = true;
}

// Reads the controls as they are now. The locations are not trimmed here; the check and the copy
// do that themselves.
TCopyFilesChoice TFormCopyFiles::Choice() const {
  TCopyFilesChoice C;
  C.Move = move_;
  C.TargetDest = TTargetDest(ComboTargetDest->currentIndex());
  C.TargetLocation = ComboTargetLocation->currentText().toStdU16String();
  C.BackupType = TBackupType(ComboBackupType->currentIndex());
  C.BackupDest = TBackupDest(ComboBackupDest->currentIndex());
  C.BackupLocation = ComboBackupLocation->currentText().toStdU16String();
  return C;
}

// Keeps a separate text and item list for each location kind, with the kind as array index. Going
// from a single folder with "/out" to an archive stores "/out" at 1 and shows entry 2; going on to
// a folder tree, again kind 1, brings "/out" back.
void TFormCopyFiles::SwapLocation(wb::THistoryComboBox& Box, std::array<QString, 5>& Texts,
                                  std::array<QStringList, 5>& Lists, int OldKind, int NewKind) {
  // Kind 0 (lkNone) has no text worth keeping. Other kinds are stored even when the kind stays the
  // same, in which case the box is left alone.
  if (OldKind > 0) {
    Texts[size_t(OldKind)] = Box.currentText();
    Lists[size_t(OldKind)] = Box.Items();
  }
  if (NewKind == OldKind) return;
  if (NewKind <= 0) {
    Box.SetItems({});
    Box.setEditText({});
    return;
  }
  // The text goes in after the items, so that it replaces whatever SetItems leaves in the edit
  // field.
  Box.SetItems(Lists[size_t(NewKind)]);
  Box.setEditText(Texts[size_t(NewKind)]);
}

void TFormCopyFiles::ComboTargetDestChange() {
  const int Kind = TargetLocationKind(TTargetDest(ComboTargetDest->currentIndex()));
  SwapLocation(*ComboTargetLocation, targetTexts_, targetLists_, targetKind_, Kind);
  // Updated only after the swap, which still needs the old kind to know where the current text
  // belongs.
  targetKind_ = Kind;
}

// Serves both backup boxes and the constructor, because the location kind depends on the type and
// the destination together.
void TFormCopyFiles::ComboBackupChange() {
  const TBackupType Type = TBackupType(ComboBackupType->currentIndex());
  const int Kind = BackupLocationKind(Type, TBackupDest(ComboBackupDest->currentIndex()));
  // No backups, history and placeholders have no destination of their own.
  const bool DestUsed = Type != btNone && Type != btHistory && Type != btPlaceholders;
  LabelBackupDest->setEnabled(DestUsed);
  ComboBackupDest->setEnabled(DestUsed);
  SwapLocation(*ComboBackupLocation, backupTexts_, backupLists_, backupKind_, Kind);
  backupKind_ = Kind;
  ComboBackupLocation->setEnabled(Kind != lkNone);
  LabelBackupLocation->setEnabled(Kind != lkNone);
  // A subfolder is just a name, so there is no path to browse for.
  BtnBackupLocation->setEnabled(Kind != lkNone && Kind != lkSubfolder);
}

// For placeholders no dialog opens. In that case, and when a dialog is cancelled, Chosen is empty
// and the typed text stays.
void TFormCopyFiles::BtnTargetLocationClick() {
  const QString Now = ComboTargetLocation->currentText();
  QString Chosen;
  if (targetKind_ == lkArchive)
    Chosen = QFileDialog::getSaveFileName(this, tr("Target Archive"), Now);
  else if (targetKind_ == lkFolder)
    Chosen = QFileDialog::getExistingDirectory(this, tr("Target Folder"), Now);
  if (!Chosen.isEmpty()) ComboTargetLocation->setEditText(Chosen);
}

void TFormCopyFiles::BtnOKClick() {
  // On an error the dialog stays open with its entries, so the choice can be corrected.
  if (std::optional<TCopyFilesError> Error = CheckCopyChoice(Choice())) {
    ShowError(Error->Title, Error->Message);
    return;
  }
  accept();
}

// The copy starts after the dialog has closed. The items are kept as plain pointers and must stay
// valid until this returns.
bool TFormCopyFiles::Execute(const std::vector<TFSItem*>& Items) {
  items_ = Items;
  List->clear();
  for (TFSItem* Item : Items) List->addItem(ToQ(FileItemListText(*Item)));
  if (exec() != QDialog::Accepted) return false;
  const TCopyFilesChoice C = Choice();
  // Remembered before the copy, so a location is in the history even when the copy fails, but not
  // when the dialog was cancelled.
  ComboTargetLocation->AddToHistory();
  if (C.BackupType != btNone) ComboBackupLocation->AddToHistory();
  // Created on first use and then kept, so numbering carries on when the same dialog object is
  // executed again.
  if (!histories_) histories_ = std::make_unique<TCopyRunHistories>();
  const std::u16string Error = CopyFileItems(items_, C, *histories_, UndoCallback);
  // A failed copy is shown but still returns true: the result tells whether the dialog was
  // confirmed, not whether all files were copied.
  if (!Error.empty()) ShowError(move_ ? u"Move Files" : u"Copy Files", Error);
  return true;
}
