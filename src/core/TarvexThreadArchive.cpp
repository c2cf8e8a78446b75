// The worker's walk through an archive handed out as one unit: the archive is opened from the process-wide
// archive list and read in one pass in its stored order, each included file processed as any other file as soon
// as it is decompressed (from memory up to a bound, else from a temporary file; a helper thread may decompress
// ahead). The nested archives come out of the same pass as temporary files and are walked after it, each opened
// in turn from its outer archive. A document package is extracted first and walked in the order of its folders,
// since its walk stops as soon as one item finds the whole document.
//
// A top-level archive whose budget is spent (bytes or time, shared by every archive nested in it) ends its walk
// with one record, whichever archive inside it hit the limit (see TArchiveList::ClaimLimitReport).
//
// Archive failures are records of the archive (tveZipOpen: it cannot be opened; tveUnZipPassword,
// tveUnZipList: its items cannot be extracted, or one of them is damaged, the others still searched); a single
// item that cannot be extracted on its own is a record of that file (tveUnZip). The nesting depth and the bytes
// extracted are capped by the archive list; exceeding a cap is one of these errors, never a crash or a full disk.
//
// Folders inside an archive are walked with a stack, so a deep folder tree costs no call depth; nested archives
// recurse, their depth bounded by the archive list's nesting cap.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/TarvexCore.h"
#include "core/TarvexThread.h"
#include "model/TarvexArchive.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexBackupControl.h"
#include "model/TarvexDeleteControl.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexResults.h"
#include "model/TarvexTargetControl.h"
#include "platform/archive.h"
#include "platform/scopeguard.h"
#include "platform/strings.h"

namespace {

// The included files and the bytes of an archive's listing (reported as searched when it cannot be read).
void CountIncluded(TFSFolder& Folder, int32_t& Files, int64_t& Bytes) {
  std::vector<TFSFolder*> stack{&Folder};
  while (!stack.empty()) {
    TFSFolder* f = stack.back();
    stack.pop_back();
    for (auto& file : f->Files)
      if (file->Included) {
        ++Files;
        Bytes += file->FileSize();
      }
    for (auto& c : f->Folders)
      if (c->HasIncluded) stack.push_back(c.get());
  }
}

// The "::" levels of an archive path.
int NestingLevels(const std::u16string& Path) {
  int levels = 0;
  for (size_t at = Path.find(u"::"); at != std::u16string::npos; at = Path.find(u"::", at + 2)) ++levels;
  return levels;
}

// The index of Item in List, scanning forward from Old (items inserted before it move it on); -1 when gone.
template <class T>
int RefindFrom(const std::vector<std::unique_ptr<T>>& List, const T* Item, int Old) {
  for (int i = Old; i < int(List.size()); ++i)
    if (List[size_t(i)].get() == Item) return i;
  return -1;
}

// Ends an archive's pass when its walk stops.
struct TWalkStopped {};

}  // namespace

void TTarvexThread::ProcessArchive(TFSArchive& Archive) {
  ArchiveSpent = false;
  ReportedBytes = 0;
  Quiet = {};
  AccountedMemory = 0;
  const std::u16string path = ItemPath;
  const int64_t size = ItemSize;
  ProcessNestedArchive(Archive, nullptr);
  // What the file controls changed inside the archive is written now that its walk is done: the run must not
  // report its end before the archive holds its new items.
  ReleaseControlArchives(&Archive);
  // The documents of the walk are complete only now.
  FinishDocuments();
  ItemPath = path;
  ItemSize = size;
}

void TTarvexThread::ReleaseControlArchives(TFSArchive* Archive) {
  std::u16string failed;
  for (TFileControl* C :
       {static_cast<TFileControl*>(TargetControl.get()), static_cast<TFileControl*>(BackupControl.get()),
        static_cast<TFileControl*>(DeleteControl.get()), static_cast<TFileControl*>(DocumentControl.get()),
        static_cast<TFileControl*>(DocumentBackup.get())}) {
    if (!C) continue;
    C->ErrorText.clear();
    C->ReleaseArchives();
    if (failed.empty()) failed = C->ErrorText;
  }
  if (failed.empty()) return;
  Shared([&] {
    if (Archive)
      Results->AddArchiveError(Archive, tveTargetFail, failed);
    else
      Core.ReportError(tveTargetFail, failed, false);
  });
}

