// The worker's reading stage: one file's content into the worker's text buffer, or the decision that the file
// is skipped.
//
// In order: the path placeholders are set for the file; a file inside an archive takes what the archive's pass read
// for it, in memory or in a file, or is extracted (the archive was opened by ProcessArchive,
// TarvexThreadArchive.cpp); a gz or bz2 file is unpacked into a "tvc" temporary
// file; a document is converted through the converter seam or read by a text filter, or searched as binary
// data, or skipped, as its format's mode says; otherwise the file is opened as it is and loaded into a memory
// buffer (up to MemoryBufferLimit) or a forward reader, either of them in the worker's load array (kept from one
// file to the next: its pages are in place already; a file beyond it is read through the forward reader when every
// matcher searches a window as fast as memory, else whole under the workers' read budget; a mapped one is measured
// again after the search: a file another program shortened meanwhile gets a read error); then the data format settles
// (XML and HTML declarations, then binary, Unicode and ASCII detection) and the file filter decides whether the file is
// searched at all. Every temporary file is deleted when the file is released, also after failures.
//
// ReadFile returns false when the file goes no further: its record then carries an error, a skip or the
// filtered mark, and is handed to the results as it is.
#include <memory>

#include "core/TarvexCore.h"
#include "core/TarvexMatcher.h"
#include "core/TarvexReadBudget.h"
#include "core/TarvexThread.h"
#include "model/TarvexArchive.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexDocumentSignatures.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexFileControl.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexResults.h"
#include "model/TarvexSearchPrefs.h"
#include "pattern/VQHTMLEncodingDetector.h"
#include "platform/archive.h"
#include "platform/contenthash.h"
#include "platform/fileops.h"
#include "platform/openread.h"
#include "platform/paths.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "platform/tempfiles.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataStreamIO.h"
#include "textbuffer/VQEditDataStreamReader.h"
#include "textbuffer/VQXMLread.h"

namespace {

bool IsDocumentKind(TArchiveKind Kind) { return Kind == akZipDocument || Kind == akHelpFile; }

// The folder part and the name of a path ("/a/b.zip::c/d.txt" gives "/a/b.zip::c" and "d.txt").
void SplitItemPath(const std::u16string& Path, std::u16string& Folder, std::u16string& Name) {
  const size_t slash = Path.find_last_of(u"/:");
  if (slash == std::u16string::npos) {
    Folder.clear();
    Name = Path;
    return;
  }
  Name = Path.substr(slash + 1);
  size_t cut = slash;
  if (Path[slash] == u':' && cut > 0 && Path[cut - 1] == u':') --cut;
  Folder = Path.substr(0, cut);
}

// Archive levels written as folder levels: "::" becomes "/".
std::u16string WithoutArchiveLevels(std::u16string Path) {
  for (size_t at = Path.find(u"::"); at != std::u16string::npos; at = Path.find(u"::", at + 1))
    Path.replace(at, 2, u"/");
  return Path;
}

std::u16string LowerExtension(const std::u16string& Name) {
  const size_t dot = Name.rfind(u'.');
  if (dot == std::u16string::npos) return {};
  return plat::LowerCaseAscii(std::u16string_view(Name).substr(dot + 1));
}

}  // namespace

const std::u16string& TTarvexThread::DiskFile() {
  if (!DecompressedFile.empty()) return DecompressedFile;
  if (ExtractedInMemory && ExtractedFile.empty()) {
    ExtractedFile = plat::CreateTempFileName(plat::kTempPrefixArchive);
    TFileStream out(ExtractedFile, TFileStream::fmOpenReadWrite);
    if (ExtractedSize > 0) out.WriteBuffer(ExtractedBytes.get(), ExtractedSize);
  }
  if (!ExtractedFile.empty()) return ExtractedFile;
  return ItemPath;
}

void TTarvexThread::RefreshPathPlaceholders() {
  TTarvexPathExtracter* Extracter = Clones->PathExtracter.get();
  if (!Extracter) return;
  Extracter->SetPath(WithoutArchiveLevels(ItemPath));
  if (IsBinarySearchType(Action->SearchType))
    Extracter->UpdatePlaceholdersAnsi();
  else
    Extracter->UpdatePlaceholders();
  for (auto& M : Clones->Matchers)
    if (M) M->RebuildPlaceholderTexts();
}

