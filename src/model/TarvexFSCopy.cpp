// Copying and merging item trees between selections, in the seven copy modes.
//
// A run copies the file selector's tree into its own selection; a sequence step copies the previous step's
// results; the file selector merges a run's tree back. Each mode decides which items go across and what
// state they take (marks, inclusion, results). Walks use explicit stacks, in tree order; marks and totals are
// settled from the bottom up once all children are in place, or as each folder is made when the copy is
// published folder by folder (TFSCopyProgress).
#include <algorithm>
#include <cassert>

#include "model/TarvexArchiveItems.h"
#include "model/TarvexFSCopyProgress.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexResultsRecords.h"
#include "platform/dirlist.h"

namespace {

bool FileQualifies(const TFSFile& F, TFSCopyMode Mode) {
  switch (Mode) {
    case fcmAll:
    case fcmTakeResults: return F.Included || F.Marked || F.Unmarked || F.HasResults();
    case fcmMarks: return F.Marked || F.Unmarked;
    case fcmResults: return F.Included || F.HasResults();
    case fcmMatched: return F.Matched;
    case fcmUnmatched: return F.Included && !F.Matched;
    case fcmTargets: return F.TargetResults() != nullptr;
  }
  return false;
}

// The state of a copied file by the mode; the disk facts always go across.
void CopyFileState(TFSFile& Dest, TFSFile& Source, TFSCopyMode Mode) {
  Dest.Exists = Source.Exists;
  Dest.SetFileInfo(Source.FileDate(), Source.FileSize());
  Dest.Compressed = Source.Compressed;
  Dest.ClearAll();
  switch (Mode) {
    case fcmAll:
    case fcmTakeResults:
      Dest.Marked = Source.Marked;
      Dest.Unmarked = Source.Unmarked;
      Dest.Included = Source.Included;
      Dest.Matched = Source.Matched;
      Dest.SetSourceResults(Source.SourceResults());
      Dest.SetTargetResults(Source.TargetResults());
      if (Mode == fcmTakeResults) {  // the entries now belong to the copy
        if (Dest.SourceResults() && Dest.SourceResults()->FileItem == &Source) Dest.SourceResults()->FileItem = &Dest;
        if (Dest.TargetResults() && Dest.TargetResults()->FileItem == &Source) Dest.TargetResults()->FileItem = &Dest;
        Source.SetSourceResults(nullptr);
        Source.SetTargetResults(nullptr);
      }
      break;
    case fcmMarks:
      Dest.Marked = Source.Marked;
      Dest.Unmarked = Source.Unmarked;
      Dest.Included = Source.Included;
      break;
    case fcmResults:
      Dest.Included = Source.Included;
      Dest.Matched = Source.Matched;
      Dest.SetSourceResults(Source.SourceResults());
      Dest.SetTargetResults(Source.TargetResults());
      break;
    case fcmMatched: Dest.Marked = Dest.Included = Source.Matched; break;
    case fcmUnmatched: Dest.Marked = Dest.Included = !Source.Matched; break;
    case fcmTargets: Dest.Marked = Dest.Included = Source.TargetResults() != nullptr; break;
  }
}

void CopyMasks(TFSFolder& Dest, const TFSFolder& Source) {
  Dest.Marked = Source.Marked;
  Dest.Unmarked = Source.Unmarked;
  Dest.Recurse = Source.Recurse;
  Dest.SetMasks(Source.IncludeMasks, Source.ExcludeMasks, true, true, Source.RegexMasks);
}

// Whether an included file that did not match lies below Top, or an archive that went into the run as one unit
// and did not match. (The counts cannot tell: an archive searched as one unit adds no included file.)
bool HasUnmatchedBelow(const TFSFolder& Top) {
  std::vector<const TFSFolder*> stack{&Top};
  while (!stack.empty()) {
    const TFSFolder* f = stack.back();
    stack.pop_back();
    if (!f->HasIncluded) continue;
    for (auto& file : f->Files)
      if (file->Included && !file->Matched) return true;
    for (auto& sub : f->Folders) {
      if (sub->IsArchive() && static_cast<const TFSArchive*>(sub.get())->IsUnmatchedUnit()) return true;
      stack.push_back(sub.get());
    }
  }
  return false;
}

void ClearFolderMarks(TFSFolder& F) {
  F.Marked = F.Unmarked = F.Recurse = false;
  F.SetMasks(u"", u"", true, true, false);
}

}  // namespace

bool TFSFolder::QualifiesForCopy(TFSCopyMode Mode) const {
  switch (Mode) {
    case fcmAll:
    case fcmTakeResults: return HasIncluded || HasMarks || HasResults;
    case fcmMarks: return HasMarks;
    case fcmResults:
    case fcmTargets: return HasResults;
    case fcmMatched: return MatchedFiles > 0;
    case fcmUnmatched: return HasUnmatchedBelow(*this);
  }
  return false;
}

