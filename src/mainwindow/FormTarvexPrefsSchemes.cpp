// The preferences dialog's scheme and external-editor settings: which installed colouring and navigation
// schemes serve which files, their download dialogs (which install and remove scheme files at once, whatever
// the dialog's OK or Cancel), the example of the chosen colouring scheme, and the list of external editors.
#include <QFileDialog>
#include <QListWidget>
#include <algorithm>
#include <utility>

#include "editorfeatures/CustomScheme.h"
#include "editorfeatures/CustomSchemeList.h"
#include "editorfeatures/FileNavigatorList.h"
#include "editorfeatures/SchemeDownload.h"
#include "editorservices/QtText.h"
#include "editorservices/SchemeDownloadForm.h"
#include "mainwindow/FormTarvexPrefs.h"
#include "mainwindow/FormTarvexPrefsParts.h"
#include "platform/exceptions.h"
#include "text/VQWinShell.h"
#include "windowbase/FormProxySettings.h"
#include "windowbase/ProxySettings.h"
#include "windowbase/TarvexPrefs.h"

using namespace prefsparts;

namespace {

using edsvc::ToQ;

// Ignores case, so a scheme whose file comes back from the list as "Abc" still finds the entry
// saved as "abc".
bool SameFileName(const std::u16string& A, const std::u16string& B) {
  return QString::compare(ToQ(A), ToQ(B), Qt::CaseInsensitive) == 0;
}
// A "file name=masks" entry of the colouring schemes (the file name alone for a scheme without masks).
std::u16string EntryName(const std::u16string& Entry) { return Entry.substr(0, Entry.find(u'=')); }
// Splits at the first "=" just as EntryName does, so masks may hold further "=" signs: "a=b=c"
// gives the name "a" and the masks "b=c". An entry without "=" gives empty masks.
std::u16string EntryMasks(const std::u16string& Entry) {
  const size_t eq = Entry.find(u'=');
  return eq == std::u16string::npos ? std::u16string() : Entry.substr(eq + 1);
}

}  // namespace

// Returns one entry per scheme of List, in its order, which is what lets the combo's index serve
// as an index into CSCSMasks. Entries of schemes gone from List are dropped. With Old {"A=*.x",
// "B=*.y"} and a list of B and C, where C brings the masks *.z, the result is {"B=*.y", "C=*.z"}.
std::vector<std::u16string> RebuildColoringMasks(const std::vector<std::u16string>& Old, const TCSCSList& List) {
  std::vector<std::u16string> fresh;
  for (int32_t i = 0; i < List.GetCount(); ++i) {
    const std::u16string name = List.GetFileName(i);
    auto kept =
        std::find_if(Old.begin(), Old.end(), [&](const std::u16string& E) { return SameFileName(EntryName(E), name); });
    // The old entry is taken whole, even "A=" whose masks the user emptied: a scheme's own masks
    // fill in just for a scheme that had no entry.
    if (kept != Old.end()) {
      fresh.push_back(*kept);
    } else {
      const std::u16string& masks = List.GetFileMasks(i);
      fresh.push_back(masks.empty() ? name : name + u"=" + masks);
    }
  }
  return fresh;
}

// The counterpart for FNSMasks, with the same match of index to list position. A kept entry brings
// its Detailed flag along; a new one starts with the scheme's own masks and Detailed off.
std::vector<TFNSMask> RebuildNavigationMasks(const std::vector<TFNSMask>& Old, const TFileNavigatorList& List) {
  std::vector<TFNSMask> fresh;
  for (int32_t i = 0; i < List.GetCount(); ++i) {
    const std::u16string name = List.GetFileName(i);
    auto kept = std::find_if(Old.begin(), Old.end(), [&](const TFNSMask& M) { return SameFileName(M.FileName, name); });
    fresh.push_back(kept != Old.end() ? *kept : TFNSMask{name, List.GetFileMasks(i), false});
  }
  return fresh;
}

