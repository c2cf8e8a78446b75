// A strict well-formedness check of a stored XML document, as a standard XML 1.0 parser makes it.
//
// TVQXMLReader is lenient on purpose: documents written by earlier versions hold lone surrogates as their own
// three-byte sequences, supplementary characters as two of them, and controls as they are, and they must stay
// readable. A tool that tells whether a document is fit for other XML readers runs this check instead, over
// the bytes, before it reads the document. It refuses, with the byte position of the first fault:
// - bytes that are not UTF-8 (surrogates, overlong forms, code points above U+10FFFF, cut sequences);
// - characters XML 1.0 does not allow, written out or as numeric references; references to undeclared names;
// - "]]>" in text content, "--" inside a comment, "<" in an attribute value, a repeated attribute;
// - tags that do not nest, a document without exactly one root element, text outside the root element, and
//   unclosed markup at the end.
// A document whose declaration names another encoding is read one byte per character (UTF-16 and UTF-32
// documents, which our writer never makes, are not checked). Nesting is bounded by kXMLCheckMaxDepth.
#pragma once

#include <cstdint>
#include <string>

#include "platform/stream.h"

constexpr int32_t kXMLCheckMaxDepth = 10000;

// Reads Stream from its position to its end in blocks. Returns the empty string for a well-formed document,
// else the fault, e.g. "Invalid UTF-8 at byte position 17 in the file".
std::string CheckXMLWellFormed(TStream& Stream);
