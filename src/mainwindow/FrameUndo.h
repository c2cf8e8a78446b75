// The undo panel: the actions of the attached undo history (date, undo status, description), the selected one's
// text below them, and the commands undo, delete backup files, forget, clean, use and select another history.
// It owns the window's undo client and hands it the undo action of every run and file operation; when the
// manager cannot take one, the user saves it to a history file of their own.
//
// The commands are enabled only while the client is idle, so no request goes out while another is outstanding
// (except the quiet requests of one command, which end with one ordinary request). Until the history that
// answers an undo or a deletion of backups arrives, the actions concerned say so when shown.
//
// What lies beyond the panel (loading an action into the action, sequence and file selector panels, opening a
// file in the editor panel) goes through TFrameUndoHost; the dialogs go through hooks that tests replace.
#pragma once

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/SyntaxParserUndo.h"
#include "mainwindow/UndoEditor.h"
#include "mainwindow/UndoWindowClient.h"

class QAction;
class QMenu;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TMemIniFile;
class TTarvexPrefs;

// What the undo panel asks of the rest of the window.
class TFrameUndoHost {
 public:
  virtual ~TFrameUndoHost() = default;
  // Loads the action or sequence that Action carries, and its file selection, into their panels.
  virtual void UseAction(const TUndoAction& Action) = 0;
  // Opens Path in the editor panel; true when it did (the editor then has the focus).
  virtual bool OpenInEditor(const std::u16string& Path) = 0;
  // The folder open and save dialogs start in when no file is named (empty: the dialog's choice).
  virtual std::u16string DocumentsFolder() { return {}; }
};

// Texts of the panel's messages.
inline constexpr char16_t kUndoConnectFailed[] =
    u"Unable to connect to the undo manager.  Try closing all Tarvex instances and then restart Tarvex.\r\n\r\n"
    u"If this problem persist, and you do not get any error messages other than this one, try deleting your Tarvex "
    u"Undo Histroy file.  It may have become excessively large.  It is saved in your \"";
inline constexpr char16_t kUndoConnectFailedEnd[] = u"\" folder by default.";
inline constexpr char16_t kUndoFileRequired[] =
    u"An undo history file is required for Tarvex to be able to execute actions and store undo information.  Please "
    u"retry loading the file, or select a new file to save the undo history to.";
inline constexpr char16_t kUndoCouldNotAdd[] =
    u"The undo manager could not add the action to the undo history.  Possibly an older version of the undo manager "
    u"is active.  Try reinstalling Tarvex to make sure the undo manager is up to date.\r\n\r\nPlease select a new undo "
    u"history file that Tarvex can save this action to directly.";
inline constexpr char16_t kUndoTakingLong[] =
    u"The undo manager is taking a long time to become ready to add the action to the undo history.\r\n\r\nIf you've "
    u"just told the undo manager to undo or delete the backup file of an action, click the Retry button to wait a "
    u"little longer.\r\n\r\nIf not, click the Save button to select a new undo history file that Tarvex can save this "
    u"action to directly.";

// An operation that waited for the manager was given up because the manager reported an error meanwhile (the
// user has seen that error already).
class EUndoWaitAbandoned : public Exception {
 public:
  EUndoWaitAbandoned() : Exception(u"") {}
};

class TFrameUndo : public QWidget {
 public:
  // Results of the two message dialogs.
  enum TAnswer { aCancel = 0, aChooseFile = 1, aRetryFile = 2, aRetryWait = 3 };

  TFrameUndo(plat::TEventLoop& Loop, TFrameUndoHost& Host, QWidget* Parent = nullptr);
  // Frees the client, which leaves the manager.
  ~TFrameUndo() override;
  // The one undo panel of the program (null when none exists).
  static TFrameUndo* Instance();

  // The manager's start options of the client made next (tests point them at the build's programs).
  TUndoManagerClient::TOptions ClientOptions;
  // The longest the panel waits for the manager at a time.
  std::chrono::milliseconds WaitTimeout = TUndoWindowClient::kWaitTimeout;

