// The DNS record resource against the simulator.
#include <gtest/gtest.h>

#include "freeipa/client.h"
#include "quillmoss/internal/resources/resources.h"
#include "quillmoss/tests/resource_driver.h"

namespace quillmoss {
namespace {

using testkit::Attrs;
using testkit::N;
using testkit::Opt;
using testkit::S;
using testkit::Texts;

// Runs the DNS record resource through create, read, update, delete, import, validation and state
// upgrade, checking the resulting state as well as the requests sent. The fixture adds a zone and
// then empties the log, so a test starts with no calls on record. Record() builds plans and
// states, Created() applies one, and Held() asks the server directly, past the resource, for what
// is stored. Where a delete should act as a later Terraform run, Configure() comes before it.
constexpr const char* kZone = "example.test.";

class DnsRecordTest : public testkit::SimTest {
 protected:
  // The base class is constructed before the members, so provider() can be called in this
  // initializer.
  DnsRecordTest() : dns(NewDnsRecord(provider())) {}

  void SetUp() override {
    testkit::SimTest::SetUp();
    freeipa::DnszoneAddArgs args;
    freeipa::DnszoneAddOptionalArgs opt{.Idnsname = freeipa::Json(kZone)};
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs without its
    // zone.
    ASSERT_TRUE(client().DnszoneAdd(&args, &opt).ok());
    // Import expects Methods() to be empty without clearing the log itself, so the zone's own
    // request must not linger.
    ClearLog();
  }

  // The emplace calls leave a key that is already present alone, so entries in `more` win over the
  // defaults. Passing idnsname "mail" gives a record under "mail", not "www".
  tf::Value Record(const std::string& type, const std::vector<std::string>& values, Attrs more = {}) const {
    more.emplace("idnsname", S("www"));
    more.emplace("dnszoneidnsname", S(kZone));
    more.emplace("type", S(type));
    more.emplace("records", Texts(values));
    return dns.Object(more);
  }
  // ASSERT macros need a function returning void, so a failed create is noted here and the test
  // carries on with the outcome.
  testkit::Outcome Created(const tf::Value& plan) {
    auto out = dns.Create(plan);
    EXPECT_TRUE(out.diags.empty()) << ::testing::PrintToString(out.Lines());
    return out;
  }
  // The values FreeIPA holds under "www" in `member`, as a JSON list;
  // "<absent>" when none.
  using Values = freeipa::OptionalTexts freeipa::Dnsrecord::*;
  // Looks under "www" alone, so a test using another name can't check it this way. A failed lookup
  // returns the status text, which then shows up in the caller's comparison.
  static std::string Held(Values member) {
    freeipa::DnsrecordShowArgs args{.Idnsname = freeipa::Json("www")};
    freeipa::DnsrecordShowOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(kZone), .All = true};
    auto res = client().DnsrecordShow(&args, &opt);
    if (!res.ok()) return res.status().ToString();
    const auto& values = res->Result.*member;
    // A missing attribute is kept apart from an empty list, which would print as "[]".
    if (!values) return "<absent>";
    freeipa::Json::Array list(values->begin(), values->end());
    return testkit::Dump(freeipa::Json(list));
  }

