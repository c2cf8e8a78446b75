// Where the files of an undo record may lie (see UndoRecordPlace.h).
#include "managers/UndoRecordPlace.h"

#include "model/TarvexFSItems.h"
#include "platform/paths.h"
#include "platform/resolvedpath.h"

namespace {

// The part of a path that lies on disk: an archive's file for a path into it ("a.zip::x.txt").
std::u16string_view OnDisk(std::u16string_view Path) {
  const size_t Level = Path.find(u"::");
  return Level == std::u16string_view::npos ? Path : Path.substr(0, Level);
}

// The name of the last level: after the last "/" or "::".
std::u16string_view LastName(std::u16string_view Path) {
  const size_t Slash = Path.rfind(u'/'), Level = Path.rfind(u"::");
  if (Level != std::u16string_view::npos && (Slash == std::u16string_view::npos || Level > Slash))
    return Path.substr(Level + 2);
  return Slash == std::u16string_view::npos ? Path : Path.substr(Slash + 1);
}

std::u16string FolderOf(std::u16string_view Path) {
  return plat::ExcludeTrailingPathDelimiter(plat::ExtractFilePath(OnDisk(Path)));
}

// A full path whose every level is a name: no "." or ".." level, inside archives too.
bool IsPlainFullPath(std::u16string_view Path) {
  if (Path.empty() || Path.front() != u'/') return false;
  size_t Start = 1;
  for (size_t I = 1; I <= Path.size(); ++I) {
    const bool End = I == Path.size();
    const bool Level = !End && Path[I] == u':' && I + 1 < Path.size() && Path[I + 1] == u':';
    if (!End && Path[I] != u'/' && !Level) continue;
    const std::u16string_view Name = Path.substr(Start, I - Start);
    if (Name == u"." || Name == u"..") return false;
    if (Level) ++I;
    Start = I + 1;
  }
  return true;
}

// Where a path leads: the links of its folders resolved (the file itself is judged by the file checks).
std::u16string Resolved(std::u16string_view Path, bool IsFolder) {
  return plat::ResolvedPath(std::u16string(OnDisk(Path)), !IsFolder);
}

bool Below(const std::u16string& Path, const std::u16string& Folder) {
  if (Folder == u"/") return true;
  return Path.size() > Folder.size() && Path.starts_with(Folder) && Path[Folder.size()] == u'/';
}

bool InsideAny(std::u16string_view Path, const std::vector<std::u16string>& Folders) {
  const std::u16string P = Resolved(Path, false);
  for (const auto& F : Folders)
    if (Below(P, Resolved(F, true))) return true;
  return false;
}

void AddFolder(std::vector<std::u16string>& Folders, std::u16string Folder) {
  Folder = plat::ExcludeTrailingPathDelimiter(Folder);
  if (Folder.empty()) Folder = u"/";
  if (!IsPlainFullPath(Folder)) return;
  for (const auto& F : Folders)
    if (F == Folder) return;
  Folders.push_back(std::move(Folder));
}

// The folders of the marked items: a marked folder itself, the folder of a marked file or archive.
void AddSelection(std::vector<std::u16string>& Folders, const TTarvexFileSelection* Selection) {
  if (!Selection) return;
  std::vector<const TFSFolder*> Stack;
  for (const auto& D : Selection->Drives) Stack.push_back(D.get());
  while (!Stack.empty()) {
    const TFSFolder* F = Stack.back();
    Stack.pop_back();
    if (F->Marked)
      AddFolder(Folders, F->IsArchive() ? FolderOf(F->GetPath(false)) : std::u16string(OnDisk(F->GetPath(false))));
    for (const auto& File : F->Files)
      if (File->Marked) AddFolder(Folders, FolderOf(File->GetPath(false)));
    for (const auto& Sub : F->Folders) Stack.push_back(Sub.get());
  }
}

// The folder of a location, or of the part before its first placeholder.
std::u16string FixedFolder(std::u16string_view Location) { return FolderOf(Location.substr(0, Location.find(u'%'))); }

void AddLocations(std::vector<std::u16string>& Folders, const TTarvexAction* Action) {
  if (!Action) return;
  switch (Action->TargetLocationType()) {
    case tltFolder: AddFolder(Folders, Action->TargetLocation); break;
    case tltArchive:
    case tltFile:
    case tltPlaceholders: AddFolder(Folders, FixedFolder(Action->TargetLocation)); break;
    case tltNone: break;
  }
  switch (Action->BackupLocationType()) {
    case bltFolder:
    case bltSubFolder: AddFolder(Folders, Action->BackupLocation); break;  // a subfolder's relative name is none
    case bltArchive:
    case bltPlaceholders: AddFolder(Folders, FixedFolder(Action->BackupLocation)); break;
    case bltNone: break;
  }
}

}  // namespace

std::u16string UndoRefusal(const std::u16string& Path, const std::u16string& Why) {
  return u"The undo of \"" + Path + u"\" was refused: " + Why;
}

std::vector<std::u16string> UndoActionFolders(const TUndoAction& Action) {
  std::vector<std::u16string> Folders;
  AddSelection(Folders, Action.FileSelection.get());
  if (Action.Sequence)
    for (const auto& Step : Action.Sequence->Steps) AddSelection(Folders, Step->FileSelection.get());
  // Without a searched folder the locations alone say nothing of where the targets were.
  if (Folders.empty()) return Folders;
  AddLocations(Folders, Action.Action.get());
  if (Action.Sequence)
    for (const auto& Step : Action.Sequence->Steps) AddLocations(Folders, Step->Action.get());
  return Folders;
}

std::u16string UndoRecordPlaceFault(const std::vector<std::u16string>& Folders, const TUndoFile& Record) {
  const bool Backup = Record.BackupNeeded && !Record.BackupFile.empty();
  const bool Source = Record.MovedFile && !Record.SourceFile.empty();
  for (const std::u16string* Path :
       {&Record.TargetFile, Backup ? &Record.BackupFile : nullptr, Source ? &Record.SourceFile : nullptr}) {
    if (Path && !IsPlainFullPath(*Path))
      return UndoRefusal(*Path,
                         u"the record names it by a relative path; a history names every file by its full "
                         u"path from the root.");
  }
  if (!Folders.empty()) {
    for (const std::u16string* Path :
         {&Record.TargetFile, Backup ? &Record.BackupFile : nullptr, Source ? &Record.SourceFile : nullptr}) {
      if (Path && !InsideAny(*Path, Folders))
        return UndoRefusal(*Path,
                           u"it lies outside the folders the action searched and its target and backup "
                           u"locations.");
    }
    return {};
  }
  // No folders stored: the record's own.
  if (!Backup || Record.BackupInode != 0) return {};
  std::vector<std::u16string> Own{FolderOf(Record.TargetFile)};
  if (Source) Own.push_back(FolderOf(Record.SourceFile));
  if (!InsideAny(Record.BackupFile, Own) || !LastName(Record.BackupFile).starts_with(LastName(Record.TargetFile)))
    return UndoRefusal(Record.BackupFile,
                       u"the backup lies apart from its target and the record does not say which "
                       u"file the run made.");
  return {};
}
