// "freeipa_sudo_cmd": a sudo command, named by its absolute path.
#include "quillmoss/freeipa/plain_resource.h"
#include "quillmoss/freeipa/provider.h"

namespace quillmoss::legacyipa {

namespace {

// Describes the sudo command as a table of texts and four client calls, which the shared Plain
// functions take to carry out create, read, update and delete. The four entry points only pick
// this table, and the last function joins them with it into one resource. Each lambda builds its
// own argument and option structs and returns the call's status, so handling a failure is left to
// its caller. The lambdas capture nothing and the table is constant, so no state passes from one
// call to the next.
const PlainType kSudocmd = {
    .words = "sudo command",
    .read_words = "Sudo command",
    .ipa_object = "sudo command",
    .not_found = "[DEBUG] Sudo command not found",
    .name_description = "Absolute path of the sudo command",
    .description_description = "Sudocmd description",
    .commands = {
        .add = [](const ::freeipa::Client& c, const std::string& name, const std::string* description) {
          ::freeipa::SudocmdAddArgs args{.Sudocmd = name};
          ::freeipa::SudocmdAddOptionalArgs opt;
          // A null pointer leaves the option unset, while a pointer to an empty string sets it to
          // "".
          if (description) opt.Description = *description;
          return c.SudocmdAdd(&args, &opt).status();
        },
        .show = [](const ::freeipa::Client& c, const std::string& name) -> ::freeipa::Result<PlainEntry> {
          ::freeipa::SudocmdShowArgs args{.Sudocmd = name};
          ::freeipa::SudocmdShowOptionalArgs opt{.All = true};
          auto shown = c.SudocmdShow(&args, &opt);
          // The failed status goes back unchanged, and before `shown->Result` is touched, which
          // holds an entry only on success.
          if (!shown.ok()) return shown.status();
          return PlainEntry{std::string(shown->Result.Sudocmd), shown->Result.Description};
        },
        .mod = [](const ::freeipa::Client& c, const std::string& name, const std::string& description) {
          ::freeipa::SudocmdModArgs args{.Sudocmd = name};
          ::freeipa::SudocmdModOptionalArgs opt{.Description = description};
          // Unlike in the add, the description is set whatever it holds, so an empty string goes
          // out as a value too.
          return c.SudocmdMod(&args, &opt).status();
        },
        .del = [](const ::freeipa::Client& c, const std::string& name) {
          ::freeipa::SudocmdDelArgs args{.Sudocmd = {name}};
          ::freeipa::SudocmdDelOptionalArgs opt;
          // The delete takes a list of names; giving it one keeps the call to this command.
          return c.SudocmdDel(&args, &opt).status();
        },
    },
};

}  // namespace

tf::Diagnostics resourceFreeIPASudocmdCreate(const legacy::Context& ctx, legacy::ResourceData& d,
                                                  const std::any& meta) {
  return PlainCreate(kSudocmd, ctx, d, meta);
}
tf::Diagnostics resourceFreeIPASudocmdRead(const legacy::Context& ctx, legacy::ResourceData& d,
                                                const std::any& meta) {
  return PlainRead(kSudocmd, ctx, d, meta);
}
tf::Diagnostics resourceFreeIPASudocmdUpdate(const legacy::Context& ctx, legacy::ResourceData& d,
                                                  const std::any& meta) {
  return PlainUpdate(kSudocmd, ctx, d, meta);
}
tf::Diagnostics resourceFreeIPASudocmdDelete(const legacy::Context& ctx, legacy::ResourceData& d,
                                                  const std::any& meta) {
  return PlainDelete(kSudocmd, ctx, d, meta);
}

legacy::Resource resourceFreeIPASudocmd() {
  // The four functions share one signature, so two of them swapped here would still compile.
  return PlainResource(kSudocmd, resourceFreeIPASudocmdCreate, resourceFreeIPASudocmdRead,
                       resourceFreeIPASudocmdUpdate, resourceFreeIPASudocmdDelete);
}

}  // namespace quillmoss::legacyipa