  testkit::ResourceDriver dns;
};

TEST_F(DnsRecordTest, CreateSendsTheTypesListAndTtlOnlyWhenSet) {
  auto out = Created(Record("A", {"192.0.2.1", "192.0.2.2"}));
  // at() throws when no such call was made, which fails the test instead of reading past the end.
  auto sent = Sent("dnsrecord_add").at(0);
  EXPECT_EQ(Opt(sent, "idnsname"), "\"www\"");
  EXPECT_EQ(Opt(sent, "dnszoneidnsname"), "\"example.test.\"");
  EXPECT_EQ(Opt(sent, "all"), "true");
  EXPECT_EQ(Opt(sent, "dnsttl"), "<absent>");
  EXPECT_EQ(Opt(sent, "arecord"), R"(["192.0.2.1","192.0.2.2"])");
  // The state equals the plan, so the unset TTL stays null after the create.
  EXPECT_EQ(out.state, Record("A", {"192.0.2.1", "192.0.2.2"}));

  Created(Record("TXT", {"hello"}, {{"idnsname", S("mail")}, {"dnsttl", N(300)}}));
  // The log still holds the first create, so this request is at index 1.
  sent = Sent("dnsrecord_add").at(1);
  EXPECT_EQ(Opt(sent, "dnsttl"), "300");
  EXPECT_EQ(Opt(sent, "txtrecord"), R"(["hello"])");
  EXPECT_EQ(Opt(sent, "arecord"), "<absent>");
}

TEST_F(DnsRecordTest, ReadTakesTtlAndTheTypesValues) {
  auto created = Created(Record("A", {"192.0.2.1"}, {{"dnsttl", N(60)}, {"dnsclass", S("IN")}}));
  // Shares the name "www" with the A record, so the server entry carries TTL 60 when this record
  // is read below.
  auto other = Created(Record("TXT", {"other"}));

  auto read = dns.Read(created.state);
  EXPECT_TRUE(read.diags.empty());
  EXPECT_EQ(read.Text("records"), R"(["192.0.2.1"])");
  EXPECT_EQ(read.Text("dnsttl"), "60");
  EXPECT_EQ(read.Text("dnsclass"), "\"IN\"");
  // The TTL belongs to the name: a record that leaves it out keeps its
  // null, so no plan clears the TTL the other records share.
  EXPECT_EQ(dns.Read(other.state).Text("dnsttl"), "<null>");

  // A type outside the table (the match is exact) finds no values.
  auto lower = dns.Read(Record("a", {"192.0.2.1"}));
  EXPECT_EQ(lower.Text("records"), "[]");

  // No TTL on the server: null, even over a stored one.
  Created(Record("TXT", {"t"}, {{"idnsname", S("mail")}}));
  auto untimed = dns.Read(Record("TXT", {"t"}, {{"idnsname", S("mail")}, {"dnsttl", N(30)}}));
  EXPECT_EQ(untimed.Text("dnsttl"), "<null>");

  // A name the server doesn't know gives a null state and no error, which Terraform takes as a
  // resource that is gone and has to be created again.
  auto gone = dns.Read(Record("A", {"192.0.2.1"}, {{"idnsname", S("nothere")}}));
  EXPECT_TRUE(gone.state.is_null());
  EXPECT_TRUE(gone.diags.empty());
}

TEST_F(DnsRecordTest, UnknownTypeSendsNoRecordList) {
  // Calling Create directly skips Validate, which would refuse "a". The outcome is ignored because
  // the test is about what the request contains.
  dns.Create(Record("a", {"192.0.2.1"}));
  auto sent = Sent("dnsrecord_add").at(0);
  for (const char* attr : {"arecord", "aaaarecord", "txtrecord"}) EXPECT_EQ(Opt(sent, attr), "<absent>") << attr;
}

TEST_F(DnsRecordTest, UpdateSendsTheWholePlannedList) {
  auto created = Created(Record("A", {"192.0.2.1", "192.0.2.2"}));
  ClearLog();
  auto out = dns.Update(Record("A", {"192.0.2.2", "192.0.2.3"}), created.state);
  EXPECT_TRUE(out.diags.empty()) << ::testing::PrintToString(out.Lines());
  auto sent = Sent("dnsrecord_mod");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Opt(sent[0], "arecord"), R"(["192.0.2.2","192.0.2.3"])");
  EXPECT_EQ(Held(&freeipa::Dnsrecord::Arecord), R"(["192.0.2.2","192.0.2.3"])");
}

