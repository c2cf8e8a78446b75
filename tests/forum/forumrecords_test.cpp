// The forum records: field order, line counts by version, lists, bodies, the user's binary block, and the
// display texts of ages and sizes.
#include "forum/ForumRecords.h"

#include <gtest/gtest.h>

#include "forum/ForumTestSupport.h"

namespace {

using namespace forum;

using forumtest::ErrorText;

// The number fields hold different values, so two lines that change places show up in a
// comparison. Body and HasBody are not set: the Assign test uses this as a record without a body.
TForumMessage SampleMessage() {
  TForumMessage m;
  m.Id = 57, m.GroupId = 3, m.ConversationId = 12, m.Author = u"Jörg", m.Own = true, m.AuthorNumber = 9;
  m.Posted = plat::EncodeDateTime({2011, 2, 5, 9, 4, 0, 0});
  m.Edited = plat::EncodeDateTime({2011, 2, 6, 10, 0, 0, 0});
  m.Summary = u"Hello", m.Reserved = 4, m.State = u'N';
  return m;
}

TEST(ForumRecords, MessageLinesByVersion) {
  TForumDataStrings v2;
  v2.SetVersion(2);
  SampleMessage().WriteTo(v2);
  EXPECT_EQ(v2.Lines(), (TForumLines{u"57", u"3", u"12", u"Jörg", u"1", u"9", u"2011-02-05 09:04:00",
                                     u"2011-02-06 10:00:00", u"Hello", u"4", u"N"}));

  // A version-1 record has no edited date: reading takes the posted one, and written to version 2 it has 11 lines.
  TForumDataStrings v1;
  v1.SetVersion(1);
  SampleMessage().WriteTo(v1);
  ASSERT_EQ(v1.Lines().size(), 10u);
  TForumMessage read;
  read.ReadFrom(v1);
  EXPECT_EQ(read.Edited, read.Posted);
  EXPECT_EQ(read.Author, u"Jörg");
  TForumDataStrings again;
  again.SetVersion(2);
  read.WriteTo(again);
  EXPECT_EQ(again.Lines().size(), 11u);
  // Index 7 is the edited date, which version 1 leaves out; it now repeats the posted date that
  // reading put there.
  EXPECT_EQ(again.Lines()[7], u"2011-02-05 09:04:00");

  // One line short of the version's count fails before any field is taken.
  TForumDataStrings short1;
  short1.SetVersion(2);
  // Ten lines would be a whole record in version 1, so it is the carrier's version and not the
  // number of lines that decides.
  short1.Lines().assign(v2.Lines().begin(), v2.Lines().end() - 1);
  TForumMessage none;
  EXPECT_EQ(ErrorText([&] { none.ReadFrom(short1); }), kForumNotEnoughData);
  EXPECT_EQ(short1.ReadPosition(), 0);
}

TEST(ForumRecords, ConversationLinkNameOnlyInVersion2) {
  TForumConversation c;
  c.Id = 12, c.GroupId = 3, c.ExtraText = u"x", c.Subject = u"Subj", c.LinkName = u"link";
  c.Started = plat::EncodeDateTime({2020, 1, 2, 3, 4, 5, 0}), c.LastPost = 0, c.MessageCount = 7, c.State = 0;
  for (int32_t version : {1, 2}) {
    SCOPED_TRACE(version);
    TForumDataStrings d;
    d.SetVersion(version);
    c.WriteTo(d);
    // The zero date and the zero state are written as empty lines, so they still take their places
    // in the record. Version 2 puts the link name at index 4, behind the subject, for nine lines
    // instead of eight.
    TForumLines expected{u"12", u"3", u"x", u"Subj", u"2020-01-02 03:04:05", u"", u"7", u""};
    if (version == 2) expected.insert(expected.begin() + 4, u"link");
    EXPECT_EQ(d.Lines(), expected);
    TForumConversation back;
    back.ReadFrom(d);
    EXPECT_EQ(back.LinkName, version == 2 ? u"link" : u"");
    EXPECT_EQ(back.Started, c.Started);
    EXPECT_EQ(back.MessageCount, 7);
    EXPECT_EQ(back.State, 0);
  }
}

TEST(ForumRecords, GroupAttachmentAndSessionRoundTrip) {
  TForumDataStrings d;
  d.SetVersion(2);
  TForumGroup g;
  g.Id = 4, g.Name = u"Announcements", g.Kind = u'a';
  // Three records go into one carrier back to back, with nothing between them. A reader finds its
  // start only because the one before took exactly its kLines lines, so the order of reading must
  // match that of writing.
  g.WriteTo(d);
  TForumAttachment a;
  a.Id = 8, a.GroupId = 4, a.ConversationId = 12, a.MessageId = 57, a.Description = u"", a.FileName = u"a b.txt";
  a.Size = 10, a.StoredSize = 0, a.Type = 1, a.Compression = 0, a.State = u'S';
  a.WriteTo(d);
  TForumSession s;
  s.Key = u"k3y", s.UserNumber = 77;
  s.WriteTo(d);
  EXPECT_EQ(d.Lines().size(), size_t(TForumGroup::kLines + TForumAttachment::kLines + TForumSession::kLines));

  TForumGroup g2;
  g2.ReadFrom(d);
  TForumAttachment a2;
  a2.ReadFrom(d);
  TForumSession s2;
  s2.ReadFrom(d);
  EXPECT_EQ(std::tie(g2.Id, g2.Name, g2.Kind), std::tie(g.Id, g.Name, g.Kind));
  EXPECT_EQ(std::tie(a2.Id, a2.MessageId, a2.FileName, a2.Size, a2.Type, a2.Compression, a2.State),
            std::tie(a.Id, a.MessageId, a.FileName, a.Size, a.Type, a.Compression, a.State));
  EXPECT_EQ(std::tie(s2.Key, s2.UserNumber), std::tie(s.Key, s.UserNumber));
}

TEST(ForumRecords, UserBlockTravelsOnlyWithNegativeFlags) {
  TForumUser u;
  u.Id = 1, u.Name = u"Ann", u.FirstLetter = u'x', u.UserNumber = 5, u.Number64 = -3;
  // The first bytes 0, 5, 10, 15 give the digits 00050A0F checked below. From index 52 on the
  // product passes 255 and the cast wraps it: 52 * 5 = 260 becomes 4.
  for (size_t i = 0; i < u.Block.size(); ++i) u.Block[i] = static_cast<uint8_t>(i * 5);
  for (int32_t flags : {-1, 0}) {
    SCOPED_TRACE(flags);
    u.Flags = flags;
    TForumDataStrings d;
    u.WriteTo(d);
    // The sign of Flags decides about a tenth line, which holds the 64 bytes as 128 hex digits;
    // without it the block that was read stays zeroed.
    ASSERT_EQ(d.Lines().size(), flags < 0 ? 10u : 9u);
    TForumUser back;
    back.ReadFrom(d);
    EXPECT_EQ(back.Name, u"Ann");
    EXPECT_EQ(back.Number64, -3);
    if (flags < 0) {
      EXPECT_EQ(d.Lines()[9].substr(0, 8), u"00050A0F");
      EXPECT_EQ(back.Block, u.Block);
    } else {
      EXPECT_EQ(back.Block, (std::array<uint8_t, 64>{}));
    }
  }
  // Lower-case digits are read; a block that is missing, short or not hexadecimal fails.
  TForumDataStrings base;
  // The loop above left Flags at 0, and a block is looked for only when it is negative.
  u.Flags = -1;
  u.WriteTo(base);
  struct Case {
    const char* name;
    std::u16string block;
    bool missing;
  };
  // 128 times the letter a makes 64 bytes of AA. 126 digits are one byte short, and the last row
  // is wrong in its final digit alone, so a check of the first digits would not find it.
  const Case cases[] = {{"lower case", std::u16string(128, u'a'), false},
                        {"missing", u"", true},
                        {"short", std::u16string(126, u'0'), false},
                        {"not hex", std::u16string(127, u'0') + u"g", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForumDataStrings d;
    // The nine lines before the block are kept, and the row's block, if it has one, takes the
    // tenth place.
    d.Lines().assign(base.Lines().begin(), base.Lines().begin() + 9);
    if (!c.missing) d.Lines().push_back(c.block);
    TForumUser back;
    if (std::string(c.name) == "lower case") {
      back.ReadFrom(d);
      EXPECT_EQ(back.Block[63], 0xAA);
    } else if (c.missing) {
      // A missing line is too little data, whereas a line that is there with the wrong content is
      // a conversion error.
      EXPECT_EQ(ErrorText([&] { back.ReadFrom(d); }), kForumNotEnoughData);
    } else {
      EXPECT_THROW(back.ReadFrom(d), EForumConvertError);
    }
  }
}

TEST(ForumRecords, MessageListsCarryBodies) {
  TForumMessageList<TForumMessage> list;
  // The bodies cover text with its final break, text with a bare LF and no final break, and an
  // empty one that is nevertheless present through HasBody.
  for (const char16_t* body : {u"first\r\nline two\r\n", u"Grüße\nnur LF", u""}) {
    auto m = std::make_unique<TForumMessage>(SampleMessage());
    m->Body = body;
    m->HasBody = true;
    list.Items.push_back(std::move(m));
  }
  TForumDataStrings d;
  d.SetVersion(2);
  list.WriteTo(d);
  TForumMessageList<TForumMessage> back;
  back.ReadFrom(d);
  ASSERT_EQ(back.Count(), 3u);
  // Bodies come back with CR LF after every line.
  EXPECT_EQ(back.Items[0]->Body, u"first\r\nline two\r\n");
  EXPECT_EQ(back.Items[1]->Body, u"Grüße\r\nnur LF\r\n");
  EXPECT_EQ(back.Items[2]->Body, u"");
  EXPECT_TRUE(back.Items[2]->HasBody);
  // The whole list has been taken, bodies included, so a value written behind it would be found at
  // the right place.
  EXPECT_EQ(d.ReadPosition(), static_cast<int32_t>(d.Lines().size()));

  // A list fails at its first bad item and keeps nothing of it.
  TForumDataStrings broken;
  broken.SetVersion(2);
  // The data breaks off at its very end, yet nothing read before that point remains in the list
  // either.
  broken.Lines().assign(d.Lines().begin(), d.Lines().end() - 2);
  TForumMessageList<TForumMessage> partial;
  EXPECT_THROW(partial.ReadFrom(broken), EForumError);
  EXPECT_EQ(partial.Count(), 0u);
}

TEST(ForumRecords, ListOfGroupsAndHugeCounts) {
  TForumList<TForumGroup> groups;
  for (int i = 1; i <= 2; ++i) {
    auto g = std::make_unique<TForumGroup>();
    g->Id = i, g->Name = u"G", g->Kind = u'p';
    groups.Items.push_back(std::move(g));
  }
  TForumDataStrings d;
  groups.WriteTo(d);
  // One line for the count and three for each of the two groups.
  EXPECT_EQ(d.Lines().size(), 7u);
  TForumList<TForumGroup> back;
  back.ReadFrom(d);
  ASSERT_EQ(back.Count(), 2u);
  EXPECT_EQ(back.Items[1]->Id, 2);

  // A count of two billion with no records behind it fails at the first record, without reserving room for it.
  TForumDataStrings huge;
  // The count is the largest int32, so the line itself can be read and the missing record is what
  // fails.
  huge.Lines() = {u"2147483647"};
  TForumList<TForumGroup> none;
  EXPECT_EQ(ErrorText([&] { none.ReadFrom(huge); }), kForumNotEnoughData);
}

TEST(ForumRecords, AssignCopiesTheBodyOnlyWhenPresent) {
  TForumMessage target = SampleMessage();
  target.Body = u"old", target.HasBody = true;
  // HasBody is false here, so Assign takes over the fields and leaves the target's text alone;
  // once it is set, further down, the text is replaced.
  TForumMessage source = SampleMessage();
  source.Summary = u"new";
  target.Assign(source);
  EXPECT_EQ(target.Summary, u"new");
  EXPECT_EQ(target.Body, u"old");
  source.Body = u"fresh", source.HasBody = true;
  target.Assign(source);
  EXPECT_EQ(target.Body, u"fresh");
}

TEST(ForumTexts, RelativeTime) {
  // Dates count in days, so an hour is 1/24 and a minute 1/1440.
  const TDateTime now = 45000;
  const double minute = 1.0 / 1440;
  struct Case {
    double age;  // days
    std::u16string text;
  };
  // Ages are cut to whole units, not rounded: 13.9 days is 13 days, and 59 days, eight weeks and
  // three days, is 8 weeks. A negative age is a date ahead of now and reads as new.
  const Case cases[] = {
      {-5, u"this minute"},
      {0, u"this minute"},
      {0.5 * minute, u"this minute"},
      {1.5 * minute, u"one minute ago"},
      {59 * minute, u"59 minutes ago"},
      {61 * minute, u"one hour ago"},
      {5.0 / 24, u"5 hours ago"},
      {1.5, u"one day ago"},
      {13.9, u"13 days ago"},
      {15, u"2 weeks ago"},
      {59, u"8 weeks ago"},
      {100, u"3 months ago"},
      {400, u"one year ago"},
      {800, u"2 years ago"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    EXPECT_EQ(RelativeTimeText(now - c.age, now), c.text);
  }
  // A date of 0 or below counts as no date and gives no text.
  EXPECT_EQ(RelativeTimeText(0, now), u"");
  EXPECT_EQ(RelativeTimeText(-1, now), u"");
  // The server's clock runs an hour ahead: a date it gave two hours before its own now is two hours old, and a
  // date made here as the local now plus the offset is new, not one of the future or two hours old.
  const double ahead = 1.0 / 24;
  EXPECT_EQ(RelativeTimeText(now + ahead - 2.0 / 24, now, ahead), u"2 hours ago");
  EXPECT_EQ(RelativeTimeText(now + ahead, now, ahead), u"this minute");
  // Here the server is an hour behind. Its own now is an hour before the local one and the date is
  // half an hour before that, so the age is 30 minutes; without the offset it would be an hour and
  // a half.
  EXPECT_EQ(RelativeTimeText(now - ahead - 30.0 / 1440, now, -ahead), u"30 minutes ago");
}

TEST(ForumTexts, Sizes) {
  struct Case {
    int32_t bytes;
    std::u16string text;
  };
  // The size is divided down without rounding: 1048575 is one byte short of 1 MB and reads 1023
  // kB, and the largest int32, one byte short of 2 GB, reads 1 GB. A negative size stays in bytes.
  const Case cases[] = {{0, u"0 bytes"},          {-5, u"-5 bytes"},     {1023, u"1023 bytes"},
                        {1024, u"1 kB"},          {1048575, u"1023 kB"}, {1048576, u"1 MB"},
                        {1073741823, u"1023 MB"}, {1073741824, u"1 GB"}, {2147483647, u"1 GB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(SizeText(c.bytes), c.text);
  }
}

}  // namespace