// What ReadFile learns about the current file, handed from one of its steps to the next.
struct TTarvexThread::TReadPlan {
  bool ReplaceOrDelete = false;
  bool Hex = false;
  bool Sectioned = false;
  TArchiveFormat Compressed = afNone;
  bool Document = false;
  std::u16string Folder, Name;
  bool FromConverter = false;
  bool Eligible = false;  // a text filter may give the text
  // What the read rule of the file's folder and name asks to detect, and the format it gives.
  bool DetectASCII = false, DetectUnicode = false, DetectBinary = false, DetectHTML = false, DetectXML = false;
  TVQEditDataFormat RuleFormat = dfBytes;
};

bool TTarvexThread::ReadFile() {
  TFSFile* File = Source->FileItem;
  const TTarvexAction& A = *Action;
  TReadPlan P;
  P.ReplaceOrDelete = A.ActionType == atReplace || A.ActionType == atDelete;
  P.Hex = IsBinarySearchType(A.SearchType);
  P.Sectioned = A.IsSectioning();
  P.Compressed = File ? File->Compressed : afNone;
  FileArchiveFormat = P.Compressed;
  const TArchiveKind kind = ArchiveKindOf(P.Compressed);
  P.Document = IsDocumentKind(kind);
  if (const auto* Sel = File ? dynamic_cast<const TTarvexFileSelection*>(File->Selection) : nullptr)
    SearchBinary = Sel->Binary;

  RefreshPathPlaceholders();
  if (OpenArchive && File && ArchiveRoot && !ExtractArchiveItem(*File)) return false;
  if (kind == akCompressedFile && !DecompressItem(P.Compressed)) return false;
  SplitItemPath(ItemPath, P.Folder, P.Name);
  if (!P.Hex && !ConvertDocument(P)) return false;
  if (!Data && !ReadByFilterFirst(P)) return false;
  if (!Data && !OpenAndLoad(P)) return false;
  if (Data && (Data->Size > 0 || !P.Sectioned) && !SettleReadFormat(P)) return false;
  if (Source->SkippedBinary) return false;
  // File placeholders, and the filter's named groups for the parts searched later.
  RefreshFilePlaceholders();
  if (FilterMatcher() && FileFilter()) return false;
  if (Action->FileFilter.FilterType != ftNone) SaveNamedGroups(FilterMatcher());
  return true;
}

// An archive item: what the archive's pass read for it, or its extracted copy.
bool TTarvexThread::ExtractArchiveItem(TFSFile& File) {
  if (HandedEntry) {
    ExtractedFile = std::move(HandedEntry->File);
    HandedEntry->File.clear();
    if (ExtractedFile.empty()) {
      ExtractedBytes = std::move(HandedEntry->Bytes);
      ExtractedSize = HandedEntry->Size;
      ExtractedInMemory = true;
    }
    HandedEntry = nullptr;
    return true;
  }
  try {
    const int index = OpenArchive->IndexOfItem(File.GetRelativePath(ArchiveRoot, false));
    if (index < 0) throw Exception(u"The file is no longer in the archive");
    OpenArchive->ExtractItem(index, false, ExtractedFile);
  } catch (const Exception& e) {
    RecordFileError(tveUnZip, e.Message());
    return false;
  } catch (const std::exception& e) {
    RecordFileError(tveUnZip, plat::Utf8ToUtf16(e.what()));
    return false;
  }
  return true;
}

// A single compressed file: unpacked beside the others of this process.
bool TTarvexThread::DecompressItem(TArchiveFormat Compressed) {
  const std::u16string from = DiskFile();
  std::u16string error;
  try {
    DecompressedFile = CreateTempFileName(kTempPrefixDecompressed);
    if (!DecompressFile(from, DecompressedFile, Compressed)) error = u"The file cannot be found: " + from;
  } catch (const Exception& e) {
    error = e.Message();
    if (error.empty()) error = u"The file cannot be decompressed";
  } catch (const std::exception& e) {
    error = plat::Utf8ToUtf16(e.what());
  }
  if (!error.empty()) {
    if (!DecompressedFile.empty()) plat::RemoveFile(DecompressedFile);
    DecompressedFile.clear();
    RecordFileError(tveDecompress, std::move(error));
    return false;
  }
  return true;
}

