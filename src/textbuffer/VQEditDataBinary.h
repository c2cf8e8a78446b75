// The byte-buffer base: the common base of the buffers that keep their content as bytes in any data format
// (the read-only memory buffer and stream reader, the editable block buffer and the file buffer), and the
// read-only base.
//
// It adds to the abstract buffer the signature flag, the byte-level matching and searching, truncation to
// whole characters, the XML output, the switching of the data format without touching the bytes (SetFormat),
// and the detection of the format from the bytes themselves (DetectFormat) with the verdict that the content is
// not text.
#pragma once

#include <string_view>

#include "textbuffer/VQEditData.h"

class TVQXMLWriter;

class TVQEditorDataBinary : public TVQEditorData {
 public:
  // The content was loaded from bytes that began with the format's signature, or was last saved with it.
  bool HasSignature = false;

  // Size := Size - (Size mod FixedCharWidth): drops a partial last character. Called only when
  // FixedCharWidth is above 1.
  virtual void TruncateToWholeChars() = 0;
  // Compares the raw bytes at Pos, one byte at a time forward (Pos below Limit) or backward, with Bytes; Pos
  // moves. True only when every byte of Bytes compared equal.
  virtual bool MatchBytes(std::string_view Bytes, PosVQEdit& Pos, int64_t Limit) const = 0;
  // As MatchBytes with each buffer byte a to z folded to A to Z; Bytes is given folded.
  virtual bool MatchBytesIgnoreCase(std::string_view Bytes, PosVQEdit& Pos, int64_t Limit) const = 0;
  // As FindText over raw bytes: clears AbortRequested, stops when it is set, returns the match's end nearer to
  // the start or -1.
  virtual int64_t FindBytes(std::string_view Bytes, PosVQEdit& Pos, int64_t Limit) const = 0;
  virtual int64_t FindBytesIgnoreCase(std::string_view Bytes, PosVQEdit& Pos, int64_t Limit) const = 0;
  // As FindBytes for a pattern that accepts at each position i the byte One[i] or the byte Other[i] (One and
  // Other of one length), e.g. the UTF-8 bytes of a word in lower and in upper case: every mix of the two is
  // found, so callers confirm a hit with the character search. This base reads the range's bytes through
  // GetRangeBytes; the byte buffers search their storage directly.
  virtual int64_t FindBytesEither(std::string_view One, std::string_view Other, PosVQEdit& Pos, int64_t Limit) const;
  // Writes the data format as the attribute "format" and the content as hexadecimal or base64 text into the
  // element the caller has opened.
  virtual void WriteToXML(TVQXMLWriter& Writer, bool Base64) const = 0;

  // Saving. With WithSignature and a format of UnicodeDataFormats: the signature bytes (none for 143) and
  // HasSignature := true; otherwise HasSignature := false. Then the raw bytes (WriteToStream). A short write
  // raises EWriteError.
  void SaveToStream(TStream& Stream, bool WithSignature);
  // Puts the signature of DataFormat into the content at offset 0 as an ordinary edit (bracketed, reported
  // to the observer), then clears HasSignature; Modified keeps its value. With OnlyIfFlagged and HasSignature
  // clear: nothing. A format without signature bytes inserts nothing but still clears HasSignature.
  void InsertSignature(bool OnlyIfFlagged);

  // A new editable block buffer holding S converted to this buffer's format (TVQEditorDataBuffered::CreateFromText:
  // formats other than 0 and 6 need the conversion between data formats).
  TVQEditorDataPtr NewFromText(std::u16string_view S) const override;

  // Changes the data format without touching the bytes (they are read as the new format). A different format:
  // BeginReset, the new format and widths, TruncateToWholeChars for fixed widths above 1, EndReset. The same
  // format: only ApplyFormat, and only when the widths were never set.
  void SetFormat(TVQEditDataFormat Format);
  // Examines at most the first kDetectFormatLimit bytes and may switch the data format (UTF-8, UTF-16 LE or BE
  // without a signature, or one of the escape formats 140 to 142); true when it judges that the content is not
  // text, and then the buffer stays in format 0 until its owner sets another.
  bool DetectFormat(bool ReportBinary, bool DetectEncoding, bool DetectEscapes);
  static constexpr int64_t kDetectFormatLimit = 65536;
  // FindBytesIgnoreCase from Start toward Limit; on a match NearEnd gets its result and FarEnd where the
  // position stopped; otherwise false with both untouched.
  bool FindBytesRangeIgnoreCase(std::string_view Bytes, int64_t Start, int64_t Limit, int64_t& NearEnd,
                                int64_t& FarEnd) const;

 protected:
  TVQEditorDataBinary() = default;
};

// The base of the buffers that cannot be edited. DeleteRange and the six insert operations do nothing (no
// change, no bracket, no report, the position stays); the five replace operations raise EAbstractError.
class TVQEditorDataBinaryReadOnly : public TVQEditorDataBinary {
 public:
  void DeleteRange(PosVQEdit& /*Pos*/, int64_t /*Stop*/) override {}
  // Data stays with the caller.
  void InsertData(PosVQEdit& /*Pos*/, TVQEditorDataPtr& /*Data*/) override {}
  void InsertDataCopy(PosVQEdit& /*Pos*/, const TVQEditorData& /*Data*/) override {}
  void InsertRange(PosVQEdit& /*Pos*/, const TVQEditorData& /*Source*/, const PosVQEdit& /*SourcePos*/,
                   int64_t /*SourceStop*/) override {}
  // Data is released: the buffer takes every object given to an AndFree form.
  void InsertDataAndFree(PosVQEdit& /*Pos*/, TVQEditorDataPtr /*Data*/) override {}
  void InsertText(PosVQEdit& /*Pos*/, std::u16string_view /*S*/) override {}
  void InsertBytes(PosVQEdit& /*Pos*/, std::string_view /*Bytes*/, int64_t /*Count*/) override {}

  void ReplaceWithData(PosVQEdit& Pos, TVQEditorDataPtr& Data, int64_t Stop) override;
  void ReplaceWithDataCopy(PosVQEdit& Pos, const TVQEditorData& Data, int64_t Stop) override;
  // Data is released before the error is raised.
  void ReplaceWithDataAndFree(PosVQEdit& Pos, TVQEditorDataPtr Data, int64_t Stop) override;
  void ReplaceWithText(PosVQEdit& Pos, std::u16string_view S, int64_t Stop) override;
  void ReplaceWithBytes(PosVQEdit& Pos, std::string_view Bytes, int64_t Stop) override;

 protected:
  TVQEditorDataBinaryReadOnly() { ReadOnly = true; }
};
