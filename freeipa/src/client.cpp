#include <simdjson.h>

#include <string>

#include "envelope.h"
#include "freeipa/cancellation.h"
#include "freeipa/client_core.h"
#include "freeipa/detail/tables.h"
#include "freeipa/shared_sessions.h"
#include "freeipa/transport.h"
#include "http.h"
#include "json_reader.h"
#include "key_locks.h"
#include "login_session.h"

namespace freeipa {
namespace {

// The server got the request, but FreeIPA gave no answer. A 401 (no valid
// session) comes before FreeIPA runs anything.
Status UnexpectedStatus(long status) {
  return Status::FromText("unexpected http status code: " + std::to_string(status), Status::Kind::kNoAnswer,
                          status == 401 ? Status::Delivery::kNotSent : Status::Delivery::kSent);
}

// The request was answered 401 again after each new login: the session
// could not be renewed. FreeIPA ran nothing (a 401 comes first).
Status RefusedAfterRenewals(int renewals) {
  return Status::Wrap("the session could not be renewed",
                      Status::FromText("the request was refused (HTTP 401) again after each of " +
                                           std::to_string(renewals) + " new logins, so it did not run",
                                       Status::Kind::kNoAnswer, Status::Delivery::kNotSent));
}

// Every send of the request was answered 401, so it ran nothing, whatever
// became of the login that was to renew the session. FreeIPA's refusal
// speaks for itself; any other failure leaves the login unknown.
Status RenewalFailed(const Status& login) {
  Status cause = login.kind() == Status::Kind::kLoginRefused
                     ? login
                     : Status::Wrap("the request, answered 401, did not run", login);
  return Status::Wrap("renewed login failed", cause).As(login.kind(), Status::Delivery::kNotSent);
}

// A failure before anything went out.
Status Unsent(const Status& failure) { return failure.As(Status::Kind::kNoAnswer, Status::Delivery::kNotSent); }

// A request answered 401 goes again with a newer login, at most this often:
// its resend may meet a session that expired again meanwhile.
constexpr int kRenewals = 2;

// A read that went out and got no reply says which it was: its failure is
// no sign that the server acted.
Status Unanswered(const detail::CommandInfo& cmd, const Status& failure) {
  if (!cmd.read || failure.delivery() == Status::Delivery::kNotSent) return failure;
  return Status::Wrap(std::string(cmd.name) + ", a read, changed nothing", failure);
}

}  // namespace

struct ClientCore::Impl {
  std::shared_ptr<detail::LoginSession> session;
  std::shared_ptr<Transport> transport;
  mutable detail::ReaderPool readers;
};

ClientCore::ClientCore(std::string host, std::shared_ptr<Transport> transport, std::string user,
                       std::string password)
    : impl_(std::make_unique<Impl>()) {
  SharedSessions* shared = transport->shared_sessions();
  impl_->session = shared ? shared->For(host, user, password)
                          : std::make_shared<detail::LoginSession>(std::move(host), std::move(user),
                                                                   std::move(password));
  impl_->transport = std::move(transport);
}

ClientCore::~ClientCore() = default;

const std::string& ClientCore::host() const { return impl_->session->host(); }

Result<KeyLock> ClientCore::LockKey(std::string_view key) const {
  const Cancellation* cancellation = impl_->transport->cancellation();
  return detail::KeyLocks::Lock(impl_->session->key_locks(), key,
                                cancellation ? cancellation->token() : std::stop_token());
}

Status ClientCore::login() const { return impl_->session->LoginOnce(*impl_->transport); }

Result<std::string> ClientCore::exec(std::string_view body, const detail::CommandInfo& cmd) const {
  const bool read = cmd.read;
  detail::LoginSession& session = *impl_->session;
  const Transport& transport = *impl_->transport;
  detail::LoginSession::Jar jar = session.Current();
  Result<detail::HttpResponse> r = session.Post(transport, body, read, jar);
  int renewals = 0;
  for (; r.ok() && r->status == 401 && renewals < kRenewals; ++renewals) {
    Result<detail::LoginSession::Jar> newer = session.Renewed(transport, jar);
    if (!newer.ok()) return RenewalFailed(newer.status());
    jar = *newer;
    r = session.Post(transport, body, read, jar);
  }
  if (!r.ok()) return Unanswered(cmd, r.status());
  if (r->status == 401 && renewals > 0) return RefusedAfterRenewals(renewals);
  if (r->status != 200) return UnexpectedStatus(r->status);
  return std::move(r->body);
}

namespace detail {

Status CallCommand(const ClientCore& client, const CommandInfo& cmd,
                   const std::string_view* positional, const void* req, const void* opt,
                   void* result) {
  if (!req) return Unsent(Status::FromText("reqArgs cannot be nil"));
  // Nothing to add or remove: the result stays empty (no parent entry).
  if (CallNamesNoMember(cmd, req, opt)) return Status();
  Result<std::string> body = WriteRequest(cmd, positional, req, opt);
  if (!body.ok()) return Unsent(body.status());
  Result<std::string> reply = client.exec(*body, cmd);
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
