#include "freeipa/transport.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "freeipa/cancellation.h"
#include "http.h"
#include "send_once_body.h"

namespace freeipa {

namespace {

// An easy handle with the multi handle that drives it; the connections the
// handle opened stay in the multi handle's cache between posts.
struct PooledHandle {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
};

}  // namespace

struct Transport::Impl {
  Options options;
  std::mutex mu;
  std::vector<PooledHandle> idle;

  ~Impl() {
    for (PooledHandle& p : idle) {
      curl_easy_cleanup(p.easy);
      curl_multi_cleanup(p.multi);
    }
  }

  CURL* NewEasy() const {
    CURL* h = curl_easy_init();
    if (!h) return nullptr;
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Switches on the cookie engine; the cookies live in each client's share.
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    if (options.idle_timeout.count() > 0) {
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.idle_timeout.count()));
    }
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

  std::optional<PooledHandle> Acquire() {
    {
      std::lock_guard<std::mutex> lock(mu);
      if (!idle.empty()) {
        PooledHandle p = idle.back();
        idle.pop_back();
        return p;
      }
    }
    PooledHandle p{NewEasy(), curl_multi_init()};
    if (p.easy && p.multi) return p;
    if (p.easy) curl_easy_cleanup(p.easy);
    if (p.multi) curl_multi_cleanup(p.multi);
    return std::nullopt;
  }

  void Release(PooledHandle p) {
    CURL* h = p.easy;
    curl_easy_setopt(h, CURLOPT_SHARE, nullptr);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
    detail::SendOnceBody::DetachFrom(h);
    std::lock_guard<std::mutex> lock(mu);
    idle.push_back(p);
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

// How one transfer ended.
struct Outcome {
  CURLcode code = CURLE_OK;
  CURLMcode multi_code = CURLM_OK;
  bool cancelled = false;
};

// Cancellation is looked at between waits, so waits stay short while a
// cancellation can come.
constexpr int kWaitWithCancellationMs = 100;
constexpr int kWaitMs = 1000;

Outcome Perform(const PooledHandle& p, const Cancellation* cancellation) {
  const uint64_t epoch = cancellation ? cancellation->epoch() : 0;
  const int wait_ms = cancellation ? kWaitWithCancellationMs : kWaitMs;
  Outcome out;
  if ((out.multi_code = curl_multi_add_handle(p.multi, p.easy)) != CURLM_OK) return out;
  for (;;) {
    if (cancellation && cancellation->epoch() != epoch) {
      out.cancelled = true;
      break;
    }
    int running = 0;
    if ((out.multi_code = curl_multi_perform(p.multi, &running)) != CURLM_OK) break;
    if (running == 0) {
      int queued = 0;
      while (CURLMsg* m = curl_multi_info_read(p.multi, &queued)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == p.easy) out.code = m->data.result;
      }
      break;
    }
    if ((out.multi_code = curl_multi_poll(p.multi, nullptr, 0, wait_ms, nullptr)) != CURLM_OK) break;
  }
  // Halts a transfer still running; its connection is closed, not kept.
  curl_multi_remove_handle(p.multi, p.easy);
  return out;
}

}  // namespace

Result<HttpResponse> HttpPost(const Transport& transport, const HttpRequest& req) {
  Transport::Impl& impl = transport.impl();
  auto fail = [&](std::string cause) { return Status::FromText("Post \"" + req.url + "\": " + cause); };
  std::optional<PooledHandle> pooled = impl.Acquire();
  if (!pooled) return fail("cannot create an HTTP handle");
  CURL* h = pooled->easy;
  HttpResponse response;
  Sink sink{&response, req.keep_body};
  SendOnceBody body(req.body);
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  body.AttachTo(h);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, req.headers);
  curl_easy_setopt(h, CURLOPT_SHARE, req.cookies);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);
  Outcome out = Perform(*pooled, impl.options.cancellation.get());
  if (out.code == CURLE_OK && out.multi_code == CURLM_OK && !out.cancelled) {
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  }
  impl.Release(*pooled);
  if (out.cancelled) return fail("request cancelled");
  if (out.multi_code != CURLM_OK) return fail(curl_multi_strerror(out.multi_code));
  if (out.code == CURLE_OK) return response;
  // The buffer keeps the first failure: the one that broke the exchange.
  std::string cause = errbuf[0] ? errbuf : curl_easy_strerror(out.code);
  if (body.refused_resend()) {
    return fail("connection lost after the request was sent (not sent again, as the server may have acted on it): " +
                cause);
  }
  return fail(cause);
}

}  // namespace detail
}  // namespace freeipa
