// Saving a byte buffer with or without the signature of its format, and putting the signature into the content.
#include "textbuffer/VQEditDataBinary.h"
#include "textbuffer/VQEditDataSignatures.h"

void TVQEditorDataBinary::SaveToStream(TStream& Stream, bool WithSignature) {
  HasSignature = WithSignature && UnicodeDataFormats.Contains(DataFormat);
  if (HasSignature) WriteSignature(Stream, DataFormat);
  WriteToStream(Stream);
}

void TVQEditorDataBinary::InsertSignature(bool OnlyIfFlagged) {
  if (OnlyIfFlagged && !HasSignature) return;
  const bool modified = Modified;
  const std::string_view signature = SignatureBytes(DataFormat);
  if (!signature.empty()) InsertBytesAt(signature, 0, 0);
  HasSignature = false;
  Modified = modified;
}
