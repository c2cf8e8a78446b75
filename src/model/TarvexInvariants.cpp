// The invariant checks of the results and the file selection (see TarvexInvariants.h).
#include "model/TarvexInvariants.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "model/TarvexFSItems.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexResults.h"
#include "platform/dirlist.h"

namespace {

// A file record of either list: one item at most, the kind the list holds, no negative count.
std::string FileRecordFault(const TResultsFile* File, bool Target) {
  // An empty string means no fault, here and in the other checks, and the first fault found is the
  // one returned. The null test comes first because the rest dereference File.
  if (!File) return "a null file record";
  if (File->IsTarget() != Target)
    return Target ? "a source record among the targets" : "a target record among the sources";
  if (File->ArchiveItem && File->FileItem) return "a file record linked to an archive and a file item at once";
  if (File->MatchCount() < 0) return "a file record with a negative match count";
  return {};
}

std::string SourceFault(const TResultsFileSource& File) {
  // Matches are kept in file order (start, then stop), and never more of them than were counted.
  if (static_cast<int64_t>(File.Matches.size()) > File.MatchCountValue)
    return "a source record keeps more matches than it counted";
  const TResultsMatch* Previous = nullptr;
  for (const auto& M : File.Matches) {
    if (!M) return "a null match";
    // Equal positions are allowed. After a match from 5 to 9, another from 5 to 9 passes, but one
    // from 5 to 7 or from 4 to 9 is a fault.
    if (Previous && (M->FileStart < Previous->FileStart ||
                     (M->FileStart == Previous->FileStart && M->FileStop < Previous->FileStop)))
      return "a source record's matches out of file order";
    Previous = M.get();
  }
  return {};
}

template <class T>
std::string ListFault(const TResultsFileList<T>& List) {
  // The count is only an upper bound, as a view may hold fewer files: with three files in the
  // list, a view of two passes and a view of four is a fault.
  const int32_t Count = List.Count();
  if (List.ByNameCount() > Count || List.ByCountCount() > Count || List.ByDateCount() > Count)
    return "a sorted view holds more files than its list";
  return {};
}

// One folder's own rules: children are linked to it and kept in file-name order.
template <class T>
std::string ChildrenFault(const TFSFolder& Folder, const std::vector<std::unique_ptr<T>>& Children) {
  const T* Previous = nullptr;
  for (const auto& C : Children) {
    if (!C) return "a null item";
    if (C->Parent != &Folder) return "an item whose parent is not the folder that holds it";
    // Two equal names side by side pass here, unlike in the drive list, where they are a fault.
    if (Previous && plat::CompareFileNames(Previous->Name, C->Name) > 0) return "a folder's items out of name order";
    Previous = C.get();
  }
  return {};
}

// Looks at this folder and its direct children only; FileSelectionFault does the descent. Folders
// and files are each checked for order on their own, so a folder and a file are never compared
// with each other.
std::string FolderFault(const TFSFolder& Folder) {
  if (Folder.IncludedFiles < 0 || Folder.MatchedFiles < 0 || Folder.MatchCount < 0 || Folder.IncludedSize < 0)
    return "a folder with a negative count";
  if (std::string F = ChildrenFault(Folder, Folder.Folders); !F.empty()) return F;
  return ChildrenFault(Folder, Folder.Files);
}

}  // namespace

// Does not return: the message goes to stderr and the process is aborted.
void FailInvariant(const char* What, const char* Step, const std::string& Fault) {
  std::fprintf(stderr, "%s broken after %s: %s\n", What, Step, Fault.c_str());
  std::abort();
}

std::string ResultsFault(const TTarvexResults& Results) {
  Results.Lock.BeginRead();
  // Ends the read lock on every return path below, so a new check can simply return its fault.
  struct TRelease {
    const TTarvexResults& R;
    ~TRelease() { R.Lock.EndRead(); }
  } Release{Results};
  // The two lists run in parallel, one text to each type.
  if (Results.ErrorTypes.size() != Results.ErrorTexts.size()) return "error types and texts differ in number";
  if (Results.FilteredFileCount < 0 || Results.MatchedFileCount < 0 || Results.MatchCount < 0 ||
      Results.UniqueMatchCount < 0 || Results.StoredMatchCount < 0)
    return "a negative run-wide count";
  // Catches both directions: a bookmark of kind rbkNone that still has an object, and one of
  // another kind without an object.
  for (const TResultsBookmark& B : Results.Bookmarks)
    if ((B.Kind == rbkNone) != (B.Object == nullptr)) return "a bookmark whose kind and object disagree";
  if (std::string F = ListFault(Results.SourceFiles); !F.empty()) return F;
  if (std::string F = ListFault(Results.TargetFiles); !F.empty()) return F;
  for (const TResultsFileSource* S : Results.SourceFiles) {
    // Must come before SourceFault, which dereferences S, because this is where a null record is
    // caught.
    if (std::string F = FileRecordFault(S, false); !F.empty()) return F;
    if (std::string F = SourceFault(*S); !F.empty()) return F;
  }
  for (const TResultsFileTarget* T : Results.TargetFiles)
    if (std::string F = FileRecordFault(T, true); !F.empty()) return F;
  return {};
}

// Takes each drive's lock but not the selection's own, so the caller has to keep the drive list
// from changing during the check. The network node is not examined.
std::string FileSelectionFault(const TTarvexFileSelection& Selection) {
  const TFSDrive* Previous = nullptr;
  for (const auto& D : Selection.Drives) {
    if (!D) return "a null drive";
    // Names must strictly increase, so two drives of the same name are a fault too.
    if (Previous && plat::CompareFileNames(Previous->Name, D->Name) >= 0) return "drives out of name order";
    Previous = D.get();
    // Held for the walk of this one drive and released before the next drive is taken.
    TFSReadHold Hold(D->DriveLock(), false);
    // An explicit stack: the depth of a tree is the disk's, not ours to bound.
    std::vector<const TFSFolder*> Pending{D.get()};
    while (!Pending.empty()) {
      const TFSFolder* F = Pending.back();
      Pending.pop_back();
      // Checking a folder before its children are pushed keeps null pointers off the stack, since
      // a null child is reported here first.
      if (std::string Fault = FolderFault(*F); !Fault.empty()) return Fault;
      for (const auto& Child : F->Folders) Pending.push_back(Child.get());
    }
  }
  return {};
}

// With NDEBUG set and TARVEX_MODEL_CHECKS not defined, the body is empty, hence the parameters
// marked as possibly unused. Otherwise a fault ends the process, with Step telling after which
// operation it was found.
void CheckInvariants([[maybe_unused]] const TTarvexResults& Results, [[maybe_unused]] const char* Step) {
#if !defined(NDEBUG) || defined(TARVEX_MODEL_CHECKS)
  if (std::string Fault = ResultsFault(Results); !Fault.empty()) FailInvariant("results", Step, Fault);
#endif
}

// When compiled in, each call walks the whole tree of every drive, so its cost grows with the
// selection.
void CheckInvariants([[maybe_unused]] const TTarvexFileSelection& Selection, [[maybe_unused]] const char* Step) {
#if !defined(NDEBUG) || defined(TARVEX_MODEL_CHECKS)
  if (std::string Fault = FileSelectionFault(Selection); !Fault.empty()) FailInvariant("file selection", Step, Fault);
#endif
}
