// Last-write times and removal of folder trees without following links.
#include "platform/filetree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/strings.h"

namespace plat {

// Sets a file's modification time and deletes a file, a link or a whole folder tree. RemoveTree
// unlinks files while it lists a folder and keeps subfolders on an explicit stack until their
// content is gone. A failure is worded with the path and the system's error text; the walk goes on
// after it, and the first one is what the caller gets.
bool SetFileLastWriteTime(const std::u16string& FileName, TDateTime Time) {
  const std::string Name = UnicodeToFileName(FileName);
  struct timespec Times[2];
  Times[0].tv_sec = 0;
  Times[0].tv_nsec = UTIME_OMIT;
  Times[1].tv_sec = static_cast<time_t>(LocalDateTimeToUnix(Time));
  Times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, Name.c_str(), Times, 0) == 0;
}

namespace {

std::u16string Failure(const char* What, const std::string& Path, int Err) {
  return AsciiToUtf16(What) + FileNameToUnicode(Path) + AsciiToUtf16(". ") + Utf8ToUtf16(std::strerror(Err));
}

}  // namespace

bool RemoveTree(const std::u16string& Path, std::u16string& Error) {
  // lstat would resolve a link written with a trailing slash, so slashes are cut first: "link/"
  // becomes "link", while "/" stays.
  std::string Root = UnicodeToFileName(Path);
  while (Root.size() > 1 && Root.back() == '/') Root.pop_back();
  struct stat St;
  if (::lstat(Root.c_str(), &St) != 0) {
    Error = Failure("Cannot delete ", Root, errno);
    return false;
  }
  if (!S_ISDIR(St.st_mode)) {
    if (::unlink(Root.c_str()) == 0) return true;
    Error = Failure("Cannot delete ", Root, errno);
    return false;
  }
  // Folders still to empty (Listed false) or to remove once emptied (Listed true).
  struct TPending {
    std::string Folder;
    bool Listed;
  };
  std::vector<TPending> Stack{{Root, false}};
  bool Ok = true;
  while (!Stack.empty()) {
    // A copy, since the pushes below may move the vector's elements; Listed is therefore set
    // through Stack.back(). With b inside a, the order is: list a, push b, list b, remove b,
    // remove a.
    TPending Top = Stack.back();
    if (Top.Listed) {
      Stack.pop_back();
      // A child left behind makes its parent fail here too; testing Ok keeps that later error from
      // replacing the first cause.
      if (::rmdir(Top.Folder.c_str()) != 0 && Ok)
        Error = Failure("Cannot delete folder ", Top.Folder, errno), Ok = false;
      continue;
    }
    Stack.back().Listed = true;
    DIR* Dir = ::opendir(Top.Folder.c_str());
    if (!Dir) {
      if (Ok) Error = Failure("Cannot open folder ", Top.Folder, errno), Ok = false;
      continue;
    }
    while (const dirent* Entry = ::readdir(Dir)) {
      const std::string Leaf = Entry->d_name;
      if (Leaf == "." || Leaf == "..") continue;
      const std::string Child = (Top.Folder == "/" ? std::string() : Top.Folder) + "/" + Leaf;
      struct stat Cs;
      if (::lstat(Child.c_str(), &Cs) != 0) continue;
      if (S_ISDIR(Cs.st_mode)) {
        Stack.push_back({Child, false});
      } else if (::unlink(Child.c_str()) != 0 && Ok) {
        Error = Failure("Cannot delete ", Child, errno), Ok = false;
      }
    }
    ::closedir(Dir);
  }
  return Ok;
}

}  // namespace plat
