// The worker's by-name stage: find by name and rename search a file's name (or its path below the folder it was
// listed from, or its whole path) instead of its content, and the whole-file targets of the actions that find
// files: a found file or archive copied, moved or deleted as it is.
//
// A rename puts the text after replacement behind the part of the path that was not searched. The new path must
// stay where the searched text could lead: a new name holds no "/", no level is empty, "." or "..", and the item
// stays at its archive level; anything else is refused with tveInvalidTargetReplacement. A new name that another
// file already has is never silently taken over: without a backup the rename is refused (tveTargetFail), with one
// the other file is backed up first; two items renamed to one name in a run give tveTargetDuplicate for the
// second. A rename that changes only the letter case of the name of the very same file needs no backup and no
// before-write call; on a file system that tells letter cases apart a name differing in case names another file
// and is handled as any other name.
//
// Deletes go to the trash where the preferences say so ("UseRecycleBin"); a file the trash cannot take stays and
// its record carries the error. A symbolic link is moved or deleted as the link, never what it leads to.
#include <algorithm>
#include <new>

#include "core/TarvexCore.h"
#include "core/TarvexMatcher.h"
#include "core/TarvexTargetCore.h"
#include "core/TarvexThread.h"
#include "model/TarvexArchive.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexBackupControl.h"
#include "model/TarvexDeleteControl.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexResults.h"
#include "model/TarvexSearchPrefs.h"
#include "model/TarvexTargetControl.h"
#include "platform/datetime.h"
#include "platform/dirlist.h"
#include "platform/exceptions.h"
#include "platform/fileinfo.h"
#include "platform/filetree.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "text/VQStringTools.h"
#include "textbuffer/VQEditData.h"
#include "textbuffer/VQEditDataBigBuffer.h"

namespace {

// The part of Path before its last level (with the "/" or "::" that ends it) and the last level.
void SplitLastLevel(const std::u16string& Path, std::u16string& Prefix, std::u16string& Name) {
  Name = LastLevelName(Path);
  Prefix = Path.substr(0, Path.size() - Name.size());
}

// The "::" levels of a path.
size_t ArchiveLevels(std::u16string_view Path) {
  size_t n = 0;
  for (size_t at = Path.find(u"::"); at != std::u16string_view::npos; at = Path.find(u"::", at + 2)) ++n;
  return n;
}

// Whether a renamed text may stand behind its prefix: a name is one level; a relative path has no empty, "."
// or ".." level; neither adds an archive level.
bool ValidRenamedText(TPathPart Part, std::u16string_view Old, std::u16string_view New) {
  if (New.empty() || New.find(u'\0') != std::u16string_view::npos) return false;
  if (ArchiveLevels(New) != ArchiveLevels(Old)) return false;
  if (Part == ppName) return New.find(u'/') == std::u16string_view::npos && New != u"." && New != u"..";
  if (Part == ppFull) return true;  // the whole path is checked as a path
  size_t start = 0;
  for (size_t i = 0; i <= New.size(); ++i) {
    const bool end = i == New.size();
    const bool pair = !end && New[i] == u':' && i + 1 < New.size() && New[i + 1] == u':';
    if (!end && New[i] != u'/' && !pair) continue;
    const std::u16string_view level = New.substr(start, i - start);
    if (level.empty() || level == u"." || level == u"..") return false;
    if (pair) ++i;
    start = i + 1;
  }
  return true;
}

// The document a part's path lies in: the path up to its last "::".
std::u16string PathFolderOfPart(const std::u16string& Path) {
  const size_t at = Path.rfind(u"::");
  return at == std::u16string::npos ? std::u16string() : Path.substr(0, at);
}

bool SameIgnoringCase(const std::u16string& A, const std::u16string& B) {
  return A.size() == B.size() && UnicodeUpperCase(A) == UnicodeUpperCase(B);
}

std::u16string TextOf(TVQEditorData& Data, int64_t From, int64_t To) {
  std::u16string s;
  if (To <= From) return s;
  PosVQEdit pos;
  pos.Offset = From;
  Data.InitPos(pos);
  Data.GetRangeText(pos, s, To);
  return s;
}

// The exception being handled as the record's error: a core exception keeps its kind, any other exception is
// tveFileException; anything that is not an exception goes on up.
void RecordCurrentException(TResultsFileSource& Record) {
  try {
    throw;
  } catch (const ETarvexCoreException& e) {
    Record.ErrorType = e.ErrorType;
    Record.ErrorText = e.Message();
  } catch (const Exception& e) {
    Record.ErrorType = tveFileException;
    Record.ErrorText = e.Message();
  } catch (const std::exception& e) {
    Record.ErrorType = tveFileException;
    Record.ErrorText = plat::Utf8ToUtf16(e.what());
  }
}

bool UseRecycleBin() { return !HasSearchPrefs() || SearchPrefs().UseRecycleBin; }
bool PreserveFileDate() { return HasSearchPrefs() && SearchPrefs().PreserveFileDate; }

}  // namespace

