// Archives and the folders inside them as items: see TarvexArchiveItems.h.
#include "model/TarvexArchiveItems.h"

#include <algorithm>

#include "model/TarvexArchive.h"
#include "model/TarvexResultsRecords.h"
#include "model/TarvexSearchPrefs.h"
#include "model/TarvexTypes.h"
#include "platform/dirlist.h"
#include "platform/paths.h"
#include "platform/strings.h"

namespace {

TFSArchive* ArchiveAbove(TFSFolder* Parent) { return Parent ? Parent->ArchiveOfFolder() : nullptr; }

// Every folder at and below Root, parents before children.
template <class F>
void ForEachFolder(TFSFolder* Root, F&& Visit) {
  std::vector<TFSFolder*> stack{Root};
  while (!stack.empty()) {
    TFSFolder* f = stack.back();
    stack.pop_back();
    Visit(f);
    for (auto& c : f->Folders) stack.push_back(c.get());
  }
}

TArchiveFormat FormatOfItem(std::u16string_view Path, std::u16string_view Name, bool& AsDocument) {
  AsDocument = false;
  if (HasSearchPrefs()) return SearchPrefs().ArchiveFormatOfItem(Path, Name, AsDocument);
  return ArchiveFormatOfName(Path, Name);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TFSArchiveFolder

TFSArchiveFolder::TFSArchiveFolder(TFSFolder* Parent) : TFSFolder(Parent), Archive(ArchiveAbove(Parent)) {}

std::unique_ptr<TFSFolder> TFSArchiveFolder::MakeChildFolder() { return MakeFSItem<TFSArchiveFolder>(this); }

std::unique_ptr<TFSFolder> TFSArchiveFolder::CreateCopy(TFSFolder* NewParent) const {
  auto copy = MakeFSItem<TFSArchiveFolder>(NewParent);
  copy->Name = Name;
  copy->Exists = Exists;
  return copy;
}

TFSFolder::TMarkStep TFSArchiveFolder::MarkStep(bool RecursiveOnly, bool& NextRecursiveOnly) const {
  if (Archive && Archive->IsDocument()) {
    if (!Archive->ComputeIncludedDocument()) return TMarkStep::Stop;
  } else if (!(Selection && Selection->SearchArchives)) {
    return TMarkStep::Stop;
  }
  return TFSFolder::MarkStep(RecursiveOnly, NextRecursiveOnly);
}

bool TFSArchiveFolder::ReadOwnAttribute(TVQXMLReader& Reader) {
  const std::u16string& n = Reader.Name;
  if (n == u"exists") {
    Exists = Reader.ValueAsBoolean();
    return true;
  }
  if (n == u"includedfiles" || n == u"includedsize") {
    const int64_t v = XMLValueAsInt64(Reader);
    if (n == u"includedfiles")
      StoredIncludedFiles = static_cast<int32_t>(v);
    else
      StoredIncludedSize = v;
    return true;
  }
  return false;
}

bool TFSArchiveFolder::ScanFolder(bool, bool, bool, std::u16string&) { return true; }

// ---------------------------------------------------------------------------------------------------------
// TFSArchive

TFSArchive::TFSArchive(TFSFolder* Parent, TArchiveFormat ArchiveFormat)
    : TFSArchiveFolder(Parent), Format(ArchiveFormat) {
  Archive = this;
}

TFSArchive::~TFSArchive() {
  if (SourceResults && SourceResults->ArchiveItem == this) SourceResults->ArchiveItem = nullptr;
  if (TargetResults && TargetResults->ArchiveItem == this) TargetResults->ArchiveItem = nullptr;
}

std::unique_ptr<TFSFolder> TFSArchive::CreateCopy(TFSFolder* NewParent) const {
  auto copy = MakeFSItem<TFSArchive>(NewParent, Format);
  copy->Name = Name;
  copy->Exists = Exists;
  copy->ArchiveDate = ArchiveDate;
  copy->ArchiveSize = ArchiveSize;
  copy->Unlisted = Unlisted;
  return copy;
}

void TFSArchive::SetFileInfo(TDateTime Date, int64_t Size) {
  ArchiveDate = Date;
  ArchiveSize = Size;
  ForEachFolder(this, [&](TFSFolder* f) {
    for (auto& file : f->Files) file->SetFileDate(Date);
  });
}

bool IsListedAsArchive(TArchiveFormat Format, bool AsDocument) {
  if (AsDocument || !IsOpenedAsFolder(ArchiveKindOf(Format))) return false;
  return Format != afCHM && Format != afWIM && Format != afARJ;
}

bool IsArchiveSearched(const TFSSelectionBase* Selection, const TFSArchive* Archive) {
  return (Selection && Selection->SearchArchives) || Archive->IsDocument();
}

bool TFSArchive::ComputeIncludedDocument() const {
  if (!IsDocument()) return false;
  return ComputeFileInclusion(*this, ArchiveDate, ArchiveSize, afNone, Matched);
}

TFSFolder::TMarkStep TFSArchive::MarkStep(bool RecursiveOnly, bool& NextRecursiveOnly) const {
  if (Unmarked || !IsArchiveSearched(Selection, this)) return TMarkStep::Stop;
  const bool document = IsDocument();
  if (Marked) return (RecursiveOnly && !Recurse && !document) ? TMarkStep::Stop : TMarkStep::Found;
  // A document is governed by any marked folder above it, as a file is.
  NextRecursiveOnly = !document;
  return TMarkStep::Up;
}

void TFSArchive::SumTotals() {
  if (IsArchiveSearched(Selection, this)) {
    IncludedDocument = ComputeIncludedDocument();
    TFSFolder::SumTotals();
    if (Unlisted) {
      // Nothing inside is known: the archive is included as one unit wherever its contents would be searched
      // (a document as a document), so that the run reports it.
      HasResults |= SourceResults != nullptr || TargetResults != nullptr;
      HasIncluded = IsDocument() ? IncludedDocument : ComputeUnlistedInclusion();
    }
    return;
  }
  // Not searched: the archive is one file.
  IncludedDocument = false;
  IncludedFiles = 0;
  IncludedSize = 0;
  HasResults = SourceResults != nullptr || TargetResults != nullptr;
  HasMarks = Marked || Unmarked;
  HasIncluded = ComputeFileInclusion(*this, ArchiveDate, ArchiveSize, afNone, Matched);
}

void TFSArchive::ClearIncluded() {
  TFSFolder::ClearIncluded();
  IncludedDocument = false;
}

bool TFSArchive::ComputeUnlistedInclusion() {
  if (!Exists || Unmarked) return false;
  const TFSSelectionBase* s = Selection;
  if (s && s->OnlyFilesWithResults && s->ResultsAvailable && !Matched) return false;
  // A marked archive is its own marked ancestor; otherwise a marked folder above must reach into archives.
  return MarkedAncestor(false) != nullptr;
}

bool TFSArchive::IsUnmatchedUnit() const {
  // Searched as one unit: not opened, not listed, or a document whose files follow it.
  const bool unit = !IsArchiveSearched(Selection, this) || IsDocument() || Unlisted;
  return unit && (IsDocument() ? IncludedDocument : HasIncluded) && !Matched && MatchedFiles == 0;
}

bool TFSArchive::QualifiesForCopy(TFSCopyMode Mode) const {
  // An archive that was not opened has no contents to go by: its own state decides, as a file's would.
  switch (Mode) {
    case fcmMatched:
      if (Matched) return true;
      break;
    case fcmUnmatched:
      if (IsUnmatchedUnit()) return true;
      break;
    case fcmTargets:
      if (TargetResults) return true;
      break;
    default: return TFSFolder::QualifiesForCopy(Mode);
  }
  return IsArchiveSearched(Selection, this) && TFSFolder::QualifiesForCopy(Mode);
}

void TFSArchive::CopyMarksFrom(TFSFolder& Source, TFSCopyMode Mode) {
  auto* source = dynamic_cast<TFSArchive*>(&Source);
  if (!source) {
    TFSFolder::CopyMarksFrom(Source, Mode);
    return;
  }
  switch (Mode) {
    case fcmAll:
    case fcmTakeResults:
    case fcmResults:
      TFSFolder::CopyMarksFrom(Source, Mode);
      Matched = source->Matched;
      IncludedDocument = source->IncludedDocument;
      SourceResults = source->SourceResults;
      TargetResults = source->TargetResults;
      if (Mode == fcmTakeResults) {  // the entries now belong to the copy
        if (SourceResults && SourceResults->ArchiveItem == source) SourceResults->ArchiveItem = this;
        if (TargetResults && TargetResults->ArchiveItem == source) TargetResults->ArchiveItem = this;
        source->SourceResults = nullptr;
        source->TargetResults = nullptr;
      }
      break;
    case fcmMarks:
      TFSFolder::CopyMarksFrom(Source, Mode);
      IncludedDocument = source->IncludedDocument;
      Matched = false;
      SourceResults = nullptr;
      TargetResults = nullptr;
      break;
    default: {
      // The archive as a whole stands for its result. A searched archive that is neither a document nor
      // searched as one unit has no result of its own: its files went across with theirs, and marking it
      // would include every file inside, matched or not.
      bool on = false;
      if (Mode == fcmMatched)
        on = source->Matched || (source->IsDocument() && source->MatchedFiles > 0);
      else if (Mode == fcmUnmatched)
        on = source->IsUnmatchedUnit();
      else
        on = source->TargetResults != nullptr;
      Matched = false;
      SourceResults = nullptr;
      TargetResults = nullptr;
      TFSFolder::CopyMarksFrom(Source, Mode);  // clears marks and masks, sums the totals
      if (on) {
        Marked = Recurse = true;
        UpdateIncludedLocked(true);
      }
      MatchedFiles = MatchCount = 0;
      break;
    }
  }
}

void TFSArchive::WriteLeadingAttributes(TTarvexXMLWriter& Writer, TFSSaveScope Scope) const {
  Writer.WriteWordAttribute("format", ArchiveFormatTable, Format);
  if (Scope == fssMarks) return;
  if (ArchiveDate > 365) Writer.WriteAttribute("filedate", TVQXMLWriter::DateTimeToXML(ArchiveDate));
  Writer.WriteRawAttribute("filesize", std::to_string(ArchiveSize));
  if (IsDocument() && IncludedDocument) Writer.WriteBoolAttribute("includeddocument", true);
}

bool TFSArchive::ReadOwnAttribute(TVQXMLReader& Reader) {
  const std::u16string& n = Reader.Name;
  if (n == u"format") {
    std::u16string word;
    Reader.ValueAsToken(word);
    const int v = ArchiveFormatTable.Find(word);
    const TArchiveKind kind = v < 0 ? akNone : ArchiveKindOf(static_cast<TArchiveFormat>(v));
    if (kind == akNone || kind == akCompressedFile) RaiseXMLInvalidValue(Reader.Value, u"FSArchive/format");
    Format = static_cast<TArchiveFormat>(v);
    formatRead_ = true;
  } else if (n == u"includeddocument") {
    IncludedDocument = Reader.ValueAsBoolean();
  } else if (n == u"filedate") {
    ArchiveDate = TVQXMLReader::XMLToDateTime(Reader.Value);
  } else if (n == u"filesize") {
    ArchiveSize = XMLValueAsInt64(Reader);
  } else if ((n == u"kind" || n == u"resultsrole") && static_cast<TTarvexXMLReader&>(Reader).IsVersion3()) {
  } else {
    return TFSArchiveFolder::ReadOwnAttribute(Reader);
  }
  return true;
}

void TFSArchive::FinishRead() {
  if (!formatRead_) Format = ArchiveFormatOfName(Name, Name);
}

void TFSArchive::ReadXML(TTarvexXMLReader& Reader) { TFSFolder::ReadXML(Reader); }

// Listing: everything inside is set missing, the archive is acquired by its full path, and each listed entry
// (from the last to the first) finds or makes its folders and its file or nested archive. Entries that the
// archive layer left out (hostile names, links) never get here. The archive is released at the end: a later
// extraction acquires it again.
bool TFSArchive::ScanFolder(bool, bool, bool, std::u16string& Error) {
  // Whether the archive was found by the listing above it (its folder on disk, or its outer archive).
  const bool found = Exists;
  ForEachFolder(this, [](TFSFolder* f) {
    f->Exists = false;
    for (auto& file : f->Files) file->Exists = false;
  });
  Unlisted = false;
  // An archive that is there but cannot be listed stays as an empty item handed to the run as one unit: the
  // worker that opens it records why it cannot be read, instead of the archive silently dropping out.
  const auto keepUnlisted = [&](std::u16string Why) {
    Error = std::move(Why);
    if (!found) return false;
    Exists = true;
    Unlisted = true;
    return true;
  };
  TListedArchive* listed = nullptr;
  try {
    listed = ArchiveList.AcquireArchive(GetPath(false), false);
  } catch (const Exception& e) {
    return keepUnlisted(e.Message());
  } catch (const std::exception& e) {
    return keepUnlisted(plat::Utf8ToUtf16(e.what()));
  }
  if (!listed) {
    Error = u"The archive cannot be found: " + GetPath(false);
    return false;
  }
  struct TRelease {
    TListedArchive* A;
    ~TRelease() {
      try {
        ArchiveList.ReleaseArchive(A, false, false);
      } catch (...) {
        // A destructor must not throw; an archive that cannot be released stays listed until the list goes.
      }
    }
  } release{listed};
  if (!listed->Opened) return keepUnlisted(listed->ErrorText);
  Exists = true;
  TTarvexSearchPrefs* prefs = HasSearchPrefs() ? &SearchPrefs() : nullptr;
  const bool document = IsDocument();
  const std::u16string base = GetPath(true);
  // Folders first, so that a zero-size entry named like a folder is known as that folder's entry whatever
  // the order of the entries.
  const auto folderOf = [&](const std::u16string& PackedName, size_t Slash) {
    TFSFolder* folder = this;
    for (size_t start = 0; Slash != std::u16string::npos && start < Slash;) {
      const size_t end = std::min(PackedName.find(u'/', start), Slash);
      folder = folder->AddFolder(std::u16string_view(PackedName).substr(start, end - start));
      folder->Exists = true;
      start = end + 1;
    }
    return folder;
  };
  const int count = listed->ItemCount();
  std::vector<TListedArchiveItem> items;
  items.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) items.push_back(listed->GetItem(i));
  for (const TListedArchiveItem& item : items)
    if (!item.IsFolder) folderOf(item.PackedName, item.PackedName.rfind(u'/'));
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const TListedArchiveItem& item = *it;
    if (item.IsFolder) continue;
    const size_t slash = item.PackedName.rfind(u'/');
    const std::u16string name = slash == std::u16string::npos ? item.PackedName : item.PackedName.substr(slash + 1);
    const std::u16string full = base + item.PackedName;
    if (prefs && prefs->IsExcludedFile(full, name)) continue;
    TFSFolder* folder = folderOf(item.PackedName, slash);
    const TDateTime date = (document || item.Date == ArchiveNoDate) ? ArchiveDate : item.Date;
    bool asDocument = false;
    const TArchiveFormat format = FormatOfItem(full, name, asDocument);
    if (!IsListedAsArchive(format, asDocument)) {
      size_t at = 0;
      // A zero-size entry named like a folder of the archive is that folder's entry.
      if (item.Size == 0 && FindChild(folder->Folders, name, at)) continue;
      TFSFile* f = folder->AddFile(name);
      f->Exists = true;
      f->Compressed = format;
      f->SetFileInfo(date, item.Size);
    } else {
      TFSArchive* nested = AddArchive(folder, name, format);
      nested->Exists = true;
      nested->SetFileInfo(date, item.Size);
    }
  }
  if (Selection && Selection->KeepListings) Scanned = true;
  return true;
}

