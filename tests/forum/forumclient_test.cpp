// The local forum copy: names and types of attachments, content, merges, drafts, trackers and the store.
#include "forum/ForumClient.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <vector>

#include "forum/ForumStore.h"
#include "forum/ForumTestSupport.h"
#include "support/TestFolders.h"

using namespace forum;
using forumtest::ErrorText;

namespace {

// Records every removal notice, in order.
struct TNoticeLog : TForumRemovalNotice {
  // One entry per notice, a kind letter and the id, such as "m20", so a test can compare both what
  // was removed and in which order.
  std::vector<std::string> Events;
  void AttachmentRemoved(TForumClientAttachment& a) override { Events.push_back("a" + std::to_string(a.Id)); }
  void MessageRemoved(TForumClientMessage& m) override { Events.push_back("m" + std::to_string(m.Id)); }
  void ConversationRemoved(TForumClientConversation& c) override { Events.push_back("c" + std::to_string(c.Id)); }
};

// Takes a std::string, so bytes with zeros inside survive as long as the caller builds the string
// with an explicit length.
std::unique_ptr<TMemoryStream> Bytes(const std::string& s) { return std::make_unique<TMemoryStream>(s); }

// S as one zlib stream, as the server and the store compress.
std::string Packed(const std::string& s) {
  // n goes in as the room available, the worst case for this input, and comes back as the bytes
  // really written. Without the resize below, the stream would carry trailing zeros.
  uLongf n = compressBound(s.size());
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()), s.size(), 9);
  out.resize(n);
  return out;
}

// Makes a message that no list owns yet. Drafts in these tests use Id 0, since an id comes only
// with publishing.
std::unique_ptr<TForumClientMessage> Message(int32_t Id, bool Own = false, char16_t State = 0) {
  auto m = std::make_unique<TForumClientMessage>();
  m->Id = Id;
  m->Own = Own;
  m->State = State;
  m->Summary = u"summary " + plat::AsciiToUtf16(std::to_string(Id));
  m->HasBody = true;
  return m;
}

std::unique_ptr<TForumClientAttachment> Attachment(int32_t Id, char16_t State = 0) {
  auto a = std::make_unique<TForumClientAttachment>();
  a->Id = Id;
  a->State = State;
  return a;
}

// A message-list reply: date, count, then each record with its body.
void WriteMessageList(TForumDataStrings& Data, const std::vector<std::pair<int32_t, char16_t>>& Messages) {
  // The date 46000 is what the merge test later expects in ListedAt. An empty list of messages
  // still gives a valid reply with count 0.
  Data.SetVersion(2);
  Data.WriteDateTime(46000);
  Data.WriteInteger(static_cast<int32_t>(Messages.size()));
  for (auto [id, state] : Messages) {
    TForumMessage m;
    m.Id = id;
    m.State = state;
    m.Summary = u"from server";
    m.WriteTo(Data);
    // The body is set only after the record is written, because it travels separately through
    // WriteBody, right behind its record.
    m.Body = u"body\r\n";
    m.WriteBody(Data);
  }
  // Back to the start, so that the merge reads the date first.
  Data.SetReadPosition(0);
}

// Keeps the list's own order, so comparing the result also checks the sorting, newest id first.
std::vector<int32_t> Ids(const TForumClientConversation& c) {
  std::vector<int32_t> ids;
  for (const auto& m : c.Messages.Items) ids.push_back(m->Id);
  return ids;
}

}  // namespace

// A file's type comes from its extension without regard to case, and an unknown or missing
// extension gives 0. The two directions are not mirror images: .sxa loads as type 202, while a
// stream of type 202 is named .sxf, an extension that loads as 0.
TEST(ForumClientNames, TypesByExtensionAndByStream) {
  testsupport::TTempFolder dir;
  struct Case {
    const char* file;
    int32_t type;
  } cases[] = {{"notes.TXT", 1}, {"x.sxa", 202}, {"x.sxf", 0}, {"r.TvR", 305}, {"plain", 0}, {"a.tvsa", 313}};
  for (const Case& c : cases) {
    testsupport::WriteBytes(dir.Path() / c.file, "content");
    TForumClientAttachment a;
    // Set beforehand to show that loading a file clears an earlier description.
    a.Description = u"old";
    a.LoadFromFile(dir.Name(c.file));
    EXPECT_EQ(a.Type, c.type) << c.file;
    EXPECT_EQ(a.FileName, plat::Utf8ToUtf16(c.file));
    EXPECT_EQ(a.Size, 7);
    EXPECT_TRUE(a.Description.empty());
  }
  // An extension is added only when the name has none and the type has one: "report" with type 1
  // becomes "report.txt", while "report.log" stays. An empty name leaves the present FileName
  // alone, and the unknown type 999 adds nothing.
  struct StreamCase {
    const char16_t* name;
    int32_t type;
    const char16_t* fileName;
  } streams[] = {{u"report", 1, u"report.txt"}, {u"report", 0, u"report"}, {u"report.log", 1, u"report.log"},
                 {u"shot", 3, u"shot.png"},     {u"f", 202, u"f.sxf"},     {u"", 1, u"kept"},
                 {u"thing", 999, u"thing"}};
  for (const StreamCase& c : streams) {
    TForumClientAttachment a;
    a.FileName = u"kept";
    a.SetFromStream(Bytes("12345"), c.name, u"desc", c.type);
    EXPECT_EQ(a.FileName, c.fileName) << plat::Utf16ToUtf8(c.name) << " " << c.type;
    EXPECT_EQ(a.Size, 5);
  }
  EXPECT_EQ(AttachmentTypeCaption(202), u"Sondrix formula");
  EXPECT_EQ(AttachmentTypeCaption(7), u"Unknown");
}

