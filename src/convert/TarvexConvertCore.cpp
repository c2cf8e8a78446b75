// The converter's dispatch, its route through the converter programs and the in-process routes (see
// TarvexConvertCore.h).
#include "convert/TarvexConvertCore.h"

#include "convert/IFilterRegistry.h"
#include "convert/MSWPD.h"
#include "convert/MSWRI.h"
#include "convert/MSWord.h"
#include "convert/SheetsToText.h"
#include "convert/TarvexConvertDisk.h"
#include "convert/TarvexConvertPipeCommon.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/scopeguard.h"
#include "platform/stream.h"
#include "platform/tempfiles.h"
#include "textbuffer/VQEditDataBigBuffer.h"

namespace {

// The data format of a PDF's text.
constexpr TVQEditDataFormat kPDFTextFormat = dfUtf8;

bool IsSpreadsheetFormat(TConvertFileFormat Format) { return Format == cffXLS || Format == cffXLSX; }

}  // namespace

// The callback moves into the converter and is then handed on to each program client and to the
// sheet readers, so one abort test governs every route that can ask it.
TTarvexConverter::TTarvexConverter(TConverterAbortTest AbortCallback) : abortCallback_(std::move(AbortCallback)) {}

// The clients go before the files, because a program that still runs may have the text or header
// file as its output.
TTarvexConverter::~TTarvexConverter() {
  // The programs see their channel close and end by themselves.
  spreadsheetConverter_.reset();
  pdfConverter_.reset();
  DeleteTempFiles(true);
}

// Forgetting a name is what makes ConvertByProcess create a new file next time. With Header false
// the header file and its name stay in use for the next spreadsheet.
void TTarvexConverter::DeleteTempFiles(bool Header) {
  // Only the name is unlinked: a link put in its place goes, never what it points to, and a folder stays.
  if (!tempTextFile_.empty()) plat::RemoveFile(tempTextFile_);
  tempTextFile_.clear();
  if (Header) {
    if (!tempHeaderFile_.empty()) plat::RemoveFile(tempHeaderFile_);
    tempHeaderFile_.clear();
  }
}

// An empty callback counts as no wish to stop. The Word, Write and WordPerfect readers take no
// abort test, so those routes call this once, after reading and before the text is delivered.
void TTarvexConverter::CheckAbort() const {
  if (abortCallback_ && abortCallback_()) throw EAbort();
}

TVQEditorDataPtr TTarvexConverter::ConvertFile(const std::u16string&, const std::u16string& DiskFile,
                                               TVQEditorColumnHeaderList* Headers, TConvertFileFormat Format) {
  // A null target_ is what sends the text into result_, both in Deliver and in ConvertByProcess.
  // Clearing result_ as well keeps a buffer left by an earlier call that threw from being handed
  // out now.
  target_ = nullptr;
  result_.reset();
  if (!Dispatch(DiskFile, Headers, Format)) result_.reset();
  // The move empties the member, so the converter keeps no hold on the buffer it gives away.
  return std::move(result_);
}

bool TTarvexConverter::ConvertInto(const std::u16string&, const std::u16string& DiskFile,
                                   TVQEditorColumnHeaderList* Headers, TVQEditorFile& Target,
                                   TConvertFileFormat Format) {
  target_ = &Target;
  // Runs on a normal return and on an exception alike, so the borrowed pointer never outlives the
  // call that lent it.
  const plat::TScopeExit forget([this] { target_ = nullptr; });
  return Dispatch(DiskFile, Headers, Format);
}

bool TTarvexConverter::Dispatch(const std::u16string& DiskFile, TVQEditorColumnHeaderList* Headers,
                                TConvertFileFormat Format) {
  switch (Format) {
    case cffPDF:
    case cffXLS:
    case cffXLSX: return ConvertByProcess(DiskFile, Format, Headers);
    case cffWord: return ConvertWord(DiskFile);
    case cffWRI: return ConvertWrite(DiskFile);
    case cffWP: return ConvertWordPerfect(DiskFile);
    case cffQuattro: return ConvertQuattro(DiskFile, Headers);
    case cffLotus123: return ConvertLotus(DiskFile, Headers);
    case cffNone: break;
  }
  // Reached by cffNone and by a value without a case; the caller sees no result rather than an
  // error.
  return false;
}

