// The one way this system writes a file.
//
// Every file the system writes (targets, backups, undo histories, stored XML, the INI file, desktop
// entries) goes through SafeFileWriter, so that a crash, a full disk or a failing device never leaves the
// only copy of a file truncated. The writer creates a temporary file exclusively (O_EXCL, mode 0600)
// beside the target, checks every write, gives the temporary the target's mode and owner (or the mode a
// new file would get under the umask), flushes it to the device, renames it over the target and flushes
// the folder. Until Commit the target is untouched; a writer that is destroyed or abandoned before Commit
// removes its own temporary file and nothing else.
//
// A symbolic link stays a link: the file it points to (following a chain of links, which may end in a
// name that does not exist yet) is the one replaced. A target that exists but is not a regular file (a
// folder, a device, a pipe, a socket) is refused before anything is created, and so is a file that we
// may not write. When the rename cannot replace the target (a file that is itself a mount point, EXDEV or
// EBUSY), the content is copied into the target in place, flushed, and the temporary removed.
//
// A file that the system makes of its own (a backup, a copy below a target folder, an undo history or its
// journal) must never reach another file through a link planted at its name: with TLinkAtName::Replace the
// name itself is replaced (a link there becomes our regular file, the file it pointed to is untouched) and no
// attribute is taken from whatever the link points to.
//
// A save of the user's (results, documents) follows only the links the user trusts: with TLinkAtName::FollowOwn a
// chain of links is followed while each link belongs to the user running or to root; a link of another user is
// replaced as with Replace, so that nobody can turn a save onto a file the user did not name.
//
// A writer run as root that follows links (TLinkAtName::Follow) does not follow a link that lies in a folder of
// another user and leads to a file that user could not write (nor make, where it does not exist): it would let that
// user have root write any file. It raises ELinkNotFollowed before anything is created. The file at the end of the
// chain is opened only with O_NOFOLLOW, so a link swapped in after the check fails instead of being written through.
//
// A target with several hard links: the name given gets the new content as a new file; the other names
// keep the old content. Extended attributes and ACLs are not copied.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fileinfo.h"
#include "platform/stream.h"

namespace plat {

class TFlushGroup;

// Longest chain of symbolic links followed to find the file to write (as the kernel's own limit).
inline constexpr int kMaxSymlinkHops = 40;

// What a link found at the name given becomes: followed to the file it points to (a searched file that is
// a link is written through it), replaced by the new file (every file the system makes of its own), or followed
// while the links are the user's own or root's and replaced at the first link of another user (a save).
enum class TLinkAtName { Follow, Replace, FollowOwn };

// A stream onto a new temporary file that replaces its target on Commit. Read, Seek, Size and SetSize
// work on what has been written so far. The constructor raises EFCreateError when the target cannot be
// written (not a regular file, no permission, a loop of links, no folder); Write raises EWriteError on a
// failing write and WriteBuffer on a short one; Commit raises EWriteError (or EFCreateError) and then
// leaves the target as it was.
class SafeFileWriter : public TFileStream {
 public:
  explicit SafeFileWriter(const std::u16string& fileName, TLinkAtName links = TLinkAtName::Follow);
  // The same with a temporary file whose name the caller chooses (a name of the target control's own). It is
  // still created exclusively (no link followed, mode 0600): a name that exists raises ETempNameTaken, so the
  // caller can try its next name. It should lie beside the target; elsewhere Commit copies across.
  SafeFileWriter(const std::u16string& fileName, const std::u16string& tempName,
                 TLinkAtName links = TLinkAtName::Follow);
  ~SafeFileWriter() override;

  // Flushes and puts the new content in place. After Commit the stream is closed; a second Commit or a
  // write raises EWriteError.
  // The device and inode of the new file (the temporary that Commit puts at the target's name).
  void NewFileIdentity(dev_t& Device, ino_t& Inode) const {
    Device = tempDev_;
    Inode = tempIno_;
  }
  void Commit();
  // Drops the new content: closes and removes the temporary file (only when it is still ours, compared
  // by device and inode). Safe to call more than once; never raises.
  void Abandon() noexcept;

