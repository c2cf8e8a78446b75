// A small HTTP client: one GET at a time, for the few places that fetch something from a web server.
//
// The answer body is capped (a server cannot fill the memory), the whole request has a time limit, TLS
// certificates and host names are verified, and only http and https are spoken (redirects too). The proxy
// comes from the usual environment variables unless the options name one or ask for a direct connection. The call
// blocks: run it on a worker thread when a window must keep painting.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace plat {

struct THttpOptions {
  std::string UserAgent;
  // Bodies longer than this fail the request.
  size_t MaxBytes = 4 * 1024 * 1024;
  std::chrono::milliseconds Timeout{60000};
  std::chrono::milliseconds ConnectTimeout{20000};
  // "host:port" or a proxy address; empty: the environment's (http_proxy, https_proxy, no_proxy), unless Direct.
  std::string Proxy;
  std::string ProxyUser, ProxyPassword;
  // With Proxy: the hosts reached without it (the no_proxy form); empty sends every request through the proxy.
  std::string NoProxy;
  // True: no proxy at all, whatever the environment says (the settings decided on a direct connection).
  bool Direct = false;
  // HttpPost calls it once, on the calling thread, when the first bytes of the request go out or of the answer come in:
  // the connection stands and the transfer is under way (a caller shows "transferring" from then on).
  std::function<void()> OnTransferBegins;
};

struct THttpResult {
  // True when an answer with a 2xx status arrived whole and within the cap.
  bool Ok = false;
  long Status = 0;  // the HTTP status, 0 when none arrived
  std::string Body;
  // Why it failed, in words, for a message to the user.
  std::string Error;
};

// Sends a GET to Url (http:// or https:// only) and waits for the whole answer.
THttpResult HttpGet(const std::string& Url, const THttpOptions& Options);

// Lets another thread stop a request in flight: Abort() wakes the waiting request, which returns at once with
// the abort text and no body. The stop is sticky, so a request that starts after Abort() fails before it
// connects; Reset() makes the object usable for the next request.
class THttpAbort {
 public:
  THttpAbort() = default;
  THttpAbort(const THttpAbort&) = delete;
  THttpAbort& operator=(const THttpAbort&) = delete;

  void Abort();
  bool Aborted() const { return aborted_.load(); }
  void Reset() { aborted_.store(false); }

 private:
  friend class THttpAbortWatch;
  std::atomic<bool> aborted_{false};
  std::mutex mutex_;
  void* waiting_ = nullptr;  // the transfer that Abort() wakes, while one is in flight
};

// The Error text of a request stopped through THttpAbort.
extern const char* const kHttpAbortedText;

// Sends a POST of Body (Content-Type as given) to Url (http:// or https:// only) and waits for the whole answer,
// with the caps and checks of HttpGet. A redirect is followed only to the scheme of Url and keeps the POST.
// Abort may be null.
THttpResult HttpPost(const std::string& Url, const std::string& Body, const std::string& ContentType,
                     const THttpOptions& Options, THttpAbort* Abort = nullptr);

}  // namespace plat
