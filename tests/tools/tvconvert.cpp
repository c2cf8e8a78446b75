// tvconvert: converts one document to text through the converter the search workers use and writes the text to
// standard output as UTF-8, so the conversion routes can be tried and tested from outside.
//
//   tvconvert [--as FORMAT] [--headers] FILE
//
// Without --as the format comes from the conversion masks of the settings (their defaults where the settings
// file says nothing): "*.pdf" is pdf, "*.doc" word, and so on. --headers prints the column headers of a
// spreadsheet instead of its text (position TAB caption per line). The converter programs are looked for beside
// this tool.
//
// Exit codes: 0 text written; 1 the file gave no text (no conversion format, not a document of that format, or
// nothing but white space); 2 an error (its message on standard error); 3 the document is password-protected
// (the message on standard error).
#include <cstdio>
#include <cstring>
#include <string>

#include "convert/TarvexConvertCore.h"
#include "convert/TarvexConvertPrefs.h"
#include "platform/paths.h"
#include "platform/strings.h"

namespace {

bool OnlyWhiteSpace(const std::string& text) {
  for (char c : text)
    if (!std::strchr(" \t\r\n\f\v", c)) return false;
  return true;
}

int Usage() {
  std::string names;
  // The names after --as are the settings file's words for the formats.
  for (int f = cffPDF; f < kConvertFileFormatCount; ++f)
    names += std::string(names.empty() ? "" : "|") + std::string(ConvertFileFormatWords[f]);
  std::fprintf(stderr, "usage: tvconvert [--as %s] [--headers] FILE\n", names.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* asName = nullptr;
  const char* file = nullptr;
  bool headers = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--as") == 0 && i + 1 < argc)
      asName = argv[++i];
    else if (std::strcmp(argv[i], "--headers") == 0)
      headers = true;
    else if (!file && argv[i][0] != '-')
      file = argv[i];
    else
      return Usage();
  }
  if (!file) return Usage();
  const std::u16string path = plat::FileNameToUnicode(file);

  TTarvexConvertPrefs prefs;
  TSearchPrefsScope scope(prefs);
  TConvertFileFormat format = cffNone;
  std::string text;
  try {
    prefs.LoadDefaults();
    if (asName) {
      for (int f = cffPDF; f < kConvertFileFormatCount; ++f)
        if (ConvertFileFormatWords[f] == asName) format = static_cast<TConvertFileFormat>(f);
      if (format == cffNone) return Usage();
    } else {
      prefs.Load();
      prefs.CloseIniFile(false);
      format = prefs.ConvertFormatOf(path, plat::ExtractFileName(path), afNone);
      if (format == cffNone) return 1;
    }
    TTarvexConverter converter;
    TVQEditorColumnHeaderList list;
    TVQEditorDataPtr data = converter.ConvertFile(path, path, headers ? &list : nullptr, format);
    if (!data) return 1;
    if (headers) {
      for (const auto& h : list) text += std::to_string(h->Col) + "\t" + plat::Utf16ToUtf8(h->Caption) + "\n";
    } else {
      std::u16string utf16;
      data->GetText(utf16);
      text = plat::Utf16ToUtf8(utf16);
    }
  } catch (const EConvertPassword& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  if (!headers && OnlyWhiteSpace(text)) return 1;
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}
