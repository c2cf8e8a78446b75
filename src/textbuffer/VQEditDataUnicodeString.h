// The UTF-16 string buffer: the simplest concrete text buffer, whose whole content is one UTF-16 string in
// memory, always in data format 6 (UTF-16 LE).
//
// It serves the small texts of the program: single-line and small editors (search terms, replacement texts,
// masks), texts handed to the pattern engine, and data objects made from a string. Every edit follows the
// edit sequence of the abstract buffer and is reported to the observer.
#pragma once

#include <string>
#include <string_view>

#include "textbuffer/VQEditData.h"

// What the UTF-16 buffers in memory (the string buffer and the gap buffer) share: data format 6 (UTF-16 LE),
// two bytes per character at even offsets, positions that use only Offset, and the reads and edits whose
// bodies depend only on that: skipping and aligning offsets, bytes read as code units, and the ownership forms
// of the edits that pass their data on to the plain ones.
class TVQEditorDataUtf16 : public TVQEditorData {
 public:
  void InitPos(PosVQEdit& /*Pos*/) const override {}
  void SyncPos(PosVQEdit& /*Pos*/) const override {}
  void SkipForward(PosVQEdit& Pos, int64_t Count) const override;
  void SkipBackward(PosVQEdit& Pos, int64_t Count) const override;
  // A code unit read as a byte: its low byte, true when it is one.
  bool ReadNextByte(PosVQEdit& Pos, uint8_t& B) const override;
  bool ReadPrevByte(PosVQEdit& Pos, uint8_t& B) const override;
  // An offset at or below 0 becomes 0, at or above Size becomes Size; an odd one moves one byte forward or back.
  void AlignPos(PosVQEdit& Pos, bool Forward) const override;
  void InsertDataAndFree(PosVQEdit& Pos, TVQEditorDataPtr Data) override;
  // Data is decoded and always stays with the caller (the observer gets a new object).
  void ReplaceWithData(PosVQEdit& Pos, TVQEditorDataPtr& Data, int64_t Stop) override;
  void ReplaceWithDataAndFree(PosVQEdit& Pos, TVQEditorDataPtr Data, int64_t Stop) override;
  // Through InsertText: the source range as text.
  void InsertRange(PosVQEdit& Pos, const TVQEditorData& Source, const PosVQEdit& SourcePos,
                   int64_t SourceStop) override;
  // Through InsertText: the bytes (the first Count when Count > 0) as UTF-16 LE code units; a trailing odd byte
  // is dropped (the buffer holds whole code units).
  void InsertBytes(PosVQEdit& Pos, std::string_view Bytes, int64_t Count) override;
  // Through ReplaceWithText: Data's text, or the bytes as code units (a trailing odd byte dropped).
  void ReplaceWithDataCopy(PosVQEdit& Pos, const TVQEditorData& Data, int64_t Stop) override;
  void ReplaceWithBytes(PosVQEdit& Pos, std::string_view Bytes, int64_t Stop) override;

 protected:
  // The code units of Bytes taken as UTF-16 LE; a trailing odd byte is dropped.
  static std::u16string CodeUnitsOf(std::string_view Bytes);
  // Appends the code units of S as UTF-16 LE bytes.
  static void AppendBytesOf(std::u16string_view S, ByteString& Out);
  // Writes the code units of S to Stream as UTF-16 LE bytes.
  static void WriteCodeUnits(TStream& Stream, std::u16string_view S);
};

// Invariants: DataFormat = dfUtf16LE; MinCharWidth = MaxCharWidth = FixedCharWidth = 2; Size = 2 × Text.size();
// character i lies at offset 2i. Positions use only Offset (InitPos and SyncPos do nothing). Offsets given to
// it are even; an odd one is the caller's error, except for AlignPos, which exists to fix it.
class TVQEditorDataUnicodeString : public TVQEditorDataUtf16 {
 public:
  explicit TVQEditorDataUnicodeString(std::u16string S = {});
  ~TVQEditorDataUnicodeString() override;

  const std::u16string& Text() const { return text_; }
  // Replaces the whole content: nothing at all when S equals the text; otherwise BeginReset, the workers
  // stopped, the new text, Modified cleared, EndReset.
  void SetText(std::u16string S);

  void ClearData() override;
  TVQEditorDataPtr NewFromText(std::u16string_view S) const override;
  char16_t ReadNextChar(PosVQEdit& Pos) const override;
  char16_t ReadPrevChar(PosVQEdit& Pos) const override;
  size_t ReadNextChars(PosVQEdit& Pos, char16_t* Out, size_t Max, int64_t Limit, int64_t* Ends,
                       bool AsBytes) const override;
  size_t ReadPrevChars(PosVQEdit& Pos, char16_t* Out, size_t Max, int64_t Limit, int64_t* Ends,
                       bool AsBytes) const override;
  void DeleteRange(PosVQEdit& Pos, int64_t Stop) override;
  // A string buffer Data is inserted as it is and is the very object the observer keeps; any other buffer is
  // decoded and inserted as text (the observer then gets a new object and Data stays with the caller).
  void InsertData(PosVQEdit& Pos, TVQEditorDataPtr& Data) override;
  // Reports Inserted with a copy even while Loading.
  void InsertDataCopy(PosVQEdit& Pos, const TVQEditorData& Data) override;
  void InsertText(PosVQEdit& Pos, std::u16string_view S) override;
  void ReplaceWithText(PosVQEdit& Pos, std::u16string_view S, int64_t Stop) override;
  TVQEditorDataPtr CopyRange(const PosVQEdit& Pos, int64_t Stop) const override;
  void GetRangeText(const PosVQEdit& Pos, std::u16string& S, int64_t Stop) const override;
  void GetText(std::u16string& S) const override { S = text_; }
  // Either order.
  void GetRangeBytes(const PosVQEdit& Pos, ByteString& Bytes, int64_t Stop) const override;
  bool RangesEqual(const PosVQEdit& PosA, const PosVQEdit& PosB, int64_t StopA, int64_t StopB) const override;
  bool SameContent(const TVQEditorData& Other) const override;
  void WriteToStream(TStream& Stream) const override;
  int64_t WriteRangeToStream(TStream& Stream, const PosVQEdit& Pos, int64_t Stop) const override;
  // With the header: 4 + Size bytes (3, 6, X, Y, the text); without: the text and a zero code unit.
  ByteString GetClipboardHandle(bool WithHeader, uint8_t X, uint8_t Y) const override;

 private:
  // Inserts S at Offset and reports it; Kept (a string buffer holding S, or null) is handed to the observer
  // when it wants inserted data, else a new one is made for it. ReportAlways reports Inserted even while
  // Loading.
  void InsertAndReport(PosVQEdit& Pos, std::u16string_view S, TVQEditorDataPtr* Kept, bool ReportAlways);
  // The replacement step shared by ReplaceWithText and ReplaceWithBytes.
  void ReplaceAndReport(PosVQEdit& Pos, std::u16string_view S, int64_t Stop);
  // Character index of a byte offset, checked against the text.
  size_t Index(int64_t Offset) const;

  std::u16string text_;
};