TFSArchive* AddArchive(TFSFolder* Parent, std::u16string_view Name, TArchiveFormat Format) {
  size_t at = 0;
  if (TFSFolder* f = TFSFolder::FindChild(Parent->Folders, Name, at)) {
    if (f->IsArchive()) {
      auto* a = static_cast<TFSArchive*>(f);
      a->Format = Format;
      return a;
    }
    Parent->Folders.erase(Parent->Folders.begin() + static_cast<ptrdiff_t>(at));
  }
  auto a = MakeFSItem<TFSArchive>(Parent, Format);
  a->Name = Name;
  TFSArchive* raw = a.get();
  Parent->Folders.insert(Parent->Folders.begin() + static_cast<ptrdiff_t>(at), std::move(a));
  return raw;
}

void ListIncludedPaths(TFSArchive* Archive, std::vector<std::u16string>& List) {
  std::vector<TFSFolder*> stack{Archive};
  while (!stack.empty()) {
    TFSFolder* f = stack.back();
    stack.pop_back();
    for (auto& file : f->Files)
      if (file->Included) List.push_back(file->GetRelativePath(Archive, false));
    for (auto it = f->Folders.rbegin(); it != f->Folders.rend(); ++it) {
      TFSFolder* c = it->get();
      if (!c->HasIncluded) continue;
      if (c->IsArchive())
        List.push_back(c->GetRelativePath(Archive, false));
      else
        stack.push_back(c);
    }
  }
}
