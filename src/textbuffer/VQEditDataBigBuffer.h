// The memory text buffer: a read-only buffer over one contiguous byte array in any data format.
//
// It holds files that the search workers read whole, copies of ranges taken from read-only buffers, search
// terms and other strings handed to the buffer interface, and byte strings read from stored XML documents.
// It also defines the XML form of a byte buffer's content (a "format" attribute and hexadecimal or base64
// text), which the XML reader reads back through CreateFromHexText.
//
// One array, no blocks, no cache: every read is an index into the array, bounds-checked, so that even a
// position outside the contract never reads memory that is not the content.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/filemap.h"
#include "textbuffer/VQEditDataFlatReader.h"
#include "textbuffer/VQEditDataLoadArray.h"

// A shared, immutable byte array: the memory buffer and the caller that built the bytes may both hold it.
using TVQByteArray = std::shared_ptr<const ByteString>;

class TVQEditorDataBigBuffer;
using TVQEditorDataBigBufferPtr = std::unique_ptr<TVQEditorDataBigBuffer>;

// Invariants: ReadOnly; buffer offset P is Bytes()[P], the byte DataOffset + P of the array (a shared ByteString,
// Data(), or the array a stream was read into, which Data() does not show); DataOffset + Size = DataLength <= the
// array's length; Size is a multiple of FixedCharWidth (every constructor drops a partial last character); the
// content never changes after construction (ClearData aside).
class TVQEditorDataBigBuffer final : public TVQEditorDataFlatReader<TVQEditorDataBigBuffer> {
 public:
  // The largest content the constructors accept (2 GiB); larger sizes raise Exception before any
  // allocation. Tests lower it.
  static constexpr int64_t kDefaultMaxSize = int64_t{1} << 31;
  static int64_t MaxSize();
  static void SetMaxSize(int64_t Bytes);

  // Over Bytes, shared without a copy (null: empty).
  static TVQEditorDataBigBufferPtr Create(TVQByteArray Bytes, TVQEditDataFormat Format);
  // A copy of the bytes of S.
  static TVQEditorDataBigBufferPtr CreateFromEncoded(std::string_view S, TVQEditDataFormat Format);
  // The code units of S as UTF-16 LE, format 6.
  static TVQEditorDataBigBufferPtr CreateFromText(std::u16string_view S);
  // S in CodePage (0, and always for an empty S: the user's ANSI code page). A code page with a data format
  // gives CreateFromEncoded; any other is taken byte by byte as U+0000..U+00FF into CreateFromText.
  static TVQEditorDataBigBufferPtr CreateFromAnsi(std::string_view S, uint16_t CodePage = 0);
  // Decodes hexadecimal (or base64) text read character by character from Source at Pos; see the .cpp for
  // the rules. Pos ends on the character that ended the text (the "<" of a closing tag), or at the end.
  static TVQEditorDataBigBufferPtr CreateFromHexText(PosVQEdit& Pos, const TVQEditorData& Source,
                                                     TVQEditDataFormat Format, bool Base64);
  // Size bytes from the stream's current position (no seek), read straight into an array that is not filled
  // first. Fewer bytes than Size raise EReadError (never a content with zeros in it); a Size above MaxSize
  // raises Exception. DetectSignature: the signature table decides the format and the signature is hidden (it
  // stays in the array, DataOffset skips it). Arrays: the array is taken from there (a reader's array kept
  // from one file to the next) instead of being allocated.
  static TVQEditorDataBigBufferPtr CreateFromStream(TStream& Stream, int64_t Size, TVQEditDataFormat Format,
                                                    bool DetectSignature, TVQLoadArray* Arrays = nullptr);
  // Over the first Size bytes of Bytes (an array filled by the caller, a load array's say), shared without a
  // copy; DetectSignature as in CreateFromStream. A Size above MaxSize raises Exception.
  static TVQEditorDataBigBufferPtr CreateOverArray(std::shared_ptr<const uint8_t[]> Bytes, int64_t Size,
                                                   TVQEditDataFormat Format, bool DetectSignature);
  // As CreateFromStream, for a file on disk: one larger than the arrays keep (any, without Arrays) is mapped
  // read-only instead of read into fresh memory, when the stream stands at its start and the file can be
  // mapped; otherwise it is read. The stream ends after the Size bytes either way. After reading a mapped
  // buffer, ask ContentLost: a file that shrank meanwhile is read as zeros from its lost pages on.
  static TVQEditorDataBigBufferPtr CreateFromFile(TFileStream& Stream, int64_t Size, TVQEditDataFormat Format,
                                                  bool DetectSignature, TVQLoadArray* Arrays = nullptr);

