// The file selection: options, drives, copies and merges, path lookup and the "fileselection" element.
#include "model/TarvexFileSelection.h"

#include <cmath>

#include "model/TarvexArchiveItems.h"
#include "platform/datetime.h"
#include "platform/dirlist.h"
#include "platform/paths.h"
#include "platform/strings.h"

namespace {

// Holds the drives, sorted by name, and the network part as trees of marked items, together with
// the options that filter files by masks, time span and size. Copying, merging and reading XML
// fill the trees first and then bring derived values, such as inclusion and RelativeStart, up to
// date. Lock guards the drive list when the selection is thread-safe, and each drive has a lock of
// its own; where a method takes both, the list's comes first. Dates are day counts whose fraction
// is the time of day, so rounding down gives midnight.
TDateTime Today(TDateTime Now) { return std::floor(Now); }

bool ModeKeepsResults(TFSCopyMode Mode) { return Mode == fcmAll || Mode == fcmTakeResults || Mode == fcmResults; }

// A copy of a drive's own facts (not its children) for another selection.
std::unique_ptr<TFSDrive> NewDriveLike(TFSSelectionBase* Selection, const TFSDrive& Source) {
  auto d = std::make_unique<TFSDrive>(Selection);
  d->Name = Source.Name;
  d->Exists = Source.Exists;
  d->Caption = Source.Caption;
  return d;
}

// The size limits and the switches of Source; its results flag in the modes that keep results.
void CopySwitches(TTarvexFileSelection& Dest, const TTarvexFileSelection& Source, TFSCopyMode Mode) {
  Dest.MinSize = Source.MinSize;
  Dest.MaxSize = Source.MaxSize;
  Dest.SearchArchives = Source.SearchArchives;
  Dest.Binary = Source.Binary;
  Dest.OnlyFilesWithResults = Source.OnlyFilesWithResults;
  // Cleared in modes that drop results, so that the copy does not announce results it lacks.
  Dest.ResultsAvailable = Source.ResultsAvailable && ModeKeepsResults(Mode);
}

}  // namespace

// The current unit always counts as a begun one: the result is its start, moved back by Length
// units. Length 0 therefore gives the start of the present hour, day, week, month or year.
TDateTime RelativeTimeSpanStart(TTimeSpanType Type, int32_t Length, TDateTime Now) {
  plat::DateTimeParts p = plat::DecodeDateTime(Now);
  switch (Type) {
    case tstHours: {
      p.minute = p.second = p.millisecond = 0;
      // At 14:37 with Length 2 the minutes are dropped to give 14:00, and 2/24 of a day less is
      // 12:00.
      return plat::EncodeDateTime(p) - Length / 24.0;
    }
    case tstDays: return Today(Now) - Length;
    case tstWeeks: {
      // Day 2 of the scale (1900-01-01) was a Monday; a week runs Monday to Sunday.
      const int64_t day = static_cast<int64_t>(Today(Now));
      // The second modulo keeps the result within 0 to 6 for days before day 2 as well. Day 45000
      // gives 44998 % 7 = 2, a Wednesday; its Monday is 44998, and Length 1 leads to 44991.
      const int64_t sinceMonday = ((day - 2) % 7 + 7) % 7;
      return static_cast<TDateTime>(day - sinceMonday) - 7.0 * Length;
    }
    case tstMonths: {
      // Months are counted in one number so that the year borrows by itself. March 2024 with
      // Length 5 is 2024 * 12 + 2 - 5 = 24285, which splits into year 2023 and remainder 9, so
      // October 2023.
      int64_t months = static_cast<int64_t>(p.year) * 12 + (p.month - 1) - Length;
      plat::DateTimeParts q;
      q.year = static_cast<int>(months / 12);
      q.month = static_cast<int>(months % 12) + 1;
      q.day = 1;
      return plat::EncodeDateTime(q);
    }
    case tstYears: {
      plat::DateTimeParts q;
      q.year = p.year - Length;
      q.month = 1;
      q.day = 1;
      return plat::EncodeDateTime(q);
    }
    // The other types have no relative start; they use fixed dates or none.
    default: return 0;
  }
}