// ForumSafeFileName only drops forbidden characters, whereas ForumSafeLeafName first cuts the name
// down to its last path part. Callers must cope with an empty result, which "..", "." and "" give.
TEST(ForumClientNames, NamesFromOutsideStayInsideTheirFolder) {
  EXPECT_EQ(ForumSafeFileName(u"a:b?.txt"), u"ab.txt");
  EXPECT_EQ(ForumSafeFileName(u"\"*/:<>?\\|ok"), u"ok");
  const std::u16string longName(300, u'x');
  // Both slash kinds separate path parts. Leading blanks and dots and control characters go. An
  // overlong base is cut but keeps its extension, while an overlong extension is dropped
  // altogether, leaving "x".
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"../../x.desktop", u"x.desktop"},
      {u"..\\..\\evil.txt", u"evil.txt"},
      {u"..", u""},
      {u".", u""},
      {u"", u""},
      {u"  .hidden", u"hidden"},
      {u"tab\there\n.txt", u"tabhere.txt"},
      {u"a:b?.txt", u"ab.txt"},
      {longName + u".txt", std::u16string(kMaxAttachmentBaseChars, u'x') + u".txt"},
      {u"x." + longName, std::u16string(u"x")},
  };
  for (const Case& c : cases) EXPECT_EQ(ForumSafeLeafName(c.in), c.out) << plat::Utf16ToUtf8(c.in);
  // The check ignores case, so ".Desktop" counts as ".desktop".
  EXPECT_TRUE(IsLaunchableExtension(u".Desktop"));
  EXPECT_TRUE(IsLaunchableExtension(u".sh"));
  EXPECT_FALSE(IsLaunchableExtension(u".txt"));
}

// Without a FileName the file is named from the id and the extension of the type, here "57.tvr". A
// name already taken gets a counter in brackets, and each attachment remembers its own file in
// TempPath.
TEST(ForumClientContent, OpeningWritesPrivateFilesUnderFreeNames) {
  testsupport::TTempFolder dir;
  std::vector<std::u16string> opened;
  auto open = [&](const std::u16string& p) { opened.push_back(p); };
  TForumClientAttachment first, second;
  for (TForumClientAttachment* a : {&first, &second}) {
    a->Id = 57;
    a->Type = 305;
    a->State = kStateOpening;
    a->Content = Bytes("<results/>");
    a->OpenInTempFolder(dir.Name(""), open);
    // Opening finishes the kStateOpening state set above; a state left behind would show the
    // attachment as still being opened.
    EXPECT_EQ(a->State, kStateNone);
  }
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], dir.Name("57.tvr"));
  EXPECT_EQ(opened[1], dir.Name("57[2].tvr"));
  struct stat st {};
  ASSERT_EQ(::stat(dir.Bytes("57.tvr").c_str(), &st), 0);
  // The mask keeps the permission bits alone, and 0600 means read and write for the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "private, no execute bits";

  // Opened again: the same file gets the content again.
  first.Content = Bytes("<results>2</results>");
  first.OpenInTempFolder(dir.Name(""), open);
  // The attachment reuses its remembered path; looking for a free name again would have given
  // "57[3].tvr".
  EXPECT_EQ(opened.back(), dir.Name("57.tvr"));
  EXPECT_EQ(testsupport::ReadBytes(dir.Path() / "57.tvr"), "<results>2</results>");

  // A link planted at the next name is passed over, and its target is untouched.
  testsupport::WriteBytes(dir.Path() / "victim", "keep");
  // The link sits at the very next name the counter would reach, after 57.tvr and 57[2].tvr.
  std::filesystem::create_symlink(dir.Path() / "victim", dir.Path() / "57[3].tvr");
  TForumClientAttachment third;
  third.Id = 57;
  third.Type = 305;
  third.Content = Bytes("new");
  third.OpenInTempFolder(dir.Name(""), open);
  // An existing link counts as a taken name, so the counter moves on to 4 and nothing is written
  // through the link.
  EXPECT_EQ(opened.back(), dir.Name("57[4].tvr"));
  EXPECT_EQ(testsupport::ReadBytes(dir.Path() / "victim"), "keep");

  // The file goes with the attachment.
  const std::string firstFile = dir.Bytes("57.tvr");
  {
    // Takes over the path and is destroyed at the end of this block, which deletes the file.
    TForumClientAttachment gone;
    gone.TempPath = first.TempPath;
    // Cleared so that only one attachment owns the file; otherwise both would try to delete it.
    first.TempPath.clear();
  }
  EXPECT_FALSE(std::filesystem::exists(firstFile));
}

