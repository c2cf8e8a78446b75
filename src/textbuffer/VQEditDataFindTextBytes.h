// The literal search of a byte buffer through its byte search, where the format stores every character the
// literal may read as in bytes of its own: the single-byte code pages (each byte one character through the code
// page) and UTF-16 and UTF-32 of either byte order (each code unit its own two or four bytes, at offsets that are
// multiples of the width). The literal becomes the byte string of its characters, with its case ignored a pattern
// accepting two bytes per position when no character has more than two forms, and the byte search (SIMD over
// whatever the buffer holds in memory, in either direction) finds the candidates; a candidate off a unit
// boundary, or one that mixes the bytes of two forms, is passed over. The result and where the position stops
// are exactly FindText's. UTF-8 literals are served whole, when every character is read only from its own
// well-formed bytes in the search's direction (VQEditDataFindTextBytes.cpp): ASCII and most characters from
// U+0100 on, not U+0080..U+00FF, surrogates or U+FFFD, which malformed bytes also give.
#pragma once

#include <cstdint>
#include <string_view>

#include "textbuffer/VQEditData.h"

// FindText (FindTextIgnoreCase when IgnoreCase) of S from Pos toward Limit through the byte search: true with the
// search done (Result and Pos as FindText leaves them), false when the path does not apply (nothing changed):
// a buffer without a byte search, another format, a character of S that the format cannot tell by its bytes
// alone, an end of the range off a unit boundary, a short range, or the byte searches switched off
// (vqbytefind::SetEnabled).
bool FindTextByBytes(const TVQEditorData& D, std::u16string_view S, bool IgnoreCase, PosVQEdit& Pos, int64_t Limit,
                     int64_t& Result);