TTarvexFileSelection::TTarvexFileSelection(bool IsThreadSafe, bool Watch) {
  ThreadSafe = IsThreadSafe;
  // Watching is possible only in a thread-safe selection; asking for it otherwise has no effect.
  Watching = KeepListings = IsThreadSafe && Watch;
  SearchArchives = true;
  TimeSpanStart = TimeSpanStop = Today(plat::Now());
  Network = std::make_unique<TFSNetwork>(this);
  ImportList = std::make_unique<TTarvexImportFileList>();
  // Even a new selection therefore has the drive "/". CopyFrom and CreateFromXML empty the list
  // before they fill it.
  RefreshDrives();
}

TTarvexFileSelection::~TTarvexFileSelection() {
  ImportList.reset();
  // Watching ends before the trees are taken down, and they go while the other members still
  // exist, because their items were built with a pointer to this selection.
  Watching = false;
  Network.reset();
  Drives.clear();
}

std::unique_ptr<TTarvexFileSelection> TTarvexFileSelection::CreateCopy(TTarvexFileSelection& Source, bool IsThreadSafe,
                                                                       bool CopyAll, TFSCopyMode Mode) {
  auto copy = std::make_unique<TTarvexFileSelection>(IsThreadSafe, false);
  copy->CopyFrom(Source, CopyAll, Mode);
  return copy;
}

// Without Progress each drive is copied whole in the first loop. With it, that loop makes only the
// drives and their marks, OnOutline is called, and a second loop copies the contents.
void TTarvexFileSelection::CopyFrom(TTarvexFileSelection& Source, bool CopyAll, TFSCopyMode Mode,
                                    TFSCopyProgress* Progress) {
  Drives.clear();
  TFSReadHold hold(Source.ThreadSafe ? &Source.Lock : nullptr, false);
  GlobalMasks = Source.GlobalMasks;
  GlobalIncludeMasks = Source.GlobalIncludeMasks;
  GlobalExcludeMasks = Source.GlobalExcludeMasks;
  GlobalRegexMasks = Source.GlobalRegexMasks;
  TimeSpan = Source.TimeSpan;
  TimeSpanLength = Source.TimeSpanLength;
  TimeSpanStart = Source.TimeSpanStart;
  TimeSpanStop = Source.TimeSpanStop;
  TimeSpanNegate = Source.TimeSpanNegate;
  // Copied and not worked out anew, so both selections filter from the same moment even if an hour
  // or a day has begun since.
  RelativeStart = Source.RelativeStart;
  CopySwitches(*this, Source, Mode);
  KeepListings = Source.KeepListings;
  ImportList->Assign(*Source.ImportList);
  Source.Network->CopyChildren(Network.get(), Mode, CopyAll);
  Network->CopyMarksFrom(*Source.Network, Mode);
  for (auto& d : Source.Drives) {
    TFSReadHold driveHold(d->Lock.get(), false);
    auto nd = NewDriveLike(this, *d);
    if (Progress) {
      nd->WatchFailed = d->WatchFailed;  // as CopyChildren would set it, before anything reads the drive
      Progress->Cover(*nd);
    } else {
      d->CopyChildren(nd.get(), Mode, CopyAll);
    }
    nd->CopyMarksFrom(*d, Mode);
    Drives.push_back(std::move(nd));
  }
  if (!Progress) return;
  // The outline is in place: the drives' contents follow, each folder published as it is copied.
  if (Progress->OnOutline) Progress->OnOutline();
  // The two lists are matched by index, which holds because the first loop added one drive per
  // source drive in the same order. The hold on the source's list lasts to the end of the method.
  for (size_t i = 0; i < Drives.size(); ++i) {
    TFSReadHold driveHold(Source.Drives[i]->Lock.get(), false);
    Source.Drives[i]->CopyChildren(Drives[i].get(), Mode, CopyAll, Progress);
  }
}

std::unique_ptr<TTarvexFileSelection> TTarvexFileSelection::CreateFromXML(TTarvexXMLReader& Reader) {
  auto s = std::make_unique<TTarvexFileSelection>(true, false);
  // Absent attributes keep the values of an empty object.
  s->Drives.clear();
  // SaveToXML leaves out "archives" when it is off, so the constructor's true must not remain
  // here.
  s->SearchArchives = false;
  s->TimeSpanStart = s->TimeSpanStop = 0;
  s->TimeSpanLength = 0;
  s->ReadXML(Reader);
  return s;
}

