/*
 * Compares the handshake functions with fixed expected values and, where text is meant to be
 * decoded, reads it back as its receiver would. The base64 cases also go through
 * testing::DecodeBase64Raw. The reattach message is first unquoted the way a shell does it and
 * then parsed as JSON, so both layers are checked.
 */
#include "plugin/transport/handshake.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include "plugin/transport/testing/host_client.h"

namespace plugin::transport {
namespace {

TEST(NegotiateVersion, PicksTheHighestVersionBothSidesSpeak) {
  struct Case {
    std::optional<std::string_view> host;
    std::vector<int> offered;
    int version;
  };
  const Case cases[] = {
      {"5,6", {5, 6}, 6},
      {"6,5", {5, 6}, 6},  // the host's order means nothing
      {"5", {5, 6}, 5},
      {"5,6", {6}, 6},
      {"5,6", {5}, 5},
      {"+6", {6}, 6},
      // No match, no list, or nothing readable: our lowest, so the host can
      // name the mismatch.
      {"5", {6}, 6},
      {"4,7", {5, 6}, 5},
      {std::nullopt, {5, 6}, 5},
      {"", {6, 5}, 5},
      {"x, 6,6.0", {5, 6}, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NegotiateVersion(c.host, c.offered).version, c.version)
        << c.host.value_or("<unset>") << " offered " << ::testing::PrintToString(c.offered);
  }
  // Only unreadable entries are reported, in list order and as sent: the space in " 6" is kept and
  // makes it invalid, while the plain 6 is absent.
  EXPECT_EQ(NegotiateVersion("x, 6,6,+-5", std::vector<int>{6}).invalid_entries,
            (std::vector<std::string>{"x", " 6", "+-5"}));
}

TEST(EncodeBase64Raw, UsesTheStandardAlphabetWithoutPadding) {
  // Lengths 0 to 4 cover a remainder of none, one and two bytes; the last case yields the indexes
  // 62 and 63, the alphabet's only signs.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"},
      {"\xfb\xff\xbf", "+/+/"},
  };
  for (const auto& [bytes, text] : cases) {
    std::vector<unsigned char> data(bytes.begin(), bytes.end());
    EXPECT_EQ(EncodeBase64Raw(data), text);
    EXPECT_EQ(testing::DecodeBase64Raw(text), data);
  }
}

TEST(HandshakeLine, HasTheSixFieldsTheHostSplits) {
  EXPECT_EQ(HandshakeLine(6, {Network::kUnix, "/tmp/pluginAb12/plugin.sock"}, "MIIB"),
            "1|6|unix|/tmp/pluginAb12/plugin.sock|grpc|MIIB\n");
  // Without a certificate the last separator stays, so the line still splits into six fields.
  EXPECT_EQ(HandshakeLine(5, {Network::kTcp, "127.0.0.1:10000"}, ""), "1|5|tcp|127.0.0.1:10000|grpc|\n");
}

TEST(ReattachMessage, GivesAShellLineTheOperatorCanPaste) {
  std::string message =
      ReattachMessage("registry.terraform.io/orlenbay/freeipa", 6, 4242, {Network::kUnix, "/tmp/it's/plugin.sock"});
  const std::string_view kIntro =
      "Provider started. To attach Terraform CLI, set the TF_REATTACH_PROVIDERS environment variable with the "
      "following:\n\n\tTF_REATTACH_PROVIDERS='";
  // ASSERT stops the test here, since cutting out the quoted text below makes sense only between
  // this intro and ending.
  ASSERT_EQ(message.substr(0, kIntro.size()), kIntro);
  ASSERT_EQ(message.substr(message.size() - 3), "'\n\n");
  std::string quoted = message.substr(kIntro.size(), message.size() - kIntro.size() - 3);
  // What the shell makes of the single-quoted text.
  std::string json;
  for (size_t at = 0; at < quoted.size();) {
    if (quoted.compare(at, 5, "'\"'\"'") == 0) {
      json += '\'';
      at += 5;
    } else {
      // Outside the five-character sequence a quote would end the shell's string early.
      ASSERT_NE(quoted[at], '\'') << quoted;
      json += quoted[at++];
    }
  }
  // The elements point into the parser's storage, so it must outlive them.
  simdjson::dom::parser parser;
  simdjson::dom::element root = parser.parse(json);
  simdjson::dom::element provider = root["registry.terraform.io/orlenbay/freeipa"];
  EXPECT_EQ(std::string_view(provider["Protocol"]), "grpc");
  EXPECT_EQ(int64_t(provider["ProtocolVersion"]), 6);
  EXPECT_EQ(int64_t(provider["Pid"]), 4242);
  EXPECT_EQ(bool(provider["Test"]), true);
  EXPECT_EQ(std::string_view(provider["Addr"]["Network"]), "unix");
  EXPECT_EQ(std::string_view(provider["Addr"]["String"]), "/tmp/it's/plugin.sock");
}

}  // namespace
}  // namespace plugin::transport
