// The file buffer on large files: opening a multi-gigabyte sparse file kept open costs only its block table, and
// saving over a kept-open file reads only the blocks that were never loaded.
//
// BM_OpenKeptOpen: OpenFileAs of a sparse file of 1, 4 and 16 GiB with KeepOpen (time per open; counters: blocks,
// bytes read at open). BM_SaveKeptOpen: a 256 MiB sparse file, every fourth block read before the save, one
// edit at the start, then Save over itself; counters: bytes read during the save against the bytes of the blocks
// that were never loaded (the two should agree). The files live in $TMPDIR (or /tmp) and are removed afterwards.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/filelock.h"
#include "platform/strings.h"
#include "textbuffer/VQEditFile.h"

namespace bench_editfile {

namespace fs = std::filesystem;

// A sparse file of Size bytes in a folder of its own, removed with the folder.
class TSparseFile {
 public:
  explicit TSparseFile(int64_t Size) {
    folder_ = fs::temp_directory_path() / ("tarvex-bench-editfile." + std::to_string(::getpid()));
    fs::create_directories(folder_);
    path_ = folder_ / "big.txt";
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, Size) != 0) std::abort();
    ::close(fd);
  }
  ~TSparseFile() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  std::u16string Name() const { return plat::FileNameToUnicode(path_.string()); }

 private:
  fs::path folder_, path_;
};

void BM_OpenKeptOpen(benchmark::State& state) {
  const int64_t size = state.range(0) << 30;
  TSparseFile file(size);
  int64_t readAtOpen = 0;
  for (auto _ : state) {
    TVQEditorFile b;
    const int64_t before = plat::TSharedFileStream::TotalBytesRead();
    b.OpenFileAs(file.Name(), true, false, false, 10);
    readAtOpen = plat::TSharedFileStream::TotalBytesRead() - before;
    benchmark::DoNotOptimize(b.Size);
  }
  state.counters["blocks"] = static_cast<double>((size + kDataBlockSize - 1) / kDataBlockSize);
  state.counters["bytes_read_at_open"] = static_cast<double>(readAtOpen);
}
BENCHMARK(BM_OpenKeptOpen)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_SaveKeptOpen(benchmark::State& state) {
  constexpr int64_t kSize = int64_t{256} << 20;
  static_assert(kSize >= TVQEditorFile::LazyLoadThreshold);
  int64_t readDuringSave = 0, neverLoaded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TSparseFile file(kSize);
    TVQEditorFile b;
    b.OpenFileAs(file.Name(), true, false, false, 10);
    ByteString s;
    for (int64_t at = 0; at < kSize; at += 4 * int64_t{kDataBlockSize}) b.GetBytesBetween(s, at, at + 1);
    b.InsertTextAt(u"edit", 0);
    neverLoaded = 0;
    for (const TVQDataBuffer* block = b.FirstBlock; block; block = block->Next)
      if (block->StreamPos >= 0 && block->Capacity == 0) neverLoaded += block->Length;
    const int64_t before = plat::TSharedFileStream::TotalBytesRead();
    state.ResumeTiming();
    b.Save(u"", true, false, 0);
    state.PauseTiming();
    readDuringSave = plat::TSharedFileStream::TotalBytesRead() - before;
    state.ResumeTiming();
  }
  state.counters["bytes_read_during_save"] = static_cast<double>(readDuringSave);
  state.counters["bytes_never_loaded"] = static_cast<double>(neverLoaded);
  state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_SaveKeptOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_editfile