  // Takes the file open at Fd as the whole new content in place of what was written so far, the position at its
  // end: a file without a name (made with O_TMPFILE) on the target's file system, written by the caller, which the
  // writer then need not copy. It gets a new temporary name beside the target, made exclusively as the writer's own
  // (which goes), and Commit, Abandon and the destructor treat it as they would that one. False, and the writer as it
  // was, when it cannot be taken: a file that has a name, one on another file system, no /proc to link it through.
  bool AdoptUnnamed(int Fd);

  // Commit gives the new file the mode and owner of FileName instead of the target's (for a target that was
  // moved aside as a backup before Commit, so that the file that replaces it keeps its attributes). A name that
  // does not exist at Commit leaves the mode a new file gets.
  void TakeAttributesFrom(const std::u16string& FileName) { attributesFrom_ = UnicodeToFileName(FileName); }
  // Commit gives the new file exactly this mode (a private file: 0600), whatever the target had.
  void SetMode(mode_t Mode) { mode_ = static_cast<int>(Mode & 07777); }
  // Commit does not flush the folder after the rename. The new content is still flushed before the rename, so
  // after a crash the name holds the old file or the whole new one, never a part; only the replacement itself may
  // be undone. For files a run can make again (saved results), never for one whose old copy is removed next.
  void LeaveFolderUnflushed() { syncFolder_ = false; }
  // Commit leaves both flushes (the new file's before the rename, the folder's after it) to Group, which flushes its
  // files together (flushgroup.h). A killed process still leaves the old file or the whole new one; only a crash of
  // the system before the group's flush may lose the replacement. For runs that replace many files.
  void DeferFlushTo(TFlushGroup* Group) { flushGroup_ = Group; }
  // Commit gives the new file these access and modification times (a copy that keeps its original's).
  void SetTimes(const struct timespec& Access, const struct timespec& Modified) {
    times_[0] = Access, times_[1] = Modified, hasTimes_ = true;
  }

  // Commit replaces the target only while it is the file read: the same identity, size and time of last write as
  // Expected. The new file is swapped in with one atomic exchange (renameat2 RENAME_EXCHANGE), the file taken out is
  // looked at, and when it is another, or changed, it is swapped back and Commit raises ETargetChanged; a target that
  // no longer exists is not made again (ETargetChanged, Gone). So nothing another program wrote before the exchange
  // is lost. A file system without the exchange gets the check just before a plain rename. With Content (the
  // ContentHashOf of the bytes that were read) the file taken out must also hold those bytes: a write that kept the
  // size and the time of last write (a time set back, a write within the clock's step) is found too.
  void ReplaceOnlyIf(const TFileStatus& Expected, std::optional<uint64_t> Content = std::nullopt) {
    expected_ = Expected;
    hasExpected_ = true;
    expectedContent_ = Content;
  }

  // The file that Commit replaces: the name given, or the end of its chain of links.
  const std::u16string& TargetName() const { return FileName(); }
  const std::u16string& TempName() const { return tempName_; }
  bool Committed() const { return committed_; }

 private:
  struct Prepared {
    std::string target, temp;
    int fd = -1;
    bool replaceLink = false;  // a link at target is replaced, never followed
  };
  static Prepared Prepare(const std::u16string& fileName, const std::u16string* tempName, TLinkAtName links);
  explicit SafeFileWriter(Prepared p);

  std::string target_;  // target_ and temp_ as bytes, for the system calls
  std::string temp_;
  std::u16string tempName_;
  std::string attributesFrom_;  // empty: the target's own
  dev_t tempDev_ = 0;
  ino_t tempIno_ = 0;
  bool committed_ = false;
  bool removed_ = false;
  bool replaceLink_ = false;
  int mode_ = -1;  // -1: the target's or a new file's
  struct timespec times_[2] = {};
  bool hasTimes_ = false;
  bool syncFolder_ = true;
  TFileStatus expected_;
  bool hasExpected_ = false;
  std::optional<uint64_t> expectedContent_;
  TFlushGroup* flushGroup_ = nullptr;