TEST_F(DnsRecordTest, ClassAloneChangesNothingOnTheServer) {
  auto created = Created(Record("A", {"192.0.2.1"}));
  ClearLog();
  auto out = dns.Update(Record("A", {"192.0.2.1"}, {{"dnsclass", S("IN")}}), created.state);
  EXPECT_TRUE(out.diags.empty());
  // The plan differs from the state in dnsclass, yet nothing at all is sent, not even a lookup.
  // The new class still lands in the state, as checked below.
  EXPECT_TRUE(Methods().empty());
  EXPECT_NE(dns.Log().find("Updated DNS record has no effective difference"), std::string::npos);
  EXPECT_EQ(out.Text("dnsclass"), "\"IN\"");
}

TEST_F(DnsRecordTest, DroppingTtlClearsItOnTheServer) {
  auto created = Created(Record("A", {"192.0.2.1"}, {{"dnsttl", N(60)}}));
  auto out = dns.Update(Record("A", {"192.0.2.1"}), created.state);
  EXPECT_TRUE(out.diags.empty()) << ::testing::PrintToString(out.Lines());
  auto sent = Sent("dnsrecord_mod").at(0);
  EXPECT_EQ(Opt(sent, "dnsttl"), "<absent>");
  // Leaving dnsttl out of a modify request means "unchanged", so clearing needs an explicit empty
  // assignment through setattr.
  EXPECT_EQ(Opt(sent, "setattr"), "[\"dnsttl=\"]");
  EXPECT_EQ(out.Text("dnsttl"), "<null>");
  EXPECT_EQ(dns.Read(out.state).Text("dnsttl"), "<null>");

  // Nothing stored, nothing to clear.
  ClearLog();
  // out.state already has a null TTL, so this update changes the values and must not send the
  // clearing setattr again.
  auto records = dns.Update(Record("A", {"192.0.2.2"}), out.state);
  EXPECT_TRUE(records.diags.empty()) << ::testing::PrintToString(records.Lines());
  EXPECT_EQ(Opt(Sent("dnsrecord_mod").at(0), "setattr"), "<absent>");
}

TEST_F(DnsRecordTest, FailureTexts) {
  const auto state = Record("A", {"192.0.2.1"});
  struct Case {
    const char* method;
    // Kept as a callable so that the fault can be posted before the operation runs.
    std::function<testkit::Outcome()> run;
    const char* summary;
  };
  const Case cases[] = {
      {"dnsrecord_add", [&] { return dns.Create(state); }, "Failed to create DNS record"},
      {"dnsrecord_show", [&] { return dns.Read(state); }, "Failed to read DNS record"},
      {"dnsrecord_mod", [&] { return dns.Update(Record("A", {"192.0.2.9"}), state); }, "Failed to update DNS record"},
      // In the next run: the create's run keeps what it may have added.
      {"dnsrecord_del", [&] { return Configure(), dns.Delete(state); }, "Failed to delete DNS record"},
  };
  for (const auto& c : cases) {
    // The fault is tied to one RPC method, so the case fails at the call it names. The 502 comes
    // back in place of a real answer, so it doesn't matter that the record was never created.
    sim().Post("/_sim/fault", std::string(R"({"kind": "rpc_status", "status": 502, "method": ")") + c.method + "\"}");
    auto out = c.run();
    ASSERT_EQ(out.diags.size(), 1u) << c.method;
    EXPECT_EQ(out.diags[0].summary, c.summary);
    EXPECT_EQ(out.diags[0].detail, "Reason: unexpected http status code: 502");
  }
  // A FreeIPA refusal carries its name, code and message.
  auto out = dns.Create(Record("A", {"not-an-address"}));
  ASSERT_EQ(out.diags.size(), 1u);
  // rfind with position 0 tests for a prefix, leaving the server's wording after the code open.
  EXPECT_EQ(out.diags[0].detail.rfind("Reason: ValidationError (3009): ", 0), 0u) << out.diags[0].detail;
}

