// "freeipa_hostgroup": a FreeIPA host group, named and described.
#include "quillmoss/freeipa/plain_resource.h"
#include "quillmoss/freeipa/provider.h"

namespace quillmoss::legacyipa {

namespace {

// Supplies the wording and the four commands that the shared Plain functions run for a host group.
// The lambdas capture nothing and get the client on each call, so this one constant table holds no
// connection or other state.
const PlainType kHostGroup = {
    .words = "hostgroup",
    .read_words = "hostgroup",
    .ipa_object = "host group",
    .not_found = "[DEBUG] Hostgroup not found",
    .name_description = "Hostgroup's name",
    .description_description = "A description of this hostgroup",
    .commands = {
        .add = [](const ::freeipa::Client& c, const std::string& name, const std::string* description) {
          ::freeipa::HostgroupAddArgs args{.Cn = name};
          ::freeipa::HostgroupAddOptionalArgs opt;
          // A null pointer means no description and leaves the option unset; a pointer to "" still
          // sets it, to an empty text.
          if (description) opt.Description = *description;
          return c.HostgroupAdd(&args, &opt).status();
        },
        .show = [](const ::freeipa::Client& c, const std::string& name) -> ::freeipa::Result<PlainEntry> {
          ::freeipa::HostgroupShowArgs args{.Cn = name};
          ::freeipa::HostgroupShowOptionalArgs opt{.All = true};
          auto shown = c.HostgroupShow(&args, &opt);
          // The status has to be passed on before Result is read, since a failed call has no entry
          // to take it from.
          if (!shown.ok()) return shown.status();
          // The name is taken from the reply and not from the argument, so it has the server's
          // spelling, which may differ in case from the configured one.
          return PlainEntry{std::string(shown->Result.Cn), shown->Result.Description};
        },
        .mod = [](const ::freeipa::Client& c, const std::string& name, const std::string& description) {
          ::freeipa::HostgroupModArgs args{.Cn = name};
          ::freeipa::HostgroupModOptionalArgs opt{.Description = description};
          // The description is set here even when empty, so an update to "" reaches the server as
          // a change instead of being left out.
          return c.HostgroupMod(&args, &opt).status();
        },
        .del = [](const ::freeipa::Client& c, const std::string& name) {
          ::freeipa::HostgroupDelArgs args{.Cn = {name}};
          ::freeipa::HostgroupDelOptionalArgs opt;
          return c.HostgroupDel(&args, &opt).status();
        },
    },
    .name_ignores_case = true,
};

}  // namespace

// This and the three functions below fix the table argument, giving callbacks with the plain
// context, data and meta signature.
tf::Diagnostics resourceFreeIPADNSHostGroupCreate(const legacy::Context& ctx, legacy::ResourceData& d,
                                                  const std::any& meta) {
  return PlainCreate(kHostGroup, ctx, d, meta);
}
tf::Diagnostics resourceFreeIPADNSHostGroupRead(const legacy::Context& ctx, legacy::ResourceData& d,
                                                const std::any& meta) {
  return PlainRead(kHostGroup, ctx, d, meta);
}
tf::Diagnostics resourceFreeIPADNSHostGroupUpdate(const legacy::Context& ctx, legacy::ResourceData& d,
                                                  const std::any& meta) {
  return PlainUpdate(kHostGroup, ctx, d, meta);
}
tf::Diagnostics resourceFreeIPADNSHostGroupDelete(const legacy::Context& ctx, legacy::ResourceData& d,
                                                  const std::any& meta) {
  return PlainDelete(kHostGroup, ctx, d, meta);
}

legacy::Resource resourceFreeIPADNSHostGroup() {
  // The four callbacks share one signature, so the compiler would not notice two of them swapped
  // here.
  return PlainResource(kHostGroup, resourceFreeIPADNSHostGroupCreate, resourceFreeIPADNSHostGroupRead,
                       resourceFreeIPADNSHostGroupUpdate, resourceFreeIPADNSHostGroupDelete);
}

}  // namespace quillmoss::legacyipa
