#include "forum/FrameForumText.h"

#include <array>

#include "text/VQStringTools.h"

namespace forum {

namespace {

constexpr std::array<std::u16string_view, kForumImageWords> kImageWords = {
    u"Orlin Works", u"Mirelo", u"Sondrix", u"Kelvaro", u"Tarvex", u"Ombrel", u"Brantell", u"Quiltmark"};

std::u16string Number(int64_t N) {
  const std::string s = std::to_string(N);
  return std::u16string(s.begin(), s.end());
}

bool IsDraftState(char16_t State) { return State == kStateEditing || State == kStateReply || State == kStateSending; }

bool IsBlank(char16_t C) { return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n' || C == 0xA0; }

std::u16string_view Trimmed(std::u16string_view S) {
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

// Posted messages in the copy, for the counts mode.
int32_t PostedCount(const TForumClientConversation& C) { return static_cast<int32_t>(C.Messages.Count()); }

}  // namespace

std::u16string ForumCountsText(int32_t Own, int32_t Pending, int32_t Total) {
  if (Own <= 0 && Pending <= 0) return Number(Total);
  if (Own <= 0) return u"+" + Number(Pending) + u"/" + Number(Total);
  if (Pending <= 0) return Number(Own) + u"/" + Number(Total);
  return Number(Own) + u"+" + Number(Pending) + u"/" + Number(Total);
}

int ForumImageOf(std::u16string_view Name) {
  for (size_t i = 0; i < kImageWords.size(); ++i)
    if (Name.find(kImageWords[i]) != std::u16string_view::npos) return static_cast<int>(i);
  return -1;
}

TForumIcon ForumStateIcon(char16_t State, char16_t Role) {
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
  size_t keep = kForumCaptionMax - 3;
  // Never split a surrogate pair.
  if (keep > 0 && Text[keep - 1] >= 0xD800 && Text[keep - 1] <= 0xDBFF) --keep;
  return Text.substr(0, keep) + u"...";
}

bool ForumSummaryRequired(std::u16string_view Summary, std::u16string_view Body) {
  return Trimmed(Summary).empty() && (Body.empty() || Body.size() > kForumCaptionMax);
}

int ForumNextConversationMode(int Column, int Mode) {
  static constexpr int kFirst[] = {4, 7, 1, 3};
  static constexpr int kSecond[] = {5, 6, 0, 2};
  if (Column < 0 || Column > 3) return Mode;
  return Mode == kFirst[Column] ? kSecond[Column] : kFirst[Column];
}

int ForumNextMessageMode(int Column, int Mode) {
  static constexpr int kFirst[] = {4, 8, 1, 2};
  static constexpr int kSecond[] = {5, 9, 0, 3};
  if (Column < 0 || Column > 3) return Mode;
  return Mode == kFirst[Column] ? kSecond[Column] : kFirst[Column];
}

bool ForumConversationBefore(const TForumClientConversation& A, const TForumClientConversation& B, int Mode) {
  const bool draftA = IsDraftState(A.State), draftB = IsDraftState(B.State);
  if (draftA != draftB) return draftA;
  int c = 0;
  switch (Mode) {
    case 0: c = A.Started < B.Started ? -1 : A.Started > B.Started ? 1 : 0; break;
    case 1: c = A.Started > B.Started ? -1 : A.Started < B.Started ? 1 : 0; break;
    case 2: c = A.LastPost < B.LastPost ? -1 : A.LastPost > B.LastPost ? 1 : 0; break;
    case 3: c = A.LastPost > B.LastPost ? -1 : A.LastPost < B.LastPost ? 1 : 0; break;
    case 4: c = UnicodeCompareText(A.Subject, B.Subject); break;
    case 5: c = -UnicodeCompareText(A.Subject, B.Subject); break;
    case 6:
    case 7: {
      const int32_t ownA = A.OwnCount(), ownB = B.OwnCount();
      c = ownA != ownB                      ? (ownA < ownB ? -1 : 1)
          : PostedCount(A) < PostedCount(B) ? -1
          : PostedCount(A) > PostedCount(B) ? 1
                                            : 0;
      if (Mode == 7) c = -c;
      break;
    }
    default: break;
  }
  if (c != 0) return c < 0;
  // Ties: the last post, newest first, but oldest first in modes 0, 3 and 5; equal dates keep the order.
  const bool oldestFirst = Mode == 0 || Mode == 3 || Mode == 5;
  return oldestFirst ? A.LastPost < B.LastPost : A.LastPost > B.LastPost;
}

bool ForumMessageBefore(const TForumClientMessage& A, const TForumClientMessage& B, int Mode) {
  const bool draftA = IsDraftState(A.State), draftB = IsDraftState(B.State);
  if (draftA != draftB) return draftA;
  int c = 0;
  switch (Mode) {
    case 0: c = A.Posted < B.Posted ? -1 : A.Posted > B.Posted ? 1 : 0; break;
    case 1: c = A.Posted > B.Posted ? -1 : A.Posted < B.Posted ? 1 : 0; break;
    case 2: c = A.Edited < B.Edited ? -1 : A.Edited > B.Edited ? 1 : 0; break;
    case 3: c = A.Edited > B.Edited ? -1 : A.Edited < B.Edited ? 1 : 0; break;
    case 4: c = UnicodeCompareText(A.Summary, B.Summary); break;
    case 5: c = -UnicodeCompareText(A.Summary, B.Summary); break;
    case 8: c = UnicodeCompareText(A.Author, B.Author); break;
    case 9: c = -UnicodeCompareText(A.Author, B.Author); break;
    default: break;
  }
  if (c != 0) return c < 0;
  // Ties: posted, oldest first, but newest first in modes 3, 5 and 9.
  const bool newestFirst = Mode == 3 || Mode == 5 || Mode == 9;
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
  if (Text.size() <= head.size() || !UnicodeSameText(Text.substr(0, head.size()), head)) return false;
  Text.remove_prefix(head.size());
  int32_t parts[3] = {0, 0, 0};
  int count = 0;
  while (count < 3) {
    int64_t n = 0;
    size_t digits = 0;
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
  if (!Text.empty() || count < 2 || parts[0] <= 0) return false;
  Target = {};
  Target.Forum = parts[0];
  Target.Conversation = parts[1];
  Target.Message = parts[2];
  return true;
}

std::u16string ForumFilterText(std::u16string_view Text) { return UnicodeLowerCase(Trimmed(Text)); }

}  // namespace forum
