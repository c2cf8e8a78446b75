// HTTP and HTTPS requests through libcurl, loaded at the first request: libcurl brings some twenty libraries
// along (TLS, Kerberos, LDAP, SSH), and loading them at every start cost a windowless run a fifth of its time.
#include "platform/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "platform/dynload.h"
#include "platform/lazylibrary.h"

namespace plat {
namespace {

// The functions taken from libcurl (the names the library exports; its headers' type-checking macros stay out).
struct TCurlApi {
  decltype(&::curl_global_init) GlobalInit = nullptr;
  decltype(&::curl_easy_init) EasyInit = nullptr;
  decltype(&::curl_easy_cleanup) EasyCleanup = nullptr;
  decltype(&::curl_easy_perform) EasyPerform = nullptr;
  decltype(&::curl_easy_setopt) EasySetopt = nullptr;
  decltype(&::curl_easy_getinfo) EasyGetinfo = nullptr;
  decltype(&::curl_easy_strerror) EasyStrerror = nullptr;
  decltype(&::curl_multi_init) MultiInit = nullptr;
  decltype(&::curl_multi_cleanup) MultiCleanup = nullptr;
  decltype(&::curl_multi_add_handle) MultiAddHandle = nullptr;
  decltype(&::curl_multi_remove_handle) MultiRemoveHandle = nullptr;
  decltype(&::curl_multi_perform) MultiPerform = nullptr;
  decltype(&::curl_multi_poll) MultiPoll = nullptr;
  decltype(&::curl_multi_wakeup) MultiWakeup = nullptr;
  decltype(&::curl_multi_info_read) MultiInfoRead = nullptr;
  decltype(&::curl_slist_append) SlistAppend = nullptr;
  decltype(&::curl_slist_free_all) SlistFreeAll = nullptr;
  bool Loaded = false;
};

TCurlApi CurlApi;

bool TakeCurl(void* h, const char*& Missing) {
  TCurlApi& a = CurlApi;
  const auto take = [h, &Missing](auto& Fn, const char* Name) { return TakeSymbol(h, Fn, Name, Missing); };
  a.Loaded = take(a.GlobalInit, "curl_global_init") && take(a.EasyInit, "curl_easy_init") &&
             take(a.EasyCleanup, "curl_easy_cleanup") && take(a.EasyPerform, "curl_easy_perform") &&
             take(a.EasySetopt, "curl_easy_setopt") && take(a.EasyGetinfo, "curl_easy_getinfo") &&
             take(a.EasyStrerror, "curl_easy_strerror") && take(a.MultiInit, "curl_multi_init") &&
             take(a.MultiCleanup, "curl_multi_cleanup") && take(a.MultiAddHandle, "curl_multi_add_handle") &&
             take(a.MultiRemoveHandle, "curl_multi_remove_handle") && take(a.MultiPerform, "curl_multi_perform") &&
             take(a.MultiPoll, "curl_multi_poll") && take(a.MultiWakeup, "curl_multi_wakeup") &&
             take(a.MultiInfoRead, "curl_multi_info_read") && take(a.SlistAppend, "curl_slist_append") &&
             take(a.SlistFreeAll, "curl_slist_free_all");
  if (a.Loaded) a.GlobalInit(CURL_GLOBAL_DEFAULT);
  return a.Loaded;
}

// Loaded and initialised once, on the first request; never unloaded. Loaded stays false when it cannot be.
const TCurlApi& Curl() {
  static TLazyLibrary Library("libcurl.so.4", TakeCurl);
  Library.Load();
  return CurlApi;
}

const char* const kNoClientText = "The HTTP client could not be started.";

// Options and queries through the loaded library; the value is passed as libcurl's variadic argument expects.
template <typename T>
void SetOpt(CURL* h, CURLoption Option, T Value) {
  Curl().EasySetopt(h, Option, Value);
}
template <typename T>
void GetInfo(CURL* h, CURLINFO Info, T* Value) {
  Curl().EasyGetinfo(h, Info, Value);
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
  SetOpt(h, CURLOPT_ERRORBUFFER, ErrorBuffer);
  SetOpt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  SetOpt(h, CURLOPT_WRITEDATA, &Sink);
  SetOpt(h, CURLOPT_NOSIGNAL, 1L);  // safe on worker threads
  SetOpt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  SetOpt(h, CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocols);
  SetOpt(h, CURLOPT_FOLLOWLOCATION, 1L);
  SetOpt(h, CURLOPT_MAXREDIRS, 5L);
  SetOpt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  SetOpt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  SetOpt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(Options.Timeout.count()));
  SetOpt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Options.ConnectTimeout.count()));
  SetOpt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Options.MaxBytes));
  if (!Options.UserAgent.empty()) SetOpt(h, CURLOPT_USERAGENT, Options.UserAgent.c_str());
  if (Options.Direct) {
    SetOpt(h, CURLOPT_PROXY, "");  // an empty proxy turns the environment's off as well
  } else if (!Options.Proxy.empty()) {
    SetOpt(h, CURLOPT_PROXY, Options.Proxy.c_str());
    SetOpt(h, CURLOPT_NOPROXY, Options.NoProxy.c_str());
    if (!Options.ProxyUser.empty()) {
      SetOpt(h, CURLOPT_PROXYUSERNAME, Options.ProxyUser.c_str());
      SetOpt(h, CURLOPT_PROXYPASSWORD, Options.ProxyPassword.c_str());
    }
  }
}

