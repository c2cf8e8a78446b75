// Tarvex4XLS: the spreadsheet converter program. The conversion client starts it with its instance number and
// a message channel, and it converts one binary workbook to UTF-16LE text and a column-header file per request
// until the client closes the channel.
#include "converters/TarvexConvertPipe.h"
#include "converters/XLSConvert.h"
#include "platform/packets.h"

int main(int argc, char** argv) {
  plat::UseHugeHeapPages(argv);  // a large workbook's cells fill hundreds of megabytes of fresh heap
  return RunConverter(kConverterKindXLS, kXLSUsageText, kXLSUsageCaption, ConvertWorkbookRequest, argc, argv);
}
