// The file text buffer: the editable block buffer that belongs to a file on disk.
//
// It adds to TVQEditorDataBuffered the file's name, last-write time and read-only state, opening with a choice of
// sharing and write checks, loading on demand for large files (the file stays open and its blocks are read when
// first needed), saving over the open file, and the detection of changes made by other programs.
//
// How it sits on Linux:
//   - Sharing that denies other writers is an advisory lock (plat::TSharedFileStream): other holders of this
//     system see it, other programs do not. A file held open may therefore still be written by anyone; the kept
//     stream remembers the file's size and last-write time and refuses to read a block once they changed, so the
//     buffer never shows (or saves) a mix of old and new bytes. ChangedOnDisk reports such a change.
//   - Every save goes through the safe file writer: the new content is written to a temporary file beside the
//     target and renamed over it only when complete, so a failing write leaves the old file as it was. Blocks
//     that were never loaded are read from the kept descriptor of the old file while the new one is written;
//     that descriptor keeps the old bytes readable after the rename, so the old file never has to be moved aside
//     under a temporary name. A backup (moved or copied) is made after the content has been written and before
//     it is put in place: a failing backup stops the save with the target untouched.
//   - Two names are one file when they lead to the same device and inode (a link, another spelling of the path),
//     not when their letters compare equal.
//
// Files: VQEditFile.cpp (opening, new texts, dates, change detection), VQEditFileSave.cpp (saving).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/datetime.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace plat {
class TSharedFileStream;
}

// Invariants: while the buffer has a backing stream of its own it is a plat::TSharedFileStream on the file whose
// bytes its unloaded blocks refer to (FileName's file, or the file it was opened from until it is saved under a
// stateful format or a new name without a stream to follow). FileDate is -1 after NewFile, 0 before any open.
class TVQEditorFile : public TVQEditorDataBuffered {
 public:
  // A file opened with KeepOpen of at least this many bytes stays open and is read on demand.
  static constexpr int64_t LazyLoadThreshold = 50000000;

  std::u16string FileName;         // full name of the file; empty for a new unnamed text
  bool ReadOnlyAttribute = false;  // the file may not be written by us, as last seen on disk
  TDateTime FileDate = 0;          // the file's last-write time (local) after the last open or save

  // Empties the buffer as a new unnamed text in Format, inside one BeginReset/EndReset of the observer.
  virtual void NewFile(TVQEditDataFormat Format);
  // Writes the whole buffer to Name (StatefulFormat dfBytes: the bytes, with the signature when WithSignature and the
  // format has one; else the text re-encoded by WriteStateful). A backup is made only when Name is the buffer's
  // own file and the format is not stateful; an empty BackupName makes none. FileName, Modified and FileDate do
  // not change. Raises when the content cannot be written completely; the target is then as it was.
  virtual void SaveToFile(const std::u16string& Name, const std::u16string& BackupName, bool MoveToBackup,
                          bool WithSignature, TVQEditDataFormat StatefulFormat);

  // Opens Name in Format. KeepOpen: a file of LazyLoadThreshold bytes or more (any file with LockFile) stays open
  // and is read on demand. LockFile (only with KeepOpen): other holders may not write it meanwhile. CheckWritable:
  // a file that may not be written, or that another holder keeps from being written, gives a read-only buffer
  // (and is then read completely). A file that cannot be opened raises EFOpenError and leaves the buffer as it
  // was; a failing load leaves it empty in Format.
  void OpenFileAs(const std::u16string& Name, bool KeepOpen, bool LockFile, bool CheckWritable,
                  TVQEditDataFormat Format);
  // OpenFileAs in DefaultDataFormat, then UTF-8 and UTF-16 without a signature are recognised (DetectFormat);
  // the observer sees one BeginReset/EndReset pair (also when the open fails).
  void OpenFile(const std::u16string& Name, bool KeepOpen, bool LockFile, bool CheckWritable);
  // A new unnamed text in UTF-16 LE holding Text; not modified.
  void LoadFromText(std::u16string_view Text);
  // A new unnamed text holding Bytes in Format; modified when Bytes is not empty.
  void LoadFromEncoded(std::string_view Bytes, TVQEditDataFormat Format);
  // Names the buffer's file without loading it; not modified; FileDate from the file when it can be read.
  void AssignFileName(const std::u16string& Name);

  // True when the file's last-write time differs from FileDate (to the millisecond), when the file held open
  // was changed in place, or when its name now leads to another file. A missing file or a folder gives false.
  // While not modified, a change of the read-only state on disk is taken over into ReadOnly.
  bool ChangedOnDisk() override;
  // FileDate := the file's last-write time (unchanged when it cannot be read).
  void UpdateFileDate() override;

  // Saves over the buffer's own file: a read-only file is made writable first (EInOutError when it cannot be),
  // then SaveToFile; afterwards the buffer is not modified, not read-only, and FileDate is the new time.
  void Save(const std::u16string& BackupName, bool MoveToBackup, bool WithSignature, TVQEditDataFormat StatefulFormat);
  // Save when Name is the buffer's own file; otherwise SaveToFile and the buffer belongs to Name from then on (a
  // buffer read on demand then reads from the new file).
  void SaveAsWithBackup(const std::u16string& Name, const std::u16string& BackupName, bool MoveToBackup,
                        bool WithSignature, TVQEditDataFormat StatefulFormat);
  void SaveAs(const std::u16string& Name, bool WithSignature, TVQEditDataFormat StatefulFormat);

  // The stream this buffer keeps open on its file (null when every block is in memory or the stream is shared
  // from another buffer).
  plat::TSharedFileStream* KeptFile() const;

 private:
  // Reads FileDate from the file (unchanged when it cannot be read).
  void ReadFileDate(const std::u16string& Name);
  // After a save of the bytes to Name: the blocks refer to Name's file from now on (offset: the signature
  // written). Nothing changes when Name cannot be opened again: the old stream still holds the bytes.
  void FollowSavedFile(const std::u16string& Name);
  // Raises EFCreateError when another holder keeps Name from being written (our own lock on it is not counted).
  void CheckWriteAllowed(const std::u16string& Name) const;
};
