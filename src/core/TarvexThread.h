// The worker of a run: takes one item at a time from the controller (a file, or an archive as one unit),
// processes it completely and hands its records to the results.
//
// The work is split over three files: TarvexThread.cpp holds the loop, the dispatch per item, the per-file error
// records, progress, the results memory check and the before-write notification; TarvexThreadRead.cpp reads a
// file into the worker's text buffer; TarvexThreadSearch.cpp runs the action's matchers over that buffer.
//
// A worker owns its clones of the compiled matchers, placeholders and path placeholders, its buffer and the
// record of the file it processes; everything shared (controller, results, the item tree beyond the current
// item) is reached inside Shared (TarvexThreadBase.h), so a worker that the controller has given up on never
// touches it again. The current item's path and size are copied when the item is handed out, so reading a file
// needs nothing of the tree.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/TarvexConverterSeam.h"
#include "core/TarvexThreadBase.h"
#include "model/TarvexAction.h"
#include "model/TarvexWords.h"
#include "pattern/VQHTMLEncodingDetector.h"
#include "platform/datetime.h"
#include "platform/endpoint.h"
#include "platform/fileinfo.h"
#include "platform/filemap.h"
#include "platform/stream.h"
#include "text/VQEditDataFormats.h"
// The load array.
#include "textbuffer/VQEditData.h"
#include "textbuffer/VQEditDataLoadArray.h"

class TFSItem;
class TFSFile;
class TFSArchive;
class TResultsFileSource;
class TResultsContext;
class TResultsMatch;
class TTarvexMatcher;
class TTarvexResults;
class TTarvexWorkerMatchers;
class TVQEditorData;
class TFSFolder;
class TVQEditorDataStreamReader;
class TListedArchive;
namespace plat {
struct TArchiveEntryData;
}
class TTargetControl;
class TBackupControl;
class TResultsFileTargetCore;
// ---- shared ----
class TSharedTargetPart;
struct TSharedTargetTexts;
// ---- end shared ----
// Positions across rewriting passes.
class TOffsetCorrector;

// A file's searched bytes are reported inside the file once a match position has passed the last reported
// position by more than this (plain files read as they are on disk).
inline constexpr int64_t kProgressStepBytes = 1048576;
// The same for a buffer whose size differs from the file's (converted or decompressed text), in file bytes.
inline constexpr int64_t kProgressStepScaledBytes = 16777216;
// The longest a worker waits for listed files before it tests again whether it must stop (a hand-off, the end
// of a listing and an abort wake it earlier).
inline constexpr std::chrono::milliseconds kWorkWaitLimit{100};
// The results memory is checked once every this many stored matches of a file (a mask of low bits).
inline constexpr int64_t kMemoryCheckMask = 0xFFFF;

// ---- Reading: files up to these sizes are read whole into memory, larger ones through a forward reader that
// keeps the file open (the smaller limit for find, find by name and rename, which rarely read a file to its end).
inline constexpr int64_t kMemoryBufferLimit = 50000000;
inline constexpr int64_t kMemoryBufferLimitSmall = 1048576;
// The load array a worker keeps between files. Most files of a tree are far smaller; a larger file is read
// through the forward reader (in this array) or gets an array of its own for the time it is searched (on huge
// pages, so reading it costs few page faults; TarvexReadBudget.h bounds what all workers hold so), and what each
// worker holds between files stays small.
inline constexpr size_t kWorkerKeptLoadBytes = size_t{2} << 20;
// The same for a run that finds only literal text, or regular expressions led by a literal within a line: larger
// files go through the forward reader, which scans as fast, so a small array serves (it is also the reader's
// window).
inline constexpr size_t kLiteralKeptLoadBytes = size_t{256} << 10;
// Archive items up to this size are read from the archive straight into memory and searched there; larger ones
// go through a temporary file. A worker holds one such item at a time. Source and text files are nearly all
// smaller, and for a larger item writing and reading its file costs little beside decompressing it.
inline constexpr int64_t kArchiveMemoryItemBytes = int64_t{4} << 20;
// How far a helper thread decompresses an archive ahead of the worker that searches its items, in a run of several
// workers (one archive is read in one stream, so its worker alone would leave the others idle and alternate
// between decompressing and searching).
inline constexpr int64_t kArchiveReadAheadBytes = int64_t{8} << 20;
// The prefix of the temporary file a compressed file is unpacked into.
inline constexpr char16_t kTempPrefixDecompressed[] = u"tvc";

class TTarvexThread : public TTarvexThreadBase {
 public:
  TTarvexThread(TTarvexCore& Core, std::unique_ptr<TTarvexWorkerMatchers> Clones, TExecutionMode Mode);
  ~TTarvexThread() override;

