// Field order of the forum records, and the display texts of dates and sizes.
#include "forum/ForumRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace forum {

namespace {

// Reads and writes the forum records field by field through a TForumData carrier, and words dates
// and sizes for display. The lines carry no field names, so position alone gives them meaning:
// each ReadFrom and its WriteTo must keep the same fields in the same order. A reader first claims
// its line count, and the carrier's version, which must be set by then, decides whether the
// version 2 lines take part. A message's body and a user's block lie outside that count. Number
// words the counts for RelativeTimeText and SizeText; its pattern must hold exactly one %lld, and
// text beyond 63 characters is cut.
std::u16string Number(const char* pattern, long long n) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, n);
  return plat::AsciiToUtf16(text);
}

// Takes both letter cases, although TForumUser::WriteTo writes capitals only; -1 marks any other
// character.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

void TForumGroup::ReadFrom(TForumData& Data) {
  Data.NeedLines(kLines);
  Id = Data.ReadInteger();
  Name = Data.ReadString();
  Kind = Data.ReadChar();
}

void TForumGroup::WriteTo(TForumData& Data) const {
  Data.WriteInteger(Id);
  Data.WriteString(Name);
  Data.WriteChar(Kind);
}

void TForumConversation::ReadFrom(TForumData& Data) {
  const int32_t version = Data.GetVersion();
  // The count must match the reads below for both versions: 9 lines with LinkName, 8 without.
  Data.NeedLines(Lines(version));
  Id = Data.ReadInteger();
  GroupId = Data.ReadInteger();
  ExtraText = Data.ReadString();
  Subject = Data.ReadString();
  // A version 1 record leaves LinkName as it was, which is empty in a new object.
  if (version >= 2) LinkName = Data.ReadString();
  Started = Data.ReadDateTime();
  LastPost = Data.ReadDateTime();
  MessageCount = Data.ReadInteger();
  State = Data.ReadChar();
}

void TForumConversation::WriteTo(TForumData& Data) const {
  Data.WriteInteger(Id);
  Data.WriteInteger(GroupId);
  Data.WriteString(ExtraText);
  Data.WriteString(Subject);
  if (Data.GetVersion() >= 2) Data.WriteString(LinkName);
  Data.WriteDateTime(Started);
  Data.WriteDateTime(LastPost);
  Data.WriteInteger(MessageCount);
  Data.WriteChar(State);
}

void TForumMessage::ReadFrom(TForumData& Data) {
  const int32_t version = Data.GetVersion();
  Data.NeedLines(Lines(version));
  Id = Data.ReadInteger();
  GroupId = Data.ReadInteger();
  ConversationId = Data.ReadInteger();
  Author = Data.ReadString();
  Own = Data.ReadBool();
  AuthorNumber = Data.ReadInteger();
  Posted = Data.ReadDateTime();
  // Needs Posted to be read already. Assigning in both cases keeps a reused object from holding an
  // older edit date.
  Edited = version >= 2 ? Data.ReadDateTime() : Posted;
  Summary = Data.ReadString();
  Reserved = Data.ReadInteger();
  State = Data.ReadChar();
}

void TForumMessage::WriteTo(TForumData& Data) const {
  Data.WriteInteger(Id);
  Data.WriteInteger(GroupId);
  Data.WriteInteger(ConversationId);
  Data.WriteString(Author);
  Data.WriteBool(Own);
  Data.WriteInteger(AuthorNumber);
  Data.WriteDateTime(Posted);
  // In version 1 the edit date is not sent, so a reader gets the posted date in its place.
  if (Data.GetVersion() >= 2) Data.WriteDateTime(Edited);
  Data.WriteString(Summary);
  Data.WriteInteger(Reserved);
  Data.WriteChar(State);
}

// Call it directly after ReadFrom, while the read position stands at the body. An empty body sets
// HasBody too, which tells it from a body that was not read.
void TForumMessage::ReadBody(TForumData& Data) {
  Body = Data.ReadText();
  HasBody = true;
}

// Line breaks are normalized on the way: "a", LF, "b" goes out as two lines, and ReadText gives
// them back with CR LF after both.
void TForumMessage::WriteBody(TForumData& Data) const { Data.WriteStrings(SplitForumLines(Body)); }

// Copies by hand, so a new field of the record must be added here as well.
void TForumMessage::Assign(const TForumMessage& Source) {
  Id = Source.Id;
  GroupId = Source.GroupId;
  ConversationId = Source.ConversationId;
  Author = Source.Author;
  Own = Source.Own;
  AuthorNumber = Source.AuthorNumber;
  Posted = Source.Posted;
  Edited = Source.Edited;
  Summary = Source.Summary;
  Reserved = Source.Reserved;
  State = Source.State;
  // A source without a body leaves this object's body and HasBody alone, so an update from a bare
  // record does not lose text already read.
  if (Source.HasBody) {
    Body = Source.Body;
    HasBody = true;
  }
}

void TForumAttachment::ReadFrom(TForumData& Data) {
  Data.NeedLines(kLines);
  Id = Data.ReadInteger();
  GroupId = Data.ReadInteger();
  ConversationId = Data.ReadInteger();
  MessageId = Data.ReadInteger();
  Description = Data.ReadString();
  FileName = Data.ReadString();
  Size = Data.ReadInteger();
  StoredSize = Data.ReadInteger();
  Type = Data.ReadInteger();
  Compression = Data.ReadChar();
  State = Data.ReadChar();
}

