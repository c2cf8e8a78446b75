// The undo journal (see TarvexUndoJournal.h).
#include "model/TarvexUndoJournal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "model/TarvexTargetControl.h"
#include "platform/archive.h"
#include "platform/dirlist.h"
#include "platform/fileinfo.h"
#include "platform/fileops.h"
#include "platform/flushgroup.h"
#include "platform/journalfile.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/strings.h"

namespace {

constexpr char16_t kJournalInfix[] = u".journal.";

// Tabs, line ends and backslashes inside a field are escaped, so a record stays one line.
std::string Field(const std::u16string& Text) {
  std::string Out;
  for (char C : plat::UnicodeToFileName(Text)) {
    if (C == '\\')
      Out += "\\\\";
    else if (C == '\t')
      Out += "\\t";
    else if (C == '\n')
      Out += "\\n";
    else
      Out += C;
  }
  return Out;
}

std::u16string Unfield(std::string_view Text) {
  std::string Out;
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '\\' && I + 1 < Text.size()) {
      const char N = Text[++I];
      Out += N == 't' ? '\t' : N == 'n' ? '\n' : N;
    } else {
      Out += Text[I];
    }
  }
  return plat::FileNameToUnicode(Out);
}

std::string Number(double Value) {
  char Buf[40];
  std::snprintf(Buf, sizeof Buf, "%.17g", Value);
  return Buf;
}

std::vector<std::string_view> Split(std::string_view Line) {
  std::vector<std::string_view> Out;
  for (size_t Start = 0;;) {
    const size_t Tab = Line.find('\t', Start);
    Out.push_back(Line.substr(Start, Tab == std::string_view::npos ? std::string_view::npos : Tab - Start));
    if (Tab == std::string_view::npos) return Out;
    Start = Tab + 1;
  }
}

// A name a killed run may have left: a target's temporary ("NAME.Tarvex~Temp~HEX") or the safe writer's
// (".NAME.tvx-XXXXXX").
bool IsRunTemporary(const std::u16string& Name) {
  const size_t Infix = Name.rfind(kTargetTempInfix);
  if (Infix != std::u16string::npos && Infix > 0) {
    const std::u16string_view Hex =
        std::u16string_view(Name).substr(Infix + std::char_traits<char16_t>::length(kTargetTempInfix));
    if (Hex.empty() || Hex.size() > 8) return false;
    for (char16_t C : Hex)
      if (!((C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'F'))) return false;
    return true;
  }
  const size_t Tvx = Name.rfind(u".tvx-");
  return Name.size() > 1 && Name[0] == u'.' && Tvx != std::u16string::npos && Tvx > 1 && Name.size() - Tvx == 11;
}

// A file of ours the killed run made since Start: a regular file (no link) of this user.
bool MadeByRun(const std::u16string& Path, TDateTime Start) {
  plat::TFileStatus S;
  bool Link = false;
  if (!plat::GetLinkStatus(Path, S, Link) || Link || !S.IsRegular || S.Owner != plat::EffectiveUserId()) return false;
  // The status-change time, which no one can set back (a backup's temporary takes its original's last-write
  // time before it is renamed); a second of slack for the two readings of the clock.
  return plat::LocalDateTimeOf(S.StatusChange) + 1.0 / 86400 >= Start;
}

bool SameTime(TDateTime A, TDateTime B) { return std::fabs(A - B) * 86400000.0 < 2.0; }

// True when Path names a member of an archive file on disk ("a.zip::x.txt") that the archive does not hold. A
// backup kept inside the archive is there only once the run rewrote the archive: without it, the killed run never
// changed the archive. Members of nested archives, and archives that cannot be read, are not judged (false).
bool MissingMember(const std::u16string& Path) {
  const size_t Level = Path.find(u"::");
  if (Level == std::u16string::npos || Path.find(u"::", Level + 2) != std::u16string::npos) return false;
  const std::u16string Inner = Path.substr(Level + 2);
  try {
    for (const plat::TArchiveEntryInfo& E : plat::ListArchiveFile(Path.substr(0, Level)))
      if (E.Name == Inner) return false;
  } catch (const Exception&) {
    return false;
  }
  return true;
}

