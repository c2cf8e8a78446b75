// Speed of the results records and model: one million matches in one file (arrivals mostly in order, some
// landing just before the end), one hundred thousand files added to one model and walked in the sorted
// orders, writing and reading a results document of about 100 MB (MB/s of the document), and writing the
// "results" element of one million matches (MB/s, and how long the model's read lock is held meanwhile).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "BenchStreams.h"
#include "model/TarvexAction.h"
#include "model/TarvexResults.h"
#include "model/TarvexResultsXMLWrite.h"
#include "platform/SafeFileWriter.h"
#include "platform/stream.h"
#include "platform/strings.h"

namespace bench_results {

constexpr int kMatches = 1000000;
constexpr int kFiles = 100000;
constexpr int64_t kDocumentBytes = 100 * 1000 * 1000;

// Matches of one file as a worker adds them: contexts found or inserted line by line, every tenth match
// arriving slightly late (a second pass over the same line).
std::unique_ptr<TResultsFileSource> BigFile(int Matches) {
  auto f = std::make_unique<TResultsFileSource>();
  f->FileName = u"/data/big.log";
  f->Matched = true;
  for (int i = 0; i < Matches; ++i) {
    const int64_t line = i / 2;
    const int64_t start = line * 80 + (i % 2) * 20 - ((i % 10 == 9) ? 15 : 0);
    TResultsContext* context = nullptr;
    const int32_t at = f->FindContext(0, 0, line * 80, line * 80 + 80, context);
    if (!context)
      context = f->InsertContext(at, static_cast<int32_t>(line + 1), 0, 0, line * 80, line * 80 + 80, {},
                                 u"2026-12-14 20:00:00 INFO request served in 12 ms for client 10.0.0.1 path /x");
    TResultsMatch* m = f->AddMatch(0, u"request", 0, 0, {}, start, start + 7);
    m->SetContext(context, static_cast<int32_t>(start - line * 80 + 1));
  }
  return f;
}

void BM_OneMillionMatchesInOneFile(benchmark::State& State) {
  for (auto _ : State) {
    TTarvexResults r;
    r.MemoryLimitMegabytes = 100000;
    auto f = BigFile(kMatches);
    benchmark::DoNotOptimize(f->FindMatchAt(4000000));
    r.AddFile(std::move(f), 0);
    benchmark::DoNotOptimize(r.MatchCount);
  }
  State.SetItemsProcessed(State.iterations() * kMatches);
}
BENCHMARK(BM_OneMillionMatchesInOneFile)->Unit(benchmark::kMillisecond);

void BM_HundredThousandFiles(benchmark::State& State) {
  for (auto _ : State) {
    TFSSelectionBase selection;
    TFSDrive drive(&selection);
    TTarvexResults r;
    for (int i = 0; i < kFiles; ++i) {
      const std::u16string path = u"/src/d" + plat::AsciiToUtf16(std::to_string(i % 100)) + u"/f" +
                                  plat::AsciiToUtf16(std::to_string((i * 7919) % kFiles)) + u".cpp";
      auto* item = dynamic_cast<TFSFile*>(drive.FindPath(path, false, false, false, true, false));
      item->SetFileDate(40000 + (i * 31) % 1000);
      auto f = r.CreateFileSource(item);
      f->Matched = true;
      for (int k = 0; k < 1 + i % 5; ++k) f->AddMatch(0, u"needle", 0, 0, {}, k * 100, k * 100 + 6);
      r.AddFile(std::move(f), 0);
      // The view navigates now and then during the run: the by-count view grows by the files since.
      if (i % 1000 == 999) benchmark::DoNotOptimize(r.NextFile(r.SourceFiles.GetItem(i), rsfTotalInc, true));
    }
    for (int order : {rsfAlphaInc, rsfNewOld})
      benchmark::DoNotOptimize(r.NextFile(r.SourceFiles.GetItem(0), order, false));
    benchmark::DoNotOptimize(r.MatchCount);
    r.SourceFiles.Clear();  // before the tree goes
  }
  State.SetItemsProcessed(State.iterations() * kFiles);
}
BENCHMARK(BM_HundredThousandFiles)->Unit(benchmark::kMillisecond);

// A model whose document is about 100 MB: files with line contexts and matches, as a search run keeps them.
const TTarvexResults& DocumentModel() {
  static const std::unique_ptr<TTarvexResults> model = [] {
    auto r = std::make_unique<TTarvexResults>();
    r->MemoryLimitMegabytes = 100000;
    r->Mode = emExecute;
    for (int i = 0; r->StoredMatchCount < 460000; ++i) {
      auto f = BigFile(200);
      f->FileName = u"/home/user/project/src/module" + plat::AsciiToUtf16(std::to_string(i)) + u"/file.cpp";
      f->Matches[3]->Replacement = u"caf\u00e9 & <cr\u00e8me>";
      r->AddFile(std::move(f), 0);
    }
    return r;
  }();
  return *model;
}

class TTempFile {
 public:
  TTempFile() {
    char name[] = "/tmp/bench_results_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    path_ = name;
  }
  ~TTempFile() { std::remove(path_.c_str()); }
  std::u16string Name() const { return plat::Utf8ToUtf16(path_); }

