// What a user of the window waits for, as whole processes on the offscreen platform over a copy of samples/:
//   StartWithSampleCommandLine  Tarvex4 started with ./run.sh's command line (the sample action as a preview over
//                               the folder) until its results are saved, which follows the first match shown (the
//                               "save" and "quit" options end the program right after the run)
//   HandOverToPanelsFilled      a later "reuse" start handing the same command line to a running window, until
//                               that window has run it and saved the results shown in its panels
// Tarvex4 is taken from beside this program; settings, caches and the runtime folder are a temporary folder's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench_startup_window {

namespace fs = std::filesystem;

struct TSampleSetup {
  fs::path Work, Samples, Action, Program;
  TSampleSetup() {
    Program = fs::read_symlink("/proc/self/exe").parent_path() / "Tarvex4";
    Work = fs::temp_directory_path() / ("bench_startup_window." + std::to_string(::getpid()));
    fs::create_directories(Work / "runtime");
    fs::permissions(Work / "runtime", fs::perms::owner_all);
    Samples = Work / "samples";
    fs::copy(TARVEX_SAMPLES_DIR, Samples, fs::copy_options::recursive);
    Action = Work / "colour.tva";
    fs::copy_file(Samples / "actions/colour.tva", Action);
    fs::remove_all(Samples / "actions");
    for (const char* sub : {"config", "cache", "home"}) fs::create_directories(Work / sub);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("HOME", (Work / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (Work / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (Work / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (Work / "runtime").c_str(), 1);
  }
  ~TSampleSetup() {
    std::error_code ignored;
    fs::remove_all(Work, ignored);
  }
  std::vector<std::string> CommandLine(const fs::path& Save, bool Reuse) const {
    std::vector<std::string> args{Program.string()};
    if (Reuse) args.push_back("/reuse");
    for (const std::string& a : {Action.string(), std::string("/preview"), std::string("/folderrecurse"),
                                 Samples.string(), std::string("/save"), Save.string(), std::string("utf8")})
      args.push_back(a);
    if (!Reuse) args.push_back("/quit");
    return args;
  }
};

TSampleSetup& Setup() {
  static TSampleSetup setup;
  return setup;
}

pid_t Spawn(const std::vector<std::string>& Args) {
  std::vector<char*> argv;
  for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Wait(pid_t Pid) {
  int status = 0;
  if (::waitpid(Pid, &status, 0) != Pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitFor(const fs::path& File, std::chrono::seconds Limit) {
  const auto deadline = std::chrono::steady_clock::now() + Limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    if (fs::file_size(File, ec) > 0 && !ec) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void StartWithSampleCommandLine(benchmark::State& State) {
  TSampleSetup& s = Setup();
  const fs::path save = s.Work / "start.txt";
  for (auto _ : State) {
    fs::remove(save);
    const pid_t pid = Spawn(s.CommandLine(save, false));
    if (pid < 0 || Wait(pid) != 0 || !fs::exists(save)) {
      State.SkipWithError("Tarvex4 did not run the sample command line");
      break;
    }
  }
}
BENCHMARK(StartWithSampleCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void HandOverToPanelsFilled(benchmark::State& State) {
  TSampleSetup& s = Setup();
  const pid_t window = Spawn({s.Program.string()});
  // The window listens once it is shown.
  bool listening = false;
  for (int i = 0; i < 3000 && !listening; ++i) {
    std::error_code none;
    for (const auto& e : fs::directory_iterator(s.Work / "runtime/tarvex4", none))
      listening |= e.path().filename().string().rfind("main.", 0) == 0;
    if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const fs::path save = s.Work / "handed.txt";
  for (auto _ : State) {
    fs::remove(save);
    const pid_t pid = Spawn(s.CommandLine(save, true));
    if (!listening || pid < 0 || Wait(pid) != 0 || !WaitFor(save, std::chrono::seconds(60))) {
      State.SkipWithError("the window did not take and run the handed-over command line");
      break;
    }
  }
  ::kill(window, SIGTERM);
  Wait(window);
}
BENCHMARK(HandOverToPanelsFilled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace bench_startup_window

BENCHMARK_MAIN();