// Removes the run's temporaries in Folder: our names, regular files of this user, made since Start.
void SweepFolder(const std::u16string& Folder, TDateTime Start) {
  std::vector<plat::TDirEntry> Entries;
  std::u16string Error;
  if (!plat::ListFolder(Folder, true, Entries, Error)) return;
  const std::u16string Base = WithTrailingSlash(Folder);
  for (const auto& E : Entries) {
    if (E.IsLink || E.Kind != plat::TDirEntryKind::File || !IsRunTemporary(E.Name)) continue;
    const std::u16string Path = Base + E.Name;
    if (MadeByRun(Path, Start)) plat::RemoveFile(Path);
  }
}

}  // namespace

TUndoJournal::TUndoJournal(const std::u16string& HistoryFile) {
  file_ = std::make_unique<plat::TJournalFile>(HistoryFile + kJournalInfix +
                                               plat::Utf8ToUtf16(std::to_string(plat::CurrentProcessId())));
  file_->Append("S\t" + Number(plat::Now()) + "\n");
}

TUndoJournal::~TUndoJournal() = default;

void TUndoJournal::NoteFolder(const std::u16string& Folder) {
  if (Folder.empty()) return;
  plat::TLockHold Hold(lock_);
  if (!folders_.insert(Folder).second) return;
  // A process that is killed keeps what it wrote; only a crash of the system could lose the note, and then
  // the temporaries it names are lost with it or stay as harmless files.
  file_->Append("F\t" + Field(Folder) + "\n");
}

void TUndoJournal::BackupBegins(const std::u16string& BackupFile) {
  plat::TLockHold Hold(lock_);
  file_->Append("B\t" + Field(BackupFile) + "\n");
}

void TUndoJournal::Record(const std::u16string& SourceFile, const std::u16string& TargetFile,
                          const std::u16string& BackupFile, bool Hexadecimal, bool BackupNeeded, int64_t TargetSize,
                          TDateTime TargetAge, int64_t BackupSize, TDateTime BackupAge) {
  const std::string Line = "R\t" + Field(SourceFile) + "\t" + Field(TargetFile) + "\t" + Field(BackupFile) + "\t" +
                           (Hexadecimal ? "1" : "0") + (BackupNeeded ? "1" : "0") + "\t" + std::to_string(TargetSize) +
                           "\t" + Number(TargetAge) + "\t" + std::to_string(BackupSize) + "\t" + Number(BackupAge) +
                           "\n";
  uint64_t Mine;
  {
    plat::TLockHold Hold(lock_);
    file_->Append(Line);
    Mine = ++appended_;
  }
  if (group_) {
    group_->Note(folder_, device_);
    return;
  }
  // Group commit: one flush covers every record appended before it began, so workers that finish files together
  // wait for one flush instead of queueing for one each.
  plat::TLockHold Flush(syncLock_);
  if (synced_ >= Mine) return;
  uint64_t Upto;
  {
    plat::TLockHold Hold(lock_);
    Upto = appended_;
  }
  file_->Sync();
  synced_ = Upto;
}

void TUndoJournal::DeferFlushTo(plat::TFlushGroup* Group) {
  folder_ = plat::UnicodeToFileName(plat::ExtractFilePath(file_->FileName()));
  if (folder_.empty()) folder_ = ".";
  plat::TFileStatus S;
  if (Group && !plat::GetFileStatus(plat::FileNameToUnicode(folder_), S)) Group = nullptr;
  device_ = Group ? S.Identity.Device : 0;
  group_ = Group;
}

void TUndoJournal::Finish() {
  plat::TLockHold Hold(lock_);
  file_->Remove();
}