void TFormTarvexPrefs::ConnectSchemes() {
  // The callbacks below keep this address, so the proxy settings inside working_ must stay in
  // place for as long as they can be called.
  TProxySettings* proxy = &working_->Proxy();
  // The downloads go through the program's proxy as it is set at the moment of each request.
  const auto fetch = [proxy] {
    return SchemeHttpFetch([proxy](plat::THttpOptions& Options) { proxy->ApplyToHTTP(Options); });
  };
  const auto proxyDialog = [proxy](QWidget* Parent) { return EditProxySettings(*proxy, Parent); };
  // A callback set before this call stays; the default goes in just where there is none. The same
  // holds for DownloadNavigationSchemes and ChooseProgram.
  if (!DownloadColoringSchemes)
    DownloadColoringSchemes = [this, fetch, proxyDialog] {
      // The form is built at the first download and shown again at later ones, so it keeps working
      // on the scheme list it was given then.
      if (!cscsGet_) {
        auto* form = new edsvc::TFormCSCSGet(working_->ColoringSchemes(), edsvc::kCSCSGetAddress, fetch(), this);
        form->EditProxySettings = proxyDialog;
        cscsGet_ = form;
      }
      cscsGet_->exec();
    };
  if (!DownloadNavigationSchemes)
    DownloadNavigationSchemes = [this, fetch, proxyDialog] {
      if (!fnsGet_) {
        auto* form = new edsvc::TFormFNSGet(working_->NavigationSchemes(), edsvc::kFNSGetAddress, fetch(), this);
        form->EditProxySettings = proxyDialog;
        fnsGet_ = form;
      }
      fnsGet_->exec();
    };
  if (!ChooseProgram)
    ChooseProgram = [this](const std::u16string& Start) {
      return QFileDialog::getOpenFileName(this, tr("Editor Program"), ToQ(Start)).toStdU16String();
    };
  // Filling or clearing the combo from code also raises this signal. While updating_ is set it is
  // ignored, and the filling method calls ComboCSCSChange itself once the combo is complete.
  connect(ComboCSCS, &QComboBox::currentIndexChanged, this, [this] {
    if (!updating_) ComboCSCSChange();
  });
  connect(EditCSCSMasks, &QLineEdit::textChanged, this, [this](const QString& Text) {
    const int i = ComboCSCS->currentIndex();
    auto& masks = working_->CSCSMasks;
    // setText raises textChanged as well, so without the updating_ test, loading a scheme's masks
    // into the box would write them back. The range test covers an empty combo (index -1) and a
    // list longer than CSCSMasks.
    if (updating_ || i < 0 || i >= static_cast<int>(masks.size())) return;
    // The "=" is written even when the box is empty, giving "name=", which EntryMasks reads back
    // as empty masks.
    masks[static_cast<size_t>(i)] = working_->ColoringSchemes().GetFileName(i) + u"=" + Text.toStdU16String();
  });
  connect(BtnCSCSDownload, &QPushButton::clicked, this, [this] { BtnCSCSDownloadClick(); });
  connect(ComboFNS, &QComboBox::currentIndexChanged, this, [this] {
    if (!updating_) ComboFNSChange();
  });
  // Serves both controls of a navigation scheme. A change of the check box passes false and leaves
  // Masks as they are; Detailed is stored either way.
  const auto storeNavigation = [this](bool WithMasks) {
    const int i = ComboFNS->currentIndex();
    auto& masks = working_->FNSMasks;
    if (updating_ || i < 0 || i >= static_cast<int>(masks.size())) return;
    if (WithMasks) masks[static_cast<size_t>(i)].Masks = EditFNSMasks->text().toStdU16String();
    masks[static_cast<size_t>(i)].Detailed = CheckFNSDetailed->isChecked();
  };
  connect(EditFNSMasks, &QLineEdit::textChanged, this, [storeNavigation] { storeNavigation(true); });
  connect(CheckFNSDetailed, &QCheckBox::toggled, this, [storeNavigation] { storeNavigation(false); });
  connect(BtnFNSDownload, &QPushButton::clicked, this, [this] { BtnFNSDownloadClick(); });
  // At this moment shownEditor_ still names the row being left, so the fields are stored there
  // before the new row is loaded.
  connect(ListEditors, &QListWidget::currentRowChanged, this, [this] {
    if (!updating_) ListEditorsClick(true);
  });
  connect(BtnEditorNew, &QPushButton::clicked, this, [this] { BtnEditorNewClick(); });
  connect(BtnEditorDel, &QPushButton::clicked, this, [this] { BtnEditorDelClick(); });
  connect(BtnEditorMoveUp, &QPushButton::clicked, this, [this] { BtnEditorMoveClick(-1); });
  connect(BtnEditorMoveDown, &QPushButton::clicked, this, [this] { BtnEditorMoveClick(1); });
  connect(BtnEditorCommand, &QPushButton::clicked, this, [this] { BtnEditorCommandClick(); });
  connect(BtnEditorFolder, &QPushButton::clicked, this, [this] {
    const std::u16string chosen = ChooseFolder(EditEditorFolder->text().toStdU16String());
    if (!chosen.empty()) EditEditorFolder->setText(ToQ(chosen));
  });
}

