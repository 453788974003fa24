// freeipa_sudo_cmdgroup: one sudo command group (sudocmdgroup_add,
// sudocmdgroup_show, sudocmdgroup_mod, sudocmdgroup_del). Its members belong
// to the membership type.
#include "brackenfold/freeipa/log_text.h"
#include "brackenfold/freeipa/sudo_cmd_kind.h"
#include "brackenfold/freeipa/sudo_cmd_types.h"

namespace brackenfold {

namespace {

// Setting lower_cased_name makes the shared schema spare a change of capitals from replacement:
// renaming "Ops" to "ops" becomes an update in place, while "Ops" to "dev" still replaces the
// group.
const SudoCmdKind kSudoCmdGroup{
    .suffix = "_sudo_cmdgroup",
    .object = "sudo command group",
    .Object = "Sudo command group",
    .resource_text = "FreeIPA Sudo command group resource",
    .name_text = "Name of the sudo command group",
    .description_text = "Sudo command group description",
    .lower_cased_name = true,
    .add =
        [](const freeipa::Client& c, const std::string& name, const SudoCmdArgs& given) {
          // The name goes out as configured, so a later show may answer with another spelling,
          // "ops" for "Ops".
          freeipa::SudocmdgroupAddArgs args{.Cn = name};
          freeipa::SudocmdgroupAddOptionalArgs opt{.Description = given.description};
          return c.SudocmdgroupAdd(&args, &opt).status();
        },
    .show = [](const freeipa::Client& c, const std::string& name) -> freeipa::Result<SudoCmdShown> {
      freeipa::SudocmdgroupShowArgs args{.Cn = name};
      freeipa::SudocmdgroupShowOptionalArgs opt{.All = true};
      auto res = c.SudocmdgroupShow(&args, &opt);
      if (!res.ok()) return res.status();
      const freeipa::Sudocmdgroup& group = res->Result;
      // Only the name and the description can reach the state from here; the members in the reply
      // are not handed on as a field.
      return SudoCmdShown{group.Cn, group.Description, LogText(group)};
    },
    .mod =
        [](const freeipa::Client& c, const std::string& name, const SudoCmdArgs& given) {
          freeipa::SudocmdgroupModArgs args{.Cn = name};
          // The name in args only selects the group; the description is the one thing a modify can
          // change.
          freeipa::SudocmdgroupModOptionalArgs opt{.Description = given.description};
          return c.SudocmdgroupMod(&args, &opt).status();
        },
    .del =
        [](const freeipa::Client& c, const std::string& name) {
          // Cn is a list here, unlike in the other three commands.
          freeipa::SudocmdgroupDelArgs args{.Cn = {name}};
          return c.SudocmdgroupDel(&args).status();
        },
};

}  // namespace

// A constant of static lifetime is passed, as the resource refers to it and makes no copy.
std::unique_ptr<fw::Resource> NewSudoCmdGroupResource() { return NewSudoCmdKindResource(kSudoCmdGroup); }

}  // namespace brackenfold
