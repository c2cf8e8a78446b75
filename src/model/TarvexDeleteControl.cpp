// Deleting files and folders, to the trash or for good, without following links.
#include "model/TarvexDeleteControl.h"

#include "model/TarvexArchive.h"
#include "model/TarvexArchiveItems.h"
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

bool DeleteFolderContents(const TFSFolder* FolderItem, bool Recycle, std::u16string& Error) {
  if (!FolderItem) return false;
  const std::u16string Path = WithoutTrailingSlash(FolderItem->GetPath(false));
  if (FolderItem->ArchiveOfFolder()) {
    Error = u"Cannot empty " + Path + u". It lies inside an archive";
    return false;
  }
  if (IsProtectedFolder(Path)) {
    Error = u"Cannot empty " + Path + u". Tarvex does not empty a disk's root or the home folder";
    return false;
  }
  // A link to a folder is not emptied: that would delete what lies behind the link.
  plat::TDirEntry Self;
  if (!plat::GetEntryKind(Path, Self) || Self.Kind != plat::TDirEntryKind::Folder) {
    Error = u"Cannot empty " + Path + u". It is not a folder";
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

bool DeleteArchiveFolderItems(const TFSArchiveFolder* ArchiveFolder, TListedArchive* Archive, std::u16string& Error) {
  if (!ArchiveFolder || !Archive) return false;
  // Items are named by their path inside Archive; anything whose path lies outside it is left alone.
  const std::u16string Prefix = Archive->LogicalPath + u"::";
  bool Ok = true;
  const auto deleteItem = [&](const TFSItem& Item) {
    const std::u16string Path = Item.GetPath(false);
    if (Path.size() <= Prefix.size() || Path.compare(0, Prefix.size(), Prefix) != 0) return;
    try {
      DeleteArchiveItem(Path.substr(Prefix.size()), Archive);
    } catch (const Exception& E) {
      if (Ok) Error = u"Unable to delete \"" + Path + u"\"\r\n" + E.Message();
      Ok = false;
    }
  };
  // Subfolders before their parent, the last subfolder first: the reverse of a pre-order walk in which each
  // folder lists its subfolders first to last. A nested archive is deleted as one item, never entered.
  std::vector<const TFSFolder*> PreOrder;
  std::vector<const TFSFolder*> Stack{ArchiveFolder};
  while (!Stack.empty()) {
    const TFSFolder* F = Stack.back();
    Stack.pop_back();
    PreOrder.push_back(F);
    for (auto it = F->Folders.rbegin(); it != F->Folders.rend(); ++it)
      if (*it && !(*it)->IsArchive()) Stack.push_back(it->get());
  }
  for (auto it = PreOrder.rbegin(); it != PreOrder.rend(); ++it) {
    const TFSFolder* F = *it;
    for (const auto& Sub : F->Folders)
      if (Sub && Sub->IsArchive()) deleteItem(*Sub);
    for (const auto& File : F->Files)
      if (File) deleteItem(*File);
  }
  return Ok;
}

bool TDeleteControl::DeleteFile(const std::u16string& Path, bool Recycle) {
  ErrorText.clear();
  SetFile(Path);
  if (InsideArchive()) return DeleteArchiveFile();
  return DeleteOrRecycleFile(Path, Recycle, ErrorText);
}
