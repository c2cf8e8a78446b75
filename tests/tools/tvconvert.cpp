// tvconvert: converts one document to text through the conversion client and writes the text to standard
// output as UTF-8, so the converters can be tried and tested from outside.
//
//   tvconvert --as FORMAT FILE
//   tvconvert --as xls|quattro|123 --headers FILE   the column headers of a workbook (position TAB caption per line)
//
// Exit codes: 0 text written; 1 the file gave no text (not a document of that format, or nothing but white
// space); 2 an error (its message on standard error); 3 the document is password-protected (the message on
// standard error). The formats are the table kFormats below: a format is one line there.
#include <cstdio>
#include <cstring>
#include <string>

#include "convert/MSWPD.h"
#include "convert/MSWRI.h"
#include "convert/MSWord.h"
#include "convert/SheetsToText.h"
#include "convert/TarvexConvertDisk.h"
#include "convert/TarvexConvertPipeCommon.h"
#include "convert/TarvexConvertPrefs.h"
#include "convert/TarvexConverterPipe.h"
#include "platform/fileops.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "platform/tempfiles.h"

namespace {

// Reads a whole file as bytes.
std::string ReadAll(const std::u16string& name) {
  TFileStream in(name, TFileStream::fmOpenRead);
  std::string bytes(static_cast<size_t>(in.Size()), '\0');
  in.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

// A temporary file that is removed again.
struct TTempFile {
  std::u16string Name = plat::CreateTempFileName(u"tvo");
  ~TTempFile() { plat::RemoveFile(Name); }
};

// A PDF file through the PDF converter program beside this tool; its output is UTF-8 already.
bool ConvertPDFFile(const std::u16string& file, std::string& utf8) {
  TTarvexConverterPipe pipe(kConverterKindPDF);
  TTempFile out;
  if (!pipe.Convert(file, out.Name, u"")) return false;
  utf8 = ReadAll(out.Name);
  return true;
}

// A Word 97-2003 (or 6/95) document read in this process.
bool ConvertWordFile(const std::u16string& file, std::string& utf8) {
  std::u16string text;
  if (!ReadWordDocumentText(file, text)) return false;
  utf8 = plat::Utf16ToUtf8(text);
  return true;
}

bool gHeaders = false;

// Column headers as "position TAB caption" lines.
std::string HeaderLines(const TVQEditorColumnHeaderList& list) {
  std::string utf8;
  for (const auto& h : list) utf8 += std::to_string(h->Col) + "\t" + plat::Utf16ToUtf8(h->Caption) + "\n";
  return utf8;
}

// WordPerfect and Write documents, read in this process.
bool ConvertWordPerfectFile(const std::u16string& file, std::string& utf8) {
  std::u16string text;
  ReadWordPerfectText(file, text);
  utf8 = plat::Utf16ToUtf8(text);
  return true;
}

bool ConvertWriteFile(const std::u16string& file, std::string& utf8) {
  std::u16string text;
  if (!ReadWriteText(file, text)) return false;
  utf8 = plat::Utf16ToUtf8(text);
  return true;
}

// Quattro Pro and Lotus 1-2-3 sheets, read in this process: the sheet text, or with --headers its column headers.
template <void (*Read)(const std::u16string&, std::u16string&, TVQEditorColumnHeaderList*, const TSheetsToTextOptions&)>
bool ConvertSheetFile(const std::u16string& file, std::string& utf8) {
  std::u16string text;
  TVQEditorColumnHeaderList list;
  Read(file, text, &list, {});
  utf8 = gHeaders ? HeaderLines(list) : plat::Utf16ToUtf8(text);
  return true;
}

// A workbook through the spreadsheet converter program: its UTF-16LE text, or with --headers its column headers.
bool ConvertXLSFile(const std::u16string& file, std::string& utf8) {
  TTarvexConverterPipe pipe(kConverterKindXLS);
  TTempFile out, headers;
  if (!pipe.Convert(file, out.Name, headers.Name)) return false;
  if (gHeaders) {
    uint8_t format = 0;
    TVQEditorColumnHeaderList list;
    ReadHeaderFile(headers.Name, format, list);
    utf8 = HeaderLines(list);
    return true;
  }
  const std::string bytes = ReadAll(out.Name);
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
  utf8 = plat::Utf16ToUtf8(text);
  return true;
}

// One format: its name after --as, and how a file of it becomes UTF-8 text (false: not of this format; failures
// raise).
struct TFormat {
  const char* Name;
  bool (*Convert)(const std::u16string& file, std::string& utf8);
};

constexpr TFormat kFormats[] = {
    {"pdf", ConvertPDFFile},
    {"word", ConvertWordFile},
    {"xls", ConvertXLSFile},
    {"wp", ConvertWordPerfectFile},
    {"wri", ConvertWriteFile},
    {"quattro", ConvertSheetFile<ReadQuattroText>},
    {"123", ConvertSheetFile<ReadLotusText>},
};

bool OnlyWhiteSpace(const std::string& text) {
  for (char c : text)
    if (!std::strchr(" \t\r\n\f\v", c)) return false;
  return true;
}

int Usage() {
  std::string names;
  for (const TFormat& f : kFormats) names += std::string(names.empty() ? "" : "|") + f.Name;
  std::fprintf(stderr, "usage: tvconvert --as %s FILE\n", names.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const auto hasHeaders = [](const char* name) {
    return std::strcmp(name, "xls") == 0 || std::strcmp(name, "quattro") == 0 || std::strcmp(name, "123") == 0;
  };
  if (argc == 5 && std::strcmp(argv[3], "--headers") == 0 && hasHeaders(argv[2])) {
    gHeaders = true;
    argv[3] = argv[4];
    argc = 4;
  }
  if (argc != 4 || std::strcmp(argv[1], "--as") != 0) return Usage();
  const TFormat* format = nullptr;
  for (const TFormat& f : kFormats)
    if (std::strcmp(f.Name, argv[2]) == 0) format = &f;
  if (!format) return Usage();
  std::string text;
  try {
    if (!format->Convert(plat::FileNameToUnicode(argv[3]), text) || OnlyWhiteSpace(text)) return 1;
  } catch (const EConvertPassword& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}
