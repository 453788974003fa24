#include "freeipa/transport.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "curl_library.h"
#include "freeipa/cancellation.h"
#include "http.h"
#include "send_once_body.h"

namespace freeipa {

struct Transport::Impl {
  // An easy handle with the multi handle that drives it; the connections the
  // handle opened stay in the multi handle's cache between posts.
  struct PooledHandle {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
  };

  Options options;
  std::mutex mu;
  std::vector<PooledHandle> idle;
  // Set with the first handle: libcurl is loaded at the first request.
  const detail::CurlLibrary* curl = nullptr;

  ~Impl() {
    for (PooledHandle& p : idle) {
      curl->easy_cleanup(p.easy);
      curl->multi_cleanup(p.multi);
    }
  }

  CURL* NewEasy(const detail::CurlLibrary& c) const {
    CURL* h = c.easy_init();
    if (!h) return nullptr;
    c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    c.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    c.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    c.easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Switches on the cookie engine; the cookies live in each client's share.
    c.easy_setopt(h, CURLOPT_COOKIEFILE, "");
    c.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    if (options.idle_timeout.count() > 0) {
      c.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
      c.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.idle_timeout.count()));
    }
    if (options.insecure_skip_verify) {
      c.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
      c.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    } else if (options.root_ca_pem) {
      curl_blob blob{const_cast<char*>(options.root_ca_pem->data()), options.root_ca_pem->size(),
                     CURL_BLOB_COPY};
      c.easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
      c.easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    if (!options.use_environment_proxy) c.easy_setopt(h, CURLOPT_PROXY, "");
    return h;
  }

  std::optional<PooledHandle> Acquire(const detail::CurlLibrary& c) {
    {
      std::lock_guard<std::mutex> lock(mu);
      curl = &c;
      if (!idle.empty()) {
        PooledHandle p = idle.back();
        idle.pop_back();
        return p;
      }
    }
    PooledHandle p{NewEasy(c), c.multi_init()};
    if (p.easy && p.multi) return p;
    if (p.easy) c.easy_cleanup(p.easy);
    if (p.multi) c.multi_cleanup(p.multi);
    return std::nullopt;
  }

  void Release(const detail::CurlLibrary& c, PooledHandle p) {
    CURL* h = p.easy;
    c.easy_setopt(h, CURLOPT_SHARE, nullptr);
    c.easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    c.easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    c.easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    c.easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
    detail::SendOnceBody::DetachFrom(c, h);
    std::lock_guard<std::mutex> lock(mu);
    idle.push_back(p);
  }
};

Transport::Transport(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (!impl_->options.refused_logins) impl_->options.refused_logins = std::make_shared<RefusedLogins>();
}

Transport::~Transport() = default;

const Cancellation* Transport::cancellation() const { return impl_->options.cancellation.get(); }

RefusedLogins& Transport::refused_logins() const { return *impl_->options.refused_logins; }

SharedSessions* Transport::shared_sessions() const { return impl_->options.shared_sessions.get(); }

std::shared_ptr<Transport> Transport::Create(Options options) {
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

Outcome Perform(const CurlLibrary& c, const Transport::Impl::PooledHandle& p, const Cancellation* cancellation) {
  const int wait_ms = cancellation ? kWaitWithCancellationMs : kWaitMs;
  Outcome out;
  if ((out.multi_code = c.multi_add_handle(p.multi, p.easy)) != CURLM_OK) return out;
  for (;;) {
    if (cancellation && cancellation->stopped()) {
      out.cancelled = true;
      break;
    }
    int running = 0;
    if ((out.multi_code = c.multi_perform(p.multi, &running)) != CURLM_OK) break;
    if (running == 0) {
      int queued = 0;
      while (CURLMsg* m = c.multi_info_read(p.multi, &queued)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == p.easy) out.code = m->data.result;
      }
      break;
    }
    if ((out.multi_code = c.multi_poll(p.multi, nullptr, 0, wait_ms, nullptr)) != CURLM_OK) break;
  }
  // Halts a transfer still running; its connection is closed, not kept.
  c.multi_remove_handle(p.multi, p.easy);
  return out;
}

// One exchange: the reply, or how it failed.
struct Attempt {
  std::optional<HttpResponse> response;
  Status::Kind kind = Status::Kind::kNoAnswer;
  Status::Delivery delivery = Status::Delivery::kNotSent;
  std::string cause;
  // The connection broke after the body went out whole: a read may be sent
  // again.
  bool lost_after_sent = false;
};

