// The converter: turns one document into text for a search worker or the editor.
//
// TTarvexConverter chooses by the document format how a file is read:
//
//   cffPDF, cffXLS, cffXLSX   ConvertByProcess: the PDF or the spreadsheet converter program (TarvexConverterPipe.h)
//   cffWord                   ConvertWord: only a compound file is read
//   cffWRI                    ConvertWrite: only a file with the Write signature is read
//   cffWP                     ConvertWordPerfect
//   cffQuattro, cffLotus123   ConvertQuattro, ConvertLotus: the sheets as tab-separated text, with column headers
//   cffNone and anything else nothing
//
// The in-process routes deliver UTF-16LE (data format 6); a PDF's text is UTF-8 (1); a spreadsheet's text comes
// in the data format the header file names (6 without headers). A file that turns out not to be of the expected
// kind gives no result and no error. Every route raises EConvertPassword for a protected document, EAbort when
// the abort test asks to stop, and the readers' and converters' errors as they raise them.
//
// The converter programs are started on first need and kept for later files; so are the two temporary files
// ("tvc" plus a random part, in the private temporary folder) that a converter program writes the text and the
// column headers into. A failed conversion through a program deletes them, and the next one makes fresh ones.
// Destroying the converter ends the programs and deletes the files. Deleting only ever unlinks the name we made:
// whatever else stands there by then (a link, a folder) is not followed and not emptied.
//
// A converter belongs to one thread. InstallConverterFactory makes EnsureConverter (core/TarvexConverterSeam.h)
// hand the workers this converter.
#pragma once

#include <memory>
#include <string>

#include "convert/TarvexConverterPipe.h"
#include "core/TarvexConverterSeam.h"
#include "primitives/VQEditColumnHeaders.h"
#include "textbuffer/VQEditFile.h"

// The prefix of the converter's temporary files.
inline constexpr char16_t kTempPrefixConverter[] = u"tvc";

class TTarvexConverter : public ITarvexConverter {
 public:
  // No converter program starts and no temporary file is made here.
  explicit TTarvexConverter(TConverterAbortTest AbortCallback = {});
  ~TTarvexConverter() override;

  TVQEditorDataPtr ConvertFile(const std::u16string& Key, const std::u16string& DiskFile,
                               TVQEditorColumnHeaderList* Headers, TConvertFileFormat Format) override;
  // Fills Target (a new unnamed text) instead of making a buffer; true when it did.
  virtual bool ConvertInto(const std::u16string& Key, const std::u16string& DiskFile,
                           TVQEditorColumnHeaderList* Headers, TVQEditorFile& Target, TConvertFileFormat Format);
  // "::" in ItemPath stands for a step into an archive; the text-filter masks see it as a folder step.
  TVQEditorDataPtr ReadWithIFilter(const std::u16string& Key, const std::u16string& ItemPath,
                                   const std::u16string& DiskFile, const std::u16string& FileName) override;

  // Where the converter programs lie (empty: the running program's folder) and their budgets; read when a
  // converter program is first needed.
  std::u16string ProgramFolder;
  TConverterBudgets Budgets;

  // The temporary files in use (empty until first needed), and the converter programs' clients (null until
  // first needed).
  const std::u16string& TempTextFile() const { return tempTextFile_; }
  const std::u16string& TempHeaderFile() const { return tempHeaderFile_; }
  const TTarvexConverterPipe* PDFConverter() const { return pdfConverter_.get(); }
  const TTarvexConverterPipe* SpreadsheetConverter() const { return spreadsheetConverter_.get(); }

 protected:
  // The registered text filter for FileName when the text-filter masks admit ItemPath and FileName; -1 otherwise.
  static int IFilterFor(const std::u16string& ItemPath, const std::u16string& FileName);
  // Fills Target when set, else result_; false when the file gave nothing.
  bool Dispatch(const std::u16string& DiskFile, TVQEditorColumnHeaderList* Headers, TConvertFileFormat Format);

 private:
  bool ConvertByProcess(const std::u16string& DiskFile, TConvertFileFormat Format, TVQEditorColumnHeaderList* Headers);
  bool RunConverterProcess(const std::u16string& DiskFile, TConvertFileFormat Format);
  bool ConvertWord(const std::u16string& DiskFile);
  bool ConvertWrite(const std::u16string& DiskFile);
  bool ConvertWordPerfect(const std::u16string& DiskFile);
  bool ConvertQuattro(const std::u16string& DiskFile, TVQEditorColumnHeaderList* Headers);
  bool ConvertLotus(const std::u16string& DiskFile, TVQEditorColumnHeaderList* Headers);
  // Hands a finished UTF-16 text to Target or to a new buffer.
  bool Deliver(std::u16string&& Text);
  void CheckAbort() const;
  // Unlinks the temporary files (the header file only with Header) and forgets their names.
  void DeleteTempFiles(bool Header);
  TTarvexConverterPipe& Pipe(std::unique_ptr<TTarvexConverterPipe>& Slot, const char16_t* Kind, int32_t Timeout);

  std::unique_ptr<TTarvexConverterPipe> spreadsheetConverter_;
  std::unique_ptr<TTarvexConverterPipe> pdfConverter_;
  TVQEditorFile* target_ = nullptr;  // borrowed during ConvertInto
  TVQEditorDataPtr result_;          // what ConvertFile hands out
  TConverterAbortTest abortCallback_;
  std::u16string tempTextFile_;
  std::u16string tempHeaderFile_;
};

// Makes EnsureConverter give every worker a converter: the conversion manager's client (TarvexConvertClient.h)
// while the cache is on, else a TTarvexConverter. Start tells the client where the manager program lies and which
// runtime folder it uses.
struct TManagerStartOptions;
void InstallConverterFactory();
void InstallConverterFactory(const TManagerStartOptions& Start);
