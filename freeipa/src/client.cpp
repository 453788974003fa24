#include <simdjson.h>

#include <array>
#include <mutex>
#include <optional>

#include "curl_library.h"
#include "envelope.h"
#include "form_encode.h"
#include "freeipa/cancellation.h"
#include "freeipa/client_core.h"
#include "freeipa/detail/tables.h"
#include "freeipa/transport.h"
#include "host_check.h"
#include "http.h"
#include "json_reader.h"
#include "key_locks.h"
#include "status_page.h"
#include "unauthorized_login.h"

namespace freeipa {
// Named, not anonymous: ClientCore::Impl holds an HttpState.
namespace detail {

// libcurl's own cookie engine, shared by every handle that posts for one
// client; libcurl serialises access through these locks.
class CookieStore {
 public:
  explicit CookieStore(const detail::CurlLibrary& curl) : curl_(curl), share_(curl.share_init()) {
    if (!share_) return;
    curl.share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl.share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieStore::Lock);
    curl.share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieStore::Unlock);
    curl.share_setopt(share_, CURLSHOPT_USERDATA, this);
  }
  ~CookieStore() {
    if (share_) curl_.share_cleanup(share_);
  }
  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;

  CURLSH* share() const { return share_; }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CookieStore*>(self)->locks_[data].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CookieStore*>(self)->locks_[data].unlock();
  }

  const detail::CurlLibrary& curl_;
  CURLSH* share_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

// A header list of libcurl's, freed with the list.
class Headers {
 public:
  Headers(const detail::CurlLibrary& curl, std::initializer_list<std::string> lines) : curl_(curl) {
    for (const std::string& l : lines) list_ = curl.slist_append(list_, l.c_str());
  }
  ~Headers() { curl_.slist_free_all(list_); }
  Headers(const Headers&) = delete;
  Headers& operator=(const Headers&) = delete;

  curl_slist* list() const { return list_; }

 private:
  const detail::CurlLibrary& curl_;
  curl_slist* list_ = nullptr;
};

// What a client posts with; made only once libcurl is loaded.
struct HttpState {
  HttpState(const detail::CurlLibrary& curl, const std::string& host)
      // An empty value removes a header that libcurl would add on its own.
      : login_headers(curl, {"Content-Type: application/x-www-form-urlencoded", "Referer: https://" + host + "/ipa",
                             "Accept:", "Expect:"}),
        json_headers(curl, {"Content-Type: application/json", "Accept: application/json",
                            "Referer: https://" + host + "/ipa/ui", "Expect:"}),
        cookies(curl) {}

  Headers login_headers;
  Headers json_headers;
  CookieStore cookies;
};

}  // namespace detail

namespace {

// The server got the request, but FreeIPA gave no answer.
Status UnexpectedStatus(long status) {
  return Status::FromText("unexpected http status code: " + std::to_string(status), Status::Kind::kNoAnswer,
                          Status::Delivery::kSent);
}

// A login answered neither 200 nor 401, with FreeIPA's reason when its page
// gives one (a 400 "denied" for a Referer that does not name the host).
Status UnexpectedLoginStatus(const detail::HttpResponse& r) {
  const std::string reason = detail::StatusPageMessage(r.body);
  if (reason.empty()) return UnexpectedStatus(r.status);
  return Status::FromText("unexpected http status code: " + std::to_string(r.status) + ": " + reason,
                          Status::Kind::kNoAnswer, Status::Delivery::kSent);
}

// A failure before anything went out.
Status Unsent(const Status& failure) { return failure.As(Status::Kind::kNoAnswer, Status::Delivery::kNotSent); }

}  // namespace

struct ClientCore::Impl {
  std::string host;
  std::shared_ptr<Transport> transport;
  std::string user;
  std::string password;
  Status host_error;  // set when the host cannot go into a URL
  std::string login_url;
  std::string json_url;
  Status http_error;  // set when libcurl cannot be loaded
  std::optional<detail::HttpState> http;
  mutable detail::ReaderPool readers;
  std::shared_ptr<detail::KeyLocks> key_locks = std::make_shared<detail::KeyLocks>();
  // Logins of this client run one at a time, so that requests renewing a
  // session together see a refusal before they send another login.
  mutable std::mutex login_mu;

