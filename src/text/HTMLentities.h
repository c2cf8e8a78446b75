// Named HTML character entities: names to code points and back.
//
// Data format 143 is ASCII text in which other characters are written as HTML character references. Its
// decoders turn a named reference ("&", a name, ";") into a code point through HTMLEntityToCodePoint, and
// its encoders write a code point that has a name through WriteEntityReference. The table is the character
// entity set of HTML 4.01 (HTMLlat1, HTMLsymbol, HTMLspecial) less "quot", "amp", "lt" and "gt": 248
// names, one-to-one with their code points, all in the Basic Multilingual Plane (the largest is U+2666).
// Numeric references are the business of the encoders and decoders, not of this unit.
//
// The table is compiled in and constant-initialized; the functions keep no state and may be called from
// any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Room a caller must leave for one reference: "&", the longest name ("thetasym", 8 bytes) and ";".
constexpr size_t kMaxHTMLEntityNameLength = 8;
constexpr size_t kMaxHTMLEntityReferenceLength = kMaxHTMLEntityNameLength + 2;

// The code point of an entity name given without "&" and ";", or -1 when the name is not one of the 248.
// The comparison is exact and case-sensitive ("Dagger" and "dagger" differ; "NBSP" is unknown); the empty
// name and the four markup entities "quot", "amp", "lt", "gt" give -1.
int16_t HTMLEntityToCodePoint(std::string_view name);

// The entity name of a code point, or the empty string when it has none (every code point below U+00A0,
// including U+0022, U+0026, U+003C and U+003E, and every one above U+2666).
void CodePointToHTMLEntity(uint16_t codePoint, std::string& name);

// Writes "&name;" for a code point that has a name into bytes starting at index count, advances count by
// the name's length + 2 and returns true. Returns false and writes nothing when the code point has no
// name, and also when fewer than the name's length + 2 bytes remain after count (or count lies beyond the
// end): a caller that keeps kMaxHTMLEntityReferenceLength bytes free is never refused for want of room.
bool WriteEntityReference(uint16_t codePoint, std::span<uint8_t> bytes, size_t& count);