// The caller must hold Lock when the selection is thread-safe. The list is sorted, so the search
// stops at the first larger name, and At is then the place to insert. With "C:" and "E:" present,
// "D:" gives null and At 1.
TFSDrive* TTarvexFileSelection::FindDriveLocked(std::u16string_view Name, size_t& At) const {
  for (At = 0; At < Drives.size(); ++At) {
    const int c = plat::CompareFileNames(Drives[At]->Name, Name);
    if (c == 0) return Drives[At].get();
    if (c > 0) break;
  }
  return nullptr;
}

// At must come from FindDriveLocked under the same lock; any other place would break the sorting
// that the search and Assign rely on.
TFSDrive* TTarvexFileSelection::InsertDriveLocked(std::u16string Name, size_t At) {
  auto d = std::make_unique<TFSDrive>(this);
  d->Name = std::move(Name);
  return Drives.insert(Drives.begin() + static_cast<ptrdiff_t>(At), std::move(d))->get();
}

// The start of the path picks the tree: two backslashes the network, "/" the root drive, a letter
// with a colon that drive. Anything else, such as a relative path, gives null.
TFSItem* TTarvexFileSelection::FindPath(std::u16string_view Path, bool AcceptFolder, bool ScanFound, bool Create,
                                        bool CheckDisk) {
  if (Path.size() >= 2 && Path[0] == u'\\' && Path[1] == u'\\')
    return Network->FindPath(Path.substr(2), AcceptFolder, false, ScanFound, Create, CheckDisk);
  std::u16string driveName;
  std::u16string_view rest;
  if (!Path.empty() && Path[0] == u'/') {
    driveName = u"/";
    rest = Path.substr(1);
  } else if (Path.size() >= 2 && Path[1] == u':' &&
             ((Path[0] >= u'A' && Path[0] <= u'Z') || (Path[0] >= u'a' && Path[0] <= u'z'))) {
    // Letters are stored in upper case: "c" is 99, and 99 - 32 = 67 is "C". Both spellings thus
    // find one drive.
    driveName = {static_cast<char16_t>(Path[0] >= u'a' ? Path[0] - 32 : Path[0]), u':'};
    rest = Path.substr(2);
  } else {
    return nullptr;
  }
  TFSDrive* drive = nullptr;
  {
    plat::TtdReadWriteSync* lock = ThreadSafe ? &Lock : nullptr;
    // Only a call that may insert a drive needs the write lock; the begin and end calls must
    // choose by the same condition.
    if (lock) Create ? lock->BeginWrite() : lock->BeginRead();
    size_t at = 0;
    drive = FindDriveLocked(driveName, at);
    if (!drive && Create) {
      const bool onDisk = driveName == u"/";
      // Only "/" can exist on this system. A letter drive is created just when the disk is not to
      // be checked, and it is then marked as not existing.
      if (onDisk || !CheckDisk) {
        drive = InsertDriveLocked(driveName, at);
        drive->Exists = onDisk;
      }
    }
    if (lock) Create ? lock->EndWrite() : lock->EndRead();
  }
  if (!drive) return nullptr;
  while (!rest.empty() && plat::IsPathDelimiter(rest.front())) rest.remove_prefix(1);
  // The path named the drive itself, as "/" or "C:\" does, so it counts as a folder.
  if (rest.empty()) return AcceptFolder ? drive : nullptr;
  // The list's lock is already released here, so a long search in one drive does not hold up the
  // others.
  return drive->FindPath(rest, AcceptFolder, false, ScanFound, Create, CheckDisk);
}

void TTarvexFileSelection::RefreshDrives() {
  TFSWriteHold hold(ThreadSafe ? &Lock : nullptr, false);
  // All drives count as missing until found again; here that is "/" alone.
  for (auto& d : Drives) d->Exists = false;
  size_t at = 0;
  TFSDrive* root = FindDriveLocked(u"/", at);
  if (root)
    root->ClearScanned();
  else
    root = InsertDriveLocked(u"/", at);
  root->Exists = true;
  // Missing drives without marks are dropped. One with marks stays, so a selection made for
  // another system is not lost.
  std::erase_if(Drives, [](std::unique_ptr<TFSDrive>& d) {
    if (d->Exists) return false;
    if (!d->HasMarks) return true;
    d->PruneMissing();
    return false;
  });
}

