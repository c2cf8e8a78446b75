// The library panel: one library file of stored file selections, actions, sets of search terms and sequences,
// each with the date it was added and a comment. The user finds items by searching comments and descriptions,
// uses an item (it goes into the panel that edits its kind), and adds what the other panels hold.
//
// The standard library that ships with the program (the program's path with ".tvl") can be used but never
// changed: every change shows the standard-library error and the comments are read-only.
//
// A library changed here is saved only when the user says so: before another library replaces it or the window
// closes, the panel asks. A file changed on disk by another instance is read again when the window becomes active
// or the panel is shown; with unsaved changes here the user chooses first.
//
// Files: FrameLibrary.cpp (controls, list, search, adding and using items), FrameLibraryFiles.cpp (open, save,
// reload, history, favourites, state).
#pragma once

#include <QIcon>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/TarvexLibrary.h"
#include "windowbase/PanelExchange.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TMemIniFile;
class TStream;
class TSyntaxParserMatches;
class TSyntaxParserOverlay;
class TSyntaxParserURL;
class TUndoBase;
class TVQStringEditorControl;
namespace edsvc {
class TFileHistoryMenu;
class TFavorites;
}  // namespace edsvc

namespace panels {

inline constexpr char16_t kUnableToOpenLibraryTitle[] = u"Unable to Open Tarvex Library";
inline constexpr char16_t kStandardLibraryTitle[] = u"Standard Tarvex Library";
inline constexpr char16_t kStandardLibraryText[] =
    u"You cannot modify the standard Tarvex library that is included with Tarvex.  This library will be updated "
    u"automatically when you install newer versions of Tarvex, which would overwrite any changes you made."
    u"<BR><BR>To create your own library based on the standard library, first save the library under a new name.  "
    u"Then you can modify it as you want.";
inline constexpr char16_t kLibraryFileExt[] = u".tvl";
inline constexpr char16_t kLibraryFavoritesKind[] = u"TarvexLibrary";

// The standard library's file: the program's own path with ".tvl".
std::u16string StandardLibraryFileName();

// The list's columns.
enum TLibraryColumn { lcName = 0, lcAdded = 1 };
// The image of an item's kind in the program's shared image list.
int LibraryItemImage(const TTarvexLibraryItem& Item);

class TFrameLibrary : public QWidget {
 public:
  explicit TFrameLibrary(wb::IPanelExchange& Host, QWidget* Parent = nullptr);
  ~TFrameLibrary() override;

  TTarvexLibrary& Library() { return *library_; }
  const std::u16string& FileName() const { return fileName_; }
  bool IsStandard() const { return standard_; }
  bool Modified() const { return modified_; }
  bool HasItems() const { return !library_->Items.empty(); }

  // ---- What other panels add (each copies what it is given).
  void AddAction(const TTarvexAction& Action);
  void AddActionPart(const TTarvexActionPart& Part);
  void AddFileSelection(TTarvexFileSelection& Selection);
  void AddSequence(const TTarvexSequence& Sequence);
  // The selected item's stored search terms, else its action's main part; null when no row is selected or the
  // item holds neither.
  const TTarvexActionPart* SelectedPart() const;

  // ---- The list.
  int RowCount() const;
  int SelectedRow() const;  // -1: none
  void SelectRow(int Row);
  // The item shown in row Row (display order).
  TTarvexLibraryItem* RowItem(int Row) const;
  QString RowCaption(int Row) const;
  bool SortByDate() const { return sortByDate_; }
  bool SortDescending() const { return sortDescending_; }
  // As a click on the column's header.
  void ColumnClick(int Column);

  // ---- Searching.
  // The window's library search box changed: the comments colour the text's matches.
  void SetSearchText(const std::u16string& Text);
  const std::u16string& SearchText() const { return searchText_; }
  // Called before a search command runs (the window moves the text to the top of its search history).
  std::function<void()> OnBeforeSearch;
  // Selects the next (previous) row whose comments or description hold the search text, wrapping round; false
  // when none does.
  bool SearchForward();
  bool SearchBackward();

