// The address of a Unix-domain socket file, for the platform's own socket code and the tests that speak to it.
// It passes on the system's socket headers, so folders outside platform never include it.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace plat {

// The address of a socket file. A path longer than sun_path allows (a deep checkout, a long runtime folder) is
// reached through a descriptor of its folder, "/proc/self/fd/N/leaf", held open while the address is in use.
class TSocketAddress {
 public:
  explicit TSocketAddress(const std::string& path) {
    std::memset(&addr_, 0, sizeof addr_);
    addr_.sun_family = AF_UNIX;
    if (path.empty()) return;
    std::string use = path;
    if (use.size() >= sizeof addr_.sun_path) {
      size_t slash = path.rfind('/');
      if (slash == std::string::npos) return;
      std::string folder = slash == 0 ? "/" : path.substr(0, slash);
      dirFd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (dirFd_ < 0) return;
      use = "/proc/self/fd/" + std::to_string(dirFd_) + path.substr(slash);
      if (use.size() >= sizeof addr_.sun_path) return;
    }
    std::memcpy(addr_.sun_path, use.data(), use.size());
    ok_ = true;
  }
  ~TSocketAddress() {
    if (dirFd_ >= 0) ::close(dirFd_);
  }
  TSocketAddress(const TSocketAddress&) = delete;
  TSocketAddress& operator=(const TSocketAddress&) = delete;
  bool Ok() const { return ok_; }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t Size() const { return sizeof addr_; }

 private:
  sockaddr_un addr_;
  int dirFd_ = -1;
  bool ok_ = false;
};

}  // namespace plat
