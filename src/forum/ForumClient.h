// The local copy of the forum: forums, their conversations, the conversations' messages and the messages'
// attachments, plus the user's drafts that are not on the server yet.
//
// The working classes derive from the protocol records and add what only this side keeps: the lists below each
// object, the drafts and edit copies being composed, the listing trackers, attachment content. Every object carries
// a state letter (below) that the panel shows. Replies are merged into the copy; anything that leaves the copy is
// announced first (TForumRemovalNotice), so that no thread, queue or current-item reference outlives it.
//
// Nothing here locks: the caller holds the forum data lock of TForumClientState, for reading or for writing as
// the operation reads or changes the copy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "forum/ForumRecords.h"
#include "platform/stream.h"

namespace forum {

// State letters. Lower-case letters are sticky: only an explicit change replaces them.
inline constexpr char16_t kStateNone = 0;            // nothing to show
inline constexpr char16_t kStatePlaceholder = u'?';  // made locally, not filled from the server; never listed
inline constexpr char16_t kStateNew = u'N';          // new since the user last looked
inline constexpr char16_t kStateUpdated = u'U';      // a conversation with a newer last post
inline constexpr char16_t kStateEditing = u'E';      // a draft or edit copy being composed, or a failed post
inline constexpr char16_t kStateReply = u'R';        // a conversation with a draft reply
inline constexpr char16_t kStateSending = u'S';      // being sent
inline constexpr char16_t kStateDownloading = u'D';  // attachment being downloaded
inline constexpr char16_t kStateOpening = u'O';      // attachment being downloaded to be opened
inline constexpr char16_t kStateArchived = u'a';     // archived
inline constexpr char16_t kStateDeleted = u'd';      // deleted (still shown to the roles j and m)

constexpr bool IsStickyState(char16_t State) { return State >= u'a' && State <= u'z'; }
// Sets State to Letter unless State holds a sticky letter (what the delete, download and open commands do).
inline void SetStateUnlessSticky(char16_t& State, char16_t Letter) {
  if (!IsStickyState(State)) State = Letter;
}
// The state merge: an incoming NUL keeps the local state (a placeholder becomes new), any other letter replaces
// it.
char16_t MergeState(char16_t Local, char16_t Incoming);

// The open end of a listing range.
inline constexpr int32_t kForumOpenEnd = 2147483647;

// The largest attachment content this side loads, decompresses or stores (the exchange's own budget).
inline constexpr int64_t kMaxAttachmentContent = 64 << 20;
// Longest base name and extension (in UTF-16 units) of a file written for an attachment: with the "[k]" counter
// the name stays well below the 255 bytes a file system allows, whatever the characters.
inline constexpr size_t kMaxAttachmentBaseChars = 60;
inline constexpr size_t kMaxAttachmentExtChars = 12;

// Inserts Item before the first item whose id is not larger, keeping a list in descending id order.
template <class T>
T& InsertById(std::vector<std::unique_ptr<T>>& Items, std::unique_ptr<T> Item) {
  auto at = Items.begin();
  while (at != Items.end() && (*at)->Id > Item->Id) ++at;
  return **Items.insert(at, std::move(Item));
}

class TForumClientConversation;
class TForumClientMessage;
class TForumClientAttachment;

// Told about every object before it leaves the copy, children first. The client state implements it: it clears
// the current items and the open queue and tells the request threads.
class TForumRemovalNotice {
 public:
  virtual ~TForumRemovalNotice() = default;
  virtual void AttachmentRemoved(TForumClientAttachment& Attachment) = 0;
  virtual void MessageRemoved(TForumClientMessage& Message) = 0;
  virtual void ConversationRemoved(TForumClientConversation& Conversation) = 0;
};

// Announce an object and everything below it (Notice may be null).
void AnnounceRemoval(TForumRemovalNotice* Notice, TForumClientAttachment& Attachment);
void AnnounceRemoval(TForumRemovalNotice* Notice, TForumClientMessage& Message);
void AnnounceRemoval(TForumRemovalNotice* Notice, TForumClientConversation& Conversation);

// What a new draft takes from the client state: the signed-in user, the server clock offset and where the current
// items are kept. Null pointers are allowed (a test without current items).
struct TForumDraftContext {
  std::u16string UserName;
  int32_t UserNumber = 0;
  double ClockOffset = 0;
  TForumClientConversation** CurrentConversation = nullptr;
  TForumClientMessage** CurrentMessage = nullptr;
  TForumClientAttachment** CurrentAttachment = nullptr;
};

// A listing range still to be listed; To is kForumOpenEnd for an open end. Since is the server date after which
// changes are asked for (0: every item of the range); only ranges of known ids have one, and it is not stored.
struct TForumClientRange : TForumObject {
  int32_t From = 0;
  int32_t To = kForumOpenEnd;
  TDateTime Since = 0;
  TForumClientRange() = default;
  TForumClientRange(int32_t F, int32_t T, TDateTime S = 0) : From(F), To(T), Since(S) {}
  void ReadFrom(TForumData& Data) override;
  void WriteTo(TForumData& Data) const override;
};

// When a relisting last ran (A) and the one under way (B). Committing moves B into A.
struct TForumClientRelist : TForumObject {
  TDateTime DateA = 0;
  int32_t IdA = 0;
  TDateTime DateB = 0;
  int32_t IdB = 0;
  void Commit();
  void ReadFrom(TForumData& Data) override;
  // Writes the pair that Commit would leave in A (date 0 and id 0 when neither is valid).
  void WriteTo(TForumData& Data) const override;
};

// One listing tracker: the ranges still to be listed (newest first), the relist dates and the highest id listed.
//
// Known ids are listed again in every round, asking only for the items changed since the round before: the date
// asked for is the earliest reply date of the last round that listed every range (a change made while that round
// ran is then asked for again rather than missed). Before any such round in this process, the stored relist date
// A serves.
struct TForumListingTracker {
  TForumList<TForumClientRange> Ranges;
  TForumClientRelist Relist;
  int32_t HighestId = 0;
  TDateTime RoundDate = 0;   // the earliest reply date of the round under way (0: no reply yet)
  TDateTime KnownSince = 0;  // every change up to this server date is in the copy (0: not known)
  void Reset();
  // Inserts an open-ended range from NextId first unless the first range is open-ended already.
  void OpenRange(int32_t NextId);
  // Appends the range of known ids below NextId with the date to ask for changes since, unless there is no such
  // date, no known id, or such a range is still waiting.
  void OpenRelistRange(int32_t NextId);
  // A listing reply taken at the server date Date.
  void Listed(TDateTime Date);
  // The date changes of known ids are asked for since (0: none).
  TDateTime RelistSince() const;
};

class TForumClientAttachment : public TForumAttachment {
 public:
  TForumClientAttachment() = default;
  ~TForumClientAttachment() override;
  TForumClientAttachment(const TForumClientAttachment&) = delete;
  TForumClientAttachment& operator=(const TForumClientAttachment&) = delete;

