// The PDF converter: a PDF file to UTF-8 text with poppler, and the request callback of the PDF converter program.
//
// convertPDF writes the text of every page in reading order, pages separated by a form feed (U+000C), as UTF-8
// without a byte-order mark. A document that opens only with a user password is reported apart from other
// failures, so the client can say "password-protected" instead of "conversion error".
#pragma once

#include <string>

#include "converters/TarvexConvertPipe.h"

enum class TPDFResult { Converted, Failed, Locked };

// Converts InputPath into the text file OutputPath (written whole through the safe writer). Failed: the file is
// no PDF the library can read, or the output cannot be written. Exceptions of the library (out of memory
// included) pass to the caller.
TPDFResult convertPDF(const std::u16string& InputPath, const std::u16string& OutputPath);

// The PDF converter's request: "OK", "PDF conversion error" or "PWD"; an exception of the conversion marks the
// converter crashed (the loop then replies "CRASH" and the process ends). The header-file path is ignored.
void ConvertPDFRequest(TConverterSession& Session);

// The PDF converter program's usage text and caption.
inline constexpr char16_t kPDFUsageCaption[] = u"Tarvex PDF Converter";
inline constexpr char16_t kPDFUsageText[] =
    u"The Tarvex PDF Converter is used internally by Tarvex to convert PDF files into plain text.\r\n"
    u"While you use Tarvex, one or more instances of the converter will be running if your search includes PDF "
    u"files.\r\n"
    u"You cannot start or shut down the PDF Converter directly by yourself.  Tarvex will do so for you.";
