// The preferences dialog's list pages of file formats: the text-encoding definitions with the default encoding,
// the conversion of documents per format with the cache and the text-filter options, and the masks of each
// archive format. Each list shows one entry in its controls and stores it back when another is chosen and on OK.
#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "editorfeatures/SyntaxWildcard.h"
#include "editorservices/QtText.h"
#include "mainwindow/FormTarvexPrefs.h"
#include "mainwindow/FormTarvexPrefsParts.h"
#include "platform/paths.h"
#include "platform/storage.h"
#include "text/VQEditDataFormats.h"
#include "windowbase/TarvexPrefs.h"

using namespace prefsparts;

// The order of this table is the order of the encodings in both combo boxes, and the four index
// functions below turn a row into a format number and back by position alone. BuildEncodingsPage
// fills the boxes by walking this same table, so moving or inserting a number changes the rows and
// the lookups together; a box filled in any other order would store the wrong encoding.
const std::array<int, kDataFormatMenuCount> kDataFormatMenuOrder = {
    1,   4,   5,   6,   7,   140, 141, 142, 143, 99,  8,   9,   10,  11,  12,  13,  14,  15,  16,  17,
    101, 100, 102, 103, 18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  104,
    105, 106, 107, 108, 33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  60,
    61,  62,  63,  64,  65,  66,  48,  49,  67,  68,  69,  70,  71,  161, 72,  160, 73,  74,  75,  150,
    151, 152, 153, 154, 155, 156, 157, 158, 50,  51,  52,  53,  55,  170, 171, 172, 190, 191, 173, 174,
    192, 175, 176, 177, 178, 193, 194, 179, 180, 181, 195, 196, 182, 183, 184, 185, 186};
// These formats follow the first table in both combo boxes, so their rows start at an offset of
// kDataFormatMenuCount, plus one more in the definition box for its leading binary row.
const std::array<int, kStatefulMenuCount> kStatefulMenuFormats = {200, 210, 211, 212, 215, 216, 218, 230};

namespace {

using edsvc::ToQ;

// The index of Format in a list, or -1.
template <size_t N>
int IndexIn(const std::array<int, N>& List, int Format) {
  // The search is linear and stops at the first match. The callers test for a result of 0 or more,
  // since position 0 is a valid find.
  const auto it = std::find(List.begin(), List.end(), Format);
  return it == List.end() ? -1 : static_cast<int>(it - List.begin());
}

// The list lines of the document formats (cffPDF onwards) and of the archive formats (afZipArchive onwards).
const char* const kConvertFormatNames[kConvertFileFormatCount - 1] = {
    "PDF", "Word", "Write", "WordPerfect", "Excel", "Excel 2007 and later", "Quattro Pro", "Lotus 1-2-3"};
// Row r of the archive list stands for entry r + 1 of ArchiveMasks and ArchiveIFilter: "7-Zip" in
// row 1 uses entry 2. Moving a name here without its format would show and store another format's
// masks under it. The conversion names above follow the same rule.
const char* const kArchiveFormatNames[kArchiveFormatCount - 1] = {
    "ZIP",           "7-Zip", "TAR", "TAR + gzip", "TAR + bzip2", "gzip", "bzip2", "Zipped documents",
    "Compiled help", "ARJ",   "CAB", "DEB",        "ISO",         "LHA",  "RAR",   "RPM",
    "WIM",           "XAR"};

// The conversion modes of a document format.
constexpr uint8_t kModeConvert = 0, kModeBinary = 1, kModeSkip = 2, kModeConvertIFilter = 3;

}  // namespace

// Finds the row of a definition's encoding in ComboDataFormat, whose row 0 is the binary entry, so
// table positions are shifted by one. Format 4 is at position 1 of the first table and gives row
// 2; format 200, first in the second table, gives row 1 + kDataFormatMenuCount.
int DefinitionComboIndexOf(int DataFormat) {
  if (DataFormat == dfBytes) return 0;
  if (const int i = IndexIn(kDataFormatMenuOrder, DataFormat); i >= 0) return i + 1;
  if (const int j = IndexIn(kStatefulMenuFormats, DataFormat); j >= 0) return j + 1 + kDataFormatMenuCount;
  // A format found in neither table selects the first encoding after the binary row. Storing the
  // definition afterwards writes that encoding, so an unlisted number does not survive a visit to
  // its entry.
  return 1;
}

// The inverse of DefinitionComboIndexOf for the rows of the box. Row 2 gives position 1 of the
// first table, which is format 4.
int DefinitionComboFormatAt(int Index) {
  // Row 0 is the binary entry, and a box with no selection reports -1, which is read as binary
  // too.
  if (Index <= 0) return dfBytes;
  if (Index <= kDataFormatMenuCount) return kDataFormatMenuOrder[static_cast<size_t>(Index - 1)];
  // The upper clamp keeps an index past the last row inside the second table, where it gives that
  // table's last format.
  const int j = std::min(Index - 1 - kDataFormatMenuCount, kStatefulMenuCount - 1);
  return kStatefulMenuFormats[static_cast<size_t>(j)];
}

