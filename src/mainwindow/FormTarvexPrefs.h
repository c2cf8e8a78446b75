// The preferences dialog: every setting of the main program on one tree of pages.
//
// The dialog never edits the program's preferences directly. Execute copies them into WorkingPrefs, shows every
// control from that copy, and only OK reads the controls back and copies the working set over the program's;
// Cancel leaves the program's set as it was, and the next Execute starts again from it. The window makes the
// dialog once and keeps it, so the long format lists are built once.
//
// The list pages (text encodings, document formats, archives, external editors) show one entry at a time; the
// entry shown is stored back into WorkingPrefs when another is chosen and once more on OK. The colour pages edit
// the palette in use: changing a colour of a ready-made palette first copies it into the custom one.
//
// Source files by concern: FormTarvexPrefs.cpp the frame (pages, assistant box, sizing, Execute, OK),
// FormTarvexPrefsGeneral.cpp the general, results, editor, layout, backup and desktop settings,
// FormTarvexPrefsFormats.cpp text encodings, document conversion and archives, FormTarvexPrefsColors.cpp the
// palettes, schemes and external editors.
#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/TarvexSettings.h"
#include "model/TarvexSearchPrefs.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFont;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTextBrowser;
class QTreeWidget;
class TCSCSList;
namespace edsvc {
class TColorCombButton;
}
using edsvc::TColorCombButton;
class TFileNavigatorList;
struct TFNSMask;
class TSyntaxColor;
class TSyntaxColors;
class TSyntaxParser;
class TSyntaxParserFileMaskRegex;
class TSyntaxParserFileMaskWildcard;
class TSyntaxParserRegex;
class TSyntaxParserTarvex;
class TTarvexPrefs;
class TUndoBase;
class TVQStringEditorControl;
class TVQCustomEditorControl;

// ---- Pure rules the dialog follows (tests check them without a dialog) ----

// The most megabytes the results may use: half the physical memory in megabytes (memory / 2 MB), at most 2,500
// and never below Minimum.
int MemoryUsageMaximum(uint64_t PhysicalBytes, int Minimum);

// The size the dialog takes on a monitor whose usable area is Available: a dialog taller than the area minus 32
// becomes that high and, when also too wide, that wide, else wider by ScrollBar for the vertical scroll bar; one
// only too wide becomes that wide and taller by ScrollBar. A dialog that fits keeps its size.
QSize FitPrefsDialogSize(QSize Dialog, QSize Available, int ScrollBar);

// The data formats in the order the encoding combos offer them, and the stateful formats listed after them.
inline constexpr int kDataFormatMenuCount = 117;
inline constexpr int kStatefulMenuCount = 8;
extern const std::array<int, kDataFormatMenuCount> kDataFormatMenuOrder;
extern const std::array<int, kStatefulMenuCount> kStatefulMenuFormats;
// The definition combo: item 0 binary (format 0), then the menu order, then the stateful formats; any other
// number shows as item 1.
int DefinitionComboIndexOf(int DataFormat);
int DefinitionComboFormatAt(int Index);
// The default combo: the menu order, then the stateful formats; any other number shows as item 0.
int DefaultComboIndexOf(int DataFormat);
int DefaultComboFormatAt(int Index);

// The cache folder stored for what the user typed: trimmed, with a trailing "/". The default cache folder when
// the text is empty, relative, or lies below no existing folder (the path's mount is gone); a folder that does
// not exist yet below an existing one stays as typed.
std::u16string CacheFolderFromText(const std::u16string& Text, const std::u16string& DefaultFolder);

// The desktop commands for folders: "/contextfolder" and "/contextfolderrecurse" with the folder as one argument.
struct TFolderVerb {
  const char16_t* Verb;
  const char16_t* Caption;
  const char16_t* Option;
};
inline constexpr TFolderVerb kFolderVerbs[2] = {
    {u"tarvex", u"Search with T&arvex...", u"/contextfolder"},
    {u"tarvexrecurse", u"Search subfolders with T&arvex...", u"/contextfolderrecurse"}};
inline constexpr char16_t kShellOwnerName[] = u"Tarvex";

// The scheme masks after the installed schemes changed, in the list's order: a scheme keeps its entry (file
// names compared without regard to case), a new one gets its own masks, entries of removed schemes go.
std::vector<std::u16string> RebuildColoringMasks(const std::vector<std::u16string>& Old, const TCSCSList& List);
std::vector<TFNSMask> RebuildNavigationMasks(const std::vector<TFNSMask>& Old, const TFileNavigatorList& List);

