// The connection to one FreeIPA server: password login, one JSON-RPC post
// per command, a renewed login when the server answers 401. The command
// methods live in the generated Client, which derives from this.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "freeipa/key_lock.h"
#include "freeipa/status.h"

namespace freeipa {

class Transport;
class ClientCore;

namespace detail {
struct CommandInfo;
Status CallCommand(const ClientCore& client, const CommandInfo& cmd,
                   const std::string_view* positional, const void* req, const void* opt,
                   void* result);
}  // namespace detail

class ClientCore {
 public:
  ClientCore(const ClientCore&) = delete;
  ClientCore& operator=(const ClientCore&) = delete;

  const std::string& host() const;

  // This client's lock for `key`, held while the returned lock lives: a
  // read followed by a write that depends on it (an automember rule's
  // conditions) runs one at a time among calls sharing the client. Once the
  // transport's cancellation stops, waiting ends with "request cancelled",
  // as every request then does.
  Result<KeyLock> LockKey(std::string_view key) const;

 protected:
  // Shares the login of earlier clients of these credentials whose
  // transports share the same record of sessions (Transport::Options).
  ClientCore(std::string host, std::shared_ptr<Transport> transport, std::string user, std::string password);
  ~ClientCore();

  // One password login, unless the session (shared with other clients)
  // has one already.
  Status login() const;

 private:
  friend Status detail::CallCommand(const ClientCore&, const detail::CommandInfo&,
                                    const std::string_view*, const void*, const void*, void*);

  // Posts one JSON-RPC body of `cmd`; the body of a 200 reply, or an
  // error. A read changes nothing on the server, so the transport may send
  // it twice.
  Result<std::string> exec(std::string_view body, const detail::CommandInfo& cmd) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace freeipa
