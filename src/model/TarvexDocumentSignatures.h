// The signatures of the document formats that file masks send to a converter: the bytes a file of the format
// begins with (a PDF's "%PDF-" may follow some bytes of other matter). A file whose name a mask gives to a format
// but whose first bytes carry no signature of it is no such document: it is read, searched and written as the
// text it is, and a replace may change it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/TarvexSearchPrefs.h"

// The bytes from a file's start that HasDocumentSignature looks at.
inline constexpr size_t kDocumentSignatureBytes = 1024;

// Whether Head (the file's first bytes, up to kDocumentSignatureBytes of them) carries a signature of Format;
// true for cffNone.
bool HasDocumentSignature(TConvertFileFormat Format, std::string_view Head);
// Whether the first six bytes are those of a Write file: xx BE 00 00 00 AB.
bool IsWriteFileHeader(const uint8_t* Bytes, int64_t Count);
