// Undo histories: every run that modifies files, every file copy or move, every results-panel replacement and
// every editor save is recorded as an undo action, with one record per changed file (its target and backup
// paths, ages and sizes), so that it can later be undone file by file. A history keeps the actions newest first
// and the highest action number given so far; it is stored as an "undofile" document (".tvu"). Undoing and
// checking statuses belong to the undo manager.
//
// The undo manager indexes file records by their target and backup paths in per-drive path trees, and its
// change-watch thread clears the Current flags of records while the status thread reads them; so the flags and
// statuses are atomic, and a record remembers the drives whose trees hold it and leaves them when it is freed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/TarvexAction.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexSequence.h"
#include "platform/datetime.h"

// An undo history that cannot be opened: another kind of document.
class ETarvexUndo : public Exception {
 public:
  using Exception::Exception;
};

class TUndoAction;
class TUndoFile;

// The two path trees of a drive entry.
enum class TUndoTree : uint8_t { Target, Backup };

// A drive entry of the undo manager, as the records see it: the trees a record can be taken out of.
class TUndoDrive {
 public:
  virtual ~TUndoDrive() = default;
  // Takes Record out of the tree under Path (a path on this drive); nothing when it is not there.
  virtual void Unindex(TUndoTree Tree, const std::u16string& Path, TUndoFile* Record) = 0;
};

class TUndoFile {
 public:
  explicit TUndoFile(TUndoAction* Owner) : Action(Owner) {}
  // Leaves the drive trees that hold it.
  ~TUndoFile();
  TUndoFile(const TUndoFile&) = delete;
  TUndoFile& operator=(const TUndoFile&) = delete;

  TUndoAction* Action;
  std::u16string SourceFile;
  std::u16string TargetFile;
  std::u16string BackupFile;
  TDateTime TargetAge = 0;
  TDateTime BackupAge = 0;
  int64_t TargetSize = 0;
  int64_t BackupSize = 0;
  // The device and inode of the backup the run made (a file on disk), so that a file put in its place later,
  // or a history edited to name another file, is told apart; 0 when not known (a backup inside an archive, a
  // history written before this was recorded).
  uint64_t BackupDevice = 0;
  uint64_t BackupInode = 0;
  std::atomic<TUndoStatusFile> UndoStatus = usfOk;
  std::atomic<bool> StatusCurrent = false;
  bool MovedFile = false;
  bool BackupNeeded = false;
  bool Hexadecimal = false;
  // The drive entries whose target and backup trees hold the record (the manager's indexing sets them).
  TUndoDrive* TargetDrive = nullptr;
  TUndoDrive* BackupDrive = nullptr;

  // Takes the record out of both trees that hold it.
  void Unindex();

  // A "file" element whose start tag has just been read, through its end tag.
  static std::unique_ptr<TUndoFile> CreateFromXML(TUndoAction* Owner, TTarvexXMLReader& Reader);
  // The whole "file" element.
  void WriteXML(TTarvexXMLWriter& Writer) const;
};

class TUndoAction {
 public:
  // Empty, dated now, of kind action.
  TUndoAction();
  // Frees the files first, so that no drive tree reaches a file whose action is gone.
  ~TUndoAction();
  TUndoAction(const TUndoAction&) = delete;
  TUndoAction& operator=(const TUndoAction&) = delete;

  static std::unique_ptr<TUndoAction> CreateForAction(TTarvexFileSelection& FileSelection, const TTarvexAction& Action);
  // The caller sets Kind.
  static std::unique_ptr<TUndoAction> CreateForSequence(TTarvexFileSelection* FileSelection,
                                                        const TTarvexSequence& Sequence);
  static std::unique_ptr<TUndoAction> CreateFileOperation(bool Move);
  static std::unique_ptr<TUndoAction> CreateWithFile(TUndoActionKind Kind, const std::u16string& SourceFile,
                                                     const std::u16string& TargetFile, const std::u16string& BackupFile,
                                                     bool Hexadecimal, bool BackupNeeded, int64_t TargetSize,
                                                     TDateTime TargetAge, int64_t BackupSize, TDateTime BackupAge);

  int32_t Id = 0;
  TUndoActionKind Kind = uakAction;
  std::vector<std::unique_ptr<TUndoFile>> Files;
  std::unique_ptr<TTarvexFileSelection> FileSelection;
  std::unique_ptr<TTarvexAction> Action;
  std::unique_ptr<TTarvexSequence> Sequence;
  TDateTime ActionDate = 0;
  std::atomic<TUndoStatusAction> UndoStatus = usaFully;
  std::atomic<bool> StatusCurrent = false;

  TUndoFile& AddFile(const std::u16string& SourceFile, const std::u16string& TargetFile,
                     const std::u16string& BackupFile, bool Hexadecimal, bool BackupNeeded, int64_t TargetSize,
                     TDateTime TargetAge, int64_t BackupSize, TDateTime BackupAge);
  int32_t FileCount() const { return int32_t(Files.size()); }
  TUndoFile* GetFile(int32_t Index) const { return Files[size_t(Index)].get(); }

  std::u16string GetDescription() const;
  std::u16string GetTitle() const;

  // An "undoaction" element whose start tag has just been read, through its end tag.
  static std::unique_ptr<TUndoAction> CreateFromXML(TTarvexXMLReader& Reader);
  // The whole "undoaction" element.
  void SaveToXML(TTarvexXMLWriter& Writer) const;
};

class TTarvexUndo {
 public:
  TTarvexUndo() = default;
  virtual ~TTarvexUndo() = default;
  TTarvexUndo(const TTarvexUndo&) = delete;
  TTarvexUndo& operator=(const TTarvexUndo&) = delete;

  std::vector<std::unique_ptr<TUndoAction>> Actions;  // newest first
  int32_t MaxActionId = 0;

  // Settles the action's status from its files, numbers it and puts it in front.
  void AddAction(std::unique_ptr<TUndoAction> Action);
  int32_t ActionCount() const { return int32_t(Actions.size()); }
  TUndoAction* GetAction(int32_t Index) const { return Actions[size_t(Index)].get(); }

  // The "undofile" element whose start tag has just been read (attributes unread), through its end tag.
  static std::unique_ptr<TTarvexUndo> CreateFromXML(TTarvexXMLReader& Reader);
  static std::unique_ptr<TTarvexUndo> CreateFromStream(std::u16string_view FileName, TStream& Stream);
  static std::unique_ptr<TTarvexUndo> CreateFromFile(const std::u16string& FileName);
  void WriteXML(TTarvexXMLWriter& Writer) const;
  void SaveToStream(TStream& Stream) const;
  // Written through the safe writer: the old history stays whole until the new one is complete.
  void SaveToFile(const std::u16string& FileName) const;
};

// Writes the stored form of a history as the file FileName: mode 0600, a link at the name replaced.
void WriteUndoHistoryFile(const std::u16string& FileName, std::string_view Bytes);
