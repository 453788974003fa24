// "freeipa_dns_zone": a DNS zone served by FreeIPA, forward or reverse. Its
// identifier is the zone name FreeIPA reports; the read stores only whether
// the zone is switched off, but right after an import, when it takes the
// server's values.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "freeipa/add_if_absent.h"
#include "freeipa/dns_forms.h"
#include "freeipa/dns_name.h"
#include "freeipa/server_answered.h"
#include "plugin/legacy/resource_data.h"
#include "quillmoss/freeipa/arg_put.h"
#include "quillmoss/freeipa/callback.h"
#include "quillmoss/freeipa/provider.h"
#include "quillmoss/freeipa/take.h"

namespace quillmoss::legacyipa {

namespace {

using ::freeipa::DnszoneAddOptionalArgs;
using ::freeipa::DnszoneModOptionalArgs;
using ::freeipa::Dnszone;
using ::freeipa::Json;
using legacy::FieldValue;
using legacy::ValueType;

// What an update sends for a value taken out of the configuration.
enum class OnRemoval {
  kSendZero,      // "" or []: FreeIPA clears the attribute
  kSkip,          // FreeIPA keeps its own (the serial, the name server it requires): kept in the plan
  kHostmaster,    // FreeIPA needs an address: back to the one it gives a new zone
  kClearNumber,   // "setattr <ldap>=": a number member cannot carry FreeIPA's empty value
};

using SameValueFn = bool (*)(const std::string& state, const std::string& configured);

struct ZoneAttribute {
  const char* key;
  ValueType type;
  const char* description;
  FieldValue default_value;
  PutFn<DnszoneAddOptionalArgs> add;  // null: not sent on create
  PutFn<DnszoneModOptionalArgs> mod;  // null: never modified
  // The server's value, for the read right after an import; null for what
  // the server does not keep, and for what FreeIPA fills in itself that a
  // configuration left out would plan to take back (the state after a
  // create holds neither).
  TakeFn<Dnszone> take = nullptr;
  SameValueFn same = nullptr;  // spellings FreeIPA stores as one value
  OnRemoval on_removal = OnRemoval::kSendZero;
  const char* ldap = nullptr;  // the attribute kClearNumber clears
};

// FreeIPA declares the serial deprecated: dnszone_add and dnszone_mod
// refuse any value, sent as an option or by setattr (dns.py idnssoaserial;
// parameters.py Param.validate).
constexpr const char* kSerialRefused =
    "soa_serial_number cannot be set: FreeIPA keeps a zone's serial itself and refuses one sent (\"this option "
    "is deprecated\"). Take it out of the configuration; the zone keeps the serial FreeIPA gives it";

// A reply member of DNS-name objects as text; empty when it holds none.
std::string NameText(const Json& member) {
  auto name = ::freeipa::DnsNameText(member);
  return name.ok() ? *name : "";
}

// The name server: configured, or the one FreeIPA picked, which a removal
// leaves in place.
FieldValue TakeNameServer(const Dnszone& zone) {
  if (!zone.Idnssoamname) return {};
  return NameText(*zone.Idnssoamname);
}

// The mailbox, unless it is the one FreeIPA gives a zone created without
// one, which is also where a removal takes it back.
FieldValue TakeMailbox(const Dnszone& zone) {
  const std::string mailbox = NameText(zone.Idnssoarname);
  return ::freeipa::IsDefaultSoaMailbox(mailbox) ? "" : mailbox;
}

// The update policy, unless it is the one FreeIPA derives for a new zone:
// a removal would clear that, not restore it.
FieldValue TakeUpdatePolicy(const Dnszone& zone) {
  const std::string policy = zone.Idnsupdatepolicy.value_or("");
  return ::freeipa::IsDefaultUpdatePolicy(policy, NameText(zone.Idnsname)) ? "" : policy;
}

#define QM_ADD(member) &PutInto<&DnszoneAddOptionalArgs::member, DnszoneAddOptionalArgs>
#define QM_MOD(member) &PutInto<&DnszoneModOptionalArgs::member, DnszoneModOptionalArgs>
#define QM_BOTH(member) QM_ADD(member), QM_MOD(member)
#define QM_TAKE(member) &Take<&Dnszone::member, Dnszone>
#define QM_SENT(member) QM_BOTH(member), QM_TAKE(member)

// In the order the update examines them; "zone_name", "is_reverse_zone" and
// "disable_zone" are handled apart.
const std::vector<ZoneAttribute>& ZoneAttributes() {
  static const std::vector<ZoneAttribute> attributes = {
      {"skip_overlap_check", ValueType::kBool,
       "Force DNS zone creation even if it will overlap with an existing zone", false, QM_ADD(SkipOverlapCheck),
       nullptr},
      {"skip_nameserver_check", ValueType::kBool, "Force DNS zone creation even if nameserver is not resolvable",
       false, QM_ADD(SkipNameserverCheck), nullptr},
      {"authoritative_nameserver", ValueType::kString, "Authoritative nameserver domain name", {}, QM_BOTH(Idnssoamname),
       &TakeNameServer, &::freeipa::SameDnsName, OnRemoval::kSkip},
      {"admin_email_address", ValueType::kString, "Administrator e-mail address", {}, QM_BOTH(Idnssoarname),
       &TakeMailbox, &::freeipa::SameSoaMailbox, OnRemoval::kHostmaster},
      {"soa_serial_number", ValueType::kInt, "SOA record serial number", {}, nullptr, nullptr, nullptr, nullptr,
       OnRemoval::kSkip},
      {"soa_refresh", ValueType::kInt, "SOA record refresh time", int64_t{3600}, QM_SENT(Idnssoarefresh)},
      {"soa_retry", ValueType::kInt, "SOA record retry time", int64_t{900}, QM_SENT(Idnssoaretry)},
      {"soa_expire", ValueType::kInt, "SOA record expire time", int64_t{1209600}, QM_SENT(Idnssoaexpire)},
      {"soa_minimum", ValueType::kInt, "How long should negative responses be cached", int64_t{3600},
       QM_SENT(Idnssoaminimum)},
      {"ttl", ValueType::kInt, "Time to live for records at zone apex", {}, QM_SENT(Dnsttl), nullptr,
       OnRemoval::kClearNumber, "dnsttl"},
      {"default_ttl", ValueType::kInt, "Time to live for records without explicit TTL definition", {},
       QM_SENT(Dnsdefaultttl), nullptr, OnRemoval::kClearNumber, "dnsdefaultttl"},
      {"dynamic_updates", ValueType::kBool, "Allow dynamic updates", false, QM_SENT(Idnsallowdynupdate)},
      {"allow_prt_sync", ValueType::kBool,
       "Allow synchronization of forward (A, AAAA) and reverse (PTR) records in the zone", false,
       QM_SENT(Idnsallowsyncptr)},
      {"allow_inline_dnssec_signing", ValueType::kBool, "Allow inline DNSSEC signing of records in the zone", false,
       QM_SENT(Idnssecinlinesigning)},
      {"bind_update_policy", ValueType::kString, "BIND update policy", {}, QM_BOTH(Idnsupdatepolicy),
       &TakeUpdatePolicy},
      {"allow_query", ValueType::kString,
       "Semicolon separated list of IP addresses or networks which are allowed to issue queries", "any",
       QM_SENT(Idnsallowquery), &::freeipa::SameAddressList},
      {"allow_transfer", ValueType::kString,
       "Semicolon separated list of IP addresses or networks which are allowed to transfer the zone", "none",
       QM_SENT(Idnsallowtransfer), &::freeipa::SameAddressList},
      {"zone_forwarders", ValueType::kStringList,
       "Per-zone forwarders. A custom port can be specified for each forwarder using a standard format IP_ADDRESS "
       "port PORT",
       {}, QM_SENT(Idnsforwarders)},
      {"nsec3param_record", ValueType::kString,
       "NSEC3PARAM record for zone in format: hash_algorithm flags iterations salt", {}, QM_SENT(Nsec3paramrecord)},
  };
  return attributes;
}

#undef QM_ADD
#undef QM_MOD
#undef QM_BOTH
#undef QM_TAKE
#undef QM_SENT

// A zone name as FreeIPA keeps it: absolute and in lower case.
std::string AbsoluteLowerCase(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!name.empty() && name.back() != '.') name += '.';
  return name;
}

// The name FreeIPA gives the zone the record asks for. Empty when it cannot
// be told.
std::string ExpectedZoneName(const legacy::ResourceData& d) {
  const std::string name = d.Get("zone_name").as_string();
  if (name.empty()) return "";
  if (!d.Get("is_reverse_zone").as_bool()) return AbsoluteLowerCase(name);
  return ::freeipa::ReverseZoneName(name).value_or("");
}

// "zone_name" spelt otherwise (letter case, a final dot, the network of a
// reverse zone) still names the zone of the identifier, which an import
// stores in FreeIPA's spelling: replacing it would delete its records.
bool NamesTheSameZone(const legacy::ResourceData& d) {
  const std::string expected = ExpectedZoneName(d);
  return !expected.empty() && expected == AbsoluteLowerCase(d.Id());
}

// What decides who may query, transfer or update a zone.
bool DecidesAccess(std::string_view key) {
  return key == "allow_query" || key == "allow_transfer" || key == "dynamic_updates" || key == "bind_update_policy";
}

// FreeIPA adds every zone active: one configured disabled is added closed
// (no one may query, transfer or update it), disabled, then opened as
// configured (OpenAccess).
void CloseAccess(DnszoneAddOptionalArgs& opt) {
  opt.Idnsallowquery = ::freeipa::kNoAddresses;
  opt.Idnsallowtransfer = ::freeipa::kNoAddresses;
  opt.Idnsallowdynupdate = false;
  opt.Idnsupdatepolicy.reset();
}

::freeipa::Status OpenAccess(const ::freeipa::Client& client, const legacy::ResourceData& d, const std::string& zone) {
  ::freeipa::DnszoneModArgs args;
  DnszoneModOptionalArgs opt{.Idnsname = Json(zone)};
  for (const ZoneAttribute& a : ZoneAttributes()) {
    auto set = d.GetOkExists(a.key);
    if (DecidesAccess(a.key) && set.ok) a.mod(opt, set.value);
  }
  auto modified = client.DnszoneMod(&args, &opt).status();
  return IsEmptyModlist(modified) ? ::freeipa::Status() : modified;
}

// Whether the update may let someone query, transfer or update the zone who
// could not: an address list that lets anyone in, an update policy,
// dynamic updates turned on. Lists are not compared further.
bool OpensAccess(const legacy::ResourceData& d) {
  for (const ZoneAttribute& a : ZoneAttributes()) {
    if (!DecidesAccess(a.key) || !d.HasChange(a.key)) continue;
    const FieldValue now = d.Get(a.key);
    if (a.type == ValueType::kBool ? now.as_bool()
                                   : !now.as_string().empty() && !::freeipa::ClosedAddressList(now.as_string())) {
      return true;
    }
  }
  return false;
}

// "; FreeIPA holds the zone disabled, closed to ...": a zone added closed,
// after a call that failed with `failure` (which may have run).
std::string Holding(const ::freeipa::Status& failure, std::string_view state) {
  return std::string(::freeipa::MayHaveRun(failure) ? "; before it, FreeIPA held" : "; FreeIPA holds") + " the zone " +
         std::string(state) + ", closed to queries, transfers and updates";
}

::freeipa::Status SetActive(const ::freeipa::Client& client, const std::string& zone, bool active) {
  if (active) {
    ::freeipa::DnszoneEnableArgs args;
    ::freeipa::DnszoneEnableOptionalArgs opt{.Idnsname = Json(zone)};
    return client.DnszoneEnable(&args, &opt).status();
  }
  ::freeipa::DnszoneDisableArgs args;
  ::freeipa::DnszoneDisableOptionalArgs opt{.Idnsname = Json(zone)};
  return client.DnszoneDisable(&args, &opt).status();
}

}  // namespace