  // ---- The item being processed (the fields the reading and searching stages share).
  TFSItem* Item = nullptr;
  std::u16string ItemPath;  // copied when the item was handed out
  int64_t ItemSize = 0;     // the size on disk, as listed
  // The file on disk as it was when its bytes were read: a target replaced in place must still be that file
  // just before the new content takes its place, or another program's write would be lost.
  plat::TFileStatus ReadStatus;
  bool ReadStatusKnown = false;
  // The plat::ContentHashOf the bytes read, for a file read whole that is replaced in place: the swap also finds a
  // write that kept the file's size and time. None for a file read through a window.
  std::optional<uint64_t> ReadContent;
  // ReadContent is still to be taken from the buffer, which holds the ReadContentSize bytes read (SettleReadContent).
  bool ReadContentPending = false;
  int64_t ReadContentSize = 0;
  int64_t ReportedBytes = 0;
  std::u16string BeforeWriteBackup, BeforeWriteTarget;
  std::unique_ptr<TResultsFileSource> Source;
  std::unique_ptr<TVQEditorData> Data;  // the text of the current file
  uint8_t DataFormat = dfBytes;
  std::vector<bool> FilterFound;           // per file-filter term: found in this file
  std::vector<int64_t> TermCounts;         // per main term: matches in the file
  std::vector<int64_t> SectionTermCounts;  // per main term: matches in the current section
  bool CountOnly = false;                  // the results memory is used up: count, do not store
  int64_t AccountedMemory = 0;             // the current file's memory already given to the results
  int32_t SectionStep = 0, MainStep = 0;
  TExecutionMode ExecutionMode = emPreview;

  // ---- The worker's copies of the compiled run.
  std::unique_ptr<TTarvexWorkerMatchers> Clones;
  TTarvexMatcher* FilterMatcher() const;
  TTarvexMatcher* SectionMatcher() const;
  TTarvexMatcher* MainMatcher() const;
  TTarvexMatcher* ExtraMatcher() const;
  TTarvexMatcher* ContextMatcher() const;

  // Any thread (the controller's Abort, under its thread lock): stops a running match of every matcher.
  void AbortMatchers();
  // The path of the item being processed ("" between items); any thread.
  std::u16string CurrentPath() const;

  // ---- Per file (TarvexThread.cpp).
  // Turns the current file into an error record and hands it to the results.
  void RecordFileError(TTarvexErrorType Kind, std::u16string Text);
  // The same for a file that failed while it was processed: its target, if any, goes first.
  void FailFile(TTarvexErrorType Kind, std::u16string Text);
  // Reports search progress at Position of the buffer (see the constants above). Called for every match: a
  // position within a step of the last report is let go here (a scaled value is never above its position).
  void ReportProgress(int64_t Position) {
    if (Position - ReportedBytes > kProgressStepBytes &&
        (Position >= Quiet.Until || Quiet.Reported != ReportedBytes || Quiet.ItemSize != ItemSize ||
         Quiet.Buffer != Data.get() || Quiet.BufferSize != (Data ? Data->Size : 0)))
      ReportProgressAt(Position);
  }
  void ReportProgressAt(int64_t Position);
  // Where a scaled value (which grows no faster than its position) can next pass its step, for the reported bytes,
  // item size and buffer (and its size) it was worked out for: positions before it are let go without a call.
  // Emptied with the reported bytes and when a pass's output becomes the buffer.
  struct TProgressQuiet {
    int64_t Until = 0, Reported = -1, ItemSize = -1;
    const TVQEditorData* Buffer = nullptr;
    int64_t BufferSize = -1;
  } Quiet;
  // Before a match is stored: true when the worker must count instead. In a run that sets its text aside it also
  // hands the file's finished matches over in parts (HandOverPart).
  bool CheckResultsMemory();
  // Before a target is written: false when the run was aborted meanwhile.
  bool NotifyBeforeWrite(const std::u16string& BackupPath, const std::u16string& TargetPath);

 protected:
  void Execute() override;
  void DoTerminate() override;

  // ---- Per item (TarvexThread.cpp).
  void ProcessFile(TFSFile& File);
  // Hands the file's record to the results and reports the file as searched.
  void FinishFile();

  // ---- Reading (TarvexThreadRead.cpp). Each returns false when the file ended with an error record.
  bool ReadFile();
  void ProcessArchive(TFSArchive& Archive);
  void ReleaseFile();

  // ---- Searching (TarvexThreadSearch.cpp).
  void SearchWholeFile();
  void HandleMatch(TTarvexMatcher& Matcher);
  // Hands back the archives the target, backup and delete controls hold, which writes what they changed in them;
  // a failure to write one is recorded on Archive (or for the run when Archive is null).
  void ReleaseControlArchives(TFSArchive* Archive);
  // The next match of the pass from From on (false when there is none): MatchStart, MatchStop and MatchTerm set,
  // the term counted for the file, the section and, single-threaded, the run. A pattern too complex to search
  // ends the run.
  bool NextMatch(TTarvexMatcher& Matcher, int64_t End, int32_t Pass, int64_t From, bool& PassFound);
  // Whether the rest of a pass's matches are only counted, with nothing done per match but the counts: a single-pass
  // search that keeps no matches (quick execution, or the results memory used up), so that no context is made
  // either, without grouping, targets or per-match placeholders, of one term.
  bool CountsRestOnly(const TTarvexMatcher& Matcher, int32_t Passes) const;
  // Counts the matches from From (just after a match) to End as that many calls of NextMatch and HandleMatch would;
  // false when the matcher cannot count them at once (the caller goes on match by match).
  bool CountRest(TTarvexMatcher& Matcher, int64_t End, int32_t Pass, int64_t From);
  // Stores the current match (MatchTerm, MatchStart, MatchStop) with its text and, when given, its replacement,
  // and accounts it; LastStoredMatch is the match, or null when reaching the results limit dropped the file's
  // stored matches.
  void StoreMatch(std::u16string Text, std::string Bytes, std::u16string* Replacement = nullptr);

