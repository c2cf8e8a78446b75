// Any bytes as a WordPerfect document and as a Write document, read from the stream as the readers read a
// file. Reading must end with text or the readers' errors, and the text never outgrows the document: a
// WordPerfect byte gives at most two characters (CR LF), a Write text is made of the document's own bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "convert/MSWPD.h"
#include "convert/MSWRI.h"

namespace {

size_t TextLength(TMSWBaseDocument& doc, const std::string& input) {
  TMemoryStream stream(input);
  try {
    doc.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  size_t chars = 0;
  for (int i = 0; i < doc.Lines().Count(); ++i) chars += doc.Lines().Get(i).size();
  return chars;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 18) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  TWordPerfectFile wp;
  if (TextLength(wp, input) > 2 * size) std::abort();
  TWRIFile write;
  if (TextLength(write, input) > size) std::abort();
  return 0;
}
