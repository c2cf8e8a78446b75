// Tarvex4PDF: the PDF converter program. The conversion client starts it with its instance number and a
// message channel, and it converts one PDF file to UTF-8 text per request until the client closes the channel.
#include "converters/ConvertPDF.h"
#include "converters/TarvexConvertPipe.h"

int main(int argc, char** argv) {
  return RunConverter(kConverterKindPDF, kPDFUsageText, kPDFUsageCaption, ConvertPDFRequest, argc, argv);
}
