// Test helper: a tiny HTTP server on 127.0.0.1 inside the test process, with canned answers.
//
// It listens on a free port, serves one connection at a time on its own thread and answers each GET with the
// answer set for its target ("/path?query"), or 404. It records the targets and user agents it saw. An answer
// may be delayed (a slow server) or cut short (a connection that drops in the middle of the body).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Requests to 127.0.0.1 must not go through a proxy the environment names.
inline void ClearProxyEnvironment() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    ::unsetenv(name);
}

class TTestHttpServer {
 public:
  struct TAnswer {
    std::string Body;
    int Status = 200;
    std::chrono::milliseconds Delay{0};
    // Sent Content-Length is the body's, but only this many bytes are sent before closing (-1: all).
    long long SendOnly = -1;
  };

  TTestHttpServer() {
    ClearProxyEnvironment();
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0) throw std::runtime_error("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("bind");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~TTestHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  TTestHttpServer(const TTestHttpServer&) = delete;
  TTestHttpServer& operator=(const TTestHttpServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void Set(const std::string& Target, TAnswer Answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[Target] = std::move(Answer);
  }
  void Set(const std::string& Target, const std::string& Body) { Set(Target, TAnswer{Body}); }
  std::vector<std::string> Targets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
  }
  std::vector<std::string> UserAgents() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return agents_;
  }

 private:
  bool WaitReadable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }
  void Run() {
    while (WaitReadable(listen_)) {
      const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      Serve(c);
      ::close(c);
    }
  }
  void Serve(int c) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      if (!WaitReadable(c)) return;
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      request.append(buf, static_cast<size_t>(n));
    }
    const size_t sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
    const std::string target = request.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string agent;
    const size_t ua = request.find("User-Agent: ");
    if (ua != std::string::npos) agent = request.substr(ua + 12, request.find("\r\n", ua) - ua - 12);
    TAnswer answer{"", 404};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      targets_.push_back(target);
      agents_.push_back(agent);
      const auto it = answers_.find(target);
      if (it != answers_.end()) answer = it->second;
    }
    const auto until = std::chrono::steady_clock::now() + answer.Delay;
    while (!stop_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string out = "HTTP/1.1 " + std::to_string(answer.Status) + " X\r\nContent-Type: text/plain\r\n" +
                      "Content-Length: " + std::to_string(answer.Body.size()) + "\r\nConnection: close\r\n\r\n";
    out += answer.SendOnly >= 0 ? answer.Body.substr(0, static_cast<size_t>(answer.SendOnly)) : answer.Body;
    size_t sent = 0;
    while (sent < out.size()) {
      const ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  }

  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, TAnswer> answers_;
  std::vector<std::string> targets_, agents_;
};

}  // namespace testsupport
