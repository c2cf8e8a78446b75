// The local forum copy: merges, drafts, edit copies, listing trackers and attachment content.
#include "forum/ForumClient.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "forum/ForumStore.h"
#include "platform/SafeFileWriter.h"
#include "platform/datetime.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "text/VQStringTools.h"

namespace forum {

namespace {

// Days after which a relist date counts as set: 30 December 1900, a year after the date origin.
constexpr TDateTime kRelistDateValid = 365;

// One attachment type. Extension is stored without its dot and Selects with it. The preferences
// types 101, 201 and 301 all give ini but have an empty Selects, so an .ini file is not assigned
// to one of them and falls to type 0.
struct TTypeRow {
  int32_t Code;
  const char16_t* Caption;
  const char16_t* Extension;  // the extension the type gives
  const char16_t* Selects;    // the file extension that selects the type (empty: none)
};

constexpr TTypeRow kTypes[] = {
    {0, u"Any file", u"", u""},
    {1, u"Text file", u"txt", u".txt"},
    {2, u"Binary file", u"", u""},
    {3, u"Screen shot", u"png", u""},
    {4, u"Debug log", u"elf", u".elf"},
    {101, u"Mirelo preferences", u"ini", u""},
    {102, u"Mirelo regular expression", u"mia", u".mia"},
    {103, u"Mirelo library", u"mil", u".mil"},
    {104, u"Mirelo source code template", u"misct", u".misct"},
    {105, u"Mirelo GREP action", u"mig", u".mig"},
    {106, u"Mirelo test subject", u"txt", u""},
    {201, u"Sondrix preferences", u"ini", u""},
    {202, u"Sondrix formula", u"sxf", u".sxa"},
    {203, u"Sondrix library", u"sxl", u".sxl"},
    {205, u"Sondrix GREP action", u"sxg", u".sxg"},
    {301, u"Tarvex preferences", u"ini", u""},
    {302, u"Tarvex file selection", u"tvf", u".tvf"},
    {303, u"Tarvex action", u"tva", u".tva"},
    {304, u"Tarvex library", u"tvl", u".tvl"},
    {305, u"Tarvex results", u"tvr", u".tvr"},
    {313, u"Tarvex sequence action", u"tvsa", u".tvsa"},
    {315, u"Tarvex sequence results", u"tvsr", u".tvsr"},
};

// Has to stay equal to the Code of the screen shot row in kTypes; PrepareUpload compares Type with
// it.
constexpr int32_t kTypeScreenShot = 3;

// Null for a code that is not in the table, which can happen since codes also arrive from
// elsewhere; both callers have a fallback for it.
const TTypeRow* FindType(int32_t Code) {
  for (const TTypeRow& row : kTypes)
    if (row.Code == Code) return &row;
  return nullptr;
}

// Programs, scripts and desktop launchers: a file of ours with such a name is never handed to the desktop's opener.
constexpr const char16_t* kLaunchable[] = {
    u".desktop",  u".sh",  u".bash", u".zsh", u".csh",        u".ksh", u".fish", u".run", u".bin",
    u".appimage", u".py",  u".pl",   u".rb",  u".php",        u".jar", u".exe",  u".com", u".bat",
    u".cmd",      u".msi", u".scr",  u".vbs", u".js",         u".ps1", u".lnk",  u".url", u".command",
    u".app",      u".so",  u".deb",  u".rpm", u".flatpakref", u".elf", u".out",
};

// Judges by the first bytes, so a script or an ELF binary is recognised whatever its name. The
// literal is split in two because E is a hex digit and would otherwise be read as part of the \x7f
// escape.
bool LooksLaunchable(const std::string& Bytes) {
  return Bytes.rfind("#!", 0) == 0 || Bytes.rfind(
                                          "\x7f"
                                          "ELF",
                                          0) == 0;
}

// Finds the item by address, not by id, and hands its ownership to the caller. The object itself
// does not move, so references to it stay valid as long as the returned pointer lives. Null when
// the item is not in the list; a caller that drops the result destroys the item.
template <class T>
std::unique_ptr<T> Detach(std::vector<std::unique_ptr<T>>& Items, const T& Item) {
  auto at = std::find_if(Items.begin(), Items.end(), [&](const auto& x) { return x.get() == &Item; });
  if (at == Items.end()) return nullptr;
  std::unique_ptr<T> owned = std::move(*at);
  Items.erase(at);
  return owned;
}

template <class T>
bool Holds(const std::vector<std::unique_ptr<T>>& Items, const T& Item) {
  return std::any_of(Items.begin(), Items.end(), [&](const auto& x) { return x.get() == &Item; });
}

// Only Text is lowered here, so Filter must already be in lower case or its capitals match
// nothing. An empty Filter is found in every text.
bool HasText(std::u16string_view Text, std::u16string_view Filter) {
  return UnicodeLowerCase(Text).find(Filter) != std::u16string::npos;
}

bool IsForbiddenNameChar(char16_t c) {
  return c == u'"' || c == u'*' || c == u'/' || c == u':' || c == u'<' || c == u'>' || c == u'?' || c == u'\\' ||
         c == u'|';
}

}  // namespace

// An incoming state wins over the local one. Without one the local state is kept, so an unread
// mark survives a merge, except that a placeholder whose data has now arrived becomes new.
char16_t MergeState(char16_t Local, char16_t Incoming) {
  if (Incoming != kStateNone) return Incoming;
  return Local == kStatePlaceholder ? kStateNew : Local;
}

// ---- Removal notices ----

void AnnounceRemoval(TForumRemovalNotice* Notice, TForumClientAttachment& Attachment) {
  if (Notice) Notice->AttachmentRemoved(Attachment);
}

// Children are announced before their owner, and the callers erase only after this returns, so the
// notice is handed objects that still exist. Listeners can drop their pointers to an attachment
// before its message goes.
void AnnounceRemoval(TForumRemovalNotice* Notice, TForumClientMessage& Message) {
  if (!Notice) return;
  if (Message.Pending)
    for (auto& a : Message.Pending->Items) AnnounceRemoval(Notice, *a);
  for (auto& a : Message.Attachments.Items) AnnounceRemoval(Notice, *a);
  Notice->MessageRemoved(Message);
}

void AnnounceRemoval(TForumRemovalNotice* Notice, TForumClientConversation& Conversation) {
  if (!Notice) return;
  if (Conversation.Pending)
    for (auto& m : Conversation.Pending->Items) AnnounceRemoval(Notice, *m);
  for (auto& m : Conversation.Messages.Items) AnnounceRemoval(Notice, *m);
  Notice->ConversationRemoved(Conversation);
}

// ---- Names and types ----

std::u16string AttachmentTypeCaption(int32_t Type) {
  const TTypeRow* row = FindType(Type);
  return row ? row->Caption : u"Unknown";
}

std::u16string AttachmentTypeExtension(int32_t Type) {
  const TTypeRow* row = FindType(Type);
  return row ? row->Extension : u"";
}

// Expects the extension with its dot, in either case: ".TXT" gives 1, while "txt" matches no row
// and gives 0. Rows with an empty Selects are passed over.
int32_t AttachmentTypeOfExtension(std::u16string_view Extension) {
  if (Extension.empty()) return 0;
  const std::u16string lower = plat::LowerCaseAscii(Extension);
  for (const TTypeRow& row : kTypes)
    if (*row.Selects && lower == row.Selects) return row.Code;
  return 0;
}

// Drops the forbidden characters without a substitute, so "a:b.txt" becomes "ab.txt". The result
// can be empty and may still hold control characters or leading dots; ForumSafeLeafName deals with
// those.
std::u16string ForumSafeFileName(std::u16string_view Name) {
  std::u16string out;
  out.reserve(Name.size());
  for (char16_t c : Name)
    if (!IsForbiddenNameChar(c)) out += c;
  return out;
}

bool IsLaunchableExtension(std::u16string_view Extension) {
  const std::u16string lower = plat::LowerCaseAscii(Extension);
  return std::any_of(std::begin(kLaunchable), std::end(kLaunchable), [&](const char16_t* e) { return lower == e; });
}

namespace {

// Base and extension ("" or ".ext") of a leaf name.
void SplitLeaf(const std::u16string& Leaf, std::u16string& Base, std::u16string& Ext) {
  const size_t dot = Leaf.rfind(u'.');
  // A dot in first place starts a hidden name and not an extension: ".profile" is all base.
  // Otherwise the last dot decides, so "a.tar.gz" gives "a.tar" and ".gz".
  if (dot == std::u16string::npos || dot == 0) {
    Base = Leaf, Ext.clear();
  } else {
    Base = Leaf.substr(0, dot), Ext = Leaf.substr(dot);
  }
}

// Cuts Text to at most Limit UTF-16 units without splitting a surrogate pair.
std::u16string CutUnits(std::u16string Text, size_t Limit) {
  if (Text.size() <= Limit) return Text;
  size_t n = Limit;
  // When the last unit kept would be a high surrogate, its partner lies beyond the cut, so it is
  // dropped too and the result is one unit shorter than Limit.
  if (n > 0 && Text[n - 1] >= 0xD800 && Text[n - 1] < 0xDC00) --n;
  Text.resize(n);
  return Text;
}

}  // namespace

// Reduces a name to one harmless path component. The folder part is cut off first, because
// ForumSafeFileName removes the separators and would glue the folders to the name. For example
// "x/.. a?.txt." becomes "a.txt". The result is empty when only dots, spaces and dropped
// characters were there, and callers must allow for that.
std::u16string ForumSafeLeafName(std::u16string_view Name) {
  const size_t slash = Name.find_last_of(u"/\\");
  if (slash != std::u16string_view::npos) Name.remove_prefix(slash + 1);
  std::u16string clean;
  for (char16_t c : ForumSafeFileName(Name))
    if (c >= 0x20 && c != 0x7F) clean += c;
  const size_t start = clean.find_first_not_of(u". ");
  if (start == std::u16string::npos) return {};
  clean.erase(0, start);
  while (!clean.empty() && (clean.back() == u' ' || clean.back() == u'.')) clean.pop_back();
  std::u16string base, ext;
  SplitLeaf(clean, base, ext);
  // An overlong extension is dropped whole, since a shortened one could name another file type.
  // The base is cut on its own, so that the extension survives a long name.
  if (ext.size() > kMaxAttachmentExtChars) ext.clear();
  return CutUnits(base, kMaxAttachmentBaseChars) + ext;
}

// ---- Ranges and relists ----

void TForumClientRange::ReadFrom(TForumData& Data) {
  Data.NeedLines(2);
  From = Data.ReadInteger();
  To = Data.ReadInteger();
}

// Writes the two ends in the order ReadFrom takes them. Since is not written, so a range that is
// read back has lost its relist date.
void TForumClientRange::WriteTo(TForumData& Data) const {
  Data.WriteInteger(From);
  Data.WriteInteger(To);
}

// Folds the second pair into the first. When the first is valid it keeps its date and takes the
// higher id: (40000, 10) with (40010, 25) gives (40000, 25). Otherwise a valid second pair
// replaces it. The second pair is emptied in each case, so another call changes nothing.
void TForumClientRelist::Commit() {
  if (DateA > kRelistDateValid && IdA > 0) {
    IdA = std::max(IdA, IdB);
  } else if (DateB > kRelistDateValid && IdB > 0) {
    DateA = DateB;
    IdA = IdB;
  }
  DateB = 0;
  IdB = 0;
}

void TForumClientRelist::ReadFrom(TForumData& Data) {
  Data.NeedLines(2);
  DateA = Data.ReadDateTime();
  IdA = Data.ReadInteger();
  DateB = 0;
  IdB = 0;
}

void TForumClientRelist::WriteTo(TForumData& Data) const {
  // Commits a copy, so that saving leaves both pairs of the live object as they are. A pair that
  // is not valid goes out as two zeros.
  TForumClientRelist committed = *this;
  committed.Commit();
  const bool valid = committed.DateA > kRelistDateValid && committed.IdA > 0;
  Data.WriteDateTime(valid ? committed.DateA : 0);
  Data.WriteInteger(valid ? committed.IdA : 0);
}

// Back to knowing nothing: a single range over all ids from 0 up is left to be listed, and no date
// limits it.
void TForumListingTracker::Reset() {
  Ranges.Items.clear();
  Ranges.Items.push_back(std::make_unique<TForumClientRange>(0, kForumOpenEnd));
  Relist = {};
  HighestId = 0;
  RoundDate = 0;
  KnownSince = 0;
}

// Keeps the earliest reply date of the round, with 0 standing for none yet. Changes made after
// that moment may have been missed by the first reply, so a later date would promise too much.
void TForumListingTracker::Listed(TDateTime Date) {
  if (Date > 0 && (RoundDate == 0 || Date < RoundDate)) RoundDate = Date;
}

// The date vouched for by a complete round goes before the stored relist date. 0 means there is no
// date to ask from, and OpenRelistRange then does nothing.
TDateTime TForumListingTracker::RelistSince() const {
  if (KnownSince > 0) return KnownSince;
  return Relist.DateA > kRelistDateValid && Relist.IdA > 0 ? Relist.DateA : 0;
}

// Adds a range that asks only for changes since the known date, covering the ids below everything
// still waiting to be listed in full. With NextId 101 and a waiting range 40 to 60, it runs from 0
// to 39. If a waiting range begins at 0 the end becomes -1 and no range is added.
void TForumListingTracker::OpenRelistRange(int32_t NextId) {
  const TDateTime since = RelistSince();
  if (since <= 0) return;
  int32_t to = NextId - 1;
  for (const auto& r : Ranges.Items) {
    if (r->Since > 0) return;  // the last round's relisting is not done: it asks from an older date already
    to = std::min(to, r->From - 1);
  }
  if (to < 0) return;
  Ranges.Items.push_back(std::make_unique<TForumClientRange>(0, to, since));
}

// The open-ended range stands at the front of the list, which is the only place tested here, so a
// new one has to be inserted there. With one present the call does nothing, even if NextId has
// grown.
void TForumListingTracker::OpenRange(int32_t NextId) {
  if (!Ranges.Items.empty() && Ranges.Items.front()->To == kForumOpenEnd) return;
  Ranges.Items.insert(Ranges.Items.begin(), std::make_unique<TForumClientRange>(NextId, kForumOpenEnd));
}

// ---- Attachments ----

TForumClientAttachment::~TForumClientAttachment() {
  // RemoveFile unlinks a symbolic link itself and never follows it into a folder.
  if (!TempPath.empty()) plat::RemoveFile(TempPath);
}

std::u16string TForumClientAttachment::TypeCaption() const { return AttachmentTypeCaption(Type); }
std::u16string TForumClientAttachment::TypeExtension() const { return AttachmentTypeExtension(Type); }

// The size is tested before the buffer is made, and the members are set only once the file has
// been read, so an exception on the way leaves the attachment as it was.
void TForumClientAttachment::LoadFromFile(const std::u16string& Path) {
  TFileStream file(Path, TFileStream::fmOpenRead);
  const int64_t size = file.Size();
  if (size > kMaxAttachmentContent)
    throw EForumError(u"The file is too large to attach: " + plat::ExtractFileName(Path));
  auto content = std::make_unique<TMemoryStream>();
  content->Bytes().resize(static_cast<size_t>(size));
  file.ReadBuffer(content->Bytes().data(), size);
  FileName = plat::ExtractFileName(Path);
  Content = std::move(content);
  Size = static_cast<int32_t>(size);
  Type = AttachmentTypeOfExtension(plat::ExtractFileExt(FileName));
  Description.clear();
}

// Takes ownership of Stream; a null one leaves the attachment without content and with size 0.
// Type has to be set before TypeExtension is asked for below.
void TForumClientAttachment::SetFromStream(std::unique_ptr<TMemoryStream> Stream, const std::u16string& Name,
                                           const std::u16string& Description_, int32_t Type_) {
  Content = std::move(Stream);
  Size = Content ? static_cast<int32_t>(std::min<int64_t>(Content->Size(), INT32_MAX)) : 0;
  Type = Type_;
  Description = Description_;
  // An empty name keeps the present FileName. The type's extension is added only to a name that
  // has none: with type 1 "log" becomes "log.txt", while "log.dat" stays.
  if (Name.empty()) return;
  const std::u16string ext = TypeExtension();
  FileName = !plat::ExtractFileExt(Name).empty() || ext.empty() ? Name : Name + u"." + ext;
}

// The stream stays owned by the attachment and is rewound, so each caller reads from the start.
// Null when there is no content; the pointer dies when Content is replaced.
TMemoryStream* TForumClientAttachment::GetContent() {
  ClearTransientState();
  if (Content) Content->SetPosition(0);
  return Content.get();
}

void TForumClientAttachment::SaveToFile(const std::u16string& Path) {
  ClearTransientState();
  plat::WriteFileAtomically(Path, Content ? std::string_view(Content->Bytes()) : std::string_view());
}

// The first call creates a new file in Folder and remembers it in TempPath; later calls rewrite
// that file and ignore Folder. The destructor removes it. A program or launcher is written but not
// passed to Open: the first call then throws, while a later one just returns.
void TForumClientAttachment::OpenInTempFolder(const std::u16string& Folder,
                                              const std::function<void(const std::u16string&)>& Open) {
  ClearTransientState();
  const std::string_view bytes = Content ? std::string_view(Content->Bytes()) : std::string_view();
  if (!TempPath.empty()) {
    // Opened before: the same file gets the content again. Failures are ignored here, as the user already has
    // the file open.
    try {
      plat::WriteFileAtomically(TempPath, bytes, plat::TLinkAtName::Replace);
      if (Open && !IsLaunchableExtension(plat::ExtractFileExt(TempPath)) &&
          !LooksLaunchable(Content ? Content->Bytes() : ""))
        Open(TempPath);
    } catch (const Exception&) {
      // The user has the earlier copy open already (see above).
    }
    return;
  }
  const std::u16string typeExt = TypeExtension().empty() ? u"" : u"." + TypeExtension();
  // The name is cleaned before it is joined to the folder, so it cannot lead out of it. Missing
  // parts are filled in: for id 17 and type 1 an unusable name gives "17.txt".
  std::u16string base, ext;
  SplitLeaf(ForumSafeLeafName(FileName), base, ext);
  if (ext.empty()) ext = typeExt;
  if (base.empty()) base = plat::AsciiToUtf16(std::to_string(Id));
  const std::u16string folder = plat::IncludeTrailingPathDelimiter(Folder);
  std::u16string path = folder + base + ext;
  // Exclusive creation: a name that exists (ours from before, or anybody's) is never written through.
  for (int k = 2;; ++k) {
    // Each taken name leads to the next number, so after "report.txt" come "report[2].txt" and
    // "report[3].txt". Other failures leave the loop at once, and past 10000 the taken name itself
    // is reported.
    try {
      plat::CreateNewFileExclusively(path, bytes);
      break;
    } catch (const plat::ETempNameTaken&) {
      if (k > 10000) throw;
      path = folder + base + u"[" + plat::AsciiToUtf16(std::to_string(k)) + u"]" + ext;
    }
  }
  // Set before the check below can throw, so the destructor removes the saved copy of a refused
  // attachment as well.
  TempPath = path;
  if (IsLaunchableExtension(ext) || LooksLaunchable(std::string(bytes)))
    throw EForumError(u"The attachment " + plat::ExtractFileName(path) +
                      u" is a program or a launcher and was not opened.  It was saved as " + path + u".");
  if (Open) Open(path);
}

// Size is the length of the raw content, StoredSize the packed length or 0 when the bytes go out
// as they are. 1000 bytes that pack to 400 are sent with 1000, 400 and the letter z; if they
// packed to 1003, the raw bytes would be sent with StoredSize 0.
void TForumClientAttachment::PrepareUpload(TForumDataStrings& Carrier) {
  const std::string raw = Content ? Content->Bytes() : std::string();
  Size = static_cast<int32_t>(raw.size());
  std::string send = raw;
  StoredSize = 0;
  Compression = kStateNone;
  // Screen shots are PNG, which is already deflated, so packing them again would gain next to
  // nothing. Empty content is not packed either.
  if (Type != kTypeScreenShot && !raw.empty()) {
    uLongf bound = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(bound, '\0');
    // bound goes in as the room available and comes back as the packed length, hence the
    // comparison and the resize with it.
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &bound, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 9) == Z_OK &&
        bound < raw.size()) {
      packed.resize(bound);
      send = std::move(packed);
      StoredSize = static_cast<int32_t>(send.size());
      Compression = u'z';
    }
  }
  // The fields are written only after the compression is settled, since they have to describe the
  // bytes attached in the next line.
  TForumAttachment::WriteTo(Carrier);
  Carrier.SetAttachment(std::make_unique<TMemoryStream>(std::move(send)));
}

