// Clips and clip collections as the clipboard tool keeps them: clips of text, rectangular text, bytes, a
// before/after pair or web text; folders of them, folders filled from or published as news feeds, recycled clips,
// and the collection itself with its parameter histories.
//
// Items live in doubly linked lists owned by their folder. Every item has a serial number (Id) from one
// process-wide counter; copies either take a new number or keep the original's. A folder knows the oldest and
// newest clip date below it and keeps both current as items come, go and change their date.
//
// Two stored forms exist: the XML documents "clip" and "collection" (read and written, byte for byte the way the
// tool writes them) and an older binary collection form (read only). Collections arrive from other programs
// through the clipboard and drag and drop, so both readers treat their input as hostile: folder nesting is read
// with an explicit stack and bounded by MaxDepth, every count in the binary form is checked against the bytes
// that are left before anything is allocated, and an unknown item type stops the reading with an error.
//
// A feed writer carries an FTP login and password. They are kept only so that a collection read from the tool
// goes back to it unchanged; this program never creates them, shows them, logs them or puts them into any text
// rendering of a clip or collection.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "platform/strings.h"

class TVQXMLWriter;
class TVQXMLReader;
class TVQEditorData;

namespace edsvc {

// The namespace address written as "xmlns:omb" on the root element "omb:ombrel".
inline constexpr std::string_view kOmbrelNamespaceURL = "urn:velmora:ombrel:2.0";
// The root's "version", written and (when reading strictly) required.
inline constexpr std::string_view kOmbrelVersion = "2.0";
// The first seven bytes of a collection in the binary form.
inline constexpr std::string_view kOmbrelBinarySignature = "OmbColl";

// Folder nesting that the readers accept before they give up; readers copy it into their MaxDepth.
constexpr int32_t kClipMaxFolderDepth = 256;
// Captions: texts longer than kClipCaptionLength characters are cut to kClipCaptionLength - 3 and "..."; a binary
// clip shows at most kClipCaptionBytes bytes in hexadecimal.
constexpr size_t kClipCaptionLength = 40;
constexpr size_t kClipCaptionBytes = 20;
// Clip dates at or below this day number (30 December 1900) do not count for a folder's dates.
constexpr TDateTime kClipFirstCountedDate = 365;
// The port a feed writer uses unless told otherwise; it is not written.
constexpr int32_t kDefaultFTPPort = 21;
// The refresh interval (minutes) a feed reader takes when its "userttl" is not a number.
constexpr int32_t kDefaultFeedTTL = 1440;

// Document-level messages (their double spaces are part of them).
inline constexpr std::u16string_view kClipNotACollectionMessage = u"The file is not an Ombrel Collection file";
inline constexpr std::u16string_view kClipNewerVersionMessage =
    u"The Ombrel Collection was created with a more recent version of Ombrel.  Please upgrade your copy of Ombrel.";
inline constexpr std::u16string_view kClipEncryptedMessage =
    u"The Ombrel Collection you are trying to open is encrypted.  Encrypted collections can only be opened by "
    u"Ombrel itself.";

// Raised for a document that is not a collection (or clip) document, is of a newer version or is encrypted.
// Errors inside the elements raise EVQXMLReader.
class EClipFileError : public Exception {
 public:
  using Exception::Exception;
};

// Sort methods; their words are stored ("parent", "none", "a-z", "z-a", "a-z_ombtype", "z-a_ombtype",
// "new-old", "old-new").
enum class TClipSort : uint8_t { Parent, None, AZ, ZA, AZOmbType, ZAOmbType, NewOld, OldNew };
constexpr int kClipSortCount = 8;
// Clip kinds; their words are stored ("text", "rectangular", "binary", "beforeafter", "webtext").
enum class TClipKind : uint8_t { Text, Rectangular, Binary, BeforeAfter, WebText };
constexpr int kClipKindCount = 5;

std::string_view ClipSortWord(TClipSort Sort);
std::string_view ClipKindWord(TClipKind Kind);

class TClipFolder;

// The base of every item.
class TClipItem {
 public:
  virtual ~TClipItem();
  TClipItem(const TClipItem&) = delete;
  TClipItem& operator=(const TClipItem&) = delete;