// A file whose name has a document format: converted, read by a text filter, searched as binary data or skipped,
// as the format's mode says.
bool TTarvexThread::ConvertDocument(TReadPlan& P) {
  TTarvexSearchPrefs& Prefs = SearchPrefs();
  TConvertFileFormat format = P.Document ? cffNone : Prefs.ConvertFormatOf(P.Folder, P.Name, P.Compressed);
  // A name is no format: a file without the format's signature (a text template under the Word masks) is the
  // text it holds, searched and replaced as such.
  if (format != cffNone && !HasDocumentSignature(format, ItemHead(kDocumentSignatureBytes))) format = cffNone;
  P.Eligible = P.Document || format == cffNone;
  if (format != cffNone) {
    const uint8_t mode = Prefs.ConvertModes[format];
    if (mode == cmIFilterFirst && !P.ReplaceOrDelete && ReadViaIFilter()) {
      P.FromConverter = true;
    } else if (mode == cmConvert || mode == cmIFilterFirst) {
      if (P.ReplaceOrDelete) {
        Source->ErrorType = tveConvertReadOnlyProprietary;
        return false;
      }
      if (!ConvertThroughSeam(format)) return false;
      P.FromConverter = Data != nullptr;
    } else if (mode == cmBinary) {
      if (!SearchBinary) {
        Source->SkippedBinary = true;
        return false;
      }
    } else {
      Source->SkippedProprietary = true;
      return false;
    }
  }
  return true;
}

std::string TTarvexThread::ItemHead(size_t Count) {
  if (ExtractedInMemory && ExtractedFile.empty() && DecompressedFile.empty())
    return std::string(reinterpret_cast<const char*>(ExtractedBytes.get()),
                       size_t(std::min<int64_t>(ExtractedSize, int64_t(Count))));
  std::string head(Count, '\0');
  try {
    TFileStream stream(DiskFile(), TFileStream::fmOpenRead);
    head.resize(size_t(std::max<int64_t>(stream.Read(head.data(), int64_t(Count)), 0)));
  } catch (const Exception&) {
    head.clear();  // the read that follows reports the file
  }
  return head;
}

// The converter seam's text for the file; false when the file goes no further.
bool TTarvexThread::ConvertThroughSeam(TConvertFileFormat Format) {
  TTarvexSearchPrefs& Prefs = SearchPrefs();
  TTarvexErrorType error = tveNone;
  std::u16string text;
  try {
    ITarvexConverter* C = EnsureConverter(Converter, ConverterWithCache, [this] { return CheckAbort(); });
    if (C) Data = C->ConvertFile(ItemPath, DiskFile(), nullptr, Format);
  } catch (const EConvertPassword&) {
    error = tveConvertPassword;
  } catch (const EConvertBusy&) {
    error = tveConvertBusy;
  } catch (const EAbort&) {
    // The run stops: the file ends without a verdict.
    Data.reset();
    return false;
  } catch (const Exception& e) {
    error = tveConvertError;
    text = e.Message();
  } catch (const std::exception& e) {
    error = tveConvertError;
    text = plat::Utf8ToUtf16(e.what());
  }
  if (error != tveNone) {
    Data.reset();
    // A spreadsheet package never falls back: as binary data it is only a ZIP file.
    if (Format == cffXLSX || !Prefs.FailsAsBinary(Format)) {
      Source->ErrorType = error;
      Source->ErrorText = std::move(text);
      return false;
    }
  }
  return true;
}

