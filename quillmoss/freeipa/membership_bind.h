// Binds a parent's typed FreeIPA commands to MembershipCommands: each kind
// names its member in the add and remove options and its list(s) in the
// parent entry.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "quillmoss/freeipa/membership.h"

namespace quillmoss::legacyipa {

template <class Opt>
using MemberOption = std::optional<Texts> Opt::*;
template <class Entity>
using MemberList = ::freeipa::OptionalTexts Entity::*;

// The add or remove command, with the member under its kind's option.
template <class A, class O, class R>
MembershipCommands::Change BindChange(::freeipa::Result<R> (::freeipa::Client::*call)(const A*, const O*) const,
                                      std::vector<MemberOption<O>> options) {
  return [call, options = std::move(options)](const ::freeipa::Client& client, const std::string& parent,
                                              std::optional<size_t> kind,
                                              const std::string& member) -> ::freeipa::Result<MemberChange> {
    A args;
    args.Cn = parent;
    O opt;
    if (kind && *kind < options.size()) opt.*(options[*kind]) = Texts{member};
    auto res = (client.*call)(&args, &opt);
    if (!res.ok()) return res.status();
    return MemberChange{res->Failed, res->Result};
  };
}

// The show command; each kind lists the parent's lists that may hold it:
// its members, then its external values (FreeIPA keeps names it does not
// know as external members).
template <class A, class O, class R, class Entity>
auto BindShow(::freeipa::Result<R> (::freeipa::Client::*call)(const A*, const O*) const,
              std::vector<std::vector<MemberList<Entity>>> lists) {
  return [call, lists = std::move(lists)](const ::freeipa::Client& client, const std::string& parent,
                                          std::optional<size_t> kind,
                                          const std::string& /*member*/) -> ::freeipa::Result<MemberPresence> {
    A args;
    args.Cn = parent;
    O opt;
    opt.All = true;
    auto res = (client.*call)(&args, &opt);
    if (!res.ok()) return res.status();
    MemberPresence out{.present = !kind, .parent = res->Result.Cn};
    if (kind && *kind < lists.size()) {
      out.held.emplace();
      for (size_t i = 0; i < lists[*kind].size(); ++i) {
        const auto& held = res->Result.*(lists[*kind][i]);
        if (!held) continue;
        out.held->insert(out.held->end(), held->begin(), held->end());
        if (i > 0) out.external.insert(out.external.end(), held->begin(), held->end());
      }
    }
    return out;
  };
}

// The find command narrowed to the parent and the member: present exactly
// when it counts a match.
template <class A, class O, class R>
auto BindFind(::freeipa::Result<R> (::freeipa::Client::*call)(std::string_view, const A*, const O*) const,
              std::vector<MemberOption<O>> options) {
  return [call, options = std::move(options)](const ::freeipa::Client& client, const std::string& parent,
                                              std::optional<size_t> kind,
                                              const std::string& member) -> ::freeipa::Result<MemberPresence> {
    A args;
    O opt;
    opt.Cn = parent;
    if (kind && *kind < options.size()) opt.*(options[*kind]) = Texts{member};
    auto res = (client.*call)("", &args, &opt);
    if (!res.ok()) return res.status();
    // FreeIPA counts what it lists; a reply whose count does not (one
    // without "count" reads as 0) cannot say whether the member is there.
    if (res->Count != static_cast<int64_t>(res->Result.size())) {
      return ::freeipa::Status::FromText("find listed " + std::to_string(res->Result.size()) +
                                         " entries but counted " + std::to_string(res->Count));
    }
    return MemberPresence{.present = res->Count > 0, .parent = parent};
  };
}

}  // namespace quillmoss::legacyipa