void TTarvexThread::RecordArchiveAsWhole(TFSArchive& Archive, const std::u16string& ArchivePath) {
  ItemPath = ArchivePath;
  ReportedBytes = 0;
  Quiet = {};
  AccountedMemory = 0;
  if (!Shared([&] { Source = Results->CreateArchiveSource(&Archive); })) return;
  MarkMatched();
  ArchiveWholeTarget(Archive);  // ---- byname: copied, moved or deleted as a whole
  // Executing a whole-archive target (copy, move, delete) belongs to the target stage.
  FinishFile();
}

bool TTarvexThread::ReadArchiveItems(TFSArchive& Archive, const std::u16string& ArchivePath) {
  const auto archiveError = [&](TTarvexErrorType Kind, std::u16string Text) {
    Shared([&] { Results->AddArchiveError(&Archive, Kind, std::move(Text)); });
  };
  TListedArchive* Listed = nullptr;
  std::u16string error;
  try {
    // The list checks the depth only for the levels it opens anew, and this walk holds the outer ones open.
    if (NestingLevels(ArchivePath) > ArchiveList.MaxNesting)
      throw plat::EArchiveLimit(u"Archives are nested too deeply: " + ArchivePath);
    Listed = ArchiveList.AcquireArchive(ArchivePath, false);
    if (!Listed) error = u"The archive cannot be opened: " + ArchivePath;
  } catch (const EArchiveBudgetSpent& e) {
    ArchiveSpent = true;
    if (!ArchiveList.ClaimLimitReport(ArchivePath)) return false;
    error = e.Message();
  } catch (const Exception& e) {
    error = e.Message();
  } catch (const std::exception& e) {
    error = plat::Utf8ToUtf16(e.what());
  }
  if (!Listed) {
    archiveError(tveZipOpen, std::move(error));
    return false;
  }
  plat::TScopeExit release([&] {
    try {
      ArchiveList.ReleaseArchive(Listed, false, false);
    } catch (...) {
      // Runs on scope exit, which must not throw; the archive stays listed until the list goes.
    }
  });
  if (!Listed->Opened) {
    archiveError(tveZipOpen, Listed->ErrorText);
    return false;
  }
  if (!Archive.IsDocument()) {
    std::unordered_set<const TFSFile*> taken;
    if (!StreamArchiveItems(Archive, Listed, taken)) return false;
    WalkArchiveFolder(Archive, &Archive, Listed, &taken);
    return true;
  }
  // A document's walk stops as soon as one item finds the whole document, in the order of its folders.
  std::vector<std::u16string> names;
  ListIncludedPaths(&Archive, names);
  std::sort(names.begin(), names.end());
  TTarvexErrorType failed = tveNone;
  try {
    Listed->ExtractItems(names);
  } catch (const EArchiveBudgetSpent& e) {
    ArchiveSpent = true;
    if (ArchiveList.ClaimLimitReport(ArchivePath)) {
      failed = tveUnZipList;
      error = e.Message();
    } else {
      return false;
    }
  } catch (const EArchivePassword&) {
    failed = tveUnZipPassword;
    error.clear();
  } catch (const Exception& e) {
    failed = tveUnZipList;
    error = e.Message();
  } catch (const std::exception& e) {
    failed = tveUnZipList;
    error = plat::Utf8ToUtf16(e.what());
  }
  if (failed != tveNone) {
    archiveError(failed, std::move(error));
    int32_t files = 0;
    int64_t bytes = 0;
    CountIncluded(Archive, files, bytes);
    Shared([&] { Core.AddGrepped(files, bytes); });
    return false;
  }
  WalkArchiveFolder(Archive, &Archive, Listed);
  return true;
}