class TFormTarvexPrefs : public QDialog {
 public:
  // Prefs: the program's preferences, which OK overwrites; they must outlive the dialog.
  explicit TFormTarvexPrefs(TTarvexPrefs& Prefs, QWidget* Parent = nullptr);
  ~TFormTarvexPrefs() override;
  TFormTarvexPrefs(const TFormTarvexPrefs&) = delete;
  TFormTarvexPrefs& operator=(const TFormTarvexPrefs&) = delete;

  // Shows the dialog modally from a fresh copy of the program's preferences; on OK stores every control and
  // copies the working set over the program's. Returns QDialog::Accepted (1) on OK. A failure of the desktop
  // integration raises its Exception and leaves the program's preferences as they were.
  int Execute();
  // The working copy: Execute fills it, the controls edit it.
  TTarvexPrefs& WorkingPrefs() const { return *working_; }

  // Stores every control into the working copy (OK's first step; tests call it to check the read-back).
  void ReadControls();
  // Registers or removes the desktop commands for folders as the working copy says (nothing in portable mode).
  void ApplyShellIntegration();
  // Copies the program's preferences into the working copy and shows every control from it (Execute's first
  // step; pictures and tests call it alone).
  void Fill();

  // ---- Hooks: the dialogs the pages open (defaults: the real ones; tests answer themselves).
  std::function<std::u16string(const std::u16string& Start)> ChooseFolder;
  std::function<std::u16string(const std::u16string& Folder, const std::u16string& Name)> ChooseZipFile;
  std::function<std::u16string(const std::u16string& Start)> ChooseProgram;
  std::function<bool(QFont& Font)> ChooseFont;
  // The layout editor on one area's pair; the default opens the layout dialog of the working copy.
  std::function<bool(int& Layout, int& ToggleLayout)> EditLayouts;
  // Placeholder text for the backup location; the default opens the placeholder dialog.
  std::function<bool(std::u16string& Text)> EditPlaceholders;
  // The two scheme download dialogs; the default shows them with the working copy's proxy settings.
  std::function<void()> DownloadColoringSchemes, DownloadNavigationSchemes;
  // How many times the format combos were filled (once per dialog).
  int FormatListFills() const { return formatListFills_; }

  // ---- The frame.
  // The page the tree's selected node shows (its index counted over the whole tree, parents before children).
  int CurrentPage() const;
  void SelectPage(int Page);
  static constexpr int kPageCount = 12;
  // Hints: the focused control's (or its parent's), and the one under the mouse when RadioAssistantMouse is on.
  void ShowFocusHint(QWidget* Now);
  void ShowMouseHint(const QString& Hint);

  // ---- Operations (page 4): what the backup location box holds now (the kinds of the action panel's location
  // box).
  enum TBackupLocationKind { blkNone, blkFolder, blkArchive, blkPlaceholders, blkSubfolder };
  TBackupLocationKind BackupLocationKind() const { return backupKind_; }

  // ---- Actions the pages' buttons run (public so tests can drive them without the real dialogs).
  void BtnTextLayoutClick(int Area);
  void BtnBackupLocationClick();
  void BtnDataFormatNewClick();
  void BtnDataFormatDeleteClick();
  void BtnDataFormatMoveClick(int Delta);
  void BtnEditorNewClick();
  void BtnEditorDelClick();
  void BtnEditorMoveClick(int Delta);
  void BtnEditorCommandClick();
  void BtnCSCSDownloadClick();
  void BtnFNSDownloadClick();
  void ClearSchemeExample();
  // The entries the list pages show (-1 for none).
  int ShownDataFormat() const { return shownDataFormat_; }
  int ShownEditor() const { return shownEditor_; }
  int ShownConvert() const { return shownConvert_; }
  int ShownArchive() const { return shownArchive_; }

 protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // The controls of the pages, by the names they carry as object names: tests and the assistant find a control by
  // its object name, others use the dialog's operations above.
  // ---- The frame.
  QTreeWidget* TreeArea = nullptr;
  QLabel* LabelArea = nullptr;
  QStackedWidget* Notebook = nullptr;
  QTextBrowser* Assistant = nullptr;
  QPushButton *BtnOK = nullptr, *BtnCancel = nullptr, *BtnHelp = nullptr;

