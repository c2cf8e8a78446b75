// Request and reply bodies, and whole exchanges against the forum test server (tests/tools/tvforumd), good and bad.
#include "forum/ForumExchange.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>
#include <thread>

#include "forum/ForumRecords.h"
#include "forum/ForumTestSupport.h"
#include "support/TestHttpServer.h"
#include "support/TestPaths.h"

namespace {

using namespace forum;

using forumtest::ErrorText;

// The bytes go out lowest first whatever the host's own order, and the cast to unsigned keeps the
// sign out of the shift. Int32(8) gives 08 00 00 00, Int32(-1) gives four bytes of FF.
std::string Int32(int32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  return s;
}

std::string Zlib(const std::string& Plain) {
  // compressBound gives the worst-case size, so even text that does not shrink fits. The variable
  // size goes into compress2 as the room available and comes back as the bytes written, which the
  // resize below cuts the string to.
  uLongf size = compressBound(static_cast<uLong>(Plain.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(Plain.data()),
            static_cast<uLong>(Plain.size()), 9);
  out.resize(size);
  return out;
}

std::string Unzlib(const std::string& Packed) {
  // Fixed room of 1 MB: plain text longer than that makes uncompress fail, and the expectation
  // below reports it. A stream that is cut short fails there as well.
  std::string out(1 << 20, '\0');
  uLongf size = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(Packed.data()),
                       static_cast<uLong>(Packed.size())),
            Z_OK);
  out.resize(size);
  return out;
}

// A reply body: attachment length and bytes, then the compressed text length and text.
std::string Reply(const std::string& Text, const std::string& Attachment = "") {
  // The attachment travels uncompressed and its length stands outside the zlib stream, while the
  // text's length is inside it and counts plain bytes. For the text "2\r\nX\r\n" and no attachment
  // the body is four zero bytes, then the packed form of 06 00 00 00 and the six text bytes.
  return Int32(static_cast<int32_t>(Attachment.size())) + Attachment +
         Zlib(Int32(static_cast<int32_t>(Text.size())) + Text);
}

TEST(ForumBody, RequestLayout) {
  const std::string bare = EncodeForumBody({u"2", u"LISTFORUMS"}, "");
  // With fewer bytes the substr calls below would compare short pieces or, under four bytes,
  // throw.
  ASSERT_GE(bare.size(), 6u);
  EXPECT_EQ(bare.substr(0, 4), std::string(4, '\0'));
  EXPECT_EQ(bare.substr(4, 2), "\x78\xDA") << "a zlib stream at the best compression level";

  const std::string withThree = EncodeForumBody({u"2", u"X"}, "abc");
  // The explicit 9 is needed because the literal holds NUL bytes and would otherwise end after its
  // first byte: four bytes of length, three of attachment, two of zlib header.
  EXPECT_EQ(withThree.substr(0, 9), std::string("\x03\0\0\0abc\x78\xDA", 9));

  // The DELETEMESSAGE request: header, session, the message id; each line with CR LF, behind its byte length.
  TForumDataPost post;
  // WriteHeader puts down two lines, the version and the request's name, so the text below starts
  // with 2 although nothing here sets a version.
  post.WriteHeader(u"DELETEMESSAGE");
  TForumSession session;
  session.Key = u"kéy", session.UserNumber = 7;
  session.WriteTo(post);
  post.WriteInteger(57);
  // The é takes two bytes in UTF-8, and the length in front counts bytes: 3 + 15 + 6 + 3 + 4 = 31,
  // where counting characters would give 30.
  const std::string text = "2\r\nDELETEMESSAGE\r\nk\xC3\xA9y\r\n7\r\n57\r\n";
  // The first four bytes are the attachment length; with an empty attachment the zlib stream
  // starts right behind them.
  EXPECT_EQ(Unzlib(EncodeForumBody(post.Lines(), "").substr(4)), Int32(static_cast<int32_t>(text.size())) + text);
}

