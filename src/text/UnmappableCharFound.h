// The "lost characters" flag of the encoders.
//
// Every encoder that meets a code unit without bytes in its target format writes the replacement byte 63
// ("?") and sets UnmappableCharFound. Callers clear it, convert, then read it. The flag is per thread:
// conversions run on the caller's thread, so a caller sees exactly its own losses and never another
// thread's clearing or setting.
#pragma once

extern thread_local bool UnmappableCharFound;

// The replacement byte written for an unmappable code unit (the SUB control in the EBCDIC formats).
constexpr unsigned char kUnmappableByte = 63;