void TTarvexFileSelection::Refresh() {
  RefreshDrives();
  Network->ClearScanned();
}

void TTarvexFileSelection::ClearScanned() {
  TFSWriteHold hold(ThreadSafe ? &Lock : nullptr, false);
  for (auto& d : Drives) d->ClearScanned();
  // On the network side only the flags of the servers and of the network itself are reset; the
  // shares below are not visited.
  for (auto& server : Network->Folders) server->Scanned = false;
  Network->Scanned = false;
}

void TTarvexFileSelection::Prune() {
  TFSWriteHold hold(ThreadSafe ? &Lock : nullptr, false);
  std::erase_if(Drives, [](std::unique_ptr<TFSDrive>& d) { return !d->Exists && !d->HasMarks; });
  for (auto& d : Drives) d->Prune();
}

// Locked means that the caller already holds Lock. The drives get false because they have their
// own locks, while the network gets true because it is covered by the one held here.
void TTarvexFileSelection::ClearMarks(bool ClearMarked, bool ClearUnmarked, bool Locked) {
  TFSWriteHold hold(ThreadSafe ? &Lock : nullptr, Locked);
  for (auto& d : Drives) d->ClearMarks(ClearMarked, ClearUnmarked, false);
  Network->ClearMarks(ClearMarked, ClearUnmarked, true);
}

void TTarvexFileSelection::ClearResults() {
  TFSWriteHold hold(ThreadSafe ? &Lock : nullptr, false);
  for (auto& d : Drives) {
    TFSWriteHold driveHold(d->Lock.get(), false);
    d->DetachResults();
  }
  Network->DetachResults();
  ResultsAvailable = false;
}

// Marks stay, and so do the switches SearchArchives and Binary.
void TTarvexFileSelection::ClearOptions() {
  GlobalMasks = true;
  GlobalIncludeMasks.clear();
  GlobalExcludeMasks.clear();
  GlobalRegexMasks = false;
  TimeSpan = tstNone;
  TimeSpanNegate = false;
  TimeSpanLength = 1;
  const TDateTime today = Today(plat::Now());
  TimeSpanStart = today;
  // 86399 of 86400 seconds is 23:59:59, so the span covers today up to its last second.
  TimeSpanStop = today + (86399.0 / 86400.0);
  RelativeStart = 0;
  MinSize = MaxSize = 0;
  ResultsAvailable = false;
  OnlyFilesWithResults = false;
}

void TTarvexFileSelection::Clear() { ClearOptions(); }

bool TTarvexFileSelection::HasMarks() {
  TFSReadHold hold(ThreadSafe ? &Lock : nullptr, false);
  for (auto& d : Drives)
    if (d->HasMarks) return true;
  return Network->HasMarks;
}

// The order is that of the drive list, then the network.
TFSItem* TTarvexFileSelection::FirstMarkedItem() {
  TFSReadHold hold(ThreadSafe ? &Lock : nullptr, false);
  for (auto& d : Drives)
    if (TFSItem* i = d->FirstMarkedItem()) return i;
  return Network->FirstMarkedItem();
}

void TTarvexFileSelection::MarkMatchedFiles() {
  TFSReadHold hold(ThreadSafe ? &Lock : nullptr, false);  // the drive list; each drive takes its own lock
  for (auto& d : Drives) d->MarkMatched();
}

void TTarvexFileSelection::UnmarkMatchedFiles() {
  TFSReadHold hold(ThreadSafe ? &Lock : nullptr, false);
  for (auto& d : Drives) d->UnmarkMatched();
}

void TTarvexFileSelection::CountMatched() {
  for (auto& d : Drives) {
    TFSWriteHold hold(d->Lock.get(), false);
    d->CountMatched(true);
  }
}

void TTarvexFileSelection::UpdateIncluded(bool Locked) {
  TFSWriteHold hold(ThreadSafe ? &Lock : nullptr, Locked);
  for (auto& d : Drives) {
    TFSWriteHold driveHold(d->Lock.get(), false);
    // The global masks are passed down before inclusion is worked out, so that it rests on the
    // current ones.
    if (GlobalMasks) d->UpdateMasks(true);
    d->UpdateIncluded(false, true, true);
  }
  if (GlobalMasks) Network->UpdateMasks(true);
  Network->UpdateIncluded(false, true, true);
}

