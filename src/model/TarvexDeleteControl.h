// Deleting files and folders for the user: the delete control of find-by-name actions whose target type is
// delete, and the routines the file selector's delete commands use.
//
// With Recycle a file or folder goes to the trash; when the trash cannot take it, it stays where it was and the
// failure is reported (it is never deleted permanently instead). Deleting never follows a symbolic link: a link
// is removed as the link. A filesystem root, "/" and the home folder are never emptied or deleted. A file inside
// an archive is deleted from the archive (never to the trash); the archive is written when the control hands
// it back.
#pragma once

#include <string>

#include "model/TarvexFileControl.h"

class TFSFolder;
class TFSArchiveFolder;
class TListedArchive;

class TDeleteControl : public TFileControl {
 public:
  TDeleteControl() : TFileControl(false, nullptr, nullptr, nullptr) {}
  // Deletes Path; false with ErrorText when it could not.
  bool DeleteFile(const std::u16string& Path, bool Recycle);

 private:
  bool DeleteArchiveFile();
};

// Deletes a file or link (to the trash with Recycle); false with Error.
bool DeleteOrRecycleFile(const std::u16string& FileName, bool Recycle, std::u16string& Error);
// Deletes a folder with everything in it; false with Error.
bool DeleteOrRecycleFolder(const std::u16string& Folder, bool Recycle, std::u16string& Error);
// Deletes everything inside the folder of FolderItem on disk (its subfolders, archives and files), keeping the
// folder; false with the first failure in Error. A folder inside an archive is emptied with
// DeleteArchiveFolderItems instead.
bool DeleteFolderContents(const TFSFolder* FolderItem, bool Recycle, std::u16string& Error);
// Deletes from Archive (the open archive ArchiveFolder lies in, or an archive around it) every file and nested
// archive below ArchiveFolder: subfolders first, from the last, then the folder's own nested archives and files.
// Folder entries stay. False with the first failure in Error; the archive is written when it is released.
bool DeleteArchiveFolderItems(const TFSArchiveFolder* ArchiveFolder, TListedArchive* Archive, std::u16string& Error);
// Folders that are never emptied or deleted: "/", a mount point, the home folder.
bool IsProtectedFolder(const std::u16string& Folder);