TEST(ForumBody, PostCarrierStaysAtVersion2) {
  TForumDataPost post;
  EXPECT_EQ(post.GetVersion(), 2);
  // Version, lines and attachment are moved off their starting state first, so the checks below
  // show that Clear resets them and not that they were untouched.
  post.SetVersion(1);
  post.WriteInteger(1);
  post.SetAttachment(std::make_unique<TMemoryStream>("x"));
  post.Clear();
  EXPECT_EQ(post.GetVersion(), 2);
  EXPECT_TRUE(post.Lines().empty());
  EXPECT_EQ(post.Attachment(), nullptr);
}

TEST(ForumBody, GoodReplies) {
  struct Case {
    const char* name;
    // Bodies hold NUL bytes, so they need a std::string with its own length. The attachment column
    // is a plain C string, so a row's expected attachment must be free of NULs.
    std::string body;
    TForumLines lines;
    const char* attachment;  // null: none
  };
  // The explicit 14 in the NUL row keeps what follows the embedded NUL in the body, so the text
  // length covers the junk and the decoder itself has to stop at the NUL. In the non-ASCII row the
  // literal is split before the e because a hex escape takes in every hex digit that follows it,
  // and e is one.
  const Case cases[] = {
      {"CR LF", Reply("2\r\nLISTFORUMS\r\n"), {u"2", u"LISTFORUMS"}, nullptr},
      {"LF only", Reply("2\nLISTFORUMS\n"), {u"2", u"LISTFORUMS"}, nullptr},
      {"lone CR, no final break", Reply("2\rLISTFORUMS"), {u"2", u"LISTFORUMS"}, nullptr},
      {"NUL ends the text", Reply(std::string("2\r\nX\r\n\0junk\r\n", 14)), {u"2", u"X"}, nullptr},
      {"non-ASCII",
       Reply("2\r\nGr\xC3\xBC\xC3\x9F"
             "e \xE6\x97\xA5\r\n"),
       {u"2", u"Grüße 日"},
       nullptr},
      {"attachment",
       Reply("2\r\nDOWNLOADATTACHMENT\r\n", "\x01\x02\x03"),
       {u"2", u"DOWNLOADATTACHMENT"},
       "\x01\x02\x03"},
      {"bytes after the stream", Reply("2\r\nX\r\n") + "trailing", {u"2", u"X"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForumDataStrings d;
    // Old lines and a moved read position stand for a carrier that was used before; decoding has
    // to replace the lines and start reading at the top again.
    d.Lines() = {u"old"};
    d.SetReadPosition(1);
    DecodeForumBody(c.body, d, TForumLimits());
    EXPECT_EQ(d.Lines(), c.lines);
    EXPECT_EQ(d.ReadPosition(), 0);
    if (c.attachment) {
      // A missing attachment has to stop the test here, before the next line dereferences it.
      ASSERT_NE(d.Attachment(), nullptr);
      EXPECT_EQ(d.Attachment()->Bytes(), c.attachment);
    } else {
      EXPECT_EQ(d.Attachment(), nullptr);
    }
  }
}

TEST(ForumBody, BadRepliesGetTheirTexts) {
  TForumLimits small;
  // Budgets small enough that the last three rows of the table pass them by exactly one: 9
  // attachment bytes against 8, 65 text bytes against 64, 11 lines against 10. The 11 line breaks
  // are just 11 bytes, so there the line budget decides and not the text budget.
  small.MaxAttachmentBytes = 8;
  small.MaxTextBytes = 64;
  small.MaxLines = 10;
  const std::string good = Reply("2\r\nX\r\n" + std::string(3000, 'y'));
  struct Case {
    const char* name;
    std::string body;
    std::u16string text;
  };
  const std::u16string damaged = kForumReplyDamaged;
  // Neighbouring rows mark where one error gives way to the next. Three bytes cannot hold the
  // attachment length and count as an empty response; four bytes of 0 are a complete length with
  // the text missing, hence truncated. An attachment length of 8 is within the budget of 8, so
  // with 7 bytes behind it the reply is truncated, not too large. A text length of 10 over three
  // bytes of text is truncated as well, while a length of 0 means an empty response and a negative
  // one a damaged reply.
  const Case cases[] = {
      {"nothing", "", kForumEmptyResponse},
      {"three bytes", "abc", kForumEmptyResponse},
      {"exactly four bytes of 0", std::string(4, '\0'), kForumTruncated},
      {"attachment length beyond the reply", Int32(8) + std::string(7, 'x'), kForumTruncated},
      {"negative attachment length", Int32(-1) + Zlib(Int32(1) + "x"), damaged},
      {"text length 0", Int32(0) + Zlib(Int32(0)), kForumEmptyResponse},
      {"negative text length", Int32(0) + Zlib(Int32(-5) + "2\r\nX\r\n"), damaged},
      {"text shorter than its length", Int32(0) + Zlib(Int32(10) + "2\r\n"), kForumTruncated},
      {"compressed length cut", Int32(0) + Zlib(Int32(6)).substr(0, 4), kForumTruncated},
      {"compressed part cut in half", good.substr(0, good.size() / 2), kForumTruncated},
      {"attachment above the budget", Int32(9) + std::string(9, 'a') + Zlib(Int32(1) + "x"), kForumReplyTooLarge},
      {"text above the budget", Reply(std::string(65, 'x')), kForumReplyTooLarge},
      {"too many lines", Reply(std::string(11, '\n')), kForumReplyTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForumDataStrings d;
    d.Lines() = {u"request"};
    EXPECT_EQ(ErrorText([&] { DecodeForumBody(c.body, d, small); }), c.text);
    EXPECT_EQ(d.Lines(), TForumLines{u"request"}) << "a failed reply leaves the carrier alone";
  }
  // A stream that is not zlib at all: the decompressor's own words follow the damaged text.
  TForumDataStrings d;
  // The first two letters do not pass zlib's header check, so inflating fails at once. The wording
  // after the fixed text is the library's, so the test asks only that something follows it.
  const std::u16string text = ErrorText([&] { DecodeForumBody(Int32(0) + "not a zlib stream", d, small); });
  EXPECT_EQ(text.substr(0, damaged.size()), damaged);
  EXPECT_GT(text.size(), damaged.size());
}

// A short text followed by 64 MB of zeros in the same stream: only the text's bytes are ever inflated.
TEST(ForumBody, ZlibBombIsReadOnlyAsFarAsItsLength) {
  const std::string text = "2\r\nERROR\r\n1\r\nbomb\r\n";
  // The length in front covers the 19 bytes of text and not the zeros added next. So 19 is what
  // counts against the budget of 1024 and the reply is taken, although the stream would inflate to
  // more than 64 MB.
  std::string plain = Int32(static_cast<int32_t>(text.size())) + text;
  plain.resize(plain.size() + (64u << 20), '\0');
  TForumLimits small;
  small.MaxTextBytes = 1024;
  TForumDataStrings d;
  DecodeForumBody(Int32(0) + Zlib(plain), d, small);
  EXPECT_EQ(d.Lines(), (TForumLines{u"2", u"ERROR", u"1", u"bomb"}));
}

TEST(ForumEndpoint, ServerAddressSetting) {
  struct Case {
    std::u16string setting;
    const char* url;  // null: refused
  };
  // A setting without a scheme gets https, one without a path or with a bare slash gets the
  // default path, and a path of its own is kept. Blanks around the address are dropped. The scheme
  // is recognised in capitals, and the spelling is passed on as typed. Blank settings, other
  // schemes and a scheme with no host behind it are refused.
  const Case cases[] = {
      {u"forum.example.org", "https://forum.example.org/cgi-bin/ForumServer"},
      {u"  http://127.0.0.1:8080 ", "http://127.0.0.1:8080/cgi-bin/ForumServer"},
      {u"https://forum.example.org/", "https://forum.example.org/cgi-bin/ForumServer"},
      {u"https://example.org/other/path", "https://example.org/other/path"},
      {u"HTTPS://Example.org", "HTTPS://Example.org/cgi-bin/ForumServer"},
      {u"", nullptr},
      {u"   ", nullptr},
      {u"ftp://example.org", nullptr},
      {u"https://", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.setting));
    if (c.url) {
      EXPECT_EQ(ForumEndpoint(c.setting), c.url);
    } else {
      EXPECT_THROW(ForumEndpoint(c.setting), EForumError);
    }
  }
  // The table checks just the exception's type; the empty setting also has a text of its own.
  EXPECT_EQ(ErrorText([] { ForumEndpoint(u""); }), kForumNoServer);
}

// ---- Against tvforumd ----

using forumtest::TForumServer;

// One request: the header, the session when there is one, then Values; returns the reply's status word.
std::u16string Send(const TForumServer& Server, TForumDataPost& Post, const std::u16string& Name,
                    const TForumSession* Session, const std::function<void(TForumDataPost&)>& Values = {}) {
  // Callers use one carrier for a whole run of requests, so the last reply's lines, attachment and
  // read position have to go first. The order that follows is the request's layout: header,
  // session, values.
  Post.Clear();
  Post.WriteHeader(Name);
  if (Session) Session->WriteTo(Post);
  if (Values) Values(Post);
  // Exchange puts the reply's lines in place of the request's in the same carrier. The version
  // line and the status word are read off here, which leaves the read position on the first value
  // for the caller.
  Post.Exchange(Server.Connection());
  Post.ReadVersion(kForumVersion);
  Post.NeedLines(1);
  return Post.ReadString();
}

// Returns with the read position just behind the session's lines, so the caller can go on with the
// rest of the login reply. A wrong status is reported with EXPECT because ASSERT cannot be used in
// a function that returns a value.
TForumSession Login(const TForumServer& Server, TForumDataPost& Post, const char16_t* User, const char16_t* Password) {
  EXPECT_EQ(Send(Server, Post, u"LOGIN", nullptr,
                 [&](TForumDataPost& p) {
                   p.WriteString(User);
                   p.WriteString(Password);
                 }),
            u"LOGIN");
  TForumSession session;
  session.ReadFrom(Post);
  return session;
}

TEST(ForumServer, SignInListsAndDownloads) {
  TForumServer server("good");
  TForumDataPost post;
  const TForumSession ann = Login(server, post, u"ann", u"secret");
  EXPECT_FALSE(ann.Key.empty());
  EXPECT_EQ(ann.UserNumber, 1);
  // The rest of the login reply has to be taken in the order it was written: clock, role letter,
  // user record, list of forums. Nothing in the lines marks where one value ends, so a skipped
  // read would shift those after it.
  EXPECT_GT(post.ReadDateTime(), 0) << "the server's clock";
  EXPECT_EQ(post.ReadChar(), u'j');
  TForumUser user;
  user.ReadFrom(post);
  EXPECT_EQ(user.Name, u"ann");
  TForumList<TForumGroup> groups;
  groups.ReadFrom(post);
  ASSERT_EQ(groups.Count(), 3u);
  EXPECT_EQ(groups.Items[1]->Name, u"Announcements");

  // A refused sign-in is an ordinary reply with a status word, so nothing is thrown and the same
  // carrier serves the next request.
  EXPECT_EQ(Send(server, post, u"LOGIN", nullptr,
                 [](TForumDataPost& p) {
                   p.WriteString(u"ann");
                   p.WriteString(u"wrong");
                 }),
            u"ERROR");
  // The user number stays right and just the key differs, so it is the key the server goes by.
  TForumSession stale = ann;
  stale.Key += u"x";
  EXPECT_EQ(Send(server, post, u"LISTFORUMS", &stale), u"NEEDLOGIN");

  // Listing a range newest first, one at a time: the reply says how far down it answered.
  const auto listConversations = [&](int32_t to, int32_t limit) {
    EXPECT_EQ(Send(server, post, u"LISTCONVERSATIONS", &ann,
                   [&](TForumDataPost& p) {
                     p.WriteInteger(1);
                     p.WriteInteger(0);
                     p.WriteInteger(to);
                     p.WriteInteger(limit);
                     p.WriteDateTime(0);
                   }),
              u"LISTCONVERSATIONS");
    // The date comes before the two values of interest and has to be read to get past it.
    post.ReadDateTime();
    const int32_t coveredFrom = post.ReadInteger();
    TForumList<TForumConversation> list;
    list.ReadFrom(post);
    return std::make_pair(coveredFrom, std::move(list));
  };
  // Paging down: the first call starts at the top with a limit of 1 and gets conversation 11, with
  // 11 as the lowest id covered. The next one asks from 11 - 1 = 10 downwards and gets
  // conversation 10. Its limit of 10 is not reached, so it reports 0, the lower end asked for, and
  // nothing is left to list.
  auto [from1, first] = listConversations(INT32_MAX, 1);
  ASSERT_EQ(first.Count(), 1u);
  EXPECT_EQ(first.Items[0]->Id, 11);
  EXPECT_EQ(from1, 11);
  auto [from2, rest] = listConversations(from1 - 1, 10);
  ASSERT_EQ(rest.Count(), 1u);
  EXPECT_EQ(rest.Items[0]->Id, 10);
  EXPECT_EQ(rest.Items[0]->LinkName, u"welcome");
  EXPECT_EQ(from2, 0);

  ASSERT_EQ(Send(server, post, u"DOWNLOADCONVERSATION", &ann, [](TForumDataPost& p) { p.WriteInteger(10); }),
            u"DOWNLOADCONVERSATION");
  TForumConversation conversation;
  conversation.ReadFrom(post);
  EXPECT_EQ(conversation.Subject, u"Welcome");
  // The date is one line and the list's count another, so at least two lines must remain.
  post.NeedLines(2);
  post.ReadDateTime();
  TForumMessageList<TForumMessage> messages;
  messages.ReadFrom(post);
  ASSERT_EQ(messages.Count(), 2u);
  EXPECT_EQ(messages.Items[0]->Id, 101);
  // Messages come highest id first, so index 0 is 101. Own is set from the point of view of the
  // signed-in user: 101 is bob's, the one after it ann's.
  EXPECT_FALSE(messages.Items[0]->Own);
  EXPECT_TRUE(messages.Items[1]->Own);
  EXPECT_EQ(messages.Items[1]->Body, u"First line\r\nGrüße aus Köln\r\n");
  TForumList<TForumAttachment> attachments;
  attachments.ReadFrom(post);
  ASSERT_EQ(attachments.Count(), 1u);
  EXPECT_EQ(attachments.Items[0]->FileName, u"notes.txt");

  ASSERT_EQ(Send(server, post, u"DOWNLOADATTACHMENT", &ann, [](TForumDataPost& p) { p.WriteInteger(200); }),
            u"DOWNLOADATTACHMENT");
  post.CheckAttachment();
  EXPECT_EQ(post.Attachment()->Bytes(), "hello attachment");
  // An id the server does not know comes back as the status DELETED, not as an exception or as
  // ERROR.
  EXPECT_EQ(Send(server, post, u"DOWNLOADATTACHMENT", &ann, [](TForumDataPost& p) { p.WriteInteger(999); }),
            u"DELETED");
}

TEST(ForumServer, PostsEditsAndDeletes) {
  TForumServer server("good");
  TForumDataPost post;
  const TForumSession ann = Login(server, post, u"ann", u"secret");
  // The second login uses the same carrier and leaves ann's session valid; both are used side by
  // side below.
  const TForumSession bob = Login(server, post, u"bob", u"hunter2");

  TForumMessage reply;
  reply.GroupId = 1, reply.ConversationId = 10, reply.Summary = u"Mine", reply.Body = u"Ünïcode\r\nline 2";
  ASSERT_EQ(Send(server, post, u"POSTMESSAGE", &ann,
                 [&](TForumDataPost& p) {
                   // WriteTo writes the record's fields without the text, so the body has to
                   // follow in a call of its own.
                   reply.WriteTo(p);
                   reply.WriteBody(p);
                 }),
            u"POSTMESSAGE");
  const int32_t newId = post.ReadInteger();
  post.NeedLines(2);
  post.ReadDateTime();
  TForumMessageList<TForumMessage> list;
  list.ReadFrom(post);
  // The reply lists the whole conversation, highest id first: the new message, then the two that
  // were there before.
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Items[0]->Id, newId);
  EXPECT_EQ(list.Items[0]->Body, u"Ünïcode\r\nline 2\r\n");

  // An attachment travels in the body's attachment part and comes back byte for byte.
  TForumAttachment attachment;
  attachment.MessageId = newId, attachment.FileName = u"x.bin", attachment.Size = 3;
  ASSERT_EQ(Send(server, post, u"POSTATTACHMENT", &ann,
                 [&](TForumDataPost& p) {
                   attachment.WriteTo(p);
                   // A NUL, a byte that cannot occur in UTF-8 and a bare line feed: handling the
                   // bytes as text on the way would be likely to change one of them. The explicit
                   // 3 keeps the literal from ending at its first byte.
                   p.SetAttachment(std::make_unique<TMemoryStream>(std::string("\0\xFF\n", 3)));
                 }),
            u"POSTATTACHMENT");
  TForumAttachment posted;
  posted.ReadFrom(post);
  EXPECT_GT(posted.Id, 0);
  // Bob may download what ann posted; his attempt to delete it further down is refused.
  ASSERT_EQ(Send(server, post, u"DOWNLOADATTACHMENT", &bob, [&](TForumDataPost& p) { p.WriteInteger(posted.Id); }),
            u"DOWNLOADATTACHMENT");
  EXPECT_EQ(post.Attachment()->Bytes(), std::string("\0\xFF\n", 3));

  // A copy, so that the changed summary stays out of the list. It carries the id of bob's message,
  // and that is what makes ann's edit one of another user's message.
  TForumMessage edit = *list.Items[1];  // bob's
  edit.Summary = u"taken over";
  EXPECT_EQ(Send(server, post, u"EDITMESSAGE", &ann,
                 [&](TForumDataPost& p) {
                   edit.WriteTo(p);
                   edit.WriteBody(p);
                 }),
            u"OTHERUSER");
  EXPECT_EQ(Send(server, post, u"DELETEMESSAGE", &ann, [](TForumDataPost& p) { p.WriteInteger(101); }), u"OTHERUSER");
  // Conversation 10 holds bob's message 101 beside ann's own, so she cannot delete it as a whole.
  EXPECT_EQ(Send(server, post, u"DELETECONVERSATION", &ann, [](TForumDataPost& p) { p.WriteInteger(10); }),
            u"HASREPLIES");
  EXPECT_EQ(Send(server, post, u"DELETEATTACHMENT", &bob, [&](TForumDataPost& p) { p.WriteInteger(posted.Id); }),
            u"OTHERUSER");

  // Bob may not open a conversation in the announcements; ann (role j) may.
  TForumConversation draft;
  draft.GroupId = 2, draft.Subject = u"News";
  TForumMessage first;
  first.GroupId = 2, first.Summary = u"News", first.Body = u"text";
  // Both users send the very same values, so the session alone accounts for READONLY on one side
  // and success on the other.
  const auto postConversation = [&](TForumDataPost& p) {
    draft.WriteTo(p);
    first.WriteTo(p);
    first.WriteBody(p);
  };
  EXPECT_EQ(Send(server, post, u"POSTCONVERSATION", &bob, postConversation), u"READONLY");
  ASSERT_EQ(Send(server, post, u"POSTCONVERSATION", &ann, postConversation), u"POSTCONVERSATION");
  TForumConversation created;
  created.ReadFrom(post);
  // The conversation's record comes first in the reply and the id of its first message directly
  // after it.
  const int32_t firstId = post.ReadInteger();
  EXPECT_GT(created.Id, 0);
  // Deleting the only message of a conversation removes the conversation.
  EXPECT_EQ(Send(server, post, u"DELETEMESSAGE", &ann, [&](TForumDataPost& p) { p.WriteInteger(firstId); }),
            u"DELETECONVERSATION");
  EXPECT_EQ(Send(server, post, u"ARCHIVECONVERSATIONS", &ann,
                 [](TForumDataPost& p) {
                   p.WriteInteger(2);
                   p.WriteInteger(10);
                   p.WriteInteger(11);
                 }),
            u"ARCHIVECONVERSATIONS");
}

// Each bad server, and what the client makes of it: an exception with the right text, or a status word.
TEST(ForumServer, BadServers) {
  const std::u16string damaged = kForumReplyDamaged;
  struct Case {
    const char* mode;
    // An empty error marks a row whose exchange succeeds. Failing rows leave the status empty, and
    // the loop goes on to the next server before it would look at it.
    std::u16string error;   // the exchange's failure text ("" when it succeeds)
    std::u16string status;  // the status word after a successful exchange
  };
  const Case cases[] = {
      {"empty", kForumEmptyResponse, u""},
      {"short", kForumEmptyResponse, u""},
      {"four", kForumTruncated, u""},
      {"truncated", kForumTruncated, u""},
      {"cut", kForumTruncated, u""},
      {"zerotext", kForumEmptyResponse, u""},
      {"negativetext", damaged, u""},
      {"negativeattachment", damaged, u""},
      {"error", u"", u"ERROR"},
      {"needlogin", u"", u"NEEDLOGIN"},
      {"deleted", u"", u"DELETED"},
      {"otheruser", u"", u"OTHERUSER"},
      {"readonly", u"", u"READONLY"},
      {"hasreplies", u"", u"HASREPLIES"},
      {"bomb", u"", u"ERROR"},
      {"drip", u"", u"NEEDLOGIN"},
      {"lf", u"", u"NEEDLOGIN"},
      {"nul", u"", u"NEEDLOGIN"},
  };
  // The outcome depends on the server's mode, so a made-up key will do.
  TForumSession nobody;
  nobody.Key = u"none";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TForumServer server(c.mode);
    TForumDataPost post;
    post.WriteHeader(u"LISTFORUMS");
    nobody.WriteTo(post);
    // Taken before the exchange, because a reply that decodes replaces these lines.
    const TForumLines request = post.Lines();
    const std::u16string error = ErrorText([&] { post.Exchange(server.Connection()); });
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(post.Lines(), request) << "a failed exchange leaves the request's lines";
      continue;
    }
    ASSERT_EQ(error, u"(no error)");
    post.ReadVersion(kForumVersion);
    post.NeedLines(1);
    EXPECT_EQ(post.ReadString(), c.status);
    if (c.status == u"ERROR") {
      TForumLines text;
      post.ReadStrings(text);
      // A list of strings is a count and then its lines, so the bomb reply's 1 and bomb yield one
      // line. The mode is wrapped in std::string because comparing two char pointers would compare
      // addresses.
      const TForumLines expected = std::string(c.mode) == "bomb" ? TForumLines{u"bomb"} : TForumLines{u"a", u"b"};
      EXPECT_EQ(text, expected);
    }
    EXPECT_EQ(post.ReadPosition(), static_cast<int32_t>(post.Lines().size())) << "nothing after the reply's end";
  }
}