  // The content (null: none); the store keeps it only for attachments not posted yet.
  std::unique_ptr<TMemoryStream> Content;
  // The file written when the attachment was opened; removed with the attachment.
  std::u16string TempPath;

  bool HasContent() const { return Content != nullptr; }
  std::u16string TypeCaption() const;
  std::u16string TypeExtension() const;

  // Takes a file the user chose: name part, bytes, size, type by extension, no description. Raises EFOpenError
  // or EReadError, and EForumError for a file larger than kMaxAttachmentContent.
  void LoadFromFile(const std::u16string& Path);
  // Takes Stream as the content; a non-empty Name without extension gets the type's extension.
  void SetFromStream(std::unique_ptr<TMemoryStream> Stream, const std::u16string& Name,
                     const std::u16string& Description, int32_t Type);
  // The content from its start (null without content); clears a state that is not sticky.
  TMemoryStream* GetContent();
  // Writes the content to Path through the safe file writer; clears a state that is not sticky.
  void SaveToFile(const std::u16string& Path);
  // Writes the content into Folder under a safe name of its own (exclusive creation, mode 0600; "57.tvr", then
  // "57[2].tvr") and hands that file to Open. An attachment opened before is written to its old file again.
  // Programs and launchers (by extension or content) are written but never opened: raises EForumError.
  void OpenInTempFolder(const std::u16string& Folder, const std::function<void(const std::u16string&)>& Open);
  // Writes the record and hands the content (compressed when that saves space; a screen shot always raw) to the
  // carrier's attachment.
  void PrepareUpload(TForumDataStrings& Carrier);
  // Takes the reply's attachment as the content, decompressing exactly Size bytes when it travels compressed.
  void TakeDownload(TForumDataStrings& Carrier);
  // The state merge, then every record field from Incoming.
  void Merge(const TForumAttachment& Incoming);

  void ReadFrom(TForumData& Data) override;
  void WriteTo(TForumData& Data) const override;

 private:
  void ClearTransientState() {
    if (!IsStickyState(State)) State = kStateNone;
  }
};

class TForumClientMessage : public TForumMessage {
 public:
  TForumList<TForumClientAttachment> Attachments;               // posted, ids descending
  std::unique_ptr<TForumList<TForumClientAttachment>> Pending;  // not posted yet; made on first use

  TForumList<TForumClientAttachment>& PendingAttachments();
  bool Contains(const TForumClientAttachment& Attachment) const;
  TForumClientAttachment* FindAttachment(int32_t Id) const;
  bool HasPendingAttachments() const { return Pending && Pending->Count() > 0; }

  TForumClientAttachment& NewDraftAttachment(TForumClientAttachment** Current = nullptr);
  void PublishAttachment(TForumClientAttachment& Attachment);
  // Removes a posted or pending attachment (announced first); false when it is not this message's.
  bool RemoveAttachment(TForumClientAttachment& Attachment, TForumRemovalNotice* Notice);
  // Moves every posted and pending attachment of From to this message (appended, From's lists emptied).
  void MoveAttachmentsFrom(TForumClientMessage& From);

