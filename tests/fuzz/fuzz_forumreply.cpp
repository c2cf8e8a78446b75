// Any bytes may come back from the forum server. Parsing a reply body must end in lines or a forum error (never a
// crash, an allocation beyond the budgets or a read past the lines received), and every record and list reader
// run over the lines must do the same. Budgets are lowered so that each limit is reached with small input.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "forum/ForumExchange.h"
#include "forum/ForumRecords.h"

using namespace forum;

namespace {

// Reads the reply as one of the reply shapes, chosen by Shape; the readers stop at their first error.
void ReadShape(TForumDataStrings& Data, uint8_t Shape) {
  switch (Shape % 6) {
    case 0: {  // sign-in
      TForumSession session;
      session.ReadFrom(Data);
      Data.ReadDateTime();
      Data.ReadChar();
      TForumUser user;
      user.ReadFrom(Data);
      TForumList<TForumGroup> groups;
      groups.ReadFrom(Data);
      break;
    }
    case 1: {  // a listing of conversations
      Data.NeedLines(2);
      Data.ReadDateTime();
      Data.ReadInteger();
      TForumList<TForumConversation> list;
      list.ReadFrom(Data);
      break;
    }
    case 2: {  // a message list with bodies
      Data.NeedLines(2);
      Data.ReadDateTime();
      TForumMessageList<TForumMessage> list;
      list.ReadFrom(Data);
      for (const auto& m : list.Items)
        if (!m->HasBody) std::abort();
      break;
    }
    case 3: {
      TForumList<TForumAttachment> list;
      list.ReadFrom(Data);
      break;
    }
    case 4: {  // an error text
      TForumLines text;
      Data.ReadStrings(text);
      Data.ReadText();
      break;
    }
    default:
      for (;;) Data.ReadInt64();  // ends with the not-enough-data error
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0 || Size > 1024 * 1024) return 0;
  const uint8_t shape = Data[0];
  const std::string_view body(reinterpret_cast<const char*>(Data + 1), Size - 1);
  TForumLimits limits;
  limits.MaxAttachmentBytes = 64 * 1024;
  limits.MaxTextBytes = 256 * 1024;
  limits.MaxLines = 4096;
  TForumDataStrings reply;
  try {
    DecodeForumBody(body, reply, limits);
  } catch (const EForumError&) {
    return 0;
  }
  if (reply.Lines().size() > limits.MaxLines + 1) std::abort();
  if (reply.Attachment() && reply.Attachment()->Bytes().size() > limits.MaxAttachmentBytes) std::abort();
  try {
    reply.ReadVersion(kForumVersion);
    reply.NeedLines(1);
    reply.ReadString();
    ReadShape(reply, shape);
  } catch (const EForumError&) {
  }
  if (static_cast<size_t>(reply.ReadPosition()) > reply.Lines().size()) std::abort();
  return 0;
}
