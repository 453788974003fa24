// freeipa_sudo_cmd: one sudo command, named by its path (sudocmd_add,
// sudocmd_show, sudocmd_mod, sudocmd_del).
#include "brackenfold/freeipa/log_text.h"
#include "brackenfold/freeipa/sudo_cmd_kind.h"
#include "brackenfold/freeipa/sudo_cmd_types.h"

namespace brackenfold {

namespace {

// Designated initializers have to follow the order of SudoCmdKind's members. lower_cased_name is
// left at its default, false, so a change of capitals in a path replaces the command.
const SudoCmdKind kSudoCmd{
    .suffix = "_sudo_cmd",
    .object = "sudo command",
    .Object = "Sudo command",
    .resource_text = "FreeIPA Sudo command resource",
    .name_text = "Absolute path of the sudo command",
    .description_text = "Sudo command description",
    .add =
        [](const freeipa::Client& c, const std::string& name, const SudoCmdArgs& given) {
          freeipa::SudocmdAddArgs args{.Sudocmd = name};
          // The optional is handed on as it is: an absent description stays absent and does not
          // become an empty text.
          freeipa::SudocmdAddOptionalArgs opt{.Description = given.description};
          return c.SudocmdAdd(&args, &opt).status();
        },
    .show = [](const freeipa::Client& c, const std::string& name) -> freeipa::Result<SudoCmdShown> {
      freeipa::SudocmdShowArgs args{.Sudocmd = name};
      // Asks for all attributes of the entry; beyond the name and the description they serve only
      // the log text.
      freeipa::SudocmdShowOptionalArgs opt{.All = true};
      auto res = c.SudocmdShow(&args, &opt);
      // The status goes back unwrapped, so that the shared Read can recognise a command that was
      // not found.
      if (!res.ok()) return res.status();
      const freeipa::Sudocmd& cmd = res->Result;
      return SudoCmdShown{cmd.Sudocmd, cmd.Description, LogText(cmd)};
    },
    .mod =
        [](const freeipa::Client& c, const std::string& name, const SudoCmdArgs& given) {
          freeipa::SudocmdModArgs args{.Sudocmd = name};
          freeipa::SudocmdModOptionalArgs opt{.Description = given.description};
          return c.SudocmdMod(&args, &opt).status();
        },
    .del =
        [](const freeipa::Client& c, const std::string& name) {
          // The delete takes a list of names, here a list of one.
          freeipa::SudocmdDelArgs args{.Sudocmd = {name}};
          return c.SudocmdDel(&args).status();
        },
};

}  // namespace

// The resource keeps a reference to kSudoCmd, which lasts for the whole program.
std::unique_ptr<fw::Resource> NewSudoCmdResource() { return NewSudoCmdKindResource(kSudoCmd); }

}  // namespace brackenfold