  // ==== Reading stage (TarvexThreadRead.cpp, TarvexThreadArchive.cpp).
 public:
  // The buffer limits and the forward reader's window of this worker; tests lower them (OnWorkerItem).
  int64_t MemoryBufferLimit = kMemoryBufferLimit;
  int64_t MemoryBufferLimitSmall = kMemoryBufferLimitSmall;
  int32_t ReaderWindowSize = 1048576;
  int64_t ArchiveMemoryItemBytes = kArchiveMemoryItemBytes;  // archive items up to it are read into memory
  // The bytes decompressed ahead of the search; -1: kArchiveReadAheadBytes in a run of several workers, else 0.
  int64_t ArchiveReadAhead = -1;
  // Tests: called once a file's buffer was made from the file on disk, before it is searched.
  std::function<void(TTarvexThread&)> OnBufferLoaded;
  // The array files are loaded into, kept from one file to the next (tests lower its budget).
  TVQLoadArray LoadArrays{kWorkerKeptLoadBytes};
  // Every matcher of the run finds literal text (no regular expression): the kept array is the smaller one and
  // files beyond it are read through a forward reader. Set when the worker starts; tests may change it.
  bool LiteralOnly = false;
  // Files beyond it also go through a forward reader for regular expressions that search its window as fast
  // (SearchesWindowsAsFast). Tests turn it off, with LiteralOnly, to have every such file read whole.
  bool RegexThroughReader = true;
  // Such a file, read whole for a regular expression, is mapped instead of read into fresh memory. Off: measured
  // over a source tree on a virtual machine, the scan over a mapping's 4 KiB pages cost more time than reading
  // into a fresh array (backed by huge pages) did; tests turn it on.
  bool MapLargeFiles = false;

 protected:
  // The current file when it is read through a mapping: kept until the file is released, so that its loss is
  // seen even after the passes replaced Data.
  std::shared_ptr<const plat::TFileMapping> MappedFile;
  std::unique_ptr<TStream> DataStream;  // the file a forward reader reads or that is mapped, open while searched
  int64_t BudgetHeld = 0;               // the bytes of the current file taken from the workers' read budget
  std::u16string ExtractedFile;         // the current archive item's extracted copy (deleted with the file)
  std::u16string DecompressedFile;      // the unpacked copy of a gz or bz2 file (deleted with the file)
  // The current archive item when the archive's pass read it into memory: the first ExtractedSize bytes of
  // ExtractedBytes, searched where they lie; DiskFile writes them into ExtractedFile when a step needs a file.
  std::shared_ptr<const uint8_t[]> ExtractedBytes;
  int64_t ExtractedSize = 0;
  bool ExtractedInMemory = false;
  plat::TArchiveEntryData* HandedEntry = nullptr;  // what the archive's pass read for the file being processed
  std::unique_ptr<ITarvexConverter> Converter;
  bool ConverterWithCache = false;
  std::unique_ptr<THTMLEncodingDetector> HTMLDetector;
  bool ArchiveMatched = false;  // the archive being walked is found as a whole; its walk stops
  // The budget of the top-level archive being walked is spent: its walk stops, with one message for the file.
  bool ArchiveSpent = false;
  TFSArchive* ArchiveRoot = nullptr;      // the archive the current file is read from (its innermost level)
  TListedArchive* OpenArchive = nullptr;  // that archive opened, when its content is read
  bool SearchBinary = false;              // the selection searches binary files
  uint8_t FileArchiveFormat = 0;          // the current file's compression or document format

