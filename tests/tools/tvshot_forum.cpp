/*
 * Builds a forum panel on the stack, gives it a store, grabs its picture and prints what its lists
 * show. The data comes either from the store file the INI file names or from SampleCopy, which
 * writes straight into the panel's State. ForumPanelShot then looks up the current forum,
 * conversation and message in that State, refills the lists and takes the picture. PrintList reads
 * the finished widgets rather than the store, so the text output reflects what the panel displays.
 */
#include "tvshot_forum.h"

#include <QTreeWidget>
#include <cstdio>

#include "../support/WidgetParts.h"
#include "editorservices/VQEditControl.h"
#include "forum/FrameForum.h"
#include "platform/strings.h"
#include "text/MemIniFile.h"
#include "tvshot_display.h"

using testsupport::Part;

using namespace forum;

namespace {

// Two forums, the first with a conversation of three messages (one own, one pending reply) and an attachment.
void SampleCopy(TForumClientState& State) {
  auto general = std::make_unique<TForumClientGroup>();
  general->Id = 1;
  general->Kind = u'p';
  general->Name = u"Tarvex users";
  auto c = std::make_unique<TForumClientConversation>();
  c->Id = 10;
  c->GroupId = 1;
  c->Subject = u"Replacing across many files";
  c->Started = 45000;
  c->LastPost = 45001;
  c->MessageCount = 9;
  const char16_t* authors[] = {u"ann", u"bob", u"ann"};
  for (int i = 0; i < 3; ++i) {
    auto m = std::make_unique<TForumClientMessage>();
    // The ids run 102, 101, 100 as the messages are appended, so the last item is message 100.
    m->Id = 102 - i;
    m->ConversationId = 10;
    m->Author = authors[i];
    // Only bob's message, 101, is not marked as own.
    m->Own = i != 1;
    m->Summary = i == 2 ? u"How do I replace in every file?" : u"Re: How do I replace in every file?";
    m->Posted = m->Edited = 45000 + i;
    m->Body = u"See https://example.com/help or write to ann@example.com.\r\n";
    m->HasBody = true;
    m->State = i == 0 ? kStateNew : kStateNone;
    c->Messages.Items.push_back(std::move(m));
  }
  auto a = std::make_unique<TForumClientAttachment>();
  a->Id = 200;
  a->MessageId = 100;
  a->FileName = u"notes.txt";
  a->Type = 1;
  a->Size = 1234;
  // The attachment goes to message 100, matching its MessageId. It is added before the draft is
  // made, while that message is sure to be the last item.
  c->Messages.Items.back()->Attachments.Items.push_back(std::move(a));
  c->NewDraftMessage({}).Summary = u"A reply being written";
  general->Conversations.Items.push_back(std::move(c));
  auto news = std::make_unique<TForumClientGroup>();
  news->Id = 2;
  news->Kind = u'a';
  news->Name = u"Announcements";
  State.Store.Forums.Items.push_back(std::move(general));
  State.Store.Forums.Items.push_back(std::move(news));
}

// Prints one line per list, each top-level row in brackets and the current one starred: two rows
// of two columns give "messages: [a|b] [c|d]*". Child items are not visited.
void PrintList(const char* Name, QTreeWidget* List) {
  std::printf("%s:", Name);
  for (int i = 0; i < List->topLevelItemCount(); ++i) {
    std::printf(" [");
    for (int c = 0; c < List->columnCount(); ++c)
      std::printf("%s%s", c ? "|" : "", List->topLevelItem(i)->text(c).toStdString().c_str());
    std::printf("]%s", List->topLevelItem(i) == List->currentItem() ? "*" : "");
  }
  std::printf("\n");
}

}  // namespace

QPixmap ForumPanelShot(TMemIniFile& Ini, QSize Size, const QFont* Font) {
  TFrameForumDXUni panel;
  const std::u16string store = Ini.ReadString(u"Forum", u"Store", u"");
  if (!store.empty()) {
    panel.SetStoreFileName(store);
    panel.Open();
    panel.SetStoreFileName({});  // the scene never writes the store it shows
  } else {
    SampleCopy(panel.State);
    panel.Open();
  }
  // The defaults 1, 10 and 100 are the ids SampleCopy gives out. An id that is not found leaves a
  // null pointer, and every level below it is then null too.
  TForumClientGroup* g = panel.State.Store.FindForum(Ini.ReadInteger(u"Forum", u"Forum", 1));
  TForumClientConversation* c = g ? g->FindConversation(Ini.ReadInteger(u"Forum", u"Conversation", 10)) : nullptr;
  panel.State.CurrentForum = g;
  panel.State.CurrentConversation = c;
  panel.State.CurrentMessage = c ? c->FindMessage(Ini.ReadInteger(u"Forum", u"Message", 100)) : nullptr;
  // The lists are filled again because the current pointers were set after Open.
  panel.FillForums();
  panel.FillConversations(false);
  if (Font) panel.setFont(*Font);
  panel.resize(Size.isValid() ? Size : QSize(1000, 600));
  panel.show();
  const QPixmap shot = GrabShot(panel);
  PrintList("forums", Part<QTreeWidget>(panel, "ListGroups"));
  PrintList("conversations", Part<QTreeWidget>(panel, "ListConversations"));
  PrintList("messages", Part<QTreeWidget>(panel, "ListMessages"));
  PrintList("attachments", Part<QTreeWidget>(panel, "ListAttachments"));
  std::printf("body: %s\n", plat::Utf16ToUtf8(Part<TVQStringEditorControl>(panel, "EditMessage")->Text()).c_str());
  return shot;
}
