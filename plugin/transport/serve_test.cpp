// Runs the test provider as a child process and talks to it as the host does.
#include "plugin/transport/serve.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <simdjson.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "grpc_broker.grpc.pb.h"
#include "grpc_controller.grpc.pb.h"
#include "grpc_stdio.grpc.pb.h"
#include "plugin/transport/certificate.h"
#include "plugin/transport/handshake.h"
#include "plugin/transport/testing/host_client.h"
#include "plugin/transport/testing/plugin_process.h"
#include "tfplugin5.grpc.pb.h"
#include "tfplugin6.grpc.pb.h"

namespace plugin::transport {
namespace {

using namespace std::chrono_literals;
using testing::HandshakeFields;
using testing::Launch;
using testing::PluginProcess;

// Generated once and kept for the whole test run, so the PEM that HostLaunch puts in
// PLUGIN_CLIENT_CERT and the certificate the tests pass to Dial are the same pair.
const Certificate& HostCertificate() {
  static const Certificate certificate = GenerateCertificate().value();
  return certificate;
}

// What go-plugin sets for Terraform, with AutoMTLS on.
Launch HostLaunch(std::vector<std::string> extra = {}) {
  // The cookie must stay the first environment entry: the test without the cookie removes it with
  // erase(begin()).
  Launch launch{TEST_PROVIDER_PATH, {},
                {std::string(kMagicCookieKey) + "=" + std::string(kMagicCookieValue), "PLUGIN_MIN_PORT=10000",
                 "PLUGIN_MAX_PORT=25000", "PLUGIN_PROTOCOL_VERSIONS=5,6",
                 "PLUGIN_CLIENT_CERT=" + HostCertificate().cert_pem, "TF_LOG=TRACE"},
                {"TF_LOG_PROVIDER", "TF_LOG_PROVIDER_FREEIPA"}};
  // Extras go after the defaults, so a name can be listed twice, and the tests rely on the later
  // entry winning. With host versions "5" the list holds PLUGIN_PROTOCOL_VERSIONS=5,6 and then =5,
  // and version 5 is expected although the provider offers 6 too.
  for (std::string& entry : extra) launch.env.push_back(std::move(entry));
  return launch;
}

struct Running {
  std::unique_ptr<PluginProcess> process;
  HandshakeFields handshake;
};

Running Start(const Launch& launch) {
  Running running{PluginProcess::Start(launch), {}};
  EXPECT_NE(running.process, nullptr);
  std::optional<std::string> line = running.process->ReadLine(20s);
  // EXPECT rather than ASSERT, since ASSERT can only be used in functions returning void. A
  // plug-in that prints nothing is recorded as a failure here, and the test goes on with a default
  // handshake.
  EXPECT_TRUE(line.has_value()) << running.process->Stderr();
  if (line) {
    std::optional<HandshakeFields> fields = testing::ParseHandshakeLine(*line);
    EXPECT_TRUE(fields.has_value()) << *line;
    if (fields) running.handshake = *fields;
  }
  return running;
}

// Returns the status code instead of the reply, so that tests can tell apart OK, UNAVAILABLE (no
// connection was accepted) and UNIMPLEMENTED (connected, but that protocol's service is not
// registered). The same request is named GetSchema in protocol 5 and GetProviderSchema in 6.
int GetSchema(const std::shared_ptr<grpc::Channel>& channel, int version) {
  grpc::ClientContext context;
  // The deadline turns a plug-in that never answers into a failed expectation instead of a hung
  // test run.
  context.set_deadline(std::chrono::system_clock::now() + 5s);
  if (version == 5) {
    tfplugin5::GetProviderSchema::Request request;
    tfplugin5::GetProviderSchema::Response response;
    return tfplugin5::Provider::NewStub(channel)->GetSchema(&context, request, &response).error_code();
  }
  tfplugin6::GetProviderSchema::Request request;
  tfplugin6::GetProviderSchema::Response response;
  return tfplugin6::Provider::NewStub(channel)->GetProviderSchema(&context, request, &response).error_code();
}

// OK means the reply got back to the caller before the process went away; callers then use Wait to
// check the exit itself.
int Shutdown(const std::shared_ptr<grpc::Channel>& channel) {
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + 5s);
  ::plugin::Empty request;
  ::plugin::Empty response;
  return ::plugin::GRPCController::NewStub(channel)->Shutdown(&context, request, &response).error_code();
}

// Every line the plug-in writes on stderr must reach the host as a structured entry.
void ExpectOnlyJsonLines(const std::string& text) {
  simdjson::dom::parser parser;
  size_t start = 0;
  // Each round moves start just past the newline found. For "{}\nab" it goes from 0 to 3, the next
  // search finds nothing, and 3 differs from the size 5, so "ab" is reported as unterminated.
  // Empty text passes.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    simdjson::dom::object entry;
    // Asking for an object makes an empty line fail, and also valid JSON that is a bare number or
    // string.
    EXPECT_EQ(parser.parse(line).get(entry), simdjson::SUCCESS) << line;
  }
  EXPECT_EQ(start, text.size()) << "unterminated line: " << text.substr(start);
}

