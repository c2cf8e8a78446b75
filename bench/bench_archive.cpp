// Archives as folders on a large tgz: the archive is opened and listed once and every item extracted in one
// pass; then one item is added and the archive written back at its last release.
//
// The archive's size comes from TARVEX_BENCH_ARCHIVE_MB (default 64; 1024 for the 1 GB measurement), made of
// 1 MB files of words (gzip packs them to about a seventh). Counters:
// - "peak temp MB": the private temporary folder at its fullest (the extracted items; a tgz is read as a
//   stream, nothing else is unpacked to disk);
// - "lock hold max ms": the longest that another thread's acquisition and release of another open archive
//   waited while this archive was written back (the list's lock is not held while an archive is written, so
//   this stays near zero however large the archive);
// - "write back s": the time of the last release that wrote the archive.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "model/TarvexArchive.h"
#include "platform/strings.h"
#include "platform/tempfiles.h"

namespace fs = std::filesystem;

namespace bench_archive {

int64_t ArchiveMegabytes() {
  const char* v = std::getenv("TARVEX_BENCH_ARCHIVE_MB");
  return v ? std::max<int64_t>(1, std::atoll(v)) : 64;
}

// A folder of the benchmark's own under the temporary folder, removed at the end.
struct TWorkFolder {
  fs::path Path;
  TWorkFolder() {
    Path = fs::temp_directory_path() / ("tarvex-bench-archive." + std::to_string(::getpid()));
    fs::create_directories(Path);
  }
  ~TWorkFolder() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

uint64_t FolderBytes(const fs::path& Folder) {
  uint64_t n = 0;
  std::error_code ec;
  for (auto& e : fs::recursive_directory_iterator(Folder, ec))
    if (e.is_regular_file(ec)) n += e.file_size(ec);
  return n;
}

// Writes Megabytes files of 1 MB of words and packs them into a tgz.
std::u16string MakeTgz(const fs::path& Folder, int64_t Megabytes) {
  static const char* kWords[] = {"archive ", "folder ", "search ", "replace ", "tarvex ", "line\n", "text ",
                                 "value ",   "entry ",  "item ",   "zip ",     "match ",  "file ",  "words "};
  std::mt19937 rng(7);
  std::vector<plat::TArchiveWriteItem> items;
  const fs::path src = Folder / "src";
  fs::create_directories(src);
  for (int64_t i = 0; i < Megabytes; ++i) {
    std::string data;
    data.reserve(1 << 20);
    while (data.size() < (1u << 20)) data += kWords[rng() % std::size(kWords)];
    data.resize(1 << 20);
    const fs::path f = src / ("f" + std::to_string(i) + ".txt");
    std::ofstream(f, std::ios::binary) << data;
    plat::TArchiveWriteItem w;
    w.File = plat::FileNameToUnicode(f.string());
    w.RawName = "data/f" + std::to_string(i) + ".txt";
    items.push_back(w);
  }
  const std::u16string tgz = plat::FileNameToUnicode((Folder / "big.tgz").string());
  plat::WriteArchiveFile(tgz, plat::TArchiveWriteFormat::TarGZ, {}, items);
  fs::remove_all(src);
  return tgz;
}

void BM_LargeTgz(benchmark::State& state) {
  TWorkFolder work;
  const int64_t megabytes = ArchiveMegabytes();
  const std::u16string tgz = MakeTgz(work.Path, megabytes);
  const fs::path temp = plat::UnicodeToFileName(plat::PrivateTempFolder());
  const std::u16string other = plat::FileNameToUnicode((work.Path / "other.zip").string());
  {
    TListedArchive* o = ArchiveList.AcquireArchive(other, true);
    std::ofstream(work.Path / "small") << "small";
    o->AddFile(plat::FileNameToUnicode((work.Path / "small").string()), u"small", false, false);
    ArchiveList.ReleaseArchive(o, false, false);
  }
  double listSeconds = 0, extractSeconds = 0, writeSeconds = 0, lockMaxMs = 0;
  uint64_t peakTemp = 0;
  for (auto _ : state) {
    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    TListedArchive* a = ArchiveList.AcquireArchive(tgz, false);
    auto t1 = clock::now();
    std::vector<std::u16string> names;
    for (int i = 0; i < a->ItemCount(); ++i) names.push_back(a->GetItem(i).PackedName);
    a->ExtractItems(names);
    auto t2 = clock::now();
    peakTemp = std::max(peakTemp, FolderBytes(temp));
    a->AddFile(plat::FileNameToUnicode((work.Path / "small").string()), u"added.txt", false, false);
    // Another thread keeps acquiring and releasing another archive while this one is written back.
    TListedArchive* held = ArchiveList.AcquireArchive(other, false);
    std::atomic<bool> done{false};
    double worst = 0;
    std::thread probe([&] {
      while (!done) {
        const auto p0 = clock::now();
        TListedArchive* o = ArchiveList.AcquireArchive(other, false);
        ArchiveList.ReleaseArchive(o, false, false);
        worst = std::max(worst, std::chrono::duration<double, std::milli>(clock::now() - p0).count());
      }
    });
    auto t3 = clock::now();
    ArchiveList.ReleaseArchive(a, false, false);
    auto t4 = clock::now();
    done = true;
    probe.join();
    ArchiveList.ReleaseArchive(held, false, false);
    listSeconds = std::chrono::duration<double>(t1 - t0).count();
    extractSeconds = std::chrono::duration<double>(t2 - t1).count();
    writeSeconds = std::chrono::duration<double>(t4 - t3).count();
    lockMaxMs = worst;
  }
  state.counters["archive MB (unpacked)"] = static_cast<double>(megabytes);
  state.counters["tgz MB"] = static_cast<double>(fs::file_size(plat::UnicodeToFileName(tgz))) / (1 << 20);
  state.counters["open+list s"] = listSeconds;
  state.counters["extract all s"] = extractSeconds;
  state.counters["peak temp MB"] = static_cast<double>(peakTemp) / (1 << 20);
  state.counters["write back s"] = writeSeconds;
  state.counters["lock hold max ms"] = lockMaxMs;
}
BENCHMARK(BM_LargeTgz)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace bench_archive
