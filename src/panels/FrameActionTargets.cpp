// The lower rows of the action panel: the texts put between collected matches, the target files (type,
// destination, location, encoding, line breaks, order) and the backups. Each location box keeps one history list
// and one last text per location kind and swaps them in when the kind changes.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>
#include <utility>

#include "editorfeatures/SyntaxInputParsers.h"
#include "editorservices/VQEditControl.h"
#include "panels/FrameAction.h"
#include "panels/FrameActionParts.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditFile.h"
#include "windowbase/FormDirSel.h"
#include "windowbase/PathPlaceholders.h"
#include "windowbase/SaveDataFormatDialog.h"
#include "windowbase/TarvexPrefs.h"

namespace panels {

namespace {

// The target type lists, one per group of action types, with the hint texts of their entries.
const std::vector<TTargetType> kSearchTargets = {ttNone, ttSingle, ttSame, ttCopyModified, ttPlaceholders};
// The position of a type in its list is also its row in ComboTargetType, because ReadTargetType
// and SelectTargetType use one index for both. Here row 3 means ttMove, so reordering this list
// means reordering the captions and hints of its group in the same way.
const std::vector<TTargetType> kFindTargets = {ttNone, ttSingle, ttCopyModified, ttMove, ttDelete};
const std::vector<TTargetType> kRenameTargets = {ttMove, ttCopyModified};
const std::vector<TTargetType> kReplaceTargets = {ttSame, ttCopyModified, ttCopyAll};
const std::vector<TTargetType> kMergeTargets = {ttSingle, ttReplacement, ttPlaceholders};
// An empty list marks action types without a choice of target; FillTargetTypes and ReadTargetType
// both check for it and leave the action's target type alone.
const std::vector<TTargetType> kNoTargets;

// The three members run in parallel: entry i of Captions and Hints describes entry i of the list
// behind Codes. Nothing checks that the lengths agree, so a new type needs an entry in all three.
struct TTargetGroup {
  const std::vector<TTargetType>* Codes;
  std::vector<const char16_t*> Captions;
  std::vector<const char16_t*> Hints;
};

// Each group is a function-local static that points at a list with static storage, so the returned
// reference, and the one TargetTypeCodes takes from it, may be kept by the caller.
const TTargetGroup& GroupOf(TActionType Type) {
  static const TTargetGroup search{
      &kSearchTargets,
      {u"Do not save results to file", u"Save results into a single file", u"Modify original files",
       u"Save one file for each searched file", u"Path placeholders"},
      {u"<LI><B>Do not save results to file</B>: Display the results in Tarvex only.",
       u"<LI><B>Save results into a single file</B>: Save the text collected from all the files into a single new "
       u"file.",
       u"<LI><B>Modify original files</B>: Save the text collected in each file to the file, overwriting the original "
       u"file.  The end result is a search and replace that deletes unmatched parts of the file.",
       u"<LI><B>Save one file for each searched file</B>: Create a new file for each file that has one or more search "
       u"matches.  Save the text collected from the file into the new file.",
       u"<li><b>Path placeholders</b>: Use path placeholders to dynamically build a full target path for each file "
       u"searched through.  If the placeholders result in the same target path for multiple files searched through, "
       u"the text collected from all those files will be combined into the target file."}};
  static const TTargetGroup find{
      &kFindTargets,
      {u"Do not save results to file", u"Save list of matching files to file", u"Copy matching files",
       u"Move matching files", u"Delete matching files"},
      {u"<LI><B>Do not save results to file</B>: Display the results in Tarvex only.",
       u"<LI><B>Save list of matching files to file</B>: Save the list of file names into a single new file.",
       u"<LI><B>Copy matching files</B>: If a file has one or more search matches, make a copy of it.  You can use "
       u"the <a href=\"Action.ComboTargetDest\">target file destination type</a> to compress or decompress files, "
       u"leaving the originals.",
       u"<LI><B>Move matching files</B>: If a file has one or more search matches, rename it and/or move it into a "
       u"different folder.  You can use the <a href=\"Action.ComboTargetDest\">target file destination type</a> to "
       u"compress or decompress files, removing the originals.",
       u"<LI><B>Delete matching files</B>: If a file has one or more search matches, permanently delete it."}};
  static const TTargetGroup rename{
      &kRenameTargets,
      {u"Rename or move files", u"Copy files"},
      {u"<LI><B>Rename or move files</B>: Rename or move each file to the path created by searching-and-replacing "
       u"through the file's path",
       u"<LI><B>Copy files</B>: Copy each file to the path created by searching-and-replacing through the file's "
       u"path"}};
  static const TTargetGroup replace{
      &kReplaceTargets,
      {u"Modify original files", u"Copy only modified files", u"Copy all searched files"},
      {u"<LI><B>Modify original files</B>: Make the replacements in the files searched through.",
       u"<LI><B>Copy only modified files</B>: If a file has one or more search matches, make a copy of it and modify "
       u"the copy.",
       u"<LI><B>Copy all searched files</B>: Make a copy of all files searched through, and modify the copy if the "
       u"file has one or more search matches."}};
  static const TTargetGroup merge{
      &kMergeTargets,
      {u"Merge into a single file", u"Merge based on search matches", u"Path placeholders"},
      {u"<LI><B>Merge into a single file</B>: Merge all the files into a single new file.",
       u"<LI><B>Merge based on search matches</B>: Search through the files to be merged and determine the target "
       u"file to merge each file into based on the search match in each file.  You can specify the target in the "
       u"main action, like you would specify the replacement text in a search-and-replace action.",
       u"<li><b>Path placeholders</b>: Use path placeholders to dynamically build a full target file to merge each "
       u"file into."}};
  static const TTargetGroup none{&kNoTargets, {}, {}};
  // Action types that share a case also share the row numbering, so switching from atSearch to
  // atCollect keeps the same meaning for each row. Types not named here, such as atSplit, get the
  // empty group.
  switch (Type) {
    case atSearch:
    case atCollect: return search;
    case atFind:
    case atFindName: return find;
    case atRename: return rename;
    case atReplace:
    case atDelete: return replace;
    case atMerge: return merge;
    default: return none;
  }
}

// The hints are list items of one HTML tooltip. A break goes only between two items, so a group of
// five hints gets four breaks and none before the closing tag.
QString TargetHint(const TTargetGroup& Group) {
  QString hint = QStringLiteral("<B>Target File Creation</B><BR><BR><UL>");
  for (size_t i = 0; i < Group.Hints.size(); ++i) {
    hint += QString::fromUtf16(Group.Hints[i]);
    if (i + 1 < Group.Hints.size()) hint += QStringLiteral("<BR>\r\n");
  }
  return hint + QStringLiteral("</UL>");
}

// The INI and list numbering of the backup kinds: 1 folder, 2 archive, 3 placeholders, 4 subfolder.
int BackupKindOf(TBackupLocationType Type) {
  switch (Type) {
    case bltFolder: return 1;
    case bltArchive: return 2;
    case bltPlaceholders: return 3;
    case bltSubFolder: return 4;
    // Kind 0 stands for no location at all: SwapLocationKind then empties and disables the box.
    // The other kinds are used as index plus one into the four histories, so they must stay within
    // 1 to 4.
    default: return 0;
  }
}

// The field slot 0 edits: the text between files where the collect type joins files only, else the text between
// matches. The action's writer stores the same field, so what is shown is what is saved.
bool SlotZeroIsBetweenFiles(TCollectBetweenType Type) { return Type == cbtFile; }

}  // namespace

const std::vector<TTargetType>& TargetTypeCodes(TActionType Type) { return *GroupOf(Type).Codes; }

// Row 0 of the encoding box is "Same as the original file", which moves each save format down by
// one row: save format index 4 is row 5. A format that the save list does not know is shown as row
// 0.
int TargetFormatIndex(int Format) {
  if (Format == kOriginalTargetEncoding) return 0;
  const int at = wb::SaveFormatIndexOf(Format);
  return at < 0 ? 0 : at + 1;
}

// The inverse of TargetFormatIndex: row 5 asks for save format 4. Row 0, the -1 of a box without a
// selection and a row past the end all give kOriginalTargetEncoding.
int TargetFormatAt(int Index) {
  if (Index <= 0) return kOriginalTargetEncoding;
  const int format = wb::SaveFormatAt(Index - 1);
  return format < 0 ? kOriginalTargetEncoding : format;
}

// Creates the widgets of the lower rows without connecting any handler. The order of the entries
// matters: except for the target type and the encoding, which are looked up, ConnectTargetHandlers
// and ComboBackupTypeChange cast the row straight to the enum stored in the action.
void TFrameAction::BuildTargetControls() {
  auto label = [this](const char* Name, const QString& Text) { return NewLabel(Name, Text); };
  auto combo = [this](const char* Name, const QStringList& Items) { return NewCombo(Name, Items); };
  auto location = [this](const char* Name) {
    auto* c = new wb::THistoryComboBox(Content);
    c->setObjectName(Name);
    return c;
  };
  auto button = [this](const char* Name) {
    auto* b = new QToolButton(Content);
    b->setObjectName(Name);
    b->setText(QStringLiteral("..."));
    return b;
  };
  LabelTargetType = label("LabelTargetType", tr("&Target files:"));
  ComboTargetType = combo("ComboTargetType", {});
  LabelTargetDest = label("LabelTargetDest", tr("Destination:"));
  ComboTargetDest = combo("ComboTargetDest", {tr("Single folder"), tr("Folder tree"), tr("Archive"),
                                              tr("Numbered archives"), tr("Path placeholders")});
  LabelTargetLocation = label("LabelTargetLocation", tr("Location:"));
  ComboTargetLocation = location("ComboTargetLocation");
  BtnTargetLocation = button("BtnTargetLocation");
  LabelTargetFormat = label("LabelTargetFormat", tr("Encoding:"));
  ComboTargetFormat = combo("ComboTargetFormat", {tr("Same as the original file")});
  // The loop starts at 1 because the entry for row 0 was added when the box was made;
  // kTargetFormatCount therefore counts that row too. Asking TargetFormatAt for each row keeps the
  // captions in step with the values stored later.
  for (int i = 1; i < kTargetFormatCount; ++i)
    ComboTargetFormat->addItem(QString::fromStdU16String(DataFormatDescription(TargetFormatAt(i))));
  ComboTargetFormat->setCurrentIndex(0);
  LabelTargetLineBreakStyle = label("LabelTargetLineBreakStyle", tr("Line breaks:"));
  ComboTargetLineBreakStyle = combo("ComboTargetLineBreakStyle", {tr("Same as the original"), tr("Windows (CR LF)"),
                                                                  tr("Unix (LF)"), tr("Classic Mac (CR)")});
  LabelTargetOrder = label("LabelTargetOrder", tr("Order:"));
  ComboTargetOrder = combo("ComboTargetOrder", {tr("As found"), tr("As found, grouped"), tr("A to Z"), tr("Z to A"),
                                                tr("Fewest matches first"), tr("Most matches first"),
                                                tr("Newest first"), tr("Oldest first")});
  LabelBackupType = label("LabelBackupType", tr("&Backup files:"));
  // The row is cast to TBackupType, so inserting an entry in the middle would shift the meaning of
  // all the later ones unless the enum changes with it.
  ComboBackupType = combo("ComboBackupType",
                          {tr("No backups"), tr("Single .bak"), tr("Single ~"), tr("Numbered .bak"),
                           tr("Numbered in the name"), tr("Same name"), tr("Path placeholders"), tr("Undo history")});
  LabelBackupDest = label("LabelBackupDest", tr("Destination:"));
  ComboBackupDest = combo("ComboBackupDest", {tr("Same folder"), tr("Subfolder"), tr("Single folder"),
                                              tr("Folder tree"), tr("Archive"), tr("Numbered archives")});
  LabelBackupLocation = label("LabelBackupLocation", tr("Location:"));
  ComboBackupLocation = location("ComboBackupLocation");
  BtnBackupLocation = button("BtnBackupLocation");
  LabelTargetType->setBuddy(ComboTargetType);
  LabelBackupType->setBuddy(ComboBackupType);
  BevelTargets = NewBevel("BevelTargets");
  // The location rows start disabled; SwapLocationKind enables them once the action has a nonzero
  // location kind.
  for (auto* box : {ComboTargetLocation, ComboBackupLocation}) {
    box->setEnabled(false);
    box->setEditable(true);
  }
  for (QWidget* w :
       std::initializer_list<QWidget*>{LabelTargetLocation, BtnTargetLocation, LabelBackupLocation, BtnBackupLocation})
    w->setEnabled(false);
}

// Qt emits these change signals for changes made by code as well as by the user, so the handlers
// that write to the action first check Updating. The index check drops the -1 that a box reports
// when it is cleared or has no selection.
void TFrameAction::ConnectTargetHandlers() {
  // The slot list is filled first: the layout shows it only with more than one entry.
  auto reArrange = [this] {
    FillCollectTextList();
    ArrangeControls();
  };
  connect(ComboCollectBetweenType, &QComboBox::currentIndexChanged, this, [this, reArrange](int I) {
    if (Updating || I < 0) return;
    action_->CollectBetweenType = static_cast<TCollectBetweenType>(I);
    reArrange();
  });
  connect(CheckCollectHeaderFooter, &QCheckBox::toggled, this, [this, reArrange](bool On) {
    if (Updating) return;
    action_->CollectHeaderFooter = On;
    reArrange();
  });
  connect(ListCollectBetween, &QListWidget::currentRowChanged, this, [this](int Row) {
    if (Updating || Row < 0) return;
    // The list holds only the offered slots, so a row is not a slot number. With slots 0, 5 and 6
    // offered, row 1 is slot 5; looking up the caption in slotCaptions_ finds that number, which
    // requires the captions to differ from each other.
    selectedSlot_ = static_cast<int>(slotCaptions_.indexOf(ListCollectBetween->item(Row)->text()));
    ShowCollectText();
  });
  EditCollectBetween->OnDataChanged = [this](TVQEditorView&) { EditCollectBetweenDataChanged(); };
  connect(ComboTargetType, &QComboBox::currentIndexChanged, this, [this] { ComboTargetTypeChange(); });
  connect(ComboTargetDest, &QComboBox::currentIndexChanged, this, [this](int I) {
    if (Updating || I < 0) return;
    // The destination is stored before the update because UpdateTargetLocation works out the
    // location kind from the action and not from the box.
    action_->TargetDest = static_cast<TTargetDest>(I);
    UpdateTargetLocation(true);
  });
  connect(ComboBackupDest, &QComboBox::currentIndexChanged, this, [this](int I) {
    if (Updating || I < 0) return;
    action_->BackupDest = static_cast<TBackupDest>(I);
    UpdateBackupLocation(true);
  });
  connect(ComboTargetLocation, &QComboBox::editTextChanged, this, [this](const QString& Text) {
    if (!Updating) action_->TargetLocation = Text.toStdU16String();
  });
  connect(ComboBackupLocation, &QComboBox::editTextChanged, this, [this](const QString& Text) {
    if (!Updating) action_->BackupLocation = Text.toStdU16String();
  });
  connect(ComboBackupType, &QComboBox::currentIndexChanged, this, [this] { ComboBackupTypeChange(); });
  connect(ComboTargetFormat, &QComboBox::currentIndexChanged, this, [this](int I) {
    // The stored value is the format code, not the row, and it is narrowed to one byte.
    if (!Updating && I >= 0) action_->TargetEncoding = static_cast<uint8_t>(TargetFormatAt(I));
  });
  connect(ComboTargetLineBreakStyle, &QComboBox::currentIndexChanged, this, [this](int I) {
    if (!Updating && I >= 0) action_->TargetLineBreakStyle = static_cast<TLineBreakStyle>(I);
  });
  connect(ComboTargetOrder, &QComboBox::currentIndexChanged, this, [this](int I) {
    if (!Updating && I >= 0) action_->TargetOrder = static_cast<TTargetOrder>(I);
  });
  connect(BtnTargetLocation, &QToolButton::clicked, this, [this] { LocationButtonClick(true); });
  connect(BtnBackupLocation, &QToolButton::clicked, this, [this] { LocationButtonClick(false); });
}

// ---- Collect texts.

bool TFrameAction::CollectBytesMode() const {
  // Binary search types keep their collect texts as bytes and edit them in hex, except when
  // finding files or file names, where the text fields are used. Loading, storing and the editor's
  // mode all ask this method, so they agree on which field of a slot is in use.
  const TActionType t = action_->ActionType;
  return IsBinarySearchType(action_->SearchType) && t != atFind && t != atFindName;
}

// Works out from the action which slots can be edited, refills the list with them and makes sure
// that selectedSlot_ is one of them. Slot 0 is the single between text, 1 between matches, 2
// between files, 3 and 4 the header and footer of a source, 5 and 6 those of a target.
void TFrameAction::FillCollectTextList() {
  const TTarvexAction& a = *action_;
  const TActionType t = a.ActionType;
  const TCollectBetweenType c = a.CollectBetweenType;
  std::vector<int> offered;
  // Finding and merging have one between text at most, whatever the between type, and only target
  // headers and footers. With cbtDual and CollectHeaderFooter set, the offered slots are 0, 5 and
  // 6.
  if (t == atFind || t == atFindName || t == atMerge) {
    if (c == cbtAll || c == cbtSame || c == cbtFile || c == cbtDual) offered.push_back(0);
    if (a.CollectHeaderFooter) offered.insert(offered.end(), {5, 6});
  } else {
    // Text between files and target headers and footers are offered only if several files go into
    // one target. With cbtDual and CollectHeaderFooter set, the slots are 1 to 6 when files are
    // combined, and 1, 3 and 4 when they are not.
    const bool combines = a.TargetCombinesFiles();
    if (c == cbtAll) offered.push_back(0);
    if (c == cbtSame || c == cbtDual) offered.push_back(1);
    if ((c == cbtFile || c == cbtDual) && combines) offered.push_back(2);
    if (a.CollectHeaderFooter) {
      offered.insert(offered.end(), {3, 4});
      if (combines) offered.insert(offered.end(), {5, 6});
    }
  }
  // The old value is put back afterwards instead of false, so that a caller that has already set
  // Updating stays protected when this method returns.
  const bool was = std::exchange(Updating, true);
  {
    const QSignalBlocker block(ListCollectBetween);
    ListCollectBetween->clear();
    for (int s : offered) ListCollectBetween->addItem(slotCaptions_[s]);
  }
  Updating = was;
  if (offered.size() > 1) {
    const auto at = std::find(offered.begin(), offered.end(), selectedSlot_);
    if (at != offered.end()) {
      const QSignalBlocker block(ListCollectBetween);
      ListCollectBetween->setCurrentRow(static_cast<int>(at - offered.begin()));
    } else {
      // The selected slot is not offered: the first one is, as if clicked.
      const QSignalBlocker block(ListCollectBetween);
      ListCollectBetween->setCurrentRow(0);
      selectedSlot_ = offered.front();
      ShowCollectText();
    }
  } else {
    // With one slot or none there is nothing to choose in the list, so the slot is set directly.
    // If none is offered it falls back to 0, which still gives SlotFields a valid pair of fields.
    selectedSlot_ = offered.empty() ? 0 : offered.front();
    ShowCollectText();
  }
}

namespace {

// The text and the byte string a slot stands for.
std::pair<std::u16string*, std::string*> SlotFields(TTarvexAction& A, int Slot) {
  switch (Slot) {
    // Slot 0 has no fields of its own; it borrows those of slot 1 or slot 2. With cbtFile it edits
    // CollectTextBetweenFiles, with the other between types CollectTextBetween, so a text typed
    // there also appears under the matching numbered slot.
    case 0:
      if (SlotZeroIsBetweenFiles(A.CollectBetweenType))
        return {&A.CollectTextBetweenFiles, &A.CollectBytesBetweenFiles};
      return {&A.CollectTextBetween, &A.CollectBytesBetween};
    case 1: return {&A.CollectTextBetween, &A.CollectBytesBetween};
    case 2: return {&A.CollectTextBetweenFiles, &A.CollectBytesBetweenFiles};
    case 3: return {&A.CollectTextHeaderSource, &A.CollectBytesHeaderSource};
    case 4: return {&A.CollectTextFooterSource, &A.CollectBytesFooterSource};
    case 5: return {&A.CollectTextHeaderTarget, &A.CollectBytesHeaderTarget};
    default: return {&A.CollectTextFooterTarget, &A.CollectBytesFooterTarget};
  }
}

}  // namespace

// Loads the selected slot's field into the editor. Updating is set meanwhile because loading
// changes the editor's data, and EditCollectBetweenDataChanged would otherwise write it back to
// the action.
void TFrameAction::ShowCollectText() {
  const bool was = std::exchange(Updating, true);
  const auto [text, bytes] = SlotFields(*action_, selectedSlot_);
  if (CollectBytesMode())
    EditCollectBetween->File()->LoadFromEncoded(*bytes, dfBytes);
  else
    EditCollectBetween->File()->LoadFromText(*text);
  // Only the source header and footer, slots 3 and 4, get placeholder colouring. Without
  // preferences the colouring is on, as if ExpandPlaceholders were set.
  const TTarvexPrefs* prefs = host_.Prefs();
  const bool placeholders =
      (selectedSlot_ == 3 || selectedSlot_ == 4) && (prefs == nullptr || prefs->ExpandPlaceholders);
  EditCollectBetween->SetSyntaxParser(placeholders ? syntaxParserCollectBetween_.get() : nullptr);
  if (placeholders) EditCollectBetween->ResetSyntax(-1);
  Updating = was;
}

// The way back from ShowCollectText: each change in the editor goes straight into the field of the
// selected slot. Only the text or only the byte field is written, so the one for the other mode
// keeps its content. selectedSlot_ must therefore already name the slot whose content is in the
// editor.
void TFrameAction::EditCollectBetweenDataChanged() {
  if (Updating) return;
  const auto [text, bytes] = SlotFields(*action_, selectedSlot_);
  if (CollectBytesMode()) {
    ByteString b;
    EditCollectBetween->GetData()->GetEncoded(dfBytes, b);
    *bytes = std::move(b);
  } else {
    EditCollectBetween->GetData()->GetText(*text);
  }
}

void TFrameAction::UpdateCollectEditorMode() {
  const bool hex = CollectBytesMode();
  if (hex != EditCollectBetween->HexEditor()) {
    // Emptying the editor is itself a data change. Without Updating, the empty content would be
    // stored in the selected slot before ShowCollectText could load it again.
    const bool was = std::exchange(Updating, true);
    EditCollectBetween->SetSyntaxParser(nullptr);
    EditCollectBetween->File()->LoadFromText(u"");
    // When leaving hex mode the empty file is made anew as UTF-16 text, before the editor is
    // switched and the slot's text is loaded.
    if (!hex) EditCollectBetween->File()->NewFile(dfUtf16LE);
    EditCollectBetween->SetHexEditor(hex);
    Updating = was;
  }
  // This runs even if the mode stays the same, so the method also serves to reload the editor
  // after the action has changed.
  ShowCollectText();
}

// ---- Target types.

void TFrameAction::FillTargetTypes() {
  const TTargetGroup& group = GroupOf(action_->ActionType);
  // For an action type without targets, the box keeps its old entries and the action its old type.
  // The return also protects SelectTargetType, which reads the first code and must not be given an
  // empty list.
  if (group.Codes->empty()) return;
  const bool was = std::exchange(Updating, true);
  {
    const QSignalBlocker block(ComboTargetType);
    ComboTargetType->clear();
    for (const char16_t* caption : group.Captions) ComboTargetType->addItem(QString::fromUtf16(caption));
  }
  ComboTargetType->setToolTip(TargetHint(group));
  Updating = was;
  // Updating has to be restored before this call: SelectTargetType may call ComboTargetTypeChange,
  // which does nothing while Updating is set.
  SelectTargetType(*group.Codes, static_cast<int>(group.Codes->size()) - 1);
}

// Selects the action's target type in the new list, or row 0 if it is not there. An action with
// ttDelete that becomes a replace action finds no match among ttSame, ttCopyModified and
// ttCopyAll, so it gets ttSame and loses its location.
void TFrameAction::SelectTargetType(const std::vector<TTargetType>& Codes, int LastIndex) {
  int index = 0;
  // If lastTargetWasNone_ is set and the list starts with ttNone, row 0 wins even when the
  // action's type is in the list.
  if (!(lastTargetWasNone_ && Codes.front() == ttNone)) {
    // Row 0 is left out of the search because it is the result anyway when nothing else matches. A
    // rename action with ttMove ends the loop without a match, and row 0 is then its own type, so
    // nothing is changed.
    for (int i = LastIndex; i >= 1; --i)
      if (Codes[static_cast<size_t>(i)] == action_->TargetType) {
        index = i;
        break;
      }
  }
  {
    const QSignalBlocker block(ComboTargetType);
    ComboTargetType->setCurrentIndex(index);
  }
  if (Codes[static_cast<size_t>(index)] != action_->TargetType) {
    // The type had to change: the old location meant something else.
    action_->TargetType = Codes[static_cast<size_t>(index)];
    action_->TargetLocation.clear();
    // Called by hand because the blocker above kept the box from reporting its new row.
    ComboTargetTypeChange();
  }
}

void TFrameAction::ReadTargetType() {
  const auto& codes = TargetTypeCodes(action_->ActionType);
  const int i = ComboTargetType->currentIndex();
  // The range check covers both a box without a selection and an action type without codes, whose
  // box may still show the entries of an earlier type.
  if (i >= 0 && i < static_cast<int>(codes.size())) action_->TargetType = codes[static_cast<size_t>(i)];
}

// Takes the new target type into the action and brings everything that depends on it up to date:
// location row, grouping, captions, collect slots and, only if something appears or disappears,
// the layout.
void TFrameAction::ComboTargetTypeChange() {
  if (Updating) return;
  TTarvexAction& a = *action_;
  // These answers depend on the action, so they are taken before ReadTargetType changes it and
  // compared with fresh ones at the end.
  const bool dest = DestinationShown(), collect = ActionsCollectTexts(), backup = BackupShown(),
             replacement = a.HasReplacement();
  ReadTargetType();
  UpdateTargetLocation(true);
  // For searching and collecting, choosing a target also sets the grouping: on for a single file,
  // off for the other targets. With ttNone the user's own setting stays.
  if ((a.ActionType == atSearch || a.ActionType == atCollect) && a.TargetType != ttNone) {
    const bool was = std::exchange(Updating, true);
    a.GroupFiles = a.TargetType == ttSingle;
    CheckGroupFiles->setChecked(a.GroupFiles);
    Updating = was;
  }
  UpdateExecuteCaptions();
  // Whether files are combined decides which slots are offered, so the list is refilled before any new layout.
  const int offered = ListCollectBetween->count();
  FillCollectTextList();
  // The last test mirrors the layout's rule that the slot list shows only with more than one
  // entry. Going from two slots to one needs a new layout, going from four to two does not.
  if (dest != DestinationShown() || collect != ActionsCollectTexts() || backup != BackupShown() ||
      replacement != a.HasReplacement() || (offered > 1) != (ListCollectBetween->count() > 1))
    ArrangeControls();
}

// ---- Location kinds.

namespace {

// One location row's state, so that the target and backup rows share the swapping of histories.
struct TLocationRow {
  wb::THistoryComboBox* Box;
  QLabel *DestLabel, *LocLabel;
  QComboBox* Dest;
  QToolButton* Button;
  // These members are references, so SwapLocationKind, which takes the row by value, still changes
  // the panel's histories and the action's location. The arrays have one entry per kind, 1 to 4,
  // at index kind - 1.
  std::array<wb::THistoryList, 4>& Histories;
  std::array<QString, 4>& Last;
  int& Kind;
  std::u16string& Location;
};

// Puts the box's text and list away under the old kind and brings out those of the new one. Going
// from kind 1 to kind 2 saves into entry 0 and loads from entry 1, so returning to kind 1 shows
// the first text again.
void SwapLocationKind(TLocationRow R, int NewKind, bool DestEnabled, bool ButtonEnabled, bool Store) {
  if (R.Kind != 0) {
    R.Last[static_cast<size_t>(R.Kind - 1)] = R.Box->currentText();
    R.Histories[static_cast<size_t>(R.Kind - 1)].Items = R.Box->Items();
  }
  R.DestLabel->setEnabled(DestEnabled);
  R.Dest->setEnabled(DestEnabled);
  // The return comes after the destination controls are set, since they can change while the kind
  // stays the same. The text being typed is left in the box in that case.
  if (NewKind == R.Kind) return;
  R.Kind = NewKind;
  // Filling the box would otherwise emit editTextChanged and write to the action. With the signals
  // blocked, the location changes only through the Store line below, and a caller that passes
  // false keeps the action's own location.
  const QSignalBlocker block(R.Box);
  if (NewKind != 0) {
    R.Box->SetItems(R.Histories[static_cast<size_t>(NewKind - 1)].Items);
    R.Box->setEditText(R.Last[static_cast<size_t>(NewKind - 1)]);
    R.Box->setEnabled(true);
    R.LocLabel->setEnabled(true);
    R.Button->setEnabled(ButtonEnabled);
    if (Store) R.Location = R.Box->currentText().toStdU16String();
  } else {
    // Without a location kind only the controls are emptied. The action's location string is not
    // touched, and the text last shown has already been saved under the old kind.
    R.Box->clear();
    R.Box->setEditText(QString());
    R.Box->setEnabled(false);
    R.LocLabel->setEnabled(false);
    R.Button->setEnabled(false);
  }
}

}  // namespace

void TFrameAction::UpdateTargetLocation(bool Store) {
  TTarvexAction& a = *action_;
  const int kind = a.TargetLocationType();
  // A single file and a path with placeholders are given completely by the location box, so there
  // is no destination to choose for them.
  const bool dest = kind != tltNone && a.TargetType != ttSingle && a.TargetType != ttPlaceholders;
  SwapLocationKind({ComboTargetLocation, LabelTargetDest, LabelTargetLocation, ComboTargetDest, BtnTargetLocation,
                    targetHistory_, lastTarget_, targetKind_, a.TargetLocation},
                   kind, dest, true, Store);
  const TActionType t = a.ActionType;
  const bool collecting = t == atSearch || t == atCollect || t == atMerge;
  // The order matters where several results can end up in one target. Finding files has it for
  // ttSingle, the list of names, but not for ttCopyModified; splitting has it with each target
  // type.
  const bool order = t == atSplit ||
                     (collecting && (a.TargetType == ttReplacement || a.TargetType == ttPlaceholders)) ||
                     ((collecting || t == atFind) && a.TargetType == ttSingle);
  LabelTargetOrder->setEnabled(order);
  ComboTargetOrder->setEnabled(order);
}

void TFrameAction::UpdateBackupLocation(bool Store) {
  TTarvexAction& a = *action_;
  const int kind = BackupKindOf(a.BackupLocationType());
  const TBackupType b = a.BackupType;
  // The destination applies only to backup types that place a file by the usual rules. For the
  // remaining ones, such as no backups or the undo history, the box is disabled.
  const bool dest = b == btSingleBak || b == btSingleTilde || b == btMultiBak || b == btMultiName || b == btSame;
  // Kind 4 is a subfolder, whose name is typed, so its box is enabled while the browse button is
  // not.
  SwapLocationKind({ComboBackupLocation, LabelBackupDest, LabelBackupLocation, ComboBackupDest, BtnBackupLocation,
                    backupHistory_, lastBackup_, backupKind_, a.BackupLocation},
                   kind, dest, kind != 4, Store);
}

void TFrameAction::ComboBackupTypeChange() {
  if (Updating) return;
  const int i = ComboBackupType->currentIndex();
  if (i < 0) return;
  TTarvexAction& a = *action_;
  // Read before the new type is stored. Going between no backups and the undo history leaves both
  // flags true and needs no new layout; going from either to a .bak type does.
  const bool wasHidden = a.BackupType == btNone || a.BackupType == btHistory;
  a.BackupType = static_cast<TBackupType>(i);
  UpdateBackupLocation(true);
  const bool hidden = a.BackupType == btNone || a.BackupType == btHistory;
  if (hidden != wasHidden && arrangedOnce_) ArrangeControls();
}

void TFrameAction::LocationButtonClick(bool Target) {
  TTarvexAction& a = *action_;
  const int kind = Target ? targetKind_ : backupKind_;
  // A reference into the action, so the assignment at the end stores the choice directly.
  std::u16string& location = Target ? a.TargetLocation : a.BackupLocation;
  wb::THistoryComboBox* box = Target ? ComboTargetLocation : ComboBackupLocation;
  // The backup kinds count folder, archive, placeholders and subfolder; the target ones folder, archive,
  // placeholders and file.
  if (!Target && kind == 4) return;
  std::u16string chosen;
  // If this hook is set it replaces all the dialogs, and its answer is treated like theirs: an
  // empty one changes nothing.
  if (OnAskLocation) {
    chosen = OnAskLocation(kind, Target, location);
  } else if (kind == 1) {
    chosen = SelectFolder(location);
  } else if (kind == 2 || kind == 4) {
    QString start = QString::fromStdU16String(location);
    if (start.isEmpty())
      if (const TTarvexPrefs* prefs = host_.Prefs()) start = QString::fromStdU16String(prefs->MyDocsFolder);
    const QString filter =
        kind == 2 ? tr("Archives (*.zip *.7z *.tar *.gz *.bz2 *.xz);;All files (*)") : tr("All files (*)");
    // The save dialog is used because the file need not exist yet. Its overwrite question is
    // turned off, since choosing a location writes nothing.
    chosen = QFileDialog::getSaveFileName(this, kind == 2 ? tr("Archive") : tr("Target File"), start, filter, nullptr,
                                          QFileDialog::DontConfirmOverwrite)
                 .toStdU16String();
  } else if (kind == 3) {
    // Made on first use and kept, as the other small dialogs are.
    static QPointer<wb::TFormLocationPlaceholders> dialog;
    // The dialog belongs to the window and is deleted with it. The QPointer then turns null, so
    // the next use makes a new dialog instead of using a dangling pointer.
    if (!dialog) dialog = new wb::TFormLocationPlaceholders(window());
    dialog->SetLocation(box->Items(), QString::fromStdU16String(location));
    dialog->UpdateExamples();
    if (dialog->exec() == QDialog::Accepted) chosen = dialog->Location().toStdU16String();
  }
  // An empty result means that a dialog was cancelled or that the kind has none; the old location
  // and the box stay as they were.
  if (chosen.empty()) return;
  location = chosen;
  // The location is already stored, so Updating keeps the box's editTextChanged handler from
  // storing it a second time.
  const bool was = std::exchange(Updating, true);
  box->setEditText(QString::fromStdU16String(location));
  Updating = was;
}

}  // namespace panels
