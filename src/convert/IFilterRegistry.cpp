// The registry of text filters, the filter thread, and the assembly of a filter's text (see IFilterRegistry.h).
#include "convert/IFilterRegistry.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/lockrules.h"

namespace {

// --- Registrations and remembered answers ---

struct TExtensionIFilter {
  std::shared_ptr<ITextFilterFactory> Factory;  // null: the extension has no usable filter
  bool Prepared = false;                        // Prepare was asked (once)
};

struct TRegistry {
  plat::TMutex Lock;
  std::map<std::u16string, std::shared_ptr<ITextFilterFactory>, std::less<>> Registrations TV_GUARDED_BY(Lock);
  // Lower-case extension -> index into Entries; indexes never change once given out.
  std::map<std::u16string, int, std::less<>> Extensions TV_GUARDED_BY(Lock);
  std::vector<TExtensionIFilter> Entries TV_GUARDED_BY(Lock);
  int64_t Lookups TV_GUARDED_BY(Lock) = 0;
  TIFilterBudgets Budgets TV_GUARDED_BY(Lock) = kIFilterBudgets;
};

// Lives until the process ends, so that no exit order can leave a reader with a destroyed lock.
TRegistry& Registry() {
  static TRegistry* registry = new TRegistry;
  return *registry;
}

// --- The filter thread ---

// One piece of work for the filter thread, shared by the thread and the caller (who may stop waiting on abort).
struct TFilterJob {
  std::function<void()> Work;
  plat::TMutex Lock;
  std::condition_variable_any Done;
  bool Finished TV_GUARDED_BY(Lock) = false;
  std::exception_ptr Failure TV_GUARDED_BY(Lock);
  std::atomic<bool> Cancel{false};
};

class TFilterThread {
 public:
  TFilterThread() : thread_([this] { Run(); }) { thread_.detach(); }

  bool IsCurrent() const { return std::this_thread::get_id() == id_.load(); }

