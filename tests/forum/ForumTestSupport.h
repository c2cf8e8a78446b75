// What the forum tests share: the text of the error an action raises, and the forum test server in a child process.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "forum/ForumExchange.h"
#include "platform/exceptions.h"
#include "support/TestHttpServer.h"
#include "support/TestPaths.h"

namespace forumtest {

// The message of the exception Action raises, or "(no error)".
inline std::u16string ErrorText(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"(no error)";
}

// Starts tvforumd in a mode (Extra: more arguments, a later --seed replacing the default one), reads its port, and
// stops it at the end.
class TForumServer {
 public:
  explicit TForumServer(const std::string& Mode, const std::vector<std::string>& Extra = {}) {
    testsupport::ClearProxyEnvironment();
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    const std::string program = std::string(TARVEX_BIN_DIR) + "/tvforumd";
    const std::string seed = std::string(TARVEX_TEST_DATA) + "/forum.seed";
    std::vector<std::string> args{program, "--mode", Mode, "--seed", seed, "--time-limit", "300"};
    args.insert(args.end(), Extra.begin(), Extra.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (line.rfind("PORT ", 0) != 0) throw std::runtime_error("tvforumd did not start: " + line);
    url_ = "http://127.0.0.1:" + line.substr(5) + forum::kForumServerPath;
  }
  ~TForumServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  TForumServer(const TForumServer&) = delete;
  TForumServer& operator=(const TForumServer&) = delete;

  // Waits until the server ends by itself; its exit code, or -1 when it did not exit normally.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  forum::TForumConnection Connection(plat::THttpAbort* Abort = nullptr) const {
    forum::TForumConnection c;
    c.Url = url_;
    c.Options.Proxy = "";
    c.Options.Timeout = std::chrono::seconds(120);
    c.Abort = Abort;
    return c;
  }

 private:
  pid_t pid_ = -1;
  std::string url_;
};

}  // namespace forumtest