TEST(Serve, AnswersTheHostOverMutualTlsAndShutsDownFast) {
  Running plugin = Start(HostLaunch());
  const HandshakeFields& handshake = plugin.handshake;
  EXPECT_EQ(handshake.core, 1);
  EXPECT_EQ(handshake.version, 6);
  EXPECT_EQ(handshake.network, "unix");
  EXPECT_EQ(handshake.protocol, "grpc");
  ASSERT_GT(handshake.certificate.size(), 50u);
  // go-plugin sends the certificate as base64 without padding, so a single '=' would break the
  // host's decoding.
  EXPECT_EQ(handshake.certificate.find('='), std::string::npos);
  ASSERT_TRUE(testing::DecodeBase64Raw(handshake.certificate).has_value());

  // The socket sits in a directory no other user can enter.
  std::string directory = handshake.address.substr(0, handshake.address.rfind('/'));
  struct stat info {};
  // This also proves that the directory exists while the plug-in runs; without it, the failing
  // stat after the exit would say nothing about cleaning up.
  ASSERT_EQ(stat(directory.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  auto channel = testing::Dial(handshake, &HostCertificate());
  EXPECT_EQ(GetSchema(channel, 6), grpc::OK);

  std::string health;
  // A hand-encoded HealthCheckRequest: 0x0a is field 1 as a length-delimited value, 0x06 its
  // length, then the service name "plugin", 8 bytes in total. The expected reply is field 1 as a
  // varint (0x08) with the value 1.
  EXPECT_EQ(testing::CallRaw(*channel, "/grpc.health.v1.Health/Check", std::string("\x0a\x06plugin", 8), &health),
            grpc::OK);
  EXPECT_EQ(health, std::string("\x08\x01", 2)) << "SERVING";

  // The host holds both streams open for the plug-in's life; they must not
  // hold up the exit.
  grpc::ClientContext stdio_context;
  google::protobuf::Empty empty;
  auto stdio = ::plugin::GRPCStdio::NewStub(channel)->StreamStdio(&stdio_context, empty);
  grpc::ClientContext broker_context;
  auto broker = ::plugin::GRPCBroker::NewStub(channel)->StartStream(&broker_context);
  // Read blocks until a message comes or the stream ends, so each stream needs a thread of its
  // own. Don't put an ASSERT between here and the joins: its early return would destroy joinable
  // threads, which calls std::terminate.
  std::thread stdio_reader([&] {
    ::plugin::StdioData data;
    while (stdio->Read(&data)) {
    }
  });
  std::thread broker_reader([&] {
    ::plugin::ConnInfo info;
    while (broker->Read(&info)) {
    }
  });
  // Gives both streams time to reach the plug-in, so that Shutdown really meets open streams.
  std::this_thread::sleep_for(100ms);

  EXPECT_EQ(Shutdown(channel), grpc::OK);
  // The host kills a plug-in that is still there after 2 s.
  EXPECT_EQ(plugin.process->Wait(2s), 0) << plugin.process->Stderr();
  // The readers stop only when Read returns false, which the end of the plug-in brings about;
  // hence the joins come after Wait.
  stdio_reader.join();
  broker_reader.join();

  EXPECT_NE(stat(directory.c_str(), &info), 0) << "socket directory left behind";
  ExpectOnlyJsonLines(plugin.process->Stderr());
}

// Threads the process has now, by id.
std::vector<std::string> ThreadIds(pid_t pid) {
  std::vector<std::string> ids;
  std::error_code error;
  // Linux lists one directory per thread here. With the error_code overload, a process that is
  // already gone gives an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    ids.push_back(entry.path().filename());
  }
  return ids;
}

TEST(Serve, ReusesItsThreadsUnderTheHostsParallelism) {
  Running plugin = Start(HostLaunch());
  auto channel = testing::Dial(plugin.handshake, &HostCertificate());
  ASSERT_EQ(GetSchema(channel, 6), grpc::OK);

  // Terraform's default parallelism, each caller making calls back to back.
  constexpr int kCallers = 10;
  // 10 callers with 30 calls each make 300 calls, far above the limits of 40 and 50 threads
  // checked below.
  constexpr int kCallsEach = 30;
  std::atomic<int> failed = 0;
  std::atomic<int> running = kCallers;
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&] {
      auto stub = tfplugin6::Provider::NewStub(channel);
      for (int call = 0; call < kCallsEach; ++call) {
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + 5s);
        tfplugin6::ValidateResourceConfig::Request request;
        tfplugin6::ValidateResourceConfig::Response response;
        if (!stub->ValidateResourceConfig(&context, request, &response).ok()) ++failed;
      }
      // The sampling loop runs until this count reaches zero, so a caller must not leave its
      // lambda by another way.
      --running;
    });
  }
  // A thread per call would show as hundreds of ids over the run.
  std::set<std::string> seen;
  // Two measures, because either alone could miss a fault: threads that are constantly replaced
  // keep the number at one moment low, but their new ids pile up in seen.
  size_t most_at_once = 0;
  while (running > 0) {
    std::vector<std::string> now = ThreadIds(plugin.process->pid());
    most_at_once = std::max(most_at_once, now.size());
    seen.insert(now.begin(), now.end());
    // Sampling can miss a thread that lives for less than the pause, so both figures are lower
    // bounds.
    std::this_thread::sleep_for(1ms);
  }
  for (std::thread& caller : callers) caller.join();

  EXPECT_EQ(failed, 0);
  EXPECT_LE(most_at_once, 40u);
  EXPECT_LE(seen.size(), 50u) << "threads started over " << kCallers * kCallsEach << " calls";
  EXPECT_EQ(Shutdown(channel), grpc::OK);
  EXPECT_EQ(plugin.process->Wait(2s), 0) << plugin.process->Stderr();
}