void TTarvexFileSelection::SetGlobalMasks(const std::u16string& Include, const std::u16string& Exclude, bool Locked,
                                          bool Enabled, bool Regex) {
  TFSWriteHold hold(ThreadSafe ? &Lock : nullptr, Locked);
  GlobalIncludeMasks = Include;
  GlobalExcludeMasks = Exclude;
  GlobalRegexMasks = Regex;
  GlobalMasks = Enabled;
  // True because this method already has the lock. With Enabled false the masks are stored but
  // inclusion is not worked out again.
  if (Enabled) UpdateIncluded(true);
}

void TTarvexFileSelection::SetTimeSpanType(TTimeSpanType Value) {
  TimeSpan = Value;
  UpdateRelativeStart();
}

void TTarvexFileSelection::SetTimeSpanLength(int32_t Value) {
  TimeSpanLength = Value;
  UpdateRelativeStart();
}

// RelativeStart depends on both TimeSpan and TimeSpanLength, so code that writes these fields
// directly, as Assign and ReadXML do, must call this afterwards. Now = 0 stands for the present
// time; another value fixes the moment to count from.
void TTarvexFileSelection::UpdateRelativeStart(TDateTime Now) {
  RelativeStart = RelativeTimeSpanStart(TimeSpan, TimeSpanLength, Now == 0 ? plat::Now() : Now);
}

void TTarvexFileSelection::SetSizeLimits(int64_t NewMinSize, int64_t NewMaxSize) {
  if (NewMinSize < 0) NewMinSize = 0;
  if (NewMaxSize < 0) NewMaxSize = 0;
  // Zero means no limit, so only two positive limits can conflict.
  if (NewMinSize > 0 && NewMaxSize > 0 && NewMaxSize < NewMinSize) {
    // MinSize still has the old value here, which shows which limit was edited. Raising the
    // minimum to 3000 over a maximum of 2000 gives a maximum of 1048576, as 1024 is too small.
    // Lowering only the maximum below the minimum sets the minimum to 0 instead.
    if (NewMinSize != MinSize) {
      // The new minimum wins: the maximum becomes the next power of 1,024 at or above it.
      NewMaxSize = 1024;
      while (NewMaxSize < NewMinSize) NewMaxSize *= 1024;
    } else {
      NewMinSize = 0;
    }
  }
  MinSize = NewMinSize;
  MaxSize = NewMaxSize;
}

void TTarvexFileSelection::BeginDeferChanges() { DeferChanges = true; }

void TTarvexFileSelection::EndDeferChanges() {
  // The flag is lowered before the drives apply the changes they have collected.
  DeferChanges = false;
  for (auto& d : Drives) d->ApplyPendingChanges();
  for (auto& server : Network->Folders)
    for (auto& share : server->Folders)
      if (auto* drive = dynamic_cast<TFSDrive*>(share.get())) drive->ApplyPendingChanges();
}

