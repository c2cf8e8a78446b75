// The byte cursor through which the character readers decode a buffer's content.
//
// The memory buffer, the stream reader and the block buffer hold bytes in different storage but decode
// every data format by one set of rules. The rules are written once, as templates over a fetch cursor F,
// and each buffer class supplies its own cursor. F must provide:
//
//   int64_t Offset() const;           // the current byte offset, 0 .. Size()
//   int64_t Size() const;             // the size of the content in bytes
//   void SetOffset(int64_t offset);   // move to a remembered offset (the block buffer resyncs its cursor)
//   uint8_t FetchNextByte();          // the byte at Offset(), then Offset() + 1; requires Offset() < Size()
//   uint8_t FetchPrevByte();          // Offset() - 1, then the byte there; requires Offset() > 0
//   uint8_t FetchContinuationByte();  // the byte at Offset() when it is 0x80..0xBF, advancing past it;
//                                     // otherwise 0 without moving (also at the end of the content)
//
// Within their contract the rules never fetch outside 0 .. Size() - 1. TBytesFetch is the plain cursor over
// bytes in memory, used by the memory buffer and by tests of the rules. It lives with the concept in
// text/VQByteFetch.h, because the whole-string decoders of the text layer read through the same forward
// rules.
#pragma once

#include "text/VQByteFetch.h"
