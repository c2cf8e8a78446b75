// The exceptions of the search core and the "error" element of stored results.
//
// Every failure of a run is classified by a TTarvexErrorType. ETarvexCoreException carries that type with
// its message; ETarvexOverallException marks a failure of the run as a whole (a listing that cannot be
// imported, a regular expression that is too complex, a target written for the whole run), which the run
// records as an overall error of the results. Stored results keep each error as an "error" element with a
// "type" attribute holding the type's word and the message as the element's text.
#pragma once

#include <string>
#include <string_view>

#include "model/TarvexTypes.h"
#include "platform/exceptions.h"

class ETarvexCoreException : public Exception {
 public:
  ETarvexCoreException(TTarvexErrorType errorType, std::u16string msg)
      : Exception(std::move(msg)), ErrorType(errorType) {}
  TTarvexErrorType ErrorType;
};

class ETarvexOverallException : public ETarvexCoreException {
 public:
  using ETarvexCoreException::ETarvexCoreException;
};

// Reads an "error" element whose opening tag has just been read: its one attribute "type" (required; an
// empty value is tveNone), then its text. A missing "type", a further attribute, a word of no type or a child
// element raise EVQXMLReader.
void ReadErrorElement(TVQXMLReader& Reader, TTarvexErrorType& ErrorType, std::u16string& Text);
// Writes an "error" element with the type's word and the text.
void WriteErrorElement(TVQXMLWriter& Writer, TTarvexErrorType ErrorType, std::u16string_view Text);