  void MarkArchived() { Mark(kStateArchived); }
  void MarkDeleted() { Mark(kStateDeleted); }
  void MarkRead();
  void Merge(const TForumMessage& Incoming);
  // Filter already trimmed and lower-cased.
  bool Matches(std::u16string_view Filter) const;

  void ReadFrom(TForumData& Data) override;
  void WriteTo(TForumData& Data) const override;

 private:
  void Mark(char16_t Letter);
};

// A message list as read from a reply, before it is merged: reading it needs no lock on the copy.
struct TForumMessageListReply {
  TDateTime ListedAt = 0;
  std::vector<std::unique_ptr<TForumClientMessage>> Messages;
};
// Reads a message list (date, count, messages with bodies); a short or malformed list raises before anything is
// returned.
TForumMessageListReply ReadMessageList(TForumData& Carrier);

class TForumClientConversation : public TForumConversation {
 public:
  TForumMessageList<TForumClientMessage> Messages;                  // posted, ids descending
  std::unique_ptr<TForumMessageList<TForumClientMessage>> Pending;  // drafts and edit copies, newest first
  TDateTime ListedAt = 0;

  TForumMessageList<TForumClientMessage>& PendingMessages();
  TForumClientMessage* FindMessage(int32_t Id) const;
  bool ContainsPending(const TForumClientMessage& Message) const;
  bool HasPending() const { return Pending && Pending->Count() > 0; }

  TForumClientMessage& NewDraftMessage(const TForumDraftContext& Context);
  TForumClientMessage& NewEditCopy(TForumClientMessage& Posted, const TForumDraftContext& Context);
  void CancelPending(TForumClientMessage& Message, TForumRemovalNotice* Notice);
  void PublishPending(TForumClientMessage& Message);
  void ReplacePosted(TForumClientMessage& Message, int32_t OldId, TForumRemovalNotice* Notice);
  // Reads a message list and makes the posted messages equal to it.
  void MergeMessageList(TForumData& Carrier, TForumRemovalNotice* Notice);
  // The same with a list read before (the threads read outside the forum data lock and merge under it).
  void MergeMessageList(TForumMessageListReply Reply, TForumRemovalNotice* Notice);
  // The state merge (a newer last post marks the conversation updated), then every field but the forum id.
  void Merge(const TForumConversation& Incoming);
  bool RemoveMessage(TForumClientMessage& Message, TForumRemovalNotice* Notice);

  void MarkArchived() { Mark(kStateArchived); }
  void MarkDeleted() { Mark(kStateDeleted); }
  void MarkRead();
  bool HasOthers() const;
  int32_t OwnCount() const;
  bool UpToDate() const { return ListedAt >= LastPost; }
  bool Matches(std::u16string_view Filter) const;
  bool MatchesItself(std::u16string_view Filter) const;

  void ReadFrom(TForumData& Data) override;
  void WriteTo(TForumData& Data) const override;

 private:
  void Mark(char16_t Letter);
};

class TForumClientGroup : public TForumGroup {
 public:
  TForumClientGroup() { ResetTrackers(); }
  TForumList<TForumClientConversation> Conversations;  // posted, ids descending
  TForumList<TForumClientConversation> Drafts;         // not posted, newest first
  TForumListingTracker ConversationTracker, MessageTracker, AttachmentTracker;
  bool ListingStarted = false;

  TForumClientConversation* FindConversation(int32_t Id) const;
  TForumClientConversation* FindConversationByLink(std::u16string_view LinkName) const;
  bool IsDraft(const TForumClientConversation& Conversation) const;
  TForumClientConversation& NewDraftConversation(const TForumDraftContext& Context);
  void PublishDraft(TForumClientConversation& Conversation, TForumClientMessage& Message);
  bool RemoveConversation(TForumClientConversation& Conversation, TForumRemovalNotice* Notice);
  void StartListingRound();

  void ReadFrom(TForumData& Data) override;
  void WriteTo(TForumData& Data) const override;

 private:
  void ResetTrackers();
  void OpenRanges();
};

struct TForumClientUser : TForumUser {};

// The type table of attachments.
std::u16string AttachmentTypeCaption(int32_t Type);
std::u16string AttachmentTypeExtension(int32_t Type);              // without the dot; empty when the type gives none
int32_t AttachmentTypeOfExtension(std::u16string_view Extension);  // with the dot, any case

// Removes every " * / : < > ? \ | from a file name supplied for an attachment.
std::u16string ForumSafeFileName(std::u16string_view Name);
// A name from the server made fit to be a file in a folder of ours: the part after the last separator, with the
// characters above and controls removed, leading dots and blanks dropped ("." and ".." become empty), base and
// extension cut to their limits. Empty when nothing is left.
std::u16string ForumSafeLeafName(std::u16string_view Name);
// True for an extension (with the dot, any case) of a program, script or launcher that must never be opened.
bool IsLaunchableExtension(std::u16string_view Extension);

}  // namespace forum