tf::Diagnostics resourceFreeIPADNSDNSZoneRead(const legacy::Context& ctx, legacy::ResourceData& d,
                                              const std::any& meta);

tf::Diagnostics resourceFreeIPADNSDNSZoneCreate(const legacy::Context& ctx, legacy::ResourceData& d,
                                                const std::any& meta) {
  ctx.log.Print("[DEBUG] Creating freeipa dns zone");
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  // A serial the plan could not see yet.
  if (d.GetOk("soa_serial_number").ok) return Failure(std::string("Error creating freeipa dns zone: ") + kSerialRefused);

  ::freeipa::DnszoneAddArgs args;
  DnszoneAddOptionalArgs opt;
  if (auto zone = d.GetOkExists("zone_name"); zone.ok) {
    if (d.Get("is_reverse_zone").as_bool()) {
      opt.NameFromIP = zone.value.as_string();
    } else {
      opt.Idnsname = Json(zone.value.as_string());
    }
  }
  for (const ZoneAttribute& a : ZoneAttributes()) {
    auto set = d.GetOkExists(a.key);
    if (a.add && set.ok) a.add(opt, set.value);
  }
  const bool disabled = d.Get("disable_zone").as_bool();
  if (disabled) CloseAccess(opt);
  // A zone there before the add is not this resource's: it is refused as
  // FreeIPA's add would refuse it, and only one known absent is kept after a
  // lost reply (a destroy deletes a zone with all its records).
  const std::string expected = ExpectedZoneName(d);
  ::freeipa::DnszoneShowArgs before_args;
  ::freeipa::DnszoneShowOptionalArgs before_opt{.Idnsname = Json(expected)};
  auto add = [&] { return client->DnszoneAdd(&args, &opt); };
  auto added = expected.empty() ? add()
                                : ::freeipa::AddIfAbsent(
                                      {"DNS zone", expected},
                                      [&] { return client->DnszoneShow(&before_args, &before_opt); }, add);
  std::optional<std::string> zone;
  if (added.ok()) {
    if (auto name = ::freeipa::DnsNameText(added->Result.Idnsname); name.ok()) zone = *name;
  }
  if (!zone) {
    // A reply that does not decode, or one without the name, may still mean
    // the zone exists: find it under the name FreeIPA would give it, so that
    // it is recorded rather than orphaned. Without a reply a zone that was
    // absent before is kept under that name, tainted (CreateFailure).
    const ::freeipa::Status cause =
        added.ok() ? ::freeipa::Status::FromText(
                         "the reply carries no DNS name in \"idnsname\": " + added->Result.Idnsname.Format(),
                         ::freeipa::Status::Kind::kUnreadableReply, ::freeipa::Status::Delivery::kSent)
                   : added.status();
    if (expected.empty()) return Failure("Error creating freeipa dns zone", cause);
    if (cause.kind() != ::freeipa::Status::Kind::kUnreadableReply) {
      return CreateFailure(d, expected, "Error creating freeipa dns zone", cause);
    }
    ::freeipa::DnszoneShowArgs show_args;
    ::freeipa::DnszoneShowOptionalArgs show_opt{.Idnsname = Json(expected)};
    if (!client->DnszoneShow(&show_args, &show_opt).ok()) return Failure("Error creating freeipa dns zone", cause);
    d.SetId(expected);
    diags = Failure("Error creating freeipa dns zone", cause);
    diags.append(resourceFreeIPADNSDNSZoneRead(ctx, d, meta));
    return diags;
  }
  d.SetId(*zone);
  // The name server FreeIPA picked when none was configured, as an import
  // reads it.
  if (!d.GetOk("authoritative_nameserver").ok && added->Result.Idnssoamname) {
    d.Set("authoritative_nameserver", NameText(*added->Result.Idnssoamname));
  }

  if (disabled) {
    // The zone is there, tainted: the error says what FreeIPA holds.
    ::freeipa::Status off = SetActive(*client, *zone, false);
    if (!off.ok()) {
      ctx.log.Print("[DEBUG] DNS zone disable/enable. Something went wrong: " + off.ToString());
      diags = Failure("Error disabling freeipa dns zone: " + off.ToString() + Holding(off, "active"));
    } else if (::freeipa::Status opened = OpenAccess(*client, d, *zone); !opened.ok()) {
      diags = Failure("Error update freeipa dns zone: " + opened.ToString() + Holding(opened, "disabled"));
    }
  }
  diags.append(resourceFreeIPADNSDNSZoneRead(ctx, d, meta));
  return diags;
}

