// The action panel: the one current action of the main window, its type and the options of the type, the five
// part editors, the texts put between collected matches, the target and backup rows and the comments. The panel
// owns one TTarvexAction and edits it in place: every control writes its value at once, and the whole action is
// read back into the controls (RefreshFromAction) whenever a loader replaces its content. Loaders never replace
// the object itself; a run works on a copy.
//
// Filling the controls happens under the Updating flag; the change handlers return at once while it is set, so a
// fill never writes back. The path part, delete type and comments boxes store their value regardless.
//
// The controls sit on one content widget inside a scroll area and are placed by ArrangeControls from the shared
// layout measures (no Qt layouts: the rows change with every option and the arithmetic stays cheap).
//
// Files: FrameAction.cpp (controls, refresh, type and option handlers, public operations),
// FrameActionLayout.cpp (what each type shows, the layout, the execute captions), FrameActionTargets.cpp (collect
// texts, target and backup rows), FrameActionFiles.cpp (action files, history, favourites, stored state),
// FrameActionCommands.cpp (run and editing commands, validation, preparing a run).
#pragma once

#include <QVariant>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/TarvexAction.h"
#include "panels/ActionPartHost.h"
#include "windowbase/HistoryBox.h"
#include "windowbase/RunHost.h"
#include "windowbase/TextLayoutCommands.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QUrl;
class TMemIniFile;
class TStream;
class TSyntaxParserPlaceholders;
class TSyntaxParserURL;
class TTarvexFileSelection;
class TTarvexSequenceStep;
class TTarvexXMLWriter;
class TUndoBase;
class TVQCustomEditorControl;
class TVQFileEditorControl;
namespace edsvc {
class ISiblingTools;
class TFileHistoryMenu;
class TFavorites;
class TTextLayoutMenu;
}  // namespace edsvc

namespace panels {

class TFrameActionPart;
class TFrameActionPartFilterFile;
class TFrameActionPartSection;
class TFrameActionPartMain;
class TFrameActionPartExtra;
class TFrameActionPartContext;
struct TActionSiblings;
class TSearchListLibrary;

// Titles and texts the panel shows that other code and tests name.
inline constexpr char16_t kUnableToOpenActionTitle[] = u"Unable to Open Tarvex Action";
inline constexpr char16_t kDescriptionNeededTitle[] = u"Description needed";
inline constexpr char16_t kDescriptionNeededText[] =
    u"Please enter a description for this Tarvex Action into the <A HREF=\"Action.EditComments\">Comments</A> "
    u"field.  This discription will allow you to identify the action in the Tarvex Library at a later time.";
inline constexpr char16_t kActionFileExt[] = u".tva";
inline constexpr char16_t kActionFavoritesKind[] = u"TarvexAction";

// The target encoding list: the source's own format, the plain formats of the save list and the stateful ones.
inline constexpr int kTargetFormatCount = 126;
// The list index of a data format (0 when it is not listed, and for format 0) and the format of a list index.
int TargetFormatIndex(int Format);
int TargetFormatAt(int Index);

// The address a click on a link of the comments opens: web pages and mail only ("mailto:" put in front of a mail
// address without it); anything else gives an invalid address and opens nothing.
QUrl CommentLinkTarget(const std::u16string& Text, bool Mail);

// The captions of the execute and quick-execute commands for an action type and its target type.
std::pair<const char16_t*, const char16_t*> ExecuteCaptions(TActionType Type, TTargetType Target);

// The target types a target type list offers for an action type, in list order (empty: no target row).
const std::vector<TTargetType>& TargetTypeCodes(TActionType Type);

// What the panel needs of the window that docks it. The window implements it; tests fake it.
class TActionPanelHost {
 public:
  virtual ~TActionPanelHost() = default;
  // The assistant panel: an error with its title, or no error any more.
  virtual void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) = 0;
  virtual void ClearAssistantError() = 0;
  // The window's caption names the action file: called after it changes.
  virtual void UpdateCaption() = 0;
  // Shows and activates the panel's dock.
  virtual void ShowActionPanel() = 0;
  // Whether a focus request may move the focus into the panel (its dock is the active one, no bar control has
  // the focus, the focus is not inside the panel already, the window is visible).
  virtual bool MayTakeFocus() = 0;
  // "%s does not seem to exist any longer": true to try again (Retry).
  virtual bool AskRetryMissingFile(const std::u16string& Text) = 0;
  // The preferences in force (null in tests that need none: defaults apply).
  virtual TTarvexPrefs* Prefs() = 0;
  // The run controller's side of the window; null before there is a window.
  virtual wb::IRunHost* Runs() = 0;
  // Hands the validated action to the run controller, which takes a copy prepared for the run.
  virtual void SetRunAction(const TTarvexAction& Action) { (void)Action; }
  // The file selector's part of an action file: the whole "fileselection" element, written before the action
  // (nothing without a file selector), and the selection of an opened file.
  virtual void WriteFileSelection(TTarvexXMLWriter& Writer) { (void)Writer; }
  virtual void LoadFileSelection(TTarvexFileSelection& Selection) { (void)Selection; }
  // Adds a copy of the action to the library; false while there is no library panel.
  virtual bool AddToLibrary(const TTarvexAction& Action) {
    (void)Action;
    return false;
  }
  // The other panels that follow the text layout preference apply their preferences again.
  virtual void TextLayoutChanged() {}
};