TEST(ForumServer, FailuresOfTheTransport) {
  TForumDataPost post;
  {
    TForumServer server("version");
    post.WriteHeader(u"LISTFORUMS");
    // The exchange itself succeeds here; the version is looked at only when ReadVersion takes the
    // first line.
    post.Exchange(server.Connection());
    EXPECT_EQ(ErrorText([&] { post.ReadVersion(kForumVersion); }), kForumIncorrectVersion);
  }
  // The wording of these failures is left open; it is enough that there is one and that it has a
  // text.
  for (const char* mode : {"badzlib", "status500", "close"}) {
    SCOPED_TRACE(mode);
    TForumServer server(mode);
    post.Clear();
    post.WriteHeader(u"LISTFORUMS");
    const std::u16string error = ErrorText([&] { post.Exchange(server.Connection()); });
    EXPECT_NE(error, u"(no error)");
    EXPECT_FALSE(error.empty());
  }
  {
    // A reply above the reply budget is refused by the HTTP client before it is parsed.
    TForumServer server("oversize", {"--size", "300000"});
    post.Clear();
    post.WriteHeader(u"LISTFORUMS");
    // The 300000 attachment bytes are over this budget of 100000 and are taken below with the
    // default limits, which shows that the budget alone turned the reply away.
    post.Limits.MaxReplyBytes = 100000;
    EXPECT_NE(ErrorText([&] { post.Exchange(server.Connection()); }), u"(no error)");
    post.Limits = TForumLimits();
    post.Clear();
    post.WriteHeader(u"LISTFORUMS");
    EXPECT_EQ(ErrorText([&] { post.Exchange(server.Connection()); }), u"(no error)");
    EXPECT_EQ(post.Attachment()->Bytes().size(), 300000u);
  }
}