// The default box has no binary row, so table positions are used without the shift of one: format
// 4 gives row 1 here but row 2 in the definition box. The two pairs of functions must not be
// mixed.
int DefaultComboIndexOf(int DataFormat) {
  if (const int i = IndexIn(kDataFormatMenuOrder, DataFormat); i >= 0) return i;
  if (const int j = IndexIn(kStatefulMenuFormats, DataFormat); j >= 0) return j + kDataFormatMenuCount;
  // A format in neither table shows as the first encoding, the same one that
  // DefinitionComboIndexOf falls back to in row 1.
  return 0;
}

// The inverse of DefaultComboIndexOf. Both ends are clamped: an index of -1, a box with no
// selection, gives the first encoding, and one past the end gives the last format of the second
// table.
int DefaultComboFormatAt(int Index) {
  if (Index < kDataFormatMenuCount) return kDataFormatMenuOrder[static_cast<size_t>(std::max(Index, 0))];
  const int j = std::min(Index - kDataFormatMenuCount, kStatefulMenuCount - 1);
  return kStatefulMenuFormats[static_cast<size_t>(j)];
}

// Turns the typed cache folder into an absolute path with a trailing delimiter, or returns
// DefaultFolder unchanged when the text cannot be used. The text "  /home/me/cache " becomes
// "/home/me/cache/" as long as "/home" exists; "cache" and an empty text give the default.
std::u16string CacheFolderFromText(const std::u16string& Text, const std::u16string& DefaultFolder) {
  // The half-open range b to e shrinks from both ends past spaces and the control characters below
  // them. Text made of nothing else ends with b equal to e, which gives an empty folder.
  size_t b = 0, e = Text.size();
  while (b < e && Text[b] <= u' ') ++b;
  while (e > b && Text[e - 1] <= u' ') --e;
  const std::u16string folder = Text.substr(b, e - b);
  // The empty test has to come first, because the next one reads the first character. A relative
  // path is refused, as it would depend on the current directory.
  if (folder.empty() || folder[0] != u'/') return DefaultFolder;
  // The folder's top-level folder stands for its drive: a path below one that is not there (a missing mount)
  // falls back to the default, a new folder on an existing one is made when the cache is first used.
  const size_t second = folder.find(u'/', 1);
  // Without a second slash the search gives npos and substr takes the whole text, so "/cache" is
  // its own top-level folder and has to exist already. For "/mnt/disk/cache" the part tested is
  // "/mnt".
  const std::u16string top = folder.substr(0, second);
  // The size test lets the root folder "/" through without asking the file system.
  if (top.size() > 1 && !plat::FolderExists(top)) return DefaultFolder;
  return plat::IncludeTrailingPathDelimiter(folder);
}

// Builds the controls once and leaves them empty; ShowFormats and ListConvertClick fill them from
// the working preferences. The mask, radio buttons and two check boxes on the right are shared by
// the formats in the list, while the cache and text-filter groups below hold settings common to
// them.
void TFormTarvexPrefs::BuildConvertPage() {
  QWidget* page = AddPage(tr("Document formats"), Notebook->widget(0));
  auto* v = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  ListConvert = Named(new QListWidget(page), "ListConvert",
                      tr("Document formats|Choose a format to see how its files are searched."));
  // The lines are added in array order because the row number is later used to find the format's
  // settings.
  for (const char* name : kConvertFormatNames) ListConvert->addItem(QString::fromLatin1(name));
  ListConvert->setMaximumWidth(200);
  top->addWidget(ListConvert);
  auto* right = new QVBoxLayout;
  EditConvertMask = Edit(page, "EditConvertMask", tr("Masks|The files that are documents of this format."));
  right->addWidget(new QLabel(tr("File masks:"), page));
  right->addWidget(EditConvertMask);
  // The group makes the four radio buttons exclusive, so checking one clears the others.
  // ListConvertClick relies on this when it checks a single button for the stored mode.
  auto* choice = new QButtonGroup(page);
  RadioConvertConvert = Radio(page, "RadioConvertConvert", tr("Convert to text and search the text"),
                              tr("Convert|The document is converted to plain text, which is searched."));
  RadioConvertBinary = Radio(page, "RadioConvertBinary", tr("Search the file as binary data"),
                             tr("Binary|The file is searched as it is stored."));
  // This button and the binary one share a stored mode. ListConvertClick shows one of the two,
  // depending on whether the selected format is a zipped document.
  RadioConvertZipDoc = Radio(page, "RadioConvertZipDoc", tr("Search the zipped document's parts"),
                             tr("Zipped document|The document's package is opened like an archive."));
  RadioConvertSkip =
      Radio(page, "RadioConvertSkip", tr("Skip the file"), tr("Skip|Files of this format are left out."));
  CheckConvertIFilter = Check(page, "CheckConvertIFilter", tr("Use a text filter when one is registered"),
                              tr("Text filter|Convert with a registered text filter instead of the built-in one."));
  CheckConvertFailBinary = Check(page, "CheckConvertFailBinary", tr("Search as binary data when conversion fails"),
                                 tr("Fall back|A file that cannot be converted is searched as binary data."));
  for (QRadioButton* r : {RadioConvertConvert, RadioConvertBinary, RadioConvertZipDoc, RadioConvertSkip}) {
    choice->addButton(r);
    right->addWidget(r);
  }
  right->addWidget(CheckConvertIFilter);
  right->addWidget(CheckConvertFailBinary);
  right->addStretch(1);
  top->addLayout(right, 1);
  v->addLayout(top);
  auto* cache = new QGroupBox(tr("Cache of converted text"), page);
  auto* cl = new QGridLayout(cache);
  const QString folderHint = tr("Cache folder|Where converted text is kept so documents need not be converted again.");
  EditConvertFolder = Edit(cache, "EditConvertFolder", folderHint);
  BtnConvertFolder = Button(cache, "BtnConvertFolder", QStringLiteral("..."), folderHint);
  // Both spin boxes accept 0 to 1000000 and are independent: nothing here stops the kept size from
  // being larger than the running size.
  UpDownConvertSizeMBRunning = UpDown(cache, "UpDownConvertSizeMBRunning", 0, 1000000,
                                      tr("Cache size|Megabytes the cache may hold while Tarvex runs."));
  UpDownConvertSizeMBPersist = UpDown(cache, "UpDownConvertSizeMBPersist", 0, 1000000,
                                      tr("Kept size|Megabytes the cache keeps after Tarvex ends."));
  cl->addWidget(new QLabel(tr("Folder:"), cache), 0, 0);
  cl->addWidget(EditConvertFolder, 0, 1);
  cl->addWidget(BtnConvertFolder, 0, 2);
  cl->addWidget(new QLabel(tr("Megabytes while running:"), cache), 1, 0);
  cl->addWidget(UpDownConvertSizeMBRunning, 1, 1);
  cl->addWidget(new QLabel(tr("Megabytes kept:"), cache), 2, 0);
  cl->addWidget(UpDownConvertSizeMBPersist, 2, 1);
  v->addWidget(cache);
  GroupIFilter = Named(new QGroupBox(tr("Text filters"), page), "GroupIFilter");
  auto* fl = new QFormLayout(GroupIFilter);
  CheckIFilterBinary =
      Check(GroupIFilter, "CheckIFilterBinary", tr("Also for files searched as binary data"),
            tr("Binary files|Read files that would be searched as binary data through a text filter."));
  CheckIFilterText = Check(GroupIFilter, "CheckIFilterText", tr("Also for text files"),
                           tr("Text files|Read text files through a text filter when one is registered."));
  EditIFilterInclude = MaskBox(GroupIFilter, "EditIFilterInclude",
                               tr("Include|Only files matching these masks are read through a text filter."));
  EditIFilterExclude = MaskBox(GroupIFilter, "EditIFilterExclude",
                               tr("Exclude|Files matching these masks are never read through a text filter."));
  fl->addRow(CheckIFilterBinary);
  fl->addRow(CheckIFilterText);
  fl->addRow(tr("Include:"), EditIFilterInclude);
  fl->addRow(tr("Exclude:"), EditIFilterExclude);
  v->addWidget(GroupIFilter);
  v->addStretch(1);
}