  // The archive walked from its top level (nested: with the archive it lies in; it opens its own listing).
  void ProcessNestedArchive(TFSArchive& Archive, TFSArchive* Root);
  // An archive found as a whole: recorded as one file of the results.
  void RecordArchiveAsWhole(TFSArchive& Archive, const std::u16string& ArchivePath);
  // Opens the archive, extracts its included items and walks them; false (the failure recorded as the archive's
  // error) when it cannot be opened or extracted.
  bool ReadArchiveItems(TFSArchive& Archive, const std::u16string& ArchivePath);
  // The included files of the archive read in its stored order in one pass, each processed as it is read (see
  // the .cpp); those processed or found damaged go into Taken. False (the failure recorded) when the pass ends
  // early.
  bool StreamArchiveItems(TFSArchive& Archive, TListedArchive* Open, std::unordered_set<const TFSFile*>& Taken);
  // Skip: files already processed (or given up) that the walk passes over.
  void WalkArchiveFolder(TFSFolder& Folder, TFSArchive* Root, TListedArchive* Open,
                         const std::unordered_set<const TFSFile*>* Skip = nullptr);
  // ReadFile's steps, in their order; each returns false when the file goes no further.
  struct TReadPlan;
  bool ExtractArchiveItem(TFSFile& File);
  bool DecompressItem(TArchiveFormat Compressed);
  bool ConvertDocument(TReadPlan& P);
  bool ConvertThroughSeam(TConvertFileFormat Format);
  bool ReadByFilterFirst(TReadPlan& P);
  bool OpenAndLoad(TReadPlan& P);
  // OpenAndLoad for an archive item read into memory; false when the file goes no further or, with Loaded
  // false, when it must be read from a file after all.
  bool LoadExtractedBytes(TReadPlan& P, bool& Loaded);
  bool SettleReadFormat(TReadPlan& P);
  // Makes Data from an open stream (taking it, or keeping it in DataStream for a forward reader or a mapping).
  // Size: the stream's size, as its status gave it when it was opened.
  void LoadBuffer(std::unique_ptr<TFileStream> Stream, uint8_t Format, int64_t Size);
  // Whether every matcher of the run searches a forward reader's window of text in Format about as fast as a whole
  // array.
  bool SearchesWindowsAsFast(TVQEditDataFormat Format) const;
  // ReadContent of the buffer just loaded when it holds the whole file of Size bytes: taken now from a mapping,
  // later (SettleReadContent) from a buffer of its own.
  void HashReadContent(int64_t Size);
  // Sets ReadContent from the buffer when HashReadContent left it to be taken (before the buffer is let go or the
  // file is replaced).
  void SettleReadContent();
  // Raises the read error of a file shortened by another program while it was mapped (zeros stood in for the
  // lost pages): what was found in it is dropped first, so no result comes from bytes the file never held.
  void CheckMappedFileKept();
  // The binary state and the data format of Data.
  void SettleFormat(bool DetectXML, bool DetectHTML, bool DetectASCII, bool DetectUnicode, bool DetectBinary);
  bool ReadViaIFilter();
  bool HasIFilterFor() const;
  // True when the file filter drops the file.
  bool FileFilter();
  // The file on disk that holds the current file's bytes: its unpacked copy, its extracted copy, or itself.
  // An item read into memory is written into a temporary file first.
  const std::u16string& DiskFile();
  // The first Count bytes of the item (fewer in a shorter one; none when it cannot be read).
  std::string ItemHead(size_t Count);
  void RefreshPathPlaceholders();

  // ==== Searching stage (TarvexThreadSearch.cpp).
  std::vector<std::unordered_set<std::u16string>> TermDuplicates;  // delete types duplicate (one) and duplicateterm
  std::vector<std::unordered_set<std::string>> TermDuplicateBytes;
  int64_t MatchStart = 0, MatchStop = 0;
  int32_t MatchTerm = 0;
  // The stop rule of find, find by name and merge: true when the file is done.
  bool CanStopFile(bool AfterFile);
  // Delete actions: whether the matched text stays.
  bool KeepForDelete(TTarvexMatcher& M, std::u16string_view Text, std::string_view Bytes);
  void ResetDuplicateLists();
  // The end of a file's search: "findall", grouping, the minimum count, the matched mark.
  void FinishSearch();
  // The collected text of the match (the collect text built, or the matched text).
  std::u16string BuildCollected(TTarvexMatcher& M, const std::u16string& Matched);
  bool FindAllInForce() const;

  // ---- Parts of a file's matches handed to the results while it is searched (TarvexThread.cpp): a run that sets
  // its text aside saves them as lines at once, so a file with a great many matches never holds them all.
  // The results' part size for this worker's action, or 0 when its matches cannot be handed over before the file
  // ends: only a single pass of a search or collect without grouping, sections, "findall" or targets stores them
  // in their final order, never to take any back.
  int64_t PartBytesOfRun() const;
  // Hands the finished matches over once the record has grown by PartBytes since the last hand-over; frees them and
  // the contexts no later match can reach, and takes their estimate off the results' memory.
  void HandOverPart();
  // Just before the current record is added, or (Dropped) goes without being added: the parts it handed over are
  // void when the record goes or its matches were retracted (a file found shortened clears them).
  void SettleParts(bool Dropped);
  int64_t PartBytes = 0;       // PartBytesOfRun, taken when the worker starts
  size_t PartCheckStep = 1;    // the stored matches between two looks at the record's growth
  size_t NextPartCheck = 0;    // the stored match count of the next look
  int64_t PartBase = 0;        // the record's estimate after the last hand-over
  int64_t HandedMatches = 0;   // the current file's matches handed over
  int32_t HandedContexts = 0;  // the current file's contexts freed with them: they still count in context numbers

  // ==== Contexts (TarvexThreadContext.cpp) ====
 public:
  // The most characters read for one line of context when the preferences give none.
  static constexpr int32_t kContextLimitFallback = 10000;
  // One block of context: where it starts and stops (without its line break), where the next one starts, and its
  // running number in the file (lines: the line number).
  struct TContextBlock {
    int64_t Start = 0, Stop = 0, Next = 0;
    int32_t Number = 0;
  };

