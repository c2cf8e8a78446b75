// Reading byte ranges from the stream behind a text buffer, with short reads reported as errors.
//
// The byte buffers mirror stretches of a file that other programs may shrink or change while it is read. A
// stream that delivers fewer bytes than the buffer knows to be there must never be taken as content (stale
// or zero bytes would be searched, and later saved): every such read goes through here and raises
// EReadError with a message that names the cause. Errors the stream raises itself pass through unchanged.
#pragma once

#include <cstdint>

#include "platform/stream.h"

// Reads up to Count bytes from the stream's current position, repeating partial reads until Count bytes
// have arrived or the stream has nothing more; returns the number read.
int64_t ReadAvailable(TStream& Stream, void* Buffer, int64_t Count);

// Seeks to Position and reads exactly Count bytes; fewer raise EReadError (RaiseContentShortened).
void ReadExactlyAt(TStream& Stream, int64_t Position, void* Buffer, int64_t Count);

// Raises the EReadError of a stream that ended before bytes the buffer holds.
[[noreturn]] void RaiseContentShortened();
