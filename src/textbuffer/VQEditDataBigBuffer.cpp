// The memory text buffer: constructors, ranges, streams, the clipboard block and the XML form.
#include "textbuffer/VQEditDataBigBuffer.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "text/VQStringTools.h"
#include "text/VQXMLwrite.h"
#include "textbuffer/VQEditDataSignatures.h"
#include "textbuffer/VQEditDataStreamIO.h"
#include "textbuffer/VQEditDataXMLForm.h"

namespace {

std::atomic<int64_t> gMaxSize{TVQEditorDataBigBuffer::kDefaultMaxSize};

void CheckSize(int64_t size) {
  if (size > gMaxSize.load(std::memory_order_relaxed))
    throw Exception("The text is too large to be held in memory (" + std::to_string(size) + " bytes)");
}

// Bytes of XML text handed to the writer per call: the output is the same however it is cut.
constexpr size_t kXMLChunk = 49152;  // a multiple of 3, so that base64 carries nothing between chunks

constexpr bool IsXMLSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

int Base64Value(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

// Reads the characters of hexadecimal or base64 text from a buffer. Invariant: Last is the last character
// read; Ender is set when that character ended the text (it is not part of it).
class THexTextSource {
 public:
  THexTextSource(PosVQEdit& Pos, const TVQEditorData& Source) : pos_(Pos), source_(Source) {}

  bool AtEnd() const { return pos_.Offset >= source_.Size; }
  // The next character that is not white space; false when the source ends first.
  bool Next(char16_t& c) {
    while (!AtEnd()) {
      c = Last = source_.ReadNextChar(pos_);
      if (!IsXMLSpace(c)) return true;
    }
    return false;
  }
  // The text ended at Last: any "=" padding is read over, and Pos goes back onto the character that ended the
  // text (it stays at the end when the source ended in padding).
  void Finish(bool ender) {
    if (!ender) return;
    while (Last == u'=' && !AtEnd()) Last = source_.ReadNextChar(pos_);
    if (Last != u'=') source_.SkipBackward(pos_, 1);
  }

  char16_t Last = 0;

 private:
  PosVQEdit& pos_;
  const TVQEditorData& source_;
};

// Decodes digit pairs; a digit without its pair (at the end, or before a character that is not a digit) is
// dropped. Returns whether a character ended the text.
bool DecodeHex(THexTextSource& in, ByteString& out) {
  char16_t c;
  while (!in.AtEnd()) {
    if (!in.Next(c)) return false;
    const int hi = HexDigitValue(c);
    if (hi < 0) return true;
    if (!in.Next(c)) return false;
    const int lo = HexDigitValue(c);
    if (lo < 0) return true;
    out += static_cast<char>(hi << 4 | lo);
  }
  return false;
}

// Decodes groups of four characters; a group cut short by padding or another character yields the bytes its
// characters complete.
bool DecodeBase64(THexTextSource& in, ByteString& out) {
  char16_t c;
  int d[4];
  while (!in.AtEnd()) {
    for (int i = 0; i < 4; ++i) {
      if (!in.Next(c)) return false;
      d[i] = Base64Value(c);
      if (d[i] < 0) return true;
      if (i == 1) out += static_cast<char>(d[0] << 2 | d[1] >> 4);
      if (i == 2) out += static_cast<char>((d[1] << 4 | d[2] >> 2) & 0xFF);
      if (i == 3) out += static_cast<char>((d[2] << 6 | d[3]) & 0xFF);
    }
  }
  return false;
}

}  // namespace

int64_t TVQEditorDataBigBuffer::MaxSize() { return gMaxSize.load(std::memory_order_relaxed); }

void TVQEditorDataBigBuffer::SetMaxSize(int64_t Bytes) { gMaxSize.store(Bytes, std::memory_order_relaxed); }

TVQEditorDataBigBuffer::TVQEditorDataBigBuffer(TVQByteArray Bytes, size_t Offset, int64_t Size,
                                               TVQEditDataFormat Format)
    : data_(std::move(Bytes)) {
  base_ = data_ ? reinterpret_cast<const uint8_t*>(data_->data()) : nullptr;
  Init(data_ ? data_->size() : 0, Offset, Size, Format);
}

TVQEditorDataBigBuffer::TVQEditorDataBigBuffer(std::shared_ptr<const uint8_t[]> Array, size_t Length, size_t Offset,
                                               int64_t Size, TVQEditDataFormat Format)
    : array_(std::move(Array)) {
  base_ = array_.get();
  Init(array_ ? Length : 0, Offset, Size, Format);
}

void TVQEditorDataBigBuffer::Init(size_t Length, size_t Offset, int64_t Size, TVQEditDataFormat Format) {
  assert(Size >= 0 && (Size == 0 || (base_ && Offset + static_cast<size_t>(Size) <= Length)) &&
         "content outside its array");
  dataOffset_ = Offset;
  this->Size = Size;
  dataLength_ = Offset + static_cast<size_t>(Size);
  DataFormat = Format;
  ApplyFormat();
  // Every constructor drops a partial last character: the reading rules of the fixed widths rely on whole
  // units, and a unit cut short can only be read as bytes that do not exist.
  if (FixedCharWidth > 1) TruncateToWholeChars();
}

TVQEditorDataBigBuffer::~TVQEditorDataBigBuffer() { StopWorkers(); }

TVQEditorDataBigBufferPtr TVQEditorDataBigBuffer::Create(TVQByteArray Bytes, TVQEditDataFormat Format) {
  const int64_t size = Bytes ? static_cast<int64_t>(Bytes->size()) : 0;
  return TVQEditorDataBigBufferPtr(new TVQEditorDataBigBuffer(std::move(Bytes), 0, size, Format));
}

TVQEditorDataBigBufferPtr TVQEditorDataBigBuffer::CreateFromEncoded(std::string_view S, TVQEditDataFormat Format) {
  CheckSize(static_cast<int64_t>(S.size()));
  return Create(std::make_shared<const ByteString>(S), Format);
}

TVQEditorDataBigBufferPtr TVQEditorDataBigBuffer::CreateFromText(std::u16string_view S) {
  CheckSize(2 * static_cast<int64_t>(S.size()));
  ByteString bytes(2 * S.size(), '\0');
  for (size_t i = 0; i < S.size(); ++i) {
    bytes[2 * i] = static_cast<char>(S[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(S[i] >> 8);
  }
  return Create(std::make_shared<const ByteString>(std::move(bytes)), 6);
}

TVQEditorDataBigBufferPtr TVQEditorDataBigBuffer::CreateFromAnsi(std::string_view S, uint16_t CodePage) {
  if (CodePage == 0 || S.empty()) CodePage = DataFormatCodePages[AnsiDataFormat];
  TVQEditDataFormat format;
  if (CodePageToDataFormat(CodePage, format)) return CreateFromEncoded(S, format);
  return CreateFromText(ByteToUnicodeString(S));
}

TVQEditorDataBigBufferPtr TVQEditorDataBigBuffer::CreateFromHexText(PosVQEdit& Pos, const TVQEditorData& Source,
                                                                    TVQEditDataFormat Format, bool Base64) {
  ByteString bytes;
  THexTextSource in(Pos, Source);
  const bool ended = Base64 ? DecodeBase64(in, bytes) : DecodeHex(in, bytes);
  in.Finish(ended);
  CheckSize(static_cast<int64_t>(bytes.size()));
  bytes.shrink_to_fit();
  return Create(std::make_shared<const ByteString>(std::move(bytes)), Format);
}

TVQEditorDataBigBufferPtr TVQEditorDataBigBuffer::CreateFromStream(TStream& Stream, int64_t Size,
                                                                   TVQEditDataFormat Format, bool DetectSignature,
                                                                   TVQLoadArray* Arrays) {
  if (Size <= 0) return Create(nullptr, Format);
  CheckSize(Size);
  // Not filled before the read (filling a large array cost as much as reading it); a short read raises, so no
  // byte that the stream did not deliver is ever content.
  std::shared_ptr<uint8_t[]> bytes = Arrays ? Arrays->Take(static_cast<size_t>(Size))
                                            : std::shared_ptr<uint8_t[]>(new uint8_t[static_cast<size_t>(Size)]);
  if (ReadAvailable(Stream, bytes.get(), Size) != Size) RaiseContentShortened();
  return OverArray(std::shared_ptr<const uint8_t[]>(std::move(bytes)), Size, Format, DetectSignature);
}

TVQEditorDataBigBufferPtr TVQEditorDataBigBuffer::CreateOverArray(std::shared_ptr<const uint8_t[]> Bytes, int64_t Size,
                                                                  TVQEditDataFormat Format, bool DetectSignature) {
  if (Size <= 0 || !Bytes) return Create(nullptr, Format);
  CheckSize(Size);
  return OverArray(std::move(Bytes), Size, Format, DetectSignature);
}

TVQEditorDataBigBufferPtr TVQEditorDataBigBuffer::CreateFromFile(TFileStream& Stream, int64_t Size,
                                                                 TVQEditDataFormat Format, bool DetectSignature,
                                                                 TVQLoadArray* Arrays) {
  const bool large = Size > static_cast<int64_t>(Arrays ? Arrays->KeptBytes : 0);
  if (!large || Size > MaxSize() || Stream.Position() != 0)
    return CreateFromStream(Stream, Size, Format, DetectSignature, Arrays);
  auto mapping = plat::TFileMapping::Map(Stream.Handle(), Size);
  if (!mapping) return CreateFromStream(Stream, Size, Format, DetectSignature, Arrays);
  Stream.SetPosition(Size);
  const uint8_t* bytes = mapping->Data();
  TVQEditorDataBigBufferPtr b =
      OverArray(std::shared_ptr<const uint8_t[]>(mapping, bytes), Size, Format, DetectSignature);
  b->mapping_ = std::move(mapping);
  return b;
}

TVQEditorDataBigBufferPtr TVQEditorDataBigBuffer::OverArray(std::shared_ptr<const uint8_t[]> Bytes, int64_t Size,
                                                            TVQEditDataFormat Format, bool DetectSignature) {
  int32_t skipped = 0;
  if (DetectSignature)
    skipped = ::DetectSignature(std::string_view(reinterpret_cast<const char*>(Bytes.get()), static_cast<size_t>(Size)),
                                Format);
  TVQEditorDataBigBufferPtr b(new TVQEditorDataBigBuffer(std::move(Bytes), static_cast<size_t>(Size),
                                                         static_cast<size_t>(skipped), Size - skipped, Format));
  b->HasSignature = skipped > 0;
  return b;
}

TVQEditorDataPtr NewMemoryBufferOf(ByteString Bytes, TVQEditDataFormat Format) {
  return TVQEditorDataBigBuffer::Create(std::make_shared<const ByteString>(std::move(Bytes)), Format);
}

// ---- Reading.

void TVQEditorDataBigBuffer::ClearData() {
  TVQEditorDataBinaryReadOnly::ClearData();
  Size = 0;
  dataLength_ = 0;
  HasSignature = false;
}

void TVQEditorDataBigBuffer::TruncateToWholeChars() {
  const int64_t r = Size % FixedCharWidth;
  Size -= r;
  dataLength_ -= static_cast<size_t>(r);
}

void TVQEditorDataBigBuffer::WriteToXML(TVQXMLWriter& Writer, bool Base64) const {
  Writer.WriteRawAttribute("format", DataFormatNamesUTF8[DataFormat]);
  ByteString unused;
  const std::string_view all = ViewRange(0, Size, unused);
  std::string text;
  TBase64Carry carry;
  size_t at = 0;
  do {
    const size_t n = std::min(kXMLChunk, all.size() - at);
    const auto* p = reinterpret_cast<const uint8_t*>(all.data()) + at;
    text.clear();
    if (Base64)
      carry.Encode(p, n, at + n == all.size(), text);
    else
      AppendHexText(p, n, text);
    Writer.WriteRawBytes(std::string_view(text));
    at += n;
  } while (at < all.size());
}