// One mask field and one check box serve the whole list. ListArchiveClick loads them for the
// selected row and StoreArchive writes them back, so the controls say nothing about a format until
// a row has been shown.
void TFormTarvexPrefs::BuildArchivePage() {
  QWidget* page = AddPage(tr("Archives"), Notebook->widget(0));
  auto* h = new QHBoxLayout(page);
  ListArchive = Named(new QListWidget(page), "ListArchive",
                      tr("Archive formats|Choose a format to see which files are opened as such archives."));
  for (const char* name : kArchiveFormatNames) ListArchive->addItem(QString::fromLatin1(name));
  ListArchive->setMaximumWidth(200);
  h->addWidget(ListArchive);
  auto* right = new QVBoxLayout;
  EditArchiveMask = Edit(page, "EditArchiveMask", tr("Masks|The files that are opened as archives of this format."));
  // The check box stays visible for each format but is enabled for two of them, the zipped
  // documents and compiled help; see ListArchiveClick.
  CheckArchiveIFilter = Check(page, "CheckArchiveIFilter", tr("Read through a text filter as one document"),
                              tr("Text filter|Read these files as documents instead of opening them as folders."));
  right->addWidget(new QLabel(tr("File masks:"), page));
  right->addWidget(EditArchiveMask);
  right->addWidget(CheckArchiveIFilter);
  right->addStretch(1);
  h->addLayout(right, 1);
}

