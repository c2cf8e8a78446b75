// Tests of the HTML meta-charset detector over memory buffers: which declarations switch the buffer's
// format, and which leave it as the content detection left it.
#include <gtest/gtest.h>

#include <string>

#include "pattern/VQHTMLEncodingDetector.h"
#include "textbuffer/VQEditDataBigBuffer.h"

namespace {

// The detector's result is compared with these as plain integers. kWin1252 is also the format each
// buffer is created with, so it stands for "not switched" in the expectations.
constexpr TVQEditDataFormat kWin1252 = 10, kWin1251 = 9, kUtf8 = 1, kLatin2 = 19, kUtf16LE = 6;

struct Outcome {
  bool detected;
  int format;
};

// The format is read back only after DetectEncoding has run on the buffer, so the outcome shows
// both the verdict and what the call left behind.
Outcome Detect(THTMLEncodingDetector& detector, const std::string& bytes) {
  TVQEditorDataBigBufferPtr data = TVQEditorDataBigBuffer::CreateFromEncoded(bytes, kWin1252);
  const bool detected = detector.DetectEncoding(*data);
  return {detected, data->DataFormat};
}

// The head is left open, so a test can append filler, a meta tag or a body directly after it.
const std::string kDoctype = "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html>\n<head>";

}  // namespace

TEST(HTMLEncodingDetector, Declarations) {
  struct Row {
    const char* name;
    std::string text;
    bool detected;
    int format;
  };
  const std::string filler(200, 'x');
  // Every text here is plain ASCII, so a format other than kWin1252 can only come from the
  // declaration.
  const Row kRows[] = {
      {"doctype, meta 200 characters on", kDoctype + filler + "<meta charset=\"windows-1251\">", true, kWin1251},
      {"no doctype, leading blanks", " \r\n\t<HTML><head><META CHARSET=windows-1251>", true, kWin1251},
      {"http-equiv", "<html><meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-2\">", true,
       kLatin2},
      {"http-equiv, single quotes", "<html><meta http-equiv='content-type' content='text/html;charset=iso-8859-2'>",
       true, kLatin2},
      {"value in single quotes", "<html><meta charset='windows-1251'>", true, kWin1251},
      {"value with a trailing space", "<html><meta charset=\"UTF-8 \">", true, kUtf8},
      {"spaces around =", "<html><meta charset = \" koi8-r\">", true, 48},
      {"body first", kDoctype + "<body><meta charset=\"windows-1251\">", false, kWin1252},
      {"body with blanks", "<html>< body>", false, kWin1252},
      {"XML declaration first", "<?xml version=\"1.0\"?><html><meta charset=\"windows-1251\">", false, kWin1252},
      {"comment first", "<!-- x --><html><meta charset=\"windows-1251\">", false, kWin1252},
      {"text first", "x<html><meta charset=\"windows-1251\">", false, kWin1252},
      {"unknown name", "<html><meta charset=\"x-none\">", false, kWin1252},
      {"empty value", "<html><meta charset=\"\">", false, kWin1252},
      {"no declaration", "<html><head><title>t</title></head>", false, kWin1252},
  };
  // One detector serves all rows, so a result carried over from a detected row would fail a later
  // row that expects false.
  THTMLEncodingDetector detector;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const Outcome o = Detect(detector, row.text);
    EXPECT_EQ(o.detected, row.detected);
    EXPECT_EQ(o.format, row.format);
  }
}

// The meta tag must begin within 10,000 characters after "HTML".
TEST(HTMLEncodingDetector, SearchLimit) {
  THTMLEncodingDetector detector;
  const std::string meta = "<meta charset=windows-1251>";
  // The tag name has no ">" after it, so the number of blanks is exactly the distance from "html"
  // to the "<" of the meta tag: 10000 is still found, 10001 is not.
  EXPECT_TRUE(Detect(detector, "<html" + std::string(9999, ' ') + meta).detected);
  EXPECT_TRUE(Detect(detector, "<html" + std::string(10000, ' ') + meta).detected);
  EXPECT_FALSE(Detect(detector, "<html" + std::string(10001, ' ') + meta).detected);
}

// The content detection runs first: UTF-16 text is read as such, and a declaration the tables do not know
// leaves the format that detection chose.
TEST(HTMLEncodingDetector, ContentDetectionComesFirst) {
  THTMLEncodingDetector detector;
  std::string utf16;
  // Each character becomes two bytes, low byte first. The braces matter: in parentheses, c would
  // be taken as a repeat count for the zero.
  for (char c : std::string("<html><meta charset=\"windows-1251\">\xe9")) utf16 += std::string{c, '\0'};
  EXPECT_EQ(Detect(detector, utf16).format, kWin1251);
  std::string unknown;
  for (char c : std::string("<html><meta charset=\"x-none\">")) unknown += std::string{c, '\0'};
  const Outcome o = Detect(detector, unknown);
  EXPECT_FALSE(o.detected);
  EXPECT_EQ(o.format, kUtf16LE);
  // C3 A9 is one two-byte UTF-8 character. As "nope" names no known encoding, kUtf8 must come from
  // the content.
  EXPECT_EQ(Detect(detector, "<html>\xC3\xA9<meta charset=\"nope\">").format, kUtf8);
}
