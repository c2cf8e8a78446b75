// The backup control: backup paths by type and destination, and making the backup.
#include "model/TarvexBackupControl.h"

#include <optional>

#include "model/TarvexExceptions.h"
#include "model/TarvexTargetControl.h"
#include "platform/SafeFileWriter.h"
#include "platform/dirlist.h"
#include "platform/filemove.h"
#include "platform/paths.h"

namespace {

// Works out where the backup of a target file goes and copies the target there. PrepareBackup
// picks one of three placements by backup type; each sets the archive or folder and the item name,
// and RebuildFullPath then joins them. CreateBackup acts on the place prepared, so PrepareBackup
// has to run first. SetSearchRoot fills BackupFolder and BackupArchive, which the folder and
// archive destinations read, so it must run before them, directly or through RootFromTarget. A
// template without a valid path raises an exception, while a failed copy on disk returns false
// with BackupErrorText.
std::u16string Number(int N) {
  const std::string D = std::to_string(N);
  return std::u16string(D.begin(), D.end());
}

constexpr char16_t kHistoryFolder[] = u"__history/";

}  // namespace

// The shortest suffix is four characters, as in ".~1~", which the size test asks for beyond Name.
// For "a.txt.~12~" and "a.txt" the rest is ".~12~", its middle "12" and the result 12.
int HistoryNumber(std::u16string_view Entry, std::u16string_view Name) {
  if (Entry.size() < Name.size() + 4 || Entry.substr(0, Name.size()) != Name) return 0;
  std::u16string_view Rest = Entry.substr(Name.size());
  if (Rest.substr(0, 2) != u".~" || Rest.back() != u'~') return 0;
  Rest = Rest.substr(2, Rest.size() - 3);
  // Nine digits at most keep N at 999999999 or below, so the int arithmetic cannot overflow.
  if (Rest.empty() || Rest.size() > 9) return 0;
  int N = 0;
  for (char16_t C : Rest) {
    if (C < u'0' || C > u'9') return 0;
    N = N * 10 + (C - u'0');
  }
  return N;
}

TBackupControl::TBackupControl(bool KeepArchivesOpen, TBackupType BackupType, TBackupDest BackupDest,
                               std::u16string Location, TSearchRootHistory* RootHistory,
                               TNumberPlaceholderHistory* ArchiveNumberHistory,
                               TNumberPlaceholderHistory* FolderNumberHistory)
    : TFileControl(KeepArchivesOpen, RootHistory, ArchiveNumberHistory, FolderNumberHistory),
      BackupType(BackupType),
      BackupDest(BackupDest),
      Location(std::move(Location)) {}

void TBackupControl::SetSearchRoot(const std::u16string& Root) {
  BackupRoot = Root;
  PathResolver.SetPath(Root);
  // Cleared on each call, so that a destination using neither path does not keep one computed for
  // an earlier root.
  BackupFolder.clear();
  BackupArchive.clear();
  if (BackupDest == bdSingleFolder || BackupDest == bdFolderTree)
    ComputeRoot(Root, Location, false, false, BackupFolder, BackupArchive);
  else if (BackupDest == bdArchive || BackupDest == bdNumberedArchive)
    ComputeRoot(Root, Location, true, BackupDest == bdNumberedArchive, BackupFolder, BackupArchive);
}

std::u16string TBackupControl::BackupName(const std::u16string& Prefix, const std::u16string& Name) {
  switch (BackupType) {
    case btSingleTilde: {
      // The tilde goes behind the last dot: "report.txt" becomes "report.~txt". A name without a
      // dot, or ending in one, has no extension to mark, so "README" becomes "README.~".
      const size_t Dot = Name.rfind(u'.');
      if (Dot == std::u16string::npos || Dot + 1 == Name.size()) return Prefix + Name + u".~";
      return Prefix + Name.substr(0, Dot + 1) + u"~" + Name.substr(Dot + 1);
    }
    case btMultiBak: {
      std::u16string Candidate = Prefix + Name + u".bak";
      // The first free name wins: ".bak", then ".bak2", ".bak3" and so on; there is no ".bak1".
      for (int N = 2; NameExists(Candidate); ++N) Candidate = Prefix + Name + u".bak" + Number(N);
      return Candidate;
    }
    case btMultiName: {
      std::u16string Candidate;
      for (int N = 1;; ++N) {
        Candidate = Prefix + u"Backup " + Number(N) + u" of " + Name;
        if (!NameExists(Candidate)) return Candidate;
      }
    }
    case btSame: return Prefix + Name;
    default: return Prefix + Name + u".bak";
  }
}

