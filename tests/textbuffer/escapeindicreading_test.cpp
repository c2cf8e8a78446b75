// Reading the escape forms (140 to 143), ISCII and Mac Indic, VNI and VIQR forward, backward and at aligned
// offsets, through every reader kind. The cases are the ones where the bytes around a byte decide what it
// is: escapes cut short or too long, references that read differently in the two directions, halant runs,
// the Gurmukhi signs, and VIQR marks and the last byte of the content.
#include <gtest/gtest.h>

#include "ReadingHarness.h"
#include "text/VQComplexReading.h"

namespace {

class EscapeIndicReading : public ::testing::TestWithParam<TReaderKind> {};

// One character per byte, each its raw byte.
std::vector<std::pair<char16_t, int>> Singles(std::string_view bytes) {
  std::vector<std::pair<char16_t, int>> out;
  for (char b : bytes) out.push_back({static_cast<uint8_t>(b), 1});
  return out;
}

TEST_P(EscapeIndicReading, EscapeForms) {
  const TReadCase cases[] = {
      {140, "\\u0041", {{'A', 6}}},
      {140, "\\u00e9x", {{0xE9, 6}, {'x', 1}}},
      {140, "\\\\u0041", {{'\\', 1}, {'A', 6}}},
      {140, "\\U0041", Singles("\\U0041")},
      {140, "\\u004G", Singles("\\u004G")},
      {140, "\\u004", Singles("\\u004")},
      {140, "&#65;", Singles("&#65;")},
      {141, "&#65;", {{'A', 5}}},
      {142, "&#x41;", {{'A', 6}}},
      {142, "&#X41;;", {{'A', 6}, {';', 1}}},
      {141, "&#65", Singles("&#65")},
      {141, "&#65601;", {{'A', 8}}},
      {141, "&#;", Singles("&#;")},
      {142, "&#xG;", Singles("&#xG;")},
      {141, "&#6x;", Singles("&#6x;")},
      // A reference needs at least one digit, both ways: the empty hexadecimal reference is four characters.
      {141, "&#x;", Singles("&#x;")},
      {143, "&#x;", Singles("&#x;")},
      {142, "&#x;&#x41;", {{'&', 1}, {'#', 1}, {'x', 1}, {';', 1}, {'A', 6}}},
      {141, "&eacute;", Singles("&eacute;")},
      {143, "&#65;&#x41;", {{'A', 5}, {'A', 6}}},
      {143, "&eacute;", {{0xE9, 8}}},
      {143, "&thetasym;", {{0x03D1, 10}}},
      {143, "&sup2;x", {{0xB2, 6}, {'x', 1}}},
      {143, "&notanentity;", Singles("&notanentity;")},
      {143, "&foo;", Singles("&foo;")},
      {143, "&amp;", Singles("&amp;")},
      {143, "&eacute", Singles("&eacute")},
      {143, "&#x1234567;", {{0x4567, 11}}},
      // Numeric references have no limit on their digits, in 143 too and both ways; names have eight.
      {143, "&#123456789;", {{0xCD15, 12}}},
      {141, "&#123456789;", {{0xCD15, 12}}},
      {143, "&#12345678;", {{0x614E, 11}}},
      {143, "&#x12345678;", {{0x5678, 12}}},
      {142, "&#x12345678;", {{0x5678, 12}}},
      {143, "&#x0000000000041;", {{'A', 17}}},
  };
  ExpectReads(GetParam(), cases);
}

TEST_P(EscapeIndicReading, IndicSigns) {
  auto t = [](int format, const char* hex) {
    return DecodeIndicByte(static_cast<TVQEditDataFormat>(format), static_cast<uint8_t>(std::stoi(hex, nullptr, 16)));
  };
  const TReadCase cases[] = {
      // Halant runs: every second E8 is the explicit halant, an E9 after an odd run the soft one.
      {150, HexBytes("E8 E8"), {{0x094D, 1}, {0x200C, 1}}},
      {150, HexBytes("E8 E8 E8"), {{0x094D, 1}, {0x200C, 1}, {0x094D, 1}}},
      {150, HexBytes("E8 E9"), {{0x094D, 1}, {0x200D, 1}}},
      {150, HexBytes("E8 E8 E9"), {{0x094D, 1}, {0x200C, 1}, {0x093C, 1}}},
      {157, HexBytes("E8 E8"), {{0x0CCD, 1}, {0x200C, 1}}},
      // OM, and the Gujarati OM in the Gujarati formats.
      {150, HexBytes("A1 E9"), {{0x0950, 2}}},
      {153, HexBytes("A1 E9"), {{0x0AD0, 2}}},
      {193, HexBytes("A1 E9"), {{0x0AD0, 2}}},
      {194, HexBytes("A1 E9"), {{0x0950, 2}}},
      {150, HexBytes("A1 41"), {{0x0901, 1}, {'A', 1}}},
      // Gurmukhi: tippi or bindi by the byte before, nukta bytes skipped; RRA; the addak.
      {152, HexBytes("B5 A2"), {{t(152, "B5"), 1}, {0x0A70, 1}}},
      {152, HexBytes("C6 DA A2"), {{t(152, "C6"), 1}, {t(152, "DA"), 1}, {0x0A02, 1}}},
      {152, HexBytes("B3 E9 A2"), {{t(152, "B3"), 1}, {0x0A3C, 1}, {0x0A70, 1}}},
      {152, HexBytes("A4 A2"), {{t(152, "A4"), 1}, {0x0A70, 1}}},
      {152, HexBytes("A2"), {{0x0A02, 1}}},
      {194, HexBytes("B5 A2"), {{t(194, "B5"), 1}, {0x0A70, 1}}},
      {150, HexBytes("B5 A2"), {{t(150, "B5"), 1}, {0x0902, 1}}},
      {152, HexBytes("BF E9"), {{0x0A5C, 2}}},
      {150, HexBytes("BF E9"), {{t(150, "BF"), 1}, {0x093C, 1}}},
      {152, HexBytes("B3 E8 B3"), {{0x0A71, 2}, {t(152, "B3"), 1}}},
      {194, HexBytes("B3 E8 B3"), {{0x0A71, 2}, {t(194, "B3"), 1}}},
      {150, HexBytes("B3 E8 B3"), {{t(150, "B3"), 1}, {0x094D, 1}, {t(150, "B3"), 1}}},
      {152, HexBytes("B3 E8 B4"), {{t(152, "B3"), 1}, {0x0A4D, 1}, {t(152, "B4"), 1}}},
      {152, HexBytes("B3 E8"), {{t(152, "B3"), 1}, {0x0A4D, 1}}},
      {152, HexBytes("B3 E8 E8"), {{t(152, "B3"), 1}, {0x0A4D, 1}, {0x200C, 1}}},
  };
  ExpectReads(GetParam(), cases);
}

TEST_P(EscapeIndicReading, Vietnamese) {
  const TReadCase cases[] = {
      {160, HexBytes("61 F9"), {{0xE1, 2}}},
      {160, HexBytes("61 E1 41"), {{0x1EA5, 2}, {'A', 1}}},
      {160, HexBytes("61 41"), {{'a', 1}, {'A', 1}}},
      {160, HexBytes("F9"), {{0xF9, 1}}},
      {161, "a^'", {{0x1EA5, 3}}},
      {161, "a'", {{0xE1, 2}}},
      {161, "A(", {{0x0102, 2}}},
      {161, "a^x", {{0xE2, 2}, {'x', 1}}},
      {161, "\\?", {{'?', 2}}},
      {161, "DDdd", {{0x0110, 2}, {0x0111, 2}}},
      // A run of D pairs from its start in both directions ("ĐD" is written DDD).
      {161, "DDD", {{0x0110, 2}, {'D', 1}}},
      {161, "xDDDD", {{'x', 1}, {0x0110, 2}, {0x0110, 2}}},
      {161, "dDD", {{'d', 1}, {0x0110, 2}}},
      {161, "b'", {{'b', 1}, {'\'', 1}}},
      // A tone mark joins a vowel mark only where that mark takes one ("(", "+", "^"), both ways; the
      // others end the letter, and the tone mark after them stands alone.
      {161, "y~`", {{0x1EF9, 2}, {'`', 1}}},
      {161, "A~'", {{0xC3, 2}, {'\'', 1}}},
      {161, "a'.", {{0xE1, 2}, {'.', 1}}},
      {161, "o+'x", {{0x1EDB, 3}, {'x', 1}}},
      {161, "\\''", {{'\'', 2}, {'\'', 1}}},
      // A byte that stands alone as the last of the content reads through Windows 1252, both ways.
      {161, "a\x80", {{'a', 1}, {0x20AC, 1}}},
      {161, "\x80", {{0x20AC, 1}}},
      {161, "\x80x", {{0x80, 1}, {'x', 1}}},
  };
  ExpectReads(GetParam(), cases);
}

TEST_P(EscapeIndicReading, Alignment) {
  const TAlignCase cases[] = {
      // Every byte after the backslash of \u0041 lies inside it.
      {140, "\\u0041", 1, 6, 0},
      {140, "\\u0041", 2, 6, 0},
      {140, "\\u0041", 5, 6, 0},
      {140, "x\\u0041", 4, 7, 1},
      {140, "\\u004G", 3, 3, 3},
      {140, "u0041", 2, 2, 2},
      {141, "&#X41;", 1, 6, 0},
      {141, "&#X41;", 2, 6, 0},
      {141, "&#X41;", 5, 6, 0},
      {142, "a&#65;b", 3, 6, 1},
      {141, "&#x;", 2, 2, 2},
      {142, "&#x0041;", 3, 8, 0},
      {141, "&#65", 2, 2, 2},
      {141, "&eacute;", 3, 3, 3},
      {143, "&eacute;", 1, 8, 0},
      {143, "&eacute;", 7, 8, 0},
      {143, "&foo;", 2, 2, 2},
      {143, "x&#123456789;", 5, 13, 1},
      // Indic: only the two-byte signs.
      {150, HexBytes("A1 E9"), 1, 2, 0},
      {150, HexBytes("E8 E8"), 1, 1, 1},
      {150, HexBytes("BF E9"), 1, 1, 1},
      {152, HexBytes("BF E9"), 1, 2, 0},
      {152, HexBytes("B3 E8 B3"), 1, 2, 0},
      {152, HexBytes("B3 E8 B3"), 2, 2, 2},
      {152, HexBytes("B3 E8 B4"), 1, 1, 1},
      {160, HexBytes("61 F9"), 1, 2, 0},
      {160, HexBytes("61 41"), 1, 1, 1},
      {161, "a^'", 1, 3, 0},
      {161, "a^'", 2, 3, 0},
      {161, "a'x", 1, 2, 0},
      {161, "\\?", 1, 2, 0},
      {161, "b'", 1, 1, 1},
      {161, "DD", 1, 2, 0},
      {161, "DDD", 2, 2, 2},
      {161, "DDDD", 3, 4, 2},
  };
  ExpectAligns(GetParam(), cases);
}

INSTANTIATE_TEST_SUITE_P(Readers, EscapeIndicReading, ::testing::ValuesIn(AllReaderKinds()), ReaderKindName);

}  // namespace