 protected:
  struct TPendingExtra {
    TResultsMatch* Match = nullptr;
    int32_t Left = 0;  // blocks still to be given
  };
  TResultsMatch* LastStoredMatch = nullptr;  // set by HandleMatch for each match it stores
  int64_t ContextReadPos = 0;                // where the next block of context is read from
  int32_t ContextRunningNumber = 0;          // the number of the block read last
  // The line read last was cut at the context limit: the next block is the rest of it and keeps its number.
  bool ContextLineCut = false;
  bool ContextHasCurrent = false;
  TContextBlock CurrentContext;
  std::vector<TContextBlock> ExtraBeforeRing;  // the last blocks passed, oldest first
  std::vector<TPendingExtra> PendingExtraAfter;
  int64_t CountCachePos = -1, CountCacheCount = 0;  // characters from CurrentContext.Start to CountCachePos
  bool SectionGivesContext = false;                 // the section being processed is the context block
  TContextBlock SectionBlock;
  void InitContexts();
  void ResetContexts(bool Full, int64_t Start);
  // The earliest file position a context stored from now on may start at: a block read on, the current one, those
  // kept for extra context before. A later match finds no context before it.
  int64_t ContextsNeededFrom() const;
  void ContextForMatch();
  void ContextForSection(int64_t Start, int64_t Stop, int32_t Number);
  void FlushExtraAfter();
  bool ContextsActive() const;
  int32_t ContextLimitChars() const;
  bool ReadContextBlock(int64_t From, TContextBlock& Block);
  // The line from From: Stop before its break, Next after it; cut after LimitChars characters.
  void ReadLine(int64_t From, int64_t LimitChars, TContextBlock& Block) const;
  // Whether ReadLine cut the line at its limit (no break ends it and text follows): the next piece read is the
  // rest of the same line and carries its number, for line numbers count line breaks only.
  bool LineWasCut(const TContextBlock& Line) const;
  // Line contexts with no extra blocks: the lines that end before Position are passed as reading them one by one
  // would pass them (their count, the last one as the current block), most of them only counted by their breaks.
  void SkipLinesBefore(int64_t Position);

 public:
  // The bytes ReadLine looks at, fetched kContextWindowBytes at a time and kept for the lines that follow, so a
  // file read through a stream costs one read per window rather than one per line. Tied to one buffer and
  // emptied whenever the contexts start over (a new file, section run or pass); its memory stays with the worker.
  struct TContextByteWindow {
    const TVQEditorData* Data = nullptr;
    int64_t Start = 0;
    std::string Bytes;
    // How the buffer HeldBy keeps its bytes in memory, worked out once per buffer: a memory buffer's array (its
    // bytes are looked at in place), a stream reader (those inside its window are), or neither (null, null).
    const TVQEditorData* HeldBy = nullptr;
    const uint8_t* Array = nullptr;
    const TVQEditorDataStreamReader* Reader = nullptr;
  };
  static constexpr int64_t kContextWindowBytes = 256 << 10;
  // Whether ReadLine finds a line's end by its bytes where the format allows (on unless a test compares with
  // reading the characters).
  static void SetLineEndsByBytes(bool On);
  // Whether contexts, column counts and match texts are decoded from the buffer's bytes where the format allows
  // (on unless a test compares with reading the characters one by one).
  static void SetTextFromBytes(bool On);

 protected:
  mutable TContextByteWindow ContextWindow;  // the bytes ReadLine looks at
  void PassContextBlock(const TContextBlock& Block);
  TResultsContext* StoreContext(const TContextBlock& Block);
  int32_t CharsBetween(int64_t From, int64_t To);
  // Lines counted in a stream reader's windows just before each is read over (the search reads ahead of the
  // contexts), so that they need not be read again: from From (where the contexts had read to, with the running
  // number and cut state then) to End, the start of a line, Count line ends. Carry holds the bytes from End to
  // where the last window counted ended; the next window goes on from them while Open.
  struct TLinesAhead {
    const TVQEditorData* Of = nullptr;
    bool Open = false, Cut = false;
    int64_t From = 0, End = 0, Count = 0;
    int32_t Number = 0;
    std::string Carry;
  };
  TLinesAhead LinesAhead;
  void CountLinesAhead(int64_t Start, const uint8_t* Bytes, int64_t Length);
  // Whether SkipLinesBefore counts lines now: line contexts with no extra blocks before and none waited for.
  bool SkipsLinesByCount() const;
  // The bytes kept of the buffer are let go: another buffer took its place (and may take its address).
  void ForgetDataBytes() {
    ContextWindow.Data = nullptr;
    ContextWindow.HeldBy = nullptr;
    LinesAhead.Of = nullptr;
  }
  // The characters of Data from From to Stop as reading them one by one gives them (one that starts before Stop
  // is read whole): counted in Count and, when Out is not null, written to its start (Out grows as needed and
  // keeps its size otherwise). Decoded from the bytes where they lie in memory and the format allows. Returns
  // the offset after the last character read.
  int64_t ReadChars(int64_t From, int64_t Stop, std::u16string* Out, int64_t& Count);
  // The match's text read from its bytes (ReadChars) where the buffer holds them itself; false to read it otherwise.
  bool MatchTextFromBytes(std::u16string& Text);
  // ==== End of contexts ====

