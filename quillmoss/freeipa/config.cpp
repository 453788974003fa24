/*
 * Logs in to FreeIPA on demand and keeps the client for later callers. The client and the mutex
 * guarding it sit in state that copies of a Config share, and ConfigOf recovers the Config from a
 * callback's meta value.
 */
#include "quillmoss/freeipa/config.h"

#include "quillmoss/settings.h"

namespace quillmoss::legacyipa {

::freeipa::Result<std::shared_ptr<::freeipa::Client>> Config::Client(const plugin::log::TextLogger& log) const {
  // Held across the login so that callbacks starting together log in once.
  std::lock_guard lock(shared_->mutex);
  // Comes before the other checks, so a configuration that has logged in keeps returning its
  // client after a stop.
  if (shared_->client) return shared_->client;
  if (!NotKnownYet.empty()) {
    return ::freeipa::Status::FromText(NotKnownYetReadText(NotKnownYet), ::freeipa::Status::Kind::kNoAnswer,
                                       ::freeipa::Status::Delivery::kNotSent);
  }
  if (Cancellation && Cancellation->stopped()) {
    return ::freeipa::Status::FromText("login to " + Host + ": request cancelled", ::freeipa::Status::Kind::kCancelled,
                                       ::freeipa::Status::Delivery::kNotSent);
  }
  ::freeipa::Transport::Options options;
  options.insecure_skip_verify = InsecureSkipVerify;
  options.use_environment_proxy = false;
  options.idle_timeout = IdleTimeout;
  options.cancellation = Cancellation;
  // The fallback lives in the shared state, so copies of this Config remember the same refusals.
  options.refused_logins = RefusedLogins ? RefusedLogins : shared_->own_refused_logins;
  options.shared_sessions = Sessions;
  auto client = ::freeipa::Connect(Host, ::freeipa::Transport::Create(options), Username, Password);
  if (!client.ok()) return client.status();
  log.Print("[INFO] FreeIPA Client configured for host: " + Host);
  shared_->client = *client;
  return shared_->client;
}

::freeipa::Result<const Config*> ConfigOf(const std::any& meta) {
  // The pointer form of any_cast gives null for an empty or foreign value instead of throwing. The
  // result points into meta and must not outlive it.
  const Config* config = std::any_cast<Config>(&meta);
  if (config == nullptr) return ::freeipa::Status::FromText("the provider has not been configured");
  return config;
}

std::shared_ptr<::freeipa::MemberClaims> ClaimsOf(const std::any& meta) {
  auto config = ConfigOf(meta);
  return config.ok() ? (*config)->Claims : nullptr;
}

}  // namespace quillmoss::legacyipa