class TFrameAction : public QWidget, public TActionPartHost {
 public:
  explicit TFrameAction(TActionPanelHost& Host, QWidget* Parent = nullptr);
  ~TFrameAction() override;

  // ---- The action and its loaders.
  TTarvexAction& Action() { return *action_; }
  // Assigns into the panel's action (the object stays), refreshes, and shows the panel when ShowPanel is set.
  void LoadAction(const TTarvexAction& Source, bool ShowPanel);
  // The same with only the main part's terms and options.
  void LoadActionPart(const TTarvexActionPart& Source, bool ShowPanel);
  void StoreInStep(TTarvexSequenceStep& Step);
  const std::u16string& ActionFileName() const { return fileName_; }

  // ---- TActionPartHost.
  void ArrangeControls() override;
  void RefreshFromAction() override;
  void RefreshSyntaxColoring() override;
  void SetHexMode(bool Hex) override;
  void SyncInvertResults() override;
  const TActionLayoutMetrics& ActionLayoutMetrics() const override;
  TTarvexPrefs* Prefs() const override { return host_.Prefs(); }

  // ---- What the window and other panels call.
  void ApplyPrefs();
  void UpdateExecuteCaptions();
  // Validates, hands the action to the run controller, adds the terms and the visible locations to their
  // histories. False when the action is not valid (the error is shown).
  bool PrepareRun();
  bool ValidateAction();
  // Selects term ItemIndex of part 0 file filter, 1 sectioning, 3 extra, 4 context, any other main.
  void SelectInvalidTerm(int PartIndex, int ItemIndex);
  // The same with a compile error's part code: 2 file filter, 3-4 sectioning, 5-6 extra, 7-8 context, else main.
  void SelectFaultyTerm(int PartCode, int ItemIndex);
  // The part whose editor holds the focus; the main part (the action) for AllowDefault, else null.
  TTarvexActionPart* FocusedPart(bool AllowDefault);
  void RequestFocus();
  void SetLargeIcons(bool Large);
  // The editing popup menu on the search and replacement boxes of the five editors and the collect-text box.
  void AddPopupMenuLinks(QMenu* Menu);

  // ---- Collect texts, target and backup rows.
  void FillTargetTypes();
  void SelectTargetType(const std::vector<TTargetType>& Codes, int LastIndex);
  void ReadTargetType();
  void UpdateTargetLocation(bool Store);
  void UpdateBackupLocation(bool Store);
  void FillCollectTextList();
  void ShowCollectText();
  void UpdateCollectEditorMode();
  // Whether the collect-text box edits the byte strings (a hexadecimal main part outside find files and by name).
  bool CollectBytesMode() const;
  int SelectedSlot() const { return selectedSlot_; }
  // The current location kinds (0 none) and the history lists per kind (index = kind - 1).
  int TargetKind() const { return targetKind_; }
  int BackupKind() const { return backupKind_; }
  wb::THistoryList& TargetHistory(int Kind) { return targetHistory_[static_cast<size_t>(Kind - 1)]; }
  wb::THistoryList& BackupHistory(int Kind) { return backupHistory_[static_cast<size_t>(Kind - 1)]; }
  bool LastTargetWasNone() const { return lastTargetWasNone_; }

