#include "plugin/transport/serve.h"

#include <absl/synchronization/mutex.h>
#include <grpc/grpc.h>
#include <grpcpp/resource_quota.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "plugin/log/text_logger.h"
#include "plugin/transport/calls_in_flight.h"
#include "plugin/transport/certificate.h"
#include "plugin/transport/early_start.h"
#include "plugin/transport/flags.h"
#include "plugin/transport/grpc_log_route.h"
#include "plugin/transport/handshake.h"
#include "plugin/transport/plugin_services.h"
#include "plugin/transport/server_tls_context.h"
#include "plugin/transport/signal_watcher.h"

namespace plugin {
namespace {

using transport::Error;
using transport::ListenAddress;
using transport::Result;
using transport::StopReason;

// The host allows far more than gRPC's 4 MiB per message; schemas and states grow.
constexpr int kMaxMessageBytes = 256 << 20;
// How long calls may linger once stopping: enough for the Shutdown reply to
// leave. The host waits only 2 s before killing the process.
constexpr auto kShutdownGrace = std::chrono::milliseconds(100);
// Terraform makes up to its parallelism (10 unless told otherwise) calls at
// once, and holds two streams open. gRPC's sync server keeps only two idle
// threads by default and ends the others as their calls return, so a plan
// walk would start a thread per call; idle threads up to kMaxIdleThreads are
// kept instead. kMaxThreads bounds them all: a call beyond it is refused
// with RESOURCE_EXHAUSTED rather than starting yet another thread, so it
// sits far above any parallelism an operator would ask Terraform for.
constexpr int kMinIdleThreads = 2;
constexpr int kMaxIdleThreads = 16;
constexpr int kMaxThreads = 1024;

std::optional<std::string_view> Env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
}

// What the listener needs to live as long as the server.
struct Listening {
  ListenAddress address;
  std::optional<transport::SocketDirectory> directory;
};

Result<Listening> ChooseAddress(Network network) {
  Listening listening;
  if (network == Network::kTcp) {
    Result<int> port = transport::FindTcpPort(Env("PLUGIN_MIN_PORT"), Env("PLUGIN_MAX_PORT"));
    if (!port.ok()) return port.error();
    listening.address = {Network::kTcp, "127.0.0.1:" + std::to_string(port.value())};
    return listening;
  }
  std::string_view parent = "/tmp";
  if (auto dir = Env("PLUGIN_UNIX_SOCKET_DIR"); dir && !dir->empty()) {
    parent = *dir;
  } else if (auto tmp = Env("TMPDIR"); tmp && !tmp->empty()) {
    parent = *tmp;
  }
  Result<transport::SocketDirectory> directory = transport::SocketDirectory::Create(parent);
  if (!directory.ok()) return directory.error();
  listening.address = {Network::kUnix, directory.value().socket_path()};
  listening.directory.emplace(std::move(directory.value()));
  return listening;
}

// TLS when the host sent its certificate: ours goes back in the handshake,
// and only a peer holding the host's certificate is let in. Without it,
// no TLS material at all.
struct TlsMaterial {
  std::string client_cert_pem;
  // The host's certificate decoded, when that was simple; else null.
  std::shared_ptr<X509> client_cert;
  transport::Certificate server;
};

Result<std::optional<TlsMaterial>> MakeTlsMaterial(bool debug, const log::Logger& logger) {
  std::optional<std::string_view> client_cert = Env("PLUGIN_CLIENT_CERT");
  const bool tls = !debug && client_cert && !client_cert->empty();
  // Done while ours may still be in the making (early_start.h), rather
  // than as gRPC builds the server.
  std::shared_ptr<X509> client_cert_decoded;
  if (tls) {
    client_cert_decoded = transport::DecodeSoleCertificate(*client_cert);
    transport::WarmTlsContext();
  }
  // Begun before main when the environment asked for TLS; taken (and
  // waited for) on every path, so that no thread outlives its use.
  std::optional<Result<transport::Certificate>> early = transport::TakeEarlyCertificate();
  if (!tls) {
    if (!debug) logger.Debug("serving without TLS: the host sent no client certificate");
    return std::optional<TlsMaterial>();
  }
  if (!transport::HoldsCertificate(*client_cert)) {
    return Error("PLUGIN_CLIENT_CERT holds no certificate");
  }
  Result<transport::Certificate> generated = early ? std::move(*early) : transport::GenerateCertificate();
  if (!generated.ok()) return Error("making the server certificate", generated.error());
  return std::optional<TlsMaterial>(
      TlsMaterial{std::string(*client_cert), std::move(client_cert_decoded), std::move(generated.value())});
}

struct Credentials {
  std::shared_ptr<grpc::ServerCredentials> credentials;
  std::string certificate_base64;
};

Credentials MakeCredentials(const std::optional<TlsMaterial>& tls) {
  if (!tls) return Credentials{grpc::InsecureServerCredentials(), ""};
  grpc::SslServerCredentialsOptions options(GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY);
  options.pem_root_certs = tls->client_cert_pem;
  options.pem_key_cert_pairs.push_back({tls->server.key_pem, tls->server.cert_pem});
  return Credentials{grpc::SslServerCredentials(options), transport::EncodeBase64Raw(tls->server.cert_der)};
}

// gRPC's core, started for as long as the server runs.
class GrpcRuntime {
 public:
  GrpcRuntime() { grpc_init(); }
  ~GrpcRuntime() { grpc_shutdown(); }
  GrpcRuntime(const GrpcRuntime&) = delete;
  GrpcRuntime& operator=(const GrpcRuntime&) = delete;
};

class Server {
 public:
  Server(const ServeConfig& config, const log::Logger& logger) : config_(config), logger_(logger) {}