// Makes this selection match Source while keeping its own drives. Both lists are sorted, so they
// are walked side by side. With own drives "/" and "D:" and source drives "/" and "E:", "/" is
// merged, "D:" stays but is cleared, and "E:" is copied.
void TTarvexFileSelection::Assign(TTarvexFileSelection& Source, TFSCopyMode Mode) {
  {
    TFSReadHold sourceHold(Source.ThreadSafe ? &Source.Lock : nullptr, false);
    TFSWriteHold hold(ThreadSafe ? &Lock : nullptr, false);
    std::vector<std::unique_ptr<TFSDrive>> merged;
    size_t i = 0, j = 0;
    while (i < Drives.size() || j < Source.Drives.size()) {
      // A list that has run out counts as the larger one, so the rest of the other is still taken.
      const int c = i == Drives.size()          ? 1
                    : j == Source.Drives.size() ? -1
                                                : plat::CompareFileNames(Drives[i]->Name, Source.Drives[j]->Name);
      if (c < 0) {
        Drives[i]->Clear();
        Drives[i]->UpdateIncluded(false, true, false);
        merged.push_back(std::move(Drives[i++]));
      } else if (c > 0) {
        TFSDrive& s = *Source.Drives[j++];
        TFSReadHold driveHold(s.Lock.get(), false);
        auto d = NewDriveLike(this, s);
        s.CopyChildren(d.get(), Mode, Watching);
        d->CopyMarksFrom(s, Mode);
        // Overrides what NewDriveLike copied: this selection did not have the drive, so Source's
        // word that it exists is not taken over.
        d->Exists = false;
        merged.push_back(std::move(d));
      } else {
        TFSDrive& s = *Source.Drives[j++];
        Drives[i]->MergeFrom(s, Mode);
        merged.push_back(std::move(Drives[i++]));
      }
    }
    Drives = std::move(merged);
    if (Source.Network->HasMarks || Source.Network->HasIncluded) {
      // An empty network can take a plain copy; otherwise the existing items are merged.
      if (Network->Folders.empty()) {
        Source.Network->CopyChildren(Network.get(), Mode, Watching);
        Network->CopyMarksFrom(*Source.Network, Mode);
      } else
        Network->MergeFrom(*Source.Network, Mode);
    } else {
      Network->Clear();
    }
    TimeSpan = Source.TimeSpan;
    TimeSpanLength = Source.TimeSpanLength;
    TimeSpanStart = Source.TimeSpanStart;
    TimeSpanStop = Source.TimeSpanStop;
    TimeSpanNegate = Source.TimeSpanNegate;
    // Counted from the present time, unlike in CopyFrom, which keeps the source's moment.
    UpdateRelativeStart();
    CopySwitches(*this, Source, Mode);
    ImportList->Assign(*Source.ImportList);
    // Stays last: with masks enabled it works out inclusion for all drives and the network, which
    // must already be merged and have the new options. The first true says that the lock is held.
    SetGlobalMasks(Source.GlobalIncludeMasks, Source.GlobalExcludeMasks, true, Source.GlobalMasks,
                   Source.GlobalRegexMasks);
  }
}

// Attributes are written only where they differ from what CreateFromXML starts with, and they must
// all come before the first child element.
void TTarvexFileSelection::SaveToXML(TTarvexXMLWriter& Writer, TFSSaveScope Scope) {
  TFSReadHold hold(ThreadSafe ? &Lock : nullptr, false);
  if (SearchArchives) Writer.WriteBoolAttribute("archives", true);
  if (Binary) Writer.WriteBoolAttribute("binary", true);
  if (OnlyFilesWithResults) Writer.WriteBoolAttribute("results", true);
  if (GlobalMasks) {
    Writer.WriteBoolAttribute("globalmasks", true);
    if (GlobalRegexMasks) Writer.WriteBoolAttribute("regexmasks", true);
    if (!GlobalIncludeMasks.empty()) Writer.WriteAttribute("includemasks", GlobalIncludeMasks);
    if (!GlobalExcludeMasks.empty()) Writer.WriteAttribute("excludemasks", GlobalExcludeMasks);
  }
  if (TimeSpan != tstNone) {
    Writer.WriteWordAttribute("timespan", TimeSpanTypeTable, TimeSpan);
    // Fixed spans save their dates and relative ones just the length, so a saved "last 3 days" is
    // counted from the day it is loaded.
    if (TimeSpan == tstSince || TimeSpan == tstBetween) {
      Writer.WriteAttribute("timespanstart", TVQXMLWriter::DateToXML(TimeSpanStart));
      if (TimeSpan == tstBetween) Writer.WriteAttribute("timespanstop", TVQXMLWriter::DateToXML(TimeSpanStop));
    } else {
      Writer.WriteRawAttribute("timespanlength", std::to_string(TimeSpanLength));
    }
    if (TimeSpanNegate) Writer.WriteBoolAttribute("timespannegated", true);
  }
  if (MinSize > 0) Writer.WriteRawAttribute("filesizemin", std::to_string(MinSize));
  if (MaxSize > 0) Writer.WriteRawAttribute("filesizemax", std::to_string(MaxSize));
  for (auto& d : Drives) {
    TFSReadHold driveHold(d->Lock.get(), false);
    if (QualifiesForSave(*d, Scope)) d->SaveToXML(Writer, Scope);
  }
  if (QualifiesForSave(*Network, Scope) && !(Scope == fssAll && Network->Folders.empty()))
    Network->SaveToXML(Writer, Scope);
  if (ImportList->HasListings()) {
    Writer.WriteOpeningTag("import");
    ImportList->SaveToXML(Writer);
    Writer.WriteClosingTag("import");
  }
}

