// What the readers of the "results" element share: the number forms of attributes and the reader of the
// "section" element of version 3 documents.
#pragma once

#include <cstdint>

#include "model/TarvexResultsRecords.h"
#include "model/TarvexTypes.h"

// The current attribute value as a decimal number (surrounding whitespace allowed); anything else, or a
// number out of the type's range, raises the not-a-valid-value message.
int32_t ResultsValueAsInt32(const TVQXMLReader& Reader);

// Reads a version 3 "section" element of a file whose start tag was just read, through its end tag: its
// contexts and matches are appended to the file's lists.
void ReadVersion3Section(TTarvexXMLReader& Reader, TResultsFileSource& File);
