// Test helper: results written as the "results" element of a document and read back from such a document, as a
// saved run is stored and opened again.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "model/TarvexResults.h"
#include "model/TarvexTypes.h"
#include "platform/stream.h"

namespace testsupport {

// The "results" element of R, written with Options.
inline std::string ResultsElement(const TTarvexResults& R, const TResultsOptions& Options = DefaultResultsOptions()) {
  TMemoryStream Stream;
  TTarvexXMLWriter Writer(Stream, true);
  Writer.WriteOpeningTag("results");
  R.WriteXML(Writer, Options);
  Writer.WriteClosingTag("results");
  Writer.Flush();
  return Stream.Bytes();
}

// A document of Version around a "results" element.
inline std::string ResultsDocument(std::string_view Version, std::string_view Results) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tvr:tarvex xmlns:tvr=\"urn:x\" version=\"" + std::string(Version) +
         "\">" + std::string(Results) + "</tvr:tarvex>";
}

// The results of a document of Version around a "results" element; Options receives the display options read.
inline std::unique_ptr<TTarvexResults> ReadResultsElement(const std::string& Results, TResultsOptions& Options,
                                                          std::string_view Version = "4.2",
                                                          const TTarvexAction* Action = nullptr,
                                                          const TResultsItemLookup& Lookup = {}) {
  TMemoryStream Stream(ResultsDocument(Version, Results));
  TTarvexXMLReader Reader(Stream);
  ReadXMLFileStart(Reader, u"");
  return TTarvexResults::CreateFromXML(Reader, Options, Action, Lookup);
}

}  // namespace testsupport