  TClipItem* Prev() const { return prev_; }
  TClipItem* Next() const { return next_; }
  TClipFolder* Folder() const { return folder_; }
  uint32_t Id() const { return id_; }
  // The next number of the process-wide counter (the first is 256).
  static uint32_t NewId();

  virtual bool IsFolder() const { return false; }
  // Copies the content of Source when it is of a fitting class (see the overrides); not the Id nor the links.
  virtual void Assign(const TClipItem& Source) = 0;
  virtual std::u16string GetCaption() const = 0;
  // An unlinked copy of the same class: with a new Id, or with this Id (a clip then also keeps its Guid).
  // Folders copy their whole content.
  virtual std::unique_ptr<TClipItem> Clone(bool SameId) const = 0;
  // The copy linked into Folder right after Prev (at the head when Prev is null).
  TClipItem* CreateCopy(TClipItem* Prev, TClipFolder& Folder) const;
  TClipItem* CreateCopySameId(TClipItem* Prev, TClipFolder& Folder) const;
  // -1, 0 or 1: where this item sorts against Other under Method.
  int Compare(const TClipItem& Other, TClipSort Method) const;
  // Writes the item's element (a folder's with everything in it).
  virtual void WriteXML(TVQXMLWriter& Writer, bool WithGuid) const = 0;

 protected:
  TClipItem() : id_(NewId()) {}
  explicit TClipItem(uint32_t Id) : id_(Id) {}

 private:
  friend class TClipFolder;
  TClipItem* prev_ = nullptr;
  TClipItem* next_ = nullptr;
  TClipFolder* folder_ = nullptr;
  uint32_t id_;
};

class TClip : public TClipItem {
 public:
  TClip() = default;
  explicit TClip(uint32_t Id) : TClipItem(Id) {}
  // A clip of Kind holding Text (or the whole text of Data), dated now.
  static std::unique_ptr<TClip> CreateFromText(std::u16string_view Text, TClipKind Kind);
  static std::unique_ptr<TClip> CreateFromData(const TVQEditorData& Data, TClipKind Kind);

  TClipKind Kind = TClipKind::Text;
  std::u16string Label;    // given by the user; empty: the caption is derived from the content
  std::u16string OmbType;  // the clip's type word
  std::u16string Text;     // kinds text, rectangular and web text
  std::u16string Before;   // the before/after pair, placed around the selection when pasted
  std::u16string After;
  std::u16string Guid;  // identity kept across copies of the same clip
  std::u16string URL;   // source address of a web text clip
  ByteString Bytes;     // content of a binary clip
  bool Indent = false;  // paste with indentation

  TDateTime Date() const { return date_; }
  // Changes the date; the folders above keep their dates current.
  void SetDate(TDateTime D);
  // With Flag: the date becomes now.
  void Touch(bool Flag);

  void Assign(const TClipItem& Source) override;
  // The label; else the summary of the content; else "New clip".
  std::u16string GetCaption() const override;
  // The content summary: hexadecimal bytes of a binary clip, else the text (before + after), cut to the caption
  // length, without control characters.
  std::u16string Summary() const;
  std::unique_ptr<TClipItem> Clone(bool SameId) const override;
  void WriteXML(TVQXMLWriter& Writer, bool WithGuid) const override;

  // Reads the clip element whose start tag was just read, through its end tag.
  virtual void ReadXML(TVQXMLReader& Reader, bool Strict);
  // Reads a clip document from a stream that stands at position 0 (at any other position nothing is read).
  // Without an XML declaration the clip is read in the binary clip layout when AllowBinary is set and stays
  // empty otherwise.
  void LoadFromStream(TStream& Stream, bool Strict, bool AllowBinary);
  // Reads one clip in the binary layout (label, type, kind, text or before and after, indent) from the stream's
  // current position.
  void LoadBinary(TStream& Stream);
  // Writes the "clip" document.
  void SaveToStream(TStream& Stream, bool Indent) const;