  Result<detail::HttpResponse> SendRequest(std::string_view body) const {
    if (!host_error.ok()) return host_error;
    if (!http_error.ok()) return http_error;
    return detail::HttpPost(*transport, {json_url, body, http->json_headers.list(), http->cookies.share(), true});
  }
};

ClientCore::ClientCore(std::string host, std::shared_ptr<Transport> transport, std::string user,
                       std::string password)
    : impl_(std::make_unique<Impl>()) {
  Impl& c = *impl_;
  c.host = std::move(host);
  c.transport = std::move(transport);
  c.user = std::move(user);
  c.password = std::move(password);
  c.host_error = Unsent(detail::CheckHost(c.host));
  c.login_url = "https://" + c.host + "/ipa/session/login_password";
  c.json_url = "https://" + c.host + "/ipa/session/json";
  Result<const detail::CurlLibrary*> curl = detail::Curl();
  if (curl.ok()) {
    c.http.emplace(**curl, c.host);
  } else {
    c.http_error = Unsent(curl.status());
  }
}

ClientCore::~ClientCore() = default;

const std::string& ClientCore::host() const { return impl_->host; }

Result<KeyLock> ClientCore::LockKey(std::string_view key) const {
  const Cancellation* cancellation = impl_->transport->cancellation();
  return detail::KeyLocks::Lock(impl_->key_locks, key, cancellation ? cancellation->token() : std::stop_token());
}

Status ClientCore::login() const {
  const Impl& c = *impl_;
  if (!c.host_error.ok()) return Status::Wrap("building login HTTP request", c.host_error);
  if (!c.http_error.ok()) return Status::Wrap("building login HTTP request", c.http_error);
  if (!c.http->cookies.share()) {
    return Status::Wrap("building login HTTP request", Unsent(Status::FromText("cannot create a cookie store")));
  }
  std::lock_guard lock(c.login_mu);
  RefusedLogins& refused = c.transport->refused_logins();
  if (auto earlier = refused.Find(c.host, c.user, c.password)) {
    return Status::Wrap("not sent: FreeIPA refused this user and password earlier (it locks an account after "
                        "repeated refusals)",
                        *earlier)
        .As(Status::Kind::kLoginRefused, Status::Delivery::kNotSent);
  }
  std::string form = detail::LoginForm(c.user, c.password);
  Result<detail::HttpResponse> r =
      detail::HttpPost(*c.transport, {c.login_url, form, c.http->login_headers.list(), c.http->cookies.share(), true});
  if (!r.ok()) return r.status();
  if (r->status == 200) return Status();
  if (r->status == 401) {
    Status s = Status::FromError(detail::unauthorizedHTTPResponseToFreeipaError(*r), Status::Kind::kLoginRefused);
    refused.Remember(c.host, c.user, c.password, s);
    return s;
  }
  return UnexpectedLoginStatus(*r);
}

Result<std::string> ClientCore::exec(std::string_view body) const {
  Result<detail::HttpResponse> r = impl_->SendRequest(body);
  if (!r.ok()) return r.status();
  if (r->status == 401) {
    if (Status s = login(); !s.ok()) return Status::Wrap("renewed login failed", s);
    r = impl_->SendRequest(body);
    if (!r.ok()) return r.status();
  }
  if (r->status != 200) return UnexpectedStatus(r->status);
  return std::move(r->body);
}

namespace detail {

Status CallCommand(const ClientCore& client, const CommandInfo& cmd,
                   const std::string_view* positional, const void* req, const void* opt,
                   void* result) {
  if (!req) return Unsent(Status::FromText("reqArgs cannot be nil"));
  Result<std::string> body = WriteRequest(cmd, positional, req, opt);
  if (!body.ok()) return Unsent(body.status());
  Result<std::string> reply = client.exec(*body);
  if (!reply.ok()) return reply.status();
  std::string& text = *reply;
  text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  std::unique_ptr<JsonReader> reader = client.impl_->readers.Take();
  Status s = DecodeReply(*cmd.result, text, true, result, *reader);
  client.impl_->readers.Give(std::move(reader));
  // Anything but FreeIPA's own error is a reply we could not read.
  if (!s.ok() && s.kind() != Status::Kind::kServerError) {
    s = s.As(Status::Kind::kUnreadableReply, Status::Delivery::kSent);
  }
  return s;
}

}  // namespace detail
}  // namespace freeipa
