// Reading rules of the ASCII escape forms: backslash-u escapes (140), decimal and hexadecimal numeric
// character references (141, 142) and those plus HTML named entities (143).
//
// Every byte that does not start a complete escape is its own character with its raw value, so a rule tries
// the escape and, when it does not complete, returns the cursor to the first byte (forward) or the last
// (backward). A reference's digits are not limited in number: its value is taken modulo 65,536, and the
// look-ahead or look-back runs over the digits and stops at the first byte that cannot continue them. A
// reference has at least one digit (&#x; is four characters). An escape holds one "\" or "&", at its
// start, so every "\" and "&" starts a character and backward reading finds exactly the escapes that forward
// reading takes; entity names are at most eight letters or digits both ways. Alignment finds the one
// candidate start an escape around P could have and reads forward from it, so it agrees with forward reading
// by construction. Names are collected in an array of eight bytes on the stack: nothing here allocates.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/HTMLentities.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataFetch.h"

constexpr bool IsASCIIDecimalDigit(uint8_t b) { return b >= '0' && b <= '9'; }
constexpr bool IsASCIIHexDigit(uint8_t b) {
  return IsASCIIDecimalDigit(b) || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
}
constexpr bool IsASCIILetter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
constexpr bool IsASCIILetterOrDigit(uint8_t b) { return IsASCIILetter(b) || IsASCIIDecimalDigit(b); }
// The value of a hexadecimal digit (also of a decimal one).
constexpr uint16_t HexDigitValue(uint8_t b) { return IsASCIIDecimalDigit(b) ? b - '0' : (b | 0x20) - 'a' + 10; }

// ---- forward ----

// Format 140 after b0 = "\": "u" and four hexadecimal digits (lower-case u only) give their 16-bit value.
// False, with F back after the backslash, when they do not follow or the content ends first.
template <class F>
bool ReadEscapeUForward(F& fetch, uint16_t& value) {
  const int64_t after = fetch.Offset();
  if (!HasBytesAhead(fetch, 5) || fetch.FetchNextByte() != 'u') {
    fetch.SetOffset(after);
    return false;
  }
  value = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t b = fetch.FetchNextByte();
    if (!IsASCIIHexDigit(b)) {
      fetch.SetOffset(after);
      return false;
    }
    value = static_cast<uint16_t>(value << 4 | HexDigitValue(b));
  }
  return true;
}

// The digits of a numeric reference up to its ";", in base 10 or 16, added to `value` modulo 65,536. False
// at any other byte or at the end of the content (F is then left anywhere).
template <class F>
bool ReadReferenceDigits(F& fetch, uint16_t base, uint16_t& value) {
  while (fetch.Offset() < fetch.Size()) {
    const uint8_t b = fetch.FetchNextByte();
    if (b == ';') return true;
    if (base == 10 ? !IsASCIIDecimalDigit(b) : !IsASCIIHexDigit(b)) return false;
    value = static_cast<uint16_t>(value * base + HexDigitValue(b));
  }
  return false;
}

// Format 143 after "&" and the letter `first`: the letters and digits up to ";" (eight at most) naming an
// entity that HTMLEntityToCodePoint knows. False for a ninth letter or digit, any other byte, the end of the
// content or an unknown name (F is then left anywhere).
template <class F>
bool ReadEntityForward(F& fetch, uint8_t first, uint16_t& value) {
  char name[kMaxHTMLEntityNameLength];
  size_t length = 0;
  name[length++] = static_cast<char>(first);
  while (fetch.Offset() < fetch.Size()) {
    const uint8_t b = fetch.FetchNextByte();
    if (b == ';') {
      const int16_t code = HTMLEntityToCodePoint(std::string_view(name, length));
      if (code < 0) return false;
      value = static_cast<uint16_t>(code);
      return true;
    }
    if (!IsASCIILetterOrDigit(b) || length == kMaxHTMLEntityNameLength) return false;
    name[length++] = static_cast<char>(b);
  }
  return false;
}