  Result<int> Run() {
    std::vector<int> offered;
    for (const auto& [version, factory] : config_.protocols) {
      if (factory) offered.push_back(version);
    }
    if (offered.empty()) return Error("no protocol version to serve");

    int interrupts = 0;
    transport::SignalWatcher signals([&](int signal) {
      if (signal == SIGTERM) {
        stop_.Request(StopReason::kTerminate);
      } else if (config_.debug) {
        stop_.Request(StopReason::kInterrupt);
      } else {
        // Ctrl-C reaches the whole process group; the host answers it with StopProvider.
        logger_.Trace("plugin received interrupt signal, ignoring", {{"count", ++interrupts}});
      }
    });
    transport::GrpcLogRoute grpc_log(logger_);
    int version = offered.back();
    if (!config_.debug) {
      transport::Negotiation negotiation = transport::NegotiateVersion(Env("PLUGIN_PROTOCOL_VERSIONS"), offered);
      for (const std::string& entry : negotiation.invalid_entries) {
        logger_.Warn("host sent an invalid plugin version", {{"version", entry}});
      }
      version = negotiation.version;
    }
    std::unique_ptr<grpc::Service> provider = config_.protocols.at(version)();
    if (provider == nullptr) return Error("the protocol " + std::to_string(version) + " factory made no service");

    GrpcRuntime grpc_runtime;
    Result<Listening> listening = ChooseAddress(config_.network);
    // OpenSSL's start-up and making our certificate cost more than anything
    // else before the handshake: they are begun before main (early_start.h)
    // and have usually ended by now.
    Result<std::optional<TlsMaterial>> tls_material = MakeTlsMaterial(config_.debug, logger_);
    if (!tls_material.ok()) return Error("setting up TLS", tls_material.error());
    if (!listening.ok()) return Error("choosing the listen address", listening.error());
    const ListenAddress& address = listening.value().address;
    const Credentials credentials = MakeCredentials(tls_material.value());

    transport::ControllerService controller(stop_);
    transport::OpenStreams streams;
    transport::StdioService stdio(streams);
    transport::BrokerService broker(streams);
    transport::HealthService health;

    grpc::ServerBuilder builder;
    builder.AddListeningPort(transport::GrpcUri(address), credentials.credentials);
    builder.SetMaxReceiveMessageSize(kMaxMessageBytes);
    builder.SetMaxSendMessageSize(kMaxMessageBytes);
    builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::NUM_CQS, 1);
    builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::MIN_POLLERS, kMinIdleThreads);
    builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::MAX_POLLERS, kMaxIdleThreads);
    transport::CallsInFlight calls;
    std::vector<std::unique_ptr<grpc::experimental::ServerInterceptorFactoryInterface>> counters;
    counters.push_back(calls.Counter());
    builder.experimental().SetInterceptorCreators(std::move(counters));
    grpc::ResourceQuota quota("provider");
    quota.SetMaxThreads(kMaxThreads);
    builder.SetResourceQuota(quota);
    builder.RegisterService(provider.get());
    builder.RegisterService(&controller);
    builder.RegisterService(&stdio);
    builder.RegisterService(&broker);
    builder.RegisterService(&health);
    std::unique_ptr<grpc::Server> server;
    {
      std::optional<transport::DecodedCertificateScope> decoded;
      if (const std::optional<TlsMaterial>& tls = tls_material.value()) {
        decoded.emplace(tls->server, tls->client_cert_pem, tls->client_cert);
      }
      server = builder.BuildAndStart();
    }
    if (server == nullptr) return Error("starting the gRPC server on " + transport::GrpcUri(address) + " failed");

    logger_.Debug("plugin address", {{"network", transport::NetworkName(address.network)},
                                     {"address", address.address}});
    if (config_.debug) {
      WriteAll(1, transport::ReattachMessage(config_.provider_address, version, static_cast<long>(::getpid()),
                                             address));
    } else {
      WriteAll(1, transport::HandshakeLine(version, address, credentials.certificate_base64));
    }

    StopReason reason = signals.WaitForStop(stop_);
    logger_.Debug("plugin stopping", {{"reason", transport::StopReasonName(reason)}});
    streams.CloseAll();
    // Once every call, the Shutdown call too, has ended and its reply has
    // left, nothing is owed to anyone: the host closing its connection,
    // gRPC's goodbye to it and joining gRPC's threads would only keep the
    // host waiting, as a Go plug-in does not. A call still running at the
    // grace's end is cancelled, and its handler waited for, as gRPC stops.
    if (!calls.WaitUntilNone(kShutdownGrace)) server->Shutdown(std::chrono::system_clock::now());
    listening.value().directory.reset();
    std::fflush(nullptr);
    std::_Exit(0);
  }

 private:
  const ServeConfig& config_;
  const log::Logger& logger_;
  transport::StopSignal stop_;
};

}  // namespace

