// The base of the file controls that write targets, make backups and delete files, and the routines they
// share: the temporary folder, compressing and decompressing single gz and bz2 files, a file's date and size.
//
// A TFileControl holds one file, "the control's file", on disk ("/out/a.txt": Folder "/out/", ItemName
// "a.txt") or inside an archive ("/out/b.zip::docs/a.txt": ArchivePath "/out/b.zip", ItemName "docs/a.txt"),
// with its read-only state and the text of its last failure. It copies or moves a source file into place,
// compressing or decompressing when the two names call for it, makes folders (sparing repeated calls for one
// folder), and expands %N% numbers. TTargetControl, TBackupControl and TDeleteControl build on it; each worker
// thread has its own controls, and they share only the run's histories, the archive list and two locks.
//
// Paths are in the Linux form: absolute, "/" between levels, "::" after an archive. A path that another
// system's form names (a drive letter, a server share) is never a valid target here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/PathExtract.h"
#include "model/TarvexRunHistories.h"
#include "model/TarvexWords.h"
#include "platform/datetime.h"

class TListedArchive;

// The prefix of temporary target files.
inline constexpr char16_t kTempPrefixTargetFile[] = u"tvt";

// Sets where temporary files go from the preferences "UseTempFolder" and "TempFolder" (a folder that cannot be
// made leaves the private folder of this process). Called when the preferences are loaded or applied and at the
// start of every run.
void InitTempFolder();
// A new empty temporary file with the three-letter prefix; its full path. Raises EFCreateError.
std::u16string CreateTempFileName(const std::u16string& Prefix);

// Compresses Source into Target (bzip2 at level 5 for afBZ2, else gzip at the default level); Target is written
// through the safe writer. False when Source does not exist; other failures raise.
bool CompressFile(const std::u16string& Source, const std::u16string& Target, TArchiveFormat Format);
// The reverse (bunzip2 for afBZ2, else gunzip). A damaged stream raises.
bool DecompressFile(const std::u16string& Source, const std::u16string& Target, TArchiveFormat Format);
// The last-write time (local) and size of a file; false for a missing file or a folder.
bool GetFileDateAndSize(const std::u16string& FileName, TDateTime& Date, int64_t& Size);

class TStream;
// Compresses (afBZ2: bzip2, else gzip) from the current position of In to its end into Out.
void CompressStream(TStream& In, TStream& Out, TArchiveFormat Format);

// Path helpers of the controls (Linux form).
std::u16string WithTrailingSlash(std::u16string_view Path);
// Before followed by Name in double quotes: the form of every failure text of the controls.
std::u16string QuotedText(std::u16string_view Before, std::u16string_view Name);
// The name of a path's last level: after the last "/" or "::".
std::u16string LastLevelName(std::u16string_view Path);
// afGZ or afBZ2 when the preferences' archive masks make Name a compressed single file, else afNone.
TArchiveFormat CompressionOf(std::u16string_view Path, std::u16string_view Name);

class TFileControl {
 public:
  TFileControl(bool KeepArchivesOpen, TSearchRootHistory* RootHistory, TNumberPlaceholderHistory* ArchiveNumberHistory,
               TNumberPlaceholderHistory* FolderNumberHistory);
  virtual ~TFileControl();
  TFileControl(const TFileControl&) = delete;
  TFileControl& operator=(const TFileControl&) = delete;

  // How many archives will be written (positive), then -1 for each one done.
  std::function<void(int32_t)> OnProgress;
  // Asked before an archive is handed back: true discards its changes (the run was aborted).
  std::function<bool()> OnQueryDiscard;

  std::u16string ErrorText;
  TSearchRootHistory* RootHistory;
  TNumberPlaceholderHistory* ArchiveNumberHistory;
  TNumberPlaceholderHistory* FolderNumberHistory;
  bool ReadOnly = false;
  std::u16string SourcePath;
  std::u16string Folder;       // with its trailing "/"; empty inside an archive
  std::u16string ArchivePath;  // empty on disk
  std::u16string ItemName;     // the file name on disk, or the path inside the archive
  std::u16string FullPath;
  bool FolderReady = false;
  std::u16string LastForcedFolder;
  TPathExtracter PathResolver;
  TListedArchive* CurrentArchive = nullptr;

  // Makes Path the control's file.
  void SetFile(const std::u16string& Path);
  // Folder + ItemName, or ArchivePath + "::" + ItemName.
  void RebuildFullPath();
  // Makes ArchivePath the current archive; true when it is open.
  bool OpenArchive(bool Create);
  // Makes an archive that another control holds current, with a reference of its own.
  void UseArchive(TListedArchive* Archive);
  // Hands back every archive the control holds (written unless OnQueryDiscard says otherwise).
  void ReleaseArchives();
  bool InsideArchive() const { return !ArchivePath.empty(); }

