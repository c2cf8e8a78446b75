// The XML documents "clip" and "collection": writing them exactly as the clipboard tool does (raw root attributes,
// attributes only where they carry something, text children always), and reading them back.
//
// Folders nest: both directions walk the tree with an explicit stack, and reading refuses nesting deeper than the
// collection's MaxDepth, so a hostile document cannot exhaust the call stack.
#include <algorithm>
#include <cmath>
#include <string>

#include "editorservices/Clip.h"
#include "editorservices/ClipInternal.h"
#include "text/VQXMLwrite.h"
#include "textbuffer/VQXMLread.h"

namespace edsvc {

namespace {

using clipdetail::kKindWords;
using clipdetail::kSortWords;
using clipdetail::TrimControls;

// A decimal number (blanks around it and a sign allowed) in 32-bit range; Default otherwise.
int32_t DecimalOr(std::u16string_view Text, int32_t Default) {
  // Trimming comes before the sign is taken off, so blanks may stand around the number but not
  // inside it: " -5 " gives -5, while "- 5" leaves a blank among the digits and gives Default.
  Text = TrimControls(Text);
  bool negative = false;
  if (!Text.empty() && (Text[0] == u'-' || Text[0] == u'+')) {
    negative = Text[0] == u'-';
    Text.remove_prefix(1);
  }
  // Ten digits keep n at or below 9,999,999,999, so the loop cannot overflow 64 bits. Leading
  // zeros count too: eleven digits give Default even when their value is small.
  if (Text.empty() || Text.size() > 10) return Default;
  int64_t n = 0;
  for (char16_t c : Text) {
    if (c < u'0' || c > u'9') return Default;
    n = n * 10 + (c - u'0');
  }
  // The sign is applied in 64 bits before the range test, so "-2147483648" is accepted while
  // "2147483648" gives Default.
  if (negative) n = -n;
  if (n < INT32_MIN || n > INT32_MAX) return Default;
  return static_cast<int32_t>(n);
}

std::string DecimalText(int64_t V) { return std::to_string(V); }

// The index of the word Text (ASCII) in Words; -1 when absent.
template <size_t N>
int WordIndex(const std::u16string& Text, const std::string_view (&Words)[N]) {
  // The comparison is exact, in length and in case. Callers cast the index straight to TClipKind
  // or TClipSort, so the word tables must stay in the order of those enums.
  for (size_t i = 0; i < N; ++i)
    if (std::equal(Text.begin(), Text.end(), Words[i].begin(), Words[i].end(),
                   [](char16_t a, char b) { return a == static_cast<unsigned char>(b); }))
      return static_cast<int>(i);
  return -1;
}

// An attribute with a namespace prefix does not match, so "x:name" is handled as an unknown
// attribute and not as "name".
bool IsAttribute(const TVQXMLReader& Reader, std::u16string_view Name) {
  return Reader.Prefix.empty() && Reader.Name == Name;
}

[[noreturn]] void RaiseNotACollection() { throw EClipFileError(std::u16string(kClipNotACollectionMessage)); }

[[noreturn]] void RaiseTooDeep(int32_t MaxDepth) {
  throw EVQXMLReader(u"Folders are nested deeper than " + plat::AsciiToUtf16(std::to_string(MaxDepth)) + u" levels");
}

// Writes an attribute whose trimmed value is not empty.
void WriteTextAttribute(TVQXMLWriter& Writer, std::string_view Name, const std::u16string& Value) {
  // Trimming only decides whether to write; the value itself goes out with its blanks.
  if (!TrimControls(Value).empty()) Writer.WriteAttribute(Name, Value);
}

// Leaves the root element open. The caller writes its one child element and then calls
// WriteRootEnd.
void WriteRoot(TVQXMLWriter& Writer) {
  Writer.WriteHeader();
  Writer.WriteOpeningTag("omb:ombrel");
  Writer.WriteRawAttribute("xmlns:omb", kOmbrelNamespaceURL);
  Writer.WriteRawAttribute("version", kOmbrelVersion);
}

void WriteRootEnd(TVQXMLWriter& Writer) {
  Writer.WriteClosingTag("omb:ombrel");
  Writer.Flush();
}

// Reads the declaration's successor: the root "ombrel" with its "version"; the reader then stands before the
// root's first child. Anything else is not a document of ours.
void ReadRoot(TVQXMLReader& Reader, bool Strict) {
  // Only the local name is compared, so the root is accepted whatever its prefix.
  if (!Reader.ReadTag() || Reader.Name != u"ombrel") RaiseNotACollection();
  bool version = false;
  while (Reader.ReadAttribute()) {
    // Other root attributes, the namespace declaration among them, are passed over even when
    // Strict.
    if (!IsAttribute(Reader, u"version")) continue;
    version = true;
    // Strict accepts exactly "2.0". Loose reading takes any value, but the attribute itself must
    // still be there.
    if (Strict && Reader.Value != u"2.0") throw EClipFileError(std::u16string(kClipNewerVersionMessage));
  }
  // A root without content has no first child for the caller to read, so it is refused just like
  // one without a version.
  if (!version || !Reader.HasContent) RaiseNotACollection();
}

// The "parameters" element of a collection, its start tag just read.
void ReadParameters(TVQXMLReader& Reader, TClipFile& File, bool Strict) {
  // The attributes are read only to get past them; HasContent is asked once they are used up.
  while (Reader.ReadAttribute()) {
  }
  if (!Reader.HasContent) return;
  while (Reader.ReadTag()) {
    if (Reader.Name != u"parameter") {
      if (Strict) RaiseXMLInvalidChild(Reader.Name, u"parameters");
      Reader.SkipElement();
      continue;
    }
    bool hasName = false;
    std::u16string name;
    while (Reader.ReadAttribute()) {
      if (IsAttribute(Reader, u"name")) {
        hasName = true;
        name = Reader.Value;
      } else if (Strict) {
        RaiseXMLInvalidAttribute(Reader.Name, u"parameter");
      }
    }
    // A missing name is an error in both modes. An empty name is one only when Strict, so loose
    // reading can store a list under the empty name.
    if (!hasName || (Strict && name.empty())) RaiseXMLMissingAttribute(u"name", u"parameter");
    std::vector<std::u16string> history;
    if (Reader.HasContent) {
      // ReadTag returns false at the end of the content, and Reader.Name then holds the name of
      // the end tag, which is checked after the loop.
      while (Reader.ReadTag()) {
        if (Reader.Name != u"history") {
          if (Strict) RaiseXMLInvalidChild(Reader.Name, u"parameter");
          Reader.SkipElement();
          continue;
        }
        std::u16string entry;
        if (Strict)
          Reader.ReadTextElement(u"history", entry);
        else
          Reader.ReadTextElementLoose(entry);
        history.push_back(std::move(entry));
      }
      if (Reader.Name != u"parameter") RaiseXMLTagMismatch(u"parameter", Reader.Name);
    }
    // A parameter without entries is dropped before the duplicate test, so repeating its name does
    // no harm.
    if (history.empty()) continue;
    // emplace does not overwrite: a second non-empty list of the same name raises in both modes,
    // and so does a name File held before this read.
    if (!File.Parameters.emplace(std::move(name), std::move(history)).second)
      throw EClipFileError(u"String list does not allow duplicates");
  }
  if (Reader.Name != u"parameters") RaiseXMLTagMismatch(u"parameters", Reader.Name);
}

// Returns null for any other element name, which lets TClipFolder::ReadXML go on to its remaining
// cases. "collection" is not among the names, so a collection inside a folder counts as an unknown
// child.
std::unique_ptr<TClipFolder> NewFolderFor(const std::u16string& Element) {
  std::unique_ptr<TClipFolder> f;
  if (Element == u"folder")
    f = std::make_unique<TClipFolder>();
  else if (Element == u"rssreader")
    f = std::make_unique<TClipFeedReader>();
  else if (Element == u"rsswriter")
    f = std::make_unique<TClipFeedWriter>();
  else
    return nullptr;
  f->Label.clear();  // a folder without "label" reads back without one
  return f;
}

}  // namespace

// ---- Clips

bool TClip::ReadXMLAttribute(TVQXMLReader& Reader) {
  if (!Reader.Prefix.empty()) return false;
  const std::u16string& name = Reader.Name;
  if (name == u"kind") {
    std::u16string word;
    Reader.ValueAsToken(word);
    const int k = WordIndex(word, kKindWords);
    // An unknown kind is refused in loose reading as well, because this method is not told the
    // mode. The message shows the value as it was written, not the token made from it.
    if (k < 0) RaiseXMLInvalidValue(Reader.Value, u"ClipKind");
    Kind = static_cast<TClipKind>(k);
  } else if (name == u"label") {
    Label = Reader.Value;
  } else if (name == u"ombtype") {
    OmbType = Reader.Value;
  } else if (name == u"date") {
    SetDate(TVQXMLReader::XMLToDateTime(Reader.Value));
  } else if (name == u"indent") {
    Indent = Reader.ValueAsBoolean();
  } else {
    // False means "not mine": a subclass or ReadXML decides what follows, and ReadXML raises only
    // when Strict.
    return false;
  }
  return true;
}

bool TRecycledClip::ReadXMLAttribute(TVQXMLReader& Reader) {
  if (IsAttribute(Reader, u"recycleddate")) {
    // floor rounds towards the earlier day for negative dates too: -1.5 becomes -2, where a plain
    // cast would give -1.
    RecycledDate = static_cast<int32_t>(std::floor(TVQXMLReader::XMLToDate(Reader.Value)));
    return true;
  }
  return TClip::ReadXMLAttribute(Reader);
}

// Expects the clip's start tag just read and its attributes still unread; on return the whole
// element has been consumed.
void TClip::ReadXML(TVQXMLReader& Reader, bool Strict) {
  // A copy, because Reader.Name changes with every attribute and tag read, and the end tag is
  // compared with this name at the bottom.
  const std::u16string element = Reader.Name;
  const std::u16string_view type = ElementName() == "clip" ? u"Clip" : u"RecycledClip";
  // The attributes must come first: they set Kind, and Kind decides which child elements are
  // accepted below.
  while (Reader.ReadAttribute())
    if (!ReadXMLAttribute(Reader) && Strict) RaiseXMLInvalidAttribute(Reader.Name, type);
  if (!Reader.HasContent) return;
  while (Reader.ReadTag()) {
    const std::u16string child = Reader.Name;
    // Children are matched against Kind. A "text" child in a Binary clip, for example, is an error
    // when Strict and is skipped otherwise, while "guid" is taken for every kind.
    const bool textKind = Kind == TClipKind::Text || Kind == TClipKind::Rectangular || Kind == TClipKind::WebText;
    std::u16string* text = nullptr;
    bool bytes = false;
    if (child == u"text" && textKind)
      text = &Text;
    else if (child == u"bytes" && Kind == TClipKind::Binary)
      bytes = true;
    else if (child == u"before" && Kind == TClipKind::BeforeAfter)
      text = &Before;
    else if (child == u"after" && Kind == TClipKind::BeforeAfter)
      text = &After;
    else if (child == u"url" && Kind == TClipKind::WebText)
      text = &URL;
    else if (child == u"guid")
      text = &Guid;
    if (!text && !bytes) {
      if (Strict) RaiseXMLInvalidChild(child, u"Clip");
      Reader.SkipElement(child);
      continue;
    }
    // Loose reading uses up the attributes of the child here; when Strict they are left unread for
    // the element readers below.
    if (!Strict)
      while (Reader.ReadAttribute()) {
      }
    if (bytes)
      Reader.ReadHexElement(child, Bytes);
    else
      Reader.ReadTextElement(child, *text);
  }
  if (Reader.Name != element) RaiseXMLTagMismatch(element, Reader.Name);
}

void TClip::WriteXMLAttributes(TVQXMLWriter& Writer) const {
  Writer.WriteRawAttribute("kind", ClipKindWord(Kind));
  if (!Label.empty()) Writer.WriteAttribute("label", Label);
  if (!OmbType.empty()) Writer.WriteAttribute("ombtype", OmbType);
  // A date of 0 stands for no date and is left out.
  if (date_ != 0) Writer.WriteAttribute("date", TVQXMLWriter::DateTimeToXML(date_));
  if (Indent) Writer.WriteRawAttribute("indent", "1");
}

void TRecycledClip::WriteXMLAttributes(TVQXMLWriter& Writer) const {
  // The recycling date is written unconditionally and ahead of the attributes every clip has.
  Writer.WriteAttribute("recycleddate", TVQXMLWriter::DateToXML(RecycledDate));
  TClip::WriteXMLAttributes(Writer);
}

void TClip::WriteXML(TVQXMLWriter& Writer, bool WithGuid) const {
  const std::string_view element = ElementName();
  Writer.WriteOpeningTag(element);
  WriteXMLAttributes(Writer);
  // Each kind writes just the children that ReadXML accepts for it. A child added here must be
  // added there too, or a strict load will refuse the program's own document.
  switch (Kind) {
    case TClipKind::Binary: Writer.WriteHexElement("bytes", Bytes); break;
    case TClipKind::BeforeAfter:
      Writer.WriteTextElement("before", Before);
      Writer.WriteTextElement("after", After);
      break;
    case TClipKind::WebText:
      Writer.WriteTextElement("text", Text);
      Writer.WriteTextElement("url", URL);
      break;
    default: Writer.WriteTextElement("text", Text); break;
  }
  if (WithGuid && !Guid.empty()) Writer.WriteTextElement("guid", Guid);
  Writer.WriteClosingTag(element);
}

void TClip::LoadFromStream(TStream& Stream, bool Strict, bool AllowBinary) {
  // XML is looked for only at the very start of the stream; from any other position the clip can
  // only be binary.
  if (Stream.Position() == 0) {
    {
      // The inner scope ends the reader's life before the stream is rewound for the binary
      // attempt.
      TVQXMLReader reader(Stream, false);
      if (reader.HasHeader()) {
        ReadRoot(reader, Strict);
        // The first child must be "clip" in both modes; a "recycledclip" on its own is refused.
        // What follows the clip is not read.
        if (!reader.ReadTag() || reader.Name != u"clip") RaiseNotACollection();
        ReadXML(reader, Strict);
        return;
      }
    }
    Stream.SetPosition(0);
  }
  // Without AllowBinary, a stream that has no XML declaration leaves the clip unchanged and raises
  // nothing. ReadClipDocument in ClipboardExt.cpp relies on this.
  if (AllowBinary) LoadBinary(Stream);
}

void TClip::SaveToStream(TStream& Stream, bool Indent) const {
  TVQXMLWriter writer(Stream, Indent);
  WriteRoot(writer);
  // A clip saved on its own goes out without its guid.
  WriteXML(writer, false);
  WriteRootEnd(writer);
}

// ---- Folders

bool TClipFolder::ReadXMLAttribute(TVQXMLReader& Reader) {
  if (IsAttribute(Reader, u"label")) {
    SetLabel(Reader.Value);
    return true;
  }
  if (IsAttribute(Reader, u"sort")) {
    std::u16string word;
    Reader.ValueAsToken(word);
    const int s = WordIndex(word, kSortWords);
    // As with a clip's kind, an unknown word is an error in both modes.
    if (s < 0) RaiseXMLInvalidValue(Reader.Value, u"SortMethod");
    Sort = static_cast<TClipSort>(s);
    return true;
  }
  return false;
}

void TClipFolder::WriteXMLAttributes(TVQXMLWriter& Writer) const {
  if (!Label.empty()) Writer.WriteAttribute("label", Label);
  // Parent is expressed by leaving the attribute out.
  if (Sort != TClipSort::Parent) Writer.WriteRawAttribute("sort", ClipSortWord(Sort));
}

bool TClipFeedReader::ReadXMLAttribute(TVQXMLReader& Reader) {
  // The base class takes "label" and "sort" first; only what it declines is compared with the
  // names below.
  if (TClipFolder::ReadXMLAttribute(Reader)) return true;
  if (!Reader.Prefix.empty()) return false;
  const std::u16string& name = Reader.Name;
  if (name == u"url")
    URL = Reader.Value;
  else if (name == u"autorefresh")
    AutoRefresh = Reader.ValueAsBoolean();
  else if (name == u"purgeclips")
    PurgeClips = Reader.ValueAsBoolean();
  else if (name == u"pubdate")
    PubDate = TVQXMLReader::XMLToDateTime(Reader.Value);
  else if (name == u"refreshdate")
    RefreshDate = TVQXMLReader::XMLToDateTime(Reader.Value);
  else if (name == u"userttl")
    UserTTL = DecimalOr(Reader.Value, kDefaultFeedTTL);
  else
    return false;
  return true;
}

void TClipFeedReader::WriteXMLAttributes(TVQXMLWriter& Writer) const {
  TClipFolder::WriteXMLAttributes(Writer);
  // The URL is written even when empty, unlike the attributes after it.
  Writer.WriteAttribute("url", URL);
  if (AutoRefresh) Writer.WriteRawAttribute("autorefresh", "1");
  if (PurgeClips) Writer.WriteRawAttribute("purgeclips", "1");
  // A date before kClipFirstCountedDate counts as not set and is left out; the same holds for the
  // refresh date.
  if (PubDate >= kClipFirstCountedDate) Writer.WriteAttribute("pubdate", TVQXMLWriter::DateTimeToXML(PubDate));
  if (RefreshDate >= kClipFirstCountedDate)
    Writer.WriteAttribute("refreshdate", TVQXMLWriter::DateTimeToXML(RefreshDate));
  // Zero and negative values are left out, so they do not survive a save and a load.
  if (UserTTL > 0) Writer.WriteRawAttribute("userttl", DecimalText(UserTTL));
}

bool TClipFeedWriter::ReadXMLAttribute(TVQXMLReader& Reader) {
  if (TClipFolder::ReadXMLAttribute(Reader)) return true;
  if (!Reader.Prefix.empty()) return false;
  const std::u16string& name = Reader.Name;
  if (name == u"description")
    Description = Reader.Value;
  else if (name == u"url")
    URL = Reader.Value;
  else if (name == u"copyright")
    Copyright = Reader.Value;
  else if (name == u"writefile")
    WriteFile = Reader.ValueAsBoolean();
  else if (name == u"filename")
    FileName = Reader.Value;
  else if (name == u"writeftp")
    WriteFTP = Reader.ValueAsBoolean();
  else if (name == u"ftpserver")
    FTPServer = Reader.Value;
  else if (name == u"ftpport")
    FTPPort = DecimalOr(Reader.Value, kDefaultFTPPort);
  else if (name == u"ftplogin")
    FTPLogin = Reader.Value;
  else if (name == u"ftppassword")
    FTPPassword = Reader.Value;
  else if (name == u"ftppath")
    FTPPath = Reader.Value;
  else if (name == u"pubdate")
    PubDate = TVQXMLReader::XMLToDateTime(Reader.Value);
  else
    return false;
  return true;
}

void TClipFeedWriter::WriteXMLAttributes(TVQXMLWriter& Writer) const {
  TClipFolder::WriteXMLAttributes(Writer);
  // Description and URL are written even when empty; the attributes after them only when they
  // carry something.
  Writer.WriteAttribute("description", Description);
  Writer.WriteAttribute("url", URL);
  WriteTextAttribute(Writer, "copyright", Copyright);
  // The switch and the file name are written independently, so the name is kept while writing is
  // switched off. The FTP settings work the same way.
  if (WriteFile) Writer.WriteRawAttribute("writefile", "1");
  WriteTextAttribute(Writer, "filename", FileName);
  if (WriteFTP) Writer.WriteRawAttribute("writeftp", "1");
  WriteTextAttribute(Writer, "ftpserver", FTPServer);
  // The default port is left out, and so is any port that is not positive.
  if (FTPPort > 0 && FTPPort != kDefaultFTPPort) Writer.WriteRawAttribute("ftpport", DecimalText(FTPPort));
  WriteTextAttribute(Writer, "ftplogin", FTPLogin);
  WriteTextAttribute(Writer, "ftppassword", FTPPassword);
  WriteTextAttribute(Writer, "ftppath", FTPPath);
  if (PubDate >= kClipFirstCountedDate) Writer.WriteAttribute("pubdate", TVQXMLWriter::DateTimeToXML(PubDate));
}

void TClipFolder::WriteXML(TVQXMLWriter& Writer, bool WithGuid) const {
  // One open folder and the child to be written next; a folder's end tag is written when Next runs
  // out.
  struct TFrame {
    const TClipFolder* Folder;
    const TClipItem* Next;
  };
  std::vector<TFrame> stack;
  const auto open = [&](const TClipFolder* f) {
    Writer.WriteOpeningTag(f->ElementName());
    f->WriteXMLAttributes(Writer);
    stack.push_back({f, f->First()});
  };
  open(this);
  // Depth first: for a folder holding clip A, a folder B with clip C, and clip D, the output is A,
  // B's start tag, C, B's end tag, D, and then the folder's own end tag.
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (const TClipItem* item = top.Next) {
      // The frame must move on before open() is called: its push_back may reallocate the stack and
      // leave top dangling.
      top.Next = item->Next();
      if (item->IsFolder())
        open(static_cast<const TClipFolder*>(item));
      else
        item->WriteXML(Writer, WithGuid);
      continue;
    }
    const TClipFolder* f = top.Folder;
    // The children are done. A collection's parameters follow its last child, just before its end
    // tag.
    if (const auto* file = dynamic_cast<const TClipFile*>(f); file && !file->Parameters.empty()) {
      Writer.WriteOpeningTag("parameters");
      for (const auto& [name, history] : file->Parameters) {
        // ReadParameters would not keep a list without entries either.
        if (history.empty()) continue;
        Writer.WriteOpeningTag("parameter");
        Writer.WriteAttribute("name", name);
        for (const std::u16string& entry : history) Writer.WriteTextElement("history", entry);
        Writer.WriteClosingTag("parameter");
      }
      Writer.WriteClosingTag("parameters");
    }
    Writer.WriteClosingTag(f->ElementName());
    stack.pop_back();
  }
}

