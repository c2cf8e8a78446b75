// The frames of the socket messages between the programs: a fixed header with a version and a length, then the
// payload.
//
// Header (20 bytes, little-endian): version (u32, kFrameVersion), kind (u32: send, post or answer), value (i64:
// the data code of a request, the numeric answer of an answer), payload length (u32). A frame whose version or
// kind is unknown, or whose payload is longer than the reader's budget, ends the connection: the reader says so
// as soon as the header is in, before any payload is buffered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

inline constexpr uint32_t kFrameVersion = 1;
inline constexpr size_t kFrameHeaderSize = 20;
// Longest payload of a socket message by default (a command line, a request of the managers); tests lower it.
inline constexpr size_t kMaxMessagePayload = 1 << 20;

enum class TFrameKind : uint32_t { Send = 1, Post = 2, Answer = 3 };

struct TFrame {
  TFrameKind Kind = TFrameKind::Post;
  int64_t Value = 0;
  std::string Payload;
};

std::string EncodeFrame(TFrameKind Kind, int64_t Value, std::string_view Payload);

// Collects bytes from a stream and cuts frames from them.
class TFrameReader {
 public:
  enum class TStatus { Incomplete, Ready, BadHeader, TooLarge };
  explicit TFrameReader(size_t MaxPayload = kMaxMessagePayload) : maxPayload_(MaxPayload) {}

  void Append(const char* Data, size_t Size) { buffer_.append(Data, Size); }
  // Ready: Frame holds the next frame, taken off the buffer. BadHeader and TooLarge stay once reported.
  TStatus Next(TFrame& Frame);
  size_t Buffered() const { return buffer_.size(); }
  // A new limit for the frames still to come (a frame already buffered whole is checked against it too).
  void SetMaxPayload(size_t MaxPayload) { maxPayload_ = MaxPayload; }
  // A limit by the frame's kind and value and the first kLimitPrefixBytes of its payload (fewer when the payload
  // is shorter), applied besides MaxPayload as soon as those bytes are in, before the rest is buffered, so that
  // a request cannot make the reader hold more than its kind needs. Empty: MaxPayload alone.
  static constexpr size_t kLimitPrefixBytes = 8;
  // Length is the payload length the header announces; the limit may be asked again for the same frame until it
  // is whole.
  using TPayloadLimit = std::function<size_t(TFrameKind Kind, int64_t Value, std::string_view Prefix, size_t Length)>;
  void SetPayloadLimit(TPayloadLimit Limit) { limit_ = std::move(Limit); }

 private:
  size_t maxPayload_;
  TPayloadLimit limit_;
  std::string buffer_;
  TStatus failed_ = TStatus::Incomplete;
};

}  // namespace plat