void TFSFolder::CopyMarksFrom(TFSFolder& Source, TFSCopyMode Mode) {
  switch (Mode) {
    case fcmAll:
    case fcmTakeResults:
      CopyMasks(*this, Source);
      HasMarks = Source.HasMarks;
      HasIncluded = Source.HasIncluded;
      HasResults = Source.HasResults;
      IncludedFiles = Source.IncludedFiles;
      IncludedSize = Source.IncludedSize;
      MatchedFiles = Source.MatchedFiles;
      MatchCount = Source.MatchCount;
      break;
    case fcmMarks:
      CopyMasks(*this, Source);
      HasMarks = Source.HasMarks;
      HasIncluded = Source.HasIncluded;
      IncludedFiles = Source.IncludedFiles;
      IncludedSize = Source.IncludedSize;
      HasResults = false;
      MatchedFiles = MatchCount = 0;
      break;
    case fcmResults:
      // The inclusion totals are those of the items that went across (copying the source's would count
      // files left behind when no results lie below them).
      ClearFolderMarks(*this);
      SumTotals();
      MatchedFiles = Source.MatchedFiles;
      MatchCount = Source.MatchCount;
      break;
    default:
      ClearFolderMarks(*this);
      SumTotals();
      MatchedFiles = MatchCount = 0;
      break;
  }
}

std::unique_ptr<TFSFolder> TFSFolder::CreateCopy(TFSFolder* NewParent) const {
  auto copy = MakeFSItem<TFSFolder>(NewParent);
  copy->Name = Name;
  copy->Exists = Exists;
  return copy;
}

void TFSFolder::CopyChildren(TFSFolder* Dest, TFSCopyMode Mode, bool CopyAll, TFSCopyProgress* Progress) {
  assert(!Progress || Mode == fcmAll || Mode == fcmTakeResults || Mode == fcmMarks);
  struct TPair {
    TFSFolder* Source;
    TFSFolder* Dest;
  };
  // A drive copied onto a drive keeps its failed watching: the copy must not keep listings either.
  auto* sourceDrive = dynamic_cast<TFSDriveBase*>(this);
  if (auto* destDrive = dynamic_cast<TFSDriveBase*>(Dest);
      sourceDrive && destDrive && sourceDrive->WatchFailed && !destDrive->WatchFailed)
    destDrive->WatchFailed = true;
  const bool watching = Dest->Selection && Dest->Selection->Watching;
  // A folder's listing state goes across as the folder is made: a published folder's own fields are final.
  const auto takeListing = [&](const TFSFolder& Source, TFSFolder& Copy) {
    TFSDriveBase* destDrive = Copy.Drive;
    Copy.Scanned = CopyAll && Source.Scanned && !(destDrive && destDrive->WatchFailed) &&
                   !(Source.Drive && Source.Drive->WatchFailed);
    // A listing taken over in a watching selection is watched from now on, or dropped when it cannot be.
    if (Copy.Scanned && watching && destDrive) {
      destDrive->Watch(&Copy);
      if (destDrive->WatchFailed) Copy.Scanned = false;
    }
    if (Copy.Scanned) Copy.FolderLinks = Source.FolderLinks;  // they belong to the listing
  };
  takeListing(*this, *Dest);
  std::vector<TPair> order, stack{{this, Dest}}, subs;
  while (!stack.empty()) {
    const TPair p = stack.back();
    stack.pop_back();
    order.push_back(p);
    subs.clear();
    for (auto& sub : p.Source->Folders) {
      if (!CopyAll && !sub->QualifiesForCopy(Mode)) continue;
      TFSFolder* d = p.Dest->AdoptFolder(sub->CreateCopy(p.Dest));
      takeListing(*sub, *d);
      if (Progress) d->CopyMarksFrom(*sub, Mode);
      subs.push_back({sub.get(), d});
    }
    for (auto& file : p.Source->Files) {
      if (!CopyAll && !FileQualifies(*file, Mode)) continue;
      TFSFile* d = p.Dest->AddFile(file->Name);
      CopyFileState(*d, *file, Mode);
    }
    if (Progress) Progress->Publish(*p.Dest);
    // The first subfolder is copied next, as a glob that follows the copy comes to it.
    stack.insert(stack.end(), subs.rbegin(), subs.rend());
  }
  // Marks and totals from the bottom up; the top's own marks are left to the caller.
  if (!Progress)
    for (size_t i = order.size(); i-- > 1;) order[i].Dest->CopyMarksFrom(*order[i].Source, Mode);
}

TFSFolder* TFSFolder::CopyTree(TFSFolder* NewParent, TFSCopyMode Mode, bool CopyAll) {
  if (!CopyAll && !QualifiesForCopy(Mode)) return nullptr;
  TFSFolder* copy = NewParent->AdoptFolder(CreateCopy(NewParent));
  CopyChildren(copy, Mode, CopyAll);
  copy->CopyMarksFrom(*this, Mode);
  return copy;
}