// A document (or any file, with both filter switches on) read by a text filter before its bytes are looked at.
bool TTarvexThread::ReadByFilterFirst(TReadPlan& P) {
  const TTarvexAction& A = *Action;
  const TTarvexSearchPrefs& Prefs = SearchPrefs();
  const bool bothFilterSwitches = Prefs.IFilterBinary && Prefs.IFilterText;
  if ((P.Eligible || P.Document || bothFilterSwitches) && P.ReplaceOrDelete) {
    if (HasIFilterFor()) {
      RecordFileError(tveConvertReadOnlyIFilter, {});
      return false;
    }
    P.Eligible = false;
  }
  if (P.Eligible && (P.Document || bothFilterSwitches) && !A.ModifiesFiles() && ReadViaIFilter())
    P.FromConverter = true;
  return true;
}

// The file opened as it is and loaded into a buffer, in the format its read rule gives.
bool TTarvexThread::LoadExtractedBytes(TReadPlan& P, bool& Loaded) {
  Loaded = false;
  ReadStatusKnown = false;
  // An empty file has no sections: it is not searched at all.
  if (ExtractedSize == 0 && P.Sectioned) return false;
  if (!P.Hex)
    P.RuleFormat = SearchPrefs().ReadFormatOf(P.Folder, P.Name, P.DetectASCII, P.DetectUnicode, P.DetectBinary,
                                              P.DetectHTML, P.DetectXML);
  const auto format = static_cast<TVQEditDataFormat>(P.RuleFormat);
  // A stateful encoding is loaded by the text buffer from a stream: the file path serves.
  if (StatefulDataFormats.Contains(format)) return true;
  Data = TVQEditorDataBigBuffer::CreateOverArray(ExtractedBytes, ExtractedSize, format, P.RuleFormat != dfBytes);
  Loaded = true;
  if (OnBufferLoaded) OnBufferLoaded(*this);
  return true;
}

bool TTarvexThread::OpenAndLoad(TReadPlan& P) {
  if (ExtractedInMemory && ExtractedFile.empty() && DecompressedFile.empty()) {
    bool loaded = false;
    if (!LoadExtractedBytes(P, loaded) || loaded) return loaded;
  }
  TTarvexSearchPrefs& Prefs = SearchPrefs();
  std::unique_ptr<TFileStream> stream;
  // One status of the open file gives its size for the read and, for a file read where it lies, what a later
  // write compares against.
  plat::TFileStatus status;
  bool statusKnown = false;
  try {
    stream = plat::OpenForReading(DiskFile(), status, statusKnown);
  } catch (const Exception& e) {
    RecordFileError(tveFileOpen, e.Message());
    return false;
  }
  ReadStatusKnown = statusKnown && DiskFile() == ItemPath;
  if (ReadStatusKnown) ReadStatus = status;
  ReadContent.reset();
  ReadContentPending = false;
  // A file reached through a second name (a link within the searched tree) was, or is being, replaced through the
  // first: it is not read again, and its change by this run is no change by another program.
  if (ReadStatusKnown && WritesFileTarget() && Action->TargetType == ttSame &&
      !Core.ClaimReplacedFile(status.Identity.Device, status.Identity.Inode))
    return false;
  int64_t size = status.Size;
  try {
    if (!statusKnown) size = stream->Size();
  } catch (const EStreamError& e) {
    RecordFileError(tveFileRead, e.Message());
    return false;
  }
  // An empty file has no sections: it is not searched at all.
  if (size == 0 && P.Sectioned) return false;
  if (!P.Hex)
    P.RuleFormat =
        Prefs.ReadFormatOf(P.Folder, P.Name, P.DetectASCII, P.DetectUnicode, P.DetectBinary, P.DetectHTML, P.DetectXML);
  try {
    LoadBuffer(std::move(stream), P.RuleFormat, size);
    if (ReadStatusKnown && WritesFileTarget() && Action->TargetType == ttSame) HashReadContent(size);
    if (OnBufferLoaded) OnBufferLoaded(*this);
  } catch (const EStreamError& e) {
    RecordFileError(tveFileRead, e.Message());
    return false;
  } catch (const EAbort&) {
    // The run stopped while the file waited for memory: it ends without a verdict.
    return false;
  }
  return true;
}