// Lays out the definition list beside the controls of the selected definition, with the settings
// for uncovered files below. Definitions are tested from the top, which is why the list has
// buttons for moving entries.
void TFormTarvexPrefs::BuildEncodingsPage() {
  QWidget* page = AddPage(tr("Text encodings"), Notebook->widget(0));
  auto* v = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  ListDataFormats = Named(new QListWidget(page), "ListDataFormats",
                          tr("Definitions|The first definition whose masks match a file decides how it is read."));
  left->addWidget(ListDataFormats, 1);
  auto* buttons = new QHBoxLayout;
  BtnDataFormatNew = Button(page, "BtnDataFormatNew", tr("New"), tr("New|Add a text encoding definition."));
  BtnDataFormatDelete = Button(page, "BtnDataFormatDelete", tr("Delete"), tr("Delete|Delete this definition."));
  BtnDataFormatMoveUp = Button(page, "BtnDataFormatMoveUp", tr("Up"), tr("Up|Test this definition earlier."));
  BtnDataFormatMoveDown = Button(page, "BtnDataFormatMoveDown", tr("Down"), tr("Down|Test this definition later."));
  for (QPushButton* b : {BtnDataFormatNew, BtnDataFormatDelete, BtnDataFormatMoveUp, BtnDataFormatMoveDown})
    buttons->addWidget(b);
  left->addLayout(buttons);
  top->addLayout(left, 1);
  GroupDataFormatSettings = Named(new QGroupBox(tr("Definition"), page), "GroupDataFormatSettings");
  auto* g = new QGridLayout(GroupDataFormatSettings);
  LabelDataFormatLabel = Named(new QLabel(tr("Label:"), GroupDataFormatSettings), "LabelDataFormatLabel");
  EditDataFormatLabel = Edit(GroupDataFormatSettings, "EditDataFormatLabel", tr("Label|The definition's name."));
  LabelDataFormat = Named(new QLabel(tr("Encoding:"), GroupDataFormatSettings), "LabelDataFormat");
  ComboDataFormat = Named(new QComboBox(GroupDataFormatSettings), "ComboDataFormat",
                          tr("Encoding|How files without a byte order mark are read."));
  LabelDataFormatFileMask = Named(new QLabel(tr("File masks:"), GroupDataFormatSettings), "LabelDataFormatFileMask");
  EditDataFormatFileMask =
      MaskBox(GroupDataFormatSettings, "EditDataFormatFileMask", tr("File masks|The files this definition covers."));
  // The helper gives each detection box the same parent, the definition group, so the calls below
  // differ in name and texts only.
  const auto check = [this](const char* Name, const QString& Caption, const QString& Hint) {
    return Check(GroupDataFormatSettings, Name, Caption, Hint);
  };
  CheckDataFormatXML = check("CheckDataFormatXML", tr("Detect the XML encoding declaration"),
                             tr("XML|An XML declaration's encoding overrides the definition."));
  CheckDataFormatHTML = check("CheckDataFormatHTML", tr("Detect the HTML charset"),
                              tr("HTML|An HTML charset declaration overrides the definition."));
  CheckDataFormatBinary = check("CheckDataFormatBinary", tr("Detect binary files"),
                                tr("Binary|Files that look like binary data are read as bytes."));
  CheckDataFormatUnicode = check("CheckDataFormatUnicode", tr("Detect Unicode without byte order mark"),
                                 tr("Unicode|Files that look like UTF-8 or UTF-16 are read so."));
  CheckDataFormatASCII = check("CheckDataFormatASCII", tr("Detect pure ASCII files"),
                               tr("ASCII|Files with only ASCII characters are written back as ASCII."));
  CheckDataFormatWriteBOM = check("CheckDataFormatWriteBOM", tr("Write a byte order mark"),
                                  tr("Write BOM|New and changed Unicode files get a byte order mark."));
  CheckDataFormatPreserveBOM = check("CheckDataFormatPreserveBOM", tr("Keep the file's byte order mark"),
                                     tr("Keep BOM|A changed file keeps or lacks a byte order mark as it did."));
  g->addWidget(LabelDataFormatLabel, 0, 0);
  g->addWidget(EditDataFormatLabel, 0, 1);
  g->addWidget(LabelDataFormat, 1, 0);
  g->addWidget(ComboDataFormat, 1, 1);
  g->addWidget(LabelDataFormatFileMask, 2, 0);
  g->addWidget(EditDataFormatFileMask, 2, 1);
  // The check boxes start below the three labelled rows, and each spans both columns of the grid.
  int row = 3;
  for (QCheckBox* c : {CheckDataFormatXML, CheckDataFormatHTML, CheckDataFormatBinary, CheckDataFormatUnicode,
                       CheckDataFormatASCII, CheckDataFormatWriteBOM, CheckDataFormatPreserveBOM})
    g->addWidget(c, row++, 0, 1, 2);
  top->addWidget(GroupDataFormatSettings, 2);
  v->addLayout(top, 1);
  auto* def = new QGroupBox(tr("Files no definition covers"), page);
  auto* dl = new QGridLayout(def);
  ComboDataFormatDefault = Named(new QComboBox(def), "ComboDataFormatDefault",
                                 tr("Default encoding|How other files without a byte order mark are read."));
  CheckDataFormatBinaryDefault = Check(def, "CheckDataFormatBinaryDefault", tr("Detect binary files"),
                                       tr("Binary|Other files that look like binary data are read as bytes."));
  CheckDataFormatUnicodeDefault = Check(def, "CheckDataFormatUnicodeDefault", tr("Detect Unicode"),
                                        tr("Unicode|Other files that look like UTF-8 or UTF-16 are read so."));
  dl->addWidget(new QLabel(tr("Encoding:"), def), 0, 0);
  dl->addWidget(ComboDataFormatDefault, 0, 1);
  dl->addWidget(CheckDataFormatBinaryDefault, 1, 0, 1, 2);
  dl->addWidget(CheckDataFormatUnicodeDefault, 2, 0, 1, 2);
  v->addWidget(def);
  // The two long lists are filled once for the dialog's life.
  ComboDataFormat->addItem(tr("Binary file"));
  // Both boxes receive the same texts in table order; only the definition box has the binary row
  // in front, which accounts for the difference of one between the two sets of index functions.
  // Sorting a box or leaving out a format would break the mapping from row to format.
  for (int f : kDataFormatMenuOrder) {
    const QString text = ToQ(DataFormatDescription(f));
    ComboDataFormat->addItem(text);
    ComboDataFormatDefault->addItem(text);
  }
  for (int f : kStatefulMenuFormats) {
    const QString text = ToQ(DataFormatDescription(f));
    ComboDataFormat->addItem(text);
    ComboDataFormatDefault->addItem(text);
  }
  // Counts the fills, so a second fill of the long lists within one dialog would show as a value
  // above 1.
  ++formatListFills_;
}

