// The directory's answer to "is there an object of this kind by this
// name", for NameValues: the show of a user, a group or a host, answered
// as the member commands find names (LDAPObject.get_dn, host.get_dn).
#pragma once

#include <string>
#include <string_view>

#include "freeipa/client.h"
#include "freeipa/error_codes.h"
#include "freeipa/name_values.h"

namespace freeipa {

// Shows the object of `kind` named `name` through `client`, which must
// outlive the lookup. Only kinds a parent may keep external values of are
// asked; any other kind is taken as found under its name.
inline NameValues::Lookup ObjectLookup(const Client& client) {
  return [&client](std::string_view kind, const std::string& name) -> Result<std::string> {
    if (kind == "host") {
      HostShowArgs args{.Fqdn = name};
      auto res = client.HostShow(&args);
      if (!res.ok()) return res.status();
      return std::string(res->Result.Fqdn);
    }
    if (kind == "user") {
      UserShowArgs args;
      UserShowOptionalArgs opt{.UID = name, .NoMembers = true};
      auto res = client.UserShow(&args, &opt);
      if (!res.ok()) return res.status();
      // user_show finds a preserved user too, but member commands look
      // among active users only and store the name as an external value.
      if (res->Result.Preserved.value_or(false)) {
        return Status::FromError(Error{.Message = name + ": user not found", .Code = kNotFoundCode, .Name = "NotFound"});
      }
      return std::string(res->Result.UID);
    }
    if (kind == "group") {
      GroupShowArgs args{.Cn = name};
      GroupShowOptionalArgs opt{.NoMembers = true};
      auto res = client.GroupShow(&args, &opt);
      if (!res.ok()) return res.status();
      return std::string(res->Result.Cn);
    }
    return name;
  };
}

}  // namespace freeipa