// An attachment is written first and checked before opening, so a refused one still leaves its
// file in the folder and raises an error. Refusal goes by extension, as for x.desktop, and also by
// content: "run" is given .txt, yet its script start keeps it from being opened. Names that reduce
// to nothing fall back to the id, "9.txt".
TEST(ForumClientContent, ServerNamesNeverLeaveTheFolderAndLaunchersAreNotOpened) {
  testsupport::TTempFolder dir;
  std::filesystem::create_directories(dir.Path() / "open");
  int opened = 0;
  auto open = [&](const std::u16string&) { ++opened; };
  struct Case {
    std::u16string name;
    std::string content;
    // Null where the exact shortened name does not matter and only the length limit below is
    // checked.
    const char* written;  // the file expected in the folder
    bool opens;
  } cases[] = {
      {u"../../x.desktop", "[Desktop Entry]", "x.desktop", false},
      {u"", "text", "9.txt", true},
      {std::u16string(300, u'n') + u".txt", "text", nullptr, true},
      {u"run", "#!/bin/sh\nrm -rf ~\n", "run.txt", false},
      {u"..", "text", "9.txt", true},
  };
  for (const Case& c : cases) {
    // The element's distance from the array start is its index. A folder per case keeps the two
    // cases that give "9.txt" from colliding and getting a counter.
    const std::filesystem::path folder = dir.Path() / "open" / std::to_string(&c - cases);
    std::filesystem::create_directories(folder);
    TForumClientAttachment a;
    a.Id = 9;
    a.Type = 1;
    a.FileName = c.name;
    a.Content = Bytes(c.content);
    const int before = opened;
    // The error text is kept rather than thrown, so the checks after it run for refused cases too.
    const std::u16string error = ErrorText([&] { a.OpenInTempFolder(plat::FileNameToUnicode(folder.string()), open); });
    EXPECT_EQ(opened - before, c.opens ? 1 : 0) << plat::Utf16ToUtf8(error);
    EXPECT_EQ(error == u"(no error)", c.opens);
    const auto names = testsupport::Listing(folder);
    // Exactly one name is expected even when opening was refused.
    ASSERT_EQ(names.size(), 1u) << "written once, inside the folder";
    if (c.written) {
      EXPECT_EQ(names[0], c.written);
    }
    EXPECT_LE(names[0].size(), 80u);
    // Only the "open" folder may be here; a name that climbed out with "../.." would show up as a
    // second entry.
    EXPECT_EQ(testsupport::Listing(dir.Path()).size(), 1u) << "nothing beside the folder";
  }
}

// Each case makes the full trip: PrepareUpload writes the record and attaches the bytes, then a
// second attachment reads both from the same carrier. Size is the plain length in either form,
// while StoredSize is the compressed length and stays 0 for raw content.
TEST(ForumClientContent, UploadCompressesOnlyWhenThatSavesSpaceAndDownloadsReadBack) {
  struct Case {
    int32_t type;
    std::string content;
    bool compressed;
  } cases[] = {
      {1, "0123456789", false},            // 10 bytes: zlib would make it 18
      {1, std::string(1000, 'a'), true},   // compressible
      {3, std::string(1000, 'a'), false},  // a screen shot always travels raw
      {0, "", false},
  };
  for (const Case& c : cases) {
    TForumClientAttachment a;
    a.Type = c.type;
    a.FileName = u"f";
    a.Content = Bytes(c.content);
    TForumDataStrings carrier;
    carrier.SetVersion(2);
    a.PrepareUpload(carrier);
    EXPECT_EQ(a.Size, static_cast<int32_t>(c.content.size()));
    EXPECT_EQ(a.Compression, c.compressed ? u'z' : 0);
    // Even empty content must bring a stream; TakeDownload reports a carrier without one as an
    // error.
    ASSERT_NE(carrier.Attachment(), nullptr);
    EXPECT_EQ(a.StoredSize, c.compressed ? carrier.Attachment()->Size() : 0);
    if (!c.compressed) {
      EXPECT_EQ(carrier.Attachment()->Bytes(), c.content);
    }
    // The record written is the one the other side reads; the content comes back equal.
    TForumAttachment record;
    record.ReadFrom(carrier);
    EXPECT_EQ(record.Compression, a.Compression);
    TForumClientAttachment back;
    // Merge has to come before TakeDownload, because it brings the Compression and Size by which
    // the bytes are unpacked and checked.
    back.Merge(record);
    back.TakeDownload(carrier);
    EXPECT_EQ(back.Content->Bytes(), c.content);
  }
}

// The size in the record is compared with what the stream really holds. "hello" unpacks to 5
// bytes, so a record saying 10 fails, as does a negative size, a huge one, a stream that is no
// zlib data and one cut off after 6 bytes.
TEST(ForumClientContent, HostileDownloadsAreRefused) {
  struct Case {
    int32_t size;
    std::string stream;
    bool ok;
  } cases[] = {
      {5, Packed("hello"), true},           {-1, Packed("hello"), false},
      {2000000000, Packed("hello"), false},  // refused before any room is made
      {10, Packed("hello"), false},          // fewer bytes than the record says
      {5, "not zlib at all", false},        {5, Packed("hello").substr(0, 6), false},
  };
  for (const Case& c : cases) {
    TForumClientAttachment a;
    a.Compression = u'z';
    a.Size = c.size;
    TForumDataStrings carrier;
    // Only the stream is handed over; Compression and Size are set on the attachment directly, so
    // they can disagree with it.
    carrier.SetAttachment(Bytes(c.stream));
    const std::u16string error = ErrorText([&] { a.TakeDownload(carrier); });
    EXPECT_EQ(error == u"(no error)", c.ok) << c.size << " " << plat::Utf16ToUtf8(error);
  }
  TForumClientAttachment a;
  TForumDataStrings empty;
  // No stream at all has an error text of its own, apart from the damaged streams above.
  EXPECT_EQ(ErrorText([&] { a.TakeDownload(empty); }), kForumAttachmentMissing);
}

