// The spreadsheet converter's work for one request: a binary workbook to tab-separated UTF-16LE text (every
// worksheet with a content, its name, a header line of column names and one line per row) and a column-header
// file that lets the editor show the column names above the text.
//
// The rows and columns written are the extent of the cells that hold a value: blank formatted cells do not
// widen it, and the DIMENSIONS a file claims are not used, so a damaged or hostile file cannot ask for billions
// of empty cells and a file without DIMENSIONS still gives all its cells. The text goes to the output file as
// it is built (TPipeStringBuilder) and stops with an error at a size cap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "converters/TarvexConvertPipe.h"
#include "converters/XLSReadWriteII4.h"
#include "primitives/VQEditColumnHeaders.h"
#include "text/VQEditDataFormats.h"

inline constexpr char16_t kXLSUsageCaption[] = u"Tarvex XLS Converter";
inline constexpr char16_t kXLSUsageText[] =
    u"The Tarvex XLS Converter is used internally by Tarvex to convert Microsoft Excel files into plain text.\r\n"
    u"While you use Tarvex, one or more instances of the converter will be running if your search includes XLS or "
    u"XLSX files.\r\n"
    u"You cannot start or shut down the XLS Converter directly by yourself.  Tarvex will do so for you.";

// Largest text file written for one workbook, in bytes; a larger text is refused with kMsgXLSTextTooLarge.
inline constexpr uint64_t kXLSMaxTextBytes = uint64_t(512) << 20;
inline constexpr std::u16string_view kMsgXLSTextTooLarge = u"The text of the workbook is too large to convert";
// The data format the header file names for the text: UTF-16LE.
inline constexpr uint8_t kXLSTextDataFormat = dfUtf16LE;
// How far into a compound file the name of an encrypted package is looked for.
inline constexpr size_t kEncryptedPackageScan = 4096;

// A text builder whose code units go to a file as they come (UTF-16LE, no byte-order mark). Nothing is in
// place before SaveToFile; a builder dropped without it leaves no file.
class TPipeStringBuilder {
 public:
  TPipeStringBuilder(const std::u16string& FileName, uint64_t MaxBytes = kXLSMaxTextBytes);
  ~TPipeStringBuilder();
  void Append(std::u16string_view Text);
  void Append(char16_t Ch, size_t Count = 1);
  uint64_t Length() const { return FWritten / 2 + FBuffer.size() / 2; }
  // Writes what is left and puts the file in place.
  void SaveToFile();

 private:
  void Flush();
  std::unique_ptr<class TFileStream> FFile;
  std::string FBuffer;
  uint64_t FWritten = 0;
  uint64_t FMaxBytes;
};

class TXLSConvert : public TXLSReadWriteII4 {
 public:
  bool PasswordProtected = false;
  TVQEditorColumnHeaderList Headers;

  // The password event: the workbook is protected by a password of the user's, which the converter never asks
  // for; the load is aborted.
  void XLSPassword(TXLSReadWriteII4& Sender, std::u16string& Password);
  // Writes the text of the loaded sheets to OutputPath and builds Headers.
  void XLSToData(const std::u16string& OutputPath, uint64_t MaxBytes = kXLSMaxTextBytes);
};

// The start of the message of a workbook whose loading failed; the reader's message follows.
inline constexpr std::u16string_view kMsgWorkbookUnreadable = u"The workbook cannot be read: ";

enum class TXLSResult { Converted, Plain, Password, Crashed };

// One file: a ZIP (an XLSX package) is read by the package reader; "PLAIN" for files under 4 bytes and anything
// else that is not a compound file; "PWD" for a compound file that names an encrypted package in its first
// bytes and for a workbook the default password does not open. A load that fails on the file's content (the
// readers' Exception: a damaged stream, a missing record, a broken package) raises kMsgWorkbookUnreadable
// followed by the reader's message, which the request loop replies, so the damage is named; Crashed only when
// the load failed in any other way (out of memory). Otherwise the text and (with a HeaderPath) the header file
// are written. Errors opening the input or writing the output raise.
TXLSResult ConvertWorkbookFile(const std::u16string& InputPath, const std::u16string& OutputPath,
                               const std::u16string& HeaderPath, uint64_t MaxBytes = kXLSMaxTextBytes);

// The callback of the Tarvex4XLS request loop.
void ConvertWorkbookRequest(TConverterSession& Session);
