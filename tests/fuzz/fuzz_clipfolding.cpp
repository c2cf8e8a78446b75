// The folding block and the HTML description header come from other programs through the clipboard: any bytes must
// give records that fit the block exactly (never a count the block cannot hold), limited records that lie inside
// the text, and a source address made of printable ASCII only.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "editor/EditorClipboard.h"
#include "editorservices/ClipboardFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string_view block(reinterpret_cast<const char*>(data), size);
  TTextFoldingParas paras = edsvc::FoldingOfBlock(block);
  if (!paras.empty()) {
    const bool v1 = block[0] == 1;
    const size_t expected = v1 ? edsvc::kFoldingV1Header + edsvc::kFoldingV1Record * paras.size()
                               : edsvc::kFoldingV2Header + edsvc::kFoldingV2Record * paras.size();
    if (expected != block.size()) std::abort();
    // Records without saturated numbers are written back byte for byte by version 1.
    if (v1 && edsvc::FoldingOfBlock(edsvc::FoldingBlock(paras)) != paras) std::abort();
    const int64_t paraCount = size % 97;
    ClampFoldingParas(paras, paraCount);
    for (const TTextFoldingPara& p : paras) {
      if (p.FirstPara < 0 || p.LastPara < p.FirstPara || p.LastPara >= paraCount) std::abort();
    }
  }
  for (char16_t c : edsvc::HtmlSourceURL(block)) {
    if (c < 32 || c > 127) std::abort();
  }
  edsvc::ColumnWidthOfBlock(block);
  return 0;
}
