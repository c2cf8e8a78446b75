// The forum store: the local forum copy kept on disk between sessions.
//
// The file is one zlib stream (level 9) holding a format byte and the forum list, every forum with its
// conversations, messages, attachment records, listing trackers and drafts (with the content of attachments not
// posted yet). Values are binary: integers little-endian, texts as a byte count and UTF-8. The file is replaced
// whole through the safe file writer, so a crash while saving leaves the previous copy; reading checks every
// length against the bytes that are there and inflates at most kMaxForumStoreBytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "forum/ForumClient.h"
#include "forum/ForumData.h"

namespace forum {

// The store file's format byte.
inline constexpr uint8_t kForumStoreFormat = 1;
// The most a store file may inflate to.
inline constexpr size_t kMaxForumStoreBytes = 512u << 20;
// The store's file name in its folder.
inline constexpr char16_t kForumStoreFileName[] = u"Forum.store";

// The value carrier of the store: binary values in one byte string.
class TForumStoreData : public TForumData {
 public:
  TForumStoreData() = default;
  explicit TForumStoreData(std::string Bytes) : FBytes(std::move(Bytes)) {}

  // Every value takes at least one byte, so N values need at least N bytes.
  void NeedLines(int32_t N) override;
  int32_t GetVersion() const override { return kForumVersion; }
  bool ReadBool() override;
  void WriteBool(bool Value) override;
  char16_t ReadChar() override;
  void WriteChar(char16_t Value) override;
  TDateTime ReadDateTime() override;
  void WriteDateTime(TDateTime Value) override;
  int32_t ReadInteger() override;
  void WriteInteger(int32_t Value) override;
  int64_t ReadInt64() override;
  void WriteInt64(int64_t Value) override;
  std::u16string ReadString() override;
  void WriteString(std::u16string_view Value) override;
  void ReadStrings(TForumLines& Items) override;
  std::u16string ReadText() override;
  void WriteStrings(const TForumLines& Items) override;

  // Raw bytes of a known count (attachment content); a negative count or one beyond the end raises.
  std::string ReadBytes(int64_t Count);
  void WriteBytes(std::string_view Bytes);

  const std::string& Bytes() const { return FBytes; }
  bool AtEnd() const { return FPos >= FBytes.size(); }

 private:
  void Take(void* To, size_t Count);
  // The next value of T's size as its bytes stand.
  template <class T>
  T Get() {
    T value{};
    Take(&value, sizeof value);
    return value;
  }
  std::string FBytes;
  size_t FPos = 0;
};

// The store carrier behind Data, or null when Data is a wire carrier.
TForumStoreData* AsStore(TForumData& Data);

// The list of forums and the file it lives in.
class TForumStore {
 public:
  TForumList<TForumClientGroup> Forums;

  // Where the store lives: beside the program when it runs portable, else in the user's cache folder.
  static std::u16string DefaultFileName(bool Portable);

  TForumClientGroup* FindForum(int32_t Id) const;

  // The store's bytes before and after compression.
  std::string Serialize() const;
  // Replaces the forum list by the one in Bytes (the uncompressed form). Raises EForumError when the bytes are
  // not a store of this format; the list is then unchanged.
  void Deserialize(const std::string& Bytes);

  // Writes the store through the safe file writer (mode 0600, folders made as needed).
  void SaveToFile(const std::u16string& FileName) const;
  // Reads the store; false (and an empty list) when the file is missing or not a readable store.
  bool LoadFromFile(const std::u16string& FileName);
};

}  // namespace forum