  // The control's file exists (on disk, or as an item of the open current archive).
  bool FileExists();
  // Name exists in Folder, or among the items of the current archive (false when it is not open).
  bool NameExists(const std::u16string& Name);
  // Date and size of the control's file; both 0 when it does not exist.
  void GetFileInfo(TDateTime& Date, int64_t& Size);
  // Sets ReadOnly; raises tveUnZipOnly for an archive that cannot be written and tveReadOnlyAttr for a
  // read-only file while "OverwriteReadOnly" is off.
  void CheckWritable();
  // Gives the owner write permission; false with ErrorText "Cannot remove read-only attribute.".
  bool ClearReadOnly();
  // Takes write permission away again when the file exists and may be written.
  void RestoreReadOnly();
  // Makes Folder with its parents (once per folder in a row); true when it exists. With ModeOf a folder, the
  // folders made get exactly its permissions (a backup folder is as private as the folder of its originals).
  bool ForceFolder(const std::u16string& ModeOf = {});

  bool CompressFile(const std::u16string& Source, const std::u16string& Target, TArchiveFormat Format);
  bool DecompressFile(const std::u16string& Source, const std::u16string& Target, TArchiveFormat Format);
  bool CompressAndDeleteSource(const std::u16string& Source, const std::u16string& Target, TArchiveFormat Format);
  bool DecompressAndDeleteSource(const std::u16string& Source, const std::u16string& Target, TArchiveFormat Format);

  // Template with its first %N% replaced by the first number whose path is free on disk.
  std::u16string ExpandNumberUnique(std::u16string_view Template);
  // The same, testing names with NameExists (Template is a name within Folder or the current archive).
  std::u16string ExpandFileNumber(std::u16string_view Template);
  // Through the shared histories (unchanged without one).
  std::u16string ExpandArchiveNumber(std::u16string_view Template);
  std::u16string ExpandFolderNumber(std::u16string_view Template);

  // A target path this system can write: absolute, no NUL, no empty, "." or ".." levels ("::" ends a level as
  // "/" does), a last level that is not empty.
  static bool IsValidPath(std::u16string_view Path);

  // Copies (or moves) SourcePath to the control's file, decompressing or compressing when the gz or bz2
  // names differ; the copy keeps the source's dates. False with ErrorText.
  bool CopySourceFile(bool Move);

 protected:
  // The root folder (with "/") or root archive of Root for a destination: Location expanded for Root; a
  // numbered archive is chosen once per root through RootHistory ("out.zip" taken gives "out2.zip", ...).
  void ComputeRoot(const std::u16string& Root, const std::u16string& Location, bool Archive, bool Numbered,
                   std::u16string& RootFolder, std::u16string& RootArchive);
  // The archive side: ReadOnly from the archive (tveUnZipOnly when it cannot be written), items, their dates.
  void CheckArchiveWritable();
  bool ArchiveHasItem(const std::u16string& Name);
  void ArchiveItemInfo(TDateTime& Date, int64_t& Size);
  // The "Unable to save ... in archive" text for an archive that is not open.
  std::u16string ArchiveNotOpenText(std::u16string_view What) const;
  // Copy or move the source when the source or the control's file lies inside an archive.
  bool CopySourceFileArchive(bool Move, TArchiveFormat SourceFormat, TArchiveFormat TargetFormat);
  // Its three cases: a file on disk into the control's archive, a source archive's member into the control's
  // archive, a member out to the control's file on disk. The member's errors start with ExtractText.
  bool CopyFileIntoArchive(bool Move, TArchiveFormat SourceFormat, TArchiveFormat TargetFormat);
  bool CopyMemberIntoArchive(TListedArchive& Source, int Index, const std::u16string& ExtractText,
                             TArchiveFormat SourceFormat, TArchiveFormat TargetFormat);
  bool ExtractMemberToFile(TListedArchive& Source, int Index, const std::u16string& ExtractText,
                           TArchiveFormat SourceFormat, TArchiveFormat TargetFormat);
  // Converts Source into Target by the two formats (each afNone, afGZ or afBZ2); deletes Source when Move.
  bool ConvertFile(const std::u16string& Source, const std::u16string& Target, TArchiveFormat From, TArchiveFormat To,
                   bool DeleteSource);

 private:
  bool keepArchives_;
  std::vector<TListedArchive*> keptArchives_;
};

// Folder creation of every control runs under this lock (any thread).
std::mutex& FolderLock();