void TClipFolder::ReadXML(TVQXMLReader& Reader, bool Strict, int32_t MaxDepth) {
  struct TFrame {
    TClipFolder* Folder;
    std::u16string Element;
  };
  const auto readAttributes = [&](TClipFolder& f) {
    while (Reader.ReadAttribute())
      if (!f.ReadXMLAttribute(Reader) && Strict) RaiseXMLInvalidAttribute(Reader.Name, u"Folder");
  };
  std::vector<TFrame> stack;
  // Saved before the attributes are read, since reading them changes Reader.Name.
  std::u16string element = Reader.Name;
  readAttributes(*this);
  // An element without content has no end tag to wait for, so no frame is pushed; sub-folders
  // below are treated alike.
  if (!Reader.HasContent) return;
  stack.push_back({this, std::move(element)});
  while (!stack.empty()) {
    // The pointer is copied out of the frame, so it stays usable when the stack grows further
    // down.
    TClipFolder* folder = stack.back().Folder;
    // No further start tag means the innermost open folder ends here; its parent goes on with the
    // next round.
    if (!Reader.ReadTag()) {
      if (Reader.Name != stack.back().Element) RaiseXMLTagMismatch(stack.back().Element, Reader.Name);
      stack.pop_back();
      continue;
    }
    std::u16string child = Reader.Name;
    if (child == u"clip" || child == u"recycledclip") {
      // Read first, then linked: the folder's dates take the clip's date in one step.
      std::unique_ptr<TClip> clip = child == u"clip" ? std::make_unique<TClip>() : std::make_unique<TRecycledClip>();
      clip->ReadXML(Reader, Strict);
      folder->Append(std::move(clip));
    } else if (std::unique_ptr<TClipFolder> sub = NewFolderFor(child)) {
      readAttributes(*sub);
      // Append takes ownership and returns the linked item; the stack keeps only this plain
      // pointer while the children are read.
      auto* linked = static_cast<TClipFolder*>(folder->Append(std::move(sub)));
      if (Reader.HasContent) {
        // The stack includes the folder being loaded. With MaxDepth 2 it may hold that folder and
        // two levels below it; a third level with content finds three frames, and 3 > 2 raises.
        // Folders without content are not counted. The cast keeps the comparison signed.
        if (static_cast<int64_t>(stack.size()) > MaxDepth) RaiseTooDeep(MaxDepth);
        stack.push_back({linked, std::move(child)});
      }
    } else if (auto* file = dynamic_cast<TClipFile*>(folder); file && child == u"parameters") {
      // Accepted only directly inside a collection; in an ordinary folder "parameters" is an
      // unknown child.
      ReadParameters(Reader, *file, Strict);
    } else {
      if (Strict) RaiseXMLInvalidChild(child, u"Folder");
      Reader.SkipElement(child);
    }
  }
}

// ---- Collections

void TClipFile::LoadFromStream(TStream& Stream, bool Strict, bool AllowBinary) {
  // Looking for the XML declaration moves the stream, so the start is kept for the binary attempt.
  // Unlike a clip, a collection may begin as XML at any position.
  const int64_t start = Stream.Position();
  {
    TVQXMLReader reader(Stream, false);
    if (reader.HasHeader()) {
      ReadRoot(reader, Strict);
      if (!reader.ReadTag()) RaiseNotACollection();
      if (reader.Name == u"collection")
        ReadXML(reader, Strict, MaxDepth);
      else if (reader.Name == u"encryptedcollection")
        throw EClipFileError(std::u16string(kClipEncryptedMessage));
      return;
    }
  }
  // Here, other than for a single clip, finding no XML when binary is not allowed is an error.
  if (!AllowBinary) RaiseNotACollection();
  Stream.SetPosition(start);
  LoadBinary(Stream);
}

void TClipFile::SaveToStream(TStream& Stream, bool Indent, bool WithGuid) const {
  TVQXMLWriter writer(Stream, Indent);
  WriteRoot(writer);
  WriteXML(writer, WithGuid);
  WriteRootEnd(writer);
}

}  // namespace edsvc