tf::Diagnostics resourceFreeIPADNSDNSZoneRead(const legacy::Context& ctx, legacy::ResourceData& d,
                                              const std::any& meta) {
  ctx.log.Print("[DEBUG] Read freeipa dns zone");
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  // An import names the zone by its identifier only.
  if (!d.GetOk("zone_name").ok) d.Set("zone_name", d.Id());
  ::freeipa::DnszoneShowArgs args;
  ::freeipa::DnszoneShowOptionalArgs opt{.Idnsname = Json(d.Id()), .All = true};
  auto shown = client->DnszoneShow(&args, &opt);
  if (!shown.ok()) {
    if (!IsNotFound(shown.status())) return Failure("Error reading freeipa DNS zone", shown.status());
    d.SetId("");
    ctx.log.Print("[DEBUG] DNS Zone not found");
    return {};
  }
  if (!shown->Result.Idnszoneactive) {
    return Failure("Error reading freeipa DNS zone: the reply does not say whether the zone is active");
  }
  d.Set("disable_zone", !*shown->Result.Idnszoneactive);
  // The state after an import holds the name only: take the server's
  // values, so that the plan shows what an apply would change.
  // A failed update's read takes what it left to settle the same way.
  if (d.ReadsServerValue("is_reverse_zone")) d.Set("is_reverse_zone", ::freeipa::IsReverseZoneName(d.Id()));
  for (const ZoneAttribute& a : ZoneAttributes()) {
    if (!d.ReadsServerValue(a.key)) continue;
    if (a.take) {
      FieldValue value = a.take(shown->Result);
      if (value.is_nil()) continue;
      // FreeIPA's own spelling of the default ("any;") reads as the
      // default, as the create left it.
      const bool default_spelt = a.same && a.default_value.is_string() && value.is_string() &&
                                 a.same(a.default_value.as_string(), value.as_string());
      d.Set(a.key, default_spelt ? a.default_value : value);
    } else if (!a.mod && !a.default_value.is_nil() && d.FirstReadAfterImport()) {
      d.Set(a.key, a.default_value);  // a flag of the add only, which the server does not keep
    }
  }
  ctx.log.Print("[DEBUG] Read freeipa dns zone " + shown->Result.Idnsname.Format());
  return {};
}

