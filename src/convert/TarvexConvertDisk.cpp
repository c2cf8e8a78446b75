// The column-header file (see TarvexConvertDisk.h).
#include "convert/TarvexConvertDisk.h"

#include "platform/SafeFileWriter.h"
#include "platform/stream.h"

// Writes and reads the small binary file that carries a spreadsheet's data format and column
// headers beside its text. The writer builds the whole content in memory and commits it in one go,
// while the reader takes it apart in the same order: format byte, count, records. The reader
// expects damage and keeps whatever was complete before the fault.
void WriteHeaderFile(const std::u16string& FileName, uint8_t DataFormat, const TVQEditorColumnHeaderList* Headers) {
  const int32_t count = Headers ? static_cast<int32_t>(Headers->size()) : 0;
  TMemoryStream content;
  content.WriteBuffer(&DataFormat, 1);
  const unsigned char countBytes[4] = {
      static_cast<unsigned char>(count & 0xFF), static_cast<unsigned char>((count >> 8) & 0xFF),
      static_cast<unsigned char>((count >> 16) & 0xFF), static_cast<unsigned char>((count >> 24) & 0xFF)};
  content.WriteBuffer(countBytes, 4);
  if (Headers)
    for (const auto& header : *Headers) header->SaveToStream(content);
  plat::SafeFileWriter file(FileName);
  file.WriteBuffer(content.Bytes().data(), static_cast<int64_t>(content.Bytes().size()));
  file.Commit();
}

void ReadHeaderFile(const std::u16string& FileName, uint8_t& DataFormat, TVQEditorColumnHeaderList& Headers) {
  // Set first, so each early return below leaves a usable format.
  DataFormat = kHeaderFileDefaultFormat;
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(FileName, TFileStream::fmOpenRead);
  } catch (const EStreamError&) {
    return;
  }
  unsigned char format = 0;
  if (file->Read(&format, 1) != 1) return;
  // Stored before the count is read: a file cut off after its first byte still gives its format,
  // with no headers.
  DataFormat = format;
  unsigned char countBytes[4];
  if (file->Read(countBytes, 4) != 4) return;
  // The shifts are done unsigned, since a top byte of 0x80 or more would not fit a signed int.
  // Bytes 2C 01 00 00 give 300; FF FF FF FF gives -1, and the loop does not run.
  const int32_t count = static_cast<int32_t>(uint32_t(countBytes[0]) | uint32_t(countBytes[1]) << 8 |
                                             uint32_t(countBytes[2]) << 16 | uint32_t(countBytes[3]) << 24);
  const int64_t size = file->Size();
  for (int32_t i = 0; i < count; ++i) {
    // Each record takes at least kRecordFixedBytes: a count beyond what the file holds ends here.
    if (size - file->Position() < TVQEditorColumnHeader::kRecordFixedBytes) break;
    try {
      Headers.push_back(TVQEditorColumnHeader::LoadFromStream(*file));
    } catch (const EReadError&) {
      break;
    }
  }
}