void TBackupControl::PrepareBackup(TTargetControl& T, bool RootFromTarget, std::u16string& BackupPath) {
  // For a target in an archive the root is the folder that holds the archive file, not the folder
  // inside it.
  if (RootFromTarget) SetSearchRoot(T.InsideArchive() ? plat::ExtractFilePath(T.ArchivePath) : T.Folder);
  const std::u16string Name = LastLevelName(T.ItemName);
  const std::u16string Inner = T.InsideArchive() ? plat::ExtractFilePath(T.ItemName) : std::u16string();
  bool SameFolder = false;
  if (BackupType == btPlaceholders)
    PlaceByTemplate(T);
  else if (BackupType == btHistory)
    PlaceInHistory(T, Name, Inner);
  else
    SameFolder = PlaceAtDestination(T, Name, Inner);
  RebuildFullPath();
  // Set just for a backup beside a target on disk, and makes CreateBackup skip the folder check.
  // The template and history placements leave SameFolder false, so even a history folder next to
  // the target is checked.
  FolderReady = SameFolder && !InsideArchive();
  BackupPath = FullPath;
}

void TBackupControl::EnterArchive(TTargetControl& T) {
  Folder.clear();
  // Callers set ArchivePath first, because it decides here whether the target's open archive is
  // shared or another one is opened.
  if (T.InsideArchive() && ArchivePath == T.ArchivePath)
    UseArchive(T.CurrentArchive);
  else
    OpenArchive(true);
}

void TBackupControl::PlaceByTemplate(TTargetControl& T) {
  PathResolver.SetPath(T.FullPath);
  SetFile(PathResolver.Expand(Location, true));
  if (!IsValidPath(FullPath)) throw ETarvexCoreException(tveBackupFail, FullPath);
  if (InsideArchive()) {
    // The number has to be settled before EnterArchive, which compares and opens the final
    // ArchivePath.
    ArchivePath = ExpandArchiveNumber(ArchivePath);
    EnterArchive(T);
    ItemName = ArchivePath == T.ArchivePath ? T.ExpandFileNumber(ItemName) : ExpandFileNumber(ItemName);
  } else {
    Folder = ExpandFolderNumber(Folder);
    ItemName = ExpandFileNumber(ItemName);
  }
}

void TBackupControl::PlaceInHistory(TTargetControl& T, const std::u16string& Name, const std::u16string& Inner) {
  if (T.InsideArchive()) {
    ArchivePath = T.ArchivePath;
    EnterArchive(T);
    std::u16string Candidate;
    // Takes the first unused number, so a gap is filled: with 1 and 3 present the new item gets 2,
    // where the search on disk below would give 4.
    for (int N = 1;; ++N) {
      Candidate = Inner + kHistoryFolder + Name + u".~" + Number(N) + u"~";
      if (!NameExists(Candidate)) break;
    }
    ItemName = Candidate;
  } else {
    ArchivePath.clear();
    Folder = T.Folder + kHistoryFolder;
    // One above the highest number keeps the newest backup the highest even after older ones were
    // removed. If the folder cannot be listed, Highest stays 0 and the name ends in ".~1~".
    int Highest = 0;
    std::vector<plat::TDirEntry> Entries;
    std::u16string Error;
    if (plat::ListFolder(Folder, true, Entries, Error))
      for (const auto& E : Entries) Highest = std::max(Highest, HistoryNumber(E.Name, Name));
    ItemName = Name + u".~" + Number(Highest + 1) + u"~";
  }
}

