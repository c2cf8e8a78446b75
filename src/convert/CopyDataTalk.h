// Data handed between the main program and the manager programs over a link (platform/socketmsg.h): window
// messages with their parameter, and WM_COPYDATA with a data code and bytes.
//
// Wire form: the frame's code is the message number; its bytes are the little-endian 64-bit wParam, followed,
// for WM_COPYDATA, by the data (wParam then holds the data code). The sender is the link itself, never a number
// it names.
//
// TCopyDataTalk prepares one WM_COPYDATA for one peer and sends it synchronously: Send waits for the peer's
// handler and gives its answer, 0 when the peer is gone or did not answer in time. Owners that must not send
// from inside a handler prepare the message (Pending turns true), post themselves a reminder and send when it
// arrives. TCopyDataStream reads the data of a received WM_COPYDATA and never writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/messages.h"
#include "platform/socketmsg.h"
#include "platform/stream.h"

// How long a synchronous send waits for the peer's handler.
inline constexpr std::chrono::milliseconds kCopyDataTimeout(10000);

struct TLinkMessage {
  plat::TMessageId Msg = 0;
  int64_t WParam = 0;     // for WM_COPYDATA: the data code
  std::string_view Data;  // WM_COPYDATA only; points into the request
};

// False for a request that is no message of this form (too short, or bytes after a plain message).
bool DecodeLinkMessage(const plat::TSocketRequest& Request, TLinkMessage& Message);
std::string EncodeLinkMessage(int64_t WParam, std::string_view Data = {});
// False when the peer is gone.
bool PostLinkMessage(plat::TMessageLink& Link, plat::TMessageId Msg, int64_t WParam = 0);
// The peer's answer, or nullopt when it is gone or did not answer within Timeout.
std::optional<int64_t> SendLinkMessage(plat::TMessageLink& Link, plat::TMessageId Msg, int64_t WParam,
                                       std::chrono::milliseconds Timeout = kCopyDataTimeout);

class TCopyDataTalk {
 public:
  explicit TCopyDataTalk(plat::TMessageLink& Target, std::chrono::milliseconds Timeout = kCopyDataTimeout);
  TCopyDataTalk(const TCopyDataTalk&) = delete;
  TCopyDataTalk& operator=(const TCopyDataTalk&) = delete;

  // The text with its terminating U+0000: (length + 1) x 2 bytes of UTF-16LE. Replaces anything prepared.
  void SetText(uint32_t Code, std::u16string_view Text);
  // The whole of Stream, which stays the caller's and must live until Send.
  void SetStream(uint32_t Code, TStream& Stream);
  // The whole of Stream, which Send frees.
  void SetStream(uint32_t Code, std::unique_ptr<TStream> Stream);
  // Sends what was prepared and waits for the answer (0: the peer is gone or slow); Pending turns false.
  int64_t Send();

  bool Pending() const { return pending_; }
  uint32_t Code() const { return code_; }
  uint32_t ByteCount() const { return byteCount_; }

 private:
  plat::TMessageLink& target_;
  std::chrono::milliseconds timeout_;
  uint32_t code_ = 0;
  uint32_t byteCount_ = 0;
  std::u16string text_;
  TStream* stream_ = nullptr;
  std::unique_ptr<TStream> ownedStream_;
  bool pending_ = false;
};

// A stream over the data of a received WM_COPYDATA: positioned at 0, reads and seeks as a memory stream, every
// write writes nothing. The data belong to the request and are valid only while its handler runs.
class TCopyDataStream : public TStream {
 public:
  explicit TCopyDataStream(std::string_view Data) : data_(Data) {}
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t) override {}

 private:
  std::string_view data_;
  int64_t pos_ = 0;
};

// The text of a WM_COPYDATA text payload: UTF-16LE up to its first U+0000 (or the end).
std::u16string CopyDataText(std::string_view Data);
