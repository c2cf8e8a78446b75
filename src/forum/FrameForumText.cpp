/*
 * Turns forum data into the texts, icon choices and list orders shown on screen, and writes and
 * reads the links to conversations and messages. The functions keep no state: each works from its
 * arguments and the fixed tables. Sorting takes two steps, where a column click is turned into a
 * mode by the "Next" functions and the "Before" functions then compare two rows under that mode.
 * The link writers build on each other, and ParseForumLink reads the same form back. Trimmed
 * settles what counts as blank for the summary rule, the link reader and the filter alike.
 */
#include "forum/FrameForumText.h"

#include <array>

#include "text/VQStringTools.h"

namespace forum {

namespace {

// The position of a word is the result of ForumImageOf, so reordering the list changes which image
// a forum gets. Every slot must be filled: an empty word would be found in any name.
constexpr std::array<std::u16string_view, kForumImageWords> kImageWords = {
    u"Orlin Works", u"Mirelo", u"Sondrix", u"Kelvaro", u"Tarvex", u"Ombrel", u"Brantell", u"Quiltmark"};

std::u16string Number(int64_t N) {
  const std::string s = std::to_string(N);
  return std::u16string(s.begin(), s.end());
}

bool IsDraftState(char16_t State) { return State == kStateEditing || State == kStateReply || State == kStateSending; }

bool IsBlank(char16_t C) { return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n' || C == 0xA0; }

// The result is a view into the characters of S and lasts no longer than they do. A text of blanks
// alone gives an empty view.
std::u16string_view Trimmed(std::u16string_view S) {
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

// Posted messages in the copy, for the counts mode.
int32_t PostedCount(const TForumClientConversation& C) { return static_cast<int32_t>(C.Messages.Count()); }

}  // namespace

// Counts of zero or below are left out. With a total of 7, own 3 and pending 2 give "3+2/7", and
// pending 2 alone gives "+2/7".
std::u16string ForumCountsText(int32_t Own, int32_t Pending, int32_t Total) {
  if (Own <= 0 && Pending <= 0) return Number(Total);
  if (Own <= 0) return u"+" + Number(Pending) + u"/" + Number(Total);
  if (Pending <= 0) return Number(Own) + u"/" + Number(Total);
  return Number(Own) + u"+" + Number(Pending) + u"/" + Number(Total);
}

int ForumImageOf(std::u16string_view Name) {
  // The search respects case and follows the order of the list, not that of the name: a name
  // holding word 2 and later word 1 gives 1.
  for (size_t i = 0; i < kImageWords.size(); ++i)
    if (Name.find(kImageWords[i]) != std::u16string_view::npos) return static_cast<int>(i);
  return -1;
}

TForumIcon ForumStateIcon(char16_t State, char16_t Role) {
  // Case matters in the letters: u'D' shows the download icon, u'd' the delete icon. The role
  // counts for u'a' alone.
  switch (State) {
    case u'D': return TForumIcon::Download;
    case u'E': return TForumIcon::Edit;
    case u'N':
    case u'U': return TForumIcon::Login;
    case u'O': return TForumIcon::Open;
    case u'R': return TForumIcon::Reply;
    case u'S': return TForumIcon::Send;
    case u'a': return Role == u'j' ? TForumIcon::Download : TForumIcon::None;
    case u'b':
    case u'c':
    case u'd': return TForumIcon::Delete;
    default: return TForumIcon::None;
  }
}

std::u16string ForumCutCaption(const std::u16string& Text) {
  if (Text.size() <= kForumCaptionMax) return Text;
  // Leaves room for the three dots, so 150 characters become 97 plus "...", exactly 100. If the
  // character at index 96 opens a surrogate pair, 96 are kept and the result has 99.
  size_t keep = kForumCaptionMax - 3;
  // Never split a surrogate pair.
  if (keep > 0 && Text[keep - 1] >= 0xD800 && Text[keep - 1] <= 0xDBFF) --keep;
  return Text.substr(0, keep) + u"...";
}

bool ForumSummaryRequired(std::u16string_view Summary, std::u16string_view Body) {
  // The summary is trimmed but the body is measured as it stands, so a body of one blank counts as
  // short, not as empty.
  return Trimmed(Summary).empty() && (Body.empty() || Body.size() > kForumCaptionMax);
}

TForumConversationSort ForumNextConversationMode(int Column, TForumConversationSort Mode) {
  using S = TForumConversationSort;
  // Both tables are indexed by the column, so their entries must stay in column order. Column 1
  // gives CountsMost from any other order, and CountsFewest when CountsMost is already shown.
  static constexpr S kFirst[] = {S::SubjectAscending, S::CountsMost, S::StartedNewest, S::LastPostNewest};
  static constexpr S kSecond[] = {S::SubjectDescending, S::CountsFewest, S::StartedOldest, S::LastPostOldest};
  if (Column < 0 || Column > 3) return Mode;
  return Mode == kFirst[Column] ? kSecond[Column] : kFirst[Column];
}

TForumMessageSort ForumNextMessageMode(int Column, TForumMessageSort Mode) {
  using S = TForumMessageSort;
  // The two date columns start differently: a first click on the posted column shows the newest on
  // top, one on the edited column the oldest.
  static constexpr S kFirst[] = {S::SummaryAscending, S::AuthorAscending, S::PostedNewest, S::EditedOldest};
  static constexpr S kSecond[] = {S::SummaryDescending, S::AuthorDescending, S::PostedOldest, S::EditedNewest};
  if (Column < 0 || Column > 3) return Mode;
  return Mode == kFirst[Column] ? kSecond[Column] : kFirst[Column];
}

namespace {

template <typename T>
int Compare(const T& A, const T& B) {
  return A < B ? -1 : B < A ? 1 : 0;
}

}  // namespace

bool ForumConversationBefore(const TForumClientConversation& A, const TForumClientConversation& B,
                             TForumConversationSort Mode) {
  using S = TForumConversationSort;
  const bool draftA = IsDraftState(A.State), draftB = IsDraftState(B.State);
  // Decided before the mode is looked at, so reversing the order cannot move drafts below the
  // posted conversations.
  if (draftA != draftB) return draftA;
  int c = 0;
  switch (Mode) {
    case S::StartedOldest: c = Compare(A.Started, B.Started); break;
    case S::StartedNewest: c = -Compare(A.Started, B.Started); break;
    case S::LastPostOldest: c = Compare(A.LastPost, B.LastPost); break;
    case S::LastPostNewest: c = -Compare(A.LastPost, B.LastPost); break;
    case S::SubjectAscending: c = UnicodeCompareText(A.Subject, B.Subject); break;
    case S::SubjectDescending: c = -UnicodeCompareText(A.Subject, B.Subject); break;
    case S::CountsFewest:
    case S::CountsMost: {
      const int32_t ownA = A.OwnCount(), ownB = B.OwnCount();
      // With equal own counts the posted counts decide. Own 3 of 10 against own 3 of 7 gives 1,
      // which CountsMost turns into -1, so A goes first.
      c = ownA != ownB ? Compare(ownA, ownB) : Compare(PostedCount(A), PostedCount(B));
      if (Mode == S::CountsMost) c = -c;
      break;
    }
  }
  if (c != 0) return c < 0;
  // Ties: the last post, newest first, but oldest first when started oldest, last post newest or subject
  // descending are shown; equal dates keep the order.
  const bool oldestFirst = Mode == S::StartedOldest || Mode == S::LastPostNewest || Mode == S::SubjectDescending;
  // Both comparisons are strict, as std::stable_sort requires: with equal dates neither
  // conversation goes before the other.
  return oldestFirst ? A.LastPost < B.LastPost : A.LastPost > B.LastPost;
}

bool ForumMessageBefore(const TForumClientMessage& A, const TForumClientMessage& B, TForumMessageSort Mode) {
  using S = TForumMessageSort;
  const bool draftA = IsDraftState(A.State), draftB = IsDraftState(B.State);
  if (draftA != draftB) return draftA;
  int c = 0;
  switch (Mode) {
    case S::PostedOldest: c = Compare(A.Posted, B.Posted); break;
    case S::PostedNewest: c = -Compare(A.Posted, B.Posted); break;
    case S::EditedOldest: c = Compare(A.Edited, B.Edited); break;
    case S::EditedNewest: c = -Compare(A.Edited, B.Edited); break;
    case S::SummaryAscending: c = UnicodeCompareText(A.Summary, B.Summary); break;
    case S::SummaryDescending: c = -UnicodeCompareText(A.Summary, B.Summary); break;
    case S::AuthorAscending: c = UnicodeCompareText(A.Author, B.Author); break;
    case S::AuthorDescending: c = -UnicodeCompareText(A.Author, B.Author); break;
  }
  if (c != 0) return c < 0;
  // Ties: posted, oldest first, but newest first when edited newest, summary or author descending are shown.
  const bool newestFirst = Mode == S::EditedNewest || Mode == S::SummaryDescending || Mode == S::AuthorDescending;
  return newestFirst ? A.Posted > B.Posted : A.Posted < B.Posted;
}

bool ForumAttachmentBefore(const TForumClientAttachment& A, const TForumClientAttachment& B) {
  return UnicodeCompareText(A.FileName, B.FileName) < 0;
}

std::u16string ForumConversationLink(std::u16string_view Prefix, int32_t Forum, int32_t Conversation) {
  return std::u16string(Prefix) + u":forum/view/" + Number(Forum) + u"/" + Number(Conversation);
}

std::u16string ForumMessageLink(std::u16string_view Prefix, int32_t Forum, int32_t Conversation, int32_t Message) {
  return ForumConversationLink(Prefix, Forum, Conversation) + u"/" + Number(Message);
}

std::u16string ForumSubjectWithId(std::u16string_view Subject, int32_t Conversation) {
  return std::u16string(Subject) + u" (" + Number(Conversation) + u")";
}

bool ParseForumLink(std::u16string_view Text, std::u16string_view Prefix, TForumViewTarget& Target) {
  const std::u16string head = std::u16string(Prefix) + u":forum/view/";
  Text = Trimmed(Text);
  // Text must be longer than the head, so a link with nothing after "view/" is refused here.
  if (Text.size() <= head.size() || !UnicodeSameText(Text.substr(0, head.size()), head)) return false;
  Text.remove_prefix(head.size());
  int32_t parts[3] = {0, 0, 0};
  int count = 0;
  while (count < 3) {
    int64_t n = 0;
    size_t digits = 0;
    // Ten digits at most keep n well inside int64_t, so 2147483648 can be recognised as too large
    // below instead of overflowing. An eleventh digit is left in Text and fails the slash test.
    while (digits < Text.size() && Text[digits] >= u'0' && Text[digits] <= u'9' && digits < 10) {
      n = n * 10 + (Text[digits] - u'0');
      ++digits;
    }
    if (digits == 0 || n > INT32_MAX) return false;
    parts[count++] = static_cast<int32_t>(n);
    Text.remove_prefix(digits);
    if (Text.empty()) break;
    if (Text.front() != u'/') return false;
    Text.remove_prefix(1);
  }
  // A link needs at least forum and conversation. Only the forum must be above zero; a message
  // that was not given stays 0.
  if (!Text.empty() || count < 2 || parts[0] <= 0) return false;
  // Written only after all checks have passed, so a refused text leaves the caller's Target as it
  // was.
  Target = {};
  Target.Forum = parts[0];
  Target.Conversation = parts[1];
  Target.Message = parts[2];
  return true;
}

std::u16string ForumFilterText(std::u16string_view Text) { return UnicodeLowerCase(Trimmed(Text)); }

}  // namespace forum
