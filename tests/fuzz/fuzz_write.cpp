// Any bytes as a Write document. Reading must end with text or the reader's errors; the text is made of the
// document's own bytes, so it is never longer than the input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "convert/MSWRI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 18) return 0;
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  TWRIFile doc;
  try {
    doc.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  size_t chars = 0;
  for (int i = 0; i < doc.Lines().Count(); ++i) chars += doc.Lines().Get(i).size();
  if (chars > size) std::abort();
  return 0;
}
