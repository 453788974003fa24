// The caller's HTTPS transport: TLS trust, proxy use and the pool of
// reusable connections. One transport may serve several clients.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace freeipa {

class Transport {
 public:
  struct Options {
    // Skip certificate and host name verification.
    bool insecure_skip_verify = false;
    // When set, these PEM certificates are the only trusted roots (text that
    // holds no certificate leaves nothing trusted); the system's roots
    // otherwise.
    std::optional<std::string> root_ca_pem;
    // Take the proxy from the environment (https_proxy, no_proxy, ...);
    // when false no proxy is ever used.
    bool use_environment_proxy = false;
  };

  static std::shared_ptr<Transport> Create(Options options);
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  explicit Transport(Options options);
  std::unique_ptr<Impl> impl_;
};

}  // namespace freeipa
