#include "platform/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>

namespace plat {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TSink {
  std::string* body;
  size_t max;
  bool overflow = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<TSink*>(user);
  const size_t n = size * count;
  if (sink->body->size() + n > sink->max) {
    sink->overflow = true;
    return 0;  // aborts the transfer
  }
  sink->body->append(data, n);
  return n;
}

// The settings every request shares: where the body goes, the protocols (RedirectProtocols for redirects), TLS
// verified, the time limits, the size cap, the user agent and the proxy (a direct connection never takes one from
// the environment).
void SetCommonOptions(CURL* h, const THttpOptions& Options, TSink& Sink, char* ErrorBuffer,
                      const char* RedirectProtocols) {
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, ErrorBuffer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &Sink);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // safe on worker threads
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(Options.Timeout.count()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Options.ConnectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Options.MaxBytes));
  if (!Options.UserAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, Options.UserAgent.c_str());
  if (Options.Direct) {
    curl_easy_setopt(h, CURLOPT_PROXY, "");  // an empty proxy turns the environment's off as well
  } else if (!Options.Proxy.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, Options.Proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, Options.NoProxy.c_str());
    if (!Options.ProxyUser.empty()) {
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, Options.ProxyUser.c_str());
      curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, Options.ProxyPassword.c_str());
    }
  }
}

// The outcome of a finished transfer: Ok only for a whole answer of a 2xx status within the size cap.
THttpResult& Settle(THttpResult& Result, CURL* h, CURLcode Code, const TSink& Sink, const char* ErrorBuffer,
                    const THttpOptions& Options) {
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &Result.Status);
  if (Sink.overflow || Code == CURLE_FILESIZE_EXCEEDED) {
    Result.Body.clear();
    Result.Error = "The answer is larger than " + std::to_string(Options.MaxBytes) + " bytes.";
    return Result;
  }
  if (Code != CURLE_OK) {
    Result.Body.clear();
    Result.Error = ErrorBuffer[0] ? ErrorBuffer : curl_easy_strerror(Code);
    return Result;
  }
  if (Result.Status < 200 || Result.Status > 299) {
    Result.Error = "The server answered with HTTP status " + std::to_string(Result.Status) + ".";
    return Result;
  }
  Result.Ok = true;
  return Result;
}

}  // namespace

THttpResult HttpGet(const std::string& Url, const THttpOptions& Options) {
  GlobalInit();
  THttpResult result;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    result.Error = "The HTTP client could not be started.";
    return result;
  }
  CURL* h = curl.get();
  TSink sink{&result.Body, Options.MaxBytes};
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  SetCommonOptions(h, Options, sink, errorBuffer, "http,https");
  return Settle(result, h, curl_easy_perform(h), sink, errorBuffer, Options);
}

const char* const kHttpAbortedText = "The request was stopped.";

void THttpAbort::Abort() {
  aborted_.store(true);
  std::lock_guard<std::mutex> lock(mutex_);
  if (waiting_) curl_multi_wakeup(static_cast<CURLM*>(waiting_));
}

// Registers a transfer's multi handle with a THttpAbort for the time of the transfer, so that Abort() can wake
// its wait.
class THttpAbortWatch {
 public:
  THttpAbortWatch(THttpAbort* abort, CURLM* multi) : abort_(abort) {
    if (!abort_) return;
    std::lock_guard<std::mutex> lock(abort_->mutex_);
    abort_->waiting_ = multi;
  }
  ~THttpAbortWatch() {
    if (!abort_) return;
    std::lock_guard<std::mutex> lock(abort_->mutex_);
    abort_->waiting_ = nullptr;
  }
  THttpAbortWatch(const THttpAbortWatch&) = delete;
  THttpAbortWatch& operator=(const THttpAbortWatch&) = delete;

 private:
  THttpAbort* abort_;
};

THttpResult HttpPost(const std::string& Url, const std::string& Body, const std::string& ContentType,
                     const THttpOptions& Options, THttpAbort* Abort) {
  GlobalInit();
  THttpResult result;
  if (Abort && Abort->Aborted()) {
    result.Error = kHttpAbortedText;
    return result;
  }
  // The redirect may only keep the scheme of the address: a session sent over https never falls back to http.
  const std::string_view scheme = std::string_view(Url).substr(0, Url.find("://"));
  if (scheme != "http" && scheme != "https") {
    result.Error = "Only http and https addresses can be used.";
    return result;
  }
  const std::string schemeText(scheme);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), &curl_multi_cleanup);
  if (!curl || !multi) {
    result.Error = "The HTTP client could not be started.";
    return result;
  }
  CURL* h = curl.get();
  TSink sink{&result.Body, Options.MaxBytes};
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  headers.reset(curl_slist_append(headers.release(), ("Content-Type: " + ContentType).c_str()));
  // No "100-continue" round trip before a large body.
  if (headers) headers.reset(curl_slist_append(headers.release(), "Expect:"));
  curl_easy_setopt(h, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, Body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
  SetCommonOptions(h, Options, sink, errorBuffer, schemeText.c_str());

  // The transfer runs on a multi handle so that its wait can be woken by THttpAbort::Abort from another thread.
  CURLcode code = CURLE_OK;
  bool done = false;
  {
    curl_multi_add_handle(multi.get(), h);
    THttpAbortWatch watch(Abort, multi.get());
    int running = 1;
    bool begun = !Options.OnTransferBegins;
    while (running && !(Abort && Abort->Aborted())) {
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
      if (!begun) {
        curl_off_t sent = 0, received = 0;
        curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &sent);
        curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &received);
        if (sent > 0 || received > 0) {
          begun = true;
          Options.OnTransferBegins();
        }
      }
      if (running) curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    code = CURLE_FAILED_INIT;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) code = msg->data.result, done = true;
    }
    curl_multi_remove_handle(multi.get(), h);
  }
  // A transfer that finished before the stop keeps its own outcome.
  if (!done && Abort && Abort->Aborted()) {
    result.Body.clear();
    result.Status = 0;
    result.Error = kHttpAbortedText;
    return result;
  }
  return Settle(result, h, code, sink, errorBuffer, Options);
}

}  // namespace plat
