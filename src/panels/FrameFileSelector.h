// The file selector panel: the tree of the file system in which the user marks what a run searches (marked,
// unmarked, or left as it is), the path box, the masks, the date and size filters, the search options and the
// commands that clear, refresh, open, save and remember a selection.
//
// The panel owns one thread-safe, watched TTarvexFileSelection and never takes its locks itself. Every tree node
// carries the TFSItem it shows (kItemRole); a node that was never expanded carries one "Dummy" child. Expanding a
// node lists its folder on a thread of its own (one listing at a time, later ones queue); the nodes are then
// added in slices, so the window thread stays responsive on huge folders. Anything that rebuilds the tree or
// walks the items first waits for a running listing.
//
// A link to a folder shows as a node of its own (kLinkRole holds its path) without an item: it is never
// expanded, marked or searched, so a link to an ancestor or to "/" cannot lead a listing or a run astray.
//
// The node's mark symbol is its state index (kStateRole): 5 unmarked, 1 marked (folders without subfolders),
// 2 marked with subfolders, 4 below a folder marked with subfolders, 3 included file or folder holding marks,
// -1 nothing. The item delegate paints it in front of the icon.
//
// What the panel needs of its window goes through TFileSelectorHost. Copy, move, delete, the editors and the
// library register as command slots and their actions stay disabled until they do.
#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "editorservices/VQEditControl.h"
#include "model/TarvexFileSelection.h"
#include "panels/FileSelectorHost.h"
#include "platform/lockrules.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TMemIniFile;
class TStream;
class TTarvexSequenceStep;
class TTarvexXMLWriter;
class TFormImportFileListing;
class TSyntaxParserFileMaskRegex;
class TSyntaxParserFileMaskWildcard;
class TUndoBase;
namespace edsvc {
class THistoryMenu;
class TFileHistoryMenu;
class TFavorites;
class TFormHistoryMenu;
class TFormFavoriteFiles;
}  // namespace edsvc

// Texts the panel shows that other code and tests name.
inline constexpr char16_t kNoFilesIncludedTitle[] = u"No files included in the search";
inline constexpr char16_t kNoFilesIncludedText[] =
    u"Please mark one or more files or folders in the <A HREF=\"FileSelector.Tree\">File Selector</A> to include "
    u"them in the search.  To do so, click on a file or folder in the tree, and then select \"Include File or "
    u"Folder\" from the File Selector menu.";
inline constexpr char16_t kInvalidMaskTitle[] = u"Invalid file mask";
inline constexpr char16_t kUnableToOpenSelectionTitle[] = u"Unable to Open Tarvex File Selection";
inline constexpr char16_t kDummyCaption[] = u"Dummy";
inline constexpr char16_t kNoEditorsAvailable[] = u"No editors available";
// The file name extension of stored selections.
inline constexpr char16_t kSelectionFileExt[] = u".tvf";

// Nodes added per turn of the event loop when a listing is shown: small enough to keep every turn short. A turn
// also ends once it has taken kSliceMs (a busy machine or fresh memory can make nodes much slower to make); it
// looks at the clock after every kNodesPerStep nodes.
inline constexpr int kNodesPerSlice = 2000;
inline constexpr int kNodesPerStep = 250;
inline constexpr int kSliceMs = 15;

class TFrameFileSelector : public QWidget {
 public:
  enum class TView { All, Included, Matched, Folders };
  enum TRole { kItemRole = 0x0100 + 1, kStateRole, kDummyRole, kLinkRole };

  explicit TFrameFileSelector(TFileSelectorHost& Host, QWidget* Parent = nullptr);
  ~TFrameFileSelector() override;

  // Controls, as the panel's form lays them out.
  QTreeWidget* Tree;
  QLabel *LabelGlob, *LabelPath;
  QLineEdit* EditPath;
  QToolButton *BtnHistoryPath, *BtnMinimizeDetails;
  QGroupBox* GroupMasks;
  QCheckBox *CheckMasksGlobal, *CheckMasksRegex;
  QLabel *LabelMasksInclude, *LabelMasksExclude;
  // The mask boxes colour their masks by the mask syntax and keep undo stacks of their own.
  TVQStringEditorControl *EditMasksInclude, *EditMasksExclude;
  TUndoBase *UndoMasksInclude, *UndoMasksExclude;
  std::unique_ptr<TSyntaxParserFileMaskWildcard> SyntaxParserFileMaskWildcard;
  std::unique_ptr<TSyntaxParserFileMaskRegex> SyntaxParserFileMaskRegex;
  QToolButton *BtnHistoryMasksInclude, *BtnHistoryMasksExclude;
  QGroupBox* GroupTimeSpan;
  QComboBox *ComboTimeSpan, *ComboTimeSpanLength;
  QSpinBox* EditTimeSpanLength;
  QDateEdit *DateTimeSpanStart, *DateTimeSpanStop;
  QGroupBox* GroupFileSize;
  QComboBox *ComboFileSize, *ComboFileSizePower;
  QSpinBox *EditFileSizeMin, *EditFileSizeMax;
  QGroupBox* GroupImport;
  QLabel* LabelImport;
  QPushButton* BtnImport;

