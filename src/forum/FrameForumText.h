// The forum panel's rules that need no widget: the texts its lists show, the icons by state letter, the order of
// its lists, the caption cut, the summary rule and the links its copy commands write. The panel and its tests use
// them alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "forum/ForumClient.h"
#include "mainwindow/ForumHost.h"

namespace forum {

// The counts column: T with neither own nor pending messages, "+P/T", "O/T" or "O+P/T".
std::u16string ForumCountsText(int32_t Own, int32_t Pending, int32_t Total);

// The eight words a forum's name is tested for, in order (first hit wins); the index is the forum image's.
inline constexpr int kForumImageWords = 8;
// The image index of a forum's name, -1 when it contains none of the words.
int ForumImageOf(std::u16string_view Name);

// The command whose image a state letter shows.
enum class TForumIcon : uint8_t { None, Download, Edit, Login, Open, Reply, Send, Delete };
TForumIcon ForumStateIcon(char16_t State, char16_t Role);

// The longest subject or summary kept; a longer one keeps its first kForumCaptionMax - 3 characters and "...".
inline constexpr size_t kForumCaptionMax = 100;
std::u16string ForumCutCaption(const std::u16string& Text);
// A message needs a summary when its trimmed summary is empty and its body is empty or longer than the caption.
bool ForumSummaryRequired(std::u16string_view Summary, std::u16string_view Body);

// The orders of the conversation list. A column click (subject, counts, started, last post) starts with the
// column's first order and then toggles between its two.
enum class TForumConversationSort {
  StartedOldest,
  StartedNewest,
  LastPostOldest,
  LastPostNewest,
  SubjectAscending,
  SubjectDescending,
  CountsFewest,
  CountsMost,
};
// The orders of the message list; columns: summary, author, posted, edited.
enum class TForumMessageSort {
  PostedOldest,
  PostedNewest,
  EditedOldest,
  EditedNewest,
  SummaryAscending,
  SummaryDescending,
  AuthorAscending,
  AuthorDescending,
};
TForumConversationSort ForumNextConversationMode(int Column, TForumConversationSort Mode);
TForumMessageSort ForumNextMessageMode(int Column, TForumMessageSort Mode);
// Drafts (E, R, S) first, then by the mode; true when A goes before B.
bool ForumConversationBefore(const TForumClientConversation& A, const TForumClientConversation& B,
                             TForumConversationSort Mode);
bool ForumMessageBefore(const TForumClientMessage& A, const TForumClientMessage& B, TForumMessageSort Mode);
bool ForumAttachmentBefore(const TForumClientAttachment& A, const TForumClientAttachment& B);

// The copy commands: Prefix ":forum/view/" forum "/" conversation ["/" message], and "subject (id)".
std::u16string ForumConversationLink(std::u16string_view Prefix, int32_t Forum, int32_t Conversation);
std::u16string ForumMessageLink(std::u16string_view Prefix, int32_t Forum, int32_t Conversation, int32_t Message);
std::u16string ForumSubjectWithId(std::u16string_view Subject, int32_t Conversation);
// Reads a link in that form (the prefix compared ignoring case); false when Text is no such link.
bool ParseForumLink(std::u16string_view Text, std::u16string_view Prefix, TForumViewTarget& Target);

// Trimmed and lower-cased, as the filter is kept.
std::u16string ForumFilterText(std::u16string_view Text);

}  // namespace forum
