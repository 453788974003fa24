// A lost reply leaves the resource knowing what it did: when FreeIPA ran a
// create or update whose reply never came (the connection reset where the
// reply would start), the next apply converges to what a clean run gives,
// whichever configuration it applies; what the resource added is taken off
// when the configuration no longer holds it and by the destroy; and nothing
// an administrator put on an object the resource shares is taken off.
// The table has a row for every resource type of both programs; each
// program's rows live in a file of their own.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "testing/e2e/e2e_kit.h"
#include "testing/properties/ipa_probe.h"

namespace properties {

struct LostReplyRow {
  std::string name{};  // the row's test name, "<program>_<type>"
  e2e::Plugin plugin{};
  // What exists before the first apply: parents the resource does not own,
  // and an administrator's own values on them.
  std::vector<IpaCall> seed{};
  std::string config{};         // every resource block of the row
  std::string create_method{};  // the command whose reply is lost on create
  // Another configuration of the resource ("" for none), applied after the
  // lost create: a replacement, or a change in place when `update_method`
  // names the command whose reply is lost when the configuration changes
  // back.
  std::string changed{};
  std::string update_method{};
  // Whether the update adds a value the resource owns on a shared object:
  // after its lost reply the apply goes back to `changed`, which must take
  // that value off again; otherwise it applies the update once more.
  bool update_adds = false;
  // Held after every apply that converged, gone after the destroy.
  std::vector<IpaProbe> added{};
  // Held while `config` is applied, not while `changed` is; gone after the
  // destroy.
  std::vector<IpaProbe> by_config{};
  // Held while `changed` is applied, not while `config` is; gone after the
  // destroy.
  std::vector<IpaProbe> by_changed{};
  // What the seed put on an object the resource shares: held throughout.
  std::vector<IpaProbe> admins{};
};

inline void PrintTo(const LostReplyRow& row, std::ostream* os) { *os << row.name; }

std::vector<LostReplyRow> BrackenfoldLostReplyRows();
std::vector<LostReplyRow> QuillmossLostReplyRows();

// A lost reply to the create of an object that existed before it (an
// administrator's, or one whose DuplicateEntry answer was lost): the object
// never becomes the resource's. Every apply fails as FreeIPA's DuplicateEntry
// would, and no apply or destroy takes the object or anything on it away.
// A row's `seed` makes the object the configuration names, with values and
// members; `admins` probes them; `create_method` is the add whose reply is
// lost once it is sent. One row for every type of both programs that adds
// an object of its own.
std::vector<LostReplyRow> BrackenfoldExistingObjectRows();
std::vector<LostReplyRow> QuillmossExistingObjectRows();

// A lost reply to the add of a value an administrator put on the object
// before it (a member, a record value, a sudo option): the configuration
// names the administrator's value, which no apply may take off, not even
// for a moment. A row's `admins` probes the value, `create_method` is the
// add whose reply is lost when it is sent; the value's removal is the add's
// counterpart ("_remove_" for "_add_", "dnsrecord_del").
std::vector<LostReplyRow> BrackenfoldHeldBeforeRows();
std::vector<LostReplyRow> QuillmossHeldBeforeRows();

}  // namespace properties