  QAction *ActionMark, *ActionMarkRecurse, *ActionUnmark, *ActionClearItem, *ActionClearRecurse;
  QAction *ActionShowAll, *ActionShowIncluded, *ActionShowMatched, *ActionShowFolders;
  QAction *ActionMarkResults, *ActionUnmarkResults;
  QAction *ActionEditor, *ActionKelvaro, *ActionDeleteFiles, *ActionCopyFiles, *ActionMoveFiles;
  QAction *ActionSearchArchives, *ActionSearchBinary, *ActionSearchResults;
  QAction *ActionLibrary, *ActionClear, *ActionRefresh, *ActionOpen, *ActionSave, *ActionFavorites;

  edsvc::TFileHistoryMenu* FileHistory;
  edsvc::THistoryMenu *HistoryPath, *HistoryMasksInclude, *HistoryMasksExclude;
  edsvc::TFavorites* Favorites;

  // Commands of later panels. Each action is enabled only while its slot is set (and its own rule allows it).
  // The file operations get the reduced selected items and answer whether they did something.
  std::function<bool(const std::vector<TFSItem*>&Items)> OnDeleteFiles, OnCopyFiles, OnMoveFiles;
  std::function<void(TFSItem&Item)> OnEditor, OnKelvaro;
  std::function<void(TTarvexFileSelection& Selection)> OnAddToLibrary;
  // The external editors of the window for a selected item: each entry's caption and what choosing it does.
  using TEditorEntries = std::vector<std::pair<std::u16string, std::function<void()>>>;
  std::function<TEditorEntries(TFSItem& Item)> OnExternalEditorsFor;
  // File dialogs (tests answer them): the chosen name, or empty for Cancel.
  std::function<std::u16string(const std::u16string&StartName)> OnAskOpenFile, OnAskSaveFile;

  // The selection, once a run has copied it and a run's selection handed back is merged into it.
  TTarvexFileSelection& Selection() {
    WaitForLoan();
    WaitForMerge();
    return *selection_;
  }
  // Takes back the merge of a run's selection, when one goes on (see LoadRunSelection).
  void WaitForMerge() {
    if (mergeThread_.joinable()) MergeDone(mergeSerial_);
  }
  const std::u16string& FileName() const { return fileName_; }
  TView View() const { return view_; }
  bool AutomaticMarks() const { return automaticMarks_; }
  bool DetailsMinimized() const { return detailsMinimized_; }
  // The import dialog, made on first use.
  TFormImportFileListing& ImportForm();

  // The tree and its items.
  void RefreshView(bool SelectMarked);
  QTreeWidgetItem* SelectItem(TFSItem* Item);
  QTreeWidgetItem* NodeOf(const TFSItem* Item) const;
  static TFSItem* ItemOf(const QTreeWidgetItem* Node);
  // The path of a link node, empty for other nodes.
  static std::u16string LinkPathOf(const QTreeWidgetItem* Node);
  // The state index of an item (see the header's notes).
  static int StateIndexOf(TFSItem* Item);
  // The node's caption: name (or drive label and name) and the results suffix.
  std::u16string CaptionOf(TFSItem* Item) const;
  // Whether the view shows the item.
  bool ViewAdmits(TFSItem* Item) const;
  // Waits until no listing or merge runs, every listed node is filled and the run has its copy of the selection.
  void WaitForListing();
  bool ListingBusy() const;
  // Whether a run is still copying the selection (PrepareRun), and the wait for that copy.
  bool LoanOut() const;
  void WaitForLoan();
  std::u16string TooltipOf(TFSItem* Item) const;
  std::u16string LinkTooltipOf(const std::u16string& Path) const;

  // Handing the selection over and taking it back.
  void LoadSelection(TTarvexFileSelection& Source, bool SelectMarked);
  // A finished run's selection with its results marks: merged on a thread of its own (kept alive until then), as
  // it may hold every file of a big tree; the tree is shown again once it is done, and whatever needs the
  // selection meanwhile waits for it as it waits for a listing.
  void LoadRunSelection(std::shared_ptr<TTarvexFileSelection> Source);
  bool PrepareRun(bool RequireMarks);
  TTarvexFileSelection& BeginRun();
  void EndRun();
  void ClearResults();
  void StoreInStep(TTarvexSequenceStep& Step);
  // Includes only Path (with its subfolders); false, with the marks left as they are, when it does not exist.
  bool SelectPath(const std::u16string& Path, bool IncludeSubfolders);
  void RequestFocus();