int Serve(const ServeConfig& config, const log::Logger& logger) {
  // abseil's deadlock detection, on in Debian's build, costs a few percent
  // of every call's CPU in gRPC's mutexes.
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  if (!config.debug && Env(transport::kMagicCookieKey) != transport::kMagicCookieValue) {
    transport::TakeEarlyCertificate();
    WriteAll(2, transport::kNotStartedByHostMessage);
    return 1;
  }
  Result<int> result = Server(config, logger).Run();
  if (!result.ok()) {
    transport::TakeEarlyCertificate();
    log::TextLogger(std::make_shared<log::FdSink>(2), log::TextLogger::Prefix::kDateTime)
        .Print("serving the provider failed: " + result.error().message());
    return 1;
  }
  return result.value();
}

int Serve(int argc, const char* const* argv, std::string_view provider_address,
          std::map<int, ServiceFactory> protocols, const log::Logger& logger) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  CommandLine command_line = ParseCommandLine(argc > 0 ? argv[0] : "provider", args);
  if (command_line.exit_status) {
    transport::TakeEarlyCertificate();
    WriteAll(2, command_line.message);
    return *command_line.exit_status;
  }
  ServeConfig config;
  config.provider_address = std::string(provider_address);
  config.protocols = std::move(protocols);
  config.debug = command_line.debug;
  return Serve(config, logger);
}

}  // namespace plugin
