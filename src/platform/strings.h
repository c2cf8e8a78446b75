// Text types at the platform edge.
//
// Text in memory is UTF-16 (std::u16string); an "8-bit string" is std::string holding bytes. File names on
// Linux are bytes, usually UTF-8: FileNameToUnicode/UnicodeToFileName map them losslessly, so that every
// name survives a trip through the model, the stored files and the command line. Valid UTF-8 becomes
// UTF-16; each byte that is not part of valid UTF-8 becomes a lone surrogate U+DC80..U+DCFF and goes back
// to the same byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using ByteString = std::string;

namespace plat {

// Strict UTF-8 to UTF-16: malformed sequences become U+FFFD (one per maximal invalid subpart).
std::u16string Utf8ToUtf16(std::string_view s);
// UTF-16 to standard UTF-8: pairs become 4-byte sequences, a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);

// Lossless file-name mapping (see above). UnicodeToFileName writes a lone surrogate U+DC80..U+DCFF as its
// byte 0x80..0xFF; any other lone surrogate has no byte form and is written as U+FFFD.
std::u16string FileNameToUnicode(std::string_view bytes);
std::string UnicodeToFileName(std::u16string_view name);

// ASCII convenience for literals and messages.
std::u16string AsciiToUtf16(std::string_view s);

}  // namespace plat
