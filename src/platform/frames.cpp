// Socket message frames (see frames.h).
#include "platform/frames.h"

#include <algorithm>

namespace plat {

namespace {
// Writes and reads message frames with a fixed little-endian header. EncodeFrame builds the header
// and appends the payload; Next takes at most one frame per call off the front of buffer_, so a
// caller repeats it until the status is no longer Ready. Size limits are checked before the
// payload is whole, and a failure is kept in failed_ and returned by later calls.
void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint64_t GetLE(std::string_view s, size_t at, int bytes) {
  uint64_t v = 0;
  // Starts at the highest byte, so the bytes 04 03 02 01 give 0x01020304.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
  return v;
}
}  // namespace

std::string EncodeFrame(TFrameKind Kind, int64_t Value, std::string_view Payload) {
  std::string s;
  s.reserve(kFrameHeaderSize + Payload.size());
  PutU32(s, kFrameVersion);
  PutU32(s, static_cast<uint32_t>(Kind));
  uint64_t v = static_cast<uint64_t>(Value);
  PutU32(s, static_cast<uint32_t>(v));
  PutU32(s, static_cast<uint32_t>(v >> 32));
  PutU32(s, static_cast<uint32_t>(Payload.size()));
  s.append(Payload);
  return s;
}

TFrameReader::TStatus TFrameReader::Next(TFrame& Frame) {
  // Incomplete in failed_ stands for no failure so far.
  if (failed_ != TStatus::Incomplete) return failed_;
  if (buffer_.size() < kFrameHeaderSize) return TStatus::Incomplete;
  std::string_view b(buffer_);
  uint32_t version = static_cast<uint32_t>(GetLE(b, 0, 4));
  uint32_t kind = static_cast<uint32_t>(GetLE(b, 4, 4));
  if (version != kFrameVersion || kind < 1 || kind > 3) return failed_ = TStatus::BadHeader;
  uint64_t length = GetLE(b, 16, 4);
  if (length > maxPayload_) return failed_ = TStatus::TooLarge;
  if (limit_) {
    // A payload of 5 bytes is put to the limit once 25 bytes are buffered, one of 1000 bytes
    // already at 28.
    const size_t prefix = std::min<size_t>(kLimitPrefixBytes, static_cast<size_t>(length));
    if (buffer_.size() < kFrameHeaderSize + prefix) return TStatus::Incomplete;
    if (length > limit_(static_cast<TFrameKind>(kind), static_cast<int64_t>(GetLE(b, 8, 8)),
                        b.substr(kFrameHeaderSize, prefix), static_cast<size_t>(length)))
      return failed_ = TStatus::TooLarge;
  }
  if (buffer_.size() < kFrameHeaderSize + length) return TStatus::Incomplete;
  Frame.Kind = static_cast<TFrameKind>(kind);
  Frame.Value = static_cast<int64_t>(GetLE(b, 8, 8));
  Frame.Payload.assign(buffer_, kFrameHeaderSize, static_cast<size_t>(length));
  // Bytes behind the frame stay as the start of the next one. The view b points into the buffer
  // and must not be used after this.
  buffer_.erase(0, kFrameHeaderSize + static_cast<size_t>(length));
  return TStatus::Ready;
}

}  // namespace plat
