// Any source path and any template may meet in a run (templates come from stored actions, paths from the
// disk). Splitting and expanding must not crash, the 8-bit twin must agree with the UTF-16 form on ASCII
// input, text without a percent sign must come back unchanged, and the stored document frame reader must
// refuse or accept any bytes without crashing. Input: path, a zero byte, template.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/PathExtract.h"
#include "model/TarvexTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t zero = bytes.find('\0');
  const std::string path = bytes.substr(0, zero), tpl = zero == std::string::npos ? "" : bytes.substr(zero + 1);
  const std::u16string path16(path.begin(), path.end()), tpl16(tpl.begin(), tpl.end());
  bool ascii = true;
  for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;

  TPathExtracter e;
  e.SetPath(path16);
  for (bool resolve : {false, true}) {
    const std::u16string out = e.Expand(tpl16, resolve);
    const std::string out8 = e.ExpandAnsi(tpl, resolve);
    if (ascii && std::u16string(out8.begin(), out8.end()) != out) std::abort();
    if (!resolve && tpl.find('%') == std::string::npos && out != tpl16) std::abort();
  }
  (void)TPathExtracter::ContainsPlaceholders(tpl16, true);
  (void)TPathExtracter::IsPlaceholder(tpl16);
  for (int k = 0; k <= e.FolderCount(); ++k) (void)e.HeadPaths(k), (void)e.TailPaths(k);

  TMemoryStream stream(bytes);
  TTarvexXMLReader reader(stream);
  try {
    ReadXMLFileStart(reader, u"");
  } catch (const Exception&) {
  }
  return 0;
}