 private:
  std::string path_;
};

void WriteDocument(const std::u16string& Name) {
  TFileStream out(Name, TFileStream::fmCreate);
  TTarvexXMLWriter w(out, true);
  WriteXMLFileStart(w, "results");
  DocumentModel().WriteXML(w, DefaultResultsOptions());
  WriteXMLFileEnd(w, "results");
}

void BM_WriteResultsDocument(benchmark::State& State) {
  TTempFile file;
  DocumentModel();
  int64_t bytes = 0;
  for (auto _ : State) {
    WriteDocument(file.Name());
    TFileStream in(file.Name(), TFileStream::fmOpenRead);
    bytes += in.Size();
  }
  State.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteResultsDocument)->Unit(benchmark::kMillisecond);

void BM_ReadResultsDocument(benchmark::State& State) {
  TTempFile file;
  WriteDocument(file.Name());
  int64_t bytes = 0;
  for (auto _ : State) {
    TFileStream in(file.Name(), TFileStream::fmOpenRead);
    bytes += in.Size();
    TTarvexXMLReader reader(in);
    ReadXMLFileStart(reader, u"");
    TResultsOptions options;
    auto r = TTarvexResults::CreateFromXML(reader, options, nullptr, {});
    benchmark::DoNotOptimize(r->SourceFiles.Count());
  }
  State.SetBytesProcessed(bytes);
  if (bytes < kDocumentBytes) State.SkipWithError("document below 100 MB");
}
BENCHMARK(BM_ReadResultsDocument)->Unit(benchmark::kMillisecond);

// One million matches over 5,000 files of 200 matches each, two matches per line context, one match in ten
// with a replacement, as a replace run keeps them.
const TTarvexResults& MillionMatchModel() {
  static const std::unique_ptr<TTarvexResults> model = [] {
    auto r = std::make_unique<TTarvexResults>();
    r->MemoryLimitMegabytes = 100000;
    r->Mode = emExecute;
    for (int i = 0; r->StoredMatchCount < kMatches; ++i) {
      auto f = BigFile(200);
      f->FileName = u"/home/user/project/src/module" + plat::AsciiToUtf16(std::to_string(i)) + u"/file.cpp";
      for (size_t k = 0; k < f->Matches.size(); k += 10) f->Matches[k]->Replacement = u"response";
      r->AddFile(std::move(f), 0);
    }
    return r;
  }();
  return *model;
}

// The lock is held for exactly the duration of WriteResults: that time is the counter "lock_ms" (mean over
// the iterations, and "lock_ms_max" the longest).
void ReportLock(benchmark::State& State, double TotalSeconds, double MaxSeconds) {
  State.counters["lock_ms"] = benchmark::Counter(TotalSeconds * 1000 / double(State.iterations()));
  State.counters["lock_ms_max"] = benchmark::Counter(MaxSeconds * 1000);
}

void BM_WriteMillionMatchesElement(benchmark::State& State) {
  const TTarvexResults& r = MillionMatchModel();
  int64_t bytes = 0;
  double total = 0, most = 0;
  for (auto _ : State) {
    TDiscardStream out;
    TTarvexXMLWriter w(out, true);
    w.WriteOpeningTag("results");
    const auto start = std::chrono::steady_clock::now();
    WriteResults(r, w, DefaultResultsOptions());
    const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    w.WriteClosingTag("results");
    w.Flush();
    bytes += out.Size();
    total += held;
    most = std::max(most, held);
  }
  State.SetBytesProcessed(bytes);
  ReportLock(State, total, most);
}
BENCHMARK(BM_WriteMillionMatchesElement)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole ".tvr" file through the safe file writer (temporary file, checked writes, fsync, rename), as
// SaveResultsFile does it. The lock is held while the document goes to the file (the writes reach the page
// cache), not during the fsync and rename of Commit.
void BM_SaveMillionMatchesFile(benchmark::State& State) {
  const TTarvexResults& r = MillionMatchModel();
  TTempFile file;
  TTarvexAction action;
  int64_t bytes = 0;
  double total = 0, most = 0;
  for (auto _ : State) {
    plat::SafeFileWriter out(file.Name());
    const auto start = std::chrono::steady_clock::now();
    SaveResultsDocument(out, r, DefaultResultsOptions(), action);
    const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bytes += out.Size();
    out.Commit();
    total += held;
    most = std::max(most, held);
  }
  State.SetBytesProcessed(bytes);
  ReportLock(State, total, most);
}
BENCHMARK(BM_SaveMillionMatchesFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bench_results