  // Files and state.
  bool OpenSelectionFile(const std::u16string& FileName);
  bool LoadSelectionFile(const std::u16string& FileName, TStream* Stream);
  void WriteSelectionFile(TStream& Stream, bool Indent);
  void WriteSelection(TTarvexXMLWriter& Writer);
  bool SaveSelectionFile(const std::u16string& FileName);
  void LoadState(TMemIniFile& Ini);
  void SaveState(TMemIniFile& Ini);

  // After the preferences are loaded or changed; ArchivesChanged: the archive settings changed since the last call.
  void ApplyPrefs(bool ArchivesChanged = false);
  // The window's external-editors menu, filled for the selected item each time it opens: the editors for a file,
  // the folder commands for a folder, else (and while no editors are registered) only "No editors available".
  void SetExternalEditors(QMenu* Menu);
  void FillExternalEditors();
  // The organise dialogs of the file history and the favourites, made on first use and kept.
  edsvc::TFormHistoryMenu& HistoryForm();
  edsvc::TFormFavoriteFiles& FavoritesForm();
  void FileHistoryMaintain();
  void FavoritesMaintain();

  // Handlers that tests and the window's menus call.
  void UpdateActions();
  void UpdateDetails();
  void RefreshStateImages(QTreeWidgetItem* Around = nullptr);
  void EditPathChange();
  void ClearTreeSelection();
  // The path box's word that what it holds does not exist (its text in red, a tooltip).
  void ShowPathMissing(bool Missing);
  void MasksChange();
  void CheckMasksGlobalClick();
  void CheckMasksRegexClick();
  void ComboTimeSpanChange();
  void ComboTimeSpanLengthChange();
  void EditTimeSpanLengthChange();
  void DateTimeSpanStartChange();
  void DateTimeSpanStopChange();
  void ComboFileSizeChange();
  void ApplySizeFilter();
  void EditFileSizeExit();
  void BtnImportClick();
  void BtnMinimizeDetailsClick();
  void ArrangeControls();
  void SetView(TView NewView);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  // A folder's children as the view shows them: the items in the order their nodes are added, and the names of
  // its links to folders, each shown before the item at its index (after the last item at the items' count).
  struct TChildren {
    std::u16string FolderPath;  // with its trailing delimiter
    std::vector<TFSItem*> Items;
    std::vector<std::pair<size_t, std::u16string>> Links;
  };
  struct TListingJob {
    TFSFolder* Folder = nullptr;
    TChildren Children;
    size_t Next = 0, NextLink = 0;
    bool Reopen = false;  // the node was closed for the fill and opens again at its end
  };

