// Finds the character set that an HTML file declares in a meta tag, so that the file is read in the right
// data format.
//
// The detection is one regular expression, compiled once per detector: it matches only at the very start
// of the text (optional white space, "<", an optional "!DOCTYPE", "HTML"), then looks at most 10,000
// characters further for the first "<" that opens a body tag or a meta tag carrying "charset=" (directly,
// or inside the content attribute of an http-equiv "Content-Type" meta tag), and captures the value. A body
// tag that comes first ends the search without a value. The detector lives with the pattern engine because
// it is built on it; its users (the editor core and each search worker) make one lazily and reuse it for
// every file, from one thread at a time.
#pragma once

#include <memory>

#include "pattern/VQPatternMatcher.h"
#include "textbuffer/VQEditDataBinary.h"

class THTMLEncodingDetector {
 public:
  // Compiles the meta-charset pattern (dot matches line breaks, case-insensitive).
  THTMLEncodingDetector();
  ~THTMLEncodingDetector();
  THTMLEncodingDetector(const THTMLEncodingDetector&) = delete;
  THTMLEncodingDetector& operator=(const THTMLEncodingDetector&) = delete;

  // True when Data declares a character set that names a known data format; Data is then switched to it.
  // First the content detection of the byte buffer runs (it may switch Data to UTF-8 or UTF-16); content it
  // judges binary, no declaration, an empty value or a name neither name table knows give false, with Data
  // left as that detection left it. Code-page names are tried before Unicode names.
  bool DetectEncoding(TVQEditorDataBinary& Data);

 private:
  std::unique_ptr<TPatternMatcher> matcher_;
};