// The outcome of a finished transfer: Ok only for a whole answer of a 2xx status within the size cap.
THttpResult& Settle(THttpResult& Result, CURL* h, CURLcode Code, const TSink& Sink, const char* ErrorBuffer,
                    const THttpOptions& Options) {
  GetInfo(h, CURLINFO_RESPONSE_CODE, &Result.Status);
  if (Sink.overflow || Code == CURLE_FILESIZE_EXCEEDED) {
    Result.Body.clear();
    Result.Error = "The answer is larger than " + std::to_string(Options.MaxBytes) + " bytes.";
    return Result;
  }
  if (Code != CURLE_OK) {
    Result.Body.clear();
    Result.Error = ErrorBuffer[0] ? ErrorBuffer : Curl().EasyStrerror(Code);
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
  THttpResult result;
  const TCurlApi& api = Curl();
  if (!api.Loaded) {
    result.Error = kNoClientText;
    return result;
  }
  std::unique_ptr<CURL, decltype(api.EasyCleanup)> curl(api.EasyInit(), api.EasyCleanup);
  if (!curl) {
    result.Error = kNoClientText;
    return result;
  }
  CURL* h = curl.get();
  TSink sink{&result.Body, Options.MaxBytes};
  char errorBuffer[CURL_ERROR_SIZE] = {};
  SetOpt(h, CURLOPT_URL, Url.c_str());
  SetOpt(h, CURLOPT_HTTPGET, 1L);
  SetCommonOptions(h, Options, sink, errorBuffer, "http,https");
  return Settle(result, h, api.EasyPerform(h), sink, errorBuffer, Options);
}

const char* const kHttpAbortedText = "The request was stopped.";

void THttpAbort::Abort() {
  aborted_.store(true);
  std::lock_guard<std::mutex> lock(mutex_);
  if (waiting_) Curl().MultiWakeup(static_cast<CURLM*>(waiting_));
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
  const TCurlApi& api = Curl();
  if (!api.Loaded) {
    result.Error = kNoClientText;
    return result;
  }
  std::unique_ptr<CURL, decltype(api.EasyCleanup)> curl(api.EasyInit(), api.EasyCleanup);
  std::unique_ptr<CURLM, decltype(api.MultiCleanup)> multi(api.MultiInit(), api.MultiCleanup);
  if (!curl || !multi) {
    result.Error = kNoClientText;
    return result;
  }
  CURL* h = curl.get();
  TSink sink{&result.Body, Options.MaxBytes};
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, decltype(api.SlistFreeAll)> headers(nullptr, api.SlistFreeAll);
  headers.reset(api.SlistAppend(headers.release(), ("Content-Type: " + ContentType).c_str()));
  // No "100-continue" round trip before a large body.
  if (headers) headers.reset(api.SlistAppend(headers.release(), "Expect:"));
  SetOpt(h, CURLOPT_URL, Url.c_str());
  SetOpt(h, CURLOPT_POST, 1L);
  SetOpt(h, CURLOPT_POSTFIELDS, Body.data());
  SetOpt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Body.size()));
  SetOpt(h, CURLOPT_HTTPHEADER, headers.get());
  SetOpt(h, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
  SetCommonOptions(h, Options, sink, errorBuffer, schemeText.c_str());

  // The transfer runs on a multi handle so that its wait can be woken by THttpAbort::Abort from another thread.
  CURLcode code = CURLE_OK;
  bool done = false;
  {
    api.MultiAddHandle(multi.get(), h);
    THttpAbortWatch watch(Abort, multi.get());
    int running = 1;
    bool begun = !Options.OnTransferBegins;
    while (running && !(Abort && Abort->Aborted())) {
      if (api.MultiPerform(multi.get(), &running) != CURLM_OK) break;
      if (!begun) {
        curl_off_t sent = 0, received = 0;
        GetInfo(h, CURLINFO_SIZE_UPLOAD_T, &sent);
        GetInfo(h, CURLINFO_SIZE_DOWNLOAD_T, &received);
        if (sent > 0 || received > 0) {
          begun = true;
          Options.OnTransferBegins();
        }
      }
      if (running) api.MultiPoll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    code = CURLE_FAILED_INIT;
    while (CURLMsg* msg = api.MultiInfoRead(multi.get(), &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) code = msg->data.result, done = true;
    }
    api.MultiRemoveHandle(multi.get(), h);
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
