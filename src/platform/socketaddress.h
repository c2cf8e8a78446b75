// The address of a Unix-domain socket file, for the platform's own socket code and the tests that speak to it.
// The system's socket headers stay in the .cpp file: callers pass Get() and Size() on to connect or bind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct sockaddr;

namespace plat {

// The address of a socket file. A path longer than sun_path allows (a deep checkout, a long runtime folder) is
// reached through a descriptor of its folder, "/proc/self/fd/N/leaf", held open while the address is in use.
class TSocketAddress {
 public:
  explicit TSocketAddress(const std::string& path);
  ~TSocketAddress();
  TSocketAddress(const TSocketAddress&) = delete;
  TSocketAddress& operator=(const TSocketAddress&) = delete;
  bool Ok() const { return ok_; }
  const sockaddr* Get() const;
  // The size of the address, as socklen_t takes it.
  uint32_t Size() const;

 private:
  struct TAddress;
  std::unique_ptr<TAddress> addr_;
  int dirFd_ = -1;
  bool ok_ = false;
};

}  // namespace plat