// ---- Colouring schemes

void TFormTarvexPrefs::FillSchemeCombo() {
  // The former value is put back afterwards instead of false, so a caller that already holds
  // updating_ keeps it set.
  const bool was = std::exchange(updating_, true);
  FillSchemeNames(ComboCSCS, working_->ColoringSchemes());
  updating_ = was;
  ComboCSCSChange();
}

// Loads the selected scheme's masks and example. The old parser is detached from the example
// before the list is asked for another one, and schemeParser_ stays null unless the new scheme has
// a parser.
void TFormTarvexPrefs::ComboCSCSChange() {
  const bool was = std::exchange(updating_, true);
  EditCSCSExample->SetSyntaxParser(nullptr);
  EditCSCSExample->SetText(u"");
  schemeParser_ = nullptr;
  const int i = ComboCSCS->currentIndex();
  TCSCSList& list = working_->ColoringSchemes();
  if (i < 0 || i >= list.GetCount()) {
    EditCSCSMasks->clear();
    updating_ = was;
    return;
  }
  const auto& masks = working_->CSCSMasks;
  EditCSCSMasks->setText(i < static_cast<int>(masks.size()) ? ToQ(EntryMasks(masks[static_cast<size_t>(i)]))
                                                            : QString());
  if (TCSCSParser* parser = list.GetParser(i)) {
    // The colours are set before the parser is attached, so the example starts out with the
    // colours of the edited preferences.
    parser->SetColors(working_->GetSyntaxColors());
    schemeParser_ = parser;
    EditCSCSExample->SetSyntaxParser(parser);
    EditCSCSExample->SetText(parser->Example);
  } else {
    // The list keeps no parser for a scheme that does not load; a second attempt tells why.
    std::u16string message = u"The scheme cannot be loaded.";
    // The probe exists just for its error message and is dropped at the end of the block. Should
    // this second load succeed, the general message above remains.
    try {
      TCSCSParser probe;
      probe.LoadFromFile(list.GetPath(i));
    } catch (const Exception& E) {
      message = E.Message();
    } catch (const std::exception& E) {
      message = QString::fromUtf8(E.what()).toStdU16String();
    }
    EditCSCSExample->SetText(message);
  }
  working_->ApplyEditEditorPrefs(*EditCSCSExample);
  updating_ = was;
}

// Follows a change of colours or editor settings without loading the scheme again. With no parser,
// the example may be showing an error message, and just the editor settings apply.
void TFormTarvexPrefs::RefreshSchemeExample() {
  if (schemeParser_) schemeParser_->SetColors(working_->GetSyntaxColors());
  working_->ApplyEditEditorPrefs(*EditCSCSExample);
}

