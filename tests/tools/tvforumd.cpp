// tvforumd: a forum server for tests. It keeps a forum in memory, seeded from a small file, and speaks every
// request of docs/forum-protocol.md over HTTP POST; chosen by --mode it plays a bad server instead.
//
//   tvforumd [--seed FILE] [--mode MODE] [--time-limit SECONDS] [--size BYTES]
//
// It listens on 127.0.0.1 only, on a port the system chooses, and prints "PORT <n>" on its first line. It stops by
// itself after the time limit (default 120 s), so a test that dies never leaves it behind for long.
//
// Modes: good (default); the status words error, needlogin, deleted, otheruser, readonly, hasreplies (every request
// gets that word); empty (no body), short (3 bytes), four (4 zero bytes), truncated (an attachment length beyond
// the body), cut (the compressed part cut in half), badzlib (not a zlib stream), zerotext (a text length of 0),
// negativetext (a text length of -1), negativeattachment, version (version line 3), oversize (a good reply with an
// attachment of --size bytes, default 2 MB), bomb (a short text followed by 256 MB of zeros in the same stream),
// lf (line breaks LF only), nul (a NUL and junk after the reply text), drip (the good reply one byte at a time),
// silent (accepts, reads the request and never answers), close (closes without an answer), status500, omitposted
// (a good server whose replies to a post leave the message just posted out of the message list).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "forum/ForumExchange.h"
#include "forum/ForumRecords.h"

using namespace forum;

