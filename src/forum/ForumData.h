// Values of the forum protocol as text lines.
//
// Every exchange with the forum server is a list of text lines in each direction; the records never format
// lines themselves but read and write typed values through a value carrier, one value per line, in a fixed
// order. TForumData is that carrier's interface, TForumDataStrings the one implementation: the lines in memory
// with a read position, the protocol version of the text and an optional binary attachment that travels beside
// the lines.
//
// Reading is strictly sequential. A record reader first asks NeedLines for its number of lines, so that a short
// reply fails before any field is taken; every single-value reader checks its own line too, so that a caller
// that forgot NeedLines gets the same error instead of reading past the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace forum {

// A failure of the forum protocol: a short or malformed reply, a wrong version, a failed exchange. The message
// is shown to the user as it stands.
class EForumError : public Exception {
 public:
  using Exception::Exception;
};

// A line that should hold a number or a date and does not.
class EForumConvertError : public EForumError {
 public:
  using EForumError::EForumError;
};

extern const char16_t* const kForumNotEnoughData;      // "Server did not send enough data"
extern const char16_t* const kForumIncorrectVersion;   // "Server responded with an incorrect version"
extern const char16_t* const kForumAttachmentMissing;  // "Attachment is missing"

// The highest protocol version this program reads and the one its requests carry.
constexpr int32_t kForumVersion = 2;

using TForumLines = std::vector<std::u16string>;

// The value carrier's interface.
class TForumData {
 public:
  virtual ~TForumData() = default;

  // Raises kForumNotEnoughData when fewer than N unread lines remain (also for a negative N).
  virtual void NeedLines(int32_t N) = 0;
  virtual int32_t GetVersion() const = 0;
  virtual bool ReadBool() = 0;
  virtual void WriteBool(bool Value) = 0;
  virtual char16_t ReadChar() = 0;
  virtual void WriteChar(char16_t Value) = 0;
  virtual TDateTime ReadDateTime() = 0;
  virtual void WriteDateTime(TDateTime Value) = 0;
  virtual int32_t ReadInteger() = 0;
  virtual void WriteInteger(int32_t Value) = 0;
  virtual int64_t ReadInt64() = 0;
  virtual void WriteInt64(int64_t Value) = 0;
  virtual std::u16string ReadString() = 0;
  virtual void WriteString(std::u16string_view Value) = 0;
  // Appends the list's items to Items.
  virtual void ReadStrings(TForumLines& Items) = 0;
  // The lines of a multi-line text joined, each followed by CR LF (the last one too).
  virtual std::u16string ReadText() = 0;
  virtual void WriteStrings(const TForumLines& Items) = 0;
};

// Copies Text with every NUL, LF and CR replaced by a blank, so that one string value stays one line and no NUL
// reaches the reply parser (which ends the text at a NUL). The length stays the same.
std::u16string ForumSafeLine(std::u16string_view Text);

// Splits a text at CR LF, a lone CR or a lone LF; a final line break adds no empty line. This is how reply texts
// and message bodies become lines.
TForumLines SplitForumLines(std::u16string_view Text);

// The line forms of the values, shared by the carrier and by anything that must read one line on its own.
std::u16string FormatForumDateTime(TDateTime Value);
TDateTime ParseForumDateTime(std::u16string_view Line);
int64_t ParseForumInteger(std::u16string_view Line, int64_t Min, int64_t Max);

// Reads the count line of a list; a negative count is a malformed text and raises EForumConvertError.
int32_t ReadForumCount(TForumData& Data);

class TForumDataStrings : public TForumData {
 public:
  TForumDataStrings() = default;
  TForumDataStrings(const TForumDataStrings&) = delete;
  TForumDataStrings& operator=(const TForumDataStrings&) = delete;
  TForumDataStrings(TForumDataStrings&&) = default;
  TForumDataStrings& operator=(TForumDataStrings&&) = default;

  void NeedLines(int32_t N) override;
  int32_t GetVersion() const override { return FVersion; }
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

  // Removes the lines, the read position, the version (0) and the attachment.
  virtual void Clear();

  // The carrier takes the stream (null: no attachment).
  void SetAttachment(std::unique_ptr<TMemoryStream> Stream) { FAttachment = std::move(Stream); }
  TMemoryStream* Attachment() const { return FAttachment.get(); }
  std::unique_ptr<TMemoryStream> TakeAttachment() { return std::move(FAttachment); }
  // Raises kForumAttachmentMissing without an attachment.
  void CheckAttachment() const;

  // Reads the version line: a line that is not a number counts as 0; below 1 or above Max raises
  // kForumIncorrectVersion. The version read becomes the carrier's.
  void ReadVersion(int32_t Max);
  // Appends the carrier's version and the request name.
  void WriteHeader(std::u16string_view Name);
  void SetVersion(int32_t Version) { FVersion = Version; }

  const TForumLines& Lines() const { return FLines; }
  TForumLines& Lines() { return FLines; }
  int32_t ReadPosition() const { return FReadPos; }
  void SetReadPosition(int32_t Position) { FReadPos = Position; }

 protected:
  // The next line, after checking that it exists.
  const std::u16string& NextLine();
  int32_t FReadPos = 0;
  std::unique_ptr<TMemoryStream> FAttachment;
  int32_t FVersion = 0;
  TForumLines FLines;
};

}  // namespace forum
