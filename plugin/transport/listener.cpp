/*
 * Prepares the place a server will listen on, without listening itself. For a Unix socket,
 * SocketDirectory::Create makes a fresh directory and the object removes it later; for TCP,
 * FindTcpPort checks the bounds and probes ports in ascending order until one binds. The caller
 * gets a path or a number, and GrpcUri puts the address in the form gRPC takes.
 */
#include "plugin/transport/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

namespace plugin::transport {
namespace {

Error SystemError(std::string_view what) { return Error(std::string(what) + ": " + std::strerror(errno)); }

Result<long> ParsePort(std::string_view name, std::optional<std::string_view> text) {
  if (!text || text->empty()) return 0L;
  long value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // from_chars reads a minus sign and stops at the first non-digit, so "-1" and "80x" need these
  // checks beyond its error code.
  if (error != std::errc() || end != text->data() + text->size() || value < 0 || value > 65535) {
    return Error("couldn't get value from " + std::string(name) + ": invalid port \"" + std::string(*text) +
                 "\"");
  }
  return value;
}

// Binds the port for a moment to see whether it is free; -1 when it is not.
int ProbePort(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int bound = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    socklen_t length = sizeof address;
    // Port 0 makes the system pick one, so the real number is read back from the socket.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) bound = ntohs(address.sin_port);
  }
  ::close(fd);
  return bound;
}

}  // namespace

std::string_view NetworkName(Network network) { return network == Network::kTcp ? "tcp" : "unix"; }

std::string GrpcUri(const ListenAddress& address) {
  return address.network == Network::kUnix ? "unix:" + address.address : address.address;
}

Result<SocketDirectory> SocketDirectory::Create(std::string_view parent) {
  std::string base(parent.empty() ? "/tmp" : parent);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = base + "/plugin";
  pattern += "XXXXXX";
  // mkdtemp overwrites the six X's in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return SystemError("creating the socket directory in " + base);
  std::string directory(buffer.data());
  std::string socket_path = directory + "/plugin.sock";
  // sun_path must also hold the closing NUL, hence >=: with Linux's 108 bytes the longest path is
  // 107. No object owns the directory yet, so it is removed by hand.
  if (socket_path.size() >= sizeof(sockaddr_un{}.sun_path)) {
    ::rmdir(directory.c_str());
    return Error("socket path " + socket_path + " is too long for a Unix socket");
  }
  return SocketDirectory(std::move(directory), std::move(socket_path));
}

SocketDirectory::SocketDirectory(SocketDirectory&& other) noexcept
    : directory_(std::move(other.directory_)), socket_path_(std::move(other.socket_path_)) {
  // A moved-from string may keep its text; cleared, it stops the old object's destructor from
  // removing the directory the new one owns.
  other.directory_.clear();
  other.socket_path_.clear();
}

SocketDirectory::~SocketDirectory() {
  // Empty after a move. Otherwise the socket goes first, because rmdir removes only an empty
  // directory.
  if (directory_.empty()) return;
  ::unlink(socket_path_.c_str());
  ::rmdir(directory_.c_str());
}

Result<int> FindTcpPort(std::optional<std::string_view> min_port, std::optional<std::string_view> max_port) {
  Result<long> min = ParsePort("PLUGIN_MIN_PORT", min_port);
  if (!min.ok()) return min.error();
  Result<long> max = ParsePort("PLUGIN_MAX_PORT", max_port);
  if (!max.ok()) return max.error();
  if (min.value() > max.value()) {
    return Error("PLUGIN_MIN_PORT value of " + std::to_string(min.value()) +
                 " is greater than PLUGIN_MAX_PORT value of " + std::to_string(max.value()));
  }
  // With both bounds unset this probes port 0 once. For 10000..10002 with 10000 taken and 10001
  // free it returns 10001.
  for (long port = min.value(); port <= max.value(); ++port) {
    int bound = ProbePort(static_cast<int>(port));
    if (bound > 0) return bound;
  }
  return Error("couldn't bind plugin TCP listener in " + std::to_string(min.value()) + ".." +
               std::to_string(max.value()));
}

}  // namespace plugin::transport
