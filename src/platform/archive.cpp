// Listing, extracting and writing archives with libarchive: see archive.h.
#include "platform/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/SafeFileWriter.h"
#include "platform/dynload.h"
#include "platform/fileinfo.h"
#include "platform/fileops.h"
#include "platform/lazylibrary.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "platform/tempfiles.h"

namespace plat {

namespace {

// libarchive is opened at the first archive read or written, not linked: it brings a chain of libraries (XML,
// ICU, compression, cryptography) that every start would otherwise map and relocate. These are the functions taken
// from it, under their own names.
// clang-format off
#define TARVEX_ARCHIVE_FUNCTIONS(X) \
  X(archive_entry_clone) X(archive_entry_copy_pathname) X(archive_entry_filetype) X(archive_entry_free) \
  X(archive_entry_hardlink) X(archive_entry_is_data_encrypted) X(archive_entry_is_encrypted) X(archive_entry_mtime) \
  X(archive_entry_mtime_is_set) X(archive_entry_mtime_nsec) X(archive_entry_new) X(archive_entry_pathname) \
  X(archive_entry_pathname_utf8) X(archive_entry_perm) X(archive_entry_set_filetype) X(archive_entry_set_mtime) \
  X(archive_entry_set_pathname_utf8) X(archive_entry_set_perm) X(archive_entry_set_size) X(archive_entry_size) \
  X(archive_entry_size_is_set) X(archive_error_string) X(archive_read_data) X(archive_read_data_block) \
  X(archive_read_data_skip) X(archive_read_free) X(archive_read_new) X(archive_read_next_header) \
  X(archive_read_open_filename) X(archive_read_open_memory) X(archive_read_support_filter_all) \
  X(archive_read_support_format_all) X(archive_read_support_format_zip) X(archive_write_add_filter_bzip2) \
  X(archive_write_add_filter_gzip) X(archive_write_close) X(archive_write_data) X(archive_write_finish_entry) \
  X(archive_write_free) X(archive_write_header) X(archive_write_new) X(archive_write_open) \
  X(archive_write_set_bytes_in_last_block) X(archive_write_set_filter_option) X(archive_write_set_format_7zip) \
  X(archive_write_set_format_option) X(archive_write_set_format_pax_restricted) X(archive_write_set_format_zip)
// clang-format on

struct TArchiveApi {
// decltype takes each pointer's type from the declaration in libarchive's header without
// evaluating it, so the members match the real signatures and the program needs no link-time
// reference to the library.
#define TARVEX_ARCHIVE_MEMBER(Name) decltype(&::Name) Name = nullptr;
  TARVEX_ARCHIVE_FUNCTIONS(TARVEX_ARCHIVE_MEMBER)
#undef TARVEX_ARCHIVE_MEMBER
};

// One table shared by all the readers and writers below. Its pointers are null until TakeArchive
// has filled them, so each public pass calls RequireArchiveLibrary before it touches Arc.
TArchiveApi Arc;

// Fills Arc one function at a time and gives up with false at the first that TakeSymbol cannot
// supply; the functions after that one then keep their previous value.
bool TakeArchive(void* Library, const char*& Missing) {
#define TARVEX_ARCHIVE_TAKE(Name) \
  if (!TakeSymbol(Library, Arc.Name, #Name, Missing)) return false;
  TARVEX_ARCHIVE_FUNCTIONS(TARVEX_ARCHIVE_TAKE)
#undef TARVEX_ARCHIVE_TAKE
  return true;
}

// Opens libarchive before a pass; raises EArchiveError when it cannot be loaded, so that the archive is reported
// as unreadable the way a damaged one is.
void RequireArchiveLibrary() {
  if (!ArchiveLibrary().Load())
    throw EArchiveError(u"Archives cannot be read or written here: " + FileNameToUnicode(ArchiveLibrary().Error()));
}

// Used both as the read size given to libarchive and as the size of the copy buffers, so a sink of
// CopyData gets at most 65536 bytes per call.
constexpr size_t kBlock = 64 * 1024;

struct TReaderDeleter {
  // unique_ptr does not call its deleter for a null pointer, so an empty TReader can be destroyed
  // even when Arc was never filled.
  void operator()(archive* a) const { Arc.archive_read_free(a); }
};
struct TWriterDeleter {
  void operator()(archive* a) const { Arc.archive_write_free(a); }
};
using TReader = std::unique_ptr<archive, TReaderDeleter>;
using TWriter = std::unique_ptr<archive, TWriterDeleter>;

// Joins What, the file name and libarchive's own text, as in "Cannot open the archive x.zip:
// reason"; without such text the message ends after the name. The text belongs to the handle, so
// this must run before the handle is freed.
std::u16string ErrorOf(archive* a, std::u16string_view What, const std::u16string& FileName) {
  const char* s = Arc.archive_error_string(a);
  std::u16string m(What);
  m += u" ";
  m += FileName;
  if (s && *s) {
    m += u": ";
    m += FileNameToUnicode(s);
  }
  return m;
}

// A read that fails after the archive opened: its data end early or do not decode.
EArchiveError DamagedError(archive* a, const std::u16string& FileName) {
  const char* s = Arc.archive_error_string(a);
  // ErrorOf adds libarchive's reason when there is one; the fixed wording fills in only when there
  // is none, so the message never ends at the bare file name.
  return EArchiveError(ErrorOf(a, u"The archive is damaged or truncated:", FileName) +
                       (s && *s ? u"" : u": its data end early or cannot be decoded"));
}

TReader OpenReader(const std::u16string& FileName) {
  TReader a(Arc.archive_read_new());
  if (!a) throw EArchiveError(u"Out of memory opening " + FileName);
  Arc.archive_read_support_filter_all(a.get());
  Arc.archive_read_support_format_all(a.get());
  const std::string bytes = UnicodeToFileName(FileName);
  // The message is built while the handle is still alive; unwinding then frees it through TReader.
  if (Arc.archive_read_open_filename(a.get(), bytes.c_str(), kBlock) != ARCHIVE_OK)
    throw EArchiveError(ErrorOf(a.get(), u"Cannot open the archive", FileName));
  return a;
}

// The next header; false at the end. Warnings are accepted (an unknown extension, an unconvertible name).
bool NextHeader(archive* a, archive_entry*& e, const std::u16string& FileName) {
  // The entry that e is set to belongs to the archive handle and is reused by the next header
  // call. Callers take what they need from it first, and CopyEntry clones it.
  const int r = Arc.archive_read_next_header(a, &e);
  if (r == ARCHIVE_EOF) return false;
  // libarchive's codes are negative and grow more severe downwards, so this catches ARCHIVE_FAILED
  // and ARCHIVE_FATAL while ARCHIVE_WARN itself passes.
  if (r < ARCHIVE_WARN) throw DamagedError(a, FileName);
  return true;
}

bool IsValidUtf8(std::string_view s) {
  const std::u16string u = Utf8ToUtf16(s);
  for (char16_t c : u)
    if (c >= 0xDC80 && c <= 0xDCFF) return false;
  return Utf16ToUtf8(u) == s;
}

TArchiveEntryInfo InfoOf(archive_entry* e) {
  TArchiveEntryInfo info;
  const char* raw = Arc.archive_entry_pathname(e);
  const char* utf8 = Arc.archive_entry_pathname_utf8(e);
  // The stored bytes come first; the UTF-8 form stands in when libarchive has no byte form, and an
  // entry with neither gets an empty name.
  info.RawName = raw ? raw : (utf8 ? utf8 : "");
  if (utf8)
    info.Name = Utf8ToUtf16(utf8);
  else
    info.Name = FileNameToUnicode(info.RawName);
  const mode_t type = Arc.archive_entry_filetype(e);
  // The hard link test has to come before the type tests: a hard link can carry the type of a
  // regular file and would otherwise be listed as one. A type of 0 means none was stored, and such
  // an entry counts as a file.
  if (Arc.archive_entry_hardlink(e) != nullptr || type == AE_IFLNK)
    info.Type = TArchiveEntryType::Link;
  else if (type == AE_IFDIR)
    info.Type = TArchiveEntryType::Folder;
  else if (type == AE_IFREG || type == 0)
    info.Type = TArchiveEntryType::File;
  else
    info.Type = TArchiveEntryType::Other;
  // An unknown size is listed as 0, so 0 does not prove an entry empty. ReadEntry asks
  // archive_entry_size_is_set itself, because it has to tell the two apart.
  info.Size = Arc.archive_entry_size_is_set(e) ? Arc.archive_entry_size(e) : 0;
  if (Arc.archive_entry_mtime_is_set(e)) {
    info.HasTime = true;
    info.LastWrite = UnixToLocalDateTime(Arc.archive_entry_mtime(e), static_cast<int>(Arc.archive_entry_mtime_nsec(e)));
  }
  info.Encrypted = Arc.archive_entry_is_encrypted(e) != 0;
  // Permission bits of 0 are taken as none stored and leave Mode at -1. The mask keeps the nine
  // access bits plus set-user, set-group and sticky.
  if (Arc.archive_entry_perm(e) != 0) info.Mode = static_cast<int>(Arc.archive_entry_perm(e) & 07777);
  return info;
}

// A failed read of an entry's data: encrypted, or damaged.
[[noreturn]] void RaiseDataError(archive* a, const std::u16string& FileName) {
  const char* s = Arc.archive_error_string(a);
  const std::string msg = s ? s : "";
  // libarchive reports encryption here through its message text, not a code of its own. Dropping
  // the first letter makes "Encrypted" and "encrypted" both match, and likewise "Passphrase" and
  // "passphrase".
  if (msg.find("ncrypt") != std::string::npos || msg.find("assphrase") != std::string::npos)
    throw EArchiveEncrypted(ErrorOf(a, u"An entry is encrypted in", FileName));
  throw DamagedError(a, FileName);
}

// Counts N more bytes of the current entry (Item so far) against the budgets.
void CountData(int64_t N, int64_t& Item, int64_t MaxItemBytes, int64_t& TotalLeft, const std::u16string& FileName) {
  // Both counters change before either check, and reaching a limit exactly is allowed: with 100
  // bytes left, a block of 100 leaves 0 and passes, one of 101 leaves -1 and raises. When both
  // budgets are passed at once, the entry's own limit is the one reported.
  Item += N;
  TotalLeft -= N;
  if (Item > MaxItemBytes) throw EArchiveLimit(u"An entry is larger than the extraction limit allows in " + FileName);
  if (TotalLeft < 0)
    throw EArchiveTotalLimit(u"The archive holds more data than the extraction limit allows: " + FileName);
}

// Copies the rest of the current entry's data to Sink, counting against the budgets; Item: its bytes read before.
template <class TSink>
void CopyData(archive* a, const std::u16string& FileName, int64_t MaxItemBytes, int64_t& TotalLeft, TSink&& Sink,
              int64_t Item = 0) {
  // One buffer serves the whole entry, so memory use here does not grow with the entry's size.
  std::unique_ptr<char[]> buf(new char[kBlock]);
  while (true) {
    const la_ssize_t n = Arc.archive_read_data(a, buf.get(), kBlock);
    if (n == 0) return;
    if (n < 0) RaiseDataError(a, FileName);
    // Counting comes before the sink, so the block that breaks a budget is never written.
    CountData(n, Item, MaxItemBytes, TotalLeft, FileName);
    Sink(buf.get(), n);
  }
}

}  // namespace

TLazyLibrary& ArchiveLibrary() {
  // A function-local static is built at the first call, and building it is thread-safe in C++. The
  // library itself is opened by Load, in RequireArchiveLibrary.
  static TLazyLibrary Library(TARVEX_LIBARCHIVE_NAME, TakeArchive);
  return Library;
}

std::vector<TArchiveEntryInfo> ListArchiveFile(const std::u16string& FileName) {
  RequireArchiveLibrary();
  TReader a = OpenReader(FileName);
  std::vector<TArchiveEntryInfo> out;
  archive_entry* e = nullptr;
  while (NextHeader(a.get(), e, FileName)) {
    out.push_back(InfoOf(e));
    Arc.archive_read_data_skip(a.get());
  }
  return out;
}

void ExtractArchiveEntries(const std::u16string& FileName, const std::vector<TArchiveExtractJob>& Jobs,
                           int64_t MaxItemBytes, int64_t MaxTotalBytes) {
  // With nothing to extract, neither the library nor the archive is opened, so a missing archive
  // raises nothing here.
  if (Jobs.empty()) return;
  RequireArchiveLibrary();
  // Sorts the jobs by entry index, which lets them come in any order, and being a multimap it lets
  // several jobs ask for the same entry. The pointers refer into Jobs, which outlives the pass.
  std::multimap<size_t, const TArchiveExtractJob*> wanted;
  for (const TArchiveExtractJob& j : Jobs) wanted.emplace(j.Index, &j);
  TReader a = OpenReader(FileName);
  archive_entry* e = nullptr;
  size_t index = 0;
  int64_t totalLeft = MaxTotalBytes;
  // The pass ends as soon as the last wanted entry is written; what follows in the archive is not
  // read, so damage there goes unnoticed.
  while (!wanted.empty() && NextHeader(a.get(), e, FileName)) {
    auto range = wanted.equal_range(index);
    if (range.first != range.second) {
      // Checked before the destinations are opened, so the files of an encrypted entry are not
      // truncated.
      if (Arc.archive_entry_is_data_encrypted(e)) throw EArchiveEncrypted(u"An entry is encrypted in " + FileName);
      // One stream per job for this entry: the data are decompressed and counted against the
      // budgets once, then written to each destination.
      std::vector<std::unique_ptr<TFileStream>> sinks;
      for (auto it = range.first; it != range.second; ++it) {
        sinks.push_back(std::make_unique<TFileStream>(it->second->Dest, TFileStream::fmOpenReadWrite));
        sinks.back()->SetSize(0);
      }
      CopyData(a.get(), FileName, MaxItemBytes, totalLeft, [&](const char* p, int64_t n) {
        for (auto& s : sinks) s->WriteBuffer(p, n);
      });
      // Erasing what is done leaves in wanted the jobs still open, which both ends the loop early
      // and tells the check after it whether an index lay past the end.
      wanted.erase(range.first, range.second);
    } else {
      Arc.archive_read_data_skip(a.get());
    }
    ++index;
  }
  if (!wanted.empty()) throw EArchiveError(u"The archive has fewer entries than asked for: " + FileName);
}

namespace {

// The current entry's data into a new temporary file: Head (bytes already read from it) and then the rest.
void ReadEntryToFile(archive* a, const std::u16string& FileName, std::string_view Head, int64_t MaxItemBytes,
                     int64_t& TotalLeft, const std::u16string& TempPrefix, TArchiveEntryData& Data) {
  // The name goes into Data before the try block so that the handler can delete the file. By then
  // unwinding has closed the stream, which lives inside the block.
  Data.File = CreateTempFileName(TempPrefix);
  try {
    TFileStream out(Data.File, TFileStream::fmOpenReadWrite);
    if (!Head.empty()) out.WriteBuffer(Head.data(), static_cast<int64_t>(Head.size()));
    Data.Size = static_cast<int64_t>(Head.size());
    // Data.Size is passed by value as the bytes already read, so the entry limit covers Head as
    // well. TotalLeft is not charged for Head here: ReadEntry counted those bytes when it read
    // them.
    CopyData(
        a, FileName, MaxItemBytes, TotalLeft,
        [&](const char* p, int64_t n) {
          out.WriteBuffer(p, n);
          Data.Size += n;
        },
        Data.Size);
  } catch (...) {
    RemoveFile(Data.File);
    Data.File.clear();
    throw;
  }
}

// The current entry's data: into an array when its stored size is within MemoryBound (decompressed straight into
// it), else into a temporary file.
TArchiveEntryData ReadEntry(archive* a, archive_entry* e, const std::u16string& FileName, bool ToFile,
                            int64_t MaxItemBytes, int64_t& TotalLeft, int64_t MemoryBound,
                            const std::u16string& TempPrefix, const TArchiveReadCalls& Calls) {
  TArchiveEntryData data;
  // -1 marks a size the header does not give. No array can be measured for such an entry, so it
  // goes to a file just like one above MemoryBound.
  const int64_t stored = Arc.archive_entry_size_is_set(e) ? Arc.archive_entry_size(e) : -1;
  if (ToFile || stored < 0 || stored > MemoryBound) {
    ReadEntryToFile(a, FileName, {}, MaxItemBytes, TotalLeft, TempPrefix, data);
    return data;
  }
  int64_t item = 0;
  // An entry stored as empty gets no array: Bytes stays null and Size stays 0.
  if (stored > 0) data.Bytes = Calls.Allocate(static_cast<size_t>(stored));
  while (data.Size < stored) {
    const la_ssize_t n =
        Arc.archive_read_data(a, data.Bytes.get() + data.Size, static_cast<size_t>(stored - data.Size));
    if (n < 0) RaiseDataError(a, FileName);
    // An entry that ends before its stated size is returned as it is, with Size telling how many
    // bytes of the array are filled.
    if (n == 0) return data;
    CountData(n, item, MaxItemBytes, TotalLeft, FileName);
    data.Size += n;
  }
  // The entry must end where its header said; one that goes on is read into a file after all.
  char probe[512];
  // The array is full, so a further read needs room of its own. Example: the header says 1000
  // bytes but the entry has 1300; the loop fills 1000, this read returns 300, and head hands all
  // 1300 to ReadEntryToFile, which appends whatever still follows.
  const la_ssize_t n = Arc.archive_read_data(a, probe, sizeof probe);
  if (n < 0) RaiseDataError(a, FileName);
  if (n == 0) return data;
  CountData(n, item, MaxItemBytes, TotalLeft, FileName);
  std::string head(reinterpret_cast<const char*>(data.Bytes.get()), static_cast<size_t>(data.Size));
  head.append(probe, static_cast<size_t>(n));
  // head now holds a copy, so the array is let go before the file is written and an allocator that
  // reuses arrays can have it back.
  data.Bytes.reset();
  ReadEntryToFile(a, FileName, head, MaxItemBytes, TotalLeft, TempPrefix, data);
  return data;
}

// The pass of ReadArchiveEntries on the calling thread.
void ReadPass(const std::u16string& FileName, const std::vector<TArchiveReadJob>& Jobs, int64_t MaxItemBytes,
              int64_t MaxTotalBytes, int64_t MemoryBound, const std::u16string& TempPrefix,
              const TArchiveReadCalls& Calls) {
  // Declared outside the rounds, so reopening the archive does not renew the budget. Entries
  // skipped on the way back to the old place are not charged again.
  int64_t totalLeft = MaxTotalBytes;
  size_t next = 0;
  // Each round reads from the start of the archive up to the end or to a damaged entry; after one, the library
  // may not read on, so the next round opens the archive again and goes on past it.
  while (next < Jobs.size()) {
    TReader a = OpenReader(FileName);
    archive_entry* e = nullptr;
    size_t index = 0;
    bool damaged = false;
    while (next < Jobs.size()) {
      if (!NextHeader(a.get(), e, FileName))
        throw EArchiveError(u"The archive has fewer entries than asked for: " + FileName);
      // Both sequences only move forward, which is why Jobs must be sorted and without duplicates.
      // With jobs for entries 2 and 5, entries 0 and 1 are skipped, 2 is read as job 0, 3 and 4
      // are skipped, and 5 is read as job 1. A repeated index would never match again and the pass
      // would end with the error above.
      if (index++ != Jobs[next].Index) {
        Arc.archive_read_data_skip(a.get());
        continue;
      }
      if (Arc.archive_entry_is_data_encrypted(e)) throw EArchiveEncrypted(u"An entry is encrypted in " + FileName);
      // Advanced before the read, so that after damage the next round starts with the following
      // job and does not try the damaged one again.
      const size_t job = next++;
      TArchiveEntryData data;
      try {
        // EArchiveLimit (with EArchiveTotalLimit) and EArchiveEncrypted derive from EArchiveError,
        // so their handlers must come first; otherwise a spent budget would be reported as one
        // damaged entry and the pass would go on. Done is called outside this try, so an exception
        // from the receiver is not taken for damage either.
        data =
            ReadEntry(a.get(), e, FileName, Jobs[job].ToFile, MaxItemBytes, totalLeft, MemoryBound, TempPrefix, Calls);
      } catch (const EArchiveLimit&) {
        throw;
      } catch (const EArchiveEncrypted&) {
        throw;
      } catch (const EArchiveError& err) {
        Calls.Damaged(job, err);
        damaged = true;
        break;
      }
      Calls.Done(job, data);
      // A receiver that wants to keep the file has cleared the name by now.
      if (!data.File.empty()) RemoveFile(data.File);
    }
    // Without damage the inner loop ends only when the jobs are used up. After damage in the last
    // job the outer condition ends the pass and the archive is not opened again.
    if (!damaged) break;
  }
}

// The pass on a helper thread that reads ahead of the caller, who takes the entries from a queue in their order.
class TReadAhead {
 public:
  explicit TReadAhead(int64_t Bytes) : limit_(Bytes) {}

  void Run(const std::u16string& FileName, const std::vector<TArchiveReadJob>& Jobs, int64_t MaxItemBytes,
           int64_t MaxTotalBytes, int64_t MemoryBound, const std::u16string& TempPrefix,
           const TArchiveReadCalls& Calls) {
    // The thread captures the parameters by reference, so Run must join it on every way out before
    // they go out of scope.
    std::thread reader([&] { Produce(FileName, Jobs, MaxItemBytes, MaxTotalBytes, MemoryBound, TempPrefix); });
    try {
      TItem item;
      while (Take(item)) {
        // The error crossed the threads as its message and is made anew here as a plain
        // EArchiveError; limits and encryption do not come this way but through failure_.
        if (item.Damaged)
          Calls.Damaged(item.Job, EArchiveError(item.Error));
        else
          Calls.Done(item.Job, item.Data);
        // Not taken by the receiver: it goes.
        if (!item.Data.File.empty()) RemoveFile(item.Data.File);
        // Drops the reference to the array before Take may wait. Otherwise the pool would still
        // see it in use and Allocate would have to make another.
        item = TItem();
      }
    } catch (...) {
      // The order matters: Stop wakes a helper waiting in Put, join waits until it is gone, and
      // only then can Drop go through the queue without the lock.
      Stop();
      reader.join();
      Drop();
      throw;
    }
    reader.join();
    // Raised after the queue has been emptied, so the caller first gets the entries read before
    // the failure. The join makes failure_ readable without the lock.
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct TItem {
    size_t Job = 0;
    TArchiveEntryData Data;
    bool Damaged = false;
    std::u16string Error;
  };
  // Thrown by Put to unwind ReadPass once the caller has given up. It has no base class, so no
  // handler for archive errors catches it.
  struct TStopped {};

  void Produce(const std::u16string& FileName, const std::vector<TArchiveReadJob>& Jobs, int64_t MaxItemBytes,
               int64_t MaxTotalBytes, int64_t MemoryBound, const std::u16string& TempPrefix) {
    // ReadPass runs unchanged on the helper; these calls replace the caller's own, which therefore
    // stay on the caller's thread.
    TArchiveReadCalls calls;
    calls.Allocate = [this](size_t Size) { return Allocate(Size); };
    calls.Done = [&](size_t Job, TArchiveEntryData& Data) {
      Put({Job, std::move(Data), false, {}});
      // The queue now owns the file. A moved-from string has no guaranteed value, so Data is reset
      // explicitly; a name left in it would make ReadPass delete the file before the caller gets
      // it.
      Data = TArchiveEntryData();
    };
    calls.Damaged = [&](size_t Job, const EArchiveError& Error) { Put({Job, {}, true, Error.Message()}); };
    try {
      // The helper's exceptions must end here, since one leaving a thread function terminates the
      // program. TStopped is the expected end after Stop and is dropped; the rest are kept for Run
      // to raise again.
      ReadPass(FileName, Jobs, MaxItemBytes, MaxTotalBytes, MemoryBound, TempPrefix, calls);
    } catch (const TStopped&) {
    } catch (...) {
      std::lock_guard<std::mutex> hold(lock_);
      failure_ = std::current_exception();
    }
    std::lock_guard<std::mutex> hold(lock_);
    // Set on every path, after failure_: Take waits for it, and without it the caller would wait
    // forever once the queue is empty.
    finished_ = true;
    changed_.notify_all();
  }

  // An array of at least Size bytes: one the caller gave up again when there is one, so that the pages of the
  // arrays in flight are touched once rather than supplied anew for every entry.
  std::shared_ptr<uint8_t[]> Allocate(size_t Size) {
    // A use count of 1 means the pool alone holds the array. Only this thread hands arrays out of
    // the pool, so the count cannot rise again between the test and the return.
    for (auto& [array, capacity] : pool_)
      if (capacity >= Size && array.use_count() == 1) {
        // The count is read without ordering: the fence orders the last holder's reads of the array (before it let
        // go) before the writes the array now takes.
        std::atomic_thread_fence(std::memory_order_acquire);
        return array;
      }
    // Capacities double from 64 KiB so that an array fits later entries of similar size: 100000
    // bytes get 131072.
    size_t capacity = 64 * 1024;
    while (capacity < Size) capacity *= 2;
    std::shared_ptr<uint8_t[]> array(new uint8_t[capacity]);
    // The pool keeps up to twice the read-ahead limit. An array beyond that is still handed out,
    // but is freed when its last holder lets go.
    if (pooled_ + static_cast<int64_t>(capacity) <= 2 * limit_) {
      pool_.emplace_back(array, capacity);
      pooled_ += static_cast<int64_t>(capacity);
    }
    return array;
  }

  // Queues an entry once the queue has room for it (an empty queue takes any entry).
  void Put(TItem Item) {
    std::unique_lock<std::mutex> hold(lock_);
    // Size counts for entries in files too, so the limit also bounds the temporary disk space
    // waiting in the queue. With a limit of 10 and 8 queued, an entry of 5 waits until at most 5
    // are left; one of 20 waits for an empty queue.
    changed_.wait(hold, [&] { return stop_ || queue_.empty() || queued_ + Item.Data.Size <= limit_; });
    if (stop_) {
      // The entry will not reach the queue, so Drop would not find its file; it is deleted here.
      if (!Item.Data.File.empty()) RemoveFile(Item.Data.File);
      throw TStopped();
    }
    queued_ += Item.Data.Size;
    queue_.push_back(std::move(Item));
    changed_.notify_all();
  }

  bool Take(TItem& Item) {
    std::unique_lock<std::mutex> hold(lock_);
    // finished_ alone does not end the taking: entries still queued are handed out first, and
    // false comes once the queue is empty as well.
    changed_.wait(hold, [&] { return finished_ || !queue_.empty(); });
    if (queue_.empty()) return false;
    Item = std::move(queue_.front());
    queue_.pop_front();
    // The room is given back when the entry is taken, not when the caller is done with it, so the
    // helper reads on while the caller works.
    queued_ -= Item.Data.Size;
    changed_.notify_all();
    return true;
  }

  void Stop() {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
    changed_.notify_all();
  }

  // The files of entries nobody took.
  void Drop() {
    for (TItem& item : queue_)
      if (!item.Data.File.empty()) RemoveFile(item.Data.File);
    queue_.clear();
  }

  const int64_t limit_;
  std::mutex lock_;
  // Serves both directions, the reader waiting for room and the caller waiting for an entry; each
  // waits with its own predicate, and each change of state notifies all.
  std::condition_variable changed_;
  std::deque<TItem> queue_;
  int64_t queued_ = 0;
  bool finished_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
  // Arrays for entries, kept for reuse (the reading thread's own).
  std::vector<std::pair<std::shared_ptr<uint8_t[]>, size_t>> pool_;
  int64_t pooled_ = 0;
};

}  // namespace

void ReadArchiveEntries(const std::u16string& FileName, const std::vector<TArchiveReadJob>& Jobs, int64_t MaxItemBytes,
                        int64_t MaxTotalBytes, int64_t MemoryBound, const std::u16string& TempPrefix, int64_t ReadAhead,
                        const TArchiveReadCalls& Calls) {
  if (Jobs.empty()) return;
  // Loaded on the calling thread before any helper starts, so the helper finds Arc already filled.
  RequireArchiveLibrary();
  if (ReadAhead <= 0) {
    ReadPass(FileName, Jobs, MaxItemBytes, MaxTotalBytes, MemoryBound, TempPrefix, Calls);
    return;
  }
  TReadAhead(ReadAhead).Run(FileName, Jobs, MaxItemBytes, MaxTotalBytes, MemoryBound, TempPrefix, Calls);
}

namespace {
const std::u16string kMemoryZipName = u"(ZIP in memory)";
}  // namespace

// State between calls: Item counts the bytes read of the current entry, while TotalLeft points at
// the caller's counter, which several readers may share and which must outlive this one.
struct TZipMemoryReader::TImpl {
  TReader A;
  int64_t MaxItem = 0;
  int64_t* TotalLeft = nullptr;
  int64_t Item = 0;
  bool Encrypted = false;
  bool InEntry = false;
};

TZipMemoryReader::TZipMemoryReader(std::string_view Zip, int64_t MaxItemBytes, int64_t& TotalLeft)
    : FImpl(std::make_unique<TImpl>()) {
  RequireArchiveLibrary();
  FImpl->A.reset(Arc.archive_read_new());
  FImpl->MaxItem = MaxItemBytes;
  FImpl->TotalLeft = &TotalLeft;
  archive* a = FImpl->A.get();
  if (!a) throw EArchiveError(u"Out of memory opening " + kMemoryZipName);
  // ZIP is the one format enabled, so data in another format are refused rather than read as an
  // archive.
  Arc.archive_read_support_format_zip(a);
  if (Arc.archive_read_open_memory(a, Zip.data(), Zip.size()) != ARCHIVE_OK)
    throw EArchiveError(ErrorOf(a, u"Cannot open the archive", kMemoryZipName));
}

// Defined here because unique_ptr needs the complete TImpl to destroy it.
TZipMemoryReader::~TZipMemoryReader() = default;

bool TZipMemoryReader::NextEntry(std::string& Name) {
  archive_entry* e = nullptr;
  // Cleared first so that ReadBlock returns false when no further entry is found or the header
  // read raises.
  FImpl->InEntry = false;
  while (NextHeader(FImpl->A.get(), e, kMemoryZipName)) {
    const mode_t type = Arc.archive_entry_filetype(e);
    if (Arc.archive_entry_hardlink(e) != nullptr || (type != AE_IFREG && type != 0)) continue;
    const char* name = Arc.archive_entry_pathname(e);
    Name = name ? name : "";
    FImpl->Item = 0;
    // Kept for ReadBlock, which raises it: a caller can step over an encrypted entry as long as it
    // does not read its data.
    FImpl->Encrypted = Arc.archive_entry_is_data_encrypted(e) != 0;
    FImpl->InEntry = true;
    return true;
  }
  return false;
}

bool TZipMemoryReader::ReadBlock(std::string& Out) {
  if (!FImpl->InEntry) return false;
  archive* a = FImpl->A.get();
  if (FImpl->Encrypted) throw EArchiveEncrypted(u"An entry is encrypted in " + kMemoryZipName);
  const void* p = nullptr;
  size_t n = 0;
  la_int64_t offset = 0;
  while (true) {
    // Yields a pointer into libarchive's own buffer, valid until the next call on the handle,
    // which is why the bytes are copied into Out below.
    const int r = Arc.archive_read_data_block(a, &p, &n, &offset);
    if (r == ARCHIVE_EOF) {
      FImpl->InEntry = false;
      return false;
    }
    if (r < ARCHIVE_WARN) {
      const char* s = Arc.archive_error_string(a);
      const std::string msg = s ? s : "";
      if (msg.find("ncrypt") != std::string::npos || msg.find("assphrase") != std::string::npos)
        throw EArchiveEncrypted(ErrorOf(a, u"An entry is encrypted in", kMemoryZipName));
      throw EArchiveError(ErrorOf(a, u"Cannot read the archive", kMemoryZipName));
    }
    // Empty blocks are passed over, so true means that Out has grown.
    if (n > 0) break;
  }
  const int64_t size = static_cast<int64_t>(n);
  // Counted before the append, so Out is unchanged when a budget is passed.
  FImpl->Item += size;
  *FImpl->TotalLeft -= size;
  if (FImpl->Item > FImpl->MaxItem)
    throw EArchiveLimit(u"An entry is larger than the extraction limit allows in " + kMemoryZipName);
  if (*FImpl->TotalLeft < 0)
    throw EArchiveTotalLimit(u"The archive holds more data than the extraction limit allows: " + kMemoryZipName);
  Out.append(static_cast<const char*>(p), n);
  return true;
}

namespace {

struct TWriteTarget {
  SafeFileWriter* Out = nullptr;
  std::exception_ptr Error;
};

// libarchive calls this from C code, which a C++ exception must not pass through. The exception is
// stored in the target instead, -1 makes the library's call fail, and Check raises the original
// one.
la_ssize_t WriteToTarget(archive*, void* client, const void* buffer, size_t length) {
  auto* t = static_cast<TWriteTarget*>(client);
  try {
    t->Out->WriteBuffer(buffer, static_cast<int64_t>(length));
    return static_cast<la_ssize_t>(length);
  } catch (...) {
    t->Error = std::current_exception();
    return -1;
  }
}

// Names that pass the UTF-8 test are set as text, so that the format can record them as UTF-8; the
// others are copied byte for byte.
void SetEntryName(archive_entry* e, const std::string& Name) {
  if (IsValidUtf8(Name))
    Arc.archive_entry_set_pathname_utf8(e, Name.c_str());
  else
    Arc.archive_entry_copy_pathname(e, Name.c_str());
}

void Check(archive* w, int r, TWriteTarget& t, const std::u16string& Dest) {
  // Looked at before r, so the caller gets the real cause, such as a stream error from the
  // destination, and not libarchive's report that a write failed.
  if (t.Error) std::rethrow_exception(t.Error);
  if (r < ARCHIVE_WARN) throw EArchiveError(ErrorOf(w, u"Cannot write the archive", Dest));
}

// Copies the entry E that the reader A stands at, under Item's name.
void CopyEntry(archive* A, archive_entry* E, const TArchiveWriteItem& Item, archive* W, TWriteTarget& Target,
               const std::u16string& Source, const std::u16string& Dest) {
  // The clone keeps the size, time and permissions of the old entry while its name changes; E
  // itself belongs to the reader.
  std::unique_ptr<archive_entry, void (*)(archive_entry*)> c(Arc.archive_entry_clone(E), Arc.archive_entry_free);
  SetEntryName(c.get(), Item.RawName);
  Check(W, Arc.archive_write_header(W, c.get()), Target, Dest);
  if (Arc.archive_entry_size(c.get()) > 0 || Arc.archive_entry_filetype(c.get()) == AE_IFREG) {
    // Copying has no budget: both limits are set so high that CountData does not raise.
    int64_t left = INT64_MAX;
    CopyData(A, Source, INT64_MAX, left, [&](const char* p, int64_t n) {
      // ARCHIVE_FATAL makes Check raise in any case, either the stored exception or libarchive's
      // error.
      if (Arc.archive_write_data(W, p, static_cast<size_t>(n)) < 0) Check(W, ARCHIVE_FATAL, Target, Dest);
    });
  }
  Check(W, Arc.archive_write_finish_entry(W), Target, Dest);
}

// Adds Item's file as a new entry.
void AddFileEntry(archive* W, const TArchiveWriteItem& Item, char* Buf, TWriteTarget& Target,
                  const std::u16string& Dest) {
  TFileStream in(Item.File, TFileStream::fmOpenRead);
  TFileStatus st;
  std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(Arc.archive_entry_new(), Arc.archive_entry_free);
  SetEntryName(e.get(), Item.RawName);
  Arc.archive_entry_set_filetype(e.get(), AE_IFREG);
  Arc.archive_entry_set_perm(e.get(), Item.Mode >= 0 ? static_cast<mode_t>(Item.Mode) : 0644);
  // The header states this size before the data follow, so it is fixed here: a file that grows
  // meanwhile is cut off at it, and one that shrinks raises. A file of 150000 bytes is read as
  // 65536, 65536 and 18928.
  const int64_t size = in.Size();
  Arc.archive_entry_set_size(e.get(), size);
  if (GetFileStatus(Item.File, st)) Arc.archive_entry_set_mtime(e.get(), st.LastWrite.tv_sec, st.LastWrite.tv_nsec);
  Check(W, Arc.archive_write_header(W, e.get()), Target, Dest);
  int64_t done = 0;
  while (done < size) {
    const int64_t n = in.Read(Buf, std::min<int64_t>(kBlock, size - done));
    if (n <= 0) throw EReadError(u"The file became shorter while it was added to an archive: " + Item.File);
    if (Arc.archive_write_data(W, Buf, static_cast<size_t>(n)) < 0) Check(W, ARCHIVE_FATAL, Target, Dest);
    done += n;
  }
  Check(W, Arc.archive_write_finish_entry(W), Target, Dest);
}

}  // namespace

void WriteArchiveFile(const std::u16string& Dest, TArchiveWriteFormat Format, const std::u16string& Source,
                      const std::vector<TArchiveWriteItem>& Items) {
  RequireArchiveLibrary();
  SafeFileWriter out(Dest);
  // Declared before the writer, so it is destroyed after it: freeing an unfinished archive may
  // still call WriteToTarget, which needs target and out.
  TWriteTarget target{&out, nullptr};
  TWriter w(Arc.archive_write_new());
  if (!w) throw EArchiveError(u"Out of memory writing " + Dest);
  int r = ARCHIVE_OK;
  switch (Format) {
    case TArchiveWriteFormat::Zip:
      r = Arc.archive_write_set_format_zip(w.get());
      Arc.archive_write_set_format_option(w.get(), "zip", "hdrcharset", "UTF-8");
      break;
    case TArchiveWriteFormat::SevenZip: r = Arc.archive_write_set_format_7zip(w.get()); break;
    case TArchiveWriteFormat::Tar:
    case TArchiveWriteFormat::TarGZ:
    case TArchiveWriteFormat::TarBZ2:
      r = Arc.archive_write_set_format_pax_restricted(w.get());
      Arc.archive_write_set_format_option(w.get(), "pax", "hdrcharset", "UTF-8");
      break;
  }
  // The filter is added only if the format was accepted, so r keeps the first failure for the
  // check below.
  if (r == ARCHIVE_OK && Format == TArchiveWriteFormat::TarGZ) r = Arc.archive_write_add_filter_gzip(w.get());
  if (r == ARCHIVE_OK && Format == TArchiveWriteFormat::TarBZ2) {
    r = Arc.archive_write_add_filter_bzip2(w.get());
    if (r == ARCHIVE_OK) r = Arc.archive_write_set_filter_option(w.get(), "bzip2", "compression-level", "5");
  }
  if (r != ARCHIVE_OK) throw EArchiveError(ErrorOf(w.get(), u"Cannot write the archive", Dest));
  // Turns off the padding of the last output block, so nothing follows the end of the ZIP, 7z or
  // compressed data. A plain tar keeps the customary padding.
  if (Format != TArchiveWriteFormat::Tar) Arc.archive_write_set_bytes_in_last_block(w.get(), 1);
  if (Arc.archive_write_open(w.get(), &target, nullptr, WriteToTarget, nullptr) != ARCHIVE_OK)
    Check(w.get(), ARCHIVE_FATAL, target, Dest);

  std::unique_ptr<char[]> buf(new char[kBlock]);
  // Opened at the first copied item, so Source may be empty when there are only added files.
  TReader a;
  size_t next = 0;  // the index of the next entry of Source to read
  for (const TArchiveWriteItem& i : Items) {
    if (!i.FromSource) {
      AddFileEntry(w.get(), i, buf.get(), target, Dest);
      continue;
    }
    if (!a) a = OpenReader(Source);
    // The reader moves forward only. After entry 3 was copied next is 4, so asking for entry 3 or
    // an earlier one is refused.
    if (i.SourceIndex < next) throw EArchiveError(u"An entry is to be copied twice or out of its order into " + Dest);
    archive_entry* e = nullptr;
    for (;; ++next) {
      if (!NextHeader(a.get(), e, Source))
        throw EArchiveError(u"The archive has fewer entries than expected: " + Source);
      if (next == i.SourceIndex) break;
      Arc.archive_read_data_skip(a.get());
    }
    // The break left the loop without its increment, and the reader already stands at this entry,
    // so the next header belongs to the one after it.
    ++next;
    CopyEntry(a.get(), e, i, w.get(), target, Source, Dest);
  }
  // Closing writes what the format puts at the end, such as the directory of a ZIP, so it can
  // still fail and must be checked before the commit.
  Check(w.get(), Arc.archive_write_close(w.get()), target, Dest);
  // The writer is gone before the file is committed, so nothing can write to it afterwards. An
  // exception anywhere above skips Commit.
  w.reset();
  out.Commit();
}

}  // namespace plat