  // ---- Files (page 0).
  QRadioButton *RadioRememberSearchTerms = nullptr, *RadioRememberFileSelActionFiles = nullptr,
               *RadioRememberNone = nullptr;
  QCheckBox *CheckHiddenFiles = nullptr, *CheckNetworkGlob = nullptr, *CheckNetworkWorkgroup = nullptr;
  TVQStringEditorControl *EditPermanentExclusionFiles = nullptr, *EditPermanentExclusionFolders = nullptr;
  QCheckBox* CheckPermanentExclusionRegex = nullptr;
  QRadioButton *RadioMyDocs = nullptr, *RadioLastFolder = nullptr;
  QLineEdit* EditMyDocs = nullptr;
  QPushButton* BtnMyDocs = nullptr;
  QRadioButton *RadioTempFolderCustom = nullptr, *RadioTempFolderWindows = nullptr;
  QLineEdit* EditTempFolder = nullptr;
  QPushButton* BtnTempFolder = nullptr;

  // ---- Document formats (page 1).
  QListWidget* ListConvert = nullptr;
  QLineEdit* EditConvertMask = nullptr;
  QRadioButton *RadioConvertConvert = nullptr, *RadioConvertBinary = nullptr, *RadioConvertZipDoc = nullptr,
               *RadioConvertSkip = nullptr;
  QCheckBox *CheckConvertIFilter = nullptr, *CheckConvertFailBinary = nullptr;
  QLineEdit* EditConvertFolder = nullptr;
  QPushButton* BtnConvertFolder = nullptr;
  QSpinBox *UpDownConvertSizeMBRunning = nullptr, *UpDownConvertSizeMBPersist = nullptr;
  QGroupBox* GroupIFilter = nullptr;
  QCheckBox *CheckIFilterBinary = nullptr, *CheckIFilterText = nullptr;
  TVQStringEditorControl *EditIFilterInclude = nullptr, *EditIFilterExclude = nullptr;

  // ---- Archives (page 2).
  QListWidget* ListArchive = nullptr;
  QLineEdit* EditArchiveMask = nullptr;
  QCheckBox* CheckArchiveIFilter = nullptr;

  // ---- Text encodings (page 3).
  QListWidget* ListDataFormats = nullptr;
  QPushButton *BtnDataFormatNew = nullptr, *BtnDataFormatDelete = nullptr, *BtnDataFormatMoveUp = nullptr,
              *BtnDataFormatMoveDown = nullptr;
  QGroupBox* GroupDataFormatSettings = nullptr;
  QLabel *LabelDataFormatLabel = nullptr, *LabelDataFormat = nullptr, *LabelDataFormatFileMask = nullptr;
  QLineEdit* EditDataFormatLabel = nullptr;
  QComboBox* ComboDataFormat = nullptr;
  TVQStringEditorControl* EditDataFormatFileMask = nullptr;
  QCheckBox *CheckDataFormatXML = nullptr, *CheckDataFormatHTML = nullptr, *CheckDataFormatBinary = nullptr,
            *CheckDataFormatUnicode = nullptr, *CheckDataFormatASCII = nullptr, *CheckDataFormatWriteBOM = nullptr,
            *CheckDataFormatPreserveBOM = nullptr;
  QComboBox* ComboDataFormatDefault = nullptr;
  QCheckBox *CheckDataFormatBinaryDefault = nullptr, *CheckDataFormatUnicodeDefault = nullptr;

  // ---- Operations (page 4).
  QCheckBox *CheckExpandPlaceholders = nullptr, *CheckPreserveFileDate = nullptr, *CheckUseRecycleBin = nullptr,
            *CheckOverwriteReadOnly = nullptr;
  QSpinBox* UpDownGrepThreadsMin = nullptr;
  QCheckBox *CheckGrepThreadsLocalDrives = nullptr, *CheckGrepThreadsNetworkDrives = nullptr;
  QGroupBox* GroupEditBackup = nullptr;
  QComboBox *ComboBackupType = nullptr, *ComboBackupDest = nullptr;
  QLabel *LabelBackupDest = nullptr, *LabelBackupLocation = nullptr;
  QLineEdit* EditBackupLocation = nullptr;
  QPushButton* BtnBackupLocation = nullptr;

  // ---- Input boxes (page 5).
  QCheckBox *CheckRegexShowSpaces = nullptr, *CheckRegexShowLineBreaks = nullptr;
  QComboBox* ComboRegexTextLayout = nullptr;
  QPushButton* BtnRegexTextLayout = nullptr;
  QButtonGroup* RadioColorRegexPreset = nullptr;
  QListWidget* ListColorRegex = nullptr;
  TColorCombButton *BtnColorRegexColor = nullptr, *BtnColorRegexText = nullptr;
  QCheckBox *CheckColorRegexBold = nullptr, *CheckColorRegexItalic = nullptr, *CheckColorRegexUnderline = nullptr;
  TVQStringEditorControl* EditColorRegexExample = nullptr;