// The data format settles; a text filter may still give the text of a file read as it is.
bool TTarvexThread::SettleReadFormat(TReadPlan& P) {
  TTarvexSearchPrefs& Prefs = SearchPrefs();
  if (P.FromConverter)
    SettleFormat(false, false, false, false, false);
  else
    SettleFormat(P.DetectXML, P.DetectHTML, P.DetectASCII, P.DetectUnicode, P.DetectBinary);
  DataFormat = Data->DataFormat;
  if (!Source->Binary) {
    if (P.Eligible && Prefs.IFilterText && !P.FromConverter) {
      if (P.ReplaceOrDelete) {
        if (HasIFilterFor()) {
          RecordFileError(tveConvertReadOnlyIFilter, {});
          return false;
        }
        P.Eligible = false;
      } else if (ReadViaIFilter()) {
        P.FromConverter = true;
        DataFormat = Data->DataFormat;
      }
    }
    // A stateful encoding is searched as UTF-16; the file keeps its own format for what is written back.
    if (!P.FromConverter && StatefulDataFormats.Contains(P.RuleFormat) && Data->DataFormat == AnsiDataFormat) {
      if (auto* Buffered = dynamic_cast<TVQEditorDataBuffered*>(Data.get())) {
        Buffered->ConvertFormat(P.RuleFormat, dfUtf16LE);
        DataFormat = P.RuleFormat;
      }
    }
  } else if (P.Eligible && Prefs.IFilterBinary && !P.FromConverter) {
    if (P.ReplaceOrDelete) {
      if (HasIFilterFor()) {
        RecordFileError(tveConvertReadOnlyIFilter, {});
        return false;
      }
    } else if (ReadViaIFilter()) {
      Source->Binary = false;
      Source->SkippedBinary = false;
      DataFormat = Data->DataFormat;
    }
  }
  return true;
}

void TTarvexThread::LoadBuffer(std::unique_ptr<TFileStream> Stream, uint8_t Format, int64_t Size) {
  const auto format = static_cast<TVQEditDataFormat>(Format);
  if (StatefulDataFormats.Contains(format)) {
    // Loaded as it is; ReadFile converts it once the format has settled.
    auto Buffer = std::make_unique<TVQEditorDataBuffered>();
    Buffer->LoadFromStream(*Stream, AnsiDataFormat);
    Data = std::move(Buffer);
    return;
  }
  const TTarvexAction& A = *Action;
  const bool small = A.ActionType == atFind || A.ActionType == atFindName || A.ActionType == atRename;
  const int64_t limit = small ? MemoryBufferLimitSmall : MemoryBufferLimit;
  const int64_t size = Size;
  // A file beyond the kept array cannot be read into it whole. Where every matcher scans a forward reader's
  // window as fast as a whole array (literal text, or regular expressions that keep within a line and whose starts
  // are found by a literal or a chain of repeated characters), such a file is read through one (in the kept
  // array): what the workers hold stays bounded whatever the files' sizes. Any other regular expression is several
  // times slower over a window, so there the file is read whole (or mapped, with MapLargeFiles) once the process's read
  // budget has room for it: a mapping's pages stay resident while the file is searched all the same.
  const bool beyondKept = size > static_cast<int64_t>(LoadArrays.KeptBytes);
  if (size > limit || (beyondKept && SearchesWindowsAsFast(format))) {
    auto Reader = std::make_unique<TVQEditorDataStreamReader>(*Stream, 0, size, format, Format != dfBytes,
                                                              ReaderWindowSize, &LoadArrays);
    // A signature may name a format whose window the scans do not read as fast (a chain over UTF-16): such a file
    // within the limit is read whole after all.
    if (size > limit || Reader->DataFormat == format || SearchesWindowsAsFast(Reader->DataFormat)) {
      // The lines of each window are counted before the search reads over it, for the contexts that trail it.
      Reader->BeforeWindowMoves = [this, R = Reader.get()](int64_t Start, const uint8_t* Bytes, int64_t Length) {
        if (Data.get() == R) CountLinesAhead(Start, Bytes, Length);
      };
      Data = std::move(Reader);
      DataStream = std::move(Stream);
      return;
    }
    Reader.reset();
    Stream->SetPosition(0);
  }
  if (beyondKept) {
    if (!TTarvexReadBudget::Workers().Acquire(size, [this] { return CheckAbort(); })) throw EAbort();
    BudgetHeld = size;
  }
  auto Buffer = MapLargeFiles
                    ? TVQEditorDataBigBuffer::CreateFromFile(*Stream, size, format, Format != dfBytes, &LoadArrays)
                    : TVQEditorDataBigBuffer::CreateFromStream(*Stream, size, format, Format != dfBytes, &LoadArrays);
  MappedFile = Buffer->Mapping();
  // A mapped file stays open to be measured again once it was searched (CheckMappedFileKept).
  if (MappedFile) DataStream = std::move(Stream);
  Data = std::move(Buffer);
}