namespace {

// The mode, the attachment size and the deadline are set by main before the first connection
// thread starts and only read after that, so the threads use them without a lock.
std::string gMode = "good";
size_t gOversize = 2u << 20;
std::chrono::steady_clock::time_point gDeadline;

// ---- The forum in memory ----

struct TUser {
  TForumUser Record;
  // Kept as the UTF-8 bytes of the seed file; LOGIN converts the password from the request to
  // UTF-8 before it compares the two.
  std::string Password;
  char16_t Role = 0;
};

struct TStoredAttachment {
  TForumAttachment Record;
  std::string Content;  // as it travels (compressed when the record says z)
};

// The whole state that connection threads share. Answer holds Lock while it works on it; LoadSeed
// does without, because it runs before any thread exists. The maps are sorted by descending id,
// and the "newest first" lists rely on that order.
struct TForum {
  std::mutex Lock;
  std::vector<TUser> Users;
  std::map<std::u16string, int32_t> Sessions;  // key -> index into Users
  std::vector<TForumGroup> Groups;
  std::map<int32_t, TForumConversation, std::greater<>> Conversations;
  std::map<int32_t, TForumMessage, std::greater<>> Messages;
  std::map<int32_t, TStoredAttachment, std::greater<>> Attachments;
  // Ids for posted items count up from here. Seeded ids should stay below it: a posted item is
  // stored with operator[], so it would replace a seeded item of the same kind that has the same
  // id.
  int32_t NextId = 1000;
  int32_t NextSession = 1;
};

TForum gForum;

// Gives a seeded item a repeatable date: one minute per id after 1 January 2024, as 1.0 is a day
// and a day has 1440 minutes. Id 2880 falls on 3 January. A higher id is thus also a later date.
TDateTime SeedDate(int32_t Id) { return plat::EncodeDateTime({2024, 1, 1, 0, 0, 0, 0}) + Id / 1440.0; }

std::vector<std::string> SplitTabs(const std::string& Line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = Line.find('\t', start);
    // Without a further tab, tab is npos and the length is a huge number, which substr clips to
    // the end of the line. Empty fields are kept, so "a", tab, tab, "b" gives three fields.
    fields.push_back(Line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

std::u16string U(const std::string& s) { return plat::Utf8ToUtf16(s); }

// The seed file: one item per line, fields separated by tabs, "#" lines ignored; "\n" in a body is a line break.
//   user NAME PASSWORD ROLE NUMBER
//   forum ID KIND NAME
//   conversation ID FORUM AUTHOR SUBJECT LINKNAME
//   message ID CONVERSATION AUTHOR SUMMARY BODY
//   attachment ID MESSAGE FILENAME TYPE CONTENT
bool LoadSeed(const std::string& Path) {
  // Lines are stored as they are read, so order matters: a conversation must precede its messages
  // and a message its attachments, because at() throws for an unknown id. Users must precede their
  // messages, or AuthorNumber is not filled in. A line with an unknown first word is passed over.
  std::ifstream in(Path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = SplitTabs(line);
    // Ends the program with exit code 2 when a line has fewer than n fields, the first word
    // included. Surplus fields are ignored.
    const auto need = [&](size_t n) {
      if (f.size() < n) {
        std::fprintf(stderr, "tvforumd: bad seed line: %s\n", line.c_str());
        std::exit(2);
      }
    };
    if (f[0] == "user") {
      need(5);
      TUser u;
      u.Record.Id = std::atoi(f[4].c_str());
      u.Record.Name = U(f[1]);
      u.Record.UserNumber = u.Record.Id;
      u.Password = f[2];
      u.Role = f[3].empty() ? 0 : static_cast<char16_t>(f[3][0]);
      gForum.Users.push_back(u);
    } else if (f[0] == "forum") {
      need(4);
      TForumGroup g;
      g.Id = std::atoi(f[1].c_str());
      g.Kind = static_cast<char16_t>(f[2][0]);
      g.Name = U(f[3]);
      gForum.Groups.push_back(g);
    } else if (f[0] == "conversation") {
      need(6);
      TForumConversation c;
      c.Id = std::atoi(f[1].c_str());
      c.GroupId = std::atoi(f[2].c_str());
      c.Subject = U(f[4]);
      c.LinkName = U(f[5]);
      c.Started = c.LastPost = SeedDate(c.Id);
      gForum.Conversations[c.Id] = c;
    } else if (f[0] == "message") {
      need(6);
      TForumMessage m;
      m.Id = std::atoi(f[1].c_str());
      m.ConversationId = std::atoi(f[2].c_str());
      auto& c = gForum.Conversations.at(m.ConversationId);
      m.GroupId = c.GroupId;
      m.Author = U(f[3]);
      for (const TUser& u : gForum.Users)
        if (u.Record.Name == m.Author) m.AuthorNumber = u.Record.UserNumber;
      m.Posted = m.Edited = SeedDate(m.Id);
      m.Summary = U(f[4]);
      std::string body = f[5];
      // Each pass replaces one backslash and n by CR LF, which holds no such pair itself, so the
      // loop ends.
      for (size_t p; (p = body.find("\\n")) != std::string::npos;) body.replace(p, 2, "\r\n");
      m.Body = U(body);
      m.HasBody = true;
      // c refers to the stored conversation, so its count and last post date follow the messages
      // as they are loaded.
      c.MessageCount++;
      if (m.Posted > c.LastPost) c.LastPost = m.Posted;
      gForum.Messages[m.Id] = m;
    } else if (f[0] == "attachment") {
      need(6);
      TStoredAttachment a;
      a.Record.Id = std::atoi(f[1].c_str());
      a.Record.MessageId = std::atoi(f[2].c_str());
      const TForumMessage& m = gForum.Messages.at(a.Record.MessageId);
      a.Record.ConversationId = m.ConversationId;
      a.Record.GroupId = m.GroupId;
      a.Record.FileName = U(f[3]);
      a.Record.Type = std::atoi(f[4].c_str());
      a.Content = f[5];
      // The size is that of the bytes as they stand in the seed line, which are also the bytes
      // that DOWNLOADATTACHMENT sends.
      a.Record.Size = static_cast<int32_t>(a.Content.size());
      gForum.Attachments[a.Record.Id] = a;
    }
  }
  return true;
}

// ---- Replies ----

struct TReply {
  TForumDataStrings Text;
  std::string Attachment;
  TReply() { Text.SetVersion(kForumVersion); }
};

void Status(TReply& R, const char16_t* Word) { R.Text.WriteHeader(Word); }

void Error(TReply& R, const std::u16string& Text) {
  R.Text.WriteHeader(u"ERROR");
  R.Text.WriteStrings(SplitForumLines(Text));
}

// Reads the session from the request and so moves the reader on to the request's own values. The
// key must be known and must belong to the user number sent with it; otherwise the result is null.
// The pointer stays valid because Users does not grow after seeding. The caller must hold the
// lock.
const TUser* SessionUser(TForumDataStrings& In) {
  TForumSession s;
  s.ReadFrom(In);
  const auto it = gForum.Sessions.find(s.Key);
  if (it == gForum.Sessions.end()) return nullptr;
  const TUser& u = gForum.Users[static_cast<size_t>(it->second)];
  return u.Record.UserNumber == s.UserNumber ? &u : nullptr;
}

const TForumGroup* FindGroup(int32_t Id) {
  for (const TForumGroup& g : gForum.Groups)
    if (g.Id == Id) return &g;
  return nullptr;
}

void WriteGroups(TReply& R) {
  R.Text.WriteInteger(static_cast<int32_t>(gForum.Groups.size()));
  for (const TForumGroup& g : gForum.Groups) g.WriteTo(R.Text);
}

// A message as this user sees it: "own" is the reader's.
TForumMessage Seen(const TForumMessage& M, const TUser& User) {
  // Works on a copy, since Own depends on who is reading and the stored message is shared by all
  // users.
  TForumMessage m;
  m.Assign(M);
  m.Own = M.AuthorNumber == User.Record.UserNumber;
  return m;
}

// The messages of a conversation with their bodies, newest first, after the time they were taken; Omit (an id)
// is left out.
void WriteMessageList(TReply& R, int32_t ConversationId, const TUser& User, int32_t Omit = 0) {
  R.Text.WriteDateTime(plat::Now());
  std::vector<TForumMessage> list;
  // Omit 0 is the way to leave nothing out, so a seeded message should not have id 0.
  for (const auto& [id, m] : gForum.Messages)
    if (m.ConversationId == ConversationId && id != Omit) list.push_back(Seen(m, User));
  R.Text.WriteInteger(static_cast<int32_t>(list.size()));
  for (const TForumMessage& m : list) {
    m.WriteTo(R.Text);
    m.WriteBody(R.Text);
  }
}

// The listing values: forum, [from, to], limit, since. Items newest first; "covered from" is the lowest id that
// the reply answers for (From when the whole range was answered).
struct TListing {
  int32_t From, To, Limit;
  TDateTime Since;
};

// The four values come last in every listing request, so the caller must have read the forum id,
// and for messages the conversation id, before this.
TListing ReadListing(TForumDataStrings& In) {
  TListing l;
  In.NeedLines(4);
  l.From = In.ReadInteger();
  l.To = In.ReadInteger();
  l.Limit = In.ReadInteger();
  l.Since = In.ReadDateTime();
  // WriteListing stops when the number of chosen items equals the limit. A negative limit would
  // never be equal to it and would list everything, and 0 would give an empty list each time, so
  // both become 1.
  if (l.Limit <= 0) l.Limit = 1;
  return l;
}

// Walks the items from the highest id down and takes those in range that Picked accepts, until the
// limit is reached. With From 1, To 50, Limit 2 and matches 9, 7 and 4, it chooses 9 and 7, then
// meets 4 and reports 5 as covered; the client can go on with To 4. With just two matches the
// limit is never exceeded and covered stays 1.
template <class Map, class Pick, class Write>
void WriteListing(TReply& R, const TListing& L, const Map& Items, Pick Picked, Write WriteItem) {
  R.Text.WriteDateTime(plat::Now());
  // The pointers lead into the map itself, so the lock must be held until the last item is
  // written.
  std::vector<const typename Map::mapped_type*> chosen;
  int32_t covered = L.From;
  for (const auto& [id, item] : Items) {
    if (id > L.To || id < L.From || !Picked(item)) continue;
    if (static_cast<int32_t>(chosen.size()) == L.Limit) {
      covered = id + 1;
      break;
    }
    chosen.push_back(&item);
  }
  R.Text.WriteInteger(covered);
  R.Text.WriteInteger(static_cast<int32_t>(chosen.size()));
  for (const auto* item : chosen) WriteItem(*item);
}

// Carries out one request. It reads in a fixed order: version, request name, session (not for
// LOGIN), then the values of that request. An Exception thrown on the way reaches ReplyFor, which
// answers with ERROR instead.
void Answer(TForumDataStrings& In, TReply& R) {
  In.ReadVersion(kForumVersion);
  In.NeedLines(1);
  const std::u16string name = In.ReadString();
  // Held until the reply is complete, so each request sees and changes the forum as one step, and
  // the pointers and iterators below stay valid. The helpers do not lock; the mutex is not
  // recursive, so they must not start to.
  std::lock_guard<std::mutex> lock(gForum.Lock);
  if (name == u"LOGIN") {
    In.NeedLines(2);
    // Declarators are evaluated from left to right, so the name is read before the password. As
    // two arguments of one function call the order would not be fixed.
    const std::string user = plat::Utf16ToUtf8(In.ReadString()), password = plat::Utf16ToUtf8(In.ReadString());
    for (size_t i = 0; i < gForum.Users.size(); ++i) {
      const TUser& u = gForum.Users[i];
      if (plat::Utf16ToUtf8(u.Record.Name) != user || u.Password != password) continue;
      TForumSession s;
      // The counter alone makes every key different, even if rand returns the same number twice.
      s.Key = U("s" + std::to_string(gForum.NextSession++) + "-" + std::to_string(std::rand()));
      s.UserNumber = u.Record.UserNumber;
      gForum.Sessions[s.Key] = static_cast<int32_t>(i);
      Status(R, u"LOGIN");
      s.WriteTo(R.Text);
      R.Text.WriteDateTime(plat::Now());
      R.Text.WriteChar(u.Role);
      u.Record.WriteTo(R.Text);
      WriteGroups(R);
      return;
    }
    Error(R, u"The user name or the password is wrong.");
    return;
  }
  const TUser* user = SessionUser(In);
  // From here on each request needs a valid session, even one with an unknown name: that gets
  // NEEDLOGIN before its name is looked at.
  if (!user) return Status(R, u"NEEDLOGIN");
  const TUser& me = *user;
  const auto ownMessage = [&](const TForumMessage& m) { return m.AuthorNumber == me.Record.UserNumber; };

  if (name == u"LISTFORUMS") {
    Status(R, u"LISTFORUMS");
    R.Text.WriteDateTime(plat::Now());
    WriteGroups(R);
  } else if (name == u"LISTCONVERSATIONS") {
    In.NeedLines(1);
    const int32_t forumId = In.ReadInteger();
    const TListing l = ReadListing(In);
    if (!FindGroup(forumId)) return Status(R, u"DELETED");
    Status(R, u"LISTCONVERSATIONS");
    WriteListing(
        R, l, gForum.Conversations,
        [&](const TForumConversation& c) { return c.GroupId == forumId && (l.Since == 0 || c.LastPost > l.Since); },
        [&](const TForumConversation& c) { c.WriteTo(R.Text); });
  } else if (name == u"LISTMESSAGES") {
    In.NeedLines(2);
    const int32_t forumId = In.ReadInteger(), conversationId = In.ReadInteger();
    const TListing l = ReadListing(In);
    if (!FindGroup(forumId)) return Status(R, u"DELETED");
    Status(R, u"LISTMESSAGES");
    WriteListing(
        R, l, gForum.Messages,
        [&](const TForumMessage& m) {
          // Conversation 0 means all conversations of the forum. Edited is compared rather than
          // Posted, so a message changed after Since is listed again.
          return m.GroupId == forumId && (conversationId == 0 || m.ConversationId == conversationId) &&
                 (l.Since == 0 || m.Edited > l.Since);
        },
        [&](const TForumMessage& m) { Seen(m, me).WriteTo(R.Text); });
  } else if (name == u"LISTATTACHMENTS") {
    In.NeedLines(1);
    const int32_t forumId = In.ReadInteger();
    const TListing l = ReadListing(In);
    if (!FindGroup(forumId)) return Status(R, u"DELETED");
    Status(R, u"LISTATTACHMENTS");
    WriteListing(
        R, l, gForum.Attachments, [&](const TStoredAttachment& a) { return a.Record.GroupId == forumId; },
        [&](const TStoredAttachment& a) { a.Record.WriteTo(R.Text); });
  } else if (name == u"DOWNLOADCONVERSATION") {
    In.NeedLines(1);
    const auto it = gForum.Conversations.find(In.ReadInteger());
    if (it == gForum.Conversations.end()) return Status(R, u"DELETED");
    Status(R, u"DOWNLOADCONVERSATION");
    it->second.WriteTo(R.Text);
    WriteMessageList(R, it->first, me);
    // Only the records of the attachments are sent here; the content of each takes a
    // DOWNLOADATTACHMENT of its own.
    std::vector<const TForumAttachment*> list;
    for (const auto& [id, a] : gForum.Attachments)
      if (a.Record.ConversationId == it->first) list.push_back(&a.Record);
    R.Text.WriteInteger(static_cast<int32_t>(list.size()));
    for (const TForumAttachment* a : list) a->WriteTo(R.Text);
  } else if (name == u"DOWNLOADATTACHMENT") {
    In.NeedLines(1);
    const auto it = gForum.Attachments.find(In.ReadInteger());
    if (it == gForum.Attachments.end()) return Status(R, u"DELETED");
    Status(R, u"DOWNLOADATTACHMENT");
    // The content goes into the attachment part of the body, which Body sends as it is, outside
    // the zlib stream.
    R.Attachment = it->second.Content;
  } else if (name == u"DELETECONVERSATION") {
    In.NeedLines(1);
    const int32_t id = In.ReadInteger();
    // All messages are checked before the first is erased, so a refusal leaves the conversation
    // whole. An unknown id passes the check, erases nothing and is reported as deleted.
    for (const auto& [mid, m] : gForum.Messages)
      if (m.ConversationId == id && !ownMessage(m)) return Status(R, u"HASREPLIES");
    for (auto it = gForum.Messages.begin(); it != gForum.Messages.end();)
      it = it->second.ConversationId == id ? gForum.Messages.erase(it) : std::next(it);
    gForum.Conversations.erase(id);
    Status(R, u"DELETECONVERSATION");
  } else if (name == u"DELETEMESSAGE") {
    In.NeedLines(1);
    const auto it = gForum.Messages.find(In.ReadInteger());
    // A message that is already gone counts as deleted, so a client can repeat the request without
    // getting an error.
    if (it == gForum.Messages.end()) return Status(R, u"DELETEMESSAGE");
    if (!ownMessage(it->second)) return Status(R, u"OTHERUSER");
    // Copied first, because erase makes the iterator invalid.
    const int32_t conversation = it->second.ConversationId;
    gForum.Messages.erase(it);
    for (const auto& [mid, m] : gForum.Messages)
      if (m.ConversationId == conversation) return Status(R, u"DELETEMESSAGE");
    // The last message took its conversation with it.
    gForum.Conversations.erase(conversation);
    Status(R, u"DELETECONVERSATION");
  } else if (name == u"DELETEATTACHMENT") {
    In.NeedLines(1);
    const auto it = gForum.Attachments.find(In.ReadInteger());
    if (it == gForum.Attachments.end()) return Status(R, u"DELETEATTACHMENT");
    // An attachment record names no owner; the author of its message decides who may delete it.
    const auto m = gForum.Messages.find(it->second.Record.MessageId);
    if (m != gForum.Messages.end() && !ownMessage(m->second)) return Status(R, u"OTHERUSER");
    gForum.Attachments.erase(it);
    Status(R, u"DELETEATTACHMENT");
  } else if (name == u"POSTCONVERSATION" || name == u"POSTMESSAGE" || name == u"EDITMESSAGE") {
    // The three requests share one path. POSTCONVERSATION sends a conversation record ahead of its
    // first message; the other two send only the message. All reading is done before anything in
    // the forum changes.
    TForumConversation conversation;
    if (name == u"POSTCONVERSATION") conversation.ReadFrom(In);
    TForumMessage message;
    message.ReadFrom(In);
    message.ReadBody(In);
    const int32_t groupId = name == u"POSTCONVERSATION" ? conversation.GroupId : message.GroupId;
    const TForumGroup* group = FindGroup(groupId);
    if (!group) return Status(R, u"DELETED");
    // In a forum of any kind but 'p', only a user with role 'j' may start a conversation. Posting
    // a message to an existing one is not limited here.
    if (name == u"POSTCONVERSATION" && group->Kind != u'p' && me.Role != u'j') return Status(R, u"READONLY");
    if (name == u"POSTCONVERSATION") {
      conversation.Id = gForum.NextId++;
      conversation.Started = plat::Now();
      conversation.MessageCount = 0;
      conversation.State = 0;
      gForum.Conversations[conversation.Id] = conversation;
      // The new conversation is already stored at this point, so the lookup that follows finds it
      // just as it would an old one.
      message.ConversationId = conversation.Id;
    }
    const auto c = gForum.Conversations.find(message.ConversationId);
    if (c == gForum.Conversations.end()) return Status(R, u"DELETED");
    if (name == u"EDITMESSAGE") {
      const auto old = gForum.Messages.find(message.Id);
      if (old == gForum.Messages.end()) return Status(R, u"DELETED");
      if (!ownMessage(old->second)) return Status(R, u"OTHERUSER");
      // An edit keeps its id and posting date and does not count as another message; only Edited
      // moves on.
      message.Posted = old->second.Posted;
    } else {
      message.Id = gForum.NextId++;
      message.Posted = plat::Now();
      c->second.MessageCount++;
    }
    // Forum, author, dates and state are set from the server's own data, so whatever the client
    // sent in these fields has no effect.
    message.GroupId = c->second.GroupId;
    message.Author = me.Record.Name;
    message.AuthorNumber = me.Record.UserNumber;
    message.Edited = plat::Now();
    message.State = 0;
    c->second.LastPost = message.Edited;
    gForum.Messages[message.Id] = message;
    // Written after the count and LastPost are updated, so the conversation record in the reply
    // already includes this message.
    Status(R, name.c_str());
    if (name == u"POSTCONVERSATION") c->second.WriteTo(R.Text);
    R.Text.WriteInteger(message.Id);
    WriteMessageList(R, c->first, me, gMode == "omitposted" ? message.Id : 0);
  } else if (name == u"POSTATTACHMENT") {
    TStoredAttachment a;
    a.Record.ReadFrom(In);
    In.CheckAttachment();
    const auto m = gForum.Messages.find(a.Record.MessageId);
    if (m == gForum.Messages.end()) return Status(R, u"DELETED");
    if (!ownMessage(m->second)) return Status(R, u"OTHERUSER");
    // The bytes are kept as they arrived. Size and file name stay as the client's record gives
    // them, while the ids are taken from the server and from the message.
    a.Content = In.Attachment()->Bytes();
    a.Record.Id = gForum.NextId++;
    a.Record.ConversationId = m->second.ConversationId;
    a.Record.GroupId = m->second.GroupId;
    a.Record.State = 0;
    gForum.Attachments[a.Record.Id] = a;
    Status(R, u"POSTATTACHMENT");
    a.Record.WriteTo(R.Text);
  } else if (name == u"ARCHIVECONVERSATIONS") {
    In.NeedLines(1);
    const int32_t n = ReadForumCount(In);
    In.NeedLines(n);
    // The ids are read and dropped: the request is confirmed, but nothing in the forum changes.
    for (int32_t i = 0; i < n; ++i) In.ReadInteger();
    Status(R, u"ARCHIVECONVERSATIONS");
  } else {
    Error(R, u"Unknown request: " + name);
  }
}

// ---- Bodies ----

void PutInt32(std::string& Out, int32_t Value) {
  // Lowest byte first: 300 becomes 2C 01 00 00. The cast to unsigned makes -1 come out as four FF
  // bytes, which the negative modes use.
  for (int i = 0; i < 4; ++i) Out += static_cast<char>((static_cast<uint32_t>(Value) >> (8 * i)) & 0xFF);
}

// A zlib stream of Plain followed by ExtraZeros zero bytes, compressed in pieces so the zeros never sit in memory.
std::string Deflate(const std::string& Plain, size_t ExtraZeros = 0) {
  z_stream z{};
  // The fastest level when many zeros follow, the best one for ordinary replies.
  deflateInit(&z, ExtraZeros ? 1 : 9);
  std::string out;
  std::vector<char> buffer(1 << 16);
  const std::string zeros(1 << 20, '\0');
  auto feed = [&](const std::string& In, int Flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.data()));
    z.avail_in = static_cast<uInt>(In.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, Flush);
      // Only the filled part of the buffer is taken. A completely full buffer means that deflate
      // may have more output waiting, so it is called again.
      out.append(buffer.data(), buffer.size() - z.avail_out);
    } while (z.avail_out == 0 || (Flush == Z_FINISH && z.avail_in > 0));
  };
  feed(Plain, Z_NO_FLUSH);
  // Zeros are fed in blocks of 1 MB, so a count that is no multiple of that is rounded up.
  for (size_t done = 0; done < ExtraZeros; done += zeros.size()) feed(zeros, Z_NO_FLUSH);
  // No new input, but Z_FINISH makes deflate write what it still holds and the end of the stream.
  feed(std::string(), Z_FINISH);
  deflateEnd(&z);
  return out;
}