  // ---- Controls and commands.
  QTreeWidget* List = nullptr;
  QSplitter* Splitter = nullptr;
  TTarvexUndoEditor* View = nullptr;
  QMenu* PopupMenu = nullptr;
  QAction *ActionSelect = nullptr, *ActionUndo = nullptr, *ActionUse = nullptr, *ActionClean = nullptr,
          *ActionWipe = nullptr, *ActionDelete = nullptr;
  QList<QAction*> Commands() const;

  // ---- Dialog hooks (defaults: the real dialogs).
  // The error dialog: ChangePending shows the failure dialog with its retry button. Returns a TAnswer.
  std::function<int(const std::u16string& Text, bool ChangePending)> AskUndoError;
  // The failure dialog of a new action (RetryShown: the retry button is offered). Returns a TAnswer.
  std::function<int(const std::u16string& Text, bool RetryShown)> AskUndoFail;
  // The open and save dialogs for history files: Name in, the chosen file out; false when cancelled.
  std::function<bool(std::u16string& Name)> ChooseOpenFile;
  std::function<bool(std::u16string& Name)> ChooseSaveFile;
  // Shows an error of writing a file.
  std::function<void(const std::u16string& Text)> ShowWriteError;

  // ---- Operations of the window and other panels.
  // Makes the client when there is none; with Wait, waits for its first history. Raises Exception with the
  // connection message when none came in time, EUndoWaitAbandoned when the manager reported an error meanwhile.
  void EnsureClient(bool Wait);
  void LoadSettings(const TMemIniFile& Ini);
  void SaveSettings(TMemIniFile& Ini) const;
  void NotifyPrefsChanged();
  bool PollHistory();
  void OpenHistoryFile(const std::u16string& FileName);
  // Hands a run's action to the manager; when it cannot take it the user saves it, and the save dialog comes
  // back until the action is saved.
  void SubmitAction(std::unique_ptr<TUndoAction> Action);
  // The callback of file operations and the editor: one attempt, one save dialog when the manager refuses.
  void SubmitActionOnce(std::unique_ptr<TUndoAction> Action);
  void ApplyPrefs(TTarvexPrefs& Prefs);
  // The docking panel became active: the list takes the focus unless it is inside the panel already.
  void FocusPanel();

  // ---- State (tests and the window read it).
  TUndoWindowClient* Client() const { return client_.get(); }
  bool Connected() const { return connected_; }
  const std::vector<int32_t>& UndoingIds() const { return undoingIds_; }
  const std::vector<int32_t>& DeletingIds() const { return deletingIds_; }
  const std::u16string& HistoryFile() const { return historyFile_; }
  int32_t ShownActionId() const { return shownActionId_; }
  // Enables and disables the commands for the state now.
  void UpdateActions();

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void CreateCommands();
  void HistoryArrived();
  void ClientError(const std::u16string& Text, std::u16string& PendingFile, bool ChangePending);
  void FillList();
  void ShowSelected();
  void SelectionChanged();
  const TUndoAction* ActionOf(const QTreeWidgetItem* Item) const;
  const TUndoAction* CurrentAction() const;
  bool ChooseHistoryFile(std::u16string& Name);
  // Saves Bytes with the save dialog; without OneAttempt until it is saved.
  void SaveStream(const std::string& Bytes, bool OneAttempt);
  void UndoOrWipe(bool Wipe);
  void Forget();
  void Clean();
  void SelectHistory();
  void Use();
  bool CanUndoSelected() const;

  plat::TEventLoop& loop_;
  TFrameUndoHost& host_;
  std::unique_ptr<TUndoWindowClient> client_;
  bool connected_ = false;
  bool errorShown_ = false;
  std::vector<int32_t> undoingIds_, deletingIds_;
  bool selecting_ = false;
  bool updating_ = false;
  bool splitterMoved_ = false;
  std::u16string historyFile_;
  TSyntaxParserUndo parser_;
  int32_t shownActionId_ = 0;
  std::u16string docsFolder_;
  bool useDocsFolder_ = false;
};
