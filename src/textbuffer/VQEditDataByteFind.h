// Finding a byte string in bytes that lie in memory: the fast byte search, forward and backward, of the memory
// buffer, of the stream reader's window and of each block of the block buffer.
//
// Candidates are found 16 or 32 bytes at a time by the two rarest bytes of the pattern (by a fixed table of how
// common each byte is in text; both values of a position that accepts two) and then compared whole, so a
// search costs about two loads and four comparisons per 32 bytes instead of a cursor fetch and a table step per
// byte, and the comparisons run mostly where the text holds the pattern's rare bytes. The result is exactly that
// of the byte-by-byte search; tests switch the fast search off to compare the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vqbytefind {

// The offset of the first occurrence of Pattern that lies wholly inside s[0, n), or n when there is none (also
// for an empty Pattern, which callers handle themselves). IgnoreCase: the bytes a..z of s are read as A..Z
// and compared with Pattern as given, so a lower-case letter in Pattern matches nothing.
size_t FindIn(const uint8_t* s, size_t n, std::string_view Pattern, bool IgnoreCase);

// The offset of the first place in s[0, n) where each byte i of a stretch of One.size() bytes equals One[i] or
// Other[i], or n when there is none (also for an empty One). One and Other are of one length.
size_t FindEitherIn(const uint8_t* s, size_t n, std::string_view One, std::string_view Other);

// The backward forms of FindIn and FindEitherIn: the offset of the last occurrence that lies wholly inside s[0, n)
// (the one a backward search meets first), or n when there is none.
size_t FindLastIn(const uint8_t* s, size_t n, std::string_view Pattern, bool IgnoreCase);
size_t FindEitherLastIn(const uint8_t* s, size_t n, std::string_view One, std::string_view Other);

// How common byte b is in text, from 0 (rare) to 255 (the space): a fixed guess over prose, source code and
// UTF-8 text in Latin, Greek and Cyrillic letters, by which the searches pick a pattern's rarest bytes.
uint8_t ByteRank(uint8_t b);

// Whether the byte buffers use FindIn and FindLastIn (on unless a test switched it off to compare with the plain
// search).
bool Enabled();
void SetEnabled(bool On);

}  // namespace vqbytefind