  bool ExchangeIfUnchanged();
  // Whether the file at Path (the target, or the one the exchange took out) is still the file read.
  bool StillAsRead(const std::string& Path) const;
};

// The target of ReplaceOnlyIf was changed by another program, or is gone; it was left as that program left it.
class ETargetChanged : public EWriteError {
 public:
  ETargetChanged(const std::u16string& Message, bool Gone) : EWriteError(Message), gone(Gone) {}
  bool gone;
};

// The temporary name given to SafeFileWriter exists already.
class ETempNameTaken : public EFCreateError {
 public:
  using EFCreateError::EFCreateError;
};

// Creates a new file that must not exist yet (O_EXCL, no link followed, mode 0600) with bytes as its whole
// content, flushed to the device; for files whose name is a claim (the trash's information files). Raises
// ETempNameTaken when the name exists and EFCreateError or EWriteError otherwise; a failed write removes the file.
void CreateNewFileExclusively(const std::u16string& fileName, std::string_view bytes);

// Writes bytes as the whole new content of a file, through a SafeFileWriter.
void WriteFileAtomically(const std::u16string& fileName, std::string_view bytes,
                         TLinkAtName links = TLinkAtName::Follow);

// The end of a chain of symbolic links, as bytes; the name itself when it is not a link or does not
// exist. Relative link targets are taken relative to the link's folder. Raises EFCreateError for a
// chain longer than kMaxSymlinkHops or an unreadable link.
std::string ResolveLinkChain(const std::string& path);
// The same, stopping at the first link that belongs neither to the user running nor to root: that link's own name.
std::string ResolveOwnLinkChain(const std::string& path);
// True when a link's owner is the user running or root: a link whose target the user may take as chosen.
bool IsTrustedLinkOwner(uid_t owner);

// A link that a writer run as root does not follow (ELinkNotFollowed, see SafeFileWriter).
class ELinkNotFollowed : public EFCreateError {
 public:
  using EFCreateError::EFCreateError;
};

// Why a run may not write into Folder, or empty. Each level of Folder below Base (where Folder lies below Base; else
// its last level alone) that exists already is looked at: a link of another user could send what is written there
// anywhere, and for a run as root a folder of another user is one that user may swap for such a link at any moment.
// A level the run made itself is the user's (or root's) own; a level that does not exist yet is made by the caller.
std::u16string RefusedFolder(std::u16string Folder, const std::u16string& Base);

// Folder opened for the run to write into, once RefusedFolder finds nothing against it: its real path is opened level
// by level from the root without following any link (a level swapped for a link since the check fails), and the
// folder opened is looked at through its descriptor (a folder, and for a run as root, root's). A file made through
// FolderPath then lies in that very folder whatever is done to its path meanwhile. -1 with Why when refused or
// not found (Why empty: it does not exist; the caller makes it first).
class TOpenedFolder {
 public:
  TOpenedFolder(const std::u16string& Folder, const std::u16string& Base);
  ~TOpenedFolder();
  TOpenedFolder(const TOpenedFolder&) = delete;
  TOpenedFolder& operator=(const TOpenedFolder&) = delete;
  bool Opened() const { return fd_ >= 0; }
  const std::u16string& Why() const { return why_; }
  // The name to give a file Name in the opened folder: a path through the descriptor (/proc/self/fd/N/Name).
  std::u16string PathOf(const std::u16string& Name) const;

 private:
  int fd_ = -1;
  std::u16string why_;
};

// The folder part of a path given as bytes: "." for a bare name, "/" for a name in the root.
std::string FolderOf(const std::string& path);
// Flushes a folder's entries (a rename or an unlink in it) to the device; raises EWriteError when that fails,
// except on file systems that cannot flush a folder.
void SyncFolder(const std::string& folder);

namespace testing_hooks {
// The rename used by Commit; tests replace it to make it fail as across a mount point.
extern int (*RenameFile)(const char* from, const char* to);
// Called by Commit with the target just before the new file takes its place (null: nothing); tests let another
// program write there at that moment.
extern void (*BeforeReplace)(const std::string& target);
// Called by TOpenedFolder with the folder's path once it is checked and opened (null: nothing); tests swap it there.
extern void (*AfterFolderOpened)(const std::string& folder);
}  // namespace testing_hooks

}  // namespace plat