  ~TVQEditorDataBigBuffer() override;

  // The shared ByteString the content lies in; null for a buffer read from a stream.
  const TVQByteArray& Data() const { return data_; }
  // The content's first byte (null when empty).
  const uint8_t* Bytes() const { return base_ ? base_ + dataOffset_ : nullptr; }
  size_t DataOffset() const { return dataOffset_; }
  size_t DataLength() const { return dataLength_; }
  // Whether the content is a mapped file's pages.
  bool Mapped() const { return mapping_ != nullptr; }
  // Whether pages of the mapped file were lost (it shrank) since the buffer was made: what was read from it is
  // not the file's content, and the caller reports the file as changed while it was read.
  bool ContentLost() const { return mapping_ && mapping_->Lost(); }
  // The mapped file the content shows (null when read): a holder can still ask Lost() once the buffer is gone.
  const std::shared_ptr<const plat::TFileMapping>& Mapping() const { return mapping_; }

  void ClearData() override;
  void TruncateToWholeChars() override;
  void WriteToXML(TVQXMLWriter& Writer, bool Base64) const override;

 private:
  friend class TVQEditorDataByteReader<TVQEditorDataBigBuffer, TVQEditorDataBinaryReadOnly>;
  friend class TVQEditorDataFlatReader<TVQEditorDataBigBuffer>;
  static constexpr TUtf8BackAlign kUtf8BackAlign = TUtf8BackAlign::ToLeadByte;

  TVQEditorDataBigBuffer(TVQByteArray Bytes, size_t Offset, int64_t Size, TVQEditDataFormat Format);
  // Over an array of Length bytes that only this buffer (and its copies' sharers) holds.
  TVQEditorDataBigBuffer(std::shared_ptr<const uint8_t[]> Array, size_t Length, size_t Offset, int64_t Size,
                         TVQEditDataFormat Format);
  void Init(size_t Length, size_t Offset, int64_t Size, TVQEditDataFormat Format);
  // Over the Size bytes of Bytes, the signature detected when asked.
  static TVQEditorDataBigBufferPtr OverArray(std::shared_ptr<const uint8_t[]> Bytes, int64_t Size,
                                             TVQEditDataFormat Format, bool DetectSignature);
  // The fetch cursor of the reading rules.
  TBytesFetch FetchAt(const PosVQEdit& Pos) const { return TBytesFetch(Bytes(), Size, Pos.Offset); }
  void StorePos(const TBytesFetch& f, PosVQEdit& Pos) const { Pos.Offset = f.Offset(); }
  // The range operations' view of the bytes A..B (in order, inside the content): all of them lie in place.
  std::string_view ViewRange(int64_t A, int64_t B, ByteString& /*Scratch*/) const {
    if (A == B) return {};
    return std::string_view(reinterpret_cast<const char*>(Bytes()) + A, static_cast<size_t>(B - A));
  }
  void ReadRange(int64_t A, int64_t B, void* Out) const {
    if (A < B) std::memcpy(Out, Bytes() + A, static_cast<size_t>(B - A));
  }
  int64_t ViewChunk() const { return Size; }

  TVQByteArray data_;
  std::shared_ptr<const uint8_t[]> array_;             // the array read from a stream, when data_ is null
  std::shared_ptr<const plat::TFileMapping> mapping_;  // the mapped file array_ shows, if it is one
  const uint8_t* base_ = nullptr;                      // the array's first byte, either kind
  size_t dataOffset_ = 0;
  size_t dataLength_ = 0;
};
