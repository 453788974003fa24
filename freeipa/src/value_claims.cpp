/*
 * Holds claims on values while they are being added to a parent object, and builds the keys that
 * DNS record claims are filed under. ClaimForAdd claims its keys as pending when constructed;
 * Settle, Shown or Keep then tells it how the add went, and its destructor withdraws what was
 * neither kept nor seen held. Whoever claims a DNS record and whoever asks about it must build the
 * strings with the same functions, or the two will not meet.
 */
#include "freeipa/value_claims.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "freeipa/dns_forms.h"
#include "freeipa/dns_record_value.h"

namespace freeipa {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string WithoutFinalDot(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

// An address in one spelling for each address ("::1" and "0::1" alike).
std::string AddressKey(int family, const std::string& address) {
  unsigned char bytes[16];
  char text[INET6_ADDRSTRLEN];
  if (inet_pton(family, address.c_str(), bytes) != 1 || inet_ntop(family, bytes, text, sizeof text) == nullptr) {
    return address;
  }
  return text;
}

}  // namespace

ClaimForAdd::ClaimForAdd(std::shared_ptr<MemberClaims> claims, std::string relation, std::string parent,
                         std::vector<std::string> keys)
    : claims_(std::move(claims)), relation_(std::move(relation)), parent_(std::move(parent)), keys_(std::move(keys)) {
  if (claims_) claims_->ClaimPending(relation_, parent_, keys_);
}

// Keys last seen held stay claimed, and those Bound withdrew are not withdrawn twice. With keys a,
// b and c, of which a and b were shown and Bound then dropped b, only c is unclaimed here.
ClaimForAdd::~ClaimForAdd() {
  if (!claims_ || kept_) return;
  std::vector<std::string> withdrawn;
  for (const auto& key : keys_) {
    const bool held = std::find(held_.begin(), held_.end(), key) != held_.end();
    const bool gone = std::find(withdrawn_.begin(), withdrawn_.end(), key) != withdrawn_.end();
    if (!held && !gone) withdrawn.push_back(key);
  }
  claims_->Unclaim(relation_, parent_, withdrawn);
}

// Asks about each key on its own and narrows held_ to those answered true; the rest are remembered
// for the destructor.
std::vector<std::string> ClaimForAdd::Bound() {
  if (!claims_) return held_;
  std::vector<std::string> out;
  for (const auto& key : held_) {
    if (claims_->WithdrawUnlessRelied(relation_, parent_, {key})) {
      out.push_back(key);
    } else {
      withdrawn_.push_back(key);
    }
  }
  held_ = out;
  return out;
}

// Confirm runs once, at the first call of Shown or Keep, and covers all the keys, not just the
// held ones. A later call only replaces held_.
void ClaimForAdd::Shown(const std::vector<std::string>& held) {
  if (!shown_ && claims_) claims_->Confirm(relation_, parent_, keys_);
  shown_ = true;
  held_ = held;
}

void ClaimForAdd::Keep() {
  if (!shown_ && claims_) claims_->Confirm(relation_, parent_, keys_);
  shown_ = true;
  kept_ = true;
}

// Otherwise nothing is confirmed here, and the destructor withdraws the claim.
void ClaimForAdd::Settle(const Status& add, bool already_held) {
  if (already_held || AddMayHaveRun(add)) Keep();
}

ClaimOn ClaimOf(const MemberClaims* claims, std::string_view relation, std::string_view parent,
                std::string_view key) {
  if (claims == nullptr || !claims->Claimed(relation, parent, key)) return ClaimOn::kNone;
  return claims->Stranded(relation, parent, key) ? ClaimOn::kStranded : ClaimOn::kStands;
}

// Claims are looked up by key_of(v), but the values come back as the caller spelled them.
std::vector<std::string> StrandedAmong(const MemberClaims* claims, std::string_view relation, std::string_view parent,
                                       const std::vector<std::string>& values,
                                       const std::function<std::string(const std::string&)>& key_of) {
  std::vector<std::string> out;
  for (const auto& v : values) {
    if (ClaimOf(claims, relation, parent, key_of(v)) == ClaimOn::kStranded) out.push_back(v);
  }
  return out;
}

std::string DnsRecordClaimParent(const std::string& zone, const std::string& name) {
  const auto reverse = ReverseZoneName(zone);
  const std::string zone_key = Lower(WithoutFinalDot(reverse ? *reverse : zone));
  std::string name_key = Lower(name);
  if (name_key.ends_with('.')) {
    const std::string absolute = WithoutFinalDot(name_key);
    if (absolute == zone_key) {
      name_key = "@";
    } else if (absolute.ends_with("." + zone_key)) {
      name_key = absolute.substr(0, absolute.size() - zone_key.size() - 1);
    }
  }
  return zone_key + "/" + name_key;
}

// The type prefix keeps equal texts of different types apart. TXT values keep their case, since it
// is part of the data.
std::string DnsRecordClaimKey(const std::string& type, const std::string& value) {
  if (type == "A") return type + ":" + AddressKey(AF_INET, value);
  if (type == "AAAA") return type + ":" + AddressKey(AF_INET6, value);
  if (type == "TXT") return type + ":" + value;
  return type + ":" + Lower(NormalizedRecordValue(type, value));
}

std::optional<std::vector<std::string>> UnclaimedExpressions(const MemberClaims& claims, const std::string& parent,
                                                             const std::string& key, const std::string& attribute,
                                                             std::optional<std::vector<std::string>> regexes) {
  if (!regexes) return regexes;
  std::erase_if(*regexes, [&](const std::string& regex) {
    return claims.Claimed(kAutomemberConditionRelation, parent, AutomemberClaimKey(attribute, key, regex));
  });
  // When every expression is claimed the result is nullopt, not an empty list.
  if (regexes->empty()) regexes.reset();
  return regexes;
}

}  // namespace freeipa
