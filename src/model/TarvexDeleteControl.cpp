// Deleting files and folders, to the trash or for good, without following links.
#include "model/TarvexDeleteControl.h"

#include "platform/dirlist.h"
#include "platform/fileinfo.h"
#include "platform/filetree.h"
#include "platform/mounts.h"
#include "platform/strings.h"
#include "platform/trash.h"
#include "platform/xdg.h"

namespace {

std::u16string WithoutTrailingSlash(std::u16string Path) {
  while (Path.size() > 1 && Path.back() == u'/') Path.pop_back();
  return Path;
}

// To the trash, or removed for good without following a link.
bool RecycleOrRemove(const std::u16string& Path, bool Recycle, std::u16string& Error) {
  if (!Recycle) return plat::RemoveTree(Path, Error);
  try {
    plat::MoveToTrash(Path);
    return true;
  } catch (const Exception& E) {
    Error = E.Message();
    return false;
  }
}

}  // namespace

bool IsProtectedFolder(const std::u16string& Folder) {
  const std::u16string Path = WithoutTrailingSlash(plat::ExpandFileName(Folder));
  if (Path == u"/" || Path.empty()) return true;
  if (Path == WithoutTrailingSlash(plat::ExpandFileName(plat::HomeFolder()))) return true;
  const std::string Bytes = plat::UnicodeToFileName(Path);
  return plat::MountPointOf(Bytes) == Bytes;
}

bool DeleteOrRecycleFile(const std::u16string& FileName, bool Recycle, std::u16string& Error) {
  plat::TDirEntry Entry;
  if (!plat::GetEntryKind(FileName, Entry)) {
    Error = u"Cannot delete " + FileName + u". The file does not exist";
    return false;
  }
  if (Entry.Kind == plat::TDirEntryKind::Folder) {
    Error = u"Cannot delete " + FileName + u". It is a folder";
    return false;
  }
  return RecycleOrRemove(FileName, Recycle, Error);
}

bool DeleteOrRecycleFolder(const std::u16string& Folder, bool Recycle, std::u16string& Error) {
  const std::u16string Path = WithoutTrailingSlash(Folder);
  if (IsProtectedFolder(Path)) {
    Error = u"Cannot delete " + Path + u". Tarvex does not delete a disk's root or the home folder";
    return false;
  }
  return RecycleOrRemove(Path, Recycle, Error);
}

bool DeleteFolderContents(const std::u16string& Folder, bool Recycle, std::u16string& Error) {
  const std::u16string Path = WithoutTrailingSlash(Folder);
  if (IsProtectedFolder(Path)) {
    Error = u"Cannot empty " + Path + u". Tarvex does not empty a disk's root or the home folder";
    return false;
  }
  std::vector<plat::TDirEntry> Entries;
  if (!plat::ListFolder(Path, true, Entries, Error)) return false;
  bool Ok = true;
  for (const auto& E : Entries) {
    std::u16string One;
    const std::u16string Child = (Path == u"/" ? u"" : Path) + u"/" + E.Name;
    const bool Done = RecycleOrRemove(Child, Recycle, One);
    if (!Done && Ok) Error = One, Ok = false;
  }
  return Ok;
}

bool TDeleteControl::DeleteFile(const std::u16string& Path, bool Recycle) {
  ErrorText.clear();
  SetFile(Path);
  if (InsideArchive()) return DeleteArchiveFile();
  return DeleteOrRecycleFile(Path, Recycle, ErrorText);
}