// MergeState combines the local letter with the server's. A placeholder becomes new once real data
// arrives, a local edit or archive mark outlives an empty incoming state, and a deletion replaces
// "new".
TEST(ForumClientState, StickyLettersAndTheStateMerge) {
  struct Case {
    char16_t local, incoming, merged;
  } cases[] = {{kStatePlaceholder, 0, kStateNew},
               {kStateEditing, 0, kStateEditing},
               {kStateNew, kStateDeleted, kStateDeleted},
               {kStateArchived, 0, kStateArchived},
               {0, kStateNew, kStateNew}};
  for (const Case& c : cases) EXPECT_EQ(MergeState(c.local, c.incoming), c.merged);

  char16_t s = kStateDeleted;
  SetStateUnlessSticky(s, kStateDownloading);
  // Deleted is sticky, so starting a download cannot hide it; new is not sticky and gives way
  // below.
  EXPECT_EQ(s, kStateDeleted);
  s = kStateNew;
  SetStateUnlessSticky(s, kStateDownloading);
  EXPECT_EQ(s, kStateDownloading);

  TForumClientAttachment a;
  a.Content = Bytes("x");
  a.State = kStateDownloading;
  a.GetContent();
  // Fetching the content ends the downloading state, but the archived state set next is left as it
  // is.
  EXPECT_EQ(a.State, kStateNone);
  a.State = kStateArchived;
  a.GetContent();
  EXPECT_EQ(a.State, kStateArchived);

  // A conversation merge marks a newer last post, unless the local one was a placeholder.
  TForumClientConversation c;
  c.GroupId = 4;
  c.LastPost = 100;
  TForumConversation in;
  // A forum id that differs from the local one, to show that the merge does not move the
  // conversation.
  in.GroupId = 99;
  in.LastPost = 200;
  c.Merge(in);
  // The last post rose from 100 to 200, which marks a known conversation as updated.
  EXPECT_EQ(c.State, kStateUpdated);
  EXPECT_EQ(c.GroupId, 4) << "the forum id stays";
  c.State = kStatePlaceholder;
  in.LastPost = 300;
  c.Merge(in);
  // The last post is newer here too, but a placeholder was never a known conversation, so it
  // becomes new and not updated.
  EXPECT_EQ(c.State, kStateNew);

  // Marking read clears only N and U, on the conversation, its messages and their attachments.
  c.State = kStateUpdated;
  c.Messages.Items.push_back(Message(1, false, kStateNew));
  c.Messages.Items.push_back(Message(2, false, kStateDeleted));
  c.Messages.Items[0]->Attachments.Items.push_back(Attachment(5, kStateNew));
  c.MarkRead();
  EXPECT_EQ(c.State, kStateNone);
  EXPECT_EQ(c.Messages.Items[0]->State, kStateNone);
  EXPECT_EQ(c.Messages.Items[0]->Attachments.Items[0]->State, kStateNone);
  // Reading a conversation must not bring a deleted message back to the normal state.
  EXPECT_EQ(c.Messages.Items[1]->State, kStateDeleted);
  c.MarkArchived();
  EXPECT_EQ(c.Messages.Items[0]->Attachments.Items[0]->State, kStateArchived);
}

// A reply lists the whole conversation, so a posted message it leaves out is removed just like one
// marked deleted. Drafts live in the separate pending list and stay, even when the count is 0. The
// outcome is in descending id order, whatever order the server used.
TEST(ForumClientMerge, MessageListsMakeThePostedMessagesEqualToTheServers) {
  struct Case {
    const char* what;
    std::vector<int32_t> local;
    std::vector<std::pair<int32_t, char16_t>> incoming;
    std::vector<int32_t> after;
    // Removal notices in the order they must arrive. A deletion for a message that was not held
    // locally gives none.
    std::vector<std::string> notices;
  } cases[] = {
      {"count 0 removes every posted message", {30, 20, 10}, {}, {}, {"m30", "m20", "m10"}},
      {"a message marked d goes, no other", {30, 20, 10}, {{30, 0}, {20, kStateDeleted}, {10, 0}}, {30, 10}, {"m20"}},
      {"new ones are inserted in id order", {30, 10}, {{40, 0}, {30, 0}, {20, 0}, {10, 0}}, {40, 30, 20, 10}, {}},
      {"gone from the server in between", {30, 25, 20}, {{30, 0}, {20, 0}}, {30, 20}, {"m25"}},
      {"a d for a message we never had", {30}, {{35, kStateDeleted}, {30, 0}}, {30}, {}},
      // The server's order is not trusted: ascending or repeated ids merge as the sorted list would.
      {"ascending ids", {30, 20, 10}, {{10, 0}, {20, 0}, {30, 0}}, {30, 20, 10}, {}},
      {"an id listed twice", {30}, {{30, 0}, {30, 0}, {20, 0}}, {30, 20}, {}},
  };
  for (const Case& c : cases) {
    TForumClientConversation conv;
    for (int32_t id : c.local) conv.Messages.Items.push_back(Message(id));
    conv.PendingMessages().Items.push_back(Message(0, true, kStateEditing));  // a draft reply survives
    TForumDataStrings reply;
    WriteMessageList(reply, c.incoming);
    TNoticeLog log;
    conv.MergeMessageList(reply, &log);
    EXPECT_EQ(Ids(conv), c.after) << c.what;
    EXPECT_EQ(log.Events, c.notices) << c.what;
    EXPECT_EQ(conv.ListedAt, 46000);
    ASSERT_EQ(conv.PendingMessages().Count(), 1u) << c.what;
    for (const auto& m : conv.Messages.Items) {
      // Messages held before stay unmarked, and only those the reply added are marked new.
      const bool wasLocal = std::count(c.local.begin(), c.local.end(), m->Id) > 0;
      EXPECT_EQ(m->State, wasLocal ? kStateNone : kStateNew) << c.what << " " << m->Id;
    }
  }
  // A short list fails before the copy changes.
  TForumClientConversation conv;
  conv.Messages.Items.push_back(Message(5));
  TForumDataStrings bad;
  bad.SetVersion(2);
  bad.WriteDateTime(1);
  // Announces three records and writes none, so reading runs out of data.
  bad.WriteInteger(3);
  bad.SetReadPosition(0);
  EXPECT_EQ(ErrorText([&] { conv.MergeMessageList(bad, nullptr); }), kForumNotEnoughData);
  // The old message is still there: the reply is read in full before anything is changed.
  EXPECT_EQ(Ids(conv), std::vector<int32_t>{5});
}