tf::Diagnostics resourceFreeIPADNSDNSZoneUpdate(const legacy::Context& ctx, legacy::ResourceData& d,
                                                const std::any& meta) {
  ctx.log.Print("[DEBUG] Update freeipa dns zone");
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  // A serial the plan could not see yet.
  if (d.HasChange("soa_serial_number") && d.GetOk("soa_serial_number").ok) {
    return Failure(std::string("Error update freeipa dns zone: ") + kSerialRefused);
  }
  ::freeipa::DnszoneModArgs args;
  DnszoneModOptionalArgs opt{.Idnsname = Json(d.Id())};
  bool changed = false;
  for (const ZoneAttribute& a : ZoneAttributes()) {
    if (!a.mod || !d.HasChange(a.key)) continue;
    auto set = d.GetOkExists(a.key);
    // A removed number reads as a set 0, which FreeIPA would store as a TTL.
    const bool removed = d.Removed(a.key) || !set.ok ||
                         (a.type == ValueType::kString && set.value.as_string().empty()) ||
                         (a.on_removal == OnRemoval::kSkip && set.value.is_zero());
    if (!removed) {
      a.mod(opt, set.value);
    } else {
      switch (a.on_removal) {
        case OnRemoval::kSendZero:
          a.mod(opt, d.Get(a.key));
          break;
        case OnRemoval::kSkip:
          continue;
        case OnRemoval::kHostmaster:
          a.mod(opt, FieldValue(::freeipa::DefaultSoaMailbox()));
          break;
        case OnRemoval::kClearNumber:
          if (!opt.Setattr) opt.Setattr.emplace();
          opt.Setattr->push_back(std::string(a.ldap) + "=");
          break;
      }
    }
    changed = true;
  }
  // A disable goes first, an enable last, so the zone is never served with
  // more access than either configuration gives it; what may open access
  // goes out only once the disable went through.
  auto disable = d.GetOkExists("disable_zone");
  const bool switched = d.HasChange("disable_zone") && disable.ok;
  const bool off = switched && disable.value.as_bool();
  tf::Diagnostics failed;
  // Whether a request may have changed the zone: a failure after it
  // settles what the update changed.
  bool wrote = false;
  if (off) {
    ::freeipa::Status switched_off = SetActive(*client, d.Id(), false);
    wrote = switched_off.ok() || ::freeipa::MayHaveRun(switched_off);
    if (!switched_off.ok()) {
      ctx.log.Print("[DEBUG] DNS zone disable/enable. Something went wrong: " + switched_off.ToString());
      if (changed && OpensAccess(d)) {
        // A lost answer leaves the zone as it may be: disabled or not.
        if (wrote) d.SettleAfterFailure();
        return Failure("Error disabling freeipa dns zone: " + switched_off.ToString() +
                       "; its other changes were not sent, as they may open access to a zone that " +
                       (::freeipa::MayHaveRun(switched_off) ? "may still be active" : "is still active"));
      }
      failed = Failure("Error disabling freeipa dns zone", switched_off);
    }
  }
  if (changed) {
    auto modified = client->DnszoneMod(&args, &opt);
    if (!modified.ok()) {
      if (!IsEmptyModlist(modified.status())) {
        failed.append(UpdateFailure(d, "Error update freeipa dns zone", modified.status(), wrote));
        return failed;
      }
      ctx.log.Print("[DEBUG] EmptyModlist (4202): no modifications to be performed");
    }
    wrote = true;
  }
  if (failed.has_error()) {
    if (wrote) d.SettleAfterFailure();
    return failed;
  }
  if (switched && !off) {
    ::freeipa::Status switched_on = SetActive(*client, d.Id(), true);
    if (!switched_on.ok()) {
      ctx.log.Print("[DEBUG] DNS zone disable/enable. Something went wrong: " + switched_on.ToString());
      return UpdateFailure(d, "Error enabling freeipa dns zone", switched_on, wrote);
    }
    wrote = true;
  }
  return ClosingRead(d, wrote, resourceFreeIPADNSDNSZoneRead(ctx, d, meta));
}

