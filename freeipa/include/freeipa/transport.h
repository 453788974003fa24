// The caller's HTTPS transport: TLS trust, proxy use, time limits,
// cancellation and the pool of reusable connections. One transport may
// serve several clients.
//
// A request whose body has been handed to the network is never sent again by
// the transport: when the connection breaks before the reply, the request
// fails, since the server may have acted on it. A read (a show or a find,
// which changes nothing on the server) is the one exception: it is sent
// once more on a new connection.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "freeipa/refused_logins.h"
#include "freeipa/status.h"

namespace freeipa {

class Cancellation;
class SharedSessions;

class Transport {
 public:
  static constexpr std::chrono::milliseconds kDefaultConnectTimeout{30'000};
  static constexpr std::chrono::seconds kDefaultIdleTimeout{120};

  struct Options {
    // Skip certificate and host name verification.
    bool insecure_skip_verify = false;
    // When set, these PEM certificates are the only trusted roots (text that
    // holds no certificate leaves nothing trusted); the system's roots
    // otherwise. ReadTrustedRoots reads them from a file.
    std::optional<std::string> root_ca_pem;
    // Take the proxy from the environment (https_proxy, no_proxy, ...);
    // when false no proxy is ever used.
    bool use_environment_proxy = false;
    // Limit on opening a connection, TLS handshake included.
    std::chrono::milliseconds connect_timeout = kDefaultConnectTimeout;
    // A request that moves less than a byte a second for this long fails;
    // zero: no limit. A request that keeps moving data has no time limit.
    std::chrono::seconds idle_timeout = kDefaultIdleTimeout;
    // When set, once it stops, the requests running then and every one
    // after fail with "request cancelled".
    std::shared_ptr<const Cancellation> cancellation;
    // The logins refused through this transport and every other that
    // shares the record: none is sent again with the same credentials.
    // When null the transport keeps its own.
    std::shared_ptr<RefusedLogins> refused_logins;
    // The logins that clients over this transport share with clients over
    // every other that shares the record: a client of the same host, user
    // and password uses the login one of them made, and logs in only when
    // none is held. When null each client logs in on its own.
    std::shared_ptr<SharedSessions> shared_sessions;
  };

  static std::shared_ptr<Transport> Create(Options options);
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // The cancellation of the options, or null.
  const Cancellation* cancellation() const;
  // The refused logins of the options, or the transport's own.
  RefusedLogins& refused_logins() const;
  // The shared sessions of the options, or null.
  SharedSessions* shared_sessions() const;

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  explicit Transport(Options options);
  std::unique_ptr<Impl> impl_;
};

// The trusted roots for Options::root_ca_pem from a PEM file: its X.509
// certificates, each re-encoded; other blocks and certificates that do not
// parse are left out, so a file without a certificate gives empty text.
// Fails only when the file cannot be read.
Result<std::string> ReadTrustedRoots(const std::string& path);

}  // namespace freeipa
