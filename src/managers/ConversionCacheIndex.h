// The conversion cache's index file: what the conversion manager keeps of its cache between two runs.
//
// The file is little-endian: the version (int32, 400), the next slot id (int32), the total size of the cached
// texts (int64), then the converter list and the text-filter list, each an int32 count followed by its items.
// An item is the name length in UTF-16 code units (int32, 1 to 520), the name (UTF-16LE, no terminator), the
// slot id and the status (int32 each), the text's size (int64), and the last use and the source's last-write
// time (float64 each: days since 30 December 1899, local time). Who held an item is not stored.
//
// Decoding trusts nothing: every count is bounded by the bytes that are left, every field is checked to be
// there, and a file that ends inside an item is refused as a whole, so no item is ever made from missing data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"

inline constexpr int32_t kCacheIndexVersion = 400;
inline constexpr char16_t kCacheIndexFileName[] = u"Tarvex 4 Conversion Cache.dat";
// The longest source path an index item may carry, in UTF-16 code units.
inline constexpr int32_t kMaxCacheIndexNameLength = 520;
// An index file larger than this is not read (a budget; no real cache comes near it).
inline constexpr int64_t kMaxCacheIndexBytes = int64_t{512} << 20;

// One item as the index stores it.
struct TCacheIndexItem {
  std::u16string Name;
  int32_t Id = 0;
  int32_t Status = 0;
  int64_t Size = 0;
  TDateTime LastUse = 0;
  TDateTime FileTime = 0;
  bool operator==(const TCacheIndexItem&) const = default;
};

// The whole index: the converter list first, then the text-filter list, each in the order it is stored.
struct TCacheIndex {
  int32_t NextId = 0;
  int64_t TotalSize = 0;
  std::array<std::vector<TCacheIndexItem>, 2> Lists;
};

// The bytes of an index. Items whose names are empty or longer than kMaxCacheIndexNameLength are left out
// (a reader would refuse the whole file for them); the counts say how many were written.
std::string EncodeCacheIndex(const TCacheIndex& Index);

// Reads an index from its bytes. False, with the reason in Error ("Cache out of date", "Invalid file name
// length", "Index truncated", ...), when the bytes are not a complete index of this version; Index is then
// left empty.
bool DecodeCacheIndex(std::string_view Bytes, TCacheIndex& Index, std::u16string& Error);

// Reads and decodes the index file FileName. False, with the reason in Error, when it cannot be read, is larger
// than kMaxCacheIndexBytes or does not decode; Index is then left empty.
bool ReadCacheIndexFile(const std::u16string& FileName, TCacheIndex& Index, std::u16string& Error);