// Success does not depend on the length: an empty text is still delivered and still counts as
// converted.
bool TTarvexConverter::Deliver(std::u16string&& Text) {
  if (target_)
    target_->LoadFromText(Text);
  else
    result_ = TVQEditorDataBigBuffer::CreateFromText(Text);
  return true;
}

// --- Through a converter program ---

TTarvexConverterPipe& TTarvexConverter::Pipe(std::unique_ptr<TTarvexConverterPipe>& Slot, const char16_t* Kind,
                                             int32_t Timeout) {
  // The abort test, folder and budgets are passed on only when the client is made. Changing
  // ProgramFolder or Budgets afterwards has no effect on a slot that is already filled.
  if (!Slot) {
    Slot = std::make_unique<TTarvexConverterPipe>(Kind, abortCallback_, Timeout);
    Slot->ProgramFolder = ProgramFolder;
    Slot->Budgets = Budgets;
  }
  return *Slot;
}

bool TTarvexConverter::RunConverterProcess(const std::u16string& DiskFile, TConvertFileFormat Format) {
  // Each kind has its own slot and timeout, so a PDF between two spreadsheets does not replace the
  // spreadsheet client. Both write to the same text file; only the spreadsheet call hands over the
  // header file.
  if (Format == cffPDF)
    return Pipe(pdfConverter_, kConverterKindPDF, kConverterTimeoutPDF).Convert(DiskFile, tempTextFile_, u"");
  return Pipe(spreadsheetConverter_, kConverterKindXLS, kConverterTimeoutXLS)
      .Convert(DiskFile, tempTextFile_, tempHeaderFile_);
}

// Makes sure the output files exist, has the program fill them, works out the text's data format
// and then loads the text into target_ or a new buffer. The format has to be settled before
// loading, since both ways of loading need it to decode the bytes.
bool TTarvexConverter::ConvertByProcess(const std::u16string& DiskFile, TConvertFileFormat Format,
                                        TVQEditorColumnHeaderList* Headers) {
  const bool spreadsheet = IsSpreadsheetFormat(Format);
  // A name kept from an earlier conversion is used again, so a run of files needs one text file
  // and at most one header file.
  if (tempTextFile_.empty()) tempTextFile_ = plat::CreateTempFileName(kTempPrefixConverter);
  if (spreadsheet && tempHeaderFile_.empty()) tempHeaderFile_ = plat::CreateTempFileName(kTempPrefixConverter);
  // A failure leaves no file behind that a later conversion could mistake for its own; fresh ones come next time.
  const plat::TScopeFailure cleanUp([&] { DeleteTempFiles(spreadsheet); });
  if (!RunConverterProcess(DiskFile, Format)) return false;
  uint8_t format = kPDFTextFormat;
  if (spreadsheet) {
    // Set before the header file is looked at, so a caller that passes no Headers gets the default
    // format without the file being read.
    format = kHeaderFileDefaultFormat;
    if (Headers) ReadHeaderFile(tempHeaderFile_, format, *Headers);
    // A damaged header file must not name a format the buffers do not know.
    if (!IsNamedDataFormat(format)) format = kHeaderFileDefaultFormat;
  }
  if (target_) {
    target_->OpenFileAs(tempTextFile_, false, false, false, format);
    // Opening gave the target the temporary path as its name. It is cleared because ConvertInto
    // promises an unnamed text, and that path belongs to the converter, which deletes it later.
    target_->FileName.clear();
  } else {
    TFileStream text(tempTextFile_, TFileStream::fmOpenRead);
    result_ = TVQEditorDataBigBuffer::CreateFromStream(text, text.Size(), format, false);
  }
  return true;
}

