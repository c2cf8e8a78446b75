// The stored form of the item tree: the "folder", "drive" and "file" elements, and the "network" and
// "server" elements of the network node.
//
// Writing walks the tree with an explicit stack (a scanned tree may be deep); reading goes through
// ReadXMLChildren, which bounds the element nesting. A folder read from a document counts as existing until
// its drive is scanned. Names are written code unit by code unit, so names that are not valid UTF-8 on disk
// (kept as lone surrogates) come back unchanged.
#include <charconv>

#include "model/TarvexArchiveItems.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexTypes.h"
#include "platform/strings.h"

// Whether a child belongs in a document of the scope.
bool QualifiesForSave(const TFSFolder& F, TFSSaveScope Scope) {
  switch (Scope) {
    case fssMarks: return F.HasMarks;
    case fssIncluded: return F.HasMarks || F.HasIncluded;
    case fssResults: return F.HasMarks || F.HasIncluded || F.HasResults;
    case fssAll: return true;
  }
  return true;
}

namespace {

bool Qualifies(const TFSFile& F, TFSSaveScope Scope) {
  const bool marks = F.Marked || F.Unmarked;
  switch (Scope) {
    case fssMarks: return marks;
    case fssIncluded: return marks || F.Included;
    case fssResults: return marks || F.Included || F.HasResults();
    case fssAll: return true;
  }
  return true;
}

void WriteInt(TTarvexXMLWriter& Writer, std::string_view Name, int64_t Value) {
  Writer.WriteRawAttribute(Name, std::to_string(Value));
}

// The attributes of a folder-like element after its "name".
void WriteFolderAttributes(TTarvexXMLWriter& Writer, const TFSFolder& F, TFSSaveScope Scope) {
  if (F.Marked) Writer.WriteBoolAttribute("marked", true);
  if (F.Unmarked) Writer.WriteBoolAttribute("unmarked", true);
  if (F.Recurse) Writer.WriteBoolAttribute("recursemasks", true);
  if (!(F.Selection && F.Selection->GlobalMasks)) {
    if (F.RegexMasks) Writer.WriteBoolAttribute("regexmasks", true);
    if (!F.IncludeMasks.empty()) Writer.WriteAttribute("includemasks", F.IncludeMasks);
    if (!F.ExcludeMasks.empty()) Writer.WriteAttribute("excludemasks", F.ExcludeMasks);
  }
  if (Scope != fssMarks) {
    if (!F.Exists) Writer.WriteBoolAttribute("exists", false);
    WriteInt(Writer, "includedfiles", F.IncludedFiles);
    WriteInt(Writer, "includedsize", F.IncludedSize);
  }
}

// One folder attribute of the read forms; false for a name that is not one.
bool ReadFolderAttribute(TVQXMLReader& Reader, TFSFolder& F) {
  const std::u16string& n = Reader.Name;
  if (n == u"marked")
    F.Marked = Reader.ValueAsBoolean();
  else if (n == u"unmarked")
    F.Unmarked = Reader.ValueAsBoolean();
  else if (n == u"recursemasks")
    F.Recurse = Reader.ValueAsBoolean();
  else if (n == u"regexmasks")
    F.RegexMasks = Reader.ValueAsBoolean();
  else if (n == u"includemasks")
    F.IncludeMasks = Reader.Value;
  else if (n == u"excludemasks")
    F.ExcludeMasks = Reader.Value;
  else if (n == u"exists" || n == u"includedfiles" || n == u"includedsize")
    return true;  // accepted, unused
  else
    return false;
  return true;
}

// After reading: a marked folder takes the global masks when they are on; masks that are invalid or empty
// go with their text.
void FinishFolder(TFSFolder& F) {
  if (F.Marked && F.Selection && F.Selection->GlobalMasks) {
    F.IncludeMasks = F.Selection->GlobalIncludeMasks;
    F.ExcludeMasks = F.Selection->GlobalExcludeMasks;
    F.RegexMasks = F.Selection->GlobalRegexMasks;
  }
  F.SetMasks(F.IncludeMasks, F.ExcludeMasks, true, true, F.RegexMasks);
  if (!F.IncludeFileMasks) F.IncludeMasks.clear();
  if (!F.ExcludeFileMasks) F.ExcludeMasks.clear();
}

}  // namespace

