// The registry of data formats: every text encoding the system reads or writes, by number.
//
// The numbers are a stored vocabulary (one byte in clipboard and header-file records, a decimal in the
// preferences, the short name in every XML file); none of them may change. The registry converts no text:
// decoders and encoders per format live with the code pages and the text buffers.
//
// All tables are constant-initialized, so they can be read from any thread and from static initializers.
// The three default formats are set once at start-up from the user's ANSI code page and only read after.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

using TVQEditDataFormat = uint8_t;

constexpr int kDataFormatCount = 231;  // numbers 0..230

// A constant set over the numbers 0..230.
class TDataFormatSet {
 public:
  struct Range {
    int first, last;
  };
  constexpr TDataFormatSet(std::initializer_list<Range> ranges) {
    for (const Range& r : ranges)
      for (int f = r.first; f <= r.last; ++f) bits_[f >> 6] |= uint64_t{1} << (f & 63);
  }
  constexpr bool Contains(int format) const {
    return format >= 0 && format < kDataFormatCount && (bits_[format >> 6] >> (format & 63)) & 1;
  }

 private:
  uint64_t bits_[4] = {};
};

// Short names as stored in XML files and given on the command line ("" for unnamed numbers).
extern const std::array<std::u16string_view, kDataFormatCount> DataFormatNames;
// The same short names as UTF-8 bytes, for writers that emit UTF-8 directly.
extern const std::array<std::string_view, kDataFormatCount> DataFormatNamesUTF8;
// Short labels ("Windows 1252", "UTF-16 LE"); "" for unnamed numbers.
extern const std::array<std::u16string_view, kDataFormatCount> DataFormatLabels;
// The Windows code page of each number (0 where there is none); RTF output and tagged byte strings use it.
extern const std::array<uint16_t, kDataFormatCount> DataFormatCodePages;

extern const TDataFormatSet SingleByteDataFormats;
extern const TDataFormatSet UnicodeDataFormats;
extern const TDataFormatSet AsciiCompatibleDataFormats;
extern const TDataFormatSet EbcdicDataFormats;
extern const TDataFormatSet StatelessDataFormats;
extern const TDataFormatSet StatefulDataFormats;

// True for the 130 numbers that have a label (and so a place in lists of encodings).
bool IsNamedDataFormat(int format);

// Process-wide defaults, chosen by InitDefaultDataFormats at start-up.
extern TVQEditDataFormat DefaultDataFormat;
extern TVQEditDataFormat AnsiDataFormat;
extern TVQEditDataFormat SingleByteDataFormat;

// Start-up: chooses the three defaults from an ANSI code page (874 -> 17, 932 -> 100, 936 -> 102,
// 949 -> 101, 950 -> 103, 1250..1258 -> 8..16 but 1252; anything else, 0 included, -> 10). The defaults are
// set from the process locale before main; programs and tests call this again with the code page they need.
void InitDefaultDataFormats(int ansiCodePage);

// The number whose short name equals Name exactly (case-sensitive), searching from 230 down, so a name
// held by two numbers gives the higher one ("euc-jp" gives 105). Raises Exception with the message
// Name + " is not a valid data format" when none matches.
TVQEditDataFormat DataFormatFromName(std::u16string_view name);

// The display text ("Windows 1252: Western European"); "Unknown encoding" for numbers without one.
std::u16string DataFormatDescription(int format);

// The format of a Windows code page; false (and Format untouched) for a code page without one.
// 20127 (US-ASCII) gives the current SingleByteDataFormat.
bool CodePageToDataFormat(uint16_t codePage, TVQEditDataFormat& format);