  // ---- Files and state.
  bool OpenActionFile(const std::u16string& FileName, TStream* Stream);
  bool ReopenActionFile(const std::u16string& FileName);
  void SaveActionFile(TStream& Stream);
  // Writes the action file through the safe writer (the old file stays whole when writing fails).
  void SaveActionFileAs(const std::u16string& FileName);
  void LoadState(TMemIniFile& Ini);
  void SaveState(TMemIniFile& Ini);
  // File dialogs (tests answer them): the chosen name, or empty for Cancel.
  std::function<std::u16string(const std::u16string&StartName)> OnAskOpenFile, OnAskSaveFile, OnAskInsertFile;
  // The location buttons' dialogs (tests answer them): the chosen location, or empty for Cancel. Kind is the
  // location kind; Start the current location.
  std::function<std::u16string(int Kind, bool Target, const std::u16string& Start)> OnAskLocation;

  // ---- Handlers (public for the window's menus and for tests).
  void ComboActionTypeChange();
  void ActionOpenExecute();
  void ActionSaveExecute();
  void ActionLibraryExecute();
  void ActionClearExecute();
  void ActionPasteEscapedExecute();
  void ActionInsertFileExecute();
  void ActionToggleRTLExecute();
  // Sets every command's enabled (and ticked) state, as the idle update does.
  void UpdateActions();

  // ---- Controls, by row.
  QScrollArea* Scroll = nullptr;
  QWidget* Content = nullptr;
  QLabel *LabelActionType = nullptr, *LabelPathPart = nullptr, *LabelDeleteType = nullptr;
  QComboBox *ComboActionType = nullptr, *ComboPathPart = nullptr, *ComboDeleteType = nullptr;
  QCheckBox *CheckInvertResults = nullptr, *CheckFindAll = nullptr, *CheckGroupSameMatches = nullptr,
            *CheckGroupFiles = nullptr;
  QLabel *LabelCollectSort = nullptr, *LabelCollectMinimum = nullptr;
  QComboBox* ComboCollectSort = nullptr;
  QSpinBox* EditCollectMinimum = nullptr;  // the edit and its up-down arrows are one control
  QFrame* BevelBase = nullptr;
  TFrameActionPartFilterFile* FrameFilterFile = nullptr;
  TFrameActionPartSection* FrameSection = nullptr;
  TFrameActionPartMain* FrameMain = nullptr;
  TFrameActionPartExtra* FrameExtra = nullptr;
  TFrameActionPartContext* FrameContext = nullptr;
  QLabel* LabelCollectBetweenType = nullptr;
  QComboBox* ComboCollectBetweenType = nullptr;
  QCheckBox* CheckCollectHeaderFooter = nullptr;
  QListWidget* ListCollectBetween = nullptr;
  TVQFileEditorControl* EditCollectBetween = nullptr;
  QFrame* BevelCollectBetween = nullptr;
  QLabel *LabelTargetType = nullptr, *LabelTargetDest = nullptr, *LabelTargetLocation = nullptr;
  QComboBox *ComboTargetType = nullptr, *ComboTargetDest = nullptr;
  wb::THistoryComboBox* ComboTargetLocation = nullptr;
  QToolButton* BtnTargetLocation = nullptr;
  QLabel *LabelTargetFormat = nullptr, *LabelTargetLineBreakStyle = nullptr, *LabelTargetOrder = nullptr;
  QComboBox *ComboTargetFormat = nullptr, *ComboTargetLineBreakStyle = nullptr, *ComboTargetOrder = nullptr;
  QLabel *LabelBackupType = nullptr, *LabelBackupDest = nullptr, *LabelBackupLocation = nullptr;
  QComboBox *ComboBackupType = nullptr, *ComboBackupDest = nullptr;
  wb::THistoryComboBox* ComboBackupLocation = nullptr;
  QToolButton* BtnBackupLocation = nullptr;
  QFrame* BevelTargets = nullptr;
  QLabel* LabelComments = nullptr;
  TVQFileEditorControl* EditComments = nullptr;
  TUndoBase *UndoComments = nullptr, *UndoCollectBetween = nullptr;

  // ---- Commands.
  QAction *ActionPreview = nullptr, *ActionExecute = nullptr, *ActionQuickExecute = nullptr, *ActionAbort = nullptr,
          *ActionPause = nullptr, *ActionResume = nullptr, *ActionClear = nullptr, *ActionOpen = nullptr,
          *ActionSave = nullptr, *ActionFavorites = nullptr, *ActionLibrary = nullptr, *ActionUndo = nullptr,
          *ActionRedo = nullptr, *ActionCut = nullptr, *ActionCopy = nullptr, *ActionPaste = nullptr,
          *ActionSelectAll = nullptr, *ActionPasteEscaped = nullptr, *ActionInsertFile = nullptr,
          *ActionToggleRTL = nullptr;
  edsvc::TFileHistoryMenu* FileHistory = nullptr;
  edsvc::TFavorites* Favorites = nullptr;
  edsvc::TTextLayoutMenu* TextLayoutMenu = nullptr;
  QMenu* TextLayoutPopup = nullptr;

