// What every framework resource does around a FreeIPA command: take the
// client from the provider record, write the "Calling"/"Called" trace
// entries, and turn a failure into its diagnostic.
#pragma once

#include <string>
#include <string_view>

#include "freeipa/client.h"
#include "freeipa/error_codes.h"
#include "freeipa/status.h"
#include "plugin/framework/context.h"
#include "plugin/value/diagnostics.h"
#include "quillmoss/internal/provider/provider.h"

namespace quillmoss {

// FreeIPA's codes and the questions asked of a failure are the library's.
using freeipa::HasErrorCode;
using freeipa::kAttrValueNotFoundCode;
using freeipa::kEmptyModlistCode;
using freeipa::kNotFoundCode;

// "Failed to <what>" with "Reason: " and the error's text.
void AddFailure(tf::Diagnostics& diags, std::string_view summary, const freeipa::Status& status);

// Why a command cannot be sent without a client: the settings Terraform
// does not know yet, or a provider never configured.
freeipa::Status NoClient(const Provider& provider);

// Runs one command of the provider's client between its trace entries; the
// argument records name the command, and the library writes them with their
// password members masked. `invoke` gets the client and returns the
// command's result. Without a client the call fails unsent.
template <class Args, class OptArgs, class Invoke>
auto CallCommand(const fw::Context& ctx, const Provider& provider, const Args* args, const OptArgs* opt_args,
                 Invoke invoke) -> decltype(invoke(std::declval<const freeipa::Client&>())) {
  using R = decltype(invoke(std::declval<const freeipa::Client&>()));
  const freeipa::CallText call = freeipa::DescribeCall(args, opt_args);
  const std::string& method = call.method;
  ctx.log().Trace("Calling " + method, {plugin::log::Field::Json("args", call.args),
                                        plugin::log::Field::Json("opt_args", call.opt_args)});
  auto client = provider.Client();
  R res = client ? invoke(*client) : R(NoClient(provider));
  if (res.ok()) {
    ctx.log().Trace("Called " + method, {{"res", res->String()}, {"err", nullptr}});
  } else {
    ctx.log().Trace("Called " + method, {{"res", nullptr}, {"err", res.status().ToString()}});
  }
  return res;
}

}  // namespace quillmoss