void TFormTarvexPrefs::ClearSchemeExample() {
  // No scheme parser stays attached while the dialog is hidden: the editor may load or free it meanwhile.
  const bool was = std::exchange(updating_, true);
  // updating_ is set here, so emptying the combo and the masks box leaves the stored CSCSMasks
  // untouched.
  ComboCSCS->clear();
  EditCSCSMasks->clear();
  EditCSCSExample->SetSyntaxParser(nullptr);
  EditCSCSExample->SetText(u"");
  schemeParser_ = nullptr;
  updating_ = was;
}

// The order matters: the example lets go of its parser before the download form can remove that
// scheme, then the masks are matched to the changed list, and last the combo is filled, since
// showing a scheme looks up its masks by index.
void TFormTarvexPrefs::BtnCSCSDownloadClick() {
  ClearSchemeExample();
  DownloadColoringSchemes();
  working_->CSCSMasks = RebuildColoringMasks(working_->CSCSMasks, working_->ColoringSchemes());
  FillSchemeCombo();
}

// ---- Navigation schemes

void TFormTarvexPrefs::FillNavigationCombo() {
  const bool was = std::exchange(updating_, true);
  FillSchemeNames(ComboFNS, working_->NavigationSchemes());
  updating_ = was;
  ComboFNSChange();
}

void TFormTarvexPrefs::ComboFNSChange() {
  // Without this guard, setText below would run storeNavigation while the check box still shows
  // the previous scheme, and that scheme's Detailed would overwrite the new one's.
  const bool was = std::exchange(updating_, true);
  const int i = ComboFNS->currentIndex();
  const auto& masks = working_->FNSMasks;
  if (i >= 0 && i < static_cast<int>(masks.size())) {
    EditFNSMasks->setText(ToQ(masks[static_cast<size_t>(i)].Masks));
    CheckFNSDetailed->setChecked(masks[static_cast<size_t>(i)].Detailed);
  } else {
    EditFNSMasks->clear();
    CheckFNSDetailed->setChecked(false);
  }
  updating_ = was;
}

// No parser is attached for navigation schemes, so there is nothing to detach first. The masks
// still have to be rebuilt before the combo is filled, as ComboFNSChange reads them by index.
void TFormTarvexPrefs::BtnFNSDownloadClick() {
  DownloadNavigationSchemes();
  working_->FNSMasks = RebuildNavigationMasks(working_->FNSMasks, working_->NavigationSchemes());
  FillNavigationCombo();
}

// ---- External editors

void TFormTarvexPrefs::StoreEditor() {
  // Unlike the scheme masks, an editor's fields are not stored at each keystroke. They reach
  // working_ here, so whatever changes the shown row or reads the settings must call this first.
  // With shownEditor_ at -1 nothing is stored.
  auto& editors = working_->Editors;
  if (shownEditor_ < 0 || shownEditor_ >= static_cast<int>(editors.size())) return;
  TTarvexEditorPrefs& e = *editors[static_cast<size_t>(shownEditor_)];
  e.Caption = EditEditorLabel->text().toStdU16String();
  if (QListWidgetItem* line = ListEditors->item(shownEditor_); line && line->text() != ToQ(e.Caption))
    line->setText(ToQ(e.Caption));
  e.CommandLine = EditEditorCommand->text().toStdU16String();
  e.WorkingFolder = EditEditorFolder->text().toStdU16String();
  e.Extensions = EditEditorMasks->text().toStdU16String();
  e.Default = CheckEditorDefault->isChecked();
  e.AllFiles = CheckEditorAllFiles->isChecked();
  // Comes after Extensions is assigned, so the masks are compiled from the new text.
  e.CompileMasks();
}