  // ---- Files.
  bool OpenLibraryFile(const std::u16string& FileName);
  // Reads the file (Quiet: no messages, the panel is not shown); false keeps the library that was open.
  bool LoadLibraryFile(const std::u16string& FileName, bool Quiet);
  // Written through the safe writer; the name becomes the library's. False after an error (shown).
  bool SaveLibraryFile(const std::u16string& FileName);
  // Reads the file again when it changed on disk since it was loaded (asking first over unsaved changes).
  void ReloadIfChanged();
  // Unsaved changes: asks to save them. False when the user cancels (or a save failed): keep everything.
  bool CanClose();
  void LoadState(TMemIniFile& Ini);
  void SaveState(TMemIniFile& Ini);
  void ApplyPrefs();
  // File dialogs (tests answer them): the chosen name, or empty for Cancel.
  std::function<std::u16string(const std::u16string&StartName)> OnAskOpenFile, OnAskSaveFile;

  // ---- Commands and handlers (public for the window's menus and for tests).
  void ActionUseExecute();
  void ActionSequenceExecute();
  void ActionDeleteExecute();
  void ActionNewExecute();
  void ActionOpenExecute();
  void ActionSaveExecute();
  void ActionSaveAsExecute();
  void UpdateActions();
  void RequestFocus();

  QAction *ActionUse = nullptr, *ActionSequence = nullptr, *ActionDelete = nullptr, *ActionSearchForward = nullptr,
          *ActionSearchBackward = nullptr, *ActionNew = nullptr, *ActionOpen = nullptr, *ActionSave = nullptr,
          *ActionSaveAs = nullptr, *ActionFavorites = nullptr;
  edsvc::TFileHistoryMenu* FileHistory = nullptr;
  edsvc::TFavorites* Favorites = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  // The controls carry their names as object names: tests find them by those.
  QTreeWidget* List = nullptr;
  QSplitter *SplitterComments = nullptr, *SplitterDetails = nullptr;
  QWidget* PanelDetails = nullptr;
  QLabel *LabelComments = nullptr, *LabelDetails = nullptr;
  TVQStringEditorControl *EditComments = nullptr, *EditDetails = nullptr;
  TUndoBase* UndoComments = nullptr;
  QMenu* PopupMenu = nullptr;

  void BuildControls();
  void BuildCommands();
  void ConnectFileHandlers();
  // False (and the error shown) in the standard library.
  bool MayChange();
  void SetModified();
  void AppendItem(std::unique_ptr<TTarvexLibraryItem> Item);
  QTreeWidgetItem* NewRow(TTarvexLibraryItem& Item) const;
  void WriteRow(QTreeWidgetItem& Row, const TTarvexLibraryItem& Item) const;
  void RebuildList();
  void SortList();
  void ListSelectItem();
  void EditCommentsDataChanged();
  void ApplyCommentColouring();
  // The lowercased comments and description of an item, kept until the item changes.
  const std::u16string& SearchableText(const TTarvexLibraryItem& Item);
  bool RowMatches(int Row, const std::u16string& Lowered);
  void ReportLoadError(const std::u16string& FileName, const std::u16string& Text);
  void ReplaceLibrary(std::unique_ptr<TTarvexLibrary> Library, const std::u16string& FileName);
  // The library was read from or written to FileName: unmodified, dated, and named after it.
  void FileInSync(const std::u16string& FileName);
  std::u16string DialogStartName() const;
  std::u16string AskFileName(bool Save);

  wb::IPanelExchange& host_;
  std::unique_ptr<TTarvexLibrary> library_;
  std::u16string fileName_;
  bool standard_ = false;
  TDateTime fileDate_ = 0;
  bool modified_ = false;
  bool sortByDate_ = false, sortDescending_ = false;
  std::u16string searchText_;
  bool updating_ = false;
  std::array<QIcon, 4> kindIcons_;  // file selection, action, search terms, sequence
  bool sized_ = false;              // the splitters took their first sizes
  std::unique_ptr<TSyntaxParserURL> syntaxParserURL_;
  std::unique_ptr<TSyntaxParserMatches> syntaxParserMatches_;
  std::unique_ptr<TSyntaxParserOverlay> syntaxParserOverlay_;
  std::unordered_map<const TTarvexLibraryItem*, std::u16string> searchable_;
};

}  // namespace panels