  // ==== Sections (TarvexThreadSections.cpp) ====
  std::vector<TResultsMatch*> PendingMatches;  // matches of the section held back until it qualifies
  void SearchSections();
  // False when the file is done (the stop rule, or an abort).
  bool ProcessSection(int64_t Start, int64_t Stop, int32_t Step, int32_t Number);
  // The walks over the text: every section pass (each main term's in a chain); false after an abort.
  bool WalkSectionPasses(TTarvexMatcher* S, int32_t SectionPasses, bool Chained);
  // One walk over the lines, or over the sections S finds with section pass SectionPass; false when the file is
  // done early. Number is the running section number.
  bool WalkLineSections(int32_t& Number);
  bool WalkTermSections(TTarvexMatcher& S, int32_t SectionPass, int32_t& Number);
  // ProcessSection's steps: the section's state set up (HoldBack: matches held until the section qualifies), the
  // search of the main terms in it, and the findall verdict (true when the section becomes a whole result).
  void BeginSection(int64_t Start, int64_t Stop, int32_t Number, bool HoldBack);
  enum class TSectionSearch {
    Searched,  // every pass ran
    Excluded,  // a match excludes the section (inverted results)
    Whole,     // a match makes the section the result as a whole
    Aborted,
  };
  TSectionSearch SearchInSection(int64_t Start, int64_t Stop, bool FindAll);
  bool SettleFindAll(int64_t Start, int64_t CountBefore);
  // A match of Term counted (Delta 1) or taken back, in the file's and (single-threaded) the run's totals.
  void CountSectionTerm(int32_t Term, int64_t Delta);
  void StartSectionStep(int32_t Step);
  void EndSectionStep(int32_t Step);
  // ---- secrep: sections written by an executed replace or delete ----
  // Why the action's sections cannot be written into one output in file order; null when they can.
  const char16_t* UnwritableSections();
  // ---- end secrep ----
  // ==== End of sections ====
  // Placeholders, named groups, contexts of names and other blocks.
  // Placeholder refreshes (TarvexThreadPlaceholders.cpp); each does nothing when no placeholder of its kind is used.
  void RefreshFilePlaceholders();
  void RefreshSectionNumber(int64_t Number);
  void RefreshSectionPlaceholders(int64_t Start, int64_t Stop, int64_t Number);
  void RefreshMatchNumbers();
  void RefreshMatchPlaceholders();
  // The named groups of a regular-expression matcher keep their text and bytes for the parts searched later.
  void SaveNamedGroups(TTarvexMatcher* M);
  // Rename: one context over the whole name.
  void ContextForName();
  // The range a collect part takes from the last match of M: the last capture of the group its collect text
  // refers to (the whole match without a collect text); false when that group took no part or captured nothing.
  static bool CollectedRange(const TTarvexMatcher& M, int64_t& Start, int64_t& Stop);
  int64_t BlockReach(const TContextBlock& Block) const;
  // Extra context counted in lines around blocks that are not lines (TarvexThreadContextLines.cpp): the file's
  // lines read forward once, the latest kept (with those before the current block that extra lines may need).
  static constexpr size_t kExtraLineListGrowth = 4096;
  std::vector<TContextBlock> ExtraLines;
  int64_t ExtraLineReadPos = 0;
  int32_t ExtraLineNumber = 0;
  bool ExtraLineCut = false;  // the line read last was cut at the context limit (as ContextLineCut)
  bool ExtraLinesMode() const;
  void ResetExtraLines(int64_t Start);
  // The index in ExtraLines of the line holding Position (reading on as needed); -1 past the end. With
  // DropBefore the lines no longer needed before it are dropped first (earlier indexes become invalid).
  ptrdiff_t ExtraLineAt(int64_t Position, bool DropBefore);
  bool FindBlockFor(int64_t Position);
  void ContextAsLines();
  // Pass boundaries: pending blocks finished, and the contexts of the next pass read from the start.
  void EndContextPass(int32_t Pass, int32_t Passes);
  // "findall" over sections: the texts a section's matches add to the unique list wait in PendingData until the
  // section qualifies (TarvexThreadSections.cpp).
  struct TPendingUnique {
    std::u16string Text;
    std::string Bytes;
    bool Binary = false, CaseSensitive = false;
  };
  bool HoldPending = false;
  std::vector<TPendingUnique> PendingData;
  // True when the match's unique text was held back (HandleMatch then has nothing more to do).
  bool HoldGroupedMatch(TTarvexMatcher& M, bool CountOnly, const std::u16string& Text, const std::string& Bytes);
  void ReleasePending(bool Qualifies);
  // The main part's passes inside one section: each later pass reads the section's contexts again as the first
  // did (the reading state at the section's start is kept while the passes run).
  struct TContextReadState {
    int64_t ReadPos = 0;
    int32_t RunningNumber = 0;
    bool HasCurrent = false;
    TContextBlock Current;
    std::vector<TContextBlock> Ring, Lines;
    int64_t LineReadPos = 0;
    int32_t LineNumber = 0;
    bool LineCut = false, ExtraLineCut = false;
  };
  TContextReadState SectionPassState;
  bool LongLineSection = false;  // the line section being processed is longer than the context limit
  // Contexts across rewriting passes (TarvexThreadCorrector.cpp). While a replace or delete writes each pass's
  // output, the changes of every pass are recorded, so that a context found in a later pass's text is stored
  // with its positions in the file as it was read.
  std::shared_ptr<TOffsetCorrector> ContextCorrector;  // shared: destroyed where its type is complete
  int64_t PassShift = 0;  // how much longer the current pass's output is than its input so far
  // Entry points of the pass code: a pass begins (after its output was made); a match's replacement was
  // appended to the pass's output.
  void ContextsBeginPass(int32_t Pass);
  void ContextsRecordChange();
  // A position in the text the current pass searches, in the file as read.
  int64_t ContextFilePosition(int64_t Position) const;
  // The match just stored, found in a later pass's text, takes its positions in the file as read.
  void MapStoredMatchToFile();
  void BeginSectionMainPass(int32_t Pass, int32_t Passes);
  int64_t SectionStart = 0, SectionStop = -1;  // the section being processed (Stop -1: the whole buffer)
  std::vector<int32_t> RunTermCounts32, FileTermCounts32, SectionTermCounts32;

