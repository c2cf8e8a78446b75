// The converter messages shared by the client and the converter programs (see TarvexConvertPipeCommon.h).
#include "convert/TarvexConvertPipeCommon.h"

#include "platform/packets.h"

// Turns the messages between client and converter programs into bytes and back. EncodeRequest
// joins three paths with U+0000 and passes them to EncodePipeText; SplitRequest undoes both steps
// on the receiving side and rejects a malformed message. Both directions fix the byte order by
// hand, so the result does not depend on the machine.
std::u16string ConverterProgramName(std::u16string_view Kind) { return u"Tarvex4" + std::u16string(Kind); }

std::string EncodePipeText(std::u16string_view Text) {
  std::string bytes;
  bytes.reserve(Text.size() * 2);
  for (char16_t c : Text) {
    // Low byte first: U+20AC goes out as AC 20.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

std::u16string DecodePipeText(std::string_view Bytes) {
  std::u16string text(Bytes.size() / 2, u'\0');
  // The casts to unsigned char matter where char is signed: a low byte of 0xAC would otherwise be
  // extended with ones and overwrite the high byte.
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(Bytes[2 * i]) |
                                    (static_cast<unsigned char>(Bytes[2 * i + 1]) << 8));
  return text;
}

std::string EncodeRequest(const TConverterRequest& Request) {
  std::u16string text;
  // The 2 is for the two separators.
  text.reserve(Request.InputPath.size() + Request.OutputPath.size() + Request.HeaderPath.size() + 2);
  text += Request.InputPath;
  text += u'\0';
  text += Request.OutputPath;
  text += u'\0';
  text += Request.HeaderPath;
  return EncodePipeText(text);
}

bool SplitRequest(std::string_view Message, TConverterRequest& Request) {
  Request = {};
  if (Message.empty() || Message.size() % 2 != 0) return false;
  const std::u16string text = DecodePipeText(Message);
  const size_t first = text.find(u'\0');
  if (first == std::u16string::npos) return false;
  // Only the first two separators split; a further U+0000 would stay in HeaderPath.
  const size_t second = text.find(u'\0', first + 1);
  if (second == std::u16string::npos) return false;
  Request.InputPath = text.substr(0, first);
  Request.OutputPath = text.substr(first + 1, second - first - 1);
  // With an empty header path the second separator is the last unit, and substr at the very end
  // gives an empty string.
  Request.HeaderPath = text.substr(second + 1);
  // When this is false the paths are already filled in, so callers must go by the result, not by
  // the fields.
  return !Request.InputPath.empty() && !Request.OutputPath.empty();
}

bool WritePipeText(int Channel, std::u16string_view Text) { return plat::SendPacket(Channel, EncodePipeText(Text)); }
