// The block layouts of the program's clipboard formats (see ClipboardFormats.h).
#include "editorservices/ClipboardFormats.h"

#include <algorithm>
#include <limits>

namespace edsvc {

namespace {

// Appends the low Bytes bytes of Value, lowest first, whatever the machine's own byte order;
// higher bits are dropped. PutLE(Out, 0x0102, 4) appends 02 01 00 00.
void PutLE(std::string& Out, uint64_t Value, int Bytes) {
  for (int i = 0; i < Bytes; ++i) Out += static_cast<char>((Value >> (8 * i)) & 0xFF);
}

// Starts at the highest byte and shifts it up as the lower ones follow. There is no bounds check
// here, so callers must know that At + Bytes lies within In. The cast to uint8_t keeps bytes above
// 127 from sign-extending into the higher bits.
uint64_t GetLE(std::string_view In, size_t At, int Bytes) {
  uint64_t v = 0;
  for (int i = Bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(In[At + static_cast<size_t>(i)]);
  return v;
}

// A stored paragraph number as a record field: numbers beyond the signed 32-bit range saturate.
int32_t ParaOf(uint64_t Stored) {
  return static_cast<int32_t>(std::min<uint64_t>(Stored, std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::string MarkerBlock() { return std::string(kMarkerBlockSize, '\0'); }

std::string ColumnWidthBlock(int32_t Width) {
  std::string block;
  // The cast to unsigned keeps the bit pattern of a negative width, which ColumnWidthOfBlock casts
  // back to the same number.
  PutLE(block, static_cast<uint32_t>(Width), 4);
  PutLE(block, 0, 4);
  return block;
}

int32_t ColumnWidthOfBlock(std::string_view Block) {
  if (Block.size() < 4) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(GetLE(Block, 0, 4)));
}

std::string FoldingBlock(const TTextFoldingParas& Paras) {
  if (Paras.empty()) return {};
  std::string block;
  // The exact final size, so the block is allocated once: two records take 5 + 2 * 9 = 23 bytes.
  block.reserve(kFoldingV1Header + kFoldingV1Record * Paras.size());
  block += '\x01';
  PutLE(block, Paras.size(), 4);
  for (const TTextFoldingPara& p : Paras) {
    PutLE(block, static_cast<uint32_t>(p.FirstPara), 4);
    PutLE(block, static_cast<uint32_t>(p.LastPara), 4);
    block += static_cast<char>(p.State);
  }
  return block;
}

TTextFoldingParas FoldingOfBlock(std::string_view Block) {
  if (Block.empty()) return {};
  size_t header = 0, record = 0, width = 0;
  uint64_t count = 0;
  switch (Block[0]) {
    case 1:
      // The count is read from the header, so the header must be known to be complete before GetLE
      // touches it.
      if (Block.size() < kFoldingV1Header) return {};
      header = kFoldingV1Header, record = kFoldingV1Record, width = 4;
      count = GetLE(Block, 1, 4);
      break;
    case 2:
      if (Block.size() < kFoldingV2Header) return {};
      header = kFoldingV2Header, record = kFoldingV2Record, width = 8;
      count = GetLE(Block, 1, 8);
      break;
    default: return {};
  }
  // The count must describe the block exactly; compared by division, so no count can wrap the product.
  const size_t body = Block.size() - header;
  // A version 1 block of 23 bytes has a body of 18, which is 2 records, so only a count of 2
  // passes; at 24 bytes the body of 19 is no multiple of 9. This check also bounds the reserve and
  // keeps every read in the loop below inside the block.
  if (count == 0 || body % record != 0 || count != body / record) return {};
  TTextFoldingParas paras;
  paras.reserve(static_cast<size_t>(count));
  for (size_t at = header; at < Block.size(); at += record) {
    TTextFoldingPara p;
    // Version 2 keeps 64-bit numbers of which only the low 32 bits are meant.
    p.FirstPara = ParaOf(GetLE(Block, at, 4));
    p.LastPara = ParaOf(GetLE(Block, at + width, 4));
    // The state byte follows both numbers: offset 8 in a version 1 record, 16 in version 2.
    p.State = static_cast<uint8_t>(Block[at + 2 * width]);
    paras.push_back(p);
  }
  return paras;
}

std::u16string HtmlSourceURL(std::string_view Block) {
  static constexpr std::string_view kStart = "StartHTML:";
  static constexpr std::string_view kSource = "SourceURL:";
  const size_t start = Block.find(kStart);
  if (start == std::string_view::npos) return {};
  size_t at = start + kStart.size();
  size_t offset = 0;
  bool overflow = false;
  for (; at < Block.size() && Block[at] >= '0' && Block[at] <= '9'; ++at) {
    const auto digit = static_cast<size_t>(Block[at] - '0');
    // Tested before multiplying, since size_t would wrap silently. Once set, the flag stays set
    // and the remaining digits are only skipped.
    if (offset > (std::numeric_limits<size_t>::max() - digit) / 10) overflow = true;
    if (!overflow) offset = offset * 10 + digit;
  }
  const std::string_view header = Block.substr(0, overflow ? Block.size() : std::min(offset, Block.size()));
  const size_t source = header.find(kSource);
  if (source == std::string_view::npos) return {};
  std::u16string url;
  for (size_t i = source + kSource.size(); i < header.size(); ++i) {
    const auto c = static_cast<uint8_t>(header[i]);
    // Line breaks are below 32, so the address ends with its line; a space is kept.
    if (c < 32 || c > 127) break;
    url += static_cast<char16_t>(c);
  }
  return url;
}

}  // namespace edsvc