  // ---- Results (page 6) and their colours (page 7).
  QCheckBox *CheckShowSkippedBinary = nullptr, *CheckShowBackup = nullptr, *CheckResultsRelativePaths = nullptr,
            *CheckResultsFold = nullptr, *CheckResultsCtrlWheel = nullptr, *CheckResultsShowSpaces = nullptr,
            *CheckResultsShowLineBreaks = nullptr;
  QSpinBox *UpDownResultsTabSize = nullptr, *UpDownMemoryUsage = nullptr, *UpDownContextLimit = nullptr;
  QComboBox* ComboResultsTextLayout = nullptr;
  QPushButton* BtnResultsTextLayout = nullptr;
  QButtonGroup* RadioColorResultsPreset = nullptr;
  QListWidget* ListColorResults = nullptr;
  TColorCombButton *BtnColorResultsColor = nullptr, *BtnColorResultsText = nullptr;
  QCheckBox *CheckColorResultsBold = nullptr, *CheckColorResultsItalic = nullptr, *CheckColorResultsUnderline = nullptr,
            *CheckColorResultsFountain = nullptr;
  TVQStringEditorControl* EditColorResultsExample = nullptr;

  // ---- Editor (page 8), its colours and schemes (page 9), external editors (page 10).
  QCheckBox *CheckEditNextPrevResults = nullptr, *CheckEditNextPrevFile = nullptr, *CheckEditCtrlWheel = nullptr,
            *CheckEditShowSpaces = nullptr, *CheckEditShowLineBreaks = nullptr;
  QSpinBox* UpDownEditTabSize = nullptr;
  QComboBox* ComboEditTextLayout = nullptr;
  QPushButton* BtnEditTextLayout = nullptr;
  QGroupBox* GroupFold = nullptr;
  TVQStringEditorControl* EditFoldingMasks = nullptr;
  QComboBox* ComboFNS = nullptr;
  QLineEdit* EditFNSMasks = nullptr;
  QCheckBox* CheckFNSDetailed = nullptr;
  QPushButton* BtnFNSDownload = nullptr;
  QButtonGroup* RadioColorSyntaxPreset = nullptr;
  QListWidget* ListColorSyntax = nullptr;
  TColorCombButton *BtnColorSyntaxColor = nullptr, *BtnColorSyntaxText = nullptr;
  QCheckBox *CheckColorSyntaxBold = nullptr, *CheckColorSyntaxItalic = nullptr, *CheckColorSyntaxUnderline = nullptr;
  QGroupBox* GroupCSCS = nullptr;
  QComboBox* ComboCSCS = nullptr;
  QLineEdit* EditCSCSMasks = nullptr;
  QPushButton* BtnCSCSDownload = nullptr;
  TVQStringEditorControl* EditCSCSExample = nullptr;
  QListWidget* ListEditors = nullptr;
  QPushButton *BtnEditorNew = nullptr, *BtnEditorDel = nullptr, *BtnEditorMoveUp = nullptr,
              *BtnEditorMoveDown = nullptr;
  QGroupBox* GroupEditorSettings = nullptr;
  QLineEdit *EditEditorLabel = nullptr, *EditEditorCommand = nullptr, *EditEditorFolder = nullptr,
            *EditEditorMasks = nullptr;
  QPushButton *BtnEditorCommand = nullptr, *BtnEditorFolder = nullptr;
  QCheckBox *CheckEditorDefault = nullptr, *CheckEditorAllFiles = nullptr;

  // ---- General (page 11).
  QRadioButton *RadioAssistantMouse = nullptr, *RadioAssistantKeyboard = nullptr;
  QPushButton* BtnAssistantFont = nullptr;
  QComboBox* ComboForumTextLayout = nullptr;
  QPushButton* BtnForumTextLayout = nullptr;
  QGroupBox* GroupExplorer = nullptr;
  QCheckBox *CheckExplorerFolder = nullptr, *CheckExplorerFolderRecurse = nullptr, *CheckSendTo = nullptr,
            *CheckSendToRecurse = nullptr;

  // One palette page's controls and the preferences it edits.
  struct TPalettePage;

