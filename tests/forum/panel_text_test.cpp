// The forum panel's rules that need no widget: counts, forum images, icons, the caption cut, the summary rule,
// sort modes and orders, and the links the copy commands write and a hand-over reads.
#include <gtest/gtest.h>

#include "forum/FrameForumText.h"

using namespace forum;

// These rules are plain functions, so each one is fed a table of inputs and wanted results. EXPECT
// checks do not abort the test, so one failing row still lets the later rows run.
TEST(ForumPanelText, CountsImagesAndIcons) {
  struct {
    // A zero part is left out together with its sign: 2, 1, 9 gives "2+1/9", 0, 1, 9 gives "+1/9",
    // and with both zero only the total "9" is left, without a slash.
    int32_t own, pending, total;
    const char16_t* want;
  } counts[] = {{2, 1, 9, u"2+1/9"}, {0, 0, 9, u"9"}, {0, 1, 9, u"+1/9"}, {3, 0, 9, u"3/9"}};
  for (const auto& k : counts) EXPECT_EQ(ForumCountsText(k.own, k.pending, k.total), k.want);

  struct {
    const char16_t* name;
    // -1 means no image. The lookup takes the whole name and its case: "tarvex" finds nothing
    // although "Tarvex" gives 4, and "About Tarvex and Mirelo" gives 1, not 4.
    int want;
  } images[] = {{u"Orlin Works users", 0}, {u"Tarvex", 4},   {u"About Tarvex and Mirelo", 1},
                {u"Quiltmark", 7},         {u"General", -1}, {u"tarvex", -1}};
  for (const auto& k : images) EXPECT_EQ(ForumImageOf(k.name), k.want);

  struct {
    // Case matters in the state: 'D' is Download but 'd' is Delete. For 'a' the role decides
    // between Download and None. An unknown or zero state gives None.
    char16_t state, role;
    TForumIcon want;
  } icons[] = {{u'D', 0, TForumIcon::Download}, {u'E', 0, TForumIcon::Edit},        {u'N', 0, TForumIcon::Login},
               {u'U', 0, TForumIcon::Login},    {u'O', 0, TForumIcon::Open},        {u'R', 0, TForumIcon::Reply},
               {u'S', 0, TForumIcon::Send},     {u'a', u'j', TForumIcon::Download}, {u'a', u'u', TForumIcon::None},
               {u'b', 0, TForumIcon::Delete},   {u'd', 0, TForumIcon::Delete},      {u'?', 0, TForumIcon::None},
               {0, 0, TForumIcon::None}};
  // The cast makes a failure show the state as a letter; the states here are all ASCII, so it
  // loses nothing.
  for (const auto& k : icons) EXPECT_EQ(ForumStateIcon(k.state, k.role), k.want) << char(k.state);
}

TEST(ForumPanelText, CaptionCutAndSummaryRule) {
  const std::u16string long150(150, u'x');
  // The dots count towards the limit: 97 kept units plus 3 dots make 100.
  const std::u16string cut = ForumCutCaption(long150);
  EXPECT_EQ(cut.size(), 100u);
  EXPECT_EQ(cut, std::u16string(97, u'x') + u"...");
  // A caption of exactly 100 units is still within the limit and stays whole.
  EXPECT_EQ(ForumCutCaption(std::u16string(100, u'y')), std::u16string(100, u'y'));
  // A surrogate pair at the cut is not split.
  std::u16string pair(96, u'z');
  // The emoji takes units 96 and 97, so keeping 97 units would leave half of it. The cut steps
  // back to 96, and the result is 99 units long.
  pair += u"\U0001F600";
  pair += std::u16string(60, u'z');
  EXPECT_EQ(ForumCutCaption(pair), std::u16string(96, u'z') + u"...");

  struct {
    const char16_t* summary;
    size_t body;
    // A summary is demanded when it is blank and the body is either empty or longer than 100
    // units, so 100 passes and 101 does not. Spaces and tabs count as blank.
    bool required;
  } rules[] = {{u"", 40, false},   {u"", 140, true},     {u"", 0, true},    {u"  ", 40, false}, {u" \t", 0, true},
               {u"Sum", 0, false}, {u"Sum", 140, false}, {u"", 100, false}, {u"", 101, true}};
  for (const auto& k : rules)
    EXPECT_EQ(ForumSummaryRequired(k.summary, std::u16string(k.body, u'b')), k.required) << k.body;
}

