// The column-header file that travels beside a converted spreadsheet text.
//
// Layout (little-endian, no tag or version): one byte, the data format of the text file beside it; a signed
// 32-bit count; then count column header records in their stream form (primitives/VQEditColumnHeaders.h). A
// count of 0 or less means no records follow.
#pragma once

#include <cstdint>
#include <string>

#include "primitives/VQEditColumnHeaders.h"
#include "text/VQEditDataFormats.h"

// The data format a missing or empty header file stands for: UTF-16LE.
inline constexpr uint8_t kHeaderFileDefaultFormat = dfUtf16LE;

// Writes the file whole (replacing an existing one) through the safe writer: DataFormat, the count (0 for an
// absent list) and every header in list order. Raises the file stream's errors.
void WriteHeaderFile(const std::u16string& FileName, uint8_t DataFormat, const TVQEditorColumnHeaderList* Headers);

// Reads a header file. A file that cannot be opened, or is empty, gives kHeaderFileDefaultFormat and no headers.
// Otherwise DataFormat is the first byte and the records that follow are appended to Headers, as many as the
// count says and the file holds: a count larger than the data left (a damaged file, or 2^31 - 1) reads only
// the complete records, and reading stops at the first record that is cut short.
void ReadHeaderFile(const std::u16string& FileName, uint8_t& DataFormat, TVQEditorColumnHeaderList& Headers);