// Connects the three lists, their buttons and the dependent controls. The handlers that store or
// alter settings test updating_, since code that fills the controls raises the same signals as the
// user; those that merely enable or disable controls run in either case.
void TFormTarvexPrefs::ConnectFormats() {
  // When this signal arrives the list already has its new row, but shownDataFormat_ still names
  // the old one. That is what lets the click handler store the edits in the entry they belong to.
  connect(ListDataFormats, &QListWidget::currentRowChanged, this, [this] {
    if (!updating_) ListDataFormatsClick(true);
  });
  connect(BtnDataFormatNew, &QPushButton::clicked, this, [this] { BtnDataFormatNewClick(); });
  connect(BtnDataFormatDelete, &QPushButton::clicked, this, [this] { BtnDataFormatDeleteClick(); });
  connect(BtnDataFormatMoveUp, &QPushButton::clicked, this, [this] { BtnDataFormatMoveClick(-1); });
  connect(BtnDataFormatMoveDown, &QPushButton::clicked, this, [this] { BtnDataFormatMoveClick(1); });
  connect(ComboDataFormat, &QComboBox::currentIndexChanged, this, [this] { ComboDataFormatChange(); });
  connect(ComboDataFormatDefault, &QComboBox::currentIndexChanged, this, [this] { ComboDataFormatDefaultChange(); });
  // At least one of the two stays on: a Unicode file without detection needs its byte order mark.
  connect(CheckDataFormatUnicode, &QCheckBox::toggled, this, [this](bool On) {
    // Switching detection off switches the byte order mark on. The toggled signal this raises
    // carries On as true, so the handler below does nothing and the two cannot call each other in
    // a loop.
    if (!updating_ && !On) CheckDataFormatWriteBOM->setChecked(true);
  });
  connect(CheckDataFormatWriteBOM, &QCheckBox::toggled, this, [this](bool On) {
    // The rule in the other direction. Without the updating_ test, loading a definition could
    // change one box while the other was still being set.
    if (!updating_ && !On) CheckDataFormatUnicode->setChecked(true);
  });
  // Uses the same order as the encoding list: the old format is stored from the controls before
  // the new one is loaded.
  connect(ListConvert, &QListWidget::currentRowChanged, this, [this] {
    if (!updating_) ListConvertClick(true);
  });
  for (QRadioButton* r : {RadioConvertConvert, RadioConvertBinary, RadioConvertZipDoc, RadioConvertSkip})
    connect(r, &QRadioButton::toggled, this, [this] { UpdateConvertEnabling(); });
  connect(BtnConvertFolder, &QPushButton::clicked, this, [this] {
    // An empty result leaves the typed folder as it was. A chosen one only replaces the text here;
    // CacheFolderFromText examines it when the dialog is read.
    const std::u16string chosen = ChooseFolder(EditConvertFolder->text().toStdU16String());
    if (!chosen.empty()) EditConvertFolder->setText(ToQ(chosen));
  });
  connect(ListArchive, &QListWidget::currentRowChanged, this, [this] {
    if (!updating_) ListArchiveClick(true);
  });
}

// ---- Text encodings

void TFormTarvexPrefs::StoreDataFormat() {
  // Writes the controls into the definition they currently show, which is shownDataFormat_ and not
  // necessarily the row selected in the list. It has to run before anything changes that index or
  // reloads the controls, or the user's last edits are lost.
  TTarvexPrefs& w = *working_;
  // With an index of -1, or one past the end of the list, the controls belong to no definition and
  // nothing is written.
  if (shownDataFormat_ < 0 || shownDataFormat_ >= static_cast<int>(w.DataFormats.size())) return;
  TTarvexDataFormatPrefs& d = *w.DataFormats[static_cast<size_t>(shownDataFormat_)];
  d.Caption = EditDataFormatLabel->text().toStdU16String();
  // The list line takes over the edited label here, and is left alone when the text is the same.
  if (QListWidgetItem* line = ListDataFormats->item(shownDataFormat_); line && line->text() != ToQ(d.Caption))
    line->setText(ToQ(d.Caption));
  d.DataFormat = static_cast<TVQEditDataFormat>(DefinitionComboFormatAt(ComboDataFormat->currentIndex()));
  d.FileMask = EditDataFormatFileMask->Text();
  // The boxes are stored as they stand, even while disabled. A definition switched to binary and
  // back therefore keeps its detection choices.
  d.DetectXML = CheckDataFormatXML->isChecked();
  d.DetectHTML = CheckDataFormatHTML->isChecked();
  d.DetectBinary = CheckDataFormatBinary->isChecked();
  d.DetectUnicode = CheckDataFormatUnicode->isChecked();
  d.DetectASCII = CheckDataFormatASCII->isChecked();
  d.WriteBOM = CheckDataFormatWriteBOM->isChecked();
  d.PreserveBOM = CheckDataFormatPreserveBOM->isChecked();
}

