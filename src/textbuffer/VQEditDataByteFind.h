// Finding a byte string in bytes that lie in memory: the fast forward byte search of the memory buffer and of
// the stream reader's window.
//
// Candidates are found 16 or 32 bytes at a time by the pattern's first and last byte (both forms of a letter
// when the case is ignored) and then compared whole, so a search costs about a load and four comparisons per
// 32 bytes instead of a cursor fetch and a table step per byte. The result is exactly that of the byte-by-byte
// search; tests switch the fast search off to compare the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vqbytefind {

// The offset of the first occurrence of Pattern that lies wholly inside s[0, n), or n when there is none (also
// for an empty Pattern, which callers handle themselves). IgnoreCase: the bytes a..z of s are read as A..Z
// and compared with Pattern as given, so a lower-case letter in Pattern matches nothing.
size_t FindIn(const uint8_t* s, size_t n, std::string_view Pattern, bool IgnoreCase);

// Whether the byte buffers use FindIn (on unless a test switched it off to compare with the plain search).
bool Enabled();
void SetEnabled(bool On);

}  // namespace vqbytefind