namespace {

// The included files of Archive with their paths inside it, and the paths of the nested archives that hold any:
// the walk goes into folders but not into nested archives. The caller holds the tree's lock.
void CollectIncludedItems(TFSArchive& Archive, std::vector<std::pair<TFSFile*, std::u16string>>& Included,
                          std::vector<std::u16string>& Nested) {
  std::vector<TFSFolder*> stack{&Archive};
  while (!stack.empty()) {
    TFSFolder* f = stack.back();
    stack.pop_back();
    for (auto& file : f->Files)
      if (file->Included) Included.emplace_back(file.get(), file->GetRelativePath(&Archive, false));
    for (auto& c : f->Folders) {
      if (!c->HasIncluded) continue;
      if (c->IsArchive())
        Nested.push_back(c->GetRelativePath(&Archive, false));
      else
        stack.push_back(c.get());
    }
  }
}

}  // namespace

bool TTarvexThread::StreamArchiveItems(TFSArchive& Archive, TListedArchive* Open,
                                       std::unordered_set<const TFSFile*>& Taken) {
  // The included files, and the nested archives, whose extracted copies the walk after this pass opens.
  std::vector<std::pair<TFSFile*, std::u16string>> included;
  std::vector<std::u16string> nested;
  Shared([&] { CollectIncludedItems(Archive, included, nested); });
  std::vector<int> hand, keep;
  std::unordered_map<int, TFSFile*> files;
  for (const auto& [file, name] : included) {
    const int index = Open->IndexOfItem(name);
    if (index >= 0 && files.emplace(index, file).second) hand.push_back(index);
  }
  for (const std::u16string& name : nested) {
    const int index = Open->IndexOfItem(name);
    if (index >= 0) keep.push_back(index);
  }
  TTarvexErrorType failed = tveNone;
  std::u16string error;
  const auto fail = [&](TTarvexErrorType Kind, std::u16string Text) {
    if (failed != tveNone) return;
    failed = Kind;
    error = std::move(Text);
  };
  std::vector<int> left;
  std::vector<const TFSFile*> unsearched;  // damaged
  bool ended = false;
  const int64_t ahead = ArchiveReadAhead >= 0 ? ArchiveReadAhead : SingleThreaded ? 0 : kArchiveReadAheadBytes;
  try {
    Open->ReadItems(
        hand, keep, ArchiveMemoryItemBytes, ahead, [this](size_t Size) { return LoadArrays.Take(Size); },
        [&](int Index, plat::TArchiveEntryData& Data) {
          TFSFile* File = files.at(Index);
          Taken.insert(File);
          // The rest of the archive need not be decompressed.
          if (ArchiveMatched || ArchiveSpent || CheckAbort()) throw TWalkStopped();
          Shared([&] { ItemPath = File->GetPath(false); });
          ItemSize = File->FileSize();
          ArchiveRoot = &Archive;
          OpenArchive = Open;
          HandedEntry = &Data;
          plat::TScopeExit handed([&] {
            HandedEntry = nullptr;
            ArchiveRoot = nullptr;
            OpenArchive = nullptr;
          });
          ProcessFile(*File);
        },
        [&](int Index, const plat::EArchiveError& Error) {
          Taken.insert(files.at(Index));
          unsearched.push_back(files.at(Index));
          fail(tveUnZipList, Error.Message());
        },
        left);
  } catch (const TWalkStopped&) {
    return true;
  } catch (const EArchiveBudgetSpent& e) {
    ArchiveSpent = true;
    std::u16string path;
    Shared([&] { path = Archive.GetPath(false); });
    if (ArchiveList.ClaimLimitReport(path)) fail(tveUnZipList, e.Message());
    ended = true;
  } catch (const EArchivePassword&) {
    fail(tveUnZipPassword, {});
    ended = true;
  } catch (const Exception& e) {
    fail(tveUnZipList, e.Message());
    ended = true;
  } catch (const std::exception& e) {
    fail(tveUnZipList, plat::Utf8ToUtf16(e.what()));
    ended = true;
  }
  if (failed == tveNone && !ended) return true;
  if (failed != tveNone) Shared([&] { Results->AddArchiveError(&Archive, failed, std::move(error)); });
  // What the pass did not search is counted as searched, as for an archive that cannot be read at all.
  if (ended)
    for (const auto& entry : files)
      if (!Taken.count(entry.second)) unsearched.push_back(entry.second);
  int32_t count = 0;
  int64_t bytes = 0;
  for (const TFSFile* file : unsearched) {
    ++count;
    bytes += file->FileSize();
  }
  Shared([&] { Core.AddGrepped(count, bytes); });
  return !ended;
}