// Destroying one record resource takes off its own values only: other
// types and other values under the same name stay.
TEST_F(DnsRecordTest, DeleteTakesOffOnlyItsOwnValues) {
  auto a = Created(Record("A", {"192.0.2.1", "192.0.2.2"}));
  Created(Record("TXT", {"keep me"}));
  {
    freeipa::DnsrecordAddArgs args{.Idnsname = freeipa::Json("www")};
    freeipa::DnsrecordAddOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(kZone),
                                          .Arecord = std::vector<std::string>{"192.0.2.99"}};
    // Added past the resource, so the state in `a` doesn't list 192.0.2.99. The server now holds
    // .1, .2 and .99, and the delete may name just the first two.
    ASSERT_TRUE(client().DnsrecordAdd(&args, &opt).ok());
  }
  Configure();  // the destroy's run
  ClearLog();
  auto out = dns.Delete(a.state);
  EXPECT_TRUE(out.diags.empty()) << ::testing::PrintToString(out.Lines());
  auto sent = Sent("dnsrecord_del");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Opt(sent[0], "del_all"), "<absent>");
  EXPECT_EQ(Opt(sent[0], "arecord"), R"(["192.0.2.1","192.0.2.2"])");
  EXPECT_EQ(Held(&freeipa::Dnsrecord::Arecord), R"(["192.0.2.99"])");
  EXPECT_EQ(Held(&freeipa::Dnsrecord::Txtrecord), R"(["keep me"])");
}

TEST_F(DnsRecordTest, DeleteWhenValuesWentOutsideTerraform) {
  auto a = Created(Record("A", {"192.0.2.1", "192.0.2.2"}));
  Created(Record("TXT", {"keep me"}));
  {
    freeipa::DnsrecordDelArgs args{.Idnsname = freeipa::Json("www")};
    freeipa::DnsrecordDelOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(kZone),
                                          .Arecord = std::vector<std::string>{"192.0.2.1"}};
    ASSERT_TRUE(client().DnsrecordDel(&args, &opt).ok());
  }
  Configure();  // the destroy's run
  // The state still lists .1 and .2 while the server holds just .2. The delete must take .2 off
  // without failing over the missing .1.
  auto out = dns.Delete(a.state);
  EXPECT_TRUE(out.diags.empty()) << ::testing::PrintToString(out.Lines());
  // With its last value gone the attribute itself disappears, so this is "<absent>" and not "[]".
  EXPECT_EQ(Held(&freeipa::Dnsrecord::Arecord), "<absent>");
  EXPECT_EQ(Held(&freeipa::Dnsrecord::Txtrecord), R"(["keep me"])");

  // Every value gone, then the whole name: both count as deleted.
  EXPECT_TRUE(dns.Delete(a.state).diags.empty());
  EXPECT_TRUE(dns.Delete(Record("A", {"192.0.2.1"}, {{"idnsname", S("nothere")}})).diags.empty());
}

TEST_F(DnsRecordTest, DeleteWithNothingOfItsOwnSendsNothing) {
  Created(Record("A", {"192.0.2.1"}));
  ClearLog();
  // An empty list and, on the next line, a type outside the table both leave no value to name, so
  // the delete succeeds without a request.
  EXPECT_TRUE(dns.Delete(Record("A", {})).diags.empty());
  EXPECT_TRUE(dns.Delete(Record("a", {"192.0.2.1"})).diags.empty());
  EXPECT_TRUE(Methods().empty());
  // Held() calls the server itself, so it comes after the check that nothing was sent.
  EXPECT_EQ(Held(&freeipa::Dnsrecord::Arecord), R"(["192.0.2.1"])");
}