std::string TextOf(const TForumLines& Lines, const char* Break) {
  std::u16string text;
  for (const std::u16string& line : Lines) text += line + plat::Utf8ToUtf16(Break);
  return plat::Utf16ToUtf8(text);
}

// Builds the frame of a reply: attachment length, attachment, then a zlib stream holding the text
// length and the text. A text of 15 bytes without attachment gives four zero bytes and a stream
// that unpacks to 0F 00 00 00 and the 15 bytes. ExtraZeros come after the text and are not counted
// in its length.
std::string Body(const std::string& Attachment, const std::string& Text, size_t ExtraZeros = 0) {
  std::string body;
  PutInt32(body, static_cast<int32_t>(Attachment.size()));
  body += Attachment;
  std::string plain;
  PutInt32(plain, static_cast<int32_t>(Text.size()));
  plain += Text;
  return body + Deflate(plain, ExtraZeros);
}

// The reply body for a request body, good or bad as the mode says; Send false: no answer at all.
std::string ReplyFor(const std::string& Request, bool& Send) {
  // Modes with a fixed bad answer return before the request is decoded, so they leave the forum
  // unchanged. All others, and a mode name that is not known, go on to Answer.
  Send = true;
  static const std::map<std::string, const char16_t*> kWords = {{"needlogin", u"NEEDLOGIN"},
                                                                {"deleted", u"DELETED"},
                                                                {"otheruser", u"OTHERUSER"},
                                                                {"readonly", u"READONLY"},
                                                                {"hasreplies", u"HASREPLIES"}};
  const std::string ok = "2\r\nLISTFORUMS\r\n";
  if (gMode == "silent" || gMode == "close") {
    Send = false;
    return {};
  }
  if (gMode == "empty") return {};
  if (gMode == "short") return std::string(3, '\0');
  if (gMode == "four") return std::string(4, '\0');
  if (gMode == "truncated") {
    std::string b;
    PutInt32(b, 100);
    return b + std::string(10, 'x');
  }
  if (gMode == "negativeattachment") {
    std::string b;
    PutInt32(b, -1);
    // The stream itself is valid and holds a text length of 0; the attachment length in front of
    // it is what the client has to reject.
    return b + Deflate(std::string(4, '\0'));
  }
  if (gMode == "badzlib") return std::string(4, '\0') + "this is not a zlib stream";
  if (gMode == "zerotext") return Body("", "");
  if (gMode == "negativetext") {
    std::string plain;
    PutInt32(plain, -1);
    // The attachment length is a valid 0 and a real reply text follows the -1, so the text length
    // is the one thing wrong.
    return std::string(4, '\0') + Deflate(plain + ok);
  }
  if (gMode == "cut") {
    const std::string b = Body("", ok + std::string(4000, 'x') + "\r\n");
    // The four bytes of the attachment length stay whole and half of the rest is kept: of 64
    // bytes, 4 + 30 = 34. The client therefore fails inside the zlib stream, not before it.
    return b.substr(0, 4 + (b.size() - 4) / 2);
  }
  if (gMode == "version") return Body("", "3\r\nLISTFORUMS\r\n");
  if (gMode == "error") return Body("", "2\r\nERROR\r\n2\r\na\r\nb\r\n");
  if (kWords.count(gMode)) return Body("", "2\r\n" + plat::Utf16ToUtf8(kWords.at(gMode)) + "\r\n");
  // The text length says 19, the size of the short ERROR reply; the zeros lie beyond it in the
  // same stream.
  if (gMode == "bomb") return Body("", "2\r\nERROR\r\n1\r\nbomb\r\n", 256u << 20);

  TReply reply;
  try {
    TForumDataStrings in;
    DecodeForumBody(Request, in, TForumLimits());
    Answer(in, reply);
  } catch (const Exception& e) {
    // Drops whatever Answer had written before it failed, so the ERROR reply stands alone.
    reply.Text.Lines().clear();
    reply.Attachment.clear();
    Error(reply, u"The server could not read the request: " + e.Message());
  }
  if (gMode == "oversize") reply.Attachment = std::string(gOversize, 'o');
  std::string text = TextOf(reply.Text.Lines(), gMode == "lf" ? "\n" : "\r\n");
  // Added before Body measures the text, so the NUL and the junk count in the text length.
  if (gMode == "nul") text += std::string(1, '\0') + "junk\r\nmore junk\r\n";
  return Body(reply.Attachment, text);
}