// Follows one conversation from draft to removal. Publishing moves the same objects between lists
// instead of copying them, so the references taken early stay valid across it; the steps depend on
// each other and on their order.
TEST(ForumClientDrafts, DraftsEditCopiesAndPublishing) {
  TForumClientGroup forum;
  forum.Id = 1;
  TForumClientConversation* current = nullptr;
  TForumClientMessage* currentMessage = nullptr;
  TForumDraftContext context;
  context.UserName = u"ann";
  context.UserNumber = 7;
  // The context holds the addresses of these pointers, through which creating a draft selects the
  // new conversation and its message.
  context.CurrentConversation = &current;
  context.CurrentMessage = &currentMessage;

  TForumClientConversation& draft = forum.NewDraftConversation(context);
  EXPECT_EQ(current, &draft);
  EXPECT_TRUE(forum.IsDraft(draft));
  ASSERT_EQ(draft.PendingMessages().Count(), 1u);
  TForumClientMessage& first = *draft.PendingMessages().Items[0];
  EXPECT_EQ(currentMessage, &first);
  EXPECT_EQ(first.Author, u"ann");
  EXPECT_EQ(first.AuthorNumber, 7);
  EXPECT_EQ(first.State, kStateEditing);
  EXPECT_EQ(draft.State, kStateEditing);
  EXPECT_EQ(draft.MessageCount, 1);
  EXPECT_GT(draft.Started, 0);

  // The ids are assigned before publishing, as the lookups afterwards go by id.
  draft.Id = 50;
  first.Id = 500;
  // Moves the conversation out of the drafts and its first message out of the pending list in one
  // step.
  forum.PublishDraft(draft, first);
  EXPECT_FALSE(forum.IsDraft(draft));
  EXPECT_EQ(forum.FindConversation(50), &draft);
  EXPECT_EQ(draft.FindMessage(500), &first);
  EXPECT_EQ(draft.State, kStateNone);

  // An edit copy takes the posted attachments; cancelling it gives them back.
  first.Attachments.Items.push_back(Attachment(9));
  // The copy keeps id 500, which ties it to the posted message. The attachments are moved to it,
  // not duplicated, so the posted message has none meanwhile.
  TForumClientMessage& copy = draft.NewEditCopy(first, context);
  EXPECT_EQ(copy.Id, 500);
  EXPECT_EQ(copy.State, kStateEditing);
  EXPECT_EQ(first.Attachments.Count(), 0u);
  EXPECT_EQ(copy.Attachments.Count(), 1u);
  TNoticeLog log;
  // Set to 2 so that the count has room to fall: cancelling the pending copy takes one off, giving
  // 1.
  draft.MessageCount = 2;
  draft.CancelPending(copy, &log);
  EXPECT_EQ(first.Attachments.Count(), 1u);
  EXPECT_EQ(log.Events, std::vector<std::string>{"m500"}) << "the copy alone is announced, not the attachment";
  EXPECT_FALSE(draft.HasPending());
  EXPECT_EQ(draft.MessageCount, 1);

  // A reply draft marks the conversation R; an edit replaces the posted message with its new id.
  TForumClientMessage& reply = draft.NewDraftMessage(context);
  EXPECT_EQ(draft.State, kStateReply);
  reply.Id = 600;
  draft.PublishPending(reply);
  // Published messages go in by id, so 600 comes before 500.
  EXPECT_EQ(Ids(draft), (std::vector<int32_t>{600, 500}));
  TForumClientMessage& edit = draft.NewEditCopy(first, context);
  edit.Id = 700;
  // The posted message 500 is removed and announced, and the edit takes its place under id 700.
  // From here on, first must not be used.
  draft.ReplacePosted(edit, 500, &log);
  EXPECT_EQ(Ids(draft), (std::vector<int32_t>{700, 600}));
  EXPECT_EQ(log.Events.back(), "m500");

  // Moving attachments and publishing one.
  TForumClientAttachment& pending = edit.NewDraftAttachment();
  EXPECT_EQ(pending.State, kStateEditing);
  // The draft attachment takes its message id when it is made, which is why edit.Id is set before.
  EXPECT_EQ(pending.MessageId, 700);
  pending.Id = 3;
  edit.PublishAttachment(pending);
  EXPECT_FALSE(edit.HasPendingAttachments());
  // The attachment moved over with the edit copy comes first, and the published one is added at
  // the end.
  EXPECT_EQ(edit.Attachments.Items.back()->Id, 3);

  // Removing the conversation announces everything below it first.
  log.Events.clear();
  // After this call draft and edit refer to removed objects, so only the log and the forum are
  // looked at. The conversation's own notice comes last.
  ASSERT_TRUE(forum.RemoveConversation(draft, &log));
  EXPECT_EQ(log.Events.back(), "c50");
  EXPECT_EQ(forum.Conversations.Count(), 0u);
}

