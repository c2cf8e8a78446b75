// The registry of text filters: components that extract the text of a document format by its extension, and
// the reading of a file's text through one of them.
//
// This system ships no filter, so the registry starts empty and every lookup answers -1; the conversion path
// still asks it, so that a filter registered later (RegisterTextFilter; the tests register fakes) is used
// without changing the callers.
//
// A filter hands out its text in chunks: each chunk says whether it is text and which break (word, sentence,
// paragraph, chapter) separates it from the one before, and its text is fetched in pieces into the caller's
// buffer. TVQEditorDataIFilterReader assembles the pieces into a text buffer of 64 KB blocks, with CR LF before a
// chunk that starts a paragraph and a blank before one that starts a word.
//
// Lookups: IFilterIndexOf asks the registrations once per lower-case extension and remembers the answer, a
// missing filter too (-1), for the rest of the run. A filter's factory is prepared once, on the filter thread;
// a factory that fails to prepare leaves its extension without filter.
//
// Threads: every call into a filter of one read (creating it, loading the file, the chunk and text calls,
// releasing it) runs on one dedicated filter thread, one read at a time, while the asking thread waits. The
// waiting thread keeps polling its abort test: an abort raises EAbort at once and the read still in progress
// is cancelled at its next call into the filter. No lock is held while waiting. The text a filter delivers is
// bounded (TIFilterBudgets): a filter that never ends its chunks ends with EIFilterTextLimit, a per-file error.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/TarvexConverterSeam.h"
#include "platform/exceptions.h"
#include "textbuffer/VQEditFile.h"

// The break that separates a chunk from the chunk before it.
enum TFilterChunkBreak : uint8_t {
  fcbNoBreak = 0,
  fcbEndOfWord = 1,
  fcbEndOfSentence = 2,
  fcbEndOfParagraph = 3,
  fcbEndOfChapter = 4
};

struct TFilterChunk {
  bool Text = false;  // the chunk holds text (other chunks hold values and are skipped)
  TFilterChunkBreak Break = fcbNoBreak;
};

// A filter's answers.
enum class TFilterAnswer : uint8_t {
  Ok,              // done; for text: the characters delivered, and the chunk has more
  LastText,        // the characters delivered are the chunk's last
  NoMoreText,      // the chunk has no more text
  BufferTooSmall,  // the next piece does not fit into the room offered
  EndOfChunks,     // no more chunks
  Password,        // the file is password-protected
  Failed           // anything else that went wrong
};

// One filter object reads one file. Every call comes from the filter thread.
class ITextFilter {
 public:
  virtual ~ITextFilter() = default;
  // Opens FileName read-only and initialises the filter: Ok, Password, or any other answer for a failure.
  virtual TFilterAnswer Init(const std::u16string& FileName) = 0;
  // The next chunk: Ok, or any other answer (EndOfChunks, a failure) that ends the reading.
  virtual TFilterAnswer NextChunk(TFilterChunk& Chunk) = 0;
  // Up to Count characters of the current chunk into Buffer; Count then holds the number delivered.
  virtual TFilterAnswer NextText(char16_t* Buffer, size_t& Count) = 0;
};

// What a registration names: the maker of the filter objects for one or more extensions.
class ITextFilterFactory {
 public:
  virtual ~ITextFilterFactory() = default;
  // Asked once, on the filter thread, before the first filter is made: false leaves the extensions of this
  // factory without filter for the rest of the run.
  virtual bool Prepare() { return true; }
  // A new filter; null when none can be made.
  virtual std::unique_ptr<ITextFilter> CreateFilter() = 0;
};

// The message of a filter's password answer.
inline constexpr char16_t kIFilterPasswordMessage[] = u"IFilter does not support password-protected files";

class EIFilterPassword : public Exception {
 public:
  EIFilterPassword() : Exception(kIFilterPasswordMessage) {}
};

// A filter delivered more than the budget allows.
class EIFilterTextLimit : public Exception {
 public:
  using Exception::Exception;
};

// How much one read may take from a filter: the bytes of text (UTF-16, separators included), and the calls
// that deliver no character (skipped chunks, empty pieces), so that a filter that never ends its chunks ends.
struct TIFilterBudgets {
  int64_t MaxTextBytes = int64_t{1} << 28;  // 256 MiB, 128 Mi characters
  int64_t MaxEmptyCalls = 1000000;
};
inline constexpr TIFilterBudgets kIFilterBudgets{};
// The budgets in force (kIFilterBudgets until set); tests lower them. Set before reads start.
TIFilterBudgets IFilterBudgets();
void SetIFilterBudgets(const TIFilterBudgets& Budgets);

// Registers Factory for a lower-case extension without its dot (replacing an earlier registration). An
// extension looked up before keeps its remembered answer.
void RegisterTextFilter(const std::u16string& Extension, std::shared_ptr<ITextFilterFactory> Factory);
// Tests: drops every registration and every remembered answer, and zeroes the lookup count.
void ResetTextFilterRegistry();
// How often the registrations were searched for an extension not seen before.
int64_t TextFilterRegistrationLookups();

// The index of the text filter for a lower-case extension without its dot; -1 when it has none.
int IFilterIndexOf(std::u16string_view Extension);

// A text buffer (UTF-16LE, data format 6) whose content is read from a filter when it is made: the text of every
// text chunk, in blocks of kDataBlockSize bytes, with the separators the chunk breaks ask for. Made on the filter
// thread by ReadIFilterText; raises EAbort once Cancel is set, EIFilterTextLimit past the budgets.
class TVQEditorDataIFilterReader : public TVQEditorFile {
 public:
  TVQEditorDataIFilterReader(ITextFilter& Filter, const TIFilterBudgets& Budgets,
                             const std::atomic<bool>* Cancel = nullptr);

 private:
  void Read(ITextFilter& Filter, const TIFilterBudgets& Budgets, const std::atomic<bool>* Cancel);
};

// The text of FileName through filter Index, or null when it has no filter, the filter cannot read the file
// or the file has no text. DisplayName, when given, becomes the buffer's file name (unmodified, with the file's
// date). A protected file raises EIFilterPassword. Waits for the filter thread, polling AbortTest (EAbort).
std::unique_ptr<TVQEditorDataIFilterReader> ReadIFilterText(int Index, const std::u16string& FileName,
                                                            const std::u16string& DisplayName = u"",
                                                            const TConverterAbortTest& AbortTest = {});