bool TBackupControl::PlaceAtDestination(TTargetControl& T, const std::u16string& Name, const std::u16string& Inner) {
  bool SameFolder = false;
  std::u16string Prefix;
  switch (BackupDest) {
    case bdSameFolder:
      SameFolder = true;
      if (T.InsideArchive()) {
        ArchivePath = T.ArchivePath;
        Prefix = Inner;
        EnterArchive(T);
      } else {
        ArchivePath.clear();
        Folder = T.Folder;
      }
      break;
    case bdSubfolder: {
      // Leading slashes go so that Location can be appended to a folder: "/old" below "/data/"
      // gives "/data/old/", not a doubled slash.
      std::u16string Sub = Location;
      while (!Sub.empty() && Sub.front() == u'/') Sub.erase(0, 1);
      Sub = WithTrailingSlash(Sub);
      if (T.InsideArchive()) {
        ArchivePath = T.ArchivePath;
        Prefix = Inner + Sub;
        EnterArchive(T);
      } else {
        ArchivePath.clear();
        Folder = T.Folder + Sub;
      }
      break;
    }
    case bdSingleFolder:
      ArchivePath.clear();
      Folder = BackupFolder;
      break;
    case bdFolderTree: {
      // The tree is mirrored from below Base: with Base "/data/", BackupFolder "/bak/" and target
      // folder "/data/a/b/" the backup goes into "/bak/a/b/". A path outside Base falls back to
      // its last level. Base is T.Location unless the originals are modified in place, when it is
      // the search root.
      const std::u16string Base =
          T.TargetType != ttSame ? WithTrailingSlash(T.Location) : WithTrailingSlash(BackupRoot);
      auto Below = [&](const std::u16string& Path) {
        return Path.size() >= Base.size() && Path.compare(0, Base.size(), Base) == 0 ? Path.substr(Base.size())
                                                                                     : LastLevelName(Path);
      };
      if (T.InsideArchive()) {
        ArchivePath = BackupFolder + Below(T.ArchivePath);
        Prefix = Inner;
        EnterArchive(T);
      } else {
        ArchivePath.clear();
        Folder = BackupFolder + Below(T.Folder);
      }
      break;
    }
    case bdArchive:
    case bdNumberedArchive:
      ArchivePath = BackupArchive;
      // Inner is empty for a target on disk, so its backup lands at the top level of the archive;
      // an archived target keeps its inner folder.
      Prefix = Inner;
      EnterArchive(T);
      break;
  }
  // Named last: the numbered types test candidates through NameExists, which receives just a name,
  // so the folder or archive must already be set.
  ItemName = BackupName(Prefix, Name);
  return SameFolder;
}

bool TBackupControl::CreateBackup(TTargetControl& T, bool Move) {
  BackupErrorText.clear();
  if (T.InsideArchive() || InsideArchive()) return CreateBackupArchive(T, Move);
  // A backup beside its target goes where the target is; any other folder is checked before it is made or written
  // into, and written into through a descriptor of the folder checked, so that a swap of a level for a link
  // meanwhile cannot send the backup elsewhere.
  const bool Elsewhere = !FolderReady;
  const auto Refused = [&](const std::u16string& Why) {
    BackupErrorText = QuotedText(u"Unable to use backup folder ", Folder) + u"\r\n" + Why;
    return false;
  };
  if (Elsewhere)
    if (const std::u16string Why = plat::RefusedFolder(Folder, T.Folder); !Why.empty()) return Refused(Why);
  // A backup folder the run makes is as open as the folder of the file it keeps, not as the umask allows: the
  // backup of a private file stays private.
  if (!ForceFolder(T.Folder)) {
    BackupErrorText = QuotedText(u"Unable to create backup folder ", Folder);
    return false;
  }
  // Stays empty for a backup beside its target, which is then written by its plain path and may
  // leave its flush to FlushGroup.
  std::optional<plat::TOpenedFolder> Opened;
  if (Elsewhere) {
    Opened.emplace(Folder, T.Folder);
    if (!Opened->Opened())
      return Refused(Opened->Why().empty() ? u"The folder disappeared while it was made" : Opened->Why());
  }
  // Always a copy: the target keeps its place until the new content is renamed over it. A copy through the folder's
  // descriptor is flushed at once: the descriptor does not outlast this call.
  const std::u16string Failed = QuotedText(u"Unable to rename or move the target file into the backup file ", FullPath);
  try {
    if (plat::MoveOrCopyFile(T.FullPath, Opened ? Opened->PathOf(plat::ExtractFileName(FullPath)) : FullPath, false,
                             Opened ? nullptr : FlushGroup))
      return true;
    BackupErrorText = Failed + u"\r\nMake sure the target file is not in use by another application";
  } catch (const Exception& E) {
    BackupErrorText = Failed + u"\r\n" + E.Message();
  }
  return false;
}
