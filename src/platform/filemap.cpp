// Read-only mappings of files and the SIGBUS handler that keeps a shrunk file from ending the program (see the
// header).
#include "platform/filemap.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace plat {

namespace {

static_assert(std::atomic<uintptr_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the SIGBUS handler reads the table without locks");

// One watched mapping. Begin is set last when a slot is taken and cleared first when it is given back, so the
// handler never pairs a Begin with another mapping's End for long: it reads Begin again after End.
struct TWatched {
  std::atomic<bool> Taken{false};
  std::atomic<uintptr_t> Begin{0};  // 0: not watched
  std::atomic<uintptr_t> End{0};
  std::atomic<bool> Lost{false};
};

TWatched gWatched[TFileMapping::kMaxMappings];
struct sigaction gPrevious;
uintptr_t gPageSize = 4096;
bool gInstalled = false;

// Zero pages over the watched mapping that holds At, from At's page to its end; false when At is in none.
bool StandInZeros(uintptr_t At) {
  for (TWatched& w : gWatched) {
    const uintptr_t begin = w.Begin.load();
    if (begin == 0 || At < begin) continue;
    const uintptr_t end = w.End.load();
    if (At >= end || w.Begin.load() != begin) continue;
    const uintptr_t page = At & ~(gPageSize - 1);
    void* zeros =
        ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) return false;
    w.Lost.store(true);
    return true;
  }
  return false;
}

// A SIGBUS that is not ours: to the handler that was installed before, or the default action.
void PassOn(int Signal, siginfo_t* Info, void* Context) {
  if ((gPrevious.sa_flags & SA_SIGINFO) != 0 && gPrevious.sa_sigaction != nullptr) {
    gPrevious.sa_sigaction(Signal, Info, Context);
    return;
  }
  if ((gPrevious.sa_flags & SA_SIGINFO) == 0 && gPrevious.sa_handler != SIG_DFL) {
    // An ignored SIGBUS stays ignored when another process sent it; a fault cannot be ignored.
    if (gPrevious.sa_handler == SIG_IGN && Info != nullptr && Info->si_code <= 0) return;
    if (gPrevious.sa_handler != SIG_IGN) {
      gPrevious.sa_handler(Signal);
      return;
    }
  }
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(SIGBUS, &standard, nullptr);
  ::raise(SIGBUS);  // delivered when the handler returns: the process ends as it would have without us
}

void OnBusError(int Signal, siginfo_t* Info, void* Context) {
  const int saved = errno;
  const bool ours =
      Info != nullptr && Info->si_code == BUS_ADRERR && StandInZeros(reinterpret_cast<uintptr_t>(Info->si_addr));
  errno = saved;
  if (!ours) PassOn(Signal, Info, Context);
}

// Installs the handler once; false when the system refused it (then nothing is mapped).
bool InstallHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) gPageSize = static_cast<uintptr_t>(page);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    gInstalled = ::sigaction(SIGBUS, &action, &gPrevious) == 0;
  });
  return gInstalled;
}

int TakeSlot() {
  for (int i = 0; i < TFileMapping::kMaxMappings; ++i)
    if (!gWatched[i].Taken.exchange(true)) return i;
  return -1;
}

void GiveBack(int Slot) {
  TWatched& w = gWatched[Slot];
  w.Begin.store(0);
  w.End.store(0);
  w.Lost.store(false);
  w.Taken.store(false);
}

}  // namespace

std::shared_ptr<const TFileMapping> TFileMapping::Map(int Fd, int64_t Size) {
  struct stat st {};
  if (Size <= 0 || ::fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < Size) return nullptr;
  if (!InstallHandler()) return nullptr;
  const int slot = TakeSlot();
  if (slot < 0) return nullptr;
  const size_t size = static_cast<size_t>(Size);
  const size_t length = (size + gPageSize - 1) & ~(gPageSize - 1);
  void* at = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, Fd, 0);
  if (at == MAP_FAILED) {
    GiveBack(slot);
    return nullptr;
  }
  // Read ahead of a search that walks the file from its start.
  ::madvise(at, length, MADV_SEQUENTIAL);
  TWatched& w = gWatched[slot];
  w.Lost.store(false);
  w.End.store(reinterpret_cast<uintptr_t>(at) + length);
  w.Begin.store(reinterpret_cast<uintptr_t>(at));
  return std::shared_ptr<const TFileMapping>(new TFileMapping(static_cast<const uint8_t*>(at), length, size, slot));
}

TFileMapping::~TFileMapping() {
  // Unwatched before unmapped: a mapping made at the same addresses afterwards is never taken for this one.
  GiveBack(slot_);
  ::munmap(const_cast<uint8_t*>(data_), length_);
}

bool TFileMapping::Lost() const { return gWatched[slot_].Lost.load(); }

}  // namespace plat