std::unique_ptr<TUndoAction> TUndoJournal::Recover(const std::u16string& HistoryFile,
                                                   std::vector<std::u16string>& Folded) {
  Folded.clear();
  const std::u16string Folder = plat::ExtractFilePath(HistoryFile);
  const std::u16string Prefix = plat::ExtractFileName(HistoryFile) + kJournalInfix;
  std::vector<plat::TDirEntry> Entries;
  std::u16string Error;
  if (!plat::ListFolder(Folder.empty() ? u"." : Folder, true, Entries, Error)) return nullptr;
  std::unique_ptr<TUndoAction> Action;
  for (const auto& E : Entries) {
    if (E.Name.compare(0, Prefix.size(), Prefix) != 0) continue;
    const std::u16string Path = Folder + E.Name;
    plat::TLeftJournal Left;
    if (!plat::ReadLeftJournal(Path, Left)) continue;
    Folded.push_back(Path);
    TDateTime Start = 0;
    std::set<std::u16string> Pending;  // backups begun; those without a record are of files never changed
    std::string_view Rest = Left.Bytes;
    for (size_t End; (End = Rest.find('\n')) != std::string_view::npos; Rest.remove_prefix(End + 1)) {
      const std::vector<std::string_view> F = Split(Rest.substr(0, End));
      if (F[0] == "S" && F.size() == 2) {
        Start = std::strtod(std::string(F[1]).c_str(), nullptr);
      } else if (F[0] == "F" && F.size() == 2) {
        SweepFolder(Unfield(F[1]), Start);
      } else if (F[0] == "B" && F.size() == 2) {
        Pending.insert(Unfield(F[1]));
      } else if (F[0] == "R" && F.size() == 9 && F[4].size() == 2) {
        const auto Int = [](std::string_view V) { return std::strtoll(std::string(V).c_str(), nullptr, 10); };
        const auto Real = [](std::string_view V) { return std::strtod(std::string(V).c_str(), nullptr); };
        const std::u16string Target = Unfield(F[2]), Backup = Unfield(F[3]);
        const int64_t TargetSize = Int(F[5]), BackupSize = Int(F[7]);
        const TDateTime TargetAge = Real(F[6]), BackupAge = Real(F[8]);
        Pending.erase(Backup);
        // Killed between the record and the swap: the target is still its original (the backup's size and
        // time, which the copy kept), so there is nothing to undo and the backup is a spare copy.
        plat::TFileStatus Now;
        if (!Backup.empty() && plat::GetFileStatus(Target, Now) && Now.Size == BackupSize &&
            SameTime(plat::LocalDateTimeOf(Now.LastWrite), BackupAge) &&
            !(Now.Size == TargetSize && SameTime(plat::LocalDateTimeOf(Now.LastWrite), TargetAge))) {
          if (MadeByRun(Backup, Start)) plat::RemoveFile(Backup);
          continue;
        }
        // Killed before the archive holding the member and its backup was rewritten: nothing changed.
        if (!Backup.empty() && MissingMember(Backup)) continue;
        if (!Action) {
          Action = std::make_unique<TUndoAction>();
          Action->Kind = uakAction;
        }
        Action->AddFile(Unfield(F[1]), Target, Backup, F[4][0] == '1', F[4][1] == '1', TargetSize, TargetAge,
                        BackupSize, BackupAge);
      }
    }
    for (const auto& Backup : Pending)
      if (MadeByRun(Backup, Start)) plat::RemoveFile(Backup);
  }
  return Action;
}

void TUndoJournal::Discard(const std::vector<std::u16string>& Folded) {
  for (const auto& Path : Folded) plat::RemoveFile(Path);
}

int TUndoJournal::FoldInto(const std::u16string& HistoryFile) {
  std::vector<std::u16string> Folded;
  std::unique_ptr<TUndoAction> Action = Recover(HistoryFile, Folded);
  int Count = 0;
  if (Action) {
    Count = Action->FileCount();
    std::unique_ptr<TTarvexUndo> History =
        plat::FileExists(HistoryFile) ? TTarvexUndo::CreateFromFile(HistoryFile) : std::make_unique<TTarvexUndo>();
    History->AddAction(std::move(Action));
    History->SaveToFile(HistoryFile);
  }
  Discard(Folded);
  return Count;
}