// ---- Items by name ----------------------------------------------------------------------------------------------

void TTarvexThread::ProcessByName(TFSFile& File) { ProcessItemByName(&File, nullptr); }

void TTarvexThread::ProcessArchiveByName(TFSArchive& Archive) {
  const bool searchArchives = Archive.Selection && Archive.Selection->SearchArchives;
  // An archive that is not searched inside (or cannot be) is an item as a file is.
  if (!searchArchives || Archive.IsDocument() || Archive.Unlisted) {
    ProcessItemByName(nullptr, &Archive);
    return;
  }
  const std::u16string path = ItemPath;
  const int64_t size = ItemSize;
  WalkArchiveFolderByName(Archive);
  ItemPath = path;
  ItemSize = size;
}

void TTarvexThread::WalkArchiveFolderByName(TFSArchive& Archive) {
  // Folders and nested archives are walked from a list, so deep trees cost no call depth.
  std::vector<TFSFolder*> stack{&Archive};
  while (!stack.empty() && !CheckAbort()) {
    TFSFolder* f = stack.back();
    stack.pop_back();
    for (size_t i = 0; i < f->Files.size(); ++i) {
      if (CheckAbort()) break;
      TFSFile* File = f->Files[i].get();
      if (!File->Included) continue;
      Shared([&] { ItemPath = File->GetPath(false); });
      ItemSize = File->FileSize();
      ProcessItemByName(File, nullptr);
    }
    for (size_t i = f->Folders.size(); i-- > 0;) {
      TFSFolder* Sub = f->Folders[i].get();
      if (!Sub->HasIncluded) continue;
      auto* Nested = Sub->IsArchive() ? static_cast<TFSArchive*>(Sub) : nullptr;
      if (Nested && (Nested->IsDocument() || Nested->Unlisted)) {
        Shared([&] { ItemPath = Nested->GetPath(false); });
        ItemSize = Nested->ArchiveSize;
        ProcessItemByName(nullptr, Nested);
      } else {
        stack.push_back(Sub);
      }
    }
  }
  // Changes to the archive are written when the controls hand it back, once the archive is done.
  ReleaseControlArchives(&Archive);
}

void TTarvexThread::ProcessItemByName(TFSFile* File, TFSArchive* Archive) {
  ReportedBytes = 0;
  Quiet = {};
  AccountedMemory = 0;
  if (!Shared([&] { Source = File ? Results->CreateFileSource(File) : Results->CreateArchiveSource(Archive); })) return;
  try {
    NameStage(Archive != nullptr);
  } catch (const ETarvexOverallException& e) {
    DiscardTarget();
    Data.reset();
    DropSource();
    if (e.Message().empty()) throw ETarvexOverallException(e.ErrorType, ItemPath);
    throw;
  } catch (const std::bad_alloc&) {
    DiscardTarget();
    Data.reset();
    DropSource();
    throw;
  } catch (...) {
    RecordCurrentException(*Source);
  }
  DiscardTarget();
  Data.reset();
  FinishFile();
}

bool TTarvexThread::SearchNameAfterFilter() {
  const TActionType type = Action->ActionType;
  if (type != atFindName && type != atRename) return false;
  NameStage(Source && Source->ArchiveItem);
  return true;
}

