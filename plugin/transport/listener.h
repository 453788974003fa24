// Where the plug-in listens: a Unix socket in a private directory, or a
// loopback TCP port from the host's range.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plugin/transport/result.h"

namespace plugin {

enum class Network { kUnix, kTcp };

}  // namespace plugin

namespace plugin::transport {

std::string_view NetworkName(Network network);

struct ListenAddress {
  Network network = Network::kUnix;
  std::string address;  // a socket path, or "127.0.0.1:<port>"
};

// The address in gRPC's URI form.
std::string GrpcUri(const ListenAddress& address);

// A fresh directory, readable by this user only, holding the socket; it is
// removed with its contents when this object goes.
class SocketDirectory {
 public:
  // Made under `parent` (the host's PLUGIN_UNIX_SOCKET_DIR, else $TMPDIR, else /tmp).
  static Result<SocketDirectory> Create(std::string_view parent);

  SocketDirectory(SocketDirectory&& other) noexcept;
  SocketDirectory& operator=(SocketDirectory&&) = delete;
  ~SocketDirectory();

  const std::string& socket_path() const { return socket_path_; }

 private:
  SocketDirectory(std::string directory, std::string socket_path)
      : directory_(std::move(directory)), socket_path_(std::move(socket_path)) {}

  std::string directory_;
  std::string socket_path_;
};

// The first loopback port in PLUGIN_MIN_PORT..PLUGIN_MAX_PORT (an unset or
// empty bound counts as 0; port 0 lets the system choose) that is free now.
Result<int> FindTcpPort(std::optional<std::string_view> min_port, std::optional<std::string_view> max_port);

}  // namespace plugin::transport