 protected:
  virtual std::unique_ptr<TClip> NewLike(bool SameId) const;
  virtual std::string_view ElementName() const { return "clip"; }
  // The attributes of the element, each read and handled or ignored (raising with Strict).
  virtual bool ReadXMLAttribute(TVQXMLReader& Reader);
  virtual void WriteXMLAttributes(TVQXMLWriter& Writer) const;

 private:
  TDateTime date_ = 0;
};

// A clip in the recycle bin.
class TRecycledClip : public TClip {
 public:
  TRecycledClip() = default;
  explicit TRecycledClip(uint32_t Id) : TClip(Id) {}
  int32_t RecycledDate = 0;  // day number (days since 30 December 1899)

  void Assign(const TClipItem& Source) override;
  std::unique_ptr<TClipItem> Clone(bool SameId) const override;

 protected:
  std::unique_ptr<TClip> NewLike(bool SameId) const override;
  std::string_view ElementName() const override { return "recycledclip"; }
  bool ReadXMLAttribute(TVQXMLReader& Reader) override;
  void WriteXMLAttributes(TVQXMLWriter& Writer) const override;
};

class TClipFolder : public TClipItem {
 public:
  // An empty Label becomes "New folder".
  explicit TClipFolder(std::u16string_view Label = {});
  TClipFolder(uint32_t Id, std::u16string_view Label);
  // Frees every item below, however deep, without recursion.
  ~TClipFolder() override;

  std::u16string Label;
  TClipSort Sort = TClipSort::Parent;
  TDateTime Oldest = 0;  // oldest counted clip date in the folder and below; 0: none
  TDateTime Newest = 0;

  bool IsFolder() const override { return true; }
  TClipItem* First() const { return first_; }
  TClipItem* Last() const { return last_; }

  // Links Item right after Prev (at the head when Prev is null; Prev must be in this folder) and returns it; the
  // folder owns it from now on.
  TClipItem* Insert(std::unique_ptr<TClipItem> Item, TClipItem* Prev);
  TClipItem* Append(std::unique_ptr<TClipItem> Item) { return Insert(std::move(Item), last_); }
  template <class T, class... TArgs>
  T* Add(TArgs&&... Args) {
    return static_cast<T*>(Append(std::make_unique<T>(std::forward<TArgs>(Args)...)));
  }
  // Takes Item (which must be in this folder) out of the list; the caller owns it.
  std::unique_ptr<TClipItem> Unlink(TClipItem* Item);
  void Delete(TClipItem* Item) { Unlink(Item); }
  // Frees every item.
  void Clear();
  int32_t ItemCount() const;
  // Clips in this folder and every folder below.
  int64_t ClipCount() const;
  // Puts the direct items in the order of Method (stable; Parent takes the enclosing folder's method).
  void SortItems(TClipSort Method);
  // The method Parent stands for here: the nearest enclosing folder's that is not Parent (None at the top).
  TClipSort EffectiveSort() const;
  // Recomputes Oldest and Newest from the items, then the folders above as long as theirs change.
  void RecomputeDates();

  virtual void SetLabel(std::u16string_view S) { Label = S; }
  void Assign(const TClipItem& Source) override;
  std::u16string GetCaption() const override { return Label; }
  std::unique_ptr<TClipItem> Clone(bool SameId) const override;
  void WriteXML(TVQXMLWriter& Writer, bool WithGuid) const override;

  // An empty folder of the same class, with this Id or with a new Id and this label.
  virtual std::unique_ptr<TClipFolder> CreateSameIdLike() const;
  virtual std::unique_ptr<TClipFolder> CreateLike() const;
  // Reads the folder element whose start tag was just read (attributes and everything inside, through its end
  // tag). Nesting deeper than MaxDepth raises EVQXMLReader.
  void ReadXML(TVQXMLReader& Reader, bool Strict, int32_t MaxDepth = kClipMaxFolderDepth);

  virtual std::string_view ElementName() const { return "folder"; }
  // The current attribute of the element; false when it is not one of this class.
  virtual bool ReadXMLAttribute(TVQXMLReader& Reader);
  virtual void WriteXMLAttributes(TVQXMLWriter& Writer) const;

