// What a search worker sees of document conversion: an abstract converter, the exceptions conversion raises,
// and EnsureConverter, which gives each worker its converter.
//
// The converters themselves live in the conversion layer above the search core. The programs install a factory
// at start-up (SetConverterFactory) that makes the conversion layer's converter; until one is installed,
// EnsureConverter leaves the worker without a converter and every document is read as it is. A converter is
// used by one thread, the worker that owns it; EnsureConverter replaces it when the conversion-cache setting of
// the preferences changed since it was made.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "model/TarvexSearchPrefs.h"
#include "platform/exceptions.h"
#include "primitives/VQEditColumnHeaders.h"
#include "textbuffer/IVQLinearEditor.h"

inline constexpr char16_t kConvertPasswordMessage[] =
    u"This file is password-protected.  Tarvex cannot read password-protected documents";

// The document is password-protected. The worker reports the file as such or, when the preferences say so for
// its format, searches it as binary data.
class EConvertPassword : public Exception {
 public:
  EConvertPassword() : Exception(kConvertPasswordMessage) {}
  using Exception::Exception;
};

// Another instance is converting the same file.
class EConvertBusy : public Exception {
 public:
  using Exception::Exception;
};

// The silent abort: the user asked to stop. Callers report it as stopped by the user, never as a file's error.
class EAbort : public Exception {
 public:
  EAbort() : Exception(u"Operation aborted") {}
};

// Polled by a converter before long steps; true asks it to stop (it raises EAbort).
using TConverterAbortTest = std::function<bool()>;

class ITarvexConverter {
 public:
  ITarvexConverter() = default;
  virtual ~ITarvexConverter() = default;
  ITarvexConverter(const ITarvexConverter&) = delete;
  ITarvexConverter& operator=(const ITarvexConverter&) = delete;

  // The text of the document DiskFile (the file on disk to read: for an archive member its extracted copy) read
  // as Format, or null when the format is cffNone or the file is not a document of that format. Key names the
  // file for a conversion cache (the path, for an archive member "archive::member"). Headers, when given,
  // receives the column headers of a spreadsheet. Raises EConvertPassword, EConvertBusy, EAbort and the
  // converters' own errors with their messages.
  virtual TVQEditorDataPtr ConvertFile(const std::u16string& Key, const std::u16string& DiskFile,
                                       TVQEditorColumnHeaderList* Headers, TConvertFileFormat Format) = 0;
  // The text that the text filter registered for FileName's extension gives of DiskFile, when the text-filter
  // masks admit ItemPath (archive notation allowed) and FileName; null otherwise. Raises EConvertPassword for a
  // protected file, EAbort, and the reader's errors.
  virtual TVQEditorDataPtr ReadWithIFilter(const std::u16string& Key, const std::u16string& ItemPath,
                                           const std::u16string& DiskFile, const std::u16string& FileName) = 0;
};

// Makes a converter: a client of the conversion cache when UseCache, else a converter working in this process.
// Null: no conversion available.
using TConverterFactory =
    std::function<std::unique_ptr<ITarvexConverter>(bool UseCache, TConverterAbortTest AbortTest)>;

// The process-wide factory; empty until a program installs one.
inline TConverterFactory& ConverterFactorySlot() {
  static TConverterFactory factory;
  return factory;
}

// Installs the factory EnsureConverter uses (empty: none) and returns the previous one. Called by the programs at
// start-up before any worker runs, and by tests.
inline TConverterFactory SetConverterFactory(TConverterFactory Factory) {
  TConverterFactory previous = std::move(ConverterFactorySlot());
  ConverterFactorySlot() = std::move(Factory);
  return previous;
}

// Makes sure Converter suits the preferences: when it was made for the other cache setting (MadeWithCache tells
// which) it is freed; then, when none is left, a new one is made through the factory and MadeWithCache records
// the setting. Returns the converter, or null when no factory is installed or it made none.
inline ITarvexConverter* EnsureConverter(std::unique_ptr<ITarvexConverter>& Converter, bool& MadeWithCache,
                                         const TConverterAbortTest& AbortTest) {
  const bool useCache = SearchPrefs().UsesCache();
  if (Converter && MadeWithCache != useCache) Converter.reset();
  if (!Converter) {
    const TConverterFactory& factory = ConverterFactorySlot();
    if (factory) Converter = factory(useCache, AbortTest);
    MadeWithCache = useCache;
  }
  return Converter.get();
}