void TFSFile::WriteXML(TTarvexXMLWriter& Writer, bool WithState) const {
  Writer.WriteOpeningTag("file");
  Writer.WriteAttribute("name", Name);
  if (Marked) Writer.WriteBoolAttribute("marked", true);
  if (Unmarked) Writer.WriteBoolAttribute("unmarked", true);
  if (WithState) {
    if (!Exists) Writer.WriteBoolAttribute("exists", false);
    if (FileDate() > 365) Writer.WriteAttribute("filedate", TVQXMLWriter::DateTimeToXML(FileDate()));
    WriteInt(Writer, "filesize", FileSize());
    if (Compressed != afNone) Writer.WriteWordAttribute("compressed", ArchiveFormatTable, Compressed);
    if (Included) Writer.WriteBoolAttribute("included", true);
  }
  Writer.CloseEmptyTag();
}

void TFSFolder::SaveToXML(TTarvexXMLWriter& Writer, TFSSaveScope Scope) const {
  struct TStep {
    const TFSFolder* Folder;
    size_t NextChild;  // subfolders written so far
  };
  const auto open = [&](const TFSFolder* f) {
    Writer.WriteOpeningTag(f->ElementName());
    f->WriteLeadingAttributes(Writer, Scope);
    Writer.WriteAttribute("name", f->Name);
    WriteFolderAttributes(Writer, *f, Scope);
  };
  open(this);
  std::vector<TStep> stack{{this, 0}};
  while (!stack.empty()) {
    TStep& s = stack.back();
    const TFSFolder* f = s.Folder;
    while (s.NextChild < f->Folders.size() && !QualifiesForSave(*f->Folders[s.NextChild], Scope)) ++s.NextChild;
    if (s.NextChild < f->Folders.size()) {
      const TFSFolder* child = f->Folders[s.NextChild++].get();
      open(child);
      stack.push_back({child, 0});
      continue;
    }
    for (const auto& file : f->Files)
      if (Qualifies(*file, Scope)) file->WriteXML(Writer, Scope != fssMarks);
    Writer.WriteClosingTag(f->ElementName());
    stack.pop_back();
  }
}

void TFSFile::ReadXML(TTarvexXMLReader& Reader) {
  bool haveName = false;
  Exists = true;
  ReadXMLAttributes(Reader, u"FSFile", [&](TVQXMLReader& r) {
    const std::u16string& n = r.Name;
    if (n == u"name") {
      Name = r.Value;
      haveName = true;
    } else if (n == u"marked")
      Marked = r.ValueAsBoolean();
    else if (n == u"unmarked")
      Unmarked = r.ValueAsBoolean();
    else if (n == u"exists")
      Exists = r.ValueAsBoolean();
    else if (n == u"included")
      Included = r.ValueAsBoolean();
    else if (n == u"filedate")
      SetFileDate(TVQXMLReader::XMLToDateTime(r.Value));
    else if (n == u"filesize")
      SetFileSize(XMLValueAsInt64(r));
    else if (n == u"compressed") {
      std::u16string word;
      r.ValueAsToken(word);
      const int v = ArchiveFormatTable.Find(word);
      const TArchiveKind kind = v < 0 ? akArchive : ArchiveKindOf(static_cast<TArchiveFormat>(v));
      if (kind != akNone && kind != akCompressedFile && kind != akZipDocument && kind != akHelpFile)
        RaiseXMLInvalidValue(r.Value, u"FSFile/compressed");
      Compressed = static_cast<TArchiveFormat>(v);
    } else if ((n == u"resultsrole" || n == u"syntaxrole") && Reader.IsVersion3()) {
    } else
      return false;
    return true;
  });
  if (!haveName) RaiseXMLMissingAttribute(u"name", u"FSFile");
  if (Reader.HasContent && Reader.ReadTag()) RaiseXMLMustBeEmpty(u"FSFile");
}

