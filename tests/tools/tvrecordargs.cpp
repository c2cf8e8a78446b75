// tvrecordargs: a stand-in for an external program in tests. It records its working folder and its arguments
// and can stay running, as an editor with an open file does.
//
// TV_RECORD_DIR names a folder: each run writes "<pid>.rec" there, holding the working folder and then every
// argument after the program's own name, each followed by a NUL byte. The file appears whole (written under
// another name, then renamed), so a test that sees it can read it at once. The descriptors it inherited beyond
// the standard three follow as one more entry ("fds:3,7"; "fds:" when none). While the file TV_RECORD_HOLD names
// exists, the program stays running (at most two minutes, so that a failed test leaves nothing behind).
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The open descriptors above 2, read before this program opens any of its own.
std::string InheritedDescriptors() {
  std::string out = "fds:";
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return out + "?";
  const int own = dirfd(d);
  bool first = true;
  while (const dirent* e = readdir(d)) {
    const int fd = std::atoi(e->d_name);
    if (e->d_name[0] == '.' || fd <= 2 || fd == own) continue;
    out += (first ? "" : ",") + std::to_string(fd);
    first = false;
  }
  closedir(d);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string inherited = InheritedDescriptors();
  const char* dir = std::getenv("TV_RECORD_DIR");
  if (dir == nullptr) {
    std::fprintf(stderr, "tvrecordargs: TV_RECORD_DIR is not set\n");
    return 2;
  }
  std::string record;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return 3;
  record += cwd;
  record += '\0';
  for (int i = 1; i < argc; ++i) {
    record += argv[i];
    record += '\0';
  }
  record += inherited;
  record += '\0';
  const std::string name = std::string(dir) + "/" + std::to_string(getpid());
  const int fd = open((name + ".tmp").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()) || close(fd) != 0 ||
      rename((name + ".tmp").c_str(), (name + ".rec").c_str()) != 0)
    return 4;
  if (const char* hold = std::getenv("TV_RECORD_HOLD")) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (access(hold, F_OK) == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}
