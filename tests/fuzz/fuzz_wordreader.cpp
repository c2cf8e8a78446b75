// Any bytes as a Word document. Input that starts with the compound file signature is read as it stands;
// any other input is split into a "WordDocument" stream and a "1Table" stream (the first two bytes give the
// split) and wrapped in a compound file by the tests' writer, so the fuzzer reaches the FIB, the piece table
// and the special-character step directly. Reading must end with text or with the readers' errors; the text
// never outgrows the document stream by more than the special-character step's line breaks can add.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../support/CompoundFileWriter.h"
#include "convert/MSWord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 18) return 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string file, document;
  if (size >= 8 && static_cast<uint8_t>(input[0]) == 0xD0 && static_cast<uint8_t>(input[1]) == 0xCF) {
    file = input;
  } else {
    if (size < 2) return 0;
    size_t split = std::min<size_t>(static_cast<uint8_t>(input[0]) | static_cast<uint8_t>(input[1]) << 8, size - 2);
    document = input.substr(2, split);
    testsupport::TCompoundFileWriter writer;
    writer.AddStream(0, u"WordDocument", document);
    writer.AddStream(0, u"1Table", input.substr(2 + split));
    file = writer.Build();
  }
  TMemoryStream stream(file);
  TMSWordDocument doc;
  doc.MaxTextLength = (size & 1) ? 0 : 100;
  try {
    doc.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  size_t chars = 0;
  for (int i = 0; i < doc.Lines().Count(); ++i) chars += doc.Lines().Get(i).size();
  // Each stored character gives at most two output characters (CR LF), plus an en dash per field flush.
  if (chars > 3 * file.size() + 16) std::abort();
  return 0;
}
