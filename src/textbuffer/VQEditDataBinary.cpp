// The byte-buffer base: switching the data format, the byte-search range wrapper, the read-only base's refusals.
#include "textbuffer/VQEditDataBinary.h"

#include "textbuffer/VQEditDataBuffered.h"

TVQEditorDataPtr TVQEditorDataBinary::NewFromText(std::u16string_view S) const {
  return TVQEditorDataBuffered::CreateFromText(S, DataFormat);
}

void TVQEditorDataBinary::SetFormat(TVQEditDataFormat Format) {
  if (Format == DataFormat) {
    if (MinCharWidth == 0) ApplyFormat();
    return;
  }
  if (Observer) Observer->BeginReset();
  DataFormat = Format;
  ApplyFormat();
  if (FixedCharWidth > 1) TruncateToWholeChars();
  if (Observer) Observer->EndReset();
}

bool TVQEditorDataBinary::FindBytesRangeIgnoreCase(std::string_view Bytes, int64_t Start, int64_t Limit,
                                                   int64_t& NearEnd, int64_t& FarEnd) const {
  return SearchRange(
      Start, [&](PosVQEdit& p) { return FindBytesIgnoreCase(Bytes, p, Limit); }, NearEnd, FarEnd);
}

namespace {
[[noreturn]] void RaiseReadOnly(const char* Operation) {
  throw EAbstractError(std::string("Abstract method called: ") + Operation + " of a read-only text buffer");
}
}  // namespace

void TVQEditorDataBinaryReadOnly::ReplaceWithData(PosVQEdit& Pos, TVQEditorDataPtr& Data, int64_t Stop) {
  RaiseReadOnly("ReplaceWithData");
}

void TVQEditorDataBinaryReadOnly::ReplaceWithDataCopy(PosVQEdit& Pos, const TVQEditorData& Data, int64_t Stop) {
  RaiseReadOnly("ReplaceWithDataCopy");
}

void TVQEditorDataBinaryReadOnly::ReplaceWithDataAndFree(PosVQEdit& Pos, TVQEditorDataPtr Data, int64_t Stop) {
  RaiseReadOnly("ReplaceWithDataAndFree");
}

void TVQEditorDataBinaryReadOnly::ReplaceWithText(PosVQEdit& Pos, std::u16string_view S, int64_t Stop) {
  RaiseReadOnly("ReplaceWithText");
}

void TVQEditorDataBinaryReadOnly::ReplaceWithBytes(PosVQEdit& Pos, std::string_view Bytes, int64_t Stop) {
  RaiseReadOnly("ReplaceWithBytes");
}