void TTarvexThread::ProcessNestedArchive(TFSArchive& Archive, TFSArchive* Root) {
  const TTarvexAction& A = *Action;
  const bool findWithoutTerms = A.ActionType == atFind && !MainHasTerms && !FilterMatcher();
  bool searchArchives = false;
  if (Archive.Selection) searchArchives = Archive.Selection->SearchArchives;
  const bool document = Archive.IsDocument();
  std::u16string archivePath;
  Shared([&] { archivePath = Archive.GetPath(false); });

  if (findWithoutTerms && Archive.Unlisted && Root) {
    // An archive inside another that could not be listed has no files to list: it is found on its own, and the
    // walk of the outer archive goes on.
    ItemSize = Archive.ArchiveSize;
    RecordArchiveAsWhole(Archive, archivePath);
    return;
  }
  if (findWithoutTerms && (document || !searchArchives || Archive.Unlisted)) {
    ArchiveMatched = true;
  } else if (searchArchives || document) {
    // A document whose items are written is written as a whole (TarvexThreadDocuments.cpp).
    const bool begun = document && BeginDocument(Archive, archivePath);
    plat::TScopeExit endDocument([&] {
      if (begun) EndDocument();
    });
    const bool executes = ExecutionMode != emPreview;
    const bool mustRead =
        MainHasTerms || FilterMatcher() || A.ActionType == atMerge ||
        (executes && (A.TargetType == ttCopyModified || A.TargetType == ttMove || A.TargetType == ttDelete));
    // An archive that cannot be read is recorded as an error, and not found as a whole either.
    if (mustRead) {
      if (!ReadArchiveItems(Archive, archivePath)) return;
    } else {
      WalkArchiveFolder(Archive, &Archive, nullptr);
    }
    // Targets of items of a document archive (one archive-level target) are written by the target stage.
  }
  if (Root) return;
  if (ArchiveMatched) {
    ArchiveMatched = false;
    RecordArchiveAsWhole(Archive, archivePath);
  }
}

void TTarvexThread::WalkArchiveFolder(TFSFolder& Folder, TFSArchive* Root, TListedArchive* Open,
                                      const std::unordered_set<const TFSFile*>* Skip) {
  // The search roots of target and backup controls are set here once targets are written.
  std::vector<TFSFolder*> stack{&Folder};
  while (!stack.empty()) {
    TFSFolder* f = stack.back();
    stack.pop_back();
    for (int i = 0; i < int(f->Files.size()); ++i) {
      if (ArchiveMatched || ArchiveSpent || CheckAbort()) return;
      TFSFile* File = f->Files[size_t(i)].get();
      if (!File->Included || (Skip && Skip->count(File))) continue;
      Shared([&] { ItemPath = File->GetPath(false); });
      ItemSize = File->FileSize();
      ArchiveRoot = Root;
      OpenArchive = Open;
      ProcessFile(*File);
      ArchiveRoot = nullptr;
      OpenArchive = nullptr;
      i = std::max(RefindFrom(f->Files, File, i), i);
    }
    std::vector<TFSFolder*> subfolders;
    for (int i = 0; i < int(f->Folders.size()); ++i) {
      if (ArchiveMatched || ArchiveSpent || CheckAbort()) return;
      TFSFolder* Sub = f->Folders[size_t(i)].get();
      if (!Sub->HasIncluded) continue;
      if (!Sub->IsArchive()) {
        subfolders.push_back(Sub);
        continue;
      }
      ProcessNestedArchive(static_cast<TFSArchive&>(*Sub), Root);
      i = std::max(RefindFrom(f->Folders, Sub, i), i);
    }
    stack.insert(stack.end(), subfolders.rbegin(), subfolders.rend());
  }
}