  // ---- By name (find by name and rename without a file filter; the file-level stage).
  void ProcessByName(TFSFile& File);
  void ProcessArchiveByName(TFSArchive& Archive);

  // Marks the current record and its item as matched.
  void MarkMatched();
  // Frees the current record (unlinking it from its item inside the gate; an abandoned worker leaves it).
  void DropSource();

  // ==== Target stage (TarvexThreadWrite.cpp): each file's own target of a replace or delete action.
 public:
  // The worker's file controls (made on first use from the action and the run's shared histories).
  std::unique_ptr<TTargetControl> TargetControl;
  std::unique_ptr<TBackupControl> BackupControl;

 protected:
  std::unique_ptr<TResultsFileTargetCore> Target;  // the current file's target, once it has new content
  int64_t PassCopied = 0;                          // the input of the pass is copied up to here
  bool SourceHadSignature = false;
  // True when the current file's output goes into a target of its own, written now.
  bool WritesFileTarget() const;
  // A pass begins and ends; EndPass makes the pass's output the next pass's input (true when it did).
  void BeginPassOutput();
  void AppendToPassOutput(std::u16string_view Replacement);
  bool EndPassOutput();
  // ---- targets: passes streamed through the target's two temporary files (TarvexThreadPasses.cpp) ----
  bool PassActive = false;     // the current pass writes its output
  int32_t PassInput = 0;       // 0: Data is the file itself; 1 or 2: the temporary file of the previous pass
  int32_t PassWriting = 0;     // the temporary file the current pass writes (0: none yet)
  int32_t PassHeaderSize = 0;  // the byte-order mark in front of each pass's output
  std::string PassPending;     // output bytes not yet written to the temporary file
  // True when the current file's passes write their output (to be written, or chained in a preview).
  bool PassesWrite() const;
  // Makes Target and its temporary files for the current file.
  void OpenTarget();
  // The current file's target path (search roots set for targets below a folder).
  void PrepareFileTargetPath();
  // Opens the target when needed and starts the output in the temporary file the current input is not in.
  void StartPassOutput();
  void WritePassBytes(std::string_view Bytes);
  // How much output the current pass has made, in positions of the text the next pass reads.
  int64_t PassOutputSize() const;
  void WritePassRange(int64_t From, int64_t To);
  void FlushPassOutput();
  // Forgets a Data that reads a temporary file (before the file is committed or removed).
  void ReleasePassInput();
  // The temporary file that holds the final text (the stateful format converted into the other one).
  int32_t FinishPasses();
  // The output just written becomes Data (read back from its temporary file).
  void LoadPassOutput();
  // Search and collect actions with a target of the file's own (TarvexThreadCollect.cpp): each item goes into the
  // target, the file's own bytes of the match (Raw) or Text; the per-source header comes first, the text between
  // items between them, and EndCollectOutput adds the per-source footer.
  bool CollectsIntoFileTarget() const;
  void CollectIntoTarget(std::u16string_view Text, bool Raw);
  void EndCollectOutput();
  // Grouped searches and collects: the file's unique texts in the "collectsort" order, written at its end.
  bool CollectsUniqueIntoFileTarget() const;
  void WriteUniqueCollect();
  // A text around the items, encoded as the target is written (Which: 0 between items, 1 header, 2 footer).
  std::string CollectBetweenBytes(int Which);
  // ---- end targets ----
  // The end of a file: its target written (or the unchanged file copied for "copy all").
  void CommitFileTarget();
  // Backup and before-write call; false when the target must not be written.
  bool PrepareTargetWrite(bool MoveBackup);
  // Empty when the file replaced in place is still the one that was read; else why it must be left alone (it
  // changed or disappeared during the run).
  std::u16string ChangedSinceRead();
  // Puts the target's undo record into the run's journal (flushed) before temporary file Final replaces it.
  void JournalTarget(int32_t Final);
  void TargetWritten();
  void DiscardTarget();
  void MakeFileControls();
  // ==== End of the target stage.
  // ---- byname: find by name, rename, and whole-file copy, move and delete ----
  // The delete control of find-by-name actions whose target type is delete (made on first use).
  std::unique_ptr<class TDeleteControl> DeleteControl;
  // The by-name stage of one file or archive (Archive set): the name, relative or full path searched, the item
  // renamed, copied, moved or deleted. Source is made unless the file-filter route made it already.
  void ProcessItemByName(TFSFile* File, TFSArchive* Archive);
  void NameStage(bool IsArchive);
  // Every included item of an archive searched by name, nested archives walked in turn (no recursion).
  void WalkArchiveFolderByName(TFSArchive& Archive);
  // Searches the name in Data; for rename, NewText receives the text after replacement. False after an abort.
  bool SearchName(std::u16string& NewText);
  // Moves (or copies) the current item to NewPath, refusing a name that another file has.
  void RenameItem(const std::u16string& NewPath);
  // Copies, moves or deletes the found item as a whole by the target type (InnerPath: its path inside Open).
  void WholeFileTarget(const std::u16string& InnerPath, TListedArchive* Open);
  void ArchiveWholeTarget(TFSArchive& Archive);
  // After a find by content: the found file's whole-file target; an item of a document found as the document.
  void FinishFoundFile();
  // Find by name and rename with a file filter: the name searched once the filter let the file through.
  bool SearchNameAfterFilter();
  // The folder the current item was listed from (with its "/"), the root of copy, move and backup targets.
  std::u16string ItemSearchRoot();
  // A document inside another archive found by one of its parts: recorded once, while the outer walk goes on.
  std::u16string FoundNestedDocument;
  void RecordNestedDocument(TFSArchive& Document);
  // ---- end byname ----

