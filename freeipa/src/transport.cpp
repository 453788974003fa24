#include "freeipa/transport.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

#include "http.h"

namespace freeipa {

struct Transport::Impl {
  Options options;
  std::mutex mu;
  std::vector<CURL*> idle;  // handles keep their connections open between posts

  ~Impl() {
    for (CURL* h : idle) curl_easy_cleanup(h);
  }

  CURL* NewHandle() const {
    CURL* h = curl_easy_init();
    if (!h) return nullptr;
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Switches on the cookie engine; the cookies live in each client's share.
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    if (options.insecure_skip_verify) {
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    } else if (options.root_ca_pem) {
      curl_blob blob{const_cast<char*>(options.root_ca_pem->data()), options.root_ca_pem->size(),
                     CURL_BLOB_COPY};
      curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
      curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    if (!options.use_environment_proxy) curl_easy_setopt(h, CURLOPT_PROXY, "");
    return h;
  }

  CURL* Acquire() {
    {
      std::lock_guard<std::mutex> lock(mu);
      if (!idle.empty()) {
        CURL* h = idle.back();
        idle.pop_back();
        return h;
      }
    }
    return NewHandle();
  }

  void Release(CURL* h) {
    curl_easy_setopt(h, CURLOPT_SHARE, nullptr);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
    std::lock_guard<std::mutex> lock(mu);
    idle.push_back(h);
  }
};

namespace {

void GlobalInit() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

}  // namespace

Transport::Transport(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

Transport::~Transport() = default;

std::shared_ptr<Transport> Transport::Create(Options options) {
  GlobalInit();
  return std::shared_ptr<Transport>(new Transport(std::move(options)));
}

namespace detail {
namespace {

struct Sink {
  HttpResponse* response;
  bool keep_body;
};

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  if (sink->keep_body) sink->response->body.append(data, size * n);
  return size * n;
}

bool HeaderNameIs(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  }
  return true;
}

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::string_view line(data, size * n);
  if (line.substr(0, 5) == "HTTP/") {
    // A new response (after an interim one) starts afresh.
    sink->response->rejection_reason.reset();
  } else if (!sink->response->rejection_reason &&
             HeaderNameIs(line, "x-ipa-rejection-reason")) {
    std::string_view v = line.substr(sizeof("x-ipa-rejection-reason"));
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ' || v.back() == '\t')) {
      v.remove_suffix(1);
    }
    sink->response->rejection_reason = std::string(v);
  }
  return size * n;
}

}  // namespace

Result<HttpResponse> HttpPost(const Transport& transport, const HttpRequest& req) {
  Transport::Impl& impl = transport.impl();
  CURL* h = impl.Acquire();
  if (!h) return Status::FromText("Post \"" + req.url + "\": cannot create an HTTP handle");
  HttpResponse response;
  Sink sink{&response, req.keep_body};
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, req.headers);
  curl_easy_setopt(h, CURLOPT_SHARE, req.cookies);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);
  CURLcode rc = curl_easy_perform(h);
  if (rc == CURLE_OK) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  impl.Release(h);
  if (rc != CURLE_OK) {
    std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    return Status::FromText("Post \"" + req.url + "\": " + detail);
  }
  return response;
}

}  // namespace detail
}  // namespace freeipa
