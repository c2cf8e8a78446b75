// The file selection: what the user selects for a run. Its drives with their item trees, the network node,
// the global file masks, the date and size filters, the switches for archives, binary files and files with
// results only, and the imported file listings.
//
// On this system the drive list holds the drive "/" (RefreshDrives keeps it current); drives of stored
// documents written elsewhere ("C:", "D:") are kept as drives that do not exist, so their marks survive a
// round trip. The options the items read live in TFSSelectionBase (SearchArchives is the archives switch,
// OnlyFilesWithResults the results-only switch, TimeSpan the time span type, TimeSpanNegate its negation,
// Watching the watch switch); RelativeStart is computed from the type and TimeSpanLength.
//
// Locks: the selection's Lock guards the drive list, the options and the items without a drive (the network
// node); each drive has its own lock. FindPath lets go of the selection's lock before it descends into a
// drive, so a drive's lock is never taken while the selection's is held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/TarvexFSCopyProgress.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexImportFileList.h"
#include "model/TarvexTypes.h"

class TTarvexFileSelection : public TFSSelectionBase {
 public:
  // ThreadSafe gives the drives their locks; Watch (only with ThreadSafe) watches drives and keeps listings.
  TTarvexFileSelection(bool ThreadSafe, bool Watch);
  ~TTarvexFileSelection() override;
  TTarvexFileSelection(const TTarvexFileSelection&) = delete;
  TTarvexFileSelection& operator=(const TTarvexFileSelection&) = delete;

  // A copy of the options, the import list and the trees (copied by Mode; all items with CopyAll); KeepListings
  // is copied, watching is not; ResultsAvailable survives in the modes that keep results.
  static std::unique_ptr<TTarvexFileSelection> CreateCopy(TTarvexFileSelection& Source, bool ThreadSafe, bool CopyAll,
                                                          TFSCopyMode Mode);
  // Makes this selection, new and unchanged since it was made, the copy CreateCopy makes of Source. The copy
  // may be made on another thread: Source is only read, under its locks. With Progress (see TFSCopyProgress) the
  // drives' contents follow the outline, published folder by folder, and Progress is not finished here.
  void CopyFrom(TTarvexFileSelection& Source, bool CopyAll, TFSCopyMode Mode, TFSCopyProgress* Progress = nullptr);
  // Reads a "fileselection" element (or the file element of a selection file) whose start tag was just read.
  static std::unique_ptr<TTarvexFileSelection> CreateFromXML(TTarvexXMLReader& Reader);

  int32_t TimeSpanLength = 1;
  bool Binary = false;
  std::unique_ptr<TFSNetwork> Network;
  std::unique_ptr<TTarvexImportFileList> ImportList;
  std::vector<std::unique_ptr<TFSDrive>> Drives;  // in name order

  int GetDriveCount() const { return static_cast<int>(Drives.size()); }
  TFSDrive* GetDrive(int Index) const { return Drives[static_cast<size_t>(Index)].get(); }
  std::u16string GetDescription() const { return {}; }

  // Merges Source into this selection (see the source), then takes all its options.
  void Assign(TTarvexFileSelection& Source, TFSCopyMode Mode);
  // The attributes and children of a "fileselection" element (its start tag is written by the caller).
  void SaveToXML(TTarvexXMLWriter& Writer, TFSSaveScope Scope);
  // The item for a path: "/..." on this system's drive, "C:\..." on a drive of that letter (letter case
  // ignored), "\\server\share\..." in the network node; nullptr for anything else. The drive itself for its
  // root when AcceptFolder. A missing drive is made when Create, and the drive exists on disk or CheckDisk is off.
  TFSItem* FindPath(std::u16string_view Path, bool AcceptFolder, bool ScanFound, bool Create, bool CheckDisk);

  void RefreshDrives();
  void Refresh();
  void ClearScanned();
  void Prune();
  void ClearMarks(bool ClearMarked, bool ClearUnmarked, bool Locked);
  void ClearResults();
  // Options back to their reset state: global masks on with empty texts, no time span, length 1, today,
  // no size limits, no results flags.
  void Clear();
  void ClearOptions();
  bool HasMarks();
  TFSItem* FirstMarkedItem();
  void MarkMatchedFiles();
  void UnmarkMatchedFiles();
  void CountMatched();

  void SetGlobalMasks(const std::u16string& Include, const std::u16string& Exclude, bool Locked, bool Enabled,
                      bool Regex);
  void SetTimeSpanType(TTimeSpanType Value);
  void SetTimeSpanLength(int32_t Value);
  // RelativeStart from the local clock (Now, for tests; 0: the current time).
  void UpdateRelativeStart(TDateTime Now = 0);
  void SetSizeLimits(int64_t NewMinSize, int64_t NewMaxSize);
  void UpdateIncluded(bool Locked);
  void BeginDeferChanges();
  void EndDeferChanges();

 private:
  TFSDrive* FindDriveLocked(std::u16string_view Name, size_t& At) const;
  TFSDrive* InsertDriveLocked(std::u16string Name, size_t At);
  void ReadXML(TTarvexXMLReader& Reader);
};

// The start of a relative time span of Length units before Now (local time): the current hour, today, the
// Monday of this week, the first of this month or of this year, minus Length units. 0 for other types.
TDateTime RelativeTimeSpanStart(TTimeSpanType Type, int32_t Length, TDateTime Now);
