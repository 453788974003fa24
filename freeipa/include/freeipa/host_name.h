// A host's name as FreeIPA keys hosts: its fully qualified name. FreeIPA's
// show finds a host by its short name too ("web1"), but its add refuses
// one, so a name without a domain never names the host a program manages.
#pragma once

#include <string>
#include <string_view>

namespace freeipa {

// Empty when FreeIPA takes `name` as a fully qualified host name (a final
// dot aside); otherwise FreeIPA's refusal of it, as its add answers it:
// "invalid 'hostname': invalid domain-name: not fully qualified". An empty
// name is left to FreeIPA, which asks for one.
std::string HostNameRefusal(std::string_view name);

// The configuration error both programs give for such a name, before any
// request; empty when FreeIPA takes `name`.
std::string HostNameRefusalDetail(std::string_view name);

}  // namespace freeipa
