// The records of the forum protocol: a forum (group), a conversation, a message with its body, an attachment
// description, a user and the session that every request carries after its header.
//
// Each record reads itself from a value carrier and writes itself to one, field by field in a fixed order; a
// reader first asks the carrier for its number of lines. Fields that only version 2 carries are read and written
// by asking the carrier's version, so one record class serves both versions. Lists are a count followed by the
// records. The client model derives its working classes from these.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forum/ForumData.h"

namespace forum {

class TForumObject {
 public:
  virtual ~TForumObject() = default;
  virtual void ReadFrom(TForumData& Data) = 0;
  virtual void WriteTo(TForumData& Data) const = 0;
};

// A record of class T read from a carrier.
template <class T>
std::unique_ptr<T> CreateFrom(TForumData& Data) {
  auto item = std::make_unique<T>();
  item->ReadFrom(Data);
  return item;
}

// An owning list of records of class T (which may be a class derived from a record). Reading appends the items in
// wire order; a failing item ends the reading with its exception and leaves the list as it was.
template <class T>
class TForumList {
 public:
  std::vector<std::unique_ptr<T>> Items;

  void ReadFrom(TForumData& Data) {
    Data.NeedLines(1);
    const int32_t count = ReadForumCount(Data);
    std::vector<std::unique_ptr<T>> read;
    // The count comes from the server: room grows with the items actually read, never ahead of them.
    for (int32_t i = 0; i < count; ++i) read.push_back(CreateFrom<T>(Data));
    for (auto& item : read) Items.push_back(std::move(item));
  }
  void WriteTo(TForumData& Data) const {
    Data.WriteInteger(static_cast<int32_t>(Items.size()));
    for (const auto& item : Items) item->WriteTo(Data);
  }
  size_t Count() const { return Items.size(); }
};

struct TForumGroup : TForumObject {
  static constexpr int32_t kLines = 3;
  int32_t Id = 0;
  std::u16string Name;
  // p: every user may start conversations; h: hidden; any other letter: announcements.
  char16_t Kind = 0;

  void ReadFrom(TForumData& Data) override;
  void WriteTo(TForumData& Data) const override;
};

struct TForumConversation : TForumObject {
  static int32_t Lines(int32_t Version) { return Version >= 2 ? 9 : 8; }
  int32_t Id = 0;  // 0: not posted yet
  int32_t GroupId = 0;
  std::u16string ExtraText;
  std::u16string Subject;
  std::u16string LinkName;  // version 2 and later
  TDateTime Started = 0;
  TDateTime LastPost = 0;
  int32_t MessageCount = 0;
  char16_t State = 0;

  void ReadFrom(TForumData& Data) override;
  void WriteTo(TForumData& Data) const override;
};

struct TForumMessage : TForumObject {
  static int32_t Lines(int32_t Version) { return Version >= 2 ? 11 : 10; }
  int32_t Id = 0;  // 0 or below: not posted yet
  int32_t GroupId = 0;
  int32_t ConversationId = 0;
  std::u16string Author;
  bool Own = false;
  int32_t AuthorNumber = 0;
  TDateTime Posted = 0;
  TDateTime Edited = 0;  // version 2 and later; a version-1 record takes the posted date
  std::u16string Summary;
  int32_t Reserved = 0;
  char16_t State = 0;
  // The body travels after the record, not in it.
  std::u16string Body;
  bool HasBody = false;

  void ReadFrom(TForumData& Data) override;
  void WriteTo(TForumData& Data) const override;
  void ReadBody(TForumData& Data);
  // The body split at its line breaks, as a string list.
  void WriteBody(TForumData& Data) const;
  // Copies the record's fields, and the body only when Source has it.
  void Assign(const TForumMessage& Source);
};

// A list of messages, each followed by its body.
template <class T>
class TForumMessageList : public TForumList<T> {
 public:
  void ReadFrom(TForumData& Data) {
    Data.NeedLines(1);
    const int32_t count = ReadForumCount(Data);
    std::vector<std::unique_ptr<T>> read;
    for (int32_t i = 0; i < count; ++i) {
      read.push_back(CreateFrom<T>(Data));
      read.back()->ReadBody(Data);
    }
    for (auto& item : read) this->Items.push_back(std::move(item));
  }
  void WriteTo(TForumData& Data) const {
    Data.WriteInteger(static_cast<int32_t>(this->Items.size()));
    for (const auto& item : this->Items) {
      item->WriteTo(Data);
      item->WriteBody(Data);
    }
  }
};

struct TForumAttachment : TForumObject {
  static constexpr int32_t kLines = 11;
  int32_t Id = 0;
  int32_t GroupId = 0;
  int32_t ConversationId = 0;
  int32_t MessageId = 0;
  std::u16string Description;
  std::u16string FileName;
  int32_t Size = 0;        // content length, uncompressed
  int32_t StoredSize = 0;  // compressed length when compressed, else 0
  int32_t Type = 0;
  char16_t Compression = 0;  // z: the content travels zlib-compressed
  char16_t State = 0;

  void ReadFrom(TForumData& Data) override;
  void WriteTo(TForumData& Data) const override;
};

struct TForumUser : TForumObject {
  static constexpr int32_t kLines = 9;  // a negative flags number adds the binary block's line
  int32_t Id = 0;
  std::u16string Name;
  std::u16string SecondText;
  char16_t FirstLetter = 0;
  char16_t SecondLetter = 0;
  std::u16string ThirdText;
  int32_t UserNumber = 0;
  int32_t Flags = 0;
  int64_t Number64 = 0;
  std::array<uint8_t, 64> Block{};  // travels only when Flags is negative, as 128 hexadecimal digits

  void ReadFrom(TForumData& Data) override;
  void WriteTo(TForumData& Data) const override;
};

// The session the sign-in creates: the server's key for it and the signed-in user's number. Every later request
// carries it right after its header; it is a credential, so it is never logged.
struct TForumSession : TForumObject {
  static constexpr int32_t kLines = 2;
  std::u16string Key;
  int32_t UserNumber = 0;

  void ReadFrom(TForumData& Data) override;
  void WriteTo(TForumData& Data) const override;
};

// The age of a date as the panel shows it ("3 days ago"); the empty text for a date of 0 or below. Dates are on the
// server's clock; ClockOffset is the server's clock minus the local clock, in days (new local dates are the local
// now plus the offset, so they read "this minute").
std::u16string RelativeTimeText(TDateTime Time, TDateTime Now, double ClockOffset = 0);
// A byte count as text ("12 kB"); every division truncates.
std::u16string SizeText(int32_t Bytes);

}  // namespace forum