// Size and Compression must already hold what the server said about this attachment, because they
// decide how the bytes are read. Content is replaced only at the end, so damaged data leaves the
// earlier content in place.
void TForumClientAttachment::TakeDownload(TForumDataStrings& Carrier) {
  Carrier.CheckAttachment();
  std::unique_ptr<TMemoryStream> stream = Carrier.TakeAttachment();
  if (Compression != u'z') {
    stream->SetPosition(0);
    Content = std::move(stream);
    return;
  }
  // The size comes from the server: refuse what no attachment can be before making room for it.
  if (Size < 0 || Size > kMaxAttachmentContent) throw EForumError(u"The attachment's size is damaged.");
  std::string out(static_cast<size_t>(Size), '\0');
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw EForumError(u"The attachment could not be decompressed.");
  z.next_in = reinterpret_cast<Bytef*>(stream->Bytes().data());
  z.avail_in = static_cast<uInt>(stream->Bytes().size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // An attachment of size 0 is not inflated at all, as there is no room to inflate into; got is
  // then 0 and agrees with it.
  const int rc = out.empty() ? Z_OK : inflate(&z, Z_FINISH);
  const char* words = z.msg;
  // Room left over means the data ended early: with Size 1000 and 200 bytes unused, got is 800 and
  // the download is refused. This and the message are picked up before inflateEnd releases the
  // stream.
  const size_t got = out.size() - z.avail_out;
  inflateEnd(&z);
  // Exactly Size bytes are taken; more output than that is never produced (the output room is the limit).
  if ((rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR) || got != out.size())
    throw EForumError(u"The attachment is damaged (" +
                      plat::AsciiToUtf16(words ? words : "the compressed data ends early") + u").");
  Content = std::make_unique<TMemoryStream>(std::move(out));
}

// The state is worked out first, because the assignment overwrites State. Only the
// TForumAttachment part is replaced, so what the client class adds to it is kept.
void TForumClientAttachment::Merge(const TForumAttachment& Incoming) {
  const char16_t state = MergeState(State, Incoming.State);
  static_cast<TForumAttachment&>(*this) = Incoming;
  State = state;
}

void TForumClientAttachment::ReadFrom(TForumData& Data) {
  TForumAttachment::ReadFrom(Data);
  // Content is in the store only for attachments with Id 0, which is how WriteTo writes them. The
  // base class has just read Size, and ReadBytes needs it.
  if (TForumStoreData* store = AsStore(Data); store && Id == 0) {
    Content = std::make_unique<TMemoryStream>(store->ReadBytes(Size));
  }
}

void TForumClientAttachment::WriteTo(TForumData& Data) const {
  TForumAttachment::WriteTo(Data);
  if (TForumStoreData* store = AsStore(Data); store && Id == 0) {
    const std::string_view bytes = Content ? std::string_view(Content->Bytes()) : std::string_view();
    // Cut to Size, as that is the number of bytes ReadFrom will ask for; a negative Size counts as
    // 0.
    store->WriteBytes(bytes.substr(0, static_cast<size_t>(std::max(Size, 0))));
  }
}

// ---- Messages ----

TForumList<TForumClientAttachment>& TForumClientMessage::PendingAttachments() {
  // The list is made on first use, so a null Pending means there was nothing pending. The const
  // methods test for null and do not call this.
  if (!Pending) Pending = std::make_unique<TForumList<TForumClientAttachment>>();
  return *Pending;
}

bool TForumClientMessage::Contains(const TForumClientAttachment& Attachment) const {
  return Holds(Attachments.Items, Attachment) || (Pending && Holds(Pending->Items, Attachment));
}

TForumClientAttachment* TForumClientMessage::FindAttachment(int32_t Id_) const {
  for (const auto& a : Attachments.Items)
    if (a->Id == Id_) return a.get();
  return nullptr;
}

// The reference is taken before the pointer moves into the list. It stays valid when the list
// grows, since only the pointers are moved and not the attachment.
TForumClientAttachment& TForumClientMessage::NewDraftAttachment(TForumClientAttachment** Current) {
  auto a = std::make_unique<TForumClientAttachment>();
  a->State = kStateEditing;
  a->MessageId = Id;
  a->ConversationId = ConversationId;
  a->GroupId = GroupId;
  TForumClientAttachment& ref = *a;
  PendingAttachments().Items.push_back(std::move(a));
  if (Current) *Current = &ref;
  return ref;
}

// Moves a pending attachment among the published ones. InsertById places it by its Id, so that has
// to be final before the call. An attachment that is not pending is left alone.
void TForumClientMessage::PublishAttachment(TForumClientAttachment& Attachment) {
  if (!Pending) return;
  std::unique_ptr<TForumClientAttachment> owned = Detach(Pending->Items, Attachment);
  if (!owned) return;
  owned->State = kStateNone;
  InsertById(Attachments.Items, std::move(owned));
}

// The notice comes first, while the object still exists. Detach's result is dropped, which
// destroys the attachment, so the caller's reference must not be used after a true result.
bool TForumClientMessage::RemoveAttachment(TForumClientAttachment& Attachment, TForumRemovalNotice* Notice) {
  if (!Contains(Attachment)) return false;
  AnnounceRemoval(Notice, Attachment);
  if (!Detach(Attachments.Items, Attachment) && Pending) Detach(Pending->Items, Attachment);
  return true;
}

// Moving leaves null pointers behind in From's lists, so they are cleared at once. A pending list
// is made here only if From has pending attachments to hand over.
void TForumClientMessage::MoveAttachmentsFrom(TForumClientMessage& From) {
  for (auto& a : From.Attachments.Items) Attachments.Items.push_back(std::move(a));
  From.Attachments.Items.clear();
  if (From.Pending) {
    for (auto& a : From.Pending->Items) PendingAttachments().Items.push_back(std::move(a));
    From.Pending->Items.clear();
  }
}

// Pending attachments are not marked: they keep their editing state.
void TForumClientMessage::Mark(char16_t Letter) {
  State = Letter;
  for (auto& a : Attachments.Items) a->State = Letter;
}

// Only new and updated are cleared, so reading a message does not undo an archived, deleted or
// editing mark.
void TForumClientMessage::MarkRead() {
  auto clear = [](char16_t& s) {
    if (s == kStateNew || s == kStateUpdated) s = kStateNone;
  };
  clear(State);
  for (auto& a : Attachments.Items) clear(a->State);
}

void TForumClientMessage::Merge(const TForumMessage& Incoming) {
  const char16_t state = MergeState(State, Incoming.State);
  Assign(Incoming);
  State = state;
}

// Drafts and replies match whatever the filter, so work in progress does not vanish from a
// filtered view.
bool TForumClientMessage::Matches(std::u16string_view Filter) const {
  return State == kStateEditing || State == kStateReply || HasText(Summary, Filter) || HasText(Author, Filter) ||
         HasText(Body, Filter);
}

void TForumClientMessage::ReadFrom(TForumData& Data) {
  TForumMessage::ReadFrom(Data);
  if (!AsStore(Data)) return;
  Attachments.ReadFrom(Data);
  TForumList<TForumClientAttachment> pending;
  pending.ReadFrom(Data);
  // An empty list is not kept, so Pending stays null as it was before saving.
  if (pending.Count() > 0) PendingAttachments().Items = std::move(pending.Items);
}

void TForumClientMessage::WriteTo(TForumData& Data) const {
  TForumMessage::WriteTo(Data);
  if (!AsStore(Data)) return;
  Attachments.WriteTo(Data);
  if (Pending) {
    Pending->WriteTo(Data);
  } else {
    // A null list is written as a count of 0, because ReadFrom reads a list here in each case.
    Data.WriteInteger(0);
  }
}

// ---- Conversations ----

TForumMessageList<TForumClientMessage>& TForumClientConversation::PendingMessages() {
  if (!Pending) Pending = std::make_unique<TForumMessageList<TForumClientMessage>>();
  return *Pending;
}

TForumClientMessage* TForumClientConversation::FindMessage(int32_t Id_) const {
  for (const auto& m : Messages.Items)
    if (m->Id == Id_) return m.get();
  return nullptr;
}

bool TForumClientConversation::ContainsPending(const TForumClientMessage& Message) const {
  return Pending && Holds(Pending->Items, Message);
}

// Puts a new draft in front of the pending messages and points the context at it. The current
// attachment is cleared first, as it belonged to the message edited before.
TForumClientMessage& TForumClientConversation::NewDraftMessage(const TForumDraftContext& Context) {
  if (Context.CurrentAttachment) *Context.CurrentAttachment = nullptr;
  auto m = std::make_unique<TForumClientMessage>();
  m->Id = 0;
  m->ConversationId = Id;
  m->GroupId = GroupId;
  m->Author = Context.UserName;
  m->Own = true;
  m->AuthorNumber = Context.UserNumber;
  // The offset is added to the local clock to give the time the context works with.
  m->Posted = plat::Now() + Context.ClockOffset;
  m->Edited = m->Posted;
  if (Started == 0) Started = LastPost = m->Posted;
  m->State = kStateEditing;
  m->HasBody = true;
  // Must come before the count goes up: with MessageCount 0 this is the opening message and the
  // conversation is being edited, with 1 or more it is a reply.
  State = MessageCount > 0 ? kStateReply : kStateEditing;
  ++MessageCount;
  TForumClientMessage& ref = *m;
  auto& pending = PendingMessages().Items;
  pending.insert(pending.begin(), std::move(m));
  if (Context.CurrentMessage) *Context.CurrentMessage = &ref;
  return ref;
}

// The copy carries the Id of the posted message, which is how CancelPending finds that message
// again. Attachments are moved and not copied, so the posted message has none while the copy
// exists.
TForumClientMessage& TForumClientConversation::NewEditCopy(TForumClientMessage& Posted,
                                                           const TForumDraftContext& Context) {
  auto m = std::make_unique<TForumClientMessage>();
  m->Id = Posted.Id;
  m->ConversationId = Posted.ConversationId;
  m->GroupId = Posted.GroupId;
  m->Merge(Posted);
  // Time and state are set after Merge, which would overwrite them with those of the posted
  // message.
  m->Posted = plat::Now() + Context.ClockOffset;
  m->State = kStateEditing;
  m->MoveAttachmentsFrom(Posted);
  TForumClientMessage& ref = *m;
  auto& pending = PendingMessages().Items;
  pending.insert(pending.begin(), std::move(m));
  return ref;
}

void TForumClientConversation::CancelPending(TForumClientMessage& Message, TForumRemovalNotice* Notice) {
  if (!ContainsPending(Message)) return;
  // An Id above 0 marks an edit copy; new drafts have Id 0. The attachments go back before the
  // announcement, otherwise they would be reported as removed and destroyed with the copy.
  if (TForumClientMessage* posted = FindMessage(Message.Id); posted && Message.Id > 0) {
    // An edit copy gives the attachments it took back to the posted message.
    for (auto& a : Message.Attachments.Items) posted->Attachments.Items.push_back(std::move(a));
    Message.Attachments.Items.clear();
  }
  AnnounceRemoval(Notice, Message);
  Detach(Pending->Items, Message);
  --MessageCount;
  if (!HasPending()) State = kStateNone;
}

// Ownership moves from the pending list to the posted one, at the place given by Id. The
// conversation stays in reply state while other messages are pending.
void TForumClientConversation::PublishPending(TForumClientMessage& Message) {
  if (!Pending) return;
  std::unique_ptr<TForumClientMessage> owned = Detach(Pending->Items, Message);
  if (!owned) return;
  owned->State = kStateNone;
  InsertById(Messages.Items, std::move(owned));
  State = HasPending() ? kStateReply : kStateNone;
}

// Message takes the place of the posted message with OldId. The list runs from the highest id
// down, so the search from the back meets the low ids first and can stop at one above OldId: for
// 9, 7, 4 and OldId 7 it looks at 4, then erases 7. Message itself is spared by the address test.
void TForumClientConversation::ReplacePosted(TForumClientMessage& Message, int32_t OldId, TForumRemovalNotice* Notice) {
  auto& items = Messages.Items;
  for (size_t i = items.size(); i-- > 0;) {
    if (items[i]->Id > OldId) break;
    if (items[i]->Id == OldId && items[i].get() != &Message) {
      AnnounceRemoval(Notice, *items[i]);
      items.erase(items.begin() + static_cast<ptrdiff_t>(i));
      break;
    }
  }
  PublishPending(Message);
}

// Reads the whole reply before a conversation is touched, so a reply that breaks off leaves the
// local copy unchanged.
TForumMessageListReply ReadMessageList(TForumData& Carrier) {
  TForumMessageListReply reply;
  Carrier.NeedLines(2);
  reply.ListedAt = Carrier.ReadDateTime();
  const int32_t count = ReadForumCount(Carrier);
  // The count comes from the server: room grows with the messages actually read.
  for (int32_t n = 0; n < count; ++n) {
    reply.Messages.push_back(CreateFrom<TForumClientMessage>(Carrier));
    reply.Messages.back()->ReadBody(Carrier);
  }
  // The merge walks ids from the highest down. The order comes from the server, so it is made so here, and an id
  // listed twice counts once (the first time): otherwise a list in another order would remove and add again the
  // very messages the copy holds, and a repeated id would stand twice.
  auto& m = reply.Messages;
  std::stable_sort(m.begin(), m.end(), [](const auto& a, const auto& b) { return a->Id > b->Id; });
  m.erase(std::unique(m.begin(), m.end(), [](const auto& a, const auto& b) { return a->Id == b->Id; }), m.end());
  return reply;
}

void TForumClientConversation::MergeMessageList(TForumData& Carrier, TForumRemovalNotice* Notice) {
  MergeMessageList(ReadMessageList(Carrier), Notice);
}

// Walks two lists sorted by falling id in step; Reply has to be in that order. The reply is the
// full list, so a local message it lacks is removed. With 9, 7, 4 here and 9, 8, 4 coming, 9 is
// merged, 8 inserted, 7 removed and 4 merged.
void TForumClientConversation::MergeMessageList(TForumMessageListReply Reply, TForumRemovalNotice* Notice) {
  ListedAt = Reply.ListedAt;
  auto& items = Messages.Items;
  size_t i = 0;
  auto removeAt = [&](size_t at) {
    AnnounceRemoval(Notice, *items[at]);
    items.erase(items.begin() + static_cast<ptrdiff_t>(at));
  };
  for (auto& incoming : Reply.Messages) {
    while (i < items.size() && items[i]->Id > incoming->Id) removeAt(i);
    const bool same = i < items.size() && items[i]->Id == incoming->Id;
    // After a removal i already stands on the next message, so it is not advanced.
    if (incoming->State == kStateDeleted) {
      if (same) removeAt(i);
      continue;
    }
    if (same) {
      items[i]->Merge(*incoming);
    } else {
      // Unknown here until now, so it counts as new whatever state the server sent.
      incoming->State = kStateNew;
      items.insert(items.begin() + static_cast<ptrdiff_t>(i), std::move(incoming));
    }
    ++i;
  }
  while (i < items.size()) removeAt(i);
}

void TForumClientConversation::Merge(const TForumConversation& Incoming) {
  char16_t state = MergeState(State, Incoming.State);
  // A later last post marks the conversation as updated even when the server sends no state. This
  // has to be decided before the assignment below replaces LastPost. Placeholders are left out, as
  // MergeState turns them into new.
  if (Incoming.State == kStateNone && State != kStatePlaceholder && Incoming.LastPost > LastPost) state = kStateUpdated;
  const int32_t group = GroupId;
  static_cast<TForumConversation&>(*this) = Incoming;
  // The group is put back because the conversation stays in the forum that holds it, whatever the
  // incoming data says.
  GroupId = group;
  State = state;
}

bool TForumClientConversation::RemoveMessage(TForumClientMessage& Message, TForumRemovalNotice* Notice) {
  if (!Holds(Messages.Items, Message)) return false;
  AnnounceRemoval(Notice, Message);
  Detach(Messages.Items, Message);
  return true;
}

// Any letter but kStateArchived marks the messages as deleted. Pending messages are not touched.
void TForumClientConversation::Mark(char16_t Letter) {
  State = Letter;
  for (auto& m : Messages.Items) Letter == kStateArchived ? m->MarkArchived() : m->MarkDeleted();
}

void TForumClientConversation::MarkRead() {
  if (State == kStateNew || State == kStateUpdated) State = kStateNone;
  for (auto& m : Messages.Items) m->MarkRead();
}

bool TForumClientConversation::HasOthers() const {
  return std::any_of(Messages.Items.begin(), Messages.Items.end(),
                     [](const auto& m) { return !m->Own && m->State != kStateDeleted; });
}

int32_t TForumClientConversation::OwnCount() const {
  return static_cast<int32_t>(std::count_if(Messages.Items.begin(), Messages.Items.end(),
                                            [](const auto& m) { return m->Own && m->State != kStateDeleted; }));
}

bool TForumClientConversation::MatchesItself(std::u16string_view Filter) const {
  return State == kStateEditing || State == kStateReply || HasText(Subject, Filter);
}

// Filter must be in lower case, as for HasText. One matching message, posted or pending, is enough
// to keep the conversation.
bool TForumClientConversation::Matches(std::u16string_view Filter) const {
  if (MatchesItself(Filter)) return true;
  auto any = [&](const auto& list) {
    return std::any_of(list.begin(), list.end(), [&](const auto& m) { return m->Matches(Filter); });
  };
  return any(Messages.Items) || (Pending && any(Pending->Items));
}

// From a store the posted messages, the pending ones and the listing date follow, in the order
// WriteTo puts them. Other sources carry the base fields alone, and the method then leaves the
// messages as they are.
void TForumClientConversation::ReadFrom(TForumData& Data) {
  TForumConversation::ReadFrom(Data);
  if (!AsStore(Data)) return;
  Messages.ReadFrom(Data);
  TForumMessageList<TForumClientMessage> pending;
  pending.ReadFrom(Data);
  if (pending.Count() > 0) PendingMessages().Items = std::move(pending.Items);
  ListedAt = Data.ReadDateTime();
}

void TForumClientConversation::WriteTo(TForumData& Data) const {
  TForumConversation::WriteTo(Data);
  if (!AsStore(Data)) return;
  Messages.WriteTo(Data);
  if (Pending) {
    Pending->WriteTo(Data);
  } else {
    Data.WriteInteger(0);
  }
  Data.WriteDateTime(ListedAt);
}

// ---- Forums ----

TForumClientConversation* TForumClientGroup::FindConversation(int32_t Id_) const {
  for (const auto& c : Conversations.Items)
    if (c->Id == Id_) return c.get();
  return nullptr;
}

// The list has its newest conversation in front, so searching from the back finds the older one
// when two share a link name. Sticky states are skipped, and case does not matter.
TForumClientConversation* TForumClientGroup::FindConversationByLink(std::u16string_view LinkName) const {
  const std::u16string wanted = UnicodeLowerCase(LinkName);
  for (size_t i = Conversations.Items.size(); i-- > 0;) {
    const auto& c = Conversations.Items[i];
    if (!IsStickyState(c->State) && UnicodeLowerCase(c->LinkName) == wanted) return c.get();
  }
  return nullptr;
}

bool TForumClientGroup::IsDraft(const TForumClientConversation& Conversation) const {
  return Holds(Drafts.Items, Conversation);
}

TForumClientConversation& TForumClientGroup::NewDraftConversation(const TForumDraftContext& Context) {
  auto c = std::make_unique<TForumClientConversation>();
  c->Id = 0;
  c->GroupId = Id;
  c->State = kStatePlaceholder;
  // This replaces the placeholder state set above and may point the context at the new message.
  // That pointer stays good when the conversation moves into Drafts.
  c->NewDraftMessage(Context);
  TForumClientConversation& ref = *c;
  Drafts.Items.insert(Drafts.Items.begin(), std::move(c));
  if (Context.CurrentConversation) *Context.CurrentConversation = &ref;
  return ref;
}

// The conversation joins the posted ones by its Id, which must therefore be set already. The
// reference remains usable after the move, since only the owning pointer changed lists. Without a
// matching draft Message is not published either.
void TForumClientGroup::PublishDraft(TForumClientConversation& Conversation, TForumClientMessage& Message) {
  std::unique_ptr<TForumClientConversation> owned = Detach(Drafts.Items, Conversation);
  if (!owned) return;
  InsertById(Conversations.Items, std::move(owned));
  Conversation.PublishPending(Message);
}

bool TForumClientGroup::RemoveConversation(TForumClientConversation& Conversation, TForumRemovalNotice* Notice) {
  const bool posted = Holds(Conversations.Items, Conversation);
  if (!posted && !IsDraft(Conversation)) return false;
  // Announced while still in its list; the next line destroys the conversation, so the reference
  // is dead after a true result.
  AnnounceRemoval(Notice, Conversation);
  Detach(posted ? Conversations.Items : Drafts.Items, Conversation);
  return true;
}

void TForumClientGroup::ResetTrackers() {
  ConversationTracker.Reset();
  MessageTracker.Reset();
  AttachmentTracker.Reset();
}

// Makes sure each tracker has an open range above the highest id known. Conversations take that id
// from the front of their list, the other two from HighestId. With 120 as the newest conversation
// the range starts at 121, and with none at 0.
void TForumClientGroup::OpenRanges() {
  const int32_t newest = Conversations.Items.empty() ? -1 : Conversations.Items.front()->Id;
  ConversationTracker.OpenRange(newest < 0 ? 0 : newest + 1);
  MessageTracker.OpenRange(MessageTracker.HighestId + 1);
  AttachmentTracker.OpenRange(AttachmentTracker.HighestId + 1);
  for (TForumListingTracker* t : {&ConversationTracker, &MessageTracker, &AttachmentTracker}) t->Relist.Commit();
}

void TForumClientGroup::StartListingRound() {
  ListingStarted = true;
  // A round that listed every range vouches for the changes up to its earliest reply.
  for (TForumListingTracker* t : {&ConversationTracker, &MessageTracker, &AttachmentTracker}) {
    // Has to come before OpenRanges, which leaves no tracker without a range. An empty list means
    // the last round finished, so its earliest date becomes the one to ask from, and RoundDate
    // starts afresh.
    if (t->Ranges.Items.empty() && t->RoundDate > 0) {
      t->KnownSince = t->RoundDate;
      t->RoundDate = 0;
    }
  }
  const int32_t newest = Conversations.Items.empty() ? -1 : Conversations.Items.front()->Id;
  // An empty list makes this 0, the range would end at -1, and so none is opened.
  ConversationTracker.OpenRelistRange(newest + 1);
  MessageTracker.OpenRelistRange(MessageTracker.HighestId + 1);
  AttachmentTracker.OpenRelistRange(AttachmentTracker.HighestId + 1);
  OpenRanges();
}

void TForumClientGroup::ReadFrom(TForumData& Data) {
  TForumGroup::ReadFrom(Data);
  // Data that is not a store ends here with full ranges, so everything in the group will be
  // listed.
  ResetTrackers();
  TForumStoreData* store = AsStore(Data);
  if (!store) return;
  Conversations.ReadFrom(Data);
  for (TForumListingTracker* t : {&ConversationTracker, &MessageTracker, &AttachmentTracker}) {
    // Drops the full range ResetTrackers put in, so that the stored ranges take its place.
    t->Ranges.Items.clear();
    t->Ranges.ReadFrom(Data);
    t->Relist.ReadFrom(Data);
    // The conversation tracker has no stored id, as OpenRanges takes it from the list.
    if (t != &ConversationTracker) t->HighestId = Data.ReadInteger();
  }
  Drafts.ReadFrom(Data);
  OpenRanges();
  // Whatever the stored ranges say, the ids above the last relisting are listed again.
  for (TForumListingTracker* t : {&ConversationTracker, &MessageTracker, &AttachmentTracker}) {
    // Front() is valid because OpenRanges has just run. With a first range from 500 and a relist
    // id of 450 the range is widened to start at 451; one that starts lower already is left alone.
    if (t->Relist.IdA > 0 && t->Relist.IdA < kForumOpenEnd) {
      TForumClientRange& first = *t->Ranges.Items.front();
      first.From = std::min(first.From, t->Relist.IdA + 1);
    }
  }
}

// The order must match ReadFrom line for line. KnownSince and RoundDate are not written, so after
// loading RelistSince goes by the stored relist date.
void TForumClientGroup::WriteTo(TForumData& Data) const {
  TForumGroup::WriteTo(Data);
  if (!AsStore(Data)) return;
  Conversations.WriteTo(Data);
  for (const TForumListingTracker* t : {&ConversationTracker, &MessageTracker, &AttachmentTracker}) {
    t->Ranges.WriteTo(Data);
    t->Relist.WriteTo(Data);
    if (t != &ConversationTracker) Data.WriteInteger(t->HighestId);
  }
  Drafts.WriteTo(Data);
}

}  // namespace forum