// Formats 141 to 143 after b0 = "&": "&#" with decimal digits or "&#x" with hexadecimal digits (at least
// one), then ";"; in 143 also a named entity. False, with F back after the "&", otherwise; at
// least three bytes must follow the "&".
template <class F>
bool ReadReferenceForward(F& fetch, TVQEditDataFormat format, uint16_t& value) {
  const int64_t after = fetch.Offset();
  if (HasBytesAhead(fetch, 3)) {
    const uint8_t b1 = fetch.FetchNextByte();
    bool done = false;
    value = 0;
    if (b1 == '#') {
      const uint8_t kind = fetch.FetchNextByte();
      uint8_t first;
      if ((kind == 'x' || kind == 'X') && TakeNextByteIf(fetch, first, IsASCIIHexDigit)) {
        value = HexDigitValue(first);
        done = ReadReferenceDigits(fetch, 16, value);
      } else if (IsASCIIDecimalDigit(kind)) {
        value = HexDigitValue(kind);
        done = ReadReferenceDigits(fetch, 10, value);
      }
    } else if (format == dfHtmlEntities && IsASCIILetter(b1)) {
      done = ReadEntityForward(fetch, b1, value);
    }
    if (done) return true;
  }
  fetch.SetOffset(after);
  return false;
}

template <class F>
char16_t ReadNextCharEscape(F& fetch, TVQEditDataFormat format, uint8_t b0) {
  uint16_t value;
  if (format == dfUffff ? (b0 == '\\' && ReadEscapeUForward(fetch, value))
                        : (b0 == '&' && ReadReferenceForward(fetch, format, value)))
    return value;
  return b0;
}

// ---- backward; F stands on c and moves to the start of the escape, or stays ----

// Format 140: c is the last of four hexadecimal digits after "\u".
template <class F>
bool ReadEscapeUBackward(F& fetch, uint8_t c, uint16_t& value) {
  const int64_t at = fetch.Offset();
  if (!IsASCIIHexDigit(c) || at < 5) return false;
  value = HexDigitValue(c);
  for (int shift = 4; shift < 16; shift += 4) {
    const uint8_t b = fetch.FetchPrevByte();
    if (!IsASCIIHexDigit(b)) break;
    value = static_cast<uint16_t>(value | HexDigitValue(b) << shift);
    if (shift == 12 && fetch.FetchPrevByte() == 'u' && fetch.FetchPrevByte() == '\\') return true;
  }
  fetch.SetOffset(at);
  return false;
}

// Formats 141 to 143: c = ";" ends "&#" and decimal digits or "&#x" and hexadecimal digits, at least one.
// The n-th digit before ";" weighs base^(n-1) modulo 65,536.
template <class F>
bool ReadNumericReferenceBackward(F& fetch, uint16_t& value) {
  const int64_t at = fetch.Offset();
  if (at < 3) return false;
  uint16_t hex = 0, decimal = 0, hexWeight = 1, decimalWeight = 1;
  bool allDecimal = true;
  int64_t digits = 0;
  while (fetch.Offset() > 0) {
    const uint8_t b = fetch.FetchPrevByte();
    if (IsASCIIHexDigit(b)) {
      ++digits;
      allDecimal = allDecimal && IsASCIIDecimalDigit(b);
      hex = static_cast<uint16_t>(hex + HexDigitValue(b) * hexWeight);
      decimal = static_cast<uint16_t>(decimal + HexDigitValue(b) * decimalWeight);
      hexWeight = static_cast<uint16_t>(hexWeight * 16);
      decimalWeight = static_cast<uint16_t>(decimalWeight * 10);
      continue;
    }
    if (digits == 0) break;
    if (b == '#' && allDecimal && fetch.Offset() > 0 && fetch.FetchPrevByte() == '&') {
      value = decimal;
      return true;
    }
    if ((b == 'x' || b == 'X') && fetch.Offset() >= 2 && fetch.FetchPrevByte() == '#' && fetch.FetchPrevByte() == '&') {
      value = hex;
      return true;
    }
    break;
  }
  fetch.SetOffset(at);
  return false;
}