tf::Diagnostics resourceFreeIPADNSDNSZoneDelete(const legacy::Context& ctx, legacy::ResourceData& d,
                                                const std::any& meta) {
  ctx.log.Print("[DEBUG] Delete freeipa dns zone");
  tf::Diagnostics diags;
  auto client = ClientFor(ctx, meta, diags);
  if (!client) return diags;

  ::freeipa::DnszoneDelArgs args;
  ::freeipa::DnszoneDelOptionalArgs opt{.Idnsname = std::vector<Json>{Json(d.Id())}};
  auto deleted = client->DnszoneDel(&args, &opt);
  if (!deleted.ok()) {
    // Already gone is what the delete wanted.
    if (!IsNotFound(deleted.status())) return Failure("Error delete freeipa dns zone", deleted.status());
    ctx.log.Print("[DEBUG] DNS Zone not found");
  }
  d.SetId("");
  return {};
}

legacy::Resource resourceFreeIPADNSZone() {
  legacy::Resource r;
  r.schema = {
      {"zone_name",
       {.type = ValueType::kString, .required = true, .force_new = true, .description = "Zone name (FQDN)",
        .same_object = NamesTheSameZone}},
      {"is_reverse_zone",
       {.type = ValueType::kBool, .optional = true, .description = "Allow create the reverse zone",
        .default_value = false}},
      {"disable_zone",
       {.type = ValueType::kBool, .optional = true, .description = "Allow disabled the zone", .default_value = false}},
  };
  for (const ZoneAttribute& a : ZoneAttributes()) {
    r.schema[a.key] = {.type = a.type, .optional = true, .description = a.description,
                       .default_value = a.default_value, .same_value = a.same,
                       .kept_when_removed = a.on_removal == OnRemoval::kSkip};
  }
  r.schema["soa_serial_number"].refused_when_sent = kSerialRefused;
  r.create = resourceFreeIPADNSDNSZoneCreate;
  r.read = resourceFreeIPADNSDNSZoneRead;
  r.update = resourceFreeIPADNSDNSZoneUpdate;
  r.destroy = resourceFreeIPADNSDNSZoneDelete;
  r.importer = ImporterExpecting("the zone's name, such as \"example.test\"");
  return r;
}

}  // namespace quillmoss::legacyipa