void TTarvexFileSelection::ReadXML(TTarvexXMLReader& Reader) {
  // Copied because Reader.Name changes as the reader moves on, while the children are read up to
  // the end of this element.
  const std::u16string element = Reader.Name;
  // The dates lose their time of day: the start becomes midnight and the stop 23:59:59 of its day.
  // An unknown name returns false to the caller.
  ReadXMLAttributes(Reader, u"FileSelection", [&](TVQXMLReader& r) {
    const std::u16string& n = r.Name;
    if (n == u"archives")
      SearchArchives = r.ValueAsBoolean();
    else if (n == u"binary")
      Binary = r.ValueAsBoolean();
    else if (n == u"results")
      OnlyFilesWithResults = r.ValueAsBoolean();
    else if (n == u"globalmasks")
      GlobalMasks = r.ValueAsBoolean();
    else if (n == u"regexmasks")
      GlobalRegexMasks = r.ValueAsBoolean();
    else if (n == u"includemasks")
      GlobalIncludeMasks = r.Value;
    else if (n == u"excludemasks")
      GlobalExcludeMasks = r.Value;
    else if (n == u"timespan")
      TimeSpan = static_cast<TTimeSpanType>(static_cast<TTarvexXMLReader&>(r).ValueAsWord(TimeSpanTypeTable));
    else if (n == u"timespanlength")
      TimeSpanLength = static_cast<int32_t>(XMLValueAsInt64(r));
    else if (n == u"timespanstart")
      TimeSpanStart = std::floor(TVQXMLReader::XMLToDate(r.Value));
    else if (n == u"timespanstop")
      TimeSpanStop = std::floor(TVQXMLReader::XMLToDate(r.Value)) + 86399.0 / 86400.0;
    else if (n == u"timespannegated")
      TimeSpanNegate = r.ValueAsBoolean();
    else if (n == u"filesizemin")
      MinSize = XMLValueAsInt64(r);
    else if (n == u"filesizemax")
      MaxSize = XMLValueAsInt64(r);
    else
      return false;
    return true;
  });
  // Waits until all attributes are read, since type and length may come in either order.
  UpdateRelativeStart();
  bool haveImport = false;
  ReadXMLChildren(Reader, element, u"FileSelection", [&](TTarvexXMLReader& r) {
    if (r.Name == u"drive") {
      auto d = std::make_unique<TFSDrive>(this);
      d->ReadXML(r);
      // Drives of documents written elsewhere ("c:") are named in upper case and do not exist here.
      if (d->Name.size() == 2 && d->Name[1] == u':') {
        if (d->Name[0] >= u'a' && d->Name[0] <= u'z')
          d->Name = std::u16string{static_cast<char16_t>(d->Name[0] - 32), u':'};
        d->Exists = false;
      }
      size_t at = 0;
      // The name is in upper case by now, so "c:" and "C:" meet in one drive. A repeated drive is
      // merged into the first, and a new one goes to its sorted place.
      if (FindDriveLocked(d->Name, at))
        Drives[at]->TakeFrom(*d);
      else
        Drives.insert(Drives.begin() + static_cast<ptrdiff_t>(at), std::move(d));
    } else if (r.Name == u"network") {
      Network->ReadXML(r);
    } else if (r.Name == u"import" && !haveImport) {
      // Only the first "import" element is read; a second one is treated like an unknown element.
      haveImport = true;
      ImportList = TTarvexImportFileList::CreateFromXML(r);
    } else {
      return false;
    }
    return true;
  });
  // The other methods use ImportList without a null test, so an empty list replaces a missing one.
  if (!ImportList) ImportList = std::make_unique<TTarvexImportFileList>();
  // Inclusion is worked out once, after all children are read, because a repeated drive element
  // may still add to an earlier drive.
  for (auto it = Drives.rbegin(); it != Drives.rend(); ++it) (*it)->UpdateIncluded(false, true, false);
  Network->UpdateIncluded(false, true, false);
}