// Format 143: c = ";" ends a numeric reference, or a named entity, whose name is at most eight letters and
// digits after "&".
template <class F>
bool ReadReferenceBackward(F& fetch, uint16_t& value) {
  if (ReadNumericReferenceBackward(fetch, value)) return true;
  const int64_t at = fetch.Offset();
  if (at < 3) return false;
  char name[kMaxHTMLEntityNameLength];
  size_t length = 0;  // the collected letters and digits are the last `length` of name
  while (fetch.Offset() > 0) {
    const uint8_t b = fetch.FetchPrevByte();
    if (b == '&') {
      const int16_t code = HTMLEntityToCodePoint(std::string_view(name + sizeof name - length, length));
      if (code < 0) break;
      value = static_cast<uint16_t>(code);
      return true;
    }
    if (!IsASCIILetterOrDigit(b) || length == sizeof name) break;
    name[sizeof name - ++length] = static_cast<char>(b);
  }
  fetch.SetOffset(at);
  return false;
}

template <class F>
char16_t ReadPrevCharEscape(F& fetch, TVQEditDataFormat format, uint8_t c) {
  uint16_t value;
  bool read;
  if (format == dfUffff)
    read = ReadEscapeUBackward(fetch, c, value);
  else if (c != ';')
    read = false;
  else
    read = format == dfHtmlEntities ? ReadReferenceBackward(fetch, value) : ReadNumericReferenceBackward(fetch, value);
  return read ? value : c;
}

// ---- alignment ----

// Format 143 inside a reference, and 141 and 142 inside a numeric one: the only start a reference around P
// can have is the "&" before the "#" at P, or the "&" (or "&#") reached by stepping back from P over letters
// and digits when the byte at P is one of them or ";". P is inside when the forward rule, read from there,
// takes a reference that ends after P. Returns the start, or -1.
template <class F>
int64_t AlignEntity(F& fetch, TVQEditDataFormat format, int64_t p) {
  fetch.SetOffset(p);
  const uint8_t atP = fetch.FetchNextByte();
  fetch.SetOffset(p);
  int64_t start = -1;
  if (atP == '#') {
    if (fetch.FetchPrevByte() == '&') start = p - 1;
  } else if (atP == ';' || IsASCIILetterOrDigit(atP)) {
    const TByteRun run = ByteRunBefore(fetch, p, IsASCIILetterOrDigit);
    const int64_t stopAt = p - 1 - run.Length;
    if (run.AtStart) return -1;
    if (run.Stop == '&') {
      start = stopAt;
    } else if (run.Stop == '#' && stopAt > 0) {
      fetch.SetOffset(stopAt);
      if (fetch.FetchPrevByte() == '&') start = stopAt - 1;
    }
  }
  if (start < 0) return -1;
  fetch.SetOffset(start + 1);
  uint16_t value;
  return ReadReferenceForward(fetch, format, value) && fetch.Offset() > p ? start : -1;
}

// Format 140 inside "\uXXXX": P on the "u" (start P - 1) or on a digit with at most three digits and "u"
// before it (start at the backslash). Returns the start, or -1.
template <class F>
int64_t AlignEscapeU(F& fetch, int64_t p) {
  fetch.SetOffset(p);
  const uint8_t atP = fetch.FetchNextByte();
  int64_t u = -1;
  if (atP == 'u') {
    u = p;
  } else if (IsASCIIHexDigit(atP)) {
    fetch.SetOffset(p);
    for (int64_t digits = 0; digits <= 3 && fetch.Offset() > 0; ++digits) {
      const uint8_t b = fetch.FetchPrevByte();
      if (b == 'u') {
        u = fetch.Offset();
        break;
      }
      if (!IsASCIIHexDigit(b)) break;
    }
  }
  if (u < 1) return -1;
  fetch.SetOffset(u - 1);
  uint16_t value;
  if (fetch.FetchNextByte() != '\\' || !ReadEscapeUForward(fetch, value)) return -1;
  return u - 1;
}

// The boundary for an offset P with 0 < P < size, as AlignOffsetEscapeIndic describes.
template <class F>
int64_t AlignOffsetEscape(F& fetch, TVQEditDataFormat format, int64_t p, bool forward) {
  const int64_t start = format == dfUffff ? AlignEscapeU(fetch, p) : AlignEntity(fetch, format, p);
  if (start < 0) return p;
  if (!forward) return start;
  // The forward rule has just read the escape from `start` and left F after it.
  return fetch.Offset();
}
