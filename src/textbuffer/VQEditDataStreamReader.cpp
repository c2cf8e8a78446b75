// The stream reader: construction with signature detection, the window, ranges and streams.
#include "textbuffer/VQEditDataStreamReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataSignatures.h"
#include "textbuffer/VQEditDataStreamIO.h"

// ---- The window cursor.

TWindowFetch::TWindowFetch(const TVQEditorDataStreamReader& Reader, int64_t Offset)
    : reader_(Reader),
      offset_(Offset),
      size_(Reader.Size),
      base_(Reader.window_.get()),
      lo_(Reader.windowStart_),
      len_(Reader.windowLength_) {}

void TWindowFetch::Refill(int64_t at, bool forward) {
  // WindowFor may refill the window, so lo_ and len_ are copied only after it returns. Copied
  // earlier, they would describe the old stretch and ByteAt would index the new bytes with the
  // wrong start.
  base_ = reader_.WindowFor(at, forward);
  lo_ = reader_.windowStart_;
  len_ = reader_.windowLength_;
}

// ---- The reader.

TVQEditorDataStreamReader::TVQEditorDataStreamReader(TStream& Stream, int64_t Start, int64_t Size,
                                                     TVQEditDataFormat Format, bool DetectSignature, int32_t WindowSize,
                                                     TVQLoadArray* Arrays)
    : sourceStream_(&Stream),
      windowSize_(static_cast<int32_t>(std::clamp<int64_t>(Size, 16, std::max<int32_t>(WindowSize, 16)))) {
  // A window larger than the data would only be allocated to stay empty: a small stored document would cost a
  // megabyte (and its mapping) on every read. A kept array is asked for the full size all the same, so that a
  // run over files of growing sizes does not replace it file after file.
  window_ = Arrays ? Arrays->Take(static_cast<size_t>(std::max<int32_t>(WindowSize, 16)))
                   : std::make_shared_for_overwrite<uint8_t[]>(static_cast<size_t>(windowSize_));
  // A negative Size counts as an empty region; the signature read below then asks for 0 bytes.
  Size = std::max<int64_t>(Size, 0);
  DataFormat = Format;
  if (DetectSignature) {
    char head[kMaxSignatureLength];
    const int64_t n = std::min<int64_t>(Size, kMaxSignatureLength);
    ReadExactlyAt(Stream, Start, head, n);
    const int32_t skipped = ::DetectSignature(std::string_view(head, static_cast<size_t>(n)), DataFormat);
    HasSignature = skipped > 0;
    // Buffer offset 0 becomes the first byte after the signature: with Start 100, Size 10 and a
    // signature of 3 bytes, the data starts at 103 and holds 7 bytes.
    Start += skipped;
    Size -= skipped;
  }
  dataStart_ = Start;
  this->Size = Size;
  ApplyFormat();
  if (FixedCharWidth > 1) TruncateToWholeChars();
}

// Workers read through window_ and the stream, so they have to end here, before the members are
// destroyed.
TVQEditorDataStreamReader::~TVQEditorDataStreamReader() { StopWorkers(); }

void TVQEditorDataStreamReader::FillWindow(int64_t Offset) const {
  // The hook must run before the two fields are reset, while they still describe the bytes in
  // window_.
  if (BeforeWindowMoves && windowStart_ >= 0 && windowLength_ > 0)
    BeforeWindowMoves(windowStart_, window_.get(), windowLength_);
  windowStart_ = Offset;
  // Marking the window empty before the read keeps a raising stream from leaving half-replaced
  // bytes that look valid.
  windowLength_ = 0;
  // Near the end of the region the window is only partly filled: Size 100, Offset 90 and a window
  // of 32 ask for 10 bytes.
  const int64_t want = std::clamp<int64_t>(Size - Offset, 0, windowSize_);
  if (want == 0 || !sourceStream_) return;
  sourceStream_->SetPosition(dataStart_ + Offset);
  windowLength_ = static_cast<int32_t>(ReadAvailable(*sourceStream_, window_.get(), want));
}

const uint8_t* TVQEditorDataStreamReader::WindowFor(int64_t At, bool Forward) const {
  const bool before = At < windowStart_, after = At >= windowStart_ + windowLength_;
  if (Forward && (before || after))
    FillWindow(At);
  else if (before)
    FillWindow(std::max<int64_t>(0, At - (windowSize_ - 1)));
  else if (after)
    FillWindow(std::max<int64_t>(0, At + 1 - (windowSize_ - 1)));
  // Catches a short read, a position past the region and a reader whose stream was dropped by
  // ClearData, so callers can index the result without a further test.
  if (At < windowStart_ || At >= windowStart_ + windowLength_) RaiseContentShortened();
  return window_.get();
}

void TVQEditorDataStreamReader::ClearData() {
  TVQEditorDataBinaryReadOnly::ClearData();
  Size = 0;
  sourceStream_ = nullptr;
  HasSignature = false;
  windowStart_ = -1;
  windowLength_ = 0;
}

void TVQEditorDataStreamReader::ReadRange(int64_t A, int64_t B, void* Out) const {
  // An empty range returns before sourceStream_ is used, which is null after ClearData.
  if (A == B) return;
  if (A >= windowStart_ && B <= windowStart_ + windowLength_) {
    std::memcpy(Out, window_.get() + (A - windowStart_), static_cast<size_t>(B - A));
    return;
  }
  ReadExactlyAt(*sourceStream_, dataStart_ + A, Out, B - A);
}

std::string_view TVQEditorDataStreamReader::ViewRange(int64_t A, int64_t B, ByteString& Scratch) const {
  // A view into the window holds only until the next refill; otherwise the view is of Scratch and
  // lasts as long as that is left unchanged.
  if (A >= windowStart_ && B <= windowStart_ + windowLength_)
    return std::string_view(reinterpret_cast<const char*>(window_.get()) + (A - windowStart_),
                            static_cast<size_t>(B - A));
  Scratch.resize(static_cast<size_t>(B - A));
  ReadRange(A, B, Scratch.data());
  return Scratch;
}

// Size 7 with characters of 2 bytes becomes 6.
void TVQEditorDataStreamReader::TruncateToWholeChars() { Size -= Size % FixedCharWidth; }

void TVQEditorDataStreamReader::WriteToXML(TVQXMLWriter& /*Writer*/, bool /*Base64*/) const {
  throw Exception("TVQEditorDataStreamReader.WriteToXML not yet implemented");
}