// Sets the three buttons from the selected row. With no selection (-1) they are all off; in a list
// of one, Delete alone is on; in a list of three, row 1 enables all of them and row 2 turns Down
// off.
void TFormTarvexPrefs::UpdateMoveButtons(QListWidget* List, QPushButton* Del, QPushButton* Up, QPushButton* Down) {
  const int row = List->currentRow();
  Del->setEnabled(row >= 0);
  Up->setEnabled(row > 0);
  Down->setEnabled(row >= 0 && row < List->count() - 1);
}

// Shows the selected definition. Store is true when the user picked another row, so the old entry
// is saved first: going from row 2 to row 5 writes the controls to entry 2 and then loads entry 5.
// Callers that have already stored, deleted or replaced the entries pass false.
void TFormTarvexPrefs::ListDataFormatsClick(bool Store) {
  if (Store) StoreDataFormat();
  const TTarvexPrefs& w = *working_;
  const int row = ListDataFormats->currentRow();
  // A row outside the definitions becomes -1, the value that makes StoreDataFormat and
  // ComboDataFormatChange do nothing.
  shownDataFormat_ = row >= 0 && row < static_cast<int>(w.DataFormats.size()) ? row : -1;
  UpdateMoveButtons(ListDataFormats, BtnDataFormatDelete, BtnDataFormatMoveUp, BtnDataFormatMoveDown);
  const bool shown = shownDataFormat_ >= 0;
  for (QWidget* c : std::initializer_list<QWidget*>{
           LabelDataFormatLabel, EditDataFormatLabel, LabelDataFormat, ComboDataFormat, LabelDataFormatFileMask,
           EditDataFormatFileMask, CheckDataFormatXML, CheckDataFormatHTML, CheckDataFormatBinary,
           CheckDataFormatUnicode, CheckDataFormatWriteBOM, CheckDataFormatPreserveBOM})
    c->setEnabled(shown);
  if (!shown) return;
  const TTarvexDataFormatPrefs& d = *w.DataFormats[static_cast<size_t>(shownDataFormat_)];
  // Loading must not count as editing. With updating_ set, a box that loads as unchecked does not
  // force its partner on. The earlier value is kept and put back, so a caller that had already set
  // the flag still has it set afterwards.
  const bool was = std::exchange(updating_, true);
  EditDataFormatLabel->setText(ToQ(d.Caption));
  ComboDataFormat->setCurrentIndex(DefinitionComboIndexOf(d.DataFormat));
  EditDataFormatFileMask->SetText(d.FileMask);
  CheckDataFormatXML->setChecked(d.DetectXML);
  CheckDataFormatHTML->setChecked(d.DetectHTML);
  CheckDataFormatBinary->setChecked(d.DetectBinary);
  CheckDataFormatUnicode->setChecked(d.DetectUnicode);
  CheckDataFormatASCII->setChecked(d.DetectASCII);
  CheckDataFormatWriteBOM->setChecked(d.WriteBOM);
  CheckDataFormatPreserveBOM->setChecked(d.PreserveBOM);
  updating_ = was;
  // Called directly because the box sends no signal when the new definition has the same encoding
  // as the last. The loop above has also just enabled boxes that a binary or Unicode encoding
  // needs disabled again.
  ComboDataFormatChange();
}

// Enables the boxes that have a meaning for the chosen encoding and leaves their check marks
// alone. Binary turns off both groups below; a Unicode encoding keeps the first group but turns
// off the guessing of binary and Unicode content; other encodings leave both groups on.
void TFormTarvexPrefs::ComboDataFormatChange() {
  if (shownDataFormat_ < 0) return;
  const int format = DefinitionComboFormatAt(ComboDataFormat->currentIndex());
  const bool binary = format == dfBytes;
  const bool unicode = UnicodeDataFormats.Contains(format);
  for (QCheckBox* c : {CheckDataFormatXML, CheckDataFormatHTML, CheckDataFormatWriteBOM, CheckDataFormatPreserveBOM})
    c->setEnabled(!binary);
  for (QCheckBox* c : {CheckDataFormatBinary, CheckDataFormatUnicode}) c->setEnabled(!binary && !unicode);
}

// Applies the same Unicode rule to the files no definition covers. There is no binary case,
// because this box has no binary row.
void TFormTarvexPrefs::ComboDataFormatDefaultChange() {
  const bool unicode = UnicodeDataFormats.Contains(DefaultComboFormatAt(ComboDataFormatDefault->currentIndex()));
  CheckDataFormatBinaryDefault->setEnabled(!unicode);
  CheckDataFormatUnicodeDefault->setEnabled(!unicode);
}

void TFormTarvexPrefs::BtnDataFormatNewClick() {
  // The entry on show is saved first, since the new one is about to take over the controls.
  StoreDataFormat();
  auto d = std::make_unique<TTarvexDataFormatPrefs>();
  d->DataFormat = DefaultDataFormat;
  const bool was = std::exchange(updating_, true);
  // Ownership of the new entry passes to the list of definitions. While updating_ is set, a change
  // of row in this call does not start a store, which could write the old entry's text over the
  // new one.
  AppendListEntry(working_->DataFormats, std::move(d), ListDataFormats, tr("New text encoding definition"));
  updating_ = was;
  ListDataFormatsClick(false);
}

