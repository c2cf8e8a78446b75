// Block buffers built from text in another data format: the characters of a source buffer read one by one and
// re-encoded in the target format.
//
// The block buffer's edits and CreateFromText route every piece of data that is not already bytes in a
// compatible format through here. Re-encoding needs the encoders of every data format, which are not part of
// this program yet: until they are, these raise Exception saying so, before anything has changed.
#include "textbuffer/VQEditDataBuffered.h"

TVQEditorDataBufferedPtr TVQEditorDataBuffered::CreateConvertedRange(const TVQEditorData& Source,
                                                                     const PosVQEdit& StartPos, int64_t StopOffset,
                                                                     TVQEditDataFormat TargetFormat) {
  RaiseConversionNotAvailable("Taking over text in another data format");
}

TVQEditorDataBufferedPtr TVQEditorDataBuffered::CreateConverted(const TVQEditorData& Source,
                                                                TVQEditDataFormat TargetFormat) {
  PosVQEdit start;
  Source.InitPos(start);
  return CreateConvertedRange(Source, start, Source.Size, TargetFormat);
}