// Matches looks at the subject and the message bodies without regard to case, also for letters
// outside ASCII such as ü.
TEST(ForumClientDrafts, FilterAndCounts) {
  TForumClientConversation c;
  c.Subject = u"Grüße";
  c.Messages.Items.push_back(Message(2, true));
  c.Messages.Items.push_back(Message(1, false, kStateDeleted));
  c.Messages.Items[0]->Body = u"The QUICK fox";
  EXPECT_TRUE(c.Matches(u"grüße"));
  EXPECT_TRUE(c.Matches(u"quick"));
  EXPECT_FALSE(c.Matches(u"slow"));
  EXPECT_FALSE(c.HasOthers()) << "the other user's message is deleted";
  // Message 2 is the user's own; message 1 is not counted.
  EXPECT_EQ(c.OwnCount(), 1);
  c.PendingMessages().Items.push_back(Message(0, true, kStateEditing));
  EXPECT_TRUE(c.Matches(u"slow")) << "a draft always shows";
  TForumClientGroup g;
  auto linked = std::make_unique<TForumClientConversation>();
  linked->LinkName = u"Welcome";
  linked->Id = 4;
  g.Conversations.Items.push_back(std::move(linked));
  EXPECT_EQ(g.FindConversationByLink(u"WELCOME")->Id, 4);
  g.Conversations.Items[0]->State = kStateArchived;
  // An archived conversation is skipped, even though its link name still matches.
  EXPECT_EQ(g.FindConversationByLink(u"welcome"), nullptr);
}

// A range names ids still to be listed. A new round starts one above the highest id known:
// conversation 41 gives 42, the message tracker's HighestId of 99 gives 100, and with nothing
// known the attachments start at 1.
TEST(ForumClientTrackers, ListingRoundsOpenRangesAndCommitRelists) {
  TForumClientGroup g;
  ASSERT_EQ(g.ConversationTracker.Ranges.Count(), 1u);
  EXPECT_EQ(g.ConversationTracker.Ranges.Items[0]->From, 0);
  // Everything listed: the next round opens a range above the newest.
  for (TForumListingTracker* t : {&g.ConversationTracker, &g.MessageTracker, &g.AttachmentTracker})
    t->Ranges.Items.clear();
  auto c = std::make_unique<TForumClientConversation>();
  c->Id = 41;
  g.Conversations.Items.push_back(std::move(c));
  g.MessageTracker.HighestId = 99;
  g.StartListingRound();
  EXPECT_TRUE(g.ListingStarted);
  EXPECT_EQ(g.ConversationTracker.Ranges.Items[0]->From, 42);
  EXPECT_EQ(g.MessageTracker.Ranges.Items[0]->From, 100);
  EXPECT_EQ(g.AttachmentTracker.Ranges.Items[0]->From, 1);
  EXPECT_EQ(g.MessageTracker.Ranges.Items[0]->To, kForumOpenEnd);
  g.StartListingRound();
  EXPECT_EQ(g.MessageTracker.Ranges.Count(), 1u) << "an open range is not opened twice";

  // A is the committed relisting and B the one just finished. Commit keeps A's date and the larger
  // id, as with 10 and 20 giving 20. An A date of 0 or as small as 365 counts as none, so B's date
  // and id are taken; an IdB of 0 means there is nothing to commit.
  struct Case {
    TDateTime dateA;
    int32_t idA;
    TDateTime dateB;
    int32_t idB;
    TDateTime wantDate;
    int32_t wantId;
  } cases[] = {
      {46000, 10, 46001, 20, 46000, 20},
      {46000, 30, 46001, 20, 46000, 30},
      {0, 0, 46001, 20, 46001, 20},
      {365, 5, 46001, 20, 46001, 20},
      {0, 0, 46001, 0, 0, 0},
      {46000, 0, 0, 0, 46000, 0},
  };
  for (const Case& k : cases) {
    TForumClientRelist r;
    r.DateA = k.dateA, r.IdA = k.idA, r.DateB = k.dateB, r.IdB = k.idB;
    r.Commit();
    EXPECT_EQ(r.DateA, k.wantDate);
    EXPECT_EQ(r.IdA, k.wantId);
    // Cleared after the commit, so committing again changes nothing.
    EXPECT_EQ(r.IdB, 0);
  }
}