// ---- HTTP ----

bool SendAll(int Fd, const std::string& Data, bool Drip) {
  size_t sent = 0;
  while (sent < Data.size()) {
    const size_t chunk = Drip ? 1 : Data.size() - sent;
    // send may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a client that
    // hung up into an error return; SIGPIPE would end the whole server.
    const ssize_t n = ::send(Fd, Data.data() + sent, chunk, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
    // At least 0.2 ms per byte, so a body of 5000 bytes takes a second or more.
    if (Drip) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Collects bytes until the header and as many body bytes as Content-Length states are there;
// anything beyond is dropped. False means no usable request: no length, too large, connection
// ended, or time limit passed while waiting.
bool ReadRequest(int Fd, std::string& Body) {
  constexpr size_t kMaxRequest = 96u << 20;
  std::string data;
  char buffer[65536];
  size_t headerEnd = std::string::npos, length = 0;
  for (;;) {
    if (headerEnd == std::string::npos) {
      // Searches all the data again after each read, since the blank line may be split between two
      // reads.
      headerEnd = data.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        std::string head = data.substr(0, headerEnd);
        // Header names may come in any case, so the search runs on a lowercase copy.
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = head.find("content-length:");
        if (at == std::string::npos) return false;
        // 15 is the length of "content-length:"; strtoull skips the space after it and stops at
        // the line end.
        length = std::strtoull(head.c_str() + at + 15, nullptr, 10);
        if (length > kMaxRequest) return false;
        // From here on headerEnd is the start of the body, past the four bytes of the blank line.
        headerEnd += 4;
      }
    }
    if (headerEnd != std::string::npos && data.size() >= headerEnd + length) {
      Body = data.substr(headerEnd, length);
      return true;
    }
    // Stops a header that never ends; the extra 64 KB leave room for the header of a request of
    // the largest size.
    if (data.size() > kMaxRequest + 65536) return false;
    pollfd p{Fd, POLLIN, 0};
    // Wakes up every second so that a client that sends nothing cannot hold the thread past the
    // deadline.
    if (::poll(&p, 1, 1000) <= 0) {
      if (std::chrono::steady_clock::now() > gDeadline) return false;
      continue;
    }
    const ssize_t n = ::recv(Fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<size_t>(n));
  }
}

// Runs on a thread of its own and owns the socket: every path leads to the close at the end. A
// request that could not be read gets no answer.
void Serve(int Fd) {
  std::string request;
  if (ReadRequest(Fd, request)) {
    bool answer = true;
    const std::string body = ReplyFor(request, answer);
    if (!answer) {
      // silent: hold the connection until the time limit; close: hang up at once.
      while (gMode == "silent" && std::chrono::steady_clock::now() < gDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else {
      const int status = gMode == "status500" ? 500 : 200;
      const std::string head =
          "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
          "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n";
      // The header goes out in one piece even in drip mode; only the body is slowed down.
      if (SendAll(Fd, head, false)) SendAll(Fd, body, gMode == "drip");
    }
  }
  ::close(Fd);
}

}  // namespace

int main(int argc, char** argv) {
  std::string seed;
  int limit = 120;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that comes last without a value matches no branch and ends in the usage message.
    const bool more = i + 1 < argc;
    if (a == "--seed" && more)
      seed = argv[++i];
    else if (a == "--mode" && more)
      gMode = argv[++i];
    else if (a == "--time-limit" && more)
      limit = std::atoi(argv[++i]);
    else if (a == "--size" && more)
      gOversize = std::strtoull(argv[++i], nullptr, 10);
    else {
      std::fprintf(stderr, "usage: tvforumd [--seed FILE] [--mode MODE] [--time-limit SECONDS] [--size BYTES]\n");
      return 2;
    }
  }
  if (!seed.empty() && !LoadSeed(seed)) {
    std::fprintf(stderr, "tvforumd: cannot read %s\n", seed.c_str());
    return 2;
  }
  std::srand(static_cast<unsigned>(::getpid()));
  // Must be set before the first connection, since the threads compare against it. A limit of 0 or
  // less, or one that is no number, becomes one second.
  gDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit > 0 ? limit : 1);

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  // The port stays 0, which lets the system choose one; getsockname then fills in the real number
  // for the PORT line.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never another address
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("tvforumd");
    return 1;
  }
  std::printf("PORT %d\n", ntohs(address.sin_port));
  // Output to a pipe is buffered, so without the flush a test would wait for the port in vain. The
  // socket is already listening, so the test can connect as soon as it has read the line.
  std::fflush(stdout);

  while (std::chrono::steady_clock::now() < gDeadline) {
    pollfd p{listener, POLLIN, 0};
    // Returns after 200 ms at the latest, so the loop notices the deadline even when nobody
    // connects.
    if (::poll(&p, 1, 200) <= 0) continue;
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Each connection has its own thread, so a silent or dripping one does not hold up the next.
    std::thread(Serve, connection).detach();
  }
  ::close(listener);
  // Connections still held (a silent server's) end with the process.
  std::fflush(stdout);
  // Ends at once without destroying the globals, which detached threads may still be using. It
  // need not flush stdio, hence the fflush before it.
  std::_Exit(0);
}