void TForumAttachment::WriteTo(TForumData& Data) const {
  Data.WriteInteger(Id);
  Data.WriteInteger(GroupId);
  Data.WriteInteger(ConversationId);
  Data.WriteInteger(MessageId);
  Data.WriteString(Description);
  Data.WriteString(FileName);
  Data.WriteInteger(Size);
  Data.WriteInteger(StoredSize);
  Data.WriteInteger(Type);
  Data.WriteChar(Compression);
  Data.WriteChar(State);
}

void TForumUser::ReadFrom(TForumData& Data) {
  Data.NeedLines(kLines);
  Id = Data.ReadInteger();
  Name = Data.ReadString();
  SecondText = Data.ReadString();
  FirstLetter = Data.ReadChar();
  SecondLetter = Data.ReadChar();
  ThirdText = Data.ReadString();
  UserNumber = Data.ReadInteger();
  Flags = Data.ReadInteger();
  Number64 = Data.ReadInt64();
  // Cleared before the test, so a reused object keeps no old block when the new flags are not
  // negative.
  Block.fill(0);
  if (Flags < 0) {
    // The block's line is not in the record's count: it is checked on its own.
    Data.NeedLines(1);
    const std::u16string hex = Data.ReadString();
    // The exact length makes every index in the loop valid, the last being 127.
    if (hex.size() != Block.size() * 2)
      throw EForumConvertError(u"The user record's block does not have 128 hexadecimal digits");
    for (size_t i = 0; i < Block.size(); ++i) {
      // Two digits make one byte, the high half first: "4F" gives 4 * 16 + 15 = 79.
      const int high = HexValue(hex[2 * i]), low = HexValue(hex[2 * i + 1]);
      // By now the other fields and perhaps some of the block are overwritten. CreateFrom discards
      // such a half-read object; a direct caller has to do so itself.
      if (high < 0 || low < 0) throw EForumConvertError(u"The user record's block is not hexadecimal");
      Block[i] = static_cast<uint8_t>(high * 16 + low);
    }
  }
}

void TForumUser::WriteTo(TForumData& Data) const {
  Data.WriteInteger(Id);
  Data.WriteString(Name);
  Data.WriteString(SecondText);
  Data.WriteChar(FirstLetter);
  Data.WriteChar(SecondLetter);
  Data.WriteString(ThirdText);
  Data.WriteInteger(UserNumber);
  Data.WriteInteger(Flags);
  Data.WriteInt64(Number64);
  // The same test as in ReadFrom; if the two differed, the reader would take the block's line for
  // the next value or the reverse.
  if (Flags < 0) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string hex;
    for (uint8_t b : Block) {
      // The reverse of the reading: 79 gives digit 4 from its upper four bits and F from its lower
      // four.
      hex += kDigits[b >> 4];
      hex += kDigits[b & 15];
    }
    Data.WriteString(hex);
  }
}

void TForumSession::ReadFrom(TForumData& Data) {
  Data.NeedLines(kLines);
  Key = Data.ReadString();
  UserNumber = Data.ReadInteger();
}

void TForumSession::WriteTo(TForumData& Data) const {
  Data.WriteString(Key);
  Data.WriteInteger(UserNumber);
}

std::u16string RelativeTimeText(TDateTime Time, TDateTime Now, double ClockOffset) {
  // Written as a negation so that a value that is not a number gives the empty text too.
  if (!(Time > 0)) return {};
  // Dates come on the server's clock, so the age is measured on it: the local now moved by the offset.
  const double d = Now + ClockOffset - Time;
  auto count = [](double v) { return static_cast<long long>(std::trunc(v)); };
  // Times are in days, so 1.0 / 1440 is one minute.
  if (!(d >= 1.0 / 1440)) return u"this minute";  // a date in the future too
  if (d < 2.0 / 1440) return u"one minute ago";
  // An age of 0.03 days is 43.2 minutes and reads "43 minutes ago".
  if (d < 1.0 / 24) return Number("%lld minutes ago", count(d * 1440));
  if (d < 2.0 / 24) return u"one hour ago";
  if (d < 1) return Number("%lld hours ago", count(d * 24));
  if (d < 2) return u"one day ago";
  if (d < 14) return Number("%lld days ago", count(d));
  // Starting at 14 days keeps the count at 2 or more, so the plural fits; 20 days read "2 weeks
  // ago".
  if (d < 60) return Number("%lld weeks ago", count(d / 7));
  // Months count as 30 days, and the limit of 360 stops at 11, before a twelfth month could
  // appear.
  if (d < 360) return Number("%lld months ago", count(d / 30));
  if (d < 730) return u"one year ago";
  // The cap keeps the quotient within long long even for an enormous age. From 730 days on the
  // count is at least 2.
  return Number("%lld years ago", count(std::min(d, 1e12) / 365));
}

std::u16string SizeText(int32_t Bytes) {
  // Negative numbers end here as well and are shown with their sign.
  if (Bytes < 1024) return Number("%lld bytes", Bytes);
  // The test uses the truncated count: 1048575 bytes still read "1023 kB", and one byte more reads
  // "1 MB".
  if (Bytes / 1024 < 1024) return Number("%lld kB", Bytes / 1024);
  const int32_t mb = Bytes / 1048576;
  if (mb < 1024) return Number("%lld MB", mb);
  // An int32_t ends just below 2 GB, so the only result here is "1 GB".
  return Number("%lld GB", mb / 1024);
}

}  // namespace forum
