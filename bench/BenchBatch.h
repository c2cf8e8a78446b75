// Benchmark programs compiled in batches. Most of a benchmark file's compile time goes to its headers, so the
// bench_*.cpp files are compiled several to a program, and build/bin/bench_<name> is a link to the program that
// holds bench_<name>.cpp. Started under a file's name, the program registers that file's benchmarks only and runs
// them (through the file's own main when it has one), so each name behaves as a program of its own would: the same
// benchmarks, options and output.
//
// The generated source of a batch includes this header before its files. The registration macros below then tag
// each registration with the file it is written in, and a registration from another file of the batch is kept
// aside, never registered.
#pragma once

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvex_bench {

// The name the program was started under (the link's name, not the program's).
inline std::string_view Invoked() { return program_invocation_short_name; }

// Whether FILE (a path, as __FILE__ gives it) is the benchmark file the program was started for.
inline bool Kept(const char* file) {
  std::string_view name(file);
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  return name == Invoked();
}

// A benchmark of another file of the batch: owned here and never registered, so the settings chained to its
// registration (->Arg(...)) still have an object to go to.
inline benchmark::internal::Benchmark* Aside(benchmark::internal::Benchmark* b) {
  static std::vector<std::unique_ptr<benchmark::internal::Benchmark>> aside;
  aside.emplace_back(b);
  return b;
}

// One file of a batch: its program name and its own main, if it has one.
struct File {
  const char* name;
  int (*main)(int, char**);
};

// The batch program's main: runs the file the program was started for, as that file's program would.
inline int Run(int argc, char** argv, std::initializer_list<File> files) {
  for (const File& f : files) {
    if (Invoked() != f.name) continue;
    if (f.main != nullptr) return f.main(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  }
  std::fprintf(stderr, "%s holds the benchmarks of several programs; start it under one of their names:\n", argv[0]);
  for (const File& f : files) std::fprintf(stderr, "  %s\n", f.name);
  return 2;
}

}  // namespace tarvex_bench

namespace benchmark {
namespace internal {
inline Benchmark* TarvexRegisterFrom(const char* file, Benchmark* b) {
  return tarvex_bench::Kept(file) ? RegisterBenchmarkInternal(b) : tarvex_bench::Aside(b);
}
}  // namespace internal

template <class... Args>
internal::Benchmark* TarvexRegisterBenchmarkFrom(const char* file, const char* name, Args&&... args) {
  if (tarvex_bench::Kept(file)) return RegisterBenchmark(name, std::forward<Args>(args)...);
  return tarvex_bench::Aside(new internal::FunctionBenchmark(
      name, +[](State&) {}));
}
}  // namespace benchmark

// BENCHMARK(...) and its kin expand to ::benchmark::internal::RegisterBenchmarkInternal(...), at the line of the
// file that uses them, so __FILE__ names that file.
#define RegisterBenchmarkInternal(b) TarvexRegisterFrom(__FILE__, b)
#define RegisterBenchmark(...) TarvexRegisterBenchmarkFrom(__FILE__, __VA_ARGS__)
