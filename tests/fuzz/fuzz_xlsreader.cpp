// Any bytes as a binary workbook. Input that starts with the compound file signature is read as it stands; any
// other input becomes the "Workbook" stream of a compound file made by the tests' writer, so the fuzzer reaches
// the record reader directly (an odd first byte names the stream "Book" instead, for the older layouts). The
// load must end normally or with an Exception, and every stored cell must give its display text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../support/CompoundFileWriter.h"
#include "WorkbookFuzz.h"
#include "converters/XLSReadWriteII4.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxWorkbookInputBytes) return 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string file;
  if (size >= 8 && static_cast<uint8_t>(input[0]) == 0xD0 && static_cast<uint8_t>(input[1]) == 0xCF) {
    file = input;
  } else {
    if (size < 1) return 0;
    testsupport::TCompoundFileWriter writer;
    writer.AddStream(0, (input[0] & 1) ? u"Book" : u"Workbook", input.substr(1));
    file = writer.Build();
  }
  TMemoryStream stream(file);
  TXLSReadWriteII4 book;
  book.Password = u"fuzz";
  try {
    book.LoadFromStream(&stream);
  } catch (const Exception&) {
    return 0;
  }
  VisitCellTexts(book);
  return 0;
}
