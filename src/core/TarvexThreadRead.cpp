// The worker's reading stage: a file's content into the worker's text buffer.
//
// For now a file is read whole into a memory block buffer in the data format the preferences give it (a
// byte-order mark decides where there is one); an archive handed out as one unit is recorded without being
// opened. Extraction from archives, decompression, conversion of documents, text filters, the binary test and
// the file filter come with the full reading stage.
#include <memory>

#include "core/TarvexCore.h"
#include "core/TarvexThread.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexResults.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/paths.h"
#include "platform/stream.h"
#include "textbuffer/VQEditDataBuffered.h"

bool TTarvexThread::ReadFile() {
  std::unique_ptr<TFileStream> stream;
  try {
    stream = std::make_unique<TFileStream>(ItemPath, TFileStream::fmOpenRead);
  } catch (const Exception& e) {
    RecordFileError(tveFileOpen, e.Message());
    return false;
  }
  TVQEditDataFormat format = DefaultDataFormat;
  if (HasSearchPrefs()) {
    bool ascii = false, unicode = false, binary = false, html = false, xml = false;
    format = SearchPrefs().ReadFormatOf(ItemPath, plat::ExtractFileName(ItemPath), ascii, unicode, binary, html, xml);
  }
  try {
    auto buffer = std::make_unique<TVQEditorDataBuffered>();
    buffer->LoadFromStream(*stream, format);
    DataFormat = buffer->DataFormat;
    Data = std::move(buffer);
  } catch (const EStreamError& e) {
    RecordFileError(tveFileRead, e.Message());
    return false;
  }
  return true;
}

void TTarvexThread::ProcessArchive(TFSArchive& Archive) {
  // Until archives are read, one as a whole is listed as searched without matches.
  ReportedBytes = 0;
  AccountedMemory = 0;
  if (!Shared([&] { Source = Results->CreateArchiveSource(&Archive); })) return;
  FinishFile();
}

void TTarvexThread::ReleaseFile() { Data.reset(); }
