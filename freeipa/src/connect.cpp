// Compiled into each level's library: Connect makes that level's Client.
#include "freeipa/client_class.h"

namespace freeipa {

Result<std::shared_ptr<Client>> Connect(std::string host, std::shared_ptr<Transport> transport,
                                        std::string user, std::string password) {
  // A null transport is replaced by one that follows the environment's proxy settings; a transport
  // passed in is used as it is.
  if (!transport) {
    Transport::Options defaults;
    defaults.use_environment_proxy = true;
    transport = Transport::Create(defaults);
  }
  std::shared_ptr<Client> client(
      new Client(std::move(host), std::move(transport), std::move(user), std::move(password)));
  // The client is handed out only after a login succeeds.
  if (Status s = client->login(); !s.ok()) return Status::Wrap("initial login failed", s);
  return client;
}

}  // namespace freeipa
