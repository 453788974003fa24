/*
 * Pins down when a claim outlives its add, and when two spellings count as one value. The claim
 * tests go through the outcomes of an add and look at the shared MemberClaims after the
 * ClaimForAdd has been destroyed, as that is when unkept claims are withdrawn. The key tests
 * compare keys with each other and not with fixed text, so the key format may change as long as
 * equal values still meet.
 */
#include "freeipa/value_claims.h"

#include <gtest/gtest.h>

#include "freeipa/error_codes.h"

namespace freeipa {
namespace {

using K = Status::Kind;
using D = Status::Delivery;

// A claim stands while the values may be on the object: after success, or
// when the request went out and no answer came.
TEST(ValueClaims, AddMayHaveRunOnlyWhenTheRequestMayHaveActed) {
  // Delivery decides, not the kind of failure: the same cancellation is false before sending and
  // true after it. A status that tells nothing counts as possibly run, and Wrap must carry the
  // delivery through for the "never sent" row to hold.
  struct Case {
    const char* name;
    Status status;
    bool may_have_run;
  } cases[] = {
      {"success", Status(), true},
      {"FreeIPA refused it", Status::FromError(Error{.Code = kDuplicateEntryCode, .Name = "DuplicateEntry"}), false},
      {"no answer after sending", Status::FromText("reset", K::kNoAnswer, D::kSent), true},
      {"nothing tells", Status::FromText("x"), true},
      {"never sent", Status::Wrap("add", Status::FromText("refused connection", K::kNoAnswer, D::kNotSent)), false},
      {"cancelled before sending", Status::FromText("request cancelled", K::kCancelled, D::kNotSent), false},
      {"cancelled in flight", Status::FromText("request cancelled", K::kCancelled, D::kSent), true},
  };
  for (const auto& c : cases) EXPECT_EQ(AddMayHaveRun(c.status), c.may_have_run) << c.name;
}

TEST(ValueClaims, ClaimIsWithdrawnUnlessKept) {
  auto claims = std::make_shared<MemberClaims>();
  {
    ClaimForAdd claim(claims, kSudoOptionRelation, "ops", {"!authenticate"});
    // The parent was claimed as "ops", so this also shows that its case is ignored.
    EXPECT_TRUE(claims->Claimed(kSudoOptionRelation, "OPS", "!authenticate"));
  }
  EXPECT_FALSE(claims->Claimed(kSudoOptionRelation, "ops", "!authenticate")) << "an add never settled was never sent";
  {
    ClaimForAdd claim(claims, kSudoOptionRelation, "ops", {"!authenticate"});
    // The inner scope matters: the refused claim is withdrawn by the destructor at its closing
    // brace, before the check that follows.
    claim.Settle(Status::FromError(Error{.Code = kNotFoundCode, .Name = "NotFound"}));
  }
  EXPECT_FALSE(claims->Claimed(kSudoOptionRelation, "ops", "!authenticate")) << "refused";
  {
    ClaimForAdd claim(claims, kSudoOptionRelation, "ops", {"!authenticate"});
    // A refusal alone would withdraw the claim; the second argument is what keeps it.
    claim.Settle(Status::FromError(Error{.Code = kDuplicateEntryCode, .Name = "DuplicateEntry"}), true);
  }
  EXPECT_TRUE(claims->Claimed(kSudoOptionRelation, "ops", "!authenticate")) << "already held counts as present";
  ClaimForAdd unclaimed(nullptr, kSudoOptionRelation, "ops", {"x"});  // no claims: nothing happens
}

// Two spellings FreeIPA takes as one record claim as one.
TEST(ValueClaims, DnsRecordKeysCompareAsFreeIpaDoes) {
  EXPECT_EQ(DnsRecordClaimParent("example.test.", "www"), DnsRecordClaimParent("Example.Test", "WWW.example.test."));
  EXPECT_EQ(DnsRecordClaimParent("example.test", "@"), DnsRecordClaimParent("example.test.", "example.test."));
  EXPECT_NE(DnsRecordClaimParent("example.test.", "www"), DnsRecordClaimParent("example.test.", "mail"));
  EXPECT_NE(DnsRecordClaimParent("example.test.", "www"), DnsRecordClaimParent("other.test.", "www"));
  EXPECT_EQ(DnsRecordClaimKey("AAAA", "2001:DB8::1"), DnsRecordClaimKey("AAAA", "2001:db8:0::1"));
  // The leading zero makes 010 octal, so both preferences are 8.
  EXPECT_EQ(DnsRecordClaimKey("MX", "010 Mail.Example.Test."), DnsRecordClaimKey("MX", "8 mail.example.test."));
  EXPECT_NE(DnsRecordClaimKey("TXT", "Hello"), DnsRecordClaimKey("TXT", "hello"));
  // An IPv4 text is no AAAA address and stays as written, which leaves the type prefix to tell the
  // two keys apart.
  EXPECT_NE(DnsRecordClaimKey("A", "192.0.2.1"), DnsRecordClaimKey("AAAA", "192.0.2.1"));
}

TEST(ValueClaims, UnclaimedExpressionsLeaveOutOthersClaims) {
  MemberClaims claims;
  const std::string rule = AutomemberClaimParent("hostgroup", "webservers");
  // One claim is made, for "^web" on fqdn in the inclusive list. The checks below change one part
  // at a time: another expression, another list or another key is not covered by it.
  claims.Claim(kAutomemberConditionRelation, rule, {AutomemberClaimKey("automemberinclusiveregex", "fqdn", "^web")});
  using Texts = std::vector<std::string>;
  EXPECT_EQ(UnclaimedExpressions(claims, rule, "fqdn", "automemberinclusiveregex", Texts{"^web", "^www"}),
            Texts{"^www"});
  // Nothing is left to send, which must read as no value and not as an empty list.
  EXPECT_EQ(UnclaimedExpressions(claims, rule, "fqdn", "automemberinclusiveregex", Texts{"^web"}), std::nullopt);
  EXPECT_EQ(UnclaimedExpressions(claims, rule, "fqdn", "automemberexclusiveregex", Texts{"^web"}), Texts{"^web"});
  EXPECT_EQ(UnclaimedExpressions(claims, rule, "cn", "automemberinclusiveregex", Texts{"^web"}), Texts{"^web"});
}

}  // namespace
}  // namespace freeipa