  // ---- shared: output into targets fed by several files (TarvexThreadShared.cpp) ----
  std::vector<std::unique_ptr<TSharedTargetPart>> SharedParts;  // the current file's parts, one per target path
  std::unique_ptr<TTargetControl> SharedControl;                // computes target paths by placeholders
  std::u16string SharedFilePath;                                // the current file's target path, once known
  std::shared_ptr<const TSharedTargetTexts> SharedTexts;        // the run's texts around items (taken on first use)
  // The current file's output goes into shared targets (execute modes).
  bool SharesTargets() const;
  // One item: the matched text of a search, the collected text of a collect, a split match routed by its name.
  void ShareMatch();
  void ShareCollected(const std::u16string& Collected);
  void ShareSplit(TTarvexMatcher& M);
  // The end of a file: its parts join their targets when the file succeeded, else they are dropped.
  void FinishSharedOutput();
  // The file's matches were dropped (the results memory is used up): its parts keep no landings.
  void DropSharedLandings();
  TSharedTargetPart& SharedPartFor(const std::u16string& Path, uint8_t Wanted);
  const std::u16string& SharedFileTarget();
  uint8_t SharedWantedFormat() const;
  void WriteSharedItem(TSharedTargetPart& Part, const std::string& Bytes);
  // ---- end shared ----
  // The results record of each file's own target.
  // The target just written, handed to the results behind the file's record (FinishFile).
  std::unique_ptr<TResultsFileTargetCore> WrittenTarget;
  // Links the target record and the file's record both ways (execute modes).
  void LinkTargetRecord();
  // The item just written into the target lands there with the match just stored (Replaced: the match's
  // replacement was made in the target).
  void LandLastItem(bool Replaced);
  void DropTargetLandings();
  void HandWrittenTarget();
  // Documents written as a whole (TarvexThreadDocuments.cpp): the document whose items are walked now, its
  // archive-level controls, and the documents written by the current walk, recorded once its archives are written.
  struct TDocumentWrite;
  std::shared_ptr<TDocumentWrite> Document;  // shared: destroyed where its type is complete
  std::unique_ptr<TTargetControl> DocumentControl;
  std::unique_ptr<TBackupControl> DocumentBackup;
  std::vector<std::unique_ptr<TResultsFileTargetCore>> WrittenDocuments;
  // True when the walk of Archive begins a document whose items this run writes.
  bool BeginDocument(TFSArchive& Archive, const std::u16string& Path);
  void EndDocument();
  bool InDocument() const;
  // At the commit of an item: the document's target made once, the item addressed inside it; false when the
  // item must not be written.
  bool PrepareDocumentItem();
  void MakeDocumentTarget();
  void DocumentFailure(TTarvexErrorType Kind, std::u16string Text);
  void FinishDocuments();
  // A target control and, when the action makes backups, a backup control (the run's shared histories).
  void MakeControls(std::unique_ptr<TTargetControl>& Target, std::unique_ptr<TBackupControl>& Backup);
  // Sections searched by a chain of passes: the one main term each walk searches (-1: all of them).
  int32_t OnlyMainPass = -1;

  // The run's results: reached only inside Shared, except for the worker's own records.
  TTarvexResults* Results = nullptr;
  // The worker's copy of the run's action, and what it needs of the controller's compile.
  std::unique_ptr<TTarvexAction> Action;
  bool MainHasTerms = false;
  bool SingleThreaded = false;
  TDateTime RunStart = 0;  // the action-date placeholders take it

 private:
  TFSItem* TakeNext();
  void ProcessItem(TFSItem* Next);
  void SetCurrentPath(std::u16string Path);

  std::function<void(TTarvexThread&)> itemHook_;
  plat::TEndpointRef resultsWindow_;
  mutable std::mutex pathLock_;
  std::u16string currentPath_;
};