namespace {
// Reads the attributes and children of the folder-like element whose start tag was just read into F (its
// name first, so that it can take its place among its siblings).
void ReadFolderBody(TTarvexXMLReader& Reader, TFSFolder* F, std::u16string_view ElementName,
                    std::u16string_view TypeName);

TFSFolder* ReadFolderElement(TTarvexXMLReader& Reader, TFSFolder* Parent) {
  // The name decides the place among the siblings; the other attributes are read into a loose item first.
  std::unique_ptr<TFSFolder> loose = Parent->MakeChildFolder();
  ReadFolderBody(Reader, loose.get(), u"folder", loose->TypeName());
  TFSFolder* placed = Parent->AddFolder(loose->Name);
  placed->TakeFrom(*loose);
  return placed;
}

void ReadFolderBody(TTarvexXMLReader& Reader, TFSFolder* F, std::u16string_view ElementName,
                    std::u16string_view TypeName) {
  bool haveName = false;
  F->Exists = true;
  ReadXMLAttributes(Reader, TypeName, [&](TVQXMLReader& r) {
    if (r.Name == u"name") {
      F->Name = r.Value;
      haveName = true;
      return true;
    }
    return F->ReadOwnAttribute(r) || ReadFolderAttribute(r, *F);
  });
  if (!haveName) RaiseXMLMissingAttribute(u"name", TypeName);
  ReadXMLChildren(Reader, ElementName, TypeName, [&](TTarvexXMLReader& r) {
    if (r.Name == u"folder") {
      ReadFolderElement(r, F);
    } else if (r.Name == u"file") {
      auto file = MakeFSItem<TFSFile>(F);
      file->ReadXML(r);
      TFSFile* placed = F->AddFile(file->Name);
      placed->TakeFrom(*file);
    } else if (r.Name == u"archive") {
      auto archive = MakeFSItem<TFSArchive>(F, afNone);
      archive->ReadXML(r);
      F->AdoptFolder(std::move(archive));
    } else {
      return false;
    }
    return true;
  });
  FinishFolder(*F);
  F->FinishRead();
}
}  // namespace

void TFSFolder::ReadXML(TTarvexXMLReader& Reader) { ReadFolderBody(Reader, this, ElementName16(), TypeName()); }

void TFSFolder::TakeFrom(TFSFolder& Source) {
  Exists = Source.Exists;
  Marked = Source.Marked;
  Unmarked = Source.Unmarked;
  Recurse = Source.Recurse;
  RegexMasks = Source.RegexMasks;
  IncludeMasks = std::move(Source.IncludeMasks);
  ExcludeMasks = std::move(Source.ExcludeMasks);
  IncludeFileMasks = std::move(Source.IncludeFileMasks);
  ExcludeFileMasks = std::move(Source.ExcludeFileMasks);
  for (auto& c : Source.Folders) {
    c->Parent = this;
    size_t at = 0;
    if (!FindChild(Folders, c->Name, at)) Folders.insert(Folders.begin() + static_cast<ptrdiff_t>(at), std::move(c));
  }
  for (auto& c : Source.Files) {
    c->Parent = this;
    size_t at = 0;
    if (!FindChild(Files, c->Name, at)) Files.insert(Files.begin() + static_cast<ptrdiff_t>(at), std::move(c));
  }
  Source.Folders.clear();
  Source.Files.clear();
}

void TFSFile::TakeFrom(const TFSFile& Source) {
  Exists = Source.Exists;
  Marked = Source.Marked;
  Unmarked = Source.Unmarked;
  Included = Source.Included;
  SetFileInfo(Source.FileDate(), Source.FileSize());
  Compressed = Source.Compressed;
}

void TFSNetwork::SaveToXML(TTarvexXMLWriter& Writer, TFSSaveScope Scope) const {
  Writer.WriteOpeningTag("network");
  WriteFolderAttributes(Writer, *this, Scope);
  for (const auto& server : Folders)
    if (QualifiesForSave(*server, Scope)) server->SaveToXML(Writer, Scope);
  Writer.WriteClosingTag("network");
}

void TFSNetwork::ReadXML(TTarvexXMLReader& Reader) {
  ReadXMLAttributes(Reader, TypeName(), [&](TVQXMLReader& r) { return ReadFolderAttribute(r, *this); });
  // Only servers go in the network; anything else is refused in their name.
  ReadXMLChildren(Reader, u"network", u"FSNetServer", [&](TTarvexXMLReader& r) {
    if (r.Name != u"server") return false;
    auto server = std::make_unique<TFSNetServer>(this);
    server->ReadXML(r);
    AdoptFolder(std::move(server));
    return true;
  });
  FinishFolder(*this);
}

void TFSNetServer::ReadXML(TTarvexXMLReader& Reader) {
  bool haveName = false;
  Exists = true;
  ReadXMLAttributes(Reader, TypeName(), [&](TVQXMLReader& r) {
    if (r.Name == u"name") {
      Name = r.Value;
      haveName = true;
      return true;
    }
    return ReadFolderAttribute(r, *this);
  });
  if (!haveName) RaiseXMLMissingAttribute(u"name", TypeName());
  ReadXMLChildren(Reader, u"server", TypeName(), [&](TTarvexXMLReader& r) {
    if (r.Name != u"drive") return false;
    auto share = std::make_unique<TFSDrive>(this);
    share->ReadXML(r);
    AdoptFolder(std::move(share));
    return true;
  });
  FinishFolder(*this);
}
