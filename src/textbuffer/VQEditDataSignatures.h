// The signature at the start of stored text: a byte-order mark (UTF-8, UTF-16, UTF-32) or the escaped U+FEFF
// of the ASCII escape forms ("\uFEFF", "&#xFEFF;", "&#65279;").
//
// The memory buffer, the stream reader and the block buffer apply one table, in one order, to the first bytes
// of a content, take the data format from the row that matches and hide the signature from the content. The
// savers write the same bytes in front of a content (WriteSignature) or into it (InsertSignature).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/stream.h"
#include "text/VQEditDataFormats.h"

// The longest signature: the bytes a caller hands to DetectSignature.
constexpr int32_t kMaxSignatureLength = 8;

// The signature at the start of Head (the first bytes of the content, at most kMaxSignatureLength of them are
// looked at): its length, with Format set to its data format; 0 and Format untouched when there is none.
// Rows in order: EF BB BF (1); FF FE 00 00 (4); FF FE (6); FE FF (7); 00 00 FE FF (5); "\u" with a lower-case
// u and FEFF in either letter case (140); "&#x" or "&#X", FEFF in either case, ";" (141); "&#65279;" (142).
int32_t DetectSignature(std::string_view Head, TVQEditDataFormat& Format);

// The bytes written before a content in Format: EF BB BF (1), FF FE 00 00 (4), 00 00 FE FF (5), FF FE (6),
// FE FF (7), "\uFEFF" (140), "&#xFEFF;" (141), "&#65279;" (142); empty for every other format (143 and UTF-7
// among them: the UTF-7 signature opens a base64 run and only the stateful writer can write it).
std::string_view SignatureBytes(TVQEditDataFormat Format);
// The length of the signature of Format: the size of SignatureBytes, and 5 for UTF-7 (200).
int32_t SignatureLength(TVQEditDataFormat Format);
// Writes SignatureBytes(Format) to Stream (nothing when there are none); a short write raises EWriteError.
void WriteSignature(TStream& Stream, TVQEditDataFormat Format);