TEST(Serve, RefusesPeersWithoutTheHostsCertificate) {
  Running plugin = Start(HostLaunch());
  // Made by the same function as the host's certificate, so what sets it apart is that the plug-in
  // was not given it in PLUGIN_CLIENT_CERT.
  Certificate stranger = GenerateCertificate().value();
  const std::pair<const char*, const Certificate*> peers[] = {{"no certificate", nullptr},
                                                              {"another certificate", &stranger}};
  for (const auto& [name, certificate] : peers) {
    EXPECT_EQ(GetSchema(testing::Dial(plugin.handshake, certificate), 6), grpc::UNAVAILABLE) << name;
  }
  // The same process must still serve the real host after it has turned the others away.
  auto host = testing::Dial(plugin.handshake, &HostCertificate());
  EXPECT_EQ(GetSchema(host, 6), grpc::OK);
  EXPECT_EQ(Shutdown(host), grpc::OK);
  EXPECT_EQ(plugin.process->Wait(5s), 0);
  // The refused handshakes made gRPC log; those lines must be ours.
  ExpectOnlyJsonLines(plugin.process->Stderr());
  // Shows that gRPC did log something; the JSON check above would also pass on empty output.
  EXPECT_NE(plugin.process->Stderr().find("\"@module\":\"provider.grpc\""), std::string::npos);
}

TEST(Serve, WithoutTheHostsCookieExplainsAndEnds) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"unset", {}},
      {"wrong", {std::string(kMagicCookieKey) + "=d602bf8f"}},
  };
  for (const auto& [name, env] : cases) {
    Launch launch = HostLaunch();
    launch.env.erase(launch.env.begin());
    // Erasing the entry is not enough, as the child could still inherit the cookie from the
    // environment the tests run in.
    launch.unset.emplace_back(kMagicCookieKey);
    launch.env.insert(launch.env.end(), env.begin(), env.end());
    auto process = PluginProcess::Start(launch);
    EXPECT_EQ(process->Wait(10s), 1) << name;
    // Stdout must stay empty, since the host reads its first line as the handshake.
    EXPECT_EQ(process->ReadLine(100ms), std::nullopt) << name;
    EXPECT_EQ(process->Stderr(), kNotStartedByHostMessage) << name;
  }
}