std::u16string TTarvexThread::ItemSearchRoot() {
  std::u16string Root;
  Shared([&] {
    TFSItem* It = Source ? Source->FSItem() : Item;
    if (!It) return;
    // A marked item is its own listing: its root is the folder it lies in.
    Root = It->Marked && It->Parent ? It->Parent->GetPath(false) : MarkedFolderAbove(It);
  });
  if (Root.empty()) return plat::ExtractFilePath(ItemPath);
  return WithTrailingSlash(Root);
}

void TTarvexThread::NameStage(bool IsArchive) {
  const TActionType type = Action->ActionType;
  RefreshPathPlaceholders();
  // The text searched and the prefix kept in front of it.
  std::u16string prefix, text;
  switch (Action->PathPart) {
    case ppFull: text = ItemPath; break;
    case ppRelative: {
      std::u16string root;
      bool marked = false;
      Shared([&] {
        TFSItem* It = Source->FSItem();
        marked = It && It->Marked;
      });
      if (!marked) root = ItemSearchRoot();
      if (!root.empty() && ItemPath.size() > root.size() && ItemPath.compare(0, root.size(), root) == 0) {
        prefix = root;
        text = ItemPath.substr(root.size());
        break;
      }
      SplitLastLevel(ItemPath, prefix, text);
      break;
    }
    default: SplitLastLevel(ItemPath, prefix, text); break;
  }
  // The content a file filter was searched in gives way to the name.
  Data = TVQEditorDataBigBuffer::CreateFromText(text);
  ForgetDataBytes();
  DataFormat = Data->DataFormat;
  std::u16string newText = text;
  if (!MainHasTerms) {
    MarkMatched();
  } else if (!SearchName(newText)) {
    return;
  }
  Data.reset();
  if (!Source->Matched || CheckAbort()) return;
  if (type == atRename) {
    if (newText == text) return;  // a name the replacements left as it was stays where it is
    const std::u16string newPath = prefix + newText;
    if (!ValidRenamedText(Action->PathPart, text, newText) || !TFileControl::IsValidPath(newPath) ||
        ArchiveLevels(newPath) != ArchiveLevels(ItemPath)) {
      Source->ErrorType = tveInvalidTargetReplacement;
      Source->ErrorText = newPath;
      return;
    }
    if (ExecutionMode != emPreview) RenameItem(newPath);
    return;
  }
  if (ExecutionMode == emPreview) return;
  if (IsArchive)
    ArchiveWholeTarget(*Source->ArchiveItem);
  else
    WholeFileTarget({}, nullptr);
}

bool TTarvexThread::SearchName(std::u16string& NewText) {
  const bool rename = Action->ActionType == atRename;
  TTarvexMatcher& M = *MainMatcher();
  const bool invert = !rename && Action->Sectioning.InvertResults;
  const bool findAll = FindAllInForce();
  std::fill(TermCounts.begin(), TermCounts.end(), 0);
  std::fill(SectionTermCounts.begin(), SectionTermCounts.end(), 0);
  MainStep = 0;
  SectionStep = 0;
  for (int32_t pass = 0; pass < M.PassCount; ++pass) {
    const int64_t end = Data->Size;
    bool passFound = false;
    std::u16string out;  // rename: the text this pass makes, up to `copied` of its input
    int64_t copied = 0;
    bool changed = false;
    for (int64_t from = 0; from <= end;) {
      if (CheckAbort()) return false;
      if (!NextMatch(M, end, pass, from, passFound)) break;
      if (!rename) {
        // Find by name: the first match that decides the item ends its search.
        if (M.TermCount <= 1 || (!findAll && !invert)) {
          if (!invert) MarkMatched();
          return true;
        }
        if (CanStopFile(false)) return true;
        if (!M.IsConcurrentSet()) break;
      } else {
        std::u16string by = BuildCollected(M, {});
        if (MatchStop > MatchStart || !by.empty()) {
          const std::u16string matched = TextOf(*Data, MatchStart, MatchStop);
          out += TextOf(*Data, copied, MatchStart);
          out += by;
          copied = std::max(copied, MatchStop);
          changed = true;
          if (ExecutionMode == emQuick || CountOnly || CheckResultsMemory()) {
            ++Source->MatchCountValue;
            Source->HasDetails = true;
          } else {
            StoreMatch(matched, {}, &by);
            ContextForName();  // the new name is shown inside the whole name
          }
        }
      }
      if (MatchStop >= end) break;
      from = MatchStop;
    }
    // Rename: the next pass searches what this one made.
    if (changed) {
      out += TextOf(*Data, copied, end);
      Data = TVQEditorDataBigBuffer::CreateFromText(out);
      ForgetDataBytes();
    }
  }
  if (!rename) {
    if (invert) CanStopFile(true);
    return true;
  }
  const bool some = std::any_of(TermCounts.begin(), TermCounts.end(), [](int64_t n) { return n > 0; });
  const bool every = std::all_of(TermCounts.begin(), TermCounts.end(), [](int64_t n) { return n > 0; });
  if (findAll ? every : some) {
    MarkMatched();
    NewText = TextOf(*Data, 0, Data->Size);
  } else if (Source->MatchCountValue > 0) {
    Source->ClearResultsAndCounts();
  }
  return true;
}

