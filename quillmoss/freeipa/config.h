// The settings of quillmoss's legacy half and the FreeIPA client its
// callbacks share.
#pragma once

#include <any>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "freeipa/cancellation.h"
#include "freeipa/client.h"
#include "freeipa/member_claims.h"
#include "freeipa/shared_sessions.h"
#include "freeipa/transport.h"
#include "plugin/log/text_logger.h"

namespace quillmoss::legacyipa {

// Made once per provider configuration and handed to every callback as the
// meta value; copies share one client.
struct Config {
  std::string Host;
  std::string Username;
  std::string Password;
  bool InsecureSkipVerify = false;
  std::chrono::seconds IdleTimeout = ::freeipa::Transport::kDefaultIdleTimeout;
  // The settings Terraform did not know yet when it configured the
  // provider; while any is, no login is tried.
  std::vector<std::string> NotKnownYet;
  // The provider's: StopProvider ends the requests running on this client
  // and fails every later one at once.
  std::shared_ptr<const ::freeipa::Cancellation> Cancellation;
  // The provider's: members its membership resources claimed in this
  // process. None: they claim nothing.
  std::shared_ptr<::freeipa::MemberClaims> Claims;
  // The process's refused logins: a login refused once is not sent again.
  // None: this configuration keeps its own.
  std::shared_ptr<::freeipa::RefusedLogins> RefusedLogins;
  // The process's logins: the framework half's login to the same server as
  // the same account serves this half too. None: this half logs in itself.
  std::shared_ptr<::freeipa::SharedSessions> Sessions;

  // The logged-in client of this configuration, built on first use. A failed
  // login is not kept, so the next callback tries again (a refused one fails
  // at once, unsent: RefusedLogins); once logged in, the
  // library itself logs in anew when the session expires. Once the provider
  // is stopped, a callback without a client gives up at once.
  ::freeipa::Result<std::shared_ptr<::freeipa::Client>> Client(const plugin::log::TextLogger& log) const;

 private:
  struct SharedClient {
    std::mutex mutex;
    std::shared_ptr<::freeipa::Client> client;
    std::shared_ptr<::freeipa::RefusedLogins> own_refused_logins = std::make_shared<::freeipa::RefusedLogins>();
  };
  std::shared_ptr<SharedClient> shared_ = std::make_shared<SharedClient>();
};

// The Config behind a callback's meta value, or an error when Terraform has
// not configured the provider yet.
::freeipa::Result<const Config*> ConfigOf(const std::any& meta);

// The values this process's resources claimed (freeipa/value_claims.h);
// none before configure.
std::shared_ptr<::freeipa::MemberClaims> ClaimsOf(const std::any& meta);

}  // namespace quillmoss::legacyipa
