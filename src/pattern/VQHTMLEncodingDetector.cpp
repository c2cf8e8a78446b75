// The meta-charset detector: one compiled pattern and the lookup of the captured name.
#include "pattern/VQHTMLEncodingDetector.h"

#include "pattern/VQRegexParser.h"
#include "text/VQEncodings.h"

namespace {

// Group 1 is the declared name; it is empty when a body tag comes before any meta charset.
constexpr char16_t kMetaCharsetPattern[] =
    u"\\A\\s*+<(?:!DOCTYPE\\s++)?+HTML.{0,10000}?<\\s*+(?:body|meta\\s++(?:http-equiv\\s*+=\\s*+[\"']?"
    u"Content-Type[\"']?\\s+content\\s*+=\\s*+[\"']?[^\"'<>]*?)?charset\\s*+=\\s*+(?:[\"']\\s*+)?+"
    u"([-_ a-z0-9]++))";

}  // namespace

THTMLEncodingDetector::THTMLEncodingDetector() {
  TRegexParser parser(false, false, false);
  const TRegexOptions options(true, true, false);
  matcher_ = std::make_unique<TPatternMatcher>(parser.ParseString(kMetaCharsetPattern, &options));
}

THTMLEncodingDetector::~THTMLEncodingDetector() = default;

bool THTMLEncodingDetector::DetectEncoding(TVQEditorDataBinary& Data) {
  if (Data.DetectFormat(false, true, false)) return false;
  if (!matcher_->FindFirst(&Data)) return false;
  const std::u16string name = NormalizeCharsetName(matcher_->GetGroupTextByNumber(1));
  matcher_->ReleaseData();
  if (name.empty()) return false;
  TVQEditDataFormat format = dfBytes;
  if (!CodePageNameToDataFormat(name, format) && !UnicodeNameToDataFormat(name, format)) return false;
  Data.SetFormat(format);
  return true;
}