// ---- Renaming ---------------------------------------------------------------------------------------------------

void TTarvexThread::RenameItem(const std::u16string& NewPath) {
  const bool inArchive = FindArchiveSeparator(ItemPath) > 0;
  MakeFileControls();
  // Whether the new name is another file: on a file system that ignores letter case a name differing in case
  // only leads to the item itself (the same entry, not a link to it).
  bool targetTaken = false;
  const bool caseOnly = SameIgnoringCase(NewPath, ItemPath);
  if (!inArchive) {
    plat::TDirEntry Entry, Self;
    if (plat::GetEntryKind(NewPath, Entry)) {
      const bool itself = caseOnly && plat::GetEntryKind(ItemPath, Self) && !Entry.IsLink && !Self.IsLink &&
                          plat::SameFile(ItemPath, NewPath);
      targetTaken = !itself;
    }
  }
  const bool letterCaseOnly = caseOnly && !targetTaken;
  if (BackupControl && !letterCaseOnly && !inArchive) BackupControl->SetSearchRoot(ItemSearchRoot());
  Target = std::make_unique<TResultsFileTargetCore>(ItemPath);
  Target->FileName = NewPath;
  Target->Binary = Source->Binary;
  TargetControl->SetSourceAndTarget(ItemPath, NewPath);
  if (inArchive) targetTaken = !caseOnly && TargetControl->FileExists();
  // A second item renamed to the same name in this run raises tveTargetDuplicate.
  Core.TargetFiles.Add(NewPath);
  if (!letterCaseOnly) {
    // Another file of that name is replaced only once its backup is made, and never when an earlier step of
    // the run wrote it (it would not be backed up again).
    if (targetTaken && (!BackupControl || Core.IsBackedUpTarget(NewPath))) {
      Source->ErrorType = tveTargetFail;
      Source->ErrorText = QuotedText(u"Cannot rename to ", NewPath) + u". A file of that name exists";
      Target.reset();
      return;
    }
    if (!PrepareTargetWrite(true)) {
      Target.reset();
      return;
    }
  }
  const bool move = Action->TargetType != ttCopyModified;
  if (!TargetControl->CopySourceFile(move)) {
    Source->ErrorType = tveTargetFail;
    Source->ErrorText = TargetControl->ErrorText;
    Target.reset();
    return;
  }
  if (!move && !PreserveFileDate() && !inArchive) plat::SetFileLastWriteTime(NewPath, plat::Now());
  TargetWritten();
  Target.reset();
}

// ---- Whole-file targets -----------------------------------------------------------------------------------------