void TFormTarvexPrefs::BtnDataFormatDeleteClick() {
  // Signals are held back during the deletion because another entry may move into the freed index.
  // A store at that moment would write the deleted definition's values over it.
  const bool was = std::exchange(updating_, true);
  DeleteListEntry(working_->DataFormats, ListDataFormats, shownDataFormat_);
  updating_ = was;
  // The deleted entry is gone: the next one is shown without storing anything first.
  shownDataFormat_ = -1;
  ListDataFormatsClick(false);
}

// Delta is -1 for up and 1 for down. The edits are stored before the entry changes its place,
// while shownDataFormat_ still points at it.
void TFormTarvexPrefs::BtnDataFormatMoveClick(int Delta) {
  StoreDataFormat();
  const bool was = std::exchange(updating_, true);
  const bool moved = MoveListEntry(working_->DataFormats, ListDataFormats, shownDataFormat_, shownDataFormat_ + Delta);
  updating_ = was;
  // The same definition stays on show, so its controls need no reloading and just the index
  // follows it: moving row 3 up makes it 2. When nothing was moved the index keeps its value.
  if (moved) shownDataFormat_ += Delta;
  UpdateMoveButtons(ListDataFormats, BtnDataFormatDelete, BtnDataFormatMoveUp, BtnDataFormatMoveDown);
}

// ---- Conversion

void TFormTarvexPrefs::StoreConvert() {
  TTarvexPrefs& w = *working_;
  // Nothing has been shown yet, or no row is selected, so the controls hold no format's settings.
  if (shownConvert_ < 0) return;
  // The list leaves out entry 0 of the format arrays, so row 0, "PDF", is stored in entry 1.
  const size_t f = static_cast<size_t>(shownConvert_ + 1);
  w.ConvertMasks[f] = EditConvertMask->text().toStdU16String();
  if (RadioConvertSkip->isChecked()) {
    // Skip and binary leave ConvertFailBinary untouched. ListConvertClick shows that box unchecked
    // in these modes, and storing it would erase the remembered choice.
    w.ConvertModes[f] = kModeSkip;
  } else if (RadioConvertBinary->isChecked() || RadioConvertZipDoc->isChecked()) {
    w.ConvertModes[f] = kModeBinary;
  } else {
    // The text filter has no field of its own: it is folded into the mode, giving 3 with the
    // filter and 0 without. ListConvertClick splits the two again.
    w.ConvertModes[f] = CheckConvertIFilter->isChecked() ? kModeConvertIFilter : kModeConvert;
    w.ConvertFailBinary[f] = CheckConvertFailBinary->isChecked();
  }
}

// Shows the selected format after storing the previous one when Store is set. shownConvert_
// changes between the two steps: StoreConvert needs the old row, and UpdateConvertEnabling at the
// end needs the new one.
void TFormTarvexPrefs::ListConvertClick(bool Store) {
  if (Store) StoreConvert();
  const int row = ListConvert->currentRow();
  shownConvert_ = row;
  if (row < 0) return;
  const TTarvexPrefs& w = *working_;
  const size_t f = static_cast<size_t>(row + 1);
  const bool zipDoc = ConvertFormatIsZipDoc(static_cast<TConvertFileFormat>(f));
  const bool was = std::exchange(updating_, true);
  EditConvertMask->setText(ToQ(w.ConvertMasks[f]));
  // Both buttons stand for the binary mode, so exactly one of them is visible. The same test picks
  // the button to check below, which keeps a hidden button from holding the selection.
  RadioConvertZipDoc->setVisible(zipDoc);
  RadioConvertBinary->setVisible(!zipDoc);
  const uint8_t mode = w.ConvertModes[f];
  (mode == kModeBinary ? (zipDoc ? RadioConvertZipDoc : RadioConvertBinary)
   : mode == kModeSkip ? RadioConvertSkip
                       : RadioConvertConvert)
      ->setChecked(true);
  CheckConvertIFilter->setChecked(mode == kModeConvertIFilter);
  // The fallback means something only for the two converting modes, so the box is shown unchecked
  // for the others whatever is stored.
  CheckConvertFailBinary->setChecked(mode != kModeBinary && mode != kModeSkip && w.ConvertFailBinary[f]);
  updating_ = was;
  // Needed even when the same radio button stays checked. No toggled signal comes then, yet the
  // new format may differ in being a zipped document, which decides the fallback box.
  UpdateConvertEnabling();
}

// The filter and fallback boxes depend on conversion being chosen. Disabling them leaves their
// check marks in place, so switching to Skip and back keeps what the user had set.
void TFormTarvexPrefs::UpdateConvertEnabling() {
  const bool convert = RadioConvertConvert->isChecked();
  const bool zipDoc = shownConvert_ >= 0 && ConvertFormatIsZipDoc(static_cast<TConvertFileFormat>(shownConvert_ + 1));
  CheckConvertIFilter->setEnabled(convert);
  // A spreadsheet package that fails to convert has no binary fallback: its parts are zipped.
  CheckConvertFailBinary->setEnabled(convert && !zipDoc);
}

// ---- Archives