// Known ids are listed again from the date the copy is known to be complete: the last whole round's earliest
// reply, else the stored relist date; a relisting still under way is not doubled.
TEST(ForumClientTrackers, KnownIdsAreRelistedSinceTheLastWholeRound) {
  struct Case {
    const char* name;
    TDateTime storedA;
    int32_t storedIdA;
    TDateTime roundDate;
    bool roundDone;
    TDateTime wantSince;  // 0: no relist range
  } cases[] = {
      {"nothing listed before", 0, 0, 0, true, 0},
      {"the stored date", 46000, 30, 0, true, 46000},
      {"the last whole round", 46000, 30, 46010.5, true, 46010.5},
      {"a round not done keeps its date for later", 46000, 30, 46010.5, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TForumClientGroup g;
    auto c = std::make_unique<TForumClientConversation>();
    c->Id = 41;
    g.Conversations.Items.push_back(std::move(c));
    TForumListingTracker& t = g.ConversationTracker;
    t.Ranges.Items.clear();
    // A range left in the list is what makes the earlier round count as unfinished.
    if (!k.roundDone) t.Ranges.Items.push_back(std::make_unique<TForumClientRange>(0, 20));
    t.Relist.DateA = k.storedA;
    t.Relist.IdA = k.storedIdA;
    if (k.roundDate > 0) {
      // The first reply of a round sets its date. The earliest one is the right start, because
      // changes made while the round was running would otherwise be missed.
      t.Listed(k.roundDate);
      t.Listed(k.roundDate + 1);  // a later reply of the same round does not move the date
    }
    g.StartListingRound();
    // Refers to the range itself and not to its place in the list, so it stays valid if the list
    // grows.
    const TForumClientRange& last = *t.Ranges.Items.back();
    if (k.wantSince == 0) {
      // Since is 0 on a range that lists everything, so no range here is a relisting.
      for (const auto& r : t.Ranges.Items) EXPECT_EQ(r->Since, 0);
      continue;
    }
    EXPECT_EQ(t.Ranges.Items.front()->From, 42);
    EXPECT_EQ(t.Ranges.Items.front()->Since, 0);
    EXPECT_EQ(last.From, 0);
    EXPECT_EQ(last.To, 41);
    EXPECT_EQ(last.Since, k.wantSince);
    const size_t count = t.Ranges.Count();
    // A second round while the first still waits must leave both ranges as they are.
    g.StartListingRound();
    EXPECT_EQ(t.Ranges.Count(), count) << "the waiting relisting is not added again";
  }
}

// ---- The store ----

namespace {

// Builds one forum with something in each place that must survive saving: a posted message,
// attachments posted and pending, a draft reply, an unsent conversation and a half-finished
// message listing.
TForumStore SampleStore() {
  TForumStore store;
  auto g = std::make_unique<TForumClientGroup>();
  g->Id = 1;
  g->Name = u"General";
  g->Kind = u'p';
  auto c = std::make_unique<TForumClientConversation>();
  c->Id = 10;
  c->GroupId = 1;
  c->Subject = u"Grüße";
  c->ListedAt = 46000.5;
  auto m = Message(100, true);
  m->Body = u"line one\r\nline two\r\n";
  m->Attachments.Items.push_back(Attachment(200));
  m->Attachments.Items[0]->FileName = u"notes.txt";
  auto draftAttachment = Attachment(0, kStateEditing);
  // The length is given because the content has a zero byte inside; without it the string would
  // end after "bin".
  draftAttachment->Content = Bytes(std::string("bin\0ary", 7));
  draftAttachment->Size = 7;
  m->PendingAttachments().Items.push_back(std::move(draftAttachment));
  c->Messages.Items.push_back(std::move(m));
  c->PendingMessages().Items.push_back(Message(0, true, kStateEditing));
  g->Conversations.Items.push_back(std::move(c));
  auto draft = std::make_unique<TForumClientConversation>();
  draft->Subject = u"unsent";
  g->Drafts.Items.push_back(std::move(draft));
  g->MessageTracker.HighestId = 100;
  // Changes the range a new tracker starts with into a closed one, 50 to 60, so that loading has
  // to add an open one.
  g->MessageTracker.Ranges.Items[0]->From = 50;
  g->MessageTracker.Ranges.Items[0]->To = 60;
  g->MessageTracker.Relist.DateA = 46000;
  g->MessageTracker.Relist.IdA = 40;
  store.Forums.Items.push_back(std::move(g));
  return store;
}

}  // namespace

// Uses the default file name, which depends on the home folder, so the sandbox has to exist before
// the name is asked for.
TEST(ForumStore, RoundTripKeepsTheCopyDraftsAndTrackers) {
  testsupport::TUserSandbox sandbox;
  const std::u16string file = TForumStore::DefaultFileName(false);
  EXPECT_NE(file.find(plat::FileNameToUnicode(sandbox.Home().string() + "/.cache/")), std::u16string::npos);
  SampleStore().SaveToFile(file);
  struct stat st {};
  ASSERT_EQ(::stat(plat::UnicodeToFileName(file).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  TForumStore back;
  ASSERT_TRUE(back.LoadFromFile(file));
  ASSERT_EQ(back.Forums.Count(), 1u);
  const TForumClientGroup& g = *back.Forums.Items[0];
  EXPECT_EQ(g.Name, u"General");
  ASSERT_EQ(g.Conversations.Count(), 1u);
  const TForumClientConversation& c = *g.Conversations.Items[0];
  EXPECT_EQ(c.Subject, u"Grüße");
  EXPECT_EQ(c.ListedAt, 46000.5);
  ASSERT_EQ(c.Messages.Count(), 1u);
  const TForumClientMessage& m = *c.Messages.Items[0];
  EXPECT_EQ(m.Body, u"line one\r\nline two\r\n");
  EXPECT_EQ(m.Attachments.Items[0]->FileName, u"notes.txt");
  ASSERT_TRUE(m.HasPendingAttachments());
  // All seven bytes, including those after the zero.
  EXPECT_EQ(m.Pending->Items[0]->Content->Bytes(), std::string("bin\0ary", 7));
  EXPECT_TRUE(c.HasPending());
  ASSERT_EQ(g.Drafts.Count(), 1u);
  EXPECT_EQ(g.Drafts.Items[0]->Subject, u"unsent");
  // Read back with an open range first; the relisting starts again above the last relisted id.
  EXPECT_EQ(g.MessageTracker.HighestId, 100);
  EXPECT_EQ(g.MessageTracker.Ranges.Items[0]->To, kForumOpenEnd);
  // The last relisted id was 40, so the open range starts at 41. The stored closed range is kept
  // as well, which makes two.
  EXPECT_EQ(g.MessageTracker.Ranges.Items[0]->From, 41);
  EXPECT_EQ(g.MessageTracker.Ranges.Count(), 2u);
  EXPECT_EQ(g.ConversationTracker.Ranges.Items[0]->From, 0);
}

// Loading must report failure and leave an empty store for damage at each layer: no zlib data, a
// zlib stream cut short, a whole stream with content that ends nine bytes early, a wrong first
// byte, and a count the bytes cannot back.
TEST(ForumStore, DamagedFilesLoadAsAnEmptyStore) {
  testsupport::TTempFolder dir;
  // The serialized bytes before compression, so that the cases can damage the content and then
  // pack it into a valid stream.
  const std::string good = [] {
    TForumStore s = SampleStore();
    return s.Serialize();
  }();
  std::string hugeCount = good;
  // Bytes 1 to 4 hold the count, low byte first, so this makes it 2147483647. Byte 0, the format,
  // stays right, and the load gets as far as the count.
  hugeCount.replace(1, 4, std::string("\xff\xff\xff\x7f", 4));  // a forum count far beyond the bytes
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not zlib", "plain text"},
      {"cut compressed", Packed(good).substr(0, Packed(good).size() / 2)},
      {"cut content", Packed(good.substr(0, good.size() - 9))},
      {"other format", Packed("\x07" + good.substr(1))},
      {"huge count", Packed(hugeCount)},
  };
  for (const Case& c : cases) {
    testsupport::WriteBytes(dir.Path() / "store", c.bytes);
    TForumStore store;
    // Put in beforehand to show that a failed load also clears what the store held.
    store.Forums.Items.push_back(std::make_unique<TForumClientGroup>());
    EXPECT_FALSE(store.LoadFromFile(dir.Name("store"))) << c.what;
    EXPECT_EQ(store.Forums.Count(), 0u) << c.what;
  }
  TForumStore missing;
  // A file that does not exist is reported by the result, not by an exception.
  EXPECT_FALSE(missing.LoadFromFile(dir.Name("none")));
}

// A child process saves the same store over and over until it is killed, and the parent then loads
// the file. An interrupted save must leave a complete earlier store under the name.
TEST(ForumStore, AKilledSaveLeavesAReadableStore) {
  testsupport::TTempFolder dir;
  const std::u16string file = dir.Name("Forum.store");
  TForumStore big = SampleStore();
  // Enough content that a save takes a while, so the kill lands inside one.
  auto& pending = big.Forums.Items[0]->Conversations.Items[0]->Messages.Items[0]->Pending->Items[0];
  std::string noise(4u << 20, '\0');
  // Scatters the byte values so that the 4 MiB do not shrink to almost nothing when compressed,
  // which would make a save too short to hit.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  pending->Content = Bytes(noise);
  pending->Size = static_cast<int32_t>(noise.size());
  // A complete store is in place before the first child starts.
  big.SaveToFile(file);
  for (int round = 0; round < 3; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      // The child has no way out of this loop and ends only by the signal, so it does not run on
      // into the rest of the test.
      for (int i = 0;; ++i) {
        big.SaveToFile(file);
        // Tells the parent that one save is complete and the next is about to begin. The negation
        // only quiets the warning about an ignored result.
        if (i == 0) (void)!::write(ready[1], "x", 1);
      }
    }
    ::close(ready[1]);
    char c;
    // Waits for the first save. The parent has closed its own write end, so if the child dies
    // early the read returns 0 and the test fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    TForumStore back;
    ASSERT_TRUE(back.LoadFromFile(file)) << "round " << round;
    // The full size shows that the big content was not cut off. The saves are identical, so it
    // does not matter which of them is found.
    EXPECT_EQ(back.Forums.Items[0]->Conversations.Items[0]->Messages.Items[0]->Pending->Items[0]->Content->Size(),
              static_cast<int64_t>(noise.size()));
  }
}