// The failures of a connection that broke, as opposed to a time limit or a
// refused connection.
bool BrokenConnection(CURLcode code) {
  switch (code) {
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

Attempt PostOnce(const CurlLibrary& c, Transport::Impl& impl, const HttpRequest& req,
                 const Cancellation* cancellation) {
  using Kind = Status::Kind;
  using Delivery = Status::Delivery;
  Attempt a;
  std::optional<Transport::Impl::PooledHandle> pooled = impl.Acquire(c);
  if (!pooled) {
    a.cause = "cannot create an HTTP handle";
    return a;
  }
  CURL* h = pooled->easy;
  HttpResponse response;
  Sink sink{&response, req.keep_body};
  char errbuf[CURL_ERROR_SIZE] = {};
  SendOnceBody body(req.body, errbuf);
  c.easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  c.easy_setopt(h, CURLOPT_URL, req.url.c_str());
  body.AttachTo(c, h);
  c.easy_setopt(h, CURLOPT_HTTPHEADER, req.headers);
  c.easy_setopt(h, CURLOPT_SHARE, req.cookies);
  c.easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  c.easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  c.easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  c.easy_setopt(h, CURLOPT_HEADERDATA, &sink);
  Outcome out = Perform(c, *pooled, cancellation);
  if (out.code == CURLE_OK && out.multi_code == CURLM_OK && !out.cancelled) {
    c.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  }
  impl.Release(c, *pooled);
  // A body that never left whole cannot have been acted on.
  a.delivery = body.left_whole() || body.refused_resend() ? Delivery::kSent : Delivery::kNotSent;
  if (out.cancelled) {
    a.kind = Kind::kCancelled;
    a.cause = "request cancelled";
    return a;
  }
  if (out.multi_code != CURLM_OK) {
    a.cause = c.multi_strerror(out.multi_code);
    return a;
  }
  if (out.code == CURLE_OK) {
    a.response = std::move(response);
    return a;
  }
  // The buffer keeps the first failure: the one that broke the exchange.
  // But a connection kept from an earlier request that turns out closed
  // before any reply is no failure to libcurl, which tries again on a new
  // one: the buffer then holds only our refusal to send the body twice.
  a.cause = body.resent_silently() ? "the server closed the connection kept from an earlier request without replying"
            : errbuf[0]            ? errbuf
                                   : c.easy_strerror(out.code);
  a.lost_after_sent = a.delivery == Delivery::kSent && (body.refused_resend() || BrokenConnection(out.code));
  return a;
}

// How a failed exchange reads. A request that went out whole and got no
// answer reads alike however it ended (the connection broken, a time
// limit, a cancellation, which is then the cause): it may have been acted
// on, unless it is a read, which changes nothing, or a login, whose outcome
// is then unknown. A read cancelled says only that.
std::string Described(const Attempt& a, const HttpRequest& req) {
  if (a.delivery != Status::Delivery::kSent) return a.cause;
  if (req.login) return "connection lost after the login was sent (whether it logged in is unknown): " + a.cause;
  if (req.read) {
    return a.kind == Status::Kind::kCancelled ? a.cause : "connection lost after the request was sent: " + a.cause;
  }
  return "connection lost after the request was sent (not sent again, as the server may have acted on it): " +
         a.cause;
}

}  // namespace

Result<HttpResponse> HttpPost(const Transport& transport, const HttpRequest& req) {
  using Kind = Status::Kind;
  using Delivery = Status::Delivery;
  Transport::Impl& impl = transport.impl();
  auto fail = [&](Kind kind, Delivery delivery, std::string cause) {
    return Status::FromText("Post \"" + req.url + "\": " + cause, kind, delivery);
  };
  const Cancellation* cancellation = impl.options.cancellation.get();
  if (cancellation && cancellation->stopped()) return fail(Kind::kCancelled, Delivery::kNotSent, "request cancelled");
  Result<const CurlLibrary*> loaded = Curl();
  if (!loaded.ok()) return fail(Kind::kNoAnswer, Delivery::kNotSent, loaded.status().ToString());
  const CurlLibrary& c = **loaded;
  Attempt first = PostOnce(c, impl, req, cancellation);
  if (first.response) return std::move(*first.response);
  if (!req.read || !first.lost_after_sent) return fail(first.kind, first.delivery, Described(first, req));
  // A read changes nothing: once more on a new connection.
  Attempt second = PostOnce(c, impl, req, cancellation);
  if (second.response) return std::move(*second.response);
  return fail(second.kind, Delivery::kSent,
              "connection lost after the request was sent, and it was sent once more as a read; then: " +
                  Described(second, req));
}

}  // namespace detail
}  // namespace freeipa
