// Any bytes as a WordPerfect document, read from the stream as the reader reads a file. Reading must end
// with text or the reader's errors, and the text never outgrows the document: each byte gives at most two
// characters (CR LF).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "convert/MSWPD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 18) return 0;
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  TWordPerfectFile doc;
  try {
    doc.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  size_t chars = 0;
  for (int i = 0; i < doc.Lines().Count(); ++i) chars += doc.Lines().Get(i).size();
  if (chars > 2 * size) std::abort();
  return 0;
}