// Makes the list's current row the shown editor. Store must be false when the fields no longer
// belong to the entry at shownEditor_, as after a deletion or a refill of the list; otherwise they
// would overwrite another editor.
void TFormTarvexPrefs::ListEditorsClick(bool Store) {
  if (Store) StoreEditor();
  const auto& editors = working_->Editors;
  const int row = ListEditors->currentRow();
  shownEditor_ = row >= 0 && row < static_cast<int>(editors.size()) ? row : -1;
  UpdateMoveButtons(ListEditors, BtnEditorDel, BtnEditorMoveUp, BtnEditorMoveDown);
  GroupEditorSettings->setEnabled(shownEditor_ >= 0);
  const bool was = std::exchange(updating_, true);
  if (shownEditor_ >= 0) {
    const TTarvexEditorPrefs& e = *editors[static_cast<size_t>(shownEditor_)];
    EditEditorLabel->setText(ToQ(e.Caption));
    EditEditorCommand->setText(ToQ(e.CommandLine));
    EditEditorFolder->setText(ToQ(e.WorkingFolder));
    EditEditorMasks->setText(ToQ(e.Extensions));
    CheckEditorDefault->setChecked(e.Default);
    CheckEditorAllFiles->setChecked(e.AllFiles);
  } else {
    for (QLineEdit* edit : {EditEditorLabel, EditEditorCommand, EditEditorFolder, EditEditorMasks}) edit->clear();
    CheckEditorDefault->setChecked(false);
    CheckEditorAllFiles->setChecked(false);
  }
  updating_ = was;
}

void TFormTarvexPrefs::BtnEditorNewClick() {
  StoreEditor();
  // A row change raised by the append would otherwise run ListEditorsClick(true) in the middle of
  // it; the call below loads the current row once list and entries agree.
  const bool was = std::exchange(updating_, true);
  AppendListEntry(working_->Editors, std::make_unique<TTarvexEditorPrefs>(), ListEditors, tr("New Editor"));
  updating_ = was;
  ListEditorsClick(false);
}

// The fields are not stored, as their editor goes away. Of three editors, deleting row 1 moves the
// former row 2 into its place; shownEditor_ is set to -1 so that the deleted editor's fields
// cannot be written over it.
void TFormTarvexPrefs::BtnEditorDelClick() {
  const bool was = std::exchange(updating_, true);
  DeleteListEntry(working_->Editors, ListEditors, shownEditor_);
  updating_ = was;
  shownEditor_ = -1;
  ListEditorsClick(false);
}

// The fields are stored under the old index first. The same editor stays shown after the move, so
// they need no reloading and just the index follows: from row 2 with Delta -1 it becomes 1. A
// refused move leaves it alone.
void TFormTarvexPrefs::BtnEditorMoveClick(int Delta) {
  StoreEditor();
  const bool was = std::exchange(updating_, true);
  const bool moved = MoveListEntry(working_->Editors, ListEditors, shownEditor_, shownEditor_ + Delta);
  updating_ = was;
  if (moved) shownEditor_ += Delta;
  UpdateMoveButtons(ListEditors, BtnEditorDel, BtnEditorMoveUp, BtnEditorMoveDown);
}

// Works on the text in the box, including edits not yet stored; the result reaches the editor's
// entry at the next StoreEditor. An empty choice changes nothing.
void TFormTarvexPrefs::BtnEditorCommandClick() {
  std::u16string command = EditEditorCommand->text().toStdU16String();
  const std::u16string chosen = ChooseProgram(ExtractProgramFromCommand(command));
  if (chosen.empty()) return;
  // Only the program changes; the arguments after it stay as typed.
  ReplaceProgramInCommand(command, chosen);
  EditEditorCommand->setText(ToQ(command));
}

// ---- Showing and reading

void TFormTarvexPrefs::ShowSchemes() {
  FillSchemeCombo();
  FillNavigationCombo();
  // The fields may still hold an editor from an earlier showing, and a row change during the fill
  // would store them into the new list.
  const bool was = std::exchange(updating_, true);
  FillCaptionLines(ListEditors, working_->Editors);
  updating_ = was;
  shownEditor_ = -1;
  ListEditorsClick(false);
}

// Scheme masks were stored as they were typed, so just the shown editor's fields are still
// outstanding. The scheme masks are then compiled from their final texts.
void TFormTarvexPrefs::ReadSchemes() {
  StoreEditor();
  working_->CompileSchemeMasks();
}
