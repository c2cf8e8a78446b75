// tvconvert: converts documents to text through the converter the search workers use and writes the text to
// standard output as UTF-8, so the conversion routes and the conversion cache can be tried and tested from
// outside.
//
//   tvconvert [--as FORMAT] [--headers] FILE
//   tvconvert --cache [--as FORMAT] [--stall MS [--release FILE]] FILE...
//   tvconvert --cache-index
//
// Without --as the format comes from the conversion masks of the settings (their defaults where the settings
// file says nothing): "*.pdf" is pdf, "*.doc" word, and so on. --headers prints the column headers of a
// spreadsheet instead of its text (position TAB caption per line). The converter programs, and the conversion
// manager, are looked for beside this tool.
//
// --cache converts each FILE through the conversion manager's client (starting the manager when none runs) and
// tells on standard error, per file, "FILE: busy N answer A": how many "busy" answers its queries got and the
// last other answer (negative: converted now into that slot; positive: read from the cache). --stall makes the
// first conversion wait MS milliseconds before it starts (a slow document, for tests); with --release the wait
// also ends once FILE exists. --cache-index prints the
// manager's index file, one item per line: LIST ID STATUS SIZE PATH (LIST is "convert" or "ifilter").
//
// Exit codes: 0 text written; 1 the file gave no text (no conversion format, not a document of that format, or
// nothing but white space: which of them, standard error says); 2 an error (its message on standard error); 3 the
// document is password-protected (the message on standard error). With several files: the highest of their codes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "convert/TarvexConvertClient.h"
#include "convert/TarvexConvertCore.h"
#include "convert/TarvexConvertPrefs.h"
#include "managers/ConversionCacheIndex.h"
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
  std::fprintf(stderr,
               "usage: tvconvert [--as %s] [--headers] FILE\n"
               "       tvconvert --cache [--as FORMAT] [--stall MS [--release FILE]] FILE...\n"
               "       tvconvert --cache-index\n",
               names.c_str());
  return 2;
}

// Converts one file and writes its text (or its headers); the exit code.
int ConvertOne(TTarvexConverter& converter, TTarvexConvertPrefs& prefs, const char* file, const char* asName,
               bool headers) {
  const std::u16string path = plat::FileNameToUnicode(file);
  TConvertFileFormat format = cffNone;
  std::string text;
  try {
    if (asName) {
      for (int f = cffPDF; f < kConvertFileFormatCount; ++f)
        if (ConvertFileFormatWords[f] == asName) format = static_cast<TConvertFileFormat>(f);
      if (format == cffNone) return Usage();
    } else {
      format = prefs.ConvertFormatOf(path, plat::ExtractFileName(path), afNone);
      if (format == cffNone) {
        std::fprintf(stderr, "%s: no converter reads this file: its name matches none of the conversion masks\n", file);
        return 1;
      }
    }
    TVQEditorColumnHeaderList list;
    TVQEditorDataPtr data = converter.ConvertFile(path, path, headers ? &list : nullptr, format);
    if (!data) {
      std::fprintf(stderr, "%s: not a document of the format \"%s\": its converter reads no text from it\n", file,
                   std::string(ConvertFileFormatWords[format]).c_str());
      return 1;
    }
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
  if (!headers && OnlyWhiteSpace(text)) {
    // A scanned document (pages of images) converts without a fault and without a word.
    std::fprintf(stderr, "%s: the document holds no text, only white space (pages of images, or empty)\n", file);
    return 1;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

int PrintIndex(const TTarvexConvertPrefs& prefs) {
  TCacheIndex index;
  std::u16string error;
  if (!ReadCacheIndexFile(prefs.ConvertCacheFolder + kCacheIndexFileName, index, error)) {
    std::fprintf(stderr, "%s\n", plat::Utf16ToUtf8(error).c_str());
    return 2;
  }
  const char* lists[2] = {"convert", "ifilter"};
  for (int l = 0; l < 2; ++l)
    for (const TCacheIndexItem& item : index.Lists[l])
      std::printf("%s %d %d %lld %s\n", lists[l], item.Id, item.Status, static_cast<long long>(item.Size),
                  plat::Utf16ToUtf8(item.Name).c_str());
  return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* asName = nullptr;
  std::vector<const char*> files;
  bool headers = false;
  bool cache = false;
  bool index = false;
  long stallMs = 0;
  const char* releaseFile = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--as") == 0 && i + 1 < argc)
      asName = argv[++i];
    else if (std::strcmp(argv[i], "--headers") == 0)
      headers = true;
    else if (std::strcmp(argv[i], "--cache") == 0)
      cache = true;
    else if (std::strcmp(argv[i], "--cache-index") == 0)
      index = true;
    else if (std::strcmp(argv[i], "--stall") == 0 && i + 1 < argc)
      stallMs = std::strtol(argv[++i], nullptr, 10);
    else if (std::strcmp(argv[i], "--release") == 0 && i + 1 < argc)
      releaseFile = argv[++i];
    else if (argv[i][0] != '-' && (cache || files.empty()))
      files.push_back(argv[i]);
    else
      return Usage();
  }
  if (index ? (cache || !files.empty()) : files.empty()) return Usage();

  TTarvexConvertPrefs prefs;
  TSearchPrefsScope scope(prefs);
  try {
    prefs.LoadDefaults();
    if (!asName || cache || index) {
      prefs.Load();
      prefs.CloseIniFile(false);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  if (index) return PrintIndex(prefs);
  if (!cache) {
    TTarvexConverter converter;
    return ConvertOne(converter, prefs, files[0], asName, headers);
  }

  // The stall is taken at the first abort test, which the converters make before their long steps.
  bool stalled = stallMs <= 0;
  TTarvexConvertClient client([&] {
    if (!stalled) {
      stalled = true;
      // Tests wait for this line: from here on the file's slot is held until the stall ends.
      std::fprintf(stderr, "stalling\n");
      // With a release file the stall ends as soon as the test creates it, so a test that must act during the
      // stall does not race a fixed time on a loaded machine; MS stays the bound.
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(stallMs);
      while (std::chrono::steady_clock::now() < end && !(releaseFile && std::filesystem::exists(releaseFile)))
        std::this_thread::sleep_for(std::chrono::milliseconds(releaseFile ? 10 : stallMs));
    }
    return false;
  });
  int status = 0;
  for (const char* file : files) {
    const int busyBefore = client.BusyAnswers();
    status = std::max(status, ConvertOne(client, prefs, file, asName, headers));
    std::fprintf(stderr, "%s: busy %d answer %d\n", file, client.BusyAnswers() - busyBefore, client.LastAnswer());
  }
  return status;
}