// A request thread told to stop leaves a server that never answers at once; the request's attachment is released
// either way.
TEST(ForumServer, AbortLeavesASilentServer) {
  TForumServer server("silent");
  plat::THttpAbort abort;
  TForumDataPost post;
  post.WriteHeader(u"LISTFORUMS");
  post.SetAttachment(std::make_unique<TMemoryStream>("abc"));
  std::u16string error;
  // The error is written on the request thread and read after the join, which orders the two, so
  // it needs no lock. The join also keeps the carrier and the abort object alive for as long as
  // the thread uses them.
  std::thread request([&] { error = ErrorText([&] { post.Exchange(server.Connection(&abort)); }); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the point: the abort comes while the request waits
  abort.Abort();
  request.join();
  EXPECT_EQ(error, plat::AsciiToUtf16(plat::kHttpAbortedText));
  EXPECT_EQ(post.Attachment(), nullptr);
  // The attachment is gone but the request's lines remain, as after other failed exchanges.
  EXPECT_EQ(post.Lines(), (TForumLines{u"2", u"LISTFORUMS"}));
}

// The server ends by itself at its time limit, also while it holds a request it never answers, so a test that
// dies cannot leave it behind; the client waiting on that request gets a failure, not a hang.
TEST(ForumServer, EndsByItselfAtItsTimeLimit) {
  TForumServer server("silent", {"--time-limit", "1"});
  TForumDataPost post;
  post.WriteHeader(u"LISTFORUMS");
  std::u16string error;
  // Wait blocks this thread until the server has ended, so the request has to wait on a thread of
  // its own.
  std::thread request([&] { error = ErrorText([&] { post.Exchange(server.Connection()); }); });
  EXPECT_EQ(server.Wait(), 0);
  request.join();
  EXPECT_NE(error, u"(no error)");
}

}  // namespace