  QWidget* AddPage(const QString& Title, QWidget* ParentNode = nullptr);
  void BuildFrame();
  void BuildFilesPage();
  void BuildConvertPage();
  void BuildArchivePage();
  void BuildEncodingsPage();
  void BuildOperationsPage();
  void BuildInputBoxesPage();
  void BuildResultsPages();
  void BuildEditorPages();
  // Its three pages: the editor's settings (returned, the parent of the other two), its colours, the external
  // editors.
  QWidget* BuildEditorPage();
  void BuildEditorColoursPage(QWidget* Parent);
  void BuildExternalEditorsPage(QWidget* Parent);
  void BuildGeneralPage();
  void ConnectGeneral();
  void ConnectFormats();
  void ConnectColors();
  void TreeAreaChange();
  void SetHint(QWidget* W, const QString& Hint);
  void HookAssistant();
  void UnhookAssistant();

  void ShowControls();
  void ShowGeneral();
  void ReadGeneral();
  void ShowFormats();
  void ReadFormats();
  void ShowColors();
  void ReadColors();

  // Page 0: the exclusion boxes colour their masks with the parser the regex box chooses.
  void UseExclusionSyntax(bool Regex);
  // Text layouts: the four areas' combos from the working copy's list.
  void FillLayoutCombos();
  void ComboBackupChange();
  void UpdateBackupLocationKind();

  // Text encodings.
  void ListDataFormatsClick(bool Store);
  void StoreDataFormat();
  void ComboDataFormatChange();
  void ComboDataFormatDefaultChange();
  void UpdateMoveButtons(QListWidget* List, QPushButton* Del, QPushButton* Up, QPushButton* Down);
  // Conversion and archives.
  void ListConvertClick(bool Store);
  void StoreConvert();
  void UpdateConvertEnabling();
  void ListArchiveClick(bool Store);
  void StoreArchive();

  // Palettes.
  TPalettePage& Palette(int Index) const { return *palettes_[static_cast<size_t>(Index)]; }
  void FillPalette(TPalettePage& P);
  void PresetClick(TPalettePage& P);
  void CategoryClick(TPalettePage& P);
  void AttributeChange(TPalettePage& P, int Attribute, bool On);
  void RefreshExample(TPalettePage& P);
  void ApplyRegexColorsToParsers();
  // Schemes.
  void ConnectSchemes();
  void ShowSchemes();
  void ReadSchemes();
  void FillSchemeCombo();
  void ComboCSCSChange();
  void RefreshSchemeExample();
  void FillNavigationCombo();
  void ComboFNSChange();
  // External editors.
  void ListEditorsClick(bool Store);
  void StoreEditor();

  // The check boxes and up-downs that show one stored setting each (by its key in section "Prefs"), with the value
  // each was shown with: OK stores only what the user changed, so a value the control cannot show (a count
  // outside its range) stays as it was.
  struct TBoundControl {
    QWidget* Control;
    const char16_t* Key;
    TSettingValue Shown = false;
  };
  void BindControls();
  // The size that shows the largest page without scrolling.
  QSize PagesSize() const;
  void ShowBoundControls();
  void ReadBoundControls();

  TTarvexPrefs& prefs_;
  std::unique_ptr<TTarvexPrefs> working_;
  std::vector<TBoundControl> bound_;
  bool updating_ = false;
  bool assistantHooked_ = false;
  QMetaObject::Connection focusConnection_;
  int shownDataFormat_ = -1, shownEditor_ = -1, shownConvert_ = -1, shownArchive_ = -1;
  TBackupLocationKind backupKind_ = blkNone;
  int formatListFills_ = 0;
  bool fitted_ = false;
  std::vector<std::unique_ptr<TUndoBase>> undos_;
  std::unique_ptr<TSyntaxParserRegex> parserRegex_;
  std::unique_ptr<TSyntaxParserFileMaskWildcard> parserMaskWildcard_;
  std::unique_ptr<TSyntaxParserFileMaskRegex> parserMaskRegex_;
  std::unique_ptr<TSyntaxParserTarvex> parserResults_;
  // The scheme shown in the example (not owned: the installed list keeps its parsers).
  TSyntaxParser* schemeParser_ = nullptr;
  std::array<std::unique_ptr<TPalettePage>, 3> palettes_;
  std::array<QComboBox*, 4> layoutCombos_{};
  // The scheme download dialogs, made on first use.
  QDialog *cscsGet_ = nullptr, *fnsGet_ = nullptr;
};
