// Window messages and WM_COPYDATA over links (see CopyDataTalk.h).
#include "convert/CopyDataTalk.h"

#include <algorithm>
#include <cstring>

namespace {
// Packs a 64-bit parameter and optional bytes into one frame and unpacks them at the other end.
// PostLinkMessage, SendLinkMessage and TCopyDataTalk::Send build their bytes with
// EncodeLinkMessage, and DecodeLinkMessage reverses it. TCopyDataTalk holds one prepared message,
// as text_ or through stream_, until Send turns it into bytes. A receiver can read the data as
// text with CopyDataText or through a TCopyDataStream.
constexpr size_t kParamBytes = 8;

void PutLE64(std::string& Out, uint64_t Value) {
  for (int I = 0; I < 8; ++I) Out.push_back(static_cast<char>((Value >> (8 * I)) & 0xFF));
}
}  // namespace

bool DecodeLinkMessage(const plat::TSocketRequest& Request, TLinkMessage& Message) {
  const std::string& B = Request.Bytes;
  if (B.size() < kParamBytes) return false;
  if (Request.Code != plat::WM_COPYDATA && B.size() != kParamBytes) return false;
  uint64_t V = 0;
  // Starts at the last byte, which is the highest: 02 01 followed by six zeros gives 0x0102 = 258.
  for (int I = 7; I >= 0; --I) V = (V << 8) | static_cast<unsigned char>(B[static_cast<size_t>(I)]);
  Message.Msg = Request.Code;
  Message.WParam = static_cast<int64_t>(V);
  Message.Data = std::string_view(B).substr(kParamBytes);
  return true;
}

std::string EncodeLinkMessage(int64_t WParam, std::string_view Data) {
  std::string Out;
  Out.reserve(kParamBytes + Data.size());
  PutLE64(Out, static_cast<uint64_t>(WParam));
  Out.append(Data);
  return Out;
}

bool PostLinkMessage(plat::TMessageLink& Link, plat::TMessageId Msg, int64_t WParam) {
  return Link.Post(Msg, EncodeLinkMessage(WParam));
}

std::optional<int64_t> SendLinkMessage(plat::TMessageLink& Link, plat::TMessageId Msg, int64_t WParam,
                                       std::chrono::milliseconds Timeout) {
  plat::TSocketReply Reply = Link.Send(Msg, EncodeLinkMessage(WParam), Timeout);
  if (Reply.Status != plat::TSendStatus::Answered) return std::nullopt;
  return Reply.Value;
}

TCopyDataTalk::TCopyDataTalk(plat::TMessageLink& Target, std::chrono::milliseconds Timeout)
    : target_(Target), timeout_(Timeout) {}

void TCopyDataTalk::SetText(uint32_t Code, std::u16string_view Text) {
  code_ = Code;
  text_.assign(Text);
  stream_ = nullptr;
  ownedStream_.reset();
  // "abc" gives (3 + 1) * 2 = 8 bytes, the number Send writes.
  byteCount_ = static_cast<uint32_t>((text_.size() + 1) * 2);
  pending_ = true;
}

void TCopyDataTalk::SetStream(uint32_t Code, TStream& Stream) {
  code_ = Code;
  text_.clear();
  ownedStream_.reset();
  stream_ = &Stream;
  byteCount_ = static_cast<uint32_t>(Stream.Size());
  pending_ = true;
}

void TCopyDataTalk::SetStream(uint32_t Code, std::unique_ptr<TStream> Stream) {
  SetStream(Code, *Stream);
  // Ownership is taken only after the call above, because that call resets ownedStream_; taken
  // earlier, the stream would be freed while stream_ still pointed to it.
  ownedStream_ = std::move(Stream);
}

int64_t TCopyDataTalk::Send() {
  std::string Bytes;
  if (stream_) {
    // The size is asked again, so the bytes sent follow the stream as it is now, while ByteCount
    // keeps the size from SetStream.
    Bytes.resize(static_cast<size_t>(stream_->Size()));
    stream_->SetPosition(0);
    if (!Bytes.empty()) stream_->ReadBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  } else {
    Bytes.reserve(byteCount_);
    for (char16_t C : text_) {
      Bytes.push_back(static_cast<char>(C & 0xFF));
      Bytes.push_back(static_cast<char>(C >> 8));
    }
    Bytes.append(2, '\0');
  }
  plat::TSocketReply Reply =
      target_.Send(plat::WM_COPYDATA, EncodeLinkMessage(static_cast<int64_t>(code_), Bytes), timeout_);
  // The message is dropped whatever the status, so another try after a time-out has to prepare it
  // again.
  text_.clear();
  text_.shrink_to_fit();
  stream_ = nullptr;
  ownedStream_.reset();
  pending_ = false;
  return Reply.Status == plat::TSendStatus::Answered ? Reply.Value : 0;
}

int64_t TCopyDataStream::Read(void* Buffer, int64_t Count) {
  const int64_t Left = Size() - pos_;
  // After a seek past the end Left is negative; raising it to 0 gives clamp a valid range.
  const int64_t N = std::clamp<int64_t>(Count, 0, std::max<int64_t>(Left, 0));
  if (N > 0) std::memcpy(Buffer, data_.data() + pos_, static_cast<size_t>(N));
  pos_ += N;
  return N;
}

int64_t TCopyDataStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t Base = Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? pos_ : Size();
  if (Base + Offset < 0) throw EStreamError(u"Stream position before its start");
  pos_ = Base + Offset;
  return pos_;
}

std::u16string CopyDataText(std::string_view Data) {
  std::u16string Text;
  Text.reserve(Data.size() / 2);
  // An odd last byte is ignored: 5 bytes give at most 2 characters.
  for (size_t I = 0; I + 1 < Data.size(); I += 2) {
    const char16_t C =
        static_cast<char16_t>(static_cast<unsigned char>(Data[I]) | (static_cast<unsigned char>(Data[I + 1]) << 8));
    if (C == 0) break;
    Text.push_back(C);
  }
  return Text;
}
