// A planned change reaches the server, or the apply fails. After an apply
// run, every update Terraform applied without an error whose plan changed
// an attribute must have made, while its call ran, at least one request
// that changed something on the server: a write that FreeIPA answered
// without an error (an EmptyModlist is no change) and, for a member
// command, with at least one member completed.
//
// The calls' times come from the host harness's RPC log, the requests' from
// the simulator's log. Under parallelism another resource's write may fall
// within a call and hide a no-op there; the check never blames a call
// wrongly for that.
//
// Exempt: the attributes in the allowance list the caller gives, each for
// the changes it names and with its reason. No apply is exempt as a whole.
#pragma once

#include <string>
#include <vector>

#include "freeipa/json.h"

namespace testkit {

// An attribute whose planned change truthfully sends nothing.
struct NoOpAllowance {
  enum class When {
    kAlways,    // any change
    kToNull,     // a value left out of the configuration, or emptied to []
    kTurnedOff,  // a flag left out of the configuration or set false
    kFromNull,  // a value configured where the state had none
    kRespelled,  // the same name in case and final dot (as FreeIPA compares it)
    kSameHosts,  // host names (one, or a list) naming the same hosts: respelled, or short for one held
    // A member list whose every added member another resource of the same
    // type and parent drops in the same apply, and every dropped member
    // another adds (a swap, a split, a replacement): the member stays on
    // the parent.
    kHandedOver,
    // A member list whose unknown names FreeIPA keeps in one attribute with
    // the list `shared_with` (a sudo rule's users and groups): every member
    // it adds a resource of the same type and parent (this one included)
    // drops from that list in the same apply, and every one it drops one
    // adds there or this resource's planned list keeps. The name stays on
    // the parent.
    kHandedBetweenLists,
    // A DNS name written relative to the planned "zone_name" or absolute,
    // in any case: the same name.
    kSameDnsName,
    // From the zone's name as FreeIPA computed it (the planned
    // "computed_zone_name", or "id" where there is none, unchanged) to a
    // form FreeIPA reads as that name (a network for a reverse zone).
    kFromComputedName,
    kNoText,  // null to "" or back: FreeIPA stores no empty text
    // An SOA mailbox as an address ("first.last@example.test") and as the
    // name FreeIPA stores for it ("first\.last.example.test."): one mailbox.
    kSameMailbox,
  };
  std::string provider;   // the provider address's namespace ("orlenbay"); empty for any
  std::string type;       // the resource type
  std::string attribute;  // a top-level attribute
  When when;
  std::string reason;  // why no request carries it
  std::string shared_with{};  // kHandedBetweenLists: the other list
};

// One line per update whose planned change no request carried out, naming
// the resource, the attributes and the requests made during its call.
// `rpc_log` is the harness's RPC log of one run (JSON lines), `sim_log` the
// simulator's log (GET /_sim/log) taken after it.
std::vector<std::string> UnappliedChanges(const std::string& rpc_log, const freeipa::Json& sim_log,
                                          const std::vector<NoOpAllowance>& allowed);

}  // namespace testkit
