#include "platform/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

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
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // safe on worker threads
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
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
  const CURLcode code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.Status);
  if (sink.overflow || code == CURLE_FILESIZE_EXCEEDED) {
    result.Body.clear();
    result.Error = "The answer is larger than " + std::to_string(Options.MaxBytes) + " bytes.";
    return result;
  }
  if (code != CURLE_OK) {
    result.Body.clear();
    result.Error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    return result;
  }
  if (result.Status < 200 || result.Status > 299) {
    result.Error = "The server answered with HTTP status " + std::to_string(result.Status) + ".";
    return result;
  }
  result.Ok = true;
  return result;
}

}  // namespace plat