TEST_F(DnsRecordTest, Import) {
  struct Case {
    const char* id;
    std::vector<std::string> parts;  // empty: refused
  };
  // An ID needs exactly three non-empty parts, and the type must match the table in upper case.
  // "www//A" fails on its empty zone, "www/example.test./a" on case, and
  // "www/example.test./A/extra" on a fourth part.
  const Case cases[] = {
      {"www/example.test./A", {"www", "example.test.", "A"}},
      {"www//A", {}},
      {"/example.test./A", {}},
      {"www/example.test./a", {}},
      {"www/example.test./CAA", {}},
      {"www/example.test.", {}},
      {"www/example.test./A/extra", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    auto out = dns.Import(c.id);
    if (c.parts.empty()) {
      EXPECT_TRUE(out.state.is_null()) << c.id;
      ASSERT_EQ(out.diags.size(), 1u) << c.id;
      EXPECT_EQ(out.Lines()[0].rfind("Invalid ID format: Expected ID format is “<record name>/<zone name>/<record type>”", 0), 0u)
          << out.Lines()[0];
      continue;
    }
    EXPECT_TRUE(out.diags.empty()) << c.id;
    // Import sets these three attributes alone; TTL, class and records wait for the read that
    // follows.
    EXPECT_EQ(out.state, dns.Object({{"idnsname", S(c.parts[0])},
                                      {"dnszoneidnsname", S(c.parts[1])},
                                      {"type", S(c.parts[2])}}))
        << c.id;
  }

  // Import parses the ID without contacting the server, so it accepted "www/example.test./A"
  // although no such record exists yet.
  EXPECT_TRUE(Methods().empty());
  EXPECT_NE(dns.Import("www/example.test./CAA").Lines()[0].find("A, AAAA, CNAME, MX, NS, PTR, SRV, SSHFP, TXT"),
            std::string::npos);

  // The read after an import fills the records, so the plan shows what the
  // apply would change, and the TTL of a name that holds only this type.
  Created(Record("A", {"192.0.2.1"}, {{"dnsttl", N(60)}}));
  auto a = dns.Import("www/example.test./A");
  // The import's private state is handed on together with its state. An ordinary read leaves a
  // null TTL null, as in ReadTakesTtlAndTheTypesValues, but this first read takes over the
  // server's 60.
  auto read = dns.Read(a.state, a.private_state);
  EXPECT_EQ(read.Text("records"), R"(["192.0.2.1"])");
  EXPECT_EQ(read.Text("dnsttl"), "60");

  // A type the name does not hold: nothing to import.
  auto aaaa = dns.Import("www/example.test./AAAA");
  auto none = dns.Read(aaaa.state, aaaa.private_state);
  // After an import, a type without values gives a null state, whereas the ordinary read of type
  // "a" in ReadTakesTtlAndTheTypesValues keeps the state with an empty list.
  EXPECT_TRUE(none.state.is_null());
  EXPECT_TRUE(none.diags.empty());
}

TEST_F(DnsRecordTest, ValidationRefusesTypesOutsideTheTableAndNoValues) {
  struct Case {
    const char* type;
    std::vector<std::string> records;
    const char* error;  // empty: accepted
  } cases[] = {
      {"A", {"192.0.2.1"}, ""},
      {"CAA", {"0 issue \"ca.example\""}, "“CAA” is not a record type this resource manages: use one of A, AAAA, "
                                            "CNAME, MX, NS, PTR, SRV, SSHFP, TXT, in upper case."},
      {"a", {"192.0.2.1"}, "“a” is not a record type"},
      {"A", {}, "“records” must hold at least one value"},
  };
  for (const auto& c : cases) {
    auto diags = dns.Validate(Record(c.type, c.records));
    // A first character of zero means the empty string, which marks an accepted case.
    if (*c.error == 0) {
      EXPECT_TRUE(diags.empty()) << c.type;
      continue;
    }
    // Exactly one message per refused case, so a bad type isn't also reported for its values.
    ASSERT_EQ(diags.size(), 1u) << c.type;
    EXPECT_NE(diags[0].detail.find(c.error), std::string::npos) << diags[0].detail;
  }
  // Values known only at apply pass.
  Attrs unknown{{"records", tf::Value::Unknown(tf::Type::Set(tf::Type::String()))}};
  // The unknown set in `more` wins over the empty list passed to Record(). A known empty list
  // would be refused, as in the last case above.
  EXPECT_TRUE(dns.Validate(Record("A", {}, unknown)).empty());
}

// FreeIPA stores "010 mx." as "8 mx." (ipalib reads a leading zero as
// octal): the state keeps the configured spelling, and nothing changes.
TEST_F(DnsRecordTest, NormalizedValuesKeepTheConfiguredText) {
  // Leading zeros are read as octal, so 010 becomes 8. The 20 has none and stays, and the upper
  // case in MX2 is kept as well.
  const std::vector<std::string> configured{"010 mx1.example.test.", "20 MX2.example.test."};
  auto created = Created(Record("MX", configured));
  EXPECT_EQ(Held(&freeipa::Dnsrecord::Mxrecord), R"(["8 mx1.example.test.","20 MX2.example.test."])");
  auto read = dns.Read(created.state);
  // The server's "8 mx1..." has to be recognised as the configured "010 mx1..."; otherwise each
  // plan would show a change that no apply could settle.
  EXPECT_EQ(read.state, Record("MX", configured));

  // A value added by hand reads in the server's form.
  {
    freeipa::DnsrecordAddArgs args{.Idnsname = freeipa::Json("www")};
    freeipa::DnsrecordAddOptionalArgs opt{.Dnszoneidnsname = freeipa::Json(kZone),
                                          .Mxrecord = std::vector<std::string>{"030 mx3.example.test."}};
    ASSERT_TRUE(client().DnsrecordAdd(&args, &opt).ok());
  }
  // Octal 030 is 24. No stored value corresponds to it, so it appears in the server's spelling,
  // while the two known values keep theirs.
  EXPECT_EQ(dns.Read(created.state).state,
            Record("MX", {"010 mx1.example.test.", "20 MX2.example.test.", "24 mx3.example.test."}));

  Created(Record("SRV", {"0 05 0100 ldap.example.test."}, {{"idnsname", S("_ldap._tcp")}}));
  // Several numbers in one value can be respelled: as octal, 05 is 5 and 0100 is 64. The stored
  // text must survive all of them.
  auto srv = dns.Read(Record("SRV", {"0 05 0100 ldap.example.test."}, {{"idnsname", S("_ldap._tcp")}}));
  EXPECT_EQ(srv.Text("records"), R"(["0 05 0100 ldap.example.test."])");
}

TEST_F(DnsRecordTest, UpgradeFromVersionZero) {
  struct Case {
    const char* name;
    Attrs old;
  };
  const Case cases[] = {
      {"full",
       {{"id", S("www/example.test./A")},
        {"idnsname", S("www")},
        {"dnszoneidnsname", S(kZone)},
        {"dnsclass", S("IN")},
        {"type", S("A")},
        {"dnsttl", N(60)},
        {"records", Texts({"192.0.2.1"})}}},
      {"without ttl or class", {{"idnsname", S("www")}, {"type", S("TXT")}, {"records", Texts({"t"})}}},
  };
  for (const auto& c : cases) {
    // The second case leaves attributes out of the old state altogether, and these must come out
    // as null without an error.
    auto out = dns.Upgrade(0, c.old);
    EXPECT_TRUE(out.diags.empty()) << c.name;
    for (const char* kept : {"idnsname", "dnszoneidnsname", "type", "dnsttl", "records"}) {
      auto it = c.old.find(kept);
      EXPECT_EQ(out.Text(kept), it == c.old.end() ? "<null>" : it->second.to_string()) << c.name << " " << kept;
    }
    // The class is dropped even when the old state had "IN", as the "full" case does.
    EXPECT_EQ(out.Text("dnsclass"), "<null>") << c.name;
    // "<absent>" rather than "<null>": the current schema has no id attribute at all.
    EXPECT_EQ(out.Text("id"), "<absent>") << c.name;
  }
}

TEST_F(DnsRecordTest, ClassIsDeprecated) {
  for (const auto& a : dns.schema().attributes) {
    if (a.name == "dnsclass") {
      EXPECT_EQ(a.deprecation_message, "Only “IN” DNS class is supported.");
    }
  }
  // Terraform asks for an upgrade when a stored state has a lower schema version, so version 1 is
  // what sends version 0 states through the conversion tested above.
  EXPECT_EQ(dns.schema().version, 1);
}

}  // namespace
}  // namespace quillmoss
