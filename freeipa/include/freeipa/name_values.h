// What a configured member name stands for on a parent, decided in one
// place for every path of both programs (a diff, an add, a removal, a claim,
// a read, an import). FreeIPA stores a name as the member it finds, and a
// parent that keeps the names it cannot find (a sudo rule) stores the rest
// as external values, lower-cased. So a name stands for:
// - the member, where the directory has an object of the list's kind by
//   that name: for a short host name, the host its record says FreeIPA
//   stored (the name keeps what it meant then), else the one host FreeIPA
//   finds for it now;
// - otherwise its external value, on a parent that keeps them;
// - otherwise the member as named, which FreeIPA refuses.
// The directory is asked only where the answer can change something: where
// the parent holds an external value of the name's spelling, or where the
// value is to be added or claimed.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "freeipa/member_keys.h"
#include "freeipa/status.h"

namespace freeipa {

// One member list of a parent: the kind FreeIPA names its members by
// ("user", "host") and the parent's attribute for the names of that kind it
// cannot find ("externaluser"); empty where it keeps none. Kinds may share
// the attribute: a sudo rule keeps unknown users and unknown groups alike.
struct NameList {
  std::string_view kind;
  std::string_view external_attribute;
};

// A value on a parent: a member, keyed as FreeIPA compares members of its
// kind, or an external value, keyed as FreeIPA compares those (without
// case, a host without its final dot).
struct NameValue {
  bool external = false;
  std::string key;

  static NameValue Member(std::string_view kind, std::string_view name);
  static NameValue External(std::string_view kind, std::string_view name);
  // The key a process claims the value by: a member by its kind, an
  // external value by the attribute that keeps it.
  std::string Claim(const NameList& list) const;
  // "host web1.example.test", "externalhost web1": for logs and errors,
  // and for a state's list of what is left to settle, read back by
  // FromDescribed.
  std::string Describe(const NameList& list) const;
  // The value `text` describes on `list`; nullopt for another list's.
  static std::optional<NameValue> FromDescribed(const NameList& list, std::string_view text);
  // The value a claim key (Claim) names on `list`; nullopt for another
  // list's. Records keep values so.
  static std::optional<NameValue> FromClaim(const NameList& list, std::string_view claim);
  friend bool operator==(const NameValue&, const NameValue&) = default;
};

// The key under which a process claims a configured name's spelling on
// `list`: a membership of the same apply that names it too (a replacement
// created before its destroy) keeps every form of it on the parent, since
// the name does not leave the configuration.
std::string SpellingClaim(const NameList& list, std::string_view name);

// What a parent holds of one list, as its show lists it.
struct HeldList {
  std::vector<std::string> members;
  std::vector<std::string> external;

  bool Holds(const NameList& list, const NameValue& value) const { return TextOf(list, value).has_value(); }
  // The text the parent lists the value under, to send back in a removal.
  std::optional<std::string> TextOf(const NameList& list, const NameValue& value) const;
};

class NameValues {
 public:
  // Finds the object of `kind` named `name`: the name FreeIPA keys it by
  // (a host: its full name), else FreeIPA's answer: NotFound, or
  // SingleMatchExpected for a short host name several hosts share.
  using Lookup = std::function<Result<std::string>(std::string_view kind, const std::string& name)>;

  explicit NameValues(Lookup lookup);

  // The decision. A short host name that finds several hosts and has no
  // record is FreeIPA's answer (FoundSeveralHosts); a failed lookup is its
  // error. `held`, where given, spares a lookup: a name held as a member
  // is one.
  Result<NameValue> Of(const NameList& list, const std::string& name, const HeldList* held = nullptr);

  // Whether `held` holds what `name` stands for. Asks the directory only
  // where the parent holds an external value of that spelling, or for a
  // short host name without a record.
  Result<bool> Holds(const NameList& list, const std::string& name, const HeldList& held);

  // Every value `held` shows for a name that leaves: the member the name
  // finds now, the host its record says FreeIPA stored, and the external
  // value of its spelling in any case. A short host name that finds
  // several hosts counts the one `held` lists under its label.
  // A failed lookup is its error.
  Result<std::vector<NameValue>> FormsHeld(const NameList& list, const std::string& name, const HeldList& held);

  // The record of short host names (MemberKeys): what each stood for when
  // FreeIPA stored it.
  MemberKeys& hosts() { return hosts_; }
  const MemberKeys& hosts() const { return hosts_; }

 private:
  Result<std::string> Found(std::string_view kind, const std::string& name);
  Result<NameValue> OfShortHost(const NameList& list, const std::string& name);

  Lookup lookup_;
  MemberKeys hosts_;
  // One operation's answers: kind and name as given → the key found, or
  // NotFound. Failures without an answer are not kept.
  std::map<std::pair<std::string, std::string>, Result<std::string>, std::less<>> found_;
};

}  // namespace freeipa
