// The conversation between the conversion client and the converter programs, as both sides share it.
//
// A converter program ("Tarvex4PDF", "Tarvex4XLS") lies in the main program's folder and is started with one
// argument, its instance number, and with one end of a message socket pair as its descriptor 3 (no named
// channel exists that another program could open). Every message is UTF-16LE text without a terminator:
//   - the converter's first message, kConverterReadyText, says that it is ready for requests;
//   - a request is InputPath U+0000 OutputPath U+0000 HeaderPath (HeaderPath may be empty, the separators
//     are always there);
//   - the reply is one word of the table below, or the message of the converter's exception.
// A message is at most kConverterMessageLimit bytes: the client refuses a longer request before sending it,
// and a reply over the limit counts as a failed read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The two kinds of converter.
inline constexpr char16_t kConverterKindXLS[] = u"XLS";
inline constexpr char16_t kConverterKindPDF[] = u"PDF";

// Longest message in bytes, either way. Long enough for three paths of 4,096 bytes each in UTF-16.
inline constexpr size_t kConverterMessageLimit = 64 * 1024;

// The converter's first message.
inline constexpr char16_t kConverterReadyText[] = u"READY";

// Reply words.
inline constexpr char16_t kReplyOK[] = u"OK";                          // the output (and header) file is written
inline constexpr char16_t kReplyPlain[] = u"PLAIN";                    // not a document of this converter's kind
inline constexpr char16_t kReplyPassword[] = u"PWD";                   // the document is password-protected
inline constexpr char16_t kReplyPDFError[] = u"PDF conversion error";  // the PDF library failed
inline constexpr char16_t kReplyCrash[] = u"CRASH";  // loading raised; the converter ends after this reply

// One request's three paths.
struct TConverterRequest {
  std::u16string InputPath;
  std::u16string OutputPath;
  std::u16string HeaderPath;
};

// "Tarvex4" + Kind: the converter program's file name.
std::u16string ConverterProgramName(std::u16string_view Kind);

// Text as the bytes of a message (UTF-16LE code units), and back (bytes / 2 code units; an odd last byte is
// dropped).
std::string EncodePipeText(std::u16string_view Text);
std::u16string DecodePipeText(std::string_view Bytes);

// The request message for the three paths.
std::string EncodeRequest(const TConverterRequest& Request);

// Splits a received request: InputPath before the first U+0000, OutputPath up to the second, HeaderPath all
// the rest. False (the converter's loop ends) for a message that lacks either separator, has an odd byte count,
// or leaves InputPath or OutputPath empty.
bool SplitRequest(std::string_view Message, TConverterRequest& Request);

// Sends Text as one message on a channel; false when it was not sent.
bool WritePipeText(int Channel, std::u16string_view Text);
