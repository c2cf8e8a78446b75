// The external editors menu: the drop-down of the editor commands of the file selector and of the results panel
// (one menu each; the editor panel shares the results panel's).
//
// For one file it lists the editors of the preferences whose masks take the file, the desktop's default
// application for the file's type (and its edit action when the application names one), the maker's text editor,
// the file manager and the editor panel; with results, the editors marked "AllFiles" on every matched or every
// target file. For a folder it lists the file manager and the text editor. Programs are started with an argument
// vector built from the editor's command line (ExternalEditorLaunch.h), never through a shell; a start that fails
// is explained in the assistant ("Unable to Run %s"). One editor on many files starts at most ten processes at a
// time, driven by a timer so the window never waits for them. Files inside archives are handed over as private
// copies, deleted when the menu goes. The maker's text editor does not exist on this system: its commands show
// its information instead.
#pragma once

#include <QIcon>
#include <QMenu>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mainwindow/ExternalEditorLaunch.h"
#include "mainwindow/PopupExternalEditorsDesktop.h"

class QTimer;
class TFSItem;
class TResultsContext;
class TResultsMatch;
class TTarvexEditorPrefs;
class TTarvexResults;

inline constexpr char16_t kUnableToRunTitle[] = u"Unable to Run %s";
inline constexpr char16_t kTextEditorName[] = u"Kelvaro Pro";

// The commands: 0 ... n-1 start editor n on the file, kTagMatchedFiles + n and kTagTargetFiles + n start it on
// every matched or target file of the results; the others are below.
inline constexpr int kTagMatchedFiles = 0x10000;
inline constexpr int kTagTargetFiles = 0x20000;
enum TExternalEditorCommand : int {
  eecEditorPanel = -1,
  eecTextEditor = -2,
  eecTextEditorMatched = -3,
  eecTextEditorTargets = -4,
  eecOpenProgram = -5,
  eecEditProgram = -6,
  eecExploreFolder = -7,
  eecTextEditorFolder = -8,
};

// How often a batch's worker looks for ended editors, and how often the window reaps the programs it started.
inline constexpr int kBatchPollMs = 50;
inline constexpr int kReapPollMs = 1000;

// Files inside archives handed to programs: each member is extracted once into a private folder (0700) of its
// own, under its own name so the program shows it, and deleted with that folder when the owner goes.
class TMemberCopies {
 public:
  TMemberCopies() = default;
  ~TMemberCopies();
  TMemberCopies(const TMemberCopies&) = delete;
  TMemberCopies& operator=(const TMemberCopies&) = delete;

  // Path itself when it lies on disk; for "archive::member" its copy (the recorded one while it exists). Empty,
  // with the reason in Error, when the archive or the member is missing or cannot be extracted.
  std::u16string CopyOf(const std::u16string& Path, std::u16string& Error);
  size_t Count() const { return copies_.size(); }

 private:
  struct TCopy {
    std::u16string File, Folder;
  };
  static void Remove(const TCopy& Copy);
  std::map<std::u16string, TCopy> copies_;
};

class TPopupExternalEditors : public QMenu {
 public:
  using TEditors = std::vector<std::unique_ptr<TTarvexEditorPrefs>>;
  struct TCommand {
    int Tag = 0;
    std::u16string Caption;  // with its hot-key marker
    std::u16string Hint;     // "caption|long hint"
    QIcon Icon;
    bool BeginGroup = false;
  };
  // What the desktop offers; tests set their own.
  struct TDesktopHooks {
    std::function<TDesktopApp(const std::u16string& Path)> DefaultApp = DefaultApplicationForFile;
    // False when no file manager answers; Failed when one answered but could not show the path.
    std::function<bool(const std::u16string& Path, bool IsFolder, std::function<void()> Failed)> ShowInFileManager =
        ::ShowInFileManager;
    std::function<void(const std::u16string& Path)> Open = OpenWithDesktopOpener;
  };

  explicit TPopupExternalEditors(QWidget* Parent = nullptr);
  ~TPopupExternalEditors() override;
  TPopupExternalEditors(const TPopupExternalEditors&) = delete;
  TPopupExternalEditors& operator=(const TPopupExternalEditors&) = delete;

  // ---- What the window sets.
  // The editor definitions of the preferences; none while unset.
  std::function<const TEditors*()> Editors;
  // The assistant: a start that failed.
  std::function<void(const std::u16string& Title, const std::u16string& Text)> OnShowError;
  // The information about the maker's text editor, which is not installed; default: a message box.
  std::function<void()> OnShowEditorAdvert;
  // The editor panel opens Path (with its item and results when known); the menu offers no panel item while unset.
  std::function<void(const std::u16string& Path, TFSItem* Item, TTarvexResults* Results)> OnEditInPanel;
  // Starts a program and answers its process id; raises plat::EProcessError. Default: plat::SpawnProcess in the
  // launch's working folder. A batch calls it on its worker thread.
  std::function<pid_t(const TEditorLaunch& Launch)> Spawn;
  TDesktopHooks Desktop;

