// The target control: where a worker writes the target file of each source file, and how the new content is
// put in place.
//
// PrepareTarget turns a source path into the target path by the action's target type and destination: the file
// itself ("same"), one file for all ("single"), a path made from placeholders, or the source's name or relative
// path below a root folder or inside a root archive (a numbered archive gets "out2.zip", "out3.zip", ... once per
// search root, shared by every worker through the root history). The new content is written into temporary files
// first: beside the target (target + ".Tarvex~Temp~" + a counter in upper-case hexadecimal, created exclusively
// through the safe file writer), or in the private temporary folder for targets inside archives. CommitTempFile
// renames the complete temporary file over the target, so the old target stays whole until the new one is in
// place; a symbolic link stays a link and the file it leads to is replaced. A read-only target is written only
// while "OverwriteReadOnly" is on, and is read-only again afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/TarvexFileControl.h"
#include "platform/fileinfo.h"
#include "text/VQEditDataFormats.h"

class TVQEditorData;
class TStream;
namespace plat {
class SafeFileWriter;
class TFlushGroup;
enum class TLinkAtName;
}  // namespace plat

// The part between a target's name and the counter of its temporary names.
inline constexpr char16_t kTargetTempInfix[] = u".Tarvex~Temp~";

class TTargetControl : public TFileControl {
 public:
  TTargetControl(bool KeepArchivesOpen, TTargetType TargetType, TTargetDest TargetDest, std::u16string Location,
                 TTargetFileHistory* FileHistory, TSearchRootHistory* RootHistory,
                 TNumberPlaceholderHistory* ArchiveNumberHistory, TNumberPlaceholderHistory* FolderNumberHistory);
  ~TTargetControl() override;

  bool TempInTempFolder = false;
  TTargetType TargetType;
  TTargetDest TargetDest;
  std::u16string Location;
  std::u16string SearchRoot, RootFolder, RootArchive;
  std::u16string Temp1, Temp2;
  std::u16string TypePath;
  std::u16string TargetName;
  TTargetFileHistory* FileHistory;
  // Where the temporary files beside targets leave their flushes (a run that replaces many files); none: each
  // target is flushed as it is put in place.
  plat::TFlushGroup* FlushGroup = nullptr;

  // Computes the root folder or archive for a new search root (nothing when Root is the current one).
  void SetSearchRoot(const std::u16string& Root);
  // Computes the target of Source and makes it the control's file; Target receives its path. Raises
  // tveInvalidTargetPlaceholders, tveTargetDuplicate, tveReadOnlyAttr and tveUnZipOnly.
  void PrepareTarget(const std::u16string& Source, bool AsText, std::u16string& Target);
  // For targets the caller computes itself (merging, splitting, renaming): no duplicate check.
  void SetSourceAndTarget(const std::u16string& Source, const std::u16string& Target);
  // Makes the target's folder unless the temporary files lie in the temporary folder; raises tveTargetFail.
  void ForceTargetFolder();

  // Creates the temporary file (two with Two) of the current target, beside it (its folder is made first) or in
  // the temporary folder. Raises tveTargetFail when none can be created.
  void CreateTempFiles(bool Two);
  // The same in the temporary folder, for a target whose name comes later; TargetName := Name.
  void CreateTempFilesInTempFolder(bool Two, const std::u16string& Name);
  // The stream onto temporary file 1 or 2 (read and write, positioned where the last call left it).
  TStream& TempStream(int Which);
  // Removes the temporary files and clears their names.
  void DeleteTempFiles();
  // Puts a temporary file of the temporary folder in place; false with ErrorText.
  bool MoveTempToTarget(const std::u16string& Temp);
  // Puts temporary file Which (1, else 2) in place of the target and removes the other; the file date is set when
  // FileDate is above 0. gz and bz2 targets are compressed on the way. False with ErrorText.
  bool CommitTempFile(int Which, TDateTime FileDate);
  // The next CommitTempFile replaces the target only while it is still the file of this status (identity, size,
  // time of last write) and, with Content, still holds the bytes read (their plat::ContentHashOf): another program's
  // change before the swap leaves the target as that program left it, and CommitTempFile fails with TargetChanged
  // set (1: changed, 2: gone).
  void ReplaceOnlyIf(const plat::TFileStatus& Read, std::optional<uint64_t> Content = std::nullopt) {
    Expected = Read;
    ExpectedContent = Content;
    HasExpected = true;
  }
  int TargetChanged = 0;
  // The device and inode that temporary file Which (1, else 2) will have at the target's name; false when it is no
  // file beside the target.
  bool NewFileIdentity(int Which, dev_t& Device, ino_t& Inode) const;
  // Writes Data (in Format, with a byte-order mark when WithSignature) as the target, through a temporary file.
  bool SaveData(TVQEditorData& Data, TVQEditDataFormat Format, bool WithSignature, TDateTime FileDate);

  // Date and size of temporary file Which (1, else 2) as written so far; both 0 when it has none on disk.
  void TempFileInfo(int Which, TDateTime& Date, int64_t& Size);

  // The counter of temporary names beside targets (process-wide); tests set it.
  static void SetTempCounter(uint32_t Value);

 private:
  plat::TFileStatus Expected;
  std::optional<uint64_t> ExpectedContent;  // the content hash of what was read, when known
  bool HasExpected = false;

  struct TTemp;
  std::unique_ptr<TTemp> temps_[2];
  // Whether the target is written through a link at its name (a searched file replaced in place) or
  // replaces that link (every target the run makes).
  plat::TLinkAtName LinkRule() const;
  void MakeTempBeside(int Index);
  void MakeTempInFolder(int Index);
  // The archive side of committing and saving.
  bool CommitIntoArchive(const std::u16string& Temp, TDateTime FileDate);
};

// Writes Data in Format to Stream: stateful formats re-encoded, all others as their bytes.
void WriteEditorData(TVQEditorData& Data, TVQEditDataFormat Format, bool WithSignature, TStream& Stream);
