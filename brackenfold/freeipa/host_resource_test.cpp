/*
 * Runs the host resource through a driver against a simulated FreeIPA server, then checks the
 * state and diagnostics that come back, the options the server was sent and what the host holds
 * when asked directly. State is carried by hand: the Outcome of a create, read or import supplies
 * the prior state, and at times the private state, for the next call, and Planned builds the plan
 * between them. The simulator is shared by the suite and reset before each test, while the driver
 * is made anew. Where a test counts requests, it first clears the simulator's log so that earlier
 * steps do not show.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brackenfold/tests/resource_driver.h"
#include "brackenfold/freeipa/host_types.h"

namespace brackenfold::hosttest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The default host of these tests. Some expectations spell the name out in quotes, because Text
// shows a string value with its quotes, so a change here has to be made there too.
constexpr const char* kWeb = "web1.example.test";

// The smallest host configuration used here, a name and an address, added to what the caller
// passes. The argument is taken by value, so adding to it leaves the caller's map alone.
Attrs Base(Attrs extra = {}) {
  extra.emplace("name", S(kWeb));
  extra.emplace("ip_address", S("192.0.2.10"));
  return extra;
}

// The plan the framework makes for an update: the prior state with the
// configured changes, the computed password unknown.
tf::Value Planned(const tf::Value& state, const Attrs& changes) {
  // The password is marked unknown before the changes go in, so an update has to settle it: either
  // from the modify's answer or from the prior state. Each step works on the returned value, so
  // the state passed in can still serve as the prior state of the same update.
  tf::Value plan = state.with_attribute("generated_password", tf::Value::Unknown(tf::Type::String()));
  for (const auto& [k, v] : changes) plan = plan.with_attribute(k, v);
  return plan;
}

// Asks the server directly, past the resource under test, so a wrong state cannot hide a wrong
// host. A failed call is recorded and gives an empty Host. EXPECT is needed because a fatal ASSERT
// cannot be used in a function that returns a value.
freeipa::Host Show(const ClientPtr& admin, const std::string& fqdn) {
  freeipa::HostShowArgs args{.Fqdn = fqdn};
  freeipa::HostShowOptionalArgs opt;
  opt.All = true;
  auto res = admin->HostShow(&args, &opt);
  EXPECT_TRUE(res.ok()) << res.status().ToString();
  return res.ok() ? res->Result : freeipa::Host{};
}

// The base64 text of the simulator's CA certificate: a real certificate
// the server accepts and sends back as {"__base64__": ...}.
std::string CertificateText(const std::string& pem) {
  // Joins the lines between the first BEGIN and END markers without their newlines: a body of "AB"
  // and "CD" on two lines gives "ABCD". Text before the BEGIN line is skipped, and input with no
  // BEGIN line gives an empty string.
  std::string out;
  bool body = false;
  size_t start = 0;
  while (start < pem.size()) {
    size_t end = pem.find('\n', start);
    std::string line = pem.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Moves past the newline, or to the end when the last line has none. For "AB\nCD" the first
    // pass finds 2, takes "AB" and sets start to 3; the second finds no newline, takes "CD" and
    // sets start to 5, which ends the loop.
    start = end == std::string::npos ? pem.size() : end + 1;
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    if (line.rfind("-----BEGIN", 0) == 0) {
      body = true;
    } else if (line.rfind("-----END", 0) == 0) {
      // Stopping at the first END keeps a second certificate in the same text from being joined to
      // this one.
      break;
    } else if (body) {
      out += line;
    }
  }
  return out;
}

// GoogleTest makes a new fixture object for each test, so each starts with its own driver, while
// the simulator behind it is static and lives for the whole suite.
class HostResourceTest : public SimTest {
 protected:
  void SetUp() override {
    // The base SetUp must still be called from this override: it is what resets the simulator, and
    // without it hosts left by one test would make the next create fail as a duplicate.
    SimTest::SetUp();
    host_ = std::make_unique<ResourceDriver>(NewHostResource(), admin());
  }
  std::unique_ptr<ResourceDriver> host_;
};

// Follows the generated password through create, read and two updates, on two hosts so that the
// two passwords can be compared.
TEST_F(HostResourceTest, GeneratedPasswordIsKeptByReadsAndTakenFromTheModifyThatMadeIt) {
  Outcome random = host_->Create(Base({{"random_password", B(true)}}));
  ASSERT_FALSE(random.diags.has_error()) << testing::PrintToString(random.Lines());
  const std::string generated = random.state.attribute("generated_password")->as_string();
  EXPECT_FALSE(generated.empty());

  // host_show never carries the password: the read must not wipe it.
  Outcome read = host_->Read(random.state);
  EXPECT_EQ(read.Text("generated_password"), random.Text("generated_password"));

  // Without random_password the computed attribute settles to an empty string, not null, hence the
  // expected text of two quotes.
  Outcome plain = host_->Create({{"name", S("web2.example.test")}, {"ip_address", S("192.0.2.11")}});
  ASSERT_FALSE(plain.diags.has_error());
  EXPECT_EQ(plain.Text("generated_password"), "\"\"");

  // The plan holds an unknown password here, so the value that ends up in the state has to come
  // from this update. It must be non-empty and differ from the first host's.
  Outcome turned_on = host_->Update(Planned(plain.state, {{"random_password", B(true)}}), plain.state);
  ASSERT_FALSE(turned_on.diags.has_error()) << testing::PrintToString(turned_on.Lines());
  const std::string second = turned_on.state.attribute("generated_password")->as_string();
  EXPECT_FALSE(second.empty());
  EXPECT_NE(second, generated);
  EXPECT_EQ(sim().LastOptions("host_mod").as_object().at("random"), freeipa::Json(true));

  // An update that does not ask for a password keeps the stored one.
  Outcome other = host_->Update(Planned(turned_on.state, {{"description", S("d")}}), turned_on.state);
  EXPECT_EQ(other.Text("generated_password"), turned_on.Text("generated_password"));

  // Checked last, so that the driver's log already covers the creates, the read and both updates
  // that handled these values.
  for (const auto& secret : {generated, second}) {
    EXPECT_EQ(host_->Log().find(secret), std::string::npos) << "generated password in the log";
  }
}

// Separates "configured as empty" from "not configured": the empty list and the empty string must
// reach host_add, while attributes absent from the configuration must not appear in the request at
// all.
TEST_F(HostResourceTest, CreateSendsConfiguredListsEvenEmptyAndNothingUnset) {
  const std::string cert = CertificateText(sim().ca_pem());
  Outcome created = host_->Create(Base({{"mac_addresses", L({})},
                                        {"user_certificates", L({cert})},
                                        {"description", S("")},
                                        {"force", B(true)},
                                        {"userpassword", S("Enrol-Me-1")}}));
  ASSERT_FALSE(created.diags.has_error()) << testing::PrintToString(created.Lines());
  const freeipa::Json request = sim().LastOptions("host_add");
  const auto& sent = request.as_object();
  // Only the key's presence is checked for the empty list, since dropping the option is the
  // mistake this guards against.
  EXPECT_TRUE(sent.count("macaddress"));
  EXPECT_EQ(sent.at("description"), freeipa::Json(""));
  EXPECT_EQ(sent.at("ip_address"), freeipa::Json("192.0.2.10"));
  EXPECT_EQ(sent.at("force"), freeipa::Json(true));
  // The certificate goes out as a plain base64 string in an array, not in the object form in which
  // the server returns it.
  EXPECT_EQ(sent.at("usercertificate"), freeipa::Json(freeipa::Json::Array{freeipa::Json(cert)}));
  for (const char* unset : {"ipasshpubkey", "userclass", "krbprincipalauthind", "random", "ipakrbokasdelegate"}) {
    EXPECT_FALSE(sent.count(unset)) << unset;
  }
  EXPECT_EQ(created.Text("id"), "\"web1.example.test\"");
  EXPECT_EQ(host_->Log().find("Enrol-Me-1"), std::string::npos);

  // The server sends the certificate back as a base64 object; the read
  // compares its text with the configured one.
  Outcome read = host_->Read(created.state);
  ASSERT_FALSE(read.diags.has_error());
  EXPECT_EQ(read.Text("user_certificates"), created.Text("user_certificates"));
}

// Read narrows a list to the values found both in the state and on the server, in the state's
// order. Values that others added therefore do not show up as drift, and values that were removed
// do.
TEST_F(HostResourceTest, ReadKeepsOnlyTheConfiguredValuesTheServerStillHolds) {
  struct Case {
    // Shown when a case fails, as the cases share one assertion.
    const char* name;
    tf::Value state;
    std::vector<std::string> server;
    std::string want;
  };
  // In the first case the state holds 0A and 0B and the server 0B and 0C: 0A is dropped because
  // the server lost it, 0C is ignored because it was not configured, and 0B remains. When nothing
  // remains the result is null, not an empty list.
  const Case cases[] = {
      {"some kept", L({"AA:00:00:00:00:0A", "AA:00:00:00:00:0B"}), {"AA:00:00:00:00:0B", "AA:00:00:00:00:0C"},
       R"(["AA:00:00:00:00:0B"])"},
      {"none kept", L({"AA:00:00:00:00:0A"}), {"AA:00:00:00:00:0C"}, "<null>"},
      {"state order", L({"AA:00:00:00:00:0B", "AA:00:00:00:00:0A"}), {"AA:00:00:00:00:0A", "AA:00:00:00:00:0B"},
       R"(["AA:00:00:00:00:0B","AA:00:00:00:00:0A"])"},
      {"null stays null", NullList(), {"AA:00:00:00:00:0C"}, "<null>"},
  };
  // One host serves all the cases. Each modify sets the full address list, so nothing from the
  // case before is left on it.
  ASSERT_FALSE(host_->Create(Base()).diags.has_error());
  for (const auto& c : cases) {
    freeipa::HostModArgs args{.Fqdn = kWeb};
    freeipa::HostModOptionalArgs opt;
    opt.Macaddress = c.server;
    auto mod = admin()->HostMod(&args, &opt);
    // FreeIPA answers a modify that changes nothing with EmptyModlist. It is accepted because the
    // host then already holds the list the case needs.
    ASSERT_TRUE(mod.ok() || mod.status().ToString().find("EmptyModlist") != std::string::npos)
        << mod.status().ToString();
    // The prior state is built by hand instead of taken from a create, so the state's list and the
    // server's list can differ freely.
    Outcome read = host_->Read(host_->Object(Base({{"id", S(kWeb)}, {"mac_addresses", c.state}})));
    EXPECT_EQ(read.Text("mac_addresses"), c.want) << c.name;
  }
}

// A value changed on the server is picked up if the state has the attribute, and ignored if it is
// null there. Tests further down show two attributes that are read even when not configured:
// krb_preauth and assigned_idview.
TEST_F(HostResourceTest, ReadRefreshesOnlyAttributesTheStateHolds) {
  Outcome created = host_->Create(Base({{"description", S("old")}}));
  ASSERT_FALSE(created.diags.has_error());
  freeipa::HostModArgs args{.Fqdn = kWeb};
  freeipa::HostModOptionalArgs opt;
  opt.Description = "new";
  // Set on the server but not in the configuration, so locality must stay null after the read.
  // Taking it in would show a difference the user never asked for.
  opt.L = "Baltimore, MD";
  ASSERT_TRUE(admin()->HostMod(&args, &opt).ok());

  Outcome read = host_->Read(created.state);
  EXPECT_EQ(read.Text("description"), "\"new\"");
  EXPECT_EQ(read.Text("locality"), "<null>");
  EXPECT_EQ(read.Text("name"), "\"web1.example.test\"");
  EXPECT_EQ(read.Text("ip_address"), "\"192.0.2.10\"");
  EXPECT_THAT(host_->Log(), HasSubstr("[DEBUG] Read freeipa host Host{"));
}

// Covers the ways an attribute is taken out: a string set to null, a list set to null and a list
// set to empty. The two lists are treated alike.
TEST_F(HostResourceTest, RemovedAttributesAreClearedOnTheServer) {
  Outcome created = host_->Create(Base({{"description", S("web")},
                                        {"mac_addresses", L({"AA:00:00:00:00:0A"})},
                                        {"userclass", L({"web"})}}));
  ASSERT_FALSE(created.diags.has_error());
  Outcome updated = host_->Update(Planned(created.state, {{"description", tf::Value::Null(tf::Type::String())},
                                                          {"mac_addresses", NullList()},
                                                          {"userclass", L({})}}),
                                  created.state);
  ASSERT_FALSE(updated.diags.has_error()) << testing::PrintToString(updated.Lines());
  const freeipa::Json request = sim().LastOptions("host_mod");
  const auto& sent = request.as_object();
  // A string is cleared by sending it empty, while list values are removed one by one through
  // delattr, each written as attribute=value from the prior state.
  EXPECT_EQ(sent.at("description"), freeipa::Json(""));
  EXPECT_EQ(sent.at("delattr"), freeipa::Json(freeipa::Json::Array{"macaddress=AA:00:00:00:00:0A", "userclass=web"}));
  EXPECT_FALSE(sent.count("random") || sent.count("userpassword") || sent.count("force"));

  freeipa::Host host = Show(admin(), kWeb);
  // The server must hold no value at all, not an empty one. The state in turn keeps the planned
  // null and not the empty string that was sent.
  EXPECT_FALSE(host.Description);
  EXPECT_FALSE(host.Macaddress);
  EXPECT_FALSE(host.Userclass);
  EXPECT_EQ(updated.Text("description"), "<null>");
}

// Turns an absent attribute into an empty list, so that it can be compared directly with an
// expected vector.
std::vector<std::string> ListOf(const freeipa::OptionalTexts& texts) { return texts.value_or({}); }

// Changes the host behind the resource's back, as another administrator would. The fatal assertion
// leaves only this helper: the failure is recorded, but the calling test goes on.
void ModifyAsAdmin(const ClientPtr& admin, freeipa::HostModOptionalArgs opt) {
  freeipa::HostModArgs args{.Fqdn = kWeb};
  auto res = admin->HostMod(&args, &opt);
  ASSERT_TRUE(res.ok()) << res.status().ToString();
}

// FreeIPA shows pre-authentication for every host: reads, the first after
// an import too, take the host's value, and a flag left out is never sent.
TEST_F(HostResourceTest, PreauthIsWhatTheHostHolds) {
  Outcome created = host_->Create(Base());
  ASSERT_FALSE(created.diags.has_error());
  EXPECT_EQ(host_->Read(created.state).Text("krb_preauth"), "true");
  ModifyAsAdmin(admin(), {.Ipakrbrequirespreauth = false});
  EXPECT_EQ(host_->Read(created.state).Text("krb_preauth"), "false");
  Outcome import = host_->Import(kWeb);
  Outcome imported = host_->Read(import.state, import.private_state);
  ASSERT_FALSE(imported.diags.has_error()) << testing::PrintToString(imported.Lines());
  EXPECT_EQ(imported.Text("krb_preauth"), "false");

  // This read brings the server's false into the state, so the update below goes from false to
  // null. Null means "not configured" and must not be sent as a reset to the default.
  Outcome held = host_->Read(created.state);
  sim().ClearLog();
  Outcome updated = host_->Update(
      Planned(held.state, {{"description", S("web")}, {"krb_preauth", tf::Value::Null(tf::Type::Bool())}}),
      held.state);
  ASSERT_FALSE(updated.diags.has_error()) << testing::PrintToString(updated.Lines());
  EXPECT_FALSE(sim().LastOptions("host_mod").as_object().contains("ipakrbrequirespreauth"));
  EXPECT_EQ(Show(admin(), kWeb).Ipakrbrequirespreauth, false);
}

// Updates send the difference between prior state and plan, not the full list. Anything on the
// server that neither of them names has to survive.
TEST_F(HostResourceTest, ListUpdatesLeaveWhatOthersWrote) {
  const std::string key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGf6mjr6N8ujEW7XkZbJsSQzKIBFVmsuAqSzZy7bzf9z";
  // The stored key ends in a comment and a newline. The administrator's entry below has the same
  // key material and another comment, so the two must be told apart by the whole entry.
  Outcome created = host_->Create(Base({{"mac_addresses", L({"AA:00:00:00:00:0A"})},
                                        {"ipasshpubkeys", L({key + " tf@example.test\n"})}}));
  ASSERT_FALSE(created.diags.has_error()) << testing::PrintToString(created.Lines());
  // An administrator adds a MAC address, client enrolment an SSH key.
  ModifyAsAdmin(admin(), {.Addattr = std::vector<std::string>{"macaddress=AA:00:00:00:00:0B",
                                                              "ipasshpubkey=" + key + " root@web1"}});

  // The lower-case 0a is the address already held as 0A, so it is neither added again nor removed.
  // Only 0C is new, and with the administrator's 0B the host ends up with 0A, 0B and 0C.
  Outcome added = host_->Update(
      Planned(created.state, {{"mac_addresses", L({"aa:00:00:00:00:0a", "AA:00:00:00:00:0C"})}}), created.state);
  ASSERT_FALSE(added.diags.has_error()) << testing::PrintToString(added.Lines());
  EXPECT_EQ(ListOf(Show(admin(), kWeb).Macaddress),
            (std::vector<std::string>{"AA:00:00:00:00:0A", "AA:00:00:00:00:0B", "AA:00:00:00:00:0C"}));

  Outcome removed = host_->Update(
      Planned(added.state, {{"mac_addresses", L({"AA:00:00:00:00:0C"})}, {"ipasshpubkeys", NullList()}}), added.state);
  ASSERT_FALSE(removed.diags.has_error()) << testing::PrintToString(removed.Lines());
  const freeipa::Host host = Show(admin(), kWeb);
  EXPECT_EQ(ListOf(host.Macaddress), (std::vector<std::string>{"AA:00:00:00:00:0B", "AA:00:00:00:00:0C"}));
  EXPECT_EQ(ListOf(host.Ipasshpubkey), (std::vector<std::string>{key + " root@web1"}));
  // A macaddress option would replace the full list and wipe out 0B, so the change must be
  // expressed without it.
  EXPECT_FALSE(sim().LastOptions("host_mod").as_object().contains("macaddress"));
}

// Certificates are kept out of host_mod: a change to another attribute must not mention them, and
// dropping one must not cause a modify.
TEST_F(HostResourceTest, CertificatesChangeByTheirOwnCommands) {
  const std::string cert = CertificateText(sim().ca_pem());
  Outcome created = host_->Create(Base());
  ASSERT_FALSE(created.diags.has_error());
  // A certificate Terraform never managed stays through other changes.
  freeipa::HostAddCertArgs add{.Fqdn = kWeb, .Usercertificate = {freeipa::Json(cert)}};
  ASSERT_TRUE(admin()->HostAddCert(&add).ok());
  Outcome other = host_->Update(Planned(created.state, {{"description", S("d")}}), created.state);
  ASSERT_FALSE(other.diags.has_error()) << testing::PrintToString(other.Lines());
  EXPECT_FALSE(sim().LastOptions("host_mod").as_object().contains("usercertificate"));
  EXPECT_EQ(Show(admin(), kWeb).Usercertificate->size(), 1u);

  // Managed, then dropped: removed by host_remove_cert, with no modify.
  Outcome managed = host_->Update(Planned(other.state, {{"user_certificates", L({cert})}}), other.state);
  ASSERT_FALSE(managed.diags.has_error()) << testing::PrintToString(managed.Lines());
  // Cleared here so that the counts below cover only the update that drops the certificate.
  sim().ClearLog();
  Outcome dropped = host_->Update(Planned(managed.state, {{"user_certificates", L({})}}), managed.state);
  ASSERT_FALSE(dropped.diags.has_error()) << testing::PrintToString(dropped.Lines());
  EXPECT_EQ(sim().Requests("host_remove_cert").size(), 1u);
  EXPECT_TRUE(sim().Requests("host_mod").empty());
  EXPECT_FALSE(Show(admin(), kWeb).Usercertificate);
}

// No read can see a host's password: after an import a configured one is
// sent, and FreeIPA lets a staged one be reset.
TEST_F(HostResourceTest, AfterAnImportAConfiguredPasswordIsSent) {
  freeipa::HostAddArgs args{.Fqdn = kWeb};
  // The host is added without an address, and FreeIPA refuses a host with no DNS record unless
  // force is set.
  freeipa::HostAddOptionalArgs opt{.Userpassword = std::string("Enrol-Me-1"), .Force = true};
  ASSERT_TRUE(admin()->HostAdd(&args, &opt).ok());
  Outcome imported = host_->Import(kWeb);
  Outcome read = host_->Read(imported.state, imported.private_state);
  ASSERT_FALSE(read.diags.has_error()) << testing::PrintToString(read.Lines());
  // The password set above is on the server, yet the state shows null. The update therefore sees
  // the configured one as a change and sends it.
  EXPECT_EQ(read.Text("userpassword"), "<null>");

  const tf::Value planned = Planned(read.state, {{"ip_address", S("192.0.2.10")}, {"userpassword", S("Enrol-Me-2")}});
  EXPECT_FALSE(host_->ModifyPlan(planned, planned, read.state, read.private_state).diags.has_error());
  Outcome applied = host_->Update(planned, read.state, read.private_state);
  ASSERT_FALSE(applied.diags.has_error()) << testing::PrintToString(applied.Lines());
  EXPECT_EQ(sim().LastOptions("host_mod").as_object().at("userpassword"), freeipa::Json("Enrol-Me-2"));
  EXPECT_EQ(host_->Log().find("Enrol-Me-2"), std::string::npos);
}

// FreeIPA refuses a new one-time password on a modify of an enrolled host
// and takes one on the add of a replacement. The plan warns from what the
// last read found, not for a replacement: this plan call is also the one a
// `-replace` and destroy's first plan make, which a refusal would block.
TEST_F(HostResourceTest, NewPasswordForAnEnrolledHostWarnsUnlessReplaced) {
  Outcome created = host_->Create(Base({{"userpassword", S("Enrol-Me-1")}}));
  ASSERT_FALSE(created.diags.has_error()) << testing::PrintToString(created.Lines());
  // Both reads start from the same created state, one before enrolment and one after. They differ
  // in what the read recorded, which ModifyPlan gets through the private state, so this one has to
  // come first.
  Outcome staged = host_->Read(created.state, created.private_state);
  ASSERT_EQ(sim().Post("/_sim/enroll", R"({"host": "web1.example.test"})"), "{}\n");
  Outcome enrolled = host_->Read(created.state, created.private_state);
  ASSERT_FALSE(enrolled.diags.has_error()) << testing::PrintToString(enrolled.Lines());

  struct Case {
    const char* what;
    // A reference, so the staged and enrolled outcomes must outlive the table.
    const Outcome& read;
    Attrs changes;
    const char* warned_attribute;  // null: no diagnostic
  };
  // A warning needs an enrolled host, a new password and an update in place. WEB1 differs from
  // web1 only in case and still counts as the same host, so it warns; web2 or the address ending
  // in 11 means a replacement, so those stay silent. Taking the password out is no new password
  // either.
  const Case cases[] = {
      {"a new one-time password", enrolled, {{"userpassword", S("Enrol-Me-2")}}, "userpassword"},
      {"a random one", enrolled, {{"random_password", B(true)}}, "random_password"},
      {"a new password, the name in capitals",
       enrolled,
       {{"name", S("WEB1.example.test")}, {"userpassword", S("Enrol-Me-2")}},
       "userpassword"},
      {"a new password with a new name", enrolled,
       {{"name", S("web2.example.test")}, {"userpassword", S("Enrol-Me-2")}}, nullptr},
      {"a new password with a new address", enrolled,
       {{"ip_address", S("192.0.2.11")}, {"random_password", B(true)}}, nullptr},
      {"another change", enrolled, {{"description", S("web")}}, nullptr},
      {"the password it holds, taken out", enrolled, {{"userpassword", tf::Value::Null(tf::Type::String())}}, nullptr},
      {"a staged password reset", staged, {{"userpassword", S("Enrol-Me-2")}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tf::Value planned = Planned(c.read.state, c.changes);
    Outcome plan = host_->ModifyPlan(planned, planned, c.read.state, c.read.private_state);
    if (c.warned_attribute == nullptr) {
      EXPECT_TRUE(plan.diags.empty()) << testing::PrintToString(plan.Lines());
      continue;
    }
    // Exactly one warning is expected, tied to the attribute that asked for the password, so that
    // its ignore_changes advice names the right one: userpassword or random_password.
    ASSERT_EQ(plan.diags.size(), 1u) << testing::PrintToString(plan.Lines());
    EXPECT_EQ(plan.diags[0].severity, tf::Severity::kWarning);
    EXPECT_EQ(plan.diags[0].summary, "Password cannot be set on enrolled host");
    EXPECT_THAT(plan.diags[0].detail, HasSubstr("\"Password cannot be set on enrolled host.\""));
    EXPECT_THAT(plan.diags[0].detail, HasSubstr("ignore_changes = [" + std::string(c.warned_attribute) + "]"));
    EXPECT_EQ(plan.diags[0].attribute, std::optional<tf::Path>(tf::Path::Root(c.warned_attribute)));
  }

  // Applied in place, FreeIPA refuses it and the host stays as it was.
  const tf::Value planned = Planned(enrolled.state, {{"userpassword", S("Enrol-Me-2")}, {"description", S("web")}});
  Outcome applied = host_->Update(planned, enrolled.state, enrolled.private_state);
  EXPECT_TRUE(applied.diags.has_error());
  EXPECT_THAT(testing::PrintToString(applied.Lines()), HasSubstr("Password cannot be set on enrolled host."));
  const freeipa::Host held = Show(admin(), kWeb);
  // An absent flag counts as true, so the check passes only when the server says outright that
  // there is no password.
  EXPECT_FALSE(held.HasPassword.value_or(true));
  EXPECT_FALSE(held.Description);
}

// The view is assigned on the server and shown in the state, but not sent by a create. It comes in
// even though the created state holds null.
TEST_F(HostResourceTest, AssignedIdViewIsOnlyRead) {
  Outcome created = host_->Create(Base());
  ASSERT_FALSE(created.diags.has_error());
  EXPECT_FALSE(sim().LastOptions("host_add").as_object().contains("ipaassignedidview"));
  EXPECT_EQ(created.Text("assigned_idview"), "<null>");
  ModifyAsAdmin(admin(), {.Ipaassignedidview = std::string("web-view")});
  EXPECT_EQ(host_->Read(created.state).Text("assigned_idview"), "\"web-view\"");
}

TEST_F(HostResourceTest, ModifyOutcomes) {
  Outcome created = host_->Create(Base());
  ASSERT_FALSE(created.diags.has_error());

  // Only "force" changed: nothing to send, so no modify goes out, and the
  // plan is stored.
  sim().ClearLog();
  // The force flag lives only in the state, so an update must store it without a request. Clearing
  // the log first keeps the count to this update.
  Outcome force = host_->Update(Planned(created.state, {{"force", B(true)}}), created.state);
  EXPECT_TRUE(force.diags.empty()) << testing::PrintToString(force.Lines());
  EXPECT_TRUE(sim().Requests("host_mod").empty());
  EXPECT_EQ(force.Text("force"), "true");

  // A refusal for another reason leaves the state as it was.
  Outcome refused = host_->Update(Planned(created.state, {{"mac_addresses", L({"not-a-mac"})}}), created.state);
  ASSERT_TRUE(refused.diags.has_error());
  EXPECT_EQ(refused.diags[0].summary, "Client Error");
  EXPECT_EQ(refused.state, created.state);
  EXPECT_THAT(host_->Log(), HasSubstr("[DEBUG] Update freeipa host web1.example.test from plan = {"));
}

// Import fills in only the identifier. The read that follows has to find the host by it and fill
// in the name and the rest, unlike an ordinary read, which leaves null attributes alone.
TEST_F(HostResourceTest, ImportReadsTheHostNamedByTheIdentifier) {
  ASSERT_FALSE(host_->Create(Base({{"description", S("web")}, {"random_password", B(true)}})).diags.has_error());
  Outcome imported = host_->Import(kWeb);
  EXPECT_EQ(imported.Text("id"), "\"web1.example.test\"");
  EXPECT_EQ(imported.Text("name"), "<null>");

  Outcome read = host_->Read(imported.state, imported.private_state);
  ASSERT_FALSE(read.diags.has_error()) << testing::PrintToString(read.Lines());
  EXPECT_EQ(read.Text("name"), "\"web1.example.test\"");
  EXPECT_EQ(read.Text("id"), "\"web1.example.test\"");
  EXPECT_EQ(read.Text("description"), "\"web\"");
  // The host was created with a random password, but a read cannot recover it, so the attribute
  // settles to an empty string.
  EXPECT_EQ(read.Text("generated_password"), "\"\"");
}

TEST_F(HostResourceTest, HostGoneOnTheServer) {
  Outcome created = host_->Create(Base());
  ASSERT_FALSE(created.diags.has_error());
  // Deleted directly on the server, so the resource still holds a state for a host that no longer
  // exists.
  freeipa::HostDelArgs args{.Fqdn = {kWeb}};
  ASSERT_TRUE(admin()->HostDel(&args).ok());

  Outcome read = host_->Read(created.state);
  EXPECT_TRUE(read.diags.empty());
  // A null state with no diagnostic tells the framework that the object is gone, so it can plan a
  // new one instead of stopping with an error.
  EXPECT_TRUE(read.state.is_null());
  EXPECT_THAT(host_->Log(), HasSubstr("[DEBUG] Host not found"));

  // Already gone counts as deleted, so a destroy can finish.
  Outcome deleted = host_->Delete(created.state);
  EXPECT_TRUE(deleted.diags.empty()) << testing::PrintToString(deleted.Lines());
  EXPECT_EQ(sim().LastOptions("host_del").as_object().at("updatedns"), freeipa::Json(true));
}

// Contrast with the missing host above: these errors must be reported, and a read that fails must
// not be taken for a deletion.
TEST_F(HostResourceTest, FailuresOtherThanNotFound) {
  Outcome created = host_->Create(Base());
  ASSERT_FALSE(created.diags.has_error());
  Outcome duplicate = host_->Create(Base());
  ASSERT_EQ(duplicate.diags.size(), 1u);
  EXPECT_THAT(duplicate.diags[0].detail, HasSubstr("Error creating freeipa host: DuplicateEntry (4002)"));
  // The failed create leaves no state, although a host of that name exists, because this resource
  // did not make it.
  EXPECT_TRUE(duplicate.state.is_null());

  sim().Fault(R"({"kind": "rpc_status", "status": 500, "method": "host_show"})");
  Outcome read = host_->Read(created.state);
  ASSERT_EQ(read.diags.size(), 1u);
  EXPECT_EQ(read.diags[0].detail, "Error reading freeipa host: unexpected http status code: 500");
  // The prior state is kept. Returning null here would make Terraform forget a host that is still
  // on the server.
  EXPECT_EQ(read.state, created.state);

  sim().Fault(R"({"kind": "rpc_status", "status": 500, "method": "host_del"})");
  Outcome deleted = host_->Delete(created.state);
  ASSERT_EQ(deleted.diags.size(), 1u);
  EXPECT_EQ(deleted.diags[0].detail,
            "[DEBUG] Host web1.example.test deletion failed: unexpected http status code: 500");
}

TEST_F(HostResourceTest, UnconfiguredResourceSendsNothing) {
  // A null client configures the driver with an empty value, as if the provider had no data.
  // Create must then end in a diagnostic and a null state before a request goes out.
  ResourceDriver unconfigured(NewHostResource(), nullptr);
  Outcome created = unconfigured.Create(Base());
  EXPECT_TRUE(created.diags.has_error());
  EXPECT_TRUE(created.state.is_null());
  EXPECT_TRUE(sim().Requests("host_add").empty());
}

}  // namespace
}  // namespace brackenfold::hosttest