  // ---- Building. Each empties the menu first.
  // The menu for a file item (or, inside a zipped document, for the document), with the results shown and the
  // match's range in the file when there is one.
  void BuildForFile(TFSItem* Item, TTarvexResults* Results, int64_t Start, int64_t Stop);
  // The same for a file the menu knows by its path only.
  void BuildForPath(const std::u16string& Path, TTarvexResults* Results, int64_t Start, int64_t Stop);
  // The menu for a folder or an archive.
  void BuildForFolder(TFSItem* Item);
  void ShowNoEditors();
  const std::vector<TCommand>& Commands() const { return commands_; }
  // The menu's item of a command; null when the menu has none.
  QAction* ActionOf(int Tag) const;
  void Run(int Tag);

  // ---- The location that the position placeholders give.
  void SetMatch(const TResultsMatch& Match);
  void SetContext(const TResultsContext& Context);
  void ClearMatch();
  const TEditorPosition& Position() const { return position_; }
  const std::u16string& FilePath() const { return filePath_; }
  const std::u16string& FolderPath() const { return folderPath_; }

  // ---- Commands of the panels.
  // Starts the editor marked as default whose masks take the file, else the first default one without masks;
  // false when neither exists (the caller opens the file in the editor panel).
  bool OpenWithDefaultEditor(const std::u16string& FileName, TFSItem* Item, TTarvexResults* Results, int64_t Start,
                             int64_t Stop);
  // Starts the first editor whose masks take the file; false when none does.
  bool OpenWithFirstEditor(const std::u16string& FileName, TFSItem* Item);
  // Hands a file or folder to the maker's text editor: as it is not installed, its information is shown; false.
  bool OpenWithKelvaro(const std::u16string& Path, bool IsFolder, int64_t Start, int64_t Stop);
  // Shows a folder, or selects a file in its folder, in the file manager; without one the opener gets the folder.
  void Explore(const std::u16string& Path, bool IsFolder);
  // Editor n on every path in order, at most kEditorSlots processes at a time, started by a worker thread; a
  // batch already going on stops starting files (its processes are still reaped). A start that fails ends the
  // batch and is explained once the batch is over.
  void StartBatch(int Editor, const std::vector<std::u16string>& Paths);
  bool BatchRunning() const;
  size_t BatchStarted() const;
  TMemberCopies& Copies() { return copies_; }

 private:
  void BuildFile(const std::u16string& Path, TFSItem* Item, TTarvexResults* Results, int64_t Start, int64_t Stop);
  void Reset(TFSItem* Item, TTarvexResults* Results);
  void Add(int Tag, std::u16string Caption, std::u16string_view Description, QIcon Icon, bool BeginGroup);
  void AddEditorItems(const std::u16string& Path);
  void AddAllFilesItems();
  void Populate();
  const TTarvexEditorPrefs* Editor(int Index) const;
  bool StartEditor(int Index, const std::u16string& Path, const TEditorPosition& Position);
  bool StartProgram(const std::u16string& Caption, const TEditorLaunch& Launch);
  void ShowStartError(const std::u16string& Caption, const std::u16string& Text);
  void StartDesktopApp(bool Edit);
  std::vector<std::u16string> ResultsPaths(bool Targets) const;
  void StopBatch();
  void BatchFinished(uint64_t Generation);
  void Reap();
  void Keep(pid_t Pid);

  std::vector<TCommand> commands_;
  std::u16string filePath_, folderPath_;
  TFSItem* item_ = nullptr;
  TTarvexResults* results_ = nullptr;
  int64_t start_ = 0, stop_ = 0;
  TEditorPosition position_;
  TDesktopApp app_;
  TMemberCopies copies_;
  // The batch and its worker: the launcher is the worker's alone until the worker has ended.
  std::unique_ptr<TEditorBatchLauncher> batch_;
  std::thread batchWorker_;
  std::mutex batchLock_;
  std::condition_variable batchWake_;
  bool batchStop_ = false;        // under batchLock_
  bool batchRunning_ = false;     // window thread
  uint64_t batchGeneration_ = 0;  // window thread: a finished worker's report for an older batch is ignored
  std::atomic<size_t> batchStarted_{0};
  std::u16string batchCaption_;
  QTimer* reapTimer_;
  std::vector<pid_t> unreaped_;  // started programs nobody waits for
};
