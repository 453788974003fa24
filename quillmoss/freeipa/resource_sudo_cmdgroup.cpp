// "freeipa_sudo_cmdgroup": a group of sudo commands (its members are another resource).
#include "quillmoss/freeipa/plain_resource.h"
#include "quillmoss/freeipa/provider.h"

namespace quillmoss::legacyipa {

namespace {

// Describes the sudo command group as data for the shared Plain functions: its texts, plus an add,
// show, mod and del that address the group by its `Cn`. The entry points below hand this one table
// on with their own arguments unchanged, so a change of behaviour for groups alone belongs in the
// table. Unlike the table of the sudo command, it sets `name_ignores_case`, since FreeIPA finds a
// group by name without regard to case. The group's members appear nowhere in these calls, so an
// update here sends only the description.
const PlainType kSudocmdgroup = {
    .words = "sudo command group",
    .read_words = "sudo command group",
    .ipa_object = "sudo command group",
    .not_found = "[DEBUG] Sudo command group not found",
    .name_description = "Name of the sudo command group",
    .description_description = "Sudo command group description",
    .commands = {
        .add = [](const ::freeipa::Client& c, const std::string& name, const std::string* description) {
          ::freeipa::SudocmdgroupAddArgs args{.Cn = name};
          ::freeipa::SudocmdgroupAddOptionalArgs opt;
          // The pointer tells "not given" from "given but empty": null sends no description, while
          // a pointer to "" sends an empty one.
          if (description) opt.Description = *description;
          return c.SudocmdgroupAdd(&args, &opt).status();
        },
        .show = [](const ::freeipa::Client& c, const std::string& name) -> ::freeipa::Result<PlainEntry> {
          ::freeipa::SudocmdgroupShowArgs args{.Cn = name};
          ::freeipa::SudocmdgroupShowOptionalArgs opt{.All = true};
          auto shown = c.SudocmdgroupShow(&args, &opt);
          if (!shown.ok()) return shown.status();
          // The name comes from the server's answer and not from the argument, so its spelling may
          // differ in case from the one asked for.
          return PlainEntry{std::string(shown->Result.Cn), shown->Result.Description};
        },
        .mod = [](const ::freeipa::Client& c, const std::string& name, const std::string& description) {
          ::freeipa::SudocmdgroupModArgs args{.Cn = name};
          ::freeipa::SudocmdgroupModOptionalArgs opt{.Description = description};
          // The description arrives by reference and is set each time; this call has no way to say
          // "leave it as it is".
          return c.SudocmdgroupMod(&args, &opt).status();
        },
        .del = [](const ::freeipa::Client& c, const std::string& name) {
          ::freeipa::SudocmdgroupDelArgs args{.Cn = {name}};
          ::freeipa::SudocmdgroupDelOptionalArgs opt;
          // `Cn` is a list here, though a single value in the other three calls, hence the inner
          // braces.
          return c.SudocmdgroupDel(&args, &opt).status();
        },
    },
    .name_ignores_case = true,
};

}  // namespace

tf::Diagnostics resourceFreeIPASudocmdgroupCreate(const legacy::Context& ctx, legacy::ResourceData& d,
                                                  const std::any& meta) {
  return PlainCreate(kSudocmdgroup, ctx, d, meta);
}
tf::Diagnostics resourceFreeIPASudocmdgroupRead(const legacy::Context& ctx, legacy::ResourceData& d,
                                                const std::any& meta) {
  return PlainRead(kSudocmdgroup, ctx, d, meta);
}
tf::Diagnostics resourceFreeIPASudocmdgroupUpdate(const legacy::Context& ctx, legacy::ResourceData& d,
                                                  const std::any& meta) {
  return PlainUpdate(kSudocmdgroup, ctx, d, meta);
}
tf::Diagnostics resourceFreeIPASudocmdgroupDelete(const legacy::Context& ctx, legacy::ResourceData& d,
                                                  const std::any& meta) {
  return PlainDelete(kSudocmdgroup, ctx, d, meta);
}

legacy::Resource resourceFreeIPASudocmdgroup() {
  // The order is create, read, update, delete, and the compiler cannot catch a swap because the
  // signatures are the same.
  return PlainResource(kSudocmdgroup, resourceFreeIPASudocmdgroupCreate, resourceFreeIPASudocmdgroupRead,
                       resourceFreeIPASudocmdgroupUpdate, resourceFreeIPASudocmdgroupDelete);
}

}  // namespace quillmoss::legacyipa