void TTarvexThread::HashReadContent(int64_t Size) {
  // A mapping shows what another program writes to the file later: its bytes are hashed now, while they are those
  // read. A buffer of its own keeps the bytes read until the file is let go: they are hashed only for a file that
  // is replaced, just before the swap (most files read are never replaced).
  ReadContentSize = Size;
  ReadContentPending = true;
  if (MappedFile) SettleReadContent();
}

void TTarvexThread::SettleReadContent() {
  if (!ReadContentPending) return;
  ReadContentPending = false;
  // The whole file in the buffer's array, its signature included.
  const auto* Whole = dynamic_cast<const TVQEditorDataBigBuffer*>(Data.get());
  if (!Whole || !Whole->Bytes()) return;
  const size_t Length = Whole->DataOffset() + Whole->DataLength();
  if (static_cast<int64_t>(Length) != ReadContentSize) return;
  ReadContent = plat::ContentHashOf(Whole->Bytes() - Whole->DataOffset(), Length);
}

bool TTarvexThread::SearchesWindowsAsFast(TVQEditDataFormat Format) const {
  if (LiteralOnly) return true;
  if (!RegexThroughReader) return false;
  for (const auto& M : Clones->Matchers) {
    if (!M || !M->IsRegex()) continue;
    for (const auto& X : M->Regexes)
      if (!X->Matcher->SearchesWindowsAsFast(Format)) return false;
  }
  return true;
}

void TTarvexThread::CheckMappedFileKept() {
  if (!MappedFile) return;
  // Pages wholly past a new end were lost when they were read; the tail of the last page that remains reads as
  // zeros without any fault, so the file is measured again too.
  bool lost = MappedFile->Lost();
  if (!lost && DataStream) {
    try {
      lost = DataStream->Size() < static_cast<int64_t>(MappedFile->Size());
    } catch (const EStreamError&) {
      lost = true;
    }
  }
  if (!lost) return;
  // The target points into the matches cleared below.
  DiscardTarget();
  if (Source)
    Shared([&] {
      if (SingleThreaded)
        for (size_t t = 0; t < TermCounts.size() && t < Core.TermTotals.size(); ++t)
          Core.TermTotals[t] -= TermCounts[t];
      Source->ClearResultsAndCounts();
      Source->MarkUnmatched();
      Source->Filtered = false;
      Source->SkippedBinary = false;
    });
  try {
    RaiseContentShortened();
  } catch (const EStreamError& e) {
    throw ETarvexCoreException(tveFileRead, e.Message());
  }
}