void TTarvexThread::WholeFileTarget(const std::u16string& InnerPath, TListedArchive* Open) {
  if (ExecutionMode == emPreview || !Source || Source->ErrorType != tveNone || CheckAbort()) return;
  const TTargetType type = Action->TargetType;
  if (type == ttDelete) {
    bool done = false;
    std::u16string error;
    if (Open && !InnerPath.empty()) {
      // An item of an archive the worker has open is deleted from it; the archive is written when released.
      try {
        DeleteArchiveItem(InnerPath, Open);
        done = true;
      } catch (const Exception& e) {
        error = QuotedText(u"Unable to delete ", ItemPath) + u"\r\n" + e.Message();
      }
    } else {
      if (!DeleteControl) DeleteControl = std::make_unique<TDeleteControl>();
      done = DeleteControl->DeleteFile(ItemPath, UseRecycleBin());
      error = DeleteControl->ErrorText;
    }
    if (!done) {
      Source->ErrorType = tveTargetFail;
      Source->ErrorText = std::move(error);
    }
    return;
  }
  if (type != ttCopyModified && type != ttMove) return;
  MakeFileControls();
  const std::u16string root = ItemSearchRoot();
  TargetControl->SetSearchRoot(root);
  if (BackupControl) BackupControl->SetSearchRoot(root);
  Target = std::make_unique<TResultsFileTargetCore>(ItemPath);
  Target->Binary = Source->Binary;
  TargetControl->PrepareTarget(ItemPath, false, Target->FileName);
  if (!PrepareTargetWrite(true)) {
    Target.reset();
    return;
  }
  const bool move = type == ttMove;
  if (!TargetControl->CopySourceFile(move)) {
    Source->ErrorType = tveTargetFail;
    Source->ErrorText = TargetControl->ErrorText;
    Target.reset();
    return;
  }
  if (!move && !PreserveFileDate() && !TargetControl->InsideArchive())
    plat::SetFileLastWriteTime(Target->FileName, plat::Now());
  TargetWritten();
  Target.reset();
}

void TTarvexThread::ArchiveWholeTarget(TFSArchive& Archive) {
  // The record and ItemPath name the archive; a failure is the archive's record's.
  if (!Source || Source->ArchiveItem != &Archive) return;
  try {
    WholeFileTarget({}, nullptr);
  } catch (const std::bad_alloc&) {
    DiscardTarget();
    throw;
  } catch (...) {
    RecordCurrentException(*Source);
  }
  DiscardTarget();
}

void TTarvexThread::FinishFoundFile() {
  if (Action->ActionType != atFind || !Source || CheckAbort()) return;
  if (ArchiveRoot && ArchiveRoot->IsDocument()) {
    // A part of a document is not a result of its own: a match in it finds the document, once.
    if (Source->ErrorType != tveNone) return;
    if (Source->Matched) {
      Shared([&] { Source->MarkUnmatched(); });
      // A document on disk ends its walk; one inside another archive must not end the walk of that one.
      if (ArchiveLevels(ItemPath) <= 1)
        ArchiveMatched = true;
      else if (FoundNestedDocument != PathFolderOfPart(ItemPath))
        RecordNestedDocument(*ArchiveRoot);
    }
    DropSource();
    return;
  }
  if (!Source->Matched || Source->ErrorType != tveNone) return;
  std::u16string inner;
  if (OpenArchive && ArchiveRoot) Shared([&] { inner = Source->FileItem->GetRelativePath(ArchiveRoot, false); });
  WholeFileTarget(inner, OpenArchive);
}

void TTarvexThread::RecordNestedDocument(TFSArchive& Document) {
  FoundNestedDocument = PathFolderOfPart(ItemPath);
  std::unique_ptr<TResultsFileSource> Part = std::move(Source);
  const std::u16string PartPath = ItemPath;
  if (Shared([&] {
        Source = Results->CreateArchiveSource(&Document);
        ItemPath = Document.GetPath(false);
        Source->MarkMatched();
      })) {
    ArchiveWholeTarget(Document);
    // The archive the document was deleted from is written when the walk of it lets it go.
    if (DeleteControl) DeleteControl->ReleaseArchives();
    Shared([&] { Results->AddFile(std::move(Source), 0); });
  }
  Source = std::move(Part);
  ItemPath = PartPath;
}