TEST(Serve, SpeaksTheNegotiatedProtocol) {
  struct Case {
    std::string host_versions;
    std::string offered;
    int version;
  };
  // The highest common version wins, whatever the order of the host's list: "6,5" against an offer
  // of "5" gives 5.
  const Case cases[] = {
      {"5,6", "5,6", 6},
      {"5", "5,6", 5},
      {"6,5", "5", 5},
      // No common version: announced anyway, for the host to refuse.
      {"5", "6", 6},
  };
  for (const Case& c : cases) {
    Running plugin = Start(HostLaunch({"PLUGIN_PROTOCOL_VERSIONS=" + c.host_versions,
                                       "TEST_PROVIDER_PROTOCOLS=" + c.offered}));
    EXPECT_EQ(plugin.handshake.version, c.version) << c.host_versions << " / " << c.offered;
    auto channel = testing::Dial(plugin.handshake, &HostCertificate());
    EXPECT_EQ(GetSchema(channel, c.version), grpc::OK);
    // Only the negotiated version's service is registered, so a call to the other one reaches the
    // server and finds no such method.
    EXPECT_EQ(GetSchema(channel, c.version == 5 ? 6 : 5), grpc::UNIMPLEMENTED);
    EXPECT_EQ(Shutdown(channel), grpc::OK);
    EXPECT_EQ(plugin.process->Wait(5s), 0);
  }
}

TEST(Serve, IgnoresInterruptsWhenStartedByTheHost) {
  Running plugin = Start(HostLaunch());
  auto channel = testing::Dial(plugin.handshake, &HostCertificate());
  EXPECT_EQ(GetSchema(channel, 6), grpc::OK);
  // Ctrl-C in a terminal goes to the whole foreground process group, plug-in included, while the
  // host still needs it to finish its work.
  plugin.process->Signal(SIGINT);
  plugin.process->Signal(SIGINT);
  // No status after 200 ms means the process is still running.
  EXPECT_EQ(plugin.process->Wait(200ms), std::nullopt);
  EXPECT_EQ(GetSchema(channel, 6), grpc::OK);
  EXPECT_EQ(Shutdown(channel), grpc::OK);
  EXPECT_EQ(plugin.process->Wait(5s), 0);
  EXPECT_NE(plugin.process->Stderr().find("plugin received interrupt signal, ignoring"), std::string::npos);
}

TEST(Serve, EndsOnTerminateWhileTheHostIsConnected) {
  Running plugin = Start(HostLaunch());
  auto channel = testing::Dial(plugin.handshake, &HostCertificate());
  EXPECT_EQ(GetSchema(channel, 6), grpc::OK);
  plugin.process->Signal(SIGTERM);
  // No Shutdown call is made and the channel stays open, so the signal alone must end the process,
  // with a normal exit status.
  EXPECT_EQ(plugin.process->Wait(2s), 0) << plugin.process->Stderr();
}

TEST(Serve, DebugModePrintsReattachSettingsAndStopsOnInterrupt) {
  // Not built from HostLaunch, as debug mode has to work with neither cookie nor client
  // certificate; both are unset in case the tests' own environment has them.
  Launch launch{TEST_PROVIDER_PATH, {"-debug"}, {}, {std::string(kMagicCookieKey), "PLUGIN_CLIENT_CERT"}};
  auto process = PluginProcess::Start(launch);
  std::vector<std::string> lines;
  while (auto line = process->ReadLine(20s)) {
    lines.push_back(*line);
    if (line->find("TF_REATTACH_PROVIDERS='") != std::string::npos) break;
  }
  ASSERT_EQ(lines.size(), 3u) << process->Stderr();
  EXPECT_EQ(lines[0],
            "Provider started. To attach Terraform CLI, set the TF_REATTACH_PROVIDERS environment variable with "
            "the following:");
  EXPECT_EQ(lines[1], "");
  std::string_view value = lines[2];
  const std::string_view kPrefix = "\tTF_REATTACH_PROVIDERS='";
  ASSERT_EQ(value.substr(0, kPrefix.size()), kPrefix);
  ASSERT_EQ(value.back(), '\'');
  // Drops the prefix and the closing quote. The prefix has 24 characters, so a line ending in '{}'
  // is 27 long and leaves 27 - 24 - 1 = 2, the braces.
  value = value.substr(kPrefix.size(), value.size() - kPrefix.size() - 1);

  simdjson::dom::parser parser;
  simdjson::dom::element provider;
  ASSERT_EQ(parser.parse(value)["registry.terraform.io/example/test"].get(provider), simdjson::SUCCESS) << value;
  EXPECT_EQ(int64_t(provider["Pid"]), process->pid());
  EXPECT_EQ(int64_t(provider["ProtocolVersion"]), 6);
  HandshakeFields reattach;
  reattach.network = std::string(std::string_view(provider["Addr"]["Network"]));
  reattach.address = std::string(std::string_view(provider["Addr"]["String"]));
  // The reattach settings carry no certificate, and the call has to succeed without one, unlike
  // when the host starts the plug-in.
  EXPECT_EQ(GetSchema(testing::Dial(reattach, nullptr), 6), grpc::OK);

  process->Signal(SIGINT);
  EXPECT_EQ(process->Wait(2s), 0);
  struct stat info {};
  EXPECT_NE(stat(reattach.address.c_str(), &info), 0) << "socket left behind";
}