TFSFolder* TFSFolder::AdoptFolder(std::unique_ptr<TFSFolder> Child) {
  size_t at = 0;
  if (TFSFolder* existing = FindChild(Folders, Child->Name, at)) return existing;
  Child->Parent = this;
  return Folders.insert(Folders.begin() + static_cast<ptrdiff_t>(at), std::move(Child))->get();
}

void TFSFolder::MergeFrom(TFSFolder& Source, TFSCopyMode Mode) {
  // The source is only read; this tree is changed. The source's lock is taken first, then this one.
  TFSReadHold sourceHold(Source.DriveLock(), false);
  TFSWriteHold hold(DriveLock(), false);
  const bool watching = Selection && Selection->Watching;
  struct TPair {
    TFSFolder* Dest;
    TFSFolder* Source;
  };
  std::vector<TPair> order, stack{{this, &Source}};
  while (!stack.empty()) {
    const TPair p = stack.back();
    stack.pop_back();
    order.push_back(p);
    TFSFolder& d = *p.Dest;
    TFSFolder& s = *p.Source;
    // Folders: walk both sorted lists together.
    std::vector<std::unique_ptr<TFSFolder>> merged;
    size_t i = 0, j = 0;
    while (i < d.Folders.size() || j < s.Folders.size()) {
      const int c = i == d.Folders.size()   ? 1
                    : j == s.Folders.size() ? -1
                                            : plat::CompareFileNames(d.Folders[i]->Name, s.Folders[j]->Name);
      if (c < 0) {  // only here
        if (!d.Scanned) {
          d.Folders[i]->Clear();
          merged.push_back(std::move(d.Folders[i]));
        }
        ++i;
      } else if (c > 0) {  // only in the source
        auto tmp = MakeFSItem<TFSFolder>(&d);
        TFSFolder* copy = s.Folders[j]->CopyTree(tmp.get(), Mode, watching);
        if (copy) {
          merged.push_back(std::move(tmp->Folders.front()));
          merged.back()->Parent = &d;
          tmp->Folders.clear();
        }
        ++j;
      } else {
        stack.push_back({d.Folders[i].get(), s.Folders[j].get()});
        merged.push_back(std::move(d.Folders[i]));
        ++i, ++j;
      }
    }
    d.Folders = std::move(merged);
    // Files the same way.
    std::vector<std::unique_ptr<TFSFile>> files;
    i = j = 0;
    while (i < d.Files.size() || j < s.Files.size()) {
      const int c = i == d.Files.size()   ? 1
                    : j == s.Files.size() ? -1
                                          : plat::CompareFileNames(d.Files[i]->Name, s.Files[j]->Name);
      if (c < 0) {
        if (!d.Scanned) {
          d.Files[i]->ClearAll();
          files.push_back(std::move(d.Files[i]));
        }
        ++i;
      } else if (c > 0) {
        if (watching || FileQualifies(*s.Files[j], Mode)) {
          auto f = MakeFSItem<TFSFile>(&d);
          f->Name = s.Files[j]->Name;
          CopyFileState(*f, *s.Files[j], Mode);
          files.push_back(std::move(f));
        }
        ++j;
      } else {
        CopyFileState(*d.Files[i], *s.Files[j], Mode);
        files.push_back(std::move(d.Files[i]));
        ++i, ++j;
      }
    }
    d.Files = std::move(files);
    if (watching) {
      d.Scanned = s.Scanned;
      d.FolderLinks = s.FolderLinks;
    }
  }
  // Modes that clear marks clear them everywhere first: an item settled from the bottom up must not be
  // included through a folder above it that still carries its old marks.
  if (Mode != fcmAll && Mode != fcmTakeResults && Mode != fcmMarks)
    for (const TPair& p : order) ClearFolderMarks(*p.Dest);
  for (size_t k = order.size(); k-- > 0;) order[k].Dest->CopyMarksFrom(*order[k].Source, Mode);
}

// ---------------------------------------------------------------------------------------------------------
// TFSCopyProgress

void TFSCopyProgress::Cover(const TFSFolder& Drive) {
  std::lock_guard<std::mutex> hold(lock_);
  covered_.insert(&Drive);
}

void TFSCopyProgress::Publish(const TFSFolder& Folder) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    published_.insert(&Folder);
  }
  changed_.notify_all();
}

void TFSCopyProgress::Finish() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    finished_ = true;
    published_.clear();
  }
  changed_.notify_all();
}

bool TFSCopyProgress::Covers(const TFSFolder& Drive) const {
  std::lock_guard<std::mutex> hold(lock_);
  return covered_.count(&Drive) != 0;
}

void TFSCopyProgress::Await(const TFSFolder* Folder) {
  if (finished_.load()) return;
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return finished_.load() || (Folder && published_.count(Folder)); });
}