void TFormTarvexPrefs::StoreArchive() {
  TTarvexPrefs& w = *working_;
  if (shownArchive_ < 0) return;
  const size_t a = static_cast<size_t>(shownArchive_ + 1);
  // Only a real change makes the file selector list its folders again.
  const std::u16string masks = EditArchiveMask->text().toStdU16String();
  // The comparison is exact, so a changed space or a different order of masks counts as a change.
  // The flag is only raised here; the main window's command clears it after the preferences have
  // been applied.
  if (masks != w.ArchiveMasks[a]) {
    w.ArchiveMasks[a] = masks;
    w.ArchivesChanged = true;
  }
  // For other formats the box is disabled and its stored value is left alone. The mask and the
  // filter are compared separately, and either one is enough to raise the flag.
  if ((a == afZipDoc || a == afCHM) && CheckArchiveIFilter->isChecked() != w.ArchiveIFilter[a]) {
    w.ArchiveIFilter[a] = CheckArchiveIFilter->isChecked();
    w.ArchivesChanged = true;
  }
}

// Stores the previous format when Store is set, then loads the selected one. With no row selected
// the function ends early with shownArchive_ at -1, which makes a later StoreArchive do nothing.
void TFormTarvexPrefs::ListArchiveClick(bool Store) {
  if (Store) StoreArchive();
  const int row = ListArchive->currentRow();
  shownArchive_ = row;
  if (row < 0) return;
  const TTarvexPrefs& w = *working_;
  const size_t a = static_cast<size_t>(row + 1);
  const bool was = std::exchange(updating_, true);
  EditArchiveMask->setText(ToQ(w.ArchiveMasks[a]));
  CheckArchiveIFilter->setEnabled(a == afZipDoc || a == afCHM);
  CheckArchiveIFilter->setChecked(w.ArchiveIFilter[a]);
  updating_ = was;
}

// ---- Showing and reading

void TFormTarvexPrefs::ShowFormats() {
  // Loads the controls from the working preferences in two steps: first the lists and plain fields
  // with updating_ set, then the selected entries through the click handlers. In the other order
  // the handlers would read rows that had not been set yet.
  const TTarvexPrefs& w = *working_;
  const bool was = std::exchange(updating_, true);
  FillCaptionLines(ListDataFormats, w.DataFormats);
  ComboDataFormatDefault->setCurrentIndex(DefaultComboIndexOf(w.DefaultDataFormat));
  CheckDataFormatBinaryDefault->setChecked(w.DefaultDetectBinary);
  CheckDataFormatUnicodeDefault->setChecked(w.DefaultDetectUnicode);
  // The conversion and archive lists stay where the user left them at the last opening.
  ListConvert->setCurrentRow(std::max(shownConvert_, 0));
  ListArchive->setCurrentRow(std::max(shownArchive_, 0));
  EditConvertFolder->setText(ToQ(w.ConvertCacheFolder));
  UpDownConvertSizeMBRunning->setValue(w.ConvertCacheSizeMBRunning);
  UpDownConvertSizeMBPersist->setValue(w.ConvertCacheSizeMBPersist);
  CheckIFilterBinary->setChecked(w.IFilterBinary);
  CheckIFilterText->setChecked(w.IFilterText);
  EditIFilterInclude->SetText(w.IFilterIncludeMasks);
  EditIFilterExclude->SetText(w.IFilterExcludeMasks);
  updating_ = was;
  // The list has just been refilled, so an index from the last opening no longer belongs to what
  // the controls show.
  shownDataFormat_ = -1;
  // The handlers are called with false because the controls do not yet hold the entries they are
  // about to load. The direct calls are needed because setting a list to the row it already has
  // sends no signal.
  ListDataFormatsClick(false);
  ComboDataFormatDefaultChange();
  ListConvertClick(false);
  ListArchiveClick(false);
}

// Takes the controls back into the working preferences. The plain fields are read here, but the
// three lists need their store functions, since the entry still on show has not been written since
// its last edit.
void TFormTarvexPrefs::ReadFormats() {
  TTarvexPrefs& w = *working_;
  StoreDataFormat();
  w.DefaultDataFormat = static_cast<TVQEditDataFormat>(DefaultComboFormatAt(ComboDataFormatDefault->currentIndex()));
  w.DefaultDetectBinary = CheckDataFormatBinaryDefault->isChecked();
  w.DefaultDetectUnicode = CheckDataFormatUnicodeDefault->isChecked();
  // This follows StoreDataFormat so that the masks of the definition on show are included.
  w.CompileDataFormatMasks();
  StoreConvert();
  // The folder is checked here and not while typing, so text that cannot be used is replaced by
  // the default folder without a message.
  w.ConvertCacheFolder =
      CacheFolderFromText(EditConvertFolder->text().toStdU16String(), TTarvexConvertPrefs::DefaultCacheFolder());
  w.ConvertCacheSizeMBRunning = UpDownConvertSizeMBRunning->value();
  w.ConvertCacheSizeMBPersist = UpDownConvertSizeMBPersist->value();
  w.IFilterBinary = CheckIFilterBinary->isChecked();
  w.IFilterText = CheckIFilterText->isChecked();
  w.IFilterIncludeMasks = EditIFilterInclude->Text();
  w.IFilterExcludeMasks = EditIFilterExclude->Text();
  StoreArchive();
  // The three updates come last because they work from the fields written above. Moved before
  // StoreConvert or StoreArchive, they would miss a mask edited in the entry still on show.
  w.UpdateConvertMasks();
  w.UpdateIFilterMasks();
  w.UpdateArchiveMasks();
}