void TTarvexThread::SettleFormat(bool DetectXML, bool DetectHTML, bool DetectASCII, bool DetectUnicode,
                                 bool DetectBinary) {
  if (IsBinarySearchType(Action->SearchType)) {
    Source->Binary = true;
    Source->SkippedBinary = false;
    return;
  }
  if (Data->DataFormat == dfBytes) {
    Source->Binary = true;
    Source->SkippedBinary = !SearchBinary;
    return;
  }
  auto* Bin = dynamic_cast<TVQEditorDataBinary*>(Data.get());
  if (!Bin) return;
  const TVQEditDataFormat original = Bin->DataFormat;
  if (DetectXML) {
    if (!UnicodeDataFormats.Contains(original)) Bin->SetFormat(dfUtf8);
    bool declared = false;
    try {
      PosVQEdit Pos;
      declared = DetectXMLDeclaration(*Bin, Pos, true);
    } catch (const Exception&) {
      // An encoding this system cannot read: the declaration does not decide.
    }
    if (declared) return;
    Bin->SetFormat(original);
  }
  if (DetectHTML) {
    if (!HTMLDetector) HTMLDetector = std::make_unique<THTMLEncodingDetector>();
    if (HTMLDetector->DetectEncoding(*Bin)) return;
    Bin->SetFormat(original);
  }
  if (DetectBinary) {
    const bool binary = Bin->DetectFormat(true, DetectUnicode, DetectASCII);
    Source->Binary = binary;
    Source->SkippedBinary = binary && !SearchBinary;
    return;
  }
  Source->Binary = false;
  if (DetectUnicode || DetectASCII) Bin->DetectFormat(false, DetectUnicode, DetectASCII);
}

bool TTarvexThread::HasIFilterFor() const {
  std::u16string folder, name;
  SplitItemPath(ItemPath, folder, name);
  TTarvexSearchPrefs& Prefs = SearchPrefs();
  return Prefs.IFilterAllowed(WithoutArchiveLevels(folder), name) && Prefs.IFilterIndexOf(LowerExtension(name)) >= 0;
}

bool TTarvexThread::ReadViaIFilter() {
  ITarvexConverter* C = EnsureConverter(Converter, ConverterWithCache, [this] { return CheckAbort(); });
  if (!C) return false;
  std::u16string folder, name;
  SplitItemPath(ItemPath, folder, name);
  TVQEditorDataPtr Text = C->ReadWithIFilter(ItemPath, ItemPath, DiskFile(), name);
  if (!Text) return false;
  Data = std::move(Text);
  DataStream.reset();
  return true;
}

bool TTarvexThread::FileFilter() {
  TTarvexMatcher& F = *FilterMatcher();
  const TFilterType type = Action->FileFilter.FilterType;
  const auto drop = [&] {
    Source->MarkFiltered();
    return true;
  };
  if (!Data || Data->Size == 0) return type == ftNone ? false : drop();
  const int32_t passes = F.PassCount;
  const int64_t end = Data->Size;
  if (type == ftAll && passes == 1) FilterFound.assign(size_t(F.TermCount), false);
  const auto allFound = [&] {
    for (bool found : FilterFound)
      if (!found) return false;
    return true;
  };
  for (int32_t pass = 0; pass < passes; ++pass) {
    bool found = false;
    for (int64_t from = 0; from <= end;) {
      if (CheckAbort()) return false;
      if (!F.FindTermAfter(Data.get(), end, pass, from, 0, found)) break;
      found = true;
      if (type == ftNone) return drop();
      if (type == ftAny) return false;
      if (passes > 1) break;
      if (F.MatchTerm >= 0 && size_t(F.MatchTerm) < FilterFound.size()) FilterFound[size_t(F.MatchTerm)] = true;
      if (allFound()) return false;
      if (F.MatchEnd >= end) break;
      from = F.MatchEnd;
    }
    if (F.TooComplex && !Flags->Aborted.load()) throw ETarvexOverallException(tveRegexTooComplexFilterFile, {});
    if (type == ftAll && passes > 1) {
      if (!found) return drop();
      if (pass == passes - 1) return false;
    }
  }
  if (type == ftNone) return false;
  if (type == ftAny) return drop();
  return allFound() ? false : drop();
}

void TTarvexThread::ReleaseFile() {
  Data.reset();
  DataStream.reset();
  MappedFile.reset();
  if (BudgetHeld > 0) TTarvexReadBudget::Workers().Release(BudgetHeld);
  BudgetHeld = 0;
  if (!DecompressedFile.empty()) plat::RemoveFile(DecompressedFile);
  DecompressedFile.clear();
  if (!ExtractedFile.empty()) plat::RemoveFile(ExtractedFile);
  ExtractedFile.clear();
  ExtractedBytes.reset();
  ExtractedSize = 0;
  ExtractedInMemory = false;
}