  void BuildControls();
  // The parts of the controls: the tree with the path row, the mask group, the date and size groups, and the
  // history menus of the path and mask buttons.
  void BuildTreeAndPath(QWidget* Body, QVBoxLayout* Layout);
  QWidget* BuildMaskGroup();
  void BuildDateAndSizeGroups(QVBoxLayout* Details);
  void BuildHistoryMenus();
  void BuildActions();
  void ConnectHandlers();
  // ConnectHandlers' groups: the tree, path and filter controls; the commands; the history and favourites menus.
  void ConnectFilterHandlers();
  void ConnectCommandHandlers();
  void ConnectHistoryHandlers();
  // Tree nodes.
  // A node for the item (caption, mark symbol, icon, placeholder), not yet in the tree.
  QTreeWidgetItem* NewNode(TFSItem* Item);
  QTreeWidgetItem* AddNode(QTreeWidgetItem* Parent, TFSItem* Item);
  void AddDummy(QTreeWidgetItem* Node);
  QTreeWidgetItem* NewLinkNode(const std::u16string& FolderPath, const std::u16string& Name);
  // Appends to Batch the nodes of the children up to item End (exclusive), with the links before them.
  void ChildNodes(const TChildren& Children, size_t& Next, size_t& NextLink, size_t End,
                  QList<QTreeWidgetItem*>& Batch);
  bool NeedsDummy(TFSItem* Item) const;
  void DropChildren(QTreeWidgetItem* Node);
  void ForgetNode(QTreeWidgetItem* Node);
  void UpdateNode(QTreeWidgetItem* Node);
  QIcon IconOf(TFSItem* Item);
  // Expansion: the listing off the window thread and the filling of the node in slices.
  void TreeExpanding(QTreeWidgetItem* Node);
  void StartNextListing();
  void ListingDone(uint64_t Serial);
  void FillSlice();
  TChildren ChildrenInOrder(TFSFolder* Folder) const;
  // Around a merge into the selection: the tree lets go of the items (the current one is remembered by its path),
  // then shows the merged selection.
  std::u16string BeforeMerge();
  void AfterMerge(bool SelectMarked, const std::u16string& Current);
  void MergeDone(uint64_t Serial);
  void ExpandNow(QTreeWidgetItem* Node);
  // Marks.
  std::vector<QTreeWidgetItem*> SelectedNodes() const;  // last selected first
  std::vector<TFSItem*> SelectedItems() const;
  std::vector<TFSItem*> ReducedSelection() const;
  void ApplyMarkMasks(TFSFolder& Folder);
  void AfterMarks();
  void MarkCommand(int Which);
  void FileCommand(const std::function<bool(const std::vector<TFSItem*>&)>& Command);
  void ResultsMarks(bool Mark);
  bool CheckAllMasks();
  void ShowDetailsFor(TFSFolder* Folder);
  // The mask boxes: their texts, a text shown (a new one starts a fresh undo stack), and the parser of the syntax.
  std::u16string MaskText(bool Include) const;
  void ShowMaskText(bool Include, const std::u16string& Text);
  void UseMaskSyntax(bool Regex);
  // Filters.
  void SetFilterControls();
  void UpdateImportSummary();
  void ApplyTimeSpan();
  void RecomputeAndRefresh();
  // Files.
  void ActionOpenExecute();
  void ActionSaveExecute();
  void ActionClearExecute();
  void ActionRefreshExecute();
  std::u16string DialogStartName() const;
  // The file the open or save dialog (or its hook) chose; empty for Cancel.
  std::u16string AskFileName(bool Save);
  void AddToFileHistory(const std::u16string& Name);
  void ReportOpenError(const std::u16string& FileName, const std::exception& Error);
  void OpenFromHistory(const std::u16string& Name, bool FromHistory);

  TFileSelectorHost& host_;
  std::unique_ptr<TTarvexFileSelection> selection_;
  std::vector<std::unique_ptr<TFSWatchThread>> watchers_;
  std::u16string fileName_;
  bool updating_ = false;
  bool automaticMarks_ = false;
  TView view_ = TView::All;
  bool detailsMinimized_ = false;
  std::u16string savedTreeHint_;
  std::vector<std::u16string> failedShares_;  // UNC share prefixes not found
  bool pathMissing_ = false;                  // the path box holds a path that does not exist
  QTreeWidgetItem* hoverNode_ = nullptr;
  std::unordered_map<const TFSItem*, QTreeWidgetItem*> nodes_;
  std::vector<QIcon> icons_;
  std::unordered_map<std::u16string, int> iconIndex_;
  int64_t shownMinSize_ = -1, shownMaxSize_ = -1;  // the size boxes' values as last set or applied
  QScrollArea* scroll_ = nullptr;
  QWidget* details_ = nullptr;
  std::unique_ptr<TFormImportFileListing> importForm_;
  QPointer<edsvc::TFormHistoryMenu> historyForm_;
  QPointer<edsvc::TFormFavoriteFiles> favoritesForm_;
  QPointer<QMenu> externalEditors_;
  bool prefsApplied_ = false, appliedHiddenFiles_ = false;
  std::u16string rootLabel_;  // the label of the file system at "/"
  // The listing thread and what it hands back.
  std::thread listingThread_;
  std::deque<QTreeWidgetItem*> pendingListings_;
  TFSFolder* listingFolder_ = nullptr;
  uint64_t listingSerial_ = 0;  // which listing a queued completion belongs to
  bool syncExpanding_ = false;  // a node is being filled on the window thread
  plat::TMutex globTextLock_;
  std::u16string globText_ TV_GUARDED_BY(globTextLock_);
  std::unique_ptr<TListingJob> fill_;
  bool filling_ = false;
  // The selection lent to a run until the run has copied it (PrepareRun): nothing changes it meanwhile, and a
  // listing asked for waits. Shared with the copying thread, which hands it back.
  struct TRunLoan {
    plat::TMutex Lock;
    std::condition_variable_any Returned;
    bool Out TV_GUARDED_BY(Lock) = false;
  };
  std::shared_ptr<TRunLoan> loan_ = std::make_shared<TRunLoan>();
  // The merge of a run's selection and what it hands back.
  std::thread mergeThread_;
  std::shared_ptr<TTarvexFileSelection> mergeSource_;
  std::u16string mergeCurrent_;
  uint64_t mergeSerial_ = 0;
  bool endRunPending_ = false;  // the run's held-back change notices wait for the merge
  std::exception_ptr mergeError_;
};