// --- In this process ---

bool TTarvexConverter::ConvertWord(const std::u16string& DiskFile) {
  std::u16string text;
  // False means the file is not a document this reader takes; text is then dropped and nothing is
  // delivered.
  if (!ReadWordDocumentText(DiskFile, text)) return false;
  CheckAbort();
  return Deliver(std::move(text));
}

bool TTarvexConverter::ConvertWrite(const std::u16string& DiskFile) {
  std::u16string text;
  if (!ReadWriteText(DiskFile, text)) return false;
  CheckAbort();
  return Deliver(std::move(text));
}

bool TTarvexConverter::ConvertWordPerfect(const std::u16string& DiskFile) {
  std::u16string text;
  // This reader reports no refusal, so whenever it returns, the text is delivered, even an empty
  // one.
  ReadWordPerfectText(DiskFile, text);
  CheckAbort();
  return Deliver(std::move(text));
}

namespace {

// The sheet routes share their options; the layout's own abort becomes the converter's.
template <class Read>
void ReadSheets(const TConverterAbortTest& Abort, Read&& Reader) {
  // The abort test goes down into the layout, so a large sheet can stop midway. That is why the
  // two sheet routes do not call CheckAbort themselves.
  TSheetsToTextOptions options;
  options.AbortCallback = Abort;
  try {
    Reader(options);
  } catch (const ESheetsToTextAborted&) {
    // Translated here so that callers need to know only one abort exception for all routes.
    throw EAbort();
  }
}

}  // namespace

bool TTarvexConverter::ConvertQuattro(const std::u16string& DiskFile, TVQEditorColumnHeaderList* Headers) {
  std::u16string text;
  ReadSheets(abortCallback_, [&](const TSheetsToTextOptions& o) { ReadQuattroText(DiskFile, text, Headers, o); });
  return Deliver(std::move(text));
}

bool TTarvexConverter::ConvertLotus(const std::u16string& DiskFile, TVQEditorColumnHeaderList* Headers) {
  std::u16string text;
  ReadSheets(abortCallback_, [&](const TSheetsToTextOptions& o) { ReadLotusText(DiskFile, text, Headers, o); });
  return Deliver(std::move(text));
}

// --- Text filters ---

int TTarvexConverter::IFilterFor(const std::u16string& ItemPath, const std::u16string& FileName) {
  // Rewrites each "::" as one slash: "a.zip::docs::b.doc" becomes "a.zip/docs/b.doc". The extra
  // step of i skips the second colon; a single colon is copied as it is.
  std::u16string path;
  for (size_t i = 0; i < ItemPath.size(); ++i) {
    if (ItemPath.compare(i, 2, u"::") == 0) {
      path += u'/';
      ++i;
    } else {
      path += ItemPath[i];
    }
  }
  if (!HasSearchPrefs() || !SearchPrefs().IFilterAllowed(path, FileName)) return -1;
  const std::u16string ext = plat::ExtractFileExt(FileName);
  // An empty extension or a lone dot has nothing to look up.
  if (ext.size() <= 1) return -1;
  // The registry is asked without the dot and in lower case: ".DOC" is looked up as "doc".
  return IFilterIndexOf(plat::LowerCaseAscii(std::u16string_view(ext).substr(1)));
}

TVQEditorDataPtr TTarvexConverter::ReadWithIFilter(const std::u16string&, const std::u16string& ItemPath,
                                                   const std::u16string& DiskFile, const std::u16string& FileName) {
  // ItemPath and FileName only decide whether a filter applies; the text itself is read from
  // DiskFile. A null result means that no filter was admitted or registered.
  const int index = IFilterFor(ItemPath, FileName);
  if (index < 0) return nullptr;
  try {
    return ReadIFilterText(index, DiskFile, u"", abortCallback_);
  } catch (const EIFilterPassword&) {
    throw EConvertPassword();
  }
}
