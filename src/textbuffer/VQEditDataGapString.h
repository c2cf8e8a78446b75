// The UTF-16 gap buffer: a scratch text buffer for long runs of edits that move forward through a long text.
#pragma once

#include <string>
#include <string_view>

#include "textbuffer/VQEditDataUnicodeString.h"

// A UTF-16 buffer with a gap at the last edit point, for long runs of edits that move forward through a long
// text (a replace-all): an edit costs the text between it and the previous edit, not the rest of the text, so
// such a run is linear. It reads and edits as the string buffer does, with the same results, but it is a
// scratch buffer for one thread: it has no observer and no workers, and its edits report nothing.
// Invariants: DataFormat = dfUtf16LE; Size = 2 × the number of code units; the code units are buf_[0 .. gapStart_) and
// buf_[gapEnd_ .. end), in that order; positions use only Offset.
class TVQEditorDataGapString : public TVQEditorDataUtf16 {
 public:
  explicit TVQEditorDataGapString(std::u16string S = {});
  ~TVQEditorDataGapString() override;

  // The whole content as one string.
  std::u16string Text() const;

  void ClearData() override;
  TVQEditorDataPtr NewFromText(std::u16string_view S) const override;
  char16_t ReadNextChar(PosVQEdit& Pos) const override;
  char16_t ReadPrevChar(PosVQEdit& Pos) const override;
  void DeleteRange(PosVQEdit& Pos, int64_t Stop) override;
  // Any data is inserted as its text (Data itself is released by the forms that take it).
  void InsertData(PosVQEdit& Pos, TVQEditorDataPtr& Data) override;
  void InsertDataCopy(PosVQEdit& Pos, const TVQEditorData& Data) override;
  void InsertText(PosVQEdit& Pos, std::u16string_view S) override;
  void ReplaceWithText(PosVQEdit& Pos, std::u16string_view S, int64_t Stop) override;
  // A string buffer holding the range.
  TVQEditorDataPtr CopyRange(const PosVQEdit& Pos, int64_t Stop) const override;
  void GetRangeText(const PosVQEdit& Pos, std::u16string& S, int64_t Stop) const override;
  void GetText(std::u16string& S) const override { S = Text(); }
  void GetRangeBytes(const PosVQEdit& Pos, ByteString& Bytes, int64_t Stop) const override;
  bool RangesEqual(const PosVQEdit& PosA, const PosVQEdit& PosB, int64_t StopA, int64_t StopB) const override;
  // Another gap buffer or a string buffer with the same text.
  bool SameContent(const TVQEditorData& Other) const override;
  void WriteToStream(TStream& Stream) const override;
  int64_t WriteRangeToStream(TStream& Stream, const PosVQEdit& Pos, int64_t Stop) const override;
  ByteString GetClipboardHandle(bool WithHeader, uint8_t X, uint8_t Y) const override;

 private:
  size_t Length() const { return buf_.size() - (gapEnd_ - gapStart_); }
  char16_t At(size_t i) const { return buf_[i < gapStart_ ? i : i + (gapEnd_ - gapStart_)]; }
  // Code units from..to (character indexes) as a string.
  std::u16string Range(size_t From, size_t To) const;
  // Moves the gap to character index At, with room for at least Room code units.
  void MoveGap(size_t At, size_t Room);
  // Replaces the code units From..To by S; Pos ends after S.
  void Splice(PosVQEdit& Pos, int64_t Stop, std::u16string_view S);

  std::u16string buf_;
  size_t gapStart_ = 0;
  size_t gapEnd_ = 0;
};
