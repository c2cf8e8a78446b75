// The address of a Unix-domain socket file (socketaddress.h).
#include "platform/socketaddress.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace plat {

// Builds a socket address from a file path; a path too long for the address is reached through a
// descriptor of its folder, which stays open as long as the object lives.
struct TSocketAddress::TAddress {
  sockaddr_un Un;
};

static_assert(sizeof(socklen_t) == sizeof(uint32_t));

TSocketAddress::TSocketAddress(const std::string& path) : addr_(std::make_unique<TAddress>()) {
  sockaddr_un& addr = addr_->Un;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.empty()) return;
  std::string use = path;
  // Equality is too long as well: the zeroed array must keep one byte for the terminating null.
  if (use.size() >= sizeof addr.sun_path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return;
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    dirFd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) return;
    // The kept slash joins the parts: with descriptor 5, a long path ending in /s.sock becomes
    // /proc/self/fd/5/s.sock.
    use = "/proc/self/fd/" + std::to_string(dirFd_) + path.substr(slash);
    if (use.size() >= sizeof addr.sun_path) return;
  }
  std::memcpy(addr.sun_path, use.data(), use.size());
  ok_ = true;
}

TSocketAddress::~TSocketAddress() {
  // Closing ends the /proc/self/fd path, so the address must not be used afterwards.
  if (dirFd_ >= 0) ::close(dirFd_);
}

const sockaddr* TSocketAddress::Get() const { return reinterpret_cast<const sockaddr*>(&addr_->Un); }

uint32_t TSocketAddress::Size() const { return sizeof(sockaddr_un); }

}  // namespace plat