  void Queue(std::shared_ptr<TFilterJob> Job) {
    {
      plat::TLockHold guard(lock_);
      jobs_.push_back(std::move(Job));
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    id_.store(std::this_thread::get_id());
    for (;;) {
      std::shared_ptr<TFilterJob> job;
      {
        plat::TLockHold guard(lock_);
        while (jobs_.empty()) wake_.wait(lock_);
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      std::exception_ptr failure;
      if (!job->Cancel.load()) {
        try {
          job->Work();
        } catch (...) {
          failure = std::current_exception();
        }
      }
      {
        plat::TLockHold guard(job->Lock);
        job->Failure = failure;
        job->Finished = true;
      }
      job->Done.notify_all();
    }
  }

  std::atomic<std::thread::id> id_{};
  plat::TMutex lock_;
  std::condition_variable_any wake_;
  std::deque<std::shared_ptr<TFilterJob>> jobs_ TV_GUARDED_BY(lock_);
  std::thread thread_;
};

// Made on first use, never destroyed: the thread waits for work until the process ends.
TFilterThread& FilterThread() {
  static TFilterThread* thread = new TFilterThread;
  return *thread;
}

// How often a waiting caller asks its abort test.
constexpr auto kAbortPollInterval = std::chrono::milliseconds(50);

// Runs Work on the filter thread and waits for it; its exception is raised here. An abort stops the wait at
// once with EAbort and marks the work cancelled.
void RunOnFilterThread(std::function<void(const std::atomic<bool>& Cancel)> Work,
                       const TConverterAbortTest& AbortTest) {
  auto job = std::make_shared<TFilterJob>();
  TFilterThread& thread = FilterThread();
  if (thread.IsCurrent()) return Work(job->Cancel);
  TFilterJob* raw = job.get();
  job->Work = [raw, work = std::move(Work)] { work(raw->Cancel); };
  thread.Queue(job);
  plat::TLockHold guard(job->Lock);
  while (!job->Finished) {
    if (AbortTest) {
      job->Done.wait_for(job->Lock, kAbortPollInterval);
      if (job->Finished) break;
      job->Lock.unlock();
      const bool abort = AbortTest();
      job->Lock.lock();
      if (abort && !job->Finished) {
        job->Cancel.store(true);
        throw EAbort();
      }
    } else {
      job->Done.wait(job->Lock);
    }
  }
  if (job->Failure) std::rethrow_exception(job->Failure);
}

// Prepares the factory of entry Index once (on the filter thread); false when it has none or it failed.
bool PrepareOnFilterThread(int Index) {
  TRegistry& r = Registry();
  std::shared_ptr<ITextFilterFactory> factory;
  {
    plat::TLockHold guard(r.Lock);
    TExtensionIFilter& entry = r.Entries[static_cast<size_t>(Index)];
    if (entry.Prepared) return entry.Factory != nullptr;
    entry.Prepared = true;
    factory = entry.Factory;
  }
  bool prepared = false;
  try {
    prepared = factory && factory->Prepare();
  } catch (...) {
    // A factory that fails by raising fails like one that answers false.
  }
  if (prepared) return true;
  plat::TLockHold guard(r.Lock);
  r.Entries[static_cast<size_t>(Index)].Factory.reset();
  return false;
}

void PutLE16(uint8_t* Out, const char16_t* Text, size_t Count) {
  for (size_t i = 0; i < Count; ++i) {
    Out[2 * i] = static_cast<uint8_t>(Text[i] & 0xFF);
    Out[2 * i + 1] = static_cast<uint8_t>(Text[i] >> 8);
  }
}

}  // namespace

TIFilterBudgets IFilterBudgets() {
  TRegistry& r = Registry();
  plat::TLockHold guard(r.Lock);
  return r.Budgets;
}

void SetIFilterBudgets(const TIFilterBudgets& Budgets) {
  TRegistry& r = Registry();
  plat::TLockHold guard(r.Lock);
  r.Budgets = Budgets;
}

void RegisterTextFilter(const std::u16string& Extension, std::shared_ptr<ITextFilterFactory> Factory) {
  TRegistry& r = Registry();
  plat::TLockHold guard(r.Lock);
  r.Registrations[Extension] = std::move(Factory);
}

void ResetTextFilterRegistry() {
  TRegistry& r = Registry();
  plat::TLockHold guard(r.Lock);
  r.Registrations.clear();
  r.Extensions.clear();
  r.Entries.clear();
  r.Lookups = 0;
}

int64_t TextFilterRegistrationLookups() {
  TRegistry& r = Registry();
  plat::TLockHold guard(r.Lock);
  return r.Lookups;
}

int IFilterIndexOf(std::u16string_view Extension) {
  TRegistry& r = Registry();
  int index;
  {
    plat::TLockHold guard(r.Lock);
    if (const auto known = r.Extensions.find(Extension); known != r.Extensions.end()) {
      const TExtensionIFilter& entry = r.Entries[static_cast<size_t>(known->second)];
      return entry.Factory ? known->second : -1;
    }
    ++r.Lookups;
    const auto registered = r.Registrations.find(Extension);
    index = static_cast<int>(r.Entries.size());
    r.Entries.push_back({registered == r.Registrations.end() ? nullptr : registered->second, false});
    r.Extensions.emplace(std::u16string(Extension), index);
    if (!r.Entries.back().Factory) return -1;
  }
  bool usable = false;
  RunOnFilterThread([&](const std::atomic<bool>&) { usable = PrepareOnFilterThread(index); }, {});
  return usable ? index : -1;
}

std::unique_ptr<TVQEditorDataIFilterReader> ReadIFilterText(int Index, const std::u16string& FileName,
                                                            const std::u16string& DisplayName,
                                                            const TConverterAbortTest& AbortTest) {
  TRegistry& r = Registry();
  TIFilterBudgets budgets;
  {
    plat::TLockHold guard(r.Lock);
    if (Index < 0 || static_cast<size_t>(Index) >= r.Entries.size() || !r.Entries[static_cast<size_t>(Index)].Factory)
      return nullptr;
    budgets = r.Budgets;
  }
  // Shared with the work: a caller that stops waiting on abort leaves the result to the filter thread.
  auto result = std::make_shared<std::unique_ptr<TVQEditorDataIFilterReader>>();
  auto password = std::make_shared<bool>(false);
  RunOnFilterThread(
      [Index, FileName, budgets, result, password](const std::atomic<bool>& Cancel) {
        if (!PrepareOnFilterThread(Index)) return;
        std::shared_ptr<ITextFilterFactory> factory;
        {
          plat::TLockHold guard(Registry().Lock);
          factory = Registry().Entries[static_cast<size_t>(Index)].Factory;
        }
        if (!factory) return;
        std::unique_ptr<ITextFilter> filter = factory->CreateFilter();
        if (!filter) return;
        const TFilterAnswer init = filter->Init(FileName);
        if (init == TFilterAnswer::Password) *password = true;
        if (init != TFilterAnswer::Ok) return;
        auto reader = std::make_unique<TVQEditorDataIFilterReader>(*filter, budgets, &Cancel);
        if (reader->Size > 0) *result = std::move(reader);
      },
      AbortTest);
  if (!*result) {
    if (*password) throw EIFilterPassword();
    return nullptr;
  }
  std::unique_ptr<TVQEditorDataIFilterReader> reader = std::move(*result);
  if (!DisplayName.empty()) reader->AssignFileName(DisplayName);
  return reader;
}

// --- The reader ---

TVQEditorDataIFilterReader::TVQEditorDataIFilterReader(ITextFilter& Filter, const TIFilterBudgets& Budgets,
                                                       const std::atomic<bool>* Cancel) {
  DataFormat = dfUtf16LE;
  ApplyFormat();
  try {
    Read(Filter, Budgets, Cancel);
  } catch (...) {
    FreeAllBlocks();
    throw;
  }
}

void TVQEditorDataIFilterReader::Read(ITextFilter& Filter, const TIFilterBudgets& Budgets,
                                      const std::atomic<bool>* Cancel) {
  TVQDataBuffer* block = nullptr;
  int64_t bytes = 0;
  int64_t emptyCalls = 0;
  std::vector<char16_t> piece(kDataBlockSize / 2);
  const auto newBlock = [&] { block = AddBlockAfter(LastBlock, kDataBlockSize, -1); };
  const auto room = [&] { return block->Capacity - block->Length; };
  // Every call into the filter passes here first.
  const auto beforeCall = [&] {
    if (Cancel && Cancel->load()) throw EAbort();
  };
  const auto delivered = [&](size_t Count) {
    if (Count == 0 && ++emptyCalls > Budgets.MaxEmptyCalls)
      throw EIFilterTextLimit(u"The text filter did not end its text.");
    bytes += 2 * static_cast<int64_t>(Count);
    if (bytes > Budgets.MaxTextBytes)
      throw EIFilterTextLimit(u"The text filter delivered more than " +
                              plat::Utf8ToUtf16(std::to_string(Budgets.MaxTextBytes / 2)) + u" characters.");
  };
  const auto append = [&](const char16_t* Text, size_t Count) {
    PutLE16(block->Bytes.get() + block->Length, Text, Count);
    block->Length += static_cast<int32_t>(2 * Count);
  };

  for (bool reading = true; reading;) {
    TFilterChunk chunk;
    beforeCall();
    if (Filter.NextChunk(chunk) != TFilterAnswer::Ok) break;
    if (!chunk.Text) {
      delivered(0);
      continue;
    }
    if (!block) {
      newBlock();
    } else {
      const std::u16string_view separator = chunk.Break == fcbEndOfParagraph ? u"\r\n"
                                            : chunk.Break == fcbEndOfWord    ? u" "
                                                                             : u"";
      if (!separator.empty()) {
        if (room() < static_cast<int32_t>(2 * separator.size())) newBlock();
        append(separator.data(), separator.size());
        delivered(separator.size());
      }
    }
    for (;;) {
      if (room() < 2) newBlock();
      const size_t asked = static_cast<size_t>(room() / 2);
      size_t count = asked;
      beforeCall();
      const TFilterAnswer answer = Filter.NextText(piece.data(), count);
      if (answer == TFilterAnswer::Ok || answer == TFilterAnswer::LastText) {
        count = std::min(count, asked);
        append(piece.data(), count);
        delivered(count);
        if (answer == TFilterAnswer::LastText) break;
        continue;
      }
      if (answer == TFilterAnswer::BufferTooSmall) {
        if (block->Length == 0) {
          reading = false;
          break;
        }
        delivered(0);
        newBlock();
        continue;
      }
      break;
    }
  }
  // Blocks that received nothing (a last block started for text that never came) are not kept.
  for (TVQDataBuffer* b = FirstBlock; b;) {
    TVQDataBuffer* next = b->Next;
    if (b->Length == 0) FreeBlock(b);
    b = next;
  }
  RenumberFrom(nullptr);
  Modified = false;
}