 private:
  friend class TClipItem;
  friend class TClip;
  // Folder dates after Item came (extends them) or went (recomputes when it set a bound).
  void ItemLinked(const TClipItem& Item);
  void ItemUnlinked(const TClipItem& Item);
  // Unlinks every item into a flat list, descending into sub-folders, so they can be freed one by one.
  void TakeAllItems(std::vector<std::unique_ptr<TClipItem>>& Out);

  TClipItem* first_ = nullptr;
  TClipItem* last_ = nullptr;
  bool dying_ = false;  // being cleared or destroyed: no date bookkeeping per item
};

// A folder filled from a news feed.
class TClipFeedReader : public TClipFolder {
 public:
  using TClipFolder::TClipFolder;
  bool AutoRefresh = false;
  bool PurgeClips = false;
  TDateTime PubDate = 0;
  TDateTime RefreshDate = 0;
  int32_t UserTTL = 0;  // minutes
  std::u16string URL;

  void Assign(const TClipItem& Source) override;
  std::unique_ptr<TClipFolder> CreateSameIdLike() const override;
  std::unique_ptr<TClipFolder> CreateLike() const override;
  std::string_view ElementName() const override { return "rssreader"; }
  bool ReadXMLAttribute(TVQXMLReader& Reader) override;
  void WriteXMLAttributes(TVQXMLWriter& Writer) const override;
};

// A folder published as a news feed, to a file or by FTP.
class TClipFeedWriter : public TClipFolder {
 public:
  using TClipFolder::TClipFolder;
  std::u16string Description;
  std::u16string URL;
  std::u16string Copyright;
  bool WriteFile = false;
  std::u16string FileName;
  bool WriteFTP = false;
  std::u16string FTPServer;
  // Secrets of the tool's user: kept only for a faithful round trip; never shown, logged or rendered as text.
  std::u16string FTPLogin;
  std::u16string FTPPassword;
  std::u16string FTPPath;
  int32_t FTPPort = kDefaultFTPPort;
  TDateTime PubDate = 0;

  void Assign(const TClipItem& Source) override;
  std::unique_ptr<TClipFolder> CreateSameIdLike() const override;
  std::unique_ptr<TClipFolder> CreateLike() const override;
  std::string_view ElementName() const override { return "rsswriter"; }
  bool ReadXMLAttribute(TVQXMLReader& Reader) override;
  void WriteXMLAttributes(TVQXMLWriter& Writer) const override;
};

// Orders parameter names as the tool's sorted string list does: case-insensitively in the user's locale.
struct TClipParameterLess {
  bool operator()(const std::u16string& A, const std::u16string& B) const;
};
using TClipParameters = std::map<std::u16string, std::vector<std::u16string>, TClipParameterLess>;

// A collection: the root folder with its file name and parameter histories.
class TClipFile : public TClipFolder {
 public:
  // An empty collection: no label, sort method None.
  TClipFile();
  explicit TClipFile(uint32_t Id);

  std::u16string FileName;
  TClipParameters Parameters;  // parameter name -> its history, most recent first
  int32_t MaxDepth = kClipMaxFolderDepth;

  void Assign(const TClipItem& Source) override;
  // The file name without folder and extension; "Untitled" without a file name.
  std::u16string GetCaption() const override;
  std::unique_ptr<TClipFolder> CreateSameIdLike() const override;
  std::unique_ptr<TClipFolder> CreateLike() const override;
  std::string_view ElementName() const override { return "collection"; }

  // Reads a collection document from the stream's current position: the XML form, or (with AllowBinary) the
  // binary form when there is no XML declaration. Errors raise EClipFileError or EVQXMLReader; what was read
  // before an error stays.
  void LoadFromStream(TStream& Stream, bool Strict, bool AllowBinary);
  // Reads the binary form from the stream's current position.
  void LoadBinary(TStream& Stream);
  // Writes the "collection" document.
  void SaveToStream(TStream& Stream, bool Indent, bool WithGuid) const;
};

}  // namespace edsvc
