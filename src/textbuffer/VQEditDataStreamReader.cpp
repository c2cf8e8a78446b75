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
  Size = std::max<int64_t>(Size, 0);
  DataFormat = Format;
  if (DetectSignature) {
    char head[kMaxSignatureLength];
    const int64_t n = std::min<int64_t>(Size, kMaxSignatureLength);
    ReadExactlyAt(Stream, Start, head, n);
    const int32_t skipped = ::DetectSignature(std::string_view(head, static_cast<size_t>(n)), DataFormat);
    HasSignature = skipped > 0;
    Start += skipped;
    Size -= skipped;
  }
  dataStart_ = Start;
  this->Size = Size;
  ApplyFormat();
  if (FixedCharWidth > 1) TruncateToWholeChars();
}

TVQEditorDataStreamReader::~TVQEditorDataStreamReader() { StopWorkers(); }

void TVQEditorDataStreamReader::FillWindow(int64_t Offset) const {
  windowStart_ = Offset;
  windowLength_ = 0;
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

void TVQEditorDataStreamReader::Order(int64_t& A, int64_t& B) const {
  if (A > B) std::swap(A, B);
  assert(A >= 0 && B <= Size && "range outside the content");
  A = std::clamp<int64_t>(A, 0, Size);
  B = std::clamp<int64_t>(B, 0, Size);
}

void TVQEditorDataStreamReader::ReadRange(int64_t A, int64_t B, void* Out) const {
  if (A == B) return;
  if (A >= windowStart_ && B <= windowStart_ + windowLength_) {
    std::memcpy(Out, window_.get() + (A - windowStart_), static_cast<size_t>(B - A));
    return;
  }
  ReadExactlyAt(*sourceStream_, dataStart_ + A, Out, B - A);
}

TVQEditorDataPtr TVQEditorDataStreamReader::CopyRange(const PosVQEdit& Pos, int64_t Stop) const {
  ByteString bytes;
  GetRangeBytes(Pos, bytes, Stop);
  return TVQEditorDataBigBuffer::Create(std::make_shared<const ByteString>(std::move(bytes)), DataFormat);
}

void TVQEditorDataStreamReader::GetRangeBytes(const PosVQEdit& Pos, ByteString& Bytes, int64_t Stop) const {
  int64_t a = Pos.Offset, b = Stop;
  Order(a, b);
  Bytes.resize(static_cast<size_t>(b - a));
  ReadRange(a, b, Bytes.data());
}

bool TVQEditorDataStreamReader::RangesEqual(const PosVQEdit& PosA, const PosVQEdit& PosB, int64_t StopA,
                                            int64_t StopB) const {
  int64_t a0 = PosA.Offset, a1 = StopA, b0 = PosB.Offset, b1 = StopB;
  Order(a0, a1);
  Order(b0, b1);
  if (a1 - a0 > b1 - b0) return false;
  ByteString a(static_cast<size_t>(a1 - a0), '\0'), b(a.size(), '\0');
  ReadRange(a0, a1, a.data());
  ReadRange(b0, b0 + (a1 - a0), b.data());
  return a == b;
}

bool TVQEditorDataStreamReader::SameContent(const TVQEditorData& Other) const {
  if (Other.Size != Size) return false;
  const auto* o = dynamic_cast<const TVQEditorDataStreamReader*>(&Other);
  if (!o) return false;
  const int64_t chunk = std::max(windowSize_, o->windowSize_);
  std::vector<uint8_t> mine(static_cast<size_t>(std::min(chunk, Size))), theirs(mine.size());
  for (int64_t at = 0; at < Size; at += chunk) {
    const int64_t end = std::min(Size, at + chunk);
    ReadRange(at, end, mine.data());
    o->ReadRange(at, end, theirs.data());
    if (std::memcmp(mine.data(), theirs.data(), static_cast<size_t>(end - at)) != 0) return false;
  }
  return true;
}

void TVQEditorDataStreamReader::WriteToStream(TStream& Stream) const {
  if (Size <= 0) return;
  PosVQEdit p;
  WriteRangeToStream(Stream, p, Size);
}

int64_t TVQEditorDataStreamReader::WriteRangeToStream(TStream& Stream, const PosVQEdit& Pos, int64_t Stop) const {
  int64_t a = Pos.Offset, b = Stop;
  Order(a, b);
  if (a >= windowStart_ && b <= windowStart_ + windowLength_) {
    Stream.WriteBuffer(window_.get() + (a - windowStart_), b - a);
    return b - a;
  }
  // Straight from the source stream through a bounded buffer; the window is left alone.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(b - a, windowSize_)));
  for (int64_t at = a; at < b;) {
    const int64_t n = std::min<int64_t>(b - at, static_cast<int64_t>(buffer.size()));
    ReadExactlyAt(*sourceStream_, dataStart_ + at, buffer.data(), n);
    Stream.WriteBuffer(buffer.data(), n);
    at += n;
  }
  return b - a;
}

ByteString TVQEditorDataStreamReader::GetClipboardHandle(bool WithHeader, uint8_t X, uint8_t Y) const {
  ByteString block;
  const size_t header = WithHeader ? 4 : 0;
  block.resize(header + static_cast<size_t>(Size) + (WithHeader ? 0 : static_cast<size_t>(MinCharWidth)), '\0');
  if (WithHeader) {
    block[0] = 3;
    block[1] = static_cast<char>(DataFormat);
    block[2] = static_cast<char>(X);
    block[3] = static_cast<char>(Y);
  }
  if (Size > 0) ReadExactlyAt(*sourceStream_, dataStart_, block.data() + header, Size);
  return block;
}

void TVQEditorDataStreamReader::TruncateToWholeChars() { Size -= Size % FixedCharWidth; }

void TVQEditorDataStreamReader::WriteToXML(TVQXMLWriter& /*Writer*/, bool /*Base64*/) const {
  throw Exception("TVQEditorDataStreamReader.WriteToXML not yet implemented");
}
