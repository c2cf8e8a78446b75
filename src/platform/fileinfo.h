// What the system asks of a file on disk: its identity, size, times and read-only state.
//
// The text buffers that belong to files read these to decide whether two names are one file, whether the
// file was changed by another program since it was loaded, and whether it may be written. Every query follows
// symbolic links (a relative link target is taken relative to the link's folder), as a program that opens the
// name would. "Read-only" means that we may not write the file: its permissions (or a read-only file system)
// deny us; clearing it gives the owner write permission (chmod u+w), which only works on a file we own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/datetime.h"

namespace plat {

// Device and inode: two names are one file exactly when these agree.
struct TFileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  bool operator==(const TFileIdentity&) const = default;
};

// A file's state as one query sees it.
struct TFileStatus {
  TFileIdentity Identity;
  bool IsFolder = false;
  bool IsRegular = false;
  bool ReadOnly = false;  // we may not write it
  mode_t Mode = 0;        // the permission bits
  uid_t Owner = 0;
  int64_t Size = 0;
  struct timespec LastWrite {};     // mtime
  struct timespec StatusChange {};  // ctime: also moves with a change of mode, owner or links
};

// The status of the file a name leads to (links followed); false when there is none (missing, a dangling link,
// no permission to look).
bool GetFileStatus(const std::u16string& FileName, TFileStatus& Status);
// The same for an open descriptor (nothing to follow; ReadOnly is not looked at).
bool GetHandleStatus(int Handle, TFileStatus& Status);

// Why a name led to no file.
enum class TLookupFailure {
  None,
  Missing,      // no such file, or a part of the path is no folder (also the empty name)
  NameTooLong,  // the name or one of its parts is too long for the file system
  Other,        // anything else: no permission to look, a loop of links, an I/O error
};
// GetFileStatus that also says why it failed (Failure is None when it succeeds).
bool GetFileStatus(const std::u16string& FileName, TFileStatus& Status, TLookupFailure& Failure);
// The status of the name itself: a symbolic link is not followed but reported (IsSymbolicLink, and then
// neither IsFolder nor IsRegular); false when there is no such name. ReadOnly is not looked at.
bool GetLinkStatus(const std::u16string& FileName, TFileStatus& Status, bool& IsSymbolicLink);
// The user whose rights this process acts with (the owner of the files it makes).
uid_t EffectiveUserId();
// True when the name leads to something (links followed), whatever it is.
bool FileExists(const std::u16string& FileName);
// The target of the symbolic link FileName; a relative target is taken relative to the link's folder and
// normalised lexically ("a/./b/../c" gives "a/c"). False when FileName is no link or cannot be read.
bool ReadSymbolicLink(const std::u16string& FileName, std::u16string& Target);
// True when the listing of Folder ("" for the current folder) holds an entry named Leaf exactly; IsFolder
// tells whether the listing calls it a folder. Serves names that cannot be looked up but can be seen.
bool FolderListsName(const std::u16string& Folder, const std::u16string& Leaf, bool& IsFolder);
// FileName made absolute, with ".", ".." and symbolic links resolved as far as the path exists (the rest is
// normalised lexically).
std::u16string ExpandFileName(const std::u16string& FileName);
// The file of the running program; "" when the system does not say.
std::u16string ExecutableFileName();

// The last-write time in local time; false for a missing file and for a folder, which has none here.
bool GetFileLastWriteTime(const std::u16string& FileName, TDateTime& Time);
// A time stamp as a local TDateTime.
TDateTime LocalDateTimeOf(const struct timespec& Time);

// Gives the owner write permission when the file is read-only for us; true when we may write it afterwards.
bool ClearReadOnlyAttribute(const std::u16string& FileName);
// Takes write permission away from owner, group and others (for tests and for "make read-only" commands).
bool SetReadOnlyAttribute(const std::u16string& FileName);

// True when both names lead to one file: the same name, or the same device and inode once links are followed
// (a hard link, a symbolic link, another spelling of the path). A name that leads nowhere is equal only to
// itself.
bool SameFile(const std::u16string& A, const std::u16string& B);

}  // namespace plat