  bool Updating = false;
  // The five editors in part order: file filter, sectioning, main, extra, context.
  std::array<TFrameActionPart*, 5> Editors() const;
  // Which editors the action's type and options show (same order).
  std::array<bool, 5> EditorsShown() const;
  // The library whose stored term lists the editors' search lists offer.
  void SetSearchListLibrary(TSearchListLibrary* Library);

  // ---- Sibling tools (FrameActionSiblings.cpp): the focused part to the regex editing tool or the generator.
  QAction *ActionMirelo = nullptr, *ActionSondrix = nullptr;
  // The automation the tools are reached through (by default the platform's: not installed).
  void SetSiblingTools(std::shared_ptr<edsvc::ISiblingTools> Tools);
  void ActionMireloExecute();
  void ActionSondrixExecute();

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  // New controls on the content widget, named for tests and style sheets.
  QLabel* NewLabel(const char* Name, const QString& Text);
  QComboBox* NewCombo(const char* Name, const QStringList& Items);
  QFrame* NewBevel(const char* Name);
  void BuildControls();
  void BuildTargetControls();
  void BuildCommands();
  void BuildRunCommands();
  void ConnectHandlers();
  void ConnectTargetHandlers();
  void ConnectFileHandlers();
  void FillMetrics();
  void UpdatePathPartCaption();
  // The rows above the part editors; returns the running top below BevelBase.
  int ArrangeTypeRows(int Top);
  // Which groups of rows below the part editors the action shows.
  struct TLowerRows {
    bool Collect = false;  // the collect rows and the target format row
    bool SlotBox = false;  // the box of texts between collected matches
    bool Target = false, Backup = false;
  };
  TLowerRows LowerRowsShown() const;
  // The height of all but the stretchable boxes, and (in Boxes) how many of those share the rest.
  int FixedHeight(const TLowerRows& Rows, int& Boxes) const;
  // The list of slots beside the box of texts between collected matches (more than one slot to choose).
  bool CollectListShown(const TLowerRows& Rows) const;
  // The rows below the part editors from the running top Y; each returns the running top below its rows.
  int ArrangeCollectRows(int Y, int Stretch, const TLowerRows& Rows);
  int ArrangeTargetRows(int Y, const TLowerRows& Rows);
  // The widths of the rows that span the content, for a content width of Client.
  void ArrangeWidths(int Client, int Stretch, bool CollectList);
  void ReportOpenError(const std::u16string& FileName, const std::exception& Error);
  std::u16string DialogStartName() const;
  std::u16string AskFileName(bool Save);
  void LocationButtonClick(bool Target);
  void ComboTargetTypeChange();
  void ComboBackupTypeChange();
  void EditCollectBetweenDataChanged();
  TVQCustomEditorControl* FocusedEditor() const;
  TFrameActionPart* EditorOfFocus() const;
  void ApplyTextLayout();
  // The search boxes' text layouts in the preferences.
  wb::TTextLayoutArea LayoutArea();
  bool ActionsCollectTexts() const;
  bool DestinationShown() const;
  bool BackupShown() const;
  // Sibling tools
  void BuildSiblingCommands();
  void UpdateSiblingCommands();
  TActionSiblings& Siblings();
  TFrameActionPart* SiblingEditor();
  void RunSiblingGuarded(const std::function<void()>& Handler);
  void MireloFinished(const QVariantList& Action);
  void SondrixFinished(const std::u16string& Regex, const std::u16string& Replacement, const QVariantList& Options,
                       const std::u16string& Formula);
  std::unique_ptr<TActionSiblings> siblings_;

  TActionPanelHost& host_;
  std::unique_ptr<TTarvexAction> action_;
  std::unique_ptr<TSyntaxParserPlaceholders> syntaxParserCollectBetween_;
  std::unique_ptr<TSyntaxParserURL> syntaxParserURL_;
  std::u16string fileName_;
  bool lastTargetWasNone_ = false;
  bool arrangedOnce_ = false;
  QStringList slotCaptions_;
  int selectedSlot_ = 0;
  int targetKind_ = 0, backupKind_ = 0;
  std::array<wb::THistoryList, 4> targetHistory_, backupHistory_;
  std::array<QString, 4> lastTarget_, lastBackup_;
};

}  // namespace panels