TEST(ForumPanelText, SortModesToggleAndDraftsComeFirst) {
  using C = TForumConversationSort;
  // Columns: subject, counts, started, last post; a click on another column starts with that column's first order.
  struct {
    int column;
    // Subjects start ascending, while counts and last post start with the most and the newest. A
    // column outside the four, such as 7, leaves the mode as it was.
    C from, want;
  } conversation[] = {{0, C::StartedOldest, C::SubjectAscending},
                      {0, C::SubjectAscending, C::SubjectDescending},
                      {0, C::SubjectDescending, C::SubjectAscending},
                      {1, C::StartedOldest, C::CountsMost},
                      {1, C::CountsMost, C::CountsFewest},
                      {2, C::StartedOldest, C::StartedNewest},
                      {2, C::StartedNewest, C::StartedOldest},
                      {3, C::StartedOldest, C::LastPostNewest},
                      {3, C::LastPostNewest, C::LastPostOldest},
                      {7, C::CountsMost, C::CountsMost}};
  for (const auto& k : conversation)
    EXPECT_EQ(ForumNextConversationMode(k.column, k.from), k.want) << "column " << k.column;
  using M = TForumMessageSort;
  // Columns: summary, author, posted, edited.
  struct {
    int column;
    // Unlike the last post column above, the edited column starts with the oldest.
    M from, want;
  } message[] = {{0, M::PostedOldest, M::SummaryAscending}, {0, M::SummaryAscending, M::SummaryDescending},
                 {1, M::PostedOldest, M::AuthorAscending},  {1, M::AuthorAscending, M::AuthorDescending},
                 {2, M::PostedOldest, M::PostedNewest},     {2, M::PostedNewest, M::PostedOldest},
                 {3, M::PostedOldest, M::EditedOldest},     {3, M::EditedOldest, M::EditedNewest}};
  for (const auto& k : message) EXPECT_EQ(ForumNextMessageMode(k.column, k.from), k.want) << "column " << k.column;

  TForumClientConversation draft, older, newer;
  // By start 10 and subject "zzz" the draft would come last in StartedOldest and SubjectAscending,
  // so there only its state can put it first.
  draft.State = kStateEditing, draft.Started = 10, draft.Subject = u"zzz";
  older.Started = 1, older.LastPost = 5, older.Subject = u"Beta";
  newer.Started = 2, newer.LastPost = 6, newer.Subject = u"alpha";
  // Both directions are checked because a sort needs a strict order: a comparison that is true
  // both ways would break it.
  for (C mode : {C::StartedOldest, C::StartedNewest, C::SubjectAscending, C::SubjectDescending}) {
    EXPECT_TRUE(ForumConversationBefore(draft, older, mode)) << static_cast<int>(mode);
    EXPECT_FALSE(ForumConversationBefore(older, draft, mode)) << static_cast<int>(mode);
  }
  EXPECT_TRUE(ForumConversationBefore(older, newer, C::StartedOldest));
  EXPECT_TRUE(ForumConversationBefore(newer, older, C::StartedNewest));
  // By raw code units "Beta" would precede "alpha", since capitals have lower values.
  EXPECT_TRUE(ForumConversationBefore(newer, older, C::SubjectAscending)) << "subjects ignore case";
  EXPECT_TRUE(ForumConversationBefore(older, newer, C::SubjectDescending));

  TForumClientMessage a, b;
  // The earlier message has the later author, so posted and author orders disagree and a mix-up of
  // the two shows.
  a.Posted = 1, b.Posted = 2, a.Author = u"bob", b.Author = u"Ann";
  EXPECT_TRUE(ForumMessageBefore(a, b, M::PostedOldest));
  EXPECT_TRUE(ForumMessageBefore(b, a, M::PostedNewest));
  EXPECT_TRUE(ForumMessageBefore(b, a, M::AuthorAscending));
  EXPECT_TRUE(ForumMessageBefore(a, b, M::AuthorDescending));
}

TEST(ForumPanelText, LinksAreWrittenAndReadBack) {
  EXPECT_EQ(ForumSubjectWithId(u"Hello", 12), u"Hello (12)");
  EXPECT_EQ(ForumConversationLink(u"tarvex", 1, 12), u"tarvex:forum/view/1/12");
  EXPECT_EQ(ForumMessageLink(u"tarvex", 1, 12, 100), u"tarvex:forum/view/1/12/100");
  struct {
    const char16_t* text;
    bool ok;
    // The scheme ignores case and outer spaces are dropped. Conversation 0 is accepted but forum 0
    // is not, and an absent message reads as 0. A trailing slash fails, as does 99999999999, which
    // exceeds the int32_t maximum of 2147483647.
    int32_t forum, conversation, message;
  } links[] = {{u"tarvex:forum/view/1/12", true, 1, 12, 0},  {u"TARVEX:forum/view/1/12/100", true, 1, 12, 100},
               {u"  tarvex:forum/view/3/0 ", true, 3, 0, 0}, {u"tarvex:forum/view/1", false, 0, 0, 0},
               {u"tarvex:forum/view/0/12", false, 0, 0, 0},  {u"tarvex:forum/view/1/12/", false, 0, 0, 0},
               {u"tarvex:forum/view/1/x", false, 0, 0, 0},   {u"tarvex:forum/view/1/99999999999", false, 0, 0, 0},
               {u"other:forum/view/1/12", false, 0, 0, 0}};
  for (const auto& k : links) {
    // A fresh target for each row keeps the message 100 of one link from reaching the next, which
    // expects 0.
    TForumViewTarget t;
    EXPECT_EQ(ParseForumLink(k.text, u"tarvex", t), k.ok);
    if (!k.ok) continue;
    EXPECT_EQ(t.Forum, k.forum);
    EXPECT_EQ(t.Conversation, k.conversation);
    EXPECT_EQ(t.Message, k.message);
  }
  // Lower-casing must reach beyond ASCII, here from Ü to ü, and the trim covers tabs as well as
  // spaces.
  EXPECT_EQ(ForumFilterText(u"  GrÜSSE \t"), u"grüsse");
}