TEST(Serve, ListensOnTcpInTheHostsPortRange) {
  // A port that is free now.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the zeroed address is 0, which lets the kernel pick a free one; getsockname then
  // tells which.
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  int port = ntohs(address.sin_port);
  // The plug-in can bind the port only once the probe has let go of it.
  close(probe);

  // With minimum and maximum equal, the range holds a single port, so the exact address can be
  // checked.
  Running plugin = Start(HostLaunch({"TEST_PROVIDER_NETWORK=tcp", "PLUGIN_MIN_PORT=" + std::to_string(port),
                                     "PLUGIN_MAX_PORT=" + std::to_string(port)}));
  EXPECT_EQ(plugin.handshake.network, "tcp");
  EXPECT_EQ(plugin.handshake.address, "127.0.0.1:" + std::to_string(port));
  auto channel = testing::Dial(plugin.handshake, &HostCertificate());
  EXPECT_EQ(GetSchema(channel, 6), grpc::OK);
  EXPECT_EQ(GetSchema(testing::Dial(plugin.handshake, nullptr), 6), grpc::UNAVAILABLE);
  EXPECT_EQ(Shutdown(channel), grpc::OK);
  EXPECT_EQ(plugin.process->Wait(5s), 0);
}

TEST(Serve, AcceptsRequestsBeyondGrpcsDefaultLimit) {
  Running plugin = Start(HostLaunch());
  auto channel = testing::Dial(plugin.handshake, &HostCertificate());
  tfplugin6::ValidateProviderConfig::Request request;
  // 8 << 20 is 8,388,608 bytes, twice gRPC's default receive limit of 4 MiB; with that limit the
  // call would end in RESOURCE_EXHAUSTED.
  request.mutable_config()->set_msgpack(std::string(8 << 20, 'x'));
  tfplugin6::ValidateProviderConfig::Response response;
  grpc::ClientContext context;
  EXPECT_EQ(tfplugin6::Provider::NewStub(channel)->ValidateProviderConfig(&context, request, &response).error_code(),
            grpc::OK);
  EXPECT_EQ(Shutdown(channel), grpc::OK);
  EXPECT_EQ(plugin.process->Wait(5s), 0);
}

TEST(Serve, EndsBeforeServingOnCommandLineOrSetupErrors) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string stderr_pattern;
  };
  // The bad settings come after HostLaunch's defaults and override them: "garbage" replaces the
  // good certificate, and 20 with 10 replaces the usual port range.
  const Case cases[] = {
      {{"-nope"}, {}, 2, "flag provided but not defined: -nope\nUsage of .*:\n  -debug\n[\\s\\S]*"},
      {{"-h"}, {}, 0, "Usage of .*:\n  -debug\n[\\s\\S]*"},
      {{}, {"PLUGIN_CLIENT_CERT=garbage"}, 1,
       R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d serving the provider failed: setting up TLS: PLUGIN_CLIENT_CERT holds no certificate\n)"},
      {{}, {"TEST_PROVIDER_NETWORK=tcp", "PLUGIN_MIN_PORT=20", "PLUGIN_MAX_PORT=10"}, 1,
       R"(.* serving the provider failed: choosing the listen address: PLUGIN_MIN_PORT value of 20 is greater than PLUGIN_MAX_PORT value of 10\n)"},
  };
  for (const Case& c : cases) {
    Launch launch = HostLaunch(c.env);
    launch.args = c.args;
    auto process = PluginProcess::Start(launch);
    EXPECT_EQ(process->Wait(10s), c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(process->ReadLine(100ms), std::nullopt);
    // regex_match has to cover the whole of stderr. The usage patterns therefore end in [\s\S]*,
    // which also takes newlines, while the two error patterns allow nothing after their line.
    EXPECT_TRUE(std::regex_match(process->Stderr(), std::regex(c.stderr_pattern))) << process->Stderr();
  }
}

}  // namespace
}  // namespace plugin::transport
