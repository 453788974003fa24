/*
 * Keeps one FreeIPA password login and sends JSON-RPC requests with its cookies. The constructor
 * records a bad host or a missing libcurl as a status instead of failing, and logins and posts
 * return that status before they touch the headers or a jar. login_mu_ runs logins one after
 * another, while jar_mu_ guards only the short reads and the swap of the current jar, so a jar can
 * be fetched while a login is on the network. The order of use is LoginOnce, then Post with a jar
 * from Current, then Renewed with that same jar after a 401.
 */
#include "login_session.h"

#include "form_encode.h"
#include "freeipa/refused_logins.h"
#include "host_check.h"
#include "status_page.h"
#include "unauthorized_login.h"

namespace freeipa::detail {
namespace {

// A login answered neither 200 nor 401, with FreeIPA's reason when its page
// gives one (a 400 "denied" for a Referer that does not name the host).
Status UnexpectedLoginStatus(const HttpResponse& r) {
  std::string text = "unexpected http status code: " + std::to_string(r.status);
  const std::string reason = StatusPageMessage(r.body);
  if (!reason.empty()) text += ": " + reason;
  return Status::FromText(std::move(text), Status::Kind::kNoAnswer, Status::Delivery::kSent);
}

// A failure before anything went out.
Status Unsent(const Status& failure) { return failure.As(Status::Kind::kNoAnswer, Status::Delivery::kNotSent); }

}  // namespace

Headers::Headers(const CurlLibrary& curl, std::initializer_list<std::string> lines) : curl_(curl) {
  for (const std::string& l : lines) list_ = curl.slist_append(list_, l.c_str());
}

Headers::~Headers() { curl_.slist_free_all(list_); }

LoginSession::LoginSession(std::string host, std::string user, std::string password)
    : host_(std::move(host)), user_(std::move(user)), password_(std::move(password)) {
  host_error_ = Unsent(CheckHost(host_));
  // The URLs are built even for a refused host; host_error_ keeps LoginLocked and Post from using
  // them.
  login_url_ = "https://" + host_ + "/ipa/session/login_password";
  json_url_ = "https://" + host_ + "/ipa/session/json";
  Result<const CurlLibrary*> curl = Curl();
  if (!curl.ok()) {
    http_error_ = Unsent(curl.status());
    // Both header lists and the first jar stay unset here, so http_error_ must be tested before
    // any of them is used.
    return;
  }
  curl_ = *curl;
  // An empty value removes a header that libcurl would add on its own.
  login_headers_.emplace(*curl_, std::initializer_list<std::string>{
                                     "Content-Type: application/x-www-form-urlencoded",
                                     "Referer: https://" + host_ + "/ipa", "Accept:", "Expect:"});
  json_headers_.emplace(*curl_, std::initializer_list<std::string>{
                                    "Content-Type: application/json", "Accept: application/json",
                                    "Referer: https://" + host_ + "/ipa/ui", "Expect:"});
  current_.cookies = std::make_shared<CookieStore>(*curl_);
}

LoginSession::Jar LoginSession::Current() const {
  std::lock_guard lock(jar_mu_);
  return current_;
}

Status LoginSession::LoginOnce(const Transport& transport) {
  std::lock_guard lock(login_mu_);
  // Number 0 is the jar made by the constructor, before any login. A caller that waited on
  // login_mu_ while another logged in finds 1 or more here and sends nothing.
  if (Current().number > 0) return Status();
  return LoginLocked(transport);
}

Result<LoginSession::Jar> LoginSession::Renewed(const Transport& transport, const Jar& sent) {
  // If two requests sent with jar 3 both meet 401, the first to get the lock logs in and makes jar
  // 4; the second then sees 4 instead of 3 and takes that jar without a login.
  std::lock_guard lock(login_mu_);
  // A 401 to a request of an older login says nothing of the newer one.
  if (Jar now = Current(); now.number != sent.number) return now;
  if (Status s = LoginLocked(transport); !s.ok()) return s;
  return Current();
}

Status LoginSession::LoginLocked(const Transport& transport) {
  if (!host_error_.ok()) return Status::Wrap("building login HTTP request", host_error_);
  if (!http_error_.ok()) return Status::Wrap("building login HTTP request", http_error_);
  const Jar before = Current();
  // The login fills a copy, so one that fails leaves the current jar's cookies as they were.
  std::shared_ptr<CookieStore> jar = CookieStore::CopyOf(*curl_, *before.cookies);
  if (!jar) {
    return Status::Wrap("building login HTTP request", Unsent(Status::FromText("cannot create a cookie store")));
  }
  RefusedLogins& refused = transport.refused_logins();
  if (auto earlier = refused.Find(host_, user_, password_)) {
    return Status::Wrap("not sent: FreeIPA refused this user and password earlier (it locks an account after "
                        "repeated refusals)",
                        *earlier)
        .As(Status::Kind::kLoginRefused, Status::Delivery::kNotSent);
  }
  const std::string form = LoginForm(user_, password_);
  HttpRequest request{login_url_, form, login_headers_->list(), jar->share(), true};
  request.login = true;
  Result<HttpResponse> r = HttpPost(transport, request);
  if (!r.ok()) return r.status();
  if (r->status == 200) {
    std::lock_guard lock(jar_mu_);
    // before.number is still the latest number, since a login replaces current_ only here and
    // login_mu_ is held throughout.
    current_ = {std::move(jar), before.number + 1};
    return Status();
  }
  if (r->status == 401) {
    Status s = Status::FromError(unauthorizedHTTPResponseToFreeipaError(*r), Status::Kind::kLoginRefused);
    // Only a 401 is remembered as a refusal; after another status or a failed send, the next call
    // may try the same password again.
    refused.Remember(host_, user_, password_, s);
    return s;
  }
  return UnexpectedLoginStatus(*r);
}

// The HTTP status is not judged here: a 401 comes back as a response, for the caller to take to
// Renewed with the same jar.
Result<HttpResponse> LoginSession::Post(const Transport& transport, std::string_view body, bool read,
                                        const Jar& jar) const {
  if (!host_error_.ok()) return host_error_;
  if (!http_error_.ok()) return http_error_;
  HttpRequest request{json_url_, body, json_headers_->list(), jar.cookies->share(), true};
  request.read = read;
  return HttpPost(transport, request);
}

}  // namespace freeipa::detail
